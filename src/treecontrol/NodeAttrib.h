#pragma once

#include "foundation/DisplayStyles.h"
#include "treecontrol/TreeNodes.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class QFont;
class TSessionReader;
class TSessionWriter;

// Colours are platform values $BBGGRR; system colours carry the high bit.
constexpr qint32 clBlack = 0x000000;
constexpr qint32 clWhite = 0xFFFFFF;
constexpr qint32 clWindowText = qint32(0x80000008);

// Font styles as bits: bold 0, italic 1, underline 2, strike-out 3.
enum TTreeFontStyleBit : quint8
{
    fsBold = 1,
    fsItalic = 2,
    fsUnderline = 4,
    fsStrikeOut = 8
};

// A font as the tree display stores it. Height follows the platform rule:
// negative is the character height in pixels, positive the cell height.
struct TTreeFont
{
    QString Name = QStringLiteral("default");
    qint32 Height = 0;
    qint32 Color = clWindowText;
    quint8 Style = 0;
    qint32 Pitch = 0;
    qint32 Charset = 1;
    qint32 Quality = 0;

    int AbsHeight() const { return Height < 0 ? -Height : Height; }
    // Size in points at the 96 dots per inch of layout, rounded like the
    // platform does, and its inverse.
    qint32 SizeInPoints() const;
    void SetSizeInPoints(qint32 ASize);
    bool operator==(const TTreeFont &) const = default;
};

// The font that measures and draws a TTreeFont; the names of fonts Linux
// lacks map to DejaVu Sans here and nowhere else.
QFont ToQFont(const TTreeFont &AFont);
// Text width in layout units (pixels) of AText drawn in AFont.
int TextWidth(const TTreeFont &AFont, const QString &AText);
// Height of a line of text in AFont, in layout units.
int TextHeight(const TTreeFont &AFont);

class QFontMetrics;
// Measures many texts in a few fonts: the metrics of the last font asked
// for are kept, since making them costs far more than one measurement.
class TTextMeasure
{
public:
    TTextMeasure();
    ~TTextMeasure();
    int Width(const TTreeFont &AFont, const QString &AText);

private:
    TTreeFont FFont;
    std::unique_ptr<QFontMetrics> FMetrics;
};

struct TTreePen
{
    qint32 Color = clBlack;
    qint32 Width = 1;
    TPenStyle Style = psSolid;
    bool operator==(const TTreePen &) const = default;
};

struct TTreeBrush
{
    qint32 Color = clWhite;
    TBrushStyle Style = bsSolid;
    bool operator==(const TTreeBrush &) const = default;
};

// Pens, fonts and style values as tree sessions store them. A style takes
// AStyleWidth bytes (1 in sessions older than version 703, else 4); AWhat
// names the item in the message of a failed read.
qint32 ReadSessionStyle(TSessionReader &F, int AStyleWidth, const char *AWhat);
void ReadSessionPen(TSessionReader &F, TTreePen &APen, int AStyleWidth, const char *AWhat);
void WriteSessionPen(TSessionWriter &F, const TTreePen &APen);
void WriteSessionFont(TSessionWriter &F, const TTreeFont &AFont);

// The drawing attributes of one subtree or one group of taxa, with their
// versioned binary record (tree sessions, group attribute files).
class TNodeAttrib
{
public:
    static constexpr qint32 CurrentVersion = 11;

    TNodeAttrib();

    qint32 NodeIndex = 0;
    bool Compressed = false;
    QString Caption;
    TNodeMarker Marker;
    bool ApplyToTaxonMarkers = false;
    bool OverwriteDownstream = false;
    TGraphicAlign ImagePosition = gaRight;
    QString Name;
    // Width of the bracket and caption column; worked out when the control
    // resolves its attributes; neither stored nor copied.
    qint32 ColumnWidth = 0;
    TTreePen LinePen;
    TTreePen BracketPen;
    TTreeFont Font;
    TTreeFont CaptionFont;
    TTreeBrush Brush;
    // The nine flag bytes, in their stored order.
    bool ShowTaxonName = true;
    bool ShowSpeciesName = false;
    bool ShowTaxonMarker = true;
    bool ShowNodeMarker = true;
    bool ShowCaption = true;
    bool ShowBracket = true;
    bool ShowImage = true;
    TBranchOption BranchOption = boHalfBranch;
    TBracketStyle BracketStyle = brsSquare;
    QImage Image;
    // The picture as loaded from a JPEG file, kept to be saved in its own form.
    QByteArray JpegImage;
    bool ImageIsJpeg = false;

    qint32 LineColor() const { return LinePen.Color; }
    void SetLineColor(qint32 AColor);
    qint32 LineWidth() const { return LinePen.Width; }
    void SetLineWidth(qint32 AWidth) { LinePen.Width = AWidth; }
    TPenStyle LineStyle() const { return LinePen.Style; }
    void SetLineStyle(TPenStyle AStyle) { LinePen.Style = AStyle; }
    qint32 BracketLineColor() const { return BracketPen.Color; }
    void SetBracketLineColor(qint32 AColor) { BracketPen.Color = AColor; }
    qint32 BracketLineWidth() const { return BracketPen.Width; }
    void SetBracketLineWidth(qint32 AWidth) { BracketPen.Width = AWidth; }
    TBrushStyle FillStyle() const { return Brush.Style; }
    void SetFillStyle(TBrushStyle AStyle) { Brush.Style = AStyle; }
    bool CaptionVisible() const;

    // Everything but Name (so a group attribute keeps its group) and ColumnWidth.
    void Assign(const TNodeAttrib &ASource);
    // The drawing part only: image position, pens, fonts, brush, the nine flags.
    void AssignGraphAttrib(const TNodeAttrib &ASource);
    void SetFont(const TTreeFont &AFont) { Font = AFont; }
    TTreeFont GetBoldFont() const;

    // Raise EVexaError when the file cannot be read as a picture.
    void LoadBitmapFromFile(const QString &AFileName);
    void LoadImageFromFile(const QString &AFileName);
    void ClearImage();
    bool HasImage() const { return !Image.isNull(); }

    void WriteToFile(TSessionWriter &F) const;
    // Reads a record of any version from 4 on; a record that carries its
    // version overrides AAttribVersion. A damaged record raises EVexaError.
    bool ReadFromFile(TSessionReader &F, qint32 AAttribVersion, qint32 ASessionVersion);

    QString DebugText() const;
};

// A list of attributes that owns them.
class TNodeAttribList
{
public:
    int Count() const { return int(FItems.size()); }
    TNodeAttrib *Items(int i) const { return FItems[size_t(i)].get(); }
    TNodeAttrib *operator[](int i) const { return Items(i); }
    void Add(std::unique_ptr<TNodeAttrib> AItem) { FItems.push_back(std::move(AItem)); }
    void Delete(int i);
    // Hands item i to the caller and removes it from the list.
    std::unique_ptr<TNodeAttrib> Extract(int i);
    void DeleteAll() { FItems.clear(); }
    // Exact, case-sensitive match of Name; -1 when none.
    int IndexOfName(const QString &AName) const;
    // One entry of six lines per item.
    QStringList DebugStrings() const;

private:
    std::vector<std::unique_ptr<TNodeAttrib>> FItems;
};
