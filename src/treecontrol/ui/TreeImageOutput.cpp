/*
 * Sends the whole tree, drawn by TTreePainter, to a bitmap, the clipboard, a PDF or SVG file, or a
 * printer. The outputs meet in DrawTreeOnCanvas, which turns ExportMode on for the length of one
 * drawing; what differs is the paint device and the transform set on the painter beforehand.
 * Bitmaps first pass the size and format choice, which raises an error when the canvas is too
 * large, while PDF, SVG and print draw shapes directly and need no such limit. PDF and SVG are
 * finished in memory and only then committed to their target file. Printing takes its page places
 * from a function, so that the full-size and the one-page print share one loop.
 */
#include "treecontrol/ui/TreeImageOutput.h"

#include "foundation/ImageFile.h"
#include "foundation/ReplacingFileWrite.h"

#include "foundation/ErrorMessages.h"
#include "foundation/VexaFormat.h"
#include "treecontrol/TreeCustomControl.h"
#include "treecontrol/ui/TreePainter.h"

#include <QBuffer>
#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QScreen>
#include <QSvgGenerator>
#include <algorithm>
#include <memory>

namespace {

// Called before anything is drawn, so that a target that can't be opened is reported without the
// cost of a drawing. The error is raised again with the file name in front of the system's reason.
// The caller owns the result; dropping it without a Commit gives up the write.
std::unique_ptr<TReplacingFileWrite> OpenPictureFile(const QString &AFileName)
{
    try {
        return std::make_unique<TReplacingFileWrite>(AFileName);
    } catch (const EVexaError &E) {
        throw EVexaError(QStringLiteral("The file \"%1\" could not be opened for writing: %2")
                             .arg(AFileName, E.message()));
    }
}

// Writes all the bytes and only then commits. A failure in either step is raised again with the
// target's name, so callers need no handling of their own.
void CommitPictureFile(TReplacingFileWrite &ATarget, const QByteArray &ABytes)
{
    try {
        ATarget.WriteAll(ABytes);
        ATarget.Commit();
    } catch (const EVexaError &E) {
        throw EVexaError(QStringLiteral("The file \"%1\" could not be written: %2")
                             .arg(ATarget.Target(), E.message()));
    }
}

// The format choice compares with a strict "less than", so a bitmap has to stay below this count
// of bytes.
constexpr qint64 MaxBitmapBytes = 2147483647;
constexpr int MaxBitmapSide = 32767;

// ExportMode for the time of one output, cleared also when it fails.
class TExportModeGuard
{
public:
    // The destructor sets false and not the earlier value, so one output must not run inside
    // another: the inner one would end ExportMode for the outer.
    explicit TExportModeGuard(TTreeCustomControl &ATree) : FTree(ATree) { FTree.ExportMode = true; }
    ~TExportModeGuard() { FTree.ExportMode = false; }

private:
    TTreeCustomControl &FTree;
};

int Round(double AValue)
{
    return int(RoundHalfToEven(AValue));
}

} // namespace

// Both sides are shrunk by the same factor, set by the side that is furthest over the limit. A
// canvas of 65,534 x 1,000 gives the factor 0.5 and so 32,767 x 500. An empty canvas gives an
// invalid size, which ImageTooLargeMessage tests for.
QSize LargestBitmapSize(QSize ACanvas)
{
    if (ACanvas.width() <= 0 || ACanvas.height() <= 0)
        return QSize();
    // Within 32,767 pixels a side even 8 bits a pixel stay below 2 GB.
    const double f = std::min(
        {1.0, double(MaxBitmapSide) / ACanvas.width(), double(MaxBitmapSide) / ACanvas.height()});
    // A little over the product, so that the side that sets the limit keeps it.
    const auto side = [f](int ALength) {
        // The lower bound keeps a very thin canvas from losing a side: at 100,000 x 2 the short
        // side would come to 0.66 and be cut to 0.
        return std::clamp(int(ALength * f + 1e-6), 1, MaxBitmapSide);
    };
    return QSize(side(ACanvas.width()), side(ACanvas.height()));
}

