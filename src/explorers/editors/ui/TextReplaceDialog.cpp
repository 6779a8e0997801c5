/*
 * Adds a second editable combo box to the search dialog, in row 1 of the grid the base constructor
 * has already built, and runs its text and history through the helpers inherited from the base
 * class.
 */
#include "explorers/editors/ui/TextReplaceDialog.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>

TTextReplaceDialog::TTextReplaceDialog(QWidget *AParent) : TTextSearchDialog(AParent)
{
    setWindowTitle(QStringLiteral("Replace text"));
    auto *label = new QLabel(QStringLiteral("&Replace with:"), this);
    cbReplaceText = new QComboBox(this);
    cbReplaceText->setEditable(true);
    cbReplaceText->setInsertPolicy(QComboBox::NoInsert);
    label->setBuddy(cbReplaceText);
    FTextsLayout->addWidget(label, 1, 0);
    FTextsLayout->addWidget(cbReplaceText, 1, 1);
}

QString TTextReplaceDialog::ReplaceWith() const
{
    return cbReplaceText->currentText();
}
void TTextReplaceDialog::SetReplaceWith(const QString &AValue)
{
    cbReplaceText->setEditText(AValue);
}
QString TTextReplaceDialog::ReplaceHistory() const
{
    return JoinHistory(cbReplaceText);
}
void TTextReplaceDialog::SetReplaceHistory(const QString &AValue)
{
    SetHistory(cbReplaceText, AValue);
}

// Reached through done() on acceptance; the base call files the search text, then the replacement
// moves up its own list.
void TTextReplaceDialog::FormCloseQuery()
{
    TTextSearchDialog::FormCloseQuery();
    MoveToTop(cbReplaceText);
}
