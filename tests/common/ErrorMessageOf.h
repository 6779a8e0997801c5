#pragma once

#include "foundation/ErrorMessages.h"

#include <QString>
#include <functional>

// The message of the EVexaError that ACall raises, or "<no error>" when it
// raises none, so a test can compare the user's text in one line.
inline QString ErrorMessageOf(const std::function<void()> &ACall)
{
    try {
        ACall();
    } catch (const EVexaError &e) {
        return e.message();
    }
    return QStringLiteral("<no error>");
}
