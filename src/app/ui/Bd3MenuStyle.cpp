/*
 * Gives the program's menus their own colours, row layout and keys. TBd3MenuStyle measures rows in
 * sizeFromContents and paints them in drawControl; the two repeat the same column arithmetic, so
 * they have to change together. Colours come from MainMenuColors through SchemeColor at each
 * paint. ApplyMenuStyle sets the style on a menu and its submenus, installs the shared key filter
 * once and styles again whenever the menu is about to open. The shared style and the filter belong
 * to the application object.
 */
#include "app/ui/Bd3MenuStyle.h"

#include "app/MainWindowLayout.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPointer>
#include <QStyleFactory>
#include <QStyleOptionMenuItem>

namespace {

// A menu row's text is its caption, a tab and its shortcut.
void SplitMenuText(const QString &AText, QString &ACaption, QString &AShortcut)
{
    // Splits at the first tab: "Open", a tab and "Ctrl+O" give "Open" and "Ctrl+O"; without a tab
    // the shortcut is empty.
    const int tab = AText.indexOf(QLatin1Char('\t'));
    ACaption = tab >= 0 ? AText.left(tab) : AText;
    AShortcut = tab >= 0 ? AText.mid(tab + 1) : QString();
}

// " " + the shortcut + " ", as wide as " C " at least.
int ShortcutColumnWidth(const QFontMetrics &AMetrics, const QString &AShortcut)
{
    // A row without a shortcut still gets the width of " C ", and a submenu's triangle is drawn
    // there.
    return AMetrics.horizontalAdvance(QLatin1Char(' ') +
                                      (AShortcut.size() > 1 ? AShortcut : QStringLiteral("C")) +
                                      QLatin1Char(' '));
}

} // namespace

QColor SchemeColor(unsigned AValue)
{
    // The button colour is read from the palette on each call, so a changed palette counts from
    // the next paint on.
    const QColor button = QApplication::palette().color(QPalette::Button);
    const TRgb rgb = RgbOfColorValue(AValue, {button.red(), button.green(), button.blue()});
    return QColor(rgb.Red, rgb.Green, rgb.Blue);
}

// Without a base the style wraps a new Fusion style; QProxyStyle takes ownership of the base
// either way.
TBd3MenuStyle::TBd3MenuStyle(QStyle *ABase)
    : QProxyStyle(ABase ? ABase : QStyleFactory::create(QStringLiteral("Fusion")))
{
}

// A tick on a transparent square of 9 pixels. drawControl centres it with the same 9, so the size
// has to change in both places.
QPixmap TBd3MenuStyle::CheckMark(const QColor &AColor)
{
    QPixmap pixmap(9, 9);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(AColor, 1.6));
    painter.drawPolyline(QPolygonF({QPointF(1, 4.5), QPointF(3.5, 7), QPointF(8, 1.5)}));
    return pixmap;
}

QPixmap TBd3MenuStyle::Triangle(const QColor &AColor)
{
    QPixmap pixmap(9, 9);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(AColor);
    painter.drawPolygon(QPolygonF({QPointF(2, 0.5), QPointF(7.5, 4.5), QPointF(2, 8.5)}));
    return pixmap;
}

int TBd3MenuStyle::pixelMetric(PixelMetric AMetric, const QStyleOption *AOption,
                               const QWidget *AWidget) const
{
    switch (AMetric) {
    case PM_MenuPanelWidth:
        return 1;
    case PM_MenuHMargin:
    case PM_MenuVMargin:
        return 1;
    case PM_MenuBarPanelWidth:
    case PM_MenuBarItemSpacing:
    case PM_MenuBarHMargin:
    case PM_MenuBarVMargin:
        return 0;
    case PM_SmallIconSize:
        return ImageSize;
    default:
        return QProxyStyle::pixelMetric(AMetric, AOption, AWidget);
    }
}

int TBd3MenuStyle::styleHint(StyleHint AHint, const QStyleOption *AOption, const QWidget *AWidget,
                             QStyleHintReturn *AReturn) const
{
    if (AHint == SH_UnderlineShortcut)
        return 0; // accelerator letters are underlined only once Alt is used
    if (AHint == SH_Menu_MouseTracking || AHint == SH_MenuBar_MouseTracking)
        return 1;
    return QProxyStyle::styleHint(AHint, AOption, AWidget, AReturn);
}

