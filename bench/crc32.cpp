// CRC-32 of session trailers over a 64 MiB buffer, fed as one block and in the
// 64 KiB fragments a session writer produces.
#include "foundation/SessionChecks.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

// Times Crc32Update over one pseudo-random buffer, built on first use and shared by both
// registered sizes. Every iteration restarts the running value and carries it from fragment to
// fragment through the reference argument.
const std::vector<unsigned char> &Buffer()
{
    static const std::vector<unsigned char> buffer = [] {
        std::vector<unsigned char> b(std::size_t(64) << 20);
        std::uint32_t x = 2463534242u;
        for (unsigned char &c : b) {
            // The state must start nonzero: shifts and XORs keep zero at zero.
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            c = static_cast<unsigned char>(x);
        }
        return b;
    }();
    return buffer;
}

void BM_Crc32(benchmark::State &state)
{
    const std::vector<unsigned char> &data = Buffer();
    const std::size_t fragment = std::size_t(state.range(0));
    for (auto _ : state) {
        std::uint32_t crc = 0xFFFFFFFFu;
        // The min cuts a last, shorter fragment; the registered sizes divide the buffer evenly,
        // into 1 and 1,024 calls.
        for (std::size_t at = 0; at < data.size(); at += fragment)
            Crc32Update(data.data() + at, std::uint32_t(std::min(fragment, data.size() - at)), crc);
        benchmark::DoNotOptimize(crc);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(data.size()));
}

} // namespace

BENCHMARK(BM_Crc32)->Arg(64 << 20)->Arg(64 << 10)->Unit(benchmark::kMillisecond);
