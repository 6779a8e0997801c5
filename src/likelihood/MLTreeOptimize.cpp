#include "likelihood/MLTree.h"

#include "foundation/ErrorMessages.h"
#include "foundation/VexaNumericError.h"
#include "likelihood/MLBranchWork.h"
#include "likelihood/MLLikelihoodKernels.h"
#include "likelihood/WorkerTeam.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>

#include <cmath>
#include <utility>

namespace {

int Nearest(double AValue)
{
    return static_cast<int>(std::nearbyint(AValue));
}

// The child of AV that a walk visits first: the one whose walk holds fewer
// upper blocks (AHeld by node index), the first on a tie.
template <class TNode> TNode &FirstWalked(TNode &AV, const std::vector<int> &AHeld)
{
    return AHeld[std::size_t(AV.Des2->Index)] < AHeld[std::size_t(AV.Des1->Index)] ? *AV.Des2
                                                                                   : *AV.Des1;
}

} // namespace

// Where one branch step works: the blocks on both sides of the branch, the
// pattern sums, the frequencies, the branch's matrices and the model that
// computes them. The tree's own step uses the tree's buffers and the node's
// matrices, and shares its patterns among the tree's team (Team, nullptr:
// none); every parallel worker has its own buffers and steps alone.
struct TMLTree::TBranchBuffers
{
    TGammaRateVariationModel &Model;
    TMLBlock &Below, &Above;
    std::vector<double> &Sum, &Freq;
    TMLScaleBlock &BelowScale, &AboveScale;
    std::vector<int> &SumScale;
    std::vector<TDoubleMatrix> &Prob;
    std::vector<double> &ProbFlat;
    TMLSpectralWork &Spectral;
    std::vector<TMLChunkSums> &Chunks;
    TWorkerTeam *Team = nullptr;
    // The step's first round runs the tree's held-back refreshes first.
    bool Deferred = false;
};

namespace {

// The storage behind a worker's buffers.
struct TWorkerBuffers : TMLBranchStepWork
{
    std::unique_ptr<TGammaRateVariationModel> Model;
};

// A settled branch length: the last Newton move was below this (absolute
// plus relative to the length).
constexpr double SettledMove = 1e-8;
constexpr double SettledRelativeMove = 1e-6;
constexpr int MaxNewtonSteps = 30;
// A parallel worker walks subtrees of at most this share a worker of the
// branches: enough walks for whoever is free to even out their lengths.
constexpr int BranchWalksPerWorker = 8;
// Fewer, larger walks leave fewer upper blocks to the top: tried down to
// this many a worker while the walks would hold more upper blocks than one
// thread's path and 1 / MaxWalkBlockShare of the side blocks.
constexpr int MinBranchWalksPerWorker = 2;
constexpr int MaxWalkBlockShare = 5;
// The parameters' tolerance in a round of the full optimisation: this share
// of what the round's branch lengths gained, at most MaxParamTolerance.
constexpr double ParamToleranceShare = 0.01;
constexpr double MaxParamTolerance = 0.1;
// With a round tolerance, the passes of a round's branch lengths that step
// one branch after another end once a pass gains less than this share of
// it. A parallel pass moves every branch against the same tree, so its
// gains fall off slowly where branches pull on each other: a few dozen
// passes per round to the same likelihood that a few of these reach.
constexpr double RoundPassToleranceShare = 0.1;
// Nor below this share of what the round's parallel pass gained: the first
// rounds' last passes, each gaining a hundredth of a unit or less, were a
// sixth of the time and changed the end by less than a thousandth.
constexpr double ParallelGainShare = 1e-4;

// The guarded Newton target from c with log-likelihood slope AD1 and
// curvature AD2: at most double or half the length, 0 only from the
// shortest step length.
double NewtonTarget(double c, double AD1, double AD2)
{
    if (!(AD2 < 0.0))
        return AD1 > 0.0 ? std::min(2.0 * c, MaxBranchLength) : c / 2.0;
    return GuardedNewtonTarget(c, AD1 / AD2);
}

void FlattenMatrices(const std::vector<TDoubleMatrix> &AMatrices, int S, std::vector<double> &AFlat)
{
    AFlat.resize(AMatrices.size() * S * S);
    for (std::size_t c = 0; c < AMatrices.size(); ++c)
        for (int k = 0; k < S; ++k)
            for (int l = 0; l < S; ++l)
                AFlat[(c * S + k) * S + l] = AMatrices[c][k][l];
}

} // namespace

