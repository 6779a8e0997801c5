#pragma once

#include "foundation/ResidueColors.h"

#include <QString>
#include <functional>

class TColList;
class TD_InputSeqData;
class TVS_SeqDataExplorer;

// Colour words of the explorer grid (0x00BBGGRR).
namespace GridColors {
inline constexpr TColorWord White = 0x00FFFFFF;
inline constexpr TColorWord Black = 0x00000000;
inline constexpr TColorWord Silver = 0x00C0C0C0;
inline constexpr TColorWord Grey = 0x00808080;
inline constexpr TColorWord Navy = 0x00800000;
inline constexpr TColorWord Cyan = 0x00FFFF00;
inline constexpr TColorWord Yellow = 0x0000FFFF;
inline constexpr TColorWord Blue = 0x00FF0000;
inline constexpr TColorWord Red = 0x000000FF;
inline constexpr TColorWord Magenta = 0x00FF00FF;
// The fixed cells' colour (the platform's button face).
inline constexpr TColorWord Header = 0x00F0F0F0;
} // namespace GridColors

// What one cell of the sequence grid shows; the widget only paints it.
struct TGridCell
{
    enum TKind
    {
        ckOutside,
        ckNameHeader,
        ckNameCell,
        ckSiteHeader,
        ckDataCell
    };
    TKind Kind = ckOutside;
    QString Text;
    TColorWord Fore = GridColors::Black;
    TColorWord Back = GridColors::White;
    bool Bold = false;
    bool Focused = false;
    // Name column 0 and its header: -1 no box, 0 unchecked, 1 checked.
    int CheckBox = -1;
    // Name headers: sort arrow (0, 1, 2) and the held-down look.
    int SortMark = 0;
    bool Pressed = false;
    // Site headers of coding data shown as nucleotides: codon position 1 to 3, else 0.
    int CodonPosition = 0;
    // The first site of a gene or domain.
    bool DomainStart = false;
};

// Sizes measured with the grid's font.
struct TGridMetrics
{
    int DefaultColWidth = 0;
    int DefaultRowHeight = 0;
};

// The text widths the layout needs, measured by the window's font.
using TTextWidth = std::function<int(const QString &)>;

// The explorer grid as data: which taxon and site each cell shows and how,
// the name-column layout, the status texts of the cursor, clicks on names,
// boxes and headers, and the switch between nucleotides and amino acids.
// Every call reads the data set and the view state afresh; nothing is cached
// per cell, so the size of the alignment costs nothing until cells are asked for.
class TSeqGridModel
{
public:
    TSeqGridModel(TD_InputSeqData &AData, TVS_SeqDataExplorer &AState, TColList &AColumns);

    int VisibleNameColumns() const;
    int SiteCount() const;
    int TaxaCount() const;
    int ColCount() const { return VisibleNameColumns() + SiteCount(); }
    int RowCount() const { return TaxaCount() + 1; }
    // The site of grid column ACol; -1 for a name column.
    int SiteOfColumn(int ACol) const { return ACol - VisibleNameColumns(); }

    TGridCell Cell(int ACol, int ARow) const;
    // The character of display row ARow (from 0) at ASite as the grid shows it.
    QChar DataChar(int ARow, int ASite) const;

    // Glyph width: "W" for amino acids and coding data, else the widest of A, T, C, U, G.
    TGridMetrics Metrics(const TTextWidth &AWidth, int AFontHeight) const;
    // Widths and visibility of the name columns; AMaxNameWidth caps column 0.
    void LayoutNameColumns(const TTextWidth &AWidth, int ACheckBoxWidth, int ADefaultColWidth,
                           int AMaxNameWidth);
    int ColumnWidth(int ACol, int ADefaultColWidth) const;

    // Status line 0 of a site (from 0): "12/300", "12/300(A)", "34,35,36 [12/100]".
    QString SiteStatusText(int ASite) const;
    // The focused or selected cell: lines 0 and 2 of the status bar.
    void UpdateStatusAt(int ACol, int ARow);

    // Clicks (ARow grid rows from 1). Each returns the message to show, or empty.
    QString ClickSelectAll();
    QString ClickRowBox(int ARow);
    void ClickNameCell(int ARow, bool AShift);
    // A click on the pressed header of name column ACol: sorts by its field.
    void ClickNameHeader(int ACol);
    bool IsRowSelected(int ARow) const
    {
        return SelFirst >= 1 && ARow >= SelFirst && ARow <= SelLast;
    }
    // Whether the cell of display row ARow at ASite (both from 0) lies in a
    // match of the searched motif; gaps inside a match belong to it.
    bool IsMotifAtCell(int ARow, int ASite) const;

    // The taxa changed (used flags, order): display order, counts and the
    // passes of the site attributes that depend on the taxa.
    void ApplyTaxaChanges();

    // Translated view on or off; returns false with AMessage when the data
    // set refuses. ACurrentColumn is moved to the same codon or site.
    bool SetTranslated(bool AOn, int &ACurrentColumn, QString &AMessage);

    // Window-side cursor state.
    int SelFirst = -1;
    int SelLast = -1;
    int CurrentSite = 0;
    int FocusCol = -1;
    int FocusRow = -1;
    int LastStatusRow = -1;
    int LastStatusSite = -1;
    QString FoundTaxonName;
    // The search bar is shown: cells of matches of the motif being searched
    // for are marked.
    bool MotifMarksShown = false;
    int TaxaNameWidth = 0;
    int GroupNameWidth = 0;
    int SpeciesNameWidth = 0;
    int PopulationNameWidth = 0;

    TD_InputSeqData &Data() const { return FData; }
    TVS_SeqDataExplorer &State() const { return FState; }
    TColList &Columns() const { return FColumns; }

private:
    QString NameColumnText(int ACaptionIndex, int ARow) const;
    bool AllTaxaUsed() const;

    TD_InputSeqData &FData;
    TVS_SeqDataExplorer &FState;
    TColList &FColumns;
};

// Which data-kind dependent actions are enabled: N nucleotide data, C coding, T translated.
struct TCodingActionStates
{
    bool Translate = false;       // and the code-table choice
    bool DegenerateSites = false; // the 0-, 2- and 4-fold highlights and codon usage
    bool NucComposition = false;  // and the pair-frequency submenu
    bool AminoAcidComposition = false;
    QString NotCodingHint; // why the codon actions are off for non-coding nucleotide data
};
TCodingActionStates CodingActionStates(bool AIsNuc, bool AIsCoding, bool AIsTranslated);
