// The memory bandwidth the likelihood engine's thread scaling runs into: a
// triad over arrays far larger than any cache, on 1 to 8 threads, each thread
// streaming its own slice. Where the rate stops growing with the thread count,
// code that streams its likelihood blocks cannot scale further either.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

// Three arrays of 64 Mi doubles: 1.5 GiB, beyond any cache.
constexpr std::size_t ArrayLength = std::size_t(64) << 20;

struct TTriadArrays
{
    std::vector<double> A = std::vector<double>(ArrayLength, 1.0);
    std::vector<double> B = std::vector<double>(ArrayLength, 2.0);
    std::vector<double> C = std::vector<double>(ArrayLength, 0.0);
};

TTriadArrays &Arrays()
{
    static TTriadArrays arrays;
    return arrays;
}

void BM_MemoryTriad(benchmark::State &AState)
{
    TTriadArrays &arrays = Arrays();
    const std::size_t threads = std::size_t(AState.threads());
    const std::size_t first = ArrayLength * std::size_t(AState.thread_index()) / threads;
    const std::size_t last = ArrayLength * (std::size_t(AState.thread_index()) + 1) / threads;
    const double *a = arrays.A.data();
    const double *b = arrays.B.data();
    double *c = arrays.C.data();
    for (auto _ : AState) {
        for (std::size_t i = first; i < last; ++i)
            c[i] = a[i] * 1.0001 + b[i];
        benchmark::ClobberMemory();
    }
    AState.SetBytesProcessed(std::int64_t(AState.iterations()) * std::int64_t(last - first) * 3 *
                             std::int64_t(sizeof(double)));
}
BENCHMARK(BM_MemoryTriad)->ThreadRange(1, 8)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
