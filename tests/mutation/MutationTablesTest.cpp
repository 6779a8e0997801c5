// The predictions and detail tables: cell texts, precision, cell kinds, and
// the exports read back by readers nobody here wrote (Python's csv module
// and openpyxl).
#include "mutation/MutationTables.h"

#include "foundation/ExcelWrite.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The service's reply line for one mutation (positions as it sends them).
std::unique_ptr<TMutationDiagnosis> Record(const QString &ALine)
{
    // The text takes the same path as a real reply: split at commas, typed by ParseReplyFields,
    // then read by position into the record. A test that needs another value therefore edits the
    // line before calling this, as the export fixture does for its second row.
    return std::make_unique<TMutationDiagnosis>(ParseReplyFields(SplitReplyLine(ALine)));
}

// Positions count from 0 and the single letters only fill the places between the values the tests
// check. For example 4 is the rsID, 21 the Ruxo impact 0.25, 22 the p-value, 39 the Grantham
// distance 5 and 40 the BLOSUM value -2. The quoted value at 41 holds a comma, so it must stay one
// value or everything after it shifts by one.
const char *ReplyLine =
    "chr17,7579472,x,y,rs1042522,+,NM_000546,215,C,G,NP_000537,72,R,P,u,v,0.125,w,z,"
    "1.5e3,Neutral,0.25,1.23e-05,Benign,0.5,q,Tolerated,0.75,a,b,c,12.5,d,e,f,g,h,i,j,5,-2,"
    "\"Benign, likely\",benign,tolerated";

// Column numbers here are those of the on-screen table, where 0 is the marker column and the data
// columns start at 1. The precision affects only the score columns: Grantham 5 becomes "5.0000" at
// 4 and "5" at 0, while texts and the p-value come out the same whatever is passed. Column 18, one
// past the last data column, gives an empty text rather than an error.
TEST(PredictionTable, CellTextsFollowThePrecisionAndShowMissingValuesAsNA)
{
    auto d = Record(QString::fromLatin1(ReplyLine));
    struct TCase
    {
        int Column;
        int Precision;
        const char *Text;
    } cases[] = {
        {8, 2, "1.23E-005"},      {16, 4, "5.0000"}, {16, 0, "5"},
        {16, 10, "5.0000000000"}, {17, 2, "-2.00"},  {1, 2, "rs1042522"},
        {2, 2, "NP_000537"},      {0, 2, ""},        {18, 2, ""},
    };
    for (const TCase &c : cases)
        EXPECT_EQ(CellText(*d, c.Column, c.Precision), QLatin1String(c.Text))
            << c.Column << " " << c.Precision;

    // A record built from no values at all stands for one whose fields are all missing. Numeric
    // columns then show "NA", so an absent number cannot be mistaken for 0.
    TMutationDiagnosis empty({});
    for (int column : {8, 13, 14, 15, 16, 17})
        EXPECT_EQ(CellText(empty, column, 4), "NA") << column;
    EXPECT_EQ(ColumnAlignment(13), TCellAlignment::Right);
    EXPECT_EQ(ColumnAlignment(8), TCellAlignment::Centre);
    EXPECT_EQ(ColumnHeader(8), "Ruxo P-value");
    EXPECT_EQ(ColumnHeader(13), "Ruxo");
}

// A small table: column 0 is never searched, row 2 is hidden.
TTableTexts SmallTable(std::vector<QStringList> &ARows)
{
    // The keyword "benign" occurs in rows 0, 2 and 3, in two spellings and two columns. That lets
    // one table show letter case, the hidden row and the order of the search.
    ARows = {{">", "rs1", "Benign", "NA"},
             {"", "rs2", "damaging", "0.5"},
             {"", "rs3", "Benign", "x"},
             {"", "rs4", "NA", "benign"}};
    TTableTexts table;
    table.Rows = int(ARows.size());
    table.FirstColumn = 1;
    table.Columns = 4;
    // The function refers to the caller's vector and does not copy it, so ARows must outlive the
    // returned table and keep its rows while the table is in use.
    table.Text = [&ARows](int ARow, int AColumn) { return ARows[size_t(ARow)][AColumn]; };
    table.Hidden = [](int ARow) { return ARow == 2; };
    return table;
}

