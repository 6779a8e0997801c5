// Pairwise nucleotide distances against R's ape (dist.dna), made by
// tests/data/distance/make_expected.R: each pair is handed to ape on its
// own, reduced to the sites where both sequences hold a base, so that ape's
// base frequencies are those of the pair's common sites, the frequencies
// the engine's models use.
#include "DistanceTestData.h"

#include "distance/NucDist.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <tuple>

namespace {

struct TPeerValue
{
    int I, J;
    double D, Var;
    double Freq[4]; // A C G T
};

using TPeerKey = std::tuple<QString, QString, double>; // alignment, model, gamma

const std::map<TPeerKey, std::vector<TPeerValue>> &ApeValues()
{
    static const auto values = [] {
        std::map<TPeerKey, std::vector<TPeerValue>> m;
        for (const QStringList &r : ReadCsvRows(QStringLiteral("ape_pairs.csv"))) {
            TPeerValue v{r[3].toInt(),
                         r[4].toInt(),
                         r[5].toDouble(),
                         r[6] == QLatin1String("NA") ? NAN : r[6].toDouble(),
                         {r[7].toDouble(), r[8].toDouble(), r[9].toDouble(), r[10].toDouble()}};
            m[{r[0], r[1], r[2].toDouble()}].push_back(v);
        }
        return m;
    }();
    return values;
}

struct TMatrices
{
    TDoubleMatrix D, V;
};

TMatrices RunEngine(const TTestAlignment &AData, const TDistOptions &AOptions, int AThreads = 0)
{
    const int n = static_cast<int>(AData.Codes.size());
    TMatrices m{NewDistMatrix(n, false), NewDistMatrix(n, false)};
    TNucDist engine;
    engine.SetDistOptions(AOptions);
    engine.SetSequences(&AData.Codes);
    engine.SetNoOfSites(static_cast<int>(AData.Codes[0].size()));
    engine.SetAbortOnFailure(false);
    engine.SetNoOfThreads(AThreads);
    engine.SetDistMatrix(&m.D);
    engine.SetVarMatrix(&m.V);
    engine.ComputeDistances();
    return m;
}

// The engine's model for each of ape's that shares its definition.
struct TPeerCase
{
    const char *ApeModel;
    double Gamma;
    TDistType Model;
    TDistType Component;
    bool CompareVariance;
};

// Not compared: ape's K81 and F84, models this engine does not have, and
// its logdet, whose scaling differs (the paralinear test below covers it).
const TPeerCase PeerCases[] = {
    {"N", 0, gdNoOfDiff, gdNone, false},
    {"TS", 0, gdNoOfDiff, gdNucTsOnly, false},
    {"TV", 0, gdNoOfDiff, gdNucTvOnly, false},
    {"raw", 0, gdPropDist, gdNone, false},
    {"JC69", 0, gdJukesCantor, gdNone, true},
    // ape's variance of the gamma distances of Jukes-Cantor and F81 divides
    // p(1 - p)/L by w^(-2/(a + 1)); the delta method, which the engine
    // follows (as ape itself does for K80 and TN93 with gamma), multiplies
    // it by w^(-2(1/a + 1)). Only their distances are compared.
    {"JC69", 0.5, gdJukesCantor, gdNone, false},
    {"K80", 0, gdKimura2para, gdNone, true},
    {"K80", 0.5, gdKimura2para, gdNone, true},
    // ape's F81 with gamma rates is the gamma form of Tajima-Nei: b = 1 - sum of squared
    // frequencies.
    {"F81", 0.5, gdTajimaNei, gdNone, false},
    {"T92", 0, gdTamura, gdNone, true},
    {"TN93", 0, gdTamuraNei, gdNone, true},
    {"TN93", 0.5, gdTamuraNei, gdNone, true},
    {"TN93", 2, gdTamuraNei, gdNone, true},
};

class NucDistPeer : public ::testing::TestWithParam<QString>
{
};

TEST_P(NucDistPeer, AgreesWithApeWhereTheDefinitionsAreTheSame)
{
    const QString alignment = GetParam();
    const TTestAlignment data = ReadTestAlignment(alignment + QStringLiteral(".fasta"));
    for (const TPeerCase &c : PeerCases) {
        SCOPED_TRACE(std::string(c.ApeModel) + " gamma " + std::to_string(c.Gamma));
        TDistOptions o;
        o.DistModel = c.Model;
        o.DistComponent = c.Component;
        o.VarType = gdAnalyticalVar;
        o.IsGamma = c.Gamma > 0;
        o.GammaParameter = c.Gamma;
        const TMatrices m = RunEngine(data, o);
        const auto &expected =
            ApeValues().at({alignment, QString::fromLatin1(c.ApeModel), c.Gamma});
        ASSERT_EQ(expected.size(), data.Codes.size() * (data.Codes.size() - 1) / 2);
        for (const TPeerValue &e : expected) {
            const double d = m.D[e.I][e.J];
            if (!std::isfinite(e.D)) {
                EXPECT_EQ(d, TSeqDistBase::InvalidDist) << e.I << "," << e.J;
                continue;
            }
            EXPECT_NEAR(d, e.D, 1e-6) << e.I << "," << e.J;
            if (c.CompareVariance && std::isfinite(e.Var)) {
                EXPECT_NEAR(m.V[e.I][e.J], e.Var, 1e-6 * std::max(1e-3, std::fabs(e.Var)))
                    << e.I << "," << e.J;
            }
        }
    }
}

// The engine's LogDet is the paralinear distance scaled by 4(1 - sum of the
// squared mean base frequencies)/3, so ape's paralinear value and the
// pair's frequencies give it.
TEST_P(NucDistPeer, LogDetIsTheScaledParalinearDistance)
{
    const QString alignment = GetParam();
    const TTestAlignment data = ReadTestAlignment(alignment + QStringLiteral(".fasta"));
    TDistOptions o;
    o.DistModel = gdLogDet;
    const TMatrices m = RunEngine(data, o);
    for (const TPeerValue &e : ApeValues().at({alignment, QStringLiteral("paralin"), 0.0})) {
        double sumSq = 0.0;
        for (double g : e.Freq)
            sumSq += g * g;
        EXPECT_NEAR(m.D[e.I][e.J], e.D * 4.0 * (1.0 - sumSq) / 3.0, 1e-6) << e.I << "," << e.J;
    }
}

INSTANTIATE_TEST_SUITE_P(Alignments, NucDistPeer,
                         ::testing::Values(QStringLiteral("woodmouse"),
                                           QStringLiteral("simulated_clean"),
                                           QStringLiteral("simulated_gapped")),
                         [](const ::testing::TestParamInfo<QString> &AInfo) {
                             return AInfo.param.toStdString();
                         });

} // namespace
