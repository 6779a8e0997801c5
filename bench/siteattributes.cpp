// The site-attribute passes of the sequence data set on 1,000 taxa x 100,000
// sites of protein-coding DNA with some gaps and missing data. Every pass reads
// sites x taxa characters; each benchmark marks its pass out of date and runs
// it. The "memory" benchmark reports the peak resident memory that the data
// set added, against the bytes of its sequences (target: at most twice).
#include "CodingGeneBench.h"
#include "datamodel/DomainInfo.h"
#include "datamodel/InputSeqData.h"
#include "datamodel/OtuInfo.h"
#include "datamodel/SeqDataExplorerState.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <random>

namespace {

constexpr int Taxa = 1000;
constexpr int Sites = 100000;

struct TBenchData
{
    TVS_SeqDataExplorer ViewState;
    std::unique_ptr<TD_InputSeqData> Data;
    double PeakBefore = 0;
};

// A reference sequence with every taxon differing at a few percent of the
// sites, about 1 % gaps and 0.5 % N; one coding gene over all sites.
TBenchData &BenchData()
{
    static TBenchData b = [] {
        TBenchData d;
        d.PeakBefore = PeakResidentBytes();
        std::mt19937 rng(20261215);
        std::uniform_int_distribution<int> base(0, 3), percent(0, 999);
        const char bases[] = "ACGT";
        std::vector<char> reference(Sites);
        for (char &c : reference)
            c = bases[base(rng)];
        d.Data = std::make_unique<TD_InputSeqData>(&d.ViewState);
        TD_InputSeqData &data = *d.Data;
        FillCodingDataSet(data, Taxa, Sites, [&](int s) {
            const int p = percent(rng);
            return p < 10   ? '-'
                   : p < 15 ? 'N'
                   : p < 60 ? bases[base(rng)]
                            : reference[std::size_t(s)];
        });
        data.UpdateSiteAttributes();
        return d;
    }();
    return b;
}

void RunPass(benchmark::State &state, std::uint8_t AFlags, std::uint8_t AHighlight = 0)
{
    TBenchData &b = BenchData();
    b.ViewState.HighlightBit = AHighlight;
    for (auto _ : state) {
        b.Data->DirtyFlags |= AFlags;
        b.Data->UpdateSiteAttributes();
        benchmark::DoNotOptimize(b.Data->AttrCounts.data());
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(Taxa) * Sites);
}

} // namespace

static void BM_NucleotideVariability(benchmark::State &state)
{
    RunPass(state, dfNucVariability);
}
BENCHMARK(BM_NucleotideVariability)->Unit(benchmark::kMillisecond);

static void BM_Coverage(benchmark::State &state)
{
    RunPass(state, dfCoverage, saCoverage);
}
BENCHMARK(BM_Coverage)->Unit(benchmark::kMillisecond);

static void BM_Dinucleotides(benchmark::State &state)
{
    RunPass(state, dfCoverage, saCpG);
}
BENCHMARK(BM_Dinucleotides)->Unit(benchmark::kMillisecond);

static void BM_Degeneracy(benchmark::State &state)
{
    RunPass(state, dfDegeneracy);
}
BENCHMARK(BM_Degeneracy)->Unit(benchmark::kMillisecond);

static void BM_Summary(benchmark::State &state)
{
    RunPass(state, dfSummary);
}
BENCHMARK(BM_Summary)->Unit(benchmark::kMillisecond);

static void BM_IdentifyCodons(benchmark::State &state)
{
    TBenchData &b = BenchData();
    for (auto _ : state) {
        b.Data->DirtyFlags |= dfCodons;
        b.Data->IdentifyCodons();
    }
    state.SetItemsProcessed(state.iterations() * Sites);
}
BENCHMARK(BM_IdentifyCodons)->Unit(benchmark::kMillisecond);

// Translation and the amino-acid variability of the translated view.
static void BM_TranslateAndAminoVariability(benchmark::State &state)
{
    TBenchData &b = BenchData();
    for (auto _ : state) {
        b.Data->DirtyFlags |= dfTranslation | dfAminoVariability;
        b.Data->Translate();
        b.Data->UpdateSiteAttributes();
        b.Data->Untranslate();
        b.Data->UpdateSiteAttributes();
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(Taxa) * (Sites / 3));
}
BENCHMARK(BM_TranslateAndAminoVariability)->Unit(benchmark::kMillisecond);

// Runs last: every pass has run, translated buffers included.
static void BM_Memory(benchmark::State &state)
{
    TBenchData &b = BenchData();
    for (auto _ : state)
        benchmark::DoNotOptimize(b.Data.get());
    const double sequenceBytes = double(Taxa) * (Sites + 1);
    const double added = PeakResidentBytes() - b.PeakBefore;
    state.counters["sequence_MB"] = sequenceBytes / 1e6;
    state.counters["peak_added_MB"] = added / 1e6;
    state.counters["ratio"] = added / sequenceBytes;
}
BENCHMARK(BM_Memory)->Iterations(1);
