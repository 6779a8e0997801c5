/*
 * Checks which alignment sites are handed to distance, parsimony, likelihood and codon selection
 * analyses, and in what encoding. TTestSites stands in for a data set: a test sets its sequences,
 * exclusions and labels, and the preparation queries it through IAnalysisSiteSource. Site numbers
 * passed to TTestSites are zero-based, whereas the IncludedSites that come back are one-based.
 * Some expectations are worked out by hand, others come from reference tables made with other
 * programs. One test near the end goes through a real TD_InputSeqData instead.
 */
#include "datamodel/InputSeqDataPrepare.h"
#include "ErrorMessageOf.h"
#include "ReferenceTable.h"
#include "SeqDataBuilder.h"
#include "TestDataFiles.h"
#include "datamodel/InputSeqData.h"
#include "datamodel/OtuInfo.h"

#include <QDir>
#include <QFile>
#include <QTextStream>
#include <gtest/gtest.h>
#include <set>

using namespace AnalysisFlag;

namespace {

// A data set as the site preparation sees it: sequences, codon positions,
// site labels and sites outside the used genes, set by each test.
class TTestSites : public IAnalysisSiteSource
{
public:
    explicit TTestSites(std::vector<QByteArray> ASeqs) : Seqs(std::move(ASeqs)) {}

    bool IsNuc() const override { return Nuc; }
    bool IsCoding() const override { return Coding; }
    // The first sequence sets the length, so the sequences of one test have to be equally long.
    int SiteCount() const override { return Seqs.empty() ? 0 : int(Seqs[0].size()); }
    // Whole codons only: 11 sites make 3 codons and leave the last two sites outside them.
    int CodonCount() override { return SiteCount() / 3; }
    void CodonSites(int ACodon, int &s1, int &s2, int &s3) const override
    {
        s1 = 3 * ACodon;
        s2 = s1 + 1;
        s3 = s1 + 2;
    }
    TSiteCodonPosition CodonPosition(int ASite) const override
    {
        // A site listed as non-coding has no codon position, whatever its index modulo 3.
        if (NonCodingSites.count(ASite))
            return TSiteCodonPosition::NonCoding;
        switch (ASite % 3) {
        case 0:
            return TSiteCodonPosition::First;
        case 1:
            return TSiteCodonPosition::Second;
        default:
            return TSiteCodonPosition::Third;
        }
    }
    bool IsSiteIncluded(int ASite) const override { return !Excluded.count(ASite); }
    bool IsLabelledSiteIncluded(int ASite, bool ALabelsChosen) const override
    {
        // Exclusion comes first and wins over labels. With labels chosen, a site past the end of
        // Labels counts as unlabelled and is refused.
        if (!IsSiteIncluded(ASite))
            return false;
        if (!ALabelsChosen)
            return true;
        return ASite < Labels.size() && UsedLabels.contains(QString(QLatin1Char(Labels[ASite])));
    }
    bool IsUnlabelledSiteIncluded(int ASite) const override
    {
        return IsSiteIncluded(ASite) && (ASite >= Labels.size() || Labels[ASite] == ' ');
    }
    void SetUsedLabels(const QStringList *ALabels) override
    {
        // A null list means that no labels are chosen, which differs from an empty list that
        // matches nothing; LabelsChosen keeps the two apart. The labels are copied, so the
        // caller's list is not needed afterwards.
        UsedLabels = ALabels ? *ALabels : QStringList();
        LabelsChosen = ALabels != nullptr;
    }
    QString CodeTable() const override
    {
        // One letter for each of the 64 codons in TCAG order, with * for a stop: TAA has index 0 *
        // 16 + 2 * 4 + 2 = 10, which is a stop.
        return QStringLiteral("FFLLSSSSYY**CC*WLLLLPPPPHHQQRRRRIIIMTTTTNNKKSSRRVVVVAAAADDEEGGGG");
    }

