/*
 * Drives the output dialog as a user would, with clicks and typed keys, and checks the type and
 * the name that Prompt gives back. Prompt blocks until the dialog closes, so a test first queues
 * its steps with WhenShown and then calls Prompt, whose event loop runs them. The name is passed
 * by reference: it goes in as a proposal and comes back as the full path when a file is to be
 * saved. The first test only reads a newly created window and never prompts.
 */
#include "results/ui/WriteOutputDlg.h"
#include "results/WriteOutputChoice.h"

#include "ResultsTestSupport.h"
#include "foundation/VexaVersion.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

namespace {

// Runs AStep on the dialog once its modal loop runs; a dialog still open
// after the bound is cancelled so that a failing test cannot hang.
void WhenShown(TWriteOutputDlg &ADialog, std::function<void()> AStep)
{
    // A zero timer fires only when an event loop runs, which here is the one inside Prompt, so
    // WhenShown has to be called before Prompt. The steps capture local variables by reference, so
    // those must live until Prompt returns. With the dialog as context, the timer is dropped if
    // the dialog is destroyed.
    QTimer::singleShot(0, &ADialog, [&ADialog, AStep] {
        AStep();
        // The five seconds start only after AStep has returned, so the bound does not cut the
        // steps themselves short.
        QTimer::singleShot(5000, &ADialog, [&ADialog] {
            if (ADialog.isVisible())
                ADialog.reject();
        });
    });
}

// A dialog whose question about an ".xls" program is answered by the test. The callback holds this
// object's address, so a TDialog must stay where it was created and not be copied or moved.
struct TDialog
{
    TDialog()
    {
        Dialog.HasXlsProgram = [this] { return HasXls; };
    }
    // Read each time the dialog asks, so a test can change it after construction and before the
    // prompt.
    bool HasXls = true;
    // Declared before Dialog, so the sink exists before the dialog is built and outlives it.
    RecordingMessageSink Shown;
    TWriteOutputDlg Dialog;
};

} // namespace

TEST(WriteOutputDlgTest, WindowShowsTheChoiceItWasCreatedWith)
{
    TDialog d;
    EXPECT_EQ(d.Dialog.windowTitle(),
              WindowCaptionPrefix() + QStringLiteral(": Select Output Format"));
    EXPECT_EQ(d.Dialog.SelectOutputCBx->count(), 5);
    EXPECT_EQ(d.Dialog.SelectOutputCBx->currentText(), QStringLiteral("TXT: Text File"));
    EXPECT_TRUE(d.Dialog.DisplayOnlyBtn->isChecked());
    EXPECT_FALSE(d.Dialog.selFilename->isEnabled());
    EXPECT_EQ(d.Dialog.chosenSitesCBx->currentText(), QStringLiteral("Use all sites"));
}

TEST(WriteOutputDlgTest, SavingToAFolderGivesTheOutputPath)
{
    QTemporaryDir dir;
    TDialog d;
    WhenShown(d.Dialog, [&] {
        d.Dialog.SelectOutputCBx->setCurrentIndex(3); // CSV
        QTest::mouseClick(d.Dialog.SaveToDiskRadioBtn, Qt::LeftButton);
        EXPECT_TRUE(d.Dialog.selFilename->isEnabled());
        // The proposed "distances.meg" has already taken the extension of the CSV entry chosen
        // above.
        EXPECT_EQ(d.Dialog.selFilename->text(), QStringLiteral("distances.csv"));
        // The path is typed and not set, because QLineEdit emits textEdited for typed input but
        // not for setText.
        d.Dialog.selDirectory->clear();
        QTest::keyClicks(d.Dialog.selDirectory, dir.path());
        QTest::mouseClick(d.Dialog.OkButton, Qt::LeftButton);
    });
    QString name = QStringLiteral("distances.meg");
    EXPECT_EQ(d.Dialog.Prompt(name, false, EXNoChoice), EXCsvFile);
    EXPECT_EQ(name, dir.path() + QStringLiteral("/distances.csv"));
    EXPECT_TRUE(d.Shown.shown.isEmpty());

    // The next prompt with no name shows the previous name, folder and format.
    WhenShown(d.Dialog, [&] {
        EXPECT_EQ(d.Dialog.selFilename->text(), QStringLiteral("distances.csv"));
        EXPECT_EQ(d.Dialog.SelectOutputCBx->currentText(),
                  QStringLiteral("CSV: Comma-Separated-Values"));
        EXPECT_TRUE(d.Dialog.SaveToDiskRadioBtn->isChecked());
        QTest::mouseClick(d.Dialog.CancelButton, Qt::LeftButton);
    });
    // Cancelling returns EXNoChoice and leaves the caller's string untouched, even though the
    // window itself showed the remembered name.
    QString empty;
    EXPECT_EQ(d.Dialog.Prompt(empty, false, EXNoChoice), EXNoChoice);
    EXPECT_TRUE(empty.isEmpty());
}

