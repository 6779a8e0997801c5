#pragma once

// Marks the main thread as busy with a task that lets events through while
// it runs (a progress window's Stop, a question box, a modal reading window).
// Work that arrives from outside meanwhile, such as a file handed over by a
// second start, waits until no such task runs, so it never replaces the data
// under the task. Scopes nest; only the main thread makes them.
class TMainThreadTask
{
public:
    TMainThreadTask();
    ~TMainThreadTask();
    TMainThreadTask(const TMainThreadTask &) = delete;
    TMainThreadTask &operator=(const TMainThreadTask &) = delete;

    static bool Running();
};
