/*
 * Checks how distance matrices are allocated, copied, converted, renumbered and freed, in both
 * storage forms: full, with N cells in each row, and lower, where row i has i + 1 cells and ends
 * on the diagonal. The helpers build small matrices with recognisable values and compare them by
 * shape and content. Refused calls are checked too, since a lower matrix handed to code that
 * expects a full one would otherwise be read past the end of its rows.
 */
#include "foundation/VexaMatrix.h"

#include "NumericTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// Gives the shape as the length of each row, which tells the forms apart: {1, 2, 3} is a lower
// matrix of three taxa, {3, 3, 3} a full one.
std::vector<std::size_t> RowLengths(const TDoubleMatrix &M)
{
    std::vector<std::size_t> lengths;
    for (const auto &row : M)
        lengths.push_back(row.size());
    return lengths;
}

// A symmetric matrix with a zero diagonal whose off-diagonal values all differ.
TDoubleMatrix SymmetricDistances(int N)
{
    TDoubleMatrix M = NewSquareMatrix(N);
    // 10 * i + j stays unique while j is below 10, so a misplaced cell shows up by its value; at N
    // = 5 the largest is 43, from row 4 and column 3.
    for (int i = 0; i < N; ++i)
        for (int j = 0; j < i; ++j)
            M[i][j] = M[j][i] = 10 * i + j;
    return M;
}

// Takes the diagonal along as well, so AFull must have at least i + 1 cells in row i; a lower
// matrix would do too.
TDoubleMatrix LowerPart(const TDoubleMatrix &AFull)
{
    TDoubleMatrix lower = NewDistMatrix(static_cast<int>(AFull.size()), false);
    for (std::size_t i = 0; i < AFull.size(); ++i)
        for (std::size_t j = 0; j <= i; ++j)
            lower[i][j] = AFull[i][j];
    return lower;
}

// The matrix of the taxa renumbered by swapping I and J: M'[a][b] = M[p(a)][p(b)].
TDoubleMatrix Renumbered(const TDoubleMatrix &M, int I, int J)
{
    // Swapping is its own inverse, so it makes no difference whether p maps old numbers to new or
    // new to old.
    auto p = [I, J](int a) { return a == I ? J : a == J ? I : a; };
    TDoubleMatrix result = M;
    for (int a = 0; a < int(M.size()); ++a)
        for (int b = 0; b < int(M.size()); ++b)
            result[a][b] = M[p(a)][p(b)];
    return result;
}

// Two NaN count as equal here, which plain comparison would deny, so expected matrices can contain
// NaN.
bool SameValues(const TDoubleMatrix &A, const TDoubleMatrix &B)
{
    // The shapes must agree before the loops run, because they index B with the row lengths of A.
    if (RowLengths(A) != RowLengths(B))
        return false;
    for (std::size_t i = 0; i < A.size(); ++i)
        for (std::size_t j = 0; j < A[i].size(); ++j)
            if (!(A[i][j] == B[i][j] || (std::isnan(A[i][j]) && std::isnan(B[i][j]))))
                return false;
    return true;
}

} // namespace

TEST(Matrices, NewMatricesHaveTheirShapeAndZeros)
{
    using Lengths = std::vector<std::size_t>;
    struct Case
    {
        const char *name;
        TDoubleMatrix matrix;
        Lengths lengths;
    };
    // NewRowArray makes the rows but no cells in them, so its result needs its rows sized before
    // it can hold values.
    const Case cases[] = {
        {"lower", NewDistMatrix(4, false), Lengths{1, 2, 3, 4}},
        {"full", NewDistMatrix(3, true), Lengths{3, 3, 3}},
        {"square", NewSquareMatrix(2), Lengths{2, 2}},
        {"rows only", NewRowArray(3), Lengths{0, 0, 0}},
        {"empty", NewDistMatrix(0, false), Lengths{}},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(RowLengths(c.matrix), c.lengths) << c.name;
        for (const auto &row : c.matrix)
            for (double v : row)
                EXPECT_EQ(v, 0.0) << c.name;
    }
    ExpectNumericError([] { NewDistMatrix(-1, true); }, "Error in NewDistMatrix function");
    ExpectNumericError([] { NewRowArray(-1); }, "Error in NewRowArray function");
}

