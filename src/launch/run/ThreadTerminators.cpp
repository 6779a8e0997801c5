/*
 * Turns the end of an analysis thread into a shown result, a notice or an error message. Each
 * Attach builds a terminator that holds the analysis record and the run marker, and stores it in
 * the thread's OnTerminate, which keeps it alive. The tree and time handlers look for a failure
 * first and for a stop second; a run that passes goes to ResultPresenters, which takes the record
 * by move. Every handler ends by giving back the marker, releasing the record and clearing the
 * kept objects. That tail stands outside Guarded, so an exception caught there cannot skip it.
 */
#include "launch/run/ThreadTerminators.h"

#include "datamodel/AnalysisInfo.h"
#include "datamodel/InputSeqData.h"
#include "datamodel/PartitionList.h"
#include "datamodel/ProcessPack.h"
#include "datamodel/TreeData.h"
#include "datamodel/TreeList.h"
#include "datamodel/TreePack.h"
#include "divtime/CorrelationTest.h"
#include "divtime/SiteCoverageComputer.h"
#include "divtime/threads/ReltimeThreads.h"
#include "foundation/ErrorMessages.h"
#include "foundation/ProgramFlags.h"
#include "foundation/RuntimeProgress.h"
#include "launch/run/ResultPresenters.h"
#include "likelihood/EpThread.h"
#include "likelihood/MLClockTestThread.h"
#include "likelihood/MLTreeAnalyzer.h"
#include "treesearch/TreeSearchThread.h"

#include <cmath>
#include <new>

namespace {

// A handler's own failure, shown with its finalizing text; never passed on
// (the clean-up still runs).
template <class F> void Guarded(const QString &APrefix, F &&ABody)
{
    // std::bad_alloc is itself a std::exception, so its handler has to stand before the general
    // one, or running out of memory would be reported as an ordinary error.
    try {
        ABody();
    } catch (const EVexaError &e) {
        MessageSink().ShowError(APrefix + e.message(), 0);
    } catch (const std::bad_alloc &) {
        ShowUnexpectedErrorMessage(QStringLiteral("EOutOfMemory"), QString());
    } catch (const std::exception &e) {
        MessageSink().ShowError(APrefix + QString::fromUtf8(e.what()), 0);
    }
}

// Ties a terminator to its thread. The lambda holds a copy of the shared pointer, so the
// terminator lives as long as the thread's OnTerminate does; the returned reference is valid only
// for that time and owns nothing.
template <class T>
T &Wire(TTreeSearchThread &AThread, std::shared_ptr<T> ATerminator,
        void (T::*AHandler)(TTreeSearchThread &))
{
    T &terminator = *ATerminator;
    AThread.OnTerminate = [ATerminator, AHandler](TTreeSearchThread &ASender) {
        (ATerminator.get()->*AHandler)(ASender);
    };
    return terminator;
}

// The ML tree with the bootstrap supports of the partition list, first in
// the tree list; ValidReps the replicates counted.
void PrepareMLBootstrapTree(TAnalysisInfo &AInfo, TMLTreeAnalyzer &AAnalyzer)
{
    if (!AInfo.MyOriTreeList())
        AInfo.SetMyOriTreeList(std::make_unique<TTreeList>());
    TTreeList &list = *AInfo.MyOriTreeList();
    // A tree is added only to an empty list; otherwise the tree already in first place is filled
    // again with the analyzer's data.
    if (list.NoOfTrees() == 0)
        list.Add(std::make_unique<TTreeData>(AInfo.NoOfSeqs, true, false, true));
    TTreeData &tree = *list.Items(0);
    tree.SetIsStats(true);
    AAnalyzer.GetTreeData(tree);
    if (TPartitionList *parts = AInfo.MyBootPartitions.get()) {
        std::vector<double> support;
        // IndexOfTree matches the tree's nodes against the collected partitions and fills the
        // supports, which are then stored from node number n upwards, after the OTUs.
        parts->IndexOfTree(tree.Nodes(), &support);
        const int n = tree.NoOfOTUs();
        // The second condition keeps the node number below 2n - 2 even if more supports came back:
        // with 5 OTUs only nodes 5, 6 and 7 are written.
        for (int k = 0; k < int(support.size()) && n + k < 2 * n - 2; ++k)
            tree.SetStats(n + k, support[size_t(k)]);
        // The total is a floating-point sum, so it is rounded before the cast; a plain cast would
        // turn 99.9999 into 99.
        AInfo.ValidReps = int(std::nearbyint(parts->TotalFrequency()));
    }
}

} // namespace

