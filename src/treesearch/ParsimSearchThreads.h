#pragma once

#include "treesearch/FitchKernel.h"
#include "treesearch/TreeSearchThread.h"

#include <QByteArray>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

class TMPSitePatterns;
class TParsimBootstrap;
class TPartitionList;
class TRan1Generator;
class TTreeData;
class TTreeList;

// The most taxa a branch-and-bound search takes: an exact search on more
// taxa than this does not end in practice.
constexpr int MaxBranchBoundTaxa = 32;

// One node of the working tree of the exact and CNI searches: links by node
// number (taxa 0 .. n-1 by taxon number, n .. 2n-3 internal, 2n-2 the root)
// and the cached length of the subtree (-1 when not current). The node's
// state sets live in the thread's set buffer.
struct TParsimNode
{
    int Index = 0;
    int Anc = -1;
    int Sibling = -1;
    int Des1 = -1;
    int Des2 = -1;
    int SubtreeLen = -1;
};

// Base of the branch-and-bound, min-mini and CNI parsimony searches: the
// working tree with cached subtree lengths over the packed sets of the
// sites whose steps depend on the tree, the tree edits, the addition
// orders, the lower bounds and the list of equally short trees.
//
// The taxon order of the searches is kept in positions: position t holds
// the taxon TaxonAt(t); the searches permute the positions, never the node
// numbers, so a tree's links always name taxa by their number.
class TParsimSearchThread : public TTreeSearchThread
{
    Q_OBJECT
public:
    // ATreeList receives the trees (not owned); without one the thread
    // keeps a list of its own. ASeqList: one prepared row per taxon (bytes
    // with fewer than 9 states, else 32-bit cells), observed while the
    // thread runs.
    TParsimSearchThread(TTreeList *ATreeList, const std::vector<QByteArray> *ASeqList,
                        int ANoOfSites, int ANoOfStates, QObject *AParent = nullptr);
    ~TParsimSearchThread() override;

    int MaxNoOfTrees = 0;
    TTreeList *TreeList = nullptr;

    // The generator of shuffles (not owned); the process-wide one without.
    void SetRandomGenerator(TRan1Generator *ARandom) { FRandom = ARandom; }

    // Classifies the sites of the sequences (done by Execute).
    void ClassifySites();
    // Weights of the sites counted on the tree (one per such site, in site
    // order); empty for the unweighted data. Reclassifies when needed.
    void SetSiteWeights(const std::vector<int> &AWeights);
    // Draws the sites counted on the tree with replacement, as many draws
    // as there are such sites, from ARandom, and weights them by the draws.
    void ResampleSites(TRan1Generator &ARandom);

    int NoOfOTUs() const { return n; }
    int NoOfSites() const { return FNoOfSites; }
    int StateWidth() const { return FStateWidth; }
    int NoOfInfoSites() const;
    int UninformativeLength() const;
    int BestLength = 0;
    qint64 TreesExamined = 0;
    qint64 CallCount = 0;
    // BestLength plus the fixed uninformative length; 0 while BestLength is 0.
    int TreeLength() const;
    virtual int GetNoOfTrees() const;

    // The search of this thread's kind on the current weights, as a
    // bootstrap replicate runs it.
    virtual void DoSearch() { Search(); }

    // The working tree (for tests and the searches).
    const TParsimNode &Node(int v) const { return FNodes[size_t(v)]; }
    int TaxonAt(int APosition) const { return FTaxonAt[size_t(APosition)]; }
    int RootIndex() const { return 2 * n - 2; }
    // The informative length of the working tree, from the cached lengths.
    int GetTreeLength();
    void InsertNode(int P, int Q, int R);
    void RemoveNode(int X);
    void MakeStartTree();
    void ChooseFirstThree();
    int MakeMinMiniTree(std::vector<int> *ADepthLimits = nullptr, int ASearchFactor = 0);
    void OrderByMaxMini();
    void ComputeLowerBounds();
    int LowerBound(int APosition) const { return FLowerBounds[size_t(APosition)]; }
    void SetTree(const TTreeData &ATree);
    void AddTree();
    void SetNewBest();
    // A tree of the working links (node numbers are taxon numbers).
    std::unique_ptr<TTreeData> CurrentTree() const;

protected:
    void Execute() override;
    bool DoOnProgress() override;
    // The edges a taxon at APosition may join, in insertion order: the
    // nodes below them.
    void InsertionEdges(int APosition, std::vector<int> &AEdges) const;
    void SwapPositions(int A, int B);
    void ShuffleTaxa();
    // The list reduced to its distinct topologies (at most AMax).
    void KeepDistinctTrees(int AMax);
    // Whether the work must stop: terminated, or stopped through a report.
    bool StopRequested();
    const std::vector<QByteArray> *SeqList() const { return FSeqList; }
    // The bootstrap's row AName with its count (AFormat: count, total) and percent.
    void ReportBootRows(const TParsimBootstrap &ABoot, const QString &AName,
                        const QString &AFormat);

public:
    using TWorkerFactory = std::function<std::unique_ptr<TParsimSearchThread>()>;

protected:
    // After the full-data search: the replicates on AThreads threads (the
    // others run workers made by ANewWorker), then the full-data trees back
    // in TreeList with their supports. Progress goes to the row AName.
    void BootstrapReplicates(TParsimBootstrap &ABoot, int AThreads,
                             const TWorkerFactory &ANewWorker, const QString &AName,
                             const QString &AFormat);
    int n;

private:
    TFitchWord *States(int v) { return FStates.data() + size_t(v) * FWords; }
    const TFitchWord *States(int v) const { return FStates.data() + size_t(v) * FWords; }
    void MarkChanged(int v);
    void ReplaceChild(int AParent, int AOld, int ANew);
    int SubtreeLength(int v);
    void LoadLeafSets();
    void GreedyAddition(bool AMinMini, std::vector<int> *ADepthLimits, int ASearchFactor);

