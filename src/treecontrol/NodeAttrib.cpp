/*
 * Turns the drawing attributes of a subtree into a binary session record and back, and supplies
 * the font and picture handling they need. Writing emits the current record layout, while reading
 * walks the same order of fields and skips those the record's version predates, so a skipped field
 * keeps the value it had before the call. Damaged values are refused as they are met, which means
 * a failed read leaves the earlier fields already changed. Fonts are stored as a point size but
 * held as a pixel height, so they pass through rounding both ways. The list at the end owns its
 * attributes and lends or hands them over by index.
 */
#include "treecontrol/NodeAttrib.h"

#include "datamodel/TreeData.h"
#include "foundation/ErrorMessages.h"
#include "foundation/SessionStream.h"

#include <QBuffer>
#include <QFile>
#include <QFont>
#include <QFontMetrics>
#include <QImageReader>
#include <cmath>
#include <limits>

namespace {

// Names, captions and font names pass through a buffer of 4096 bytes.
constexpr qint32 MaxAttribText = 4095;
// Pictures embedded in records are decoded under this limit (megabytes).
constexpr int ImageAllocationLimitMB = 512;

// The product is formed in double, so it cannot overflow 32 bits before the division. Halves round
// away from zero: 11 points give 11 * 96 / 72 = 14.67, hence 15 pixels. C must not be zero.
qint32 MulDivRounded(qint32 A, qint32 B, qint32 C)
{
    return qint32(std::lround(double(A) * B / C));
}

// Returns a null image when the bytes cannot be decoded or would exceed the allocation limit;
// callers test isNull() and raise their own message.
QImage DecodeImage(const QByteArray &ABytes, const char *AFormat)
{
    QBuffer buffer;
    buffer.setData(ABytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, AFormat);
    reader.setAllocationLimit(ImageAllocationLimitMB);
    return reader.read();
}

// The length is checked before a byte is read, so a corrupt count cannot ask for a huge block.
// Zero and negative lengths give an empty string and consume nothing.
QString ReadAttribText(TSessionReader &F, qint32 ALength)
{
    if (ALength > MaxAttribText)
        RaiseDamagedSession("a subtree attribute's text is longer than 4095 bytes");
    if (ALength <= 0)
        return QString();
    return QString::fromUtf8(F.ReadBytes(ALength, "a subtree attribute"));
}

QString ReadAttribString(TSessionReader &F)
{
    return ReadAttribText(F, F.ReadInt32("a subtree attribute"));
}

void WriteAttribString(TSessionWriter &F, const QString &AText)
{
    QByteArray bytes = AText.toUtf8();
    // The limit counts UTF-8 bytes, not characters, and equals the one ReadAttribText enforces; a
    // longer text written whole would make the record unreadable.
    if (bytes.size() > MaxAttribText)
        bytes.truncate(MaxAttribText);
    F.WriteString(bytes);
}

bool ReadFlag(TSessionReader &F)
{
    return F.ReadByte("a subtree attribute's flags") != 0;
}

// Accepts 0 to ALast inclusive and checks before the cast, so no value outside that range reaches
// the enum.
template <typename E> E CheckedEnum(qint32 AValue, qint32 ALast, const char *AWhat)
{
    if (AValue < 0 || AValue > ALast)
        RaiseDamagedSession(AWhat);
    return E(AValue);
}

} // namespace

// A width other than 4 means a single byte. The width must match the session, since a wrong one
// shifts the fields that follow.
qint32 ReadSessionStyle(TSessionReader &F, int AWidth, const char *AWhat)
{
    return AWidth == 4 ? F.ReadInt32(AWhat) : F.ReadByte(AWhat);
}

void ReadSessionPen(TSessionReader &F, TTreePen &APen, int AStyleWidth, const char *AWhat)
{
    APen.Color = F.ReadInt32(AWhat);
    APen.Width = F.ReadInt32(AWhat);
    if (APen.Width < 0 || APen.Width > 10000)
        RaiseDamagedSession(AWhat);
    // Colour and width take four bytes in both layouts, so a pen occupies 9 bytes with a one-byte
    // style and 12 with a four-byte one.
    APen.Style = CheckedEnum<TPenStyle>(ReadSessionStyle(F, AStyleWidth, AWhat), psClear, AWhat);
}

