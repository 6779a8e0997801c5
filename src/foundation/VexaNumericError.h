#pragma once

class QString;

// Raises the failure of a numeric routine: code 4523, silent, so the
// exception carries the message and no box is shown where it is raised.
[[noreturn]] void RaiseNumericError(const QString &AMessage);
[[noreturn]] void RaiseNumericError(const char *AMessage);
