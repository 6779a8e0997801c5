#pragma once

#include "likelihood/MLTree.h"
#include "likelihood/SubstitutionModel.h"

#include <QStringList>

#include <atomic>
#include <memory>
#include <vector>

class TTreeData;

// The evolutionary probability of a state at a site of a focal species
// (taxon 0): the focal species' predicted state probabilities from the other
// species, averaged over a series of trees from which its closest relatives
// are removed step by step, each tree weighted by the time that the
// sequences without a gap at the site span in it.

// The time spanned in ADatree (taxa named by ANames, in node order) by the
// taxa not in AGapped: 0 when fewer than two remain, the whole tree's length
// without gaps, else the length of what remains once the gapped tips are
// pruned.
double EpUngappedTime(const TTreeData &ADatree, const QStringList &ANames,
                      const QStringList &AGapped);

// [tree][site] ungapped times of every divergence-time tree; ATaxaLists[k]
// names tree k's taxa (entry 0 the full tree's, in the order of ASeqs). Only
// "-" counts as a gap; a site with the gap pattern of the last gapped site
// reuses its time. AProgress, when set, gets (percent, status) per tree and
// a true answer raises EVexaStopped.
std::vector<std::vector<double>>
EpUngappedTimes(const std::vector<std::unique_ptr<TTreeData>> &ADatrees,
                const std::vector<QStringList> &ATaxaLists, const QStringList &ASeqs,
                const TMLProgressEvent &AProgress = {});

// [site][tree] weights: each site's times divided by their sum; a row whose
// sum is not above 1e-7 keeps its raw times.
std::vector<std::vector<double>> EpWeights(const std::vector<std::vector<double>> &AUngappedTimes,
                                           int ANoOfSites);

// [state][site] the weighted state probabilities over the trees of
// AStateProbs ([tree][site][state], states sorted by name); a site whose
// weights add up to nothing keeps the unweighted sum (0 when all are 0).
std::vector<std::vector<double>> EpWeightedValues(const TAncStateRecArrayArrayArray &AStateProbs,
                                                  const std::vector<std::vector<double>> &AWeights,
                                                  int ANoOfStates, int ANoOfSites);

// One ML fit (branch lengths and model parameters) per pruned tree, with
// the focal species' predicted state probabilities of each. It runs on the
// EP worker, which only waits for it while it works. A stop raises
// EVexaStopped; a failed fit raises EVexaError "An error occurred when
// analyzing pruned trees: " and the reason.
class TCalcPosteriorProbsThread
{
public:
    // APrunedTrees[i] holds the taxa ATaxaLists[i]; ANames and ASeqs are the
    // full tree's taxa and sequences; every fit copies AModel's class and
    // rate settings. None of these is owned; all must outlive Execute.
    TCalcPosteriorProbsThread(const std::vector<std::unique_ptr<TTreeData>> &APrunedTrees,
                              const std::vector<QStringList> &ATaxaLists, const QStringList &ANames,
                              const QStringList &ASeqs, const TGammaRateVariationModel &AModel);

    // (percent of the series, status); true asks to stop.
    TMLProgressEvent OnStatus;
    // (percent of the current fit, status); true asks to stop.
    TMLProgressEvent OnFitProgress;
    const std::atomic<bool> *StopFlag = nullptr;
    int NoOfThreads = 1;

    void Execute();

    // [tree][site][state], states sorted by name ("*" marks the focal species' own states).
    TAncStateRecArrayArrayArray StateProbs;
    // One per pruned tree, outgroup members marked as in the pruned tree.
    std::vector<std::unique_ptr<TTreeData>> FittedTrees;

private:
    bool StopAsked(int APercent, const QString &AStatus) const;
    void FitTree(size_t i);

    const std::vector<std::unique_ptr<TTreeData>> &FPrunedTrees;
    const std::vector<QStringList> &FTaxaLists;
    const QStringList &FNames, &FSeqs;
    const TGammaRateVariationModel &FModel;
};

// The whole computation on one rooted tree: the pruned tree series, one ML
// fit (branch lengths and model parameters) per tree with the focal
// species' predicted states, the RelTime tree of every fit, the ungapped
// times, the weights and the values. A stop (StopFlag or OnStatus) raises
// EVexaStopped, a failure EVexaError; the results are complete only when
// Compute returns.
class TEpComputer
{
public:
    // ATree: rooted, its taxa named by ANames in the order of ASeqs, the
    // focal species first. AModel: the model whose class and rate settings
    // every fit copies (its parameters are set from each tree's sequences).
    // AOutgroup: the taxa of the group "outgroup".
    TEpComputer(const TTreeData &ATree, const QStringList &ANames, const QStringList &ASeqs,
                std::unique_ptr<TGammaRateVariationModel> AModel, const QStringList &AOutgroup,
                double AMaxRateRatio);
    ~TEpComputer();
    TEpComputer(const TEpComputer &) = delete;
    TEpComputer &operator=(const TEpComputer &) = delete;

    // (percent, status) of the run; true asks to stop.
    TMLProgressEvent OnStatus;
    // (percent, status) of the current pruned tree's fit; true asks to stop.
    TMLProgressEvent OnFitProgress;
    const std::atomic<bool> *StopFlag = nullptr;
    int NoOfThreads = 1;

    void Compute();

    int NoOfStates() const { return FNoOfStates; }
    int NoOfSites() const;
    // [state][site]
    const std::vector<std::vector<double>> &EpValues() const { return FEpValues; }
    // [tree][site][state], states sorted by name ("*" marks the focal species' own states).
    const TAncStateRecArrayArrayArray &StateProbs() const { return FStateProbs; }
    const std::vector<QStringList> &TaxaLists() const { return FTaxaLists; }
    const QStringList &NewickList() const { return FNewickList; }
    const std::vector<std::unique_ptr<TTreeData>> &Datrees() const { return FDatrees; }
    const std::vector<std::vector<double>> &Weights() const { return FWeights; }

private:
    void CheckStop(int APercent, const QString &AStatus);
    void PruneTree();
    void ComputeDatrees();

    std::unique_ptr<TTreeData> FTree;
    QStringList FNames, FSeqs, FOutgroup;
    std::unique_ptr<TGammaRateVariationModel> FModel;
    double FMaxRateRatio;
    int FNoOfStates;
    std::vector<std::unique_ptr<TTreeData>> FPrunedTrees, FFittedTrees, FDatrees;
    QStringList FNewickList;
    std::vector<QStringList> FTaxaLists;
    TAncStateRecArrayArrayArray FStateProbs;
    std::vector<std::vector<double>> FUngappedTimes, FWeights, FEpValues;
};
