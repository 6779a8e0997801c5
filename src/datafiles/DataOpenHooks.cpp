/*
 * Holds the one set of hooks that the data file code looks up when it needs a window.
 */
#include "datafiles/DataOpenHooks.h"

namespace {

TDataOpenHooks CurrentHooks;

} // namespace

TDataOpenHooks SetDataOpenHooks(const TDataOpenHooks &AHooks)
{
    // Copied before the change, so the caller can put the earlier hooks back later.
    const TDataOpenHooks previous = CurrentHooks;
    CurrentHooks = AHooks;
    return previous;
}

const TDataOpenHooks &DataOpenHooks()
{
    return CurrentHooks;
}

QString NoInputDataOptionsWindowMessage()
{
    return QStringLiteral(
        "The file does not say its data type and symbols, and the input data options cannot be "
        "asked for: no window to ask them is available.");
}
