/*
 * Connects the divergence-time wizard to the main window's callbacks, the current data's taxa, the
 * dialogs and the analysis launchers. Where a test hook is set it answers in place of the dialog,
 * and results come back as a bool plus out parameters. The calibration step works differently:
 * OpenCalibrationEditor returns with a hidden tree window and its editor still alive, and their
 * answers reach the wizard later through callbacks, until CloseCalibrationEditor cuts them. Launch
 * ends the flow by taking over the analysis record and passing it, or a request built from it, to
 * a launcher. The windows kept between calls are held in QPointers, so one destroyed early with
 * its parent reads as null.
 */
#include "divtime/wizard/ui/DatreeWizardWindowPorts.h"

#include "datamodel/AnalysisInfo.h"
#include "datamodel/CalibrationData.h"
#include "datamodel/OtuInfo.h"
#include "datamodel/ProcessPack.h"
#include "datamodel/TreeData.h"
#include "datamodel/TreeList.h"
#include "datamodel/TreePack.h"
#include "divtime/ui/TreeFileDialog.h"
#include "divtime/wizard/ui/CalibrationDlg.h"
#include "divtime/wizard/ui/SelectOutgroupTaxaDlg.h"
#include "foundation/ErrorMessages.h"
#include "foundation/ProgramFlags.h"
#include "foundation/RuntimeProgress.h"
#include "launch/run/AnalysisLaunchers.h"
#include "launch/run/LauncherFrame.h"
#include "launch/run/MLLauncher.h"
#include "launch/run/RelTimeLaunchers.h"
#include "launch/run/ResolveUserTree.h"
#include "treewindows/ui/TreeViewForm.h"

#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>

namespace {

// The tree loader's file dialog, or the test's answer.
class THookedTreeFileDialog : public ITreeFileDialog
{
public:
    THookedTreeFileDialog(std::function<QString()> AHook, QWidget *AParent)
        : FHook(std::move(AHook)), FDialog(AParent)
    {
    }
    QString GetOpenFileName(const QString &ATitle, const QString &ADefaultExt,
                            const QString &AFilter, int AIndex, const QString &AFolder) override
    {
        // The hook takes no arguments, so title, filter and folder matter only to the real dialog.
        return FHook ? FHook()
                     : FDialog.GetOpenFileName(ATitle, ADefaultExt, AFilter, AIndex, AFolder);
    }

private:
    std::function<QString()> FHook;
    TTreeFileDialog FDialog;
};

// Gives the names in data order, leaving out unused taxa. Without current data the list is empty.
QStringList UsedDataTaxa()
{
    QStringList names;
    if (TAllOtuInfo *all = GetCurrentAllOtuInfo())
        for (int i = 0; i < all->NoOfOtus(); ++i)
            if (all->Otu(i) && all->Otu(i)->IsUsed)
                names << all->Otu(i)->Name;
    return names;
}

} // namespace

// ---- the ports ---------------------------------------------------------------------------------

TDatreeWizardWindowPorts::TDatreeWizardWindowPorts(const TWizardMainWindow &AMain, QWidget *AParent)
    : FMain(AMain), FParent(AParent)
{
}

TDatreeWizardWindowPorts::~TDatreeWizardWindowPorts()
{
    // The editor's callbacks hold a reference to the wizard, so they are cut before the ports go.
    // The outgroup dialog may already have gone with its parent; the QPointer is then null and the
    // delete does nothing.
    CloseCalibrationEditor();
    delete FOutgroupDlg.data();
}

bool TDatreeWizardWindowPorts::Run(QDialog &ADialog)
{
    if (RunDialog)
        return RunDialog(ADialog);
    return ADialog.exec() == QDialog::Accepted;
}

void TDatreeWizardWindowPorts::ShowMessage(const QString &AText)
{
    if (OnMessage)
        OnMessage(AText);
    else
        QMessageBox::information(FParent, QStringLiteral("VEXA"), AText);
}

bool TDatreeWizardWindowPorts::EnsureDataForAnalysis()
{
    // A callback the main window did not supply counts as a no, here and in the two queries below.
    return FMain.EnsureDataForAnalysis && FMain.EnsureDataForAnalysis();
}

bool TDatreeWizardWindowPorts::HasSequenceData() const
{
    return FMain.HasSequenceData && FMain.HasSequenceData();
}

bool TDatreeWizardWindowPorts::IsCodingNucleotideData() const
{
    return FMain.IsCodingNucleotideData && FMain.IsCodingNucleotideData();
}

void TDatreeWizardWindowPorts::CloseData()
{
    if (FMain.CloseData)
        FMain.CloseData();
}

