/*
 * Shows a TAlignGrid as a scrolling table of coloured letters and turns mouse and keyboard input
 * into calls on it. FGrid holds the data, the selection and the scroll position (LeftCol, TopRow);
 * the scroll bars mirror that position through SyncScrollBars. Input handlers change FGrid and
 * finish in Changed, which syncs the bars, repaints and emits GridChanged. Painting runs from
 * PaintCells to the cell drawers, with residue letters taken from a pixmap cache. Font metrics
 * have to be set before the column, row and scroll ranges are worked out, which is the order
 * Refresh keeps.
 */
#include "alignment/ui/AlignGridView.h"

#include "datamodel/ColList.h"
#include "datamodel/Sequences.h"
#include "foundation/ResidueColors.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// The lowest byte is red, the next green and the third blue, so 0x0000FF gives pure red and
// 0xFF0000 pure blue.
QColor ColorOfWord(TColorWord AWord)
{
    return QColor(int(AWord & 0xFF), int((AWord >> 8) & 0xFF), int((AWord >> 16) & 0xFF));
}

const QColor White(255, 255, 255);
const QColor Black(0, 0, 0);
const QColor Yellow(255, 255, 0);
const QColor Aqua(0, 255, 255);
const QColor Red(255, 0, 0);
const QColor Blue(0, 0, 255);
const QColor Navy(0, 0, 128);
const QColor Grey(128, 128, 128);
const QColor MediumGrey(160, 160, 164);
const QColor Silver(192, 192, 192);
const QColor Cream(255, 251, 240);
const QColor PaleYellow(243, 244, 181);

// Index of a letter in the site counts; 0 for a letter that is not counted.
int CountIndex(QChar AUpper, bool ADna)
{
    const char c = AUpper.toLatin1();
    // Slots 1 to 4 are bases, with U counted as T, and 5 is the gap. With the unused slot 0 that
    // makes the six counters per site that RebuildSiteCounts allocates; protein needs 22 for the
    // same reason.
    if (ADna) {
        switch (c) {
        case 'A':
            return 1;
        case 'T':
        case 'U':
            return 2;
        case 'C':
            return 3;
        case 'G':
            return 4;
        case '-':
            return 5;
        default:
            return 0;
        }
    }
    if (c == '-')
        return 21;
    static const char Order[] = "ACDEFGHIKLMNPQRSTVWY";
    // toLatin1 gives 0 for a character outside Latin-1. strchr would find that 0 at the string's
    // terminator, position 20, and the result 21 would count the character as a gap.
    const char *p = c ? std::strchr(Order, c) : nullptr;
    return p ? int(p - Order) + 1 : 0;
}

// Rounds halves to the even neighbour.
int RoundEven(double AValue)
{
    // Relies on the default floating-point rounding mode: 2.5 becomes 2 and 3.5 becomes 4.
    return int(std::nearbyint(AValue));
}

} // namespace

// ---- clipboard and boxes ----

bool TSystemClipboard::HasText() const
{
    return !QGuiApplication::clipboard()->text().isEmpty();
}
QString TSystemClipboard::Text() const
{
    return QGuiApplication::clipboard()->text();
}
void TSystemClipboard::SetText(const QString &AText)
{
    QGuiApplication::clipboard()->setText(AText);
}

bool TGridMessageBoxes::WarnCancelIgnore(const QString &AMessage)
{
    // Cancel is the default button, so pressing Enter without reading the box does not go ahead.
    return QMessageBox::warning(FParent, QApplication::applicationDisplayName(), AMessage,
                                QMessageBox::Cancel | QMessageBox::Ignore,
                                QMessageBox::Cancel) == QMessageBox::Ignore;
}

void TGridMessageBoxes::ShowError(const QString &AMessage)
{
    QMessageBox::critical(FParent, QApplication::applicationDisplayName(), AMessage);
}

// ---- the widget ----

TAlignGridView::TAlignGridView(QWidget *AParent)
    : QAbstractScrollArea(AParent), FBoxes(std::make_unique<TGridMessageBoxes>(this))
{
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Qt no longer erases the viewport before a paint event, so PaintCells has to fill its whole
    // area itself.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    // Moves without a button pressed show the column-border cursor.
    viewport()->setMouseTracking(true);
    FGrid.Clipboard = &FClipboard;
    FGrid.Dialogs = FBoxes.get();
    // The grid calls this after a change. The counts are just marked stale here; the next paint
    // that highlights frequent residues rebuilds them, so a run of edits costs one rebuild.
    FGrid.OnInvalidate = [this] {
        FSiteCountsDirty = true;
        viewport()->update();
    };
    // A child of the viewport, so that a rectangle from CellRect can be used as its geometry
    // without conversion.
    FNameEditor = new QLineEdit(viewport());
    FNameEditor->hide();
    FNameEditor->installEventFilter(this);
    SetupFont();
    Refresh();
}

TAlignGridView::~TAlignGridView()
{
    // The callback captures this view, so it is removed before the view's parts are destroyed.
    FGrid.OnInvalidate = nullptr;
}

void TAlignGridView::SetupFont()
{
    // The pinned fallback keeps cell sizes the same where the first font is missing.
    QFont f;
    f.setFamilies({QStringLiteral("Open Sans"), QStringLiteral("DejaVu Sans")});
    f.setPointSize(8);
    setFont(f);
}

void TAlignGridView::UpdateMetrics()
{
    // The functions below hold their own copy of these metrics. They outlive this call but go on
    // measuring with the old font until UpdateMetrics runs again.
    const QFontMetrics metrics(font());
    FGrid.Metrics.TextWidth = [metrics](const QString &AText) {
        return metrics.horizontalAdvance(AText);
    };
    FGrid.Metrics.TextHeight = [metrics](const QString &) { return metrics.height(); };
    // Before the window is first shown the viewport has no size of its own yet.
    FGrid.Metrics.GridWidth =
        std::max(100, isVisible() ? viewport()->width() : window()->width() - 20);
    FGrid.Metrics.ScrollBarWidth = verticalScrollBar()->sizeHint().width();
    // One width serves all residue columns: a W, one of the widest letters, plus two pixels. A W
    // of 11 pixels gives columns of 13.
    FGrid.DefaultColWidth = metrics.horizontalAdvance(QStringLiteral("W")) + 2;
    FGrid.FitRowHeight();
}

void TAlignGridView::changeEvent(QEvent *AEvent)
{
    QAbstractScrollArea::changeEvent(AEvent);
    if (AEvent->type() == QEvent::FontChange) {
        // The cached images contain letters drawn in the old font. Refresh clears them just when
        // the column width changes, and a new font can leave that width as it was.
        FCellCache.clear();
        UpdateMetrics();
        FGrid.FitColumnWidths();
        Refresh();
    } else if (AEvent->type() == QEvent::EnabledChange || AEvent->type() == QEvent::PaletteChange)
        viewport()->update();
}

void TAlignGridView::Refresh()
{
    // The width is kept from before UpdateMetrics, to tell whether the cached cell images still
    // have the right size.
    const int colWidth = FGrid.DefaultColWidth;
    UpdateMetrics();
    if (colWidth != FGrid.DefaultColWidth)
        FCellCache.clear();
    FGrid.UpdateColCount();
    FGrid.UpdateRowCount();
    FSiteCountsDirty = true;
    SyncScrollBars();
    viewport()->update();
}

