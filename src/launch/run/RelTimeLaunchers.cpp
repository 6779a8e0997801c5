/*
 * Launches relative-time and rate-correlation analyses of a user tree, based on likelihood, on
 * least-squares distances or on branch lengths from a Newick file. The Process functions fill a
 * record inside RunLaunch and hand it to a Launch starter, which creates the thread, gives it a
 * bare pointer to the record, attaches a TRelTimeTerminator and starts it. The tree is read and
 * rooted on the outgroup before calibrations are resolved on its nodes, and calibrations are
 * validated before time arrays are drawn from them. Likelihood starters report errors through
 * GuardedStart; the others let them pass to the caller.
 */
#include "launch/run/RelTimeLaunchers.h"

#include "datamodel/AnalysisInfo.h"
#include "datamodel/CalibrationData.h"
#include "datamodel/DistPack.h"
#include "datamodel/GroupInfo.h"
#include "datamodel/InputSeqData.h"
#include "datamodel/ProcessPack.h"
#include "datamodel/TreeData.h"
#include "datamodel/TreeList.h"
#include "datamodel/TreePack.h"
#include "divtime/fpnode/FpNodeTreeDataAdapter.h"
#include "divtime/threads/ReltimeThreads.h"
#include "foundation/ErrorMessages.h"
#include "foundation/ProgramFlags.h"
#include "foundation/RuntimeProgress.h"
#include "foundation/VexaStrings.h"
#include "foundation/VexaWindowInfo.h"
#include "launch/run/DistTreeLaunchers.h"
#include "launch/run/LauncherFrame.h"
#include "launch/run/ResolveUserTree.h"
#include "launch/run/RunMarkers.h"
#include "launch/run/ThreadTerminators.h"
#include "likelihood/MLTreeAnalyzer.h"
#include "likelihood/ModelFactory.h"

#include <QFileInfo>
#include <new>

namespace {

// Holds the one callback shared by SetRateRatioInput and ProcessRelTimeBLensCommands. The
// function-local static is built on first use, so registration during start-up does not depend on
// the order in which units are initialized.
std::function<bool(QString &)> &RateRatioInput()
{
    static std::function<bool(QString &)> input;
    return input;
}

bool HasTree(const TAnalysisInfo &AInfo, TTreeType AType)
{
    return AInfo.MyTreePack && AInfo.MyTreePack->DoesContain(AType);
}

void Status(TAnalysisInfo &AInfo, const QString &AValue)
{
    if (AInfo.MyProgress) {
        AInfo.MyProgress->UpdateRunStatusInfo(QStringLiteral("Status"), AValue);
        AInfo.MyProgress->Refresh();
    }
}

// Stops a run that the data cannot support, in the order outgroup, sites, sequences. Three
// sequences are enough without a bootstrap; with ttBootstrap the same three fail the last test,
// which wants four. AWhat completes the message for the three-sequence limit.
void CheckSeqData(TAnalysisInfo &AInfo, const QString &AWhat)
{
    if (!AInfo.OutgroupDefined())
        throw EVexaError(
            QStringLiteral("The datree analysis requires that an outgroup be defined"));
    if (AInfo.NoOfSites < 1)
        RaiseErrorMessage(ErrorCodeNoCommonSites, NoCommonSitesText(), true);
    if (AInfo.NoOfSeqs < 3)
        RaiseErrorMessage(ErrorCodeTooFewTaxa,
                          QStringLiteral("At least three sequences are needed for ") + AWhat, true);
    if (HasTree(AInfo, ttBootstrap) && AInfo.NoOfSeqs < 4)
        RaiseErrorMessage(ErrorCodeTooFewTaxa,
                          QStringLiteral("At least four taxa are needed for bootstrapping."), true);
}

// The ML starters' common part: terminator, secondary bar, marker, start.
void StartRelTimeMLThread(TRelTimeMLThread *AThread, TAnalysisRecordPtr &AInfo,
                          TRelTimeTerminator::THandler AHandler)
{
    TAnalysisInfo &info = *AInfo;
    AThread->AnalysisInfo = &info;
    AThread->OptimizeParams = true;
    // The argument is true from two threads up: 1 gives false, 4 gives true. The hold then moves
    // into the terminator, so it is not given back when this function returns.
    TRunMarkerHold marker = TRunMarkerHold::TakeML(info.NumThreads >= 2);
    TRelTimeTerminator &terminator = TRelTimeTerminator::Attach(*AThread, info.InitialUsrOperation,
                                                                AHandler, AInfo, std::move(marker));
    AddInitializingBar(*AThread, info, terminator);
    StartAnalysisThread(AThread, info, true, true, true);
}

// A refused ML start: no thread, the message, the record released.
template <class F> void GuardedStart(TAnalysisRecordPtr &AInfo, const QString &APrefix, F &&AStart)
{
    try {
        AStart();
    } catch (const EVexaError &e) {
        // AInfo can already be empty when the start had passed the record on, hence the test
        // before the progress window is hidden.
        if (AInfo && AInfo->MyProgress)
            AInfo->MyProgress->Hide();
        // An EVexaError without text hides the window and says nothing; other standard exceptions
        // are reported in any case.
        if (!e.message().isEmpty())
            MessageSink().ShowError(APrefix + e.message(), 0);
    } catch (const std::exception &e) {
        if (AInfo && AInfo->MyProgress)
            AInfo->MyProgress->Hide();
        MessageSink().ShowError(APrefix + QString::fromUtf8(e.what()), 0);
    }
}

void FillTaxaNamesFromTree(TAnalysisInfo &AInfo)
{
    if (!AInfo.MyTaxaNames || AInfo.MyTaxaNames->isEmpty())
        AInfo.SetTaxaNamesFromTreeList();
}

// Refuses an unrooted tree when neither the record nor the tree list knows an outgroup. A rooted
// tree passes unchanged, whatever the outgroup; an unrooted one with an outgroup from either
// source is rooted here.
void RequireRootedOrOutgroup(TAnalysisInfo &AInfo, const QString &AMessage)
{
    TTreeList &list = *AInfo.MyOriTreeList();
    if (!list.isRooted && !AInfo.OutgroupDefined() && list.NoOfOutgroupMembers(0) == 0)
        throw EVexaError(AMessage);
    if (!list.isRooted)
        RootTreeOnOutgroup(AInfo);
}

} // namespace

