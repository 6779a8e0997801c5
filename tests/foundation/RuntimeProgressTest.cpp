/*
 * Checks how progress reports travel from a task to its window, how time limits hold updates back,
 * and how a worker thread is paused, stopped and deleted. Harness joins a progress object to a
 * RecordingView, which notes what it is asked to show, and to a FakeClock that the tests move by
 * hand, so the 150 ms and 1000 ms rules need no real waiting. Reports sent through a relay stay
 * queued until the main thread processes its events, whereas the answer whether to stop comes back
 * from the reporting call itself. The thread tests use small subclasses of TVexaThread, whose run
 * has to end before their members are destroyed.
 */
#include "foundation/RuntimeProgress.h"

#include "FoundationTestHelpers.h"
#include "foundation/ErrorMessages.h"
#include "foundation/ThreadProgressRelay.h"
#include "foundation/UserQuestions.h"
#include "foundation/VexaThread.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <gtest/gtest.h>

namespace {

// Records what the progress object asks of its window.
class RecordingView : public IRuntimeProgressView
{
public:
    struct Panel : IProgressPanelView
    {
        // -1 tells a bar that was never set from one at 0. draws counts the calls, so a repeated
        // drawing at the same position is noticed too.
        int bar = -1;
        QString label;
        int draws = 0;
        void SetBarPosition(int p) override { bar = p, ++draws; }
        QString LabelText() const override { return label; }
        void SetLabelText(const QString &t) override { label = t; }
    };
    void SetCaption(const QString &c) override { caption = c; }
    void ShowWindow() override { visible = true; }
    void HideWindow() override { visible = false; }
    bool IsWindowVisible() const override { return visible; }
    void SetGaugePosition(int p) override { gauge.push_back(p); }
    void Refresh() override { ++refreshes; }
    void StatusRowChanged(int row, bool added) override { rowEvents.push_back({row, added}); }
    void StatusRowsRebuilt() override { ++rebuilds; }
    void SetAnalysisOptionsShown(bool s) override { optionsShown = s; }
    void SetCommandLineOutputVisible(bool v) override { commandLine = v; }
    void AddCommandLineOutput(const QString &l) override { lines.append(l); }
    void SetMarqueeEnabled(bool) override {}
    void SetTimerInterval(int) override {}
    void SetStopEnabled(bool e) override { stopEnabled.push_back(e); }
    IProgressPanelView *AddProgressPanel(const QString &c, int) override
    {
        panels.push_back(std::make_unique<Panel>());
        panels.back()->label = c;
        // The view keeps the panel and hands out a plain pointer. Holding panels by unique_ptr
        // keeps that pointer valid when the vector grows.
        return panels.back().get();
    }
    void ProcessMessages() override { ++processed; }

    QString caption;
    // optionsShown starts as true so that hiding the options can be seen as a change.
    bool visible = false, optionsShown = true, commandLine = false;
    std::vector<int> gauge;
    int refreshes = 0, rebuilds = 0, processed = 0;
    std::vector<std::pair<int, bool>> rowEvents;
    QStringList lines;
    std::vector<bool> stopEnabled;
    std::vector<std::unique_ptr<Panel>> panels;
};

struct FakeClock
{
    qint64 now = 0;
    TProgressClock clock()
    {
        // The lambda reads now through this object, so the FakeClock must stay in place and
        // outlive whatever holds the function.
        return [this] { return now; };
    }
};

// time is declared before progress and is therefore destroyed after it, which keeps the clock
// valid to the end. The lambdas in the constructor hold this, so a Harness must not be copied or
// moved.
struct Harness
{
    FakeClock time;
    // Borrowed: the factory gives the view away in a unique_ptr, so this pointer must not be used
    // once progress has been reset.
    RecordingView *view = nullptr;
    std::unique_ptr<TRuntimeProgress> progress;
    Harness()
    {
        progress = std::make_unique<TRuntimeProgress>(
            nullptr,
            [this](TRuntimeProgress &, QObject *) {
                auto v = std::make_unique<RecordingView>();
                view = v.get();
                return v;
            },
            time.clock());
    }
};

} // namespace

