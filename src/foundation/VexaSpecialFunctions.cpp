/*
 * Computes log-gamma, log-factorial and the regularised incomplete gamma and beta functions.
 * GammaQ and Betai check their arguments, then pick whichever expansion converges quickly there;
 * GammLn supplies the scale factors as logarithms, so that large gamma values cancel before exp is
 * taken. The iterative routines end in RaiseNumericError with no return after it, so they depend
 * on that call not coming back. The only shared state is the log-factorial table, which is
 * constant once built.
 */
#include "foundation/VexaSpecialFunctions.h"

#include "foundation/VexaNumericError.h"

#include <array>
#include <cmath>

namespace {

constexpr int MaxIterations = 1000;
constexpr double Eps = 3e-7;
constexpr double FpMin = 1e-30;

// Keeps the Lentz recurrences away from a division by zero.
double AwayFromZero(double AValue)
{
    return std::fabs(AValue) < FpMin ? FpMin : AValue;
}

constexpr int FactlnCacheSize = 100;

// Filled once, on first use, so that threads can share it without a lock.
const std::array<double, FactlnCacheSize> &FactlnCache()
{
    static const std::array<double, FactlnCacheSize> cache = [] {
        std::array<double, FactlnCacheSize> values{};
        // Entries 0 and 1 keep their initial zero, which is already ln 0! and ln 1!.
        for (int n = 2; n < FactlnCacheSize; ++n)
            values[n] = GammLn(n + 1.0);
        return values;
    }();
    return cache;
}

} // namespace

double GammLn(double X)
{
    // The negated comparison also refuses NaN, which X <= 0 would let through.
    if (!(X > 0))
        RaiseNumericError("Error in GammLn function");
    static const double coefficients[6] = {76.18009172947146,     -86.50532032941677,
                                           24.01409824083091,     -1.231739572450155,
                                           0.1208650973866179e-2, -0.5395239384953e-5};
    double tmp = X + 5.5;
    tmp -= (X + 0.5) * std::log(tmp);
    double ser = 1.000000000190015;
    double y = X;
    for (double c : coefficients) {
        y += 1;
        ser += c / y;
    }
    return -tmp + std::log(2.5066282746310005 * ser / X);
}

double GammaSer(double A, double X, double &AGln)
{
    AGln = GammLn(A);
    if (!(X > 0))
        RaiseNumericError("Error in GammaSer function");
    double ap = A;
    double del = 1.0 / A;
    double sum = del;
    for (int n = 1; n <= MaxIterations; ++n) {
        ap += 1;
        // Each term is the previous one times X / (A + n). For A = 1, X = 1 the terms 1, 1/2, 1/6,
        // ... add up to e - 1, and the factor exp(-1) turns that into 0.632.
        del *= X / ap;
        sum += del;
        if (std::fabs(del) < std::fabs(sum) * Eps)
            return sum * std::exp(-X + A * std::log(X) - AGln);
    }
    RaiseNumericError("Error in GammaSer function");
}

double GammaCfn(double A, double X, double &AGln)
{
    AGln = GammLn(A);
    if (!(X > 0))
        RaiseNumericError("Error in GammaCfn function");
    double b = X + 1 - A;
    // The huge start value stands for infinity, so an / c hardly counts in the first pass.
    double c = 1.0 / FpMin;
    double d = 1.0 / b;
    double h = d;
    for (int i = 1; i <= MaxIterations; ++i) {
        const double an = -i * (i - A);
        b += 2;
        d = AwayFromZero(an * d + b);
        c = AwayFromZero(b + an / c);
        d = 1.0 / d;
        const double del = d * c;
        h *= del;
        if (std::fabs(del - 1) < Eps)
            return std::exp(-X + A * std::log(X) - AGln) * h;
    }
    RaiseNumericError("Error in GammaCfn function");
}

double GammaQ(double A, double X)
{
    if (!(X >= 0) || !(A > 0))
        RaiseNumericError("Error in GammaQ function");
    // Only X = 0 has Q = 1 exactly; for small A even X = 1e-7 leaves most
    // of the mass above X, so tiny statistics still go through the series.
    if (X == 0)
        return 1;
    // An infinite X would make -X + A * log(X) infinity minus infinity, a NaN, so the limit is
    // returned directly.
    if (std::isinf(X))
        return 0;
    double gln;
    // With A = 2, X = 2.5 takes the series and X = 3 the continued fraction.
    if (X < A + 1)
        return 1 - GammaSer(A, X, gln);
    return GammaCfn(A, X, gln);
}

double Factln(long long N)
{
    if (N < 0)
        RaiseNumericError("Error in Factln");
    if (N <= 1)
        return 0;
    if (N < FactlnCacheSize)
        return FactlnCache()[N];
    // Adding 1.0 converts N to double first, so the largest long long cannot overflow.
    return GammLn(N + 1.0);
}

double BetaCfn(double A, double B, double X)
{
    if (!(A > 0) || !(B > 0) || !(X >= 0 && X <= 1))
        RaiseNumericError("Error in BetaCfn function");
    const double qab = A + B;
    const double qap = A + 1;
    const double qam = A - 1;
    double c = 1;
    double d = 1.0 / AwayFromZero(1 - qab * X / qap);
    double h = d;
    for (int m = 1; m <= MaxIterations; ++m) {
        const int m2 = 2 * m;
        // Each pass applies two coefficients of the fraction, the even one here and the odd one
        // below; convergence is judged after the second.
        double aa = m * (B - m) * X / ((qam + m2) * (A + m2));
        d = 1.0 / AwayFromZero(1 + aa * d);
        c = AwayFromZero(1 + aa / c);
        h *= d * c;
        aa = -(A + m) * (qab + m) * X / ((A + m2) * (qap + m2));
        d = 1.0 / AwayFromZero(1 + aa * d);
        c = AwayFromZero(1 + aa / c);
        const double del = d * c;
        h *= del;
        if (std::fabs(del - 1) < Eps)
            return h;
    }
    RaiseNumericError("Error in BetaCfn function");
}

double Betai(double A, double B, double X)
{
    if (!(X >= 0 && X <= 1) || !(A > 0) || !(B > 0))
        RaiseNumericError("Error in Betai function");
    // At the end points a logarithm would be infinite; a zero factor gives exactly 0 for X = 0 and
    // 1 for X = 1.
    const double bt = (X == 0 || X == 1) ? 0.0
                                         : std::exp(GammLn(A + B) - GammLn(A) - GammLn(B) +
                                                    A * std::log(X) + B * std::log(1 - X));
    if (X < (A + 1) / (A + B + 2))
        return bt * BetaCfn(A, B, X) / A;
    // Uses I_X(A, B) = 1 - I_(1-X)(B, A). For A = 2, B = 3 the switch lies at 3/7, so X = 0.6
    // evaluates BetaCfn(3, 2, 0.4).
    return 1 - bt * BetaCfn(B, A, 1 - X) / B;
}
