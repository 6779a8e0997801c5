// The RelTime computer's node records, copies and stored block, and the
// building and rooting of its node tree.
#include "divtime/ReltimeComputer.h"

#include "datamodel/TreeData.h"
#include "divtime/ReltimeInternals.h"
#include "foundation/ErrorMessages.h"
#include "foundation/SessionStream.h"

#include <cmath>

namespace {

// Ending used by the rate setter alone; the other setters pass ValueEnding, so the message text
// differs slightly between them.
const char *const NumberEnding = " is not a valid number (probably division by zero)";
const char *const ValueEnding = " is not a valid value (probably division by zero)";

// Gate behind the setters of TRelDatreeNode. It throws before it assigns, so a refused value
// leaves the field as it was. A NaN rate on node 7 raises "rate for node 7 is not a valid number
// (probably division by zero)".
void CheckedStore(double &AField, double AValue, const char *AName, int AIndex, const char *AEnding)
{
    // Catches both results of a floating-point division by zero: NaN from 0/0 and infinity from
    // x/0. Neither would stop the program by itself, and each would spread through later heights
    // and rates.
    if (!std::isfinite(AValue))
        throw EVexaError(QString::fromLatin1(AName) + QStringLiteral(" for node ") +
                         QString::number(AIndex) + QString::fromLatin1(AEnding));
    AField = AValue;
}

} // namespace

// ---- Nodes --------------------------------------------------------------------

TRelDatreeNode::TRelDatreeNode(int AIndex) : index(AIndex) {}

void TRelDatreeNode::SetRate(double AValue)
{
    CheckedStore(FRate, AValue, "rate", index, NumberEnding);
}
void TRelDatreeNode::SetRtd0(double AValue)
{
    CheckedStore(FRtd0, AValue, "rtd0", index, ValueEnding);
}
void TRelDatreeNode::SetRtd1(double AValue)
{
    CheckedStore(FRtd1, AValue, "rtd1", index, ValueEnding);
}
void TRelDatreeNode::SetVb(double AValue)
{
    CheckedStore(FVb, AValue, "vb", index, ValueEnding);
}
void TRelDatreeNode::SetVh(double AValue)
{
    CheckedStore(FVh, AValue, "Vh", index, ValueEnding);
}
void TRelDatreeNode::SetVh0(double AValue)
{
    CheckedStore(FVh0, AValue, "vh0", index, ValueEnding);
}
void TRelDatreeNode::SetVh1(double AValue)
{
    CheckedStore(FVh1, AValue, "vh1", index, ValueEnding);
}
void TRelDatreeNode::SetVh2(double AValue)
{
    CheckedStore(FVh2, AValue, "vh2", index, ValueEnding);
}
void TRelDatreeNode::SetVr(double AValue)
{
    CheckedStore(FVr, AValue, "vr", index, ValueEnding);
}
void TRelDatreeNode::SetHeight(double AValue)
{
    CheckedStore(FHeight, AValue, "height", index, ValueEnding);
}
void TRelDatreeNode::SetH0(double AValue)
{
    CheckedStore(FH0, AValue, "h0", index, ValueEnding);
}
void TRelDatreeNode::SetBlen(double AValue)
{
    CheckedStore(FBlen, AValue, "blen", index, ValueEnding);
}
void TRelDatreeNode::SetDataCoverage(double AValue)
{
    CheckedStore(FDataCoverage, AValue, "DataCoverage", index, ValueEnding);
}
void TRelDatreeNode::SetHa0(double AValue)
{
    CheckedStore(FHa0, AValue, "ha0", index, ValueEnding);
}
void TRelDatreeNode::SetMaxh(double AValue)
{
    CheckedStore(FMaxh, AValue, "maxh", index, ValueEnding);
}
void TRelDatreeNode::SetMinh(double AValue)
{
    CheckedStore(FMinh, AValue, "minh", index, ValueEnding);
}