// The sentence is put together in two ways. With a possible size it goes on after a comma with "or
// save it as PDF"; for an empty canvas the size parts are left out and a new sentence starts with
// "Save". The spaces at the start of the pieces belong to this joining.
QString ImageTooLargeMessage(QSize ACanvas)
{
    auto number = [](int AValue) { return FloatToStrNumber(AValue, 15, 0); };
    const QSize fit = LargestBitmapSize(ACanvas);
    QString text = QStringLiteral("The picture of this tree");
    if (ACanvas.width() > 0 && ACanvas.height() > 0)
        text += QStringLiteral(", %1 x %2 pixels,")
                    .arg(number(ACanvas.width()), number(ACanvas.height()));
    text += QStringLiteral(" is too large for a bitmap (at most 32,767 pixels a side and 2 GB).");
    if (fit.isValid())
        text += QStringLiteral(" A bitmap of it can be at most %1 x %2 pixels: make the tree "
                               "that small (Auto Size fits it to the window),")
                    .arg(number(fit.width()), number(fit.height()));
    text += fit.isValid() ? QStringLiteral(" or save") : QStringLiteral(" Save");
    text += QStringLiteral(" it as PDF, which draws it whole without a bitmap.");
    return text;
}

QImage::Format GetImagePixelFormat(int AWidth, int AHeight)
{
    // Widened before multiplying, because the sides are not yet checked here: 100,000 x 100,000
    // would overflow an int.
    const qint64 p = qint64(AWidth) * AHeight;
    if (AWidth <= 0 || AHeight <= 0 || AWidth > MaxBitmapSide || AHeight > MaxBitmapSide)
        throw EVexaError(ImageTooLargeMessage(QSize(AWidth, AHeight)));
    if (4 * p < MaxBitmapBytes)
        return QImage::Format_RGB32;
    if (3 * p < MaxBitmapBytes)
        return QImage::Format_RGB888;
    if (2 * p < MaxBitmapBytes)
        return QImage::Format_RGB16;
    if (p < MaxBitmapBytes)
        return QImage::Format_Indexed8;
    throw EVexaError(ImageTooLargeMessage(QSize(AWidth, AHeight)));
}

// Formats that GetImagePixelFormat does not choose give 0.
int BitsPerPixel(QImage::Format AFormat)
{
    switch (AFormat) {
    case QImage::Format_RGB32:
        return 32;
    case QImage::Format_RGB888:
        return 24;
    case QImage::Format_RGB16:
        return 16;
    case QImage::Format_Indexed8:
        return 8;
    default:
        return 0;
    }
}

// Each page moves on by its size less 125 pixels, and the first starts 125 pixels in. With a page
// 1,125 wide and a picture 2,500 wide the step is 1,000 and the left edges are 125, -875 and
// -1,875: the second page begins at picture column 875, so it repeats the last 125 columns of the
// first. The rectangles keep the full picture size; Print clips them to the page.
std::vector<QRect> TreePrintPages(QSize APicture, QSize APage)
{
    std::vector<QRect> pages;
    const int stepX = APage.width() - 125, stepY = APage.height() - 125;
    // A page no larger than the margin has no step to divide by. The empty list makes Print draw
    // nothing.
    if (stepX <= 0 || stepY <= 0)
        return pages;
    const int columns = APicture.width() / stepX;
    const int rows = APicture.height() / stepY;
    for (int i = 0; i <= columns; ++i)
        for (int j = 0; j <= rows; ++j) {
            const int left = i == 0 ? 125 : 125 - stepX * i;
            const int top = j == 0 ? 125 : 125 - stepY * j;
            pages.emplace_back(left, top, APicture.width(), APicture.height());
        }
    return pages;
}

// The smaller of the two side factors is used for both sides, which keeps the proportions. A
// picture of 2,000 x 1,000 on a page of 1,300 x 2,300 gets 0.5 from its width and 1 from its
// height, so it is drawn 1,000 x 500 at (150, 900).
QRect SmallPrintRect(QSize APicture, QSize APage)
{
    const int w = APicture.width(), h = APicture.height();
    const double sx = APage.width() - 300 < w ? double(APage.width() - 300) / w : 1.0;
    const double sy = APage.height() - 300 < h ? double(APage.height() - 300) / h : 1.0;
    const double s = std::min({sx, sy, 1.0});
    const int rw = Round(w * s), rh = Round(h * s);
    return QRect((APage.width() - rw) / 2, (APage.height() - rh) / 2, rw, rh);
}

