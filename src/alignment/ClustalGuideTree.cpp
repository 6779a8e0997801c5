/*
 * Turns a tree into a rooted guide tree and derives sequence weights, distances and the order of
 * group merges from it. The constructor copies the nodes, moves the root to a balanced place when
 * there are more than two leaves, and then counts the leaves below each node. Difference measures
 * how balanced a place is, Reroot picks one and InsertRoot rebuilds the links. The query methods
 * rely on the final links, lengths and counts. Nodes refer to each other by index, so an index
 * must keep its meaning while the tree is changed.
 */
#include "alignment/ClustalGuideTree.h"

#include "datamodel/TreeData.h"

#include <algorithm>
#include <limits>

TClustalGuideTree::TClustalGuideTree(const TTreeData &ATree)
    : FN(ATree.NoOfOTUs()), FNodes(size_t(2 * FN - 1))
{
    const int n = FN;
    for (int k = 0; k < n; ++k)
        FNodes[size_t(k)].Leaf = true;
    // Leaves take the indices 0 to n - 1 and inner nodes follow: with 4 leaves the inner nodes are
    // 4, 5 and 6.
    for (int m = 0; m < n - 1; ++m) {
        const TNodeInfo &pair = ATree.NodeArray(m);
        TNode &node = FNodes[size_t(n + m)];
        node.Left = pair.des1;
        node.Right = pair.des2;
        for (int child : {pair.des1, pair.des2}) {
            FNodes[size_t(child)].Parent = n + m;
            FNodes[size_t(child)].Length = ATree.isBLen() ? ATree.BLen(child) : 0.0;
        }
    }
    for (size_t k = 0; k < FNodes.size(); ++k)
        if (FNodes[k].Parent < 0) {
            FRoot = int(k);
            break;
        }
    if (n > 2)
        Reroot();
    // Each leaf adds one to itself and to all its ancestors, so Order becomes the number of leaves
    // below a node. This must follow Reroot, which changes the ancestors.
    for (int leaf = 0; leaf < n; ++leaf)
        for (int v = leaf; v >= 0; v = FNodes[size_t(v)].Parent)
            ++FNodes[size_t(v)].Order;
}

// Sets d to the mean leaf distance on one side of p minus that on the other, and D to a greatest
// depth. At the root the sides are its two children's subtrees; elsewhere they are the leaves
// outside p's subtree and those within it, measured from p.
void TClustalGuideTree::Difference(int p, double &d, double &D) const
{
    double leftSum = 0, rightSum = 0;
    int leftCount = 0, rightCount = 0;
    auto meanDifference = [&] {
        return (leftCount > 0 ? leftSum / leftCount : 0.0) -
               (rightCount > 0 ? rightSum / rightCount : 0.0);
    };
    D = 0;
    if (p == FRoot) {
        const int rootLeft = FNodes[size_t(FRoot)].Left;
        for (int leaf = 0; leaf < FN; ++leaf) {
            double sum = 0;
            int v = leaf;
            for (;;) {
                sum += FNodes[size_t(v)].Length;
                if (FNodes[size_t(v)].Parent == FRoot)
                    break;
                v = FNodes[size_t(v)].Parent;
            }
            if (v == rootLeft) {
                leftSum += sum;
                ++leftCount;
            } else {
                rightSum += sum;
                ++rightCount;
            }
            D = std::max(D, sum);
        }
        d = meanDifference();
        return;
    } else {
        // The path from p to the root with its cumulative lengths.
        std::vector<int> path;
        std::vector<double> cum;
        for (int q = p; q >= 0; q = FNodes[size_t(q)].Parent) {
            cum.push_back((cum.empty() ? 0.0 : cum.back()) + FNodes[size_t(q)].Length);
            path.push_back(q);
        }
        auto indexOnPath = [&](int v) {
            for (size_t k = 0; k < path.size(); ++k)
                if (path[k] == v)
                    return int(k);
            return -1;
        };
        for (int leaf = 0; leaf < FN; ++leaf) {
            // A leaf p is its own subtree: it counts as one leaf at distance 0.
            if (leaf == p) {
                ++rightCount;
                continue;
            }
            double sum = 0;
            int v = leaf;
            int k = -1;
            for (;;) {
                sum += FNodes[size_t(v)].Length;
                k = indexOnPath(FNodes[size_t(v)].Parent);
                if (k >= 0)
                    break;
                v = FNodes[size_t(v)].Parent;
            }
            // The depth counts only the walk up to the path, on either side.
            D = std::max(D, sum);
            if (k == 0) {
                rightSum += sum;
                ++rightCount;
            } else {
                // The leaf joins the path at path[k], and cum[k - 1] is the length from p up to
                // there.
                leftSum += sum + cum[size_t(k - 1)];
                ++leftCount;
            }
        }
        d = meanDifference();
    }
}

