/*
 * Checks codon coding, the genetic code table and synonymous change counts against hand-worked
 * values and reference data files. Codons enter as letters and become small integers, which the
 * tests pass to TCodons for base comparison and redundancy, and to TCodonInfo for site counts and
 * pathway means. The order of calls matters: a code table comes first, then the generation of site
 * or pathway tables, then the queries. Several tests break that order on purpose, to pin down the
 * error or the fallback.
 */
#include "datamodel/Codons.h"
#include "foundation/ErrorMessages.h"
#include "foundation/ResidueCodes.h"

#include <QFile>
#include <QTextStream>
#include <functional>
#include <gtest/gtest.h>

#include "ErrorMessageOf.h"
#include "TestDataFiles.h"

namespace {

// Lets the tests name codons by letters. Text that can't be read still returns a value, which
// TCodons::IsInvalidCodon recognises, so the helper doesn't fail on bad input.
std::uint8_t C(const char *bases)
{
    return TCodons::StringToCodon(QString::fromLatin1(bases));
}

QStringList DataLines(const QString &name)
{
    QStringList lines;
    for (const QString &line : ReadTestDataLines("geneticcodes/" + name))
        if (!line.isEmpty() && !line.startsWith('#'))
            lines << line;
    // A non-fatal check, because the fatal ASSERT macros can't be used in a function that returns
    // a value. The caller goes on with an empty list, so tests that loop over the lines assert a
    // minimum count themselves.
    EXPECT_FALSE(lines.isEmpty()) << name.toStdString();
    return lines;
}

QString NcbiTable(int id)
{
    // Lines are split at '=' with the id in the second field and the 64-letter code in the third,
    // so every line up to the match needs at least three fields.
    for (const QString &line : DataLines("codetables_expected.txt")) {
        const QStringList parts = line.split('=');
        if (parts[1].toInt() == id)
            return parts[2];
    }
    // An unknown id gives an empty string, which SetCodeTable rejects for its length, so a wrong
    // id can't pass unnoticed.
    return QString();
}

} // namespace

TEST(TCodons, CodeTableIsCheckedAndNormalised)
{
    TCodons codons;
    EXPECT_FALSE(codons.IsTableSet());
    EXPECT_EQ(codons.CodeTable(), QString(64, '*'));
    EXPECT_EQ(ErrorMessageOf([&] { codons.GetAminoAcid(0); }), "");
    // One below and one above the required 64 letters, and the empty text. The message repeats the
    // rejected text.
    for (int length : {63, 65, 0}) {
        const QString text(length, 'A');
        EXPECT_EQ(ErrorMessageOf([&] { codons.SetCodeTable(text); }),
                  "Invalid code table: " + text);
    }
    // Lower case must be accepted and stored as upper case, while X, B and 1, which aren't amino
    // acid letters, must become '*'. Hence the expected text is three stars plus the standard code
    // from its fourth letter on.
    QString table = QString::fromLatin1(StandardCodeTableText).toLower();
    table[0] = 'X';
    table[1] = 'B';
    table[2] = '1';
    codons.SetCodeTable(table);
    EXPECT_EQ(codons.CodeTable(), "***" + QString::fromLatin1(StandardCodeTableText).mid(3));
    EXPECT_EQ(codons.GetAminoAcid(35), 'M');
    EXPECT_EQ(codons.GetAminoAcid(std::uint8_t(63)), 'G');
    EXPECT_EQ(ErrorMessageOf([&] { codons.GetAminoAcid(64); }), "");
    EXPECT_EQ(ErrorMessageOf([&] { codons.GetAminoAcid(-1); }), "");
}

