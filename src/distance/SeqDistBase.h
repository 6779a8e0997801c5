#pragma once

#include "datamodel/DistPack.h"
#include "foundation/VexaMatrix.h"
#include "foundation/VexaRandom.h"

#include <QString>
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class IDistProgress;
class TPairWorkerTeam;
struct TCompositionScratch;

// The method options an engine copies from the distance options record.
struct TDistOptions
{
    TDistType ComputationType = gdPairwise;
    TDistType DistModel = gdNone;
    TDistType DistCorrection = gdNone;
    TDistType DistComponent = gdNone;
    TDistType VarType = gdNone;
    bool IsGamma = false;
    bool IsHetero = false;
    double GammaParameter = 0.0; // read only with IsGamma; 0 stands for 5000
    int BootReps = 0;
    int RandSeed = 1;
    bool DisparityIndexTest = false;
    bool DisparityIndex = false;
    bool CompositionDistance = false;
    TDistType SelectionTestType = gdNone; // codon methods
    double InaRValue = -1.0;              // Ina's method
};

TDistOptions DistOptionsFromPack(const TDistPack &APack);

// Base of the distance engines: the options, the sequences and groups of
// the caller, the caller's output arrays, the loops over all pairs (run on
// several threads, with a result that does not depend on their number),
// the failure protocol of a pair, progress and stop, group averages and
// bootstrap variances. A subclass supplies the distance of one pair.
//
// Matrices are lower triangles: the value of sequences i and j, j < i, is
// at [i][j]; only cells with column < row are written.
class TSeqDistBase
{
public:
    using TCodeSequence = std::vector<std::uint8_t>;
    static constexpr double InvalidDist = -214748364.0;

    TSeqDistBase();
    virtual ~TSeqDistBase();
    TSeqDistBase(const TSeqDistBase &) = delete;
    TSeqDistBase &operator=(const TSeqDistBase &) = delete;

    // Keeps the record (not owned) and copies its options; the bootstrap
    // reads its replicate count and seed again when it starts.
    void SetDistPack(const TDistPack *APack);
    void SetDistOptions(const TDistOptions &AOptions);
    void SetRuntimeProgress(IDistProgress *AProgress);
    // The stop request (not owned); null: the engine never stops on request.
    void SetStopButton(const std::atomic<bool> *AStop) { FStopButton = AStop; }

    // The coded sequences (not owned), one per taxon, each ANoOfSites long.
    void SetSequences(const std::vector<TCodeSequence> *ASequences) { FSequences = ASequences; }
    void SetNoOfSites(int ANoOfSites) { FNoOfSites = ANoOfSites; }
    // Group index 0..ANoOfGps-1 of each sequence (not owned).
    void SetGroups(int ANoOfGps, const std::vector<int> *AGpId);
    void SetAbortOnFailure(bool AValue) { FAbortOnFailure = AValue; }
    void SetShowProgress(bool AValue) { FShowProgress = AValue; }
    // Site weights: site k counts ATable[k] times; empty: every site once.
    void SetFreqTable(std::vector<int> ATable);
    // Worker threads of the pair loops, the calling thread included; 0 = one per processor.
    void SetNoOfThreads(int ACount) { FNoOfThreads = ACount; }

    // The caller's output arrays (not owned); null when not wanted.
    void SetDistMatrix(TDoubleMatrix *M) { FDistMat = M; }
    void SetVarMatrix(TDoubleMatrix *M) { FVarMat = M; }
    void SetBetweenGroupMeans(TDoubleMatrix *M) { FBetweenGpMeans = M; }
    void SetBetweenGroupVars(TDoubleMatrix *M) { FBetweenGpVars = M; }
    void SetWithinGroupMeans(std::vector<double> *A) { FWithinGpMeans = A; }
    void SetWithinGroupVars(std::vector<double> *A) { FWithinGpVars = A; }
    void SetOverallMean(double *P) { FOverallMean = P; }
    void SetOverallVar(double *P) { FOverallVar = P; }

    // Raise EVexaError on failure; true when done.
    virtual bool ComputeDistances();
    virtual bool ComputeDistancesSE();

    // One pair, j < i: sets PairDist and PairVar; a pair that cannot be
    // computed gets the failure value and raises its error.
    void ComputeDistanceOfPair(int I, int J);
    // Fills the lower triangle of M by an all-pairs estimation.
    virtual void ComputeDistanceMatrix(TDoubleMatrix &M, bool AFinal) = 0;

