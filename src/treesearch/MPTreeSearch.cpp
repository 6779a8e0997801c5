/*
 * Searches for the shortest trees by adding taxa stepwise and then moving subtrees until no move
 * within the search level helps. Taxa are nodes 0 to n - 1, inner nodes follow, and the root is 2n
 * - 2. Every edge is named by its lower node and has a down set for the subtree below and an up
 * set for the rest of the tree. PrepareBuffers must load the leaf sets before ComputeFullLength
 * derives the others, and the local evaluations rely on those sets until a move changes the links
 * and they are computed anew. ComputeMPBLen reuses the same working tree, overwriting it.
 */
#include "treesearch/MPTreeSearch.h"

#include "datamodel/PartitionList.h"
#include "datamodel/TreeData.h"
#include "datamodel/TreeList.h"
#include "foundation/ErrorMessages.h"
#include "foundation/VexaRandom.h"
#include "treesearch/MPSitePatterns.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

TMPTreeSearch::TMPTreeSearch(const TMPSitePatterns &APatterns)
    : FPatterns(APatterns), n(APatterns.NoOfOTUs()), FRoot(2 * APatterns.NoOfOTUs() - 2)
{
    if (n < 3)
        RaiseErrorMessage(
            ErrorCodeTooFewTaxa,
            QStringLiteral("A maximum parsimony tree needs at least three sequences."), true);
    // A rooted binary tree of n leaves has n - 1 inner nodes: four taxa give seven nodes, with the
    // root at 6.
    FNodes.resize(size_t(2 * n - 1));
    for (int i = 0; i < int(FNodes.size()); ++i)
        FNodes[size_t(i)].Index = i;
    FOrder.reserve(FNodes.size());
    FWorkTree = std::make_unique<TTreeData>(n, false, false, false);
    FPath.reserve(64);
}

TMPTreeSearch::~TMPTreeSearch() = default;

// Reads the layout anew on each call, because site weights set since the last one can change which
// patterns are packed. The inner sets stay zero until ComputeFullLength fills them.
void TMPTreeSearch::PrepareBuffers()
{
    FLayout = FPatterns.Layout();
    FWords = size_t(FLayout.Words());
    FDown.assign(FWords * FNodes.size(), 0);
    FUp.assign(FWords * FNodes.size(), 0);
    for (int t = 0; t < n; ++t)
        std::copy_n(FPatterns.LeafSet(t), FWords, Down(t));
}

// Whatever is not Des1 is taken to be Des2, so AOld must be a child of AParent. The parent link of
// ANew is left to the caller.
void TMPTreeSearch::ReplaceChild(int AParent, int AOld, int ANew)
{
    TMPTreeNode &p = FNodes[size_t(AParent)];
    if (p.Des1 == AOld)
        p.Des1 = ANew;
    else
        p.Des2 = ANew;
}

int TMPTreeSearch::Sibling(int v) const
{
    const TMPTreeNode &p = FNodes[size_t(FNodes[size_t(v)].Anc)];
    return p.Des1 == v ? p.Des2 : p.Des1;
}

// Puts N on the edge above B, with A as its first child and B as its second. A must be detached
// beforehand. If B has no parent, N becomes the top node.
void TMPTreeSearch::InsertNode(int N, int A, int B)
{
    const int w = FNodes[size_t(B)].Anc;
    if (w >= 0)
        ReplaceChild(w, B, N);
    FNodes[size_t(N)].Anc = w;
    FNodes[size_t(N)].Des1 = A;
    FNodes[size_t(N)].Des2 = B;
    FNodes[size_t(A)].Anc = N;
    FNodes[size_t(B)].Anc = N;
}

// Detaches A with its subtree intact and closes the gap by giving the sibling the place of the
// parent. That parent ends up without links, ready to be passed to InsertNode again.
void TMPTreeSearch::RemoveNode(int A)
{
    const int p = FNodes[size_t(A)].Anc;
    const int s = Sibling(A);
    const int g = FNodes[size_t(p)].Anc;
    if (g >= 0)
        ReplaceChild(g, p, s);
    FNodes[size_t(s)].Anc = g;
    FNodes[size_t(p)].Anc = -1;
    FNodes[size_t(p)].Des1 = FNodes[size_t(p)].Des2 = -1;
    FNodes[size_t(A)].Anc = -1;
}

