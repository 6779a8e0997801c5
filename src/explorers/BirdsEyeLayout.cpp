/*
 * Turns the site marks of genes and domains into the columns of an overview strip, and converts
 * between strip pixels and grid columns. ColumnAt works on the columns of the last Layout call;
 * the static functions use only their arguments. Columns point to records owned elsewhere or to
 * placeholders owned here, so they must not be used after a new Layout.
 */
#include "explorers/BirdsEyeLayout.h"

#include "datamodel/DomainInfo.h"

#include <algorithm>
#include <cmath>

TBirdsEyeLayout::TBirdsEyeLayout() = default;
// Defined here because the header only declares TDomainInfo, and destroying the placeholders needs
// its full definition.
TBirdsEyeLayout::~TBirdsEyeLayout() = default;

void TBirdsEyeLayout::Layout(const TAllSiteDomainMark *AMarks, int AWidth)
{
    FColumns.clear();
    FPlaceholders.clear();
    const int sites = AMarks ? AMarks->NoOfSites() : 0;
    if (sites <= 0)
        return;
    // Each width is rounded by itself, so the sum can differ from AWidth: three one-site columns
    // in 100 pixels get 33 each, 99 in all.
    auto width = [&](int ACount) { return int(std::lround(double(ACount) * AWidth / sites)); };
    int s = 0;
    while (s < sites) {
        TBirdColumn column;
        column.FirstSite = s;
        // A run ends where the marked record changes, so a gene interrupted by a domain gives more
        // than one column.
        if (TDomainInfo *domain = AMarks->Items(s)) {
            while (s + 1 < sites && AMarks->Items(s + 1) == domain)
                ++s;
            column.Domain = domain;
        } else {
            while (s + 1 < sites && !AMarks->Items(s + 1))
                ++s;
            auto gap = std::make_unique<TDomainInfo>();
            gap->FromSite = column.FirstSite;
            gap->ToSite = s;
            gap->IsUsed = false;
            column.Domain = gap.get();
            FPlaceholders.push_back(std::move(gap));
        }
        column.LastSite = s;
        column.Width = width(column.LastSite - column.FirstSite + 1);
        FColumns.push_back(column);
        ++s;
    }
}

int TBirdsEyeLayout::ColumnAt(int AX) const
{
    int left = 0;
    for (std::size_t i = 0; i < FColumns.size(); ++i) {
        left += FColumns[i].Width;
        // A right edge belongs to the next column: with widths 33 and 33, x 32 is in column 0 and
        // x 33 in column 1.
        if (AX < left)
            return int(i);
    }
    return -1;
}

QString TBirdsEyeLayout::CellText(const TBirdColumn &AColumn, int ARow)
{
    if (!AColumn.Domain)
        return QString();
    if (ARow == 0)
        return AColumn.Domain->IsGene ? AColumn.Domain->Name : AColumn.Domain->GeneName;
    return AColumn.Domain->IsGene ? QString() : AColumn.Domain->Name;
}

QString TBirdsEyeLayout::CellHint(const TBirdColumn &AColumn, int ARow)
{
    const QString text = CellText(AColumn, ARow);
    if (ARow == 1)
        return QStringLiteral("Domain: ") + text;
    return text.isEmpty() ? QString() : QStringLiteral("Gene: ") + text;
}

TBirdBox TBirdsEyeLayout::ViewportBox(int AW, int AC, int AL0, int AVc)
{
    TBirdBox box;
    if (AC <= 0)
        return box;
    box.Width = int(std::lround(double(AVc) / AC * AW));
    box.Left = std::max(int(std::lround(double(AW) * AL0 / AC)), 0);
    // For a strip of 200 pixels, 100 columns and 20 visible from column 90, the width is 40 and
    // the left edge 180, pulled back to 160 to end at 200.
    if (box.Left + box.Width > AW)
        box.Left = AW - box.Width;
    return box;
}

int TBirdsEyeLayout::TickX(int AW, int AC, int AL0, int AVc, int ACurrentCol)
{
    if (AC <= 0)
        return 0;
    // Measured from the box's left edge, so the tick follows when the box is pulled back: in the
    // same strip, column 95 lands at 160 + 10 = 170.
    return ViewportBox(AW, AC, AL0, AVc).Left +
           int(std::lround(double(ACurrentCol - AL0) * AW / AC));
}

TBirdScroll TBirdsEyeLayout::ScrollTo(int AX, int AW, int AC, int AV, int AVc)
{
    TBirdScroll to;
    if (AW <= 0 || AC <= 0)
        return to;
    // The box is centred on the click. At x 100 of 200 pixels, with 100 columns and 20 visible, a
    // is 40, the left column 40 and the current column 50.
    const double a = std::lround(double(AVc) / AC * AW);
    const int left = int(std::lround((AX - a / 2) / AW * AC));
    // The upper bound first, so a grid wider than its columns still starts at V.
    to.LeftCol = std::max(std::min(left, AC - 1 - AVc), AV);
    to.CurrentCol = std::max(std::min(int(std::lround(double(AX) / AW * AC)), AC - 1), AV);
    return to;
}
