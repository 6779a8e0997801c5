// The main window's analysis actions end to end: a FASTA file opened in the
// window, an action of its menus, the preferences dialog answered as a user
// would, the real launcher and engine, and the result window that opens,
// whose numbers are a peer's.
#include "app/ui/VexaForm.h"
#include "datamodel/AnalysisInfo.h"
#include "datamodel/InputSeqData.h"
#include "datamodel/TreeList.h"
#include "explorers/editors/ui/EditorForm.h"
#include "explorers/ui/SeqDataExplorerWindows.h"
#include "foundation/RuntimeProgress.h"
#include "foundation/VexaThread.h"
#include "foundation/ui/RuntimeProgressDlg.h"
#include "launch/run/AnalysisLaunchers.h"
#include "launch/run/ui/DistanceMatrixWindows.h"
#include "launch/run/ui/LaunchDialogs.h"
#include "launch/ui/AnalysisPrefDlg.h"
#include "likelihood/MLTreeAnalyzer.h"
#include "results/DisplayMatrix.h"
#include "results/MatrixExport.h"
#include "results/present/ResultPageViewer.h"
#include "results/present/ui/ResultPageWindow.h"
#include "results/ui/DisplayMatrixDlg.h"
#include "treecontrol/TreeBox.h"
#include "treewindows/TreeViewModel.h"
#include "treewindows/ui/TreeExplorerWindows.h"
#include "treewindows/ui/TreeViewForm.h"

#include "../foundation/ScopedConfigFolder.h"
#include "MainWindowTestSupport.h"
#include "RecordingMessageSink.h"
#include "ReferenceTable.h"
#include "TreeSplitsCheck.h"

#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QSpinBox>
#include <QToolButton>
#include <QWindow>

#include <functional>

#include <gtest/gtest.h>

namespace {

// Hidden windows are left out, so a window that the program keeps but doesn't show does not count
// as open. The result is a snapshot of unowned pointers: callers may delete the windows while
// looping over it.
template <class T> std::vector<T *> TopLevel()
{
    std::vector<T *> found;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *t = qobject_cast<T *>(w); t && t->isVisible())
            found.push_back(t);
    return found;
}

// Waits for the first visible top-level window of type T.
template <class T> T *WaitForWindow(int AMilliseconds)
{
    // Looks before it waits, so a window that is already open is returned at once. A null result
    // means the time ran out, and the caller has to assert on it before using the window.
    QDeadlineTimer deadline(AMilliseconds);
    while (!deadline.hasExpired()) {
        if (const auto found = TopLevel<T>(); !found.empty())
            return found.front();
        // qWait runs the event loop between two looks; a plain sleep would hold up the queued
        // signals and timers that bring the window on screen.
        QTest::qWait(50);
    }
    return nullptr;
}

// Picks AValue in row ARow of the preferences dialog while it is shown (or
// enters it, in a number row), one row a tick, since a choice may open the
// rows after it; then presses OK. Gives up when the dialog does not come.
void AnswerPreferences(std::vector<std::pair<QString, QString>> AChoices)
{
    // The timer belongs to the application because it must outlive this call: the function returns
    // before the dialog exists, and the ticks arrive later, while the dialog is open.
    auto *timer = new QTimer(qApp);
    timer->setInterval(20);
    // Both counters are shared pointers since the lambda runs long after this function's locals
    // are gone and, not being mutable, could not change plain copies.
    auto tries = std::make_shared<int>(0);
    auto next = std::make_shared<size_t>(0);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, tries, next, AChoices] {
        auto *dlg = qobject_cast<TAnalysisPrefDlg *>(QApplication::activeModalWidget());
        if (dlg && *next < AChoices.size()) {
            // The position moves on before the row is looked up, so a row or choice that is
            // missing is reported once and the next tick goes on with the next pair. With one
            // pair, the first tick that sees the dialog picks the value and the second presses OK.
            const auto &[row, value] = AChoices[(*next)++];
            if (auto *number = qobject_cast<QSpinBox *>(dlg->ValueEditor(row))) {
                number->setValue(value.toInt());
                // setValue() does not emit editingFinished(), which a user's typing would end
                // with, so it is emitted by hand. The check after it catches a value that the spin
                // box has clamped to its range.
                emit number->editingFinished();
                EXPECT_EQ(number->value(), value.toInt()) << row.toStdString();
                return;
            }
            auto *combo = qobject_cast<QComboBox *>(dlg->ValueEditor(row));
            const int index = combo ? combo->findText(value) : -1;
            if (index < 0) {
                ADD_FAILURE() << "no choice " << value.toStdString() << " in " << row.toStdString();
                return;
            }
            combo->setCurrentIndex(index);
            // Qt emits textActivated() only for a user's choice, not for setCurrentIndex(), so
            // code that listens for the user would not notice the change without this line.
            emit combo->textActivated(value);
            return;
        }
        if (dlg)
            QTest::mouseClick(dlg->OkButton(), Qt::LeftButton);
        // Only ticks without the dialog count as tries: 500 of them at 20 ms are about 10 seconds.
        // Once OK has been pressed the timer ends whatever the dialog does, so one call answers
        // one dialog.
        if (dlg || ++*tries > 500) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start();
}

