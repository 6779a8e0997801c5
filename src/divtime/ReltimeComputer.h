#pragma once

#include "datamodel/AnalysisInfo.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class TCalibrations;
class TCorrelationTest;
class TSessionReader;
class TSessionWriter;
class TTreeData;

// Values within this of 0 count as 0 in every divergence-time computation.
inline constexpr double RelTimeZero = 1e-12;

// How many date bins the regression of root-to-tip distance on sampling date
// uses for a tree of ANoOfOTUs taxa.
int RelTimeDateBinCount(int ANoOfOTUs);

// One node of a RelTime tree: tips 0 .. n-1 in taxon order, internal node
// n+k for the pair k of the tree it was built from. Every value that a
// computation writes goes through a setter that refuses NaN and infinity, so
// a division by zero ends the computation with a message naming the node.
class TRelDatreeNode
{
public:
    explicit TRelDatreeNode(int AIndex);

    TRelDatreeNode *anc = nullptr;
    TRelDatreeNode *des1 = nullptr;
    TRelDatreeNode *des2 = nullptr;

    double sampleTime = 0.0;
    double lineageLen1 = 0.0;
    double lineageLen2 = 0.0;
    qint32 index = 0;
    qint32 depth = 0;
    qint32 size = 0;
    bool mark = false;
    bool done = false;
    bool calibrated = false;
    bool branchMark = false;
    bool isOutgroup = false;
    // Descendant numbers of a stored block, used only to relink after reading.
    qint32 des1Index = -1;
    qint32 des2Index = -1;

    double rate() const { return FRate; }
    double rtd0() const { return FRtd0; }
    double rtd1() const { return FRtd1; }
    double vb() const { return FVb; }
    double Vh() const { return FVh; }
    double vh0() const { return FVh0; }
    double vh1() const { return FVh1; }
    double vh2() const { return FVh2; }
    double vr() const { return FVr; }
    double height() const { return FHeight; }
    double h0() const { return FH0; }
    double blen() const { return FBlen; }
    double DataCoverage() const { return FDataCoverage; }
    double ha0() const { return FHa0; }
    double maxh() const { return FMaxh; }
    double minh() const { return FMinh; }

    void SetRate(double AValue);
    void SetRtd0(double AValue);
    void SetRtd1(double AValue);
    void SetVb(double AValue);
    void SetVh(double AValue);
    void SetVh0(double AValue);
    void SetVh1(double AValue);
    void SetVh2(double AValue);
    void SetVr(double AValue);
    void SetHeight(double AValue);
    void SetH0(double AValue);
    void SetBlen(double AValue);
    void SetDataCoverage(double AValue);
    void SetHa0(double AValue);
    void SetMaxh(double AValue);
    void SetMinh(double AValue);

    bool IsOtu() const { return des1 == nullptr || des2 == nullptr; }
    // Copies the values and the links as they are (the computer relinks
    // them); isOutgroup and the stored descendant numbers stay.
    void Assign(const TRelDatreeNode &ASource);
    // The rate of the branch above the node from its length and time span.
    double BranchRate() const;
    bool IsZeroBranch() const;

private:
    double FRate = 1.0;
    double FRtd0 = 0.0;
    double FRtd1 = 0.0;
    double FVb = 0.0;
    double FVh = 0.0;
    double FVh0 = 0.0;
    double FVh1 = 0.0;
    double FVh2 = 0.0;
    double FVr = 0.0;
    double FHeight = 0.0;
    double FH0 = 0.0;
    double FBlen = 0.0;
    double FDataCoverage = 0.0;
    double FHa0 = 0.0;
    double FMaxh = 0.0;
    double FMinh = 0.0;
};

using TRelDatreeNodeArray = std::vector<std::unique_ptr<TRelDatreeNode>>;
using TDivTimesArray = std::vector<double>;

// The RelTime computer: relative rates and times of a rooted tree with branch
// lengths, their variances and confidence intervals, times anchored by
// calibrations or by tip dates, and the tables and tree texts of the result.
class TReltimeComputer : public IRecordEngine
{
public:
    TReltimeComputer();
    ~TReltimeComputer() override;
    TReltimeComputer(const TReltimeComputer &) = delete;
    TReltimeComputer &operator=(const TReltimeComputer &) = delete;