// The search runs cell by cell to the right and then down, starting after the current cell, and
// visits the current cell last. From (0,2) "BENIGN" skips the rest of row 0, finds nothing in row
// 1, passes over hidden row 2 and stops at (3,3). A search without a match returns row and column
// -1, and so does a keyword of blanks only.
TEST(PredictionTable, FindGoesOnFromTheCurrentCellOverShownRowsAndWrapsOnce)
{
    std::vector<QStringList> rows;
    const TTableTexts table = SmallTable(rows);
    struct TCase
    {
        TTableCell From;
        const char *Keyword;
        TTableCell Found;
    } cases[] = {
        {{0, 1}, "benign", {0, 2}},   // letter case ignored, the current cell itself comes last
        {{0, 2}, "BENIGN", {3, 3}},   // the hidden row 2 is passed over
        {{3, 3}, "benign", {0, 2}},   // round from the end
        {{0, 2}, " benign ", {3, 3}}, // blanks round the keyword ignored
        {{0, 0}, "rs1", {0, 1}},      // from the marker column the row's first cell is searched
        {{-1, -1}, "rs1", {0, 1}},    // no current cell: from the start
        {{0, 1}, "rs1", {0, 1}},      // the only match is the current cell
        {{1, 1}, "rs3", {-1, -1}},    // only in a hidden row
        {{1, 1}, ">", {-1, -1}},      // column 0 is not searched
        {{1, 1}, "  ", {-1, -1}},
        {{7, 9}, "rs2", {1, 1}}, // a cell past the table counts as its last
    };
    // Both coordinates are compared, since a hit in the right row but the wrong column would move
    // the user's cell to a place that does not hold the keyword.
    for (const TCase &c : cases) {
        const TTableCell found = FindNextCell(table, c.From, QLatin1String(c.Keyword));
        EXPECT_EQ(found.Row, c.Found.Row)
            << c.Keyword << " from " << c.From.Row << "," << c.From.Column;
        EXPECT_EQ(found.Column, c.Found.Column)
            << c.Keyword << " from " << c.From.Row << "," << c.From.Column;
    }
    // With no rows there is no cell to start from or wrap to, so the search must end at once with
    // -1. The copied Text function would index past the vector's use here if it were asked for a
    // row that Rows does not count.
    TTableTexts empty = table;
    empty.Rows = 0;
    EXPECT_EQ(FindNextCell(empty, {}, QStringLiteral("rs1")).Row, -1);
}

// A filter matches part of a cell without regard to letter case, and a blank filter keeps every
// row. The replacement for missing values is made only where the whole text is exactly "NA": "NAT"
// and "na" stay as they are.
TEST(PredictionTable, AFilterKeepsTheRowsThatHoldItAndNAIsShownAsChosen)
{
    std::vector<QStringList> rows;
    const TTableTexts table = SmallTable(rows);
    // Collects the numbers of the rows that pass. It asks for every row, hidden ones too, because
    // the filter decides what is shown and so must not depend on what is hidden now: row 2 passes
    // "benign" although the table marks it hidden.
    const auto passing = [&](const char *AFilter) {
        QList<int> kept;
        for (int r = 0; r < table.Rows; ++r)
            if (RowPassesFilter(table, r, QLatin1String(AFilter)))
                kept << r;
        return kept;
    };
    EXPECT_EQ(passing("benign"), (QList<int>{0, 2, 3}));
    EXPECT_EQ(passing("0.5"), QList<int>{1});
    EXPECT_EQ(passing(">"), QList<int>{}) << "column 0 is not data";
    EXPECT_EQ(passing(" "), (QList<int>{0, 1, 2, 3}));

    EXPECT_EQ(WithNaString("NA", "-"), "-");
    EXPECT_EQ(WithNaString("NA", ""), "");
    EXPECT_EQ(WithNaString("NAT", "-"), "NAT");
    EXPECT_EQ(WithNaString("na", "-"), "na");
}

