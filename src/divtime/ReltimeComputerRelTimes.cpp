// Relative rates and times from branch lengths, and the tip-dated variant.
#include "divtime/ReltimeComputer.h"

#include "datamodel/TreeData.h"
#include "divtime/ReltimeInternals.h"
#include "foundation/ErrorMessages.h"

#include <algorithm>
#include <cmath>

namespace {

// Ratios below 1 can never hold between two lineage lengths, and a ratio of 0
// divides by zero at the first unbalanced node.
void CheckMaxRateRatio(double ARatio)
{
    // The isfinite test is needed besides the comparison: NaN < 1.0 is false, so NaN would
    // otherwise pass.
    if (!std::isfinite(ARatio) || ARatio < 1.0)
        throw EVexaError(QStringLiteral("The maximum rate ratio must be a number of at least 1"));
}

// Runs ACompute; a failure adds APrefix and its message to ALog and gives
// no tree.
template <typename TCompute>
std::unique_ptr<TTreeData> LoggingFailures(QStringList &ALog, const char *APrefix,
                                           TCompute ACompute)
{
    try {
        return ACompute();
    } catch (const EVexaError &E) {
        ALog << QString::fromLatin1(APrefix) + E.message();
    } catch (const std::exception &E) {
        ALog << QString::fromLatin1(APrefix) + QString::fromUtf8(E.what());
    }
    return nullptr;
}

} // namespace

// Gives the height at which two lineages of lengths d1 and d2, starting at heights o1 and o2,
// meet. AUnbalanced reports that the lengths differ by AMaxRateRatio or more, or that one is
// practically zero. The comparison is strict, so a limit of 1 makes every pair unbalanced.
double RelTimeJoinHeight(double d1, double o1, double d2, double o2, double AMaxRateRatio,
                         bool &AUnbalanced)
{
    AUnbalanced = false;
    if (d1 > RelTimeZero && d2 > RelTimeZero &&
        std::max(d1, d2) / std::min(d1, d2) < AMaxRateRatio) {
        const double g = std::fabs(o1 - o2);
        const double h = std::min(o1, o2);
        // Solves (H - o1) * (H - o2) = d1 * d2 for the root above both offsets. With equal offsets
        // of 0 this is the geometric mean: 2 and 8 give 4. With offsets 0 and 3 and both lengths 2
        // it is (3 + 5) / 2 = 4, and 4 * 1 = 2 * 2.
        return h + (g + std::sqrt(g * g + 4.0 * d1 * d2)) / 2.0;
    }
    AUnbalanced = true;
    const double q1 = d1 / AMaxRateRatio + o1;
    const double q2 = d2 / AMaxRateRatio + o2;
    // The longer lineage, divided by the limit, sets the height, but never below the start of the
    // other. Lengths 40 and 1 from offset 0 with limit 20 give 2.
    if (d1 > d2)
        return std::max(q1, o2);
    if (d2 > d1)
        return std::max(q2, o1);
    return std::max(q1, q2);
}

// Returns null on failure, with the reason in Log; callers that need an exception follow up with
// RaiseLastLogLine. On success the node tree stays in FNodes for anchoring, export and the
// correlation test.
std::unique_ptr<TTreeData> TReltimeComputer::ComputeRelTimeBLens(const TTreeData &ATree,
                                                                 double AMaxRateRatio)
{
    TimeOffset = 0.0;
    MaxRateRatio = AMaxRateRatio;
    return LoggingFailures(Log, "Error when computing Reltime branch lengths: ", [&] {
        CheckMaxRateRatio(AMaxRateRatio);
        TakeTreeCopy(ATree);
        BuildNodesFromTree(*FTreeData);
        auto result = ComputeRelTimes();
        IsSampled = false;
        return result;
    });
}

void TReltimeComputer::RaiseLastLogLine() const
{
    throw EVexaError(Log.isEmpty() ? QStringLiteral("Error when computing Reltime branch lengths")
                                   : Log.last());
}

std::unique_ptr<TTreeData> TReltimeComputer::ComputeRelTimeBLensWithTable(
    const TTreeData &ATree, std::unique_ptr<QStringList> &ATable, const QStringList &ANames,
    const QStringList *ALabels, double AMaxRateRatio)
{
    auto result = ComputeRelTimeBLens(ATree, AMaxRateRatio);
    if (!result)
        RaiseLastLogLine();
    GenerateRelTimeDatreeExport(ATable, ANames, ALabels);
    return result;
}

