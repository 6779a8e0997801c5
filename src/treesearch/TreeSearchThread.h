#pragma once

#include "foundation/VexaMatrix.h"
#include "foundation/VexaThread.h"

#include <QString>
#include <atomic>
#include <functional>
#include <memory>

class TMETreeComputer;
class TRuntimeProgress;
class TThreadProgressRelay;
class TTreeComputer;
class TTreeData;
class TTreeList;

// Seconds on a steady clock; the thread base reads the time through it.
using TThreadClock = std::function<double()>;

// Base of every analysis thread: a launcher creates it (not running), gives
// it its inputs and options, attaches the analysis's progress object with
// SetProgressDlg, sets ShowProgress and OnTerminate, hands it to the progress
// object and calls Start. The worker runs Search; the main thread sees the
// thread only through its progress reports and OnTerminate.
//
// A run ends normally (ReturnValue 0), cancelled (Canceled: termination was
// requested, or the work raised EVexaStopped; ReturnValue 1) or failed (an
// exception escaped Search: ReturnValue 1, Canceled false, the exception in
// ExceptionClass and ExceptionMessage). A stopped bootstrap ends cancelled
// too, with its completed replicates summarised for KeepCompletedReps.
//
// Reports never block the worker: they go through a progress relay, which
// also passes the pause gate and answers stop. What the main thread shows
// is therefore composed in the worker (DoOnProgress) and delivered by the
// relay.
//
// Lifetime: every class of the family that owns what its worker uses calls
// StopAndWait first in its destructor. With FreeOnTerminate the thread
// deletes itself (later, in the main thread) once OnTerminate has run.
class TTreeSearchThread : public TVexaThread
{
    Q_OBJECT
public:
    explicit TTreeSearchThread(QObject *AParent = nullptr);
    ~TTreeSearchThread() override;

    // Main thread, before Start: the progress object (not owned) that
    // receives the reports; without one, OnProgress only stores the
    // percentage.
    virtual void SetProgressDlg(TRuntimeProgress *AProgress);
    TRuntimeProgress *ProgressDlg() const { return FProgressDlg; }

    // Set before Start.
    bool ShowProgress = true;
    bool FreeOnTerminate = true;
    // Runs in the thread's own (main) thread after the work has ended.
    std::function<void(TTreeSearchThread &)> OnTerminate;
    // Worker: the name of the status row of the percentage.
    QString Status = QStringLiteral("Searching Tree");

    int Progress() const { return FProgress.load(); }
    // An abandoned run counts as stopped even when its work had ended.
    bool Canceled() const { return FCanceled.load() || ResultsAbandoned(); }
    // The Stop handling's choice to keep a bootstrap's completed
    // replicates: the run still ends cancelled, and its terminator shows
    // the summary of those replicates instead of discarding the run.
    void KeepCompletedReplicates() override { FKeepCompletedReps.store(true); }
    bool KeepCompletedReps() const { return FKeepCompletedReps.load() && !ResultsAbandoned(); }
    int ReturnValue() const { return FReturnValue.load(); }
    // Hours, then minutes and seconds in two digits ("1:02:05"); empty
    // until the first estimate. Read in the worker, or after the end.
    const QString &TimeRemaining() const { return FTimeRemaining; }

    // Worker: stores the percentage and, with a progress object and
    // ShowProgress, reports it. True once the work should stop.
    virtual bool OnProgress(int APercent);
    // Worker: re-estimates TimeRemaining from the elapsed time, once more
    // than 5 seconds have passed and APercent is positive.
    void UpdateTimeRemaining(int APercent);

    // Status rows for subclasses; each needs a progress object.
    void DoOnDistCalcStart();
    void DoOnDistCalcDone();
    void DoOnStatusPercent();
    void DoOnProgressComplete();

    // The remaining-time text of a number of seconds.
    static QString FormatTimeRemaining(qint64 ASeconds);
    // "%3d%%": the number right-aligned in three characters, then "%".
    static QString FormatPercent(int APercent);