// Writes the fields directly instead of through the setters. The index comes along too, which the
// relinking in the computer's Assign relies on.
void TRelDatreeNode::Assign(const TRelDatreeNode &ASource)
{
    index = ASource.index;
    // These three pointers still lead into the source's tree after the copy. They must be remapped
    // before the source goes away or the copy is walked.
    anc = ASource.anc;
    des1 = ASource.des1;
    des2 = ASource.des2;
    size = ASource.size;
    depth = ASource.depth;
    FRate = ASource.FRate;
    FRtd0 = ASource.FRtd0;
    FRtd1 = ASource.FRtd1;
    FVb = ASource.FVb;
    FVh = ASource.FVh;
    FVh0 = ASource.FVh0;
    FVh1 = ASource.FVh1;
    FVh2 = ASource.FVh2;
    FVr = ASource.FVr;
    FHeight = ASource.FHeight;
    FH0 = ASource.FH0;
    FBlen = ASource.FBlen;
    FDataCoverage = ASource.FDataCoverage;
    FHa0 = ASource.FHa0;
    FMaxh = ASource.FMaxh;
    FMinh = ASource.FMinh;
    sampleTime = ASource.sampleTime;
    lineageLen1 = ASource.lineageLen1;
    lineageLen2 = ASource.lineageLen2;
    mark = ASource.mark;
    done = ASource.done;
    calibrated = ASource.calibrated;
    branchMark = ASource.branchMark;
}

// Length divided by the height difference to the parent. A branch of 0.2 between heights 0.5 and
// 0.1 spans 0.4 and gives a rate of 0.5.
double TRelDatreeNode::BranchRate() const
{
    // Tested before the root case, so a root whose own length is zero yields 0 and not its stored
    // rate.
    if (std::fabs(FBlen) <= RelTimeZero)
        return 0.0;
    // The root has no parent and so no time span to divide by; its stored rate stands in.
    if (!anc)
        return FRate;
    const double span = anc->height() - FHeight;
    // A span within RelTimeZero gives rate 0 instead of a division that would produce infinity or
    // a huge number.
    return std::fabs(span) <= RelTimeZero ? 0.0 : FBlen / span;
}

bool TRelDatreeNode::IsZeroBranch() const
{
    return std::fabs(FBlen) <= RelTimeZero;
}

// ---- Computer state -------------------------------------------------------------

TReltimeComputer::TReltimeComputer() = default;

TReltimeComputer::~TReltimeComputer()
{
    OnProgress = nullptr;
    ClearNodes();
}

// The analysis info is not used: the copy depends on this computer alone. The caller owns the
// result, which shares no nodes with this object.
std::unique_ptr<IRecordEngine> TReltimeComputer::CopyForRecord(const TAnalysisInfo &) const
{
    auto copy = std::make_unique<TReltimeComputer>();
    copy->Assign(*this);
    return copy;
}

// The nodes are owned by FNodes, while FRoot and the links between nodes are plain pointers.
// Pointers obtained earlier from GetNode or Root are dangling after this call.
void TReltimeComputer::ClearNodes()
{
    FRoot = nullptr;
    FNodes.clear();
}

// Relies on a node's index being its position in FNodes, which both building and reading ensure.
// Out-of-range numbers give null, so callers must test the result.
TRelDatreeNode *TReltimeComputer::GetNode(int i) const
{
    if (i < 0 || i >= int(FNodes.size()))
        return nullptr;
    return FNodes[size_t(i)].get();
}

// A missing node reads as height 0, which a caller cannot tell from a real node at height 0.
double TReltimeComputer::GetNodeHeight(int i) const
{
    const TRelDatreeNode *N = GetNode(i);
    return N ? N->height() : 0.0;
}

std::vector<double> TReltimeComputer::GetNodeHeights() const
{
    std::vector<double> heights;
    heights.reserve(FNodes.size());
    for (const auto &N : FNodes)
        heights.push_back(N->height());
    return heights;
}

void TReltimeComputer::Assign(const TReltimeComputer &ASource)
{
    // Without this test a self-assignment would clear the very nodes it is about to copy.
    if (&ASource == this)
        return;
    NoDataCoverage = ASource.NoDataCoverage;
    if (ASource.FTreeData)
        FTreeData = ASource.FTreeData->Clone();
    else
        FTreeData.reset();
    FNoOfOTUs = ASource.FNoOfOTUs;
    ClearNodes();
    FNodes.reserve(ASource.FNodes.size());
    // First of two passes. The links can only be translated once every node of the copy exists,
    // because a node may point to one that comes later in the array.
    for (const auto &S : ASource.FNodes) {
        auto N = std::make_unique<TRelDatreeNode>(S->index);
        N->Assign(*S);
        FNodes.push_back(std::move(N));
    }
    // Translates a pointer into the source's tree to the node with the same index here. Null stays
    // null, so tips keep no descendants and the root keeps no ancestor.
    auto same = [this](const TRelDatreeNode *S) { return S ? GetNode(S->index) : nullptr; };
    for (auto &N : FNodes) {
        N->des1 = same(N->des1);
        N->des2 = same(N->des2);
        N->anc = same(N->anc);
    }
    FRoot = same(ASource.FRoot);
    InfoText = ASource.InfoText;
    TimeFactor = ASource.TimeFactor;
    MinTimeFactor = ASource.MinTimeFactor;
    MaxTimeFactor = ASource.MaxTimeFactor;
    MinTimes = ASource.MinTimes;
    MaxTimes = ASource.MaxTimes;
    MaxRateRatio = ASource.MaxRateRatio;
    TimeOffset = ASource.TimeOffset;
    IsSampled = ASource.IsSampled;
}

