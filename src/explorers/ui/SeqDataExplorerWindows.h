#pragma once

#include "datafiles/DataOpenHooks.h"

#include <memory>

class TV_SeqDataExplorer;

// The explorer windows that opening data makes: the sequence data explorer.
// The distance data explorer is not part of this version, so distance data
// opens without one.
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
    bool SaveExplorerSession() override;

    TV_SeqDataExplorer *SeqDataExplorer() const { return FSeq.get(); }

    // Registers these windows with the data openers, and withdraws them.
    void Install();
    void Uninstall();

private:
    std::unique_ptr<TV_SeqDataExplorer> FSeq;
};
