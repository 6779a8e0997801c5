#pragma once

#include "treecontrol/TreeCustomControl.h"

#include <QPoint>
#include <QStringList>
#include <memory>

class TTreeData;

// The tree control of the tree input window: one tree whose topology the user
// edits (moving subtrees, adding and removing taxa, rooting, flipping), with
// a one-step undo, and for every taxon the data name mapped to it. Positions
// are canvas pixels, as everywhere in the tree control.
class TTreeEditBox : public TTreeCustomControl
{
public:
    // The edit the undo state belongs to.
    enum TEditKind : quint8
    {
        ekNone = 0,
        ekMoved = 3,
        ekRemoved = 4,
        ekAdded = 5,
        ekSwapped = 6,
        ekFlipped = 7,
        ekMidPointRoot = 8,
        ekOutgroupRoot = 9,
        ekRootMoved = 10
    };

    TTreeEditBox();
    ~TTreeEditBox() override;

    // False, loading nothing, for a tree of fewer than two taxa.
    bool SetTreeData(const TTreeData &ATree, const QStringList &ANames,
                     const QStringList &AMappedNames, bool IsRooted);
    // Rebuilds the control from a tree and its names; raises EVexaError for a
    // tree that is not one complete binary tree.
    bool SetTreeWithNames(const TTreeData &ATree, const QStringList &ANames,
                          const QStringList &AMappedNames);

    // The taxa's names as they stand on the nodes, renamed ones included.
    QStringList TreeNames() const;
    const QStringList &MappedNames() const { return FMappedNames; }
    // Of taxon i, or of the focused node for 0 (empty when nothing is focused).
    QString GetMappedName(int i) const;
    // The first taxon (1-based) whose mapped name is AName, letter case
    // counting; -1 when none.
    int IndexOfMappedName(const QString &AName) const;
    void SetMappedName(int i, const QString &AName, bool NoUndo);
    // The widest label: mapped name in the bold taxon font plus the tree name.
    int GetMaxNamesWidth();

    // Editing; indices are node numbers 1..2n-1. Out of range does nothing.
    void RemoveOTU(int i);
    // Removes the taxa at AIndices (1..n) as one edit with one undo step,
    // while the tree keeps two taxa (the lowest indices go first); one tree
    // is rebuilt, however many taxa go.
    void RemoveOTUs(QList<int> AIndices);
    void AddOTU(int i, const QString &AName);
    // Moves the subtree of iNode onto the branch above iTarget; false, with
    // nothing changed, when the target is not a place it can go.
    bool MoveNode(int iNode, int iTarget);
    void Undo();
    bool CanUndo() const { return EditKind != ekNone; }

    // The node of a branch under a canvas point where the focused subtree
    // may be dropped; 0 when there is none.
    int FindDropTarget(QPoint ACanvas) const;
    // The same for the drag ghost's joining point, which also hits the
    // vertical part of the branches' elbows.
    int FindGhostTarget(QPoint ACanvas) const;
    // Whether a dragged focused subtree can land on node i's branch.
    bool IsAllowedTarget(int i) const;

    QString GetNewickTree();
    QString GetNewickTreeWithMappedNames();

    void MoveRoot() override;
    void MakeRootOnMidPoint() override;
    void MakeRootByOutgroup(bool AFlipAgain) override;
    void SwapCluster() override;
    void FlipCluster() override;

    quint8 EditKind = ekNone;
    bool EditEnabled = false;
    // Drag state, which the widget keeps here so the drop target can be read.
    bool Dragging = false;
    int DropTarget = 0;
    QPoint DragStart, DragPos, DropPoint;

    const TTreeData *UndoTree() const { return FUndoTree.get(); }

private:
    // Names are always kept; the focus only for edits that change the taxa.
    void SaveUndo(quint8 AKind, bool AWithFocus);
    void AfterTopologyChange();
    QString NewickWith(const QStringList &ANames);

    QStringList FTreeNames;
    QStringList FMappedNames;
    std::unique_ptr<TTreeData> FUndoTree;
    QStringList FUndoTreeNames;
    QStringList FUndoMappedNames;
    int FUndoFocus = 0;
};
