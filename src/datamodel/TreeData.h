#pragma once

#include <QtGlobal>
#include <memory>
#include <vector>

class TSessionReader;
class TSessionWriter;
class TCalibrations;

// The two children of an internal node, by node number.
struct TNodeInfo
{
    qint32 des1 = 0;
    qint32 des2 = 0;
};

// One rooted, strictly bifurcating tree over NoOfOTUs taxa. Nodes 0 .. n-1
// are the taxa, n .. 2n-2 the internal nodes (node n+k has the pair k); the
// branch above node v has the slot v of the branch arrays, the root none.
class TTreeData
{
public:
    TTreeData(int ANoOfOTUs, bool AIsBLen, bool AIsSE, bool AIsStats);

    std::unique_ptr<TTreeData> Clone() const;
    // False without change when the sizes differ.
    bool Assign(const TTreeData &ASource);
    void AssignDataCoverage(const TTreeData &ASource);

    int NoOfOTUs() const { return FNoOfOTUs; }
    void SetNoOfOTUs(int AValue);

    double Freq = 0.0;
    double Value = 0.0;
    double Value2 = 0.0;

    const TNodeInfo &NodeArray(int k) const { return FNodes[size_t(k)]; }
    TNodeInfo &NodeArray(int k) { return FNodes[size_t(k)]; }
    const std::vector<TNodeInfo> &Nodes() const { return FNodes; }

    double BLen(int v) const;
    void SetBLen(int v, double AValue);
    double SE(int v) const;
    void SetSE(int v, double AValue);
    double Stats(int v) const;
    void SetStats(int v, double AValue);

    bool IsGeneDupEvent(int v) const { return FGeneDup[size_t(v)]; }
    void SetIsGeneDupEvent(int v, bool AValue);
    bool IsSpeciationEvent(int v) const { return FSpeciation[size_t(v)]; }
    void SetIsSpeciationEvent(int v, bool AValue);
    bool IsOutgroupMember(int t) const { return FOutgroup[size_t(t)]; }
    void SetIsOutgroupMember(int t, bool AValue);
    double DataCoverage(int k) const { return FCoverage[size_t(k)]; }
    void SetDataCoverage(int k, double AValue) { FCoverage[size_t(k)] = AValue; }

    bool isBLen() const { return FHasBLen; }
    void SetIsBLen(bool AValue);
    bool isSE() const { return FHasSE; }
    void SetIsSE(bool AValue);
    bool isStats() const { return FIsStats; }
    void SetIsStats(bool AValue);

    double SBL() const;
    int RootIndex() const;
    bool GetNodeDefiningTaxa(int k, int &ATaxonA, int &ATaxonB) const;
    int MRCA(int A, int B) const;
    bool Identical(const TTreeData &AOther) const;
    // Gives every calibration without a node the MRCA of its two taxa; true
    // when at least one calibration then has a node.
    bool FindCalibrationNodes(TCalibrations &ACalibrations) const;

    int NoOfGeneDupEvents() const;
    int NoOfSpeciationEvents() const;
    int NoOfOutgroupMembers() const;

    void RemoveOTU(int t);
    void AddOTU(int v);

    qint64 MemorySize() const;

    void WriteToFile(TSessionWriter &F) const;
    // Fills this tree, created with the size and flags of the list header.
    void ReadFromFile(TSessionReader &F, int AVersion);

    // The parent node number of every node (-1 for the root and for nodes
    // that are nobody's child); the first pair that names a node wins.
    std::vector<int> Parents() const;
    // The nodes below the root, the root included, each after its children;
    // made without recursion, so very deep trees need no deep stack.
    std::vector<int> ChildrenFirstOrder() const;

private:
    int BranchCount() const { return 2 * FNoOfOTUs - 2; }
    bool InBranchRange(int v) const { return v >= 0 && v < BranchCount(); }

    int FNoOfOTUs;
    std::vector<TNodeInfo> FNodes;
    bool FHasBLen = false;
    bool FHasSE = false;
    std::vector<double> FBLen;
    std::vector<double> FSE;
    std::vector<double> FStats;
    std::vector<bool> FGeneDup;
    std::vector<bool> FSpeciation;
    std::vector<bool> FOutgroup;
    std::vector<double> FCoverage;
    bool FIsStats = false;
};

// Refuses ACount items of AItemSize bytes that are negative or do not fit in
// what remains of F, naming AWhat, before anything is allocated for them.
void CheckSessionCount(const TSessionReader &F, qint64 ACount, qint64 AItemSize, const char *AWhat);
// Raises the damaged-file error naming AWhat.
[[noreturn]] void RaiseDamagedSession(const char *AWhat);
