#pragma once

#include "foundation/VexaMatrix.h"
#include "likelihood/MLBlock.h"
#include "likelihood/MLTree.h"

#include <cstdint>
#include <memory>
#include <vector>

class TGammaRateVariationModel;
class TMLTree;
class TMLTreeNode;

// One improving rearrangement found while visiting a node: the sibling
// subtree S (local position 2), carried by its parent P (position 1), is
// regrafted above local position LastIndex - 1 (Kind 1) or LastIndex
// (Kind 2). NodeIndex maps local positions 0..LastIndex to the real tree;
// BLen and SE hold the optimised branches of positions 1..LastIndex.
class TSwapData
{
public:
    explicit TSwapData(int ALastIndex);

    std::int32_t Kind = 0;
    // The local log likelihood minus the tree's at the start of the iteration.
    double Gain = 0.0;
    std::vector<std::int32_t> NodeIndex;
    std::vector<double> BLen;
    std::vector<double> SE;
    bool Applied = false;
    std::int32_t LastIndex = 0;
    // A trial whose local root is the tree's root: the root's child that no
    // position holds (across the root, the one whose subtree received S) and
    // its branch, the other part of the branch through the root; -1 when
    // the local root is not the tree's root.
    std::int32_t FarIndex = -1;
    double FarBLen = 0.0;
    double FarSE = 0.0;
};

using TSwapList = std::vector<std::unique_ptr<TSwapData>>;

// What one worker of the ML search needs to visit nodes: its own model
// copy, the local tree (copies of the few real nodes around the visited
// one) and the scratch blocks of the local likelihood. A visit only reads
// the real tree: several workers visit different nodes at once.
//
// A visit moves the visited node's sibling subtree onto nearby branches of
// the local copy (nearest-neighbour interchanges with search level 1, up to
// SearchLevel - 1 further branches otherwise), optimises the local branch
// lengths for each trial and records every trial that raises the whole
// tree's log likelihood by more than Delta. The search walks on only along
// paths whose summed length is not significant by BLensFilter standard
// errors.
class TMLTreeSearchOnNodeThread
{
public:
    TMLTreeSearchOnNodeThread(int AWorkerIndex, TMLTree &ATree, int ASearchLevel,
                              double ABLensFilter, double ADelta, int AMaxIter);
    ~TMLTreeSearchOnNodeThread();
    TMLTreeSearchOnNodeThread(const TMLTreeSearchOnNodeThread &) = delete;
    TMLTreeSearchOnNodeThread &operator=(const TMLTreeSearchOnNodeThread &) = delete;

    // A fresh model copy with the tree model's current values and fresh
    // local nodes; run before each iteration while no visit runs.
    void Initialize();

    // Visits the real node ANode against the tree's log likelihood ALRef
    // (upper blocks current) and appends its records to ASwaps. True when
    // no trial improved; ANode's stability is the caller's to store.
    // With ANearMisses, trials that end within NearMissMargin below ALRef
    // are recorded there as well (their Gain then is not above 0).
    bool SearchOnNode(TMLTreeNode &ANode, double ALRef, TSwapList &ASwaps,
                      TSwapList *ANearMisses = nullptr);

    int WorkerIndex = 0;
    int SearchLevel = 1;
    double BLensFilter = 3.5;
    double Delta = 1e-6;
    int MaxIter = 20;
    double NearMissMargin = 0.0;
    // Counts trials made (for tests of which moves are tried).
    int NoOfTrials = 0;
    // When set, called after every trial's optimisation with the trial's
    // local log likelihood and the local tree's top (tests check the local
    // evaluation against a full one).
    using TTrialCheck = void (*)(void *AContext, const TMLTreeSearchOnNodeThread &AWorker,
                                 double ALocalLogL);
    TTrialCheck OnTrial = nullptr;
    void *OnTrialContext = nullptr;

