/*
 * Drives a maximum likelihood analysis over one set of aligned sequences, a starting tree and a
 * rate model, all owned by the analyzer. The likelihood tree is built from these three on demand
 * and refers to the model, so it is dropped before they are replaced. Each optimisation step
 * returns at once without a starting tree, initialises if no likelihood tree exists yet, and
 * checks for a stop before and after the work. Settings are held here and pushed into the
 * likelihood tree, which computes with its own copies. Results leave as tree data, as a log
 * likelihood or as model records with information criteria.
 */
#include "likelihood/MLTreeAnalyzer.h"

#include "datamodel/TreeData.h"
#include "foundation/ErrorMessages.h"
#include "foundation/SystemServices.h"
#include "likelihood/MLTree.h"
#include "likelihood/ModelInfo.h"

#include <cmath>
#include <limits>

// ---- TModelInfoList -------------------------------------------------------------

TModelInfoList::TModelInfoList() = default;
TModelInfoList::~TModelInfoList() = default;

void TModelInfoList::Add(std::unique_ptr<TModelInfo> AInfo)
{
    FItems.push_back(std::move(AInfo));
}

void TModelInfoList::Clear()
{
    FItems.clear();
}

// Appends deep copies and leaves present items in place, so a caller wanting an exact copy calls
// Clear first, as the analyzer's Assign does.
void TModelInfoList::Assign(const TModelInfoList &ASource)
{
    for (const auto &item : ASource.FItems) {
        auto copy = std::make_unique<TModelInfo>();
        copy->Assign(*item);
        FItems.push_back(std::move(copy));
    }
}

// ---- TMLTreeAnalyzer: construction ------------------------------------------------

TMLTreeAnalyzer::TMLTreeAnalyzer()
    : AvailablePhysicalMemory(GetAvailablePhysicalMemory), StartTime(QDateTime::currentDateTime()),
      EndTime(StartTime)
{
    NoOfThreads = std::max(1, GetNumberOfProcessors());
}

// Sequences are checked before anything is stored from the other arguments. The tree may be null:
// the analysis steps then do nothing until SetInitTree supplies one. A tree that is given must
// have one taxon per sequence.
TMLTreeAnalyzer::TMLTreeAnalyzer(const QStringList &ASeqs, std::unique_ptr<TTreeData> AInitTree,
                                 std::unique_ptr<TGammaRateVariationModel> AModel)
    : TMLTreeAnalyzer()
{
    Seqs = ASeqs;
    CheckSeqsForML();
    if (AInitTree && AInitTree->NoOfOTUs() != Seqs.size())
        throw EVexaError(
            QStringLiteral("The tree has %1 taxa but the data have %2 sequences; the tree does not "
                           "match the data.")
                .arg(AInitTree->NoOfOTUs())
                .arg(Seqs.size()));
    InitTree = std::move(AInitTree);
    Model = std::move(AModel);
    IsUserTree = InitTree != nullptr;
    if (InitTree)
        InitTree->SetIsBLen(true);
    SampleTimes.assign(size_t(Seqs.size()), 0.0);
}

TMLTreeAnalyzer::~TMLTreeAnalyzer()
{
    // The likelihood tree refers to the model and the tree: it goes first.
    MLTree.reset();
}

// The length of the first sequence is the reference, so the count check has to come first: it
// guarantees that a first sequence exists.
void TMLTreeAnalyzer::CheckSeqsForML() const
{
    if (Seqs.size() < 3)
        throw EVexaError(
            QStringLiteral(
                "A maximum likelihood analysis needs at least 3 sequences; the data have %1.")
                .arg(Seqs.size()));
    const qsizetype sites = Seqs.first().size();
    for (const QString &seq : Seqs)
        if (seq.size() != sites)
            throw EVexaError(
                QStringLiteral("The sequences are not aligned: they differ in length."));
    if (sites < 1)
        throw EVexaError(QStringLiteral(
            "A maximum likelihood analysis needs at least one site; the data have none."));
}