std::unique_ptr<TTreeData> TReltimeComputer::ComputeRelTimeBLensWithVars(
    const TTreeData &ATree, const std::vector<double> &ASampleTimes, double AMaxRateRatio)
{
    return LoggingFailures(Log, "Error when computing Reltime tree: ", [&] {
        TimeOffset = 0.0;
        MaxRateRatio = AMaxRateRatio;
        CheckMaxRateRatio(AMaxRateRatio);
        // Times are taken by tip index, so surplus entries do no harm but a short list would be
        // read past its end.
        if (int(ASampleTimes.size()) < ATree.NoOfOTUs())
            throw EVexaError(QStringLiteral("A sample time is needed for every taxon"));
        TakeTreeCopy(ATree);
        BuildNodesFromTree(*FTreeData);
        // Must run between building the nodes and ComputeRelTimes, because the joins measure
        // lineage lengths from the h0 offsets set here.
        ComputeTipOffsets(ASampleTimes);
        auto result = ComputeRelTimes();
        IsSampled = true;
        return result;
    });
}

// Failures are logged here and come back as null, so the surrounding LoggingFailures adds no
// second line and the last log line keeps the inner reason.
std::unique_ptr<TTreeData> TReltimeComputer::ComputeRelTimes()
{
    return LoggingFailures(
        Log, "Error when computing node heights: ", [this] { return RelTimesCore(); });
}

std::unique_ptr<TTreeData> TReltimeComputer::NewResultTree() const
{
    auto result = std::make_unique<TTreeData>(FNoOfOTUs, true, false, false);
    result->Assign(*FTreeData);
    result->SetIsBLen(true);
    return result;
}

void TReltimeComputer::FillResultTree(TTreeData &AResult) const
{
    // The pairs come from the node tree, so that a tree re-rooted on its
    // outgroup keeps each branch length with its own branch.
    const int n = FNoOfOTUs;
    // Entry k of the node array stands for node n + k, as the tips take indices 0 to n - 1.
    for (int k = 0; k < n - 1; ++k) {
        const TRelDatreeNode *X = FNodes[size_t(n + k)].get();
        AResult.NodeArray(k).des1 = X->des1->index;
        AResult.NodeArray(k).des2 = X->des2->index;
    }
    AResult.SetIsSE(true);
    for (const auto &N : FNodes) {
        if (!N->anc)
            continue;
        // Branch lengths in the result are height differences, not the input lengths. The root is
        // skipped because it has no branch above it.
        AResult.SetBLen(N->index, N->anc->height() - N->height());
        AResult.SetSE(N->index, std::sqrt(N->Vh()));
    }
}

// Joins the ingroup from the tips up, derives the rates, places the root, and only then computes
// variances and intervals. The outgroup side is not joined; its heights are used as they stand.
std::unique_ptr<TTreeData> TReltimeComputer::RelTimesCore()
{
    auto result = NewResultTree();
    for (auto &N : FNodes) {
        N->mark = false;
        N->SetRate(1.0);
    }
    TRelDatreeNode *I = FRoot->des1;
    JoinHeights(I);
    // Rates are relative to the ingroup root, so its rate has to be set before RatesBelowIngroup
    // hands it down.
    I->SetRate(1.0);
    RatesBelowIngroup();
    PlaceRoot();
    for (auto &N : FNodes) {
        N->calibrated = false;
        // The marks for unbalanced lineages have served RatesBelowIngroup by now and are replaced
        // by marks on the tips.
        N->mark = N->IsOtu();
    }
    ComputeVariances();
    RelTimeIntervals();
    FillResultTree(*result);
    return result;
}

