// Reading native distance files: both matrix layouts, missing values, the
// taxon list, values computed by ape's dist.dna, and damaged files.
#include "NativeTestSupport.h"

#include "ErrorMessageOf.h"
#include "ReferenceTable.h"
#include "foundation/ProgramFlags.h"

#include <gtest/gtest.h>
#include <random>

namespace {

const QByteArray Header = "#vexa\n!Title D;\n!Format DataType=Distance DataFormat=LowerLeft;\n";
// One taxon per line. The braces hold the group, so b belongs to "G1" and d to a group that is
// merely called "outgroup".
const QByteArray FourTaxa = "#a\n#b{G1}\n#c\n#d{outgroup}\n";
// The value stored for a pair without a usable distance. It is compared exactly, since it is a
// marker and not the result of arithmetic.
constexpr double Missing = TTokenizer::MissingDistance;

TEST(NativeDist, LowerLeftAndUpperRightGiveTheSameDistances)
{
    // Lower-left rows start with the second taxon and list its distances to the earlier ones, so
    // the row "0.2 0.3" gives d(2,0) and d(2,1).
    const auto lower = ReadDistText(Header + FourTaxa + "0.1\n0.2 0.3\n0.4 0.5 0.6\n");
    // Upper-right rows list the distances to the later taxa, so the same six values stand in
    // another order: "0.1 0.2 0.4" gives d(0,1), d(0,2) and d(0,3).
    const auto upper = ReadDistText("#vexa\n!Format datatype=distance dataformat=upperright;\n" +
                                    FourTaxa + "0.1 0.2 0.4\n0.3 0.5\n0.6\n");
    ASSERT_TRUE(lower.Ok) << lower.Message.toStdString();
    ASSERT_TRUE(upper.Ok) << upper.Message.toStdString();
    EXPECT_EQ(upper.Reader->DataFormat(), snUpperMatrix);
    EXPECT_EQ(lower.Reader->DataType(), snDistance);
    const double expected[4][4] = {
        {0, 0.1, 0.2, 0.4}, {0.1, 0, 0.3, 0.5}, {0.2, 0.3, 0, 0.6}, {0.4, 0.5, 0.6, 0}};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            // All sixteen cells are read, which also checks the zero diagonal and that (i,j) and
            // (j,i) agree. The comparison is exact, so the reader must turn the text into the same
            // double as the compiler does.
            EXPECT_EQ(lower.Reader->GetDistance(i, j), expected[i][j]) << i << "," << j;
            EXPECT_EQ(upper.Reader->GetDistance(i, j), expected[i][j]) << i << "," << j;
        }
    EXPECT_EQ(lower.Reader->NTaxa(), 4);
    // Only the group is stored; an "outgroup" group flags nothing.
    EXPECT_EQ(lower.Reader->GetGroupName(1), "G1");
    EXPECT_EQ(lower.Reader->GetGroupName(3), "outgroup");
    EXPECT_FALSE(lower.Reader->IsOutgroup(3));
    // The braces of b hold nothing but a group, so the species stays empty.
    EXPECT_EQ(lower.Reader->GetSpeciesName(1), "");
}

TEST(NativeDist, MissingValuesAndLayoutFreeOfLineBreaks)
{
    // Values fill the lower triangle in reading order, whatever the line breaks. The "?" goes to
    // (1,0), -0.5 to (2,0), 0.25 to (2,1), and 1 2 3 to the last row. The comment and the quoted
    // text are skipped, and reading stops once the triangle is full.
    const auto outcome = ReadDistText(
        Header +
        "#a #b #c\n#d\n? [a comment] -0.5\n0.25 \"quoted\" 1 2 3\n values left over are not read");
    ASSERT_TRUE(outcome.Ok) << outcome.Message.toStdString();
    const TLexDist &r = *outcome.Reader;
    EXPECT_EQ(r.GetDistance(1, 0), Missing);
    // A negative number counts as missing and is not refused.
    EXPECT_EQ(r.GetDistance(2, 0), Missing);
    EXPECT_EQ(r.GetDistance(2, 1), 0.25);
    EXPECT_EQ(r.GetDistance(3, 0), 1.0);
    EXPECT_EQ(r.GetDistance(3, 1), 2.0);
    EXPECT_EQ(r.GetDistance(3, 2), 3.0);
    EXPECT_EQ(r.GetDistance(2, 2), 0.0);
}

