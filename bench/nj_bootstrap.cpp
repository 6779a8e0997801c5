// 1,000 neighbor-joining bootstrap replicates (Jukes-Cantor distances) on
// 100 sequences x 2,000 sites, on 1 and 2 workers and one per processor. The
// alignment is simulated here with a fixed seed, or read from the FASTA file
// named by VEXA_BOOT_FASTA (bench/nj_bootstrap_vs_ape.sh times R's ape
// boot.phylo on the same file beside it).
#include "BenchFasta.h"
#include "datamodel/PartitionList.h"
#include "datamodel/TreeData.h"
#include "distance/NucDist.h"
#include "foundation/RuntimeProgress.h"
#include "foundation/VexaRandom.h"
#include "treesearch/BootstrapTreeThread.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <thread>

namespace {

using TSeqs = std::vector<std::vector<std::uint8_t>>;

// A redrawn site can get its old base back: with four equally likely bases, about 7.5% of a
// sequence's sites differ from the ancestor, and about 14% between two sequences.
TSeqs SimulatedAlignment(int ASeqs, int ASites)
{
    // An ancestor and, for each sequence, a tenth of its sites redrawn.
    TRan1Generator random(2027);
    std::vector<std::uint8_t> ancestor(static_cast<std::size_t>(ASites));
    for (auto &c : ancestor)
        c = static_cast<std::uint8_t>(random.URan(4));
    TSeqs seqs(static_cast<std::size_t>(ASeqs), ancestor);
    for (auto &s : seqs)
        for (auto &c : s)
            if (random.URan(100) < 10)
                c = static_cast<std::uint8_t>(random.URan(4));
    return seqs;
}

const TSeqs &Alignment()
{
    static const TSeqs seqs = [] {
        const char *path = std::getenv("VEXA_BOOT_FASTA");
        return path ? ReadBenchFasta(path) : SimulatedAlignment(100, 2000);
    }();
    return seqs;
}

void BM_NJBootstrap1000(benchmark::State &state)
{
    const TSeqs &seqs = Alignment();
    const int n = int(seqs.size());
    TDistOptions options;
    options.DistModel = gdJukesCantor;
    TNucDist engine;
    engine.SetDistOptions(options);
    engine.SetSequences(&seqs);
    engine.SetNoOfSites(int(seqs[0].size()));
    engine.SetAbortOnFailure(true);
    TDoubleMatrix real = NewSquareMatrix(n);
    engine.SetDistMatrix(&real);
    engine.ComputeDistances();
    // Detaches the matrix from the engine, which the bootstrap thread is given below, so that real
    // stays the unchanged source of each iteration's copy.
    engine.SetDistMatrix(nullptr);
    // Mirrors the lower triangle into the upper one, so that either order of indices gives the
    // distance.
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < i; ++j)
            real[size_t(j)][size_t(i)] = real[size_t(i)][size_t(j)];
    for (auto _ : state) {
        TTreeData tree(n, true, false, true);
        TPartitionList partitions(n, 1000);
        // The thread gets a pointer to this matrix, so each iteration hands it a new copy and
        // starts from the same distances.
        TDoubleMatrix D = real;
        TRuntimeProgress progress;
        TBootstrapNJThread thread(&tree, &D);
        // The thread object is on the stack and must not delete itself when it ends. It is
        // declared after the objects it points to, so it is destroyed before them.
        thread.FreeOnTerminate = false;
        thread.SetDistComputer(&engine);
        thread.SetNoOfThreads(int(state.range(0)));
        thread.NoOfReps = 1000;
        thread.PartitionList = &partitions;
        thread.SetProgressDlg(&progress);
        // Reseeding right before the start gives every iteration and worker count the same state
        // of the shared generator.
        SetRan1Seed(1);
        thread.Start();
        thread.wait();
        // Handles events queued for this thread during the blocking wait, while the objects of the
        // run still exist.
        QCoreApplication::processEvents();
        if (thread.RepsDone() != 1000)
            state.SkipWithError("the bootstrap did not complete");
    }
}

// hardware_concurrency may return 0 when the count is unknown, hence the floor of 1. This must
// stay above the registration, which reads it during static initialization.
const int AllCores = int(std::max(1u, std::thread::hardware_concurrency()));
// Wall time is what counts here, since the calling thread spends the run waiting for the workers.
BENCHMARK(BM_NJBootstrap1000)
    ->Arg(1)
    ->Arg(2)
    ->Arg(AllCores)
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseRealTime();

} // namespace

// BENCHMARK_MAIN would create no QCoreApplication, which the event processing after each run
// needs.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
