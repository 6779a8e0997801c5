/*
 * Fills TExcelWrite through its row buffer, then checks the workbook model it builds, the text it
 * exports and the files it saves. Values are added first and reach a sheet when WriteLine empties
 * the buffer, so the usual order is add, write, then inspect or save. Some tests make saving fail
 * through missing folders, permissions or file-size limits and check that an old file survives.
 * Others read saved files back with separate readers, compare them with the model, and skip when
 * no reader is installed.
 */
#include "foundation/ExcelWrite.h"
#include "WorkbookReadBack.h"
#include "foundation/ErrorMessages.h"
#include "foundation/WorkbookModel.h"

#include "UnprivilegedFiles.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/resource.h>
#include <unistd.h>
#include <zip.h>

namespace {

QString CellText(const TExcelWrite &W, int ASheet, int ARow, int ACol)
{
    const TWorkbook &book = W.Workbook();
    const TWorksheet &sheet = book.Sheet(ASheet);
    const TWorkbookCell *cell = sheet.Cell(ARow, ACol);
    return cell ? WorkbookCellDisplayText(book, sheet, *cell) : QStringLiteral("<none>");
}

// Switches output on, because a writer without it accepts values but stores nothing, as
// OutputOffStoresNothing shows.
std::unique_ptr<TExcelWrite> NewWriter(const QString &AName = QStringLiteral("Data"))
{
    auto w = std::make_unique<TExcelWrite>(nullptr, AName);
    w->SetIsSpreadsheetOutput(true);
    return w;
}

// The marker text keeps a file that cannot be opened from comparing equal to an empty one.
QByteArray FileBytes(const QString &APath)
{
    QFile f(APath);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

} // namespace

TEST(ExcelWriteTest, RowBufferStoresNonEmptyValuesAndBlanks)
{
    auto w = NewWriter();
    // An empty value is accepted but takes no place in the row, so later values would move left.
    // AddBlank is the way to keep a column free.
    EXPECT_TRUE(w->Add(QString()));
    EXPECT_EQ(w->BufferedCellCount(), 0);
    EXPECT_TRUE(w->AddBlank());
    EXPECT_TRUE(w->Add(7));
    EXPECT_TRUE(w->Add(QStringLiteral("x")));
    EXPECT_EQ(w->BufferedCellCount(), 3);
    w->WriteLine();
    EXPECT_EQ(CellText(*w, 0, 0, 0), QString());
    EXPECT_EQ(CellText(*w, 0, 0, 1), QStringLiteral("7"));
    EXPECT_EQ(CellText(*w, 0, 0, 2), QStringLiteral("x"));
    // The current row counts from 1 while the model counts from 0, so after one written line it is
    // 2.
    EXPECT_EQ(w->GetCurrentRow(), 2);
}

TEST(ExcelWriteTest, StartColumnLetterPlacesTheRow)
{
    struct Case
    {
        char Start;
        int FirstCol;
    };
    // The letter gives the column of the first buffered value in either case: 'c' and 'C' both
    // start at index 2, and 'z' at 25.
    for (const Case &c : {Case{'A', 0}, Case{'c', 2}, Case{'C', 2}, Case{'z', 25}}) {
        auto w = NewWriter();
        for (int v : {1, 2, 3})
            w->Add(v);
        w->WriteLine(0, c.Start);
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(CellText(*w, 0, 0, c.FirstCol + k), QString::number(k + 1)) << c.Start;
        if (c.FirstCol > 0) {
            // The skipped columns hold real empty cells, so Cell returns a pointer that can be
            // followed here.
            EXPECT_EQ(w->Workbook().Sheet(0).Cell(0, c.FirstCol - 1)->Kind, wckEmpty);
        }
    }
}

TEST(ExcelWriteTest, WritingToAMissingSheetAddsNumberedSheets)
{
    auto w = NewWriter(QStringLiteral("Stats"));
    w->Add(QStringLiteral("v"));
    // Only sheet 0 exists, so writing to index 3 must first add sheets 1, 2 and 3, each named
    // after its index.
    w->WriteLine(3);
    const TWorkbook &book = w->Workbook();
    ASSERT_EQ(book.SheetCount(), 4);
    EXPECT_EQ(book.Sheet(0).Name(), QStringLiteral("Stats"));
    EXPECT_EQ(book.Sheet(1).Name(), QStringLiteral("Sheet 1"));
    EXPECT_EQ(book.Sheet(3).Name(), QStringLiteral("Sheet 3"));
    EXPECT_EQ(CellText(*w, 3, 0, 0), QStringLiteral("v"));
    // A sheet added without a name is called "Sheet4", with no space, unlike the sheets added by
    // padding. A given name is trimmed.
    w->AddWorksheet(QString());
    EXPECT_EQ(book.Sheet(4).Name(), QStringLiteral("Sheet4"));
    w->AddWorksheet(QStringLiteral("  Info  "));
    EXPECT_EQ(book.Sheet(5).Name(), QStringLiteral("Info"));
}

TEST(ExcelWriteTest, WidthCountsOfNumbersAndTexts)
{
    struct Case
    {
        QVariant Value;
        QString Format;
        int Width; // counted toward column A
        QString Shown;
    };
    // A fraction without a format is measured with four decimals, so 1.5 counts as six characters
    // plus one. The count is not always the length of the shown text: 123 under "0.00" counts 4
    // although "123.00" has six characters.
    const Case cases[] = {
        {1.5, QString(), 7, QStringLiteral("1.5")},               // "1.5000" + 1
        {12, QString(), 2, QStringLiteral("12")},                 // an integer counts its digits
        {1.5, QStringLiteral("0.00"), 5, QStringLiteral("1.50")}, // "1.50" + 1
        {123, QStringLiteral("0.00"), 4, QStringLiteral("123.00")},
        {0.333333, QStringLiteral("0"), 8,
         QStringLiteral("0.333333")}, // general: the value's own text counts
        {QStringLiteral("Domain"), QString(), 6, QStringLiteral("Domain")},
    };
    for (const Case &c : cases) {
        auto w = NewWriter();
        w->Add(c.Value);
        w->WriteLine(0, 'A', c.Format);
        // Each case writes a single row with a new writer, so the widest text of the column is
        // this value's own count.
        EXPECT_EQ(w->WidestText(0), c.Width)
            << c.Value.toString().toStdString() << " " << c.Format.toStdString();
        EXPECT_EQ(CellText(*w, 0, 0, 0), c.Shown);
        EXPECT_EQ(w->ColumnWidth(0, 0), std::max(c.Width, 2));
    }
}

TEST(ExcelWriteTest, AddPCountsItsDecimals)
{
    auto w = NewWriter();
    w->AddP(1, 6);
    w->WriteLine();
    // One with six decimals is "1.000000", which is eight characters.
    EXPECT_EQ(w->WidestText(0), 8);
}

TEST(ExcelWriteTest, FirstColumnCellAndKeyValueRows)
{
    auto w = NewWriter();
    // These calls each write a complete row without a WriteLine, so three of them move the current
    // row from 1 to 4.
    w->WriteFirstColumnCell(2.0 / 3.0, 0, QStringLiteral("0.000"));
    w->WriteKeyValueRow(QStringLiteral("Data Title:"), QStringLiteral("Test"));
    w->WriteFirstColumnCell(QStringLiteral("note"));
    EXPECT_EQ(CellText(*w, 0, 0, 0), QStringLiteral("0.667"));
    EXPECT_EQ(CellText(*w, 0, 1, 1), QStringLiteral("Test"));
    EXPECT_EQ(CellText(*w, 0, 2, 0), QStringLiteral("note"));
    EXPECT_EQ(w->GetCurrentRow(), 4);
}

TEST(ExcelWriteTest, OutputOffStoresNothing)
{
    // Built directly and not through NewWriter, so that output stays off.
    TExcelWrite w(nullptr, QStringLiteral("Data"));
    // Add still reports success, so a caller that checks its result carries on as usual.
    EXPECT_TRUE(w.Add(5));
    EXPECT_EQ(w.BufferedCellCount(), 0);
    // With output on, this would add sheets up to index 2; here the workbook must keep its single
    // sheet.
    w.WriteLine(2);
    w.IncRow();
    w.BoldCells(TExcelRect{0, 0, 3, 3});
    EXPECT_EQ(w.Workbook().SheetCount(), 1);
    EXPECT_EQ(w.Workbook().Sheet(0).RowCount(), 0);
    EXPECT_EQ(w.GetCurrentRow(), 1);
}

TEST(ExcelWriteTest, ACellBeyondTheWidestRowRaises)
{
    auto w = NewWriter();
    // A row filled exactly to the limit is accepted, and the next cell raises.
    for (int i = 0; i < TExcelWrite::MaxWideRowCells; ++i)
        ASSERT_TRUE(w->Add(i));
    EXPECT_THROW(w->Add(1), EVexaError);
}

TEST(ExcelWriteTest, OnlyTheXlsFormatRefusesARowBeyond256Cells)
{
    auto w = NewWriter();
    // One cell more than the xls limit. Adding and writing the row still work, because the limit
    // belongs to the file format and is checked when saving.
    for (int i = 0; i < TExcelWrite::MaxRowCells + 1; ++i)
        ASSERT_TRUE(w->Add(i));
    w->WriteLine();
    QTemporaryDir dir;
    EXPECT_FALSE(w->SaveFile(dir.filePath("t.xls"), ofkXls, false));
    EXPECT_TRUE(w->LastError().contains(QStringLiteral("at most 256 columns per sheet")))
        << w->LastError().toStdString();
    EXPECT_FALSE(QFile::exists(dir.filePath("t.xls")));
    for (TOutputFileKind kind : {ofkXlsx, ofkOds, ofkCsv}) {
        // The path has no extension, so FileNameForKind is asked for the name under which the file
        // must now exist.
        EXPECT_TRUE(w->SaveFile(dir.filePath("t"), kind, false)) << w->LastError().toStdString();
        EXPECT_TRUE(QFile::exists(TExcelWrite::FileNameForKind(dir.filePath("t"), kind)));
    }
    QString csv;
    w->GetCsvText(csv);
    // One more cell than MaxRowCells means exactly MaxRowCells commas between them.
    EXPECT_EQ(csv.trimmed().count(u','), TExcelWrite::MaxRowCells);
}

TEST(ExcelWriteTest, LastCellPositionAndRowMerge)
{
    auto w = NewWriter();
    TExcelRect r;
    w->LastCellPosition(r);
    // A Top of -1 means that there is no last cell yet.
    EXPECT_EQ(r.Top, -1);
    w->Add(QStringLiteral("Title"));
    w->WriteLine(0, 'A', QString(), true);
    w->Add(1);
    w->Add(2);
    w->LastCellPosition(r);
    // Two values are buffered but not yet written. Left is 2 after two values, and Top is 1, the
    // zero-based index of the second row.
    EXPECT_EQ(r.Left, 2);
    EXPECT_EQ(r.Top, 1);
    ASSERT_EQ(w->Workbook().Sheet(0).Merges().size(), 1u);
    const TCellRange m = w->Workbook().Sheet(0).Merges()[0];
    EXPECT_EQ(m.Left, 0);
    // The merge reaches column 253 although the title row holds one value.
    EXPECT_EQ(m.Right, 253);
    EXPECT_EQ(m.Top, 0);
}

TEST(ExcelWriteTest, DelimitedTextQuotesOnlyWhereNeeded)
{
    auto w = NewWriter();
    w->Add(QStringLiteral("a,b"));
    w->Add(QStringLiteral("say \"hi\""));
    w->Add(QStringLiteral("plain"));
    w->WriteLine();
    w->Add(1.25);
    w->Add(3);
    w->WriteLine(0, 'A', QStringLiteral("0.0"));
    QString tab;
    w->GetTabDelimitedText(tab);
    // The comma needs no quotes here because the separator is a tab, while a quote mark is doubled
    // and its text enclosed. The shorter second row is filled up to three columns, which leaves a
    // separator at its end. Numbers appear as displayed, so 1.25 under "0.0" becomes 1.3.
    EXPECT_EQ(tab, QStringLiteral("a,b\t\"say \"\"hi\"\"\"\tplain\n1.3\t3.0\t\n"));
    QString csv;
    w->GetCsvText(csv);
    EXPECT_EQ(csv, QStringLiteral("\"a,b\",\"say \"\"hi\"\"\",plain\n1.3,3.0,\n"));
    EXPECT_EQ(w->SaveToCsvList(), QStringList({QStringLiteral("\"a,b\",\"say \"\"hi\"\"\",plain"),
                                               QStringLiteral("1.3,3.0,")}));
}

TEST(ExcelWriteTest, OutputFileKindFromNameTable)
{
    struct Case
    {
        const char *Ext;
        TOutputFileKind Kind;
    };
    // Case is ignored but the dot is required: ".ODS" is recognised while "ods" is not. Extensions
    // outside the table give ofkNone.
    const Case cases[] = {{".xlsx", ofkXlsx},   {".XLS", ofkXls},        {".ODS", ofkOds},
                          {"ods", ofkNone},     {".csv", ofkCsv},        {".Text", ofkText},
                          {".txt", ofkText},    {".vex", ofkNativeData}, {".fa", ofkFasta},
                          {".FASTA", ofkFasta}, {".fst", ofkFasta},      {".xlsm", ofkNone}};
    for (const Case &c : cases)
        EXPECT_EQ(OutputFileKindFromName(QString::fromLatin1(c.Ext)), c.Kind) << c.Ext;
    EXPECT_EQ(ExportTypeForOutputFileKind(ofkXls), EXXlsFile);
    EXPECT_EQ(ExportTypeForOutputFileKind(ofkText), EXTextDisplay);
    // A file kind without a matching export type falls back to EXNoChoice.
    EXPECT_EQ(ExportTypeForOutputFileKind(ofkFasta), EXNoChoice);
}

TEST(ExcelWriteTest, SaveReplacesTheExtensionAndCsvHasNoWidths)
{
    QTemporaryDir dir;
    auto w = NewWriter();
    w->Add(QStringLiteral("abc"));
    w->WriteLine();
    // Only the extension of the file name is replaced; the dot in the folder name "r.v1" must not
    // be taken for one.
    EXPECT_EQ(TExcelWrite::FileNameForKind(dir.path() + QStringLiteral("/r.v1/out.txt"), ofkXlsx),
              dir.path() + QStringLiteral("/r.v1/out.xlsx"));
    ASSERT_TRUE(w->SaveFile(dir.path() + QStringLiteral("/out.csv"), ofkCsv, false))
        << w->LastError().toStdString();
    // The csv save has to come first: it leaves the column widths empty, while the xlsx save below
    // fills them in the same model.
    EXPECT_TRUE(w->Workbook().Sheet(0).ColumnWidths().empty());
    EXPECT_EQ(FileBytes(dir.path() + QStringLiteral("/out.csv")), QByteArray("abc\n"));
    // The requested kind decides the extension, so the name out.txt yields out.xlsx and no out.txt
    // appears.
    ASSERT_TRUE(w->SaveFile(dir.path() + QStringLiteral("/out.txt"), ofkXlsx, false));
    EXPECT_TRUE(QFileInfo::exists(dir.path() + QStringLiteral("/out.xlsx")));
    EXPECT_FALSE(QFileInfo::exists(dir.path() + QStringLiteral("/out.txt")));
    EXPECT_FALSE(w->Workbook().Sheet(0).ColumnWidths().empty());
    // FASTA is not a workbook format, so the save is refused.
    EXPECT_FALSE(w->SaveFile(dir.path() + QStringLiteral("/out.fas"), ofkFasta, false));
}

// ---- Files that cannot be written ---------------------------------------

namespace {

// Every file name in the folder: a failed save leaves no temporary file behind.
QStringList FolderEntries(const QString &APath)
{
    return QDir(APath).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// The failure tests run through each of these kinds, since all of them must keep an old file
// whole.
const TOutputFileKind AllWorkbookKinds[] = {ofkXlsx, ofkXls, ofkOds, ofkCsv, ofkText};

// One part of a zip package, read back; empty when it cannot be read.
QByteArray ZipEntry(const QString &APath, const char *AName)
{
    int code = 0;
    // encodeName turns the path into the bytes that the file system expects.
    zip_t *zip = zip_open(QFile::encodeName(APath).constData(), ZIP_RDONLY, &code);
    if (!zip)
        return QByteArray();
    QByteArray bytes;
    if (zip_file_t *file = zip_fopen(zip, AName, 0)) {
        char buffer[65536];
        zip_int64_t read = 0;
        // zip_fread returns 0 at the end and -1 on an error, and either one ends the loop.
        while ((read = zip_fread(file, buffer, sizeof buffer)) > 0)
            bytes.append(buffer, qsizetype(read));
        zip_fclose(file);
    }
    // Closes the archive without writing anything back, which suits a file opened only for
    // reading.
    zip_discard(zip);
    return bytes;
}

} // namespace

TEST(ExcelWriteTest, MissingFolderGivesAClearMessage)
{
    QTemporaryDir dir;
    for (TOutputFileKind kind : AllWorkbookKinds) {
        auto w = NewWriter();
        w->Add(1);
        w->WriteLine();
        const QString target =
            dir.path() + QStringLiteral("/no/such/folder/out") + OutputFileKindExtension(kind);
        EXPECT_FALSE(w->SaveFile(target, kind, false));
        // The opening words are the same for each kind, including csv and text.
        EXPECT_TRUE(w->LastError().startsWith(
            QStringLiteral("Unable to write Excel file.  The following error occurred: ")));
        EXPECT_TRUE(w->LastError().contains(QStringLiteral("does not exist")))
            << w->LastError().toStdString();
        // With progress the same message is raised.
        try {
            w->SaveFile(target, kind, true);
            ADD_FAILURE() << "no exception";
        } catch (const EVexaError &e) {
            // LastError is filled in even when the exception is thrown, so both ways of reporting
            // give the same text.
            EXPECT_EQ(e.message(), w->LastError());
        }
    }
}

TEST(ExcelWriteTest, UnwritableFolderKeepsTheOldFile)
{
    QTemporaryDir dir;
    for (TOutputFileKind kind : AllWorkbookKinds) {
        const QString target = dir.path() + QStringLiteral("/old") + OutputFileKindExtension(kind);
        {
            QFile f(target);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("previous result");
        }
        // Without write permission on the folder, no file can be created or replaced in it. Read
        // and execute stay on so that the old file can still be inspected.
        QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner);
        auto w = NewWriter();
        w->Add(1);
        w->WriteLine();
        {
            // Lives for this block only, so it is gone before the permissions are restored below.
            const TUnprivilegedFiles unprivileged;
            // Some accounts, such as root, ignore folder permissions. The save would then succeed
            // and prove nothing, so the test is skipped.
            if (TUnprivilegedFiles::CanWriteIn(dir.path())) {
                // Must happen before the skip, which leaves the test at once; otherwise the
                // temporary folder could not be cleaned up.
                QFile::setPermissions(dir.path(),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
                GTEST_SKIP() << "running with rights that ignore folder permissions";
            }
            EXPECT_FALSE(w->SaveFile(target, kind, false));
        }
        // Write permission is needed again to remove the file below and to let QTemporaryDir
        // delete the folder.
        QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        EXPECT_FALSE(w->LastError().isEmpty());
        EXPECT_EQ(FileBytes(target), QByteArray("previous result"));
        EXPECT_EQ(FolderEntries(dir.path()), QStringList{QFileInfo(target).fileName()});
        QFile::remove(target);
    }
}

// A full disk, made by a file-size limit on this process: the write fails part
// way, the old file stays whole and no temporary file is left.
TEST(ExcelWriteTest, FullDiskKeepsTheOldFile)
{
    QTemporaryDir dir;
    struct rlimit old;
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    // By default SIGXFSZ ends the process. When it is ignored, a write past the limit fails with
    // EFBIG instead, which the writer can report.
    auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    for (TOutputFileKind kind : AllWorkbookKinds) {
        const QString target = dir.path() + QStringLiteral("/big") + OutputFileKindExtension(kind);
        {
            QFile f(target);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("previous result");
        }
        auto w = NewWriter();
        // 30,000 text cells make each format far larger than the limit of 4096 bytes set below.
        for (int r = 0; r < 3000; ++r) {
            for (int c = 0; c < 10; ++c)
                w->Add(QStringLiteral("cell %1 %2 with some text").arg(r).arg(c));
            w->WriteLine();
        }
        struct rlimit small = old;
        // Only the soft limit is lowered. The hard limit stays as it was, so the process may raise
        // the soft one again.
        small.rlim_cur = 4096;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
        // The result is kept in a variable so that the limit is lifted before any expectation
        // runs; the limit covers the whole process, including test output sent to a file.
        const bool saved = w->SaveFile(target, kind, false);
        ::setrlimit(RLIMIT_FSIZE, &old);
        EXPECT_FALSE(saved) << int(kind);
        // The message names the file and the system's reason.
        EXPECT_TRUE(w->LastError().contains(target)) << w->LastError().toStdString();
        EXPECT_TRUE(w->LastError().contains(QString::fromLocal8Bit(std::strerror(EFBIG))))
            << w->LastError().toStdString();
        EXPECT_EQ(FileBytes(target), QByteArray("previous result")) << int(kind);
        EXPECT_EQ(FolderEntries(dir.path()), QStringList{QFileInfo(target).fileName()})
            << int(kind);
        QFile::remove(target);
    }
    // The signal setting is shared by the process, so it is put back for the tests that follow.
    std::signal(SIGXFSZ, previousHandler);
}

// A disk that fills while the library writes its temporary parts: the sheet
// part is larger than the limit while the packed workbook would fit under it.
// The workbook is either whole (every row read back) or refused with the old
// file kept; never a cut-off workbook reported as saved.
TEST(ExcelWriteTest, FullDiskUnderTheLibrarysTemporaryFilesIsNoSuccess)
{
    QTemporaryDir dir;
    const int rows = 20000;
    struct rlimit old;
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    for (TOutputFileKind kind : {ofkXlsx, ofkOds}) {
        const QString target = dir.path() + QStringLiteral("/rows") + OutputFileKindExtension(kind);
        {
            QFile f(target);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("previous result");
        }
        auto w = NewWriter();
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < 5; ++c)
                w->Add(r * 5 + c);
            w->WriteLine();
        }
        struct rlimit small = old;
        // The limit is 512 KiB, while the sheet part has to hold 100,000 numbers with their
        // markup.
        small.rlim_cur = 512 * 1024;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
        const bool saved = w->SaveFile(target, kind, false);
        ::setrlimit(RLIMIT_FSIZE, &old);
        if (saved) {
            // The cell data sits in a differently named part in each of the two formats.
            const QByteArray sheet =
                ZipEntry(target, kind == ofkXlsx ? "xl/worksheets/sheet1.xml" : "content.xml");
            // The last cell holds 20000 * 5 - 1 = 99999, the largest value written, so finding it
            // shows that the sheet part reaches the last row.
            EXPECT_TRUE(sheet.contains(QByteArray::number(rows * 5 - 1)))
                << int(kind) << " saved without its last row";
        } else {
            EXPECT_FALSE(w->LastError().isEmpty());
            EXPECT_EQ(FileBytes(target), QByteArray("previous result")) << int(kind);
        }
        // Holds for both outcomes: the folder contains the target and nothing else.
        EXPECT_EQ(FolderEntries(dir.path()), QStringList{QFileInfo(target).fileName()})
            << int(kind);
        QFile::remove(target);
    }
    std::signal(SIGXFSZ, previousHandler);
}

