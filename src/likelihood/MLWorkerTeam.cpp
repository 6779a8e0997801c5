/*
 * Runs one piece of work on a fixed team of threads, round after round. The thread calling Run
 * acts as worker 0, the others sleep between rounds, and Run returns only when all have finished.
 * Exceptions are collected during the round and one is rethrown in the caller; the first failure
 * also sets the stop flag, which ForEachItem tests before each item. Shutdown ends and joins the
 * threads.
 */
#include "likelihood/MLWorkerTeam.h"

#include "foundation/ErrorMessages.h"

#include <pthread.h>

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <vector>

// Mutex guards the round's state: Round, Running, Terminate, InRound, Work and Failures.
struct TWorkerTeam::TShared {
    std::mutex Mutex;
    std::condition_variable StartGate;
    std::condition_variable FinishGate;
    // A counter rather than a flag: a worker compares it with the last round it saw, so a spurious
    // wake-up starts nothing and a round announced before it waits is still noticed.
    std::uint64_t Round = 0;
    int Running = 0;
    bool Terminate = false;
    bool InRound = false;
    const TWork *Work = nullptr;
    // Failures of the current round in the order they happened.
    std::vector<std::exception_ptr> Failures;
    // Plain POSIX threads: their stack size is set by attribute, and joining
    // them orders their end before the team's release for any race checker.
    std::vector<pthread_t> Threads;
    struct TStart {
        TWorkerTeam *Team;
        int Worker;
    };
    std::vector<TStart> Starts;
};

namespace {

bool IsStop(const std::exception_ptr &AFailure)
{
    try {
        std::rethrow_exception(AFailure);
    } catch (const EVexaStopped &) {
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace

TWorkerTeam::TWorkerTeam(int ANoOfWorkers)
    : FNoOfWorkers(ANoOfWorkers < 1 ? 1 : ANoOfWorkers), FShared(std::make_unique<TShared>())
{
    // The threads keep pointers into Starts, so the vector must not reallocate while it grows.
    FShared->Starts.reserve(FNoOfWorkers);
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, WorkerStackSize);
    for (int i = 1; i < FNoOfWorkers; ++i) {
        FShared->Starts.push_back(TShared::TStart{this, i});
        pthread_t thread;
        const auto entry = [](void *AStart) -> void * {
            const auto *start = static_cast<const TShared::TStart *>(AStart);
            start->Team->WorkerLoop(start->Worker);
            return nullptr;
        };
        if (pthread_create(&thread, &attributes, entry, &FShared->Starts.back()) != 0) {
            pthread_attr_destroy(&attributes);
            // The destructor does not run when the constructor throws, so the threads already
            // started are ended and joined here.
            Shutdown();
            throw EVexaError(QStringLiteral("The worker threads of the computation could not be started."));
        }
        FShared->Threads.push_back(thread);
    }
    pthread_attr_destroy(&attributes);
}

TWorkerTeam::~TWorkerTeam()
{
    Shutdown();
}

void TWorkerTeam::Shutdown()
{
    if (!FShared)
        return;
    {
        // Set under the lock, so that a worker cannot test the condition, miss the change and then
        // sleep through the notification. The lock is released before joining, as the workers need
        // it to leave.
        std::lock_guard<std::mutex> lock(FShared->Mutex);
        FShared->Terminate = true;
    }
    FShared->StartGate.notify_all();
    for (pthread_t thread : FShared->Threads)
        pthread_join(thread, nullptr);
    FShared.reset();
}

void TWorkerTeam::WorkerLoop(int AWorker)
{
    std::uint64_t seen = 0;
    for (;;) {
        const TWork *work = nullptr;
        {
            std::unique_lock<std::mutex> lock(FShared->Mutex);
            FShared->StartGate.wait(lock, [&] { return FShared->Terminate || FShared->Round != seen; });
            if (FShared->Terminate)
                return;
            seen = FShared->Round;
            work = FShared->Work;
        }
        // An exception leaving a thread's entry function would end the process, so it is stored
        // for Run to rethrow.
        try {
            (*work)(AWorker);
        } catch (...) {
            RecordFailure(AWorker);
        }
        // Taken only after RecordFailure has returned, since that locks the same non-recursive
        // mutex.
        std::lock_guard<std::mutex> lock(FShared->Mutex);
        if (--FShared->Running == 0)
            FShared->FinishGate.notify_one();
    }
}

// Must be called from within a catch block, as it stores the exception being handled.
void TWorkerTeam::RecordFailure(int /*AWorker*/)
{
    FStopRequested.store(true);
    std::lock_guard<std::mutex> lock(FShared->Mutex);
    FShared->Failures.push_back(std::current_exception());
}

void TWorkerTeam::Run(const TWork &AWork)
{
    {
        std::lock_guard<std::mutex> lock(FShared->Mutex);
        if (FShared->InRound)
            throw EVexaError(QStringLiteral("A worker team was asked to start a round while one was running."));
        FShared->InRound = true;
        FStopRequested.store(false);
        FShared->Failures.clear();
        FShared->Work = &AWork;
        // Counts only the background workers; the caller runs its own share.
        FShared->Running = FNoOfWorkers - 1;
        ++FShared->Round;
    }
    FShared->StartGate.notify_all();

    // The caller's own exception has to wait too: the other workers still use AWork and what it
    // refers to.
    try {
        AWork(0);
    } catch (...) {
        RecordFailure(0);
    }

    std::vector<std::exception_ptr> failures;
    {
        std::unique_lock<std::mutex> lock(FShared->Mutex);
        FShared->FinishGate.wait(lock, [&] { return FShared->Running == 0; });
        FShared->InRound = false;
        FShared->Work = nullptr;
        failures.swap(FShared->Failures);
    }
    // A failure makes the other workers stop, and their stop exceptions may be recorded first. A
    // real error is therefore preferred: stop, error rethrows the error.
    for (const std::exception_ptr &failure : failures)
        if (!IsStop(failure))
            std::rethrow_exception(failure);
    if (!failures.empty())
        std::rethrow_exception(failures.front());
    CheckStop();
}

void TWorkerTeam::ForEachItem(int ANoOfItems, const TItemWork &AWork)
{
    // Workers draw the next free number, so uneven items balance out. Which worker gets an item is
    // not fixed, and with no items each one returns at its first draw.
    std::atomic<int> next{0};
    Run([&](int AWorker) {
        for (;;) {
            CheckStop();
            const int item = next.fetch_add(1);
            if (item >= ANoOfItems)
                return;
            AWork(AWorker, item);
        }
    });
}

std::pair<int, int> TWorkerTeam::RangeOf(int AWorker, int ANoOfWorkers, int ANoOfItems)
{
    if (ANoOfWorkers < 1 || AWorker < 0 || AWorker >= ANoOfWorkers || ANoOfItems < 1)
        return {0, -1};
    // The first extra workers take one item more: 10 items for 4 workers give 0-2, 3-5, 6-7 and
    // 8-9. Both ends are inclusive, and a worker without items gets a last index below the first.
    const int share = ANoOfItems / ANoOfWorkers;
    const int extra = ANoOfItems % ANoOfWorkers;
    const int first = AWorker * share + (AWorker < extra ? AWorker : extra);
    const int count = share + (AWorker < extra ? 1 : 0);
    return {first, first + count - 1};
}

void TWorkerTeam::CheckStop() const
{
    if (StopRequested())
        RaiseUserStopped();
}
