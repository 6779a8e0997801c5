#pragma once

#include "datamodel/AnalysisInfo.h"
#include "likelihood/SubstitutionModel.h"

#include <QDateTime>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class TMLTree;
struct TAncStateRec;
class TModelInfo;
class TRan1Generator;
class TSessionReader;
class TSessionWriter;
class TTreeData;

// The model-test records of an analyzer, in test order; owns its records.
class TModelInfoList
{
public:
    TModelInfoList();
    ~TModelInfoList();
    TModelInfoList(const TModelInfoList &) = delete;
    TModelInfoList &operator=(const TModelInfoList &) = delete;

    int Count() const { return int(FItems.size()); }
    TModelInfo *GetItems(int i) const { return FItems[size_t(i)].get(); }
    void Add(std::unique_ptr<TModelInfo> AInfo);
    void Clear();
    // Appends a copy of every record of ASource (the list is not cleared).
    void Assign(const TModelInfoList &ASource);

private:
    std::vector<std::unique_ptr<TModelInfo>> FItems;
};

// Progress of the model test: (percent, row name, row value) -> true to stop.
using TModelTestProgressEvent =
    std::function<bool(int APercent, const QString &AName, const QString &AValue)>;

// Gains in log likelihood below which one more full round of branch
// lengths and parameters is not worth its time: for a tree that is a
// result (a user tree, the search's last tree), and for the start of a
// search, whose rearrangements move the tree much further anyway.
constexpr double MLSettledRoundTolerance = 0.01;
constexpr double MLSearchStartRoundTolerance = 1.0;

// Sets a likelihood tree's RoundTolerance for one optimisation; the tree's
// own comes back when the scope ends.
class TMLRoundToleranceScope
{
public:
    TMLRoundToleranceScope(TMLTree &ATree, double ATolerance);
    ~TMLRoundToleranceScope();
    TMLRoundToleranceScope(const TMLRoundToleranceScope &) = delete;
    TMLRoundToleranceScope &operator=(const TMLRoundToleranceScope &) = delete;

private:
    TMLTree &FTree;
    double FKept;
};

// The divergence-time values a finished analysis keeps in its session record:
// per node of the RelTime computer Rate, Vh, Vb, Vr, Height, MaxH, MinH, and
// the computer's four time scalars.
struct TMLDatreeValues
{
    struct TNode
    {
        double Rate = 0.0, Vh = 0.0, Vb = 0.0, Vr = 0.0, Height = 0.0, MaxH = 0.0, MinH = 0.0;
        bool operator==(const TNode &) const = default;
    };
    std::vector<TNode> Nodes;
    double TimeFactor = 0.0, TimeOffset = 0.0, MaxTimeFactor = 0.0, MinTimeFactor = 0.0;
    bool operator==(const TMLDatreeValues &) const = default;
};

// The object one maximum-likelihood analysis runs on: the aligned sequences,
// the current topology with branch lengths (InitTree), the substitution model
// and, once initialised, the likelihood tree built from them; the model-test
// records; and the settings the search and the clock steps read.
//
// Steps run in the order Initialize, an optimisation, then optional further
// steps; with no initial tree every step does nothing. A stop asked for
// through CheckCancel raises EVexaStopped out of the running step.
// One thread uses an analyzer at a time.
class TMLTreeAnalyzer : public IRecordEngine
{
public:
    // An empty analyzer (no sequences, tree or model): the session reader's.
    TMLTreeAnalyzer();
    // Takes the sequences, the tree (or nullptr) and the model. Raises
    // EVexaError when the sequences cannot carry an ML analysis or the tree's
    // taxa do not match them.
    TMLTreeAnalyzer(const QStringList &ASeqs, std::unique_ptr<TTreeData> AInitTree,
                    std::unique_ptr<TGammaRateVariationModel> AModel);
    ~TMLTreeAnalyzer() override;
    TMLTreeAnalyzer(const TMLTreeAnalyzer &) = delete;
    TMLTreeAnalyzer &operator=(const TMLTreeAnalyzer &) = delete;

