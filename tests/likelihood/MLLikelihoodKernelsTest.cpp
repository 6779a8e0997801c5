/*
 * The tests hold the vectorised likelihood kernels against plain loops written out from their
 * definitions, or against each other where two paths must agree bit for bit. TKernelInput supplies
 * random blocks, and side views wrap either a block with its scale counts or a table indexed by
 * tip codes. The tests go from combining blocks and making a branch's sum table, through the
 * derivative sums, to the summed log likelihood and the logarithm itself. State counts 4 and 20
 * reach the specialised forms and 5 the general one, and the pattern counts leave remainders after
 * the last full vector.
 */
#include "likelihood/MLLikelihoodKernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace {

// Random blocks of the kernels' layout, with the first pattern of A deep in
// the rescaling range.
struct TKernelInput
{
    // A fixed seed gives the same data in every run. All vectors draw from one generator, so a
    // change in the order of the loops changes the values of everything drawn after it.
    TKernelInput(int APatterns, int ARates, int AStates, unsigned ASeed)
        : Shape{APatterns, ARates, AStates}
    {
        std::mt19937 random(ASeed);
        std::uniform_real_distribution<double> value(0.01, 1.0);
        // The value of pattern p, rate r and state k stands at (p * ARates + r) * AStates + k. The
        // cast comes first so that the whole product is computed in size_t.
        const std::size_t size = std::size_t(APatterns) * ARates * AStates;
        for (std::vector<double> *block : {&A, &B, &C, &D})
            for (std::size_t i = 0; i < size; ++i)
                block->push_back(value(random));
        // One AStates by AStates matrix for each rate, one after the other; row k, column l of
        // rate r is at (r * AStates + k) * AStates + l.
        for (int i = 0; i < ARates * AStates * AStates; ++i)
            P.push_back(value(random));
        // The shift by 0.5 gives terms of both signs, so the sums over U and V can cancel as those
        // over eigenvectors do.
        for (int i = 0; i < AStates * AStates; ++i) {
            U.push_back(value(random) - 0.5);
            V.push_back(value(random) - 0.5);
        }
        // The two count patterns differ, so that a side whose count is lost or added twice shows:
        // pattern 5 has 2 in A and 1 in B.
        for (int p = 0; p < APatterns; ++p) {
            AScale.push_back(p % 3);
            BScale.push_back(p % 2);
            Codes.push_back(static_cast<std::uint8_t>(p % 3));
        }
        // A pattern whose block falls below the rescaling threshold.
        for (int i = 0; i < ARates * AStates; ++i)
            A[i] *= 1e-80;
        // Three rows, one for each of the codes 0 to 2 given out above.
        TipFreqU.resize(3 * std::size_t(AStates));
        for (double &x : TipFreqU)
            x = value(random);
    }
    TMLKernelShape Shape;
    // The kernels and side views get bare pointers into these vectors, so the input has to outlive
    // them and must not be resized after construction.
    std::vector<double> A, B, C, D, P, U, V, TipFreqU;
    std::vector<int> AScale, BScale;
    std::vector<std::uint8_t> Codes;
};

// The floor of 1e-300 avoids a division by zero; a nonzero value against a reference of 0 then
// gives a huge error and fails.
double Relative(double AValue, double AReference)
{
    return std::fabs(AValue - AReference) / std::max(std::fabs(AReference), 1e-300);
}

} // namespace

