#include "likelihood/MLTreeSearch.h"

#include "datamodel/TreeData.h"
#include "foundation/ErrorMessages.h"
#include "likelihood/MLSearchThread.h"
#include "likelihood/MLTree.h"
#include "likelihood/MLTreeAnalyzer.h"
#include "likelihood/WorkerTeam.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <new>

namespace {

constexpr qint64 ProgressInterval = 150;
// Records that gain less are left: at the end of a search they come by the
// hundred-thousandth, from the trials' own branch lengths more than from
// their rearrangements, and each took an iteration of its own.
constexpr double MinAppliedGain = 1e-3;
// A trial optimises only the branches of its local tree: one that falls
// short by less than this may still gain once every branch follows, and
// when no trial gains, the best few such are tried on the whole tree.
constexpr double NearMissMargin = 1.0;
constexpr int MaxNearMissTrials = 3;

// Every node's blocks taken as they are: the swaps that follow mark the
// nodes they move, whose blocks the next pass makes again.
void MarkAllUpToDate(TMLTree &ATree)
{
    for (int i = 0; i < 2 * ATree.NoOfOTUs - 1; ++i)
        ATree.Node[std::size_t(i)]->UpToDate = true;
}

const QString &SearchingStatus()
{
    static const QString status = QStringLiteral("Searching ML tree");
    return status;
}

// Puts an analyzer's progress event back when the search ends.
class TProgressRestore
{
public:
    TProgressRestore(TMLTreeAnalyzer &AAnalyzer, TMLProgressEvent ANew)
        : FAnalyzer(AAnalyzer), FSaved(AAnalyzer.OnProgress)
    {
        AAnalyzer.OnProgress = std::move(ANew);
    }
    ~TProgressRestore() { FAnalyzer.OnProgress = FSaved; }
    TProgressRestore(const TProgressRestore &) = delete;
    TProgressRestore &operator=(const TProgressRestore &) = delete;

private:
    TMLTreeAnalyzer &FAnalyzer;
    TMLProgressEvent FSaved;
};

// The upper blocks an iteration's visits read: those of the visited node's
// ancestors from the grandparent up to the search level's height. Kept for
// every node at once they would double the tree's memory: the visits are
// handed out walking down the tree (the smaller clade first, so that few
// blocks wait for a second child), each block is made by the first worker
// that needs it and freed once the last visit or block that reads it is
// done. The visits read the tree as it was at the start of the iteration
// whatever their order.
class TVisitBlocks
{
public:
    TVisitBlocks(TMLTree &ATree, int ASearchLevel);
    // The nodes to visit, in the order they are handed out.
    const std::vector<TMLTreeNode *> &Visits() const { return FVisits; }
    // Before and after the visit of ANode, on any worker.
    void Acquire(const TMLTreeNode &ANode);
    void Release(const TMLTreeNode &ANode);

private:
    template <class TStep> void ForReadBlocks(const TMLTreeNode &ANode, const TStep &AStep)
    {
        int level = 0;
        for (TMLTreeNode *a = ANode.Anc ? ANode.Anc->Anc : nullptr; a && level < FLevels;
             a = a->Anc, ++level)
            AStep(*a);
    }
    void Make(TMLTreeNode &ANode);
    void Drop(TMLTreeNode &ANode);

