#pragma once

#include "foundation/VexaConsts.h"
#include "foundation/VexaMatrix.h"
#include "treecontrol/NodeAttrib.h"
#include "treecontrol/TreeNodes.h"

#include <QPoint>
#include <QRect>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class TTreeData;
class TSimpleTreeNode;
using TSimpleTreeNodeArray = std::vector<std::unique_ptr<TSimpleTreeNode>>;

// The model of the tree display: one rooted binary tree held as linked node
// records, its display settings, focus, attributes, time scale and layout.
// It draws nothing; the tree widget paints what it lays out, and the tree
// box and the tree editor build on it. One layout unit is one canvas pixel.
class TTreeCustomControl
{
public:
    // The focused node, computed on request.
    class TNodeInfo
    {
    public:
        explicit TNodeInfo(const TTreeCustomControl &ATree) : FTree(ATree) {}
        int Index() const;
        int Des1() const;
        int Des2() const;
        // 0 nothing, 6 the root, 4 compressed, 5 hidden, 3 any other node.
        int NodeType() const;
        double Height() const;
        bool IsOTU() const;
        bool IsGeneDuplication() const;
        bool IsSpeciation() const;
        double DataCoverage() const;
        bool InOutgroup() const;

    private:
        const TNode *Focused() const;
        const TTreeCustomControl &FTree;
    };

    // The focused branch, named by the node at its lower end.
    class TBranchInfo
    {
    public:
        explicit TBranchInfo(const TTreeCustomControl &ATree) : FTree(ATree) {}
        int Index() const;
        int AncIndex() const;
        // 0 none or the root; 3/5 a root branch (a taxon child or not); 2 taxon; 4 interior.
        int BranchType() const;
        double Length() const;
        double BLen() const;
        double SE() const;
        double Stats() const;

    private:
        const TNode *Branch() const;
        const TTreeCustomControl &FTree;
    };

    TTreeCustomControl();
    virtual ~TTreeCustomControl();
    TTreeCustomControl(const TTreeCustomControl &) = delete;
    TTreeCustomControl &operator=(const TTreeCustomControl &) = delete;

    // ---- Taking a tree -----------------------------------------------------
    virtual void InitTree(int ANoOfOTUs);
    virtual void ClearTree();
    void Clear();
    virtual void BuildTree();
    // Fills the nodes allocated by InitTree from a tree (topology, branch
    // values, outgroup and event flags, coverage) and taxon names.
    void FillNodesFromTreeData(const TTreeData &ATree, const QStringList &ANames);
    virtual void GetTreeData(TTreeData &ATree) const;

    // ---- Nodes ---------------------------------------------------------------
    TNodeArray Node;
    TNode *Root = nullptr;
    int NoOfOTUs() const { return FNoOfOTUs; }
    int GetNoOfNodes() const { return 2 * FNoOfOTUs - 1; }
    bool TreeReady() const { return FTreeReady; }
    void GetDescendants(int i, int &d1, int &d2) const;
    QString GetOTUName(int i) const;
    void SetOTUName(int i, const QString &AName);
    int FindOTUByName(const QString &AName) const;
    QString GetInternalNodeLabel(int i) const;
    void SetTaxonMarker(int i, const TNodeMarker &AMarker);
    TNodeMarker GetTaxonMarker(int i) const;
    void SetIsOutgroupMember(int i, bool AValue);
    bool GetIsOutgroupMember(int i) const;
    bool HasOutgroup() const;
    int GetOutgroupRootIndex();
    bool IsUnderSecondRootChild(int i) const;
    int NumGeneDups() const;
    int NumSpeciations() const;

