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
#include "likelihood/MLConfigRows.h"
#include "likelihood/MLEvaluationStretch.h"
#include "likelihood/MLModels.h"
#include "likelihood/MLTreeAnalyzer.h"

#include <QFile>
#include <QStringList>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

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

// The model as the analysis launcher makes it: its distance matrices (the
// analyzer's initial branch lengths) on the analysis' threads.
std::unique_ptr<TGTRModel> NewModel(const QStringList &ASeqs)
{
    auto model = std::make_unique<TGTRModel>(0.0, false, 4);
    model->SetParamsFromSeqs(ASeqs);
    model->NoOfThreads = BenchThreads();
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
    // What the site configurations save: over every side of every internal
    // node (the descendants' and, but at the root, the upper one) the
    // patterns, the configurations, and the rows a pass computes (a table
    // side's configurations, a side of few configurations its leading
    // patterns, any other side every pattern).
    const long long P = tree.Patterns.NoOfPatterns();
    // Beside them the rows computed with tables for cherries alone.
    long long sides = 0, configs = 0, rows = 0, cherryRows = 0;
    const auto side = [&](int AConfigs, long long ARows, long long ACherryRows) {
        sides += P;
        configs += AConfigs;
        rows += ARows;
        cherryRows += ACherryRows;
    };
    const auto dense = [&](int AConfigs) {
        return AConfigs * MLCopyWhenPatternsPerConfig <= P ? AConfigs : P;
    };
    for (int i = tree.NoOfOTUs; i < 2 * tree.NoOfOTUs - 1; ++i) {
        const TMLTreeNode &v = *tree.Node[i];
        for (const bool first : {true, false}) {
            const TMLTreeNode &d = first ? *v.Des1 : *v.Des2;
            const int c = first ? v.Configs1 : v.Configs2;
            const bool cherry = !d.IsOTU() && d.Des1->IsOTU() && d.Des2->IsOTU();
            side(c,
                 d.IsOTU()                 ? 0
                 : TMLTree::HasPairSide(d) ? c
                                           : dense(c),
                 d.IsOTU()                           ? 0
                 : cherry && TMLTree::HasPairSide(d) ? c
                                                     : P);
        }
        if (v.Anc)
            side(v.Configs0, dense(v.Configs0), P);
    }
    AState.counters["SidePatterns"] = double(sides);
    AState.counters["SideConfigurations"] = double(configs);
    AState.counters["SideRowsComputed"] = double(rows);
    AState.counters["SideRowsWithCherryTablesAlone"] = double(cherryRows);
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

double LengthSum(const TMLTree &ATree)
{
    double lengths = 0.0;
    for (int i = 0; i < 2 * ATree.NoOfOTUs - 1; ++i)
        lengths += ATree.Node[i]->BLen;
    return lengths;
}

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
        lengths = LengthSum(tree);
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

// The rounds of an optimisation, told apart by the likelihood tree's progress
// reports: every branch-length optimisation opens with a report at 2 % and
// closes with one at 100 %, every round of its own reports once between.
struct TRoundTally
{
    int Rounds = 0, Batches = 0, Passes = 0, ParamRounds = 0;
    void Report(int APercent, const QString &AStatus)
    {
        if (AStatus == QLatin1String("Optimizing branch lengths")) {
            if (APercent == 2)
                ++Rounds;
            else if (APercent != 100)
                ++Batches;
        } else if (AStatus == QLatin1String("Finalizing branch length optimization"))
            ++Passes;
        else if (AStatus == QLatin1String("Optimizing parameters"))
            ++ParamRounds;
    }
};

// The whole user-tree analysis as the analyse thread drives it: the
// analyzer's Initialize (initial branch lengths, the first likelihood), then
// its Optimize, with both progress events installed. The counters give the
// rounds of the optimisation: full rounds (branch lengths, then model
// parameters), parallel branch-length batches, finalizing passes and
// rounds of the GTR rates.
void MLAnalyzerOptimize(benchmark::State &AState)
{
    const TBenchData &d = Data();
    if (!d.Problem.isEmpty()) {
        AState.SkipWithError(d.Problem.toStdString().c_str());
        return;
    }
    double logL = 0;
    double lengths = 0;
    double initSeconds = 0;
    TRoundTally tally;
    int smallGains = 0;
    for (auto _ : AState) {
        tally = {};
        const auto start = std::chrono::steady_clock::now();
        TMLTreeAnalyzer analyzer(d.Seqs, d.Tree->Clone(), NewModel(d.Seqs));
        analyzer.SetNoOfThreads(BenchThreads());
        // The log likelihood as each full round starts, and at the end.
        std::vector<double> roundLogL;
        // VEXA_BENCH_ML_TRACE: the time spent in each step, by its status
        // text (a step ends when the next status comes), to see which steps
        // do not gain from more threads.
        const bool trace = qEnvironmentVariableIsSet("VEXA_BENCH_ML_TRACE");
        QString step = QStringLiteral("Initializing");
        auto stepStart = start;
        const auto endStep = [&](const QString &ANext) {
            if (!trace || ANext == step)
                return;
            const auto now = std::chrono::steady_clock::now();
            std::fprintf(stderr, "%8.3f s  %7.3f s  %s\n",
                         std::chrono::duration<double>(now - start).count(),
                         std::chrono::duration<double>(now - stepStart).count(), qPrintable(step));
            step = ANext;
            stepStart = now;
        };
        analyzer.CheckCancel = [&](int APercent, const QString &AStatus) {
            if (APercent != MLProgressAskOnly)
                endStep(AStatus);
            tally.Report(APercent, AStatus);
            if (APercent == 2 && AStatus == QLatin1String("Optimizing branch lengths"))
                roundLogL.push_back(analyzer.GetLogLikelihood());
            return false;
        };
        analyzer.OnProgress = [](int, const QString &) { return false; };
        analyzer.Initialize();
        initSeconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        analyzer.Optimize();
        endStep(QString());
        logL = analyzer.GetLogLikelihood();
        lengths = LengthSum(*analyzer.GetMLTree());
        roundLogL.push_back(logL);
        // Rounds that gained less than 0.01, the tolerance a peer stops at.
        smallGains = 0;
        for (std::size_t r = 1; r < roundLogL.size(); ++r)
            if (std::fabs(roundLogL[r] - roundLogL[r - 1]) < 0.01)
                ++smallGains;
        if (qEnvironmentVariableIsSet("VEXA_BENCH_ML_TRACE"))
            for (std::size_t r = 0; r < roundLogL.size(); ++r)
                std::fprintf(stderr, "%s %zu lnL %.6f\n", r == 0 ? "start" : "after round", r,
                             roundLogL[r]);
    }
    AState.counters["LogL"] = logL;
    AState.counters["LengthSum"] = lengths;
    AState.counters["InitializeSeconds"] = initSeconds;
    AState.counters["Rounds"] = tally.Rounds;
    AState.counters["RoundsGainingUnder0.01"] = smallGains;
    // Each pass's report at 100 % and each rate optimisation's closing one
    // are not rounds.
    AState.counters["BLenBatches"] = tally.Batches;
    AState.counters["FinalizePasses"] = tally.Passes - tally.Rounds;
    AState.counters["ParamRounds"] = tally.ParamRounds - tally.Rounds;
}
BENCHMARK(MLAnalyzerOptimize)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
