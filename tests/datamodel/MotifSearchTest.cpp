/*
 * Checks motif matching at one start site, then the handling of lists of hits. Hand-written cases
 * pin the matching rules, and a wider run tries every start site and compares the set of hits with
 * reference tables. The later tests build hits, by hand or through MatchMotifAt, and put them
 * through sorting, row moves and export. In these, TaxonIndex ties a hit to its sequence and
 * FirstSite is its zero-based start.
 */
#include "datamodel/MotifSearch.h"

#include "ReferenceTable.h"
#include "TestDataFiles.h"
#include "foundation/VexaConsts.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <set>
#include <tuple>

namespace {

// EndSite is one past the last site covered: ACG found in A-CG from site 0 covers sites 0 to 3 and
// gives 4. Matched is the motif with ? at each mismatch, Covered the stretch of sequence including
// its gaps. For rows with Found false these three fields are not compared.
struct TMatchCase
{
    const char *Motif;
    const char *Sequence;
    int Site;
    int MaxMismatches;
    bool Nucleotide;
    bool Found;
    int EndSite;
    const char *Matched;
    const char *Covered;
};

// Returns names and sequences in file order, joining the lines under a header into one sequence.
// The whole header after the > becomes the name, so it must equal the sequence name in the
// reference table. Lines before the first header are dropped.
std::vector<std::pair<QString, QByteArray>> ReadFasta(const QString &AFile)
{
    std::vector<std::pair<QString, QByteArray>> seqs;
    for (const QString &line : ReadTestDataLines(AFile)) {
        if (line.startsWith(QLatin1Char('>')))
            seqs.emplace_back(line.mid(1).trimmed(), QByteArray());
        else if (!seqs.empty())
            seqs.back().second += line.trimmed().toLatin1();
    }
    return seqs;
}

} // namespace

TEST(MotifSearchTest, MatchTable)
{
    // For nucleotides, the bases of the motif letter must all be among those the sequence letter
    // stands for. K is G or T and B is C, G or T, so K matches B; R is A or G, so it fails against
    // A.
    const TMatchCase cases[] = {
        {"AG", "RN", 0, 0, true, true, 2, "AG", "RN"}, // the sequence letters stand for more bases
        {"RN", "AG", 0, 0, true, false, 0, "", ""},    // A matches only A
        {"ACG", "A-CG", 0, 0, true, true, 4, "ACG", "A-CG"}, // gaps are skipped and covered
        {"ACGT", "GGAC", 2, 0, true, false, 0, "", ""},      // runs past the last site
        {"ACGT", "ACTT", 0, 1, true, true, 4, "AC?T", "ACTT"},
        {"ACGT", "ACTA", 0, 1, true, false, 0, "", ""},        // two mismatches
        {"acgu", "ACGT", 0, 0, true, true, 4, "acgu", "ACGT"}, // case and U as T
        {"T", "U", 0, 0, true, true, 1, "T", "U"},
        {"GKT", "BBD", 0, 0, true, true, 3, "GKT", "BBD"},
        {"A", "X", 0, 0, true, false, 0, "", ""}, // a letter that is no base matches nothing
        {"A", "N", 0, 0, true, true, 1, "A", "N"},
        {"LS", "LSK", 0, 0, false, true, 2, "LS", "LS"},
        {"X", "N", 0, 0, false, false, 0, "", ""}, // proteins: equal letters only
        {"", "ACGT", 0, 0, true, false, 0, "", ""},
    };
    for (const TMatchCase &c : cases) {
        TSearchResult hit;
        const bool found = MatchMotifAt(QString::fromLatin1(c.Motif), QByteArray(c.Sequence),
                                        c.Site, c.MaxMismatches, c.Nucleotide, {}, hit);
        EXPECT_EQ(found, c.Found) << c.Motif << " in " << c.Sequence;
        if (found && c.Found) {
            EXPECT_EQ(hit.FirstSite, c.Site);
            EXPECT_EQ(hit.EndSite, c.EndSite) << c.Motif;
            EXPECT_EQ(hit.MatchedText, QString::fromLatin1(c.Matched)) << c.Motif;
            EXPECT_EQ(hit.CoveredText, QString::fromLatin1(c.Covered)) << c.Motif;
        }
    }
}

TEST(MotifSearchTest, AnExcludedSiteEndsTheTest)
{
    TSearchResult hit;
    auto noSite2 = [](int ASite) { return ASite != 2; };
    // All four letters agree and four mismatches would be allowed, so only the excluded site can
    // cause the failure.
    EXPECT_FALSE(
        MatchMotifAt(QStringLiteral("ACGT"), QByteArray("ACGT"), 0, 4, true, noSite2, hit));
    // AC is complete after sites 0 and 1 and never reaches the excluded site.
    EXPECT_TRUE(MatchMotifAt(QStringLiteral("AC"), QByteArray("ACGT"), 0, 0, true, noSite2, hit));
}

