/*
 * Draws an alignment as a scrolling grid and turns mouse and keyboard input into calls on the
 * model and on the window's callbacks. Nothing about the cells is stored here: scroll bar values
 * hold the first shown column and row, the focus and selection live in the model, and painting
 * asks the model for a cell when it is due. Name columns may differ in width while site columns
 * share FColWidth, so layout code walks the first kind and divides for the second. A press records
 * what was hit and the release acts on it. UpdateScrollBars must run after a change of counts or
 * widths, because scrolling limits are derived there.
 */
#include "explorers/ui/SeqGridView.h"

#include "datamodel/ColList.h"
#include "explorers/SeqGridModel.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

namespace {

// The colour word keeps red in its lowest byte, then green, then blue, so 0x00FF0000 gives pure
// blue. Bits above the low 24 are ignored.
QColor ToColor(TColorWord AWord)
{
    return QColor(int(AWord & 0xFF), int((AWord >> 8) & 0xFF), int((AWord >> 16) & 0xFF));
}

constexpr int BoxSize = 13;
// A press this close to the right edge of a name column starts resizing it.
constexpr int ResizeMargin = 5;
// A column dragged to this width or narrower is offered for hiding instead of being resized.
constexpr int MinColumnWidth = 15;

// The frame is drawn one pixel smaller than the pixmap, because drawRect with a one-pixel pen
// covers width + 1 pixels and would lose its right and bottom edges.
QPixmap MakeBox(bool AChecked)
{
    QPixmap box(BoxSize, BoxSize);
    box.fill(Qt::white);
    QPainter p(&box);
    p.setPen(QColor(0x80, 0x80, 0x80));
    p.drawRect(0, 0, BoxSize - 1, BoxSize - 1);
    if (AChecked) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Qt::black, 2));
        p.drawPolyline(QPolygon({QPoint(3, 6), QPoint(5, 9), QPoint(10, 3)}));
    }
    return box;
}

} // namespace

// Both box images are made once here and reused for every painted row.
TSeqGridView::TSeqGridView(TSeqGridModel &AModel, QWidget *AParent)
    : QAbstractScrollArea(AParent), FModel(AModel), FChecked(MakeBox(true)),
      FUnchecked(MakeBox(false))
{
    setObjectName(QStringLiteral("DataGrid"));
    setFocusPolicy(Qt::StrongFocus);
    // Without tracking, moves arrive only while a button is held, and the split cursor could not
    // appear on hovering over a column edge.
    viewport()->setMouseTracking(true);
    // PaintCells fills the exposed area itself, so an automatic background would be painted twice.
    viewport()->setAutoFillBackground(false);
    // With both bars permanently shown, a changed range never alters the viewport size, which the
    // range itself is computed from.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // One scroll unit is one whole column or row, not a pixel.
    horizontalScrollBar()->setSingleStep(1);
    verticalScrollBar()->setSingleStep(1);
}

// The lower limit of 4 also keeps the divisions by FColWidth and FRowHeight elsewhere away from
// zero.
void TSeqGridView::SetMetrics(int ADefaultColWidth, int ARowHeight)
{
    // Cached glyphs have the old cell size and their key does not contain it, so they must go
    // before the next paint.
    FGlyphs.clear();
    FColWidth = std::max(ADefaultColWidth, 4);
    FRowHeight = std::max(ARowHeight, 4);
    UpdateScrollBars();
    viewport()->update();
}

int TSeqGridView::ColCount() const
{
    return FModel.ColCount();
}

int TSeqGridView::RowCount() const
{
    return FModel.RowCount();
}

// The model decides the width; FColWidth is handed over as the default.
int TSeqGridView::ColWidth(int ACol) const
{
    return FModel.ColumnWidth(ACol, FColWidth);
}

// Scroll value 0 means column 1, since column 0 is fixed. TopRow follows the same rule for rows.
int TSeqGridView::LeftCol() const
{
    return 1 + horizontalScrollBar()->value();
}

int TSeqGridView::TopRow() const
{
    return 1 + verticalScrollBar()->value();
}

