/*
 * Paints the overview strip from a column layout fitted to its width and turns mouse positions on
 * it into scrolling of the grid. The strip keeps no scroll position: the box and the tick are
 * worked out from the grid's current columns at each painting, and clicks and drags both go
 * through ScrollToOverviewX(). The layout depends on the marks and the width, so it is redone when
 * either changes.
 */
#include "explorers/ui/BirdsEyeStrip.h"

#include "datamodel/DomainInfo.h"
#include "explorers/SeqGridModel.h"
#include "explorers/ui/SeqGridView.h"
#include "foundation/ErrorMessages.h"

#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

TBirdsEyeStrip::TBirdsEyeStrip(TSeqGridView &AGrid, QWidget *AParent)
    : QWidget(AParent), FGrid(AGrid)
{
    setObjectName(QStringLiteral("bird"));
    setFixedHeight(40);
    // Hints need move events while no button is down.
    setMouseTracking(true);
}

// The pointer is kept and used again by resizeEvent(), so the marks must stay alive until another
// Relayout() replaces them.
void TBirdsEyeStrip::Relayout(const TAllSiteDomainMark *AMarks)
{
    FMarks = AMarks;
    FLayout.Layout(AMarks, width());
    update();
}

TBirdBox TBirdsEyeStrip::Box() const
{
    return TBirdsEyeLayout::ViewportBox(width(), FGrid.ColCount(), FGrid.LeftCol(),
                                        FGrid.VisibleColCount());
}

void TBirdsEyeStrip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    const QColor grey(0x80, 0x80, 0x80);
    const QColor silver(0xC0, 0xC0, 0xC0);
    const QColor blue(0, 0, 0xFF);
    const int w = width();
    const TBirdBox box = Box();
    // A negative current column means there is none; the tick then stands for the leftmost visible
    // column.
    const int current = FGrid.CurrentCol() < 0 ? FGrid.LeftCol() : FGrid.CurrentCol();
    const int tick = TBirdsEyeLayout::TickX(w, FGrid.ColCount(), FGrid.LeftCol(),
                                            FGrid.VisibleColCount(), current);
    int left = 0;
    for (const TBirdColumn &column : FLayout.Columns()) {
        for (int row = 0; row < 2; ++row) {
            // Row 0 covers y 0 to 17 and row 1 covers y 19 to 36, with one pixel between them.
            const QRect cell(left, row * (RowHeight + 1), column.Width, RowHeight);
            const QString text = TBirdsEyeLayout::CellText(column, row);
            QColor back = (row == 1 || text.isEmpty()) ? grey : silver;
            QColor fore = (row == 1 || text.isEmpty()) ? QColor(Qt::white) : QColor(Qt::black);
            // A stretch without a domain, or with an unused one, is black on white in both rows,
            // whatever was chosen above.
            if (!column.Domain || !column.Domain->IsUsed) {
                back = Qt::white;
                fore = Qt::black;
            }
            p.fillRect(cell, back);
            p.setPen(fore);
            // Text wider than its column is replaced by a star instead of being cut off.
            const QString shown =
                p.fontMetrics().horizontalAdvance(text) > column.Width ? QStringLiteral("*") : text;
            p.drawText(cell, Qt::AlignHCenter | Qt::AlignTop, shown);
            // Whitens the last two pixels of the cell, which separates it from its right
            // neighbour.
            p.fillRect(QRect(cell.right() - 1, cell.top(), 2, cell.height()), Qt::white);
        }
        left += column.Width;
    }
    // The box over the whole strip rather than per cell: the same lines.
    p.setPen(QPen(blue, 2));
    // With rows of 18 pixels this is 34, so the thick line stays inside the second row, which ends
    // at 36.
    const int bottom = 2 * RowHeight + 1 - 3;
    p.drawLine(box.Left + 1, 0, box.Left + 1, bottom);
    p.drawLine(box.Left + box.Width - 1, 0, box.Left + box.Width - 1, bottom);
    p.drawLine(box.Left, 1, box.Left + box.Width, 1);
    p.drawLine(box.Left, bottom, box.Left + box.Width, bottom);
    p.setPen(QPen(blue, 1));
    p.drawLine(tick, 0, tick, 5);
    p.drawLine(tick, bottom - 5, tick, bottom);
}

void TBirdsEyeStrip::resizeEvent(QResizeEvent *AEvent)
{
    QWidget::resizeEvent(AEvent);
    FLayout.Layout(FMarks, width());
}

void TBirdsEyeStrip::ScrollToOverviewX(int AX)
{
    const TBirdScroll to = TBirdsEyeLayout::ScrollTo(
        AX, width(), FGrid.ColCount(), FGrid.Model().VisibleNameColumns(), FGrid.VisibleColCount());
    // Row 0 or no current row becomes row 1; otherwise the current row is kept and just the column
    // changes.
    const int row = FGrid.CurrentRow() < 1 ? 1 : FGrid.CurrentRow();
    FGrid.SetLeftCol(to.LeftCol);
    FGrid.SetCurrentCell(to.CurrentCol, row);
    update();
}

QString TBirdsEyeStrip::HintAt(const QPoint &APoint) const
{
    const int index = FLayout.ColumnAt(APoint.x());
    if (index < 0)
        return QString();
    // Matches the painting: y up to 18 belongs to the upper row, 19 and more to the lower one.
    return TBirdsEyeLayout::CellHint(FLayout.Columns()[std::size_t(index)],
                                     APoint.y() > RowHeight ? 1 : 0);
}

void TBirdsEyeStrip::mousePressEvent(QMouseEvent *AEvent)
{
    const int x = int(AEvent->position().x());
    FPressX = x;
    const TBirdBox box = Box();
    if (AEvent->button() == Qt::LeftButton && x >= box.Left && x <= box.Left + box.Width) {
        FDragging = true;
        const int current = FGrid.CurrentCol() < 0 ? FGrid.LeftCol() : FGrid.CurrentCol();
        // Keeps the distance from the pointer to the tick, so the view doesn't jump when a drag
        // starts. With the tick at 100 and a press at 104 the offset is 4, and moving to 110
        // scrolls to 106.
        FDragOffset = x - TBirdsEyeLayout::TickX(width(), FGrid.ColCount(), FGrid.LeftCol(),
                                                 FGrid.VisibleColCount(), current);
    }
}

void TBirdsEyeStrip::mouseMoveEvent(QMouseEvent *AEvent)
{
    try {
        const QPoint pos = AEvent->position().toPoint();
        const QString hint = HintAt(pos);
        // Acting on a changed text alone keeps the tooltip from being shown anew at every pixel.
        if (hint != FHint) {
            QToolTip::hideText();
            FHint = hint;
            if (!hint.isEmpty())
                QToolTip::showText(AEvent->globalPosition().toPoint(), hint, this);
        }
        // The button is checked as well, so a drag whose release never arrived doesn't go on.
        if (FDragging && (AEvent->buttons() & Qt::LeftButton))
            ScrollToOverviewX(pos.x() - FDragOffset);
    } catch (const std::exception &e) {
        ShowWarningMessage(QStringLiteral("Oh no! An error has occurred: ") +
                           QString::fromUtf8(e.what()));
    }
}

void TBirdsEyeStrip::mouseReleaseEvent(QMouseEvent *AEvent)
{
    // Press and release at the same x count as a click, even inside the box. A press outside the
    // box never starts a drag, so its left release scrolls too.
    const bool dragged = FDragging && FPressX != int(AEvent->position().x());
    FDragging = false;
    if (!dragged && AEvent->button() == Qt::LeftButton)
        ScrollToOverviewX(int(AEvent->position().x()));
    update();
}