    const std::vector<QByteArray> *FSeqList;
    int FNoOfSites;
    int FStateWidth;
    std::unique_ptr<TTreeList> FOwnTreeList;
    std::unique_ptr<TMPSitePatterns> FPatterns;
    std::vector<int> FSiteWeights;
    std::vector<TParsimNode> FNodes;
    std::vector<int> FTaxonAt;
    std::vector<int> FLowerBounds;
    size_t FWords = 0;
    TFitchLayout FLayout;
    std::vector<TFitchWord> FStates;
    TRan1Generator *FRandom = nullptr;
};

// The exact search: every most-parsimonious tree (up to MaxNoOfTrees when
// that is set), from a min-mini first bound, in max-mini order, cutting
// partial trees by the per-position lower bounds.
class TBranchBoundSearchThread : public TParsimSearchThread
{
    Q_OBJECT
public:
    TBranchBoundSearchThread(TTreeList *ATreeList, const std::vector<QByteArray> *ASeqList,
                             int ANoOfSites, int ANoOfStates, QObject *AParent = nullptr);
    ~TBranchBoundSearchThread() override;

protected:
    void Search() override;

private:
    void BranchAndBound(int t);
    int FPlacements = 0;
};

// Close-neighbour interchange of the trees in TreeList within the search
// level (1, 2 or 3): each improvement is taken at once and the scan starts
// again; the distinct shortest trees met over all start trees end in
// TreeList (at most 1000).
class TCNISearchThread : public TParsimSearchThread
{
    Q_OBJECT
public:
    TCNISearchThread(TTreeList *ATreeList, const std::vector<QByteArray> *ASeqList, int ANoOfSites,
                     int ANoOfStates, int ASearchLevel, QObject *AParent = nullptr);
    ~TCNISearchThread() override;

    int SearchLevel() const { return FSearchLevel; }
    int GetNoOfTrees() const override;

protected:
    void Search() override;
    // The CNI phase from the trees of TreeList.
    void CNISearch();
    bool InCNIPhase() const { return FCNIParts != nullptr; }

private:
    bool Evaluate();
    void Detach(int X) { RemoveNode(X); }
    void Join(int X, int J, int Y) { InsertNode(J, X, Y); }
    // X via J onto each of AOnto in turn, evaluated, and detached again;
    // stops at an improvement, which stays in place.
    bool TryOnto(int X, int J, std::initializer_list<int> AOnto);
    bool Level1(int p);
    bool Level2(int p);
    bool Level3(int p);
    bool Block21(int p);
    bool Block22(int p);
    bool Block23(int p);
    bool Block24(int p);
    bool Block31(int p);
    bool Block32(int p);
    bool Block33(int p);

    int FSearchLevel;
    std::unique_ptr<TTreeList> FStartTrees;
    std::unique_ptr<TPartitionList> FCNIParts;
};

// The best of NoOfRandomReps random-addition trees, improved by CNI.
class TRBA_CNISearchThread : public TCNISearchThread
{
    Q_OBJECT
public:
    TRBA_CNISearchThread(TTreeList *ATreeList, const std::vector<QByteArray> *ASeqList,
                         int ANoOfSites, int ANoOfStates, int ASearchLevel, int ANoOfRandomReps,
                         QObject *AParent = nullptr);
    ~TRBA_CNISearchThread() override;

    int RepIndex = 0;
    int NoOfRandomReps;
    int GetNoOfTrees() const override;

    // A random-addition tree in the working tree; its length.
    int RandomAdditionTree();

protected:
    void Search() override;
};

// The min-mini search: a branch-and-bound whose partial trees must also
// stay within SearchFactor of the shortest partial tree of the min-mini
// addition at their position, then CNI.
class TMiniMini_CNISearchThread : public TCNISearchThread
{
    Q_OBJECT
public:
    TMiniMini_CNISearchThread(TTreeList *ATreeList, const std::vector<QByteArray> *ASeqList,
                              int ANoOfSites, int ANoOfStates, int ASearchLevel, int ASearchFactor,
                              QObject *AParent = nullptr);
    ~TMiniMini_CNISearchThread() override;

    int SearchFactor;
    int GetNoOfTrees() const override;

protected:
    void Search() override;

private:
    void LimitedSearch(int t);
    void LowerDepthLimits();
    std::vector<int> FDepthLimits;
    int FPlacements = 0;
};

