/*
 * Checks what TD_InputSeqData writes when it exports aligned sequences as FASTA, PHYLIP, NEXUS,
 * native text and tables. Most tests build a small data set with TSeqDataBuilder, set
 * TSeqExportOptions and compare the lines that ExportLines reads back from a temporary file with
 * literal rows. One test instead compares whole files with committed ones and then checks what
 * other programs read from those, so a changed layout needs both the files and the reader results
 * renewed. Tables are read from a CSV file or from a workbook the test owns, and the refusal test
 * watches the old file on disk.
 */
#include "datamodel/InputSeqData.h"
#include "datamodel/SeqDataExplorerState.h"
#include "datamodel/SeqExportOptions.h"
#include "foundation/ErrorMessages.h"
#include "foundation/ExcelWrite.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>

#include "ErrorMessageOf.h"
#include "SeqDataBuilder.h"

namespace {

using TFormat = TExportFormat;

// Decodes as UTF-8 explicitly, so the ü in "Mus müller", two bytes in UTF-8, becomes one QChar and
// the name counts 10 characters, not 11.
QString Text(const char *AText)
{
    return QString::fromUtf8(AText);
}

// Exports into a fresh folder and returns the file's lines.
QStringList ExportLines(TD_InputSeqData &AData, const TSeqExportOptions &AOptions,
                        QByteArray *ABytes = nullptr)
{
    // The folder is deleted when dir goes out of scope, so the file has to be read before this
    // function returns; callers get the lines and, through ABytes, the raw bytes.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.txt"));
    // Starts with an old entry, so that the check after the export proves that a successful export
    // to a file empties the caller's list.
    QStringList unused{QStringLiteral("stale")};
    EXPECT_TRUE(AData.ExportSequenceData(AOptions, path, unused, nullptr));
    EXPECT_TRUE(unused.isEmpty());
    // Opened without QIODevice::Text, so no line ending is translated on any platform; a carriage
    // return before a line feed stays at the end of its line.
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    if (ABytes)
        *ABytes = bytes;
    QStringList lines = QString::fromUtf8(bytes).split(QLatin1Char('\n'));
    // A closing line feed makes split return one more, empty element, and only that one is
    // dropped. A text that ends in two line feeds therefore still shows one blank last line.
    if (!lines.isEmpty() && lines.back().isEmpty())
        lines.removeLast();
    return lines;
}

// Fields not set here keep the defaults of TSeqExportOptions; tests about coding data, codons,
// site choice or site numbers set theirs on the returned copy. The title "t" turns up in expected
// rows such as "!Title t;".
TSeqExportOptions Options(TFormat AFormat, bool AInterleaved = false, int ASitesPerLine = 80)
{
    TSeqExportOptions o;
    o.SetExportFormat(AFormat);
    o.IsInterleaved = AInterleaved;
    o.SitesPerLine = ASitesPerLine;
    o.Title = QStringLiteral("t");
    return o;
}

QByteArray Repeat(const char *AUnit, int ACount)
{
    return QByteArray(AUnit).repeated(ACount);
}

// ---- Files read back by independent readers ----------------------------

QString FixturePath(const QString &AName)
{
    // The macro has to expand to a string literal, because the compiler joins it with the literal
    // after it; a pointer or a QString there would not compile.
    return QStringLiteral(VEXA_TEST_DATA_DIR "/export/") + AName;
}

// Awkward names: blanks, both quote characters, punctuation, a non-ASCII
// letter, and two long names that collide once cut to a fixed width.
std::unique_ptr<TD_InputSeqData> AwkwardData(bool AAsciiOnly,
                                             TVS_SeqDataExplorer *AViewState = nullptr)
{
    // Each unit of ten is repeated to 50 sites, so at 20 sites a line a sequence wraps as 20, 20
    // and 10. Only the second row holds gaps: the ninth site of each unit.
    const QByteArray a = Repeat("ACGTTGCAAC", 5);
    const QByteArray b = Repeat("ACGTAGCA-C", 5);
    const QByteArray c = Repeat("TCGTTGCAAG", 5);
    const QByteArray d = Repeat("ACCTTGGAAC", 5);
    const QByteArray e = Repeat("GCGTTGCTAC", 5);
    // AAsciiOnly changes only the third name. The PHYLIP cases need it, since that export refuses
    // a name with letters beyond ASCII, as the refusal test shows.
    return TSeqDataBuilder(TSeqDataBuilder::Nucleotide)
        .Taxon(QStringLiteral("Homo sapiens"), a)
        .Taxon(Text("O'Brien's \"mouse\" (x)"), b)
        .Taxon(AAsciiOnly ? QStringLiteral("Mus musculus") : Text("Mus müller"), c)
        .Taxon(QStringLiteral("Rattus norvegicus strain alpha of Norway"), d)
        .Taxon(QStringLiteral("Rattus norvegicus strain alpha of Sweden"), e)
        .Build(AViewState);
}

struct TFixtureCase
{
    const char *File;
    TFormat Format;
    bool Interleaved;
    bool AsciiOnly;
    bool IdenticalSymbol; // the explorer shows the identical symbol
    std::size_t Readers;  // how many readers the script runs on the file
    QStringList Names;    // as every reader must read them back
};

// The names follow by hand from AwkwardData. PHYLIP cuts to 10 characters, where both Rattus names
// become "Rattus_nor"; the second is cut to 8 instead and gets "_2", which makes "Rattus_n_2",
// again 10 long. The NEXUS names do the same at 32 characters, ending in "alpha_o" and "alpha_2",
// and FASTA keeps the full length. A change to the names in AwkwardData has to be carried over
// here.
std::vector<TFixtureCase> FixtureCases()
{
    return {
        {"seq_fasta.fas",
         efFasta,
         false,
         false,
         false,
         2,
         {"Homo_sapiens", Text("O'Brien's_\"mouse\"_(x)"), Text("Mus_müller"),
          "Rattus_norvegicus_strain_alpha_of_Norway", "Rattus_norvegicus_strain_alpha_of_Sweden"}},
        // PHYLIP: wrapped sequential rows for the sequential readers (iqtree2
        // reads no wrapped sequential rows), interleaved blocks for the strict
        // and relaxed ones and iqtree2; the identical symbol shown still
        // gives every residue.
        {"seq_phylip.phy",
         efPhylip,
         false,
         true,
         false,
         2,
         {"Homo_sapie", "O'Brien's_", "Mus_muscul", "Rattus_nor", "Rattus_n_2"}},
        {"seq_phylip_interleaved.phy",
         efPhylip,
         true,
         true,
         true,
         4,
         {"Homo_sapie", "O'Brien's_", "Mus_muscul", "Rattus_nor", "Rattus_n_2"}},
        {"seq_nexus4.nex",
         efNexusPaup4,
         false,
         false,
         false,
         3,
         {"Homo_sapiens", "O_Brien_s__mouse___x_", Text("Mus_müller"),
          "Rattus_norvegicus_strain_alpha_o", "Rattus_norvegicus_strain_alpha_2"}},
        {"seq_nexus3_interleaved.nex",
         efNexusPaup3,
         true,
         false,
         false,
         3,
         {"Homo_sapiens", Text("O'Brien's_\"mouse\"_(x)"), Text("Mus_müller"),
          "Rattus_norvegicus_strain_alpha_o", "Rattus_norvegicus_strain_alpha_2"}},
    };
}

} // namespace

