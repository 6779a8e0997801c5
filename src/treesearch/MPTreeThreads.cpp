/*
 * Runs a parsimony search on a worker thread and, for the bootstrap, a full-data search followed
 * by resampled searches spread over several engines. The engine's progress callback leads to
 * OnSearchProgress, which stores the status, passes the percent on and answers whether to stop;
 * DoOnProgress writes the status rows. In the bootstrap, Execute fills TreeList from the full
 * data, starts the shared bookkeeping in FBoot, lets RunReplicates pull replicate numbers on each
 * thread, then joins and summarises. FReplicating switches both progress methods from the search's
 * own figures to replicate counts.
 */
#include "treesearch/MPTreeThreads.h"

#include "datamodel/PartitionList.h"
#include "datamodel/TreeList.h"
#include "foundation/ErrorMessages.h"
#include "foundation/ThreadProgressRelay.h"
#include "foundation/VexaRandom.h"
#include "treesearch/MPTree.h"
#include "treesearch/ParsimSearchThreads.h"

#include <chrono>
#include <cmath>
#include <exception>
#include <mutex>
#include <thread>

TMPTreeSearchThread::TMPTreeSearchThread(TTreeList *ATreeList,
                                         const std::vector<QByteArray> &ASeqList, int ANoOfSites,
                                         int AStateWidth, QObject *AParent)
    : TTreeSearchThread(AParent),
      Engine(std::make_unique<TMPTree>(ASeqList, ANoOfSites, AStateWidth)), TreeList(ATreeList)
{
    // The call is virtual, so a bootstrap thread's engine reports through the override without
    // being wired again.
    Engine->OnProgress = [this](int APercent, const QString &AStatus) {
        return OnSearchProgress(APercent, AStatus);
    };
}

TMPTreeSearchThread::~TMPTreeSearchThread()
{
    // The worker uses Engine, so it has to end before the members are destroyed.
    StopAndWait();
}

void TMPTreeSearchThread::SetMaxNoOfTrees(int AValue)
{
    Engine->SetMaxNoOfTrees(AValue);
}
void TMPTreeSearchThread::SetRandomAddReps(int AValue)
{
    Engine->SetRandomAddReps(AValue);
}
void TMPTreeSearchThread::SetSearchLevel(int AValue)
{
    Engine->SearchLevel = AValue;
}
void TMPTreeSearchThread::SetIsTBR(bool AValue)
{
    Engine->IsTBR = AValue;
}
int TMPTreeSearchThread::NoOfTrees() const
{
    return Engine->NoOfTrees();
}
int TMPTreeSearchThread::TreeLength() const
{
    return Engine->TreeLength();
}

void TMPTreeSearchThread::Search()
{
    if (Engine->SearchMP())
        Engine->GetTrees(*TreeList);
}

bool TMPTreeSearchThread::OnSearchProgress(int APercent, const QString &AStatus)
{
    // Stored before OnProgress, because DoOnProgress reads the text from the member.
    SearchStatus = AStatus;
    OnProgress(APercent);
    return Terminated();
}

bool TMPTreeSearchThread::DoOnProgress()
{
    bool stop = Relay()->ReportStatus(QStringLiteral("Status"), SearchStatus);
    // The new report stands left of ||, so a stop answered by one row does not keep the later rows
    // from being written.
    stop = Relay()->ReportStatus(QStringLiteral("Parsimony Trees"), QString::number(NoOfTrees())) ||
           stop;
    stop =
        Relay()->ReportStatus(QStringLiteral("Tree Length"), QString::number(TreeLength())) || stop;
    return TTreeSearchThread::DoOnProgress() || stop;
}

TBootstrapMPTreeSearchThread::TBootstrapMPTreeSearchThread(TTreeList *ATreeList,
                                                           const std::vector<QByteArray> &ASeqList,
                                                           int ANoOfSites, int AStateWidth,
                                                           int ANoOfThreads, int AMemPercent,
                                                           QObject *AParent)
    : TMPTreeSearchThread(ATreeList, ASeqList, ANoOfSites, AStateWidth, AParent), FSeqList(ASeqList)
{
    double limit = 0.0;
    FNoOfThreads = ParsimBootstrapThreads(ANoOfThreads, limit, AMemPercent);
    // Made with zero replicates so that the count getters have an object to ask before Execute
    // sets the real number.
    FBoot = std::make_unique<TParsimBootstrap>(0);
}

