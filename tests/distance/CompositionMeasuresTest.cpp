// Composition measures and the disparity index test, through the kernel and
// through the nucleotide engine's pair path.
#include "distance/CompositionMeasures.h"
#include "distance/NucDist.h"
#include "foundation/ErrorMessages.h"
#include "foundation/VexaRandom.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Without weights the kernel gets a null pointer and counts each site once; otherwise AWeights
// needs one entry per site of A.
double Measure(const QString &A, const QString &B, TDistType AComponent,
               const std::vector<int> &AWeights = {})
{
    const auto a = NucleotideCodesOf(A), b = NucleotideCodesOf(B);
    TCompositionScratch scratch;
    return CompositionMeasure(4, a.data(), b.data(), AWeights.empty() ? nullptr : AWeights.data(),
                              static_cast<int>(a.size()), 4, AComponent, scratch);
}

TEST(CompositionMeasures, MeasuresOfTwoCompositions)
{
    // Counts A 3 C 1 against A 1 C 3 (G and T absent, the gap left out).
    const QString x = QStringLiteral("AAAC-"), y = QStringLiteral("ACCCA");
    // The counts of A and C each differ by 2, so half the sum of squares is 4. The other measures
    // use the proportions 0.75 and 0.25 instead of the counts.
    EXPECT_DOUBLE_EQ(Measure(x, y, gdNone), 0.5 * (4 + 4));
    EXPECT_DOUBLE_EQ(Measure(x, y, gdManhattanDist), 0.5 * (0.5 + 0.5));
    EXPECT_DOUBLE_EQ(Measure(x, y, gdBhattacharyaDist), 0.5 * (0.5 / 1.0 + 0.5 / 1.0));
    EXPECT_DOUBLE_EQ(Measure(x, y, gdRogersDist), std::sqrt(0.5 * (0.25 + 0.25)));
    // Two bases are present, each adding sqrt(0.75 * 0.25) = 0.433, which gives 0.134.
    EXPECT_DOUBLE_EQ(Measure(x, y, gdNei1983Dist), 1.0 - 2 * std::sqrt(0.75 * 0.25));
    // Two differences: the disparity measure takes them off, never below 0.
    EXPECT_DOUBLE_EQ(Measure(x, y, gdAlleleDisparityIndex), 4.0 - 2.0);
    // Both sequences have one of each base, so the composition part is 0, while all four sites
    // differ. 0 - 4 is cut off at 0.
    EXPECT_DOUBLE_EQ(
        Measure(QStringLiteral("ACGT"), QStringLiteral("TGCA"), gdAlleleDisparityIndex), 0.0);
    // Weights count a site that many times.
    EXPECT_DOUBLE_EQ(Measure(QStringLiteral("AC"), QStringLiteral("AA"), gdNone, {1, 3}),
                     0.5 * (9 + 9));
}

// Keeps the sequences and matrices next to the engine that holds their addresses. They are
// declared before it and so are destroyed after it; a copied TEngine would still point into the
// original. The constructor overrides DistModel and VarType, whatever the options say.
struct TEngine
{
    std::vector<std::vector<std::uint8_t>> Seqs;
    TDoubleMatrix D = NewDistMatrix(2, false), V = NewDistMatrix(2, false);
    TNucDist Engine;
    TEngine(const QString &A, const QString &B, TDistOptions AOptions)
    {
        Seqs = {NucleotideCodesOf(A), NucleotideCodesOf(B)};
        AOptions.DistModel = gdNoOfDiff;
        AOptions.VarType = gdMonteCarloTest;
        Engine.SetDistOptions(AOptions);
        Engine.SetSequences(&Seqs);
        Engine.SetNoOfSites(static_cast<int>(Seqs[0].size()));
        Engine.SetDistMatrix(&D);
        Engine.SetVarMatrix(&V);
    }
    void Run() { Engine.ComputeDistances(); }
};

// The callers switch on one of the three flags at a time. The fixed seed makes the simulated
// probability repeatable.
TDistOptions With(bool ATest, bool AIndex, bool AComposition)
{
    TDistOptions o;
    o.DisparityIndexTest = ATest;
    o.DisparityIndex = AIndex;
    o.CompositionDistance = AComposition;
    o.BootReps = 200;
    o.RandSeed = 3;
    return o;
}

TEST(CompositionMeasures, PairsWithoutDifferenceOrWithTheSameComposition)
{
    struct TCase
    {
        const char *Name;
        QString A, B;
    } cases[] = {
        {"identical", QStringLiteral("AACGTTGCAA"), QStringLiteral("AACGTTGCAA")},
        {"same composition, other order", QStringLiteral("AACGTTGCAA"),
         QStringLiteral("CAAGTTGAAC")},
    };
    // In the second case four sites differ although the base counts agree, so the index is 0 by
    // being cut off, not for lack of differences.
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        TEngine composition(c.A, c.B, With(false, false, true));
        composition.Run();
        EXPECT_EQ(composition.D[1][0], 0.0);
        TEngine index(c.A, c.B, With(false, true, false));
        index.Run();
        EXPECT_EQ(index.D[1][0], 0.0);
        TEngine test(c.A, c.B, With(true, false, false));
        test.Run();
        // For the test, D receives the probability and V the statistic. An index of 0 is no
        // evidence of unlike patterns, hence probability 1.
        EXPECT_EQ(test.D[1][0], 1.0);
        EXPECT_EQ(test.V[1][0], 0.0);
    }
    // Compositions that differ but no site that does: both measures 0.
    TEngine shifted(QStringLiteral("AAAA----"), QStringLiteral("----CCCC"),
                    With(false, false, true));
    // Needed to get InvalidDist in the matrix; with abort on, a pair without common sites raises
    // an error.
    shifted.Engine.SetAbortOnFailure(false);
    shifted.Run();
    EXPECT_EQ(shifted.D[1][0], TSeqDistBase::InvalidDist); // no common site
}