// The drawing state is copied, but the tree is held by reference and must outlive this object.
TTreeImageOutput::TTreeImageOutput(TTreeCustomControl &ATree, const TTreeDrawState &AState)
    : T(ATree), S(AState)
{
}

// No paint index is given to the painter, so it walks the whole tree. Where the tree lands is
// decided by the transform the caller has set on APainter. While SuppressPaint is on, nothing is
// drawn and the caller's output stays empty.
void TTreeImageOutput::DrawTreeOnCanvas(QPainter &APainter)
{
    if (T.SuppressPaint)
        return;
    TExportModeGuard guard(T);
    TTreePainter painter(T, S, APainter);
    painter.DrawTree(QRect(QPoint(0, 0), S.Canvas));
}

QImage TTreeImageOutput::TreeImage()
{
    const QImage::Format format = GetImagePixelFormat(S.Canvas.width(), S.Canvas.height());
    // Painting needs a format QPainter draws on; 8 bits are made from it.
    const bool indexed = format == QImage::Format_Indexed8;
    QImage image(S.Canvas, indexed ? QImage::Format_RGB16 : format);
    // QImage reports memory it could not get as a null image; that gets the same message as a
    // picture over the limits.
    if (image.isNull())
        throw EVexaError(ImageTooLargeMessage(S.Canvas));
    // 96 dots per inch, the resolution of the layout.
    image.setDotsPerMeterX(3780);
    // 96 dots per inch divided by 0.0254 metres per inch is 3,779.5, rounded to 3,780.
    image.setDotsPerMeterY(3780);
    {
        // The block ends the painter before the image is converted or returned; an image should
        // not be handed on while a painter is still active on it.
        QPainter painter(&image);
        DrawTreeOnCanvas(painter);
    }
    return indexed ? image.convertToFormat(QImage::Format_Indexed8) : image;
}

bool TTreeImageOutput::SaveAsImage(const QString &AFileName, const char *AFormat)
{
    // Encoded first, so a full disk or a read-only folder is reported with the system's reason.
    WriteImageFile(AFileName, TreeImage(), AFormat);
    return QFileInfo::exists(AFileName);
}

// The target is opened first, the page is drawn into a buffer, and the bytes are committed last.
// An error in between leaves this method without a Commit, so the earlier file is kept.
bool TTreeImageOutput::SaveAsPDF(const QString &AFileName)
{
    // Drawn as shapes and text, never through a bitmap: the page scales
    // without blur, its names can be searched and copied, and any size fits.
    const QSize picture = S.Canvas;
    std::unique_ptr<TReplacingFileWrite> target = OpenPictureFile(AFileName);
    // Drawn in memory, so that a failed write leaves the old file whole.
    QByteArray bytes;
    QBuffer file(&bytes);
    file.open(QIODevice::WriteOnly);
    {
        // The writer lives in a block of its own, so that it is finished and gone before the bytes
        // are taken and before the buffer it writes to is destroyed.
        QPdfWriter pdf(&file);
        pdf.setCreator(QStringLiteral("Vexa"));
        pdf.setTitle(QGuiApplication::applicationDisplayName());
        // One pixel of the picture is one point of the page.
        pdf.setResolution(72);
        pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
        // An exact match is asked for, since Qt's default policy may replace a custom size by a
        // standard one close to it. A canvas of 800 x 600 gets a page of 820 x 620 points.
        pdf.setPageSize(QPageSize(QSizeF(picture.width() + 20, picture.height() + 20),
                                  QPageSize::Point, QString(), QPageSize::ExactMatch));
        QPainter painter;
        if (!painter.begin(&pdf)) {
            throw EVexaError(
                QStringLiteral("The PDF file \"%1\" could not be started.").arg(AFileName));
        }
        // Half of the 20 extra points, so the margin is equal on all sides.
        painter.translate(10, 10);
        DrawTreeOnCanvas(painter);
        painter.end();
    }
    CommitPictureFile(*target, bytes);
    return QFileInfo::exists(AFileName);
}