void TAlignGridView::resizeEvent(QResizeEvent *AEvent)
{
    QAbstractScrollArea::resizeEvent(AEvent);
    // Later column fitting uses this width. The fixed columns keep their present widths, and the
    // bars are synced because the number of visible cells has changed.
    FGrid.Metrics.GridWidth = std::max(100, viewport()->width());
    SyncScrollBars();
}

int TAlignGridView::ColumnWidth(int ACol) const
{
    // Residue columns share one width; just the fixed descriptor columns have their own. Painting,
    // CellAt and CellRect all take widths from here, which keeps clicks in line with what is
    // drawn.
    if (ACol >= FGrid.FixedCols())
        return FGrid.DefaultColWidth;
    TColList &cols = FGrid.Columns();
    if (cols.Count() == 0)
        return FGrid.ColWidth0;
    const TCol *col = cols.GetVisibleItem(ACol);
    if (!col)
        return FGrid.ColWidth0;
    // A descriptor shown again after it was hidden gets its width back.
    if (col->Width <= FGrid.DefaultColWidth)
        return col->SavedWidth > 0 ? col->SavedWidth : 80;
    return col->Width;
}

int TAlignGridView::FixedWidth() const
{
    int width = 0;
    for (int c = 0; c < FGrid.FixedCols(); ++c)
        width += ColumnWidth(c);
    return width;
}

void TAlignGridView::SyncScrollBars()
{
    const int rowHeight = std::max(1, FGrid.DefaultRowHeight);
    const int colWidth = std::max(1, FGrid.DefaultColWidth);
    // Counts whole cells and at least one, because the paging code would not advance with zero. A
    // viewport of 500 pixels with 120 fixed and columns of 13 shows 380 / 13 = 29 columns.
    FGrid.VisibleColCount = std::max(1, (viewport()->width() - FixedWidth()) / colWidth);
    FGrid.VisibleRowCount =
        std::max(1, (viewport()->height() - FGrid.FixedRows() * rowHeight) / rowHeight);
    // The bars count from the first scrollable cell. With 101 columns, 1 fixed and 30 visible the
    // range is 70, so LeftCol goes from 1 to 71 and the last page shows columns 71 to 100.
    const int colRange = std::max(0, FGrid.ColCount() - FGrid.FixedCols() - FGrid.VisibleColCount);
    const int rowRange = std::max(0, FGrid.RowCount() - FGrid.FixedRows() - FGrid.VisibleRowCount);
    // The position is limited before the bars are set, since it may point past the end after a
    // deletion or a larger window.
    FGrid.LeftCol = std::clamp(FGrid.LeftCol, FGrid.FixedCols(), FGrid.FixedCols() + colRange);
    FGrid.TopRow = std::clamp(FGrid.TopRow, FGrid.FixedRows(), FGrid.FixedRows() + rowRange);
    // Setting ranges and values makes Qt call scrollContentsBy. Without this flag it would copy
    // half-updated bar values back into LeftCol and TopRow and could end a name edit.
    FSyncing = true;
    horizontalScrollBar()->setRange(0, colRange);
    horizontalScrollBar()->setPageStep(FGrid.VisibleColCount);
    horizontalScrollBar()->setValue(FGrid.LeftCol - FGrid.FixedCols());
    verticalScrollBar()->setRange(0, rowRange);
    verticalScrollBar()->setPageStep(FGrid.VisibleRowCount);
    verticalScrollBar()->setValue(FGrid.TopRow - FGrid.FixedRows());
    FSyncing = false;
}

void TAlignGridView::scrollContentsBy(int, int)
{
    if (FSyncing)
        return;
    // The new position is stored before the name edit ends: EndNameEdit calls Changed, which sets
    // the bars from LeftCol and TopRow and would otherwise undo the scroll.
    FGrid.LeftCol = FGrid.FixedCols() + horizontalScrollBar()->value();
    FGrid.TopRow = FGrid.FixedRows() + verticalScrollBar()->value();
    // The editor is placed once, when it opens, and would not move with its row.
    if (NameEditorVisible())
        EndNameEdit();
    viewport()->update();
}

void TAlignGridView::Changed()
{
    SyncScrollBars();
    viewport()->update();
    emit GridChanged();
}

// ---- geometry ----

bool TAlignGridView::IsNameColumn(int ACol) const
{
    // Names are descriptor 0 and can stand just in the first fixed column. A grid with no
    // descriptor list still shows names there.
    if (ACol != 0 || FGrid.FixedCols() == 0)
        return false;
    const TColList &cols = FGrid.Columns();
    return cols.Count() == 0 || cols.GetItem(0)->Visible;
}

bool TAlignGridView::IsGroupColumn(int ACol) const
{
    const TColList &cols = FGrid.Columns();
    if (cols.Count() < 2 || !cols.GetItem(1)->Visible || FGrid.FixedCols() == 0)
        return false;
    // Groups are descriptor 1. They move from column 1 to column 0 when the names are hidden.
    return ACol == (cols.GetItem(0)->Visible ? 1 : 0);
}

bool TAlignGridView::RowFullySelected(int ARow) const
{
    // The selection has to span from the first residue column to the last one; a block that leaves
    // out a column does not count as selecting the sequence.
    const TGridRect &s = FGrid.Selection();
    return s.Left == FGrid.FixedCols() && s.Right == FGrid.ColCount() - 1 && ARow >= s.Top &&
           ARow <= s.Bottom;
}

void TAlignGridView::CellAt(const QPoint &APoint, int &ACol, int &ARow) const
{
    // Both results stay -1 unless the point lies on a real cell, so callers have to check before
    // using them.
    ACol = ARow = -1;
    if (APoint.x() < 0 || APoint.y() < 0)
        return;
    const int fixedWidth = FixedWidth();
    if (APoint.x() < fixedWidth) {
        int x = 0;
        for (int c = 0; c < FGrid.FixedCols(); ++c) {
            x += ColumnWidth(c);
            if (APoint.x() < x) {
                ACol = c;
                break;
            }
        }
    } else {
        // With LeftCol 21, 120 fixed pixels and columns of 13, x = 150 lies 30 pixels into the
        // scrolled part and gives column 21 + 2 = 23.
        const int c =
            FGrid.LeftCol + (APoint.x() - fixedWidth) / std::max(1, FGrid.DefaultColWidth);
        if (c < FGrid.ColCount())
            ACol = c;
    }
    const int rowHeight = std::max(1, FGrid.DefaultRowHeight);
    const int fixedHeight = FGrid.FixedRows() * rowHeight;
    if (APoint.y() < fixedHeight)
        ARow = APoint.y() / rowHeight;
    else {
        const int r = FGrid.TopRow + (APoint.y() - fixedHeight) / rowHeight;
        if (r < FGrid.RowCount())
            ARow = r;
    }
    // A miss in one direction clears the other too, so a caller may test either value.
    if (ACol < 0)
        ARow = -1;
    if (ARow < 0)
        ACol = -1;
}