TBootstrapMPTreeSearchThread::~TBootstrapMPTreeSearchThread()
{
    // Needed here as well: FBoot and FSeqList are destroyed before the base destructor runs, and
    // the worker uses both.
    StopAndWait();
}

int TBootstrapMPTreeSearchThread::TreeLength() const
{
    // The value is -1 until the full-data search has finished; up to then the engine answers.
    return FFullDataLength >= 0 ? FFullDataLength : TMPTreeSearchThread::TreeLength();
}

int TBootstrapMPTreeSearchThread::RepsIssued() const
{
    return FBoot->RepsIssued();
}
int TBootstrapMPTreeSearchThread::CompletedReplicates() const
{
    return FBoot->CompletedReps();
}

bool TBootstrapMPTreeSearchThread::CompletedAllReplicates() const
{
    return FBoot->CompletedReps() == NoOfBootReps;
}

bool TBootstrapMPTreeSearchThread::OnSearchProgress(int APercent, const QString &AStatus)
{
    if (!FReplicating.load())
        return TMPTreeSearchThread::OnSearchProgress(APercent, AStatus);
    // The engine's percent covers one replicate only, so the share of replicates issued replaces
    // it: 37 of 500 gives 7.4, rounded to 7. Issued replicates are counted, not completed ones, so
    // 100 can show while the last are still being searched.
    const int issued = std::min(FBoot->RepsIssued(), NoOfBootReps);
    const int percent =
        NoOfBootReps > 0 ? int(std::lround(double(issued) / NoOfBootReps * 100.0)) : 100;
    return TMPTreeSearchThread::OnSearchProgress(percent, QStringLiteral("Bootstrapping MP Trees"));
}

bool TBootstrapMPTreeSearchThread::DoOnProgress()
{
    if (!FReplicating.load())
        return TMPTreeSearchThread::DoOnProgress();
    const int issued = std::min(FBoot->RepsIssued(), NoOfBootReps);
    bool stop = Relay()->ReportStatus(QStringLiteral("Status"), SearchStatus);
    stop = Relay()->ReportStatus(QStringLiteral("Bootstrap Rep #"),
                                 QStringLiteral("%1 of %2").arg(issued).arg(NoOfBootReps)) ||
           stop;
    return Relay()->ReportPercent(Progress()) || stop;
}

// One thread's loop over replicates. The site draw and the search's random choices both use the
// replicate's own generator, so its outcome does not depend on which engine takes it.
void TBootstrapMPTreeSearchThread::RunReplicates(TMPTree &AEngine, bool AIsMaster)
{
    std::vector<int> counts;
    std::vector<int> weights;
    TTreeList trees;
    const int sites = AEngine.NoOfSites();
    for (;;) {
        const int rep = FBoot->GetNextRep(Terminated());
        if (rep < 0)
            break;
        TRan1Generator &random = FBoot->Generator(rep);
        counts.assign(size_t(sites), 0);
        random.BootstrapResampleCounts(counts, sites);
        // Weights are 1-based with slot 0 left at zero: counts 2, 0, 1 become weights 0, 2, 0, 1.
        weights.assign(size_t(sites) + 1, 0);
        std::copy(counts.begin(), counts.begin() + sites, weights.begin() + 1);
        AEngine.SetWeights(weights);
        AEngine.SetRandomGenerator(&random);
        // The list is reused. It stays empty for a replicate without informative sites, which is
        // still handed to FBoot below.
        trees.DeleteAll();
        // Draws that missed every informative site resolve nothing.
        if (AEngine.WeightedInfoSites() > 0) {
            if (!AEngine.SearchMP())
                break;
            AEngine.GetTrees(trees);
        }
        if (Terminated())
            break;
        if (!FBoot->AddReplicateTrees(rep, trees, *this))
            break;
        // The 0 is a placeholder: while replicating, the override works out the percent itself.
        if (AIsMaster)
            OnSearchProgress(0, QStringLiteral("Bootstrapping MP Trees"));
    }
    AEngine.SetRandomGenerator(nullptr);
}