    TMLTree &FTree;
    int FLevels;
    std::vector<TMLTreeNode *> FVisits;
    // Reads of each block still to come: visits and blocks made from it.
    std::vector<std::atomic<int>> FReaders;
    std::vector<std::atomic<bool>> FMade;
    std::vector<std::mutex> FMaking;
};

TVisitBlocks::TVisitBlocks(TMLTree &ATree, int ASearchLevel)
    : FTree(ATree), FLevels(std::max(1, ASearchLevel)), FReaders(2 * ATree.NoOfOTUs - 1),
      FMade(2 * ATree.NoOfOTUs - 1), FMaking(2 * ATree.NoOfOTUs - 1)
{
    const int count = 2 * ATree.NoOfOTUs - 1;
    // Internal nodes in pre-order, the smaller clade first.
    std::vector<int> at(count, -1);
    std::vector<TMLTreeNode *> preOrder, stack{ATree.Root};
    while (!stack.empty()) {
        TMLTreeNode *v = stack.back();
        stack.pop_back();
        at[v->Index] = int(preOrder.size());
        preOrder.push_back(v);
        TMLTreeNode *small = v->Des1, *large = v->Des2;
        if (small->CladeSize > large->CladeSize)
            std::swap(small, large);
        for (TMLTreeNode *c : {large, small})
            if (!c->IsOTU())
                stack.push_back(c);
    }
    for (int i = 0; i < count; ++i) {
        TMLTreeNode *v = ATree.Node[i].get();
        if (v == ATree.Root || v == ATree.Root->Des1)
            continue;
        FVisits.push_back(v);
        ForReadBlocks(*v, [&](TMLTreeNode &a) { ++FReaders[a.Index]; });
    }
    // A block that is read is made from its ancestor's.
    for (auto v = preOrder.rbegin(); v != preOrder.rend(); ++v)
        if ((*v)->Anc && FReaders[(*v)->Index].load() > 0)
            ++FReaders[(*v)->Anc->Index];
    std::stable_sort(FVisits.begin(), FVisits.end(),
                     [&](const TMLTreeNode *a, const TMLTreeNode *b) {
                         const TMLTreeNode *ga = a->Anc->Anc, *gb = b->Anc->Anc;
                         return (ga ? at[ga->Index] : -1) < (gb ? at[gb->Index] : -1);
                     });
    FMade[ATree.Root->Index] = true;
}

void TVisitBlocks::Acquire(const TMLTreeNode &ANode)
{
    ForReadBlocks(ANode, [&](TMLTreeNode &a) { Make(a); });
}

void TVisitBlocks::Release(const TMLTreeNode &ANode)
{
    ForReadBlocks(ANode, [&](TMLTreeNode &a) { Drop(a); });
}

void TVisitBlocks::Make(TMLTreeNode &ANode)
{
    if (FMade[ANode.Index].load(std::memory_order_acquire))
        return;
    Make(*ANode.Anc);
    const std::lock_guard<std::mutex> lock(FMaking[ANode.Index]);
    if (FMade[ANode.Index].load(std::memory_order_relaxed))
        return;
    FTree.ComputeUpperBlockAlone(ANode);
    FMade[ANode.Index].store(true, std::memory_order_release);
    Drop(*ANode.Anc);
}

void TVisitBlocks::Drop(TMLTreeNode &ANode)
{
    if (--FReaders[ANode.Index] == 0 && &ANode != FTree.Root)
        TMLTree::FreeUpperBlock(ANode);
}

} // namespace

TMLTreeSearch::TMLTreeSearch(TMLTreeAnalyzer &AAnalyzer) : FAnalyzer(AAnalyzer) {}

TMLTreeSearch::~TMLTreeSearch() = default;

bool TMLTreeSearch::SearchProgress(int APercent, const QString &AStatus)
{
    if (FAnalyzer.StopFlag && FAnalyzer.StopFlag->load())
        Canceled = true;
    if (Canceled)
        return true;
    if (FReported && FLastReport.elapsed() < ProgressInterval)
        return false;
    FReported = true;
    FLastReport.restart();
    bool stop = false;
    if (OnProgress)
        stop = QuietProgress ? OnProgress(MLProgressAskOnly, QString())
                             : OnProgress(APercent, AStatus);
    if (!stop && FAnalyzer.CheckCancel)
        stop = FAnalyzer.CheckCancel(MLProgressAskOnly, QString());
    if (stop)
        Canceled = true;
    return stop;
}

double TMLTreeSearch::BranchSwapFilter() const
{
    return FOpenFilter ? NoBranchSwapFilter : FAnalyzer.MLBLensFilter;
}

int TMLTreeSearch::GetProgressPercent() const
{
    if (!FTree || FTree->NoOfOTUs < 3)
        return 0;
    const int n = FTree->NoOfOTUs;
    int c = 0;
    for (int i = 0; i < 2 * n - 1; ++i)
        if (FTree->Node[i].get() != FTree->Root && FStable[i]->load(std::memory_order_relaxed))
            ++c;
    return int(double(c) / (2 * n - 3) * 100.0);
}