// Returns calibrations bound to the record but not stored in it; callers do that with
// TakeCalibrations. An EVexaError and a plain false from the file both become an EVexaError that
// begins with AFailure. The record must already hold a tree list with a tree, since Items(0) is
// used.
std::unique_ptr<TCalibrations> LoadCalibrations(TAnalysisInfo &AInfo, const QString &AFileName,
                                                const QString &AFailure, bool AResolveOnlyWhenAny)
{
    auto calibrations = std::make_unique<TCalibrations>();
    calibrations->SetInfo(&AInfo);
    bool loaded = false;
    try {
        loaded = calibrations->LoadFromFile(AFileName);
    } catch (const EVexaError &e) {
        throw EVexaError(AFailure + QStringLiteral(": ") + e.message());
    }
    if (!loaded)
        throw EVexaError(AFailure);
    TTreeList &list = *AInfo.MyOriTreeList();
    // With AResolveOnlyWhenAny true, a file that gives Count() 0 skips both steps; with false they
    // run even then.
    if (!AResolveOnlyWhenAny || calibrations->Count() > 0) {
        list.ResolveCalibrations(*calibrations);
        list.Items(0)->FindCalibrationNodes(*calibrations);
    }
    return calibrations;
}

void SetRateRatioInput(std::function<bool(QString &)> AInput)
{
    RateRatioInput() = std::move(AInput);
}

// Copies the first tree into a node structure, roots it there and writes it back over the same
// item; further trees in the list are not touched. Without a list or a tree it does nothing.
void RootTreeOnOutgroup(TAnalysisInfo &AInfo)
{
    TTreeList *list = AInfo.MyOriTreeList();
    if (!list || list->NoOfTrees() == 0)
        return;
    TFpNodeTreeDataAdapter adapter;
    adapter.SetTreeData(*list->Items(0));
    adapter.RootOnOutgroup();
    adapter.GetTreeData(*list->Items(0));
}

// Builds the list aside and stores it once it has been read, so a Newick error leaves the record's
// previous list alone. Outgroup marks are set before the rooting, which depends on them.
void ReadRootedUserTree(TAnalysisInfo &AInfo)
{
    auto list = std::make_unique<TTreeList>();
    if (!list->ImportFromNewick(AInfo.UserTreeNewick, AInfo.MyTaxaNames.get(), false) ||
        list->NoOfTrees() == 0)
        throw EVexaError(QStringLiteral("The user tree cannot be read: ") +
                         list->NewickImportError());
    // i serves both as position in MyUsedOtuInfos and as taxon index in the list, so the two must
    // have the same order.
    for (int i = 0; i < int(AInfo.MyUsedOtuInfos.size()); ++i)
        if (AInfo.MyUsedOtuInfos[size_t(i)].IsOutgroup)
            list->SetIsOutgroupMember(i, true);
    AInfo.SetMyOriTreeList(std::move(list));
    RootTreeOnOutgroup(AInfo);
}