    // ---- Statistics, heights and measures ------------------------------------
    virtual void SetStats();
    void ComputeNodeHeights();
    double GetMaxPathLength() const;
    double GetMinBranchLength() const;
    double GetMaxBranchLength() const;
    int GetScaleHeight() const;
    void SetDistanceMatrix(std::shared_ptr<TDoubleMatrix> AMatrix);
    bool HasDistanceMatrix() const { return DistanceMatrix != nullptr; }
    void SetCalibratedNodes(const std::vector<qint32> &ANodes) { CalibratedNodes = ANodes; }
    void ClearCalibratedNodes();
    int NumCalibrations() const { return int(CalibratedNodes.size()); }
    bool HasCalibrations() const { return NumCalibrations() > 0; }
    void SortNodesInInputOrder();
    void SortNodesBalanced();
    void SetIsLinearized(bool AValue) { isLinearized = AValue; }
    void SetIsRooted(bool AValue) { isRooted = AValue; }

    virtual bool GetIsBranchLength() const;
    virtual bool GetIsSE() const { return isSE; }
    virtual bool GetIsStats() const { return isStats; }
    virtual bool GetIsTimes() const { return isTimes; }

    // ---- Scales and times ----------------------------------------------------
    void SetScaleFromRoot();
    void SetTimeFactor(double AFactor);
    void SetLatestTime(double ATime);
    void SetFocusedNodeTime(double ATime);
    double GetFocusedNodeTime() const;
    double GetFocusedNodeMinTime() const;
    double GetFocusedNodeMaxTime() const;
    // The rounded scale value near AValue (1, 2 or 5 times a power of ten).
    static double RoundScaleValue(double AValue);
    // The label of AValue with decimals chosen from ADecimalsFrom.
    static QString ScaleLabel(double AValue, double ADecimalsFrom);

    // ---- Rerooting, swapping, flipping ---------------------------------------
    virtual void MakeRootOnBranch(int ANodeIndex, bool AMidPoint);
    virtual void MoveRoot();
    virtual void MakeRootOnMidPoint();
    virtual void MakeRootByOutgroup(bool AFlipAgain);
    int GetMidPointNode() const;
    void FlipIfOutgroupFirst();
    virtual void SwapCluster();
    virtual void FlipCluster();

    // ---- Focus (the state the widget's focus handling sets) ------------------
    bool BranchFocused = false;
    bool NodeFocused = false;
    int FocusedIndex = 0;
    QPoint FocusPoint;
    int NameFocusedIndex = 0;
    void FocusOnNode(int AIndex);
    void FocusOnBranch(int AIndex);
    void FocusOnRoot();
    void ClearFocus();
    bool IsRootFocused() const;
    bool IsNameFocused() const { return NameFocusedIndex > 0; }

    // ---- Taxon search and marked-node stepping (TreeCustomControlSearch.cpp) -------------
    // Highlights the taxa whose names contain or begin with AText and focuses
    // the one drawn highest, going on below the focused taxon unless ARestart.
    // A taxon inside a compressed cluster is shown by its cluster: the
    // cluster is focused and NameFocusedIndex keeps the taxon found.
    void FindOTUs(const QString &AText, bool AContains, bool AMarkMatches, bool ARestart);
    // The outermost compressed cluster that holds node AIndex, or nullptr.
    const TNode *CompressedClusterOf(int AIndex) const;
    bool FocusNextMarkedNode(int &AOrdinal, int &ANodeIndex, bool ABackward, bool AGeneDup);
    int CountMarkedUpToFocus(bool AGeneDup) const;
    int GetMaxOTUNameWidth() const;
    int GetAncestorIndex(int i) const;
    // Tries points around APoint, nearest first, until FocusAtPoint focuses
    // something there; false when nothing within ARadius could be focused.
    bool FocusNearPoint(const QPoint &APoint, int ARadius);
    // Focuses the node, branch or name drawn at a canvas point (the widget's
    // hit test); true when something was focused.
    std::function<bool(const QPoint &)> FocusAtPoint;
    // Messages for the user ("Taxon name was not found"); the window shows them.
    std::function<void(const QString &)> OnMessage;