QSize TBd3MenuStyle::sizeFromContents(ContentsType AType, const QStyleOption *AOption,
                                      const QSize &ASize, const QWidget *AWidget) const
{
    if (AType == CT_MenuItem) {
        if (const auto *item = qstyleoption_cast<const QStyleOptionMenuItem *>(AOption)) {
            const QFontMetrics metrics(item->font);
            // The row has to hold the icon with 2 pixels above and below: with an ImageSize of 16
            // and a font 14 high it would be 20.
            const int rowHeight = std::max(metrics.height(), ImageSize + 4);
            // A divider asks for little width, as the other rows set the menu's.
            if (item->menuItemType == QStyleOptionMenuItem::Separator)
                return QSize(10, rowHeight / 2);
            QString caption;
            QString shortcut;
            SplitMenuText(item->text, caption, shortcut);
            // The mark is not drawn as a character, so it must not be measured; "&Open" counts as
            // "Open".
            caption.remove(QLatin1Char('&'));
            const int iconColumn = ImageSize + 8;
            // drawControl leaves the caption 2 pixels less than this column and draws it after two
            // spaces; the third space in front and the two behind make up for that.
            const int captionColumn =
                metrics.horizontalAdvance(QStringLiteral("   ") + caption + QStringLiteral("  "));
            const int shortcutColumn = ShortcutColumnWidth(metrics, shortcut);
            return QSize(iconColumn + captionColumn + shortcutColumn + 2, rowHeight);
        }
    }
    if (AType == CT_MenuBarItem) {
        if (const auto *item = qstyleoption_cast<const QStyleOptionMenuItem *>(AOption)) {
            const QFontMetrics metrics(item->font);
            // Header width: the caption as stored ("&" included) plus 8 pixels.
            return QSize(metrics.horizontalAdvance(item->text) + 8, metrics.height() + 6);
        }
    }
    return QProxyStyle::sizeFromContents(AType, AOption, ASize, AWidget);
}

void TBd3MenuStyle::drawPrimitive(PrimitiveElement AElement, const QStyleOption *AOption,
                                  QPainter *APainter, const QWidget *AWidget) const
{
    const TMenuColorScheme &scheme = MainMenuColors();
    if (AElement == PE_PanelMenu || AElement == PE_FrameMenu) {
        APainter->fillRect(AOption->rect, SchemeColor(scheme.ItemBgColor));
        APainter->setPen(SchemeColor(scheme.ItemDividerColor));
        // A one-pixel pen draws one pixel past the rectangle's width and height, so a panel of 100
        // by 50 needs 99 by 49 to keep its right and bottom edges visible.
        APainter->drawRect(AOption->rect.adjusted(0, 0, -1, -1));
        return;
    }
    if (AElement == PE_PanelMenuBar) {
        APainter->fillRect(AOption->rect, SchemeColor(scheme.HeaderBgColor));
        return;
    }
    QProxyStyle::drawPrimitive(AElement, AOption, APainter, AWidget);
}