// Bit 1 is fatal, bit 2 is a warning after which the run goes on. With both set (FailureBits 3)
// the exception comes first and the warning is not shown.
void ValidateLaunchCalibrations(TCalibrations &ACalibrations)
{
    QString message;
    if (ACalibrations.Validate(message))
        return;
    if (ACalibrations.FailureBits & 1)
        throw EVexaError(QStringLiteral("Validation of time constraints failed: ") + message);
    if (ACalibrations.FailureBits & 2)
        ShowWarningMessage(QStringLiteral("TimeConstraints validation warning: ") + message);
}

// ---- starters ------------------------------------------------------------------------------

void LaunchCorrTestMLThread(TAnalysisRecordPtr AInfo)
{
    GuardedStart(AInfo, QStringLiteral("Oh no! An error has occurred: "), [&] {
        RequireRootedOrOutgroup(
            *AInfo,
            QStringLiteral(
                "No outgroup has been defined but it is required for the corrtest analysis"));
        StartRelTimeMLThread(new TCorrTestMLThread(nullptr), AInfo,
                             &TRelTimeTerminator::OnCorrTestDone);
    });
}

void LaunchRelTimeMLThread(TAnalysisRecordPtr AInfo)
{
    GuardedStart(AInfo, QStringLiteral("Oh no! An error has occurred: "), [&] {
        RequireRootedOrOutgroup(
            *AInfo, QStringLiteral(
                        "No outgroup has been defined but it is required for the datree analysis"));
        auto *thread = new TRelTimeMLThread(nullptr);
        thread->SetMergeRates(AInfo->MergeRates);
        StartRelTimeMLThread(thread, AInfo, &TRelTimeTerminator::OnRelTimeMLDone);
    });
}

// The starter for tip dates: sample times go to the thread in an array prepared against the taxon
// names. Rooting and validation come first, as a fatal calibration must stop the run before times
// are read from it.
void LaunchCalibratedRelTimeMLThread(TAnalysisRecordPtr AInfo)
{
    GuardedStart(AInfo, QStringLiteral("Oh no! An error occurred when launching the analysis: "),
                 [&] {
                     TAnalysisInfo &info = *AInfo;
                     RootTreeOnOutgroup(info);
                     ValidateLaunchCalibrations(*info.MyCalibrations);
                     std::vector<double> times;
                     info.MyCalibrations->PrepareSampleTimeArray(
                         times, info.MyTaxaNames ? *info.MyTaxaNames : QStringList());
                     TTreeList &list = *info.MyOriTreeList();
                     list.Items(0)->SetIsSE(true);
                     if (!list.isBLen())
                         list.SetIsBLen(true);
                     auto *thread = new TRelTimeMLThread(nullptr);
                     thread->SampleTimes = times;
                     thread->SetMergeRates(info.MergeRates);
                     StartRelTimeMLThread(thread, AInfo, &TRelTimeTerminator::OnRelTimeMLDone);
                 });
}

// The starter for divergence-time calibrations, which reach the thread as a minimum and a maximum
// array instead of sample times. It does no rooting of its own, so the tree has to arrive rooted,
// as ReadRootedUserTree leaves it.
void LaunchAnchoredRelTimeMLThread(TAnalysisRecordPtr AInfo)
{
    GuardedStart(AInfo, QStringLiteral("Oh no! An error has occurred: "), [&] {
        TAnalysisInfo &info = *AInfo;
        TTreeList &list = *info.MyOriTreeList();
        list.Items(0)->SetIsSE(true);
        if (!list.isBLen())
            list.SetIsBLen(true);
        ValidateLaunchCalibrations(*info.MyCalibrations);
        std::vector<double> minTimes, maxTimes;
        info.MyCalibrations->PrepareDivTimeArrays(minTimes, maxTimes, info.NoOfSeqs, false);
        auto *thread = new TAnchoredRelTimeMLThread(nullptr);
        thread->SetMinTimes(minTimes);
        thread->SetMaxTimes(maxTimes);
        thread->SetMergeRates(info.MergeRates);
        StartRelTimeMLThread(thread, AInfo, &TRelTimeTerminator::OnRelTimeMLDone);
    });
}

