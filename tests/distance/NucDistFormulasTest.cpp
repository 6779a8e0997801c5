// The nucleotide pair formulas on hand-made count tables: the identities
// between models, the thresholds at which a pair stops being computable,
// and the measures without a peer program.
#include "distance/NucDistFormulas.h"
#include "distance/NucPairCounts.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The base codes as the count tables index them. Transitions are therefore the pairs (0,3), A with
// G, and (1,2), T with C; the other four unequal pairs are transversions.
constexpr int A = 0, T = 1, C = 2, G = 3;

// A pair table from the counts of the ten unordered base pairs, split
// evenly between the two orders (odd counts put the extra site first).
TNucPairCounts Counts(std::initializer_list<std::tuple<int, int, int>> ACells)
{
    TNucPairCounts c;
    for (auto [x, y, n] : ACells) {
        if (x == y) {
            // Adds rather than assigns, so a cell listed twice counts with the sum of its entries.
            c.N[x][y] += n;
        } else {
            // For n = 25 this puts 13 sites at [x][y] and 12 at [y][x]. The two halves come to n
            // again, so an odd count loses no site to the integer division.
            c.N[x][y] += n - n / 2;
            c.N[y][x] += n / 2;
        }
    }
    // The totals such as L come from the cells, so this has to follow the last change of N.
    c.Finish();
    return c;
}

struct TOutcome
{
    TNucPairFailure Failure;
    double D, V;
};

// Runs one model on one table and returns all it gives, so that a test can compare failure,
// distance and variance in one line. An AAlpha of 0 stands for no gamma rates, and the variance is
// asked for in every call.
TOutcome Formula(const TNucPairCounts &ACounts, TDistType AModel, TDistType AComponent = gdNone,
                 double AAlpha = 0, bool AHetero = false)
{
    TNucFormulaOptions o;
    o.Model = AModel;
    o.Component = AComponent;
    o.AnalyticalVar = true;
    o.IsGamma = AAlpha > 0;
    o.Alpha = AAlpha;
    // The guard keeps an alpha of 0 out of the division; -1 then stands where no inverse exists.
    o.InvAlpha = AAlpha > 0 ? 1.0 / AAlpha : -1.0;
    o.IsHetero = AHetero;
    // NAN shows a value the formula did not write: it is near or equal to nothing, so a formula
    // that reports None but leaves D unset fails the comparison.
    TOutcome r{TNucPairFailure::None, NAN, NAN};
    r.Failure = NucPairDistance(ACounts, o, r.D, r.V);
    return r;
}

const TDistType Components[] = {gdNone, gdNucTsOnly, gdNucTvOnly, gdNucRatioTsTv};
// 0 runs the plain formulas and the other values the gamma forms, since Formula switches gamma on
// for a positive alpha.
const double Alphas[] = {0.0, 0.3, 1.0, 4.0};

// Tamura's h = 2 gc (1 - gc) is 1/2 at a G+C content of one half, which turns his formula into
// Kimura's: -1/2 ln(1 - 2P - Q) - 1/4 ln(1 - 2Q). The table has P = 90/990 and Q = 110/990, so
// both logarithms exist and contribute.
TEST(NucDistFormulas, TamuraAtHalfGCContentIsKimura)
{
    // G + C = A + T over both sequences; transitions and transversions both present.
    const TNucPairCounts c = Counts({{A, A, 200},
                                     {T, T, 190},
                                     {C, C, 180},
                                     {G, G, 220},
                                     {A, G, 40},
                                     {T, C, 50},
                                     {A, T, 30},
                                     {G, C, 20},
                                     {A, C, 25},
                                     {G, T, 35}});
    // Counts the G and C bases of both sequences, 0, 1 or 2 a site. Here that is 2 * (180 + 220 +
    // 20) + 40 + 50 + 25 + 35 = 990 of the 1980 bases, hence the 0.5 below. The check guards the
    // premise: with other cells the two models would rightly differ.
    double gc = 0;
    for (int x = 0; x < 4; ++x)
        for (int y = 0; y < 4; ++y)
            gc += ((x == G || x == C) + (y == G || y == C)) * c.N[x][y];
    ASSERT_DOUBLE_EQ(gc / (2 * c.L), 0.5);
    for (double alpha : Alphas)
        for (TDistType component : Components) {
            SCOPED_TRACE(testing::Message()
                         << "alpha " << alpha << " component " << int(component));
            const TOutcome k = Formula(c, gdKimura2para, component, alpha);
            const TOutcome t = Formula(c, gdTamura, component, alpha);
            ASSERT_EQ(k.Failure, TNucPairFailure::None);
            ASSERT_EQ(t.Failure, TNucPairFailure::None);
            EXPECT_NEAR(t.D, k.D, 1e-12);
            EXPECT_NEAR(t.V, k.V, 1e-12);
        }
}

