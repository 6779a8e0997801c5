#include "likelihood/BootstrapMLThread.h"

#include "datamodel/AnalysisInfo.h"
#include "datamodel/PartitionList.h"
#include "datamodel/TreeData.h"
#include "datamodel/TreePack.h"
#include "foundation/ErrorMessages.h"
#include "foundation/VexaRandom.h"
#include "likelihood/MLTree.h"
#include "likelihood/MLTreeAnalyzer.h"
#include "likelihood/ModelFactory.h"

#include <QScopeGuard>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>
#include <new>
#include <utility>

TBootstrapMLThread::TBootstrapMLThread(std::unique_ptr<TMLTreeAnalyzer> AAnalyzer, QObject *AParent)
    : TMLTreeThread(std::move(AAnalyzer), AParent)
{
}

TBootstrapMLThread::~TBootstrapMLThread()
{
    StopAndWait();
    DisconnectAnalyzer();
}

void TBootstrapMLThread::ResampleSites(TSiteWeights &AWeights, int N, std::mt19937 &AGenerator)
{
    AWeights.assign(size_t(std::max(N, 0)) + 1, 0);
    for (int k = 0; k < N; ++k)
        ++AWeights[size_t(1 + ((std::uint64_t(AGenerator()) * std::uint64_t(N)) >> 32))];
}

namespace {

// The resampling stream of each replicate: the Mersenne Twister the ML
// bootstrap draws its sites with, seeded from the replicate's own
// generator, so the draws stay fixed by the shared seed alone and do not
// depend on how many threads ran.
std::vector<std::mt19937> NewResampleGenerators(std::vector<TRan1Generator> &AReplicates)
{
    std::vector<std::mt19937> out;
    out.reserve(AReplicates.size());
    for (TRan1Generator &replicate : AReplicates) {
        const std::uint32_t high = std::uint32_t(replicate.URan(65536));
        const std::uint32_t low = std::uint32_t(replicate.URan(65536));
        out.emplace_back((high << 16) | low);
    }
    return out;
}

} // namespace

void TBootstrapMLThread::ConnectAnalyzer()
{
    SavedOnProgress = Analyzer->OnProgress;
    Analyzer->OnProgress = [this](int P, const QString &S) {
        return FSearchingAnalysedData ? AnalysedDataSearchProgress(P, S) : AnalyzerProgress(P, S);
    };
    Analyzer->CheckCancel = [this](int P, const QString &S) { return OnAnalyzerProgress(P, S); };
    Analyzer->StopFlag = &TerminationFlag();
}

int TBootstrapMLThread::PercentOfRun(int ADone) const
{
    // The analysed data's search shows its own percent; the replicates
    // then run the bar from 0 to 100.
    return NoOfBootReps > 0 ? int(std::int64_t(ADone) * 100 / NoOfBootReps) : 0;
}

void TBootstrapMLThread::ForgetAnalyzer()
{
    DisconnectAnalyzer();
    TMLTreeThread::ForgetAnalyzer();
}

void TBootstrapMLThread::DisconnectAnalyzer()
{
    // The analyzer outlives the thread in the analysis record.
    if (!Analyzer)
        return;
    Analyzer->CheckCancel = nullptr;
    if (Analyzer->StopFlag == &TerminationFlag())
        Analyzer->StopFlag = nullptr;
    if (TGammaRateVariationModel *model = Analyzer->GetModel()) {
        if (model->SiteWeights == &FBootWeights)
            model->SiteWeights = nullptr;
        model->OnProgress = nullptr;
    }
    Analyzer->TieGenerator = nullptr;
}

