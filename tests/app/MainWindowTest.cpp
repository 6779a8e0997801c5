// The main window under the offscreen platform (and under Xvfb): QTest drives
// the mode buttons, the toolbar popups, the notice, opening, dropping and closing.
#include "app/UpdateThread.h"
#include "app/ui/AboutBox.h"
#include "app/ui/Bd3MenuStyle.h"
#include "app/ui/PictureImages.h"
#include "app/ui/ProtoDataTypeDlg.h"
#include "app/ui/UpdatesDlg.h"
#include "app/ui/VexaForm.h"
#include "app/ui/VexaProgram.h"
#include "datafiles/ui/InputDataOptionsDlg.h"
#include "datamodel/AnalysisInfo.h"
#include "datamodel/InputSeqData.h"
#include "datamodel/TreeList.h"
#include "foundation/PrivateFolder.h"
#include "foundation/ProgramFlags.h"
#include "foundation/RuntimeProgress.h"
#include "foundation/UserQuestions.h"
#include "foundation/VexaThread.h"
#include "foundation/VexaVersion.h"
#include "foundation/YesNoSettings.h"
#include "foundation/ui/PlainText.h"
#include "foundation/ui/RuntimeProgressDlg.h"
#include "launch/AnalysisPrefModel.h"
#include "launch/ui/AnalysisPrefDlg.h"
#include "results/AnalysisSummary.h"
#include "results/ui/WriteOutputDlg.h"
#include "treewindows/ui/TreeViewForm.h"

#include "../foundation/ScopedConfigFolder.h"
#include "LocalHttpServer.h"
#include "MainWindowTestSupport.h"
#include "RecordingMessageSink.h"
#include "TestFiles.h"

#include <QApplication>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QDropEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>

#include <deque>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Both pixmaps go through QImage because QPixmap has no pixel comparison of its own. QImage's ==
// also compares the format, so both sides are converted to ARGB32 first; otherwise equal pictures
// held in different formats would count as different. Images of different sizes are unequal.
bool SamePicture(const QPixmap &A, const QPixmap &B)
{
    return A.toImage().convertToFormat(QImage::Format_ARGB32) ==
           B.toImage().convertToFormat(QImage::Format_ARGB32);
}

// Checks the state right after construction, before a test touches the window: prototype mode, the
// nucleotide template as active data, the notice on screen and no message shown. The later tests
// take this as their starting point, and most leave it through ToAnalysisMode().
TEST_F(MainWindow, StartsInThePrototypeModeWithTheTemplateAndTheNotice)
{
    // IsPrototyper is a program-wide flag, not a member of the window, so the tests read it
    // directly and it outlives the window that set it.
    EXPECT_TRUE(IsPrototyper);
    EXPECT_TRUE(Window->State().DataFileName().endsWith("nuc.vex"));
    ASSERT_NE(Window->NoticeWindow(), nullptr);
    EXPECT_TRUE(Window->NoticeWindow()->isVisible());
    // The notice asks for the Analyze button: it must leave it free to click.
    const QRect analyze(Window->AnalyzeBtn()->mapToGlobal(QPoint(0, 0)),
                        Window->AnalyzeBtn()->size());
    // frameGeometry() is in screen coordinates and includes the window frame, which is why the
    // button's rectangle was mapped to global coordinates before the two are compared.
    EXPECT_FALSE(Window->NoticeWindow()->frameGeometry().intersects(analyze));
    // The picture numbers used through these tests: 0 is Analyze while prototyping, 2 is Analyze
    // at rest in analysis mode, 1 is the same button with the pointer over it, and 5 is Prototype
    // while prototyping.
    EXPECT_TRUE(SamePicture(Window->AnalyzeBtn()->pixmap(), RunModePicture(0)));
    EXPECT_TRUE(SamePicture(Window->PrototypeBtn()->pixmap(), RunModePicture(5)));
    EXPECT_FALSE(Window->RecentFilesMenu()->menuAction()->isVisible());
    EXPECT_EQ(Window->windowTitle(), ProductFullName());
    EXPECT_TRUE(Sink.shown.isEmpty()) << Sink.shown.join('\n').toStdString();
}

// In prototype mode, images 1 (Data) and 11 (Diagnose) answer a click with a message instead of a
// popup, while image 0 still opens one, though a different popup from the one used for analysis.
TEST_F(MainWindow, DataAndDiagnoseRefuseInThePrototypeModeAndTurnGrey)
{
    for (int index : {1, 11}) {
        QTest::mouseClick(Window->TopToolbarImage(index), Qt::LeftButton);
        // Taking the pointer off the image brings back its resting picture; the grey pictures
        // compared below are resting ones, not hovered ones.
        Leave(Window->TopToolbarImage(index));
    }
    // An ASSERT, because the next two checks index into the list and must not run when a message
    // is missing.
    ASSERT_EQ(Sink.shown.size(), 2);
    EXPECT_EQ(Sink.shown[0], "Data menu not available in PROTOTYPE mode. To unlock this feature, "
                             "click the ANALYZE button");
    EXPECT_EQ(
        Sink.shown[1],
        "Mutation Diagnosis utility is not available in PROTOTYPE mode. Click the ANALYZE button "
        "to unlock this feature");
    EXPECT_FALSE(Window->Popup(TMainPopup::Data)->isVisible());
    EXPECT_FALSE(Window->Popup(TMainPopup::Diagnose)->isVisible());
    EXPECT_TRUE(SamePicture(Window->TopToolbarImage(1)->pixmap(),
                            TopToolbarPicture("Data", 72, TPictureLook::Gray)));
    EXPECT_TRUE(SamePicture(Window->TopToolbarImage(11)->pixmap(),
                            TopToolbarPicture("Diagnose", 78, TPictureLook::Gray)));
    // The Align button opens the prototyper's aligner popup.
    QTest::mouseClick(Window->TopToolbarImage(0), Qt::LeftButton);
    EXPECT_TRUE(Window->Popup(TMainPopup::AlignProto)->isVisible());
    // Closes the popup so that it is not still open when the window is torn down.
    Window->HidePopupMenus();
}

// Walks through the mode changes in one window: prototype to analysis, back to prototype with a
// chosen data type, to analysis again, and then a cancelled return. Mode flag, active data, button
// pictures and the recent files menu have to change together.
TEST_F(MainWindow, AnalyzeAndPrototypeButtonsSwitchModes)
{
    ToAnalysisMode();
    EXPECT_FALSE(Window->State().HasActiveData()) << "the template is dropped";
    EXPECT_FALSE(Window->NoticeWindow()->isVisible());
    EXPECT_TRUE(SamePicture(Window->AnalyzeBtn()->pixmap(), RunModePicture(2)));
    EXPECT_TRUE(SamePicture(Window->TopToolbarImage(1)->pixmap(),
                            TopToolbarPicture("Data", 72, TPictureLook::Default)));
    EXPECT_TRUE(Window->RecentFilesMenu()->menuAction()->isVisible());
    // Back to prototyping with the protein template.
    AnswerNextModal([](QWidget *AModal) {
        auto *dialog = qobject_cast<TProtoDataTypeDlg *>(AModal);
        ASSERT_NE(dialog, nullptr);
        // Index 2 is "Protein (Amino Acid)" in the combo box, which is why snProtein and prot.vex
        // are expected after the click.
        dialog->DataTypeComboBox()->setCurrentIndex(2);
        QTest::mouseClick(dialog->Image1(), Qt::LeftButton);
    });
    // The click does not return until the data type dialog is closed, so the answer has to be
    // arranged before it, and the new mode can be checked straight after it.
    QTest::mouseClick(Window->PrototypeBtn(), Qt::LeftButton);
    EXPECT_TRUE(IsPrototyper);
    EXPECT_EQ(Window->State().DataType, snProtein);
    EXPECT_TRUE(Window->State().DataFileName().endsWith("prot.vex"));
    EXPECT_TRUE(SamePicture(Window->PrototypeBtn()->pixmap(), RunModePicture(5)));
    // Cancelling the data-type dialog leaves the analysis mode, and the Analyze button shows it on
    // leaving.
    ToAnalysisMode();
    AnswerNextModal([](QWidget *AModal) { static_cast<QDialog *>(AModal)->reject(); });
    QTest::mouseClick(Window->PrototypeBtn(), Qt::LeftButton);
    EXPECT_FALSE(IsPrototyper);
    // The enter event is sent by hand, so the hover picture does not depend on where a real
    // pointer is. The three points are the local, window and global positions.
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QApplication::sendEvent(Window->AnalyzeBtn(), &enter);
    EXPECT_TRUE(SamePicture(Window->AnalyzeBtn()->pixmap(), RunModePicture(1)));
    Leave(Window->AnalyzeBtn());
    EXPECT_TRUE(SamePicture(Window->AnalyzeBtn()->pixmap(), RunModePicture(2)));
}

