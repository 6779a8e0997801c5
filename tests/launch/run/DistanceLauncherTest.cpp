/*
 * Tests the steps around the distance engines one at a time, mostly on small matrices filled by
 * hand. The selection and randomness tests start with differences and variances and overwrite them
 * in place with probabilities and statistics. Other tests cover how a call's kind, title, template
 * and row names are chosen, how variances become standard errors, and which engine the options
 * lead to. The last one drives the progress reporter with a clock of its own. Cells holding
 * -214748364 or -214748365 stand for pairs that could not be computed and have to pass through
 * unchanged.
 */
#include "launch/run/DistanceLauncher.h"

#include "ErrorMessageOf.h"
#include "NullProgressView.h"
#include "ReferenceTable.h"

#include "distance/AminoDist.h"
#include "distance/DistProgress.h"
#include "distance/NucDist.h"
#include "distance/SynNonsynDist.h"
#include "foundation/ErrorMessages.h"
#include "foundation/RuntimeProgress.h"
#include "foundation/VexaStatTests.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

TDistPack PackWith(std::initializer_list<TDistType> ATypes)
{
    TDistPack pack;
    for (TDistType t : ATypes)
        pack.AddType(t);
    return pack;
}

// Finds the hypothesis by the name DistTypeName gives it, so the reference table must use exactly
// those names. An unknown name is recorded as a failure, and the neutral test is returned just so
// that the caller can go on.
TDistType HypothesisNamed(const QString &AName)
{
    for (TDistType t : {gdNeutralEvolTest, gdPosSelTest, gdPurifySelTest}) {
        if (DistTypeName(t) == AName)
            return t;
    }
    ADD_FAILURE() << AName.toStdString();
    return gdNeutralEvolTest;
}

} // namespace

TEST(SelectionZTest, MatchesRsStudentTail)
{
    // The five columns are hypothesis, difference, variance, expected statistic and expected
    // probability. The row starting with "hypothesis" is the header.
    for (const QStringList &row : ReadReferenceTable("launch/ztest_references.tsv", 5)) {
        if (row[0] == "hypothesis")
            continue;
        // Passed by reference: it goes in as the variance and comes back as the Z statistic, so it
        // can be compared with the fourth column only after the call.
        double v = row[2].toDouble();
        const double p = SelectionZTestProbability(row[1].toDouble(), v, HypothesisNamed(row[0]));
        EXPECT_NEAR(v, row[3].toDouble(), 1e-12) << row.join(' ').toStdString();
        // The absolute part of the tolerance dominates for small probabilities. At p = 0.04 the
        // limit is 4e-7 + 5e-6 = 5.4e-6.
        EXPECT_NEAR(p, row[4].toDouble(), 1e-5 * row[4].toDouble() + 5e-6)
            << row.join(' ').toStdString();
    }
}

TEST(SelectionZTest, EdgeCases)
{
    // P and S are the expected probability and statistic. The statistic is X / sqrt(V), so -0.05
    // with variance 0.0001 gives -0.05 / 0.01 = -5, and a sign against the hypothesis gives
    // probability 1. With no variance the division is impossible, and a difference other than zero
    // yields the fixed statistic 1000 and probability 0.
    const struct
    {
        const char *Name;
        double X, V;
        TDistType Hypothesis;
        double P, S;
    } cases[] = {
        {"no difference", 0.0, 0.3, gdPosSelTest, 1.0, 0.0},
        {"no difference, two tails", 0.0, 0.3, gdNeutralEvolTest, 1.0, 0.0},
        {"neutrality without variance", 0.02, 0.0, gdNeutralEvolTest, 0.0, 1000.0},
        {"positive selection against the sign", -0.05, 0.0001, gdPosSelTest, 1.0, -5.0},
        {"uncomputable pair", -214748364.0, -214748364.0, gdPosSelTest, -214748364.0, -214748364.0},
    };
    for (const auto &c : cases) {
        // A copy, because the call overwrites its variance argument.
        double v = c.V;
        EXPECT_EQ(SelectionZTestProbability(c.X, v, c.Hypothesis), c.P) << c.Name;
        EXPECT_DOUBLE_EQ(v, c.S) << c.Name;
    }
}

TEST(SelectionZTest, WalksTheLowerTriangleOnly)
{
    TDoubleMatrix d = NewDistMatrix(3, false), v = NewDistMatrix(3, false);
    // The expected statistics are 0.02 / 0.01 = 2 for this pair and -0.01 / 0.02 = -0.5 for
    // [2][1], whose sign is against the hypothesis and so gives probability 1.
    d[1][0] = 0.02;
    v[1][0] = 0.0001;
    d[2][0] = -214748365.0;
    v[2][0] = -214748365.0;
    d[2][1] = -0.01;
    v[2][1] = 0.0004;
    d[1][1] = 7.0; // the diagonal is not a pair
    ApplySelectionZTest(d, v, gdPurifySelTest);
    EXPECT_DOUBLE_EQ(v[1][0], 2.0);
    EXPECT_DOUBLE_EQ(d[2][0], -214748365.0);
    EXPECT_DOUBLE_EQ(d[2][1], 1.0);
    EXPECT_DOUBLE_EQ(v[2][1], -0.5);
    EXPECT_EQ(d[1][1], 7.0);
}

