#pragma once

#include <QColor>
#include <QMenu>
#include <QProxyStyle>

class QMenuBar;
class QWidget;

// The program's drawn menus: Qt's own menu bar and menus, painted in the main
// window's colour scheme. Rows have an icon and check column (image width +
// 8), the caption with three spaces before and two after, a shortcut or
// submenu-arrow column and a 2-pixel margin; the hot row and the open header
// take the active colours, disabled rows silver text, dividers a silver line.
// Qt keeps the placement, focus, grabs and keyboard handling.
class TBd3MenuStyle : public QProxyStyle
{
    Q_OBJECT
public:
    explicit TBd3MenuStyle(QStyle *ABase = nullptr);

    void drawControl(ControlElement AElement, const QStyleOption *AOption, QPainter *APainter,
                     const QWidget *AWidget = nullptr) const override;
    void drawPrimitive(PrimitiveElement AElement, const QStyleOption *AOption, QPainter *APainter,
                       const QWidget *AWidget = nullptr) const override;
    QSize sizeFromContents(ContentsType AType, const QStyleOption *AOption, const QSize &ASize,
                           const QWidget *AWidget = nullptr) const override;
    int pixelMetric(PixelMetric AMetric, const QStyleOption *AOption = nullptr,
                    const QWidget *AWidget = nullptr) const override;
    int styleHint(StyleHint AHint, const QStyleOption *AOption = nullptr,
                  const QWidget *AWidget = nullptr,
                  QStyleHintReturn *AReturn = nullptr) const override;

    static constexpr int ImageSize = 18;
    // The 9 x 9 marks of checked rows and of rows with a submenu.
    static QPixmap CheckMark(const QColor &AColor);
    static QPixmap Triangle(const QColor &AColor);
};

// A colour of the scheme ($00BBGGRR, or a system colour taken from the palette).
QColor SchemeColor(unsigned AValue);

// The one menu style of the program (owned by the application object).
TBd3MenuStyle *MenuStyle();
// Gives AMenu and every submenu it has or gets the menu style and its keys
// (Right on a row without a submenu moves down; Left in a menu that is not a
// submenu moves up and keeps it open).
// AStyle: another style of the program's menus (the menu style when null).
void ApplyMenuStyle(QMenu *AMenu, TBd3MenuStyle *AStyle = nullptr);
void ApplyMenuStyle(QMenuBar *ABar);

// The program's popup menu: a menu in the menu style from the start, with
// the placement calls the windows use (the top left corner at the point).
class TBd3PopupMenu : public QMenu
{
    Q_OBJECT
public:
    explicit TBd3PopupMenu(QWidget *AOwner = nullptr);
    TBd3PopupMenu(const QString &ATitle, QWidget *AOwner);

    // Shows the actions of AMenu (shared with it, not copied), submenus included.
    void LoadFromMenu(const QMenu &AMenu);
    void PopupAt(int AScreenX, int AScreenY) { PopupAtPoint(QPoint(AScreenX, AScreenY)); }
    void PopupAtPoint(const QPoint &AScreenPoint) { popup(AScreenPoint); }
};