// The four- and twenty-state forms (vectorised where the machine allows)
// against the kernels' definitions written out, through a branch, through a
// zero-length one, with one or two factors and with rescaling.
TEST(MLLikelihoodKernelsTest, CombineAndSumTableMatchTheirDefinitions)
{
    struct TCase
    {
        int States, Rates;
        bool Identity, TwoFactors;
    };
    // Five states with two rates have no specialised form, so that case runs the general loops.
    // Identity stands for the zero-length branch.
    for (const TCase &c :
         {TCase{4, 1, false, true}, TCase{4, 4, false, false}, TCase{4, 4, false, true},
          TCase{20, 1, false, true}, TCase{20, 4, false, true}, TCase{20, 4, false, false},
          TCase{20, 4, true, true}, TCase{5, 2, false, true}}) {
        SCOPED_TRACE(testing::Message() << c.States << " states, " << c.Rates << " rates, identity "
                                        << c.Identity << ", two factors " << c.TwoFactors);
        // Seven patterns make one group of four and a rest of three.
        const int S = c.States, R = c.Rates, patterns = 7;
        TKernelInput in(patterns, R, S, 11u * S + R);
        // A null pointer stands for a missing second factor; it becomes an empty TMLSideView in
        // the calls and a factor of 1 in the expected values.
        const double *b = c.TwoFactors ? in.B.data() : nullptr;
        const int *bScale = c.TwoFactors ? in.BScale.data() : nullptr;
        std::vector<double> out(in.A.size());
        std::vector<int> outScale(patterns);
        MLCombineThroughBranch(
            in.Shape, in.P.data(), c.Identity, MLBlockSide(in.A.data(), in.AScale.data()),
            b ? MLBlockSide(b, bScale) : TMLSideView{}, out.data(), outScale.data(), true);
        for (int p = 0; p < patterns; ++p) {
            // Only the first pattern is tiny enough to be rescaled.
            const int rescaled = p == 0 ? 1 : 0;
            // The counts of both sides add up, plus one if this kernel rescaled the pattern: with
            // two factors pattern 0 gives 0 + 0 + 1 and pattern 5 gives 2 + 1 + 0.
            EXPECT_EQ(outScale[p], in.AScale[p] + (bScale ? bScale[p] : 0) + rescaled)
                << "pattern " << p;
            // A rescaled pattern's values are multiplied by MLScaleFactor, and the extra count
            // records it, so the two must change together.
            const double factor = rescaled ? MLScaleFactor : 1.0;
            for (int r = 0; r < R; ++r)
                for (int k = 0; k < S; ++k) {
                    // The start of the states of pattern p and rate r: for p = 2, r = 1, R = 4 and
                    // S = 4 it is (8 + 1) * 4 = 36.
                    const std::size_t at = (std::size_t(p) * R + r) * S;
                    double expected = 0.0;
                    for (int l = 0; l < S; ++l) {
                        const double x = in.A[at + l] * (b ? b[at + l] : 1.0);
                        // For a zero-length branch the matrix is passed but must not be used:
                        // state k keeps just its own product.
                        if (c.Identity)
                            expected += l == k ? x : 0.0;
                        else
                            expected += in.P[(r * S + k) * S + l] * x;
                    }
                    // All terms are positive, so nothing cancels and a relative tolerance is fair.
                    EXPECT_LT(Relative(out[at + k], expected * factor), 1e-13)
                        << "pattern " << p << " state " << k;
                }
        }

        // The sum table, once with a block below the branch and once with a taxon.
        std::vector<double> freqU(S * S);
        // Each row k of U gets its own weight (k + 1) / S, so a kernel that mixes up rows and
        // columns gives another result.
        for (int k = 0; k < S; ++k)
            for (int m = 0; m < S; ++m)
                freqU[k * S + m] = (k + 1.0) / S * in.U[k * S + m];
        // For a taxon below the branch both lower sides are empty, and the kernel takes the row of
        // TipFreqU chosen by the pattern's code instead.
        for (const bool tip : {false, true}) {
            std::vector<double> table(in.A.size());
            std::vector<int> tableScale(patterns);
            const TMLSideView x1 = tip ? TMLSideView{} : MLBlockSide(in.A.data(), in.AScale.data());
            const TMLSideView x2 = tip || !b ? TMLSideView{} : MLBlockSide(b, bScale);
            // C brings the counts of AScale, while D has none, which counts as 0. Each table entry
            // is the product of two sums, one over the sides below the branch and one over those
            // above.
            MLBranchSumTable(in.Shape, freqU.data(), in.V.data(), x1, x2, in.Codes.data(),
                             in.TipFreqU.data(), MLBlockSide(in.C.data(), in.AScale.data()),
                             MLBlockSide(in.D.data(), nullptr), table.data(), tableScale.data());
            for (int p = 0; p < patterns; ++p) {
                // Here the counts are just added. Pattern 0 is tiny too, but this kernel is not
                // expected to rescale it. A taxon adds nothing, which leaves the count that came
                // with C.
                EXPECT_EQ(tableScale[p],
                          (tip ? 0 : in.AScale[p] + (bScale ? bScale[p] : 0)) + in.AScale[p]);
                for (int r = 0; r < R; ++r) {
                    const std::size_t at = (std::size_t(p) * R + r) * S;
                    for (int m = 0; m < S; ++m) {
                        // The sums and the sums of their terms' sizes, which
                        // bound the rounding of any order of summation.
                        double xu = 0.0, xuSize = 0.0, vy = 0.0, vySize = 0.0;
                        // The condition on tip skips the loop for a taxon, whose sum is already
                        // stored in TipFreqU.
                        for (int k = 0; k < S && !tip; ++k) {
                            const double term =
                                in.A[at + k] * (b ? b[at + k] : 1.0) * freqU[k * S + m];
                            xu += term;
                            xuSize += std::fabs(term);
                        }
                        if (tip) {
                            xu = in.TipFreqU[in.Codes[p] * S + m];
                            xuSize = std::fabs(xu);
                        }
                        for (int l = 0; l < S; ++l) {
                            const double term = in.V[m * S + l] * (in.C[at + l] * in.D[at + l]);
                            vy += term;
                            vySize += std::fabs(term);
                        }
                        // The terms have both signs, so the result may be near 0 while its terms
                        // are not. The error is therefore measured against the sizes of the terms;
                        // for four states the factor is 4e-14.
                        EXPECT_LE(std::fabs(table[at + m] - xu * vy), 1e-14 * S * xuSize * vySize)
                            << (tip ? "taxon " : "block ") << "pattern " << p << " index " << m;
                    }
                }
            }
        }
    }
}

