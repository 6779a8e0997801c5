/*
 * Starts the maximum likelihood analyses: it prepares the sequences, weighs the memory need,
 * checks the counts and picks the worker thread that fits the chosen tree options.
 * ProcessMLTreeCommands leads through these steps inside RunLaunch and finally moves the record
 * and the run marker into one of the Launch functions. These create and set up a thread;
 * StartMLThread, or LaunchEpThread for itself, then attaches the terminator that holds record and
 * marker until the end. The memory estimate needs the counts of PrepareMLData, so it cannot come
 * earlier. The memory query and the outgroup dialog are replaceable functions, kept in static
 * variables and empty until set.
 */
#include "launch/run/MLLauncher.h"

#include "datamodel/AnalysisInfo.h"
#include "datamodel/DistPack.h"
#include "datamodel/PartitionList.h"
#include "datamodel/ProcessPack.h"
#include "datamodel/TreeList.h"
#include "datamodel/TreePack.h"
#include "foundation/ErrorMessages.h"
#include "foundation/RuntimeProgress.h"
#include "foundation/SystemServices.h"
#include "foundation/UserQuestions.h"
#include "foundation/VexaFormat.h"
#include "launch/run/LauncherFrame.h"
#include "launch/run/RelTimeLaunchers.h"
#include "launch/run/ResolveUserTree.h"
#include "launch/run/ThreadTerminators.h"
#include "likelihood/BootstrapMLThread.h"
#include "likelihood/EpThread.h"
#include "likelihood/MLClockTestThread.h"
#include "likelihood/MLSearchThread.h"
#include "likelihood/MLTreeAnalyzer.h"
#include "likelihood/ModelInfo.h"
#include "results/AnalysisSummary.h"

#include <cmath>

namespace {

// The static is made at the first call, so a query can be installed at start-up whatever the order
// in which other files initialise their statics.
TAvailableMemoryQuery &MemoryQuery()
{
    static TAvailableMemoryQuery query;
    return query;
}

std::function<bool()> &OutgroupDialog()
{
    static std::function<bool()> dialog;
    return dialog;
}

// A record without a tree pack counts as having none of the options, so callers need not test the
// pointer.
bool HasTree(const TAnalysisInfo &AInfo, TTreeType AType)
{
    return AInfo.MyTreePack && AInfo.MyTreePack->DoesContain(AType);
}

// Starter steps 2 to 11 for an ML thread made not running.
void StartMLThread(TMLTreeThread *AThread, TAnalysisRecordPtr AInfo, TRunMarkerHold AMarker,
                   bool ABar)
{
    // Taken before AInfo is moved: the record keeps its address when the terminator becomes its
    // owner.
    TAnalysisInfo &info = *AInfo;
    TMLThreadTerminator &terminator =
        TMLThreadTerminator::Attach(*AThread, std::move(AInfo), std::move(AMarker));
    // The bar needs the terminator to hold its relay and must be in place before the worker
    // starts, hence its position between Attach and the start.
    if (ABar)
        AddInitializingBar(*AThread, info, terminator);
    StartAnalysisThread(AThread, info, true, true, true);
}

} // namespace

// ---- memory ----------------------------------------------------------------------------

TMLMemoryEstimate EstimateMLMemory(const TMLMemoryInput &I)
{
    TMLMemoryEstimate e;
    // The counts are widened to 64 bits so that the products below are not computed in int, which
    // large alignments could overflow.
    const std::int64_t n = I.NoOfSeqs, k = I.SearchFactor, t = I.Threads;
    e.Leaf = EstimateNodeMemory(true, I.NoOfSeqs, I.NoOfSites, I.Categories, I.States);
    e.Interior = EstimateNodeMemory(false, I.NoOfSeqs, I.NoOfSites, I.Categories, I.States);
    // Twenty states select the protein model; every other number is treated as DNA.
    e.Model = I.States == 20 ? EstimateProteinModelMemory(I.NoOfSites, I.Categories)
                             : EstimateDNAModelMemory(I.NoOfSites, I.Categories);
    // For n = 10 sequences, k = 1 and t = 4 threads this gives 10 leaves, 6 * 5 + 9 = 39 interior
    // nodes, 5 models and 48 + 336 = 384 bytes. The t + 1 shows that one more set is counted than
    // there are threads.
    e.Total = n * e.Leaf + (2 * k + 4) * e.Interior * (t + 1) + (n - 1) * e.Interior +
              8 * (2 * k + 4) + e.Model * (t + 1) + 336;
    // Five percent is added on top: a total of 1000 becomes 1050.
    e.Estimate = std::llround(1.05 * double(e.Total));
    return e;
}

