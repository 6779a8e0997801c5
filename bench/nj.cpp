// Neighbor joining (also at 5,000 taxa), the BIONJ-type joining and UPGMA on
// random distance matrices of 500, 1,000 and 2,000 taxa.
// bench/nj_peer_timing.py writes the same matrices as PHYLIP files, times
// quicktree on them beside this benchmark and prints the ratio.
#include "treesearch/MDistTreeRoutines.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>

namespace {

// Cell values 0.100000 .. 0.999999 from a 64-bit linear congruential
// generator, filled row by row above the diagonal; each value is exactly the
// six-decimal text the timing script writes.
TDoubleMatrix RandomMatrix(int n)
{
    TDoubleMatrix D = NewSquareMatrix(n);
    std::uint64_t x = 20261215;
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j) {
            x = x * 6364136223846793005ULL + 1442695040888963407ULL;
            const double v = double(100000 + (x >> 33) % 900000) / 1e6;
            D[size_t(i)][size_t(j)] = D[size_t(j)][size_t(i)] = v;
        }
    return D;
}

TDoubleMatrix &Matrix(int n)
{
    static std::map<int, TDoubleMatrix> matrices;
    auto it = matrices.find(n);
    if (it == matrices.end())
        it = matrices.emplace(n, RandomMatrix(n)).first;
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

void NJ(TDoubleMatrix &D, int n, TTreePairs &P, std::vector<double> &B) { MakeNJTree(P, B, D, n); }
void BIONJType(TDoubleMatrix &D, int n, TTreePairs &P, std::vector<double> &B) { MakeBIONJTree(P, B, D, n); }
void UPGMA(TDoubleMatrix &D, int n, TTreePairs &P, std::vector<double> &B) { JoinUPGMA(D, n, P, B); }

} // namespace

BENCHMARK_CAPTURE(Join, NeighborJoining, NJ)
    ->Arg(500)->Arg(1000)->Arg(2000)->Arg(5000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oNCubed);
BENCHMARK_CAPTURE(Join, BIONJTypeJoining, BIONJType)
    ->Arg(500)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oNCubed);
BENCHMARK_CAPTURE(Join, UPGMA, UPGMA)
    ->Arg(500)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oNCubed);