// Moves the top of the subtree R onto the edge above X without changing its unrooted shape. With R
// = (q1, b) and q1 = (X, c), the path is X, q1; q1 receives b in place of X, and R becomes (X, (b,
// c)). Nothing happens if X is R, is already its child or does not lie below it.
void TMPTreeSearch::Reroot(int R, int X)
{
    if (X == R)
        return;
    const TMPTreeNode &r = FNodes[size_t(R)];
    if (r.Des1 == X || r.Des2 == X || r.Des1 < 0)
        return;
    // The path X = q0, q1, ..., qm, where qm is the child of R above X.
    FPath.clear();
    int v = X;
    while (v >= 0 && FNodes[size_t(v)].Anc != R) {
        FPath.push_back(v);
        v = FNodes[size_t(v)].Anc;
    }
    if (v < 0)
        return; // X is not below R
    FPath.push_back(v);
    const int a = v;
    const int b = r.Des1 == a ? r.Des2 : r.Des1;
    // X keeps the child slot it held under its former parent.
    const bool xFirst = FNodes[size_t(FPath[1])].Des1 == X;
    // Reverse the links on the path: qm gets b in place of q(m-1), and so on.
    int below = b;
    // Runs from the top down, because each node takes over its former parent as a child, and at
    // the top that is the other child of R.
    for (int i = int(FPath.size()) - 1; i >= 1; --i) {
        const int q = FPath[size_t(i)];
        ReplaceChild(q, FPath[size_t(i - 1)], below);
        FNodes[size_t(below)].Anc = q;
        below = q;
    }
    TMPTreeNode &root = FNodes[size_t(R)];
    root.Des1 = xFirst ? X : below;
    root.Des2 = xFirst ? below : X;
    FNodes[size_t(X)].Anc = R;
    FNodes[size_t(below)].Anc = R;
}

// Row k of the tree describes node n + k, so the last row is the root. The old links are cleared
// before the checks, and a refused tree therefore leaves the working tree incomplete.
void TMPTreeSearch::LoadLinks(const TTreeData &ATree)
{
    if (ATree.NoOfOTUs() != n)
        RaiseErrorMessage(ErrorCodeUnexpected,
                          QStringLiteral("The tree has another number of taxa than the sequences."),
                          true);
    for (TMPTreeNode &v : FNodes)
        v.Anc = v.Des1 = v.Des2 = -1;
    const int count = int(FNodes.size());
    for (int k = 0; k < n - 1; ++k) {
        const TNodeInfo &p = ATree.NodeArray(k);
        const int v = n + k;
        for (int c : {p.des1, p.des2})
            if (c < 0 || c >= count || c == FRoot || FNodes[size_t(c)].Anc >= 0 || c == v)
                RaiseErrorMessage(ErrorCodeUnexpected,
                                  QStringLiteral("The tree is not a binary tree of its taxa."),
                                  true);
        FNodes[size_t(v)].Des1 = p.des1;
        FNodes[size_t(v)].Des2 = p.des2;
        FNodes[size_t(p.des1)].Anc = v;
        FNodes[size_t(p.des2)].Anc = v;
    }
    // Every node must reach the root.
    for (int v = 0; v < count; ++v) {
        int u = v;
        int steps = 0;
        while (u != FRoot && u >= 0 && steps <= count) {
            u = FNodes[size_t(u)].Anc;
            ++steps;
        }
        if (u != FRoot)
            RaiseErrorMessage(ErrorCodeUnexpected,
                              QStringLiteral("The tree is not a binary tree of its taxa."), true);
    }
}

void TMPTreeSearch::StoreLinks(TTreeData &ATree) const
{
    for (int k = 0; k < n - 1; ++k)
        ATree.NodeArray(k) = TNodeInfo{FNodes[size_t(n + k)].Des1, FNodes[size_t(n + k)].Des2};
}

