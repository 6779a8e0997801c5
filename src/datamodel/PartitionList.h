#pragma once

#include "datamodel/TreeData.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <unordered_map>
#include <vector>

class TPartition;
class TTopology;
class TTreeList;

// Accumulates trees over the same taxa as the splits their branches define
// and the distinct topologies they form, with weighted frequencies and mean
// branch lengths; builds trees, consensus trees and the bootstrap-partition
// text from them. Splits and topologies are found through hash tables, so
// adding a tree costs time in proportion to its size, not to the list's.
class TPartitionList
{
public:
    TPartitionList(int ANoOfOTUs, int AMaxNoOfTrees);
    ~TPartitionList();
    TPartitionList(const TPartitionList &) = delete;
    TPartitionList &operator=(const TPartitionList &) = delete;

    void Clear();
    void CopyFrom(const TPartitionList &ASource);

    // Counting mode, weight 1.
    bool AddTreeNodes(const std::vector<TNodeInfo> &ANodes, double AValue);
    // False when the sizes differ; otherwise true when a new topology was stored.
    bool AddTreeData(const TTreeData &ATree, bool AUniqueOnly);
    void AddTreeList(const TTreeList &AList, bool AUniqueOnly);
    // The stored topology of the tree, or -1. With AValues, AValues[k] gets
    // the frequency of the split of internal node n+k (k = 0 .. n-3).
    int IndexOfTree(const std::vector<TNodeInfo> &ANodes, std::vector<double> *AValues);
    std::unique_ptr<TTreeData> MakeTreeData(int i) const;
    void GetTreeList(TTreeList &AList) const;
    // Statistics and lengths of the joins go to Stats[k] and BLen[k] by
    // internal-node index k; the caller moves them to the node numbers.
    void BuildConsensusTree(TTreeData &ATree) const;
    void BuildBootstrapPartitionsText(int ANoOfReps, double ACutoff);
    QStringList BootstrapPartitionsText() const { return FBootstrapText; }
    void Merge(const TPartitionList &AOther);
    void SortByFrequency();

    int NoOfOTUs() const { return FNoOfOTUs; }
    int NoOfTrees() const { return int(FTopologies.size()); }
    int NoOfPartitions() const { return int(FPartitions.size()); }
    int MaxNoOfTrees() const { return FMaxNoOfTrees; }
    void SetMaxNoOfTrees(int AValue);
    double Freq(int i) const;
    double Value(int i) const;
    double Value2(int i) const;
    // The summed weight of the trees counted.
    double TotalFrequency() const { return FTotalWeight; }
    bool HasBranchLengths() const;
    QString OTUName(int i) const;
    void SetOTUName(int i, const QString &AName);
    const TPartition &Partition(int i) const { return *FPartitions[size_t(i)]; }
    const TTopology &Topology(int i) const { return *FTopologies[size_t(i)]; }
    double TerminalLength(int t) const { return FTerminalLengths[size_t(t)]; }

    QStringList Information;
    QString ValueName;
    QString Value2Name;
    QString FreqName = QStringLiteral("Frequency");
    QString StatsName;
    QStringList OTUNames;
    bool isRooted = false;
    // Optional n x n distances that travel with the list (empty when none).
    std::vector<std::vector<double>> DistanceMatrix;
    QStringList ErrorMessages;

private:
    // The tree's n-3 splits into the work partitions; false for a tree whose
    // root is not the last node or whose table is not a tree.
    bool Decompose(const std::vector<TNodeInfo> &ANodes);
    bool AddTree(const std::vector<TNodeInfo> &ANodes, double AWeight, double AValue,
                 const TTreeData *ALengths, bool AUniqueOnly);
    int FindPartition(const TPartition &AKey, int ALimit) const;
    int FindTopology(const std::vector<qint32> &AIndices) const;
    int AppendPartition(const TPartition &ASource, double AFreq, double AMeanBLen);
    void AppendTopology(const TTopology &ASource);
    void RebuildTopologyIndex();
    void UpdateTerminalLengths(const TTreeData &ATree, double AEarlierWeight, double AWeight);

    int FNoOfOTUs;
    int FMaxNoOfTrees;
    int FRootSlot = 0;
    int FRootChildX = -1;
    double FTotalWeight = 0.0;
    std::vector<std::unique_ptr<TPartition>> FWork;
    std::vector<int> FWorkNode;
    std::unique_ptr<TTopology> FWorkTopology;
    std::vector<std::unique_ptr<TPartition>> FPartitions;
    std::vector<std::unique_ptr<TTopology>> FTopologies;
    std::unordered_multimap<quint64, int> FPartitionIndex;
    std::unordered_multimap<quint64, int> FTopologyIndex;
    std::vector<double> FTerminalLengths;
    QStringList FBootstrapText;
};
