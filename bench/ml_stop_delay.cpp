// How long each phase of an ML run takes to end after a Stop, on a large
// alignment (bench/ml_stop_delay.sh makes one of 1,000 taxa x 1,000 sites).
// The analyzer is wired as the ML threads wire it: their stop flag as
// StopFlag, and progress and cancel events that answer whether it is set
// (the model gets one only in the bootstrap, as there).
// Each case starts one phase, sets the flag after the given number of
// milliseconds and counts the seconds from then to the phase's return
// (StopDelay, to be below 1); Finished is 1 when the phase ended before the
// Stop came, which makes that case's delay meaningless. The aligned FASTA
// comes from VEXA_BENCH_ML_FASTA.
#include "BenchFastaText.h"
#include "datamodel/TreeData.h"
#include "foundation/ErrorMessages.h"
#include "likelihood/MLModels.h"
#include "likelihood/MLTreeAnalyzer.h"

#include <QThread>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <random>
#include <thread>

namespace {

using TClock = std::chrono::steady_clock;

struct TStopData
{
    QStringList Names, Seqs;
    QString Problem;
};

const TStopData &Data()
{
    static const TStopData data = [] {
        TStopData d;
        const QByteArray path = qgetenv("VEXA_BENCH_ML_FASTA");
        if (path.isEmpty()) {
            d.Problem = QStringLiteral("set VEXA_BENCH_ML_FASTA (bench/ml_stop_delay.sh does)");
            return d;
        }
        if (!ReadBenchFastaText(QString::fromLocal8Bit(path), d.Names, d.Seqs) || d.Seqs.size() < 4)
            d.Problem = QStringLiteral("cannot read an alignment of at least four sequences");
        return d;
    }();
    return data;
}

enum TPhase
{
    phSearch,
    phModelTest,
    phBootstrapReplicate,
    phUserTree
};

std::unique_ptr<TMLTreeAnalyzer> NewAnalyzer(std::unique_ptr<TTreeData> ATree,
                                             const std::atomic<bool> &AStop, int AThreads)
{
    const TStopData &d = Data();
    auto model = std::make_unique<TGTRModel>(0.0, false, 4);
    model->SetParamsFromSeqs(d.Seqs);
    auto analyzer = std::make_unique<TMLTreeAnalyzer>(d.Seqs, std::move(ATree), std::move(model));
    analyzer->InitialTreeMethod = 4;
    analyzer->SearchLevel = 3;
    analyzer->SetNoOfThreads(AThreads);
    const auto asked = [&AStop](int, const QString &) { return AStop.load(); };
    analyzer->StopFlag = &AStop;
    analyzer->OnProgress = asked;
    analyzer->CheckCancel = asked;
    return analyzer;
}

// A start tree for the user-tree phase, made once outside the timing.
const TTreeData &UserTree()
{
    static const std::unique_ptr<TTreeData> tree = [] {
        const std::atomic<bool> never{false};
        auto analyzer = NewAnalyzer(nullptr, never, QThread::idealThreadCount());
        analyzer->MakeInitialTree(0);
        return analyzer->GetInitTree()->Clone();
    }();
    return *tree;
}

void RunPhase(TPhase APhase, TMLTreeAnalyzer &A)
{
    switch (APhase) {
    case phSearch:
        A.SearchMLTree(true);
        break;
    case phModelTest:
        A.TestDNAModels(A.GetNoOfThreads());
        break;
    case phBootstrapReplicate: {
        // As a replicate of the ML bootstrap: resampled sites, the model's
        // starting values from them, and a new search.
        // The bootstrap thread also hands the model its progress event.
        TGammaRateVariationModel &model = *A.GetModel();
        model.OnProgress = A.OnProgress;
        static TSiteWeights weights;
        weights.assign(size_t(model.NoOfSites + 1), 0);
        std::mt19937 resampler(20261216);
        std::uniform_int_distribution<int> site(1, model.NoOfSites);
        for (int s = 0; s < model.NoOfSites; ++s)
            ++weights[size_t(site(resampler))];
        model.SiteWeights = &weights;
        model.SetParamsFromSeqs(A.GetSeqs());
        A.SearchMLTree(true);
        break;
    }
    case phUserTree:
        A.Optimize();
        break;
    }
}

void MLStopDelay(benchmark::State &AState)
{
    const TStopData &d = Data();
    if (!d.Problem.isEmpty()) {
        AState.SkipWithError(d.Problem.toStdString().c_str());
        return;
    }
    const auto phase = TPhase(AState.range(0));
    const auto after = std::chrono::milliseconds(AState.range(1));
    const int threads = QThread::idealThreadCount();
    if (phase == phUserTree)
        UserTree();
    double delay = 0.0;
    bool finished = false;
    for (auto _ : AState) {
        std::atomic<bool> stop{false};
        auto analyzer =
            NewAnalyzer(phase == phUserTree ? UserTree().Clone() : nullptr, stop, threads);
        std::mutex lock;
        std::condition_variable ended;
        bool done = false;
        TClock::time_point stoppedAt{};
        std::thread stopper([&] {
            std::unique_lock<std::mutex> guard(lock);
            if (!ended.wait_for(guard, after, [&] { return done; })) {
                stoppedAt = TClock::now();
                stop.store(true);
            }
        });
        try {
            RunPhase(phase, *analyzer);
        } catch (const EVexaStopped &) {
        }
        const TClock::time_point end = TClock::now();
        {
            std::lock_guard<std::mutex> guard(lock);
            done = true;
        }
        ended.notify_all();
        stopper.join();
        finished = !stop.load();
        delay = finished ? 0.0 : std::chrono::duration<double>(end - stoppedAt).count();
    }
    AState.counters["StopDelay"] = delay;
    AState.counters["Finished"] = finished ? 1 : 0;
}

void StopMoments(benchmark::internal::Benchmark *ABench)
{
    for (const int phase : {phSearch, phModelTest, phBootstrapReplicate, phUserTree})
        for (const int ms : {300, 2000, 6000, 15000})
            ABench->Args({phase, ms});
}

BENCHMARK(MLStopDelay)
    ->Apply(StopMoments)
    ->ArgNames({"phase", "stop_ms"})
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseRealTime();

} // namespace
