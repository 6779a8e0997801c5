#include "likelihood/MLWorkerTeam.h"

#include "foundation/ErrorMessages.h"

#include <QThread>

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <vector>

struct TWorkerTeam::TShared {
    std::mutex Mutex;
    std::condition_variable StartGate;
    std::condition_variable FinishGate;
    std::uint64_t Round = 0;
    int Running = 0;
    bool Terminate = false;
    bool InRound = false;
    const TWork *Work = nullptr;
    // Failures of the current round in the order they happened.
    std::vector<std::exception_ptr> Failures;
    std::vector<std::unique_ptr<QThread>> Threads;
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
    for (int i = 1; i < FNoOfWorkers; ++i) {
        std::unique_ptr<QThread> thread(QThread::create([this, i] { WorkerLoop(i); }));
        thread->setStackSize(WorkerStackSize);
        thread->start();
        // A thread the system could not create is neither running nor finished.
        const bool started = thread->isRunning() || thread->isFinished();
        FShared->Threads.push_back(std::move(thread));
        if (!started) {
            Shutdown();
            throw EVexaError(QStringLiteral("The worker threads of the computation could not be started."));
        }
    }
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
        std::lock_guard<std::mutex> lock(FShared->Mutex);
        FShared->Terminate = true;
    }
    FShared->StartGate.notify_all();
    for (auto &thread : FShared->Threads)
        thread->wait();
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
        try {
            (*work)(AWorker);
        } catch (...) {
            RecordFailure(AWorker);
        }
        std::lock_guard<std::mutex> lock(FShared->Mutex);
        if (--FShared->Running == 0)
            FShared->FinishGate.notify_one();
    }
}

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
        FShared->Running = FNoOfWorkers - 1;
        ++FShared->Round;
    }
    FShared->StartGate.notify_all();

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
    for (const std::exception_ptr &failure : failures)
        if (!IsStop(failure))
            std::rethrow_exception(failure);
    if (!failures.empty())
        std::rethrow_exception(failures.front());
    CheckStop();
}

void TWorkerTeam::ForEachItem(int ANoOfItems, const TItemWork &AWork)
{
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
