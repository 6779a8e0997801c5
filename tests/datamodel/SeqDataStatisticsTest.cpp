/*
 * Checks the composition, codon usage and pair frequency reports against reference tables and
 * against small inputs whose results can be worked out by hand. A test fills a TStatsInput, passes
 * it to one of the report builders and reads the TStatsReport, either as text in Lines or as cells
 * of the writer's workbook. OutputForm is set before the build when cells are to be read. The
 * lists held per site must be as long as the sequences, and MakeCoding relies on them being sized
 * already. DeliverStatisticsReport then takes a built report and writes it out.
 */
#include "datamodel/SeqDataStatistics.h"

#include "ErrorMessageOf.h"
#include "ReferenceTable.h"
#include "TestDataFiles.h"
#include "foundation/ExcelWrite.h"
#include "foundation/TextFileIO.h"
#include "foundation/WorkbookModel.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <map>

namespace {

// One amino acid letter per codon, with the bases in the order T, C, A, G and the third base
// changing fastest. ATG has the index 2 x 16 + 0 x 4 + 3 = 35, where the M stands; an asterisk
// marks a stop codon.
const QString StandardCode =
    QStringLiteral("FFLLSSSSYY**CC*WLLLLPPPPHHQQRRRRIIIMTTTTNNKKSSRRVVVVAAAADDEEGGGG");

// The fixture's sequences, padded with gaps to one length.
TStatsInput InputFromFasta(const QString &AFile)
{
    TStatsInput in;
    const QStringList lines = ReadTestDataLines(AFile);
    for (const QString &line : lines) {
        // A header starts a new taxon, and the lines after it are joined to one sequence. Lines
        // before the first header are skipped, since there is no sequence yet to add them to.
        if (line.startsWith(QLatin1Char('>'))) {
            in.TaxaNames << line.mid(1).trimmed();
            in.Sequences.emplace_back();
        } else if (!in.Sequences.empty()) {
            in.Sequences.back() += line.trimmed().toLatin1();
        }
    }
    qsizetype longest = 0;
    for (const QByteArray &s : in.Sequences)
        longest = std::max(longest, s.size());
    // Pads at the right end, so sites keep their numbers and the lists sized by the longest
    // sequence fit them all.
    for (QByteArray &s : in.Sequences)
        s = s.leftJustified(longest, '-');
    in.TaxaUsed.assign(in.Sequences.size(), true);
    // Here -1 stands for a site without a domain and, in the next list, 0 for a site without a
    // codon position.
    in.SiteDomain.assign(size_t(longest), -1);
    in.SiteCodonPosition.assign(size_t(longest), 0);
    in.SiteHighlighted.assign(size_t(longest), false);
    in.CodeTable = StandardCode;
    in.CodeTableName = QStringLiteral("Standard");
    in.DataFileName = QStringLiteral("/data/") + AFile;
    in.DataTitle = QStringLiteral("Fixture");
    return in;
}

// Makes every site part of one protein-coding domain, codons from site 0.
void MakeCoding(TStatsInput &AIn)
{
    // Replaces any domains set before. The two flags mark the domain as used and as
    // protein-coding.
    AIn.Domains = {TStatsDomain{QStringLiteral("Data"), QStringLiteral("cox1"), true, true}};
    for (int s = 0; s < AIn.NoOfSites(); ++s) {
        AIn.SiteDomain[size_t(s)] = 0;
        // Positions run 1, 2, 3 and start again: site 4 gets 4 % 3 + 1 = 2.
        AIn.SiteCodonPosition[size_t(s)] = s % 3 + 1;
    }
    AIn.Codons.clear();
    // Stops before an incomplete last codon: 8 sites give the codons 0-1-2 and 3-4-5, while sites
    // 6 and 7 keep a position but belong to no codon.
    for (int s = 0; s + 2 < AIn.NoOfSites(); s += 3)
        AIn.Codons.push_back({s, s + 1, s + 2});
}

// Needs at least one sequence, and all of one length, because the lists per site are sized by the
// first. Taxa are named from taxon1 upwards.
TStatsInput SmallInput(const std::vector<QByteArray> &ASequences)
{
    TStatsInput in;
    for (size_t i = 0; i < ASequences.size(); ++i)
        in.TaxaNames << QStringLiteral("taxon%1").arg(i + 1);
    in.Sequences = ASequences;
    in.TaxaUsed.assign(ASequences.size(), true);
    const size_t n = size_t(ASequences.front().size());
    in.SiteDomain.assign(n, -1);
    in.SiteCodonPosition.assign(n, 0);
    in.SiteHighlighted.assign(n, false);
    in.CodeTable = StandardCode;
    in.CodeTableName = QStringLiteral("Standard");
    return in;
}

// A missing cell or one that holds no number gives -1, a value that a count or a percentage cannot
// have, so a comparison with it fails plainly.
double Cell(const TStatsReport &R, int ASheet, int ARow, int ACol)
{
    const TWorkbookCell *c = R.Writer->Workbook().Sheet(ASheet).Cell(ARow, ACol);
    return c && c->Kind == wckNumber ? c->Number : -1.0;
}

// The text as it would be shown, so numbers come formatted. A missing cell reads as an empty text,
// the same as a blank one.
QString CellText(const TStatsReport &R, int ASheet, int ARow, int ACol)
{
    const TWorkbook &b = R.Writer->Workbook();
    const TWorkbookCell *c = b.Sheet(ASheet).Cell(ARow, ACol);
    return c ? WorkbookCellDisplayText(b, b.Sheet(ASheet), *c) : QString();
}

// The first row of sheet 0 whose column 0 reads AText, or -1.
int RowOf(const TStatsReport &R, const QString &AText)
{
    const TWorksheet &s = R.Writer->Workbook().Sheet(0);
    for (int r = 0; r < s.RowCount(); ++r)
        if (CellText(R, 0, r, 0) == AText)
            return r;
    return -1;
}

} // namespace

