#pragma once

#include <QString>
#include <QStringList>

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
// The save dialog's filter for the code (Qt's ";;" form); empty above 10.
QString ExportFileFilter(int AExportType);
// AFileName with its extension (if any) replaced by the code's extension.
QString WithExportExtension(const QString &AFileName, int AExportType);
// Codes 5 to 8: the statistics forms delivered as a file for another program.
bool IsSpreadsheetExport(int AExportType);
// A data session file name as chosen, with ".vdsx" appended unless it ends
// in exactly that (so "data.txt" and "data.VDSX" get it too).
QString WithSessionExtension(const QString &AFileName);

// One statistics command of the explorer.
struct TStatsAction {
    const char *Name;
    const char *Caption;
    const char *Hint;
    const char *FileSuffix; // appended to the data file's base name
    const char *EditorTitle;
};
// The five statistics commands, in menu order.
const TStatsAction *StatsActions(int &ACount);
const TStatsAction *FindStatsAction(const QString &AName);

} // namespace SeqExplorerFiles