// The main window, the explorers and every launcher, presenter and result
// window the program installs at start-up.
class MainWindowAnalysis : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // HOME is pointed into the test's own folder before anything is installed or shown.
        Config.Set("HOME", Config.Path("home"));
        Explorers.Install();
        Trees.Install();
        // A local static is initialised once in a process, so these installers run for the first
        // test only. Explorers and Trees are members, made anew for each test, and therefore have
        // to be installed every time above.
        static const bool installed = [] {
            InstallAnalysisLaunchers();
            InstallLaunchDialogs();
            InstallDistanceMatrixWindows();
            InstallResultPresenterWindows();
            return true;
        }();
        (void)installed;
        // The open data is used for the analysis.
        Questions.CheckBoxAnswer = TQuestionAnswer::Yes;
        Window = ShowMainWindowForAnalysis();
        // A fatal failure here makes googletest skip the test body but still run TearDown(), which
        // is why TearDown() checks Window for null.
        ASSERT_TRUE(Window);
        Window->CreateLastingWindows();
    }
    void TearDown() override
    {
        // The windows are deleted rather than closed, so no close event is sent and nothing asks
        // about saving. They go before the data and the main window.
        for (TTreeViewForm *form : TopLevel<TTreeViewForm>())
            delete form;
        for (TDisplayMatrixDlg *dlg : TopLevel<TDisplayMatrixDlg>())
            delete dlg;
        // The data are freed while the main window still exists, since its State() does the
        // freeing.
        if (Window)
            Window->State().FreeActiveData();
        Window.reset();
        // This flag lives outside the fixture, so a value left by one test would carry over to the
        // next.
        IsPrototyper = false;
    }

    void OpenFasta(const QString &ARelative)
    {
        // Armed before the file is opened, because a modal dialog holds up the very call that
        // opens it.
        AnswerModals(2);
        Window->State().OpenFileByExtension(QStringLiteral(VEXA_TEST_DATA_DIR "/") + ARelative,
                                            ".fasta", 2);
        // The data need not be there when the open call returns, so the loop gives the event loop
        // up to 10 seconds. On failure the assertion prints the messages the program showed, which
        // usually tell why.
        QDeadlineTimer deadline(10000);
        while (!Window->State().HasSequenceData() && !deadline.hasExpired())
            QTest::qWait(20);
        ASSERT_TRUE(Window->State().HasSequenceData()) << Sink.shown.join('\n').toStdString();
        ASSERT_FALSE(D_InputSeqData->IsCoding);
    }

    // Runs the main-window action AName with the preferences answered.
    void Run(const char *AName, std::vector<std::pair<QString, QString>> AChoices)
    {
        // The answers must be waiting before trigger(), which may not return until the preferences
        // dialog is closed.
        AnswerPreferences(std::move(AChoices));
        QAction *action = Window->Action(QLatin1String(AName));
        ASSERT_NE(action, nullptr);
        // A user could not pick a disabled action, so a disabled one is reported here by name
        // instead of showing up later as a window that never came.
        ASSERT_TRUE(action->isEnabled()) << AName;
        action->trigger();
    }

    // The main window with the result window beside it, kept with the test output.
    void Screenshot(const QString &AName, QWidget *AResult)
    {
        // The platform name is part of the folder, so pictures from a run under xcb and from one
        // on another platform don't overwrite each other.
        const QString folder = QCoreApplication::applicationDirPath() +
                               QStringLiteral("/../test-output/mainwindow/") +
                               QGuiApplication::platformName();
        QDir().mkpath(folder);
        AResult->resize(900, 600);
        // Placed 10 pixels to the right of the main window, so that one picture of the whole
        // screen can show both.
        AResult->move(Window->geometry().right() + 10, Window->geometry().top());
        QTest::qWait(100);
        // Window id 0 grabs the whole screen, with both windows as the window system shows them.
        // On other platforms each widget is rendered by itself, which gives two files, _main and
        // _result.
        if (QGuiApplication::platformName() == QLatin1String("xcb")) {
            EXPECT_TRUE(QGuiApplication::primaryScreen()->grabWindow(0).save(folder + "/" + AName +
                                                                             ".png"));
        } else {
            EXPECT_TRUE(Window->grab().save(folder + "/" + AName + "_main.png"));
            EXPECT_TRUE(AResult->grab().save(folder + "/" + AName + "_result.png"));
        }
    }

    // Members are destroyed in reverse order, so the order here matters: the main window goes
    // first, then the tree and data explorers, and the folder behind HOME last.
    ScopedConfigFolder Config;
    RecordingMessageSink Sink;
    TNoToEverything Questions;
    TSeqDataExplorerWindows Explorers;
    TTreeExplorerWindows Trees;
    std::unique_ptr<TVexaForm> Window;
};

