#include "likelihood/MLTree.h"

#include "likelihood/MLLikelihoodKernels.h"

#include <cmath>
#include <utility>

namespace {

constexpr double MinStepLength = 1e-7;

int Nearest(double AValue)
{
    return static_cast<int>(std::nearbyint(AValue));
}

} // namespace

void TMLTree::PrepareBranch(TMLTreeNode &ANode)
{
    const TMLKernelShape shape = Shape();
    if (ANode.IsOTU())
        MLExpandTip(shape, Patterns.Codes(ANode.Index), Patterns.TipTable(), FBelow.data(), FBelowScale.data());
    else
        MLMultiply(shape, ANode.L1.data(), ANode.Scale1.data(), ANode.L2.data(), ANode.Scale2.data(), FBelow.data(),
                   FBelowScale.data());
    TMLTreeNode &A = *ANode.Anc;
    const bool first = &ANode == A.Des1;
    const std::vector<double> &W = first ? A.L2 : A.L1;
    const std::vector<int> &WScale = first ? A.Scale2 : A.Scale1;
    MLMultiply(shape, A.L0.data(), A.Scale0.data(), W.data(), WScale.data(), FAbove.data(), FAboveScale.data());
    RefreshFreq();
}

double TMLTree::EvaluateBranch(TMLTreeNode &ANode, double t)
{
    Model->ComputeProbMatrices(ANode.Prob, t);
    ANode.FlattenProb();
    MLPatternSums(Shape(), FFreq.data(), ANode.ProbFlat.data(), t < 1e-12, FBelow.data(), FBelowScale.data(),
                  FAbove.data(), FAboveScale.data(), FSum.data(), FSumScale.data());
    return SumPatternLogLikelihoods();
}

double TMLTree::OptimizeBLen(TMLTreeNode &ANode, double AL, double ADelta, bool AAtAnc)
{
    if (ANode.FixedBLen || !ANode.Anc)
        return AL;
    PrepareBranch(ANode);
    const double b0 = ANode.BLen;
    const double w0 = ANode.BLenVar;
    double L = AL;
    double c = b0;
    if (b0 < MinStepLength) {
        c = MinStepLength;
        L = EvaluateBranch(ANode, c);
    }
    const double d = c * ADelta;
    const double Lp = EvaluateBranch(ANode, c + d);
    const double Lm = EvaluateBranch(ANode, c - d);
    const double h = Lp - 2.0 * L + Lm;
    double next = c;
    if (std::fabs(h) > 0.0) {
        const double s = (Lp - Lm) * d * 0.5 / h;
        if (c < -s)
            next = 2.0 * c;
        else if (c > MinStepLength && c / 2.0 < s)
            next = c / 2.0;
        else if (s > c)
            next = 0.0;
        else
            next = c - s;
        if (ADelta > 5e-5)
            ANode.BLenVar = -d * d / h;
    }
    ANode.BLen = next;
    double result = EvaluateBranch(ANode, next);
    if (L > result) {
        ANode.BLen = b0;
        ANode.BLenVar = w0;
        result = EvaluateBranch(ANode, b0);
    }
    // The block that the next evaluation reads.
    if (AAtAnc)
        ComputeSide(ANode, &ANode == ANode.Anc->Des1 ? ANode.Anc->L1 : ANode.Anc->L2,
                    &ANode == ANode.Anc->Des1 ? ANode.Anc->Scale1 : ANode.Anc->Scale2);
    else
        ComputeL0(ANode);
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
            LogL = OptimizeBLenAtAnc(v, LogL, ADelta);
            continue;
        }
        stack.push_back({&v, true});
        if (v.IsOTU())
            continue;
        LogL = OptimizeBLenAtNode(v, LogL, ADelta);
        // Pushed in reverse: the first to visit goes on top.
        stack.push_back({des2First ? v.Des1 : v.Des2, false});
        stack.push_back({des2First ? v.Des2 : v.Des1, false});
    }
}

void TMLTree::BranchPass(int ARound, double ADelta)
{
    const bool des2First = ARound % 2 == 0;
    FinalizeVisit(des2First ? *Root->Des2 : *Root->Des1, ARound, ADelta);
    FinalizeVisit(des2First ? *Root->Des1 : *Root->Des2, ARound, ADelta);
}

bool TMLTree::FinalizeBLens(const TMLProgressEvent &ACancel, int AStartPercent, const QString &AStatus)
{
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
        DoProgress(Nearest(double(r) / MaxIter * 100.0), QStringLiteral("Finalizing branch length optimization"));
        if (diff < Delta || r == MaxIter)
            break;
    }
    DoProgress(100, QStringLiteral("Finalizing branch length optimization"));
    return result;
}

void TMLTree::IterateBlens()
{
    // Sequential round over every branch; the parallel batches of the
    // worker team take its place once they exist.
    BranchPass(0, 0.001);
}

void TMLTree::OptimizeBLens(const TMLProgressEvent &ACancel, int APercent, const QString &AStatus)
{
    if (!Initialized)
        Initialize(false);
    const QString status = QStringLiteral("Optimizing branch lengths");
    DoProgress(2, status);
    int r = 0;
    while (true) {
        const double Lold = LogL;
        IterateBlens();
        if (ACancel && ACancel(APercent, AStatus))
            break;
        ++r;
        DoProgress(Nearest(double(r) / MaxIter * 100.0), status);
        if (std::fabs(LogL - Lold) < Delta || r == MaxIter)
            break;
    }
    DoProgress(100, status);
    FinalizeBLens({}, 0, QString());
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
    while (true) {
        const double Lold = LogL;
        OptimizeBLens(ACancel, p, QString());
        OptimizeParams();
        if (ACancel) {
            p = Nearest((1.0 - (1.0 / (r + 1) + 1.0 / (r + 2)) / 2.0) * 100.0);
            if (ACancel(p, AStatus)) {
                ACancel(p, QStringLiteral("Canceling ML Optimization"));
                return false;
            }
        }
        ++r;
        if (std::fabs(LogL - Lold) < Delta || r == MaxIter)
            break;
    }
    return true;
}
