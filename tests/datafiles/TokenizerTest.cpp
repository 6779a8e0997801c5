// The parts of the native format that both readers share: the header
// commands, Format pairs against the shipped keyword list, taxon tokens with
// group annotations, buffering, progress and the stop request.
#include "NativeTestSupport.h"

#include "../foundation/ScopedConfigFolder.h"
#include "foundation/RuntimeProgress.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

const QByteArray Body = "\n#a ACGT\n#b ACGA\n";

struct THeaderCase
{
    const char *Name;
    QByteArray Text;
    QString Title;   // expected when Message is empty
    QString Message; // the whole error text
};

// GoogleTest finds this overload by the argument type and prints the case name on a failure
// instead of the raw bytes of the struct.
void PrintTo(const THeaderCase &ACase, std::ostream *AOut)
{
    *AOut << ACase.Name;
}

class HeaderCases : public ::testing::TestWithParam<THeaderCase>
{
};

TEST_P(HeaderCases, ReadOrRefused)
{
    const THeaderCase &c = GetParam();
    const auto outcome = ReadSeqText(c.Text);
    if (c.Message.isEmpty()) {
        // Stops here if reading failed, before the reader's title is used.
        ASSERT_TRUE(outcome.Ok) << outcome.Message.toStdString();
        EXPECT_EQ(outcome.Reader->Title(), c.Title);
    } else {
        EXPECT_FALSE(outcome.Ok);
        // Compares the whole text, so the line number in it is tested as well.
        EXPECT_EQ(outcome.Message, c.Message);
    }
}

const THeaderCase HeaderTable[] = {
    {"plain", "#vexa\n!Title Globins;\n!Format datatype=dna;" + Body, "Globins", {}},
    {"capitals", "#VEXA\n!Title T;\n!Format datatype=dna;" + Body, "T", {}},
    {"blankAfterHash", "# vexa\n!Title T;\n!Format datatype=dna;" + Body, "T", {}},
    {"crlf", "#vexa\r\n!Title T;\r\n!Format datatype=dna;\r\n#a ACGT\r\n#b ACGA\r\n", "T", {}},
    {"wordAppended",
     "#vexa2\n!Title T;" + Body,
     {},
     "Symbol Expected: a VEXA data file begins with #vexa, but this one begins with #vexa2 (in "
     "line 1)"},
    {"noHash",
     "vexa\n!Title T;" + Body,
     {},
     "Symbol Expected: a VEXA data file begins with #vexa, but this one begins with vexa (in "
     "line 1)"},
    {"leadingColon",
     "#vexa\n!Title: Alpha globin sequences;\n!Format datatype=dna;" + Body,
     ": Alpha globin sequences",
     {}},
    {"commentInTitle", "#vexa\n!Title A [note] B;\n!Format datatype=dna;" + Body, "A [note] B", {}},
    {"noTitle", "#vexa\n!Format datatype=dna;" + Body, "Untitled", {}},
    {"titleOverLines", "#vexa\n!Title one\n two ;\n!Format datatype=dna;" + Body, "one\n two", {}},
    {"hashInDescription",
     "#vexa\n!Title T;\n!Description one # two;" + Body,
     {},
     "Do not use # or ! in the Description because they are reserved characters. (in line 3)"},
    {"titleWithoutSemicolon",
     "#vexa\n!Title T\n!Format datatype=dna;" + Body,
     {},
     "Do not use # or ! in the Description because they are reserved characters. (in line 3)"},
    {"titleAtEnd", "#vexa\n!Title T", {}, "Unable to find the command terminator ';' (in line 2)"},
    {"commentNotClosed",
     "#vexa\n[ one [ two ]\n",
     {},
     "Unable to find the command terminator ']' (in line 3)"},
    {"nestedComment",
     "#vexa\n[ one [ two ] three ]\n!Title T;\n!Format datatype=dna;" + Body,
     "T",
     {}},
    {"quotedText", "#vexa\n\"a quoted ; text\"\n!Title T;\n!Format datatype=dna;" + Body, "T", {}},
    {"secondTitle", "#vexa\n!Title A;\n!Title B;" + Body, {}, "Duplicate Title found (in line 3)"},
    {"secondDescription",
     "#vexa\n!Description A;\n!Description B;" + Body,
     {},
     "Duplicate Descripton found (in line 3)"},
    {"secondFormat",
     "#vexa\n!Format datatype=dna;\n!Format datatype=dna;" + Body,
     {},
     "Duplicate Format command found (in line 3)"},
    {"strayWord",
     "#vexa\nhello\n" + Body,
     {},
     "The data file must contain a Title command following the #vexa (in line 2)"},
    {"formatShipped",
     "#vexa\n!Format datatype=protein identical=. indel=-;\n#a ACDE\n#b AC.E\n",
     "Untitled",
     {}},
    {"formatAnyCase", "#vexa\n!FORMAT DATATYPE=DNA nsites=4 NTaxa=2;" + Body, "Untitled", {}},
    {"fractionForInt",
     "#vexa\n!Format datatype=dna\n NSites=4.5;" + Body,
     {},
     "4.5 is not a valid option for NSites. (in line 3)"},
    {"unknownKeyword",
     "#vexa\n!Format colour=red;" + Body,
     {},
     "colour is not a valid variable.  (in line 2)"},
    {"noEqualSign", "#vexa\n!Format datatype dna;" + Body, {}, "Equal sign expected (in line 2)"},
    {"commentBeforeKeyword",
     "#vexa\n!Format [c] datatype=dna;" + Body,
     {},
     "Symbol Expected (in line 2)"},
    {"commentsAroundEqualSign", "#vexa\n!Format datatype [c] = [d] dna;" + Body, "Untitled", {}},
    {"hashInFormat",
     "#vexa\n!Format datatype=dna" + Body,
     {},
     "Unexpected end of Format statement or invalid # sign. (in line 3)"},
    {"unknownOption",
     "#vexa\n!Format datatype=genome;" + Body,
     {},
     "genome is not a valid option for datatype. (in line 2)"},
    {"twoCharacterSymbol",
     "#vexa\n!Format datatype=dna missing=??;" + Body,
     {},
     "? is not a valid variable.  (in line 2)"},
    {"boolValue",
     "#vexa\n!Format datatype=dna aligned=maybe;" + Body,
     {},
     "maybe is not a valid option for aligned. (in line 2)"},
    {"formatAtEnd", "#vexa\n!Format datatype=dna", {}, "Symbol Expected (in line 2)"},
};

