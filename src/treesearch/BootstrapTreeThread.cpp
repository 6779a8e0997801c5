/*
 * Tests the branches of a distance tree by resampling the sites of the data. Execute builds the
 * tree of the real distances, then the workers take replicate numbers from a shared counter,
 * compute distances and a tree on objects of their own, and commit the partitions under
 * CriticalSection; OnFinish turns the partition counts into statistics on the real tree. The
 * UPGMA, NJ and ME classes supply the tree computers, while the user-tree class replaces the
 * replicate loop and refits branch lengths on one fixed topology. PrepareReplicates has to run
 * before a replicate is drawn, because it fills the weights and the generators.
 */
#include "treesearch/BootstrapTreeThread.h"

#include "datamodel/PartitionList.h"
#include "datamodel/TreeData.h"
#include "datamodel/TreeList.h"
#include "distance/SeqDistBase.h"
#include "foundation/ErrorMessages.h"
#include "foundation/SystemServices.h"
#include "foundation/ThreadProgressRelay.h"
#include "foundation/VexaStatTests.h"
#include "treesearch/TreeComputer.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <thread>

namespace {

// A tree of fewer taxa has no interior branch whose support could be tested.
constexpr int LeastBootstrapTaxa = 4;

// A failed query gives -1, which WithinMemory takes as "no limit"; returning 0 instead would cut
// the workers down to one.
double AvailableMemory()
{
    std::int64_t bytes = 0;
    return GetAvailablePhysicalMemory(bytes) ? double(bytes) : -1.0;
}

// The count within ALimit bytes at APerThread each, at least 1; a limit
// that cannot be read leaves the count.
int WithinMemory(int ACount, double APerThread, double ALimit)
{
    // With 8 workers at 100 bytes and a limit of 350, 800 exceeds 350 and the count becomes
    // trunc(3.5) = 3.
    if (ALimit >= 0.0 && APerThread > 0.0 && ACount * APerThread > ALimit)
        ACount = int(std::trunc(ALimit / APerThread));
    // A limit below the need of one worker truncates to 0, yet the bootstrap thread itself must
    // still run worker 0.
    return std::max(ACount, 1);
}

// Compares children by position, so a node with des1 and des2 swapped counts as different. The
// interior-branch test needs this strictness: it gathers lengths by node index, and an index must
// mean the same branch in each replicate.
bool SameNodes(const std::vector<TNodeInfo> &A, const std::vector<TNodeInfo> &B)
{
    if (A.size() != B.size())
        return false;
    for (size_t k = 0; k < A.size(); ++k)
        if (A[k].des1 != B[k].des1 || A[k].des2 != B[k].des2)
            return false;
    return true;
}

} // namespace

// Constructor and destructor are defined here because the header only forward-declares
// TSeqDistBase, and destroying a unique_ptr needs the complete type.
TBootstrapCustomTreeChildThread::TBootstrapCustomTreeChildThread() = default;
TBootstrapCustomTreeChildThread::~TBootstrapCustomTreeChildThread() = default;

TBootstrapCustomTreeThread::TBootstrapCustomTreeThread(TTreeData *ATree, TDoubleMatrix *AD,
                                                       int AMemPercent, QObject *AParent)
    : TCustomTreeSearchThread(ATree, AD, AParent)
{
    // A virtual call in a constructor reaches this class's version, so an override in a derived
    // class has no effect on the figure stored here.
    FMemoryPerThread = GetMemoryPerThread();
    const double available = AvailableMemory();
    const double limit = available >= 0.0 ? std::trunc(available * AMemPercent / 100.0) : -1.0;
    // One processor is left out of the count, so 8 processors give up to 7 workers. The limit here
    // is AMemPercent of the available memory, whereas SetNoOfThreads measures against all of it.
    FNoOfThreads = WithinMemory(std::max(GetNumberOfProcessors() - 1, 1), FMemoryPerThread, limit);
    // A derived class that writes its own results clears this, as TBootstrapUserTreeDistThread
    // does.
    OnFinish = [this] { SummarizeBootstrap(); };
}

TBootstrapCustomTreeThread::~TBootstrapCustomTreeThread()
{
    StopAndWait();
}

void TBootstrapCustomTreeThread::SetNoOfThreads(int AValue)
{
    // A running bootstrap reads FNoOfThreads without a lock, so a change during the run is
    // ignored.
    if (isRunning())
        return;
    FNoOfThreads = WithinMemory(AValue, FMemoryPerThread, AvailableMemory());
}

