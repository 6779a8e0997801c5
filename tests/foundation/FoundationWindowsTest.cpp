/*
 * Drives real Qt windows on the main thread: the progress window with and without a worker, the
 * multi-stage form, the wait window, grid column fitting, the message boxes and the wheel guard. A
 * modal call blocks its caller, so a test first arms AnswerNextBox, whose timer then reads and
 * clicks the box from inside the nested event loop; findings come back through captured locals.
 * InstalledBoxes puts real boxes behind the message and question interfaces for one test. Window
 * and ReportingWorker supply a progress object with its dialog and a thread that reports until it
 * is told to stop.
 */
#include "FoundationTestHelpers.h"
#include "foundation/ExcelWrite.h"
#include "foundation/FileKinds.h"
#include "foundation/PleaseWait.h"
#include "foundation/ProgramFlags.h"
#include "foundation/RuntimeProgress.h"
#include "foundation/ThreadProgressRelay.h"
#include "foundation/VexaFormat.h"
#include "foundation/VexaThread.h"
#include "foundation/ui/GridColumnResizer.h"
#include "foundation/ui/MessageDialogs.h"
#include "foundation/ui/MultiStageProgressForm.h"
#include "foundation/ui/PleaseWaitDlg.h"
#include "foundation/ui/RuntimeProgressDlg.h"
#include "foundation/ui/WheelScrollsPage.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QWindow>
#include <gtest/gtest.h>

namespace {

// Runs AAnswer on the next modal box once it is open; a box that nobody
// answers within the bound is rejected so that a failing test cannot hang.
void AnswerNextBox(std::function<void(QMessageBox *)> AAnswer)
{
    // The timer owns the poll and goes once it has answered or given up.
    auto *timer = new QTimer(qApp);
    // The bound runs from the arming, not from the opening of the box, and the lambda carries its
    // own copy because this function returns at once.
    const QDeadlineTimer deadline(10000);
    QObject::connect(
        timer, &QTimer::timeout, timer, [timer, deadline, AAnswer = std::move(AAnswer)] {
            QWidget *modal = QApplication::activeModalWidget();
            auto *box = qobject_cast<QMessageBox *>(modal);
            auto *dialog = qobject_cast<QDialog *>(modal);
            // A message box is answered on the first tick that sees it. Another dialog, or no
            // modal widget at all, keeps the timer polling until the deadline; then the dialog is
            // rejected, or the timer just ends.
            if (!box && !(dialog && deadline.hasExpired()) && !(deadline.hasExpired() && !modal))
                return;
            // Stopped before the answer runs, because an answer may handle events itself and a
            // further tick would answer the box a second time. The timer is inside its own signal
            // here, so it is deleted later instead of directly.
            timer->stop();
            timer->deleteLater();
            if (box) {
                const auto answer = AAnswer; // outlives the timer if the answer runs the event loop
                answer(box);
            } else if (dialog) {
                dialog->reject();
            }
        });
    timer->start(5);
}

struct InstalledBoxes
{
    // Declared first so that it is constructed before the initializers below hand out its address.
    TMessageBoxSink boxes;
    IMessageSink *previousSink;
    IUserQuestions *previousQuestions;
    InstalledBoxes()
        : previousSink(SetMessageSink(&boxes)), previousQuestions(SetUserQuestions(&boxes))
    {
    }
    ~InstalledBoxes()
    {
        // The body of a destructor runs before the members are destroyed, so the earlier sink and
        // questions are back in place while boxes still exists.
        SetMessageSink(previousSink);
        SetUserQuestions(previousQuestions);
    }
};

class ReportingWorker : public TVexaThread
{
public:
    // Atomic, like cancelled, because the worker's thread and the main thread both use them.
    std::atomic<int> reports{0};
    std::atomic<bool> cancelled{false};
    // Has to be set before Start, since Execute uses it without a check. It is built on the
    // progress object and on this thread.
    std::unique_ptr<TThreadProgressRelay> relay;
    void CancelAnalysis() override { cancelled = true; }

protected:
    void Execute() override
    {
        int i = 0;
        // A true result means stop and ends the thread's work. The remainder keeps the percentage
        // between 0 and 99 however long the loop runs, and reports counts only the calls after
        // which work goes on.
        while (!relay->ReportPercentAndStatus(i % 100, "Status", "Step " + QString::number(i))) {
            ++reports;
            ++i;
            QThread::yieldCurrentThread();
        }
    }
};

struct Window
{
    // Not owned here: the factory hands the dialog over as a unique_ptr and only notes its
    // address, so the pointer must not be used once the dialog is gone.
    TRuntimeProgressDlg *dlg = nullptr;
    std::unique_ptr<TRuntimeProgress> progress;
    Window()
    {
        // Built in the body, after dlg has been set to null, so the address stored by the factory
        // is not overwritten. The factory captures this, which ties it to the place of this Window
        // object; copying or moving the object would leave it pointing at the old one.
        progress = std::make_unique<TRuntimeProgress>(
            nullptr,
            [this](TRuntimeProgress &p, QObject *) {
                auto d = std::make_unique<TRuntimeProgressDlg>(p, nullptr);
                dlg = d.get();
                return d;
            },
            DefaultProgressClock());
    }
};

} // namespace

