/*
 * Fits ordinary least-squares branch lengths to a distance matrix for a given binary tree and
 * searches nearby trees for a smaller sum of those lengths. PrepareOLSTree hangs the tree from one
 * taxon, then builds sibling links, sums and lengths, in that order because the later steps read
 * the earlier ones. Each rearrangement around an inner node describes its candidates in a TPart,
 * and RunPart tries them by relinking a few nodes and recomputing just those. The pair-sum table
 * lags behind during such a trial; FChanged marks the nodes for which PairSum must go through the
 * children instead.
 */
#include "treesearch/OLSTree.h"

#include "foundation/ErrorMessages.h"

#include <QString>
#include <utility>

namespace {

// A candidate must shorten the listed branches by at least this much.
constexpr double AcceptanceGain = 1e-14;

[[noreturn]] void RaiseBadTopology(int n, const QString &AWhy)
{
    throw EVexaError(
        QStringLiteral(
            "The tree cannot be fitted to the distances: its node array is not one rooted "
            "binary tree of %1 taxa (%2).")
            .arg(n)
            .arg(AWhy),
        ErrorCodeUnexpected);
}

} // namespace

// One rearrangement part: the subtrees pruned (in this order), the two
// moves grafted for each candidate (the first, then the second), the
// candidates' graft targets, and the nodes whose lengths and taxa sets the
// candidates change.
struct TOLSTree::TPart
{
    TRearrangement Kind;
    // At most nine branches, which is the room RunPart has for saved lengths. Lengths outside the
    // list are the same for every candidate, so comparing the sums of this list compares whole
    // trees.
    std::vector<int> Listed;
    // Inner nodes only: a leaf marked as changed would send PairSum to children it does not have.
    std::vector<int> Stale;
    // The node just above the stale ones; its own taxa set is the same in every candidate.
    int Anchor;
    int Prune1;
    int Prune2; // -1 for a single move
    int MovedA, FreeA;
    int MovedB, FreeB; // -1 for a single move
    std::vector<std::pair<int, int>> Candidates;
    // The graft targets that rebuild the arrangement found on entry.
    std::pair<int, int> Start;
};

// Leaves are 0 to n - 1 and inner nodes n to 2n - 2 with the root last, so three taxa give nodes 0
// to 4 and root 4.
TOLSTree::TOLSTree(const TTreePairs &ANodes, int n, const TDoubleMatrix &D)
    : FN(n), FRoot(2 * n - 2), FD(D)
{
    if (n < 2)
        RaiseBadTopology(n, QStringLiteral("fewer than two taxa"));
    CheckDistanceMatrixSize(D, n);
    FNodes.resize(size_t(2 * n - 1));
    Reload(ANodes);
}

// Rebuilds the links, pair k being the children of node n + k, and raises an error unless they
// form one tree under the last node. Sibling links, cut sums and lengths are only reset, so the
// later preparation steps have to run again. Pairs beyond the first n - 1 are ignored.
void TOLSTree::Reload(const TTreePairs &ANodes)
{
    const int n = FN;
    const int count = 2 * n - 1;
    if (ANodes.size() < size_t(n - 1))
        RaiseBadTopology(n, QStringLiteral("too few internal nodes"));
    for (int v = 0; v < count; ++v) {
        TOLSNode &x = FNodes[size_t(v)];
        x.Index = v;
        x.BLen = 0.0;
        x.CutSum = 0.0;
        x.NNIDelta[0] = x.NNIDelta[1] = 0.0;
        x.Anc = x.Sib = x.Des1 = x.Des2 = -1;
        x.Settled = false;
        x.Stale = false;
        x.IsOTU = v < n;
        x.Size = x.IsOTU ? 1 : 0;
    }
    for (int k = 0; k < n - 1; ++k) {
        const int v = n + k;
        const int kids[2] = {ANodes[size_t(k)].des1, ANodes[size_t(k)].des2};
        for (int c : kids) {
            if (c < 0 || c >= count || c == v)
                RaiseBadTopology(n, QStringLiteral("node %1 has the child %2").arg(v).arg(c));
            // A pair naming the same child twice is caught here too, since the first link has
            // already set the parent.
            if (FNodes[size_t(c)].Anc >= 0)
                RaiseBadTopology(n, QStringLiteral("node %1 has two parents").arg(c));
            FNodes[size_t(c)].Anc = v;
        }
        FNodes[size_t(v)].Des1 = kids[0];
        FNodes[size_t(v)].Des2 = kids[1];
    }
    for (int v = 0; v < count; ++v)
        if ((FNodes[size_t(v)].Anc < 0) != (v == FRoot))
            RaiseBadTopology(n, QStringLiteral("the root is not the last node"));
    // Every node must reach the root; a cycle would not.
    for (int v = 0; v < n; ++v) {
        int x = v;
        for (int steps = 0; x != FRoot; ++steps) {
            if (steps > count)
                RaiseBadTopology(n, QStringLiteral("the node links form a cycle"));
            x = FNodes[size_t(x)].Anc;
        }
    }
    FFormerParents.assign(size_t(count), -1);
    FChanged.assign(size_t(count), 0);
}

