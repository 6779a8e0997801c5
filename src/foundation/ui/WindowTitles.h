#pragma once

#include <QString>

class QWidget;

// ATitle, or ATitle with " [2]", " [3]" ... when another open window of
// AWindow's class already has that title: twenty results of one kind get
// twenty titles (and window-tray tips) that tell them apart.
QString DistinctWindowTitle(const QWidget &AWindow, const QString &ATitle);
