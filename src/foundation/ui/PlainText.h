#pragma once

#include <QString>

// Texts that come from outside (file paths, window titles) shown as they are.
// Qt takes a tooltip that looks like markup for rich text, so such a text is
// escaped inside a paragraph that keeps its blanks; a menu item's "&" would
// mark a shortcut, so it is doubled.
QString PlainToolTip(const QString &AText);
QString PlainMenuText(const QString &AText);