// ---- TThreadTerminator ----------------------------------------------------------------

namespace {
// Raised by the constructor and lowered by the destructor without any lock, so terminators must be
// created and destroyed in the main thread.
int LiveTerminators = 0; // main thread only
} // namespace

TThreadTerminator::TThreadTerminator(TAnalysisRecordPtr AInfo, TRunMarkerHold AMarker)
    : FInfo(std::move(AInfo)), FMarker(std::move(AMarker))
{
    ++LiveTerminators;
}

TThreadTerminator::~TThreadTerminator()
{
    --LiveTerminators;
}

int TThreadTerminator::LiveCount()
{
    return LiveTerminators;
}

// Replaces the number of replicates asked for by the number completed, in the record and in its
// tree pack. A caller that still needs the number asked for must read it beforehand.
void TThreadTerminator::CountKeptReplicates(TAnalysisInfo &AInfo, int ACompleted)
{
    if (ACompleted < 0)
        return; // the thread does not count its replicates
    // Both counts: the distance bootstraps keep theirs in NoOfReps, and the
    // failure notice compares the larger with the replicates used.
    AInfo.BootReps = ACompleted;
    // Zero means the record does not keep its count here, and it stays zero.
    if (AInfo.NoOfReps > 0)
        AInfo.NoOfReps = ACompleted;
    if (AInfo.MyTreePack)
        AInfo.MyTreePack->SetBootReps(ACompleted);
}

// Tells the user that the supports rest on fewer replicates than asked for, such as "only 320 of
// 1000"; silent when none are missing.
void TThreadTerminator::ShowKeptReplicates(int AKept, int AAsked)
{
    if (AKept >= AAsked)
        return;
    MessageSink().ShowInformation(
        QStringLiteral("Information"),
        QStringLiteral("Notice: The bootstrap was stopped, so bootstrap values are based on "
                       "only ") +
            QString::number(AKept) + QStringLiteral(" of ") + QString::number(AAsked) +
            QStringLiteral(" replicates."));
}

// Explains why a stopped bootstrap shows no tree. The cases are tested in order: results
// abandoned, which needs no message; completed replicates the user declined to keep; and
// replicates dropped because they were too few to be offered.
void TThreadTerminator::ShowBootstrapAbandoned(const TTreeSearchThread &AThread)
{
    // Quitting needs no word, nor a stop without a question.
    if (AThread.ResultsAbandoned())
        return;
    if (AThread.DeclinedCompletedReplicates()) {
        MessageSink().ShowInformation(
            QStringLiteral("Bootstrap abandoned"),
            QStringLiteral("The bootstrap analysis was stopped and abandoned: its completed "
                           "replicates were not kept, so no tree is shown."));
        return;
    }
    // Below the count that Stop offers to keep, the abort took them along
    // without asking about them.
    const int completed = AThread.DiscardedReplicates();
    // With no replicate completed nothing was lost, so there is nothing to tell.
    if (completed < 1)
        return;
    // The text is joined from separately filled pieces: the first %1 takes the completed count,
    // while the last arg applies to the final literal alone and takes the minimum. One completed
    // replicate gets its own singular wording.
    MessageSink().ShowInformation(
        QStringLiteral("Bootstrap abandoned"),
        QStringLiteral("The bootstrap analysis was stopped and abandoned: ") +
            (completed == 1 ? QStringLiteral("its 1 completed replicate was")
                            : QStringLiteral("its %1 completed replicates were").arg(completed)) +
            QStringLiteral(" discarded, as at least %1 are needed to keep them, so no tree "
                           "is shown.")
                .arg(TVexaThread::MinRepsToOfferKeeping));
}

// Takes ownership of an object the run still needs. It is destroyed when the handler clears FKeep,
// after the record has been released, or with the terminator if no handler runs.
void TThreadTerminator::KeepUntilEnd(std::unique_ptr<QObject> AObject)
{
    FKeep.push_back(std::move(AObject));
}

// Reports a failure caught in the thread. Running out of memory has its own message; any other
// failure is shown with its trimmed text, and one whose text is blank shows nothing.
void TThreadTerminator::ShowRunFailure(const QString &AClassName, const QString &AMessage)
{
    if (AClassName == QLatin1String("EOutOfMemory"))
        ShowUnexpectedErrorMessage(AClassName, AMessage);
    else if (!AMessage.trimmed().isEmpty())
        MessageSink().ShowError(QStringLiteral("Error: ") + AMessage.trimmed(), 0);
}