QRect TAlignGridView::CellRect(int ACol, int ARow) const
{
    // The reverse of CellAt. Cells scrolled off to the left or above, or lying outside the
    // viewport, give an empty rectangle, which StartNameEdit tests for.
    int x = 0;
    if (ACol < FGrid.FixedCols()) {
        for (int c = 0; c < ACol; ++c)
            x += ColumnWidth(c);
    } else {
        if (ACol < FGrid.LeftCol)
            return {};
        x = FixedWidth() + (ACol - FGrid.LeftCol) * FGrid.DefaultColWidth;
    }
    int y = 0;
    if (ARow >= FGrid.FixedRows()) {
        if (ARow < FGrid.TopRow)
            return {};
        // Scrolled rows start below the fixed ones. With 1 fixed row, TopRow 5 and a height of 16,
        // row 7 starts at (1 + 7 - 5) * 16 = 48.
        y = (FGrid.FixedRows() + ARow - FGrid.TopRow) * FGrid.DefaultRowHeight;
    }
    const QRect r(x, y, ColumnWidth(ACol), FGrid.DefaultRowHeight);
    return r.intersects(viewport()->rect()) ? r : QRect();
}

// ---- site counts ----

void TAlignGridView::RebuildSiteCounts()
{
    const bool dna = FGrid.IsDNA();
    const int sites = FGrid.MaxSeqLength();
    // ReachesFrequency tells DNA from protein by this width, so it has to stay in step with the
    // slots of CountIndex.
    const std::size_t width = dna ? 6 : 22;
    // Starts again from zero for all sites. The pass below reads the whole alignment, which is why
    // it waits for the stale flag and a paint that needs it.
    FGrid.SiteCounts.assign(std::size_t(sites), std::vector<int>(width, 0));
    for (int i = 0; i < FGrid.NoOfSeqs(); ++i) {
        const QString &text = FGrid.SeqText(i);
        for (int j = 0; j < text.size() && j < sites; ++j) {
            const int k = CountIndex(text.at(j).toUpper(), dna);
            if (k > 0)
                ++FGrid.SiteCounts[std::size_t(j)][std::size_t(k)];
        }
    }
    FSiteCountsDirty = false;
}

bool TAlignGridView::ReachesFrequency(QChar AResidue, int ASiteIndex) const
{
    // The counts may be empty or shorter than the present alignment; such a site is not frequent.
    if (FGrid.NoOfSeqs() == 0 || ASiteIndex < 0 || ASiteIndex >= int(FGrid.SiteCounts.size()))
        return false;
    const std::vector<int> &counts = FGrid.SiteCounts[std::size_t(ASiteIndex)];
    // The alphabet comes from the width of the stored counters, so the index fits the counts even
    // if the grid's type has changed since.
    const int k = CountIndex(AResidue.toUpper(), counts.size() == 6);
    const int count = k > 0 && k < int(counts.size()) ? counts[std::size_t(k)] : 0;
    // The share is taken of all sequences, including those too short to reach the site. Two of
    // three give 66.7, rounded to 67, which meets a threshold of 67 but not 68.
    return RoundEven(100.0 * count / FGrid.NoOfSeqs()) >= FGrid.FrequencyThreshold;
}

// ---- drawing ----

void TAlignGridView::paintEvent(QPaintEvent *)
{
    QPainter p(viewport());
    PaintCells(p, viewport()->rect());
}

void TAlignGridView::PaintCells(QPainter &APainter, const QRect &AArea)
{
    // The counts have to be current before any residue is drawn, because DrawResidueCell asks
    // ReachesFrequency for its colours.
    if (FGrid.HighlightFrequent && FSiteCountsDirty)
        RebuildSiteCounts();
    APainter.fillRect(AArea, palette().color(QPalette::Base));
    APainter.setFont(font());
    const int rowHeight = std::max(1, FGrid.DefaultRowHeight);
    const int colWidth = std::max(1, FGrid.DefaultColWidth);
    const int fixedCols = FGrid.FixedCols();
    const int fixedWidth = FixedWidth();
    // Fixed rows come first and the scrolled rows follow directly, so a row's place in this list,
    // not its number, gives its y position.
    std::vector<int> rows;
    for (int r = 0; r < FGrid.FixedRows(); ++r)
        rows.push_back(r);
    for (int r = FGrid.TopRow;
         r < FGrid.RowCount() && (int(rows.size()) * rowHeight) < AArea.bottom() + 1; ++r)
        rows.push_back(r);
    // An empty grid shows its one row of cells across the whole width.
    const int widthCol = FGrid.LeftCol + (AArea.right() - fixedWidth) / colWidth;
    // The column cut by the right edge is included. An empty grid has no limit from ColCount, so
    // its cells run on to the edge.
    const int lastCol = FGrid.IsEmpty() ? widthCol : std::min(FGrid.ColCount() - 1, widthCol);
    for (std::size_t k = 0; k < rows.size(); ++k) {
        const int r = rows[k];
        const int y = int(k) * rowHeight;
        int x = 0;
        // The x position moves on by the column width even where a fixed column is neither names
        // nor groups and nothing is drawn.
        for (int c = 0; c < fixedCols; ++c) {
            const QRect rect(x, y, ColumnWidth(c), rowHeight);
            x += rect.width();
            if (r < FGrid.FixedRows())
                DrawFixedRowCell(APainter, c, rect);
            else if (IsNameColumn(c))
                DrawNameCell(APainter, r, rect, false);
            else if (IsGroupColumn(c))
                DrawNameCell(APainter, r, rect, true);
        }
        for (int c = FGrid.LeftCol; c <= lastCol; ++c) {
            const QRect rect(fixedWidth + (c - FGrid.LeftCol) * colWidth, y, colWidth, rowHeight);
            if (r < FGrid.FixedRows())
                DrawFixedRowCell(APainter, c, rect);
            else
                DrawResidueCell(APainter, c, r, rect);
        }
    }
}

void TAlignGridView::DrawCellLines(QPainter &APainter, const QRect &ARect) const
{
    APainter.setBrush(Qt::NoBrush);
    APainter.setPen(QPen(palette().color(QPalette::Mid), 1));
    // QRect::right() is one less than left plus width, so the far edges are computed here and
    // reduced by one where they are drawn.
    const int l = ARect.left(), t = ARect.top(), r = ARect.left() + ARect.width(),
              b = ARect.top() + ARect.height();
    // Draws just the bottom and right edges. The neighbours above and to the left supply the other
    // two, which keeps the lines between cells one pixel wide.
    const QPoint points[] = {{l, b - 1}, {r - 1, b - 1}, {r - 1, t}};
    APainter.drawPolyline(points, 3);
}

void TAlignGridView::DrawFocusFrame(QPainter &APainter, const QRect &ARect) const
{
    APainter.setBrush(Qt::NoBrush);
    APainter.setPen(QPen(Blue, 1, Qt::DotLine));
    const int l = ARect.left(), t = ARect.top(), r = ARect.left() + ARect.width(),
              b = ARect.top() + ARect.height();
    // Unlike the cell lines this frame is closed, since it has to stand out on all four sides.
    const QPoint points[] = {{l, b - 1}, {r - 1, b - 1}, {r - 1, t}, {l, t}, {l, b - 1}};
    APainter.drawPolyline(points, 5);
}