void TMLTree::PrepareBranch(const TMLTreeNode &ANode, TBranchBuffers &B) const
{
    const TMLKernelShape shape = Shape();
    // The block above the branch is read by these steps alone: it is made
    // for the first of them (the steps from the spectral form need none).
    const std::size_t size = std::size_t(FNoOfPatterns) * shape.Rates * shape.States;
    if (B.Above.size() != size) {
        TMLBlock().swap(B.Above);
        B.Above.resize(size);
        TMLScaleBlock().swap(B.AboveScale);
        B.AboveScale.resize(std::size_t(FNoOfPatterns));
    }
    if (ANode.IsOTU())
        MLExpandTip(shape, Patterns.Codes(ANode.Index), Patterns.TipTable(), B.Below.data(),
                    B.BelowScale.data());
    else
        MLMultiply(shape, DesSide(ANode, true), DesSide(ANode, false), B.Below.data(),
                   B.BelowScale.data());
    MLMultiply(shape, UpperSide(*ANode.Anc), SiblingSide(ANode), B.Above.data(),
               B.AboveScale.data());
    B.Freq.resize(B.Model.NoOfStates);
    for (int k = 0; k < B.Model.NoOfStates; ++k)
        B.Freq[k] = B.Model.GetFreq(k);
}

double TMLTree::EvaluateBranch(double t, TBranchBuffers &B) const
{
    B.Model.ComputeProbMatrices(B.Prob, t);
    FlattenMatrices(B.Prob, B.Model.NoOfStates, B.ProbFlat);
    MLPatternSums(Shape(), B.Freq.data(), B.ProbFlat.data(), t < 1e-12,
                  MLBlockSide(B.Below.data(), B.BelowScale.data()),
                  MLBlockSide(B.Above.data(), B.AboveScale.data()), B.Sum.data(),
                  B.SumScale.data());
    return SumPatternLogLikelihoods(B.Sum.data(), B.SumScale.data(), B.Model);
}

double TMLTree::EvaluateSpectral(double t, TBranchBuffers &B, double &AD1, double &AD2,
                                 const std::function<void(int, int)> &ATableWork,
                                 bool ADerivatives) const
{
    TMLSpectralWork &w = B.Spectral;
    const int R = B.Model.NoOfRates;
    const int S = B.Model.NoOfStates;
    const int block = R * S;
    const double perLength = 1.0 / (1.0 - B.Model.Invar);
    for (int c = 0; c < R; ++c)
        for (int m = 0; m < S; ++m) {
            const double d = w.Values[m] * B.Model.Rate[c] * perLength;
            const double e = std::exp(d * t);
            w.Weights[c * S + m] = e;
            w.Weights[block + c * S + m] = d * e;
            w.Weights[2 * block + c * S + m] = d * d * e;
        }
    B.Chunks.resize(std::size_t(NoOfPatternChunks()));
    double *sum1 = ADerivatives ? w.Sum1.data() : nullptr;
    double *sum2 = ADerivatives ? w.Sum2.data() : nullptr;
    OnPatterns(B.Team, [&](int AFirst, int ACount) {
        if (ATableWork)
            ATableWork(AFirst, ACount);
        else
            MLBranchDerivatives(TMLKernelShape{ACount, R, S},
                                B.Below.data() + std::size_t(AFirst) * block, w.Weights.data(),
                                B.Sum.data() + AFirst, sum1 ? sum1 + AFirst : nullptr,
                                sum2 ? sum2 + AFirst : nullptr);
        SumPatternChunks(B.Sum.data(), sum1, sum2, B.BelowScale.data(), B.Model, AFirst, ACount,
                         B.Chunks.data());
    });
    return AddPatternChunks(B.Chunks.data(), AD1, AD2);
}