// ---- TEpRunTerminator -----------------------------------------------------------------

TEpRunTerminator &TEpRunTerminator::Attach(TTreeSearchThread &AThread, TAnalysisRecordPtr AInfo,
                                           TRunMarkerHold AMarker)
{
    return Wire(AThread, std::make_shared<TEpRunTerminator>(std::move(AInfo), std::move(AMarker)),
                &TEpRunTerminator::OnThreadDone);
}

void TEpRunTerminator::OnThreadDone(TTreeSearchThread &ASender)
{
    Guarded(QStringLiteral("Oh no! An error occurred in the EP calculation: "), [&] {
        // The cast gives null for a thread of another type, which then ends quietly like a stopped
        // run.
        auto *thread = qobject_cast<TEpThread *>(&ASender);
        if (!FInfo || !thread || ASender.Canceled())
            return;
        FMarker.Release();
        ResultPresenters().ShowEpResult(std::move(FInfo), *thread);
    });
    // Repeated for the paths that returned early or threw before the release above.
    FMarker.Release();
    ReleaseRecord();
    FKeep.clear();
}

// ---- TMLThreadTerminator --------------------------------------------------------------

TMLThreadTerminator &TMLThreadTerminator::Attach(TTreeSearchThread &AThread,
                                                 TAnalysisRecordPtr AInfo, TRunMarkerHold AMarker)
{
    return Wire(AThread,
                std::make_shared<TMLThreadTerminator>(std::move(AInfo), std::move(AMarker)),
                &TMLThreadTerminator::OnThreadDone);
}

void TMLThreadTerminator::OnThreadDone(TTreeSearchThread &ASender)
{
    auto *thread = qobject_cast<TMLTreeThread *>(&ASender);
    // The analyzer stays with the record; it must no longer call into the thread.
    if (thread)
        thread->ForgetAnalyzer();
    Guarded(QStringLiteral("Oh no! An error occurred when finalizing the analysis: "), [&] {
        // The raw pointer serves for reading while FInfo still owns the record. Once FInfo has
        // been moved to a presenter, neither info nor anything reached through it, such as pack,
        // may be used.
        TAnalysisInfo *info = FInfo.get();
        if (!info || !thread)
            return;
        // The class name "none" stands for a run without an exception. This comes before the test
        // for a stop, so a failure is reported even if the run was also canceled.
        if (thread->ExceptionClass() != QLatin1String("none")) {
            ShowRunFailure(thread->ExceptionClass(), thread->ExceptionMessage());
            return;
        }
        if (ASender.Canceled()) {
            if (!thread->KeepsResultAfterStop()) {
                if (info->MyTreePack && info->MyTreePack->DoesContain(ttBootstrap))
                    ShowBootstrapAbandoned(ASender);
                return; // the thread has taken its analyzer out of the record
            }
            // Must be read before CountKeptReplicates, which overwrites BootReps; afterwards the
            // notice would compare the completed count with itself and never appear.
            const int asked = info->BootReps;
            CountKeptReplicates(*info, thread->CompletedReplicates());
            ShowKeptReplicates(thread->CompletedReplicates(), asked);
        }
        // Null when the record has no analyzer or one of another type, so the branches below test
        // it before use.
        auto *analyzer = dynamic_cast<TMLTreeAnalyzer *>(info->MyMLAnalyzer.get());
        if (info->MyProgress) {
            info->MyProgress->UpdateRunStatusInfo(QStringLiteral("Status"),
                                                  QStringLiteral("Preparing display"));
            info->MyProgress->Refresh();
        }
        const TTreePack *pack = info->MyTreePack.get();
        const auto has = [pack](TTreeType T) { return pack && pack->DoesContain(T); };
        IResultPresenters &present = ResultPresenters();
        // The marker goes back before the record is handed on: a presenter
        // may run a modal loop, in which the user may start the next run.
        FMarker.Release();
        // A pack can contain several types and the first matching branch wins, so the order
        // matters: a bootstrap counts here only together with an inferred tree. If no branch
        // matches, nothing is shown and the record is released below.
        if (has(ttInferTree)) {
            if (has(ttBootstrap)) {
                if (analyzer)
                    PrepareMLBootstrapTree(*info, *analyzer);
                present.ShowMLBootstrapTreesInExplorer(std::move(FInfo));
            } else {
                present.ShowMLTreesInExplorer(std::move(FInfo));
            }
        } else if (has(ttClock) && has(ttUserTree)) {
            // A clock analysis on a user tree is shown as a clock test only if the request asked
            // for one; otherwise its result is presented as an ordinary ML tree.
            const TProcessPack *request = info->MyProcessPack();
            if (request && request->ContainsProcessType(ppMLClock))
                present.ShowMLClockTestResult(std::move(FInfo));
            else
                present.ShowMLTreesInExplorer(std::move(FInfo));
        } else if (has(ttModelTest)) {
            // A canceled or absent analyzer shows no page; the record then stays in FInfo and is
            // released at the end.
            if (analyzer && !analyzer->IsCanceled)
                present.ShowModelTestResult(std::move(FInfo));
        } else if (has(ttAncState) || has(ttBLens)) {
            present.ShowMLTreesInExplorer(std::move(FInfo));
        } else if (has(ttClockTest)) {
            // Three conditions guard the page: the operation the user started, the thread's type,
            // and the thread's own word that the test was completed.
            auto *clock = qobject_cast<TMLClockTestThread *>(thread);
            if (info->InitialUsrOperation == dtdoMLClockTest && clock && clock->TestDone())
                present.ShowMLClockTestResult(std::move(FInfo));
        } else if (has(ttPattern) || has(ttTsTvBias) || has(ttGamma)) {
            present.ShowMLSubstitutionPatternResult(std::move(FInfo));
        } else if (has(ttSiteRates)) {
            present.PrepareSiteRatesResult(std::move(FInfo));
        }
    });
    FMarker.Release();
    ReleaseRecord();
    FKeep.clear();
}

