#pragma once

#include "treewindows/genedup/GeneDuplicationsWizard.h"

#include <QColor>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

class QLabel;
class QPushButton;
#include "treewindows/ui/TreeViewForm.h"

// The gene-duplication wizard's window: one panel per step, the current
// step's label coloured and its buttons enabled, moving only forwards.
// Modeless; its rooting windows and mapping window are modal. It closes
// (and is deleted) after a launch or on Cancel without OnCancelNotify.
class TGDWizardForm : public QWidget
{
    Q_OBJECT
public:
    explicit TGDWizardForm(QWidget *AParent = nullptr,
                           std::unique_ptr<IGeneDupWizardPorts> APorts = {});
    ~TGDWizardForm() override;

    void SetStep(TGDWizardStep AStep);
    TGDWizardStep Step() const { return FWizard->Step(); }
    // Opened from an explorer: its tree and record (a copy) go to the wizard.
    void SetAnalysisInfo(std::unique_ptr<TAnalysisInfo> AInfo, TTreeViewForm *AExplorer);
    TGeneDuplicationsWizard &Wizard() { return *FWizard; }
    TTreeViewForm *Explorer() const { return FExplorer; }

    // The step handlers (the buttons call them; a disabled step does nothing).
    void LoadGeneTreeExecute();
    void MapSpeciesExecute();
    void LoadSpeciesTreeExecute();
    void RootGeneTreeExecute();
    void RootSpeciesTreeExecute();
    void InferGeneDupsExecute();
    void SkipSpeciesTreeClick();
    void SkipRootGeneTreeClick();
    void SkipRootSpeciesTreeClick();
    void CancelExecute();

    // Called by Cancel instead of closing the window.
    std::function<void()> OnCancelNotify;
    // HELP and F1 open this topic; without a help window the user is told.
    static constexpr int HelpContext = 3094;
    void HelpExecute();
    std::function<void(const QString &AText)> ShowMessage;

    QPushButton *StepButton(TGDWizardStep AStep) const;
    QPushButton *SkipButton(TGDWizardStep AStep) const;
    QLabel *StepLabel(TGDWizardStep AStep) const;
    bool StepActive(TGDWizardStep AStep) const;
    const QColor ActiveColor{0x1F, 0x9B, 0x9D};
    const QColor InactiveColor{0xC4, 0xC4, 0xC4};

private:
    void UpdateView();
    void ResetView();
    void RunStep(TGDWizardStep AStep, const std::function<bool()> &AOperation);

    std::unique_ptr<IGeneDupWizardPorts> FPorts;
    std::unique_ptr<TGeneDuplicationsWizard> FWizard;
    QPointer<TTreeViewForm> FExplorer;
    QLabel *FLabels[6] = {};
    QPushButton *FButtons[6] = {};
    QPushButton *FSkips[6] = {};
    bool FRunning = false;
};

// The ports with real windows: file dialogs, the mapping window and rooting
// explorers, messages through the message sink.
class TGeneDupWizardWindowPorts : public IGeneDupWizardPorts
{
public:
    explicit TGeneDupWizardWindowPorts(QWidget *AOwner) : FOwner(AOwner) {}
    QString AskTreeFile(const QString &ATitle) override;
    std::optional<QStringList> RunSpeciesMap(const QStringList &ATaxa) override;
    int RunRootingWindow(TTreeList &AList, const QStringList &ASpecies, bool AGeneTree) override;
    void ShowMessage(const QString &AMessage) override;
    QString ActiveDataFileName() override;
    void SetExplorerSpeciesNames(const QStringList &ALines) override;
    void FlagsChanged(const TAnalysisInfo &AInfo) override;
    QPointer<TTreeViewForm> Explorer;

private:
    QWidget *FOwner;
};

// Opens a new wizard window from the main window (replacing the previous
// one) or from a tree explorer. True when a window is shown.
bool OpenGeneDupWizardFromMainWindow(QWidget *AParent = nullptr);
TGDWizardForm *OpenGeneDupWizardFromExplorer(TTreeViewForm &AExplorer);
// Registers both openers with the tree windows.
void InstallGeneDupWizardWindows();
