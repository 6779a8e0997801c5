/*
 * Builds trees from a distance matrix, by clustering (UPGMA, NJ) or by a search for the shortest
 * tree under least-squares branch lengths. The two joining methods share one routine that stores
 * the tree only after the last join. The search works on a node structure, FNodes, made by
 * Prepare, and copies it into the tree list whenever an arrangement is worth keeping. The list
 * stays sorted by length, and Tree is re-aimed at its first entry after each change, because the
 * lengths of new candidates are derived from that entry.
 */
#include "treesearch/TreeComputer.h"

#include "datamodel/TreeData.h"
#include "datamodel/TreeList.h"
#include "foundation/ErrorMessages.h"
#include "treesearch/DistTreeRoutines.h"
#include "treesearch/OLSTree.h"

#include <vector>

namespace {

const QString UPGMAStatus = QStringLiteral("Searching UPGMA Tree");
const QString NJStatus = QStringLiteral("Searching NJ Tree");
const QString MEStatus = QStringLiteral("Searching ME Tree");

// Margin by which a combined interchange must undercut the list's spread, so that rounding noise
// does not count as a gain.
constexpr double AcceptanceGain = 1e-14;

} // namespace

int TCustomTreeComputer::NoOfOTUs() const
{
    return Tree->NoOfOTUs();
}

int TCustomTreeComputer::JoinProgressScale() const
{
    // This is the value a finished join reports, for instance 20 for 5 taxa.
    const int n = NoOfOTUs();
    return n * (n - 1);
}

namespace {

// Runs one joining routine into the computer's tree, reporting after each
// join the share n(n - 1) - r(r - 1) for r clusters left. A stop leaves the
// tree as it was and raises EVexaStopped: a half-joined tree is no result.
template <typename TJoin>
void JoinIntoTree(TTreeData &ATree, const QString &AStatus,
                  const std::function<bool(const QString &, int)> &AProgress, TJoin AJoin)
{
    const int n = ATree.NoOfOTUs();
    TTreePairs pairs;
    std::vector<double> blen;
    bool stopped = false;
    // For 5 taxa the reports with 4, 3 and 2 clusters left are 8, 14 and 18. The flag is kept
    // outside the callback because the joining routine gives no result that tells a stop from a
    // normal end.
    AJoin(pairs, blen, [&](int r) {
        stopped = AProgress(AStatus, n * (n - 1) - r * (r - 1));
        return stopped;
    });
    if (stopped)
        RaiseUserStopped();
    StoreTree(ATree, pairs, blen);
    // The answer is ignored, since the tree is already stored and a stop would come too late.
    AProgress(AStatus, n * (n - 1));
}

} // namespace

void TUPGMATreeComputer::ComputeTree()
{
    JoinIntoTree(
        *Tree, UPGMAStatus, [this](const QString &s, int p) { return Progress(s, p); },
        [this](TTreePairs &P, std::vector<double> &B, const TJoinStep &step) {
            JoinUPGMA(*D, NoOfOTUs(), P, B, step);
        });
}

void TNJTreeComputer::ComputeTree()
{
    JoinIntoTree(
        *Tree, NJStatus, [this](const QString &s, int p) { return Progress(s, p); },
        [this](TTreePairs &P, std::vector<double> &B, const TJoinStep &step) {
            JoinNeighbors(*D, NoOfOTUs(), TJoinReduction::NeighborJoining, nullptr, P, B, step);
        });
}

// Turns the rearrangements' reports into list updates: an accepted
// candidate becomes the one best tree at once; while collecting, every
// other candidate is offered to the list.
class TMETreeComputer::TSearchObserver : public IRearrangementObserver
{
public:
    explicit TSearchObserver(TMETreeComputer &AOwner) : FOwner(AOwner) {}
    bool Collecting = false;

