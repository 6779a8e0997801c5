// Consensus of 1,000 trees of 500 taxa: adding the trees to a partition list
// and building the consensus tree. Random trees give the most distinct
// splits, the hardest case for split look-up and for the joins.
#include "datamodel/PartitionList.h"
#include "datamodel/TreeData.h"

#include <benchmark/benchmark.h>
#include <random>

namespace {

// A random tree built by joining two random clades at a time; the root comes last.
std::unique_ptr<TTreeData> RandomTree(int n, std::mt19937 &ARandom)
{
    auto tree = std::make_unique<TTreeData>(n, true, false, false);
    tree->Freq = 1.0;
    std::vector<int> open(static_cast<size_t>(n));
    for (int t = 0; t < n; ++t)
        open[size_t(t)] = t;
    std::uniform_real_distribution<double> length(0.001, 0.1);
    for (int k = 0; k < n - 1; ++k) {
        const size_t i = ARandom() % open.size();
        std::swap(open[i], open.back());
        const int a = open.back();
        open.pop_back();
        const size_t j = ARandom() % open.size();
        const int b = open[j];
        tree->NodeArray(k) = TNodeInfo{a, b};
        open[j] = n + k;
    }
    for (int v = 0; v < 2 * n - 2; ++v)
        tree->SetBLen(v, length(ARandom));
    return tree;
}

// Trees that share most splits, as bootstrap replicates do: random joins
// inside the fixed clades of a base partition into groups of ten taxa.
std::unique_ptr<TTreeData> ReplicateLikeTree(int n, std::mt19937 &ARandom)
{
    auto tree = std::make_unique<TTreeData>(n, true, false, false);
    tree->Freq = 1.0;
    int k = 0;
    std::vector<int> groups;
    for (int start = 0; start < n; start += 10) {
        std::vector<int> open;
        for (int t = start; t < std::min(n, start + 10); ++t)
            open.push_back(t);
        while (open.size() > 1) {
            const size_t i = ARandom() % open.size();
            std::swap(open[i], open.back());
            const int a = open.back();
            open.pop_back();
            const size_t j = ARandom() % open.size();
            tree->NodeArray(k) = TNodeInfo{a, open[j]};
            open[j] = n + k++;
        }
        groups.push_back(open.front());
    }
    // The groups in a fixed caterpillar.
    int clade = groups.front();
    for (size_t g = 1; g < groups.size(); ++g) {
        tree->NodeArray(k) = TNodeInfo{clade, groups[g]};
        clade = n + k++;
    }
    for (int v = 0; v < 2 * n - 2; ++v)
        tree->SetBLen(v, 0.01);
    return tree;
}

template <typename Maker> void Consensus(benchmark::State &AState, Maker AMake)
{
    const int n = 500;
    const int count = 1000;
    std::mt19937 random(20261215);
    std::vector<std::unique_ptr<TTreeData>> trees;
    for (int i = 0; i < count; ++i)
        trees.push_back(AMake(n, random));
    for (auto _ : AState) {
        TPartitionList list(n, count);
        for (const auto &tree : trees)
            list.AddTreeData(*tree, false);
        TTreeData consensus(n, true, false, true);
        list.BuildConsensusTree(consensus);
        benchmark::DoNotOptimize(consensus.NodeArray(n - 2));
        AState.counters["splits"] = list.NoOfPartitions();
    }
}

void BM_ConsensusOfRandomTrees(benchmark::State &AState)
{
    Consensus(AState, RandomTree);
}

void BM_ConsensusOfReplicateLikeTrees(benchmark::State &AState)
{
    Consensus(AState, ReplicateLikeTree);
}

} // namespace

BENCHMARK(BM_ConsensusOfRandomTrees)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConsensusOfReplicateLikeTrees)->Unit(benchmark::kMillisecond);
