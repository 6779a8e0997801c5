/*
 * Drives the input-data and genetic-code dialogs without a user: the tests set widgets or press
 * buttons, then read the dialog result, the symbols and the messages collected in W. Where the
 * application would open an options page or a help topic, a replacement goes in through
 * SetHtmlOptionsPages or SetHelpContextHandler and records the request. Both replacements are
 * installed by free functions rather than on one dialog, so they must be taken out again before
 * the locals they refer to go away.
 */
#include "OpenDataTestSupport.h"

#include "datafiles/DataFileInfo.h"
#include "datafiles/GeneticCodeChoice.h"
#include "datafiles/InputDataOptions.h"
#include "datafiles/ui/DataFileDialogs.h"
#include "datafiles/ui/InputDataOptionsDlg.h"
#include "datafiles/ui/SelectGeneticCodeDlg.h"
#include "foundation/ErrorMessages.h"
#include "foundation/ui/MessageDialogs.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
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

    // Selecting the row is enough to switch the two groups; OK is not needed for that. The gap
    // field is then emptied on purpose, since for nucleotides a lacking gap symbol keeps the
    // dialog open.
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
    // A blank counts as no symbol at all, so the complaint is about a missing gap symbol and not
    // about an invalid one.
    dialog.GapSymEdit->setText(" ");
    dialog.OkBtnClick();
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(W.Messages, QStringList({"Please provide a gap symbol"}));

    dialog.GapSymEdit->setText("-");
    // The dialog starts on nucleotides, where "a" is itself a base and so cannot mean missing
    // data. "N", the code for an unknown base, is accepted further down, which also shows that a
    // refused dialog can be corrected and confirmed.
    dialog.MissingSymEdit->setText("a");
    dialog.OkBtnClick();
    // The message about the gap is still in the list, so only the last entry belongs to this
    // attempt.
    EXPECT_EQ(W.Messages.last(), "Invalid Missing data symbol: a");
    EXPECT_NE(dialog.result(), QDialog::Accepted);

    dialog.MissingSymEdit->setText("N");
    dialog.OkBtnClick();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

// Keeps the page request instead of opening a browser page.
class TRecordedOptionsPages : public IHtmlOptionsPages
{
public:
    // SetHtmlOptionsPages returns the handler it replaces. Keeping that pointer lets the
    // destructor put it back, so objects of this class must be destroyed in the reverse order of
    // their creation.
    TRecordedOptionsPages() : FPrevious(SetHtmlOptionsPages(this)) {}
    ~TRecordedOptionsPages() override { SetHtmlOptionsPages(FPrevious); }
    QStringList Scripts;
    bool OpenOptionsPage(const THtmlOptionsPageRequest &ARequest, QObject *,
                         std::function<void(const QStringList &)>) override
    {
        // The reply callback is dropped, so no answer ever comes back; the return value alone
        // tells the caller that the page was opened.
        Scripts << ARequest.Script;
        return true;
    }

private:
    IHtmlOptionsPages *FPrevious;
};

TEST_F(OpenDataTest, AFastaFileOpensTheInputDataOptionsOnTheTabOfItsResidues)
{
    const struct
    {
        const char *File;
        TSnTokenCode Guess;
        const char *Script;
    } cases[] = {
        {"opendata/ape_protein.fas", snProtein, "vexaSelectTab('protein_sequence_li');"},
        {"opendata/biopython_protein.fasta", snProtein, "vexaSelectTab('protein_sequence_li');"},
        {"opendata/ape_dna.fas", snNucleotide, "vexaSelectTab('nucleotide_sequence_li');"},
        {"opendata/emboss_dna.fas", snNucleotide, "vexaSelectTab('nucleotide_sequence_li');"},
    };
    TDataFileDialogs dialogs;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.File);
        const QString file = DataPath(QString::fromLatin1(c.File));
        EXPECT_EQ(GuessFastaFileDataType(file), c.Guess);
        // A new recorder for each file keeps Scripts down to the one request of this round.
        TRecordedOptionsPages pages;
        ASSERT_TRUE(dialogs.ShowInputDataOptions(std::make_shared<TDataFileInfo>(file)));
        EXPECT_EQ(pages.Scripts, QStringList{QString::fromLatin1(c.Script)});
    }
    // Nothing to go by: the page opens on its own first tab.
    EXPECT_EQ(GuessFastaFileDataType(Dir.filePath(QStringLiteral("missing.fas"))), snNoToken);
    // Two names without a single residue leave nothing to judge by, so the result is the same as
    // for a file that does not exist.
    EXPECT_EQ(GuessFastaFileDataType(WriteFile(QStringLiteral("names.fas"), ">a\n>b\n")),
              snNoToken);
    EXPECT_TRUE(InputDataOptionsPageRequest().Script.isEmpty());
    // Ambiguity codes and gaps in DNA do not make it protein; a protein rich in A, C, G and T
    // stays protein.
    EXPECT_EQ(
        GuessFastaFileDataType(WriteFile(QStringLiteral("n.fas"), ">a\nACGTNNRY--ACGTACGTAC\n")),
        snNucleotide);
    // Here 8 of the 13 residues are A, C, G or T, but L and E are no nucleotide codes. In the DNA
    // above, N, R and Y are.
    EXPECT_EQ(GuessFastaFileDataType(WriteFile(QStringLiteral("p.fas"), ">a\nMACGTLKWEACGT\n")),
              snProtein);
}