TEST(TestRandomness, GivesOneTailedProbabilitiesAndStatistics)
{
    TDoubleMatrix d = NewDistMatrix(3, false), v = NewDistMatrix(3, false);
    d[1][0] = 0.04;
    v[1][0] = 0.0001; // t = 4
    d[2][0] = -0.01;
    v[2][0] = 0.0001; // t = -1
    // Its variance is left as NewDistMatrix made it, the same state that raises the error for z
    // below. The marker therefore has to be recognised before the variance is looked at.
    d[2][1] = -214748364.0;
    ApplyTestRandomness(d, v);
    // One tail is half of the two-tailed value. A negative difference gets probability 1 instead,
    // and its statistic is stored without the sign, so t = -1 becomes 1, unlike in the Z test,
    // which keeps the sign.
    EXPECT_DOUBLE_EQ(d[1][0], 0.5 * TTestPValue120(4.0));
    EXPECT_DOUBLE_EQ(v[1][0], 4.0);
    EXPECT_EQ(d[2][0], 1.0);
    EXPECT_DOUBLE_EQ(v[2][0], 1.0);
    EXPECT_EQ(d[2][1], -214748364.0);

    TDoubleMatrix z = NewDistMatrix(2, false), zv = NewDistMatrix(2, false);
    z[1][0] = 0.1;
    EXPECT_EQ(ErrorMessageOf([&] { ApplyTestRandomness(z, zv); }), "MyV variable is somehow zero");
    // Group-sized holders are walked by their own size.
    TDoubleMatrix small = NewDistMatrix(2, false), smallv = NewDistMatrix(2, false);
    small[1][0] = 0.01;
    smallv[1][0] = 0.0001;
    ApplyTestRandomness(small, smallv);
    EXPECT_DOUBLE_EQ(smallv[1][0], 1.0);
}

TEST(DistanceCall, KindTitleAndTemplate)
{
    bool test = false;
    // A call that is not a selection test keeps its kind and leaves the flag false.
    EXPECT_EQ(DistanceCallKind(dtdoNetGroupMean, PackWith({gdPairwise}), test), dtdoNetGroupMean);
    EXPECT_FALSE(test);
    // For a selection test the kind comes from the scope in the pack, here the overall mean, and
    // the flag records that a test was asked for.
    EXPECT_EQ(
        DistanceCallKind(dtdoSelectionZTest, PackWith({gdOverallMean, gdZSelectionTest}), test),
        dtdoOverallMean);
    EXPECT_TRUE(test);
    EXPECT_EQ(DistanceCallKind(dtdoSelectionExactTest, PackWith({gdPairwise, gdExactTest}), test),
              dtdoPairwiseDist);
    EXPECT_EQ(DistanceCallKind(dtdoSelectionZTest, PackWith({gdWithinGroupMean}), test),
              dtdoWithinGroupMean);
    EXPECT_FALSE(ErrorMessageOf([&] {
                     DistanceCallKind(dtdoSelectionZTest, PackWith({gdZSelectionTest}), test);
                 }).isEmpty());

    const TDistPack pos = PackWith({gdPairwise, gdZSelectionTest, gdPosSelTest});
    // The pack is the same in the next calls; the flag alone decides whether the title names the
    // test or the distances.
    EXPECT_EQ(DistanceCallTitle(dtdoPairwiseDist, true, pos), ": Z-Test of Positive Selection");
    EXPECT_EQ(DistanceCallTitle(dtdoPairwiseDist, false, pos), ": Pairwise Distances");
    EXPECT_EQ(DistanceCallTitle(dtdoPropOfInterPopDiversity, false, pos),
              ": Coefficient of Differentiation");
    EXPECT_EQ(DistanceCallTitle(dtdoPairwiseDist, true, PackWith({gdExactTest})),
              ": Test Selection: Fisher's Exact Test");
    EXPECT_EQ(DistanceCallTemplate(true, pos), "Codon_based_Z_test.htm");
    EXPECT_EQ(DistanceCallTemplate(true, PackWith({gdExactTest})), "Fishers_Exact_Test.htm");
    EXPECT_EQ(DistanceCallTemplate(false, pos), "Distance_Matrix.htm");
}

