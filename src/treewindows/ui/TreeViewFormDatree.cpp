/*
 * Runs the divergence-time analysis from the tree explorer, either through a wizard that stands in
 * for the hidden explorer window or by editing the calibrations of the original tree again. Both
 * ways reach ComputeAndShowDatree, which computes on the model behind a progress dialog that can
 * stop it, and ShowAfterDatreeRun, which brings the explorer back. Meanwhile the calibration
 * editor borrows the first tree view and the status widgets: FEmbedded tells that they are lent,
 * FEditing that the editor is in use. The editor's callbacks lead to the Done, Cancelled and
 * Closed methods, which close the editor, and so take the widgets back, before anything is
 * computed.
 */
#include "treewindows/ui/TreeInfoForm.h"
#include "treewindows/ui/TreeViewForm.h"

#include "datamodel/AnalysisInfo.h"
#include "datamodel/CalibrationData.h"
#include "datamodel/TreeList.h"
#include "foundation/ErrorMessages.h"
#include "foundation/ProgramFlags.h"
#include "foundation/VexaWindowInfo.h"
#include "treewindows/TreeDatree.h"

#include "treecontrol/ui/TreeControlView.h"
#include "treewindows/TreeEditTools.h"

#include <QAction>
#include <QCoreApplication>
#include <QDockWidget>
#include <QLabel>
#include <QProgressBar>
#include <QProgressDialog>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTextBrowser>
#include <QTimer>

void TTreeViewForm::CreateDatreeActions()
{
    QAction *reltime = Action(QStringLiteral("ActionReltime"));
    reltime->setText(QStringLiteral("&Datree"));
    reltime->setToolTip(
        QStringLiteral("Compute divergence times for the active tree using branch lengths"));
    // Has to follow setToolTip: until a tool tip is set, Qt returns one derived from the action's
    // text.
    reltime->setStatusTip(reltime->toolTip());
    connect(reltime, &QAction::triggered, this, [this] { ActionReltimeExecute(); });
    QAction *recalibrate = Action(QStringLiteral("ActionRecalibrateDatree"));
    recalibrate->setText(QStringLiteral("&Recalibrate Datree"));
    recalibrate->setToolTip(QStringLiteral("Recalibrate the datree"));
    recalibrate->setStatusTip(recalibrate->toolTip());
    connect(recalibrate, &QAction::triggered, this, [this] { ActionRecalibrateDatreeExecute(); });
    QAction *ml = Action(QStringLiteral("ActionMLLinearized"));
    ml->setText(QStringLiteral("Datree (ML)"));
    ml->setToolTip(QStringLiteral("Construct a Datree using the ML framework"));
    ml->setStatusTip(ml->toolTip());
    connect(ml, &QAction::triggered, this, [this] { ActionMLLinearizedExecute(); });
}

void TTreeViewForm::ActionMLLinearizedExecute()
{
    // Refused while the wizard or the calibration editor is in use, because a run changes the
    // model's current tree, which they are working with.
    if (!FModel->MLAnalyzer() || FDatreeWizard || FEditing)
        return;
    // The times again from the likelihood tree, with the calibrations in force.
    FModel->SetCurrentTree(&FModel->OriTree());
    // After a stop or an error the timed tree of an earlier run becomes current again. If there
    // was no such run, the original tree chosen above stays current.
    if (!ComputeAndShowDatree() && FModel->HasTimedTree)
        FModel->SetCurrentTree(&FModel->TimedTree());
    // Needed for the failed run, where ComputeAndShowDatree returns before its own update of the
    // tabs and the view.
    SetupTreeTabs();
    RefreshCurrentTree();
    TreeActionListUpdate(true);
}

// Hands out a reference to a function object that starts empty, so a wizard can be plugged in by
// assigning to it. Callers must test it before the call, since calling an empty std::function
// throws.
std::function<TTreeViewForm::TDatreeWizardHooks(TTreeViewForm &, TAnalysisInfo &)> &
TTreeViewForm::DatreeWizardOpener()
{
    static std::function<TDatreeWizardHooks(TTreeViewForm &, TAnalysisInfo &)> opener;
    return opener;
}