void TAlignGridView::DrawHeaderFrame(QPainter &APainter, int ACol, const QRect &ARect)
{
    const TColList &cols = FGrid.Columns();
    const TCol *col = cols.Count() > 0 ? cols.GetVisibleItem(ACol) : nullptr;
    const int l = ARect.left(), t = ARect.top(), r = ARect.left() + ARect.width(),
              b = ARect.top() + ARect.height();
    APainter.setBrush(White);
    APainter.setPen(Black);
    // SortOrder 0 shows no arrow, 1 an arrow pointing up, and any other value one pointing down.
    if (col && col->SortOrder != 0) {
        QPolygon arrow;
        if (col->SortOrder == 1)
            arrow << QPoint(r - 14, b - 6) << QPoint(r - 6, b - 6) << QPoint(r - 10, t + 6);
        else
            arrow << QPoint(r - 14, t + 6) << QPoint(r - 6, t + 6) << QPoint(r - 10, b - 6);
        APainter.drawPolygon(arrow);
    }
    // A pressed header looks sunk: its top and left edges turn from white to silver and the silver
    // edges at the bottom and right are left out.
    const bool pressed = col && col->Pressed;
    APainter.setBrush(Qt::NoBrush);
    APainter.setPen(QPen(pressed ? Silver : White, 2));
    APainter.drawLine(l + 1, t, r - 1, t);
    APainter.setPen(QPen(pressed ? Silver : White, 1));
    APainter.drawLine(l, t, l, b);
    if (!pressed) {
        APainter.setPen(QPen(Silver, 2));
        APainter.drawLine(l, b - 1, r - 1, b - 1);
        APainter.drawLine(r - 1, t, r - 1, b - 1);
    }
}

void TAlignGridView::DrawFixedRowCell(QPainter &APainter, int ACol, const QRect &ARect)
{
    const bool descriptor = ACol < FGrid.FixedCols();
    QString text;
    const QFontMetrics metrics(font());
    int x = ARect.left() + 2;
    if (descriptor) {
        const TColList &cols = FGrid.Columns();
        if (const TCol *col = cols.Count() > 0 ? cols.GetVisibleItem(ACol) : nullptr)
            text = col->Caption;
    } else {
        text = FGrid.FixedRowText(ACol);
        // Centres the site label, rounding each half by itself: a cell of 13 and a text of 6 put
        // the text 6 - 3 = 3 pixels in.
        x = ARect.left() + RoundEven(ARect.width() / 2.0) -
            RoundEven(metrics.horizontalAdvance(text) / 2.0);
    }
    APainter.fillRect(ARect, palette().color(QPalette::Button));
    APainter.setPen(palette().color(QPalette::ButtonText));
    // drawText takes the baseline, so the ascent is added to the top of the text.
    APainter.drawText(x, ARect.top() + 2 + metrics.ascent(), text);
    if (descriptor)
        DrawHeaderFrame(APainter, ACol, ARect);
    else
        DrawCellLines(APainter, ARect);
}

void TAlignGridView::DrawNameCell(QPainter &APainter, int ARow, const QRect &ARect, bool AGroup)
{
    const TSequence *seq = FGrid.GetSequence(ARow - FGrid.FixedRows());
    // A row without a sequence, as in an empty grid, gets a blank cell instead of a number and a
    // name.
    if (!seq) {
        APainter.fillRect(ARect, palette().color(QPalette::Light));
        DrawCellLines(APainter, ARect);
        return;
    }
    // The number is the grid row itself, so with one header row the first sequence is shown as 1.
    const QString text =
        AGroup ? seq->GroupName : QString::number(ARow) + QStringLiteral(". ") + seq->SeqName;
    const bool full = RowFullySelected(ARow);
    APainter.fillRect(ARect, palette().color(full ? QPalette::Light : QPalette::Button));
    APainter.setPen(full ? Navy : Black);
    const QFontMetrics metrics(font());
    APainter.save();
    // Long names are cut one pixel short of the right and bottom edges, where the cell lines go.
    // IntersectClip keeps a clip the painter already has, and restore removes this one.
    APainter.setClipRect(ARect.adjusted(0, 0, -1, -1), Qt::IntersectClip);
    APainter.drawText(ARect.left() + 2, ARect.top() + (AGroup ? 4 : 2) + metrics.ascent(), text);
    APainter.restore();
    DrawCellLines(APainter, ARect);
}

const QPixmap &TAlignGridView::CellImage(QChar AText, QRgb AFore, QRgb ABack)
{
    // Packs the character into the top 16 bits, then 24 bits of letter colour and 24 of
    // background; a black A on white is 0x0041000000FFFFFF. Font and cell size are not part of the
    // key, so the cache has to be cleared when either changes.
    const quint64 key = (quint64(AText.unicode()) << 48) | (quint64(AFore & 0xFFFFFF) << 24) |
                        quint64(ABack & 0xFFFFFF);
    auto found = FCellCache.constFind(key);
    if (found != FCellCache.constEnd())
        return *found;
    const int w = std::max(1, FGrid.DefaultColWidth), h = std::max(1, FGrid.DefaultRowHeight);
    QPixmap image(w, h);
    image.fill(QColor::fromRgb(ABack));
    // A null character gives a plain block of the background colour.
    if (!AText.isNull()) {
        QPainter p(&image);
        p.setFont(font());
        p.setPen(QColor::fromRgb(AFore));
        const QFontMetrics metrics(font());
        const QString letter(AText);
        const int x = RoundEven((w - metrics.horizontalAdvance(letter)) / 2.0);
        const int y = RoundEven((h - metrics.height()) / 2.0);
        p.drawText(x, y + metrics.ascent(), letter);
    }
    // The reference points into the cache, so callers should draw from it at once and not keep it
    // across another call.
    return *FCellCache.insert(key, image);
}