// Every start of every motif on the fixture's ungapped sequences, as the peers find them.
TEST(MotifSearchTest, HitsAgreeWithFuzznucAndFuzzpro)
{
    struct Peer
    {
        const char *Fasta;
        const char *Table;
        bool Nucleotide;
    };
    for (const Peer &p : {Peer{"tables/coding.fasta", "tables/fuzznuc.tsv", true},
                          Peer{"tables/protein.fasta", "tables/fuzzpro.tsv", false}}) {
        const auto seqs = ReadFasta(QString::fromLatin1(p.Fasta));
        ASSERT_FALSE(seqs.empty());
        std::set<std::tuple<QString, int, QString, int>> expected;
        // A table has one row per hit, so a motif with its mismatch count can recur; the set runs
        // that search once.
        std::set<std::pair<QString, int>> searches;
        for (const QStringList &row : ReadReferenceTable(QString::fromLatin1(p.Table), 4)) {
            expected.emplace(row[0], row[1].toInt(), row[2], row[3].toInt());
            searches.emplace(row[0], row[1].toInt());
        }
        std::set<std::tuple<QString, int, QString, int>> found;
        for (const auto &[motif, mismatches] : searches)
            for (const auto &[name, seq] : seqs)
                for (int site = 0; site < seq.size(); ++site) {
                    TSearchResult hit;
                    // Sites count from 0 here and from 1 in the tables.
                    if (MatchMotifAt(motif, seq, site, mismatches, p.Nucleotide, {}, hit))
                        found.emplace(motif, mismatches, name, site + 1);
                }
        EXPECT_EQ(found, expected) << p.Table;
    }
}

TEST(MotifSearchTest, SortingAndMovingRows)
{
    std::vector<std::unique_ptr<TSearchResult>> hits;
    for (auto [taxon, site] : {std::pair{3, 5}, std::pair{1, 9}, std::pair{3, 1}, std::pair{4, 0},
                               std::pair{2, 2}, std::pair{0, 7}}) {
        auto h = std::make_unique<TSearchResult>();
        h->TaxonIndex = taxon;
        h->FirstSite = site;
        hits.push_back(std::move(h));
    }
    const auto sorted = SortedSearchResults(hits);
    std::vector<std::pair<int, int>> order;
    for (const TSearchResult *h : sorted)
        order.emplace_back(h->TaxonIndex, h->FirstSite);
    EXPECT_EQ(order,
              (std::vector<std::pair<int, int>>{{0, 7}, {1, 9}, {2, 2}, {3, 1}, {3, 5}, {4, 0}}));

    // Grid row 2 (taxon 1) moves to row 5: taxa of rows 3 to 5 go up by one
    // place, the moved taxon's hits take the old index of row 5.
    const std::vector<int> display = {0, 1, 2, 3, 4, 5};
    MoveSearchResults(hits, display, 2, 5);
    std::vector<int> taxa;
    for (const auto &h : hits)
        taxa.push_back(h->TaxonIndex);
    // Taxon 1 becomes 4 and taxa 2, 3 and 4 become 1, 2 and 3; taxon 0 in row 1 lies outside the
    // move and stays. Only the indexes change, the hits keep their places in the vector.
    EXPECT_EQ(taxa, (std::vector<int>{2, 4, 2, 3, 1, 0}));
    // And back up again.
    MoveSearchResults(hits, display, 5, 2);
    taxa.clear();
    for (const auto &h : hits)
        taxa.push_back(h->TaxonIndex);
    EXPECT_EQ(taxa, (std::vector<int>{3, 1, 3, 4, 2, 0}));
}

TEST(MotifSearchTest, ExportAsTextAndCsv)
{
    std::vector<std::unique_ptr<TSearchResult>> hits;
    const QByteArray seqs[2] = {QByteArray("TTACTTGG"), QByteArray("AC-GTT")};
    for (int t = 0; t < 2; ++t)
        for (int site = 0; site < seqs[t].size(); ++site) {
            auto hit = std::make_unique<TSearchResult>();
            if (MatchMotifAt(QStringLiteral("ACGT"), seqs[t], site, 1, true, {}, *hit)) {
                // The sequences get swapped taxon indexes, so the hit found first belongs to the
                // second name. The export must then reorder the hits to list taxon 0 first.
                hit->TaxonIndex = 1 - t;
                hits.push_back(std::move(hit));
            }
        }
    // ACTT at site 2 of the first sequence has one mismatch, AC-GT at site 0 of the second has
    // none, and no other start stays within one.
    ASSERT_EQ(hits.size(), 2u);
    const QStringList names = {QStringLiteral("second_taxon"), QStringLiteral("first")};
    QStringList text;
    std::vector<int> percents;
    WriteSearchResults(text, QString(), EXTextDisplay, hits, names,
                       [&](int p) { percents.push_back(p); });
    EXPECT_EQ(
        text,
        (QStringList{
            QStringLiteral("Search Results:"),
            QStringLiteral(
                "Sequence Name  User Motif  K (ambig)  Searched Motif  Curr Seq Start Location"),
            QStringLiteral("second_taxon, ACGT      , 0        , ACGT            , AC-GT   , 1"),
            QStringLiteral("first       , ACGT      , 1        , AC?T            , ACTT    , 3"),
        }));
    // Progress ends at 99 here, not 100.
    EXPECT_EQ(percents.back(), 99);
    QStringList csv;
    WriteSearchResults(csv, QString(), EXCsvDisplay, hits, names);
    EXPECT_EQ(csv,
              (QStringList{
                  QStringLiteral(
                      "Sequence Name,User Motif,K (ambig),Searched Motif,Curr Seq,Start Location"),
                  QStringLiteral("second_taxon,ACGT,0,ACGT,AC-GT,1"),
                  QStringLiteral("first,ACGT,1,AC?T,ACTT,3")}));
    QTemporaryDir dir;
    QStringList none;
    WriteSearchResults(none, dir.path() + QStringLiteral("/hits.xlsx"), EXXlsxFile, hits, names);
    EXPECT_TRUE(QFileInfo::exists(dir.path() + QStringLiteral("/hits.xlsx")));
}
