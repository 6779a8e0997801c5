#pragma once

#include "treesearch/TreeSearchThread.h"

#include <QByteArray>
#include <memory>
#include <vector>

class TMPTree;
class TParsimBootstrap;
class TPartitionList;
class TTreeList;

// One heuristic maximum-parsimony search on a worker thread; its trees go
// into TreeList (not owned). A stopped search leaves TreeList as it was.
class TMPTreeSearchThread : public TTreeSearchThread
{
    Q_OBJECT
public:
    // AStateWidth 8: one byte of nucleotide code per site; else 32-bit cells.
    TMPTreeSearchThread(TTreeList *ATreeList, const std::vector<QByteArray> &ASeqList,
                        int ANoOfSites, int AStateWidth, QObject *AParent = nullptr);
    ~TMPTreeSearchThread() override;

    std::unique_ptr<TMPTree> Engine;
    TTreeList *TreeList;
    QString SearchStatus;

    void SetMaxNoOfTrees(int AValue);
    void SetRandomAddReps(int AValue);
    void SetSearchLevel(int AValue);
    void SetIsTBR(bool AValue);
    int NoOfTrees() const;
    virtual int TreeLength() const;

    // Worker: the engine's report; true once the search should stop.
    virtual bool OnSearchProgress(int APercent, const QString &AStatus);

protected:
    void Search() override;
    bool DoOnProgress() override;
};

// The MP bootstrap: the full data is searched first (its trees are the
// result); then each replicate resamples all sites and searches the
// informative ones with its weights, on NoOfThreads engines (this thread's
// included), every engine with the analysis's settings and one kept tree
// from one random-addition start. Replicate r draws from generator r,
// seeded in order from the process-wide generator, and the replicates are
// merged in their order, so the supports depend on the seed alone. A stop
// ends the run cancelled with the completed replicates summarised (a
// replicate cut short adds nothing).
class TBootstrapMPTreeSearchThread : public TMPTreeSearchThread
{
    Q_OBJECT
public:
    TBootstrapMPTreeSearchThread(TTreeList *ATreeList, const std::vector<QByteArray> &ASeqList,
                                 int ANoOfSites, int AStateWidth, int ANoOfThreads, int AMemPercent,
                                 QObject *AParent = nullptr);
    ~TBootstrapMPTreeSearchThread() override;

    TPartitionList *BootParts = nullptr; // not owned
    int NoOfBootReps = 0;
    int NoOfThreads() const { return FNoOfThreads; }
    int RepsIssued() const;
    int CompletedReplicates() const override;
    bool CompletedAllReplicates() const;
    // The length of the tree of the full data, not of the last replicate.
    int TreeLength() const override;

    bool OnSearchProgress(int APercent, const QString &AStatus) override;

protected:
    void Execute() override;
    bool DoOnProgress() override;

private:
    void RunReplicates(TMPTree &AEngine, bool AIsMaster);

    std::vector<QByteArray> FSeqList;
    int FFullDataLength = -1;
    int FNoOfThreads = 1;
    std::unique_ptr<TParsimBootstrap> FBoot;
    std::atomic<bool> FReplicating{false};
};
