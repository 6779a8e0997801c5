/*
 * Collects trees as sets of splits, counts how often splits and shapes occur, and builds trees
 * back from them. Decompose first breaks an added tree into splits in the shared work slots; these
 * are looked up or appended in FPartitions, and their sorted indices form the shape kept in
 * FTopologies. Two hash indexes map contents to positions in these vectors, so stored splits must
 * keep their places and FTopologyIndex is rebuilt when shapes are reordered. Building a tree goes
 * the other way: TSplitJoiner joins pairs of taxa, guided by the splits.
 */
#include "datamodel/PartitionList.h"

#include "datamodel/Partition.h"
#include "datamodel/TreeList.h"
#include "foundation/VexaFormat.h"
#include "foundation/VexaStrings.h"

#include <array>
#include <bit>
#include <cmath>

namespace {

// The state of building a tree by joining pairs of taxa under a set of
// splits: each taxon's current node, the removed taxa, and for each split
// the number of taxa still present on either side.
class TSplitJoiner
{
public:
    TSplitJoiner(int ANoOfOTUs, std::vector<const TPartition *> ASplits)
        : n(ANoOfOTUs), FSplits(std::move(ASplits)), FRep(size_t(n)),
          FRemoved(size_t((n + 31) / 32), 0u), FCount(FSplits.size()), FDone(FSplits.size(), false)
    {
        for (int t = 0; t < n; ++t)
            FRep[size_t(t)] = t;
        // Element 0 counts the taxa whose bit is clear and element 1 those whose bit is set, so a
        // side number can serve as the index.
        for (size_t s = 0; s < FSplits.size(); ++s) {
            const int ones = FSplits[s]->CountOnes();
            FCount[s] = {n - ones, ones};
        }
        for (size_t s = 0; s < FSplits.size(); ++s)
            FActive.push_back(int(s));
    }

    int Count(int s, int side) const { return FCount[size_t(s)][size_t(side)]; }
    bool Done(int s) const { return FDone[size_t(s)]; }
    // Only marks the split; it leaves FActive at the next Join, so a loop over Active() may call
    // this.
    void SetDone(int s) { FDone[size_t(s)] = true; }
    const std::vector<int> &Active() const { return FActive; }

    // The first two taxa still present on ASide of split s (-1 for ASplit < 0:
    // of all taxa).
    bool FirstTwo(int s, int ASide, int &A, int &B) const
    {
        A = B = -1;
        const size_t words = FRemoved.size();
        for (size_t w = 0; w < words; ++w) {
            // Starts from the taxa still present and narrows them to the wanted side.
            quint32 bits = ~FRemoved[w];
            if (s >= 0) {
                const quint32 word = FSplits[size_t(s)]->Words()[w];
                bits &= ASide == 1 ? word : ~word;
            }
            // The complements above also set the bits past the last taxon, which would be returned
            // as taxa that do not exist.
            if (w == words - 1 && n % 32 != 0)
                bits &= (1u << (n % 32)) - 1u;
            while (bits != 0) {
                const int t = int(w * 32) + std::countr_zero(bits);
                // Clears the lowest set bit, so the taxa come out in ascending order.
                bits &= bits - 1;
                if (A < 0) {
                    A = t;
                } else {
                    B = t;
                    return true;
                }
            }
        }
        return false;
    }