// ---- TTreeThreadTerminator ------------------------------------------------------------

TTreeThreadTerminator &TTreeThreadTerminator::Attach(TTreeSearchThread &AThread,
                                                     TAnalysisRecordPtr AInfo,
                                                     TRunMarkerHold AMarker)
{
    return Wire(AThread,
                std::make_shared<TTreeThreadTerminator>(std::move(AInfo), std::move(AMarker)),
                &TTreeThreadTerminator::OnThreadDone);
}

void TTreeThreadTerminator::OnThreadDone(TTreeSearchThread &ASender)
{
    // These values are taken before the guarded part because FInfo may be moved away inside it,
    // while bootstrap and cpTest are still needed afterwards to clear the multithreading flag.
    TAnalysisInfo *info = FInfo.get();
    const TTreePack *pack = info ? info->MyTreePack.get() : nullptr;
    const bool bootstrap = pack && pack->DoesContain(ttBootstrap);
    const bool cpTest = pack && pack->DoesContain(ttCPTest);
    Guarded(QStringLiteral("Oh no! An error occurred when finalizing the calculation: "), [&] {
        if (!info)
            return;
        if (ASender.ExceptionClass() != QLatin1String("none")) {
            ShowRunFailure(ASender.ExceptionClass(), ASender.ExceptionMessage());
            return;
        }
        // A stopped bootstrap shows its completed replicates when asked to.
        if (ASender.Canceled() && !(bootstrap && ASender.KeepCompletedReps())) {
            if (bootstrap)
                ShowBootstrapAbandoned(ASender);
            return;
        }
        // A stopped run that gets this far is a bootstrap whose replicates are kept, so its counts
        // are cut to those completed. A run that finished keeps its counts.
        if (ASender.Canceled())
            CountKeptReplicates(*info, ASender.CompletedReplicates());
        TRuntimeProgress *progress = info->MyProgress;
        // Coverage is computed from sequences for trees, so it is skipped unless the input data,
        // the record's sequences and a tree list are all present; the trees are shown either way.
        if (D_InputSeqData && !info->MySeqs.empty() && info->MyOriTreeList()) {
            if (progress) {
                progress->RemoveRunStatusInfo(QStringLiteral("Bootstrap Rep #"));
                progress->UpdateRunStatusInfo(QStringLiteral("Status"),
                                              QStringLiteral("Computing data coverage"));
                progress->Refresh();
            }
            TSiteCoverageComputer coverage;
            coverage.Progress = progress;
            // Every tree in the list gets its own coverage, not only the first.
            for (int i = 0; i < info->MyOriTreeList()->NoOfTrees(); ++i)
                coverage.ComputeSiteCoverage(*info, i);
        }
        if (progress) {
            progress->UpdateRunStatusInfo(QStringLiteral("Status"),
                                          QStringLiteral("Preparing display..."));
            progress->Refresh();
        }
        FMarker.Release();
        if (bootstrap) {
            // Cleared before the presenter is called, not just in the tail below, so that the flag
            // is already down while the result is being shown.
            RunMarkers().SetMultithreadedCalcIsRunning(false);
            // Has to be set before the record is moved to the presenter in the next statement.
            if (info->MyBootPartitions)
                info->ValidReps = int(std::nearbyint(info->MyBootPartitions->TotalFrequency()));
            ResultPresenters().ShowDistBootstrapTreesInExplorer(std::move(FInfo));
        } else {
            ResultPresenters().ShowDistanceTreesInExplorer(std::move(FInfo));
        }
    });
    FMarker.Release();
    // The multi-worker distance runs set the flag themselves.
    if (bootstrap || cpTest)
        RunMarkers().SetMultithreadedCalcIsRunning(false);
    ReleaseRecord();
    FKeep.clear();
}