    bool NoDataCoverage = false;
    bool UseMinMax = true;
    QString InfoText;
    double TimeFactor = 0.0;
    double MinTimeFactor = 0.0;
    double MaxTimeFactor = 0.0;
    double TimeOffset = 0.0;
    TDivTimesArray MinTimes;
    TDivTimesArray MaxTimes;
    std::vector<double> OrigMinTimes;
    std::vector<double> OrigMaxTimes;
    bool ReservedFlag = false;
    bool IsSampled = false;
    double MaxRateRatio = 20.0;
    std::vector<double> OrigHeights;
    QStringList Log;
    bool HasBLenVars = false;
    double ZValue = 1.96;
    // Percent of the nodes built, while a tree is loaded.
    std::function<void(int)> OnProgress;

    std::unique_ptr<IRecordEngine> CopyForRecord(const TAnalysisInfo &ACopy) const override;

    // ---- State --------------------------------------------------------------
    bool IsEmpty() const { return FNodes.empty(); }
    int NoOfOTUs() const { return FNoOfOTUs; }
    TRelDatreeNode *GetNode(int i) const;
    TRelDatreeNode *Root() const { return FRoot; }
    const TRelDatreeNodeArray &Nodes() const { return FNodes; }
    const TTreeData *TreeData() const { return FTreeData.get(); }
    int GetNodeCount() const { return int(FNodes.size()); }
    double GetNodeHeight(int i) const;
    std::vector<double> GetNodeHeights() const;
    void SetUseMinMax(bool AValue) { UseMinMax = AValue; }
    void SetTimeOffset(double AValue) { TimeOffset = AValue; }
    // A deep copy of the tree, the nodes and the time factors.
    void Assign(const TReltimeComputer &ASource);

    // The block this computer keeps inside a tree session; reading raises
    // EVexaError on a short or damaged block.
    void WriteToFile(TSessionWriter &F) const;
    void ReadFromFile(TSessionReader &F);

    // ---- Relative times -----------------------------------------------------
    // Relative times of the ingroup (the clade that rooting on the outgroup
    // puts first below the root). No tree, and a Log line, when it fails.
    std::unique_ptr<TTreeData> ComputeRelTimeBLens(const TTreeData &ATree, double AMaxRateRatio);
    // The same with the short table; raises when the computation fails.
    std::unique_ptr<TTreeData> ComputeRelTimeBLensWithTable(const TTreeData &ATree,
                                                            std::unique_ptr<QStringList> &ATable,
                                                            const QStringList &ANames,
                                                            const QStringList *ALabels,
                                                            double AMaxRateRatio);
    // Own copy of the tree, nodes built and rooted, no times computed.
    void LoadTreeData(const TTreeData &ATree);

    // Relative times, then the rate pairs of sisters, parent and child,
    // grandparent and grandchild and great-grandparent and great-grandchild
    // ranked by a new, computed rate-correlation test. Raises the reason
    // when no relative times could be computed.
    std::unique_ptr<TCorrelationTest> ComputeCorrTest(const TTreeData &ATree, double AMaxRateRatio);

    // ---- Absolute times -----------------------------------------------------
    // Calibrations placed by node number (each gets MapNodeIndex = its node
    // id + n). Raises with the reason when the constraints cannot be used.
    std::unique_ptr<TTreeData> ComputeCalibratedTimes(const TTreeData &ATree,
                                                      std::unique_ptr<QStringList> &ATable,
                                                      const QStringList &ANames,
                                                      TCalibrations &ACalibrations,
                                                      double AMaxRateRatio);
    // Calibrations placed at the MRCA of their taxa; ALabels gets one label
    // a node. Raises with the reason when the constraints cannot be used.
    std::unique_ptr<TTreeData>
    ComputeCalibratedTimesWithLabels(const TTreeData &ATree, std::unique_ptr<QStringList> &ATable,
                                     const QStringList &ANames, QStringList &ALabels,
                                     TCalibrations &ACalibrations, double AMaxRateRatio);
    // Times of the last relative-time run anchored to per-node minimum and
    // maximum times (0 = none); both arrays are changed in place by the
    // propagation. Raises "Invalid divergence time constraints" when no
    // factor can be found.
    std::unique_ptr<TTreeData> AnchorTimes(TDivTimesArray &AMinTimes, TDivTimesArray &AMaxTimes);
    // Tip-dated relative times, one sample time a taxon. No tree, and a Log
    // line, when it fails.
    std::unique_ptr<TTreeData> ComputeRelTimeBLensWithVars(const TTreeData &ATree,
                                                           const std::vector<double> &ASampleTimes,
                                                           double AMaxRateRatio);

