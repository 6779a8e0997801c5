#include "explorers/ui/SeqDataExplorerWindows.h"

#include "explorers/ui/MV_SeqDataExplorer.h"

#include <QCoreApplication>

TSeqDataExplorerWindows::TSeqDataExplorerWindows() = default;

TSeqDataExplorerWindows::~TSeqDataExplorerWindows()
{
    Uninstall();
    // Windows cannot be freed once the application object is gone.
    if (!QCoreApplication::instance())
        (void)FSeq.release();
}

ISeqDataExplorer *TSeqDataExplorerWindows::CreateSeqDataExplorer(const TSeqExplorerSetup &ASetup)
{
    FSeq.reset();
    if (!ASetup.Data || !ASetup.ViewState)
        return nullptr;
    FSeq = std::make_unique<TV_SeqDataExplorer>(*ASetup.Data, *ASetup.ViewState, ASetup.Caption);
    FSeq->Initialize(ASetup.FromSession);
    FSeq->show();
    return FSeq.get();
}

IDistDataExplorer *TSeqDataExplorerWindows::CreateDistDataExplorer(const TDistExplorerSetup &)
{
    return nullptr;
}

void TSeqDataExplorerWindows::CloseDataExplorers()
{
    FSeq.reset();
}

bool TSeqDataExplorerWindows::ShowDataExplorer()
{
    if (!FSeq)
        return false;
    if (FSeq->isMinimized())
        FSeq->showNormal();
    else
        FSeq->show();
    FSeq->raise();
    FSeq->activateWindow();
    return true;
}

bool TSeqDataExplorerWindows::ExportExplorerData()
{
    if (!ShowDataExplorer())
        return false;
    FSeq->ActionExportDataExecute();
    return true;
}

bool TSeqDataExplorerWindows::SaveExplorerSession()
{
    if (!FSeq)
        return false;
    FSeq->ActionSaveSessionExecute();
    return true;
}

void TSeqDataExplorerWindows::Install()
{
    TDataOpenHooks hooks = DataOpenHooks();
    hooks.Explorers = this;
    SetDataOpenHooks(hooks);
}

void TSeqDataExplorerWindows::Uninstall()
{
    TDataOpenHooks hooks = DataOpenHooks();
    if (hooks.Explorers != this)
        return;
    hooks.Explorers = nullptr;
    SetDataOpenHooks(hooks);
}