// ---- Stored block ---------------------------------------------------------------

namespace {

// A count followed by that many doubles; ReadArray expects exactly this layout.
void WriteArray(TSessionWriter &F, const std::vector<double> &A)
{
    F.WriteInt32(qint32(A.size()));
    for (double x : A)
        F.WriteDouble(x);
}

void ReadArray(TSessionReader &F, std::vector<double> &A, const char *AWhat)
{
    const qint32 c = F.ReadInt32(AWhat);
    // The count comes from the stored data, so it is checked at 8 bytes an element before the
    // array is sized by it.
    CheckSessionCount(F, c, 8, AWhat);
    A.assign(size_t(c), 0.0);
    for (double &x : A)
        x = F.ReadDouble(AWhat);
}

// Bytes one node takes in the block: 19 doubles, 3 integers, 5 flags and 2 descendant numbers, 152
// + 12 + 5 + 8 = 177. It must change together with the node loops in WriteToFile and ReadFromFile.
const int NodeBlockSize = 19 * 8 + 3 * 4 + 5 + 2 * 4;

} // namespace

// The block carries no field names or tags, so ReadFromFile must read the same types in the same
// order. Adding, dropping or moving a value here needs the same change there.
void TReltimeComputer::WriteToFile(TSessionWriter &F) const
{
    F.WriteBool(HasBLenVars);
    F.WriteDouble(ZValue);
    F.WriteBool(NoDataCoverage);
    F.WriteInt32(FNoOfOTUs);
    F.WriteDouble(TimeFactor);
    F.WriteDouble(MinTimeFactor);
    F.WriteDouble(MaxTimeFactor);
    F.WriteDouble(TimeOffset);
    F.WriteBool(IsSampled);
    F.WriteDouble(MaxRateRatio);
    WriteArray(F, MinTimes);
    WriteArray(F, MaxTimes);
    WriteArray(F, OrigMinTimes);
    WriteArray(F, OrigMaxTimes);
    F.WriteInt32(ReservedFlag ? 1 : 0);
    F.WriteString(InfoText.toUtf8());
    F.WriteInt32(qint32(FNodes.size()));
    for (const auto &N : FNodes) {
        // The position in this list is the meaning of the value: ReadFromFile takes the same 19 as
        // v[0] to v[18].
        for (double x :
             {N->blen(), N->rate(), N->height(), N->vb(), N->vr(), N->maxh(), N->minh(), N->h0(),
              N->ha0(), N->Vh(), N->vh0(), N->vh1(), N->vh2(), N->rtd0(), N->rtd1(), N->sampleTime,
              N->DataCoverage(), N->lineageLen1, N->lineageLen2})
            F.WriteDouble(x);
        F.WriteInt32(N->index);
        F.WriteInt32(N->depth);
        F.WriteInt32(N->size);
        for (bool b : {N->mark, N->done, N->calibrated, N->branchMark, N->isOutgroup})
            F.WriteBool(b);
        // Links are stored as node numbers, with -1 for none. The ancestor is not written, since
        // it follows from the descendants when reading.
        F.WriteInt32(N->des1 ? N->des1->index : -1);
        F.WriteInt32(N->des2 ? N->des2->index : -1);
    }
}

