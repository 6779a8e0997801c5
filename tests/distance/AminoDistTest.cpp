/*
 * Checks the amino-acid distance engine and the model tables behind it. The table test works on
 * the raw numbers, while most engine tests go through Compute, which wires options, residue codes,
 * site count and result matrix into a new TAminoDist, runs it and returns the filled matrix.
 * Expected values come from closed formulas, from protdist's output, or from a second run with
 * another thread count or a copied engine. Tests of failures, site weights and copies set up the
 * engine themselves, because Compute has no parameter for those settings.
 */
#include "DistanceTestData.h"

#include "distance/AminoDist.h"
#include "distance/AminoModelTables.h"
#include "distance/DistanceError.h"
#include "foundation/ErrorMessages.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The engine is given the addresses of AData.Codes and of the local matrix, so both have to stay
// alive until ComputeDistances returns. The site count comes from the first sequence alone: AData
// needs at least one sequence, and the others must be as long. A new engine per call keeps state
// from leaking between cases.
TDoubleMatrix Compute(const TTestAlignment &AData, const TDistOptions &AOptions, int AThreads = 0)
{
    const int n = static_cast<int>(AData.Codes.size());
    TDoubleMatrix d = NewDistMatrix(n, false);
    TAminoDist engine;
    engine.SetDistOptions(AOptions);
    engine.SetSequences(&AData.Codes);
    engine.SetNoOfSites(static_cast<int>(AData.Codes[0].size()));
    engine.SetDistMatrix(&d);
    engine.SetNoOfThreads(AThreads);
    engine.ComputeDistances();
    return d;
}

// A and B must have equal length, since Compute takes the site count from the first of them.
TTestAlignment Pair(const QString &A, const QString &B)
{
    TTestAlignment a;
    a.Codes = {AminoAcidCodesOf(A), AminoAcidCodesOf(B)};
    return a;
}

// Model and correction are set to the same type; every other option keeps the default of
// TDistOptions, so a test changes just what it is about.
TDistOptions Model(TDistType AModel)
{
    TDistOptions o;
    o.DistModel = AModel;
    o.DistCorrection = AModel;
    return o;
}

