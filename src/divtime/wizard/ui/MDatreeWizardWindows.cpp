/*
 * Runs the wizard modally for a starting command and registers that run with the wizard opener.
 * Ports, wizard and form live on the stack of one call and depend on each other in that order,
 * while the hook is a static that lasts between runs.
 */
#include "divtime/wizard/ui/MDatreeWizardWindows.h"

#include "datamodel/MProcessPack.h"
#include "divtime/wizard/MDatreeWizard.h"
#include "divtime/wizard/ui/MDatreeWizardForm.h"
#include "divtime/wizard/ui/MDatreeWizardPorts.h"
#include "foundation/ErrorMessages.h"

#include <QApplication>
#include <QMessageBox>

namespace {

std::function<void(TDatreeWizardWindowPorts &, TDatreeWizardForm &)> &WindowHook()
{
    static std::function<void(TDatreeWizardWindowPorts &, TDatreeWizardForm &)> hook;
    return hook;
}

} // namespace

void SetDatreeWizardWindowHook(std::function<void(TDatreeWizardWindowPorts &, TDatreeWizardForm &)> AHook)
{
    WindowHook() = std::move(AHook);
}

void RunDatreeWizard(TDistTreeDlgOption AKind, const TProcessPack &ARequest, const TWizardMainWindow &AMain,
                     QWidget *AParent)
{
    // AParent serves as the ports' parent until the form exists, so an error during set-up can
    // still be shown over a window.
    TDatreeWizardWindowPorts ports(AMain, AParent);
    TDatreeWizard wizard(ports);
    wizard.ProcessPack.Assign(ARequest);
    try {
        wizard.SetUpFor(AKind);
    } catch (const EVexaError &E) {
        if (!E.message().isEmpty())
            ports.ShowMessage(QStringLiteral("Oh no! An error has occurred: ") + E.message());
        return;
    }
    TDatreeWizardForm form(wizard, AMain, AParent);
    ports.SetParent(&form);
    wizard.OnStepChanged = [&form](int AStep) { form.SetWizardStep(AStep); };
    if (WindowHook())
        WindowHook()(ports, form);
    form.exec();
    // Detached while the form is still alive, since the wizard outlives the form.
    wizard.OnStepChanged = nullptr;
}

void InstallDatreeWizardWindows()
{
    SetDatreeWizardOpener([](TDistTreeDlgOption AKind, const TProcessPack &ARequest, const TWizardMainWindow &AMain) {
        RunDatreeWizard(AKind, ARequest, AMain, QApplication::activeWindow());
    });
}
