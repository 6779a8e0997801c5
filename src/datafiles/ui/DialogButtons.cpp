/*
 * Builds the button row and opens help for the data-file dialogs. OpenDialogHelp tells two
 * failures apart: a false return means that no help window is open, while an EVexaError carries
 * its own reason; both end in a warning box, so neither reaches the caller.
 */
#include "datafiles/ui/DialogButtons.h"

#include "foundation/ErrorMessages.h"
#include "foundation/ui/MessageDialogs.h"

#include <QBoxLayout>
#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>

QDialogButtonBox *AddDialogButtons(QDialog &ADialog, QBoxLayout &ALayout)
{
    auto *buttons = new QDialogButtonBox(
        QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Help, &ADialog);
    ALayout.addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &ADialog, &QDialog::reject);
    return buttons;
}

void OpenDialogHelp(int AHelpContext, const QString &AFailurePrefix)
{
    try {
        if (OpenHelpContext(AHelpContext))
            return;
        ShowWarningMessage(AFailurePrefix + QStringLiteral("the help window of VEXA is not open."));
    } catch (const EVexaError &e) {
        ShowWarningMessage(AFailurePrefix + e.message());
    }
}
