/*
 * The tests compare a gamma distribution of mean one with reference tables and with a few
 * written-out values. One part covers the percentile table, 100 bins for each point of a grid of
 * shapes; the other covers the mean rates of n equal-probability categories. Reference rows have
 * three fields, the last a blank-separated list that ReferenceNumbers splits. Further tests check
 * properties that need no reference, such as a mean of one and ascending rates, and the arguments
 * that must be refused.
 */
#include "likelihood/GammaFuncs.h"

#include "foundation/ErrorMessages.h"

#include "LikelihoodTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numeric>

namespace {

// The start value 0.0 makes the sum a double; an int 0 would cut off each partial sum. AValues
// must not be empty.
double Mean(const std::vector<double> &AValues)
{
    return std::accumulate(AValues.begin(), AValues.end(), 0.0) / AValues.size();
}

// Each file is checked by itself and named in the trace, so a failure tells which set of numbers
// disagrees.
const char *const PeerTables[] = {"likelihood/gamma_table.tsv", "likelihood/gamma_table_scipy.tsv"};
const char *const PeerMeans[] = {"likelihood/gamma_means.tsv", "likelihood/gamma_means_scipy.tsv"};

} // namespace

TEST(GammaPercentileTableTest, MatchesQuantilesOfRAndSciPy)
{
    for (const char *file : PeerTables) {
        SCOPED_TRACE(file);
        const auto rows = ReadReferenceTable(QString::fromLatin1(file), 3);
        // A minimum row count keeps a truncated file from passing with hardly anything compared.
        ASSERT_GE(rows.size(), 14u);
        for (const QStringList &row : rows) {
            // A row holds the grid index, the shape at that point and the 100 bin values. The grid
            // function returns the shape's logarithm, hence the exp below.
            const int g = row[0].toInt();
            SCOPED_TRACE(g);
            EXPECT_NEAR(std::exp(GammaGridLogAlpha(g)), row[1].toDouble(),
                        1e-13 * row[1].toDouble());
            const std::vector<double> expected = ReferenceNumbers(row[2]);
            ASSERT_EQ(expected.size(), 100u);
            for (int i = 0; i < GammaPercentileBins - 1; ++i)
                EXPECT_NEAR(GammaPercentileTableValue(i, g), expected[i], 1e-11 * expected[i])
                    << "bin " << i;
            EXPECT_NEAR(GammaPercentileTableValue(99, g), expected[99], 1e-10);
        }
    }
}

TEST(GammaPercentileTableTest, TellingValues)
{
    // Grid point, bin, value to about 10 significant digits. The last bin
    // holds what the others leave, so it carries their rounding: 1e-4.
    struct Case
    {
        int Grid;
        int Bin;
        double Value;
    };
    const Case cases[] = {
        {40, 0, 0.013630508},  {40, 1, 0.033153083}, {40, 49, 0.745709501}, {40, 98, 3.792861905},
        {40, 99, 4.826195143}, {24, 0, 3.53949e-07}, {24, 49, 0.261023025}, {24, 98, 7.599535362},
        {24, 99, 10.96552532}, {64, 0, 0.369531949}, {64, 99, 2.020239377}, {0, 0, 3.62422e-50},
        {0, 99, 39.42310254},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "grid " << c.Grid << " bin " << c.Bin);
        // Bin 0 has a purely relative tolerance: at grid 0 its value is 3.62422e-50, and the 1e-8
        // floor used for the middle bins would let even 0 pass.
        const double tolerance = c.Bin == 99 ? 1e-4 : std::max(1e-6 * c.Value, 1e-8);
        EXPECT_NEAR(GammaPercentileTableValue(c.Bin, c.Grid), c.Value,
                    c.Bin == 0 ? 1e-5 * c.Value : tolerance);
    }
    // These three points fit a shape of 0.04 * 2^(g / 8), which doubles every eight steps: 0.08 at
    // 8, 0.04 * 2^8 = 10.24 at 64 and about 212.474 at 99.
    EXPECT_NEAR(std::exp(GammaGridLogAlpha(8)), 0.08, 1e-15);
    EXPECT_NEAR(std::exp(GammaGridLogAlpha(64)), 10.24, 1e-13);
    EXPECT_NEAR(std::exp(GammaGridLogAlpha(99)), 212.474, 1e-3);
}

TEST(DiscreteGammaRatesTest, RatesAtShape128)
{
    // The exact means at a grid point; the interpolated table gave
    // 0.18923771, 0.54732620, 1.03444216, 2.22899393.
    std::vector<double> rates;
    DiscreteGammaRates(1.28, 4, rates);
    const auto rows = ReadReferenceTable(QStringLiteral("likelihood/gamma_means_scipy.tsv"), 3);
    std::vector<double> expected;
    // The exact comparison of doubles works because the text 1.28 and the literal convert to the
    // same value. If no row matches, expected stays empty and the size check fails.
    for (const QStringList &row : rows)
        if (row[0].toDouble() == 1.28 && row[1].toInt() == 4)
            expected = ReferenceNumbers(row[2]);
    ASSERT_EQ(expected.size(), 4u);
    ASSERT_EQ(rates.size(), 4u);
    for (int c = 0; c < 4; ++c)
        EXPECT_NEAR(rates[c], expected[c], 1e-12) << c;
    // Guards against a return to interpolation, whose first rate lies close enough to pass a loose
    // comparison.
    EXPECT_GT(std::fabs(rates[0] - 0.18923771), 1e-6) << "not the table's value";
}