    // Join k of taxa a and b: node n+k gets their current nodes; a stands
    // for the new node from now on and b is gone. With ASeparate, a split
    // that puts a and b on different sides can no longer be used.
    void Join(TTreeData &ATree, int k, int a, int b, bool ASeparate)
    {
        // With n = 5, joining taxa 1 and 3 at k = 0 makes node 5 from leaves 1 and 3. Joining 0
        // and 1 at k = 1 then makes node 6 from leaf 0 and node 5.
        ATree.NodeArray(k) = TNodeInfo{FRep[size_t(a)], FRep[size_t(b)]};
        FRep[size_t(a)] = n + k;
        FRemoved[size_t(b >> 5)] |= 1u << (b & 31);
        size_t kept = 0;
        for (int s : FActive) {
            if (FDone[size_t(s)])
                continue;
            const TPartition &split = *FSplits[size_t(s)];
            const int sideB = split.Bit(b) ? 1 : 0;
            if (ASeparate && (split.Bit(a) ? 1 : 0) != sideB) {
                FDone[size_t(s)] = true;
                continue;
            }
            // Only b leaves its side; a stays present and now represents the joined pair.
            --FCount[size_t(s)][size_t(sideB)];
            // Packing the remaining splits in place keeps their order, which is their priority.
            FActive[kept++] = s;
        }
        FActive.resize(kept);
    }

private:
    // Members are initialised in order of declaration. The vectors below take their sizes from n
    // and FSplits, so these two must stay first.
    const int n;
    std::vector<const TPartition *> FSplits;
    std::vector<int> FRep;
    std::vector<quint32> FRemoved;
    std::vector<std::array<int, 2>> FCount;
    std::vector<bool> FDone;
    // The splits not done, in their order of use.
    std::vector<int> FActive;
};

// Descending by frequency with the partitioning that decides the order of
// equal frequencies (Hoare's scheme, middle pivot).
void SortByDescendingFreq(std::vector<int> &AOrder, const std::vector<double> &AFreq, int lo,
                          int hi)
{
    while (lo < hi) {
        // The pivot and the exchange of equal elements settle the order of ties: frequencies 0.5,
        // 0.9, 0.5 give the order 1, 2, 0, where a stable sort would give 1, 0, 2.
        // BuildConsensusTree uses the splits in this order, so another sort could change its tree.
        const double pivot = AFreq[size_t(AOrder[size_t((lo + hi) / 2)])];
        int i = lo - 1;
        int j = hi + 1;
        while (true) {
            // Both scans stop at values equal to the pivot, which keeps them inside the range.
            do
                ++i;
            while (AFreq[size_t(AOrder[size_t(i)])] > pivot);
            do
                --j;
            while (AFreq[size_t(AOrder[size_t(j)])] < pivot);
            if (i >= j)
                break;
            std::swap(AOrder[size_t(i)], AOrder[size_t(j)]);
        }
        // The left part is sorted by recursion and the right part by the next round of the loop.
        if (i - 1 > lo)
            SortByDescendingFreq(AOrder, AFreq, lo, i - 1);
        if (j + 1 < hi)
            lo = j + 1;
        else
            break;
    }
}

QString PercentText(double AValue)
{
    // "%.0f%%": halves go to the even neighbour.
    return QString::number(RoundHalfToEven(AValue)) + QLatin1Char('%');
}

} // namespace

TPartitionList::TPartitionList(int ANoOfOTUs, int AMaxNoOfTrees)
    : FNoOfOTUs(qMax(ANoOfOTUs, 0)), FMaxNoOfTrees(qMax(AMaxNoOfTrees, 0)),
      FWorkTopology(std::make_unique<TTopology>(FNoOfOTUs)),
      FTerminalLengths(size_t(FNoOfOTUs), 0.0)
{
    // A binary tree of n taxa has n - 3 inner branches once its root is ignored, so there is one
    // work slot for each, and none for three taxa or fewer.
    const int slotCount = qMax(FNoOfOTUs - 3, 0);
    for (int k = 0; k < slotCount; ++k) {
        FWork.push_back(std::make_unique<TPartition>());
        FWork.back()->SetNoOfOTUs(FNoOfOTUs);
    }
    FWorkNode.assign(size_t(slotCount), -1);
}

TPartitionList::~TPartitionList() = default;

void TPartitionList::Clear()
{
    FTopologies.clear();
    FPartitions.clear();
    FPartitionIndex.clear();
    FTopologyIndex.clear();
    // The terminal lengths need no reset: with a total weight of 0 the old values count for
    // nothing in the next mean.
    FTotalWeight = 0.0;
}