    // Independent copies of ASource's contents (not the events, the progress
    // path, the node heights or the times).
    void Assign(const TMLTreeAnalyzer &ASource);
    std::unique_ptr<IRecordEngine> CopyForRecord(const TAnalysisInfo &ACopy) const override;

    // ---- Settings and accessors ----------------------------------------------
    // Capped at the number of logical processors.
    void SetNoOfThreads(int N);
    int GetNoOfThreads() const { return NoOfThreads; }
    // Both reach the model's and the likelihood tree's optimisers too.
    void SetMaxIter(int N);
    void SetDelta(double X);
    bool HasInitialTree() const { return InitTree != nullptr; }
    bool GetIsUserTree() const { return IsUserTree; }
    const QStringList &GetSeqs() const { return Seqs; }
    TGammaRateVariationModel *GetModel() const { return Model.get(); }
    TMLTree *GetMLTree() const { return MLTree.get(); }
    TTreeData *GetInitTree() const { return InitTree.get(); }
    int GetNoOfSeqs() const { return int(Seqs.size()); }
    int GetNoOfSites() const;
    // The likelihood tree's LogL; 0 without a tree.
    double GetLogLikelihood() const;
    void GetTreeData(TTreeData &ATree) const;
    // Ignores a tree of another taxon count; makes initial branch lengths
    // when the tree's lengths add up to nothing.
    void SetInitTree(std::unique_ptr<TTreeData> ATree);

    // ---- Analysis steps --------------------------------------------------------
    void Initialize();
    void Optimize();
    void OptimizeBLens();
    void OptimizeParams();
    // Asks StopFlag and CheckCancel; a stop sets IsCanceled and raises EVexaStopped.
    void CheckAbort();
    // The stop event of the likelihood trees this analyzer makes: StopFlag,
    // then CheckCancel (a stop sets IsCanceled); none when neither is set.
    TMLProgressEvent TreeStopEvent();
    // Whether a stop was asked, through StopFlag, CheckCancel or OnProgress
    // (then IsCanceled is set); for the long passes that report nothing.
    bool StopAsked();

    // Completes a model record: log likelihood, parameter count, AICc, BIC
    // and the normalised rate matrix.
    void GetModelInfo(TModelInfo &AInfo) const;
    static void ModelInfoFromTree(TModelInfo &AInfo, const TMLTree &ATree);

    // ---- Initial tree and branch lengths ---------------------------------------
    // Method codes: 0 NJ, 1 BIONJ, 2 ME, 3 MP, 4 by data size; others make nothing.
    void MakeInitialTree(int AMethod);
    bool MakeInitialMPTree();
    void MakeInitialBLens();
    // False when stopped at one of its progress checks or in the optimisation.
    bool OptimizeInitialTree(bool AMakeTree);

    // ---- Tree search -------------------------------------------------------------
    // The whole ML heuristic search on this analyzer (a new initial tree when
    // ADropInitialTree or none is set), on NoOfThreads workers, blocking the
    // caller. Reports to AProgress when given (quietly, asking only whether
    // to stop, when StartTime and EndTime are less than 20000 ms apart),
    // otherwise to OnProgress. True unless stopped, unfinished or out of
    // memory (then LastError says so); a stopped search leaves the tree of
    // its last complete iteration.
    bool SearchMLTree(bool ADropInitialTree, const TMLProgressEvent &AProgress = {});
    int LastSearchIterations = 0;

    // ---- Model selection ---------------------------------------------------------
    // Fits the 24 nucleotide or 56 amino-acid models to one NJ tree on up to
    // AMaxThreads workers; ModelInfoList then holds one record per model in
    // test order, and IsCanceled tells whether the test was stopped (the
    // records are then cleared).
    void TestDNAModels(int AMaxThreads);
    // The tree every model is fitted on: NJ on p-distances.
    std::unique_ptr<TTreeData> MakeModelTestTree(bool AProtein);
    void TestProteinModels(int AMaxThreads);

