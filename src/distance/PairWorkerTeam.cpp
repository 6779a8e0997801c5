/*
 * Runs one job at a time on a fixed set of helper threads plus the caller. Run publishes the job
 * under the mutex and raises the generation; the helpers wake, run their member and lower the
 * running count. The job must stay alive until that count is zero, which Run waits for, and Run
 * must not be entered again meanwhile.
 */
#include "distance/PairWorkerTeam.h"

#include <system_error>

TPairWorkerTeam::TPairWorkerTeam(int AMembers)
{
    for (int m = 1; m < AMembers; ++m) {
        try {
            FHelpers.emplace_back(&TPairWorkerTeam::HelperLoop, this, m);
        } catch (const std::system_error &) {
            break; // the members made so far do the work
        }
    }
}

TPairWorkerTeam::~TPairWorkerTeam()
{
    {
        std::lock_guard lock(FMutex);
        FQuit = true;
    }
    FWake.notify_all();
    for (std::thread &t : FHelpers)
        t.join();
}

void TPairWorkerTeam::RunMember(int AMember)
{
    try {
        (*FJob)(AMember);
    } catch (...) {
        FFailed.store(true, std::memory_order_relaxed);
        std::lock_guard lock(FMutex);
        if (!FFirstError)
            FFirstError = std::current_exception();
    }
}

void TPairWorkerTeam::HelperLoop(int AMember)
{
    unsigned long seen = 0;
    for (;;) {
        {
            std::unique_lock lock(FMutex);
            // Comparing generations means that a wake-up sent before this wait is not lost, and
            // that a helper does not run the same job twice.
            FWake.wait(lock, [&] { return FQuit || FGeneration != seen; });
            if (FQuit)
                return;
            seen = FGeneration;
        }
        RunMember(AMember);
        {
            std::lock_guard lock(FMutex);
            --FRunning;
        }
        FDone.notify_one();
    }
}

void TPairWorkerTeam::Run(const std::function<void(int)> &AJob)
{
    {
        std::lock_guard lock(FMutex);
        FJob = &AJob;
        FFirstError = nullptr;
        FFailed.store(false, std::memory_order_relaxed);
        FRunning = static_cast<int>(FHelpers.size());
        ++FGeneration;
    }
    FWake.notify_all();
    RunMember(0);
    std::exception_ptr error;
    {
        std::unique_lock lock(FMutex);
        FDone.wait(lock, [&] { return FRunning == 0; });
        FJob = nullptr;
        error = FFirstError;
        FFirstError = nullptr;
    }
    if (error)
        std::rethrow_exception(error);
}