// Works in post-order, so both children have heights before they are joined. Two tips at 0 with
// branches 2 and 8 join at 4 if the ratio 4 is under the limit; the shifts are +2 and -4, and
// Stretch leaves the tips in place with rates 2 / 4 = 0.5 and 8 / 4 = 2.
void TReltimeComputer::JoinHeights(TRelDatreeNode *ATop)
{
    for (TRelDatreeNode *X : PostOrder(ATop)) {
        if (X->IsOtu()) {
            X->SetHeight(X->h0());
            continue;
        }
        TRelDatreeNode *D1 = X->des1;
        TRelDatreeNode *D2 = X->des2;
        const double d1 = D1->height() + D1->blen() - D1->h0();
        const double d2 = D2->height() + D2->blen() - D2->h0();
        bool unbalanced = false;
        const double H = RelTimeJoinHeight(d1, D1->h0(), d2, D2->h0(), MaxRateRatio, unbalanced);
        if (unbalanced)
            D1->mark = true;
        // Has to be set before the Stretch calls, which read the ancestor's new height.
        X->SetHeight(H);
        X->lineageLen1 = d1;
        X->lineageLen2 = d2;
        Stretch(D1, H - (d1 + D1->h0()));
        Stretch(D2, H - (d2 + D2->h0()));
    }
}

void TReltimeComputer::RelTimeIntervals()
{
    for (int i = FNoOfOTUs; i < int(FNodes.size()); ++i) {
        TRelDatreeNode *N = FNodes[size_t(i)].get();
        const double s = ZValue * std::sqrt(N->Vh());
        N->SetMaxh(N->height() + s);
        N->SetMinh(std::max(0.0, N->height() - s));
    }
}

// Scales a subtree to its ancestor's new height, keeping each node's relative position above its
// h0. With the ancestor at 4 after a shift of -2, a node at 3 over h0 0 moves by 3 / 6 * -2 = -1,
// to 2: half way up before and after. An explicit stack keeps deep trees from exhausting the call
// stack.
void TReltimeComputer::Stretch(TRelDatreeNode *ANode, double AShift)
{
    std::vector<std::pair<TRelDatreeNode *, double>> stack{{ANode, AShift}};
    while (!stack.empty()) {
        auto [N, s] = stack.back();
        stack.pop_back();
        const double T = N->anc->height() - s - N->h0();
        // A lineage without length above its offset cannot be scaled, and dividing by T would
        // fail; its subtree stays as it is.
        if (T < RelTimeZero)
            continue;
        const double s2 = (N->height() - N->h0()) / T * s;
        N->SetHeight(N->height() + s2);
        const double span = N->anc->height() - N->height();
        if (N->blen() < RelTimeZero)
            N->SetRate(N->anc->rate());
        else if (span < RelTimeZero)
            N->SetRate(0.0);
        else
            N->SetRate(N->blen() / span);
        if (N->des2)
            stack.push_back({N->des2, s2});
        if (N->des1)
            stack.push_back({N->des1, s2});
    }
}

// Recomputes rates from the final heights, as branch length / height span: 3 over 1.5 gives 2.
// Pre-order matters, because zero branches, zero spans and marked lineages copy the ancestor's
// rate, which must already be final. The ingroup root's own rate is left to the caller.
void TReltimeComputer::RatesBelowIngroup()
{
    TRelDatreeNode *I = FRoot->des1;
    for (TRelDatreeNode *top : {I->des1, I->des2})
        for (TRelDatreeNode *N : PreOrder(top)) {
            const double span = N->anc->height() - N->height();
            if (N->blen() < RelTimeZero || span < RelTimeZero || N->mark)
                N->SetRate(N->anc->rate());
            else
                N->SetRate(N->blen() / span);
        }
}

// Redistributes the length L between ingroup and outgroup over the two root branches. Only the sum
// is used, so the root position in the input tree has no influence.
void TReltimeComputer::PlaceRoot()
{
    TRelDatreeNode *d1 = FRoot->des1;
    TRelDatreeNode *d2 = FRoot->des2;
    const double L = d1->blen() + d2->blen();
    if (d1->height() > d2->height()) {
        // The outgroup's times are not estimated, so neither is the root's:
        // it stays on the ingroup root, and the outgroup hangs from there.
        // Anything older would be an age that nothing measured.
        d1->SetBlen(0.0);
        d2->SetBlen(L);
        FRoot->SetHeight(d1->height());
    } else if (L < d2->height() - d1->height()) {
        d1->SetBlen(L);
        d2->SetBlen(0.0);
        FRoot->SetHeight(d1->height() + L);
    } else {
        // Puts the root where both branches reach the same height and still add up to L. Heights 1
        // and 3 with L = 4 give H = 4 and branches 3 and 1. The earlier cases leave L no smaller
        // than the height difference, so neither branch is negative.
        const double H = (d1->height() + d2->height() + L) / 2.0;
        d1->SetBlen(H - d1->height());
        d2->SetBlen(H - d2->height());
        FRoot->SetHeight(H);
    }
}

