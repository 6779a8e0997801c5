#pragma once

#include "foundation/VexaMatrix.h"
#include "likelihood/MLBlock.h"
#include "likelihood/MLBranchWork.h"
#include "likelihood/MLConfigRows.h"
#include "likelihood/MLSitePatterns.h"
#include "likelihood/SubstitutionModel.h"

#include <QStringList>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class TMLEvaluationStretch;
class TReltimeComputer;
class TTreeData;
class TWorkerTeam;
struct TMLInCachePlan;
struct TMLKernelShape;
struct TMLSideView;
struct TMLSpectralWork;

// The site patterns are summed in chunks of this many, each chunk in pattern
// order and the chunks in their order: the workers of a pass share whole
// chunks, so the sums are the same at any number of workers.
constexpr int MLPatternChunk = 64;

// One chunk's share of a log likelihood and its two derivatives.
struct TMLChunkSums
{
    double LogL = 0.0;
    double D1 = 0.0;
    double D2 = 0.0;
};

// The blocks on both sides of a branch, its pattern sums with their scales,
// the frequencies and the chunks' shares, where a branch step works; the
// steps size them.
struct TMLSideBlocks
{
    TMLBlock Below, Above;
    std::vector<double> Sum, Freq;
    TMLScaleBlock BelowScale, AboveScale;
    std::vector<int> SumScale;
    std::vector<TMLChunkSums> Chunks;
};

// Where a branch step outside the tree's own passes works: the side blocks,
// the branch's matrices and the spectral work space.
struct TMLBranchStepWork : TMLSideBlocks
{
    std::vector<TDoubleMatrix> Prob;
    std::vector<double> ProbFlat;
    TMLSpectralWork Spectral;
};

// Frees the RelTime computer a likelihood tree owns (its type stays out of
// this header).
struct TReltimeComputerDeleter
{
    void operator()(TReltimeComputer *AComputer) const;
};

// One state and its probability at a node and site.
struct TAncStateRec
{
    QString Name;
    double Prob = 0.0;
};
using TAncStateRecArray = std::vector<TAncStateRec>;
using TAncStateRecArrayArray = std::vector<TAncStateRecArray>;
using TAncStateRecArrayArrayArray = std::vector<TAncStateRecArrayArray>;

// One node of the likelihood tree: its links, the branch above it, the
// transition matrices of that branch (one per rate category) and, at an
// internal node, three conditional-likelihood blocks over the site
// patterns: L1 and L2 for the first and second descendant's side brought up
// through their branches, L0 for the rest of the tree seen from this node.
// Blocks are laid out [pattern][category][state]; each pattern has a scale
// count (see MLLikelihoodKernels.h). A taxon keeps no blocks: its side at
// its ancestor depends only on its class code at a pattern, so it keeps
// TipSide, per class code and category the S values of its tip vector
// brought up through its branch, and the ancestor keeps no L1 or L2 for it
// (TMLTree::DesSide reads either). Any clade likewise: its side at its
// ancestor depends only on its configuration, the characters its taxa show
// at a pattern, that is on the pair of its children's configurations. Where
// its children's sides are tables and its distinct configurations fit a
// byte (and are few beside the patterns, but for a cherry), it keeps
// PairIndex, per pattern its configuration, a row of PairSide (per
// configuration and category S values, PairScale the row's scale count),
// computed once per configuration; otherwise its ancestor keeps a block.
class TMLTreeNode
{
public:
    TMLTreeNode(int AIndex, bool AIsOTU, int ANoOfPatterns, int ANoOfRates, int ANoOfStates);

    bool IsOTU() const { return !Des1 || !Des2; }
    double GetSE() const;
    void SetSE(double AValue) { BLenVar = AValue * AValue; }
    // Copies another node of the same counts (the links as references).
    void Assign(const TMLTreeNode &ASource);
    // The same without the blocks: this node reads ASource's until it
    // writes its own (WritableBlock). A search worker's local copies do so,
    // as the blocks they leave unchanged are most of them.
    void ShareBlocks(const TMLTreeNode &ASource);
    // The node whose block ABlock (0 L0, 1 L1, 2 L2) this node reads.
    const TMLTreeNode &BlockHolder(int ABlock) const;
    // Block ABlock and its scale counts, this node's own from now on and
    // sized for APatterns patterns of ALength values.
    std::pair<TMLBlock &, TMLScaleBlock &> WritableBlock(int ABlock, std::size_t ALength,
                                                         int APatterns);
    std::int64_t MemorySize() const;

    // Prob as one block of R x S x S values for the loops.
    void FlattenProb();