// Each base occurs 2 * 200 + 40 + 30 + 30 = 500 times among the 2000 bases. With all frequencies
// 1/4 and 40 transitions of either kind, the two transition logarithms of Tamura-Nei become equal
// and join into the one of Kimura.
TEST(NucDistFormulas, TamuraNeiWithEqualFrequenciesIsKimura)
{
    // Every base a quarter of the sites and purine and pyrimidine transitions equal.
    const TNucPairCounts c = Counts({{A, A, 200},
                                     {T, T, 200},
                                     {C, C, 200},
                                     {G, G, 200},
                                     {A, G, 40},
                                     {T, C, 40},
                                     {A, T, 30},
                                     {G, C, 30},
                                     {A, C, 30},
                                     {G, T, 30}});
    for (double alpha : Alphas) {
        SCOPED_TRACE(alpha);
        const TOutcome k = Formula(c, gdKimura2para, gdNone, alpha);
        const TOutcome tn = Formula(c, gdTamuraNei, gdNone, alpha);
        ASSERT_EQ(tn.Failure, TNucPairFailure::None);
        EXPECT_NEAR(tn.D, k.D, 1e-12);
        EXPECT_NEAR(tn.V, k.V, 1e-12);
        // Tajima-Nei with gamma rates uses b = 1 - sum g^2 = 3/4: Jukes-Cantor.
        if (alpha > 0) {
            EXPECT_NEAR(Formula(c, gdTajimaNei, gdNone, alpha).D,
                        Formula(c, gdJukesCantor, gdNone, alpha).D, 1e-12);
        }
    }
}

TEST(NucDistFormulas, HeterogeneousFormsOfTwoEqualCompositions)
{
    // A table symmetric in its two sequences: both have the same composition,
    // so the forms that take the two compositions apart give the plain values.
    TNucPairCounts even;
    // Indexed by the codes A, T, C, G in both directions; cells[0][3] = 30 is A against G.
    const double cells[4][4] = {
        {200, 12, 9, 30}, {12, 180, 40, 7}, {9, 40, 150, 11}, {30, 7, 11, 220}};
    for (int x = 0; x < 4; ++x)
        for (int y = 0; y < 4; ++y)
            even.N[x][y] = cells[x][y];
    even.Finish();
    TNucPairCounts uneven = even;
    // Only one order of the pair grows, from 30 to 55, while G against A stays at 30. The first
    // sequence then has 276 A and the second 251, the first 268 G and the second 293.
    uneven.N[A][G] += 25; // the first sequence richer in A, the second in G
    uneven.Finish();
    struct TCase
    {
        TDistType Model;
        double Alpha;
    } cases[] = {
        {gdTamuraNei, 0}, {gdTamuraNei, 0.8}, {gdTamura, 0}, {gdTamura, 0.8}, {gdTajimaNei, 0.8}};
    for (const TCase &c : cases)
        for (TDistType component : Components) {
            // Tajima-Nei does not tell transitions from transversions, so only its whole distance
            // is compared.
            if (c.Model == gdTajimaNei && component != gdNone)
                continue;
            SCOPED_TRACE(testing::Message() << int(c.Model) << " alpha " << c.Alpha << " component "
                                            << int(component));
            const TOutcome plain = Formula(even, c.Model, component, c.Alpha);
            const TOutcome hetero = Formula(even, c.Model, component, c.Alpha, true);
            ASSERT_EQ(hetero.Failure, TNucPairFailure::None);
            EXPECT_NEAR(hetero.D, plain.D, 1e-12);
            EXPECT_TRUE(std::isnan(hetero.V)); // no analytical variance for these forms
            // Purine and pyrimidine contents stay equal, so only the transversional part may agree.
            if (component != gdNucTvOnly) {
                // The equalities above would also hold if the option were ignored. Demanding a
                // difference on the uneven table shows that the heterogeneous form was really
                // taken.
                EXPECT_GT(std::fabs(Formula(uneven, c.Model, component, c.Alpha, true).D -
                                    Formula(uneven, c.Model, component, c.Alpha).D),
                          1e-6);
            }
        }
}