    // Copies the set-up of ASource (sequences, options and groups shared);
    // not the outputs, the progress object, the stop request or work arrays.
    void Assign(const TSeqDistBase &ASource);
    // A new engine of the same kind with this one's set-up (Assign), for
    // workers that compute replicates on their own; null for a kind that
    // cannot be copied.
    virtual std::unique_ptr<TSeqDistBase> NewCopy() const { return nullptr; }
    // The site weights; empty when every site counts once.
    const std::vector<int> &FreqTable() const { return FFreqTable; }
    const std::vector<TCodeSequence> *Sequences() const { return FSequences; }

    void CheckBasicInfo() const;
    void CheckFreqTable() const;
    void CheckGroupInfo();
    void CheckOutputArrays() const;

    double DeltaVariance(const std::vector<double> &AValues) const;

    double PairDist() const { return FPairDist; }
    double PairVar() const { return FPairVar; }
    int FailedSeqA() const { return FFailedSeqA; }
    int FailedSeqB() const { return FFailedSeqB; }
    const TDistOptions &Options() const { return FOptions; }
    double GammaPara() const { return FGammaPara; }
    double InvGammaPara() const { return FInvGammaPara; }
    int NoOfSeqs() const { return FSequences ? static_cast<int>(FSequences->size()) : 0; }
    int NoOfSites() const { return FNoOfSites; }
    // k1, k2, piA, piT, piC, piG of the last all-pairs estimation.
    std::array<double, 6> CompositeEstimates() const { return {Fk1, Fk2, FPiA, FPiT, FPiC, FPiG}; }
    // Mean and variance over the replicates of k1, k2, piA, piT, piC, piG.
    const std::array<double, 6> &ParamMeans() const { return FParamMeans; }
    const std::array<double, 6> &ParamVars() const { return FParamVars; }

protected:
    // The outcome of one pair; D and V start as the failure value.
    struct TPairResult
    {
        double D = InvalidDist;
        double V = InvalidDist;
        int ErrorCode = 0;
        QString ErrorMessage;
        TRan1Generator *Random = nullptr; // the pair's own stream, when UsesPairRandom
        // Given to the calling thread's pairs, whose window (and its Stop)
        // is looked at only while it reports: a pair that takes long calls
        // it between its steps.
        const std::function<void()> *Report = nullptr;
    };
    // The distance of pair (I, J), J < I. Called from several threads at
    // once: reads only the set-up and the prepared data. Returns false with
    // ErrorCode and ErrorMessage set when the pair cannot be computed.
    virtual bool ComputePair(int I, int J, TPairResult &AResult) const = 0;
    // Called once before the pair passes of a computation.
    virtual void PrepareComputation() {}
    // Called when a computation ends, also by an error.
    virtual void ReleaseComputation() {}
    // True when pairs need their own random stream (Monte Carlo tests).
    virtual bool UsesPairRandom() const { return false; }
    // The user's stop request; any thread may ask. A long pair computation
    // asks now and then and, once it is raised, returns false: the pair loop
    // then ends as stopped.
    bool StopRequested() const;

    const std::uint8_t *Sequence(int I) const
    {
        return (*FSequences)[static_cast<std::size_t>(I)].data();
    }
    // Null when every site counts once.
    const int *Weights() const { return FFreqTable.empty() ? nullptr : FFreqTable.data(); }
    int NoOfScannedSites() const { return FFreqTable.empty() ? FNoOfSites : FFreqTableLength; }

    // The composition measure that the component selects, over the scanned sites
    // (CompositionMeasures.h).
    double CompositionDistance(int K, const std::uint8_t *ASeq1, const std::uint8_t *ASeq2,
                               std::uint8_t AGapCode, TCompositionScratch &AScratch) const;

    // Whether the options ask for a composition measure, the disparity
    // index or its test; AAnyModel: whatever the model (else only with the
    // number of differences, or the allele-frequency code).
    bool IsCompositionMethod(bool AAnyModel = false) const;
    bool IsDisparityTest(bool AAnyModel = false) const;
    // The distance of such a method from the pair's differences ANd over
    // its ALength compared sites (ANd > 0 reaches the composition counts).
    bool CompositionPair(int I, int J, double ANd, double ALength, int ANoOfStates,
                         std::uint8_t AGapCode, TPairResult &AResult, bool AAnyModel = false) const;