TEST(RuntimeProgressWindow, StopAsksWhileTheWorkerWaitsAndNoKeepsItRunning)
{
    InstalledBoxes boxes;
    // Each answer gets a fresh window and worker, because Yes cancels the worker for good.
    for (const bool abort : {false, true}) {
        SCOPED_TRACE(abort ? "Yes" : "No");
        Window w;
        // Declared after w, so it is destroyed first: its relay was built on the progress object
        // that w owns.
        ReportingWorker worker;
        worker.relay = std::make_unique<TThreadProgressRelay>(w.progress.get(), &worker);
        w.progress->SetCaption("VX: Neighbor-Joining");
        w.progress->SetThread(&worker);
        w.progress->Show();
        worker.Start();
        // More than 50 reports show that the worker is really running before Stop is clicked, and
        // the next wait makes sure that its status text has reached the progress object.
        ASSERT_TRUE(WaitFor([&] { return worker.reports > 50; }));
        ASSERT_TRUE(
            WaitFor([&] { return w.progress->RunStatusInfo("Status").startsWith("Step"); }));

        bool atGate = false, stopDisabled = false;
        QString question;
        // Runs while the question is open. The gate and the Stop button are sampled here because
        // both change again once the box is answered.
        AnswerNextBox([&](QMessageBox *box) {
            question = box->text();
            atGate = WaitFor([&] { return worker.WaitingAtGate(); });
            stopDisabled = !w.dlg->StopBitBtn()->isEnabled();
            box->button(abort ? QMessageBox::Yes : QMessageBox::No)->click();
        });
        // Comes back only after the question has been answered, so the checks can follow directly.
        w.dlg->StopBitBtn()->click();

        EXPECT_EQ(question, "Do you want to abort the process?");
        EXPECT_TRUE(atGate) << "the worker must wait at its gate while the question is open";
        EXPECT_TRUE(stopDisabled);
        // With a thread attached neither answer raises the stopped flag. Yes shows in the call to
        // CancelAnalysis and in the hidden window instead.
        EXPECT_FALSE(w.progress->GetStopped());
        EXPECT_EQ(worker.cancelled, abort);
        EXPECT_EQ(w.dlg->isVisible(), !abort);
        // After Yes the worker has to end by itself, without a request from the test. After No its
        // count must climb again, which proves that the gate was opened, and the test then has to
        // end the thread.
        if (abort) {
            EXPECT_TRUE(worker.wait(10000));
        } else {
            EXPECT_TRUE(w.dlg->StopBitBtn()->isEnabled());
            const int before = worker.reports;
            EXPECT_TRUE(WaitFor([&] { return worker.reports > before + 10; }));
            worker.RequestTermination();
            EXPECT_TRUE(worker.wait(10000));
        }
        // Handles what is still queued while the window and the worker both exist.
        QCoreApplication::processEvents();
    }
}

TEST(RuntimeProgressWindow, TheTaskMayEndAndFreeItsProgressWhileTheStopQuestionIsOpen)
{
    InstalledBoxes boxes;
    Window w;
    ReportingWorker worker;
    worker.relay = std::make_unique<TThreadProgressRelay>(w.progress.get(), &worker);
    w.progress->SetThread(&worker);
    w.progress->Show();
    worker.Start();
    ASSERT_TRUE(WaitFor([&] { return worker.reports > 10; }));
    // A QPointer turns null when its object is deleted, which is how the end of the test sees the
    // window go; the raw pointer in w would dangle.
    QPointer<TRuntimeProgressDlg> dlg = w.dlg;
    AnswerNextBox([&](QMessageBox *box) {
        // What a thread's terminator does when the work ends meanwhile.
        worker.RequestTermination();
        // The order matters: the worker calls its relay until Execute returns, and the relay was
        // built on the progress object. So the thread ends first, then the relay goes, then the
        // progress.
        worker.wait(10000);
        worker.relay.reset();
        w.progress.reset();
        // The answer reaches a Stop handler whose progress object has been freed in the meantime,
        // so the handler must not touch it after the question.
        box->button(QMessageBox::Yes)->click();
    });
    dlg->StopBitBtn()->click();
    EXPECT_FALSE(w.progress);
    EXPECT_TRUE(worker.isFinished());
    EXPECT_TRUE(WaitFor([&] {
        // Deferred deletions are not carried out by processEvents in a loop like WaitFor, outside
        // a running event loop, so they are sent explicitly.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return dlg.isNull();
    })) << "the window deletes itself once it is out of its own handler";
}