// The cell kind sets the most a text may become, and a text that does not fit stays a string.
// "1.5" is no integer, so it stays text under IntegerIfPossible, and "5.00" stays text under Text
// although it reads as a number. "3000000000" is above 2147483647, the largest 32-bit integer, and
// is kept as text so that no digit is lost.
TEST(PredictionTable, SpreadsheetCellsAreNumbersOnlyWhereTheColumnAllowsThem)
{
    struct TCase
    {
        const char *Text;
        TSpreadsheetCell Kind;
        QMetaType::Type Type;
    } cases[] = {
        {"12345", TSpreadsheetCell::IntegerIfPossible, QMetaType::Int},
        {"3000000000", TSpreadsheetCell::IntegerIfPossible, QMetaType::QString}, // past 32 bits
        {"1.5", TSpreadsheetCell::IntegerIfPossible, QMetaType::QString},
        {"5.0000", TSpreadsheetCell::NumberIfPossible, QMetaType::Double},
        {"1.23E-005", TSpreadsheetCell::NumberIfPossible, QMetaType::Double},
        {"NA", TSpreadsheetCell::NumberIfPossible, QMetaType::QString},
        {"5.00", TSpreadsheetCell::Text, QMetaType::QString},
    };
    for (const TCase &c : cases)
        EXPECT_EQ(SpreadsheetValue(QString::fromLatin1(c.Text), c.Kind).typeId(), c.Type) << c.Text;
}

// Only the ending after the last dot of the file name is replaced. "/d/a.b.xls" therefore keeps
// "a.b", and the dot in the folder "/d.x" is not taken for the start of an ending. A name without
// an ending gets one added.
TEST(PredictionTable, ExportNamesTakeTheirFormatsExtension)
{
    struct TCase
    {
        const char *Chosen;
        const char *Csv;
        const char *Sheet;
    } cases[] = {
        {"/d/result.txt", "/d/result.csv", "/d/result.xls"},
        {"/d/result", "/d/result.csv", "/d/result.xls"},
        {"/d.x/result.XLSX", "/d.x/result.csv", "/d.x/result.xls"},
        {"/d/a.b.xls", "/d/a.b.csv", "/d/a.b.xls"},
    };
    for (const TCase &c : cases) {
        EXPECT_EQ(CsvExportFileName(QString::fromLatin1(c.Chosen)), QLatin1String(c.Csv))
            << c.Chosen;
        EXPECT_EQ(SpreadsheetExportFileName(QString::fromLatin1(c.Chosen)), QLatin1String(c.Sheet))
            << c.Chosen;
    }
}

// Detail rows count from 1 and some are section headings, which have a label but no value. The
// blanks that open a label are its indentation and part of the expected text. Missing numbers and
// counts show "NA", whereas missing texts such as the rsID stay empty.
TEST(DetailTable, RowsShowSectionsLabelsAndValues)
{
    auto d = Record(QString::fromLatin1(ReplyLine));
    TMutationDiagnosis empty({});
    struct TCase
    {
        int Row;
        const char *Label;
        const char *Value;
        const char *Missing;
    } cases[] = {
        {1, "Mutations", "", ""},
        {2, "  rsID", "rs1042522", ""},
        {10, " Ruxo P-value", "1.23E-005", "NA"},
        {19, "  Grantham Distance", "5.000", "NA"},
        {27, "  Chromosome Position", "7579472", "NA"},
        {30, "  AA Position", "72", "NA"},
        {25, "Coordinate Info", "", ""},
        {32, "  Mutant Nucleotide", "G", ""},
    };
    for (const TCase &c : cases) {
        EXPECT_EQ(DetailRowLabel(c.Row), QLatin1String(c.Label)) << c.Row;
        EXPECT_EQ(DetailRowValue(*d, c.Row, 3), QLatin1String(c.Value)) << c.Row;
        EXPECT_EQ(DetailRowValue(empty, c.Row, 3), QLatin1String(c.Missing)) << c.Row;
    }
    // Each true answer adds 1, so the sum is the number of heading rows. Adding or removing a
    // section changes this count as well as the row numbers in the table above.
    int sections = 0;
    for (int row = 1; row <= DetailRowCount; ++row)
        sections += IsDetailSectionRow(row);
    EXPECT_EQ(sections, 5);
    EXPECT_TRUE(DetailRowLabel(0).isEmpty());
    EXPECT_TRUE(DetailRowLabel(33).isEmpty());
}

