#include "likelihood/WorkerTeam.h"

#include "foundation/ErrorMessages.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

struct TWorkerTeam::TShared
{
    std::mutex Mutex;
    std::condition_variable StartGate;
    std::condition_variable FinishGate;
    // Written by the coordinator under the mutex, read by spinning workers
    // without it.
    alignas(64) std::atomic<std::uint64_t> Round{0};
    std::atomic<int> Running{0};
    std::atomic<bool> Terminate{false};
    // Workers blocked at the start gate (counted under the mutex): the
    // coordinator wakes them only when there are any.
    std::atomic<int> Sleeping{0};
    // Set before the round's number, read after it.
    std::atomic<const TWork *> Work{nullptr};
    // The coordinator's own state, on a line that no waiting worker reads:
    // a line that many cores read passes to every one of them again after
    // each write, and between processors of a virtual machine one such
    // pass takes a good part of a microsecond, as long as a short item.
    // Only the coordinator starts and ends rounds: no lock for them.
    alignas(64) std::atomic<bool> InRound{false};
    // A failure was recorded (under the mutex): the round's end takes the
    // mutex only then, so a round of short items takes no lock a worker on
    // its way to the start gate may hold.
    std::atomic<bool> Failed{false};
    // The job of ShareItems: its number, item count and next free item in
    // one word, so that an item is claimed with one exchange and a worker
    // late for a job finds it ended instead of claiming an item of the
    // next. The work is set before the word. Each on a cache line of its
    // own: the claims, the count done and the round's state would
    // otherwise pass one line from core to core.
    alignas(64) std::atomic<std::uint64_t> Job{0};
    // Items done since the team began; a job waits for its own count above
    // the figure at its start, so the coordinator never writes the line
    // the workers count on.
    alignas(64) std::atomic<std::uint64_t> JobDone{0};
    // A job of no more items than workers hands item i first to worker i:
    // rounds over the same pattern ranges then find each range's blocks in
    // the cache of the worker that wrote them last. The job's number (never
    // reused) and item count in one word; each item's claim holds the number
    // of the last job that took it, on a line of its own, so a worker late
    // for a job takes no item of a later one. The work beside it: a worker
    // that finds the job finds its work on the same line.
    alignas(64) std::atomic<const TItemWork *> JobWork{nullptr};
    std::atomic<std::uint64_t> OwnedJob{0};
    struct alignas(64) TClaim
    {
        std::atomic<std::uint64_t> Job{0};
    };
    std::unique_ptr<TClaim[]> Claims;
    // Failures of the current round in the order they happened.
    std::vector<std::exception_ptr> Failures;
    // Plain POSIX threads: their stack size is set by attribute, and joining
    // them orders their end before the team's release for any race checker.
    std::vector<pthread_t> Threads;
    struct TStart
    {
        TWorkerTeam *Team;
        int Worker;
    };
    std::vector<TStart> Starts;
    // More threads than processors: waits yield (see SpinUntil).
    bool Crowded = false;
};

namespace {

// Rounds of the branch steps last tens of microseconds, less than waking a
// blocked thread takes: between rounds every thread first waits this long
// for the next one, then blocks, so an idle team costs nothing for long.
// The first stretch of the wait is pause instructions and clock reads only:
// a yield is a system call, which on a virtual machine costs as much as a
// short round, and the gaps between the rounds of one fit are shorter than
// this stretch. Later in the wait, or all along where the team has more
// threads than the process has processors, the waiting threads yield, so
// that on a busy machine those with work to do get the processor.
constexpr auto SpinTime = std::chrono::microseconds(300);
constexpr auto PauseTime = std::chrono::microseconds(100);
constexpr int PausesBetweenClockReads = 64;

inline void Pause()
{
#if defined(__x86_64__) || defined(__i386__)
    _mm_pause();
#endif
}

int ProcessorsOfProcess()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) != 0)
        return int(std::max(1u, std::thread::hardware_concurrency()));
    return std::max(1, CPU_COUNT(&set));
}

// Waits until ADone() holds or the spin time is up; returns ADone().
template <class TDone> bool SpinUntil(const TDone &ADone, bool ACrowded)
{
    const auto start = std::chrono::steady_clock::now();
    bool yield = ACrowded;
    for (;;) {
        for (int i = 0; i < PausesBetweenClockReads; ++i) {
            if (ADone())
                return true;
            if (yield && i % 4 == 3)
                std::this_thread::yield();
            else
                Pause();
        }
        const auto spent = std::chrono::steady_clock::now() - start;
        if (spent > SpinTime)
            return ADone();
        yield = yield || spent > PauseTime;
    }
}

// The job word: number, item count and next item.
constexpr int JobItemBits = 20;
// The owned job word: number and item count.
constexpr int OwnedItemBits = 16;
constexpr std::uint64_t JobItemMask = (std::uint64_t(1) << JobItemBits) - 1;

