#pragma once

// The tree drawn whole onto other destinations than its window: a bitmap
// (clipboard, BMP, PNG, JPEG, TIFF), PDF, SVG and the printer. Every output
// draws the whole canvas with the window's draw pass in ExportMode.

#include "treecontrol/ui/TreeGeometry.h"

#include <QImage>
#include <QRect>
#include <QString>
#include <functional>
#include <vector>

class QPainter;
class QPrinter;
class TTreeCustomControl;

// The pixel format of a bitmap of the given size: 32 bits when it fits,
// else the first of 24 and 16 bits (then 8) under 2 GB. Raises EVexaError
// when no bitmap of that size can be made (a side above 32,767 pixels or no
// format under 2 GB); PDF and SVG draw such trees without a bitmap.
QImage::Format GetImagePixelFormat(int AWidth, int AHeight);
// Bits per pixel of that choice (32, 24, 16, 8), for messages and tests.
int BitsPerPixel(QImage::Format AFormat);
// The canvas shrunk, in proportion, to the largest bitmap that can be made.
QSize LargestBitmapSize(QSize ACanvas);
// Says so, names the size that a bitmap can have, and what the image export
// offers instead: PDF.
QString ImageTooLargeMessage(QSize ACanvas);

// Where the pages of a full-size print show the picture: one rectangle per
// page, in page pixels, column by column. APictureSize is in printer pixels.
std::vector<QRect> TreePrintPages(QSize APictureSize, QSize APageSize);
// The one-page print: centred, shrunk to fit the page less 300 pixels, never enlarged.
QRect SmallPrintRect(QSize APictureSize, QSize APageSize);

class TTreeImageOutput
{
public:
    TTreeImageOutput(TTreeCustomControl &ATree, const TTreeDrawState &AState);

    // Draws the whole tree onto APainter (canvas point = device point).
    void DrawTreeOnCanvas(QPainter &APainter);
    // The whole tree as a bitmap; raises EVexaError when it is too large.
    QImage TreeImage();
    // Write the picture through a temporary file that replaces AFileName only
    // when complete; a file that cannot be written raises EVexaError and
    // leaves any earlier file as it was. AFormat: "BMP", "PNG", "JPEG", "TIFF".
    bool SaveAsImage(const QString &AFileName, const char *AFormat);
    // One page of the picture's size plus 20 pixels each way, the picture 10
    // pixels from the left and top, drawn as shapes with its names as text.
    bool SaveAsPDF(const QString &AFileName);
    bool SaveAsSVG(const QString &AFileName);
    // Full size over as many pages as needed, or shrunk onto one page.
    void PrintTree(QPrinter &APrinter);
    void PrintTreeSmall(QPrinter &APrinter);
    void CopyImageToClipboard();

private:
    // Draws the tree once into each place, on a page of its own.
    void Print(QPrinter &APrinter, const std::function<std::vector<QRect>(QSize, QSize)> &APlaces);
    QSize PrinterPictureSize(QPrinter &APrinter) const;
    TTreeCustomControl &T;
    TTreeDrawState S;
};
