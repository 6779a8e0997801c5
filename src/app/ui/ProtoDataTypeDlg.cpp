/*
 * Holds a picture that works as a button, the dialog that asks for a data type with such a button
 * as its OK, and a menu style that paints rows in the main window's colours. The button keeps a
 * hover flag that decides which of its two pictures shows, and reports a click by a signal that
 * the dialog connects to accept. For menus, ApplyColoredMenuItems hands over one shared style,
 * whose drawControl turns a row's style option into a call of DrawColoredMenuItem and leaves all
 * other elements to the base style.
 */
#include "app/ui/ProtoDataTypeDlg.h"

#include "app/MainWindowLayout.h"
#include "app/ui/Bd3MenuStyle.h"
#include "app/ui/PictureImages.h"
#include "foundation/VexaFormat.h"
#include "foundation/VexaVersion.h"
#include "foundation/ui/WheelScrollsPage.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QStyleOptionMenuItem>
#include <QVBoxLayout>

// FHot starts false, so SetPictures shows the normal picture and gives the label its size.
TPictureButton::TPictureButton(const QPixmap &ANormal, const QPixmap &AHot, QWidget *AParent)
    : QLabel(AParent)
{
    SetPictures(ANormal, AHot);
    setCursor(Qt::PointingHandCursor);
}

// May be called while the mouse is over the button: the picture for the current hover state is
// shown at once. The size comes from the normal picture alone, so both should measure the same.
void TPictureButton::SetPictures(const QPixmap &ANormal, const QPixmap &AHot)
{
    FNormal = ANormal;
    FHot_ = AHot;
    setPixmap(FHot ? FHot_ : FNormal);
    setFixedSize(FNormal.size());
}

void TPictureButton::enterEvent(QEnterEvent *AEvent)
{
    // The flag and picture change before the signal goes out, so a slot on HoverChanged already
    // sees IsHot() as true. leaveEvent keeps the same order.
    FHot = true;
    setPixmap(FHot_);
    emit HoverChanged(true);
    QLabel::enterEvent(AEvent);
}

void TPictureButton::leaveEvent(QEvent *AEvent)
{
    FHot = false;
    setPixmap(FNormal);
    emit HoverChanged(false);
    QLabel::leaveEvent(AEvent);
}

void TPictureButton::mouseReleaseEvent(QMouseEvent *AEvent)
{
    // Qt sends the release to the widget that was pressed, even when the mouse has left it. The
    // rectangle test therefore lets the user cancel by dragging off before letting go.
    if (AEvent->button() == Qt::LeftButton && rect().contains(AEvent->position().toPoint()))
        emit Clicked();
    QLabel::mouseReleaseEvent(AEvent);
}

TProtoDataTypeDlg::TProtoDataTypeDlg(QWidget *AParent) : QDialog(AParent)
{
    setObjectName(QStringLiteral("TProtoDataTypeDlg"));
    setWindowTitle(WindowCaptionPrefix() + QStringLiteral(": Prototyper Data Type"));
    setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFixedSize(401, 151);
    auto *layout = new QVBoxLayout(this);
    auto *label = new QLabel(
        QStringLiteral("The VEXA prototyper requires that the data input file type be specified. "
                       "Please select from the options below. "),
        this);
    label->setObjectName(QStringLiteral("Label1"));
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    label->setWordWrap(true);
    layout->addWidget(label);
    FComboBox = new QComboBox(this);
    FComboBox->setObjectName(QStringLiteral("DataTypeComboBox"));
    FComboBox->setEditable(false);
    // The order is the meaning of the combo box's index, 0 for non-coding nucleotides up to 4 for
    // a Newick tree. Inserting or moving an entry changes what a caller reads from currentIndex().
    FComboBox->addItems(
        {QStringLiteral("Nucleotide (Non-coding)"), QStringLiteral("Nucleotide (Coding)"),
         QStringLiteral("Protein (Amino Acid)"), QStringLiteral("Pairwise Distances (VEXA Format)"),
         QStringLiteral("Newick Tree w/ Branch Lengths")});
    FComboBox->setCurrentIndex(0);
    layout->addWidget(FComboBox);
    // The two indexes are the normal and the highlighted OK picture, in the order the constructor
    // expects.
    FImage1 = new TPictureButton(OkButtonPicture(0), OkButtonPicture(1), this);
    FImage1->setObjectName(QStringLiteral("Image1"));
    auto *row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(FImage1);
    row->addStretch();
    layout->addLayout(row);
    connect(FImage1, &TPictureButton::Clicked, this, &QDialog::accept);
    // The wheel scrolls; a choice changes only when picked.
    TWheelScrollsPage::Guard(this);
}