// The committed exports are read by Biopython, dendropy and EMBOSS
// (tests/data/export/read_sequences.py); with VEXA_WRITE_EXPORT_FIXTURES set
// the test writes the exports afresh instead.
TEST(SeqDataExportTest, ExportsReadBackUnchangedByOtherReaders)
{
    std::map<QString, std::map<QString, std::vector<std::pair<QString, QString>>>>
        read; // file -> reader -> records
    // When the fixtures are written afresh the reader results are not loaded, as they belong to
    // the files about to be replaced; the loop then leaves each case before it would use the map.
    if (!qEnvironmentVariableIsSet("VEXA_WRITE_EXPORT_FIXTURES")) {
        QFile tsv(FixturePath(QStringLiteral("seq_readers.tsv")));
        ASSERT_TRUE(tsv.open(QIODevice::ReadOnly));
        for (const QString &line :
             QString::fromUtf8(tsv.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            // The fields are file, reader, record name and sequence. Records are kept in the order
            // of the rows, and the comparison by index further down relies on the rows of one file
            // and reader standing in taxon order.
            const QStringList f = line.split(QLatin1Char('\t'));
            ASSERT_EQ(f.size(), 4) << line.toStdString();
            read[f[0]][f[1]].push_back({f[2], f[3]});
        }
    }
    for (const TFixtureCase &c : FixtureCases()) {
        SCOPED_TRACE(c.File);
        // Declared before the data set and so destroyed after it, because the builder is given its
        // address.
        TVS_SeqDataExplorer vs;
        vs.UseIdenticalSymbol = c.IdenticalSymbol;
        auto data = AwkwardData(c.AsciiOnly, &vs);
        QByteArray bytes;
        // At 20 a line the 50 sites do not fit on one row, so the readers have to join broken rows
        // again. Only the raw bytes are used here; the returned lines are dropped.
        ExportLines(*data, Options(c.Format, c.Interleaved, 20), &bytes);
        QFile golden(FixturePath(QLatin1String(c.File)));
        if (qEnvironmentVariableIsSet("VEXA_WRITE_EXPORT_FIXTURES")) {
            ASSERT_TRUE(golden.open(QIODevice::WriteOnly));
            golden.write(bytes);
            continue;
        }
        ASSERT_TRUE(golden.open(QIODevice::ReadOnly));
        // Byte equality has to hold first: the reader results were made from the committed file
        // and tell something about this export only if the two are identical. A mismatch ends the
        // whole test, so later cases are not reached.
        ASSERT_EQ(golden.readAll(), bytes)
            << "the export changed: write the fixtures again and rerun read_sequences.py";
        // For a file without rows in the table, operator[] gives an empty map. The count on the
        // next line then fails, whereas the loop over the readers alone would pass without having
        // compared anything.
        const auto &readers = read[QLatin1String(c.File)];
        EXPECT_EQ(readers.size(), c.Readers);
        for (const auto &[reader, records] : readers) {
            SCOPED_TRACE(reader.toStdString());
            ASSERT_EQ(records.size(), std::size_t(c.Names.size()));
            for (int i = 0; i < c.Names.size(); ++i) {
                // A copy, since the name is altered for iqtree2 while other readers need it as it
                // stands. There "O'Brien's_" turns into "O_Brien_s_".
                QString name = c.Names[i];
                // iqtree2 puts '_' for the characters it keeps out of names (and says so).
                if (reader == QLatin1String("iqtree2"))
                    for (QChar &ch : name)
                        if (!ch.isLetterOrNumber() && ch != QLatin1Char('_') &&
                            ch != QLatin1Char('.') && ch != QLatin1Char('-'))
                            ch = QLatin1Char('_');
                EXPECT_EQ(records[std::size_t(i)].first, name);
                EXPECT_EQ(records[std::size_t(i)].second,
                          QString::fromLatin1(data->GetDispTaxaSequence(i)));
            }
        }
    }
}

TEST(SeqDataExportTest, InterleavingFollowsSiteCountAndDomains)
{
    struct TCase
    {
        const char *What;
        int Sites;
        bool TwoDomains;
        TFormat Format;
        bool Asked;
        bool Interleaved;
    };
    // A request to interleave NEXUS takes effect only if the sites outrun one line: 100 do at 80 a
    // line, 60 do not. In the native format two domains bring interleaving even when it was not
    // asked for.
    const TCase cases[] = {
        {"NEXUS, 100 sites over lines of 80", 100, false, efNexusPaup3, true, true},
        {"NEXUS, 60 sites: shorter than a line", 60, false, efNexusPaup3, true, false},
        {"native, one domain, not asked", 60, false, efVexa, false, false},
        {"native, two domains, not asked", 60, true, efVexa, false, true},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.What);
        TSeqDataBuilder b(TSeqDataBuilder::Nucleotide);
        b.Taxon("a", Repeat("A", c.Sites)).Taxon("b", Repeat("C", c.Sites));
        // Domain ends are inclusive and count from zero: 60 sites split into 0 to 29 and 30 to 59,
        // while a single domain runs from 0 to 59.
        b.Domain("d1", 0, c.TwoDomains ? c.Sites / 2 - 1 : c.Sites - 1, false);
        if (c.TwoDomains)
            b.Domain("d2", c.Sites / 2, c.Sites - 1, false);
        auto d = b.Build();
        const QStringList lines = ExportLines(*d, Options(c.Format, c.Asked));
        // Interleaved rows carry the name and the sites on one line.
        const QString first = c.Format == efVexa ? QStringLiteral("#a ") : QStringLiteral("a ");
        // The taxon is named in lower case and its sites are upper-case A, so the case-sensitive
        // search finds sites and not the name. In a sequential file the name has a line of its
        // own, and no line meets both conditions.
        const bool nameWithSites = std::any_of(lines.begin(), lines.end(), [&](const QString &l) {
            return l.startsWith(first) && l.contains(QLatin1Char('A'));
        });
        EXPECT_EQ(nameWithSites, c.Interleaved) << lines.join('\n').toStdString();
        if (c.Format == efNexusPaup3) {
            EXPECT_EQ(lines.join('\n').contains("interleave=yes"), c.Interleaved);
        }
    }
}

