/*
 * Computes the inner loops of the tree likelihood over blocks of Patterns x Rates x States values.
 * Sides are multiplied and carried through a branch's matrices into new blocks, or reduced to one
 * sum per pattern, with a scale count beside each pattern for the factors that kept small values
 * representable. For work on one branch, a table is built from its two ends, weighted sums of that
 * table give the likelihood and two derivatives, and a last step turns these into logarithms. The
 * public functions pick between scalar loops and vector ones built for the baseline or for AVX2.
 */
#include "likelihood/MLLikelihoodKernels.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

// States must not exceed this: the scalar loops keep one category's values in stack arrays of this
// size.
constexpr int MaxKernelStates = 20;

// Rescales one pattern's block, whose largest value is ALargest, when all
// its values are tiny.
inline void RescaleWithLargest(double *ABlock, int ACount, double ALargest, int &AScale)
{
    // A block of zeros (incompatible data) stays zero: scaling cannot help it.
    if (ALargest < MLScaleThreshold && ALargest > 0.0) {
        // The whole block takes one factor, so the ratios between its values stay as they were,
        // and the count records it. PatternLogTermsAvx2 gives back MLLogScaleThreshold per count,
        // so the threshold, the factor and that logarithm belong together. The factor goes on at
        // most once a call, even if the block is still tiny afterwards.
        for (int i = 0; i < ACount; ++i)
            ABlock[i] *= MLScaleFactor;
        ++AScale;
    }
}

inline void RescaleBlock(double *ABlock, int ACount, int &AScale)
{
    double largest = 0.0;
    for (int i = 0; i < ACount; ++i)
        largest = std::max(largest, ABlock[i]);
    RescaleWithLargest(ABlock, ACount, largest, AScale);
}

// y = P x for one S x S matrix. FixedS > 0 fixes the state count at compile
// time (the four nucleotides), so the loops unroll; 0 reads it from AS.
template <int FixedS> inline void MatVec(const double *P, const double *x, double *y, int AS)
{
    // y must not overlap x, because y[k] is written while later rows still read all of x. A row of
    // P holds the weights of one result: with two states, rows (0.9, 0.1) and (0.2, 0.8) and x =
    // (1, 0) give y = (0.9, 0.2).
    const int S = FixedS > 0 ? FixedS : AS;
    for (int k = 0; k < S; ++k) {
        const double *row = P + k * S;
        double sum = 0.0;
        for (int l = 0; l < S; ++l)
            sum += row[l] * x[l];
        y[k] = sum;
    }
}

template <int FixedS>
void Combine(const TMLKernelShape &AShape, const double *P, bool AIdentity, const TMLSideView &A,
             const TMLSideView &B, double *Out, int *OutScale, bool AScaling)
{
    // For each pattern and category this forms the element-wise product of the two sides and then
    // multiplies it by that category's matrix, P + c * S * S. It is the scalar counterpart of
    // Combine4Body and CombineVBody, but reads P as it stands, not transposed. With an empty B the
    // product is just A.
    const int S = FixedS > 0 ? FixedS : AShape.States;
    const int R = AShape.Rates;
    const int block = R * S;
    const bool hasB = !B.Empty();
    double x[MaxKernelStates];
    for (int p = 0; p < AShape.Patterns; ++p) {
        const double *a = A.Row(p, block);
        const double *b = hasB ? B.Row(p, block) : nullptr;
        double *out = Out + std::size_t(p) * block;
        // A zero-length branch is the product alone, over the whole block
        // at once: the model test's starting trees have many.
        if (AIdentity) {
            if (b)
                for (int i = 0; i < block; ++i)
                    out[i] = a[i] * b[i];
            else
                std::copy(a, a + block, out);
        } else
            for (int c = 0; c < R; ++c) {
                for (int l = 0; l < S; ++l)
                    x[l] = b ? a[c * S + l] * b[c * S + l] : a[c * S + l];
                MatVec<FixedS>(P + c * S * S, x, out + c * S, S);
            }
        // The sides' values were multiplied, so their scale factors multiplied too and the counts
        // add: sides scaled once and twice give 3, and a rescaling of this block makes it 4.
        // Without AScaling the inherited counts are still passed on.
        int scale = A.ScaleAt(p) + B.ScaleAt(p);
        if (AScaling)
            RescaleBlock(out, block, scale);
        OutScale[p] = scale;
    }
}

template <int FixedS>
void PatternSums(const TMLKernelShape &AShape, const double *AFreq, const double *P, bool AIdentity,
                 const TMLSideView &X, const TMLSideView &Y, double *ASum, int *AScale)
{
    // Adds Freq[k] * x[k] * (P y)[k] over all states and categories. The categories go in with
    // equal weight and without a division by their number; the logarithm step has PerCategory for
    // such a factor.
    const int S = FixedS > 0 ? FixedS : AShape.States;
    const int R = AShape.Rates;
    const int block = R * S;
    double py[MaxKernelStates];
    for (int p = 0; p < AShape.Patterns; ++p) {
        const double *x = X.Row(p, block);
        const double *y = Y.Row(p, block);
        double sum = 0.0;
        for (int c = 0; c < R; ++c) {
            if (AIdentity)
                std::copy(y + c * S, y + (c + 1) * S, py);
            else
                MatVec<FixedS>(P + c * S * S, y + c * S, py, S);
            for (int k = 0; k < S; ++k)
                sum += AFreq[k] * x[c * S + k] * py[k];
        }
        ASum[p] = sum;
        AScale[p] = X.ScaleAt(p) + Y.ScaleAt(p);
    }
}

// The four-state combine on four-wide vectors: each category's output is
// the sum of the transposed matrix's rows weighted by x, the form that
// vector units take without shuffles. Built once for the baseline
// instruction set and once for AVX2 with fused multiply-add, picked at run
// time, so one machine always takes the same path (and gives the same bits).
#if defined(__GNUC__) && defined(__x86_64__)
#define VEXA_KERNEL_DISPATCH 1
// The vectors never cross a call that is not inlined.
#pragma GCC diagnostic ignored "-Wpsabi"
typedef double TV4 __attribute__((vector_size(32)));

bool HaveAvx2()
{
    // Both features are tested because the functions behind this switch are built for both. The
    // answer is found on the first call and kept for the life of the process; the language makes
    // concurrent first calls wait for it.
    static const bool have = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    return have;
}

[[gnu::always_inline]] inline TV4 LoadV4(const double *AFrom)
{
    TV4 v;
    // A copy of 32 bytes needs no more than the alignment of a double, while reading through a TV4
    // pointer would promise a 32-byte alignment that a row at an arbitrary offset may not have.
    __builtin_memcpy(&v, AFrom, sizeof v);
    return v;
}

[[gnu::always_inline]] inline void StoreV4(double *ATo, TV4 v)
{
    __builtin_memcpy(ATo, &v, sizeof v);
}

// The largest lane, as RescaleBlock's running maximum from 0 finds it (the
// comparisons that built the lanes skip NaN alike): the vector loops keep
// the maximum as they store, instead of a second pass of dependent scalar
// comparisons over the block.
[[gnu::always_inline]] inline double LargestOf(TV4 v)
{
    return std::max(std::max(v[0], v[1]), std::max(v[2], v[3]));
}

