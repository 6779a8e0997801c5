// Relative times anchored by calibration constraints and by tip dates.
#include "ReltimeTestSupport.h"

#include "ErrorMessageOf.h"
#include "datamodel/CalibrationData.h"
#include "divtime/ReltimeComputer.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

// A clock-like ingroup: abc at 0.5, ab at 0.25, the ingroup root at 1.
const char *const ClockTree = "((((a:0.25,b:0.25):0.25,c:0.5):0.5,d:1.0):0.5,o:2.0);";

// Builds a calibration by node, not by taxa. ANodeId counts from the first internal node, so
// callers pass the node index minus the number of taxa, and a bound of 0 means that there is none.
std::unique_ptr<TCalibrationTime> Constraint(int ANodeId, double AMin, double AMax,
                                             const QString &AName)
{
    auto c = std::make_unique<TCalibrationTime>(false);
    c->NodeId = ANodeId;
    c->MinTime = AMin;
    c->MaxTime = AMax;
    c->MRCAName = AName;
    return c;
}

} // namespace

TEST(ReltimeCalibratedTimes, OneCalibrationSetsTheFactorBetweenItsBounds)
{
    TTestTree t = TreeFromNewick(QString::fromLatin1(ClockTree), {QStringLiteral("o")});
    const int n = t.Names.size();
    // A first computer finds out which index the clade has. The second one numbers the same tree
    // the same way, so indices taken from the first stay valid for it.
    TReltimeComputer rc;
    ASSERT_TRUE(rc.ComputeRelTimeBLens(*t.Tree, 20.0));
    const TRelDatreeNode *abc = CladeOf(rc, t.Names, {"a", "b", "c"});
    ASSERT_NEAR(abc->height(), 0.5, 1e-12);

    TCalibrations calibrations;
    calibrations.Add(Constraint(abc->index - n, 10.0, 20.0, QStringLiteral("abc")));
    std::unique_ptr<QStringList> table;
    TReltimeComputer cc;
    auto result = cc.ComputeCalibratedTimes(*t.Tree, table, t.Names, calibrations, 20.0);
    ASSERT_TRUE(result);
    // The computation writes back into the calibration: MapNodeIndex holds the full node index,
    // tips included, unlike NodeId.
    EXPECT_EQ(calibrations.GetCalibration(0)->MapNodeIndex, abc->index);
    // Each bound divided by the relative height 0.5 gives a factor: 10 / 0.5 = 20 and 20 / 0.5 =
    // 40. The factor used is their midpoint, 30, which puts abc at 30 * 0.5 = 15.
    EXPECT_NEAR(cc.MinTimeFactor, 20.0, 1e-9);
    EXPECT_NEAR(cc.MaxTimeFactor, 40.0, 1e-9);
    EXPECT_NEAR(cc.TimeFactor, 30.0, 1e-9);
    EXPECT_NEAR(cc.GetDivTime(abc->index), 15.0, 1e-9);
    EXPECT_TRUE(cc.GetNode(abc->index)->calibrated);
    EXPECT_FALSE(cc.GetNode(0)->calibrated);
    EXPECT_FALSE(cc.IsSampled);
    EXPECT_EQ(cc.OrigMinTimes[size_t(abc->index)], 10.0);
    // The relative times stay those of the clock tree; the result holds them.
    EXPECT_NEAR(cc.GetDivTime(CladeOf(cc, t.Names, {"a", "b"})->index), 7.5, 1e-9);
    // The returned tree stays in relative units: the ingroup root at 1 less abc at 0.5 leaves a
    // branch of 0.5, not 15.
    EXPECT_NEAR(result->BLen(abc->index), 0.5, 1e-9);
    ASSERT_TRUE(table);
    // The table has one heading line and then a line for each of the 2n - 1 nodes in index order,
    // which is why node i is looked up at 1 + i.
    EXPECT_EQ(table->size(), 2 * n);
    EXPECT_TRUE(table->at(1 + abc->index).startsWith(QStringLiteral("abc")));
    // The calibrated node's interval is its calibration window.
    EXPECT_NEAR(cc.CI_Lower(abc->index), 10.0, 1e-9);
    EXPECT_NEAR(cc.CI_Upper(abc->index), 20.0, 1e-9);
}

