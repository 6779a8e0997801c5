#pragma once

#include "divtime/wizard/DatreeWizardOpener.h"

#include <functional>

class QWidget;

// Runs the wizard for a starting command in its window, modally over
// AParent, until it is launched or quit.
void RunDatreeWizard(TDistTreeDlgOption AKind, const TProcessPack &ARequest,
                     const TWizardMainWindow &AMain, QWidget *AParent);
class TDatreeWizardForm;
class TDatreeWizardWindowPorts;

// Told of every wizard window before it is shown, with the ports that answer
// for it; tests set the ports' hooks and drive the window from here.
void SetDatreeWizardWindowHook(
    std::function<void(TDatreeWizardWindowPorts &, TDatreeWizardForm &)> AHook);

// Makes the main window's wizard actions open the wizard window.
void InstallDatreeWizardWindows();
