// Relative times anchored to absolute times by calibration constraints.
#include "divtime/ReltimeComputer.h"

#include "datamodel/CalibrationData.h"
#include "datamodel/TreeData.h"
#include "divtime/ReltimeInternals.h"
#include "foundation/ErrorMessages.h"
#include "foundation/ProgramFlags.h"
#include "foundation/VexaStrings.h"

#include <algorithm>
#include <cmath>

namespace {

[[noreturn]] void RaiseInvalidConstraints()
{
    throw EVexaError(QStringLiteral("Invalid divergence time constraints"));
}

[[noreturn]] void RaiseNaNShift()
{
    throw EVexaError(QStringLiteral("Invalid value (NaN) for dh"));
}

} // namespace

namespace {

// Runs ACompute and passes every failure on as an EVexaError with its message.
template <typename TCompute> std::unique_ptr<TTreeData> PassingFailuresOn(TCompute ACompute)
{
    try {
        return ACompute();
    } catch (const EVexaError &) {
        throw;
    } catch (const std::exception &E) {
        throw EVexaError(QString::fromUtf8(E.what()));
    }
}

} // namespace

// Of the relative tree only its presence is checked here; AnchorTimes works on the nodes that
// ComputeRelTimeBLens leaves in FNodes, so that call has to come first.
std::unique_ptr<TTreeData> TReltimeComputer::ComputeCalibratedTimes(
    const TTreeData &ATree, std::unique_ptr<QStringList> &ATable, const QStringList &ANames,
    TCalibrations &ACalibrations, double AMaxRateRatio)
{
    const int n = ATree.NoOfOTUs();
    for (int c = 0; c < ACalibrations.Count(); ++c) {
        TCalibrationTime *cal = ACalibrations.GetCalibration(c);
        // Internal nodes are numbered after the n tips: with n = 5, NodeId 2 becomes index 7. The
        // -1 for an unresolved calibration matches no node when the labels are looked up.
        cal->MapNodeIndex = cal->NodeId >= 0 ? cal->NodeId + n : -1;
    }
    if (!ComputeRelTimeBLens(ATree, AMaxRateRatio))
        RaiseLastLogLine();
    return PassingFailuresOn([&] {
        ACalibrations.PrepareDivTimeArrays(MinTimes, MaxTimes, n, true);
        auto result = AnchorTimes(MinTimes, MaxTimes);
        QStringList labels;
        for (int k = 0; k < n - 1; ++k) {
            QString label = QStringLiteral("-");
            // The first calibration that maps to a node names it; later ones on the same node are
            // passed over.
            for (int c = 0; c < ACalibrations.Count(); ++c)
                if (ACalibrations.GetCalibration(c)->MapNodeIndex == n + k) {
                    label = ACalibrations.GetCalibration(c)->GetMRCAName();
                    break;
                }
            labels << label;
        }
        // AnchorTimes changes MinTimes and MaxTimes in place, so developer mode exports the
        // propagated bounds and the other case the bounds saved before propagation.
        if (IsDeveloper)
            GenerateCalibratedDatreeExport(ATable, ANames, labels, MinTimes, MaxTimes);
        else
            GenerateCalibratedDatreeExport(ATable, ANames, labels, OrigMinTimes, OrigMaxTimes);
        return result;
    });
}