TMLMemoryInput MLMemoryInputOf(const TAnalysisInfo &AInfo)
{
    TMLMemoryInput in;
    in.NoOfSeqs = AInfo.NoOfSeqs;
    in.NoOfSites = AInfo.NoOfSites;
    in.Threads = AInfo.NumThreads;
    // May be null; the record then counts as having one rate category, and its own isAminoAcid
    // alone decides between 20 and 4 states.
    const TDistPack *dist = AInfo.MyDistPack.get();
    in.Categories = dist && dist->DoesContain(gdGamma) ? dist->NoOfGammaCategories() : 1;
    in.States = AInfo.isAminoAcid() || (dist && dist->DoesContain(gdAmino)) ? 20 : 4;
    // The fast search is tested first and wins if both are set. The factor enters the estimate as
    // 2k + 4 interior nodes per set: 6 for 1, 10 for 3, 14 for 5.
    in.SearchFactor = HasTree(AInfo, ttSPRFast) ? 3 : HasTree(AInfo, ttSPRExtensive) ? 5 : 1;
    return in;
}

// An empty query brings back GetAvailablePhysicalMemory, see CheckMLMemoryUsage.
void SetAvailableMemoryQuery(TAvailableMemoryQuery AQuery)
{
    MemoryQuery() = std::move(AQuery);
}

QString MLMemoryQuestion(std::int64_t AEstimate, std::int64_t AAvailable)
{
    const double estimate = double(AEstimate), available = double(AAvailable);
    // With 16 GB available, an estimate up to 12 GB needs no question (empty text), one up to 14.4
    // GB warns of lower performance, and a larger one of a freeze.
    if (0.75 * available >= estimate)
        return QString();
    const double gb = 1024.0 * 1024.0 * 1024.0;
    const QString need = FormatFixed(estimate / gb, 1), have = FormatFixed(available / gb, 1);
    const QString effect = 0.9 * available >= estimate
                               ? QStringLiteral("system performance may suffer")
                               : QStringLiteral("this may freeze your system");
    return QStringLiteral("The analysis will use ~") + need +
           QStringLiteral(" GB of system RAM and only ~") + have +
           QStringLiteral(" GB are available so ") + effect + QStringLiteral(". Continue anyway?");
}

// True means that the launch must end because the user declined; false means go on, also when no
// question was needed.
bool CheckMLMemoryUsage(TAnalysisInfo &AInfo)
{
    const TMLMemoryEstimate e = EstimateMLMemory(MLMemoryInputOf(AInfo));
    // The estimate is stored before any question, so the summary has it whatever the answer; a
    // summary of another type is skipped.
    if (auto *summary = dynamic_cast<TAnalysisSummary *>(AInfo.AnalysisSummary()))
        summary->EstimatedMemUsage = e.Estimate;
    std::int64_t available = 0;
    const bool known =
        MemoryQuery() ? MemoryQuery()(available) : GetAvailablePhysicalMemory(available);
    // Without a known amount of free memory there is nothing to compare with, and the analysis
    // goes on unasked.
    if (!known)
        return false;
    const QString question = MLMemoryQuestion(e.Estimate, available);
    if (question.isEmpty())
        return false;
    // The progress window makes room for the question and returns only after Yes; after No it
    // stays hidden, since the launch ends.
    if (AInfo.MyProgress)
        AInfo.MyProgress->Hide();
    if (UserQuestions().AskYesNo(question) == TQuestionAnswer::Yes) {
        if (AInfo.MyProgress)
            AInfo.MyProgress->Show();
        return false;
    }
    return true;
}