// Deep copy: trees and models are cloned, so neither analyzer can change the other's. The old
// likelihood tree goes first because it refers to the model replaced below. The stop flag and the
// callbacks are not carried over.
void TMLTreeAnalyzer::Assign(const TMLTreeAnalyzer &ASource)
{
    MLTree.reset();
    OtuNames = ASource.OtuNames;
    OptimizeMessage = ASource.OptimizeMessage;
    InitTree = ASource.InitTree ? ASource.InitTree->Clone() : nullptr;
    Seqs = ASource.Seqs;
    Model = ASource.Model ? ASource.Model->Clone() : nullptr;
    if (ASource.MLTree && InitTree && Model) {
        // The copy's likelihood tree works on the copy's own sequences and
        // model, on the source tree's current lengths and parameters.
        TTreeData current(ASource.GetNoOfSeqs(), true, true, false);
        ASource.MLTree->GetTreeData(current);
        MLTree = std::make_unique<TMLTree>(Seqs, current, *Model);
        MLTree->NoOfThreads = ASource.MLTree->NoOfThreads;
        MLTree->Delta = ASource.MLTree->Delta;
        MLTree->MaxIter = ASource.MLTree->MaxIter;
        MLTree->Initialize(false);
    }
    ModelInfoList.Clear();
    ModelInfoList.Assign(ASource.ModelInfoList);
    UnclockedTree = ASource.UnclockedTree ? ASource.UnclockedTree->Clone() : nullptr;
    UnclockedModel = ASource.UnclockedModel ? ASource.UnclockedModel->Clone() : nullptr;
    MLBLensFilter = ASource.MLBLensFilter;
    InitialTreeMethod = ASource.InitialTreeMethod;
    // An empty source list leaves this analyzer's own sample times as they are.
    if (!ASource.SampleTimes.empty())
        SampleTimes = ASource.SampleTimes;
    NoOfThreads = ASource.NoOfThreads;
    NoOfRates = ASource.NoOfRates;
    SearchLevel = ASource.SearchLevel;
    MaxIter = ASource.MaxIter;
    Delta = ASource.Delta;
    IsGlobalClock = ASource.IsGlobalClock;
    ClockLevel = ASource.ClockLevel;
    ClockResult = ASource.ClockResult;
    IsUserTree = ASource.IsUserTree;
    IsCanceled = ASource.IsCanceled;
    DatreeValues = ASource.DatreeValues;
}

std::unique_ptr<IRecordEngine> TMLTreeAnalyzer::CopyForRecord(const TAnalysisInfo &) const
{
    auto copy = std::make_unique<TMLTreeAnalyzer>();
    copy->Assign(*this);
    return copy;
}

// ---- Settings -------------------------------------------------------------------

void TMLTreeAnalyzer::SetNoOfThreads(int N)
{
    int P = GetNumberOfProcessors();
    if (P <= 0)
        P = 1;
    // Caps the request at the processor count: 16 on an 8-processor machine becomes 8. Zero or a
    // negative number is stored as given, which is why every hand-over to the likelihood tree
    // raises it to at least 1.
    NoOfThreads = std::min(N, P);
    if (MLTree)
        MLTree->NoOfThreads = std::max(1, NoOfThreads);
}

void TMLTreeAnalyzer::SetMaxIter(int N)
{
    MaxIter = N;
    if (Model)
        Model->MaxIter = N;
    // The likelihood tree's optimiser reads its own copy.
    if (MLTree)
        MLTree->MaxIter = N;
}

void TMLTreeAnalyzer::SetDelta(double X)
{
    Delta = X;
    if (Model)
        Model->Delta = X;
    if (MLTree)
        MLTree->Delta = X;
}

int TMLTreeAnalyzer::GetNoOfSites() const
{
    return Seqs.isEmpty() ? 0 : int(Seqs.first().size());
}

// Zero stands for "nothing computed yet", not for a likelihood of one.
double TMLTreeAnalyzer::GetLogLikelihood() const
{
    return InitTree && MLTree ? MLTree->LogL : 0.0;
}

void TMLTreeAnalyzer::GetTreeData(TTreeData &ATree) const
{
    if (MLTree)
        MLTree->GetTreeData(ATree);
}