// PHYLIP follows "Interleaved" and "Sites per line": interleaved blocks name
// their taxa in the first block only; sequential rows wrap after the name's
// line. Blocks break at domains as in the other interleaved formats.
TEST(SeqDataExportTest, PhylipRowsFollowInterleavingAndSitesPerLine)
{
    struct TCase
    {
        const char *What;
        bool Interleaved;
        int SitesPerLine;
        bool TwoDomains;
        QStringList Lines;
    };
    // Ten name columns and the blank after them. Rows without a name are indented by the same
    // width, which keeps their sites under those of the named rows.
    const QString pad(11, QLatin1Char(' '));
    // The first line gives the numbers of taxa and sites. At 10 a line, 25 sites make rows of 10,
    // 10 and 5. In the last case a line could take 20, but the domains 0 to 11 and 12 to 24 break
    // the rows after 12 sites and leave 13 for the second block.
    const TCase cases[] = {
        {"interleaved, 10 a line",
         true,
         10,
         false,
         {"2 25", "alpha      ACGTACGTAC", "beta       CCCCCCCCCC", "", pad + "GTACGTACGT",
          pad + "CCCCCCCCCC", "", pad + "ACGTA", pad + "CCCCC"}},
        {"sequential, 10 a line",
         false,
         10,
         false,
         {"2 25", "alpha      ACGTACGTAC", pad + "GTACGTACGT", pad + "ACGTA",
          "beta       CCCCCCCCCC", pad + "CCCCCCCCCC", pad + "CCCCC"}},
        {"interleaved, one line holds all",
         true,
         80,
         false,
         {"2 25", "alpha      ACGTACGTACGTACGTACGTACGTA", "beta       CCCCCCCCCCCCCCCCCCCCCCCCC"}},
        {"interleaved, two domains",
         true,
         20,
         true,
         {"2 25", "alpha      ACGTACGTACGT", "beta       CCCCCCCCCCCC", "", pad + "ACGTACGTACGTA",
          pad + "CCCCCCCCCCCCC"}},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.What);
        TSeqDataBuilder b(TSeqDataBuilder::Nucleotide);
        b.Taxon("alpha", "ACGTACGTACGTACGTACGTACGTA").Taxon("beta", Repeat("C", 25));
        if (c.TwoDomains)
            b.Domain("d1", 0, 11, false).Domain("d2", 12, 24, false);
        auto d = b.Build();
        QStringList lines = ExportLines(*d, Options(efPhylip, c.Interleaved, c.SitesPerLine));
        // Splitting at line feeds leaves a carriage return on lines that end in both; removing it
        // makes the comparison one of rows and not of line endings.
        for (QString &l : lines)
            if (l.endsWith(QLatin1Char('\r')))
                l.chop(1);
        EXPECT_EQ(lines, c.Lines) << lines.join('\n').toStdString();
    }
}

