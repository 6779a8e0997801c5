// Rooting on the outgroup, relative rates and times, and their variances.
#include "ReltimeTestSupport.h"

#include "ErrorMessageOf.h"
#include "divtime/ReltimeComputer.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace {

// Two sister tips a and b with an outgroup o, and the height of their join and the two rates
// expected for it.
struct TSisterCase
{
    const char *newick;
    double height;
    double rateA;
    double rateB;
    bool aMarked;
};

} // namespace

// Covers both ways of placing the join of two lineages: the geometric mean of their lengths, and
// the limit that applies once one is at least 20 times the other.
TEST(ReltimeRelativeTimes, SisterLineagesMeetAtTheGeometricMeanWithinTheRateRatio)
{
    // Within the limit a rate is the length over the height: 0.1 / 0.2 = 0.5 and 0.4 / 0.2 = 2. At
    // the limit the height is the longer length over 20: 0.5 / 20 = 0.025, 0.2 / 20 = 0.01 and 0.4
    // / 20 = 0.02.
    const TSisterCase cases[] = {
        // Parent at sqrt(0.1 x 0.4); rates 0.5 and 2.
        {"((a:0.1,b:0.4):0.05,o:0.5);", 0.2, 0.5, 2.0, false},
        // Ratio 50 > 20: the longer lineage is slowed to 20 and the shorter
        // takes its ancestor's rate.
        {"((a:0.01,b:0.5):0.05,o:0.8);", 0.025, 1.0, 20.0, true},
        // Exactly the ratio is already too much; just below it is not.
        {"((a:0.01,b:0.2):0.05,o:0.8);", 0.01, 1.0, 20.0, true},
        {"((a:0.01,b:0.1999):0.05,o:0.8);", std::sqrt(0.01 * 0.1999),
         0.01 / std::sqrt(0.01 * 0.1999), 0.1999 / std::sqrt(0.01 * 0.1999), false},
        // A branch of length 0 takes its ancestor's rate.
        {"((a:0,b:0.4):0.05,o:0.8);", 0.02, 1.0, 20.0, true},
    };
    for (const TSisterCase &c : cases) {
        SCOPED_TRACE(c.newick);
        TTestTree t = TreeFromNewick(QString::fromLatin1(c.newick), {QStringLiteral("o")});
        TReltimeComputer rc;
        auto result = rc.ComputeRelTimeBLens(*t.Tree, 20.0);
        ASSERT_TRUE(result) << rc.Log.join(QLatin1Char('\n')).toStdString();
        // The outgroup is split off at the root, so des1 is the join of a and b. Tips are numbered
        // in the order of the text: a is node 0 and b node 1.
        const TRelDatreeNode *I = rc.Root()->des1;
        EXPECT_EQ(CladeKey(I, t.Names), QStringLiteral("a,b"));
        EXPECT_NEAR(I->height(), c.height, 1e-12);
        EXPECT_NEAR(rc.GetNode(0)->rate(), c.rateA, 1e-12);
        EXPECT_NEAR(rc.GetNode(1)->rate(), c.rateB, 1e-12);
        // Compared exactly: below this join each lineage is a single tip branch, so no sum can
        // round.
        EXPECT_EQ(I->lineageLen1, rc.GetNode(0)->blen());
        EXPECT_EQ(I->lineageLen2, rc.GetNode(1)->blen());
        EXPECT_EQ(rc.MaxRateRatio, 20.0);
        EXPECT_FALSE(rc.IsSampled);
        // The result's branch lengths are the relative times.
        EXPECT_NEAR(result->BLen(0), I->height(), 1e-12);
        // The input was given no standard errors, yet the result has them, since differing rates
        // alone make the times uncertain.
        EXPECT_TRUE(result->isSE());
    }
}

