/*
 * Owns the explorer window of the open data set together with its taxa and groups editor, and
 * passes the application's commands on to them. Both Create functions first close what is open, so
 * at most one explorer exists, and the commands choose between FSeq and FDist by which one is set.
 * Install registers the object with the data openers and as the outgroup chooser, and Uninstall
 * must withdraw it before it goes away. The destructor does so itself.
 */
#include "explorers/ui/SeqDataExplorerWindows.h"

#include "datamodel/InputDistData.h"
#include "datamodel/InputSeqData.h"
#include "datamodel/OtuInfo.h"
#include "explorers/editors/ui/TaxaGpsDlg.h"
#include "explorers/ui/DistDataExplorer.h"
#include "explorers/ui/SeqDataExplorer.h"
#include "launch/run/MLLauncher.h"

#include <QCoreApplication>

// Defined here and not in the header, where the window classes held by the unique_ptr members are
// only declared.
TSeqDataExplorerWindows::TSeqDataExplorerWindows() = default;

TSeqDataExplorerWindows::~TSeqDataExplorerWindows()
{
    // Comes first so that the hooks no longer point here when the windows go.
    Uninstall();
    // Windows cannot be freed once the application object is gone.
    if (!QCoreApplication::instance()) {
        (void)FSeq.release();
        (void)FDist.release();
        (void)FTaxaGps.release();
    }
}

// The caller gets a pointer that stays owned here and ends with the next CloseDataExplorers.
ISeqDataExplorer *TSeqDataExplorerWindows::CreateSeqDataExplorer(const TSeqExplorerSetup &ASetup)
{
    // The old windows close even if the new setup is then turned down for lacking data or a view
    // state.
    CloseDataExplorers();
    if (!ASetup.Data || !ASetup.ViewState)
        return nullptr;
    FTaxaGps = std::make_unique<TTaxaGpsDlg>(ASetup.Data->OtuInfos.get());
    FTaxaGps->Initialize();
    FSeq = std::make_unique<TV_SeqDataExplorer>(*ASetup.Data, *ASetup.ViewState, ASetup.Caption);
    FSeq->EditTaxaGroups = [this] { return EditTaxaGroups(); };
    FSeq->Initialize(ASetup.FromSession);
    FSeq->show();
    return FSeq.get();
}

IDistDataExplorer *TSeqDataExplorerWindows::CreateDistDataExplorer(const TDistExplorerSetup &ASetup)
{
    CloseDataExplorers();
    if (!ASetup.Data || !ASetup.ViewState)
        return nullptr;
    FTaxaGps = std::make_unique<TTaxaGpsDlg>(ASetup.Data->OtuInfos.get());
    FTaxaGps->Initialize();
    FDist = std::make_unique<TV_DistDataExplorer>(*ASetup.Data, *ASetup.ViewState, ASetup.Caption);
    FDist->EditTaxaGroups = [this] { return EditTaxaGroups(); };
    FDist->Initialize();
    FDist->show();
    return FDist.get();
}

void TSeqDataExplorerWindows::CloseDataExplorers()
{
    // The explorers go before the editor that their EditTaxaGroups callbacks open.
    FSeq.reset();
    FDist.reset();
    FTaxaGps.reset();
}

bool TSeqDataExplorerWindows::EditTaxaGroups()
{
    if (!FTaxaGps)
        return false;
    FTaxaGps->ShowTaxaGroupsTab();
    FTaxaGps->exec();
    // True means that the editor was shown, however the user closed it.
    return true;
}

bool TSeqDataExplorerWindows::SelectOutgroup()
{
    if (!FTaxaGps)
        return false;
    FTaxaGps->ShowOutgroupTaxaSheet();
    // The flag is set only while the dialog runs, and the groups sheet is put back afterwards, so
    // later uses of the same editor start as usual.
    FTaxaGps->IsOutgroupChoice = true;
    const bool chosen = FTaxaGps->exec() == QDialog::Accepted;
    FTaxaGps->IsOutgroupChoice = false;
    FTaxaGps->ShowTaxaGroupsTab();
    return chosen;
}

QWidget *TSeqDataExplorerWindows::OpenExplorer() const
{
    if (FSeq)
        return FSeq.get();
    return FDist.get();
}

bool TSeqDataExplorerWindows::ShowDataExplorer()
{
    QWidget *explorer = OpenExplorer();
    if (!explorer)
        return false;
    // A plain show would leave a minimized window minimized.
    if (explorer->isMinimized())
        explorer->showNormal();
    else
        explorer->show();
    explorer->raise();
    explorer->activateWindow();
    return true;
}

bool TSeqDataExplorerWindows::ExportExplorerData()
{
    if (!ShowDataExplorer())
        return false;
    // ShowDataExplorer has succeeded, so without FSeq there must be an FDist.
    if (FSeq)
        FSeq->ActionExportDataExecute();
    else
        FDist->FileSaveToFileItemClick();
    return true;
}

bool TSeqDataExplorerWindows::SelectTaxaGroups()
{
    if (!EditTaxaGroups())
        return false;
    TAllOtuInfo *taxa = FSeq && D_InputSeqData ? D_InputSeqData->OtuInfos.get()
                        : D_InputDistData      ? D_InputDistData->OtuInfos.get()
                                               : nullptr;
    // The explorer takes over the edits only if the editor changed something, and the flag is
    // cleared afterwards so that the same edits are not applied twice.
    if (taxa && taxa->IsDirty) {
        if (FSeq)
            FSeq->ApplyDataInfoChanges();
        else if (FDist)
            FDist->ApplyDataInfoChanges();
        taxa->IsDirty = false;
    }
    return true;
}

bool TSeqDataExplorerWindows::SelectGenesDomains()
{
    if (!FSeq)
        return false;
    FSeq->ActionEditGenesDomainsExecute();
    return true;
}

ISeqDataExplorer *TSeqDataExplorerWindows::ActiveSeqDataExplorer()
{
    return FSeq.get();
}

// Keeps a save that did not happen apart from having no explorer to save.
TSessionSaveResult TSeqDataExplorerWindows::SaveExplorerSession()
{
    bool saved = false;
    if (FSeq)
        saved = FSeq->ActionSaveSessionExecute();
    else if (FDist)
        saved = FDist->SaveSessionClick();
    else
        return TSessionSaveResult::NoExplorer;
    return saved ? TSessionSaveResult::Saved : TSessionSaveResult::NotSaved;
}

void TSeqDataExplorerWindows::Install()
{
    // The present hooks are copied and only Explorers is replaced, so whatever else is registered
    // stays.
    TDataOpenHooks hooks = DataOpenHooks();
    hooks.Explorers = this;
    SetDataOpenHooks(hooks);
    // The clock test and EP ask for an outgroup in the open data's taxa/groups editor.
    SetOutgroupSelectionDialog([this] { return SelectOutgroup(); });
}

void TSeqDataExplorerWindows::Uninstall()
{
    TDataOpenHooks hooks = DataOpenHooks();
    // If another object has registered since, its hooks are left alone. This also makes a second
    // call harmless, such as the destructor's after an explicit Uninstall.
    if (hooks.Explorers != this)
        return;
    hooks.Explorers = nullptr;
    SetDataOpenHooks(hooks);
    SetOutgroupSelectionDialog(nullptr);
}
