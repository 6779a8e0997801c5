/*
 * Feeds substitution patterns and ready-made workbooks to the matrix export and checks the tables
 * both in memory and as saved files. FillPattern supplies the pattern rows, PatternWorkbook or
 * Export turns them into a table, and Cell reads a workbook cell as text. Model selection tables
 * take another path: the finished workbook must be handed over with SetWorkbook before Export.
 * Saved files are opened through replaceable hooks on the exporter, which TOpened fills before the
 * export so that opening is recorded and no desktop program starts.
 */
#include "results/MatrixExport.h"

#include "ErrorMessageOf.h"
#include "ResultsTestSupport.h"
#include "foundation/ExcelWrite.h"
#include "foundation/VexaFormat.h"
#include "foundation/WorkbookModel.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A pattern whose value from state r to state c is (r + 1) / 100 + c / 10000
// plus 0.000056, so every cell is recognisable and has more than 4 decimals.
void FillPattern(TMatrixExport &AExport, const QString &ADataType)
{
    // All 20 states are filled for every data type; a DNA table uses only the first four. Columns
    // add at most 0.0019, less than the row step of 0.01, so no two cells are equal and a swapped
    // row or column shows.
    for (int r = 0; r < 20; ++r) {
        TMatrixExport::TPatternRow row{};
        for (int c = 0; c < 20; ++c)
            row[size_t(c)] = (r + 1) / 100.0 + c / 10000.0 + 0.0000056;
        AExport.SetPatternRow(row, r, ADataType);
    }
}

// Records what the export opens instead of asking the desktop.
struct TOpened
{
    QStringList Documents;
    QStringList Editor;
    // The hooks keep a pointer to this object, so it must stay alive and in place for as long as
    // the exporter may open something. AHasXls is copied and stays fixed after the call.
    void Attach(TMatrixExport &AExport, bool AHasXls)
    {
        AExport.HasXlsProgram = [AHasXls] { return AHasXls; };
        AExport.OpenDocument = [this](const QString &AFile) { Documents << AFile; };
        AExport.OpenInTextEditor = [this](const QString &AFile) { Editor << AFile; };
    }
};

// Gives an empty text for a cell beyond the last row or column, so a test can ask for a cell that
// should not exist. Indexes must not be negative.
QString Cell(const TWorkbook &ABook, int ASheet, int ARow, int ACol)
{
    const TWorksheet &sheet = ABook.Sheet(ASheet);
    if (ARow >= sheet.RowCount() || ACol >= int(sheet.Row(ARow).size()))
        return QString();
    const TWorkbookCell &cell = sheet.Row(ARow)[size_t(ACol)];
    // Fifteen digits hide binary noise but still reveal missing rounding: an unrounded 3.03056
    // would not pass for 3.0306.
    return cell.Kind == wckNumber ? QString::number(cell.Number, 'g', 15) : sheet.TextOf(cell);
}

} // namespace

// Rates appear as percentages with four decimals, and the diagonal holds "-" instead of a number.
// Four states and the header make five rows.
TEST(MatrixExportTest, NucleotidePatternTable)
{
    TMatrixExport exporter;
    FillPattern(exporter, QStringLiteral("DNA"));
    // Replaces row 0 after the pattern was filled; the 18 values not given are zero. 0.123456 x
    // 100 gives 12.3456 in the T column, and the value for A is hidden by the diagonal's dash.
    exporter.SetPatternRow({0.123456, 0.123456}, 0, QStringLiteral("DNA"));
    const auto book = exporter.PatternWorkbook();
    const TWorkbook &w = book->Workbook();
    ASSERT_EQ(w.SheetCount(), 1);
    EXPECT_EQ(w.Sheet(0).Name(), QStringLiteral("Data Matrix"));
    ASSERT_EQ(w.Sheet(0).RowCount(), 5);
    const QStringList header = {"From\\To", "A", "T", "C", "G"};
    for (int c = 0; c < 5; ++c) {
        EXPECT_EQ(Cell(w, 0, 0, c), header[c]);
        EXPECT_EQ(Cell(w, 0, c, 0), c == 0 ? header[0] : header[c]);
    }
    EXPECT_EQ(Cell(w, 0, 1, 1), QStringLiteral("-"));
    EXPECT_EQ(Cell(w, 0, 3, 3), QStringLiteral("-"));
    EXPECT_EQ(Cell(w, 0, 1, 2), QStringLiteral("12.3456"));
    EXPECT_EQ(Cell(w, 0, 3, 4), QStringLiteral("3.0306")); // (0.03 + 0.0003 + 0.0000056) x 100
    // Nothing may follow the fourth state, although the rows handed over hold 20 values.
    EXPECT_EQ(Cell(w, 0, 1, 5), QString());
}