void TMLTreeSearch::PrepareWorkers()
{
    FTree = FAnalyzer.GetMLTree();
    FNoOfThreads = std::max(1, FAnalyzer.GetNoOfThreads());
    if (!FTeam || FTeam->NoOfWorkers() != FNoOfThreads) {
        FTeam = std::make_unique<TWorkerTeam>(FNoOfThreads);
        FTeam->SetExternalStopFlag(FAnalyzer.StopFlag);
    }
    FWorkers.clear();
    for (int w = 0; w < FNoOfThreads; ++w) {
        FWorkers.push_back(std::make_unique<TMLTreeSearchOnNodeThread>(
            w, *FTree, FAnalyzer.SearchLevel, BranchSwapFilter(), FAnalyzer.Delta,
            FAnalyzer.MaxIter));
        FWorkers.back()->NearMissMargin = NearMissMargin;
    }
    const int count = 2 * FTree->NoOfOTUs - 1;
    if (int(FStable.size()) != count) {
        FStable.clear();
        for (int i = 0; i < count; ++i)
            FStable.push_back(std::make_unique<std::atomic<bool>>(FTree->Node[i]->Stable));
    }
}

int TMLTreeSearch::Iterate()
{
    if (!FTree || FTree != FAnalyzer.GetMLTree() || FWorkers.empty())
        PrepareWorkers();
    TMLTree &tree = *FTree;
    // Upper blocks left from before are out of date; the visits' are made
    // below, a few at a time.
    tree.ReleaseUpperBlocks();
    const double Lref = tree.LogL = tree.ComputeLogLikelihoodAtRoot();
    // Each iteration works on the model's values of that moment.
    for (auto &worker : FWorkers)
        worker->Initialize();
    const int count = 2 * tree.NoOfOTUs - 1;
    std::vector<TSwapList> perNode(count);
    std::vector<TSwapList> nearPerNode(count);
    TVisitBlocks blocks(tree, FAnalyzer.SearchLevel);
    const std::vector<TMLTreeNode *> &visit = blocks.Visits();
    FTeam->ForEachItem(int(visit.size()), [&](int AWorker, int AItem) {
        TMLTreeNode &v = *visit[AItem];
        blocks.Acquire(v);
        const bool stable =
            FWorkers[AWorker]->SearchOnNode(v, Lref, perNode[v.Index], &nearPerNode[v.Index]);
        blocks.Release(v);
        // A node without grandparent is not visited and keeps its flag.
        if (v.Anc && v.Anc->Anc)
            FStable[v.Index]->store(stable, std::memory_order_relaxed);
        if (AWorker == 0 && SearchProgress(GetProgressPercent(), SearchingStatus()))
            FTeam->RequestStop();
    });
    for (int i = 0; i < count; ++i)
        tree.Node[i]->Stable = FStable[i]->load();
    TSwapList all;
    for (TSwapList &list : perNode)
        for (auto &record : list)
            if (record->Gain > MinAppliedGain)
                all.push_back(std::move(record));
    const auto byGain = [](const std::unique_ptr<TSwapData> &a,
                           const std::unique_ptr<TSwapData> &b) { return a->Gain > b->Gain; };
    std::stable_sort(all.begin(), all.end(), byGain);
    // Collected in node order too, so the same on any number of threads.
    FNearMisses.clear();
    for (TSwapList &list : nearPerNode)
        for (auto &record : list)
            FNearMisses.push_back(std::move(record));
    std::stable_sort(FNearMisses.begin(), FNearMisses.end(), byGain);
    if (int(FNearMisses.size()) > MaxNearMissTrials)
        FNearMisses.resize(MaxNearMissTrials);
    return ApplySwaps(all);
}

bool TMLTreeSearch::ApplySwap(TSwapData &ARecord)
{
    TMLTree &tree = *FTree;
    const int nodeCount = 2 * tree.NoOfOTUs - 1;
    std::vector<TMLTreeNode *> nodes(ARecord.LastIndex + 1, nullptr);
    for (int i = 0; i <= ARecord.LastIndex; ++i) {
        const int index = ARecord.NodeIndex[i];
        if (index < 0 || index >= nodeCount)
            return false;
        nodes[i] = tree.Node[index].get();
    }
    for (int i = 1; i <= ARecord.LastIndex; ++i)
        if (!nodes[i]->UpToDate)
            return false;
    // At the root the record also sets the root branch's other part.
    TMLTreeNode *far = nullptr;
    if (ARecord.FarIndex >= 0) {
        if (ARecord.FarIndex >= nodeCount)
            return false;
        far = tree.Node[ARecord.FarIndex].get();
        if (!far->UpToDate || far->Anc != tree.Root)
            return false;
    }
    TMLTreeNode &q = *nodes[1];
    TMLTreeNode &x = *nodes[2];
    TMLTreeNode &t = *nodes[ARecord.Kind == 1 ? ARecord.LastIndex - 1 : ARecord.LastIndex];
    // Records applied before may have moved what this one was found on:
    // it must still be a move of a subtree beside its parent, onto a
    // branch outside that subtree.
    if (x.Anc != &q || !q.Anc || &t == &q || &t == &x || !t.Anc)
        return false;
    for (const TMLTreeNode *v = &t; v; v = v->Anc)
        if (v == &x)
            return false;
    MLPruneNode(x);
    MLRegraftNode(q, x, t);
    for (int i = 1; i <= ARecord.LastIndex; ++i) {
        TMLTreeNode &v = *nodes[i];
        v.BLen = ARecord.BLen[i];
        v.SetSE(ARecord.SE[i]);
        tree.ComputeNodeProbMatrices(v);
        v.UpToDate = false;
    }
    if (far) {
        far->BLen = ARecord.FarBLen;
        far->SetSE(ARecord.FarSE);
        tree.ComputeNodeProbMatrices(*far);
        far->UpToDate = false;
    }
    return true;
}

