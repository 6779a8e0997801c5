/*
 * Runs the clock test on a worker thread and moves its results into the analysis record. Execute
 * clears the done flag and hands over to the base class; Search calls Initialize, which builds
 * model, tree and analyzer from the record, then runs the test into a local result and copies that
 * into the record at the end. The analyzer holds callbacks and a stop flag that point into this
 * thread, so both the destructor and ForgetAnalyzer cut them.
 */
#include "likelihood/MLClockTestThread.h"

#include "datamodel/AnalysisInfo.h"
#include "datamodel/OtuInfo.h"
#include "datamodel/TreeData.h"
#include "datamodel/TreeList.h"
#include "foundation/ErrorMessages.h"
#include "foundation/ProgramFlags.h"
#include "likelihood/MLClockTest.h"
#include "likelihood/MLTreeAnalyzer.h"
#include "likelihood/ModelFactory.h"

TMLClockTestThread::TMLClockTestThread(std::unique_ptr<TMLTreeAnalyzer> AAnalyzer, QObject *AParent)
    : TMLTreeThread(std::move(AAnalyzer), AParent)
{
}

TMLClockTestThread::~TMLClockTestThread()
{
    // The worker has to be finished before the hooks are cut, since it may still be calling them.
    StopAndWait();
    // No event of an analyzer that outlives the thread may still call into it.
    if (Analyzer) {
        Analyzer->CheckCancel = nullptr;
        Analyzer->StopFlag = nullptr;
    }
}

void TMLClockTestThread::ForgetAnalyzer()
{
    if (Analyzer) {
        Analyzer->CheckCancel = nullptr;
        Analyzer->StopFlag = nullptr;
    }
    TMLTreeThread::ForgetAnalyzer();
}

void TMLClockTestThread::Execute()
{
    FTestDone.store(false);
    try {
        TMLTreeThread::Execute();
    } catch (...) {
        // Search may have raised the flag before the exception came, so it is lowered again on the
        // way out.
        FTestDone.store(false);
        throw;
    }
    // A nonzero return value counts as a run without a result, even where Search got to its end.
    if (ReturnValue() != 0)
        FTestDone.store(false);
}

bool TMLClockTestThread::Initialize()
{
    TAnalysisInfo *info = Info();
    if (!info || !info->MyMLSeqs)
        return false;
    auto model = CreateSubstitutionModel(
        *info, [this](int P, const QString &S) { return OnAnalyzerProgress(P, S); });
    auto tree = ImportUserTree();
    if (!tree)
        throw EVexaError(QStringLiteral("The molecular clock test needs a user tree."));
    // The outgroup comes from the taxa's flags; a record without flagged
    // taxa keeps the marks its tree list already carries.
    TTreeList &list = *info->MyOriTreeList();
    bool flagged = false;
    for (const TOtuInfo &otu : info->MyUsedOtuInfos)
        flagged = flagged || otu.IsOutgroup;
    if (flagged) {
        list.ClearOutgroupFlags();
        for (int t = 0; t < tree->NoOfOTUs(); ++t)
            tree->SetIsOutgroupMember(t, false);
        for (const TOtuInfo &otu : info->MyUsedOtuInfos) {
            // The position in MyTaxaNames serves as the taxon number in both the list and the
            // tree, so the three must share one order. A flagged taxon whose name is not found
            // gets -1 and is skipped.
            const qsizetype t = info->MyTaxaNames ? info->MyTaxaNames->indexOf(otu.Name) : -1;
            if (otu.IsOutgroup && t >= 0) {
                list.SetIsOutgroupMember(int(t), true);
                tree->SetIsOutgroupMember(int(t), true);
            }
        }
    }
    // The tree moves into the analyzer here, so its outgroup marks have to be set before this.
    auto analyzer =
        std::make_unique<TMLTreeAnalyzer>(*info->MyMLSeqs, std::move(tree), std::move(model));
    SavedOnProgress = analyzer->OnProgress;
    analyzer->OnProgress = [this](int P, const QString &S) { return AnalyzerProgress(P, S); };
    analyzer->CheckCancel = [this](int P, const QString &S) { return OnAnalyzerProgress(P, S); };
    analyzer->StopFlag = &TerminationFlag();
    analyzer->SetNoOfThreads(info->NumThreads);
    if (info->MLBLensFilter > -1)
        analyzer->MLBLensFilter = info->MLBLensFilter;
    if (info->MyTaxaNames)
        analyzer->OtuNames = *info->MyTaxaNames;
    analyzer->IsGlobalClock = true;
    StoreAnalyzer(std::move(analyzer));
    return true;
}

void TMLClockTestThread::Search()
{
    StartTime = Now();
    if (!Initialize())
        throw EVexaError(QStringLiteral("Failed to initialize MLClockTestThread"));
    TAnalysisInfo &info = *Info();
    TTreeList &list = *info.MyOriTreeList();
    list.SetIsSE(true);
    list.SetIsStats(false);
    StatusText = QStringLiteral("Optimizing user tree");
    OnProgress(Progress());

    list.ValueName = QStringLiteral("LogL");
    const QStringList labels =
        list.HasInternalNodeLbls() ? list.InternalNodeLbls : QStringList{QString()};
    const QStringList names = info.MyTaxaNames ? *info.MyTaxaNames : QStringList();
    const double maxRateRatio = IsDeveloper ? info.MaxRateRatio : 20.0;
    TMLClockTestRun run;
    RunMolecularClockTest(*Analyzer, OptimizeParamsFlag, maxRateRatio, names, labels, run, [this] {
        SetRunStatus(QStringLiteral("status"), QStringLiteral("Constructing clock tree"));
    });
    // A stop that came after the last check still ends the run as stopped.
    if (Terminated())
        RaiseUserStopped();

    // Until here the results lived in run alone. Slot 0 takes the optimised user tree and the
    // clock tree is appended to the list.
    list.Items(0)->Assign(*run.UserTree);
    list.Add(std::move(run.ClockTree));
    info.RelTimeTable = std::move(run.Table);
    info.LogLikelihoodWithClock = run.Texts.LogLikelihoodWithClock;
    info.LogLikelihoodWithoutClock = run.Texts.LogLikelihoodWithoutClock;
    info.InvarWithClock = run.Texts.InvarWithClock;
    info.GammaWithClock = run.Texts.GammaWithClock;
    info.InvarWithoutClock = run.Texts.InvarWithoutClock;
    info.GammaWithoutClock = run.Texts.GammaWithoutClock;
    info.FullModelName = run.Texts.FullModelName;
    info.DegreesOfFreedom = run.Texts.DegreesOfFreedom;
    info.MolecularClockTest = run.Texts.MolecularClockTest;
    // Raised last, so a thread that reads true finds all the fields above already written.
    FTestDone.store(true);
}