std::unique_ptr<TTreeData> TReltimeComputer::ComputeCalibratedTimesWithLabels(
    const TTreeData &ATree, std::unique_ptr<QStringList> &ATable, const QStringList &ANames,
    QStringList &ALabels, TCalibrations &ACalibrations, double AMaxRateRatio)
{
    const std::unique_ptr<TTreeData> relative = ComputeRelTimeBLens(ATree, AMaxRateRatio);
    if (!relative)
        RaiseLastLogLine();
    return PassingFailuresOn([&] {
        const int n = ATree.NoOfOTUs();
        relative->FindCalibrationNodes(ACalibrations);
        ACalibrations.PrepareDivTimeArrays(MinTimes, MaxTimes, n, false);
        auto result = AnchorTimes(MinTimes, MaxTimes);
        ALabels.clear();
        for (int i = 0; i < 2 * n - 1; ++i)
            ALabels << QStringLiteral("-");
        for (int c = 0; c < ACalibrations.Count(); ++c) {
            const TCalibrationTime *cal = ACalibrations.GetCalibration(c);
            if (cal->IsSampleTime)
                continue;
            const QString name = TrimBlanks(cal->GetMRCAName());
            // The index is NodeId without n added, so names land in the first n - 1 entries and
            // the rest stay "-". If two calibrations share a node, the later name replaces the
            // earlier one.
            if (!name.isEmpty() && cal->NodeId >= 0 && cal->NodeId <= n - 2)
                ALabels[cal->NodeId] = name;
        }
        GenerateCalibratedDatreeExport(ATable, ANames, ALabels, OrigMinTimes, OrigMaxTimes);
        return result;
    });
}

// Both arrays are indexed by node index, and a value below RelTimeZero means no bound. If a node
// has maximum 10 and its child has no maximum but minimum 4, the child ends with maximum 10 and
// the node with a minimum of at least 4.
void TReltimeComputer::PropagateConstraints(TDivTimesArray &AMin, TDivTimesArray &AMax) const
{
    const auto at = [](TDivTimesArray &A, const TRelDatreeNode *N) -> double & {
        return A[size_t(N->index)];
    };
    const std::vector<TRelDatreeNode *> internal = InternalPostOrder(FRoot);
    // A maximum holds for everything below it ...
    for (auto it = internal.rbegin(); it != internal.rend(); ++it) {
        // Reversed post-order reaches an ancestor before its descendants, so an inherited maximum
        // travels down in one pass. A node with a maximum of its own keeps it, even if the
        // ancestor's is smaller.
        const TRelDatreeNode *X = *it;
        if (X->anc && at(AMax, X->anc) > RelTimeZero && at(AMax, X) < RelTimeZero)
            at(AMax, X) = at(AMax, X->anc);
    }
    // ... and a minimum for everything above it; a descendant pinned to its
    // ancestor by a zero branch passes its maximum up.
    for (const TRelDatreeNode *X : internal) {
        const TRelDatreeNode *D1 = X->des1;
        const TRelDatreeNode *D2 = X->des2;
        // Has to precede the pinned cases, which use the updated minimum of X as the floor for a
        // maximum taken from a child.
        at(AMin, X) = std::max({at(AMin, X), at(AMin, D1), at(AMin, D2)});
        const bool pinned1 = D1->blen() < RelTimeZero && at(AMax, D1) > RelTimeZero;
        const bool pinned2 = D2->blen() < RelTimeZero && at(AMax, D2) > RelTimeZero;
        if (pinned1 && pinned2)
            at(AMax, X) = std::max({at(AMax, D1), at(AMax, D2), at(AMin, X)});
        else if (pinned1)
            at(AMax, X) = std::max(at(AMax, D1), at(AMin, X));
        else if (pinned2)
            at(AMax, X) = std::max(at(AMax, D2), at(AMin, X));
    }
}

// Finds the range of factors that turn heights into times within the bounds: A is the largest
// minimum / height and B the smallest positive maximum / height. Heights 2 and 4 with minimums 10
// and 12 give ratios 5 and 3, so A = 5; a maximum of 32 on the second node gives B = 8. A > B
// means that no single factor satisfies every bound.
void TReltimeComputer::FactorBounds(const TDivTimesArray &AMin, const TDivTimesArray &AMax,
                                    double &A, double &B) const
{
    const int n = FNoOfOTUs;
    const auto ratio = [this](const TDivTimesArray &T, int i) {
        const double h = FNodes[size_t(i)]->height();
        return h > RelTimeZero ? T[size_t(i)] / h : 0.0;
    };
    A = ratio(AMin, n);
    B = ratio(AMax, n);
    for (int i = n + 1; i < int(FNodes.size()); ++i) {
        if (!(FNodes[size_t(i)]->height() > RelTimeZero))
            continue;
        A = std::max(A, ratio(AMin, i));
        const double hi = ratio(AMax, i);
        // While B is below RelTimeZero no upper bound has been found, and the next ratio replaces
        // it; after that only a smaller positive ratio does.
        if (B >= RelTimeZero) {
            if (hi > RelTimeZero && hi < B)
                B = hi;
        } else {
            B = hi;
        }
    }
}