// ---- Read back by independent readers ---------------------------------

namespace {

// A workbook that uses what the reports use: a merged title row, a header,
// formatted and plain numbers, colours, borders, a second and a padded sheet.
std::unique_ptr<TExcelWrite> SampleWorkbook()
{
    auto w = NewWriter(QStringLiteral("Amino Acid Composition"));
    w->Add(QStringLiteral("Domain: Data (Gene: cox1)"));
    w->WriteLine(0, 'A', QString(), true);
    for (const char *h : {"Ala", "Cys", "Total"})
        w->Add(QString::fromLatin1(h), ExcelNoColor, ColorWordFromRgb(0xCCFFCC));
    // Starts at column B, so the three headings stand above the numbers and column A stays free
    // for the row names.
    w->WriteLine(0, 'B');
    w->Add(QStringLiteral("Homo sapiens"));
    w->Add(100.0 / 3.0);
    w->Add(2.0 / 3.0 * 100.0, ColorWordFromRgb(0xFF0000));
    w->Add(12);
    w->WriteLine(0, 'A', QStringLiteral("0.00"));
    w->Add(QStringLiteral("Avg."));
    // This row is written without a format, so the tiny number must appear as 1E-7.
    w->Add(1.0e-7);
    w->Add(-2.5);
    w->Add(12.5);
    w->WriteLine();
    // Letters outside ASCII and quote marks test the encoding and escaping of each file format.
    w->Add(QStringLiteral("Ünïcode ä – ß, \"quoted\""));
    w->WriteLine();
    w->MergeCells(TExcelRect{5, 5, 6, 6}, 1, 1);
    w->DrawBorders(TExcelRect{1, 1, 3, 1}, ColorWordFromRgb(0x000080), 4, 0);
    w->BoldCells(TExcelRect{1, 1, 3, 1});
    w->AddWorksheet(QStringLiteral("Info"));
    // The last argument is the sheet index; "Info" was just added as sheet 1.
    w->WriteKeyValueRow(QStringLiteral("Data Title:"), QStringLiteral("Test data"), 1);
    w->WriteKeyValueRow(QStringLiteral("No. of sequences used:"), 5, 1);
    w->Add(QStringLiteral("far"));
    // Sheets 0 and 1 exist, so this adds 2 and 3. Sheet 2 stays empty, which tests that an empty
    // sheet survives a save.
    w->WriteLine(3);
    return w;
}

// Walks the model and looks up each cell in the reader's result under a "row,column" key counted
// from 0. The fill check at the end fits only the layout of SampleWorkbook, so other workbooks
// must pass false for it. A failing ASSERT leaves this function but not the test that called it.
void ExpectSameAsWritten(const TExcelWrite &W, const QJsonObject &ARead, const char *AKind,
                         bool ACheckFills = true)
{
    const TWorkbook &book = W.Workbook();
    const QJsonArray sheets = ARead.value(QStringLiteral("sheets")).toArray();
    ASSERT_EQ(sheets.size(), book.SheetCount()) << AKind;
    for (int s = 0; s < book.SheetCount(); ++s) {
        const TWorksheet &sheet = book.Sheet(s);
        const QJsonObject got = sheets[s].toObject();
        EXPECT_EQ(got.value(QStringLiteral("name")).toString(), sheet.Name()) << AKind;
        const QJsonObject cells = got.value(QStringLiteral("cells")).toObject();
        int written = 0;
        for (int r = 0; r < sheet.RowCount(); ++r)
            for (int c = 0; c < int(sheet.Row(r).size()); ++c) {
                const TWorkbookCell &cell = sheet.Row(r)[size_t(c)];
                const QString key = QStringLiteral("%1,%2").arg(r).arg(c);
                if (cell.Kind == wckNumber) {
                    ++written;
                    ASSERT_TRUE(cells.contains(key)) << AKind << " " << key.toStdString();
                    EXPECT_DOUBLE_EQ(cells.value(key).toDouble(), cell.Number)
                        << AKind << " " << key.toStdString();
                } else if (cell.Kind == wckText && !sheet.TextOf(cell).isEmpty()) {
                    ++written;
                    EXPECT_EQ(cells.value(key).toString(), sheet.TextOf(cell))
                        << AKind << " " << key.toStdString();
                }
            }
        // Equal counts show that the file has no cells beyond those written; the lookups above
        // could not notice extra ones.
        EXPECT_EQ(cells.size(), written) << AKind << " sheet " << s;
        QList<QList<int>> merges;
        for (const QJsonValue &m : got.value(QStringLiteral("merges")).toArray()) {
            const QJsonArray a = m.toArray();
            merges.append({a[0].toInt(), a[1].toInt(), a[2].toInt(), a[3].toInt()});
        }
        // Both lists are sorted because a reader may return the merged ranges in another order
        // than the model.
        std::sort(merges.begin(), merges.end());
        QList<QList<int>> expected;
        for (const TCellRange &m : sheet.Merges())
            expected.append({m.Top, m.Left, m.Bottom, m.Right});
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(merges, expected) << AKind << " sheet " << s;
    }
    if (!ACheckFills)
        return;
    const QJsonObject fills = sheets[0].toObject().value(QStringLiteral("fills")).toObject();
    EXPECT_EQ(fills.value(QStringLiteral("1,1")).toString(), QStringLiteral("CCFFCC")) << AKind;
    EXPECT_EQ(fills.value(QStringLiteral("1,3")).toString(), QStringLiteral("CCFFCC")) << AKind;
    // The cell below the first heading was added without a fill, so the heading's colour must not
    // spread to it.
    EXPECT_FALSE(fills.contains(QStringLiteral("2,1"))) << AKind;
}

} // namespace

