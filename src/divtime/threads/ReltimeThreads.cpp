/*
 * Runs the divergence time and CorrTest calculations in worker threads, with the analysis record
 * as both input and output. The likelihood threads share one course: build an analyzer from the
 * record, optimize the user tree, put the optimized tree into the record's list, then date or test
 * it and store the model texts. The other threads start from branch lengths, taken as given or
 * first fitted by a child thread. Where a datree is made it ends up at position 0 of the list,
 * with the undated tree behind it at position 1. A stop by the user leaves a run through
 * RaiseUserStopped.
 */
#include "divtime/threads/ReltimeThreads.h"

#include "datamodel/AnalysisInfo.h"
#include "datamodel/CalibrationData.h"
#include "datamodel/TreeData.h"
#include "datamodel/TreeList.h"
#include "divtime/BLenDatree.h"
#include "divtime/CorrelationTest.h"
#include "divtime/ReltimeComputer.h"
#include "divtime/SiteCoverageComputer.h"
#include "divtime/fpnode/FpNodeTreeDataAdapter.h"
#include "foundation/ErrorMessages.h"
#include "foundation/ProgramFlags.h"
#include "foundation/ThreadProgressRelay.h"
#include "foundation/VexaFormat.h"
#include "likelihood/MLTree.h"
#include "likelihood/MLTreeAnalyzer.h"
#include "likelihood/ModelFactory.h"
#include "likelihood/ModelInfo.h"
#include "results/AnalysisSummary.h"

#include <utility>

namespace {

// Null when the record has no summary or one of another type, so callers test the result before
// use.
TAnalysisSummary *Summary(const TAnalysisInfo &AInfo)
{
    return dynamic_cast<TAnalysisSummary *>(AInfo.AnalysisSummary());
}

void AddCorrTestValues(const TAnalysisInfo &AInfo, const TCorrelationTest &ATest)
{
    if (TAnalysisSummary *summary = Summary(AInfo)) {
        summary->AddCalculatedValue(QStringLiteral("CorrTest Score"),
                                    FormatExponent(ATest.Score, 3));
        summary->AddCalculatedValue(QStringLiteral("CorrTest P-value"), ATest.PValueTextPlain());
    }
}

// Guarantees at least one tree, which is why callers take Items(0) without a check.
TTreeList &TreeList(TAnalysisInfo &AInfo)
{
    TTreeList *list = AInfo.MyOriTreeList();
    if (!list || list->NoOfTrees() == 0)
        throw EVexaError(QStringLiteral("The analysis has no user tree."));
    return *list;
}

const QStringList &Names(const TAnalysisInfo &AInfo)
{
    // Static, so the reference returned for a record without names stays valid after the call.
    static const QStringList none;
    return AInfo.MyTaxaNames ? *AInfo.MyTaxaNames : none;
}

void ReportStatus(TThreadProgressRelay *ARelay, const QString &AName, const QString &AValue)
{
    if (ARelay)
        ARelay->ReportStatus(AName, AValue);
}

} // namespace

// ---- TRelTimeMLThread -----------------------------------------------------------------

TRelTimeMLThread::TRelTimeMLThread(std::unique_ptr<TMLTreeAnalyzer> AAnalyzer, QObject *AParent)
    : TMLTreeThread(std::move(AAnalyzer), AParent)
{
}

// The run has to end here, while this class's part of the object still exists; in the base
// destructor its members and its Search would already be gone.
TRelTimeMLThread::~TRelTimeMLThread()
{
    StopAndWait();
}

TAnalysisInfo &TRelTimeMLThread::Record() const
{
    if (!AnalysisInfo)
        throw EVexaError(QStringLiteral("The analysis has no record."));
    return *AnalysisInfo;
}