// Goes through the twelve toolbar images in analysis mode, then the preferences popup at the
// bottom, and ends with the refusal of a likelihood tree while another is being calculated.
TEST_F(MainWindow, ToolbarPopupsOpenAndASecondClickClosesThem)
{
    ToAnalysisMode();
    for (int index = 0; index < 12; ++index) {
        QTest::mouseClick(Window->TopToolbarImage(index), Qt::LeftButton);
        QMenu *open = nullptr;
        // The open popup is found by looking for a visible one instead of by the image's index,
        // because the popup behind an image can depend on the mode, as with Align.
        for (int p = 0; p < MainPopupCount; ++p)
            if (Window->Popup(TMainPopup(p))->isVisible())
                open = Window->Popup(TMainPopup(p));
        ASSERT_NE(open, nullptr) << index;
        EXPECT_FALSE(open->actions().isEmpty()) << index;
        EXPECT_EQ(open->style(), MenuStyle()) << "every popup is drawn by the menu style";
        // Besides testing the toggle, this leaves no popup of this round visible, so the search in
        // the next round cannot pick up an old one.
        QTest::mouseClick(Window->TopToolbarImage(index), Qt::LeftButton);
        EXPECT_FALSE(open->isVisible()) << index;
    }
    QTest::mouseClick(Window->BottomButton("PreferencesBtn"), Qt::LeftButton);
    QMenu *preferences = Window->Popup(TMainPopup::Preferences);
    EXPECT_TRUE(preferences->isVisible());
    QStringList captions;
    for (QAction *action : preferences->actions())
        captions << action->text();
    // The popup's captions are compared with the setting's own text constant, so the menu row and
    // the stored setting have to keep the same wording.
    EXPECT_TRUE(captions.contains(TYesNoSettings::PrototyperNoticeText))
        << captions.join('\n').toStdString();
    EXPECT_TRUE(captions.contains("Main Form: Don't ask for confirmation that I want to exit."));
    // Resizing closes it.
    Window->resize(Window->width() + 20, Window->height());
    EXPECT_FALSE(preferences->isVisible());
    // A likelihood tree while a multithreaded calculation runs is refused before any question.
    Window->State().MultithreadedCalcIsRunning = true;
    Window->Action("ConstructMLTreeAction")->trigger();
    // Reset before the message is checked, so the hand-set flag is gone even when the expectation
    // fails and cannot affect how the window closes.
    Window->State().MultithreadedCalcIsRunning = false;
    EXPECT_TRUE(Sink.shown.last().startsWith(
        "A multi-threaded Maxmimum Likelihood analysis is already running"));
}

// Hiding one image moves those to its right by one step of 71 pixels, and showing it again
// restores the positions. The images are found by index and the popup row by its caption.
TEST_F(MainWindow, UntickingAToolbarImageClosesTheGap)
{
    const int userTreeLeft = Window->TopToolbarImage(6)->x();
    const int phylogenyLeft = Window->TopToolbarImage(5)->x();
    EXPECT_EQ(userTreeLeft - phylogenyLeft, 71);
    EXPECT_EQ(Window->TopToolbarImage(0)->x(), 11);
    QAction *phylogeny = nullptr;
    for (QAction *action : Window->Popup(TMainPopup::Toolbar)->actions())
        if (action->text() == "Phylogeny")
            phylogeny = action;
    ASSERT_NE(phylogeny, nullptr);
    EXPECT_TRUE(phylogeny->isChecked());
    // trigger() on a checkable action flips the check mark and runs its handler, just as a user's
    // click on the row would.
    phylogeny->trigger();
    EXPECT_FALSE(Window->TopToolbarImage(5)->isVisible());
    EXPECT_EQ(Window->TopToolbarImage(6)->x(), phylogenyLeft);
    // Image 0 starts at 11 and takes 77, so image 1 starts at 88. Ten steps of 71 put image 11 at
    // 798, and the one hidden image brings it back to 727.
    EXPECT_EQ(Window->TopToolbarImage(11)->x(), 11 + 77 + 71 * 10 - 71)
        << "the end images are 78 wide";
    phylogeny->trigger();
    EXPECT_EQ(Window->TopToolbarImage(6)->x(), userTreeLeft);
}

// Opens a NEXUS file and then a FASTA file over it. The FASTA route has three stops in a fixed
// order: how to open the file, whether to replace the active data, and the input data options.
TEST_F(MainWindow, OpensAFastaAndANexusFile)
{
    ToAnalysisMode();
    OpenNexus();
    EXPECT_EQ(Window->State().GetDataKindName(), "nucleotide");
    EXPECT_TRUE(Window->CloseDataBtn()->isVisible());
    // FASTA: "Analyze", then replacing the NEXUS data, then the input-data options.
    Questions.Answers = {TQuestionAnswer::Yes};
    AnswerNextModal([](QWidget *AModal) {
        auto *box = qobject_cast<QMessageBox *>(AModal);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->text(), "How would you like to open this fasta file?");
        // "Analyze" is matched by its caption, since it is not one of the message box's standard
        // buttons that could be asked for by role.
        for (QAbstractButton *button : box->buttons())
            if (button->text() == "Analyze")
                button->click();
    });
    const QString fasta = Fixture("export/seq_fasta.fas");
    // Returns after the first two questions are answered. The open is not finished then: the
    // options dialog appears later, from the event loop.
    Window->State().OpenFileByExtension(fasta, ".fas", 2);
    EXPECT_TRUE(Questions.Asked.last().startsWith(
        "A file is already activated for analysis. Would you like to use another?"));
    // Arranged only now because the options dialog opens after the call above has returned; the
    // wait below runs the event loop in which the dialog appears and is accepted.
    AnswerNextModal([](QWidget *AModal) {
        auto *dialog = qobject_cast<TInputDataOptionsDlg *>(AModal);
        ASSERT_NE(dialog, nullptr);
        // Row 0 is the nucleotide choice, which the data type check at the end relies on.
        dialog->DataTypeLBx->setCurrentRow(0);
        dialog->accept();
    });
    EXPECT_TRUE(WaitUntil([&] { return Window->State().DataFileName() == fasta; }))
        << Sink.shown.join('\n').toStdString();
    EXPECT_EQ(Window->State().DataType, snNucleotide);
}

// Plays a file drop by sending the events directly to the window, first with a good NEXUS file and
// then with a broken one over the open data.
TEST_F(MainWindow, ADroppedFileOpensAndABadOneIsReported)
{
    ToAnalysisMode();
    auto drop = [this](const QString &AFile) {
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(AFile)});
        // A drop is delivered to a widget only after it has accepted the drag entering it, so the
        // pair is sent in the order a real drag would produce.
        QDragEnterEvent enter(QPoint(50, 200), Qt::CopyAction, &mime, Qt::LeftButton,
                              Qt::NoModifier);
        QApplication::sendEvent(Window.get(), &enter);
        QDropEvent event(QPointF(50, 200), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        // sendEvent() handles the event before it returns, so the mime data on the lambda's stack
        // lives long enough for both events.
        QApplication::sendEvent(Window.get(), &event);
        // Gives work that the drop queued time to run before the caller looks at the result.
        QTest::qWait(50);
    };
    drop(Fixture("nexus/ape_dna_interleaved.nex"));
    EXPECT_TRUE(Window->State().DataFileName().endsWith("ape_dna_interleaved.nex"));
    // A damaged file: the message, and the data open before stays.
    QTemporaryDir dir;
    const QString bad = dir.filePath("damaged.nex");
    // The header promises 3 taxa of 4 sites, but the matrix holds one taxon with two sites and is
    // not ended, so the reader has to reject it.
    WriteFileBytes(bad, "#NEXUS\nbegin data; dimensions ntax=3 nchar=4; matrix a AC\n");
    Questions.Answers = {TQuestionAnswer::Yes};
    // Compares against the count before the drop, so messages shown earlier in the test cannot
    // satisfy the check.
    const int before = Sink.shown.size();
    drop(bad);
    EXPECT_GT(Sink.shown.size(), before);
    EXPECT_TRUE(Window->isVisible());
}