// An AOld that is not Des1 is taken to be Des2, so it must be a real child. AOld keeps its own
// parent link.
void TOLSTree::ReplaceChild(int AParent, int AOld, int ANew)
{
    TOLSNode &p = FNodes[size_t(AParent)];
    if (p.Des1 == AOld)
        p.Des1 = ANew;
    else
        p.Des2 = ANew;
    FNodes[size_t(ANew)].Anc = AParent;
}

// Moves the root onto the branch of ATaxon, which becomes Des1. FFormerParents keeps the old
// parent of each node whose branch turns round, so that lengths can be carried back. With 3 = (0,
// 2) and 4 = (3, 1), rerooting at 2 gives 3 = (0, 1) and 4 = (2, 3), with former parent 3 for node
// 2 and 4 for node 3.
void TOLSTree::Reroot(int ATaxon)
{
    std::fill(FFormerParents.begin(), FFormerParents.end(), -1);
    TOLSNode &root = FNodes[size_t(FRoot)];
    const int p1 = FNodes[size_t(ATaxon)].Anc;
    FFormerParents[size_t(ATaxon)] = p1;
    // The taxon already hangs from the root; only the order may need changing, as ComputeBLen and
    // BuildTaxaAndCutSums rely on it being Des1.
    if (p1 == FRoot) {
        if (root.Des1 != ATaxon)
            std::swap(root.Des1, root.Des2);
        return;
    }
    std::vector<int> path;
    // The path is collected in full first, because the reversal overwrites the parent links it is
    // read from.
    for (int x = p1; x != FRoot; x = FNodes[size_t(x)].Anc) {
        path.push_back(x);
        FFormerParents[size_t(x)] = FNodes[size_t(x)].Anc;
    }
    const int top = path.back();
    const int other = root.Des1 == top ? root.Des2 : root.Des1;
    // Reverse the path: each node's former parent takes the slot of the
    // child that leads to the new root; the two root branches become one.
    int below = ATaxon;
    for (size_t k = 0; k < path.size(); ++k) {
        const int next = k + 1 < path.size() ? path[k + 1] : other;
        ReplaceChild(path[k], below, next);
        below = path[k];
    }
    root.Des1 = ATaxon;
    root.Des2 = p1;
    FNodes[size_t(ATaxon)].Anc = FRoot;
    FNodes[size_t(p1)].Anc = FRoot;
    root.Anc = -1;
}

// Must follow Reroot, which leaves sibling links alone; from then on pruning and grafting keep
// them current. The root keeps -1.
void TOLSTree::SetSibs()
{
    for (TOLSNode &x : FNodes)
        x.Sib = -1;
    for (const TOLSNode &x : FNodes)
        if (!x.IsOTU) {
            FNodes[size_t(x.Des1)].Sib = x.Des2;
            FNodes[size_t(x.Des2)].Sib = x.Des1;
        }
}

// Sum of the distances between the taxa of two disjoint subtrees. A changed node's table entries
// still describe its old taxa, so the sum is split over its children until unchanged nodes are
// reached.
double TOLSTree::PairSum(int a, int b) const
{
    if (FChanged[size_t(a)]) {
        const TOLSNode &x = FNodes[size_t(a)];
        return PairSum(x.Des1, b) + PairSum(x.Des2, b);
    }
    if (FChanged[size_t(b)]) {
        const TOLSNode &y = FNodes[size_t(b)];
        return PairSum(a, y.Des1) + PairSum(a, y.Des2);
    }
    return StoredSum(a, b);
}

