/*
 * Checks the p-value routines for t with 120 degrees of freedom, Fisher's exact test and the
 * normal upper tail, together with the percent difference. Reference rows cover the broad range,
 * and a table of worked values covers zeros, infinities and symmetry. The last test expects bad
 * input to raise an error, in some cases from a lower routine that the p-value calls.
 */
#include "foundation/VexaStatTests.h"

#include "NumericTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST(TTestPValue120, MatchesReferenceValues)
{
    for (const auto &row : ReferenceRows("ttest120")) {
        const double t = row[0], expected = row[1];
        // Beyond |t| of about 1.7 the tail is computed directly and keeps its
        // relative accuracy; nearer 0 it is 1 minus the other side.
        const bool direct = 120 / (t * t + 120) < 61 / 62.5;
        // The bound is (a+1)/(a+b+2) for a = 60, b = 0.5, which is 0.976. t = 2 gives 120/124 =
        // 0.968 and is direct; t = 1 gives 0.992 and gets the absolute allowance.
        const double allowed = direct ? 1e-5 * expected : 5e-6;
        EXPECT_LE(std::fabs(TTestPValue120(t) - expected), allowed)
            << "t = " << t << ": got " << TTestPValue120(t) << ", expected " << expected;
    }
}

TEST(FisherExactTest, MatchesReferenceValues)
{
    for (const auto &row : ReferenceRows("fisher")) {
        const int x1 = int(row[0]), n1 = int(row[1]), x2 = int(row[2]), n2 = int(row[3]);
        const double got = FisherExactTest(x1, n1, x2, n2);
        EXPECT_NEAR(got, row[4], 1e-8 * row[4])
            << "table " << x1 << "/" << n1 << " against " << x2 << "/" << n2;
    }
}

TEST(NormalUpperTailPValue, ReadsTheFourDecimalTable)
{
    const auto &table = ReferenceRows("normaltable");
    // Stops the test on a short table; with an empty one the loop would check nothing and pass.
    ASSERT_EQ(table.size(), 363u);
    for (std::size_t k = 0; k < table.size(); ++k) {
        // The table holds the lower tail, so the 0.9750 of z = 1.96 stands for an upper tail of
        // 0.025.
        const double z = table[k][0], expected = 1 - table[k][1];
        EXPECT_NEAR(NormalUpperTailPValue(z), expected, 1e-12) << "z = " << z;
        // Between rows the row below holds.
        EXPECT_NEAR(NormalUpperTailPValue(z + 0.0099999), expected, 1e-12)
            << "just below " << z + 0.01;
    }
}

TEST(StatTests, WorkedValues)
{
    struct Case
    {
        const char *name;
        double got;
        double expected;
        double tolerance;
    };
    const double infinity = std::numeric_limits<double>::infinity();
    // Of the C(10,5) = 252 ways to place five successes, one gives 0/5 against 5/5. The result is
    // 1/252 in either order, so the opposite extreme is not added. Percent difference divides by
    // the mean magnitude: -10 and 10 give 20/10, or 200, and two zeros give 0 instead of 0/0.
    const Case cases[] = {
        {"t 0", TTestPValue120(0), 1, 0},
        {"t 1.98", TTestPValue120(1.98), 0.05, 1e-3},
        {"t -1.98", TTestPValue120(-1.98), TTestPValue120(1.98), 0},
        {"t infinite", TTestPValue120(infinity), 0, 0},
        {"Fisher with a zero cell", FisherExactTest(0, 5, 5, 5), 1.0 / 252, 1e-12},
        {"Fisher both directions", FisherExactTest(5, 5, 0, 5), 1.0 / 252, 1e-12},
        {"Fisher empty table", FisherExactTest(0, 0, 0, 0), 1, 1e-12},
        {"normal 0", NormalUpperTailPValue(0), 0.5, 1e-12},
        {"normal 1.96", NormalUpperTailPValue(1.96), 0.025, 1e-12},
        {"normal 1.9599", NormalUpperTailPValue(1.9599), 1 - 0.9744, 1e-12},
        {"normal 3.62", NormalUpperTailPValue(3.62), 0.0001, 1e-12},
        {"normal 10", NormalUpperTailPValue(10), 0.0001, 1e-12},
        {"normal infinite", NormalUpperTailPValue(infinity), 0.0001, 1e-12},
        {"percent 10 5", PercentDifference(10, 5), 100.0 * 5 / 7.5, 1e-12},
        {"percent -10 10", PercentDifference(-10, 10), 200, 1e-12},
        {"percent equal", PercentDifference(-3.5, -3.5), 0, 0},
        {"percent zeros", PercentDifference(0, 0), 0, 0},
    };
    for (const auto &c : cases)
        EXPECT_NEAR(c.got, c.expected, c.tolerance) << c.name;
}

TEST(StatTests, BadArgumentsRaise)
{
    struct Case
    {
        const char *name;
        std::function<void()> call;
        QString message;
    };
    const QString negative = "Calculation error - test statistic cannot be negative";
    // Six successes in five trials leave -1 failures, which Factln refuses; a NaN t is refused
    // only in Betai.
    const Case cases[] = {
        {"normal below 0", [] { NormalUpperTailPValue(-1e-9); }, negative},
        {"normal NaN", [] { NormalUpperTailPValue(std::nan("")); }, negative},
        {"Fisher more successes than trials", [] { FisherExactTest(6, 5, 1, 5); },
         "Error in Factln"},
        {"Fisher negative count", [] { FisherExactTest(1, 5, -1, 5); }, "Error in Factln"},
        {"t NaN", [] { TTestPValue120(std::nan("")); }, "Error in Betai function"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ExpectNumericError(c.call, c.message);
    }
}
