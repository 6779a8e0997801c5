/*
 * Runs tree computations on a worker thread and turns their progress counts into percentages,
 * status rows and stop answers. Execute records the outcome around the virtual Search, which hands
 * control to a tree computer. The computer calls back through ComputerProgress and OnProgress, and
 * a true answer travels back to it as the stop signal. Once the worker has ended, Finished runs in
 * the thread object's own thread and passes the outcome to OnTerminate.
 */
#include "treesearch/TreeSearchThread.h"

#include "datamodel/TreeList.h"
#include "foundation/ErrorMessages.h"
#include "foundation/ThreadProgressRelay.h"
#include "treesearch/TreeComputer.h"

#include <chrono>
#include <cmath>

TTreeSearchThread::TTreeSearchThread(QObject *AParent) : TVexaThread(AParent)
{
    // Emitted by the worker as it ends; the slot runs in this object's thread.
    connect(this, &TVexaThread::WorkEnded, this, &TTreeSearchThread::Finished,
            Qt::QueuedConnection);
}

TTreeSearchThread::~TTreeSearchThread()
{
    // The worker reports through FRelay and reads FClock, so it must have ended before these
    // members are destroyed.
    StopAndWait();
}

void TTreeSearchThread::Finished()
{
    wait(); // the terminator reads the outcome of a thread that has ended
    if (OnTerminate)
        OnTerminate(*this);
    // Read after the handler, which may therefore still change it. Deletion is deferred because
    // this slot is still running on the object.
    if (FreeOnTerminate)
        deleteLater();
}

void TTreeSearchThread::SetProgressDlg(TRuntimeProgress *AProgress)
{
    FProgressDlg = AProgress;
    // A null progress object drops the relay, and OnProgress then takes its path without a report.
    FRelay = AProgress ? std::make_unique<TThreadProgressRelay>(AProgress, this) : nullptr;
}