// The scroll bar clamps the value to its range, so the column asked for may not become the
// leftmost one near the end of the grid.
void TSeqGridView::SetLeftCol(int ACol)
{
    horizontalScrollBar()->setValue(ACol - 1);
}

void TSeqGridView::SetTopRow(int ARow)
{
    verticalScrollBar()->setValue(ARow - 1);
}

// Derives both scroll ranges from the current sizes. Setting a range can clamp the current
// position, which scrolls the grid and fires OnTopLeftChanged.
void TSeqGridView::UpdateScrollBars()
{
    const int cols = ColCount();
    const int rows = RowCount();
    // The last left column that still shows the last column whole: the
    // longest tail of columns that fits beside column 0. Site columns share
    // one width, so their run is measured in one step.
    const int room = viewport()->width() - (cols > 0 ? ColWidth(0) : 0);
    const int v = FModel.VisibleNameColumns();
    int c = cols - 1;
    int used = 0;
    // Walks back from the last column while columns still fit. With room 100, site width 20, one
    // name column and 51 columns in all, c starts at 50, fit is 5 and c ends at 45; maxLeft is
    // then 46, so columns 46 to 50 are shown.
    while (c >= 1) {
        if (c >= v) {
            const int run = c - v + 1;
            const int fit = std::max((room - used) / FColWidth, 0);
            if (fit < run) {
                c -= fit;
                break;
            }
            // All site columns fit, so the walk goes on with the scrollable name columns, measured
            // one by one.
            used += run * FColWidth;
            c = v - 1;
            continue;
        }
        if (used + ColWidth(c) > room)
            break;
        used += ColWidth(c);
        --c;
    }
    // c is the last column that did not fit, hence c + 1. The clamp keeps at least column 1 when
    // even the last column is wider than the room.
    const int maxLeft = std::clamp(c + 1, 1, std::max(cols - 1, 1));
    horizontalScrollBar()->setRange(0, std::max(maxLeft - 1, 0));
    // VisibleColCount starts at LeftCol, so it has to be called after the range has settled the
    // scroll value.
    horizontalScrollBar()->setPageStep(std::max(VisibleColCount(), 1));
    // The header row takes one row height. A viewport 200 high with rows of 18 leaves room for 10,
    // so 101 rows scroll up to value 90, which shows rows 91 to 100.
    const int rowRoom = std::max((viewport()->height() - FRowHeight) / FRowHeight, 1);
    verticalScrollBar()->setRange(0, std::max(rows - 1 - rowRoom, 0));
    verticalScrollBar()->setPageStep(rowRoom);
}

// Adds up name columns one at a time and stops at the first one cut off. At the first site column
// a single division finishes the count, so the cost does not grow with the number of sites.
int TSeqGridView::VisibleColCount() const
{
    const int room = viewport()->width() - ColWidth(0);
    int count = 0;
    int used = 0;
    for (int c = LeftCol(); c < ColCount(); ++c) {
        if (c >= FModel.VisibleNameColumns())
            return count + std::min(std::max((room - used) / FColWidth, 0), ColCount() - c);
        used += ColWidth(c);
        if (used > room)
            break;
        ++count;
    }
    return count;
}

// The smaller of the rows that fit below the header and the rows left from TopRow on. It can be 0,
// so callers that page or scroll raise it to 1.
int TSeqGridView::VisibleRowCount() const
{
    return std::min(std::max((viewport()->height() - FRowHeight) / FRowHeight, 0),
                    std::max(RowCount() - TopRow(), 0));
}

// Returns -1 for a column scrolled out on the left. A column beyond the right edge still gets its
// true position, outside the viewport.
int TSeqGridView::ColLeft(int ACol) const
{
    if (ACol == 0)
        return 0;
    const int left = LeftCol();
    if (ACol < left)
        return -1;
    int x = ColWidth(0);
    const int v = FModel.VisibleNameColumns();
    int c = left;
    for (; c < ACol && c < v; ++c)
        x += ColWidth(c);
    // The loop stops at the target or at the first site column. In the first case the remaining
    // term is zero; in the second it adds the site columns in between.
    return x + (ACol - c) * FColWidth;
}