// Fills the row first, then adds the check mark, then either the divider or the text. The text is
// measured with the font already set on APainter, so the caller must set it beforehand.
void DrawColoredMenuItem(QPainter &APainter, const QRect &ARect, bool ASelected, bool AChecked,
                         const QString &ACaption, const QString &AActionCaption)
{
    const TMenuColorScheme &scheme = MainMenuColors();
    APainter.save();
    APainter.fillRect(ARect,
                      SchemeColor(ASelected ? scheme.ActiveItemBgColor : scheme.HeaderBgColor));
    const QColor font =
        SchemeColor(ASelected ? scheme.ActiveItemFontColor : scheme.HeaderFontColor);
    if (AChecked) {
        const QPixmap mark = TBd3MenuStyle::CheckMark(font);
        // Centres the mark vertically: a 22-pixel row with a 12-pixel mark puts it 5 pixels below
        // the row's top.
        APainter.drawPixmap(
            ARect.left() + 2,
            ARect.top() + int(RoundHalfToEven((ARect.height() - mark.height()) * 0.5)), mark);
    }
    // Blanks around the caption are dropped before the tests, so " - " is a divider too. If both
    // captions are empty, just the background and a possible check mark remain.
    QString text = ACaption.trimmed();
    if (text.isEmpty())
        text = AActionCaption;
    if (text == QLatin1String("-")) {
        APainter.setPen(SchemeColor(0x00C0C0C0));
        const int y = ARect.top() + int(RoundHalfToEven(ARect.height() * 0.5));
        APainter.drawLine(ARect.left() + 2, y, ARect.right() - 2, y);
    } else if (!text.isEmpty()) {
        APainter.setPen(font);
        const QFontMetrics metrics(APainter.font());
        // This drawText overload takes the baseline, so the ascent is added to bring the top of
        // the text to top + 2. It also leaves "&" as a plain character.
        APainter.drawText(QPoint(ARect.left() + 18, ARect.top() + 2 + metrics.ascent()), text);
    }
    APainter.restore();
}

namespace {

// The menu style with its rows drawn by DrawColoredMenuItem.
class TColoredMenuItemStyle : public TBd3MenuStyle
{
public:
    void drawControl(ControlElement AElement, const QStyleOption *AOption, QPainter *APainter,
                     const QWidget *AWidget = nullptr) const override
    {
        const auto *item = qstyleoption_cast<const QStyleOptionMenuItem *>(AOption);
        // Anything but a menu row, or a row whose option is of another type, goes to the base
        // style; the cast gives null for those.
        if (AElement != CE_MenuItem || !item) {
            TBd3MenuStyle::drawControl(AElement, AOption, APainter, AWidget);
            return;
        }
        const bool divider = item->menuItemType == QStyleOptionMenuItem::Separator;
        // A divider is never highlighted, even if the menu reports it as the current item.
        const bool selected = !divider && (item->state & (State_Selected | State_HasFocus));
        const bool checked = item->checkType != QStyleOptionMenuItem::NotCheckable && item->checked;
        // A row's text holds its shortcut after a tab; the row shows the caption only.
        const QString caption =
            divider ? QStringLiteral("-") : item->text.section(QLatin1Char('\t'), 0, 0);
        // Must precede the call below, which takes its text metrics from the painter's font.
        APainter->setFont(item->font);
        DrawColoredMenuItem(*APainter, item->rect, selected, checked, caption, QString());
    }
};

// One style serves all menus and belongs to the application, which deletes it at its end. The
// QPointer then turns null, so a later call would build a new style and not return a dangling
// pointer.
TBd3MenuStyle *ColoredMenuItemStyle()
{
    static QPointer<TBd3MenuStyle> style;
    if (!style) {
        style = new TColoredMenuItemStyle();
        style->setParent(qApp);
    }
    return style;
}

} // namespace

void ApplyColoredMenuItems(QMenu *AMenu)
{
    ApplyMenuStyle(AMenu, ColoredMenuItemStyle());
}
