#include "foundation/VexaRandom.h"

#include "foundation/VexaNumericError.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <mutex>

namespace {

constexpr std::int64_t M1 = 259200, IA1 = 7141, IC1 = 54773;
constexpr std::int64_t M2 = 134456, IA2 = 8121, IC2 = 28411;
constexpr std::int64_t M3 = 243000, IA3 = 4561, IC3 = 51349;
constexpr double RM1 = 1.0 / M1;
constexpr double RM2 = 1.0 / M2;
constexpr int TableSize = 97;

std::mutex &SharedLock()
{
    static std::mutex lock;
    return lock;
}

TRan1Generator &SharedGenerator()
{
    static TRan1Generator generator;
    return generator;
}

} // namespace

void TRan1Generator::SetSeed(int ASeed)
{
    // Kept in 64 bits so that the most negative seed has a magnitude too.
    const std::int64_t magnitude = std::llabs(static_cast<std::int64_t>(ASeed));
    FSeed = static_cast<std::int32_t>(-magnitude);
    // A seed of 0 restarts the stream as well, so that every reported seed
    // reproduces its run.
    FRestartPending = true;
}

void TRan1Generator::Initialise()
{
    FX1 = (IC1 - static_cast<std::int64_t>(FSeed)) % M1;
    FX1 = (IA1 * FX1 + IC1) % M1;
    FX2 = FX1 % M2;
    FX1 = (IA1 * FX1 + IC1) % M1;
    FX3 = FX1 % M3;
    for (int j = 1; j <= TableSize; ++j) {
        FX1 = (IA1 * FX1 + IC1) % M1;
        FX2 = (IA2 * FX2 + IC2) % M2;
        FR[j] = (FX1 + FX2 * RM2) * RM1;
    }
    FSeed = 1;
    FRestartPending = false;
}

void TRan1Generator::SeedFrom(TRan1Generator &ASource)
{
    // Not the source's outputs as the new state: an output is the source's
    // first recurrence scaled, so the new stream would replay the source's a
    // few draws on, and replicates seeded one after the other would draw
    // mostly the same values. Draws mixed into three unrelated states put
    // each stream at its own place in every cycle.
    std::uint64_t h = 0;
    for (int k = 0; k < 4; ++k)
        h = (h << 16) | std::uint64_t(ASource.URan(65536));
    const auto mix = [&h] {
        h += 0x9e3779b97f4a7c15ULL;
        std::uint64_t z = h;
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    };
    FX1 = static_cast<std::int64_t>(mix() % M1);
    FX2 = static_cast<std::int64_t>(mix() % M2);
    FX3 = static_cast<std::int64_t>(mix() % M3);
    for (int j = 1; j <= TableSize; ++j) {
        FX1 = (IA1 * FX1 + IC1) % M1;
        FX2 = (IA2 * FX2 + IC2) % M2;
        FR[j] = (FX1 + FX2 * RM2) * RM1;
    }
    FSeed = 1;
    FRestartPending = false;
}

double TRan1Generator::Ran1()
{
    if (FRestartPending)
        Initialise();
    FX1 = (IA1 * FX1 + IC1) % M1;
    FX2 = (IA2 * FX2 + IC2) % M2;
    FX3 = (IA3 * FX3 + IC3) % M3;
    const std::int64_t j = 1 + (TableSize * FX3) / M3;
    if (j > TableSize || j < 1)
        RaiseNumericError("Ran1 error");
    const double result = FR[j];
    FR[j] = (FX1 + FX2 * RM2) * RM1;
    return result;
}

int TRan1Generator::URan(int N)
{
    if (N <= 0)
        RaiseNumericError("Error in URan function");
    int result;
    do {
        result = static_cast<int>(std::floor(N * Ran1()));
    } while (result == N);
    return result;
}

void TRan1Generator::BootstrapResampleCounts(std::vector<int> &ACounts, int N)
{
    if (N < 0)
        RaiseNumericError("Error in BootstrapResampleCounts function");
    if (ACounts.size() < static_cast<std::size_t>(N))
        ACounts.resize(N);
    std::fill(ACounts.begin(), ACounts.begin() + N, 0);
    for (int k = 0; k < N; ++k) {
        const int i = URan(N);
        if (i >= N || i < 0)
            RaiseNumericError("Pseudo-random number generator (URan) returned incorrect values.");
        ++ACounts[i];
    }
}

void SetRan1Seed(int ASeed)
{
    std::lock_guard<std::mutex> guard(SharedLock());
    SharedGenerator().SetSeed(ASeed);
}

double Ran1()
{
    std::lock_guard<std::mutex> guard(SharedLock());
    return SharedGenerator().Ran1();
}

int URan(int N)
{
    std::lock_guard<std::mutex> guard(SharedLock());
    return SharedGenerator().URan(N);
}

void BootstrapResampleCounts(std::vector<int> &ACounts, int N)
{
    std::lock_guard<std::mutex> guard(SharedLock());
    SharedGenerator().BootstrapResampleCounts(ACounts, N);
}

std::vector<TRan1Generator> NewReplicateGenerators(int ACount)
{
    std::vector<TRan1Generator> generators(ACount > 0 ? ACount : 0);
    std::lock_guard<std::mutex> guard(SharedLock());
    for (auto &generator : generators)
        generator.SeedFrom(SharedGenerator());
    return generators;
}
