/*
 * Holds one rooted binary tree in flat arrays indexed by node number and keeps them in step while
 * taxa are added, removed or read back. The shape is in the child pairs alone; the root, the
 * parents and common ancestors are worked out from them at each call. A tree must have its size
 * and flags before ReadFromFile runs, because they decide how many values are taken from the
 * stream. The reader checks only the range of child numbers, so the walks over the pairs are
 * bounded.
 */
#include "datamodel/TreeData.h"

#include "foundation/ErrorMessages.h"
#include "foundation/SessionStream.h"

#include <algorithm>
#include <cmath>

// At least two taxa are enforced, so there is at least one child pair. For n = 4 this makes 3
// pairs, 6 branch slots and 7 node flags. FStats exists whatever AIsStats says.
TTreeData::TTreeData(int ANoOfOTUs, bool AIsBLen, bool AIsSE, bool AIsStats)
    : FNoOfOTUs(qMax(ANoOfOTUs, 2))
{
    const int n = FNoOfOTUs;
    FNodes.assign(size_t(n - 1), TNodeInfo{});
    FStats.assign(size_t(BranchCount()), 0.0);
    FGeneDup.assign(size_t(2 * n - 1), false);
    FSpeciation.assign(size_t(2 * n - 1), false);
    FOutgroup.assign(size_t(n), false);
    FCoverage.assign(size_t(n - 1), 0.0);
    SetIsBLen(AIsBLen);
    SetIsSE(AIsSE);
    FIsStats = AIsStats;
}

std::unique_ptr<TTreeData> TTreeData::Clone() const
{
    auto copy = std::make_unique<TTreeData>(FNoOfOTUs, FHasBLen, FHasSE, FIsStats);
    copy->Assign(*this);
    return copy;
}

bool TTreeData::Assign(const TTreeData &ASource)
{
    if (ASource.FNoOfOTUs != FNoOfOTUs)
        return false;
    if (&ASource == this)
        return true;
    FHasBLen = ASource.FHasBLen;
    FHasSE = ASource.FHasSE;
    FIsStats = ASource.FIsStats;
    FNodes = ASource.FNodes;
    FCoverage = ASource.FCoverage;
    Freq = ASource.Freq;
    Value = ASource.Value;
    Value2 = ASource.Value2;
    FBLen = ASource.FBLen;
    FSE = ASource.FSE;
    FStats = ASource.FStats;
    FGeneDup = ASource.FGeneDup;
    FSpeciation = ASource.FSpeciation;
    FOutgroup = ASource.FOutgroup;
    return true;
}

void TTreeData::AssignDataCoverage(const TTreeData &ASource)
{
    if (ASource.FNoOfOTUs == FNoOfOTUs)
        FCoverage = ASource.FCoverage;
}

void TTreeData::SetNoOfOTUs(int AValue)
{
    if (AValue < 2 || AValue == FNoOfOTUs)
        return;
    // Only sizes change here, at the end of each array; nothing is renumbered. RemoveOTU therefore
    // moves its values down before this call, and AddOTU moves them up after it.
    FNoOfOTUs = AValue;
    const size_t n = size_t(AValue);
    FNodes.resize(n - 1);
    if (FHasBLen)
        FBLen.resize(2 * n - 2, 0.0);
    if (FHasSE)
        FSE.resize(2 * n - 2, 0.0);
    FStats.resize(2 * n - 2, 0.0);
    FGeneDup.resize(2 * n - 1, false);
    FSpeciation.resize(2 * n - 1, false);
    FOutgroup.resize(n, false);
    FCoverage.resize(n - 1, 0.0);
}

double TTreeData::BLen(int v) const
{
    // A number without a slot reads as 0 instead of failing. RemoveOTU and Identical depend on
    // this when they ask for the branch of node 2n-2.
    return FHasBLen && InBranchRange(v) ? FBLen[size_t(v)] : 0.0;
}

void TTreeData::SetBLen(int v, double AValue)
{
    if (!InBranchRange(v))
        return;
    if (!FHasBLen)
        throw EVexaError(QStringLiteral("Error: Attempting to set BLen when BLen = nil."));
    FBLen[size_t(v)] = AValue;
}

double TTreeData::SE(int v) const
{
    return FHasSE && InBranchRange(v) ? FSE[size_t(v)] : 0.0;
}

void TTreeData::SetSE(int v, double AValue)
{
    if (!InBranchRange(v))
        return;
    if (!FHasSE)
        throw EVexaError(QStringLiteral("Error: Attempting to set SE when SE = nil."));
    FSE[size_t(v)] = AValue;
}

