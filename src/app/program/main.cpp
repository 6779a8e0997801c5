/*
 * Hands the command line to RunVexaProgram and returns its result.
 */
#include "app/ui/MVexaProgram.h"

int main(int argc, char **argv)
{
    return RunVexaProgram(argc, argv);
}
