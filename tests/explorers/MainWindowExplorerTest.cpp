// Opening a data file in the real main window shows it in the explorer.
#include "app/EmbeddedBrowser.h"
#include "app/HelpFiles.h"
#include "app/ui/ProtoDataTypeDlg.h"
#include "app/ui/VexaForm.h"
#include "datafiles/ui/InputDataOptionsDlg.h"
#include "datamodel/InputSeqData.h"
#include "explorers/SeqGridModel.h"
#include "explorers/ui/DistDataExplorer.h"
#include "explorers/ui/SeqDataExplorer.h"
#include "explorers/ui/SeqDataExplorerWindows.h"
#include "explorers/ui/SeqGridView.h"
#include "foundation/PrivateFolder.h"
#include "foundation/ProgramFlags.h"
#include "foundation/UserQuestions.h"

#include "../foundation/ScopedConfigFolder.h"
#include "MainWindowTestSupport.h"
#include "RecordingMessageSink.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

// One explorer pointer serves the whole test, from the first showing to the close of the data, so
// hiding must keep the object alive for the second showing.
TEST(MainWindowExplorer, OpeningAFastaFileShowsTheExplorer)
{
    // Locals are destroyed in reverse order, so if an ASSERT leaves early the window goes first,
    // then the explorers, the questions and the message sink, and the configuration folder last.
    ScopedConfigFolder config;
    config.Set("HOME", config.Path("home"));
    RecordingMessageSink sink;
    TNoToEverything questions;
    TSeqDataExplorerWindows explorers;
    explorers.Install();
    auto window = ShowMainWindowForAnalysis();
    ASSERT_TRUE(window);
    // The helper ends with a click on Analyze; a new window starts in the prototyper mode, so a
    // false flag here shows that the click was handled.
    ASSERT_FALSE(IsPrototyper);
    EXPECT_EQ(explorers.SeqDataExplorer(), nullptr)
        << "the prototyper's template makes no explorer";

    // The timer must run before the file is opened, since a dialog may hold that call in its own
    // event loop. Two answers are due, Analyze and then the data type; without a dialog the timer
    // gives up after some 500 ticks of 20 ms, about ten seconds.
    AnswerModals(2);
    const QString fasta = QStringLiteral(VEXA_TEST_DATA_DIR "/export/seq_fasta.fas");
    window->State().OpenFileByExtension(fasta, ".fas", 2);
    QDeadlineTimer deadline(10000);
    // qWait handles events between the looks, so the timer that answers the dialogs keeps firing.
    // After ten seconds the loop ends anyway and the assertion below prints what the sink caught.
    while (!explorers.SeqDataExplorer() && !deadline.hasExpired())
        QTest::qWait(20);
    TV_SeqDataExplorer *explorer = explorers.SeqDataExplorer();
    ASSERT_NE(explorer, nullptr) << sink.shown.join('\n').toStdString();
    EXPECT_TRUE(explorer->isVisible());
    EXPECT_EQ(explorer->windowTitle().endsWith("Sequence Data Explorer (seq_fasta.fas)"), true)
        << explorer->windowTitle().toStdString();
    EXPECT_EQ(explorer->Model().TaxaCount(), D_InputSeqData->NoOfTaxa);
    // Column 0 holds the names and row 0 the header, so this is the first taxon, shown with its
    // number.
    EXPECT_EQ(explorer->Model().Cell(0, 1).Text, "1. Homo sapiens");
    EXPECT_EQ(explorer->StatusPanelText(1), "Highlighted: None");
    // "Explore Active Data" brings a hidden explorer back.
    explorer->hide();
    window->Action("ExploreDataAction")->trigger();
    EXPECT_TRUE(explorer->isVisible());
    EXPECT_TRUE(sink.shown.isEmpty()) << sink.shown.join('\n').toStdString();
    // Closing the data frees the explorer.
    window->State().FreeActiveData();
    EXPECT_EQ(explorers.SeqDataExplorer(), nullptr);
    window.reset();
    IsPrototyper = false;
}