// How a side is read, fixed at compile time in the four-state combine so
// the pattern loop tests nothing but the scale pointer: no side, a block, or
// a table picked by code.
enum TSideKind
{
    NoSide,
    BlockSide,
    TableSide
};

inline TSideKind KindOf(const TMLSideView &ASide)
{
    return ASide.Codes ? TableSide : ASide.Block ? BlockSide : NoSide;
}

template <TSideKind Kind>
[[gnu::always_inline]] inline const double *SideRow(const TMLSideView &ASide, int p, int ABlock)
{
    // For a table the pattern's code picks the row, so patterns with equal codes share one row;
    // for a block the pattern itself picks it. NoSide would land in the second branch with no
    // block behind it, which is why Combine4Body tests for it before it calls.
    if constexpr (Kind == TableSide)
        return ASide.Table + std::size_t(ASide.Codes[p]) * ABlock;
    else
        return ASide.Block + std::size_t(p) * ABlock;
}

template <TSideKind Kind>
[[gnu::always_inline]] inline int SideScale(const TMLSideView &ASide, int p)
{
    // A table keeps its scale counts per code, a block per pattern. A null Scale counts as 0.
    if constexpr (Kind == NoSide)
        return 0;
    else if constexpr (Kind == TableSide)
        return ASide.Scale ? ASide.Scale[ASide.Codes[p]] : 0;
    else
        return ASide.Scale ? ASide.Scale[p] : 0;
}

// FixedR > 0 fixes the category count (the usual four), so the categories
// unroll into independent chains; 0 reads it from the shape.
template <int FixedR, TSideKind AKind, TSideKind BKind>
[[gnu::always_inline]] inline void Combine4Body(const TMLKernelShape &AShape, const double *PT,
                                                const TMLSideView &A, const TMLSideView &B,
                                                double *Out, int *OutScale, bool AScaling)
{
    // PT holds each category's matrix transposed, 16 values apiece: the four values at pt + 4 * l
    // are column l of P. R * 4 values make one pattern's row in the sides and in Out.
    const int R = FixedR > 0 ? FixedR : AShape.Rates;
    const int block = R * 4;
    for (int p = 0; p < AShape.Patterns; ++p) {
        const double *a = SideRow<AKind>(A, p, block);
        const double *b = BKind == NoSide ? nullptr : SideRow<BKind>(B, p, block);
        double *out = Out + std::size_t(p) * block;
        TV4 top = {0.0, 0.0, 0.0, 0.0};
        for (int c = 0; c < R; ++c) {
            TV4 x = LoadV4(a + c * 4);
            if constexpr (BKind != NoSide)
                x *= LoadV4(b + c * 4);
            const double *pt = PT + c * 16;
            // Each x[l] is spread over a whole column of P, so one vector holds all four results
            // at once. With x = (1, 0, 0, 0) r is the first column of P, just as MatVec would
            // return it.
            const TV4 r = LoadV4(pt) * x[0] + LoadV4(pt + 4) * x[1] + LoadV4(pt + 8) * x[2] +
                          LoadV4(pt + 12) * x[3];
            StoreV4(out + c * 4, r);
            // A NaN in r compares false and keeps the old lane. LargestOf reduces the four lanes
            // once, after the last category.
            top = r > top ? r : top;
        }
        int scale = SideScale<AKind>(A, p) + SideScale<BKind>(B, p);
        if (AScaling)
            RescaleWithLargest(out, block, LargestOf(top), scale);
        OutScale[p] = scale;
    }
}

using TCombine4 = void (*)(const TMLKernelShape &, const double *, const TMLSideView &,
                           const TMLSideView &, double *, int *, bool);

template <int FixedR, TSideKind AKind, TSideKind BKind>
void Combine4Baseline(const TMLKernelShape &AShape, const double *PT, const TMLSideView &A,
                      const TMLSideView &B, double *Out, int *OutScale, bool AScaling)
{
    Combine4Body<FixedR, AKind, BKind>(AShape, PT, A, B, Out, OutScale, AScaling);
}

// The body is always inlined, so it is compiled with this function's target and may use AVX2 and
// fused multiply-add. It must not be called before HaveAvx2 has said yes, since a processor
// without these instructions would fault on them.
template <int FixedR, TSideKind AKind, TSideKind BKind>
__attribute__((target("avx2,fma"))) void
Combine4Avx2(const TMLKernelShape &AShape, const double *PT, const TMLSideView &A,
             const TMLSideView &B, double *Out, int *OutScale, bool AScaling)
{
    Combine4Body<FixedR, AKind, BKind>(AShape, PT, A, B, Out, OutScale, AScaling);
}

template <int FixedR, TSideKind AKind> TCombine4 PickCombine4(TSideKind ABKind, bool AAvx2)
{
    switch (ABKind) {
    case NoSide:
        return AAvx2 ? Combine4Avx2<FixedR, AKind, NoSide>
                     : Combine4Baseline<FixedR, AKind, NoSide>;
    case BlockSide:
        return AAvx2 ? Combine4Avx2<FixedR, AKind, BlockSide>
                     : Combine4Baseline<FixedR, AKind, BlockSide>;
    default:
        return AAvx2 ? Combine4Avx2<FixedR, AKind, TableSide>
                     : Combine4Baseline<FixedR, AKind, TableSide>;
    }
}

template <int FixedR> TCombine4 PickCombine4(TSideKind AAKind, TSideKind ABKind, bool AAvx2)
{
    // A has two forms here, table or block. An A without codes is taken as a block, so A has to be
    // a real side, unlike B, which may be empty.
    return AAKind == TableSide ? PickCombine4<FixedR, TableSide>(ABKind, AAvx2)
                               : PickCombine4<FixedR, BlockSide>(ABKind, AAvx2);
}

// The same form for a state count in groups of four (the twenty amino
// acids: NV = 5 vectors a row); the sums run over l in the scalar loops'
// order.
template <int NV>
[[gnu::always_inline]] inline void CombineVBody(const TMLKernelShape &AShape, const double *PT,
                                                const TMLSideView &A, const TMLSideView &B,
                                                double *Out, int *OutScale, bool AScaling)
{
    // For NV = 5, S is 20, a category's row is five vectors and its matrix 400 values. PT is
    // transposed as in the four-state combine, so row l of it, S values long, is column l of P.
    constexpr int S = 4 * NV;
    const int R = AShape.Rates;
    const int block = R * S;
    const bool hasB = !B.Empty();
    double x[S];
    for (int p = 0; p < AShape.Patterns; ++p) {
        const double *a = A.Row(p, block);
        const double *b = hasB ? B.Row(p, block) : nullptr;
        double *out = Out + std::size_t(p) * block;
        TV4 top = {0.0, 0.0, 0.0, 0.0};
        for (int c = 0; c < R; ++c) {
            for (int v = 0; v < NV; ++v) {
                TV4 xv = LoadV4(a + c * S + 4 * v);
                if (b)
                    xv *= LoadV4(b + c * S + 4 * v);
                StoreV4(x + 4 * v, xv);
            }
            const double *pt = PT + std::size_t(c) * S * S;
            TV4 acc[NV];
            for (int v = 0; v < NV; ++v)
                acc[v] = LoadV4(pt + 4 * v) * x[0];
            for (int l = 1; l < S; ++l)
                for (int v = 0; v < NV; ++v)
                    acc[v] += LoadV4(pt + l * S + 4 * v) * x[l];
            for (int v = 0; v < NV; ++v) {
                StoreV4(out + c * S + 4 * v, acc[v]);
                top = acc[v] > top ? acc[v] : top;
            }
        }
        int scale = A.ScaleAt(p) + B.ScaleAt(p);
        if (AScaling)
            RescaleWithLargest(out, block, LargestOf(top), scale);
        OutScale[p] = scale;
    }
}

