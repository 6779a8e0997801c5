#pragma once

#include <QString>
#include <QStringList>
#include <algorithm>

#include <cstdint>
#include <utility>
#include <vector>

// The main window's colour scheme, as $00BBGGRR values; system colours
// (high byte $80) stand for the palette's colour of that index.
struct TMenuColorScheme
{
    std::uint32_t ItemBgColor = 0x00F8F8F7;
    std::uint32_t ActiveItemBgColor = 0x8000000F; // button face
    std::uint32_t ItemFontColor = 0x00333333;
    std::uint32_t ActiveItemFontColor = 0x003641C7;
    std::uint32_t HeaderBgColor = 0x00F8F8F7;
    std::uint32_t HeaderFontColor = 0x00333333;
    std::uint32_t ActiveHeaderBgColor = 0x003641C7;
    std::uint32_t ActiveHeaderFontColor = 0x00FFFFFF;
    std::uint32_t ItemDividerColor = 0x00C0C0C0;
    std::uint32_t DisabledFontColor = 0x00C0C0C0;
};
const TMenuColorScheme &MainMenuColors();
// Red, green and blue of a $00BBGGRR value; system colours give ADefault.
struct TRgb
{
    int Red, Green, Blue;
};
TRgb RgbOfColorValue(std::uint32_t AValue, TRgb ASystemColor);

// The twelve top-toolbar images in layout order.
const QStringList &TopToolbarNames();
// Left edges of the images: from x = 11, each visible image advances x by
// its width minus 1; a hidden image keeps its place (-1 here) and advances nothing.
std::vector<int> ArrangeToolbarImages(const std::vector<std::pair<int, bool>> &AWidthAndVisible);
// Widths of the top-toolbar images: 78 for the two at the ends, 72 between.
int TopToolbarImageWidth(int AIndex);

// Window point where a top-toolbar popup opens below image AImageLeft.
inline int TopPopupY(int ATopToolbarTop, int ATopToolbarHeight)
{
    return ATopToolbarTop + ATopToolbarHeight - 20 + 2;
}
// The help contexts of the main window's actions (and of the window itself, "" 3000).
const std::vector<std::pair<const char *, int>> &MainWindowHelpContexts();
int MainWindowHelpContext(const QString &AActionName);

// The page the Citation button shows.
QString GetCitationHtml(const QString &AWebAddress);

// The caption of the main window's prototyper notice, three lines.
QStringList PrototyperNoticeLines();
// Top-left of the notice: right edge on the window's, bottom 40 pixels above its bottom, but
// never lower than AKeepClearTop: the notice asks for a click on the mode buttons and must not
// hide them.
inline std::pair<int, int> NoticePosition(int ALeft, int ATop, int AWidth, int AHeight,
                                          int ANoticeWidth, int ANoticeHeight, int AKeepClearTop)
{
    const int bottom = std::min(ATop + AHeight - 40, AKeepClearTop);
    return {ALeft + AWidth - ANoticeWidth, bottom - ANoticeHeight};
}
