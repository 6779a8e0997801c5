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
