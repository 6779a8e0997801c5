/*
 * Keeps a scroll position over a canvas of any size, and shows and edits a cached picture of it.
 * Bar moves, key presses and drags all end in ScrollCanvasBy, which clamps the step, stores the
 * position, tells the listener, sets the bars and shifts the pixels already on screen. Changes of
 * canvas size, window size or placement go through UpdateScrollBars instead, which clamps again
 * and rebuilds the bar ranges. Both raise FSettingBars while they write to the bars, so that the
 * bars do not scroll the canvas in return. Painting fills the margins first and then leaves the
 * canvas to PaintCanvas.
 */
#include "treecontrol/ui/VirtualScrollBox.h"

#include "foundation/VexaFormat.h"
#include "treecontrol/ui/TreeGeometry.h"
#include "treecontrol/ui/TreeImageOutput.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <cmath>

namespace {

// Halves go to the even neighbour: 0.5 gives 0, 1.5 gives 2 and 2.5 gives 2.
int Round(double AValue)
{
    return int(RoundHalfToEven(AValue));
}

constexpr int ScrollBarReach = 30000;

} // namespace

int VirtualScroll::ClampPosition(int APosition, int ACanvasExtent, int AWindowExtent,
                                 TBoxPlacement APlacement)
{
    int m = 0;
    // m is the spare window space, which only a centred, non-empty canvas that fits the window has
    // to share out.
    if (!(APlacement == bpLeftTop || ACanvasExtent == 0 || AWindowExtent < ACanvasExtent))
        m = AWindowExtent - ACanvasExtent;
    // The lower bound is applied last because it must win when the canvas is smaller than the
    // window. A canvas of 100 in a window of 300 has the upper bound -200; centred, m is 200 and
    // the result is -100, while at left top m is 0 and the result is 0. A canvas of 1000 in that
    // window allows 0 to 700.
    return std::max(std::min(APosition, ACanvasExtent - AWindowExtent), -(m / 2));
}

// The longer side sets one factor for both bars: 120000 by 5000 gives 0.25. It is above zero even
// for an empty canvas, so positions can be divided by it.
double VirtualScroll::ScrollScaleFor(int ACanvasWidth, int ACanvasHeight)
{
    const int extent = std::max(ACanvasWidth, ACanvasHeight);
    return extent <= ScrollBarReach ? 1.0 : double(ScrollBarReach) / extent;
}

QString PixelFormatName(int AFormat)
{
    static const char *names[] = {"Device", "Single bit", "4 bit",  "8 bit", "15 bit",
                                  "16 bit", "24 bit",     "32 bit", "Custom"};
    if (AFormat < 0 || AFormat > 8)
        return QString();
    return QString::fromLatin1(names[AFormat]);
}