bool TBootstrapMLThread::Initialize()
{
    if (Analyzer) {
        // A caller's analyzer comes with its own settings.
        ConnectAnalyzer();
        FBootWeights.assign(size_t(Analyzer->GetModel()->NoOfSites) + 1, 0);
        return true;
    }
    TAnalysisInfo *info = Info();
    if (!info || !info->MyMLSeqs)
        return false;
    auto model = CreateSubstitutionModel(
        *info, [this](int P, const QString &S) { return OnAnalyzerProgress(P, S); });
    auto tree = ImportUserTree();
    auto analyzer =
        std::make_unique<TMLTreeAnalyzer>(*info->MyMLSeqs, std::move(tree), std::move(model));
    FBootWeights.assign(size_t(analyzer->GetModel()->NoOfSites) + 1, 0);
    if (info->MLBLensFilter > -1)
        analyzer->MLBLensFilter = info->MLBLensFilter;
    const TTreePack *pack = info->MyTreePack.get();
    analyzer->SearchLevel = pack && pack->DoesContain(ttSPRFast)        ? 3
                            : pack && pack->DoesContain(ttSPRExtensive) ? 5
                                                                        : 1;
    if (info->MyTaxaNames)
        analyzer->OtuNames = *info->MyTaxaNames;
    analyzer->SetNoOfThreads(info->NumThreads);
    analyzer->InitialTreeMethod = info->MLInitialTreeMethod;
    if (info->MyTreePack)
        info->MyTreePack->SetMLInitialTreesMethod(info->MLInitialTreeMethod);
    StoreAnalyzer(std::move(analyzer));
    ConnectAnalyzer();
    return true;
}

int TBootstrapMLThread::CompletedReplicates() const
{
    std::lock_guard lock(FCountLock);
    return FCompleted.load();
}

bool TBootstrapMLThread::KeepsResultAfterStop() const
{
    // Only when the user chose to keep them, which Stop offers from
    // MinRepsToOfferKeeping replicates on: below that Stop asks whether to
    // abort, and supports of a few replicates would say nothing. A run
    // abandoned by quitting keeps nothing.
    return Canceled() && !ResultsAbandoned() && ExceptionName == QLatin1String("none") &&
           FCompleted.load() > 0 && KeepCompletedReps();
}

bool TBootstrapMLThread::AnalysedDataSearchProgress(int APercent, const QString &AStatus)
{
    if (APercent == MLProgressAskOnly)
        return Terminated();
    const int shown = std::clamp(APercent, 0, 100);
    return AnalyzerProgress(0, AStatus + QStringLiteral(" (%1%)").arg(shown));
}

bool TBootstrapMLThread::ReplicateSearchProgress(int APercent, const QString &AStatus)
{
    if (APercent != MLProgressAskOnly)
        SetRunStatus(QStringLiteral("Status"), AStatus);
    return Terminated();
}

