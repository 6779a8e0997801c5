#pragma once

#include "foundation/VexaMatrix.h"

#include <vector>

// Dense square matrices of doubles for the substitution models: a model
// decomposes its rate matrix Q once per change into eigenvalues, eigenvectors
// U and U^-1, and builds every P(t) = U diag(f(lambda, t)) U^-1 from them.
//
// Every routine works on the rows and columns First..Last (inclusive) of the
// matrices it is given; cells outside that block are not touched. The caller
// allocates each matrix a routine fills (CreateMatrix), large enough for the
// block. Statuses: 0 success, negative failure (MatrixStatus* below); a
// failed routine never hands back NaN as if it were a result.

struct TComplexValue
{
    double Re = 0.0;
    double Im = 0.0;
};
using TComplexArray = std::vector<TComplexValue>;

enum : int
{
    MatrixStatusOk = 0,
    // InvertMatrix: a pivot fell below 1.42108e-14 (the matrix is singular
    // for our purposes).
    MatrixStatusSingular = -1,
    // JacobiEigen: more than MaxRotations rotations were needed.
    MatrixStatusTooManyRotations = -2,
    // EigenRealGeneral: the QR iterations did not converge.
    MatrixStatusNoConvergence = -3,
    // Any routine: the block holds NaN or an infinity; nothing was computed.
    MatrixStatusNotFinite = -4,
};

// The threshold below which InvertMatrix takes a pivot for zero.
constexpr double InvertPivotThreshold = 1.42108e-14;

// N x N zeros (the same matrix form as NewSquareMatrix); DestroyMatrix
// releases it and leaves M empty.
void CreateMatrix(TDoubleMatrix &M, int N);
void DestroyMatrix(TDoubleMatrix &M, int N);
void CopyMatrix(TDoubleMatrix &Dest, const TDoubleMatrix &Source, int First, int Last);
// Exchange rows (columns) J and K over the columns (rows) First..Last.
void SwapRows(int J, int K, TDoubleMatrix &M, int First, int Last);
void SwapColumns(int J, int K, TDoubleMatrix &M, int First, int Last);

// Dest's block = the inverse of Source's block; Source is not changed.
// On failure Dest's block holds a copy of Source's block.
[[nodiscard]] int InvertMatrix(const TDoubleMatrix &Source, int First, int Last,
                               TDoubleMatrix &Dest);

// Eigenvalues and eigenvectors of the real general block of A; A is used as
// work space. Eigenvalue k goes to Eigenvalues[k] (grown to Last + 1 when
// shorter), unsorted; a complex pair takes two neighbouring positions, the
// one with positive imaginary part first, and its eigenvector takes the two
// columns of Z as real and imaginary parts. Column k of Z holds the
// eigenvector of eigenvalue k (not normalised). On failure Eigenvalues and Z
// are left as they were.
[[nodiscard]] int EigenRealGeneral(TDoubleMatrix &A, int First, int Last,
                                   TComplexArray &Eigenvalues, TDoubleMatrix &Z);

// Eigen system of the symmetric block of A by classical Jacobi rotations
// (each one annihilating the largest off-diagonal element; only the diagonal
// and the upper triangle are read, and they are overwritten). D (grown to
// Last + 1 when shorter) receives the eigenvalues in descending order, V's
// columns the eigenvectors, each with a non-negative first entry. Stops when
// the Frobenius norm of what is left off the diagonal is below Tolerance times
// that of the block; beyond MaxRotations rotations the status is
// MatrixStatusTooManyRotations and D, V hold the state reached.
[[nodiscard]] int JacobiEigen(TDoubleMatrix &A, int First, int Last, int MaxRotations,
                              double Tolerance, TDoubleMatrix &V, std::vector<double> &D);

// The largest of the N eigenvalues of a rate matrix becomes exactly 0 when
// it is 0 but for rounding (within 1e-12 of the largest magnitude): the
// stationary state's term then stays exp(0 t) = 1 on however long a branch,
// instead of growing without bound from a value just above 0.
void ZeroStationaryEigenvalue(double *AValues, int N);

// The balancing step of EigenRealGeneral: isolates eigenvalues by row and
// column exchanges, then scales rows and columns Low..High by powers of two.
// Scale[i] holds the factor of position i in Low..High, and for the other
// positions the index (as a double) exchanged with i.
void BalanceMatrix(TDoubleMatrix &A, int First, int Last, int &Low, int &High,
                   std::vector<double> &Scale);
// Turns the eigenvectors of a balanced matrix (columns First..LastColumn of
// Z) into those of the original.
void UnbalanceVectors(TDoubleMatrix &Z, int First, int Last, int Low, int High,
                      const std::vector<double> &Scale, int LastColumn);

void SwapDoubles(double &A, double &B);
// sqrt(a^2 + b^2) without overflow.
double SafeHypot(double A, double B);
// -1 when X < 0, else +1.
double SignOf(double X);
// |A| with the sign of B (+|A| when B >= 0 or B is NaN).
double TransferSign(double A, double B);
// (A + iB) / (C + iD), both first divided by |C| + |D|.
TComplexValue ComplexDivide(double A, double B, double C, double D);
