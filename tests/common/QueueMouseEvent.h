#pragma once

#include <QCoreApplication>
#include <QHeaderView>
#include <QMouseEvent>
#include <QTableView>
#include <QTest>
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

// Starts a drag of a table's name column and queues the rest of it, with a
// move over the grid, for a test that takes the table apart before they come.
inline void StartNameColumnDragWithTheRestQueued(QTableView &AGrid)
{
    QHeaderView *rows = AGrid.verticalHeader();
    QWidget *area = rows->viewport();
    const int edge = rows->width();
    QTest::mouseMove(area, QPoint(edge - 2, 10));
    QTest::mousePress(area, Qt::LeftButton, Qt::NoModifier, QPoint(edge - 2, 10));
    QueueMouseEvent(*area, QEvent::MouseMove, QPoint(edge + 40, 10));
    QueueMouseEvent(*area, QEvent::MouseButtonRelease, QPoint(edge + 40, 10));
    QueueMouseEvent(*AGrid.viewport(), QEvent::MouseMove, QPoint(5, 5));
}