    // ---- Bounds -------------------------------------------------------------
    // Interval of node i in relative time (the tree display's bars).
    double GetMaxRelTime(int i) const;
    double GetMinRelTime(int i) const;
    // Interval and time of node i in absolute time.
    double GetDivTime(int i) const;
    double CI_Upper(int i) const;
    double CI_Lower(int i) const;
    double CI_Upper_No_Constraint(int i) const;
    double CI_Lower_No_Constraint(int i) const;

    // ---- Tables and tree texts ----------------------------------------------
    void GenerateCalibratedDatreeExport(std::unique_ptr<QStringList> &ATable,
                                        const QStringList &ANames, const QStringList &ALabels,
                                        std::vector<double> AMinTimes,
                                        std::vector<double> AMaxTimes);
    void GenerateRelTimeDatreeExport(std::unique_ptr<QStringList> &ATable,
                                     const QStringList &ANames, const QStringList *ALabels);
    void GenerateSampledDatreeExport(std::unique_ptr<QStringList> &ATable,
                                     const QStringList &ANames, const QStringList &ALabels,
                                     const std::vector<double> &ASampleTimes);
    // A name for the node where two taxa meet (a calibration's), written
    // after that clade in the Newick text.
    struct TCladeLabel
    {
        QString TaxonA, TaxonB, Label;
    };
    QString GetNewickString(const QStringList &ANames, bool AScaled,
                            const std::vector<TCladeLabel> &ALabels = {}) const;
    std::unique_ptr<QStringList> GenerateNexusDatreeExport(const QStringList &ANames,
                                                           bool AUseTimeFactor,
                                                           bool AWriteDataCoverage) const;

private:
    void ClearNodes();
    // Raises the last Log line (the reason a computation gave no tree).
    [[noreturn]] void RaiseLastLogLine() const;
    void BuildNodesFromTree(const TTreeData &ATree);
    void TakeTreeCopy(const TTreeData &ATree);
    void ComputeSizesAndDepths();
    void MarkOutgroup();
    void RootOnOutgroup();
    TRelDatreeNode *FindRootingNode() const;
    void RerootAbove(TRelDatreeNode *F);
    void MergeRootBranchesOntoDes1();
    void ResetLinks(const TRelDatreeNode &ASource, const TReltimeComputer &AFrom);

    std::unique_ptr<TTreeData> ComputeRelTimes();
    std::unique_ptr<TTreeData> RelTimesCore();
    // The RelTime heights of the clade below ATop, bottom-up.
    void JoinHeights(TRelDatreeNode *ATop);
    void Stretch(TRelDatreeNode *N, double AShift);
    void RatesBelowIngroup();
    void PlaceRoot();
    std::unique_ptr<TTreeData> NewResultTree() const;
    void FillResultTree(TTreeData &AResult) const;

    void ComputeVariances();
    void HeightVariances();
    void InheritedVariances();
    void CapCalibratedVariances();

    void PropagateConstraints(TDivTimesArray &AMin, TDivTimesArray &AMax) const;
    void FactorBounds(const TDivTimesArray &AMin, const TDivTimesArray &AMax, double &A,
                      double &B) const;
    void ConstraintsToRelTime(const TDivTimesArray &AMin, const TDivTimesArray &AMax);
    void HeightsUnderConstraints();
    void Shift(TRelDatreeNode *N, double AShift);
    void CalibratedIntervals();
    double TimeBound(int i, bool AUpper, bool AConstrained) const;
    void ComputeTipOffsets(const std::vector<double> &ASampleTimes);
    void RelTimeIntervals();

    // The table created or emptied, and the outgroup marks renewed.
    QStringList &StartTable(std::unique_ptr<QStringList> &ATable);
    int LabelWidth(const QStringList &ANames, const QStringList *ALabels, bool ANamesOnly) const;
    QString LabelOf(int i, const QStringList &ANames, const QStringList *ALabels) const;

    std::unique_ptr<TTreeData> FTreeData;
    int FNoOfOTUs = 0;
    TRelDatreeNodeArray FNodes;
    TRelDatreeNode *FRoot = nullptr;
};
