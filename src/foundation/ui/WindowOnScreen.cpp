/*
 * Polls the window's exposure about every millisecond while running the event loop by hand.
 */
#include "foundation/ui/WindowOnScreen.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QWidget>
#include <QWindow>

bool WaitUntilOnScreen(QWidget &AWindow, int AMaxMs)
{
    QElapsedTimer waited;
    waited.start();
    // The handle is fetched anew each time; without one the wait ends at once.
    while (AWindow.windowHandle() && !AWindow.windowHandle()->isExposed() &&
           waited.elapsed() < AMaxMs) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        QThread::msleep(1);
    }
    return AWindow.windowHandle() && AWindow.windowHandle()->isExposed();
}
