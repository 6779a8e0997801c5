#pragma once

#include "datamodel/SeqExportOptions.h"
#include "foundation/HtmlOptionsPages.h"

#include <QString>
#include <QStringList>
#include <memory>

// The export type codes that name a result file kind wherever the sequence
// data explorer writes files (statistics, sequence export, search results):
// 0 NEXUS (PAUP 4), 1 NEXUS (PAUP 3, MacClade), 2 native format, 3 FASTA,
// 4 PHYLIP, 5 XLS, 6 XLSX, 7 ODS, 8 CSV, 9 text, 10 a further NEXUS variant.
namespace SeqExplorerFiles {

inline constexpr int ExportXls = 5;
inline constexpr int ExportXlsx = 6;
inline constexpr int ExportOds = 7;
inline constexpr int ExportCsv = 8;
inline constexpr int ExportText = 9;

// ".nex", ".vex", ...; empty for a code above 10.
QString ExportFileExtension(int AExportType);
// The extensions a save of AExportType keeps as typed, its own first: the
// others of its format too ("x.fasta" for a FASTA export).
QStringList ExportFileExtensions(int AExportType);
// The save dialog's filter for the code (Qt's ";;" form); empty above 10.
QString ExportFileFilter(int AExportType);
// AFileName with its extension (if any) replaced by the code's extension.
QString WithExportExtension(const QString &AFileName, int AExportType);
// Codes 5 to 8: the statistics forms delivered as a file for another program.
bool IsSpreadsheetExport(int AExportType);
// A data session file name as chosen, with ".vdsx" appended unless it ends
// in exactly that (so "data.txt" and "data.VDSX" get it too): SavedFileName.
QString WithSessionExtension(const QString &AFileName);

// One statistics command of the explorer.
struct TStatsAction
{
    const char *Name;
    const char *Caption;
    const char *Hint;
    const char *FileSuffix; // appended to the data file's base name
    const char *EditorTitle;
};
// The five statistics commands, in menu order.
const TStatsAction *StatsActions(int &ACount);
const TStatsAction *FindStatsAction(const QString &AName);

// What the export options page is opened with.
struct TSeqExportPagePresets
{
    QString Title;
    QString Description;
    bool IsNucData = false;           // nucleotides, not shown translated
    bool ChooseBases = false;         // and protein-coding: the codon positions can be chosen
    bool HasHighlightedSites = false; // otherwise the page hides its site choice
    QString Format;                   // the page's name of a preset format; empty for none
};
// The page's format names of the explorer's three toolbar presets.
inline constexpr const char *NativeFormatEntry = "VEXA";
inline constexpr const char *XlsxFormatEntry = "Excel Workbook (.xlsx 2007+)";
inline constexpr const char *CsvFormatEntry = "CSV (Comma Separated Values)";
// The page's reply: title, description, format name, sites per line,
// interleaved, site numbers, the four codon-position boxes, missing data and
// gaps, sites to include.
inline constexpr int SeqExportReplyCount = 12;
// The export options page, preset as APresets say: every text a script
// literal; the codon positions disabled unless they can be chosen, the site
// choice hidden and empty without highlighted sites.
THtmlOptionsPageRequest SeqExportPageRequest(const TSeqExportPagePresets &APresets);
// The options of one export from the reply. A page that failed, a short reply,
// a format name, number or truth value the page does not give raise EVexaError.
std::unique_ptr<TSeqExportOptions> SeqExportOptionsFromReply(const QStringList &AReply,
                                                             bool AIsNucData, bool AChooseBases);

} // namespace SeqExplorerFiles