// ---- outgroup -----------------------------------------------------------------------------

void SetOutgroupSelectionDialog(std::function<bool()> ADialog)
{
    OutgroupDialog() = std::move(ADialog);
}

// Cancel: the question was declined, or the dialog is not installed or returned false. No: the
// dialog was confirmed but the record still has no outgroup. Ok: the outgroup is defined and the
// groups are updated. A declined question leaves the progress window hidden; the other results
// show it again.
TOutgroupPromptResult PromptForOutgroup(TAnalysisInfo &AInfo)
{
    if (AInfo.MyProgress)
        AInfo.MyProgress->Hide();
    // Only these two operations have a question; with any other the call ends in an exception.
    QString question;
    if (AInfo.InitialUsrOperation == dtdoMLClockTest)
        question = QStringLiteral(
            "Clock test requires that you specify an outgroup. Do you want to continue?");
    else if (AInfo.InitialUsrOperation == dtdoEpML)
        question = QStringLiteral(
            "EP calculation requires that you specify an outgroup. Do you want to continue?");
    else
        throw EVexaError(QStringLiteral("invalid user operation"));
    if (UserQuestions().AskYesNo(question) != TQuestionAnswer::Yes)
        return TOutgroupPromptResult::Cancel;
    TOutgroupPromptResult result = TOutgroupPromptResult::Cancel;
    if (OutgroupDialog() && OutgroupDialog()()) {
        result = TOutgroupPromptResult::No;
        if (TAllOtuInfo *taxa = GetCurrentAllOtuInfo()) {
            // The dialog's choice is read from the current taxa, while the analysis uses the
            // record's own entries, so flag and group are carried over by name. The search does
            // not stop at a match: with equal names the last one counts.
            for (TOtuInfo &used : AInfo.MyUsedOtuInfos)
                for (int i = 0; i < taxa->NoOfOtus(); ++i)
                    if (taxa->Otu(i) && taxa->Otu(i)->Name == used.Name) {
                        used.IsOutgroup = taxa->Otu(i)->IsOutgroup;
                        used.GroupName = taxa->Otu(i)->GroupName;
                    }
        }
        // Confirming the dialog is not enough; the record is asked again after the copy, and its
        // groups are rebuilt only then.
        if (AInfo.OutgroupDefined()) {
            AInfo.UpdateGroupsFromOtuInfos();
            result = TOutgroupPromptResult::Ok;
        }
    }
    if (AInfo.MyProgress)
        AInfo.MyProgress->Show();
    return result;
}

// ---- starters -----------------------------------------------------------------------------

void LaunchMLTreeSearchThread(TAnalysisRecordPtr AInfo, TRunMarkerHold AMarker)
{
    auto *thread = new TMLTreeSearchThread(nullptr);
    // The status is written while AInfo still holds the record; the call below moves it away.
    if (AInfo->MyProgress) {
        AInfo->MyProgress->UpdateRunStatusInfo(QStringLiteral("Status"),
                                               QStringLiteral("Computing tree"));
        AInfo->MyProgress->Refresh();
    }
    StartMLThread(thread, std::move(AInfo), std::move(AMarker), true);
}

void LaunchBootstrapMLThread(TAnalysisRecordPtr AInfo, TRunMarkerHold AMarker)
{
    auto *thread = new TBootstrapMLThread(nullptr);
    // The thread only borrows the partition list. The record owns it and stays with the
    // terminator, so the list must not be replaced during the run.
    thread->PartitionList = AInfo->MyBootPartitions.get();
    thread->NoOfBootReps = AInfo->BootReps;
    StartMLThread(thread, std::move(AInfo), std::move(AMarker), true);
}

void LaunchMLTreeAnalyzeThread(TAnalysisRecordPtr AInfo, TRunMarkerHold AMarker)
{
    auto *thread = new TMLTreeAnalyzeThread(nullptr);
    // Both are optimised, whether ttAncState or ttBLens led here.
    thread->OptimizeBLensFlag = true;
    thread->OptimizeParamsFlag = true;
    StartMLThread(thread, std::move(AInfo), std::move(AMarker), true);
}

