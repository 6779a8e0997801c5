#pragma once

#include "divtime/wizard/MDatreeWizardOpener.h"

class QWidget;

// Runs the wizard for a starting command in its window, modally over
// AParent, until it is launched or quit.
void RunDatreeWizard(TDistTreeDlgOption AKind, const TProcessPack &ARequest, const TWizardMainWindow &AMain,
                     QWidget *AParent);
// Makes the main window's wizard actions open the wizard window.
void InstallDatreeWizardWindows();