// Reads into a local array and hands it over only after the links have been proved to form one
// tree. The old nodes are dropped before that and the plain fields are overwritten as they are
// read, so a failure partway leaves the computer without nodes but with some new settings.
void TReltimeComputer::ReadFromFile(TSessionReader &F)
{
    const char *what = "the divergence-time results";
    HasBLenVars = F.ReadBool(what);
    ZValue = F.ReadDouble(what);
    NoDataCoverage = F.ReadBool(what);
    const qint32 n = F.ReadInt32(what);
    // The upper limit also keeps 2 * n - 1 below within 32 bits: for n = 2^28 it is 2^29 - 1.
    if (n < 0 || n > (1 << 28))
        RaiseDamagedSession("the divergence-time results give an impossible number of taxa");
    FNoOfOTUs = n;
    TimeFactor = F.ReadDouble(what);
    MinTimeFactor = F.ReadDouble(what);
    MaxTimeFactor = F.ReadDouble(what);
    TimeOffset = F.ReadDouble(what);
    IsSampled = F.ReadBool(what);
    MaxRateRatio = F.ReadDouble(what);
    ReadArray(F, MinTimes, what);
    ReadArray(F, MaxTimes, what);
    ReadArray(F, OrigMinTimes, what);
    ReadArray(F, OrigMaxTimes, what);
    // Just the low byte of the stored integer counts: 256 reads as false, 257 as true.
    ReservedFlag = (F.ReadInt32(what) & 0xFF) != 0;
    InfoText = QString::fromUtf8(F.ReadString(what, 1 << 30));

    const qint32 m = F.ReadInt32(what);
    // A rooted binary tree of n taxa has n tips and n - 1 internal nodes, so 4 taxa need 7 nodes.
    // Zero is accepted too, for a computer saved before it held a tree.
    if (m != 0 && m != 2 * n - 1)
        RaiseDamagedSession(
            "the divergence-time results hold a node count that does not match their taxa");
    CheckSessionCount(F, m, NodeBlockSize, what);
    ClearNodes();
    TRelDatreeNodeArray nodes;
    nodes.reserve(size_t(m));
    for (int i = 0; i < m; ++i) {
        auto N = std::make_unique<TRelDatreeNode>(i);
        double v[19];
        for (double &x : v)
            x = F.ReadDouble(what);
        // Going through the setters means a stored NaN or infinity is refused here as well, with
        // the node's number in the message.
        N->SetBlen(v[0]);
        N->SetRate(v[1]);
        N->SetHeight(v[2]);
        N->SetVb(v[3]);
        N->SetVr(v[4]);
        N->SetMaxh(v[5]);
        N->SetMinh(v[6]);
        N->SetH0(v[7]);
        N->SetHa0(v[8]);
        N->SetVh(v[9]);
        N->SetVh0(v[10]);
        N->SetVh1(v[11]);
        N->SetVh2(v[12]);
        N->SetRtd0(v[13]);
        N->SetRtd1(v[14]);
        N->sampleTime = v[15];
        N->SetDataCoverage(v[16]);
        N->lineageLen1 = v[17];
        N->lineageLen2 = v[18];
        N->index = F.ReadInt32(what);
        N->depth = F.ReadInt32(what);
        N->size = F.ReadInt32(what);
        N->mark = F.ReadBool(what);
        N->done = F.ReadBool(what);
        N->calibrated = F.ReadBool(what);
        N->branchMark = F.ReadBool(what);
        N->isOutgroup = F.ReadBool(what);
        N->des1Index = F.ReadInt32(what);
        N->des2Index = F.ReadInt32(what);
        // GetNode and the links below use the index as an array position, so a node must carry the
        // number of its place.
        if (N->index != i)
            RaiseDamagedSession("the divergence-time results number their nodes out of order");
        nodes.push_back(std::move(N));
    }

    // Relink, refusing links that would not make one tree.
    for (auto &N : nodes) {
        // A tip has neither descendant. A node with just one of them is not a tip and fails the
        // range test below on its -1.
        const bool tip = N->des1Index == -1 && N->des2Index == -1;
        if (tip)
            continue;
        // Refuses numbers outside the array, a node that descends from itself, and a node already
        // claimed by another parent.
        for (qint32 d : {N->des1Index, N->des2Index})
            if (d < 0 || d >= m || d == N->index || nodes[size_t(d)]->anc)
                RaiseDamagedSession("the divergence-time results link their nodes wrongly");
        // Needs its own test: the ancestors are set only after both descendants are checked, so
        // the loop above does not notice the same node given twice.
        if (N->des1Index == N->des2Index)
            RaiseDamagedSession("the divergence-time results link their nodes wrongly");
        N->des1 = nodes[size_t(N->des1Index)].get();
        N->des2 = nodes[size_t(N->des2Index)].get();
        N->des1->anc = N.get();
        N->des2->anc = N.get();
    }
    TRelDatreeNode *root = nullptr;
    for (auto &N : nodes)
        if (!N->anc) {
            root = N.get();
            break;
        }
    // With at most one parent a node, what can still be wrong is a second root or a closed ring.
    // Both leave nodes that cannot be reached from the first root, so the count falls short of m.
    if (m > 0 && (!root || PreOrder(root).size() != size_t(m)))
        RaiseDamagedSession("the divergence-time results link their nodes wrongly");
    FNodes = std::move(nodes);
    FRoot = root;
}