    // ---- Attributes ----------------------------------------------------------
    TNodeAttribList AttribList;
    TNodeAttribList GroupAttrib;
    const TNodeAttrib *GetNodeAttrib(const TNode *ANode) const;
    QString GetGroupName(int i) const;
    QString GetGroupAttribName(int i) const;
    TNodeMarker GetTaxonMarkerToShow(const TNode *ANode) const;
    int GetLineWidth(const TNode *ANode) const;
    int GetNodeLineWidth(const TNode *ANode) const;
    // Resolves the attribute of every node and measures names and columns.
    virtual void SetAttrIndex();
    void CreateSimpleTreeNodes(TSimpleTreeNodeArray &AArray) const;
    virtual void AssignTreeAttrib(const TTreeCustomControl &ASource);

    // ---- Layout --------------------------------------------------------------
    void CalcPosition();
    void SetClusterHeights(TNode *ANode);
    int GetTreeHeight() const;
    int GetTreeHeightLevels() const;
    // Canvas point where the name of node i starts; (0, 0) when out of range.
    QPoint GetOTUNamePosition(int i) const;
    int GetLeftMargin() const { return LeftMargin; }
    int GetTopMargin() const { return TopMargin; }
    // Positions, then the size pass, then a default scale when none is set.
    void UpdateTreeSize();
    // The size pass: margins, centre offset (radial styles) and canvas size.
    void SetTreeSize();
    // Changes whenever positions or the canvas are worked out anew, so that
    // what is kept from a layout can tell it is out of date.
    quint64 LayoutStamp() const { return FLayoutStamp; }
    bool GetIsScale() const { return MaxHeight > 1e-15 && !TopologyOnlyNow; }
    bool GetIsTimeScale() const;
    // Canvas size in pixels (a tree session stores a quarter of it).
    int CanvasWidth = 0, CanvasHeight = 0;
    // Where the centre of a radial tree lies before the margins are added.
    QPoint CenterOffset;
    // The canvas point of a node: its layout position plus the margins.
    QPoint CanvasPoint(const TNode *ANode) const
    {
        return QPoint(ANode->X + LeftMargin, ANode->Y + TopMargin);
    }

    // ---- Node value labels and culling ---------------------------------------
    QRect VisibleRect;
    // The visible canvas part from the clip rectangle (window coordinates)
    // and the scroll position; false, with VisibleRect unchanged, when empty.
    bool SetVisibleRect(const QRect &AClip, const QPoint &AScroll, int ACanvasWidth,
                        int ACanvasHeight);
    bool IsNodeVisible(const TNode *ANode) const;
    enum TNodeValueKind
    {
        nvNodeIds,
        nvDivergenceTimes,
        nvDataCoverage,
        nvStatistics
    };
    struct TNodeValueLabel
    {
        int NodeIndex = 0;
        QString Text;
        qint32 Color = 0;
    };
    // The labels one pass writes beside the internal nodes (traditional style
    // only), in index order, with the nodes the culling test leaves out skipped;
    // with ANodes (in index order) only those nodes are labelled, untested.
    std::vector<TNodeValueLabel>
    NodeValueLabels(TNodeValueKind AKind, const std::vector<const TNode *> *ANodes = nullptr) const;
    // The statistic of one node in the radial styles, or false when none.
    struct TRadialStatistic
    {
        QString Text;
        QPoint Position;
        int Orientation = 0;
    };
    bool RadialStatistic(const TNode *ANode, TRadialStatistic &AResult) const;

