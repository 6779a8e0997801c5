/*
 * Searches for the shortest trees under Fitch parsimony, by branch and bound, by depth-limited
 * insertion or by random addition, with local rearrangements on top, and measures support by
 * bootstrap replicates. The searches share one working tree in FNodes: taxa are nodes 0 to n - 1,
 * joints follow from n, and the last node is the root. A candidate is put in place, measured with
 * GetTreeLength and taken out again, while BestLength and TreeList hold the best length and its
 * trees. Site patterns must be classified before a search, and a change of site weights reloads
 * the state sets and drops the cached lengths. A bootstrap master first searches the real data,
 * then shares numbered replicates with worker objects and restores its trees and weights.
 */
#include "treesearch/ParsimSearchThreads.h"

#include "datamodel/PartitionList.h"
#include "datamodel/TreeData.h"
#include "datamodel/TreeList.h"
#include "foundation/ErrorMessages.h"
#include "foundation/SystemServices.h"
#include "foundation/ThreadProgressRelay.h"
#include "foundation/VexaRandom.h"
#include "treesearch/MPSitePatterns.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <climits>
#include <cmath>
#include <exception>
#include <mutex>
#include <thread>

namespace {

// Passed on by KeepDistinctTrees when its own limit is 0 or negative.
constexpr int NoTreeLimit = INT_MAX;

// The constructor turns fewer than 9 states into width 8 and any larger number into 32, so two
// codings are enough here.
TMPCoding CodingOfWidth(int AStateWidth)
{
    return AStateWidth == 8 ? TMPCoding::EncodedNucleotides : TMPCoding::EncodedAminoAcids;
}

// Each tree of a list of equally short trees weighs 1 / (number of trees).
std::unique_ptr<TTreeList> ScaledCopy(const TTreeList &ATrees)
{
    // With 4 trees each weighs 0.25, so a replicate adds 1 in total to the supports however many
    // ties it found.
    auto copy = std::make_unique<TTreeList>();
    for (int i = 0; i < ATrees.NoOfTrees(); ++i) {
        std::unique_ptr<TTreeData> tree = ATrees.Items(i)->Clone();
        tree->Freq = 1.0 / ATrees.NoOfTrees();
        copy->Add(std::move(tree));
    }
    return copy;
}

// Takes from the front until AFrom is empty, so the trees keep their order behind those already in
// ATo.
void MoveTrees(TTreeList &AFrom, TTreeList &ATo)
{
    while (AFrom.NoOfTrees() > 0) {
        std::unique_ptr<TTreeData> tree = AFrom.Extract(0);
        ATo.Add(tree);
    }
}

} // namespace

// AMemLimit is an output too: the caller keeps it to check later thread counts. It becomes -1 when
// the free memory can't be read, which ParsimThreadsWithinMemory takes as no limit. With 8000
// bytes free and 75 percent it is 6000.
int ParsimBootstrapThreads(int ARequested, double &AMemLimit, int AMemPercent)
{
    std::int64_t bytes = 0;
    AMemLimit =
        GetAvailablePhysicalMemory(bytes) ? std::trunc(double(bytes) * AMemPercent / 100.0) : -1.0;
    return ParsimThreadsWithinMemory(ARequested, AMemLimit);
}

// ---------------------------------------------------------------------------
// TParsimSearchThread

TParsimSearchThread::TParsimSearchThread(TTreeList *ATreeList,
                                         const std::vector<QByteArray> *ASeqList, int ANoOfSites,
                                         int ANoOfStates, QObject *AParent)
    : TTreeSearchThread(AParent), TreeList(ATreeList), n(ASeqList ? int(ASeqList->size()) : 0),
      FSeqList(ASeqList), FNoOfSites(ANoOfSites), FStateWidth(ANoOfStates < 9 ? 8 : 32)
{
    // Workers are built without a list and get one of their own, so replicates on several threads
    // don't write to the same trees.
    if (!TreeList) {
        FOwnTreeList = std::make_unique<TTreeList>();
        TreeList = FOwnTreeList.get();
    }
    Status = QStringLiteral("Searching MP Trees");
    FLowerBounds.assign(size_t(std::max(n, 1)), 0);
    FNodes.resize(size_t(std::max(2 * n - 1, 0)));
    for (size_t i = 0; i < FNodes.size(); ++i)
        FNodes[i].Index = int(i);
    FTaxonAt.resize(size_t(n));
    for (int t = 0; t < n; ++t)
        FTaxonAt[size_t(t)] = t;
}

// The thread must have ended before members are destroyed, because the running search uses them.
// The derived classes repeat the call in their own destructors, since their fields and overrides
// are gone by the time this one runs.
TParsimSearchThread::~TParsimSearchThread()
{
    StopAndWait();
}

// Builds the patterns from the sequences with unit weights. Run it before anything that reads
// FPatterns or the state sets; SetSiteWeights and ResampleSites do so themselves when it has not
// been done.
void TParsimSearchThread::ClassifySites()
{
    if (n < 3)
        RaiseErrorMessage(
            ErrorCodeTooFewTaxa,
            QStringLiteral("A maximum parsimony tree needs at least three sequences."), true);
    FPatterns = std::make_unique<TMPSitePatterns>(
        TMPSitePatterns::CodesOfRows(*FSeqList, FNoOfSites, FStateWidth != 8), FNoOfSites,
        CodingOfWidth(FStateWidth));
    FSiteWeights.clear();
    LoadLeafSets();
}

// AWeights holds one weight for each Fitch site, or is empty to set them all to 1. Any other
// length is refused.
void TParsimSearchThread::SetSiteWeights(const std::vector<int> &AWeights)
{
    if (!FPatterns)
        ClassifySites();
    const int m = FPatterns->NoOfFitchSites();
    if (!AWeights.empty() && int(AWeights.size()) != m)
        RaiseErrorMessage(ErrorCodeUnexpected,
                          QStringLiteral("The site weights do not match the sites."), true);
    // The table is indexed by site number from 1, so entry 0 is a filler. With 5 sites, Fitch
    // sites 1 and 3 (counted from 0) and weights 2 and 0, entries 1 to 5 become 1, 2, 1, 0, 1.
    // Sites that are not Fitch sites keep weight 1 in every resampling.
    std::vector<int> bySite(size_t(FNoOfSites) + 1, 1);
    for (int i = 0; i < m; ++i)
        bySite[size_t(FPatterns->FitchSite(i)) + 1] = AWeights.empty() ? 1 : AWeights[size_t(i)];
    FPatterns->SetWeights(bySite);
    FSiteWeights = AWeights;
    // The layout belongs to the weights just set, so the sets are loaded again and lengths cached
    // under the old weights are dropped.
    LoadLeafSets();
}

// Draws how often each Fitch site occurs in a bootstrap sample and uses the counts as weights, so
// no sequence is copied or rearranged.
void TParsimSearchThread::ResampleSites(TRan1Generator &ARandom)
{
    if (!FPatterns)
        ClassifySites();
    const int m = FPatterns->NoOfFitchSites();
    std::vector<int> counts(size_t(m), 0);
    if (m > 0)
        ARandom.BootstrapResampleCounts(counts, m);
    // SetSiteWeights refuses a vector of another length, so the size is fixed to m whatever the
    // draw left.
    counts.resize(size_t(m));
    SetSiteWeights(counts);
}

// Gives each node a block of FWords words in FStates and fills the blocks of the taxa. Those of
// the joints start at zero and are written as lengths are computed.
void TParsimSearchThread::LoadLeafSets()
{
    FLayout = FPatterns->Layout();
    FWords = size_t(FLayout.Words());
    FStates.assign(FWords * FNodes.size(), 0);
    for (int t = 0; t < n; ++t)
        std::copy_n(FPatterns->LeafSet(t), FWords, States(t));
    // The value -1 marks a length that has to be computed again.
    for (TParsimNode &node : FNodes)
        node.SubtreeLen = -1;
}

