// Reading large NEXUS matrices: a sequential DNA matrix written in groups of
// ten bases (many small tokens) and an interleaved one (few long tokens).
// Target: 100 taxa x 10000 sites in well under a second either way.
#include "datafiles/NexusBlock.h"
#include "datafiles/NexusFile.h"

#include <benchmark/benchmark.h>

#include <random>

namespace {

// Builds a random DNA matrix as NEXUS text in memory and times parsing it, so no disk access
// enters the figure. MakeMatrix writes the same kind of rows in either layout, and ReadMatrix
// parses that text with a new TNexusFile on each pass. The two registered benchmarks differ in the
// layout flag alone, which makes their times directly comparable.
QByteArray MakeMatrix(int ATaxa, int ASites, bool AInterleaved)
{
    std::mt19937 random(7);
    const char bases[] = "ACGT";
    std::vector<QByteArray> rows(static_cast<size_t>(ATaxa));
    for (QByteArray &row : rows)
        for (int s = 0; s < ASites; ++s)
            row += bases[random() % 4];
    QByteArray text = "#NEXUS\nBEGIN DATA;\nDIMENSIONS NTAX=" + QByteArray::number(ATaxa) +
                      " NCHAR=" + QByteArray::number(ASites) + ";\nFORMAT DATATYPE=DNA" +
                      (AInterleaved ? " INTERLEAVE" : "") + ";\nMATRIX\n";
    if (AInterleaved) {
        // Blocks of 60 sites, with the taxon name repeated in each: 10000 sites give 167 blocks,
        // and mid() cuts the last one to the 40 sites left.
        for (int from = 0; from < ASites; from += 60) {
            for (int t = 0; t < ATaxa; ++t)
                text +=
                    "taxon" + QByteArray::number(t) + " " + rows[size_t(t)].mid(from, 60) + "\n";
            text += "\n";
        }
    } else {
        for (int t = 0; t < ATaxa; ++t) {
            text += "taxon" + QByteArray::number(t);
            for (int from = 0; from < ASites; from += 10)
                text += " " + rows[size_t(t)].mid(from, 10);
            text += "\n";
        }
    }
    return text + ";\nEND;\n";
}

void ReadMatrix(benchmark::State &AState, bool AInterleaved)
{
    const QByteArray text = MakeMatrix(100, 10000, AInterleaved);
    for (auto _ : AState) {
        TNexusFile file(false);
        file.SetText(text);
        const bool ok = file.Parse();
        benchmark::DoNotOptimize(ok);
        // The characters block is looked up after a successful parse only, because || stops at a
        // failed one.
        if (!ok || file.CurrentCharactersBlock()->Sequences().size() != 100)
            AState.SkipWithError("the matrix was not read");
    }
    // The rate counts the whole text, with names, spaces and line ends, not just the bases.
    AState.SetBytesProcessed(int64_t(AState.iterations()) * text.size());
}

void BM_NexusSequentialGroupsOfTen(benchmark::State &AState)
{
    ReadMatrix(AState, false);
}
void BM_NexusInterleaved(benchmark::State &AState)
{
    ReadMatrix(AState, true);
}

} // namespace

BENCHMARK(BM_NexusSequentialGroupsOfTen)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NexusInterleaved)->Unit(benchmark::kMillisecond);