// ---- Building and rooting -------------------------------------------------------

void TReltimeComputer::TakeTreeCopy(const TTreeData &ATree)
{
    FTreeData = std::make_unique<TTreeData>(ATree.NoOfOTUs(), true, false, false);
    FTreeData->Assign(ATree);
    FTreeData->SetIsBLen(true);
}

// Tips take numbers 0 to n - 1 and pair k becomes node n + k, so with 4 taxa pair 2 is node 6. The
// links are checked while they are made, and FNodes is filled only when they form a single tree.
void TReltimeComputer::BuildNodesFromTree(const TTreeData &T)
{
    const int n = T.NoOfOTUs();
    ClearNodes();
    FNoOfOTUs = n;
    TRelDatreeNodeArray nodes;
    nodes.reserve(size_t(2 * n - 1));
    for (int i = 0; i < 2 * n - 1; ++i) {
        auto N = std::make_unique<TRelDatreeNode>(i);
        N->SetBlen(0.0);
        N->SetRate(0.0);
        N->SetHeight(0.0);
        N->size = 1;
        N->depth = 0;
        nodes.push_back(std::move(N));
    }
    HasBLenVars = T.isSE();
    const auto invalid = [] {
        throw EVexaError(QStringLiteral("The tree's structure is invalid"));
    };
    for (int k = 0; k < n - 1; ++k) {
        TRelDatreeNode *X = nodes[size_t(n + k)].get();
        X->SetDataCoverage(T.DataCoverage(k));
        const TNodeInfo &pair = T.NodeArray(k);
        // Both members of the pair must be existing nodes, differ from each other and not be the
        // pair's own node.
        if (pair.des1 < 0 || pair.des1 >= 2 * n - 1 || pair.des2 < 0 || pair.des2 >= 2 * n - 1 ||
            pair.des1 == pair.des2 || pair.des1 == n + k || pair.des2 == n + k)
            invalid();
        X->des1 = nodes[size_t(pair.des1)].get();
        X->des2 = nodes[size_t(pair.des2)].get();
        for (TRelDatreeNode *D : {X->des1, X->des2}) {
            // A node that already has an ancestor appears in two pairs, which would make a network
            // and not a tree.
            if (D->anc)
                invalid();
            D->anc = X;
            const double b = T.BLen(D->index);
            // Negative lengths, which some tree-building methods yield, are taken as zero.
            D->SetBlen(b < 0.0 ? 0.0 : b);
            if (HasBLenVars) {
                const double se = T.SE(D->index);
                // The tree holds standard errors, while the nodes keep variances, hence the
                // square.
                D->SetVb(se * se);
            }
        }
        if (k % 50 == 0 && OnProgress)
            OnProgress(n > 2 ? int(double(k) / double(n - 2) * 100.0) : 100);
    }
    for (int t = 0; t < n; ++t)
        nodes[size_t(t)]->isOutgroup = T.IsOutgroupMember(t);
    TRelDatreeNode *root = nullptr;
    for (auto &N : nodes)
        if (!N->anc) {
            root = N.get();
            break;
        }
    // A lone tip has no pair to be the root of, and a count below the full number means that some
    // nodes hang on no path from this root.
    if (!root || root->IsOtu() || PreOrder(root).size() != nodes.size())
        invalid();
    FNodes = std::move(nodes);
    FRoot = root;

    TRelDatreeNode *d1 = FRoot->des1;
    TRelDatreeNode *d2 = FRoot->des2;
    // Where the root sits between its two children is not kept, just the total length: 0.1 and 0.3
    // become 0 and 0.4. The sum must be stored before d1 is zeroed.
    d2->SetBlen(d1->blen() + d2->blen());
    d1->SetBlen(0.0);
    d1->SetVb(d1->vb() + d2->vb());
    d2->SetVb(0.0);

    // Sizes first, so that the search for the largest outgroup-free clade
    // compares real clade sizes.
    ComputeSizesAndDepths();
    RootOnOutgroup();
    ComputeSizesAndDepths();
}

