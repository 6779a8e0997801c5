// The 24-model nucleotide test on one alignment: the FASTA file named by
// VEXA_MODELTEST_FASTA, on VEXA_MODELTEST_THREADS workers (1 unless set).
// bench/modeltest_vs_iqtree.sh runs it beside iqtree2 on the same data.
#include "BenchFastaText.h"
#include "datamodel/MTreeData.h"
#include "likelihood/MLModels.h"
#include "likelihood/MLTreeAnalyzer.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

QStringList ReadSeqs(const char *APath)
{
    QStringList names, seqs;
    ReadBenchFastaText(QString::fromLocal8Bit(APath), names, seqs);
    return seqs;
}

void DNAModelTest(benchmark::State &AState)
{
    const char *path = std::getenv("VEXA_MODELTEST_FASTA");
    const QStringList seqs = path ? ReadSeqs(path) : QStringList();
    if (seqs.size() < 4) {
        AState.SkipWithError("set VEXA_MODELTEST_FASTA to an aligned DNA FASTA file");
        return;
    }
    const char *threads = std::getenv("VEXA_MODELTEST_THREADS");
    const int workers = threads ? std::max(1, std::atoi(threads)) : 1;
    for (auto _ : AState) {
        TMLTreeAnalyzer analyzer(seqs, nullptr, std::make_unique<TTN93Model>(0.0, false, 1));
        analyzer.NoOfRates = 4;
        analyzer.TestDNAModels(workers);
        benchmark::DoNotOptimize(analyzer.ModelInfoList.Count());
    }
}
BENCHMARK(DNAModelTest)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
