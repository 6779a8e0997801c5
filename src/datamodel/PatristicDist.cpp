/*
 * Copies node-distance records and lists, and turns a tree table into a matrix of path lengths
 * between taxa. The matrix is built in two passes: a walk from the root proves the table is a tree
 * and records the order of its internal nodes, then that order is run backwards to join the taxa
 * below each node.
 */
#include "datamodel/PatristicDist.h"

#include "datamodel/TreeData.h"

void TPatristicDist::Assign(const TPatristicDist &AOther)
{
    NodeA = AOther.NodeA;
    NodeB = AOther.NodeB;
    Name = AOther.Name;
    Distance = AOther.Distance;
}

void TPatristicDistances::Assign(const TPatristicDistances &AOther)
{
    // Clear() below would destroy the items before they could be copied if a list were assigned to
    // itself.
    if (&AOther == this)
        return;
    Value = AOther.Value;
    Tag = AOther.Tag;
    Clear();
    for (const auto &item : AOther.FItems) {
        auto copy = std::make_unique<TPatristicDist>();
        copy->Assign(*item);
        FItems.push_back(std::move(copy));
    }
}

std::vector<double> ComputePatristicDistances(const TTreeData &ATree)
{
    const int n = ATree.NoOfOTUs();
    const int root = ATree.RootIndex();
    if (root < 0)
        return {};
    const int nodeCount = 2 * n - 1;
    // Children before parents, by an explicit walk from the root.
    std::vector<int> order;
    std::vector<bool> seen(size_t(nodeCount), false);
    std::vector<int> stack{n + root};
    seen[size_t(n + root)] = true;
    while (!stack.empty()) {
        const int v = stack.back();
        stack.pop_back();
        order.push_back(v);
        const TNodeInfo &p = ATree.NodeArray(v - n);
        for (int c : {p.des1, p.des2}) {
            // A child met twice means a loop or a node with two parents, so the table is rejected.
            if (c < 0 || c >= nodeCount || seen[size_t(c)])
                return {};
            seen[size_t(c)] = true;
            if (c >= n)
                stack.push_back(c);
        }
    }
    // Each internal node brings in two new nodes, so n - 1 of them plus the root make 2n - 1, and
    // every taxon has been reached.
    if (int(order.size()) != n - 1)
        return {};

    // For each clade, its taxa with their distance to the clade's node; at
    // each node every pair across its two children meets for the first time.
    struct Tip
    {
        int taxon;
        double depth;
    };
    std::vector<std::vector<Tip>> below(static_cast<size_t>(nodeCount));
    for (int t = 0; t < n; ++t)
        below[size_t(t)] = {{t, 0.0}};
    std::vector<double> d(size_t(n) * size_t(n), 0.0);
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        const int v = *it;
        const TNodeInfo &p = ATree.NodeArray(v - n);
        std::vector<Tip> &left = below[size_t(p.des1)];
        std::vector<Tip> &right = below[size_t(p.des2)];
        const double upLeft = ATree.BLen(p.des1);
        const double upRight = ATree.BLen(p.des2);
        for (const Tip &a : left)
            for (const Tip &b : right) {
                // With branches 0.1 to taxon 0, 0.05 above its clade and 0.3 to taxon 2, the sum
                // is 0.1 + 0.05 + 0 + 0.3 = 0.45.
                const double dist = a.depth + upLeft + b.depth + upRight;
                d[size_t(a.taxon) * size_t(n) + size_t(b.taxon)] = dist;
                d[size_t(b.taxon) * size_t(n) + size_t(a.taxon)] = dist;
            }
        std::vector<Tip> merged;
        merged.reserve(left.size() + right.size());
        for (const Tip &a : left)
            merged.push_back({a.taxon, a.depth + upLeft});
        for (const Tip &b : right)
            merged.push_back({b.taxon, b.depth + upRight});
        // Swapping with an empty vector releases the memory, which clear() need not do.
        std::vector<Tip>().swap(left);
        std::vector<Tip>().swap(right);
        below[size_t(v)] = std::move(merged);
    }
    return d;
}
