/*
 * Checks the fixed tables that tie export choices, writer kinds and format names to file
 * extensions, yes-or-no predicates and dialog filters. The larger tests run a list of rows through
 * the functions under test, and the expected kinds are often plain numbers instead of the
 * constants, so renumbering a kind makes a row fail. Values outside the known range are rows too,
 * since the functions take plain integers.
 */
#include "foundation/FileKinds.h"

#include <gtest/gtest.h>

#include <vector>

TEST(FileKinds, ExportKindsMapToWriterKindsAndExtensions)
{
    struct Case {
        int exportKind;
        int fileKind;
        const char *extension;
        const char *predicate; // the one Is*Export that holds, or ""
        bool display;
    };
    // EXNone and the out-of-range values 13, -1 and 255 give writer kind 8, while EXNoChoice has
    // its own kind 7. EXTextDisplay does not count as a spreadsheet display export, though
    // EXCsvDisplay does.
    const std::vector<Case> cases = {
        {EXNone, 8, "", "", false},
        {EXNoChoice, 7, "", "", false},
        {EXTextDisplay, 4, ".txt", "text", false},
        {EXTextFile, 4, ".txt", "text", false},
        {EXCsvDisplay, 3, ".csv", "csv", true},
        {EXCsvFile, 3, ".csv", "csv", false},
        {EXXlsDisplay, 1, ".xls", "xls", true},
        {EXXlsFile, 1, ".xls", "xls", false},
        {EXXlsxDisplay, 0, ".xlsx", "xlsx", true},
        {EXXlsxFile, 0, ".xlsx", "xlsx", false},
        {EXFasta, 6, ".fas", "", false},
        {EXOdsDisplay, 2, ".ods", "ods", true},
        {EXOdsFile, 2, ".ods", "ods", false},
        {13, 8, "", "", false},
        {-1, 8, "", "", false},
        {255, 8, "", "", false},
    };
    for (const Case &c : cases) {
        const int k = c.exportKind;
        // A QString makes the comparisons below compare text; two const char pointers would
        // compare addresses.
        const QString p = c.predicate;
        EXPECT_EQ(ExportTypeToOutputFileType(k), c.fileKind) << k;
        EXPECT_EQ(ExportTypeExtension(k), c.extension) << k;
        EXPECT_EQ(IsSpreadsheetDisplayExport(k), c.display) << k;
        EXPECT_EQ(IsTextExport(k), p == "text") << k;
        EXPECT_EQ(IsTextExportAlt(k), p == "text") << k;
        EXPECT_EQ(IsCsvExport(k), p == "csv") << k;
        EXPECT_EQ(IsXlsExport(k), p == "xls") << k;
        EXPECT_EQ(IsXlsxExport(k), p == "xlsx") << k;
        EXPECT_EQ(IsOdsExport(k), p == "ods") << k;
    }
}

TEST(FileKinds, WriterKinds)
{
    struct Case {
        int fileKind;
        const char *extension;
        bool workbook;
    };
    // CSV counts as a workbook here, while text and Fasta do not. The unknown kinds 9 and -1 get
    // an empty extension and false.
    const std::vector<Case> cases = {
        {ofkXlsx, ".xlsx", true}, {ofkXls, ".xls", true},  {ofkOds, ".ods", true},
        {ofkCsv, ".csv", true},   {ofkText, ".txt", false}, {ofkNativeData, ".vex", false},
        {ofkFasta, ".fas", false}, {ofkCancelled, "", false}, {ofkNone, "", false},
        {9, "", false},           {-1, "", false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(OutputFileKindExtension(c.fileKind), c.extension) << c.fileKind;
        EXPECT_EQ(IsWorkbookFileKind(c.fileKind), c.workbook) << c.fileKind;
    }
}

TEST(FileKinds, FormatNamesAreComparedWithCase)
{
    struct Case {
        const char *name;
        int fileKind;
    };
    // A name has to match exactly: lower-case text, upper-case FASTA and Text with a trailing
    // space fall through to 8, as does the empty name.
    const std::vector<Case> cases = {
        {"VEXA", 5},
        {"Fasta", 6},
        {"Excel Workbook (.xlsx 2007+)", 0},
        {"Excel Workbook (.xls all versions)", 1},
        {"Open/Libre Office Workbook (.ods)", 2},
        {"CSV (Comma Separated Values)", 3},
        {"Text", 4},
        {"text", 8},
        {"FASTA", 8},
        {"Text ", 8},
        {"", 8},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ExportFormatFromName(c.name), c.fileKind) << c.name;
}

TEST(FileKinds, FixedAnswers)
{
    EXPECT_FALSE(SpreadsheetAppVersionAbove13());
    EXPECT_EQ(ResultKindFileSuffix(0), "model_selection");
    EXPECT_EQ(ResultKindFileSuffix(1), "gamma_parameter_for_site_rates");
    EXPECT_EQ(ResultKindFileSuffix(2), "");
    EXPECT_EQ(ResultKindFileSuffix(200), "");
    EXPECT_EQ(NativeDataFileFilter(), "VEXA file (*.vex)|*.vex; *.vdsx");
    EXPECT_EQ(DataSessionFileFilter(), "VEXA Session file (*.vdsx)|*.vdsx; *.vex");
    EXPECT_EQ(FastaFileFilter(), "Fasta file (*.fas, *.fasta)|*.fasta; *.fas");
    EXPECT_EQ(AllFilesFilter(), "All files (*.*)|*.*");
}
