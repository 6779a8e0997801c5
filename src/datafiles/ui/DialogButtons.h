#pragma once

class QBoxLayout;
class QDialog;
class QDialogButtonBox;

// OK, Cancel and Help at the foot of a data-file dialog; Cancel rejects. Help
// stays disabled: the help pages come with the embedded browser, which this
// build does not have. The caller connects OK.
QDialogButtonBox *AddDialogButtons(QDialog &ADialog, QBoxLayout &ALayout);
