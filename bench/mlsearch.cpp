// The whole ML heuristic search under GTR+G4 on one alignment, from one of
// the analyzer's own start trees (BIONJ, the start phyml takes too, unless
// VEXA_BENCH_ML_INITIAL says otherwise), to the end
// of its last optimisation of branch lengths and parameters. The aligned
// FASTA comes from VEXA_BENCH_ML_FASTA; VEXA_BENCH_ML_LEVEL sets the search
// level (1 NNI, 3 fast SPR, 5 extensive SPR; 3 when unset) and
// VEXA_BENCH_ML_INITIAL the initial-tree method (0 NJ, 1 BIONJ, 3 MP, 4 the
// program's default, automatic; 1 when unset). One benchmark
// per thread count: 1 and the processor count, or only the count in
// VEXA_BENCH_ML_THREADS. bench/mlsearch_vs_peers.sh
// makes the alignment and runs the peers on it; with VEXA_BENCH_ML_OUT set
// the final tree of each run is written there (Newick, suffixed with the
// thread count), so that one program can score every program's topology.
// BlockPeakMB is the most likelihood-block memory held at once.
#include "BenchFastaText.h"
#include "datamodel/TreeData.h"
#include "datamodel/TreeList.h"
#include "likelihood/MLBlock.h"
#include "likelihood/MLModels.h"
#include "likelihood/MLTreeAnalyzer.h"

#include <QFile>
#include <QStringList>
#include <QThread>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

struct TSearchData
{
    QStringList Names, Seqs;
    QString Problem;
};

const TSearchData &Data()
{
    static const TSearchData data = [] {
        TSearchData d;
        const QByteArray path = qgetenv("VEXA_BENCH_ML_FASTA");
        if (path.isEmpty()) {
            d.Problem = QStringLiteral("set VEXA_BENCH_ML_FASTA (bench/mlsearch_vs_peers.sh does)");
            return d;
        }
        if (!ReadBenchFastaText(QString::fromLocal8Bit(path), d.Names, d.Seqs)) {
            d.Problem = QStringLiteral("cannot open the alignment");
            return d;
        }
        if (d.Seqs.size() < 4)
            d.Problem = QStringLiteral("the alignment has fewer than four sequences");
        return d;
    }();
    return data;
}

void WriteTree(const TMLTreeAnalyzer &AAnalyzer, const QStringList &ANames, int AThreads)
{
    const QByteArray out = qgetenv("VEXA_BENCH_ML_OUT");
    if (out.isEmpty())
        return;
    auto tree = std::make_unique<TTreeData>(int(ANames.size()), true, false, false);
    AAnalyzer.GetTreeData(*tree);
    TTreeList list;
    list.OTUNames = ANames;
    list.Add(std::move(tree));
    QFile f(QString::fromLocal8Bit(out) + QLatin1Char('.') + QString::number(AThreads));
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(list.OutputNewickTree(0, true, false, 0.0).toLatin1() + '\n');
}

void MLSearch(benchmark::State &AState)
{
    const TSearchData &d = Data();
    if (!d.Problem.isEmpty()) {
        AState.SkipWithError(d.Problem.toStdString().c_str());
        return;
    }
    const QByteArray level = qgetenv("VEXA_BENCH_ML_LEVEL");
    double logL = 0;
    int iterations = 0;
    MLResetBlockPeak();
    for (auto _ : AState) {
        auto model = std::make_unique<TGTRModel>(0.0, false, 4);
        model->SetParamsFromSeqs(d.Seqs);
        TMLTreeAnalyzer analyzer(d.Seqs, nullptr, std::move(model));
        const QByteArray initial = qgetenv("VEXA_BENCH_ML_INITIAL");
        analyzer.InitialTreeMethod = initial.isEmpty() ? 1 : initial.toInt();
        analyzer.SearchLevel = level.isEmpty() ? 3 : level.toInt();
        analyzer.SetNoOfThreads(int(AState.range(0)));
        if (!analyzer.SearchMLTree(true)) {
            AState.SkipWithError("the search did not finish");
            return;
        }
        logL = analyzer.GetLogLikelihood();
        iterations = analyzer.LastSearchIterations;
        AState.PauseTiming();
        WriteTree(analyzer, d.Names, int(AState.range(0)));
        AState.ResumeTiming();
    }
    AState.counters["LogL"] = logL;
    AState.counters["Iterations"] = iterations;
    AState.counters["BlockPeakMB"] = double(MLBlockPeakBytes()) / (1024.0 * 1024.0);
}
void ThreadCounts(benchmark::internal::Benchmark *ABench)
{
    const int asked = qEnvironmentVariableIntValue("VEXA_BENCH_ML_THREADS");
    if (asked > 0) {
        ABench->Arg(asked);
        return;
    }
    ABench->Arg(1);
    if (QThread::idealThreadCount() > 1)
        ABench->Arg(QThread::idealThreadCount());
}

BENCHMARK(MLSearch)->Apply(ThreadCounts)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

} // namespace