bool TMLTree::NewtonBranch(const TMLTreeNode &ANode, double ADelta, TBranchBuffers &B, bool AFull,
                           double &ABLen, double &AVar, double &ALogL) const
{
    TMLSpectralWork &w = B.Spectral;
    if (!B.Model.GetSpectralForm(w.Values, w.U, w.V))
        return false;
    if (!(B.Model.Invar < 1.0))
        RaiseNumericError(QStringLiteral("The proportion of invariant sites must be below 1."));
    const TMLKernelShape shape = Shape();
    const int S = shape.States;
    w.FreqU.resize(std::size_t(S) * S);
    for (int k = 0; k < S; ++k)
        for (int m = 0; m < S; ++m)
            w.FreqU[k * S + m] = B.Model.GetFreq(k) * w.U[k * S + m];
    w.Weights.resize(3 * std::size_t(shape.Rates) * S);
    w.Sum1.resize(FNoOfPatterns);
    w.Sum2.resize(FNoOfPatterns);
    const TMLSideView above = UpperSide(*ANode.Anc);
    const TMLSideView sibling = SiblingSide(ANode);
    const bool taxon = ANode.IsOTU();
    if (taxon) {
        const int rows = Patterns.TipTableRows();
        w.TipFreqU.resize(std::size_t(rows) * S);
        for (int code = 0; code < rows; ++code)
            for (int m = 0; m < S; ++m) {
                double sum = 0.0;
                for (int k = 0; k < S; ++k)
                    sum += Patterns.TipTable()[code * S + k] * w.FreqU[k * S + m];
                w.TipFreqU[code * S + m] = sum;
            }
    }
    const TMLSideView below1 = taxon ? TMLSideView{} : DesSide(ANode, true);
    const TMLSideView below2 = taxon ? TMLSideView{} : DesSide(ANode, false);
    const std::uint8_t *codes = taxon ? Patterns.Codes(ANode.Index) : nullptr;
    const int block = shape.Rates * S;
    // The sum table is made range by range in the first evaluation's round,
    // with that evaluation's sums.
    const auto table = [&](int AFirst, int ACount) {
        if (B.Deferred)
            RunDeferred(AFirst, ACount);
        const std::size_t at = std::size_t(AFirst) * block;
        MLBranchSumTableSums(TMLKernelShape{ACount, shape.Rates, S}, w.FreqU.data(), w.V.data(),
                             below1.From(AFirst, block), below2.From(AFirst, block),
                             codes ? codes + AFirst : nullptr, taxon ? w.TipFreqU.data() : nullptr,
                             above.From(AFirst, block), sibling.From(AFirst, block),
                             B.Below.data() + at, B.BelowScale.data() + AFirst, w.Weights.data(),
                             B.Sum.data() + AFirst, w.Sum1.data() + AFirst, w.Sum2.data() + AFirst);
    };
    const double b0 = ANode.BLen;
    double d1 = 0.0, d2 = 0.0;
    const double L0 = EvaluateSpectral(b0, B, d1, d2, table);
    double c = b0;
    double L = L0;
    if (b0 < MinStepLength) {
        c = MinStepLength;
        L = EvaluateSpectral(c, B, d1, d2);
    }
    // The curvature at the start, as the one-step differences took it.
    const double startD2 = d2;
    int steps = AFull ? MaxNewtonSteps : 1;
    bool moved = false;
    for (int i = 0; i < steps; ++i) {
        const double next = NewtonTarget(c, d1, d2);
        // A single step held to doubling the length goes on in the same
        // visit while it is so held: from 0 a branch would otherwise take a
        // whole pass of the tree for every doubling.
        const bool held = !AFull && next == 2.0 * c;
        double n1 = 0.0, n2 = 0.0;
        // A single step reads no slope or curvature at its end.
        const double Lnext = EvaluateSpectral(next, B, n1, n2, {}, AFull || held);
        // A doubled length must gain strictly: on a branch without
        // information the likelihood stays level and the length ran on.
        if (!(Lnext >= L) || (Lnext == L && next == 2.0 * c))
            break;
        const double move = std::fabs(next - c);
        moved = true;
        c = next;
        L = Lnext;
        d1 = n1;
        d2 = n2;
        if (move < SettledMove + SettledRelativeMove * c)
            break;
        if (held && steps < MaxNewtonSteps)
            ++steps;
    }
    ABLen = b0;
    AVar = ANode.BLenVar;
    ALogL = L0;
    // A length stepped from 0 is judged from the shortest step length.
    if (moved) {
        ABLen = c;
        ALogL = L;
    }
    if (ADelta > 5e-5) {
        const double curvature = AFull ? d2 : startD2;
        if (curvature != 0.0)
            AVar = -1.0 / curvature;
    }
    return true;
}

bool TMLTree::NewtonStepAlone(const TMLTreeNode &ANode, TGammaRateVariationModel &AModel,
                              TMLBranchStepWork &AWork, double &ABLen, double &AVar,
                              double &ALogL) const
{
    AWork.Below.resize(BlockLength());
    AWork.BelowScale.resize(std::size_t(FNoOfPatterns));
    AWork.Sum.resize(std::size_t(FNoOfPatterns));
    TBranchBuffers buffers{AModel,     AWork.Below,      AWork.Above,      AWork.Sum,
                           AWork.Freq, AWork.BelowScale, AWork.AboveScale, AWork.SumScale,
                           AWork.Prob, AWork.ProbFlat,   AWork.Spectral,   AWork.Chunks,
                           nullptr};
    // Any ADelta above 5e-5 has the variance taken from the curvature.
    return NewtonBranch(ANode, 0.01, buffers, false, ABLen, AVar, ALogL);
}

