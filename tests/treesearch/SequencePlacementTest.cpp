/*
 * Checks the steps that lead from pairwise alignments of a new sequence to a distance matrix
 * holding it. Two aligned sequences are first cut down to the sites the deletion flags allow and
 * turned into codes. Lists of such pairs then go to the nucleotide or the amino-acid engine, as
 * the distance options decide, and give one distance per pair. Finally the new distances are added
 * to an existing matrix. Expected distances are worked out by hand from the model formulas, and
 * refused input is compared by its error text.
 */
#include "treesearch/SequencePlacement.h"

#include "ErrorMessageOf.h"
#include "datamodel/DistPack.h"
#include "datamodel/Sequences.h"
#include "foundation/ResidueCodes.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

std::unique_ptr<TSequence> Sequence(const QString &AName, const QString &ALetters)
{
    auto s = std::make_unique<TSequence>();
    s->SeqName = AName;
    s->SetSeqData(ALetters);
    return s;
}

// The pack combines the data type, pairwise deletion and the model; the deletion flag passed to
// the functions under test is a separate argument.
TDistPack NucleotidePack(TDistType AModel)
{
    TDistPack pack;
    pack.AddType(gdOneNuc);
    pack.AddType(gdPairwise);
    pack.AddType(AModel);
    return pack;
}

} // namespace

TEST(MSequencePlacement, PairSequencesKeepTheSitesTheOptionsAskFor)
{
    struct TCase
    {
        const char *Name;
        QString A, B;
        int Flags;
        QString KeptA, KeptB;
    };
    // Under complete deletion AC-GTNu against ACTG?Tt loses the columns with a gap, a ? or an N in
    // either sequence, leaving columns 0, 1, 3 and 6. Under pairwise deletion the last column g/R
    // goes as well, since R is an ambiguity. With flags 0 nothing is dropped.
    const std::vector<TCase> cases = {
        {"whole", QStringLiteral("AC-GTN"), QStringLiteral("ACTG?T"), 0, QStringLiteral("AC-GTN"),
         QStringLiteral("ACTG?T")},
        {"complete deletion", QStringLiteral("AC-GTNu"), QStringLiteral("ACTG?Tt"),
         PlacementCompleteDeletion, QStringLiteral("ACGu"), QStringLiteral("ACGt")},
        {"pairwise deletion", QStringLiteral("a-cg"), QStringLiteral("aTcR"),
         PlacementPairwiseDeletion, QStringLiteral("ac"), QStringLiteral("ac")},
        {"no common nucleotide", QStringLiteral("A-N"), QStringLiteral("-C-"),
         PlacementPairwiseDeletion, QString(), QString()},
    };
    // Expected letters go through the residue code table, so the cases can be written as text
    // while codes are compared.
    auto codes = [](const QString &s) {
        std::vector<std::uint8_t> c;
        for (QChar ch : s)
            c.push_back(NucleotideCharToCode(ch));
        return c;
    };
    for (const TCase &c : cases) {
        // Starts at a value no case expects, so a call that left it unset would fail even where 0
        // sites are kept.
        int sites = -1;
        const auto pair = MakePairSequences(*Sequence(QStringLiteral("a"), c.A),
                                            *Sequence(QStringLiteral("b"), c.B), c.Flags, sites);
        EXPECT_EQ(sites, int(c.KeptA.size())) << c.Name;
        ASSERT_EQ(pair.size(), 2u);
        EXPECT_EQ(pair[0], codes(c.KeptA)) << c.Name;
        EXPECT_EQ(pair[1], codes(c.KeptB)) << c.Name;
    }
    // Unequal lengths are refused even with no deletion asked for, and the text names both
    // sequences and their lengths.
    int sites = 0;
    EXPECT_EQ(
        ErrorMessageOf([&] {
            MakePairSequences(*Sequence(QStringLiteral("query"), QStringLiteral("ACGT")),
                              *Sequence(QStringLiteral("ref"), QStringLiteral("ACG")), 0, sites);
        }),
        QStringLiteral("The aligned sequences query and ref differ in length (4 and 3 sites)."));
}

TEST(MSequencePlacement, NeighbourDistancesComeFromTheNucleotideEngine)
{
    // Entries 0 and 1 form the first pair, 2 and 3 the second. The query appears twice because
    // each neighbour has its own alignment with it, with its own gaps.
    TSequenceList pairs;
    pairs.Add(Sequence(QStringLiteral("q"), QStringLiteral("ACGTACGTAC")));
    pairs.Add(Sequence(QStringLiteral("r1"), QStringLiteral("ACGTACGTAA")));
    pairs.Add(Sequence(QStringLiteral("q"), QStringLiteral("AC-TACGTAC")));
    pairs.Add(Sequence(QStringLiteral("r2"), QStringLiteral("ACGTTCGAAC")));
    // Jukes-Cantor: d = -3/4 ln(1 - 4p/3); p = 1/10, then 2/9 of the sites
    // both sequences cover.
    auto jc = [](double p) { return -0.75 * std::log(1.0 - 4.0 * p / 3.0); };
    const std::vector<double> d =
        ComputeNeighbourDistances(pairs, NucleotidePack(gdJukesCantor), PlacementPairwiseDeletion);
    ASSERT_EQ(d.size(), 2u);
    EXPECT_NEAR(d[0], jc(0.1), 1e-12);
    // The gap in the query removes the third column, leaving 9 sites; A/T and T/A differ, so p is
    // 2/9.
    EXPECT_NEAR(d[1], jc(2.0 / 9.0), 1e-12);

    const std::vector<double> p =
        ComputeNeighbourDistances(pairs, NucleotidePack(gdPropDist), PlacementPairwiseDeletion);
    EXPECT_NEAR(p[1], 2.0 / 9.0, 1e-12);

    // A fifth sequence has no partner, so the list is refused as a whole.
    pairs.Add(Sequence(QStringLiteral("q"), QStringLiteral("ACGT")));
    EXPECT_EQ(
        ErrorMessageOf([&] { ComputeNeighbourDistances(pairs, NucleotidePack(gdJukesCantor), 0); }),
        QStringLiteral("The pairwise alignments hold 5 sequences; each pair needs two."));
    // The pack names a deletion option but no method, and it is refused even though the list holds
    // no pairs.
    TDistPack neither;
    neither.AddType(gdPairwise);
    TSequenceList none;
    EXPECT_EQ(
        ErrorMessageOf([&] { ComputeNeighbourDistances(none, neither, 0); }),
        QStringLiteral(
            "The distance options name no nucleotide or amino-acid method; the distances to the "
            "placed sequence cannot be computed."));
}