double TBootstrapCustomTreeThread::GetMemoryPerThread() const
{
    const double n = Tree ? Tree->NoOfOTUs() : 0;
    // For 100 taxa this is 106 * 101 * 8 = 85648 bytes. Without a tree n is 0 and the result is
    // 48, so the divisor in WithinMemory stays positive.
    return (n + 6.0) * (n + 1.0) * 8.0;
}

int TBootstrapCustomTreeThread::NoOfTaxa() const
{
    return Tree->NoOfOTUs();
}

// CriticalSection is not recursive, so code that already holds it must read FRepsDone directly, as
// RunReplicates does; calling this there would deadlock.
int TBootstrapCustomTreeThread::RepsDone() const
{
    std::lock_guard lock(CriticalSection);
    return FRepsDone;
}

int TBootstrapCustomTreeThread::FailedReplicates() const
{
    std::lock_guard lock(CriticalSection);
    return FFailedReps;
}

QString TBootstrapCustomTreeThread::ReplicateFailureMessage() const
{
    std::lock_guard lock(CriticalSection);
    return FFailureMessage;
}

void TBootstrapCustomTreeThread::Execute()
{
    OriTree.reset();
    // The value stays 1 on each early return and on an exception; 0 is set only after the summary
    // of a run that was not stopped.
    SetReturnValue(1);
    if (!ProgressDlg())
        return;
    StartTime = Now();
    if (Terminated()) {
        SetCanceled(true);
        return;
    }
    // An unrooted binary tree of n taxa has n - 3 interior branches: one for 4 taxa, none for 3.
    if (NoOfTaxa() < LeastBootstrapTaxa)
        throw EVexaError(
            QStringLiteral("A bootstrap test needs at least %1 taxa; this tree has %2.")
                .arg(LeastBootstrapTaxa)
                .arg(NoOfTaxa()));
    if (!DistComputer)
        throw EVexaError(
            QStringLiteral("The bootstrap test has no distance computation to resample."));
    // A stop while the real tree is built arrives here as EVexaStopped and ends the run without a
    // summary. A stop inside RunWorker is swallowed there, so RunReplicates returns normally and
    // OnFinish still summarises the completed replicates. Other exceptions pass on to the caller
    // of Execute.
    try {
        BuildRealTree();
        RunReplicates();
    } catch (const EVexaStopped &) {
        SetCanceled(true);
        return;
    }
    if (Canceled())
        return;
    if (OnFinish)
        OnFinish();
    // Checked after the summary, so a stopped run keeps its partial supports but is still reported
    // as cancelled.
    if (Terminated())
        SetCanceled(true);
    else
        SetReturnValue(0);
}

void TBootstrapCustomTreeThread::BuildRealTree()
{
    TreeComputer->ComputeTree();
    // The tree's row ends at its last throttled report otherwise.
    if (Relay() && ShowProgress)
        DoOnProgressComplete();
    // Tree is read from the list again after the search, so the clone below and the later summary
    // use the entry that is first now.
    if (TreeList)
        Tree = TreeList->Items(0);
    // SummarizeBootstrap copies this snapshot back into Tree before it writes the statistics.
    OriTree = Tree->Clone();
}

std::unique_ptr<TBootstrapCustomTreeChildThread> TBootstrapCustomTreeThread::NewWorker(int AIndex)
{
    auto worker = std::make_unique<TBootstrapCustomTreeChildThread>();
    worker->Index = AIndex;
    // Each replicate sets its own sequences, site count and matrix on the engine, so workers
    // sharing one engine would overwrite each other's input.
    worker->DistComputer = DistComputer->NewCopy();
    if (!worker->DistComputer)
        throw EVexaError(
            QStringLiteral("This distance computation cannot be run on bootstrap replicates."));
    TSeqDistBase &engine = *worker->DistComputer;
    engine.SetShowProgress(false);
    // The replicates already run in parallel; more threads inside each engine would exceed the
    // worker count that was fitted to the memory.
    engine.SetNoOfThreads(1);
    engine.SetAbortOnFailure(true);
    // The engine watches the same flag as this thread, so a stop can also end a distance
    // computation that is under way.
    engine.SetStopButton(&TerminationFlag());
    const int n = NoOfTaxa();
    worker->D = NewSquareMatrix(n);
    worker->Tree = std::make_unique<TTreeData>(n, true, false, false);
    // Must come after D and Tree are set, since the computer is built on pointers to them. The
    // worker lives on the heap, so those pointers stay valid when ChildThreads grows.
    worker->TreeComputer = NewWorkerComputer(*worker);
    return worker;
}

