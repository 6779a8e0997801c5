#include "datafiles/ui/DialogButtons.h"

#include <QBoxLayout>
#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>

QDialogButtonBox *AddDialogButtons(QDialog &ADialog, QBoxLayout &ALayout)
{
    auto *buttons = new QDialogButtonBox(
        QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Help, &ADialog);
    buttons->button(QDialogButtonBox::Help)->setEnabled(false);
    buttons->button(QDialogButtonBox::Help)
        ->setToolTip(QStringLiteral("Help is not available in this version."));
    ALayout.addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &ADialog, &QDialog::reject);
    return buttons;
}
