// Nucleotide composition of 1,000 taxa x 100,000 sites, the report the
// sequence data explorer's "Nucleotide Composition" command builds (text
// form). With VEXA_BENCH_FASTA set, the same sequences are first written
// there as FASTA, for bench/composition_vs_compseq.sh to give to compseq.
#include "datamodel/SeqDataStatistics.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <cstdlib>
#include <random>

namespace {

// Times the building of the composition report over random sequences held in memory. BenchInput()
// makes the input once, on the first call and so outside the timed loop, and may also write it to
// disk; the iterations then read the same constant data, each into a fresh report.
constexpr int Taxa = 1000;
constexpr int Sites = 100000;

const TStatsInput &BenchInput()
{
    static const TStatsInput input = [] {
        TStatsInput in;
        std::mt19937 rng(20261216);
        std::uniform_int_distribution<int> base(0, 3), percent(0, 999);
        const char bases[] = "ACGT";
        for (int t = 0; t < Taxa; ++t) {
            QByteArray seq(Sites, 'A');
            for (char &c : seq) {
                // One draw from 0 to 999 picks the kind of character: 0 to 9 gives a gap (1%), 10
                // to 14 gives N (0.5%), and the rest take a second draw for the base.
                const int p = percent(rng);
                c = p < 10 ? '-' : p < 15 ? 'N' : bases[base(rng)];
            }
            in.TaxaNames << QStringLiteral("taxon%1").arg(t + 1);
            in.TaxaUsed.push_back(true);
            in.Sequences.push_back(std::move(seq));
        }
        in.SiteDomain.assign(Sites, -1);
        in.SiteCodonPosition.assign(Sites, 0);
        in.SiteHighlighted.assign(Sites, false);
        in.DataFileName = QStringLiteral("bench.fas");
        if (const char *path = std::getenv("VEXA_BENCH_FASTA")) {
            QFile out(QString::fromLocal8Bit(path));
            if (out.open(QIODevice::WriteOnly)) {
                for (int t = 0; t < Taxa; ++t) {
                    out.write('>' + in.TaxaNames[t].toLatin1() + '\n');
                    // 100,000 sites make 1,250 lines of 80. If the file cannot be opened, the
                    // export is skipped and the benchmark still runs.
                    for (int s = 0; s < Sites; s += 80)
                        out.write(in.Sequences[std::size_t(t)].mid(s, 80) + '\n');
                }
            }
        }
        return in;
    }();
    return input;
}

void NucComposition(benchmark::State &AState)
{
    const TStatsInput &in = BenchInput();
    for (auto _ : AState) {
        TStatsReport report;
        BuildNucCompositionReport(in, report);
        benchmark::DoNotOptimize(report.Lines.size());
    }
    // An item is one character: 1,000 x 100,000 = 100 million per iteration.
    AState.SetItemsProcessed(AState.iterations() * std::int64_t(Taxa) * Sites);
}
BENCHMARK(NucComposition)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