int TParsimSearchThread::NoOfInfoSites() const
{
    return FPatterns ? FPatterns->NoOfFitchSites() : 0;
}

int TParsimSearchThread::UninformativeLength() const
{
    return FPatterns ? FPatterns->UninformativeLength() : 0;
}

// Adds the steps of the sites outside the Fitch sites, which BestLength leaves out. Before a
// search has found anything the result is 0, not those steps alone.
int TParsimSearchThread::TreeLength() const
{
    if (BestLength == 0 && TreeList->NoOfTrees() == 0)
        return 0;
    return BestLength + UninformativeLength();
}

int TParsimSearchThread::GetNoOfTrees() const
{
    return TreeList->NoOfTrees();
}

// Classification runs on the search thread. If it fails, the return value is set to 1 before the
// error travels on.
void TParsimSearchThread::Execute()
{
    try {
        ClassifySites();
    } catch (const EVexaError &) {
        SetReturnValue(1);
        throw;
    }
    TTreeSearchThread::Execute();
}

bool TParsimSearchThread::DoOnProgress()
{
    bool stop =
        Relay()->ReportStatus(QStringLiteral("Trees Examined"), QString::number(TreesExamined));
    // The call stands before the "||" so that the row is reported even when an earlier one already
    // asked to stop.
    stop =
        Relay()->ReportStatus(QStringLiteral("Parsimony Trees"), QString::number(GetNoOfTrees())) ||
        stop;
    stop =
        Relay()->ReportStatus(QStringLiteral("Tree Length"), QString::number(TreeLength())) || stop;
    return TTreeSearchThread::DoOnProgress() || stop;
}

bool TParsimSearchThread::StopRequested()
{
    return Terminated();
}

// Drops the cached lengths from v up to the root. The climb ends at the first joint already at -1,
// because a joint without a length has none above it either; code that changes a link without
// calling this breaks that rule and leaves stale lengths. The start node is cleared without a
// test, as a freed joint may still hold an old length.
void TParsimSearchThread::MarkChanged(int v)
{
    FNodes[size_t(v)].SubtreeLen = -1;
    for (int u = FNodes[size_t(v)].Anc; u >= 0 && FNodes[size_t(u)].SubtreeLen != -1;
         u = FNodes[size_t(u)].Anc)
        FNodes[size_t(u)].SubtreeLen = -1;
}

// AOld must be a child of AParent: when it is not Des1, Des2 is overwritten without a check.
void TParsimSearchThread::ReplaceChild(int AParent, int AOld, int ANew)
{
    TParsimNode &p = FNodes[size_t(AParent)];
    if (p.Des1 == AOld)
        p.Des1 = ANew;
    else
        p.Des2 = ANew;
}

// Puts the free joint P on the edge above R and hangs Q on it, so that P has the children Q and R.
// R must not be the root, since its parent and sibling are both used; Q may be a taxon or a whole
// subtree.
void TParsimSearchThread::InsertNode(int P, int Q, int R)
{
    TParsimNode &p = FNodes[size_t(P)];
    TParsimNode &q = FNodes[size_t(Q)];
    TParsimNode &r = FNodes[size_t(R)];
    // R's parent and, below, its sibling are read before they are overwritten, because P takes
    // over both places.
    const int a = r.Anc;
    ReplaceChild(a, R, P);
    p.Anc = a;
    p.Sibling = r.Sibling;
    FNodes[size_t(r.Sibling)].Sibling = P;
    p.Des1 = Q;
    p.Des2 = R;
    q.Anc = P;
    r.Anc = P;
    q.Sibling = R;
    r.Sibling = Q;
    MarkChanged(P);
}

// Undoes InsertNode: X and its parent P come out and the sibling S moves into P's place. P must
// not be the root, as it needs a parent to hand S to. X keeps its own subtree, and P is then free
// to serve as a joint again.
void TParsimSearchThread::RemoveNode(int X)
{
    TParsimNode &x = FNodes[size_t(X)];
    const int P = x.Anc;
    const int S = x.Sibling;
    TParsimNode &p = FNodes[size_t(P)];
    const int G = p.Anc;
    ReplaceChild(G, P, S);
    TParsimNode &s = FNodes[size_t(S)];
    s.Anc = G;
    s.Sibling = p.Sibling;
    FNodes[size_t(p.Sibling)].Sibling = S;
    // A parent of -1 marks P as out of the tree. Its cached length may stay, because InsertNode
    // clears it on the next use.
    p.Anc = -1;
    MarkChanged(G);
}

// Counts the steps below v, and a single taxon has none. Joints that still hold a length are
// returned at once, so after an insertion only the path from the changed place to the root is
// computed again.
int TParsimSearchThread::SubtreeLength(int v)
{
    if (v < n)
        return 0;
    TParsimNode &node = FNodes[size_t(v)];
    if (node.SubtreeLen >= 0)
        return node.SubtreeLen;
    const int len = SubtreeLength(node.Des1) + SubtreeLength(node.Des2) +
                    FitchCombine(States(node.Des1), States(node.Des2), States(v), FLayout);
    node.SubtreeLen = len;
    return len;
}

int TParsimSearchThread::GetTreeLength()
{
    return SubtreeLength(RootIndex());
}

// Sets up the only tree of the first three taxa in the order: the root holds the first taxon and
// joint n, and joint n holds the second and third. The other joints are reset, so whatever tree
// was in place is lost; save it before the call.
void TParsimSearchThread::MakeStartTree()
{
    const int root = RootIndex();
    for (int v = n; v <= root; ++v) {
        FNodes[size_t(v)] = TParsimNode{};
        FNodes[size_t(v)].Index = v;
    }
    TParsimNode &r = FNodes[size_t(root)];
    TParsimNode &m = FNodes[size_t(n)];
    const int a = TaxonAt(0), b = TaxonAt(1), c = TaxonAt(2);
    r.Des1 = a;
    r.Des2 = n;
    m.Anc = root;
    m.Des1 = b;
    m.Des2 = c;
    m.Sibling = a;
    FNodes[size_t(a)].Anc = root;
    FNodes[size_t(a)].Sibling = n;
    FNodes[size_t(b)].Anc = n;
    FNodes[size_t(b)].Sibling = c;
    FNodes[size_t(c)].Anc = n;
    FNodes[size_t(c)].Sibling = b;
}

// Lists the edges where the taxon at APosition can go, each named by its lower node. The first
// taxon's edge is left out, because with the root between them it is the same unrooted edge as the
// one above the root's other child. That gives 2 * APosition - 3 edges: for position 3 these are
// two taxa and joint n.
void TParsimSearchThread::InsertionEdges(int APosition, std::vector<int> &AEdges) const
{
    AEdges.clear();
    for (int t = 1; t < APosition; ++t)
        AEdges.push_back(TaxonAt(t));
    // Relies on the taxon at position t being inserted with joint n + t - 2, so the joints in use
    // form one run without gaps.
    for (int v = n; v <= n + APosition - 3; ++v)
        AEdges.push_back(v);
}

void TParsimSearchThread::SwapPositions(int A, int B)
{
    std::swap(FTaxonAt[size_t(A)], FTaxonAt[size_t(B)]);
}

// Draws each position from those not yet fixed, going down from the last. During a replicate the
// draws come from that replicate's generator.
void TParsimSearchThread::ShuffleTaxa()
{
    for (int i = n - 1; i >= 1; --i)
        SwapPositions(i, FRandom ? FRandom->URan(i + 1) : URan(i + 1));
}