TEST(ReltimeCalibratedTimes, ContradictingCalibrationsRecomputeTheHeightsWithinEveryBound)
{
    // ab (0.25) must be 10..12 and the ingroup root (1.0) 20..25: no single
    // factor fits both (40..48 against 20..25).
    TTestTree t = TreeFromNewick(QString::fromLatin1(ClockTree), {QStringLiteral("o")});
    const int n = t.Names.size();
    TReltimeComputer probe;
    ASSERT_TRUE(probe.ComputeRelTimeBLens(*t.Tree, 20.0));
    const int ab = CladeOf(probe, t.Names, {"a", "b"})->index;
    // The outgroup hangs on the other side of the root, so the root's first descendant is the top
    // of the ingroup.
    const int top = probe.Root()->des1->index;
    TCalibrations calibrations;
    calibrations.Add(Constraint(ab - n, 10.0, 12.0, QStringLiteral("ab")));
    calibrations.Add(Constraint(top - n, 20.0, 25.0, QStringLiteral("top")));
    std::unique_ptr<QStringList> table;
    TReltimeComputer rc;
    auto result = rc.ComputeCalibratedTimes(*t.Tree, table, t.Names, calibrations, 20.0);
    ASSERT_TRUE(result);
    // Scaling alone cannot meet both windows. ab is 0.25 of the ingroup root's height, but the
    // bounds ask for a share between 10 / 25 = 0.4 and 12 / 20 = 0.6, so the relative heights
    // themselves have to move.
    const double tol = 1e-6;
    EXPECT_GE(rc.GetDivTime(ab), 10.0 - tol);
    EXPECT_LE(rc.GetDivTime(ab), 12.0 + tol);
    EXPECT_GE(rc.GetDivTime(top), 20.0 - tol);
    EXPECT_LE(rc.GetDivTime(top), 25.0 + tol);
    // Times still grow towards the root.
    for (int i = 0; i < rc.GetNodeCount(); ++i) {
        const TRelDatreeNode *N = rc.GetNode(i);
        // Pairs whose ancestor is the root are left out, so the order is checked within the
        // ingroup. The small allowance takes up rounding in the recomputed heights.
        if (N->anc && N->anc != rc.Root()) {
            EXPECT_GE(N->anc->height(), N->height() - 1e-12) << i;
        }
        EXPECT_FALSE(std::isnan(N->height()));
    }
    // A value that is not a number would appear in the table as this text, so searching the joined
    // lines covers all columns at once.
    EXPECT_FALSE(table->join(QString()).contains(QStringLiteral("NAN")));
}

TEST(ReltimeCalibratedTimes, ConstraintsThatCannotBeUsedAreRefused)
{
    TTestTree t = TreeFromNewick(QString::fromLatin1(ClockTree), {QStringLiteral("o")});
    const int n = t.Names.size();
    TReltimeComputer probe;
    ASSERT_TRUE(probe.ComputeRelTimeBLens(*t.Tree, 20.0));
    // Both are turned into NodeId form here, since they are used only to build constraints.
    const int ab = CladeOf(probe, t.Names, {"a", "b"})->index - n;
    const int abc = CladeOf(probe, t.Names, {"a", "b", "c"})->index - n;
    struct TCase
    {
        const char *what;
        // Each tuple is the node, its minimum and its maximum, with 0 for a bound that is not set.
        std::vector<std::tuple<int, double, double>> constraints;
        bool useMinMax;
        QString message;
    };
    // Minimum times alone leave the factor without an upper limit. In the second case abc may be
    // at most 5 while ab below it must be at least 10, so a descendant would be older than its
    // ancestor. The third case shows that this check depends on the min-max setting.
    const TCase cases[] = {
        {"only minimum times",
         {{ab, 10.0, 0.0}, {abc, 15.0, 0.0}},
         true,
         "Invalid divergence time constraints"},
        {"a maximum below a descendant's minimum",
         {{abc, 0.0, 5.0}, {ab, 10.0, 0.0}},
         true,
         "Invalid divergence time constraints"},
        {"the same without the check", {{abc, 0.0, 5.0}, {ab, 10.0, 0.0}}, false, "<no error>"},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.what);
        // The list is built anew for each case because a computation writes node numbers back into
        // its calibrations.
        TCalibrations calibrations;
        for (const auto &[node, lo, hi] : c.constraints)
            calibrations.Add(Constraint(node, lo, hi, QString()));
        TReltimeComputer rc;
        // The setting is on by default and is read during the computation, so it has to be set
        // before the call.
        rc.SetUseMinMax(c.useMinMax);
        std::unique_ptr<QStringList> table;
        EXPECT_EQ(ErrorMessageOf([&] {
                      rc.ComputeCalibratedTimes(*t.Tree, table, t.Names, calibrations, 20.0);
                  }),
                  c.message);
    }
}

