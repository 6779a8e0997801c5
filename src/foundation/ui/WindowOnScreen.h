#pragma once

class QWidget;

// How long a window may take to come on screen; a window system that never
// shows it holds up its caller no longer than this.
constexpr int MaxOnScreenWaitMs = 500;

// Lets events other than user input through until the window system has put
// the shown top-level AWindow on screen (a window manager does so only after
// a round trip), or AMaxMs have passed. True when it is on screen.
bool WaitUntilOnScreen(QWidget &AWindow, int AMaxMs = MaxOnScreenWaitMs);