// The style goes out as four bytes, so the pen reads back correctly only with an AStyleWidth of 4.
void WriteSessionPen(TSessionWriter &F, const TTreePen &APen)
{
    F.WriteInt32(APen.Color);
    F.WriteInt32(APen.Width);
    F.WriteInt32(APen.Style);
}

static void ReadFont(TSessionReader &F, TTreeFont &AFont, int AStyleWidth)
{
    const QString name = ReadAttribString(F);
    // An empty stored name keeps the present one, which in a newly made TNodeAttrib is Arial for
    // Font and "default" for CaptionFont.
    if (!name.isEmpty())
        AFont.Name = name;
    AFont.Color = F.ReadInt32("a subtree attribute's font");
    // No font comes near 10,000 points; a larger size is a damaged record.
    const qint32 size = F.ReadInt32("a subtree attribute's font");
    // Negative sizes are valid: SizeInPoints returns them for a positive cell height, such as -11
    // for a height of 15.
    if (size < -10000 || size > 10000)
        RaiseDamagedSession("a subtree attribute's font size");
    AFont.SetSizeInPoints(size);
    // Keeps the four defined style bits and drops higher ones, so a stored 0x13 becomes 0x03, bold
    // and italic.
    AFont.Style = quint8(ReadSessionStyle(F, AStyleWidth, "a subtree attribute's font") & 0x0F);
}

// Pitch, Charset and Quality are not stored. The height goes through points and may shift by
// rounding: -14 is 10.5 points, written as 11, and reads back as -15.
void WriteSessionFont(TSessionWriter &F, const TTreeFont &AFont)
{
    WriteAttribString(F, AFont.Name);
    F.WriteInt32(AFont.Color);
    F.WriteInt32(AFont.SizeInPoints());
    F.WriteInt32(AFont.Style);
}

// The sign is flipped, so a character height of -15 gives 11.25, rounded to 11 points, while a
// cell height of +15 gives -11. SetSizeInPoints flips it again, which keeps the two kinds of
// height apart.
qint32 TTreeFont::SizeInPoints() const
{
    return -MulDivRounded(Height, 72, 96);
}

void TTreeFont::SetSizeInPoints(qint32 ASize)
{
    Height = -MulDivRounded(ASize, 96, 72);
}

QFont ToQFont(const TTreeFont &AFont)
{
    static const QStringList missing{QStringLiteral("default"), QStringLiteral("Arial"),
                                     QStringLiteral("MS Sans Serif"), QStringLiteral("Tahoma"),
                                     QStringLiteral("Open Sans")};
    // The comparison ignores case. A name outside the list goes to Qt unchanged, and Qt
    // substitutes a font if it is not installed.
    QFont font(missing.contains(AFont.Name, Qt::CaseInsensitive) ? QStringLiteral("DejaVu Sans")
                                                                 : AFont.Name);
    // A positive height is the cell height, which includes the internal leading.
    int pixels = AFont.Height < 0 ? -AFont.Height : (AFont.Height * 4 + 2) / 5;
    // Qt needs a positive pixel size, so a height of 0 falls back to 13. A cell height of 15 gives
    // (15 * 4 + 2) / 5 = 12 pixels.
    font.setPixelSize(pixels > 0 ? pixels : 13);
    font.setBold(AFont.Style & fsBold);
    font.setItalic(AFont.Style & fsItalic);
    font.setUnderline(AFont.Style & fsUnderline);
    font.setStrikeOut(AFont.Style & fsStrikeOut);
    return font;
}

// Builds new metrics for each non-empty text; for many texts in one font use TTextMeasure, which
// gives the same width from kept metrics.
int TextWidth(const TTreeFont &AFont, const QString &AText)
{
    if (AText.isEmpty())
        return 0;
    return QFontMetrics(ToQFont(AFont)).horizontalAdvance(AText);
}

// Constructor and destructor are defined here because the header only forward-declares
// QFontMetrics, and the unique_ptr needs the complete type to delete it.
TTextMeasure::TTextMeasure() = default;
TTextMeasure::~TTextMeasure() = default;

