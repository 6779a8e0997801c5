#pragma once

#include "treecontrol/TreeCustomControl.h"

#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class TAncStatesExportHeader;
class TTreeList;
class TPartitionList;
class TCalibrationTime;
class TSimpleTreeNode;
class TSessionReader;
class TSessionWriter;
struct TNewickExportOptions;

// The tree control of the tree explorer: it owns a list of trees over one
// set of taxa, an optional consensus tree and optionally the partition list
// both came from, and shows one of them at a time. Tree data is completed
// lazily: a tree gets its topology, branch lengths and values from the
// partition list and the callbacks only when it is first shown or asked for.
// Tree 0 is the consensus tree, trees 1..NoOfTrees those of the list.
class TTreeBox : public TTreeCustomControl
{
public:
    using TBranchInfoFunc = std::function<double(TTreeData &)>;
    // Fills AStates (one text per node, entry i-1 for node i) for a site.
    using TAncStateProc =
        std::function<void(QStringList &AStates, int ASiteIndex, const TTreeData &)>;
    // Fills AProbs with "state=probability" lines for a node and a site.
    using TAncProbFunc = std::function<double(int ANodeIndex, int ASiteIndex, const TTreeData &,
                                              QStringList &AProbs)>;

    static constexpr qint32 CurrentTreeBoxVersion = 16;

    TTreeBox();
    ~TTreeBox() override;

    void InitDefaultValues();

    // ---- Loading trees ------------------------------------------------------
    // Takes AList (moved out of the pointer) and shows its first tree; false,
    // with the list left to the caller, when it holds no tree. Raises
    // EVexaError, taking nothing, when its trees do not share one taxon set.
    bool SetTreeList(std::unique_ptr<TTreeList> &AList, bool AAutoRoot);
    void SetTreeListRooted(bool AValue);
    // Takes AList and shows its first topology, or the consensus tree when
    // it stores none. False, with the box cleared, when nothing can be shown.
    bool SetPartitionList(std::unique_ptr<TPartitionList> AList);
    TPartitionList *GetPartitionList() const { return PartitionList.get(); }
    void AssignPartitionList(TPartitionList &ADest) const;
    bool HasPartitions() const;
    void GetTreeList(TTreeList &ADest) const;
    const TTreeList *TreeListView() const { return TreeList.get(); }
    bool HasSpeciesNames() const;
    bool HasInternalNodeLbls() const;
    QStringList GetInformation() const;
    // Nothing to keep them in without a tree list.
    void SetInformation(const QStringList &ALines);
    QStringList CreateOTUNameList() const;
    QStringList CreateSpeciesNameList() const;
    void GetOTUNames(QStringList &ADest) const;
    void SetOTUName(int AIndex, const QString &AName);
    // The internal-node label lookup of the tree list (index k of a node n+k+1).
    std::function<QString(int)> GetOTUNameFunc() const;
    QString TreeSource;
    // The last reason a load or import was refused, in the system's words.
    QString LastError;

    // ---- Tree selection and per-tree values ----------------------------------
    int NoOfTrees() const { return FNoOfTrees; }
    int TreeIndex() const { return FTreeIndex; }
    void SetTreeIndex(int AIndex);
    bool isConsensus() const { return ConsensusTree != nullptr; }
    double GetValue(int i);
    double GetValue2(int i);
    double GetFrequency(int i);
    void SetValue(int i, double AValue);
    void SetValue2(int i, double AValue);
    bool IsTreeDataReady(int i) const;
    double GetSumOfBranchLengths(int i);
    double TotalFrequency() const;
    double GetMaxStats() const;
    QString StatsName() const;
    bool isValue() const;
    bool isValue2() const;
    bool isFreq() const;
    int ConsensusValue() const { return FConsensusValue; }
    void SetConsensusValue(int AValue);
    int GetCondenseValue() const;
    void SetCondenseValue(int AValue);
    int FreqDecimals = 0;
    QString FreqName;
    QString StatsNameText;
    bool HasValue = false, HasValue2 = false;
    QString ValueName, Value2Name;
    int ValueDecimals = 0, Value2Decimals = 0;
    bool ConsensusHasValue = false, ConsensusHasValue2 = false;
    double TreeValue = 0.0, TreeValue2 = 0.0;
    qint32 ReadTreeBoxVersion = CurrentTreeBoxVersion;
    qint32 TreeBoxVersion = CurrentTreeBoxVersion;
    bool IsClockAnalysis = false;

