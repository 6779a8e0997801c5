#pragma once

#include <QStringList>
#include <vector>

class QTableWidget;

// Fits a grid's columns to their header texts, then makes the columns fill
// the grid's width exactly by stretching the last one.
class TGridColumnResizer
{
public:
    TGridColumnResizer();
    virtual ~TGridColumnResizer();

    virtual int ColCount() const;
    // Pixel width of AText in the grid's font.
    virtual int TextWidth(const QString &AText) const;
    virtual void ComputeWidths();
    virtual bool ApplyWidths();
    // Sum of the grid's current column widths.
    virtual int TotalWidth() const;
    virtual bool Resize(QTableWidget *AGrid, const QStringList &ATexts);
    // Adds the spare width of a grid wider than its columns to the last column; never shrinks.
    virtual bool StretchLastColumn(QTableWidget *AGrid);
    virtual bool FitLastColumn(QTableWidget *AGrid, const QString &AText, int ATargetWidth);

    int MinWidth() const { return FMinWidth; }
    int Padding() const { return FPadding; }
    const std::vector<int> &Widths() const { return FWidths; }

protected:
    // The width the columns are fitted into.
    static int GridWidth(const QTableWidget *AGrid);

    QTableWidget *FGrid = nullptr;
    QStringList FTexts;
    int FMinWidth = 24;
    int FPadding = 8;
    std::vector<int> FWidths;
};
