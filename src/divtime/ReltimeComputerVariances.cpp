// Variances of the relative times and the bounds of their confidence intervals.
#include "divtime/ReltimeComputer.h"

#include "divtime/ReltimeInternals.h"

#include <algorithm>
#include <cmath>

namespace {

// min(1, q), squared; a ratio without value (0/0) counts as 1.
double CappedSquare(double q)
{
    const double c = q < 1.0 ? q : 1.0;
    return c * c;
}

// The variance a descendant's branch adds to its ancestor's height.
double BranchTerm(const TRelDatreeNode *D)
{
    // A branch with next to no rate or length adds nothing, which also keeps the division by the
    // squared rate away from zero.
    if (D->rate() < RelTimeZero || D->blen() < RelTimeZero)
        return 0.0;
    return (D->vb() + D->vr()) / (D->rate() * D->rate());
}

// Treats the height as the mean of two independent estimates, one through each descendant, whose
// variance is a quarter of the sum: 0.02 and 0.06 give 0.02. The descendants' Vh must be up to
// date, hence the post-order walks.
void SetHeightVariance(TRelDatreeNode *X)
{
    X->SetVh1(X->des1->Vh() + BranchTerm(X->des1));
    X->SetVh2(X->des2->Vh() + BranchTerm(X->des2));
    X->SetVh((X->vh1() + X->vh2()) / 4.0);
}

// The variance a node inherits from its ancestor's height, scaled by f.
void SetInheritedVariance(TRelDatreeNode *X, double f)
{
    const TRelDatreeNode *A = X->anc;
    // The ancestor's uncertainty reaches X through the sister's side, so the opposite vh is taken.
    // A's vh0 must be set first, hence the walks from the top down.
    const double sister = X == A->des1 ? A->vh2() : A->vh1();
    X->SetVh0(f * (A->vh0() + sister / 4.0));
}

} // namespace

void TReltimeComputer::HeightVariances()
{
    for (TRelDatreeNode *X : InternalPostOrder(FRoot->des1))
        SetHeightVariance(X);
}

void TReltimeComputer::InheritedVariances()
{
    PrunedPreOrder(
        FRoot->des1,
        [](TRelDatreeNode *N) {
            return !N->IsOtu() && !N->mark && N->height() - N->ha0() >= RelTimeZero;
        },
        [](TRelDatreeNode *X) {
            const double f = CappedSquare((X->height() - X->ha0()) / (X->anc->height() - X->ha0()));
            SetInheritedVariance(X, f);
        });
}