void TBootstrapCustomTreeThread::PrepareReplicates()
{
    // Only a pointer is kept, and the workers read through it without a lock, so the source
    // sequences must not change during the run.
    FSourceSequences = DistComputer->Sequences();
    if (!FSourceSequences)
        throw EVexaError(QStringLiteral("The bootstrap test has no sequences to resample."));
    FSiteWeights = DistComputer->FreqTable();
    FNoOfSites = FSiteWeights.empty() ? DistComputer->NoOfSites() : int(FSiteWeights.size());
    // Running totals of the weights: 2, 0, 3 become 2, 2, 5. DrawReplicateCounts searches them to
    // map a draw to its site.
    FCumulativeWeights.resize(FSiteWeights.size());
    std::partial_sum(FSiteWeights.begin(), FSiteWeights.end(), FCumulativeWeights.begin());
    FReplicateRandom = NewReplicateGenerators(NoOfReps);
    {
        std::lock_guard lock(CriticalSection);
        FRepsIssued = 0;
        FRepsDone = 0;
        FFailedReps = 0;
        FFailureMessage.clear();
        UpdateBootProgress(0);
    }
    // Called after the block has released CriticalSection, because ReportBootProgress locks it
    // again.
    ReportBootProgress();
}

void TBootstrapCustomTreeThread::RunReplicates()
{
    ShowProgress = false;
    PrepareReplicates();
    ChildThreads.clear();
    // All workers are built before a thread starts, so an exception from NewWorker leaves no
    // thread to join.
    for (int i = 0; i < FNoOfThreads; ++i)
        ChildThreads.push_back(NewWorker(i));
    std::vector<std::thread> workers;
    try {
        // Starts at 1 because this thread runs worker 0. If a thread cannot be started, the error
        // is stored instead of thrown: destroying the threads already running without joining them
        // would terminate the program. The stored error also makes NextReplicate return -1, so
        // those threads end soon.
        for (size_t i = 1; i < ChildThreads.size(); ++i)
            workers.emplace_back([this, worker = ChildThreads[i].get()] { RunWorker(*worker); });
    } catch (...) {
        ReportWorkerFailure(std::current_exception());
    }
    RunWorker(*ChildThreads[0]);
    for (std::thread &worker : workers)
        worker.join();
    // Rethrown only after the joins, when no worker can touch the shared state any more.
    if (FWorkerError)
        std::rethrow_exception(FWorkerError);
    // A stopped bootstrap keeps and summarises the replicates it completed.
    std::lock_guard lock(CriticalSection);
    if (NoOfReps > 0 && FRepsDone == 0 && FFailedReps > 0)
        throw EVexaError(QStringLiteral("No bootstrap replicate could be computed: ") +
                         FFailureMessage);
}

void TBootstrapCustomTreeThread::RunWorker(TBootstrapCustomTreeChildThread &AWorker)
{
    // An exception leaving a std::thread function terminates the program, so everything is caught
    // here, and errors travel to RunReplicates through FWorkerError.
    try {
        for (;;) {
            const int rep = NextReplicate();
            if (rep < 0)
                break;
            if (ComputeReplicateDistances(AWorker, rep)) {
                AWorker.TreeComputer->ComputeTree();
                AddReplicateTree(AWorker.TreeList ? *AWorker.TreeList->Items(0) : *AWorker.Tree);
            }
            if (Terminated())
                break;
        }
    } catch (const EVexaStopped &) {
        // the stop request ends the replicates
    } catch (...) {
        ReportWorkerFailure(std::current_exception());
    }
    AWorker.Done.store(true);
}

void TBootstrapCustomTreeThread::ReportWorkerFailure(std::exception_ptr AError)
{
    std::lock_guard lock(CriticalSection);
    // The first error is kept; later ones are dropped.
    if (!FWorkerError)
        FWorkerError = AError;
}