    // The local tree's nodes by position (valid during a visit or a check).
    const std::vector<std::unique_ptr<TMLTreeNode>> &LocalNodes() const { return FLocal; }
    TMLTreeNode *LocalRoot() const { return FLocal[0].get(); }
    bool IsLocal(const TMLTreeNode *ANode) const;
    // Whether ANode is a local node whose blocks the visit recomputes.
    bool IsInterior(const TMLTreeNode *ANode) const;
    // The local root's children whose blocks a trial recomputes: one, or
    // both once the visit has crossed the root.
    std::vector<TMLTreeNode *> LocalTops() const;

private:
    bool PathOpen() const;
    void BuildLocalTree(TMLTreeNode &N);
    bool ExtendDown(int k);
    bool ExtendUp(int k);
    bool CrossRoot(int k);
    bool ExploreAcrossRoot(int k);
    void Retract(int k);
    bool ExploreDown();
    bool ExploreUp();
    bool UpwardTrialsLeft() const;
    bool TrySwaps();
    double InnerStartLength() const;
    void RecordSwap(TSwapList &ASwaps, int AKind, double AGain, int ALast);
    double LocalLogL();
    void OptimizeLocalBLens(TMLTreeNode &x, double &L);
    double StepLocalBranch(TMLTreeNode &x, double AL);
    double EvaluateLocalBranch(double t);
    void LocalMatrices(TMLTreeNode &x);
    // AChild's side at its ancestor, into the ancestor's own block.
    void LocalSide(TMLTreeNode &AChild);
    void LocalL0(TMLTreeNode &x);
    void MatricesDown(TMLTreeNode &x);
    void BlocksUp(TMLTreeNode &x);
    void CopyNode(int APosition, TMLTreeNode &AOrig);
    // Site configurations of the local tree (TMLTree::InitSiteConfig): a
    // side's first pattern of each configuration, the previous one of each
    // pattern's (MLConfigRows.h) and their number, where they are few
    // enough that its blocks copy rows (nullptr otherwise).
    struct TConfig
    {
        const int *First = nullptr;
        const int *Previous = nullptr;
        int Count = 0;
    };
    int PositionOf(const TMLTreeNode *ANode) const;
    // x's clade: made here for an interior node, read from the tree for a
    // node whose clade the visit left as it was.
    TConfig OwnConfig(const TMLTreeNode &x) const;
    // Of interior x's clade and of the tree outside it, made again after
    // each rearrangement from its descendants' and its ancestor's.
    void MakeOwnConfig(const TMLTreeNode &x);
    void UpperConfigsDown(const TMLTreeNode &x);
    // The configurations of the pair of sides A and B into AFirst and
    // APrevious, when both are known and few enough that the pair's may be.
    TConfig Pair(const TConfig &A, const TConfig &B, std::vector<int> &AFirst,
                 std::vector<int> &APrevious);

    TMLTree &FTree;
    std::unique_ptr<TGammaRateVariationModel> FModel;
    std::vector<TMLTreeNode *> FOrig;
    std::vector<std::unique_ptr<TMLTreeNode>> FLocal;
    double FPathVar = 0.0;
    double FPathLen = 0.0;
    int FLocalDepth = 0;
    // The slot of the root's other child once a visit has crossed the root.
    int FFarSlot = 0;
    bool FCrossed = false;
    // Crossed from N's parent: the trials are interchanges across the
    // root's branch.
    bool FCrossedBesideParent = false;
    double FLRef = 0.0;
    TSwapList *FSwaps = nullptr;
    TSwapList *FNearMisses = nullptr;
    // Scratch of the local likelihood and of one branch step.
    std::vector<double> FBelow, FAbove, FSum, FFreq, FProbFlat;
    std::vector<int> FBelowScale, FAboveScale, FSumScale;
    std::vector<TDoubleMatrix> FProb;
    TMLBranchStepWork FStepWork;
    // By local position: the clade's and the upper configurations made here.
    std::vector<std::vector<int>> FOwnFirst, FUpperFirst, FOwnPrevious, FUpperPrevious;
    std::vector<int> FConfigLast;
    std::vector<TConfig> FOwn, FUpper;
    TMLConfigSearch FConfigSearch;
};

// Prune(x): takes x's parent q out from between x's sibling and q's parent
// (the sibling takes q's place); q keeps x as a descendant.
void MLPruneNode(TMLTreeNode &x);
// Regraft(q, x, t): inserts q, carrying x, on the branch above t.
void MLRegraftNode(TMLTreeNode &q, TMLTreeNode &x, TMLTreeNode &t);
