// Neighbor joining (also at 5,000 taxa), the BIONJ-type joining and UPGMA on
// random distance matrices of 500, 1,000 and 2,000 taxa.
// bench/nj_peer_timing.py writes the same matrices as PHYLIP files, times
// quicktree on them beside this benchmark and prints the ratio.
#include "RandomDistanceMatrix.h"
#include "treesearch/DistTreeRoutines.h"

#include <benchmark/benchmark.h>

#include <map>

namespace {

TDoubleMatrix &Matrix(int n)
{
    static std::map<int, TDoubleMatrix> matrices;
    auto it = matrices.find(n);
    if (it == matrices.end())
        it = matrices.emplace(n, RandomDistanceMatrix(n)).first;
    return it->second;
}

using TBuild = void (*)(TDoubleMatrix &, int, TTreePairs &, std::vector<double> &);

void Join(benchmark::State &state, TBuild ABuild)
{
    const int n = int(state.range(0));
    TDoubleMatrix &D = Matrix(n);
    TTreePairs pairs;
    std::vector<double> blen;
    for (auto _ : state) {
        ABuild(D, n, pairs, blen);
        benchmark::DoNotOptimize(blen.data());
    }
    state.SetComplexityN(n);
}

void NJ(TDoubleMatrix &D, int n, TTreePairs &P, std::vector<double> &B)
{
    MakeNJTree(P, B, D, n);
}
void BIONJType(TDoubleMatrix &D, int n, TTreePairs &P, std::vector<double> &B)
{
    MakeBIONJTree(P, B, D, n);
}
void UPGMA(TDoubleMatrix &D, int n, TTreePairs &P, std::vector<double> &B)
{
    JoinUPGMA(D, n, P, B);
}

} // namespace

BENCHMARK_CAPTURE(Join, NeighborJoining, NJ)
    ->Arg(500)
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(5000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oNCubed);
BENCHMARK_CAPTURE(Join, BIONJTypeJoining, BIONJType)
    ->Arg(500)
    ->Arg(1000)
    ->Arg(2000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oNCubed);
BENCHMARK_CAPTURE(Join, UPGMA, UPGMA)
    ->Arg(500)
    ->Arg(1000)
    ->Arg(2000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oNCubed);