// A taxon's side kept as a table of rows per tip code must read exactly as
// the block it stands for, in every kernel that takes a side, on whole
// pattern sets and on ranges of them (the workers' split): same values,
// same scale counts (0 for a table).
TEST(MLLikelihoodKernelsTest, TaxonTablesReadAsTheBlocksTheyStandFor)
{
    for (const int S : {4, 20, 5}) {
        for (const int R : {1, 4}) {
            SCOPED_TRACE(testing::Message() << S << " states, " << R << " rates");
            // With nine patterns and five codes some patterns share a row, which is the point of a
            // table: it has 5 rows where the block has 9.
            const int patterns = 9, rows = 5, block = R * S;
            TKernelInput in(patterns, R, S, 7u * S + R);
            // Tip vectors of 0/1 as the site patterns have them.
            std::vector<double> tipVectors(std::size_t(rows) * S);
            // State k belongs to code k % rows, and the last code fits every state, like an
            // unknown character. With four states the codes 0 to 3 are single states; with twenty,
            // code 1 stands for states 1, 6, 11 and 16.
            for (int code = 0; code < rows; ++code)
                for (int k = 0; k < S; ++k)
                    tipVectors[code * S + k] = code == rows - 1 || k % rows == code ? 1.0 : 0.0;
            std::vector<std::uint8_t> codes(patterns);
            // The codes run 1, 4, 2, 0, 3, 1, 4, 2, 0, so each row is used and neighbouring
            // patterns have different ones.
            for (int p = 0; p < patterns; ++p)
                codes[p] = static_cast<std::uint8_t>((p * 3 + 1) % rows);
            for (const bool identity : {false, true}) {
                // One row of R * S values per code: the tip vector already taken through the
                // branch at each rate.
                std::vector<double> table(std::size_t(rows) * block);
                MLTipSideTable(in.Shape, in.P.data(), identity, tipVectors.data(), rows,
                               table.data());
                // The block the table stands for, written out.
                std::vector<double> expanded(std::size_t(patterns) * block);
                // The same product is computed here for each pattern, so that the expanded block
                // can take the table's place in any kernel.
                for (int p = 0; p < patterns; ++p)
                    for (int c = 0; c < R; ++c)
                        for (int k = 0; k < S; ++k) {
                            double sum = 0.0;
                            for (int l = 0; l < S; ++l)
                                sum +=
                                    (identity ? (k == l ? 1.0 : 0.0) : in.P[(c * S + k) * S + l]) *
                                    tipVectors[codes[p] * S + l];
                            expanded[std::size_t(p) * block + c * S + k] = sum;
                        }
                for (std::size_t i = 0; i < expanded.size(); ++i) {
                    // i / block is the pattern and i % block the place within it; the pattern's
                    // code then picks the table row.
                    const int p = int(i / block);
                    ASSERT_NEAR(table[codes[p] * block + i % block], expanded[i], 1e-15)
                        << "value " << i;
                }
                const TMLSideView tableSide = MLTableSide(codes.data(), table.data());
                const TMLSideView blockSide = MLBlockSide(expanded.data(), nullptr);
                // Both partner sides carry nonzero scale counts, so a kernel that drops them when
                // the other side is a table is caught.
                const TMLSideView other = MLBlockSide(in.B.data(), in.BScale.data());
                const TMLSideView third = MLBlockSide(in.C.data(), in.AScale.data());
                std::vector<double> freq(S), freqU(S * S), tipFreqU(std::size_t(rows) * S);
                // The frequencies differ and sum to 1; for four states they are 0.1, 0.2, 0.3 and
                // 0.4.
                for (int k = 0; k < S; ++k)
                    freq[k] = (k + 1.0) / (S * (S + 1) / 2.0);
                for (int k = 0; k < S; ++k)
                    for (int m = 0; m < S; ++m)
                        freqU[k * S + m] = freq[k] * in.U[k * S + m];

                // Each kernel on [first, first + count) with the side as a
                // table (AUseTable) or as its block, as values and counts.
                const auto run = [&](int AKernel, bool AUseTable, int AFirst, int ACount,
                                     std::vector<double> &AOut, std::vector<int> &AScale) {
                    // A range is a shape with fewer patterns plus views moved on to AFirst.
                    // Matrices and frequencies do not depend on the pattern and stay as they are.
                    const TMLKernelShape shape{ACount, R, S};
                    const TMLSideView side =
                        (AUseTable ? tableSide : blockSide).From(AFirst, block);
                    const TMLSideView b = other.From(AFirst, block);
                    const TMLSideView c = third.From(AFirst, block);
                    // Outputs are reset before each run so that nothing from an earlier one can
                    // pass for a result. A count of -1 cannot come from adding counts, so a
                    // pattern left out shows.
                    AOut.assign(std::size_t(ACount) * block, 0.0);
                    AScale.assign(ACount, -1);
                    switch (AKernel) {
                    case 0: // a taxon and its sibling's block through the branch above
                        MLCombineThroughBranch(shape, in.P.data(), identity, b, side, AOut.data(),
                                               AScale.data(), true);
                        break;
                    case 1: // two taxa below a node
                        MLCombineThroughBranch(shape, in.P.data(), false, side, side, AOut.data(),
                                               AScale.data(), true);
                        break;
                    // A plain product of a block and the taxon, with no branch in between.
                    case 2:
                        MLMultiply(shape, c, side, AOut.data(), AScale.data());
                        break;
                    // With the second side empty the product is the taxon's own values, so the
                    // table must unfold into its block.
                    case 3:
                        MLMultiply(shape, side, TMLSideView{}, AOut.data(), AScale.data());
                        break;
                    // This kernel and the next write one sum per pattern; the rest of AOut keeps
                    // its zeros.
                    case 4:
                        MLPatternSums(shape, freq.data(), in.P.data(), identity, side, b,
                                      AOut.data(), AScale.data());
                        break;
                    case 5:
                        MLTripleSums(shape, freq.data(), b, side, c, AOut.data(), AScale.data());
                        break;
                    // The taxon is passed here as a side view, not as codes with TipFreqU, so
                    // those two arguments may be null.
                    case 6: // the taxon below, a taxon sibling above
                        MLBranchSumTable(shape, freqU.data(), in.V.data(), b, c, nullptr, nullptr,
                                         side, side, AOut.data(), AScale.data());
                        break;
                    default: // a node with a taxon on each side below
                        MLBranchSumTable(shape, freqU.data(), in.V.data(), side, side, nullptr,
                                         nullptr, b, c, AOut.data(), AScale.data());
                        break;
                    }
                };
                // Numbers 0 to 6 have their own case and 7 takes the default.
                for (int kernel = 0; kernel < 8; ++kernel) {
                    SCOPED_TRACE(testing::Message()
                                 << "kernel " << kernel << ", identity " << identity);
                    std::vector<double> fromBlock, fromTable, part;
                    std::vector<int> blockScale, tableScale, partScale;
                    run(kernel, false, 0, patterns, fromBlock, blockScale);
                    run(kernel, true, 0, patterns, fromTable, tableScale);
                    // An exact comparison of doubles: which form a side has must not change even
                    // the last bit of a result.
                    EXPECT_EQ(fromTable, fromBlock);
                    EXPECT_EQ(tableScale, blockScale);
                    // A range from pattern 4 on gives that range's values.
                    run(kernel, true, 4, patterns - 4, part, partScale);
                    // The number of output values per pattern, needed to find the range's start:
                    // with R = 4 and S = 4 a full kernel's values from pattern 4 on begin at 4 *
                    // 16 = 64, those of kernels 4 and 5 at 4.
                    const std::size_t per = kernel == 4 || kernel == 5 ? 1 : block;
                    EXPECT_TRUE(std::equal(part.begin(), part.begin() + (patterns - 4) * per,
                                           fromBlock.begin() + 4 * per));
                    EXPECT_TRUE(
                        std::equal(partScale.begin(), partScale.end(), blockScale.begin() + 4));
                }
            }
        }
    }
}

