/*
 * Counts parsimony steps on bit-packed state sets with word-wide logic and one population count
 * per block. Inlined templates hold the loops, a macro wraps them in plain functions for each
 * instruction set, and Kernel() picks one table of those functions on its first call. The entry
 * points at the end forward through that table, so the choice of processor code changes speed but
 * not results. Apart from that constant table the code keeps no state between calls.
 */
#include "treesearch/FitchKernel.h"

#include <bit>

namespace {

// NP > 0: that many planes, known to the compiler; NP == 0: L.Planes.
template <int NP>
[[gnu::always_inline]] inline int Combine(const TFitchWord *A, const TFitchWord *B, TFitchWord *P,
                                          const TFitchLayout &L)
{
    // With NP fixed, the plane loops have a constant length that the compiler can unroll; NP == 0
    // pays for a run-time count instead.
    const int np = NP > 0 ? NP : L.Planes;
    int steps = 0;
    for (int b = 0; b < L.Blocks; ++b) {
        TFitchWord common = 0;
        for (int p = 0; p < np; ++p)
            common |= A[p] & B[p];
        const TFitchWord none = ~common;
        // States {0,1} and {1,2} share 1, so the result is {1} at no cost; {0} and {2} share none,
        // so the result is {0,2} and the block weight is added once. P may alias A or B because
        // common is complete before the first write and each plane is read before it is
        // overwritten.
        for (int p = 0; p < np; ++p)
            P[p] = (A[p] & B[p]) | (none & (A[p] | B[p]));
        steps += L.BlockWeights[b] * std::popcount(none);
        A += np;
        B += np;
        P += np;
    }
    return steps;
}

template <int NP>
[[gnu::always_inline]] inline int Steps(const TFitchWord *A, const TFitchWord *B,
                                        const TFitchLayout &L, int ALimit)
{
    const int np = NP > 0 ? NP : L.Planes;
    int steps = 0;
    for (int b = 0; b < L.Blocks; ++b) {
        TFitchWord common = 0;
        for (int p = 0; p < np; ++p)
            common |= A[p] & B[p];
        // A pattern counts when no plane has its bit in both sets. Unused slots have all bits set,
        // so they drop out here without a mask.
        steps += L.BlockWeights[b] * std::popcount(~common);
        // Tested once per block, after its whole weight is added, so the result can exceed the
        // limit: weight 3 with 2 mismatches and limit 5 returns 6.
        if (steps >= ALimit)
            return steps;
        A += np;
        B += np;
    }
    return steps;
}

template <int NP>
[[gnu::always_inline]] inline int InsertSteps(const TFitchWord *S, const TFitchWord *D,
                                              const TFitchWord *U, const TFitchLayout &L,
                                              int ALimit)
{
    const int np = NP > 0 ? NP : L.Planes;
    int steps = 0;
    for (int b = 0; b < L.Blocks; ++b) {
        TFitchWord common = 0;
        for (int p = 0; p < np; ++p)
            common |= D[p] & U[p];
        const TFitchWord none = ~common;
        TFitchWord hit = 0;
        // The bracket is the set that Combine would write for D and U, built one plane at a time
        // and intersected with S at once, so no buffer is needed. A pattern without a hit costs
        // one step.
        for (int p = 0; p < np; ++p)
            hit |= S[p] & ((D[p] & U[p]) | (none & (D[p] | U[p])));
        steps += L.BlockWeights[b] * std::popcount(~hit);
        if (steps >= ALimit)
            return steps;
        S += np;
        D += np;
        U += np;
    }
    return steps;
}

// The three entry points for one instruction set.
struct TFitchKernelTable
{
    int (*Combine)(const TFitchWord *, const TFitchWord *, TFitchWord *, const TFitchLayout &);
    int (*Steps)(const TFitchWord *, const TFitchWord *, const TFitchLayout &, int);
    int (*InsertSteps)(const TFitchWord *, const TFitchWord *, const TFitchWord *,
                       const TFitchLayout &, int);
};

// The test for four planes is made once per call, outside the loops. The templates must be inlined
// into these wrappers, since that is how ATTR's instruction set reaches their population counts.
#define VEXA_FITCH_ENTRIES(ATTR, SUFFIX)                                                           \
    ATTR int Combine##SUFFIX(const TFitchWord *A, const TFitchWord *B, TFitchWord *P,              \
                             const TFitchLayout &L)                                                \
    {                                                                                              \
        return L.Planes == 4 ? Combine<4>(A, B, P, L) : Combine<0>(A, B, P, L);                    \
    }                                                                                              \
    ATTR int Steps##SUFFIX(const TFitchWord *A, const TFitchWord *B, const TFitchLayout &L,        \
                           int ALimit)                                                             \
    {                                                                                              \
        return L.Planes == 4 ? Steps<4>(A, B, L, ALimit) : Steps<0>(A, B, L, ALimit);              \
    }                                                                                              \
    ATTR int InsertSteps##SUFFIX(const TFitchWord *S, const TFitchWord *D, const TFitchWord *U,    \
                                 const TFitchLayout &L, int ALimit)                                \
    {                                                                                              \
        return L.Planes == 4 ? InsertSteps<4>(S, D, U, L, ALimit)                                  \
                             : InsertSteps<0>(S, D, U, L, ALimit);                                 \
    }

VEXA_FITCH_ENTRIES(, Portable)

#if defined(__x86_64__) && defined(__GNUC__)
// The same loops with the processor's population-count instruction, chosen
// by a test of the processor at first use.
VEXA_FITCH_ENTRIES([[gnu::target("popcnt")]], Popcnt)

const TFitchKernelTable &Kernel()
{
    static const TFitchKernelTable table = [] {
        // Needed if the first call comes from a static initialiser, before the runtime has
        // detected the processor. The tables below are filled by position, so their order must
        // match the fields.
        __builtin_cpu_init();
        return __builtin_cpu_supports("popcnt")
                   ? TFitchKernelTable{CombinePopcnt, StepsPopcnt, InsertStepsPopcnt}
                   : TFitchKernelTable{CombinePortable, StepsPortable, InsertStepsPortable};
    }();
    return table;
}
#else
const TFitchKernelTable &Kernel()
{
    static const TFitchKernelTable table{CombinePortable, StepsPortable, InsertStepsPortable};
    return table;
}
#endif

#undef VEXA_FITCH_ENTRIES

} // namespace

int FitchCombine(const TFitchWord *A, const TFitchWord *B, TFitchWord *P, const TFitchLayout &L)
{
    return Kernel().Combine(A, B, P, L);
}

int FitchSteps(const TFitchWord *A, const TFitchWord *B, const TFitchLayout &L, int ALimit)
{
    return Kernel().Steps(A, B, L, ALimit);
}

int FitchInsertSteps(const TFitchWord *S, const TFitchWord *D, const TFitchWord *U,
                     const TFitchLayout &L, int ALimit)
{
    return Kernel().InsertSteps(S, D, U, L, ALimit);
}
