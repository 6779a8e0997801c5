// Rank correlations of rate pairs, the logistic score and its bands, and the
// rate pairs a RelTime tree gives.
#include "ReferenceTable.h"
#include "ReltimeTestSupport.h"

#include "datamodel/TreeData.h"
#include "divtime/CorrelationTest.h"
#include "divtime/ReltimeComputer.h"
#include "foundation/ErrorMessages.h"

#include <QMap>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace {

// Checks rank correlations on small lists worked out by hand and on SciPy's values, then the score
// made from four such correlations, and last the pairs collected from a tree. TCorrelationTest
// takes pointers to sister, parent-child and two further lists, and Compute fills its
// correlations, relative changes and score. TReltimeComputer builds those lists from the branch
// rates of a tree. ListOf writes straight into Items and so keeps pairs that Add would drop for a
// rate near zero.
TCorrTestDataList ListOf(const std::vector<std::pair<double, double>> &APairs)
{
    TCorrTestDataList list;
    for (const auto &[x, y] : APairs)
        list.Items.push_back(TCorrTestData{x, y, 0.0, 0.0});
    return list;
}

} // namespace

TEST(RateCorrelation, SpearmanWithTiesMatchesSciPy)
{
    const auto rows = ReadReferenceTable(QStringLiteral("divtime/spearman_ties.tsv"), 3);
    ASSERT_FALSE(rows.empty());
    QMap<int, TCorrTestDataList> lists;
    int checked = 0;
    for (const QStringList &row : rows) {
        if (row[0] == QLatin1String("rho")) {
            SCOPED_TRACE(row[1].toStdString());
            // The table mixes pairs with results: a row starting with rho closes the list it
            // names. All pairs of a list must stand above its rho row, since the correlation is
            // computed as soon as that row is read.
            TCorrTestDataList &list = lists[row[1].toInt()];
            EXPECT_NEAR(list.RankCorrelation(), row[2].toDouble(), 1e-12);
            ++checked;
        } else {
            lists[row[0].toInt()].Add(row[1].toDouble(), row[2].toDouble());
        }
    }
    // Guards against a table that lost its rho rows, which would otherwise pass without comparing
    // anything.
    EXPECT_EQ(checked, 5);
}

TEST(RateCorrelation, PairsAndRanks)
{
    TCorrTestDataList list;
    // Add drops a pair when either rate is near zero, whatever its sign. The third pair stays
    // although its X is negative, so the size of the rate counts and not its sign.
    list.Add(1e-12, 0.5);
    list.Add(0.5, -1e-12);
    list.Add(-0.5, 0.3);
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.Items[0].X, -0.5);

    TCorrTestDataList ties = ListOf({{0.2, 1.0}, {0.2, 2.0}});
    ties.RankCorrelation();
    EXPECT_EQ(ties.Items[0].RankX, 1.5);
    EXPECT_EQ(ties.Items[1].RankX, 1.5);

    // Runs are taken from each position, so a chain is averaged in steps.
    TCorrTestDataList chain = ListOf({{0.00000012, 3.0}, {0.0, 1.0}, {0.00000006, 2.0}});
    chain.RankCorrelation();
    // Ranks are looked up by Y, which differs in each pair, so the test does not rely on the order
    // of Items after ranking.
    QMap<double, double> rankOfY;
    for (const TCorrTestData &d : chain.Items)
        rankOfY[d.Y] = d.RankX;
    EXPECT_DOUBLE_EQ(rankOfY[1.0], 1.5);
    EXPECT_DOUBLE_EQ(rankOfY[2.0], 2.25);
    EXPECT_DOUBLE_EQ(rankOfY[3.0], 2.25);

    // Equal Y values share one rank and have no variance, so the correlation would be 0/0; the
    // result is set to 0 instead, as for an empty list.
    TCorrTestDataList flat = ListOf({{1.0, 0.3}, {2.0, 0.3}, {3.0, 0.3}});
    EXPECT_EQ(flat.RankCorrelation(), 0.0);
    TCorrTestDataList empty;
    EXPECT_EQ(empty.RankCorrelation(), 0.0);
}

