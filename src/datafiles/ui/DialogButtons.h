#pragma once

class QBoxLayout;
class QDialog;
class QDialogButtonBox;
class QString;

// The failure texts of a dialog's help: from its Help button and from the help key.
inline constexpr const char *HelpButtonFailurePrefix =
    "Oh no! An error occurred when initializing the help browser: ";
inline constexpr const char *HelpKeyFailurePrefix =
    "Oh no! Failed to initialize the help browser: ";

// OK, Cancel and Help at the foot of a data-file dialog; Cancel rejects. The
// caller connects OK and Help.
QDialogButtonBox *AddDialogButtons(QDialog &ADialog, QBoxLayout &ALayout);

// Opens the help topic of AHelpContext in the program's help window; when the
// window cannot show it, a message box gives AFailurePrefix and the reason.
void OpenDialogHelp(int AHelpContext, const QString &AFailurePrefix);