// A row label and a choice of the preferences dialog. AnswerPreferences() looks both up by their
// text, so they have to match the dialog's wording exactly.
const std::pair<QString, QString> K2P{QStringLiteral("Model/Method"),
                                      QStringLiteral("Kimura 2-parameter model")};

} // namespace

TEST_F(MainWindowAnalysis, NeighborJoiningOfKimuraDistancesOpensApesTreeInTheTreeExplorer)
{
    OpenFasta(QStringLiteral("mainwindow/nj40.fasta"));
    ASSERT_EQ(D_InputSeqData->NoOfTaxa, 40);
    Run("ConstructNJTreeAction", {K2P});
    // The analysis may still be running when Run() returns, so the test waits up to a minute for
    // its window.
    TTreeViewForm *form = WaitForWindow<TTreeViewForm>(60000);
    ASSERT_NE(form, nullptr) << Sink.shown.join('\n').toStdString();
    const TAnalysisInfo *info = form->Model().AnalysisInfo();
    ASSERT_NE(info, nullptr);
    ASSERT_EQ(info->MyOriTreeList()->NoOfTrees(), 1);
    // The trees are compared by their splits, the division of the taxa that each branch makes.
    // This way neither the place of the root nor the order in which a node's children are drawn
    // matters.
    ExpectSameTree(SplitsOf(*info->MyOriTreeList()->Items(0)),
                   ReferenceSplits("mainwindow/nj40_splits.tsv", 2), 1e-6);
    // A correct result is not enough: a message shown along the way also fails the test.
    EXPECT_TRUE(Sink.shown.isEmpty()) << Sink.shown.join('\n').toStdString();
    Screenshot(QStringLiteral("nj_tree"), form);
}