// What the parsimony bootstraps share between their threads: the
// replicates handed out, one generator per replicate (seeded in order from
// the process-wide generator when the replicates start), and the trees of
// each completed replicate, merged into BootParts in replicate order, so
// that the supports depend on the seed alone.
class TParsimBootstrap
{
public:
    explicit TParsimBootstrap(int ANoOfBootReps);
    ~TParsimBootstrap();

    int NoOfBootReps;
    TPartitionList *BootParts = nullptr; // not owned

    void Start();
    // The next replicate (0-based), or -1 when none is left or AStopped.
    int GetNextRep(bool AStopped);
    TRan1Generator &Generator(int ARep);
    // The trees of replicate ARep, each weighing 1 / (number of trees).
    // AGate is the thread that Stop pauses: while it is paused the trees
    // wait, and once it is terminated they are not added (false).
    bool AddReplicateTrees(int ARep, const TTreeList &ATrees, TVexaThread &AGate);
    int RepsIssued() const;
    int CompletedReps() const;
    // Merges the completed replicates into BootParts, builds its text over
    // them and writes each tree's supports into ATrees.
    void Summarize(TTreeList &ATrees);

private:
    struct TState;
    std::unique_ptr<TState> F;
};

// The bootstraps of the three searches. The full data is searched first
// (its trees are the result); then each replicate searches resampled
// weights and its trees go to BootParts. The branch-and-bound and min-mini
// bootstraps run replicates on NoOfThreads threads (this one included);
// the random-addition one on this thread alone. Every replicate keeps at
// most MaxNoOfTrees trees, whichever thread runs it. A stop ends the run
// cancelled with the replicates completed so far summarised (a replicate
// cut short adds nothing): the supports are counts among them.
class TBootstrapBranchBoundSearchThread : public TBranchBoundSearchThread
{
    Q_OBJECT
public:
    TBootstrapBranchBoundSearchThread(TTreeList *ATreeList, const std::vector<QByteArray> *ASeqList,
                                      int ANoOfSites, int ANoOfStates, int ANoOfBootReps,
                                      int AMemPercent, QObject *AParent = nullptr);
    ~TBootstrapBranchBoundSearchThread() override;

    TParsimBootstrap Boot;
    void SetBootParts(TPartitionList *AParts) { Boot.BootParts = AParts; }
    void SetNoOfThreads(int AValue);
    int NoOfThreads() const { return FNoOfThreads; }
    int CompletedReplicates() const override { return Boot.CompletedReps(); }
    void DoSearch() override { TBranchBoundSearchThread::Search(); }

protected:
    void Search() override;

private:
    int FNoOfThreads = 1;
    double FMemLimit = -1.0;
};

class TBootstrapMiniMini_CNISearchThread : public TMiniMini_CNISearchThread
{
    Q_OBJECT
public:
    TBootstrapMiniMini_CNISearchThread(TTreeList *ATreeList,
                                       const std::vector<QByteArray> *ASeqList, int ANoOfSites,
                                       int ANoOfStates, int ANoOfBootReps, int ASearchFactor,
                                       int ASearchLevel, int AMemPercent,
                                       QObject *AParent = nullptr);
    ~TBootstrapMiniMini_CNISearchThread() override;

    TParsimBootstrap Boot;
    void SetBootParts(TPartitionList *AParts) { Boot.BootParts = AParts; }
    void SetNoOfThreads(int AValue);
    int NoOfThreads() const { return FNoOfThreads; }
    int CompletedReplicates() const override { return Boot.CompletedReps(); }
    void DoSearch() override { TMiniMini_CNISearchThread::Search(); }

protected:
    void Search() override;

private:
    int FNoOfThreads = 1;
    double FMemLimit = -1.0;
};

class TBootstrapRBA_CNISearchThread : public TRBA_CNISearchThread
{
    Q_OBJECT
public:
    TBootstrapRBA_CNISearchThread(TTreeList *ATreeList, const std::vector<QByteArray> *ASeqList,
                                  int ANoOfSites, int ANoOfStates, int ASearchLevel,
                                  int ANoOfRandomReps, int ANoOfBootReps,
                                  QObject *AParent = nullptr);
    ~TBootstrapRBA_CNISearchThread() override;

    TParsimBootstrap Boot;
    void SetBootParts(TPartitionList *AParts) { Boot.BootParts = AParts; }
    int CompletedReplicates() const override { return Boot.CompletedReps(); }
    void DoSearch() override { TRBA_CNISearchThread::Search(); }

protected:
    void Search() override;
};

// Bytes one thread of a parsimony bootstrap is planned to need.
constexpr double ParsimMemoryPerThread = 100000.0;
// The thread count within APercent of the available memory, at least 1.
int ParsimBootstrapThreads(int ARequested, double &AMemLimit, int AMemPercent);
// ARequested threads lowered to what AMemLimit bytes hold (no limit when
// negative), at least 1.
int ParsimThreadsWithinMemory(int ARequested, double AMemLimit);