// The reference table holds counts of bases, while the report holds percentages. The expected
// values are worked out here from the counts.
TEST(SeqDataStatisticsTest, NucleotideCompositionAgreesWithCompseq)
{
    TStatsInput in = InputFromFasta(QStringLiteral("tables/coding.fasta"));
    in.OutputForm = ofkCsv;
    TStatsReport r;
    BuildNucCompositionReport(in, r);
    // Counts by taxon and then by base letter. The taxon names of the fixture must match the first
    // column of the table.
    std::map<QString, std::map<QString, double>> counts;
    for (const QStringList &row : ReadReferenceTable(QStringLiteral("tables/compseq.tsv"), 3))
        counts[row[0]][row[1]] = row[2].toDouble();
    // Equal numbers of taxa rule out an entry that stands in the table but not in the fixture.
    ASSERT_EQ(counts.size(), size_t(in.TaxaNames.size()));
    for (const QString &name : in.TaxaNames) {
        const int row = RowOf(r, name);
        ASSERT_GE(row, 0) << name.toStdString();
        auto &c = counts[name];
        // The percentages refer to the four bases alone, so the gaps added as padding do not lower
        // them.
        const double total = c["T"] + c["C"] + c["A"] + c["G"];
        const char *bases[4] = {"T", "C", "A", "G"};
        // Columns 1 to 4 hold T, C, A and G and column 5 the total. The narrow tolerance requires
        // the cells to keep the full number, not the one decimal seen in the text.
        for (int b = 0; b < 4; ++b)
            EXPECT_NEAR(Cell(r, 0, row, 1 + b), c[QString::fromLatin1(bases[b])] / total * 100.0,
                        1e-12)
                << name.toStdString() << bases[b];
        EXPECT_EQ(Cell(r, 0, row, 5), total);
    }
    EXPECT_EQ(CellText(r, 0, 0, 0), QStringLiteral("Independent Sites"));
    // Rows 0 and 1 come before the taxa. With 3 taxa these would fill rows 2 to 4, and the average
    // would stand in row 5.
    EXPECT_EQ(RowOf(r, QStringLiteral("Avg.")), 2 + in.TaxaNames.size());
}