TEST(SeqDataExportTest, NamesAreCutPaddedAndCleanedPerFormat)
{
    struct TCase
    {
        TFormat Format;
        QString Name;
        QString Written; // the row's name as it leads the row
    };
    // The two PAUP formats part ways on brackets: efNexusPaup4 writes "_" for each, efNexusPaup3
    // keeps them and quotes the name. A quote inside a quoted name is doubled. FASTA drops the
    // outer blanks, turns each inner one into "_" and puts a blank after the name, so "  x  y " is
    // written as "x__y" and a blank.
    const TCase cases[] = {
        // Ten columns and a blank, for strict and relaxed readers both.
        {efPhylip, "abcdefghijkl", "abcdefghij ACGT"},
        {efPhylip, "abcd", "abcd       ACGT"},
        {efPhylip, "abcdefghij", "abcdefghij ACGT"},
        {efNexusPaup4, "a(b)", "a_b_"},
        {efNexusPaup4, "a-b", "'a-b'"},
        {efNexusPaup3, "a(b)", "'a(b)'"},
        {efNexusPaup3, "it's", "'it''s'"},
        {efFasta, "  x  y ", ">x__y "},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name.toStdString());
        auto d = TSeqDataBuilder(TSeqDataBuilder::Nucleotide).Taxon(c.Name, "ACGT").Build();
        const QStringList lines = ExportLines(*d, Options(c.Format));
        // Searches all lines instead of a fixed row, because the number of header lines before the
        // first sequence differs between the formats.
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const QString &l) {
            return l.startsWith(c.Written);
        })) << lines.join('\n').toStdString();
    }
}