// A distance file opened from the main window shows the distance data
// explorer, which "Explore Active Data" brings back after it was closed.
TEST(MainWindowExplorer, OpeningADistanceFileShowsTheDistanceExplorer)
{
    ScopedConfigFolder config;
    config.Set("HOME", config.Path("home"));
    RecordingMessageSink sink;
    TNoToEverything questions;
    TSeqDataExplorerWindows explorers;
    explorers.Install();
    auto window = ShowMainWindowForAnalysis();
    ASSERT_TRUE(window);
    // No dialog is answered and nothing is waited for here: the explorer must stand when this call
    // returns.
    window->State().OpenFileByExtension(
        QStringLiteral(VEXA_TEST_DATA_DIR "/distexplorer/woodmouse_k80.vex"), ".vex", 2);
    TV_DistDataExplorer *explorer = explorers.DistDataExplorer();
    ASSERT_NE(explorer, nullptr) << sink.shown.join('\n').toStdString();
    EXPECT_TRUE(explorer->isVisible());
    EXPECT_TRUE(explorer->windowTitle().endsWith("Distance Data Explorer (woodmouse_k80.vex)"));
    // close() may only hide the window, as the same pointer is used again after the command.
    explorer->close();
    window->Action("ExploreDataAction")->trigger();
    EXPECT_TRUE(explorer->isVisible());
    EXPECT_TRUE(sink.shown.isEmpty()) << sink.shown.join('\n').toStdString();
    window->State().FreeActiveData();
    EXPECT_EQ(explorers.DistDataExplorer(), nullptr);
    window.reset();
    IsPrototyper = false;
}

namespace {

// The help window as the program has it: the pages it was asked to show.
struct TRecordingBrowser : IEmbeddedBrowser
{
    QStringList Pages;
    void Prepare() override {}
    void Initialize() override {}
    void ShowHelpPage(const QString &APath) override { Pages << APath; }
    void Finish() override {}
};

} // namespace

// A file named on the command line while the prototyper mode runs: the window
// goes to the analysis mode with Close Data, Analyze keeps the data, the
// explorer's help keys open the program's help window at the topic, and
// quitting ends the explorer and every other window.
TEST(MainWindowExplorer, ACommandLineFileIsAnalysedHelpStaysInTheProgramAndQuitEndsAll)
{
    ScopedConfigFolder config;
    config.Set("HOME", config.Path("home"));
    RecordingMessageSink sink;
    TNoToEverything questions;
    TSeqDataExplorerWindows explorers;
    explorers.Install();
    // The main window gets the address of this object, so it is declared before the window and
    // destroyed after it.
    TRecordingBrowser browser;
    IsPrototyper = false;
    IsDeveloper = false;
    const QString index = GetPrivateFile(QLatin1String(HelpIndexName), false);
    QDir().mkpath(QFileInfo(index).path());
    QFile page(index);
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.write("<html></html>");
    page.close();
    // ShowMainWindowForAnalysis would click Analyze, and this test must begin in the prototyper
    // mode, so the window is built by hand.
    TVexaForm::TOptions options;
    options.StartUpdateTimer = false;
    options.StartUnpackThreads = false;
    options.CopyExampleFiles = false;
    auto window = std::make_unique<TVexaForm>(options);
    window->SetEmbeddedBrowser(&browser);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    ASSERT_TRUE(IsPrototyper);

    window->SetCommandLine({QStringLiteral(VEXA_TEST_DATA_DIR "/nexus/ape_dna_sequential.nex")});
    window->ProcessCommandLine();
    EXPECT_FALSE(IsPrototyper) << "the file is for analysis";
    TV_SeqDataExplorer *explorer = explorers.SeqDataExplorer();
    ASSERT_NE(explorer, nullptr) << sink.shown.join('\n').toStdString();
    EXPECT_TRUE(window->CloseDataBtn()->isVisible());
    EXPECT_TRUE(window->Action("CloseDataAction")->isEnabled());
    QTest::mouseClick(window->AnalyzeBtn(), Qt::LeftButton);
    EXPECT_EQ(explorers.SeqDataExplorer(), explorer) << "Analyze keeps the data";
    EXPECT_TRUE(window->State().HasUserData());

    explorer->Action(QStringLiteral("ShowHelpAction"))->trigger();
    explorer->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(explorer));
    QTest::keyClick(explorer, Qt::Key_F1);
    // One page from the action and one from F1; the fixed size also keeps the loop below from
    // passing on an empty list.
    ASSERT_EQ(browser.Pages.size(), 2) << sink.shown.join('\n').toStdString();
    for (const QString &shown : browser.Pages)
        EXPECT_EQ(shown.toStdString(),
                  ContextHelpPath(QStringLiteral("Sequence_Data_Explorer.htm")).toStdString());

    // This window has no parent, so destroying the main window would not hide it: only the quit
    // itself can.
    QWidget other;
    other.setWindowTitle(QStringLiteral("another window of the program"));
    other.show();
    // The default answer is No, which would refuse the quit; Yes is set only now so that earlier
    // questions still get No.
    questions.CheckBoxAnswer = TQuestionAnswer::Yes;
    EXPECT_TRUE(window->close());
    EXPECT_EQ(explorers.SeqDataExplorer(), nullptr);
    EXPECT_FALSE(other.isVisible());
    window.reset();
    IsPrototyper = false;
}