TEST(SeqDataStatisticsTest, AminoAcidCompositionAgreesWithPepstats)
{
    TStatsInput in = InputFromFasta(QStringLiteral("tables/protein.fasta"));
    in.OutputForm = ofkXlsx;
    TStatsReport r;
    BuildAminoAcidCompositionReport(in, r);
    std::map<QString, std::map<QString, double>> mole;
    for (const QStringList &row : ReadReferenceTable(QStringLiteral("tables/pepstats.tsv"), 3))
        mole[row[0]][row[1]] = row[2].toDouble();
    // The columns follow the one-letter codes in alphabetical order: A is column 1, headed Ala,
    // and Y is column 20, so the total comes in column 21.
    const QString letters = QStringLiteral("ACDEFGHIKLMNPQRSTVWY");
    EXPECT_EQ(CellText(r, 0, 0, 0), QStringLiteral("All frequencies are given in percent."));
    EXPECT_EQ(CellText(r, 0, 2, 1), QStringLiteral("Ala"));
    EXPECT_EQ(CellText(r, 0, 2, 21), QStringLiteral("Total"));
    for (const QString &name : in.TaxaNames) {
        const int row = RowOf(r, name);
        ASSERT_GE(row, 0);
        // The tolerance is half a unit of the third decimal, the room that reference values
        // rounded to three decimals need.
        for (int k = 0; k < 20; ++k)
            EXPECT_NEAR(Cell(r, 0, row, 1 + k), mole[name][letters.mid(k, 1)], 0.0005)
                << name.toStdString() << letters.at(k).toLatin1();
    }
}

TEST(SeqDataStatisticsTest, CodonUsageAndRscuAgreeWithCusp)
{
    TStatsInput in = InputFromFasta(QStringLiteral("tables/coding.fasta"));
    // Has to follow the reading of the fixture, since the codons are laid out over the final,
    // padded length.
    MakeCoding(in);
    in.OutputForm = ofkOds;
    TStatsReport r;
    BuildCodonUsageReport(in, r);
    // The reference numbers are totals over all taxa, whereas the report gives averages per taxon,
    // so they are divided by this.
    const double n = double(in.TaxaNames.size());
    std::array<double, 64> values{};
    std::map<QString, std::pair<double, double>> peer; // RNA codon -> fraction, number
    for (const QStringList &row : ReadReferenceTable(QStringLiteral("tables/cusp.tsv"), 4)) {
        QString rna = row[0];
        // The report labels its codons with U, so the table's T has to be changed for the lookup
        // to find them.
        rna.replace(QLatin1Char('T'), QLatin1Char('U'));
        peer[rna] = {row[2].toDouble(), row[3].toDouble()};
    }
    // Looking up an absent codon in the map would quietly add it with zeros, so all 64 have to be
    // there from the start.
    ASSERT_EQ(peer.size(), 64u);
    const QString bases = QStringLiteral("UCAG");
    for (int c = 0; c < 64; ++c) {
        // Takes the index apart into three bases: 35 gives 35 / 16 = 2 for A, 35 / 4 % 4 = 0 for U
        // and 35 % 4 = 3 for G, hence AUG.
        const QString codon = QString(bases[c / 16]) + bases[c / 4 % 4] + bases[c % 4];
        values[size_t(c)] = peer[codon].second / n;
    }
    const std::array<double, 64> rscu = RelativeSynonymousCodonUsage(values, StandardCode);
    for (int c = 0; c < 64; ++c) {
        const QString codon = QString(bases[c / 16]) + bases[c / 4 % 4] + bases[c % 4];
        const QChar aa = StandardCode.at(c);
        const int groupSize = int(StandardCode.count(aa));
        // The fraction is a codon's share within its amino acid; times the number of codons for
        // that amino acid it gives the relative usage. A share of 0.75 among two codons is 1.5.
        // The rounding error of the fraction grows by the same factor, so the tolerance does too.
        EXPECT_NEAR(rscu[size_t(c)], peer[codon].first * groupSize, 0.0005 * groupSize + 1e-9)
            << codon.toStdString();
        // The report's cell of this codon and the two numbers after it.
        const QString label = codon + QLatin1Char('(') + aa + QLatin1Char(')');
        bool found = false;
        const TWorksheet &sheet = r.Writer->Workbook().Sheet(0);
        // A row holds four codons, each as label, average and relative usage, so labels stand in
        // columns 0, 3, 6 and 9.
        for (int row = 0; row < sheet.RowCount() && !found; ++row)
            for (int col = 0; col < 12; col += 3)
                if (CellText(r, 0, row, col) == label) {
                    found = true;
                    // Allows half a unit of the first decimal here and of the second decimal for
                    // the relative usage below, the room for cells rounded as in the text.
                    EXPECT_NEAR(Cell(r, 0, row, col + 1), values[size_t(c)], 0.05 + 1e-12)
                        << label.toStdString();
                    EXPECT_NEAR(Cell(r, 0, row, col + 2), rscu[size_t(c)], 0.005 + 1e-12)
                        << label.toStdString();
                    break;
                }
        // Without this, a label that is nowhere in the sheet would skip both comparisons and the
        // test would still pass.
        EXPECT_TRUE(found) << label.toStdString();
    }
}