bool TRelTimeMLThread::Initialize()
{
    TAnalysisInfo &info = Record();
    // Without sequences there is nothing to optimize; OptimizeUserTree turns this false into an
    // error with the caller's text.
    if (!info.MyMLSeqs)
        return false;
    auto model = CreateSubstitutionModel(
        info, [this](int P, const QString &S) { return OnAnalyzerProgress(P, S); });
    TTreeList &list = TreeList(info);
    auto tree = std::make_unique<TTreeData>(info.NoOfSeqs, false, false, false);
    // The analyzer gets its own copy, so optimizing does not touch the user's tree in the list.
    tree->Assign(*list.Items(0));
    auto analyzer =
        std::make_unique<TMLTreeAnalyzer>(*info.MyMLSeqs, std::move(tree), std::move(model));
    analyzer->SetNoOfThreads(info.NumThreads);
    // The analyzer's own handler is saved before it is replaced. The new handlers capture this
    // thread and must not be called once it is gone.
    SavedOnProgress = analyzer->OnProgress;
    analyzer->OnProgress = [this](int P, const QString &S) { return AnalyzerProgress(P, S); };
    analyzer->CheckCancel = [this](int P, const QString &S) { return OnAnalyzerProgress(P, S); };
    analyzer->OtuNames = Names(info);
    switch (info.ClockLevel) {
    case clOneStdErr:
        analyzer->ClockLevel = 1;
        break;
    case clTwoStdErr:
        analyzer->ClockLevel = 2;
        break;
    case clThreeStdErr:
        analyzer->ClockLevel = 3;
        break;
    // Other clock levels leave the analyzer's own setting in place, as does a branch length filter
    // of 0 or less.
    default:
        break;
    }
    if (info.MLBLensFilter > 0)
        analyzer->MLBLensFilter = info.MLBLensFilter;
    // Ownership passes on here, so all settings on the local pointer have to come before this
    // line.
    StoreAnalyzer(std::move(analyzer));
    FHooksInstalled = true;
    list.Items(0)->SetIsSE(true);
    if (!list.isBLen())
        list.SetIsBLen(true);
    return true;
}

// Shared first half of the likelihood runs: builds the analyzer, optimizes, and keeps the model as
// it stands without a clock. It either returns true or raises, so callers need not test the
// result.
bool TRelTimeMLThread::OptimizeUserTree(const QString &AInitFailure, bool AReportPercent)
{
    StartTime = Now();
    if (!Initialize())
        throw EVexaError(AInitFailure);
    TAnalysisInfo &info = Record();
    TTreeList &list = TreeList(info);
    list.SetIsSE(true);
    list.SetIsStats(false);
    StatusText = QStringLiteral("Optimizing user tree");
    if (AReportPercent)
        OnProgress(Progress());
    Analyzer->OptimizeMessage = StatusText;
    info.MergeRates = MergeRates;
    Analyzer->Initialize();
    // With OptimizeParams off, only the branch lengths are fitted and the model parameters are not
    // optimized.
    if (OptimizeParams)
        Analyzer->Optimize();
    else
        Analyzer->OptimizeBLens();
    // Tested before any result is taken over, so a stopped run does not put a half-optimized tree
    // into the list.
    if (Terminated() || Canceled() || Analyzer->IsCanceled)
        RaiseUserStopped();
    list.ValueName = QStringLiteral("LogL");
    // Must be taken now, before a datree is built: StoreModelTexts later reads the last entry of
    // this list as the model without the clock.
    auto unclocked = std::make_unique<TModelInfo>();
    Analyzer->GetModelInfo(*unclocked);
    Analyzer->ModelInfoList.Add(std::move(unclocked));
    return true;
}

// Replaces the user's tree at position 0 and then inserts a second copy before it. The datree is
// made from position 0, while position 1 keeps the optimized tree for CorrTest and later use.
void TRelTimeMLThread::InsertMLTrees()
{
    TAnalysisInfo &info = Record();
    TTreeList &list = TreeList(info);
    auto first = std::make_unique<TTreeData>(info.NoOfSeqs, true, true, true);
    auto second = std::make_unique<TTreeData>(info.NoOfSeqs, true, true, false);
    Analyzer->GetTreeData(*first);
    Analyzer->GetTreeData(*second);
    list.SetItems(0, std::move(second));
    list.Insert(0, first);
    TSiteCoverageComputer coverage;
    coverage.ComputeSiteCoverage(info, 0);
    // Coverage is computed once and copied over. Both trees come from the same analyzer, so their
    // nodes correspond. Position 1 also keeps its root branches apart, which the computation
    // merges on the tree it is given.
    list.Items(1)->AssignDataCoverage(*list.Items(0));
    SetRunStatus(QStringLiteral("Status"), QStringLiteral("Constructing datree"));
}