// Brings the two taxa that differ most to positions 0 and 1 and the one farthest from both
// together to position 2. A start from distant taxa makes partial trees long early, so the
// searches can cut sooner.
void TParsimSearchThread::ChooseFirstThree()
{
    const int planes = FLayout.Planes;
    auto differing = [&](int a, int b) {
        const TFitchWord *A = States(a);
        const TFitchWord *B = States(b);
        int count = 0;
        for (int k = 0; k < FLayout.Blocks; ++k) {
            TFitchWord diff = 0;
            // A site differs when any of its planes does, so the planes are merged before counting
            // and a site counts once, times its block's weight.
            for (int p = 0; p < planes; ++p)
                diff |= A[p] ^ B[p];
            count += FLayout.BlockWeights[k] * std::popcount(diff);
            A += planes;
            B += planes;
        }
        return count;
    };
    int bestA = 0, bestB = 1, best = 0;
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j) {
            const int d = differing(TaxonAt(i), TaxonAt(j));
            if (d > best) {
                best = d;
                bestA = i;
                bestB = j;
            }
        }
    // As bestA is smaller than bestB, this first exchange can't move the taxon at bestB.
    SwapPositions(0, bestA);
    SwapPositions(1, bestB);
    int third = 2;
    // Starting at -1 lets a distance of 0 win too, so identical sequences still give a valid third
    // taxon.
    best = -1;
    for (int t = 2; t < n; ++t) {
        const int d = differing(TaxonAt(t), TaxonAt(0)) + differing(TaxonAt(t), TaxonAt(1));
        if (d > best) {
            best = d;
            third = t;
        }
    }
    SwapPositions(2, third);
}

// Adds the taxa from position 3 on, one per round. Each remaining taxon is tried on each edge and
// its three smallest lengths are kept; the taxon whose lengths win is placed on its best edge and
// moved to position t. It needs the tree of MakeStartTree in place, and leaves behind both a full
// tree and a new taxon order.
void TParsimSearchThread::GreedyAddition(bool AMinMini, std::vector<int> *ADepthLimits,
                                         int ASearchFactor)
{
    std::vector<int> edges;
    for (int t = 3; t < n; ++t) {
        const int P = n + t - 2;
        InsertionEdges(t, edges);
        int chosen = -1, chosenEdge = -1;
        int c1 = 0, c2 = 0, c3 = 0;
        int smallest = INT_MAX;
        for (int c = t; c < n; ++c) {
            const int X = TaxonAt(c);
            int s1 = INT_MAX, s2 = INT_MAX, s3 = INT_MAX, edge = -1;
            // Lengths 12, 10, 10, 11 end as s1 = 10, s2 = 10, s3 = 11. On a tie for the smallest
            // the later edge is kept, here the third. There are at least three edges, so none of
            // the three stays at INT_MAX.
            for (int Y : edges) {
                InsertNode(P, X, Y);
                const int L = GetTreeLength();
                RemoveNode(X);
                if (L <= s1) {
                    s3 = s2;
                    s2 = s1;
                    s1 = L;
                    edge = Y;
                } else if (L <= s2) {
                    s3 = s2;
                    s2 = L;
                } else if (L < s3) {
                    s3 = L;
                }
            }
            // The limit comes from the smallest length over all taxa still to be placed, not just
            // the chosen one. A smallest length of 40 with a factor of 2 lets the limited search
            // go on from partial trees of up to 42 steps.
            if (ADepthLimits && s1 < smallest) {
                smallest = s1;
                (*ADepthLimits)[size_t(t)] = s1 + ASearchFactor;
            }
            // The two modes differ only in the first test: min-mini takes the taxon with the
            // smaller shortest length, max-mini the larger. Ties go to the larger second and then
            // third length, where a wrong place costs more: 10, 12, 12 beats 10, 11, 14 in both
            // modes.
            bool better;
            if (chosen < 0)
                better = true;
            else if (s1 != c1)
                better = AMinMini ? s1 < c1 : s1 > c1;
            else if (s2 != c2)
                better = s2 > c2;
            else
                better = s3 > c3;
            if (better) {
                chosen = c;
                chosenEdge = edge;
                c1 = s1;
                c2 = s2;
                c3 = s3;
            }
        }
        // The chosen edge is a node number, not a position, so it stays valid after this exchange.
        SwapPositions(t, chosen);
        InsertNode(P, TaxonAt(t), chosenEdge);
    }
}

int TParsimSearchThread::MakeMinMiniTree(std::vector<int> *ADepthLimits, int ASearchFactor)
{
    GreedyAddition(true, ADepthLimits, ASearchFactor);
    return GetTreeLength();
}

// Only the taxon order is wanted; the tree built on the way has to be replaced by a new start tree
// before the search.
void TParsimSearchThread::OrderByMaxMini()
{
    GreedyAddition(false, nullptr, 0);
}

// Fills for each position the steps that the taxa after it must still add. The sums follow the
// taxon order, so run this after the order is final and again whenever it or the weights change.
void TParsimSearchThread::ComputeLowerBounds()
{
    // A taxon whose set shares no state with the sets of the taxa before
    // it adds at least one step, whatever the tree; the first set of a site
    // adds none, and a set of every state can always be matched.
    const int planes = FLayout.Planes;
    std::vector<TFitchWord> seen(static_cast<size_t>(planes));
    std::vector<int> running(size_t(n), 0);
    for (int k = 0; k < FLayout.Blocks; ++k) {
        std::fill(seen.begin(), seen.end(), 0);
        const int w = FLayout.BlockWeights[k];
        for (int t = 0; t < n; ++t) {
            const TFitchWord *S = States(TaxonAt(t)) + size_t(k) * size_t(planes);
            TFitchWord full = ~TFitchWord(0), meets = 0, any = 0;
            for (int p = 0; p < planes; ++p) {
                full &= S[p];
                meets |= S[p] & seen[size_t(p)];
                any |= seen[size_t(p)];
            }
            // One bit stands for one site: it counts when the set is not full, shares no state
            // with those seen and something was seen before.
            running[size_t(t)] += w * std::popcount(~full & ~meets & any);
            for (int p = 0; p < planes; ++p)
                seen[size_t(p)] |= S[p] & ~full;
        }
    }
    for (int t = 1; t < n; ++t)
        running[size_t(t)] += running[size_t(t - 1)];
    FLowerBounds.assign(size_t(n), 0);
    // If the taxa in order add 0, 1, 2, 0, 3, the running sums are 0, 1, 3, 3, 6 and the bounds 6,
    // 5, 3, 3, 0. The last is 0 because nothing follows.
    for (int t = 0; t < n; ++t)
        FLowerBounds[size_t(t)] = running[size_t(n - 1)] - running[size_t(t)];
}

// Copies the links only; entry k of the node array is joint n + k, the same numbering that SetTree
// reads back.
std::unique_ptr<TTreeData> TParsimSearchThread::CurrentTree() const
{
    auto tree = std::make_unique<TTreeData>(n, false, false, false);
    for (int k = 0; k < n - 1; ++k) {
        tree->NodeArray(k).des1 = FNodes[size_t(n + k)].Des1;
        tree->NodeArray(k).des2 = FNodes[size_t(n + k)].Des2;
    }
    return tree;
}

// Replaces the working tree and puts the taxa back in their input order, so lower bounds of an
// earlier order no longer fit. The records are renewed apart from their index, which leaves the
// root without a parent.
void TParsimSearchThread::SetTree(const TTreeData &ATree)
{
    for (int t = 0; t < n; ++t)
        FTaxonAt[size_t(t)] = t;
    for (TParsimNode &node : FNodes) {
        const int index = node.Index;
        node = TParsimNode{};
        node.Index = index;
    }
    for (int k = 0; k < n - 1; ++k) {
        TParsimNode &p = FNodes[size_t(n + k)];
        p.Des1 = ATree.NodeArray(k).des1;
        p.Des2 = ATree.NodeArray(k).des2;
        FNodes[size_t(p.Des1)].Anc = n + k;
        FNodes[size_t(p.Des2)].Anc = n + k;
        FNodes[size_t(p.Des1)].Sibling = p.Des2;
        FNodes[size_t(p.Des2)].Sibling = p.Des1;
    }
}