TEST(SelectGeneticCodeDlg, ShowsAndChangesTheChoice)
{
    TGeneticCodeChoice choice;
    TSelectGeneticCodeDlg dialog(choice);
    EXPECT_EQ(dialog.windowTitle(), "VX: Select Genetic Code");
    EXPECT_EQ(dialog.NamesLBx->buttons().size(), choice.Names().size());
    EXPECT_TRUE(dialog.NamesLBx->button(0)->isChecked());

    // The name is matched without regard to case, and GetCodeTableName gives back the spelling of
    // the list, not the upper-case text passed in.
    dialog.SetCodeTableName(choice.Names()[2].toUpper());
    EXPECT_TRUE(dialog.NamesLBx->button(2)->isChecked());
    EXPECT_EQ(dialog.GetCodeTableName(), choice.Names()[2]);

    // A click reaches the choice object given to the constructor at once, without OK being
    // pressed.
    dialog.NamesLBx->button(1)->click();
    EXPECT_EQ(choice.SelectedIndex(), 1);
    EXPECT_EQ(dialog.GetCodeTable(), choice.Tables()[1]);
}

// The Help button and, in the genetic-code dialog, the help key open the
// dialog's topic; when the help window cannot show it, a box says why.
TEST_F(OpenDataTest, DialogHelpOpensTheTopicOrSaysWhyNot)
{
    TGeneticCodeChoice choice;
    TInputDataOptionsDlg input;
    TSelectGeneticCodeDlg codes(choice);
    const auto helpButton = [](QDialog &ADialog) {
        return ADialog.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Help);
    };
    const auto helpKey = [](QDialog &ADialog) {
        ADialog.show();
        ADialog.activateWindow();
        // A failed ASSERT leaves only this lambda, so the key is not sent but the calling loop
        // goes on.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&ADialog));
        QTest::keyClick(&ADialog, Qt::Key_F1);
    };
    struct TCase
    {
        QDialog *Dialog;
        std::function<void(QDialog &)> Ask;
        int Context;
        QString Failure;
    };
    // The button and the F1 key word their failures differently, hence a prefix for each case.
    const QString buttonFailure = "Oh no! An error occurred when initializing the help browser: ";
    const TCase cases[] = {
        {&input, [&](QDialog &D) { helpButton(D)->click(); }, 3058, buttonFailure},
        {&codes, [&](QDialog &D) { helpButton(D)->click(); }, 3056, buttonFailure},
        {&codes, helpKey, 3056, "Oh no! Failed to initialize the help browser: "},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Context);
        EXPECT_TRUE(helpButton(*c.Dialog)->isEnabled());
        std::vector<int> opened;
        // The handler holds a reference to opened, which lives for one round only; it is replaced
        // below before the round ends.
        SetHelpContextHandler([&opened](int AContext) { opened.push_back(AContext); });
        c.Ask(*c.Dialog);
        EXPECT_EQ(opened, std::vector<int>({c.Context}));
        EXPECT_TRUE(W.Messages.isEmpty());

        // An exception from the handler must end in a message box made of the prefix and the
        // exception text, and must not leave the dialog's event handling.
        SetHelpContextHandler([](int) { throw EVexaError("no display"); });
        c.Ask(*c.Dialog);
        ASSERT_EQ(W.Messages.size(), 1);
        // Taking the message out empties the list again, so the next size check counts only the
        // next failure.
        EXPECT_EQ(W.Messages.takeLast(), c.Failure + "no display");

        // Having no handler is a failure too. Only the prefix is checked here, and the next round
        // or test starts with no handler of this test left behind.
        SetHelpContextHandler(nullptr);
        c.Ask(*c.Dialog);
        ASSERT_EQ(W.Messages.size(), 1);
        EXPECT_TRUE(W.Messages.takeLast().startsWith(c.Failure));
    }
}