// The children's rows must be up to date. Because the row is mirrored into column x, whichever of
// two disjoint nodes is stored later settles the entry for both orders.
void TOLSTree::StoreSumsOf(int x)
{
    const TOLSNode &node = FNodes[size_t(x)];
    const int count = 2 * FN - 1;
    const double *a = &StoredSum(node.Des1, 0);
    const double *b = &StoredSum(node.Des2, 0);
    double *row = &StoredSum(x, 0);
    // Entries with nodes inside x or above it mean nothing and are never read.
    for (int y = 0; y < count; ++y)
        row[y] = a[y] + b[y];
    for (int y = 0; y < count; ++y)
        StoredSum(y, x) = row[y];
}

// The children must be done first. Distances between them are in both their cut sums but do not
// cross the cut above x, so they come off twice. With distances 5 for 0-1, 3 for 0-2 and 4 for
// 1-2, leaves 0 and 1 have 8 and 9, and their parent gets 8 + 9 - 10 = 7, which is 3 + 4.
void TOLSTree::RecomputeNode(int x)
{
    TOLSNode &node = FNodes[size_t(x)];
    const TOLSNode &a = FNodes[size_t(node.Des1)];
    const TOLSNode &b = FNodes[size_t(node.Des2)];
    node.Size = a.Size + b.Size;
    node.CutSum = a.CutSum + b.CutSum - 2.0 * PairSum(node.Des1, node.Des2);
    node.Stale = false;
}

void TOLSTree::BuildTaxaAndCutSums()
{
    const int count = 2 * FN - 1;
    FPairSums.assign(size_t(count) * size_t(count), 0.0);
    std::fill(FChanged.begin(), FChanged.end(), 0);
    for (int i = 0; i < FN; ++i) {
        const double *row = FD[size_t(i)].data();
        double sum = 0.0;
        for (int k = 0; k < FN; ++k)
            if (k != i) {
                sum += row[k];
                StoredSum(i, k) = row[k];
            }
        FNodes[size_t(i)].CutSum = sum;
    }
    // Post-order over the internal nodes without recursion: deep trees of
    // thousands of taxa must not depend on the stack.
    std::vector<std::pair<int, bool>> stack;
    // Only the root's Des2 is walked, so Reroot must have put a leaf in Des1. The root itself gets
    // no sums.
    stack.emplace_back(FNodes[size_t(FRoot)].Des2, false);
    while (!stack.empty()) {
        auto [x, expanded] = stack.back();
        stack.pop_back();
        if (FNodes[size_t(x)].IsOTU)
            continue;
        // The second visit comes after both children. The row is stored at once because the
        // parent's RecomputeNode reads it through PairSum.
        if (expanded) {
            RecomputeNode(x);
            StoreSumsOf(x);
        } else {
            stack.emplace_back(x, true);
            stack.emplace_back(FNodes[size_t(x)].Des2, false);
            stack.emplace_back(FNodes[size_t(x)].Des1, false);
        }
    }
}

// Makes the arrangement now linked the stored one. The list is not ordered by depth, so sweeps
// repeat: for {p, u} with u below p, the first stores u and the second p.
void TOLSTree::KeepChanges(const std::vector<int> &AChanged)
{
    // Children first: a node's sums come from its children's.
    for (bool progress = true; progress;) {
        progress = false;
        for (int v : AChanged) {
            const TOLSNode &x = FNodes[size_t(v)];
            if (FChanged[size_t(v)] && !FChanged[size_t(x.Des1)] && !FChanged[size_t(x.Des2)]) {
                StoreSumsOf(v);
                FChanged[size_t(v)] = 0;
                progress = true;
            }
        }
    }
}

// Enough only when the links are back as they were on entry: the table was not written for the
// candidates, so it fits again once the marks are gone.
void TOLSTree::ForgetChanges(const std::vector<int> &AChanged)
{
    for (int v : AChanged)
        FChanged[size_t(v)] = 0;
}