void TClustalGuideTree::Reroot()
{
    int chosen = -1;
    double chosenD = 0, chosenDiff = 0;
    for (int p = 0; p < int(FNodes.size()); ++p) {
        double d = 0, D = 0;
        Difference(p, d, D);
        const double len = FNodes[size_t(p)].Length;
        // A root placed d / 2 above p evens out the two means, and it must lie on p's own branch.
        // With d = 8 and a branch of 6, 8 is below 12 and the root goes 4 above p.
        const bool candidate = d == 0 || (d > 0 && d < 2 * len);
        if (!candidate)
            continue;
        // The smallest depth wins; on a tie the lower index stays.
        if (chosen < 0 || D < chosenD) {
            chosen = p;
            chosenD = D;
            chosenDiff = d;
        }
    }
    // Without a usable branch, the root goes to the middle of the stretch between its two
    // children, as far as the right branch allows: lengths 2 and 6 give d = 8 and end up as 4 and
    // 4.
    if (chosen < 0 || chosen == FRoot) {
        const TNode &root = FNodes[size_t(FRoot)];
        chosen = root.Right;
        chosenDiff = FNodes[size_t(root.Left)].Length + FNodes[size_t(root.Right)].Length;
    }
    InsertRoot(chosen, chosenDiff);
}

// Puts a new root on the branch above c, at d / 2 from c. c must not be the present root, since
// its parent is needed; Reroot sees to that.
void TClustalGuideTree::InsertRoot(int c, double d)
{
    auto replaceChild = [&](int parent, int oldChild, int newChild) {
        TNode &node = FNodes[size_t(parent)];
        if (node.Left == oldChild)
            node.Left = newChild;
        else
            node.Right = newChild;
    };
    const int oldRoot = FRoot;
    const int t = FNodes[size_t(c)].Parent;
    const double oldLength = FNodes[size_t(c)].Length;
    // The outer max keeps the bounds in order even if the branch length is negative.
    const double newLength = std::clamp(d / 2, 0.0, std::max(0.0, oldLength));
    const int newRoot = int(FNodes.size());
    FNodes.push_back(TNode());
    // The path from t up to the old root, with the lengths it had.
    std::vector<int> path;
    std::vector<double> lengths;
    // Gathered before any link changes, because the steps below overwrite both Parent and Length.
    for (int v = t; v >= 0; v = FNodes[size_t(v)].Parent) {
        path.push_back(v);
        lengths.push_back(FNodes[size_t(v)].Length);
    }
    // c and t hang from the new root.
    replaceChild(t, c, -1);
    FNodes[size_t(newRoot)].Left = t;
    FNodes[size_t(newRoot)].Right = c;
    FNodes[size_t(c)].Parent = newRoot;
    FNodes[size_t(c)].Length = newLength;
    FNodes[size_t(t)].Parent = newRoot;
    FNodes[size_t(t)].Length = oldLength - newLength;
    // Turn the path around: each node becomes the child of the one below it,
    // in the place the moved child left, taking over that one's old length.
    for (size_t k = 1; k < path.size(); ++k) {
        const int below = path[k - 1];
        const int v = path[k];
        // -1 marks a free child place. Each node on the path has just one when its turn comes: t
        // lost c, and each later node loses the one below it.
        replaceChild(v, below, -1);
        replaceChild(below, -1, v);
        FNodes[size_t(v)].Parent = below;
        FNodes[size_t(v)].Length = lengths[k - 1];
    }
    // The old root has one child left: that child takes its place.
    TNode &old = FNodes[size_t(oldRoot)];
    const int remaining = old.Left >= 0 ? old.Left : old.Right;
    const int above = old.Parent;
    replaceChild(above, oldRoot, remaining);
    FNodes[size_t(remaining)].Parent = above;
    FNodes[size_t(remaining)].Length += old.Length;
    // The emptied slot stays in the vector, so the other indices remain valid.
    old = TNode();
    old.Parent = -2; // detached
    FRoot = newRoot;
}

