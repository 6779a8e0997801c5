#pragma once

#include <QCoreApplication>
#include <QMouseEvent>
#include <QWidget>

// Queues a left-button mouse event for AWidget as the window system does
// while the program is busy: it arrives at the next turn of the event loop,
// unless the widget is gone by then.
inline void QueueMouseEvent(QWidget &AWidget, QEvent::Type AType, QPoint AAt)
{
    const Qt::MouseButtons held =
        AType == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton);
    QCoreApplication::postEvent(&AWidget, new QMouseEvent(AType, AAt, AWidget.mapToGlobal(AAt),
                                                          Qt::LeftButton, held, Qt::NoModifier));
}