// close() returns false when the close event is ignored, which is how No shows up here. The same
// window is then closed with Yes, proving that the refusal left it in a usable state.
TEST_F(MainWindow, ClosingWithDataAsksAndNoKeepsTheWindow)
{
    ToAnalysisMode();
    OpenNexus();
    Questions.Answers = {TQuestionAnswer::No};
    EXPECT_FALSE(Window->close());
    EXPECT_TRUE(Window->isVisible());
    EXPECT_TRUE(Window->State().HasActiveData());
    Questions.Answers = {TQuestionAnswer::Yes};
    EXPECT_TRUE(Window->close());
    EXPECT_FALSE(Window->State().HasActiveData());
}

// The settings file as another program reads it: Python's configparser with
// "=" as the only delimiter (the keys hold colons).
TEST_F(MainWindow, TheFirstScreenFitsTheNoticeStaysAndEveryBoxHasAWayOut)
{
    // availableGeometry() leaves out panels and docks, so it is the space a window can really use,
    // which may be less than the whole screen.
    const QRect room = Window->screen()->availableGeometry();
    // The smaller limit wins: with 1920 pixels available the window may be up to 1040 wide, with
    // 800 available it must stay within 800.
    EXPECT_LE(Window->width(), std::min(1040, room.width()));
    EXPECT_LE(Window->minimumWidth(), room.width());
    // A window manager moves the window as it maps it: the notice goes along.
    ASSERT_TRUE(Window->NoticeWindow()->isVisible());
    // Three pixels left and five down, so a notice that stayed behind would no longer share the
    // window's right edge.
    Window->move(Window->pos() + QPoint(-3, 5));
    QTest::qWait(50);
    EXPECT_TRUE(Window->NoticeWindow()->isVisible());
    EXPECT_EQ(Window->NoticeWindow()->frameGeometry().right(), Window->frameGeometry().right());

    // The about box has an OK button, the citation a Close button.
    AnswerNextModal([](QWidget *AModal) {
        auto *ok = AModal->findChild<QPushButton *>("OKButton");
        ASSERT_NE(ok, nullptr);
        EXPECT_EQ(ok->text(), "OK");
        ok->click();
    });
    // exec() blocks until OK is clicked, so the answer had to be arranged first. Accepted shows
    // that the button ended the dialog as a confirmation and not as a dismissal.
    EXPECT_EQ(Window->AboutBox()->exec(), QDialog::Accepted);
    bool closed = false;
    AnswerNextModal([&](QWidget *AModal) {
        auto *buttons = AModal->findChild<QDialogButtonBox *>();
        ASSERT_NE(buttons, nullptr);
        ASSERT_NE(buttons->button(QDialogButtonBox::Close), nullptr);
        buttons->button(QDialogButtonBox::Close)->click();
        closed = true;
    });
    QTest::mouseClick(Window->BottomButton("CitationBtn"), Qt::LeftButton);
    // Waits for both conditions, because the flag is set inside the answer, possibly before the
    // citation window has finished leaving its modal state.
    EXPECT_TRUE(WaitUntil([&] { return closed && !QApplication::activeModalWidget(); }));
}

// Closing the main window in prototype mode has to take down an unrelated top-level window too,
// not just its own children.
TEST_F(MainWindow, QuittingInThePrototypeModeEndsEveryWindow)
{
    ASSERT_TRUE(IsPrototyper);
    QWidget other;
    other.show();
    // The other window must really be on screen first; otherwise finding it hidden at the end
    // would prove nothing.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
    EXPECT_TRUE(Window->close());
    EXPECT_FALSE(other.isVisible());
    EXPECT_FALSE(Window->State().HasActiveData()) << "the template goes with the window";
}

// A tree explorer whose "Save Session?" is answered Cancel stops the quit:
// the main window, the data and the windows that ask nothing stay. Once it
// lets go, every window goes.
TEST_F(MainWindow, CancelInATreeWindowCancelsTheWholeQuit)
{
    ToAnalysisMode();
    OpenNexus();
    // It has no parent, so it counts as a separate top-level window and closes only if the quit
    // reaches it.
    QWidget matrix; // a result window that asks nothing
    matrix.show();
    auto trees = std::make_unique<TTreeList>();
    ASSERT_TRUE(trees->ImportFromNewick(QStringLiteral("((A:0.1,B:0.2):0.05,(C:0.3,D:0.1):0.02);"),
                                        nullptr, false));
    TTreeViewForm tree;
    // The form lives on the stack. With delete-on-close left on, closing it would delete an object
    // that was not allocated with new.
    tree.setAttribute(Qt::WA_DeleteOnClose, false);
    // The form takes over the tree list here; the trees pointer is empty afterwards and must not
    // be used again.
    ASSERT_TRUE(tree.DisplayTreeList(std::move(trees), QStringLiteral("four.nwk")));
    tree.show();
    int asked = 0;
    int choice = 2; // Cancel
    // The hook captures choice by reference, so changing the variable later changes the answer
    // from Cancel to Discard without installing a new hook.
    tree.AskSaveOnClose = [&] {
        ++asked;
        return choice;
    };
    Questions.Answers = {TQuestionAnswer::Yes, TQuestionAnswer::No}; // close? yes; no session
    // Marks a change so that the quit also offers to save a session; this is why two answers are
    // scripted, one for closing and one for the session.
    Window->State().SetExplorerChangeFlags(true, false);
    // The main window's own questions are answered in favour of quitting, so a false result here
    // can come only from the tree window's Cancel. The checks after it confirm that nothing was
    // closed before that Cancel arrived.
    EXPECT_FALSE(Window->close());
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(Window->isVisible());
    EXPECT_TRUE(Window->State().HasActiveData());
    EXPECT_TRUE(matrix.isVisible());
    EXPECT_TRUE(tree.isVisible());
    choice = 1; // Discard Results
    // The second quit starts over and asks the same questions again, so the script is filled anew.
    Questions.Answers = {TQuestionAnswer::Yes, TQuestionAnswer::No};
    EXPECT_TRUE(Window->close());
    EXPECT_FALSE(tree.isVisible());
    EXPECT_FALSE(matrix.isVisible());
    EXPECT_FALSE(Window->State().HasActiveData());
}

// A task with no natural end: it loops until it is told to stop. That keeps the run alive for as
// long as the quit test needs it, without depending on the length of a real calculation.
class QuitSpinningWorker : public TVexaThread
{
public:
    // The thread has to be stopped here, in the derived destructor. Once this body is done,
    // Started is destroyed and the Execute override is no longer in force, and a thread still
    // running would use both.
    ~QuitSpinningWorker() override { StopAndWait(); }
    // Atomic because the worker thread writes it while the test thread polls it.
    std::atomic<bool> Started{false};

protected:
    void Execute() override
    {
        Started = true;
        // Both pausing and stopping go through the gate: a paused run waits inside the call, and a
        // false result ends the loop. The sleep of one millisecond keeps the loop from taking up a
        // whole core.
        while (PassPauseGate())
            QThread::msleep(1);
    }
};