// The steps are one continuous run, each starting from the state the last one left. To follow the
// falling rule: 50 is stored at 1400, so 40 is refused at 1600 and taken at 2400, 1000 ms later; 4
// is then refused at 2600 and taken at 3400. The stored percent and the bar may differ, as at
// 2400, where 40 is stored while the bar stays at 100.
TEST(RuntimeProgressThrottle, PercentUpdatesAreDrawnByTheClock)
{
    struct Step
    {
        qint64 time;
        int percent;
        int stored;
        int gauge;
        bool drawn;
    };
    // After Show at t = 1000.
    const std::vector<Step> steps = {
        {1000, 1, 1, 1, true},  // the first update after Show always draws
        {1100, 2, 1, 1, false}, // within 150 ms
        {1149, 3, 1, 1, false},       {1150, 3, 3, 3, true}, // 150 ms passed
        {1160, 100, 100, 100, true},                         // 100 is always drawn
        {1170, 50, 100, 100, false},                         // too soon
        {1400, 50, 50, 100, false}, // stored, but the bar does not move back
        {1600, 40, 50, 100, false}, // a falling value waits 1000 ms
        {2400, 40, 40, 100, false},   {2600, 4, 40, 100, false},
        {3400, 4, 4, 4, true},       // back to 5 or less moves the bar
        {3410, 0, 4, 4, false},      // 0 skips the 150 ms rule, not the falling one
        {3420, 150, 4, 4, false},    // only 0 and 100 skip the 150 ms rule
        {3600, 150, 100, 100, true}, // stored as 100
        {3700, 100, 100, 100, false}, {5000, 0, 0, 0, true},
    };
    Harness h;
    h.time.now = 1000;
    h.progress->Show();
    for (const Step &s : steps) {
        h.time.now = s.time;
        // The number of gauge calls shows whether something was drawn; the position alone would
        // hide a drawing at the same place.
        const size_t before = h.view->gauge.size();
        h.progress->UpdatePercentProgress(s.percent);
        EXPECT_EQ(h.progress->Percent(), s.stored) << "t=" << s.time;
        EXPECT_EQ(h.progress->GaugePosition(), s.gauge) << "t=" << s.time;
        EXPECT_EQ(h.view->gauge.size() > before, s.drawn) << "t=" << s.time;
    }
    h.progress->SetPercentProgress(-1);
    // This is 4000 ms after the last step, so the time limits would let 50 through and the refusal
    // must come from the negative percent.
    h.time.now = 9000;
    h.progress->UpdatePercentProgress(50);
    EXPECT_EQ(h.progress->Percent(), -1) << "a negative percent stops all throttled updates";
}

TEST(RuntimeProgressThrottle, WindowRepaintsAtMostEvery150Ms)
{
    Harness h;
    h.progress->SetThread(nullptr);
    // The clock starts at 0, so 100 is too early. The repaint at 150 begins a new interval, which
    // leaves 299 one millisecond short and makes 300 just enough.
    const std::vector<std::pair<qint64, bool>> steps = {
        {100, false}, {150, true}, {299, false}, {300, true}};
    for (const auto &[t, repainted] : steps) {
        h.time.now = t;
        const int before = h.view->refreshes;
        h.progress->Refresh();
        EXPECT_EQ(h.view->refreshes > before, repainted) << t;
    }
    EXPECT_EQ(h.view->processed, 2) << "a main-thread task lets the window handle its messages";
}

TEST(RuntimeProgressThrottle, PercentAndStatusReadsTheFlagFirstAndLeavesTheRedrawTime)
{
    Harness h;
    h.time.now = 1000;
    h.progress->Show();
    h.progress->SetPercentProgress(60);
    h.time.now = 5000;
    h.progress->SetStopped(true);
    // The call answers that the task must stop, yet it still shows what it was given: the bar
    // falls from 60 to 30 and the row is set.
    EXPECT_TRUE(h.progress->ProgressAndStatusCheckCancel(30, "Status", "falling"));
    EXPECT_EQ(h.progress->GaugePosition(), 30) << "this path moves the bar even backwards";
    EXPECT_EQ(h.progress->RunStatusInfo("Status"), "falling");
    EXPECT_EQ(h.progress->LastRedraw(), 5000)
        << "set by the Refresh that follows, not by the percent step";
    h.progress->SetStopped(false);
    // The clock still stands at 5000, the time of the last drawing, so 31 is held back while the
    // row takes its new text.
    EXPECT_FALSE(h.progress->ProgressAndStatusCheckCancel(31, "Status", " 31%"));
    EXPECT_EQ(h.progress->RunStatusInfo("Status"), " 31%")
        << "a listed row follows its stage, or it stays at its first percent";
    EXPECT_EQ(h.progress->Percent(), 30) << "within 150 ms";
}

TEST(RuntimeProgressStatus, RowsAreAddedOnceAndChangedInPlace)
{
    Harness h;
    // The row for the start time is there from the beginning at index 0, so rows added here begin
    // at 1.
    ASSERT_EQ(h.progress->RunStatusCount(), 1);
    EXPECT_EQ(h.progress->RunStatusName(0), "Start time");
    h.view->rowEvents.clear();
    h.progress->UpdateRunStatusInfo("Status", "Reading");
    h.progress->UpdateRunStatusInfo("Status", "Reading");
    h.progress->AddRunStatusInfo("Status", "not taken");
    h.progress->UpdateRunStatusInfo("Sites", "10");
    h.progress->UpdateRunStatusInfo("Status", "Computing");
    // Five calls give three events: Status is added as row 1, Sites as row 2, and the new text
    // Computing changes row 1. Repeating the same text, or adding a name that is already listed,
    // gives no event.
    EXPECT_EQ(h.view->rowEvents,
              (std::vector<std::pair<int, bool>>{{1, true}, {2, true}, {1, false}}));
    EXPECT_EQ(h.progress->RunStatusInfo("Status"), "Computing");
    h.progress->RemoveRunStatusInfo("Status");
    h.progress->RemoveRunStatusInfo("absent");
    // Removing a row moves the later ones up, Sites from 2 to 1, so the view is told to rebuild
    // its list. An absent name causes no rebuild.
    EXPECT_EQ(h.view->rebuilds, 1);
    ASSERT_EQ(h.progress->RunStatusCount(), 2);
    EXPECT_EQ(h.progress->RunStatusName(1), "Sites");
}

