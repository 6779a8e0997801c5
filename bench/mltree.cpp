// One full likelihood evaluation and the optimisation of branch lengths and
// GTR+G4 parameters on a fixed tree, on one thread (see BenchThreads): on the likelihood tree
// alone, and through the analyzer as a user-tree analysis runs it (initial
// branch lengths first). The alignment (aligned
// FASTA) and tree (Newick) come from VEXA_BENCH_ML_FASTA and
// VEXA_BENCH_ML_TREE; bench/mltree_vs_iqtree.sh makes them and runs iqtree2
// on the same files.
#include "likelihood/MLTree.h"
#include "BenchFastaText.h"
#include "datamodel/TreeData.h"
#include "datamodel/TreeList.h"
#include "likelihood/MLBlock.h"
#include "likelihood/MLEvaluationStretch.h"
#include "likelihood/MLModels.h"
#include "likelihood/MLTreeAnalyzer.h"

#include <QFile>
#include <QStringList>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <optional>

namespace {

struct TBenchData
{
    QStringList Names, Seqs;
    std::unique_ptr<TTreeData> Tree;
    QString Problem;
};

const TBenchData &Data()
{
    static const TBenchData data = [] {
        TBenchData d;
        const QByteArray fasta = qgetenv("VEXA_BENCH_ML_FASTA"),
                         newick = qgetenv("VEXA_BENCH_ML_TREE");
        if (fasta.isEmpty() || newick.isEmpty()) {
            d.Problem = QStringLiteral(
                "set VEXA_BENCH_ML_FASTA and VEXA_BENCH_ML_TREE (bench/mltree_vs_iqtree.sh does)");
            return d;
        }
        QFile t(QString::fromLocal8Bit(newick));
        if (!ReadBenchFastaText(QString::fromLocal8Bit(fasta), d.Names, d.Seqs) ||
            !t.open(QIODevice::ReadOnly)) {
            d.Problem = QStringLiteral("cannot open the alignment or the tree");
            return d;
        }
        TTreeList list;
        if (!list.ImportFromNewick(QString::fromLatin1(t.readAll()).trimmed(), &d.Names, false)) {
            d.Problem = list.NewickImportError();
            return d;
        }
        d.Tree = list.Items(0)->Clone();
        return d;
    }();
    return data;
}

// VEXA_BENCH_ML_THREADS: the workers of the optimisations (1 unless set), to
// time thread scaling against the one-thread figures.
int BenchThreads()
{
    bool ok = false;
    const int threads = qEnvironmentVariable("VEXA_BENCH_ML_THREADS").toInt(&ok);
    return ok && threads > 1 ? threads : 1;
}

std::unique_ptr<TGTRModel> NewModel(const QStringList &ASeqs)
{
    auto model = std::make_unique<TGTRModel>(0.0, false, 4);
    model->SetParamsFromSeqs(ASeqs);
    return model;
}

// One evaluation as the parameter optimisers make it: all matrices and the
// post-order pass, on one thread or (AStretch) inside an evaluation stretch,
// which keeps no blocks, on VEXA_BENCH_ML_THREADS.
void Evaluate(benchmark::State &AState, bool AStretch)
{
    const TBenchData &d = Data();
    if (!d.Problem.isEmpty()) {
        AState.SkipWithError(d.Problem.toStdString().c_str());
        return;
    }
    auto model = NewModel(d.Seqs);
    TMLTree tree(d.Seqs, *d.Tree, *model);
    tree.NoOfThreads = AStretch ? BenchThreads() : 1;
    tree.Initialize(true);
    double logL = 0;
    std::optional<TMLEvaluationStretch> stretch;
    if (AStretch)
        stretch.emplace(tree);
    for (auto _ : AState) {
        tree.ComputeProbMatrices();
        logL = tree.ComputeLogLikelihood();
        benchmark::DoNotOptimize(logL);
    }
    AState.counters["LogL"] = logL;
    AState.counters["Patterns"] = tree.Patterns.NoOfPatterns();
}

void MLEvaluate(benchmark::State &AState)
{
    Evaluate(AState, false);
}
BENCHMARK(MLEvaluate)->Unit(benchmark::kMillisecond);

void MLEvaluateInStretch(benchmark::State &AState)
{
    Evaluate(AState, true);
}
BENCHMARK(MLEvaluateInStretch)->Unit(benchmark::kMillisecond);

void MLOptimize(benchmark::State &AState)
{
    const TBenchData &d = Data();
    if (!d.Problem.isEmpty()) {
        AState.SkipWithError(d.Problem.toStdString().c_str());
        return;
    }
    // VEXA_BENCH_ML_TARGET_LNL (the peer's optimum): the time at which the
    // optimisation's progress reports first show it within 0.01, so both
    // programs are timed to the same log likelihood.
    bool hasTarget = false;
    const double target = qEnvironmentVariable("VEXA_BENCH_ML_TARGET_LNL").toDouble(&hasTarget);
    double logL = 0;
    double lengths = 0;
    double toTarget = -1.0;
    MLResetBlockPeak();
    for (auto _ : AState) {
        const auto start = std::chrono::steady_clock::now();
        auto model = NewModel(d.Seqs);
        TMLTree tree(d.Seqs, *d.Tree, *model);
        tree.NoOfThreads =
            BenchThreads(); // 1 unless asked: the figure set beside a one-thread peer
        if (hasTarget)
            tree.OnProgress = [&](int, const QString &) {
                if (toTarget < 0.0 && tree.LogL >= target - 0.01)
                    toTarget =
                        std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
                            .count();
                return false;
            };
        tree.Initialize(true);
        tree.Optimize({}, QString());
        logL = tree.LogL;
        lengths = 0.0;
        for (int i = 0; i < 2 * tree.NoOfOTUs - 1; ++i)
            lengths += tree.Node[i]->BLen;
    }
    AState.counters["LogL"] = logL;
    // Equal to the last bit at any thread count when the lengths are.
    AState.counters["LengthSum"] = lengths;
    if (hasTarget)
        AState.counters["SecondsToTarget"] = toTarget;
    // The most likelihood blocks held at once (megabytes), which any load
    // leaves as they are.
    AState.counters["BlockPeakMB"] = double(MLBlockPeakBytes()) / (1024.0 * 1024.0);
}
BENCHMARK(MLOptimize)->Unit(benchmark::kMillisecond)->Iterations(1);

// The whole user-tree analysis: the analyzer's initial branch lengths, its
// first likelihood and the optimisation.
void MLAnalyzerOptimize(benchmark::State &AState)
{
    const TBenchData &d = Data();
    if (!d.Problem.isEmpty()) {
        AState.SkipWithError(d.Problem.toStdString().c_str());
        return;
    }
    double logL = 0;
    for (auto _ : AState) {
        TMLTreeAnalyzer analyzer(d.Seqs, d.Tree->Clone(), NewModel(d.Seqs));
        analyzer.SetNoOfThreads(BenchThreads());
        analyzer.Optimize();
        logL = analyzer.GetLogLikelihood();
    }
    AState.counters["LogL"] = logL;
}
BENCHMARK(MLAnalyzerOptimize)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