// DownLen counts the steps inside the subtree of a node, and UpLen those in the rest of the tree.
// For any node but the root, the two plus the steps between its down and up sets give the whole
// length, which TryRearrangements builds on. Nodes not yet linked to the root are not visited.
void TMPTreeSearch::ComputeFullLength()
{
    // Post-order by an explicit stack; FOrder holds parents before children.
    FOrder.clear();
    FOrder.push_back(FRoot);
    for (size_t i = 0; i < FOrder.size(); ++i) {
        const TMPTreeNode &v = FNodes[size_t(FOrder[i])];
        if (!v.IsLeaf()) {
            FOrder.push_back(v.Des1);
            FOrder.push_back(v.Des2);
        }
    }
    // Backwards through FOrder, both children are finished before their parent.
    for (auto it = FOrder.rbegin(); it != FOrder.rend(); ++it) {
        TMPTreeNode &v = FNodes[size_t(*it)];
        if (v.IsLeaf()) {
            v.DownLen = 0;
            continue;
        }
        v.DownLen = FNodes[size_t(v.Des1)].DownLen + FNodes[size_t(v.Des2)].DownLen +
                    FitchCombine(Down(v.Des1), Down(v.Des2), Down(v.Index), FLayout);
    }
    const TMPTreeNode &root = FNodes[size_t(FRoot)];
    // The root carries no data and merely splits one edge, so what lies above one child is the
    // subtree of the other.
    std::copy_n(Down(root.Des2), FWords, Up(root.Des1));
    std::copy_n(Down(root.Des1), FWords, Up(root.Des2));
    FNodes[size_t(root.Des1)].UpLen = FNodes[size_t(root.Des2)].DownLen;
    FNodes[size_t(root.Des2)].UpLen = FNodes[size_t(root.Des1)].DownLen;
    // Parents come first here, since the up set of a child combines that of its parent with the
    // down set of its sibling.
    for (size_t i = 1; i < FOrder.size(); ++i) {
        const TMPTreeNode &v = FNodes[size_t(FOrder[i])];
        if (v.IsLeaf())
            continue;
        TMPTreeNode &c1 = FNodes[size_t(v.Des1)];
        TMPTreeNode &c2 = FNodes[size_t(v.Des2)];
        c1.UpLen =
            v.UpLen + c2.DownLen + FitchCombine(Up(v.Index), Down(c2.Index), Up(c1.Index), FLayout);
        c2.UpLen =
            v.UpLen + c1.DownLen + FitchCombine(Up(v.Index), Down(c1.Index), Up(c2.Index), FLayout);
    }
}

// Leaves out the fixed steps of the uninformative sites and replaces the current working tree.
int TMPTreeSearch::InformativeLength(const TTreeData &ATree)
{
    PrepareBuffers();
    LoadLinks(ATree);
    ComputeFullLength();
    return CurrentLength();
}

// The fixed order starts at a and strides by b: for n = 5, a = 1 and b = 2 it is 1, 3, 0, 2, 4.
// The b residues cover every taxon once. In random mode a and b are ignored and the taxa are
// shuffled.
std::vector<int> TMPTreeSearch::AdditionOrder(int a, int b, TRan1Generator *ARandom) const
{
    std::vector<int> order(static_cast<size_t>(n));
    if (FOptions.IsRandomAddition) {
        for (int i = 0; i < n; ++i)
            order[size_t(i)] = i;
        for (int i = n - 1; i >= 1; --i)
            std::swap(order[size_t(i)],
                      order[size_t(ARandom ? ARandom->URan(i + 1) : URan(i + 1))]);
        return order;
    }
    // a, a + b, a + 2b, ..., then the next residue (0 after b - 1), ...
    size_t placed = 0;
    for (int r = 0; r < b && placed < order.size(); ++r)
        for (int t = (a + r) % b; t < n && placed < order.size(); t += b)
            order[placed++] = t;
    return order;
}

// Three taxa have a single unrooted tree, so the first three are linked without a test. Each later
// taxon goes onto the edge where it adds the fewest steps, the earliest tested one on a tie.
void TMPTreeSearch::AddTaxaStepwise(const std::vector<int> &AOrder)
{
    for (TMPTreeNode &v : FNodes) {
        v.Anc = v.Des1 = v.Des2 = -1;
        v.DownLen = v.UpLen = 0;
    }
    TMPTreeNode &root = FNodes[size_t(FRoot)];
    root.Des1 = AOrder[0];
    root.Des2 = n;
    FNodes[size_t(AOrder[0])].Anc = FRoot;
    FNodes[size_t(n)].Anc = FRoot;
    FNodes[size_t(n)].Des1 = AOrder[1];
    FNodes[size_t(n)].Des2 = AOrder[2];
    FNodes[size_t(AOrder[1])].Anc = n;
    FNodes[size_t(AOrder[2])].Anc = n;
    for (int t = 3; t < n; ++t) {
        // The previous insertion made the up and down sets stale, and tryEdge reads them for each
        // edge.
        ComputeFullLength();
        const int L0 = CurrentLength();
        const int taxon = AOrder[size_t(t)];
        const TFitchWord *set = Down(taxon);
        int best = INT_MAX;
        int bestEdge = -1;
        auto tryEdge = [&](int v) {
            const int total = L0 + FitchInsertSteps(set, Down(v), Up(v), FLayout, best - L0);
            if (total < best) {
                best = total;
                bestEdge = v;
            }
            // An insertion cannot add fewer than zero steps, so a place at the old length ends the
            // trial.
            return best == L0;
        };
        bool free = false;
        // Position 0 is left out because that taxon stays a child of the root, and its edge is the
        // same unrooted edge as that of the root's other child, which the next loop tests. For t =
        // 3 this gives the three edges 1, 2 and node n.
        for (int pos = 1; pos < t && !free; ++pos)
            free = tryEdge(AOrder[size_t(pos)]);
        for (int v = n; v <= n + t - 3 && !free; ++v)
            free = tryEdge(v);
        // The inner nodes are used in sequence, n + 1 for t = 3 up to 2n - 3 for the last taxon,
        // just below the root.
        InsertNode(n + t - 2, taxon, bestEdge);
    }
    ComputeFullLength();
}