// Call after the datree step where there is one, since the analyzer's present state is read as the
// clocked model. The unclocked model comes from the entry OptimizeUserTree added.
void TRelTimeMLThread::StoreModelTexts()
{
    TAnalysisInfo &info = Record();
    auto clocked = std::make_unique<TModelInfo>();
    Analyzer->GetModelInfo(*clocked);
    // Position 0 is the model with the clock, 1 the one without.
    TModelInfoList &models = Analyzer->ModelInfoList;
    // Copied by value because the list is emptied below, which destroys the entry it came from.
    // With an empty list the clocked model stands in for both.
    const TModelInfo unclocked =
        models.Count() > 0 ? *models.GetItems(models.Count() - 1) : *clocked;
    info.LogLikelihoodWithClock = FloatToStrFixed(clocked->LnL, 12, 3);
    info.LogLikelihoodWithoutClock = FloatToStrFixed(unclocked.LnL, 12, 3);
    info.InvarWithClock = FloatToStrFixed(clocked->Invar, 12, 2);
    info.GammaWithClock = FloatToStrFixed(clocked->Gamma, 12, 2);
    info.InvarWithoutClock = FloatToStrFixed(unclocked.Invar, 12, 2);
    info.GammaWithoutClock = FloatToStrFixed(unclocked.Gamma, 12, 2);
    info.FullModelName = clocked->FullName;
    // Leaves exactly two entries whatever was there before; the clocked model is moved in last,
    // after its texts have been read.
    models.Clear();
    models.Add(std::move(clocked));
    models.Add(std::make_unique<TModelInfo>(unclocked));
}

void TRelTimeMLThread::Search()
{
    const double ratio = ReltimeMaxRateRatio(Record(), true);
    OptimizeUserTree(QStringLiteral("Failed to initialize TReltimeMLThread"), true);
    TAnalysisInfo &info = Record();
    SetRunStatus(QStringLiteral("status"), info.BootReps > 0
                                               ? QStringLiteral("Constructing bootstrap datrees")
                                               : QStringLiteral("Constructing datree"));
    // Sample times count only when there is one for each sequence: 9 times for 10 sequences are
    // ignored and the run goes on undated.
    const bool dated = int(SampleTimes.size()) == info.NoOfSeqs;
    if (dated)
        Analyzer->SampleTimes = SampleTimes;
    InsertMLTrees();
    TTreeList &list = TreeList(info);
    std::unique_ptr<QStringList> table;
    Analyzer->MakeDatreeAndExport(*list.Items(0), table, Names(info), list.InternalNodeLbls,
                                  ReltimeMaxRateRatio(info, false));
    if (IsDeveloper) {
        TReltimeComputer computer;
        // Uses position 1, the optimized tree, because position 0 was handed to the datree step
        // above.
        CorrTestResult = computer.ComputeCorrTest(*list.Items(1), ratio);
    }
    if (dated) {
        // The sampled export supplies its own table, so the one from the undated export is dropped
        // first.
        table.reset();
        Analyzer->GenerateSampledDatreeExport(table, Names(info), list.InternalNodeLbls,
                                              SampleTimes);
    }
    info.RelTimeTable = std::move(table);
    info.DivTimeNexusExport = Analyzer->ExportDatreeNexus(Names(info), false);
    StoreModelTexts();
    OnProgress(100);
}

// ---- TAnchoredRelTimeMLThread -----------------------------------------------------------

TAnchoredRelTimeMLThread::TAnchoredRelTimeMLThread(std::unique_ptr<TMLTreeAnalyzer> AAnalyzer,
                                                   QObject *AParent)
    : TRelTimeMLThread(std::move(AAnalyzer), AParent)
{
}

TAnchoredRelTimeMLThread::~TAnchoredRelTimeMLThread()
{
    StopAndWait();
}

void TAnchoredRelTimeMLThread::SetMinTimes(const std::vector<double> &ATimes)
{
    // Two sets are kept: the copies go to the anchoring step and the originals are left out of it,
    // so the given times remain available for the export.
    FMinTimes = FMinCopy = ATimes;
}

void TAnchoredRelTimeMLThread::SetMaxTimes(const std::vector<double> &ATimes)
{
    FMaxTimes = FMaxCopy = ATimes;
}

