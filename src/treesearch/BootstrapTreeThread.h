#pragma once

#include "foundation/VexaRandom.h"
#include "treesearch/TreeSearchThread.h"

#include <cstdint>
#include <exception>
#include <mutex>
#include <vector>

class TPartitionList;
class TSeqDistBase;

// One worker of a distance bootstrap: its own copy of the distance engine,
// its own matrix, tree and tree computer, and the resampling counts. The
// bootstrap thread runs worker 0 itself and the others on threads of their
// own, which it joins before it summarises or ends.
class TBootstrapCustomTreeChildThread
{
public:
    TBootstrapCustomTreeChildThread();
    ~TBootstrapCustomTreeChildThread();

    int Index = 0;
    std::atomic<bool> Done{false};
    std::unique_ptr<TSeqDistBase> DistComputer;
    std::vector<int> BootCounts;
    // The sequences of the current replicate, columns repeated by their counts.
    std::vector<std::vector<std::uint8_t>> Sequences;
    TDoubleMatrix D;
    std::unique_ptr<TTreeData> Tree;
    // The minimum-evolution computer's list, holding Tree (not owning it).
    std::unique_ptr<TTreeList> TreeList;
    std::unique_ptr<TTreeComputer> TreeComputer;
};

// A bootstrap test of a distance tree: the tree is built once on the real
// distances D into Tree, then each replicate resamples the sites, computes
// the distances and a tree, and adds the tree's partitions to
// PartitionList; at the end each interior branch of the real tree gets the
// number of replicate trees that hold its partition as its statistic.
//
// Replicate r draws its sites from generator r, seeded in replicate order
// from the process-wide generator before the workers start (the launcher
// seeds that one), so the supports depend on the seed alone, not on the
// number of workers or their timing.
//
// A replicate whose distances cannot be computed adds nothing; the count
// and the first message are kept, and the supports are counts among the
// replicates completed (RepsDone). A stop ends the replicates: the summary
// is made from the completed ones and the run ends cancelled, with
// CompletedAllReplicates() false.
class TBootstrapCustomTreeThread : public TCustomTreeSearchThread
{
    Q_OBJECT
public:
    // AMemPercent: the share of the available memory the workers may take.
    TBootstrapCustomTreeThread(TTreeData *ATree, TDoubleMatrix *AD, int AMemPercent,
                               QObject *AParent = nullptr);
    ~TBootstrapCustomTreeThread() override;

    // Main thread, before Start. The engine of the real distances (not
    // owned): every worker computes with a copy of it.
    void SetDistComputer(TSeqDistBase *AEngine) { DistComputer = AEngine; }
    // The number of workers, this thread included, within the available
    // memory; at least 1.
    void SetNoOfThreads(int AValue);
    int NoOfThreads() const { return FNoOfThreads; }

    int NoOfReps = 0;
    bool ShowBootProgress = true;
    TPartitionList *PartitionList = nullptr; // not owned; may be null
    // The summary after the replicates; SummarizeBootstrap unless cleared.
    std::function<void()> OnFinish;

    // Bytes one worker needs: (n + 6)(n + 1) 8 for n taxa.
    virtual double GetMemoryPerThread() const;

    // After the end (or under the lock in the worker).
    int RepsDone() const;
    int FailedReplicates() const;
    QString ReplicateFailureMessage() const;
    bool CompletedAllReplicates() const { return RepsDone() == NoOfReps; }
    int CompletedReplicates() const override { return RepsDone(); }

protected:
    void Execute() override;
    // Builds the tree of the real distances into Tree.
    virtual void BuildRealTree();
    // Runs the replicates on the workers.
    virtual void RunReplicates();
    // A new computer of this kind for a worker, on its tree and matrix.
    virtual std::unique_ptr<TTreeComputer>
    NewWorkerComputer(TBootstrapCustomTreeChildThread &AWorker) = 0;
    // The resampled site counts of replicate ARep (0-based).
    virtual void DrawReplicateCounts(int ARep, std::vector<int> &ACounts);
    // Resamples the sites of replicate ARep and computes its distances into
    // the worker's matrix, made symmetric; false when they cannot be
    // computed (the failure is counted).
    bool ComputeReplicateDistances(TBootstrapCustomTreeChildThread &AWorker, int ARep);
    // Site weights, replicate generators and counters for a new run.
    void PrepareReplicates();
    // Under the lock: one more replicate done.
    void CountReplicateDone();
    // A new worker with its engine copy, n x n matrix and tree.
    std::unique_ptr<TBootstrapCustomTreeChildThread> NewWorker(int AIndex);
    // Under the lock: the next replicate (0-based), or -1 when none is left
    // or the run is stopped.
    int NextReplicate();
    // Adds the tree and counts it, unless the run is stopped meanwhile: a
    // paused run adds nothing until it resumes (see CommitUnlessPaused).
    void AddReplicateTree(const TTreeData &ATree);
    // Under the lock: the percentage and the remaining time.
    void UpdateBootProgress(int APercent);
    // Without the lock, since the reports pass the pause gate: the
    // replicate row and the percentage as they stand.
    void ReportBootProgress();
    void SummarizeBootstrap();
    int NoOfTaxa() const;

