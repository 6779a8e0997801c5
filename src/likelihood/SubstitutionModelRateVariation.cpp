#include "likelihood/BrentMaximise.h"
#include "likelihood/MLTree.h"
#include "likelihood/NucleotideModelSupport.h"
#include "likelihood/SubstitutionModel.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double MinGamma = 0.05;
// Data without rate variation drive the shape up, to the bound that stands
// for equal rates.
constexpr double MaxGamma = MaxOptimisedGamma;
// Above this shape the rate categories differ little and the likelihood
// flattens as 1/alpha: a Newton step on alpha then grows it by a fifth or a
// third a round, where one on 1/alpha, of at most MaxShapeFactor times the
// shape, goes several times as far.
constexpr double FarGamma = 10.0;
constexpr double MaxShapeFactor = 4.0;
// A Newton step on the shape is held to one standard error down and three
// up, but to no less than this share of the shape: on many sites the
// standard error is a hundredth of the shape, and a start a fifth away took
// twenty rounds of such steps to close.
constexpr double MinShapeMoveShare = 0.5;
// How closely the search over the invariant proportion, when the Newton
// step is refused, brackets its optimum, and how far a refused step must
// have gone to be searched.
constexpr double InvarSearchTolerance = 1e-5;
constexpr double InvarSearchMinStep = 1e-3;

// Refreshes every branch matrix and returns the tree's log likelihood.
double Evaluate(TMLTree &ATree)
{
    ATree.ComputeProbMatrices();
    return ATree.ComputeLogLikelihood();
}

} // namespace

void TSubstitutionModel::NoteCurvature(int AIndex, double ACentral, double x0, double h, double AL0,
                                       double ALp, double x1, double AL1)
{
    if (!RememberCurvatures)
        return;
    double &kept = Curvature[size_t(AIndex)];
    if (AL1 < AL0) {
        kept = 0.0;
        return;
    }
    double c = ACentral;
    if (std::isnan(c)) {
        // Points closer than the difference step give a curvature of
        // rounding errors: the last one stays.
        if (!(std::fabs(x1 - x0) >= 2.0 * h))
            return;
        c = 2.0 * ((AL1 - AL0) / (x1 - x0) - (ALp - AL0) / h) / (x1 - x0 - h);
    }
    kept = c < 0.0 && std::isfinite(c) ? c : 0.0;
}

void TGammaRateVariationModel::OptimizeParams(TMLTree &ATree, const TMLProgressEvent &)
{
    for (int i = 1;; ++i) {
        const double L = ATree.LogL;
        OptimizeGamma(ATree);
        OptimizeInvar(ATree);
        if (std::fabs(ATree.LogL - L) < Delta || i >= MaxIter)
            break;
    }
}

