// The cost of one progress report in a tight loop: the throttled percent update
// of a progress object without a window, and the pause gate a worker passes at
// each report. Analyses report every step, so both must stay far below the work
// of a step.
#include "foundation/RuntimeProgress.h"
#include "foundation/VexaThread.h"

#include <benchmark/benchmark.h>

namespace {

void BM_ThrottledPercentReport(benchmark::State &state)
{
    TRuntimeProgress progress(nullptr, TRuntimeProgressViewFactory(), DefaultProgressClock());
    progress.Show();
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(progress.ProgressCheckCancel(i % 100));
        ++i;
    }
}
BENCHMARK(BM_ThrottledPercentReport);

void BM_PauseGatePass(benchmark::State &state)
{
    TVexaThread thread;
    for (auto _ : state)
        benchmark::DoNotOptimize(thread.PassPauseGate());
}
BENCHMARK(BM_PauseGatePass);

} // namespace