TEST(SeqDataExportTest, IdenticalSymbolsExceptWhereTheReferenceHasNoBase)
{
    TVS_SeqDataExplorer vs;
    vs.UseIdenticalSymbol = true;
    auto d = TSeqDataBuilder(TSeqDataBuilder::Nucleotide)
                 .Taxon("ref", "AC-?GT")
                 .Taxon("same", "AC-?GT")
                 .Taxon("diff", "AT-?Gt")
                 .Build(&vs);
    QStringList lines = ExportLines(*d, Options(efNexusPaup3));
    // Skips the header. Were the matrix line missing, indexOf would give -1 and mid would start at
    // 0, so the comparison would fail on header lines.
    lines = lines.mid(lines.indexOf("   matrix") + 1);
    // A blank line, then name and sequence in turn. Against the reference "AC-?GT" the row
    // "AT-?Gt" becomes ".T-?.t": A and G match, T differs from C, and lower-case t counts as
    // different from T. The gap and the "?" are written out although the reference has the same
    // there.
    EXPECT_EQ(lines.mid(0, 7),
              (QStringList{"", "ref ", "AC-?GT", "same", "..-?..", "diff", ".T-?.t"}));
    // FASTA readers know no identical symbol.
    EXPECT_TRUE(ExportLines(*d, Options(efFasta)).contains("AC-?GT"));
}

TEST(SeqDataExportTest, NativeLinesStopAtDomainBoundaries)
{
    auto d = TSeqDataBuilder(TSeqDataBuilder::Nucleotide)
                 .Taxon("a", "AAAAACCCCCCCCCCCCGG")
                 .Domain("first gene", 0, 4, false)
                 .Domain("second", 5, 16, false, 0, "G2")
                 .Build();
    const QStringList lines = ExportLines(*d, Options(efVexa, true));
    // The second domain holds the 12 sites 5 to 16, written in groups of ten as 10 and 2. Sites 17
    // and 18 lie in no domain, so a domainend line closes "second" before them; the step from the
    // first domain straight into the second needs none. "Gene=" appears only for the domain that
    // was given a gene.
    const QStringList expected{"#VEXA",
                               "!Title t;",
                               "!Format",
                               "   DataType=Nucleotide",
                               "   NSeqs=1 NSites=19",
                               "   Identical=. Missing=? Indel=-;",
                               "",
                               "",
                               "!Domain=first_gene;",
                               "#a AAAAA",
                               "",
                               "!Domain=second Gene=G2;",
                               "#a CCCCCCCCCC CC",
                               "!domain=second property=domainend;",
                               "",
                               "#a GG"};
    EXPECT_EQ(lines, expected);
}

TEST(SeqDataExportTest, NativeFileKeepsCodingDomainsOutsideCodonMode)
{
    auto d = TSeqDataBuilder(TSeqDataBuilder::Coding)
                 .Taxon("a", "CATGAAACCCGG")
                 .Domain("cds", 0, 9, true, 1, "g1")
                 .Domain("utr", 10, 11, false)
                 .Build();
    // CodonMode is left alone while IsCodingData is set. The codon start counts from 0 in the
    // builder and from 1 in the file, so 1 is written as CodonStart=2. The searches below match
    // whole lines, hence "!Domain=utr;" also shows that a noncoding domain carries no property.
    TSeqExportOptions o = Options(efVexa, true);
    o.IsCodingData = true;
    const QStringList native = ExportLines(*d, o);
    EXPECT_TRUE(native.contains("!Domain=cds Gene=g1 property=Coding CodonStart=2;"))
        << native.join('\n').toStdString();
    EXPECT_TRUE(native.contains("!Domain=utr;"));
}

TEST(SeqDataExportTest, CodonModeGroupsByCodonsAndNamesTheCodeTable)
{
    auto d = TSeqDataBuilder(TSeqDataBuilder::Coding)
                 .Taxon("a", "ATGAAACCCGGGTTT")
                 .Domain("g", 0, 14, true)
                 .Build();
    d->CodeTableName = QStringLiteral("Standard code");
    TSeqExportOptions o = Options(efVexa, false, 8);
    o.CodonMode = true;
    o.IsCodingData = true;
    const QStringList lines = ExportLines(*d, o);
    EXPECT_TRUE(lines.contains("   DataType=Nucleotide CodeTable=Standard_code"))
        << lines.join('\n').toStdString();
    EXPECT_TRUE(lines.contains("!Domain=g property=Coding CodonStart=1;"));
    // Eight sites per line round down to two codons.
    const qsizetype at = lines.indexOf("#a");
    // Without this stop an index of -1 would make the next check read from the head of the file.
    // The file is not interleaved, so "#a" has its own line and the 15 sites follow as 6, 6 and 3.
    ASSERT_GE(at, 0);
    EXPECT_EQ(lines.mid(at + 1, 3), (QStringList{"ATG AAA", "CCC GGG", "TTT"}));
}