// Protein options: the amino-acid engine on the residues both sequences hold.
TEST(MSequencePlacement, NeighbourDistancesOfProteinsComeFromTheAminoAcidEngine)
{
    auto pack = [](TDistType AModel) {
        TDistPack p;
        p.AddType(gdAmino);
        p.AddType(gdPairwise);
        p.AddType(AModel);
        return p;
    };
    TSequenceList pairs;
    pairs.Add(Sequence(QStringLiteral("q"), QStringLiteral("MKVLAAGIVG")));
    pairs.Add(Sequence(QStringLiteral("r1"), QStringLiteral("MKVLSAGIVG")));
    pairs.Add(Sequence(QStringLiteral("q"), QStringLiteral("MK-LAAGXVG")));
    pairs.Add(Sequence(QStringLiteral("r2"), QStringLiteral("MRVLAWGIVG")));
    // Poisson: d = -ln(1 - p); p = 1/10, then 2/8 of the sites both hold a residue.
    const std::vector<double> d =
        ComputeNeighbourDistances(pairs, pack(gdPoisson), PlacementPairwiseDeletion);
    ASSERT_EQ(d.size(), 2u);
    EXPECT_NEAR(d[0], -std::log(0.9), 1e-12);
    // The columns with the gap and the X drop out, leaving 8; K/R and A/W differ, so p = 2/8 and d
    // = -ln(0.75).
    EXPECT_NEAR(d[1], -std::log(0.75), 1e-12);
    // Under JTT: the engine's maximum-likelihood distance, near the Poisson one for few
    // differences.
    const std::vector<double> j =
        ComputeNeighbourDistances(pairs, pack(gdJones), PlacementPairwiseDeletion);
    // The Poisson distance of the same pair is about 0.105; the bounds leave room for the model's
    // own estimate.
    EXPECT_GT(j[0], 0.05);
    EXPECT_LT(j[0], 0.2);
    int sites = 0;
    // The final argument selects amino-acid codes. Gap, X and * each remove their column, while K
    // against R stays, because a mismatch is still a usable site.
    const auto coded = MakePairSequences(*Sequence(QStringLiteral("a"), QStringLiteral("MK-X*W")),
                                         *Sequence(QStringLiteral("b"), QStringLiteral("MRVLAW")),
                                         PlacementCompleteDeletion, sites, true);
    EXPECT_EQ(sites, 3);
    EXPECT_EQ(coded[0], (std::vector<std::uint8_t>{AminoAcidCharToCode(QLatin1Char('M')),
                                                   AminoAcidCharToCode(QLatin1Char('K')),
                                                   AminoAcidCharToCode(QLatin1Char('W'))}));
    // A pair too far apart for the model stops the placement with the engine's error.
    TSequenceList far;
    // The shared last residue keeps p at 0.99 rather than 1, so the Poisson formula would still
    // give a finite value, about 4.6. The refusal is therefore for a distance that is too large,
    // not for the logarithm of zero.
    far.Add(Sequence(QStringLiteral("q"), QString(100, QLatin1Char('A'))));
    far.Add(Sequence(QStringLiteral("r"), QString(99, QLatin1Char('C')) + QLatin1Char('A')));
    EXPECT_TRUE(ErrorMessageOf([&] {
                    ComputeNeighbourDistances(far, pack(gdPoisson), 0);
                }).startsWith(QStringLiteral("Some pairwise distances could not be estimated.")));
}

TEST(MSequencePlacement, ExtendedMatrixPutsTheNewTaxonFirst)
{
    struct TCase
    {
        const char *Name;
        TDoubleMatrix D;
        std::vector<double> New;
        TDoubleMatrix Expected;
    };
    // The new taxon takes index 0 and the old taxa move up by one: New[0] = 0.1 lands at [0][1]
    // and [1][0], and the old 0.5 moves from [0][1] to [1][2]. An empty matrix gives a single
    // zero.
    const std::vector<TCase> cases = {
        {"no taxa yet", {}, {}, {{0}}},
        {"two taxa",
         {{0, 0.5}, {0.5, 0}},
         {0.1, 0.2},
         {{0, 0.1, 0.2}, {0.1, 0, 0.5}, {0.2, 0.5, 0}}},
    };
    for (const TCase &c : cases) {
        // A copy to compare with afterwards, since extending must leave the given matrix as it
        // was.
        const TDoubleMatrix before = c.D;
        EXPECT_EQ(ExtendDistanceMatrix(c.D, c.New), c.Expected) << c.Name;
        EXPECT_EQ(c.D, before);
    }
    // The number of taxa is taken from the new distances, so two of them against a matrix with one
    // row are refused.
    EXPECT_EQ(ErrorMessageOf([] {
                  ExtendDistanceMatrix({{0}}, {0.1, 0.2});
              }),
              QStringLiteral("The distance matrix has fewer rows than the 2 taxa of the tree."));
}