namespace {

// Shared end of the starters without likelihood: no run marker and no initializing bar, and errors
// are not caught here. AOperation comes from the starter and not from InitialUsrOperation.
template <class TThread>
void StartPlainThread(TThread *AThread, TAnalysisRecordPtr &AInfo, TDistTreeDlgOption AOperation,
                      TRelTimeTerminator::THandler AHandler)
{
    TAnalysisInfo &info = *AInfo;
    TRelTimeTerminator::Attach(*AThread, AOperation, AHandler, AInfo);
    // The Stop button reaches these runs too.
    StartAnalysisThread(AThread, info, true, true, true);
}

} // namespace

void LaunchRelTimeLSThread(TAnalysisRecordPtr AInfo)
{
    TAnalysisInfo &info = *AInfo;
    FillTaxaNamesFromTree(info);
    TTreeList &list = *info.MyOriTreeList();
    if (!list.Items(0)->isBLen())
        list.SetIsBLen(true);
    auto *thread = new TRelTimeLSThread(nullptr);
    thread->SetAnalysisInfo(&info);
    StartPlainThread(thread, AInfo, dtdoRelTimeLS, &TRelTimeTerminator::OnRelTimeLSDone);
}

// Works from the branch lengths the tree already has, so no flag is raised here;
// ProcessRelTimeBLensCommands refuses a tree without them.
void LaunchRelTimeBLenThread(TAnalysisRecordPtr AInfo)
{
    FillTaxaNamesFromTree(*AInfo);
    auto *thread = new TRelTimeBLenThread(nullptr);
    thread->AnalysisInfo = AInfo.get();
    StartPlainThread(thread, AInfo, dtdoRelTimeBLens, &TRelTimeTerminator::OnRelTimeBLenDone);
}

void LaunchCalibratedRelTimeBLenThread(TAnalysisRecordPtr AInfo)
{
    ValidateLaunchCalibrations(*AInfo->MyCalibrations);
    LaunchRelTimeBLenThread(std::move(AInfo));
}

void LaunchCorrTestBlenThread(TAnalysisRecordPtr AInfo)
{
    FillTaxaNamesFromTree(*AInfo);
    auto *thread = new TCorrTestBlenThread(nullptr);
    thread->SetAnalysisInfo(AInfo.get());
    StartPlainThread(thread, AInfo, dtdoCorrTestBlens, &TRelTimeTerminator::OnCorrTestDone);
}

// ---- least squares -------------------------------------------------------------------------

void ComputeDistancesForRelTimeLS(TAnalysisRecordPtr AInfo)
{
    TAnalysisInfo &info = *AInfo;
    // Checked first: a refused run should not wait for a whole matrix.
    if (HasTree(info, ttBootstrap))
        throw EVexaError(
            QStringLiteral("Bootstrap variance estimation is not yet implemented for LS Reltime "
                           "analysis. Try running the analysis without bootstrap"));
    const int n = info.NoOfSeqs;
    TDoubleMatrix matrix = NewDistMatrix(n, true);
    const TDistPack &pack = *info.MyDistPack;
    TLaunchDistances distances =
        NewLaunchDistances(info, D_InputSeqData ? D_InputSeqData->GetCodeTable() : QString());
    Status(info, QStringLiteral("Computing distances"));
    // The last argument lets the distance step drop the record. info and pack are references into
    // it, so they must not be read once that callback has run.
    ComputeLaunchDistances(*distances.Engine, pack, info.MyProgress, matrix,
                           [&AInfo] { AInfo.reset(); });
    // Made symmetric before it is copied, so MyOriD and MyD hold the same values in both
    // triangles. The copy has to precede the move, which gives the contents of matrix away.
    MakeSymmetric(matrix);
    info.MyOriD = matrix;
    Status(info, QStringLiteral("Computing LS tree"));
    info.MyD = std::move(matrix);
    LaunchRelTimeLSThread(std::move(AInfo));
}

// ---- the launchers ---------------------------------------------------------------------------

