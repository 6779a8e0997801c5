#pragma once

#include "foundation/PleaseWait.h"

#include <memory>

// Installs recording wait windows for the length of one test: every window
// the code opens gets its own TView, which writes into the shared Log.
template <class TLog, class TView> class TWaitViewScope
{
public:
    TWaitViewScope()
    {
        SetPleaseWaitViewFactory(
            [this](TPleaseWait &AWait, QObject *) { return std::make_unique<TView>(Log, AWait); });
    }
    ~TWaitViewScope() { SetPleaseWaitViewFactory(nullptr); }
    TWaitViewScope(const TWaitViewScope &) = delete;
    TWaitViewScope &operator=(const TWaitViewScope &) = delete;
    TLog Log;
};
