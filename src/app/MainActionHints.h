#pragma once

#include <QString>

// The hint of a main-window action (its tool tip and status text); empty for
// an action without one.
QString MainActionHint(const QString &AActionName);