// Checks that placing a deeper node rescales what lies below it. The first tree needs no
// rescaling, and the second has one clade whose stretch can be worked out by hand.
TEST(ReltimeRelativeTimes, DeeperNodesStretchTheirSubtreesInProportion)
{
    // A clock-like ingroup: every lineage evolves at rate 1, so the times
    // are the path lengths to the tips.
    TTestTree t = TreeFromNewick(
        QStringLiteral("((((a:0.1,b:0.1):0.2,c:0.3):0.3,(d:0.25,e:0.25):0.35):0.4,o:1.0);"),
        {QStringLiteral("o")});
    TReltimeComputer rc;
    ASSERT_TRUE(rc.ComputeRelTimeBLens(*t.Tree, 20.0));
    EXPECT_NEAR(CladeOf(rc, t.Names, {"a", "b"})->height(), 0.1, 1e-12);
    EXPECT_NEAR(CladeOf(rc, t.Names, {"a", "b", "c"})->height(), 0.3, 1e-12);
    EXPECT_NEAR(CladeOf(rc, t.Names, {"d", "e"})->height(), 0.25, 1e-12);
    EXPECT_NEAR(rc.Root()->des1->height(), 0.6, 1e-12);
    // The root and its two descendants are left out, which leaves the eight branches inside the
    // ingroup.
    for (int i = 0; i < rc.GetNodeCount(); ++i) {
        const TRelDatreeNode *N = rc.GetNode(i);
        if (N->anc && N->anc != rc.Root() && N != rc.Root()->des2) {
            EXPECT_NEAR(N->rate(), 1.0, 1e-12) << i;
        }
    }

    // Twice as fast below one clade: its times stay, its rates double.
    TTestTree fast = TreeFromNewick(
        QStringLiteral("((((a:0.2,b:0.2):0.2,c:0.3):0.3,(d:0.25,e:0.25):0.35):0.4,o:1.0);"),
        {QStringLiteral("o")});
    TReltimeComputer rf;
    ASSERT_TRUE(rf.ComputeRelTimeBLens(*fast.Tree, 20.0));
    const TRelDatreeNode *ab = CladeOf(rf, fast.Names, {"a", "b"});
    const TRelDatreeNode *abc = CladeOf(rf, fast.Names, {"a", "b", "c"});
    // a and b meet at 0.2, their clade and c at sqrt(0.4 x 0.3); the top
    // join then stretches that clade, and everything in it, in proportion.
    const double abc0 = std::sqrt(0.4 * 0.3);
    // abc0 is 0.3464 and the branch above it adds 0.3, so this lineage is 0.6464 long against 0.25
    // + 0.35 = 0.6 on the side of d and e. The top is then at sqrt(0.6464 x 0.6) = 0.6228.
    const double d1 = abc0 + 0.3;
    const double top = std::sqrt(d1 * 0.6);
    EXPECT_NEAR(rf.Root()->des1->height(), top, 1e-12);
    // Scaled by 0.6228 / 0.6464 = 0.9634, which brings the clade from 0.3464 down to 0.3337.
    EXPECT_NEAR(abc->height(), abc0 * top / d1, 1e-12);
    // The lineage from a to this join is 0.2 + 0.2 = 0.4 long and the join of a and b lies at 0.2
    // of it, a share that no later stretch changes.
    EXPECT_NEAR(ab->height() / abc->height(), 0.2 / 0.4, 1e-12);
}

