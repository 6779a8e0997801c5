/*
 * Carries the shared steps of a launch, from a new analysis record to a running worker thread. The
 * steps all work on one TAnalysisInfo: the options go in first, then the progress window is shown,
 * then the prepared rows and their counts are stored for the checks and the count rows. RunLaunch
 * wraps a launcher's steps and turns exceptions into a single message; StartAnalysisThread deletes
 * a thread that fails to start and passes the exception on to it. AddSecondaryBar ties a worker's
 * progress to an extra bar and belongs before the start, so that the terminator already holds the
 * relay when the worker reports.
 */
#include "launch/run/LauncherFrame.h"

#include "datamodel/AnalysisInfo.h"
#include "datamodel/InputSeqData.h"
#include "datamodel/InputSeqDataPrepare.h"
#include "datamodel/ProcessPack.h"
#include "foundation/ErrorMessages.h"
#include "foundation/RuntimeProgress.h"
#include "foundation/ThreadProgressRelay.h"
#include "foundation/VexaFormat.h"
#include "foundation/VexaWindowInfo.h"
#include "launch/run/ThreadTerminators.h"
#include "likelihood/MLSearchThread.h"
#include "treesearch/TreeSearchThread.h"

#include <new>
#include <vector>

TAnalysisRecordPtr CreateLaunchRecord(TDistTreeDlgOption AOperation, const TProcessPack &ARequest,
                                      bool AWithDataNames)
{
    TAnalysisRecordPtr info = NewAnalysisRecord();
    info->SetMyProcessPack(ARequest);
    // The request states the opposite: min/max is used unless ppSkipMinMax is set.
    info->UseMinMax = !ARequest.HasProcessType(ppSkipMinMax);
    info->InitialUsrOperation = AOperation;
    if (AWithDataNames) {
        info->MyProgress->SetDataFileName(GetActiveDataFileName());
        info->MyProgress->SetDataTitle(GetActiveDataTitle());
    }
    return info;
}

bool TakeAnalysisOptions(TAnalysisInfo &AInfo, TDistTreeDlgOption AOperation)
{
    return AInfo.GetAnalysisOptions(AOperation);
}

void ShowPreparingData(TAnalysisInfo &AInfo)
{
    // The record must have its progress object here; unlike ShowRunStatus, this step does not test
    // for it.
    TRuntimeProgress &progress = *AInfo.MyProgress;
    progress.AddRunStatusInfo(QStringLiteral("Status"), QStringLiteral("Preparing data"));
    // The main thread prepares the data (and may compute distances) while
    // the window's events are processed, so that Stop is seen: no other
    // window may change or close the data meanwhile.
    progress.SetModal(true);
    progress.Show();
    progress.Refresh();
}

void ShowRunStatus(TAnalysisInfo &AInfo, const QString &AValue)
{
    // Changes the row that ShowPreparingData added instead of adding a second one; a record
    // without a progress object is left alone.
    if (TRuntimeProgress *progress = AInfo.MyProgress) {
        progress->UpdateRunStatusInfo(QStringLiteral("Status"), AValue);
        progress->Refresh();
    }
}

TD_InputSeqData &OpenSequenceData()
{
    if (!D_InputSeqData)
        throw EVexaError(
            QStringLiteral("This analysis needs sequence data; no sequence data are open."));
    // A reference to the shared data set, not a copy: it is valid only while D_InputSeqData keeps
    // that object.
    return *D_InputSeqData;
}

TSitePrepRequest PrepRequest(const TAnalysisInfo &AInfo)
{
    TSitePrepRequest request;
    request.Flags = AInfo.Flags;
    // A borrowed pointer: the record must outlive the request and keep its label list unchanged
    // meanwhile.
    request.Labels = AInfo.MyIncludedLabels.get();
    request.RecodeScheme = AInfo.RecodeScheme;
    request.Coverage = AInfo.SiteCoverageCutoff;
    request.Progress = AInfo.MyProgress;
    return request;
}

std::vector<TOtuInfo *> UsedTaxa(TAnalysisInfo &AInfo)
{
    // The pointers lead to the record's own entries, so MyUsedOtuInfos must not grow or shrink
    // while they are in use.
    std::vector<TOtuInfo *> taxa;
    taxa.reserve(AInfo.MyUsedOtuInfos.size());
    for (TOtuInfo &otu : AInfo.MyUsedOtuInfos)
        taxa.push_back(&otu);
    return taxa;
}

void PrepareMLData(TAnalysisInfo &AInfo)
{
    TD_InputSeqData &data = OpenSequenceData();
    TSeqDataSiteSource source(data);
    const std::vector<TOtuInfo *> taxa = UsedTaxa(AInfo);
    const QStringList lines = PrepareDataForMLAnalysis(
        source, SequencesOf(data, taxa), PrepRequest(AInfo), &TD_InputSeqData::HasEnoughDataForML);
    AInfo.MyMLSeqs = std::make_unique<QStringList>(lines);
    AInfo.NoOfSeqs = int(lines.size());
    // The first row stands for all, so the rows must be equally long: three rows of 120 characters
    // give 3 sequences and 120 sites, an empty list gives 0 and 0.
    AInfo.NoOfSites = lines.isEmpty() ? 0 : int(lines.first().size());
}