namespace {

// Frame steps 3 to 8 of the likelihood (AML) and least-squares launchers;
// false when the user cancelled the options.
bool PrepareUserTreeRun(TAnalysisInfo &AInfo, TDistTreeDlgOption AOperation, bool AML)
{
    if (!TakeAnalysisOptions(AInfo, AOperation))
        return false;
    ShowPreparingData(AInfo);
    if (AML)
        PrepareMLData(AInfo);
    else
        PrepareDistData(AInfo);
    AddCountOptions(AInfo);
    // These tests read the site and sequence counts, so they follow the data preparation.
    CheckSeqData(AInfo,
                 AML ? QStringLiteral("likelihood analysis") : QStringLiteral("reltime analysis"));
    if (!ResolveUserTree(AInfo, AInfo.UserTreeFile, AInfo.MyProgress, nullptr, ttNJ, true))
        throw EVexaError(QString());
    // Refuses model options the engine cannot take before any thread starts.
    if (AML)
        CreateSubstitutionModel(AInfo, {});
    ReadRootedUserTree(AInfo);
    return true;
}

// The request's calibration file, loaded into the record: which kinds it holds.
void TakeRequestCalibrations(TAnalysisInfo &AInfo, const QString &AFileName,
                             bool AResolveOnlyWhenAny, bool &ADivTimes, bool &ATipDates)
{
    AInfo.CalibrationFile = AFileName;
    AInfo.TakeCalibrations(LoadCalibrations(
        AInfo, AFileName, QStringLiteral("Failed to load calibrations"), AResolveOnlyWhenAny));
    AInfo.MyCalibrations->GetCalibrationTypes(ADivTimes, ATipDates);
    // After this check at least one of the two outputs is true, so callers need not handle a file
    // with neither.
    if (!ADivTimes && !ATipDates)
        throw EVexaError(QStringLiteral("The calibration file holds no valid calibration."));
}

} // namespace

// A calibration file decides the starter before the operation is looked at: tip dates go to the
// calibrated one, divergence times to the anchored one, both together are refused. Without a file
// AOperation chooses between CorrTest and the plain run.
void ProcessRelTimeMLCommands(TDistTreeDlgOption AOperation, const TProcessPack &ARequest)
{
    TAnalysisRecordPtr record = CreateLaunchRecord(AOperation, ARequest, false);
    RunLaunch(record, [&] {
        TAnalysisInfo &info = *record;
        if (!PrepareUserTreeRun(info, AOperation, true))
            return;
        if (!ARequest.CalibrationFileName.isEmpty()) {
            bool divTimes = false, tipDates = false;
            TakeRequestCalibrations(info, ARequest.CalibrationFileName, false, divTimes, tipDates);
            // The two kinds need different computations; neither takes both.
            if (divTimes && tipDates)
                throw EVexaError(QStringLiteral(
                    "Divergence time calibrations and tip dates cannot be used together."));
            if (tipDates)
                LaunchCalibratedRelTimeMLThread(std::move(record));
            else
                LaunchAnchoredRelTimeMLThread(std::move(record));
        } else if (AOperation == dtdoCorrTestML) {
            LaunchCorrTestMLThread(std::move(record));
        } else {
            LaunchRelTimeMLThread(std::move(record));
        }
    });
}

// Prepares the record as the likelihood launcher does, but with distance data, and the matrix is
// computed before the thread starts. A calibration file without entries skips the resolving step.
void ProcessRelTimeLSCommands(TDistTreeDlgOption AOperation, const TProcessPack &ARequest)
{
    TAnalysisRecordPtr record = CreateLaunchRecord(AOperation, ARequest, false);
    RunLaunch(record, [&] {
        TAnalysisInfo &info = *record;
        if (!PrepareUserTreeRun(info, AOperation, false))
            return;
        if (!ARequest.CalibrationFileName.isEmpty()) {
            bool divTimes = false, tipDates = false;
            TakeRequestCalibrations(info, ARequest.CalibrationFileName, true, divTimes, tipDates);
            if (tipDates && !divTimes)
                throw EVexaError(QStringLiteral("not implemented"));
        }
        ComputeDistancesForRelTimeLS(std::move(record));
    });
}