// Brings sizes and cut sums up to date after relinking. The changed marks stay set on return,
// since the table still holds the old arrangement; KeepChanges or ForgetChanges has to clear them.
void TOLSTree::RecomputeStale(const std::vector<int> &AStale, int AAnchor)
{
    for (int v : AStale) {
        FNodes[size_t(v)].Stale = true;
        FChanged[size_t(v)] = 1;
    }
    // Stale nodes hang together below the anchor; children come first.
    std::vector<std::pair<int, bool>> stack;
    for (int c : {FNodes[size_t(AAnchor)].Des1, FNodes[size_t(AAnchor)].Des2})
        if (FNodes[size_t(c)].Stale)
            stack.emplace_back(c, false);
    while (!stack.empty()) {
        auto [x, expanded] = stack.back();
        stack.pop_back();
        if (expanded) {
            RecomputeNode(x);
            continue;
        }
        stack.emplace_back(x, true);
        for (int c : {FNodes[size_t(x)].Des2, FNodes[size_t(x)].Des1})
            if (FNodes[size_t(c)].Stale)
                stack.emplace_back(c, false);
    }
}

// Length of the branch above x in closed form, from the groups of taxa around it. The tree must be
// rooted at a leaf and have its sibling links set. The root and its Des1 get 0, so the one branch
// joining Des1 and Des2 is counted once, on Des2.
double TOLSTree::ComputeBLen(int x) const
{
    const int n = FN;
    if (x == FRoot)
        return 0.0;
    const TOLSNode &node = FNodes[size_t(x)];
    const int p = node.Anc;
    if (p == FRoot) {
        const TOLSNode &root = FNodes[size_t(FRoot)];
        if (x == root.Des1)
            return 0.0;
        if (node.IsOTU) // two taxa: the one edge
            return FD[size_t(root.Des1)][size_t(x)];
        // The rooting leaf faces two groups of b and c taxa. With one taxon in each and sums 7, 8
        // and 9, the length is (3 * 7 - 8 - 9) / 4 = 1, the same as (3 + 4 - 5) / 2 from the
        // distances 3, 4 and 5.
        const double b = Count(node.Des1);
        const double c = Count(node.Des2);
        return ((1 + b + c) * S(root.Des1) - (1 + b - c) * S(node.Des1) -
                (1 - b + c) * S(node.Des2)) /
               (4 * b * c);
    }
    const int s = node.Sib;
    if (node.IsOTU) {
        // The same form seen from leaf x. The value of p serves for the far group, because a cut
        // has the same sum from both sides. The rooting leaf lies beyond p, so b is at least 1.
        const double c = Count(s);
        const double b = n - c - 1;
        return ((1 + b + c) * S(x) - (1 + b - c) * S(p) - (1 - b + c) * S(s)) / (4 * b * c);
    }
    const double d = Count(node.Des1);
    const double e = Count(node.Des2);
    const double b = Count(s);
    // The rooting leaf is outside p, so f is at least 1 and no divisor is zero. For four single
    // taxa on branches of length 1, the leaves have sums of 8 and the middle branch 12, which
    // gives (12 * 12 - 4 * 32) / 16 = 1.
    const double f = n - d - e - b;
    const double nn = n;
    return (((2 * b - nn) * S(p) + (2 * f - nn) * S(s)) * (b + f) / (b * f) +
            ((2 * d - nn) * S(node.Des2) + (2 * e - nn) * S(node.Des1)) * (d + e) / (d * e) +
            (nn / f + nn / b + nn / e + nn / d - 4) * S(x)) /
           (4 * (d + e) * (b + f));
}

double TOLSTree::ComputeAllBLen()
{
    double sum = 0.0;
    for (TOLSNode &x : FNodes) {
        x.BLen = ComputeBLen(x.Index);
        sum += x.BLen;
    }
    return sum;
}

double TOLSTree::TreeLength() const
{
    double sum = 0.0;
    for (const TOLSNode &x : FNodes)
        sum += x.BLen;
    return sum;
}

void TOLSTree::ClearSettled()
{
    for (TOLSNode &x : FNodes)
        x.Settled = false;
}

// Cuts AMoved off and closes the gap by putting its sibling in its parent's place. The parent is
// returned free for a later graft. AMoved must have a grandparent; sizes, sums and lengths are not
// touched.
int TOLSTree::PruneSubtree(int AMoved)
{
    const int p = FNodes[size_t(AMoved)].Anc;
    const int s = FNodes[size_t(AMoved)].Sib;
    const int g = FNodes[size_t(p)].Anc;
    ReplaceChild(g, p, s);
    const TOLSNode &gn = FNodes[size_t(g)];
    const int other = gn.Des1 == s ? gn.Des2 : gn.Des1;
    FNodes[size_t(s)].Sib = other;
    FNodes[size_t(other)].Sib = s;
    FNodes[size_t(p)].Anc = -1;
    FNodes[size_t(p)].Sib = -1;
    return p;
}

