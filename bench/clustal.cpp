// The built-in aligner: a whole run, and the pairwise stage alone on 1, 2 and
// all cores. Input: the FASTA file named by VEXA_CLUSTAL_BENCH_FASTA (DNA when
// VEXA_CLUSTAL_BENCH_DNA=1), else 40 simulated proteins of 300 residues.
// bench/clustal_vs_clustalw.py runs it beside clustalw 2.1.
#include "alignment/ClustalWThread.h"

#include <QFile>
#include <QStringList>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <random>

namespace {

// Runs the aligner on one input that is prepared once and shared by both benchmarks. Input()
// chooses between a FASTA file and simulated proteins, and InputIsDNA() tells the aligner which
// alphabet to use. Each pass sets up a new TClustalWThread, so no alignment state carries over.
// The benchmark argument is the number of pairwise threads, where 0 stands for all cores.
QStringList Simulated()
{
    std::mt19937 rng(20261215);
    const QString letters = QStringLiteral("ACDEFGHIKLMNPQRSTVWY");
    QString root;
    for (int k = 0; k < 300; ++k)
        root += letters[int(rng() % 20)];
    QStringList rows;
    for (int i = 0; i < 40; ++i) {
        QString s;
        for (QChar c : root) {
            const unsigned r = rng() % 100;
            // Of 100 draws, 0 to 19 put in a random residue, 20 and 21 drop the site, and the rest
            // copy it. About 6 of the 300 residues are lost per row, so the rows differ in length
            // and need gaps.
            if (r < 20)
                s += letters[int(rng() % 20)];
            else if (r < 22)
                continue;
            else
                s += c;
        }
        rows << s;
    }
    return rows;
}

const QStringList &Input()
{
    static const QStringList rows = [] {
        const char *path = std::getenv("VEXA_CLUSTAL_BENCH_FASTA");
        if (!path)
            return Simulated();
        QFile file(QString::fromLocal8Bit(path));
        QStringList result;
        // A named file that cannot be opened gives an empty list, not the simulated proteins.
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            return result;
        for (const QByteArray &line : file.readAll().split('\n')) {
            // The name is dropped and a new row begun; text before the first header is ignored.
            if (line.startsWith('>'))
                result << QString();
            else if (!result.isEmpty())
                result.last() += QString::fromLatin1(line.trimmed());
        }
        return result;
    }();
    return rows;
}

bool InputIsDNA()
{
    const char *dna = std::getenv("VEXA_CLUSTAL_BENCH_DNA");
    return dna && dna[0] == '1';
}

void BM_ClustalAlign(benchmark::State &AState)
{
    for (auto _ : AState) {
        TClustalWThread w;
        w.IsDNA = InputIsDNA();
        w.PairwiseThreads = int(AState.range(0));
        // As the peer does on its command line: go on with divergent sequences.
        w.AskIgnore = [](const QString &) { return true; };
        w.SetSequences(Input());
        if (w.RunAlignment() != TClustalRunResult::Done)
            AState.SkipWithError("the run failed");
    }
}
// Wall-clock time is used because the default CPU time covers the main thread alone and would miss
// work done on other threads.
BENCHMARK(BM_ClustalAlign)->Arg(1)->Arg(0)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

void BM_ClustalPairwise(benchmark::State &AState)
{
    for (auto _ : AState) {
        TClustalWThread w;
        w.IsDNA = InputIsDNA();
        w.PairwiseThreads = int(AState.range(0));
        w.SetSequences(Input());
        // Both index ranges span all the sequences, and the result is kept so that the call cannot
        // be optimized away.
        benchmark::DoNotOptimize(w.PairwiseAlign(0, w.NoOfSeqs(), 0, w.NoOfSeqs()));
    }
}
BENCHMARK(BM_ClustalPairwise)
    ->Arg(1)
    ->Arg(2)
    ->Arg(0)
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseRealTime();

} // namespace
