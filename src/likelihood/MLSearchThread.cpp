/*
 * Runs the maximum-likelihood jobs on worker threads: testing models, optimizing a user tree and
 * searching for a tree. Search first calls Initialize, which reads the analysis record, builds
 * model, tree and analyzer, and passes the analyzer on through StoreAnalyzer, so later steps reach
 * it by the raw pointer Analyzer. Reports from the analyzer travel through AnalyzerProgress or
 * SearchProgress to the progress object, while OnAnalyzerProgress puts the stop question to the
 * launcher. The installed callbacks capture the thread, so the worker must have ended and
 * ForgetAnalyzer must have cut them before the thread object goes.
 */
#include "likelihood/MLSearchThread.h"

#include "datamodel/AnalysisInfo.h"
#include "datamodel/TreeData.h"
#include "datamodel/TreeList.h"
#include "datamodel/TreePack.h"
#include "foundation/ErrorMessages.h"
#include "foundation/ProgramFlags.h"
#include "foundation/RuntimeProgress.h"
#include "foundation/ThreadProgressRelay.h"
#include "foundation/VexaFormat.h"
#include "likelihood/MLTree.h"
#include "likelihood/MLTreeAnalyzer.h"
#include "likelihood/MLTreeSearch.h"
#include "likelihood/ModelFactory.h"

#include <new>
#include <utility>

// ---- TMLTreeThread ------------------------------------------------------------------

TMLTreeThread::TMLTreeThread(std::unique_ptr<TMLTreeAnalyzer> AAnalyzer, QObject *AParent)
    : TTreeSearchThread(AParent), Analyzer(AAnalyzer.get()), FOwnAnalyzer(std::move(AAnalyzer))
{
}

TMLTreeThread::~TMLTreeThread()
{
    // The worker uses this object's members, so it must have ended before they are destroyed.
    // Derived destructors wait as well, because their own members and overrides are already gone
    // when this one runs.
    StopAndWait();
    // Virtual dispatch no longer reaches a derived override from a destructor; the qualified name
    // makes that plain.
    TMLTreeThread::ForgetAnalyzer();
}

void TMLTreeThread::ForgetAnalyzer()
{
    // Clearing the pointer first turns a second call, such as the destructor's after an explicit
    // one, into a no-op.
    TMLTreeAnalyzer *analyzer = std::exchange(Analyzer, nullptr);
    // An analyzer still held in FOwnAnalyzer dies with the thread, so its callbacks need no
    // restoring.
    if (!analyzer || FOwnAnalyzer)
        return;
    // This also applies to a caller's analyzer. The hooks further down are cut only if Initialize
    // installed them, so a caller's own settings stay untouched.
    analyzer->OnProgress = SavedOnProgress;
    if (!FHooksInstalled)
        return;
    analyzer->CheckCancel = nullptr;
    analyzer->ModelTestProgress = nullptr;
    // The flag is compared first so that a stop flag belonging to someone else is left in place.
    if (analyzer->StopFlag == &TerminationFlag())
        analyzer->StopFlag = nullptr;
    // The model received a callback capturing this thread when it was created, separately from the
    // analyzer's own events.
    if (TGammaRateVariationModel *model = analyzer->GetModel())
        model->OnProgress = nullptr;
}

TAnalysisInfo *TMLTreeThread::Info() const
{
    return ProgressDlg() ? ProgressDlg()->AnalysisInfo() : nullptr;
}

void TMLTreeThread::StoreAnalyzer(std::unique_ptr<TMLTreeAnalyzer> AAnalyzer)
{
    // The raw pointer is taken before the move, which leaves AAnalyzer empty.
    Analyzer = AAnalyzer.get();
    // Without a record the thread stays the owner, and the analyzer is freed with it.
    if (TAnalysisInfo *info = Info())
        info->MyMLAnalyzer = std::move(AAnalyzer);
    else
        FOwnAnalyzer = std::move(AAnalyzer);
}

