#pragma once

#include "treesearch/MPTreeSearch.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class TMPSitePatterns;
class TPartitionList;
class TRan1Generator;
class TTreeData;
class TTreeList;

// The heuristic maximum-parsimony engine of one alignment: it codes the
// sites, runs the search with its options and keeps the shortest trees, and
// puts parsimony branch lengths on a given tree. Single-threaded; it reports
// through OnProgress, whose true answer stops the search.
class TMPTree
{
public:
    // One string per taxon, all as long as the first; more than 8 states
    // selects amino-acid letters, otherwise nucleotide letters.
    TMPTree(const QStringList &ASeqs, int ANoOfStates);
    // The prepared rows of an analysis: a state width of 8 means one byte of
    // nucleotide code per site, any other width a 32-bit amino-acid code.
    TMPTree(const std::vector<QByteArray> &ASeqs, int ANoOfSites, int AStateWidth);
    ~TMPTree();
    TMPTree(const TMPTree &) = delete;
    TMPTree &operator=(const TMPTree &) = delete;

    TMPProgress OnProgress;
    QString StatusText = QStringLiteral("Searching MP tree");
    int SearchLevel = 3;
    bool IsTBR = false;
    bool IsRandomAddition = false;

    // The generator of the random addition orders (not owned); without one
    // the process-wide generator is used.
    void SetRandomGenerator(TRan1Generator *ARandom) { FRandom = ARandom; }

    void SetMaxNoOfTrees(int N);
    int MaxNoOfTrees() const { return FMaxNoOfTrees; }
    void SetRandomAddReps(int N);
    int RandomAddReps() const { return FRandomAddReps; }
    // AWeights[s] is the weight of site s counting from 1.
    void SetWeights(const std::vector<int> &AWeights);

    // False when stopped through OnProgress (the trees found so far are kept).
    bool SearchMP();
    void GetTrees(TTreeList &AList) const;
    void GetTreeData(TTreeData &ATree, int AIndex);
    void ComputeMPBLen(TTreeData &ATree);
    int TreeLength() const;
    int WeightedInfoSites() const;
    int NoOfTrees() const;

    int NoOfOTUs() const;
    int NoOfSites() const;
    int NoOfInfoSites() const;
    int UninformativeLength() const;
    int NoOfStates() const { return FNoOfStates; }
    const std::vector<bool> &InfoSites() const;
    const TMPSitePatterns &Patterns() const { return *FPatterns; }
    const TPartitionList &MPTrees() const { return *FMPTrees; }
    const TTreeList &InitialTrees() const { return *FInitialTrees; }
    const TMPTreeSearch &Nodes() const { return *FSearch; }

private:
    void Setup();

    int FNoOfStates;
    std::unique_ptr<TMPSitePatterns> FPatterns;
    std::unique_ptr<TMPTreeSearch> FSearch;
    std::unique_ptr<TPartitionList> FMPTrees;
    std::unique_ptr<TTreeList> FInitialTrees;
    TRan1Generator *FRandom = nullptr;
    int FMaxNoOfTrees = 1;
    int FRandomAddReps = 1;
};