    int Index = 0;
    TMLTreeNode *Anc = nullptr;
    TMLTreeNode *Des1 = nullptr;
    TMLTreeNode *Des2 = nullptr;
    double BLen = 0.0;
    double BLenVar = 0.0;
    double Height = 0.0;
    int Depth = 0;
    int CladeSize = 0;
    bool ContainsOutgroup = false;
    bool UpToDate = false;
    bool Stable = false;
    bool FixedBLen = false;
    double DataCoverage = 0.0;
    bool OutgroupMember = false;
    int NoOfPatterns = 0;
    int NoOfStates = 0;
    std::vector<TDoubleMatrix> Prob;
    std::vector<double> ProbFlat;
    TMLBlock L0, L1, L2;
    TMLScaleBlock Scale0, Scale1, Scale2;
    std::vector<double> TipSide;
    std::vector<std::uint8_t> PairIndex;
    // Per configuration the first and second child's rows (a taxon's code).
    std::vector<std::uint8_t> PairCodes1, PairCodes2;
    std::vector<double> PairSide;
    std::vector<int> PairScale;
    // The configurations of the children the index was made from (0: none,
    // see TMLTree::ConfigKeyOf), whether it fits, and the key of this
    // node's configurations, new whenever the index is made again.
    std::uint64_t PairKey1 = 0;
    std::uint64_t PairKey2 = 0;
    std::uint64_t ConfigKey = 0;
    bool PairFits = false;
    // Set by ShareBlocks: the node whose blocks are read where this node
    // has not written its own (bit ABlock of OwnBlocks).
    const TMLTreeNode *SharedBlocks = nullptr;
    std::uint8_t OwnBlocks = 0;

    // Site configurations of an internal node's three sides, the rest of
    // the tree (C0), its first and its second descendant's clade (C1, C2):
    // per pattern the first pattern whose characters on that side are the
    // same (p itself where a configuration begins), and the number of
    // configurations. Made by TMLTree::InitSiteConfig; a copy by Assign.
    std::vector<int> C0, C1, C2;
    int Configs0 = 0, Configs1 = 0, Configs2 = 0;
    // For a side of few configurations beside the patterns, whose blocks
    // copy rows: per pattern the one before it of its configuration, -1
    // for the first (MLConfigRows.h); empty for any other side.
    std::vector<int> Prev0, Prev1, Prev2;
    // Gap codes per gap column (TMLTree::GapColumnOfSite): bit 1 a residue
    // or any character but a gap, bit 2 a gap; of the node's clade
    // (GapCode, a taxon's own), and at internal nodes of the tree outside
    // the second (GapCode1) and the first descendant's clade (GapCode2).
    std::vector<std::uint8_t> GapCode, GapCode1, GapCode2;

private:
    void AssignFields(const TMLTreeNode &ASource);
};

// The nodes of AStart's clade, descendants before their ancestors; without
// recursion, so very deep trees need no deep stack.
std::vector<TMLTreeNode *> CladePostOrder(TMLTreeNode &AStart);

// The likelihood of one rooted bifurcating topology over the aligned
// sequences under a substitution model with discrete-gamma categories and
// invariant sites, and the optimisation of its branch lengths and the
// model's parameters. The two root branches are merged onto the root's
// first descendant, so the likelihood is that of the unrooted tree.
//
// Identical columns are merged into site patterns; conditional likelihoods
// are rescaled per pattern when they grow small, so large trees give finite
// log likelihoods. Sequences and model belong to the caller.
class TMLTree
{
public:
    // Raises EVexaError when the tree's taxa do not match the sequences or
    // the sequences are not aligned.
    TMLTree(const QStringList &ASeqs, const TTreeData &ATree, TGammaRateVariationModel &AModel);
    ~TMLTree();
    TMLTree(const TMLTree &) = delete;
    TMLTree &operator=(const TMLTree &) = delete;

    int GetNoOfThreads() const { return NoOfThreads; }
    void ResetNodes();
    // Takes topology, branch lengths, standard errors and fixed flags from
    // ATree (of the same taxa); the tree must be initialised again.
    void InitTree(const TTreeData &ATree);
    // Writes topology, lengths, standard errors and the log likelihood.
    bool GetTreeData(TTreeData &ATree) const;
    // Both root branches lie on one edge, so either one's curvature is the
    // edge's: after a search both show the second one's standard error.
    void ShareRootBranchSE();
    void UpdateCladeSizes();
    std::int64_t MemorySize() const;
    // Reports to OnProgress; a stop asked for (now or earlier) raises EVexaStopped.
    void DoProgress(int APercent, const QString &AStatus);
    // Between the branches of a long pass, on the thread that runs it:
    // whether a stop was asked, OnProgress asked (as MLProgressAskOnly) at
    // most every StopPollMs; once true it stays so (Canceled).
    bool StopAskedInPass();
    static constexpr int StopPollMs = 20;

