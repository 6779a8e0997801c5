#include "OpenDataTestSupport.h"

#include "datafiles/GeneticCodeChoice.h"
#include "datafiles/ui/InputDataOptionsDlg.h"
#include "datafiles/ui/SelectGeneticCodeDlg.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QLineEdit>
#include <QListWidget>
#include <gtest/gtest.h>

TEST_F(OpenDataTest, InputDataDialogFollowsTheDataType)
{
    TInputDataOptionsDlg dialog;
    EXPECT_EQ(dialog.windowTitle(), "VX: Input Data");
    EXPECT_EQ(dialog.GetDataType(), snNucleotide);
    EXPECT_EQ(dialog.GetMissingSym(), '?');
    EXPECT_EQ(dialog.GetGapSym(), '-');
    EXPECT_EQ(dialog.GetIdenticalSym(), '.');
    EXPECT_FALSE(dialog.MatrixRdGp->isEnabled());
    EXPECT_TRUE(dialog.AmbigousDataGroupBx->isEnabled());

    dialog.DataTypeLBx->setCurrentRow(2); // "Pairwise Distance"
    EXPECT_EQ(dialog.GetDataType(), snDistance);
    EXPECT_TRUE(dialog.MatrixRdGp->isEnabled());
    EXPECT_FALSE(dialog.AmbigousDataGroupBx->isEnabled());
    dialog.GapSymEdit->clear();
    dialog.OkBtnClick();
    EXPECT_EQ(dialog.result(), QDialog::Accepted); // distances need no symbols
    EXPECT_TRUE(W.Messages.isEmpty());
}

TEST_F(OpenDataTest, InputDataDialogStaysOpenOnABadSymbol)
{
    TInputDataOptionsDlg dialog;
    dialog.GapSymEdit->setText(" ");
    dialog.OkBtnClick();
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(W.Messages, QStringList({"Please provide a gap symbol"}));

    dialog.GapSymEdit->setText("-");
    dialog.MissingSymEdit->setText("a");
    dialog.OkBtnClick();
    EXPECT_EQ(W.Messages.last(), "Invalid Missing data symbol: a");
    EXPECT_NE(dialog.result(), QDialog::Accepted);

    dialog.MissingSymEdit->setText("N");
    dialog.OkBtnClick();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST(SelectGeneticCodeDlg, ShowsAndChangesTheChoice)
{
    TGeneticCodeChoice choice;
    TSelectGeneticCodeDlg dialog(choice);
    EXPECT_EQ(dialog.windowTitle(), "VX: Select Genetic Code");
    EXPECT_EQ(dialog.NamesLBx->buttons().size(), choice.Names().size());
    EXPECT_TRUE(dialog.NamesLBx->button(0)->isChecked());

    dialog.SetCodeTableName(choice.Names()[2].toUpper());
    EXPECT_TRUE(dialog.NamesLBx->button(2)->isChecked());
    EXPECT_EQ(dialog.GetCodeTableName(), choice.Names()[2]);

    dialog.NamesLBx->button(1)->click();
    EXPECT_EQ(choice.SelectedIndex(), 1);
    EXPECT_EQ(dialog.GetCodeTable(), choice.Tables()[1]);
}