// Stores a copy of the tree in place with BestLength as its length, so call it only when that tree
// has this length. Once a positive MaxNoOfTrees is reached further trees are dropped silently; 0
// means no cap. The same topology can be stored twice.
void TParsimSearchThread::AddTree()
{
    if (MaxNoOfTrees > 0 && TreeList->NoOfTrees() >= MaxNoOfTrees)
        return;
    std::unique_ptr<TTreeData> tree = CurrentTree();
    tree->Freq = 1.0;
    tree->Value = BestLength + UninformativeLength();
    TreeList->Add(std::move(tree));
}

// Takes the tree in place as the new best, so it must be called before the last insertion is
// undone. The stored trees are longer and are thrown away.
void TParsimSearchThread::SetNewBest()
{
    BestLength = GetTreeLength();
    TreeList->DeleteAll();
    AddTree();
    OnProgress(Progress());
}

// Collects the trees by topology and writes the list back only when that made it shorter. AMax
// limits how many are kept, and 0 or less means no limit.
void TParsimSearchThread::KeepDistinctTrees(int AMax)
{
    if (TreeList->NoOfTrees() < 2)
        return;
    TPartitionList parts(n, AMax > 0 ? AMax : NoTreeLimit);
    parts.AddTreeList(*TreeList, true);
    if (parts.NoOfTrees() == TreeList->NoOfTrees())
        return;
    parts.GetTreeList(*TreeList);
    // Each tree weighs 1 again after the list is rebuilt, as AddTree gives it.
    for (int i = 0; i < TreeList->NoOfTrees(); ++i)
        TreeList->Items(i)->Freq = 1.0;
    TreeList->SetIsStats(false);
}

// ---------------------------------------------------------------------------
// TBranchBoundSearchThread

TBranchBoundSearchThread::TBranchBoundSearchThread(TTreeList *ATreeList,
                                                   const std::vector<QByteArray> *ASeqList,
                                                   int ANoOfSites, int ANoOfStates,
                                                   QObject *AParent)
    : TParsimSearchThread(ATreeList, ASeqList, ANoOfSites, ANoOfStates, AParent)
{
}

TBranchBoundSearchThread::~TBranchBoundSearchThread()
{
    StopAndWait();
}

// Finds every tree of the smallest length, up to the cap on stored trees. The min-mini tree only
// supplies the first upper bound and is not stored; since equal lengths are accepted, the search
// meets it again if nothing is shorter.
void TBranchBoundSearchThread::Search()
{
    if (n > MaxBranchBoundTaxa)
        RaiseErrorMessage(
            ErrorCodeUnexpected,
            QStringLiteral("Branch-and-bound searches at most %1 taxa, and these data have %2. "
                           "Please use a heuristic search (SPR, TBR, CNI or Min-Mini) instead.")
                .arg(MaxBranchBoundTaxa)
                .arg(n),
            true);
    TreesExamined = 0;
    CallCount = 0;
    TreeList->DeleteAll();
    ChooseFirstThree();
    MakeStartTree();
    BestLength = MakeMinMiniTree();
    OnProgress(0);
    // Three taxa have a single unrooted tree, which is already in place.
    if (n == 3) {
        AddTree();
        TreesExamined = 1;
        OnProgress(100);
        return;
    }
    // The first three taxa stay, and the rest are put in max-mini order, which makes partial trees
    // grow fast. Each later step needs the one before: the bounds need the final order, and the
    // recursion a fresh start tree.
    MakeStartTree();
    OrderByMaxMini();
    ComputeLowerBounds();
    MakeStartTree();
    FPlacements = 0;
    BranchAndBound(3);
    OnProgress(100);
}

// Tries the taxon at position t on each edge of the partial tree and goes deeper while the best
// length can still be matched. The tree is back as it was on return, also after a stop.
void TBranchBoundSearchThread::BranchAndBound(int t)
{
    if (++CallCount % 10000 == 0)
        OnProgress(FPlacements * 100 / 105);
    std::vector<int> edges;
    InsertionEdges(t, edges);
    const int P = n + t - 2;
    const int X = TaxonAt(t);
    for (int Y : edges) {
        InsertNode(P, X, Y);
        const int L = GetTreeLength();
        if (t == n - 1) {
            if (L < BestLength)
                SetNewBest();
            else if (L == BestLength)
                AddTree();
            ++TreesExamined;
        } else if (BestLength - LowerBound(t) >= L) {
            BranchAndBound(t + 1);
        }
        RemoveNode(X);
        // Positions 3, 4 and 5 have 3, 5 and 7 edges, so there are 3 * 5 * 7 = 105 ways to place
        // them, and each finished one is a step of progress. Branches cut earlier are not counted,
        // so the value can stay below 100 until Search reports the end.
        if (t == 5) {
            ++FPlacements;
            OnProgress(FPlacements * 100 / 105);
        }
        if (StopRequested())
            break;
    }
}

// ---------------------------------------------------------------------------
// TCNISearchThread

TCNISearchThread::TCNISearchThread(TTreeList *ATreeList, const std::vector<QByteArray> *ASeqList,
                                   int ANoOfSites, int ANoOfStates, int ASearchLevel,
                                   QObject *AParent)
    : TParsimSearchThread(ATreeList, ASeqList, ANoOfSites, ANoOfStates, AParent),
      FSearchLevel(ASearchLevel)
{
}

TCNISearchThread::~TCNISearchThread()
{
    StopAndWait();
}

// During the rearrangements the distinct trees gathered from finished start trees are counted, not
// the working list.
int TCNISearchThread::GetNoOfTrees() const
{
    return FCNIParts ? FCNIParts->NoOfTrees() : TreeList->NoOfTrees();
}

void TCNISearchThread::Search()
{
    CNISearch();
}

// Measures the tree in place and returns true only when it beats the best. A tie is stored and the
// search goes on. It needs FCNIParts, so it works only inside CNISearch.
bool TCNISearchThread::Evaluate()
{
    const int L = GetTreeLength();
    ++TreesExamined;
    if (L == BestLength) {
        AddTree();
    } else if (L < BestLength) {
        SetNewBest();
        // Trees of the old best length from earlier start trees are longer now.
        FCNIParts->Clear();
        return true;
    }
    return false;
}

// Hangs X with joint J on each listed edge in turn. On success X stays where it made the tree
// shorter; otherwise X and J are free again as on entry. The callers pass this on: true leaves the
// shorter tree in place, false means they have restored the old one.
bool TCNISearchThread::TryOnto(int X, int J, std::initializer_list<int> AOnto)
{
    for (int Y : AOnto) {
        Join(X, J, Y);
        if (Evaluate())
            return true;
        Detach(X);
    }
    return false;
}

// Exchanges the sibling of p with each child of p, the two nearest-neighbour interchanges across
// the edge above p. If p hangs on the root there is nothing to do, since the root can't be freed
// as a joint.
bool TCNISearchThread::Level1(int p)
{
    const int P1 = Node(p).Anc;
    const int P2 = Node(P1).Anc;
    if (P2 < 0)
        return false;
    const int S = Node(p).Sibling;
    Detach(S);
    const int D1 = Node(p).Des1, D2 = Node(p).Des2;
    if (TryOnto(S, P1, {D1, D2}))
        return true;
    Join(S, P1, p);
    return false;
}

bool TCNISearchThread::Level2(int p)
{
    return Block21(p) || Block22(p) || Block23(p) || Block24(p);
}

// A parent p can't be the root's child here: the first two blocks read the links of its
// grandparent and the third frees its parent as a joint.
bool TCNISearchThread::Level3(int p)
{
    if (Node(Node(p).Anc).Anc < 0)
        return false;
    return Block31(p) || Block32(p) || Block33(p);
}