TEST(TCodons, CodonTextsAndBaseChanges)
{
    // T or U, C, A and G count as 0, 1, 2 and 3, and the first base weighs 16, the second 4, the
    // third 1. AUG is 2*16 + 0*4 + 3 = 35 and CAG is 1*16 + 2*4 + 3 = 27.
    const std::pair<const char *, int> codes[] = {{"TTT", 0},  {"ttc", 1}, {"GGG", 63}, {"AUG", 35},
                                                  {"aug", 35}, {"TCA", 6}, {"CAG", 27}};
    for (const auto &[text, code] : codes)
        EXPECT_EQ(C(text), code) << text;
    for (const char *bad : {"ANG", "NNN", "A-G", "AT", "", "TT?"})
        EXPECT_TRUE(TCodons::IsInvalidCodon(C(bad))) << bad;
    // The unreadable N adds 0, as T does, so the low six bits are 35 for both. The mark of an
    // invalid codon therefore has to sit above those six bits.
    EXPECT_EQ(C("ANG") & 0x3F, C("ATG") & 0x3F); // the good bases keep their bits
    EXPECT_EQ(TCodons::CodonToString(35), "AUG");
    EXPECT_EQ(TCodons::CodonToString(0), "UUU");
    EXPECT_EQ(TCodons::CodonToString(63), "GGG");

    // No code table is set here: replacing and comparing bases depends on the codon bits alone.
    TCodons codons;
    EXPECT_EQ(codons.ReplaceBaseAtPosition(C("TTT"), C("GCA"), 0), C("GTT"));
    EXPECT_EQ(codons.ReplaceBaseAtPosition(C("TTT"), C("GCA"), 1), C("TCT"));
    // Bits above the low six in the donor codon must not leak into the result.
    EXPECT_EQ(codons.ReplaceBaseAtPosition(C("TTT"), C("GCA") | 0xC0, 2), C("TTA"));
    struct Diff
    {
        const char *a, *b;
        int diffs;
        const char *kinds; // per position: '.' same, 's' transition, 'v' transversion
    };
    // T-C and A-G are transitions, other changes transversions. TTT against CTC differs by T-C at
    // positions 0 and 2, hence "s.s".
    const Diff diffs[] = {{"TTT", "TTT", 0, "..."}, {"TTT", "CTC", 2, "s.s"},
                          {"AAA", "GGG", 3, "sss"}, {"ACG", "TGC", 3, "vvv"},
                          {"AGA", "CGA", 1, "v.."}, {"TAA", "TAG", 1, "..s"}};
    for (const Diff &d : diffs) {
        SCOPED_TRACE(std::string(d.a) + d.b);
        EXPECT_EQ(codons.GetNoOfDiffs(C(d.a), C(d.b)), d.diffs);
        for (int p = 0; p < 3; ++p) {
            EXPECT_EQ(codons.DiffersAtPosition(C(d.a), C(d.b), p), d.kinds[p] != '.');
            EXPECT_EQ(codons.IsTransitionAt(C(d.a), C(d.b), p), d.kinds[p] == 's');
            EXPECT_EQ(codons.IsTransversionAt(C(d.a), C(d.b), p), d.kinds[p] == 'v');
        }
    }
}

