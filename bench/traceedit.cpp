// The trace editor's control over a 20,000-sample trace: one scroll step and
// one zoom step, each with the repaint of the window it causes (target: under
// 16 ms, a frame at 60 Hz, on one core).
#include "OffscreenBenchmarkMain.h"

#include "alignment/ui/TraceEdit.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <random>

namespace {

// Fills a trace with random letters and noise. The generator starts from a fixed seed, so separate
// runs measure the same data.
std::unique_ptr<TTraceData> LongTrace()
{
    constexpr int Samples = 20000, Spacing = 12;
    auto d = std::make_unique<TTraceData>();
    d->SetNoOfSamples(Samples);
    // 20000 / 12 gives 1666, less one is 1665 bases. The last peak then lies at 12 * 1665 = 19980,
    // still inside the 20,000 samples.
    d->SetNoOfBases(Samples / Spacing - 1);
    std::mt19937 random(20261216);
    const char letters[] = "ACGT";
    for (int i = 0; i < d->NoOfBases; ++i) {
        d->Bases[i] = letters[random() % 4];
        d->PeakPos[size_t(i)] = Spacing * (i + 1);
    }
    for (int c = 0; c < 4; ++c)
        for (int s = 0; s < Samples; ++s)
            d->Trace[size_t(c)][size_t(s)] = std::int16_t(random() % 1500);
    d->UpdateMaxIntensity();
    d->LeftClip = 20;
    d->RightClip = d->NoOfBases - 20;
    return d;
}

struct TBenchEdit
{
    TTraceEdit Edit;
    QImage Frame;
    // The resize comes first because the frame takes its size from the viewport.
    TBenchEdit()
    {
        Edit.resize(1200, 240);
        Edit.SetData(LongTrace());
        Frame = QImage(Edit.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    }
    // What a repaint of the visible stretch draws.
    void Paint()
    {
        Frame.fill(Qt::white);
        QPainter painter(&Frame);
        Edit.viewport()->render(&painter);
    }
};

void BM_TraceScrollStep(benchmark::State &AState)
{
    TBenchEdit b;
    int direction = 1;
    // The direction is settled before the step: back when a further step would pass the end,
    // forward again at 0. Without the turn the view would stick at the end and later rounds would
    // time a scroll that moves nothing.
    for (auto _ : AState) {
        if (b.Edit.ScrollPos() + b.Edit.ScrollStep() > b.Edit.ScrollMax())
            direction = -1;
        else if (b.Edit.ScrollPos() == 0)
            direction = 1;
        b.Edit.ScrollBySteps(direction);
        b.Paint();
    }
}
BENCHMARK(BM_TraceScrollStep)->Unit(benchmark::kMillisecond);

void BM_TraceZoomStep(benchmark::State &AState)
{
    TBenchEdit b;
    b.Edit.SetScrollPos(b.Edit.ScrollMax() / 2);
    int position = 4;
    int direction = 1;
    // Position swings between 1 and 10, so the scale stays within 0.25 and 2.5. The first round
    // goes from 4 to 5, a scale of 1.25.
    for (auto _ : AState) {
        if (position == 10)
            direction = -1;
        else if (position == 1)
            direction = 1;
        position += direction;
        b.Edit.SetHorzScale(position * 0.25);
        b.Paint();
    }
}
BENCHMARK(BM_TraceZoomStep)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return RunOffscreenBenchmarks<QApplication>(argc, argv);
}