double TTreeData::Stats(int v) const
{
    return InBranchRange(v) ? FStats[size_t(v)] : 0.0;
}

void TTreeData::SetStats(int v, double AValue)
{
    if (InBranchRange(v))
        FStats[size_t(v)] = AValue;
}

void TTreeData::SetIsGeneDupEvent(int v, bool AValue)
{
    if (FGeneDup[size_t(v)] != AValue)
        FGeneDup[size_t(v)] = AValue;
}

void TTreeData::SetIsSpeciationEvent(int v, bool AValue)
{
    if (FSpeciation[size_t(v)] != AValue)
        FSpeciation[size_t(v)] = AValue;
}

void TTreeData::SetIsOutgroupMember(int t, bool AValue)
{
    if (FOutgroup[size_t(t)] != AValue)
        FOutgroup[size_t(t)] = AValue;
}

// Keeps the rule that FBLen has one entry per branch exactly when FHasBLen is set. Switching off
// swaps with an empty vector, which gives the memory back where clear() would keep it.
void TTreeData::SetIsBLen(bool AValue)
{
    if (AValue == FHasBLen)
        return;
    FHasBLen = AValue;
    if (AValue)
        FBLen.assign(size_t(BranchCount()), 0.0);
    else
        std::vector<double>().swap(FBLen);
}

void TTreeData::SetIsSE(bool AValue)
{
    if (AValue == FHasSE)
        return;
    FHasSE = AValue;
    if (AValue)
        FSE.assign(size_t(BranchCount()), 0.0);
    else
        std::vector<double>().swap(FSE);
}

void TTreeData::SetIsStats(bool AValue)
{
    // A change in either direction wipes the values, but the array stays, as Stats and WriteToFile
    // use it without asking FIsStats.
    if (AValue != FIsStats)
        std::fill(FStats.begin(), FStats.end(), 0.0);
    FIsStats = AValue;
}

double TTreeData::SBL() const
{
    double sum = 0.0;
    if (FHasBLen)
        for (double b : FBLen)
            sum += b;
    return sum;
}

// The root is the internal node that no pair names as a child; if several qualify, the highest
// number wins. The result is the pair index, not the node number: with n = 3 and pairs {0,1},
// {3,2}, node 4 qualifies and 1 is returned.
int TTreeData::RootIndex() const
{
    const int n = FNoOfOTUs;
    std::vector<bool> isChild(size_t(2 * n - 1), false);
    for (const TNodeInfo &p : FNodes) {
        if (p.des1 >= 0 && p.des1 < 2 * n - 1)
            isChild[size_t(p.des1)] = true;
        if (p.des2 >= 0 && p.des2 < 2 * n - 1)
            isChild[size_t(p.des2)] = true;
    }
    for (int v = 2 * n - 2; v >= n; --v)
        if (!isChild[size_t(v)])
            return v - n;
    return -1;
}

std::vector<int> TTreeData::Parents() const
{
    const int n = FNoOfOTUs;
    std::vector<int> parent(size_t(2 * n - 1), -1);
    for (int k = 0; k < n - 1; ++k) {
        for (int c : {FNodes[size_t(k)].des1, FNodes[size_t(k)].des2})
            if (c >= 0 && c < 2 * n - 1 && parent[size_t(c)] < 0)
                parent[size_t(c)] = n + k;
    }
    return parent;
}

std::vector<int> TTreeData::ChildrenFirstOrder() const
{
    const int n = FNoOfOTUs;
    std::vector<int> order;
    order.reserve(size_t(std::max(0, 2 * n - 1)));
    std::vector<int> stack{RootIndex() + n};
    // Nodes are taken before their children and the list is reversed at the end. The size test
    // ends the loop even if the pairs form a ring.
    while (!stack.empty() && int(order.size()) < 2 * n - 1) {
        const int v = stack.back();
        stack.pop_back();
        order.push_back(v);
        if (v >= n)
            for (const int c : {FNodes[size_t(v - n)].des1, FNodes[size_t(v - n)].des2})
                if (c >= 0 && c < 2 * n - 1)
                    stack.push_back(c);
    }
    return {order.rbegin(), order.rend()};
}