// Takes the two children of B off and puts them back in 10 other ways around A. Both children of p
// must be joints. The edge of B1 is not offered to B2, as that would move B as a whole, which
// Level1 tries at A.
bool TCNISearchThread::Block21(int p)
{
    const int A = Node(p).Des1, B = Node(p).Des2;
    if (A < n || B < n)
        return false;
    const int A1 = Node(A).Des1, A2 = Node(A).Des2;
    const int B1 = Node(B).Des1, B2 = Node(B).Des2;
    // Taking B1 off frees joint B, and taking B2 off then frees p, with A moving up into p's
    // place. The joins reuse the joints in that pairing.
    Detach(B1);
    Detach(B2);
    for (int X : {A1, A2}) {
        Join(B1, p, X);
        if (TryOnto(B2, B, {A1, A2, A, p}))
            return true;
        Detach(B1);
    }
    Join(B1, p, A);
    if (TryOnto(B2, B, {A1, A2}))
        return true;
    Detach(B1);
    Join(B1, p, A);
    Join(B2, B, B1);
    return false;
}

// The same 10 rearrangements going upwards: the sibling of p and the sibling of its parent are
// spread anew over the subtree of p. P2 must not be the root, as it is freed to serve as a joint.
bool TCNISearchThread::Block22(int p)
{
    const int P1 = Node(p).Anc;
    const int P2 = Node(P1).Anc;
    if (P2 < 0 || Node(P2).Anc < 0)
        return false;
    const int S = Node(p).Sibling;
    const int S1 = Node(P1).Sibling;
    Detach(S);
    Detach(S1);
    const int D1 = Node(p).Des1, D2 = Node(p).Des2;
    for (int X : {D1, D2}) {
        Join(S, P1, X);
        // Edge p is missing from the list because S1 would then be back above p, leaving only the
        // interchange of S that Level1 tries.
        if (TryOnto(S1, P2, {D1, D2, S, P1}))
            return true;
        Detach(S);
    }
    Join(S, P1, p);
    if (TryOnto(S1, P2, {D1, D2}))
        return true;
    Detach(S);
    Join(S, P1, p);
    Join(S1, P2, P1);
    return false;
}

// Combines two interchanges on edges that don't touch, above p and above P2, with the edge above
// P1 between them. Two places for S times two for S2 give 4 trees.
bool TCNISearchThread::Block23(int p)
{
    const int P1 = Node(p).Anc;
    const int P2 = Node(P1).Anc;
    if (P2 < 0)
        return false;
    const int P3 = Node(P2).Anc;
    if (P3 < 0 || Node(P3).Anc < 0)
        return false;
    const int S = Node(p).Sibling;
    const int S1 = Node(P1).Sibling;
    const int S2 = Node(P2).Sibling;
    Detach(S);
    Detach(S2);
    const int D1 = Node(p).Des1, D2 = Node(p).Des2;
    for (int X : {D1, D2}) {
        Join(S, P1, X);
        if (TryOnto(S2, P3, {p, S1}))
            return true;
        Detach(S);
    }
    Join(S, P1, p);
    Join(S2, P3, P2);
    return false;
}

// Also pairs two separate interchanges, but on the edges above p and above its parent's sibling
// S1. The subtree p moves beside a child of S1 while S moves beside a child of p, which gives 4
// trees.
bool TCNISearchThread::Block24(int p)
{
    const int P1 = Node(p).Anc;
    const int P2 = Node(P1).Anc;
    if (P2 < 0 || Node(P2).Anc < 0)
        return false;
    const int S = Node(p).Sibling;
    const int S1 = Node(P1).Sibling;
    if (S1 < n)
        return false;
    const int S1a = Node(S1).Des1, S1b = Node(S1).Des2;
    Detach(S);
    Detach(p);
    const int D1 = Node(p).Des1, D2 = Node(p).Des2;
    for (int X : {S1a, S1b}) {
        Join(p, P2, X);
        if (TryOnto(S, P1, {D1, D2}))
            return true;
        Detach(p);
    }
    // Joining p before S matters: S goes on the edge above p, which exists only once p is back in
    // the tree.
    Join(p, P2, S1);
    Join(S, P1, p);
    return false;
}

// Spreads three siblings on the path above p, S, S1 and S2, over the subtree of p. P3 must have a
// parent because all three joints above p are freed.
bool TCNISearchThread::Block31(int p)
{
    const int P1 = Node(p).Anc;
    const int P2 = Node(P1).Anc;
    const int P3 = Node(P2).Anc;
    if (P3 < 0 || Node(P3).Anc < 0)
        return false;
    const int S = Node(p).Sibling;
    const int S1 = Node(P1).Sibling;
    const int S2 = Node(P2).Sibling;
    Detach(S2);
    Detach(S1);
    Detach(S);
    const int D1 = Node(p).Des1, D2 = Node(p).Des2;
    // With S2 beside a child of p there are 5 edges for S1 and then 7 for S, so this part tries 2
    // * 5 * 7 = 70 trees.
    for (int X : {D1, D2}) {
        Join(S2, P3, X);
        for (int Y : {D1, D2, p, S2, P3}) {
            Join(S1, P2, Y);
            if (TryOnto(S, P1, {D1, D2, p, S2, P3, S1, P2}))
                return true;
            Detach(S1);
        }
        Detach(S2);
    }
    // With S2 back above p only 4 more trees are tried, those that put S1 beside a child of p and
    // S on S2 or P3.
    Join(S2, P3, p);
    for (int Y : {D1, D2}) {
        Join(S1, P2, Y);
        if (TryOnto(S, P1, {S2, P3}))
            return true;
        Detach(S1);
    }
    // S2 is still above p from the second part, so two joins complete the old tree, each directly
    // above p and below the one before.
    Join(S1, P2, p);
    Join(S, P1, p);
    return false;
}

// Spreads S and the two children of S1 over the subtree of p, which needs S1 to be a joint. The
// three groups try 56, 14 and 4 trees.
bool TCNISearchThread::Block32(int p)
{
    const int P1 = Node(p).Anc;
    const int P2 = Node(P1).Anc;
    if (Node(P2).Anc < 0)
        return false;
    const int S = Node(p).Sibling;
    const int S1 = Node(P1).Sibling;
    if (S1 < n)
        return false;
    const int S1a = Node(S1).Des1, S1b = Node(S1).Des2;
    Detach(S1a);
    Detach(S1b);
    Detach(S);
    const int D1 = Node(p).Des1, D2 = Node(p).Des2;
    for (int X : {D1, D2}) {
        Join(S1a, P2, X);
        // The edge of S1a is left out, since S1a and S1b would then be together again; the last
        // group handles that case with fewer places for S.
        for (int Y : {D1, D2, p, P2}) {
            Join(S1b, S1, Y);
            if (TryOnto(S, P1, {D1, D2, p, P2, S1a, S1b, S1}))
                return true;
            Detach(S1b);
        }
        Detach(S1a);
    }
    Join(S1a, P2, p);
    for (int Y : {D1, D2}) {
        Join(S1b, S1, Y);
        if (TryOnto(S, P1, {D1, D2, p, P2, S1a, S1b, S1}))
            return true;
        Detach(S1b);
    }
    // S1a still sits above p from the second group and has to come off before it can go beside a
    // child of p.
    Detach(S1a);
    for (int X : {D1, D2}) {
        Join(S1a, P2, X);
        Join(S1b, S1, S1a);
        if (TryOnto(S, P1, {S1a, S1b}))
            return true;
        Detach(S1b);
        Detach(S1a);
    }
    Join(S1a, P2, p);
    Join(S1b, S1, S1a);
    Join(S, P1, p);
    return false;
}

