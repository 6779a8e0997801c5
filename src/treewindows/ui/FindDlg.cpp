/*
 * Passes the typed text to the tree's FindOTUs. Search keeps the last text in LastSearch and
 * compares it with the new one to tell the tree whether to start over or go on. The Search button
 * and Cancel both go through it before the window hides.
 */
#include "treewindows/ui/FindDlg.h"

#include "treecontrol/TreeCustomControl.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

TFindDlg::TFindDlg(QWidget *AParent) : QDialog(AParent)
{
    setObjectName(QStringLiteral("FindDlg"));
    setWindowTitle(QStringLiteral("Find Taxa Name"));
    auto *layout = new QVBoxLayout(this);
    auto *row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Search For:"), this));
    FText = new QLineEdit(this);
    row->addWidget(FText);
    layout->addLayout(row);
    FContains = new QRadioButton(QStringLiteral("Contains ..."), this);
    FStartsWith = new QRadioButton(QStringLiteral("Starts with ..."), this);
    FStartsWith->setChecked(true);
    layout->addWidget(FContains);
    layout->addWidget(FStartsWith);
    auto *buttons = new QDialogButtonBox(this);
    QPushButton *search =
        buttons->addButton(QStringLiteral("&Search"), QDialogButtonBox::AcceptRole);
    search->setDefault(true);
    buttons->addButton(QDialogButtonBox::Cancel);
    layout->addWidget(buttons);
    connect(search, &QPushButton::clicked, this, [this] {
        Search(FText->text());
        hide();
    });
    // Cancel searches for an empty text, which also replaces LastSearch, so the same word typed at
    // the next showing starts over.
    connect(buttons, &QDialogButtonBox::rejected, this, [this] {
        Search(QString());
        hide();
    });
}

void TFindDlg::Search(const QString &AText)
{
    // After "homo", "Homo" compares equal and gives false; "Homo s" gives true.
    const bool restart = AText.compare(LastSearch, Qt::CaseInsensitive) != 0;
    LastSearch = AText;
    if (Tree)
        Tree->FindOTUs(AText, FContains->isChecked(), true, restart);
}

void TFindDlg::DoSearchClick()
{
    Search(FText->text());
}

void TFindDlg::showEvent(QShowEvent *AEvent)
{
    QDialog::showEvent(AEvent);
    FText->setFocus();
}