TEST(SeqDataExportTest, SiteChoiceDropsExcludedPositionsAndGaps)
{
    auto d = TSeqDataBuilder(TSeqDataBuilder::Coding)
                 .Taxon("a", "ATGA-ACCC")
                 .Taxon("b", "ATGAAACCC")
                 .Domain("g", 0, 8, true)
                 .Build();
    TSeqExportOptions o = Options(efFasta);
    o.IsCodingData = true;
    o.ExcludeThirdPositions = true;
    o.ExcludeGapSites = true;
    // Dropping the third positions 2, 5 and 8 leaves sites 0, 1, 3, 4, 6 and 7. Site 4 is a gap in
    // "a" and therefore goes from both rows, although "b" has a base there; five sites remain,
    // "ATACC" in each.
    EXPECT_EQ(ExportLines(*d, o), (QStringList{">a ", "ATACC", ">b ", "ATACC"}));
}

TEST(SeqDataExportTest, RefusalsLeaveTheOldFileAndSayWhy)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("out.fas");
    // Returns nothing, as ASSERT_TRUE requires; a failure leaves this lambda but not the test.
    auto writeOld = [&] {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old");
    };
    // The old content alone is not enough: out.fas must also be the only file in the folder, so a
    // partly written or temporary file left behind fails the case.
    auto oldKept = [&] {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) && f.readAll() == "old" &&
               QDir(dir.path()).entryList(QDir::Files) == QStringList{"out.fas"};
    };
    struct TCase
    {
        const char *What;
        // Runs one refused export and returns its error message. The lambdas capture path by
        // reference and so may be called only while this test is running.
        std::function<QString(TD_InputSeqData &, QStringList &)> Run;
        QString Message;
    };
    const std::vector<TCase> cases{
        {"no site passes the choice",
         [&](TD_InputSeqData &d, QStringList &l) {
             TSeqExportOptions o = Options(efFasta);
             o.IncludeUnhighlightedSites = false; // and nothing is highlighted
             return ErrorMessageOf([&] { d.ExportSequenceData(o, path, l); });
         },
         "Error: There are 0 selected sites in the currently chosen data subset.\r\nIf there is "
         "data then check "
         "your export settings for excluding gaps and ambiguous data.  This may cause there to be "
         "no valid sites."},
        {"a stop request",
         [&](TD_InputSeqData &d, QStringList &l) {
             // The first progress call returns false and lets the export go on, the second returns
             // true and stops it; calls must still be 2 afterwards, so none follows the stop. The
             // callback stays in the data set and refers to this local variable, so the set must
             // not export again once Run has returned.
             int calls = 0;
             d.OnProgress = [&](int, const QString &s) {
                 EXPECT_EQ(s, "Exporting...");
                 return ++calls == 2;
             };
             const QString m =
                 ErrorMessageOf([&] { d.ExportSequenceData(Options(efFasta), path, l); });
             EXPECT_EQ(calls, 2);
             return m;
         },
         "Aborting sequence data export"},
        {"a name PHYLIP cannot hold",
         [&](TD_InputSeqData &d, QStringList &l) {
             return ErrorMessageOf([&] { d.ExportSequenceData(Options(efPhylip), path, l); });
         },
         Text("The taxon name \"Mus_müller\" holds letters beyond plain ASCII, which PHYLIP "
              "readers count "
              "differently; choose another format or rename the taxon.")},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.What);
        writeOld();
        // Built anew for each case, so that the progress callback of the stop case does not reach
        // the next one. The name with ü is needed for the PHYLIP refusal.
        auto d = AwkwardData(false);
        QStringList lines;
        EXPECT_EQ(c.Run(*d, lines), c.Message);
        EXPECT_TRUE(oldKept());
    }
}

