// The analyzer's initial topology and starting branch lengths.
#include "likelihood/MLTreeAnalyzer.h"

#include "datamodel/TreeData.h"
#include "foundation/ErrorMessages.h"
#include "likelihood/MLModels.h"
#include "likelihood/MLTree.h"
#include "likelihood/ProteinModels.h"
#include "treesearch/DistTreeRoutines.h"
#include "treesearch/MPTree.h"
#include "treesearch/OLSTree.h"

#include <algorithm>

namespace {

// The model that measures the distances of the initial tree.
std::unique_ptr<TGammaRateVariationModel>
CreateDistanceModel(const TGammaRateVariationModel &AModel)
{
    if (AModel.NoOfStates == NoOfNucleotideStates)
        return std::make_unique<THKYModel>(0.0, false, 4);
    return std::make_unique<TPoissonModel>(0.0, false, false, 4);
}

// One distance takes microseconds, a worker's start (its thread and model
// copy) some hundreds: a worker needs this many pairs to gain its start.
constexpr int MinDistancePairsPerWorker = 256;

} // namespace

void TMLTreeAnalyzer::MakeInitialTree(int AMethod)
{
    if (OnProgress)
        OnProgress(0, QStringLiteral("Computing initial parameter values"));
    const int n = GetNoOfSeqs();
    if (!InitTree)
        InitTree = std::make_unique<TTreeData>(n, true, false, false);
    if (AMethod < 0 || AMethod > 4)
        return;
    if (AMethod == 3) {
        MakeInitialMPTree();
        return;
    }
    const double C = Model->MeanSiteCoverage(Seqs);
    const int K = Model->NoOfCoveredSites(Seqs);
    auto distModel = CreateDistanceModel(*Model);
    if (OnProgress)
        distModel->OnProgress = OnProgress;
    distModel->MinCoverage = Model->MinCoverage;
    distModel->SetParamsFromSeqs(Seqs);
    distModel->NoOfThreads = NoOfThreads;
    distModel->SiteWeights = Model->SiteWeights;
    // Bootstrap and resampled data break ties between equal pairs at random.
    TRan1Generator *ties = Model->SiteWeights ? TieGenerator : nullptr;
    if (OnProgress)
        OnProgress(0, QStringLiteral("Making initial tree"));

    TDoubleMatrix D = NewSquareMatrix(n);
    const bool ml = C >= 0.95 && K >= 1000;
    const auto stopAsked = [this] { return StopAsked(); };
    if (!(ml ? distModel->ComputeDistMatrix(Seqs, D, false, stopAsked)
             : distModel->ComputePDistMatrix(Seqs, D, stopAsked)))
        EstimateMissingDistances(D, n);
    CheckAbort();

    if (AMethod == 0 || (AMethod == 4 && K >= 2000)) {
        MakeNJTree(*InitTree, D, ties);
    } else if (AMethod == 1 || (AMethod == 4 && K < 500)) {
        MakeBIONJTree(*InitTree, D, ties);
    } else if (AMethod == 2) {
        MakeNJMETree(*InitTree, D, ties);
    } else {
        // Between 500 and 2000 covered sites the likelier of NJ and BIONJ.
        TTreeData T1(n, true, false, false);
        MakeNJTree(T1, D, ties);
        CheckAbort();
        TMLTree L(Seqs, T1, *distModel);
        L.NoOfThreads = std::max(1, NoOfThreads);
        L.OnProgress = TreeStopEvent();
        L.Initialize(false);
        L.OptimizeBLens({}, 0, QString());
        const double L1 = L.LogL;
        L.GetTreeData(T1);
        CheckAbort();

        TTreeData T2(n, true, false, false);
        MakeBIONJTree(T2, D, ties);
        CheckAbort();
        L.InitTree(T2);
        L.Initialize(false);
        L.OptimizeBLens({}, 0, QString());
        const double L2 = L.LogL;
        L.GetTreeData(T2);
        // Ties and NaN keep the NJ tree.
        InitTree->Assign(L2 > L1 ? T2 : T1);
    }
}

