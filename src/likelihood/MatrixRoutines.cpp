/*
 * Inverts matrices and computes eigenvalues and eigenvectors on the block First..Last, both ends
 * inclusive, of matrices that may start at any index. The block is copied to Eigen with indices
 * from 0 and the results are copied back. General matrices are first balanced, and the record of
 * that balancing is needed afterwards to bring the eigenvectors back to the original matrix.
 * Symmetric matrices are handled by Jacobi rotations without Eigen. Problems are reported as
 * status codes, and an empty block counts as success.
 */
#include "likelihood/MatrixRoutines.h"

#include <Eigen/Dense>

#include <algorithm>
#include <cmath>

namespace {

bool BlockIsFinite(const TDoubleMatrix &M, int First, int Last)
{
    for (int i = First; i <= Last; ++i)
        for (int j = First; j <= Last; ++j)
            if (!std::isfinite(M[i][j]))
                return false;
    return true;
}

Eigen::MatrixXd ToEigen(const TDoubleMatrix &M, int First, int Last)
{
    const int n = Last - First + 1;
    Eigen::MatrixXd result(n, n);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            result(i, j) = M[First + i][First + j];
    return result;
}

void FromEigen(const Eigen::MatrixXd &ASource, TDoubleMatrix &M, int First)
{
    for (Eigen::Index i = 0; i < ASource.rows(); ++i)
        for (Eigen::Index j = 0; j < ASource.cols(); ++j)
            M[First + i][First + j] = ASource(i, j);
}

// Records an isolated position and moves it to AInto (rows and columns as the
// balancing of EISPACK does it).
void ExchangeForIsolation(TDoubleMatrix &A, int J, int AInto, int First, int Last, int Low,
                          int High, std::vector<double> &Scale)
{
    // Outside Low..High, Scale holds the position exchanged rather than a factor; UnbalanceVectors
    // reads it back as an index.
    Scale[AInto] = J;
    if (J == AInto)
        return;
    // Shortened ranges are enough: the rows below High and the columns before Low were isolated
    // earlier and hold zeros at the two positions being exchanged.
    for (int i = First; i <= High; ++i)
        SwapDoubles(A[i][J], A[i][AInto]);
    for (int i = Low; i <= Last; ++i)
        SwapDoubles(A[J][i], A[AInto][i]);
}

} // namespace

void CreateMatrix(TDoubleMatrix &M, int N)
{
    M = NewSquareMatrix(N);
}

void DestroyMatrix(TDoubleMatrix &M, int /*N*/)
{
    FreeMatrix(M);
}

// Nothing is allocated, so Dest must already cover the block.
void CopyMatrix(TDoubleMatrix &Dest, const TDoubleMatrix &Source, int First, int Last)
{
    for (int i = First; i <= Last; ++i)
        for (int j = First; j <= Last; ++j)
            Dest[i][j] = Source[i][j];
}

void SwapRows(int J, int K, TDoubleMatrix &M, int First, int Last)
{
    for (int c = First; c <= Last; ++c)
        SwapDoubles(M[J][c], M[K][c]);
}

void SwapColumns(int J, int K, TDoubleMatrix &M, int First, int Last)
{
    for (int r = First; r <= Last; ++r)
        SwapDoubles(M[r][J], M[r][K]);
}

// Gauss-Jordan elimination with complete pivoting has the same pivots as an
// LU factorisation with complete pivoting, so the threshold test is made on
// the pivots of Eigen's full-pivot LU, which then gives the inverse.
int InvertMatrix(const TDoubleMatrix &Source, int First, int Last, TDoubleMatrix &Dest)
{
    // On any failure Dest is left as a copy of Source. The inverse is computed from a separate
    // Eigen copy, so Source and Dest may be the same matrix.
    CopyMatrix(Dest, Source, First, Last);
    if (Last < First)
        return MatrixStatusOk;
    if (!BlockIsFinite(Source, First, Last))
        return MatrixStatusNotFinite;
    const Eigen::FullPivLU<Eigen::MatrixXd> lu(ToEigen(Source, First, Last));
    const auto &factors = lu.matrixLU();
    // Written as a negated comparison so that a NaN pivot is refused as well. The threshold is
    // absolute, not relative to the size of the entries.
    for (Eigen::Index k = 0; k < factors.rows(); ++k)
        if (!(std::fabs(factors(k, k)) >= InvertPivotThreshold))
            return MatrixStatusSingular;
    const Eigen::MatrixXd inverse = lu.inverse();
    if (!inverse.allFinite())
        return MatrixStatusSingular;
    FromEigen(inverse, Dest, First);
    return MatrixStatusOk;
}

