// The RelTime computer on random trees of 1,000 and 10,000 taxa: relative
// times with variances, and the NEXUS divergence-time tree of the result.
#include "datamodel/TreeData.h"
#include "divtime/ReltimeComputer.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace {

// Random joins of the remaining clades (a 64-bit linear congruential
// generator picks them), branch lengths 0.001 .. 0.1, the last taxon joined
// last as the outgroup.
std::unique_ptr<TTreeData> RandomTree(int n)
{
    auto tree = std::make_unique<TTreeData>(n, true, false, false);
    std::uint64_t x = 20261215;
    const auto next = [&x](std::uint64_t AMod) {
        x = x * 6364136223846793005ULL + 1442695040888963407ULL;
        return (x >> 33) % AMod;
    };
    std::vector<int> open;
    for (int t = 0; t < n - 1; ++t)
        open.push_back(t);
    for (int k = 0; k < n - 2; ++k) {
        const size_t i = next(open.size());
        const int a = open[i];
        open.erase(open.begin() + std::ptrdiff_t(i));
        const size_t j = next(open.size());
        const int b = open[j];
        open[j] = n + k;
        tree->NodeArray(k) = {a, b};
    }
    tree->NodeArray(n - 2) = {open.front(), n - 1};
    for (int v = 0; v < 2 * n - 2; ++v)
        tree->SetBLen(v, 0.001 + double(next(1000)) / 10000.0);
    tree->SetIsOutgroupMember(n - 1, true);
    return tree;
}

void RelTimes(benchmark::State &state)
{
    const int n = int(state.range(0));
    const std::unique_ptr<TTreeData> tree = RandomTree(n);
    for (auto _ : state) {
        TReltimeComputer rc;
        benchmark::DoNotOptimize(rc.ComputeRelTimeBLens(*tree, 20.0));
    }
}

void NexusExport(benchmark::State &state)
{
    const int n = int(state.range(0));
    const std::unique_ptr<TTreeData> tree = RandomTree(n);
    TReltimeComputer rc;
    rc.ComputeRelTimeBLens(*tree, 20.0);
    QStringList names;
    for (int i = 0; i < n; ++i)
        names << QStringLiteral("taxon") + QString::number(i);
    for (auto _ : state)
        benchmark::DoNotOptimize(rc.GenerateNexusDatreeExport(names, false, true));
}

} // namespace

BENCHMARK(RelTimes)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(NexusExport)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