TEST(CompositionMeasures, DisparityIndexTestOfUnlikeCompositions)
{
    // 40 sites, A-rich against C-rich: an index far beyond chance.
    const QString a = QStringLiteral("AAAAAAAAAAAAAAAAAAAAAAAAAAACGTACGTACGTAC");
    const QString b = QStringLiteral("CCCCCCCCCCCCCCCCCCCCCCCCCCACGTACGTACGTAC");
    TEngine test(a, b, With(true, false, false));
    test.Run();
    // Composition distance 0.5 * (26^2 + 26^2) = 676, 26 differences: index (676 - 26) / 40.
    EXPECT_DOUBLE_EQ(test.V[1][0], 650.0 / 40.0);
    EXPECT_LT(test.D[1][0], 0.05);
    // The same seed gives the same probability.
    TEngine again(a, b, With(true, false, false));
    again.Run();
    EXPECT_EQ(again.D[1][0], test.D[1][0]);

    // Asked for alone, the index goes to D; it must equal the statistic that the test put into V.
    TEngine index(a, b, With(false, true, false));
    index.Run();
    EXPECT_DOUBLE_EQ(index.D[1][0], 650.0 / 40.0);
    TEngine composition(a, b, With(false, false, true));
    composition.Run();
    // The composition distance is also divided by the 40 sites, but the 26 differences are not
    // taken off: 16.9 against an index of 16.25.
    EXPECT_DOUBLE_EQ(composition.D[1][0], 676.0 / 40.0);
}

TEST(CompositionMeasures, DisparityIndexTestRefusesSiteWeights)
{
    TEngine test(QStringLiteral("AACGT"), QStringLiteral("ACCGT"), With(true, false, false));
    // Set outside the try block: the table itself is accepted, and the refusal comes when the run
    // starts.
    test.Engine.SetFreqTable({1, 1, 2, 1, 1});
    try {
        test.Run();
        FAIL() << "no error";
    } catch (const EVexaError &e) {
        EXPECT_EQ(e.message(),
                  QStringLiteral("Disparity Index Test cannot have FreqTable non-nil."));
    }
}

TEST(CompositionMeasures, KernelWithoutDifferencesOrWithAnObservedIndexOfZero)
{
    const auto a = NucleotideCodesOf(QStringLiteral("AACG")),
               b = NucleotideCodesOf(QStringLiteral("AACG"));
    TCompositionScratch scratch;
    // The three calls share one generator, which is harmless as none of the expected results
    // depends on the numbers drawn.
    TRan1Generator random(1);
    // The first argument is the number of differences. With 0 the result is probability 1 and
    // statistic 0, even though an index of 2.0 is passed in.
    const TDisparityTestResult none =
        DisparityIndexTestOf(0, 4, 4, 2.0, a.data(), b.data(), 4, 4, 10, random, scratch);
    EXPECT_EQ(none.Probability, 1.0);
    EXPECT_EQ(none.Statistic, 0.0);
    const TDisparityTestResult zero =
        DisparityIndexTestOf(1, 4, 4, 0.0, a.data(), b.data(), 4, 4, 10, random, scratch);
    EXPECT_EQ(zero.Probability, 1.0);
    // The two site counts disagree, 3 against 4, and this is reported through SiteMismatch instead
    // of an exception.
    const TDisparityTestResult mismatch =
        DisparityIndexTestOf(1, 3, 4, 2.0, a.data(), b.data(), 4, 4, 10, random, scratch);
    EXPECT_TRUE(mismatch.SiteMismatch);
}

TEST(CompositionMeasures, IdentityBeyondComposition)
{
    // Unweighted base counts of both sequences: A 5, C 3 of 8; 3 of 4 sites identical.
    TDistOptions o;
    // The constructor changes its own copy of the options, so o is untouched here. The options
    // must be set a second time because the constructor forces another model and variance type.
    TEngine run(QStringLiteral("AACA"), QStringLiteral("AACC"), o);
    o.DistModel = gdTestRandom;
    o.VarType = gdNone;
    run.Engine.SetDistOptions(o);
    run.Run();
    // The squared frequencies sum to 34/64 = 0.53125, the identity expected from composition
    // alone; 0.75 minus that leaves 0.21875.
    EXPECT_DOUBLE_EQ(run.D[1][0], 0.75 - (25.0 / 64 + 9.0 / 64));
}

} // namespace
