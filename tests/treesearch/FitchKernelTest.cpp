// The packed Fitch kernel against a plain version that works on one pattern
// at a time, for the four-state planes and for the general plane count.
#include "treesearch/FitchKernel.h"
#include "foundation/VexaRandom.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

namespace {

// The set of slot j of a block as a plain bit set over the planes.
std::uint32_t SlotSet(const TFitchWord *ABlock, int APlanes, int j)
{
    std::uint32_t set = 0;
    for (int p = 0; p < APlanes; ++p)
        if ((ABlock[p] >> j) & 1u)
            set |= 1u << p;
    return set;
}

struct TPlainResult
{
    int Steps = 0;
    std::vector<std::uint32_t> Sets;
};

TPlainResult PlainCombine(const std::vector<TFitchWord> &A, const std::vector<TFitchWord> &B,
                          const TFitchLayout &L)
{
    TPlainResult r;
    for (int b = 0; b < L.Blocks; ++b)
        for (int j = 0; j < 64; ++j) {
            const std::uint32_t a = SlotSet(A.data() + b * L.Planes, L.Planes, j);
            const std::uint32_t c = SlotSet(B.data() + b * L.Planes, L.Planes, j);
            if ((a & c) != 0) {
                r.Sets.push_back(a & c);
            } else {
                r.Sets.push_back(a | c);
                r.Steps += L.BlockWeights[b];
            }
        }
    return r;
}

std::vector<TFitchWord> RandomSets(TRan1Generator &ARandom, const TFitchLayout &L, int AMaxBits)
{
    // Sets of one to AMaxBits states, so that many slots share a state and many do not.
    std::vector<TFitchWord> words(size_t(L.Words()), 0);
    for (int b = 0; b < L.Blocks; ++b)
        for (int j = 0; j < 64; ++j) {
            const int bits = 1 + ARandom.URan(AMaxBits);
            for (int i = 0; i < bits; ++i)
                words[size_t(b * L.Planes + ARandom.URan(L.Planes))] |= TFitchWord(1) << j;
        }
    return words;
}

} // namespace

TEST(FitchKernel, CombineStepsAndInsertionMatchThePlainVersion)
{
    TRan1Generator random(77);
    for (const int planes : {4, 5, 20}) {
        const std::vector<std::int32_t> weights{1, 3, 1, 7};
        const TFitchLayout L{planes, int(weights.size()), weights.data()};
        for (int round = 0; round < 20; ++round) {
            const auto A = RandomSets(random, L, 2);
            const auto B = RandomSets(random, L, 2);
            const auto S = RandomSets(random, L, 2);
            std::vector<TFitchWord> P(size_t(L.Words()));
            const TPlainResult plain = PlainCombine(A, B, L);
            ASSERT_EQ(FitchCombine(A.data(), B.data(), P.data(), L), plain.Steps) << planes;
            for (int b = 0; b < L.Blocks; ++b)
                for (int j = 0; j < 64; ++j)
                    ASSERT_EQ(SlotSet(P.data() + b * planes, planes, j),
                              plain.Sets[size_t(b * 64 + j)]);
            EXPECT_EQ(FitchSteps(A.data(), B.data(), L, INT_MAX), plain.Steps);
            // Counting stops at the limit with a result at least as large.
            if (plain.Steps > 2) {
                const int partial = FitchSteps(A.data(), B.data(), L, 2);
                EXPECT_GE(partial, 2);
                EXPECT_LE(partial, plain.Steps);
            }
            // Joining S to the edge between A and B costs S against their Fitch set.
            const TPlainResult joined = PlainCombine(S, P, L);
            EXPECT_EQ(FitchInsertSteps(S.data(), A.data(), B.data(), L, INT_MAX), joined.Steps);
            // The result may overwrite one of its inputs.
            std::vector<TFitchWord> inPlace = A;
            EXPECT_EQ(FitchCombine(inPlace.data(), B.data(), inPlace.data(), L), plain.Steps);
            EXPECT_EQ(inPlace, P);
        }
    }
}

TEST(FitchKernel, SlotsWithEveryStateNeverAddSteps)
{
    const std::vector<std::int32_t> weights{5};
    const TFitchLayout L{4, 1, weights.data()};
    // Slot 0: A against C (one step); every other slot holds all states in A.
    std::vector<TFitchWord> A(4, ~TFitchWord(1)), C(4, 0);
    A[0] |= 1;
    for (int p = 1; p < 4; ++p)
        A[size_t(p)] &= ~TFitchWord(1);
    C[2] = 1;
    std::vector<TFitchWord> all(4, ~TFitchWord(0));
    all[2] = ~TFitchWord(0);
    for (int p = 0; p < 4; ++p)
        C[size_t(p)] |= ~TFitchWord(1);
    EXPECT_EQ(FitchSteps(A.data(), C.data(), L, INT_MAX), 5);
    EXPECT_EQ(FitchSteps(all.data(), C.data(), L, INT_MAX), 0);
}