// Handing out numbers under the lock gives each replicate to one worker. With NoOfReps 10 the
// calls return 0 to 9 in order and then -1, whichever worker asks.
int TBootstrapCustomTreeThread::NextReplicate()
{
    std::lock_guard lock(CriticalSection);
    if (FWorkerError || Terminated() || FRepsIssued >= NoOfReps)
        return -1;
    return FRepsIssued++;
}

void TBootstrapCustomTreeThread::DrawReplicateCounts(int ARep, std::vector<int> &ACounts)
{
    // The generator belongs to the replicate and not to the worker, so the draw is the same
    // whoever computes it. Each replicate is issued once, so no two threads use one generator.
    TRan1Generator &random = FReplicateRandom[size_t(ARep)];
    if (FSiteWeights.empty()) {
        ACounts.assign(size_t(FNoOfSites), 0);
        random.BootstrapResampleCounts(ACounts, FNoOfSites);
        return;
    }
    // Weighted sites stand for as many sites as their weight: the draws
    // pick among all of those.
    ACounts.assign(FSiteWeights.size(), 0);
    const int total = FCumulativeWeights.empty() ? 0 : FCumulativeWeights.back();
    for (int k = 0; k < total; ++k) {
        const int u = random.URan(total);
        // Finds the first running total above u. With totals 2, 2, 5, a u of 0 or 1 picks site 0
        // and a u of 2, 3 or 4 picks site 2; site 1 has weight 0 and is never picked. This needs u
        // below total: a u of 5 would give an index past the end of ACounts.
        const auto site = std::upper_bound(FCumulativeWeights.begin(), FCumulativeWeights.end(), u);
        ++ACounts[size_t(site - FCumulativeWeights.begin())];
    }
}

bool TBootstrapCustomTreeThread::ComputeReplicateDistances(TBootstrapCustomTreeChildThread &AWorker,
                                                           int ARep)
{
    TSeqDistBase &engine = *AWorker.DistComputer;
    QString failure;
    try {
        DrawReplicateCounts(ARep, AWorker.BootCounts);
        // The resampled columns written out: the engine counts plain sites
        // many at a time, much faster than weighted ones.
        const std::vector<TSeqDistBase::TCodeSequence> &source = *FSourceSequences;
        AWorker.Sequences.resize(source.size());
        int total = 0;
        for (int count : AWorker.BootCounts)
            total += count;
        // Counts of 2, 0, 1 turn the sites x, y, z into x, x, z. The same counts serve all
        // sequences, so the columns stay aligned.
        for (size_t s = 0; s < source.size(); ++s) {
            TSeqDistBase::TCodeSequence &column = AWorker.Sequences[s];
            column.resize(size_t(total));
            size_t at = 0;
            for (size_t k = 0; k < AWorker.BootCounts.size(); ++k)
                for (int c = 0; c < AWorker.BootCounts[k]; ++c)
                    column[at++] = source[s][k];
        }
        engine.SetSequences(&AWorker.Sequences);
        engine.SetNoOfSites(total);
        // The repeated columns already carry the weights; a table copied from the source engine
        // would apply them a second time.
        engine.SetFreqTable({});
        engine.SetDistMatrix(&AWorker.D);
        const bool done = engine.Options().DistModel == gdMCL ? engine.ComputeDistancesSE()
                                                              : engine.ComputeDistances();
        if (!done)
            failure = QStringLiteral("the distances could not be computed.");
    } catch (const EVexaStopped &) {
        // This handler comes first so that a stop reaches RunWorker instead of being counted as a
        // failed replicate by the handlers below.
        throw;
    } catch (const EVexaError &e) {
        failure = e.message();
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    }
    if (!failure.isEmpty()) {
        std::lock_guard lock(CriticalSection);
        // Keeps the message of the failure that came first in time, which need not be the lowest
        // replicate number. The number shown counts from 1.
        if (FFailedReps++ == 0)
            FFailureMessage = QStringLiteral("replicate %1: %2").arg(ARep + 1).arg(failure);
        return false;
    }
    TDoubleMatrix &D = AWorker.D;
    // The values below the diagonal are taken as the computed ones and mirrored above it, so
    // D[2][1] also becomes D[1][2].
    for (size_t i = 0; i < D.size(); ++i) {
        D[i][i] = 0.0;
        for (size_t j = 0; j < i; ++j)
            D[j][i] = D[i][j];
    }
    return true;
}

