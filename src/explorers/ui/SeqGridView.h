#pragma once

#include <QAbstractScrollArea>
#include <QHash>
#include <QPixmap>
#include <functional>

class TSeqGridModel;
struct TGridCell;

// The explorer's taxa-by-sites grid. It keeps no cells: each paint asks the
// model for the visible cells only, so the size of the alignment does not
// matter. Row 0 and column 0 stay in place; the others scroll by whole cells.
class TSeqGridView : public QAbstractScrollArea
{
    Q_OBJECT
public:
    explicit TSeqGridView(TSeqGridModel &AModel, QWidget *AParent = nullptr);

    TSeqGridModel &Model() const { return FModel; }
    void SetMetrics(int ADefaultColWidth, int ARowHeight);
    int DefaultColWidth() const { return FColWidth; }
    int RowHeight() const { return FRowHeight; }
    // After the rows, the columns or their widths changed.
    void UpdateScrollBars();

    int ColCount() const;
    int RowCount() const;
    // The first scrollable column and row shown (from 1).
    int LeftCol() const;
    int TopRow() const;
    void SetLeftCol(int ACol);
    void SetTopRow(int ARow);
    // Whole columns and rows that fit beside and below the fixed ones.
    int VisibleColCount() const;
    int VisibleRowCount() const;
    int ColWidth(int ACol) const;
    // The grid cell under a viewport point; false outside the cells.
    bool CellAt(const QPoint &APoint, int &ACol, int &ARow) const;
    QRect CellRect(int ACol, int ARow) const;

    int CurrentCol() const;
    int CurrentRow() const;
    // Moves the cursor (clamped to the data cells), scrolls it into view and
    // writes the status lines.
    void SetCurrentCell(int ACol, int ARow);
    // The sum of the heights of all rows.
    int TotalRowsHeight() const { return RowCount() * FRowHeight; }

    // Paints the cells of ARect (viewport coordinates) onto APainter.
    void PaintCells(QPainter &APainter, const QRect &ARect) const;

    bool IsResizingColumn() const { return FResizeColumn >= 0; }

    // What the window does for the grid's gestures.
    std::function<void()> OnTopLeftChanged;
    std::function<void()> OnClick;
    std::function<void()> OnTaxaChanged;
    std::function<void(int ACol, int ARow)> OnCellSelected;
    // A name column dragged to 15 pixels or less: the window asks and hides it.
    std::function<void(int ACol)> OnHideColumn;
    std::function<void(const QPoint &AGlobal, int ACol, int ARow)> OnSiteCellMenu;
    // A right click on a name cell, after its row became the selection.
    std::function<void(const QPoint &AGlobal, int ACol, int ARow)> OnNameCellMenu;
    std::function<void()> OnLayoutChanged;
    // Messages for the user ("Sorry, you cannot unselect all sequences").
    std::function<void(const QString &)> OnMessage;

protected:
    void paintEvent(QPaintEvent *AEvent) override;
    void resizeEvent(QResizeEvent *AEvent) override;
    void scrollContentsBy(int ADx, int ADy) override;
    void mousePressEvent(QMouseEvent *AEvent) override;
    void mouseMoveEvent(QMouseEvent *AEvent) override;
    void mouseReleaseEvent(QMouseEvent *AEvent) override;
    void keyPressEvent(QKeyEvent *AEvent) override;
    void enterEvent(QEnterEvent *AEvent) override;
    void changeEvent(QEvent *AEvent) override;

private:
    void PaintCell(QPainter &APainter, const QRect &ARect, int ACol, int ARow) const;
    void PaintBox(QPainter &APainter, const QRect &ACell, bool AChecked) const;
    int ColLeft(int ACol) const;
    // The visible name column whose right edge is within 5 pixels of AX; -1 none.
    int ResizeEdgeAt(int AX) const;
    void HandleLeftRelease(int ACol, int ARow, const QPoint &APos,
                           Qt::KeyboardModifiers AModifiers);
    void Notify(const std::function<void()> &ACallback) const
    {
        if (ACallback)
            ACallback();
    }

    TSeqGridModel &FModel;
    int FColWidth = 20;
    int FRowHeight = 18;
    int FResizeColumn = -1;
    bool FSelectAllPressed = false;
    bool FRightButtonDown = false;
    // One character in one colour, drawn once per font and column width:
    // painting a glyph image is much cheaper than laying out text per cell.
    const QPixmap &Glyph(QChar AChar, unsigned AColor) const;
    mutable QHash<quint64, QPixmap> FGlyphs;
    QPixmap FChecked;
    QPixmap FUnchecked;
};
