/*
 * Holds the storage behind the mode flags, all off until set.
 */
#include "foundation/ProgramFlags.h"

bool IsDeveloper = false;
bool IsPrototyper = false;
bool IsSessionTest = false;
bool IsSarvikMode = false;
