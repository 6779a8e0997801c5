// Exports and result tables format one number per cell; a large distance matrix
// or site table is millions of calls.
#include "foundation/VexaFormat.h"

#include <benchmark/benchmark.h>
#include <random>
#include <vector>

namespace {

// Times three number formatters over the same 4096 fixed-seed values, drawn before the timed loop
// so that random generation is not measured. The index runs on without limit and is reduced modulo
// the vector size, so the loop may take more passes than there are values.
std::vector<double> Values()
{
    std::mt19937_64 generator(42);
    std::uniform_real_distribution<double> uniform(-1000.0, 1000.0);
    std::vector<double> values(4096);
    for (double &v : values)
        v = uniform(generator);
    return values;
}

void BM_FormatFixed(benchmark::State &state)
{
    const std::vector<double> values = Values();
    std::size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(FormatFixed(values[i++ % values.size()], 6, 12));
}
BENCHMARK(BM_FormatFixed);

void BM_FormatDoubleSafe(benchmark::State &state)
{
    const std::vector<double> values = Values();
    std::size_t i = 0;
    // The factor 1e-9 brings the values below 1e-6 in magnitude: 500 becomes 5e-7.
    for (auto _ : state)
        benchmark::DoNotOptimize(
            FormatDoubleSafe(values[i++ % values.size()] * 1e-9, 7, 16, false));
}
BENCHMARK(BM_FormatDoubleSafe);

void BM_FloatToStr(benchmark::State &state)
{
    const std::vector<double> values = Values();
    std::size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(FloatToStr(values[i++ % values.size()]));
}
BENCHMARK(BM_FloatToStr);

} // namespace
