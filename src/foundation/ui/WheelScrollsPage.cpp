/*
 * Puts one event filter on the drop-downs and number boxes in a widget and sends the wheel events
 * they get to the viewport of the nearest scroll area around them. The filter is a child of the
 * guarded widget and is deleted with it.
 */
#include "foundation/ui/WheelScrollsPage.h"

#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QWheelEvent>

namespace {

// The abstract base also takes in date and time boxes.
bool IsChoiceBox(const QObject *AObject)
{
    return qobject_cast<const QComboBox *>(AObject) ||
           qobject_cast<const QAbstractSpinBox *>(AObject);
}

QAbstractScrollArea *EnclosingPage(QWidget *AWidget)
{
    for (QWidget *w = AWidget->parentWidget(); w; w = w->parentWidget()) {
        if (auto *area = qobject_cast<QAbstractScrollArea *>(w))
            return area;
        // Tested after the cast, so a scroll area that is itself a window still counts, but no
        // page of another window does.
        if (w->isWindow())
            break;
    }
    return nullptr;
}

void Install(QWidget *ABox, QObject *AFilter)
{
    // Without wheel focus a box that is scrolled over does not take the
    // focus either.
    if (ABox->focusPolicy() == Qt::WheelFocus)
        ABox->setFocusPolicy(Qt::StrongFocus);
    ABox->installEventFilter(AFilter);
}

} // namespace

void TWheelScrollsPage::Guard(QWidget *AWidget)
{
    if (!AWidget)
        return;
    auto *filter = new TWheelScrollsPage(AWidget);
    if (IsChoiceBox(AWidget))
        Install(AWidget, filter);
    for (QWidget *child : AWidget->findChildren<QWidget *>())
        if (IsChoiceBox(child))
            Install(child, filter);
}

bool TWheelScrollsPage::eventFilter(QObject *AWatched, QEvent *AEvent)
{
    if (AEvent->type() != QEvent::Wheel || !IsChoiceBox(AWatched))
        return QObject::eventFilter(AWatched, AEvent);
    auto *box = static_cast<QWidget *>(AWatched);
    auto *wheel = static_cast<QWheelEvent *>(AEvent);
    if (QAbstractScrollArea *page = EnclosingPage(box)) {
        QWidget *viewport = page->viewport();
        // The event's own position is relative to the box, not to the viewport.
        const QPointF at = viewport->mapFromGlobal(wheel->globalPosition());
        QWheelEvent forwarded(at, wheel->globalPosition(), wheel->pixelDelta(), wheel->angleDelta(),
                              wheel->buttons(), wheel->modifiers(), wheel->phase(),
                              wheel->inverted(), wheel->source());
        QCoreApplication::sendEvent(viewport, &forwarded);
    }
    // Accepted and filtered even without a page, so neither the box nor, a second time, its
    // parents handle it.
    wheel->accept();
    return true;
}
