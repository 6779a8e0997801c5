/*
 * Both overloads end in RaiseErrorMessage; the Latin-1 one converts its text first.
 */
#include "foundation/VexaNumericError.h"

#include "foundation/ErrorMessages.h"

void RaiseNumericError(const QString &AMessage)
{
    RaiseErrorMessage(ErrorCodeUnexpected, AMessage, true);
}

void RaiseNumericError(const char *AMessage)
{
    RaiseNumericError(QString::fromLatin1(AMessage));
}