// The nodes are built from the computer's own copy, so the caller's tree is not needed after the
// call.
void TReltimeComputer::LoadTreeData(const TTreeData &ATree)
{
    TakeTreeCopy(ATree);
    BuildNodesFromTree(*FTreeData);
    IsSampled = false;
}

// Post-order guarantees that both children are done before their parent. Size counts tips and
// depth counts the steps down to the farthest tip: in ((a,b),c) the inner node gets 2 and 1, the
// root 3 and 2.
void TReltimeComputer::ComputeSizesAndDepths()
{
    for (TRelDatreeNode *N : PostOrder(FRoot)) {
        if (N->IsOtu()) {
            N->size = 1;
            N->depth = 0;
        } else {
            N->size = N->des1->size + N->des2->size;
            N->depth = 1 + std::max(N->des1->depth, N->des2->depth);
        }
    }
}

// Afterwards a node is marked exactly when it is an outgroup tip or has one below it.
// FindRootingNode reads these marks, so this must run first.
void TReltimeComputer::MarkOutgroup()
{
    for (auto &N : FNodes) {
        N->mark = false;
        // Internal flags are derived here; stale ones from before a re-rooting
        // would otherwise keep ingroup nodes in the outgroup.
        if (!N->IsOtu())
            N->isOutgroup = false;
    }
    for (int t = 0; t < FNoOfOTUs && t < int(FNodes.size()); ++t) {
        TRelDatreeNode *cur = FNodes[size_t(t)].get();
        if (!cur->isOutgroup)
            continue;
        cur->mark = true;
        // Stops at the first marked ancestor, because an earlier tip's walk has already marked
        // everything from there up to the root.
        while (cur->anc && !cur->anc->mark) {
            cur->anc->mark = true;
            cur->isOutgroup = true;
            cur = cur->anc;
        }
    }
}

// Picks the node above which the root should go, from the marks alone. The answer is either an
// outgroup-free clade or the smallest clade that holds the whole outgroup; the current root means
// there is nothing to move.
TRelDatreeNode *TReltimeComputer::FindRootingNode() const
{
    // An unmarked root means that no tip belongs to the outgroup.
    if (!FRoot->mark)
        return FRoot;
    // Outgroup tips lie on both sides of the root, so no clade seen from this root holds them
    // apart. The search looks instead for the largest clade without any of them.
    if (FRoot->des1->mark && FRoot->des2->mark) {
        TRelDatreeNode *best = nullptr;
        std::vector<TRelDatreeNode *> stack{FRoot};
        while (!stack.empty()) {
            TRelDatreeNode *N = stack.back();
            stack.pop_back();
            // Only marked nodes are opened further. An unmarked one is free of outgroup tips
            // throughout, so it is a candidate as a whole and its smaller subclades need no look.
            if (N->mark) {
                if (!N->IsOtu()) {
                    stack.push_back(N->des2);
                    stack.push_back(N->des1);
                }
            } else if (!N->IsOtu()) {
                // The strict comparison lets the first of equally large clades win, with des1
                // sides visited first. A clade also replaces a tip chosen earlier, since its size
                // is at least 2.
                if (!best || N->size > best->size)
                    best = N;
            } else if (!best) {
                best = N;
            }
        }
        // Without a candidate all tips are in the outgroup, and the root stays where it is.
        return best ? best : FRoot;
    }
    // Exactly one child is marked here, so the whole outgroup lies below it.
    TRelDatreeNode *D = FRoot->des1->mark ? FRoot->des1 : FRoot->des2;
    TRelDatreeNode *F = D;
    std::vector<TRelDatreeNode *> stack{D};
    std::vector<TRelDatreeNode *> order;
    while (!stack.empty()) {
        TRelDatreeNode *N = stack.back();
        stack.pop_back();
        order.push_back(N);
        if (!N->IsOtu()) {
            if (N->des1->mark)
                stack.push_back(N->des1);
            if (N->des2->mark)
                stack.push_back(N->des2);
        }
    }
    // order reversed is the post-order over the marked nodes of D.
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        TRelDatreeNode *N = *it;
        // The last node to pass is the topmost one that is a tip or has outgroup tips on both
        // sides, which is the common ancestor of the outgroup. Nodes above it have a single marked
        // child and fail the test.
        if (N->IsOtu() || (N->des1->mark && N->des2->mark))
            F = N;
    }
    return F;
}