// ---- Tip dates ------------------------------------------------------------------

namespace {

// The line y = b * x + a; ok stays false when the points do not determine a slope.
struct TLine
{
    double b = 0.0;
    double a = 0.0;
    bool ok = false;
};

// Least-squares fit; x and y must be equally long. Points (0, 1) and (2, 5) give b = 2 and a = 1.
// If x has no spread, a is the mean of y and b stays 0; without points both stay 0.
TLine FitLine(const std::vector<double> &x, const std::vector<double> &y)
{
    TLine line;
    const size_t m = x.size();
    if (m == 0)
        return line;
    double mx = 0.0, my = 0.0;
    for (size_t i = 0; i < m; ++i) {
        mx += x[i];
        my += y[i];
    }
    mx /= double(m);
    my /= double(m);
    double sxx = 0.0, sxy = 0.0;
    for (size_t i = 0; i < m; ++i) {
        sxx += (x[i] - mx) * (x[i] - mx);
        sxy += (x[i] - mx) * (y[i] - my);
    }
    line.a = my;
    if (sxx < RelTimeZero)
        return line;
    line.b = sxy / sxx;
    line.a = my - line.b * mx;
    line.ok = true;
    return line;
}

} // namespace

// Never gives fewer than 5, so the bin width can be divided by it. The count is not monotonic: 100
// tips give 10 bins, 101 give 5.
int RelTimeDateBinCount(int ANoOfOTUs)
{
    if (ANoOfOTUs < 51)
        return 5;
    if (ANoOfOTUs <= 100)
        return ANoOfOTUs / 10;
    return ANoOfOTUs / 20;
}

