/*
 * Checks the dense-matrix routines: inversion, the general real eigen solver with its balancing
 * step, the Jacobi solver for symmetric matrices, and small numeric helpers. Small hand-made
 * matrices pin down status codes, output layout and edge cases, while larger ones are read from a
 * reference table and compared with values from R. The helpers turn literals or flat value lists
 * into matrices, and measure the largest deviation over an inclusive index range. Eigen solutions
 * are also tested by their defining equations, which needs a copy of the input taken before the
 * call, as the solver is handed a working matrix.
 */
#include "likelihood/MatrixRoutines.h"

#include "LikelihoodTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

namespace {

TDoubleMatrix FromRows(const std::vector<std::vector<double>> &ARows)
{
    return ARows;
}

// Cell (i, j) is taken from AValues[i * N + j], so with N = 4 row 2, column 1 comes from index 9.
// AValues must hold at least N * N numbers.
TDoubleMatrix FromRowMajor(const std::vector<double> &AValues, int N)
{
    TDoubleMatrix m;
    CreateMatrix(m, N);
    for (int i = 0; i < N; ++i)
        for (int j = 0; j < N; ++j)
            m[i][j] = AValues[i * N + j];
    return m;
}

// First and Last are both included and bound rows and columns alike, so a whole n by n matrix is 0
// to n - 1.
double MaxAbsDifference(const TDoubleMatrix &A, const TDoubleMatrix &B, int First, int Last)
{
    double worst = 0.0;
    for (int i = First; i <= Last; ++i)
        for (int j = First; j <= Last; ++j)
            worst = std::max(worst, std::fabs(A[i][j] - B[i][j]));
    return worst;
}

// Cells are summed up in place, which relies on NewSquareMatrix starting from zeros. Both factors
// must be square and of the same size.
TDoubleMatrix Product(const TDoubleMatrix &A, const TDoubleMatrix &B)
{
    const int n = static_cast<int>(A.size());
    TDoubleMatrix result = NewSquareMatrix(n);
    for (int i = 0; i < n; ++i)
        for (int k = 0; k < n; ++k)
            for (int j = 0; j < n; ++j)
                result[i][j] += A[i][k] * B[k][j];
    return result;
}

TDoubleMatrix Identity(int N)
{
    TDoubleMatrix m = NewSquareMatrix(N);
    for (int i = 0; i < N; ++i)
        m[i][i] = 1.0;
    return m;
}

// The reference matrices of make_reference_values.R by kind and id.
struct TReferenceMatrix
{
    int N = 0;
    std::vector<double> Values;
};
// Columns 0 to 3 of a table row are the kind, the id, the dimension and the values. Related
// matrices share an id across kinds, so "A" 1 is paired with "Ainverse" 1. A repeated kind and id
// would replace the earlier entry.
std::map<QString, std::map<int, TReferenceMatrix>> ReferenceMatrices()
{
    std::map<QString, std::map<int, TReferenceMatrix>> result;
    for (const QStringList &row : ReadReferenceTable(QStringLiteral("likelihood/matrices.tsv"), 4))
        result[row[0]][row[1].toInt()] = TReferenceMatrix{row[2].toInt(), ReferenceNumbers(row[3])};
    return result;
}

// The solver's order of eigenvalues is not that of the reference, so both sides need one common
// order before they can be compared by position. Pairs compare by real part first, so (0, 1) and
// (0, -1) come out as (0, -1), (0, 1).
std::vector<std::pair<double, double>> SortedPairs(const TComplexArray &AValues, int N)
{
    std::vector<std::pair<double, double>> pairs;
    for (int k = 0; k < N; ++k)
        pairs.emplace_back(AValues[k].Re, AValues[k].Im);
    std::sort(pairs.begin(), pairs.end());
    return pairs;
}

// A reference matrix decomposed by EigenRealGeneral, its eigenvalues
// compared with R's (both sorted by real, then imaginary part).
struct TDecomposition
{
    // Column k of Vectors belongs to Values[k]. SortedValues has lost that link, so it serves for
    // comparing eigenvalues and must not be used to pick a column.
    TDoubleMatrix Original;
    TComplexArray Values;
    TDoubleMatrix Vectors;
    std::vector<std::pair<double, double>> SortedValues;
};
// The checks here are EXPECT and not ASSERT because a GoogleTest fatal assertion can't be used in
// a function that returns a value. A failed decomposition is therefore reported and the result
// still goes back to the caller.
TDecomposition DecomposeAndCompare(const TReferenceMatrix &AMatrix,
                                   const TReferenceMatrix &AExpected)
{
    const int n = AMatrix.N;
    TDecomposition result{
        FromRowMajor(AMatrix.Values, n), TComplexArray(n), NewSquareMatrix(n), {}};
    // The solver gets a copy, so that result.Original still holds the input for the callers'
    // residual checks.
    TDoubleMatrix work = result.Original;
    EXPECT_EQ(EigenRealGeneral(work, 0, n - 1, result.Values, result.Vectors), MatrixStatusOk);
    result.SortedValues = SortedPairs(result.Values, n);
    // The expected values are stored as real, imaginary, real, imaginary and so on: eigenvalue k =
    // 2 sits at indices 4 and 5.
    for (int k = 0; k < n; ++k) {
        EXPECT_NEAR(result.SortedValues[k].first, AExpected.Values[2 * k], 1e-12);
        EXPECT_NEAR(result.SortedValues[k].second, AExpected.Values[2 * k + 1], 1e-12);
    }
    return result;
}

} // namespace