// Restates bounds in time as bounds on node heights: with TimeFactor 4, a minimum of 12 becomes a
// minh of 3, and an unset bound stays 0. TimeFactor must not be 0; AnchorTimes rules that out
// before both calls.
void TReltimeComputer::ConstraintsToRelTime(const TDivTimesArray &AMin, const TDivTimesArray &AMax)
{
    for (int i = FNoOfOTUs; i < int(FNodes.size()); ++i) {
        TRelDatreeNode *N = FNodes[size_t(i)].get();
        N->SetMinh(AMin[size_t(i)] / TimeFactor);
        N->SetMaxh(AMax[size_t(i)] / TimeFactor);
    }
}

std::unique_ptr<TTreeData> TReltimeComputer::AnchorTimes(TDivTimesArray &AMinTimes,
                                                         TDivTimesArray &AMaxTimes)
{
    if (IsEmpty() || !FTreeData)
        throw EVexaError(QStringLiteral("No relative times have been computed to anchor"));
    const size_t count = FNodes.size();
    AMinTimes.resize(count, 0.0);
    AMaxTimes.resize(count, 0.0);
    // Saved before propagation, because the exports need the bounds as they were given.
    OrigMinTimes = AMinTimes;
    OrigMaxTimes = AMaxTimes;
    IsSampled = false;

    if (UseMinMax) {
        PropagateConstraints(AMinTimes, AMaxTimes);
        // Cleared only after propagation, so the root's maximum has already passed to its
        // descendants, while the root itself no longer limits B in FactorBounds.
        AMaxTimes[size_t(FRoot->index)] = 0.0;
        for (size_t i = size_t(FNoOfOTUs); i < count; ++i)
            if (AMaxTimes[i] > RelTimeZero && AMaxTimes[i] < AMinTimes[i])
                RaiseInvalidConstraints();
    }
    for (size_t i = 0; i < count; ++i) {
        TRelDatreeNode *N = FNodes[i].get();
        // Evaluated after propagation, so with UseMinMax a node that merely inherited a bound also
        // counts as calibrated.
        N->calibrated = !N->IsOtu() && (AMinTimes[i] > RelTimeZero || AMaxTimes[i] > RelTimeZero);
    }
    if (IsDeveloper)
        OrigHeights = GetNodeHeights();
    auto result = NewResultTree();

    // The relative run left its confidence intervals in minh and maxh; from here on these fields
    // hold calibration bounds, with 0 for none.
    for (auto &N : FNodes) {
        N->SetMinh(0.0);
        N->SetMaxh(0.0);
    }
    double A = 0.0, B = 0.0;
    FactorBounds(AMinTimes, AMaxTimes, A, B);
    // Minimums alone cannot fix a scale: without at least one maximum on a node with height,
    // anchoring stops here.
    if (B < RelTimeZero)
        RaiseInvalidConstraints();
    // When the bounds conflict, B is the starting factor because it meets the maximums, leaving
    // only minimums to repair. With A = 5 and B = 4, a node of height 2 and minimum 10 gets minh
    // 2.5 and has to be raised.
    if (B < A) {
        TimeFactor = MinTimeFactor = MaxTimeFactor = B;
    } else {
        TimeFactor = (A + B) / 2.0;
        MinTimeFactor = A;
        MaxTimeFactor = B;
    }
    ConstraintsToRelTime(AMinTimes, AMaxTimes);
    if (B < A) {
        HeightsUnderConstraints();
        // The heights have moved, so the factor range is derived again from the bounds in time,
        // and minh and maxh are then rewritten with the new factor.
        FactorBounds(AMinTimes, AMaxTimes, A, B);
        MinTimeFactor = A;
        MaxTimeFactor = B;
        TimeFactor = (A + B) / 2.0;
        if (std::fabs(TimeFactor) < RelTimeZero)
            RaiseInvalidConstraints();
        ConstraintsToRelTime(AMinTimes, AMaxTimes);
    }
    ComputeVariances();
    CalibratedIntervals();
    FillResultTree(*result);
    return result;
}

