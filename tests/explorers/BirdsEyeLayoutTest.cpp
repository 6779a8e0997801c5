/*
 * Checks the bird's-eye strip's geometry on plain numbers and stack objects, with no widget
 * created. The first test feeds per-site marks to one layout object again and again and reads back
 * its columns, so its steps depend on order; the second calls only static functions that map
 * between grid columns and pixels.
 */
#include "explorers/BirdsEyeLayout.h"

#include "datamodel/DomainInfo.h"

#include <gtest/gtest.h>

TEST(BirdsEyeLayout, ColumnsAreGenesDomainsAndUnannotatedRuns)
{
    TDomainInfo gene;
    gene.Name = QStringLiteral("cox1");
    gene.IsGene = true;
    TDomainInfo domain;
    domain.Name = QStringLiteral("loop");
    domain.GeneName = QStringLiteral("cox1");
    TAllSiteDomainMark marks;
    marks.SetNoOfSites(100);
    TBirdsEyeLayout layout;
    // One gene over every site: one column as wide as the strip.
    for (int s = 0; s < 100; ++s)
        marks.SetItems(s, &gene);
    // 333 is not a multiple of 100, so a whole-pixel width per site would give 300 and leave a
    // gap.
    layout.Layout(&marks, 333);
    ASSERT_EQ(layout.Columns().size(), 1u);
    EXPECT_EQ(layout.Columns()[0].Width, 333);
    EXPECT_EQ(TBirdsEyeLayout::CellText(layout.Columns()[0], 0), "cox1");
    EXPECT_EQ(TBirdsEyeLayout::CellHint(layout.Columns()[0], 0), "Gene: cox1");
    // Unannotated start and end become placeholders; a relayout keeps only the current ones.
    for (int s = 0; s < 100; ++s)
        marks.SetItems(s, s < 10 ? nullptr : s < 60 ? &gene : s < 90 ? &domain : nullptr);
    for (int i = 0; i < 3; ++i)
        layout.Layout(&marks, 200);
    // ASSERT stops the test here on a wrong count, because the lines below index the columns
    // directly.
    ASSERT_EQ(layout.Columns().size(), 4u);
    // At 200 pixels for 100 sites each site takes 2, so runs of 10, 50, 30 and 10 sites give these
    // widths.
    const int widths[] = {20, 100, 60, 20};
    const int last[] = {9, 59, 89, 99};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(layout.Columns()[i].Width, widths[i]) << i;
        EXPECT_EQ(layout.Columns()[i].LastSite, last[i]) << i;
    }
    EXPECT_FALSE(layout.Columns()[0].Domain->IsUsed);
    // Row 0 of a domain column shows its gene, row 1 the domain itself.
    EXPECT_EQ(TBirdsEyeLayout::CellText(layout.Columns()[2], 0), "cox1");
    EXPECT_EQ(TBirdsEyeLayout::CellText(layout.Columns()[2], 1), "loop");
    EXPECT_EQ(TBirdsEyeLayout::CellHint(layout.Columns()[2], 1), "Domain: loop");
    EXPECT_EQ(TBirdsEyeLayout::CellHint(layout.Columns()[0], 0), "") << "no gene, no hint";
    // A column's right edge is exclusive: pixel 19 is the first column's last, and 200 lies just
    // past the strip.
    EXPECT_EQ(layout.ColumnAt(19), 0);
    EXPECT_EQ(layout.ColumnAt(20), 1);
    EXPECT_EQ(layout.ColumnAt(200), -1);
    // Null marks must drop the four columns left by the previous layout.
    layout.Layout(nullptr, 200);
    EXPECT_TRUE(layout.Columns().empty());
}

TEST(BirdsEyeLayout, BoxTickAndScrolling)
{
    struct TCase
    {
        int W, C, L0, Vc, Left, Width;
    };
    const TCase cases[] = {
        {500, 1001, 1, 50, 0, 25},     // at the start
        {500, 1001, 900, 50, 450, 25}, // l = round(449.55) = 450
        {500, 1001, 980, 50, 475, 25}, // moved back to end at W
        {500, 40, 1, 39, 12, 488},     // nearly everything shown: moved back
        {500, 0, 0, 0, 0, 0},          // no columns
    };
    for (const TCase &c : cases) {
        const TBirdBox box = TBirdsEyeLayout::ViewportBox(c.W, c.C, c.L0, c.Vc);
        EXPECT_EQ(box.Left, c.Left) << c.L0;
        EXPECT_EQ(box.Width, c.Width) << c.L0;
    }
    // Ten columns past the box start, at about half a pixel each, add 5.
    EXPECT_EQ(TBirdsEyeLayout::TickX(500, 1001, 900, 50, 910), 450 + 5);
    // Scrolling stays within [V, C-1-Vc] and puts the cursor within [V, C-1].
    const TBirdScroll far = TBirdsEyeLayout::ScrollTo(10000, 500, 1001, 1, 50);
    EXPECT_EQ(far.LeftCol, 1001 - 1 - 50);
    EXPECT_EQ(far.CurrentCol, 1000);
    const TBirdScroll start = TBirdsEyeLayout::ScrollTo(-50, 500, 1001, 2, 50);
    EXPECT_EQ(start.LeftCol, 2);
    EXPECT_EQ(start.CurrentCol, 2);
    const TBirdScroll middle = TBirdsEyeLayout::ScrollTo(250, 500, 1001, 1, 50);
    // Pixel 250 maps to 250 * 1001 / 500 = 500.5; the view starts half its 50 columns earlier.
    EXPECT_EQ(middle.LeftCol, 475);
    EXPECT_EQ(middle.CurrentCol, 501);
    const TBirdScroll tiny = TBirdsEyeLayout::ScrollTo(250, 500, 5, 1, 50);
    // Here C-1-Vc is 5 - 1 - 50 = -46, so the lower bound has to win.
    EXPECT_EQ(tiny.LeftCol, 1) << "a grid wider than its columns starts at the first site";
}