// Follows the same order as SaveAsPDF: open the target, draw in memory, commit. The picture gets
// no margin here.
bool TTreeImageOutput::SaveAsSVG(const QString &AFileName)
{
    std::unique_ptr<TReplacingFileWrite> target = OpenPictureFile(AFileName);
    // Drawn in memory, so that a failed write leaves the old file whole.
    QByteArray bytes;
    QBuffer file(&bytes);
    file.open(QIODevice::WriteOnly);
    {
        QSvgGenerator svg;
        svg.setOutputDevice(&file);
        svg.setSize(S.Canvas);
        // The view box equals the size, so one unit of the drawing is one pixel of the canvas.
        svg.setViewBox(QRect(QPoint(0, 0), S.Canvas));
        // The same 96 dots per inch that TreeImage gives its bitmaps.
        svg.setResolution(96);
        svg.setTitle(QGuiApplication::applicationDisplayName());
        QPainter painter;
        if (!painter.begin(&svg)) {
            throw EVexaError(
                QStringLiteral("The SVG file \"%1\" could not be started.").arg(AFileName));
        }
        DrawTreeOnCanvas(painter);
        painter.end();
    }
    // Reached only after the painter has ended, because the generator completes its document at
    // that point.
    CommitPictureFile(*target, bytes);
    return QFileInfo::exists(AFileName);
}

// Keeps the size the picture has at 96 dots per inch: 960 canvas pixels become 6,000 at 600 dpi.
// The product is taken in 64 bits, since a canvas of 2,000,000 pixels times 1,200 dpi would not
// fit an int.
QSize TTreeImageOutput::PrinterPictureSize(QPrinter &APrinter) const
{
    const int screenX = 96, screenY = 96;
    return QSize(int(qint64(S.Canvas.width()) * APrinter.logicalDpiX() / screenX),
                 int(qint64(S.Canvas.height()) * APrinter.logicalDpiY() / screenY));
}

// APlaces receives the picture size and the paintable page size, both in printer pixels, and
// returns one rectangle for each page. An empty list leaves the loop without drawing.
void TTreeImageOutput::Print(QPrinter &APrinter,
                             const std::function<std::vector<QRect>(QSize, QSize)> &APlaces)
{
    QPainter painter;
    if (!painter.begin(&APrinter))
        throw EVexaError(
            QStringLiteral("The printer could not be opened, so the tree was not printed."));
    const QRect page = APrinter.pageLayout().paintRectPixels(APrinter.resolution());
    const std::vector<QRect> pages = APlaces(PrinterPictureSize(APrinter), page.size());
    // The shapes and names themselves, scaled to each place: sharp on paper
    // and in a PDF, and no bitmap limits the size of the tree.
    for (size_t k = 0; k < pages.size(); ++k) {
        const QRect &place = pages[k];
        painter.save();
        // Set before the translation, so the clip is in page coordinates and cuts off what a place
        // holds beyond this page. The save and restore around it keep one page's clip and scale
        // from adding to the next.
        painter.setClipRect(QRect(QPoint(0, 0), page.size()));
        painter.translate(place.topLeft());
        // An empty canvas would mean a division by zero.
        if (!S.Canvas.isEmpty())
            painter.scale(double(place.width()) / S.Canvas.width(),
                          double(place.height()) / S.Canvas.height());
        DrawTreeOnCanvas(painter);
        painter.restore();
        // A new page is started only between places, so no blank page follows the last.
        if (k + 1 < pages.size())
            APrinter.newPage();
    }
    painter.end();
}

void TTreeImageOutput::PrintTree(QPrinter &APrinter)
{
    Print(APrinter, TreePrintPages);
}

void TTreeImageOutput::PrintTreeSmall(QPrinter &APrinter)
{
    Print(APrinter, [](QSize APicture, QSize APage) {
        return std::vector<QRect>{SmallPrintRect(APicture, APage)};
    });
}

// The image is made first, so a tree too large for a bitmap raises its error before the clipboard
// is touched.
void TTreeImageOutput::CopyImageToClipboard()
{
    const QImage image = TreeImage();
    QGuiApplication::clipboard()->setImage(image);
}