TEST(RateCorrelation, ScoreBandsAndSentences)
{
    // Every predictor at its mean: t is the intercept alone.
    EXPECT_NEAR(TCorrelationTest::ScoreOf(0.436462708, 0.828259994, -0.169515205, -0.292940377),
                0.481258, 5e-7);
    struct TBand
    {
        double score;
        int code;
    };
    // Each limit belongs to the better band: 0.92 gives code 0 and 0.9199 gives 1. NaN fails every
    // ordered comparison, so it needs its own code or it would land in whichever band comes last.
    const TBand bands[] = {
        {0.92, 0}, {0.9199, 1}, {0.83, 1}, {0.8299, 2},
        {0.5, 2},  {0.4999, 3}, {0.0, 3},  {std::numeric_limits<double>::quiet_NaN(), 4}};
    for (const TBand &b : bands)
        EXPECT_EQ(TCorrelationTest::ResultCodeOfScore(b.score), b.code) << b.score;

    // Null lists are enough here, because the texts depend on ResultCode alone and Compute is not
    // called.
    TCorrelationTest test(nullptr, nullptr, nullptr, nullptr);
    const QString opening =
        QStringLiteral("The null hypothesis of rate independence of evolutionary rates among "
                       "lineages in the user-supplied phylogeny ");
    struct TText
    {
        int code;
        const char *escaped;
        const char *plain;
        QString sentence;
    };
    const TText texts[] = {
        {0, "p-value &lt; 0.001", "p-value < 0.001",
         opening + "was rejected (p-value &lt; 0.001)."},
        {1, "p-value &lt; 0.01", "p-value < 0.01", opening + "was rejected (p-value &lt; 0.01)."},
        {2, "p-value &lt; 0.05", "p-value < 0.05", opening + "was rejected (p-value &lt; 0.05)."},
        {3, "p-value &gt; 0.05", "p-value > 0.05",
         opening + " was not rejected (p-value &gt; 0.05)."},
        {4, "unknown", "unknown", "The rate correlation test did not return a valid result."},
    };
    for (const TText &t : texts) {
        test.ResultCode = std::uint8_t(t.code);
        EXPECT_EQ(test.PValueText(), QString::fromLatin1(t.escaped));
        EXPECT_EQ(test.PValueTextPlain(), QString::fromLatin1(t.plain));
        EXPECT_EQ(test.CaptionString(), t.sentence);
    }
}

TEST(RateCorrelation, ANearZeroParentChildCorrelationLeavesTheChangesAtZero)
{
    // Parent-child pairs whose rank correlation is 0: no relative changes.
    TCorrTestDataList sisters = ListOf({{1, 1}, {2, 2}, {3, 3}});
    // Y ranks are 2.5, 1 and 2.5 against X ranks 1, 2 and 3, so the products of the deviations are
    // -0.5, 0 and 0.5 and cancel out. The relative changes divide by this correlation, which is
    // why they stay at 0.
    TCorrTestDataList parents = ListOf({{1, 2}, {2, 1}, {3, 2}});
    TCorrTestDataList grand = ListOf({{1, 1}, {2, 2}});
    TCorrTestDataList great = ListOf({{1, 2}, {2, 1}});
    TCorrelationTest test(&sisters, &parents, &grand, &great);
    EXPECT_FALSE(test.Compute());
    EXPECT_NEAR(test.Correlation2, 0.0, 1e-12);
    EXPECT_EQ(test.RelChange3, 0.0);
    EXPECT_EQ(test.RelChange4, 0.0);
    EXPECT_DOUBLE_EQ(test.Correlation1, 1.0);
    EXPECT_DOUBLE_EQ(test.Score, TCorrelationTest::ScoreOf(1.0, test.Correlation2, 0.0, 0.0));

    TCorrTestDataList rising = ListOf({{1, 1}, {2, 2}, {3, 3}, {4, 5}});
    // Two ranks are swapped, so the squared differences sum to 2 and rho is 1 - 6*2/(4*15) = 0.8.
    // Against a parent-child correlation of 1 both changes are -0.2.
    TCorrTestDataList half = ListOf({{1, 1}, {2, 3}, {3, 2}, {4, 4}});
    TCorrelationTest strong(&rising, &rising, &half, &half);
    EXPECT_TRUE(strong.Compute());
    EXPECT_DOUBLE_EQ(strong.RelChange3, (0.8 - 1.0) / 1.0);
    EXPECT_DOUBLE_EQ(strong.RelChange4, (0.8 - 1.0) / 1.0);
}