double TMLTree::StepBranch(const TMLTreeNode &ANode, double AL, double ADelta, TBranchBuffers &B,
                           double &ABLen, double &AVar, bool AFull) const
{
    double spectral = 0.0;
    if (NewtonBranch(ANode, ADelta, B, AFull, ABLen, AVar, spectral))
        return spectral;
    // Without a spectral form no table round takes the held-back
    // refreshes: they get a round of their own, still over the team.
    if (B.Deferred)
        OnPatterns(B.Team, [&](int AFirst, int ACount) { RunDeferred(AFirst, ACount); });
    PrepareBranch(ANode, B);
    const double b0 = ANode.BLen;
    const double w0 = ANode.BLenVar;
    ABLen = b0;
    AVar = w0;
    double L = AL;
    double c = b0;
    if (b0 < MinStepLength) {
        c = MinStepLength;
        L = EvaluateBranch(c, B);
    }
    const double d = c * ADelta;
    const double Lp = EvaluateBranch(c + d, B);
    const double Lm = EvaluateBranch(c - d, B);
    const double h = Lp - 2.0 * L + Lm;
    double next = c;
    if (std::fabs(h) > 0.0) {
        const double s = (Lp - Lm) * d * 0.5 / h;
        next = GuardedNewtonTarget(c, s);
        if (ADelta > 5e-5)
            AVar = -d * d / h;
    }
    ABLen = next;
    double result = EvaluateBranch(next, B);
    if (L > result) {
        ABLen = b0;
        AVar = w0;
        result = EvaluateBranch(b0, B);
    }
    return result;
}

double TMLTree::OptimizeBLen(TMLTreeNode &ANode, double AL, double ADelta, bool AAtAnc, bool ADefer)
{
    if (ANode.FixedBLen || !ANode.Anc)
        return AL;
    if (!ADefer)
        FlushDeferred();
    if (!FSpectral)
        FSpectral = std::make_unique<TMLSpectralWork>();
    TWorkerTeam *team = PatternTeam();
    TBranchBuffers buffers{*Model,     FSide.Below,      FSide.Above,      FSide.Sum,
                           FSide.Freq, FSide.BelowScale, FSide.AboveScale, FSide.SumScale,
                           ANode.Prob, ANode.ProbFlat,   *FSpectral,       FSide.Chunks,
                           team};
    buffers.Deferred = !FDeferred.empty();
    const double result = StepBranch(ANode, AL, ADelta, buffers, ANode.BLen, ANode.BLenVar, true);
    FDeferred.clear();
    ComputeNodeProbMatrices(ANode);
    // The block that the next evaluation reads.
    if (ADefer) {
        if (AAtAnc)
            DeferSide(ANode);
        else
            DeferL0(ANode);
    } else if (AAtAnc)
        ComputeSide(ANode, team);
    else
        ComputeL0(ANode, team);
    return result;
}

double TMLTree::OptimizeBLenAtAnc(TMLTreeNode &ANode, double AL, double ADelta)
{
    return OptimizeBLen(ANode, AL, ADelta, true);
}

double TMLTree::OptimizeBLenAtNode(TMLTreeNode &ANode, double AL, double ADelta)
{
    return OptimizeBLen(ANode, AL, ADelta, false);
}

