#pragma once

#include <QStringList>

class QWidget;

// What quitting does with the program's other windows and running tasks.
namespace QuitWindows {

// Class names of the windows that may ask before they close (unsaved
// results, edits); they are asked before any other window goes.
const QStringList &AskingWindowClasses();

// The tasks whose progress window is open (analyses, concatenation).
int RunningTaskCount();

// Closes every visible top-level window but AMain: first those that may ask,
// one by one, stopping at the first that stays open (false: the quit is
// cancelled and every window not yet asked stays as it was); then the rest,
// which ask nothing. Progress windows stay for StopRunningTasks.
bool CloseOtherWindows(const QWidget *AMain);

// Holds every running task at its next report (true), as Stop does while it
// asks, or lets them go on.
void PauseRunningTasks(bool APaused);

// Raises the stop of every running task (a held one is let go to see it), whose results are then
// discarded, and waits, up to ADeadlineMs, for their threads to end; their progress windows are
// hidden.
void StopRunningTasks(int ADeadlineMs);

} // namespace QuitWindows