void Combine20Baseline(const TMLKernelShape &AShape, const double *PT, const TMLSideView &A,
                       const TMLSideView &B, double *Out, int *OutScale, bool AScaling)
{
    CombineVBody<5>(AShape, PT, A, B, Out, OutScale, AScaling);
}

__attribute__((target("avx2,fma"))) void Combine20Avx2(const TMLKernelShape &AShape,
                                                       const double *PT, const TMLSideView &A,
                                                       const TMLSideView &B, double *Out,
                                                       int *OutScale, bool AScaling)
{
    CombineVBody<5>(AShape, PT, A, B, Out, OutScale, AScaling);
}

// Each of a, b, c, d's four lanes added as (v0 + v1) + (v2 + v3), the
// order of AddLanes, four patterns' sums to one vector: a pattern at a time
// the additions waited on each other's shuffles.
[[gnu::always_inline]] inline TV4 AddLanes4(TV4 a, TV4 b, TV4 c, TV4 d)
{
    // ab becomes (a0 + a1, b0 + b1, a2 + a3, b2 + b3), and cd the same for c and d.
    const TV4 ab =
        __builtin_shufflevector(a, b, 0, 4, 2, 6) + __builtin_shufflevector(a, b, 1, 5, 3, 7);
    const TV4 cd =
        __builtin_shufflevector(c, d, 0, 4, 2, 6) + __builtin_shufflevector(c, d, 1, 5, 3, 7);
    // The low halves of ab and cd are added to their high halves, which leaves the four totals in
    // the order a, b, c, d. For a = (1, 2, 3, 4) the first lane is 3 + 7 = 10.
    return __builtin_shufflevector(ab, cd, 0, 1, 4, 5) +
           __builtin_shufflevector(ab, cd, 2, 3, 6, 7);
}

[[gnu::always_inline]] inline double AddLanes(TV4 v)
{
    // The brackets are part of the result: floating-point sums depend on their order, and this one
    // has to match AddLanes4 so that a pattern's lanes are added alike in a group of four and
    // among the last few.
    return (v[0] + v[1]) + (v[2] + v[3]);
}

// A pattern's weighted sums of its table (one vector a category of four
// states): in four lanes, added up by AddLanes or AddLanes4.
struct TLaneSums
{
    TV4 S0, S1, S2;
};

// The weights of MLBranchDerivatives: W0, W1 and W2, R*S values each.
struct TSumWeights
{
    const double *W0, *W1, *W2;
    // The three rows lie one after another in AW: with 16 values a block, W1 starts at 16 and W2
    // at 32. The struct keeps pointers into AW and owns nothing.
    explicit TSumWeights(const double *AW, int ABlock)
        : W0(AW), W1(AW + ABlock), W2(AW + 2 * ABlock)
    {
    }
};

template <bool ADerivatives>
[[gnu::always_inline]] inline void AddToLaneSums(TLaneSums &ASums, TV4 ATable,
                                                 const TSumWeights &AW, int AAt)
{
    ASums.S0 += ATable * LoadV4(AW.W0 + AAt);
    if constexpr (ADerivatives) {
        ASums.S1 += ATable * LoadV4(AW.W1 + AAt);
        ASums.S2 += ATable * LoadV4(AW.W2 + AAt);
    }
}

// The sums of patterns p .. p + AGroup - 1 (AGroup 4, or 1 for the last
// few) written out.
template <bool ADerivatives>
[[gnu::always_inline]] inline void StoreLaneSums(const TLaneSums *ASums, int AGroup, int p,
                                                 double *ASum, double *ASum1, double *ASum2)
{
    // A group of four writes p to p + 3 in each output, so all four patterns must exist; otherwise
    // ASums[0] alone is read. Without ADerivatives ASum1 and ASum2 are never touched and may be
    // null.
    if (AGroup == 4) {
        StoreV4(ASum + p, AddLanes4(ASums[0].S0, ASums[1].S0, ASums[2].S0, ASums[3].S0));
        if constexpr (ADerivatives) {
            StoreV4(ASum1 + p, AddLanes4(ASums[0].S1, ASums[1].S1, ASums[2].S1, ASums[3].S1));
            StoreV4(ASum2 + p, AddLanes4(ASums[0].S2, ASums[1].S2, ASums[2].S2, ASums[3].S2));
        }
        return;
    }
    ASum[p] = AddLanes(ASums[0].S0);
    if constexpr (ADerivatives) {
        ASum1[p] = AddLanes(ASums[0].S1);
        ASum2[p] = AddLanes(ASums[0].S2);
    }
}