TEST(NativeDist, ShippedFormatLineAndDefaultLayout)
{
    // The declared NTaxa agrees with the three labels; a wrong count is refused, as the case
    // "declaredFive" shows.
    auto outcome = ReadDistText(
        "#vexa\n!Format DataType=Distance DataFormat=LowerLeft NTaxa=3;\n#x\n#y\n#z\n1 2 3\n");
    ASSERT_TRUE(outcome.Ok) << outcome.Message.toStdString();
    EXPECT_EQ(outcome.Reader->GetDistance(2, 1), 3.0);
    // Without a Format statement the caller gives the kind; the layout is lower-left.
    outcome = ReadNativeText<TLexDist>("#vexa\n!Title no format;\n#x\n#y\n#z\n1 2 3\n",
                                       [](TLexDist &AReader) { AReader.SetDataType(snDistance); });
    ASSERT_TRUE(outcome.Ok) << outcome.Message.toStdString();
    EXPECT_EQ(outcome.Reader->DataFormat(), snLowerMatrix);
    // The value 2 was read as d(2,0); asking for (0,2) gives the same cell of the symmetric
    // matrix.
    EXPECT_EQ(outcome.Reader->GetDistance(0, 2), 2.0);
}

class RefusedDistFiles : public ::testing::TestWithParam<TRefusedCase>
{
};

// Compares the whole message, including the line where reading stopped. ReadNativeText catches
// EVexaError and nothing broader, so an exception of another kind fails the test.
TEST_P(RefusedDistFiles, WithMessageAndLine)
{
    const auto outcome = ReadDistText(GetParam().Text);
    EXPECT_FALSE(outcome.Ok);
    EXPECT_EQ(outcome.Message, GetParam().Message);
}

const TRefusedCase RefusedTable[] = {
    {"twoTaxa", Header + "#a\n#b\n0.1\n",
     "Pairwise distance for at least 3 taxa should be included in the file."},
    {"exponent", Header + "#a\n#b\n#c\n0.1 1e-3 0.2\n",
     "Expecting a distance value, but found :1e-3 (in line 7)"},
    {"twoDots", Header + "#a\n#b\n#c\n0.1 0..2 0.2\n",
     "Expecting a distance value, but found :0..2 (in line 7)"},
    {"duplicateAnyCase", Header + "#Abc\n#b\n#aBC\n0.1 0.2 0.3\n",
     "VEXA has detected duplicate taxa labels. (in line 6)"},
    {"nsites", "#vexa\n!Format datatype=distance nsites=4;\n#a\n",
     "Invalid statement in format (in line 2)"},
    {"nseqs", "#vexa\n!Format nseqs=4;\n#a\n", "Invalid statement in format (in line 2)"},
    {"nucleotide", "#vexa\n!Format datatype=nucleotide;\n#a\n", "Invalid Property (in line 2)"},
    {"declaredFive", "#vexa\n!Format datatype=distance ntaxa=5;\n#a\n#b\n#c\n#d\n0.1\n",
     "Number of declared taxa (in !Format section) doens't match the number VEXA read.  Check for "
     "invalid "
     "characters in taxa names; Taxa which are missing or added but not declared in the !Format "
     "section. (in line 7)"},
    {"commandAmongTaxa", Header + "#a\n#b\n!Gene=x;\n#c\n",
     "Command statements are not allowed in the distance "
     "data files. (in line 6)"},
    {"endInTaxa", Header + "#a\n#b\n#c\n",
     "Unexpected end of file while reading taxa names. (in line 7)"},
    {"endInRow", Header + "#a\n#b\n#c\n#d\n0.1\n0.2\n",
     "End of file seen prematurely while reading the distance pair 3,2 (in line 10)"},
    {"missingRow", Header + "#a\n#b\n#c\n#d\n0.1\n0.2 0.3\n",
     "End of file seen prematurely at the distance pair 4,3 (in line 10)"},
    {"upperEndInRow",
     "#vexa\n!Format datatype=distance dataformat=upperright;\n#a\n#b\n#c\n#d\n0.1 0.2\n",
     "End of file seen prematurely while reading the distance pair 1,4 (in line 8)"},
    {"column", "#vexa\n!Format datatype=distance dataformat=column;\n#a\n#b\n#c\n1 2 3\n",
     "The column layout of distance data cannot be read; write the matrix as lowerleft or "
     "upperright (in line 3)"},
    {"unknownLayout", "#vexa\n!Format datatype=distance dataformat=blockwise;\n#a\n",
     "Invalid Property (in line 2)"},
};

// GoogleTest builds the test name from this, so each Name must be unique in the table and consist
// of letters and digits.
INSTANTIATE_TEST_SUITE_P(NativeDist, RefusedDistFiles, ::testing::ValuesIn(RefusedTable),
                         [](const auto &AInfo) { return std::string(AInfo.param.Name); });

TEST(NativeDist, HeaderEndingOnAnotherCommandDropsItsName)
{
    // The header ends at the first command that is neither title nor format. Its name must be
    // consumed with it, or "Matrix" would be left in front of the taxon list.
    const auto outcome =
        ReadDistText("#vexa\n!Format datatype=distance;\n!Matrix\n#a #b #c\n1 2 3\n");
    ASSERT_TRUE(outcome.Ok) << outcome.Message.toStdString();
    EXPECT_EQ(outcome.Reader->GetOtuName(0), "a");
}