    void CandidateAccepted(TOLSTree &, TRearrangement, int, double AOldSum, double ANewSum) override
    {
        // The sums cover only what the candidate changes, so the full length follows by
        // difference: 2.50 with sums 0.40 before and 0.35 after gives 2.45. FNodes must hold the
        // candidate during this call, because the stored tree is read from there.
        FOwner.StoreBestTree(FOwner.Tree->Value - AOldSum + ANewSum);
    }
    void CandidateRejected(TOLSTree &, TRearrangement, int, int, double AOldSum,
                           double ANewSum) override
    {
        if (Collecting)
            FOwner.OfferTree(FOwner.Tree->Value - AOldSum + ANewSum);
    }

private:
    TMETreeComputer &FOwner;
};

TMETreeComputer::TMETreeComputer(TTreeList *ATreeList, TDoubleMatrix *AD)
    : TCustomTreeComputer(ATreeList->NoOfTrees() > 0 ? ATreeList->Items(0) : nullptr, AD),
      TreeList(ATreeList)
{
}

TMETreeComputer::~TMETreeComputer() = default;

void TMETreeComputer::Prepare(int ARootTaxon)
{
    if (!Tree)
        throw EVexaError(QStringLiteral("The tree list holds no tree to start from."),
                         ErrorCodeUnexpected);
    const int n = NoOfOTUs();
    CheckSymmetricDistances(*D, n);
    FNodes = PrepareOLSTree(NodeArrayOf(*Tree), n, *D, ARootTaxon);
}

// Makes an independent copy of the current nodes. ALength is taken on trust from the caller, not
// measured again.
std::unique_ptr<TTreeData> TMETreeComputer::WorkingTree(double ALength) const
{
    auto tree = std::make_unique<TTreeData>(FNodes->NoOfOTUs(), true, false, false);
    TTreePairs pairs;
    std::vector<double> blen;
    FNodes->WriteTo(pairs, blen);
    StoreTree(*tree, pairs, blen);
    tree->Freq = 1.0;
    tree->Value = ALength;
    return tree;
}

void TMETreeComputer::StoreBestTree(double ALength)
{
    // The runners-up were kept relative to the former best, so they go when a new best arrives.
    // The first tree object is reused rather than replaced.
    while (TreeList->NoOfTrees() > 1)
        TreeList->Delete(TreeList->NoOfTrees() - 1);
    if (TreeList->NoOfTrees() == 0) {
        TreeList->Add(WorkingTree(ALength));
    } else {
        TTreePairs pairs;
        std::vector<double> blen;
        FNodes->WriteTo(pairs, blen);
        TTreeData &first = *TreeList->Items(0);
        StoreTree(first, pairs, blen);
        first.Freq = 1.0;
        first.Value = ALength;
    }
    Tree = TreeList->Items(0);
}

void TMETreeComputer::OfferTree(double ALength)
{
    if (TreeList->NoOfTrees() > 0) {
        // Delta is a relative margin: with 0.05 and a best length of 2.0, anything above 2.1 is
        // refused.
        if (ALength > (1.0 + Delta) * TreeList->Items(0)->Value)
            return;
        if (TreeList->NoOfTrees() >= SearchLevel) {
            // A full list takes a tree only if it is strictly shorter than the last one, which
            // then makes room.
            if (ALength >= TreeList->Items(TreeList->NoOfTrees() - 1)->Value)
                return;
            TreeList->Delete(TreeList->NoOfTrees() - 1);
        }
    }
    int at = 0;
    // Keeps the list ascending, with a tie placed behind the trees already there. The first and
    // last entries are thus the shortest and longest, as CombineInterchanges relies on.
    while (at < TreeList->NoOfTrees() && TreeList->Items(at)->Value <= ALength)
        ++at;
    std::unique_ptr<TTreeData> tree = WorkingTree(ALength);
    TreeList->Insert(at, tree);
    Tree = TreeList->Items(0);
}

