#pragma once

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
struct TMLKernelShape {
    int Patterns = 0;
    int Rates = 1;
    int States = 4;
};

// Out[p][c][k] = sum_l P_c[k][l] * A[p][c][l] * B[p][c][l]; AScale/BScale are
// the scale counts of A and B (nullptr for none) and OutScale receives their
// sum plus this step's rescaling (when AScaling). With AIdentity the
// matrices are skipped (a zero-length branch): Out = A * B.
void MLCombineThroughBranch(const TMLKernelShape &AShape, const double *P, bool AIdentity, const double *A,
                            const int *AScale, const double *B, const int *BScale, double *Out, int *OutScale,
                            bool AScaling);

// The same for a taxon below the branch: its tip vector is the row ACodes[p]
// of ATipTable (ATableRows rows of S values, 0/1). AWork holds
// R * ATableRows * S doubles.
void MLBranchFromTip(const TMLKernelShape &AShape, const double *P, bool AIdentity, const std::uint8_t *ACodes,
                     const double *ATipTable, int ATableRows, double *AWork, double *Out, int *OutScale);

// Out[p][c][k] = A[p][c][k] * B[p][c][k] (B may be nullptr: Out = A) with the
// summed scale counts; Out may be A.
void MLMultiply(const TMLKernelShape &AShape, const double *A, const int *AScale, const double *B, const int *BScale,
                double *Out, int *OutScale);

// Expands tip codes into full blocks (the same tip vector in every category).
void MLExpandTip(const TMLKernelShape &AShape, const std::uint8_t *ACodes, const double *ATipTable, double *Out,
                 int *OutScale);

// Per pattern the sum over categories and states of Freq[k] * X * (P Y):
// the likelihood through one branch with X below it and Y above it, written
// to ASum with the summed scale counts in AScale.
void MLPatternSums(const TMLKernelShape &AShape, const double *AFreq, const double *P, bool AIdentity,
                   const double *X, const int *XScale, const double *Y, const int *YScale, double *ASum,
                   int *AScale);

// Per pattern the sum over categories and states of Freq[k] * A * B * C
// (C may be nullptr).
void MLTripleSums(const TMLKernelShape &AShape, const double *AFreq, const double *A, const int *AScale,
                  const double *B, const int *BScale, const double *C, const int *CScale, double *ASum,
                  int *AScale2);

// The sum table of one branch for its analytic derivatives, with the
// branch's matrices in spectral form P_c(t) = U diag(exp(D[c][m] t)) V: per
// pattern, category and index m, Table = (sum_k Freq[k] X[k] U[k][m]) *
// (sum_l V[m][l] Y[l]), X = X1 * X2 below the branch (X2 may be nullptr),
// Y = Y1 * Y2 above it. AFreqU is the S x S product Freq[k] * U[k][m]. For
// a taxon below, X1 is nullptr and ACodes picks rows of ATipFreqU (the tip
// vectors times AFreqU, S values a row). ATableScale gets the summed counts.
void MLBranchSumTable(const TMLKernelShape &AShape, const double *AFreqU, const double *V, const double *X1,
                      const int *X1Scale, const double *X2, const int *X2Scale, const std::uint8_t *ACodes,
                      const double *ATipFreqU, const double *Y1, const int *Y1Scale, const double *Y2,
                      const int *Y2Scale, double *ATable, int *ATableScale);

// Per pattern the likelihood through the branch and its first two
// derivatives in t from the sum table: ASum = sum Table * W0, ASum1 = sum
// Table * W1, ASum2 = sum Table * W2, where W0 = exp(D t), W1 = D W0 and
// W2 = D W1 (three R x S arrays one after the other in AW).
void MLBranchDerivatives(const TMLKernelShape &AShape, const double *ATable, const double *AW, double *ASum,
                         double *ASum1, double *ASum2);