    std::vector<QByteArrayView> Taxa() const
    {
        // The views point into Seqs, so Seqs must not change while they are in use.
        std::vector<QByteArrayView> views;
        for (const QByteArray &s : Seqs)
            views.emplace_back(s);
        return views;
    }

    std::vector<QByteArray> Seqs;
    bool Nuc = true;
    bool Coding = false;
    std::set<int> Excluded;
    std::set<int> NonCodingSites;
    QByteArray Labels;
    QStringList UsedLabels;
    bool LabelsChosen = false;
};

TPreparedSites Prepare(TTestSites &AData, std::uint32_t AFlags, int ACoverage = 0,
                       const QStringList *ALabels = nullptr)
{
    TSitePrepRequest request;
    request.Flags = AFlags;
    request.Coverage = ACoverage;
    request.Labels = ALabels;
    return PrepareDataForDistAnalysis(AData, AData.Taxa(), request);
}

QByteArray Column(const TPreparedSites &AResult, int ASite)
{
    // Gathers one prepared site from top to bottom, one byte per taxon. It suits results whose
    // cells are a single byte wide.
    QByteArray column;
    for (const QByteArray &row : AResult.Rows)
        column += row[ASite];
    return column;
}

std::vector<QByteArray> ReadFasta(const QString &ARelativePath)
{
    std::vector<QByteArray> seqs;
    // Joins sequence lines up to the next ">" and keeps the letter case. Text before the first
    // header is ignored.
    for (const QString &line : ReadTestDataLines(ARelativePath)) {
        if (line.startsWith(QLatin1Char('>')))
            seqs.emplace_back();
        else if (!seqs.empty())
            seqs.back() += line.trimmed().toLatin1();
    }
    return seqs;
}

} // namespace

TEST(SitePreparation, MissingTaxaAllowance)
{
    struct Case
    {
        std::uint32_t Flags;
        int Taxa, Coverage, Expected;
    } cases[] = {
        {CompleteDeletion, 10, 95, 0},
        {PartialDeletion, 10, 95, 0}, // 9.5 rounds up to 10 taxa with data
        {PartialDeletion, 10, 70, 3},
        {PartialDeletion, 1, 1, 0},    // at least one taxon with data
        {PartialDeletion, 20, 35, 13}, // exactly 7: a single-precision product asks for 8
        {PartialDeletion, 10, 0, 9},
        {PartialDeletion, 10, 100, 0},
        {PartialDeletion, 10, 150, 0}, // never more taxa than there are
        {PartialDeletion, 10, -1, 9},  // a cutoff that was not a number
        {PairwiseDeletion, 10, 95, 10},
        {0, 7, 50, 7},
    };
    // Partial deletion needs taxa * coverage / 100 taxa with data, rounded up and held between 1
    // and the number of taxa; the rest may be missing. For 10 taxa at 70% that is 7 needed and 3
    // allowed. Complete deletion allows none, while pairwise deletion or no deletion flag allows
    // all.
    for (const Case &c : cases)
        EXPECT_EQ(GetMaxMissingTaxa(c.Flags, c.Taxa, c.Coverage), c.Expected)
            << "flags " << c.Flags << ", " << c.Taxa << " taxa, " << c.Coverage << "%";
}