// Keeps the list at one length: a shorter tree empties it first, a longer one is refused, and an
// equal one is refused once the list is full. The lengths compared include the fixed steps of the
// uninformative sites.
bool TMPTreeSearch::AddTreeIfBest()
{
    TPartitionList &kept = *FKept;
    const int L = CurrentLength() + FPatterns.UninformativeLength();
    if (kept.NoOfTrees() > 0) {
        const int best = int(std::lround(kept.Value(0)));
        if (L > best || (L == best && kept.NoOfTrees() >= kept.MaxNoOfTrees()))
            return false;
        if (L < best)
            kept.Clear();
    }
    TTreeData &tree = *FWorkTree;
    StoreLinks(tree);
    tree.Value = L;
    tree.Freq = 1.0;
    return kept.AddTreeData(tree, true);
}

// Goes through the pairs a < b, one tree per pair, until the repetitions are used up. Each tree
// competes for the kept list, but just those accepted by the distinct list become starting points
// for the rearrangements. This stage fills the first 10 percent of the progress.
void TMPTreeSearch::MakeInitialTrees(TTreeList &AInitial)
{
    TRan1Generator *random = FRandom;
    const int reps = FOptions.RandomAddReps;
    TPartitionList distinct(n, 10 * reps);
    int built = 0;
    for (int b = 1; b < n && built < reps; ++b)
        for (int a = 0; a < b && built < reps; ++a) {
            AddTaxaStepwise(AdditionOrder(a, b, random));
            ++built;
            TTreeData tree(n, false, false, false);
            StoreLinks(tree);
            tree.Value = CurrentLength() + FPatterns.UninformativeLength();
            tree.Freq = 1.0;
            AddTreeIfBest();
            if (distinct.AddTreeData(tree, true))
                AInitial.Add(tree.Clone());
            // A stop asked for while the starting trees are built ends the
            // search once this tree is kept.
            if (*FProgress &&
                (*FProgress)(int(std::lround(double(built) / reps * 10.0)), FOptions.StatusText))
                RaiseUserStopped();
        }
}