// Splits and shapes become new objects owned by this list. They keep their positions, so the hash
// indexes can be copied unchanged.
void TPartitionList::CopyFrom(const TPartitionList &ASource)
{
    if (&ASource == this)
        return;
    Information = ASource.Information;
    ValueName = ASource.ValueName;
    Value2Name = ASource.Value2Name;
    FreqName = ASource.FreqName;
    StatsName = ASource.StatsName;
    DistanceMatrix = ASource.DistanceMatrix;
    OTUNames = ASource.OTUNames;
    isRooted = ASource.isRooted;
    FNoOfOTUs = ASource.FNoOfOTUs;
    FMaxNoOfTrees = ASource.FMaxNoOfTrees;
    FRootSlot = ASource.FRootSlot;
    FRootChildX = ASource.FRootChildX;
    FTotalWeight = ASource.FTotalWeight;
    FWork.clear();
    for (const auto &p : ASource.FWork) {
        FWork.push_back(std::make_unique<TPartition>());
        FWork.back()->Assign(*p);
    }
    FWorkNode = ASource.FWorkNode;
    FWorkTopology = std::make_unique<TTopology>(FNoOfOTUs);
    FWorkTopology->Assign(*ASource.FWorkTopology);
    FTerminalLengths = ASource.FTerminalLengths;
    FPartitions.clear();
    for (const auto &p : ASource.FPartitions) {
        FPartitions.push_back(std::make_unique<TPartition>());
        FPartitions.back()->Assign(*p);
    }
    FPartitionIndex = ASource.FPartitionIndex;
    FTopologies.clear();
    for (const auto &t : ASource.FTopologies) {
        FTopologies.push_back(std::make_unique<TTopology>(FNoOfOTUs));
        FTopologies.back()->Assign(*t);
    }
    FTopologyIndex = ASource.FTopologyIndex;
}

// Different splits can share a hash, so the bits are compared as well. Only splits before ALimit
// are considered; the lowest matching index is returned, or -1.
int TPartitionList::FindPartition(const TPartition &AKey, int ALimit) const
{
    const auto range = FPartitionIndex.equal_range(AKey.Hash());
    int best = -1;
    for (auto it = range.first; it != range.second; ++it)
        if (it->second < ALimit && (best < 0 || it->second < best) &&
            FPartitions[size_t(it->second)]->Equals(AKey))
            best = it->second;
    return best;
}

// AIndices must be in ascending order, as in the stored shapes. The size given to the key does not
// matter, because the hash covers only Indices.
int TPartitionList::FindTopology(const std::vector<qint32> &AIndices) const
{
    TTopology key(0);
    key.Indices = AIndices;
    const auto range = FTopologyIndex.equal_range(key.Hash());
    int best = -1;
    for (auto it = range.first; it != range.second; ++it)
        if ((best < 0 || it->second < best) && FTopologies[size_t(it->second)]->Indices == AIndices)
            best = it->second;
    return best;
}

// Does not look for an equal split; the callers do that first. The result is the position that
// shapes use to refer to the split.
int TPartitionList::AppendPartition(const TPartition &ASource, double AFreq, double AMeanBLen)
{
    auto p = std::make_unique<TPartition>();
    p->Assign(ASource);
    p->Freq = AFreq;
    p->MeanBLen = AMeanBLen;
    const int index = NoOfPartitions();
    FPartitionIndex.emplace(p->Hash(), index);
    FPartitions.push_back(std::move(p));
    return index;
}

void TPartitionList::AppendTopology(const TTopology &ASource)
{
    auto t = std::make_unique<TTopology>(FNoOfOTUs);
    t->Assign(ASource);
    // The count is read before the new shape is added, so it equals the shape's position.
    FTopologyIndex.emplace(t->Hash(), NoOfTrees());
    FTopologies.push_back(std::move(t));
}

// Needed after shapes change places, because the index stores positions.
void TPartitionList::RebuildTopologyIndex()
{
    FTopologyIndex.clear();
    for (int i = 0; i < NoOfTrees(); ++i)
        FTopologyIndex.emplace(FTopologies[size_t(i)]->Hash(), i);
}

