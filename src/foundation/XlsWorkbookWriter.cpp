/*
 * Turns a TWorkbook into the bytes of an .xls file, held wholly in memory. Sheet sizes are checked
 * first, then the style table becomes XF records, which gathers fonts, number formats and palette
 * entries on the way. Next the texts of all sheets go into one shared table, and each sheet is
 * built as a record stream that refers to XFs and strings by number. The workbook globals are
 * built last but stand first in the stream, since they list what the earlier steps gathered. At
 * the end the sheet offsets are patched in and the stream is wrapped in a compound document.
 */
#include "foundation/XlsWorkbookWriter.h"

#include "foundation/CompoundFileWriter.h"
#include "foundation/ErrorMessages.h"
#include "foundation/WorkbookModel.h"

#include <QtEndian>

#include <algorithm>
#include <array>
#include <map>
#include <tuple>
#include <vector>

namespace {

constexpr int MaxRows = 65536;
constexpr int MaxColumns = 256;
// The largest data part of one record, not counting its four-byte header; longer data has to be
// split over several records.
constexpr int MaxRecordData = 8224;
constexpr int MaxTextLength = 32767;
constexpr int FirstCellXf = 16; // 0-14 style records, 15 the default cell format
// Lies outside the palette numbers 8 to 63 and stands for a font colour that is not set.
constexpr std::uint16_t AutoColor = 0x7FFF;

// Records of the workbook stream.
enum : std::uint16_t
{
    rtBof = 0x0809,
    rtEof = 0x000A,
    rtCodepage = 0x0042,
    rtWindow1 = 0x003D,
    rtFont = 0x0031,
    rtFormat = 0x041E,
    rtXf = 0x00E0,
    rtStyle = 0x0293,
    rtPalette = 0x0092,
    rtBoundSheet = 0x0085,
    rtSst = 0x00FC,
    rtContinue = 0x003C,
    rtDimensions = 0x0200,
    rtColInfo = 0x007D,
    rtWindow2 = 0x023E,
    rtNumber = 0x0203,
    rtLabelSst = 0x00FD,
    rtBlank = 0x0201,
    rtMergedCells = 0x00E5,
};

// The 56 colours of the default palette, as 0xRRGGBB.
constexpr std::array<std::uint32_t, 56> DefaultPalette = {
    0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF,
    0x800000, 0x008000, 0x000080, 0x808000, 0x800080, 0x008080, 0xC0C0C0, 0x808080,
    0x9999FF, 0x993366, 0xFFFFCC, 0xCCFFFF, 0x660066, 0xFF8080, 0x0066CC, 0xCCCCFF,
    0x000080, 0xFF00FF, 0xFFFF00, 0x00FFFF, 0x800080, 0x800000, 0x008080, 0x0000FF,
    0x00CCFF, 0xCCFFFF, 0xCCFFCC, 0xFFFF99, 0x99CCFF, 0xFF99CC, 0xCC99FF, 0xFFCC99,
    0x3366FF, 0x33CCCC, 0x99CC00, 0xFFCC00, 0xFF9900, 0xFF6600, 0x666699, 0x969696,
    0x003366, 0x339966, 0x003300, 0x333300, 0x993300, 0x993366, 0x333399, 0x333333,
};

// Collects finished records in Bytes. The static helpers append little-endian fields to a separate
// array, because a record's length must be known before its header is written.
class TRecordBuffer
{
public:
    QByteArray Bytes;

    // The length field has 16 bits and nothing is split here, so the caller must keep the data
    // within MaxRecordData.
    void Record(std::uint16_t AType, const QByteArray &AData)
    {
        U16(Bytes, AType);
        U16(Bytes, std::uint16_t(AData.size()));
        Bytes += AData;
    }