void PrepareDistData(TAnalysisInfo &AInfo)
{
    TD_InputSeqData &data = OpenSequenceData();
    TPreparedSites sites = PrepareDataForDistAnalysis(data, UsedTaxa(AInfo), PrepRequest(AInfo));
    // Only the rows are moved out; the two counts are still read from sites below.
    AInfo.MySeqs = std::move(sites.Rows);
    AInfo.NoOfSeqs = sites.NoOfSeqs;
    AInfo.NoOfSites = sites.NoOfSites;
}

void AddCountOptions(TAnalysisInfo &AInfo, bool ADistanceData)
{
    // The counts become text here, so the data must be prepared first; a later change in the
    // record does not reach these rows.
    TRuntimeProgress &progress = *AInfo.MyProgress;
    if (ADistanceData) {
        progress.AddAnalysisOptions(QStringLiteral("No. of Taxa"), QString::number(AInfo.NoOfSeqs));
        return;
    }
    progress.AddAnalysisOptions(QStringLiteral("No. of Seqs"), QString::number(AInfo.NoOfSeqs));
    progress.AddAnalysisOptions(QStringLiteral("No. of Sites"), QString::number(AInfo.NoOfSites));
}

QString NoCommonSitesText()
{
    return QStringLiteral("No common sites found. \r\n If you selected the complete deletion "
                          "option then you might achieve better "
                          "results using the pairwise deletion option, as complete deletion "
                          "removes all sites containing a gap in any "
                          "part of the alignment. If you selected the pairwise deletion option "
                          "then VEXA was unable to calculate the "
                          "distance between one and several of the sequence pairs in the "
                          "alignment. To identify such pairs compute a "
                          "pairwise distance matrix using the p-distance method and look for the "
                          "word \"n/c\" in place of the "
                          "pairwise distance value.");
}

void RunLaunch(TAnalysisRecordPtr &ARecord, const std::function<void()> &ABody,
               const std::function<void()> &AOnFailure)
{
    // ARecord is looked at when the failure happens, not before: ABody may have moved it out by
    // then, and its progress window is no longer reached from here.
    const auto hide = [&] {
        if (ARecord && ARecord->MyProgress)
            ARecord->MyProgress->Hide();
    };
    const auto failed = [&] {
        if (AOnFailure)
            AOnFailure();
    };
    // The handlers run from the special to the general: std::bad_alloc is a std::exception too and
    // would otherwise end in the last one, with its what() text. Each hides the progress window
    // before the message, so that the modal window does not stand in its way.
    try {
        ABody();
    } catch (const EVexaError &e) {
        hide();
        ShowExceptionMessage(e);
        failed();
    } catch (const std::bad_alloc &) {
        hide();
        ShowUnexpectedErrorMessage(QStringLiteral("EOutOfMemory"), QString());
        failed();
    } catch (const std::exception &e) {
        hide();
        ShowExceptionMessage(EVexaError(QString::fromUtf8(e.what())));
        failed();
    }
    // Reached after success, after an early return of ABody and after a handled failure; a record
    // that was handed on is already empty here.
    ARecord.reset();
}

void StartAnalysisThread(TTreeSearchThread *AThread, TAnalysisInfo &AInfo, bool AShowWindow,
                         bool AShowProgress, bool AStopTarget)
{
    TRuntimeProgress *progress = AInfo.MyProgress;
    // Whatever fails before the start takes the thread, and with it its end
    // handler and the record, along.
    try {
        // The worker reads only the record: the other windows are free again.
        if (progress)
            progress->SetModal(false);
        // A visible window is not shown again, and without AShowWindow a hidden one stays hidden.
        if (AShowWindow && progress && !progress->GetVisible())
            progress->Show();
        // Everything the worker may read is set before Start.
        AThread->SetProgressDlg(progress);
        AThread->ShowProgress = AShowProgress;
        if (AStopTarget && progress)
            progress->SetThread(AThread);
        // From here the thread may end and free itself at any moment, so neither AThread nor AInfo
        // is touched after this call.
        AThread->Start();
    } catch (...) {
        // Stop loses its target first: deleting the thread also releases the record, after which
        // progress must not be used. For the same reason the caller must not use AInfo after the
        // exception.
        if (progress)
            progress->SetThread(nullptr);
        delete AThread;
        throw;
    }
}

TMLProgressEvent AddSecondaryBar(TTreeSearchThread &AThread, TAnalysisInfo &AInfo,
                                 TThreadTerminator &ATerminator, const QString &ACaption)
{
    TRuntimeProgress *progress = AInfo.MyProgress;
    if (!progress)
        return {};
    TProgressPanel *panel = progress->AddProgressPanel(ACaption, 0);
    auto relay = std::make_unique<TThreadProgressRelay>(progress, &AThread);
    // The event keeps plain pointers to the relay and the panel. Moving the unique_ptr below
    // changes the owner but not the relay's address, so r stays valid as long as ATerminator keeps
    // it.
    TMLProgressEvent report = [r = relay.get(), panel](int APercent, const QString &AStatus) {
        return r->ReportPanel(panel, APercent, AStatus);
    };
    ATerminator.KeepUntilEnd(std::move(relay));
    return report;
}

void AddInitializingBar(TMLTreeThread &AThread, TAnalysisInfo &AInfo,
                        TThreadTerminator &ATerminator)
{
    // Without a progress object the returned event is empty, and the thread keeps the
    // AnalysisProgress it had.
    if (TMLProgressEvent report =
            AddSecondaryBar(AThread, AInfo, ATerminator, QStringLiteral("Initializing")))
        AThread.AnalysisProgress = std::move(report);
}