// Puts the free node F on the branch above Y, with X as its other child. Y must not be the root. X
// becomes Des1, so a subtree put back where it was can have changed sides with its sibling.
void TOLSTree::GraftSubtree(int F, int X, int Y)
{
    const int g = FNodes[size_t(Y)].Anc;
    ReplaceChild(g, Y, F);
    TOLSNode &f = FNodes[size_t(F)];
    f.Des1 = X;
    f.Des2 = Y;
    FNodes[size_t(X)].Anc = F;
    FNodes[size_t(Y)].Anc = F;
    FNodes[size_t(X)].Sib = Y;
    FNodes[size_t(Y)].Sib = X;
    const TOLSNode &gn = FNodes[size_t(g)];
    const int other = gn.Des1 == F ? gn.Des2 : gn.Des1;
    f.Sib = other;
    FNodes[size_t(other)].Sib = F;
}

// Tries the candidates one by one from the pruned state and leaves the best one linked, or the
// arrangement found on entry if none gains enough. The stored lengths must be current on entry, as
// they set the sum to beat.
bool TOLSTree::RunPart(const TPart &APart, int u, IRearrangementObserver *AObserver)
{
    const size_t k = APart.Listed.size();
    double saved[9];
    double bestSum = 0.0;
    for (size_t a = 0; a < k; ++a) {
        saved[a] = FNodes[size_t(APart.Listed[a])].BLen;
        bestSum += saved[a];
    }
    const bool two = APart.MovedB >= 0;
    PruneSubtree(APart.Prune1);
    if (APart.Prune2 >= 0)
        PruneSubtree(APart.Prune2);

    std::pair<int, int> remembered = APart.Start;
    bool accepted = false;
    for (size_t ci = 0; ci < APart.Candidates.size(); ++ci) {
        const auto [X, Y] = APart.Candidates[ci];
        GraftSubtree(APart.FreeA, APart.MovedA, X);
        if (two)
            GraftSubtree(APart.FreeB, APart.MovedB, Y);
        RecomputeStale(APart.Stale, APart.Anchor);
        double newSum = 0.0;
        for (int v : APart.Listed) {
            TOLSNode &x = FNodes[size_t(v)];
            x.BLen = ComputeBLen(v);
            newSum += x.BLen;
        }
        // A gain moves the bar: later candidates must beat this one. The listed nodes lose Settled
        // because their surroundings changed and they may have something to gain again.
        if (bestSum - newSum >= AcceptanceGain) {
            for (size_t a = 0; a < k; ++a) {
                saved[a] = FNodes[size_t(APart.Listed[a])].BLen;
                FNodes[size_t(APart.Listed[a])].Settled = false;
            }
            if (AObserver)
                AObserver->CandidateAccepted(*this, APart.Kind, u, bestSum, newSum);
            bestSum = newSum;
            remembered = APart.Candidates[ci];
            accepted = true;
        } else {
            // Kept under the candidate's number and measured against the best sum so far, which an
            // accepted first candidate has already lowered.
            if (APart.Kind == TRearrangement::OneEdge)
                FNodes[size_t(u)].NNIDelta[ci] = newSum - bestSum;
            if (AObserver)
                AObserver->CandidateRejected(*this, APart.Kind, u, int(ci), bestSum, newSum);
        }
        // Undone in reverse order, since the second graft may sit on a branch that the first one
        // made.
        if (two)
            PruneSubtree(APart.MovedB);
        PruneSubtree(APart.MovedA);
    }
    GraftSubtree(APart.FreeA, APart.MovedA, remembered.first);
    if (two)
        GraftSubtree(APart.FreeB, APart.MovedB, remembered.second);
    // The nodes still carry the last candidate's sizes and cut sums, so this is needed even when
    // the entry arrangement returns.
    RecomputeStale(APart.Stale, APart.Anchor);
    if (accepted)
        KeepChanges(APart.Stale);
    else
        ForgetChanges(APart.Stale);
    // BLen holds the lengths of the last candidate tried, saved those of the arrangement kept.
    for (size_t a = 0; a < k; ++a)
        FNodes[size_t(APart.Listed[a])].BLen = saved[a];
    return accepted;
}

