// Costs of the numeric routines that run inside analysis loops: the uniform
// generator once per resampled site of every bootstrap replicate, and the
// special functions and tests once per statistic.
#include "foundation/VexaRandom.h"
#include "foundation/VexaSpecialFunctions.h"
#include "foundation/VexaStatTests.h"

#include <benchmark/benchmark.h>

#include <vector>

static void BM_Ran1OwnGenerator(benchmark::State &state)
{
    TRan1Generator generator(17);
    for (auto _ : state)
        benchmark::DoNotOptimize(generator.Ran1());
}
BENCHMARK(BM_Ran1OwnGenerator);

// The process-wide generator takes a lock per call.
static void BM_Ran1Shared(benchmark::State &state)
{
    SetRan1Seed(17);
    for (auto _ : state)
        benchmark::DoNotOptimize(Ran1());
}
BENCHMARK(BM_Ran1Shared);

// One bootstrap replicate of N sites.
static void BM_BootstrapResampleCounts(benchmark::State &state)
{
    const int sites = static_cast<int>(state.range(0));
    TRan1Generator generator(17);
    std::vector<int> counts(sites);
    for (auto _ : state) {
        generator.BootstrapResampleCounts(counts, sites);
        benchmark::DoNotOptimize(counts.data());
    }
    state.SetItemsProcessed(state.iterations() * sites);
}
BENCHMARK(BM_BootstrapResampleCounts)->Arg(1000)->Arg(100000);

static void BM_ChiSquareTail(benchmark::State &state)
{
    const double df = static_cast<double>(state.range(0));
    double statistic = 0.5;
    for (auto _ : state) {
        benchmark::DoNotOptimize(GammaQ(df / 2, statistic / 2));
        statistic = statistic < 4 * df ? statistic * 1.1 : 0.5;
    }
}
BENCHMARK(BM_ChiSquareTail)->Arg(1)->Arg(10)->Arg(1000);

static void BM_TTestPValue120(benchmark::State &state)
{
    double t = 0.01;
    for (auto _ : state) {
        benchmark::DoNotOptimize(TTestPValue120(t));
        t = t < 8 ? t * 1.05 : 0.01;
    }
}
BENCHMARK(BM_TTestPValue120);

// A codon-based test on sequences of a few hundred codons sums a few hundred tables.
static void BM_FisherExactTest(benchmark::State &state)
{
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(FisherExactTest(n / 2, n, n / 5, n));
}
BENCHMARK(BM_FisherExactTest)->Arg(50)->Arg(1000);