// The rectangle is empty for cells scrolled out to the left or above. The header is at y 0 and
// TopRow directly below it.
QRect TSeqGridView::CellRect(int ACol, int ARow) const
{
    const int x = ColLeft(ACol);
    if (x < 0 || ARow < 0 || (ARow > 0 && ARow < TopRow()))
        return QRect();
    const int y = ARow == 0 ? 0 : FRowHeight * (ARow - TopRow() + 1);
    return QRect(x, y, ColWidth(ACol), FRowHeight);
}

// Inverse of CellRect. Negative points leave the outputs untouched; for other points they are set
// even when the result is false, so callers must check the result before using them.
bool TSeqGridView::CellAt(const QPoint &APoint, int &ACol, int &ARow) const
{
    if (APoint.x() < 0 || APoint.y() < 0)
        return false;
    ARow = APoint.y() < FRowHeight ? 0 : TopRow() + (APoint.y() - FRowHeight) / FRowHeight;
    int x = ColWidth(0);
    if (APoint.x() < x) {
        ACol = 0;
    } else {
        const int v = FModel.VisibleNameColumns();
        int c = LeftCol();
        for (; c < v; ++c) {
            if (APoint.x() < x + ColWidth(c))
                break;
            x += ColWidth(c);
        }
        // Beyond the name columns the site follows by division: 45 pixels past the left edge of
        // site column c, at width 20, is column c + 2.
        ACol = c < v ? c : c + (APoint.x() - x) / FColWidth;
    }
    return ACol < ColCount() && ARow < RowCount();
}

int TSeqGridView::CurrentCol() const
{
    return FModel.FocusCol;
}

int TSeqGridView::CurrentRow() const
{
    return FModel.FocusRow;
}

// The focus stays on site cells, so requests in name columns or the header are moved to the
// nearest site cell. The focus is stored before scrolling because scrolling already notifies the
// window.
void TSeqGridView::SetCurrentCell(int ACol, int ARow)
{
    const int v = FModel.VisibleNameColumns();
    // With no site column or no data row there is nothing to focus; -1 marks that, and
    // OnCellSelected is not called.
    if (ColCount() <= v || RowCount() <= 1) {
        FModel.FocusCol = FModel.FocusRow = -1;
        viewport()->update();
        return;
    }
    ACol = std::clamp(ACol, std::max(v, 1), ColCount() - 1);
    ARow = std::clamp(ARow, 1, RowCount() - 1);
    FModel.FocusCol = ACol;
    FModel.FocusRow = ARow;
    // Scrolls just far enough to show the cell. With LeftCol 1 and 5 columns shown, moving to
    // column 6 makes column 2 the first.
    if (ACol < LeftCol())
        SetLeftCol(ACol);
    else if (const int shown = std::max(VisibleColCount(), 1); ACol >= LeftCol() + shown)
        SetLeftCol(ACol - shown + 1);
    if (ARow < TopRow())
        SetTopRow(ARow);
    else if (const int shown = std::max(VisibleRowCount(), 1); ARow >= TopRow() + shown)
        SetTopRow(ARow - shown + 1);
    FModel.UpdateStatusAt(ACol, ARow);
    if (OnCellSelected)
        OnCellSelected(ACol, ARow);
    viewport()->update();
}

void TSeqGridView::paintEvent(QPaintEvent *AEvent)
{
    QPainter p(viewport());
    PaintCells(p, AEvent->rect());
}

// Lists the visible columns with their left edges once, then reuses the list for every row. Cells
// outside ARect are skipped without asking the model.
void TSeqGridView::PaintCells(QPainter &APainter, const QRect &ARect) const
{
    APainter.fillRect(ARect, Qt::white);
    const int cols = ColCount();
    const int rows = RowCount();
    if (cols == 0 || rows == 0)
        return;
    const int width = ARect.right() + 1;
    const int height = ARect.bottom() + 1;
    std::vector<std::pair<int, int>> columns; // (column, left)
    columns.emplace_back(0, 0);
    for (int c = LeftCol(), x = ColWidth(0); c < cols && x < width; ++c) {
        columns.emplace_back(c, x);
        x += ColWidth(c);
    }
    APainter.setFont(font());
    // After the header the row jumps to TopRow while y advances by one row height, which keeps row
    // 0 in place during scrolling.
    for (int r = 0, y = 0; r < rows && y < height;
         r = (r == 0 ? TopRow() : r + 1), y += FRowHeight) {
        if (y + FRowHeight <= ARect.top())
            continue;
        for (const auto &[c, x] : columns) {
            const QRect cell(x, y, ColWidth(c), FRowHeight);
            if (cell.intersects(ARect))
                PaintCell(APainter, cell, c, r);
        }
    }
}

