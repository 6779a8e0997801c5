#include "likelihood/MLTreeSearchOnNodeThread.h"

#include "likelihood/MLBranchWork.h"
#include "likelihood/MLLikelihoodKernels.h"
#include "likelihood/MLTree.h"
#include "likelihood/ModelFactory.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double LocalStep = 0.01;
constexpr double ZeroBranch = 1e-12;

double Square(double x)
{
    return x * x;
}

std::size_t BlockLength(const TMLKernelShape &AShape)
{
    return std::size_t(AShape.Patterns) * AShape.Rates * AShape.States;
}

// The branch above x as the unrooted tree has it: for a child of the root,
// the one branch through the root (its length is merged onto one side, the
// other side showing the same or no standard error).
double EdgeLen(const TMLTreeNode &x)
{
    const TMLTreeNode *anc = x.Anc;
    if (anc && !anc->Anc)
        return anc->Des1->BLen + anc->Des2->BLen;
    return x.BLen;
}

double EdgeVar(const TMLTreeNode &x)
{
    const TMLTreeNode *anc = x.Anc;
    if (anc && !anc->Anc)
        return std::max(Square(anc->Des1->GetSE()), Square(anc->Des2->GetSE()));
    return Square(x.GetSE());
}

} // namespace

TSwapData::TSwapData(int ALastIndex)
    : NodeIndex(ALastIndex + 1, 0), BLen(ALastIndex + 1, 0.0), SE(ALastIndex + 1, 0.0),
      LastIndex(ALastIndex)
{
}

void MLPruneNode(TMLTreeNode &x)
{
    TMLTreeNode &q = *x.Anc;
    TMLTreeNode *y = q.Des1 == &x ? q.Des2 : q.Des1;
    TMLTreeNode *g = q.Anc;
    if (g->Des1 == &q)
        g->Des1 = y;
    else
        g->Des2 = y;
    y->Anc = g;
}

void MLRegraftNode(TMLTreeNode &q, TMLTreeNode &x, TMLTreeNode &t)
{
    x.Anc = &q;
    q.Des1 = &x;
    q.Des2 = &t;
    q.Anc = t.Anc;
    if (t.Anc->Des1 == &t)
        t.Anc->Des1 = &q;
    else
        t.Anc->Des2 = &q;
    t.Anc = &q;
}

// ---- Workspace --------------------------------------------------------------

TMLTreeSearchOnNodeThread::TMLTreeSearchOnNodeThread(int AWorkerIndex, TMLTree &ATree,
                                                     int ASearchLevel, double ABLensFilter,
                                                     double ADelta, int AMaxIter)
    : WorkerIndex(AWorkerIndex), SearchLevel(ASearchLevel < 1 ? 1 : ASearchLevel),
      BLensFilter(ABLensFilter), Delta(ADelta), MaxIter(AMaxIter < 1 ? 1 : AMaxIter), FTree(ATree)
{
}

TMLTreeSearchOnNodeThread::~TMLTreeSearchOnNodeThread() = default;

void TMLTreeSearchOnNodeThread::Initialize()
{
    FModel = CopyModel(FTree.Model);
    // One slot past the positions: the root's other child of a crossing.
    const int positions = 2 * SearchLevel + 5;
    FFarSlot = positions - 1;
    FOrig.assign(positions, nullptr);
    FLocal.clear();
    FOwnFirst.resize(positions);
    FUpperFirst.resize(positions);
    FOwnPrevious.resize(positions);
    FUpperPrevious.resize(positions);
    FOwn.assign(positions, {});
    FUpper.assign(positions, {});
    const int patterns = FTree.Patterns.NoOfPatterns();
    const int R = FModel->NoOfRates;
    const int S = FModel->NoOfStates;
    // Built without blocks: a copy reads those of the node it copies and
    // makes its own only where it writes (TMLTreeNode::ShareBlocks).
    for (int i = 0; i < positions; ++i)
        FLocal.push_back(std::make_unique<TMLTreeNode>(i, true, patterns, R, S));
    // The blocks of a step without the model's spectral form are made by
    // the first such step.
    FBelow.clear();
    FAbove.clear();
    FSum.assign(patterns, 0.0);
    FSumScale.assign(patterns, 0);
    FFreq.assign(S, 0.0);
    for (int k = 0; k < S; ++k)
        FFreq[k] = FModel->GetFreq(k);
}