TEST(ReltimeCalibratedTimes, MaximaPassDownAndMinimaPassUp)
{
    TTestTree t = TreeFromNewick(QString::fromLatin1(ClockTree), {QStringLiteral("o")});
    TReltimeComputer rc;
    ASSERT_TRUE(rc.ComputeRelTimeBLens(*t.Tree, 20.0));
    const int ab = CladeOf(rc, t.Names, {"a", "b"})->index;
    const int abc = CladeOf(rc, t.Names, {"a", "b", "c"})->index;
    const int top = rc.Root()->des1->index;
    // Both arrays have an entry for every node, tips included, and 0 means no bound.
    TDivTimesArray mins(size_t(rc.GetNodeCount()), 0.0), maxs(size_t(rc.GetNodeCount()), 0.0);
    maxs[size_t(abc)] = 20.0;
    mins[size_t(ab)] = 5.0;
    maxs[size_t(top)] = 0.0;
    mins[size_t(top)] = 0.0;
    // AnchorTimes fills in the caller's arrays in place. From abc's maximum of 20 and ab's minimum
    // of 5, ab gains the maximum 20, while abc and the ingroup root gain the minimum 5.
    ASSERT_TRUE(rc.AnchorTimes(mins, maxs));
    EXPECT_EQ(maxs[size_t(ab)], 20.0) << "a node without a maximum takes its ancestor's";
    EXPECT_EQ(maxs[size_t(top)], 0.0) << "an ancestor gets no maximum from below";
    EXPECT_EQ(mins[size_t(abc)], 5.0) << "a minimum holds for every ancestor";
    EXPECT_EQ(mins[size_t(top)], 5.0);
    // The computer keeps the bounds as first given, so a bound the user set can still be told from
    // one that was passed on.
    EXPECT_EQ(rc.OrigMaxTimes[size_t(ab)], 0.0) << "the arrays as handed in are kept";

    TReltimeComputer own;
    ASSERT_TRUE(own.ComputeRelTimeBLens(*t.Tree, 20.0));
    TDivTimesArray mins2(size_t(own.GetNodeCount()), 0.0), maxs2(size_t(own.GetNodeCount()), 0.0);
    // ab now has its own maximum, and abc above it has only a minimum. Nothing may overwrite the
    // 12, and it may not travel up to abc either.
    maxs2[size_t(ab)] = 12.0;
    maxs2[size_t(top)] = 0.0;
    mins2[size_t(abc)] = 8.0;
    ASSERT_TRUE(own.AnchorTimes(mins2, maxs2));
    EXPECT_EQ(maxs2[size_t(ab)], 12.0) << "a child keeps its own maximum";
    EXPECT_EQ(maxs2[size_t(abc)], 0.0);

    // Anchoring needs heights, so the computation must come first; without it the call throws
    // instead of returning false.
    TReltimeComputer empty;
    TDivTimesArray none;
    EXPECT_EQ(ErrorMessageOf([&] { empty.AnchorTimes(none, none); }),
              QStringLiteral("No relative times have been computed to anchor"));
}

TEST(ReltimeCalibratedTimes, LabelsComeFromTheCalibrationsAtTheirTaxa)
{
    TTestTree t = TreeFromNewick(QString::fromLatin1(ClockTree), {QStringLiteral("o")});
    const int n = t.Names.size();
    TCalibrations calibrations;
    // This calibration names two taxa and no node. Their common ancestor is abc, because c joins a
    // only there, and the computation has to work that out and store it as NodeId.
    auto byTaxa = std::make_unique<TCalibrationTime>(false);
    byTaxa->TaxonAIndex = int(t.Names.indexOf(QStringLiteral("a")));
    byTaxa->TaxonBIndex = int(t.Names.indexOf(QStringLiteral("c")));
    byTaxa->MinTime = 10.0;
    byTaxa->MaxTime = 20.0;
    // The spaces around the name are there to be trimmed; both the label and the table are
    // expected to show plain "ac".
    byTaxa->MRCAName = QStringLiteral("  ac  ");
    byTaxa->NoOfOTUs = n;
    calibrations.Add(std::move(byTaxa));
    std::unique_ptr<QStringList> table;
    QStringList labels;
    TReltimeComputer rc;
    auto result =
        rc.ComputeCalibratedTimesWithLabels(*t.Tree, table, t.Names, labels, calibrations, 20.0);
    ASSERT_TRUE(result);
    const int abc = CladeOf(rc, t.Names, {"a", "b", "c"})->index;
    EXPECT_EQ(calibrations.GetCalibration(0)->NodeId, abc - n);
    ASSERT_EQ(labels.size(), 2 * n - 1);
    // Labels are addressed from the first internal node, like NodeId, whereas table lines are
    // addressed by full node index. Mixing the two would pick the wrong node.
    EXPECT_EQ(labels[abc - n], QStringLiteral("ac"));
    // Of the nine labels one is the calibration's name, and the other eight hold a dash as a
    // placeholder instead of an empty text.
    EXPECT_EQ(labels.count(QStringLiteral("-")), 2 * n - 2);
    EXPECT_NEAR(rc.GetDivTime(abc), 15.0, 1e-9);
    EXPECT_TRUE(table->at(1 + abc).startsWith(QStringLiteral("ac ")));
}