// Quitting while an analysis runs says so and holds the run while it asks;
// No lets it go on, Yes stops it, hides its progress window and ends the
// program's event loop.
TEST_F(MainWindow, QuittingWhileAnAnalysisRunsAsksStopsItAndEnds)
{
    InstallRuntimeProgressWindow();
    TRuntimeProgress progress(nullptr);
    progress.SetCaption(QStringLiteral("Running"));
    QuitSpinningWorker worker;
    // The progress object is given the worker before the thread starts and the window is shown, so
    // the quit finds a visible progress window with a running task behind it.
    progress.SetThread(&worker);
    worker.Start();
    progress.Show();
    // Both are awaited because the thread starts on its own schedule; quitting before Execute had
    // begun would test a different case.
    ASSERT_TRUE(WaitUntil([&] { return worker.Started.load() && progress.GetVisible(); }));
    Questions.Answers = {TQuestionAnswer::No};
    bool heldWhenAsked = false;
    Questions.WhenAsked = [&] {
        // Runs while the question is up. The worker reaches the gate on its next round, about a
        // millisecond later, so its state is awaited instead of being read once.
        heldWhenAsked = WaitUntil([&] { return worker.WaitingAtGate(); });
    };
    EXPECT_FALSE(Window->close());
    // The hook refers to a local of this test and belongs to the first question only; the second
    // quit must not run it again.
    Questions.WhenAsked = nullptr;
    ASSERT_FALSE(Questions.Asked.isEmpty());
    // The argument is the number of running tasks, one here, so the text is taken from the same
    // function that words the question for the user.
    EXPECT_EQ(Questions.Asked.last(), RunningTaskCloseQuestion(1));
    EXPECT_TRUE(heldWhenAsked) << "the run went on behind the question";
    EXPECT_TRUE(worker.isRunning());
    // Holding the run is temporary. After No the worker must be both alive and past the gate,
    // since a thread left paused would also still report that it is running.
    EXPECT_FALSE(worker.Paused()) << "No left the run held";
    EXPECT_TRUE(progress.GetVisible());
    // The main window's close ends the event loop, though the progress window was open.
    QCoreApplication::processEvents(); // what earlier closes left queued runs outside the loop
    int exitCode = -1;
    // The close is queued so that it happens inside exec(). Closing before the loop starts would
    // leave exec() with nothing to end it.
    QTimer::singleShot(0, Window.get(), [&] {
        Questions.Answers = {TQuestionAnswer::Yes};
        EXPECT_TRUE(Window->close());
    });
    QTimer fallback;
    fallback.setSingleShot(true);
    // If the close does not end the loop, this timer does after 15 seconds. Exit code 7 then fails
    // the check for 0, so a hang becomes a failed test.
    QObject::connect(&fallback, &QTimer::timeout, [] { QCoreApplication::exit(7); });
    fallback.start(15000);
    exitCode = QCoreApplication::exec();
    EXPECT_EQ(exitCode, 0);
    // The loop may end slightly before the thread does, so the thread gets up to five seconds to
    // return from Execute.
    EXPECT_TRUE(worker.wait(5000));
    EXPECT_TRUE(worker.ResultsAbandoned());
    EXPECT_TRUE(progress.GetStopped());
    EXPECT_FALSE(progress.GetVisible());
    EXPECT_FALSE(Window->isVisible());
    // The worker was declared after progress and is therefore destroyed first; detaching it keeps
    // progress from holding a pointer to a dead thread.
    progress.SetThread(nullptr);
}

// Follows the choice from the notice's close button to the question, the setting in memory and the
// file on disk. The file is read back by a separate Python process, so the test does not depend on
// the program's own reader.
TEST_F(MainWindow, ClosingTheNoticeStoresTheChoiceInTheSettingsFile)
{
    auto *close = Window->NoticeWindow()->findChild<QToolButton *>("NoticeCloseBtn");
    ASSERT_NE(close, nullptr);
    // The question asks whether the notice should be shown again, so No is the answer that turns
    // suppression on.
    Questions.Answers = {TQuestionAnswer::No};
    QTest::mouseClick(close, Qt::LeftButton);
    EXPECT_EQ(Questions.Asked.last(),
              "Would you like to see the Prototyper mode notification again?");
    EXPECT_FALSE(Window->NoticeWindow()->isVisible());
    EXPECT_TRUE(IsPrototyperNoticeSuppressed());
    const QString settings = GetPrivateFile("Private/Ini/Settings.ini", false);
    const QString python = QStringLiteral("/usr/bin/python3");
    // The skip comes after the checks on the window and the setting, so those still count on a
    // machine without Python.
    if (!QFileInfo::exists(python))
        GTEST_SKIP() << "no /usr/bin/python3 to read the settings file back";
    QProcess reader;
    reader.start(python, {Fixture("ini/read_settings.py"), settings});
    ASSERT_TRUE(reader.waitForFinished(30000));
    ASSERT_EQ(reader.exitCode(), 0) << reader.readAllStandardError().toStdString();
    const QString out = QString::fromUtf8(reader.readAllStandardOutput());
    // The newline is part of the expected text, so the value has to end there; "True" cannot match
    // as the start of something longer.
    EXPECT_TRUE(out.contains(
        "settings|Protoyper: Do not display a Protoyper mode notification again.|True\n"))
        << out.toStdString();
    EXPECT_TRUE(out.contains(
        "checked|Protoyper: Do not display a Protoyper mode notification again.|True\n"))
        << out.toStdString();
    // A setting the user did not touch has to be in the file as well, with its default, next to
    // the one just changed.
    EXPECT_TRUE(
        out.contains("settings|Main Form: Don't ask for confirmation that I want to exit.|0\n"))
        << out.toStdString();
}

// The double click on the picture asks for a password until one matches the stored digest, and
// from then on asks for the mode straight away. Two counters tell the steps apart: asked counts
// password prompts, modes counts mode prompts.
TEST_F(MainWindow, AboutBoxModeSwitchNeedsTheInstallationsPassword)
{
    TAboutBox *about = Window->AboutBox();
    EXPECT_EQ(about->windowTitle(), "VX: About VEXA (Build#: 10180807-x86_64)");
    EXPECT_EQ(about->VersionLabel()->text(), "Version 10.0.4");
    int asked = 0;
    QString typed;
    // Returning true means the prompt was confirmed, not cancelled. typed is captured by
    // reference, so each attempt below only has to change that string.
    about->AskPassword = [&](QString &AAnswer) {
        ++asked;
        AAnswer = typed;
        return true;
    };
    int modes = 0;
    about->AskMode = [&] {
        ++modes;
        return 1; // Developer
    };
    // No digest set: the switch stays locked, whatever is typed.
    typed = "anything";
    about->Image2DblClick();
    EXPECT_EQ(modes, 0);
    // The digest is kept statically, outside this box. It is made from a text with a space at both
    // ends, so an attempt without those spaces must fail.
    TAboutModeSwitch::SetExpectedDigest(TAboutModeSwitch::Md5Hex(" secret "));
    typed = "secret";
    about->Image2DblClick();
    EXPECT_EQ(modes, 0) << "spaces are part of the password";
    typed = " secret ";
    about->Image2DblClick();
    EXPECT_EQ(modes, 1);
    EXPECT_TRUE(IsDeveloper);
    EXPECT_FALSE(IsPrototyper);
    // isVisibleTo() asks whether the label would be visible if the main window were, so the result
    // does not depend on whether the window itself is on screen.
    EXPECT_TRUE(Window->DeveloperLabel()->isVisibleTo(Window.get()));
    EXPECT_EQ(Window->DeveloperLabel()->text(),
              "NOTICE: This developer version is for in-house use only! Dev mode ON");
    // The button switches developer mode off without leaving it for good: the label stays and only
    // its ending changes from ON to OFF.
    QTest::mouseClick(Window->SetIsDeveloperBtn(), Qt::LeftButton);
    EXPECT_EQ(Window->DeveloperLabel()->text(),
              "NOTICE: This developer version is for in-house use only! Dev mode OFF");
    // Unlocked for the rest of the run: no second password.
    about->AskMode = [&] { return 3; };
    about->Image2DblClick();
    // Three prompts in total: one before the digest was set, one with the wrong text and one with
    // the right text. The double click just above added none.
    EXPECT_EQ(asked, 3);
    // The mode numbers seen here combine the two flags: 1 is developer alone, 3 is developer and
    // prototyper together, and 0 below clears both.
    EXPECT_TRUE(IsDeveloper && IsPrototyper);
    EXPECT_TRUE(SamePicture(Window->PrototypeBtn()->pixmap(), RunModePicture(5)));
    EXPECT_FALSE(Window->BottomButton("UpdatesBtn")->isVisibleTo(Window.get()))
        << "prototyping hides the updates";
    EXPECT_FALSE(Window->TopToolbarImage(1)->isVisibleTo(Window.get()));
    about->AskMode = [&] { return 0; };
    about->Image2DblClick();
    EXPECT_FALSE(IsDeveloper || IsPrototyper);
    EXPECT_TRUE(SamePicture(Window->AnalyzeBtn()->pixmap(), RunModePicture(2)));
    EXPECT_TRUE(Window->BottomButton("UpdatesBtn")->isVisibleTo(Window.get()));
    // Puts the static digest back to unset, so later tests in the same process start with the
    // switch locked.
    TAboutModeSwitch::SetExpectedDigest(QString());
}