// The branch sum table in the same form: x Freq U as the rows of Freq U
// weighted by x, V y as the rows of V's transpose VT weighted by y.
// FixedR > 0 fixes the category count, as in the four-state combine.
// With ASums the table's weighted sums at AW as well (MLBranchDerivatives's,
// in its order), from the values as they are stored.
template <int NV, int FixedR = 0, bool ASums = false>
[[gnu::always_inline]] inline void
SumTableVBody(const TMLKernelShape &AShape, const double *AFreqU, const double *VT,
              const TMLSideView &X1, const TMLSideView &X2, const std::uint8_t *ACodes,
              const double *ATipFreqU, const TMLSideView &Y1, const TMLSideView &Y2, double *ATable,
              int *ATableScale, const double *AW = nullptr, double *ASum = nullptr,
              double *ASum1 = nullptr, double *ASum2 = nullptr)
{
    // For each category, entry m of the table is (V y)[m] * (x Freq U)[m], where x is the product
    // of X1 and X2 and y that of Y1 and Y2. The weights AW do not enter the table, so one table
    // serves repeated calls of MLBranchDerivatives with different weights.
    constexpr int S = 4 * NV;
    const int R = FixedR > 0 ? FixedR : AShape.Rates;
    const int block = R * S;
    // An empty X1 marks a tip. Then ACodes and ATipFreqU must be given: the latter holds x Freq U
    // ready for each code, S values long and the same for all categories, and X2's values are not
    // used.
    const bool tip = X1.Empty();
    const bool hasX2 = !X2.Empty();
    const bool hasY2 = !Y2.Empty();
    double x[S], y[S];
    // The four nucleotides' matrix rows in registers: read through their
    // pointers, every store to the table could have changed them.
    TV4 freqU[NV == 1 ? 4 : 1], vt[NV == 1 ? 4 : 1];
    if constexpr (NV == 1)
        for (int k = 0; k < 4; ++k) {
            freqU[k] = LoadV4(AFreqU + 4 * k);
            vt[k] = LoadV4(VT + 4 * k);
        }
    const auto freqURow = [&](int k, int v) {
        return NV == 1 ? freqU[k] : LoadV4(AFreqU + k * S + 4 * v);
    };
    const auto vtRow = [&](int l, int v) { return NV == 1 ? vt[l] : LoadV4(VT + l * S + 4 * v); };
    for (int p = 0; p < AShape.Patterns; ++p) {
        const double *tipRow = tip ? ATipFreqU + std::size_t(ACodes[p]) * S : nullptr;
        const double *x1 = tip ? nullptr : X1.Row(p, block);
        const double *x2 = hasX2 ? X2.Row(p, block) : nullptr;
        const double *y1 = Y1.Row(p, block);
        const double *y2 = hasY2 ? Y2.Row(p, block) : nullptr;
        double *out = ATable + std::size_t(p) * block;
        TLaneSums sums{};
        for (int c = 0; c < R; ++c) {
            const int row = c * S;
            for (int v = 0; v < NV; ++v) {
                TV4 yv = LoadV4(y1 + row + 4 * v);
                if (y2)
                    yv *= LoadV4(y2 + row + 4 * v);
                StoreV4(y + 4 * v, yv);
            }
            TV4 xu[NV];
            if (!tip) {
                for (int v = 0; v < NV; ++v) {
                    TV4 xv = LoadV4(x1 + row + 4 * v);
                    if (x2)
                        xv *= LoadV4(x2 + row + 4 * v);
                    StoreV4(x + 4 * v, xv);
                }
                for (int v = 0; v < NV; ++v)
                    xu[v] = freqURow(0, v) * x[0];
                for (int k = 1; k < S; ++k)
                    for (int v = 0; v < NV; ++v)
                        xu[v] += freqURow(k, v) * x[k];
            } else {
                for (int v = 0; v < NV; ++v)
                    xu[v] = LoadV4(tipRow + 4 * v);
            }
            TV4 vy[NV];
            for (int v = 0; v < NV; ++v)
                vy[v] = vtRow(0, v) * y[0];
            for (int l = 1; l < S; ++l)
                for (int v = 0; v < NV; ++v)
                    vy[v] += vtRow(l, v) * y[l];
            for (int v = 0; v < NV; ++v) {
                const TV4 t = vy[v] * xu[v];
                StoreV4(out + row + 4 * v, t);
                if constexpr (ASums)
                    AddToLaneSums<true>(sums, t, TSumWeights(AW, block), row + 4 * v);
            }
        }
        if constexpr (ASums)
            StoreLaneSums<true>(&sums, 1, p, ASum, ASum1, ASum2);
        // The sides enter the entries as factors, so their counts add up; the table itself is not
        // rescaled.
        ATableScale[p] = X1.ScaleAt(p) + X2.ScaleAt(p) + Y1.ScaleAt(p) + Y2.ScaleAt(p);
    }
}

void SumTable20Baseline(const TMLKernelShape &AShape, const double *AFreqU, const double *VT,
                        const TMLSideView &X1, const TMLSideView &X2, const std::uint8_t *ACodes,
                        const double *ATipFreqU, const TMLSideView &Y1, const TMLSideView &Y2,
                        double *ATable, int *ATableScale)
{
    SumTableVBody<5>(AShape, AFreqU, VT, X1, X2, ACodes, ATipFreqU, Y1, Y2, ATable, ATableScale);
}

__attribute__((target("avx2,fma"))) void
SumTable20Avx2(const TMLKernelShape &AShape, const double *AFreqU, const double *VT,
               const TMLSideView &X1, const TMLSideView &X2, const std::uint8_t *ACodes,
               const double *ATipFreqU, const TMLSideView &Y1, const TMLSideView &Y2,
               double *ATable, int *ATableScale)
{
    SumTableVBody<5>(AShape, AFreqU, VT, X1, X2, ACodes, ATipFreqU, Y1, Y2, ATable, ATableScale);
}

// The four nucleotides: one vector a category.
void SumTable4Baseline(const TMLKernelShape &AShape, const double *AFreqU, const double *VT,
                       const TMLSideView &X1, const TMLSideView &X2, const std::uint8_t *ACodes,
                       const double *ATipFreqU, const TMLSideView &Y1, const TMLSideView &Y2,
                       double *ATable, int *ATableScale)
{
    if (AShape.Rates == 4)
        SumTableVBody<1, 4>(AShape, AFreqU, VT, X1, X2, ACodes, ATipFreqU, Y1, Y2, ATable,
                            ATableScale);
    else
        SumTableVBody<1>(AShape, AFreqU, VT, X1, X2, ACodes, ATipFreqU, Y1, Y2, ATable,
                         ATableScale);
}

__attribute__((target("avx2,fma"))) void
SumTable4Avx2(const TMLKernelShape &AShape, const double *AFreqU, const double *VT,
              const TMLSideView &X1, const TMLSideView &X2, const std::uint8_t *ACodes,
              const double *ATipFreqU, const TMLSideView &Y1, const TMLSideView &Y2, double *ATable,
              int *ATableScale)
{
    if (AShape.Rates == 4)
        SumTableVBody<1, 4>(AShape, AFreqU, VT, X1, X2, ACodes, ATipFreqU, Y1, Y2, ATable,
                            ATableScale);
    else
        SumTableVBody<1>(AShape, AFreqU, VT, X1, X2, ACodes, ATipFreqU, Y1, Y2, ATable,
                         ATableScale);
}

// The four nucleotides in four categories, the table and its sums in one
// pass: the table is read back from the cache no more for the first
// evaluation.
__attribute__((target("avx2,fma"))) void
SumTableSums4Avx2(const TMLKernelShape &AShape, const double *AFreqU, const double *VT,
                  const TMLSideView &X1, const TMLSideView &X2, const std::uint8_t *ACodes,
                  const double *ATipFreqU, const TMLSideView &Y1, const TMLSideView &Y2,
                  double *ATable, int *ATableScale, const double *AW, double *ASum, double *ASum1,
                  double *ASum2)
{
    // The template arguments fix one vector a category and four categories, whatever AShape says,
    // so the caller has to test for that shape and for AVX2 first, as MLBranchSumTableSums does.
    SumTableVBody<1, 4, true>(AShape, AFreqU, VT, X1, X2, ACodes, ATipFreqU, Y1, Y2, ATable,
                              ATableScale, AW, ASum, ASum1, ASum2);
}

