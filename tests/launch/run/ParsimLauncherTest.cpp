#include "launch/run/MParsimLauncher.h"

#include "ErrorMessageOf.h"

#include "datamodel/mtreepack.h"

#include <gtest/gtest.h>

namespace {

TTreePack PackWith(std::initializer_list<TTreeType> ATypes)
{
    TTreePack pack;
    for (TTreeType t : ATypes)
        pack.AddType(t);
    pack.SetRandomAddReps(10);
    pack.SetSearchLevel(3);
    pack.SetMaxTrees(100);
    pack.SetTvWeight(4);
    return pack;
}

} // namespace

TEST(ParsimSearchChoice, FirstMatchingRowOfTheOptions)
{
    using K = TParsimSearchKind;
    const struct {
        const char *Name;
        std::initializer_list<TTreeType> Types;
        double SearchFactor;
        K Kind;
        bool TBR;
        int Reps, Factor, Level, TvWeight;
    } cases[] = {
        {"SPR wins over TBR", {ttDtSearch, ttSPR, ttTBR}, 1, K::SprTbr, false, 10, 0, 3, 1},
        {"TBR", {ttDtSearch, ttTBR, ttWtParsim}, 1, K::SprTbr, true, 10, 0, 3, 4},
        {"branch and bound", {ttBranchBound, ttMPMinMini}, 1, K::BranchBound, false, 0, 0, 0, 1},
        {"min-mini with CNI", {ttDtSearch, ttMPMinMini}, 2.7, K::MiniMiniCNI, false, 0, 2, 3, 1},
        {"min-mini alone", {ttMPMinMini}, -0.5, K::MiniMiniCNI, false, 0, -1, 0, 1},
        {"CNI on random additions", {ttDtSearch, ttCNI}, 1, K::RandomAdditionCNI, false, 10, 0, 3, 1},
        {"branch lengths", {ttUserTree, ttBLens}, 1, K::BranchLengths, false, 0, 0, 0, 1},
        {"ancestral states", {ttUserTree, ttAncState}, 1, K::AncestralStates, false, 0, 0, 0, 1},
    };
    for (const auto &c : cases) {
        TTreePack pack = PackWith(c.Types);
        pack.SetSearchFactor(c.SearchFactor);
        const TParsimSearchChoice choice = ChooseParsimSearch(pack);
        EXPECT_EQ(choice.Kind, c.Kind) << c.Name;
        EXPECT_EQ(choice.IsTBR, c.TBR) << c.Name;
        EXPECT_EQ(choice.NoOfReps, c.Reps) << c.Name;
        EXPECT_EQ(choice.SearchFactor, c.Factor) << c.Name;
        EXPECT_EQ(choice.SearchLevel, c.Level) << c.Name;
        EXPECT_EQ(choice.TvWeight, c.TvWeight) << c.Name;
        EXPECT_EQ(choice.MaxNoOfTrees, 100) << c.Name;
    }
    EXPECT_FALSE(ErrorMessageOf([] { ChooseParsimSearch(PackWith({ttMP})); }).isEmpty());
}