// Fills the work slots with the tree's splits, or returns false for nodes that do not form one
// binary tree. Leaves are 0 to n - 1, and inner node v has its children in ANodes[v - n]. Trees of
// two or three taxa have no inner splits, so only their node count is checked. The slots are
// scratch space, and a failed call may leave them cleared.
bool TPartitionList::Decompose(const std::vector<TNodeInfo> &ANodes)
{
    const int n = FNoOfOTUs;
    if (n < 4 || int(ANodes.size()) != n - 1)
        return n >= 2 && n < 4 && int(ANodes.size()) == n - 1;
    for (auto &p : FWork)
        p->Reset();
    const int rootNode = 2 * n - 2;
    const int nodeCount = 2 * n - 1;
    for (const TNodeInfo &p : ANodes)
        if (p.des1 < 0 || p.des1 >= nodeCount || p.des2 < 0 || p.des2 >= nodeCount)
            return false;
    // The root must be the last node, nobody's child.
    for (const TNodeInfo &p : ANodes)
        if (p.des1 == rootNode || p.des2 == rootNode)
            return false;
    const TNodeInfo root = ANodes[size_t(n - 2)];
    int X;
    // The two branches at the root are one split once the root is ignored, so one child, X, gets
    // no slot. If the other child is a leaf, X has to be the inner one: its split would only set
    // that leaf apart. Of two inner children, the one numbered 2n - 3 is preferred, as it has no
    // slot of its own.
    if (root.des1 < n)
        X = root.des2;
    else if (root.des2 < n)
        X = root.des1;
    else
        X = root.des1 == 2 * n - 3 ? root.des1 : root.des2;
    // Two leaves under the root cannot make a tree of four or more taxa.
    if (X < n)
        return false;
    FRootChildX = X;
    FRootSlot = X - n;
    // Slots run from 0 to n - 4, so node 2n - 3 takes the one that X leaves free. With n = 5 and X
    // = 5, node 7 uses slot 0 and node 6 uses slot 1.
    auto slotOf = [&](int v) { return v == 2 * n - 3 ? FRootSlot : v - n; };

    // Children before parents, by an explicit walk from the root.
    std::vector<int> order;
    order.reserve(size_t(n));
    std::vector<bool> seen(size_t(nodeCount), false);
    std::vector<int> stack{rootNode};
    seen[size_t(rootNode)] = true;
    while (!stack.empty()) {
        const int v = stack.back();
        stack.pop_back();
        order.push_back(v);
        const TNodeInfo &p = ANodes[size_t(v - n)];
        for (int c : {p.des1, p.des2}) {
            // Meeting a node twice means a shared child or a cycle; without this test a cycle
            // would keep the walk going.
            if (seen[size_t(c)])
                return false;
            seen[size_t(c)] = true;
            if (c >= n)
                stack.push_back(c);
        }
    }
    // A lower count means that some inner nodes cannot be reached from the root.
    if (int(order.size()) != n - 1)
        return false;
    // Going backwards through the walk completes the sets of the children before their parent
    // unites them.
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        const int v = *it;
        if (v == rootNode || v == X)
            continue;
        TPartition &set = *FWork[size_t(slotOf(v))];
        const TNodeInfo &p = ANodes[size_t(v - n)];
        for (int c : {p.des1, p.des2}) {
            if (c < n)
                set.SetBit(c, true);
            else
                set.UnionWith(*FWork[size_t(slotOf(c))]);
        }
        FWorkNode[size_t(slotOf(v))] = v;
    }
    // Clearing the last taxon's bit removes the influence of the root's position, so equal splits
    // from differently rooted trees compare equal.
    for (auto &p : FWork)
        p->Normalize(n - 1);
    return true;
}

void TPartitionList::UpdateTerminalLengths(const TTreeData &ATree, double AEarlierWeight,
                                           double AWeight)
{
    // This is a running weighted mean: length 0.2 with an earlier weight of 3 and a new length of
    // 0.6 with weight 1 give (0.6 + 0.6) / 4 = 0.3.
    const double total = AEarlierWeight + AWeight;
    if (total <= 0.0)
        return;
    for (int t = 0; t < FNoOfOTUs; ++t)
        FTerminalLengths[size_t(t)] =
            (FTerminalLengths[size_t(t)] * AEarlierWeight + ATree.BLen(t) * AWeight) / total;
}