void TMLTree::FinalizeVisit(TMLTreeNode &ASubtree, int ARound, double ADelta)
{
    // Down through the subtree stepping each internal branch judged at its
    // node, up again stepping every branch judged at its ancestor; the
    // blocks each step reads are current at that moment.
    std::vector<TVisit> &stack = FVisitStack;
    stack.clear();
    stack.push_back({&ASubtree, false});
    const bool des2First = ARound % 2 == 0;
    while (!stack.empty()) {
        const TVisit visit = stack.back();
        stack.pop_back();
        TMLTreeNode &v = *visit.Node;
        if (visit.Up) {
            // The step below makes the lent block the node's side again.
            if (visit.Borrowed) {
                if (std::any_of(FDeferred.begin(), FDeferred.end(),
                                [&](const TDeferredRange &d) { return d.Node == &v && d.Upper; }))
                    FlushDeferred();
                ReturnSide(v);
            }
            const bool step = !StopAskedInPass();
            if (step)
                LogL = OptimizeBLen(v, LogL, ADelta, true, true);
            // A fixed branch takes no step, but the subtree below it has
            // moved: its side at the ancestor must follow.
            if (v.FixedBLen && !v.IsOTU()) {
                FlushDeferred();
                ComputeSide(v, PatternTeam());
            } else if (visit.Borrowed && !step)
                // The lent block holds the upper block's values.
                DeferSide(v);
            if (visit.OwnsUpper) {
                if (std::any_of(FDeferred.begin(), FDeferred.end(),
                                [&](const TDeferredRange &d) { return d.Node == &v && d.Upper; }))
                    FlushDeferred();
                ReleaseUpper(v);
            }
            continue;
        }
        if (v.IsOTU()) {
            stack.push_back({&v, true});
            continue;
        }
        // After a stop no step makes the side again.
        const bool borrowed = !Canceled && BorrowSide(v);
        const bool ownsUpper = !borrowed && v.L0.empty();
        stack.push_back({&v, true, ownsUpper, false, borrowed});
        // After a stop the walk goes on without steps, to give back its blocks.
        if (!StopAskedInPass())
            LogL = OptimizeBLen(v, LogL, ADelta, false, true);
        // The steps below read this node's upper block, which the steps
        // above have moved.
        if (v.FixedBLen) {
            FlushDeferred();
            ComputeL0(v, PatternTeam());
        }
        // Pushed in reverse: the first to visit goes on top.
        stack.push_back({des2First ? v.Des1 : v.Des2, false});
        stack.push_back({des2First ? v.Des2 : v.Des1, false});
    }
}

std::vector<int> TMLTree::WalkHeldBlocks() const
{
    // A node's own block while its first child's walk holds its blocks; then
    // its block and the other child's at once, and that child's walk.
    std::vector<int> held(Node.size(), 0);
    for (const TMLTreeNode *v : FPostOrder) {
        if (v->IsOTU())
            continue;
        const TMLTreeNode &first = FirstWalked(*v, held);
        const TMLTreeNode &last = &first == v->Des1 ? *v->Des2 : *v->Des1;
        held[std::size_t(v->Index)] =
            std::max({1 + held[std::size_t(first.Index)], last.IsOTU() ? 1 : 2,
                      held[std::size_t(last.Index)]});
    }
    return held;
}

bool TMLTree::WalkDepthFirst(TMLTreeNode &AStart, std::vector<TVisit> &AStack, TUpperPool &APool,
                             const std::function<void(const TMLTreeNode &)> &AStep,
                             const std::vector<int> &AHeld, TWorkerTeam *ATeam)
{
    bool lentAny = false;
    AStack.clear();
    AStack.push_back({&AStart, false});
    while (!AStack.empty()) {
        const TVisit visit = AStack.back();
        AStack.pop_back();
        TMLTreeNode &v = *visit.Node;
        AStep(v);
        bool ownsUpper = false;
        bool lent = false;
        if (!v.IsOTU()) {
            // Its sibling's step and upper block, the last readers of its
            // side at the ancestor, came before it. Not so for the start,
            // whose ancestor's step may run at the same time.
            lent = visit.LastChild && BorrowSide(v);
            lentAny = lentAny || lent;
            ownsUpper = lent || AcquireUpper(v, APool);
            OnPatterns(ATeam, [&](int AFirst, int ACount) { ComputeL0Range(v, AFirst, ACount); });
        }
        // Nothing below reads the ancestor's block any more.
        if (visit.ReleasesAncestor) {
            if (visit.AncestorLent)
                ReturnSide(*v.Anc);
            else
                ReleaseUpper(*v.Anc, APool);
        }
        if (v.IsOTU())
            continue;
        TMLTreeNode &first = FirstWalked(v, AHeld);
        // Pushed in reverse: the first to visit goes on top.
        AStack.push_back(
            {&first == v.Des1 ? v.Des2 : v.Des1, false, false, ownsUpper, false, true, lent});
        AStack.push_back({&first, false});
    }
    return lentAny;
}

void TMLTree::BranchPass(int ARound, double ADelta)
{
    const bool des2First = ARound % 2 == 0;
    // Each step's refresh runs in the next step's first round; the last
    // one in a round of its own. A pass cut short leaves none behind.
    try {
        FinalizeVisit(des2First ? *Root->Des2 : *Root->Des1, ARound, ADelta);
        FinalizeVisit(des2First ? *Root->Des1 : *Root->Des2, ARound, ADelta);
        FlushDeferred();
        if (Canceled)
            RaiseUserStopped();
    } catch (...) {
        FDeferred.clear();
        throw;
    }
}