// A snapshot of the links around u, to be taken again after a move.
TOLSTree::TNeighbourhood TOLSTree::Around(int u) const
{
    TNeighbourhood h;
    const TOLSNode &un = FNodes[size_t(u)];
    h.u = u;
    h.p = un.Anc;
    h.s = un.Sib;
    h.c1 = un.Des1;
    h.c2 = un.Des2;
    if (h.p >= 0) {
        h.g = FNodes[size_t(h.p)].Anc;
        h.uncle = FNodes[size_t(h.p)].Sib;
    }
    if (h.g >= 0) {
        h.gg = FNodes[size_t(h.g)].Anc;
        h.sg = FNodes[size_t(h.g)].Sib;
    }
    if (h.gg >= 0)
        h.ggg = FNodes[size_t(h.gg)].Anc;
    return h;
}

// The branch above u parts c1 and c2 from s and the rest; the two other pairings put s beside c1
// or beside c2. If u hangs from the root, its branch ends at the rooting leaf and there is nothing
// to exchange.
bool TOLSTree::RearrangeOneEdge(int u, IRearrangementObserver *AObserver)
{
    const TNeighbourhood h = Around(u);
    if (FNodes[size_t(u)].IsOTU || h.g < 0)
        return false;
    const TPart part{TRearrangement::OneEdge,
                     {h.c1, h.c2, h.s, h.p, u},
                     {h.p, u},
                     h.g,
                     h.s,
                     -1,
                     h.s,
                     h.p,
                     -1,
                     -1,
                     {{h.c1, -1}, {h.c2, -1}},
                     {u, -1}};
    return RunPart(part, u, AObserver);
}

// Regroups the four grandchildren of u. b1 fits on three branches and b2 then on five, 15
// arrangements in all; one is the start and four are a single exchange away, which leaves the ten
// listed.
bool TOLSTree::RearrangeTwoEdgesDown(int u, IRearrangementObserver *AObserver)
{
    const TNeighbourhood h = Around(u);
    if (FNodes[size_t(u)].IsOTU || h.p < 0 || FNodes[size_t(h.c1)].IsOTU ||
        FNodes[size_t(h.c2)].IsOTU)
        return false;
    const int c1 = h.c1, c2 = h.c2;
    const int a1 = FNodes[size_t(c1)].Des1, a2 = FNodes[size_t(c1)].Des2;
    const int b1 = FNodes[size_t(c2)].Des1, b2 = FNodes[size_t(c2)].Des2;
    // Pruning b1 frees c2, and pruning b2 then frees u. Both are used again as the joining nodes,
    // so no node is added.
    const TPart part{TRearrangement::TwoEdgesDown,
                     {a1, a2, c1, u, c2, b1, b2},
                     {c1, u, c2},
                     h.p,
                     b1,
                     b2,
                     b1,
                     u,
                     b2,
                     c2,
                     {{a1, a1},
                      {a1, a2},
                      {a1, c1},
                      {a1, u},
                      {a2, a1},
                      {a2, a2},
                      {a2, c1},
                      {a2, u},
                      {c1, a1},
                      {c1, a2}},
                     {c1, b1}};
    return RunPart(part, u, AObserver);
}

// Regroups c1, c2, s and the uncle below g, with ten candidates for the same reason as in
// RearrangeTwoEdgesDown. Pruning s frees p and pruning the uncle frees g.
bool TOLSTree::RearrangeTwoEdgesUp(int u, IRearrangementObserver *AObserver)
{
    const TNeighbourhood h = Around(u);
    if (FNodes[size_t(u)].IsOTU || h.gg < 0)
        return false;
    const int c1 = h.c1, c2 = h.c2, s = h.s, p = h.p;
    const TPart part{TRearrangement::TwoEdgesUp,
                     {c1, c2, s, p, u, h.uncle, h.g},
                     {p, u, h.g},
                     h.gg,
                     s,
                     h.uncle,
                     s,
                     p,
                     h.uncle,
                     h.g,
                     {{c1, c1},
                      {c1, c2},
                      {c1, s},
                      {c1, p},
                      {c2, c1},
                      {c2, c2},
                      {c2, s},
                      {c2, p},
                      {u, c1},
                      {u, c2}},
                     {u, p}};
    return RunPart(part, u, AObserver);
}