void TSeqGridView::PaintBox(QPainter &APainter, const QRect &ACell, bool AChecked) const
{
    APainter.drawPixmap(ACell.left() + 1, ACell.top() + (ACell.height() - BoxSize) / 2,
                        AChecked ? FChecked : FUnchecked);
}

// The order of drawing matters: background, content by kind, then the domain mark and the grid
// lines on top.
void TSeqGridView::PaintCell(QPainter &APainter, const QRect &R, int ACol, int ARow) const
{
    const TGridCell cell = FModel.Cell(ACol, ARow);
    if (cell.Kind == TGridCell::ckOutside)
        return;
    const int left = R.left();
    const int top = R.top();
    // right and bottom lie one past the last pixel, unlike QRect::right() and bottom().
    const int right = R.left() + R.width();
    const int bottom = R.top() + R.height();
    const QColor silver = ToColor(GridColors::Silver);
    APainter.fillRect(R, ToColor(cell.Back));
    APainter.setPen(ToColor(cell.Fore));
    switch (cell.Kind) {
    case TGridCell::ckNameHeader: {
        int textLeft = left + 4;
        if (cell.CheckBox >= 0) {
            PaintBox(APainter, R, cell.CheckBox == 1);
            textLeft = left + 1 + BoxSize + 2;
        }
        APainter.setPen(Qt::black);
        // The 16 pixels kept free on the right hold the sort triangle, which spans right - 14 to
        // right - 6.
        APainter.drawText(QRect(textLeft, top + 1, right - textLeft - 16, R.height() - 1),
                          Qt::AlignLeft | Qt::AlignVCenter, cell.Text);
        if (cell.SortMark == 1 || cell.SortMark == 2) {
            // Mark 1 puts the tip of the triangle at the top, mark 2 at the bottom.
            const bool up = cell.SortMark == 1;
            const QPoint tri[3] = {QPoint(right - 14, up ? bottom - 6 : top + 6),
                                   QPoint(right - 6, up ? bottom - 6 : top + 6),
                                   QPoint(right - 10, up ? top + 6 : bottom - 6)};
            APainter.setBrush(Qt::black);
            APainter.drawPolygon(tri, 3);
            APainter.setBrush(Qt::NoBrush);
        }
        // A raised header has white left and top edges and silver right and bottom ones. A pressed
        // header has silver left and top edges alone.
        const QColor edge = cell.Pressed ? silver : QColor(Qt::white);
        APainter.fillRect(QRect(left + 1, top, right - left - 2, 2), edge);
        APainter.fillRect(QRect(left, top, 1, R.height()), edge);
        if (!cell.Pressed) {
            APainter.fillRect(QRect(left, bottom - 2, R.width(), 2), silver);
            APainter.fillRect(QRect(right - 2, top, 2, R.height()), silver);
        }
        break;
    }
    case TGridCell::ckNameCell: {
        int textLeft = left + 1;
        if (cell.CheckBox >= 0) {
            PaintBox(APainter, R, cell.CheckBox == 1);
            textLeft = left + 1 + BoxSize + 2;
        }
        QFont f = font();
        f.setBold(cell.Bold);
        APainter.setFont(f);
        APainter.drawText(QRect(textLeft, top, right - textLeft - 2, R.height()),
                          Qt::AlignLeft | Qt::AlignVCenter, cell.Text);
        APainter.setFont(font());
        break;
    }
    case TGridCell::ckSiteHeader:
        APainter.setPen(Qt::black);
        APainter.drawText(R, Qt::AlignHCenter | Qt::AlignVCenter, cell.Text);
        // Positions 1, 2 and 3 draw the left end, the middle and the right end of a bracket, so
        // three neighbouring headers form one frame around a codon.
        if (cell.CodonPosition == 1) {
            APainter.setPen(silver);
            APainter.drawPolyline(QPolygon({QPoint(right, bottom - 2), QPoint(left + 2, bottom - 2),
                                            QPoint(left + 2, top + 1), QPoint(right, top + 1)}));
        } else if (cell.CodonPosition == 2) {
            APainter.setPen(ToColor(GridColors::Grey));
            APainter.drawLine(left, bottom - 2, right, bottom - 2);
            APainter.drawLine(left, top + 1, right, top + 1);
        } else if (cell.CodonPosition == 3) {
            APainter.setPen(silver);
            APainter.drawPolyline(QPolygon({QPoint(left, bottom - 2), QPoint(right - 2, bottom - 2),
                                            QPoint(right - 2, top + 1), QPoint(left, top + 1)}));
        }
        break;
    case TGridCell::ckDataCell:
        // Glyph images are FColWidth wide, so a cell of another width or with longer text is laid
        // out directly.
        if (cell.Text.size() == 1 && R.width() == FColWidth)
            APainter.drawPixmap(left, top + 2, Glyph(cell.Text[0], cell.Fore));
        else
            APainter.drawText(QRect(left, top + 2, R.width(), R.height() - 2),
                              Qt::AlignHCenter | Qt::AlignTop, cell.Text);
        if (cell.Focused) {
            APainter.setPen(QPen(Qt::white, 1, Qt::DotLine));
            // Shrunk by one pixel because drawRect paints its right and bottom lines just outside
            // the given size.
            APainter.drawRect(R.adjusted(0, 0, -1, -1));
        }
        break;
    case TGridCell::ckOutside:
        break;
    }
    if (cell.DomainStart)
        APainter.fillRect(QRect(left + 2, ARow == 0 ? top + 1 : top, 2, R.height()),
                          ToColor(GridColors::Blue));
    // While a name column is being resized, data rows leave out their lines and the header keeps
    // them.
    if (ACol < FModel.VisibleNameColumns() && !(ARow >= 1 && IsResizingColumn())) {
        APainter.fillRect(QRect(right - 1, top, 1, R.height()), silver);
        APainter.fillRect(QRect(left, bottom - 1, R.width(), 1), silver);
    }
}