QString TDatreeWizardWindowPorts::DataFileName() const
{
    return FMain.DataFileName ? FMain.DataFileName() : QString();
}

// An outgroup mark on an unused taxon does not count, since only taxa that enter the analysis can
// root its tree.
bool TDatreeWizardWindowPorts::DataHasOutgroup() const
{
    if (TAllOtuInfo *all = GetCurrentAllOtuInfo())
        for (int i = 0; i < all->NoOfOtus(); ++i)
            if (all->Otu(i) && all->Otu(i)->IsUsed && all->Otu(i)->IsOutgroup)
                return true;
    return false;
}

void TDatreeWizardWindowPorts::SetupUsedTaxa(TAnalysisInfo &AInfo, TDistTreeDlgOption AKind)
{
    AInfo.PrepareTaxaAndGroups(AKind);
}

bool TDatreeWizardWindowPorts::LoadUserTree(TAnalysisInfo &AInfo, QString &AMessages)
{
    THookedTreeFileDialog dialog(AskTreeFile, FParent);
    // A tree with taxa the analysis leaves out is edited in the topology
    // editor or the step is cancelled; an automatic tree is not offered.
    TGuiTreeLoader loader(dialog, [](TAnalysisInfo &AInfo, const QString &AFileName) {
        return ResolveUserTree(AInfo, AFileName, AInfo.MyProgress, nullptr, ttML, true);
    });
    const bool loaded = loader.LoadUserTree(AInfo);
    // Copied whatever the outcome, so the caller gets the loader's messages after a failed load
    // too.
    AMessages = loader.GetMessages();
    return loaded;
}

bool TDatreeWizardWindowPorts::EditDataOutgroup()
{
    // The outgroup sheet of the data's taxa: the used taxa split in two.
    TAllOtuInfo *all = GetCurrentAllOtuInfo();
    if (!all)
        return false;
    QStringList outgroup, ingroup;
    if (!ChooseOutgroupTaxa(UsedDataTaxa(), outgroup, ingroup))
        return false;
    // Reached only after the sheet was accepted, so a cancel leaves the marks and group names as
    // they were. Unused taxa are skipped because the sheet never listed them.
    for (int i = 0; i < all->NoOfOtus(); ++i)
        if (TOtuInfo *otu = all->Otu(i); otu && otu->IsUsed) {
            // Taxa are matched by name, and the outgroup list alone decides; a used taxon missing
            // from it becomes ingroup.
            otu->IsOutgroup = outgroup.contains(otu->Name);
            // The group name follows the mark. A taxon in group "A" that is chosen gets "outgroup"
            // in its place; if a later edit moves it back, the name is cleared, not returned to
            // "A". An ingroup taxon in group "B" keeps its name, while one in "OutGroup" loses it,
            // as the comparison ignores case.
            if (otu->IsOutgroup)
                otu->GroupName = QStringLiteral("outgroup");
            else if (otu->GroupName.compare(QLatin1String("outgroup"), Qt::CaseInsensitive) == 0)
                otu->GroupName.clear();
        }
    return true;
}

bool TDatreeWizardWindowPorts::ChooseOutgroupTaxa(const QStringList &ATaxa, QStringList &AOutgroup,
                                                  QStringList &AIngroup)
{
    // Created on first use and kept for later calls; SetTaxa gives it the current taxa each time.
    // It is created anew if its parent took it down in between.
    if (!FOutgroupDlg)
        FOutgroupDlg = new TSelectOutgroupTaxaDlg(FParent);
    FOutgroupDlg->SetTaxa(ATaxa);
    const bool ok = Run(*FOutgroupDlg);
    // Both lists are filled even when the dialog was cancelled, so callers must test the result
    // before using them.
    AOutgroup = FOutgroupDlg->OutgroupTaxa();
    AIngroup = FOutgroupDlg->IngroupTaxa();
    return ok;
}

bool TDatreeWizardWindowPorts::PickOutgroupInExplorer(TTreeList &AList, QStringList &AOutgroup)
{
    if (AList.NoOfTrees() == 0)
        return false;
    auto explorer = std::make_unique<TTreeViewForm>(FParent);
    explorer->setWindowFlag(Qt::Window);
    explorer->AskToSaveOnClose = false;
    // The explorer takes ownership of the list it displays, so it gets a copy. AList is handed to
    // TakePickedOutgroup only after the pick is confirmed with result 1.
    auto shown = std::make_unique<TTreeList>();
    shown->Assign(AList);
    if (!explorer->DisplayTreeList(std::move(shown), QString()))
        return false;
    explorer->CaptionHideActionExecute();
    explorer->SetOutgroupPickMode(true);
    const int result =
        RunOutgroupExplorer ? RunOutgroupExplorer(*explorer) : explorer->ExecRootingWindow();
    return result == 1 && explorer->TakePickedOutgroup(AList, AOutgroup);
}

