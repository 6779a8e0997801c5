#pragma once

#include <cstddef>
#include <cstdint>

// The hot loops of the likelihood tree, on flat arrays laid out as
// [pattern][rate category][state] (categories x states innermost, one
// contiguous block of R*S doubles per site pattern). Transition matrices of a
// branch are R blocks of S x S doubles, row = state at the near end of the
// branch. Nothing here allocates; every buffer belongs to the caller.
//
// Scaling against underflow: a pattern's block whose largest value falls
// below MLScaleThreshold is multiplied by 1/MLScaleThreshold and its scale
// count raised by one; a count k stands for the factor MLScaleThreshold^k,
// that is k * MLLogScaleThreshold in log space.

constexpr double MLScaleThreshold = 0x1p-256;
constexpr double MLScaleFactor = 0x1p256;
// ln(2^-256)
constexpr double MLLogScaleThreshold = -177.44567822334375;

// Everything the loops need about the pattern layout.
struct TMLKernelShape
{
    int Patterns = 0;
    int Rates = 1;
    int States = 4;
};

// One side of a node as the kernels read it: a block of R*S values per
// pattern with its scale counts (Scale nullptr: none), or a table side,
// whose values at pattern p are row Codes[p] of Table (rows of R*S values)
// with that row's scale count (Scale per row; nullptr: 0). A taxon's side
// depends only on its code at the pattern, a cherry's only on the pair of
// its taxa's codes, so they are kept as a few rows instead of a block. An
// empty view (both nullptr) is no factor at all.
struct TMLSideView
{
    const double *Block = nullptr;
    const int *Scale = nullptr;
    const std::uint8_t *Codes = nullptr;
    const double *Table = nullptr;

    bool Empty() const { return !Block && !Codes; }
    // The R*S values (ABlock of them) at pattern p.
    const double *Row(int p, int ABlock) const
    {
        return Codes ? Table + std::size_t(Codes[p]) * ABlock : Block + std::size_t(p) * ABlock;
    }
    int ScaleAt(int p) const { return Scale ? Scale[Codes ? Codes[p] : p] : 0; }
    // The same side from pattern AFirst on.
    TMLSideView From(int AFirst, int ABlock) const
    {
        TMLSideView v = *this;
        if (Codes)
            v.Codes += AFirst;
        else if (Block) {
            v.Block += std::size_t(AFirst) * ABlock;
            if (Scale)
                v.Scale += AFirst;
        }
        return v;
    }
};

inline TMLSideView MLBlockSide(const double *ABlock, const int *AScale)
{
    return TMLSideView{ABlock, AScale, nullptr, nullptr};
}

inline TMLSideView MLTableSide(const std::uint8_t *ACodes, const double *ATable,
                               const int *ARowScale = nullptr)
{
    return TMLSideView{nullptr, ARowScale, ACodes, ATable};
}

// Out[p][c][k] = sum_l P_c[k][l] * A[p][c][l] * B[p][c][l] (B may be empty);
// OutScale receives the summed scale counts plus this step's rescaling
// (when AScaling). With AIdentity the matrices are skipped (a zero-length
// branch): Out = A * B.
void MLCombineThroughBranch(const TMLKernelShape &AShape, const double *P, bool AIdentity,
                            const TMLSideView &A, const TMLSideView &B, double *Out, int *OutScale,
                            bool AScaling);

// A taxon's side through its branch: Out[code][c][k] = sum_l P_c[k][l] *
// ATipTable[code][l] for the ATableRows tip codes (rows of S values), the
// table of a TMLSideView. AShape.Patterns is not used.
void MLTipSideTable(const TMLKernelShape &AShape, const double *P, bool AIdentity,
                    const double *ATipTable, int ATableRows, double *Out);

// Out[p][c][k] = A[p][c][k] * B[p][c][k] (B may be empty: Out = A) with the
// summed scale counts; Out may be A's block.
void MLMultiply(const TMLKernelShape &AShape, const TMLSideView &A, const TMLSideView &B,
                double *Out, int *OutScale);

// Expands tip codes into full blocks (the same tip vector in every category).
void MLExpandTip(const TMLKernelShape &AShape, const std::uint8_t *ACodes, const double *ATipTable,
                 double *Out, int *OutScale);