// Phenylalanine has two codons, here 3 and 1 per taxon. Even use would be 4 / 2 = 2 of each, so
// the relative values are 3 / 2 = 1.50 and 1 / 2 = 0.50.
TEST(SeqDataStatisticsTest, CodonUsageWorkedExample)
{
    // Two taxa, a domain of TTT x3 and TTC x1 each, then a codon with N.
    TStatsInput in = SmallInput({QByteArray("TTTTTTTTTTTCTTN"), QByteArray("TTTTTTTTTTTCTTN")});
    MakeCoding(in);
    TStatsReport r;
    BuildCodonUsageReport(in, r);
    const QStringList &L = r.Lines;
    ASSERT_GE(L.size(), 12);
    EXPECT_EQ(L[1], QStringLiteral("Codon Usage"));
    EXPECT_EQ(L[2], QStringLiteral("Code Table: Standard"));
    EXPECT_EQ(L[4], QStringLiteral("No. of sequences used: 2"));
    EXPECT_TRUE(L.contains(QStringLiteral("All frequencies are averages over all taxa.")));
    EXPECT_TRUE(L.contains(QStringLiteral("Domain: Data (Gene: cox1)")));
    // CW = 2 (one digit of 5 codons + 1): value in 4 characters, RSCU in 4.
    const qsizetype first = L.indexOf(QStringLiteral("Domain: Data (Gene: cox1)")) + 1;
    EXPECT_EQ(L[first],
              QStringLiteral(
                  "UUU(F) 3.0(1.50) | UCU(S) 0.0(0.00) | UAU(Y) 0.0(0.00) | UGU(C) 0.0(0.00) | "));
    EXPECT_EQ(L[first + 1],
              QStringLiteral(
                  "UUC(F) 1.0(0.50) | UCC(S) 0.0(0.00) | UAC(Y) 0.0(0.00) | UGC(C) 0.0(0.00) | "));
    // The table has four lines, one for each third base, and a blank line follows.
    EXPECT_EQ(L[first + 4], QString());
    // Four and not five: the codon TTN cannot be assigned and does not enter the average.
    EXPECT_TRUE(L.contains(QStringLiteral("Average# codons=     4 ")));
}