bool TTreeData::GetNodeDefiningTaxa(int k, int &ATaxonA, int &ATaxonB) const
{
    const int n = FNoOfOTUs;
    ATaxonA = ATaxonB = -1;
    if (k < 0 || k > n - 2)
        return false;
    // Each walk goes down one level a step, so n steps reach a taxon in any
    // well-formed tree; the bound keeps a damaged table from looping.
    auto walk = [&](bool first) {
        int v = n + k;
        for (int step = 0; step < n && v >= n && v < 2 * n - 1; ++step) {
            const TNodeInfo &p = FNodes[size_t(v - n)];
            v = first ? p.des1 : p.des2;
        }
        return v >= 0 && v < n ? v : -1;
    };
    // The walks leave node k on different sides, so k is the nearest node above both taxa and MRCA
    // leads back to it. With n = 3 and pairs {0,1}, {3,2}, k = 1 gives taxa 0 and 2.
    ATaxonA = walk(true);
    ATaxonB = walk(false);
    return ATaxonA >= 0 && ATaxonB >= 0;
}

int TTreeData::MRCA(int A, int B) const
{
    const int n = FNoOfOTUs;
    if (A < 0 || A > 2 * n - 2 || B < 0 || B > 2 * n - 2)
        return -1;
    const std::vector<int> parent = Parents();
    // The ancestors of A, then the first ancestor of B among them: the
    // nearest node above both (for A above B, the node above A).
    std::vector<bool> aboveA(size_t(2 * n - 1), false);
    int steps = 0;
    for (int v = parent[size_t(A)]; v >= 0 && steps < 2 * n; v = parent[size_t(v)], ++steps)
        aboveA[size_t(v)] = true;
    steps = 0;
    for (int v = parent[size_t(B)]; v >= 0 && steps < 2 * n; v = parent[size_t(v)], ++steps)
        if (aboveA[size_t(v)])
            return v - n;
    return -1;
}

bool TTreeData::Identical(const TTreeData &AOther) const
{
    const int n = FNoOfOTUs;
    if (AOther.FNoOfOTUs != n)
        return false;
    const int root = RootIndex();
    if (root != AOther.RootIndex())
        return false;
    // Pairs are compared under the same index, with the children in either order. Equal shapes
    // whose internal nodes are numbered differently count as different.
    for (int k = 0; k < n - 1; ++k) {
        const TNodeInfo &a = FNodes[size_t(k)];
        const TNodeInfo &b = AOther.FNodes[size_t(k)];
        const bool firstOk = a.des1 == b.des1 || a.des1 == b.des2;
        const bool secondOk = a.des2 == b.des1 || a.des2 == b.des2;
        if (!firstOk || !secondOk)
            return false;
    }
    if (!FHasBLen || !AOther.FHasBLen)
        return true;
    // The two root branches are compared by their sum only, so the position of the root between
    // its two children does not matter: 0.1 and 0.4 match 0.3 and 0.2.
    const TNodeInfo rootPair = root >= 0 ? FNodes[size_t(root)] : TNodeInfo{-1, -1};
    const TNodeInfo otherRoot = root >= 0 ? AOther.FNodes[size_t(root)] : TNodeInfo{-1, -1};
    const double rootSum = BLen(rootPair.des1) + BLen(rootPair.des2);
    const double otherSum = AOther.BLen(otherRoot.des1) + AOther.BLen(otherRoot.des2);
    for (int v = 0; v <= 2 * n - 2; ++v) {
        const bool rootChild = v == rootPair.des1 || v == rootPair.des2;
        const double mine = rootChild ? rootSum : BLen(v);
        const double theirs = rootChild ? otherSum : AOther.BLen(v);
        if (std::fabs(mine - theirs) > 1e-12)
            return false;
    }
    return true;
}

int TTreeData::NoOfGeneDupEvents() const
{
    return int(std::count(FGeneDup.begin(), FGeneDup.end(), true));
}

int TTreeData::NoOfSpeciationEvents() const
{
    return int(std::count(FSpeciation.begin(), FSpeciation.end(), true));
}

int TTreeData::NoOfOutgroupMembers() const
{
    return int(std::count(FOutgroup.begin(), FOutgroup.end(), true));
}

