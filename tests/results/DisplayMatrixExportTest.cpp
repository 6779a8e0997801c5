// The matrix explorer's exports: the native format's worked example and its
// read-back by our own distance reader, the text layouts, not-computed and
// negative values, workbooks read by independent readers, the options
// page's reply, and files that cannot be written.
#include "DisplayMatrixTestSupport.h"
#include "WorkbookReadBack.h"

#include "ErrorMessageOf.h"
#include "ReferenceTable.h"

#include "datafiles/LexDist.h"
#include "datamodel/InputDistData.h"
#include "foundation/ExcelWrite.h"
#include "results/DisplayMatrixExport.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

namespace {

// The reply of the options page for these choices.
QStringList Reply(const QString &AFormat, const QString &AType = QStringLiteral("matrix"),
                  const QString &ALayout = QStringLiteral("lower_left"),
                  const QString &ASide = QStringLiteral("opposite_sides"), bool AErrors = false,
                  int APrecision = 4)
{
    // Seven strings in the order the parser expects. The fifth is the same for all tests here, and
    // the sixth is the errors flag that one test changes by its index.
    return {AFormat,
            AType,
            ALayout,
            ASide,
            QStringLiteral("true"),
            AErrors ? QStringLiteral("true") : QStringLiteral("false"),
            QString::number(APrecision)};
}

// Takes the road of a real export: the reply is parsed against the matrix, then the matrix exports
// itself. Text formats come back as lines. Workbooks are written to AFileName, and the lines are
// then empty.
QStringList Export(const TD_DisplayMatrix &AData, const QStringList &AReply,
                   const QString &AFileName = QString())
{
    auto options = DistExportOptionsFromReply(AReply, AData);
    options->FileName = AFileName;
    return AData.ExportData(*options);
}

// The order matters: keywords first, then the text, the header and the distances. A text the
// reader refuses ends in an EVexaError, which the caller has to catch.
std::unique_ptr<TLexDist> ReadBack(const QStringList &ALines)
{
    auto reader = std::make_unique<TLexDist>();
    reader->SetKeywordsFile(QStringLiteral(":/bundle/Private/Ini/Keywords.ini"));
    reader->OpenText(ALines.join(QLatin1Char('\n')).toUtf8());
    reader->ReadHeader();
    reader->ReadDistances();
    return reader;
}

QStringList ReadLines(const QString &APath)
{
    QFile file(APath);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << APath.toStdString();
    QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    // Splitting a text that ends in a newline leaves an empty piece at the end, which is dropped.
    // Just one goes, because a native export can itself end with an empty line.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// The K80 distances of ape's dist.dna (12 taxa in three groups and none).
std::unique_ptr<TD_DisplayMatrix> ApeMatrix(bool AWithErrors = false)
{
    // The second column is the name and the third the group, where a dash stands for none.
    const auto taxa = ReadReferenceTable(QStringLiteral("results/display_matrix/taxa.tsv"), 3);
    const auto pairs =
        ReadReferenceTable(QStringLiteral("results/display_matrix/distances.tsv"), 3);
    QStringList names, groups;
    for (const QStringList &row : taxa) {
        names << row[1];
        groups << (row[2] == u"-" ? QString() : row[2]);
    }
    std::vector<std::vector<double>> lower(taxa.size()), errors(taxa.size());
    // Row i gets i zeros before the pairs are filled in, so each pair in the table must give the
    // larger index first.
    for (std::size_t i = 0; i < lower.size(); ++i) {
        lower[i].assign(i, 0.0);
        errors[i].assign(i, 0.0);
    }
    for (const QStringList &row : pairs) {
        const double d = row[2].toDouble();
        lower[std::size_t(row[0].toInt())][std::size_t(row[1].toInt())] = d;
        // The errors are not real ones but a tenth of the distance, so that an error exported in
        // place of a distance would show.
        errors[std::size_t(row[0].toInt())][std::size_t(row[1].toInt())] = d / 10;
    }
    // An empty matrix in place of the errors means the data has none.
    return PairwiseMatrix(names, lower, groups,
                          AWithErrors ? errors : std::vector<std::vector<double>>{});
}

} // namespace

TEST(DisplayMatrixExport, NativeWorkedExample)
{
    auto data = PairwiseMatrix({"A", "B c", "D"}, {{}, {0.12}, {1.5, 0.25}});
    data->FDataTitle = QStringLiteral("Example");
    // Two decimals, no errors, lower left: the stored file must match line for line, including an
    // empty line at the end.
    const QStringList lines = Export(*data, Reply(QStringLiteral("VEXA"), QStringLiteral("matrix"),
                                                  QStringLiteral("lower_left"),
                                                  QStringLiteral("opposite_sides"), false, 2));
    EXPECT_EQ(lines, ReadLines(QStringLiteral(VEXA_TEST_DATA_DIR
                                              "/results/display_matrix/native_3taxa.vexa")));
}

// The native export of ape's distances, in both layouts, with and without the
// standard errors (which the format carries as comments), read back by our
// own reader: the same values, to the decimals written.
TEST(DisplayMatrixExport, NativeExportReadsBackWithTheSameValues)
{
    // Eight rounds: with and without errors, in two layouts, with the errors on either side.
    for (bool errors : {false, true})
        for (const char *layout : {"lower_left", "upper_right"})
            for (const char *side : {"same_side", "opposite_sides"}) {
                auto data = ApeMatrix(errors);
                // The options and the title carry #, ; and !, which must not be read back as
                // commands or comments and so upset the reader.
                data->SetAnalysisOptions({QStringLiteral("[fsBold]Analysis"),
                                          QStringLiteral("Model = K80"),
                                          QStringLiteral("File = run#1; final!")});
                data->FDataTitle = QStringLiteral("ape; K80 #1!");
                // Sorting and then moving a row makes the display order differ from the stored
                // one. An export that wrote stored order would fail the comparison of names below.
                data->SortByName();
                data->MoveRow(2, 7);
                const QStringList lines =
                    Export(*data, Reply(QStringLiteral("VEXA"), QStringLiteral("matrix"),
                                        QLatin1String(layout), QLatin1String(side), errors, 10));
                const std::string what =
                    std::string(layout) + " " + side + (errors ? " errors" : "");
                std::unique_ptr<TLexDist> reader;
                // The exception is caught so that the failure can name the round and print the
                // whole export.
                try {
                    reader = ReadBack(lines);
                } catch (const EVexaError &e) {
                    FAIL() << what << ": " << e.message().toStdString() << "\n"
                           << lines.join(QLatin1Char('\n')).toStdString();
                }
                // Stops before the loops if the count is wrong, since they ask for 12 taxa.
                ASSERT_EQ(reader->NTaxa(), 12) << what;
                // The reader keeps the colon that follows "!Title".
                EXPECT_EQ(reader->Title(), ": ape  K80  1") << what;
                for (int i = 0; i < 12; ++i) {
                    // Names and groups come back as they were, in display order.
                    EXPECT_EQ(reader->GetOtuName(i), data->GetRowName(i)) << what;
                    EXPECT_EQ(reader->GetGroupName(i), data->GetGroupOfRow(i)) << what;
                    // The reader counts from 0 and the matrix from 1. Ten decimals allow a
                    // rounding error of 5e-11, and the tolerance is slightly above that.
                    for (int j = 0; j < i; ++j)
                        EXPECT_NEAR(reader->GetDistance(i, j), data->GetValue(i + 1, j + 1).Value,
                                    5.1e-11)
                            << what;
                }
            }
}

TEST(DisplayMatrixExport, TextLayouts)
{
    // The failed pair c-a still has an error of 0.02, and 12.25 has two digits before the point,
    // which sets the width for the whole matrix.
    auto data = PairwiseMatrix({"a", "bb", "c"}, {{}, {0.5}, {NotComputed, 12.25}}, {},
                               {{}, {0.01}, {0.02, 1.5}});
    data->SetAnalysisOptions({QStringLiteral("[fsBold]Method"), QStringLiteral("Gaps = none")});
    // Errors beside the values: "v [e] " in the lower triangle; not computed as "?".
    QStringList lines =
        Export(*data, Reply(QStringLiteral("Text"), QStringLiteral("matrix"),
                            QStringLiteral("lower_left"), QStringLiteral("same_side"), true, 2));
    // Widths: 2 integer digits for the values, 1 for the errors: 5 a cell, 13 a column.
    EXPECT_EQ(lines.mid(0, 4),
              (QStringList{"Title: Test data", "Description", "  Method", "  Gaps = none"}));
    EXPECT_EQ(lines.mid(4, 6), (QStringList{"", "[1] #a", "[2] #bb", "[3] #c", "",
                                            "[               1             2             3 ]"}));
    EXPECT_EQ(lines[10], "[1]  " + QString(14, u' '));
    EXPECT_EQ(lines[11], "[2]   0.50 [ 0.01] " + QString(14, u' '));
    // The failed value is padded to the 5 characters of a number, which keeps its error and the
    // next column in line.
    EXPECT_EQ(lines[12], "[3]  ?     [ 0.02] 12.25 [ 1.50] " + QString(14, u' '));
    // Errors in the opposite triangle: values plain, errors bracketed.
    lines = Export(*data,
                   Reply(QStringLiteral("Text"), QStringLiteral("matrix"),
                         QStringLiteral("lower_left"), QStringLiteral("opposite_sides"), true, 2));
    // The errors of a's pairs, 0.01 with bb and 0.02 with c, now stand in a's own row.
    EXPECT_EQ(lines[10], "[1]          [ 0.01] [ 0.02] ");
    EXPECT_EQ(lines[11], "[2]    0.50          [ 1.50] ");
    EXPECT_EQ(lines[12], "[3]   ?       12.25          ");
    // Upper right without errors: the lower triangle stays blank.
    lines = Export(*data, Reply(QStringLiteral("Text"), QStringLiteral("matrix"),
                                QStringLiteral("upper_right"), QStringLiteral("opposite_sides"),
                                false, 1));
    EXPECT_EQ(lines[10], "[1]        0.5 ?    ");
    // 12.25 lies exactly half way and goes out as 12.3. The window's cells round such halves to
    // even, so the two can differ.
    EXPECT_EQ(lines[11], "[2]            12.3 ");
    EXPECT_EQ(lines[12], "[3]                 ");
    // The pair list in text never shows errors.
    lines = Export(*data,
                   Reply(QStringLiteral("Text"), QStringLiteral("column"),
                         QStringLiteral("lower_left"), QStringLiteral("opposite_sides"), true, 3));
    // The pairs go a-bb, a-c, bb-c, by the first taxon and then the second. A failed pair is n/c
    // here, where the matrix has a question mark.
    EXPECT_EQ(lines.mid(4),
              (QStringList{"", "Species 1 Species 2 Distance", "a         bb        0.500",
                           "a         c          n/c", "bb        c         12.250"}));
}

TEST(DisplayMatrixExport, ColumnLayoutOfMeans)
{
    TD_DisplayMatrix overall;
    overall.FDistType = gdOverallMean;
    overall.FValueCaption = QStringLiteral("d");
    overall.FStdErrCaption = QStringLiteral("S.E.");
    // A single mean and its error, with the group count set to 1 to give the one row.
    overall.FMeans = {0.125};
    overall.FMeanStdErrs = {0.0125};
    overall.SetNoOfGroups(1);
    overall.Initialize();
    QStringList lines = Export(overall, Reply(QStringLiteral("Text"), QStringLiteral("matrix"),
                                              QStringLiteral("lower_left"),
                                              QStringLiteral("opposite_sides"), true, 3));
    // The overall mean has no row name.
    EXPECT_EQ(lines, (QStringList{"", "  d      S.E.", "   0.125  0.013"}));

    TD_DisplayMatrix within;
    within.FDistType = gdWithinGroupMean;
    within.FValueCaption = QStringLiteral("d");
    // The mean of -0.25 is refused like the failed one, because this kind of result cannot be
    // negative. Both come out as n/c.
    within.FMeans = {0.5, NotComputed, -0.25};
    within.SetNoOfGroups(3);
    within.SetGroupName(0, QStringLiteral("First"));
    within.SetGroupName(1, QStringLiteral("Second"));
    within.SetGroupName(2, QStringLiteral("Third"));
    within.Initialize();
    lines = Export(within,
                   Reply(QStringLiteral("Text"), QStringLiteral("matrix"),
                         QStringLiteral("lower_left"), QStringLiteral("opposite_sides"), true, 2));
    // Errors were asked for, but the matrix has none, so there is no second column.
    EXPECT_EQ(lines,
              (QStringList{"", "        d   ", "First   0.50", "Second  n/c  ", "Third   n/c  "}));
}

// A net between-group mean below zero is a result, and the exports keep it;
// the not-computed marker still is not written as a number.
TEST(DisplayMatrixExport, NegativeNetMeanSurvivesExport)
{
    // Groups X, Y and Z have means within of 0.8, 0.7 and 0.1. The first two exceed the 0.3
    // between X and Y, which is what makes that net mean negative.
    auto data = PairwiseMatrix(
        {"a", "b", "c", "d", "e", "f"},
        {{}, {0.8}, {0.3, 0.3}, {0.3, 0.3, 0.7}, {0.6, 0.6, 0.6, 0.6}, {0.6, 0.6, 0.6, 0.6, 0.1}},
        {"X", "X", "Y", "Y", "Z", "Z"});
    auto net = data->NewGroupMeansMatrix(gdNetGroupMean);
    // Half of 0.8 + 0.7 is 0.75, and 0.3 - 0.75 = -0.45. X-Z is 0.6 - 0.45 = 0.15.
    ASSERT_DOUBLE_EQ(net->GetValue(2, 1).Value, 0.3 - 0.75);
    // Set in the matrix itself, where indexes start at 0: [2][1] is row 3, column 2.
    net->FDistMatrix[2][1] = NotComputed; // Z-Y, as if it had failed
    QStringList lines = Export(*net, Reply(QStringLiteral("VEXA"), QStringLiteral("matrix"),
                                           QStringLiteral("lower_left"),
                                           QStringLiteral("opposite_sides"), false, 4));
    EXPECT_EQ(lines.mid(lines.size() - 4), (QStringList{"[1]          ", "[2]  -0.4500         ",
                                                        "[3]   0.1500 ?               ", ""}));
    // Our reader takes a negative distance for a missing one; the others read back.
    const auto reader = ReadBack(lines);
    // Four decimals hold 0.15 in full, so the value read back can be compared without a rounding
    // allowance.
    EXPECT_DOUBLE_EQ(reader->GetDistance(2, 0), 0.6 - 0.45);
    // The question mark of the failed pair is read as a missing distance.
    EXPECT_EQ(reader->GetDistance(2, 1), TTokenizer::MissingDistance);
    lines = Export(*net, Reply(QStringLiteral("Text"), QStringLiteral("column")));
    EXPECT_EQ(lines.mid(lines.size() - 3),
              (QStringList{"X         Y         -0.4500", "X         Z         0.1500",
                           "Y         Z          n/c"}));
    // A pairwise distance below zero is no result: it goes out as not computed.
    auto pairwise = PairwiseMatrix({"a", "b", "c"}, {{}, {-0.1}, {0.2, 0.3}});
    lines = Export(*pairwise,
                   Reply(QStringLiteral("Text"), QStringLiteral("matrix"),
                         QStringLiteral("lower_left"), QStringLiteral("opposite_sides"), false, 1));
    // Title, blank, three names, blank, heading and the first row come before it, as no analysis
    // options are set.
    EXPECT_EQ(lines[8], "[2]  ?       ");
}

TEST(DisplayMatrixExport, OneTaxon)
{
    // No pairs at all: the matrix has its one blank cell.
    auto data = PairwiseMatrix({"Lonely taxon"}, {{}});
    EXPECT_EQ(data->NoOfRows(), 1);
    const QStringList lines = Export(*data, Reply(QStringLiteral("Text")));
    EXPECT_EQ(lines.mid(1),
              (QStringList{"", "[1] #Lonely_taxon", "", "[        1 ]", "[1]         ", ""}));
    // The list of pairs ends with its heading. The columns are as wide as the longest name, 12
    // characters, and one blank.
    EXPECT_EQ(Export(*data, Reply(QStringLiteral("Text"), QStringLiteral("column"))).last(),
              "Species 1    Species 2    Distance");
}

TEST(DisplayMatrixExport, CsvIsTheWorkbookAsText)
{
    auto data = PairwiseMatrix({"a", "b c", "d"}, {{}, {0.5}, {NotComputed, 0.25}}, {"G", "", "G"});
    const QStringList matrix = Export(*data, Reply(QStringLiteral("CSV (Comma Separated Values)")));
    // In the matrix the blank in "b c" becomes an underscore and the group follows in braces. The
    // diagonal and the upper triangle are empty fields, so each row has the same number of commas.
    EXPECT_EQ(matrix, (QStringList{",1,2,3", "a_{G},,,", "b_c,0.5000,,", "d_{G},?,0.2500,"}));
    const QStringList pairs = Export(
        *data, Reply(QStringLiteral("CSV (Comma Separated Values)"), QStringLiteral("column")));
    // The pair list keeps the blank in the name and writes the failed pair as n/c, not as a
    // question mark.
    EXPECT_EQ(pairs, (QStringList{"\"\tSpecies 1\",\"\tSpecies 2\",Dist", "a_{G},b c,0.5000",
                                  "a_{G},d_{G},n/c", "b c,d_{G},0.2500"}));
}

// Workbooks read back by openpyxl and odfpy: names, numbers, the blue errors'
// cells, "?" for a failed pair, and the negative net mean.
TEST(DisplayMatrixExport, WorkbooksReadBackByIndependentReaders)
{
    QTemporaryDir dir;
    auto data = PairwiseMatrix({"a", "b c", "d"}, {{}, {0.5}, {NotComputed, -0.25}}, {},
                               {{}, {0.05}, {0.1, 0.2}});
    // A pairwise distance below zero would otherwise go out as not computed, and -0.25 has to
    // reach the workbook.
    data->FNegativeAllowed = true;
    // Counts the workbooks that could be read. The test is skipped only if both readers are
    // absent; one of them is enough for a result.
    int read = 0;
    for (const char *format :
         {"Excel Workbook (.xlsx 2007+)", "Open/Libre Office Workbook (.ods)"}) {
        const QString base = dir.filePath(QStringLiteral("matrix"));
        const auto options = DistExportOptionsFromReply(
            Reply(QLatin1String(format), QStringLiteral("matrix"), QStringLiteral("lower_left"),
                  QStringLiteral("same_side"), true, 3),
            *data);
        options->FileName = base;
        // No lines come back, because a workbook is written to its file.
        EXPECT_TRUE(data->ExportData(*options).isEmpty());
        // The base name has no extension, so the name the writer used is worked out the same way
        // for each format.
        const QString saved =
            TExcelWrite::FileNameForKind(base, TOutputFileKind(options->OutputFormat));
        ASSERT_TRUE(QFile::exists(saved)) << saved.toStdString();
        bool skipped = false;
        const QJsonObject book = ReadWorkbookBack(saved, skipped);
        if (skipped)
            continue;
        ++read;
        const QJsonObject sheet = book[QStringLiteral("sheets")].toArray()[0].toObject();
        EXPECT_EQ(sheet[QStringLiteral("name")].toString(), "MatrixOutput");
        const QJsonObject cells = sheet[QStringLiteral("cells")].toObject();
        // Cells are keyed by row and column from 0. Row 0 holds the heading numbers and column 0
        // the names.
        const auto cell = [&](int r, int c) {
            return cells[QStringLiteral("%1,%2").arg(r).arg(c)];
        };
        EXPECT_EQ(cell(0, 1).toDouble(), 1);
        EXPECT_EQ(cell(1, 0).toString(), "a");
        EXPECT_EQ(cell(2, 0).toString(), "b_c");
        EXPECT_DOUBLE_EQ(cell(2, 1).toDouble(), 0.5);
        // With errors on the same side, each matrix column takes two sheet columns, value then
        // error. Matrix column 1 is sheet columns 1 and 2, matrix column 2 is 3 and 4.
        EXPECT_DOUBLE_EQ(cell(2, 2).toDouble(), 0.05);
        EXPECT_EQ(cell(3, 1).toString(), "?");
        // The error of the failed pair is still written beside its question mark.
        EXPECT_DOUBLE_EQ(cell(3, 2).toDouble(), 0.1);
        EXPECT_DOUBLE_EQ(cell(3, 3).toDouble(), -0.25) << format;
        EXPECT_DOUBLE_EQ(cell(3, 4).toDouble(), 0.2);
    }
    if (read == 0)
        GTEST_SKIP() << "neither python3-openpyxl nor python3-odf is installed";
}

TEST(DisplayMatrixExport, WideMatricesGoToXlsOnlyAsPairs)
{
    // 300 values and the name column make 301 cells in a row, 45 more than an .xls row can hold.
    auto data = UniformMatrix(300, 0.1);
    QTemporaryDir dir;
    EXPECT_EQ(ErrorMessageOf([&] {
                  Export(*data, Reply(QStringLiteral("Excel Workbook (.xls all versions)")),
                         dir.filePath("w"));
              }),
              "An .xls row holds at most 256 cells, and this matrix needs 301 in a row. "
              "Export it as a list of pairs, or as .xlsx, .ods, CSV or text.");
    // The width is refused before anything is written, so no partial file is left.
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("w.xls"))));
    // As pairs the same data is narrow but long: 300 * 299 / 2 = 44850 rows, within the 65536 of
    // an .xls sheet.
    Export(*data,
           Reply(QStringLiteral("Excel Workbook (.xls all versions)"), QStringLiteral("column")),
           dir.filePath("w"));
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("w.xls"))));
    // The other formats take the whole row.
    const struct
    {
        const char *Format;
        const char *File; // empty: the lines come back
    } wide[] = {
        {"Excel Workbook (.xlsx 2007+)", "w.xlsx"},
        {"Open/Libre Office Workbook (.ods)", "w.ods"},
        {"CSV (Comma Separated Values)", ""},
    };
    for (const auto &c : wide) {
        const QStringList lines = Export(*data, Reply(QLatin1String(c.Format)), dir.filePath("w"));
        if (*c.File) {
            EXPECT_TRUE(QFile::exists(dir.filePath(QLatin1String(c.File)))) << c.Format;
        } else {
            // One heading line and 300 rows. The 301 fields of a row are separated by 300 commas.
            ASSERT_GE(lines.size(), 301) << c.Format;
            EXPECT_EQ(lines.last().count(u','), 300) << lines.last().left(80).toStdString();
        }
    }
}