// Fits root-to-tip distance against sample time and turns the fitted distances into h0, the height
// at which each tip starts. It also derives the factor and offset between heights and sample
// times. The early returns leave TimeFactor at 0.
void TReltimeComputer::ComputeTipOffsets(const std::vector<double> &ASampleTimes)
{
    const int n = FNoOfOTUs;
    TimeFactor = 0.0;
    TimeOffset = 0.0;
    for (auto &N : FNodes)
        N->SetH0(0.0);
    for (int t = 0; t < n; ++t)
        FNodes[size_t(t)]->sampleTime = ASampleTimes[size_t(t)];

    // Root-to-tip distances of the ingroup tips.
    std::vector<double> xs, ys;
    {
        // The distance includes the ingroup root's own branch. Pushing des2 first makes the tips
        // come out in des1-first order, which decides where the scan for k below stops.
        std::vector<std::pair<TRelDatreeNode *, double>> stack{{FRoot->des1, 0.0}};
        while (!stack.empty()) {
            auto [N, above] = stack.back();
            stack.pop_back();
            const double y = above + N->blen();
            if (N->IsOtu()) {
                xs.push_back(N->sampleTime);
                ys.push_back(y);
                N->SetRtd1(y);
                continue;
            }
            stack.push_back({N->des2, y});
            stack.push_back({N->des1, y});
        }
    }
    const size_t m = xs.size();
    const TLine first = FitLine(xs, ys);
    if (!first.ok) {
        for (int t = 0; t < n; ++t)
            FNodes[size_t(t)]->SetRtd0(first.a);
        return;
    }

    // A successful fit needs at least two tips, so m - 1 cannot wrap. The range of dates is taken
    // from the first tip with a sample time of at least RelTimeZero onwards, or from the last tip
    // if none is found before it.
    size_t k = m - 1;
    for (size_t i = 0; i + 1 < m; ++i)
        if (xs[i] >= RelTimeZero) {
            k = i;
            break;
        }
    double xmin = xs[k], xmax = xs[k];
    for (size_t i = k; i < m; ++i) {
        xmin = std::min(xmin, xs[i]);
        xmax = std::max(xmax, xs[i]);
    }
    const int K = RelTimeDateBinCount(n);
    const double w = (xmax - xmin) / double(K);
    std::vector<double> sumX(size_t(K), 0.0), sumLnY(size_t(K), 0.0);
    std::vector<int> count(size_t(K), 0);
    for (size_t i = 0; i < m; ++i) {
        // A tip at distance 0 has no logarithm; it would drag its whole bin's
        // geometric mean to 0, so it stays out of the binned fit.
        if (!(ys[i] > RelTimeZero))
            continue;
        // Upper bin edges are inclusive: over 0 to 10 with 5 bins, time 2 falls in bin 0. The last
        // bin is the default, so rounding at its edge loses no tip.
        int j = K - 1;
        for (int b = 0; b < K - 1; ++b)
            if (xmin + double(b + 1) * w >= xs[i]) {
                j = b;
                break;
            }
        sumX[size_t(j)] += xs[i];
        sumLnY[size_t(j)] += std::log(ys[i]);
        ++count[size_t(j)];
    }
    std::vector<double> bx, by;
    for (int j = 0; j < K; ++j)
        if (count[size_t(j)] > 0) {
            // Times are averaged arithmetically, distances geometrically: 1 and 4 give 2. Empty
            // bins add no point.
            bx.push_back(sumX[size_t(j)] / count[size_t(j)]);
            by.push_back(std::exp(sumLnY[size_t(j)] / count[size_t(j)]));
        }
    const TLine binned = FitLine(bx, by);
    bool useBinned = false;
    if (binned.ok) {
        // The binned line wins if its slope differs by at least 10 percent: 0.50 against 0.44
        // differs by 0.12 and switches, 0.46 by 0.08 and does not. A flat first line is handled
        // apart, as it would be the divisor.
        if (std::fabs(first.b) < RelTimeZero)
            useBinned = std::fabs(binned.b) >= RelTimeZero;
        else
            useBinned = std::fabs((first.b - binned.b) / first.b) >= 0.1;
    }
    const TLine &line = useBinned ? binned : first;

    double M = 0.0;
    for (int t = 0; t < n; ++t) {
        TRelDatreeNode *N = FNodes[size_t(t)].get();
        if (N->isOutgroup)
            continue;
        // h0 holds the fitted distance only until the next loop turns it into an offset; rtd0
        // keeps the fitted value.
        N->SetH0(line.b * N->sampleTime + line.a);
        N->SetRtd0(N->h0());
        M = std::max(M, N->h0());
    }
    double E = 0.0;
    for (int t = 0; t < n; ++t) {
        TRelDatreeNode *N = FNodes[size_t(t)].get();
        if (N->isOutgroup)
            continue;
        // The tip with the largest fitted distance gets offset 0. With b = 2 and a = 1, times 0
        // and 2 fit to 1 and 5 and get offsets 4 and 0. Outgroup tips then take the largest offset
        // E.
        N->SetH0(M - N->h0());
        E = std::max(E, N->h0());
    }
    for (int t = 0; t < n; ++t)
        if (FNodes[size_t(t)]->isOutgroup)
            FNodes[size_t(t)]->SetH0(E);

    // The two reference tips span the offsets; outgroup tips carry no date.
    int start = n - 1;
    for (int t = 0; t < n - 1; ++t)
        if (FNodes[size_t(t)]->rtd1() >= RelTimeZero) {
            start = t;
            break;
        }
    int iMin = -1, iMax = -1;
    for (int t = start; t < n; ++t) {
        const TRelDatreeNode *N = FNodes[size_t(t)].get();
        if (N->isOutgroup)
            continue;
        if (iMin < 0 || N->h0() < FNodes[size_t(iMin)]->h0())
            iMin = t;
        if (iMax < 0 || N->h0() > FNodes[size_t(iMax)]->h0())
            iMax = t;
    }
    if (iMin < 0)
        return;
    const TRelDatreeNode *lo = FNodes[size_t(iMin)].get();
    const TRelDatreeNode *hi = FNodes[size_t(iMax)].get();
    if (hi->h0() - lo->h0() < RelTimeZero)
        return;
    // In the same example the factor is (0 - 2) / (4 - 0) = -0.5 and the offset 2, so h0 4 leads
    // back to time 0. The factor is negative when later samples have larger times.
    TimeFactor = (hi->sampleTime - lo->sampleTime) / (hi->h0() - lo->h0());
    MinTimeFactor = TimeFactor;
    MaxTimeFactor = TimeFactor;
    TimeOffset = lo->sampleTime;
    for (TRelDatreeNode *N : PostOrder(FRoot)) {
        if (N->IsOtu())
            N->SetHeight(N->h0());
        else
            N->SetH0(std::max(N->des1->h0(), N->des2->h0()));
    }
}