bool TMLTreeSearch::TryNearMisses()
{
    if (FNearMisses.empty())
        return false;
    TMLTree &tree = *FTree;
    const int n = tree.NoOfOTUs;
    // Measured against the tree with every branch length optimised too, so
    // that only the move counts; the search's last optimisation settles
    // the lengths further.
    const TMLRoundToleranceScope rounds(tree, MLSettledRoundTolerance);
    tree.OptimizeBLens({}, 0, QString());
    tree.LogL = tree.ComputeLogLikelihood();
    TTreeData saved(n, true, true, false);
    tree.GetTreeData(saved);
    const double Lold = tree.LogL;
    // Upper blocks are made again by the visits and results that read them:
    // all at once here they would double what the search holds.
    const auto restore = [&] {
        tree.InitTree(saved);
        tree.Initialize(false);
    };
    try {
        for (auto &record : FNearMisses) {
            MarkAllUpToDate(tree);
            const bool applied = ApplySwap(*record);
            MarkAllUpToDate(tree);
            if (!applied)
                continue;
            Refresh();
            tree.OptimizeBLens({}, 0, QString());
            tree.LogL = tree.ComputeLogLikelihood();
            if (tree.LogL > Lold + MinAppliedGain) {
                FNearMisses.clear();
                return true;
            }
            restore();
        }
    } catch (...) {
        // A stop in the middle: the tree as it was before.
        restore();
        FNearMisses.clear();
        throw;
    }
    FNearMisses.clear();
    return false;
}

void TMLTreeSearch::Refresh()
{
    TMLTree &tree = *FTree;
    // The root's two branches stay merged on its first descendant.
    TMLTreeNode &second = *tree.Root->Des2;
    if (second.BLen != 0.0) {
        TMLTreeNode &first = *tree.Root->Des1;
        first.BLen += second.BLen;
        second.BLen = 0.0;
        tree.ComputeNodeProbMatrices(first);
        tree.ComputeNodeProbMatrices(second);
    }
    tree.UpdateCladeSizes();
    tree.LogL = tree.ComputeLogLikelihood();
}

int TMLTreeSearch::ApplySwaps(TSwapList &ASwaps)
{
    if (!FTree)
        PrepareWorkers();
    TMLTree &tree = *FTree;
    if (ASwaps.empty())
        return 0;
    const int n = tree.NoOfOTUs;
    TTreeData saved(n, true, true, false);
    tree.GetTreeData(saved);
    const double Lold = tree.LogL;
    MarkAllUpToDate(tree);
    int applied = 0;
    for (auto &record : ASwaps) {
        record->Applied = ApplySwap(*record);
        if (record->Applied)
            ++applied;
    }
    if (applied == 0)
        return 0;
    Refresh();
    if (Lold > tree.LogL) {
        // Together they lower the likelihood: the best alone.
        ++Fallbacks;
        tree.InitTree(saved);
        tree.Initialize(false);
        MarkAllUpToDate(tree);
        for (auto &record : ASwaps)
            record->Applied = false;
        applied = 0;
        if (ApplySwap(*ASwaps.front())) {
            ASwaps.front()->Applied = true;
            applied = 1;
            Refresh();
        }
        if (Lold > tree.LogL) {
            // Not even that holds up: the iteration is undone.
            ++UndoneIterations;
            tree.InitTree(saved);
            tree.Initialize(false);
            ASwaps.front()->Applied = false;
            applied = 0;
        }
    }
    MarkAllUpToDate(tree);
    return applied;
}