    // Site patterns and tip codes of the current sequences and weights,
    // and the taxa's gap codes.
    void InitTipLikelihoods();
    // Every internal node's site configurations and gap codes, descendants
    // first ("Iterating site configuration"), then ancestors first ("Post
    // processing site configuration"); a stop asked raises EVexaStopped.
    // They follow a topology changed in place at UpdateCladeSizes or at
    // the next whole pass or branch-length optimisation; the single-node
    // updates read them as they are.
    void InitSiteConfig();
    // ANode's C1, its C2 and gap code, its C0 and outer gap codes, from the
    // arrays of its descendants and, for C0, of its ancestor; nothing at a
    // taxon.
    void MakeDes1Config(TMLTreeNode &ANode);
    void MakeDes2Config(TMLTreeNode &ANode);
    void MakeAncConfig(TMLTreeNode &ANode);
    // The gap column of site 1..NoOfSites.
    int GapColumnOfSite(int ASite) const { return FGapColumnOfSite[std::size_t(ASite)]; }

    void ComputeNodeProbMatrices(TMLTreeNode &ANode);
    // Every branch's matrices, the branches shared among NoOfThreads
    // workers on large trees.
    void ComputeProbMatrices();
    void ComputeL1(TMLTreeNode &ANode);
    void ComputeL2(TMLTreeNode &ANode);
    void ComputeL0(TMLTreeNode &ANode);
    // The side of AAnc's first (AFirst) or second descendant at AAnc: that
    // taxon's TipSide when it is a taxon, else AAnc's L1 or L2 with its
    // scale counts. Any node of these patterns, local copies too.
    TMLSideView DesSide(const TMLTreeNode &AAnc, bool AFirst) const;
    // The side at AChild's ancestor of AChild's sibling.
    TMLSideView SiblingSide(const TMLTreeNode &AChild) const;
    // The upper block of internal node ANode.
    static TMLSideView UpperSide(const TMLTreeNode &ANode);
    // ATaxon's TipSide from its matrices (sized here when new).
    void ComputeTipSide(TMLTreeNode &ATaxon) const;
    // Whether AChild's side at its ancestor is its table: a clade whose
    // index was made from its present children's configurations and fits.
    static bool HasPairSide(const TMLTreeNode &AChild);
    // AClade's PairSide from its matrices and its children's tables (the
    // index made again when their configurations changed); false, nothing
    // computed, for a node whose side is no table.
    bool ComputePairSide(TMLTreeNode &AClade) const;
    // The key of ANode's configurations as its ancestor's index reads them:
    // a taxon's own, a table clade's ConfigKey, 0 for a clade without table.
    static std::uint64_t ConfigKeyOf(const TMLTreeNode &ANode);
    // Post-order pass and the log likelihood at the root (LogL not stored).
    // Inside a TMLEvaluationStretch the pass keeps no side blocks.
    double ComputeLogLikelihood();
    // Pre-order pass of the upper blocks; LogL stored and returned.
    double ComputeUpperLikelihoods();
    // Whether every internal node has an upper block. The optimisations
    // drop them, since what they leave behind is out of date; readers of
    // posteriors compute them again first.
    bool HasUpperBlocks() const;
    void ReleaseUpperBlocks();
    // Internal ANode's upper block alone, on the calling thread, from its
    // ancestor's, which must be current: the values ComputeUpperLikelihoods
    // makes. Calls on different nodes may run at once. The block is the
    // node's own until FreeUpperBlock.
    void ComputeUpperBlockAlone(TMLTreeNode &ANode) const;
    static void FreeUpperBlock(TMLTreeNode &ANode);
    double ComputeLogLikelihoodAtRoot();
    // The whole tree's log likelihood from an internal node's three blocks.
    double ComputeLogLikelihoodAtNode(TMLTreeNode &ANode);
    // Tip codes (once per topology), the starting gamma shape when asked,
    // all matrices and the first log likelihood.
    double Initialize(bool AInitGamma);
    void OptimizeParams();