void TMLTreeThread::Execute()
{
    try {
        // The base class runs the job; this override adds the cleanup of the analyzer. The
        // out-of-memory handler must stand before the general one, which would otherwise catch
        // that case too.
        TTreeSearchThread::Execute();
    } catch (const std::bad_alloc &) {
        // The terminator tells an out-of-memory end apart from other failures by this name.
        ExceptionName = QStringLiteral("EOutOfMemory");
        DropAnalyzer();
        // Rethrown so that the failure still reaches the code that called Execute, after the
        // analyzer is gone.
        throw;
    } catch (...) {
        ExceptionName = QStringLiteral("HandledException");
        DropAnalyzer();
        throw;
    }
    // A run can also return without an exception and still carry a nonzero code; its analyzer is
    // dropped here unless the subclass says the result stands.
    if (ReturnValue() != 0 && !KeepsResultAfterStop())
        DropAnalyzer();
}

void TMLTreeThread::DropAnalyzer()
{
    // The record must not keep, nor point to, an analysis that did not end.
    TAnalysisInfo *info = Info();
    // The record is emptied only if it holds this very analyzer, so one that was put there by
    // another run survives. A caller's analyzer matches neither owner, and just the pointer to it
    // is forgotten.
    if (info && Analyzer && info->MyMLAnalyzer.get() == Analyzer)
        info->MyMLAnalyzer.reset();
    FOwnAnalyzer.reset();
    Analyzer = nullptr;
}

bool TMLTreeThread::OnAnalyzerProgress(int APercent, const QString &AStatus)
{
    // The launcher is no longer asked once termination has been requested. Its answer of true
    // marks the run as canceled before termination is requested.
    if (AnalysisProgress && !Terminated() && AnalysisProgress(APercent, AStatus)) {
        SetCanceled(true);
        RequestTermination();
    }
    // Returned even when no launcher callback is set, so a stop requested elsewhere also reaches
    // the analyzer.
    return Terminated();
}

void TMLTreeThread::SetRunStatus(const QString &AName, const QString &AValue)
{
    if (Relay())
        Relay()->ReportStatus(AName, AValue);
}

bool TMLTreeThread::DoOnProgress()
{
    TThreadProgressRelay *relay = Relay();
    relay->ReportStatus(QStringLiteral("Status"), StatusText);
    // A log likelihood that is not clearly below zero, such as an initial 0, gives no row.
    if (Analyzer && Analyzer->GetMLTree() && Analyzer->GetLogLikelihood() < -1e-12)
        relay->ReportStatus(QStringLiteral("Log Likelihood"),
                            FloatToStrFixed(Analyzer->GetLogLikelihood(), 12, 4));
    return relay->ReportPercent(Progress());
}

bool TMLTreeThread::AnalyzerProgress(int APercent, const QString &AStatus)
{
    // A pure stop question carries no status, so it must not overwrite StatusText or trigger a
    // report; it goes straight to the final return.
    if (APercent != MLProgressAskOnly) {
        StatusText = AStatus;
        try {
            return OnProgress(APercent);
        } catch (...) {
            // A failed report must not end the analysis.
        }
    }
    return Terminated();
}

std::unique_ptr<TTreeData> TMLTreeThread::ImportUserTree()
{
    // Callers must have checked that Info() is not null.
    TAnalysisInfo &info = *Info();
    // The list is replaced even when no user tree follows, so trees from an earlier run do not
    // linger in the record.
    info.SetMyOriTreeList(std::make_unique<TTreeList>());
    if (!info.MyTreePack || !info.MyTreePack->DoesContain(ttUserTree))
        return nullptr;
    TTreeList &list = *info.MyOriTreeList();
    if (!list.ImportFromNewick(info.UserTreeNewick, info.MyTaxaNames.get(), false) ||
        list.NoOfTrees() == 0)
        throw EVexaError(
            QStringLiteral("The user tree cannot be read: %1").arg(list.NewickImportError()));
    // The sizes must agree because the tree and the sequences are later matched by taxon index.
    if (list.Items(0)->NoOfOTUs() != info.NoOfSeqs)
        throw EVexaError(
            QStringLiteral(
                "The user tree has %1 taxa but the data have %2 sequences; the tree does "
                "not match the data.")
                .arg(list.Items(0)->NoOfOTUs())
                .arg(info.NoOfSeqs));
    // The analyzer gets a tree object of its own, made from the first tree of the list, while the
    // list keeps its entry for the record.
    auto tree = std::make_unique<TTreeData>(info.NoOfSeqs, false, false, false);
    tree->Assign(*list.Items(0));
    return tree;
}

// ---- TModelTestThread ---------------------------------------------------------------