// Tests the dialog without a main window: its items, the two looks of its picture button, and both
// ways of ending it.
TEST(ProtoDataTypeDialog, ItemsPictureButtonAndCancel)
{
    TProtoDataTypeDlg dialog;
    EXPECT_EQ(dialog.windowTitle(), "VX: Prototyper Data Type");
    EXPECT_EQ(dialog.size(), QSize(401, 151));
    QStringList items;
    for (int i = 0; i < dialog.DataTypeComboBox()->count(); ++i)
        items << dialog.DataTypeComboBox()->itemText(i);
    // The order matters, not just the wording: other code picks a template by index, as in
    // setCurrentIndex(2) and SelectPrototyperDataType(2) for protein.
    EXPECT_EQ(items,
              QStringList({"Nucleotide (Non-coding)", "Nucleotide (Coding)", "Protein (Amino Acid)",
                           "Pairwise Distances (VEXA Format)", "Newick Tree w/ Branch Lengths"}));
    EXPECT_EQ(dialog.DataTypeComboBox()->currentIndex(), 0);
    EXPECT_FALSE(dialog.DataTypeComboBox()->isEditable());
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QApplication::sendEvent(dialog.Image1(), &enter);
    EXPECT_TRUE(SamePicture(dialog.Image1()->pixmap(), OkButtonPicture(1)));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(dialog.Image1(), &leave);
    EXPECT_TRUE(SamePicture(dialog.Image1()->pixmap(), OkButtonPicture(0)));
    // A zero timer fires once exec() runs its own event loop; a click sent before exec() would
    // come too early to end it.
    QTimer::singleShot(0, &dialog,
                       [&dialog] { QTest::mouseClick(dialog.Image1(), Qt::LeftButton); });
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    // Closing the window without the button has to count as a cancel. The same dialog object is
    // run a second time, so the earlier Accepted result must not carry over.
    QTimer::singleShot(0, &dialog, [&dialog] { dialog.close(); });
    EXPECT_EQ(dialog.exec(), QDialog::Rejected);
}

// Paints menu rows straight into an image and reads single pixels back, so the drawing is tested
// without a menu, a window or a platform style.
TEST(ColoredMenuItems, BackgroundCheckMarkDividerAndCaption)
{
    QImage image(120, 20, QImage::Format_ARGB32);
    // The $ notation lists blue, green and red in that order, so $F8F8F7 has red F7, green F8 and
    // blue F8, while QColor takes red first.
    const QColor header(0xF7, 0xF8, 0xF8); // $F8F8F7
    {
        // Black is not among the expected colours, so a pixel the drawing skipped would stand out.
        image.fill(Qt::black);
        // The painter lives in its own block, so it has finished with the image before the pixels
        // are read.
        QPainter painter(&image);
        DrawColoredMenuItem(painter, image.rect(), false, false, "", "");
    }
    EXPECT_EQ(image.pixelColor(60, 10), header) << "no caption and no action: only the background";
    EXPECT_EQ(image.pixelColor(3, 10), header);
    {
        QPainter painter(&image);
        // Both flags are on and the caption is "-", which stands for a divider. The checks below
        // then find the divider, the active background and the check mark in one drawing.
        DrawColoredMenuItem(painter, image.rect(), true, true, "-", "");
    }
    EXPECT_EQ(image.pixelColor(60, 10), QColor(0xC0, 0xC0, 0xC0))
        << "a silver divider whatever the scheme";
    EXPECT_EQ(image.pixelColor(60, 3), SchemeColor(0x8000000F))
        << "selected: the active background";
    bool markDrawn = false;
    // Scans columns 2 to 10 and rows 5 to 14. A pixel that is neither the background nor the
    // divider's silver must belong to the mark, so its exact shape is left open.
    for (int x = 2; x < 11; ++x)
        for (int y = 5; y < 15; ++y)
            markDrawn |= image.pixelColor(x, y) != SchemeColor(0x8000000F) &&
                         image.pixelColor(x, y) != QColor(0xC0, 0xC0, 0xC0);
    EXPECT_TRUE(markDrawn) << "the check mark at the left";

    // A half pixel goes to the even row: in a row 9 pixels high the divider is row 4.
    QImage odd(120, 9, QImage::Format_ARGB32);
    odd.fill(Qt::black);
    {
        QPainter painter(&odd);
        DrawColoredMenuItem(painter, odd.rect(), false, false, "-", "");
    }
    EXPECT_EQ(odd.pixelColor(60, 4), QColor(0xC0, 0xC0, 0xC0));
    EXPECT_EQ(odd.pixelColor(60, 5), header);
    // QRect::right() is left + width - 1, here 119, so the last silver pixel is in column 117 and
    // column 118 already shows the background.
    EXPECT_EQ(odd.pixelColor(117, 4), QColor(0xC0, 0xC0, 0xC0)) << "up to right - 2";
    EXPECT_EQ(odd.pixelColor(118, 4), header);
}

// Checks the style on a real menu by taking a picture of it. The sample points are worked out from
// each row's own geometry, so they hold for whatever font the platform supplies.
TEST(MenuStyle, RowsInTheSchemeAndTheShortcutColumn)
{
    QMenu menu;
    menu.addAction("&Open")->setShortcut(QKeySequence("Ctrl+O"));
    menu.addSeparator();
    QAction *disabled = menu.addAction("Disabled");
    disabled->setEnabled(false);
    ApplyMenuStyle(&menu);
    menu.popup(QPoint(10, 10));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
    // Makes the first row the hot one without a pointer, so the highlighted colour can be sampled.
    menu.setActiveAction(menu.actions().first());
    const QImage shot = menu.grab().toImage();
    const QRect open = menu.actionGeometry(menu.actions().first());
    const QRect divider = menu.actionGeometry(menu.actions().at(1));
    EXPECT_EQ(shot.pixelColor(open.left() + 2, open.top() + 2), SchemeColor(0x8000000F))
        << "hot row";
    // Thirty pixels in is past the image column, and the middle of the row is where the divider
    // line runs.
    EXPECT_EQ(shot.pixelColor(divider.left() + 30, divider.center().y()), QColor(0xC0, 0xC0, 0xC0))
        << "divider";
    const QRect grey = menu.actionGeometry(disabled);
    EXPECT_EQ(shot.pixelColor(grey.left() + 2, grey.top() + 2), QColor(0xF7, 0xF8, 0xF8))
        << "row background";
    // Width: image column 18 + 8, "   caption  ", " shortcut " and 2.
    const QFontMetrics metrics(menu.font());
    const int expected =
        26 + metrics.horizontalAdvance("   Open  ") + metrics.horizontalAdvance(" Ctrl+O ") + 2;
    // At least, not equal: the rows of a menu share the width of the widest one, so another row
    // may make this one wider than it needs to be. The metrics use "Open" without its "&", which
    // is not drawn.
    EXPECT_GE(open.width(), expected);
    menu.hide();
}

// The main window as a user sees it, saved beside the test run (not compared).
TEST_F(MainWindow, Screenshot)
{
    ToAnalysisMode();
    OpenNexus();
    QTest::qWait(50);
    const QString folder = QStringLiteral(VEXA_TEST_OUTPUT_DIR);
    QDir().mkpath(folder);
    // The platform's name is part of the file name, so a run under another platform does not
    // overwrite the picture.
    const QString file = QDir(folder).filePath(
        QStringLiteral("main-window-%1.png").arg(QGuiApplication::platformName()));
    ASSERT_TRUE(Window->grab().save(file)) << file.toStdString();
    std::cout << "screenshot: " << file.toStdString() << std::endl;
}

} // namespace