    TSeqDistBase *DistComputer = nullptr;
    std::unique_ptr<TTreeData> OriTree;
    mutable std::mutex CriticalSection;
    // Keeps the workers' reports in the order of the counts they read; a
    // worker may wait at the pause gate holding it, so the main thread
    // never takes it.
    std::mutex FReportLock;
    std::vector<std::unique_ptr<TBootstrapCustomTreeChildThread>> ChildThreads;

private:
    void RunWorker(TBootstrapCustomTreeChildThread &AWorker);
    void ReportWorkerFailure(std::exception_ptr AError);

    int FNoOfThreads = 1;
    double FMemoryPerThread = 0.0;
    int FRepsIssued = 0;
    int FRepsDone = 0;
    int FBootProgress = 0;
    int FFailedReps = 0;
    QString FFailureMessage;
    std::exception_ptr FWorkerError;
    const std::vector<std::vector<std::uint8_t>> *FSourceSequences = nullptr;
    std::vector<int> FSiteWeights;
    std::vector<int> FCumulativeWeights;
    int FNoOfSites = 0;
    std::vector<TRan1Generator> FReplicateRandom;
};

class TBootstrapUPGMAThread : public TBootstrapCustomTreeThread
{
    Q_OBJECT
public:
    TBootstrapUPGMAThread(TTreeData *ATree, TDoubleMatrix *AD, QObject *AParent = nullptr);
    ~TBootstrapUPGMAThread() override;

protected:
    std::unique_ptr<TTreeComputer>
    NewWorkerComputer(TBootstrapCustomTreeChildThread &AWorker) override;
};

class TBootstrapNJThread : public TBootstrapCustomTreeThread
{
    Q_OBJECT
public:
    TBootstrapNJThread(TTreeData *ATree, TDoubleMatrix *AD, QObject *AParent = nullptr);
    ~TBootstrapNJThread() override;

protected:
    std::unique_ptr<TTreeComputer>
    NewWorkerComputer(TBootstrapCustomTreeChildThread &AWorker) override;
};

class TBootstrapMEThread : public TBootstrapCustomTreeThread
{
    Q_OBJECT
public:
    TBootstrapMEThread(TTreeList *ATreeList, TDoubleMatrix *AD, QObject *AParent = nullptr);
    ~TBootstrapMEThread() override;

protected:
    std::unique_ptr<TTreeComputer>
    NewWorkerComputer(TBootstrapCustomTreeChildThread &AWorker) override;
};

// The interior-branch test: the topology of the list's first tree stays
// fixed (TreeMethod 1 rebuilds it by neighbor joining, 2 by minimum
// evolution, 0 keeps it); each replicate refits its least-squares branch
// lengths, and each branch gets the standard error of its length over the
// replicates (SE) and the confidence that it is longer than zero (Stats,
// percent). One worker; no partitions. A stop ends the test as cancelled
// with nothing written; replicates whose distances fail are left out of
// the means and their number kept.
class TBootstrapUserTreeDistThread : public TBootstrapMEThread
{
    Q_OBJECT
public:
    TBootstrapUserTreeDistThread(TTreeList *ATreeList, TDoubleMatrix *AD,
                                 QObject *AParent = nullptr);
    ~TBootstrapUserTreeDistThread() override;

    int TreeMethod = 0;

    // SE and confidence of one branch from its length on the real data
    // and the variance (divisor ACount) and mean square of its lengths over
    // ACount replicates.
    static void BranchStatistics(double ALength, double AVariance, double AMeanSq, int ACount,
                                 double &ASE, double &AConfidence);
    // A stopped test shows nothing, so its replicates are not offered for keeping.
    int CompletedReplicates() const override { return -1; }

protected:
    void BuildRealTree() override;
    void RunReplicates() override;
};
