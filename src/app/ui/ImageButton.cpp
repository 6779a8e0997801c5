/*
 * Paints a push button as one of two pictures. The enter and leave events set a flag and ask for a
 * repaint, and paintEvent reads it to choose the picture. The widget is fixed to the size of the
 * normal picture, so a larger hot picture would be cut off.
 */
#include "app/ui/ImageButton.h"

#include "app/ui/PictureImages.h"

#include <QPainter>
#include <QStyleOptionFocusRect>
#include <QStylePainter>

TImageButton::TImageButton(const QString &ACaption, const QPixmap &ANormal, const QPixmap &AHot,
                           QWidget *AParent)
    : QPushButton(AParent), FNormal(ANormal), FHotPicture(AHot)
{
    setAccessibleName(ACaption);
    setFixedSize(FNormal.size());
    setCursor(Qt::PointingHandCursor);
}

void TImageButton::enterEvent(QEnterEvent *AEvent)
{
    FHot = true;
    update();
    QPushButton::enterEvent(AEvent);
}

void TImageButton::leaveEvent(QEvent *AEvent)
{
    FHot = false;
    update();
    QPushButton::leaveEvent(AEvent);
}

void TImageButton::paintEvent(QPaintEvent *)
{
    QStylePainter painter(this);
    // isDown() covers a press with the Space key, when the mouse may be elsewhere and FHot is
    // false.
    painter.drawPixmap(0, 0, FHot || isDown() ? FHotPicture : FNormal);
    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = rect().adjusted(3, 3, -3, -3);
        painter.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
    }
}

TImageButton *NewDialogImageButton(const QString &ACaption, int AWidth, QWidget *AParent)
{
    return new TImageButton(ACaption, DialogButtonPicture(ACaption, AWidth, false),
                            DialogButtonPicture(ACaption, AWidth, true), AParent);
}
