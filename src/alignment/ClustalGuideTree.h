#pragma once

#include <vector>

class TTreeData;

// The guide tree as a linked, rooted tree: node k < n is the leaf of sequence
// k, node n + m internal node m of the tree it was made from. With more than
// two sequences the root is moved to the branch that best balances the mean
// leaf distances on its two sides.
class TClustalGuideTree
{
public:
    struct TNode
    {
        int Left = -1, Right = -1, Parent = -1;
        double Length = 0.0;
        bool Leaf = false;
        int Order = 0;
    };

    explicit TClustalGuideTree(const TTreeData &ATree);

    int Root() const { return FRoot; }
    const std::vector<TNode> &Nodes() const { return FNodes; }
    int NoOfSeqs() const { return FN; }

    // Weights from the branch lengths, scaled to sum to about 100, each >= 1.
    std::vector<int> SequenceWeights() const;
    // Sum of the branch lengths on the path between two leaves.
    double TreeDistance(int i, int j) const;
    // One vector a internal node, children before parents, left subtrees
    // first: 1 for the left subtree's sequences, 2 for the right's, else 0.
    std::vector<std::vector<int>> Groups() const;

private:
    void Reroot();
    void Difference(int p, double &d, double &D) const;
    void InsertRoot(int c, double d);
    std::vector<int> WalkGroups(int p, std::vector<std::vector<int>> &AGroups) const;

    int FN = 0;
    int FRoot = -1;
    std::vector<TNode> FNodes;
};