// Works on both sides of p: its sibling S and the children of B are spread over the subtree of A.
// The groups try 60, 4 and 4 trees.
bool TCNISearchThread::Block33(int p)
{
    const int A = Node(p).Des1, B = Node(p).Des2;
    if (A < n || B < n)
        return false;
    const int P1 = Node(p).Anc;
    const int S = Node(p).Sibling;
    const int A1 = Node(A).Des1, A2 = Node(A).Des2;
    const int B1 = Node(B).Des1, B2 = Node(B).Des2;
    Detach(S);
    Detach(B1);
    Detach(B2);
    for (int X : {A1, A2}) {
        Join(S, P1, X);
        for (int Y : {A1, A2, A, S, P1}) {
            Join(B1, p, Y);
            if (TryOnto(B2, B, {A1, A2, A, S, P1, p}))
                return true;
            Detach(B1);
        }
        Detach(S);
    }
    Join(S, P1, A);
    for (int Y : {A1, A2}) {
        Join(B1, p, Y);
        if (TryOnto(B2, B, {S, P1}))
            return true;
        Detach(B1);
    }
    for (int Y : {S, P1}) {
        Join(B1, p, Y);
        if (TryOnto(B2, B, {A1, A2}))
            return true;
        Detach(B1);
    }
    // S is already back above A, where the second part put it, so only the children of B have to
    // follow. B1 goes first because B2 is joined onto its edge.
    Join(B1, p, A);
    Join(B2, B, B1);
    return false;
}

// Uses each tree in TreeList as a start and rearranges it until no level finds a shorter one. The
// starts are moved aside first, because TreeList then gathers the ties of the start under way, and
// FCNIParts the distinct trees, at most 1000, of the finished ones. BestLength carries over from
// start to start.
void TCNISearchThread::CNISearch()
{
    TreesExamined = 0;
    FCNIParts = std::make_unique<TPartitionList>(n, 1000);
    FStartTrees = std::make_unique<TTreeList>();
    MoveTrees(*TreeList, *FStartTrees);
    const int count = FStartTrees->NoOfTrees();
    bool stopped = false;
    for (int s = 0; s < count && !stopped; ++s) {
        SetTree(*FStartTrees->Items(s));
        const int L = GetTreeLength();
        // The first start sets the bound whatever BestLength was. A later start that is longer is
        // not stored but still rearranged, as it may lead to something shorter.
        if (s == 0) {
            BestLength = L;
            AddTree();
        } else if (L < BestLength) {
            SetNewBest();
            FCNIParts->Clear();
        } else if (L == BestLength) {
            AddTree();
        }
        ++TreesExamined;
        // With three taxa there is nothing to rearrange, and the test also keeps n - 3 from being
        // a divisor of 0. The root, the last node, is not visited.
        for (int p = n; n > 3 && p <= 2 * n - 3;) {
            bool improved = FSearchLevel >= 1 && Level1(p);
            if (!improved && FSearchLevel >= 2)
                improved = Level2(p);
            if (!improved && FSearchLevel >= 3)
                improved = Level3(p);
            if (improved) {
                // A shorter tree changes the surroundings of nodes already passed, so the pass
                // begins again. It ends because each restart needs a strictly smaller length.
                p = n;
                continue;
            }
            // Each start has an equal share: with n = 10, the second of 4 starts at its last node
            // 17 gives (1 + 7 / 7) / 4, that is 50 percent.
            OnProgress(int((s + double(p - n) / (n - 3)) / count * 100.0));
            if (StopRequested()) {
                stopped = true;
                break;
            }
            ++p;
        }
        if (stopped)
            break;
        if (TreeList->NoOfTrees() > 0) {
            FCNIParts->AddTreeList(*TreeList, true);
            TreeList->DeleteAll();
        }
    }
    // A stop keeps what the finished start trees gave, or else the trees
    // of the start tree under way.
    if (!stopped || FCNIParts->NoOfTrees() > 0) {
        FCNIParts->GetTreeList(*TreeList);
        TreeList->SetIsStats(false);
        for (int i = 0; i < TreeList->NoOfTrees(); ++i)
            TreeList->Items(i)->Freq = 1.0;
    }
    FStartTrees.reset();
    FCNIParts.reset();
}

// ---------------------------------------------------------------------------
// TRBA_CNISearchThread

TRBA_CNISearchThread::TRBA_CNISearchThread(TTreeList *ATreeList,
                                           const std::vector<QByteArray> *ASeqList, int ANoOfSites,
                                           int ANoOfStates, int ASearchLevel, int ANoOfRandomReps,
                                           QObject *AParent)
    : TCNISearchThread(ATreeList, ASeqList, ANoOfSites, ANoOfStates, ASearchLevel, AParent),
      NoOfRandomReps(std::max(ANoOfRandomReps, 1))
{
}

TRBA_CNISearchThread::~TRBA_CNISearchThread()
{
    StopAndWait();
}

int TRBA_CNISearchThread::GetNoOfTrees() const
{
    return InCNIPhase() ? TCNISearchThread::GetNoOfTrees() : 0;
}

// Adds the taxa in random order, each at the place that makes the partial tree shortest; on a tie
// the first such edge stays. It returns the length without touching BestLength or the list.
int TRBA_CNISearchThread::RandomAdditionTree()
{
    ShuffleTaxa();
    MakeStartTree();
    std::vector<int> edges;
    for (int t = 3; t < n; ++t) {
        const int P = n + t - 2;
        const int X = TaxonAt(t);
        InsertionEdges(t, edges);
        int best = INT_MAX, bestEdge = edges.front();
        for (int Y : edges) {
            InsertNode(P, X, Y);
            const int L = GetTreeLength();
            RemoveNode(X);
            if (L < best) {
                best = L;
                bestEdge = Y;
            }
        }
        InsertNode(P, X, bestEdge);
    }
    return GetTreeLength();
}

// Keeps the first shortest tree of the random additions and rearranges that one. A stop during the
// additions leaves that tree in the list and skips the rearrangements.
void TRBA_CNISearchThread::Search()
{
    TreeList->DeleteAll();
    TreesExamined = 0;
    for (RepIndex = 0; RepIndex < NoOfRandomReps; ++RepIndex) {
        BestLength = RandomAdditionTree();
        if (TreeList->NoOfTrees() == 0)
            AddTree();
        else if (TreeLength() < std::lround(TreeList->Items(0)->Value))
            SetNewBest();
        TreesExamined = RepIndex + 1;
        if (StopRequested())
            return;
    }
    KeepDistinctTrees(NoOfRandomReps);
    // The bound is the kept tree's, not the last one drawn.
    BestLength = int(std::lround(TreeList->Items(0)->Value)) - UninformativeLength();
    if (SearchLevel() > 0)
        CNISearch();
}

// ---------------------------------------------------------------------------
// TMiniMini_CNISearchThread

TMiniMini_CNISearchThread::TMiniMini_CNISearchThread(TTreeList *ATreeList,
                                                     const std::vector<QByteArray> *ASeqList,
                                                     int ANoOfSites, int ANoOfStates,
                                                     int ASearchLevel, int ASearchFactor,
                                                     QObject *AParent)
    : TCNISearchThread(ATreeList, ASeqList, ANoOfSites, ANoOfStates, ASearchLevel, AParent),
      SearchFactor(ASearchFactor)
{
}

TMiniMini_CNISearchThread::~TMiniMini_CNISearchThread()
{
    StopAndWait();
}

int TMiniMini_CNISearchThread::GetNoOfTrees() const
{
    return TCNISearchThread::GetNoOfTrees();
}

// Lowers each limit to what can still reach the best length: with a best of 50, at least 6 steps
// to come and a limit of 47 it becomes 44. Limits only go down, so call it after each improvement.
void TMiniMini_CNISearchThread::LowerDepthLimits()
{
    for (int t = 3; t < n; ++t)
        FDepthLimits[size_t(t)] = std::min(FDepthLimits[size_t(t)], BestLength - LowerBound(t));
}

// Builds the min-mini tree, searches around it within the depth limits and then rearranges the
// trees found. The limits and bounds go with the min-mini taxon order, so the order is not changed
// between the two steps.
void TMiniMini_CNISearchThread::Search()
{
    TreeList->DeleteAll();
    FDepthLimits.assign(size_t(n), INT_MAX);
    TreesExamined = 0;
    CallCount = 0;
    ChooseFirstThree();
    MakeStartTree();
    BestLength = MakeMinMiniTree(&FDepthLimits, SearchFactor);
    ComputeLowerBounds();
    LowerDepthLimits();
    // The min-mini tree has to be stored now, as the start tree below takes its place.
    AddTree();
    OnProgress(0);
    if (n > 3) {
        MakeStartTree();
        FPlacements = 0;
        LimitedSearch(3);
    }
    OnProgress(100);
    FDepthLimits.clear();
    // The min-mini tree itself is met again by the limited search.
    KeepDistinctTrees(0);
    if (SearchLevel() > 0 && !StopRequested())
        CNISearch();
}