namespace {

// A settings file that cannot be read: the program says so, runs on the
// defaults and leaves the file as it was.
TEST(MainWindowSettings, ADamagedSettingsFileIsReportedAndKept)
{
    ScopedConfigFolder config;
    // The home folder is redirected before the window exists, because the window looks for its
    // settings while it is being built.
    config.Set("HOME", config.Path("home"));
    RecordingMessageSink sink;
    TScriptedQuestions questions;
    const QString file = config.PrivateRoot() + "Private/Ini/Settings.ini";
    // The length is given because the bytes include zeros; without it QByteArray would stop at the
    // first one.
    QByteArray damaged("\xff\xfe\x00\x01[settings\x00\x9c\n=\n\x00\x00", 16);
    WriteFileBytes(file, damaged);
    {
        TVexaForm::TOptions options;
        // Timer, unpacking threads and example copying are switched off, so nothing runs in the
        // background and the single message counted below can come only from the settings file.
        options.StartUpdateTimer = false;
        options.StartUnpackThreads = false;
        options.CopyExampleFiles = false;
        TVexaForm window(options);
        window.show();
        EXPECT_TRUE(IsPrototyper);
        EXPECT_TRUE(window.State().DataFileName().endsWith("nuc.vex"));
        // The program has to be usable on the defaults, not just start: switching modes and
        // closing must both work.
        QTest::mouseClick(window.AnalyzeBtn(), Qt::LeftButton);
        EXPECT_FALSE(IsPrototyper);
        EXPECT_TRUE(window.close());
    }
    // Read after the window has been closed and destroyed, so a write made on the way out would be
    // noticed too.
    EXPECT_EQ(ReadFileBytes(file), damaged);
    // Exactly one report, although the window started, changed its mode and closed with the file
    // unreadable all that time.
    ASSERT_EQ(sink.shown.size(), 1) << sink.shown.join('\n').toStdString();
    EXPECT_TRUE(sink.shown[0].startsWith(
        "The settings file could not be read, so the default settings are used"));
    // The flag belongs to the process, so it is left at a known value for the tests that follow.
    IsPrototyper = false;
}

} // namespace

namespace {

// Clearing the factory first makes the result depend on RegisterProgramServices() alone; a factory
// left by another test could otherwise hide that it installs none.
TEST(ProgramServices, EveryAnalysisRecordOfTheProgramCarriesASummary)
{
    // The tree window's Export Analysis Summary reads it.
    const TAnalysisSummaryFactory previous = SetAnalysisSummaryFactory(nullptr);
    RegisterProgramServices();
    TAnalysisInfo record;
    EXPECT_NE(AnalysisSummaryOf(record), nullptr);
    // The factory is shared by the whole process, so the one found at the start is put back.
    SetAnalysisSummaryFactory(previous);
}

// The list of installed families is passed in, so both cases can be tested whatever fonts the
// machine has. Size and text colour apply in both; only the family depends on the list.
TEST(FontPass, OpenSansWhenInstalledAndSizeNineAlways)
{
    QWidget window;
    const QString family = window.font().family();
    ApplyFontPass(window, {"DejaVu Sans"});
    EXPECT_EQ(window.font().family(), family) << "without Open Sans the window keeps its font name";
    EXPECT_EQ(window.font().pointSize(), 9);
    EXPECT_EQ(window.palette().color(QPalette::WindowText), QColor(0x33, 0x33, 0x33));
    ApplyFontPass(window, {"DejaVu Sans", "Open Sans"});
    EXPECT_EQ(window.font().family(), "Open Sans");
    const QFont menus = QApplication::font("QMenu");
    EXPECT_TRUE(menus.bold());
    EXPECT_EQ(menus.pointSize(), 10);
    // ApplyFontPass() also sets application-wide fonts for menus. Both are returned to the default
    // font here, because later menus in this process would otherwise be bold and have different
    // widths.
    QApplication::setFont(QApplication::font(), "QMenu");
    QApplication::setFont(QApplication::font(), "QMenuBar");
}

TEST(MenuStyle, ArrowKeysOfTheProgramsMenus)
{
    QMenu menu;
    QAction *first = menu.addAction("First");
    QAction *second = menu.addAction("Second");
    menu.addAction("Third");
    ApplyMenuStyle(&menu);
    menu.popup(QPoint(10, 10));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
    menu.setActiveAction(first);
    QTest::keyClick(&menu, Qt::Key_Right);
    EXPECT_EQ(menu.activeAction(), second) << "Right on a row without a submenu moves down";
    QTest::keyClick(&menu, Qt::Key_Left);
    EXPECT_EQ(menu.activeAction(), first) << "Left in a menu that is no submenu moves up";
    // A second Left, now on the first row, has nowhere to go: the selection neither wraps to the
    // last row nor closes the menu.
    QTest::keyClick(&menu, Qt::Key_Left);
    EXPECT_EQ(menu.activeAction(), first);
    EXPECT_TRUE(menu.isVisible());
    menu.hide();
}

// A popup loaded from another menu shares its actions and submenus, drawn in
// the menu style, and opens with its top left corner at the point.
TEST(MenuStyle, PopupMenuLoadedFromAMenuOpensAtItsPoint)
{
    QMenu source;
    source.addAction("First");
    QMenu *sub = source.addMenu("More");
    sub->addAction("Inner");
    TBd3PopupMenu popup;
    // This row is there to be lost: loading a menu replaces the popup's contents and does not
    // append to them.
    popup.addAction("Replaced");
    popup.LoadFromMenu(source);
    // Comparing the lists compares QAction pointers, so this proves that the actions are shared
    // and not copied.
    EXPECT_EQ(popup.actions(), source.actions());
    EXPECT_EQ(popup.style(), MenuStyle());
    // The submenu still belongs to the source menu, so it is styled in place and looks the same
    // wherever it is opened.
    EXPECT_EQ(sub->style(), MenuStyle());
    popup.PopupAt(40, 30);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&popup));
    EXPECT_EQ(popup.geometry().topLeft(), QPoint(40, 30));
    popup.hide();
}

} // namespace

namespace {

// The update check against a loopback service: a notice, "nothing new" when
// the user asked, and silence when the timer asked.
TEST_F(MainWindow, UpdateChecksShowTheirAnswer)
{
    if (!QFileInfo::exists("/usr/bin/python3"))
        GTEST_SKIP() << "no /usr/bin/python3 for the loopback update service";
    TLocalHttpServer server(QStringLiteral(VEXA_TEST_DATA_DIR "/updatecheck/canned_server.py"));
    ASSERT_TRUE(server.Running());
    // The address is a process-wide setting that is changed for each case below; it is kept here
    // and restored at the end.
    const QString saved = UpdateServiceAddress();
    SetUpdateServiceAddress(server.Base("good"));
    QString header;
    QString memo;
    // The check works in the background and its dialog opens later, so the answer stores what it
    // saw and the test waits until header is filled.
    AnswerNextModal([&](QWidget *AModal) {
        auto *dialog = qobject_cast<TUpdatesDlg *>(AModal);
        ASSERT_NE(dialog, nullptr);
        header = dialog->HeaderLbl()->text();
        memo = dialog->MessagesMemo()->toPlainText();
        dialog->reject();
    });
    Window->StartUpdateCheck(true);
    EXPECT_TRUE(WaitUntil([&] { return !header.isEmpty(); }));
    EXPECT_EQ(header, "Update 10.1.2 (stable) is now available");
    EXPECT_TRUE(memo.startsWith(
        "   It can be downloaded at: \n   \thttps://downloads.vexa.example/vexa-10.1.2.tar.gz"))
        << memo.toStdString();
    EXPECT_TRUE(memo.endsWith("   Notes:\n   Faster trees.")) << memo.toStdString();
    // The service's words are shown as they came, never as markup.
    SetUpdateServiceAddress(server.Base("markup"));
    // Without this, the wait below would be satisfied at once by the text of the previous answer.
    header.clear();
    // Starts as AutoText, so PlainText at the end must have been read from the dialog's label.
    Qt::TextFormat format = Qt::AutoText;
    AnswerNextModal([&](QWidget *AModal) {
        auto *dialog = qobject_cast<TUpdatesDlg *>(AModal);
        ASSERT_NE(dialog, nullptr);
        header = dialog->HeaderLbl()->text();
        format = dialog->HeaderLbl()->textFormat();
        dialog->reject();
    });
    Window->StartUpdateCheck(true);
    EXPECT_TRUE(WaitUntil([&] { return !header.isEmpty(); }));
    EXPECT_EQ(header,
              "Update 10.1.2 (<b>stable</b><img src='file:///etc/vexa.png'>) is now available");
    EXPECT_EQ(format, Qt::PlainText);
    SetUpdateServiceAddress(server.Base("noupdate"));
    Window->StartUpdateCheck(true);
    EXPECT_TRUE(
        WaitUntil([&] { return Sink.shown.contains("No updates are available at this time"); }));
    // A check that got no answer says so, and why; it never says there is nothing new.
    SetUpdateServiceAddress(server.Base("garbage"));
    Window->StartUpdateCheck(true);
    EXPECT_TRUE(WaitUntil([&] {
        return Sink.shown.contains(
            "VEXA could not check for updates: the update service's reply could not be read.");
    })) << Sink.shown.join('\n').toStdString();
    // Still one, left from the "noupdate" case, so the unreadable reply did not add a second.
    EXPECT_EQ(Sink.shown.count("No updates are available at this time"), 1);
    const int shown = Sink.shown.size();
    Window->StartUpdateCheck(false);
    int requests = 0;
    EXPECT_TRUE(
        WaitUntil([&] { return (requests += int(server.RequestLines("GET ").size())) >= 3; }));
    // Silence has no event to wait for. Once the service has been asked, a further 300
    // milliseconds give a wrong message the time to appear before the count is compared.
    QTest::qWait(300);
    EXPECT_EQ(Sink.shown.size(), shown) << Sink.shown.join('\n').toStdString();
    SetUpdateServiceAddress(saved);
}

} // namespace

