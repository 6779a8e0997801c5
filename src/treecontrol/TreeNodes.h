#pragma once

#include "foundation/DisplayStyles.h"

#include <QString>
#include <QtGlobal>
#include <functional>
#include <vector>

class TSimpleTreeNode;

// A marker drawn beside a taxon or a node: a shape and a colour ($BBGGRR).
struct TNodeMarker
{
    TNodeMarkerShape Shape = msNone;
    qint32 Color = 0;
    bool operator==(const TNodeMarker &) const = default;
};

// The six branch values that move together when branches are re-assigned.
struct TBranchBlock
{
    double BranchLength = 0.0;
    double BranchSE = 0.0;
    double PathUp = 0.0;
    double PathDown = 0.0;
    double Stats = 0.0;
    qint32 StatsPercent = 0;
};

// One node of the tree a tree control shows. Positions are layout units,
// which are canvas pixels.
struct TNode
{
    qint32 Index = 0;
    TNode *Anc = nullptr;
    TNode *Des1 = nullptr;
    TNode *Des2 = nullptr;
    qint32 Size = 0;
    double Width = 0.0;
    qint32 Depth = 0;
    qint32 ClusterHeight = 0;
    double Height = 0.0;
    double MeanTipDistance = 0.0;
    // The branch block.
    double BranchLength = 0.0;
    double BranchSE = 0.0;
    double PathUp = 0.0;
    double PathDown = 0.0;
    double Stats = 0.0;
    qint32 StatsPercent = 0;

    qint32 MinOTU = 0;
    qint32 X = 0;
    qint32 Y = 0;
    double Angle = 0.0;
    double Sector = 0.0;
    double Radius = 0.0;
    QString Name;
    QString MappedName;
    QString SpeciesName;
    QString LoadedName;
    TNodeMarker Marker;
    QString CharState;
    bool IsOTU = false;
    bool Compressed = false;
    bool IsOutgroup = false;
    bool Hidden = false;
    bool OutgroupMark = false;
    bool Highlighted = false;
    qint32 HighlightColor = 0;
    qint32 AttrIndex = 0;
    qint32 NameWidth = 0;
    qint32 NameHeight = 0;
    qint32 SpeciesNameWidth = 0;
    qint32 SpeciesNameHeight = 0;
    qint32 GroupAttrIndex = -1;
    qint32 BracketX = 0;
    qint32 BracketTop = 0;
    qint32 BracketBottom = 0;
    qint32 BracketLevel = 0;
    bool IsGeneDup = false;
    bool IsSpeciation = false;
    double DataCoverage = 0.0;

    TBranchBlock Block() const;
    void SetBlock(const TBranchBlock &B);
};

// The 2n-1 node records of a tree control, addressed 1..2n-1 (taxa 1..n).
// The records are one block that never moves, so node pointers stay valid
// until the array is cleared.
class TNodeArray
{
public:
    void Allocate(int ANoOfOTUs);
    void Clear();
    bool IsEmpty() const { return FNodes.size() <= 1; }
    int NoOfOTUs() const { return FNoOfOTUs; }
    int NoOfNodes() const { return IsEmpty() ? 0 : 2 * FNoOfOTUs - 1; }
    bool InRange(int i) const { return i >= 1 && i <= NoOfNodes(); }
    TNode *operator[](int i) { return &FNodes[size_t(i)]; }
    const TNode *operator[](int i) const { return &FNodes[size_t(i)]; }

private:
    std::vector<TNode> FNodes;
    int FNoOfOTUs = 0;
};

// Whether a node is drawn as the end of a branch: a taxon or a compressed
// clade.
bool IsTip(const TNode *ANode);

// Walk orders over the linked nodes, made without recursion so that a
// caterpillar tree of any size is walked in linear time and constant stack.
// Pre-order visits a node before its descendants, Des1 before Des2.
std::vector<TNode *> PreOrder(TNode *ARoot);
// Post-order visits every node after all of its descendants.
std::vector<TNode *> PostOrder(TNode *ARoot);
// The longest path from ANode down to one of its taxa, each branch counting
// AStep of the node below it.
double LongestPathDown(const TNode *ANode, const std::function<double(const TNode *)> &AStep);

void SwapNodes(TNode *&A, TNode *&B);
TNode *GetSibling(const TNode *ANode);
void SwapBranchPaths(TBranchBlock &ABlock);
void ComputeLongestPaths(TNode *ARoot);
void SetClusterSize(TNode *ANode);
void SetDepth(TNode *ARoot, int ACutoff);
TNode *FindOutgroupRootNode(TNode *ARoot);
// Moves the root onto the branch above ANode; ARoot stays the root record.
void ChangeRoot(TNode *ARoot, TNode *ANode, bool AMidPoint, bool AKeep);
void SortByClusterSize(TNode *ANode);
void SortByInputOrder(TNode *ANode);
// Exchanges the descendants of every internal node at and below ANode.
void FlipCluster(TNode *ANode);

TSimpleTreeNode *GetSimpleSibling(const TSimpleTreeNode *ANode);
void ChangeRootSimple(TSimpleTreeNode *&ARoot, TSimpleTreeNode *&ANode);