TEST_F(MainWindowAnalysis, PairwiseKimuraDistancesOpenInTheMatrixExplorerWithApesValues)
{
    OpenFasta(QStringLiteral("mainwindow/nj40.fasta"));
    Run("PairwiseDistanceAction", {K2P});
    TDisplayMatrixDlg *dlg = WaitForWindow<TDisplayMatrixDlg>(60000);
    ASSERT_NE(dlg, nullptr) << Sink.shown.join('\n').toStdString();
    const TD_DisplayMatrix *matrix = dlg->DisplayMatrix();
    ASSERT_NE(matrix, nullptr);
    ASSERT_EQ(matrix->NoOfTaxa(), 40);
    // Rows (from 1) by taxon name, so the comparison does not rest on the order shown.
    std::map<int, int> rowOf;
    // The key is the number in the taxon's name after its first character, so a letter followed by
    // 17 gives 17. The stored row is r + 1 because GetValue() below is given rows counted from 1.
    for (int r = 0; r < matrix->NoOfTaxa(); ++r)
        rowOf[matrix->GetRowName(r).mid(1).toInt()] = r + 1;
    const auto pairs = ReadReferenceTable(QStringLiteral("mainwindow/nj40_k80.tsv"), 3);
    // 40 taxa make 40 * 39 / 2 = 780 pairs, so a shortened reference table cannot pass unnoticed.
    ASSERT_EQ(pairs.size(), 780u);
    for (const QStringList &p : pairs) {
        // at() throws for a taxon that the matrix lacks, where operator[] would quietly add row 0.
        // If the two rows come out as 3 and 17, they are swapped so that 17 is the row and 3 the
        // column.
        int a = rowOf.at(p[0].toInt());
        int b = rowOf.at(p[1].toInt());
        // The distances sit below the diagonal.
        if (a < b)
            std::swap(a, b);
        double value = 0;
        // Starts as true, so a call that left the flag untouched would fail the assertion instead
        // of passing with the 0 set above.
        bool invalid = true;
        bool stdErr = true;
        matrix->GetValue(a, b, value, invalid, stdErr);
        ASSERT_FALSE(invalid) << p.join(' ').toStdString();
        EXPECT_NEAR(value, p[2].toDouble(), 1e-9) << p.join(' ').toStdString();
    }
    EXPECT_TRUE(Sink.shown.isEmpty()) << Sink.shown.join('\n').toStdString();
    Screenshot(QStringLiteral("pairwise_distances"), dlg);
}

TEST_F(MainWindowAnalysis, MaximumLikelihoodTreeReachesThePeersLogLikelihood)
{
    OpenFasta(QStringLiteral("mainwindow/ml10.fasta"));
    Run("ConstructMLTreeAction", {K2P});
    // Twice the time given to the distance analyses, as a likelihood search takes longer.
    TTreeViewForm *form = WaitForWindow<TTreeViewForm>(120000);
    ASSERT_NE(form, nullptr) << Sink.shown.join('\n').toStdString();
    // The explorer holds the analyzer of the tree it shows.
    const TMLTreeAnalyzer *analyzer = form->Model().MLAnalyzer();
    ASSERT_NE(analyzer, nullptr);
    const auto reference = ReadReferenceTable(QStringLiteral("mainwindow/ml10_iqtree.tsv"), 2);
    ASSERT_EQ(reference.size(), 1u);
    // Both figures come from numerical optimisation, which stops close to the maximum and not
    // exactly on it, hence a tolerance of 0.01 and not one near rounding error.
    EXPECT_NEAR(analyzer->GetLogLikelihood(), reference[0][0].toDouble(), 0.01);
    EXPECT_TRUE(Sink.shown.isEmpty()) << Sink.shown.join('\n').toStdString();
    Screenshot(QStringLiteral("ml_tree"), form);
}