TEST(RuntimeProgressWindow, StopWithoutAThreadHidesTheWindowAndRaisesTheFlag)
{
    // With no thread set there is nothing to hold at a gate and no question is armed here: the
    // click alone has to hide the window, and the next progress call reports the cancel.
    Window w;
    w.progress->Show();
    EXPECT_TRUE(w.dlg->isVisible());
    w.dlg->StopBitBtn()->click();
    EXPECT_FALSE(w.dlg->isVisible());
    EXPECT_TRUE(w.progress->ProgressCheckCancel(10));
}

// Work on the main thread pumps events: while its window is modal no other
// window takes input, whether the window was shown before or after.
TEST(RuntimeProgressWindow, AModalWindowTakesAllInputUntilHidden)
{
    QWidget other;
    other.show();
    for (const bool shownFirst : {false, true}) {
        SCOPED_TRACE(shownFirst ? "shown, then modal" : "modal, then shown");
        Window w;
        if (shownFirst)
            w.progress->Show();
        w.progress->SetModal(true);
        w.progress->Show();
        // Qt names the current modal window here, so the check covers both orders of showing and
        // turning modal. The null after Hide shows that input is released again.
        EXPECT_EQ(QApplication::activeModalWidget(), w.dlg);
        w.progress->Hide();
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }
}