// The three weighted sums of a pattern's table on four-wide vectors (the
// block a multiple of four), each vector's four lanes added at the end, four
// patterns at a time. FixedVectors > 0 fixes the vectors a block (four for
// four categories of nucleotides), so the loop unrolls. Without
// ADerivatives only ASum.
template <int FixedVectors, bool ADerivatives>
[[gnu::always_inline]] inline void DerivativesVBody(const TMLKernelShape &AShape,
                                                    const double *ATable, const double *AW,
                                                    double *ASum, double *ASum1, double *ASum2)
{
    const int block = AShape.Rates * AShape.States;
    // Values past the last full vector would be left out, so the block must divide by four, which
    // MLBranchDerivatives tests before it comes here. Five categories of four states give 20 / 4 =
    // 5 vectors.
    const int vectors = FixedVectors > 0 ? FixedVectors : block / 4;
    const TSumWeights w(AW, block);
    // A fixed block's weights in registers: read through AW, each store
    // of a sum could have changed them.
    constexpr int Held = FixedVectors > 0 ? FixedVectors : 1;
    TV4 held[3][Held];
    // All three weight rows are loaded even when just S0 is wanted, so AW must hold 3 * block
    // values with and without derivatives.
    if constexpr (FixedVectors > 0)
        for (int v = 0; v < Held; ++v) {
            held[0][v] = LoadV4(w.W0 + 4 * v);
            held[1][v] = LoadV4(w.W1 + 4 * v);
            held[2][v] = LoadV4(w.W2 + 4 * v);
        }
    const auto sumsOf = [&](int p) {
        const double *t = ATable + std::size_t(p) * block;
        TLaneSums sums{};
        for (int v = 0; v < vectors; ++v) {
            const TV4 tv = LoadV4(t + 4 * v);
            if constexpr (FixedVectors > 0) {
                sums.S0 += tv * held[0][v];
                if constexpr (ADerivatives) {
                    sums.S1 += tv * held[1][v];
                    sums.S2 += tv * held[2][v];
                }
            } else
                AddToLaneSums<ADerivatives>(sums, tv, w, 4 * v);
        }
        return sums;
    };
    int p = 0;
    // Ten patterns go as two groups, 0..3 and 4..7, and then 8 and 9 singly. Both ways add the
    // lanes in the same order.
    for (; p + 4 <= AShape.Patterns; p += 4) {
        const TLaneSums sums[4] = {sumsOf(p), sumsOf(p + 1), sumsOf(p + 2), sumsOf(p + 3)};
        StoreLaneSums<ADerivatives>(sums, 4, p, ASum, ASum1, ASum2);
    }
    for (; p < AShape.Patterns; ++p) {
        const TLaneSums sums = sumsOf(p);
        StoreLaneSums<ADerivatives>(&sums, 1, p, ASum, ASum1, ASum2);
    }
}

template <bool ADerivatives>
[[gnu::always_inline]] inline void DerivativesV(const TMLKernelShape &AShape, const double *ATable,
                                                const double *AW, double *ASum, double *ASum1,
                                                double *ASum2)
{
    // The sums see a block as a flat run of values, so the fixed version fits any shape with 16 of
    // them, not just four states in four categories.
    if (AShape.Rates * AShape.States == 16)
        DerivativesVBody<4, ADerivatives>(AShape, ATable, AW, ASum, ASum1, ASum2);
    else
        DerivativesVBody<0, ADerivatives>(AShape, ATable, AW, ASum, ASum1, ASum2);
}

void DerivativesBaseline(const TMLKernelShape &AShape, const double *ATable, const double *AW,
                         double *ASum, double *ASum1, double *ASum2)
{
    // A null ASum1 asks for the likelihood sums alone. ASum1 and ASum2 go together: if the first
    // is given, the second is written too.
    if (ASum1)
        DerivativesV<true>(AShape, ATable, AW, ASum, ASum1, ASum2);
    else
        DerivativesV<false>(AShape, ATable, AW, ASum, ASum1, ASum2);
}

__attribute__((target("avx2,fma"))) void DerivativesAvx2(const TMLKernelShape &AShape,
                                                         const double *ATable, const double *AW,
                                                         double *ASum, double *ASum1, double *ASum2)
{
    if (ASum1)
        DerivativesV<true>(AShape, ATable, AW, ASum, ASum1, ASum2);
    else
        DerivativesV<false>(AShape, ATable, AW, ASum, ASum1, ASum2);
}

// glibc has shipped libmvec beside libm on x86-64 since 2.22.
#if defined(__GLIBC__) && __GLIBC_PREREQ(2, 22)
#define VEXA_HAVE_LIBMVEC 1
#endif

#ifdef VEXA_HAVE_LIBMVEC
// The C library's vector logarithms (libmvec), two and four lanes.
typedef double TV2 __attribute__((vector_size(16)));
// The names follow the x86-64 vector function ABI: b stands for SSE and d for AVX2, N for no mask,
// the digit for the lanes and v for a vector argument. The second function takes its argument in a
// 256-bit register, so its callers have to be built for AVX2 as well.
extern "C" TV2 _ZGVbN2v_log(TV2);
extern "C" __attribute__((target("avx2"))) TV4 _ZGVdN4v_log(TV4);

// A vector passes between two functions only where both are built for
// AVX2: the baseline helpers above pass theirs in another way. Typed as
// doubles, so the loads and stores stay floating-point moves.
typedef double TV4Unaligned __attribute__((vector_size(32), aligned(8), may_alias));

[[gnu::always_inline]] __attribute__((target("avx2,fma"))) inline TV4
LoadV4Avx2(const double *AFrom)
{
    return *reinterpret_cast<const TV4Unaligned *>(AFrom);
}

[[gnu::always_inline]] __attribute__((target("avx2,fma"))) inline void StoreV4Avx2(double *ATo,
                                                                                   TV4 v)
{
    *reinterpret_cast<TV4Unaligned *>(ATo) = v;
}

// The last few values go through the same vector call, padded with ones,
// so a value's logarithm does not depend on where it stands.
void Logs2(const double *AValues, int ACount, double *ALogs)
{
    // Five values make three calls; the last gets the fifth value and 1.0, whose logarithm 0 stays
    // in the buffer because n = 1 value is copied back.
    for (int i = 0; i < ACount; i += 2) {
        double in[2] = {1.0, 1.0};
        const int n = std::min(2, ACount - i);
        std::copy(AValues + i, AValues + i + n, in);
        TV2 v;
        __builtin_memcpy(&v, in, sizeof v);
        v = _ZGVbN2v_log(v);
        __builtin_memcpy(in, &v, sizeof v);
        std::copy(in, in + n, ALogs + i);
    }
}

__attribute__((target("avx2,fma"))) void Logs4Avx2(const double *AValues, int ACount, double *ALogs)
{
    int i = 0;
    for (; i + 4 <= ACount; i += 4)
        StoreV4Avx2(ALogs + i, _ZGVdN4v_log(LoadV4Avx2(AValues + i)));
    // The rest, one to three values, is computed in the buffer and ACount - i results are copied
    // back, so nothing is written past the end of ALogs.
    if (i < ACount) {
        double in[4] = {1.0, 1.0, 1.0, 1.0};
        std::copy(AValues + i, AValues + ACount, in);
        StoreV4Avx2(in, _ZGVdN4v_log(LoadV4Avx2(in)));
        std::copy(in, in + (ACount - i), ALogs + i);
    }
}

typedef int TI4 __attribute__((vector_size(16)));