// Only the exact text "DNA" selects the nucleotide table. Lower-case "dna" and an empty type fall
// through to 20 amino acids, which with the header make 21 rows and columns.
TEST(MatrixExportTest, AnyOtherDataTypeGivesTheAminoAcidTable)
{
    for (const char *type : {"Protein", "dna", ""}) {
        TMatrixExport exporter;
        FillPattern(exporter, QString::fromUtf8(type));
        const auto book = exporter.PatternWorkbook();
        const TWorkbook &w = book->Workbook();
        ASSERT_EQ(w.Sheet(0).RowCount(), 21) << type;
        EXPECT_EQ(int(w.Sheet(0).Row(0).size()), 21) << type;
        QString across, down;
        for (int i = 1; i <= 20; ++i) {
            across += Cell(w, 0, 0, i);
            down += Cell(w, 0, i, 0);
        }
        EXPECT_EQ(across, QStringLiteral("ARNDCQEGHILKMFPSTWYV")) << type;
        EXPECT_EQ(down, across) << type;
        EXPECT_EQ(Cell(w, 0, 20, 20), QStringLiteral("-"));
    }
}

// The caption goes on a second sheet, one line per row in the first column. The empty line keeps
// its row, so the disclaimer stands in row 2.
TEST(MatrixExportTest, CaptionSheetWithAGreyDisclaimer)
{
    TMatrixExport exporter;
    FillPattern(exporter, QStringLiteral("DNA"));
    const QStringList caption = {
        QStringLiteral("Maximum Likelihood estimate of Substitution Matrix"), QString(),
        QStringLiteral("Disclaimer: check it.")};
    exporter.SetCaption(caption);
    const auto book = exporter.PatternWorkbook();
    const TWorkbook &w = book->Workbook();
    ASSERT_EQ(w.SheetCount(), 2);
    EXPECT_EQ(w.Sheet(1).Name(), QStringLiteral("Caption"));
    EXPECT_EQ(Cell(w, 1, 0, 0), caption[0]);
    EXPECT_EQ(Cell(w, 1, 2, 0), caption[2]);
    // The first line is the longest, with 50 characters against 21 for the disclaimer, and the
    // column is made exactly that wide.
    EXPECT_EQ(book->ColumnWidth(1, 0), double(caption[0].size()));
}

// Saves the pattern in three spreadsheet formats and reads each file with a separate reader, so
// that an error shared by the project's own writing and reading code cannot hide.
TEST(MatrixExportTest, PatternExportsReadBackByIndependentReaders)
{
    QTemporaryDir dir;
    TMatrixExport exporter;
    FillPattern(exporter, QStringLiteral("DNA"));
    exporter.SetCaption({QStringLiteral("Caption line"), QStringLiteral("Disclaimer: x")});
    TOpened opened;
    opened.Attach(exporter, true);
    int read = 0;
    for (const TExportType type : {EXXlsxFile, EXOdsFile, EXXlsFile}) {
        const QString base = dir.filePath(QStringLiteral("pattern%1").arg(int(type)));
        exporter.Export(TMatrixExport::PatternKind, type, base);
        const QString path = TExcelWrite::FileNameForKind(base, ExportTypeToOutputFileType(type));
        bool skipped = false;
        const QJsonObject got = ReadWorkbookBack(path, skipped);
        // The reader for this format is not installed. The file has still been exported, which is
        // why the count of opened documents below expects three whether or not any was read.
        if (skipped)
            continue;
        ++read;
        const QJsonArray sheets = got.value(QStringLiteral("sheets")).toArray();
        ASSERT_EQ(sheets.size(), 2) << path.toStdString();
        EXPECT_EQ(sheets[0].toObject().value(QStringLiteral("name")).toString(),
                  QStringLiteral("Data Matrix"));
        const QJsonObject cells = sheets[0].toObject().value(QStringLiteral("cells")).toObject();
        EXPECT_EQ(cells.value(QStringLiteral("0,0")).toString(), QStringLiteral("From\\To"));
        EXPECT_EQ(cells.value(QStringLiteral("0,4")).toString(), QStringLiteral("G"));
        EXPECT_EQ(cells.value(QStringLiteral("2,2")).toString(), QStringLiteral("-"));
        // Keys are row and column counted from 0, so "1,2" is from A to T: (0.01 + 0.0001 +
        // 0.0000056) x 100 = 1.01056, stored as 1.0106.
        EXPECT_DOUBLE_EQ(cells.value(QStringLiteral("1,2")).toDouble(),
                         RoundToDecimals(1.01056, 4));
        // Five rows of five cells, with the dashes and the corner counted.
        EXPECT_EQ(cells.size(), 25);
        const QJsonObject caption = sheets[1].toObject().value(QStringLiteral("cells")).toObject();
        EXPECT_EQ(caption.value(QStringLiteral("1,0")).toString(), QStringLiteral("Disclaimer: x"));
    }
    // Saved spreadsheets are opened too when a program is registered.
    EXPECT_EQ(opened.Documents.size(), 3);
    EXPECT_TRUE(opened.Editor.isEmpty());
    // Reported as skipped only after the checks that need no reader, so those still count.
    if (read == 0)
        GTEST_SKIP() << "none of python3-openpyxl, python3-odf, python3-xlrd is installed";
}

