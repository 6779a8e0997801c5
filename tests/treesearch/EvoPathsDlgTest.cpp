// The evolutionary-paths dialog under the offscreen platform.
#include "treesearch/ui/EvoPathsDlg.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

TEST(EvoPathsDlg, ButtonsRefuseABadLimitAndCloseWithTheirResult)
{
    TEvoPathsDlg dialog;
    EXPECT_EQ(dialog.windowTitle(),
              QStringLiteral("Current site has many possible evolutionary paths"));
    EXPECT_EQ(dialog.NumPathsEdit()->text(), QStringLiteral("1000"));
    EXPECT_TRUE(dialog.AskAgainBox()->isChecked());
    EXPECT_EQ(dialog.CountLabel()->text(), QStringLiteral("30"));
    dialog.SetMaxPaths(50000000);
    EXPECT_EQ(dialog.NumPathsEdit()->text(), QStringLiteral("50000000"));
    // A child widget counts as visible only while its window is shown, so the checks on the label
    // and the dialog below need this call first.
    dialog.show();
    // With an empty limit, Continue must show the warning, leave the dialog open and record no
    // answer.
    dialog.NumPathsEdit()->setText(QString());
    dialog.ContinueBtn()->click();
    EXPECT_TRUE(dialog.InvalidPathsLabel()->isVisible());
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.Answer(), TEvoPathsAnswer::None);
    dialog.NumPathsEdit()->setText(QStringLiteral("2500"));
    dialog.AskAgainBox()->setChecked(false);
    // Skipping also closes with AbortResult, yet the limit and the check box typed in beforehand
    // are still taken over.
    dialog.SkipBtn()->click();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), TEvoPathsDlg::AbortResult);
    EXPECT_EQ(dialog.Answer(), TEvoPathsAnswer::NextSite);
    EXPECT_EQ(dialog.MaxPaths(), 2500);
    EXPECT_FALSE(dialog.AskAgain());
}

TEST(EvoPathsDlg, CountdownContinuesWithTheLimitHeld)
{
    TEvoPathsDlg dialog;
    dialog.SetMaxPaths(400);
    dialog.show();
    // The handler is called directly and no event loop runs, so the count is exact: 30 ticks take
    // the label from 30 to 0 with the dialog still open, and the 31st accepts it.
    for (int i = 0; i < 30; ++i)
        dialog.Timer1Timer();
    EXPECT_EQ(dialog.CountLabel()->text(), QStringLiteral("0"));
    EXPECT_TRUE(dialog.isVisible());
    dialog.Timer1Timer();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.Answer(), TEvoPathsAnswer::Continue);
    EXPECT_EQ(dialog.MaxPaths(), 400);
    EXPECT_TRUE(dialog.AskAgain());
}
