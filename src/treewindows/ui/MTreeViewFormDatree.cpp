/*
 * Runs the divergence-time analysis from the tree window, either through a wizard or by
 * recalibrating the tree. The wizard and the calibration editor are opened through assignable
 * functions and report back by calls into this window, which hides itself until ShowAfterDatreeRun
 * brings it back. ActionReltimeExecute opens the wizard, RequestWizardCalibrations opens the
 * editor for it, and DatreeWizardLaunched or DatreeWizardQuit ends it. Both ways compute in
 * ComputeAndShowDatree, with FModel carrying the calibrations and mode flags from step to step.
 */
#include "treewindows/ui/MTreeViewForm.h"
#include "treewindows/ui/MTreeInfoForm.h"

#include "datamodel/MAnalysisInfo.h"
#include "datamodel/MCalibrationData.h"
#include "datamodel/MTreeList.h"
#include "foundation/ErrorMessages.h"
#include "foundation/MVexaWindowInfo.h"
#include "foundation/ProgramFlags.h"
#include "treewindows/MTreeDatree.h"

#include <QAction>
#include <QCoreApplication>
#include <QDockWidget>
#include <QProgressDialog>

void TTreeViewForm::CreateDatreeActions()
{
    QAction *reltime = Action(QStringLiteral("ActionReltime"));
    reltime->setText(QStringLiteral("&Datree"));
    reltime->setToolTip(QStringLiteral("Compute divergence times for the active tree using branch lengths"));
    reltime->setStatusTip(reltime->toolTip());
    connect(reltime, &QAction::triggered, this, [this] { ActionReltimeExecute(); });
    QAction *recalibrate = Action(QStringLiteral("ActionRecalibrateDatree"));
    recalibrate->setText(QStringLiteral("&Recalibrate Datree"));
    recalibrate->setToolTip(QStringLiteral("Recalibrate the datree"));
    recalibrate->setStatusTip(recalibrate->toolTip());
    connect(recalibrate, &QAction::triggered, this, [this] { ActionRecalibrateDatreeExecute(); });
}

std::function<TTreeViewForm::TDatreeWizardHooks(TTreeViewForm &, TAnalysisInfo &)> &TTreeViewForm::DatreeWizardOpener()
{
    // One opener is shared by all tree windows and is made on the first call. It is empty until
    // something is assigned through the returned reference, so it has to be tested before it is
    // called.
    static std::function<TDatreeWizardHooks(TTreeViewForm &, TAnalysisInfo &)> opener;
    return opener;
}

std::function<QWidget *(TTreeViewForm &, const TTreeViewForm::TCalibrationEditorRequest &)> &
TTreeViewForm::CalibrationEditorOpener()
{
    static std::function<QWidget *(TTreeViewForm &, const TCalibrationEditorRequest &)> opener;
    return opener;
}

std::unique_ptr<TAnalysisInfo> TTreeViewForm::DatreeRecord() const
{
    auto info = std::make_unique<TAnalysisInfo>();
    info->InitialUsrOperation = dtdoRelTimeBLens;
    std::unique_ptr<TTreeList> list = ShownTreeList(*FModel);
    info->MyTaxaNames = std::make_unique<QStringList>(list->OTUNames);
    info->NoOfSeqs = list->NoOfOTUs();
    info->DataFilename = DataFileName;
    // Comes after the names and the count are taken, because list is null once it has been moved
    // into the record.
    info->SetMyOriTreeList(std::move(list));
    return info;
}

