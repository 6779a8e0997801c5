/*
 * Raises distance errors, giving help context 0 to the general code and to negative codes, and
 * picks the method and component names for messages, falling back to the type's own name.
 */
#include "distance/DistanceError.h"

#include "datamodel/DistMethodNames.h"

EDistanceError::EDistanceError(const QString &AMessage, int ACode)
    : EVexaError(AMessage, ACode == ErrorCodeUnexpected || ACode < 0 ? 0 : ACode), FCode(ACode)
{
}

void RaiseDistanceError(int ACode, const QString &AMessage)
{
    if (ACode == ErrorCodeUserStopped)
        RaiseUserStopped();
    throw EDistanceError(AMessage, ACode);
}

QString DistanceMethodText(TDistType AType)
{
    return DistCorrectionName(AType).value_or(DistTypeName(AType));
}

QString DistanceComponentText(TDistType AType)
{
    const QString suffix = DistComponentSuffix(AType);
    return suffix.isEmpty() ? DistTypeName(AType) : suffix;
}