TEST(Matrices, CopyTakesTheAskedPartOnly)
{
    TDoubleMatrix source = SymmetricDistances(3);
    // A diagonal other than zero reveals whether a copy includes it.
    for (int i = 0; i < 3; ++i)
        source[i][i] = 100 + i;

    // The filler -1 marks cells the copy leaves alone. With false only the cells below the
    // diagonal are written: 10, 20 and 21 arrive, while the diagonal keeps its -1.
    TDoubleMatrix dest(3, std::vector<double>(3, -1));
    CopyDistMatrix(3, dest, source, false);
    EXPECT_TRUE(SameValues(dest, TDoubleMatrix{{-1, -1, -1}, {10, -1, -1}, {20, 21, -1}}));

    // Both sides may be in lower form. The diagonal keeps the zeros of its allocation although the
    // source has 100 to 102 there.
    TDoubleMatrix lower = NewDistMatrix(3, false);
    CopyDistMatrix(3, lower, LowerPart(source), false);
    EXPECT_TRUE(SameValues(lower, TDoubleMatrix{{0}, {10, 0}, {20, 21, 0}}));

    TDoubleMatrix full(3, std::vector<double>(3, -1));
    CopyDistMatrix(3, full, source, true);
    EXPECT_TRUE(SameValues(full, source));

    TDoubleMatrix square = NewSquareMatrix(3);
    CopySquareMatrix(source, square, 3);
    EXPECT_TRUE(SameValues(square, source));

    // Only the first N rows and columns are copied.
    TDoubleMatrix part(3, std::vector<double>(3, -1));
    CopySquareMatrix(source, part, 2);
    EXPECT_TRUE(SameValues(part, TDoubleMatrix{{100, 10, -1}, {10, 101, -1}, {-1, -1, -1}}));

    // A matrix too small for the asked form is refused, never read past.
    ExpectNumericError([&] { CopyDistMatrix(3, full, LowerPart(source), true); },
                       "Error in CopyDistMatrix function");
    ExpectNumericError([&] { CopySquareMatrix(source, lower, 3); },
                       "Error in CopyDistMatrix function");
    ExpectNumericError([&] { CopyDistMatrix(4, full, source, false); },
                       "Error in CopyDistMatrix function");
    // This has the right number of rows but no cells, so checking the row count alone would not be
    // enough.
    TDoubleMatrix unallocated = NewRowArray(3);
    ExpectNumericError([&] { CopyDistMatrix(3, unallocated, source, false); },
                       "Error in CopyDistMatrix function");
}

// Each positive variance is replaced by its square root, and the diagonal becomes -1 whatever it
// held. Negative values and NaN pass through unchanged, so a mark for an unavailable variance
// survives the conversion.
TEST(Matrices, VariancesBecomeStandardErrors)
{
    TDoubleMatrix lower{{0}, {4, 7}, {-2, NaN, 0}, {0, 0.25, 9, 5}};
    VariancesToStdErrors(lower, 4, false);
    EXPECT_TRUE(SameValues(lower, TDoubleMatrix{{-1}, {2, -1}, {-2, NaN, -1}, {0, 0.5, 3, -1}}));

    // In full form the two triangles are converted independently: 16 above the diagonal gives 4
    // and the 4 below it gives 2, with no mirroring.
    TDoubleMatrix full{{0, 16, -4}, {4, 0, NaN}, {0, 2.25, 0}};
    VariancesToStdErrors(full, 3, true);
    EXPECT_TRUE(SameValues(full, TDoubleMatrix{{-1, 4, -4}, {2, -1, NaN}, {0, 1.5, -1}}));

    // The matrix is in lower form, so treating it as full has to be refused.
    ExpectNumericError([&] { VariancesToStdErrors(lower, 4, true); },
                       "Error in VariancesToStdErrors function");

    // The same rule for a plain array: -1 and NaN stay. N = 5 leaves the sixth value at 9, and N =
    // 7 is more than the six values present.
    std::vector<double> values{4, -1, 0, NaN, 2.25, 9};
    SqrtArray(values, 5);
    EXPECT_EQ(values[0], 2);
    EXPECT_EQ(values[1], -1);
    EXPECT_EQ(values[2], 0);
    EXPECT_TRUE(std::isnan(values[3]));
    EXPECT_EQ(values[4], 1.5);
    EXPECT_EQ(values[5], 9) << "past N";
    ExpectNumericError([&] { SqrtArray(values, 7); }, "Error in SqrtArray function");
}