void TBootstrapMLThread::Search()
{
    StartTime = Now();
    if (!Initialize())
        throw EVexaError(QStringLiteral("Failed to initialize TBootstrapMLThread"));
    TMLTreeAnalyzer &A = *Analyzer;
    FCurrentRep.store(0);
    FCompleted.store(0);
    OnProgress(0);
    A.StartTime = A.EndTime = QDateTime::currentDateTime();

    // The tree of the analysed data.
    A.LastError.clear();
    bool made = true;
    {
        FSearchingAnalysedData = true;
        const auto lowered = qScopeGuard([this] { FSearchingAnalysedData = false; });
        if (A.HasInitialTree())
            A.Optimize();
        else
            made = A.SearchMLTree(true);
    }
    if (!made) {
        if (Terminated() || A.IsCanceled)
            RaiseUserStopped();
        if (!A.LastError.isEmpty())
            throw std::bad_alloc();
        throw EVexaError(QStringLiteral("The ML tree of the analysed data could not be made."));
    }
    A.EndTime = QDateTime::currentDateTime();
    const int n = A.GetNoOfSeqs();
    auto orig = std::make_unique<TTreeData>(n, true, true, false);
    A.GetTreeData(*orig);
    TGammaRateVariationModel &model = *A.GetModel();
    const std::unique_ptr<TGammaRateVariationModel> savedModel = model.Clone();
    if (Terminated())
        return;

    StatusText = QStringLiteral("Bootstrapping ML tree");
    // After a long search each replicate shows its own progress in "Status".
    SetRunStatus(A.StartTime.msecsTo(A.EndTime) > 20000 ? QStringLiteral("Operation")
                                                        : QStringLiteral("Status"),
                 StatusText);
    OnProgress(PercentOfRun(0));
    const int savedLevel = A.SearchLevel;
    const int savedMaxIter = A.MaxIter;
    const double savedDelta = A.Delta;
    A.SearchLevel = 1;
    A.SetMaxIter(10);
    A.SetDelta(0.001);
    std::vector<TRan1Generator> generators = NewReplicateGenerators(NoOfBootReps);
    std::vector<std::mt19937> resamplers = NewResampleGenerators(generators);
    const TMLProgressEvent savedModelProgress = model.OnProgress;
    model.SiteWeights = &FBootWeights;
    model.OnProgress = [this](int P, const QString &S) { return OnAnalyzerProgress(P, S); };
    TTreeData boot(n, true, false, false);
    AnalyzerProgress(Progress(), QStringLiteral("Bootstrapping Tree..."));

    std::exception_ptr failure;
    try {
        for (int i = 0; i < NoOfBootReps; ++i) {
            FCurrentRep.store(i);
            SetRunStatus(QStringLiteral("Replicate No.  "),
                         QStringLiteral("%1 of %2").arg(i + 1).arg(NoOfBootReps));
            ResampleSites(FBootWeights, model.NoOfSites, resamplers[size_t(i)]);
            model.SetParamsFromSeqs(A.GetSeqs());
            A.TieGenerator = &generators[size_t(i)];
            A.LastError.clear();
            // A new initial tree each time, made on the replicate's weights.
            if (!A.SearchMLTree(true, [this](int P, const QString &S) {
                    return ReplicateSearchProgress(P, S);
                })) {
                if (!Terminated() && !A.LastError.isEmpty())
                    throw std::bad_alloc();
                RequestTermination();
            }
            if (Terminated()) {
                SetCanceled(true);
                break;
            }
            A.GetTreeData(boot);
            // While Stop asks, the replicate waits; kept, it is counted
            // only when the user goes on, so the count asked about is the
            // count used.
            const bool added = CommitUnlessPaused(FCountLock, [&] {
                if (PartitionList)
                    PartitionList->AddTreeNodes(boot.Nodes(), 0.0);
                FCompleted.fetch_add(1);
            });
            if (!added) {
                SetCanceled(true);
                break;
            }
            AnalyzerProgress(PercentOfRun(i + 1), QStringLiteral("Bootstrapping Tree..."));
            if (OnReplicateDone)
                OnReplicateDone(i);
        }
    } catch (const EVexaStopped &) {
        SetCanceled(true);
    } catch (...) {
        failure = std::current_exception();
    }

    // Also after a stop: the replicates completed so far make the summary,
    // counted as what they are.
    if (PartitionList)
        PartitionList->BuildBootstrapPartitionsText(FCompleted.load(), 0.5);
    StatusText = QStringLiteral("Preparing display");
    OnProgress(100);
    // The analysed tree is scored again on the analysed data, also after a
    // Stop: nothing asks to stop while it is, or the last replicate's
    // likelihood and site counts would stay with the tree shown.
    model.SiteWeights = nullptr;
    model.OnProgress = nullptr;
    A.TieGenerator = nullptr;
    model.SetParamsFromSeqs(A.GetSeqs());
    model.Assign(*savedModel);
    model.OnProgress = savedModelProgress;
    A.SearchLevel = savedLevel;
    A.SetMaxIter(savedMaxIter);
    A.SetDelta(savedDelta);
    A.SetInitTree(std::move(orig));
    if (TMLTree *tree = A.GetMLTree()) {
        const TMLProgressEvent treeProgress = std::exchange(tree->OnProgress, nullptr);
        tree->Initialize(false);
        tree->ComputeUpperLikelihoods();
        tree->OnProgress = treeProgress;
    }
    if (failure)
        std::rethrow_exception(failure);
}