// The weighted sums of a branch's derivatives, in vector form where the
// block allows it, against their definition: within the rounding that any
// order of summation allows (the table's terms have both signs).
TEST(MLLikelihoodKernelsTest, BranchDerivativesMatchTheirDefinition)
{
    for (const int S : {4, 20, 5}) {
        for (const int R : {1, 3, 4}) {
            SCOPED_TRACE(testing::Message() << S << " states, " << R << " rates");
            const int patterns = 6, block = R * S;
            TKernelInput in(patterns, R, S, 5u * S + R);
            // Three runs of block weights, one after the other: for the likelihood sum, the first
            // derivative and the second. Run d starts at d * block.
            std::vector<double> table(in.A.size()), weights(3 * std::size_t(block));
            // Shifted to both signs, as are the weights below, of which every third is negative,
            // so the sums partly cancel.
            for (std::size_t i = 0; i < table.size(); ++i)
                table[i] = in.B[i] - 0.5;
            for (std::size_t i = 0; i < weights.size(); ++i)
                weights[i] = in.C[i] * (i % 3 == 0 ? -1.0 : 1.0);
            std::vector<double> sum(patterns), sum1(patterns), sum2(patterns);
            MLBranchDerivatives(in.Shape, table.data(), weights.data(), sum.data(), sum1.data(),
                                sum2.data());
            for (int p = 0; p < patterns; ++p)
                for (int d = 0; d < 3; ++d) {
                    double expected = 0.0, size = 0.0;
                    for (int i = 0; i < block; ++i) {
                        const double term =
                            table[std::size_t(p) * block + i] * weights[d * block + i];
                        expected += term;
                        size += std::fabs(term);
                    }
                    const double got = d == 0 ? sum[p] : d == 1 ? sum1[p] : sum2[p];
                    // The allowed error grows with the number of terms and their sizes: for 20
                    // states and 4 rates it is 80 * 1e-15 of the summed sizes.
                    EXPECT_LE(std::fabs(got - expected), 1e-15 * block * size)
                        << "pattern " << p << " sum " << d;
                }
        }
    }
}