TEST(Matrices, SwappingTaxaRenumbersThem)
{
    // On a symmetric matrix with a zero diagonal a swap is a renumbering of the
    // taxa, in both storage forms and in either order of I and J.
    const TDoubleMatrix original = SymmetricDistances(5);
    struct Case
    {
        int i, j;
    };
    // Covers both orders of one pair, the two outermost taxa, two neighbours, and a taxon swapped
    // with itself, which must change nothing.
    for (const Case c : {Case{1, 3}, Case{3, 1}, Case{0, 4}, Case{2, 3}, Case{2, 2}}) {
        TDoubleMatrix full = original;
        SwapTaxaInSquareMatrix(full, 5, c.i, c.j);
        EXPECT_TRUE(SameValues(full, Renumbered(original, c.i, c.j))) << c.i << " " << c.j;

        TDoubleMatrix lower = LowerPart(original);
        SwapTaxaInLowerMatrix(lower, 5, c.i, c.j);
        EXPECT_TRUE(SameValues(lower, LowerPart(Renumbered(original, c.i, c.j))))
            << c.i << " " << c.j;
    }

    // The diagonal and the cells between I and J stay, even where they differ.
    TDoubleMatrix asymmetric{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
    // Only cells shared with a third taxon move. For 0 and 2 that is taxon 1: 2 and 8 trade places
    // in column 1, and 4 and 6 in row 1. The cells 3 and 7 between the pair stay, which equals a
    // renumbering only if the matrix is symmetric and its diagonal uniform.
    SwapTaxaInSquareMatrix(asymmetric, 3, 0, 2);
    EXPECT_TRUE(SameValues(asymmetric, TDoubleMatrix{{1, 8, 3}, {6, 5, 4}, {7, 2, 9}}));

    TDoubleMatrix lower = LowerPart(original);
    // Index 5 is the first one outside a matrix of five taxa.
    ExpectNumericError([&] { SwapTaxaInLowerMatrix(lower, 5, 0, 5); },
                       "Error in SwapTaxaInLowerMatrix function");
    ExpectNumericError([&] { SwapTaxaInLowerMatrix(lower, 5, -1, 2); },
                       "Error in SwapTaxaInLowerMatrix function");
    ExpectNumericError([&] { SwapTaxaInSquareMatrix(lower, 5, 0, 1); },
                       "Error in SwapTaxaInSquareMatrix function");
}

TEST(Matrices, FreeingLeavesNothing)
{
    TDoubleMatrix M = NewSquareMatrix(4);
    FreeMatrix(M);
    EXPECT_TRUE(M.empty());
    FreeMatrix(M); // a freed matrix may be freed again
    TDoubleMatrix other = NewDistMatrix(3, false);
    FreeMatrixAndNil(other);
    EXPECT_TRUE(other.empty());

    auto block = std::make_unique<double[]>(16);
    FreeMemAndNil(block);
    EXPECT_EQ(block, nullptr);
    // The pointer is already null at this point, and freeing it again must be harmless.
    FreeMemAndNil(block);
    EXPECT_EQ(block, nullptr);
}