// Takes ownership in every case; a null tree or one with the wrong number of taxa is dropped and
// the current tree stays.
void TMLTreeAnalyzer::SetInitTree(std::unique_ptr<TTreeData> ATree)
{
    if (!ATree || ATree->NoOfOTUs() != GetNoOfSeqs())
        return;
    InitTree = std::move(ATree);
    InitTree->SetIsBLen(true);
    // A total length of practically zero means the tree brought only a topology, so starting
    // lengths are made before the likelihood tree reads them.
    if (InitTree->SBL() < 1e-12)
        MakeInitialBLens();
    if (MLTree)
        MLTree->InitTree(*InitTree);
}

// ---- Analysis steps ----------------------------------------------------------------

void TMLTreeAnalyzer::CreateMLTree()
{
    MLTree = std::make_unique<TMLTree>(Seqs, *InitTree, *Model);
    MLTree->NoOfThreads = std::max(1, NoOfThreads);
    MLTree->Delta = Delta;
    MLTree->MaxIter = MaxIter;
}

// The flag is looked at first, and the callback is asked only when the flag is not set.
void TMLTreeAnalyzer::CheckAbort()
{
    if (StopFlag && StopFlag->load())
        IsCanceled = true;
    else if (CheckCancel)
        IsCanceled = CheckCancel(MLProgressAskOnly, QString());
    if (IsCanceled)
        RaiseUserStopped();
}

// The returned function holds a pointer to this analyzer, so it must not be called after the
// analyzer is gone. With neither a flag nor a callback set at this moment, the result is empty.
TMLProgressEvent TMLTreeAnalyzer::TreeStopEvent()
{
    if (!StopFlag && !CheckCancel)
        return {};
    // Read when asked: the owner may set or clear either later.
    // A stop the tree raises ends the analyzer's step as well.
    return [this](int APercent, const QString &AStatus) {
        const bool stop =
            (StopFlag && StopFlag->load()) || (CheckCancel && CheckCancel(APercent, AStatus));
        if (stop)
            IsCanceled = true;
        return stop;
    };
}

// Unlike CheckAbort, this reports the stop to the caller instead of raising it, and it also asks
// OnProgress.
bool TMLTreeAnalyzer::StopAsked()
{
    const bool stop = (StopFlag && StopFlag->load()) ||
                      (CheckCancel && CheckCancel(MLProgressAskOnly, QString())) ||
                      (OnProgress && OnProgress(MLProgressAskOnly, QString()));
    if (stop)
        IsCanceled = true;
    return stop;
}

void TMLTreeAnalyzer::Initialize()
{
    if (!InitTree)
        return;
    MakeInitialBLens();
    if (IsCanceled)
        return;
    // An existing likelihood tree is kept and only initialised again.
    if (!MLTree)
        CreateMLTree();
    MLTree->Initialize(true);
    CheckAbort();
    if (MLTree->Canceled)
        IsCanceled = true;
    if (OnProgress && OnProgress(3, QStringLiteral("Initializing")))
        IsCanceled = true;
}

// Swaps in a tolerance for the lifetime of the scope. The destructor puts the old one back on
// every way out, exceptions included, so the tree must outlive the scope.
TMLRoundToleranceScope::TMLRoundToleranceScope(TMLTree &ATree, double ATolerance)
    : FTree(ATree), FKept(ATree.RoundTolerance)
{
    ATree.RoundTolerance = ATolerance;
}

TMLRoundToleranceScope::~TMLRoundToleranceScope()
{
    FTree.RoundTolerance = FKept;
}

void TMLTreeAnalyzer::Optimize()
{
    if (!InitTree)
        return;
    if (!MLTree)
        Initialize();
    // A tree taken over by Assign carries the source tree's thread count, so the analyzer's own is
    // applied again.
    MLTree->NoOfThreads = std::max(1, NoOfThreads);
    CheckAbort();
    // A user tree's rounds past a gain of MLSettledRoundTolerance added
    // thousandths of a unit at up to half the time; the model tests, which
    // compare trees, keep theirs.
    const TMLRoundToleranceScope rounds(*MLTree, MLSettledRoundTolerance);
    if (!MLTree->Optimize(OnProgress, OptimizeMessage)) {
        // A stopped optimisation is never taken for a finished one.
        IsCanceled = true;
        RaiseUserStopped();
    }
    CheckAbort();
}

