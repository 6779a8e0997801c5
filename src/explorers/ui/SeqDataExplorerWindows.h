#pragma once

#include "datafiles/DataOpenHooks.h"

#include <memory>

class QWidget;

class TTaxaGpsDlg;
class TV_DistDataExplorer;
class TV_SeqDataExplorer;

// The explorer windows that opening data makes: the sequence data explorer
// for sequence data, the distance data explorer for distance data.
class TSeqDataExplorerWindows final : public IDataExplorerWindows
{
public:
    TSeqDataExplorerWindows();
    ~TSeqDataExplorerWindows() override;

    ISeqDataExplorer *CreateSeqDataExplorer(const TSeqExplorerSetup &ASetup) override;
    IDistDataExplorer *CreateDistDataExplorer(const TDistExplorerSetup &ASetup) override;
    void CloseDataExplorers() override;
    bool ShowDataExplorer() override;
    bool ExportExplorerData() override;
    TSessionSaveResult SaveExplorerSession() override;
    ISeqDataExplorer *ActiveSeqDataExplorer() override;
    bool SelectTaxaGroups() override;
    bool SelectGenesDomains() override;

    TV_SeqDataExplorer *SeqDataExplorer() const { return FSeq.get(); }
    TV_DistDataExplorer *DistDataExplorer() const { return FDist.get(); }
    // The open data set's taxa/groups editor, made with its explorer.
    TTaxaGpsDlg *TaxaGpsDlg() const { return FTaxaGps.get(); }
    // Shows it modally on its groups sheet; false without open data. The
    // caller refreshes its windows when the taxa were changed.
    bool EditTaxaGroups();
    // Shows it modally on its outgroup sheet; true when closed with a choice.
    bool SelectOutgroup();

    // Registers these windows with the data openers, and withdraws them.
    void Install();
    void Uninstall();

private:
    QWidget *OpenExplorer() const;

    std::unique_ptr<TV_SeqDataExplorer> FSeq;
    std::unique_ptr<TV_DistDataExplorer> FDist;
    std::unique_ptr<TTaxaGpsDlg> FTaxaGps;
};