void TBootstrapCustomTreeThread::AddReplicateTree(const TTreeData &ATree)
{
    // The partitions and the count are committed in one step, so FRepsDone matches the number of
    // trees in PartitionList even when a stop falls in between.
    const bool added = CommitUnlessPaused(CriticalSection, [&] {
        if (PartitionList)
            PartitionList->AddTreeNodes(ATree.Nodes(), 0.0);
        CountReplicateDone();
    });
    if (added)
        ReportBootProgress();
}

void TBootstrapCustomTreeThread::CountReplicateDone()
{
    ++FRepsDone;
    // 7 of 40 replicates are 17.5 percent, shown as 17. With no replicates asked for the value is
    // 100, which avoids a division by zero.
    UpdateBootProgress(NoOfReps > 0 ? int(std::trunc(double(FRepsDone) / NoOfReps * 100.0)) : 100);
}

void TBootstrapCustomTreeThread::UpdateBootProgress(int APercent)
{
    FBootProgress = APercent;
    UpdateTimeRemaining(APercent);
}

void TBootstrapCustomTreeThread::ReportBootProgress()
{
    if (!Relay() || !ShowBootProgress)
        return;
    // Held from reading the counts until they are sent, so a row of 12/100 cannot appear after
    // 13/100. CriticalSection is taken inside it and released before the reports, because a report
    // may wait at the pause gate.
    std::lock_guard order(FReportLock);
    int percent;
    QString row;
    {
        std::lock_guard lock(CriticalSection);
        percent = FBootProgress;
        // No estimate is made in the first seconds; an empty "[ remaining]"
        // would look like a fault.
        row = QStringLiteral("%1/%2").arg(FRepsDone).arg(NoOfReps);
        if (!TimeRemaining().isEmpty())
            row += QStringLiteral(" [%1 remaining]").arg(TimeRemaining());
    }
    // The row is set, not only added: it counts the replicates as they go.
    const bool stop = Relay()->ReportPercent(percent);
    // ReportStatus stands left of the || so that the row is sent even when the percentage report
    // has already answered with a stop.
    StopAnswered(Relay()->ReportStatus(QStringLiteral("Bootstrap Rep #"), row) || stop);
}

void TBootstrapCustomTreeThread::SummarizeBootstrap()
{
    Tree->Assign(*OriTree);
    if (!PartitionList)
        return;
    // The completed count, not NoOfReps, is the base of the partition text, so a stopped run or
    // one with failed replicates is not measured against trees that were never added.
    const int done = RepsDone();
    PartitionList->BuildBootstrapPartitionsText(done, 0.5);
    std::vector<double> frequencies;
    PartitionList->IndexOfTree(Tree->Nodes(), &frequencies);
    Tree->SetIsStats(true);
    const int n = NoOfTaxa();
    // Nodes 0 to n - 1 are the taxa, so entry k belongs to node n + k; with 5 taxa the first
    // frequency goes to node 5.
    for (size_t k = 0; k < frequencies.size(); ++k)
        Tree->SetStats(n + int(k), frequencies[k]);
}

// The 50 allows the workers half of the available memory. ATree and AD are kept as plain pointers
// and must outlive the thread.
TBootstrapUPGMAThread::TBootstrapUPGMAThread(TTreeData *ATree, TDoubleMatrix *AD, QObject *AParent)
    : TBootstrapCustomTreeThread(ATree, AD, 50, AParent)
{
    Status = QStringLiteral("Searching UPGMA Tree");
    TreeComputer = std::make_unique<TUPGMATreeComputer>(ATree, AD);
    TreeComputer->OnProgress = ComputerProgressCallback();
}

TBootstrapUPGMAThread::~TBootstrapUPGMAThread()
{
    // Each derived destructor ends the run itself. Once the base destructor is reached the derived
    // part is gone, and a thread still running could call NewWorkerComputer, which is pure virtual
    // there.
    StopAndWait();
}

std::unique_ptr<TTreeComputer>
TBootstrapUPGMAThread::NewWorkerComputer(TBootstrapCustomTreeChildThread &AWorker)
{
    return std::make_unique<TUPGMATreeComputer>(AWorker.Tree.get(), &AWorker.D);
}

TBootstrapNJThread::TBootstrapNJThread(TTreeData *ATree, TDoubleMatrix *AD, QObject *AParent)
    : TBootstrapCustomTreeThread(ATree, AD, 50, AParent)
{
    Status = QStringLiteral("Searching NJ Tree");
    TreeComputer = std::make_unique<TNJTreeComputer>(ATree, AD);
    TreeComputer->OnProgress = ComputerProgressCallback();
}

