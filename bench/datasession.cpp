// Writing a sequence data session of 1,000 taxa x 100,000 sites of
// protein-coding DNA. The session is assembled in memory before it reaches
// the disk, in a buffer reserved at 1.2 bytes per sequence character; the
// counters give the peak resident memory the save added (getrusage) against
// that reserve, which is the writer's own estimate.
#include "CodingGeneBench.h"
#include "datamodel/DomainInfo.h"
#include "datamodel/InputSeqData.h"
#include "datamodel/OtuInfo.h"
#include "datamodel/SeqDataExplorerState.h"
#include "foundation/VexaConsts.h"

#include <benchmark/benchmark.h>

#include <QFileInfo>
#include <QTemporaryDir>
#include <memory>
#include <random>

namespace {

constexpr int Taxa = 1000;
constexpr int Sites = 100000;

struct TBenchData
{
    TVS_SeqDataExplorer ViewState;
    std::unique_ptr<TD_InputSeqData> Data;
};

TBenchData &BenchData()
{
    static TBenchData b = [] {
        TBenchData d;
        std::mt19937 rng(20261215);
        std::uniform_int_distribution<int> base(0, 3);
        const char bases[] = "ACGT";
        d.Data = std::make_unique<TD_InputSeqData>(&d.ViewState);
        TD_InputSeqData &data = *d.Data;
        FillCodingDataSet(data, Taxa, Sites, [&](int) { return bases[base(rng)]; });
        data.IdentifyCodons();
        return d;
    }();
    return b;
}

} // namespace

static void BM_SaveSequenceSession(benchmark::State &state)
{
    TBenchData &b = BenchData();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bench.vdsx"));
    const double peakBefore = PeakResidentBytes();
    for (auto _ : state)
        if (!b.Data->SaveSession(path, QStringLiteral("bench"), QString()))
            state.SkipWithError("the session was not saved");
    const double mb = 1024.0 * 1024.0;
    state.counters["file_MB"] = double(QFileInfo(path).size()) / mb;
    state.counters["peak_added_MB"] = (PeakResidentBytes() - peakBefore) / mb;
    state.counters["reserve_estimate_MB"] = 1.2 * Taxa * double(Sites) / mb;
    state.SetBytesProcessed(state.iterations() * std::int64_t(Taxa) * Sites);
}
BENCHMARK(BM_SaveSequenceSession)->Unit(benchmark::kMillisecond)->Iterations(3);