TModelTestThread::TModelTestThread(std::unique_ptr<TMLTreeAnalyzer> AAnalyzer, int AMaxThreads,
                                   QObject *AParent)
    : TMLTreeThread(std::move(AAnalyzer), AParent), MaxThreads(AMaxThreads)
{
}

TModelTestThread::~TModelTestThread()
{
    StopAndWait();
}

bool TModelTestThread::Initialize()
{
    TAnalysisInfo *info = Info();
    if (!info || !info->MyMLSeqs)
        return false;
    auto model = CreateSubstitutionModel(
        *info, [this](int P, const QString &S) { return OnAnalyzerProgress(P, S); });
    // Null without a user tree; the analyzer then starts from an initial tree made with
    // InitialTreeMethod.
    auto tree = ImportUserTree();
    auto analyzer =
        std::make_unique<TMLTreeAnalyzer>(*info->MyMLSeqs, std::move(tree), std::move(model));
    // Saved before the next line replaces it; in the other order ForgetAnalyzer would restore a
    // callback into this thread.
    SavedOnProgress = analyzer->OnProgress;
    analyzer->OnProgress = [this](int P, const QString &S) { return AnalyzerProgress(P, S); };
    // A negative filter in the record leaves the analyzer's own value in force.
    if (info->MLBLensFilter > -1)
        analyzer->MLBLensFilter = info->MLBLensFilter;
    SetRunStatus(QStringLiteral("Status"), QStringLiteral("Making initial tree"));
    if (info->MyTaxaNames)
        analyzer->OtuNames = *info->MyTaxaNames;
    analyzer->InitialTreeMethod = info->MLInitialTreeMethod;
    if (info->MyTreePack)
        info->MyTreePack->SetMLInitialTreesMethod(info->MLInitialTreeMethod);
    analyzer->ModelTestProgress = [this](int P, const QString &AName, const QString &AValue) {
        return Relay() ? StopAnswered(Relay()->ReportPercentAndStatus(P, AName, AValue))
                       : Terminated();
    };
    // The analyzer holds a pointer into this thread object, which is why ForgetAnalyzer resets it.
    analyzer->StopFlag = &TerminationFlag();
    // All settings come before this call, since the local pointer is empty afterwards. If an
    // earlier step throws, the local pointer still frees the analyzer.
    StoreAnalyzer(std::move(analyzer));
    FHooksInstalled = true;
    return true;
}

void TModelTestThread::Search()
{
    StartTime = Now();
    if (!Initialize())
        throw EVexaError(QStringLiteral("Failed to initialize TModelTestThread"));
    // The model built from the record decides which family of models is tested.
    if (Analyzer->GetModel()->SeqDataType == SeqDataTypeAminoAcid)
        Analyzer->TestProteinModels(MaxThreads);
    else
        Analyzer->TestDNAModels(MaxThreads);
    // A stopped test is a stopped run: its records are not a result.
    if (Analyzer->IsCanceled)
        RaiseUserStopped();
}

// ---- TMLTreeAnalyzeThread -----------------------------------------------------------

TMLTreeAnalyzeThread::TMLTreeAnalyzeThread(std::unique_ptr<TMLTreeAnalyzer> AAnalyzer,
                                           QObject *AParent)
    : TMLTreeThread(std::move(AAnalyzer), AParent)
{
}

TMLTreeAnalyzeThread::~TMLTreeAnalyzeThread()
{
    StopAndWait();
}

