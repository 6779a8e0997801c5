#pragma once

#include <QDeadlineTimer>
#include <QString>
#include <QThread>
#include <atomic>
#include <condition_variable>
#include <mutex>

// Base of the long-running worker threads. A thread is created without
// running; its creator attaches what it needs and calls Start.
//
// Linux cannot suspend a thread, so pausing is cooperative: the worker passes
// PassPauseGate at each progress report and waits there while paused.
// Termination is a request the worker sees at its next gate or flag test.
//
// Lifetime: a running worker may use members of the derived classes, and
// each class's members are destroyed before the destructors of the classes
// below it run. So every class of a family calls StopAndWait first in its
// own destructor: the most derived one then stops and waits for the worker
// before any member goes. This base cannot do it (its destructor runs last);
// it ends the program with a message when it finds the worker still
// running, which only a class that breaks the rule can cause. A thread that
// has a QObject parent (its window) when it starts is stopped when the
// parent starts to go away, before the parent deletes its children.
class TVexaThread : public QThread
{
    Q_OBJECT
public:
    static constexpr uint StackSizeBytes = 4194304;

    explicit TVexaThread(QObject *AParent = nullptr);
    // Refuses to delete a running thread (see above).
    ~TVexaThread() override;

    // Starts the thread. When the system cannot create it, the failure is shown
    // ("Oh no! An error has occurred: ...") and a quiet EVexaError is raised,
    // so the launcher knows that nothing runs.
    void Start();

    // The terminated flag. Requesting it also opens the pause gate.
    void RequestTermination();
    bool Terminated() const { return FTerminated.load(); }
    // For engines that poll a stop flag of their own inside long steps (the
    // distance engines' stop button): raised with the termination request.
    const std::atomic<bool> &TerminationFlag() const { return FTerminated; }
    // Requests termination, opens the pause gate and waits until the worker
    // has ended; at once when it never ran. Call from the owning thread.
    void StopAndWait();
    // QThread's waits, also passing the worker's own lock after it ended:
    // Qt hands a finished thread over through locks ThreadSanitizer cannot
    // see into, and this makes the hand-over visible to it.
    bool wait(QDeadlineTimer ADeadline = QDeadlineTimer(QDeadlineTimer::Forever));
    bool wait(unsigned long AMilliseconds);

    void Pause();
    void Resume();
    bool Paused() const;
    // Called by the worker at each report: waits while paused; returns
    // false once termination is requested.
    bool PassPauseGate();
    // Whether the worker is waiting at the gate right now.
    bool WaitingAtGate() const;
    // Worker: runs ACommit under ALock unless the thread is paused; while
    // paused it waits at the gate without the lock and tries again. Once
    // termination is requested nothing runs and the answer is false. The
    // main thread, having paused the thread, reads under ALock what the
    // commits change, and it stays so until Resume: no worker waits at the
    // gate holding ALock, and Stop's question and the kept result count
    // the same replicates.
    template <typename TCommit> bool CommitUnlessPaused(std::mutex &ALock, TCommit &&ACommit)
    {
        for (;;) {
            {
                std::lock_guard lock(ALock);
                if (Terminated())
                    return false;
                if (!Paused()) {
                    ACommit();
                    return true;
                }
            }
            if (!PassPauseGate())
                return false;
        }
    }

    // What the Stop handling of the progress window may ask of a thread.
    // Threads whose completed bootstrap replicates can be kept report their
    // count (-1: not such a thread) and keep them on request; the run's
    // terminator then counts the analysis as that many replicates.
    virtual int CompletedReplicates() const { return -1; }
    virtual void KeepCompletedReplicates() {}
    // The user was offered the completed replicates and declined them: the
    // run is abandoned, and its end says so.
    void DeclineCompletedReplicates() { FDeclinedReplicates.store(true); }
    bool DeclinedCompletedReplicates() const { return FDeclinedReplicates.load(); }
    // The user aborted the run when it had ACount completed replicates, too
    // few to be offered: they go with it, and its end says how many.
    void DiscardCompletedReplicates(int ACount) { FDiscardedReplicates.store(ACount); }
    int DiscardedReplicates() const { return FDiscardedReplicates.load(); }
    // From this many completed replicates on, Stop offers to keep them.
    static constexpr int MinRepsToOfferKeeping = 50;
    // Quitting stops the run for good: it ends as stopped, and whatever it
    // would keep after a Stop (completed replicates, the last tree) goes too.
    void AbandonResults()
    {
        FAbandoned.store(true);
        RequestTermination();
    }
    bool ResultsAbandoned() const { return FAbandoned.load(); }
    // Threads that carry a cancelled flag of their own set it here.
    virtual void CancelAnalysis() {}

    // The exception that ended Execute: "none" when it ended normally.
    QString ExceptionClass() const;
    QString ExceptionMessage() const;

signals:
    // Emitted by the worker as the last step of its work, before Qt ends the
    // thread. Connect it, not QThread::finished, where the slot may delete
    // the thread: what a queued finished signal hands over is made by Qt
    // after the worker's own lock (see wait), unseen by ThreadSanitizer. A
    // slot that needs the thread ended calls wait first, which returns at
    // once or within moments.
    void WorkEnded();

protected:
    // The work; the base does nothing.
    virtual void Execute() {}

private:
    void run() final;
    void WatchParent();

    std::atomic<bool> FTerminated{false};
    std::atomic<bool> FDeclinedReplicates{false};
    std::atomic<int> FDiscardedReplicates{0};
    std::atomic<bool> FAbandoned{false};
    mutable std::mutex FGateMutex;
    std::condition_variable FGateChanged;
    bool FPaused = false;
    bool FAtGate = false;
    QString FExceptionClass = QStringLiteral("none");
    QString FExceptionMessage;
    QMetaObject::Connection FParentWatch;
};