    static void U8(QByteArray &A, std::uint8_t V) { A.append(char(V)); }
    static void U16(QByteArray &A, std::uint16_t V)
    {
        char b[2];
        qToLittleEndian(V, b);
        A.append(b, 2);
    }
    static void U32(QByteArray &A, std::uint32_t V)
    {
        char b[4];
        qToLittleEndian(V, b);
        A.append(b, 4);
    }
    static void F64(QByteArray &A, double V)
    {
        char b[8];
        qToLittleEndian(V, b);
        A.append(b, 8);
    }
    // Writes the UTF-16 units without count or terminator. A character outside the basic plane
    // takes two units, which agrees with QString::size(), the count the callers write.
    static void Utf16(QByteArray &A, const QString &S)
    {
        for (QChar c : S)
            U16(A, c.unicode());
    }
};

using R = TRecordBuffer;

// Colours go through the palette: each colour used gets an entry of its own
// while there are free entries, later ones the nearest entry.
class TPalette
{
public:
    TPalette() { std::copy(DefaultPalette.begin(), DefaultPalette.end(), FColors.begin()); }

    // Entry i has the colour number 8 + i, so results run from 8 to 63. A call may claim an entry,
    // so all calls must come before Record().
    std::uint16_t IndexOf(TColorWord AColor)
    {
        const std::uint32_t rgb = ColorWordToRgb(AColor);
        // Only claimed entries are compared, since a later colour may still overwrite a default
        // one. Pure red as the first colour replaces entry 0 and gets number 8, although the
        // default palette has red at entry 2.
        for (int i = 0; i < FUsed; ++i)
            if (FColors[size_t(i)] == rgb)
                return std::uint16_t(8 + i);
        if (FUsed < int(FColors.size())) {
            FColors[size_t(FUsed)] = rgb;
            return std::uint16_t(8 + FUsed++);
        }
        // With all 56 entries claimed, the smallest sum of squared channel differences wins. For
        // 0x102030, an entry 0x102433 scores 0 + 16 + 9 = 25. On a tie the lower entry stays, as
        // only a smaller distance replaces it.
        int best = 0;
        long bestDist = -1;
        for (int i = 0; i < int(FColors.size()); ++i) {
            auto channel = [](std::uint32_t c, int shift) { return long((c >> shift) & 0xFF); };
            long d = 0;
            for (int shift : {0, 8, 16}) {
                const long diff = channel(FColors[size_t(i)], shift) - channel(rgb, shift);
                d += diff * diff;
            }
            if (bestDist < 0 || d < bestDist) {
                bestDist = d;
                best = i;
            }
        }
        return std::uint16_t(8 + best);
    }