TEST(NucDistFormulas, IdenticalSequencesAreAtDistanceZero)
{
    // All four bases are present on purpose: LogDet fails with a base absent, and Tamura fails
    // without G and C.
    const TNucPairCounts c = Counts({{A, A, 30}, {T, T, 20}, {C, C, 25}, {G, G, 25}});
    for (TDistType model : {gdPropDist, gdNoOfDiff, gdJukesCantor, gdKimura2para, gdTajimaNei,
                            gdTamura, gdTamuraNei, gdLogDet}) {
        SCOPED_TRACE(model);
        const TOutcome r = Formula(c, model);
        ASSERT_EQ(r.Failure, TNucPairFailure::None);
        EXPECT_NEAR(r.D, 0.0, 1e-12);
        // LogDet has no analytical variance, so there is no value here to compare with 0.
        if (model != gdLogDet) {
            EXPECT_NEAR(r.V, 0.0, 1e-12);
        }
    }
    // No differences: Tajima-Nei gives 0 even with a base absent.
    EXPECT_EQ(Formula(Counts({{A, A, 30}, {T, T, 20}, {C, C, 25}}), gdTajimaNei).D, 0.0);
}

// One table near a limit and the failure expected from it, None when the pair must still be
// computed. Name only labels a failing row in the test output, and an Alpha of 0 means no gamma
// rates.
struct TThresholdCase
{
    const char *Name;
    TNucPairCounts Counts;
    TDistType Model;
    double Alpha;
    TNucPairFailure Expected;
};

TEST(NucDistFormulas, PairsAtAndBeyondTheThresholds)
{
    // 10000 sites: p = 0.74 is computed and 0.745 not, although 1 - 4p/3 > 0;
    // w1 = 1 - 2P - Q = 0.01 is computed and 0.0099 not.
    const TThresholdCase cases[] = {
        {"JC p = 0.74", Counts({{A, A, 2600}, {A, C, 7400}}), gdJukesCantor, 0,
         TNucPairFailure::None},
        {"JC p = 0.745", Counts({{A, A, 2550}, {A, C, 7450}}), gdJukesCantor, 0,
         TNucPairFailure::JukesCantor},
        {"K2P w1 = 0.01", Counts({{A, A, 5050}, {A, G, 4950}}), gdKimura2para, 0,
         TNucPairFailure::None},
        {"K2P w1 = 0.0099", Counts({{A, A, 5049}, {A, G, 4951}}), gdKimura2para, 0,
         TNucPairFailure::Kimura},
        {"K2P w2 below 0.01", Counts({{A, A, 4960}, {A, T, 5040}}), gdKimura2para, 0,
         TNucPairFailure::Kimura},
        {"K2P gamma overflow", Counts({{A, A, 5100}, {A, G, 4900}}), gdKimura2para, 1e-3,
         TNucPairFailure::KimuraGamma},
        {"Tamura without G or C", Counts({{A, A, 50}, {T, T, 40}, {A, T, 10}}), gdTamura, 0,
         TNucPairFailure::TamuraGCContent},
        {"Tamura w1 below 0.01", Counts({{A, A, 5049}, {A, G, 4951}}), gdTamura, 0,
         TNucPairFailure::Tamura},
        {"Tamura-Nei without pyrimidines", Counts({{A, A, 50}, {G, G, 40}, {A, G, 10}}),
         gdTamuraNei, 0, TNucPairFailure::TamuraNei},
        {"Tamura-Nei w1 below 0.01",
         Counts({{A, A, 10}, {G, G, 10}, {A, G, 30}, {T, T, 40}, {C, C, 40}}), gdTamuraNei, 0,
         TNucPairFailure::TamuraNei},
        {"Tajima-Nei p/b above 0.99", Counts({{A, C, 60}, {G, T, 40}}), gdTajimaNei, 0,
         TNucPairFailure::TajimaNei},
        {"LogDet with a base absent", Counts({{A, A, 40}, {T, T, 30}, {C, C, 30}, {A, T, 5}}),
         gdLogDet, 0, TNucPairFailure::LogDet},
    };
    for (const TThresholdCase &c : cases) {
        SCOPED_TRACE(c.Name);
        const TOutcome r = Formula(c.Counts, c.Model, gdNone, c.Alpha);
        EXPECT_EQ(r.Failure, c.Expected);
        // D means something only when no failure was reported, so the failing rows are not asked
        // for one.
        if (c.Expected == TNucPairFailure::None) {
            EXPECT_TRUE(std::isfinite(r.D) && r.D > 0);
        }
    }
}