    // ---- Published properties with rules -------------------------------------
    int TreeWidth() const { return TopologyOnlyNow ? TopologyWidth : FTreeWidth; }
    void SetTreeWidth(int AValue);
    int StoredTreeWidth() const { return FTreeWidth; }
    int PixelsPerOTU() const { return FPixelsPerOTU; }
    void SetPixelsPerOTU(int AValue);
    int PixelsPerGroupMember() const { return FPixelsPerGroupMember; }
    void SetPixelsPerGroupMember(int AValue);
    int CenterMargin() const { return FCenterMargin; }
    void SetCenterMargin(int AValue);
    TTreeStyle TreeStyle() const { return FTreeStyle; }
    void SetTreeStyle(TTreeStyle AValue);
    TBranchStyle BranchStyle() const { return FBranchStyle; }
    void SetBranchStyle(TBranchStyle AValue) { FBranchStyle = AValue; }
    bool ShowOTUName() const;
    void SetShowOTUName(bool AValue);
    bool ShowSpeciesName() const;
    void SetShowSpeciesName(bool AValue);
    bool ShowOTUMarker() const;
    virtual void SetShowOTUMarker(bool AValue);
    bool ShowBLen() const { return FTreeStyle == tsTraditional && FShowBLen; }
    void SetShowBLen(bool AValue);
    bool StoredShowBLen() const { return FShowBLen; }
    bool ShowCharState() const
    {
        return FTreeStyle == tsTraditional && FBranchStyle == bsRectangular && FShowCharState;
    }
    void SetShowCharState(bool AValue) { FShowCharState = AValue; }
    bool StoredShowCharState() const { return FShowCharState; }
    bool ShowTopologyOnly() const { return isCondensed || FShowTopologyOnly; }
    virtual void SetShowTopologyOnly(bool AValue);
    bool StoredShowTopologyOnly() const { return FShowTopologyOnly; }
    void SetCondensed(bool AValue);
    bool GetCondensed() const { return isCondensed; }
    void SetStatsCutoff(int AValue);
    void SetBLenCutoff(double AValue);
    void SetBLenScale(double AValue);
    double BLenScale() const { return FBLenScale; }
    void SetOTUFont(const TTreeFont &AFont);
    void SetIsSamplingTimes(bool AValue) { IsSamplingTimes = AValue; }
    void SetAveragedHeights(bool AValue) { AveragedHeights = AValue; }
    void SetStatsMargin(const QPoint &P) { StatsMargin = P; }
    void SetTimesMargin(const QPoint &P) { TimesMargin = P; }
    void SetNameFont(const TNodeAttrib &AAttrib);
    void SetBoldNameFont(const TNodeAttrib &AAttrib);
    void SetCaptionFont(const TNodeAttrib &AAttrib);
    // Plain stores of the values a tree session keeps, without the setters' rules.
    void SetStoredTreeWidth(int AValue) { FTreeWidth = AValue; }
    void SetStoredPixelsPerOTU(int AValue) { FPixelsPerOTU = AValue; }
    void SetStoredPixelsPerGroupMember(int AValue) { FPixelsPerGroupMember = AValue; }
    void SetStoredCenterMargin(int AValue) { FCenterMargin = AValue; }
    void SetStoredBLenScale(double AValue) { FBLenScale = AValue; }
    void SetStoredShowBLen(bool AValue) { FShowBLen = AValue; }
    void SetStoredShowTopologyOnly(bool AValue) { FShowTopologyOnly = AValue; }
    void SetStoredTreeStyle(TTreeStyle AValue) { FTreeStyle = AValue; }