    TBranchInfoFunc BLenFunc, SEFunc, StatsFunc, ValueFunc, Value2Func;

    // ---- Overrides of the control --------------------------------------------
    void InitTree(int ANoOfOTUs) override;
    void ClearTree() override;
    void BuildTree() override;
    void SetStats() override;
    void MakeRootOnBranch(int ANodeIndex, bool AMidPoint) override;
    // The user's rootings: the tree keeps the root chosen on screen in its exports.
    void MoveRoot() override;
    void MakeRootOnMidPoint() override;
    void MakeRootByOutgroup(bool AFlipAgain) override;
    bool RootChosen(int i) const;
    void SetShowTopologyOnly(bool AValue) override;
    void SetShowOTUMarker(bool AValue) override;
    bool GetIsBranchLength() const override;
    bool GetIsSE() const override;
    bool GetIsStats() const override;
    bool GetIsTimes() const override { return isTimes; }
    void AssignTreeAttrib(const TTreeCustomControl &ASource) override;
    void GetTreeData(TTreeData &ATree) const override;
    // Puts an edited name into the node and the tree list.
    void ApplyEditedName(int ANodeIndex, const QString &AName);

    // ---- Session part --------------------------------------------------------
    // Appends the part; a box without trees writes nothing.
    void WriteToFile(TSessionWriter &F);
    // Replaces the box's content by one part. A damaged, truncated or newer
    // part leaves the box empty and raises EVexaError with the reason.
    bool ReadFromFile(TSessionReader &F, qint32 ASessionVersion);

    // ---- Tree texts ----------------------------------------------------------
    bool ImportFromNewickStandard(const QString &AFileName, bool AAsUnrooted);
    bool ImportFromNewickString(const QString &ANewickTree);
    bool ImportFromNewickString(const QString &ANewickTree, const QStringList &AOTUNames);
    QString GetNewickTree(const TNewickExportOptions &AOptions);
    // The shown list tree with every branch length multiplied by AFactor
    // (relative times written as divergence times); the box keeps its own.
    QString GetScaledNewickTree(const TNewickExportOptions &AOptions, double AFactor);
    QString GetNewickTree();
    QString GetBootstrapNewickString(const TNewickExportOptions &AOptions);
    QStringList GetAllNewickTrees(const TNewickExportOptions &AOptions);
    bool ExportCurrentTreeToNewickFile(const QString &AFileName);
    bool ExportAllTreesToNewickFile(const QString &AFileName);
    // A copy of the shown tree's data with the shown changes.
    std::unique_ptr<TTreeData> GetCurrentTree();
    // The native tree text of the shown tree, or of every list tree.
    QStringList NativeTreeText(bool AAllTrees);
    void ExportCurrentTreeToFile(const QString &AFileName);
    void ExportAllTreesToFile(const QString &AFileName);
    // The cut-off of support values for a Newick export of the shown tree.
    double NewickCutoff() const;

    // ---- Subtree and group attributes ----------------------------------------
    bool GetSubtreeAttrib(TNodeAttrib &AAttrib, int ANodeIndex) const;
    void SetSubtreeAttrib(const TNodeAttrib &AAttrib, int ANodeIndex);
    void ClearSubtreeAttrib(int ANodeIndex, bool ARecursive);
    void ClearAllSubtreeAttrib();
    void OverwriteAttribDownstream(int ANodeIndex);
    void SetTaxonMarkerOfSubtree(int ANodeIndex, const TNodeMarker &AMarker);
    void SetGroupInfo(const QStringList &ALines);
    void GetGroupAttrib(TNodeAttrib &AAttrib, const QString &AGroupName) const;
    void SetGroupAttrib(const TNodeAttrib &AAttrib, const QString &AGroupName);
    void SetTaxonMarkerOfGroup(const QString &AGroupName, const TNodeMarker &AMarker);
    void MarkOutgroupCluster(qint32 AColor, int ANodeIndex);
    void RestoreTreeAttribs();
    void DeleteSubtreeAttrib(int k);
    void GetOutgroupNames(QStringList &AList) const;
    void InitOutgroupMarks();
    int NoOfSubtreeAttribs(int ATreeIndex) const;
    void SetUseSubtreeAttrib(bool AValue);
    void SetUseGroupAttrib(bool AValue);

