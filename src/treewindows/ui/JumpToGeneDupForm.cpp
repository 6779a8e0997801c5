/*
 * Lets the user step through the gene duplications and speciations of a tree and shows how many
 * there are and which one has the focus. The constructor builds one box for each kind, whose
 * actions call Jump; Jump has the tree move its focus and then hands the node to OnJump. Refresh
 * fills in the counts each time the form is shown, and both methods end in UpdateStatus, which
 * reads the focused node. Tree must be set first, since Jump and Refresh do nothing without it.
 */
#include "treewindows/ui/JumpToGeneDupForm.h"

#include "foundation/ErrorMessages.h"
#include "treecontrol/TreeCustomControl.h"

#include <QAction>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TJumpToGeneDupForm::TJumpToGeneDupForm(QWidget *AParent) : QDialog(AParent)
{
    setObjectName(QStringLiteral("JumpToGeneDupForm"));
    setWindowTitle(QStringLiteral("Jump to Gene Duplication/ Speciation Events"));
    auto *layout = new QVBoxLayout(this);
    // The labels and actions come back through the reference parameters, so one body serves both
    // kinds of event. AGeneDup is captured by value and stays with the box's two actions.
    auto group = [this, layout](const QString &ATitle, QLabel *&ACount, QLabel *&ACurrent,
                                bool AGeneDup, const QKeySequence &ANext, const QKeySequence &APrev,
                                QAction *&ANextAction, QAction *&APrevAction) {
        auto *box = new QGroupBox(ATitle, this);
        auto *form = new QFormLayout(box);
        ACount = new QLabel(box);
        ACurrent = new QLabel(box);
        form->addRow(QStringLiteral("Count:"), ACount);
        form->addRow(QStringLiteral("Current:"), ACurrent);
        auto *row = new QHBoxLayout;
        ANextAction = new QAction(QStringLiteral("Next"), this);
        ANextAction->setShortcut(ANext);
        APrevAction = new QAction(QStringLiteral("Previous"), this);
        APrevAction->setShortcut(APrev);
        for (QAction *a : {ANextAction, APrevAction}) {
            // The action belongs to the form, so its shortcut works wherever the focus is in the
            // window. The button only triggers the action and follows its enabled state, so
            // disabling the action turns off key and button together.
            addAction(a);
            auto *b = new QPushButton(a->text() + QStringLiteral(" (") + a->shortcut().toString() +
                                          QStringLiteral(")"),
                                      box);
            connect(b, &QPushButton::clicked, a, &QAction::trigger);
            connect(a, &QAction::changed, b, [a, b] { b->setEnabled(a->isEnabled()); });
            row->addWidget(b);
        }
        connect(ANextAction, &QAction::triggered, this,
                [this, AGeneDup] { Jump(false, AGeneDup); });
        connect(APrevAction, &QAction::triggered, this, [this, AGeneDup] { Jump(true, AGeneDup); });
        form->addRow(row);
        layout->addWidget(box);
        return box;
    };
    // Nothing here disables the duplication actions, so locals are enough for them, while the
    // speciation actions are kept for Refresh.
    QAction *nextDup = nullptr, *prevDup = nullptr;
    group(QStringLiteral("Gene Duplication Events"), FDupCount, FDupCurrent, true,
          QKeySequence(Qt::Key_F3), QKeySequence(Qt::SHIFT | Qt::Key_F3), nextDup, prevDup);
    FSpecGroup =
        group(QStringLiteral("Speciation Events"), FSpecCount, FSpecCurrent, false,
              QKeySequence(Qt::Key_F5), QKeySequence(Qt::SHIFT | Qt::Key_F5), FNextSpec, FPrevSpec);
    auto *done = new QPushButton(QStringLiteral("Done   "), this);
    connect(done, &QPushButton::clicked, this, &QWidget::hide);
    layout->addWidget(done);
    FStatus = new QLabel(this);
    layout->addWidget(FStatus);
}

void TJumpToGeneDupForm::Jump(bool ABackward, bool AGeneDup)
{
    if (!Tree)
        return;
    int ordinal = 0, node = 0;
    // When no event is found, the ordinal, node and labels of the last jump stay as they were.
    if (!Tree->FocusNextMarkedNode(ordinal, node, ABackward, AGeneDup)) {
        const char *message =
            AGeneDup ? (ABackward ? "Oops! No gene duplication events found in the tree"
                                  : "Oops! No gene duplications found in the tree")
                     : "Oops! No speciation events found in the tree";
        MessageSink().ShowInformation(windowTitle(), QLatin1String(message));
        return;
    }
    CurrentOrdinal = ordinal;
    CurrentNode = node;
    (AGeneDup ? FDupCurrent : FSpecCurrent)->setText(QString::number(ordinal));
    // Must follow the new ordinal, because it puts a dash over the number of a kind that the
    // focused node is not.
    UpdateStatus();
    if (OnJump)
        OnJump(node);
}

void TJumpToGeneDupForm::Refresh()
{
    if (!Tree)
        return;
    FDupCount->setText(QString::number(Tree->NumGeneDups()));
    // This counts events up to the focus even when the focused node is not one, and UpdateStatus
    // then replaces the number with a dash. With the focus on the third of five duplications,
    // Current stays at 3.
    FDupCurrent->setText(QString::number(Tree->CountMarkedUpToFocus(true)));
    const int speciations = Tree->NumSpeciations();
    // A tree without speciations shows a dash and has both speciation actions off, whereas a tree
    // without duplications shows 0 and answers a jump with a message.
    FSpecCount->setText(speciations == 0 ? QStringLiteral("-") : QString::number(speciations));
    FSpecCurrent->setText(QString::number(Tree->CountMarkedUpToFocus(false)));
    FNextSpec->setEnabled(speciations > 0);
    FPrevSpec->setEnabled(speciations > 0);
    UpdateStatus();
}

void TJumpToGeneDupForm::UpdateStatus()
{
    const bool focused = Tree && Tree->NodeFocused;
    const bool dup = focused && Tree->NodeInfo.IsGeneDuplication(),
               spec = focused && Tree->NodeInfo.IsSpeciation();
    if (!dup)
        FDupCurrent->setText(QStringLiteral("-"));
    if (!spec)
        FSpecCurrent->setText(QStringLiteral("-"));
    // Duplication is tested first, so a node marked as both kinds is reported as a duplication.
    FStatus->setText(dup    ? QStringLiteral("Focused on gene duplication event")
                     : spec ? QStringLiteral("Focused on speciation event")
                            : QString());
}

QString TJumpToGeneDupForm::GeneDupCount() const
{
    return FDupCount->text();
}
QString TJumpToGeneDupForm::GeneDupCurrent() const
{
    return FDupCurrent->text();
}
QString TJumpToGeneDupForm::SpeciationCount() const
{
    return FSpecCount->text();
}
QString TJumpToGeneDupForm::SpeciationCurrent() const
{
    return FSpecCurrent->text();
}
QString TJumpToGeneDupForm::Status() const
{
    return FStatus->text();
}
bool TJumpToGeneDupForm::SpeciationsEnabled() const
{
    // Refresh switches both speciation actions alike, so one of them answers for the pair.
    return FNextSpec->isEnabled();
}

void TJumpToGeneDupForm::showEvent(QShowEvent *AEvent)
{
    QDialog::showEvent(AEvent);
    Refresh();
}