void TMPTreeSearch::Search(const TMPSearchOptions &AOptions, const TMPProgress &AProgress,
                           TRan1Generator *ARandom, TPartitionList &AKept, TTreeList &AInitial)
{
    FOptions = AOptions;
    // At least one repetition is needed, as the progress formulas divide by this number.
    FOptions.RandomAddReps = std::clamp(FOptions.RandomAddReps, 1, n * (n - 1) / 2);
    FOptions.SearchLevel = std::max(FOptions.SearchLevel, 0);
    FOptions.MaxNoOfTrees = std::max(FOptions.MaxNoOfTrees, 1);
    FProgress = &AProgress;
    FRandom = ARandom;
    FKept = &AKept;
    PrepareBuffers();
    AKept.Clear();
    AKept.SetMaxNoOfTrees(FOptions.MaxNoOfTrees);
    AInitial.DeleteAll();

    // Scratch sets: the walk's sets per level, the inside sets of the pruned
    // subtree per depth, one edge set and the re-rooted sets of the subtree.
    const int levels = FOptions.SearchLevel + 3;
    // The walk writes slots up to level SearchLevel + 1, and level 2 even when SearchLevel is 0,
    // so SearchLevel + 3 levels are enough. Two sets per level serve the two children of a node.
    FSlotDownBase = 0;
    FSlotAscBase = FSlotDownBase + 2 * levels;
    FSlotInsideBase = FSlotAscBase + 2 * levels;
    FSlotEdge = FSlotInsideBase + 2 * levels;
    FSlotRerootBase = FSlotEdge + 1;
    // Collecting re-rootings down to the search level yields at most 2^(SearchLevel + 2) - 4 of
    // them, 28 for level 3 against 32 slots here. High levels use the node bound directly, which
    // avoids an overflowing shift.
    FRerootCapacity =
        FOptions.IsTBR
            ? (FOptions.SearchLevel >= 20 ? 2 * n : std::min(2 * n, 4 << FOptions.SearchLevel))
            : 0;
    FScratch.assign(size_t(FSlotRerootBase + FRerootCapacity) * FWords, 0);
    FRerootNodes.reserve(size_t(FRerootCapacity));
    FWalk.reserve(size_t(2 * levels + 8));

    // A destructor does the closing work so that it also happens when a stop leaves Search by
    // exception. The pointers to the caller's objects must not survive the call.
    struct TEnd
    {
        TMPTreeSearch &Search;
        TPartitionList &Kept;
        ~TEnd()
        {
            Kept.BuildBootstrapPartitionsText(1, 0.5);
            Search.FProgress = nullptr;
            Search.FKept = nullptr;
            Search.FRandom = nullptr;
        }
    } end{*this, AKept};
    MakeInitialTrees(AInitial);
    for (int d = 0; d < AInitial.NoOfTrees(); ++d) {
        FTreeIndex = d;
        for (TMPTreeNode &v : FNodes)
            v.Done = false;
        FDoneCount = FMaxDone = 0;
        LoadLinks(*AInitial.Items(d));
        // Taxon 0 becomes a child of the root, and no later move displaces it. The rest of the
        // tree then hangs below the other child, so the walks need not cross the root.
        Reroot(FRoot, 0);
        ComputeFullLength();
        AddTreeIfBest();
        // Each move shortens the tree by at least one step, so the passes come to an end.
        while (RearrangementPass()) {
        }
    }
}

// Tries every node whose parent is not the root, and goes on with the changed tree after a move.
// Done marks do not exclude a node; they serve the progress figure.
bool TMPTreeSearch::RearrangementPass()
{
    bool moved = false;
    const TMPTreeNode &root = FNodes[size_t(FRoot)];
    for (int X = 0; X <= 2 * n - 3; ++X) {
        if (X == root.Des1 || X == root.Des2)
            continue;
        const int P = FNodes[size_t(X)].Anc;
        if (P < 0 || FNodes[size_t(P)].Anc < 0)
            continue;
        if (TryRearrangements(X))
            moved = true;
    }
    return moved;
}

// Counts real changes of the mark alone. FMaxDone keeps the highest count, so the progress does
// not fall back when marks are cleared.
void TMPTreeSearch::MarkDone(int v, bool ADone)
{
    TMPTreeNode &node = FNodes[size_t(v)];
    if (node.Done == ADone)
        return;
    node.Done = ADone;
    FDoneCount += ADone ? 1 : -1;
    FMaxDone = std::max(FMaxDone, FDoneCount);
}

// Spreads the starting trees over 10 to 100 percent. Halfway through the second of four, the share
// is 1.5, and 90 * 1.5 / 4 + 10 gives 44. It is called while the links are unchanged, so a stop
// does not interrupt a move halfway.
void TMPTreeSearch::ReportProgress()
{
    if (!*FProgress)
        return;
    const double share = double(FTreeIndex) + double(FMaxDone) / double(2 * n - 3);
    const int percent = int(std::lround(90.0 * share / FOptions.RandomAddReps)) + 10;
    if ((*FProgress)(percent, FOptions.StatusText))
        RaiseUserStopped();
}

