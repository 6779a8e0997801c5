// The heuristic parsimony search on 300 sequences of 5,000 sites and the
// Fitch kernel under it. The alignment is made here with a fixed seed, or
// read from the PHYLIP file named by VEXA_PARSIMONY_ALIGNMENT
// (bench/parsimony_vs_peers.sh runs PHYLIP dnapars and phangorn's pratchet
// on the same file beside it). The search's tree length is the counter
// "length".
#include "ParsimonyBenchData.h"

#include "foundation/VexaRandom.h"
#include "treesearch/FitchKernel.h"
#include "treesearch/MPSitePatterns.h"
#include "treesearch/MPTree.h"

#include <benchmark/benchmark.h>

#include <climits>
#include <cstdlib>

namespace {

const QStringList &Alignment()
{
    static const QStringList seqs = [] {
        const char *path = std::getenv("VEXA_PARSIMONY_ALIGNMENT");
        return path ? ReadPhylip(path) : SimulatedAlignment(300, 5000);
    }();
    return seqs;
}

// Random addition orders, TBR within the given level.
void BM_ParsimonySearch(benchmark::State &state)
{
    const QStringList &seqs = Alignment();
    int length = 0;
    for (auto _ : state) {
        TMPTree engine(seqs, 4);
        TRan1Generator random(1);
        engine.SetRandomGenerator(&random);
        engine.IsTBR = true;
        engine.IsRandomAddition = true;
        engine.SearchLevel = int(state.range(0));
        engine.SetRandomAddReps(int(state.range(1)));
        engine.SearchMP();
        length = engine.TreeLength();
        benchmark::DoNotOptimize(length);
    }
    state.counters["length"] = length;
}
BENCHMARK(BM_ParsimonySearch)
    ->Args({3, 1})
    ->Args({5, 10})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// One Fitch step of two nodes over every informative pattern.
void BM_FitchCombine(benchmark::State &state)
{
    const TMPSitePatterns patterns(
        TMPSitePatterns::CodesOfStrings(Alignment(), TMPCoding::NucleotideLetters),
        int(Alignment().first().size()), TMPCoding::NucleotideLetters);
    const TFitchLayout &layout = patterns.Layout();
    std::vector<TFitchWord> parent(size_t(layout.Words()));
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            FitchCombine(patterns.LeafSet(0), patterns.LeafSet(1), parent.data(), layout));
        benchmark::ClobberMemory();
    }
    state.counters["patterns"] = patterns.NoOfPatterns();
    state.SetItemsProcessed(state.iterations() * patterns.NoOfPatterns());
}
BENCHMARK(BM_FitchCombine);

void BM_FitchInsertSteps(benchmark::State &state)
{
    const TMPSitePatterns patterns(
        TMPSitePatterns::CodesOfStrings(Alignment(), TMPCoding::NucleotideLetters),
        int(Alignment().first().size()), TMPCoding::NucleotideLetters);
    const TFitchLayout &layout = patterns.Layout();
    for (auto _ : state)
        benchmark::DoNotOptimize(FitchInsertSteps(patterns.LeafSet(0), patterns.LeafSet(1),
                                                  patterns.LeafSet(2), layout, INT_MAX));
    state.SetItemsProcessed(state.iterations() * patterns.NoOfPatterns());
}
BENCHMARK(BM_FitchInsertSteps);

} // namespace