void TAnchoredRelTimeMLThread::Search()
{
    OptimizeUserTree(QStringLiteral("Failed to initialize TAnchoredReltimeMLThread"), false);
    TAnalysisInfo &info = Record();
    SetRunStatus(QStringLiteral("status"), info.BootReps > 0
                                               ? QStringLiteral("Constructing  bootstrap datrees")
                                               : QStringLiteral("Constructing datree"));
    InsertMLTrees();
    TTreeList &list = TreeList(info);
    // The ratio is 20 in a normal run; the record's own value and its minimum and maximum switch
    // apply only in developer mode.
    double ratio = 20.0;
    if (IsDeveloper) {
        if (TMLTree *tree = Analyzer->GetMLTree())
            tree->ReltimeComputer().SetUseMinMax(info.UseMinMax);
        ratio = info.MaxRateRatio;
    }
    FAnchorSucceeded.store(Analyzer->AnchorDatree(*list.Items(0), FMinCopy, FMaxCopy, ratio));
    std::unique_ptr<QStringList> table;
    // Developer mode exports the times as they were given; otherwise the sets that went through
    // anchoring are used.
    Analyzer->GenerateCalibratedDatreeExport(table, Names(info), list.InternalNodeLbls,
                                             IsDeveloper ? FMinTimes : FMinCopy,
                                             IsDeveloper ? FMaxTimes : FMaxCopy);
    info.DivTimeNexusExport = Analyzer->ExportDatreeNexus(Names(info), true);
    info.RelTimeTable = std::move(table);
    StoreModelTexts();
    OnProgress(100);
}

// ---- TCorrTestMLThread ------------------------------------------------------------------

TCorrTestMLThread::TCorrTestMLThread(std::unique_ptr<TMLTreeAnalyzer> AAnalyzer, QObject *AParent)
    : TRelTimeMLThread(std::move(AAnalyzer), AParent)
{
}

// As in the base class, the run must end before this class's part is destroyed.
TCorrTestMLThread::~TCorrTestMLThread()
{
    StopAndWait();
}

// Makes no datree: the optimized tree takes the user tree's place at position 0, and the test
// works on it directly.
void TCorrTestMLThread::Search()
{
    const double ratio = IsDeveloper ? Record().MaxRateRatio : 20.0;
    OptimizeUserTree(QStringLiteral("Failed to initialize TCorrTestMLThread"), true);
    TAnalysisInfo &info = Record();
    SetRunStatus(QStringLiteral("status"), QStringLiteral("Running CorrTest"));
    auto tree = std::make_unique<TTreeData>(info.NoOfSeqs, true, true, false);
    Analyzer->GetTreeData(*tree);
    TTreeList &list = TreeList(info);
    list.SetItems(0, std::move(tree));
    TReltimeComputer computer;
    CorrTestResult = computer.ComputeCorrTest(*list.Items(0), ratio);
    AddCorrTestValues(info, *CorrTestResult);
    StoreModelTexts();
    OnProgress(100);
}

// ---- TRelTimeBLenThread -----------------------------------------------------------------

TRelTimeBLenThread::TRelTimeBLenThread(QObject *AParent) : TTreeSearchThread(AParent) {}

TRelTimeBLenThread::~TRelTimeBLenThread()
{
    StopAndWait();
}