TEST(SeqDataExportTest, WriteSequencesAsNexusQuotesNames)
{
    auto d = TSeqDataBuilder(TSeqDataBuilder::Nucleotide)
                 .Taxon("Homo sapiens", "ACGT")
                 .Taxon("it's", "AC-T")
                 .Build();
    QStringList lines{"kept"};
    // Rows are added after what the list already holds, unlike an export to a file, which empties
    // it. The length 4 sets NCHAR and cuts the six characters passed for each taxon. Blanks in
    // names stay and are held by single quotes.
    d->WriteSequencesAsNexus(lines, {"ACGTTT", "AC-TTT"}, 4);
    const QStringList expected{"kept",
                               "#NEXUS",
                               "",
                               "BEGIN TAXA;",
                               "        DIMENSIONS NTAX=2;",
                               "        TAXLABELS",
                               "                'Homo sapiens' 'it''s' ",
                               ";",
                               "END;",
                               "",
                               "BEGIN CHARACTERS;",
                               "        DIMENSIONS NCHAR=4;",
                               "        FORMAT",
                               "                DATATYPE=DNA",
                               "                GAP=-",
                               "                MISSING=?",
                               "        ;",
                               "",
                               "MATRIX",
                               "      'Homo sapiens' ACGT",
                               "      'it''s' AC-T",
                               "        ;",
                               "END;"};
    EXPECT_EQ(lines, expected);
}

TEST(SeqDataExportTest, SiteNumbersAboveSitesAndAtLineEnds)
{
    auto d = TSeqDataBuilder(TSeqDataBuilder::Nucleotide)
                 .Taxon("a", "AAAAAAAAAAAA")
                 .Taxon("b", "CCCCCCCCCCCC")
                 .Build();
    TSeqExportOptions o = Options(efNexusPaup3, true, 5);
    o.SiteNumbersForEachSite = true;
    o.SiteNumbersAtLineEnd = true;
    QStringList lines = ExportLines(*d, o);
    lines = lines.mid(lines.indexOf("   matrix") + 1);
    // Above the sites, numbers are written downwards, one digit a column: in the block of sites 6
    // to 10 the upper row has only the 1 of site 10, over the 0 in the row below. In the last
    // block "11" over "12" thus means sites 11 and 12. The number at a line's end is that of its
    // last site, padded to two columns because the highest is 12.
    const QStringList expected{"",         "[ 12345]", "a AAAAA [ 5]", "b CCCCC [ 5]", "",
                               "[     1]", "[ 67890]", "a AAAAA [10]", "b CCCCC [10]", "",
                               "[ 11]",    "[ 12]",    "a AA [12]",    "b CC [12]",    ";",
                               "end;"};
    EXPECT_EQ(lines, expected) << lines.join('\n').toStdString();
}

TEST(SeqDataExportTest, SpreadsheetRowsHoldNameGroupAndOneCellPerSite)
{
    TVS_SeqDataExplorer vs;
    vs.DispGroupNames = true;
    // The 22 sites exceed both the 15 a line asked for below and the domain, which ends at site
    // 19; neither may split a row. Only the first taxon has a group, which is added to its name
    // and fills the second cell. For the other that cell stays empty, so the sites of both start
    // in the same column.
    auto d = TSeqDataBuilder(TSeqDataBuilder::Nucleotide)
                 .Taxon("Homo sapiens", Repeat("ACGTACGTAC", 2) + "GG", "apes")
                 .Taxon("Mus", Repeat("ACGAACGTAC", 2) + "GA")
                 .Domain("gene one", 0, 19, false)
                 .Build(&vs);
    QTemporaryDir dir;
    const QString path = dir.filePath("out.csv");
    QStringList lines{"stale"};
    ASSERT_TRUE(d->ExportSequenceData(Options(efCsv, false, 15), path, lines));
    EXPECT_TRUE(lines.isEmpty());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QStringList rows = QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
    // One row per sequence, whatever the line length asked, without blank cells.
    const QStringList expected{
        "Homo_sapiens_{apes},apes,A,C,G,T,A,C,G,T,A,C,A,C,G,T,A,C,G,T,A,C,G,G",
        "Mus,,A,C,G,A,A,C,G,T,A,C,A,C,G,A,A,C,G,T,A,C,G,A"};
    EXPECT_EQ(rows, expected);

    // A caller that saves the workbook itself gets it filled and no file.
    TExcelWrite book(nullptr, QStringLiteral("mine"));
    TSeqExportOptions o = Options(efXlsx);
    o.SaveWorkbookInExport = false;
    const QString unsaved = dir.filePath("unsaved.xlsx");
    EXPECT_TRUE(d->ExportSequenceData(o, unsaved, lines, &book));
    EXPECT_FALSE(QFile::exists(unsaved));
    EXPECT_EQ(book.SaveToCsvList().size(), 2); // a row per taxon
}

