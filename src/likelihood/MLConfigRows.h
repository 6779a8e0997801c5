#pragma once

#include "likelihood/MLLikelihoodKernels.h"

#include <cstdint>
#include <vector>

// Blocks over site patterns where a side shows few configurations: rows of
// patterns of one configuration hold the same values, so only the first
// pattern of each is computed and the others are copied from it.
// APrevious[p] is the pattern before p of p's configuration, -1 where p is
// its first. Within a range AFirst..AFirst+ACount-1 a pattern is computed
// where none before it in the range shares its configuration: ranges
// worked on at once read nothing of each other, and a row's values are the
// same either way.

// Copying a row costs about a quarter of computing it, and a range's rows
// are computed in runs: the copies pay where a configuration has at least
// this many patterns on average.
constexpr int MLCopyWhenPatternsPerConfig = 4;

// Whether the rows of a pattern are computed in the range.
inline bool MLComputesRow(const int *APrevious, int p, int AFirst)
{
    return APrevious[p] < AFirst;
}

// ACompute(first, count) on each run of patterns of the range whose rows
// are computed, in pattern order.
template <class TCompute>
void MLForComputedRuns(const int *APrevious, int AFirst, int ACount, TCompute &&ACompute)
{
    const int end = AFirst + ACount;
    for (int p = AFirst; p < end;) {
        if (!MLComputesRow(APrevious, p, AFirst)) {
            ++p;
            continue;
        }
        int q = p + 1;
        while (q < end && MLComputesRow(APrevious, q, AFirst))
            ++q;
        ACompute(p, q - p);
        p = q;
    }
}

// The other rows of the range (ABlock values each) and their scale counts,
// in pattern order from the rows before them.
void MLCopyConfigRows(const int *APrevious, int AFirst, int ACount, int ABlock, double *AOut,
                      int *AScale);

// APrevious from AConfig (per pattern the first pattern of its
// configuration, AConfigs of them) where copying rows pays; false, and
// APrevious left as it was, where it does not. ALast is work space.
bool MLFitPreviousPatterns(const int *AConfig, int AConfigs, int APatterns,
                           std::vector<int> &APrevious, std::vector<int> &ALast);

// MLCombineThroughBranch on the patterns AFirst..AFirst+ACount-1 of the
// blocks AOut and AScale (whole blocks, as A and B), with APrevious
// (nullptr: every row computed) the rows computed and the others copied.
void MLCombineByConfig(const TMLKernelShape &AShape, const double *P, bool AIdentity,
                       const TMLSideView &A, const TMLSideView &B, const int *APrevious, int AFirst,
                       int ACount, double *AOut, int *AScale, bool AScaling);

// The first pattern of every configuration of a pair of sides: T[p] = the
// first q with X[q] = X[p] and Y[q] = Y[p]; returns the number of
// configurations. A scan back over the earlier patterns would take
// quadratic time on long alignments, once per topology and search trial:
// an open-addressing table of the pairs seen gives the same first patterns
// in one pass. Its slots carry the pass they were written in, so it is
// never cleared; it grows with the patterns and is then reused.
class TMLConfigSearch
{
public:
    int Search(const int *X, const int *Y, int APatterns, int *T);

private:
    std::vector<std::uint64_t> FKeys;
    std::vector<int> FFirst;
    std::vector<std::uint32_t> FPass;
    std::uint32_t FCurrent = 0;
};