// Several failures share a code, such as 4509 for both Kimura forms and 4518 for both Tamura ones,
// so the message is what tells them apart. Codes and texts are compared literally; a changed word
// breaks this test.
TEST(NucDistFormulas, FailuresCarryTheirCodesAndMessages)
{
    struct TCase
    {
        TNucPairFailure Failure;
        int Code;
        const char *Message;
    } cases[] = {
        {TNucPairFailure::BadCode, 1, "Improperly reading in FSequences."},
        {TNucPairFailure::JukesCantor, 4508, "Jukes-Cantor distance incalculable."},
        {TNucPairFailure::Kimura, 4509, "Kimura (1980) distance incalculable."},
        {TNucPairFailure::KimuraGamma, 4509,
         "Kimura (1980) distance incalculable. Please check your option parameters."},
        {TNucPairFailure::TajimaNei, 4517, "Tajima-Nei distance incalculable."},
        {TNucPairFailure::TamuraGCContent, 4518, "G+C content is 0% or 100% for a given pair."},
        {TNucPairFailure::Tamura, 4518, "Tamura-distance incalculable for some pairs."},
        {TNucPairFailure::TamuraNei, 4519, "Tamura-Nei distance could not be computed"},
        {TNucPairFailure::LogDet, 4520, "LogDet distance could not be computed"},
        {TNucPairFailure::DisparityWithWeights, 4523,
         "Disparity Index Test cannot have FreqTable non-nil."},
    };
    for (const TCase &c : cases) {
        EXPECT_EQ(NucPairFailureCode(c.Failure), c.Code);
        EXPECT_EQ(NucPairFailureMessage(c.Failure, 3, 1), QString::fromLatin1(c.Message));
    }
    // The indices handed in count from 0 and the message counts from 1, so the pair 3, 1 is shown
    // as (4,2).
    const QString noSites = NucPairFailureMessage(TNucPairFailure::NoCommonSites, 3, 1);
    EXPECT_EQ(NucPairFailureCode(TNucPairFailure::NoCommonSites), 4511);
    EXPECT_TRUE(noSites.startsWith(
        QStringLiteral("No common sites were found for the sequence pair (4,2). If you")));
    EXPECT_TRUE(noSites.endsWith(
        QStringLiteral("look for the word \"n/c\" in place of the pairwise distance value.")));
}

TEST(NucDistFormulas, CountsOfDifferencesAndTheirParts)
{
    // A with G and T with C give 6 + 4 = 10 transitions, A with T and G with C give 3 + 2 = 5
    // transversions. Together they are the 15 differences, and their ratio is 2.
    const TNucPairCounts c = Counts({{A, A, 50},
                                     {T, T, 40},
                                     {C, C, 30},
                                     {G, G, 20},
                                     {A, G, 6},
                                     {T, C, 4},
                                     {A, T, 3},
                                     {G, C, 2}});
    EXPECT_DOUBLE_EQ(Formula(c, gdNoOfDiff).D, 15);
    EXPECT_DOUBLE_EQ(Formula(c, gdNoOfDiff, gdNucTsOnly).D, 10);
    EXPECT_DOUBLE_EQ(Formula(c, gdNoOfDiff, gdNucTvOnly).D, 5);
    // The ratio is not scaled: it is the p-distance ratio.
    EXPECT_DOUBLE_EQ(Formula(c, gdNoOfDiff, gdNucRatioTsTv).D,
                     Formula(c, gdPropDist, gdNucRatioTsTv).D);
    EXPECT_DOUBLE_EQ(Formula(c, gdPropDist, gdNucRatioTsTv).D, 2.0);
    // "All" is the whole distance; a component no formula knows is a failure, not a stale value.
    EXPECT_DOUBLE_EQ(Formula(c, gdKimura2para, gdAll).D, Formula(c, gdKimura2para).D);
    EXPECT_EQ(Formula(c, gdKimura2para, gdNucSeparateTsTv).Failure,
              TNucPairFailure::UnknownComponent);
    EXPECT_EQ(Formula(c, gdHKY).Failure, TNucPairFailure::UnknownModel);
}

TEST(NucDistFormulas, RatiosWithoutTransversionsAreNotComputable)
{
    const TNucPairCounts c =
        Counts({{A, A, 50}, {T, T, 40}, {C, C, 30}, {G, G, 20}, {A, G, 6}, {T, C, 4}});
    // With 10 transitions and no transversion the ratio would divide by 0, so each of these models
    // has to report the failure instead of an infinite value.
    for (TDistType model : {gdPropDist, gdKimura2para, gdTamura})
        EXPECT_EQ(Formula(c, model, gdNucRatioTsTv).Failure, TNucPairFailure::RatioNoTransversions)
            << model;
    // The plain Tamura-Nei ratio lifts a negative transition part to 0 and gives 0.
    const TNucPairCounts noTs =
        Counts({{A, A, 50}, {T, T, 40}, {C, C, 30}, {G, G, 20}, {A, T, 6}, {G, C, 4}});
    // Purines are half of the bases here, P = 0 and Q = 10/150. The transition part is then
    // proportional to 2 ln(1 - 2Q) - 4 ln(1 - Q) = -0.286 + 0.276, just below 0. Without the lift
    // to 0 the ratio would come out slightly negative.
    const TOutcome r = Formula(noTs, gdTamuraNei, gdNucRatioTsTv);
    EXPECT_EQ(r.Failure, TNucPairFailure::None);
    EXPECT_EQ(r.D, 0.0);
}