void TBd3MenuStyle::drawControl(ControlElement AElement, const QStyleOption *AOption,
                                QPainter *APainter, const QWidget *AWidget) const
{
    const TMenuColorScheme &scheme = MainMenuColors();
    if (AElement == CE_MenuBarEmptyArea) {
        APainter->fillRect(AOption->rect, SchemeColor(scheme.HeaderBgColor));
        return;
    }
    const auto *item = qstyleoption_cast<const QStyleOptionMenuItem *>(AOption);
    if (!item) {
        QProxyStyle::drawControl(AElement, AOption, APainter, AWidget);
        return;
    }
    if (AElement == CE_MenuBarItem) {
        const bool active = item->state & (State_Selected | State_Sunken);
        APainter->fillRect(item->rect,
                           SchemeColor(active ? scheme.ActiveHeaderBgColor : scheme.HeaderBgColor));
        APainter->setPen(
            SchemeColor(active ? scheme.ActiveHeaderFontColor : scheme.HeaderFontColor));
        APainter->setFont(item->font);
        int flags = Qt::AlignCenter | Qt::TextShowMnemonic;
        if (!proxy()->styleHint(SH_UnderlineShortcut, item, AWidget))
            flags |= Qt::TextHideMnemonic;
        APainter->drawText(item->rect, flags, item->text);
        return;
    }
    if (AElement != CE_MenuItem) {
        QProxyStyle::drawControl(AElement, AOption, APainter, AWidget);
        return;
    }
    const QRect rect = item->rect;
    const bool divider = item->menuItemType == QStyleOptionMenuItem::Separator;
    const bool hot = (item->state & State_Selected) && !divider;
    const bool enabled = item->state & State_Enabled;
    APainter->fillRect(rect, SchemeColor(hot ? scheme.ActiveItemBgColor : scheme.ItemBgColor));
    if (divider) {
        APainter->setPen(QPen(SchemeColor(scheme.ItemDividerColor), 1));
        const int y = rect.top() + rect.height() / 2;
        APainter->drawLine(rect.left(), y, rect.right(), y);
        return;
    }
    // Disabled wins over selected: such a row has the active background but the disabled font
    // colour.
    const QColor text = !enabled
                            ? SchemeColor(scheme.DisabledFontColor)
                            : SchemeColor(hot ? scheme.ActiveItemFontColor : scheme.ItemFontColor);
    const int iconColumn = ImageSize + 8;
    if (item->checkType != QStyleOptionMenuItem::NotCheckable && item->checked) {
        const QPixmap mark = CheckMark(text);
        APainter->drawPixmap(rect.left() + qRound((iconColumn - 9) * 0.5),
                             rect.top() + qRound((rect.height() - 9) * 0.5), mark);
    } else if (!item->icon.isNull()) {
        const QPixmap image =
            item->icon.pixmap(ImageSize, ImageSize, enabled ? QIcon::Normal : QIcon::Disabled);
        APainter->drawPixmap(rect.left() + 4, rect.top() + (rect.height() - ImageSize) / 2, image);
    }
    QString caption;
    QString shortcut;
    SplitMenuText(item->text, caption, shortcut);
    APainter->setPen(text);
    APainter->setFont(item->font);
    const QFontMetrics metrics(item->font);
    const int shortcutWidth = ShortcutColumnWidth(metrics, shortcut);
    // With a row from 0 to 199, an icon column of 24 and a shortcut width of 50, the caption has
    // pixels 26 to 147 and the shortcut 148 to 197, so the two do not overlap.
    QRect captionRect(rect.left() + iconColumn + 2, rect.top(),
                      rect.width() - iconColumn - shortcutWidth - 4, rect.height());
    int flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextShowMnemonic;
    if (!proxy()->styleHint(SH_UnderlineShortcut, item, AWidget))
        flags |= Qt::TextHideMnemonic;
    APainter->drawText(captionRect, flags, QStringLiteral("  ") + caption);
    const QRect shortcutRect(rect.right() - shortcutWidth - 1, rect.top(), shortcutWidth,
                             rect.height());
    if (item->menuItemType == QStyleOptionMenuItem::SubMenu) {
        const QPixmap triangle = Triangle(text);
        APainter->drawPixmap(shortcutRect.left() + (shortcutRect.width() - 9) / 2,
                             rect.top() + qRound((rect.height() - 9) * 0.5), triangle);
    } else if (!shortcut.isEmpty()) {
        APainter->drawText(shortcutRect.adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                           shortcut);
    }
}

TBd3MenuStyle *MenuStyle()
{
    // The application deletes the style as its child. QPointer then turns null, so a later call
    // makes a new one instead of giving out a dead pointer.
    static QPointer<TBd3MenuStyle> style;
    if (!style) {
        style = new TBd3MenuStyle();
        style->setParent(qApp);
    }
    return style;
}

