#include "likelihood/GammaFuncs.h"

#include "foundation/VexaFormat.h"
#include "foundation/VexaNumericError.h"

#include <QString>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <math.h>

namespace {

// std::lgamma stores the sign in the global signgam, a data race where
// several model-test workers prepare their models at once.
double LogGamma(double x)
{
    int sign = 0;
    return ::lgamma_r(x, &sign);
}

using TGridColumns = std::array<double, GammaGridSize>;

struct TGammaTables
{
    TGridColumns X{};                                  // ln(alpha_g)
    std::array<TGridColumns, GammaPercentileBins> T{}; // bin values per grid point
    std::array<TGridColumns, GammaPercentileBins>
        M{}; // one sixth of the spline's second derivatives
};

// The series of P(a, x) without its prefactor x^a e^-x / Gamma(a); for x < a + 1.
double LowerGammaSeries(double a, double x)
{
    double term = 1.0 / a;
    double sum = term;
    for (int n = 1; n < 100000; ++n) {
        term *= x / (a + n);
        sum += term;
        if (term < sum * 1e-17)
            break;
    }
    return sum;
}

// The continued fraction of Q(a, x) without the same prefactor (modified
// Lentz); for x >= a + 1.
double UpperGammaFraction(double a, double x)
{
    constexpr double tiny = 1e-300;
    double b = x + 1.0 - a;
    double c = 1.0 / tiny;
    double d = 1.0 / b;
    double h = d;
    for (int i = 1; i < 100000; ++i) {
        const double an = -i * (i - a);
        b += 2.0;
        d = an * d + b;
        if (std::fabs(d) < tiny)
            d = tiny;
        c = b + an / c;
        if (std::fabs(c) < tiny)
            c = tiny;
        d = 1.0 / d;
        const double delta = d * c;
        h *= delta;
        if (std::fabs(delta - 1.0) < 1e-16)
            break;
    }
    return h;
}

double LogGammaPrefactor(double a, double x)
{
    return a * std::log(x) - x - LogGamma(a);
}

// Both regularised incomplete gamma functions, P(a, x) and Q(a, x) = 1 - P,
// each accurate also where it is tiny: the smaller tail is computed, the
// other is its complement.
struct TGammaTails
{
    double P = 0.0;
    double Q = 1.0;
};

TGammaTails RegularizedGammaTails(double a, double x)
{
    if (!(x > 0.0))
        return {};
    if (std::isinf(x))
        return {1.0, 0.0};
    if (x < a + 1.0) {
        const double P = std::exp(LogGammaPrefactor(a, x) + std::log(LowerGammaSeries(a, x)));
        return {P, 1.0 - P};
    }
    const double Q = std::exp(LogGammaPrefactor(a, x)) * UpperGammaFraction(a, x);
    return {1.0 - Q, Q};
}

// ln P(a, x), accurate in the far lower tail where P itself would underflow.
double LogLowerRegularizedGamma(double a, double x)
{
    if (x <= 0.0)
        return -std::numeric_limits<double>::infinity();
    if (x < a + 1.0)
        return LogGammaPrefactor(a, x) + std::log(LowerGammaSeries(a, x));
    return std::log1p(-std::exp(LogGammaPrefactor(a, x)) * UpperGammaFraction(a, x));
}

// The quantile of the gamma distribution with shape a and scale 1, solved in
// ln(x) by Newton steps kept inside a bracket.
double GammaQuantileUnitScale(double a, double p)
{
    const double target = std::log(p);
    const auto f = [&](double u) { return LogLowerRegularizedGamma(a, std::exp(u)) - target; };
    // Lower-tail approximation P ~ x^a / Gamma(a + 1), good for small x.
    double u = (target + LogGamma(a + 1.0)) / a;
    u = std::min(u, std::log(a + 1.0));
    double lo = u - 1.0;
    double hi = u + 1.0;
    for (double step = 1.0; f(lo) > 0.0; step *= 2.0)
        lo -= step;
    for (double step = 1.0; f(hi) < 0.0; step *= 2.0)
        hi += step;
    u = std::clamp(u, lo, hi);
    for (int iteration = 0; iteration < 200; ++iteration) {
        const double value = f(u);
        if (value == 0.0)
            break;
        if (value < 0.0)
            lo = u;
        else
            hi = u;
        const double x = std::exp(u);
        const double logP = value + target;
        const double slope = std::exp(a * u - x - LogGamma(a) - logP);
        double next = u - value / slope;
        if (!(next > lo && next < hi))
            next = 0.5 * (lo + hi);
        if (std::fabs(next - u) <= 1e-15 * std::max(1.0, std::fabs(u))) {
            u = next;
            break;
        }
        u = next;
    }
    return std::exp(u);
}

void FillSplineRow(const TGridColumns &X, const TGridColumns &T, TGridColumns &M)
{
    constexpr int n = GammaGridSize;
    std::array<double, n> h{};
    std::array<double, n> d{};
    std::array<double, n> r{};
    for (int j = 0; j < n - 1; ++j)
        h[j] = X[j + 1] - X[j];
    for (int k = 1; k < n - 1; ++k) {
        d[k] = 2.0 * (X[k + 1] - X[k - 1]);
        r[k] = (T[k + 1] - T[k]) / h[k] - (T[k] - T[k - 1]) / h[k - 1];
    }
    M[0] = 0.0;
    M[n - 1] = 0.0;
    for (int m = 1; m < n - 2; ++m) {
        const double f = h[m] / d[m];
        r[m + 1] -= r[m] * f;
        d[m + 1] -= h[m] * f;
    }
    for (int k = n - 2; k >= 1; --k)
        M[k] = (r[k] - h[k] * M[k + 1]) / d[k];
}

TGammaTables BuildTables()
{
    TGammaTables tables;
    for (int g = 0; g < GammaGridSize; ++g)
        tables.X[g] = std::log(0.04) + g * std::log(2.0) / 8.0;
    for (int g = 0; g < GammaGridSize; ++g) {
        const double alpha = std::exp(tables.X[g]);
        const auto q = [alpha](double p) { return GammaQuantileMeanOne(alpha, p); };
        // The first bin: its lower half by the midpoint quantile, its upper
        // half by the mean of its end quantiles.
        tables.T[0][g] = q(0.0025) / 2.0 + (q(0.005) + q(0.01)) / 4.0;
        double sum = tables.T[0][g];
        double previous = q(0.01);
        for (int i = 1; i < GammaPercentileBins - 1; ++i) {
            const double next = q((i + 1) / 100.0);
            tables.T[i][g] = (previous + next) / 2.0;
            sum += tables.T[i][g];
            previous = next;
        }
        // The last bin takes the rest, so that each column averages 1.
        tables.T[GammaPercentileBins - 1][g] = 100.0 - sum;
    }
    for (int i = 0; i < GammaPercentileBins; ++i)
        FillSplineRow(tables.X, tables.T[i], tables.M[i]);
    return tables;
}

const TGammaTables &Tables()
{
    static const TGammaTables tables = BuildTables();
    return tables;
}

void CheckShape(double alpha)
{
    if (!(alpha > 0.0))
        RaiseNumericError(
            QStringLiteral("The gamma shape parameter must be a positive number (it is %1).")
                .arg(FloatToStr(alpha)));
}

} // namespace