// The sum is stored before the other side is zeroed, so the distance between the two sides of the
// root is unchanged.
void TReltimeComputer::MergeRootBranchesOntoDes1()
{
    TRelDatreeNode *d1 = FRoot->des1;
    TRelDatreeNode *d2 = FRoot->des2;
    d1->SetBlen(d1->blen() + d2->blen());
    d2->SetBlen(0.0);
    d1->SetVb(d1->vb() + d2->vb());
    d2->SetVb(0.0);
}

// Leaves the ingroup as des1 and the outgroup as des2 where the two can be separated; the relative
// times are computed for the clade that comes first.
void TReltimeComputer::RootOnOutgroup()
{
    MarkOutgroup();
    TRelDatreeNode *F = FindRootingNode();
    // Either there is nothing to separate, or the outgroup is already the second child.
    if (F == FRoot || F == FRoot->des2)
        return;
    if (F == FRoot->des1) {
        std::swap(FRoot->des1, FRoot->des2);
        MergeRootBranchesOntoDes1();
        return;
    }
    RerootAbove(F);
}

// Moves the root onto the branch above F by turning round the links between F's parent and the old
// root. The root's node object is reused, so FRoot and its number stay the same. F must lie at
// least two steps below the root; RootOnOutgroup handles the nearer cases itself.
void TReltimeComputer::RerootAbove(TRelDatreeNode *F)
{
    const auto replaceChild = [](TRelDatreeNode *P, TRelDatreeNode *AOld, TRelDatreeNode *ANew) {
        if (P->des1 == AOld)
            P->des1 = ANew;
        else if (P->des2 == AOld)
            P->des2 = ANew;
    };
    // Taken before any link changes: once the root leaves, its two branches become a single one of
    // this length, marked only if both were.
    const double L = FRoot->des1->blen() + FRoot->des2->blen();
    const bool M = FRoot->des1->branchMark && FRoot->des2->branchMark;
    TRelDatreeNode *A = F->anc;

    // Length and mark belong to the branch above a node. When the direction turns, each branch
    // gets a new lower node, so the values move one node up the path.
    double carriedBlen = F->blen();
    bool carriedMark = F->branchMark;
    TRelDatreeNode *below = F;
    TRelDatreeNode *C = A;
    while (C != FRoot) {
        TRelDatreeNode *former = C->anc;
        const double b = C->blen();
        const bool bm = C->branchMark;
        C->SetBlen(carriedBlen);
        C->branchMark = carriedMark;
        carriedBlen = b;
        carriedMark = bm;
        C->anc = below;
        // The slot that held the lower neighbour now holds the former parent, which has become a
        // descendant.
        replaceChild(C, below, former);
        below = C;
        C = former;
    }
    // The old root's child on the path now lists the root as its descendant. The root's other
    // child takes that slot. With F at 0.3, its parent at 0.2 and the other child at 0.5, that
    // child ends below the parent at 0.2 + 0.5 = 0.7.
    TRelDatreeNode *P = below;
    TRelDatreeNode *O = FRoot->des1 == P ? FRoot->des2 : FRoot->des1;
    O->anc = P;
    O->SetBlen(L);
    O->branchMark = M;
    replaceChild(P, FRoot, O);

    // The loop left A hanging from F; now both become children of the root. F's whole branch
    // length goes to A, and the merge below then puts it on des1.
    A->anc = FRoot;
    A->SetBlen(F->blen());
    A->branchMark = F->branchMark;
    F->anc = FRoot;
    F->SetBlen(0.0);
    // An unmarked F is the outgroup-free clade and goes first. A marked F holds the outgroup and
    // goes second, so the ingroup is des1 either way.
    if (!F->mark) {
        FRoot->des1 = F;
        FRoot->des2 = A;
    } else {
        FRoot->des1 = A;
        FRoot->des2 = F;
    }
    MergeRootBranchesOntoDes1();
    // The nodes on the turned path now have other descendants, so their old sizes and depths no
    // longer hold.
    ComputeSizesAndDepths();
}