// The checks here are EXPECTs, since a function that returns a value cannot use ASSERT. A failed
// run therefore still returns what was printed, and callers must check the size of the parsed
// result before they index into it. The wait is limited to 120 seconds so that a stuck interpreter
// ends as a failure.
QByteArray RunPython(const QStringList &AArgs)
{
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), AArgs);
    EXPECT_TRUE(p.waitForFinished(120000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return p.readAllStandardOutput();
}

// Gives each export test three records, of which only the middle one lacks its Grantham distance.
// The complete records on both sides show that one missing value changes its own cell and not the
// kind of the whole column. Files go to a temporary folder that is removed with the fixture.
class PredictionExport : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Rows.push_back(Record(QString::fromLatin1(ReplyLine)));
        // Grantham distance (position 39) missing: "NA" in column 16.
        QString line = QString::fromLatin1(ReplyLine);
        // The neighbouring values are part of the pattern so that only position 39 is hit; a bare
        // "5" occurs in several other values of the line.
        line.replace(QStringLiteral(",j,5,-2,"), QStringLiteral(",j,NA,-2,"));
        Rows.push_back(Record(line));
        Rows.push_back(Record(QString::fromLatin1(ReplyLine)));
    }
    TDiagnosisList Rows;
    QTemporaryDir Dir;
};

TEST_F(PredictionExport, CopyAndCsvHoldTheHeaderAndEveryRecord)
{
    auto writer = BuildPredictionsWorkbook(nullptr, Rows, 4);
    QString tabbed;
    writer->GetTabDelimitedText(tabbed);
    // Dropping empty parts removes the one after the final line break. What remains is the header
    // and three records, 4 lines, each with 17 columns because the marker column is not exported.
    const QStringList lines = tabbed.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[0].split(QLatin1Char('\t')).size(), 17);
    EXPECT_TRUE(lines[0].startsWith("rsID\tPeptide ID\tmRNA ID"));

    const QString csv = CsvExportFileName(Dir.filePath("result.txt"));
    ASSERT_TRUE(writer->SaveFile(csv, ofkCsv, false)) << writer->LastError().toStdString();
    ASSERT_TRUE(QFile::exists(Dir.filePath("result.csv")));
    // The module returns each field as a string, and the script prints the rows as JSON for Qt to
    // read. Opening with newline='' leaves line ends to the csv reader, as that module requires.
    const QJsonArray rows =
        QJsonDocument::fromJson(
            RunPython({"-c",
                       "import csv,json,sys; json.dump(list(csv.reader(open(sys.argv[1], "
                       "newline=''))), sys.stdout)",
                       csv}))
            .array();
    ASSERT_EQ(rows.size(), 4);
    const QJsonArray first = rows[1].toArray();
    ASSERT_EQ(first.size(), 17);
    EXPECT_EQ(first[0].toString(), "rs1042522");
    EXPECT_EQ(first[5].toString(), "Benign, likely") << "a value with a comma stays one field";
    EXPECT_EQ(rows[2].toArray()[15].toString(), "NA");
    EXPECT_EQ(rows[0].toArray()[7].toString(), "Ruxo P-value");

    // The text the user chose for missing values goes into the export too.
    auto dashed = BuildPredictionsWorkbook(nullptr, Rows, 4, {}, QStringLiteral("-"));
    // Row 2 of the text is the second record and index 15 is table column 16, the one that holds
    // "NA" when no other text is chosen.
    QString dashedText;
    dashed->GetTabDelimitedText(dashedText);
    EXPECT_EQ(dashedText.split(QLatin1Char('\n'))[2].split(QLatin1Char('\t'))[15], "-");

    // An empty table writes the header line alone.
    TDiagnosisList none;
    auto blank = BuildPredictionsWorkbook(nullptr, none, 2);
    ASSERT_TRUE(blank->SaveFile(Dir.filePath("empty.csv"), ofkCsv, false));
    EXPECT_EQ(
        QJsonDocument::fromJson(
            RunPython(
                {"-c",
                 "import csv,json,sys; json.dump(list(csv.reader(open(sys.argv[1], newline=''))), "
                 "sys.stdout)",
                 Dir.filePath("empty.csv")}))
            .array()
            .size(),
        1);
}