void TRelTimeBLenThread::Search()
{
    if (!AnalysisInfo)
        throw EVexaError(QStringLiteral("The analysis has no record."));
    TAnalysisInfo &info = *AnalysisInfo;
    const double ratio = ReltimeMaxRateRatio(info, false);
    if (TAnalysisSummary *summary = Summary(info))
        summary->DataType = snTree;
    auto computer = std::make_unique<TReltimeComputer>();
    // The handler is set before ownership moves to the record. The reference below stays valid,
    // since moving the owning pointer does not move the object.
    computer->OnProgress = [this](int APercent) { OnProgress(APercent); };
    TReltimeComputer &rt = *computer;
    info.MyRelTimeComputer = std::move(computer);
    ReportStatus(Relay(), QStringLiteral("Status"),
                 QStringLiteral("Computing RelTime divergence times"));
    TTreeList &list = TreeList(info);
    const TTreeData &user = *list.Items(0);
    TBLenDatreeInput input;
    // The input only points to the tree and the labels, so both must stay unchanged in the list
    // until the computation is over.
    input.Tree = &user;
    input.Names = Names(info);
    input.TreeNames = list.OTUNames;
    input.Labels = &list.InternalNodeLbls;
    // Null stands for a run without calibrations. Whether the result is calibrated is read from
    // the result afterwards.
    input.Calibrations = info.HasCalibrations() ? info.MyCalibrations : nullptr;
    input.UseMinMax = info.UseMinMax;
    input.MaxRateRatio = ratio;
    TBLenDatree computed = ComputeBLenDatree(rt, input);
    const bool calibrated = computed.Calibrated;
    std::unique_ptr<QStringList> table = std::move(computed.Table);
    std::unique_ptr<TTreeData> datree = std::move(computed.Tree);
    // Tested before the table, the export and the datree are stored, so a stopped run leaves the
    // tree list as it was.
    if (Terminated())
        RaiseUserStopped();
    if (IsDeveloper) {
        CorrTestResult = rt.ComputeCorrTest(user, ratio);
        AddCorrTestValues(info, *CorrTestResult);
    }
    // Read before the insert below, which takes the datree over.
    if (TAnalysisSummary *summary = Summary(info))
        summary->NumTaxa = datree->NoOfOTUs();
    info.RelTimeTable = std::move(table);
    info.DivTimeNexusExport = rt.GenerateNexusDatreeExport(Names(info), calibrated, false);
    // Comes last: the user tree moves to position 1, and a later use of Items(0) would get the
    // datree.
    list.Insert(0, datree);
    ReportStatus(Relay(), QStringLiteral("Status"), QStringLiteral("Preparing results"));
    OnProgress(100);
}

// ---- TRelTimeLSThread -------------------------------------------------------------------

TRelTimeLSThread::TRelTimeLSThread(QObject *AParent) : TTreeSearchThread(AParent) {}

// Search uses the child thread held by this object, so the run must be over before the members are
// destroyed.
TRelTimeLSThread::~TRelTimeLSThread()
{
    StopAndWait();
}

// Prepares the child thread that fits branch lengths on the record's tree list and distance
// matrix. A record without a tree list leaves no child, and Search then refuses to run.
void TRelTimeLSThread::SetAnalysisInfo(TAnalysisInfo *AInfo)
{
    AnalysisInfo = AInfo;
    FChild.reset();
    if (!AInfo || !AInfo->MyOriTreeList())
        return;
    FChild = std::make_unique<TOLSBLenThread>(AInfo->MyOriTreeList(), &AInfo->MyD);
    // The child must not delete itself: this object owns it, and Search reads its outcome after it
    // has ended.
    FChild->FreeOnTerminate = false;
    FChild->SetIsNJInitialTree(false);
    FChild->SetSearchLevel(1);
    if (ProgressDlg())
        FChild->SetProgressDlg(ProgressDlg());
}

// Passed on to an existing child. SetAnalysisInfo covers the other order of calls, so either may
// come first.
void TRelTimeLSThread::SetProgressDlg(TRuntimeProgress *AProgress)
{
    TTreeSearchThread::SetProgressDlg(AProgress);
    if (FChild)
        FChild->SetProgressDlg(AProgress);
}

