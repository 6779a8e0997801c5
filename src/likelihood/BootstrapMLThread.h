#pragma once

#include "likelihood/MLSearchThread.h"
#include "likelihood/SubstitutionModel.h"

#include <atomic>
#include <random>
#include <vector>

class TPartitionList;
class TRan1Generator;

// The bootstrap test of a maximum-likelihood tree. The tree of the analysed
// data is found first (the search, or the optimisation of a user tree);
// then each of NoOfBootReps replicates resamples the sites as integer
// weights, re-estimates the model's values from the sequences under those
// weights, searches a tree from a new initial tree and adds its partitions
// to PartitionList. At the end the partition list prepares its bootstrap
// text and the analyzer gets the tree and model of the analysed data back.
//
// Replicate r draws its weights (and breaks its initial tree's ties) with
// generator r, seeded in replicate order from the process-wide generator
// when the replicates begin, and the search does not depend on the number
// of threads, so the supports depend on the seed alone.
//
// A stop during the replicates keeps the replicates completed so far: the
// partition text is built from them, with their number (not NoOfBootReps)
// as the denominator, and the run keeps its result unless the user, asked
// whether to use them, said no. The replicate settings (search level 1, 10
// iterations, Delta 0.001) are taken back afterwards, so later work on the
// analyzer is not loosened by the bootstrap.
class TBootstrapMLThread : public TMLTreeThread
{
    Q_OBJECT
public:
    // AAnalyzer: an analyzer made by the caller (used as it is, without an
    // analysis record), or nullptr to build one from the record.
    explicit TBootstrapMLThread(std::unique_ptr<TMLTreeAnalyzer> AAnalyzer,
                                QObject *AParent = nullptr);
    ~TBootstrapMLThread() override;

    // Set before Start.
    int NoOfBootReps = 0;
    TPartitionList *PartitionList = nullptr; // not owned

    // Index (from 0) of the replicate being computed.
    int CurrentRep() const { return FCurrentRep.load(); }
    int CompletedReplicates() const override;
    void ForgetAnalyzer() override;
    bool KeepsResultAfterStop() const override;
    // Entry s (1..sites) is how often site s was drawn in the current
    // replicate; entry 0 is 0.
    const TSiteWeights &BootWeights() const { return FBootWeights; }

    // Weights[0..N] := 0, then N draws of a site in 1..N with AGenerator
    // (its 32-bit output times N, shifted right by 32 bits).
    static void ResampleSites(TSiteWeights &AWeights, int N, std::mt19937 &AGenerator);

    // For tests: called in the worker after each completed replicate with
    // its index, before the next one starts.
    std::function<void(int ARep)> OnReplicateDone;

protected:
    bool Initialize() override;
    void Search() override;

private:
    // The thread's progress path on a given analyzer.
    void ConnectAnalyzer();
    // The analyzer and its model no longer refer to this thread.
    void DisconnectAnalyzer();
    // Status row of a replicate search.
    bool ReplicateSearchProgress(int APercent, const QString &AStatus);
    // The bar's percent once ADone replicates are done.
    int PercentOfRun(int ADone) const;
    // The analysed data's search: its percent goes to the status row, the
    // bar stays at 0, so that the replicates' bar never runs backwards.
    bool AnalysedDataSearchProgress(int APercent, const QString &AStatus);

    std::atomic<int> FCurrentRep{0};
    // Guards the partition list and the count against Stop's reading.
    mutable std::mutex FCountLock;
    std::atomic<int> FCompleted{0};
    TSiteWeights FBootWeights;
    // While the tree of the analysed data is searched (the worker's own).
    bool FSearchingAnalysedData = false;
};
