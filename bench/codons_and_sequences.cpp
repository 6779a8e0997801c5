// The distance engines build a TCodonInfo per analysis and query it for every
// codon pair; the alignment concatenator joins many alignments through a
// TFastSequenceList. Both must stay cheap as data grow.
#include "datamodel/Codons.h"
#include "datamodel/Sequences.h"
#include "foundation/ResidueCodes.h"

#include <benchmark/benchmark.h>

static void BM_CodonInfoTables(benchmark::State &state)
{
    for (auto _ : state) {
        TCodonInfo info;
        info.SetCodeTable(StandardCodeTableText);
        info.GenerateSynSiteTable();
        info.GeneratePathwayTables();
        benchmark::DoNotOptimize(info.GetNoOfSynDiffs(0, 63));
    }
}
BENCHMARK(BM_CodonInfoTables);

static void BM_CodonPairQueries(benchmark::State &state)
{
    TCodonInfo info;
    info.SetCodeTable(StandardCodeTableText);
    info.GeneratePathwayTables();
    double sum = 0;
    for (auto _ : state)
        for (int a = 0; a < 64; ++a)
            for (int b = 0; b < 64; ++b)
                sum += info.GetNoOfSynDiffs(a, b) + info.GetNoOfNonsynDiffs(a, b);
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * 64 * 64);
}
BENCHMARK(BM_CodonPairQueries);

// Joining state.range(0) alignments of 50 sequences by 300 sites each.
static void BM_FastSequenceListJoin(benchmark::State &state)
{
    const int taxa = 50, sites = 300;
    TSequenceList piece;
    for (int t = 0; t < taxa; ++t) {
        auto s = std::make_unique<TSequence>();
        s->SeqName = QStringLiteral("taxon_%1").arg(t);
        s->SetSeqData(QString(sites, QLatin1Char('A')));
        piece.Add(std::move(s));
    }
    for (auto _ : state) {
        TFastSequenceList joined;
        joined.Assign(piece);
        for (int k = 1; k < state.range(0); ++k)
            joined.AppendByName(piece, QLatin1Char('-'), false);
        joined.JoinPieces();
        benchmark::DoNotOptimize(joined.Items(0)->NoOfSites());
    }
}
BENCHMARK(BM_FastSequenceListJoin)->Arg(10)->Arg(100);
