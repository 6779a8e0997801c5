// Synonymous and nonsynonymous distances: against PAML's yn00 and
// Biopython's cal_dn_ds on simulated coding alignments
// (tests/data/distance/make_codon_references.py), and the edge cases of the
// counting and degeneracy-class methods.
#include "DistanceTestData.h"

#include "distance/DistanceError.h"
#include "distance/SynNonsynDist.h"
#include "foundation/ErrorMessages.h"
#include "foundation/ResidueCodes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace {

TDistOptions Codon(TDistType AMethod, TDistType AComponent, TDistType ACorrection = gdJukesCantor)
{
    TDistOptions o;
    o.DistModel = AMethod;
    o.DistCorrection = ACorrection;
    o.DistComponent = AComponent;
    return o;
}

struct TCodonRun
{
    TDoubleMatrix D, V;
};

TCodonRun RunCodons(const std::vector<std::vector<std::uint8_t>> &ACodes,
                    const TDistOptions &AOptions, bool AAbort = false, int AThreads = 0,
                    std::vector<int> AWeights = {})
{
    const int n = static_cast<int>(ACodes.size());
    TCodonRun r{NewDistMatrix(n, false), NewDistMatrix(n, false)};
    TSynNonsynDist engine;
    engine.SetCodeTable(QString::fromLatin1(StandardCodeTableText));
    engine.SetDistOptions(AOptions);
    engine.SetSequences(&ACodes);
    engine.SetNoOfSites(static_cast<int>(ACodes[0].size()));
    engine.SetDistMatrix(&r.D);
    engine.SetVarMatrix(&r.V);
    engine.SetAbortOnFailure(AAbort);
    engine.SetNoOfThreads(AThreads);
    if (!AWeights.empty())
        engine.SetFreqTable(std::move(AWeights));
    engine.ComputeDistances();
    return r;
}

std::vector<std::vector<std::uint8_t>> Codons(std::initializer_list<const char *> ATexts,
                                              bool APadded = false)
{
    // Twenty codons that both sequences share, so that a few differences
    // stay far from saturation.
    const QString filler =
        QStringLiteral("CTGGGTTTTCCCGAAGATCGTACCAACCAGTGCCACATCAAAATGTGGTACGTTAGCGCG");
    std::vector<std::vector<std::uint8_t>> codes;
    for (const char *t : ATexts)
        codes.push_back(CodonCodesOf(QString::fromLatin1(t) + (APadded ? filler : QString())));
    return codes;
}

// The pair's distance, or the failure code raised for it.
struct TOutcome
{
    double D = 0.0;
    int Code = 0;
    QString Message;
};

TOutcome PairOutcome(const std::vector<std::vector<std::uint8_t>> &ACodes,
                     const TDistOptions &AOptions, std::vector<int> AWeights = {})
{
    TOutcome out;
    try {
        out.D = RunCodons(ACodes, AOptions, true, 1, std::move(AWeights)).D[1][0];
    } catch (const EVexaError &e) {
        out.Code = e.helpContext();
        out.Message = e.message();
    }
    return out;
}

// Against the peers, on codons where the programs' rules for stop codons and
// special positions cannot differ (see the generator). yn00 prints four
// decimals. Biopython's LWL85 is not compared: it weighs the twofold term of
// dS by the number of fourfold sites, 3 (L4 A2 + L4 K4) / (L2 + 3 L4).
TEST(SynNonsynDist, AgreesWithYn00AndBiopython)
{
    const QStringList texts = ReadTestFasta(QStringLiteral("codon_simulated.fasta"));
    std::vector<std::vector<std::uint8_t>> codes;
    for (const QString &t : texts)
        codes.push_back(CodonCodesOf(t));
    struct TMethod
    {
        const char *Peer, *Name;
        TDistType Method;
        double Tolerance; // absolute
    } methods[] = {{"yn00", "NG86", gdNeiGojobori, 6e-5},
                   {"biopython", "NG86", gdNeiGojobori, 1e-9},
                   {"yn00", "LWL85", gdLWL, 6e-5},
                   {"yn00", "LPB93", gdPBL, 6e-5}};
    const auto rows = ReadCsvRows(QStringLiteral("codon_references.csv"));
    for (const TMethod &m : methods) {
        SCOPED_TRACE(std::string(m.Peer) + " " + m.Name);
        const TDistType correction = m.Method == gdNeiGojobori ? gdJukesCantor : gdKimura2para;
        const TCodonRun dS = RunCodons(codes, Codon(m.Method, gdSynOnly, correction));
        const TCodonRun dN = RunCodons(codes, Codon(m.Method, gdNonsynOnly, correction));
        int checked = 0;
        for (const QStringList &r : rows) {
            if (r[0] != QLatin1String(m.Peer) || r[1] != QLatin1String(m.Name))
                continue;
            const auto i = static_cast<std::size_t>(r[2].toInt()),
                       j = static_cast<std::size_t>(r[3].toInt());
            const double peerN = r[4].toDouble(), peerS = r[5].toDouble();
            EXPECT_NEAR(dN.D[i][j], peerN, m.Tolerance) << "dN " << i << "," << j;
            EXPECT_NEAR(dS.D[i][j], peerS, m.Tolerance) << "dS " << i << "," << j;
            ++checked;
        }
        EXPECT_EQ(checked, 28);
    }
}

