#pragma once

#include <QObject>

class QWidget;

// Keeps the mouse wheel from changing a choice: over a drop-down or a number
// box the wheel scrolls the page that holds it, so that a user scrolling a
// long page of options changes nothing; a value changes only when picked or
// typed.
class TWheelScrollsPage : public QObject
{
    Q_OBJECT
public:
    // Guards AWidget itself and every drop-down and number box inside it at
    // the time of the call; a box added later needs a call of its own.
    static void Guard(QWidget *AWidget);

protected:
    bool eventFilter(QObject *AWatched, QEvent *AEvent) override;

private:
    explicit TWheelScrollsPage(QObject *AParent) : QObject(AParent) {}
};