std::function<ICalibrationEditor *(TTreeViewForm &)> &TTreeViewForm::CalibrationEditorFactory()
{
    static std::function<ICalibrationEditor *(TTreeViewForm &)> factory;
    return factory;
}

std::function<bool(TTreeViewForm &, int &)> &TTreeViewForm::CalibrationTypePrompt()
{
    static std::function<bool(TTreeViewForm &, int &)> prompt;
    return prompt;
}

// Builds a new record from the tree list being shown, and the caller owns it. The code that starts
// an analysis catches EVexaError around this call, so a failure ends in a message.
std::unique_ptr<TAnalysisInfo> TTreeViewForm::DatreeRecord() const
{
    auto info = std::make_unique<TAnalysisInfo>();
    info->InitialUsrOperation = dtdoRelTimeBLens;
    std::unique_ptr<TTreeList> list = ShownTreeList(*FModel);
    info->MyTaxaNames = std::make_unique<QStringList>(list->OTUNames);
    info->NoOfSeqs = list->NoOfOTUs();
    info->DataFilename = ExportDataFileName();
    // Must stay last: the names and the sequence count above are read from the list, and the move
    // leaves this pointer empty.
    info->SetMyOriTreeList(std::move(list));
    return info;
}

void TTreeViewForm::ActionReltimeExecute()
{
    TTreeBox *T = FModel->Tree();
    if (!T || FDatreeWizard)
        return;
    // Kept for ShowAfterDatreeRun, which gives the window this height again when the analysis has
    // ended.
    FSavedHeight = height();
    // Either an outgroup or a sequence data file is enough to go on; only a tree with neither is
    // turned away.
    if (!T->HasOutgroup() && GetActiveDataFileName().isEmpty()) {
        ShowError(QStringLiteral("When an outgroup has not yet been defined, the datree analysis "
                                 "requires sequence data"));
        FModel->NoActiveData = true;
        return;
    }
    if (FModel->OriTree().NamesAreChanged) {
        ShowError(QStringLiteral(
            "The datree analysis is not supported once taxa names have been edited"));
        return;
    }
    // A user tree that had to be edited to fit the alignment does not carry
    // the branch lengths the times would be computed from.
    if (FModel->AnalysisInfo() && FModel->AnalysisInfo()->UserTreeEdited) {
        ShowError(QStringLiteral("The datree analysis is not supported when the sequence "
                                 "alignment and user tree are not perfectly resolved"));
        FModel->NoActiveData = true;
        return;
    }
    if (!DatreeWizardOpener()) {
        ShowError(
            QStringLiteral("The divergence-time wizard is not part of this version of VEXA yet."));
        return;
    }
    // The record is made while the explorer is still visible, so a failure here needs no window to
    // be restored.
    try {
        FDatreeRecord = DatreeRecord();
    } catch (const EVexaError &E) {
        ShowError(QStringLiteral(
                      "Oh no! An error has occurred while setting up the datree computation: ") +
                  E.message());
        return;
    }
    if (FInfoForm && FInfoForm->isVisible())
        Action(QStringLiteral("ActionInfo"))->setChecked(false);
    FModel->NoActiveData = true;
    // The opener gets a reference to the record, not ownership. FDatreeRecord therefore has to
    // live until DatreeWizardLaunched or DatreeWizardQuit resets it.
    const TDatreeWizardHooks hooks = DatreeWizardOpener()(*this, *FDatreeRecord);
    // No window means that no wizard was started: the record is dropped and the explorer stays on
    // screen.
    if (!hooks.Window) {
        FDatreeRecord.reset();
        return;
    }
    // From here on a non-null FDatreeWizard blocks a second start, both in this method and in
    // ActionMLLinearizedExecute.
    FDatreeWizard = hooks.Window;
    FSetWizardStep = hooks.SetStep;
    hide();
}

