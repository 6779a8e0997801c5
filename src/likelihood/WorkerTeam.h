#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>

// The team behind every thread pool of the likelihood engine (pairwise
// distances, parallel branch lengths, model tests, tree search): the thread
// that owns the work coordinates and is worker 0 itself; workers 1..N-1 are
// persistent threads with 4 MiB stacks that wait at a start gate between
// rounds, so a pool that runs many short rounds starts its threads once.
// Between rounds a thread spins a fraction of a millisecond before it
// blocks: back-to-back rounds of a few microseconds do not pay for waking
// threads, and an idle team holds no processor.
//
// One round: Run hands the same work function to every worker, runs worker
// 0's share on the calling thread and returns when all shares are done. A
// share that raises asks the others to stop; once every share has ended,
// Run raises again the first error (a stop only when no share failed
// otherwise). A stop requested during the round, by RequestStop or through
// the external stop flag, ends Run with EVexaStopped, so a round cut short
// is never taken for a finished one.
//
// Work functions compute on their own copies (model copies, scratch nodes)
// and test StopRequested (or call CheckStop) inside long loops. Only the
// coordinating thread calls Run, RequestStop may come from any thread.
class TWorkerTeam
{
public:
    using TWork = std::function<void(int AWorker)>;
    using TItemWork = std::function<void(int AWorker, int AItem)>;

    static constexpr unsigned WorkerStackSize = 4u * 1024u * 1024u;

    // ANoOfWorkers below 1 counts as 1 (the coordinator alone). Raises
    // EVexaError, with no thread left running, when a worker cannot be started.
    explicit TWorkerTeam(int ANoOfWorkers);
    // Ends and joins the workers.
    ~TWorkerTeam();
    TWorkerTeam(const TWorkerTeam &) = delete;
    TWorkerTeam &operator=(const TWorkerTeam &) = delete;

    int NoOfWorkers() const { return FNoOfWorkers; }

    // One round: AWork(i) for every worker i, worker 0 on the calling thread.
    void Run(const TWork &AWork);
    // One round over the items 0..ANoOfItems-1, handed out one at a time to
    // whichever worker is free; the stop flag is tested between items.
    // AFinished(worker, its last item or -1), when given, runs on each worker
    // once it finds no item left, while the others may still be busy.
    void ForEachItem(int ANoOfItems, const TItemWork &AWork, const TItemWork &AFinished = {});
    // The same for short rounds: the items go to the caller and whichever
    // workers come for them, and it returns once every item is done,
    // without waiting for workers that took none (one held up elsewhere
    // holds up nobody). Failures and stops end it as they end Run. With no
    // more items than workers, item i goes to worker i unless the caller,
    // done with its own, comes for it first.
    void ShareItems(int ANoOfItems, const TItemWork &AWork);

    // The contiguous share of AWorker when ANoOfItems are split over
    // ANoOfWorkers: the first (items mod workers) workers take one more.
    // First and last item (inclusive); empty shares have last = first - 1.
    static std::pair<int, int> RangeOf(int AWorker, int ANoOfWorkers, int ANoOfItems);

    void RequestStop() { FStopRequested.store(true); }
    bool StopRequested() const
    {
        return FStopRequested.load(std::memory_order_relaxed) ||
               (FExternalStop && FExternalStop->load(std::memory_order_relaxed));
    }
    // Raises EVexaStopped when a stop was requested.
    void CheckStop() const;
    // A flag owned by someone else (the progress object's stop flag) that
    // counts as a stop request while set; nullptr for none.
    void SetExternalStopFlag(const std::atomic<bool> *AFlag) { FExternalStop = AFlag; }

private:
    struct TShared;
    void WorkerLoop(int AWorker);
    // Ends and joins the started workers; the team is unusable afterwards.
    void Shutdown();
    void RecordFailure(int AWorker);
    // A round begun, refused while one runs, with no stop left from the
    // last (its failures went with its end).
    void BeginRound();
    // The round ended: its first failure raised again, else a stop asked for.
    void EndRound();
    // Claims and does items of the current job until none is left.
    void TakeJobItems(int AWorker);
    // The same for a job of no more items than workers (AJob its word):
    // AWorker's own item first.
    void TakeOwnedItems(int AWorker, std::uint64_t AJob);
    // One claimed item of the current job, its failure recorded, counted done.
    void DoJobItem(int AWorker, int AItem);

    int FNoOfWorkers = 1;
    std::atomic<bool> FStopRequested{false};
    const std::atomic<bool> *FExternalStop = nullptr;
    std::unique_ptr<TShared> FShared;
};