bool TMLTreeSearchOnNodeThread::IsLocal(const TMLTreeNode *ANode) const
{
    for (const auto &local : FLocal)
        if (local.get() == ANode)
            return true;
    return false;
}

bool TMLTreeSearchOnNodeThread::IsInterior(const TMLTreeNode *ANode) const
{
    // Real nodes are always boundaries: their blocks summarise what lies
    // outside the local tree, and a visit never writes to them.
    if (!ANode || ANode->UpToDate)
        return false;
    return IsLocal(ANode) && !ANode->IsOTU();
}

bool TMLTreeSearchOnNodeThread::PathOpen() const
{
    // A NaN variance is judged by the second test; a NaN there closes.
    if (FPathVar < 1e-12)
        return true;
    return std::sqrt(FPathVar) * BLensFilter > FPathLen;
}

void TMLTreeSearchOnNodeThread::CopyNode(int APosition, TMLTreeNode &AOrig)
{
    FOrig[APosition] = &AOrig;
    FLocal[APosition]->ShareBlocks(AOrig);
}

// ---- The local tree -----------------------------------------------------------

void TMLTreeSearchOnNodeThread::BuildLocalTree(TMLTreeNode &N)
{
    TMLTreeNode &P = *N.Anc;
    TMLTreeNode &G = *P.Anc;
    TMLTreeNode &S = P.Des1 == &N ? *P.Des2 : *P.Des1;
    CopyNode(0, G);
    CopyNode(1, P);
    CopyNode(3, N);
    CopyNode(2, S);
    TMLTreeNode &g = *FLocal[0], &p = *FLocal[1], &s = *FLocal[2], &n = *FLocal[3];
    if (g.Des1 == &P)
        g.Des1 = &p;
    else
        g.Des2 = &p;
    p.Anc = &g;
    if (P.Des1 == &N) {
        p.Des1 = &n;
        p.Des2 = &s;
    } else {
        p.Des1 = &s;
        p.Des2 = &n;
    }
    s.Anc = &p;
    n.Anc = &p;
    g.UpToDate = false;
    p.UpToDate = false;
    s.UpToDate = true;
    n.UpToDate = true;
    FLocalDepth = 1;
    FCrossed = false;
    FCrossedBesideParent = false;
}

bool TMLTreeSearchOnNodeThread::ExtendDown(int k)
{
    TMLTreeNode &orig = *FOrig[k];
    if (orig.IsOTU())
        return false;
    const int d = ++FLocalDepth;
    FPathLen += orig.BLen;
    FPathVar += Square(orig.GetSE());
    CopyNode(2 * d, *orig.Des1);
    CopyNode(2 * d + 1, *orig.Des2);
    TMLTreeNode &x = *FLocal[k];
    FLocal[2 * d]->Anc = &x;
    FLocal[2 * d + 1]->Anc = &x;
    x.Des1 = FLocal[2 * d].get();
    x.Des2 = FLocal[2 * d + 1].get();
    x.UpToDate = false;
    FLocal[2 * d]->UpToDate = true;
    FLocal[2 * d + 1]->UpToDate = true;
    return true;
}

bool TMLTreeSearchOnNodeThread::ExtendUp(int k)
{
    TMLTreeNode &R = *FOrig[0];
    if (!R.Anc)
        return false;
    const int d = ++FLocalDepth;
    FPathLen += FOrig[k]->BLen;
    FPathVar += Square(FOrig[k]->GetSE());
    TMLTreeNode &other = R.Des1 == FOrig[k] ? *R.Des2 : *R.Des1;
    CopyNode(2 * d, R);
    CopyNode(0, *R.Anc);
    CopyNode(2 * d + 1, other);
    TMLTreeNode &root = *FLocal[0], &r = *FLocal[2 * d], &o = *FLocal[2 * d + 1], &kk = *FLocal[k];
    r.Anc = &root;
    if (root.Des1 == &R)
        root.Des1 = &r;
    else
        root.Des2 = &r;
    kk.Anc = &r;
    o.Anc = &r;
    if (R.Des1 == FOrig[k]) {
        r.Des1 = &kk;
        r.Des2 = &o;
    } else {
        r.Des1 = &o;
        r.Des2 = &kk;
    }
    root.UpToDate = false;
    kk.UpToDate = false;
    r.UpToDate = false;
    o.UpToDate = true;
    return true;
}

