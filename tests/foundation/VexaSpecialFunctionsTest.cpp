/*
 * Checks the log-gamma, incomplete gamma and incomplete beta routines against stored reference
 * rows, closed-form values and arguments they must refuse. A reference row holds the arguments
 * first and the expected value last, and is judged by ExpectClose with one of three accuracies.
 * For the incomplete functions the accuracy is picked row by row, by the inequality that separates
 * values computed directly from those taken as 1 minus the other part. The refusal test compares
 * the message too, because it tells which routine in a chain of calls raised the error.
 */
#include "foundation/VexaSpecialFunctions.h"

#include "NumericTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// How close a value must come to its reference. The series and continued
// fractions stop at a relative step of 3e-7, so a value they give directly
// is good to a few parts in a million of itself; a value taken as 1 minus
// such a sum is good to a few millionths absolutely.
struct TAccuracy
{
    double relative;
    double absolute;
};

// The absolute part is needed because ln Γ is 0 at 1 and 2, where a relative allowance alone would
// shrink to nothing.
constexpr TAccuracy Lanczos{1e-13, 1e-9};
// There is no absolute part: a tail of 1e-20 has to be right to 1e-25, while a fixed allowance
// would let 0 pass for it.
constexpr TAccuracy Direct{1e-5, 0};
constexpr TAccuracy Complement{0, 5e-6};

void ExpectClose(double AGot, double AExpected, TAccuracy AAccuracy, const std::string &ACase)
{
    const double allowed = AAccuracy.relative * std::fabs(AExpected) + AAccuracy.absolute;
    // A comparison with NaN is false, so a NaN result fails here.
    EXPECT_LE(std::fabs(AGot - AExpected), allowed)
        << ACase << ": got " << AGot << ", expected " << AExpected;
}

std::string Args(std::initializer_list<double> AValues)
{
    std::string text;
    // std::to_string prints six decimals, so 1e-9 reads 0.000000 in the label; the comparison uses
    // the full value.
    for (double v : AValues)
        text += (text.empty() ? "" : ", ") + std::to_string(v);
    return text;
}

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

} // namespace

TEST(GammLn, MatchesReferenceValues)
{
    for (const auto &row : ReferenceRows("gammln"))
        ExpectClose(GammLn(row[0]), row[1], Lanczos, "GammLn(" + Args({row[0]}) + ")");
    for (const auto &row : ReferenceRows("factln"))
        ExpectClose(Factln(static_cast<long long>(row[0])), row[1], Lanczos,
                    "Factln(" + Args({row[0]}) + ")");
}

TEST(GammaQ, MatchesReferenceValues)
{
    for (const auto &row : ReferenceRows("gammaq")) {
        const double a = row[0], x = row[1];
        // For a = 3 the switch lies at x = 4: x = 2.5 is judged as a complement, x = 10 as a
        // direct value.
        ExpectClose(GammaQ(a, x), row[2], x < a + 1 ? Complement : Direct,
                    "GammaQ(" + Args({a, x}) + ")");
    }
}

TEST(GammaQ, ChiSquareTailsMatchReferenceValues)
{
    for (const auto &row : ReferenceRows("chisq")) {
        // The chi-square tail is Q(df/2, chi²/2): df 4 at 10 becomes a = 2, x = 5, and 5 is not
        // below 3, so Direct applies.
        const double a = row[0] / 2, x = row[1] / 2;
        ExpectClose(GammaQ(a, x), row[2], x < a + 1 ? Complement : Direct,
                    "chi-square(df " + Args({row[0]}) + ", " + Args({row[1]}) + ")");
    }
}

TEST(Betai, MatchesReferenceValues)
{
    for (const auto &row : ReferenceRows("betai")) {
        const double a = row[0], b = row[1], x = row[2];
        // For a = 2, b = 3 the switch lies at 3/7, about 0.43; above it the symmetry I_x(a,b) = 1
        // - I_(1-x)(b,a) costs relative accuracy.
        ExpectClose(Betai(a, b, x), row[3], x < (a + 1) / (a + b + 2) ? Direct : Complement,
                    "Betai(" + Args({a, b, x}) + ")");
    }
}

