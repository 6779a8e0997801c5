/*
 * Saves work on blocks whose rows repeat by computing one row per configuration and copying the
 * rest. TMLConfigSearch finds the first pattern of each configuration, MLFitPreviousPatterns turns
 * that into a chain of previous patterns where copying pays, and MLCombineByConfig computes the
 * runs that need it before MLCopyConfigRows fills the gaps.
 */
#include "likelihood/MLConfigRows.h"

#include <algorithm>
#include <cstddef>

void MLCopyConfigRows(const int *APrevious, int AFirst, int ACount, int ABlock, double *AOut,
                      int *AScale)
{
    for (int p = AFirst, end = AFirst + ACount; p < end; ++p) {
        const int from = APrevious[p];
        // A source before the range, or -1, means the row was computed: in the range 4..7 a
        // pattern with previous 2 is computed, one with previous 5 is copied.
        if (from < AFirst)
            continue;
        const double *row = AOut + std::size_t(from) * ABlock;
        std::copy(row, row + ABlock, AOut + std::size_t(p) * ABlock);
        AScale[p] = AScale[from];
    }
}

bool MLFitPreviousPatterns(const int *AConfig, int AConfigs, int APatterns,
                           std::vector<int> &APrevious, std::vector<int> &ALast)
{
    // With the factor 4, 80 configurations need at least 320 patterns; the product is taken in 64
    // bits so it cannot overflow.
    if (std::int64_t(AConfigs) * MLCopyWhenPatternsPerConfig > APatterns)
        return false;
    APrevious.resize(std::size_t(APatterns));
    ALast.resize(std::size_t(APatterns));
    for (int p = 0; p < APatterns; ++p) {
        const int first = AConfig[p];
        // A configuration's first pattern writes its ALast entry before a later one reads it, so
        // old values in the work space do not matter.
        APrevious[std::size_t(p)] = first == p ? -1 : ALast[std::size_t(first)];
        ALast[std::size_t(first)] = p;
    }
    return true;
}

void MLCombineByConfig(const TMLKernelShape &AShape, const double *P, bool AIdentity,
                       const TMLSideView &A, const TMLSideView &B, const int *APrevious, int AFirst,
                       int ACount, double *AOut, int *AScale, bool AScaling)
{
    const int block = AShape.Rates * AShape.States;
    const auto compute = [&](int AFrom, int ALength) {
        const TMLKernelShape shape{ALength, AShape.Rates, AShape.States};
        MLCombineThroughBranch(shape, P, AIdentity, A.From(AFrom, block), B.From(AFrom, block),
                               AOut + std::size_t(AFrom) * block, AScale + AFrom, AScaling);
    };
    if (!APrevious) {
        compute(AFirst, ACount);
        return;
    }
    MLForComputedRuns(APrevious, AFirst, ACount, compute);
    MLCopyConfigRows(APrevious, AFirst, ACount, block, AOut, AScale);
}

int TMLConfigSearch::Search(const int *X, const int *Y, int APatterns, int *T)
{
    std::size_t size = 16;
    // At most half the slots fill, so a probe meets a free one; 100 patterns take 256 slots.
    while (size < 2 * std::size_t(APatterns))
        size *= 2;
    if (FKeys.size() < size) {
        FKeys.assign(size, 0);
        FFirst.assign(size, 0);
        FPass.assign(size, 0);
        FCurrent = 0;
    }
    // When the pass counter wraps to 0, old marks could match again, so they are cleared and
    // counting restarts at 1.
    if (++FCurrent == 0) {
        std::fill(FPass.begin(), FPass.end(), 0);
        FCurrent = 1;
    }
    // The slots of the table's first size-many entries (a power of two).
    const std::size_t mask = size - 1;
    int configs = 0;
    for (int p = 0; p < APatterns; ++p) {
        const std::uint64_t key = std::uint64_t(std::uint32_t(X[p])) << 32 | std::uint32_t(Y[p]);
        // Both halves of the key mixed into the low bits.
        std::uint64_t h = key ^ key >> 33;
        h *= 0xFF51AFD7ED558CCDull;
        h ^= h >> 33;
        std::size_t slot = std::size_t(h) & mask;
        while (FPass[slot] == FCurrent && FKeys[slot] != key)
            slot = (slot + 1) & mask;
        if (FPass[slot] != FCurrent) {
            FPass[slot] = FCurrent;
            FKeys[slot] = key;
            FFirst[slot] = p;
            ++configs;
        }
        T[p] = FFirst[slot];
    }
    return configs;
}