TEST(SeqDataStatisticsTest, CodonUsageOfTwoDomainsAddsTheirAverages)
{
    TStatsInput in = SmallInput({QByteArray("TTTGGG"), QByteArray("TTCGGG")});
    MakeCoding(in);
    in.Domains.push_back(TStatsDomain{QStringLiteral("Second"), QString(), true, true});
    // Comes after MakeCoding, which puts all sites into domain 0. The border at site 3 falls
    // between two codons, so neither codon is split over the domains.
    for (int s = 3; s < 6; ++s)
        in.SiteDomain[size_t(s)] = 1;
    TStatsReport r;
    BuildCodonUsageReport(in, r);
    const qsizetype all = r.Lines.indexOf(QStringLiteral("Codon Usage over all Domains"));
    ASSERT_GT(all, 0);
    // One taxon has TTT and the other TTC, so both average 0.5. Even use is (0.5 + 0.5) / 2 = 0.5,
    // which makes the relative value 1.00. The second domain holds only GGG and adds nothing to
    // either.
    EXPECT_TRUE(r.Lines[all + 1].startsWith(QStringLiteral("UUU(F) 0.5(1.00) |")));
    EXPECT_TRUE(r.Lines[all + 2].startsWith(QStringLiteral("UUC(F) 0.5(1.00) |")));
    // A domain without a gene name is written without the part in brackets.
    EXPECT_TRUE(r.Lines.contains(QStringLiteral("Domain: Second")));
}

TEST(SeqDataStatisticsTest, NucleotideCompositionEdgeCases)
{
    // One taxon: no Avg row; a total of 12.5 shows one decimal in T + 2.
    {
        // Three T among six bases give 50.0, and the single C, A and G give 16.7 each.
        TStatsInput in = SmallInput({QByteArray("ACGTTT")});
        TStatsReport r;
        BuildNucCompositionReport(in, r);
        for (const QString &line : r.Lines)
            EXPECT_FALSE(line.startsWith(QStringLiteral("Avg"))) << line.toStdString();
        EXPECT_TRUE(r.Lines.contains(QStringLiteral("taxon1    50.0  16.7  16.7  16.7     6 ")));
        EXPECT_EQ(r.Lines[5], QStringLiteral("All frequencies are given in percent."));
        EXPECT_EQ(r.Lines[4], QStringLiteral("Sites Used: All selected"));
    }
    {
        // The totals are 13 and 12 since the gap is not counted. Their mean of 12.5 needs a
        // decimal that whole totals do not show.
        TStatsInput in = SmallInput({QByteArray("AAAAAAAAAAAAA"), QByteArray("AAAAAAAAAAAA-")});
        TStatsReport r;
        BuildNucCompositionReport(in, r);
        EXPECT_TRUE(r.Lines.contains(QStringLiteral("Avg.       0.0   0.0 100.0   0.0    12.5 ")));
    }
    // Two domains, the second not used: no section over all domains.
    {
        TStatsInput in = SmallInput({QByteArray("ACGT"), QByteArray("ACGA")});
        in.Domains = {TStatsDomain{QStringLiteral("d1"), QString(), true, false},
                      TStatsDomain{QStringLiteral("d2"), QString(), false, false}};
        in.SiteDomain = {0, 0, 1, 1};
        TStatsReport r;
        BuildNucCompositionReport(in, r);
        EXPECT_FALSE(r.Lines.contains(QStringLiteral("Domain: d2")));
        for (const QString &line : r.Lines)
            EXPECT_FALSE(line.startsWith(QStringLiteral("All    "))) << line.toStdString();
    }
    // Highlighted sites only: the highlight summary, and only those sites counted.
    {
        // The first two sites are highlighted and both hold A, so A reaches 100.0 with a total of
        // 2 and the two C are left out.
        TStatsInput in = SmallInput({QByteArray("AACC")});
        in.HighlightedOnly = true;
        in.HighlightSummary = QStringLiteral("Variable sites (2/4)");
        in.SiteHighlighted = {true, true, false, false};
        TStatsReport r;
        BuildNucCompositionReport(in, r);
        EXPECT_EQ(r.Lines[4], QStringLiteral("Sites Used: Variable sites (2/4)"));
        EXPECT_TRUE(r.Lines.contains(QStringLiteral("taxon1     0.0   0.0 100.0   0.0     2 ")));
    }
}

