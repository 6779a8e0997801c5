#pragma once

#include <cstdint>
#include <vector>

// The uniform generator of three linear congruential generators and a
// 97-entry shuffle table. One object is one stream; copying it copies the
// stream's state, so a copy repeats the same draws.
//
// Integer seeds reach only 259200 distinct streams (the first state is the
// seed modulo 259200), so streams that must not coincide, such as those of
// bootstrap replicates, are seeded with SeedFrom instead.
class TRan1Generator
{
public:
    // Unseeded: the first draw initialises the stream as if seeded with 1.
    TRan1Generator() = default;
    explicit TRan1Generator(int ASeed) { SetSeed(ASeed); }

    // The next draw restarts the stream from -|ASeed|; S and -S give the same stream.
    void SetSeed(int ASeed);
    // A whole state (the three generators and the shuffle table) made from
    // four draws of ASource, unrelated to ASource's own stream.
    void SeedFrom(TRan1Generator &ASource);

    // A uniform deviate in [0, 1).
    double Ran1();
    // A uniform integer in 0..N-1; N must be positive.
    int URan(int N);
    // Sets ACounts[0..N-1] (grown when shorter) to how often each of N sites
    // is drawn in N draws with URan(N); the counts add up to N.
    void BootstrapResampleCounts(std::vector<int> &ACounts, int N);

    bool operator==(const TRan1Generator &) const = default;

private:
    void Initialise();

    std::int32_t FSeed = -1;
    bool FRestartPending = true;
    std::int64_t FX1 = 0;
    std::int64_t FX2 = 0;
    std::int64_t FX3 = 0;
    double FR[98] = {}; // FR[1..97]; FR[0] unused
};

// The process-wide generator. Each call below is one whole, serialised use
// of it, so threads may call them at once; the order of their draws then
// decides which thread gets which numbers.
void SetRan1Seed(int ASeed);
double Ran1();
int URan(int N);
void BootstrapResampleCounts(std::vector<int> &ACounts, int N);

// One generator per replicate, seeded in replicate order from the
// process-wide generator, so that work spread over threads depends on the
// seed alone.
std::vector<TRan1Generator> NewReplicateGenerators(int ACount);