// Replaces A by a similar matrix with the same eigenvalues. On return Scale holds factors within
// Low..High and exchange positions outside it, and both are needed to transform eigenvectors back.
void BalanceMatrix(TDoubleMatrix &A, int First, int Last, int &Low, int &High,
                   std::vector<double> &Scale)
{
    if (static_cast<int>(Scale.size()) < Last + 1)
        Scale.resize(Last + 1);
    Low = First;
    High = Last;
    if (Last < First)
        return;

    // Rows whose off-diagonal entries in columns First..High are all zero
    // (NaN counts as non-zero) hold an eigenvalue on their own: push them down.
    for (;;) {
        int found = -1;
        for (int j = High; j >= First && found < 0; --j) {
            bool isolated = true;
            for (int k = First; k <= High && isolated; ++k)
                if (k != j && A[j][k] != 0.0)
                    isolated = false;
            if (isolated)
                found = j;
        }
        if (found < 0)
            break;
        ExchangeForIsolation(A, found, High, First, Last, Low, High, Scale);
        // Each row was isolated, so there is nothing left to scale. Scale[First] is then a
        // position, which is why UnbalanceVectors skips the scaling when Low equals High.
        if (High == First)
            return;
        --High;
    }

    // Columns likewise: push them up.
    for (;;) {
        int found = -1;
        for (int j = Low; j <= High && found < 0; ++j) {
            bool isolated = true;
            for (int k = Low; k <= High && isolated; ++k)
                if (k != j && A[k][j] != 0.0)
                    isolated = false;
            if (isolated)
                found = j;
        }
        if (found < 0)
            break;
        ExchangeForIsolation(A, found, Low, First, Last, Low, High, Scale);
        ++Low;
    }

    for (int i = Low; i <= High; ++i)
        Scale[i] = 1.0;

    // Scale by powers of two until the row and column norms are close.
    constexpr double radix = 2.0;
    constexpr double radix2 = radix * radix;
    bool changed = true;
    while (changed) {
        changed = false;
        for (int i = Low; i <= High; ++i) {
            double c = 0.0;
            double r = 0.0;
            for (int j = Low; j <= High; ++j) {
                if (j == i)
                    continue;
                c += std::fabs(A[j][i]);
                r += std::fabs(A[i][j]);
            }
            // With one norm at zero the loops below would not end, as multiplying or dividing zero
            // cannot bring it nearer to the other.
            if (c == 0.0 || r == 0.0)
                continue;
            const double s = c + r;
            double f = 1.0;
            // c grows by the square of the factor, which stands for the column gaining f while the
            // row loses it. For c = 1 and r = 64, c goes 4, 16, 64 and f ends at 8.
            while (c < r / radix) {
                f *= radix;
                c *= radix2;
            }
            while (c >= r * radix) {
                f /= radix;
                c /= radix2;
            }
            // Applied only when the sum of the norms falls by more than 5 percent, so that tiny
            // gains do not keep the loop going. In the example (64 + 64) / 8 = 16 is well below
            // 0.95 * 65.
            if ((c + r) / f < 0.95 * s) {
                const double g = 1.0 / f;
                Scale[i] *= f;
                changed = true;
                // Scaling the row by 1/f and the column by f keeps the eigenvalues. The ranges
                // reach beyond Low..High because the isolated parts have entries there too; what
                // is skipped is zero.
                for (int j = Low; j <= Last; ++j)
                    A[i][j] *= g;
                for (int j = First; j <= High; ++j)
                    A[j][i] *= f;
            }
        }
    }
}

void UnbalanceVectors(TDoubleMatrix &Z, int First, int Last, int Low, int High,
                      const std::vector<double> &Scale, int LastColumn)
{
    // The balancing is undone in reverse order. Scaling came last, so it goes first.
    if (Low != High)
        for (int i = Low; i <= High; ++i)
            for (int j = First; j <= LastColumn; ++j)
                Z[i][j] *= Scale[i];
    const auto exchange = [&](int i) {
        const int k = static_cast<int>(std::lround(Scale[i]));
        if (k != i)
            SwapRows(i, k, Z, First, LastColumn);
    };
    // The exchanges ran from Last down to High + 1 and then from First up to Low - 1, so these two
    // loops go through them backwards. Another order would put rows in the wrong place.
    for (int i = Low - 1; i >= First; --i)
        exchange(i);
    for (int i = High + 1; i <= Last; ++i)
        exchange(i);
}