// Unlike the spreadsheet formats, a pattern saved as CSV is opened neither as a document nor in
// the editor, even with a spreadsheet program registered.
TEST(MatrixExportTest, CsvOfThePatternIsTheSameTableAndIsNotOpened)
{
    QTemporaryDir dir;
    TMatrixExport exporter;
    FillPattern(exporter, QStringLiteral("DNA"));
    TOpened opened;
    opened.Attach(exporter, true);
    exporter.Export(TMatrixExport::PatternKind, EXCsvDisplay,
                    dir.filePath(QStringLiteral("pattern")));
    QFile csv(dir.filePath(QStringLiteral("pattern.csv")));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    // Accepts both kinds of line ending and drops the empty piece after the last one, leaving the
    // header and four states.
    const QStringList lines =
        QString::fromUtf8(csv.readAll())
            .split(QRegularExpression(QStringLiteral("\r?\n")), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 5);
    EXPECT_EQ(lines[0], QStringLiteral("From\\To,A,T,C,G"));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("A,-,1.0")));
    QString text;
    exporter.PatternWorkbook()->GetCsvText(text);
    EXPECT_EQ(text.split(QRegularExpression(QStringLiteral("\r?\n")), Qt::SkipEmptyParts), lines);
    EXPECT_TRUE(opened.Documents.isEmpty());
    EXPECT_TRUE(opened.Editor.isEmpty());
}

// For this kind only the display types are opened; EXXlsxFile is saved and left alone, whereas a
// pattern saved with that type is opened. Without a spreadsheet program CSV falls back to the text
// editor and XLSX is just saved.
TEST(MatrixExportTest, ModelSelectionTableIsSavedAndOpenedByItsType)
{
    struct Case
    {
        TExportType Type;
        bool HasXls;
        int Documents;
        int Editor;
    };
    const Case cases[] = {
        {EXXlsxFile, true, 0, 0},   {EXXlsxDisplay, true, 1, 0}, {EXOdsDisplay, true, 1, 0},
        {EXCsvDisplay, true, 1, 0}, {EXCsvDisplay, false, 0, 1}, {EXXlsxDisplay, false, 0, 0},
    };
    for (const Case &c : cases) {
        QTemporaryDir dir;
        TMatrixExport exporter;
        auto book = std::make_unique<TExcelWrite>(nullptr, QStringLiteral("Info"));
        book->SetIsSpreadsheetOutput(true);
        book->Add(QStringLiteral("Model"));
        book->Add(QStringLiteral("BIC"));
        book->WriteLine();
        exporter.SetWorkbook(std::move(book));
        TOpened opened;
        opened.Attach(exporter, c.HasXls);
        const QString base = dir.filePath(QStringLiteral("models"));
        exporter.Export(TMatrixExport::ModelSelectionKind, c.Type, base);
        const QString saved =
            TExcelWrite::FileNameForKind(base, ExportTypeToOutputFileType(c.Type));
        // Checked for every row, because the file must exist even when nothing opens it.
        EXPECT_TRUE(QFileInfo::exists(saved)) << int(c.Type);
        EXPECT_EQ(opened.Documents.size(), c.Documents) << int(c.Type);
        EXPECT_EQ(opened.Editor.size(), c.Editor) << int(c.Type);
        if (!opened.Editor.isEmpty()) {
            EXPECT_EQ(opened.Editor[0], saved);
        }
    }
}

// An unknown kind is ignored without a message, while model selection without a workbook throws.
// Neither may leave a file behind, so the folder is checked after each.
TEST(MatrixExportTest, OtherKindsAndMissingTablesWriteNothing)
{
    QTemporaryDir dir;
    TMatrixExport exporter;
    exporter.Export(7, EXXlsxFile, dir.filePath(QStringLiteral("x")));
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
    EXPECT_EQ(ErrorMessageOf([&] {
                  exporter.Export(TMatrixExport::ModelSelectionKind, EXXlsxFile,
                                  dir.filePath(QStringLiteral("x")));
              }),
              QStringLiteral("There is no Model Selection Data table to export."));
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
}

// An XLS sheet holds at most 65,536 rows, so 65,537 is the smallest table that must be refused.
TEST(MatrixExportTest, TableTooLargeForXlsGivesAMessageAndKeepsTheOldFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("models.xls"));
    {
        // The inner block closes the file, which puts its contents on disk before the export runs.
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("previous");
    }
    TMatrixExport exporter;
    auto book = std::make_unique<TExcelWrite>(nullptr, QStringLiteral("Info"));
    book->SetIsSpreadsheetOutput(true);
    for (int r = 0; r < 65537; ++r) {
        book->Add(r);
        book->WriteLine();
    }
    exporter.SetWorkbook(std::move(book));
    TOpened opened;
    opened.Attach(exporter, true);
    const QString message = ErrorMessageOf(
        [&] { exporter.Export(TMatrixExport::ModelSelectionKind, EXXlsFile, path); });
    EXPECT_TRUE(message.contains(QStringLiteral("65,536"))) << message.toStdString();
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("previous"));
    // The old file must be the only entry, so a partly written or temporary file left by the
    // failed export would be noticed.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
              QStringList{"models.xls"});
    EXPECT_TRUE(opened.Documents.isEmpty());
}