// The sum table made together with its first evaluation's sums, and the
// likelihood-only sums, are the separate kernels' bit for bit (a branch
// step's result must not depend on which path made it): a taxon or a node
// below, one or two factors each side, pattern counts that leave a few
// patterns after the last group of four.
TEST(MLLikelihoodKernelsTest, SumTableWithItsSumsAndLikelihoodOnlySumsAreTheSeparateKernels)
{
    // Comparing bytes is stricter than ==, which takes 0.0 and -0.0 as equal. The sizes are
    // compared first so that memcmp cannot read past the shorter vector.
    const auto same = [](const auto &AGot, const auto &AExpected) {
        return AGot.size() == AExpected.size() &&
               std::memcmp(AGot.data(), AExpected.data(), AGot.size() * sizeof(AGot[0])) == 0;
    };
    for (const int S : {4, 20}) {
        for (const int R : {1, 4}) {
            // Four patterns fill one group exactly, seven leave three for the code that handles
            // the rest.
            for (const int patterns : {4, 7}) {
                for (const bool tip : {false, true}) {
                    for (const bool twoFactors : {false, true}) {
                        SCOPED_TRACE(testing::Message() << S << " states, " << R << " rates, "
                                                        << patterns << " patterns, taxon " << tip
                                                        << ", two factors " << twoFactors);
                        TKernelInput in(patterns, R, S, 7u * S + R + patterns);
                        const int block = R * S;
                        std::vector<double> freqU(std::size_t(S) * S),
                            weights(3 * std::size_t(block));
                        for (std::size_t i = 0; i < freqU.size(); ++i)
                            freqU[i] = in.U[i] * (0.1 + 0.01 * double(i % S));
                        for (std::size_t i = 0; i < weights.size(); ++i)
                            weights[i] = in.C[i] * (i % 3 == 0 ? -1.0 : 1.0);
                        // Without any side below, the kernels turn to Codes and TipFreqU, so these
                        // are passed in every case.
                        const TMLSideView x1 =
                            tip ? TMLSideView{} : MLBlockSide(in.A.data(), in.AScale.data());
                        const TMLSideView x2 =
                            tip || !twoFactors ? TMLSideView{} : MLBlockSide(in.B.data(), nullptr);
                        const TMLSideView y1 = MLBlockSide(in.C.data(), in.BScale.data());
                        const TMLSideView y2 =
                            twoFactors ? MLBlockSide(in.D.data(), in.AScale.data()) : TMLSideView{};
                        std::vector<double> table(in.A.size()), sum(patterns), sum1(patterns),
                            sum2(patterns);
                        std::vector<int> scale(patterns);
                        // The reference takes two steps, and the order is fixed: the derivative
                        // sums read the table that this call fills.
                        MLBranchSumTable(in.Shape, freqU.data(), in.V.data(), x1, x2,
                                         in.Codes.data(), in.TipFreqU.data(), y1, y2, table.data(),
                                         scale.data());
                        MLBranchDerivatives(in.Shape, table.data(), weights.data(), sum.data(),
                                            sum1.data(), sum2.data());
                        std::vector<double> fusedTable(in.A.size()), fusedSum(patterns),
                            fusedSum1(patterns), fusedSum2(patterns);
                        std::vector<int> fusedScale(patterns);
                        // The combined kernel gets its own output vectors, so that a value it
                        // fails to write cannot be hidden by the reference's.
                        MLBranchSumTableSums(in.Shape, freqU.data(), in.V.data(), x1, x2,
                                             in.Codes.data(), in.TipFreqU.data(), y1, y2,
                                             fusedTable.data(), fusedScale.data(), weights.data(),
                                             fusedSum.data(), fusedSum1.data(), fusedSum2.data());
                        EXPECT_TRUE(same(fusedTable, table));
                        EXPECT_EQ(fusedScale, scale);
                        EXPECT_TRUE(same(fusedSum, sum));
                        EXPECT_TRUE(same(fusedSum1, sum1));
                        EXPECT_TRUE(same(fusedSum2, sum2));
                        // Filled with -1 so that a pattern the call leaves out cannot match by
                        // chance.
                        std::vector<double> alone(patterns, -1.0);
                        // Null pointers for the derivatives ask for the likelihood sums alone.
                        // That shorter path must add in the same order as the full one to give the
                        // same bits.
                        MLBranchDerivatives(in.Shape, table.data(), weights.data(), alone.data(),
                                            nullptr, nullptr);
                        EXPECT_TRUE(same(alone, sum));
                    }
                }
            }
        }
    }
}