bool TMLTreeSearchOnNodeThread::CrossRoot(int k)
{
    // The local root is the tree's root: no branch above it, so the walk
    // goes on across the root's one branch into the root's other child.
    TMLTreeNode &R = *FOrig[0];
    if (R.Anc)
        return false;
    TMLTreeNode &U = R.Des1 == FOrig[k] ? *R.Des2 : *R.Des1;
    if (U.IsOTU())
        return false;
    const int d = ++FLocalDepth;
    FPathLen += EdgeLen(U);
    FPathVar += EdgeVar(U);
    CopyNode(FFarSlot, U);
    CopyNode(2 * d, *U.Des1);
    CopyNode(2 * d + 1, *U.Des2);
    TMLTreeNode &root = *FLocal[0], &u = *FLocal[FFarSlot];
    if (root.Des1 == &U)
        root.Des1 = &u;
    else
        root.Des2 = &u;
    u.Anc = &root;
    u.Des1 = FLocal[2 * d].get();
    u.Des2 = FLocal[2 * d + 1].get();
    FLocal[2 * d]->Anc = &u;
    FLocal[2 * d + 1]->Anc = &u;
    u.UpToDate = false;
    FLocal[2 * d]->UpToDate = true;
    FLocal[2 * d + 1]->UpToDate = true;
    FCrossed = true;
    FCrossedBesideParent = k == 1;
    return true;
}

bool TMLTreeSearchOnNodeThread::ExploreAcrossRoot(int k)
{
    // Moves onto the far side's two branches are nearest-neighbour
    // interchanges across the root's branch when k is the visited node's
    // parent: no visit of another node tries them, so they are tried at
    // any level; deeper levels go on down the far side.
    if (!CrossRoot(k))
        return true;
    bool result = TrySwaps();
    result = ExploreDown() && result;
    return result;
}

void TMLTreeSearchOnNodeThread::Retract(int k)
{
    TMLTreeNode *anc = FLocal[k]->Anc;
    FLocal[k]->ShareBlocks(*FOrig[k]);
    FLocal[k]->Anc = anc;
    FLocal[k]->UpToDate = true;
    FPathLen -= FOrig[k]->BLen;
    FPathVar -= Square(FOrig[k]->GetSE());
    --FLocalDepth;
}

// ---- Visits -------------------------------------------------------------------

bool TMLTreeSearchOnNodeThread::SearchOnNode(TMLTreeNode &N, double ALRef, TSwapList &ASwaps,
                                             TSwapList *ANearMisses)
{
    if (!N.Anc || !N.Anc->Anc)
        return true;
    if (!FModel)
        Initialize();
    FLRef = ALRef;
    FSwaps = &ASwaps;
    FNearMisses = ANearMisses;
    bool result = true;
    BuildLocalTree(N);
    FPathLen = FLocal[3]->BLen;
    FPathVar = Square(FLocal[3]->GetSE());
    if (PathOpen() && ExtendDown(3)) {
        result = TrySwaps() && result;
        result = ExploreDown() && result;
        Retract(3);
    }
    FPathLen = EdgeLen(*FOrig[1]);
    FPathVar = EdgeVar(*FOrig[1]);
    if (PathOpen()) {
        if (!FOrig[0]->Anc)
            result = ExploreAcrossRoot(1) && result;
        else if (UpwardTrialsLeft() && ExtendUp(1))
            result = ExploreUp() && result;
    }
    FSwaps = nullptr;
    FNearMisses = nullptr;
    return result;
}

bool TMLTreeSearchOnNodeThread::UpwardTrialsLeft() const
{
    // A climb past the search level would copy three nodes and try nothing
    // (ExploreUp stops at once), and would read an upper block no trial
    // uses: the search keeps those of a few levels above a visit only.
    return FLocalDepth + 1 <= SearchLevel;
}

bool TMLTreeSearchOnNodeThread::ExploreDown()
{
    bool result = true;
    if (FLocalDepth > SearchLevel)
        return true;
    const int d = FLocalDepth;
    for (const int k : {2 * d, 2 * d + 1}) {
        if (PathOpen() && ExtendDown(k)) {
            result = TrySwaps() && result;
            result = ExploreDown() && result;
            Retract(k);
        }
    }
    return result;
}