int TTextMeasure::Width(const TTreeFont &AFont, const QString &AText)
{
    if (AText.isEmpty())
        return 0;
    // The null test covers the first call, when AFont may equal the default FFont. Equality takes
    // in the whole font, so a change of colour alone also rebuilds the metrics.
    if (!FMetrics || !(AFont == FFont)) {
        FFont = AFont;
        FMetrics = std::make_unique<QFontMetrics>(ToQFont(AFont));
    }
    return FMetrics->horizontalAdvance(AText);
}

int TextHeight(const TTreeFont &AFont)
{
    return QFontMetrics(ToQFont(AFont)).height();
}

TNodeAttrib::TNodeAttrib()
{
    Font.Name = QStringLiteral("Arial");
    Font.Height = -15;
    Font.Charset = 1;
    Font.Color = clWindowText;
    // A positive height is a cell height, so captions are drawn at 12 pixels while Font, at -15,
    // is drawn at 15.
    CaptionFont.Height = 15;
}

// Line and fill colour move together; setting LinePen.Color directly leaves the brush as it was.
void TNodeAttrib::SetLineColor(qint32 AColor)
{
    LinePen.Color = AColor;
    Brush.Color = AColor;
}

// For a compressed subtree ShowTaxonName decides and ShowCaption is ignored; an empty caption is
// hidden in both cases.
bool TNodeAttrib::CaptionVisible() const
{
    if (Caption.isEmpty())
        return false;
    return Compressed ? ShowTaxonName : ShowCaption;
}

// ShowImage and ImagePosition are copied but the picture itself is not, so the target keeps its
// own image.
void TNodeAttrib::AssignGraphAttrib(const TNodeAttrib &ASource)
{
    ImagePosition = ASource.ImagePosition;
    LinePen = ASource.LinePen;
    BracketPen = ASource.BracketPen;
    Font = ASource.Font;
    CaptionFont = ASource.CaptionFont;
    Brush = ASource.Brush;
    ShowTaxonName = ASource.ShowTaxonName;
    ShowSpeciesName = ASource.ShowSpeciesName;
    ShowTaxonMarker = ASource.ShowTaxonMarker;
    ShowNodeMarker = ASource.ShowNodeMarker;
    ShowCaption = ASource.ShowCaption;
    ShowBracket = ASource.ShowBracket;
    ShowImage = ASource.ShowImage;
    BranchOption = ASource.BranchOption;
    BracketStyle = ASource.BracketStyle;
}

void TNodeAttrib::Assign(const TNodeAttrib &ASource)
{
    NodeIndex = ASource.NodeIndex;
    Compressed = ASource.Compressed;
    Caption = ASource.Caption;
    Marker = ASource.Marker;
    // The flag, the decoded image and the JPEG bytes describe one picture and have to be copied
    // together, or WriteToFile could store the wrong one.
    ImageIsJpeg = ASource.ImageIsJpeg;
    Image = ASource.Image;
    JpegImage = ASource.JpegImage;
    AssignGraphAttrib(ASource);
    ApplyToTaxonMarkers = ASource.ApplyToTaxonMarkers;
    OverwriteDownstream = ASource.OverwriteDownstream;
}

TTreeFont TNodeAttrib::GetBoldFont() const
{
    TTreeFont bold = Font;
    bold.Style |= fsBold;
    return bold;
}