TEST(DisplayMatrixExport, RepliesOfTheOptionsPage)
{
    auto data = PairwiseMatrix({"a", "b", "c"}, {{}, {0.5}, {0.1, 0.25}});
    // Replies that must be refused: an error text in place of an answer, too few strings, an
    // unknown format, and decimals just outside 0 to 10 on both sides. An error text is passed on
    // word for word.
    const struct
    {
        QStringList Reply;
        QString Message;
    } refused[] = {
        {{QStringLiteral("RENDER_PROCESS_ERROR: form not found")},
         "RENDER_PROCESS_ERROR: form not found"},
        {{QStringLiteral("Text"), QStringLiteral("matrix")},
         "The export options page gave an incomplete answer."},
        {Reply(QStringLiteral("Fasta")), "Unknown export format: Fasta"},
        {Reply(QStringLiteral("Text"), "matrix", "lower_left", "same_side", false, 11),
         "The number of decimals must be a whole number from 0 to 10."},
        {Reply(QStringLiteral("Text"), "matrix", "lower_left", "same_side", false, -1),
         "The number of decimals must be a whole number from 0 to 10."},
    };
    for (const auto &c : refused)
        EXPECT_EQ(ErrorMessageOf([&] { DistExportOptionsFromReply(c.Reply, *data); }), c.Message);
    // Differs from the helper's default in every choice, so an option that was not read would
    // show.
    QStringList reply =
        Reply(QStringLiteral("Open/Libre Office Workbook (.ods)"), QStringLiteral("column"),
              QStringLiteral("upper_right"), QStringLiteral("same_side"), true, 7);
    const auto options = DistExportOptionsFromReply(reply, *data);
    EXPECT_EQ(options->OutputFormat, ofkOds);
    EXPECT_TRUE(options->IsColumnFormat);
    EXPECT_FALSE(options->IsLowerLeft);
    EXPECT_EQ(options->SameSide, 1);
    EXPECT_EQ(options->UseStdErrors, 1);
    EXPECT_EQ(options->DecimalPlaces, 7);
    // This and the next two settings come from the matrix and not from the reply: three taxa,
    // pairwise distances that may not be negative, and no column of means.
    EXPECT_EQ(options->NoOfRows, 3);
    EXPECT_FALSE(options->ShowNegativeValues);
    EXPECT_FALSE(options->IsSingleValueColumn);
    // Index 5 is the errors flag. The capital letter is deliberate here: the value must still
    // count as no.
    reply[5] = QStringLiteral("False");
    EXPECT_EQ(DistExportOptionsFromReply(reply, *data)->UseStdErrors, 0);

    // Without errors the script also hides the errors choice and removes the option that goes with
    // it, so the page cannot ask for what the data lacks.
    EXPECT_EQ(DistExportPresetScript(QStringLiteral("VEXA"), false, 4),
              "$(\"#dist_export_file_format\").val(\"VEXA\").trigger(\"change\");\r\n"
              "$(\"#std_errors_div\").hide();\r\n$(\"#dist_and_error\").remove();\r\n"
              "$(\"#dist_matrix_precision\").val(\"4\");");
    // With errors in the data and no format to propose, setting the decimals is all that is left.
    EXPECT_EQ(DistExportPresetScript(QString(), true, 2),
              "$(\"#dist_matrix_precision\").val(\"2\");");
}

