#pragma once

#include "foundation/RuntimeProgress.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <vector>

class QObject;
class TTreeData;

// Parsimony statistics of one rooted binary tree on coded sequences: the
// tree length, the consistency, retention and rescaled consistency indices
// (all sites and informative sites), the Fitch state sets of every node at
// a site, and branch lengths averaged over the equally parsimonious state
// assignments of each site. Codes are bit sets of states, one byte per
// site in nucleotide mode and a native 32-bit value otherwise.
class TComputeParsimInfo
{
public:
    TComputeParsimInfo();
    ~TComputeParsimInfo();
    TComputeParsimInfo(const TComputeParsimInfo &) = delete;
    TComputeParsimInfo &operator=(const TComputeParsimInfo &) = delete;

    // Set before any computation.
    int NoOfSites = -1;
    int MaxPathsPerSite = 50000000;
    // The limit every average-branch-length computation starts with.
    int FirstMaxPathsPerSite = 50000000;
    // Shown in the progress window of the average branch lengths.
    QString DataFileName;
    QString DataTitle;
    // The progress window of the average branch lengths (empty: the one
    // registered by the ui library) and its owner (the main window).
    TRuntimeProgressViewFactory ProgressViewFactory;
    QObject *ProgressOwner = nullptr;

    void SetIsNuc(bool AValue);
    bool IsNuc() const { return FIsNuc; }
    int NoOfStates() const { return FNoOfStates; }
    // The caller keeps the rows alive while this object is used.
    void SetSeqs(const std::vector<QByteArray> *ASeqs);
    void SetTreeData(const TTreeData &ATree);

    void ComputeTreeIndices(double &ACI, double &ARI, double &ARCI, double &AInfoCI,
                            double &AInfoRI, double &AInfoRCI);
    int ComputeTreeLength();
    // AStates gets the final set of each of the 2n - 1 nodes.
    void ComputeSiteAncStates(int ASite, std::vector<std::int32_t> &AStates);
    // ABLens gets the 2n - 2 branch lengths (the branch above node j at j).
    void ComputeAverageBranchLengths(std::vector<double> &ABLens);

    // Per site, for the statistics and their tests.
    int SiteTreeLength(int ASite);
    bool ComputeSiteSteps(int ASite, int &AObserved, int &AMinimum, int &AMaximum);
    bool IsParsimInformative() const;

private:
    void CheckReady() const;
    std::uint32_t AnyState() const { return FIsNuc ? 0xFFu : 0x0FFFFFFFu; }
    std::uint32_t CodeAt(int ATaxon, int ASite) const;
    void SetupSite(int ASite);
    void FitchDownPass();
    void FitchUpPass();
    void BuildCandidateStates();
    // False when the user asked to abort the whole computation.
    bool ExploreSitePaths(TRuntimeProgress &AProgress);
    void CountRootChanges();
    void CountNodeChanges();
    void RecordPath();

    bool FIsNuc = true;
    int FNoOfStates = 4;
    const std::vector<QByteArray> *FSeqs = nullptr;
    int FNoOfOTUs = 0;
    int FRoot = -1;
    std::vector<std::int32_t> FDes1;
    std::vector<std::int32_t> FDes2;
    std::vector<std::int32_t> FAnc;
    // Parents before children.
    std::vector<std::int32_t> FPreorder;
    std::vector<std::uint32_t> FFirstSet;
    std::vector<std::uint32_t> FAboveSet;
    std::vector<std::uint32_t> FFinalSet;
    std::vector<double> FBLens;
    bool FHasBLens = false;

    int FCurrentSite = -1;
    std::vector<std::uint32_t> FCodes;
    bool FIsConstant = false;
    bool FIsUsable = false;
    int FUnionCount = 0;

    // Average branch lengths.
    std::vector<double> FAverage;
    std::vector<std::int32_t> FTally;
    std::vector<std::int32_t> FCurrentChanges;
    std::vector<std::int32_t> FDigit;
    std::vector<std::vector<std::uint32_t>> FCandidates;
    std::vector<std::uint32_t> FAssigned;
    qint64 FBestPaths = 0;
    int FBestCount = -1;
    int FCurrentCount = 0;
};