void TRelTimeLSThread::Search()
{
    if (!AnalysisInfo || !FChild)
        throw EVexaError(QStringLiteral("The analysis has no record."));
    TAnalysisInfo &info = *AnalysisInfo;
    const double ratio = ReltimeMaxRateRatio(info, false);
    TTreeList &list = TreeList(info);
    // Labels and the tree are copied before the child starts, because the child works on the same
    // list. The outgroup marks are put back from the copy.
    QStringList labels = list.InternalNodeLbls;
    const std::unique_ptr<TTreeData> kept = list.Items(0)->Clone();

    // The child fits the branch lengths; a stop of this thread reaches it.
    FChild->ShowProgress = true;
    FChild->Start();
    // Wakes every 100 ms to look for a stop. After a request the loop still waits for the child to
    // finish, so the list is not read while the child may be writing to it.
    while (!FChild->wait(100)) {
        if (Terminated() || !PassPauseGate())
            FChild->RequestTermination();
    }
    // Cancellation is tested first, so that a stop by the user is not reported as an error of the
    // child.
    if (Terminated() || FChild->Canceled())
        RaiseUserStopped();
    if (FChild->ExceptionClass() != QLatin1String("none"))
        throw EVexaError(FChild->ExceptionMessage());
    if (FChild->ReturnValue() != 0)
        throw EVexaError(QStringLiteral("Unknown error in TOLSThread"));

    // The fitted tree is rooted in place: the marks go back on by taxon index, the adapter roots
    // on them and writes into the same tree. Without the marks there would be no outgroup to root
    // on.
    TTreeData &ols = *list.Items(0);
    for (int t = 0; t < ols.NoOfOTUs(); ++t)
        ols.SetIsOutgroupMember(t, kept->IsOutgroupMember(t));
    {
        TFpNodeTreeDataAdapter adapter;
        adapter.SetTreeData(ols);
        adapter.RootOnOutgroup();
        adapter.GetTreeData(ols);
    }
    auto computer = std::make_unique<TReltimeComputer>();
    computer->OnProgress = [this](int APercent) { OnProgress(APercent); };
    computer->NoDataCoverage = true;
    TReltimeComputer &rt = *computer;
    info.MyRelTimeComputer = std::move(computer);
    rt.SetUseMinMax(info.UseMinMax);
    {
        TSiteCoverageComputer coverage;
        // Has to follow the rooting, since coverage depends on which clades lie below each node.
        coverage.ComputeSiteCoverage(info, 0);
    }
    ReportStatus(Relay(), QStringLiteral("Status"),
                 QStringLiteral("Computing RelTime divergence times"));
    std::unique_ptr<QStringList> table;
    std::unique_ptr<TTreeData> datree;
    const bool calibrated = info.HasCalibrations();
    if (calibrated)
        datree =
            RequiredDatree(rt.ComputeCalibratedTimesWithLabels(*list.Items(0), table, Names(info),
                                                               labels, *info.MyCalibrations, ratio),
                           rt);
    else
        datree = RequiredDatree(
            rt.ComputeRelTimeBLensWithTable(*list.Items(0), table, Names(info), &labels, ratio),
            rt);
    if (Terminated())
        RaiseUserStopped();
    info.RelTimeTable =
        table ? std::make_unique<QStringList>(*table) : std::make_unique<QStringList>();
    info.DivTimeNexusExport = rt.GenerateNexusDatreeExport(Names(info), calibrated, true);
    // The fitted tree moves to position 1 and then takes the datree's coverage values.
    list.Insert(0, datree);
    list.Items(1)->AssignDataCoverage(*list.Items(0));
    ReportStatus(Relay(), QStringLiteral("Status"), QStringLiteral("Preparing results"));
    OnProgress(99);
}

// ---- TCorrTestBlenThread ----------------------------------------------------------------

TCorrTestBlenThread::TCorrTestBlenThread(QObject *AParent) : TTreeSearchThread(AParent) {}

TCorrTestBlenThread::~TCorrTestBlenThread()
{
    StopAndWait();
}

// Tests the user tree with its own branch lengths. The computer is local and no tree is inserted,
// so the tree list keeps its contents.
void TCorrTestBlenThread::Search()
{
    if (!AnalysisInfo)
        throw EVexaError(QStringLiteral("The analysis has no record."));
    TAnalysisInfo &info = *AnalysisInfo;
    const double ratio = ReltimeMaxRateRatio(info, true);
    if (TAnalysisSummary *summary = Summary(info))
        summary->DataType = snTree;
    TReltimeComputer computer;
    computer.OnProgress = [this](int APercent) { OnProgress(APercent); };
    ReportStatus(Relay(), QStringLiteral("Status"), QStringLiteral("Computing CorrTest"));
    TTreeList &list = TreeList(info);
    CorrTestResult = computer.ComputeCorrTest(*list.Items(0), ratio);
    // A stopped run ends before the score and P-value reach the summary.
    if (Terminated())
        RaiseUserStopped();
    AddCorrTestValues(info, *CorrTestResult);
    if (TAnalysisSummary *summary = Summary(info))
        summary->NumTaxa = list.Items(0)->NoOfOTUs();
    ReportStatus(Relay(), QStringLiteral("Status"), QStringLiteral("Preparing results"));
    OnProgress(100);
}