// ---- TRelTimeTerminator ---------------------------------------------------------------

TRelTimeTerminator::TRelTimeTerminator(TDistTreeDlgOption AOperation, TAnalysisRecordPtr AInfo,
                                       TRunMarkerHold AMarker)
    : TThreadTerminator(std::move(AInfo), std::move(AMarker)), Operation(AOperation)
{
    // If this throws, the base part is already built, so its destructor still runs: the live count
    // goes back down and the record and marker are let go.
    CheckOperation(AOperation);
}

// Accepts the six time and correlation operations and throws for any other, so a wrong operation
// stops at Attach and not when the thread ends.
void TRelTimeTerminator::CheckOperation(TDistTreeDlgOption AOperation)
{
    switch (AOperation) {
    case dtdoRelTimeML:
    case dtdoRelTimeBLens:
    case dtdoRelTimeLS:
    case dtdoCalTest:
    case dtdoCorrTestBlens:
    case dtdoCorrTestML:
        return;
    default:
        throw EVexaError(
            QStringLiteral("Developer Error: Invalid operation supplied to TRelTimeTerminator"));
    }
}

TRelTimeTerminator &TRelTimeTerminator::Attach(TTreeSearchThread &AThread,
                                               TDistTreeDlgOption AOperation, THandler AHandler,
                                               TAnalysisRecordPtr &AInfo, TRunMarkerHold AMarker)
{
    // Checked here as well as in the constructor because AInfo is the caller's own pointer: a
    // throw at this point comes before the move and leaves the record with the caller.
    CheckOperation(AOperation);
    return Wire(
        AThread,
        std::make_shared<TRelTimeTerminator>(AOperation, std::move(AInfo), std::move(AMarker)),
        AHandler);
}

// Common tail of the time and correlation handlers. The links from thread to record are cut first,
// by thread type, because ReleaseRecord may destroy what they point to while the thread object
// still exists.
void TRelTimeTerminator::Finalize(TTreeSearchThread &ASender)
{
    // Nothing of the record may be reached through the thread any more.
    if (auto *ml = qobject_cast<TRelTimeMLThread *>(&ASender)) {
        // This thread type also holds an analyzer belonging to the record, so two links have to be
        // cut.
        ml->ForgetAnalyzer();
        ml->AnalysisInfo = nullptr;
    } else if (auto *blen = qobject_cast<TRelTimeBLenThread *>(&ASender)) {
        blen->AnalysisInfo = nullptr;
    } else if (auto *ls = qobject_cast<TRelTimeLSThread *>(&ASender)) {
        ls->AnalysisInfo = nullptr;
    } else if (auto *corr = qobject_cast<TCorrTestBlenThread *>(&ASender)) {
        corr->AnalysisInfo = nullptr;
    }
    FMarker.Release();
    ReleaseRecord();
    FKeep.clear();
}

namespace {

bool Failed(const TTreeSearchThread &AThread)
{
    return AThread.ExceptionClass() != QLatin1String("none");
}

} // namespace