[[gnu::always_inline]] __attribute__((target("avx2,fma"))) inline TV4 LoadIntsV4(const int *AFrom)
{
    TI4 v;
    __builtin_memcpy(&v, AFrom, sizeof v);
    return __builtin_convertvector(v, TV4);
}

// Four patterns at a time; the last few through the same vector call,
// padded with patterns of likelihood 1 and weight 0, so a pattern's terms do
// not depend on its place. The sums run in four lanes, pattern p in lane
// p mod 4.
template <bool ADerivatives>
__attribute__((target("avx2,fma"))) void
PatternLogTermsAvx2(const TMLPatternLogTerms &T, double &ALogL, double &AD1, double &AD2)
{
    const TV4 zeros = {0.0, 0.0, 0.0, 0.0};
    const double inf = std::numeric_limits<double>::infinity();
    TV4 sumL = zeros, sum1 = zeros, sum2 = zeros;
    // Adds one group of four patterns to the three sums. The lambda is a function of its own, so
    // it names the AVX2 target again.
    const auto add = [&](TV4 ASum, TV4 AScale, TV4 AWeight, TV4 ASites, TV4 ASum1, TV4 ASum2)
        __attribute__((target("avx2,fma")))
    {
        const TV4 v = T.PerCategory * ASum;
        // The logarithm undoes the scaling by addition: a pattern with scale count 2 gets 2 *
        // MLLogScaleThreshold on top of log(v). Multiplying the factors back into v instead could
        // underflow, which the scaling is there to avoid.
        const TV4 logL = _ZGVdN4v_log(v) + AScale * MLLogScaleThreshold;
        // A lane counts as usable when v is positive and the logarithm finite; a NaN fails these
        // comparisons as well. The test is made per lane, so one unusable pattern does not disturb
        // its three neighbours.
        const auto ok = (v > 0.0) & (logL > -inf) & (logL < inf);
        // An unusable pattern contributes ZeroSite for each of its sites, taken from SiteCount and
        // not from Weight.
        sumL += ok ? AWeight * logL : T.ZeroSite * ASites;
        if constexpr (ADerivatives) {
            // First and second derivative of log v: g = v' / v and h = v'' / v - g * g. With v =
            // 0.5, v' = 0.1 and v'' = 0.2, g is 0.2 and h is 0.4 - 0.04 = 0.36. The scale factor
            // stands above and below the line and cancels, so AScale is not needed. A division by
            // a zero v spoils just its own lane, which the masks below replace by zero.
            const TV4 g = T.PerCategory * ASum1 / v;
            const TV4 h = T.PerCategory * ASum2 / v - g * g;
            sum1 += ok ? AWeight * g : zeros;
            sum2 += ok ? AWeight * h : zeros;
        }
    };
    int p = 0;
    for (; p + 4 <= T.Count; p += 4)
        add(LoadV4Avx2(T.Sum + p), LoadIntsV4(T.Scale + p), LoadV4Avx2(T.Weight + p),
            LoadIntsV4(T.SiteCount + p), ADerivatives ? LoadV4Avx2(T.Sum1 + p) : zeros,
            ADerivatives ? LoadV4Avx2(T.Sum2 + p) : zeros);
    if (p < T.Count) {
        double in[6][4];
        for (int i = 0; i < 4; ++i) {
            // With T.Count = 6 the last group starts at p = 4, takes patterns 4 and 5 and fills
            // lanes 2 and 3 with padding. The arrays are not read past T.Count, and Sum1 and Sum2
            // not at all without ADerivatives, when they may be null.
            const bool real = p + i < T.Count;
            in[0][i] = real ? T.Sum[p + i] : 1.0;
            in[1][i] = real ? double(T.Scale[p + i]) : 0.0;
            in[2][i] = real ? T.Weight[p + i] : 0.0;
            in[3][i] = real ? double(T.SiteCount[p + i]) : 0.0;
            in[4][i] = real && ADerivatives ? T.Sum1[p + i] : 0.0;
            in[5][i] = real && ADerivatives ? T.Sum2[p + i] : 0.0;
        }
        add(LoadV4Avx2(in[0]), LoadV4Avx2(in[1]), LoadV4Avx2(in[2]), LoadV4Avx2(in[3]),
            LoadV4Avx2(in[4]), LoadV4Avx2(in[5]));
    }
    // The totals replace what the arguments held. Without ADerivatives sum1 and sum2 never moved
    // from zero, so AD1 and AD2 come out as 0.
    ALogL = (sumL[0] + sumL[1]) + (sumL[2] + sumL[3]);
    AD1 = (sum1[0] + sum1[1]) + (sum1[2] + sum1[3]);
    AD2 = (sum2[0] + sum2[1]) + (sum2[2] + sum2[3]);
}
#endif
#endif

} // namespace

void MLCombineThroughBranch(const TMLKernelShape &AShape, const double *P, bool AIdentity,
                            const TMLSideView &A, const TMLSideView &B, double *Out, int *OutScale,
                            bool AScaling)
{
#ifdef VEXA_KERNEL_DISPATCH
    // The transposed matrices on the stack for the usual category counts:
    // the passes call this once per chunk of patterns.
    constexpr std::size_t LocalValues = 2048;
    // Room for 2048 values: at 400 a category, five categories of 20 states fit with 2000, while
    // six need 2400 and go to the heap. Four states take 16 a category, so 128 categories fit.
    double local[LocalValues];
    std::vector<double> heap;
    const auto buffer = [&](std::size_t ASize) {
        if (ASize <= LocalValues)
            return local;
        heap.resize(ASize);
        return heap.data();
    };
    // The vector versions are entered with a real matrix only; a zero-length branch falls through
    // to Combine, which handles the copy or the product.
    if (AShape.States == 20 && !AIdentity) {
        constexpr int S = 20;
        double *transposed = buffer(std::size_t(AShape.Rates) * S * S);
        // Entry (k, l) of P moves to (l, k): for category 0, k = 1 and l = 2, from 1 * 20 + 2 = 22
        // to 2 * 20 + 1 = 41.
        for (int c = 0; c < AShape.Rates; ++c)
            for (int k = 0; k < S; ++k)
                for (int l = 0; l < S; ++l)
                    transposed[(c * S + l) * S + k] = P[(c * S + k) * S + l];
        if (HaveAvx2())
            Combine20Avx2(AShape, transposed, A, B, Out, OutScale, AScaling);
        else
            Combine20Baseline(AShape, transposed, A, B, Out, OutScale, AScaling);
        return;
    }
    if (AShape.States == 4 && !AIdentity) {
        // The transposed matrices: PT[c][l][k] = P[c][k][l].
        double *transposed = buffer(std::size_t(AShape.Rates) * 16);
        for (int c = 0; c < AShape.Rates; ++c)
            for (int k = 0; k < 4; ++k)
                for (int l = 0; l < 4; ++l)
                    transposed[c * 16 + l * 4 + k] = P[c * 16 + k * 4 + l];
        const TCombine4 combine = AShape.Rates == 4
                                      ? PickCombine4<4>(KindOf(A), KindOf(B), HaveAvx2())
                                      : PickCombine4<0>(KindOf(A), KindOf(B), HaveAvx2());
        combine(AShape, transposed, A, B, Out, OutScale, AScaling);
        return;
    }
#endif
    if (AShape.States == 4)
        Combine<4>(AShape, P, AIdentity, A, B, Out, OutScale, AScaling);
    else
        Combine<0>(AShape, P, AIdentity, A, B, Out, OutScale, AScaling);
}