TEST(TCodons, RedundancyClassesAndSynonymousSites)
{
    TCodons codons;
    // Without a code table GetRedundancy gives the same message as for a codon out of range, while
    // GetNoOfSynSites names the missing table.
    EXPECT_EQ(ErrorMessageOf([&] { codons.GetRedundancy(0, 0); }),
              "Invalid argument in TCodons.GetRedundancy");
    EXPECT_EQ(ErrorMessageOf([&] { codons.GetNoOfSynSites(0, 1.0); }),
              "Codon table missing in TCodons.GetNoOfSynSites");
    codons.SetCodeTable(StandardCodeTableText);
    EXPECT_EQ(ErrorMessageOf([&] { codons.GetRedundancy(64, 0); }),
              "Invalid argument in TCodons.GetRedundancy");
    EXPECT_EQ(ErrorMessageOf([&] { codons.GetExtendedRedundancy(0, 3); }),
              "Invalid argument in TCodons.GetExtendedRedundancy");
    EXPECT_EQ(ErrorMessageOf([&] { codons.GetExtendedRedundancy(0, -1); }),
              "Invalid argument in TCodons.GetExtendedRedundancy");

    // The arrays are indexed by base position. The extended class separates what the simple one
    // merges: 1 is a twofold site whose synonymous change is a transversion, 2 one where it is a
    // transition, and 3 a threefold site, which the simple class reports as 2.
    struct Case
    {
        const char *codon;
        int simple[3];
        int extended[3];
        double synSitesWeight1;
        double synSitesWeight2;
    };
    // A position adds the weighted share of its synonymous changes, leaving out changes to a stop.
    // For AGA at the first base, TGA is a stop, CGA is synonymous and GGA is not: 1/2 at weight 1,
    // and 1/(1+2) = 1/3 when the transition to GGA weighs 2. The third base adds 1/3, then 2/4.
    // Stop codons have class 0 and no sites, although TAA and TAG differ by one base.
    const Case cases[] = {
        {"TTA", {2, 0, 2}, {2, 0, 2}, 2.0 / 3, 1.0},
        {"AGA", {2, 0, 2}, {1, 0, 2}, 1.0 / 2 + 1.0 / 3, 1.0 / 3 + 1.0 / 2},
        {"ATA", {0, 0, 2}, {0, 0, 3}, 2.0 / 3, 1.0 / 2},
        {"CTA", {2, 0, 4}, {2, 0, 4}, 4.0 / 3, 1.0 / 2 + 1.0},
        {"TAA", {0, 0, 0}, {0, 0, 0}, 0.0, 0.0},
        {"TGG", {0, 0, 0}, {0, 0, 0}, 0.0, 0.0},
        {"ATG", {0, 0, 0}, {0, 0, 0}, 0.0, 0.0},
        {"GGG", {0, 0, 4}, {0, 0, 4}, 1.0, 1.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.codon);
        for (int p = 0; p < 3; ++p) {
            EXPECT_EQ(codons.GetRedundancy(C(c.codon), p), c.simple[p]) << p;
            EXPECT_EQ(codons.GetExtendedRedundancy(C(c.codon), p), c.extended[p]) << p;
            // Asked again because a query for the extended class must not change what the simple
            // query returns.
            EXPECT_EQ(codons.GetRedundancy(C(c.codon), p), c.simple[p])
                << "after the extended table, " << p;
        }
        EXPECT_NEAR(codons.GetNoOfSynSites(C(c.codon), 1.0), c.synSitesWeight1, 1e-12);
        EXPECT_NEAR(codons.GetNoOfSynSites(C(c.codon), 2.0), c.synSitesWeight2, 1e-12);
    }
    // A new code takes effect at the next query.
    codons.SetCodeTable(NcbiTable(2));
    EXPECT_EQ(codons.GetExtendedRedundancy(C("ATA"), 2),
              2);                                    // Met ATA/ATG in vertebrate mitochondria
    EXPECT_EQ(codons.GetRedundancy(C("AGA"), 2), 0); // AGA and AGG are stops there
}