    // ---- Results ---------------------------------------------------------------
    // Every result operation reads the likelihood tree and raises EVexaError
    // without one. Sites are 1..NoOfSites, nodes the likelihood tree's
    // indices; an invalid node or site answers false with zero
    // probabilities, the root leaves the records untouched (TMLTree).
    // Refreshes every upper partial likelihood and LogL; returns LogL.
    double ComputeUpperLikelihoods();
    // The posterior weights of the rate categories and the invariant class.
    bool GetRateProbsAtSite(int ASite, std::vector<double> &AProbs) const;
    bool GetAncStateProbs(int ANode, int ASite, std::vector<TAncStateRec> &AStates) const;
    // The ancestral states sorted by name (A, C, G, T or A, C, D, ... Y).
    void GetSortedAncStateProbs(int ANode, int ASite, std::vector<TAncStateRec> &AStates) const;
    // One line "name=probability" per state, most probable first: six
    // decimals for ancestral, ten for predicted states (observed ones keep
    // their "*"). The lines are made whatever the answer.
    bool GetAncStateProbStrings(int ANode, int ASite, QStringList &ALines) const;
    bool GetPredictedStateProbStrings(int ANode, int ASite, QStringList &ALines) const;
    // The predicted lines sorted alphabetically, ignoring case.
    void GetPredictedStateProbStringsByName(int ANode, int ASite, QStringList &ALines) const;
    // AStates = 20 or 4 predicted states, sorted by name.
    void GetSortedPredictedStateProbs(std::vector<TAncStateRec> &AStates, int ANode,
                                      int ASite) const;
    // One sorted predicted array per site (none for an empty alignment).
    void GetPredictedStateProbsAllSites(std::vector<std::vector<TAncStateRec>> &AResult,
                                        int ANode) const;

    // ---- Divergence times (MLTreeAnalyzerDating.cpp) --------------------------------
    // The divergence-time tree of the likelihood tree rooted on its outgroup
    // into ATree (a strict clock over the ingroup when IsGlobalClock); keeps
    // the unclocked tree and model from the first call until OptimizeBLens.
    // A stop during the clock passes raises EVexaStopped afterwards.
    void MakeDatree(TTreeData &ATree, double AMaxRateRatio);
    // MakeDatree, then the result table (with sample times when there are any).
    void MakeDatreeAndExport(TTreeData &ATree, std::unique_ptr<QStringList> &ATable,
                             const QStringList &ANames, const QStringList &ALabels,
                             double AMaxRateRatio);
    // Raises EVexaError when the time constraints contradict each other.
    bool AnchorDatree(TTreeData &ATree, const std::vector<double> &AMinTimes,
                      const std::vector<double> &AMaxTimes, double AMaxRateRatio);
    void GenerateCalibratedDatreeExport(std::unique_ptr<QStringList> &ATable,
                                        const QStringList &ANames, const QStringList &ALabels,
                                        const std::vector<double> &AMinTimes,
                                        const std::vector<double> &AMaxTimes);
    void GenerateSampledDatreeExport(std::unique_ptr<QStringList> &ATable,
                                     const QStringList &ANames, const QStringList &ALabels,
                                     const std::vector<double> &ASampleTimes);
    void GenerateRelTimeDatreeExport(std::unique_ptr<QStringList> &ATable,
                                     const QStringList &ANames, const QStringList *ALabels);
    // NEXUS text of the divergence-time tree, node values in comments.
    std::unique_ptr<QStringList> ExportDatreeNexus(const QStringList &ANames,
                                                   bool AUseTimeFactor) const;

    // ---- Session record ------------------------------------------------------------
    static constexpr std::int32_t SessionPartVersion = 3;
    // Appends the record; needs a likelihood tree, a model and sequences.
    void WriteToSessionFile(TSessionWriter &F) const;
    // Rebuilds the analyzer from a record of a session of version
    // ASessionVersion; false, with the reason in LastError, for a damaged or
    // unknown record. AOutgroup: one flag per taxon, may be empty.
    bool ReadFromSessionFile(TSessionReader &F, std::int32_t ASessionVersion,
                             const std::vector<bool> &AOutgroup);
    QString LastError;