// Prunes S, the sibling of X, and looks for an edge near X where it adds fewer steps than now. The
// best such move is carried out and true returned; otherwise the links stay as they are.
bool TMPTreeSearch::TryRearrangements(int X)
{
    FX = X;
    FP = FNodes[size_t(X)].Anc;
    FG = FNodes[size_t(FP)].Anc;
    FS = Sibling(X);
    const int current = CurrentLength();
    // The tree without S (X in P's place) and S's own length.
    const int rest = FNodes[size_t(X)].DownLen + FNodes[size_t(FP)].UpLen +
                     FitchSteps(Down(X), Up(FP), FLayout, INT_MAX);
    // No placement can go below this sum. If the tree has 50 steps, the rest 40 and S 8, then S
    // costs 2 where it is, and a new edge must cost 0 or 1. Re-rooting S does not alter its own
    // length, so the bound holds for that too.
    FBase = rest + FNodes[size_t(FS)].DownLen;
    FBest = current;
    FBestEdge = -1;
    FBestReroot = FS;
    if (FBest <= FBase) {
        // S adds no step where it is, so no place can make the tree shorter.
        MarkDone(X, true);
        ReportProgress();
        return false;
    }
    FUseReroots = false;
    // A leaf has one rooting, and a subtree of two leaves yields no further ones, so both use the
    // cheaper direct evaluation.
    if (FOptions.IsTBR && !FNodes[size_t(FS)].IsLeaf()) {
        PrepareRerootSets(FS);
        FUseReroots = !FRerootNodes.empty();
    }
    FWalk.clear();
    FWalk.push_back(X);
    const TMPTreeNode &x = FNodes[size_t(X)];
    if (!x.IsLeaf()) {
        // Up(X) still contains S. Without S, X hangs directly below what was above P, so the up
        // sets of its children start from Up(FP).
        FitchCombine(Up(FP), Down(x.Des2), SlotDown(2, 0), FLayout);
        FitchCombine(Up(FP), Down(x.Des1), SlotDown(2, 1), FLayout);
        EvaluatePair(x.Des1, Down(x.Des1), SlotDown(2, 0), x.Des2, Down(x.Des2), SlotDown(2, 1));
        Descend(2, x.Des1, x.Des2);
    }
    if (FNodes[size_t(FG)].Anc >= 0) {
        const TMPTreeNode &g = FNodes[size_t(FG)];
        const int U = g.Des1 == FP ? g.Des2 : g.Des1;
        // Without S, X stands in the place of P. These are the down set of G and the up set of U,
        // its other child, in that reduced tree.
        FitchCombine(Down(X), Down(U), SlotAscD(2), FLayout);
        FitchCombine(Down(X), Up(FG), SlotAscU(2), FLayout);
        FWalk.resize(1);
        Ascend(2, FG, U);
    }
    if (FBestEdge < 0) {
        MarkDone(X, true);
        return false;
    }
    const int S = FS;
    // Frees P, which is then reused as the joint on the new edge. This works because the walk does
    // not offer P, X or S as a target.
    RemoveNode(S);
    InsertNode(FP, S, FBestEdge);
    if (FBestReroot != S)
        Reroot(S, FBestReroot);
    ComputeFullLength();
    // The full pass must agree with the local evaluation; a move that did
    // not shorten the tree could otherwise be applied again and again.
    if (CurrentLength() != FBest)
        RaiseErrorMessage(
            ErrorCodeUnexpected,
            QStringLiteral("The parsimony search lost track of its tree length (%1 against %2).")
                .arg(CurrentLength())
                .arg(FBest),
            true);
    AddTreeIfBest();
    return true;
}

// The present top of S lies between its two children, so from either child the rest of S is the
// down set of the other.
void TMPTreeSearch::PrepareRerootSets(int S)
{
    FRerootNodes.clear();
    const TMPTreeNode &s = FNodes[size_t(S)];
    CollectReroots(s.Des1, Down(s.Des2), 0);
    CollectReroots(s.Des2, Down(s.Des1), 0);
}

// AUpInside stands for the part of S outside y. Joined with the sibling of z it gives the part
// outside z, and joined with z the set of S rooted on the edge above z. The recursion writes
// deeper slots, so the sets of this depth stay valid.
void TMPTreeSearch::CollectReroots(int y, const TFitchWord *AUpInside, int ADepth)
{
    const TMPTreeNode &node = FNodes[size_t(y)];
    if (node.IsLeaf() || ADepth + 1 > FOptions.SearchLevel)
        return;
    for (int i = 0; i < 2; ++i) {
        const int z = i == 0 ? node.Des1 : node.Des2;
        const int sib = i == 0 ? node.Des2 : node.Des1;
        if (int(FRerootNodes.size()) >= FRerootCapacity)
            return;
        TFitchWord *inside = SlotInside(ADepth + 1, i);
        FitchCombine(AUpInside, Down(sib), inside, FLayout);
        // The set must be stored before z is appended, as its slot is the current list size and
        // both share that index.
        FitchCombine(Down(z), inside, RerootSet(int(FRerootNodes.size())), FLayout);
        FRerootNodes.push_back(z);
        CollectReroots(z, inside, ADepth + 1);
    }
}