bool TPartitionList::AddTree(const std::vector<TNodeInfo> &ANodes, double AWeight, double AValue,
                             const TTreeData *ALengths, bool AUniqueOnly)
{
    const double earlier = FTotalWeight;
    if (!Decompose(ANodes))
        return false;
    const int slotCount = int(FWork.size());
    // Splits appended for this tree lie at or past this index and are left out of the search.
    const int before = NoOfPartitions();
    bool newSplit = false;
    std::vector<int> slotIndex(size_t(slotCount), -1);
    auto mean = [](double AOld, double AOldFreq, double ALength, double AWeight) {
        const double total = AOldFreq + AWeight;
        return total > 0.0 ? (ALength * AWeight + AOld * AOldFreq) / total : AOld;
    };
    for (int k = 0; k < slotCount; ++k) {
        const TPartition &work = *FWork[size_t(k)];
        const double length = ALengths ? ALengths->BLen(FWorkNode[size_t(k)]) : 0.0;
        int index = FindPartition(work, before);
        if (index >= 0) {
            TPartition &p = *FPartitions[size_t(index)];
            // In unique mode nothing is counted yet, because the tree may still prove to be a
            // repeat.
            if (!AUniqueOnly) {
                // The mean uses the old Freq as the weight of the old length, so it has to be
                // updated before Freq grows.
                if (ALengths)
                    p.MeanBLen = mean(p.MeanBLen, p.Freq, length, AWeight);
                p.Freq += AWeight;
            }
        } else {
            // In unique mode a new split starts at frequency 0 and gets its weight in the loop
            // further down.
            index = AppendPartition(work, AUniqueOnly ? 0.0 : AWeight, ALengths ? length : 0.0);
            newSplit = true;
        }
        FWorkTopology->Indices[size_t(k)] = index;
        slotIndex[size_t(k)] = index;
    }
    // Sorting makes the shape independent of how the tree numbered its nodes.
    std::sort(FWorkTopology->Indices.begin(), FWorkTopology->Indices.end());

    // A shape with a split that was not in the list cannot be stored yet, so the search is
    // skipped.
    const int match = newSplit ? -1 : FindTopology(FWorkTopology->Indices);
    bool stored = false;
    // A full list takes no new shapes, but the tree's splits and weight still count. In this mode
    // the result is true only if a shape was appended, so false does not mean that the tree was
    // ignored.
    if (!AUniqueOnly) {
        if (match >= 0) {
            FTopologies[size_t(match)]->Freq += AWeight;
        } else if (NoOfTrees() < FMaxNoOfTrees) {
            FWorkTopology->Freq = AWeight;
            FWorkTopology->Value = AValue;
            AppendTopology(*FWorkTopology);
            stored = true;
        }
    } else {
        // A match implies that no split was appended, so returning here leaves the stored counts,
        // means and total weight as they were.
        if (match >= 0)
            return false;
        if (NoOfTrees() < FMaxNoOfTrees) {
            FWorkTopology->Freq = AWeight;
            FWorkTopology->Value = AValue;
            AppendTopology(*FWorkTopology);
        }
        for (int k = 0; k < slotCount; ++k) {
            TPartition &p = *FPartitions[size_t(slotIndex[size_t(k)])];
            if (ALengths)
                p.MeanBLen =
                    mean(p.MeanBLen, p.Freq, ALengths->BLen(FWorkNode[size_t(k)]), AWeight);
            p.Freq += AWeight;
        }
        stored = true;
    }
    if (ALengths)
        UpdateTerminalLengths(*ALengths, earlier, AWeight);
    FTotalWeight += AWeight;
    return stored;
}

bool TPartitionList::AddTreeNodes(const std::vector<TNodeInfo> &ANodes, double AValue)
{
    return AddTree(ANodes, 1.0, AValue, nullptr, false);
}

bool TPartitionList::AddTreeData(const TTreeData &ATree, bool AUniqueOnly)
{
    if (ATree.NoOfOTUs() != FNoOfOTUs)
        return false;
    // The tree's own Freq is its weight. A tree without branch lengths is counted but leaves the
    // existing means alone.
    return AddTree(ATree.Nodes(), ATree.Freq, ATree.Value, ATree.isBLen() ? &ATree : nullptr,
                   AUniqueOnly);
}

void TPartitionList::AddTreeList(const TTreeList &AList, bool AUniqueOnly)
{
    if (AList.NoOfOTUs() != FNoOfOTUs)
        return;
    // A tree that is rejected does not stop the ones after it.
    for (int i = 0; i < AList.NoOfTrees(); ++i)
        AddTreeData(*AList.Items(i), AUniqueOnly);
}

