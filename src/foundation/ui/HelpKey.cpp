/*
 * Gives a window a help shortcut through a QAction that has the window as its parent; addAction
 * makes the key work there.
 */
#include "foundation/ui/HelpKey.h"

#include <QAction>
#include <QKeySequence>
#include <QWidget>

QAction *AddHelpKey(QWidget *AWindow, std::function<void()> AShow)
{
    auto *help = new QAction(AWindow);
    help->setObjectName(QStringLiteral("HelpKeyAction"));
    help->setShortcut(QKeySequence::HelpContents);
    help->setShortcutContext(Qt::WindowShortcut);
    QObject::connect(help, &QAction::triggered, AWindow, std::move(AShow));
    AWindow->addAction(help);
    return help;
}