    QByteArray Record() const
    {
        QByteArray d;
        R::U16(d, std::uint16_t(FColors.size()));
        for (std::uint32_t c : FColors) {
            R::U8(d, std::uint8_t(c >> 16));
            R::U8(d, std::uint8_t(c >> 8));
            R::U8(d, std::uint8_t(c));
            R::U8(d, 0);
        }
        return d;
    }

private:
    std::array<std::uint32_t, 56> FColors{};
    int FUsed = 0;
};

// The height is stored in twentieths of a point, so 10 points become 200. AColor is a palette
// number or AutoColor, not a colour word.
QByteArray FontRecord(int ASizePoints, bool ABold, std::uint16_t AColor)
{
    QByteArray d;
    R::U16(d, std::uint16_t(ASizePoints * 20));
    R::U16(d, 0);
    R::U16(d, AColor);
    R::U16(d, ABold ? 700 : 400);
    R::U16(d, 0);
    R::U8(d, 0);
    R::U8(d, 2); // swiss family
    R::U8(d, 0);
    R::U8(d, 0);
    const QString name = QStringLiteral("Arial");
    // A font name has an 8-bit length, unlike the 16-bit count in UnicodeString16; the 1 after it
    // marks two-byte characters.
    R::U8(d, std::uint8_t(name.size()));
    R::U8(d, 1);
    R::Utf16(d, name);
    return d;
}

// Gives the data of one XF without the record header. The caller passes alignment, borders and
// fill already packed into their bit fields.
QByteArray XfRecord(std::uint16_t AFont, std::uint16_t AFormat, bool AStyleXf, std::uint8_t AAlign,
                    std::uint8_t ARotation, std::uint32_t ABorder1, std::uint32_t ABorder2,
                    std::uint16_t AFill)
{
    QByteArray d;
    R::U16(d, AFont);
    R::U16(d, AFormat);
    R::U16(d,
           AStyleXf ? 0xFFF5 : 0x0001); // style: parent none, locked; cell: parent Normal, locked
    R::U8(d, AAlign);
    R::U8(d, ARotation);
    R::U8(d, 0);
    R::U8(d, AStyleXf ? 0x00 : 0xFC); // a cell format's own attributes are all in force
    R::U32(d, ABorder1);
    R::U32(d, ABorder2);
    R::U16(d, AFill);
    return d;
}

// A 16-bit count, an option byte of 1 for two-byte characters, then the text: "0.000" takes 2 + 1
// + 10 = 13 bytes.
QByteArray UnicodeString16(const QString &S)
{
    QByteArray d;
    R::U16(d, std::uint16_t(S.size()));
    R::U8(d, 1);
    R::Utf16(d, S);
    return d;
}

// The shared-string table, continued over CONTINUE records; a string's header
// never splits, and a continued string restarts with its option byte.
QByteArray SstRecords(const std::vector<QString> &AStrings, std::uint32_t ARefs)
{
    QByteArray out;
    QByteArray cur;
    std::uint16_t type = rtSst;
    R::U32(cur, ARefs);
    R::U32(cur, std::uint32_t(AStrings.size()));
    // Closes the record being filled. The first goes out as SST, the ones after it as CONTINUE.
    auto flush = [&]() {
        R::U16(out, type);
        R::U16(out, std::uint16_t(cur.size()));
        out += cur;
        cur.clear();
        type = rtContinue;
    };
    for (const QString &s : AStrings) {
        // Asks for the three-byte header plus one character, so a header is not left alone at the
        // end of a record. With 8,219 bytes used the five bytes just fit; with 8,220 the string
        // starts a new record.
        const int needed = 3 + (s.isEmpty() ? 0 : 2);
        if (cur.size() + needed > MaxRecordData)
            flush();
        R::U16(cur, std::uint16_t(s.size()));
        R::U8(cur, 1);
        qsizetype done = 0;
        while (done < s.size()) {
            // Counts whole characters only. The table's first string finds 8,224 - 11 = 8,213
            // bytes free, so 4,106 characters go in; a CONTINUE record, after its option byte,
            // takes 4,111.
            const qsizetype room = (MaxRecordData - cur.size()) / 2;
            const qsizetype n = std::min(room, s.size() - done);
            R::Utf16(cur, s.mid(done, n));
            done += n;
            if (done < s.size()) {
                flush();
                R::U8(cur, 1);
            }
        }
    }
    // At least the two counts are pending here, so a workbook without texts still gets a table
    // with zero strings.
    flush();
    return out;
}

// Identifies a font by what its record will hold. Color is the palette number, so colours that
// were merged into one entry also share a font.
struct TFontKey
{
    int Size;
    bool Bold;
    std::uint16_t Color;
    bool operator<(const TFontKey &o) const
    {
        return std::tie(Size, Bold, Color) < std::tie(o.Size, o.Bold, o.Color);
    }
};

} // namespace

