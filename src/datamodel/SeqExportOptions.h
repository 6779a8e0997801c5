#pragma once

#include <QString>
#include <cstdint>

// The formats of a sequence-data export, in the order of their names.
// NEXUS comes in two layouts: separate taxa and characters blocks (PAUP 4)
// or one data block (PAUP 3 and MacClade).
enum TExportFormat : std::uint8_t
{
    efNexusPaup4 = 0,
    efNexusPaup3 = 1,
    efVexa = 2,
    efFasta = 3,
    efPhylip = 4,
    efXls = 5,
    efXlsx = 6,
    efOds = 7,
    efCsv = 8,
    efText = 9,
};

// What a sequence-data export writes; the explorer's export dialog fills it.
class TSeqExportOptions
{
public:
    // Change the format only here, so that exactly its flag is set (none for text).
    void SetExportFormat(TExportFormat AFormat);
    TExportFormat ExportFormat = efVexa;

    bool IsNucData = true;
    bool IsCodingData = false;
    bool ExcludeFirstPositions = false;
    bool ExcludeSecondPositions = false;
    bool ExcludeThirdPositions = false;
    bool ExcludeNoncodingSites = false;
    // Sites with missing or ambiguous data, and sites with alignment gaps.
    bool ExcludeMissingSites = false;
    bool ExcludeGapSites = false;
    bool SiteNumbersAtLineEnd = false;
    bool SiteNumbersForEachSite = false;
    bool IsInterleaved = true;
    // Both on, or both off, take every site.
    bool IncludeHighlightedSites = true;
    bool IncludeUnhighlightedSites = true;
    bool IsNexusPaup4 = false;
    bool IsNexusPaup3 = false;
    bool IsVexa = true;
    bool IsPhylip = false;
    bool IsXls = false;
    bool IsXlsx = false;
    bool IsOds = false;
    bool IsCsv = false;
    bool IsFasta = false;
    bool CodonMode = false;
    bool AnonymousNames = false;
    std::int32_t SitesPerLine = 80;
    QString Title;
    QString Description;
    // False leaves a spreadsheet's workbook to the caller to save.
    bool SaveWorkbookInExport = true;

    bool IsNexus() const { return ExportFormat == efNexusPaup4 || ExportFormat == efNexusPaup3; }
    bool IsSpreadsheetFormat() const { return ExportFormat >= efXls && ExportFormat <= efCsv; }
};