TEST(GammaPercentileTableTest, GridPointsGiveTheirColumns)
{
    for (int g : {0, 8, 40, 64, 99}) {
        SCOPED_TRACE(g);
        // exp and a later log need not return the exact grid point, so the columns are compared
        // within 1e-12: absolute for values up to 1, relative above.
        const std::vector<double> v = PercentileValues(std::exp(GammaGridLogAlpha(g)));
        for (int i = 0; i < GammaPercentileBins; ++i)
            EXPECT_NEAR(v[i], GammaPercentileTableValue(i, g), 1e-12 * std::max(1.0, v[i]));
        EXPECT_NEAR(Mean(v), 1.0, 1e-12);
    }
}

TEST(DiscreteGammaRatesTest, CategoryCountsAverageOne)
{
    // 0.01, 999 and 1e6 lie outside the percentile grid, which runs from 0.04 to about 212.474,
    // but are still valid shapes here.
    for (double alpha : {0.01, 0.04, 0.32, 1.28, 10.24, 212.474, 999.0, 1e6}) {
        SCOPED_TRACE(alpha);
        for (int n : {1, 2, 3, 4, 5, 7, 16, 100}) {
            std::vector<double> rates;
            DiscreteGammaRates(alpha, n, rates);
            ASSERT_EQ(rates.size(), static_cast<size_t>(n));
            // The rates must average one so that they spread the speed of sites without changing
            // what a branch length means.
            EXPECT_NEAR(Mean(rates), 1.0, 1e-12) << n;
            EXPECT_TRUE(std::is_sorted(rates.begin(), rates.end())) << n;
            EXPECT_GE(rates.front(), 0.0) << n;
        }
    }
}

TEST(DiscreteGammaRatesTest, ExactCategoryMeans)
{
    // Shapes up to 5000, far beyond the percentile table's grid, and the
    // smallest the optimiser reaches; the small categories to 1e-10
    // relative, the rest to 1e-12 absolute.
    for (const char *file : PeerMeans) {
        SCOPED_TRACE(file);
        const auto rows = ReadReferenceTable(QString::fromLatin1(file), 3);
        ASSERT_GE(rows.size(), 140u);
        for (const QStringList &row : rows) {
            const double alpha = row[0].toDouble();
            const int n = row[1].toInt();
            SCOPED_TRACE(testing::Message() << "alpha " << alpha << " n " << n);
            const std::vector<double> expected = ReferenceNumbers(row[2]);
            std::vector<double> rates;
            DiscreteGammaRates(alpha, n, rates);
            ASSERT_EQ(rates.size(), expected.size());
            // The larger of the two tolerances counts: for a mean below 0.01 it is 1e-12, above
            // that 1e-10 of the mean, so 0.5 may be off by 5e-11.
            for (int c = 0; c < n; ++c)
                EXPECT_NEAR(rates[c], expected[c], std::max(1e-10 * expected[c], 1e-12))
                    << "category " << c;
        }
    }
}

TEST(DiscreteGammaRatesTest, BadArguments)
{
    std::vector<double> rates;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // 0.001 and 1e7 are positive and finite but outside the accepted range, while
    // CategoryCountsAverageOne shows that 0.01 and 1e6 are taken.
    for (double alpha : {nan, 0.0, -1.0, 0.001, 1e7, std::numeric_limits<double>::infinity()}) {
        // The exception is caught by hand because its message is checked too; it must name the
        // shape parameter.
        try {
            DiscreteGammaRates(alpha, 4, rates);
            ADD_FAILURE() << alpha << " accepted";
        } catch (const EVexaError &e) {
            EXPECT_TRUE(e.message().contains(QLatin1String("gamma shape parameter")))
                << e.message().toStdString();
        }
    }
    // Valid category counts run from 1 to 100, so 0 and 101 test just beyond both ends.
    for (int n : {0, -3, 101})
        EXPECT_THROW(DiscreteGammaRates(1.0, n, rates), EVexaError) << n;
    // The percentile values take a shape outside the grid at its nearest end.
    EXPECT_EQ(PercentileValues(0.001), PercentileValues(0.04));
    // The shape is built with the same expression as the grid's last point, so the two vectors can
    // be compared exactly.
    EXPECT_EQ(PercentileValues(1e6), PercentileValues(std::exp(GammaGridLogAlpha(99))));
    // NaN has no nearest end of the grid, so it is refused. The probabilities 1.5 and NaN below
    // are refused as well.
    EXPECT_THROW(PercentileValues(nan), EVexaError);
    EXPECT_THROW(GammaQuantileMeanOne(1.0, 1.5), EVexaError);
    EXPECT_THROW(GammaQuantileMeanOne(1.0, nan), EVexaError);
}
