/*
 * Builds, copies, transforms and permutes square and lower-triangle matrices held as vectors of
 * rows. Routines that read or write the values of an existing matrix check its shape through
 * RequireRows first, so one that is too small raises before any value has changed. Larger matrices
 * are accepted, and only their leading N rows are touched. Failures leave through
 * RaiseNumericError, mostly with the routine's name in the text.
 */
#include "foundation/VexaMatrix.h"

#include "foundation/VexaNumericError.h"

#include <QString>

#include <cmath>
#include <new>
#include <utility>

namespace {

[[noreturn]] void RaiseMatrixError(const char *ARoutine)
{
    RaiseNumericError(QStringLiteral("Error in %1 function").arg(QLatin1String(ARoutine)));
}

// Refuses a matrix that lacks the first N rows of the given form.
void RequireRows(const TDoubleMatrix &M, int N, bool AFull, const char *ARoutine)
{
    if (N < 0 || M.size() < static_cast<std::size_t>(N))
        RaiseMatrixError(ARoutine);
    for (int i = 0; i < N; ++i) {
        // For N = 3 the lower form needs rows of at least 1, 2 and 3 values, so a full matrix
        // passes as a lower one too.
        if (M[i].size() < static_cast<std::size_t>(AFull ? N : i + 1))
            RaiseMatrixError(ARoutine);
    }
}

void RequireTaxon(int ATaxon, int N, const char *ARoutine)
{
    if (ATaxon < 0 || ATaxon >= N)
        RaiseMatrixError(ARoutine);
}

// Checks a swap of taxa I and J and tells whether there is anything to exchange.
bool SwapNeeded(const TDoubleMatrix &M, int N, int I, int J, bool AFull, const char *ARoutine)
{
    RequireRows(M, N, AFull, ARoutine);
    RequireTaxon(I, N, ARoutine);
    RequireTaxon(J, N, ARoutine);
    return I != J;
}

bool IsPositive(double AValue)
{
    return AValue > 0; // false for NaN
}

} // namespace

TDoubleMatrix NewSquareMatrix(int N)
{
    return NewDistMatrix(N, true);
}

TDoubleMatrix NewDistMatrix(int N, bool AFull)
{
    if (N < 0)
        RaiseMatrixError("NewDistMatrix");
    try {
        TDoubleMatrix M(N);
        for (int i = 0; i < N; ++i)
            M[i].assign(AFull ? N : i + 1, 0.0);
        return M;
    } catch (const std::bad_alloc &) {
        // The rows already made are released with M on the way out.
        RaiseNumericError("Out of memory");
    }
}

TDoubleMatrix NewRowArray(int N)
{
    // A negative N would turn into a huge unsigned row count.
    if (N < 0)
        RaiseMatrixError("NewRowArray");
    return TDoubleMatrix(N);
}

void CopySquareMatrix(const TDoubleMatrix &ASource, TDoubleMatrix &ADest, int N)
{
    CopyDistMatrix(N, ADest, ASource, true);
}

void CopyDistMatrix(int N, TDoubleMatrix &ADest, const TDoubleMatrix &ASource, bool AFull)
{
    RequireRows(ASource, N, AFull, "CopyDistMatrix");
    RequireRows(ADest, N, AFull, "CopyDistMatrix");
    for (int i = 0; i < N; ++i) {
        const int count = AFull ? N : i;
        std::copy(ASource[i].begin(), ASource[i].begin() + count, ADest[i].begin());
    }
}

void FreeMatrix(TDoubleMatrix &M)
{
    // The temporary takes over the storage and frees it; clear() would keep the row array's
    // capacity.
    TDoubleMatrix().swap(M);
}

void VariancesToStdErrors(TDoubleMatrix &M, int N, bool AFull)
{
    RequireRows(M, N, AFull, "VariancesToStdErrors");
    for (int i = 0; i < N; ++i) {
        const int count = AFull ? N : i;
        for (int j = 0; j < count; ++j) {
            // A second call would take roots again: 16 becomes 4, then 2.
            if (j != i && IsPositive(M[i][j]))
                M[i][j] = std::sqrt(M[i][j]);
        }
        M[i][i] = -1;
    }
}

void SqrtArray(std::vector<double> &AValues, int N)
{
    if (N < 0 || AValues.size() < static_cast<std::size_t>(N))
        RaiseMatrixError("SqrtArray");
    for (int i = 0; i < N; ++i) {
        if (IsPositive(AValues[i]))
            AValues[i] = std::sqrt(AValues[i]);
    }
}

void SwapTaxaInSquareMatrix(TDoubleMatrix &M, int N, int I, int J)
{
    if (!SwapNeeded(M, N, I, J, true, "SwapTaxaInSquareMatrix"))
        return;
    for (int k = 0; k < N; ++k) {
        if (k == I || k == J)
            continue;
        std::swap(M[I][k], M[J][k]);
        std::swap(M[k][I], M[k][J]);
    }
}

void SwapTaxaInLowerMatrix(TDoubleMatrix &M, int N, int I, int J)
{
    if (!SwapNeeded(M, N, I, J, false, "SwapTaxaInLowerMatrix"))
        return;
    // The stored cell of a pair is in the row of its larger taxon.
    auto cell = [&M](int p, int q) -> double & { return p > q ? M[p][q] : M[q][p]; };
    for (int k = 0; k < N; ++k) {
        if (k == I || k == J)
            continue;
        // With I = 1, J = 3 and k = 2 this exchanges [2][1] with [3][2].
        std::swap(cell(I, k), cell(J, k));
    }
}