// The computer's output relies on the ingroup being des1 of the root and the outgroup des2,
// wherever the outgroup was in the input.
TEST(ReltimeRelativeTimes, RootingOnTheOutgroup)
{
    struct TCase
    {
        const char *newick;
        QStringList outgroup;
        // The sorted tip names expected below des1 and des2 of the root after rooting.
        QString ingroup;
        QString outgroupClade;
    };
    const TCase cases[] = {
        // Already the root's second descendant: kept.
        {"((a:0.1,b:0.4):0.05,o:0.5);", {"o"}, "a,b", "o"},
        // The first descendant: the two are swapped.
        {"(o:0.5,(a:0.1,b:0.4):0.05);", {"o"}, "a,b", "o"},
        // Inside the ingroup: re-rooted on its branch.
        {"(((a:0.1,o:0.4):0.2,b:0.3):0.1,c:0.5);", {"o"}, "a,b,c", "o"},
        // A two-taxon outgroup inside: re-rooted above its ancestor.
        {"(((a:0.1,(o1:0.1,o2:0.2):0.4):0.2,b:0.3):0.1,c:0.5);", {"o1", "o2"}, "a,b,c", "o1,o2"},
        // No outgroup: the root stays.
        {"((a:0.1,b:0.4):0.05,(c:0.2,d:0.3):0.5);", {}, "a,b", "c,d"},
        // Outgroup tips on both sides: the largest clade without them is
        // the ingroup, even when an outgroup-free tip comes first.
        {"((o1:0.1,a:0.2):0.1,((b:0.1,c:0.1):0.1,o2:0.1):0.1);", {"o1", "o2"}, "b,c", "a,o1,o2"},
        {"((o1:0.1,(a:0.1,b:0.1):0.1):0.1,(((c:0.1,d:0.1):0.1,e:0.2):0.1,o2:0.1):0.1);",
         {"o1", "o2"},
         "c,d,e",
         "a,b,o1,o2"},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.newick);
        TTestTree t = TreeFromNewick(QString::fromLatin1(c.newick), c.outgroup);
        TReltimeComputer rc;
        auto result = rc.ComputeRelTimeBLens(*t.Tree, 20.0);
        ASSERT_TRUE(result) << rc.Log.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(CladeKey(rc.Root()->des1, t.Names), c.ingroup);
        EXPECT_EQ(CladeKey(rc.Root()->des2, t.Names), c.outgroupClade);
        // No tip may be lost or counted twice when the tree is re-rooted.
        EXPECT_EQ(rc.Root()->size, t.Names.size());
        // Every link is consistent both ways and every result length is a number.
        for (int i = 0; i < rc.GetNodeCount(); ++i) {
            const TRelDatreeNode *N = rc.GetNode(i);
            if (!N->IsOtu()) {
                EXPECT_EQ(N->des1->anc, N);
                EXPECT_EQ(N->des2->anc, N);
                EXPECT_EQ(N->size, N->des1->size + N->des2->size);
            }
            // The root has no branch above it, so its length is not looked at.
            if (N->anc) {
                EXPECT_TRUE(std::isfinite(result->BLen(i)));
            }
        }
        // The result tree has the computer's topology.
        EXPECT_EQ(result->RootIndex() + t.Names.size(), rc.Root()->index);
        // The result numbers its nodes as the computer does, so parents can be compared index by
        // index, with -1 for the root.
        const std::vector<int> parents = result->Parents();
        for (int i = 0; i < rc.GetNodeCount(); ++i)
            EXPECT_EQ(parents[size_t(i)], rc.GetNode(i)->anc ? rc.GetNode(i)->anc->index : -1) << i;
    }
}

// Re-rooting on the branch of o turns the branches between the old and the new root around. Each
// length must stay with its branch, although the node below that branch changes.
TEST(ReltimeRelativeTimes, RerootingMovesBranchLengthsWithTheirBranches)
{
    TTestTree t = TreeFromNewick(QStringLiteral("(((a:0.1,o:0.4):0.2,b:0.3):0.1,c:0.5);"),
                                 {QStringLiteral("o")});
    TReltimeComputer rc;
    // Loading alone does the rooting; no times are computed, so the lengths are still those of the
    // input.
    rc.LoadTreeData(*t.Tree);
    const TRelDatreeNode *ao = rc.Root()->des1;
    EXPECT_EQ(CladeKey(ao, t.Names), QStringLiteral("a,b,c"));
    EXPECT_NEAR(ao->blen(), 0.4, 1e-15) << "the whole root branch on the ingroup side";
    // The outgroup's side of the split branch is set to 0, not computed, so the comparison is
    // exact.
    EXPECT_EQ(rc.Root()->des2->blen(), 0.0);
    // This branch used to lead down to a and o. Turned around, it leads to b and c and keeps its
    // 0.2.
    EXPECT_NEAR(CladeOf(rc, t.Names, {"b", "c"})->blen(), 0.2, 1e-15);
    // The old root is left with two neighbours and disappears, which joins its two branches: 0.5 +
    // 0.1 = 0.6.
    EXPECT_NEAR(rc.GetNode(t.Names.indexOf("c"))->blen(), 0.6, 1e-15);
    EXPECT_NEAR(rc.GetNode(t.Names.indexOf("b"))->blen(), 0.3, 1e-15);
    EXPECT_NEAR(rc.GetNode(t.Names.indexOf("a"))->blen(), 0.1, 1e-15);
}

