#pragma once

#include "likelihood/MLTreeSearchOnNodeThread.h"
#include "likelihood/SubstitutionModel.h"

#include <QElapsedTimer>

#include <atomic>
#include <memory>
#include <vector>

class TMLTreeAnalyzer;
class TMLTree;
class TWorkerTeam;

// The maximum-likelihood heuristic search on an analyzer: the analyzer makes
// and optimises the initial tree, then each iteration has NoOfThreads
// workers visit every node once (nodes handed out one at a time, taxa
// first), collects the improving rearrangements they recorded, applies the
// compatible ones in order of gain and refreshes the likelihoods; records
// gaining less than a thousandth are not applied. The iterations end when one
// changes nothing or gains less than Delta (when the branch-swap filter
// held moves back, once more without it; then the few trials that fell
// just short are tried with every branch length optimised, and the search
// goes on after the first that gains), or after MaxIter; a last
// optimisation of branch lengths and parameters follows unless the model
// carries site weights (a bootstrap replicate).
//
// No iteration lowers the log likelihood: when the records applied together
// lower it, the tree goes back to its state before the iteration and only
// the best record is applied, and when even that lowers it the iteration
// is undone and the search ends.
//
// The result does not depend on the number of threads: a visit reads only
// the tree as it was at the iteration's start, and records are collected in
// node order before they are sorted.
//
// A stop (OnProgress answering true, or the analyzer's StopFlag) ends the
// search after the node being visited: the tree is then that of the last
// complete iteration, Canceled is set and the last optimisation skipped.
class TMLTreeSearch
{
public:
    explicit TMLTreeSearch(TMLTreeAnalyzer &AAnalyzer);
    ~TMLTreeSearch();
    TMLTreeSearch(const TMLTreeSearch &) = delete;
    TMLTreeSearch &operator=(const TMLTreeSearch &) = delete;

    // The whole search; true when it ran to its end (false when stopped or
    // when the initial tree could not be made or optimised).
    bool Search();

    // One iteration on the analyzer's current likelihood tree (its upper
    // blocks are refreshed first): visits, collection and application.
    // Returns the number of records applied; for the search and its tests.
    int Iterate();

    // Applies the compatible records (sorted, largest gain first) to the
    // tree; returns how many were applied. The tree's LogL never falls.
    int ApplySwaps(TSwapList &ASwaps);

    // Percent of the nodes (root excepted) whose last visit found nothing.
    int GetProgressPercent() const;
    // Throttled report to OnProgress (every 150 ms, none when quiet);
    // true asks to stop.
    bool SearchProgress(int APercent, const QString &AStatus);

    // Progress and stop: (percent, status) -> true to stop.
    TMLProgressEvent OnProgress;
    bool QuietProgress = false;
    bool Canceled = false;
    // Iterations run in the last Search, and the tree's LogL after each
    // (before the last optimisation), for tests of the never-falling rule.
    int Iterations = 0;
    std::vector<double> IterationLogL;
    // Records applied in each iteration; the fallback to the single best
    // record and a fully undone iteration are counted apart.
    std::vector<int> AppliedPerIteration;
    int Fallbacks = 0;
    int UndoneIterations = 0;

private:
    bool ApplySwap(TSwapData &ARecord);
    void Refresh();
    void PrepareWorkers();
    // The analyzer's filter, or none in an iteration that tries every move.
    double BranchSwapFilter() const;
    // The best trials of the last iteration that fell just short, each
    // applied with every branch length optimised; keeps the first that
    // raises the log likelihood and answers whether one did.
    bool TryNearMisses();

    TMLTreeAnalyzer &FAnalyzer;
    TMLTree *FTree = nullptr;
    int FNoOfThreads = 1;
    std::unique_ptr<TWorkerTeam> FTeam;
    std::vector<std::unique_ptr<TMLTreeSearchOnNodeThread>> FWorkers;
    std::vector<std::unique_ptr<std::atomic<bool>>> FStable;
    QElapsedTimer FLastReport;
    bool FReported = false;
    bool FOpenFilter = false;
    TSwapList FNearMisses;
};