// Biopython's Nei-Gojobori site counts for the codons it treats alike
// (no change leads to a stop codon), under two codes.
TEST(TCodonInfo, SynonymousSitesAgreeWithBiopython)
{
    const std::pair<const char *, int> files[] = {{"ng86_sites_standard.txt", 1},
                                                  {"ng86_sites_vertebrate_mito.txt", 2}};
    for (const auto &[file, id] : files) {
        SCOPED_TRACE(file);
        TCodonInfo info;
        // Before generation the two getters fail with different messages, though the codon itself
        // is in range.
        EXPECT_EQ(ErrorMessageOf([&] { info.GetSynSitesOfCodon(0); }),
                  "Caller function must issue GenerateSynSiteTable command");
        EXPECT_EQ(ErrorMessageOf([&] { info.GetNonsynSitesOfCodon(0); }), "TCodonInfo");
        info.SetCodeTable(NcbiTable(id));
        ASSERT_TRUE(info.GenerateSynSiteTable());
        const QStringList lines = DataLines(file);
        // Guards against a truncated data file, with which the loop would pass after checking
        // little.
        ASSERT_GT(lines.size(), 30);
        for (const QString &line : lines) {
            const QStringList f = line.split(' ');
            const std::uint8_t codon = TCodons::StringToCodon(f[0]);
            EXPECT_NEAR(info.GetSynSitesOfCodon(codon), f[1].toDouble(), 1e-9)
                << f[0].toStdString();
            // A codon has three sites in total, so the nonsynonymous count is 3 minus the
            // synonymous one.
            EXPECT_NEAR(info.GetNonsynSitesOfCodon(codon), 3.0 - f[1].toDouble(), 1e-9)
                << f[0].toStdString();
        }
        EXPECT_EQ(ErrorMessageOf([&] { info.GetSynSitesOfCodon(64); }), "TCodonInfo");
        EXPECT_EQ(ErrorMessageOf([&] { info.GetNonsynSitesOfCodon(64); }), "TCodonInfo");
    }
}

TEST(TCodonInfo, TransitionWeightAppliesOnTheNextGeneration)
{
    TCodonInfo info;
    info.SetCodeTable(StandardCodeTableText);
    info.GenerateSynSiteTable();
    EXPECT_NEAR(info.GetSynSitesOfCodon(C("TTA")), 2.0 / 3, 1e-12);
    info.TransitionWeight = 2.0;
    // Setting the weight leaves the generated table as it was; the new value counts only after
    // GenerateSynSiteTable runs again. TTA then goes from 1/3 + 1/3 to 2/4 + 2/4.
    EXPECT_NEAR(info.GetSynSitesOfCodon(C("TTA")), 2.0 / 3, 1e-12);
    info.GenerateSynSiteTable();
    EXPECT_NEAR(info.GetSynSitesOfCodon(C("TTA")), 1.0, 1e-12);
}

// Biopython's mean differences over all pathways, for every pair whose
// pathways avoid stop codons (Biopython does not leave those out).
TEST(TCodonInfo, PathwayMeansAgreeWithBiopython)
{
    const std::pair<const char *, int> files[] = {{"ng86_pairs_standard.txt", 1},
                                                  {"ng86_pairs_vertebrate_mito.txt", 2}};
    for (const auto &[file, id] : files) {
        SCOPED_TRACE(file);
        TCodonInfo info;
        info.SetCodeTable(NcbiTable(id));
        ASSERT_TRUE(info.GeneratePathwayTables());
        EXPECT_TRUE(info.PathwayTablesReady());
        const QStringList lines = DataLines(file);
        ASSERT_GT(lines.size(), 1000);
        for (const QString &line : lines) {
            const QStringList f = line.split(' ');
            const std::uint8_t a = TCodons::StringToCodon(f[0]), b = TCodons::StringToCodon(f[1]);
            SCOPED_TRACE(line.toStdString());
            EXPECT_NEAR(info.GetNoOfSynDiffs(a, b), f[2].toDouble(), 1e-9);
            EXPECT_NEAR(info.GetNoOfNonsynDiffs(a, b), f[3].toDouble(), 1e-9);
            // The order of the two codons must not matter, though the file lists a pair in one
            // direction.
            EXPECT_NEAR(info.GetNoOfSynDiffs(b, a), f[2].toDouble(), 1e-9);
            // The transition and transversion parts must add up to the total for their kind of
            // change.
            EXPECT_NEAR(info.GetNoOfSynTransitions(a, b) + info.GetNoOfSynTransversions(a, b),
                        f[2].toDouble(), 1e-9);
            EXPECT_NEAR(info.GetNoOfNonsynTransitions(a, b) + info.GetNoOfNonsynTransversions(a, b),
                        f[3].toDouble(), 1e-9);
        }
    }
}

