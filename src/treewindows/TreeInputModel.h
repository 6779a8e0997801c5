#pragma once

#include "treecontrol/TreeEditBox.h"

#include <QPoint>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QTime;
class TTreeData;
class TTreeList;

// One saved state of the tree input window: the tree with its own taxon
// names ("()" without a tree) and every data name with the tree name mapped
// to it.
struct TTreeInputSession
{
    QString Tree;
    std::vector<std::pair<QString, QString>> NameMap;
    // "tree">"name=^value^+name=^value^..."
    QString AsText() const;
};

// What the tree input window knows apart from its widgets: the tree being
// edited, the active data's names and the map between them, kept in step in
// three places (each taxon's mapped name, the data-name map, whose rows the
// window lists, and the tree-name map). Raises EVexaError with the user's
// message where a step cannot be done; a failed load or match leaves the
// tree and the map as they were.
class TTreeInputModel
{
public:
    using TNamePair = std::pair<QString, QString>;
    static inline const QString UnmappedMark = QStringLiteral("<unmapped>");
    static inline const QString UserAddedPrefix = QStringLiteral("<user added>");
    static inline const QString RandomTreeName = QStringLiteral("Randomly Generated Tree");

    TTreeInputModel();
    ~TTreeInputModel();

    TTreeEditBox &Tree() { return FTree; }
    const TTreeEditBox &Tree() const { return FTree; }
    bool TopologyEditorMode = false;
    bool Modified = false;
    bool TreeChanged = false;
    QString TreeFileName;
    int NewNodeCounter = 1;
    int UserAddedCounter = 0;
    // Developer mode: edits are kept in the history, and with
    // NearestNameMatching a taxon that matches no data name by name takes the
    // data name nearest to it by edit distance.
    bool DeveloperMode = false;
    bool NearestNameMatching = false;
    // Told each step of a longer change (the wait window shows it).
    std::function<void(const QString &)> OnStep;

    // ---- Names -----------------------------------------------------------------
    void SetActiveDataNames(const QStringList &ANames);
    QStringList ActiveDataNames() const;
    // One pair per data name in data order: the data name and the tree name
    // mapped to it (empty when none).
    const std::vector<TNamePair> &DataNameMap() const { return FDataNameMap; }
    QString TreeNameOfData(const QString &ADataName) const;
    int RowOfData(const QString &ADataName) const;
    const std::vector<TNamePair> &TreeNameMap() const { return FTreeNameMap; }

    // ---- Taking a tree ---------------------------------------------------------
    void SetTree(const TTreeData &ATree, const QStringList &ANames, bool IsRooted);
    // Imports Newick text; raises with the reader's reason when it holds no tree.
    void ReadNewick(const QString &AText);
    // Shows the first tree of a list that was read, and matches its names
    // (outside the topology editor). On any failure the previous tree and map
    // are restored and the error raised.
    void TakeTreeList(TTreeList &AList, const QString &AFileName);
    // A new random tree: ATaxa > 0 taxa, or for 0 every data name (in the
    // topology editor ACount is the number asked of the user).
    void NewTree(int ATaxa, const std::function<quint32(quint32)> &ARandom);
    // The names of a random tree of ACount taxa: data names first, then
    // "Taxon " followed by the number.
    QStringList RandomTreeNames(int ACount) const;
    // Every row's tree name and every taxon's mapped name emptied.
    void ResetMapping();
    bool HasTree() const { return FTree.NoOfOTUs() >= 2; }

    // ---- Mapping ---------------------------------------------------------------
    void AutoMatchTaxaNames();
    void UpdateNameMap();
    bool AllTaxaMapped() const;
    void RemoveUnmappedTaxa();
    void CollectUnmappedDataNames();
    bool HasUnmappedDataNames() const { return !FUnmappedDataNames.isEmpty(); }
    const QStringList &UnmappedDataNames() const { return FUnmappedDataNames; }
    // Data names with no tree name.
    QStringList DataNamesWithoutTree() const;
    void HighlightUnmapped();
    // Maps data name D to the taxon named T, taking it from whatever held it.
    void AssignDataName(const QString &D, const QString &T);
    void UnmapTreeName(const QString &T);
    // The taxon named so (1-based), or 0.
    int TaxonOfTreeName(const QString &T) const;

    // ---- Editing actions ---------------------------------------------------------
    // A taxon "New Node <n>" above the focused node (node 1 without a focus).
    void AddNewNode();
    // The name-focused taxon unmapped and removed; false without one.
    bool RemoveFocusedOTU();
    // A taxon for data name D on the focused branch; raises when D already
    // shows a tree name.
    void AddDataNameOnBranch(const QString &D);

    // ---- OK, save ----------------------------------------------------------------
    // The question OK asks, or empty when every data name is in the tree.
    QString OkQuestion() const;
    // The file name handed back: without " (edited)" or "::" and what follows.
    static QString CleanTreeFileName(const QString &AName);
    // The tree with data names, after dropping unmapped taxa.
    QString GetNewickTree();
    QString GetNewickTreeWithTreeNames() { return FTree.GetNewickTree(); }
    void GetTreeData(TTreeData &ATree);

    // ---- Edit history (developer mode) ---------------------------------------------
    enum THistoryKind
    {
        hkRootPlaced = 0,
        hkNodeFlipped = 1,
        hkTaxonDeleted = 2,
        hkTaxonAdded = 3
    };
    struct THistoryEntry
    {
        QString Text;
        TTreeInputSession Session;
    };
    TTreeInputSession FillSession() const;
    // The tree read back from the session and its names matched, then every
    // row given the tree name it had; the file name stays. On failure the
    // state before is kept and the error raised.
    void RestoreSession(const TTreeInputSession &ASession);
    // Records the state before an edit of AKind, made at ATime; nothing
    // outside developer mode.
    void AddHistoryEntry(THistoryKind AKind, const QTime &ATime);
    static QString HistoryText(THistoryKind AKind, const QTime &ATime);
    const std::vector<THistoryEntry> &History() const { return FHistory; }
    // Back to the state before entry i; that entry and all later ones go.
    void RestoreHistoryEntry(int i);

    // ---- Manual resize --------------------------------------------------------------
    struct TResizeSize
    {
        int PixelsPerOTU, TreeWidth;
    };
    // Spacing and tree width for a resize drag that began with AStartSpacing
    // and AStartWidth and has moved the mouse by AMoved: up narrows the
    // spacing by a quarter of the distance, right widens the tree.
    static TResizeSize ManualResize(int AStartSpacing, int AStartWidth, QPoint AMoved);

    // The random topology: every round pairs the nodes left at random.
    static std::unique_ptr<TTreeData>
    RandomTopology(int ANoOfOTUs, const std::function<quint32(quint32)> &ARandom);

private:
    void Step(const QString &AText) const
    {
        if (OnStep)
            OnStep(AText);
    }
    struct TSnapshot;
    std::unique_ptr<TSnapshot> Snapshot() const;
    void Restore(const TSnapshot &AState);
    void SetRowTreeName(const QString &D, const QString &T);
    // The data name nearest to a tree name by edit distance of their letters
    // and digits (the first of the nearest; one edit away is near enough), or -1.
    int NearestDataName(const QString &ATreeName) const;

    TTreeEditBox FTree;
    std::vector<TNamePair> FDataNameMap;
    std::vector<TNamePair> FTreeNameMap;
    QStringList FUnmappedDataNames;
    std::vector<THistoryEntry> FHistory;
};
