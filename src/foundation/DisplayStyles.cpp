/*
 * Converts drawing settings, colours and fonts to and from the text used in HTML, CSS and script.
 * The enum converters share fixed name tables: text is looked up by IndexOfName and the index cast
 * to the enum, values go back through NameAt, and each caller chooses its own result for a miss.
 * Table order is therefore part of the contract with the enum declarations. The CSS routines build
 * on one another, with marker links using ColorToCssRgb and CssToFont resolving families through
 * FirstInstalledFont. Nothing is remembered between calls.
 */
#include "foundation/DisplayStyles.h"

#include "foundation/ErrorMessages.h"
#include "foundation/VexaStrings.h"

#include <QColor>
#include <QFont>
#include <QFontDatabase>
#include <QPoint>
#include <QRect>
#include <cmath>

namespace {

// Entry i names the enum value i, so msFilledCircle, value 2, finds the third entry. A new or
// moved enumerator needs the same change here and in MarkerShapeSymbols, or names silently shift
// to other shapes.
const char *const MarkerShapeNames[] = {"msNone",
                                        "msOpenCircle",
                                        "msFilledCircle",
                                        "msOpenSquare",
                                        "msFilledSquare",
                                        "msOpenUpTriangle",
                                        "msFilledUpTriangle",
                                        "msOpenDownTriangle",
                                        "msFilledDownTriangle",
                                        "msOpenDiamond",
                                        "msFilledDiamond"};
// Runs parallel to MarkerShapeNames and is indexed by the same enum values.
const char *const MarkerShapeSymbols[] = {"&emsp;", "&#9675", "&#9679", "&#9633",
                                          "&#9632", "&#9651", "&#9650", "&#9661",
                                          "&#9660", "&#9671", "&#9670"};
const char *const BranchOptionNames[] = {"boFullBranch", "boHalfBranch", "boNoBranch",
                                         "boBranchOnly"};
const char *const BracketStyleNames[] = {"brsSquare", "brsLine", "brsNone"};
const char *const GraphicAlignNames[] = {"gaLeft", "gaRight", "gaTop", "gaBottom"};
const char *const BrushStyleNames[] = {"bsSolid",     "bsClear",     "bsHorizontal", "bsVertical",
                                       "bsFDiagonal", "bsBDiagonal", "bsCross",      "bsDiagCross"};
const char *const PenStyleNames[] = {"psSolid",      "psDash",        "psDot",     "psDashDot",
                                     "psDashDotDot", "psinsideFrame", "psPattern", "psClear"};

// N is deduced from the array itself, so the search bound follows when a table grows. The first
// match wins and -1 tells the caller to apply its own fallback.
template <size_t N> int IndexOfName(const char *const (&ANames)[N], const QString &AName)
{
    for (size_t i = 0; i < N; ++i)
        if (SameTextAscii(AName, QLatin1String(ANames[i])))
            return int(i);
    return -1;
}

// The sign is tested before the cast, because a negative index turned into size_t would become a
// huge number. AIndex is an int so that values outside the enum can be passed and answered with
// AOutside.
template <size_t N>
QString NameAt(const char *const (&ANames)[N], int AIndex, const QString &AOutside)
{
    return AIndex >= 0 && size_t(AIndex) < N ? QString::fromLatin1(ANames[AIndex]) : AOutside;
}

// Pads to two digits, so 10 gives "0A" and a colour keeps six digits.
QString TwoHex(int AByte)
{
    return QStringLiteral("%1").arg(AByte, 2, 16, QLatin1Char('0')).toUpper();
}

// Compares ASCII ranges only, as QChar's own digit test would also accept digits of other scripts.
bool IsHexDigit(QChar c)
{
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
           (c >= QLatin1Char('a') && c <= QLatin1Char('f')) ||
           (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
}

// Decides where HtmlHexToColor cuts its text; it is wider than IsHexDigit on purpose of that
// split, so a wrong letter stays in the text and fails the later test.
bool IsWordChar(QChar c)
{
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
           (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
           (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || c == QLatin1Char('_');
}

QString CssQuoted(const QString &AName)
{
    QString escaped = AName;
    // Backslashes are doubled first. In the other order the backslash put before a quote would be
    // doubled as well, and the quote would end the CSS string early.
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
        .replace(QLatin1Char('\''), QStringLiteral("\\'"));
    return QLatin1Char('\'') + escaped + QLatin1Char('\'');
}

} // namespace

TNodeMarkerShape StringToMarkerShape(const QString &AName)
{
    const int i = IndexOfName(MarkerShapeNames, AName);
    return i < 0 ? msNone : TNodeMarkerShape(i);
}

QString MarkerShapeToString(int AShape)
{
    return NameAt(MarkerShapeNames, AShape, QStringLiteral("None"));
}

// Unlike the other name readers here, a miss has no fallback value: the exception is raised before
// -1 could be cast to the enum.
TBranchOption StringToBranchOption(const QString &AName)
{
    const int i = IndexOfName(BranchOptionNames, AName);
    if (i < 0)
        throw EVexaError(QStringLiteral("invalid branch option string"));
    return TBranchOption(i);
}

QString BranchOptionToString(int AOption)
{
    return NameAt(BranchOptionNames, AOption, QString());
}

TBracketStyle StringToBracketStyle(const QString &AName)
{
    const int i = IndexOfName(BracketStyleNames, AName);
    return i < 0 ? brsNone : TBracketStyle(i);
}

QString BracketStyleToString(int AStyle)
{
    return NameAt(BracketStyleNames, AStyle, QStringLiteral("brsNone"));
}

TBrushStyle StringToBrushStyle(const QString &AName)
{
    const int i = IndexOfName(BrushStyleNames, AName);
    return i < 0 ? bsClear : TBrushStyle(i);
}

QString BrushStyleToString(int AStyle)
{
    return NameAt(BrushStyleNames, AStyle, QStringLiteral("bsClear"));
}

TPenStyle StringToPenStyle(const QString &AName)
{
    const int i = IndexOfName(PenStyleNames, AName);
    return i < 0 ? psSolid : TPenStyle(i);
}

QString PenStyleToString(int AStyle)
{
    return NameAt(PenStyleNames, AStyle, QString());
}

TGraphicAlign StringToGraphicAlign(const QString &AName)
{
    const int i = IndexOfName(GraphicAlignNames, AName);
    return i < 0 ? gaLeft : TGraphicAlign(i);
}

QString GraphicAlignToString(int AAlign)
{
    return NameAt(GraphicAlignNames, AAlign, QString());
}

QString BoolToLowerStr(bool AValue)
{
    return AValue ? QStringLiteral("true") : QStringLiteral("false");
}

QString ColorToHtmlHex(const QColor &AColor)
{
    // An invalid QColor still reports 0 for each component, so without this test "no colour" would
    // come out as black.
    if (!AColor.isValid())
        return QString();
    return QLatin1Char('#') + TwoHex(AColor.red()) + TwoHex(AColor.green()) + TwoHex(AColor.blue());
}

// The result carries its own closing semicolon, so callers append it to a property name without
// adding one.
QString ColorToCssRgb(const QColor &AColor)
{
    if (!AColor.isValid())
        return QString();
    return QStringLiteral("rgb(") + QString::number(AColor.red()) + QStringLiteral(", ") +
           QString::number(AColor.green()) + QStringLiteral(", ") + QString::number(AColor.blue()) +
           QStringLiteral(");");
}

// AText and ALength are results even when ADefault is returned. For "#1aF; x" the text becomes
// "1aF", ALength is 3, the digits expand to "11aaFF" and the colour is (17, 170, 255).
QColor HtmlHexToColor(QString &AText, int &ALength, const QColor &ADefault)
{
    ALength = 0;
    if (AText.startsWith(QLatin1Char('#')))
        AText.remove(0, 1);
    qsizetype end = 0;
    // The cut comes before validation: "12;" shrinks to two characters and fails on length, while
    // "12G" keeps three and fails the digit test.
    while (end < AText.size() && IsWordChar(AText[end]))
        ++end;
    AText.truncate(end);
    ALength = int(AText.size());
    // Past this test the conversions below cannot fail, which is why they pass no success flag.
    if ((ALength != 3 && ALength != 6) || !std::all_of(AText.begin(), AText.end(), IsHexDigit))
        return ADefault;
    // The short form doubles each digit, so "f" means ff and not 0f.
    const QString full =
        ALength == 6 ? AText
                     : QString(AText[0]) + AText[0] + AText[1] + AText[1] + AText[2] + AText[2];
    return QColor(full.mid(0, 2).toInt(nullptr, 16), full.mid(2, 2).toInt(nullptr, 16),
                  full.mid(4, 2).toInt(nullptr, 16));
}

QString MarkerShapeHtmlSymbol(int AShape)
{
    return NameAt(MarkerShapeSymbols, AShape, QString());
}

QString MarkerShapeHtmlLink(TNodeMarkerShape AShape, const QColor &AColor)
{
    if (AShape == msNone)
        return QStringLiteral("&emsp;");
    const QString quote = QStringLiteral("\"");
    return QStringLiteral("<a href=") + quote + QLatin1Char('#') + quote +
           QStringLiteral(" style=") + quote + QStringLiteral("color: ") + ColorToCssRgb(AColor) +
           quote + QLatin1Char('>') + MarkerShapeHtmlSymbol(AShape) + QStringLiteral("</a>");
}

// The font needs a size in points, since QFont reports -1 for one set in pixels. Fractions are
// rounded, so 11.5 is written as 12pt.
QString FontToCss(const QFont &AFont)
{
    QString css = QStringLiteral("font-family: ") + CssQuoted(AFont.family()) +
                  QStringLiteral("; font-size: ") +
                  QString::number(std::lround(AFont.pointSizeF())) + QStringLiteral("pt;");
    // Both decorations have to share one declaration, because a second text-decoration would
    // replace the first.
    if (AFont.underline() && AFont.strikeOut())
        css += QStringLiteral(" text-decoration: underline line-through;");
    else if (AFont.underline())
        css += QStringLiteral(" text-decoration: underline;");
    else if (AFont.strikeOut())
        css += QStringLiteral(" text-decoration: line-through;");
    if (AFont.bold())
        css += QStringLiteral(" font-weight: bold;");
    if (AFont.italic())
        css += QStringLiteral("font-style: italic;");
    return css;
}

bool CssToFont(QFont &AFont, const QString &ACss)
{
    // All changes go to a copy that is assigned at the very end, so neither an early return nor a
    // thrown size error leaves AFont half changed.
    QFont copy = AFont;
    copy.setBold(false);
    copy.setItalic(false);
    copy.setUnderline(false);
    copy.setStrikeOut(false);
    QStringList pieces;
    SplitWithSeparators(ACss, QLatin1Char(';'), pieces, false);
    if (pieces.isEmpty())
        return false;
    for (QString piece : std::as_const(pieces)) {
        piece.remove(QLatin1Char(';'));
        QStringList parts;
        SplitWithSeparators(piece, QLatin1Char(':'), parts, false);
        if (parts.size() != 2)
            return false;
        const QString name = parts[0].trimmed();
        const QString value = parts[1].trimmed();
        if (SameTextAscii(name, QStringLiteral("font-family"))) {
            // A list with no installed family is not an error; the font simply keeps the family it
            // had.
            const QString family = FirstInstalledFont(value);
            if (!family.isEmpty())
                copy.setFamily(family);
        } else if (SameTextAscii(name, QStringLiteral("font-size"))) {
            bool ok = false;
            // The last two characters are dropped as the unit without being looked at. "12pt"
            // gives 12, while "12.5pt" leaves "12.5", which is not an integer and raises the
            // error.
            const int size = value.left(value.size() - 2).trimmed().toInt(&ok);
            if (!ok || size <= 0)
                throw EVexaError(QStringLiteral("\"") + value +
                                 QStringLiteral("\" is not a valid font size"));
            copy.setPointSize(size);
        } else if (SameTextAscii(name, QStringLiteral("text-decoration"))) {
            // One value sets both flags, so a later text-decoration overrides an earlier one. The
            // value words are matched with their case, unlike the property names.
            copy.setUnderline(value.contains(QStringLiteral("underline")));
            copy.setStrikeOut(value.contains(QStringLiteral("line-through")));
        } else if (SameTextAscii(name, QStringLiteral("font-style"))) {
            copy.setItalic(value.contains(QStringLiteral("italic")));
        } else if (SameTextAscii(name, QStringLiteral("font-weight"))) {
            copy.setBold(value.contains(QStringLiteral("bold")));
        }
    }
    AFont = copy;
    return true;
}

// List order is priority: each name is compared with all installed families before the next is
// tried. A generic name such as serif counts only if the system lists a family spelled so.
QString FirstInstalledFont(const QString &AFamilies)
{
    const QStringList installed = QFontDatabase::families();
    for (QString piece : AFamilies.split(QLatin1Char(','))) {
        piece.remove(QLatin1Char('\'')).remove(QLatin1Char('"'));
        piece = piece.trimmed();
        for (const QString &family : installed)
            if (SameTextAscii(family, piece))
                return family;
    }
    return QString();
}

QString FontPickerScript(const QString &AElementId)
{
    const QString crlf = QStringLiteral("\r\n");
    const QString tab = QStringLiteral("\t");
    QStringList families;
    for (const QString &family : QFontDatabase::families()) {
        // The family name serves as both the entry's name and its single face, so it is escaped
        // once and used twice.
        const QString literal = QLatin1Char('\'') + JsEscapeText(family) + QLatin1Char('\'');
        families.append(tab + tab + QStringLiteral("{ name: ") + literal +
                        QStringLiteral(", faces: [") + literal + QStringLiteral("] }"));
    }
    return QStringLiteral("$(\"#") + JsEscapeText(AElementId) + QStringLiteral("\").fontpicker({") +
           crlf + tab + QStringLiteral("showOn: 'all',") + crlf + tab +
           QStringLiteral("settings: { 'underline': true, 'line-through': true },") + crlf + tab +
           QStringLiteral("families: [") + crlf + families.join(QLatin1Char(',') + crlf) + crlf +
           tab + QStringLiteral("]") + crlf + QStringLiteral("});");
}

// QRect counts right - left + 1, so corners 0 and 10 give 11, while the swapped corners 10 and 0
// give -9 and therefore 9.
int AbsRectWidth(const QRect &ARect)
{
    return std::abs(ARect.width());
}

int AbsRectHeight(const QRect &ARect)
{
    return std::abs(ARect.height());
}

// The widening happens before the subtraction: x values of 2^31-1 and -2^31 differ by 2^32-1,
// which an int cannot hold.
double PointDistance(const QPoint &P1, const QPoint &P2)
{
    // 64-bit differences; their squares can pass 2^63, so they are squared as doubles.
    const double dx = double(qint64(P2.x()) - P1.x());
    const double dy = double(qint64(P2.y()) - P1.y());
    return std::sqrt(dx * dx + dy * dy);
}