// D and U are the two sides of edge v in the tree without S. A tie does not replace the best
// place, so the first one found stays.
void TMPTreeSearch::EvaluateEdge(int v, const TFitchWord *D, const TFitchWord *U)
{
    if (!FUseReroots) {
        const int cost = FitchInsertSteps(Down(FS), D, U, FLayout, FBest - FBase);
        if (FBase + cost < FBest) {
            FBest = FBase + cost;
            FBestEdge = v;
            FBestReroot = FS;
        }
        return;
    }
    TFitchWord *edge = SlotEdge();
    // The steps of this combination are already in FBase, so the returned count is dropped. One
    // edge set then serves every rooting of S.
    FitchCombine(D, U, edge, FLayout);
    const int own = FitchSteps(Down(FS), edge, FLayout, FBest - FBase);
    if (FBase + own < FBest) {
        FBest = FBase + own;
        FBestEdge = v;
        FBestReroot = FS;
    }
    for (size_t i = 0; i < FRerootNodes.size(); ++i) {
        const int cost = FitchSteps(RerootSet(int(i)), edge, FLayout, FBest - FBase);
        if (FBase + cost < FBest) {
            FBest = FBase + cost;
            FBestEdge = v;
            FBestReroot = FRerootNodes[i];
        }
    }
}

// An improvement clears the marks of the nodes on the walk, since they lie where the tree is about
// to change.
void TMPTreeSearch::EvaluatePair(int a, const TFitchWord *Da, const TFitchWord *Ua, int b,
                                 const TFitchWord *Db, const TFitchWord *Ub)
{
    const int before = FBest;
    EvaluateEdge(a, Da, Ua);
    EvaluateEdge(b, Db, Ub);
    if (FBest < before)
        for (int v : FWalk)
            MarkDone(v, false);
    ReportProgress();
}

// Expects the up sets of a and b in the two slots of level k and tests the edges of their children
// through level k + 1. With SearchLevel 3 the walk below X reaches three generations down; with 0
// or 1 it stops at the children of X.
void TMPTreeSearch::Descend(int k, int a, int b)
{
    if (k > FOptions.SearchLevel)
        return;
    for (int i = 0; i < 2; ++i) {
        const int y = i == 0 ? a : b;
        const TMPTreeNode &node = FNodes[size_t(y)];
        if (node.IsLeaf())
            continue;
        const TFitchWord *up = SlotDown(k, i);
        FitchCombine(up, Down(node.Des2), SlotDown(k + 1, 0), FLayout);
        FitchCombine(up, Down(node.Des1), SlotDown(k + 1, 1), FLayout);
        FWalk.push_back(y);
        EvaluatePair(node.Des1, Down(node.Des1), SlotDown(k + 1, 0), node.Des2, Down(node.Des2),
                     SlotDown(k + 1, 1));
        Descend(k + 1, node.Des1, node.Des2);
        FWalk.pop_back();
    }
}

// A is an ancestor of the pruned place and B its child on the other side. The level k slots hold
// the down set of A and the up set of B without S; Up(A) and Down(B) did not contain S and are
// used as they are.
void TMPTreeSearch::Ascend(int k, int A, int B)
{
    if (k > FOptions.SearchLevel)
        return;
    FWalk.push_back(A);
    // At level 2 the edges are those of G and U. Placing S there unrerooted gives the same two
    // trees as pruning U onto the children of P, which happens when P is taken as X.
    if (k > 2)
        EvaluatePair(A, SlotAscD(k), Up(A), B, Down(B), SlotAscU(k));
    const TMPTreeNode &b = FNodes[size_t(B)];
    if (!b.IsLeaf()) {
        FitchCombine(SlotAscU(k), Down(b.Des2), SlotDown(k + 1, 0), FLayout);
        FitchCombine(SlotAscU(k), Down(b.Des1), SlotDown(k + 1, 1), FLayout);
        FWalk.push_back(B);
        EvaluatePair(b.Des1, Down(b.Des1), SlotDown(k + 1, 0), b.Des2, Down(b.Des2),
                     SlotDown(k + 1, 1));
        Descend(k + 1, b.Des1, b.Des2);
        FWalk.pop_back();
    }
    const int A2 = FNodes[size_t(A)].Anc;
    // Stops below the root, because the edge of its child already stands for the whole edge across
    // it.
    if (A2 >= 0 && FNodes[size_t(A2)].Anc >= 0) {
        const TMPTreeNode &a2 = FNodes[size_t(A2)];
        const int B2 = a2.Des1 == A ? a2.Des2 : a2.Des1;
        FitchCombine(SlotAscD(k), Down(B2), SlotAscD(k + 1), FLayout);
        FitchCombine(SlotAscD(k), Up(A2), SlotAscU(k + 1), FLayout);
        Ascend(k + 1, A2, B2);
    }
    FWalk.pop_back();
}