// Rebuilds the ingroup heights from the tips up, as JoinHeights does, but holds each joined node
// within its minh and maxh and moves the subtrees below to fit. Expects the bounds in height
// units, so ConstraintsToRelTime must have run.
void TReltimeComputer::HeightsUnderConstraints()
{
    TRelDatreeNode *I = FRoot->des1;
    // The marks of the relative run flag every tip; here they must flag only
    // the lineages that hit the rate-ratio limit.
    for (auto &N : FNodes)
        N->mark = false;
    for (TRelDatreeNode *N : PostOrder(I)) {
        if (N->IsOtu()) {
            N->SetHa0(N->h0());
            continue;
        }
        const auto lower = [](const TRelDatreeNode *D) {
            return D->calibrated ? D->minh() : D->ha0();
        };
        // ha0 is the floor from which the lineage lengths below are measured. With a calibrated
        // child of minh 2.5 and an uncalibrated one of ha0 0, it becomes 2.5.
        N->SetHa0(std::max(lower(N->des1), lower(N->des2)));
    }
    for (TRelDatreeNode *X : PostOrder(I)) {
        if (X->IsOtu()) {
            X->SetRate(1.0);
            continue;
        }
        TRelDatreeNode *D1 = X->des1;
        TRelDatreeNode *D2 = X->des2;
        const auto top = [](const TRelDatreeNode *D) {
            return D->rate() >= RelTimeZero ? D->blen() / D->rate() + D->height() : D->height();
        };
        const double d1 = top(D1) - D1->ha0();
        const double d2 = top(D2) - D2->ha0();
        bool unbalanced = false;
        const double H = RelTimeJoinHeight(d1, D1->ha0(), d2, D2->ha0(), MaxRateRatio, unbalanced);
        if (unbalanced)
            D1->mark = true;
        const double old = X->height();
        if (X->maxh() > RelTimeZero && X->maxh() < H)
            X->SetHeight(X->maxh());
        else if (X->minh() > RelTimeZero && X->minh() > H)
            X->SetHeight(X->minh());
        else
            X->SetHeight(H);
        if (std::fabs(X->height() - old) > RelTimeZero) {
            // The shift is the distance from where the child's branch ended to the height X really
            // got; Shift relies on this to recover the old end.
            const double s1 = X->height() - (d1 + D1->ha0());
            const double s2 = X->height() - (d2 + D2->ha0());
            if (std::isnan(s1) || std::isnan(s2))
                RaiseNaNShift();
            Shift(D1, s1);
            Shift(D2, s2);
        }
        X->SetRate(std::sqrt(D1->rate() * D2->rate()));
        // A height moved away from H by a bound changes the rate inversely: H = 4 held down to 2
        // doubles it.
        if (std::fabs(X->height() - H) > RelTimeZero)
            X->SetRate(X->rate() * H / X->height());
    }
    RatesBelowIngroup();
    I->SetRate(std::sqrt(I->des1->rate() * I->des2->rate()));
    const double r = I->rate();
    // Rescales so that the ingroup root has rate 1. Times are unaffected: with r = 2, height 3 and
    // factor 4 become 6 and 2, which is 12 either way.
    if (std::fabs(r) > RelTimeZero) {
        MinTimeFactor /= r;
        MaxTimeFactor /= r;
        TimeFactor /= r;
        for (TRelDatreeNode *N : PreOrder(I)) {
            N->SetRate(N->rate() / r);
            N->SetHeight(N->height() * r);
            N->SetMaxh(N->maxh() * r);
            N->SetMinh(N->minh() * r);
            N->SetH0(N->h0() * r);
            N->SetHa0(N->ha0() * r);
        }
    }
    if (FRoot->height() < I->height())
        FRoot->SetHeight(I->blen() / I->rate() + I->height());
}