TEST(ReltimeRelativeTimes, NegativeLengthsCountAsZero)
{
    TTestTree t =
        TreeFromNewick(QStringLiteral("((a:-0.1,b:0.4):0.05,o:0.5);"), {QStringLiteral("o")});
    TReltimeComputer rc;
    ASSERT_TRUE(rc.ComputeRelTimeBLens(*t.Tree, 20.0));
    EXPECT_EQ(rc.GetNode(0)->blen(), 0.0);
    EXPECT_NEAR(rc.Root()->des1->height(), 0.4 / 20.0, 1e-15);
}

// The same error reaches the caller in two ways: ComputeRelTimeBLens returns null and leaves a
// line in the log, while ComputeRelTimeBLensWithTable throws with the same message.
TEST(ReltimeRelativeTimes, BadInputEndsAsALogLineWithoutATree)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct TCase
    {
        double length;
        double ratio;
        QString log;
    };
    const TCase cases[] = {
        {nan, 20.0,
         "Error when computing Reltime branch lengths: blen for node 1 is not a valid value "
         "(probably division by "
         "zero)"},
        {inf, 20.0,
         "Error when computing Reltime branch lengths: blen for node 1 is not a valid value "
         "(probably division by "
         "zero)"},
        {0.4, 0.0,
         "Error when computing Reltime branch lengths: The maximum rate ratio must be a number of "
         "at least 1"},
        {0.4, nan,
         "Error when computing Reltime branch lengths: The maximum rate ratio must be a number of "
         "at least 1"},
    };
    for (const TCase &c : cases) {
        TTestTree t =
            TreeFromNewick(QStringLiteral("((a:0.1,b:0.4):0.05,o:0.5);"), {QStringLiteral("o")});
        // The value is set on the finished tree, at node 1, the tip b. In the two cases about the
        // ratio 0.4 is the length b has already, so only the ratio is bad.
        t.Tree->SetBLen(1, c.length);
        TReltimeComputer rc;
        EXPECT_EQ(rc.ComputeRelTimeBLens(*t.Tree, c.ratio), nullptr);
        ASSERT_EQ(rc.Log.size(), 1);
        EXPECT_EQ(rc.Log[0], c.log);
        std::unique_ptr<QStringList> table;
        EXPECT_EQ(ErrorMessageOf([&] {
                      rc.ComputeRelTimeBLensWithTable(*t.Tree, table, t.Names, nullptr, c.ratio);
                  }),
                  c.log);
        // The call ended before it made a table, so the caller's pointer is still null.
        EXPECT_EQ(table, nullptr);
    }

    // Standard errors without a number.
    TTestTree t =
        TreeFromNewick(QStringLiteral("((a:0.1,b:0.4):0.05,o:0.5);"), {QStringLiteral("o")});
    t.Tree->SetIsSE(true);
    // The lengths are valid here; the message about node 0 shows that the errors are checked for
    // themselves.
    t.Tree->SetSE(0, nan);
    TReltimeComputer rc;
    EXPECT_EQ(rc.ComputeRelTimeBLens(*t.Tree, 20.0), nullptr);
    // value(0) gives an empty string for an empty log, so a missing line fails here without
    // reading out of range.
    EXPECT_EQ(rc.Log.value(0),
              QStringLiteral("Error when computing Reltime branch lengths: vb for node 0 is not a "
                             "valid value (probably division by zero)"));
}