// Per pattern the sum over categories and states of Freq[k] * X * (P Y):
// the likelihood through one branch with X below it and Y above it, written
// to ASum with the summed scale counts in AScale.
void MLPatternSums(const TMLKernelShape &AShape, const double *AFreq, const double *P,
                   bool AIdentity, const TMLSideView &X, const TMLSideView &Y, double *ASum,
                   int *AScale);

// Per pattern the sum over categories and states of Freq[k] * A * B * C
// (C may be empty).
void MLTripleSums(const TMLKernelShape &AShape, const double *AFreq, const TMLSideView &A,
                  const TMLSideView &B, const TMLSideView &C, double *ASum, int *AScale);

// The sum table of one branch for its analytic derivatives, with the
// branch's matrices in spectral form P_c(t) = U diag(exp(D[c][m] t)) V: per
// pattern, category and index m, Table = (sum_k Freq[k] X[k] U[k][m]) *
// (sum_l V[m][l] Y[l]), X = X1 * X2 below the branch (X2 may be empty),
// Y = Y1 * Y2 above it (Y2 may be empty). AFreqU is the S x S product
// Freq[k] * U[k][m]. For a taxon below, X1 is empty and ACodes picks rows of
// ATipFreqU (the tip vectors times AFreqU, S values a row). ATableScale gets
// the summed counts.
void MLBranchSumTable(const TMLKernelShape &AShape, const double *AFreqU, const double *V,
                      const TMLSideView &X1, const TMLSideView &X2, const std::uint8_t *ACodes,
                      const double *ATipFreqU, const TMLSideView &Y1, const TMLSideView &Y2,
                      double *ATable, int *ATableScale);

// Per pattern the likelihood through the branch and its first two
// derivatives in t from the sum table: ASum = sum Table * W0, ASum1 = sum
// Table * W1, ASum2 = sum Table * W2, where W0 = exp(D t), W1 = D W0 and
// W2 = D W1 (three R x S arrays one after the other in AW). ASum1 and ASum2
// nullptr: the likelihood alone.
void MLBranchDerivatives(const TMLKernelShape &AShape, const double *ATable, const double *AW,
                         double *ASum, double *ASum1, double *ASum2);

// MLBranchSumTable and then MLBranchDerivatives on the table it made, with
// the same bits, in one pass over the patterns where the processor allows.
void MLBranchSumTableSums(const TMLKernelShape &AShape, const double *AFreqU, const double *V,
                          const TMLSideView &X1, const TMLSideView &X2, const std::uint8_t *ACodes,
                          const double *ATipFreqU, const TMLSideView &Y1, const TMLSideView &Y2,
                          double *ATable, int *ATableScale, const double *AW, double *ASum,
                          double *ASum1, double *ASum2);

// ALogs[i] = log(AValues[i]) for the ACount values, within an ulp of
// std::log (0 gives -inf, below 0 or NaN a NaN). Four at a time on vectors
// where the processor and C library have them; a value's logarithm does
// not depend on its place in the array, and one machine always gives the
// same bits.
void MLLogs(const double *AValues, int ACount, double *ALogs);

// What the per-pattern log likelihoods of a model without an invariant
// class are summed from: pattern p's likelihood is PerCategory * Sum[p]
// scaled by MLScaleThreshold^Scale[p], weighted by Weight[p]; a pattern of
// likelihood 0 (or not finite) counts ZeroSite per site (SiteCount[p]).
// Sum1 and Sum2 (both nullptr: none) are the first two derivatives of Sum.
struct TMLPatternLogTerms
{
    int Count = 0;
    double PerCategory = 1.0;
    const double *Sum = nullptr, *Sum1 = nullptr, *Sum2 = nullptr;
    const int *Scale = nullptr;
    const double *Weight = nullptr;
    const int *SiteCount = nullptr;
    double ZeroSite = 0.0;
};

// The log likelihood and its two derivatives (those of the log of each
// pattern's likelihood, weighted and summed), four patterns at a time on
// vectors. False, with nothing computed, where the processor or C library
// lacks the vector path; the caller then sums pattern by pattern.
bool MLPatternLogLikelihoods(const TMLPatternLogTerms &ATerms, double &ALogL, double &AD1,
                             double &AD2);