// Runs the variance passes twice: first with vr at 0 to measure how much of the rate variance the
// estimation error explains, then with the excess spread over the branches. Capping at the
// calibrations follows, and last Vh takes in vh0, the sum the bounds are computed from.
void TReltimeComputer::ComputeVariances()
{
    TRelDatreeNode *I = FRoot->des1;
    for (auto &N : FNodes) {
        if (!N->IsOtu())
            N->mark = false;
        N->SetVr(0.0);
    }
    const double f = I->rate();
    for (TRelDatreeNode *N : PreOrder(I)) {
        N->SetRate(N->rate() / f);
        N->SetHeight(N->height() * f);
    }
    FRoot->SetVh0(0.0);
    double E = 0.0;

    HeightVariances();
    InheritedVariances();

    const std::vector<TRelDatreeNode *> internal = InternalPostOrder(I);
    for (TRelDatreeNode *X : internal) {
        // Post-order matters: X is cleared before its ancestor, visited later, stores the value
        // for X's branch. The other way round the clearing would wipe it.
        X->SetVr(0.0);
        if (X->height() - X->h0() > RelTimeZero) {
            const double h = X->height();
            // The branch's own side counts in full and the sister's by a quarter. With h = 2, vh1
            // = 0.08, vh2 = 0.16 and vh0 = 0, des1 gets 0.01 + 0.02 = 0.03 and des2 gets 0.005 +
            // 0.04 = 0.045.
            X->des1->SetVr((X->vh2() + X->vh0()) / (4.0 * h * h) + X->vh1() / (h * h));
            X->des2->SetVr((X->vh1() + X->vh0()) / (4.0 * h * h) + X->vh2() / (h * h));
        }
    }

    double SV = 0.0, SR2 = 0.0, SR = 0.0;
    int count = 0;
    for (TRelDatreeNode *X : internal) {
        const TRelDatreeNode *D1 = X->des1;
        const TRelDatreeNode *D2 = X->des2;
        if (!(D1->blen() > RelTimeZero && D2->blen() > RelTimeZero && D1->rate() < 10.0 &&
              D2->rate() < 10.0))
            continue;
        for (const TRelDatreeNode *D : {D1, D2}) {
            SV += D->vr();
            SR2 += D->rate() * D->rate();
            SR += D->rate();
            ++count;
        }
    }
    if (count > 0) {
        const double meanV = SV / count;
        const double meanR = SR / count;
        // Squared coefficient of variation of the rates: 0.5 and 1.5 have mean 1 and give C =
        // 0.25. If meanV is 0.1, E is the unexplained 0.15. With no usable pair this block is
        // skipped, and the vr of the first pass stays.
        const double C = ((SR2 / count - meanR * meanR) / meanR) / meanR;
        if (C > meanV) {
            E = C - meanV;
            for (auto &N : FNodes)
                N->SetVr(E * N->blen() * N->blen());
        } else {
            for (auto &N : FNodes)
                N->SetVr(0.0);
        }
    }

    HeightVariances();
    InheritedVariances();
    CapCalibratedVariances();

    for (int i = FNoOfOTUs; i < int(FNodes.size()); ++i) {
        TRelDatreeNode *N = FNodes[size_t(i)].get();
        if (N != I)
            N->SetVh(N->Vh() + N->vh0());
    }
    if (!I->mark && !I->IsOtu()) {
        const TRelDatreeNode *C1 = I->des1;
        const TRelDatreeNode *C2 = I->des2;
        const double lengths = C1->blen() + C2->blen();
        const double errors = std::sqrt(C1->vb()) + std::sqrt(C2->vb());
        I->SetVh((C1->Vh() + C2->Vh() + E * lengths * lengths + errors * errors) / 4.0);
    }
}

void TReltimeComputer::CapCalibratedVariances()
{
    struct TCapped
    {
        double Vh, vh1, vh2;
    };
    std::vector<TCapped> capped(FNodes.size());
    bool any = false;
    for (int i = FNoOfOTUs; i < int(FNodes.size()); ++i) {
        TRelDatreeNode *N = FNodes[size_t(i)].get();
        if (!N->calibrated)
            continue;
        const double V = N->Vh() + N->vh0();
        const double span = N->maxh() - N->minh();
        // Reads the calibration span as an interval of ZValue standard errors to both sides: with
        // ZValue 2 and a span of 8 the error is 2 and W is 4. A V of 8 then gives k = 0.5, and the
        // parts are scaled alike so that Vh and vh0 add up to W.
        const double W = ((span * span) / (ZValue * ZValue)) / 4.0;
        if (V > W) {
            const double k = W / V;
            N->SetVh(N->Vh() * k);
            N->SetVh0(N->vh0() * k);
            N->SetVh1(N->vh1() * k);
            N->SetVh2(N->vh2() * k);
            N->mark = true;
            capped[size_t(i)] = {N->Vh(), N->vh1(), N->vh2()};
            any = true;
        }
    }
    if (!any)
        return;
    for (TRelDatreeNode *X : InternalPostOrder(FRoot->des1)) {
        SetHeightVariance(X);
        if (!X->mark)
            continue;
        const TCapped &c = capped[size_t(X->index)];
        X->SetVh(c.Vh);
        X->SetVh1(c.vh1);
        X->SetVh2(c.vh2);
        const double H = X->height();
        // The walk starts at the descendants because X is marked and would be refused as the top.
        // It also stops at capped nodes further down, which keep their own values.
        for (TRelDatreeNode *top : {X->des1, X->des2})
            PrunedPreOrder(
                top,
                [](TRelDatreeNode *N) {
                    return !N->IsOtu() && !N->mark && N->anc->height() - N->ha0() >= RelTimeZero;
                },
                [H](TRelDatreeNode *N) {
                    // Shrinks variances close below the capped node: with H = 10 and ha0 = 0, a
                    // node at 9 keeps 0.01 of its variance and one at 2 keeps 0.64.
                    const double g = CappedSquare((H - N->height()) / (H - N->ha0()));
                    const double f =
                        CappedSquare((N->height() - N->ha0()) / (N->anc->height() - N->ha0()));
                    SetInheritedVariance(N, f);
                    N->SetVh(N->Vh() * g);
                    N->SetVh1(N->vh1() * g);
                    N->SetVh2(N->vh2() * g);
                });
    }
    InheritedVariances();
}