bool TMLTreeSearchOnNodeThread::ExploreUp()
{
    bool result = true;
    if (FLocalDepth > SearchLevel)
        return true;
    const int d = FLocalDepth;
    if (d > 2)
        result = TrySwaps() && result;
    if (PathOpen() && ExtendDown(2 * d + 1)) {
        result = TrySwaps() && result;
        result = ExploreDown() && result;
        Retract(2 * d + 1);
    }
    if (PathOpen()) {
        if (!FOrig[0]->Anc)
            result = ExploreAcrossRoot(2 * d) && result;
        else if (UpwardTrialsLeft() && ExtendUp(2 * d))
            result = ExploreUp() && result;
    }
    return result;
}

bool TMLTreeSearchOnNodeThread::TrySwaps()
{
    bool result = true;
    const int d = FLocalDepth;
    const int last = 2 * d + 1;
    for (const int kind : {1, 2}) {
        const int t = kind == 1 ? 2 * d : 2 * d + 1;
        MLPruneNode(*FLocal[2]);
        MLRegraftNode(*FLocal[1], *FLocal[2], *FLocal[t]);
        if (FCrossedBesideParent) {
            // Across the root from N's parent this is an interchange across
            // the root's branch: N keeps its own branch, now beside the far
            // child, and P's branch (the new inner one) takes the root's.
            FLocal[3]->BLen = FOrig[3]->BLen;
            FLocal[1]->BLen = EdgeLen(*FOrig[1]);
            FLocal[FFarSlot]->BLen = 0.0;
        } else {
            FLocal[3]->BLen = FOrig[1]->BLen;
            FLocal[1]->BLen = FOrig[3]->BLen;
        }
        // Each step at most doubles a branch: the new inner branch started
        // at zero would stay near it through all passes of the trial and an
        // interchange across a zero-length branch would never show its gain.
        FLocal[1]->BLen = std::max(FLocal[1]->BLen, InnerStartLength());
        if (kind == 2) {
            FLocal[2 * d]->BLen = FOrig[2 * d]->BLen;
            FLocal[2 * d + 1]->BLen = FOrig[2 * d + 1]->BLen;
        }
        const std::vector<TMLTreeNode *> tops = LocalTops();
        ++NoOfTrials;
        double L = LocalLogL();
        int i = 0;
        double Lprev;
        do {
            Lprev = L;
            for (TMLTreeNode *Y : tops)
                OptimizeLocalBLens(*Y, L);
            ++i;
        } while (!((FLRef - L) > (MaxIter - i) * (L - Lprev) || std::fabs(L - Lprev) < Delta ||
                   i >= MaxIter));
        if (OnTrial)
            OnTrial(OnTrialContext, *this, L);
        if (L > FLRef + Delta) {
            RecordSwap(*FSwaps, kind, L - FLRef, last);
            result = false;
        } else if (FNearMisses && L > FLRef - NearMissMargin) {
            RecordSwap(*FNearMisses, kind, L - FLRef, last);
        }
    }
    MLPruneNode(*FLocal[2]);
    MLRegraftNode(*FLocal[1], *FLocal[2], *FLocal[3]);
    for (int i = 1; i <= last; ++i) {
        FLocal[i]->BLen = FOrig[i]->BLen;
        FLocal[i]->BLenVar = FOrig[i]->BLenVar;
    }
    if (FCrossed) {
        FLocal[FFarSlot]->BLen = FOrig[FFarSlot]->BLen;
        FLocal[FFarSlot]->BLenVar = FOrig[FFarSlot]->BLenVar;
    }
    return result;
}

double TMLTreeSearchOnNodeThread::InnerStartLength() const
{
    // One change over the whole alignment: shorter is beyond what the data
    // resolve, and from here the steps reach any supported length in a few
    // passes or shrink it again when the move does not pay.
    return FTree.NoOfSites > 0 ? 1.0 / FTree.NoOfSites : 0.0;
}