namespace {

// The keys that work differently in the program's menus: Right on a row
// without a submenu moves down a row; Left in a menu that is not a submenu
// moves up a row and leaves the menu open.
class TMenuKeys : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *AWatched, QEvent *AEvent) override
    {
        auto *menu = qobject_cast<QMenu *>(AWatched);
        if (!menu || AEvent->type() != QEvent::KeyPress)
            return false;
        auto *key = static_cast<QKeyEvent *>(AEvent);
        // With Shift held the keys keep their usual meaning in QMenu.
        if (key->modifiers() & Qt::ShiftModifier)
            return false;
        QAction *active = menu->activeAction();
        // Only a row without a submenu is taken over; on a row with one, Right goes on to QMenu,
        // which opens it.
        if (key->key() == Qt::Key_Right && active && !active->menu()) {
            Move(menu, Qt::Key_Down);
            return true;
        }
        if (key->key() == Qt::Key_Left && !IsSubmenu(menu)) {
            // On the first row, or with no active row, nothing moves, but the key is still
            // swallowed so that QMenu does not act on it.
            if (active && menu->actions().indexOf(active) > 0)
                Move(menu, Qt::Key_Up);
            return true;
        }
        return false;
    }

private:
    static bool IsSubmenu(QMenu *AMenu)
    {
        // A menu's action is associated with the objects it was added to. Only an open QMenu among
        // them makes this a submenu; a menu opened from the bar is not one.
        for (QObject *owner : AMenu->menuAction()->associatedObjects())
            if (auto *parent = qobject_cast<QMenu *>(owner); parent && parent->isVisible())
                return true;
        return false;
    }
    static void Move(QMenu *AMenu, int AKey)
    {
        QKeyEvent press(QEvent::KeyPress, AKey, Qt::NoModifier);
        AMenu->removeEventFilter(MenuKeys());
        QApplication::sendEvent(AMenu, &press);
        AMenu->installEventFilter(MenuKeys());
    }

public:
    static TMenuKeys *MenuKeys()
    {
        static QPointer<TMenuKeys> keys;
        if (!keys)
            keys = new TMenuKeys(qApp);
        return keys;
    }
};

// The style for a bar or menu and for the submenus of its actions.
void StyleWithSubmenus(QWidget *AWidget, TBd3MenuStyle *AStyle)
{
    // setStyle does not take ownership, so the style has to outlive the widget's use of it.
    AWidget->setStyle(AStyle);
    for (QAction *action : AWidget->actions())
        if (QMenu *sub = action->menu())
            ApplyMenuStyle(sub, AStyle);
}

} // namespace

void ApplyMenuStyle(QMenu *AMenu, TBd3MenuStyle *AStyle)
{
    if (!AMenu)
        return;
    if (!AStyle)
        AStyle = MenuStyle();
    // Runs on every call, so a menu that is already marked still gets the style and passes it to
    // new submenus.
    StyleWithSubmenus(AMenu, AStyle);
    // Submenus added later get the style when their parent opens.
    if (!AMenu->property("vexaMenuStyled").toBool()) {
        // The property marks the menu as wired. Without it each opening of a parent would connect
        // the submenu's aboutToShow once more.
        AMenu->setProperty("vexaMenuStyled", true);
        AMenu->installEventFilter(TMenuKeys::MenuKeys());
        // A style passed by the caller may be deleted before the menu; the handler then falls back
        // to the shared one. AMenu as context ends the connection with the menu.
        const QPointer<TBd3MenuStyle> style(AStyle);
        QObject::connect(AMenu, &QMenu::aboutToShow, AMenu, [AMenu, style] {
            StyleWithSubmenus(AMenu, style ? style.data() : MenuStyle());
        });
    }
}

void ApplyMenuStyle(QMenuBar *ABar)
{
    // The bar itself gets no key filter; its menus do.
    if (ABar)
        StyleWithSubmenus(ABar, MenuStyle());
}

TBd3PopupMenu::TBd3PopupMenu(QWidget *AOwner) : QMenu(AOwner)
{
    ApplyMenuStyle(this);
}

TBd3PopupMenu::TBd3PopupMenu(const QString &ATitle, QWidget *AOwner) : QMenu(ATitle, AOwner)
{
    ApplyMenuStyle(this);
}

void TBd3PopupMenu::LoadFromMenu(const QMenu &AMenu)
{
    // The actions are shared with AMenu, not copied, so a change to one shows in both menus, and
    // they stay owned by whoever made them. clear deletes only actions that this menu owns and no
    // other widget shows.
    clear();
    addActions(AMenu.actions());
    ApplyMenuStyle(this);
}
