// Distance matrices of phylip's dnadist and EMBOSS distmat, made by
// tests/data/distance/make_expected_phylip_emboss.sh on the alignment
// without gaps or ambiguity codes, where the programs' site handling and
// the engine's agree. dnadist writes six decimals (compared within 1e-6);
// distmat writes percentages with two decimals, so its values carry a
// rounding error of up to 5e-5 and are compared within that.
#include "DistanceTestData.h"

#include "distance/NucDist.h"

#include <gtest/gtest.h>

namespace {

struct TMatrixCase
{
    const char *File;
    TDistType Model;
    double Tolerance;
};

// Not compared: distmat's Tamura distance (its method 3) puts
// theta1 + theta2 - 2 theta1 theta2 of the two sequences' G+C contents in
// place of both h and the transition divisor, a form the engine does not
// have (the engine's Tamura distance agrees with ape's T92). dnadist's
// LogDet values equal ape's paralinear ones, which NucDistPeerTest compares
// with the engine's scaled LogDet; its Kimura distance is a likelihood
// estimate under a fixed ratio, not the engine's definition.
const TMatrixCase MatrixCases[] = {
    {"dnadist_jc_simulated_clean.csv", gdJukesCantor, 1e-6},
    {"distmat_0_simulated_clean.csv", gdPropDist, 5.1e-5},
    {"distmat_1_simulated_clean.csv", gdJukesCantor, 5.1e-5},
    {"distmat_2_simulated_clean.csv", gdKimura2para, 5.1e-5},
    {"distmat_4_simulated_clean.csv", gdTajimaNei, 5.1e-5},
};

TEST(NucDistPhylipEmboss, MatricesAgreeWithinThePrintedPrecision)
{
    const TTestAlignment data = ReadTestAlignment(QStringLiteral("simulated_clean.fasta"));
    const int n = static_cast<int>(data.Codes.size());
    for (const TMatrixCase &c : MatrixCases) {
        SCOPED_TRACE(c.File);
        TDoubleMatrix d = NewDistMatrix(n, false);
        TNucDist engine;
        TDistOptions o;
        o.DistModel = c.Model;
        engine.SetDistOptions(o);
        engine.SetSequences(&data.Codes);
        engine.SetNoOfSites(static_cast<int>(data.Codes[0].size()));
        engine.SetDistMatrix(&d);
        engine.ComputeDistances();
        const auto rows = ReadCsvRows(QString::fromLatin1(c.File));
        ASSERT_EQ(static_cast<int>(rows.size()), n * (n - 1) / 2);
        for (const QStringList &r : rows)
            EXPECT_NEAR(d[r[0].toInt()][r[1].toInt()], r[2].toDouble(), c.Tolerance)
                << r.join(QLatin1Char(',')).toStdString();
    }
}

} // namespace