TEST(NucDistFormulas, TwoStateExpressionDistances)
{
    // States A and T; a C site counts in L only.
    const TNucPairCounts c = Counts({{A, A, 4}, {T, T, 3}, {A, T, 3}, {C, C, 2}});
    // The states A and T share 4 + 3 + 3 = 10 sites, 3 of them different. Dividing by L = 12,
    // which includes the C sites, would give 0.25 instead.
    EXPECT_DOUBLE_EQ(Formula(c, gdEmbryoWhole).D, 0.3);
    EXPECT_DOUBLE_EQ(Formula(c, gdEmbryoExpression).D, 3.0 / 9.0);
    // The weighted form is the plain mean of the two values above, about 0.3167.
    EXPECT_DOUBLE_EQ(Formula(c, gdEmbryoWtd).D, (0.3 + 3.0 / 9.0) / 2);
    EXPECT_EQ(Formula(Counts({{T, T, 5}}), gdEmbryoExpression).D, 0.0);
    // Without a site in the states A and T the divisor would be 0, which has a failure of its own.
    EXPECT_EQ(Formula(Counts({{C, C, 5}}), gdEmbryoWhole).Failure,
              TNucPairFailure::TwoStateNoSites);
}

TEST(NucDistFormulas, DeterminantOfFourByFour)
{
    const double m[4][4] = {{2, 1, 0, 3}, {1, 0, 2, 1}, {4, 1, 1, 0}, {0, 2, 1, 1}};
    EXPECT_NEAR(Determinant4x4(m), -48.0, 1e-12); // numpy.linalg.det gives -48
    const double zeroRow[4][4] = {{1, 2, 3, 4}, {0, 0, 0, 0}, {1, 0, 0, 1}, {0, 1, 1, 0}};
    EXPECT_EQ(Determinant4x4(zeroRow), 0.0);
}

TEST(NucDistFormulas, PairCountsWithWeightsAndBadCodes)
{
    // Code 4 is a site without a usable base. The weights leave A-A once, T-T three times, G-G
    // twice and A-C once, so L = 1 + 3 + 2 + 1 = 7 and the A-C site is the single difference.
    const std::uint8_t s1[] = {0, 1, 2, 3, 4, 0};
    const std::uint8_t s2[] = {0, 1, 3, 3, 0, 2};
    const int w[] = {1, 3, 0, 2, 5, 1};
    TNucPairCounts c;
    ASSERT_TRUE(CountNucPairs(s1, s2, w, 6, c));
    EXPECT_EQ(c.L, 7); // weight 0 left out, the site with code 4 left out, weight 3 thrice
    EXPECT_EQ(c.Nd, 1);
    EXPECT_EQ(c.N[T][T], 3);
    // Code 5 lies outside the range 0 to 4, so the count is refused rather than the site skipped.
    const std::uint8_t bad[] = {0, 5, 2, 3, 4, 0};
    EXPECT_FALSE(CountNucPairs(bad, s2, nullptr, 6, c));

    // The bit planes give the unweighted counts of the plain loop.
    std::vector<std::uint8_t> x(200), y(200);
    // The pairs repeat every five sites as (0,1), (2,4), (4,2), (1,0), (3,3), so 80 of the 200
    // sites hold a code 4 and must drop out of both counts.
    for (int k = 0; k < 200; ++k) {
        x[k] = static_cast<std::uint8_t>((k * 7) % 5);
        y[k] = static_cast<std::uint8_t>((k * 3 + 1) % 5);
    }
    TNucBitPlanes planes;
    ASSERT_TRUE(planes.Build({x.data(), y.data()}, 200));
    TNucPairCounts byPlanes, byLoop;
    // Sequence 1 of the planes is y and comes first here, so the plain loop below is given y first
    // as well.
    planes.Count(1, 0, byPlanes);
    ASSERT_TRUE(CountNucPairs(y.data(), x.data(), nullptr, 200, byLoop));
    for (int a = 0; a < 4; ++a)
        for (int b = 0; b < 4; ++b)
            EXPECT_EQ(byPlanes.N[a][b], byLoop.N[a][b]);
}

} // namespace