// The summed log likelihood of patterns and its two derivatives, on vectors,
// against the pattern-by-pattern sums: rescaled patterns, patterns of
// likelihood 0 and infinity (counted per site at the floor value), and
// counts that leave one to three patterns after the last full vector.
TEST(MLLikelihoodKernelsTest, PatternLogLikelihoodsMatchThePatternByPatternSums)
{
    const double perCategory = 0.25, zeroSite = -11399.0;
    std::mt19937 random(9);
    std::uniform_real_distribution<double> value(1e-3, 2.0);
    std::vector<double> sum, sum1, sum2, weight;
    std::vector<int> scale, sites;
    for (int p = 0; p < 23; ++p) {
        sum.push_back(value(random));
        sum1.push_back(value(random) - 1.0);
        sum2.push_back(value(random) - 1.0);
        // Patterns 1, 5, 9, 13, 17 and 21 were rescaled twice, which puts one of them in each full
        // group of four.
        scale.push_back(p % 4 == 1 ? 2 : 0);
        weight.push_back(1.0 + p % 3);
        sites.push_back(1 + p % 3);
    }
    // The zero at 3 falls in the first group of four. Pattern 21 is both zero and rescaled, and
    // comes into play just with the counts 22 and 23, where it is among the last few patterns.
    sum[3] = 0.0;
    sum[8] = std::numeric_limits<double>::infinity();
    sum[21] = 0.0;
    // 1 and 3 stay below one full vector, 4 and 8 fill vectors exactly, and 5, 6 and 7 leave one,
    // two and three patterns over.
    for (const int count : {1, 3, 4, 5, 6, 7, 8, 22, 23}) {
        SCOPED_TRACE(testing::Message() << count << " patterns");
        double expected = 0.0, expected1 = 0.0, expected2 = 0.0, size = 0.0, size1 = 0.0,
               size2 = 0.0;
        for (int p = 0; p < count; ++p) {
            const double v = perCategory * sum[p];
            // Each rescaling is undone on the log scale by adding MLLogScaleThreshold once per
            // count, as the likelihood itself could be too small for a double.
            const double logL = std::log(v) + scale[p] * MLLogScaleThreshold;
            // Written as !(v > 0.0) so that NaN would be caught too; infinity is caught by its
            // logarithm. Such a pattern adds the floor value once per site and nothing to the
            // derivatives.
            if (!(v > 0.0) || !std::isfinite(logL)) {
                expected += zeroSite * sites[p];
                size += std::fabs(zeroSite * sites[p]);
                continue;
            }
            // The derivatives of a logarithm: g = v' / v and h = v'' / v - g * g. For sums of 2, 1
            // and 1 this gives g = 0.5 and h = 0.5 - 0.25 = 0.25.
            const double g = perCategory * sum1[p] / v;
            const double h = perCategory * sum2[p] / v - g * g;
            expected += weight[p] * logL;
            expected1 += weight[p] * g;
            expected2 += weight[p] * h;
            size += std::fabs(weight[p] * logL);
            size1 += std::fabs(weight[p] * g);
            size2 += std::fabs(weight[p] * h);
        }
        // The terms hold bare pointers to the full vectors, and Count alone decides how many
        // patterns are read. Sum1 and Sum2 stay unset for the first call.
        TMLPatternLogTerms terms;
        terms.Count = count;
        terms.PerCategory = perCategory;
        terms.Sum = sum.data();
        terms.Scale = scale.data();
        terms.Weight = weight.data();
        terms.SiteCount = sites.data();
        terms.ZeroSite = zeroSite;
        // The derivatives start at 1 so that the zeros expected below must have been written by
        // the call.
        double logL = 0.0, d1 = 1.0, d2 = 1.0;
        // A false return means that the vector form is not available, and the whole test is then
        // skipped, not failed.
        if (!MLPatternLogLikelihoods(terms, logL, d1, d2))
            GTEST_SKIP() << "no vector path on this machine";
        EXPECT_LE(std::fabs(logL - expected), 1e-14 * size);
        // Without derivative sums there are no derivatives.
        EXPECT_EQ(d1, 0.0);
        EXPECT_EQ(d2, 0.0);
        terms.Sum1 = sum1.data();
        terms.Sum2 = sum2.data();
        // The same terms again, now with derivative sums. The first call has shown that the vector
        // path exists, so false would be an error here.
        ASSERT_TRUE(MLPatternLogLikelihoods(terms, logL, d1, d2));
        EXPECT_LE(std::fabs(logL - expected), 1e-14 * size);
        EXPECT_LE(std::fabs(d1 - expected1), 1e-14 * size1);
        EXPECT_LE(std::fabs(d2 - expected2), 1e-14 * size2);
    }
}