// Works as the branch and bound does, but follows a partial tree only up to the limit of its
// position. Trees that pass through a longer stage are missed, so the result need not be the
// shortest; a larger search factor widens the search.
void TMiniMini_CNISearchThread::LimitedSearch(int t)
{
    if (++CallCount % 10000 == 0)
        OnProgress(Progress());
    std::vector<int> edges;
    InsertionEdges(t, edges);
    const int P = n + t - 2;
    const int X = TaxonAt(t);
    for (int Y : edges) {
        InsertNode(P, X, Y);
        const int L = GetTreeLength();
        if (t == n - 1) {
            if (L < BestLength) {
                // The limits are lowered from the new length, so BestLength is set ahead of
                // SetNewBest. The positions above this call use the lowered limits too as soon as
                // it returns.
                BestLength = L;
                LowerDepthLimits();
                SetNewBest();
            } else if (L == BestLength) {
                AddTree();
            }
            ++TreesExamined;
        } else if (FDepthLimits[size_t(t)] >= L) {
            LimitedSearch(t + 1);
        }
        RemoveNode(X);
        if (t == 5) {
            ++FPlacements;
            OnProgress(FPlacements * 100 / 105);
        }
        if (StopRequested())
            break;
    }
}

// ---------------------------------------------------------------------------
// TParsimBootstrap

struct TParsimBootstrap::TState
{
    mutable std::mutex Lock;
    int RepsIssued = 0;
    int Completed = 0;
    // One generator for each replicate, so the numbers a replicate draws don't depend on which
    // thread runs it or when.
    std::vector<TRan1Generator> Generators;
    std::vector<std::unique_ptr<TTreeList>> Results;
};

TParsimBootstrap::TParsimBootstrap(int ANoOfBootReps)
    : NoOfBootReps(std::max(ANoOfBootReps, 0)), F(std::make_unique<TState>())
{
}

TParsimBootstrap::~TParsimBootstrap() = default;

// Must run before the threads do, because it replaces the generators and results they refer to.
void TParsimBootstrap::Start()
{
    std::lock_guard lock(F->Lock);
    F->Generators = NewReplicateGenerators(NoOfBootReps);
    F->Results.clear();
    F->Results.resize(size_t(NoOfBootReps));
    F->RepsIssued = 0;
    F->Completed = 0;
}

// Hands out each number from 0 once and returns -1 when none is left or the caller has stopped. An
// issued replicate that is cut short is not issued again.
int TParsimBootstrap::GetNextRep(bool AStopped)
{
    std::lock_guard lock(F->Lock);
    if (AStopped || F->RepsIssued >= NoOfBootReps)
        return -1;
    return F->RepsIssued++;
}

// Needs no lock: the vector doesn't change after Start, and a replicate number belongs to the one
// thread that received it.
TRan1Generator &TParsimBootstrap::Generator(int ARep)
{
    return F->Generators[size_t(ARep)];
}

bool TParsimBootstrap::AddReplicateTrees(int ARep, const TTreeList &ATrees, TVexaThread &AGate)
{
    // The trees are copied before the lock is involved, so other threads don't wait for it, and
    // the worker may clear its list afterwards.
    std::unique_ptr<TTreeList> copy = ScaledCopy(ATrees);
    return AGate.CommitUnlessPaused(F->Lock, [&] {
        F->Results[size_t(ARep)] = std::move(copy);
        ++F->Completed;
    });
}

int TParsimBootstrap::RepsIssued() const
{
    std::lock_guard lock(F->Lock);
    return F->RepsIssued;
}

int TParsimBootstrap::CompletedReps() const
{
    std::lock_guard lock(F->Lock);
    return F->Completed;
}

// Counts the partitions of the stored replicates and writes each one's support to the nodes of
// ATrees. Percentages rest on the completed replicates, not the requested ones, so a stopped
// bootstrap still gives usable values. Without BootParts it does nothing.
void TParsimBootstrap::Summarize(TTreeList &ATrees)
{
    std::lock_guard lock(F->Lock);
    if (!BootParts)
        return;
    // Clearing first keeps a second call from counting the replicates twice.
    BootParts->Clear();
    for (const auto &result : F->Results)
        if (result)
            for (int i = 0; i < result->NoOfTrees(); ++i)
                BootParts->AddTreeData(*result->Items(i), false);
    BootParts->BuildBootstrapPartitionsText(F->Completed, 0.5);
    BootParts->SortByFrequency();
    ATrees.SetIsStats(true);
    for (int i = 0; i < ATrees.NoOfTrees(); ++i) {
        TTreeData &tree = *ATrees.Items(i);
        const int n = tree.NoOfOTUs();
        std::vector<double> supports;
        BootParts->IndexOfTree(tree.Nodes(), &supports);
        tree.SetIsStats(true);
        // Support k belongs to joint n + k.
        for (size_t k = 0; k < supports.size(); ++k)
            tree.SetStats(n + int(k), supports[k]);
    }
}

// ---------------------------------------------------------------------------
// Bootstrap masters

namespace {

// Runs replicates on AWorker until none is left or it must stop; a
// replicate cut short adds nothing.
void ReplicateLoop(TParsimSearchThread &AWorker, TParsimBootstrap &ABoot,
                   TParsimSearchThread &AMaster, const std::function<void()> &AOnDone)
{
    for (;;) {
        const int rep = ABoot.GetNextRep(AMaster.Terminated() || AWorker.Terminated());
        if (rep < 0)
            break;
        // One generator serves both the resampling and the search's own random choices, so it has
        // to be set before the search starts.
        TRan1Generator &random = ABoot.Generator(rep);
        AWorker.ResampleSites(random);
        AWorker.SetRandomGenerator(&random);
        try {
            AWorker.DoSearch();
        } catch (const EVexaStopped &) {
            break;
        }
        AWorker.SetRandomGenerator(nullptr);
        // A search can also end early without an exception, and its unfinished trees must not be
        // counted.
        if (AWorker.Terminated() || AMaster.Terminated())
            break;
        if (!ABoot.AddReplicateTrees(rep, *AWorker.TreeList, AMaster))
            break;
        AWorker.TreeList->DeleteAll();
        if (AOnDone)
            AOnDone();
    }
    AWorker.SetRandomGenerator(nullptr);
}

// The replicates of a master on ACount threads (the master's own
// included): the others run workers of the master's kind made by ANewWorker.
void RunReplicates(TParsimSearchThread &AMaster, TParsimBootstrap &ABoot, int ACount,
                   const TParsimSearchThread::TWorkerFactory &ANewWorker,
                   const std::function<void()> &AOnDone)
{
    ABoot.Start();
    std::vector<std::unique_ptr<TParsimSearchThread>> workers;
    // Starts at 1 because the calling thread does a share itself. With ACount 1 no worker is made
    // and ANewWorker may be empty.
    for (int i = 1; i < ACount; ++i) {
        workers.push_back(ANewWorker());
        workers.back()->MaxNoOfTrees = AMaster.MaxNoOfTrees;
        workers.back()->ClassifySites();
    }
    std::mutex errorLock;
    std::exception_ptr error;
    // Sized once, as atomics can't be moved when a vector grows.
    std::vector<std::atomic<bool>> done(workers.size());
    std::vector<std::thread> threads;
    for (size_t i = 0; i < workers.size(); ++i) {
        done[i].store(false);
        // The index is captured by value because the loop goes on changing it. The rest is
        // captured by reference, which holds because the threads are joined before this function
        // returns.
        threads.emplace_back([&, i] {
            try {
                ReplicateLoop(*workers[i], ABoot, AMaster, nullptr);
            } catch (...) {
                std::lock_guard lock(errorLock);
                if (!error)
                    error = std::current_exception();
            }
            done[i].store(true);
        });
    }
    try {
        ReplicateLoop(AMaster, ABoot, AMaster, AOnDone);
    } catch (...) {
        std::lock_guard lock(errorLock);
        if (!error)
            error = std::current_exception();
    }
    // The workers end with the replicates; a stop or a failure ends them
    // at their search's next check.
    for (;;) {
        bool all = true;
        for (const auto &flag : done)
            all = all && flag.load();
        if (all)
            break;
        bool failed;
        {
            std::lock_guard lock(errorLock);
            failed = bool(error);
        }
        if (AMaster.Terminated() || failed)
            for (auto &worker : workers)
                worker->RequestTermination();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        // Workers get no callback, so progress is reported from this thread alone, also while it
        // waits.
        if (AOnDone)
            AOnDone();
    }
    for (std::thread &thread : threads)
        thread.join();
    if (error)
        std::rethrow_exception(error);
}

} // namespace

