/*
 * Collects the titles of the visible top-level windows of the same class and numbers the wanted
 * title when it is among them.
 */
#include "foundation/ui/WindowTitles.h"

#include <QApplication>
#include <QSet>
#include <QWidget>

QString DistinctWindowTitle(const QWidget &AWindow, const QString &ATitle)
{
    const char *kind = AWindow.metaObject()->className();
    QSet<QString> taken;
    for (const QWidget *w : QApplication::topLevelWidgets())
        if (w != &AWindow && w->isVisible() && qstrcmp(w->metaObject()->className(), kind) == 0)
            taken.insert(w->windowTitle());
    if (!taken.contains(ATitle))
        return ATitle;
    // Takes the lowest free number: with "A" and "A [3]" open, the next is "A [2]".
    for (int k = 2;; ++k) {
        const QString numbered =
            ATitle + QStringLiteral(" [") + QString::number(k) + QLatin1Char(']');
        if (!taken.contains(numbered))
            return numbered;
    }
}