// Looks the tree up without adding it, although the work slots are overwritten.
int TPartitionList::IndexOfTree(const std::vector<TNodeInfo> &ANodes, std::vector<double> *AValues)
{
    const int n = FNoOfOTUs;
    if (!Decompose(ANodes))
        return -1;
    const int slotCount = int(FWork.size());
    std::vector<int> found(size_t(slotCount), -1);
    bool all = true;
    for (int k = 0; k < slotCount; ++k) {
        found[size_t(k)] = FindPartition(*FWork[size_t(k)], NoOfPartitions());
        all = all && found[size_t(k)] >= 0;
    }
    // The values are filled in even if the tree itself is not found: entry v - n is the frequency
    // of the split at inner node v, or 0 if the list does not have it. The root has no entry.
    if (AValues && n >= 4) {
        AValues->assign(size_t(n - 2), 0.0);
        for (int k = 0; k < slotCount; ++k) {
            const int v = FWorkNode[size_t(k)];
            (*AValues)[size_t(v - n)] =
                found[size_t(k)] >= 0 ? FPartitions[size_t(found[size_t(k)])]->Freq : 0.0;
        }
        const TNodeInfo root = ANodes[size_t(n - 2)];
        // This child has no slot, but its branch is the same split as that of the other root
        // child, so it takes that child's value. If the other child is a leaf the value is 0.
        const int other = FRootChildX == root.des1 ? root.des2 : root.des1;
        double value = 0.0;
        if (root.des1 >= n && root.des2 >= n)
            value = (*AValues)[size_t(other - n)];
        (*AValues)[size_t(FRootChildX - n)] = value;
    }
    if (!all)
        return -1;
    std::vector<qint32> indices(found.begin(), found.end());
    std::sort(indices.begin(), indices.end());
    return FindTopology(indices);
}

std::unique_ptr<TTreeData> TPartitionList::MakeTreeData(int i) const
{
    if (i < 0 || i >= NoOfTrees())
        return nullptr;
    const int n = FNoOfOTUs;
    const TTopology &topology = *FTopologies[size_t(i)];
    auto tree = std::make_unique<TTreeData>(n, true, false, true);
    tree->Freq = topology.Freq;
    tree->Value = topology.Value;
    tree->Value2 = topology.Value2;
    if (n < 2)
        return tree;
    std::vector<const TPartition *> splits;
    for (qint32 index : topology.Indices)
        splits.push_back(FPartitions[size_t(index)].get());
    TSplitJoiner joiner(n, splits);
    // With n = 5 and the splits {0,1} and {0,1,2}, the first join makes node 5 from 0 and 1. This
    // leaves 0 and 2 on the "1" side of the second split, which gives node 6 from node 5 and leaf
    // 2. The last two joins add leaf 3 and then leaf 4.
    for (int k = 0; k <= n - 2; ++k) {
        int a = -1;
        int b = -1;
        // The n - 3 splits direct the first n - 3 joins, one each; the three taxa left after that
        // need no split.
        if (k <= n - 4) {
            for (int s : joiner.Active()) {
                const int side = joiner.Count(s, 1) == 2 ? 1 : (joiner.Count(s, 0) == 2 ? 0 : -1);
                if (side >= 0) {
                    joiner.SetDone(s);
                    joiner.FirstTwo(s, side, a, b);
                    break;
                }
            }
        }
        if (a < 0 || b < 0)
            joiner.FirstTwo(-1, 0, a, b);
        // The splits come from one tree and cannot contradict each other, so no split has to be
        // dropped for separating a pair.
        joiner.Join(*tree, k, a, b, false);
    }
    // The leaf lengths are running means over added trees, not lengths of this shape alone, so
    // they are the same for each i.
    for (int t = 0; t < n; ++t)
        tree->SetBLen(t, FTerminalLengths[size_t(t)]);
    return tree;
}

void TPartitionList::GetTreeList(TTreeList &AList) const
{
    // With nothing collected, AList keeps the trees it has.
    if (FTopologies.empty())
        return;
    AList.DeleteAll();
    for (int i = 0; i < NoOfTrees(); ++i)
        AList.Add(MakeTreeData(i));
}

