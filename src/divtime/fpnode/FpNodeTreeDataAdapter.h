#pragma once

#include "treecontrol/TreeNodes.h"

class TTreeData;

// A tree of the exchange form as the tree control's node records (numbered
// 1 .. 2n-1, taxa first), so that the control's node routines can root it
// on its outgroup before it is written back.
class TFpNodeTreeDataAdapter
{
public:
    // Builds the records of ATree. A tree whose pairs do not link into one
    // binary tree raises "Invalid internal tree structure".
    void SetTreeData(const TTreeData &ATree);
    // Writes pairs, outgroup marks and the branch arrays taken at loading.
    void GetTreeData(TTreeData &ATree) const;
    // Roots the tree on the branch above the outgroup's cluster, leaving the
    // outgroup as the root's second descendant.
    void RootOnOutgroup();

    int NoOfOTUs() const { return FNodes.NoOfOTUs(); }
    int NoOfNodes() const { return FNodes.NoOfNodes(); }
    TNode *Node(int ANumber) { return FNodes[ANumber]; }
    TNode *Root() const { return FRoot; }
    bool isBLen = false;
    bool isSE = false;
    bool isStats = false;

private:
    TNodeArray FNodes;
    TNode *FRoot = nullptr;
};
