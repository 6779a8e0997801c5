// Writing and reading the Newick text of one large tree, for 10,000 and
// 100,000 taxa: both must grow linearly with the number of taxa.
#include "datamodel/TreeData.h"
#include "datamodel/TreeList.h"

#include <benchmark/benchmark.h>
#include <map>
#include <random>

namespace {

// Builds the random tree for n taxa once and keeps it, so writing and reading are timed on the
// same tree. References into a std::map stay valid when another size is added.
TTreeList &LargeTree(int n)
{
    static std::map<int, std::unique_ptr<TTreeList>> made;
    auto &list = made[n];
    if (!list) {
        list = std::make_unique<TTreeList>();
        std::mt19937 random(20261215);
        auto tree = std::make_unique<TTreeData>(n, true, false, true);
        // The roots of the subtrees not yet joined, at first the n tips.
        std::vector<int> open(static_cast<size_t>(n));
        for (int t = 0; t < n; ++t) {
            open[size_t(t)] = t;
            list->SetOTUName(t, QStringLiteral("Taxon_") + QString::number(t));
        }
        // Each round joins two open subtrees under node n + k and leaves one fewer open. With n =
        // 4 the rounds make nodes 4, 5 and 6, the last being the root.
        for (int k = 0; k < n - 1; ++k) {
            const size_t i = random() % open.size();
            // Swapping the pick to the back makes its removal constant in time, and drawing j
            // after the pop keeps a node from being joined to itself.
            std::swap(open[i], open.back());
            const int a = open.back();
            open.pop_back();
            const size_t j = random() % open.size();
            tree->NodeArray(k) = TNodeInfo{a, open[j]};
            open[j] = n + k;
        }
        std::uniform_real_distribution<double> length(0.001, 0.1);
        // Stops short of node 2n - 2, the root, which has no branch above it.
        for (int v = 0; v < 2 * n - 2; ++v) {
            tree->SetBLen(v, length(random));
            tree->SetStats(v, double(random() % 101));
        }
        list->Add(std::move(tree));
        list->MaxStats = 0.0;
    }
    return *list;
}

void BM_WriteNewick(benchmark::State &AState)
{
    TTreeList &list = LargeTree(int(AState.range(0)));
    for (auto _ : AState)
        benchmark::DoNotOptimize(list.OutputNewickTree(0, true, true, 0.0));
    AState.SetComplexityN(AState.range(0));
}

void BM_ReadNewick(benchmark::State &AState)
{
    TTreeList &list = LargeTree(int(AState.range(0)));
    // The text is made before the loop, so only the parsing into a fresh list is timed.
    const QString text = list.OutputNewickTree(0, true, true, 0.0);
    for (auto _ : AState) {
        TTreeList read;
        if (!read.ImportFromNewick(text, nullptr, false))
            AState.SkipWithError("the tree did not read back");
        benchmark::DoNotOptimize(read.NoOfOTUs());
    }
    AState.SetComplexityN(AState.range(0));
}

} // namespace

BENCHMARK(BM_WriteNewick)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
BENCHMARK(BM_ReadNewick)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
