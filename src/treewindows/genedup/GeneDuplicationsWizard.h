#pragma once

#include "datamodel/SimpleTreeNode.h"
#include "launch/run/AnalysisRecord.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class TAnalysisInfo;
class TGeneDuplicationThread;
class TTreeList;

enum TGDWizardStep : std::uint8_t
{
    gdsLoadGeneTree = 0,
    gdsLoadSpeciesTree = 1,
    gdsMapSpeciesNames = 2,
    gdsRootGeneTree = 3,
    gdsRootSpeciesTree = 4,
    gdsLaunch = 5
};

// What the wizard asks of the windows around it; tests answer.
class IGeneDupWizardPorts
{
public:
    virtual ~IGeneDupWizardPorts() = default;
    // A Newick file chosen in an open dialog titled ATitle; empty for a cancel.
    virtual QString AskTreeFile(const QString &ATitle) = 0;
    // The mapping window on ATaxa: its "taxon=species" lines, or none for a cancel.
    virtual std::optional<QStringList> RunSpeciesMap(const QStringList &ATaxa) = 0;
    // A modal rooting window on AList (its taxa named, with ASpecies when the
    // gene tree is rooted). On OK AList holds the tree as the user rooted it
    // and the result is 1; 2 is a cancel and 3 a failure (the window has said why).
    virtual int RunRootingWindow(TTreeList &AList, const QStringList &ASpecies, bool AGeneTree) = 0;
    virtual void ShowMessage(const QString &AMessage) = 0;
    // The main window's open data file, for the record.
    virtual QString ActiveDataFileName() { return QString(); }
    // The tree explorer the wizard came from gets the species map.
    virtual void SetExplorerSpeciesNames(const QStringList &) {}
    // The wizard's rooted/unrooted and species-tree flags, for the explorer's record too.
    virtual void FlagsChanged(const TAnalysisInfo &) {}
};

// The gene-duplication wizard's logic: the gene tree, the species of its
// taxa, the optional species tree, their roots, and the start of the search.
// Each step operation returns true when it moved the wizard on; a failure is
// shown through the ports and leaves the step as it was. Main thread only.
class TGeneDuplicationsWizard
{
public:
    explicit TGeneDuplicationsWizard(IGeneDupWizardPorts &APorts);
    ~TGeneDuplicationsWizard();

    TGDWizardStep Step() const { return FStep; }
    void SetStep(TGDWizardStep AStep) { FStep = AStep; }

    bool LoadGeneTree();
    bool MapSpeciesNames();
    bool LoadSpeciesTree();
    bool RootTree(bool AGeneTree);
    void SkipSpeciesTree();
    void SkipRootGeneTree();
    void SkipRootSpeciesTree();
    // Starts the search on its own thread; the result goes to Present. False
    // after a message when it could not start.
    bool LaunchSearch();

    // Opened from an explorer: AInfo holds the explorer's tree list (a copy)
    // and the wizard takes it; the step follows from its species names.
    void SetAnalysisInfo(std::unique_ptr<TAnalysisInfo> AInfo, bool AFromExplorer = true);

    // How a finished search is shown (the gene-duplication presenter by
    // default, set by the window); it takes the record.
    std::function<void(TAnalysisRecordPtr)> Present;
    // The thread of the last launch (observed; it frees itself at its end).
    TGeneDuplicationThread *LaunchedThread() const { return FThread; }

    // For tests and the window.
    TAnalysisInfo *AnalysisInfo() const { return FInfo.get(); }
    const QStringList &SpeciesMap() const { return FSpeciesMap; }
    TTreeList *GeneTreeList() const { return FGeneTreeList.get(); }
    TTreeList *SpeciesTreeList() const { return FSpeciesTreeList.get(); }
    const TSimpleTreeNodeArray &GeneTreeNodes() const { return FGeneNodes; }
    bool GeneTreeRooted() const { return FGeneTreeRooted; }
    bool SpeciesTreeRooted() const { return FSpeciesTreeRooted; }
    bool UsedSpeciesTree() const;
    bool GeneTreeFromFile() const { return FGeneTreeFromFile; }

    // The first gene-tree species (cleaned, sorted) missing from the species
    // tree's taxa, compared ignoring case: false with ADetails naming it.
    bool ValidateSpeciesTree(QString &ADetails) const;

private:
    void Fail(const QString &APrefix, const QString &AMessage);
    void SetGeneTreeRooted(bool AValue);
    void SetSpeciesTreeRooted(bool AValue);
    void SetUsedSpeciesTree(bool AValue);
    void BuildGeneNodes();
    void BuildSpeciesNodes();
    void ApplySpeciesMap();
    TGDWizardStep StepAfterGeneRoot() const;

    IGeneDupWizardPorts &FPorts;
    TGDWizardStep FStep = gdsLoadGeneTree;
    QStringList FSpeciesMap;
    QString FSpeciesTreeFileName;
    std::unique_ptr<TTreeList> FSpeciesTreeList;
    TSimpleTreeNodeArray FGeneNodes;
    TSimpleTreeNodeArray FSpeciesNodes;
    std::unique_ptr<TTreeList> FGeneTreeList;
    bool FGeneTreeRooted = false;
    bool FSpeciesTreeRooted = false;
    bool FGeneTreeFromFile = false;
    TAnalysisRecordPtr FInfo;
    TGeneDuplicationThread *FThread = nullptr;
};