void TTreeViewForm::ActionReltimeExecute()
{
    TTreeBox *T = FModel->Tree();
    // A second wizard is not opened while one is still held.
    if (!T || FDatreeWizard)
        return;
    // Noted before the window is hidden, so that ShowAfterDatreeRun can restore the height.
    FSavedHeight = height();
    if (!T->HasOutgroup() && GetActiveDataFileName().isEmpty()) {
        ShowError(QStringLiteral("When an outgroup has not yet been defined, the datree analysis requires sequence data"));
        FModel->NoActiveData = true;
        return;
    }
    if (FModel->OriTree().NamesAreChanged) {
        ShowError(QStringLiteral("The datree analysis is not supported once taxa names have been edited"));
        return;
    }
    if (!DatreeWizardOpener()) {
        ShowError(QStringLiteral("The divergence-time wizard is not part of this version of VEXA yet."));
        return;
    }
    try {
        // The opener gets this record by reference, so the window keeps it in a member until the
        // wizard is launched or quit.
        FDatreeRecord = DatreeRecord();
    } catch (const EVexaError &E) {
        ShowError(QStringLiteral("Oh no! An error has occurred while setting up the datree computation: ") + E.message());
        return;
    }
    if (FInfoForm && FInfoForm->isVisible())
        Action(QStringLiteral("ActionInfo"))->setChecked(false);
    FModel->NoActiveData = true;
    const TDatreeWizardHooks hooks = DatreeWizardOpener()(*this, *FDatreeRecord);
    // Without a wizard window the record is dropped and this window stays visible, since nothing
    // would bring it back.
    if (!hooks.Window) {
        FDatreeRecord.reset();
        return;
    }
    FDatreeWizard = hooks.Window;
    FSetWizardStep = hooks.SetStep;
    hide();
}

void TTreeViewForm::RequestWizardCalibrations()
{
    // The flags are raised before the editor opens. If it does not open, the pending and mode
    // flags are lowered again and the wizard goes to step 3, as it does when the editor is closed.
    FModel->CalibrationPending = true;
    FModel->CalibrationMode = true;
    FModel->CanLinearize = false;
    if (!OpenCalibrationEditor(true)) {
        FModel->CalibrationPending = false;
        FModel->CalibrationMode = false;
        if (FSetWizardStep)
            FSetWizardStep(3);
    }
}

bool TTreeViewForm::OpenCalibrationEditor(bool AForWizard)
{
    if (!CalibrationEditorOpener()) {
        ShowError(QStringLiteral("The calibration editor is not part of this version of VEXA yet."));
        return false;
    }
    // The former editor was given a bare pointer to FCalibrationRecord, so it is hidden and let go
    // before that record is replaced.
    CloseCalibrationEditor();
    try {
        FCalibrationRecord = DatreeRecord();
    } catch (const EVexaError &E) {
        ShowError(QStringLiteral("Oh no! An error has occurred: ") + E.message());
        return false;
    }
    TCalibrationEditorRequest request;
    request.Record = FCalibrationRecord.get();
    request.Start = FModel->Calibrations();
    request.Validate = [this](TCalibrations &C) { return ValidateCalibrations(C); };
    if (AForWizard) {
        // Each of the four callbacks does nothing once FClosing is set, so an editor that goes
        // down with this window cannot change the model or show the window again.
        request.Accepted = [this](const TCalibrations &C) {
            if (FClosing)
                return;
            // The calibrations go into the model before the wizard moves on, because the
            // computation is given the model and not the editor's copy.
            FModel->EnsureCalibrations().Assign(C);
            FModel->CalibrationPending = false;
            FCalibrationEditor = nullptr;
            if (FSetWizardStep)
                FSetWizardStep(IsDeveloper ? 4 : 5);
        };
        request.Closed = [this] {
            if (FClosing)
                return;
            FCalibrationEditor = nullptr;
            FModel->NoActiveData = true;
            FModel->CanLinearize = true;
            // Backing out leaves the times as they stood: they count as computed only if the model
            // already has a timed tree.
            FModel->TimesComputed = FModel->HasTimedTree;
            FModel->CalibrationMode = false;
            FModel->CalibrationPending = false;
            if (FSetWizardStep)
                FSetWizardStep(3);
        };
    } else {
        request.Accepted = [this](const TCalibrations &C) {
            if (FClosing)
                return;
            FCalibrationEditor = nullptr;
            // The calibrations in force stay until the new ones give times.
            auto kept = std::make_unique<TCalibrations>();
            // A separate copy is needed because Assign overwrites the model's object in place. A
            // stopped or failed run gets this copy back.
            kept->Assign(FModel->EnsureCalibrations());
            FModel->EnsureCalibrations().Assign(C);
            if (!ComputeAndShowDatree())
                FModel->EnsureCalibrations().Assign(*kept);
            ShowAfterDatreeRun();
        };
        request.Closed = [this] {
            if (FClosing)
                return;
            FCalibrationEditor = nullptr;
            FModel->CalibrationMode = false;
            ShowAfterDatreeRun();
        };
    }
    FCalibrationEditor = CalibrationEditorOpener()(*this, request);
    return FCalibrationEditor != nullptr;
}