    // One guarded Newton step on the branch above ANode, judged at its
    // ancestor (refreshing the ancestor's block on that side) or at the node
    // itself (refreshing the node's upper block). Returns the new log
    // likelihood; AL is the current one and ADelta the relative step.
    double OptimizeBLenAtAnc(TMLTreeNode &ANode, double AL, double ADelta);
    double OptimizeBLenAtNode(TMLTreeNode &ANode, double AL, double ADelta);
    // Passes stepping one branch after another to the full Newton optimum,
    // until a pass gains less than ATolerance (0: Delta) or after MaxIter.
    bool FinalizeBLens(const TMLProgressEvent &ACancel, int AStartPercent, const QString &AStatus,
                       double ATolerance = 0.0);
    // One batch of parallel iterations: in each, every branch but the root's
    // first gets one step against the same tree, on NoOfThreads workers with
    // their own model copies; the new lengths are applied together and the
    // iteration is undone when the log likelihood fell. Ends when an
    // iteration changes it by less than Delta, after MaxIter or after
    // AMaxPasses (0: no such limit). The result does not depend on the
    // number of threads.
    void IterateBlens(int AMaxPasses = 0);
    void OptimizeBLens(const TMLProgressEvent &ACancel, int APercent, const QString &AStatus);
    bool Optimize(const TMLProgressEvent &ACancel, const QString &AStatus);
    // One step with analytic derivatives on ANode's branch by AModel in
    // AWork, alone on the calling thread; ANode may be a copy linked into
    // this tree (the search's trials), whose blocks the step reads. The
    // tree is only read. False when the model has no spectral form.
    bool NewtonStepAlone(const TMLTreeNode &ANode, TGammaRateVariationModel &AModel,
                         TMLBranchStepWork &AWork, double &ABLen, double &AVar,
                         double &ALogL) const;

    // The log likelihood of the pattern sums in FSide.Sum/FSide.SumScale.
    double SumPatternLogLikelihoods() const;
    // The same for pattern sums of the caller's (one per site pattern) under
    // AModel's invariant-site values; only reads the tree, so search workers
    // call it at once on their own sums.
    double SumPatternLogLikelihoods(const double *ASum, const int *AScale,
                                    const TSubstitutionModel &AModel) const;

    // A deep copy of ASource (a tree of the same sequences): sequences,
    // nodes, links, site patterns, log likelihood. No taxon of the copy is
    // marked as outgroup: its owner marks its own. The copy owns a model
    // copied from the source's, so it can be optimised on its own and
    // outlives the source. MaxIter, Delta, OnProgress and the stop state stay
    // the receiver's.
    void Assign(const TMLTree &ASource);

    // Per-site posterior probabilities from the current partial likelihoods
    // (lower and upper blocks up to date, as after ComputeUpperLikelihoods);
    // sites are numbered 1..NoOfSites.
    // AProbs (NoOfRates + 1 entries) = the posterior weight of every rate
    // category and, last, of the invariant class; false for a site of gaps
    // only, left out by its weight, or without likelihood.
    bool GetRateProbsAtSite(int ASite, std::vector<double> &AProbs) const;
    // The posterior probabilities of the states at node ANodeIndex (resized
    // to NoOfStates records, named A T C G or by the amino-acid letters);
    // false, with zeros, when the node has no data at the site, for a taxon
    // whose character fits half the states or more, and for the root (which
    // is left untouched).
    bool GetAncStateProbs(int ANodeIndex, int ASite, TAncStateRecArray &AStates) const;
    // The states at ANodeIndex as predicted by the rest of the tree: for a
    // taxon without its own character (the states that character allows
    // are marked "*"). False as GetAncStateProbs.
    bool GetPredictedStateProbs(int ANodeIndex, int ASite, TAncStateRecArray &AStates) const;

    // ---- Rooting and divergence times (MLTreeDating.cpp) --------------------
    // ContainsOutgroup on every node whose clade holds an outgroup taxon.
    void MarkOutgroupClades();
    // Moves the root onto the outgroup's branch (the outgroup becomes the
    // root's second subtree, with branch length 0); a tree without outgroup
    // taxa keeps its root.
    void RootOnOutgroup();
    // One clock step on the height of internal node ANode (not the root): the
    // best height between its descendants' and its ancestor's (unbounded
    // above, and its branch to the outgroup side optimised too, at the top of
    // the root's first subtree), searched to AStep x 1e-3 of that room. AL is
    // the tree's log likelihood, read and updated.
    void OptimizeNodeHeight(TMLTreeNode &ANode, double &AL, double AStep);
    // One pass of clock steps over the root's first subtree; returns the
    // number of its taxa. ACancel, when given, is asked every few nodes; a
    // stop ends the pass early (the count is then short).
    int OptimizeHeights(bool AReverse, double AStep, const TMLProgressEvent &ACancel = {});
    // Every height in ANode's clade scaled by the best common factor (up to
    // its ancestor's height): a clade pressed against its ancestor moves up
    // only as a whole. AL as in OptimizeNodeHeight.
    void ScaleCladeHeights(TMLTreeNode &ANode, double &AL, double AStep);
    // One pass over the branches of the root's second subtree (the outgroup
    // side), which keep no clock: each length is searched on its own.
    void OptimizeOutgroupBranches(double &AL, double AStep);
    // Every internal node's Height from its descendants' heights and branch
    // lengths (taxa at 0; the root from its first descendant, which carries
    // the merged root branch).
    void InitNodeHeights();
    // The relative-time tree of this tree rooted on its outgroup, written
    // into ATree (of the same taxa); with AGlobalClock the tree is then
    // optimised under a strict clock over the ingroup. Returns the number of
    // ingroup taxa of the clock passes, 0 when none ran. Raises EVexaError
    // when no relative times can be computed.
    int MakeDatree(TTreeData &ATree, bool AGlobalClock, double AClockLevel,
                   const TMLProgressEvent &ACancel, double AMaxRateRatio,
                   const std::vector<double> &ASampleTimes);
    bool AnchorTimes(std::vector<double> &AMinTimes, std::vector<double> &AMaxTimes);
    // The relative-time tree anchored to per-node minimum and maximum times;
    // false, ATree unchanged, when no relative times could be computed.
    bool AnchorDatree(TTreeData &ATree, std::vector<double> AMinTimes,
                      std::vector<double> AMaxTimes, double AMaxRateRatio);
    TReltimeComputer &ReltimeComputer();
    const TReltimeComputer *ReltimeComputerOrNull() const { return FReltimeComputer.get(); }

