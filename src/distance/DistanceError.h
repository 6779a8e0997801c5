#pragma once

#include "datamodel/DistPack.h"
#include "foundation/ErrorMessages.h"

// The error of a pair or a computation that a distance engine could not
// compute, with the code it was raised with: the general code has no help
// topic (help context 0), but a caller can still tell it from the others.
class EDistanceError : public EVexaError
{
public:
    EDistanceError(const QString &AMessage, int ACode);
    int Code() const { return FCode; }

private:
    int FCode;
};

// Raises the failure of a pair silently: EVexaStopped for the stop code,
// otherwise EDistanceError.
[[noreturn]] void RaiseDistanceError(int ACode, const QString &AMessage);

// How a message names a method or a component option.
QString DistanceMethodText(TDistType AType);
QString DistanceComponentText(TDistType AType);