void MLTipSideTable(const TMLKernelShape &AShape, const double *P, bool AIdentity,
                    const double *ATipTable, int ATableRows, double *Out)
{
    // Carries each tip code's state vector through the branch once, so that a pass over many
    // patterns can look rows up by code instead of multiplying a matrix per pattern. The result
    // has the layout that a table side reads, Rates * States values per code.
    const int R = AShape.Rates;
    const int S = AShape.States;
    for (int code = 0; code < ATableRows; ++code)
        for (int c = 0; c < R; ++c) {
            // With four categories of four states, code 2 in category 1 starts at (2 * 4 + 1) * 4
            // = 36.
            double *out = Out + (std::size_t(code) * R + c) * S;
            if (AIdentity)
                std::copy(ATipTable + code * S, ATipTable + (code + 1) * S, out);
            else if (S == 4)
                MatVec<4>(P + c * 16, ATipTable + code * 4, out, 4);
            else
                MatVec<0>(P + c * S * S, ATipTable + code * S, out, S);
        }
}

void MLMultiply(const TMLKernelShape &AShape, const TMLSideView &A, const TMLSideView &B,
                double *Out, int *OutScale)
{
    // Forms the element-wise product of two sides, with no matrix and no rescaling: the counts
    // add, but values that become tiny here stay as they are.
    const int block = AShape.Rates * AShape.States;
    // Two plain blocks have the same layout, so patterns and categories need no loops of their
    // own. Each result reads just its own index, so Out may be one of the two blocks.
    if (A.Block && B.Block) {
        const std::size_t count = std::size_t(block) * AShape.Patterns;
        for (std::size_t i = 0; i < count; ++i)
            Out[i] = A.Block[i] * B.Block[i];
    } else if (B.Empty()) {
        // With B empty the result is A itself. If Out already is A's block the values are in
        // place, and std::copy does not allow a destination that starts inside its source.
        if (Out != A.Block)
            for (int p = 0; p < AShape.Patterns; ++p) {
                const double *a = A.Row(p, block);
                std::copy(a, a + block, Out + std::size_t(p) * block);
            }
    } else {
        for (int p = 0; p < AShape.Patterns; ++p) {
            const double *a = A.Row(p, block);
            const double *b = B.Row(p, block);
            double *out = Out + std::size_t(p) * block;
            for (int i = 0; i < block; ++i)
                out[i] = a[i] * b[i];
        }
    }
    for (int p = 0; p < AShape.Patterns; ++p)
        OutScale[p] = A.ScaleAt(p) + B.ScaleAt(p);
}

void MLExpandTip(const TMLKernelShape &AShape, const std::uint8_t *ACodes, const double *ATipTable,
                 double *Out, int *OutScale)
{
    const int S = AShape.States;
    const std::size_t block = std::size_t(AShape.Rates) * S;
    for (int p = 0; p < AShape.Patterns; ++p) {
        // The tip's states do not depend on the rate category, so one row of S values is repeated
        // Rates times. The values come straight from the table, so the scale count starts at 0.
        const double *tip = ATipTable + ACodes[p] * S;
        for (int c = 0; c < AShape.Rates; ++c)
            std::copy(tip, tip + S, Out + p * block + c * S);
        OutScale[p] = 0;
    }
}

void MLPatternSums(const TMLKernelShape &AShape, const double *AFreq, const double *P,
                   bool AIdentity, const TMLSideView &X, const TMLSideView &Y, double *ASum,
                   int *AScale)
{
    if (AShape.States == 4)
        PatternSums<4>(AShape, AFreq, P, AIdentity, X, Y, ASum, AScale);
    else
        PatternSums<0>(AShape, AFreq, P, AIdentity, X, Y, ASum, AScale);
}

void MLTripleSums(const TMLKernelShape &AShape, const double *AFreq, const TMLSideView &A,
                  const TMLSideView &B, const TMLSideView &C, double *ASum, int *AScale)
{
    const int R = AShape.Rates;
    const int S = AShape.States;
    const int block = R * S;
    // C may be empty, A and B may not. No matrix is applied, so the sides must already be carried
    // to one common point before the call.
    const bool hasC = !C.Empty();
    for (int p = 0; p < AShape.Patterns; ++p) {
        const double *a = A.Row(p, block);
        const double *b = B.Row(p, block);
        const double *c3 = hasC ? C.Row(p, block) : nullptr;
        double sum = 0.0;
        for (int c = 0; c < R; ++c)
            for (int k = 0; k < S; ++k) {
                const int i = c * S + k;
                sum += AFreq[k] * a[i] * b[i] * (c3 ? c3[i] : 1.0);
            }
        ASum[p] = sum;
        AScale[p] = A.ScaleAt(p) + B.ScaleAt(p) + C.ScaleAt(p);
    }
}

namespace {

// v[m] = sum_k x[k] M[k][m] (x times a row-major S x S matrix).
template <int FixedS> inline void VecMat(const double *x, const double *M, double *v, int AS)
{
    const int S = FixedS > 0 ? FixedS : AS;
    for (int m = 0; m < S; ++m)
        v[m] = 0.0;
    for (int k = 0; k < S; ++k) {
        const double xk = x[k];
        const double *row = M + k * S;
        for (int m = 0; m < S; ++m)
            v[m] += xk * row[m];
    }
}

template <int FixedS>
void SumTable(const TMLKernelShape &AShape, const double *AFreqU, const double *V,
              const TMLSideView &X1, const TMLSideView &X2, const std::uint8_t *ACodes,
              const double *ATipFreqU, const TMLSideView &Y1, const TMLSideView &Y2, double *ATable,
              int *ATableScale)
{
    // The scalar form of SumTableVBody. It takes V as it stands, where the vector form wants the
    // transpose, and computes each entry from a row of V times y.
    const int S = FixedS > 0 ? FixedS : AShape.States;
    const int R = AShape.Rates;
    const int block = R * S;
    const bool tip = X1.Empty();
    const bool hasX2 = !X2.Empty();
    const bool hasY2 = !Y2.Empty();
    double x[MaxKernelStates], y[MaxKernelStates], xu[MaxKernelStates];
    for (int p = 0; p < AShape.Patterns; ++p) {
        const double *tipRow = tip ? ATipFreqU + std::size_t(ACodes[p]) * S : nullptr;
        const double *x1p = tip ? nullptr : X1.Row(p, block);
        const double *x2p = hasX2 ? X2.Row(p, block) : nullptr;
        const double *y1p = Y1.Row(p, block);
        const double *y2p = hasY2 ? Y2.Row(p, block) : nullptr;
        for (int c = 0; c < R; ++c) {
            const double *y1 = y1p + c * S;
            for (int l = 0; l < S; ++l)
                y[l] = y2p ? y1[l] * y2p[c * S + l] : y1[l];
            const double *xuRow = tipRow;
            if (!tip) {
                const double *x1 = x1p + c * S;
                for (int k = 0; k < S; ++k)
                    x[k] = x2p ? x1[k] * x2p[c * S + k] : x1[k];
                VecMat<FixedS>(x, AFreqU, xu, S);
                xuRow = xu;
            }
            double *out = ATable + std::size_t(p) * block + c * S;
            // (V y)[m] times (x Freq U)[m].
            for (int m = 0; m < S; ++m) {
                const double *row = V + m * S;
                double vy = 0.0;
                for (int l = 0; l < S; ++l)
                    vy += row[l] * y[l];
                out[m] = vy * xuRow[m];
            }
        }
        ATableScale[p] = X1.ScaleAt(p) + X2.ScaleAt(p) + Y1.ScaleAt(p) + Y2.ScaleAt(p);
    }
}

} // namespace