TEST(SynNonsynDist, CountingMethodEdgeCases)
{
    const char *same = "ATGGCTAAACTGGGT";
    struct TCase
    {
        const char *Name;
        const char *A, *B;
        TDistOptions Options;
        double D; // expected distance when Code is 0
        int Code; // expected failure code
    } cases[] = {
        {"identical NG dS", same, same, Codon(gdNeiGojobori, gdSynOnly), 0.0, 0},
        {"identical NG dN", same, same, Codon(gdNeiGojobori, gdNonsynOnly), 0.0, 0},
        {"identical Ina K2P", same, same,
         [] {
             auto o = Codon(gdIna, gdSynOnly, gdKimura2para);
             o.InaRValue = 2.0;
             return o;
         }(),
         0.0, 0},
        // GCT -> GCC is synonymous: dN = 0, so dS/dN has no value.
        {"only synonymous: ratio", "ATGGCTAAA", "ATGGCCAAA", Codon(gdNeiGojobori, gdRatioSynNonsyn),
         0.0, ErrorCodeInvalidDistances},
        {"only synonymous: dN", "ATGGCTAAA", "ATGGCCAAA", Codon(gdNeiGojobori, gdNonsynOnly), 0.0,
         0},
        {"Kimura is not a Nei-Gojobori correction", "ATGGCTAAA", "ATGGCCAAA",
         Codon(gdNeiGojobori, gdSynOnly, gdKimura2para), 0.0, 0 /* raised with the general code */},
        {"number of differences", "ATGGCTAAA", "ATGGCCAAA",
         Codon(gdNeiGojobori, gdSynOnly, gdNoOfDiff), 1.0, 0},
        {"number of differences, Ina", "ATGGCTAAA", "ATGGCCAAA",
         [] {
             auto o = Codon(gdIna, gdSynOnly, gdNoOfDiff);
             o.InaRValue = 2.0;
             return o;
         }(),
         1.0, 0},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        const TOutcome out = PairOutcome(Codons({c.A, c.B}, true), c.Options);
        if (QLatin1String(c.Name) == QLatin1String("Kimura is not a Nei-Gojobori correction")) {
            EXPECT_FALSE(out.Message.isEmpty());
            continue;
        }
        EXPECT_EQ(out.Code, c.Code) << out.Message.toStdString();
        if (c.Code == 0) {
            EXPECT_NEAR(out.D, c.D, 1e-12);
        }
    }
    {
        SCOPED_TRACE("a change to a stop codon is no site");
        // TAC (Tyr): of the third position's changes TAT is synonymous and
        // TAA, TAG are stops, so the position is one whole synonymous site.
        EXPECT_NEAR(PairOutcome(Codons({"TAC", "TAC"}), Codon(gdNeiGojobori, gdNoOfSynSites)).D,
                    1.0, 1e-12);
    }
    {
        SCOPED_TRACE("no usable codon");
        const TOutcome out =
            PairOutcome(Codons({"---NNNAAA", "ATG---TAA"}), Codon(gdNeiGojobori, gdSynOnly));
        EXPECT_EQ(out.Code, ErrorCodeNoCommonSites);
        EXPECT_EQ(out.Message, QStringLiteral("Less than 1 total synonymous sites"));
    }
    {
        SCOPED_TRACE("Jukes-Cantor limit");
        // Four codons of a fourfold family: synonymous sites 4 x 1 = 4 (the
        // third positions); three differ synonymously: pS = 0.75.
        const TOutcome out =
            PairOutcome(Codons({"GCTGCTGCTGCT", "GCCGCAGCGGCT"}), Codon(gdNeiGojobori, gdSynOnly));
        EXPECT_EQ(out.Code, 4508);
        EXPECT_EQ(out.Message, QStringLiteral("Jukes-Cantor (1969) correction failed."));
    }
    {
        SCOPED_TRACE("stop codons: counted by Nei and Gojobori, left out by Ina");
        // TAA/TGA and TGG/TAG added to the plain pair: a stop codon has no
        // synonymous site (3 nonsynonymous ones), TAA/TGA is a synonymous
        // difference and TGG/TAG a nonsynonymous one; TGG has no synonymous
        // site either. Ina skips both positions; a gapped codon counts nowhere.
        const auto plain = Codons({"ATGGCTAAA", "ATGGCCAAG"}, true);
        const auto withStops = Codons({"ATGGCTTAAAAA---TGG", "ATGGCCTGAAAGA-GTAG"}, true);
        struct TStopCase
        {
            TDistType Method, Component;
            double Added;
        } stopCases[] = {{gdNeiGojobori, gdNoOfSynSites, 0.0},
                         {gdNeiGojobori, gdNoOfNonsynSites, 6.0},
                         {gdNeiGojobori, gdSynOnly, 1.0},
                         {gdNeiGojobori, gdNonsynOnly, 1.0},
                         {gdIna, gdNoOfSynSites, 0.0},
                         {gdIna, gdNoOfNonsynSites, 0.0},
                         {gdIna, gdSynOnly, 0.0},
                         {gdIna, gdNonsynOnly, 0.0}};
        for (const TStopCase &c : stopCases) {
            TDistOptions o = Codon(c.Method, c.Component, gdNoOfDiff);
            o.InaRValue = 0.5; // 2R = 1: the sites of Nei and Gojobori
            const TOutcome mine = PairOutcome(withStops, o), reference = PairOutcome(plain, o);
            EXPECT_EQ(mine.Code, 0) << mine.Message.toStdString();
            EXPECT_NEAR(mine.D, reference.D + c.Added, 1e-12)
                << DistanceMethodText(c.Method).toStdString() << ' '
                << DistanceMethodText(c.Component).toStdString();
        }
    }
    {
        SCOPED_TRACE("weights");
        // Weight 0 removes a codon everywhere; weight 2 counts it twice.
        const auto codes = Codons({"ATGGCTAAACCC", "ATGGCCAAGCCT"}, true);
        std::vector<int> weights(24, 1);
        weights[3] = 0;
        const TOutcome dropped =
            PairOutcome(codes, Codon(gdNeiGojobori, gdSynOnly, gdNoOfDiff), weights);
        const TOutcome reference = PairOutcome(Codons({"ATGGCTAAA", "ATGGCCAAG"}, true),
                                               Codon(gdNeiGojobori, gdSynOnly, gdNoOfDiff));
        EXPECT_EQ(dropped.Code, 0);
        EXPECT_NEAR(dropped.D, reference.D, 1e-12);
        weights[1] = 2;
        const TOutcome doubled =
            PairOutcome(codes, Codon(gdNeiGojobori, gdSynOnly, gdNoOfDiff), weights);
        EXPECT_NEAR(doubled.D, reference.D + 1.0, 1e-12);
    }
    {
        SCOPED_TRACE("site numbers and the exact test");
        const auto codes = Codons({"ATGGCTAAACCC", "ATGGCCAAGCCT"}, true);
        EXPECT_NEAR(PairOutcome(codes, Codon(gdNeiGojobori, gdNoOfSynSites)).D +
                        PairOutcome(codes, Codon(gdNeiGojobori, gdNoOfNonsynSites)).D,
                    72.0, 1e-12);
        TDistOptions exact = Codon(gdNeiGojobori, gdNone);
        exact.SelectionTestType = gdExactTest;
        // Only synonymous differences: pS > pN gives probability 1.
        EXPECT_EQ(PairOutcome(codes, exact).D, 1.0);
        // Only nonsynonymous ones: the one-tailed probability of the table.
        const TOutcome p = PairOutcome(Codons({"ATGGCTAAACCCTTT", "ATGACTAGACCCTTA"}, true), exact);
        EXPECT_EQ(p.Code, 0);
        EXPECT_GT(p.D, 0.0);
        EXPECT_LT(p.D, 1.0);
    }
}