// A likelihood bootstrap's progress window comes on screen with its Stop
// button and stays there while the replicates run: the window is modal while
// the data are prepared and turns modeless as the worker starts, and under a
// window manager it once stayed off screen through that change. On a real
// alignment (ape's woodmouse); Stop and Yes end the run, and the replicates
// it took along are told.
TEST_F(MainWindowAnalysis, AnMLBootstrapShowsItsProgressWindowUntilStopped)
{
    InstallRuntimeProgressWindow();
    // The fixture doesn't install the progress window, so this test has to take it out again. A
    // destructor does it because each ASSERT below can leave the test early.
    const struct TNoProgressWindows
    {
        ~TNoProgressWindows() { SetRuntimeProgressViewFactory({}); }
    } uninstall;
    OpenFasta(QStringLiteral("likelihood/real_woodmouse.fasta"));
    // The order counts: the number of replications is answered after the bootstrap method has been
    // chosen. A run of 1000 leaves time to stop it while it is still at work.
    Run("ConstructMLTreeAction",
        {K2P,
         {QStringLiteral("Test of Phylogeny"), QStringLiteral("Bootstrap method")},
         {QStringLiteral("No. of Bootstrap Replications"), QStringLiteral("1000")}});
    TRuntimeProgressDlg *dlg = WaitForWindow<TRuntimeProgressDlg>(60000);
    ASSERT_NE(dlg, nullptr) << Sink.shown.join('\n').toStdString();
    // The dialog may be destroyed inside any qWait() if the run ends early; the QPointer then
    // turns null. The plain reference to its progress has no such guard, so alive is tested first
    // in the loop condition.
    QPointer<TRuntimeProgressDlg> alive(dlg);
    TRuntimeProgress &progress = *dlg->Progress();
    QDeadlineTimer started(60000);
    // The thread is null until the worker has been set. One finished replicate proves that the
    // worker runs, so the change from modal to modeless lies behind the window by the time it is
    // examined.
    while (alive && (!progress.Thread() || progress.Thread()->CompletedReplicates() < 1) &&
           !started.hasExpired())
        QTest::qWait(20);
    ASSERT_TRUE(alive) << "the run ended before a replicate was done";
    ASSERT_NE(progress.Thread(), nullptr);
    ASSERT_NE(dlg->windowHandle(), nullptr);
    QDeadlineTimer shown(5000);
    // isVisible() only says that Qt was asked to show the window, while isExposed() says that the
    // window system has it on screen. The window manager gets 5 seconds for this.
    while (!dlg->windowHandle()->isExposed() && !shown.hasExpired())
        QTest::qWait(20);
    EXPECT_TRUE(dlg->windowHandle()->isExposed()) << "the progress window is not on screen";
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_TRUE(dlg->StopBitBtn()->isVisible());
    EXPECT_TRUE(dlg->StopBitBtn()->isEnabled());
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        const QString folder = QCoreApplication::applicationDirPath() +
                               QStringLiteral("/../test-output/mainwindow/xcb");
        QDir().mkpath(folder);
        EXPECT_TRUE(QGuiApplication::primaryScreen()->grabWindow(0).save(
            folder + QStringLiteral("/ml_bootstrap_progress.png")));
    }

    // Takes over the program's questions for as long as it lives and puts the former handler back
    // when it goes. It says yes to a plain yes/no question and no to the other two kinds, and
    // records the text of the first two.
    struct TYesToAbort : IUserQuestions
    {
        TYesToAbort() : Previous(SetUserQuestions(this)) {}
        ~TYesToAbort() override { SetUserQuestions(Previous); }
        TQuestionAnswer AskYesNo(const QString &AMessage) override
        {
            Asked << AMessage;
            return TQuestionAnswer::Yes;
        }
        TQuestionAnswer AskYesNoCancel(const QString &AMessage) override
        {
            Asked << AMessage;
            return TQuestionAnswer::No;
        }
        TQuestionAnswer AskWithCheckBox(const QString &, const QString &, const QString &, bool &,
                                        bool) override
        {
            return TQuestionAnswer::No;
        }
        // Declared before Previous, whose initialiser installs this object, so the list already
        // exists when the first question could arrive.
        QStringList Asked;
        IUserQuestions *Previous;
    } yes;
    dlg->StopBitBtn()->click();
    QDeadlineTimer ended(60000);
    // The run has ended when the window is either hidden or destroyed, and both are accepted.
    while (alive && alive->isVisible() && !ended.hasExpired())
        QTest::qWait(20);
    // Questions of both recorded kinds land in the same list, so an extra one of either kind fails
    // here.
    ASSERT_EQ(yes.Asked.size(), 1);
    // Fifty or more replicates done by then are offered, and refused here.
    QTest::qWait(200);
    EXPECT_TRUE(TopLevel<TTreeViewForm>().empty()) << "a stopped run shows no tree";
    ASSERT_EQ(Sink.shown.size(), 1) << Sink.shown.join('\n').toStdString();
    // Only the start of the message is compared, since how far the run got differs from one run to
    // the next.
    EXPECT_TRUE(Sink.shown[0].startsWith(
        QStringLiteral("The bootstrap analysis was stopped and abandoned: its ")))
        << Sink.shown[0].toStdString();
}