// The return value starts at 1 and becomes 0 only at the very end, so an early return, a stop or
// an exception leaves 1.
void TBootstrapMPTreeSearchThread::Execute()
{
    StartTime = Now();
    SetReturnValue(1);
    if (Terminated()) {
        SetCanceled(true);
        return;
    }
    FReplicating.store(false);
    try {
        if (!Engine->SearchMP()) {
            SetCanceled(true);
            return;
        }
    } catch (const EVexaStopped &) {
        SetCanceled(true);
        return;
    }
    // Copied before the replicates reuse this engine with other weights and settings.
    Engine->GetTrees(*TreeList);
    FFullDataLength = Engine->TreeLength();
    OnProgress(100);

    // The progress window reads the replicate counts from its own thread at
    // any time: the bookkeeping is set up in place, never replaced.
    FBoot->NoOfBootReps = std::max(NoOfBootReps, 0);
    FBoot->BootParts = BootParts;
    // Saved because configure overwrites these on this thread's engine too; they are put back
    // after the joins.
    const int maxTrees = Engine->MaxNoOfTrees();
    const int addReps = Engine->RandomAddReps();
    const bool randomAddition = Engine->IsRandomAddition;
    auto configure = [this](TMPTree &AEngine) {
        AEngine.SearchLevel = Engine->SearchLevel;
        AEngine.IsTBR = Engine->IsTBR;
        AEngine.SetMaxNoOfTrees(1);
        AEngine.SetRandomAddReps(1);
        AEngine.IsRandomAddition = true;
    };
    std::vector<std::unique_ptr<TMPTree>> engines;
    // Starts at 1 because this thread's own engine is one of the workers: four threads need three
    // more engines.
    for (int i = 1; i < FNoOfThreads; ++i) {
        engines.push_back(
            std::make_unique<TMPTree>(FSeqList, Engine->NoOfSites(), Engine->NoOfStates()));
        configure(*engines.back());
        // These engines only poll for a stop; progress is shown from this thread.
        engines.back()->OnProgress = [this](int, const QString &) { return Terminated(); };
    }
    configure(*Engine);
    FBoot->Start();
    FReplicating.store(true);
    StartTime = Now();

    std::mutex errorLock;
    std::exception_ptr error;
    // An exception leaving a std::thread would end the process, so it is caught here, the first
    // one is kept and the other threads are asked to stop. It is rethrown on this thread once the
    // threads are joined and the settings restored.
    auto guarded = [&](TMPTree &AEngine, bool AIsMaster) {
        try {
            RunReplicates(AEngine, AIsMaster);
        } catch (...) {
            std::lock_guard lock(errorLock);
            if (!error)
                error = std::current_exception();
            RequestTermination();
        }
    };
    std::vector<std::thread> threads;
    for (auto &engine : engines)
        threads.emplace_back([&guarded, e = engine.get()] { guarded(*e, false); });
    guarded(*Engine, true);
    for (std::thread &thread : threads)
        thread.join();

    // Finalising: the engine's own settings and unweighted sites again.
    SearchStatus = QStringLiteral("Finalizing...");
    OnProgress(99);
    Engine->SetMaxNoOfTrees(maxTrees);
    Engine->SetRandomAddReps(addReps);
    Engine->IsRandomAddition = randomAddition;
    Engine->SetWeights(std::vector<int>(size_t(Engine->NoOfSites()) + 1, 1));
    if (error)
        std::rethrow_exception(error);
    FBoot->Summarize(*TreeList);
    FReplicating.store(false);
    // Stopped: cancelled, the summary of the completed replicates kept for
    // a terminator that is asked to show it.
    if (Terminated())
        SetCanceled(true);
    else
        SetReturnValue(0);
}
