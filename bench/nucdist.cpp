// All-pairs Tamura-Nei distances with gamma rates for 1,000 sequences of
// 10,000 sites, on one thread and on every core. The alignment is made here
// with a fixed seed, or read from the FASTA file named by VEXA_NUCDIST_FASTA
// (bench/nucdist_vs_ape.sh times R's ape on the same file beside it).
#include "distance/NucDist.h"
#include "BenchFasta.h"
#include "foundation/VexaRandom.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <thread>

namespace {

using TSeqs = std::vector<std::vector<std::uint8_t>>;

TSeqs SimulatedAlignment(int ASeqs, int ASites)
{
    // An ancestor and, for each sequence, about 15% of its sites redrawn,
    // a few of them as gaps: distances of the size real data show.
    TRan1Generator random(2026);
    std::vector<std::uint8_t> ancestor(static_cast<std::size_t>(ASites));
    for (auto &c : ancestor)
        c = static_cast<std::uint8_t>(random.URan(4));
    TSeqs seqs(static_cast<std::size_t>(ASeqs), ancestor);
    for (auto &s : seqs)
        for (auto &c : s)
            if (random.URan(100) < 15)
                c = static_cast<std::uint8_t>(random.URan(100) < 3 ? 4 : random.URan(4));
    return seqs;
}

const TSeqs &Alignment()
{
    static const TSeqs seqs = [] {
        const char *path = std::getenv("VEXA_NUCDIST_FASTA");
        return path ? ReadBenchFasta(path) : SimulatedAlignment(1000, 10000);
    }();
    return seqs;
}

void BM_TamuraNeiGammaAllPairs(benchmark::State &state)
{
    const TSeqs &seqs = Alignment();
    const int n = static_cast<int>(seqs.size());
    TDoubleMatrix d = NewDistMatrix(n, false);
    TDistOptions o;
    o.DistModel = gdTamuraNei;
    o.IsGamma = true;
    o.GammaParameter = 0.5;
    TNucDist engine;
    engine.SetDistOptions(o);
    engine.SetSequences(&seqs);
    engine.SetNoOfSites(static_cast<int>(seqs[0].size()));
    engine.SetAbortOnFailure(false);
    engine.SetDistMatrix(&d);
    engine.SetNoOfThreads(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        engine.ComputeDistances();
        benchmark::DoNotOptimize(d[1][0]);
    }
    state.counters["pairs/s"] = benchmark::Counter(static_cast<double>(n) * (n - 1) / 2,
                                                   benchmark::Counter::kIsIterationInvariantRate);
}

} // namespace

BENCHMARK(BM_TamuraNeiGammaAllPairs)
    ->Arg(1)
    ->Arg(static_cast<int>(std::max(1u, std::thread::hardware_concurrency())))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();