TEST(InvertMatrixTest, IdentityZeroAndPartialBlocks)
{
    const TDoubleMatrix identity = Identity(4);
    TDoubleMatrix dest = NewSquareMatrix(4);
    EXPECT_EQ(InvertMatrix(identity, 0, 3, dest), MatrixStatusOk);
    EXPECT_EQ(MaxAbsDifference(dest, identity, 0, 3), 0.0);

    const TDoubleMatrix zeros = NewSquareMatrix(3);
    // The sevens show that a singular input still writes the destination: afterwards it must equal
    // the all-zero source.
    TDoubleMatrix zeroDest = FromRows({{7, 7, 7}, {7, 7, 7}, {7, 7, 7}});
    EXPECT_EQ(InvertMatrix(zeros, 0, 2, zeroDest), MatrixStatusSingular);
    EXPECT_EQ(MaxAbsDifference(zeroDest, zeros, 0, 2), 0.0);

    // Only rows and columns 1..2 are inverted; the cells around stay.
    const TDoubleMatrix source = FromRows({{9, 9, 9, 9}, {9, 4, 7, 9}, {9, 2, 6, 9}, {9, 9, 9, 9}});
    TDoubleMatrix blockDest =
        FromRows({{-1, -1, -1, -1}, {-1, 0, 0, -1}, {-1, 0, 0, -1}, {-1, -1, -1, -1}});
    EXPECT_EQ(InvertMatrix(source, 1, 2, blockDest), MatrixStatusOk);
    // The block {4, 7}, {2, 6} has determinant 4 * 6 - 7 * 2 = 10, so its inverse is {6, -7}, {-2,
    // 4} divided by 10.
    EXPECT_NEAR(blockDest[1][1], 0.6, 1e-15);
    EXPECT_NEAR(blockDest[1][2], -0.7, 1e-15);
    EXPECT_NEAR(blockDest[2][1], -0.2, 1e-15);
    EXPECT_NEAR(blockDest[2][2], 0.4, 1e-15);
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(blockDest[0][k], -1.0);
        EXPECT_EQ(blockDest[3][k], -1.0);
        EXPECT_EQ(blockDest[k][0], -1.0);
        EXPECT_EQ(blockDest[k][3], -1.0);
    }
    EXPECT_EQ(source[1][1], 4.0) << "the source is not changed";
}