// The tables hold the models' reference frequencies (to their six
// decimals) and eigenvalues, in the reference order; each is a proper
// decomposition (rows orthogonal under 1/pi) of a rate matrix with the
// model's expected rate whose joint probabilities never go negative.
TEST(AminoModelTables, ReproduceThePublishedRowsAndAreDecompositions)
{
    const double dayhoffPi[20] = {0.087683, 0.040513, 0.040878, 0.047716, 0.032471,
                                  0.037846, 0.050493, 0.089825, 0.032859, 0.035751,
                                  0.085246, 0.079103, 0.014882, 0.041001, 0.051580,
                                  0.069755, 0.058328, 0.009313, 0.031715, 0.063040};
    const double dayhoffLambda[19] = {
        -0.00235075, -0.00270199, -0.00293161, -0.00426249, -0.00539598, -0.00714117, -0.00739284,
        -0.00778176, -0.00810032, -0.008753,   -0.0104823,  -0.0110959,  -0.0129862,  -0.0134204,
        -0.015526,   -0.0165876,  -0.0174893,  -0.0193328,  -0.0220635};
    const double jttPi[20] = {0.077, 0.051, 0.043, 0.052, 0.020, 0.041, 0.062, 0.074, 0.023, 0.052,
                              0.091, 0.059, 0.024, 0.040, 0.051, 0.069, 0.059, 0.014, 0.032, 0.066};
    const double jttLambda[19] = {-0.00703112, -0.00648434, -0.0060865,  -0.00551443, -0.00772664,
                                  -0.00864341, -0.0106208,  -0.00996555, -0.0116718,  -0.0122224,
                                  -0.0045892,  -0.0131037,  -0.014048,   -0.00317058, -0.00347935,
                                  -0.0153117,  -0.0160212,  -0.0179915,  -0.0189119};
    // Pi has 20 entries but Lambda only 19: the eigenvalue 0 at index 0 of the table is checked on
    // its own.
    struct TCase
    {
        const char *Name;
        const TAminoModelTable &Table;
        const double *Pi;
        const double *Lambda;
        double ExpectedRate;
    } cases[] = {{"Dayhoff", DayhoffModelTable(), dayhoffPi, dayhoffLambda, 0.0100396},
                 {"JTT", JttModelTable(), jttPi, jttLambda, 0.0100000}};
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        const TAminoModelTable &table = c.Table;
        // The term of eigenvalue 0 does not decay with time, so for long times the joint
        // probability of a and b tends to Vectors[0][a] * Vectors[0][b]. That is why row 0 has to
        // hold the model's frequencies.
        EXPECT_EQ(table.Values[0], 0.0);
        // 5e-7 is half a unit of the sixth decimal, the precision of the reference frequencies.
        for (int a = 0; a < 20; ++a)
            EXPECT_NEAR(table.Vectors[0][a], c.Pi[a], 5e-7) << a;
        // The eigenvalues are not sorted by size, so this also pins their order; a value swapped
        // without its vector would break the decomposition.
        for (int k = 0; k < 19; ++k)
            EXPECT_DOUBLE_EQ(table.Values[k + 1], c.Lambda[k]) << k + 1;
        // The sum is minus the derivative at time 0 of the probability that both ends show the
        // same residue, which is the expected rate of change per unit of time.
        double rate = 0.0;
        for (int k = 0; k < 20; ++k)
            for (int a = 0; a < 20; ++a)
                rate -= table.Values[k] * table.Vectors[k][a] * table.Vectors[k][a];
        EXPECT_NEAR(rate, c.ExpectedRate, 2e-4 * c.ExpectedRate);
        // Row 0 gives two extra checks here. For k = l = 0 the sum reduces to the total of the
        // frequencies, which must be 1; for l = 0 and k > 0 it is the plain sum of row k, which
        // must be 0.
        for (int k = 0; k < 20; ++k)
            for (int l = 0; l < 20; ++l) {
                double dot = 0.0;
                for (int a = 0; a < 20; ++a)
                    dot += table.Vectors[k][a] * table.Vectors[l][a] / table.Vectors[0][a];
                EXPECT_NEAR(dot, k == l ? 1.0 : 0.0, 1e-9);
            }
        // Short times are the sharpest test: there the probability of two different residues is
        // close to rate times t, so a negative rate shows at once. The bound of -1e-12 leaves room
        // for rounding only.
        for (double t : {0.0001, 0.01, 1.0, 10.0, 100.0, 1000.0})
            for (int a = 0; a < 20; ++a)
                for (int b = 0; b < 20; ++b) {
                    double f = 0.0;
                    for (int k = 0; k < 20; ++k)
                        f += table.Vectors[k][a] * table.Vectors[k][b] *
                             std::exp(table.Values[k] * t);
                    EXPECT_GE(f, -1e-12) << t << ' ' << a << ' ' << b;
                }
    }
}

// protdist's JTT and PAM distances are maximum-likelihood estimates under
// its own tables of the two models; on this alignment they differ from the
// engine's by at most 0.57 % (JTT) and 0.65 % (PAM). Its Kimura distance is
// -ln(1 - p - 0.2 p^2) of the engine's p-distance.
TEST(AminoDistPeer, AgreesWithProtdist)
{
    const TTestAlignment data =
        ReadTestAlignment(QStringLiteral("amino_simulated.fasta"), AminoAcidCodesOf);
    const int n = static_cast<int>(data.Codes.size());
    // RelTolerance is a fraction of protdist's value; the comparison adds 1e-6 so that very small
    // distances are not held to an impossibly tight bound.
    struct TCase
    {
        const char *File;
        TDistType Model;
        double RelTolerance;
    } cases[] = {{"protdist_jtt.csv", gdJones, 0.007},
                 {"protdist_pam.csv", gdDayhoff, 0.008},
                 {"protdist_kimura.csv", gdPropDist, 1e-5}};
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.File);
        const TDoubleMatrix d = Compute(data, Model(c.Model));
        const auto rows = ReadCsvRows(QString::fromLatin1(c.File));
        // This has to be an ASSERT, because the loops below index rows by sequence number.
        ASSERT_EQ(static_cast<int>(rows.size()), n);
        for (int i = 1; i < n; ++i)
            for (int j = 0; j < i; ++j) {
                // For the Kimura case the engine supplies p and the test applies the formula: p =
                // 0.3 gives -ln(1 - 0.3 - 0.018) = 0.383.
                double mine = d[i][j];
                if (c.Model == gdPropDist)
                    mine = -std::log(1.0 - mine - 0.2 * mine * mine);
                const double peer = rows[static_cast<std::size_t>(i)][j].toDouble();
                EXPECT_NEAR(mine, peer, c.RelTolerance * peer + 1e-6) << i << ',' << j;
            }
    }
}