// Counts a change on an edge where the final sets of its two ends share no state, then divides by
// the number of sites. A tree with another number of taxa is left untouched.
void TMPTreeSearch::ComputeMPBLen(TTreeData &ATree)
{
    if (ATree.NoOfOTUs() != n)
        return;
    ATree.SetIsBLen(true);
    PrepareBuffers();
    LoadLinks(ATree);
    ComputeFullLength();
    ATree.Value = CurrentLength();

    // Per pattern, on the sets as they are: down, up and final sets.
    const int count = int(FNodes.size());
    std::vector<double> changes(FNodes.size(), 0.0);
    const size_t nodeCount = FNodes.size();
    std::vector<std::uint32_t> down(nodeCount), up(nodeCount), fin(nodeCount);
    // The Fitch rule on single sets: 1 and 4 share nothing and give 5, while 5 and 1 give 1.
    auto combine = [](std::uint32_t A, std::uint32_t B) {
        return (A & B) != 0 ? (A & B) : (A | B);
    };
    const TMPTreeNode &root = FNodes[size_t(FRoot)];
    for (int p = 0; p < FPatterns.NoOfPatterns(); ++p) {
        for (auto it = FOrder.rbegin(); it != FOrder.rend(); ++it) {
            const TMPTreeNode &v = FNodes[size_t(*it)];
            down[size_t(v.Index)] = v.IsLeaf()
                                        ? FPatterns.PatternCode(v.Index, p)
                                        : combine(down[size_t(v.Des1)], down[size_t(v.Des2)]);
        }
        up[size_t(root.Des1)] = down[size_t(root.Des2)];
        up[size_t(root.Des2)] = down[size_t(root.Des1)];
        for (size_t i = 1; i < FOrder.size(); ++i) {
            const TMPTreeNode &v = FNodes[size_t(FOrder[i])];
            if (v.IsLeaf())
                continue;
            up[size_t(v.Des1)] = combine(up[size_t(v.Index)], down[size_t(v.Des2)]);
            up[size_t(v.Des2)] = combine(up[size_t(v.Index)], down[size_t(v.Des1)]);
        }
        for (const int vi : FOrder) {
            const TMPTreeNode &v = FNodes[size_t(vi)];
            // Joins the views from all three neighbours. If the up set is 1 and the children have
            // 1 and 4, their up sets are 5 and 1, the down set is 5, and the result is 1, which
            // leaves the change on the second child's edge.
            fin[size_t(vi)] = v.IsLeaf() ? down[size_t(vi)]
                                         : combine(combine(up[size_t(v.Des2)], up[size_t(v.Des1)]),
                                                   down[size_t(vi)]);
        }
        const double sites = FPatterns.PatternSiteCount(p);
        for (const int vi : FOrder) {
            const TMPTreeNode &v = FNodes[size_t(vi)];
            if (vi == FRoot || v.Anc == FRoot)
                continue;
            if ((fin[size_t(v.Anc)] & fin[size_t(vi)]) == 0)
                changes[size_t(vi)] += sites;
        }
        // The two halves of the root edge are one branch, so its change is counted once and
        // credited to the first child.
        if ((fin[size_t(root.Des1)] & fin[size_t(root.Des2)]) == 0)
            changes[size_t(root.Des1)] += sites;
    }
    // These changes belong to single taxa and go onto their own branches; leaf t is node t.
    for (int t = 0; t < n; ++t)
        changes[size_t(t)] += FPatterns.AutapoCount(t);
    const int sites = FPatterns.NoOfSites();
    // The divisor includes the uninformative sites: 3 changes over 200 sites give 0.015. An
    // alignment without sites gets zero lengths.
    for (int v = 0; v < count; ++v)
        if (v != FRoot)
            ATree.SetBLen(v, sites > 0 ? changes[size_t(v)] / sites : 0.0);
}
