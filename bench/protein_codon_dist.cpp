// All-pairs JTT distances of 300 proteins of 1,000 sites and Nei-Gojobori
// (Jukes-Cantor) synonymous and nonsynonymous distance matrices of 300 coding
// sequences of 1,000 codons, on one thread and on every core. The
// alignments are read from the FASTA files named by VEXA_AMINO_FASTA and
// VEXA_CODON_FASTA (bench/protein_codon_vs_peers.py times PHYLIP protdist
// and PAML yn00 on the same files), or made here with a fixed seed.
#include "BenchFasta.h"
#include "distance/AminoDist.h"
#include "distance/SynNonsynDist.h"
#include "foundation/ResidueCodes.h"
#include "foundation/VexaRandom.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <thread>

namespace {

using TSeqs = std::vector<std::vector<std::uint8_t>>;

// An ancestor and, for each sequence, about a fifth of its sites redrawn
// from AStates states (codons: the sense codons of the standard code).
TSeqs Simulated(int ASeqs, int ASites, const std::vector<std::uint8_t> &AStates)
{
    TRan1Generator random(2027);
    const int k = static_cast<int>(AStates.size());
    std::vector<std::uint8_t> ancestor(static_cast<std::size_t>(ASites));
    for (auto &c : ancestor)
        c = AStates[static_cast<std::size_t>(random.URan(k))];
    TSeqs seqs(static_cast<std::size_t>(ASeqs), ancestor);
    for (auto &s : seqs)
        for (auto &c : s)
            if (random.URan(100) < 20)
                c = AStates[static_cast<std::size_t>(random.URan(k))];
    return seqs;
}

const TSeqs &Proteins()
{
    static const TSeqs seqs = [] {
        if (const char *path = std::getenv("VEXA_AMINO_FASTA"))
            return ReadBenchFasta(path, AminoAcidCodesOf);
        std::vector<std::uint8_t> states(20);
        for (int a = 0; a < 20; ++a)
            states[static_cast<std::size_t>(a)] = static_cast<std::uint8_t>(a);
        return Simulated(300, 1000, states);
    }();
    return seqs;
}

const TSeqs &Codons()
{
    static const TSeqs seqs = [] {
        if (const char *path = std::getenv("VEXA_CODON_FASTA"))
            return ReadBenchFasta(path, CodonCodesOf);
        std::vector<std::uint8_t> states;
        for (int c = 0; c < 64; ++c)
            if (StandardCodeTableText[c] != '*')
                states.push_back(static_cast<std::uint8_t>(c));
        return Simulated(300, 1000, states);
    }();
    return seqs;
}

// Each iteration computes the whole matrix once for each of AOptions.
void Run(benchmark::State &state, TSeqDistBase &AEngine, const TSeqs &ASeqs,
         const std::vector<TDistOptions> &AOptions)
{
    const int n = static_cast<int>(ASeqs.size());
    TDoubleMatrix d = NewDistMatrix(n, false);
    AEngine.SetSequences(&ASeqs);
    AEngine.SetNoOfSites(static_cast<int>(ASeqs[0].size()));
    AEngine.SetAbortOnFailure(false);
    AEngine.SetDistMatrix(&d);
    AEngine.SetNoOfThreads(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        for (const TDistOptions &o : AOptions) {
            AEngine.SetDistOptions(o);
            AEngine.ComputeDistances();
            benchmark::DoNotOptimize(d[1][0]);
        }
    }
    state.counters["pairs/s"] = benchmark::Counter(static_cast<double>(n) * (n - 1) / 2,
                                                   benchmark::Counter::kIsIterationInvariantRate);
}

void BM_JttAllPairs(benchmark::State &state)
{
    TDistOptions o;
    o.DistModel = gdJones;
    o.DistCorrection = gdJones;
    TAminoDist engine;
    Run(state, engine, Proteins(), {o});
}

void BM_NeiGojoboriAllPairs(benchmark::State &state)
{
    // dS and dN, the two matrices the peer writes.
    TSynNonsynDist engine;
    engine.SetCodeTable(QString::fromLatin1(StandardCodeTableText));
    std::vector<TDistOptions> both(2);
    for (TDistOptions &o : both) {
        o.DistModel = gdNeiGojobori;
        o.DistCorrection = gdJukesCantor;
    }
    both[0].DistComponent = gdSynOnly;
    both[1].DistComponent = gdNonsynOnly;
    Run(state, engine, Codons(), both);
}

} // namespace

BENCHMARK(BM_JttAllPairs)
    ->Arg(1)
    ->Arg(static_cast<int>(std::max(1u, std::thread::hardware_concurrency())))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();
BENCHMARK(BM_NeiGojoboriAllPairs)
    ->Arg(1)
    ->Arg(static_cast<int>(std::max(1u, std::thread::hardware_concurrency())))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();