void LaunchModelTestThread(TAnalysisRecordPtr AInfo, TRunMarkerHold AMarker)
{
    // NumThreads is read before the record is moved on the next line.
    auto *thread = new TModelTestThread(nullptr, AInfo->NumThreads);
    // False: this thread gets no "Initializing" bar.
    StartMLThread(thread, std::move(AInfo), std::move(AMarker), false);
}

void LaunchMLClockTestThread(TAnalysisRecordPtr AInfo, TRunMarkerHold AMarker)
{
    // The user is asked only when no outgroup is defined yet; Cancel and No both end the launch.
    if (!AInfo->OutgroupDefined() && PromptForOutgroup(*AInfo) != TOutgroupPromptResult::Ok) {
        ShowWarningMessage(QStringLiteral("Molecular clock test requires that an outgroup is "
                                          "defined but it is not. Aborting analysis."));
        // A plain return, not an exception: the record and the marker are parameters and go with
        // it, and RunLaunch shows no second message.
        return;
    }
    auto *thread = new TMLClockTestThread(nullptr);
    thread->OptimizeParamsFlag = true;
    StartMLThread(thread, std::move(AInfo), std::move(AMarker), true);
}

void LaunchEpThread(TAnalysisRecordPtr AInfo, TRunMarkerHold AMarker)
{
    // Still used after AInfo has been moved to the terminator below; the record itself does not
    // move.
    TAnalysisInfo &info = *AInfo;
    if (!info.OutgroupDefined() && PromptForOutgroup(info) != TOutgroupPromptResult::Ok) {
        // The prompt may have left the window hidden or shown it again, depending on its result.
        if (info.MyProgress && info.MyProgress->GetVisible())
            info.MyProgress->Hide();
        ShowWarningMessage(QStringLiteral("EP calculation requires that an outgroup is defined but "
                                          "it is not. Aborting analysis."));
        return;
    }
    // ProcessMLTreeCommands makes this check and the next one too; here they hold for any caller
    // of this function.
    if (info.NoOfSites < 1)
        RaiseErrorMessage(ErrorCodeNoCommonSites, NoCommonSitesText(), true);
    if (info.NoOfSeqs < 3)
        RaiseErrorMessage(
            ErrorCodeTooFewTaxa,
            QStringLiteral("At least three sequences are needed for likelihood EP analysis"), true);
    if (!info.IngroupDefined())
        throw EVexaError(QStringLiteral("An ingroup must be defined for the EP calculation"));
    // The tree must be read before it is marked as rooted, and both must be done before the
    // thread's constructor receives the record.
    ReadRootedUserTree(info);
    info.MyOriTreeList()->isRooted = true;
    if (info.MyProgress) {
        info.MyProgress->UpdateRunStatusInfo(QStringLiteral("Status"),
                                             QStringLiteral("Initializing EP Calculation"));
        if (info.MyProgress->GetVisible())
            info.MyProgress->Refresh();
    }
    auto *thread = new TEpThread(info, nullptr);
    TEpRunTerminator &terminator =
        TEpRunTerminator::Attach(*thread, std::move(AInfo), std::move(AMarker));
    // Set before the start, as the worker reports through it; without a progress object it is an
    // empty event.
    thread->FitProgress =
        AddSecondaryBar(*thread, info, terminator, QStringLiteral("Optimizing Branch Lengths"));
    StartAnalysisThread(thread, info, true, true, true);
}

// ---- the launcher ---------------------------------------------------------------------------