bool TMLTreeAnalyzeThread::Initialize()
{
    OnProgress(1);
    TAnalysisInfo *info = Info();
    if (!info || !info->MyMLSeqs)
        return false;
    auto model = CreateSubstitutionModel(
        *info, [this](int P, const QString &S) { return OnAnalyzerProgress(P, S); });
    OnAnalyzerProgress(0, QStringLiteral("Model generated"));
    auto tree = ImportUserTree();
    if (tree) {
        TTreeList &list = *info->MyOriTreeList();
        // An outgroup member is marked twice: by name in the record's list and by index in the
        // analyzer's tree. A name missing from MyTaxaNames gives index -1 and skips the second
        // mark.
        const auto mark = [&](const QString &AName) {
            list.MarkOutgroupMember(AName);
            const qsizetype t = info->MyTaxaNames ? info->MyTaxaNames->indexOf(AName) : -1;
            if (t >= 0)
                tree->SetIsOutgroupMember(int(t), true);
        };
        if (info->InitialUsrOperation == dtdoEpML && GroupAssignments) {
            for (const QString &line : *GroupAssignments) {
                // The line is split at its first equals sign. For "Frog=Outgroup" eq is 4, the
                // text from position 5 matches regardless of case, and "Frog" is marked. A line
                // without a name before the sign is skipped.
                const qsizetype eq = line.indexOf(QLatin1Char('='));
                if (eq > 0 &&
                    line.mid(eq + 1).compare(QLatin1String("outgroup"), Qt::CaseInsensitive) == 0)
                    mark(line.left(eq));
            }
        } else if (info->InitialUsrOperation == dtdoMLInferAncSeqDrova) {
            mark(QStringLiteral("Lamprey"));
        }
    }
    // The outgroup marks had to be set before this point, because the tree is moved into the
    // analyzer here.
    auto analyzer =
        std::make_unique<TMLTreeAnalyzer>(*info->MyMLSeqs, std::move(tree), std::move(model));
    analyzer->CheckCancel = [this](int P, const QString &S) { return OnAnalyzerProgress(P, S); };
    analyzer->SetNoOfThreads(info->NumThreads);
    SavedOnProgress = analyzer->OnProgress;
    if (info->MyTaxaNames)
        analyzer->OtuNames = *info->MyTaxaNames;
    analyzer->OnProgress = [this](int P, const QString &S) { return AnalyzerProgress(P, S); };
    if (info->MLBLensFilter > -1)
        analyzer->MLBLensFilter = info->MLBLensFilter;
    // The clock type written to the record here is what later makes Search build the clock tree.
    if (info->InitialUsrOperation == dtdoMLComputeUserTreeBLens && info->MyTreePack &&
        info->MyTreePack->DoesContain(ttClock)) {
        analyzer->IsGlobalClock = true;
        info->ClockType = ctGlobal;
        info->ClockLevel = clNoStdErr;
    }
    StoreAnalyzer(std::move(analyzer));
    FHooksInstalled = true;
    OnProgress(2);
    return true;
}

void TMLTreeAnalyzeThread::Search()
{
    StartTime = Now();
    if (!Initialize())
        throw EVexaError(QStringLiteral("Failed to initialize TMLTreeAnalyzeThread"));
    StatusText = QStringLiteral("Optimizing tree");
    OnProgress(Progress());
    Analyzer->OptimizeMessage = QStringLiteral("Optimizing tree");
    // Must precede the optimization. With both flags off it is the only computation on the user
    // tree.
    Analyzer->Initialize();
    if (OptimizeBLensFlag && OptimizeParamsFlag)
        Analyzer->Optimize();
    else if (OptimizeBLensFlag)
        Analyzer->OptimizeBLens();
    else if (OptimizeParamsFlag)
        Analyzer->OptimizeParams();
    // Checked before the clock step, so a stopped optimization never replaces the user tree in the
    // list.
    if (Analyzer->IsCanceled)
        RaiseUserStopped();
    TAnalysisInfo &info = *Info();
    if (info.ClockType == ctGlobal) {
        auto clocked = std::make_unique<TTreeData>(Analyzer->GetNoOfSeqs(), true, true, false);
        Analyzer->GetTreeData(*clocked);
        Analyzer->IsGlobalClock = true;
        Analyzer->ClockLevel = 0;
        // The record's rate ratio limit counts only when IsDeveloper is set; otherwise 20.0 is
        // used.
        Analyzer->MakeDatree(*clocked, IsDeveloper ? info.MaxRateRatio : 20.0);
        // Only a finished clock tree takes the user tree's place.
        TTreeList &list = *info.MyOriTreeList();
        // The user tree is taken out but kept at hand. If the clock tree is refused, it goes back
        // to position 0 before the error is thrown.
        std::unique_ptr<TTreeData> user = list.Extract(0);
        if (!list.Insert(0, clocked)) {
            list.Insert(0, user);
            throw EVexaError(
                QStringLiteral("The clock tree does not fit the tree list of the analysis."));
        }
    }
}

// ---- TMLTreeSearchThread ------------------------------------------------------------

