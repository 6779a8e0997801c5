#pragma once

#include <QString>

class QWidget;

// The save dialog of the explorers' "Save Session" commands: the data session
// filter, the offered name (empty: "*.vdsx") in AFolder, the overwrite prompt.
// The chosen path, or empty when cancelled.
QString AskDataSessionFileName(QWidget *AParent, const QString &AFolder, const QString &AName);