// With lengths of 0 each join is at height 0, and a rate or share taken as length over height
// would be 0/0. One NaN would spread into the variances and the bounds, so these are checked at
// each node.
TEST(ReltimeRelativeTimes, ADegenerateTreeGivesNoNumbersThatAreNot)
{
    // All lengths 0, and no outgroup.
    TTestTree t = TreeFromNewick(QStringLiteral("(((a:0,b:0):0,c:0):0,(d:0,e:0):0);"));
    TReltimeComputer rc;
    auto result = rc.ComputeRelTimeBLens(*t.Tree, 20.0);
    ASSERT_TRUE(result) << rc.Log.join(QLatin1Char('\n')).toStdString();
    for (int i = 0; i < rc.GetNodeCount(); ++i) {
        EXPECT_TRUE(std::isfinite(rc.GetNode(i)->height()));
        EXPECT_TRUE(std::isfinite(rc.GetNode(i)->Vh()));
        EXPECT_TRUE(std::isfinite(rc.CI_Upper(i)));
    }
}

TEST(ReltimeVariances, IntervalsFromBranchLengthErrors)
{
    // Equal rates: no rate-variation term, and the ingroup root's variance
    // is (se(a) + se(b))^2 / 4.
    struct TCase
    {
        // The standard error set on both a and b, and the bounds expected for their join at height
        // 1.
        double se;
        double maxh;
        double minh;
    };
    // The bounds are the height plus and minus 1.96 standard errors: 1 + 0.196 and 1 - 0.196. With
    // an error of 2 the lower bound would be 1 - 3.92 = -2.92 and is cut off at 0.
    for (const TCase &c : {TCase{0.1, 1.196, 0.804}, TCase{2.0, 1.0 + 1.96 * 2.0, 0.0}}) {
        TTestTree t =
            TreeFromNewick(QStringLiteral("((a:1.0,b:1.0):0.5,o:3.0);"), {QStringLiteral("o")});
        t.Tree->SetIsSE(true);
        t.Tree->SetSE(0, c.se);
        t.Tree->SetSE(1, c.se);
        TReltimeComputer rc;
        auto result = rc.ComputeRelTimeBLens(*t.Tree, 20.0);
        ASSERT_TRUE(result);
        const TRelDatreeNode *I = rc.Root()->des1;
        EXPECT_TRUE(rc.HasBLenVars);
        EXPECT_NEAR(I->height(), 1.0, 1e-12);
        // For an error of 0.1 on both sides (0.1 + 0.1)^2 / 4 = 0.01, the square of the error
        // itself.
        EXPECT_NEAR(I->Vh(), c.se * c.se, 1e-12);
        EXPECT_NEAR(I->maxh(), c.maxh, 1e-12);
        EXPECT_NEAR(I->minh(), c.minh, 1e-12);
        for (int i = 0; i < rc.GetNodeCount(); ++i)
            EXPECT_EQ(rc.GetNode(i)->vr(), 0.0) << "equal rates give no rate variance";
        // The result tree gives the standard error, the square root of the variance.
        EXPECT_NEAR(result->SE(I->index), c.se, 1e-12);
        // Without a time factor the time bounds are the relative bounds.
        EXPECT_EQ(rc.CI_Upper(I->index), I->maxh());
        EXPECT_EQ(rc.CI_Lower(I->index), I->minh());
        EXPECT_EQ(rc.GetMaxRelTime(I->index), I->maxh());
    }
}