// ---- Bounds ---------------------------------------------------------------------

namespace {

// MaxTimeFactor / TimeFactor and the like; 1 while no factor is known.
double FactorRatio(double AFactor, double ATimeFactor)
{
    return std::fabs(ATimeFactor) < RelTimeZero ? 1.0 : AFactor / ATimeFactor;
}

} // namespace

double TReltimeComputer::GetMaxRelTime(int i) const
{
    const TRelDatreeNode *N = GetNode(i);
    if (!N)
        return 0.0;
    const double s = std::sqrt(N->Vh());
    if ((!N->calibrated || N->maxh() <= RelTimeZero) && !N->IsOtu())
        return N->maxh() > RelTimeZero ? N->maxh() : N->height() + ZValue * s;
    return std::min(N->maxh(), (N->height() + ZValue * s) * FactorRatio(MaxTimeFactor, TimeFactor));
}

double TReltimeComputer::GetMinRelTime(int i) const
{
    const TRelDatreeNode *N = GetNode(i);
    if (!N)
        return 0.0;
    const double s = std::sqrt(N->Vh());
    if ((!N->calibrated || N->minh() <= RelTimeZero) && !N->IsOtu())
        return N->minh() > RelTimeZero ? N->minh() : N->height() - ZValue * s;
    return std::max(N->minh(), (N->height() - ZValue * s) * FactorRatio(MinTimeFactor, TimeFactor));
}

double TReltimeComputer::GetDivTime(int i) const
{
    const TRelDatreeNode *N = GetNode(i);
    return N ? N->height() * TimeFactor + TimeOffset : 0.0;
}

double TReltimeComputer::TimeBound(int i, bool AUpper, bool AConstrained) const
{
    const TRelDatreeNode *N = GetNode(i);
    if (!N)
        return 0.0;
    const double T = TimeFactor;
    const double O = TimeOffset;
    // Without a factor no time scale exists, so the relative bounds are returned and AConstrained
    // plays no part.
    if (std::fabs(T) < RelTimeZero)
        return AUpper ? N->maxh() : N->minh();
    const double zs = ZValue * std::sqrt(N->Vh());
    const double rawUpper = (N->height() + zs) * MaxTimeFactor + O;
    const double rawLower = (N->height() - zs) * MinTimeFactor + O;
    // With a negative factor (tip dates) the later time comes from the lower
    // relative bound.
    const bool upperSide = (T >= 0.0) == AUpper;
    if (!AConstrained)
        return upperSide ? rawUpper : rawLower;
    if (upperSide) {
        const double maxTime = N->maxh() * T + O;
        const bool free = (!N->calibrated || N->maxh() <= RelTimeZero) && !N->IsOtu();
        return free ? maxTime : std::min(rawUpper, maxTime);
    }
    const double minTime = N->minh() * T + O;
    const bool free = (!N->calibrated || N->minh() <= RelTimeZero) && !N->IsOtu();
    return free ? minTime : std::max(rawLower, minTime);
}

double TReltimeComputer::CI_Upper(int i) const
{
    return TimeBound(i, true, true);
}
double TReltimeComputer::CI_Lower(int i) const
{
    return TimeBound(i, false, true);
}
// The bound from height, variance and factor alone, without minh or maxh, unless TimeFactor is
// near 0.
double TReltimeComputer::CI_Upper_No_Constraint(int i) const
{
    return TimeBound(i, true, false);
}
double TReltimeComputer::CI_Lower_No_Constraint(int i) const
{
    return TimeBound(i, false, false);
}