std::uint64_t JobWord(std::uint64_t ANumber, int AItems, int ANext)
{
    return (ANumber << (2 * JobItemBits)) | (std::uint64_t(AItems) << JobItemBits) |
           std::uint64_t(ANext);
}

int JobItems(std::uint64_t AWord)
{
    return int((AWord >> JobItemBits) & JobItemMask);
}

int JobNext(std::uint64_t AWord)
{
    return int(AWord & JobItemMask);
}

std::uint64_t OwnedWord(std::uint64_t ANumber, int AItems)
{
    return (ANumber << OwnedItemBits) | std::uint64_t(AItems);
}

std::uint64_t OwnedNumber(std::uint64_t AWord)
{
    return AWord >> OwnedItemBits;
}

int OwnedItems(std::uint64_t AWord)
{
    return int(AWord & ((std::uint64_t(1) << OwnedItemBits) - 1));
}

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
    FShared->Starts.reserve(FNoOfWorkers);
    FShared->Claims = std::make_unique<TShared::TClaim[]>(std::size_t(FNoOfWorkers));
    FShared->Crowded = FNoOfWorkers > ProcessorsOfProcess();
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
            Shutdown();
            throw EVexaError(
                QStringLiteral("The worker threads of the computation could not be started."));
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
        std::lock_guard<std::mutex> lock(FShared->Mutex);
        FShared->Terminate.store(true);
    }
    FShared->StartGate.notify_all();
    for (pthread_t thread : FShared->Threads)
        pthread_join(thread, nullptr);
    FShared.reset();
}

void TWorkerTeam::WorkerLoop(int AWorker)
{
    TShared &shared = *FShared;
    std::uint64_t seen = 0;
    std::uint64_t seenOwned = 0;
    for (;;) {
        // Sequentially consistent loads: ShareItems publishes its job
        // without the mutex and then looks for sleepers.
        const auto started = [&] {
            if (shared.Terminate.load() || shared.Round.load() != seen ||
                shared.OwnedJob.load() != seenOwned)
                return true;
            const std::uint64_t job = shared.Job.load();
            return JobNext(job) < JobItems(job);
        };
        if (!SpinUntil(started, shared.Crowded)) {
            std::unique_lock<std::mutex> lock(shared.Mutex);
            shared.Sleeping.fetch_add(1);
            shared.StartGate.wait(lock, started);
            shared.Sleeping.fetch_sub(1);
        }
        if (shared.Terminate.load())
            return;
        if (shared.Round.load(std::memory_order_acquire) == seen) {
            const std::uint64_t owned = shared.OwnedJob.load(std::memory_order_acquire);
            if (owned != seenOwned) {
                seenOwned = owned;
                TakeOwnedItems(AWorker, owned);
            }
            TakeJobItems(AWorker);
            continue;
        }
        // The coordinator waits for every worker before it starts the next
        // round, so this is the round that was found.
        seen = shared.Round.load(std::memory_order_acquire);
        const TWork *work = shared.Work.load(std::memory_order_acquire);
        try {
            (*work)(AWorker);
        } catch (...) {
            RecordFailure(AWorker);
        }
        if (shared.Running.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            std::lock_guard<std::mutex> lock(shared.Mutex);
            shared.FinishGate.notify_one();
        }
    }
}

void TWorkerTeam::TakeJobItems(int AWorker)
{
    TShared &shared = *FShared;
    std::uint64_t job = shared.Job.load(std::memory_order_acquire);
    while (JobNext(job) < JobItems(job)) {
        if (!shared.Job.compare_exchange_weak(job, job + 1, std::memory_order_acq_rel,
                                              std::memory_order_acquire))
            continue;
        // The job cannot end before this item is done, so its work is
        // still the one the word was published with.
        DoJobItem(AWorker, JobNext(job));
        job = shared.Job.load(std::memory_order_acquire);
    }
}

void TWorkerTeam::TakeOwnedItems(int AWorker, std::uint64_t AJob)
{
    TShared &shared = *FShared;
    const std::uint64_t number = OwnedNumber(AJob);
    const int items = OwnedItems(AJob);
    // A worker takes its own item only; the coordinator its own first, then
    // any that no worker has come for. A worker that went on to look at
    // the others' claims, each on a line another core wrote, would still
    // be looking when the next job is out, its item taken by the
    // coordinator and its patterns' blocks left in another core's cache.
    const int tries = AWorker == 0 ? items : (AWorker < items ? 1 : 0);
    for (int k = 0; k < tries; ++k) {
        const int item = (AWorker + k) % items;
        std::atomic<std::uint64_t> &claim = shared.Claims[std::size_t(item)].Job;
        std::uint64_t last = claim.load(std::memory_order_relaxed);
        // Taken in this job or, by a worker late for this one, in a later.
        if (last >= number ||
            !claim.compare_exchange_strong(last, number, std::memory_order_acq_rel))
            continue;
        // An item not yet done holds the job open, so its work is the one
        // it was published with.
        DoJobItem(AWorker, item);
    }
}