// Sites 0 to 2 and 5 to 7 form two coding domains of one codon each, and sites 3 and 4 belong to
// none. The positions are set by hand because MakeCoding would cover the gap as well.
TEST(SeqDataStatisticsTest, CodingGeneThenNoDomainThenAnotherGene)
{
    TStatsInput in = SmallInput({QByteArray("ATGCAAGG"), QByteArray("ATGCAAGA")});
    in.Domains = {TStatsDomain{QStringLiteral("g1"), QStringLiteral("geneA"), true, true},
                  TStatsDomain{QStringLiteral("g2"), QString(), true, true}};
    in.SiteDomain = {0, 0, 0, -1, -1, 1, 1, 1};
    in.SiteCodonPosition = {1, 2, 3, 0, 0, 1, 2, 3};
    TStatsReport r;
    BuildNucCompositionReport(in, r);
    // The first taxon stands two lines below this title. It has C and A at the sites without a
    // domain, hence 50.0 for both and a total of 2.
    const qsizetype indep = r.Lines.indexOf(QStringLiteral("Independent Sites"));
    ASSERT_GT(indep, 0);
    // The sites without domain: C, C, A, A over the two taxa.
    EXPECT_TRUE(
        r.Lines[indep + 2].startsWith(QStringLiteral("taxon1     0.0  50.0  50.0   0.0     2 ")));
    EXPECT_TRUE(r.Lines.contains(QStringLiteral("Domain: g1 (Gene: geneA)")));
    // The text's section over all domains has the position parts.
    EXPECT_TRUE(r.Lines.last(4).join(QLatin1Char('|')).contains(QStringLiteral("Pos #3")));
}

// Compares pairs of sequences site by site. In the first input A-G and G-A are the 2 transitional
// pairs, the other 4 sites are identical, and with no transversional pair the ratio R cannot be
// formed.
TEST(SeqDataStatisticsTest, PairFrequencies)
{
    // Sequences that differ only by A/G: no transversion, R is "nc".
    TStatsInput in = SmallInput({QByteArray("AAGGTC"), QByteArray("GAAGTC")});
    in.OutputForm = ofkCsv;
    TStatsReport directional;
    BuildNucPairFrequencyReport(in, true, directional);
    // The row of values is the third line from the end, as two more lines follow the table.
    const QString row = directional.Lines[directional.Lines.size() - 3];
    EXPECT_EQ(row,
              QStringLiteral(
                  "   1. Avg    4    2    0   nc    1    0    0    0    0    1    0    0    0    0 "
                  "   1    1    0    0    1    1    6.0  Sites with no domain definition"));
    EXPECT_TRUE(directional.Lines.contains(QStringLiteral("si = Transitional Pairs")));
    const int header = RowOf(directional, QStringLiteral("Domain"));
    ASSERT_GE(header, 0);
    // The ratio is kept as the text "nc" in the cell, so it is read with CellText; Cell would give
    // -1 for it.
    EXPECT_EQ(CellText(directional, 0, header + 1, 5), QStringLiteral("nc"));
    EXPECT_EQ(Cell(directional, 0, header + 1, 2), 4.0);

    // Unidirectional TC = directional TC + CT.
    TStatsInput mixed =
        SmallInput({QByteArray("TCTCAG"), QByteArray("CTTCGA"), QByteArray("TTCCAA")});
    TStatsReport d16, d10;
    BuildNucPairFrequencyReport(mixed, true, d16);
    BuildNucPairFrequencyReport(mixed, false, d10);
    auto fields = [](const QString &ALine) {
        // Columns are padded with blanks; keeping the empty parts would shift the field numbers
        // used below.
        return ALine.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    };
    const QStringList a = fields(d16.Lines[d16.Lines.size() - 3]);
    const QStringList b = fields(d10.Lines[d10.Lines.size() - 3]);
    // Fields: "1.", "Avg", ii, si, sv, R, then the pairs.
    EXPECT_EQ(b[7].toInt(), a[7].toInt() + a[10].toInt());

    // A coding gene gives four rows.
    TStatsInput coding = SmallInput({QByteArray("ATGCCA"), QByteArray("ATGCCG")});
    MakeCoding(coding);
    TStatsReport c;
    BuildNucPairFrequencyReport(coding, true, c);
    // The average row is followed by one row for each codon position, so the four run from the
    // sixth to the third line from the end.
    EXPECT_TRUE(c.Lines[c.Lines.size() - 6].startsWith(QStringLiteral("   1. Avg")));
    EXPECT_TRUE(c.Lines[c.Lines.size() - 3].startsWith(QStringLiteral("    . 3rd")));
    EXPECT_TRUE(c.Lines[c.Lines.size() - 3].endsWith(QStringLiteral("3rd Pos Data (cox1)")));

    TStatsInput one = SmallInput({QByteArray("ACGT")});
    TStatsReport none;
    // A single sequence has no partner, and the builder raises an error instead of giving an empty
    // table.
    EXPECT_EQ(ErrorMessageOf([&] { BuildNucPairFrequencyReport(one, true, none); }),
              QStringLiteral("You need to select at least two sequences."));
}

