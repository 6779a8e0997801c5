// The minimum-evolution search (neighbor-joining start tree, interchanges
// under least-squares lengths) on the random matrices of bench/nj.cpp at
// 1,000 and 2,000 taxa. bench/me_peer_timing.py runs ape's fastme.ols on the
// same matrices beside it: with VEXA_ME_PEER_DIR set, the matrix is read
// from m<n>.phy there and the peer's tree from ape_m<n>.nwk, whose
// least-squares length, fitted here, is reported beside the search's.
#include "RandomDistanceMatrix.h"
#include "datamodel/NewickReader.h"
#include "datamodel/TreeData.h"
#include "datamodel/TreeList.h"
#include "treesearch/OLSTree.h"
#include "treesearch/TreeComputer.h"

#include <QFile>
#include <QTextStream>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <map>

namespace {

QString PeerFolder()
{
    const char *folder = std::getenv("VEXA_ME_PEER_DIR");
    return folder ? QString::fromLocal8Bit(folder) : QString();
}

// A square PHYLIP distance matrix; empty when the file cannot be read.
TDoubleMatrix ReadPhylip(const QString &APath)
{
    QFile file(APath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QTextStream in(&file);
    int n = 0;
    in >> n;
    TDoubleMatrix D = NewSquareMatrix(n);
    for (int i = 0; i < n; ++i) {
        QString name;
        in >> name;
        for (int j = 0; j < n; ++j)
            in >> D[size_t(i)][size_t(j)];
    }
    return D;
}

TDoubleMatrix &Matrix(int n)
{
    static std::map<int, TDoubleMatrix> matrices;
    auto it = matrices.find(n);
    if (it == matrices.end()) {
        TDoubleMatrix D;
        if (!PeerFolder().isEmpty())
            D = ReadPhylip(PeerFolder() + QStringLiteral("/m%1.phy").arg(n));
        it = matrices.emplace(n, D.empty() ? RandomDistanceMatrix(n) : D).first;
    }
    return it->second;
}

// The least-squares length of the peer's tree on D; 0 when there is none.
double PeerTreeLength(int n, TDoubleMatrix &D)
{
    QFile file(PeerFolder() + QStringLiteral("/ape_m%1.nwk").arg(n));
    if (PeerFolder().isEmpty() || !file.open(QIODevice::ReadOnly | QIODevice::Text))
        return 0.0;
    QStringList names;
    for (int i = 0; i < n; ++i)
        names << QStringLiteral("T%1").arg(i);
    TTreeList list;
    TNewickReader reader(
        list, &names, [](const QString &, const QString &) { return true; }, [](int) {});
    if (!reader.Import(QString::fromUtf8(file.readAll())) || list.NoOfTrees() == 0)
        return 0.0;
    std::vector<double> blen;
    return FitBranchLengthsToDistances(list.Items(0)->Nodes(), blen, n, D);
}

void MinimumEvolution(benchmark::State &state)
{
    const int n = int(state.range(0));
    TDoubleMatrix &D = Matrix(n);
    double length = 0.0;
    for (auto _ : state) {
        TTreeList list;
        list.Add(std::make_unique<TTreeData>(n, true, false, false));
        TMETreeComputer search(&list, &D);
        search.ComputeTree();
        length = list.Items(0)->Value;
    }
    state.counters["length"] = length;
    state.counters["peer_length"] = PeerTreeLength(n, D);
}

} // namespace

BENCHMARK(MinimumEvolution)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond)->Iterations(1);
