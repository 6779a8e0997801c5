#pragma once

#include <QString>
#include <cstdint>

// What a sequence-data export writes; the explorer's export dialog fills it.
class TSeqExportOptions
{
public:
    // NEXUS comes in two layouts: separate taxa and characters blocks, or one data block.
    enum TFormat : std::uint8_t
    {
        NexusTaxaAndCharacters = 0,
        NexusDataBlock = 1,
        Native = 2,
        Fasta = 3,
        Phylip = 4,
        Xls = 5,
        Xlsx = 6,
        Ods = 7,
        Csv = 8,
        Text = 9,
    };
    TFormat Format = Native;
    bool IsNucData = true;
    bool IsCodingData = false;
    bool IncludeFirstPos = true;
    bool IncludeSecondPos = true;
    bool IncludeThirdPos = true;
    bool IncludeNonCoding = true;
    bool ExcludeMissingAndAmbiguous = false;
    bool ExcludeGaps = false;
    bool IncludeHighlighted = false;
    bool IncludeUnhighlighted = false;
    bool Interleaved = false;
    bool SiteNumbersAtLineEnd = false;
    bool SiteNumbersAboveSites = false;
    bool CodonMode = false;
    bool AnonymousNames = false;
    std::int32_t SitesPerLine = 80;
    QString Title;
    QString Description;
    bool SaveWorkbook = true;

    bool IsNexus() const { return Format == NexusTaxaAndCharacters || Format == NexusDataBlock; }
    bool IsSpreadsheet() const { return Format >= Xls && Format <= Csv; }
};