void TMLTreeSearchOnNodeThread::RecordSwap(TSwapList &ASwaps, int AKind, double AGain, int ALast)
{
    const int moved = FLocal[2]->Index;
    for (int j = int(ASwaps.size()) - 1; j >= 0; --j)
        if (ASwaps[j]->NodeIndex[2] == moved && AGain > ASwaps[j]->Gain)
            ASwaps.erase(ASwaps.begin() + j);
    auto record = std::make_unique<TSwapData>(ALast);
    record->Kind = AKind;
    record->Gain = AGain;
    for (int i = 0; i <= ALast; ++i)
        record->NodeIndex[i] = FLocal[i]->Index;
    for (int i = 1; i <= ALast; ++i) {
        record->BLen[i] = FLocal[i]->BLen;
        record->SE[i] = FLocal[i]->GetSE();
    }
    // At the tree's root the root branch is in two parts; the record keeps
    // the part no position holds, so that applying it needs no assumption
    // about how the parts are split then.
    if (!FOrig[0]->Anc) {
        const TMLTreeNode &root = *FLocal[0];
        const TMLTreeNode *far = FCrossed             ? FLocal[FFarSlot].get()
                                 : IsLocal(root.Des1) ? root.Des2
                                                      : root.Des1;
        record->FarIndex = far->Index;
        record->FarBLen = far->BLen;
        record->FarSE = far->GetSE();
    }
    ASwaps.push_back(std::move(record));
}

// ---- Local likelihood ---------------------------------------------------------

void TMLTreeSearchOnNodeThread::LocalMatrices(TMLTreeNode &x)
{
    FModel->ComputeProbMatrices(x.Prob, x.BLen);
    x.FlattenProb();
}

void TMLTreeSearchOnNodeThread::LocalSide(TMLTreeNode &AChild)
{
    // A taxon's side lives on the taxon: here always a local copy, so the
    // shared tree is only read.
    if (AChild.IsOTU()) {
        FTree.ComputeTipSide(AChild);
        return;
    }
    // A cherry's side is a table on the cherry: made again on a local copy
    // (its taxa may be new), read as it is from a node of the tree.
    if (IsLocal(&AChild) ? FTree.ComputePairSide(AChild) : TMLTree::HasPairSide(AChild))
        return;
    const TMLKernelShape shape{FTree.Patterns.NoOfPatterns(), FModel->NoOfRates,
                               FModel->NoOfStates};
    const auto out = AChild.Anc->WritableBlock(AChild.Anc->Des1 == &AChild ? 1 : 2,
                                               BlockLength(shape), shape.Patterns);
    MLCombineByConfig(shape, AChild.ProbFlat.data(), AChild.BLen < ZeroBranch,
                      FTree.DesSide(AChild, true), FTree.DesSide(AChild, false),
                      OwnConfig(AChild).Previous, 0, shape.Patterns, out.first.data(),
                      out.second.data(), FTree.Scaling);
}

void TMLTreeSearchOnNodeThread::LocalL0(TMLTreeNode &x)
{
    const TMLKernelShape shape{FTree.Patterns.NoOfPatterns(), FModel->NoOfRates,
                               FModel->NoOfStates};
    const auto out = x.WritableBlock(0, BlockLength(shape), shape.Patterns);
    const int at = PositionOf(&x);
    MLCombineByConfig(shape, x.ProbFlat.data(), x.BLen < ZeroBranch, TMLTree::UpperSide(*x.Anc),
                      FTree.SiblingSide(x), at >= 0 ? FUpper[std::size_t(at)].Previous : nullptr, 0,
                      shape.Patterns, out.first.data(), out.second.data(), FTree.Scaling);
}

int TMLTreeSearchOnNodeThread::PositionOf(const TMLTreeNode *ANode) const
{
    for (std::size_t i = 0; i < FLocal.size(); ++i)
        if (FLocal[i].get() == ANode)
            return static_cast<int>(i);
    return -1;
}

TMLTreeSearchOnNodeThread::TConfig TMLTreeSearchOnNodeThread::OwnConfig(const TMLTreeNode &x) const
{
    const int at = PositionOf(&x);
    if (at >= 0 && IsInterior(&x))
        return FOwn[std::size_t(at)];
    // A boundary copy's clade is its original's, whose ancestor in the
    // tree holds its configurations.
    const TMLTreeNode &orig = at >= 0 ? *FOrig[std::size_t(at)] : x;
    const TMLTreeNode *anc = orig.Anc;
    if (!anc)
        return {};
    const bool first = anc->Des1 == &orig;
    const std::vector<int> &config = first ? anc->C1 : anc->C2;
    const std::vector<int> &previous = first ? anc->Prev1 : anc->Prev2;
    const std::size_t patterns = std::size_t(FTree.Patterns.NoOfPatterns());
    if (config.size() != patterns || previous.size() != patterns)
        return {};
    return {config.data(), previous.data(), first ? anc->Configs1 : anc->Configs2};
}

