#pragma once

#include <QString>
#include <QtCore/qcontainerfwd.h>

#include <cstdint>

// Export kinds chosen in the output-options dialog: the format and whether the
// result is displayed (a temporary file opened for viewing) or saved to the
// file the user named.
enum TExportType : std::uint8_t
{
    EXNone = 0,
    EXNoChoice = 1, // the dialog was closed without a choice
    EXTextDisplay = 2,
    EXTextFile = 3,
    EXCsvDisplay = 4,
    EXCsvFile = 5,
    EXXlsDisplay = 6,
    EXXlsFile = 7,
    EXXlsxDisplay = 8,
    EXXlsxFile = 9,
    EXFasta = 10,
    EXOdsDisplay = 11,
    EXOdsFile = 12,
};

// The output kinds of the tabular writer.
enum TOutputFileKind : std::uint8_t
{
    ofkXlsx = 0,
    ofkXls = 1,
    ofkOds = 2,
    ofkCsv = 3,
    ofkText = 4,
    ofkNativeData = 5,
    ofkFasta = 6,
    ofkCancelled = 7, // no file: the export was cancelled
    ofkNone = 8,      // no file
};

// AFileName with its extension (the text from the last dot of its name on,
// if any, not counting a hidden file's leading dot) replaced by AExtension
// (".vas"), or AExtension added when it has none.
QString ReplacedFileExtension(const QString &AFileName, const QString &AExtension);
// The file a save writes for the name the user typed, by the one rule of every
// save dialog: the name as typed when it ends in exactly one of the format's
// AExtensions (".fas", first the one to add), else with the first of them
// added: "n1.txt" gives "n1.txt.fas", "n1.FAS" gives "n1.FAS.fas" (the file
// names of this platform tell case apart), ".hidden" gives ".hidden.fas",
// "n1." gives "n1.fas". No extensions: the name as typed.
QString SavedFileName(const QString &ATyped, const QStringList &AExtensions);

// The formats the program's save dialogs write.
enum class TSaveFormat : std::uint8_t
{
    AnalysisOptions,
    AlignmentSession,
    DataSession,
    TreeSession,
    NativeData,
    Fasta,
    Nexus,
    Newick,
    Text,
    Csv,
    Xls,
    Xlsx,
    Ods,
    Png,
    Bmp,
    Tiff,
    Pdf,
    Scf,
};
// The extensions a file of AFormat goes by, first the one a save adds.
QStringList SaveFormatExtensions(TSaveFormat AFormat);
// Those of the format whose extension AName has ("Newick Export.nwk"); empty
// for plain text and unknown ones, which are saved as typed.
QStringList SaveExtensionsOfName(const QString &AName);
// The extensions a save that adds AExtension (".nex") keeps as typed: it
// first, then the others of its format (".nexus"), so a name typed with any
// of them is the file written.
QStringList SaveExtensionsWith(const QString &AExtension);

// AFileName with AExtension added when its name has no extension.
QString WithDefaultExtension(const QString &AFileName, const QString &AExtension);

// The writer kind of an export kind; codes above 12 give ofkNone.
TOutputFileKind ExportTypeToOutputFileType(int AKind);
// ".txt", ".csv", ".xls", ".xlsx", ".fas" or ".ods"; empty for 0, 1 and unknown codes.
QString ExportTypeExtension(int AKind);
// ".xlsx", ".xls", ".ods", ".csv", ".txt", ".vex", ".fas"; empty for the kinds without a file.
QString OutputFileKindExtension(int AFileKind);

bool IsSpreadsheetDisplayExport(int AKind); // 4, 6, 8 or 11
bool IsXlsExport(int AKind);
bool IsXlsxExport(int AKind);
bool IsOdsExport(int AKind);
bool IsCsvExport(int AKind);
bool IsTextExport(int AKind);
bool IsTextExportAlt(int AKind);
// XLSX, XLS, ODS or CSV.
bool IsWorkbookFileKind(int AFileKind);

// The writer kind of a format name offered by the distance and matrix
// explorers ("Text", "Fasta", ...), compared with case; others give ofkNone.
TOutputFileKind ExportFormatFromName(const QString &AName);

// Whether the installed spreadsheet program is newer than version 13. No such
// version can be asked for on this platform, so the answer is always false.
bool SpreadsheetAppVersionAbove13();
// The suffix the browser window appends to a default result name:
// 0 "model_selection", 1 "gamma_parameter_for_site_rates", others empty.
QString ResultKindFileSuffix(std::uint8_t AKind);

// Open-dialog filters, each "description|patterns" with patterns separated by "; ".
QString NativeDataFileFilter();
QString DataSessionFileFilter();
QString FastaFileFilter();
QString AllFilesFilter();

// "Caption|*.a;*.b|All Files|*.*" pairs as Qt name filters: "Caption (*.a *.b)",
// "All Files (*)". A caption that names its patterns already ("Caption (*.a)")
// shows them once, as the pattern part gives them.
QStringList QtFileDialogFilters(const QString &APairs);
// The same joined by ";;", as a file dialog takes them.
QString QtFileDialogFilter(const QString &APairs);

// Puts the four header lines of an analysis-options file at the top of
// ALines: two comment lines, "[ VEXAinfo ]" and the version line, AFormat
// (a text pattern such as "%-20s = %-20s") filled with "ver" and the build.
void WriteAnalysisOptionsHeader(QStringList &ALines, const QString &AFormat);
