#include "foundation/VexaStatTests.h"

#include "foundation/ErrorMessages.h"
#include "foundation/VexaSpecialFunctions.h"

#include <array>
#include <cmath>
#include <cstdint>

namespace {

constexpr int NormalTableSize = 363; // z = 0.00 .. 3.62

// Φ(z) rounded to four decimals, as in the printed tables.
const std::array<double, NormalTableSize> &NormalTable()
{
    static const std::array<double, NormalTableSize> table = [] {
        std::array<double, NormalTableSize> values{};
        for (int k = 0; k < NormalTableSize; ++k) {
            const double phi = 0.5 * std::erfc(-(k / 100.0) / std::sqrt(2.0));
            values[k] = std::round(phi * 10000.0) / 10000.0;
        }
        return values;
    }();
    return table;
}

// The index of the largest tabulated z = k / 100 that does not exceed Z,
// compared as the tabulated decimals so that Z = 1.96 finds the row 1.96.
int NormalTableRow(double Z)
{
    if (Z >= (NormalTableSize - 1) / 100.0)
        return NormalTableSize - 1;
    int k = static_cast<int>(Z * 100.0);
    while (k > 0 && k / 100.0 > Z)
        --k;
    while (k + 1 < NormalTableSize && (k + 1) / 100.0 <= Z)
        ++k;
    return k;
}

} // namespace

double TTestPValue120(double T)
{
    return Betai(60, 0.5, 120 / (T * T + 120));
}

double FisherExactTest(int X1, int N1, int X2, int N2)
{
    // Sums and products of counts can pass 32 bits.
    std::int64_t a = X1, b = std::int64_t(N1) - X1, c = X2, d = std::int64_t(N2) - X2;
    const double K =
        Factln(N1) + Factln(N2) + Factln(a + c) + Factln(b + d) - Factln(std::int64_t(N1) + N2);
    const int step = (a * d - b * c < 0) ? -1 : 1;
    double sum = 0;
    for (;;) {
        sum += std::exp(K - Factln(a) - Factln(b) - Factln(c) - Factln(d));
        if (a == 0 || b == 0 || c == 0 || d == 0)
            return sum;
        a += step;
        b -= step;
        c -= step;
        d += step;
    }
}

double NormalUpperTailPValue(double Z)
{
    // Not a numeric failure of ours but a wrong statistic: raised as it is.
    if (!(Z >= 0))
        throw EVexaError(QStringLiteral("Calculation error - test statistic cannot be negative"));
    return 1 - NormalTable()[NormalTableRow(Z)];
}

double PercentDifference(double A, double B)
{
    const double mean = (std::fabs(B) + std::fabs(A)) / 2;
    if (mean == 0)
        return 0;
    return std::fabs(A - B) / mean * 100;
}

double NormalUpperTailProbability(double Z)
{
    return 0.5 * std::erfc(Z / std::sqrt(2.0));
}