bool TMLTree::FinalizeBLens(const TMLProgressEvent &ACancel, int AStartPercent,
                            const QString &AStatus, double ATolerance)
{
    const double tolerance = ATolerance > 0.0 ? ATolerance : Delta;
    EnsureSiteConfig();
    bool result = true;
    const double perPass = (100.0 - AStartPercent) / MaxIter;
    double delta = 0.001;
    int r = 0;
    while (true) {
        const double Lold = LogL;
        BranchPass(r, delta);
        const double diff = std::fabs(LogL - Lold);
        const double rel = std::fabs(diff / Lold);
        if (delta > rel && delta > 1e-6)
            delta /= 10.0;
        ++r;
        if (ACancel && ACancel(AStartPercent + Nearest(r * perPass), AStatus)) {
            result = false;
            break;
        }
        DoProgress(Nearest(double(r) / MaxIter * 100.0),
                   QStringLiteral("Finalizing branch length optimization"));
        if (diff < tolerance || r == MaxIter)
            break;
    }
    DoProgress(100, QStringLiteral("Finalizing branch length optimization"));
    return result;
}

void TMLTree::IterateBlens(int AMaxPasses)
{
    if (!Initialized)
        Initialize(false);
    EnsureSiteConfig();
    const int threads = Team().NoOfWorkers();
    // The branches that take a step, each with its item.
    std::vector<TMLTreeNode *> branches;
    std::vector<TMLTreeNode *> pending{Root->Des2, Root->Des1};
    branches.push_back(Root->Des2);
    while (!pending.empty()) {
        TMLTreeNode *v = pending.back();
        pending.pop_back();
        if (v->IsOTU())
            continue;
        branches.push_back(v->Des1);
        branches.push_back(v->Des2);
        pending.push_back(v->Des2);
        pending.push_back(v->Des1);
    }
    const std::size_t m = branches.size();
    // Every step reads the same tree, so their order does not matter. Depth
    // first, a node's upper block is made just before the steps below it
    // read it, while it is in cache, and only blocks along one path are
    // held at a time, the fewer as each node's lighter side goes first
    // (WalkHeldBlocks): on one thread over the whole tree; on a team each
    // worker so walks whole subtrees of a few dozen branches, below a top
    // whose upper blocks the team makes first.
    std::vector<TMLTreeNode *> top;
    std::vector<TMLTreeNode *> walks;
    std::vector<TUpperPool> pools(threads);
    const std::vector<int> held = WalkHeldBlocks();
    // On a team whose walks would hold too many upper blocks, the branches
    // are stepped along one path as on one thread, the patterns of each
    // step and each upper block shared by the team (pathTeam).
    TWorkerTeam *pathTeam = nullptr;
    if (threads > 1) {
        // The branches below each node.
        std::vector<int> below(Node.size(), 1);
        int sideBlocks = 0;
        for (const TMLTreeNode *v : FPostOrder)
            if (!v->IsOTU()) {
                below[std::size_t(v->Index)] +=
                    below[std::size_t(v->Des1->Index)] + below[std::size_t(v->Des2->Index)];
                sideBlocks += int(!v->L1.empty()) + int(!v->L2.empty());
            }
        // Walks of at most `most` branches: the top's blocks and, per
        // worker, those of its deepest walk and its sum table.
        int deepest = 0;
        const auto split = [&](int AMost) {
            top.clear();
            walks.clear();
            deepest = 0;
            std::vector<TMLTreeNode *> unsplit{Root->Des2, Root->Des1};
            while (!unsplit.empty()) {
                TMLTreeNode *v = unsplit.back();
                unsplit.pop_back();
                if (v->IsOTU() || below[std::size_t(v->Index)] <= AMost) {
                    walks.push_back(v);
                    deepest = std::max(deepest, held[std::size_t(v->Index)]);
                    continue;
                }
                top.push_back(v);
                unsplit.push_back(v->Des2);
                unsplit.push_back(v->Des1);
            }
            return static_cast<int>(top.size()) + threads * (deepest + 1);
        };
        // One thread holds one path of upper blocks; a team may hold a
        // fifth of the side blocks more, so that its memory stays close.
        const int allowed =
            sideBlocks / MaxWalkBlockShare +
            std::max(held[std::size_t(Root->Des1->Index)], held[std::size_t(Root->Des2->Index)]);
        bool fits = false;
        for (int perWorker = BranchWalksPerWorker; perWorker >= MinBranchWalksPerWorker && !fits;
             perWorker /= 2)
            fits = split(std::max(1, static_cast<int>(m) / (threads * perWorker))) <= allowed;
        if (!fits) {
            top.clear();
            walks.clear();
            pathTeam = PatternTeam();
        } else {
            // The longest walks first, so that the last ones to end are short.
            std::stable_sort(walks.begin(), walks.end(),
                             [&](const TMLTreeNode *a, const TMLTreeNode *b) {
                                 return below[std::size_t(a->Index)] > below[std::size_t(b->Index)];
                             });
            // Each worker starts with the blocks its deepest walk holds,
            // those the passes before left first, and makes none on its
            // walks: every call holds the same. A block's pages are made
            // only when it is first written.
            const std::size_t size = BlockLength();
            for (TUpperPool &pool : pools)
                for (int k = 0; k < deepest; ++k) {
                    if (FUpper.Blocks.empty()) {
                        pool.Blocks.emplace_back().resize(size);
                        pool.Scales.emplace_back().resize(std::size_t(FNoOfPatterns));
                        continue;
                    }
                    pool.Blocks.push_back(std::move(FUpper.Blocks.back()));
                    pool.Scales.push_back(std::move(FUpper.Scales.back()));
                    FUpper.Blocks.pop_back();
                    FUpper.Scales.pop_back();
                }
        }
    }
    const bool onePath = threads == 1 || walks.empty();
    // Every worker, the calling thread too, steps with its own copy of the
    // model, so a step's result does not depend on who computes it. The
    // calling thread's steps use the tree's own blocks below and above the
    // branch, which nothing else reads meanwhile; every other worker has
    // its own (the one above made when first needed, see PrepareBranch).
    const std::size_t block = BlockLength();
    std::vector<TWorkerBuffers> workers(onePath ? 1 : threads);
    for (std::size_t k = 0; k < workers.size(); ++k) {
        TWorkerBuffers &w = workers[k];
        w.Model = Model->Clone();
        if (k > 0) {
            w.Below.resize(block);
            w.BelowScale.resize(FNoOfPatterns);
        }
        w.Sum.assign(FNoOfPatterns, 0.0);
        w.SumScale.assign(FNoOfPatterns, 0);
    }
    std::vector<double> newBLen(m), newVar(m), oldBLen(m), oldVar(m);
    const auto apply = [&](const std::vector<double> &ABLen, const std::vector<double> &AVar) {
        for (std::size_t j = 0; j < m; ++j) {
            branches[j]->BLen = ABLen[j];
            branches[j]->BLenVar = AVar[j];
        }
        ComputeProbMatrices();
        LogL = TeamPass();
    };
    std::vector<int> item(Node.size(), -1);
    for (std::size_t j = 0; j < m; ++j)
        item[std::size_t(branches[j]->Index)] = int(j);
    // A stop skips the steps left; the walks end, and the pass is dropped.
    std::atomic<bool> stopped{false};
    const auto step = [&](int AWorker, const TMLTreeNode &v, double AL) {
        if (stopped.load(std::memory_order_relaxed) || (AWorker == 0 && StopAskedInPass())) {
            stopped.store(true, std::memory_order_relaxed);
            return;
        }
        const int j = item[std::size_t(v.Index)];
        if (j < 0)
            return;
        if (v.FixedBLen) {
            newBLen[j] = v.BLen;
            newVar[j] = v.BLenVar;
            return;
        }
        TWorkerBuffers &w = workers[AWorker];
        const bool own = AWorker == 0;
        TBranchBuffers buffers{*w.Model,
                               own ? FSide.Below : w.Below,
                               own ? FSide.Above : w.Above,
                               w.Sum,
                               w.Freq,
                               own ? FSide.BelowScale : w.BelowScale,
                               own ? FSide.AboveScale : w.AboveScale,
                               w.SumScale,
                               w.Prob,
                               w.ProbFlat,
                               w.Spectral,
                               w.Chunks,
                               pathTeam};
        StepBranch(v, AL, 0.001, buffers, newBLen[j], newVar[j], false);
    };
    std::vector<std::vector<TVisit>> stacks(threads);
    int r = 0;
    while (true) {
        const double Lold = LogL;
        double L = 0.0;
        std::atomic<bool> lent{false};
        if (onePath) {
            LogL = L = ComputeLogLikelihoodAtRoot();
            for (TMLTreeNode *start : {Root->Des1, Root->Des2})
                if (WalkDepthFirst(
                        *start, FVisitStack, FUpper, [&](const TMLTreeNode &v) { step(0, v, L); },
                        held, pathTeam))
                    lent.store(true);
        } else {
            LogL = L = TeamUpperPass(top);
            const int tops = static_cast<int>(top.size());
            FTeam->ShareItems(tops + static_cast<int>(walks.size()), [&](int AWorker, int AItem) {
                if (AItem < static_cast<int>(walks.size())) {
                    if (WalkDepthFirst(
                            *walks[std::size_t(AItem)], stacks[std::size_t(AWorker)],
                            pools[std::size_t(AWorker)],
                            [&](const TMLTreeNode &v) { step(AWorker, v, L); }, held))
                        lent.store(true, std::memory_order_relaxed);
                } else
                    step(AWorker, *top[std::size_t(AItem) - walks.size()], L);
            });
        }
        if (stopped.load()) {
            // The passes after a round make the side blocks its walks lent
            // again; a stop leaves the tree's.
            if (lent.load())
                KeepBlocksOnThisThread();
            RaiseUserStopped();
        }
        for (std::size_t j = 0; j < m; ++j) {
            oldBLen[j] = branches[j]->BLen;
            oldVar[j] = branches[j]->BLenVar;
        }
        apply(newBLen, newVar);
        if (LogL < Lold)
            apply(oldBLen, oldVar);
        ++r;
        if (std::fabs(LogL - Lold) < Delta || r == MaxIter || r == AMaxPasses)
            break;
    }
    // The walks' blocks serve the passes after them.
    for (TUpperPool &pool : pools)
        for (std::size_t b = 0; b < pool.Blocks.size(); ++b) {
            FUpper.Blocks.push_back(std::move(pool.Blocks[b]));
            FUpper.Scales.push_back(std::move(pool.Scales[b]));
        }
}