TEST(InvertMatrixTest, SingularAndNotFiniteInputsReportAStatus)
{
    struct Case
    {
        const char *Name;
        TDoubleMatrix Source;
        int Status;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The two threshold cases bracket the smallest accepted pivot between 1e-14 and 2e-14. The
    // limit is absolute: 1e-14 times the identity is refused although it is perfectly conditioned.
    // In the case of three rows the last is the sum of the first two.
    const Case cases[] = {
        {"rank one", FromRows({{1, 2}, {2, 4}}), MatrixStatusSingular},
        {"dependent rows of three", FromRows({{1, 2, 3}, {4, 5, 6}, {5, 7, 9}}),
         MatrixStatusSingular},
        {"pivot just below the threshold", FromRows({{1e-14, 0}, {0, 1e-14}}),
         MatrixStatusSingular},
        {"pivot just above the threshold", FromRows({{2e-14, 0}, {0, 1}}), MatrixStatusOk},
        {"NaN", FromRows({{1, nan}, {0, 1}}), MatrixStatusNotFinite},
        {"infinity", FromRows({{1, 0}, {std::numeric_limits<double>::infinity(), 1}}),
         MatrixStatusNotFinite},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        TDoubleMatrix dest = NewSquareMatrix(static_cast<int>(c.Source.size()));
        const int last = static_cast<int>(c.Source.size()) - 1;
        EXPECT_EQ(InvertMatrix(c.Source, 0, last, dest), c.Status);
        if (c.Status != MatrixStatusOk) {
            // NaN compares unequal to itself, so a cell that is NaN on both sides needs its own
            // test to count as copied.
            for (int i = 0; i <= last; ++i)
                for (int j = 0; j <= last; ++j)
                    EXPECT_TRUE(dest[i][j] == c.Source[i][j] ||
                                (std::isnan(dest[i][j]) && std::isnan(c.Source[i][j])))
                        << "a failed inversion leaves the copy of the source";
        }
    }
}

TEST(InvertMatrixTest, MatchesRSolve)
{
    const auto reference = ReferenceMatrices();
    ASSERT_FALSE(reference.at("A").empty());
    for (const auto &[id, a] : reference.at("A")) {
        SCOPED_TRACE(id);
        const TDoubleMatrix source = FromRowMajor(a.Values, a.N);
        const TDoubleMatrix expected = FromRowMajor(reference.at("Ainverse").at(id).Values, a.N);
        TDoubleMatrix dest = NewSquareMatrix(a.N);
        ASSERT_EQ(InvertMatrix(source, 0, a.N - 1, dest), MatrixStatusOk);
        EXPECT_LT(MaxAbsDifference(dest, expected, 0, a.N - 1), 1e-12);
        // This check does not depend on the reference inverse: source times result must give the
        // identity, so it would also expose a wrong table entry.
        EXPECT_LT(MaxAbsDifference(Product(source, dest), Identity(a.N), 0, a.N - 1), 1e-12);
    }
}

TEST(EigenRealGeneralTest, SmallCasesKeepTheirLayout)
{
    // Upper triangular: every row is isolated by balancing and the
    // eigenvalues are the diagonal entries in place.
    TDoubleMatrix triangular = FromRows({{3, 1, 2}, {0, -1, 5}, {0, 0, 2}});
    TComplexArray values(3);
    TDoubleMatrix z = NewSquareMatrix(3);
    ASSERT_EQ(EigenRealGeneral(triangular, 0, 2, values, z), MatrixStatusOk);
    const double diagonal[] = {3, -1, 2};
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(values[k].Re, diagonal[k], 1e-15);
        EXPECT_EQ(values[k].Im, 0.0);
    }

    // A rotation: the pair (0, +1) first, then (0, -1); the eigenvector is
    // the two columns as real and imaginary parts.
    TDoubleMatrix rotation = FromRows({{0, -1}, {1, 0}});
    // Kept because the check below needs the input matrix after the solver has had its argument to
    // work in.
    const TDoubleMatrix original = rotation;
    TComplexArray pair(2);
    TDoubleMatrix vectors = NewSquareMatrix(2);
    ASSERT_EQ(EigenRealGeneral(rotation, 0, 1, pair, vectors), MatrixStatusOk);
    EXPECT_NEAR(pair[0].Re, 0.0, 1e-15);
    EXPECT_NEAR(pair[0].Im, 1.0, 1e-15);
    EXPECT_NEAR(pair[1].Re, 0.0, 1e-15);
    EXPECT_NEAR(pair[1].Im, -1.0, 1e-15);
    // A (x + iy) = i (x + iy): A x = -y and A y = x.
    for (int r = 0; r < 2; ++r) {
        // An eigenvector is fixed only up to a complex factor, so the equation is tested and not
        // particular numbers. For example x = (1, 0), y = (0, -1) fits: A x = (0, 1) = -y and A y
        // = (1, 0) = x.
        const double ax = original[r][0] * vectors[0][0] + original[r][1] * vectors[1][0];
        const double ay = original[r][0] * vectors[0][1] + original[r][1] * vectors[1][1];
        EXPECT_NEAR(ax, -vectors[r][1], 1e-14);
        EXPECT_NEAR(ay, vectors[r][0], 1e-14);
    }
}