    // ---- Ancestral states, subtrees, calibrations, node marks ----------------
    void SetAncStateProc(TAncStateProc AProc);
    void SetAncProbFunc(TAncProbFunc AFunc) { AncProbFunc = std::move(AFunc); }
    bool isAncState() const { return bool(AncStateProc); }
    int SiteIndex() const { return FSiteIndex; }
    void SetSiteIndex(int AValue);
    int MaxSiteIndex() const { return FMaxSiteIndex; }
    void SetMaxSiteIndex(int AValue);
    QString GetAncState(const TAncStateProc &AProc, int ANodeIndex, int ASiteIndex);
    // Raises EVexaError when AState has no line or its value is no number.
    double AncStateProb(QChar AState, int ANodeIndex);
    void GetSubtree(TTreeBox &ATarget);
    void MarkCalibratedNodes(const std::vector<const TCalibrationTime *> &ACalibrations);
    bool FinalizeCalibration(TCalibrationTime &ACalibration);
    bool AssignSpeciesNames(const QStringList &ALines);
    void SetGeneDupMarks(const std::vector<std::unique_ptr<TSimpleTreeNode>> &ANodes);
    void AssignDataCoverage(const TTreeData &ATree);

    // ---- Information getters -------------------------------------------------
    QString CodonPositionsInfo() const;
    QString LabelledSitesInfo() const;
    QString TreeCI() const;
    QString TreeCI_infosites() const;
    QString TreeRCI() const;
    QString TreeRCI_infosites() const;
    QString TreeRI() const;
    QString TreeRI_infosites() const;
    QString SiteIndexForCaption() const { return QString::number(FSiteIndex + 1); }

    // Per tree: shown once with its first rooting; its data complete.
    std::vector<quint8> TreeInitialized, TreeDataReady;
    // Per tree: the user placed its root (midpoint, a branch, the outgroup).
    std::vector<quint8> RootChosenFlags;

    // The node table of an ancestral-state export of the shown tree: node i
    // (1..2n-1) with the taxon name of a leaf, or the numbers of its two
    // descendants; null when no tree is shown.
    std::unique_ptr<TAncStatesExportHeader> CreateAncStatesExportHeader() const;

private:
    TTreeData *TreeOf(int i) const;
    // Runs the steps of a load; a failure clears the box and answers false.
    bool LoadOrClear(const std::function<void()> &ASteps);
    void NameTaxonNodes();
    // Tree i completed, or nullptr for an index out of range.
    TTreeData *CompletedTree(int i);
    void CompleteTreeData(int i);
    void MakeConsensusTree();
    void LoadTreeIntoNodes(int i);
    void SaveNodesToTree(int i);
    void SaveListSettings();
    void RestoreListSettings();
    void RefreshAncStates();
    void SetUpShownTree();
    void WriteAttribTreeLines();
    bool ImportNewickText(const QString &ANewickTree, const QStringList *AOTUNames);
    bool ShowImportedList(std::unique_ptr<TTreeList> &AList, bool AAsUnrooted);
    void ReadPart(TSessionReader &F, qint32 ASessionVersion);
    TNodeAttribList &EnsureAttribEntry(int ATreeIndex);
    // The shown tree's subtree attributes are AttribList items 1..; the
    // other trees keep theirs in TreeAttribLists. These move them across.
    void CheckInAttribs();
    bool IsOutgroupFirst() const;
    bool HasOwnSubtreeAttrib(const TNode *ANode) const;

    std::unique_ptr<TTreeList> TreeList;
    std::unique_ptr<TTreeData> ConsensusTree;
    std::unique_ptr<TPartitionList> PartitionList;
    std::vector<std::unique_ptr<TNodeAttribList>> TreeAttribLists;
    int FAttribsShownFor = -1;
    TAncStateProc AncStateProc;
    TAncProbFunc AncProbFunc;
    int FNoOfTrees = 0;
    int FTreeIndex = 0;
    int FSiteIndex = 0;
    int FMaxSiteIndex = 0;
    int FConsensusValue = 0;
    int SavedCondenseValue = 0;
    bool SavedCondensed = false, SavedTopologyOnly = false, SavedRooted = false;
};