TVirtualScrollBox::TVirtualScrollBox(QWidget *AParent) : QAbstractScrollArea(AParent)
{
    BackgroundColor = palette().color(QPalette::Dark);
    resize(150, 250);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

void TVirtualScrollBox::SetAutoScroll(bool AValue)
{
    if (FAutoScroll == AValue)
        return;
    // Set before the bars are touched, since scrollContentsBy and UpdateScrollBars both test it.
    FAutoScroll = AValue;
    if (!AValue) {
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        StorePosition(0, 0);
    } else {
        setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        UpdateScrollBars();
    }
}

void TVirtualScrollBox::SetBoxPlacement(TBoxPlacement AValue)
{
    FBoxPlacement = AValue;
    // The allowed range depends on the placement, so the position has to be clamped again: a
    // canvas centred at -100 moves to 0 under bpLeftTop.
    UpdateScrollBars();
}

bool TVirtualScrollBox::CanvasToClient(int x, int y, int &cx, int &cy) const
{
    if (FCanvasWidth == 0 || FCanvasHeight == 0) {
        cx = cy = 0;
        return false;
    }
    cx = x - FCanvasLeft;
    cy = y - FCanvasTop;
    return cx >= 0 && cx < FCanvasWidth && cy >= 0 && cy < FCanvasHeight;
}

// The point is converted even when the result is false, which tells that it lies in the margin
// around the canvas. With a left position of -100, client x 50 becomes canvas x -50. An empty
// canvas gives 0, 0 and false.
bool TVirtualScrollBox::ClientToCanvas(int x, int y, int &px, int &py) const
{
    if (FCanvasWidth == 0 || FCanvasHeight == 0) {
        px = py = 0;
        return false;
    }
    px = x + FCanvasLeft;
    py = y + FCanvasTop;
    return px >= 0 && px < FCanvasWidth && py >= 0 && py < FCanvasHeight;
}

void TVirtualScrollBox::StorePosition(int x, int y)
{
    FCanvasLeft = x;
    FCanvasTop = y;
}

void TVirtualScrollBox::SetCanvasRect(int ALeft, int ATop, int AWidth, int AHeight)
{
    if (ALeft == FCanvasLeft && ATop == FCanvasTop && AWidth == FCanvasWidth &&
        AHeight == FCanvasHeight)
        return;
    if (ALeft != FCanvasLeft || ATop != FCanvasTop) {
        StorePosition(ALeft, ATop);
        // The listener sees the new position with the old canvas size here. UpdateScrollBars below
        // clamps to the new size and calls it again if that moves the position.
        DoScroll();
    }
    FCanvasWidth = AWidth;
    FCanvasHeight = AHeight;
    UpdateScrollBars();
    viewport()->update();
}

void TVirtualScrollBox::ScrollCanvasBy(int &dx, int &dy)
{
    const QSize w = viewport()->size();
    const int x =
        VirtualScroll::ClampPosition(FCanvasLeft + dx, FCanvasWidth, w.width(), FBoxPlacement);
    const int y =
        VirtualScroll::ClampPosition(FCanvasTop + dy, FCanvasHeight, w.height(), FBoxPlacement);
    // The caller gets back the distance really moved, which is 0 on an axis that is already at its
    // end.
    dx = x - FCanvasLeft;
    dy = y - FCanvasTop;
    if (dx == 0 && dy == 0)
        return;
    StorePosition(x, y);
    DoScroll();
    // Without the flag setValue would come back through scrollContentsBy and round the position:
    // at scale 0.25, position 1001 sets the bar to 250, which reads back as 1000.
    FSettingBars = true;
    horizontalScrollBar()->setValue(Round(std::max(x, 0) * FScrollScale));
    verticalScrollBar()->setValue(Round(std::max(y, 0) * FScrollScale));
    FSettingBars = false;
    // Moves the pixels already painted, so that only the uncovered strips need a paint.
    viewport()->scroll(-dx, -dy);
}

void TVirtualScrollBox::ScrollTo(int x, int y)
{
    DoScroll();
    int dx = x - FCanvasLeft, dy = y - FCanvasTop;
    ScrollCanvasBy(dx, dy);
    viewport()->update();
}

void TVirtualScrollBox::ScrollToBottom()
{
    // A canvas lower than the window makes this target negative; ScrollCanvasBy clamps it.
    ScrollTo(FCanvasLeft, FCanvasHeight - viewport()->height());
}

void TVirtualScrollBox::DoScroll()
{
    if (OnUpdateScrollPosition)
        OnUpdateScrollPosition();
}

void TVirtualScrollBox::UpdateScrollBars()
{
    FScrollScale = VirtualScroll::ScrollScaleFor(FCanvasWidth, FCanvasHeight);
    const QSize w = viewport()->size();
    // A larger window or a smaller canvas can leave the old position out of range. This is done
    // even without scroll bars, so that a centred canvas stays centred.
    const int x = VirtualScroll::ClampPosition(FCanvasLeft, FCanvasWidth, w.width(), FBoxPlacement);
    const int y =
        VirtualScroll::ClampPosition(FCanvasTop, FCanvasHeight, w.height(), FBoxPlacement);
    if (x != FCanvasLeft || y != FCanvasTop) {
        StorePosition(x, y);
        DoScroll();
        viewport()->update();
    }
    if (!FAutoScroll)
        return;
    FSettingBars = true;
    auto setBar = [&](QScrollBar *ABar, int ACanvas, int AWindow, int APos) {
        // For a canvas of 120000 and a window of 800 the scale is 0.25 and the range ends at 30000
        // - 200 = 29800, which stands for position 119200, the last one that fills the window.
        ABar->setRange(0,
                       std::max(0, Round(ACanvas * FScrollScale) - Round(AWindow * FScrollScale)));
        ABar->setPageStep(std::max(1, Round(AWindow * FScrollScale)));
        // At least 1, or the arrows of the bar would stop working on huge canvases: at scale 0.05
        // a LineStep of 9 rounds to 0.
        ABar->setSingleStep(std::max(1, Round(LineStep * FScrollScale)));
        ABar->setValue(Round(std::max(APos, 0) * FScrollScale));
    };
    setBar(horizontalScrollBar(), FCanvasWidth, w.width(), x);
    setBar(verticalScrollBar(), FCanvasHeight, w.height(), y);
    FSettingBars = false;
}

void TVirtualScrollBox::resizeEvent(QResizeEvent *AEvent)
{
    QAbstractScrollArea::resizeEvent(AEvent);
    UpdateScrollBars();
}

// The distances passed in are in bar units, so they are ignored and the target is worked out from
// the bar values. On an axis where a centred canvas fits the window the target is 0, and
// ScrollCanvasBy clamps it back to the centred position.
void TVirtualScrollBox::scrollContentsBy(int, int)
{
    if (FSettingBars || !FAutoScroll)
        return;
    const QSize w = viewport()->size();
    const int tx = std::clamp(Round(horizontalScrollBar()->value() / FScrollScale), 0,
                              std::max(FCanvasWidth - w.width(), 0));
    const int ty = std::clamp(Round(verticalScrollBar()->value() / FScrollScale), 0,
                              std::max(FCanvasHeight - w.height(), 0));
    int dx = tx - FCanvasLeft, dy = ty - FCanvasTop;
    ScrollCanvasBy(dx, dy);
}

void TVirtualScrollBox::paintEvent(QPaintEvent *AEvent)
{
    QPainter painter(viewport());
    const QRect clip = AEvent->rect();
    const QRect canvas(-FCanvasLeft, -FCanvasTop, FCanvasWidth, FCanvasHeight);
    const QRegion outside = QRegion(clip).subtracted(QRegion(canvas));
    for (const QRect &band : outside)
        painter.fillRect(band, BackgroundColor);
    // The clip is in window points and must be set before the painter is translated. PaintCanvas
    // also gets its clip in window points, though it draws in canvas points.
    painter.setClipRect(clip.intersected(canvas));
    painter.translate(-FCanvasLeft, -FCanvasTop);
    PaintCanvas(painter, clip);
}

TEmfScrollbox::TEmfScrollbox(QWidget *AParent) : TVirtualScrollBox(AParent)
{
    BackgroundColor = Qt::white;
    SetBoxPlacement(bpLeftTop);
    setFrameShape(QFrame::NoFrame);
}

// Replaces the picture only; canvas size and scroll position are set apart from it through
// SetCanvasRect.
void TEmfScrollbox::UpdateImage(const QImage &ACanvas, const QRect &ARect)
{
    const QImage::Format format = GetImagePixelFormat(ARect.width(), ARect.height());
    const QImage part = ARect == ACanvas.rect() ? ACanvas : ACanvas.copy(ARect);
    FImage = part.convertToFormat(format);
    viewport()->update();
}

void TEmfScrollbox::ClearImage()
{
    FImage = QImage();
    viewport()->update();
}

void TEmfScrollbox::DrawOnImage(QPainter::CompositionMode AMode, const QPen &APen,
                                const std::vector<QPoint> &APoints, bool AClosed)
{
    if (FImage.isNull() || APoints.empty())
        return;
    // Raster operations need a 32-bit picture; a smaller format is drawn
    // through one and converted back.
    const QImage::Format kept = FImage.format();
    // Moving the picture out leaves target as its only holder, so painting need not copy the
    // pixels. FImage is empty until it is assigned again below, which is why its format was read
    // first.
    QImage target = kept == QImage::Format_RGB32 ? std::move(FImage)
                                                 : FImage.convertToFormat(QImage::Format_RGB32);
    {
        // The inner block ends the painter before target is moved or converted.
        QPainter painter(&target);
        painter.setCompositionMode(AMode);
        painter.setPen(APen);
        painter.setBrush(Qt::NoBrush);
        if (AClosed)
            painter.drawPolygon(APoints.data(), int(APoints.size()));
        else
            painter.drawPolyline(APoints.data(), int(APoints.size()));
    }
    FImage = kept == QImage::Format_RGB32 ? std::move(target) : target.convertToFormat(kept);
    viewport()->update();
}

void TEmfScrollbox::DrawLine(const std::vector<QPoint> &APoints)
{
    QPen pen = ImagePen;
    pen.setStyle(Qt::DotLine);
    DrawOnImage(QPainter::CompositionMode_SourceOver, pen, APoints, false);
}

void TEmfScrollbox::DrawPolygon(qint32 AColor, int AWidth, const std::vector<QPoint> &APoints)
{
    // Each bit becomes NOT pen XOR picture. With a black pen a channel of 0x30 turns into 0xCF
    // and, drawn again, back into 0x30. Erasing therefore needs the same colour, width and points.
    DrawOnImage(QPainter::RasterOp_NotSourceXorDestination, QPen(ToQColor(AColor), AWidth), APoints,
                true);
}

void TEmfScrollbox::DrawFixedPolygon(qint32 AColor, int AWidth, const std::vector<QPoint> &APoints)
{
    DrawOnImage(QPainter::CompositionMode_SourceOver, QPen(ToQColor(AColor), AWidth), APoints,
                true);
}

void TEmfScrollbox::PaintCanvas(QPainter &APainter, const QRect &AClip)
{
    // The painter is already translated, so one canvas rectangle serves as both target and source.
    const QRect canvasClip = AClip.translated(CanvasLeft(), CanvasTop());
    if (!FImage.isNull())
        APainter.drawImage(canvasClip.topLeft(), FImage, canvasClip);
    PaintOverlays(APainter);
}

void TEmfScrollbox::DrawTempLine(qint32 AColor, int AWidth, const std::vector<QPoint> &APoints)
{
    TempPolylines.push_back({APoints, int(APoints.size()), AColor, AWidth});
    viewport()->update();
}

void TEmfScrollbox::DrawTempPolygon(qint32 AColor, int AWidth, const std::vector<QPoint> &APoints)
{
    TempPolygons.push_back({APoints, int(APoints.size()), AColor, AWidth});
    viewport()->update();
}

void TEmfScrollbox::ClearTempPolylines()
{
    TempPolylines.clear();
    viewport()->update();
}

void TEmfScrollbox::ClearTempPolygons()
{
    TempPolygons.clear();
    viewport()->update();
}

void TEmfScrollbox::CopyRectToClipboard(const QImage &ACanvas, const QRect &ARect)
{
    QGuiApplication::clipboard()->setImage(ACanvas.copy(ARect));
}

void TEmfScrollbox::PaintOverlays(QPainter &APainter)
{
    APainter.setBrush(Qt::NoBrush);
    // Count, not the length of Points, decides how much is read, so whoever fills these public
    // lists directly must keep Count within Points.
    for (const TPolyLineData &line : TempPolylines) {
        QPen pen(ToQColor(line.Color), line.Width, Qt::DotLine);
        APainter.setPen(pen);
        APainter.drawPolyline(line.Points.data(), line.Count);
    }
    for (const TPolyLineData &poly : TempPolygons) {
        APainter.setPen(QPen(ToQColor(poly.Color), poly.Width));
        APainter.drawPolygon(poly.Points.data(), poly.Count);
    }
}

void TEmfScrollbox::keyPressEvent(QKeyEvent *AEvent)
{
    if (AllowArrowKeys) {
        int dx = 0, dy = 0;
        switch (AEvent->key()) {
        case Qt::Key_Left:
            dx = -LineStep;
            break;
        case Qt::Key_Right:
            dx = LineStep;
            break;
        case Qt::Key_Up:
            dy = -LineStep;
            break;
        case Qt::Key_Down:
            dy = LineStep;
            break;
        default:
            break;
        }
        if (dx || dy) {
            // The step is in canvas units and goes round the bars, so it stays exact where one bar
            // unit covers many canvas units.
            ScrollCanvasBy(dx, dy);
            AEvent->accept();
            return;
        }
    }
    // Home and End go to the top and the bottom of the canvas; with Ctrl
    // also to its left and right end.
    const bool ctrl = AEvent->modifiers() & Qt::ControlModifier;
    const int right = CanvasWidth() - viewport()->width();
    const int bottom = CanvasHeight() - viewport()->height();
    switch (AEvent->key()) {
    case Qt::Key_Home:
        ScrollTo(ctrl ? 0 : CanvasLeft(), 0);
        AEvent->accept();
        return;
    case Qt::Key_End:
        ScrollTo(ctrl ? right : CanvasLeft(), bottom);
        AEvent->accept();
        return;
    default:
        break;
    }
    QAbstractScrollArea::keyPressEvent(AEvent);
}

void TEmfScrollbox::mousePressEvent(QMouseEvent *AEvent)
{
    if (AEvent->button() == Qt::LeftButton) {
        setFocus(Qt::MouseFocusReason);
        if (AllowMouseDrag) {
            FDragStart = AEvent->position().toPoint();
            FDragging = true;
        }
    }
    QAbstractScrollArea::mousePressEvent(AEvent);
}

void TEmfScrollbox::mouseMoveEvent(QMouseEvent *AEvent)
{
    if (FDragging && (AEvent->buttons() & Qt::LeftButton)) {
        const QPoint now = AEvent->position().toPoint();
        // Start minus now makes the canvas follow the pointer: moving 5 to the right lowers the
        // left position by 5.
        int dx = FDragStart.x() - now.x(), dy = FDragStart.y() - now.y();
        ScrollCanvasBy(dx, dy);
        // Restarting from the current point drops any movement lost to clamping, so the canvas
        // follows at once when the pointer turns back from an edge.
        FDragStart = now;
    }
    QAbstractScrollArea::mouseMoveEvent(AEvent);
}

void TEmfScrollbox::mouseReleaseEvent(QMouseEvent *AEvent)
{
    if (FDragging && AEvent->button() == Qt::LeftButton) {
        const QPoint now = AEvent->position().toPoint();
        // Applies what the pointer moved since the last move event before the drag ends.
        int dx = FDragStart.x() - now.x(), dy = FDragStart.y() - now.y();
        ScrollCanvasBy(dx, dy);
        FDragging = false;
    }
    QAbstractScrollArea::mouseReleaseEvent(AEvent);
}