TEST(EigenRealGeneralTest, ReversibleRateMatricesMatchREigenAndRebuildQ)
{
    const auto reference = ReferenceMatrices();
    // The count is exact, so adding or removing a "Q" matrix in the table means changing it here
    // too.
    ASSERT_EQ(reference.at("Q").size(), 6u);
    for (const auto &[id, q] : reference.at("Q")) {
        SCOPED_TRACE(id);
        const int n = q.N;
        const TDecomposition e = DecomposeAndCompare(q, reference.at("Qeigen").at(id));
        const TDoubleMatrix &original = e.Original;
        const TComplexArray &values = e.Values;
        const TDoubleMatrix &u = e.Vectors;
        const auto &pairs = e.SortedValues;
        // The rows of a rate matrix sum to zero, which makes 0 an eigenvalue. The others must be
        // negative, with anything closer to 0 than 1e-12 counted as zero.
        int zeros = 0;
        for (int k = 0; k < n; ++k) {
            EXPECT_EQ(pairs[k].second, 0.0) << "a reversible Q has real eigenvalues";
            if (std::fabs(pairs[k].first) < 1e-12)
                ++zeros;
            else
                EXPECT_LT(pairs[k].first, 0.0);
        }
        EXPECT_EQ(zeros, 1);

        TDoubleMatrix inverse = NewSquareMatrix(n);
        ASSERT_EQ(InvertMatrix(u, 0, n - 1, inverse), MatrixStatusOk);
        // Multiplying column k of U by eigenvalue k gives U diag(values), and the product with U's
        // inverse must return Q. The factors come from values and not from the sorted pairs, since
        // only values matches the column order.
        TDoubleMatrix scaled = u;
        for (int i = 0; i < n; ++i)
            for (int k = 0; k < n; ++k)
                scaled[i][k] *= values[k].Re;
        EXPECT_LT(MaxAbsDifference(Product(scaled, inverse), original, 0, n - 1), 1e-12);
    }
}

TEST(EigenRealGeneralTest, ComplexEigenvaluesMatchREigen)
{
    const auto reference = ReferenceMatrices();
    for (const auto &[id, g] : reference.at("G")) {
        SCOPED_TRACE(id);
        const int n = g.N;
        const TDecomposition e = DecomposeAndCompare(g, reference.at("Geigen").at(id));
        const TDoubleMatrix &original = e.Original;
        const TComplexArray &values = e.Values;
        const TDoubleMatrix &z = e.Vectors;
        bool sawComplex = false;
        for (const auto &pair : e.SortedValues)
            sawComplex = sawComplex || pair.second != 0.0;
        EXPECT_TRUE(sawComplex) << "the fixture is meant to have a complex pair";
        // Each eigenpair, complex ones through their two columns.
        for (int k = 0; k < n; ++k) {
            // For a pair a + bi, a - bi the solver puts the positive imaginary part first, with
            // the eigenvector's real part x in column k and its imaginary part y in column k + 1.
            // The second member is skipped, as it is the conjugate and uses the same two columns.
            const bool complexFirst = values[k].Im > 0.0;
            const bool complexSecond = k > 0 && values[k].Im < 0.0;
            if (complexSecond)
                continue;
            for (int r = 0; r < n; ++r) {
                double ax = 0.0;
                double ay = 0.0;
                for (int c = 0; c < n; ++c) {
                    ax += original[r][c] * z[c][k];
                    if (complexFirst)
                        ay += original[r][c] * z[c][k + 1];
                }
                const double x = z[r][k];
                const double y = complexFirst ? z[r][k + 1] : 0.0;
                // Splitting A (x + iy) = (a + bi)(x + iy) gives A x = a x - b y and A y = b x + a
                // y. For a real eigenvalue y and b are 0, and this line becomes the plain A x = a
                // x.
                EXPECT_NEAR(ax, values[k].Re * x - values[k].Im * y, 1e-11);
                if (complexFirst) {
                    EXPECT_NEAR(ay, values[k].Im * x + values[k].Re * y, 1e-11);
                }
            }
        }
    }
}