// Makes two exchanges at once, so a gain that needs both is found even if each alone would
// lengthen the tree. The first part joins s to c1 or c2 and sg to u or the uncle; the second needs
// an uncle with children.
bool TOLSTree::RearrangeThreeEdges(int u, IRearrangementObserver *AObserver)
{
    if (FNodes[size_t(u)].IsOTU || Around(u).gg < 0)
        return false;
    bool accepted = false;
    const TNeighbourhood h = Around(u);
    if (h.ggg >= 0) {
        const TPart part{TRearrangement::ThreeEdgesFirst,
                         {h.c1, h.c2, h.s, h.p, u, h.uncle, h.g, h.sg, h.gg},
                         {h.p, u, h.g, h.gg},
                         h.ggg,
                         h.s,
                         h.sg,
                         h.s,
                         h.p,
                         h.sg,
                         h.gg,
                         {{h.c1, u}, {h.c1, h.uncle}, {h.c2, u}, {h.c2, h.uncle}},
                         {u, h.g}};
        accepted = RunPart(part, u, AObserver) || accepted;
    }
    // The relations are read again: the first part may have moved them.
    const TNeighbourhood k = Around(u);
    if (k.gg < 0 || FNodes[size_t(k.uncle)].IsOTU)
        return accepted;
    const int ud1 = FNodes[size_t(k.uncle)].Des1, ud2 = FNodes[size_t(k.uncle)].Des2;
    // Once s is pruned, u sits directly under g, so pruning u frees g. u goes beside one of the
    // uncle's children and s, grafted last, beside c1 or c2 inside u: two choices each, four
    // candidates.
    const TPart part{TRearrangement::ThreeEdgesSecond,
                     {k.c1, k.c2, k.s, k.p, u, ud1, ud2, k.g, k.uncle},
                     {k.p, u, k.g, k.uncle},
                     k.gg,
                     k.s,
                     u,
                     u,
                     k.g,
                     k.s,
                     k.p,
                     {{ud1, k.c1}, {ud1, k.c2}, {ud2, k.c1}, {ud2, k.c2}},
                     {k.uncle, u}};
    return RunPart(part, u, AObserver) || accepted;
}

// The calls stand left of ||, so each kind is tried whatever the earlier ones gave. Settled is set
// only when none improved, and RunPart clears it when a gain changes the branches nearby.
bool TOLSTree::ImproveAt(int u, IRearrangementObserver *AObserver)
{
    bool changed = RearrangeThreeEdges(u, AObserver);
    changed = RearrangeTwoEdgesDown(u, AObserver) || changed;
    changed = RearrangeTwoEdgesUp(u, AObserver) || changed;
    changed = RearrangeOneEdge(u, AObserver) || changed;
    if (!changed)
        FNodes[size_t(u)].Settled = true;
    return changed;
}

// Numbered as in RearrangeOneEdge: candidate 0 puts the sibling beside Des1, the other beside
// Des2. Only links change; sizes, sums and lengths keep their old values. u needs a grandparent.
TOLSTree::TInterchange TOLSTree::ApplyInterchange(int u, int ACandidate)
{
    const TOLSNode &un = FNodes[size_t(u)];
    const int c = ACandidate == 0 ? un.Des1 : un.Des2;
    const int s = un.Sib;
    const int p = PruneSubtree(s);
    GraftSubtree(p, s, c);
    return TInterchange{u, p, s};
}

// Restores the grouping, though the children of p may have changed order. Moves made since the
// interchange have to be undone first.
void TOLSTree::UndoInterchange(const TInterchange &AMove)
{
    PruneSubtree(AMove.s);
    GraftSubtree(AMove.p, AMove.s, AMove.u);
}

// Writes the tree as it is rooted now, not as it was loaded. The root has no length, hence 2n - 2
// entries.
void TOLSTree::WriteTo(TTreePairs &ANodes, std::vector<double> &ABLen) const
{
    const int n = FN;
    ANodes.assign(size_t(n - 1), TTreePair{});
    for (int k = 0; k < n - 1; ++k)
        ANodes[size_t(k)] = TTreePair{FNodes[size_t(n + k)].Des1, FNodes[size_t(n + k)].Des2};
    ABLen.assign(size_t(2 * n - 2), 0.0);
    for (int v = 0; v < 2 * n - 2; ++v)
        ABLen[size_t(v)] = FNodes[size_t(v)].BLen;
}