    // ---- Fields --------------------------------------------------------------------
    QStringList OtuNames;
    QString OptimizeMessage;
    TMLProgressEvent OnProgress;
    TMLProgressEvent CheckCancel;
    // The progress path of the model test (rows "Thread-%d" with the
    // model); called by several workers at once.
    TModelTestProgressEvent ModelTestProgress;
    // A stop flag the model test's workers also poll (the thread's own; not owned).
    const std::atomic<bool> *StopFlag = nullptr;
    // The available physical memory as the model test's guard reads it.
    std::function<bool(std::int64_t &ABytes)> AvailablePhysicalMemory;
    TModelInfoList ModelInfoList;
    std::unique_ptr<TTreeData> UnclockedTree;
    std::unique_ptr<TGammaRateVariationModel> UnclockedModel;
    double MLBLensFilter = 3.5;
    std::int32_t InitialTreeMethod = 4;
    std::vector<double> SampleTimes;
    std::int32_t NoOfRates = 5;
    std::int32_t SearchLevel = 2;
    std::int32_t MaxIter = 20;
    double Delta = 1e-6;
    bool IsGlobalClock = false;
    std::int32_t ClockLevel = 2;
    std::int32_t ClockResult = 0;
    bool IsCanceled = false;
    std::vector<double> NodeHeights;
    TMLDatreeValues DatreeValues;
    // Breaks ties between equal pairs of the initial tree when the model
    // carries site weights (a bootstrap replicate's own generator; not owned).
    TRan1Generator *TieGenerator = nullptr;
    QDateTime StartTime, EndTime;

private:
    void CheckSeqsForML() const;
    // The computer's node values and time factors into DatreeValues.
    void KeepDatreeValues();
    void RequireMLTree();
    bool ReadSessionRecord(TSessionReader &F, std::int32_t V, const std::vector<bool> &AOutgroup);
    void CreateMLTree();
    void RunModelTest(bool AProtein, int AMaxThreads);
    const TMLTree &ResultTree() const;
    int NoOfResultStates() const;

    QStringList Seqs;
    std::unique_ptr<TTreeData> InitTree;
    std::unique_ptr<TMLTree> MLTree;
    std::unique_ptr<TGammaRateVariationModel> Model;
    int NoOfThreads = 1;
    bool IsUserTree = false;
};

// Completes a model record from AModel's description, the number of
// sequences and the log likelihood (what GetModelInfo does for the analyzer).
// AICc is NaN when the coded characters do not exceed the parameters by two.
void CompleteModelInfo(TModelInfo &AInfo, const TGammaRateVariationModel &AModel, int ANoOfSeqs,
                       double ALogL);

// ---- Model selection, exposed for its tests ----------------------------------------

// The models of the test sets by index: nucleotides GTR, TN93, HKY, T92, K2,
// JC (0-23); amino acids Dayhoff, JTT, WAG, LG, mtREV24, cpREV, rtREV (0-55),
// each without, then with +F. Variants in each group of four: plain, +I, +G
// (ANoOfRates categories), +G+I.
std::unique_ptr<TGammaRateVariationModel> CreateModelTestModel(bool AProtein, int AIndex,
                                                               int ANoOfRates);
// The model's full description, with " + F" for amino-acid +F models.
QString ModelTestModelName(const TGammaRateVariationModel &AModel);

// The number of model-test workers: min(AMaxThreads, ANoOfModels); when the
// available memory is known and the share AMemPercent of it, less the memory
// of all models, cannot hold that many workers, as many as fit, at least one.
int ModelTestWorkerCount(int AMaxThreads, int ANoOfModels, double AMemPerWorker,
                         std::int64_t AModelMemory, const std::int64_t *AAvailable,
                         int AMemPercent);
// Bytes one model-test worker needs for ANoOfSeqs x ANoOfSites (a generous
// 20-state, 5-category estimate, times 2.1 for amino acids, 1.1 otherwise).
double EstimateTestMemory(int ANoOfSeqs, int ANoOfSites, std::int64_t ATreeMemory, bool AAminoAcid);

// Whether the model takes its 20 amino-acid frequencies from the data (+F).
bool UsesDataFrequencies(const TGammaRateVariationModel &AModel);
