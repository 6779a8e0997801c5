/*
 * Checks the CSS text that TStyleSheet produces, the limits of its font sizes and how TStyle joins
 * declarations.
 */
#include "results/StyleSheet.h"

#include "ResultsTestSupport.h"

#include <gtest/gtest.h>

// The rules are looked up by index, so inserting or moving one breaks these checks even if its
// text is unchanged.
TEST(StyleSheetTest, TwelveRulesInOrderWithTheInitialSizes)
{
    const TStyleSheet sheet;
    const QStringList css = sheet.GetCss();
    ASSERT_EQ(css.size(), 12);
    EXPECT_EQ(
        css[0],
        QStringLiteral("body {font-family: 'Open Sans';font-size: 12px;background-color: #ffffff;"
                       "margin-left: 10px;margin-right: 10px;}"));
    EXPECT_EQ(css[4], QStringLiteral("#content {text-align: justify;}"));
    EXPECT_EQ(css[5], QStringLiteral(
                          ".reference {font-size: 12px;margin: 2px 0px 2px 0px;text-indent: -1em;"
                          "padding-left: 1em;}"));
    EXPECT_EQ(css[7], QStringLiteral(".lastRow td {border-bottom: 2px solid black;}"));
    EXPECT_EQ(
        css[8],
        QStringLiteral(".figureTitle {font-weight: bold;font-family: 'Open Sans';font-size: 16px;"
                       "padding: 2px;text-align: left;}"));
    EXPECT_EQ(css[9], QStringLiteral(".note {font-size: 14px;padding: 2px;text-align: justify;}"));
    EXPECT_EQ(css[11], QStringLiteral(".preventwrap td {white-space:nowrap;}"));
}

TEST(StyleSheetTest, SizesMoveTogetherWithinSixToTwentyEight)
{
    TStyleSheet sheet;
    // Each call adds one pixel: 12 + 16 = 28, the upper limit. The next call changes nothing, and
    // the title and note stay at 4 and 2 above the base, giving 32 and 30.
    for (int i = 0; i < 16; ++i)
        sheet.IncreaseFontSize();
    EXPECT_EQ(sheet.BaseFontSize, 28);
    sheet.IncreaseFontSize();
    EXPECT_EQ(sheet.BaseFontSize, 28);
    EXPECT_EQ(sheet.ReferenceFontSize, 28);
    EXPECT_EQ(sheet.TitleFontSize, 32);
    EXPECT_EQ(sheet.NoteFontSize, 30);
    EXPECT_TRUE(sheet.GetCss()[0].contains(QStringLiteral("font-size: 28px;")));

    TStyleSheet small;
    // Six steps down from 12 reach the lower limit of 6. The title keeps its distance there too: 6
    // + 4 = 10.
    for (int i = 0; i < 6; ++i)
        small.DecreaseFontSize();
    EXPECT_EQ(small.BaseFontSize, 6);
    small.DecreaseFontSize();
    EXPECT_EQ(small.BaseFontSize, 6);
    EXPECT_EQ(small.TitleFontSize, 10);
    EXPECT_EQ(small.GetCss().size(), 12);
}

TEST(StyleSheetTest, DeclarationGetsOneFinalSemicolon)
{
    TStyle style(QStringLiteral("x"), 1);
    // One declaration comes without a semicolon and one with it. Both must end in exactly one.
    style.AddDeclaration(QStringLiteral("color: red"));
    style.AddDeclaration(QStringLiteral("margin: 0;"));
    EXPECT_EQ(style.GetText(), QStringLiteral(".x {color: red;margin: 0;}"));
}
