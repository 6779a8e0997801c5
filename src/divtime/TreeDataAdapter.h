#pragma once

#include "datamodel/SimpleTreeNode.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class TTreeData;

// A tree of the exchange form as linked plain nodes and back: node i has
// index i (taxa 0 .. n-1, internal nodes n .. 2n-2), the branch above a node
// is kept on the node. Used where a tree is walked, pruned or annotated.
class TSimpleTreeDataAdapter
{
public:
    TSimpleTreeDataAdapter();
    ~TSimpleTreeDataAdapter();
    TSimpleTreeDataAdapter(const TSimpleTreeDataAdapter &) = delete;
    TSimpleTreeDataAdapter &operator=(const TSimpleTreeDataAdapter &) = delete;

    // Builds the nodes of ATree. Unless AKeepRootBranches, the two root
    // branches are merged onto the root's second descendant. A tree whose
    // pairs do not link into one binary tree raises "Invalid internal tree
    // structure".
    void SetTreeData(const TTreeData &ATree, bool AKeepRootBranches);
    void SetTreeDataWithNames(const TTreeData &ATree, bool AKeepRootBranches,
                              const QStringList &ANames);
    // Writes pairs, coverage, lengths, errors, value and outgroup marks into
    // ATree, which must already have this adapter's taxon count.
    void WriteTreeData(TTreeData &ATree) const;

    TSimpleTreeNodeArray &GetNodes() { return FNodes; }
    const TSimpleTreeNodeArray &GetNodes() const { return FNodes; }
    int NoOfOTUs() const { return FNoOfOTUs; }
    int NoOfNodes() const { return int(FNodes.size()); }
    TSimpleTreeNode *Root() const { return FRoot; }
    double Value = 0.0;

    void GetNames(QStringList &AList) const;
    // The taxon whose name equals AName exactly, else nullptr.
    TSimpleTreeNode *FindNodeByName(const QString &AName) const;
    double SumOfBranchLengths() const;

    // Removes ANode with everything below it and renumbers the rest.
    void RemoveNode(TSimpleTreeNode *ANode);
    // Prunes the named taxa in order; false when some name could not be
    // pruned (that name is skipped, the others are removed).
    bool RemoveTaxa(const QStringList &ANames);
    // Marks the root side with fewer taxa (the second on a tie) as outgroup
    // and writes ATree back.
    void SetOutgroupToSmallerRootSide(TTreeData &ATree);
    // Marks the ancestors of the marked taxa and then the whole root side
    // that holds them. Nothing is marked when no taxon is.
    void MarkOutgroupCluster();
    // The tree and its reductions around taxon 0 (each step removes the
    // anchor's sister clade); every tree comes with its names and Newick text.
    std::vector<std::unique_ptr<TTreeData>>
    GenerateNestedTrees(QStringList &ANewickTexts, std::vector<QStringList> &ANameLists);

    // The taxa below ANode (ANode itself when it is a taxon), depth first,
    // first descendant first.
    static void CollectTaxa(TSimpleTreeNode *ANode, std::vector<TSimpleTreeNode *> &AList);
    // Every node below ANode and ANode itself, parents before children.
    static std::vector<TSimpleTreeNode *> Subtree(TSimpleTreeNode *ANode);

private:
    void CheckStructure() const;
    void FindRoot();
    void ComputeLevels();
    // Drops the nodes whose removal mark is set, keeping the order.
    void DropRemoved();
    void AddCurrentTree(std::vector<std::unique_ptr<TTreeData>> &ATrees, QStringList &ATexts,
                        std::vector<QStringList> &ANames) const;

    int FNoOfOTUs = 0;
    TSimpleTreeNodeArray FNodes;
    TSimpleTreeNode *FRoot = nullptr;
    TSimpleTreeNode *FAnchor = nullptr;
};