void TGammaRateVariationModel::OptimizeGamma(TMLTree &ATree)
{
    if (NoOfRates == 1 || GammaFixed)
        return;
    const double L0 = ATree.LogL;
    const double a0 = Gamma;
    const double h = a0 / 1000.0;
    // Trial rates without changing Gamma itself.
    const auto trial = [&](double AShape) {
        Gamma = AShape;
        UpdateRates();
        const double L = Evaluate(ATree);
        Gamma = a0;
        return L;
    };
    // At the upper bound with the likelihood still rising towards it the
    // shape cannot move: one trial below it tells.
    if (a0 >= MaxGamma && !(trial(a0 - h) > L0)) {
        // The trial left its rates and matrices behind.
        UpdateRates();
        ATree.LogL = Evaluate(ATree);
        return;
    }
    const double kept = KeptCurvature(0);
    const double Lp = trial(a0 + h);
    const double Lm = kept < 0.0 ? NAN : trial(a0 - h);
    const double g1 = kept < 0.0 ? SlopeFromCurvature(L0, Lp, h, kept) : (Lp - Lm) / h * 0.5;
    const double g2 = kept < 0.0 ? kept : (Lp - 2.0 * L0 + Lm) / h / h;
    double step = 0.0;
    double s = 0.0;
    if (std::fabs(g2) >= 1e-12) {
        step = -g1 / g2;
        s = std::sqrt(std::fabs(1.0 / g2));
    }
    if (L0 < Lp && step < 0.0)
        step = a0 / 100.0;
    else if (kept == 0.0 && L0 < Lm && step > 0.0)
        step = -a0 / 100.0;
    if (step < 0.0)
        step = std::max(step, -std::max(s, a0 * MinShapeMoveShare));
    else
        step = std::min(step, std::max(3.0 * s, a0 * MinShapeMoveShare));
    const double target = std::clamp(a0 + step, MinGamma, MaxGamma);
    // Far up and climbing, the step on 1/alpha goes first; when it does not
    // raise the likelihood, the step on alpha follows.
    if (a0 > FarGamma && step > 0.0 && std::isfinite(g1) && std::isfinite(g2)) {
        // The slope and curvature in 1/alpha, and how far its Newton step
        // takes alpha: to the bound when the curvature does not bend back.
        const double du2 = a0 * a0 * a0 * (a0 * g2 + 2.0 * g1);
        const double u = 1.0 / a0 + (du2 < 0.0 ? a0 * a0 * g1 / du2 : -1.0);
        const double far = std::min(
            u > 0.0 ? std::min(1.0 / u, a0 * MaxShapeFactor) : a0 * MaxShapeFactor, MaxGamma);
        if (far > target) {
            Gamma = far;
            UpdateRates();
            const double L = Evaluate(ATree);
            if (L > L0) {
                ATree.LogL = L;
                NoteCurvature(0, kept < 0.0 ? NAN : g2, a0, h, L0, Lp, Gamma, L);
                return;
            }
        }
    }
    Gamma = target;
    UpdateRates();
    ATree.LogL = Evaluate(ATree);
    for (int b = 0; b < MaxParamStepHalvings && L0 > ATree.LogL && Gamma != a0; ++b) {
        Gamma = a0 + (Gamma - a0) / 2.0;
        UpdateRates();
        ATree.LogL = Evaluate(ATree);
    }
    NoteCurvature(0, kept < 0.0 ? NAN : g2, a0, h, L0, Lp, Gamma, ATree.LogL);
    if (L0 > ATree.LogL) {
        Gamma = a0;
        UpdateRates();
        ATree.LogL = Evaluate(ATree);
    }
}

void TSubstitutionModel::OptimizeInvar(TMLTree &ATree)
{
    if (!UseInvar || NoOfConstSites <= 0)
        return;
    double L0 = ATree.LogL;
    if (Invar < 1e-5) {
        Invar = 1e-5;
        L0 = Evaluate(ATree);
    }
    const double p0 = Invar;
    const double h = p0 / 1000.0;
    const double kept = KeptCurvature(1);
    Invar = p0 + h;
    const double Lp = Evaluate(ATree);
    double g1 = 0.0, g2 = kept;
    if (kept < 0.0) {
        g1 = SlopeFromCurvature(L0, Lp, h, kept);
    } else {
        Invar = p0 - h;
        const double Lm = Evaluate(ATree);
        g1 = (Lp - Lm) / h * 0.5;
        g2 = (Lp - 2.0 * L0 + Lm) / h / h;
    }
    Invar = std::fabs(g2) > 0.0 ? p0 - g1 / g2 : p0;
    // With every site constant the bound would be 1, where no site could
    // vary; the base's largest accepted proportion stands in for it.
    const double bound = std::min(static_cast<double>(NoOfConstSites) / ATree.NoOfSites, 0.999);
    if (!(Invar >= 0.0))
        Invar = 0.0;
    if (Invar > bound)
        Invar = bound;
    ATree.LogL = Evaluate(ATree);
    NoteCurvature(1, kept < 0.0 ? NAN : g2, p0, h, L0, Lp, Invar, ATree.LogL);
    if (L0 <= ATree.LogL)
        return;
    // Near the optimum a refused step is a small one, and nothing is to gain.
    if (std::fabs(Invar - p0) < InvarSearchMinStep) {
        Invar = p0;
        ATree.LogL = Evaluate(ATree);
        return;
    }
    // With many constant sites the optimum can lie far above the start of
    // half their share, where the curve is far from a parabola: the Newton
    // step overshoots to the bound, loses and would be refused round after
    // round. A bracketing search over the whole range reaches it instead.
    double L = L0;
    const double best = BrentMaximise(
        0.0, bound, p0, L,
        [&](double AInvar) {
            Invar = AInvar;
            return Evaluate(ATree);
        },
        InvarSearchTolerance);
    Invar = L > L0 ? best : p0;
    ATree.LogL = Evaluate(ATree);
}