void TSeqGridView::resizeEvent(QResizeEvent *AEvent)
{
    QAbstractScrollArea::resizeEvent(AEvent);
    UpdateScrollBars();
}

// The deltas count cells rather than pixels and the fixed row and column must not move, so the
// viewport is repainted instead of shifted.
void TSeqGridView::scrollContentsBy(int, int)
{
    viewport()->update();
    Notify(OnTopLeftChanged);
}

// Skips columns scrolled out of view. If two edges are in reach, the lower column number wins. The
// test ignores y, so an edge can be grabbed at any row.
int TSeqGridView::ResizeEdgeAt(int AX) const
{
    const int v = FModel.VisibleNameColumns();
    for (int c = 0; c < v; ++c) {
        const int left = ColLeft(c);
        if (left < 0)
            continue;
        if (std::abs(left + ColWidth(c) - AX) <= ResizeMargin)
            return c;
    }
    return -1;
}

// A press on a column edge starts a resize and returns before OnClick. A press on a header is only
// recorded, while one on a site cell moves the focus at once.
void TSeqGridView::mousePressEvent(QMouseEvent *AEvent)
{
    const QPoint pos = AEvent->position().toPoint();
    if (AEvent->button() == Qt::RightButton)
        FRightButtonDown = true;
    if (AEvent->button() == Qt::LeftButton) {
        if (const int edge = ResizeEdgeAt(pos.x()); edge >= 0 && pos.y() >= 0) {
            FResizeColumn = edge;
            return;
        }
        int col = 0, row = 0;
        if (CellAt(pos, col, row)) {
            if (row == 0 && col < FModel.VisibleNameColumns()) {
                // The first 15 pixels cover the select-all box, its one-pixel offset and the gap
                // after it.
                if (col == 0 && pos.x() < 15)
                    FSelectAllPressed = true;
                else if (TCol *column = FModel.Columns().GetVisibleItem(col))
                    column->Pressed = true;
                viewport()->update();
            } else if (row >= 1 && col >= FModel.VisibleNameColumns()) {
                SetCurrentCell(col, row);
            }
        }
    }
    Notify(OnClick);
}