// A result window of a class the tray knows.
class TEditorForm : public QWidget
{
    Q_OBJECT
};

// The action first settles which data it will use, then shows its notice. Three cases are covered:
// the template is accepted without a question, Cancel ends it silently, and Yes goes on to the
// notice.
TEST_F(MainWindow, TheDeveloperShortcutAsksForTheDataThenSaysItsWizardIsNotBuilt)
{
    QAction *developer = Window->Action(QStringLiteral("DeveloperAction"));
    ASSERT_NE(developer, nullptr);
    EXPECT_EQ(developer->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+D")));
    const QString notBuilt = QStringLiteral("The codon-selection wizard that this action opens is "
                                            "not part of this version of VEXA yet.");
    // The prototyper's template is data enough.
    developer->trigger();
    ASSERT_FALSE(Sink.shown.isEmpty());
    EXPECT_EQ(Sink.shown.last(), notBuilt);
    // With the user's data: Cancel to the reuse question stops, and the data stays.
    ToAnalysisMode();
    OpenNexus();
    // Emptied so that an empty list after Cancel means this trigger showed nothing.
    Sink.shown.clear();
    Questions.Answers = {TQuestionAnswer::Cancel};
    developer->trigger();
    EXPECT_TRUE(Sink.shown.isEmpty()) << Sink.shown.join('\n').toStdString();
    EXPECT_TRUE(Window->State().HasActiveData());
    Questions.Answers = {TQuestionAnswer::Yes};
    developer->trigger();
    ASSERT_FALSE(Sink.shown.isEmpty());
    EXPECT_EQ(Sink.shown.last(), notBuilt);
    EXPECT_TRUE(Window->State().HasActiveData());
}

// With a changed view, closing the data asks one question about keeping it as a session. Cancel
// stops the close, while No closes without saving.
TEST_F(MainWindow, CloseDataOffersTheChangedViewAsASessionAndCancelKeepsTheData)
{
    ToAnalysisMode();
    OpenNexus();
    // The second flag alone is enough to bring up the question about the data view.
    Window->State().SetExplorerChangeFlags(false, true);
    Questions.Asked.clear();
    Questions.Answers = {TQuestionAnswer::Cancel};
    Window->Action(QStringLiteral("CloseDataAction"))->trigger();
    ASSERT_EQ(Questions.Asked.size(), 1);
    EXPECT_TRUE(
        Questions.Asked.first().startsWith(QLatin1String("You can preserve your data view")));
    EXPECT_TRUE(Window->State().HasActiveData());
    // No: closed, without the question about using another file.
    Questions.Asked.clear();
    Questions.Answers = {TQuestionAnswer::No};
    Window->Action(QStringLiteral("CloseDataAction"))->trigger();
    EXPECT_FALSE(Window->State().HasActiveData());
    ASSERT_EQ(Questions.Asked.size(), 1);
    EXPECT_TRUE(
        Questions.Asked.first().startsWith(QLatin1String("You can preserve your data view")));
}

// The button hides the options page before it asks, so the page is gone even when the user cancels
// and the data stays.
TEST_F(MainWindow, TheCloseDataButtonFirstHidesAShownOptionsPage)
{
    ToAnalysisMode();
    OpenNexus();
    // The program's shared options window (made by the browser library).
    QWidget options;
    options.setObjectName(QStringLiteral("HtmlOptionsDialog"));
    options.show();
    Window->State().SetExplorerChangeFlags(false, true);
    Questions.Asked.clear();
    Questions.Answers = {TQuestionAnswer::Cancel};
    Window->CloseDataBtn()->click();
    EXPECT_EQ(Questions.Asked.size(), 1);
    EXPECT_FALSE(options.isVisible()) << "hidden before the question, kept hidden on Cancel";
    EXPECT_TRUE(Window->State().HasActiveData());
    // Shown again because the cancelled close left it hidden; otherwise the second check would
    // pass without the button doing anything.
    options.show();
    Questions.Answers = {TQuestionAnswer::No};
    Window->CloseDataBtn()->click();
    EXPECT_FALSE(options.isVisible());
    EXPECT_FALSE(Window->State().HasActiveData());
}

// Covers the life of the long-lived dialogs: made once in a fixed order, owned by the main window,
// told about running calculations each time they are activated, and gone from the global pointer
// after the window is destroyed.
TEST_F(MainWindow, LastingDialogsServeEveryAnalysisAndSeeTheRunMarkers)
{
    // The alignment explorer's question sits above this library: the program
    // hands its maker over, here a stand-in.
    TLastingWindowMakers makers;
    QWidget *owner = nullptr;
    makers.AlignmentDataTypeDlg = [&owner](QWidget *AOwner) {
        owner = AOwner;
        // The new dialog gets the main window as its parent, so Qt deletes it together with that
        // window and the maker keeps no ownership.
        auto *dialog = new QDialog(AOwner);
        dialog->setObjectName(QStringLiteral("AlignmentDataTypeDlg"));
        return dialog;
    };
    Window->SetLastingWindowMakers(makers);
    Window->CreateLastingWindows();
    EXPECT_EQ(owner, Window.get());
    TAnalysisPrefDlg *prefs = Window->AnalysisPrefDlg();
    ASSERT_NE(prefs, nullptr);
    ASSERT_NE(Window->WriteOutputDlg(), nullptr);
    EXPECT_EQ(AnalysisPrefs(), prefs);
    Window->CreateLastingWindows();
    EXPECT_EQ(Window->AnalysisPrefDlg(), prefs) << "made once for the whole run";
    QStringList classes;
    // Class names are compared because the list holds plain QWidget pointers. The maker's dialog
    // appears as "QDialog", so its object name is checked separately.
    for (QWidget *window : Window->LastingWindows())
        classes << QString::fromLatin1(window->metaObject()->className());
    // In the start-up's order: the main window's own, the data-type
    // question of the alignment explorer, the subtree dialog, then the rest.
    EXPECT_EQ(classes, QStringList({"TAnalysisPrefDlg", "TUpdatesDlg", "QDialog", "TSubtreeDlg",
                                    "TWriteOutputDlg", "TAboutBox"}));
    EXPECT_EQ(Window->LastingWindows()[2]->objectName(), QStringLiteral("AlignmentDataTypeDlg"));
    EXPECT_FALSE(Window->LastingWindows()[3]->isVisible()) << "nothing shows the subtree dialog";
    prefs->SetOperation(dtdoMLModelTest, nullptr);
    prefs->SetIsNuc(true);
    prefs->Activate();
    EXPECT_FALSE(prefs->Model().Environment.MultithreadedCalcIsRunning);
    // A calculation on several threads is running: the window knows it.
    Window->State().MultithreadedCalcIsRunning = true;
    Window->State().NumSingleThreadedMLAnalyses = 2;
    // The run markers are copied into the dialog's model on activation, so the changed values are
    // seen only after this second call.
    prefs->Activate();
    EXPECT_TRUE(prefs->Model().Environment.MultithreadedCalcIsRunning);
    EXPECT_EQ(prefs->Model().Environment.NumSingleThreadedMLAnalyses, 2);
    Window->State().MultithreadedCalcIsRunning = false;
    Window->State().NumSingleThreadedMLAnalyses = 0;
    // The dialogs go with the window and nobody is left holding them.
    Window.reset();
    EXPECT_EQ(AnalysisPrefs(), nullptr);
}

namespace {

// A tray button follows its window from announcement to destruction: one button per window, a
// tooltip that follows the title, and a click that restores a minimised window.
TEST_F(MainWindow, TrayButtonsBringTheirWindowsBack)
{
    auto editor = std::make_unique<TEditorForm>();
    editor->setWindowTitle("VX: Text Editor");
    editor->show();
    NotifyWindowOpened(editor.get());
    NotifyWindowOpened(editor.get());
    QList<QToolButton *> buttons = Window->TrayToolbar(false)->findChildren<QToolButton *>();
    ASSERT_EQ(buttons.size(), 1) << "announced twice, shown once";
    EXPECT_EQ(buttons[0]->toolTip(), "VX: Text Editor");
    // A window titled after it announced itself (a result, a numbered title) is named so.
    editor->setWindowTitle("VX: Text Editor [2]");
    EXPECT_EQ(buttons[0]->toolTip(), "VX: Text Editor [2]");
    editor->showMinimized();
    QTest::mouseClick(buttons[0], Qt::LeftButton);
    EXPECT_FALSE(editor->isMinimized());
    EXPECT_TRUE(editor->isVisible());
    // Its destruction takes the button away.
    editor.reset();
    // Lets the event loop run briefly, since the removal of the button may be queued and not done
    // by the time reset() returns.
    QTest::qWait(10);
    EXPECT_TRUE(Window->TrayToolbar(false)->findChildren<QToolButton *>().isEmpty());
    EXPECT_TRUE(Sink.shown.isEmpty()) << Sink.shown.join('\n').toStdString();
}

// Window titles and file paths are shown as they are, even when they look
// like markup; a "&" in a file name is no shortcut.
TEST_F(MainWindow, TitlesAndPathsInTooltipsAndMenusArePlainText)
{
    const QString title = QStringLiteral("VX: <b>bold</b> & <i>tree</i>.nwk");
    auto editor = std::make_unique<TEditorForm>();
    editor->setWindowTitle(title);
    editor->show();
    NotifyWindowOpened(editor.get());
    const QList<QToolButton *> buttons = Window->TrayToolbar(false)->findChildren<QToolButton *>();
    ASSERT_EQ(buttons.size(), 1);
    QTextDocument shown;
    // The tooltip is loaded as HTML, as a tooltip display would treat it. Getting the title back
    // unchanged shows that the tags and the "&" were escaped.
    shown.setHtml(buttons[0]->toolTip());
    EXPECT_EQ(shown.toPlainText(), title);
    editor.reset();
    QTest::qWait(10);

    // Text without markup comes back as it is, so ordinary names are not wrapped in HTML.
    EXPECT_EQ(PlainToolTip(QStringLiteral("plain name.fas")), QStringLiteral("plain name.fas"));
    shown.setHtml(PlainToolTip(QStringLiteral("/data/<u>x</u>  two.fas")));
    // The path has two spaces in a row, which HTML would normally fold into one; both have to
    // survive.
    EXPECT_EQ(shown.toPlainText(), QStringLiteral("/data/<u>x</u>  two.fas"));
    QAction item(PlainMenuText(QStringLiteral("R&D.fas")));
    // iconText() drops shortcut markers, so a single "&" would be lost here. Getting it back shows
    // that the menu text had it protected.
    EXPECT_EQ(item.iconText(), QStringLiteral("R&D.fas"));
}

} // namespace

#include "MainWindowTest.moc"

namespace {

// Which actions are enabled depends first on the kind of template and then on the mode. The same
// window goes from the non-coding template to protein and on to analysis mode.
TEST_F(MainWindow, ActionsFollowTheTemplateAndTheMode)
{
    EXPECT_TRUE(Window->Action("TransitionBiasAction")->isEnabled());
    EXPECT_FALSE(Window->Action("CodonZTestAction")->isEnabled()) << "a non-coding template";
    EXPECT_FALSE(Window->Action("AncestralSeqsMPAction")->isEnabled());
    EXPECT_FALSE(Window->Action("PredictLivingSequenceAction")->isVisible());
    Window->State().SelectPrototyperDataType(2);
    EXPECT_FALSE(Window->Action("TransitionBiasAction")->isEnabled()) << "a protein template";
    EXPECT_TRUE(Window->Action("AlignProteinMuscleAction")->isEnabled());
    EXPECT_FALSE(Window->Action("AlignDnaMuscleAction")->isEnabled());
    ToAnalysisMode();
    // No data is open at this point, yet these actions are enabled in analysis mode, including
    // some that the template had switched off.
    for (const char *name : {"TransitionBiasAction", "CodonZTestAction", "AncestralSeqsMPAction",
                             "DisplayNewickTreeAction", "GeneDupsAction"})
        EXPECT_TRUE(Window->Action(name)->isEnabled()) << name;
    EXPECT_FALSE(Window->Action("CorrTestBlensAction")->isEnabled());
}

// Both actions stay available without data and explain themselves in a message; the counts of one
// and two show that neither shows more than that.
TEST_F(MainWindow, ExportWithoutDataAndExploringDistancesSaySo)
{
    ToAnalysisMode();
    Sink.shown.clear();
    Window->Action("ExportDataAction")->trigger();
    ASSERT_EQ(Sink.shown.size(), 1);
    EXPECT_TRUE(Sink.shown.last().contains("Nothing to export, as no data sets are active."));
    Window->Action("ExploreDataAction")->trigger();
    ASSERT_EQ(Sink.shown.size(), 2);
    EXPECT_TRUE(Sink.shown.last().startsWith("There is no active data to explore."));
}

// A folder of two native alignments joined on the worker thread becomes the active data.
TEST_F(MainWindow, ConcatenatesAFolderIntoTheActiveData)
{
    ToAnalysisMode();
    QTemporaryDir folder;
    WriteFileBytes(folder.filePath("a.vex"),
                   "#vexa\n!Title t;\n!Format DataType=DNA;\n#x ACGT\n#y ACGA\n");
    WriteFileBytes(folder.filePath("b.vex"),
                   "#vexa\n!Title t;\n!Format DataType=DNA;\n#y TT\n#z GG\n");
    OpenNexus();
    // The active data stays when the user does not want it closed.
    Questions.Answers = {TQuestionAnswer::No};
    // The question about the open data comes first, so No ends the action before a concatenation
    // is started.
    Window->Action("ConcatenateFilesAction")->trigger();
    EXPECT_TRUE(Questions.Asked.contains("The active data file must be closed first. Continue?"));
    EXPECT_TRUE(Questions.Captions.contains("Close Active Data?"));
    EXPECT_TRUE(Window->State().DataFileName().endsWith("ape_dna_sequential.nex"));
    EXPECT_FALSE(Window->ConcatenationRunning());

    // Drops the data directly, without the question, so the joining itself can be tested from an
    // empty state.
    Window->State().FreeActiveData();
    Sink.shown.clear();
    bool finished = false;
    QObject::connect(Window.get(), &TVexaForm::ConcatenationFinished, [&] { finished = true; });
    ASSERT_TRUE(Window->StartConcatenation(folder.path())) << Sink.shown.join('\n').toStdString();
    EXPECT_FALSE(Window->StartConcatenation(folder.path())) << "one at a time";
    // The joining is done off the main thread, and its end is reported by a signal, so the event
    // loop has to run for up to 20 seconds here.
    ASSERT_TRUE(WaitUntil([&] { return finished; }, 20000));
    EXPECT_FALSE(Window->ConcatenationRunning());
    EXPECT_EQ(Window->State().DataType, snNucleotide) << Sink.shown.join('\n').toStdString();
    EXPECT_TRUE(Window->State().DataFileName().endsWith("concatenatedSeqs.vex"));
    // An ASSERT, because the next lines read through this global pointer.
    ASSERT_NE(D_InputSeqData, nullptr);
    // The files share only y, so x, y and z make 3 taxa. The first file has 4 sites and the second
    // 2, which gives 6 in the joined data.
    EXPECT_EQ(D_InputSeqData->NoOfTaxa, 3);
    EXPECT_EQ(D_InputSeqData->NoOfSites, 6);
    EXPECT_FALSE(QFileInfo::exists(folder.filePath("concatenatedSeqs.vex")))
        << "joined in memory, nothing written";
}

// An empty folder is refused before work starts: the call returns false, a message is shown, and
// neither a running state nor active data is left behind.
TEST_F(MainWindow, ConcatenatingAFolderWithoutAlignmentsSaysSo)
{
    ToAnalysisMode();
    QTemporaryDir folder;
    Sink.shown.clear();
    EXPECT_FALSE(Window->StartConcatenation(folder.path()));
    EXPECT_FALSE(Window->ConcatenationRunning());
    EXPECT_FALSE(Sink.shown.isEmpty());
    EXPECT_FALSE(Window->State().HasActiveData());
}

} // namespace