TEST(WriteOutputDlgTest, BadFolderKeepsTheWindowOpenWithItsMessage)
{
    QTemporaryDir dir;
    TDialog d;
    WhenShown(d.Dialog, [&] {
        d.Dialog.selDirectory->setText(dir.filePath(QStringLiteral("missing")));
        // The typed slash makes this a user edit of the path that setText put there, and it still
        // names the same folder. The field turns red for a missing folder and black again for an
        // existing one.
        QTest::keyClick(d.Dialog.selDirectory, Qt::Key_Slash);
        EXPECT_NE(d.Dialog.selDirectory->styleSheet().indexOf(QStringLiteral("#ff0000")), -1);
        QTest::mouseClick(d.Dialog.OkButton, Qt::LeftButton);
        // A refused OK leaves the modal loop running, so the same step can correct the folder and
        // click OK again.
        EXPECT_TRUE(d.Dialog.isVisible());
        EXPECT_EQ(d.Shown.shown.value(0),
                  QStringLiteral("Please provide a valid directory for writing the results"));
        d.Dialog.selDirectory->setText(dir.path());
        QTest::keyClick(d.Dialog.selDirectory, Qt::Key_Slash);
        EXPECT_NE(d.Dialog.selDirectory->styleSheet().indexOf(QStringLiteral("black")), -1);
        QTest::mouseClick(d.Dialog.OkButton, Qt::LeftButton);
    });
    QString name = QStringLiteral("out");
    EXPECT_EQ(d.Dialog.Prompt(name, true, EXTextFile), EXTextFile);
    EXPECT_EQ(name, dir.path() + QStringLiteral("/out.txt"));
    EXPECT_FALSE(d.Dialog.SitesPanel->isVisibleTo(&d.Dialog));
}

TEST(WriteOutputDlgTest, ExistingFileIsReplacedOnlyWhenTheUserAgrees)
{
    QTemporaryDir dir;
    QFile existing(dir.filePath(QStringLiteral("old.txt")));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.close();
    for (const TQuestionAnswer answer : {TQuestionAnswer::No, TQuestionAnswer::Yes}) {
        TDialog d;
        TFixedAnswers answers(answer);
        bool openAfterOk = false;
        WhenShown(d.Dialog, [&] {
            QTest::mouseClick(d.Dialog.OkButton, Qt::LeftButton);
            // Noted right after the click, because the dialog is closed in either case once Prompt
            // returns. If it stayed open it must be cancelled here, or Prompt would wait for the
            // time limit.
            openAfterOk = d.Dialog.isVisible();
            if (openAfterOk)
                QTest::mouseClick(d.Dialog.CancelButton, Qt::LeftButton);
        });
        // The preselected text format turns "old.csv" into "old.txt", the file created above, and
        // that brings up the question.
        QString name = dir.filePath(QStringLiteral("old.csv"));
        const TExportType type = d.Dialog.Prompt(name, false, EXTextFile);
        EXPECT_EQ(answers.Asked, QStringList{QStringLiteral(
                                     "A file by this name already exists.\nWould you like to "
                                     "overwrite it?")});
        EXPECT_EQ(openAfterOk, answer == TQuestionAnswer::No);
        EXPECT_EQ(type, answer == TQuestionAnswer::Yes ? EXTextFile : EXNoChoice);
    }
}

TEST(WriteOutputDlgTest, RemovalsAndTheXlsRuleLastOnePrompt)
{
    TDialog d;
    d.HasXls = false;
    d.Dialog.RemoveExportFormat(EXTextDisplay);
    int shownEntries = 0;
    QString selected;
    WhenShown(d.Dialog, [&] {
        // Count and selection are stored while the window is open, since the list is back to 5
        // entries when Prompt returns. Without the text entry and the XLS entry 5 - 2 = 3 remain,
        // and the first of them is selected.
        shownEntries = d.Dialog.SelectOutputCBx->count();
        selected = d.Dialog.SelectOutputCBx->currentText();
        QTest::mouseClick(d.Dialog.OkButton, Qt::LeftButton);
        // XLSX display needs a spreadsheet program.
        EXPECT_EQ(d.Shown.shown.value(0),
                  QStringLiteral("Microsoft Excel appears to be not installed on this "
                                 "machine.  Please select another option."));
        QTest::mouseClick(d.Dialog.CancelButton, Qt::LeftButton);
    });
    QString name;
    EXPECT_EQ(d.Dialog.Prompt(name, false, EXNoChoice), EXNoChoice);
    EXPECT_EQ(shownEntries, 3);
    EXPECT_EQ(selected, QStringLiteral("XLSX: MS Excel workbook (2007+)"));
    EXPECT_EQ(d.Dialog.SelectOutputCBx->count(), 5);
}

TEST(WriteOutputDlgTest, SitesChoiceAndHelp)
{
    TDialog d;
    QSignalSpy help(&d.Dialog, &TWriteOutputDlg::helpRequested);
    WhenShown(d.Dialog, [&] {
        d.Dialog.chosenSitesCBx->setCurrentIndex(2);
        // The F1 key and the help button must each emit the signal once, which gives the count of
        // 2 below.
        QTest::keyClick(&d.Dialog, Qt::Key_F1);
        QTest::mouseClick(d.Dialog.HelpButton, Qt::LeftButton);
        QTest::mouseClick(d.Dialog.OkButton, Qt::LeftButton);
    });
    QString name = QStringLiteral("report");
    EXPECT_EQ(d.Dialog.Prompt(name, false, EXTextDisplay), EXTextDisplay);
    EXPECT_EQ(name, QStringLiteral("report")); // text display keeps the name
    EXPECT_TRUE(d.Dialog.GetUseUnhighlightedSites());
    EXPECT_FALSE(d.Dialog.GetUseAllSites());
    ASSERT_EQ(help.count(), 2);
    // The spy is indexed by emission first and by argument second, so both lines read the request
    // made with F1.
    EXPECT_EQ(help[0][0].toInt(), 3558);
    EXPECT_EQ(help[0][1].toString(), QStringLiteral("Display_Results_in_XL_CSV_Text.htm"));
}