    // For tests: the clock the estimates read (a steady clock otherwise).
    void SetClock(TThreadClock AClock) { FClock = std::move(AClock); }

protected:
    // StartTime, then Search unless stopped already; records the outcome.
    void Execute() override;
    // The analysis; polls Terminated (directly or through OnProgress).
    virtual void Search() = 0;
    // Worker: composes the rows of one report and sends them; true once
    // the work should stop. Subclasses with more rows send theirs first.
    virtual bool DoOnProgress();

    double Now() const;
    void SetCanceled(bool AValue) { FCanceled.store(AValue); }
    void SetReturnValue(int AValue) { FReturnValue.store(AValue); }
    // The relay of the progress object; null without one.
    TThreadProgressRelay *Relay() const { return FRelay.get(); }
    // A stop answered by a report becomes the thread's termination request.
    bool StopAnswered(bool AStop);

    double StartTime = 0.0;

private:
    void Finished();

    TRuntimeProgress *FProgressDlg = nullptr;
    std::unique_ptr<TThreadProgressRelay> FRelay;
    std::atomic<int> FProgress{0};
    std::atomic<bool> FCanceled{false};
    std::atomic<bool> FKeepCompletedReps{false};
    std::atomic<int> FReturnValue{1};
    QString FTimeRemaining;
    TThreadClock FClock;
};

// A thread that runs one distance tree computer on Tree (or, for the
// minimum-evolution kinds, on the first tree of TreeList) from D; none of
// these is owned. The computer's progress reaches the progress object
// through ComputerProgress, which hands the termination request back as
// the computer's stop signal.
class TCustomTreeSearchThread : public TTreeSearchThread
{
    Q_OBJECT
public:
    TCustomTreeSearchThread(TTreeData *ATree, TDoubleMatrix *AD, QObject *AParent = nullptr);
    ~TCustomTreeSearchThread() override;

    TTreeData *Tree;
    TTreeList *TreeList = nullptr;
    TDoubleMatrix *D;
    std::unique_ptr<TTreeComputer> TreeComputer;

    // Minimum-evolution computers only; others ignore them.
    void SetSearchLevel(int AValue);
    void SetIsNJInitialTree(bool AValue);
    // The computer's maximum progress count; 0 without a computer.
    int GetMaxProgress() const;

    // Status := AStatus, the count reported as a percentage of the
    // computer's maximum; answers whether the computer should stop.
    bool ComputerProgress(const QString &AStatus, int AProgress);

protected:
    void Search() override;
    // The callback to give a computer.
    std::function<bool(const QString &, int)> ComputerProgressCallback();
    TMETreeComputer *MEComputer() const;
};

class TUPGMATreeSearchThread : public TCustomTreeSearchThread
{
    Q_OBJECT
public:
    TUPGMATreeSearchThread(TTreeData *ATree, TDoubleMatrix *AD, QObject *AParent = nullptr);
    ~TUPGMATreeSearchThread() override;
};

class TNJTreeSearchThread : public TCustomTreeSearchThread
{
    Q_OBJECT
public:
    TNJTreeSearchThread(TTreeData *ATree, TDoubleMatrix *AD, QObject *AParent = nullptr);
    ~TNJTreeSearchThread() override;
};

// Minimum-evolution search from a neighbor-joining start, keeping up to
// the search level's number of near-best trees in ATreeList.
class TMETreeSearchThread : public TCustomTreeSearchThread
{
    Q_OBJECT
public:
    TMETreeSearchThread(TTreeList *ATreeList, TDoubleMatrix *AD, QObject *AParent = nullptr);
    ~TMETreeSearchThread() override;
};

// Least-squares branch lengths of the list's first tree.
class TOLSBLenThread : public TMETreeSearchThread
{
    Q_OBJECT
public:
    TOLSBLenThread(TTreeList *ATreeList, TDoubleMatrix *AD, QObject *AParent = nullptr);
    ~TOLSBLenThread() override;

protected:
    void Search() override;
};

// The last taxon placed on every branch of the tree of the others.
class TOLSSearchLastOTUPositionThread : public TMETreeSearchThread
{
    Q_OBJECT
public:
    TOLSSearchLastOTUPositionThread(TTreeList *ATreeList, TDoubleMatrix *AD,
                                    QObject *AParent = nullptr);
    ~TOLSSearchLastOTUPositionThread() override;

protected:
    void Search() override;
};
