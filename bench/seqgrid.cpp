// The sequence data explorer over 500 taxa x 50,000 sites: one scroll step of
// the grid (the first shown column moved by one and the whole 1200 x 800
// viewport painted, plain, coloured and highlighted) must stay under 16 ms on
// one core; opening the window is compared with one pass over the data.
#include "datamodel/DomainInfo.h"
#include "datamodel/InputSeqData.h"
#include "datamodel/OtuInfo.h"
#include "datamodel/SeqDataExplorerState.h"
#include "explorers/ui/SeqDataExplorer.h"
#include "explorers/ui/SeqGridView.h"

#include "OffscreenBenchmarkMain.h"

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>
#include <random>

namespace {

// Times a plain read, a window opening and a scroll step over one made-up alignment that the
// benchmarks share. Big() builds the alignment and its view state on first use, before the timed
// loops start, and each window is a local object laid over both. The state outlives those windows,
// so a benchmark that opens one clears the callback, and undoes any display mode it triggered,
// before the window goes.
constexpr int Taxa = 500;
constexpr int Sites = 50000;

// Data is built with a pointer to State, so State is declared first: members are destroyed in
// reverse order, and the pointer stays valid as long as Data exists.
struct TBigData
{
    TVS_SeqDataExplorer State;
    std::unique_ptr<TD_InputSeqData> Data;
    TBigData()
    {
        std::mt19937 random(15122026);
        QByteArray root(Sites, 'A');
        for (char &c : root)
            c = "ACGT"[random() % 4];
        Data = std::make_unique<TD_InputSeqData>(&State);
        Data->IsNuc = true;
        Data->NoOfTaxa = Taxa;
        Data->NoOfSites = Sites;
        Data->OtuInfos = std::make_unique<TAllOtuInfo>();
        Data->OtuInfos->SetNoOfOtus(Taxa);
        for (int t = 0; t < Taxa; ++t) {
            // Each taxon starts as a copy of root and takes 50,000 / 20 = 2,500 draws. Positions
            // can repeat and a drawn letter can equal the one already there, so at most 5% of its
            // sites differ from root.
            QByteArray seq = root;
            for (int k = 0; k < Sites / 20; ++k)
                seq[int(random() % Sites)] = "ACGT-"[random() % 5];
            auto otu = std::make_unique<TOtuInfo>();
            otu->Id = t;
            otu->Name = QStringLiteral("Taxon_number_%1").arg(t + 1);
            Data->SetSequence(*otu, seq);
            Data->OtuInfos->SetOtu(t, std::move(otu));
        }
        Data->AllDomainInfo = std::make_unique<TAllDomainInfo>();
        Data->DomainMarks = std::make_unique<TAllSiteDomainMark>();
        Data->DomainMarks->SetNoOfSites(Sites);
        Data->Initialize();
    }
};

TBigData &Big()
{
    static TBigData data;
    return data;
}

void BM_PassOverData(benchmark::State &AState)
{
    TBigData &big = Big();
    for (auto _ : AState) {
        std::size_t sum = 0;
        for (int t = 0; t < Taxa; ++t) {
            const char *seq = big.Data->GetDispTaxaSequence(t);
            for (int s = 0; s < Sites; ++s)
                sum += std::size_t(seq[s]);
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_PassOverData)->Unit(benchmark::kMillisecond);

void BM_OpenWindow(benchmark::State &AState)
{
    TBigData &big = Big();
    for (auto _ : AState) {
        TV_SeqDataExplorer window(*big.Data, big.State, QStringLiteral("bench"));
        window.Initialize();
        big.State.Initialize(*big.Data, window);
        benchmark::DoNotOptimize(window.Grid()->ColCount());
        // Cleared while the window still exists, because a callback that refers to it would dangle
        // once the iteration ends.
        big.State.OnStatusTextsChange = nullptr;
    }
}
BENCHMARK(BM_OpenWindow)->Unit(benchmark::kMillisecond);

// AMode 0 plain, 1 coloured cells, 2 variable sites highlighted.
void BM_ScrollStep(benchmark::State &AState)
{
    TBigData &big = Big();
    TV_SeqDataExplorer window(*big.Data, big.State, QStringLiteral("bench"));
    window.Initialize();
    big.State.Initialize(*big.Data, window);
    if (AState.range(0) == 1)
        window.Action(QStringLiteral("ActionColorCells"))->trigger();
    if (AState.range(0) == 2)
        window.Action(QStringLiteral("ActionHighlightVariableSites"))->trigger();
    TSeqGridView &grid = *window.Grid();
    window.show();
    // Adds the frame around the viewport to the wanted size: a window 1,000 wide with a viewport
    // 900 wide becomes 1,300 wide. Pending events are processed before the image takes its size
    // from the viewport.
    window.resize(window.width() - grid.viewport()->width() + 1200,
                  window.height() - grid.viewport()->height() + 800);
    QApplication::processEvents();
    QImage image(grid.viewport()->size(), QImage::Format_RGB32);
    int left = 1;
    for (auto _ : AState) {
        // The first step shows column 2; after 49,799 the next value would reach Sites - 200, so
        // the walk returns to 1 and stays clear of the right end.
        left = left + 1 >= Sites - 200 ? 1 : left + 1;
        grid.SetLeftCol(left);
        QPainter painter(&image);
        grid.PaintCells(painter, image.rect());
    }
    AState.counters["width"] = grid.viewport()->width();
    AState.counters["height"] = grid.viewport()->height();
    AState.counters["cells"] = double(grid.VisibleColCount() + 1) * (grid.VisibleRowCount() + 1);
    // The second trigger undoes the first, so the mode does not carry over into the next run
    // through the shared state.
    if (AState.range(0) == 1)
        window.Action(QStringLiteral("ActionColorCells"))->trigger();
    if (AState.range(0) == 2)
        window.Action(QStringLiteral("ActionHighlightVariableSites"))->trigger();
    big.State.OnStatusTextsChange = nullptr;
}
BENCHMARK(BM_ScrollStep)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return RunOffscreenBenchmarks<QApplication>(argc, argv);
}