void TWorkerTeam::DoJobItem(int AWorker, int AItem)
{
    TShared &shared = *FShared;
    const TItemWork *work = shared.JobWork.load(std::memory_order_acquire);
    try {
        if (!StopRequested())
            (*work)(AWorker, AItem);
    } catch (...) {
        RecordFailure(AWorker);
    }
    shared.JobDone.fetch_add(1, std::memory_order_acq_rel);
}

void TWorkerTeam::ShareItems(int ANoOfItems, const TItemWork &AWork)
{
    if (ANoOfItems <= 0)
        return;
    if (FNoOfWorkers == 1 || ANoOfItems == 1) {
        FStopRequested.store(false);
        for (int i = 0; i < ANoOfItems; ++i) {
            CheckStop();
            AWork(0, i);
        }
        CheckStop();
        return;
    }
    if (ANoOfItems > int(JobItemMask))
        throw EVexaError(QStringLiteral("A worker team was given more items than it can count."));
    TShared &shared = *FShared;
    BeginRound();
    shared.JobWork.store(&AWork, std::memory_order_release);
    const std::uint64_t done =
        shared.JobDone.load(std::memory_order_relaxed) + std::uint64_t(ANoOfItems);
    const bool owned = ANoOfItems <= FNoOfWorkers;
    std::uint64_t ownedJob = 0;
    if (owned) {
        ownedJob = OwnedWord(OwnedNumber(shared.OwnedJob.load()) + 1, ANoOfItems);
        shared.OwnedJob.store(ownedJob);
    } else {
        const std::uint64_t number = (shared.Job.load() >> (2 * JobItemBits)) + 1;
        shared.Job.store(JobWord(number, ANoOfItems, 0));
    }
    if (shared.Sleeping.load() > 0) {
        std::lock_guard<std::mutex> lock(shared.Mutex);
        shared.StartGate.notify_all();
    }
    if (owned)
        TakeOwnedItems(0, ownedJob);
    else
        TakeJobItems(0);
    // Only the items others took are waited for: a worker that came too
    // late holds nothing up.
    const auto finished = [&] { return shared.JobDone.load(std::memory_order_acquire) == done; };
    while (!SpinUntil(finished, shared.Crowded))
        std::this_thread::yield();
    EndRound();
}

void TWorkerTeam::BeginRound()
{
    if (FShared->InRound.exchange(true))
        throw EVexaError(
            QStringLiteral("A worker team was asked to start a round while one was running."));
    // Written only when set: the workers read this line in every item.
    if (FStopRequested.load(std::memory_order_relaxed))
        FStopRequested.store(false);
}

void TWorkerTeam::EndRound()
{
    // Every share has ended (its count taken after its failure was
    // recorded), so no worker records another.
    std::vector<std::exception_ptr> failures;
    if (FShared->Failed.load()) {
        std::lock_guard<std::mutex> lock(FShared->Mutex);
        failures.swap(FShared->Failures);
        FShared->Failed.store(false);
    }
    FShared->InRound.store(false, std::memory_order_release);
    for (const std::exception_ptr &failure : failures)
        if (!IsStop(failure))
            std::rethrow_exception(failure);
    if (!failures.empty())
        std::rethrow_exception(failures.front());
    CheckStop();
}

void TWorkerTeam::RecordFailure(int /*AWorker*/)
{
    FStopRequested.store(true);
    std::lock_guard<std::mutex> lock(FShared->Mutex);
    FShared->Failures.push_back(std::current_exception());
    FShared->Failed.store(true);
}

void TWorkerTeam::Run(const TWork &AWork)
{
    TShared &shared = *FShared;
    BeginRound();
    shared.Work.store(&AWork);
    shared.Running.store(FNoOfWorkers - 1);
    shared.Round.fetch_add(1);
    // A worker that found no round counts itself asleep under the mutex
    // before it looks again and blocks, so one counted here is woken once
    // it waits, and one not yet counted sees the new round when it looks.
    if (shared.Sleeping.load() > 0) {
        std::lock_guard<std::mutex> lock(shared.Mutex);
        shared.StartGate.notify_all();
    }

    try {
        AWork(0);
    } catch (...) {
        RecordFailure(0);
    }

    const auto finished = [&] { return shared.Running.load(std::memory_order_acquire) == 0; };
    if (!SpinUntil(finished, shared.Crowded)) {
        std::unique_lock<std::mutex> lock(shared.Mutex);
        shared.FinishGate.wait(lock, finished);
    }
    EndRound();
}

void TWorkerTeam::ForEachItem(int ANoOfItems, const TItemWork &AWork, const TItemWork &AFinished)
{
    std::atomic<int> next{0};
    Run([&](int AWorker) {
        int last = -1;
        for (;;) {
            CheckStop();
            const int item = next.fetch_add(1);
            if (item >= ANoOfItems)
                break;
            AWork(AWorker, item);
            last = item;
        }
        if (AFinished)
            AFinished(AWorker, last);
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