TEST(MLLikelihoodKernelsTest, LogarithmsWithinAnUlpWhereverTheValueStands)
{
    // The distance in representable doubles between two finite values.
    const auto ulps = [](double a, double b) {
        // Turns the bits of a double into an integer that grows with the value, so that
        // neighbouring doubles differ by 1. Negative numbers are mirrored, which also puts -0.0
        // and 0.0 both at 0. memcpy reads the bits without breaking the aliasing rules.
        const auto ordered = [](double x) {
            std::int64_t i;
            std::memcpy(&i, &x, sizeof i);
            return i < 0 ? std::numeric_limits<std::int64_t>::min() - i : i;
        };
        return std::llabs(ordered(a) - ordered(b));
    };
    // The values sit where a logarithm easily loses accuracy: close to 1, where the result is near
    // 0, at powers of two, at both ends of the range, and among the subnormals, whose exponent
    // field is 0.
    const std::vector<double> values = {1.0,
                                        0.5,
                                        2.718281828459045,
                                        1.0 + 1e-12,
                                        1.0 - 1e-12,
                                        3e-5,
                                        1e-300,
                                        4.9406564584124654e-324,
                                        2.2250738585072014e-308,
                                        1e-310,
                                        1e300,
                                        std::numeric_limits<double>::max(),
                                        0x1p-256,
                                        0.9999,
                                        7.0};
    std::vector<double> logs(values.size());
    MLLogs(values.data(), static_cast<int>(values.size()), logs.data());
    for (std::size_t i = 0; i < values.size(); ++i)
        EXPECT_LE(ulps(logs[i], std::log(values[i])), 1) << values[i];
    // The logarithm of 1 must be exactly 0, not just within one step of it.
    EXPECT_EQ(logs[0], 0.0);
    // Zero, below zero, NaN and infinity as the scalar logarithm has them.
    const double special[] = {0.0, -1.0, std::nan(""), std::numeric_limits<double>::infinity()};
    double specialLogs[4];
    MLLogs(special, 4, specialLogs);
    EXPECT_EQ(specialLogs[0], -std::numeric_limits<double>::infinity());
    EXPECT_TRUE(std::isnan(specialLogs[1]));
    EXPECT_TRUE(std::isnan(specialLogs[2]));
    EXPECT_EQ(specialLogs[3], std::numeric_limits<double>::infinity());
    // A value gives the same bits at any place of arrays of any length, in
    // the vector body or among the last few.
    std::mt19937 random(5);
    // The exponents reach from -700 to 5, so the values run from about 1e-304 to 148, all of them
    // normal doubles.
    std::uniform_real_distribution<double> exponent(-700.0, 5.0);
    std::vector<double> many(11);
    for (double &x : many)
        x = std::exp(exponent(random));
    std::vector<double> manyLogs(many.size());
    MLLogs(many.data(), static_cast<int>(many.size()), manyLogs.data());
    // Lengths 1 to 9 at every second offset put the same value at different places of a vector and
    // in the rest after it; length 9 fits at offsets 0 and 2.
    for (int length = 1; length <= 9; ++length)
        for (int offset = 0; offset + length <= static_cast<int>(many.size()); offset += 2) {
            std::vector<double> part(length);
            MLLogs(many.data() + offset, length, part.data());
            // Compared exactly, because splitting the patterns into other ranges must not change a
            // likelihood.
            for (int i = 0; i < length; ++i)
                ASSERT_EQ(part[i], manyLogs[offset + i])
                    << "length " << length << " offset " << offset;
        }
}