// Checks that the kind chosen for a column survives saving and reading, in both workbook formats.
// JSON keeps numbers and strings apart, so isDouble and isString show how a cell was stored and
// not merely how it looks.
TEST_F(PredictionExport, TheWorkbookKeepsEachColumnsCellKind)
{
    auto writer = BuildPredictionsWorkbook(nullptr, Rows, 4);
    const QString path = Dir.filePath("result.xlsx");
    ASSERT_TRUE(writer->SaveFile(path, ofkXlsx, false)) << writer->LastError().toStdString();
    const QJsonObject book =
        QJsonDocument::fromJson(
            RunPython({QStringLiteral(VEXA_TEST_DATA_DIR "/tables/read_workbook.py"), path}))
            .object();
    const QJsonObject sheet = book["sheets"].toArray()[0].toObject();
    EXPECT_EQ(sheet["name"].toString(), "Vexa_MD Data");
    const QJsonObject cells = sheet["cells"].toObject();
    // The reading script names each cell by "row,column", both from 0, with the header in row 0.
    // Table column 16 is thus "1,15" in the first record. A cell that is absent gives an undefined
    // value, which fails both type checks.
    auto cell = [&](int ARow, int AColumn) {
        return cells[QStringLiteral("%1,%2").arg(ARow).arg(AColumn)];
    };
    // Columns are 1-based in the table, 0-based in the sheet.
    EXPECT_EQ(cell(0, 15).toString(), "Grantham Distance");
    EXPECT_TRUE(cell(1, 15).isDouble());
    EXPECT_DOUBLE_EQ(cell(1, 15).toDouble(), 5.0);
    // Only this cell falls back to text; the cells above and below it in the same column stay
    // numbers.
    EXPECT_EQ(cell(2, 15).toString(), "NA");
    EXPECT_TRUE(cell(3, 15).isDouble());
    for (int row = 1; row <= 3; ++row) {
        EXPECT_TRUE(cell(row, 12).isString()) << "the Ruxo impact is always text";
        // The impact 0.25 is written at the precision given to the builder, 4. As the column is
        // text, the trailing zeros stay in the sheet, which a numeric cell would lose.
        EXPECT_EQ(cell(row, 12).toString(), "0.2500");
        EXPECT_EQ(cell(row, 0).toString(), "rs1042522") << "an rsID that is no integer stays text";
        EXPECT_TRUE(cell(row, 7).isDouble()) << "the p-value as a number";
        EXPECT_DOUBLE_EQ(cell(row, 7).toDouble(), 1.23e-5);
        EXPECT_TRUE(cell(row, 10).isString()) << "SIFT Original is text";
    }

    // The export's own name is .xls, read here by xlrd.
    const QString xls = SpreadsheetExportFileName(Dir.filePath("result.txt"));
    // The same writer is saved a second time in another format, so saving must leave its contents
    // intact.
    ASSERT_TRUE(writer->SaveFile(xls, ofkXls, false)) << writer->LastError().toStdString();
    const QJsonObject old =
        QJsonDocument::fromJson(
            RunPython({QStringLiteral(VEXA_TEST_DATA_DIR "/tables/read_workbook.py"), xls}))
            .object()["sheets"]
            .toArray()[0]
            .toObject()["cells"]
            .toObject();
    EXPECT_DOUBLE_EQ(old["1,15"].toDouble(), 5.0);
    EXPECT_EQ(old["2,15"].toString(), "NA");
    EXPECT_EQ(old["1,12"].toString(), "0.2500");
    EXPECT_DOUBLE_EQ(old["1,7"].toDouble(), 1.23e-5);
}

} // namespace