void TTreeViewForm::CloseCalibrationEditor()
{
    if (QWidget *editor = FCalibrationEditor) {
        // The member is cleared before the editor is hidden, so code set off by the hiding finds
        // no editor. Deletion waits for the event loop, so a call that came from the editor can
        // still return to it.
        FCalibrationEditor = nullptr;
        editor->hide();
        editor->deleteLater();
    }
}

bool TTreeViewForm::ValidateCalibrations(TCalibrations &ACalibrations)
{
    // The kind of failure only decides which message box appears; the caller gets the verdict's Ok
    // either way.
    const TCalibrationVerdict verdict = CheckExplorerCalibrations(*FModel, ACalibrations);
    if (verdict.PlacementFailed)
        MessageSink().ShowInformation(QStringLiteral("Invalid Calibration(s)"), verdict.Message);
    else if (!verdict.Ok)
        ShowError(verdict.Message);
    return verdict.Ok;
}

bool TTreeViewForm::ComputeAndShowDatree()
{
    // With both limits at 0 the bar shows that work is going on without giving a percentage.
    QProgressDialog wait(QStringLiteral("Computing divergence times..."), QStringLiteral("Stop"), 0, 0, this);
    wait.setWindowTitle(QStringLiteral("RelTime Analysis"));
    wait.setMinimumDuration(0);
    wait.setWindowModality(Qt::WindowModal);
    wait.show();
    QCoreApplication::processEvents();
    try {
        // Handling events here lets a click on Stop arrive; otherwise wasCanceled would stay false
        // during the run. DatreeStopRequested is a second, optional way to stop.
        RunExplorerDatree(*FModel, [&] {
            QCoreApplication::processEvents();
            return wait.wasCanceled() || (DatreeStopRequested && DatreeStopRequested());
        });
    } catch (const EVexaStopped &) {
        // The user asked for the stop, so it is not reported as an error, and the tabs and tree
        // are left as they were.
        return false;
    } catch (const EVexaError &E) {
        wait.hide();
        ShowError(E.message());
        return false;
    }
    wait.hide();
    NoteDatreeRun(*FModel);
    SetupTreeTabs();
    RefreshCurrentTree();
    UpdateCaption();
    UpdateStatusBar();
    return true;
}

void TTreeViewForm::ShowAfterDatreeRun()
{
    FModel->CalibrationMode = false;
    FModel->CalibrationPending = false;
    show();
    // A height of 0 or less means none was noted, and the window keeps its size.
    if (FSavedHeight > 0)
        resize(width(), FSavedHeight);
    TreeActionListUpdate(true);
}

bool TTreeViewForm::ReleaseDatreeWizard()
{
    // False tells the caller that there is nothing to end. The member is cleared below before the
    // wizard is hidden, so a second launch or quit report stops here.
    if (FClosing || !FDatreeWizard)
        return false;
    QWidget *wizard = FDatreeWizard;
    FDatreeWizard = nullptr;
    FSetWizardStep = nullptr;
    CloseCalibrationEditor();
    wizard->hide();
    wizard->deleteLater();
    return true;
}

void TTreeViewForm::DatreeWizardLaunched()
{
    if (!ReleaseDatreeWizard())
        return;
    // The result is not needed: after success, a stop or an error alike, the record is dropped and
    // the window comes back.
    ComputeAndShowDatree();
    FDatreeRecord.reset();
    ShowAfterDatreeRun();
}

void TTreeViewForm::DatreeWizardQuit()
{
    if (!ReleaseDatreeWizard())
        return;
    FDatreeRecord.reset();
    FModel->NoActiveData = false;
    ShowAfterDatreeRun();
}

void TTreeViewForm::ActionRecalibrateDatreeExecute()
{
    if (FModel->OriTree().NamesAreChanged) {
        ShowError(QStringLiteral("The datree analysis cannot be redone once taxa names are edited"));
        return;
    }
    FSavedHeight = height();
    // If the editor does not open, the calibration mode stays unset and the window stays visible.
    if (!OpenCalibrationEditor(false))
        return;
    if (FInfoForm && FInfoForm->isVisible())
        Action(QStringLiteral("ActionInfo"))->setChecked(false);
    FModel->CalibrationMode = true;
    hide();
}
