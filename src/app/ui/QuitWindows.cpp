/*
 * Closes the program's other windows and pauses or stops its running tasks when the user quits.
 * Nothing is remembered between calls: the windows are looked up afresh among the top-level
 * widgets, and a task is reached from its progress window through TRuntimeProgress to its thread.
 * Progress windows are kept out of the closing pass because StopRunningTasks still needs them to
 * find the threads. All of it touches widgets and so belongs on the GUI thread.
 */
#include "app/ui/QuitWindows.h"

#include "foundation/RuntimeProgress.h"
#include "foundation/VexaThread.h"
#include "foundation/ui/RuntimeProgressDlg.h"
#include "launch/run/ThreadTerminators.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QPointer>
#include <QWidget>

#include <vector>

namespace QuitWindows {

namespace {

// Dialogs without a progress object are left out, so callers use Progress() without a null test.
// The pointers are plain ones: use the list before events run again.
std::vector<TRuntimeProgressDlg *> OpenProgressWindows()
{
    std::vector<TRuntimeProgressDlg *> windows;
    for (QWidget *window : QApplication::topLevelWidgets())
        if (auto *dlg = qobject_cast<TRuntimeProgressDlg *>(window);
            dlg && dlg->isVisible() && dlg->Progress())
            windows.push_back(dlg);
    return windows;
}

bool AsksBeforeClosing(const QWidget *AWindow)
{
    // inherits() compares class names up the whole base chain, so a class derived from a listed
    // one counts as asking too.
    for (const QString &name : AskingWindowClasses())
        if (AWindow->inherits(name.toLatin1().constData()))
            return true;
    return false;
}

// The windows to close in this pass, taken before any of them closes (a
// closing window may open or free others).
QList<QPointer<QWidget>> WindowsToClose(const QWidget *AMain, bool AAsking)
{
    QList<QPointer<QWidget>> windows;
    for (QWidget *window : QApplication::topLevelWidgets()) {
        // A window with a parent is skipped, since it goes with its owner.
        if (window == AMain || !window->isVisible() || window->parentWidget() ||
            qobject_cast<TRuntimeProgressDlg *>(window))
            continue;
        if (AsksBeforeClosing(window) == AAsking)
            windows << window;
    }
    return windows;
}

} // namespace

const QStringList &AskingWindowClasses()
{
    static const QStringList names{QStringLiteral("TTreeViewForm"), QStringLiteral("TEditorForm"),
                                   QStringLiteral("TAlignEditMainForm"),
                                   QStringLiteral("TTraceEditForm")};
    return names;
}

int RunningTaskCount()
{
    const int shown = int(OpenProgressWindows().size());
    // The two counts are alternatives, not added up, as one task could appear in both: with 2
    // windows open the answer is 2, whatever LiveCount() says.
    return shown > 0 ? shown : TThreadTerminator::LiveCount();
}

bool CloseOtherWindows(const QWidget *AMain)
{
    // Closing one window may delete or hide another in the list, hence both tests before close().
    // The second list is taken after this loop, so it reflects what these closings changed.
    for (const QPointer<QWidget> &window : WindowsToClose(AMain, true))
        if (window && window->isVisible() && !window->close())
            return false;
    // These ask nothing; one that only hides (the help browser) goes with the program.
    for (const QPointer<QWidget> &window : WindowsToClose(AMain, false))
        if (window && window->isVisible())
            window->close();
    return true;
}

void PauseRunningTasks(bool APaused)
{
    for (TRuntimeProgressDlg *dlg : OpenProgressWindows())
        if (TVexaThread *thread = dlg->Progress()->Thread())
            APaused ? thread->Pause() : thread->Resume();
}

void StopRunningTasks(int ADeadlineMs)
{
    std::vector<QPointer<TVexaThread>> threads;
    for (TRuntimeProgressDlg *dlg : OpenProgressWindows()) {
        TRuntimeProgress *progress = dlg->Progress();
        // The stop is set and the results given up before a paused thread is resumed; otherwise
        // the worker could run on before seeing the stop.
        progress->SetStopped(true);
        if (TVexaThread *thread = progress->Thread()) {
            thread->AbandonResults();
            if (thread->Paused())
                thread->Resume();
            threads.emplace_back(thread);
        }
        dlg->hide();
    }
    // The workers report through queued calls to this thread, so it keeps
    // handling them (but no input) while it waits.
    const QDeadlineTimer deadline(ADeadlineMs);
    // One deadline covers all threads together, so a slow first thread uses up the time of the
    // later ones. With 0 there is no wait at all.
    for (const QPointer<TVexaThread> &thread : threads) {
        while (thread && thread->isRunning() && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 20);
            // Handling events may have deleted the thread, so the pointer is tested again. The
            // short wait keeps the loop from spinning, yet returns soon enough to serve the next
            // queued calls.
            if (thread)
                thread->wait(20);
        }
    }
    // Events handled during the wait may have shown a progress window again or opened a new one.
    for (TRuntimeProgressDlg *dlg : OpenProgressWindows())
        dlg->hide();
}

} // namespace QuitWindows