// The case name becomes part of the test name, for which GoogleTest accepts letters, digits and
// underscores and demands that each be unique. A new row needs a Name that keeps to this.
INSTANTIATE_TEST_SUITE_P(NativeHeader, HeaderCases, ::testing::ValuesIn(HeaderTable),
                         [](const auto &AInfo) { return std::string(AInfo.param.Name); });

// The old header form: a title line without "!", ended by CR LF or by LF
// alone, then everything up to the first taxon is skipped. Such files carry
// no Format statement, so the caller gives the data type.
TEST(NativeHeader, OldTitleLineEndsAtEitherLineEnd)
{
    // The first text uses LF and the second CR LF. The second also has a "!" in the skipped part,
    // which must not be taken as the start of a command.
    for (const QByteArray &text :
         {QByteArray("#vexa\nTitle Old data;\nanything up to the first taxon\n" + Body),
          QByteArray("#vexa\r\nTitle Old data;\r\nskipped ! text\r\n#a ACGT\r\n#b ACGA\r\n")}) {
        const auto outcome = ReadNativeText<TLexSeq>(
            text, [](TLexSeq &AReader) { AReader.SetDataType(snNucleotide); });
        ASSERT_TRUE(outcome.Ok) << outcome.Message.toStdString();
        EXPECT_EQ(outcome.Reader->Title(), "Old data");
        // Index 1 is the second taxon, so this shows that the skipping stopped at the first "#"
        // and lost no row.
        EXPECT_EQ(outcome.Reader->GetSequence(1), "ACGA");
    }
}