// Takes out taxon t and the internal node above it; the sibling s moves up to the grandparent.
// Numbers above t drop by one, those above the lost node by two: with n = 4, t = 1 and parent 5,
// nodes 0 2 3 4 6 become 0 1 2 3 4. The values of s are merged under the old numbers first, then
// pairs and slots are moved, and the arrays are cut last.
void TTreeData::RemoveOTU(int t)
{
    const int n = FNoOfOTUs;
    // A tree keeps at least two taxa.
    if (t < 0 || t >= n || n <= 2)
        return;
    int p = -1;
    for (int k = 0; k < n - 1 && p < 0; ++k)
        if (FNodes[size_t(k)].des1 == t || FNodes[size_t(k)].des2 == t)
            p = k;
    if (p < 0)
        return;
    const int parent = n + p;
    const int s = FNodes[size_t(p)].des1 == t ? FNodes[size_t(p)].des2 : FNodes[size_t(p)].des1;

    // The sibling takes over its lost parent's branch. Lengths add up, while standard errors
    // combine as the root of the summed squares: 3 and 4 give 5.
    if (FHasBLen && InBranchRange(s))
        FBLen[size_t(s)] += BLen(parent);
    if (FHasSE && InBranchRange(s)) {
        const double up = SE(parent);
        FSE[size_t(s)] = std::sqrt(up * up + FSE[size_t(s)] * FSE[size_t(s)]);
    }

    auto renumber = [&](qint32 c) -> qint32 {
        if (c > parent)
            return c - 2;
        if (c > t)
            return c - 1;
        return c;
    };
    for (int i = 0; i <= n - 3; ++i) {
        TNodeInfo &e = FNodes[size_t(i)];
        if (i >= p)
            e = FNodes[size_t(i + 1)];
        // The lost node must be replaced by s before the renumbering, which has no new number for
        // it.
        if (e.des1 == parent)
            e.des1 = s;
        else if (e.des2 == parent)
            e.des2 = s;
        e.des1 = renumber(e.des1);
        e.des2 = renumber(e.des2);
    }

    // Works in place from low to high, each value going to a lower slot, so none is overwritten
    // before it has been read.
    auto compact = [&](std::vector<double> &a) {
        for (int v = 0; v <= 2 * n - 3; ++v) {
            if (v > parent)
                a[size_t(v - 2)] = a[size_t(v)];
            else if (v > t)
                a[size_t(v - 1)] = a[size_t(v)];
        }
    };
    if (FHasBLen)
        compact(FBLen);
    if (FHasSE)
        compact(FSE);
    compact(FStats);
    SetNoOfOTUs(n - 1);
}

// Joins a new taxon to node v under a new internal node that takes v's place. The taxon gets the
// number oldN, so the old internal nodes move up by one. With pairs {0,1}, {3,2} and v = 1 the
// result is {0,5}, {1,3}, {4,2}. The root has to be the last pair on entry and is the last pair
// again afterwards.
void TTreeData::AddOTU(int v)
{
    const int oldN = FNoOfOTUs;
    if (v < 0 || v > 2 * oldN - 2)
        return;
    SetNoOfOTUs(oldN + 1);
    const int N = oldN + 1;
    const int newNode = 2 * N - 3;
    for (int i = 0; i <= N - 3; ++i) {
        TNodeInfo &e = FNodes[size_t(i)];
        for (qint32 *c : {&e.des1, &e.des2}) {
            if (*c == v)
                *c = newNode;
            else if (*c >= N - 1)
                *c += 1;
        }
    }
    // If v was the root, the new node becomes the root above it. Otherwise the root pair moves to
    // the new last place and the new pair takes the place it left.
    if (v == 2 * oldN - 2) {
        FNodes[size_t(N - 2)] = TNodeInfo{v + 1, N - 1};
    } else {
        FNodes[size_t(N - 2)] = FNodes[size_t(N - 3)];
        FNodes[size_t(N - 3)] = TNodeInfo{v < oldN ? v : v + 1, N - 1};
    }
    // Runs from high to low so that each value is read before its slot is reused. The new slots
    // get 0, and v's own branch keeps its full value.
    auto shift = [&](std::vector<double> &a) {
        a[size_t(2 * N - 3)] = 0.0;
        for (int j = 2 * N - 4; j >= N; --j)
            a[size_t(j)] = a[size_t(j - 1)];
        a[size_t(N - 1)] = 0.0;
    };
    if (FHasBLen)
        shift(FBLen);
    if (FHasSE)
        shift(FSE);
    shift(FStats);
}

qint64 TTreeData::MemorySize() const
{
    const qint64 n = FNoOfOTUs;
    // Per internal node the pairs take 8 bytes, the statistics 16 and the coverage 8. Flags are
    // counted as one byte each.
    qint64 size = 32 * (n - 1);
    if (FHasBLen)
        size += 16 * (n - 1);
    if (FHasSE)
        size += 16 * (n - 1);
    return size + 2 * (2 * n - 1) + n + 69;
}

