#pragma once

#include <QString>
#include <QtGlobal>
#include <memory>
#include <vector>

class TTreeData;

// The distance between two nodes of a tree, by their node indices.
class TPatristicDist
{
public:
    void Assign(const TPatristicDist &AOther);

    qint32 NodeA = -1;
    qint32 NodeB = -1;
    QString Name;
    double Distance = -1.0;
};

// An owning list of node-to-node distances.
class TPatristicDistances
{
public:
    TPatristicDistances() = default;
    TPatristicDistances(const TPatristicDistances &) = delete;
    TPatristicDistances &operator=(const TPatristicDistances &) = delete;

    int Count() const { return int(FItems.size()); }
    TPatristicDist *Items(int i) const { return FItems[size_t(i)].get(); }
    void Add(std::unique_ptr<TPatristicDist> AItem) { FItems.push_back(std::move(AItem)); }
    void Clear() { FItems.clear(); }
    // Copies the two values of the list and a copy of every item, in order.
    void Assign(const TPatristicDistances &AOther);

    double Value = 0.0;
    qint32 Tag = 0;

private:
    std::vector<std::unique_ptr<TPatristicDist>> FItems;
};

// The sum of branch lengths on the path between every two taxa of ATree,
// row-major n x n (taxon i, taxon j at i*n + j). A tree without branch
// lengths gives zeros; a table that is not a tree gives an empty result.
std::vector<double> ComputePatristicDistances(const TTreeData &ATree);
