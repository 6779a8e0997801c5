#pragma once

#include "treesearch/FitchKernel.h"

#include <QString>
#include <functional>
#include <memory>
#include <vector>

class TMPSitePatterns;
class TPartitionList;
class TRan1Generator;
class TTreeData;
class TTreeList;

// The choices of one heuristic parsimony search.
struct TMPSearchOptions
{
    int RandomAddReps = 1;
    int MaxNoOfTrees = 1;
    int SearchLevel = 3;
    bool IsTBR = false;
    bool IsRandomAddition = false;
    QString StatusText = QStringLiteral("Searching MP tree");
};

// Progress and stop hook: the percent done and the status text; a true
// answer asks the search to stop.
using TMPProgress = std::function<bool(int APercent, const QString &AStatus)>;

// One node of the working tree. The state sets live in the search's own
// buffers: the set of the node's subtree (down) and the set of the rest of
// the tree as seen from the node (up), each with its length.
struct TMPTreeNode
{
    int Index = 0;
    int Anc = -1;
    int Des1 = -1;
    int Des2 = -1;
    bool Done = false;
    int DownLen = 0;
    int UpLen = 0;
    bool IsLeaf() const { return Des1 < 0; }
};

// The heuristic maximum-parsimony search on the packed site patterns of an
// alignment: starting trees by stepwise addition, then SPR or TBR within
// the search level, keeping the shortest trees met. Nothing is allocated
// while the search runs: every buffer is sized when it starts. The patterns
// are observed, not owned, and must outlive the search.
class TMPTreeSearch
{
public:
    explicit TMPTreeSearch(const TMPSitePatterns &APatterns);
    ~TMPTreeSearch();
    TMPTreeSearch(const TMPTreeSearch &) = delete;
    TMPTreeSearch &operator=(const TMPTreeSearch &) = delete;

    // Empties AKept (maximum set from the options) and AInitial, fills AInitial
    // with the distinct starting trees and AKept with the shortest trees
    // found (value: total length). ARandom draws the random addition orders
    // (the process-wide generator when null). A true answer of AProgress
    // raises EVexaStopped; AKept then holds the trees found so far.
    void Search(const TMPSearchOptions &AOptions, const TMPProgress &AProgress,
                TRan1Generator *ARandom, TPartitionList &AKept, TTreeList &AInitial);

    // The weighted informative length of a tree of the same taxa, rooted as
    // it is; the tree's links become the working tree.
    int InformativeLength(const TTreeData &ATree);
    // Branch lengths from the changes at the informative sites (each site
    // counted once) plus each taxon's autapomorphies, per site of the
    // alignment; the tree's value becomes its informative length.
    void ComputeMPBLen(TTreeData &ATree);

    // The working tree: node 2n - 2 is the root.
    const TMPTreeNode &Node(int i) const { return FNodes[size_t(i)]; }
    int NoOfNodes() const { return int(FNodes.size()); }
    int RootIndex() const { return FRoot; }
    int CurrentLength() const { return FNodes[size_t(FRoot)].DownLen; }

    // Tree edits on the working tree (links only).
    void InsertNode(int N, int A, int B);
    void RemoveNode(int A);
    void Reroot(int R, int X);
    void LoadLinks(const TTreeData &ATree);
    void StoreLinks(TTreeData &ATree) const;
    // Down and up sets and lengths of the whole working tree.
    void ComputeFullLength();

private:
    struct TMove;
    void PrepareBuffers();
    TFitchWord *Down(int v) { return FDown.data() + size_t(v) * FWords; }
    TFitchWord *Up(int v) { return FUp.data() + size_t(v) * FWords; }
    TFitchWord *Slot(int i) { return FScratch.data() + size_t(i) * FWords; }
    void ReplaceChild(int AParent, int AOld, int ANew);
    int Sibling(int v) const;
    std::vector<int> AdditionOrder(int a, int b, TRan1Generator *ARandom) const;
    void AddTaxaStepwise(const std::vector<int> &AOrder);
    void MakeInitialTrees(TTreeList &AInitial);
    bool AddTreeIfBest();
    bool RearrangementPass();
    bool TryRearrangements(int X);
    void PrepareRerootSets(int S);
    void CollectReroots(int y, const TFitchWord *AUpInside, int ADepth);
    void EvaluateEdge(int v, const TFitchWord *D, const TFitchWord *U);
    void EvaluatePair(int a, const TFitchWord *Da, const TFitchWord *Ua, int b,
                      const TFitchWord *Db, const TFitchWord *Ub);
    void Descend(int k, int a, int b);
    void Ascend(int k, int A, int B);
    void MarkDone(int v, bool ADone);
    void ReportProgress();
    TFitchWord *SlotDown(int k, int i) { return Slot(FSlotDownBase + 2 * k + i); }
    TFitchWord *SlotAscD(int k) { return Slot(FSlotAscBase + 2 * k); }
    TFitchWord *SlotAscU(int k) { return Slot(FSlotAscBase + 2 * k + 1); }
    TFitchWord *SlotInside(int k, int i) { return Slot(FSlotInsideBase + 2 * k + i); }
    TFitchWord *SlotEdge() { return Slot(FSlotEdge); }
    TFitchWord *RerootSet(int i) { return Slot(FSlotRerootBase + i); }

    const TMPSitePatterns &FPatterns;
    int n;
    int FRoot;
    std::vector<TMPTreeNode> FNodes;
    TFitchLayout FLayout;
    size_t FWords = 0;
    std::vector<TFitchWord> FDown;
    std::vector<TFitchWord> FUp;
    std::vector<TFitchWord> FScratch;
    std::vector<int> FOrder;
    // The tree handed to the kept trees, made once.
    std::unique_ptr<TTreeData> FWorkTree;

    // One search.
    TMPSearchOptions FOptions;
    const TMPProgress *FProgress = nullptr;
    TPartitionList *FKept = nullptr;
    TRan1Generator *FRandom = nullptr;
    int FTreeIndex = 0;
    int FDoneCount = 0;
    int FMaxDone = 0;
    int FSlotDownBase = 0;
    int FSlotAscBase = 0;
    int FSlotInsideBase = 0;
    int FSlotEdge = 0;
    int FSlotRerootBase = 0;
    int FRerootCapacity = 0;
    std::vector<int> FRerootNodes;

    // One TryRearrangements.
    int FX = 0, FP = 0, FG = 0, FS = 0;
    int FBase = 0;
    int FBest = 0;
    int FBestEdge = -1;
    int FBestReroot = -1;
    bool FUseReroots = false;
    std::vector<int> FPath;
    std::vector<int> FWalk;
};
