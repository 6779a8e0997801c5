#pragma once

#include <QString>

#include <memory>
#include <vector>

class TAllSiteDomainMark;
class TDomainInfo;

// One column of the overview strip: a gene, a domain or a run of sites
// outside every gene and domain (a placeholder, never used).
struct TBirdColumn
{
    TDomainInfo *Domain = nullptr; // not owned
    int FirstSite = 0;
    int LastSite = 0;
    int Width = 0;
};

// The viewport box of the strip: left edge and width in pixels.
struct TBirdBox
{
    int Left = 0;
    int Width = 0;
};

// Where the grid goes when the strip is clicked at x.
struct TBirdScroll
{
    int LeftCol = 0;
    int CurrentCol = 0;
};

// The overview strip's columns and its arithmetic. W is the strip's width,
// C the grid's column count, L0 its first visible scrollable column, Vc its
// number of visible columns and V the number of name columns.
class TBirdsEyeLayout
{
public:
    TBirdsEyeLayout();
    ~TBirdsEyeLayout();
    // Walks the sites: each gene or domain met is one column, each run of
    // sites without one a placeholder column. The placeholders of the last
    // layout are dropped, so relaying out costs no memory.
    void Layout(const TAllSiteDomainMark *AMarks, int AWidth);
    const std::vector<TBirdColumn> &Columns() const { return FColumns; }
    int ColumnAt(int AX) const;
    // Row 0: the gene name; row 1: the name of a domain, empty otherwise.
    static QString CellText(const TBirdColumn &AColumn, int ARow);
    // The strip's hint over a cell: "Gene: " or "Domain: " and the text; empty for none.
    static QString CellHint(const TBirdColumn &AColumn, int ARow);

    static TBirdBox ViewportBox(int AW, int AC, int AL0, int AVc);
    static int TickX(int AW, int AC, int AL0, int AVc, int ACurrentCol);
    static TBirdScroll ScrollTo(int AX, int AW, int AC, int AV, int AVc);

private:
    std::vector<TBirdColumn> FColumns;
    std::vector<std::unique_ptr<TDomainInfo>> FPlaceholders;
};