bool TMLTreeSearch::Search()
{
    Canceled = false;
    Iterations = 0;
    IterationLogL.clear();
    AppliedPerIteration.clear();
    FReported = false;
    FTree = nullptr;
    FWorkers.clear();
    FStable.clear();
    FOpenFilter = false;
    TProgressRestore restore(FAnalyzer, [this](int APercent, const QString &AStatus) {
        return SearchProgress(APercent, AStatus);
    });
    try {
        // False when stopped (Canceled is then set by the report) or when
        // the initial tree could not be optimised.
        if (!FAnalyzer.OptimizeInitialTree(!FAnalyzer.HasInitialTree()))
            return false;
        PrepareWorkers();
        if (SearchProgress(0, SearchingStatus()))
            return false;
        // The filter's test of significance passes fewer branches the more
        // sites there are, until on a long alignment it holds back every
        // move while some would pay: a search it would end goes on through
        // one iteration that tries every move of its level.
        const bool filtered = FAnalyzer.MLBLensFilter < NoBranchSwapFilter;
        for (;;) {
            for (auto &worker : FWorkers)
                worker->BLensFilter = BranchSwapFilter();
            const double Lprev = FTree->LogL;
            const int applied = Iterate();
            ++Iterations;
            IterationLogL.push_back(FTree->LogL);
            AppliedPerIteration.push_back(applied);
            if (Canceled || Iterations >= FAnalyzer.MaxIter)
                break;
            const bool settled = applied == 0 || std::fabs(FTree->LogL - Lprev) < FAnalyzer.Delta;
            if (settled && (FOpenFilter || !filtered)) {
                // Bootstrap replicates, which skip the last optimisation too,
                // end here.
                if (applied > 0 || FTree->Model->SiteWeights || !TryNearMisses())
                    break;
                ++Iterations;
                IterationLogL.push_back(FTree->LogL);
                AppliedPerIteration.push_back(1);
                FOpenFilter = false;
                if (Iterations >= FAnalyzer.MaxIter)
                    break;
                continue;
            }
            FOpenFilter = settled;
        }
        if (Canceled)
            return false;
        FReported = false;
        SearchProgress(100, SearchingStatus());
        if (!FTree->Model->SiteWeights) {
            const TMLRoundToleranceScope rounds(*FTree, MLSettledRoundTolerance);
            if (!FTree->Optimize(FAnalyzer.OnProgress, QStringLiteral("Optimizing final tree"))) {
                Canceled = true;
                return false;
            }
        }
        // The upper blocks are made again where results read them
        // (TMLTreeAnalyzer::ResultTree): all at once they would double the
        // memory the search needs.
        FTree->LogL = FTree->ComputeLogLikelihoodAtRoot();
        FTree->ShareRootBranchSE();
        return !Canceled;
    } catch (const EVexaStopped &) {
        Canceled = true;
        if (FTree) {
            // The tree of the last complete iteration, its likelihoods current.
            FTree->LogL = FTree->ComputeLogLikelihood();
            FTree->ComputeUpperLikelihoods();
        }
        return false;
    }
}

// ---- The analyzer's synchronous search --------------------------------------

bool TMLTreeAnalyzer::SearchMLTree(bool ADropInitialTree, const TMLProgressEvent &AProgress)
{
    if (ADropInitialTree && InitTree)
        InitTree.reset();
    try {
        TMLTreeSearchThread thread(*this);
        thread.FreeOnTerminate = false;
        thread.CallerProgress = AProgress ? AProgress : OnProgress;
        // A short analysed-data search keeps the replicate searches quiet.
        thread.QuietProgress = AProgress && StartTime.isValid() && EndTime.isValid() &&
                               StartTime.msecsTo(EndTime) < 20000;
        thread.Start();
        thread.wait();
        LastSearchIterations = thread.Iterations();
        if (thread.ExceptionName == QLatin1String("EOutOfMemory"))
            throw std::bad_alloc();
        if (thread.ExceptionClass() != QLatin1String("none"))
            throw EVexaError(thread.ExceptionMessage());
        if (thread.Canceled())
            IsCanceled = true;
        return !thread.Canceled();
    } catch (const std::bad_alloc &) {
        // Said by the caller's terminator in the main thread, not here: the
        // caller is normally a worker (the bootstrap).
        LastError = QStringLiteral(
            "Vexa has run out of addressable memory.  This means that the analysis was not able "
            "to be completed.  The analysis may be able to run by adjusting the analysis "
            "preferences to consume less memory.");
        return false;
    }
}