TEST(TCodonInfo, PathwayCountsOfStandardCodePairs)
{
    struct Case
    {
        const char *a, *b;
        int changes;
        double syn, nonsyn, synTs, nonsynTs, synTv, nonsynTv;
    };
    // changes sums the steps over the pathways kept, while the other values are means per pathway.
    // For TTG-CAA three pathways of three steps remain, so 9 steps: 6 synonymous and 3
    // nonsynonymous, giving means of 2 and 1. A stop excludes a pathway only as an intermediate
    // codon, so TGG-TGA still counts.
    const Case cases[] = {
        {"TTT", "CTC", 4, 1, 1, 1, 1, 0, 0},
        {"AAA", "GGG", 18, 1, 2, 1, 2, 0, 0},
        {"TGG", "TAA", 0, 0, 0, 0, 0, 0, 0}, // both pathways pass through a stop codon
        {"TAA", "TAG", 1, 1, 0, 1, 0, 0, 0}, // two stops count as synonymous
        {"TGG", "TGA", 1, 0, 1, 0, 1, 0, 0},
        {"TTT", "TTA", 1, 0, 1, 0, 0, 0, 1},
        {"CCC", "CCC", 0, 0, 0, 0, 0, 0, 0},
        // Three differences: of six pathways two pass through TAG and one through TAA.
        {"TTG", "CAA", 9, 2, 1, 2, 0, 0, 1},
    };
    TCodonInfo info;
    info.SetCodeTable(StandardCodeTableText);
    info.GeneratePathwayTables();
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.a) + "-" + c.b);
        for (bool swapped : {false, true}) {
            const std::uint8_t a = swapped ? C(c.b) : C(c.a), b = swapped ? C(c.a) : C(c.b);
            EXPECT_EQ(info.GetNoOfPathwayChanges(a, b), c.changes);
            EXPECT_DOUBLE_EQ(info.GetNoOfSynDiffs(a, b), c.syn);
            EXPECT_DOUBLE_EQ(info.GetNoOfNonsynDiffs(a, b), c.nonsyn);
            EXPECT_DOUBLE_EQ(info.GetNoOfSynTransitions(a, b), c.synTs);
            EXPECT_DOUBLE_EQ(info.GetNoOfNonsynTransitions(a, b), c.nonsynTs);
            EXPECT_DOUBLE_EQ(info.GetNoOfSynTransversions(a, b), c.synTv);
            EXPECT_DOUBLE_EQ(info.GetNoOfNonsynTransversions(a, b), c.nonsynTv);
        }
    }
    // The mean getters return 0 for codes beyond 63, whereas GetNoOfPathwayChanges raises an
    // error.
    EXPECT_EQ(info.GetNoOfSynDiffs(C("ANG"), C("TTT")), 0.0);
    EXPECT_EQ(info.GetNoOfNonsynTransversions(C("TTT"), 200), 0.0);
    EXPECT_EQ(ErrorMessageOf([&] { info.GetNoOfPathwayChanges(64, 0); }), "TCodonInfo");
}

TEST(TCodonInfo, PairQueriesBeforeGenerationGiveTheSameValues)
{
    TCodonInfo lazy, full;
    lazy.SetCodeTable(StandardCodeTableText);
    full.SetCodeTable(StandardCodeTableText);
    full.GeneratePathwayTables();
    EXPECT_FALSE(lazy.PathwayTablesReady());
    // Strides of 7 and 5 sample 130 of the 4096 pairs while varying all three bases. The
    // comparison is exact, so both ways of getting a value must agree to the last bit.
    for (int a = 0; a < 64; a += 7)
        for (int b = 0; b < 64; b += 5)
            EXPECT_EQ(lazy.GetNoOfNonsynDiffs(a, b), full.GetNoOfNonsynDiffs(a, b))
                << a << " " << b;
    // With no code table, generation throws instead of returning false.
    TCodonInfo noTable;
    EXPECT_THROW(noTable.GeneratePathwayTables(), EVexaError);
    EXPECT_THROW(noTable.GenerateSynSiteTable(), EVexaError);
}
