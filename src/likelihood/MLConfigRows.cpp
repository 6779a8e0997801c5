#include "likelihood/MLConfigRows.h"

#include <algorithm>
#include <cstddef>

void MLCopyConfigRows(const int *AConfig, int AFirst, int ACount, int ABlock, double *AOut,
                      int *AScale)
{
    for (int p = AFirst, end = AFirst + ACount; p < end; ++p) {
        const int from = AConfig[p];
        if (MLComputesRow(AConfig, p, AFirst))
            continue;
        const double *row = AOut + std::size_t(from) * ABlock;
        std::copy(row, row + ABlock, AOut + std::size_t(p) * ABlock);
        AScale[p] = AScale[from];
    }
}
