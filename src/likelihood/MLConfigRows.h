#pragma once

// Blocks over site patterns where a side shows few configurations: rows of
// patterns of one configuration hold the same values, so only the pattern
// that leads each is computed and the others are copied from it. AConfig[p]
// is the first pattern of p's configuration (p itself where one begins).
// Within a range AFirst..AFirst+ACount-1 a pattern whose leading pattern
// lies before the range is computed too, so that ranges worked on at once
// read nothing of each other; a row's values are the same either way.

// Copying a row costs about a quarter of computing it, and a range's rows
// are computed in runs: the copies pay where a configuration has at least
// this many patterns on average.
constexpr int MLCopyWhenPatternsPerConfig = 4;

// Whether the rows of a pattern are computed in the range.
inline bool MLComputesRow(const int *AConfig, int p, int AFirst)
{
    return AConfig[p] == p || AConfig[p] < AFirst;
}

// ACompute(first, count) on each run of patterns of the range whose rows
// are computed, in pattern order.
template <class TCompute>
void MLForComputedRuns(const int *AConfig, int AFirst, int ACount, TCompute &&ACompute)
{
    const int end = AFirst + ACount;
    for (int p = AFirst; p < end;) {
        if (!MLComputesRow(AConfig, p, AFirst)) {
            ++p;
            continue;
        }
        int q = p + 1;
        while (q < end && MLComputesRow(AConfig, q, AFirst))
            ++q;
        ACompute(p, q - p);
        p = q;
    }
}

// The other rows of the range (ABlock values each) and their scale counts
// from those computed.
void MLCopyConfigRows(const int *AConfig, int AFirst, int ACount, int ABlock, double *AOut,
                      int *AScale);