TEST(SeqDataStatisticsTest, DeliveryInEachForm)
{
    QTemporaryDir dir;
    // Shared by the three blocks. Each later one sets OutputForm before building again, and the
    // same form is then passed on to the delivery.
    TStatsInput in = SmallInput({QByteArray("ACGTAC"), QByteArray("ACGTTT")});
    {
        TStatsReport r;
        BuildNucCompositionReport(in, r);
        QStringList result;
        const QString file = dir.path() + QStringLiteral("/comp.txt");
        DeliverStatisticsReport(r, ofkText, result, file);
        // As text, the lines go unchanged both to the caller's list and to the file.
        EXPECT_EQ(result, r.Lines);
        EXPECT_EQ(ReadTextFileLines(file), r.Lines);
    }
    {
        in.OutputForm = ofkCsv;
        TStatsReport r;
        BuildNucCompositionReport(in, r);
        QStringList result;
        const QString file = dir.path() + QStringLiteral("/comp.csv");
        DeliverStatisticsReport(r, ofkCsv, result, file);
        EXPECT_EQ(ReadTextFileLines(file), result);
        // The title takes the first of six columns, name, four bases and total, so five commas
        // follow it.
        EXPECT_EQ(result[0], QStringLiteral("Independent Sites,,,,,"));
    }
    {
        in.OutputForm = ofkXls;
        TStatsReport r;
        BuildNucCompositionReport(in, r);
        QStringList result;
        DeliverStatisticsReport(r, ofkXls, result, dir.path() + QStringLiteral("/comp.xls"));
        // For the spreadsheet only the presence of the file is checked; its contents are looked at
        // in the workbook of the writer.
        EXPECT_TRUE(QFileInfo::exists(dir.path() + QStringLiteral("/comp.xls")));
        // Data about the input goes to a second sheet, away from the figures in sheet 0.
        EXPECT_EQ(r.Writer->Workbook().Sheet(1).Name(), QStringLiteral("Info"));
        EXPECT_EQ(CellText(r, 1, 1, 0), QStringLiteral("Data Title:"));
        EXPECT_EQ(CellText(r, 1, 4, 0), QStringLiteral("All frequencies are given in percent."));
    }
}
