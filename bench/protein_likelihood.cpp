// Costs of the amino-acid likelihood: one full evaluation of a tree (every
// branch's matrices and every partial likelihood) under LG+G4, and one batch
// of parallel branch-length iterations on 1, 2 and all cores.
//
// The input is 100 taxa x 1,000 sites: read from $VEXA_PROTEIN_BENCH_DIR
// (aln.fasta and tree.nwk, as bench/protein_likelihood_vs_iqtree.py writes
// them for both programs) or, without it, made up here.
#include "BenchFastaText.h"
#include "datamodel/TreeData.h"
#include "datamodel/TreeList.h"
#include "likelihood/MLTree.h"
#include "likelihood/ProteinModels.h"

#include <QFile>
#include <QTextStream>
#include <QThread>

#include <benchmark/benchmark.h>

#include <memory>
#include <random>

namespace {

struct TBenchInput
{
    QStringList Names, Seqs;
    QString Newick;
};

QString ReadText(const QString &APath)
{
    QFile file(APath);
    return file.open(QIODevice::ReadOnly | QIODevice::Text) ? QString::fromUtf8(file.readAll())
                                                            : QString();
}

TBenchInput MakeInput()
{
    TBenchInput input;
    const QByteArray dir = qgetenv("VEXA_PROTEIN_BENCH_DIR");
    if (!dir.isEmpty()) {
        ReadBenchFastaText(QString::fromLocal8Bit(dir) + QStringLiteral("/aln.fasta"), input.Names,
                           input.Seqs);
        input.Newick =
            ReadText(QString::fromLocal8Bit(dir) + QStringLiteral("/tree.nwk")).trimmed();
        return input;
    }
    // A caterpillar-free random tree by random joins, and sequences that
    // drift from one ancestor so sites differ in a plausible way.
    std::mt19937 random(20261215);
    const QString letters = QStringLiteral("ARNDCQEGHILKMFPSTWYV");
    QString ancestor;
    for (int s = 0; s < 1000; ++s)
        ancestor += letters[random() % 20];
    QStringList clades;
    for (int t = 0; t < 100; ++t) {
        input.Names << QStringLiteral("T%1").arg(t);
        QString seq = ancestor;
        for (int s = 0; s < seq.size(); ++s)
            if (random() % 100 < 35)
                seq[s] = letters[random() % 20];
        input.Seqs << seq;
        clades << QStringLiteral("T%1:0.%2").arg(t).arg(10 + random() % 80);
    }
    while (clades.size() > 1) {
        const int a = random() % clades.size();
        const QString first = clades.takeAt(a);
        const int b = random() % clades.size();
        const QString second = clades.takeAt(b);
        clades << QStringLiteral("(%1,%2):0.0%3").arg(first, second).arg(1 + random() % 9);
    }
    input.Newick = clades.first().section(QLatin1Char(':'), 0, -2) + QLatin1Char(';');
    return input;
}

const TBenchInput &Input()
{
    static const TBenchInput input = MakeInput();
    return input;
}

std::unique_ptr<TTreeData> InputTree()
{
    TTreeList list;
    if (!list.ImportFromNewick(Input().Newick, &Input().Names, false))
        return nullptr;
    return list.Items(0)->Clone();
}

std::unique_ptr<TLGModel> InputModel()
{
    auto model = std::make_unique<TLGModel>(0.0, false, false, 4);
    model->SetParamsFromSeqs(Input().Seqs);
    model->SetParameter(QStringLiteral("Gamma"), 0.64);
    return model;
}

} // namespace

static void BM_ProteinLogLikelihood(benchmark::State &state)
{
    auto data = InputTree();
    auto model = InputModel();
    if (!data) {
        state.SkipWithError("the tree cannot be read");
        return;
    }
    TMLTree tree(Input().Seqs, *data, *model);
    tree.Initialize(false);
    for (auto _ : state) {
        tree.ComputeProbMatrices();
        benchmark::DoNotOptimize(tree.ComputeLogLikelihood());
    }
    state.counters["lnL"] = tree.ComputeLogLikelihood();
}
BENCHMARK(BM_ProteinLogLikelihood)->Unit(benchmark::kMillisecond);

// What one run of the peer does with fixed branch lengths and parameters:
// frequencies and eigen system, site patterns and one evaluation.
static void BM_ProteinSetUpAndLogLikelihood(benchmark::State &state)
{
    auto data = InputTree();
    if (!data) {
        state.SkipWithError("the tree cannot be read");
        return;
    }
    for (auto _ : state) {
        auto model = InputModel();
        TMLTree tree(Input().Seqs, *data, *model);
        benchmark::DoNotOptimize(tree.Initialize(false));
    }
}
BENCHMARK(BM_ProteinSetUpAndLogLikelihood)->Unit(benchmark::kMillisecond);

static void BM_ParallelBranchLengths(benchmark::State &state)
{
    auto data = InputTree();
    auto model = InputModel();
    if (!data) {
        state.SkipWithError("the tree cannot be read");
        return;
    }
    TMLTree start(Input().Seqs, *data, *model);
    start.Initialize(false);
    TMLTree tree(Input().Seqs, *data, *model);
    for (auto _ : state) {
        state.PauseTiming();
        tree.Assign(start);
        tree.NoOfThreads = static_cast<int>(state.range(0));
        tree.MaxIter = 3;
        state.ResumeTiming();
        tree.IterateBlens();
    }
}
BENCHMARK(BM_ParallelBranchLengths)
    ->Arg(1)
    ->Arg(2)
    ->Arg(QThread::idealThreadCount())
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