// Closed forms by hand on a pair with 3 differences in 10 sites.
TEST(AminoDist, ClosedFormsOfASmallPair)
{
    // The last three sites differ (I/M, K/N, L/P), so p = 0.3. Poisson then gives -ln 0.7 = 0.357,
    // and with gamma parameter 2 the result is 2 * (0.7^-0.5 - 1) = 0.390.
    const TTestAlignment data = Pair(QStringLiteral("ACDEFGHIKL"), QStringLiteral("ACDEFGHMNP"));
    const double p = 0.3;
    struct TCase
    {
        TDistType Model;
        bool Gamma;
        double Expected;
    } cases[] = {
        {gdNoOfDiff, false, 3.0},
        {gdPropDist, false, p},
        {gdPoisson, false, -std::log(1 - p)},
        {gdPoisson, true, 2.0 * (std::pow(1 - p, -0.5) - 1.0)},
        // composition: A C D E F G H I K L / M N P; pooled frequencies 2/20 for 7, 1/20 for 6
        {gdEqualInput, false, 0.0}};
    // Seven residues occur in both sequences (0.1 squared each) and six in one (0.05 squared
    // each), so b = 1 - 0.085 = 0.915 and the distance is -0.915 * ln(1 - 0.3 / 0.915) = 0.3635.
    const double b = 1.0 - (7 * 0.01 + 6 * 0.0025);
    // Index 4 is the equal-input case; a case inserted before it shifts the index.
    cases[4].Expected = -b * std::log(1 - p / b);
    for (const TCase &c : cases) {
        SCOPED_TRACE(DistTypeName(c.Model).toStdString());
        TDistOptions o = Model(c.Model);
        o.IsGamma = c.Gamma;
        // Set for all cases, so those without gamma also show that the parameter has no effect
        // while IsGamma is false.
        o.GammaParameter = 2.0;
        EXPECT_NEAR(Compute(data, o)[1][0], c.Expected, 1e-12);
    }
    // Heterogeneous: b_h = 1 - sum fI fJ = 1 - 7/100.
    TDistOptions o = Model(gdEqualInput);
    // Only residues found in both sequences add to the sum of products, hence 7 * 0.1 * 0.1. The
    // pooled b stays as the factor in front of the logarithm and 0.93 is used inside it, giving
    // 0.356.
    o.IsHetero = true;
    EXPECT_NEAR(Compute(data, o)[1][0], -b * std::log(1 - p / 0.93), 1e-12);
    o = Model(gdPropDist);
    o.DistComponent = gdCommonSites;
    // Just the first two sites count: the third and fifth have a gap on one side, and the fourth
    // pairs D with X.
    EXPECT_EQ(Compute(Pair(QStringLiteral("AC-DE"), QStringLiteral("ACDX-")), o)[1][0], 2.0);
}

// Under these two models a pair without differences gets a tiny positive distance, not exactly 0,
// so code that looks for identical sequences must not compare with 0.
TEST(AminoDist, IdenticalSequencesUnderTheEmpiricalModelsStayAtTheFloor)
{
    const TTestAlignment data =
        Pair(QStringLiteral("ACDEFGHIKLMNPQRSTVWY"), QStringLiteral("ACDEFGHIKLMNPQRSTVWY"));
    for (TDistType m : {gdJones, gdDayhoff}) {
        const double d = Compute(data, Model(m))[1][0];
        EXPECT_GE(d, 0.000001);
        EXPECT_LT(d, 1e-5);
    }
}