// Moves a subtree after its ancestor moved by AShift, keeping relative positions above ha0 unless
// a bound intervenes. The ancestor must already have its new height: at new height 6 and shift 2,
// a node at 2 over floor 0 has span 4 and moves by 2 / 4 * 2 = 1.
void TReltimeComputer::Shift(TRelDatreeNode *ANode, double AShift)
{
    std::vector<std::pair<TRelDatreeNode *, double>> stack{{ANode, AShift}};
    while (!stack.empty()) {
        auto [N, s] = stack.back();
        stack.pop_back();
        const double span = N->anc->height() - s - N->ha0();
        if (std::fabs(s) < RelTimeZero || std::fabs(span) < RelTimeZero)
            continue;
        // A NaN gets past the test above, since comparisons with NaN are false, and is caught
        // here.
        if (std::isnan(s))
            RaiseNaNShift();
        double s2 = (N->height() - N->ha0()) / span * s;
        if (std::isnan(s2))
            RaiseNaNShift();
        // A node stopped by its bound passes on only the part of the shift it made, so its
        // descendants follow its real movement.
        if (N->maxh() > RelTimeZero && N->height() + s2 > N->maxh())
            s2 = N->maxh() - N->height();
        else if (N->height() > RelTimeZero && N->height() + s2 < N->minh())
            s2 = N->minh() - N->height();
        if (std::fabs(s2) < RelTimeZero)
            continue;
        const double old = N->height();
        N->SetHeight(old + s2);
        N->SetRate(N->rate() * old / N->height());
        if (N->des2)
            stack.push_back({N->des2, s2});
        if (N->des1)
            stack.push_back({N->des1, s2});
    }
}

// Replaces minh and maxh by interval limits in height units. With height 4, half-width 1 and
// factors 3, 4 and 5 (minimum, middle, maximum), the limits are 2.25 and 6.25, which the middle
// factor turns into times 9 and 25.
void TReltimeComputer::CalibratedIntervals()
{
    const double T = TimeFactor;
    for (auto &N : FNodes) {
        if (N->IsOtu()) {
            N->SetMaxh(N->height());
            N->SetMinh(N->height());
            continue;
        }
        const double zs = ZValue * std::sqrt(N->Vh());
        if (T >= RelTimeZero) {
            const double upper = (N->height() + zs) * MaxTimeFactor / T;
            const double lower = (N->height() - zs) * MinTimeFactor / T;
            // A calibration bound is itself the limit; only a side without one is filled from the
            // variance.
            if (!N->calibrated || N->maxh() <= RelTimeZero)
                N->SetMaxh(upper);
            if (!N->calibrated || N->minh() <= RelTimeZero)
                N->SetMinh(lower);
        } else {
            N->SetMaxh(N->height() + zs);
            N->SetMinh(N->height() - zs);
        }
    }
    TRelDatreeNode *I = FRoot->des1;
    for (TRelDatreeNode *N : PreOrder(I)) {
        const TRelDatreeNode *A = N->anc;
        // Pre-order lets a lowered upper limit carry on down the tree. An ancestor whose own limit
        // lies below its height is not used for clipping.
        if (A != FRoot && A->height() < A->maxh() + RelTimeZero && A->maxh() < N->maxh())
            N->SetMaxh(A->maxh());
    }
    for (TRelDatreeNode *N : PostOrder(I))
        if (!N->IsOtu())
            N->SetMinh(std::max({N->minh(), N->des1->minh(), N->des2->minh()}));
}