    QStringList Seqs;
    TGammaRateVariationModel *Model = nullptr;
    int NoOfOTUs = 0;
    int NoOfSites = 0;
    double LogL = 0.0;
    int NoOfThreads = 1;
    int MaxIter = 20;
    double Delta = 0.0001;
    // When above Delta, the full rounds of Optimize (branch lengths, then
    // the model) stop once a round gains less than it, and each round's
    // branch lengths take one parallel pass, then passes one branch after
    // another until a pass gains less than a tenth of it or than a small
    // share of what the parallel pass gained; the model's rounds still run
    // to its own Delta.
    double RoundTolerance = 0.0;
    bool Initialized = false;
    bool Canceled = false;
    bool QuietProgress = false;
    // Off only to compare with the plain products in tests.
    bool Scaling = true;
    TMLProgressEvent OnProgress;
    TMLTreeNode *Root = nullptr;
    std::vector<std::unique_ptr<TMLTreeNode>> Node;
    TMLSitePatterns Patterns;

    // The model a copy made with Assign owns (Model refers to it).
    std::unique_ptr<TGammaRateVariationModel> OwnedModel;

private:
    friend class TMLEvaluationStretch;
    struct TBranchBuffers;
    void AllocateBlocks();
    // L1 and L2 of every internal node sized for the current topology:
    // none for a taxon's side (see TMLTreeNode), a block otherwise.
    void FitSideBlocks();
    void FitSideBlock(TMLTreeNode &AAnc, bool AFirst);
    // AClade's configuration index from its children's (kept when made
    // from their present ones, which must be current); returns PairFits.
    bool FitPairIndex(TMLTreeNode &AClade) const;
    // FitPairIndex on every clade, descendants first.
    void FitPairIndices();
    TMLKernelShape Shape() const;
    void RefreshFreq();
    // The blocks below and above the branch of ANode into the buffers.
    void PrepareBranch(const TMLTreeNode &ANode, TBranchBuffers &ABuffers) const;
    // The log likelihood with the branch at length t (buffers prepared); the
    // buffers' matrices are left at t.
    double EvaluateBranch(double t, TBranchBuffers &ABuffers) const;
    // One guarded Newton step on ANode's branch, found in ABLen/AVar; the
    // tree is only read. Returns the log likelihood at the result.
    // With AFull the steps go on until the length settles (the sequential
    // passes); otherwise one step (the parallel batches, whose neighbours
    // move at the same time).
    double StepBranch(const TMLTreeNode &ANode, double AL, double ADelta, TBranchBuffers &ABuffers,
                      double &ABLen, double &AVar, bool AFull) const;
    // The step with analytic derivatives from the model's spectral form;
    // false when the model has none.
    bool NewtonBranch(const TMLTreeNode &ANode, double ADelta, TBranchBuffers &ABuffers, bool AFull,
                      double &ABLen, double &AVar, double &ALogL) const;
    // The log likelihood and its first two derivatives in the branch length
    // at t from the sum table in ABuffers (without ADerivatives the log
    // likelihood alone, AD1 and AD2 0). ATableWork, when given, makes each
    // range of the sum table first and its pattern sums at t with it.
    double EvaluateSpectral(double t, TBranchBuffers &ABuffers, double &AD1, double &AD2,
                            const std::function<void(int AFirst, int ACount)> &ATableWork = {},
                            bool ADerivatives = true) const;
    // With ADefer the block refresh after the step is held back (see
    // FDeferred) instead of run at once.
    double OptimizeBLen(TMLTreeNode &ANode, double AL, double ADelta, bool AAtAnc,
                        bool ADefer = false);
    // SumPatternLogLikelihoods with the first and second derivatives of the log likelihood
    // from the patterns' derivative sums ASum1 and ASum2 (both nullptr: none).
    double SumPatternDerivatives(const double *ASum, const double *ASum1, const double *ASum2,
                                 const int *AScale, const TSubstitutionModel &AModel, double &AD1,
                                 double &AD2) const;
    // The sums of the chunk from pattern AFrom (a multiple of MLPatternChunk).
    TMLChunkSums SumPatternChunk(const double *ASum, const double *ASum1, const double *ASum2,
                                 const int *AScale, const TSubstitutionModel &AModel,
                                 int AFrom) const;
    // The chunks of the patterns AFirst..AFirst+ACount-1 (whole chunks) into
    // AChunks, indexed by chunk; AddPatternChunks sums all of them in order,
    // as SumPatternDerivatives does.
    void SumPatternChunks(const double *ASum, const double *ASum1, const double *ASum2,
                          const int *AScale, const TSubstitutionModel &AModel, int AFirst,
                          int ACount, TMLChunkSums *AChunks) const;
    double AddPatternChunks(const TMLChunkSums *AChunks, double &AD1, double &AD2) const;
    int NoOfPatternChunks() const;
    // The team of NoOfThreads workers, made when first needed.
    TWorkerTeam &Team();
    // The team when the patterns are worth sharing among NoOfThreads
    // workers, else nullptr.
    TWorkerTeam *PatternTeam();
    // The team when ACount nodes' work is worth sharing in items of a few
    // dozen nodes, else nullptr.
    TWorkerTeam *NodeTeam(int ACount);
    // AWork(worker, i) for i in 0..ACount-1, in items of a few dozen shared
    // among ATeam's workers (all on this thread without a team).
    void OnNodes(TWorkerTeam *ATeam, int ACount,
                 const std::function<void(int AWorker, int ANode)> &AWork);
    // AWork on ranges of whole chunks of the patterns, one for each of
    // ATeam's workers, the same in every round (on all patterns at once
    // without a team).
    void OnPatterns(TWorkerTeam *ATeam,
                    const std::function<void(int AFirst, int ACount)> &AWork) const;
    // The same with the worker that takes each range (0 without a team).
    void
    OnWorkerPatterns(TWorkerTeam *ATeam,
                     const std::function<void(int AWorker, int AFirst, int ACount)> &AWork) const;
    // Whether node ANode has data at site ASite by the gap codes of its
    // three sides: unless they agree on gaps only.
    bool HasDataAt(const TMLTreeNode &ANode, int ASite) const;
    void InitGapColumns();
    // The configurations of ADes's clade into AOut, and their number.
    void DescendantConfig(const TMLTreeNode &ADes, std::vector<int> &AOut, int &AConfigs);
    // InitSiteConfig, reporting when AReport.
    void BuildSiteConfig(bool AReport);
    // APrevious from AConfig of ACount configurations where a side's
    // blocks copy rows by them, else emptied.
    void FitPrevious(const std::vector<int> &AConfig, int ACount, std::vector<int> &APrevious);
    // The configurations made again, quietly, when the links changed since
    // they were made (a pass's first step: links are changed in place).
    void EnsureSiteConfig();
    // Root and descendants of every internal node, by index.
    void StoreLinks(std::vector<int> &ALinks) const;
    bool LinksAre(const std::vector<int> &ALinks) const;
    // The previous patterns of the configurations of AChild's side at its
    // ancestor, and of ANode's upper side, when they are few enough beside
    // the patterns that copying rows pays; else nullptr (every row
    // computed).
    const int *SideConfigToCopy(const TMLTreeNode &AChild) const;
    const int *UpperConfigToCopy(const TMLTreeNode &ANode) const;
    // The posterior state weights at internal node ANode, pattern APattern
    // (invariant class included), normalised; false without likelihood.
    bool StatePosterior(const TMLTreeNode &ANode, int APattern, std::vector<double> &AProbs) const;
    // AChild's side of its ancestor, brought up through AChild's branch
    // (for a taxon its TipSide).
    void ComputeSide(TMLTreeNode &AChild);
    // ComputeSide and ComputeL0 with the patterns shared among ATeam's
    // workers (nullptr: on this thread alone).
    void ComputeSide(TMLTreeNode &AChild, TWorkerTeam *ATeam);
    void ComputeL0(TMLTreeNode &ANode, TWorkerTeam *ATeam);
    // The same for internal AChild on the patterns AFirst..AFirst+ACount-1
    // of the blocks alone, and the upper block of ANode on those patterns:
    // calls on separate ranges may run at once, and a pattern's values do
    // not depend on the range it is computed in.
    void ComputeSideRange(const TMLTreeNode &AChild, double *AOut, int *AScale, int AFirst,
                          int ACount) const;
    void ComputeL0Range(TMLTreeNode &ANode, int AFirst, int ACount) const;
    // Out = ABranch's matrices times A * B on those patterns; with
    // APrevious (MLConfigRows.h) only the first row of each configuration
    // in the range is computed, the others copied.
    void CombineRange(const TMLTreeNode &ABranch, const TMLSideView &A, const TMLSideView &B,
                      const int *APrevious, double *AOut, int *AScale, int AFirst,
                      int ACount) const;
    // ComputeSide's work before its patterns are split; whether AChild's
    // side is a block, left for ComputeSideRange.
    bool PrepareSide(TMLTreeNode &AChild);
    // A block refresh of the sequential branch passes held back so that it
    // runs in the next round over the patterns, range by range before that
    // round's own work reads the range, while it is in cache, and without a
    // round of its own: AChild's side at its ancestor (Upper false) or
    // the node's upper block.
    struct TDeferredRange
    {
        TMLTreeNode *Node;
        bool Upper;
    };
    void DeferSide(TMLTreeNode &AChild);
    void DeferL0(TMLTreeNode &ANode);
    // The held-back refreshes on the patterns AFirst..AFirst+ACount-1, in
    // the order they were held back.
    void RunDeferred(int AFirst, int ACount) const;
    // The held-back refreshes in a round of their own, when one is left.
    void FlushDeferred();
    // What the post-order pass needs before its patterns are split: the side
    // blocks sized, the frequencies and the taxa's and cherries' tables.
    void PreparePass();
    // What an upper pass over ANodes needs: the frequencies and their blocks.
    void PrepareUpper(const std::vector<TMLTreeNode *> &ANodes);
    // The frequencies and the taxa's and cherries' tables.
    void PrepareTables();
    // The post-order pass and the root's pattern sums on the patterns
    // AFirst..AFirst+ACount-1; a pattern's values do not depend on the range
    // they fall in. The serial passes take all patterns, the team's workers
    // their shares.
    void PassRange(int AFirst, int ACount);
    // The same for the upper blocks of ANodes, each after its ancestor's.
    void UpperRange(const std::vector<TMLTreeNode *> &ANodes, int AFirst, int ACount);
    // PassRange split over the team's workers by whole chunks of patterns;
    // the log likelihood is summed by chunks, so it is the same at any
    // number of workers.
    double TeamPass();
    // ARange on ranges of whole chunks over ATeam's workers, each range's
    // chunk sums of FSide.Sum after it; their total.
    double SumOverTeam(TWorkerTeam &ATeam,
                       const std::function<void(int AWorker, int AFirst, int ACount)> &ARange);
    // The post-order pass inside a TMLEvaluationStretch: for each run of a
    // few hundred patterns of a worker's range, the whole post-order into
    // scratch sides taken from a few slots and given back once their
    // ancestor has read them, then the root's pattern sums. The same kernels
    // on the same inputs as PassRange, so FSide.Sum and the log likelihood have
    // its bits; the side blocks are left as they were (FBlocksBehind).
    double InCacheLogLikelihood();
    // The steps and slots of that pass for the present tree and tables.
    void PlanInCachePass();
    void InCacheRange(int AWorker, int AFirst, int ACount);
    // The post-order pass that keeps the blocks, on this thread alone.
    void KeepBlocksOnThisThread();
    struct TVisit
    {
        TMLTreeNode *Node;
        bool Up;
        // The node's upper block was made for this visit and goes back to
        // the pool when the visit leaves it.
        bool OwnsUpper = false;
        // The node is the last of its ancestor's children that a walk
        // visits, and the ancestor's upper block was made for the walk: it
        // goes back once the node's own is made.
        bool ReleasesAncestor = false;
        // The node's upper block is its side block at its ancestor, lent
        // while the visit lasts (BorrowSide) and given back when it leaves.
        bool Borrowed = false;
        // In a walk: the node is the last of its ancestor's children it
        // visits, and (AncestorLent) the ancestor's upper block that it
        // gives back is lent.
        bool LastChild = false;
        bool AncestorLent = false;
    };
    // Upper blocks are made when first computed. Passes that visit the tree
    // depth first need them only along the current path, so they hand the
    // ones they made back to a pool; the upper passes keep theirs, so after
    // ComputeUpperLikelihoods every node has one.
    // AcquireUpper returns whether it made the node's block. The tree's own
    // pool is FUpper; a parallel worker walking a subtree has its own.
    struct TUpperPool
    {
        std::vector<TMLBlock> Blocks;
        std::vector<TMLScaleBlock> Scales;
    };
    bool AcquireUpper(TMLTreeNode &ANode, TUpperPool &APool) const;
    bool AcquireUpper(TMLTreeNode &ANode) { return AcquireUpper(ANode, FUpper); }
    static void ReleaseUpper(TMLTreeNode &ANode, TUpperPool &APool);
    // Between the step on ANode's branch judged at the node and the one
    // judged at its ancestor, the sequential passes read ANode's side at
    // its ancestor nowhere (the second step makes it again): that block,
    // when there is one, serves as ANode's upper block meanwhile.
    // BorrowSide returns whether it lent it; ReturnSide gives it back.
    bool BorrowSide(TMLTreeNode &ANode) const;
    static void ReturnSide(TMLTreeNode &ANode);
    // ANode's side block at its ancestor and the side's scale counts.
    struct TSideRef
    {
        TMLBlock &Values;
        TMLScaleBlock &Scale;
    };
    static TSideRef SideAtAncestor(TMLTreeNode &ANode);
    // Values in one block: a value per pattern, rate and state.
    std::size_t BlockLength() const
    {
        return std::size_t(FNoOfPatterns) * Model->NoOfRates * Model->NoOfStates;
    }
    void ReleaseUpper(TMLTreeNode &ANode) { ReleaseUpper(ANode, FUpper); }
    // Calls AStep on AStart and every node below it, depth first, each time
    // with the upper block of its ancestor current, which must be so for
    // AStart; the tree's blocks other than the upper ones are only read,
    // and upper blocks made for the walk go back to APool behind it. A
    // node's block is held while its first child's subtree is walked, and
    // given back once its other child's is made: of a node's children the
    // one whose walk holds fewer blocks (AHeld, by node index, from
    // WalkHeldBlocks) goes first. Walks of separate subtrees may run at
    // once, each with its own stack and pool; ATeam (none: the calling
    // thread) shares the patterns of each block. The upper block of a
    // node's last child lies in that child's side block at the node, which
    // nothing reads once the walk is there: the walk leaves those side
    // blocks out of date, and returns whether it did.
    bool WalkDepthFirst(TMLTreeNode &AStart, std::vector<TVisit> &AStack, TUpperPool &APool,
                        const std::function<void(const TMLTreeNode &)> &AStep,
                        const std::vector<int> &AHeld, TWorkerTeam *ATeam = nullptr);
    // The most upper blocks a walk from each node holds at once, by node
    // index (a taxon's none).
    std::vector<int> WalkHeldBlocks() const;
    // UpperRange split over the team's workers as TeamPass splits PassRange.
    double TeamUpperPass(const std::vector<TMLTreeNode *> &ANodes);
    // The root's pattern sums of PassRange.
    void RootSumsRange(int AFirst, int ACount);
    void FinalizeVisit(TMLTreeNode &ASubtree, int ARound, double ADelta);
    // One round of steps over both root subtrees (ARound's parity picks the order).
    void BranchPass(int ARound, double ADelta);