// A table row holds 256 cells: a sequence longer than that goes on in the
// next rows instead of failing the export, whatever line length was asked.
TEST(SeqDataExportTest, LongSequencesFillTableRowsWithoutOverflowing)
{
    TVS_SeqDataExplorer vs;
    // With the symbol on, a site where both taxa agree, such as the third with G in each, could
    // come out as a dot, and the second sequence would not read back as it was given.
    vs.UseIdenticalSymbol = false;
    const QByteArray first = Repeat("ACGTTGCAAC", 60);
    const QByteArray second = Repeat("TTGCAACGTA", 60);
    auto d = TSeqDataBuilder(TSeqDataBuilder::Nucleotide)
                 .Taxon("a", first)
                 .Taxon("b", second)
                 .Build(&vs);
    // With 600 sites each taxon needs at least three rows of 256 cells. The line lengths asked lie
    // below that limit, above it and beyond the whole sequence, so the row limit has to hold apart
    // from them.
    const struct
    {
        TFormat Format;
        bool Interleaved;
        int SitesPerLine;
    } cases[] = {
        {efCsv, true, 80},    {efCsv, false, 80},  {efXlsx, true, 80},
        {efXlsx, true, 5000}, {efXls, true, 1000}, {efOds, true, 300},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "format " << int(c.Format) << " line " << c.SitesPerLine);
        TExcelWrite book(nullptr, QStringLiteral("Sequence Data"));
        TSeqExportOptions o = Options(c.Format, c.Interleaved, c.SitesPerLine);
        o.SaveWorkbookInExport = false;
        QStringList lines;
        // Stays false if the export throws. The message check reports which error came up, and the
        // check of done then demands that the export also returned success.
        bool done = false;
        EXPECT_EQ(ErrorMessageOf([&] {
                      done = d->ExportSequenceData(o, QStringLiteral("unused"), lines, &book);
                  }).toStdString(),
                  "<no error>");
        EXPECT_TRUE(done);
        // Rows read back in order: a named row starts a taxon's piece, an
        // unnamed one goes on with the taxon named last.
        std::map<QString, QByteArray> read;
        QString current;
        for (const QString &row : book.SaveToCsvList()) {
            const QStringList cells = row.split(QLatin1Char(','));
            EXPECT_LE(cells.size(), TExcelWrite::MaxRowCells);
            // A row with fewer than two cells has no site in it and must not change the current
            // taxon.
            if (cells.size() < 2)
                continue;
            if (!cells[0].isEmpty())
                current = cells[0];
            // Starts behind the name cell. Trimming turns blank cells into nothing, so they add no
            // character to the sequence.
            for (int i = 1; i < cells.size(); ++i)
                read[current] += cells[i].trimmed().toLatin1();
        }
        EXPECT_EQ(read["a"].toStdString(), first.toStdString());
        EXPECT_EQ(read["b"].toStdString(), second.toStdString());
    }
}

TEST(SeqDataExportTest, NativeLabelLineAndAnonymousNames)
{
    auto d = TSeqDataBuilder(TSeqDataBuilder::Nucleotide)
                 .Taxon("first taxon", "ACGT")
                 .Taxon("b", "ACGA")
                 .Build();
    // Site labels count from zero: 1 and 3 are the second and fourth site, which gives "_x_y".
    d->DomainMarks->SetSiteLabel(1, QLatin1Char('x'));
    d->DomainMarks->SetSiteLabel(3, QLatin1Char('y'));
    TSeqExportOptions o = Options(efVexa, true);
    const QStringList named = ExportLines(*d, o);
    // An unlabelled site shows "_"; the labels sit under the sites.
    EXPECT_EQ(named.mid(named.size() - 3),
              (QStringList{"#first_taxon ACGT", "#b           ACGA", "!Label       _x_y;"}));
    o.AnonymousNames = true;
    // The short names make the name field five columns wide, "#TX0" and a blank. "!Label" alone
    // takes six, so the labels follow it with no blank between, whereas "#first_taxon" left room
    // for padding.
    const QStringList anonymous = ExportLines(*d, o);
    EXPECT_EQ(anonymous.mid(anonymous.size() - 3),
              (QStringList{"#TX0 ACGT", "#TX1 ACGA", "!Label_x_y;"}));
}