void TAlignGridView::DrawResidueCell(QPainter &APainter, int ACol, int ARow, const QRect &ARect)
{
    const int seqIndex = ARow - FGrid.FixedRows();
    const bool selected = FGrid.CellSelected(ACol, ARow);
    const bool current = ACol == FGrid.Col() && ARow == FGrid.Row();
    const TSequence *seq = FGrid.GetSequence(seqIndex);
    // There is no sequence behind the cells of an empty grid; they get a plain fill and a frame.
    if (!seq) {
        APainter.fillRect(ARect, selected ? Red : Cream);
        DrawFocusFrame(APainter, ARect);
        return;
    }
    const bool editingNames = NameEditorVisible();
    const bool enabled = isEnabled();
    // Sites count from 1 and text positions from 0. With two fixed columns, column 2 is site 1 and
    // its letter is at position 0.
    const int site = ACol - FGrid.FixedCols() + 1;
    const QString &text = seq->SeqData();
    // Past the end of the sequence. With ForceAlignment the cells up to the longest sequence show
    // a gap sign, which is drawn but not stored in the data; otherwise they stay white.
    if (site > text.size()) {
        if (FGrid.ForceAlignment && site <= FGrid.MaxSeqLength())
            APainter.drawPixmap(ARect.topLeft(),
                                selected
                                    ? CellImage(QLatin1Char('-'), White.rgb(), MediumGrey.rgb())
                                    : CellImage(QLatin1Char('-'), MediumGrey.rgb(), White.rgb()));
        else
            APainter.fillRect(ARect, White);
        if (current)
            DrawFocusFrame(APainter, ARect);
        return;
    }
    const QChar c = text.at(site - 1);
    // Can be true just while HighlightFrequent is on, which the background choice below depends
    // on.
    const bool frequent = FGrid.HighlightFrequent && ReachesFrequency(c, site - 1);
    const bool dna = FGrid.IsDNA();
    // ShowBGColor is compared with frequent so that frequent residues get the opposite of the
    // general setting: with backgrounds on they turn white, with backgrounds off they alone are
    // coloured, or black when ShowColor is off. Selection and a disabled view come first, except
    // while a name is being edited.
    QColor back;
    if ((!enabled || selected) && !editingNames)
        back = Yellow;
    else if (editingNames && selected)
        back = White;
    else if (FGrid.ShowColor)
        back = FGrid.ShowBGColor != frequent
                   ? ColorOfWord(dna ? NucleotideBackColor(c) : AminoAcidBackColor(c))
                   : White;
    else
        back = FGrid.ShowBGColor != frequent ? Black : White;
    bool coloured = back != White;
    // Marks apply over the normal colours just outside the selection. The marked site comes before
    // a search hit, so a site that is both shows aqua.
    if (enabled && !selected) {
        if (site == seq->MarkedSite) {
            back = Aqua;
            coloured = true;
        } else if (FGrid.HighlightSearchBox && !FGrid.SearchMotif.isEmpty() &&
                   FGrid.MotifCoversSite(seqIndex, site)) {
            back = Yellow;
            coloured = true;
        }
    }
    // In a selection the marks move from the background to the letter: the marked site is aqua and
    // a search hit grey, both on yellow, while other residues are red on pale yellow. Elsewhere a
    // coloured cell takes a black letter, and a white one the residue's own font colour.
    QColor fore;
    if (!enabled)
        fore = Grey;
    else if (selected && !editingNames) {
        if (site == seq->MarkedSite)
            fore = Aqua;
        else if (FGrid.HighlightSearchBox && !FGrid.SearchMotif.isEmpty() &&
                 FGrid.MotifCoversSite(seqIndex, site))
            fore = Grey;
        else {
            fore = Red;
            back = PaleYellow;
        }
    } else if (!FGrid.ShowColor)
        fore = back == Black ? White : Black;
    else
        fore = coloured ? Black : ColorOfWord(dna ? NucleotideFontColor(c) : AminoAcidFontColor(c));
    APainter.drawPixmap(ARect.topLeft(), CellImage(c, fore.rgb(), back.rgb()));
    if (current)
        DrawFocusFrame(APainter, ARect);
}

// ---- name editor ----

bool TAlignGridView::NameEditorVisible() const
{
    return FNameEditor && FNameEditor->isVisible();
}

void TAlignGridView::EditSequenceName(int AIndex)
{
    StartNameEdit(AIndex, false);
}
void TAlignGridView::EditGroupName(int AIndex)
{
    StartNameEdit(AIndex, true);
}

void TAlignGridView::StartNameEdit(int AIndex, bool AGroup)
{
    const TSequence *seq = FGrid.GetSequence(AIndex);
    // Names are changed just with EditEnabled; permission to align is not enough.
    if (!seq || !FGrid.EditEnabled)
        return;
    int col = 0;
    for (int c = 0; c < FGrid.FixedCols(); ++c)
        if (AGroup ? IsGroupColumn(c) : IsNameColumn(c))
            col = c;
    const int row = AIndex + FGrid.FixedRows();
    // Scrolls the row into view first. SyncScrollBars may then limit TopRow, so the cell rectangle
    // has to be asked for afterwards.
    if (row < FGrid.TopRow || row >= FGrid.TopRow + FGrid.VisibleRowCount) {
        FGrid.TopRow = row;
        SyncScrollBars();
    }
    QRect rect = CellRect(col, row);
    if (rect.isEmpty())
        return;
    // EndNameEdit stores the text under this index and kind, so the sequences must not be
    // reordered while the editor is open.
    FEditIndex = AIndex;
    FEditGroup = AGroup;
    FNameEditor->setFont(font());
    FNameEditor->setGeometry(rect);
    FNameEditor->setText(AGroup ? seq->GroupName : seq->SeqName);
    FNameEditor->selectAll();
    FNameEditor->show();
    FNameEditor->setFocus();
    FGrid.NameEditorFocused = true;
    viewport()->update();
}

bool TAlignGridView::EndNameEdit()
{
    // Returns true when there is nothing left to edit. False means that the grid refused the text
    // and the editor is still open; mousePressEvent then drops the click.
    if (!NameEditorVisible())
        return true;
    int selStart = 0, selLength = 0;
    const QString text = FNameEditor->text();
    const bool accepted = FEditGroup
                              ? FGrid.AcceptGroupNameEdit(FEditIndex, text, selStart, selLength)
                              : FGrid.AcceptNameEdit(FEditIndex, text, selStart, selLength);
    if (!accepted) {
        // The grid has filled in the part of the text it objects to, which is selected for the
        // user to correct.
        FNameEditor->setFocus();
        FNameEditor->setSelection(selStart, selLength);
        return false;
    }
    FGrid.NameEditorFocused = false;
    FNameEditor->hide();
    setFocus();
    Changed();
    return true;
}

bool TAlignGridView::eventFilter(QObject *AWatched, QEvent *AEvent)
{
    if (AWatched == FNameEditor) {
        // Enter stores the text and Escape drops it. Returning true keeps these keys from the line
        // edit itself; other events pass through.
        if (AEvent->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(AEvent)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                EndNameEdit();
                return true;
            }
            if (key == Qt::Key_Escape) {
                FGrid.NameEditorFocused = false;
                FNameEditor->hide();
                setFocus();
                viewport()->update();
                return true;
            }
        } else if (AEvent->type() == QEvent::FocusIn)
            FGrid.NameEditorFocused = true;
        else if (AEvent->type() == QEvent::FocusOut)
            FGrid.NameEditorFocused = false;
    }
    return QAbstractScrollArea::eventFilter(AWatched, AEvent);
}

// ---- mouse ----

void TAlignGridView::MoveCurrentCell(int ACol, int ARow, bool AExtend)
{
    // Extending leaves the view's own anchor, FAnchorCol and FAnchorRow, where it is; a plain move
    // sets it to the new cell. Whole rows and columns are extended from the grid's separate
    // AnchorRow and AnchorCol.
    if (AExtend && FGrid.RangeSelect) {
        FGrid.SetCurrentCell(ACol, ARow);
        // The position is read back from the grid, so the selection ends at the cell it really
        // took, not at the one requested.
        const int col = FGrid.Col(), row = FGrid.Row();
        FGrid.SetGridSelection({FAnchorCol, FAnchorRow, col, row});
    } else {
        FGrid.SetCurrentCell(ACol, ARow);
        FAnchorCol = FGrid.Col();
        FAnchorRow = FGrid.Row();
    }
    ScrollToCurrent();
}