double TTreeSearchThread::Now() const
{
    if (FClock)
        return FClock();
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void TTreeSearchThread::Execute()
{
    StartTime = Now();
    // The value stays 1 unless the last branch is reached, so an exception that leaves Search
    // needs no handling here to count as a failure.
    SetReturnValue(1);
    if (Terminated()) {
        SetCanceled(true);
        return;
    }
    try {
        Search();
    } catch (const EVexaStopped &) {
        SetCanceled(true);
        return;
    }
    // Search may return normally although a stop was requested; such a run is cancelled and keeps
    // return value 1.
    if (Terminated())
        SetCanceled(true);
    else
        SetReturnValue(0);
}

bool TTreeSearchThread::StopAnswered(bool AStop)
{
    // Makes a stop answered by a report visible to code that polls Terminated directly. The return
    // value also covers a request that came from elsewhere.
    if (AStop && !Terminated())
        RequestTermination();
    return AStop || Terminated();
}

bool TTreeSearchThread::OnProgress(int APercent)
{
    FProgress.store(APercent);
    if (FRelay && ShowProgress)
        return StopAnswered(DoOnProgress());
    // No relay call is made on this path, so the worker has to pass the pause gate itself; a false
    // answer from the gate means stop.
    return StopAnswered(!PassPauseGate());
}

bool TTreeSearchThread::DoOnProgress()
{
    const int percent = Progress();
    UpdateTimeRemaining(percent);
    return FRelay->ReportPercentAndStatus(percent, Status, FormatPercent(percent));
}

void TTreeSearchThread::UpdateTimeRemaining(int APercent)
{
    if (APercent <= 0)
        return;
    // Whole seconds only: 5.9 counts as 5, so the first estimate comes at 6 seconds.
    const qint64 elapsed = qint64(Now() - StartTime);
    if (elapsed <= 5)
        return;
    // Applies the average time per percent to the rest: 20 seconds at 40 percent give 60 * 0.5 =
    // 30, plus 1 is 31. The added second keeps the estimate above zero.
    const qint64 secs = qint64((100.0 - APercent) * (double(elapsed) / APercent)) + 1;
    FTimeRemaining = FormatTimeRemaining(secs);
}

QString TTreeSearchThread::FormatTimeRemaining(qint64 ASeconds)
{
    const qint64 h = ASeconds / 3600;
    // Whole minutes less those already counted as hours: 3725 seconds are 62 minutes, less 60,
    // which gives 1:02:05.
    const qint64 m = ASeconds / 60 - h * 60;
    const qint64 s = ASeconds % 60;
    return QStringLiteral("%1:%2:%3")
        .arg(h)
        .arg(m, 2, 10, QLatin1Char('0'))
        .arg(s, 2, 10, QLatin1Char('0'));
}

QString TTreeSearchThread::FormatPercent(int APercent)
{
    return QStringLiteral("%1%").arg(APercent, 3);
}

void TTreeSearchThread::DoOnDistCalcStart()
{
    FRelay->ReportStatus(QStringLiteral("Dist Calc"), QStringLiteral("In Progress..."));
}

void TTreeSearchThread::DoOnDistCalcDone()
{
    FRelay->ReportStatus(QStringLiteral("Dist Calc"), QStringLiteral("Done"));
}

void TTreeSearchThread::DoOnStatusPercent()
{
    FRelay->ReportStatus(Status, FormatPercent(0));
}

void TTreeSearchThread::DoOnProgressComplete()
{
    FRelay->ReportStatus(Status, QStringLiteral("100%"));
}

TCustomTreeSearchThread::TCustomTreeSearchThread(TTreeData *ATree, TDoubleMatrix *AD,
                                                 QObject *AParent)
    : TTreeSearchThread(AParent), Tree(ATree), D(AD)
{
}

TCustomTreeSearchThread::~TCustomTreeSearchThread()
{
    // TreeComputer is destroyed before the base destructor runs, so waiting only there would come
    // too late.
    StopAndWait();
}

std::function<bool(const QString &, int)> TCustomTreeSearchThread::ComputerProgressCallback()
{
    return [this](const QString &AStatus, int AProgress) {
        return ComputerProgress(AStatus, AProgress);
    };
}

bool TCustomTreeSearchThread::ComputerProgress(const QString &AStatus, int AProgress)
{
    // Set before OnProgress, whose report shows this text beside the percentage.
    Status = AStatus;
    const int most = GetMaxProgress();
    // Truncated, not rounded. Ten taxa give the joining computers a maximum of 90, so a count of
    // 45 becomes 50 percent; a maximum of 0 gives 0 instead of a division by zero.
    const int percent = most > 0 ? int(std::trunc(double(AProgress) / most * 100.0)) : 0;
    return OnProgress(percent);
}

TMETreeComputer *TCustomTreeSearchThread::MEComputer() const
{
    // Null for the other computers and when there is none, which is how the two setters below come
    // to ignore them.
    return dynamic_cast<TMETreeComputer *>(TreeComputer.get());
}

void TCustomTreeSearchThread::SetSearchLevel(int AValue)
{
    if (TMETreeComputer *me = MEComputer())
        me->SearchLevel = AValue;
}

void TCustomTreeSearchThread::SetIsNJInitialTree(bool AValue)
{
    if (TMETreeComputer *me = MEComputer())
        me->IsNJInitialTree = AValue;
}

int TCustomTreeSearchThread::GetMaxProgress() const
{
    return TreeComputer ? TreeComputer->GetMaxProgress() : 0;
}

void TCustomTreeSearchThread::Search()
{
    // A stop leaves ComputeTree as EVexaStopped, which passes through here to Execute.
    TreeComputer->ComputeTree();
}

TUPGMATreeSearchThread::TUPGMATreeSearchThread(TTreeData *ATree, TDoubleMatrix *AD,
                                               QObject *AParent)
    : TCustomTreeSearchThread(ATree, AD, AParent)
{
    Status = QStringLiteral("Searching UPGMA Tree");
    TreeComputer = std::make_unique<TUPGMATreeComputer>(ATree, AD);
    TreeComputer->OnProgress = ComputerProgressCallback();
}

TUPGMATreeSearchThread::~TUPGMATreeSearchThread()
{
    StopAndWait();
}

TNJTreeSearchThread::TNJTreeSearchThread(TTreeData *ATree, TDoubleMatrix *AD, QObject *AParent)
    : TCustomTreeSearchThread(ATree, AD, AParent)
{
    Status = QStringLiteral("Searching NJ Tree");
    TreeComputer = std::make_unique<TNJTreeComputer>(ATree, AD);
    TreeComputer->OnProgress = ComputerProgressCallback();
}

TNJTreeSearchThread::~TNJTreeSearchThread()
{
    StopAndWait();
}

// The list must already hold its start tree, because the base takes the first item as Tree.
TMETreeSearchThread::TMETreeSearchThread(TTreeList *ATreeList, TDoubleMatrix *AD, QObject *AParent)
    : TCustomTreeSearchThread(ATreeList->Items(0), AD, AParent)
{
    TreeList = ATreeList;
    Status = QStringLiteral("Searching ME Tree");
    TreeComputer = std::make_unique<TMETreeComputer>(ATreeList, AD);
    TreeComputer->OnProgress = ComputerProgressCallback();
}

TMETreeSearchThread::~TMETreeSearchThread()
{
    StopAndWait();
}

TOLSBLenThread::TOLSBLenThread(TTreeList *ATreeList, TDoubleMatrix *AD, QObject *AParent)
    : TMETreeSearchThread(ATreeList, AD, AParent)
{
    SetIsNJInitialTree(false);
}

TOLSBLenThread::~TOLSBLenThread()
{
    // Waiting here, not just in a base destructor, keeps the Search override in place while the
    // worker may still call it.
    StopAndWait();
}

void TOLSBLenThread::Search()
{
    // The base constructor made a minimum-evolution computer, so the pointer is not null. The
    // returned tree can be ignored because it is the list's first tree.
    MEComputer()->ComputeOLSTree();
}

TOLSSearchLastOTUPositionThread::TOLSSearchLastOTUPositionThread(TTreeList *ATreeList,
                                                                 TDoubleMatrix *AD,
                                                                 QObject *AParent)
    : TMETreeSearchThread(ATreeList, AD, AParent)
{
    SetIsNJInitialTree(false);
}

TOLSSearchLastOTUPositionThread::~TOLSSearchLastOTUPositionThread()
{
    StopAndWait();
}

void TOLSSearchLastOTUPositionThread::Search()
{
    MEComputer()->SearchLastOTUPosition();
}