void TMLTreeAnalyzer::OptimizeBLens()
{
    if (!InitTree)
        return;
    if (!MLTree)
        Initialize();
    CheckAbort();
    MLTree->OptimizeBLens({}, 0, QString());
    CheckAbort();
    // The kept unclocked tree and model are discarded once the branch lengths have been optimised
    // anew.
    UnclockedTree.reset();
    UnclockedModel.reset();
}

void TMLTreeAnalyzer::OptimizeParams()
{
    if (!InitTree)
        return;
    if (!MLTree)
        Initialize();
    CheckAbort();
    MLTree->OptimizeParams();
    CheckAbort();
}

// Needs an existing likelihood tree; unlike the optimisation steps, it does not create one.
double TMLTreeAnalyzer::ComputeUpperLikelihoods()
{
    return MLTree->ComputeUpperLikelihoods();
}

// ---- Model records -----------------------------------------------------------------

void CompleteModelInfo(TModelInfo &AInfo, const TGammaRateVariationModel &AModel, int ANoOfSeqs,
                       double ALogL)
{
    // Has to run first: the parameter count, data type and rate matrix it fills in are the input
    // for everything below.
    AModel.GetInfo(&AInfo);
    AInfo.LnL = ALogL;
    // An unrooted tree of n sequences has 2n - 3 branch lengths, each a free parameter. With 10
    // sequences, 1 model parameter, gamma rates and invariant sites, k = 1 + 17 + 1 + 1 = 20.
    int k = AInfo.NoOfParams + 2 * ANoOfSeqs - 3;
    if (AModel.NoOfRates > 1)
        ++k;
    if (AModel.UseInvar)
        ++k;
    // Twenty amino acid frequencies that sum to one leave 19 free.
    if (UsesDataFrequencies(AModel))
        k += 19;
    const std::int64_t N = AModel.NoOfCodedChars;
    AInfo.NoOfCodedChars = AModel.NoOfCodedChars;
    // Worked in 64 bits because the product grows with the square of k: k = 40000 already gives
    // about 3.2 billion.
    const std::int64_t twoK = 2 * std::int64_t(k);
    const std::int64_t twoKK1 = twoK * (k + 1);
    const std::int64_t denominator = N - k - 1;
    // With no more characters than parameters the correction is undefined.
    AInfo.AICc = denominator > 0
                     ? -2.0 * ALogL + double(twoK) + double(twoKK1) / double(denominator)
                     : std::numeric_limits<double>::quiet_NaN();
    AInfo.BIC = k * std::log(double(N)) - 2.0 * ALogL;
    // Replaces the model's own count with the total, branch lengths included.
    AInfo.NoOfParams = k;

    int s = 0;
    if (AInfo.DataType == QLatin1String("DNA"))
        s = 4;
    else if (AInfo.DataType == QLatin1String("Protein"))
        s = 20;
    double sum = 0.0;
    for (int i = 0; i < s; ++i)
        for (int j = 0; j < s; ++j)
            if (i != j)
                sum += AInfo.RateMatrix[i][j];
    // Other data types, and matrices without a positive sum, keep their rates as they came; the
    // criteria above are already set.
    if (s == 0 || !(sum > 0.0))
        return;
    for (int i = 0; i < s; ++i)
        for (int j = 0; j < s; ++j)
            AInfo.RateMatrix[i][j] /= sum;
    // The off-diagonal rates now sum to one over the whole matrix, and each diagonal entry makes
    // its row sum to zero. For DNA with equal rates, each is 1/12 and the diagonal is -0.25.
    for (int i = 0; i < s; ++i) {
        double row = 0.0;
        for (int j = 0; j < s; ++j)
            if (j != i)
                row += AInfo.RateMatrix[i][j];
        AInfo.RateMatrix[i][i] = -row;
    }
}

void TMLTreeAnalyzer::GetModelInfo(TModelInfo &AInfo) const
{
    CompleteModelInfo(AInfo, *Model, GetNoOfSeqs(), GetLogLikelihood());
}

// Takes model, sequence count and likelihood from the given tree, so the record describes that
// tree and not the analyzer's current state.
void TMLTreeAnalyzer::ModelInfoFromTree(TModelInfo &AInfo, const TMLTree &ATree)
{
    CompleteModelInfo(AInfo, *ATree.Model, ATree.NoOfOTUs, ATree.LogL);
}