QByteArray WorkbookAsXlsBytes(const TWorkbook &ABook)
{
    // Row and column indices are later written in 16 bits, so a larger sheet must stop here.
    // Exactly 65,536 rows pass, as the last index is then 65,535.
    for (int s = 0; s < ABook.SheetCount(); ++s)
        if (ABook.Sheet(s).RowCount() > MaxRows)
            throw EVexaError(
                QStringLiteral(
                    "The sheet \"%1\" has %2 rows, but the XLS format holds at most 65,536 "
                    "rows per sheet. Please save it as XLSX or ODS instead.")
                    .arg(ABook.Sheet(s).Name())
                    .arg(ABook.Sheet(s).RowCount()),
                ErrorCodeNone);
        else if (ABook.Sheet(s).ColumnCount() > MaxColumns)
            throw EVexaError(
                QStringLiteral("The sheet \"%1\" has %2 columns, but the XLS format holds at most "
                               "%3 columns per sheet. Please save it as XLSX, ODS or CSV instead.")
                    .arg(ABook.Sheet(s).Name())
                    .arg(ABook.Sheet(s).ColumnCount())
                    .arg(MaxColumns),
                ErrorCodeNone);

    // Fonts, borders and fills draw on the same 56 entries, in the order in which the styles ask
    // for them.
    TPalette palette;
    // Fonts 0-3 are the default font; index 4 does not exist in this format.
    std::map<TFontKey, std::uint16_t> fontIndex;
    std::vector<TFontKey> fonts;
    auto fontOf = [&](const TCellStyle &S) -> std::uint16_t {
        const TFontKey key{S.FontSize > 0 ? int(S.FontSize) : 10, S.Bold,
                           S.FontColor != WorkbookNoColor ? palette.IndexOf(S.FontColor)
                                                          : AutoColor};
        if (key.Size == 10 && !key.Bold && key.Color == AutoColor)
            return 0;
        auto found = fontIndex.find(key);
        if (found != fontIndex.end())
            return found->second;
        // Record position decides a font's number, so the list keeps the order of first use. After
        // the four default records the next one counts as 5, because 4 is skipped.
        const std::uint16_t index = std::uint16_t(5 + fonts.size());
        fonts.push_back(key);
        fontIndex.emplace(key, index);
        return index;
    };
    std::map<int, std::uint16_t> formatIndex; // decimals -> format number
    // General, "0" and "0.00" are the built-in formats 0, 1 and 2. Other decimals get numbers from
    // 164 up by first use: 3 decimals and then 1 give 164 and 165.
    auto formatOf = [&](const TCellStyle &S) -> std::uint16_t {
        if (S.Decimals < 0)
            return 0;
        if (S.Decimals == 0)
            return 1;
        if (S.Decimals == 2)
            return 2;
        auto found = formatIndex.find(S.Decimals);
        if (found != formatIndex.end())
            return found->second;
        const std::uint16_t index = std::uint16_t(164 + formatIndex.size());
        formatIndex.emplace(S.Decimals, index);
        return index;
    };

    // The XFs get a buffer of their own, because building them finds the fonts and formats whose
    // records must stand before them in the globals.
    QByteArray xfs;
    for (int i = 0; i < 15; ++i)
        xfs += [&] {
            QByteArray rec;
            R::U16(rec, rtXf);
            const QByteArray d = XfRecord(0, 0, true, 0x20, 0, 0, 0, 0x20C0);
            R::U16(rec, std::uint16_t(d.size()));
            return rec + d;
        }();
    {
        // This is XF 15, used by cells with style 0 and by the column records.
        const QByteArray d = XfRecord(0, 0, false, 0x20, 0, 0, 0, 0x20C0);
        R::U16(xfs, rtXf);
        R::U16(xfs, std::uint16_t(d.size()));
        xfs += d;
    }
    // Table style i becomes XF 15 + i. The cell loop counts on this, so no style may be left out
    // or moved.
    for (int i = 1; i < ABook.StyleCount(); ++i) {
        const TCellStyle &S = ABook.Style(std::uint16_t(i));
        std::uint8_t align = 0;
        switch (S.HorzAlign) {
        case chaLeft:
            align = 1;
            break;
        case chaCenter:
            align = 2;
            break;
        case chaRight:
            align = 3;
            break;
        case chaDefault:
            break;
        }
        if (S.Wrap)
            align |= 0x08;
        // In the alignment byte the horizontal code is lowest, wrap is bit 3 and the vertical code
        // starts at bit 4. Centred, wrapped text with default vertical alignment gives 0x02 | 0x08
        // | 0x20 = 0x2A.
        std::uint8_t vert = 2;
        switch (S.VertAlign) {
        case cvaTop:
            vert = 0;
            break;
        case cvaCenter:
            vert = 1;
            break;
        case cvaBottom:
        case cvaDefault:
            break;
        }
        align |= std::uint8_t(vert << 4);
        // The model's rotation codes are already the ones the record takes; other values are
        // written as no rotation.
        const std::uint8_t rotation = (S.Rotation == crCounterClockwise ||
                                       S.Rotation == crClockwise || S.Rotation == crStacked)
                                          ? S.Rotation
                                          : 0;
        std::uint32_t b1 = 0;
        std::uint32_t b2 = 0;
        // Asked only for sides that have a border, so the unused sides claim no palette entry.
        auto bcolor = [&](int side) -> std::uint32_t {
            return palette.IndexOf(S.BorderColor[side]);
        };
        // The four line styles take four bits each at the bottom of b1. Colours take seven bits
        // each: left and right at bits 16 and 23 of b1, top and bottom at bits 0 and 7 of b2.
        // Palette numbers end at 63, so none spills into the next field.
        if (S.BorderMask & (1u << cbsLeft))
            b1 |= 0x1u | (bcolor(cbsLeft) << 16);
        if (S.BorderMask & (1u << cbsRight))
            b1 |= (0x1u << 4) | (bcolor(cbsRight) << 23);
        if (S.BorderMask & (1u << cbsTop))
            b1 |= 0x1u << 8, b2 |= bcolor(cbsTop);
        if (S.BorderMask & (1u << cbsBottom))
            b1 |= 0x1u << 12, b2 |= bcolor(cbsBottom) << 7;
        std::uint16_t fill = 0x20C0; // pattern colours: automatic
        if (S.BackColor != WorkbookNoColor) {
            b2 |= 0x1u << 26; // solid fill
            // A solid fill shows the pattern's foreground, so the cell's background colour goes
            // into the low seven bits and the automatic colour 64 above it. Palette number 8 gives
            // 0x2008.
            fill = std::uint16_t(palette.IndexOf(S.BackColor) | (64u << 7));
        }
        const QByteArray d = XfRecord(fontOf(S), formatOf(S), false, align, rotation, b1, b2, fill);
        R::U16(xfs, rtXf);
        R::U16(xfs, std::uint16_t(d.size()));
        xfs += d;
    }

    // Shared strings, numbered in the order the sheets use them.
    std::vector<QString> strings;
    QHash<QString, std::uint32_t> stringIndex;
    std::uint32_t stringRefs = 0;
    // For each sheet, leads from its own text pool index to the shared index. Equal texts in
    // different sheets have unrelated pool indices, and the cell loop can then do without looking
    // up texts.
    std::vector<std::vector<std::uint32_t>> sheetStringMap(size_t(ABook.SheetCount()));
    for (int s = 0; s < ABook.SheetCount(); ++s) {
        const TWorksheet &sheet = ABook.Sheet(s);
        for (int r = 0; r < sheet.RowCount(); ++r)
            for (const TWorkbookCell &cell : sheet.Row(r))
                if (cell.Kind == wckText) {
                    const QString &text = sheet.TextOf(cell);
                    if (text.size() > MaxTextLength)
                        throw EVexaError(
                            QStringLiteral(
                                "A cell holds %1 characters, more than the 32,767 the XLS "
                                "format allows. Please save it as XLSX or ODS instead.")
                                .arg(text.size()),
                            ErrorCodeNone);
                    auto &map = sheetStringMap[size_t(s)];
                    // 0xFFFFFFFF marks a pool index not met yet, so each pooled text is looked up
                    // in the hash just once.
                    if (map.size() <= cell.Text)
                        map.resize(size_t(cell.Text) + 1, 0xFFFFFFFF);
                    if (map[cell.Text] == 0xFFFFFFFF) {
                        auto found = stringIndex.constFind(text);
                        if (found == stringIndex.constEnd()) {
                            found = stringIndex.insert(text, std::uint32_t(strings.size()));
                            strings.push_back(text);
                        }
                        map[cell.Text] = found.value();
                    }
                    // Counts cells, not distinct texts: three cells with the same text add 3 here
                    // but one string.
                    ++stringRefs;
                }
    }

    // Sheet streams.
    std::vector<QByteArray> sheets;
    for (int s = 0; s < ABook.SheetCount(); ++s) {
        const TWorksheet &sheet = ABook.Sheet(s);
        TRecordBuffer b;
        QByteArray d;
        R::U16(d, 0x0600);
        R::U16(d, 0x0010);
        R::U16(d, 0x0DBB);
        R::U16(d, 0x07CC);
        R::U32(d, 0);
        R::U32(d, 0x06);
        b.Record(rtBof, d);

        d.clear();
        const int rows = sheet.RowCount();
        const int cols = sheet.ColumnCount();
        R::U32(d, 0);
        // The end values are one past the last row and column, so the counts fit as they are.
        R::U32(d, std::uint32_t(rows));
        R::U16(d, 0);
        R::U16(d, std::uint16_t(cols));
        R::U16(d, 0);
        b.Record(rtDimensions, d);

        const auto &widths = sheet.ColumnWidths();
        for (size_t c = 0; c < widths.size(); ++c)
            if (widths[c] >= 0) {
                d.clear();
                R::U16(d, std::uint16_t(c));
                R::U16(d, std::uint16_t(c));
                // Widths are stored in 1/256 of a character and rounded: 8.43 gives 2,158. The cap
                // at 255 keeps the result at 65,280 or less, within 16 bits.
                R::U16(d, std::uint16_t(std::min(255.0, widths[c]) * 256 + 0.5));
                R::U16(d, 15);
                R::U16(d, 0);
                R::U16(d, 0);
                b.Record(rtColInfo, d);
            }

        const auto &map = sheetStringMap[size_t(s)];
        for (int r = 0; r < rows; ++r) {
            const auto &row = sheet.Row(r);
            for (size_t c = 0; c < row.size(); ++c) {
                const TWorkbookCell &cell = row[c];
                const std::uint16_t xf =
                    cell.Style == 0 ? 15 : std::uint16_t(FirstCellXf - 1 + cell.Style);
                // An empty cell is written only for its style, as a blank record.
                if (cell.Kind == wckEmpty && cell.Style == 0)
                    continue;
                d.clear();
                R::U16(d, std::uint16_t(r));
                R::U16(d, std::uint16_t(c));
                R::U16(d, xf);
                if (cell.Kind == wckNumber) {
                    R::F64(d, cell.Number);
                    b.Record(rtNumber, d);
                } else if (cell.Kind == wckText) {
                    // The string pass above visited the same cells, so each text cell has its
                    // entry in the map.
                    R::U32(d, map[cell.Text]);
                    b.Record(rtLabelSst, d);
                } else {
                    b.Record(rtBlank, d);
                }
            }
        }

        d.clear();
        R::U16(d, s == 0 ? 0x06B6 : 0x00B6);
        R::U16(d, 0);
        R::U16(d, 0);
        R::U16(d, 64);
        R::U16(d, 0);
        R::U16(d, 0);
        R::U16(d, 0);
        R::U32(d, 0);
        b.Record(rtWindow2, d);

        const auto &merges = sheet.Merges();
        // A range takes eight bytes and the count two, so 1,026 ranges make 8,210 bytes, within
        // MaxRecordData. 2,000 merges give two records, with 1,026 and 974 ranges.
        for (size_t first = 0; first < merges.size(); first += 1026) {
            const size_t n = std::min<size_t>(1026, merges.size() - first);
            d.clear();
            R::U16(d, std::uint16_t(n));
            for (size_t k = first; k < first + n; ++k) {
                R::U16(d, std::uint16_t(merges[k].Top));
                R::U16(d, std::uint16_t(merges[k].Bottom));
                R::U16(d, std::uint16_t(merges[k].Left));
                R::U16(d, std::uint16_t(merges[k].Right));
            }
            b.Record(rtMergedCells, d);
        }
        b.Record(rtEof, QByteArray());
        // The sheet's records hold no stream positions, so it can be appended later at whatever
        // offset the globals leave.
        sheets.push_back(b.Bytes);
    }

    // Workbook globals; the sheet records need the offsets of the sheets, which
    // follow the globals, so the globals are built with placeholders first.
    TRecordBuffer g;
    QByteArray d;
    R::U16(d, 0x0600);
    R::U16(d, 0x0005);
    R::U16(d, 0x0DBB);
    R::U16(d, 0x07CC);
    R::U32(d, 0);
    R::U32(d, 0x06);
    g.Record(rtBof, d);
    d.clear();
    R::U16(d, 1200); // UTF-16 texts
    g.Record(rtCodepage, d);
    d.clear();
    for (std::uint16_t v : {std::uint16_t(0), std::uint16_t(0), std::uint16_t(0x4000),
                            std::uint16_t(0x2000), std::uint16_t(0x0038), std::uint16_t(0),
                            std::uint16_t(0), std::uint16_t(1), std::uint16_t(0x0258)})
        R::U16(d, v);
    g.Record(rtWindow1, d);
    for (int i = 0; i < 4; ++i)
        g.Record(rtFont, FontRecord(10, false, AutoColor));
    for (const TFontKey &f : fonts)
        g.Record(rtFont, FontRecord(f.Size, f.Bold, f.Color));
    // The map runs by decimals, so the records may not come in order of their numbers; each one
    // carries its number.
    for (const auto &[decimals, index] : formatIndex) {
        d.clear();
        R::U16(d, index);
        TCellStyle s;
        s.Decimals = std::int8_t(decimals);
        d += UnicodeString16(WorkbookNumberFormatMask(s));
        g.Record(rtFormat, d);
    }
    g.Bytes += xfs;
    d.clear();
    R::U16(d, 0x8000);
    R::U8(d, 0);
    R::U8(d, 0xFF);
    g.Record(rtStyle, d);
    // Must follow the last IndexOf call, or claimed colours would be missing from the record.
    g.Record(rtPalette, palette.Record());

    std::vector<qsizetype> sheetOffsetPos;
    for (int s = 0; s < ABook.SheetCount(); ++s) {
        d.clear();
        R::U32(d, 0);
        R::U8(d, 0);
        R::U8(d, 0);
        const QString name = ABook.Sheet(s).Name();
        R::U8(d, std::uint8_t(name.size()));
        R::U8(d, 1);
        R::Utf16(d, name);
        // The offset is the first field of the data, behind the four-byte header. Its position has
        // to be noted before Record appends to g.Bytes.
        sheetOffsetPos.push_back(g.Bytes.size() + 4);
        g.Record(rtBoundSheet, d);
    }
    g.Bytes += SstRecords(strings, stringRefs);
    g.Record(rtEof, QByteArray());

    QByteArray stream = g.Bytes;
    for (int s = 0; s < ABook.SheetCount(); ++s) {
        // The stream's size before the append is where this sheet's BOF will stand. Four bytes
        // replace four placeholder bytes, so nothing moves and the earlier offsets stay right.
        qToLittleEndian(std::uint32_t(stream.size()), stream.data() + sheetOffsetPos[size_t(s)]);
        stream += sheets[size_t(s)];
    }
    return CompoundFileWithStream(QStringLiteral("Workbook"), stream);
}
