/*
 * Sizes table columns from their texts and gives leftover width to the last one. Resize borrows
 * the grid in FGrid for the length of the call and runs ComputeWidths, then ApplyWidths, which
 * ends in StretchLastColumn. The measuring methods work on FGrid and return 0 without one, so the
 * public entry points set it before they measure.
 */
#include "foundation/ui/GridColumnResizer.h"

#include <QHeaderView>
#include <QTableWidget>

TGridColumnResizer::TGridColumnResizer() = default;

TGridColumnResizer::~TGridColumnResizer()
{
    FWidths.clear();
}

int TGridColumnResizer::GridWidth(const QTableWidget *AGrid)
{
    return AGrid->viewport()->width();
}

int TGridColumnResizer::ColCount() const
{
    return FGrid ? FGrid->columnCount() : 0;
}

int TGridColumnResizer::TextWidth(const QString &AText) const
{
    return FGrid ? FGrid->fontMetrics().horizontalAdvance(AText) : 0;
}

void TGridColumnResizer::ComputeWidths()
{
    for (size_t i = 0; i < FWidths.size(); ++i) {
        const QString text = int(i) < FTexts.size() ? FTexts[int(i)] : QString();
        // With the default limits a text 50 pixels wide gives 50 + 16 = 66, while an empty or
        // missing text gives 16 and is raised to 24.
        FWidths[i] = std::max(FMinWidth, TextWidth(text) + 2 * FPadding);
    }
}

bool TGridColumnResizer::ApplyWidths()
{
    if (!FGrid)
        return false;
    // The header would otherwise hold narrow columns above the minimum width.
    FGrid->horizontalHeader()->setMinimumSectionSize(
        std::min(FGrid->horizontalHeader()->minimumSectionSize(), FMinWidth));
    for (size_t i = 0; i < FWidths.size() && int(i) < FGrid->columnCount(); ++i)
        FGrid->setColumnWidth(int(i), FWidths[i]);
    return StretchLastColumn(FGrid);
}

int TGridColumnResizer::TotalWidth() const
{
    int total = 0;
    for (int i = 0; i < ColCount(); ++i)
        total += FGrid->columnWidth(i);
    return total;
}

bool TGridColumnResizer::Resize(QTableWidget *AGrid, const QStringList &ATexts)
{
    FGrid = AGrid;
    FTexts = ATexts;
    FWidths.assign(size_t(ColCount()), FMinWidth);
    ComputeWidths();
    const bool result = ApplyWidths();
    FGrid = nullptr;
    FTexts.clear();
    return result;
}

bool TGridColumnResizer::StretchLastColumn(QTableWidget *AGrid)
{
    if (!AGrid)
        return false;
    // ApplyWidths and FitLastColumn call this with FGrid already set, so the former value is put
    // back at the end.
    QTableWidget *previous = FGrid;
    FGrid = AGrid;
    const int total = TotalWidth();
    const int last = AGrid->columnCount() - 1;
    if (last >= 0 && GridWidth(AGrid) > total) {
        // In a viewport of 300 with columns totalling 240, a last column of 60 becomes 60 + 300 -
        // 240 = 120.
        AGrid->setColumnWidth(last, AGrid->columnWidth(last) + GridWidth(AGrid) - total);
        AGrid->viewport()->update();
    }
    FGrid = previous;
    return true;
}

bool TGridColumnResizer::FitLastColumn(QTableWidget *AGrid, const QString &AText, int ATargetWidth)
{
    if (!AGrid || AGrid->columnCount() == 0)
        return false;
    QTableWidget *previous = FGrid;
    FGrid = AGrid;
    const int total = TotalWidth();
    const int last = AGrid->columnCount() - 1;
    bool result = true;
    if (total < ATargetWidth) {
        result = StretchLastColumn(AGrid);
    } else if (total > ATargetWidth) {
        // With a total of 340, a target of 300 and a last column of 100, this gives 60; a text 70
        // pixels wide would hold it at 70.
        const int shrunk = AGrid->columnWidth(last) - (total - ATargetWidth);
        AGrid->setColumnWidth(last, std::max(TextWidth(AText), shrunk));
    }
    FGrid = previous;
    return result;
}
