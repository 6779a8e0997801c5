/*
 * Opens the wizard window in two ways: modally for a starting command, and as a separate window
 * for a tree explorer. Both paths build the ports first, the wizard on the ports, then the form on
 * the wizard, and pass ports and form to one shared hook before the window is shown. Callbacks
 * carry step changes from the wizard to the form, and calibration, outgroup, launch and quit
 * events to the explorer. InstallDatreeWizardWindows registers these functions with the tree
 * window and the wizard opener.
 */
#include "divtime/wizard/ui/DatreeWizardWindows.h"

#include "datamodel/AnalysisInfo.h"
#include "datamodel/CalibrationData.h"
#include "datamodel/ProcessPack.h"
#include "datamodel/TreeData.h"
#include "datamodel/TreeList.h"
#include "divtime/wizard/DatreeWizard.h"
#include "divtime/wizard/ui/DatreeWizardForm.h"
#include "divtime/wizard/ui/DatreeWizardWindowPorts.h"
#include "foundation/ErrorMessages.h"
#include "foundation/VexaWindowInfo.h"
#include "treewindows/ui/TreeViewForm.h"

#include <QApplication>
#include <QMessageBox>

namespace {

std::function<void(TDatreeWizardWindowPorts &, TDatreeWizardForm &)> &WindowHook()
{
    static std::function<void(TDatreeWizardWindowPorts &, TDatreeWizardForm &)> hook;
    return hook;
}

// The wizard a tree explorer opened: it lives as long as its window.
class TExplorerWizardRun : public QObject
{
public:
    explicit TExplorerWizardRun(const TWizardMainWindow &AMain)
        : Ports(AMain, nullptr), Wizard(Ports)
    {
    }
    // Ports must stay declared before Wizard: members are built in this order, and Wizard is
    // constructed on Ports.
    TDatreeWizardWindowPorts Ports;
    TDatreeWizard Wizard;
};

TWizardMainWindow ExplorerMain()
{
    // The lambdas ask for the active file name when they are called, so a file opened or closed
    // after this point is seen.
    TWizardMainWindow main;
    main.HasSequenceData = [] { return !GetActiveDataFileName().isEmpty(); };
    main.HasActiveData = main.HasSequenceData;
    main.DataFileName = [] { return GetActiveDataFileName(); };
    return main;
}

// The outgroup the wizard chose, as its copy of the explorer's tree holds
// it, onto the explorer's tree.
void MarkOutgroup(TTreeViewForm &AExplorer, const TDatreeWizard &AWizard)
{
    // With no tree or no outgroup chosen the explorer keeps the marks it has; an empty choice does
    // not clear them.
    const TTreeList *list = AWizard.ExplorerTreeList();
    if (!list || list->NoOfTrees() == 0 || list->NoOfOutgroupMembers(0) == 0)
        return;
    TTreeBox &T = AExplorer.Model().OriTree();
    const QStringList names = T.CreateOTUNameList();
    const TTreeData &tree = *list->Items(0);
    for (int i = 0; i < names.size(); ++i) {
        // Taxa are matched by name, since the two trees may number them differently. Name 0 of the
        // explorer's list goes to its taxon 1, and a name with a negative t is unmarked.
        const int t = list->IndexOfOtuName(names[i]);
        T.SetIsOutgroupMember(i + 1, t >= 0 && tree.IsOutgroupMember(t));
    }
}

TTreeViewForm::TDatreeWizardHooks OpenWizardForExplorer(TTreeViewForm &AExplorer,
                                                        TAnalysisInfo &ARecord)
{
    const TWizardMainWindow main = ExplorerMain();
    auto *run = new TExplorerWizardRun(main);
    auto *form = new TDatreeWizardForm(run->Wizard, main, &AExplorer);
    // The run goes with its window, after it.
    run->setParent(form);
    form->setWindowFlags(Qt::Window);
    run->Ports.SetParent(form);
    TDatreeWizard &wizard = run->Wizard;
    // Set-up comes before the callbacks below are attached, so they do not fire for steps taken
    // during set-up.
    wizard.SetUpFromTreeExplorer(&ARecord, *ARecord.MyOriTreeList());
    wizard.OnStepChanged = [form](int AStep) { form->SetWizardStep(AStep); };
    wizard.OnSpecifyCalibrations = [&AExplorer] { AExplorer.RequestWizardCalibrations(); };
    // The names passed in are ignored; the outgroup is read again from the wizard's own tree list.
    wizard.OnGroupsChanged = [&AExplorer, &wizard](const QStringList &) {
        MarkOutgroup(AExplorer, wizard);
    };
    form->OnLaunchAnalysis = [&AExplorer] { AExplorer.DatreeWizardLaunched(); };
    form->OnQuitWizard = [&AExplorer] { AExplorer.DatreeWizardQuit(); };
    if (WindowHook())
        WindowHook()(run->Ports, *form);
    form->show();
    form->raise();
    return {form, [form](int AStep) { form->SetWizardStep(AStep); }};
}

// The explorer's one editor: a window of its own, a child of the explorer.
ICalibrationEditor *MakeCalibrationEditor(TTreeViewForm &AExplorer)
{
    auto *editor = new TCalibrationDlg(&AExplorer);
    editor->setWindowFlags(Qt::Window);
    editor->OpenStringsInTextEditor = AExplorer.OpenStringsInTextEditor;
    return editor;
}

bool PromptForExplorerCalibrationType(TTreeViewForm &AExplorer, int &AKind)
{
    TDatreeWizardWindowPorts prompt(ExplorerMain(), &AExplorer);
    return prompt.PromptForCalibrationType(AKind);
}

} // namespace

void SetDatreeWizardWindowHook(
    std::function<void(TDatreeWizardWindowPorts &, TDatreeWizardForm &)> AHook)
{
    WindowHook() = std::move(AHook);
}

void RunDatreeWizard(TDistTreeDlgOption AKind, const TProcessPack &ARequest,
                     const TWizardMainWindow &AMain, QWidget *AParent)
{
    TDatreeWizardWindowPorts ports(AMain, AParent);
    TDatreeWizard wizard(ports);
    // The request must be in the wizard's pack before SetUpFor, which works on that wizard.
    wizard.ProcessPack.Assign(ARequest);
    try {
        wizard.SetUpFor(AKind);
    } catch (const EVexaError &E) {
        if (!E.message().isEmpty())
            ports.ShowMessage(QStringLiteral("Oh no! An error has occurred: ") + E.message());
        // A failed set-up ends here, before any form exists; an exception with an empty message
        // ends it silently.
        return;
    }
    TDatreeWizardForm form(wizard, AMain, AParent);
    ports.SetParent(&form);
    wizard.OnStepChanged = [&form](int AStep) { form.SetWizardStep(AStep); };
    if (WindowHook())
        WindowHook()(ports, form);
    form.exec();
    // The callback refers to the form, which is destroyed before the wizard because it was
    // declared later.
    wizard.OnStepChanged = nullptr;
}

void InstallDatreeWizardWindows()
{
    TTreeViewForm::DatreeWizardOpener() = OpenWizardForExplorer;
    TTreeViewForm::CalibrationEditorFactory() = MakeCalibrationEditor;
    TTreeViewForm::CalibrationTypePrompt() = PromptForExplorerCalibrationType;
    SetDatreeWizardOpener(
        [](TDistTreeDlgOption AKind, const TProcessPack &ARequest, const TWizardMainWindow &AMain) {
            // The parent is looked up when the wizard is opened, not when this is installed.
            RunDatreeWizard(AKind, ARequest, AMain, QApplication::activeWindow());
        });
}