TEST(SynNonsynDist, DegeneracyClassEdgeCases)
{
    const char *same = "ATGGCTAAACTGGGTTTT";
    for (TDistType method : {gdLWL, gdPBL, gdComeronSynNonsyn}) {
        SCOPED_TRACE(DistTypeName(method).toStdString());
        for (TDistType part : {gdSynOnly, gdNonsynOnly, gdSyn4Fold, gdNonsyn0Fold}) {
            const TCodonRun r =
                RunCodons(Codons({same, same}), Codon(method, part, gdKimura2para), true);
            EXPECT_EQ(r.D[1][0], 0.0);
        }
        // A fourfold transition (GCT -> GCC): synonymous only.
        const auto fourfold = Codons({"ATGGCTAAACTGGGTTTT", "ATGGCCAAACTGGGTTTT"});
        EXPECT_GT(PairOutcome(fourfold, Codon(method, gdSynOnly, gdKimura2para)).D, 0.0);
        EXPECT_EQ(PairOutcome(fourfold, Codon(method, gdNonsynOnly, gdKimura2para)).D, 0.0);
        EXPECT_GT(PairOutcome(fourfold, Codon(method, gdSyn4Fold, gdKimura2para)).D, 0.0);
        // Fourfold sites: the third positions of GCT, CTG and GGT.
        EXPECT_EQ(PairOutcome(fourfold, Codon(method, gdNoOf4FoldSites, gdKimura2para)).D, 3.0);
        // ATG -> TGG: two transversions at nondegenerate positions of both
        // codons, Q0 = 2/3: the class cannot be corrected, so the pair
        // fails, even for dS.
        const TOutcome saturated =
            PairOutcome(Codons({"ATGATG", "TGGTGG"}), Codon(method, gdSynOnly, gdKimura2para));
        EXPECT_EQ(saturated.Code, 4509);
        EXPECT_EQ(saturated.Message,
                  QStringLiteral("Kimura 2-parameter (1980) correction failed."));
    }
    {
        SCOPED_TRACE("special positions by pathways");
        // CGA -> AGA (both Arg): the first position of CGA is twofold by a
        // transversion, a special class counted through the pathways.
        const auto codes = Codons({"CGAAGATTATTT", "AGAAGCTTGTTT"}, true);
        for (TDistType method : {gdLWL, gdPBL, gdComeronSynNonsyn}) {
            const TOutcome s = PairOutcome(codes, Codon(method, gdSynOnly, gdKimura2para));
            EXPECT_EQ(s.Code, 0) << s.Message.toStdString();
            EXPECT_TRUE(std::isfinite(s.D));
        }
    }
}

