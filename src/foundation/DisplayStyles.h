#pragma once

#include <QString>

class QColor;
class QFont;
class QPoint;
class QRect;

// Drawing settings of the tree display whose names travel as text between the
// option pages of the embedded browser and the program. Text-to-value
// conversions ignore letter case; unknown names give the defaults stated.

enum TNodeMarkerShape
{
    msNone,
    msOpenCircle,
    msFilledCircle,
    msOpenSquare,
    msFilledSquare,
    msOpenUpTriangle,
    msFilledUpTriangle,
    msOpenDownTriangle,
    msFilledDownTriangle,
    msOpenDiamond,
    msFilledDiamond
};
enum TBranchOption
{
    boFullBranch,
    boHalfBranch,
    boNoBranch,
    boBranchOnly
};
enum TBracketStyle
{
    brsSquare,
    brsLine,
    brsNone
};
enum TGraphicAlign
{
    gaLeft,
    gaRight,
    gaTop,
    gaBottom
};
enum TBrushStyle
{
    bsSolid,
    bsClear,
    bsHorizontal,
    bsVertical,
    bsFDiagonal,
    bsBDiagonal,
    bsCross,
    bsDiagCross
};
enum TPenStyle
{
    psSolid,
    psDash,
    psDot,
    psDashDot,
    psDashDotDot,
    psinsideFrame,
    psPattern,
    psClear
};

TNodeMarkerShape StringToMarkerShape(const QString &AName); // unknown: msNone
QString MarkerShapeToString(int AShape);                    // outside the type: "None"
TBranchOption StringToBranchOption(const QString &AName);   // unknown: raises EVexaError
QString BranchOptionToString(int AOption);                  // outside the type: ""
TBracketStyle StringToBracketStyle(const QString &AName);   // unknown: brsNone
QString BracketStyleToString(int AStyle);                   // anything else: "brsNone"
TBrushStyle StringToBrushStyle(const QString &AName);       // unknown: bsClear
QString BrushStyleToString(int AStyle);                     // bsClear and outside: "bsClear"
TPenStyle StringToPenStyle(const QString &AName);           // unknown: psSolid
QString PenStyleToString(int AStyle);                       // outside the type: ""
TGraphicAlign StringToGraphicAlign(const QString &AName);   // unknown: gaLeft
QString GraphicAlignToString(int AAlign);                   // outside the type: ""
QString BoolToLowerStr(bool AValue);

// An invalid QColor stands for "no colour"; both give the empty text for it.
QString ColorToHtmlHex(const QColor &AColor); // "#RRGGBB"
QString ColorToCssRgb(const QColor &AColor);  // "rgb(r, g, b);"
// Reads "#rgb" or "#rrggbb" (the "#" optional). AText is cut before its first
// character that is not a digit, letter or "_" and returned so; ALength is the
// length of what remains. Anything but 3 or 6 hexadecimal digits gives ADefault.
QColor HtmlHexToColor(QString &AText, int &ALength, const QColor &ADefault);

// The character reference of a marker shape ("&#9675" for an open circle);
// empty outside the type.
QString MarkerShapeHtmlSymbol(int AShape);
// The marker as a coloured anchor, or "&emsp;" for msNone.
QString MarkerShapeHtmlLink(TNodeMarkerShape AShape, const QColor &AColor);

// "font-family: 'Name'; font-size: 12pt;" and the decoration, weight and style.
// The size is the font's point size and is written with the unit "pt".
QString FontToCss(const QFont &AFont);
// Applies a declaration list to AFont. A piece that is not "name: value"
// leaves AFont as it was and gives false; an unreadable size raises EVexaError.
// Style flags are only added, so what the list does not name is off.
bool CssToFont(QFont &AFont, const QString &ACss);
// The first family of a CSS font-family list that is installed, spelled as
// the system spells it; empty when none is.
QString FirstInstalledFont(const QString &AFamilies);
// The script that turns the element AElementId into a font picker listing the
// installed fonts. Texts are escaped for a script literal.
QString FontPickerScript(const QString &AElementId);

int AbsRectWidth(const QRect &ARect);
int AbsRectHeight(const QRect &ARect);
double PointDistance(const QPoint &P1, const QPoint &P2);
