#pragma once

#include <cstdint>

// The Fitch state-set kernel. Site patterns are packed 64 to a block; a set
// of one node holds, for each block, one word per state ("plane"): bit j of
// plane p is set when state p is possible at pattern j of the block. All
// patterns of a block share one weight, so a step count is the weight times
// the number of patterns of the block without a common state. Slots of a
// block that hold no pattern have every state set and never add a step.
using TFitchWord = std::uint64_t;

struct TFitchLayout
{
    int Planes = 0;
    int Blocks = 0;
    // One weight per block.
    const std::int32_t *BlockWeights = nullptr;

    int Words() const { return Planes * Blocks; }
};

// P := the Fitch set of A and B (A and B where they share a state, else A
// or B); returns the weighted number of unions. P may be A or B.
int FitchCombine(const TFitchWord *A, const TFitchWord *B, TFitchWord *P, const TFitchLayout &L);

// The weighted number of patterns at which A and B share no state. Counting
// stops as soon as the count reaches ALimit; the result is then at least
// ALimit, and otherwise exact.
int FitchSteps(const TFitchWord *A, const TFitchWord *B, const TFitchLayout &L, int ALimit);

// The steps of S against the Fitch set of D and U, without storing that set:
// the cost of joining a subtree with root set S to the edge whose two sides
// have the sets D and U.
int FitchInsertSteps(const TFitchWord *S, const TFitchWord *D, const TFitchWord *U,
                     const TFitchLayout &L, int ALimit);