void TSeqGridView::mouseMoveEvent(QMouseEvent *AEvent)
{
    const QPoint pos = AEvent->position().toPoint();
    if (FResizeColumn >= 0) {
        const int width = pos.x() - ColLeft(FResizeColumn);
        // With the column's left edge at 40, the pointer at 56 gives width 16 and resizes; at 55
        // the width is 15 and the column is offered for hiding.
        if (width > MinColumnWidth) {
            if (TCol *column = FModel.Columns().GetVisibleItem(FResizeColumn))
                column->SetWidth(width);
            UpdateScrollBars();
            viewport()->update();
            Notify(OnLayoutChanged);
        } else {
            // The drag ends before the callback runs, so IsResizingColumn is already false inside
            // it.
            const int col = FResizeColumn;
            FResizeColumn = -1;
            viewport()->update();
            if (OnHideColumn)
                OnHideColumn(col);
        }
        return;
    }
    viewport()->setCursor(ResizeEdgeAt(pos.x()) >= 0 ? Qt::SplitHCursor : Qt::ArrowCursor);
    int col = 0, row = 0;
    // Moving onto a data cell with the button held cancels a pending select-all click.
    if (CellAt(pos, col, row) && col >= 1 && row >= 1)
        FSelectAllPressed = false;
}

// A release that ends a resize does nothing else, so it cannot sort or select by accident.
void TSeqGridView::mouseReleaseEvent(QMouseEvent *AEvent)
{
    const QPoint pos = AEvent->position().toPoint();
    if (FResizeColumn >= 0) {
        FResizeColumn = -1;
        viewport()->update();
        return;
    }
    int col = 0, row = 0;
    const bool inCell = CellAt(pos, col, row);
    // Qt does not support exceptions leaving an event handler, so errors from the model or the
    // callbacks are turned into a message here.
    try {
        if (AEvent->button() == Qt::LeftButton && inCell) {
            HandleLeftRelease(col, row, pos, AEvent->modifiers());
        } else if (AEvent->button() == Qt::RightButton && FRightButtonDown && inCell && row >= 1) {
            if (col >= FModel.VisibleNameColumns()) {
                if (OnSiteCellMenu)
                    OnSiteCellMenu(viewport()->mapToGlobal(pos + QPoint(FColWidth / 3, 0)), col,
                                   row);
            } else {
                // A row inside the selection keeps the whole selection for the menu; a row outside
                // replaces it.
                if (!FModel.IsRowSelected(row)) {
                    FModel.SelFirst = FModel.SelLast = row;
                    viewport()->update();
                }
                if (OnNameCellMenu)
                    OnNameCellMenu(viewport()->mapToGlobal(pos), col, row);
            }
        }
    } catch (const std::exception &e) {
        if (OnMessage)
            OnMessage(QStringLiteral("Oh no! An error has occurred: ") +
                      QString::fromUtf8(e.what()));
    }
    FRightButtonDown = false;
}