// ---- Tip dates ------------------------------------------------------------------

TEST(ReltimeTipDates, DateBinsGrowWithTheNumberOfTaxa)
{
    // These values fit one bin per ten taxa up to 100, with at least 5, and one per twenty beyond
    // that, fractions dropped. 40 would give 4 and is raised to 5, 100 gives 10, and 101 falls
    // back to 5.
    EXPECT_EQ(RelTimeDateBinCount(40), 5);
    EXPECT_EQ(RelTimeDateBinCount(50), 5);
    EXPECT_EQ(RelTimeDateBinCount(51), 5);
    EXPECT_EQ(RelTimeDateBinCount(80), 8);
    EXPECT_EQ(RelTimeDateBinCount(100), 10);
    EXPECT_EQ(RelTimeDateBinCount(101), 5);
    EXPECT_EQ(RelTimeDateBinCount(300), 15);
}

TEST(ReltimeTipDates, StrictClockTipDatesGiveTheTrueNodeDates)
{
    // Sampled 2010, 2000, 2015 and 2005 at 0.01 substitutions a year: ab
    // lived in 1990, cd in 1995 and their ancestor in 1980. The second text
    // has the outgroup among the ingroup's tips, so that the outgroup tip
    // (which carries no date) ties with the oldest offset before it.
    const char *const texts[] = {
        "(((a:0.2,b:0.1):0.1,(c:0.2,d:0.1):0.15):0.05,o:0.5);",
        "(((c:0.2,d:0.1):0.15,o:0.6):0.1,(a:0.2,b:0.1):0.0);",
    };
    for (const char *text : texts) {
        SCOPED_TRACE(text);
        TTestTree t = TreeFromNewick(QString::fromLatin1(text), {QStringLiteral("o")});
        std::vector<double> dates;
        // Dates are matched to tips by position, so they are added in the order of the name list.
        // The outgroup's 0 marks it as undated.
        for (const QString &name : t.Names)
            dates.push_back(name == QLatin1String("a")   ? 2010.0
                            : name == QLatin1String("b") ? 2000.0
                            : name == QLatin1String("c") ? 2015.0
                            : name == QLatin1String("d") ? 2005.0
                                                         : 0.0);
        TReltimeComputer rc;
        auto result = rc.ComputeRelTimeBLensWithVars(*t.Tree, dates, 20.0);
        ASSERT_TRUE(result) << rc.Log.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(rc.IsSampled);
        // Heights grow into the past, so the factor is negative: one year is 0.01 substitutions,
        // hence -1 / 0.01 = -100. The youngest tip, c, has height 0 and sets the offset. A date is
        // offset plus factor times height, so ab at 0.25 gives 2015 - 25 = 1990.
        EXPECT_NEAR(rc.TimeFactor, -100.0, 1e-9);
        EXPECT_NEAR(rc.TimeOffset, 2015.0, 1e-12);
        EXPECT_NEAR(rc.GetDivTime(CladeOf(rc, t.Names, {"a", "b"})->index), 1990.0, 1e-9);
        EXPECT_NEAR(rc.GetDivTime(CladeOf(rc, t.Names, {"c", "d"})->index), 1995.0, 1e-9);
        EXPECT_NEAR(rc.GetDivTime(rc.Root()->des1->index), 1980.0, 1e-9);
        for (const char *tip : {"a", "b", "c", "d"}) {
            const TRelDatreeNode *N = rc.GetNode(int(t.Names.indexOf(QString::fromLatin1(tip))));
            // Dated tips do not all sit at height 0. a has height 0.05, which gives 2015 - 5 =
            // 2010, its own sample date.
            EXPECT_NEAR(rc.GetDivTime(N->index), N->sampleTime, 1e-9) << tip;
            EXPECT_NEAR(N->rtd0(), N->rtd1(), 1e-12) << "a clock puts every tip on the line";
        }
        // The result's lengths reach each tip at its own height.
        const TRelDatreeNode *a = rc.GetNode(int(t.Names.indexOf(QStringLiteral("a"))));
        // For a this is 0.25 - 0.05 = 0.2, the length it had in the input text.
        EXPECT_NEAR(result->BLen(a->index), a->anc->height() - a->height(), 1e-12);

        std::unique_ptr<QStringList> table;
        rc.GenerateSampledDatreeExport(table, t.Names, {}, dates);
        const int ab = CladeOf(rc, t.Names, {"a", "b"})->index;
        EXPECT_TRUE(table->at(1 + ab).contains(QStringLiteral("1990.0000000")));
        EXPECT_TRUE(table->at(1 + int(t.Names.indexOf(QStringLiteral("b"))))
                        .contains(QStringLiteral("2000.000000")));
    }
}