void TAlignGridView::ScrollToCurrent()
{
    // Scrolls no further than needed. With LeftCol 1 and 30 visible columns, moving to column 31
    // sets LeftCol to 31 - 30 + 1 = 2. The scroll bars follow at the next SyncScrollBars.
    if (FGrid.Col() >= FGrid.FixedCols()) {
        if (FGrid.Col() < FGrid.LeftCol)
            FGrid.LeftCol = FGrid.Col();
        else if (FGrid.Col() >= FGrid.LeftCol + FGrid.VisibleColCount)
            FGrid.LeftCol = FGrid.Col() - FGrid.VisibleColCount + 1;
    }
    if (FGrid.Row() >= FGrid.FixedRows()) {
        if (FGrid.Row() < FGrid.TopRow)
            FGrid.TopRow = FGrid.Row();
        else if (FGrid.Row() >= FGrid.TopRow + FGrid.VisibleRowCount)
            FGrid.TopRow = FGrid.Row() - FGrid.VisibleRowCount + 1;
    }
}

void TAlignGridView::PlatformMouseDown(int ACol, int ARow, bool AShift)
{
    // Presses on the fixed cells do nothing of their own.
    if (ACol < FGrid.FixedCols() || ARow < FGrid.FixedRows())
        return;
    MoveCurrentCell(ACol, ARow, AShift);
}

void TAlignGridView::mousePressEvent(QMouseEvent *AEvent)
{
    // Runs before all checks, so the window hears of a press even on an empty grid.
    if (OnGridMouseDown)
        OnGridMouseDown();
    if (FGrid.IsEmpty())
        return;
    // A refused name keeps its editor, and the press must not move the current cell away from it.
    if (NameEditorVisible() && !EndNameEdit())
        return;
    setFocus();
    int c, r;
    CellAt(AEvent->position().toPoint(), c, r);
    if (c < 0 || r < 0)
        return;
    const Qt::KeyboardModifiers mods =
        AEvent->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    const bool left = AEvent->button() == Qt::LeftButton;
    const bool sequenceRow = r >= 1 && r <= FGrid.NoOfSeqs();
    // A copy from before the press, since the calls below change the selection.
    const TGridRect sel = FGrid.Selection();
    // Ctrl with a click makes the cell current first, because MarkSite takes no position and works
    // from the grid's state.
    if (left && mods == Qt::ControlModifier) {
        PlatformMouseDown(c, r, false);
        if (c > 0 && r >= FGrid.FixedRows() && c >= FGrid.FixedCols())
            FGrid.MarkSite();
    } else if (left && mods == Qt::ShiftModifier) {
        // Shift on a name extends a selection of whole sequences from the anchor in either
        // direction: with the anchor at row 5, a press on row 2 selects rows 2 to 5. Without such
        // a selection it selects just the pressed row.
        if (IsDescriptorColumn(c) && sequenceRow) {
            if (FGrid.SequencesSelected() && FGrid.AnchorRow > 0 && FGrid.RangeSelect)
                FGrid.SetGridSelection({sel.Left, std::min(FGrid.AnchorRow, r), sel.Right,
                                        std::max(FGrid.AnchorRow, r)});
            else
                FGrid.SelectSequenceRow(r - 1);
        } else if (r == 0 && c > 0 && FGrid.AnchorCol > 0 && c >= FGrid.FixedCols()) {
            // The same for the header row: existing site columns are extended from AnchorCol, and
            // any other selection is replaced by the pressed column.
            if (FGrid.ColumnsSelected())
                FGrid.SetGridSelection({std::min(FGrid.AnchorCol, c), sel.Top,
                                        std::max(FGrid.AnchorCol, c), sel.Bottom});
            else
                FGrid.SelectSiteColumn(c);
        } else
            PlatformMouseDown(c, r, true);
    } else if (left && mods == Qt::NoModifier) {
        // With one fixed column this limit also admits the column just after the longest sequence.
        if (r == 0 && c >= FGrid.FixedCols() && c <= FGrid.MaxSeqLength() + 1)
            FGrid.SelectSiteColumn(c);
        else if (IsDescriptorColumn(c) && r >= 1) {
            // A press inside the selected sequences does not select the row anew. It makes that
            // row current and the anchor for a later Shift press.
            if (FGrid.SequencesSelected() && r >= sel.Top && r <= sel.Bottom) {
                FGrid.SetCurrentCell(FGrid.LeftCol, r);
                FGrid.AnchorCol = FGrid.LeftCol;
                FGrid.AnchorRow = r;
            } else
                FGrid.SelectSequenceRow(r - 1);
        } else
            PlatformMouseDown(c, r, false);
    } else if (AEvent->button() == Qt::LeftButton)
        PlatformMouseDown(c, r, false);
    // Other buttons leave the current cell and the selection to the window,
    // which opens its menu over them.
    if (OnMouseDown)
        OnMouseDown(AEvent);
    Changed();
}

void TAlignGridView::mouseDoubleClickEvent(QMouseEvent *AEvent)
{
    if (OnGridMouseDown)
        OnGridMouseDown();
    if (FGrid.IsEmpty() || AEvent->button() != Qt::LeftButton)
        return;
    int c, r;
    CellAt(AEvent->position().toPoint(), c, r);
    // The lower bound also rejects the -1 that CellAt gives for a miss.
    if (r < 1 || r > FGrid.NoOfSeqs() || !FGrid.EditEnabled)
        return;
    if (IsNameColumn(c))
        EditSequenceName(r - 1);
    else if (IsGroupColumn(c))
        EditGroupName(r - 1);
}

void TAlignGridView::mouseMoveEvent(QMouseEvent *AEvent)
{
    // The window sees the move first; by returning true it takes the event over, and no selection
    // is dragged.
    if (OnMouseMove && OnMouseMove(AEvent))
        return;
    // Dragging never extends a selection by itself; only a column selection
    // follows the mouse.
    if (AEvent->buttons() != Qt::LeftButton || AEvent->modifiers() != Qt::NoModifier ||
        !FGrid.RangeSelect || !FGrid.ColumnsSelected())
        return;
    int c, r;
    const QPoint at = AEvent->position().toPoint();
    // Points beyond the right edge or above the top are pulled back inside, so that a drag leaving
    // the view still finds a column.
    CellAt(QPoint(std::min(at.x(), viewport()->width() - 1), std::max(at.y(), 0)), c, r);
    // Beyond the right edge the view scrolls one column for each move event. Over the fixed
    // columns it scrolls back by one, and the new first column becomes the end of the selection.
    if (at.x() >= viewport()->width() &&
        FGrid.LeftCol + FGrid.VisibleColCount - 1 <= FGrid.MaxSeqLength())
        ++FGrid.LeftCol;
    else if (c >= 0 && c < FGrid.LeftCol && FGrid.LeftCol > FGrid.FixedCols()) {
        --FGrid.LeftCol;
        c = FGrid.LeftCol;
    }
    // Also filters out a miss, where c is -1. The selection then runs between the anchor and the
    // mouse in either direction and keeps its rows.
    if (c - FGrid.FixedCols() >= 0 && c - FGrid.FixedCols() <= FGrid.MaxSeqLength()) {
        const TGridRect sel = FGrid.Selection();
        FGrid.SetGridSelection(
            {std::min(FGrid.AnchorCol, c), sel.Top, std::max(FGrid.AnchorCol, c), sel.Bottom});
    }
    Changed();
}