TMLTreeSearchThread::TMLTreeSearchThread(std::unique_ptr<TMLTreeAnalyzer> AAnalyzer,
                                         QObject *AParent)
    : TMLTreeThread(std::move(AAnalyzer), AParent)
{
    // An analyzer handed over counts as ready, so Initialize will not build a second one in its
    // place.
    FInitialized = Analyzer != nullptr;
    if (Analyzer)
        SavedOnProgress = Analyzer->OnProgress;
}

TMLTreeSearchThread::TMLTreeSearchThread(TMLTreeAnalyzer &AAnalyzer, QObject *AParent)
    : TMLTreeThread(nullptr, AParent)
{
    // The caller's analyzer: never in FOwnAnalyzer, so never freed here.
    Analyzer = &AAnalyzer;
    // FHooksInstalled stays false on this path, so ForgetAnalyzer puts back this event and changes
    // nothing else on the caller's analyzer.
    SavedOnProgress = AAnalyzer.OnProgress;
    FInitialized = true;
}

TMLTreeSearchThread::~TMLTreeSearchThread()
{
    StopAndWait();
}

bool TMLTreeSearchThread::Initialize()
{
    if (FInitialized)
        return Analyzer != nullptr;
    TAnalysisInfo *info = Info();
    if (!info || !info->MyMLSeqs)
        return false;
    auto model = CreateSubstitutionModel(
        *info, [this](int P, const QString &S) { return SearchProgress(P, S); });
    auto tree = ImportUserTree();
    if (!tree)
        SetRunStatus(QStringLiteral("Status"), QStringLiteral("Making initial tree"));
    auto analyzer =
        std::make_unique<TMLTreeAnalyzer>(*info->MyMLSeqs, std::move(tree), std::move(model));
    analyzer->SetNoOfThreads(info->NumThreads);
    analyzer->CheckCancel = [this](int P, const QString &S) { return OnAnalyzerProgress(P, S); };
    analyzer->StopFlag = &TerminationFlag();
    if (info->MLBLensFilter > -1)
        analyzer->MLBLensFilter = info->MLBLensFilter;
    const TTreePack *pack = info->MyTreePack.get();
    // The fast option is tested first and wins if both are present: level 3 for fast, 5 for
    // extensive, 1 for neither.
    if (pack && pack->DoesContain(ttSPRFast))
        analyzer->SearchLevel = 3;
    else if (pack && pack->DoesContain(ttSPRExtensive))
        analyzer->SearchLevel = 5;
    else
        analyzer->SearchLevel = 1;
    if (info->MyTaxaNames)
        analyzer->OtuNames = *info->MyTaxaNames;
    analyzer->InitialTreeMethod = info->MLInitialTreeMethod;
    if (info->MyTreePack)
        info->MyTreePack->SetMLInitialTreesMethod(info->MLInitialTreeMethod);
    // The analyzer's event is saved but not replaced, as Search attaches its progress handler to
    // the search object instead.
    SavedOnProgress = analyzer->OnProgress;
    StoreAnalyzer(std::move(analyzer));
    FHooksInstalled = true;
    FInitialized = true;
    return true;
}

bool TMLTreeSearchThread::SearchProgress(int APercent, const QString &AStatus)
{
    // A synchronous caller's callback replaces the thread's progress object entirely and also
    // receives the pure stop questions.
    if (CallerProgress) {
        if (CallerProgress(APercent, AStatus))
            RequestTermination();
        // The answer is the termination state, so a stop requested by other means counts even if
        // the callback returned false.
        return Terminated();
    }
    if (APercent == MLProgressAskOnly)
        return Terminated();
    StatusText = AStatus;
    return OnProgress(APercent);
}

void TMLTreeSearchThread::Search()
{
    StartTime = Now();
    if (!Initialize())
        throw EVexaError(QStringLiteral("Initialization of main ML search thread failed"));
    // The search object lives only within this call, so its callback into the thread needs no
    // cutting afterwards.
    TMLTreeSearch search(*Analyzer);
    search.OnProgress = [this](int P, const QString &S) { return SearchProgress(P, S); };
    search.QuietProgress = QuietProgress;
    const bool done = search.Search();
    // Stored before the outcome is judged, so the count can also be read after a stopped search.
    FIterations = search.Iterations;
    // A search that did not run to its end is no result, whatever stopped it.
    if (!done || search.Canceled)
        RequestTermination();
}