void TPartitionList::BuildConsensusTree(TTreeData &ATree) const
{
    const int n = FNoOfOTUs;
    if (ATree.NoOfOTUs() != n || n < 2)
        return;
    std::vector<int> order(FPartitions.size());
    std::vector<double> freq(FPartitions.size());
    for (size_t s = 0; s < order.size(); ++s) {
        order[s] = int(s);
        freq[s] = FPartitions[s]->Freq;
    }
    // The most frequent splits come first, so they are preferred when several could give the next
    // join.
    if (order.size() > 1)
        SortByDescendingFreq(order, freq, 0, int(order.size()) - 1);
    std::vector<const TPartition *> splits;
    splits.reserve(order.size());
    for (int s : order)
        splits.push_back(FPartitions[size_t(s)].get());
    TSplitJoiner joiner(n, splits);
    for (int k = 0; k <= n - 2; ++k) {
        int given = -1;
        int givenSide = -1;
        int best = -1;
        int bestSide = -1;
        int bestCount = 0;
        // The first split with exactly two taxa left on a side gives the join. Failing that, the
        // smallest side with at least two taxa is worked on, since it needs the fewest joins to
        // get there; a tie goes to the split that comes earlier.
        for (int s : joiner.Active()) {
            if (joiner.Done(s))
                continue;
            const int ones = joiner.Count(s, 1);
            const int zeros = joiner.Count(s, 0);
            if (ones == 2 || zeros == 2) {
                given = s;
                givenSide = ones == 2 ? 1 : 0;
                break;
            }
            if (zeros >= 2 && (best < 0 || zeros < bestCount)) {
                best = s;
                bestSide = 0;
                bestCount = zeros;
            }
            if (ones >= 2 && (best < 0 || ones < bestCount)) {
                best = s;
                bestSide = 1;
                bestCount = ones;
            }
        }
        int a = -1;
        int b = -1;
        if (given >= 0) {
            joiner.SetDone(given);
            joiner.FirstTwo(given, givenSide, a, b);
        } else if (best >= 0) {
            joiner.FirstTwo(best, bestSide, a, b);
        }
        // With no usable split left, the two lowest-numbered taxa still present are joined, so the
        // tree always becomes fully binary.
        if (a < 0 || b < 0)
            joiner.FirstTwo(-1, 0, a, b);
        // Splits that put a and b on different sides are dropped here, so those used earlier win
        // over the ones that contradict them.
        joiner.Join(ATree, k, a, b, true);
        // A join that no split gave gets neither support nor length.
        const TPartition *source = given >= 0 ? splits[size_t(given)] : nullptr;
        ATree.SetStats(k, source ? source->Freq : 0.0);
        if (ATree.isBLen())
            ATree.SetBLen(k, source ? source->MeanBLen : 0.0);
    }
}

void TPartitionList::BuildBootstrapPartitionsText(int ANoOfReps, double ACutoff)
{
    FBootstrapText.clear();
    QStringList lines;
    // Without replicates no proportion can be computed, and the text consists of the heading
    // alone.
    if (ANoOfReps > 0) {
        for (const auto &p : FPartitions) {
            const double proportion = p->Freq / ANoOfReps;
            // The cutoff itself is included: 19 of 20 replicates is 0.95, which passes a cutoff of
            // 0.95 and is shown as 95%.
            if (proportion < ACutoff)
                continue;
            lines.append(p->Pattern() + QLatin1Char('\t') + PercentText(proportion * 100.0));
        }
    }
    SortByTrimmedLines(lines);
    FBootstrapText = {
        QStringLiteral("; Bootstrap partitions and frequencies are shown below."),
        QStringLiteral("; Each partition is described by a string consisting of 0's and 1's"),
        QStringLiteral("; where the nth character in the partition string represents the"),
        QStringLiteral("; nth sequence in the input data. For a given partition, all sequences"),
        QStringLiteral("; represented by a 1 cluster together and all sequences represented by"),
        QStringLiteral("; a 0 cluster together."),
        QStringLiteral("; The frequency indicates the proportion of bootstrap replicates"),
        QStringLiteral("; that give the same partition of sequences."),
        QStringLiteral("; Any partitions whose frequency was less than the frequency"),
        QStringLiteral("; cutoff value have been excluded from these results."),
        QString(),
        QStringLiteral("No_of_Taxa=") + QString::number(FNoOfOTUs),
        QStringLiteral("No_of_bootstrap_reps=") + QString::number(ANoOfReps),
        QStringLiteral("Frequency_cutoff=") + PercentText(ACutoff * 100.0),
        QString(),
    };
    FBootstrapText.append(lines);
}