    // ---- Plain fields (published or the control's own state) -----------------
    TTreePen EdgePen, MarkerPen;
    TTreeBrush FillBrush, OpenBrush;
    bool IsSamplingTimes = false;
    bool AveragedHeights = false;
    std::function<void(int, double &, double &)> HeightErrBarProc;
    std::function<double(int)> MaxTimeFunc, MinTimeFunc;
    bool NamesAreChanged = false;
    double SBL = 0.0;
    double ScaleValue = 0.0, TimeScaleValue = 0.0;
    double ScaleTick = 0.0, TimeScaleTick = 0.0;
    bool AutoSize = true;
    bool TopologyOnlyNow = false;
    int MaxDepth = 0;
    int TopologyWidth = 400;
    double MaxHeight = 0.0, XScale = 0.0;
    int LeftMargin = 0, TopMargin = 0;
    double MaxStats = 0.0;
    int StatsCutoff = 0;
    double BLenCutoff = 0.0;
    int CondenseValue = 50;
    bool EditNameEnabled = false, ShowMappedTreeNames = false;
    std::vector<qint32> CalibratedNodes;
    std::function<void()> OnNameClick, OnChange, OnSearch, OnTreeResize;
    bool isRooted = false;
    bool NoAutoRoot = false;
    bool isSE = false, isStats = false, isTimes = false;
    bool ShowStats = true;
    bool ShowDivergenceTimes = false, ShowNodeIds = false;
    bool ShowSelection = true;
    bool FillSubtreeDelta = true;
    TBranchInfoPosition StatsPosition = bipAutomatic, TimesPosition = bipAutomatic,
                        BLenPosition = bipAutomatic;
    QPoint StatsMargin{12, 4};
    QPoint TimesMargin{80, 16};
    int BLenDecimals = 0;
    bool ShowScale = true, ShowTimeScale = true;
    bool ShowSamplingTimeScale = false;
    double TimeFactor = 0.0;
    double LatestTime = 0.0;
    int StartAngle = 0;
    bool IsGeneDups = false, ShowGeneDupMarkers = false, ShowSpeciationMarkers = false;
    bool HasGeneDups = false, HasSpeciations = false;
    bool ShowRoot = true;
    bool ShowDataCoverage = false, ShowHeightErrBar = false;
    bool ForceLinearized = false;
    bool isLinearized = false;
    bool isCondensed = false;
    int Radius = 300;
    bool HorzTaxonName = false, AlignCaption = false;
    TTreeFont OTU_Font, CaptionFont, BoldNameFont;
    TTreePen BranchPen;
    TTreeBrush DefaultBrush;
    qint32 HighlightFontColor = 0xFF0000;
    TTreePen ScalePen;
    TTreeFont StatsFont, BLensFont, TimesFont, ScaleFont, CharStateFont;
    QString ScaleText, TimeText;
    QString ScaleUnit, TimeUnit;
    bool HideOverlappingTaxa = true;
    std::shared_ptr<TDoubleMatrix> DistanceMatrix;
    bool UseSubtreeAttrib = true, UseGroupAttrib = true;
    std::function<void(TTreeData &)> HeightFunc;
    bool ExportMode = false;
    int ProgressInterval = 1;
    std::function<void(int)> ProgressProc;
    bool SuppressPaint = false;
    bool ShowCalibrationMarkers = true;
    int TimeDecimals = 2;
    int CoverageDecimals = 0;

    TNodeInfo NodeInfo{*this};
    TBranchInfo BranchInfo{*this};

protected:
    TNode *NodeAt(int i) { return Node.InRange(i) ? Node[i] : nullptr; }
    const TNode *NodeAt(int i) const { return Node.InRange(i) ? Node[i] : nullptr; }
    void ReportProgress(int APercent) const;
    void FreeSubtreeAttribs();
    // Puts the root in the last record, keeping every clade's data with it.
    void MoveRootToLastRecord();
    void SetClusterSizesAndHeights();
    void SetFlagOfEveryAttrib(bool TNodeAttrib::*AFlag, bool AValue);

    int FNoOfOTUs = 0;
    bool FTreeReady = false;
    mutable TTextMeasure FMeasure;

private:
    // Layout passes (TreeCustomControlLayout.cpp).
    void TraditionalXPass();
    void SlantedTopologyXPass();
    void RectangularYPass();
    void CentredYPass();
    void CoincidencePass();
    void CurvedCladogramXPass();
    void CircleLayout();
    void RadiationLayout();
    void LeafWidths(bool ALinearized);
    void BracketColumns();
    void CompressedCorners(TNode *ANode, double ACornerRadius1, double ACornerRadius2,
                           double AOriginX, double AOriginY);
    // The longest path from a compressed node down to one of its own taxa,
    // the length of its triangle.
    double CladeDepth(const TNode *ANode) const;
    // Half the height of a compressed node's triangle at its far edge: one
    // group-member step per taxon, but never so flat that a clade of a few
    // taxa shows as a line.
    int CompressedHalfHeight(const TNode *ANode) const;

    int FTreeWidth = 400;
    int FPixelsPerOTU = 78;
    int FPixelsPerGroupMember = 8;
    int FCenterMargin = 20;
    TTreeStyle FTreeStyle = tsTraditional;
    TBranchStyle FBranchStyle = bsRectangular;
    bool FShowBLen = false;
    bool FShowCharState = false;
    bool FShowTopologyOnly = false;
    double FBLenScale = 0.0;
    quint64 FLayoutStamp = 0;
};