// Balancing as EISPACK's BALANC (radix 2) and its back-transformation are
// kept; the Hessenberg reduction, the shifted QR iterations and the
// eigenvector back-substitution in between are Eigen's.
int EigenRealGeneral(TDoubleMatrix &A, int First, int Last, TComplexArray &Eigenvalues,
                     TDoubleMatrix &Z)
{
    // A is overwritten by the balanced matrix once the finiteness test has passed, so a caller
    // that still needs it must keep a copy.
    if (Last < First)
        return MatrixStatusOk;
    if (!BlockIsFinite(A, First, Last))
        return MatrixStatusNotFinite;
    std::vector<double> scale(Last + 1, 1.0);
    int low = First;
    int high = Last;
    BalanceMatrix(A, First, Last, low, high, scale);

    const Eigen::EigenSolver<Eigen::MatrixXd> solver(ToEigen(A, First, Last), true);
    if (solver.info() != Eigen::Success)
        return MatrixStatusNoConvergence;
    const Eigen::VectorXcd &values = solver.eigenvalues();
    // Keeps the vectors real: a real eigenvalue has one column, and a complex pair has two
    // adjacent columns with the real and the imaginary part.
    const Eigen::MatrixXd vectors = solver.pseudoEigenvectors();
    if (!values.allFinite() || !vectors.allFinite())
        return MatrixStatusNoConvergence;

    if (static_cast<int>(Eigenvalues.size()) < Last + 1)
        Eigenvalues.resize(Last + 1);
    for (Eigen::Index k = 0; k < values.size(); ++k)
        Eigenvalues[First + k] = TComplexValue{values(k).real(), values(k).imag()};
    FromEigen(vectors, Z, First);
    // Eigen saw the balanced matrix, so its vectors belong to A only after this step.
    UnbalanceVectors(Z, First, Last, low, high, scale, Last);
    return MatrixStatusOk;
}

// A has to be symmetric. Only its upper triangle is read and overwritten, and the lower one stays
// as it was. The eigenvectors become the columns of V, which must already cover the block, and D
// receives the eigenvalues in falling order.
int JacobiEigen(TDoubleMatrix &A, int First, int Last, int MaxRotations, double Tolerance,
                TDoubleMatrix &V, std::vector<double> &D)
{
    if (Last < First)
        return MatrixStatusOk;
    for (int i = First; i <= Last; ++i)
        for (int j = i; j <= Last; ++j)
            if (!std::isfinite(A[i][j]))
                return MatrixStatusNotFinite;

    for (int i = First; i <= Last; ++i)
        for (int j = First; j <= Last; ++j)
            V[i][j] = i == j ? 1.0 : 0.0;
    // The squared Frobenius norm, which rotations keep.
    double total = 0.0;
    for (int i = First; i <= Last; ++i) {
        total += A[i][i] * A[i][i];
        for (int j = i + 1; j <= Last; ++j)
            total += 2.0 * A[i][j] * A[i][j];
    }

    constexpr double halfSqrt2 = 0.7071067811865476;
    int status = MatrixStatusOk;
    int rotations = 0;
    // Each pass removes the largest entry off the diagonal. Entries zeroed earlier can become
    // non-zero again, but the sum of squares off the diagonal shrinks.
    for (;;) {
        int p = First;
        int q = First;
        double largest = 0.0;
        for (int i = First; i < Last; ++i)
            for (int j = i + 1; j <= Last; ++j)
                if (std::fabs(A[i][j]) > largest) {
                    largest = std::fabs(A[i][j]);
                    p = i;
                    q = j;
                }
        // Already diagonal. Leaving here also means that the rotation below has a non-zero
        // A[p][q].
        if (largest == 0.0)
            break;

        const double d = A[p][p] - A[q][q];
        double c;
        double s;
        // Equal diagonal entries call for a rotation of 45 degrees; the sign of A[p][q] sets its
        // direction.
        if (d == 0.0) {
            c = halfSqrt2;
            s = SignOf(A[p][q]) * halfSqrt2;
        } else {
            // For A[p][p] = 4, A[q][q] = 1, A[p][q] = 2: d = 3, tau = 4, r = 5, c = sqrt(0.8), s =
            // sqrt(0.2). The new diagonal entries are 5 and 0, the eigenvalues of that 2 by 2
            // block.
            const double tau = SignOf(d) * 2.0 * A[p][q];
            const double r = SafeHypot(tau, std::fabs(d));
            c = std::sqrt((std::fabs(d) / r + 1.0) * 0.5);
            s = 0.5 * tau / (r * c);
        }

        for (int k = First; k <= Last; ++k) {
            const double v = V[k][p];
            V[k][p] = s * V[k][q] + c * v;
            V[k][q] = c * V[k][q] - s * v;
        }
        const auto rotate = [c, s](double &a, double &b) {
            const double oldA = a;
            a = s * b + c * oldA;
            b = c * b - s * oldA;
        };
        // Three ranges, because only the upper triangle is kept: an entry whose row would exceed
        // its column is taken from its mirrored place.
        for (int k = First; k < p; ++k)
            rotate(A[k][p], A[k][q]);
        for (int k = p + 1; k < q; ++k)
            rotate(A[p][k], A[k][q]);
        for (int k = q + 1; k <= Last; ++k)
            rotate(A[p][k], A[q][k]);

        // The old values are copied first, since both new diagonal entries depend on all three.
        const double app = A[p][p];
        const double aqq = A[q][q];
        const double apq = A[p][q];
        A[p][p] = c * c * app + s * s * aqq + 2.0 * s * c * apq;
        A[q][q] = c * c * aqq + s * s * app - 2.0 * s * c * apq;
        // Set to exactly zero, so that rounding leaves no remainder to be picked again.
        A[p][q] = 0.0;

        ++rotations;
        // Tested after the rotation, so up to MaxRotations + 1 are carried out. The values reached
        // so far are still sorted and returned along with the status.
        if (rotations > MaxRotations) {
            status = MatrixStatusTooManyRotations;
            break;
        }
        // Converged when what is left off the diagonal is below Tolerance of
        // the matrix norm. (Comparing total with diag2 would test squares:
        // off-diagonal entries of sqrt(Tolerance) would pass, and the rebuilt
        // matrix would be off by 1e-7 at a tolerance of 1e-13.)
        double left = 0.0;
        for (int i = First; i < Last; ++i)
            for (int j = i + 1; j <= Last; ++j)
                left += A[i][j] * A[i][j];
        if (std::sqrt(2.0 * left) < Tolerance * std::sqrt(total))
            break;
    }

    if (static_cast<int>(D.size()) < Last + 1)
        D.resize(Last + 1);
    for (int i = First; i <= Last; ++i)
        D[i] = A[i][i];
    // Selection sort, largest first; each exchange in D moves the matching column of V so that the
    // pairs stay together.
    for (int i = First; i < Last; ++i) {
        int best = i;
        for (int j = i + 1; j <= Last; ++j)
            if (D[j] > D[best])
                best = j;
        if (best != i) {
            SwapDoubles(D[i], D[best]);
            SwapColumns(i, best, V, First, Last);
        }
    }
    // The sign of an eigenvector is arbitrary. Making its first component non-negative gives the
    // same result whichever way the rotations turned.
    for (int k = First; k <= Last; ++k)
        if (V[First][k] < 0.0)
            for (int i = First; i <= Last; ++i)
                V[i][k] = -V[i][k];
    return status;
}