void TAlignGridView::mouseReleaseEvent(QMouseEvent *AEvent)
{
    AEvent->accept();
    if (OnMouseUp)
        OnMouseUp(AEvent);
}

// ---- keys ----

bool TAlignGridView::PlatformKeyDown(int AKey, Qt::KeyboardModifiers AModifiers)
{
    const bool extend = AModifiers & Qt::ShiftModifier;
    const bool ctrl = AModifiers & Qt::ControlModifier;
    // The new position is not limited here: Page Up from row 3 with 20 visible rows asks for row
    // -17. It goes to SetCurrentCell as it is.
    int col = FGrid.Col(), row = FGrid.Row();
    switch (AKey) {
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
        row -= FGrid.VisibleRowCount;
        break;
    case Qt::Key_PageDown:
        row += FGrid.VisibleRowCount;
        break;
    case Qt::Key_Home:
        col = FGrid.FixedCols();
        if (ctrl)
            row = FGrid.FixedRows();
        break;
    case Qt::Key_End:
        col = FGrid.ColCount() - 1;
        if (ctrl)
            row = FGrid.RowCount() - 1;
        break;
    default:
        // Tells keyPressEvent that the key may still be typed text.
        return false;
    }
    MoveCurrentCell(col, row, extend);
    return true;
}

bool TAlignGridView::CtrlKey(int AKey)
{
    const TGridRect s = FGrid.Selection();
    const int cols = FGrid.VisibleColCount, rows = FGrid.VisibleRowCount;
    const int fixedCols = FGrid.FixedCols();
    switch (AKey) {
    case Qt::Key_Left:
        // Without whole columns selected the key falls through to PlatformKeyDown, which moves the
        // current cell by one.
        if (!FGrid.ColumnsSelected())
            return false;
        if (s.Left > fixedCols) {
            // Moves one page and narrows the block to a single column: columns 40 to 45 with 30
            // visible become column 10. At the left edge nothing changes, but the key still counts
            // as used.
            const int c = std::max(fixedCols, s.Left - cols);
            FGrid.SetGridSelection({c, s.Top, c, s.Bottom});
        }
        return true;
    case Qt::Key_Right:
        if (!FGrid.ColumnsSelected())
            return false;
        if (s.Right < FGrid.ColumnOfSite(FGrid.MaxSeqLength())) {
            // The page is measured from the left end of the block, not the right, and stops at the
            // last site.
            const int c = std::min(FGrid.ColumnOfSite(FGrid.MaxSeqLength()), s.Left + cols);
            FGrid.SetGridSelection({c, s.Top, c, s.Bottom});
        }
        return true;
    case Qt::Key_Up:
        if (!FGrid.SequencesSelected())
            return false;
        if (s.Top > 1) {
            // Sequences page like columns: the block shrinks to one row, a page up from its top
            // but not above row 1, the first sequence.
            const int r = std::max(1, s.Top - rows);
            FGrid.SetGridSelection({s.Left, r, s.Right, r});
        }
        return true;
    case Qt::Key_Down:
        if (!FGrid.SequencesSelected())
            return false;
        if (s.Bottom < FGrid.NoOfSeqs()) {
            const int r = std::min(FGrid.NoOfSeqs(), s.Top + rows);
            FGrid.SetGridSelection({s.Left, r, s.Right, r});
        }
        return true;
    case Qt::Key_Delete:
        FGrid.DeleteGaps();
        return true;
    default:
        return false;
    }
}

void TAlignGridView::PageAfterCtrl(int AKey)
{
    // Read after CtrlKey has moved the selection; the view now follows it in whole pages. Both
    // loops need a page of at least 1 to end, which SyncScrollBars provides.
    const TGridRect s = FGrid.Selection();
    if ((AKey == Qt::Key_Left || AKey == Qt::Key_Right) && FGrid.ColumnsSelected()) {
        const int n = FGrid.VisibleColCount, last = FGrid.ColumnOfSite(FGrid.MaxSeqLength());
        int b = FGrid.LeftCol;
        while (s.Left < b) {
            // Another page back would pass the start, so the view goes to the first residue
            // column. From 61 with pages of 30, a selection at column 10 takes the view to 31 and
            // then 1.
            if (n >= b) {
                b = FGrid.FixedCols();
                break;
            }
            b -= n;
        }
        while (s.Left >= b + n) {
            // Near the end the last page is shown full: from 61 with pages of 30 and last column
            // 100, a selection at 95 gives 100 - 30 + 1 = 71.
            if (b + 2 * n >= last) {
                b = last - n + 1;
                break;
            }
            b += n;
        }
        // An alignment shorter than a page can make b zero or negative, so it is limited to the
        // first residue column.
        FGrid.LeftCol = std::max(FGrid.FixedCols(), b);
    } else if ((AKey == Qt::Key_Up || AKey == Qt::Key_Down) && FGrid.SequencesSelected()) {
        const int n = FGrid.VisibleRowCount, last = FGrid.NoOfSeqs();
        int b = FGrid.TopRow;
        while (s.Top < b) {
            if (n >= b) {
                b = 1;
                break;
            }
            b -= n;
        }
        // Same steps as for the columns, with the last sequence as the end.
        while (s.Top >= b + n) {
            if (b + 2 * n >= last) {
                b = last - n + 1;
                break;
            }
            b += n;
        }
        FGrid.TopRow = std::max(FGrid.FixedRows(), b);
    }
}