TEST(SitePreparation, KeptSitesMatchApeColumnDeletion)
{
    TTestSites data(ReadFasta(QStringLiteral("record/deletion_alignment.fasta")));
    ASSERT_EQ(data.Seqs.size(), 12u);
    const auto rows = ReadReferenceTable(QStringLiteral("record/deletion_expected.tsv"), 4);
    ASSERT_EQ(rows.size(), 8u);
    // The columns of the table are the deletion mode, the coverage, the number of sites kept and
    // their one-based numbers separated by commas.
    for (const QStringList &row : rows) {
        std::uint32_t flags = Nucleotide | NonCoding;
        if (row[0] == QLatin1String("complete"))
            flags |= CompleteDeletion;
        else if (row[0] == QLatin1String("partial"))
            flags |= PartialDeletion;
        else
            flags |= PairwiseDeletion;
        const TPreparedSites result = Prepare(data, flags, row[1].toInt());
        std::vector<std::int32_t> expected;
        for (const QString &s : row[3].split(QLatin1Char(',')))
            expected.push_back(s.toInt());
        EXPECT_EQ(result.NoOfSites, row[2].toInt())
            << row[0].toStdString() << " " << row[1].toStdString();
        EXPECT_EQ(result.IncludedSites, expected)
            << row[0].toStdString() << " " << row[1].toStdString();
        EXPECT_EQ(result.NoOfSeqs, 12);
        // Rows are not cut down to the kept sites, so NoOfSites and not the row length tells how
        // many cells are valid.
        for (const QByteArray &r : result.Rows)
            EXPECT_EQ(r.size(), 151) << "rows keep the size of the upper bound plus one";
        // The kept columns hold the data's letters, upper-cased.
        if (!result.IncludedSites.empty()) {
            const int last = result.NoOfSites - 1;
            // IncludedSites counts from 1 and the sequences from 0.
            const int site = result.IncludedSites.back() - 1;
            for (std::size_t t = 0; t < data.Seqs.size(); ++t)
                EXPECT_EQ(result.Rows[t][last], data.Seqs[t][site]);
        }
    }
}

TEST(SitePreparation, StateCodesForDistanceAnalyses)
{
    TTestSites data({"ACgTN", "AtGTA"});
    // The Distance flag replaces letters by codes: A is 0, T is 1, C is 2, G is 3 and anything
    // else is 4. Without it the rows keep their letters, as the test above relies on.
    const TPreparedSites result = Prepare(data, Nucleotide | Distance | PairwiseDeletion);
    ASSERT_EQ(result.NoOfSites, 5);
    EXPECT_EQ(Column(result, 2), QByteArray("\x03\x03", 2))
        << "g upper-cased, then G's index code 3";
    EXPECT_EQ(Column(result, 1), QByteArray("\x02\x01", 2));
    // The explicit length is needed because A's code is a zero byte, which would end the literal
    // early.
    EXPECT_EQ(Column(result, 4), QByteArray("\x04\x00", 2)) << "N is 'other'";
}

TEST(SitePreparation, AminoAcidSites)
{
    TTestSites data({"AK*LX", "AKLL-", "AKLLB"});
    data.Nuc = false;
    struct Case
    {
        std::uint32_t Flags;
        std::vector<std::int32_t> Sites;
    } cases[] = {
        {AminoAcid | PairwiseDeletion, {1, 2, 4, 5}}, // the stop column goes even here
        {AminoAcid | CompleteDeletion, {1, 2, 4}},    // X, gap and B are not amino acids
    };
    // A stop in one taxon removes column 3 for all three, whatever the deletion mode, while the
    // last column depends on the mode.
    for (const Case &c : cases)
        EXPECT_EQ(Prepare(data, c.Flags).IncludedSites, c.Sites) << c.Flags;
}