TBootstrapNJThread::~TBootstrapNJThread()
{
    StopAndWait();
}

std::unique_ptr<TTreeComputer>
TBootstrapNJThread::NewWorkerComputer(TBootstrapCustomTreeChildThread &AWorker)
{
    return std::make_unique<TNJTreeComputer>(AWorker.Tree.get(), &AWorker.D);
}

TBootstrapMEThread::TBootstrapMEThread(TTreeList *ATreeList, TDoubleMatrix *AD, QObject *AParent)
    : TBootstrapCustomTreeThread(ATreeList->Items(0), AD, 50, AParent)
{
    TreeList = ATreeList;
    Status = QStringLiteral("Searching ME Tree");
    TreeComputer = std::make_unique<TMETreeComputer>(ATreeList, AD);
    TreeComputer->OnProgress = ComputerProgressCallback();
}

TBootstrapMEThread::~TBootstrapMEThread()
{
    StopAndWait();
}

std::unique_ptr<TTreeComputer>
TBootstrapMEThread::NewWorkerComputer(TBootstrapCustomTreeChildThread &AWorker)
{
    AWorker.TreeList = std::make_unique<TTreeList>();
    // The tree moves into the list here, which is why RunWorker reads the result from TreeList
    // when there is one and from Tree otherwise.
    AWorker.TreeList->Add(std::move(AWorker.Tree));
    auto computer = std::make_unique<TMETreeComputer>(AWorker.TreeList.get(), &AWorker.D);
    computer->IsNJInitialTree = true;
    return computer;
}

TBootstrapUserTreeDistThread::TBootstrapUserTreeDistThread(TTreeList *ATreeList, TDoubleMatrix *AD,
                                                           QObject *AParent)
    : TBootstrapMEThread(ATreeList, AD, AParent)
{
    // The replicates share one fitter whose matrix pointer is switched, so they run one after
    // another on a single worker.
    SetNoOfThreads(1);
    // RunReplicates writes the results itself. SummarizeBootstrap would dereference OriTree, which
    // this class's BuildRealTree leaves empty.
    OnFinish = nullptr;
}

TBootstrapUserTreeDistThread::~TBootstrapUserTreeDistThread()
{
    StopAndWait();
}

void TBootstrapUserTreeDistThread::BuildRealTree()
{
    // Refused before the tree is built: without replicates every branch
    // would show confidence 0.
    if (NoOfReps < 1)
        throw EVexaError(
            QStringLiteral("The interior-branch test needs at least one bootstrap replicate."));
    // The tree to test is the list's own (TreeMethod 0), or rebuilt from
    // the real distances; a minimum-evolution start would replace a user
    // tree that is to be tested as it is.
    Tree = TreeList->Items(0);
    if (TreeMethod == 1) {
        TNJTreeComputer(Tree, D).ComputeTree();
    } else if (TreeMethod == 2) {
        // The search runs on a clone in a list of its own; only the contents are copied back, so
        // the tree object in TreeList, which the fitter also uses, stays the same.
        TTreeList own;
        own.Add(Tree->Clone());
        TMETreeComputer computer(&own, D);
        computer.IsNJInitialTree = true;
        computer.SearchLevel = 1;
        computer.ComputeTree();
        Tree->Assign(*own.Items(0));
    }
    // The computers above get no progress callback, so a stop requested while they ran is noticed
    // here.
    if (Terminated())
        RaiseUserStopped();
}

void TBootstrapUserTreeDistThread::BranchStatistics(double ALength, double AVariance,
                                                    double AMeanSq, int ACount, double &ASE,
                                                    double &AConfidence)
{
    const double V = AVariance;
    if (V > 0.0 && ACount > 1) {
        // Changes the divisor from ACount to ACount - 1. A variance of 0.000099 over 100
        // replicates gives 0.0001 and an SE of 0.01; a length of 0.0196 is then 1.96 standard
        // errors, its upper tail is about 0.025, and the confidence is 100 - 200 * 0.025 = 95.
        ASE = std::sqrt(V * ACount / (ACount - 1));
        if (ALength > 0.0)
            AConfidence =
                ASE > 1e-13 ? 100.0 - 200.0 * NormalUpperTailProbability(ALength / ASE) : 99.99;
        else
            AConfidence = 0.0;
    } else {
        // One replicate, or lengths without spread, gives no usable error. The confidence is then
        // 99.99 if the lengths were not all zero, otherwise 0.
        ASE = 0.0;
        AConfidence = AMeanSq > 0.0 ? 99.99 : 0.0;
    }
}