// Tries the four pairings of one interchange at u with one at v, taking the sum of their separate
// length changes as the joint change. Each pairing is applied, offered to the list and undone, so
// the nodes end as they began.
void TMETreeComputer::CombineInterchanges(int u, int v)
{
    TOLSTree &w = *FNodes;
    const int root = w.Root();
    const TOLSNode &un = w.Node(u);
    const TOLSNode &vn = w.Node(v);
    const int pu = un.Anc, pv = vn.Anc;
    if (pu == root || pv == root)
        return;
    const int gu = w.Node(pu).Anc, gv = w.Node(pv).Anc;
    const int uncleU = w.Node(pu).Sib, uncleV = w.Node(pv).Sib;
    // Edges this close share nodes, so their changes would not simply add up and the ten nodes
    // listed below would overlap.
    if (v == un.Sib || v == pu || v == gu || v == uncleU || u == pv || u == gv || u == uncleV)
        return;
    auto spread = [&] {
        return TreeList->Items(TreeList->NoOfTrees() - 1)->Value - TreeList->Items(0)->Value;
    };
    // Copied before anything moves, because un and vn refer to live nodes whose links an
    // interchange alters.
    const int listed[10] = {un.Des1, un.Des2, un.Sib, pu, u, vn.Des1, vn.Des2, vn.Sib, pv, v};
    double saved[10];
    double W = spread();
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) {
            const double d = w.Node(u).NNIDelta[i] + w.Node(v).NNIDelta[j];
            // With list lengths from 2.0 to 2.3, a change of 0.2 passes and one of 0.4 does not.
            // With a single tree the spread is 0, so only a shortening passes.
            if (W - d < AcceptanceGain)
                continue;
            for (int a = 0; a < 10; ++a)
                saved[a] = w.Node(listed[a]).BLen;
            const TOLSTree::TInterchange atU = w.ApplyInterchange(u, i);
            const TOLSTree::TInterchange atV = w.ApplyInterchange(v, j);
            w.RecomputeStale({pu, u}, w.Node(u).Anc);
            w.RecomputeStale({pv, v}, w.Node(v).Anc);
            for (int x : listed)
                w.Node(x).BLen = w.ComputeBLen(x);
            // Has to happen before the undo, as the offered tree is written from the nodes in
            // their present state.
            OfferTree(TreeList->Items(0)->Value + d);
            // The offer may have changed either end of the list, so the next pairing needs a new
            // spread.
            W = spread();
            // Undone in reverse order of application.
            w.UndoInterchange(atV);
            w.UndoInterchange(atU);
            w.RecomputeStale({pv, v}, w.Node(pv).Anc);
            w.RecomputeStale({pu, u}, w.Node(pu).Anc);
            w.ForgetChanges({pu, u, pv, v});
            // Restoring the saved lengths instead of computing them again avoids rounding drift
            // over many trials.
            for (int a = 0; a < 10; ++a)
                w.Node(listed[a]).BLen = saved[a];
        }
}

void TMETreeComputer::Search()
{
    if (IsNJInitialTree) {
        // The start tree counts as nothing on the search's gauge but can be stopped.
        TNJTreeComputer nj(Tree, D);
        nj.OnProgress = [this](const QString &, int) { return Progress(MEStatus, 0); };
        nj.ComputeTree();
    }
    Prepare(NoOfOTUs() - 1);
    // Gives the first tree its least-squares length, the base to which the observer adds each
    // change.
    StoreBestTree(FNodes->TreeLength());

    const int n = NoOfOTUs();
    TOLSTree &w = *FNodes;
    TSearchObserver observer(*this);
    // Inner nodes n to 2n - 3 number n - 2, so 10 taxa have 8. The test avoids a division by zero
    // for two taxa.
    auto settledShare = [&](int c) { return n > 2 ? double(c) / double(n - 2) : 1.0; };
    int settled = 0;
    // Every accepted candidate shortens the tree, so passes end; the cap only
    // guards against rounding that lets two arrangements undercut each other.
    for (int pass = 0; pass < 100 * n + 100; ++pass) {
        for (int u = n; u <= 2 * n - 3; ++u)
            if (!w.Node(u).Settled)
                w.ImproveAt(u, &observer);
        settled = 0;
        for (int u = n; u <= 2 * n - 3; ++u)
            settled += w.Node(u).Settled ? 1 : 0;
        // With 2 of 8 settled this shows 41 when a collecting phase follows and 62 when none does.
        const int p = SearchLevel >= 2 ? int(100.0 * settledShare(settled) / 3.0 + 100.0 / 3.0)
                                       : int(100.0 * settledShare(settled) * 0.5 + 100.0 * 0.5);
        if (Progress(MEStatus, p))
            RaiseUserStopped();
        if (settled == n - 2)
            break;
    }
    if (SearchLevel < 2)
        return;

    observer.Collecting = true;
    // Settled no longer changes, so the gauge stands still from here on; the reports in the loop
    // serve to notice a stop.
    const int p = int(100.0 * settledShare(settled) / 3.0 + 200.0 / 3.0);
    for (int u = n; u <= 2 * n - 3; ++u) {
        w.RearrangeOneEdge(u, &observer);
        w.RearrangeTwoEdgesUp(u, &observer);
        w.RearrangeTwoEdgesDown(u, &observer);
        w.RearrangeThreeEdges(u, &observer);
        // Taking only v below u visits each pair of edges once.
        for (int v = n; v < u; ++v)
            CombineInterchanges(u, v);
        if (Progress(MEStatus, p))
            RaiseUserStopped();
    }
}