    int FNoOfPatterns = 0;
    std::vector<TMLTreeNode *> FPostOrder;
    // The clades whose sides are tables, by depth (FitPairIndices).
    std::vector<TMLTreeNode *> FTableOrder;
    TMLConfigSearch FConfigSearch;
    std::vector<int> FConfigLast;
    std::vector<int> FGapColumnOfSite;
    int FNoOfGapColumns = 0;
    // The links the configurations were made for (StoreLinks); empty
    // when they are to be made.
    std::vector<int> FConfigLinks;
    std::vector<TVisit> FVisitStack;
    TUpperPool FUpper;
    TMLSideBlocks FSide;
    std::vector<TDeferredRange> FDeferred;
    // The workers' model copies of ComputeProbMatrices.
    std::vector<std::unique_ptr<TGammaRateVariationModel>> FMatrixModels;
    std::unique_ptr<TWorkerTeam> FTeam;
    // The last ConfigKey given out; taxa's keys lie below its start. The
    // search workers make indices on their own copies at the same time.
    mutable std::atomic<std::uint64_t> FConfigStamp{std::uint64_t(1) << 40};
    // Steady-clock milliseconds of the last StopAskedInPass question.
    std::int64_t FLastStopPoll = 0;
    std::unique_ptr<TMLSpectralWork> FSpectral;
    std::unique_ptr<TMLInCachePlan> FInCache;
    // Open TMLEvaluationStretch scopes, and whether a pass since the last
    // one that keeps the blocks left them behind.
    int FStretchDepth = 0;
    bool FBlocksBehind = false;
    std::unique_ptr<TReltimeComputer, TReltimeComputerDeleter> FReltimeComputer;

    // Steps shared by MakeDatree and AnchorDatree: the tree of ATree's taxa
    // the computer works on, the likelihood tree reloaded from ATree unless
    // identical, and rooted on the outgroup.
    std::unique_ptr<TTreeData> PrepareDatree(const TTreeData &ATree);
    // The rooted likelihood tree into ATree, with the computer's times and
    // errors on the matching branches.
    void WriteDatree(TTreeData &ATree) const;
};
