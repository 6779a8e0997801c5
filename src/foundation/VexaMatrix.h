#pragma once

#include <memory>
#include <vector>

// A matrix of doubles held as rows: a full matrix has N rows of N values, a
// distance matrix in lower-triangle form has N rows where row i holds i + 1
// values (the diagonal included); the value of taxa i and j, j < i, is at
// [i][j]. An empty row stands for a row not yet allocated. Routines that
// are given a matrix too small for the N and form they are asked to work on
// raise EVexaError instead of reaching past a row.
using TDoubleMatrix = std::vector<std::vector<double>>;

// An N x N matrix of zeros.
TDoubleMatrix NewSquareMatrix(int N);
// N rows of N values when AFull, otherwise row i of i + 1 values; all zero.
TDoubleMatrix NewDistMatrix(int N, bool AFull);
// N rows, none allocated yet.
TDoubleMatrix NewRowArray(int N);

// Copies all N x N values.
void CopySquareMatrix(const TDoubleMatrix &ASource, TDoubleMatrix &ADest, int N);
// Copies the values below the diagonal (j < i), or all N x N values when
// AFull; without AFull the diagonal and the upper triangle of ADest stay.
void CopyDistMatrix(int N, TDoubleMatrix &ADest, const TDoubleMatrix &ASource, bool AFull);

// Releases the rows and the row array; M is left empty.
void FreeMatrix(TDoubleMatrix &M);
inline void FreeMatrixAndNil(TDoubleMatrix &M)
{
    FreeMatrix(M);
}
template <typename T> void FreeMemAndNil(std::unique_ptr<T> &P)
{
    P.reset();
}

// Turns variances into standard errors: in every row i, M[i][i] becomes -1
// and each positive value M[i][j] (j < i, or every j != i when AFull) its
// square root; zero, negative and NaN values stay.
void VariancesToStdErrors(TDoubleMatrix &M, int N, bool AFull);
// Replaces each positive value of the first N by its square root.
void SqrtArray(std::vector<double> &AValues, int N);

// Exchange taxa I and J: every value that pairs I with a third taxon K is
// exchanged with the value that pairs J with K (in both triangles of a full
// matrix, in the stored triangle of a lower one). The diagonal and the value
// between I and J stay; nothing happens when I equals J.
void SwapTaxaInSquareMatrix(TDoubleMatrix &M, int N, int I, int J);
void SwapTaxaInLowerMatrix(TDoubleMatrix &M, int N, int I, int J);