// Serves as the editor's validation callback. A placement failure is shown as information and any
// other failed check as an error, but the editor is told only the Ok flag. The calibrations are
// passed on as a modifiable reference.
bool TTreeViewForm::ValidateCalibrations(TCalibrations &ACalibrations)
{
    const TCalibrationVerdict verdict = CheckExplorerCalibrations(*FModel, ACalibrations);
    if (verdict.PlacementFailed)
        MessageSink().ShowInformation(QStringLiteral("Invalid Calibration(s)"), verdict.Message);
    else if (!verdict.Ok)
        ShowError(verdict.Message);
    return verdict.Ok;
}

bool TTreeViewForm::ComputeAndShowDatree()
{
    // A range from 0 to 0 makes Qt show a busy indicator instead of a percentage.
    QProgressDialog wait(DatreeWaitText(*FModel), QStringLiteral("Stop"), 0, 0, this);
    wait.setWindowTitle(QStringLiteral("RelTime Analysis"));
    wait.setMinimumDuration(0);
    wait.setWindowModality(Qt::WindowModal);
    wait.show();
    // Lets the dialog paint before the computation occupies this thread.
    QCoreApplication::processEvents();
    try {
        // The computation calls this function to ask whether to stop. Handling events first is
        // what lets a click on Stop arrive; it also means that other slots and timers can run in
        // the middle of the computation.
        RunExplorerDatree(*FModel, [&] {
            QCoreApplication::processEvents();
            return wait.wasCanceled() || (DatreeStopRequested && DatreeStopRequested());
        });
    } catch (const EVexaStopped &) {
        // A stop is the user's own choice, so it gives no message. The dialog goes away as it
        // leaves scope, and the false result lets the caller put back what it had changed.
        return false;
    } catch (const EVexaError &E) {
        // The wait dialog is hidden first so that it does not stay up beside the error message.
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

// The common end of a launched, quit or redone analysis, whether or not times were computed.
void TTreeViewForm::ShowAfterDatreeRun()
{
    FModel->CalibrationMode = false;
    FModel->CalibrationPending = false;
    // EmbedCalibrationDlg sets this flag when it hides a caption that was showing. Clearing it
    // before docking makes the caption come back once only.
    if (FCaptionBeforeEditor) {
        FCaptionBeforeEditor = false;
        CaptionDockInTEActionExecute();
    }
    show();
    // Follows the docking because that calls FitWindowToTree; in this order the saved height has
    // the last word.
    if (FSavedHeight > 0)
        resize(width(), FSavedHeight);
    TreeActionListUpdate(true);
}

// Lets go of the wizard and returns true just once for it. The pointer is cleared before anything
// is closed, so a second launch or quit report finds null, returns false and does nothing.
bool TTreeViewForm::ReleaseDatreeWizard()
{
    if (FClosing || !FDatreeWizard)
        return false;
    QWidget *wizard = FDatreeWizard;
    FDatreeWizard = nullptr;
    FSetWizardStep = nullptr;
    // The editor is closed while the wizard still exists, so the explorer has its tree view back
    // before the window goes.
    CloseCalibrationEditor();
    wizard->hide();
    // The call may come from a handler of the wizard itself, so its deletion waits until control
    // is back in the event loop.
    wizard->deleteLater();
    return true;
}

void TTreeViewForm::DatreeWizardLaunched()
{
    if (!ReleaseDatreeWizard())
        return;
    // The result is not needed: the explorer returns after success, stop and error alike, and an
    // error has already been shown.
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

// ---- The calibration editor ---------------------------------------------------------------

ICalibrationEditor *TTreeViewForm::CalibrationDlg()
{
    // The window pointer turns null when the editor is destroyed, but the plain interface pointer
    // does not. It is cleared here with the two flags before anyone can use it, and a new editor
    // can then be made.
    if (!FCalibrationEditorWindow) {
        FCalibrationEditor = nullptr;
        FEmbedded = false;
        FEditing = false;
    }
    if (!FCalibrationEditor && !FClosing && CalibrationEditorFactory()) {
        FCalibrationEditor = CalibrationEditorFactory()(*this);
        if (FCalibrationEditor) {
            FCalibrationEditorWindow = FCalibrationEditor->EditorWindow();
            // The editor going while it shows OriTree hands the controls back on its way.
            FCalibrationEditor->OnHostedTreeLost = [this] {
                // ReleaseCalibrationDlg clears FEmbedded before it asks for the tree, so an
                // orderly release ends here and the widgets are not taken back twice.
                if (!FEmbedded)
                    return;
                FEmbedded = false;
                TakeBackCalibrationTree();
                // An editor gone while in use ends the editing as its Quit
                // would, once it is gone.
                if (FEditing && !FClosing) {
                    FEditing = false;
                    // FEditorGone is copied now, since a later start may replace it before the
                    // timer fires. With this form as context object, the call is dropped if the
                    // form is destroyed first.
                    QTimer::singleShot(0, this, [this, ended = FEditorGone] {
                        if (ended && !FClosing)
                            ended();
                    });
                }
            };
        }
    }
    return FCalibrationEditor;
}

// An editor that exists but is not in use counts as none, so null is returned for it.
QWidget *TTreeViewForm::CalibrationEditorWindow() const
{
    return FEditing ? FCalibrationEditorWindow.data() : nullptr;
}

// Null has two causes: the user left the prompt, which is silent, or there is no editor, which is
// reported here. Callers just return. Without a prompt AKind stays 0; a kind of 1 is what the
// callers match with sample times.
ICalibrationEditor *TTreeViewForm::AskCalibrationEditor(int &AKind)
{
    AKind = 0;
    if (CalibrationTypePrompt() && !CalibrationTypePrompt()(*this, AKind))
        return nullptr;
    ICalibrationEditor *editor = CalibrationDlg();
    if (!editor)
        ShowError(
            QStringLiteral("The calibration editor is not part of this version of VEXA yet."));
    return editor;
}

void TTreeViewForm::SendTreeToCalibrationDlg()
{
    ICalibrationEditor *editor = CalibrationDlg();
    if (!editor)
        return;
    // The editor receives a plain pointer, so the form holds the record in a member to keep it
    // alive after this call.
    FCalibrationRecord = DatreeRecord();
    editor->SetAnalysisInfo(FCalibrationRecord.get());
}

void TTreeViewForm::ShowCalibrationDlg()
{
    if (!CalibrationDlg())
        return;
    FEditing = true;
    QWidget *w = FCalibrationEditorWindow;
    // In the main window's list of open windows while it is in use.
    if (!FEditorListed) {
        NotifyWindowOpened(w);
        FEditorListed = true;
    }
    w->show();
    w->raise();
    w->activateWindow();
}

void TTreeViewForm::EmbedCalibrationDlg()
{
    ICalibrationEditor *editor = CalibrationDlg();
    if (!editor || FEmbedded || !FViews[0])
        return;
    // isVisibleTo asks whether the caption would show if this window did. Recalibration hides the
    // explorer first, and isVisible would then be false for each caption. An earlier true is kept,
    // as the caption may be hidden already.
    FCaptionBeforeEditor = FCaptionBeforeEditor || FCaption->isVisibleTo(this);
    CaptionHideActionExecute();
    TTreeBox &ori = FModel->OriTree();
    FModel->SetCurrentTree(&ori);
    // The editor fits the tree to its panel; the explorer's size comes back with it.
    FOriSizeBeforeEditor = QSize(ori.StoredTreeWidth(), ori.PixelsPerOTU());
    UpdateStatusBar();
    TTreeControlView *view = FViews[0];
    FStack->removeWidget(view);
    ori.ShowCalibrationMarkers = false;
    editor->HostTree(ori, *view, QList<QWidget *>{FStatus0, FStatus1, FProgress}, FActions);
    FEmbedded = true;
    QPointer<QWidget> window = FCalibrationEditorWindow;
    // The editor's swap and flip tools are the explorer's and work on clicks
    // there; the others would move the root the calibrations rest on.
    ConnectViewTools(*view);
    // Wraps the handler that ConnectViewTools has just installed; the capture copies it before the
    // assignment replaces it. With Flip chosen, a click reaches both the flip tool and the editor;
    // with RootOnBranch it reaches the editor alone.
    view->OnMouseUp = [this, window, tools = view->OnMouseUp](Qt::MouseButton AButton,
                                                              QPoint APos) {
        if (tools && (FTools.CurTool == TTreeTool::Swap || FTools.CurTool == TTreeTool::Flip))
            tools(AButton, APos);
        if (window && FEmbedded)
            FCalibrationEditor->TreeMouseUp(int(AButton), APos);
    };
    // The panel has its size once the editor is laid out.
    QTimer::singleShot(0, window, [this, window] {
        if (window && FEmbedded)
            FCalibrationEditor->AutoSizeActionExecute();
    });
    view->RefreshTree();
}

void TTreeViewForm::TakeBackCalibrationTree()
{
    // The stored size is valid only while the tree is lent, and it is reset after use so that a
    // later call cannot apply it to a tree resized since.
    if (FOriSizeBeforeEditor.isValid()) {
        TTreeBox &ori = FModel->OriTree();
        ori.SetTreeWidth(FOriSizeBeforeEditor.width());
        ori.SetPixelsPerOTU(FOriSizeBeforeEditor.height());
        ori.SetAttrIndex();
        FOriSizeBeforeEditor = QSize();
    }
    // Index 0 is the place of the first view in the stack. Connecting the tools again also
    // replaces the wrapped handler that passed clicks to the editor.
    if (TTreeControlView *view = FViews[0]) {
        FStack->insertWidget(0, view);
        ConnectViewTools(*view);
        view->show();
        if (FModel->Tree() == &FModel->OriTree())
            FStack->setCurrentWidget(view);
        view->RefreshTree();
    }
    statusBar()->insertWidget(0, FStatus0, 1);
    statusBar()->insertWidget(1, FStatus1);
    statusBar()->addPermanentWidget(FProgress);
    // Qt hides a widget when its parent changes, so the three must be shown again explicitly.
    for (QWidget *w : {static_cast<QWidget *>(FStatus0), static_cast<QWidget *>(FStatus1),
                       static_cast<QWidget *>(FProgress)})
        w->show();
}

void TTreeViewForm::ReleaseCalibrationDlg()
{
    if (!FEmbedded)
        return;
    // Cleared before ReleaseTree, so that OnHostedTreeLost, if it is called on the way, sees
    // nothing left to take back.
    FEmbedded = false;
    const bool live = FCalibrationEditorWindow;
    if (live)
        FCalibrationEditor->ReleaseTree();
    TakeBackCalibrationTree();
    // Wide enough for the present text but at least 150 pixels: a text of 180 pixels gives 184,
    // one of 100 gives 150.
    FStatus1->setMinimumWidth(
        std::max(150, FStatus1->fontMetrics().horizontalAdvance(FStatus1->text()) + 4));
    // The callbacks are removed before the window is hidden, so hiding it cannot report a finished
    // or closed edit again.
    if (live) {
        FCalibrationEditor->OnCalibrationsAccepted = nullptr;
        FCalibrationEditor->OnEditorClosed = nullptr;
        FCalibrationEditorWindow->hide();
    }
    FEditing = false;
    UnlistCalibrationDlg();
}

void TTreeViewForm::CloseCalibrationEditor()
{
    ReleaseCalibrationDlg();
    // Repeats part of the release for an editor that was shown without being embedded, where
    // ReleaseCalibrationDlg returns at once.
    if (FCalibrationEditorWindow)
        FCalibrationEditorWindow->hide();
    FEditing = false;
    UnlistCalibrationDlg();
}

void TTreeViewForm::UnlistCalibrationDlg()
{
    if (!FEditorListed)
        return;
    FEditorListed = false;
    if (FCalibrationEditorWindow)
        NotifyWindowClosed(FCalibrationEditorWindow);
}

void TTreeViewForm::ClearOriCalibrationMarkers()
{
    TTreeBox &ori = FModel->OriTree();
    ori.ShowCalibrationMarkers = false;
    ori.ClearCalibratedNodes();
}

void TTreeViewForm::RequestWizardCalibrations()
{
    int kind = 0;
    ICalibrationEditor *editor = AskCalibrationEditor(kind);
    if (!editor)
        return;
    FModel->CalibrationPending = true;
    FModel->CalibrationMode = true;
    FModel->CanLinearize = false;
    editor->SetDialogMode(1);
    // Calibrations kept from before are offered again below only if their sort agrees: sample
    // times for kind 1, the others for any other kind.
    editor->SetCalibrationType(kind);
    editor->OnCalibrationsAccepted = [this](const TCalibrations &C) { WizardCalibrationsDone(C); };
    editor->OnEditorClosed = [this] { WizardCalibrationsCancelled(); };
    // An editor that is destroyed while in use then ends the step just as closing it does.
    FEditorGone = [this] { WizardCalibrationsCancelled(); };
    editor->OnValidateCalibrations = [this](TCalibrations &C) { return ValidateCalibrations(C); };
    EmbedCalibrationDlg();
    editor->ClearAll();
    try {
        SendTreeToCalibrationDlg();
    } catch (const EVexaError &E) {
        // Takes back the embedding done above, so the explorer regains its view before the error
        // is shown.
        ReleaseCalibrationDlg();
        FModel->CalibrationPending = false;
        FModel->CalibrationMode = false;
        ShowError(QStringLiteral("Oh no! An error has occurred: ") + E.message());
        return;
    }
    // Calibrations chosen before (a second visit to the step) are offered again.
    if (const TCalibrations *kept = FModel->Calibrations();
        kept && kept->Count() > 0 && kept->IsSampleTimes() == (kind == 1))
        editor->SetCalibrations(*kept);
    MarkOutgroupSilver(*FModel);
    RefreshCurrentTree();
    ShowCalibrationDlg();
}

void TTreeViewForm::WizardCalibrationsDone(const TCalibrations &ACalibrations)
{
    if (FClosing)
        return;
    FModel->EnsureCalibrations().Assign(ACalibrations);
    FModel->CalibrationPending = false;
    CloseCalibrationEditor();
    ClearOriCalibrationMarkers();
    UnmarkOutgroup(*FModel);
    // Moves the wizard to step 4 when IsDeveloper is set and otherwise to step 5. The function is
    // empty when no wizard is open.
    if (FSetWizardStep)
        FSetWizardStep(IsDeveloper ? 4 : 5);
}

void TTreeViewForm::WizardCalibrationsCancelled()
{
    if (FClosing)
        return;
    CloseCalibrationEditor();
    FModel->NoActiveData = true;
    FModel->CanLinearize = true;
    // Cancelling discards only the edit: times from an earlier run still count as computed.
    FModel->TimesComputed = FModel->HasTimedTree;
    FModel->CalibrationMode = false;
    FModel->CalibrationPending = false;
    if (FModel->Tree() == &FModel->OriTree())
        UnmarkOutgroup(*FModel);
    ClearOriCalibrationMarkers();
    if (FCalibrationEditorWindow)
        FCalibrationEditor->ClearAll();
    if (FSetWizardStep)
        FSetWizardStep(3);
}

void TTreeViewForm::ActionRecalibrateDatreeExecute()
{
    if (FModel->OriTree().NamesAreChanged) {
        ShowError(
            QStringLiteral("The datree analysis cannot be redone once taxa names are edited"));
        return;
    }
    int kind = 0;
    ICalibrationEditor *editor = AskCalibrationEditor(kind);
    if (!editor)
        return;
    std::unique_ptr<TAnalysisInfo> record;
    try {
        // Made before the window is hidden and the model changed, so a failure leaves both as they
        // were.
        record = DatreeRecord();
    } catch (const EVexaError &E) {
        ShowError(QStringLiteral("Oh no! An error has occurred: ") + E.message());
        return;
    }
    if (FInfoForm && FInfoForm->isVisible())
        Action(QStringLiteral("ActionInfo"))->setChecked(false);
    FSavedHeight = height();
    hide();
    FModel->CalibrationMode = true;
    FModel->SetCurrentTree(&FModel->OriTree());
    EmbedCalibrationDlg();
    editor->SetCalibrationType(kind);
    editor->SetDialogMode(1);
    editor->OnCalibrationsAccepted = [this](const TCalibrations &C) { RecalibrationDone(C); };
    editor->OnEditorClosed = [this] { RecalibrationClosed(); };
    FEditorGone = [this] { RecalibrationClosed(); };
    editor->OnValidateCalibrations = [this](TCalibrations &C) { return ValidateCalibrations(C); };
    editor->ClearAll();
    // The record moves into the member before its address is handed out, because the local owner
    // ends with this method.
    FCalibrationRecord = std::move(record);
    editor->SetAnalysisInfo(FCalibrationRecord.get());
    // The calibrations in force are the ones to edit.
    if (const TCalibrations *kept = FModel->Calibrations();
        kept && kept->Count() > 0 && kept->IsSampleTimes() == (kind == 1))
        editor->SetCalibrations(*kept);
    ShowCalibrationDlg();
}

void TTreeViewForm::RecalibrationDone(const TCalibrations &ACalibrations)
{
    if (FClosing)
        return;
    CloseCalibrationEditor();
    // The calibrations in force stay until the new ones give times.
    auto kept = std::make_unique<TCalibrations>();
    kept->Assign(FModel->EnsureCalibrations());
    FModel->EnsureCalibrations().Assign(ACalibrations);
    // If the run is stopped or fails, the copy goes back, so the stored calibrations again match
    // the times that are still shown.
    if (!ComputeAndShowDatree())
        FModel->EnsureCalibrations().Assign(*kept);
    ClearOriCalibrationMarkers();
    ShowAfterDatreeRun();
}

void TTreeViewForm::RecalibrationClosed()
{
    if (FClosing)
        return;
    CloseCalibrationEditor();
    FModel->CalibrationMode = false;
    ClearOriCalibrationMarkers();
    // Editing made the original tree current; the timed tree of the last run takes its place
    // again.
    if (FModel->HasTimedTree)
        FModel->SetCurrentTree(&FModel->TimedTree());
    ShowAfterDatreeRun();
    SetupTreeTabs();
    RefreshCurrentTree();
}

void TTreeViewForm::ShowTreeForCalibration(TAnalysisInfo &AInfo, bool AWithDialog)
{
    FModel->CanLinearize = false;
    FModel->CalibrationMode = true;
    FMultiTreeAction->setVisible(false);
    TTreeBox &ori = FModel->OriTree();
    FModel->SetCurrentTree(&ori);
    ShowTreeBox(&ori);
    ori.SetGroupInfo(AInfo.MyGpNames());
    ori.UseGroupAttrib = true;
    ori.SetShowBLen(false);
    ActionRootByOutgroupExecute();
    MarkOutgroupSilver(*FModel);
    if (AWithDialog) {
        ICalibrationEditor *editor = CalibrationDlg();
        // Throws instead of showing a message, unlike AskCalibrationEditor, so the caller has to
        // handle a missing editor.
        if (!editor)
            throw EVexaError(
                QStringLiteral("The calibration editor is not part of this version of VEXA yet."));
        editor->SetDialogMode(0);
        if (!FModel->WizardMode)
            show();
        FitWindowToTree();
        FModel->EditingAllowed = false;
        EmbedCalibrationDlg();
        editor->SetAnalysisInfo(&AInfo);
    }
    RefreshCurrentTree();
}