double GammaGridLogAlpha(int g)
{
    return Tables().X.at(g);
}

double GammaPercentileTableValue(int i, int g)
{
    return Tables().T.at(i).at(g);
}

std::vector<double> PercentileValues(double alpha)
{
    CheckShape(alpha);
    const TGammaTables &tables = Tables();
    const auto &x = tables.X;
    const double u = std::clamp(std::log(alpha), x.front(), x.back());
    int lo = 0;
    int hi = GammaGridSize - 1;
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (u > x[mid])
            lo = mid + 1;
        else
            hi = mid;
    }
    if (lo > 0)
        --lo;
    const double hx = x[lo + 1] - x[lo];
    const double b = (u - x[lo]) / hx;
    const double a = 1.0 - b;
    std::vector<double> v(GammaPercentileBins);
    for (int i = 0; i < GammaPercentileBins; ++i) {
        const auto &t = tables.T[i];
        const auto &m = tables.M[i];
        v[i] = a * t[lo] + b * t[lo + 1] +
               hx * hx * ((a * a * a - a) * m[lo] + (b * b * b - b) * m[lo + 1]);
    }
    return v;
}

void DiscreteGammaRates(double alpha, int n, std::vector<double> &ARates)
{
    if (n < 1 || n > MaxGammaRateCategories)
        RaiseNumericError(
            QStringLiteral(
                "The number of gamma rate categories must be between 1 and %1 (it is %2).")
                .arg(MaxGammaRateCategories)
                .arg(n));
    CheckShape(alpha);
    if (!(alpha >= MinGammaShape && alpha <= MaxGammaShape))
        RaiseNumericError(
            QStringLiteral("The gamma shape parameter must lie between %1 and %2 (it is %3).")
                .arg(FloatToStr(MinGammaShape), FloatToStr(MaxGammaShape), FloatToStr(alpha)));
    ARates.assign(n, 1.0);
    if (n == 1)
        return;
    // The mean of a mean-one gamma variable over [x0, x1] is the probability
    // of that interval under the gamma of shape alpha + 1, scaled by the
    // category count; the cut points are the quantiles at c/n. Of P and Q,
    // the difference of the smaller tails keeps every category exact.
    TGammaTails lower; // at the category's lower cut point (0 for the first)
    for (int c = 0; c < n; ++c) {
        TGammaTails upper{1.0, 0.0};
        if (c + 1 < n)
            upper = RegularizedGammaTails(alpha + 1.0,
                                          GammaQuantileUnitScale(alpha, double(c + 1) / n));
        const double share = upper.P <= 0.5 ? upper.P - lower.P : lower.Q - upper.Q;
        ARates[c] = n * share;
        lower = upper;
    }
}

double GammaQuantileMeanOne(double AShape, double p)
{
    CheckShape(AShape);
    if (!(p >= 0.0 && p <= 1.0))
        RaiseNumericError(QStringLiteral("A probability must lie between 0 and 1 (it is %1).")
                              .arg(FloatToStr(p)));
    if (p == 0.0)
        return 0.0;
    if (p == 1.0)
        return std::numeric_limits<double>::infinity();
    return GammaQuantileUnitScale(AShape, p) / AShape;
}