bool TAlignGridView::PlainKey(int AKey)
{
    // A copy from before the key; the scroll corrections below work from these old edges plus or
    // minus one. A false result passes the key on to PlatformKeyDown.
    const TGridRect s = FGrid.Selection();
    const int seq = FGrid.Row() - FGrid.FixedRows();
    const int site = FGrid.Col() - FGrid.FixedCols() + 1;
    const int lastSiteCol = FGrid.ColumnOfSite(FGrid.MaxSeqLength());
    switch (AKey) {
    case Qt::Key_Backspace: {
        // Backspace works on a single cell and needs a residue column to its left.
        if (FGrid.SitesSelected() || FGrid.Col() <= FGrid.FixedCols())
            return false;
        const QString &text = FGrid.SeqText(seq);
        // The letter removed is the one before the current cell. At site 5 that is site 4, at
        // position 3 of the text, hence site - 2.
        const bool gapBefore =
            site - 1 >= 1 && site - 1 <= text.size() && text.at(site - 2) == QLatin1Char('-');
        // With just AlignEnabled a gap may be removed but a letter may not, so the sequence itself
        // stays unchanged.
        if (!(FGrid.EditEnabled || (FGrid.AlignEnabled && gapBefore)))
            return false;
        // Beyond the end of the sequence there is nothing to delete and the cell just moves left.
        if (site - 1 <= text.size()) {
            FGrid.DeleteText(seq, site - 1, 1);
        }
        FGrid.SetCurrentCell(FGrid.Col() - 1, FGrid.Row());
        FGrid.UpdateColCount();
        ScrollToCurrent();
        return true;
    }
    case Qt::Key_Escape:
        if (FGrid.SequencesSelected() || FGrid.SitesSelected())
            FGrid.CollapseSelection();
        return true;
    case Qt::Key_Left:
        if (FGrid.ColumnsSelected()) {
            // The block moves as a whole and keeps its width; at the edge the key is used up
            // without effect.
            if (s.Left > FGrid.FixedCols()) {
                FGrid.SetGridSelection({s.Left - 1, s.Top, s.Right - 1, s.Bottom});
                if (FGrid.LeftCol > s.Left - 1)
                    FGrid.LeftCol = s.Left - 1;
            }
            return true;
        }
        if (FGrid.SequencesSelected()) {
            // With whole sequences selected, Left goes to the last visible column and Right,
            // below, to the first. Up and Down do the same with rows when columns are selected.
            FGrid.SetCurrentCell(FGrid.LeftCol + FGrid.VisibleColCount - 1, FGrid.Row());
            return true;
        }
        return false;
    case Qt::Key_Right:
        if (FGrid.ColumnsSelected()) {
            if (s.Right < lastSiteCol) {
                FGrid.SetGridSelection({s.Left + 1, s.Top, s.Right + 1, s.Bottom});
                // Scrolls just far enough to show the new right edge: with LeftCol 1, 30 visible
                // columns and an old right edge of 30, LeftCol becomes 2.
                if (s.Right + 1 >= FGrid.LeftCol + FGrid.VisibleColCount)
                    FGrid.LeftCol = s.Right + 1 - FGrid.VisibleColCount + 1;
            }
            return true;
        }
        if (FGrid.SequencesSelected()) {
            FGrid.SetCurrentCell(FGrid.LeftCol, FGrid.Row());
            return true;
        }
        return false;
    case Qt::Key_Up:
        if (FGrid.SequencesSelected()) {
            if (s.Top > 1) {
                FGrid.SetGridSelection({s.Left, s.Top - 1, s.Right, s.Bottom - 1});
                if (FGrid.TopRow > s.Top - 1)
                    FGrid.TopRow = s.Top - 1;
            }
            return true;
        }
        if (FGrid.ColumnsSelected()) {
            FGrid.SetCurrentCell(FGrid.Col(), FGrid.TopRow + FGrid.VisibleRowCount - 1);
            return true;
        }
        return false;
    case Qt::Key_Down:
        if (FGrid.SequencesSelected()) {
            // Rows of sequences run from 1 to NoOfSeqs, so the block stops when its lower edge
            // reaches the last one.
            if (s.Bottom < FGrid.NoOfSeqs()) {
                FGrid.SetGridSelection({s.Left, s.Top + 1, s.Right, s.Bottom + 1});
                if (s.Bottom + 1 >= FGrid.TopRow + FGrid.VisibleRowCount)
                    FGrid.TopRow = s.Bottom + 1 - FGrid.VisibleRowCount + 1;
            }
            return true;
        }
        if (FGrid.ColumnsSelected()) {
            FGrid.SetCurrentCell(FGrid.Col(), FGrid.TopRow);
            return true;
        }
        return false;
    case Qt::Key_Delete:
        // The key is used up here even when editing is off, so it does not go on to gap removal
        // for whole sequences.
        if (FGrid.SequencesSelected()) {
            if (FGrid.EditEnabled)
                FGrid.DeleteSelection();
            return true;
        }
        if (NameEditorVisible())
            return false;
        // Full editing deletes the selection whatever it holds; with alignment rights alone just
        // the gaps go.
        if (FGrid.EditEnabled)
            FGrid.DeleteSelection();
        else if (FGrid.AlignEnabled)
            FGrid.DeleteGaps();
        else
            return false;
        return true;
    default:
        return false;
    }
}

void TAlignGridView::keyPressEvent(QKeyEvent *AEvent)
{
    const int key = AEvent->key();
    const Qt::KeyboardModifiers mods =
        AEvent->modifiers() &
        (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    // The window is told of the key first, even when the grid is empty or does not use it.
    if (OnKeyDown)
        OnKeyDown(key, mods);
    if (FGrid.IsEmpty()) {
        // Typing into an empty grid belongs to the window.
        AEvent->ignore();
        return;
    }
    bool handled = false;
    if (mods == Qt::AltModifier) {
        switch (key) {
        case Qt::Key_Left:
            FGrid.MoveLeft();
            handled = true;
            break;
        case Qt::Key_Right:
            FGrid.MoveRight();
            handled = true;
            break;
        case Qt::Key_Up:
            FGrid.MoveSequencesUp();
            handled = true;
            break;
        case Qt::Key_Down:
            FGrid.MoveSequencesDown();
            handled = true;
            break;
        default:
            break;
        }
    } else if (mods & Qt::ShiftModifier) {
        // Any combination with Shift comes here, so Ctrl+Shift+End extends the selection to the
        // last cell.
        handled = PlatformKeyDown(key, mods);
    } else if (mods == Qt::ControlModifier) {
        // CtrlKey acts on selected rows or columns and gets the first try; the plain cell movement
        // follows if it declines. The view is paged after either.
        handled = CtrlKey(key) || PlatformKeyDown(key, mods);
        PageAfterCtrl(key);
    } else if (mods == Qt::NoModifier) {
        handled = PlainKey(key) || PlatformKeyDown(key, mods);
    }
    const QString text = AEvent->text();
    // Shift is allowed so that capitals can be typed. The size and print tests keep out control
    // characters such as that of Backspace.
    if (!handled && !(mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) &&
        text.size() == 1 && text.at(0).isPrint()) {
        KeyPress(text.at(0));
        handled = true;
    }
    if (!handled) {
        // Leaves the key to the parent widget, where menus and shortcuts of the window can use it.
        AEvent->ignore();
        return;
    }
    Changed();
}

void TAlignGridView::KeyPress(QChar AKey)
{
    if (FGrid.IsEmpty())
        return;
    // Space is a second way to type a gap. Gaps need just AlignEnabled, while letters need
    // EditEnabled.
    if (AKey == QLatin1Char('-') || AKey == QLatin1Char(' ')) {
        if (FGrid.AlignEnabled) {
            FGrid.InsertGaps();
        }
        return;
    }
    // Characters outside the alphabet are dropped silently; the refusal message is meant for
    // letters that would otherwise fit.
    if (!TAlignGrid::IsGridLetter(AKey, FGrid.IsDNA()))
        return;
    if (!FGrid.EditEnabled) {
        emit EditRefused(QStringLiteral("Edit disabled."));
        return;
    }
    const int seq = FGrid.Row() - FGrid.FixedRows();
    const int site = FGrid.Col() - FGrid.FixedCols() + 1;
    // The sequence index counts from 0 and the site from 1. The column count is renewed before the
    // cell moves, since the sequence may now need one more column.
    FGrid.InsertText(seq, site, QString(AKey));
    FGrid.UpdateColCount();
    // Steps right but no further than the cell after the last letter: a sequence now 10 long lets
    // the cell go to site 11, ready for the next letter.
    const int next = std::min(FGrid.Col() + 1, FGrid.ColumnOfSite(FGrid.SequenceLength(seq) + 1));
    FGrid.SetCurrentCell(next, FGrid.Row());
    // A later Shift selection starts from the cell after the typed letter, not from where typing
    // began.
    FAnchorCol = FGrid.Col();
    FAnchorRow = FGrid.Row();
    ScrollToCurrent();
    viewport()->update();
}