// Needs no sequence data: tree, names and branch lengths come from the Newick file, the groups
// from the group file. The rate ratio is asked for first, so cancelling leaves before a record
// exists.
void ProcessRelTimeBLensCommands(TDistTreeDlgOption AOperation, const TProcessPack &ARequest)
{
    double ratio = 20.0;
    if (!IsPrototyper && RateRatioInput()) {
        for (;;) {
            QString text = QStringLiteral("20");
            if (!RateRatioInput()(text))
                return;
            bool ok = false;
            const double value = text.trimmed().toDouble(&ok);
            // Both limits are allowed. "5", " 50 " and "100" are accepted, while "4.9", "101" and
            // "abc" bring the question back with 20 filled in again.
            if (ok && value >= 5.0 && value <= 100.0) {
                ratio = value;
                break;
            }
        }
    }
    TAnalysisRecordPtr record = NewAnalysisRecord();
    RunLaunch(record, [&] {
        TAnalysisInfo &info = *record;
        info.SetMyProcessPack(ARequest);
        info.UseMinMax = !ARequest.HasProcessType(ppSkipMinMax);
        info.MyTreePack = std::make_unique<TTreePack>();
        info.InitialUsrOperation = AOperation;
        info.MaxRateRatio = ratio;
        TRuntimeProgress &progress = *info.MyProgress;
        progress.SetDataFileName(GetActiveDataFileName());
        progress.SetDataTitle(QStringLiteral("User-supplied phylogeny"));
        if (AOperation == dtdoRelTimeBLens) {
            progress.AddAnalysisOptions(
                QStringLiteral("Analysis"),
                QStringLiteral("Estimate Relative Divergence Times (RelTime)"));
            progress.AddAnalysisOptions(
                QStringLiteral("Method"),
                QStringLiteral("Compute divergence times from user-supplied branch lengths"));
        } else {
            progress.AddAnalysisOptions(QStringLiteral("Analysis"),
                                        QStringLiteral("CorrTest (branch lengths)"));
            progress.AddAnalysisOptions(
                QStringLiteral("Method"),
                QStringLiteral("Rate correlation test from user-supplied branch lengths"));
        }
        if (IsPrototyper) {
            info.GetAnalysisOptions(AOperation);
            return;
        }
        progress.AddAnalysisOptions(QStringLiteral("Optimization"), QStringLiteral("None"));
        progress.AddRunStatusInfo(QStringLiteral("Status"), QStringLiteral("Parsing newick file"));
        progress.Show();
        auto list = std::make_unique<TTreeList>();
        if (!list->ImportFromNewickFile(ARequest.TreeFileName, nullptr, false) ||
            list->NoOfTrees() == 0)
            throw EVexaError(QStringLiteral(
                "VEXA encountered a problem importing the newick file; it may not be a "
                "valid newick standard file."));
        // Copied before the list moves into the record; the group file and the calibrated branch
        // below both need the names.
        const QStringList names = list->OTUNames;
        if (!list->Items(0)->isBLen())
            throw EVexaError(QStringLiteral(
                "VEXA did not find branch lengths in the newick file that was specified "
                "and therefore cannot complete the RelTime calculation."));
        Status(info, QStringLiteral("Launching RelTime calculation thread"));
        list->Items(0)->SetIsStats(true);
        info.NoOfSeqs = list->NoOfOTUs();
        info.SetMyOriTreeList(std::move(list));
        bool groupsLoaded = false;
        // An EVexaError and a false result are treated alike: the user gets one message with the
        // file's name, and the detail from the exception is dropped.
        try {
            groupsLoaded = info.LoadGroupsFile(ARequest.GroupFileName, names);
        } catch (const EVexaError &) {
            groupsLoaded = false;
        }
        if (!groupsLoaded)
            throw EVexaError(
                QStringLiteral(
                    "Failed to load group information. Please check the format of the ") +
                QFileInfo(ARequest.GroupFileName).fileName() + QStringLiteral(" file"));
        // Comes after the groups are loaded, because no other step in this function supplies an
        // outgroup.
        RootTreeOnOutgroup(info);
        // The request's file wins over one already named in the record; with neither the run has
        // no calibrations.
        const QString calibrationFile = !ARequest.CalibrationFileName.isEmpty()
                                            ? ARequest.CalibrationFileName
                                            : info.CalibrationFile;
        if (!calibrationFile.isEmpty()) {
            info.TakeCalibrations(LoadCalibrations(
                info, calibrationFile, QStringLiteral("Failed to load calibration file"), false));
            info.MyTaxaNames = std::make_unique<QStringList>(names);
            LaunchCalibratedRelTimeBLenThread(std::move(record));
        } else if (AOperation == dtdoCorrTestBlens) {
            LaunchCorrTestBlenThread(std::move(record));
        } else {
            // Gives the record an empty calibration set, so MyCalibrations is not null in an
            // uncalibrated run.
            info.TakeCalibrations(std::make_unique<TCalibrations>());
            LaunchRelTimeBLenThread(std::move(record));
        }
    });
}