TEST(ReltimeTipDates, EqualDatesGiveNoOffsetsAndTheMeanDistance)
{
    TTestTree t =
        TreeFromNewick(QStringLiteral("(((a:0.2,b:0.1):0.1,(c:0.2,d:0.1):0.15):0.05,o:0.5);"),
                       {QStringLiteral("o")});
    const std::vector<double> dates{2000.0, 2000.0, 2000.0, 2000.0, 0.0};
    TReltimeComputer rc;
    ASSERT_TRUE(rc.ComputeRelTimeBLensWithVars(*t.Tree, dates, 20.0));
    EXPECT_EQ(rc.TimeFactor, 0.0);
    // With a single date there is no slope to fit, so the expected root-to-tip distance is the
    // plain mean over the four ingroup tips: 1.1 / 4 = 0.275.
    const double mean = (0.3 + 0.2 + 0.35 + 0.25) / 4.0;
    // The loop covers all five tips, so the outgroup gets the same mean although it has no part in
    // forming it.
    for (int i = 0; i < 5; ++i) {
        EXPECT_NEAR(rc.GetNode(i)->rtd0(), mean, 1e-12) << i;
        EXPECT_EQ(rc.GetNode(i)->h0(), 0.0);
    }
}

TEST(ReltimeTipDates, TipsAtDistanceZeroAndBadDatesGiveNoNumberThatIsNot)
{
    // a lies on the ingroup root itself; its distance 0 has no logarithm.
    TTestTree t = TreeFromNewick(
        QStringLiteral("(((a:0,(b:0.1,c:0.2):0.1):0,(d:0.15,e:0.05):0.1):0.05,o:0.5);"),
        {QStringLiteral("o")});
    // The dates also disagree with the distances: d lies 0.25 from the ingroup root and is dated
    // 2012, while c lies farther off at 0.3 but is dated 2010. No single line fits the tips.
    const std::vector<double> dates{1990.0, 2005.0, 2010.0, 2012.0, 1995.0, 0.0};
    TReltimeComputer rc;
    auto result = rc.ComputeRelTimeBLensWithVars(*t.Tree, dates, 20.0);
    ASSERT_TRUE(result) << rc.Log.join(QLatin1Char('\n')).toStdString();
    std::unique_ptr<QStringList> table;
    rc.GenerateSampledDatreeExport(table, t.Names, {}, dates);
    EXPECT_FALSE(table->join(QString()).contains(QStringLiteral("NAN")));
    for (int i = 0; i < rc.GetNodeCount(); ++i) {
        // The root and the outgroup are included, so dates and interval ends must be finite even
        // where no sample date is known.
        EXPECT_TRUE(std::isfinite(rc.GetDivTime(i))) << i;
        EXPECT_TRUE(std::isfinite(rc.CI_Upper(i))) << i;
        EXPECT_TRUE(std::isfinite(rc.CI_Lower(i))) << i;
        // The root has no branch above it, so only the other nodes have a length to check.
        if (rc.GetNode(i)->anc) {
            EXPECT_GE(result->BLen(i), -1e-12) << "no node lies above its ancestor";
        }
    }

    TReltimeComputer shortList;
    // Two dates for six taxa are too few. Unlike AnchorTimes, this call does not throw: it returns
    // null and leaves the reason in Log, so callers must test the result.
    EXPECT_EQ(shortList.ComputeRelTimeBLensWithVars(*t.Tree, {2000.0, 2001.0}, 20.0), nullptr);
    // value(0) yields an empty string if the log has no lines, so a missing message fails the
    // comparison instead of reading past the end.
    EXPECT_EQ(shortList.Log.value(0),
              QStringLiteral(
                  "Error when computing Reltime tree: A sample time is needed for every taxon"));
}