void TMLTree::OptimizeBLens(const TMLProgressEvent &ACancel, int APercent, const QString &AStatus)
{
    if (!Initialized)
        Initialize(false);
    const QString status = QStringLiteral("Optimizing branch lengths");
    DoProgress(2, status);
    // Within rounds that end at RoundTolerance one parallel pass brings the
    // lengths near, and the passes one branch after another take them on.
    const bool inRounds = RoundTolerance > Delta;
    const double Lstart = LogL;
    int r = 0;
    while (true) {
        const double Lold = LogL;
        IterateBlens(inRounds ? 1 : 0);
        if (ACancel && ACancel(APercent, AStatus))
            break;
        ++r;
        DoProgress(Nearest(double(r) / MaxIter * 100.0), status);
        if (inRounds || std::fabs(LogL - Lold) < Delta || r == MaxIter)
            break;
    }
    DoProgress(100, status);
    // A round whose parallel pass gained much leaves much to the rounds
    // after it, which move the model and then every branch again: its
    // passes end at a share of that gain.
    const double parallelGain = LogL - Lstart;
    FinalizeBLens(
        {}, 0, QString(),
        inRounds ? std::max({Delta, RoundTolerance * RoundPassToleranceShare,
                             std::isfinite(parallelGain) ? parallelGain * ParallelGainShare : 0.0})
                 : 0.0);
    ReleaseUpperBlocks();
}