// Handles three places in turn: a name header, a row's check box and a name cell. An empty message
// from the model means the click took effect, and OnTaxaChanged follows.
void TSeqGridView::HandleLeftRelease(int ACol, int ARow, const QPoint &APos,
                                     Qt::KeyboardModifiers AModifiers)
{
    const int v = FModel.VisibleNameColumns();
    const QRect cell = CellRect(ACol, ARow);
    // With column 0 starting at x 0, the box covers x 1 to 13.
    const bool inBox =
        ACol == 0 && APos.x() >= cell.left() + 1 && APos.x() < cell.left() + 1 + BoxSize;
    if (ARow == 0 && ACol < v) {
        if (inBox && FSelectAllPressed) {
            FSelectAllPressed = false;
            const QString message = FModel.ClickSelectAll();
            if (!message.isEmpty()) {
                if (OnMessage)
                    OnMessage(message);
            } else {
                Notify(OnTaxaChanged);
            }
        }
        FSelectAllPressed = false;
        const TCol *column = FModel.Columns().GetVisibleItem(ACol);
        // Read before ClickNameHeader, so that it reflects the state left by the mouse press.
        const bool sorts = column && column->Pressed;
        FModel.ClickNameHeader(ACol);
        if (sorts)
            Notify(OnLayoutChanged);
        viewport()->update();
        return;
    }
    if (ARow >= 1 && inBox) {
        const QString message = FModel.ClickRowBox(ARow);
        if (!message.isEmpty()) {
            if (OnMessage)
                OnMessage(message);
        } else {
            Notify(OnTaxaChanged);
        }
        viewport()->update();
        return;
    }
    if (ARow >= 1 && ACol < v) {
        FModel.ClickNameCell(ARow, AModifiers & Qt::ShiftModifier);
        Notify(OnLayoutChanged);
    }
    viewport()->update();
}

// Without a focused cell, movement starts from the first site column and row 1. Targets may leave
// the grid, since SetCurrentCell clamps them; Home relies on this to reach the first site column
// from 0.
void TSeqGridView::keyPressEvent(QKeyEvent *AEvent)
{
    int col = CurrentCol() < 0 ? FModel.VisibleNameColumns() : CurrentCol();
    int row = CurrentRow() < 0 ? 1 : CurrentRow();
    const bool ctrl = AEvent->modifiers() & Qt::ControlModifier;
    switch (AEvent->key()) {
    case Qt::Key_Left:
        --col;
        break;
    case Qt::Key_Right:
        ++col;
        break;
    case Qt::Key_Up:
        --row;
        break;
    case Qt::Key_Down:
        ++row;
        break;
    case Qt::Key_PageUp:
        row -= std::max(VisibleRowCount(), 1);
        break;
    case Qt::Key_PageDown:
        row += std::max(VisibleRowCount(), 1);
        break;
    case Qt::Key_Home:
        col = 0;
        if (ctrl)
            row = 1;
        break;
    case Qt::Key_End:
        col = ColCount() - 1;
        if (ctrl)
            row = RowCount() - 1;
        break;
    default:
        QAbstractScrollArea::keyPressEvent(AEvent);
        return;
    }
    SetCurrentCell(col, row);
}

// Glyph images hold text in the old font, which is not part of their key.
void TSeqGridView::changeEvent(QEvent *AEvent)
{
    if (AEvent->type() == QEvent::FontChange)
        FGlyphs.clear();
    QAbstractScrollArea::changeEvent(AEvent);
}

// The returned reference points into the hash, so it must be used before another glyph is inserted
// or the hash is cleared.
const QPixmap &TSeqGridView::Glyph(QChar AChar, unsigned AColor) const
{
    // The character sits above bit 32 and the colour below it: 'A' in colour 0xFF has the key
    // 0x41000000FF.
    const quint64 key = (quint64(AChar.unicode()) << 32) | AColor;
    auto found = FGlyphs.constFind(key);
    if (found != FGlyphs.constEnd())
        return *found;
    const qreal ratio = devicePixelRatioF();
    // Sized in device pixels to stay sharp on scaled screens. A 20 by 16 glyph at ratio 2 is 40 by
    // 32 pixels, still drawn in logical coordinates.
    QPixmap glyph(QSize(FColWidth, std::max(FRowHeight - 2, 1)) * ratio);
    glyph.setDevicePixelRatio(ratio);
    glyph.fill(Qt::transparent);
    QPainter p(&glyph);
    p.setFont(font());
    p.setPen(ToColor(AColor));
    p.drawText(QRect(0, 0, FColWidth, FRowHeight - 2), Qt::AlignHCenter | Qt::AlignTop,
               QString(AChar));
    // The painter must let go of the pixmap before it is copied into the hash.
    p.end();
    return *FGlyphs.insert(key, glyph);
}

// Drops a cursor left over from an earlier visit; the next move sets the right one.
void TSeqGridView::enterEvent(QEnterEvent *AEvent)
{
    viewport()->unsetCursor();
    QAbstractScrollArea::enterEvent(AEvent);
}