TEST(SpecialFunctions, ExactValues)
{
    struct Case
    {
        const char *name;
        double got;
        double expected;
        double tolerance;
    };
    // The comma expressions below make the call first and then read gln. A braced list is
    // evaluated left to right, so each row stores the result of its own call.
    double gln = 0;
    // The expected values follow from Q(1,x) = exp(-x), Q(2,x) = (1+x)exp(-x) and I_x(1,1) = x. A
    // tolerance of 0 demands exact equality, and tiny tails scale theirs by the expected value.
    const Case cases[] = {
        {"GammLn(1)", GammLn(1), 0, 1e-10},
        {"GammLn(2)", GammLn(2), 0, 1e-10},
        {"Factln(0)", Factln(0), 0, 0},
        {"Factln(1)", Factln(1), 0, 0},
        {"Factln(5)", Factln(5), std::log(120.0), 1e-10},
        {"GammaQ(0.5, 0)", GammaQ(0.5, 0), 1, 0},
        {"GammaQ(1000, 0)", GammaQ(1000, 0), 1, 0},
        {"GammaQ(3, inf)", GammaQ(3, std::numeric_limits<double>::infinity()), 0, 0},
        {"GammaQ(1, 0.25)", GammaQ(1, 0.25), std::exp(-0.25), 2e-6},
        {"GammaQ(1, 3)", GammaQ(1, 3), std::exp(-3.0), 1e-6 * std::exp(-3.0)},
        {"GammaQ(1, 40)", GammaQ(1, 40), std::exp(-40.0), 1e-6 * std::exp(-40.0)},
        {"GammaQ(2, 10)", GammaQ(2, 10), 11 * std::exp(-10.0), 1e-6 * 11 * std::exp(-10.0)},
        {"Betai(2.5, 3, 0)", Betai(2.5, 3, 0), 0, 0},
        {"Betai(2.5, 3, 1)", Betai(2.5, 3, 1), 1, 0},
        {"Betai(1, 1, 0.3)", Betai(1, 1, 0.3), 0.3, 1e-6},
        {"GammaSer gives ln Γ(A)", (GammaSer(4, 2, gln), gln), std::log(6.0), 1e-9},
        {"GammaCfn gives ln Γ(A)", (GammaCfn(4, 9, gln), gln), std::log(6.0), 1e-9},
        {"GammaSer + GammaCfn", GammaSer(3, 2.5, gln) + GammaCfn(3, 2.5, gln), 1, 2e-6},
    };
    for (const auto &c : cases) {
        EXPECT_NEAR(c.got, c.expected, c.tolerance) << c.name;
    }
}

TEST(SpecialFunctions, BadArgumentsRaise)
{
    double gln = 0;
    struct Case
    {
        const char *name;
        std::function<void()> call;
        QString message;
    };
    // The message names the routine that fails, not the one called: GammaSer with A = 0 reports
    // GammLn, and GammaQ(1e6, 1e6) reports GammaSer because X lies below A + 1.
    const Case cases[] = {
        {"GammaQ A 0", [] { GammaQ(0, 1); }, "Error in GammaQ function"},
        {"GammaQ A < 0", [] { GammaQ(-2, 1); }, "Error in GammaQ function"},
        {"GammaQ X < 0", [] { GammaQ(1, -1e-12); }, "Error in GammaQ function"},
        {"GammaQ A NaN", [] { GammaQ(NaN, 1); }, "Error in GammaQ function"},
        {"GammaQ X NaN", [] { GammaQ(1, NaN); }, "Error in GammaQ function"},
        {"GammaQ series too long", [] { GammaQ(1e6, 1e6); }, "Error in GammaSer function"},
        {"GammaSer X 0", [&] { GammaSer(1, 0, gln); }, "Error in GammaSer function"},
        {"GammaCfn X 0", [&] { GammaCfn(1, 0, gln); }, "Error in GammaCfn function"},
        {"GammaCfn too long", [&] { GammaCfn(1e7, 1e7 + 1, gln); }, "Error in GammaCfn function"},
        {"GammLn 0", [] { GammLn(0); }, "Error in GammLn function"},
        {"GammLn < 0", [] { GammLn(-0.5); }, "Error in GammLn function"},
        {"GammLn NaN", [] { GammLn(NaN); }, "Error in GammLn function"},
        {"GammaSer A 0", [&] { GammaSer(0, 1, gln); }, "Error in GammLn function"},
        {"Factln -1", [] { Factln(-1); }, "Error in Factln"},
        {"Betai X 1.5", [] { Betai(1, 1, 1.5); }, "Error in Betai function"},
        {"Betai X < 0", [] { Betai(1, 1, -0.1); }, "Error in Betai function"},
        {"Betai X NaN", [] { Betai(1, 1, NaN); }, "Error in Betai function"},
        {"Betai A 0", [] { Betai(0, 1, 0.5); }, "Error in Betai function"},
        {"Betai B < 0", [] { Betai(1, -1, 0.5); }, "Error in Betai function"},
        {"BetaCfn X 2", [] { BetaCfn(1, 1, 2); }, "Error in BetaCfn function"},
        {"BetaCfn A 0", [] { BetaCfn(0, 1, 0.5); }, "Error in BetaCfn function"},
        {"Betai fraction too long", [] { Betai(1e8, 1e8, 0.5); }, "Error in BetaCfn function"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ExpectNumericError(c.call, c.message);
    }
}