void TRelTimeTerminator::OnRelTimeMLDone(TTreeSearchThread &ASender)
{
    auto *thread = qobject_cast<TRelTimeMLThread *>(&ASender);
    // Done before the guarded part, since the record with its analyzer may be handed on or
    // released there.
    if (thread)
        thread->ForgetAnalyzer();
    Guarded(QStringLiteral("Oh no! An error occurred when finalizing the reltime calculation: "),
            [&] {
                if (!FInfo || !thread)
                    return;
                if (Failed(ASender)) {
                    // The record is let go before the message is shown; the exception texts belong
                    // to the thread and stay readable.
                    ReleaseRecord();
                    ShowRunFailure(ASender.ExceptionClass(), ASender.ExceptionMessage());
                    return;
                }
                // A stop and an anchor that did not succeed both end here without a page or a
                // message.
                if (ASender.Canceled() || !thread->AnchorSucceeded())
                    return;
                // Has to be set while FInfo still owns the record, so that the presenter finds the
                // clock type in place.
                FInfo->ClockType = ctLocal;
                FMarker.Release();
                // Stays null unless the program runs in developer mode, in which case the thread's
                // correlation result is moved into it and the thread keeps none.
                std::unique_ptr<TCorrelationTest> extra;
                if (IsDeveloper)
                    extra = std::move(thread->CorrTestResult);
                ResultPresenters().ShowRelTimeMLResult(std::move(FInfo), std::move(extra));
            });
    Finalize(ASender);
}

// Shared course of the branch-length and least-squares handlers, which differ only in the function
// that reports a failure and the presenter method that shows the result.
void TRelTimeTerminator::Conclude(TTreeSearchThread &ASender,
                                  void (*AShowFailure)(const QString &, const QString &),
                                  void (IResultPresenters::*APresent)(TAnalysisRecordPtr))
{
    Guarded(QStringLiteral("Oh no! An error occurred when finalizing the reltime calculation: "),
            [&] {
                if (!FInfo)
                    return;
                if (Failed(ASender)) {
                    // Releases the record before the failure is shown; from here on only the
                    // thread's own texts are used.
                    ReleaseRecord();
                    AShowFailure(ASender.ExceptionClass(), ASender.ExceptionMessage());
                    return;
                }
                if (ASender.Canceled())
                    return;
                FInfo->ClockType = ctLocal;
                // The thread's pointer is cleared before the presenter takes the record, because
                // Finalize gets to it only after the presenter has returned.
                if (auto *blen = qobject_cast<TRelTimeBLenThread *>(&ASender))
                    blen->AnalysisInfo = nullptr;
                (ResultPresenters().*APresent)(std::move(FInfo));
            });
    Finalize(ASender);
}

void TRelTimeTerminator::OnRelTimeBLenDone(TTreeSearchThread &ASender)
{
    // Uses its own failure text in place of ShowRunFailure. Unlike that function it also shows an
    // error when the message is empty, as the opening words stand on their own.
    Conclude(
        ASender,
        [](const QString &AClass, const QString &AMessage) {
            if (AClass == QLatin1String("EOutOfMemory"))
                ShowUnexpectedErrorMessage(AClass, AMessage);
            else
                MessageSink().ShowError(
                    QStringLiteral("Oh no! Reltime analysis failed: ") + AMessage, 0);
        },
        &IResultPresenters::ShowRelTimeBLensResult);
}

void TRelTimeTerminator::OnRelTimeLSDone(TTreeSearchThread &ASender)
{
    Conclude(ASender, &TThreadTerminator::ShowRunFailure, &IResultPresenters::ShowRelTimeLSResult);
}

// Serves both kinds of correlation test. The thread's type decides which presenter method is
// called, and each needs the result object that the thread has computed.
void TRelTimeTerminator::OnCorrTestDone(TTreeSearchThread &ASender)
{
    if (auto *ml = qobject_cast<TRelTimeMLThread *>(&ASender))
        ml->ForgetAnalyzer();
    Guarded(QStringLiteral("Oh no! An error occurred when finalizing the reltime calculation: "),
            [&] {
                // Released ahead of every check, so the marker is already back when a failure
                // message or a result is shown.
                FMarker.Release();
                if (!FInfo)
                    return;
                if (Failed(ASender)) {
                    ReleaseRecord();
                    ShowRunFailure(ASender.ExceptionClass(), ASender.ExceptionMessage());
                    return;
                }
                if (ASender.Canceled())
                    return;
                if (auto *ml = qobject_cast<TCorrTestMLThread *>(&ASender)) {
                    // Without a result nothing is presented and Finalize releases the record.
                    // Otherwise both record and result pass to the presenter, and the thread is
                    // left with neither.
                    if (ml->CorrTestResult)
                        ResultPresenters().ShowCorrTestMLResult(std::move(FInfo),
                                                                std::move(ml->CorrTestResult));
                } else if (auto *blen = qobject_cast<TCorrTestBlenThread *>(&ASender)) {
                    if (blen->CorrTestResult)
                        ResultPresenters().ShowCorrTestBLensResult(std::move(FInfo),
                                                                   std::move(blen->CorrTestResult));
                }
            });
    Finalize(ASender);
}