TEST(ExcelWriteTest, WorkbooksReadBackByIndependentReaders)
{
    QTemporaryDir dir;
    auto w = SampleWorkbook();
    // What the test wrote, spelled out once, so a fault in the model shows too.
    EXPECT_EQ(CellText(*w, 0, 0, 0), QStringLiteral("Domain: Data (Gene: cox1)"));
    // The stored value is 100 / 3; the format "0.00" shortens only what is shown.
    EXPECT_EQ(CellText(*w, 0, 2, 1), QStringLiteral("33.33"));
    EXPECT_EQ(CellText(*w, 0, 3, 1), QStringLiteral("1E-7"));
    EXPECT_EQ(w->Workbook().SheetCount(), 4);
    struct Case
    {
        TOutputFileKind Kind;
        const char *Name;
    };
    int read = 0;
    for (const Case &c : {Case{ofkXlsx, "xlsx"}, Case{ofkOds, "ods"}, Case{ofkXls, "xls"}}) {
        const QString path =
            dir.path() + QStringLiteral("/sample") + OutputFileKindExtension(c.Kind);
        // One writer is saved three times, so saving in one format must not alter the cells that
        // the next one writes.
        ASSERT_TRUE(w->SaveFile(path, c.Kind, false)) << w->LastError().toStdString();
        bool skipped = false;
        const QJsonObject got = ReadWorkbookBack(path, skipped);
        if (skipped)
            continue;
        ++read;
        ExpectSameAsWritten(*w, got, c.Name);
    }
    // One installed reader is enough for the test to count, and the others are passed over. It is
    // skipped only when none could run.
    if (read == 0)
        GTEST_SKIP() << "none of python3-openpyxl, python3-odf, python3-xlrd is installed";
}

