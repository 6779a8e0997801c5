/*
 * Counts the living scopes in one atomic, so nested tasks keep Running true until the outermost
 * ends.
 */
#include "foundation/MainThreadTask.h"

#include <atomic>

namespace {

std::atomic<int> MainThreadTasksRunning{0};

} // namespace

TMainThreadTask::TMainThreadTask()
{
    ++MainThreadTasksRunning;
}

TMainThreadTask::~TMainThreadTask()
{
    --MainThreadTasksRunning;
}

bool TMainThreadTask::Running()
{
    return MainThreadTasksRunning.load() > 0;
}