void ProcessMLTreeCommands(TDistTreeDlgOption AOperation, const TProcessPack &ARequest)
{
    // The record lives outside the body, which captures it by reference: RunLaunch can thus see
    // whether it was handed on and release it if not.
    TAnalysisRecordPtr record = CreateLaunchRecord(AOperation, ARequest, true);
    RunLaunch(record, [&] {
        TAnalysisInfo &info = *record;
        // Cancelled in the options: RunLaunch releases the record, and no message appears.
        if (!TakeAnalysisOptions(info, AOperation))
            return;
        ShowPreparingData(info);
        info.MyProgress->ProcessMessages();
        if (AOperation == dtdoMLInferAncSeqDrova) {
            info.IsDrovaAnalysis = true;
            info.DrovaQueryIndex = ARequest.DrovaQueryIndex;
        }
        if (HasTree(info, ttUserTree)) {
            if (AOperation == dtdoMLInferAncSeqDrova) {
                info.UseBuiltInSpeciesTree();
            } else {
                // These operations work on a given tree, so ResolveUserTree is told that one is
                // required.
                const bool required =
                    AOperation == dtdoMLInferAncSeq || AOperation == dtdoMLComputeUserTreeBLens ||
                    AOperation == dtdoEpML || AOperation == dtdoMLPredictLivingSeq ||
                    AOperation == dtdoMLClockTest;
                // The empty message makes this a quiet failure: RunLaunch cleans up but tells the
                // user nothing more.
                if (!ResolveUserTree(info, info.UserTreeFile, info.MyProgress, nullptr, ttNJ,
                                     required))
                    throw EVexaError(QString());
            }
        }
        PrepareMLData(info);
        AddCountOptions(info);
        // Declining the memory question ends the launch like a cancel, without a message.
        if (CheckMLMemoryUsage(info))
            return;
        if (info.NoOfSites < 1)
            RaiseErrorMessage(ErrorCodeNoCommonSites, NoCommonSitesText(), true);
        if (info.NoOfSeqs < 3)
            RaiseErrorMessage(
                ErrorCodeTooFewTaxa,
                QStringLiteral("At least three sequences are needed for likelihood analysis"),
                true);
        // Three sequences pass the check above but not this one: with ttBootstrap the smallest
        // count is four.
        if (HasTree(info, ttBootstrap) && info.NoOfSeqs < 4)
            RaiseErrorMessage(ErrorCodeTooFewTaxa,
                              QStringLiteral("At least four taxa are needed for bootstrapping."),
                              true);

        // Taken only after the checks above, so a launch that fails in them never holds it. The
        // argument is true for more than one thread and also for a model test on a single one.
        TRunMarkerHold marker =
            TRunMarkerHold::TakeML(info.NumThreads > 1 || HasTree(info, ttModelTest));
        // EP is chosen by the operation, before the tree options are looked at. The return
        // matters: record and marker are empty after the move.
        if (AOperation == dtdoEpML) {
            LaunchEpThread(std::move(record), std::move(marker));
            return;
        }
        // The first match decides, so ttInferTree wins over a model test or clock test set beside
        // it.
        if (HasTree(info, ttInferTree)) {
            if (HasTree(info, ttBootstrap)) {
                // Replicates and partition list must be in the record before the call, because
                // LaunchBootstrapMLThread copies both into the thread.
                info.BootReps = info.MyTreePack->BootReps();
                info.MyBootPartitions = std::make_unique<TPartitionList>(info.NoOfSeqs, 0);
                LaunchBootstrapMLThread(std::move(record), std::move(marker));
            } else {
                LaunchMLTreeSearchThread(std::move(record), std::move(marker));
            }
        } else if (HasTree(info, ttModelTest)) {
            LaunchModelTestThread(std::move(record), std::move(marker));
        } else if (HasTree(info, ttClockTest)) {
            // The local clock test is a clock test on the same thread.
            LaunchMLClockTestThread(std::move(record), std::move(marker));
        } else if (HasTree(info, ttAncState) || HasTree(info, ttBLens)) {
            LaunchMLTreeAnalyzeThread(std::move(record), std::move(marker));
        } else if (HasTree(info, ttPattern) || HasTree(info, ttTsTvBias) ||
                   HasTree(info, ttSiteRates) || HasTree(info, ttGamma)) {
            // These estimates run on the tree search thread, so their status row also reads
            // "Computing tree".
            LaunchMLTreeSearchThread(std::move(record), std::move(marker));
        } else {
            // The record has not been moved in this branch, so RunLaunch can still hide its window
            // before showing the message.
            throw EVexaError(QStringLiteral(
                "This maximum likelihood analysis cannot be started: no analysis was chosen."));
        }
    });
}