void TNodeAttrib::LoadBitmapFromFile(const QString &AFileName)
{
    QFile file(AFileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EVexaError(QStringLiteral("Unable to open the picture file ") + AFileName +
                         QStringLiteral(": ") + file.errorString());
    const QImage image = DecodeImage(file.readAll(), "BMP");
    if (image.isNull())
        throw EVexaError(QStringLiteral("The file ") + AFileName +
                         QStringLiteral(" is not a readable bitmap picture."));
    // Nothing is changed before decoding has succeeded, so a failed load leaves the previous
    // picture in place.
    Image = image;
    // WriteToFile prefers the JPEG bytes while the flag is set, so those of an earlier picture
    // must go or they would be saved instead of this bitmap.
    if (ImageIsJpeg) {
        JpegImage.clear();
        ImageIsJpeg = false;
    }
}

void TNodeAttrib::LoadImageFromFile(const QString &AFileName)
{
    QFile file(AFileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EVexaError(QStringLiteral("Unable to open the picture file ") + AFileName +
                         QStringLiteral(": ") + file.errorString());
    const QByteArray bytes = file.readAll();
    const QImage image = DecodeImage(bytes, "JPEG");
    if (image.isNull())
        throw EVexaError(QStringLiteral("The file ") + AFileName +
                         QStringLiteral(" is not a readable JPEG picture."));
    // The file's own bytes are kept beside the decoded picture, so saving does not compress it a
    // second time and lose quality.
    JpegImage = bytes;
    Image = image;
    ImageIsJpeg = true;
}

void TNodeAttrib::ClearImage()
{
    Image = QImage();
    if (ImageIsJpeg) {
        JpegImage.clear();
        ImageIsJpeg = false;
    }
}

// The order of fields here must match ReadFromFile. ImagePosition, ShowSpeciesName and ShowImage
// have no place in the record and do not survive a save.
void TNodeAttrib::WriteToFile(TSessionWriter &F) const
{
    // The negated version, -11, tells the reader that the record carries its own version; a first
    // number above -11 is taken as the node index instead.
    F.WriteInt32(-CurrentVersion);
    F.WriteInt32(NodeIndex);
    WriteAttribString(F, Name);
    WriteAttribString(F, Caption);
    // Four unused numbers hold their place in the layout; the reader consumes and drops them.
    for (int i = 0; i < 4; ++i)
        F.WriteInt32(0);
    F.WriteByte(quint8(BranchOption));
    F.WriteByte(ShowCaption);
    F.WriteByte(ShowNodeMarker);
    F.WriteByte(ShowBracket);
    F.WriteByte(quint8(BracketStyle));
    F.WriteByte(Compressed);
    WriteSessionPen(F, LinePen);
    WriteSessionPen(F, BracketPen);
    WriteSessionFont(F, Font);
    WriteSessionFont(F, CaptionFont);
    // This slot is read back into Brush.Color; it receives the line colour, the pairing that
    // SetLineColor keeps.
    F.WriteInt32(LineColor());
    F.WriteInt32(Brush.Style);
    F.WriteByte(quint8(Marker.Shape));
    F.WriteInt32(Marker.Color);
    if (!HasImage()) {
        // A size of 0 ends the picture part. The kind number follows the bytes only when there are
        // some, as the reader expects.
        F.WriteInt32(0);
    } else {
        QByteArray bytes;
        qint32 kind = 0;
        if (ImageIsJpeg && !JpegImage.isEmpty()) {
            bytes = JpegImage;
            kind = 1;
        } else {
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            Image.save(&buffer, "BMP");
        }
        F.WriteInt32(qint32(bytes.size()));
        F.WriteBytes(bytes);
        F.WriteInt32(kind);
    }
    F.WriteByte(ShowTaxonName);
    F.WriteByte(ShowTaxonMarker);
    F.WriteByte(ApplyToTaxonMarkers);
    F.WriteByte(OverwriteDownstream);
}

bool TNodeAttrib::ReadFromFile(TSessionReader &F, qint32 AAttribVersion, qint32 ASessionVersion)
{
    // The width of style values depends on the session's version, not on the record's own, so both
    // versions are needed.
    const int styleWidth = ASessionVersion >= 703 ? 4 : 1;
    qint32 version = AAttribVersion;
    const qint32 v = F.ReadInt32("a subtree attribute");
    if (v <= -11) {
        // A damaged record can hold the one number that has no negation.
        version = v == std::numeric_limits<qint32>::min() ? std::numeric_limits<qint32>::max() : -v;
        NodeIndex = F.ReadInt32("a subtree attribute");
    } else {
        NodeIndex = v;
    }
    // This number is consumed for every version, but name text follows it only from version 6 on;
    // before that its value is dropped.
    const qint32 n = F.ReadInt32("a subtree attribute");
    if (version >= 6)
        Name = ReadAttribText(F, n);
    Caption = ReadAttribString(F);
    for (int i = 0; i < 4; ++i)
        F.ReadInt32("a subtree attribute");
    BranchOption = CheckedEnum<TBranchOption>(F.ReadByte("a subtree attribute"), boBranchOnly,
                                              "a subtree attribute's branch option");
    ShowCaption = ReadFlag(F);
    if (version >= 7)
        ShowNodeMarker = ReadFlag(F);
    if (version >= 5)
        ShowBracket = ReadFlag(F);
    if (version >= 6)
        BracketStyle = CheckedEnum<TBracketStyle>(F.ReadByte("a subtree attribute"), brsNone,
                                                  "a subtree attribute's bracket style");
    if (version >= 9)
        Compressed = ReadFlag(F);
    ReadSessionPen(F, LinePen, styleWidth, "a subtree attribute's pen");
    ReadSessionPen(F, BracketPen, styleWidth, "a subtree attribute's pen");
    ReadFont(F, Font, styleWidth);
    if (version > 0)
        ReadFont(F, CaptionFont, styleWidth);
    Brush.Color = F.ReadInt32("a subtree attribute's fill");
    Brush.Style =
        CheckedEnum<TBrushStyle>(ReadSessionStyle(F, styleWidth, "a subtree attribute's style"),
                                 bsDiagCross, "a subtree attribute's fill style");
    if (version >= 4) {
        Marker.Shape =
            CheckedEnum<TNodeMarkerShape>(F.ReadByte("a subtree attribute's marker"),
                                          msFilledDiamond, "a subtree attribute's marker shape");
        Marker.Color = F.ReadInt32("a subtree attribute's marker");
        const qint32 size = F.ReadInt32("a subtree attribute's picture");
        if (size > 0) {
            const QByteArray bytes = F.ReadBytes(size, "a subtree attribute's picture");
            const qint32 kind = F.ReadInt32("a subtree attribute's picture");
            // For another kind the bytes are already consumed, so the picture is ignored and
            // reading continues at the right place.
            if (kind == 0 || kind == 1) {
                const QImage image = DecodeImage(bytes, kind == 0 ? "BMP" : "JPEG");
                if (image.isNull())
                    RaiseDamagedSession("a subtree attribute's picture cannot be read");
                Image = image;
                ImageIsJpeg = kind == 1;
                JpegImage = kind == 1 ? bytes : QByteArray();
            }
        }
    }
    // These flags come after the picture, so the size and kind above must have been consumed
    // exactly for them to line up.
    if (version >= 5) {
        ShowTaxonName = ReadFlag(F);
        ShowTaxonMarker = ReadFlag(F);
    }
    if (version >= 10)
        ApplyToTaxonMarkers = ReadFlag(F);
    if (version >= 11)
        OverwriteDownstream = ReadFlag(F);
    // Damage is reported by exception, so true is the only result.
    return true;
}

QString TNodeAttrib::DebugText() const
{
    auto yesNo = [](bool b) { return b ? QStringLiteral("True") : QStringLiteral("False"); };
    QStringList lines;
    lines << QStringLiteral("NodeIndex: %1").arg(NodeIndex)
          << QStringLiteral("Compressed: ") + yesNo(Compressed)
          << QStringLiteral("OverwriteDownstream: ") + yesNo(OverwriteDownstream)
          << QStringLiteral("Name: ") + Name
          << QStringLiteral("FBranchOption: ") + BranchOptionToString(BranchOption) +
                 QStringLiteral(" ")
          << QStringLiteral("FBracketStyle: ") + BracketStyleToString(BracketStyle);
    return lines.join(QStringLiteral("\r\n"));
}

// An index out of range is ignored here, whereas Extract requires a valid one.
void TNodeAttribList::Delete(int i)
{
    if (i >= 0 && i < Count())
        FItems.erase(FItems.begin() + i);
}

std::unique_ptr<TNodeAttrib> TNodeAttribList::Extract(int i)
{
    // The item is moved out before the erase, which would otherwise destroy it; the slot removed
    // then holds a null pointer.
    std::unique_ptr<TNodeAttrib> item = std::move(FItems[size_t(i)]);
    FItems.erase(FItems.begin() + i);
    return item;
}

// With duplicate names the lowest index is returned.
int TNodeAttribList::IndexOfName(const QString &AName) const
{
    for (int i = 0; i < Count(); ++i)
        if (FItems[size_t(i)]->Name == AName)
            return i;
    return -1;
}

QStringList TNodeAttribList::DebugStrings() const
{
    QStringList list;
    for (const auto &item : FItems)
        list << item->DebugText();
    return list;
}
