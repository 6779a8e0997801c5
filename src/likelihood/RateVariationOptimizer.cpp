#include "likelihood/MLTree.h"
#include "likelihood/SubstitutionModel.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double MinGamma = 0.05;
// Data without rate variation drive the shape up. At the bound the loss
// against the model without rates is about (its slope in 1/alpha) / alpha:
// 0.015 units on 300 sites at 1,000, so the bound lies well beyond that.
constexpr double MaxGamma = 10000.0;

// Refreshes every branch matrix and returns the tree's log likelihood.
double Evaluate(TMLTree &ATree)
{
    ATree.ComputeProbMatrices();
    return ATree.ComputeLogLikelihood();
}

} // namespace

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
    const double Lp = trial(a0 + h);
    const double Lm = trial(a0 - h);
    const double g1 = (Lp - Lm) / h * 0.5;
    const double g2 = (Lp - 2.0 * L0 + Lm) / h / h;
    double step = 0.0;
    double s = 0.0;
    if (std::fabs(g2) >= 1e-12) {
        step = -g1 / g2;
        s = std::sqrt(std::fabs(1.0 / g2));
    }
    if (L0 < Lp && step < 0.0)
        step = a0 / 100.0;
    else if (L0 < Lm && step > 0.0)
        step = -a0 / 100.0;
    if (step < 0.0)
        step = std::max(step, -s);
    else
        step = std::min(step, 3.0 * s);
    Gamma = std::clamp(a0 + step, MinGamma, MaxGamma);
    UpdateRates();
    ATree.LogL = Evaluate(ATree);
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
    Invar = p0 + h;
    const double Lp = Evaluate(ATree);
    Invar = p0 - h;
    const double Lm = Evaluate(ATree);
    const double g1 = (Lp - Lm) / h * 0.5;
    const double g2 = (Lp - 2.0 * L0 + Lm) / h / h;
    Invar = std::fabs(g2) > 0.0 ? p0 - g1 / g2 : p0;
    // With every site constant the bound would be 1, where no site could
    // vary; the base's largest accepted proportion stands in for it.
    const double bound = std::min(static_cast<double>(NoOfConstSites) / ATree.NoOfSites, 0.999);
    if (!(Invar >= 0.0))
        Invar = 0.0;
    if (Invar > bound)
        Invar = bound;
    ATree.LogL = Evaluate(ATree);
    if (L0 > ATree.LogL) {
        Invar = p0;
        ATree.LogL = Evaluate(ATree);
    }
}