std::unique_ptr<TOLSTree> PrepareOLSTree(const TTreePairs &ANodes, int n, const TDoubleMatrix &D,
                                         int ARootTaxon)
{
    auto tree = std::make_unique<TOLSTree>(ANodes, n, D);
    tree->ClearSettled();
    tree->Reroot(ARootTaxon);
    tree->SetSibs();
    tree->BuildTaxaAndCutSums();
    tree->ComputeAllBLen();
    return tree;
}

// The fit works on a rerooted copy, while the caller's node array and rooting stay as they are.
double FitBranchLengthsToDistances(const TTreePairs &ANodes, std::vector<double> &ABLen, int n,
                                   TDoubleMatrix &D)
{
    CheckSymmetricDistances(D, n);
    for (int i = 0; i < n; ++i)
        D[size_t(i)][size_t(i)] = 0.0;
    ABLen.assign(size_t(std::max(2 * n - 2, 0)), 0.0);
    if (n < 2)
        return 0.0;
    const auto work = PrepareOLSTree(ANodes, n, D, n - 1);
    const TOLSTree &tree = *work;
    const double length = tree.TreeLength();
    const std::vector<int> &former = tree.FormerParents();
    for (int v = 0; v < 2 * n - 2; ++v) {
        // A former parent means the branch was turned round, so its length now sits on that
        // parent. In the example at Reroot, node 2 takes the length of node 3, while node 3, once
        // under the root, takes 0 and node 1 carries the whole joined branch.
        const int fp = former[size_t(v)];
        if (fp < 0)
            ABLen[size_t(v)] = tree.Node(v).BLen;
        else
            ABLen[size_t(v)] = fp == tree.Root() ? 0.0 : tree.Node(fp).BLen;
    }
    return length;
}

// Replaces ANodes with the improved tree, hung from the last taxon whatever its rooting was
// before, and returns the sum of its lengths.
double ImproveMETree(TTreePairs &ANodes, std::vector<double> &ABLen, int n, TDoubleMatrix &D,
                     IRearrangementObserver *AObserver)
{
    CheckSymmetricDistances(D, n);
    if (n < 2) {
        ABLen.assign(0, 0.0);
        return 0.0;
    }
    const auto work = PrepareOLSTree(ANodes, n, D, n - 1);
    TOLSTree &tree = *work;
    // Every accepted candidate shortens the tree, so passes end; the cap only
    // guards against rounding that lets two arrangements undercut each other.
    const int maxPasses = 100 * n + 100;
    for (int pass = 0; pass < maxPasses; ++pass) {
        bool improved = false;
        // The inner nodes without the root, which is 2n - 2. Skipping settled nodes limits later
        // passes to the places near a change.
        for (int u = n; u <= 2 * n - 3; ++u) {
            if (!tree.Node(u).Settled && tree.ImproveAt(u, AObserver))
                improved = true;
        }
        if (!improved)
            break;
    }
    tree.WriteTo(ANodes, ABLen);
    double length = 0.0;
    for (double b : ABLen)
        length += b;
    return length;
}

void MakeNJMETree(TTreePairs &ANodes, std::vector<double> &ABLen, TDoubleMatrix &D, int n,
                  TRan1Generator *ARandomOrder)
{
    MakeNJTree(ANodes, ABLen, D, n, ARandomOrder);
    ImproveMETree(ANodes, ABLen, n, D);
}

double FitBranchLengthsToDistances(TTreeData &Tree, TDoubleMatrix &D)
{
    std::vector<double> blen;
    // Read once and stored back unchanged, so only the lengths of Tree are new.
    const TTreePairs pairs = NodeArrayOf(Tree);
    const double length = FitBranchLengthsToDistances(pairs, blen, Tree.NoOfOTUs(), D);
    StoreTree(Tree, pairs, blen);
    return length;
}

void MakeNJMETree(TTreeData &Tree, TDoubleMatrix &D, TRan1Generator *ARandomOrder)
{
    TTreePairs pairs;
    std::vector<double> blen;
    // Only the number of taxa is taken from Tree here; its links play no part in the new tree.
    MakeNJMETree(pairs, blen, D, Tree.NoOfOTUs(), ARandomOrder);
    StoreTree(Tree, pairs, blen);
}