TMLTreeSearchOnNodeThread::TConfig TMLTreeSearchOnNodeThread::Pair(const TConfig &A,
                                                                   const TConfig &B,
                                                                   std::vector<int> &AFirst,
                                                                   std::vector<int> &APrevious)
{
    // A pair has at least as many configurations as either side: none to
    // make where one side has too many already.
    const int patterns = FTree.Patterns.NoOfPatterns();
    if (!A.First || !B.First)
        return {};
    AFirst.resize(std::size_t(patterns));
    const int count = FConfigSearch.Search(A.First, B.First, patterns, AFirst.data());
    if (!MLFitPreviousPatterns(AFirst.data(), count, patterns, APrevious, FConfigLast))
        return {};
    return {AFirst.data(), APrevious.data(), count};
}

void TMLTreeSearchOnNodeThread::MakeOwnConfig(const TMLTreeNode &x)
{
    const std::size_t at = std::size_t(PositionOf(&x));
    // Over two tables the side is a table itself but where its rows
    // outgrow a byte: no configurations to copy by.
    const auto table = [](const TMLTreeNode &ADes) {
        return ADes.IsOTU() || TMLTree::HasPairSide(ADes);
    };
    if (table(*x.Des1) && table(*x.Des2)) {
        FOwn[at] = {};
        return;
    }
    FOwn[at] = Pair(OwnConfig(*x.Des1), OwnConfig(*x.Des2), FOwnFirst[at], FOwnPrevious[at]);
}

void TMLTreeSearchOnNodeThread::UpperConfigsDown(const TMLTreeNode &x)
{
    if (!IsInterior(&x))
        return;
    const std::size_t at = std::size_t(PositionOf(&x));
    const TMLTreeNode &anc = *x.Anc;
    const TConfig sibling = OwnConfig(anc.Des1 == &x ? *anc.Des2 : *anc.Des1);
    TConfig above;
    if (&anc == FLocal[0].get()) {
        // The local root's outside is the tree's; above the tree's root
        // lies nothing, and its children see their sibling alone.
        const TMLTreeNode &orig = *FOrig[0];
        if (!orig.Anc) {
            FUpper[at] = sibling;
            UpperConfigsDown(*x.Des1);
            UpperConfigsDown(*x.Des2);
            return;
        }
        const std::size_t patterns = std::size_t(FTree.Patterns.NoOfPatterns());
        if (orig.C0.size() == patterns && orig.Prev0.size() == patterns)
            above = {orig.C0.data(), orig.Prev0.data(), orig.Configs0};
    } else
        above = FUpper[std::size_t(PositionOf(&anc))];
    FUpper[at] = Pair(above, sibling, FUpperFirst[at], FUpperPrevious[at]);
    UpperConfigsDown(*x.Des1);
    UpperConfigsDown(*x.Des2);
}

void TMLTreeSearchOnNodeThread::MatricesDown(TMLTreeNode &x)
{
    // Boundary nodes too: their branch may be one the trial changed.
    LocalMatrices(x);
    if (IsInterior(&x)) {
        MatricesDown(*x.Des1);
        MatricesDown(*x.Des2);
    }
}

void TMLTreeSearchOnNodeThread::BlocksUp(TMLTreeNode &x)
{
    if (!IsInterior(&x))
        return;
    BlocksUp(*x.Des1);
    BlocksUp(*x.Des2);
    LocalSide(*x.Des1);
    LocalSide(*x.Des2);
    MakeOwnConfig(x);
}

std::vector<TMLTreeNode *> TMLTreeSearchOnNodeThread::LocalTops() const
{
    TMLTreeNode &root = *FLocal[0];
    // Across the root both of its children are local: the tree's root has
    // no block from above, so nothing outside the local tree summarises
    // either side.
    if (FCrossed)
        return {root.Des1, root.Des2};
    return {IsInterior(root.Des1) ? root.Des1 : root.Des2};
}

