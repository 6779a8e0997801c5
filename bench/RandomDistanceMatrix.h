#pragma once

#include "foundation/VexaMatrix.h"

#include <cstdint>

// An n x n matrix of cell values 0.100000 .. 0.999999 from a 64-bit linear
// congruential generator, filled row by row above the diagonal; each value
// is exactly the six-decimal text bench/nj_peer_timing.py writes for peers.
inline TDoubleMatrix RandomDistanceMatrix(int n)
{
    TDoubleMatrix D = NewSquareMatrix(n);
    std::uint64_t x = 20261215;
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j) {
            x = x * 6364136223846793005ULL + 1442695040888963407ULL;
            const double v = double(100000 + (x >> 33) % 900000) / 1e6;
            D[size_t(i)][size_t(j)] = D[size_t(j)][size_t(i)] = v;
        }
    return D;
}