TEST(EigenRealGeneralTest, BadlyScaledMatrixIsBalancedAndStillExact)
{
    // Rows and columns of very different scales, and a row that isolates an
    // eigenvalue, so both halves of balancing and the back-transformation run.
    TDoubleMatrix a = FromRows({{1, 1e6, 0, 2e6}, {1e-6, 2, 0, 3}, {5, 7, 4, 1}, {1e-6, 1, 0, 3}});
    const TDoubleMatrix original = a;
    TComplexArray values(4);
    TDoubleMatrix z = NewSquareMatrix(4);
    ASSERT_EQ(EigenRealGeneral(a, 0, 3, values, z), MatrixStatusOk);
    for (int k = 0; k < 4; ++k) {
        ASSERT_EQ(values[k].Im, 0.0);
        // Dividing by the largest component makes the tolerance independent of how the vector is
        // scaled. The check that it is above 0 matters too, because a zero column would satisfy A
        // z = value * z for any value.
        double norm = 0.0;
        for (int r = 0; r < 4; ++r)
            norm = std::max(norm, std::fabs(z[r][k]));
        ASSERT_GT(norm, 0.0);
        for (int r = 0; r < 4; ++r) {
            double az = 0.0;
            for (int c = 0; c < 4; ++c)
                az += original[r][c] * z[c][k];
            EXPECT_NEAR(az / norm, values[k].Re * z[r][k] / norm, 1e-9);
        }
    }
}

TEST(EigenRealGeneralTest, NotFiniteInputIsRefused)
{
    TDoubleMatrix a = FromRows({{1, std::numeric_limits<double>::quiet_NaN()}, {0, 1}});
    // The fives and eights are markers: a refused input must leave the output arguments as they
    // were.
    TComplexArray values(2, TComplexValue{5, 5});
    TDoubleMatrix z = FromRows({{8, 8}, {8, 8}});
    EXPECT_EQ(EigenRealGeneral(a, 0, 1, values, z), MatrixStatusNotFinite);
    EXPECT_EQ(values[0].Re, 5.0);
    EXPECT_EQ(z[0][0], 8.0);
}

TEST(BalanceMatrixTest, BalancedMatrixIsUnchangedAndScalesArePowersOfTwo)
{
    // Every off-diagonal column sum within [r/2, 2r) of its row sum.
    TDoubleMatrix balanced = FromRows({{1, 2, 3}, {2, 5, 1}, {3, 1, 4}});
    const TDoubleMatrix copy = balanced;
    // Starting from -1 shows that BalanceMatrix sets both bounds. Getting the full range 0 to 2
    // back means that no row was isolated.
    int low = -1;
    int high = -1;
    std::vector<double> scale;
    BalanceMatrix(balanced, 0, 2, low, high, scale);
    EXPECT_EQ(low, 0);
    EXPECT_EQ(high, 2);
    EXPECT_EQ(MaxAbsDifference(balanced, copy, 0, 2), 0.0);
    for (double s : scale)
        EXPECT_EQ(s, 1.0);

    // Scaling one coordinate by f multiplies one off-diagonal entry by f and divides the other by
    // it, so their product stays 1024. They meet at 32 each, which a power of two reaches exactly.
    TDoubleMatrix skewed = FromRows({{1, 1024}, {1, 1}});
    BalanceMatrix(skewed, 0, 1, low, high, scale);
    for (int i = 0; i < 2; ++i) {
        int exponent = 0;
        // frexp returns a mantissa from 0.5 up to but not including 1, and exactly 0.5 just for
        // powers of two, such as 32 = 0.5 * 2^6.
        EXPECT_EQ(std::frexp(scale[i], &exponent), 0.5) << "scale factors are powers of two";
    }
    EXPECT_NEAR(skewed[0][1], skewed[1][0], 1e-12 * skewed[0][1])
        << "the two off-diagonal entries meet";
}