TEST(RuntimeProgressStatus, AChangedRowHoldsBackAPercentThatFollowsAtOnce)
{
    Harness h;
    h.time.now = 1000;
    h.progress->Show();
    h.progress->UpdatePercentProgress(10);
    h.time.now = 1200;
    // The last drawing was at 1000, so this change is let through and sets the redraw time to
    // 1200. The 20 that follows at the same moment is then too early.
    h.progress->UpdateRunStatusInfo("Start time", "changed");
    h.progress->UpdatePercentProgress(20);
    EXPECT_EQ(h.progress->Percent(), 10);
    h.time.now = 1300;
    h.progress->UpdateRunStatusInfo("Start time", "changed again"); // within 150 ms: the time stays
    // Exactly 150 ms after 1200. Had the row change at 1300 moved the redraw time, this percent
    // would come 50 ms after it and be held back.
    h.time.now = 1350;
    h.progress->UpdatePercentProgress(20);
    EXPECT_EQ(h.progress->Percent(), 20);
}

// A pair is shown as four blanks, the name padded to a common width, a colon between blanks, and
// the value. Method has 6 letters and gets 9 blanks to reach 15; the 27 letters of Gaps/Missing
// Data Treatment set the width for Model beside it. A line is split into name and value only when
// it has exactly one equals sign and is not a rule line or a heading.
TEST(RuntimeProgressOptions, LinesAreFormattedIntoAnAlignedList)
{
    struct Case
    {
        const char *what;
        QStringList input;
        QStringList shown;
    };
    const std::vector<Case> cases = {
        {"names padded to at least 15", {"Method=NJ"}, {"    Method          : NJ"}},
        {"the longest name sets the width",
         {"Gaps/Missing Data Treatment=Complete deletion", "Model=p-distance"},
         {"    Gaps/Missing Data Treatment : Complete deletion",
          "    Model                       : p-distance"}},
        {"an Analysis rule line is not shown",
         {"Analysis=========", "ANALYSIS====", "Tree=x"},
         {"    Tree            : x"}},
        {"another rule line shows its name",
         {"Phylogeny Test====", "Test=None"},
         {"Phylogeny Test", "    Test            : None"}},
        {"bold marker lines are headings",
         {"Data Subset to Use[fsBold]", "Sites=all"},
         {"Data Subset to Use", "    Sites           : all"}},
        {"a line without = is indented", {"free text"}, {"    free text"}},
        {"a line with two = is indented whole", {"a=b=c"}, {"    a=b=c"}},
        {"headings do not widen the names",
         {"A very very long heading line[fsBold]", "k=v"},
         {"A very very long heading line", "    k               : v"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FormatAnalysisOptions(c.input), c.shown) << c.what;
}

TEST(RuntimeProgressOptions, ListsFromStringsShowTheOptionsUnlessEmpty)
{
    Harness h;
    h.progress->HideAnalysisOptions();
    // An empty list must not bring the hidden options back.
    h.progress->AddAnalysisOptionsFromStrings(nullptr, {});
    EXPECT_FALSE(h.view->optionsShown);
    // The entry without an equals sign is dropped, as the final list shows. AddAnalysisOptions
    // joins its two arguments with one, so both ways of adding give the same form.
    h.progress->AddAnalysisOptionsFromStrings(nullptr, {"-maxiters=16", "no pair"});
    h.progress->AddAnalysisOptions("Method", "MUSCLE");
    EXPECT_TRUE(h.view->optionsShown);
    EXPECT_EQ(h.progress->AnalysisOptions(), QStringList({"-maxiters=16", "Method=MUSCLE"}));
}

TEST(RuntimeProgressStop, WithoutAThreadStopHidesTheWindowAndEveryCallbackReportsIt)
{
    Harness h;
    h.progress->Show();
    // The callbacks are taken before Stop is pressed, so they have to read the flag when they are
    // called and not keep a copy of its earlier state.
    auto percent = h.progress->PercentCallback();
    auto status = h.progress->PercentAndStatusCallback();
    auto line = h.progress->CommandLineCallback();
    EXPECT_FALSE(percent(1));
    h.progress->StopBitBtnClick();
    EXPECT_FALSE(h.view->visible);
    EXPECT_TRUE(percent(2));
    EXPECT_TRUE(status(3, "Status", "x"));
    EXPECT_TRUE(line("out"));
    EXPECT_TRUE(h.progress->GetStopFlag().load());
}

TEST(ProgressPanel, ThrottlesUnlessTheTextChangesAndStaysCancelled)
{
    FakeClock time;
    RecordingView::Panel view;
    view.label = "Replicates";
    // The panel works through a plain pointer to the view and a function that reads time, so both
    // are declared before it and outlive it.
    TProgressPanel panel(&view, time.clock());
    struct Step
    {
        qint64 time;
        int percent;
        const char *status;
        bool result;
        int bar;
        const char *label;
    };
    // At 100 the bar ignores 20 while the text is the same, but takes it at the same moment with a
    // new text. At 130 only 10 ms have passed since the drawing at 120, so 40 is refused. -999
    // leaves the bar alone and its text x is not used.
    const std::vector<Step> steps = {
        {0, 10, "Replicates", false, 10, "Replicates"}, // the first update always draws
        {100, 20, "Replicates", false, 10, "Replicates"},
        {100, 20, "Replicate 2", false, 20, "Replicate 2"},   // new text draws at once
        {120, 100, "Replicate 2", false, 100, "Replicate 2"}, // 100 draws at once
        {130, 40, "Replicate 2", false, 100, "Replicate 2"},
        {290, 150, "Replicate 2", false, 100, "Replicate 2"}, // above 100 shows 100
        {300, 40, "", false, 40, "Replicate 2"},              // empty text keeps the label
        {310, -999, "x", false, 40, "Replicate 2"},           // only asks
    };
    for (const Step &s : steps) {
        time.now = s.time;
        EXPECT_EQ(panel.ProgressCheckCancel(s.percent, s.status), s.result) << s.time;
        EXPECT_EQ(view.bar, s.bar) << s.time;
        EXPECT_EQ(view.label, s.label) << s.time;
    }
    panel.SetCancelled(true);
    const int draws = view.draws;
    // On a running panel 100 or the new text would be drawn at once, so the unchanged draw count
    // shows that a cancelled panel ignores its input.
    for (int p : {-999, 0, 50, 100})
        EXPECT_TRUE(panel.CheckCancelCallback()(p, "y")) << p;
    EXPECT_EQ(view.draws, draws);
}

TEST(ThreadProgressRelay, ReportsWaitingForTheMainThreadAreMergedNewestFirst)
{
    Harness h;
    h.time.now = 0;
    h.progress->Show();
    TThreadProgressRelay relay(h.progress.get(), nullptr);
    // No events are processed between these reports, so they pile up and are merged into the last
    // one: the gauge moves once, straight to 40. Command lines are kept one by one and in order,
    // since dropping one would lose output.
    for (int p = 1; p <= 40; ++p)
        relay.ReportPercent(p);
    relay.ReportStatus("Status", "one");
    relay.ReportStatus("Status", "two");
    relay.ReportCommandLine("first");
    relay.ReportCommandLine("second");
    EXPECT_EQ(h.progress->Percent(), 0) << "nothing before the main thread runs";
    QCoreApplication::processEvents();
    EXPECT_EQ(h.progress->Percent(), 40);
    EXPECT_EQ(h.view->gauge, std::vector<int>{40});
    EXPECT_EQ(h.progress->RunStatusInfo("Status"), "two");
    EXPECT_EQ(h.view->lines, QStringList({"first", "second"}));
    TProgressPanel *panel = h.progress->AddProgressPanel("Sub-task", 0);
    relay.ReportPanel(panel, 10, "first");
    // The answer is the panel's cancel state at the moment of the call. It is therefore false here
    // and true for the report after SetCancelled, without waiting for events; SetStopped acts on
    // ReportPercent in the same way.
    EXPECT_FALSE(relay.ReportPanel(panel, 20, "second"));
    QCoreApplication::processEvents();
    EXPECT_EQ(panel->BarPosition(), 20);
    EXPECT_EQ(panel->LabelText(), "second");
    panel->SetCancelled(true);
    EXPECT_TRUE(relay.ReportPanel(panel, 30, "cancelled"));
    h.progress->SetStopped(true);
    EXPECT_TRUE(relay.ReportPercent(41));
}

// A worker whose every report changes a row and the percent: the row must
// not hold back the percent it came with, and a percent the throttle held
// back reaches the bar once the throttle allows, with no report after it.
TEST(ThreadProgressRelay, APercentComesWithItsRowAndIsNotLostToTheThrottle)
{
    Harness h;
    h.time.now = 0;
    h.progress->Show();
    TThreadProgressRelay relay(h.progress.get(), nullptr);
    // 1000 ms after Show the throttle allows a drawing. Both reports are then handled in one pass
    // of the event loop, where the changed row could otherwise use up the redraw time before the
    // percent is shown.
    h.time.now = 1000;
    relay.ReportPercent(10);
    relay.ReportStatus("Replicate", "1 of 10");
    QCoreApplication::processEvents();
    EXPECT_EQ(h.progress->Percent(), 10);
    EXPECT_EQ(h.progress->RunStatusInfo("Replicate"), "1 of 10");
    h.time.now = 1050;
    relay.ReportPercent(20);
    relay.ReportStatus("Replicate", "2 of 10");
    QCoreApplication::processEvents();
    EXPECT_EQ(h.progress->Percent(), 10) << "within 150 ms of the last drawing";
    h.time.now = 1300;
    // The throttle follows the fake clock, which now stands 300 ms after the last drawing, but the
    // relay needs further passes of the real event loop to try again. The real five-second limit
    // ends the loop if the percent does not arrive.
    QDeadlineTimer limit(5000);
    while (h.progress->Percent() != 20 && !limit.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(h.progress->Percent(), 20);
    EXPECT_EQ(h.view->gauge.back(), 20);
}

TEST(ThreadProgressRelay, TheRelayAndTheProgressObjectMayEachGoFirst)
{
    // The progress object goes with reports waiting: they are dropped, and
    // later reports tell the worker to stop.
    auto h = std::make_unique<Harness>();
    h->progress->Show();
    TProgressPanel *panel = h->progress->AddProgressPanel("Sub-task", 0);
    TThreadProgressRelay relay(h->progress.get(), nullptr);
    EXPECT_FALSE(relay.ReportPercent(10));
    EXPECT_FALSE(relay.ReportPanel(panel, 10, "waiting"));
    // Just the progress object goes; the harness with its clock stays. The two reports above are
    // still queued, so the event pass below must not reach the deleted object.
    h->progress.reset();
    QCoreApplication::processEvents();
    EXPECT_TRUE(relay.ReportPercent(20));
    EXPECT_TRUE(relay.ReportStatus("Status", "late"));
    // The two late reports must not leave anything behind that touches the deleted object either.
    QCoreApplication::processEvents();

    // The relay goes with reports waiting: nothing reaches the progress object.
    Harness kept;
    kept.progress->Show();
    auto shortLived = std::make_unique<TThreadProgressRelay>(kept.progress.get(), nullptr);
    shortLived->ReportPercent(30);
    shortLived->ReportStatus("Status", "never shown");
    shortLived.reset();
    QCoreApplication::processEvents();
    // 0 and an empty text are what the progress object has without any report, so neither the
    // percent nor the row came through.
    EXPECT_EQ(kept.progress->Percent(), 0);
    EXPECT_EQ(kept.progress->RunStatusInfo("Status"), "");
}

// ---------------------------------------------------------------------------

namespace {

// Counts its runs and calls a function given by the test. body is read on the worker thread
// without a lock, so it must be set before Start. The class has no destructor that stops the run,
// so a test has to wait for the end before the object goes.
class CountingThread : public TVexaThread
{
public:
    std::atomic<int> runs{0};
    std::function<void()> body;

protected:
    void Execute() override
    {
        ++runs;
        if (body)
            body();
    }
};

// A worker that reports progress until it is told to end.
class ReportingWorker : public TVexaThread
{
public:
    int replicates = -1;
    // Atomic because the worker and the thread of the test meet here: reports is counted by the
    // worker and read by the test, while the two flags are set by the calls that Stop makes.
    std::atomic<bool> kept{false}, cancelled{false};
    std::atomic<int> reports{0};
    // Execute uses the relay without a check, so it must be set before Start.
    std::unique_ptr<TThreadProgressRelay> relay;

    int CompletedReplicates() const override { return replicates; }
    void KeepCompletedReplicates() override { kept = true; }
    void CancelAnalysis() override { cancelled = true; }

protected:
    void Execute() override
    {
        // The report call alone controls this loop: it returns true when the worker has to end. It
        // is also where a paused worker waits, since Execute does not pass the gate itself. i %
        // 100 keeps the percent between 0 and 99 however long the run lasts.
        int i = 0;
        while (
            !relay->ReportPercentAndStatus(i % 100, "Status", "Replicate " + QString::number(i))) {
            ++reports;
            ++i;
            QThread::yieldCurrentThread();
        }
    }
};

// Answers the Stop questions and checks that the worker waits at its gate meanwhile.
class GateCheckingQuestions : public IUserQuestions
{
public:
    explicit GateCheckingQuestions(TQuestionAnswer a) : answer(a)
    {
        // Takes the place of the current question handler and remembers it for the destructor.
        // Nested objects must therefore be destroyed in reverse order, or the wrong handler would
        // be put back.
        previous = SetUserQuestions(this);
    }
    ~GateCheckingQuestions() override { SetUserQuestions(previous); }
    TQuestionAnswer AskYesNo(const QString &m) override { return Record("yes/no", m); }
    TQuestionAnswer AskYesNoCancel(const QString &m) override { return Record("yes/no/cancel", m); }
    TQuestionAnswer AskWithCheckBox(const QString &, const QString &, const QString &, bool &,
                                    bool) override
    {
        // Not recorded, so if Stop used this kind of question, the check of asked would fail.
        return TQuestionAnswer::Cancel;
    }
    TQuestionAnswer Record(const QString &kind, const QString &message)
    {
        asked.append(kind + ": " + message);
        // The pause takes hold when the worker next reaches the gate, so it may still be finishing
        // a report when the question comes. worker must be set before the first question, as it is
        // used without a check.
        QDeadlineTimer deadline(10000);
        while (!worker->WaitingAtGate() && !deadline.hasExpired())
            QThread::yieldCurrentThread();
        atGateWhileAsked = worker->WaitingAtGate();
        // The count is read, the worker is given a chance to run, and the count is read again. A
        // worker that is really held leaves it unchanged.
        const int count = worker->reports;
        QThread::yieldCurrentThread();
        stillWhileAsked = worker->reports == count && worker->WaitingAtGate();
        return answer;
    }
    TQuestionAnswer answer;
    ReportingWorker *worker = nullptr;
    QStringList asked;
    bool atGateWhileAsked = false, stillWhileAsked = false;
    IUserQuestions *previous;
};

} // namespace

TEST(VexaThread, IsCreatedWithoutRunningAndTheBaseEndsAtOnce)
{
    CountingThread t;
    // 4194304 bytes are 4 x 1024 x 1024, or 4 MiB. A thread gets its stack when it starts, so the
    // size must be set by then.
    EXPECT_EQ(t.stackSize(), 4194304u);
    EXPECT_FALSE(t.isRunning());
    EXPECT_EQ(t.runs, 0);
    t.Start();
    ASSERT_TRUE(t.wait(10000));
    EXPECT_EQ(t.runs, 1);
    // A run without an exception is recorded as none. The value is read after wait, when the
    // worker can no longer change it.
    EXPECT_EQ(t.ExceptionClass(), "none");

    TVexaThread base;
    base.Start();
    EXPECT_TRUE(base.wait(10000));
    EXPECT_EQ(base.ExceptionClass(), "none");
}

TEST(VexaThread, RecordsTheExceptionThatEndedIt)
{
    struct Case
    {
        std::function<void()> body;
        const char *className;
        const char *message;
    };
    // An exception that left the thread would end the whole process, so it is caught and kept as
    // two texts. EVexaError keeps its own name and message, bad_alloc gets the name EOutOfMemory
    // with its own text, and a thrown value that is no exception object, such as 7, falls back to
    // general wording.
    const std::vector<Case> cases = {
        {[] { throw EVexaError("Ran1 error", 0); }, "EVexaError", "Ran1 error"},
        {[] { throw std::bad_alloc(); }, "EOutOfMemory", "std::bad_alloc"},
        {[] { throw 7; }, "Exception", "Unknown exception"},
    };
    for (const Case &c : cases) {
        CountingThread t;
        t.body = c.body;
        t.Start();
        ASSERT_TRUE(t.wait(10000));
        EXPECT_EQ(t.ExceptionClass(), c.className);
        EXPECT_EQ(t.ExceptionMessage(), c.message);
    }
}

TEST(VexaThread, AThreadTheSystemCannotCreateIsReportedToTheLauncher)
{
    // Must exist before Start, because the message is shown from inside that call, before the
    // exception reaches the catch block.
    RecordingMessageSink sink;
    CountingThread t;
    t.setStackSize(1); // no system accepts a one-byte stack
    try {
        t.Start();
        FAIL() << "no exception";
    } catch (const EVexaError &e) {
        EXPECT_TRUE(e.message().isEmpty()) << "the box has been shown already";
    }
    ASSERT_EQ(sink.shown.size(), 1);
    EXPECT_TRUE(sink.shown[0].startsWith("Oh no! An error has occurred: "));
    EXPECT_EQ(t.runs, 0);
}

TEST(VexaThread, PauseGateHoldsTheWorkerUntilResumedOrTerminated)
{
    CountingThread t;
    std::atomic<int> passed{0};
    t.body = [&] {
        while (t.PassPauseGate())
            ++passed;
    };
    // Pausing before Start holds as well: the worker meets the closed gate on its first pass, so
    // nothing has been counted when it waits.
    t.Pause();
    t.Start();
    ASSERT_TRUE(WaitFor([&] { return t.WaitingAtGate(); }));
    EXPECT_EQ(passed, 0);
    t.Resume();
    // More than ten passes show that Resume leaves the gate open and does not let just a single
    // pass through.
    ASSERT_TRUE(WaitFor([&] { return passed > 10; }));
    t.Pause();
    ASSERT_TRUE(WaitFor([&] { return t.WaitingAtGate(); }));
    t.RequestTermination();
    ASSERT_TRUE(t.wait(10000)) << "termination opens the gate";
    EXPECT_TRUE(t.Terminated());
    // Termination wins over the pause without clearing it: PassPauseGate returns false and ends
    // the loop in body, while Paused still answers true.
    EXPECT_TRUE(t.Paused());
}

namespace {

// A worker that keeps writing into its own member until told to end; the
// kind whose members are gone once the base destructor runs.
class MemberWritingWorker : public TVexaThread
{
public:
    explicit MemberWritingWorker(bool AStopsItself, QObject *AParent = nullptr)
        : TVexaThread(AParent), stopsItself(AStopsItself)
    {
    }
    ~MemberWritingWorker() override
    {
        // The stop has to happen in this destructor, because samples is destroyed after this body
        // and before the base destructor, and Execute may still be writing to it. With stopsItself
        // false, something else must stop the worker before it is deleted.
        if (stopsItself)
            StopAndWait();
    }
    std::atomic<bool> started{false};

protected:
    void Execute() override
    {
        started = true;
        while (PassPauseGate()) {
            // Growing the vector keeps the worker busy in memory that this object owns. Emptying
            // it above 1000 values keeps that memory small however long the worker runs.
            samples.push_back(double(samples.size()));
            if (samples.size() > 1000)
                samples.clear();
        }
    }

private:
    bool stopsItself = true;
    std::vector<double> samples;
};

} // namespace

TEST(VexaThreadLifetime, StopAndWaitEndsARunningPausedOrUnstartedWorker)
{
    for (const bool paused : {false, true}) {
        auto worker = std::make_unique<MemberWritingWorker>(true);
        worker->Start();
        // Without this wait the stop could come before Execute has begun, and the running case
        // would not be tested.
        ASSERT_TRUE(WaitFor([&] { return worker->started.load(); }));
        if (paused) {
            worker->Pause();
            ASSERT_TRUE(WaitFor([&] { return worker->WaitingAtGate(); }));
        }
        // For a paused worker this must also open the gate, or the wait would not end. The
        // destructor calls StopAndWait again on the finished thread, so a repeated call has to
        // return as well.
        worker->StopAndWait();
        EXPECT_TRUE(worker->isFinished());
        EXPECT_EQ(worker->ExceptionClass(), "none");
    }
    MemberWritingWorker never(true);
    // There is no run to wait for, so the call must return without one.
    never.StopAndWait();
    EXPECT_FALSE(never.isRunning());
}

TEST(VexaThreadLifetime, DeletingARunningWorkerStopsItBeforeItsMembersGo)
{
    // Under AddressSanitizer a worker still writing after its members were
    // destroyed shows as a use of freed memory.
    auto worker = std::make_unique<MemberWritingWorker>(true);
    worker->Start();
    ASSERT_TRUE(WaitFor([&] { return worker->started.load(); }));
    worker.reset();

    // A window closed during an analysis stops the worker before deleting it.
    auto window = std::make_unique<QObject>();
    // stopsItself is false, so the worker's own destructor does not stop it and the stop must come
    // from the deletion of its parent. The plain QObject plays the window; it owns the worker, so
    // child is not deleted here and must not be used after window.reset().
    auto *child = new MemberWritingWorker(false, window.get());
    child->Start();
    ASSERT_TRUE(WaitFor([&] { return child->started.load(); }));
    window.reset();

    // Also when the worker was given to its window after it was made, before it started.
    window = std::make_unique<QObject>();
    auto *adopted = new MemberWritingWorker(false);
    // The parent comes after construction, so a link to it that was made in the constructor alone
    // would miss this case.
    adopted->setParent(window.get());
    adopted->Start();
    ASSERT_TRUE(WaitFor([&] { return adopted->started.load(); }));
    window.reset();
}

namespace {

// Uses nothing of its own while it runs, so deleting it running is caught
// by the base alone, with no freed member touched first.
class SpinningWorker : public TVexaThread
{
public:
    std::atomic<bool> started{false};

protected:
    void Execute() override
    {
        started = true;
        while (PassPauseGate())
            QThread::yieldCurrentThread();
    }
};

} // namespace

TEST(VexaThreadLifetimeDeathTest, TheBaseRefusesToBeDeletedWhileTheWorkerRuns)
{
    // In this style googletest runs the test binary anew for the child process instead of just
    // forking, which suits a statement that starts threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The statement runs in a child process, so its abort does not end the other tests. The last
    // argument is a pattern that must appear in the child's error output. The child waits for
    // started before deleting, so that the thread is certain to be running by then.
    EXPECT_DEATH(
        {
            auto worker = std::make_unique<SpinningWorker>();
            worker->Start();
            while (!worker->started)
                QThread::yieldCurrentThread();
            worker.reset();
        },
        "deleted while it was running");
}

// From 50 completed replicates on, the question offers to use them: 49 still gets the plain one.
// There Cancel goes on with the run, No ends it without the replicates and Yes ends it and keeps
// them. Discarded is 49 when the user aborts at 49, as those were not offered, but 0 after No at
// 50, where the user turned them down, and 0 for -1.
TEST(RuntimeProgressStop, WithAWorkerTheQuestionIsAskedWhileItWaitsAtTheGate)
{
    struct Case
    {
        int replicates;
        TQuestionAnswer answer;
        const char *question;
        bool ended;
        bool kept;
        // Replicates an abort took along unoffered, which the run's end tells.
        int discarded;
    };
    const QString abort = "yes/no: Do you want to abort the process?";
    const std::vector<Case> cases = {
        {-1, TQuestionAnswer::No, "yes/no: Do you want to abort the process?", false, false, 0},
        {-1, TQuestionAnswer::Yes, "yes/no: Do you want to abort the process?", true, false, 0},
        {49, TQuestionAnswer::No, "yes/no: Do you want to abort the process?", false, false, 0},
        {49, TQuestionAnswer::Yes, "yes/no: Do you want to abort the process?", true, false, 49},
        {50, TQuestionAnswer::Cancel,
         "yes/no/cancel: 50 reps completed. Use only completed reps for bootstrap tree "
         "construction?",
         false, false, 0},
        {50, TQuestionAnswer::No,
         "yes/no/cancel: 50 reps completed. Use only completed reps for bootstrap tree "
         "construction?",
         true, false, 0},
        {73, TQuestionAnswer::Yes,
         "yes/no/cancel: 73 reps completed. Use only completed reps for bootstrap tree "
         "construction?",
         true, true, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.question);
        Harness h;
        // Declared after the harness, so the worker and its relay go first, while the progress
        // object still exists. Both branches below wait for the thread to end before that.
        ReportingWorker worker;
        worker.replicates = c.replicates;
        worker.relay = std::make_unique<TThreadProgressRelay>(h.progress.get(), &worker);
        TProgressPanel *panel = h.progress->AddProgressPanel("Replicates", 0);
        h.progress->SetThread(&worker);
        h.progress->Show();
        GateCheckingQuestions questions(c.answer);
        questions.worker = &worker;
        worker.Start();
        // The second condition makes sure that reports have also arrived at the progress object,
        // so Stop meets a run that is fully under way.
        ASSERT_TRUE(WaitFor(
            [&] { return worker.reports > 20 && h.progress->RunStatusInfo("Status") != ""; }));

        // The question is asked and answered inside this call, so its effects can be checked as
        // soon as it returns.
        h.progress->StopBitBtnClick();

        EXPECT_EQ(questions.asked, QStringList({c.question}));
        EXPECT_TRUE(questions.atGateWhileAsked)
            << "the worker must not advance while the user decides";
        EXPECT_TRUE(questions.stillWhileAsked);
        // The first change to the Stop button must switch it off, so that it cannot be pressed
        // again while the question is open.
        ASSERT_GE(h.view->stopEnabled.size(), 1u);
        EXPECT_FALSE(h.view->stopEnabled.front());
        // The flag stays false even where the run ends. This differs from Stop without a thread,
        // which sets it.
        EXPECT_FALSE(h.progress->GetStopped());
        EXPECT_EQ(worker.kept, c.kept);
        EXPECT_EQ(worker.DiscardedReplicates(), c.discarded);
        EXPECT_EQ(worker.cancelled, c.ended);
        EXPECT_EQ(panel->Cancelled(), c.ended);
        EXPECT_EQ(h.view->visible, !c.ended);
        if (c.ended) {
            // Nothing here asks the worker to terminate, unlike in the other branch: Stop itself
            // must have told it to end.
            EXPECT_TRUE(worker.wait(10000));
        } else {
            EXPECT_TRUE(h.view->stopEnabled.back()) << "Stop is offered again";
            const int before = worker.reports;
            EXPECT_TRUE(WaitFor([&] { return worker.reports > before + 5; }))
                << "the worker goes on";
            EXPECT_FALSE(worker.Paused());
            worker.RequestTermination();
            EXPECT_TRUE(worker.wait(10000));
        }
        // Handles reports that are still queued while the progress object and the relay exist.
        QCoreApplication::processEvents();
    }
}

// A task in the main thread sees Stop only while the window's events are
// processed: its percent callback processes them once 150 ms have passed
// since it last did, whether the percent was drawn, held back or the same.
// With a worker attached the window's own event loop runs meanwhile, and
// the callback leaves it alone.
TEST(RuntimeProgressStop, AMainThreadTasksPercentLetsTheWindowSeeStop)
{
    struct Step
    {
        qint64 time;
        int percent;
        bool processed;
    };
    // Drawing and event processing keep separate times. 1 is drawn at 100, so 2 is held back at
    // 150, yet the events are due then. At 300 both are due, 200 ms after the last drawing and 150
    // ms after the last processing. At 700 only 100 ms have passed since the events were processed
    // at 600.
    const std::vector<Step> steps = {
        {100, 1, false},   // drawn; within 150 ms of the start
        {150, 2, true},    // held back, and the events are due
        {200, 3, false},   // held back
        {300, 3, true},    // drawn, which alone processes nothing
        {400, 4, false},   // events were processed 100 ms ago
        {450, 5, true},    // drawn
        {600, 5, true},    // the same percent
        {700, 100, false}, // 100 is drawn at once; the events wait their turn
    };
    Harness h;
    h.progress->Show();
    auto percent = h.progress->PercentCallback();
    for (const Step &s : steps) {
        h.time.now = s.time;
        const int before = h.view->processed;
        EXPECT_FALSE(percent(s.percent));
        EXPECT_EQ(h.view->processed > before, s.processed) << "t=" << s.time;
    }

    CountingThread worker;
    // The worker is not started; being attached is enough to keep the callback from processing
    // events.
    h.progress->SetThread(&worker);
    const int before = h.view->processed;
    for (int k = 1; k <= 5; ++k) {
        // A full redraw interval per step, so the time limit cannot be what holds the events back.
        h.time.now += TRuntimeProgress::RedrawIntervalMs;
        percent(k);
    }
    EXPECT_EQ(h.view->processed, before);
    // h was declared before worker and outlives it, so the pointer is taken back before the thread
    // object goes.
    h.progress->SetThread(nullptr);
}