// Sets the largest value to exactly 0 when it is only rounding noise beside the largest magnitude.
// For -2, 3e-16, -0.5 the limit is 2e-12, so 3e-16 becomes 0; a largest value of -0.5 would stay.
void ZeroStationaryEigenvalue(double *AValues, int N)
{
    if (N <= 0)
        return;
    int top = 0;
    double scale = 0.0;
    for (int k = 0; k < N; ++k) {
        if (AValues[k] > AValues[top])
            top = k;
        scale = std::max(scale, std::fabs(AValues[k]));
    }
    if (std::fabs(AValues[top]) < 1e-12 * scale)
        AValues[top] = 0.0;
}

void SwapDoubles(double &A, double &B)
{
    std::swap(A, B);
}

// Dividing by the larger value avoids squaring big numbers: 3e200 and 4e200 give 4e200 * sqrt(1 +
// 0.5625) = 5e200, whereas their squares would overflow.
double SafeHypot(double A, double B)
{
    const double a = std::fabs(A);
    const double b = std::fabs(B);
    if (b < a)
        return a * std::sqrt(1.0 + (b / a) * (b / a));
    if (b != 0.0)
        return b * std::sqrt(1.0 + (a / b) * (a / b));
    return 0.0;
}

// Zero counts as positive, so the result can be used as a factor without wiping out the product.
double SignOf(double X)
{
    return X < 0.0 ? -1.0 : 1.0;
}

// The magnitude of A with the sign of B. A negative zero in B counts as positive, unlike with
// std::copysign.
double TransferSign(double A, double B)
{
    return B < 0.0 ? -std::fabs(A) : std::fabs(A);
}

// Divides A + Bi by C + Di. Scaling by |C| + |D| first keeps the squares in range: 1 + 2i over 3 +
// 4i has s = 7 and gives 0.44 + 0.08i. C and D must not both be zero, or s is 0 and the result is
// not finite.
TComplexValue ComplexDivide(double A, double B, double C, double D)
{
    const double s = std::fabs(C) + std::fabs(D);
    const double ars = A / s;
    const double ais = B / s;
    const double brs = C / s;
    const double bis = D / s;
    const double denominator = brs * brs + bis * bis;
    return TComplexValue{(ars * brs + ais * bis) / denominator,
                         (ais * brs - ars * bis) / denominator};
}