void TParsimSearchThread::ReportBootRows(const TParsimBootstrap &ABoot, const QString &AName,
                                         const QString &AFormat)
{
    if (!Relay())
        return;
    const int issued = std::min(ABoot.RepsIssued(), ABoot.NoOfBootReps);
    // This row name shows the replicates handed out; other names show those completed. With 30 of
    // 120 the percentage is 25, and with none requested it is 100.
    const int shown = AName == QLatin1String("Bootstrap Rep #") ? issued : ABoot.CompletedReps();
    const int percent =
        ABoot.NoOfBootReps > 0 ? int(double(shown) / ABoot.NoOfBootReps * 100.0) : 100;
    Relay()->ReportPercentAndStatus(percent, AName, AFormat.arg(shown).arg(ABoot.NoOfBootReps));
}

void TParsimSearchThread::BootstrapReplicates(TParsimBootstrap &ABoot, int AThreads,
                                              const TWorkerFactory &ANewWorker,
                                              const QString &AName, const QString &AFormat)
{
    if (StopRequested())
        return;
    // The master runs replicates in its own TreeList, so the trees of the real data wait here and
    // come back before the supports are written to them.
    TTreeList held;
    MoveTrees(*TreeList, held);
    ShowProgress = false;
    const auto report = [&] { ReportBootRows(ABoot, AName, AFormat); };
    RunReplicates(*this, ABoot, AThreads, ANewWorker, report);
    report();
    TreeList->DeleteAll();
    MoveTrees(held, *TreeList);
    ABoot.Summarize(*TreeList);
    // An empty vector sets the weights back to 1, which also drops what the last replicate cached.
    SetSiteWeights({});
}

// Lowers the count to what fits in memory, but not below 1. If the limit is 2.5 times the need of
// a thread, a request for 4 gives 2. A negative limit means it is unknown and is ignored.
int ParsimThreadsWithinMemory(int ARequested, double AMemLimit)
{
    int count = std::max(ARequested, 1);
    if (AMemLimit >= 0.0 && count * ParsimMemoryPerThread > AMemLimit)
        count = int(std::trunc(AMemLimit / ParsimMemoryPerThread));
    return std::max(count, 1);
}

TBootstrapBranchBoundSearchThread::TBootstrapBranchBoundSearchThread(
    TTreeList *ATreeList, const std::vector<QByteArray> *ASeqList, int ANoOfSites, int ANoOfStates,
    int ANoOfBootReps, int AMemPercent, QObject *AParent)
    : TBranchBoundSearchThread(ATreeList, ASeqList, ANoOfSites, ANoOfStates, AParent),
      Boot(ANoOfBootReps)
{
    FNoOfThreads = ParsimBootstrapThreads(GetNumberOfProcessors() - 1, FMemLimit, AMemPercent);
}

TBootstrapBranchBoundSearchThread::~TBootstrapBranchBoundSearchThread()
{
    StopAndWait();
}

// Ignored while the thread runs. The memory limit is the one measured at construction, not the
// present one.
void TBootstrapBranchBoundSearchThread::SetNoOfThreads(int AValue)
{
    if (!isRunning())
        FNoOfThreads = ParsimThreadsWithinMemory(AValue, FMemLimit);
}

void TBootstrapBranchBoundSearchThread::Search()
{
    TBranchBoundSearchThread::Search();
    const std::vector<QByteArray> *seqs = SeqList();
    // The width can be passed on as the number of states, because the constructor turns 8 into 8
    // and 32 into 32. The values are captured by copy so that workers don't depend on the master's
    // fields.
    const int sites = NoOfSites(), width = StateWidth();
    BootstrapReplicates(
        Boot, FNoOfThreads,
        [seqs, sites, width] {
            return std::make_unique<TBranchBoundSearchThread>(nullptr, seqs, sites, width);
        },
        QStringLiteral("Bootstrap Rep #"), QStringLiteral("%1 of %2"));
}

TBootstrapMiniMini_CNISearchThread::TBootstrapMiniMini_CNISearchThread(
    TTreeList *ATreeList, const std::vector<QByteArray> *ASeqList, int ANoOfSites, int ANoOfStates,
    int ANoOfBootReps, int ASearchFactor, int ASearchLevel, int AMemPercent, QObject *AParent)
    : TMiniMini_CNISearchThread(ATreeList, ASeqList, ANoOfSites, ANoOfStates, ASearchLevel,
                                ASearchFactor, AParent),
      Boot(ANoOfBootReps)
{
    FNoOfThreads = ParsimBootstrapThreads(GetNumberOfProcessors() - 1, FMemLimit, AMemPercent);
}

TBootstrapMiniMini_CNISearchThread::~TBootstrapMiniMini_CNISearchThread()
{
    StopAndWait();
}

void TBootstrapMiniMini_CNISearchThread::SetNoOfThreads(int AValue)
{
    if (!isRunning())
        FNoOfThreads = ParsimThreadsWithinMemory(AValue, FMemLimit);
}

void TBootstrapMiniMini_CNISearchThread::Search()
{
    ShowProgress = false;
    TMiniMini_CNISearchThread::Search();
    const std::vector<QByteArray> *seqs = SeqList();
    // The workers use the master's level and factor, so replicates are searched as thoroughly as
    // the real data.
    const int sites = NoOfSites(), width = StateWidth(), level = SearchLevel(),
              factor = SearchFactor;
    BootstrapReplicates(
        Boot, FNoOfThreads,
        [=] {
            return std::make_unique<TMiniMini_CNISearchThread>(nullptr, seqs, sites, width, level,
                                                               factor);
        },
        QStringLiteral("Bootstrap Rep #"), QStringLiteral("%1 of %2"));
}

TBootstrapRBA_CNISearchThread::TBootstrapRBA_CNISearchThread(
    TTreeList *ATreeList, const std::vector<QByteArray> *ASeqList, int ANoOfSites, int ANoOfStates,
    int ASearchLevel, int ANoOfRandomReps, int ANoOfBootReps, QObject *AParent)
    : TRBA_CNISearchThread(ATreeList, ASeqList, ANoOfSites, ANoOfStates, ASearchLevel,
                           ANoOfRandomReps, AParent),
      Boot(ANoOfBootReps)
{
}

TBootstrapRBA_CNISearchThread::~TBootstrapRBA_CNISearchThread()
{
    StopAndWait();
}

void TBootstrapRBA_CNISearchThread::Search()
{
    ShowProgress = false;
    TRBA_CNISearchThread::Search();
    // One thread means the master runs the replicates itself, so no factory is needed.
    BootstrapReplicates(Boot, 1, nullptr, QStringLiteral("Bootstraps Completed"),
                        QStringLiteral("%1 / %2"));
}