TEST(ReltimeVariances, RateVariationTermWithoutStandardErrors)
{
    // Rates 0.5 and 2: C = 0.36 over a mean sampling variance of 0, so every
    // branch gets vr = 0.36 blen^2 and the ingroup root 0.36 (0.1 + 0.4)^2 / 4.
    TTestTree t =
        TreeFromNewick(QStringLiteral("((a:0.1,b:0.4):0.05,o:0.5);"), {QStringLiteral("o")});
    // 0.36 is also the variance of the two rates about their mean of 1.25 over the square of that
    // mean, 0.5625 / 1.5625.
    TReltimeComputer rc;
    ASSERT_TRUE(rc.ComputeRelTimeBLens(*t.Tree, 20.0));
    EXPECT_FALSE(rc.HasBLenVars);
    EXPECT_NEAR(rc.GetNode(0)->vr(), 0.36 * 0.01, 1e-12);
    EXPECT_NEAR(rc.GetNode(1)->vr(), 0.36 * 0.16, 1e-12);
    const TRelDatreeNode *I = rc.Root()->des1;
    EXPECT_NEAR(I->Vh(), 0.36 * 0.25 / 4.0, 1e-12);
    // 0.36 x 0.25 / 4 = 0.0225 has the square root 0.15, so the upper bound is 0.2 + 0.294 =
    // 0.494. The lower one would be -0.094 and is cut off at 0.
    EXPECT_NEAR(I->maxh(), 0.2 + 1.96 * 0.15, 1e-12);
    EXPECT_EQ(I->minh(), 0.0);

    // Equal rates and no errors: every variance is 0.
    TTestTree eq =
        TreeFromNewick(QStringLiteral("((a:0.3,b:0.3):0.05,o:0.5);"), {QStringLiteral("o")});
    TReltimeComputer re;
    ASSERT_TRUE(re.ComputeRelTimeBLens(*eq.Tree, 20.0));
    for (int i = 0; i < re.GetNodeCount(); ++i)
        EXPECT_EQ(re.GetNode(i)->Vh(), 0.0);
}

// A time is the height times the factor plus the offset. A negative factor turns heights into
// dates and reverses their order, so the upper and lower bounds have to change places.
TEST(ReltimeVariances, TimeBoundsFollowTheSignOfTheTimeFactor)
{
    TTestTree t =
        TreeFromNewick(QStringLiteral("((a:0.1,b:0.4):0.05,o:0.5);"), {QStringLiteral("o")});
    TReltimeComputer rc;
    ASSERT_TRUE(rc.ComputeRelTimeBLens(*t.Tree, 20.0));
    const int i = rc.Root()->des1->index;
    // Height, standard error and normal quantile of the join of a and b, as the test above works
    // them out for the same tree.
    const double h = 0.2, s = 0.15, z = 1.96;
    // The factor and its two limits are set alike, so the width of the interval comes from the
    // relative times alone.
    rc.TimeFactor = rc.MinTimeFactor = rc.MaxTimeFactor = 10.0;
    rc.TimeOffset = 5.0;
    EXPECT_NEAR(rc.GetDivTime(i), 7.0, 1e-12);
    // 0.494 x 10 + 5 = 9.94.
    EXPECT_NEAR(rc.CI_Upper(i), (h + z * s) * 10.0 + 5.0, 1e-12);
    EXPECT_NEAR(rc.CI_Lower(i), 0.0 * 10.0 + 5.0, 1e-12) << "minh is 0";
    EXPECT_NEAR(rc.CI_Upper_No_Constraint(i), (h + z * s) * 10.0 + 5.0, 1e-12);
    // The unconstrained bound is not cut off at height 0: -0.094 x 10 + 5 = 4.06, below the
    // offset.
    EXPECT_NEAR(rc.CI_Lower_No_Constraint(i), (h - z * s) * 10.0 + 5.0, 1e-12);
    // The stored heights serve both signs; the factor and offset are applied when a time is asked
    // for, so nothing is computed again.
    rc.TimeFactor = rc.MinTimeFactor = rc.MaxTimeFactor = -10.0;
    rc.TimeOffset = 2020.0;
    EXPECT_NEAR(rc.GetDivTime(i), 2018.0, 1e-12);
    EXPECT_NEAR(rc.CI_Upper(i), 2020.0, 1e-12) << "the lower relative bound is the later date";
    // The greatest height gives the earliest date: 2020 - 4.94 = 2015.06.
    EXPECT_NEAR(rc.CI_Lower(i), (h + z * s) * -10.0 + 2020.0, 1e-12);
    // A height below 0 gives a date after the offset: 2020 + 0.94 = 2020.94.
    EXPECT_NEAR(rc.CI_Upper_No_Constraint(i), (h - z * s) * -10.0 + 2020.0, 1e-12);
    EXPECT_NEAR(rc.CI_Lower_No_Constraint(i), (h + z * s) * -10.0 + 2020.0, 1e-12);
}