TEST(NativeHeader, DescriptionAndInfoLines)
{
    const auto outcome = ReadSeqText(
        "#vexa\n!Title T;\n!Description two\n lines;\n!Format datatype=dna NSites=4;" + Body);
    ASSERT_TRUE(outcome.Ok) << outcome.Message.toStdString();
    EXPECT_EQ(outcome.Reader->Description(), "two\n lines");
    // The order is fixed: file name, title, description, then the Format pairs as they were
    // written, with their own letter case. The name is "none" because the text does not come from
    // a file; the line break inside the description is kept.
    EXPECT_EQ(outcome.Reader->Info(),
              (QStringList{"Filename=none", "Title=T", "Description=two\n lines", "datatype=dna",
                           "NSites=4"}));
    EXPECT_TRUE(outcome.Reader->FormatSeen());
}

TEST(NativeKeywords, ShippedListHasEveryKeywordInOrder)
{
    TLexSeq reader;
    reader.SetKeywordsFile(QString::fromLatin1(ShippedKeywordsPath()));
    const QStringList &lines = reader.Keywords();
    // The count and the positions below are pinned, so a keyword added to the shipped list or
    // moved within it means changing this test too.
    ASSERT_EQ(lines.size(), 34);
    // A keyword with a fixed set of options lists them with a comma before the first and after the
    // last; the others name a type such as int, char, name or bool.
    EXPECT_EQ(lines.first(), "datatype=,DNA,RNA,nucleotide,protein,distance,tree,time,genotypefreq,"
                             "microsatellites,allelefreq,restrictionsite,rflp,rapd,mutation,");
    EXPECT_EQ(lines[3], "notus=int");
    EXPECT_EQ(lines[13], "indel=char");
    EXPECT_EQ(lines[17], "domain=name");
    EXPECT_EQ(lines.last(), "no=bool");
    QFile file(QString::fromLatin1(ShippedKeywordsPath()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Read as raw bytes, since the split lines no longer show their endings. The count equals the
    // number of keywords.
    EXPECT_EQ(file.readAll().count("\r\n"), 34);
}

TEST(NativeKeywords, ShippedListIsWrittenIntoThePrivateFolder)
{
    // Must come before the path is asked for, so that the private file is looked up in the
    // temporary folder and not in the user's own.
    ScopedConfigFolder folder;
    const QString path = GetPrivateFile(QString::fromLatin1(NativeKeywordsFileName), false);
    // The file has to be absent first; otherwise its presence further down would not prove that
    // UseDefaultKeywords wrote it.
    EXPECT_FALSE(QFile::exists(path));
    TLexSeq reader;
    reader.UseDefaultKeywords();
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_EQ(reader.Keywords().size(), 34);
    EXPECT_TRUE(path.endsWith("Private/Ini/Keywords.ini")) << path.toStdString();
}

TEST(NativeKeywords, MissingFileIsRefused)
{
    TLexSeq reader;
    EXPECT_THROW(reader.SetKeywordsFile("/nonexistent/Keywords.ini"), EVexaError);
    EXPECT_THROW(reader.OpenFile("/nonexistent/data.vexa"), EVexaError);
    QTemporaryDir dir;
    // A folder exists but cannot be read as a data file, and is refused with the same exception
    // type as a missing path.
    EXPECT_THROW(reader.OpenFile(dir.path()), EVexaError);
}

// When Message is set, the case is expected to fail and the parts are not compared, so such rows
// leave them empty.
struct TTaxonCase
{
    const char *Name;
    QByteArray Token;
    QString Otu, Group, Species, Population;
    bool Outgroup;
    QString Message;
};

void PrintTo(const TTaxonCase &ACase, std::ostream *AOut)
{
    *AOut << ACase.Name;
}

class TaxonCases : public ::testing::TestWithParam<TTaxonCase>
{
};

TEST_P(TaxonCases, SplitIntoParts)
{
    const TTaxonCase &c = GetParam();
    const auto outcome = ReadSeqText("#vexa\n!Format datatype=dna;\n#" + c.Token + " ACGT\n");
    if (!c.Message.isEmpty()) {
        EXPECT_EQ(outcome.Message, c.Message);
        return;
    }
    ASSERT_TRUE(outcome.Ok) << outcome.Message.toStdString();
    EXPECT_EQ(outcome.Reader->GetOtuName(0), c.Otu);
    EXPECT_EQ(outcome.Reader->GetGroupName(0), c.Group);
    EXPECT_EQ(outcome.Reader->GetSpeciesName(0), c.Species);
    EXPECT_EQ(outcome.Reader->GetPopulationName(0), c.Population);
    EXPECT_EQ(outcome.Reader->IsOutgroup(0), c.Outgroup);
}

// Underscores become blanks, and one just before the brace is dropped: "W._Pygmy_(1)_{African}"
// gives "W. Pygmy (1)". Parts without a key fill group, species and population in that order, so
// "a{G|S}" leaves the population empty. Parts with a key go by the key in any order, and an
// unknown key as in "x.y" fills nothing. The word outgroup is recognised in any letter case,
// stored in lower case, and sets the flag.
const TTaxonCase TaxonTable[] = {
    {"shipped", "W._Pygmy_(1)_{African}", "W. Pygmy (1)", "African", "", "", false, {}},
    {"nameOnly", "Homo_sapiens", "Homo sapiens", "", "", "", false, {}},
    {"piped", "a{G|S|P}", "a", "G", "S", "P", false, {}},
    {"pipedTwo", "a{G|S}", "a", "G", "S", "", false, {}},
    {"dotted", "a{species.Hs|group.Primates}", "a", "Primates", "Hs", "", false, {}},
    {"dottedPopulation", "a{population.north}", "a", "", "", "north", false, {}},
    {"dottedOutgroup", "a{group.outgroup}", "a", "outgroup", "", "", true, {}},
    {"outgroupAnyCase", "a{OutGroup}", "a", "outgroup", "", "", true, {}},
    {"emptyBraces", "a{}", "a", "", "", "", false, {}},
    {"oneCharacter", "a{x}", "a", "x", "", "", false, {}},
    {"dotWithoutKey", "a{x.y}", "a", "", "", "", false, {}},
    {"blankInBraces",
     "a{Af rican}",
     {},
     {},
     {},
     {},
     false,
     "Incomplete group Definition (in line 3)"},
    {"noClose", "a{b", {}, {}, {}, {}, false, "Incomplete group Definition (in line 3)"},
    {"closeFirst", "a}b{c", {}, {}, {}, {}, false, "Invalid group definition (in line 3)"},
    {"commandAfterHash",
     "!Gene=x;",
     {},
     {},
     {},
     {},
     false,
     "Two consecutive Command statements are not allowed (in line 3)"},
    {"nothingAfterHash",
     ";",
     {},
     {},
     {},
     {},
     false,
     "Taxon name expected after the # sign (in line 3)"},
    {"utf8Name", "M\xc3\xbcller", "M\xc3\xbcller", "", "", "", false, {}},
};

INSTANTIATE_TEST_SUITE_P(NativeTaxa, TaxonCases, ::testing::ValuesIn(TaxonTable),
                         [](const auto &AInfo) { return std::string(AInfo.param.Name); });

TEST(NativeBuffer, LineLongerThanTheBufferIsRefused)
{
    // One symbol more than the buffer holds, so no load can contain this line together with its
    // end. The line feeds added after "#b" put a further buffer's worth of text behind it.
    const QByteArray longLine(TTokenizer::BufferSize + 1, 'A');
    const auto outcome = ReadSeqText("#vexa\n!Format datatype=dna;\n#a " + longLine +
                                     "\n#b ACGT\n" + QByteArray(TTokenizer::BufferSize, '\n'));
    EXPECT_EQ(outcome.Message, "Line Too Long (in line 3)");
}

TEST(NativeBuffer, RowsAcrossManyBufferLoadsReadWhole)
{
    // Rows of 150,000 symbols: every load of the buffer cuts at a line end
    // in the middle of the data, and tokens never straddle two loads.
    QByteArray text = "#vexa\n!Title Long rows;\n!Format datatype=dna;\n";
    // Five rows make 750,000 symbols, and the bracketed comments between them must be skipped
    // wherever a load happens to end.
    const QByteArray row(150000, 'C');
    for (int t = 0; t < 5; ++t)
        text += "#taxon" + QByteArray::number(t) + " " + row + "\n[comment " +
                QByteArray(300, 'x') + "]\n";
    const auto outcome = ReadSeqText(text);
    ASSERT_TRUE(outcome.Ok) << outcome.Message.toStdString();
    EXPECT_EQ(outcome.Reader->NTaxa(), 5);
    EXPECT_EQ(outcome.Reader->GetOtuName(4), "taxon4");
    // The last row is compared in full because it has the most loads before it; a piece lost or
    // read twice earlier would show here.
    EXPECT_EQ(outcome.Reader->GetSequence(4), row);
}

TEST(NativeBuffer, ErrorLineCountsEveryLineBefore)
{
    QByteArray text = "#vexa\n!Format datatype=dna;\n";
    for (int t = 0; t < 20000; ++t)
        text += "#t" + QByteArray::number(t) + " ACGTACGTAC\n";
    text += "#bad ACGZACGTAC\n";
    const auto outcome = ReadSeqText(text);
    EXPECT_EQ(outcome.Message, "Invalid base found: Z (in line 20003)");
    EXPECT_EQ(outcome.Line, 20003);
    // Lines count from 1 but columns from 0: in "#bad ACGZ" the "#" is column 0, the "A" column 5
    // and the "Z" column 8.
    EXPECT_EQ(outcome.Column, 8); // at the "Z"
}

TEST(NativeBuffer, ZeroByteIsRefusedNotTakenAsTheEnd)
{
    const auto outcome =
        ReadSeqText(QByteArray("#vexa\n!Format datatype=dna;\n#a ACGT\n\0#b ACGT\n", 44));
    EXPECT_EQ(outcome.Message,
              "The file contains a zero byte, so it is not a text file (in line 4)");
}

TEST(NativeProgress, GaugeReachesTheEndAndStopEndsReading)
{
    QByteArray text = "#vexa\n!Format datatype=dna;\n";
    for (int t = 0; t < 500; ++t)
        text += "#t" + QByteArray::number(t) + " ACGTACGTACGTACGTACGT\n";
    {
        // Declared before the outcome, so it outlives the reader that was given its address and
        // the address of its stop flag.
        TRuntimeProgress progress;
        const auto outcome = ReadNativeText<TLexSeq>(text, [&](TLexSeq &AReader) {
            AReader.SetProgressBar(&progress);
            AReader.SetStopButton(&progress.GetStopFlag());
        });
        ASSERT_TRUE(outcome.Ok) << outcome.Message.toStdString();
        EXPECT_EQ(progress.GaugePosition(), 100);
    }
    TRuntimeProgress progress;
    // Set before reading starts, so the test does not depend on timing: the reader has to notice
    // the flag by itself.
    progress.SetStopped(true);
    const auto outcome = ReadNativeText<TLexSeq>(text, [&](TLexSeq &AReader) {
        AReader.SetProgressBar(&progress);
        AReader.SetStopButton(&progress.GetStopFlag());
    });
    EXPECT_EQ(outcome.Message, "User aborted process...");
    // A stop has no place in the file, so the line stays 0 and the message has no "(in line ...)"
    // at its end.
    EXPECT_EQ(outcome.Line, 0);
}

TEST(NativeFiles, ReadFromPathWithFileNameInInfo)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("small.vexa");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("#vexa\n!Title From disk;\n!Format datatype=dna;" + Body);
    // Closing writes out the buffered bytes; without it the reader could find an empty file.
    file.close();
    TLexSeq reader;
    // The calls build on each other: the keyword list is needed to read the Format command, and
    // the header gives the data type by which the sequences are read.
    reader.SetKeywordsFile(QString::fromLatin1(ShippedKeywordsPath()));
    reader.OpenFile(path);
    reader.ReadHeader();
    reader.ReadSeqData();
    EXPECT_EQ(reader.FileName(), path);
    // For a file on disk the first info line holds the full path, where text from memory has
    // "none".
    EXPECT_EQ(reader.Info().first(), "Filename=" + path);
    EXPECT_EQ(reader.Title(), "From disk");
    EXPECT_EQ(reader.GetSequence(1), "ACGA");
}

} // namespace