// A file that cannot be written: a clear message, the old file whole, no
// temporary file left (a full disk is made by a file-size limit).
TEST(DisplayMatrixExport, FileThatCannotBeWrittenKeepsTheOldOne)
{
    QTemporaryDir dir;
    // Sixty taxa make an output larger than the 2048 bytes allowed further down, so the writing
    // breaks off part way.
    auto data = UniformMatrix(60, 0.123456);
    const QString missing = dir.filePath(QStringLiteral("no/such/folder/out.xlsx"));
    EXPECT_TRUE(ErrorMessageOf([&] {
                    Export(*data, Reply(QStringLiteral("Excel Workbook (.xlsx 2007+)")), missing);
                }).contains(QStringLiteral("folder")));
    EXPECT_TRUE(ErrorMessageOf([&] {
                    SaveExportLines({QStringLiteral("x")}, missing);
                }).startsWith(QStringLiteral("Unable to save the distance data to ") + missing));

    // The limit holds for the whole process, so the old one is kept to be put back after each
    // attempt.
    struct rlimit old;
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    // By default this signal ends the process when a write passes the limit. Ignored, the write
    // fails with an error that the export can report.
    auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    const QStringList text = Export(*data, Reply(QStringLiteral("Text")));
    for (const char *name : {"old.xlsx", "old.ods", "old.txt"}) {
        const QString target = dir.filePath(QLatin1String(name));
        {
            // Written before the limit is lowered. The block closes the file, so its contents are
            // on disk when the export starts.
            QFile f(target);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("previous result");
        }
        struct rlimit small = old;
        // Only the soft limit goes down. The hard one stays as it was, or an ordinary process
        // could not raise the soft one again.
        small.rlim_cur = 2048;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
        QString message;
        if (QString::fromLatin1(name).endsWith(u".txt"))
            message = ErrorMessageOf([&] { SaveExportLines(text, target); });
        else
            message = ErrorMessageOf([&] {
                Export(*data,
                       Reply(name[5] == 'x' ? QStringLiteral("Excel Workbook (.xlsx 2007+)")
                                            : QStringLiteral("Open/Libre Office Workbook (.ods)")),
                       target);
            });
        ::setrlimit(RLIMIT_FSIZE, &old);
        // This text is what the helper gives when nothing was thrown, so a write that seemed to
        // succeed fails the test.
        EXPECT_NE(message, "<no error>") << name;
        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), QByteArray("previous result")) << name;
        // The target must be the sole file in the folder, which shows that no temporary file was
        // left behind.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QLatin1String(name)})
            << name;
        f.close();
        // Removed so that the next round's listing holds its own target alone.
        QFile::remove(target);
    }
    std::signal(SIGXFSZ, previousHandler);
}