// ReadFromFile takes the values back in exactly this order. Lengths and errors have no count or
// marker of their own, so their flags must travel in the list header; statistics are written
// whatever FIsStats says.
void TTreeData::WriteToFile(TSessionWriter &F) const
{
    const int n = FNoOfOTUs;
    F.WriteDouble(Freq);
    F.WriteDouble(Value);
    F.WriteDouble(Value2);
    for (const TNodeInfo &p : FNodes) {
        F.WriteInt32(p.des1);
        F.WriteInt32(p.des2);
    }
    if (FHasBLen)
        for (double b : FBLen)
            F.WriteDouble(b);
    if (FHasSE)
        for (double b : FSE)
            F.WriteDouble(b);
    for (double s : FStats)
        F.WriteDouble(s);
    F.WriteInt32(n - 1);
    for (double c : FCoverage)
        F.WriteDouble(c);
    F.WriteInt32(2 * n - 1);
    for (int v = 0; v < 2 * n - 1; ++v) {
        F.WriteBool(FGeneDup[size_t(v)]);
        F.WriteBool(FSpeciation[size_t(v)]);
    }
    F.WriteInt32(n);
    for (int t = 0; t < n; ++t)
        F.WriteBool(FOutgroup[size_t(t)]);
}

void TTreeData::ReadFromFile(TSessionReader &F, int AVersion)
{
    const int n = FNoOfOTUs;
    const int branches = BranchCount();
    // Three values and n - 1 pairs of two 4-byte numbers make n + 2 items of 8 bytes.
    CheckSessionCount(F, 3 + qint64(n - 1), 8, "a tree");
    Freq = F.ReadDouble("a tree");
    Value = F.ReadDouble("a tree");
    Value2 = F.ReadDouble("a tree");
    for (TNodeInfo &p : FNodes) {
        p.des1 = F.ReadInt32("a tree's nodes");
        p.des2 = F.ReadInt32("a tree's nodes");
        if (p.des1 < 0 || p.des1 > 2 * n - 2 || p.des2 < 0 || p.des2 > 2 * n - 2)
            RaiseDamagedSession("a tree names a node that it does not have");
    }
    auto readArray = [&](std::vector<double> &a) {
        CheckSessionCount(F, branches, 8, "a tree's branch values");
        for (double &x : a)
            x = F.ReadDouble("a tree's branch values");
    };
    if (FHasBLen)
        readArray(FBLen);
    if (FHasSE)
        readArray(FSE);
    // Above version 400 the statistics are there in any case; up to it, only when the header flag
    // says so.
    if (AVersion > 400 || FIsStats)
        readArray(FStats);
    if (AVersion > 605) {
        const qint32 c = F.ReadInt32("a tree's coverage");
        // The writer stores one value per internal node; more would overrun.
        if (c < 0 || c > n - 1)
            RaiseDamagedSession("a tree's coverage count does not match its size");
        CheckSessionCount(F, c, 8, "a tree's coverage");
        // A count below n - 1 leaves the remaining entries at the constructor's 0.
        for (int k = 0; k < c; ++k)
            FCoverage[size_t(k)] = F.ReadDouble("a tree's coverage");
        const qint32 m = F.ReadInt32("a tree's node flags");
        if (m != 0 && m != 2 * n - 1)
            RaiseDamagedSession("a tree's node-flag count does not match its size");
        CheckSessionCount(F, m, 2, "a tree's node flags");
        for (int v = 0; v < m; ++v) {
            FGeneDup[size_t(v)] = F.ReadBool("a tree's node flags");
            FSpeciation[size_t(v)] = F.ReadBool("a tree's node flags");
        }
    }
    if (AVersion > 700) {
        const qint32 o = F.ReadInt32("a tree's outgroup flags");
        if (o != 0 && o != n)
            RaiseDamagedSession("a tree's outgroup count does not match its taxa");
        CheckSessionCount(F, o, 1, "a tree's outgroup flags");
        for (int t = 0; t < o; ++t)
            FOutgroup[size_t(t)] = F.ReadBool("a tree's outgroup flags");
    }
}

void RaiseDamagedSession(const char *AWhat)
{
    throw EVexaError(QStringLiteral("The file is damaged: %1.").arg(QString::fromLatin1(AWhat)),
                     ErrorCodeUnexpected);
}

void CheckSessionCount(const TSessionReader &F, qint64 ACount, qint64 AItemSize, const char *AWhat)
{
    // Dividing the remaining bytes, instead of multiplying the count, keeps a huge count from
    // overflowing. With 100 bytes left and items of 8, a count of 12 passes and 13 is refused.
    if (ACount < 0 || (AItemSize > 0 && ACount > F.Remaining() / AItemSize))
        throw EVexaError(QStringLiteral("The file is damaged or incomplete: it ends inside %1.")
                             .arg(QString::fromLatin1(AWhat)),
                         ErrorCodeUnexpected);
}
