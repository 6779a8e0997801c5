#pragma once

#include <QAbstractScrollArea>
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPen>
#include <QPoint>
#include <QRect>
#include <functional>
#include <vector>

enum TBoxPlacement
{
    bpCenter,
    bpLeftTop
};

// The scroll arithmetic of a virtual canvas, apart from any window.
namespace VirtualScroll {
// Clamps a scroll position for a canvas extent and a window extent; a
// centred canvas smaller than the window gets a negative position.
int ClampPosition(int APosition, int ACanvasExtent, int AWindowExtent, TBoxPlacement APlacement);
// The factor from canvas units to scroll-bar units (the bars reach 30000).
double ScrollScaleFor(int ACanvasWidth, int ACanvasHeight);
} // namespace VirtualScroll

// "Device", "Single bit", ... for the pixel formats 0..8; other values give "".
QString PixelFormatName(int AFormat);

// A polyline or polygon drawn over the canvas for a while (drag feedback).
struct TPolyLineData
{
    std::vector<QPoint> Points;
    int Count = 0;
    qint32 Color = 0;
    int Width = 1;
};

// A window showing part of a virtual canvas that can be far larger than
// itself: it keeps the canvas size and scroll position, converts between
// canvas and window points and drives the scroll bars (scaled when the
// canvas is too large for their range). Subclasses paint the canvas part
// under the window in PaintCanvas.
class TVirtualScrollBox : public QAbstractScrollArea
{
public:
    explicit TVirtualScrollBox(QWidget *AParent = nullptr);

    bool AutoScroll() const { return FAutoScroll; }
    void SetAutoScroll(bool AValue);
    TBoxPlacement BoxPlacement() const { return FBoxPlacement; }
    void SetBoxPlacement(TBoxPlacement AValue);
    int CanvasLeft() const { return FCanvasLeft; }
    int CanvasTop() const { return FCanvasTop; }
    int CanvasWidth() const { return FCanvasWidth; }
    int CanvasHeight() const { return FCanvasHeight; }
    double ScrollScale() const { return FScrollScale; }
    bool Tracking = true;
    int LineStep = 9;
    std::function<void()> OnUpdateScrollPosition;

    bool CanvasToClient(int x, int y, int &cx, int &cy) const;
    bool ClientToCanvas(int x, int y, int &px, int &py) const;
    QPoint ClientToCanvas(QPoint AClient) const
    {
        return AClient + QPoint(FCanvasLeft, FCanvasTop);
    }
    virtual void SetCanvasRect(int ALeft, int ATop, int AWidth, int AHeight);
    virtual void ScrollCanvasBy(int &dx, int &dy);
    void ScrollTo(int x, int y);
    void ScrollToBottom();
    virtual void DoScroll();
    void UpdateScrollBars();

protected:
    void resizeEvent(QResizeEvent *AEvent) override;
    void scrollContentsBy(int dx, int dy) override;
    void paintEvent(QPaintEvent *AEvent) override;
    // Paints the canvas; APainter is translated so that canvas points can be used.
    virtual void PaintCanvas(QPainter &APainter, const QRect &AClip) = 0;
    QColor BackgroundColor;

private:
    void StorePosition(int x, int y);
    bool FAutoScroll = true;
    TBoxPlacement FBoxPlacement = bpCenter;
    int FCanvasLeft = 0, FCanvasTop = 0, FCanvasWidth = 0, FCanvasHeight = 0;
    double FScrollScale = 1.0;
    bool FSettingBars = false;
};

// The scroll box with a cached picture of the canvas, lines and polygons
// drawn onto it, temporary overlay lines and polygons (the tree editor's
// drag feedback), arrow-key scrolling and scrolling by dragging.
class TEmfScrollbox : public TVirtualScrollBox
{
public:
    explicit TEmfScrollbox(QWidget *AParent = nullptr);

    bool AllowMouseDrag = false;
    bool AllowArrowKeys = false;
    std::vector<TPolyLineData> TempPolygons;
    std::vector<TPolyLineData> TempPolylines;
    // The pen of the cached picture, which DrawLine draws with.
    QPen ImagePen{Qt::black, 1};

    // The cached drawing, canvas-sized; null when there is none, and then
    // the drawing operations below draw nothing.
    const QImage &Image() const { return FImage; }
    bool HasImage() const { return !FImage.isNull(); }
    // A new cached picture: ARect of ACanvas copied into a bitmap of the
    // pixel format chosen for its size. Raises EVexaError, and keeps the old
    // picture, when no bitmap of that size can be made.
    void UpdateImage(const QImage &ACanvas, const QRect &ARect);
    void ClearImage();
    // A dotted polyline in ImagePen's colour and width, drawn for good.
    void DrawLine(const std::vector<QPoint> &APoints);
    // A polygon outline inverted onto the picture: drawn twice, it is gone.
    void DrawPolygon(qint32 AColor, int AWidth, const std::vector<QPoint> &APoints);
    // A polygon outline drawn for good.
    void DrawFixedPolygon(qint32 AColor, int AWidth, const std::vector<QPoint> &APoints);

    // Temporary lines and polygons lie over the picture without changing it.
    void DrawTempLine(qint32 AColor, int AWidth, const std::vector<QPoint> &APoints);
    void DrawTempPolygon(qint32 AColor, int AWidth, const std::vector<QPoint> &APoints);
    void ClearTempPolylines();
    void ClearTempPolygons();
    // Puts ARect of ACanvas (canvas points) on the clipboard as a picture of its size.
    virtual void CopyRectToClipboard(const QImage &ACanvas, const QRect &ARect);

protected:
    // Paints the cached picture; subclasses that draw otherwise override it.
    void PaintCanvas(QPainter &APainter, const QRect &AClip) override;
    void keyPressEvent(QKeyEvent *AEvent) override;
    void mousePressEvent(QMouseEvent *AEvent) override;
    void mouseMoveEvent(QMouseEvent *AEvent) override;
    void mouseReleaseEvent(QMouseEvent *AEvent) override;
    // Draws the overlays over what PaintCanvas drew.
    void PaintOverlays(QPainter &APainter);

private:
    void DrawOnImage(QPainter::CompositionMode AMode, const QPen &APen,
                     const std::vector<QPoint> &APoints, bool AClosed);
    QImage FImage;
    QPoint FDragStart;
    bool FDragging = false;
};
