/*
 * Checks that a stage and the percentage reached within it combine into one overall percentage,
 * and that setting the current stage again does not reset it.
 */
#include "treecontrol/RebuildTreeProgress.h"

#include <gtest/gtest.h>

TEST(TreeRebuildProgress, StagesMapToOnePercentage)
{
    struct Case
    {
        int Stage, StagePercent, Percent;
    };
    // Stage 4 weighs 40, so half of it adds 20 and all of it 40: 27 and 47 both put its base at 7.
    const Case cases[] = {{4, 50, 27}, {4, 100, 47},  {13, 100, 99}, {1, 50, 2},
                          {1, 75, 3},  {12, 100, 80}, {0, 100, 0}};
    for (const Case &c : cases) {
        TRebuildTreeProgress p;
        p.SetStage(c.Stage);
        EXPECT_EQ(p.Percent(), TRebuildTreeProgress::StageBase(c.Stage));
        p.SetStagePercent(c.StagePercent);
        EXPECT_EQ(p.Percent(), c.Percent) << c.Stage << " at " << c.StagePercent;
    }
    TRebuildTreeProgress p;
    p.SetStage(8);
    p.SetStagePercent(40);
    p.SetStage(8);
    EXPECT_EQ(p.StagePercent(), 40) << "the same stage again keeps its percentage";
    EXPECT_EQ(TRebuildTreeProgress::StageText(8), QStringLiteral("Drawing bootstrap values..."));
    EXPECT_EQ(TRebuildTreeProgress::StageText(0), QStringLiteral("Idle"));
    EXPECT_EQ(TRebuildTreeProgress::StageWeight(4), 40);
}