bool TDatreeWizardWindowPorts::PromptForCalibrationType(int &AKind)
{
    // Kind 0, internal node constraints, is the answer without a question unless the program runs
    // in developer mode. Kind 1 means sample times; a cancel returns false and leaves 0.
    AKind = 0;
    if (!IsDeveloper)
        return true;
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Calibrations Type"),
                    QStringLiteral("What kind of calibrations will be used:"),
                    QMessageBox::NoButton, FParent);
    QPushButton *nodes =
        box.addButton(QStringLiteral("Internal Node Constraints"), QMessageBox::AcceptRole);
    QPushButton *samples = box.addButton(QStringLiteral("Sample Times"), QMessageBox::AcceptRole);
    box.addButton(QMessageBox::Cancel);
    box.exec();
    // Both choices have the same accept role, so the clicked button itself tells them apart.
    if (box.clickedButton() == nodes)
        return true;
    if (box.clickedButton() == samples) {
        AKind = 1;
        return true;
    }
    return false;
}

void TDatreeWizardWindowPorts::OpenCalibrationEditor(TDatreeWizard &AWizard, TAnalysisInfo &AInfo,
                                                     int AKind)
{
    // Any earlier editor goes first, even if the checks below then throw, so there is at most one
    // editor and one host at a time.
    CloseCalibrationEditor();
    if (!AInfo.MyOriTreeList() || AInfo.MyOriTreeList()->NoOfTrees() == 0)
        throw EVexaError(QStringLiteral("There is no tree to calibrate"));
    // A hidden explorer lends the editor its tree. It is a child of the
    // wizard's window, so a modal wizard does not block the editor.
    auto *host = new TTreeViewForm(FParent);
    host->setWindowFlag(Qt::Window);
    host->AskToSaveOnClose = false;
    host->Model().WizardMode = true;
    // Stored before anything can fail, so that CloseCalibrationEditor can dispose of the host on
    // the error paths below.
    FHost = host;
    auto shown = std::make_unique<TTreeList>();
    shown->Assign(*AInfo.MyOriTreeList());
    if (!host->DisplayTreeList(std::move(shown), AInfo.UserTreeFile)) {
        CloseCalibrationEditor();
        throw EVexaError(QStringLiteral("The tree could not be shown for calibration"));
    }
    host->setWindowTitle(QStringLiteral("Tree Explorer (") + AInfo.UserTreeFile +
                         QStringLiteral(")"));
    host->ShowTreeForCalibration(AInfo, true);
    auto *editor = dynamic_cast<TCalibrationDlg *>(host->CalibrationDlg());
    // The cast gives null both for a missing dialog and for one of another type; either way the
    // host is closed before the throw.
    if (!editor) {
        CloseCalibrationEditor();
        throw EVexaError(QStringLiteral("The calibration editor could not be opened"));
    }
    FEditor = editor;
    editor->SetCalibrationType(AKind);
    // The callbacks capture the wizard by reference, so it must outlive them or have them cut
    // through CloseCalibrationEditor. They are set before the editor is shown, so no early answer
    // is lost.
    editor->OnCalibrationsAccepted = [&AWizard](const TCalibrations &C) {
        AWizard.CalibrationsAccepted(C);
    };
    editor->OnEditorClosed = [&AWizard] { AWizard.CalibrationsCancelled(); };
    if (OnMessage)
        editor->ShowMessage = OnMessage;
    editor->ClearAll();
    host->ShowCalibrationDlg();
    if (OnEditorShown)
        OnEditorShown(*editor);
}

void TDatreeWizardWindowPorts::CloseCalibrationEditor()
{
    // The member is cleared before the editor is touched, so a nested call finds no editor to
    // close. With no editor and no host the whole call does nothing.
    TCalibrationDlg *editor = FEditor;
    FEditor = nullptr;
    // No answer reaches the wizard once it has let the editor go.
    if (editor) {
        editor->OnCalibrationsAccepted = nullptr;
        editor->OnEditorClosed = nullptr;
        editor->hide();
    }
    // The host goes from the event loop, as this may run in one of the
    // editor's own handlers; the editor goes with it, the tree back first.
    if (TTreeViewForm *host = FHost) {
        FHost = nullptr;
        host->ReleaseCalibrationDlg();
        host->hide();
        host->deleteLater();
    }
}