TEST_F(MainWindowAnalysis, RefusalsLeaveTheWindowUsable)
{
    // Distance analyses of a distance file are refused in the Part's words.
    Window->State().OpenFileByExtension(
        QStringLiteral(VEXA_TEST_DATA_DIR "/native/dist_K80_lowerleft.vexa"), ".vexa", 2);
    ASSERT_TRUE(Window->State().HasDistanceData()) << Sink.shown.join('\n').toStdString();
    // No answers are armed here, because the refusal has to come before any preferences dialog
    // opens.
    Window->Action(QStringLiteral("PairwiseDistanceAction"))->trigger();
    ASSERT_EQ(Sink.shown.size(), 1);
    EXPECT_EQ(Sink.shown.last(), QStringLiteral("Distance calculations require sequence data."));
    // Unlike the pairwise action, this one works on a distance file: it answers with the average
    // in a message. The sink keeps earlier messages, so the count goes up by one with each action.
    Window->Action(QStringLiteral("OverallMeanDistanceAction"))->trigger();
    ASSERT_EQ(Sink.shown.size(), 2);
    EXPECT_TRUE(Sink.shown.last().startsWith(QStringLiteral("The overall average is ")))
        << Sink.shown.last().toStdString();
    EXPECT_TRUE(TopLevel<TAnalysisPrefDlg>().empty());
    // A likelihood tree while a multithreaded calculation runs.
    Window->State().MultithreadedCalcIsRunning = true;
    Window->Action(QStringLiteral("ConstructMLTreeAction"))->trigger();
    Window->State().MultithreadedCalcIsRunning = false;
    ASSERT_EQ(Sink.shown.size(), 3);
    EXPECT_TRUE(Sink.shown.last().startsWith(
        "A multi-threaded Maxmimum Likelihood analysis is already running"));
    EXPECT_TRUE(Window->isEnabled());
    EXPECT_TRUE(Window->State().HasDistanceData()) << "nothing was closed";
}

// Result windows opened and closed again leave nothing in the main window: no
// tray button, no other object.
TEST_F(MainWindowAnalysis, ClosedResultWindowsLeaveNothingBehind)
{
    OpenFasta(QStringLiteral("mainwindow/nj40.fasta"));
    // findChildren() searches the whole tree below the window, so an object left deep inside a
    // child widget is counted too.
    const auto objects = [this] { return Window->findChildren<QObject *>().size(); };
    const auto buttons = [this] {
        return Window->TrayToolbar(false)->findChildren<QToolButton *>().size();
    };
    // An NJ tree of the open data, its window opened and closed again.
    const auto treeOpenedAndClosed = [this] {
        Run("ConstructNJTreeAction", {K2P});
        QPointer<TTreeViewForm> form = WaitForWindow<TTreeViewForm>(60000);
        ASSERT_NE(form, nullptr) << Sink.shown.join('\n').toStdString();
        // Replaces the question about saving, so that close() goes through without waiting for a
        // user.
        form->AskSaveOnClose = [] { return 1; };
        ASSERT_TRUE(form->close());
        // close() does not destroy the window at once; the QPointer turns null when the object is
        // really gone, which may take a few turns of the event loop.
        ASSERT_TRUE(QTest::qWaitFor([&] { return form.isNull(); }, 5000));
    };
    qsizetype objectsBefore = 0;
    qsizetype buttonsBefore = 0;
    int topLevelsBefore = 0;
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        treeOpenedAndClosed();
        // An ASSERT inside the lambda returns from the lambda alone, so the test itself has to
        // stop here.
        ASSERT_FALSE(HasFatalFailure());
        // Objects handed to deleteLater() remain children until their deferred delete event is
        // handled; without this they would be counted as left behind.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (i == 0) {
            // The first run makes what lasts (dialogs the program keeps).
            objectsBefore = objects();
            buttonsBefore = buttons();
            topLevelsBefore = int(QApplication::topLevelWidgets().size());
            continue;
        }
        EXPECT_EQ(buttons(), buttonsBefore);
        EXPECT_EQ(objects(), objectsBefore);
        EXPECT_EQ(int(QApplication::topLevelWidgets().size()), topLevelsBefore);
    }
    // Nor does a file opened, analysed and closed.
    qsizetype widgetsBefore = 0;
    // Each round frees the data first and counts while nothing is open, then opens and analyses
    // the file again. Round 0 sets the baseline, so round 3 sees what three more cycles have left.
    // TearDown() frees the data of the last round.
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        Window->State().FreeActiveData();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (i == 0) {
            objectsBefore = objects();
            widgetsBefore = QApplication::allWidgets().size();
        } else {
            EXPECT_EQ(objects(), objectsBefore);
            EXPECT_EQ(QApplication::allWidgets().size(), widgetsBefore);
        }
        OpenFasta(QStringLiteral("mainwindow/nj40.fasta"));
        treeOpenedAndClosed();
        ASSERT_FALSE(HasFatalFailure());
    }
}