TEST(RateCorrelation, TreePairsLeaveOutTheOutgroupAndZeroBranches)
{
    TTestTree t =
        TreeFromNewick(QStringLiteral("(((a:0.1,b:0.3):0.2,(c:0.2,d:0.25):0.1):0.3,o:0.9);"),
                       {QStringLiteral("o")});
    TReltimeComputer computer;
    auto test = computer.ComputeCorrTest(*t.Tree, 20.0);
    ASSERT_TRUE(test);
    // Three sister pairs and four parent-child pairs give proper ranks; the
    // ingroup's children have no grandchildren below a third level.
    auto rate = [&](const QStringList &AClade) {
        return CladeOf(computer, t.Names, AClade)->BranchRate();
    };
    TCorrTestDataList sisters, parents;
    sisters.Add(rate({"a"}), rate({"b"}));
    sisters.Add(rate({"c"}), rate({"d"}));
    sisters.Add(rate({"a", "b"}), rate({"c", "d"}));
    // The ingroup's own root is no parent here: its pairs with (a,b) and (c,d) are left out. It is
    // also the only grandparent of the tips, so the two remaining correlations come out as 0.
    for (const auto &[parent, child] : std::vector<std::pair<QStringList, QStringList>>{
             {{"a", "b"}, {"a"}}, {{"a", "b"}, {"b"}}, {{"c", "d"}, {"c"}}, {{"c", "d"}, {"d"}}})
        parents.Add(rate(parent), rate(child));
    EXPECT_DOUBLE_EQ(test->Correlation1, sisters.RankCorrelation());
    EXPECT_DOUBLE_EQ(test->Correlation2, parents.RankCorrelation());
    EXPECT_EQ(test->Correlation3, 0.0);
    EXPECT_EQ(test->Correlation4, 0.0);

    // A zero branch pairs with nothing: with c's branch at 0 the parent-child
    // list loses (cd,c), and its three pairs rank as computed here.
    TTestTree z = TreeFromNewick(
        QStringLiteral("(((a:0.1,b:0.3):0.2,(c:0,d:0.25):0.1):0.3,o:0.9);"), {QStringLiteral("o")});
    TReltimeComputer second;
    auto zeroTest = second.ComputeCorrTest(*z.Tree, 20.0);
    auto zrate = [&](const QStringList &AClade) {
        return CladeOf(second, z.Names, AClade)->BranchRate();
    };
    TCorrTestDataList three;
    three.Add(zrate({"a", "b"}), zrate({"a"}));
    three.Add(zrate({"a", "b"}), zrate({"b"}));
    three.Add(zrate({"c", "d"}), zrate({"d"}));
    EXPECT_DOUBLE_EQ(zeroTest->Correlation2, three.RankCorrelation());
}

TEST(RateCorrelation, ATreeWithoutRelativeTimesRaisesItsReason)
{
    TTestTree t =
        TreeFromNewick(QStringLiteral("((a:0.1,b:0.3):0.2,o:0.9);"), {QStringLiteral("o")});
    TReltimeComputer computer;
    try {
        computer.ComputeCorrTest(*t.Tree, -1.0);
        FAIL() << "no error";
    } catch (const EVexaError &E) {
        EXPECT_FALSE(E.message().isEmpty());
        // The reason is both thrown and logged, and the two texts must be the same, with the log
        // holding it as its last line.
        EXPECT_EQ(E.message(), computer.Log.last());
    }
}