TEST(DistanceCall, GroupRowsAreNamedAfterTheirFirstMember)
{
    // Group 1's members come before group 0's and are interleaved with group 2.
    const std::vector<int> groups = {1, 2, 1, 0, 2, 0};
    const QStringList names = {"north", "east", "north", "south", "east", "south"};
    // Rows are ordered by group number, not by first appearance. Group 0 is first met at taxon 3,
    // "south", group 1 at taxon 0, "north", and group 2 at taxon 1, "east".
    EXPECT_EQ(GroupRowNames(3, groups, names), (QStringList{"south", "north", "east"}));
}

TEST(DistanceCall, StandardErrorsFromVariances)
{
    TDoubleMatrix v = NewDistMatrix(3, false);
    v[1][0] = 0.04;
    v[2][0] = -214748364.0;
    v[2][1] = 0.0;
    // Works in place: 0.04 becomes 0.2, zero stays zero, and the marker is kept, since the square
    // root of a negative number would turn it into NaN. The diagonal is set to -1.
    LowerVariancesToStdErrors(v);
    EXPECT_DOUBLE_EQ(v[1][0], 0.2);
    EXPECT_EQ(v[2][0], -214748364.0);
    EXPECT_EQ(v[2][1], 0.0);
    EXPECT_EQ(v[0][0], -1.0);
    EXPECT_EQ(v[2][2], -1.0);
}

TEST(DistanceCall, EngineFollowsTheDataKindOfTheOptions)
{
    // Packs as the options dialog makes them; those of coding data also hold gdThreeNuc.
    const struct
    {
        const char *Type;
        const char *Method;
        bool Coding;
        const char *Engine;
    } cases[] = {
        {"Nucleotide", "Kimura 2-parameter model", false, "nucleotide"},
        {"Nucleotide", "Kimura 2-parameter model", true, "nucleotide"},
        {"Syn-Nonsynonymous", "Nei-Gojobori method (Jukes-Cantor)", true, "codon"},
        {"Syn-Nonsynonymous", "Modified Nei-Gojobori method (Jukes-Cantor)", true, "codon"},
        {"Amino acid", "Poisson model", true, "amino"},
        {"Amino acid", "Poisson model", false, "amino"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.Type) + (c.Coding ? " coding" : ""));
        // Built through SetupFromOptions so that the coding flag has its real effect on the pack.
        // A nucleotide or amino acid model on coding data must still get its own engine and not
        // the codon one.
        TDistPack pack;
        pack.SetupFromOptions(dtdoPairwiseDist,
                              {QStringLiteral("Substitutions Type=") + c.Type,
                               QStringLiteral("Model/Method=") + c.Method},
                              c.Coding);
        std::unique_ptr<TSeqDistBase> engine;
        EXPECT_EQ(ErrorMessageOf(
                      [&] { engine = NewDistanceEngine(pack, QString(64, QLatin1Char('K'))); }),
                  "<no error>");
        // A dynamic_cast of a null pointer gives null, so an engine that was not created ends up
        // as "none" and fails the comparison instead of crashing.
        const std::string kind = dynamic_cast<TNucDist *>(engine.get())         ? "nucleotide"
                                 : dynamic_cast<TSynNonsynDist *>(engine.get()) ? "codon"
                                 : dynamic_cast<TAminoDist *>(engine.get())     ? "amino"
                                                                                : "none";
        EXPECT_EQ(kind, c.Engine);
    }
}

namespace {

// A progress window that counts how often its events are processed.
class TCountingView : public TNullProgressView
{
public:
    void ProcessMessages() override { ++Processed; }
    int Processed = 0;
};

} // namespace

// The distance engines run in the main thread, where Stop is seen only
// while the window's events are processed: every report that has waited
// 150 ms processes them, whether or not its percent moved the bar.
TEST(DistanceCall, ReportsLetTheWindowsStopBeSeen)
{
    // The test's own clock, in milliseconds, so nothing has to wait. Both now and view are
    // captured by reference and must therefore be declared before progress.
    qint64 now = 0;
    TCountingView *view = nullptr;
    TRuntimeProgress progress(
        nullptr,
        [&view](TRuntimeProgress &, QObject *) {
            auto v = std::make_unique<TCountingView>();
            // Ownership goes to progress; this plain pointer is kept just to read the counter and
            // is valid while progress holds the view.
            view = v.get();
            return v;
        },
        [&now] { return now; });
    const TDistRunProgress reporter(progress);
    for (int k = 1; k <= 10; ++k) {
        now += TRuntimeProgress::RedrawIntervalMs;
        // The first four reports repeat 7 percent and the other six run from 12 to 17. Each comes
        // one full interval after the last, so all ten must process events, moved bar or not.
        reporter.Reporter()->Progress(k < 5 ? 7 : 7 + k);
    }
    EXPECT_EQ(view->Processed, 10);
    now += 10;
    // The percent jumps from 17 to 30 after only 10 ms, yet the count stays at 10: elapsed time
    // decides, not progress made.
    reporter.Reporter()->Progress(30);
    EXPECT_EQ(view->Processed, 10) << "at most every 150 ms";
}