// After a sequence-placement analysis in the run, a file is read with its
// first and last taxon exchanged; each taxon keeps its group and distances.
TEST(NativeDist, AfterAPlacementAnalysisTheFirstAndLastTaxaAreExchanged)
{
    // The flag is global to the program. The destructor clears it even when the ASSERT below
    // returns early, so later tests do not read their files with exchanged taxa.
    struct TPlacementMode
    {
        TPlacementMode() { IsSarvikMode = true; }
        ~TPlacementMode() { IsSarvikMode = false; }
    };
    // Declared outside the block so that the reader outlives the mode. The checks then run with
    // the flag off, which shows that the exchange was made during reading.
    std::unique_ptr<TLexDist> reader;
    {
        const TPlacementMode mode;
        auto outcome = ReadDistText(Header + FourTaxa + "0.1\n0.2 0.3\n0.4 0.5 0.6\n");
        ASSERT_TRUE(outcome.Ok) << outcome.Message.toStdString();
        reader = std::move(outcome.Reader);
    }
    const TLexDist &r = *reader;
    const char *names[] = {"d", "b", "c", "a"}, *groups[] = {"outgroup", "G1", "", ""};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(r.GetOtuName(i), names[i]) << i;
        EXPECT_EQ(r.GetGroupName(i), groups[i]) << i;
    }
    // d(a,b) is now d(3,1), d(d,c) is d(0,2), d(a,d) stays.
    EXPECT_EQ(r.GetDistance(3, 1), 0.1);
    EXPECT_EQ(r.GetDistance(0, 2), 0.6);
    EXPECT_EQ(r.GetDistance(0, 3), 0.4);
    // Neither b nor c moved, so their distance keeps its place.
    EXPECT_EQ(r.GetDistance(1, 2), 0.3);
    // Four taxa give the indices 0 to 3, so 4 is the first one refused.
    EXPECT_EQ(ErrorMessageOf([&] { r.GetDistance(4, 0); }), "List Index Error");
}

// Values that ape's dist.dna computed for a simulated alignment, written by
// the script beside them in both layouts, read back unchanged.
TEST(NativeDist, DistancesOfApeReadBack)
{
    const auto rows = ReadReferenceTable("native/dist_dna_reference.tsv", 4);
    // Twelve taxa make 12 * 11 / 2 = 66 pairs for each of the four models.
    ASSERT_EQ(rows.size(), 4u * 66u);
    for (const char *model : {"raw", "JC69", "K80", "TN93"})
        for (const char *layout : {"lowerleft", "upperright"}) {
            const QString path =
                QStringLiteral(VEXA_TEST_DATA_DIR "/native/dist_%1_%2.vexa").arg(model, layout);
            TLexDist reader;
            reader.SetKeywordsFile(QString::fromLatin1(ShippedKeywordsPath()));
            reader.OpenFile(path);
            reader.ReadHeader();
            reader.ReadDistances();
            // Stops here on a wrong count, before the indices from the table are used on the
            // matrix.
            ASSERT_EQ(reader.NTaxa(), 12) << path.toStdString();
            EXPECT_EQ(reader.GetGroupName(11), "outgroup");
            int compared = 0;
            for (const QStringList &row : rows) {
                if (row[0] != QLatin1String(model))
                    continue;
                const int i = row[1].toInt();
                const int j = row[2].toInt();
                // A tolerance is used here because the expected values come from a separately
                // written table.
                EXPECT_NEAR(reader.GetDistance(i, j), row[3].toDouble(), 1e-12)
                    << model << " " << layout;
                EXPECT_EQ(reader.GetDistance(j, i), reader.GetDistance(i, j));
                ++compared;
            }
            // Without this count the test would pass with nothing compared, for instance if a
            // model's name did not occur in the table.
            EXPECT_EQ(compared, 66);
        }
}

TEST(NativeDist, RandomlyDamagedFilesReadOrAreRefused)
{
    const QByteArray valid[] = {
        Header + FourTaxa + "0.1\n0.2 [c] 0.3\n? 0.5 0.6\n",
        "#vexa\n!Title U;\n!Format datatype=distance dataformat=upperright "
        "ntaxa=4;\n#a{x|y|z}\n#b\n#c\n#d\n"
        "0.1 0.2 0.4\n0.3 0.5\n0.6\n",
    };
    // The length is passed because the last byte is a zero; without it the array would end before
    // that byte.
    const QByteArray alphabet("#!;=[]{}\"|.-?0123456789e \n\r\x01\xff\0", 30);
    // The seed is fixed, so a failing copy comes back on each run with the same library. An
    // accepted copy must have at least three taxa and as many names and matrix rows as taxa.
    // Damage may change the taxon count, so the test does not insist on four.
    ExpectDamagedCopiesReadOrRefused<TLexDist>({std::begin(valid), std::end(valid)}, alphabet, 7,
                                               1500, ReadDistText, [](const TLexDist &AReader) {
                                                   const int n = AReader.NTaxa();
                                                   return n >= 3 && AReader.NoOfOtuNames() == n &&
                                                          static_cast<int>(
                                                              AReader.Matrix().size()) == n;
                                               });
}

} // namespace
