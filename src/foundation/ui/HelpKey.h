#pragma once

#include <functional>

class QAction;
class QWidget;

// F1 anywhere in AWindow runs AShow (the window's help); the action belongs
// to the window.
QAction *AddHelpKey(QWidget *AWindow, std::function<void()> AShow);