    // For all-pairs estimations: runs AJob(i) for every row i = 1 .. n-1 on
    // the computation's worker threads, rows handed out in increasing order;
    // a job may write only what belongs to its row. With AProgress the gauge
    // moves by the pairs of the finished rows, at most every 150 ms, when
    // progress is shown. A raised stop ends the pass with EVexaStopped.
    void RunRows(const std::function<void(int ARow)> &AJob, bool AProgress);
    // The "Status" row and the gauge, only when progress is shown.
    void ReportStatus(const QString &AValue);
    void ReportPercent(int APercent);
    bool IsAbortOnFailure() const { return FAbortOnFailure; }
    // While one lives, the steps of a computation report neither status nor
    // percent of their own (a bootstrap replicate within the whole run).
    class TQuietSteps
    {
    public:
        explicit TQuietSteps(TSeqDistBase &AEngine)
            : FEngine(AEngine), FWas(std::exchange(AEngine.FQuietSteps, true))
        {
        }
        ~TQuietSteps() { FEngine.FQuietSteps = FWas; }
        TQuietSteps(const TQuietSteps &) = delete;
        TQuietSteps &operator=(const TQuietSteps &) = delete;

    private:
        TSeqDistBase &FEngine;
        bool FWas;
    };

    // Estimates of an all-pairs estimation, set by ComputeDistanceMatrix.
    double Fk1 = 0.0, Fk2 = 0.0, FPiA = 0.0, FPiG = 0.0, FPiC = 0.0, FPiT = 0.0, FPiR = 0.0,
           FPiY = 0.0;

private:
    struct TPassProgress;
    struct TComputationScope;
    void ApplyOptions(const TDistOptions &AOptions);
    void CheckAll();
    void PreparePairStreams();
    [[noreturn]] void RaiseUserStop() const;
    void ReportProgress(int APercent);
    void IncrementProgress(double AUnits);
    // One pass over all pairs into AOut (and AVarOut when given), on the
    // worker threads; applies the failure protocol.
    // ADeveloperMayAccept: in developer mode a failure with abort-on-failure
    // asks whether every failed distance becomes 10.0 instead of ending.
    void RunPairPass(TDoubleMatrix &AOut, TDoubleMatrix *AVarOut, TPassProgress &AProgress,
                     bool ADeveloperMayAccept = false);
    void RunPairLoop();
    void RunGroupOrBootstrap(bool AByMatrix);
    // The values of the component from the pass matrix, flattened.
    void ComputeGroupAverages(const TDoubleMatrix &APass, std::vector<double> &AValues) const;
    int NoOfOutputCells() const;
    void StoreMeans(const std::vector<double> &AValues);
    void StoreVariances(const std::vector<double> &AVars);
    void StoreCells(const std::vector<double> &AValues, TDoubleMatrix *APairs,
                    std::vector<double> *AWithin, TDoubleMatrix *ABetween, double *AOverall) const;
    int EffectiveThreads() const;
    // The computation's team, or a new one held by AOwn for a pass outside a computation.
    TPairWorkerTeam *PassTeam(std::unique_ptr<TPairWorkerTeam> &AOwn);

    const std::vector<TCodeSequence> *FSequences = nullptr;
    int FNoOfSites = 0;
    const TDistPack *FDistPack = nullptr;
    TDistOptions FOptions;
    int FNoOfGps = 0;
    const std::vector<int> *FGpId = nullptr;
    std::vector<int> FGpSize;
    bool FAbortOnFailure = true;
    bool FShowProgress = true;
    bool FQuietSteps = false;
    std::vector<int> FFreqTable;
    int FFreqTableLength = 0;
    int FNoOfThreads = 0;

    TDoubleMatrix *FDistMat = nullptr;
    TDoubleMatrix *FVarMat = nullptr;
    TDoubleMatrix *FBetweenGpMeans = nullptr;
    TDoubleMatrix *FBetweenGpVars = nullptr;
    std::vector<double> *FWithinGpMeans = nullptr;
    std::vector<double> *FWithinGpVars = nullptr;
    double *FOverallMean = nullptr;
    double *FOverallVar = nullptr;

    IDistProgress *FRuntimeProgress = nullptr;
    const std::atomic<bool> *FStopButton = nullptr;
    std::atomic<bool> FStopAnswered{false};
    int FPercent = 0;
    double FProgressStep = 1.0;
    double FProgressCount = 0.0;

    int FFailedSeqA = -1;
    int FFailedSeqB = -1;
    double FGammaPara = -1.0;
    double FInvGammaPara = -1.0;
    double FPairDist = 0.0;
    double FPairVar = 0.0;
    std::array<double, 6> FParamMeans{};
    std::array<double, 6> FParamVars{};
    TDoubleMatrix FRepDistMat;
    // Per row, the generator the row's pair streams are seeded from (Monte Carlo tests only).
    std::vector<TRan1Generator> FRowStreams;
    std::unique_ptr<TPairWorkerTeam> FTeam; // during a computation
};