TEST(JacobiEigenTest, SmallCases)
{
    // A diagonal matrix needs no rotation: sorted diagonal, permutation vectors.
    TDoubleMatrix diagonal = FromRows({{1, 0, 0}, {0, 3, 0}, {0, 0, 2}});
    TDoubleMatrix v = NewSquareMatrix(3);
    std::vector<double> d(3);
    ASSERT_EQ(JacobiEigen(diagonal, 0, 2, 100, 1e-13, v, d), MatrixStatusOk);
    // Eigenvalues come back in descending order with the columns of v moved along: 3 stood at
    // index 1, so column 0 has its 1 in row 1.
    EXPECT_EQ(d, (std::vector<double>{3, 2, 1}));
    EXPECT_EQ(v, FromRows({{0, 0, 1}, {1, 0, 0}, {0, 1, 0}}));

    // [[2, 1], [1, 2]]: one rotation gives (3, 1).
    TDoubleMatrix two = FromRows({{2, 1}, {1, 2}});
    TDoubleMatrix v2 = NewSquareMatrix(2);
    std::vector<double> d2(2);
    ASSERT_EQ(JacobiEigen(two, 0, 1, 1, 1e-13, v2, d2), MatrixStatusOk)
        << "one rotation is within a limit of 1";
    EXPECT_NEAR(d2[0], 3.0, 1e-15);
    EXPECT_NEAR(d2[1], 1.0, 1e-15);
    const double h = std::sqrt(0.5);
    // Either sign of an eigenvector would solve the equation. The expected values rely on the
    // solver making the first row of v non-negative, hence (h, h) for 3 and (h, -h) for 1.
    EXPECT_NEAR(v2[0][0], h, 1e-15);
    EXPECT_NEAR(v2[1][0], h, 1e-15);
    EXPECT_NEAR(v2[0][1], h, 1e-15);
    EXPECT_NEAR(v2[1][1], -h, 1e-15);
}

TEST(JacobiEigenTest, RotationLimitAndNaN)
{
    TDoubleMatrix a =
        FromRows({{4, 1, 2, 0.5}, {1, 3, 0.7, 1}, {2, 0.7, 5, 0.2}, {0.5, 1, 0.2, 1}});
    TDoubleMatrix v = NewSquareMatrix(4);
    std::vector<double> d(4);
    // One rotation clears a single off-diagonal pair and this matrix has six, so a limit of 1 must
    // run out. Order and sign of the results are still required to hold.
    EXPECT_EQ(JacobiEigen(a, 0, 3, 1, 1e-13, v, d), MatrixStatusTooManyRotations);
    EXPECT_TRUE(std::is_sorted(d.rbegin(), d.rend())) << "sorted even when stopped";
    for (int k = 0; k < 4; ++k)
        EXPECT_GE(v[0][k], 0.0);

    TDoubleMatrix bad = FromRows({{1, std::numeric_limits<double>::quiet_NaN()}, {0, 1}});
    TDoubleMatrix v2 = FromRows({{7, 7}, {7, 7}});
    std::vector<double> d2{9, 9};
    EXPECT_EQ(JacobiEigen(bad, 0, 1, 100, 1e-13, v2, d2), MatrixStatusNotFinite);
    EXPECT_EQ(d2[0], 9.0);
}

