// The 24-model nucleotide test on one alignment, the FASTA file named by
// VEXA_MODELTEST_FASTA, and the 56-model amino-acid test on the one named by
// VEXA_MODELTEST_PROTEIN_FASTA, on VEXA_MODELTEST_THREADS workers (1 unless
// set). bench/modeltest_vs_iqtree.sh runs them beside iqtree2 on the same data.
#include "BenchFastaText.h"
#include "datamodel/TreeData.h"
#include "likelihood/MLModels.h"
#include "likelihood/MLTreeAnalyzer.h"
#include "likelihood/ModelInfo.h"
#include "likelihood/ProteinModels.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace {

QStringList ReadSeqs(const char *APath)
{
    QStringList names, seqs;
    ReadBenchFastaText(QString::fromLocal8Bit(APath), names, seqs);
    return seqs;
}

// The test of ADataVariable's alignment, the analyzer built on AModel.
void RunModelTest(benchmark::State &AState, const char *ADataVariable, bool AProtein,
                  std::unique_ptr<TGammaRateVariationModel> (*AModel)())
{
    const char *path = std::getenv(ADataVariable);
    const QStringList seqs = path ? ReadSeqs(path) : QStringList();
    if (seqs.size() < 4) {
        AState.SkipWithError(
            (std::string("set ") + ADataVariable + " to an aligned FASTA file").c_str());
        return;
    }
    const char *threads = std::getenv("VEXA_MODELTEST_THREADS");
    const int workers = threads ? std::max(1, std::atoi(threads)) : 1;
    double logL = 0.0, gamma = 0.0;
    for (auto _ : AState) {
        TMLTreeAnalyzer analyzer(seqs, nullptr, AModel());
        analyzer.NoOfRates = 4;
        if (AProtein)
            analyzer.TestProteinModels(workers);
        else
            analyzer.TestDNAModels(workers);
        logL = gamma = 0.0;
        for (int i = 0; i < analyzer.ModelInfoList.Count(); ++i) {
            logL += analyzer.ModelInfoList.GetItems(i)->LnL;
            gamma += analyzer.ModelInfoList.GetItems(i)->Gamma;
        }
    }
    // Equal to the last bit at any number of workers.
    AState.counters["LogLSum"] = logL;
    AState.counters["GammaSum"] = gamma;
}

void DNAModelTest(benchmark::State &AState)
{
    RunModelTest(AState, "VEXA_MODELTEST_FASTA", false,
                 []() -> std::unique_ptr<TGammaRateVariationModel> {
                     return std::make_unique<TTN93Model>(0.0, false, 1);
                 });
}
BENCHMARK(DNAModelTest)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void ProteinModelTest(benchmark::State &AState)
{
    RunModelTest(AState, "VEXA_MODELTEST_PROTEIN_FASTA", true,
                 []() -> std::unique_ptr<TGammaRateVariationModel> {
                     return std::make_unique<TJTTModel>(0.0, false, false, 1);
                 });
}
BENCHMARK(ProteinModelTest)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
