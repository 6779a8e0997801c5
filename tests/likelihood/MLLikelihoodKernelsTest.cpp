#include "likelihood/MLLikelihoodKernels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace {

// Random blocks of the kernels' layout, with the first pattern of A deep in
// the rescaling range.
struct TKernelInput {
    TKernelInput(int APatterns, int ARates, int AStates, unsigned ASeed)
        : Shape{APatterns, ARates, AStates}
    {
        std::mt19937 random(ASeed);
        std::uniform_real_distribution<double> value(0.01, 1.0);
        const std::size_t size = std::size_t(APatterns) * ARates * AStates;
        for (std::vector<double> *block : {&A, &B, &C, &D})
            for (std::size_t i = 0; i < size; ++i)
                block->push_back(value(random));
        for (int i = 0; i < ARates * AStates * AStates; ++i)
            P.push_back(value(random));
        for (int i = 0; i < AStates * AStates; ++i) {
            U.push_back(value(random) - 0.5);
            V.push_back(value(random) - 0.5);
        }
        for (int p = 0; p < APatterns; ++p) {
            AScale.push_back(p % 3);
            BScale.push_back(p % 2);
            Codes.push_back(static_cast<std::uint8_t>(p % 3));
        }
        // A pattern whose block falls below the rescaling threshold.
        for (int i = 0; i < ARates * AStates; ++i)
            A[i] *= 1e-80;
        TipFreqU.resize(3 * std::size_t(AStates));
        for (double &x : TipFreqU)
            x = value(random);
    }
    TMLKernelShape Shape;
    std::vector<double> A, B, C, D, P, U, V, TipFreqU;
    std::vector<int> AScale, BScale;
    std::vector<std::uint8_t> Codes;
};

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
    struct TCase {
        int States, Rates;
        bool Identity, TwoFactors;
    };
    for (const TCase &c : {TCase{4, 1, false, true}, TCase{4, 4, false, false}, TCase{20, 1, false, true},
                           TCase{20, 4, false, true}, TCase{20, 4, false, false}, TCase{20, 4, true, true},
                           TCase{5, 2, false, true}}) {
        SCOPED_TRACE(testing::Message() << c.States << " states, " << c.Rates << " rates, identity " << c.Identity
                                        << ", two factors " << c.TwoFactors);
        const int S = c.States, R = c.Rates, patterns = 7;
        TKernelInput in(patterns, R, S, 11u * S + R);
        const double *b = c.TwoFactors ? in.B.data() : nullptr;
        const int *bScale = c.TwoFactors ? in.BScale.data() : nullptr;
        std::vector<double> out(in.A.size());
        std::vector<int> outScale(patterns);
        MLCombineThroughBranch(in.Shape, in.P.data(), c.Identity, in.A.data(), in.AScale.data(), b, bScale,
                               out.data(), outScale.data(), true);
        for (int p = 0; p < patterns; ++p) {
            // Only the first pattern is tiny enough to be rescaled.
            const int rescaled = p == 0 ? 1 : 0;
            EXPECT_EQ(outScale[p], in.AScale[p] + (bScale ? bScale[p] : 0) + rescaled) << "pattern " << p;
            const double factor = rescaled ? MLScaleFactor : 1.0;
            for (int r = 0; r < R; ++r)
                for (int k = 0; k < S; ++k) {
                    const std::size_t at = (std::size_t(p) * R + r) * S;
                    double expected = 0.0;
                    for (int l = 0; l < S; ++l) {
                        const double x = in.A[at + l] * (b ? b[at + l] : 1.0);
                        if (c.Identity)
                            expected += l == k ? x : 0.0;
                        else
                            expected += in.P[(r * S + k) * S + l] * x;
                    }
                    EXPECT_LT(Relative(out[at + k], expected * factor), 1e-13) << "pattern " << p << " state " << k;
                }
        }

        // The sum table, once with a block below the branch and once with a taxon.
        std::vector<double> freqU(S * S);
        for (int k = 0; k < S; ++k)
            for (int m = 0; m < S; ++m)
                freqU[k * S + m] = (k + 1.0) / S * in.U[k * S + m];
        for (const bool tip : {false, true}) {
            std::vector<double> table(in.A.size());
            std::vector<int> tableScale(patterns);
            MLBranchSumTable(in.Shape, freqU.data(), in.V.data(), tip ? nullptr : in.A.data(),
                             tip ? nullptr : in.AScale.data(), tip ? nullptr : b, tip ? nullptr : bScale,
                             in.Codes.data(), in.TipFreqU.data(), in.C.data(), in.AScale.data(), in.D.data(), nullptr,
                             table.data(), tableScale.data());
            for (int p = 0; p < patterns; ++p) {
                EXPECT_EQ(tableScale[p], (tip ? 0 : in.AScale[p] + (bScale ? bScale[p] : 0)) + in.AScale[p]);
                for (int r = 0; r < R; ++r) {
                    const std::size_t at = (std::size_t(p) * R + r) * S;
                    for (int m = 0; m < S; ++m) {
                        // The sums and the sums of their terms' sizes, which
                        // bound the rounding of any order of summation.
                        double xu = 0.0, xuSize = 0.0, vy = 0.0, vySize = 0.0;
                        for (int k = 0; k < S && !tip; ++k) {
                            const double term = in.A[at + k] * (b ? b[at + k] : 1.0) * freqU[k * S + m];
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
                        EXPECT_LE(std::fabs(table[at + m] - xu * vy), 1e-14 * S * xuSize * vySize)
                            << (tip ? "taxon " : "block ") << "pattern " << p << " index " << m;
                    }
                }
            }
        }
    }
}