void TPartitionList::Merge(const TPartitionList &AOther)
{
    if (&AOther == this || AOther.FNoOfOTUs != FNoOfOTUs || AOther.FPartitions.empty())
        return;
    // Marks where the splits taken over from AOther begin; the searches below look only before it.
    const int before = NoOfPartitions();
    std::vector<int> map(AOther.FPartitions.size(), -1);
    for (size_t j = 0; j < AOther.FPartitions.size(); ++j) {
        const TPartition &o = *AOther.FPartitions[j];
        int index = FindPartition(o, before);
        if (index >= 0) {
            TPartition &p = *FPartitions[size_t(index)];
            // The mean is weighted by both old frequencies, so it is computed before Freq is
            // replaced by the total. A total of 0 would divide by zero and keeps the old mean.
            const double total = p.Freq + o.Freq;
            if (total > 0.0)
                p.MeanBLen = (p.MeanBLen * p.Freq + o.MeanBLen * o.Freq) / total;
            p.Freq = total;
        } else {
            index = AppendPartition(o, o.Freq, o.MeanBLen);
        }
        map[j] = index;
    }
    for (const auto &t : AOther.FTopologies) {
        TTopology translated(FNoOfOTUs);
        translated.Assign(*t);
        bool usesAppended = false;
        for (qint32 &index : translated.Indices) {
            // The indices of AOther's shapes refer to its own split list and are translated to
            // positions in this one.
            index = map[size_t(index)];
            usesAppended = usesAppended || index >= before;
        }
        // Translation can break the ascending order: if 0 maps to 7 and 1 to 2, the shape {0, 1}
        // becomes {7, 2} and has to be stored as {2, 7}.
        std::sort(translated.Indices.begin(), translated.Indices.end());
        // A shape that uses a newly appended split was not in this list before, so there is
        // nothing to search for.
        const int match = usesAppended ? -1 : FindTopology(translated.Indices);
        if (match >= 0)
            FTopologies[size_t(match)]->Freq += t->Freq;
        else if (NoOfTrees() < FMaxNoOfTrees)
            AppendTopology(translated);
    }
    // The full weight is added even if the limit kept some shapes from being stored, in line with
    // AddTree.
    FTotalWeight += AOther.FTotalWeight;
}

void TPartitionList::SortByFrequency()
{
    std::stable_sort(FTopologies.begin(), FTopologies.end(),
                     [](const auto &a, const auto &b) { return a->Freq > b->Freq; });
    // The sort changed the positions that the index stores. The splits did not move, so the
    // indices inside the shapes stay valid.
    RebuildTopologyIndex();
}

void TPartitionList::SetMaxNoOfTrees(int AValue)
{
    // The limit cannot fall below the number of shapes already stored, so none has to be removed.
    FMaxNoOfTrees = qMax(AValue, NoOfTrees());
}

double TPartitionList::Freq(int i) const
{
    // An index out of range gives 0, which cannot be told apart from a stored 0.
    return i >= 0 && i < NoOfTrees() ? FTopologies[size_t(i)]->Freq : 0.0;
}

double TPartitionList::Value(int i) const
{
    return i >= 0 && i < NoOfTrees() ? FTopologies[size_t(i)]->Value : 0.0;
}

double TPartitionList::Value2(int i) const
{
    return i >= 0 && i < NoOfTrees() ? FTopologies[size_t(i)]->Value2 : 0.0;
}

bool TPartitionList::HasBranchLengths() const
{
    // Only the mean lengths of splits are looked at, not the terminal ones; values up to 1e-15
    // count as zero.
    for (const auto &p : FPartitions)
        if (p->MeanBLen > 1e-15)
            return true;
    return false;
}

QString TPartitionList::OTUName(int i) const
{
    return NameAt(OTUNames, i);
}

void TPartitionList::SetOTUName(int i, const QString &AName)
{
    SetNameAt(OTUNames, i, AName);
}