std::vector<int> TClustalGuideTree::SequenceWeights() const
{
    std::vector<int> w(size_t(FN), 0);
    long long total = 0;
    for (int i = 0; i < FN; ++i) {
        double sum = 0;
        // Each branch length is shared equally among the leaves below it; the root's own length is
        // left out.
        for (int v = i; v >= 0 && FNodes[size_t(v)].Parent >= 0; v = FNodes[size_t(v)].Parent)
            sum += FNodes[size_t(v)].Length / FNodes[size_t(v)].Order;
        w[size_t(i)] = int(100 * sum);
        total += w[size_t(i)];
    }
    if (total == 0) {
        std::fill(w.begin(), w.end(), 1);
        total = FN;
    }
    // Scales to percent, rounding down but never below 1: raw weights of 50 and 25 become 66 and
    // 33. If all were zero, the leaves share equally.
    for (int &x : w)
        x = std::max(1, int(x * 100LL / total));
    return w;
}

double TClustalGuideTree::TreeDistance(int i, int j) const
{
    std::vector<double> up(FNodes.size(), -1.0);
    double sum = 0;
    for (int v = i; v >= 0; v = FNodes[size_t(v)].Parent) {
        // Holds the distance from i up to v, with -1 for nodes off that path. The climb from j
        // stops at the first marked node, the nearest common ancestor: sisters with branches 2 and
        // 3 give 5.
        up[size_t(v)] = sum;
        sum += FNodes[size_t(v)].Length;
    }
    sum = 0;
    for (int v = j; v >= 0; v = FNodes[size_t(v)].Parent) {
        if (up[size_t(v)] >= 0)
            return sum + up[size_t(v)];
        sum += FNodes[size_t(v)].Length;
    }
    return sum;
}

// Returns the leaves below p and appends one group per inner node, marking its left leaves 1, its
// right leaves 2 and the rest 0.
std::vector<int> TClustalGuideTree::WalkGroups(int p, std::vector<std::vector<int>> &AGroups) const
{
    std::vector<int> group(size_t(FN), 0);
    std::vector<int> members;
    const TNode &node = FNodes[size_t(p)];
    for (int side = 1; side <= 2; ++side) {
        const int child = side == 1 ? node.Left : node.Right;
        if (FNodes[size_t(child)].Leaf) {
            group[size_t(child)] = side;
            members.push_back(child);
        } else {
            for (int s : WalkGroups(child, AGroups)) {
                group[size_t(s)] = side;
                members.push_back(s);
            }
        }
    }
    // Appended after both children, so a merge comes after those it builds on. For ((0,1),2) the
    // groups are 1 2 0 and then 1 1 2.
    AGroups.push_back(group);
    return members;
}

std::vector<std::vector<int>> TClustalGuideTree::Groups() const
{
    std::vector<std::vector<int>> groups;
    if (FN >= 2)
        WalkGroups(FRoot, groups);
    return groups;
}