void TBootstrapUserTreeDistThread::RunReplicates()
{
    ShowProgress = false;
    const int n = NoOfTaxa();
    // Each of the 2n - 1 nodes except the root has a branch above it: 8 branches for 5 taxa.
    const int branches = 2 * n - 2;
    TMETreeComputer &fitter = *MEComputer();
    TTreeData *fit = fitter.ComputeOLSTree();
    // Topology and lengths are copied because the later refits write new values into the fitted
    // tree.
    const std::vector<TNodeInfo> topology = fit->Nodes();
    std::vector<double> original(static_cast<size_t>(branches), 0.0);
    for (int b = 0; b < branches; ++b)
        original[size_t(b)] = fit->BLen(b);

    PrepareReplicates();
    ChildThreads.clear();
    ChildThreads.push_back(NewWorker(0));
    TBootstrapCustomTreeChildThread &worker = *ChildThreads[0];
    // Lengths of each completed replicate, branch by branch.
    std::vector<std::vector<double>> lengths;
    // Gives the fitter its real matrix back on every way out, exceptions included. Otherwise it
    // would keep pointing into a worker that the next run destroys.
    struct TRestoreMatrix
    {
        TMETreeComputer &Computer;
        TDoubleMatrix *Real;
        ~TRestoreMatrix() { Computer.D = Real; }
    } restore{fitter, D};
    fitter.D = &worker.D;
    for (int rep = 0; rep < NoOfReps; ++rep) {
        if (Terminated())
            RaiseUserStopped();
        if (!ComputeReplicateDistances(worker, rep))
            continue;
        fit = fitter.ComputeOLSTree();
        if (!SameNodes(fit->Nodes(), topology))
            throw EVexaError(
                QStringLiteral("The interior-branch test lost the topology of its tree."));
        // A row is added only after a successful fit, so the number of rows is the divisor for the
        // means below.
        std::vector<double> &row = lengths.emplace_back(size_t(branches));
        for (int b = 0; b < branches; ++b)
            row[size_t(b)] = fit->BLen(b);
        {
            std::lock_guard lock(CriticalSection);
            CountReplicateDone();
        }
        ReportBootProgress();
    }
    const int m = int(lengths.size());
    if (m == 0)
        throw EVexaError(QStringLiteral("No bootstrap replicate could be computed: ") +
                         ReplicateFailureMessage());

    // Results are written only from here on, so a stop during the replicates leaves none behind.
    // The tree still holds the lengths of the last fitted replicate, and the loop puts the real
    // ones back.
    fit->SetIsSE(true);
    fit->SetIsStats(true);
    for (int b = 0; b < branches; ++b) {
        // Deviations from the mean: a branch of the same length in every
        // replicate has no variance, whatever the rounding of its sums.
        double mean = 0.0;
        for (const auto &row : lengths)
            mean += row[size_t(b)] / m;
        double V = 0.0;
        // Lengths of 0.1 and 0.3 have mean 0.2 and variance 0.01. The divisor is m here;
        // BranchStatistics corrects it to m - 1.
        for (const auto &row : lengths)
            V += (row[size_t(b)] - mean) * (row[size_t(b)] - mean) / m;
        double meanSq = 0.0;
        for (const auto &row : lengths)
            meanSq += row[size_t(b)] * row[size_t(b)] / m;
        double se = 0.0;
        double confidence = 0.0;
        BranchStatistics(original[size_t(b)], V, meanSq, m, se, confidence);
        fit->SetBLen(b, original[size_t(b)]);
        fit->SetSE(b, se);
        fit->SetStats(b, confidence);
    }
    // The two branches below the root are one edge of the unrooted tree.
    const TNodeInfo &root = topology[size_t(n - 2)];
    const double se = std::max(fit->SE(root.des1), fit->SE(root.des2));
    const double confidence = std::max(fit->Stats(root.des1), fit->Stats(root.des2));
    for (int v : {root.des1, root.des2}) {
        fit->SetSE(v, se);
        fit->SetStats(v, confidence);
    }
    TreeList->MaxStats = 100.0;
    Tree = fit;
}
