#pragma once

#include "datafiles/DataOpenHooks.h"

#include <QString>
#include <functional>

class QWidget;
class TTreeViewForm;

// Opens tree files from the main window and the data openers: a tree
// session (.vts, .vtsx) or a Newick file, each in a new tree explorer. A file
// that cannot be read is refused with its message and no window is left open.
class TTreeExplorerWindows final : public ITreeExplorerWindows
{
public:
    TTreeExplorerWindows() = default;
    ~TTreeExplorerWindows() override;

    bool OpenTreeFileInExplorer(const QString &AFileName) override;
    bool ShowTopologyEditor() override;
    // Through the opener the gene-duplication windows install.
    bool OpenGeneDupWizard() override;
    static std::function<bool()> &GeneDupWizardFromMainWindow();
    // The same, giving the window (nullptr when the file was refused).
    static TTreeViewForm *OpenTreeFile(const QString &AFileName, QWidget *AParent = nullptr);

    // Registers with the data openers, and withdraws.
    void Install();
    void Uninstall();
};