// The window is modal while the main thread prepares the data and turns
// modeless when the worker starts; it must stay on screen through the
// change, however soon after the first showing it comes. Under a window
// manager (the run on Xvfb), a window hidden again before the manager had
// put it on screen stayed off it, with its Stop button, while the analysis
// ran; off screen every window is on screen at once.
TEST(RuntimeProgressWindow, TurningModelessKeepsTheWindowOnScreen)
{
    // The fault depends on timing, so short waits are tried twice and longer ones follow. With 0
    // the deadline has already expired, and the window turns modeless before a single event is
    // handled.
    for (const int settleMs : {0, 0, 1, 1, 2, 2, 3, 3, 5, 5, 8, 8, 13, 20, 50}) {
        SCOPED_TRACE(settleMs);
        Window w;
        w.progress->SetModal(true);
        w.progress->Show();
        QDeadlineTimer settle(settleMs);
        while (!settle.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        w.progress->SetModal(false);
        EXPECT_TRUE(w.dlg->isVisible());
        // Asserted because the wait below dereferences the handle.
        ASSERT_NE(w.dlg->windowHandle(), nullptr);
        // isVisible only tells that the widget was asked to show; isExposed tells that the window
        // system has it on screen.
        EXPECT_TRUE(WaitFor([&] { return w.dlg->windowHandle()->isExposed(); }, 3000))
            << "the window is not on screen";
        w.progress->Hide();
    }
}

TEST(RuntimeProgressWindow, ShowsStatusRowsOptionsAndCommandLineOutput)
{
    Window w;
    EXPECT_EQ(w.dlg->windowTitle(), "VX: Progress");
    EXPECT_EQ(w.dlg->size(), QSize(616, 506));
    // This pair does not come back in the options text checked below, which holds the Method line
    // alone.
    w.progress->AddAnalysisOptions("Analysis", "=====");
    w.progress->AddAnalysisOptions("Method", "Neighbor-joining");
    w.progress->UpdateRunStatusInfo("Status", "Computing distances");
    w.progress->UpdateRunStatusInfo("A much longer status row name", "1");
    w.progress->SetCommandLineOutputVisible(true);
    w.progress->Show();
    QTableWidget *grid = w.dlg->RunStatusStrGrid();
    // Two status rows were added, but the grid has three: row 0 comes before them, and the added
    // names start at row 1.
    ASSERT_EQ(grid->rowCount(), 3);
    EXPECT_EQ(grid->item(1, 0)->text(), "Status");
    EXPECT_EQ(grid->item(1, 1)->text(), "Computing distances");
    EXPECT_GE(grid->columnWidth(0),
              grid->fontMetrics().horizontalAdvance("A much longer status row name") + 10)
        << "a longer new name widens the name column at once";
    EXPECT_EQ(w.dlg->AnalysisOptRichEdit()->toPlainText(),
              "    Method          : Neighbor-joining");
    EXPECT_TRUE(w.dlg->Tabs()->isTabVisible(1));
    EXPECT_EQ(w.dlg->Tabs()->tabText(1), "Command Line Output");
    w.progress->AddCommandLineOutput("first");
    w.progress->AddCommandLineOutput("second");
    EXPECT_EQ(w.dlg->StdOut()->item(0)->text(), "second") << "the newest line comes first";
    // Removing a row moves the later ones up, so the long name goes from row 2 to row 1.
    w.progress->RemoveRunStatusInfo("Status");
    EXPECT_EQ(grid->rowCount(), 2);
    EXPECT_EQ(grid->item(1, 0)->text(), "A much longer status row name");
    w.progress->Hide();
    EXPECT_EQ(w.dlg->StdOut()->count(), 0) << "hiding clears the command-line page";
}

TEST(RuntimeProgressWindow, DetailsTogglesRestoreTheWindowAndShowingTwiceChangesNothing)
{
    Window w;
    w.progress->AddAnalysisOptions("Method", "NJ");
    w.progress->Show();
    // Lets the layout settle, since every later height is compared with the one taken next.
    QCoreApplication::processEvents();
    const int full = w.dlg->height();
    // Both halves are already shown, so these calls and the second Show must leave the height
    // alone instead of adding a half again.
    w.progress->ShowAnalysisOptions();
    w.dlg->SetRunStatusShown(true);
    w.progress->Show();
    EXPECT_EQ(w.dlg->height(), full) << "showing what is shown does not grow the window";
    w.progress->HideAnalysisOptions();
    EXPECT_FALSE(w.dlg->ShowAnalysisOptionsItem()->isChecked());
    EXPECT_LT(w.dlg->height(), full);
    w.dlg->SetRunStatusShown(false);
    EXPECT_FALSE(w.dlg->Tabs()->isVisible()) << "with both halves off the pages are hidden";
    // The halves come back in the opposite order, status first and then options, and the window
    // must still reach exactly its first height.
    w.dlg->SetRunStatusShown(true);
    w.progress->ShowAnalysisOptions();
    EXPECT_TRUE(w.dlg->Tabs()->isVisible());
    EXPECT_EQ(w.dlg->height(), full);
}

TEST(RuntimeProgressWindow, AWindowWithoutOptionsHidesThatHalf)
{
    Window w;
    w.progress->Show();
    EXPECT_FALSE(w.dlg->ShowAnalysisOptionsItem()->isChecked());
    EXPECT_FALSE(w.progress->AnalysisOptionsShown());
}

TEST(RuntimeProgressWindow, SecondaryBarsGrowTheGaugePanelUpToItsLimit)
{
    Window w;
    w.progress->Show();
    // Starts at 128 and grows by 36 for each further bar: the seventh gives 128 + 6 * 36 = 344.
    // The eighth would need 380 and is held at 350, as is the ninth.
    const std::vector<int> heights = {128, 164, 200, 236, 272, 308, 344, 350, 350};
    for (size_t i = 0; i < heights.size(); ++i) {
        TProgressPanel *panel = w.progress->AddProgressPanel("Bar " + QString::number(i), 0);
        EXPECT_EQ(w.dlg->GaugePanel()->height(), heights[i]) << i;
        QProgressBar *bar = w.dlg->ProgressPanelBar(int(i));
        // The bars are 32 apart, less than the 36 by which the panel grows: the first lies at 50 +
        // 18 = 68, the second at 100.
        EXPECT_EQ(bar->y(), 50 + 32 * int(i) + 18) << i;
        EXPECT_EQ(bar->height(), 14);
        EXPECT_EQ(bar->x(), w.dlg->PercentGauge()->x() + 30);
        panel->ProgressCheckCancel(40, "half way");
        EXPECT_EQ(bar->value(), 40);
    }
}

TEST(RuntimeProgressWindow, BarsSpanTheWindowAndAPanelShowsItsWholeStatus)
{
    Window w;
    w.progress->Show();
    TProgressPanel *panel = w.progress->AddProgressPanel("Optimizing", 0);
    QApplication::processEvents();
    QProgressBar *gauge = w.dlg->PercentGauge();
    EXPECT_GT(gauge->width(), w.dlg->width() - 60);
    EXPECT_EQ(w.dlg->ProgressPanelBar(0)->width(), gauge->width() - 30);
    // The long text has to widen the label and the short one has to replace it; a label at least
    // as wide as its size hint is not cut off.
    for (const QString status :
         {QStringLiteral("Finalizing the bootstrap consensus tree"), QStringLiteral("ML")}) {
        SCOPED_TRACE(status.toStdString());
        panel->ProgressCheckCancel(100, status);
        QLabel *label = w.dlg->ProgressPanelLabel(0);
        EXPECT_EQ(label->text(), status);
        EXPECT_GE(label->width(), label->sizeHint().width());
    }
}

TEST(RuntimeProgressWindow, MarqueeStepsTheBarAndWraps)
{
    Window w;
    w.progress->SetMarqueeEnabled(true);
    w.progress->SetTimerInterval(3000);
    w.progress->Show();
    EXPECT_TRUE(w.dlg->StatusUpdateTimer()->isActive());
    EXPECT_EQ(w.dlg->StatusUpdateTimer()->interval(), 3000);
    // Starting from 90, steps of 5 give 95 and 100, and the next tick shows 5, not 0. The ticks
    // are called directly, and no events are handled in between, so the real timer cannot add one.
    w.progress->SetPercentProgress(90);
    const std::vector<int> expected = {95, 100, 5};
    for (int e : expected) {
        w.progress->MarqueeTick();
        EXPECT_EQ(w.dlg->PercentGauge()->value(), e);
    }
}

TEST(MultiStageProgress, UpdatesClampAndStopAfterCancel)
{
    TMultiStageProgressForm form;
    EXPECT_EQ(form.OverallProgressGrid()->item(0, 1)->text(), "00:00:00");
    EXPECT_EQ(form.CurrentOpProgressGrid()->item(0, 1)->text(), "Idle");
    form.StartMultiStage();
    form.StartOperation("Exporting", "Sheet 1");
    struct Case
    {
        int percent;
        int bar;
        const char *label;
    };
    // A value over 100 is shown as 100 and still counts as accepted: 150 fills the bar, reads 100%
    // and returns true.
    for (const Case &c :
         std::vector<Case>{{0, 0, "0%"}, {99, 99, "99%"}, {100, 100, "100%"}, {150, 100, "100%"}}) {
        EXPECT_TRUE(form.UpdateOverallProgress(c.percent));
        EXPECT_TRUE(form.UpdateCurrentOpProgress(c.percent));
        EXPECT_EQ(form.OverallProgressBar()->value(), c.bar);
        EXPECT_EQ(form.OverallPercentLabel()->text(), c.label);
        EXPECT_EQ(form.CurrentOpPercentLabel()->text(), c.label);
    }
    // A new status starts a new step, so the bar of the current operation falls from 100 back to
    // 0.
    EXPECT_TRUE(form.UpdateCurrentOpStatus("Sheet 2"));
    EXPECT_EQ(form.CurrentOpProgressBar()->value(), 0);
    QObject *sender = nullptr;
    form.SetOnCancel([&](QObject *s) { sender = s; });
    form.CancelButton()->click();
    EXPECT_EQ(sender, form.CancelButton());
    EXPECT_FALSE(form.CancelButton()->isEnabled());
    EXPECT_EQ(form.OverallProgressGrid()->item(1, 1)->text(), "Cancelling, please wait...");
    // After the cancel each update returns false and changes nothing, so the caller learns that it
    // should stop. The labels below therefore still show 100% and Sheet 2, from before the click.
    EXPECT_FALSE(form.UpdateOverallProgress(20));
    EXPECT_FALSE(form.UpdateCurrentOpProgress(20));
    EXPECT_FALSE(form.UpdateCurrentOpStatus("Sheet 3"));
    EXPECT_EQ(form.OverallPercentLabel()->text(), "100%");
    EXPECT_EQ(form.CurrentOpProgressGrid()->item(0, 1)->text(), "Sheet 2");
    // Going idle clears the cancelled state, and updates are accepted again.
    form.SetIdle();
    EXPECT_TRUE(form.UpdateOverallProgress(5));
}

TEST(MultiStageProgress, MarqueeAndBackRestoresTheWindowExactly)
{
    TMultiStageProgressForm form;
    form.show();
    const QSize size = form.size();
    const QPoint cancel = form.CancelButton()->pos();
    form.StartMarquee();
    EXPECT_TRUE(form.CurrentOpGroup()->isHidden());
    EXPECT_LT(form.height(), size.height());
    // QRect::bottom is the last row inside the rectangle, one less than top plus height. The added
    // 1 gives the first row below the panel and the 5 is the gap above the button.
    EXPECT_EQ(form.CancelButton()->y(),
              form.OverallProgressBar()->parentWidget()->geometry().bottom() + 1 + 5);
    EXPECT_TRUE(form.MarqueeTimer()->isActive());
    EXPECT_FALSE(form.OverallProgressTimer()->isActive());
    // A repeated StartMarquee must not shrink the window again or take the small layout for the
    // one to restore; otherwise the size below would differ. The second StartMultiStage checks the
    // same the other way.
    form.StartMarquee();
    form.StartMultiStage();
    EXPECT_EQ(form.size(), size);
    EXPECT_EQ(form.CancelButton()->pos(), cancel);
    form.StartMultiStage();
    EXPECT_EQ(form.size(), size);
}

TEST(MultiStageProgress, ElapsedTimeIsShownAsHoursMinutesSeconds)
{
    // Parts of a second are dropped, so 999 ms reads as zero. Hours may run past two digits, and a
    // negative time is shown as zero.
    const std::vector<std::pair<qint64, const char *>> cases = {
        {0, "00:00:00"},
        {999, "00:00:00"},
        {61000, "00:01:01"},
        {3600000 + 59 * 60000 + 59000, "01:59:59"},
        {100LL * 3600000, "100:00:00"},
        {-5000, "00:00:00"}};
    for (const auto &[ms, text] : cases)
        EXPECT_EQ(FormatElapsedTime(ms), text) << ms;
    qint64 now = 0;
    TMultiStageProgressForm form;
    // The clock is replaced before the start, so the start time is 0 and the elapsed time is
    // whatever now holds.
    form.SetClock([&] { return now; });
    form.StartMarquee();
    // 3723 seconds are 3600 + 120 + 3, hence 01:02:03. The hundred ticks do not add to it: the
    // time comes from the clock, not from counting ticks.
    now = 3723000;
    for (int i = 0; i < 100; ++i)
        form.MarqueeTimerTick();
    EXPECT_EQ(form.OverallProgressBar()->value(), 0) << "the marquee wraps from 100 to 0";
    EXPECT_EQ(form.OverallProgressGrid()->item(0, 1)->text(), "01:02:03");
}

TEST(PleaseWait, ShowsNothingInThePrototyperModeAndOffersCancelOnlyWhenRead)
{
    TPleaseWaitDlg *dlg = nullptr;
    TPleaseWait wait(nullptr, [&](TPleaseWait &w, QObject *) {
        auto d = std::make_unique<TPleaseWaitDlg>(w, nullptr);
        dlg = d.get();
        return d;
    });
    // The flag is global and shared with other tests, so its value is kept here and put back
    // below.
    const bool wasPrototyper = IsPrototyper;
    IsPrototyper = true;
    wait.Show();
    EXPECT_FALSE(dlg->isVisible());
    IsPrototyper = false;
    wait.Show();
    EXPECT_TRUE(dlg->isVisible());
    // The work behind the window runs on the thread that shows it: under a
    // window manager the window must already be on screen when Show returns.
    ASSERT_NE(dlg->windowHandle(), nullptr);
    EXPECT_TRUE(dlg->windowHandle()->isExposed());
    IsPrototyper = wasPrototyper;
    wait.SetAction("Preparing: Fitting column(s)");
    EXPECT_EQ(dlg->ActionLabel()->text(), "Preparing: Fitting column(s)");
    // isHidden tells whether the button itself is hidden, apart from the state of its window.
    EXPECT_TRUE(dlg->CancelButton()->isHidden());
    wait.SetCancelAllowed(true);
    EXPECT_FALSE(dlg->CancelButton()->isHidden());
    dlg->CancelButton()->click();
    EXPECT_TRUE(wait.Cancelled());
    wait.SetPercentDone(42);
    EXPECT_EQ(wait.PercentDone(), 42);
    // Two ticks from 99 end at 0, so the bar starts over after its top instead of staying there.
    dlg->Bar()->setValue(99);
    dlg->TimerTick();
    dlg->TimerTick();
    EXPECT_EQ(dlg->Bar()->value(), 0);
    wait.Hide();
    EXPECT_FALSE(dlg->isVisible());
}

namespace {

// Text widths fixed per text, so the arithmetic is checked, not the font.
class FixedWidthResizer : public TGridColumnResizer
{
public:
    int TextWidth(const QString &AText) const override
    {
        // Five pixels for each character: ab is 10 wide and abcdefghij is 50.
        return AText.isEmpty() ? 0 : AText.size() * 5;
    }
};

} // namespace

TEST(GridColumnResizer, FitsColumnsToTextsAndStretchesTheLast)
{
    struct Case
    {
        const char *what;
        int gridWidth;
        QStringList texts;
        std::vector<int> widths;
    };
    // A column gets its text width plus 16, or 24 for an empty text: 10 becomes 26, 50 becomes 66.
    // Spare room goes to the last column, so in a grid of 200 it gets 200 - 24 = 176. With one
    // text for three columns the first two take 26 + 24, and the last gets the other 50.
    const std::vector<Case> cases = {
        {"an empty text gets the minimum, a 10-pixel text 26", 50, {"", "ab"}, {24, 26}},
        {"spare width goes to the last column", 200, {"", "ab"}, {24, 176}},
        {"a narrow grid keeps the fitted widths", 30, {"abcdefghij", "abcd"}, {66, 36}},
        {"missing texts count as empty", 100, {"ab"}, {26, 24, 50}},
    };
    for (const Case &c : cases) {
        QTableWidget grid(1, int(c.widths.size()));
        // Without a frame, scroll bars and row header the viewport is as wide as the grid, which
        // the widths in the table rely on and the assertion below confirms.
        grid.setFrameShape(QFrame::NoFrame);
        grid.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        grid.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        grid.verticalHeader()->hide();
        grid.resize(c.gridWidth, 60);
        grid.show();
        QCoreApplication::processEvents();
        FixedWidthResizer resizer;
        EXPECT_TRUE(resizer.Resize(&grid, c.texts)) << c.what;
        ASSERT_EQ(grid.viewport()->width(), c.gridWidth) << c.what;
        for (size_t i = 0; i < c.widths.size(); ++i)
            EXPECT_EQ(grid.columnWidth(int(i)), c.widths[i]) << c.what << " column " << i;
        EXPECT_EQ(resizer.ColCount(), 0) << "the grid is forgotten after the call";
    }
    EXPECT_FALSE(FixedWidthResizer().StretchLastColumn(nullptr));
}

TEST(GridColumnResizer, FitLastColumnShrinksOnlyDownToTheText)
{
    // A target of 100 asks the last column to give up 30 of its 80 pixels, which leaves 50. Twelve
    // characters need 60, so the column stops there. A target equal to or above the present width
    // changes nothing: the column is not widened.
    struct Case
    {
        int target;
        const char *text;
        int last;
    };
    // Columns 50 + 80 = 130 wide in a grid 130 wide.
    const std::vector<Case> cases = {
        {100, "", 50}, {100, "abcdefghijkl", 60}, {130, "", 80}, {160, "", 80}};
    for (const Case &c : cases) {
        QTableWidget grid(1, 2);
        grid.setFrameShape(QFrame::NoFrame);
        grid.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        grid.verticalHeader()->hide();
        grid.resize(130, 60);
        grid.show();
        QCoreApplication::processEvents();
        grid.setColumnWidth(0, 50);
        grid.setColumnWidth(1, 80);
        FixedWidthResizer resizer;
        resizer.FitLastColumn(&grid, c.text, c.target);
        EXPECT_EQ(grid.columnWidth(1), c.last) << c.target << " " << c.text;
    }
}

TEST(MessageDialogs, CheckBoxDialogReturnsTheButtonAndTheBoxState)
{
    for (const bool startChecked : {false, true}) {
        // Passed in as the starting state and written back as the final one. The click toggles the
        // box, so starting from true must give false, and the state is returned even though the
        // answer is No.
        bool checked = startChecked;
        QString caption, checkText;
        AnswerNextBox([&](QMessageBox *box) {
            caption = box->windowTitle();
            checkText = box->checkBox()->text();
            box->checkBox()->click();
            box->button(QMessageBox::No)->click();
        });
        const int result = MessageDlgWithCheckBox(
            nullptr, "Are you sure you want to close Vexa?", "VX: Exit", "Don't ask again", checked,
            QMessageBox::Question, QMessageBox::Yes | QMessageBox::No);
        EXPECT_EQ(result, QMessageBox::No);
        EXPECT_EQ(checked, !startChecked);
        EXPECT_EQ(caption, "VX: Exit");
        EXPECT_EQ(checkText, "Don't ask again");
    }
}

// A caption longer than the message and the box text is not cut short by the window manager.
TEST(MessageDialogs, CheckBoxDialogIsAsWideAsALongCaption)
{
    const QString caption =
        QStringLiteral("Use the selected genetic code for rest of the Alignment Session.");
    int width = 0, needed = 0;
    AnswerNextBox([&](QMessageBox *box) {
        // Measured while the box is open, because it is gone when the call returns.
        width = box->width();
        // Counts the caption together with the dash and the program's display name that a title
        // bar may add to it, plus 100 pixels.
        needed =
            box->fontMetrics().horizontalAdvance(box->windowTitle() + QStringLiteral(" \u2014 ") +
                                                 QGuiApplication::applicationDisplayName()) +
            100;
        box->button(QMessageBox::Yes)->click();
    });
    bool checked = false;
    MessageDlgWithCheckBox(nullptr, "Is this correct?", caption, "Remember", checked,
                           QMessageBox::Question, QMessageBox::Yes | QMessageBox::No);
    EXPECT_GT(width, needed) << "room for the title bar's buttons as well";
}

TEST(MessageDialogs, WarningsOfferHelpOnlyForAPositiveContext)
{
    InstalledBoxes boxes;
    std::vector<int> opened;
    SetHelpContextHandler([&](int context) { opened.push_back(context); });
    for (const int context : {0, 4513}) {
        bool hadHelp = false;
        QString text;
        AnswerNextBox([&](QMessageBox *box) {
            text = box->text();
            hadHelp = box->button(QMessageBox::Help) != nullptr;
            // The box is answered just once, so a click on Help must also let ShowWarningMessage
            // return.
            box->button(hadHelp ? QMessageBox::Help : QMessageBox::Ok)->click();
        });
        ShowWarningMessage("At least four taxa are needed for bootstrapping.", context);
        EXPECT_EQ(text, "At least four taxa are needed for bootstrapping.");
        EXPECT_EQ(hadHelp, context > 0);
    }
    // One entry shows that context 0 did not reach the handler.
    EXPECT_EQ(opened, std::vector<int>{4513});
    // The handler refers to a local vector, so it is taken out before that vector goes.
    SetHelpContextHandler(nullptr);
    bool yes = false;
    AnswerNextBox([&](QMessageBox *box) { box->button(QMessageBox::Yes)->click(); });
    yes = UserQuestions().AskYesNo("Continue?") == TQuestionAnswer::Yes;
    EXPECT_TRUE(yes);
}

// Saving a result over a file that is there asks first, under its own caption;
// No shows the file dialog again.
TEST(MessageDialogs, SavingOverAnExistingFileAsksUnderItsOwnCaption)
{
    InstalledBoxes boxes;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString existing = dir.filePath(QStringLiteral("result.xls"));
    // Only the presence of the file on disk matters here, so it is created empty and closed.
    QFile file(existing);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    QStringList captions, texts;
    int offered = 0;
    // Each showing of the file dialog arms the answer to the question that follows.
    SetResultFileChooser([&](QString &AFileName, const QString &, const QString &) {
        // The first showing is answered with No and the second with Yes, so a count of 2 proves
        // that No led back to the file dialog.
        const QMessageBox::StandardButton button =
            ++offered == 1 ? QMessageBox::No : QMessageBox::Yes;
        // The button is copied because it ends with this call, before the question opens; the
        // lists belong to the test and outlive the box.
        AnswerNextBox([&, button](QMessageBox *box) {
            captions << box->windowTitle();
            texts << box->text();
            box->button(button)->click();
        });
        AFileName = existing;
        return true;
    });
    QString name;
    ResultFileNameForDisplay(name, EXNoChoice);
    // The chooser holds references to locals of this test and must not stay installed after it.
    SetResultFileChooser(nullptr);
    EXPECT_EQ(name, existing);
    EXPECT_EQ(offered, 2);
    const QString caption = VexaCaption(QStringLiteral("Confirm Overwrite"));
    EXPECT_EQ(captions.join(QLatin1Char('|')), caption + QLatin1Char('|') + caption);
    EXPECT_EQ(texts.value(0), "The selected filename already exists. Overwrite it?");
}

// A file name or a server reply with markup in it is shown as it stands.
TEST(MessageDialogs, EveryBoxShowsItsTextAsPlainText)
{
    InstalledBoxes boxes;
    const QString hostile =
        QStringLiteral("<img src=\"/etc/vexa.png\"><b>release</b> file <a href=x>x</a>.fas");
    // One entry for each way the two interfaces open a box, with the same text as message or
    // question.
    const std::vector<std::function<void()>> shows = {
        [&] { MessageSink().ShowError(hostile, 0); },
        [&] { MessageSink().ShowWarning(hostile, 0); },
        [&] { MessageSink().ShowInformation(QStringLiteral("Information"), hostile); },
        [&] { UserQuestions().AskYesNo(hostile); },
        [&] { UserQuestions().AskYesNoCancel(hostile); },
        [&] {
            bool checked = false;
            UserQuestions().AskWithCheckBox(hostile, QStringLiteral("VX"),
                                            QStringLiteral("Don't ask again"), checked, true);
        },
    };
    for (size_t i = 0; i < shows.size(); ++i) {
        SCOPED_TRACE(i);
        // Both start with values that fail the checks, so a box that was not opened cannot pass.
        Qt::TextFormat format = Qt::AutoText;
        QString shown;
        AnswerNextBox([&](QMessageBox *box) {
            format = box->textFormat();
            for (QLabel *label : box->findChildren<QLabel *>())
                if (label->text() == hostile)
                    shown = label->text();
            // Rejecting closes the box whichever buttons it has, so one answer serves the whole
            // list.
            box->reject();
        });
        shows[i]();
        EXPECT_EQ(format, Qt::PlainText);
        EXPECT_EQ(shown, hostile);
    }
}

// ---- the wheel over a choice ---------------------------------------------------

TEST(WheelScrollsPage, TheWheelOverAGuardedBoxScrollsItsPageAndChangesNoValue)
{
    QScrollArea page;
    page.resize(200, 120);
    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    auto *combo = new QComboBox;
    combo->addItems({QStringLiteral("Uniform Rates"), QStringLiteral("Gamma Distributed (G)")});
    auto *spin = new QSpinBox;
    spin->setRange(1, 100);
    spin->setValue(50);
    auto *real = new QDoubleSpinBox;
    real->setValue(1.5);
    for (QWidget *w : std::initializer_list<QWidget *>{combo, spin, real})
        layout->addWidget(w);
    // Makes the content far taller than the 120-pixel page, so that there is something to scroll.
    layout->addSpacing(600);
    page.setWidget(content);
    // Called once the three boxes are inside the content and before the page is shown.
    TWheelScrollsPage::Guard(content);
    page.show();
    QApplication::processEvents();
    const auto text = [](QWidget *w) {
        if (auto *c = qobject_cast<QComboBox *>(w))
            return c->currentText();
        // Only the two spin boxes get this far, and both derive from QAbstractSpinBox.
        return static_cast<QAbstractSpinBox *>(w)->text();
    };
    for (QWidget *box : std::initializer_list<QWidget *>{combo, spin, real}) {
        // Back to the top for each box, so the scroll check cannot pass on what an earlier box
        // did.
        page.verticalScrollBar()->setValue(0);
        const QString before = text(box);
        const QPointF at(box->width() / 2.0, box->height() / 2.0);
        // An angle of -120 is one notch down. The combo box stands on its first entry and the spin
        // boxes lie inside their ranges, so an unguarded notch would change each of them.
        QWheelEvent wheel(at, box->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(box, &wheel);
        EXPECT_EQ(text(box), before) << box->metaObject()->className();
        EXPECT_GT(page.verticalScrollBar()->value(), 0) << box->metaObject()->className();
    }
    // An unguarded box keeps the usual wheel.
    QComboBox plain;
    plain.addItems({QStringLiteral("a"), QStringLiteral("b")});
    QWheelEvent wheel(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    // The same notch moves this one from a to b, which proves that the event sent above is able to
    // change a value.
    QApplication::sendEvent(&plain, &wheel);
    EXPECT_EQ(plain.currentText().toStdString(), "b");
}
