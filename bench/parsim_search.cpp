// The exact branch-and-bound search on 14, 15 and 16 taxa and a 100-replicate
// MP bootstrap on 50 taxa x 2,000 sites on 1, 2 and all cores. The
// alignments are read from VEXA_PARSIM_BENCH_DIR (bb14.phy, bb15.phy,
// bb16.phy, boot50.phy; bench/parsim_search_vs_peers.sh writes them and runs
// PHYLIP and phangorn on the same files) or evolved here with a fixed seed.
// Counters: the tree length and the number of most-parsimonious trees.
#include "ParsimonyBenchData.h"

#include "datamodel/PartitionList.h"
#include "datamodel/TreeList.h"
#include "foundation/VexaRandom.h"
#include "treesearch/MPTreeThreads.h"
#include "treesearch/ParsimSearchThreads.h"

#include <benchmark/benchmark.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

QStringList BenchAlignment(const char *AName, int ASeqs, int ASites)
{
    if (const char *dir = std::getenv("VEXA_PARSIM_BENCH_DIR"))
        return ReadPhylip((std::string(dir) + "/" + AName).c_str());
    return SimulatedAlignment(ASeqs, ASites, 7, 6);
}

void BM_BranchBound(benchmark::State &state)
{
    const int n = int(state.range(0));
    const QStringList seqs = BenchAlignment(("bb" + std::to_string(n) + ".phy").c_str(), n, 200);
    const std::vector<QByteArray> rows = NucleotideRows(seqs);
    int length = 0, trees = 0;
    for (auto _ : state) {
        TTreeList list;
        TBranchBoundSearchThread thread(&list, &rows, int(seqs.first().size()), 4);
        thread.FreeOnTerminate = false;
        thread.Start();
        thread.wait();
        length = thread.TreeLength();
        trees = list.NoOfTrees();
    }
    state.counters["length"] = length;
    state.counters["trees"] = trees;
}
BENCHMARK(BM_BranchBound)->Arg(14)->Arg(15)->Arg(16)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_MPBootstrap(benchmark::State &state)
{
    const QStringList seqs = BenchAlignment("boot50.phy", 50, 2000);
    const std::vector<QByteArray> rows = NucleotideRows(seqs);
    const int threads =
        state.range(0) > 0 ? int(state.range(0)) : int(std::thread::hardware_concurrency());
    int length = 0;
    for (auto _ : state) {
        TTreeList list;
        TPartitionList parts(int(seqs.size()), INT_MAX);
        SetRan1Seed(1);
        TBootstrapMPTreeSearchThread thread(&list, rows, int(seqs.first().size()), 8, threads, 50);
        thread.BootParts = &parts;
        thread.NoOfBootReps = 100;
        thread.FreeOnTerminate = false;
        thread.Start();
        thread.wait();
        length = thread.TreeLength();
    }
    state.counters["length"] = length;
    state.counters["threads"] = threads;
}
BENCHMARK(BM_MPBootstrap)
    ->Arg(1)
    ->Arg(2)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

} // namespace