void TMETreeComputer::ComputeTree()
{
    // The search's own message leads; the cause follows on a second line so
    // that it is not lost.
    try {
        Search();
    } catch (const EVexaStopped &) {
        // Passed on unchanged, so that a user's stop is not reported as a failure.
        throw;
    } catch (const EVexaError &e) {
        throw EVexaError(
            QStringLiteral("ME tree making failed.") +
                (e.message().isEmpty() ? QString() : QStringLiteral("\n") + e.message()),
            e.helpContext());
    } catch (const std::exception &e) {
        throw EVexaError(QStringLiteral("ME tree making failed.\n") +
                         QString::fromLocal8Bit(e.what()));
    }
}

// Keeps the first tree's branching and refits its branch lengths, dropping all other trees. The
// returned tree still belongs to the list.
TTreeData *TMETreeComputer::ComputeOLSTree()
{
    Prepare(NoOfOTUs() - 1);
    StoreBestTree(FNodes->TreeLength());
    return TreeList->Items(0);
}

void TMETreeComputer::SearchLastOTUPosition()
{
    const int n = Tree ? NoOfOTUs() : 0;
    if (n < 3)
        throw EVexaError(
            QStringLiteral("A taxon can only be placed on a tree of at least two other taxa."),
            ErrorCodeTooFewTaxa);
    // So wide a margin leaves the ranking to the list order. The level 2n - 5 is the number of
    // branches on a tree of the other n - 1 taxa, 5 when n is 5, so every position has room. Both
    // settings stay in force on this object afterwards.
    Delta = 1000.0;
    SearchLevel = 2 * n - 5;
    // Rooted at n - 2 because the last taxon itself has to move. This must precede emptying the
    // list, since it reads the start tree from there.
    Prepare(n - 2);
    TreeList->DeleteAll();
    Tree = nullptr;
    TOLSTree &w = *FNodes;
    const int taxon = n - 1;
    for (int k = 0; k <= 2 * n - 2; ++k) {
        // The taxon cannot be grafted onto itself or onto its parent, which travels with it; the
        // root and its taxon offer no further branch. For n = 5 that leaves 5 of the 9 nodes.
        if (k == taxon || k == n - 2 || k == w.Node(taxon).Anc || k == w.Root())
            continue;
        Progress(QString(), 0);
        // Takes the taxon from wherever the previous round left it, so no undo is needed.
        const int parent = w.PruneSubtree(taxon);
        w.GraftSubtree(parent, taxon, k);
        // The branching has changed, so marks, siblings and sums are rebuilt before the lengths
        // are computed.
        w.ClearSettled();
        w.SetSibs();
        w.BuildTaxaAndCutSums();
        OfferTree(w.ComputeAllBLen());
    }
    Progress(QString(), 0);
}
