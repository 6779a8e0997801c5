#pragma once

#include <algorithm>
#include <vector>

// The work space of a branch step with analytic derivatives: the model's
// spectral form, its products with the frequencies and the tip vectors,
// the exponential weights of one length and the patterns' derivative sums.
// The shortest length a branch step starts from.
constexpr double MinStepLength = 1e-7;
// The longest length a branch step goes to (substitutions per site): a
// branch the data say nothing about, or whose likelihood still rises
// towards saturation, stops here instead of doubling on without end.
constexpr double MaxBranchLength = 10.0;

// The guarded Newton target from length c by the step s (slope over
// curvature): at most double or half the length, 0 only from the shortest
// step length, at most MaxBranchLength. Shared by the analytic steps and
// those by differences.
inline double GuardedNewtonTarget(double c, double s)
{
    if (c < -s)
        return std::min(2.0 * c, MaxBranchLength);
    if (c > MinStepLength && c / 2.0 < s)
        return c / 2.0;
    if (s > c)
        return 0.0;
    return std::min(c - s, MaxBranchLength);
}

struct TMLSpectralWork
{
    std::vector<double> Values, U, V, FreqU, TipFreqU, Weights, Sum1, Sum2;
};