// Every kind of window the user opens from the main window, closed in each way
// a user can: after the first round (which makes what lasts) each round ends
// with the same tray buttons, windows and objects as the one before.
TEST_F(MainWindowAnalysis, EveryClosedWindowKindLeavesNothingBehind)
{
    using TOpen = std::function<QWidget *()>;
    using TClose = std::function<void(QWidget *)>;
    const TOpen tree = [this]() -> QWidget * {
        Run("ConstructNJTreeAction", {K2P});
        TTreeViewForm *form = WaitForWindow<TTreeViewForm>(60000);
        if (form)
            form->AskSaveOnClose = [] { return 1; };
        return form;
    };
    const TOpen matrix = [this]() -> QWidget * {
        Run("PairwiseDistanceAction", {K2P});
        return WaitForWindow<TDisplayMatrixDlg>(60000);
    };
    const TOpen editor = [] { return static_cast<QWidget *>(ShowTextEditor(true)); };
    // Two pages with the same title and text are opened, and a single close of the window returned
    // by the second call has to clear up after both.
    const TOpen pageTwice = [] {
        OpenStringsInTextEditor({QStringLiteral("a line")}, QStringLiteral("Result"), true);
        return static_cast<QWidget *>(
            OpenStringsInTextEditor({QStringLiteral("a line")}, QStringLiteral("Result"), true));
    };
    const TOpen resultPage = [] {
        ResultPageViewer().ShowResultPage(QStringLiteral("Test"), QStringLiteral("<p>x</p>"),
                                          IResultPageViewer::ResultsMode, nullptr, 0, 0);
        // ShowResultPage() is not asked for a window here, so the page is looked up among the
        // visible top-level windows.
        const auto pages = TopLevel<TResultPageWindow>();
        return pages.empty() ? nullptr : static_cast<QWidget *>(pages.back());
    };
    const TOpen subtree = [tree]() -> QWidget * {
        auto *form = qobject_cast<TTreeViewForm *>(tree());
        if (!form)
            return nullptr;
        TTreeBox *box = form->Model().Tree();
        // Indexes up to the number of taxa belong to taxa and higher ones to inner nodes. With 40
        // taxa, a first child with index 12 is a single taxon, so the focus goes to the root's
        // second child, which must then be the clade.
        const bool firstIsClade = box->Root->Des1->Index > box->NoOfOTUs();
        box->FocusOnNode(firstIsClade ? box->Root->Des1->Index : box->Root->Des2->Index);
        EXPECT_NE(form->ShowSubtreeWindow(), nullptr);
        return form; // the subtree window goes with its tree window
    };
    const TOpen treeFile = []() -> QWidget * {
        TTreeViewForm *form = TTreeExplorerWindows::OpenTreeFile(
            QStringLiteral(VEXA_TEST_DATA_DIR "/trees/phyml.nwk"));
        if (form)
            form->AskSaveOnClose = [] { return 1; };
        return form;
    };
    // A table of distances is given as a tree file, so the call has to return null and leave no
    // half-made window.
    const TOpen unreadableTreeFile = [] {
        return static_cast<QWidget *>(TTreeExplorerWindows::OpenTreeFile(
            QStringLiteral(VEXA_TEST_DATA_DIR "/mainwindow/nj40_k80.tsv")));
    };
    const TClose closeButton = [](QWidget *AWindow) { AWindow->close(); };
    const TClose minimised = [](QWidget *AWindow) {
        AWindow->showMinimized();
        QTest::qWait(20);
        AWindow->close();
    };
    // A hidden widget still receives a close event from close(), so this path must clear up just
    // as the visible one does.
    const TClose hidden = [](QWidget *AWindow) {
        AWindow->hide();
        QTest::qWait(20);
        AWindow->close();
    };
    // Here the data go before the window that shows their results. The window has to survive that,
    // as it is closed through the same pointer afterwards.
    const TClose withTheData = [this](QWidget *AWindow) {
        Window->State().FreeActiveData();
        AWindow->close();
    };
    // InTray says that opening must add a tray button. Fails marks a case whose Open must return
    // null; its Close is never called and may stay empty.
    const struct
    {
        const char *Name;
        TOpen Open;
        TClose Close;
        bool InTray;
        bool Fails = false;
    } cases[] = {
        {"tree explorer, close button", tree, closeButton, true},
        {"tree explorer, minimised", tree, minimised, true},
        {"tree explorer, hidden", tree, hidden, true},
        {"tree explorer, with the data", tree, withTheData, true},
        {"subtree window with its tree", subtree, closeButton, true},
        {"distance matrix, close button", matrix, closeButton, true},
        {"distance matrix, with the data", matrix, withTheData, true},
        {"text editor, close button", editor, closeButton, true},
        {"text editor, minimised", editor, minimised, true},
        {"text editor, hidden", editor, hidden, true},
        {"text editor page opened twice", pageTwice, closeButton, true},
        {"result page", resultPage, closeButton, false},
        {"tree file, close button", treeFile, closeButton, true},
        {"tree file that cannot be read", unreadableTreeFile, {}, false, true},
    };
    // Both tray toolbars are added up, so a button left in either of them shows.
    const auto buttons = [this] {
        return Window->TrayToolbar(false)->findChildren<QToolButton *>().size() +
               Window->TrayToolbar(true)->findChildren<QToolButton *>().size();
    };
    // Repeated because destroying one object can post further events or deletions, which a single
    // pass would leave pending.
    const auto settle = [] {
        for (int i = 0; i < 3; ++i) {
            QTest::qWait(20);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        qsizetype buttonsBefore = 0;
        qsizetype objectsBefore = 0;
        qsizetype widgetsBefore = 0;
        qsizetype topLevelsBefore = 0;
        for (int round = 0; round < 3; ++round) {
            SCOPED_TRACE(round);
            if (!Window->State().HasSequenceData())
                OpenFasta(QStringLiteral("mainwindow/nj40.fasta"));
            settle();
            // The button count is taken before the first window opens, while the other baselines
            // wait until the first round has closed. Lasting objects may appear in round 0, but a
            // lasting tray button may not.
            if (round == 0)
                buttonsBefore = buttons();
            QPointer<QWidget> window = c.Open();
            if (c.Fails) {
                EXPECT_EQ(window, nullptr);
                // Messages about the unreadable file are expected, and are dropped so that they
                // don't turn up in the output of a later failure.
                Sink.shown.clear();
            } else {
                ASSERT_NE(window, nullptr) << Sink.shown.join('\n').toStdString();
                if (c.InTray)
                    EXPECT_GT(buttons(), buttonsBefore);
                c.Close(window);
                ASSERT_TRUE(QTest::qWaitFor([&] { return window.isNull(); }, 5000))
                    << "the window is still there";
            }
            settle();
            // The cases that close with the data leave none open. The file is loaded again before
            // counting, so that every round is measured in the same state.
            if (!Window->State().HasSequenceData())
                OpenFasta(QStringLiteral("mainwindow/nj40.fasta"));
            settle();
            EXPECT_EQ(buttons(), buttonsBefore) << "a button for a closed window";
            if (round == 0) {
                objectsBefore = Window->findChildren<QObject *>().size();
                widgetsBefore = QApplication::allWidgets().size();
                topLevelsBefore = QApplication::topLevelWidgets().size();
                continue;
            }
            EXPECT_EQ(QApplication::topLevelWidgets().size(), topLevelsBefore);
            EXPECT_EQ(QApplication::allWidgets().size(), widgetsBefore);
            EXPECT_EQ(Window->findChildren<QObject *>().size(), objectsBefore);
        }
    }
}