double TMLTreeSearchOnNodeThread::LocalLogL()
{
    for (TMLTreeNode *Y : LocalTops()) {
        MatricesDown(*Y);
        BlocksUp(*Y);
        LocalSide(*Y);
    }
    for (TMLTreeNode *Y : LocalTops())
        UpperConfigsDown(*Y);
    const TMLTreeNode &root = *FLocal[0];
    const TMLKernelShape shape{FTree.Patterns.NoOfPatterns(), FModel->NoOfRates,
                               FModel->NoOfStates};
    MLTripleSums(shape, FFreq.data(), TMLTree::UpperSide(root), FTree.DesSide(root, true),
                 FTree.DesSide(root, false), FSum.data(), FSumScale.data());
    return FTree.SumPatternLogLikelihoods(FSum.data(), FSumScale.data(), *FModel);
}

double TMLTreeSearchOnNodeThread::EvaluateLocalBranch(double t)
{
    FModel->ComputeProbMatrices(FProb, t);
    const int S = FModel->NoOfStates;
    FProbFlat.resize(FProb.size() * S * S);
    for (std::size_t c = 0; c < FProb.size(); ++c)
        for (int k = 0; k < S; ++k)
            for (int l = 0; l < S; ++l)
                FProbFlat[(c * S + k) * S + l] = FProb[c][k][l];
    const TMLKernelShape shape{FTree.Patterns.NoOfPatterns(), FModel->NoOfRates, S};
    MLPatternSums(shape, FFreq.data(), FProbFlat.data(), t < ZeroBranch,
                  MLBlockSide(FBelow.data(), FBelowScale.data()),
                  MLBlockSide(FAbove.data(), FAboveScale.data()), FSum.data(), FSumScale.data());
    return FTree.SumPatternLogLikelihoods(FSum.data(), FSumScale.data(), *FModel);
}

double TMLTreeSearchOnNodeThread::StepLocalBranch(TMLTreeNode &x, double AL)
{
    // With the model's spectral form one table of the patterns serves the
    // step's evaluations and gives their derivatives, where the step by
    // differences takes three or four whole evaluations.
    double length = 0.0, var = 0.0, L = 0.0;
    if (FTree.NewtonStepAlone(x, *FModel, FStepWork, length, var, L)) {
        x.BLen = length;
        x.BLenVar = var;
        return L;
    }
    const TMLKernelShape shape{FTree.Patterns.NoOfPatterns(), FModel->NoOfRates,
                               FModel->NoOfStates};
    FBelow.resize(BlockLength(shape));
    FAbove.resize(BlockLength(shape));
    FBelowScale.resize(shape.Patterns);
    FAboveScale.resize(shape.Patterns);
    if (x.IsOTU())
        MLExpandTip(shape, FTree.Patterns.Codes(x.Index), FTree.Patterns.TipTable(), FBelow.data(),
                    FBelowScale.data());
    else
        MLMultiply(shape, FTree.DesSide(x, true), FTree.DesSide(x, false), FBelow.data(),
                   FBelowScale.data());
    MLMultiply(shape, TMLTree::UpperSide(*x.Anc), FTree.SiblingSide(x), FAbove.data(),
               FAboveScale.data());

    const double b0 = x.BLen;
    const double w0 = x.BLenVar;
    L = AL;
    double c = b0;
    if (b0 < MinStepLength) {
        c = MinStepLength;
        L = EvaluateLocalBranch(c);
    }
    const double d = c * LocalStep;
    const double Lp = EvaluateLocalBranch(c + d);
    const double Lm = EvaluateLocalBranch(c - d);
    const double h = Lp - 2.0 * L + Lm;
    double next = c;
    var = w0;
    if (std::fabs(h) > 0.0) {
        const double s = (Lp - Lm) * d * 0.5 / h;
        next = GuardedNewtonTarget(c, s);
        var = std::fabs(d * d / h);
    }
    double result = EvaluateLocalBranch(next);
    if (L > result || !std::isfinite(result)) {
        next = b0;
        var = w0;
        result = EvaluateLocalBranch(b0);
    }
    x.BLen = next;
    x.BLenVar = var;
    return result;
}

void TMLTreeSearchOnNodeThread::OptimizeLocalBLens(TMLTreeNode &x, double &L)
{
    if (IsInterior(&x)) {
        LocalL0(x);
        OptimizeLocalBLens(*x.Des1, L);
        OptimizeLocalBLens(*x.Des2, L);
    }
    L = StepLocalBranch(x, L);
    LocalMatrices(x);
    LocalSide(x);
}
