// Loading, laying out and culling large trees in the tree control, for
// 1,000, 10,000 and 100,000 taxa: every step must grow linearly. Random
// trees and caterpillars (the deepest shape) are both measured.
#include "datamodel/TreeData.h"
#include "treecontrol/TreeCustomControl.h"

#include "OffscreenBenchmarkMain.h"

#include <QStringList>
#include <benchmark/benchmark.h>
#include <map>
#include <random>

namespace {

struct TLargeTree
{
    std::unique_ptr<TTreeData> Tree;
    QStringList Names;
};

// Builds a tree on the first request for its size and shape and keeps it in a static map, so later
// benchmarks with the same arguments reuse it. The returned reference stays good as more trees are
// added, since a std::map does not move its entries.
const TLargeTree &LargeTree(int n, bool ACaterpillar)
{
    static std::map<std::pair<int, bool>, TLargeTree> made;
    TLargeTree &entry = made[{n, ACaterpillar}];
    if (!entry.Tree) {
        std::mt19937 random(20261215);
        entry.Tree = std::make_unique<TTreeData>(n, true, false, true);
        // Holds the nodes not yet joined to a parent, at first the tips 0 to n - 1. Join k creates
        // node n + k.
        std::vector<int> open(static_cast<size_t>(n));
        for (int t = 0; t < n; ++t) {
            open[size_t(t)] = t;
            entry.Names << QStringLiteral("Taxon_") + QString::number(t);
        }
        int previous = 0;
        for (int k = 0; k < n - 1; ++k) {
            // Each join takes the node made before it and the next tip. With n = 4 the pairs are
            // (0, 1) making 4, (4, 2) making 5 and (5, 3) making 6.
            if (ACaterpillar) {
                entry.Tree->NodeArray(k) = TNodeInfo{previous, k + 1};
                previous = n + k;
                continue;
            }
            // Swapping the pick to the end and popping it takes constant time. The second pick
            // cannot be the same node, as that one is already gone, and its slot is reused for the
            // new parent. The list thus shrinks by one per join, and n - 1 joins leave just the
            // root.
            const size_t i = random() % open.size();
            std::swap(open[i], open.back());
            const int a = open.back();
            open.pop_back();
            const size_t j = random() % open.size();
            entry.Tree->NodeArray(k) = TNodeInfo{a, open[j]};
            open[j] = n + k;
        }
        std::uniform_real_distribution<double> length(0.001, 0.1);
        // The n tips and n - 1 joins are numbered 0 to 2n - 2. The loop stops before the last, the
        // root, which has no branch above it.
        for (int v = 0; v < 2 * n - 2; ++v) {
            entry.Tree->SetBLen(v, length(random));
            entry.Tree->SetStats(v, double(random() % 101));
        }
    }
    return entry;
}

void Load(TTreeCustomControl &T, const TLargeTree &ATree)
{
    T.InitTree(ATree.Tree->NoOfOTUs());
    T.FillNodesFromTreeData(*ATree.Tree, ATree.Names);
    T.BuildTree();
}

void BM_LoadAndBuild(benchmark::State &AState)
{
    const TLargeTree &tree = LargeTree(int(AState.range(0)), AState.range(1) != 0);
    // The control is made anew in each round, so its construction and destruction are part of the
    // measured time.
    for (auto _ : AState) {
        TTreeCustomControl T;
        Load(T, tree);
        benchmark::DoNotOptimize(T.Root);
    }
    AState.SetComplexityN(AState.range(0));
}

void BM_Layout(benchmark::State &AState)
{
    const TLargeTree &tree = LargeTree(int(AState.range(0)), AState.range(1) != 0);
    TTreeCustomControl T;
    Load(T, tree);
    T.SetTreeStyle(TTreeStyle(AState.range(2)));
    // Loading and the choice of style are done before the loop; what is timed is the position
    // calculation alone, repeated on the same tree.
    for (auto _ : AState) {
        T.CalcPosition();
        benchmark::DoNotOptimize(T.Root->Y);
    }
    AState.SetComplexityN(AState.range(0));
}

void BM_Culling(benchmark::State &AState)
{
    const TLargeTree &tree = LargeTree(int(AState.range(0)), AState.range(1) != 0);
    TTreeCustomControl T;
    Load(T, tree);
    T.SetVisibleRect(QRect(0, T.Root->Y, 1200, 900), QPoint(0, 0), 100000, 1 << 30);
    // Asks the visibility question for each node in turn, numbered from 1. The count goes to
    // DoNotOptimize so that the compiler cannot drop the loop.
    for (auto _ : AState) {
        int visible = 0;
        for (int i = 1; i <= T.GetNoOfNodes(); ++i)
            visible += T.IsNodeVisible(T.Node[i]) ? 1 : 0;
        benchmark::DoNotOptimize(visible);
    }
    AState.SetComplexityN(AState.range(0));
}

// Registers the argument sets in the order the benchmarks read them: taxa, shape (1 is the
// caterpillar), then style. With styles that makes 3 * 2 * 3 = 18 runs, without them 6. BM_Layout
// reads range(2) and so needs the styles.
void Sizes(benchmark::internal::Benchmark *B, bool AWithStyles)
{
    for (int shape : {0, 1})
        for (int n : {1000, 10000, 100000}) {
            if (AWithStyles)
                for (int style : {tsTraditional, tsRadiation, tsCircle})
                    B->Args({n, shape, style});
            else
                B->Args({n, shape});
        }
    B->Unit(benchmark::kMillisecond);
}

} // namespace

BENCHMARK(BM_LoadAndBuild)->Apply([](benchmark::internal::Benchmark *B) { Sizes(B, false); });
BENCHMARK(BM_Layout)->Apply([](benchmark::internal::Benchmark *B) { Sizes(B, true); });
BENCHMARK(BM_Culling)->Apply([](benchmark::internal::Benchmark *B) { Sizes(B, false); });

int main(int argc, char **argv)
{
    return RunOffscreenBenchmarks(argc, argv);
}