TEST(SynNonsynDist, SetUpAndCopies)
{
    TSynNonsynDist engine;
    try {
        engine.SetCodeTable(QString::fromLatin1(StandardCodeTableText).left(63));
        ADD_FAILURE() << "no error";
    } catch (const EVexaError &e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral(
            "An error has occured when attempting to set the Code Table (SetCodeTable(FFLL")));
        EXPECT_TRUE(e.message().contains(QStringLiteral("GGG)).\n\r")));
    }
    // Without a code nothing is computed.
    const auto codes = Codons({"ATGGCT", "ATGGCC"});
    TDoubleMatrix d = NewDistMatrix(2, false);
    engine.SetDistOptions(Codon(gdNeiGojobori, gdSynOnly));
    engine.SetSequences(&codes);
    engine.SetNoOfSites(2);
    engine.SetDistMatrix(&d);
    EXPECT_THROW(engine.ComputeDistances(), EVexaError);
    // A copy for a bootstrap worker carries the code.
    engine.SetCodeTable(QString::fromLatin1(StandardCodeTableText));
    const auto copy = engine.NewCopy();
    EXPECT_EQ(static_cast<TSynNonsynDist &>(*copy).CodeTable(),
              QString::fromLatin1(StandardCodeTableText));
    EXPECT_THROW(CodonCodesOf(QStringLiteral("ATGG")), EVexaError);
    EXPECT_GT(CodonCodesOf(QStringLiteral("A-G"))[0], 63);
}

TEST(SynNonsynDist, ResultsDoNotDependOnTheThreadCount)
{
    const QStringList texts = ReadTestFasta(QStringLiteral("codon_simulated.fasta"));
    std::vector<std::vector<std::uint8_t>> codes;
    for (const QString &t : texts)
        codes.push_back(CodonCodesOf(t));
    for (TDistType method : {gdNeiGojobori, gdLWL, gdComeronSynNonsyn}) {
        TDistOptions o =
            Codon(method, gdDiffSynNonsyn, method == gdNeiGojobori ? gdJukesCantor : gdKimura2para);
        o.VarType = gdAnalyticalVar;
        const TCodonRun one = RunCodons(codes, o, false, 1);
        const TCodonRun three = RunCodons(codes, o, false, 3);
        for (std::size_t i = 1; i < codes.size(); ++i)
            for (std::size_t j = 0; j < i; ++j) {
                EXPECT_EQ(one.D[i][j], three.D[i][j]);
                EXPECT_EQ(one.V[i][j], three.V[i][j]);
                EXPECT_GT(one.V[i][j], 0.0);
            }
    }
}

} // namespace