TEST(SitePreparation, CodonPositionsOfCodingData)
{
    TTestSites data({"ATGAAACCCGG", "ATGAAGCCAGG"});
    data.Coding = true;
    // Zero-based 9 and 10 are the trailing GG, reported below as sites 10 and 11. They follow
    // three full codons and belong to none of the position classes.
    data.NonCodingSites = {9, 10};
    struct Case
    {
        std::uint32_t Flags;
        std::vector<std::int32_t> Sites;
    } cases[] = {
        {Nucleotide | FirstPos | SecondPos, {1, 2, 4, 5, 7, 8}},
        {Nucleotide | ThirdPos, {3, 6, 9}},
        {Nucleotide | NonCoding, {10, 11}},
        {Nucleotide | FirstPos | SecondPos | ThirdPos | NonCoding,
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Prepare(data, c.Flags | PairwiseDeletion).IncludedSites, c.Sites) << c.Flags;
}

TEST(SitePreparation, CodonsWithStopsOrMissingData)
{
    //              ATG AAA TAA CCC GGN
    TTestSites data({"ATGAAATAACCCGGN", "ATGAAGTTACCAGGG", "ATGAAGTTACCAGGG"});
    data.Coding = true;
    const TPreparedSites codons = Prepare(data, CodonBased | PairwiseDeletion);
    EXPECT_EQ(codons.NoOfSites, 4) << "the codon with a stop in one taxon is dropped";
    // NoOfSites counts codons here, but IncludedSites lists three nucleotide sites for each: 4
    // codons give 12 entries, with 7 to 9 left out for the TAA.
    EXPECT_EQ(codons.IncludedSites,
              (std::vector<std::int32_t>{1, 2, 3, 4, 5, 6, 10, 11, 12, 13, 14, 15}));
    // A row holds one byte per codon, and valid codons use the codes 0 to 63.
    EXPECT_GT(quint8(codons.Rows[0][3]), 63) << "GGN is no codon";

    const TPreparedSites complete = Prepare(data, CodonBased | CompleteDeletion);
    EXPECT_EQ(complete.NoOfSites, 3) << "GGN counts as missing";

    // Adding AminoAcid translates the codons, so a row holds letters, and the incomplete GGN
    // becomes X. AAA and AAG both read K.
    const TPreparedSites amino = Prepare(data, CodonBased | AminoAcid | PairwiseDeletion);
    EXPECT_EQ(amino.NoOfSites, 4);
    EXPECT_EQ(Column(amino, 0), QByteArray("MMM"));
    EXPECT_EQ(Column(amino, 1), QByteArray("KKK"));
    EXPECT_EQ(Column(amino, 3), QByteArray("XGG"));

    // Site 4 is the middle of the second codon. Losing one site removes the whole codon, which
    // leaves three of the four.
    data.Excluded = {4};
    EXPECT_EQ(Prepare(data, CodonBased | PairwiseDeletion).NoOfSites, 3)
        << "a codon partly outside the used genes";
}

TEST(SitePreparation, LabelledSites)
{
    TTestSites data({"ACGTAC", "ACGTAC"});
    // Sites 1 and 2 carry "a", site 4 carries "b" and the others are blank. Site 6 is blank too
    // but excluded, so it is absent from the unlabelled result.
    data.Labels = "aa b  ";
    data.Excluded = {5};
    const QStringList chosen = {QStringLiteral("a")};
    struct Case
    {
        std::uint32_t Flags;
        const QStringList *Labels;
        std::vector<std::int32_t> Sites;
    } cases[] = {
        {Nucleotide | SelectedLabels,
         nullptr,
         {1, 2, 3, 4, 5}}, // no labels chosen: only the gene test
        {Nucleotide | SelectedLabels, &chosen, {1, 2}},
        {Nucleotide | UnlabelledSites, nullptr, {3, 5}},
        {Nucleotide, &chosen, {1, 2, 3, 4, 5}},
    };
    // The last case passes labels without the SelectedLabels flag, and they have no effect.
    for (const Case &c : cases) {
        EXPECT_EQ(Prepare(data, c.Flags | PairwiseDeletion, 0, c.Labels).IncludedSites, c.Sites)
            << c.Flags;
        EXPECT_FALSE(data.LabelsChosen) << "labels are unchosen after every preparation";
    }
}

TEST(SitePreparation, NothingToTake)
{
    TTestSites data({"AC", "AC"});
    data.Excluded = {0, 1};
    const TPreparedSites result = Prepare(data, Nucleotide | PairwiseDeletion);
    EXPECT_EQ(result.NoOfSites, 0);
    // With no site left there are no rows at all, not one empty row per taxon.
    EXPECT_TRUE(result.Rows.empty());
    EXPECT_TRUE(result.IncludedSites.empty());
}

TEST(SitePreparation, ParsimonyCellsAndCounts)
{
    // Columns: AAGG informative; AAAG adds one; AGCT adds three; AAA- and
    // AARR add nothing (gaps and ambiguity codes are not counted).
    TTestSites data({"AAAAA", "AAGAA", "GACAR", "GGT-R"});
    TSitePrepRequest request;
    request.Flags = Nucleotide | PairwiseDeletion | Parsimony;
    const TPreparedParsimSites result = PrepareDataForParsimAnalysis(data, data.Taxa(), request);
    EXPECT_EQ(result.NoOfSites, 5);
    // A site is informative when at least two states each occur in two or more taxa, which holds
    // for AAGG alone.
    EXPECT_EQ(result.NoOfInfoSites, 1);
    // A site that is not informative costs the same number of changes on any tree, its distinct
    // states less one, so the sum is kept as a constant: 1 for AAAG and 3 for AGCT.
    EXPECT_EQ(result.ConstContribute, 1 + 3);
    EXPECT_EQ(result.CellWidth, 1);
    EXPECT_EQ(Column(result, 0), QByteArray("\x01\x01\x08\x08", 4)) << "bit sets A=1, G=8";
    // An ambiguity code sets one bit for each base it may stand for. Cells of uninformative sites
    // are stored as well, which is why column 4 can be read here.
    EXPECT_EQ(quint8(result.Rows[3][4]), 1u | 8u) << "R is A or G";

    TTestSites protein({"AW", "AW", "CY", "CL"});
    protein.Nuc = false;
    request.Flags = AminoAcid | PairwiseDeletion | Parsimony;
    const TPreparedParsimSites amino =
        PrepareDataForParsimAnalysis(protein, protein.Taxa(), request);
    // Twenty amino acids do not fit into the bits of one byte, so each cell is a 32-bit set.
    EXPECT_EQ(amino.CellWidth, 4);
    // Two sites plus one spare cell, at four bytes each.
    EXPECT_EQ(amino.Rows[0].size(), 3 * 4);
    EXPECT_EQ(amino.NoOfInfoSites, 1);
    // The second column has W twice, Y and L: three states, hence two changes. The first, AACC, is
    // the informative one.
    EXPECT_EQ(amino.ConstContribute, 2);
    std::int32_t cell = 0;
    // The row is a byte array, so the cell is copied out instead of being read through a cast
    // pointer.
    std::memcpy(&cell, amino.Rows[2].constData(), 4);
    EXPECT_EQ(cell, 1 << 1) << "C is the second amino acid in alphabetical order";
}

namespace {

bool TestMLCheck(const QStringList &ASeqs, QString &AMessage)
{
    // Returning false refuses the data, and the text put into AMessage then becomes the error that
    // the caller sees.
    if (ASeqs.size() < 3) {
        AMessage = QStringLiteral("at least 3 sequences are needed for ML analysis");
        return false;
    }
    return true;
}

QString AsPhylip(const QStringList &ANames, const QStringList &ALines)
{
    QString text;
    // The first line gives the number of sequences and their length, and each further line a name,
    // one space and the sequence. ANames must be at least as long as ALines and in the same order.
    text += QString::number(ALines.size()) + QLatin1Char(' ') +
            QString::number(ALines.isEmpty() ? 0 : ALines[0].size()) + QLatin1Char('\n');
    for (qsizetype i = 0; i < ALines.size(); ++i)
        text += ANames[i] + QLatin1Char(' ') + ALines[i] + QLatin1Char('\n');
    return text;
}

} // namespace

TEST(SitePreparation, LikelihoodLinesReadByPeerPrograms)
{
    TTestSites data(ReadFasta(QStringLiteral("record/deletion_alignment.fasta")));
    QStringList names;
    for (const QString &line : ReadTestDataLines(QStringLiteral("record/deletion_alignment.fasta")))
        if (line.startsWith(QLatin1Char('>')))
            names << line.mid(1);
    TSitePrepRequest request;
    request.Flags = Nucleotide | NonCoding | Likelihood | PartialDeletion;
    // With 12 taxa, 80% is 9.6, so a site needs data in 10 of them and may lack it in two.
    request.Coverage = 80;
    std::vector<std::int32_t> sites;
    const QStringList lines =
        PrepareDataForMLAnalysis(data, data.Taxa(), request, TestMLCheck, &sites);
    ASSERT_EQ(lines.size(), 12);
    const QString phylip = AsPhylip(names, lines);

    // The reference script writes this file through the test and lets the
    // peers read it: the committed copy must be what the test makes.
    if (const QByteArray out = qgetenv("VEXA_RECORD_PHYLIP_OUT"); !out.isEmpty()) {
        QFile file(QString::fromLocal8Bit(out));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(phylip.toLatin1());
    }
    // The lines are read without their line ends; joining them and adding the last newline
    // restores the file's text.
    EXPECT_EQ(ReadTestDataLines(QStringLiteral("record/ml_prepared.phy")).join(QLatin1Char('\n')) +
                  QLatin1Char('\n'),
              phylip);
    const auto peers = ReadReferenceTable(QStringLiteral("record/ml_peer_counts.tsv"), 3);
    ASSERT_EQ(peers.size(), 2u);
    for (const QStringList &peer : peers) {
        // Each peer's row gives its name, the number of sequences it read and their length, which
        // must agree with the prepared lines.
        EXPECT_EQ(peer[1].toInt(), lines.size()) << peer[0].toStdString();
        EXPECT_EQ(peer[2].toInt(), lines[0].size()) << peer[0].toStdString();
    }
}

TEST(SitePreparation, LikelihoodCheckRefusesTooFewSequences)
{
    TTestSites data({"ACGT", "ACGA"});
    TSitePrepRequest request;
    request.Flags = Nucleotide | Likelihood;
    // The refusal by TestMLCheck has to surface as an error that carries its text unchanged.
    EXPECT_EQ(
        ErrorMessageOf([&] { PrepareDataForMLAnalysis(data, data.Taxa(), request, TestMLCheck); }),
        QStringLiteral("at least 3 sequences are needed for ML analysis"));
    EXPECT_FALSE(data.LabelsChosen);
}

namespace {

std::vector<TOtuInfo *> UsedOtus(const TD_InputSeqData &AData)
{
    // The pointers still belong to the data set, which has to outlive the list; unused taxa are
    // left out and the order is kept.
    std::vector<TOtuInfo *> used;
    for (int i = 0; i < AData.OtuInfos->NoOfOtus(); ++i)
        if (AData.OtuInfos->Otu(i)->IsUsed)
            used.push_back(AData.OtuInfos->Otu(i));
    return used;
}

} // namespace

TEST(SitePreparation, OpenDataSetRecordsTheSitesTaken)
{
    struct Case
    {
        TSeqDataBuilder::TKind Kind;
        std::vector<QByteArray> Seqs;
        std::uint32_t Flags;
        std::vector<std::int32_t> Sites;
    } cases[] = {
        {TSeqDataBuilder::Nucleotide,
         {"ACGT-", "ACG?A", "ACGTA"},
         Nucleotide | CompleteDeletion,
         {1, 2, 3}},
        {TSeqDataBuilder::Nucleotide,
         {"ACGT-", "ACG?A", "ACGTA"},
         Nucleotide | PairwiseDeletion,
         {1, 2, 3, 4, 5}},
        {TSeqDataBuilder::Coding,
         {"ATGTAAAAA", "ATGAAAAAG"},
         CodonBased | PairwiseDeletion,
         {1, 2, 3, 7, 8, 9}},
        {TSeqDataBuilder::Coding,
         {"ATGTAAAAA", "ATGAAAAAG"},
         Nucleotide | ThirdPos | PairwiseDeletion,
         {3, 6, 9}},
        {TSeqDataBuilder::Protein, {"MK*V", "MKLV"}, AminoAcid | PairwiseDeletion, {1, 2, 4}},
    };
    // In the first case site 4 falls to the "?" and site 5 to the gap. The same coding sequences
    // then give different results by mode: codon analysis drops sites 4 to 6 because of the TAA,
    // while plain third positions keep site 6.
    for (const Case &c : cases) {
        TSeqDataBuilder builder(c.Kind);
        int i = 0;
        for (const QByteArray &seq : c.Seqs)
            builder.Taxon(QStringLiteral("t%1").arg(++i), seq);
        // Coding data needs a coding domain over the full length before codon positions can be
        // assigned; its bounds are zero-based and inclusive.
        if (c.Kind == TSeqDataBuilder::Coding)
            builder.Domain(QStringLiteral("g"), 0, int(c.Seqs[0].size()) - 1, true);
        auto data = builder.Build();
        TSitePrepRequest request;
        request.Flags = c.Flags;
        const TPreparedSites result = PrepareDataForDistAnalysis(*data, UsedOtus(*data), request);
        EXPECT_EQ(result.IncludedSites, c.Sites) << c.Flags;
        // This overload also stores the chosen sites in the data set, so both copies have to
        // agree.
        EXPECT_EQ(data->IncludedSites, c.Sites) << c.Flags;
        EXPECT_EQ(result.NoOfSeqs, int(c.Seqs.size()));
        EXPECT_EQ(data->Progress, nullptr);
    }
}

TEST(SitePreparation, CodonSelectionTakesWholeCodons)
{
    //            ATG AAA TAA --- GGN CCC
    TTestSites data({"ATGAAATAA---GGNCCC", "ATGAAGTTA---GGGCC-", "ATGAAGTTA---GGGCCA"});
    data.Coding = true;
    struct Case
    {
        std::uint32_t Flags;
        int Coverage;
        std::set<int> Excluded;
        std::vector<std::int32_t> FirstSites;
    } cases[] = {
        {PairwiseDeletion, 0, {}, {1, 4, 13, 16}}, // the stop codon and the all-gap codon go
        {CompleteDeletion, 0, {}, {1, 4}},
        {PartialDeletion, 70, {}, {1, 4}},         // three taxa with data needed
        {PartialDeletion, 60, {}, {1, 4, 13, 16}}, // two suffice
        {PairwiseDeletion, 0, {4}, {1, 13, 16}},   // a codon partly outside the used genes
    };
    // Coverage is applied per codon. With three taxa, 70% is 2.1 and needs all three, so the
    // codons with GGN and CC- go; 60% is 1.8 and two are enough.
    for (const Case &c : cases) {
        data.Excluded = c.Excluded;
        TSitePrepRequest request;
        request.Flags = c.Flags;
        request.Coverage = c.Coverage;
        const TPreparedCodonSites result = PrepareDataForCodonSelection(data, data.Taxa(), request);
        EXPECT_EQ(result.SiteNumbers, c.FirstSites) << c.Flags << " " << c.Coverage;
        // NoOfSites counts nucleotides here, unlike the codon-based distance preparation, which
        // counts codons. SiteNumbers holds the first site of each codon.
        EXPECT_EQ(result.NoOfSites, 3 * int(c.FirstSites.size()));
        EXPECT_EQ(result.IncludedSites.size(), 3 * c.FirstSites.size());
        EXPECT_FALSE(data.LabelsChosen);
    }
    // The last case left site 4 excluded, which would drop the AAA codon expected below.
    data.Excluded.clear();
    TSitePrepRequest request;
    request.Flags = PairwiseDeletion;
    const TPreparedCodonSites result = PrepareDataForCodonSelection(data, data.Taxa(), request);
    // The four kept codons fill the first 12 characters, and the comparison stops there. The N,
    // and the gap in the next row, are neither recoded nor replaced.
    EXPECT_EQ(result.Rows[0].left(12), QByteArray("ATGAAAGGNCCC"))
        << "characters are kept as they are";
    EXPECT_EQ(result.Rows[1].left(12), QByteArray("ATGAAGGGGCC-"));
}
