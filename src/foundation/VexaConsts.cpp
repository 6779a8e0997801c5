/*
 * Supplies the aligner's bare program name, without folder or extension.
 */
#include "foundation/VexaConsts.h"

QString MuscleExeName()
{
    return QStringLiteral("muscle3");
}