TEST(JacobiEigenTest, SymmetrisedRateMatricesMatchREigen)
{
    // D^(1/2) Q D^(-1/2) of a reversible Q is symmetric with Q's eigenvalues;
    // pi is Q's stationary vector, recovered here from the detailed balance.
    const auto reference = ReferenceMatrices();
    for (const auto &[id, q] : reference.at("Q")) {
        const int n = q.N;
        SCOPED_TRACE(id);
        const TDoubleMatrix original = FromRowMajor(q.Values, n);
        // pi_j / pi_0 = Q[0][j] / Q[j][0].
        std::vector<double> pi(n, 1.0);
        double sum = 1.0;
        for (int j = 1; j < n; ++j) {
            // Detailed balance, pi_0 Q[0][j] = pi_j Q[j][0], gives the ratio directly, which needs
            // Q[j][0] to be non-zero. With Q[0][1] = 1 and Q[1][0] = 4, pi_1 is 0.25 of pi_0, and
            // the symmetric form below has sqrt(4) * 1 = sqrt(0.25) * 4 = 2 in both cells.
            pi[j] = original[0][j] / original[j][0];
            sum += pi[j];
        }
        TDoubleMatrix sym = NewSquareMatrix(n);
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j)
                sym[i][j] = std::sqrt(pi[i] / sum) * original[i][j] / std::sqrt(pi[j] / sum);
        const TDoubleMatrix symCopy = sym;
        TDoubleMatrix v = NewSquareMatrix(n);
        std::vector<double> d(n);
        // The number of off-diagonal pairs, n(n - 1)/2, grows with the square of n, so sizes above
        // 4 get a larger rotation limit.
        ASSERT_EQ(JacobiEigen(sym, 0, n - 1, n == 4 ? 100 : 2000, 1e-13, v, d), MatrixStatusOk);
        const std::vector<double> expected = reference.at("Qeigen").at(id).Values;
        // Jacobi sorts downwards and the reference upwards, so the index runs backwards over the
        // real parts: with n = 4, k = 0 reads entry 6 and k = 3 reads entry 0.
        for (int k = 0; k < n; ++k)
            EXPECT_NEAR(d[k], expected[2 * (n - 1 - k)], 1e-12);
        // V diag(D) V^T rebuilds the symmetric matrix to round-off.
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) {
                double value = 0.0;
                for (int k = 0; k < n; ++k)
                    value += v[i][k] * d[k] * v[j][k];
                EXPECT_NEAR(value, symCopy[i][j], 1e-12);
            }
    }
}

TEST(MatrixUtilitiesTest, SmallHelpers)
{
    EXPECT_EQ(SafeHypot(3, 4), 5.0);
    EXPECT_EQ(SafeHypot(-4, 3), 5.0);
    EXPECT_EQ(SafeHypot(0, 0), 0.0);
    // Squaring 1e300 directly would overflow a double to infinity, so this needs a form that
    // scales before squaring.
    EXPECT_EQ(SafeHypot(1e300, 1e300), 1e300 * std::sqrt(2.0));
    EXPECT_EQ(SignOf(-0.5), -1.0);
    // Zero counts as positive here, and TransferSign below likewise treats a NaN sign source as
    // positive. TransferSign keeps the magnitude of its first argument and takes the sign of the
    // second.
    EXPECT_EQ(SignOf(0.0), 1.0);
    EXPECT_EQ(TransferSign(-2, 1), 2.0);
    EXPECT_EQ(TransferSign(2, -1), -2.0);
    EXPECT_EQ(TransferSign(-2, std::numeric_limits<double>::quiet_NaN()), 2.0);
    const TComplexValue q = ComplexDivide(1, 2, 3, 4); // (1 + 2i) / (3 + 4i) = 0.44 + 0.08i
    EXPECT_NEAR(q.Re, 0.44, 1e-15);
    EXPECT_NEAR(q.Im, 0.08, 1e-15);

    TDoubleMatrix m = FromRows({{1, 2}, {3, 4}});
    SwapRows(0, 1, m, 0, 1);
    EXPECT_EQ(m, FromRows({{3, 4}, {1, 2}}));
    // This swap starts from the rows already exchanged above, {3, 4}, {1, 2}, and not from the
    // initial matrix.
    SwapColumns(0, 1, m, 0, 1);
    EXPECT_EQ(m, FromRows({{4, 3}, {2, 1}}));
    DestroyMatrix(m, 2);
    EXPECT_TRUE(m.empty());
}