bool TDatreeWizardWindowPorts::InputText(const QString &ACaption, const QString &APrompt,
                                         QString &AText)
{
    // AText carries the initial text in and the answer out; the dialog path changes it only on OK.
    // The hook sees neither caption nor prompt.
    if (AskText)
        return AskText(AText);
    bool ok = false;
    const QString text =
        QInputDialog::getText(FParent, ACaption, APrompt, QLineEdit::Normal, AText, &ok);
    if (ok)
        AText = text;
    return ok;
}

bool TDatreeWizardWindowPorts::GetAnalysisOptions(TAnalysisInfo &AInfo, TDistTreeDlgOption AKind)
{
    return AInfo.GetAnalysisOptions(AKind);
}

bool TDatreeWizardWindowPorts::Launch(TWizardLaunch ALaunch, TAnalysisRecordPtr ARecord)
{
    // Refers into the record, so it must not be used once ARecord has been moved or reset. Each
    // case therefore finishes its preparation before handing the record over.
    TAnalysisInfo &info = *ARecord;
    using L = TWizardLaunch;
    switch (ALaunch) {
    case L::Ep:
    case L::CodonSelection: {
        // These go through their own launchers with the wizard's tree.
        TProcessPack request;
        if (info.MyProcessPack())
            request.Assign(*info.MyProcessPack());
        // The request has to be complete before the reset below, which gives up this call's hold
        // on the record.
        request.TreeFileName = info.UserTreeFile;
        ARecord.reset();
        if (ALaunch == L::Ep)
            ProcessMLTreeCommands(dtdoEpML, request);
        else
            ProcessHyPhySelectionCommands(dtdoMLCodonOmega, request);
        return true;
    }
    case L::RelTimeBLen:
    case L::CalibratedRelTimeBLen:
    case L::CorrTestBlen: {
        ShowPreparingData(info);
        if (info.MyProgress)
            info.MyProgress->AddAnalysisOptions(QStringLiteral("No. of Taxa"),
                                                QString::number(info.MyOriTreeList()->NoOfOTUs()));
        // These analyses start from the tree's branch lengths, so the sequence count comes from
        // the tree: one with 12 taxa gives 12. The record must already hold a tree list.
        info.NoOfSeqs = info.MyOriTreeList()->NoOfOTUs();
        // An empty set stands in when no calibrations were given, so the launchers find an object,
        // not null.
        if (!info.MyCalibrations)
            info.TakeCalibrations(std::make_unique<TCalibrations>());
        if (ALaunch == L::RelTimeBLen)
            LaunchRelTimeBLenThread(std::move(ARecord));
        else if (ALaunch == L::CalibratedRelTimeBLen)
            LaunchCalibratedRelTimeBLenThread(std::move(ARecord));
        else
            LaunchCorrTestBlenThread(std::move(ARecord));
        return true;
    }
    case L::RelTimeLS: {
        info.InitialUsrOperation = dtdoRelTimeLS;
        ShowPreparingData(info);
        PrepareDistData(info);
        // Tested after PrepareDistData and before the launch: 0 sites is reported as no common
        // sites, 1 is enough to go on.
        if (info.NoOfSites < 1)
            RaiseErrorMessage(ErrorCodeNoCommonSites, NoCommonSitesText(), true);
        AddCountOptions(info);
        ComputeDistancesForRelTimeLS(std::move(ARecord));
        return true;
    }
    case L::RelTimeML:
    case L::CalibratedRelTimeML:
    case L::AnchoredRelTimeML:
    case L::CorrTestML: {
        ShowPreparingData(info);
        // The pack, if there is one, learns the tree file before the ML data are prepared.
        if (info.MyTreePack)
            info.MyTreePack->SetTreeFile(info.UserTreeFile);
        PrepareMLData(info);
        AddCountOptions(info);
        ShowRunStatus(info, QStringLiteral("Creating Substitution Model"));
        if (ALaunch == L::RelTimeML)
            LaunchRelTimeMLThread(std::move(ARecord));
        else if (ALaunch == L::CalibratedRelTimeML)
            LaunchCalibratedRelTimeMLThread(std::move(ARecord));
        else if (ALaunch == L::AnchoredRelTimeML)
            LaunchAnchoredRelTimeMLThread(std::move(ARecord));
        else
            LaunchCorrTestMLThread(std::move(ARecord));
        return true;
    }
    }
    // Every case above returns, so only a value outside them gets here.
    throw EVexaError(QStringLiteral("Invalid reltime method called"));
}