// Failures: the failure value in the matrix when the pair may fail,
// otherwise the error with its code.
TEST(AminoDist, FailuresGiveTheFailureValueOrTheError)
{
    const QString hundred = QString(100, QLatin1Char('A'));
    // p is 0.99. Poisson's formula would still yield 4.6, yet the engine must treat the pair as
    // failed. For equal input b is about 0.5, so 1 - p / b is negative and has no logarithm.
    QString ninetyNine = QString(99, QLatin1Char('C')) + QLatin1Char('A');
    struct TCase
    {
        const char *Name;
        QString A, B;
        TDistType Model;
        int Code;
    } cases[] = {
        {"p = 0.99 Poisson", hundred, ninetyNine, gdPoisson, 4516},
        {"equal input saturated", hundred, ninetyNine, gdEqualInput, 4522},
        {"only gaps against residues", QStringLiteral("--XX"), QStringLiteral("ACDE"), gdPoisson,
         ErrorCodeNoCommonSites},
        {"model without tables", QStringLiteral("ACDE"), QStringLiteral("ACDF"), gdWAG,
         ErrorCodeUnexpected},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        const TTestAlignment data = Pair(c.A, c.B);
        TDoubleMatrix d = NewDistMatrix(2, false);
        TAminoDist engine;
        engine.SetDistOptions(Model(c.Model));
        engine.SetSequences(&data.Codes);
        engine.SetNoOfSites(static_cast<int>(data.Codes[0].size()));
        engine.SetDistMatrix(&d);
        engine.SetAbortOnFailure(false);
        engine.ComputeDistances();
        EXPECT_EQ(d[1][0], TSeqDistBase::InvalidDist);
        // The same engine runs again with only this flag changed, so a failed run must leave it
        // usable.
        engine.SetAbortOnFailure(true);
        try {
            engine.ComputeDistances();
            ADD_FAILURE() << "no error";
        } catch (const EDistanceError &e) {
            EXPECT_EQ(e.Code(), c.Code);
            // The general code has no help topic.
            EXPECT_EQ(e.helpContext(), c.Code == ErrorCodeUnexpected ? 0 : c.Code);
            if (c.Model == gdWAG) {
                EXPECT_EQ(e.message(),
                          QStringLiteral("The distance method \"Whelan And Goldman\" is not "
                                         "available for amino-acid sequences."));
            }
        }
    }
}

TEST(AminoDist, WeightsAndThreadCountsDoNotChangeTheMeaning)
{
    const TTestAlignment data =
        ReadTestAlignment(QStringLiteral("amino_simulated.fasta"), AminoAcidCodesOf);
    // The comparison is exact, without tolerance: how pairs are shared among threads must not
    // alter a single bit.
    const TDoubleMatrix one = Compute(data, Model(gdJones), 1);
    const TDoubleMatrix many = Compute(data, Model(gdJones), 3);
    for (std::size_t i = 1; i < one.size(); ++i)
        for (std::size_t j = 0; j < i; ++j)
            EXPECT_EQ(one[i][j], many[i][j]);
    // Weight 2 on every site is the alignment twice; weight 0 drops a site.
    TTestAlignment pair = Pair(QStringLiteral("ACDEFGHIKL"), QStringLiteral("ACDEFGHMNP"));
    TDoubleMatrix d = NewDistMatrix(2, false);
    TAminoDist engine;
    engine.SetDistOptions(Model(gdNoOfDiff));
    engine.SetSequences(&pair.Codes);
    engine.SetNoOfSites(10);
    engine.SetDistMatrix(&d);
    // One weight per site. The differing sites are the last three, and the first of them has
    // weight 0, so two differences of weight 2 remain: 4.
    engine.SetFreqTable({2, 2, 2, 2, 2, 2, 2, 0, 2, 2});
    engine.ComputeDistances();
    EXPECT_EQ(d[1][0], 4.0);
}

// A bootstrap worker's copy computes what the engine it was made from does.
TEST(AminoDist, ACopyForABootstrapWorkerGivesTheSameDistances)
{
    const TTestAlignment data =
        ReadTestAlignment(QStringLiteral("amino_simulated.fasta"), AminoAcidCodesOf);
    for (TDistType model : {gdPoisson, gdJones}) {
        const TDoubleMatrix expected = Compute(data, Model(model), 1);
        const int n = static_cast<int>(data.Codes.size());
        TAminoDist engine;
        engine.SetDistOptions(Model(model));
        engine.SetSequences(&data.Codes);
        engine.SetNoOfSites(static_cast<int>(data.Codes[0].size()));
        // The engine has neither a result matrix nor a finished run at this point. The copy must
        // therefore bring along options, sequences and site count by itself, while matrix and
        // thread count are set on it separately.
        const std::unique_ptr<TSeqDistBase> copy = engine.NewCopy();
        ASSERT_TRUE(copy) << "no copy: the bootstrap of protein distances cannot run";
        TDoubleMatrix d = NewDistMatrix(n, false);
        copy->SetDistMatrix(&d);
        copy->SetNoOfThreads(1);
        copy->ComputeDistances();
        for (int i = 1; i < n; ++i)
            for (int j = 0; j < i; ++j)
                EXPECT_EQ(d[i][j], expected[i][j]) << i << ' ' << j;
    }
}

} // namespace
