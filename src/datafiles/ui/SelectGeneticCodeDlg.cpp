/*
 * Shows the code names of a TGeneticCodeChoice as radio buttons and writes each click straight
 * back to it. The dialog keeps no selection of its own: the getters ask FChoice, and ShowSelection
 * brings the buttons into line after construction and after a choice by name. A click takes effect
 * in FChoice before OK is pressed.
 */
#include "datafiles/ui/SelectGeneticCodeDlg.h"

#include "datafiles/GeneticCodeChoice.h"
#include "datafiles/ui/DialogButtons.h"
#include "foundation/VexaVersion.h"

#include <QAction>
#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QVBoxLayout>

TSelectGeneticCodeDlg::TSelectGeneticCodeDlg(TGeneticCodeChoice &AChoice, QWidget *AParent)
    : QDialog(AParent), FChoice(AChoice)
{
    setWindowTitle(WindowCaptionPrefix() + QStringLiteral(": Select Genetic Code"));
    auto *layout = new QVBoxLayout(this);

    // Editing code tables is not offered: the buttons stay disabled.
    auto *top = new QHBoxLayout;
    for (const char *caption : {"&Add", "&Delete", "&Edit", "&View", "&Statistics"}) {
        auto *button = new QPushButton(QString::fromLatin1(caption), this);
        button->setEnabled(false);
        top->addWidget(button);
    }
    layout->addLayout(top);

    auto *scroll = new QScrollArea(this);
    // Made without a parent; setWidget below hands its ownership to the scroll area.
    auto *box = new QGroupBox(QStringLiteral("SELECT A GENETIC CODE"));
    auto *boxLayout = new QVBoxLayout(box);
    NamesLBx = new QButtonGroup(this);
    for (int i = 0; i < FChoice.Names().size(); ++i) {
        auto *radio = new QRadioButton(FChoice.Names()[i], box);
        // The button id is the index into Names(), the same number that SetSelectedIndex and
        // SelectedIndex use.
        NamesLBx->addButton(radio, i);
        boxLayout->addWidget(radio);
    }
    scroll->setWidget(box);
    scroll->setWidgetResizable(true);
    layout->addWidget(scroll);

    QDialogButtonBox *buttons = AddDialogButtons(*this, *layout);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::helpRequested, this, &TSelectGeneticCodeDlg::HelpBtnClick);
    auto *helpKey = new QAction(this);
    helpKey->setShortcut(QKeySequence::HelpContents);
    addAction(helpKey);
    connect(helpKey, &QAction::triggered, this, &TSelectGeneticCodeDlg::FormHelp);
    // idClicked reports clicks, not setChecked, so ShowSelection does not write back to FChoice.
    connect(NamesLBx, &QButtonGroup::idClicked, this,
            [this](int AId) { FChoice.SetSelectedIndex(AId); });
    ShowSelection();
}

void TSelectGeneticCodeDlg::ShowSelection()
{
    // button returns null for an id that no button has; the checked state then stays as it is.
    if (QAbstractButton *button = NamesLBx->button(FChoice.SelectedIndex()))
        button->setChecked(true);
}

QString TSelectGeneticCodeDlg::GetCodeTable() const
{
    return FChoice.GetCodeTable();
}

QString TSelectGeneticCodeDlg::GetCodeTableName() const
{
    return FChoice.GetCodeTableName();
}

void TSelectGeneticCodeDlg::SetCodeTableName(const QString &AName)
{
    // The choice changes first, so a name that raises an error leaves the buttons untouched.
    FChoice.SetCodeTableName(AName);
    ShowSelection();
}

void TSelectGeneticCodeDlg::HelpBtnClick()
{
    OpenDialogHelp(TGeneticCodeChoice::HelpContext, QLatin1String(HelpButtonFailurePrefix));
}

void TSelectGeneticCodeDlg::FormHelp()
{
    OpenDialogHelp(TGeneticCodeChoice::HelpContext, QLatin1String(HelpKeyFailurePrefix));
}