void MLBranchSumTable(const TMLKernelShape &AShape, const double *AFreqU, const double *V,
                      const TMLSideView &X1, const TMLSideView &X2, const std::uint8_t *ACodes,
                      const double *ATipFreqU, const TMLSideView &Y1, const TMLSideView &Y2,
                      double *ATable, int *ATableScale)
{
#ifdef VEXA_KERNEL_DISPATCH
    if (AShape.States == 20) {
        constexpr int S = 20;
        // V alone is transposed. The vector form weights whole matrix rows, and x Freq U is
        // already a weighted sum of the rows of Freq U, while V y is one of V's columns.
        double transposed[S * S];
        for (int m = 0; m < S; ++m)
            for (int l = 0; l < S; ++l)
                transposed[l * S + m] = V[m * S + l];
        if (HaveAvx2())
            SumTable20Avx2(AShape, AFreqU, transposed, X1, X2, ACodes, ATipFreqU, Y1, Y2, ATable,
                           ATableScale);
        else
            SumTable20Baseline(AShape, AFreqU, transposed, X1, X2, ACodes, ATipFreqU, Y1, Y2,
                               ATable, ATableScale);
        return;
    }
    if (AShape.States == 4) {
        double transposed[16];
        for (int m = 0; m < 4; ++m)
            for (int l = 0; l < 4; ++l)
                transposed[l * 4 + m] = V[m * 4 + l];
        if (HaveAvx2())
            SumTable4Avx2(AShape, AFreqU, transposed, X1, X2, ACodes, ATipFreqU, Y1, Y2, ATable,
                          ATableScale);
        else
            SumTable4Baseline(AShape, AFreqU, transposed, X1, X2, ACodes, ATipFreqU, Y1, Y2, ATable,
                              ATableScale);
        return;
    }
#endif
    if (AShape.States == 4)
        SumTable<4>(AShape, AFreqU, V, X1, X2, ACodes, ATipFreqU, Y1, Y2, ATable, ATableScale);
    else
        SumTable<0>(AShape, AFreqU, V, X1, X2, ACodes, ATipFreqU, Y1, Y2, ATable, ATableScale);
}

void MLBranchSumTableSums(const TMLKernelShape &AShape, const double *AFreqU, const double *V,
                          const TMLSideView &X1, const TMLSideView &X2, const std::uint8_t *ACodes,
                          const double *ATipFreqU, const TMLSideView &Y1, const TMLSideView &Y2,
                          double *ATable, int *ATableScale, const double *AW, double *ASum,
                          double *ASum1, double *ASum2)
{
#ifdef VEXA_KERNEL_DISPATCH
    // This path writes ASum1 and ASum2 without a test, so both must be given; a call for ASum
    // alone is not possible here.
    if (AShape.States == 4 && AShape.Rates == 4 && HaveAvx2()) {
        double transposed[16];
        for (int m = 0; m < 4; ++m)
            for (int l = 0; l < 4; ++l)
                transposed[l * 4 + m] = V[m * 4 + l];
        SumTableSums4Avx2(AShape, AFreqU, transposed, X1, X2, ACodes, ATipFreqU, Y1, Y2, ATable,
                          ATableScale, AW, ASum, ASum1, ASum2);
        return;
    }
#endif
    MLBranchSumTable(AShape, AFreqU, V, X1, X2, ACodes, ATipFreqU, Y1, Y2, ATable, ATableScale);
    MLBranchDerivatives(AShape, ATable, AW, ASum, ASum1, ASum2);
}

void MLBranchDerivatives(const TMLKernelShape &AShape, const double *ATable, const double *AW,
                         double *ASum, double *ASum1, double *ASum2)
{
    const int block = AShape.Rates * AShape.States;
#ifdef VEXA_KERNEL_DISPATCH
    // Four and 20 states pass with any category count. Three categories of five states make 15
    // values and take the scalar loop below.
    if (block % 4 == 0) {
        if (HaveAvx2())
            DerivativesAvx2(AShape, ATable, AW, ASum, ASum1, ASum2);
        else
            DerivativesBaseline(AShape, ATable, AW, ASum, ASum1, ASum2);
        return;
    }
#endif
    const double *w0 = AW;
    const double *w1 = AW + block;
    const double *w2 = AW + 2 * block;
    for (int p = 0; p < AShape.Patterns; ++p) {
        const double *t = ATable + std::size_t(p) * block;
        double s0 = 0.0, s1 = 0.0, s2 = 0.0;
        for (int i = 0; i < block; ++i) {
            s0 += t[i] * w0[i];
            s1 += t[i] * w1[i];
            s2 += t[i] * w2[i];
        }
        ASum[p] = s0;
        // The extra sums are computed in either case and stored where asked for, so AW needs all
        // three rows here too.
        if (ASum1) {
            ASum1[p] = s1;
            ASum2[p] = s2;
        }
    }
}

void MLLogs(const double *AValues, int ACount, double *ALogs)
{
#if defined(VEXA_KERNEL_DISPATCH) && defined(VEXA_HAVE_LIBMVEC)
    if (HaveAvx2())
        Logs4Avx2(AValues, ACount, ALogs);
    else
        Logs2(AValues, ACount, ALogs);
#else
    for (int i = 0; i < ACount; ++i)
        ALogs[i] = std::log(AValues[i]);
#endif
}

bool MLPatternLogLikelihoods(const TMLPatternLogTerms &ATerms, double &ALogL, double &AD1,
                             double &AD2)
{
    // The outputs are set to 0 first, so they are defined even when the function returns false.
    ALogL = AD1 = AD2 = 0.0;
#if defined(VEXA_KERNEL_DISPATCH) && defined(VEXA_HAVE_LIBMVEC)
    if (HaveAvx2()) {
        if (ATerms.Sum1)
            PatternLogTermsAvx2<true>(ATerms, ALogL, AD1, AD2);
        else
            PatternLogTermsAvx2<false>(ATerms, ALogL, AD1, AD2);
        return true;
    }
#endif
    (void)ATerms;
    // False tells the caller that nothing was computed and that it has to form the terms itself.
    return false;
}