TEST(ExcelWriteTest, LargeXlsNeedsContinuedStringsAndExtraFatSectors)
{
    QTemporaryDir dir;
    auto w = NewWriter(QStringLiteral("Big"));
    // Enough distinct texts to continue the string table over many records,
    // and enough rows for a FAT that outgrows the compound header.
    for (int r = 0; r < 30000; ++r) {
        w->Add(QStringLiteral("taxon number %1 with a long name").arg(r));
        w->Add(r * 0.5);
        // The row number in front makes each text distinct, so the strings cannot be shared
        // between rows and the table really grows.
        w->Add(QString::number(r) + QString(300, QChar(u'a' + r % 26)));
        w->WriteLine();
    }
    const QString path = dir.path() + QStringLiteral("/big.xls");
    ASSERT_TRUE(w->SaveFile(path, ofkXls, false)) << w->LastError().toStdString();
    // The compound header has room for 109 FAT sectors. Each has 128 entries and each entry covers
    // 512 bytes, which makes 7,143,424 bytes. A larger file needs extra sectors to list the rest
    // of its FAT.
    EXPECT_GT(QFileInfo(path).size(), 109LL * 128 * 512);
    bool skipped = false;
    const QJsonObject got = ReadWorkbookBack(path, skipped);
    if (skipped)
        GTEST_SKIP() << "python3-xlrd is not installed";
    // Fills are not compared, since this workbook has no coloured headings.
    ExpectSameAsWritten(*w, got, "xls", false);
}

TEST(ExcelWriteTest, XlsRefusesMoreRowsThanItHolds)
{
    QTemporaryDir dir;
    auto w = NewWriter();
    // One row more than the 65,536 that an xls sheet can hold.
    for (int r = 0; r < 65537; ++r) {
        w->Add(r);
        w->WriteLine();
    }
    EXPECT_FALSE(w->SaveFile(dir.path() + QStringLiteral("/rows.xls"), ofkXls, false));
    EXPECT_TRUE(w->LastError().contains(QStringLiteral("65,536"))) << w->LastError().toStdString();
    // The refusal must leave nothing behind, neither the target nor a temporary file.
    EXPECT_TRUE(FolderEntries(dir.path()).isEmpty());
}