bool TMLTreeAnalyzer::MakeInitialMPTree()
{
    TMPTree P(Seqs, Model->SeqDataType == SeqDataTypeAminoAcid ? 32 : 8);
    P.IsTBR = false;
    P.SetRandomAddReps(1);
    P.SearchLevel = 5;
    P.SetMaxNoOfTrees(1);
    P.OnProgress = OnProgress;
    P.StatusText = QStringLiteral("Searching initial MP tree");
    if (TieGenerator)
        P.SetRandomGenerator(TieGenerator);
    if (Model->SiteWeights)
        P.SetWeights(*Model->SiteWeights);
    if (!P.SearchMP()) {
        IsCanceled = true;
        RaiseUserStopped();
    }
    InitTree->SetIsBLen(true);
    P.GetTreeData(*InitTree, 0);
    return true;
}

void TMLTreeAnalyzer::MakeInitialBLens()
{
    if (!InitTree)
        return;
    const int n = GetNoOfSeqs();
    InitTree->SetIsBLen(true);
    {
        TMPTree P(Seqs, Model->NoOfStates);
        P.ComputeMPBLen(*InitTree);
    }
    CheckAbort();
    if (!MLTree)
        CreateMLTree();
    else
        MLTree->InitTree(*InitTree);
    CheckAbort();
    MLTree->OnProgress = TreeStopEvent();
    MLTree->Initialize(true);
    const double L1 = MLTree->LogL;
    std::vector<double> parsimony(size_t(2 * n - 2));
    for (int v = 0; v < 2 * n - 2; ++v)
        parsimony[size_t(v)] = InitTree->BLen(v);
    CheckAbort();

    TDoubleMatrix D = NewSquareMatrix(n);
    {
        // A worker of the pass takes its share of the pairs only when that
        // outweighs its start; the model keeps its own count.
        struct TThreadsGuard
        {
            TGammaRateVariationModel &Model;
            const int Kept;
            ~TThreadsGuard() { Model.NoOfThreads = Kept; }
        } guard{*Model, Model->NoOfThreads};
        const long long pairs = static_cast<long long>(n) * (n - 1) / 2;
        Model->NoOfThreads = static_cast<int>(
            std::clamp<long long>(pairs / MinDistancePairsPerWorker, 1, std::max(1, guard.Kept)));
        if (!Model->ComputeDistMatrix(Seqs, D, true, [this] { return StopAsked(); }))
            EstimateMissingDistances(D, n);
    }
    CheckAbort();
    FitBranchLengthsToDistances(*InitTree, D);
    for (int v = 0; v < 2 * n - 2; ++v)
        if (InitTree->BLen(v) < 0.0)
            InitTree->SetBLen(v, 0.0);
    CheckAbort();
    MLTree->InitTree(*InitTree);
    MLTree->Initialize(true);
    const double L2 = MLTree->LogL;
    CheckAbort();
    // Equal values and NaN keep the fitted lengths.
    if (L1 > L2) {
        for (int v = 0; v < 2 * n - 2; ++v)
            InitTree->SetBLen(v, parsimony[size_t(v)]);
        MLTree->InitTree(*InitTree);
        MLTree->Initialize(true);
    }
    CheckAbort();
}

bool TMLTreeAnalyzer::OptimizeInitialTree(bool AMakeTree)
{
    if (AMakeTree || !InitTree)
        MakeInitialTree(InitialTreeMethod);
    MakeInitialBLens();
    if (OnProgress && OnProgress(0, QStringLiteral("Optimizing initial tree")))
        return false;
    MLTree->InitTree(*InitTree);
    MLTree->Initialize(true);
    if (OnProgress && OnProgress(0, QStringLiteral("Optimizing initial tree")))
        return false;
    MLTree->NoOfThreads = std::max(1, NoOfThreads);
    // The search's rearrangements and its last optimisation move the tree
    // much further than the last rounds here would.
    const TMLRoundToleranceScope rounds(*MLTree, MLSearchStartRoundTolerance);
    return MLTree->Optimize(OnProgress, QStringLiteral("Optimizing initial tree"));
}