bool TMLTree::Optimize(const TMLProgressEvent &ACancel, const QString &AStatus)
{
    if (ACancel && ACancel(5, AStatus))
        return false;
    if (!Initialized)
        Initialize(true);
    if (ACancel && ACancel(10, AStatus))
        return false;
    int p = 10;
    int r = 0;
    // While the branch lengths still move the likelihood by much, the model's
    // parameters need not be settled to the last digit: the next round
    // moves them again. Their tolerance follows the branch lengths' gain
    // down to the model's own, which the last rounds use.
    struct TToleranceGuard
    {
        TGammaRateVariationModel &Model;
        const double Delta;
        ~TToleranceGuard() { Model.Delta = Delta; }
    } tolerance{*Model, Model->Delta};
    while (true) {
        const double Lold = LogL;
        OptimizeBLens(ACancel, p, QString());
        const double gain = std::fabs(LogL - Lold);
        // Rounds that end at RoundTolerance take the model's rounds no
        // further than the branch lengths' passes.
        const double least =
            RoundTolerance > Delta
                ? std::max(tolerance.Delta, RoundTolerance * RoundPassToleranceShare)
                : tolerance.Delta;
        Model->Delta = std::isfinite(gain) ? std::clamp(gain * ParamToleranceShare, least,
                                                        std::max(least, MaxParamTolerance))
                                           : least;
        OptimizeParams();
        Model->Delta = tolerance.Delta;
        if (ACancel) {
            p = Nearest((1.0 - (1.0 / (r + 1) + 1.0 / (r + 2)) / 2.0) * 100.0);
            if (ACancel(p, AStatus)) {
                ACancel(p, QStringLiteral("Canceling ML Optimization"));
                return false;
            }
        }
        ++r;
        if (std::fabs(LogL - Lold) < std::max(Delta, RoundTolerance) || r == MaxIter)
            break;
    }
    // Nothing holds on to the freed upper blocks at rest.
    FUpper = {};
    return true;
}
