/*
 * Keeps the progress state of a long task and passes it on to an optional window; without a
 * registered factory the same calls only update the state. Percent values are filtered by time and
 * direction before they move the gauge, and status rows are kept by name in the order they were
 * added. The redraw time is shared by percent, status and refresh calls, so the order of these
 * calls decides what gets drawn. Tasks learn of a stop from the returned flag. In a task without a
 * thread, that flag is raised by the Stop button only while window events are processed.
 */
#include "foundation/RuntimeProgress.h"

#include "foundation/MainThreadTask.h"
#include "foundation/UserQuestions.h"
#include "foundation/VexaThread.h"

#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QLocale>
#include <QTime>
#include <limits>

namespace {

// Far enough in the past that the next throttled update always draws.
constexpr qint64 LongAgo = std::numeric_limits<qint64>::min() / 4;

TRuntimeProgressViewFactory &RegisteredFactory()
{
    // Built on first use, so registering a factory does not depend on the order in which static
    // objects are initialised.
    static TRuntimeProgressViewFactory factory;
    return factory;
}

} // namespace

TProgressClock DefaultProgressClock()
{
    return [] {
        // One timer serves every default clock, so times read by a progress object and its panels
        // count from the same start.
        static const QElapsedTimer timer = [] {
            QElapsedTimer t;
            t.start();
            return t;
        }();
        return timer.elapsed();
    };
}

void IgnoreStatusUpdate(const QString &, const QString &) {}

// Works in two passes: the first finds the widest option name, at least 15 characters, and the
// second writes the lines. "Method=NJ" becomes four spaces, "Method" padded to that width, " : "
// and "NJ".
QStringList FormatAnalysisOptions(const QStringList &AOptions)
{
    const QString bold = QStringLiteral("[fsBold]");
    const QString rule = QStringLiteral("====");
    qsizetype width = 15;
    for (const QString &line : AOptions)
        if (!line.contains(bold) && !line.contains(rule))
            width = std::max(width, line.section(QLatin1Char('='), 0, 0).size());
    QStringList result;
    const QString indent(4, QLatin1Char(' '));
    for (const QString &line : AOptions) {
        // Tested before the rule, so a line holding both marks is cut at the bold mark.
        if (line.contains(bold)) {
            result.append(line.left(line.indexOf(bold)));
        } else if (line.contains(rule)) {
            // The text before the first "=" is the heading: "Data====" gives "Data", while
            // "Analysis====" gives no line at all.
            const QString heading = line.left(line.indexOf(QLatin1Char('=')));
            if (heading.compare(QLatin1String("Analysis"), Qt::CaseInsensitive) != 0)
                result.append(heading);
        } else {
            // Only a line with exactly one "=" is aligned. "a=b=c" splits into three parts and is
            // shown indented but otherwise unchanged.
            const QStringList parts = line.split(QLatin1Char('='));
            if (parts.size() == 2)
                result.append(indent + parts[0].leftJustified(width) + QStringLiteral(" : ") +
                              parts[1]);
            else
                result.append(indent + line);
        }
    }
    return result;
}

// ---------------------------------------------------------------------------

TProgressPanel::TProgressPanel(IProgressPanelView *AView, TProgressClock AClock)
    : FView(AView), FClock(std::move(AClock)), FLastUpdate(LongAgo)
{
}

QString TProgressPanel::LabelText() const
{
    return FView ? FView->LabelText() : FLabel;
}

// A cancelled panel returns true at once and draws nothing more, so its bar stays where it was
// when Stop took effect.
bool TProgressPanel::ProgressCheckCancel(int APercent, const QString &AStatus)
{
    if (Cancelled())
        return true;
    // The value -999 only asks for the cancel flag and leaves bar, label and update time alone.
    if (APercent == -999)
        return Cancelled();
    const qint64 now = FClock();
    // An update is dropped only if it comes too soon, is not 100 and brings no new text. With the
    // same label, 40 arriving 50 ms after the last update is skipped, but a changed label is drawn
    // at once.
    if (now - FLastUpdate < TRuntimeProgress::RedrawIntervalMs && APercent != 100 &&
        AStatus == LabelText())
        return false;
    FBarPosition = std::min(APercent, 100);
    if (!AStatus.isEmpty())
        FLabel = AStatus;
    if (FView) {
        FView->SetBarPosition(FBarPosition);
        if (!AStatus.isEmpty())
            FView->SetLabelText(AStatus);
    }
    FLastUpdate = now;
    return Cancelled();
}

TPanelCheckCancel TProgressPanel::CheckCancelCallback()
{
    // The callback holds a plain pointer to the panel, so it must not be called after the panel is
    // destroyed.
    return [this](int APercent, const QString &AStatus) {
        return ProgressCheckCancel(APercent, AStatus);
    };
}

// ---------------------------------------------------------------------------

void SetRuntimeProgressViewFactory(TRuntimeProgressViewFactory AFactory)
{
    RegisteredFactory() = std::move(AFactory);
}

TRuntimeProgress::TRuntimeProgress(QObject *AOwner)
    : TRuntimeProgress(AOwner, RegisteredFactory(), DefaultProgressClock())
{
}

TRuntimeProgress::TRuntimeProgress(QObject *AOwner, const TRuntimeProgressViewFactory &AFactory,
                                   TProgressClock AClock)
    : FClock(std::move(AClock))
{
    // Both times are set before the factory runs, because it receives this object and they have no
    // default value.
    FLastRedraw = FClock();
    FLastMessages = FLastRedraw;
    // Ownership moves to a pointer whose deleter calls Release, so the window decides itself when
    // it is deleted. FView is still null while the factory runs.
    if (AFactory)
        FView.reset(AFactory(*this, AOwner).release());
    // Comes after the window exists, so that the window is told of the new row.
    MarkStartTime();
}

void TRuntimeProgress::MarkStartTime()
{
    const QLocale locale = QLocale::system();
    UpdateRunStatusInfo(QStringLiteral("Start time"),
                        locale.toString(QDate::currentDate(), QLocale::ShortFormat) +
                            QLatin1Char(' ') +
                            locale.toString(QTime::currentTime(), QLocale::ShortFormat));
}

TRuntimeProgress::~TRuntimeProgress()
{
    *FAlive = false;
    // Both marks are set before anything is torn down, so holders of the shared state can see the
    // end even if releasing the window runs other code.
    FState->Gone.store(true);
    // Panels go first because they hold plain pointers to bar views that the window owns.
    FPanels.clear();
    FView.reset();
}

void TRuntimeProgress::SetCaption(const QString &ACaption)
{
    FCaption = ACaption;
    if (FView)
        FView->SetCaption(ACaption);
}

void TRuntimeProgress::AddAnalysisOptions(const QString &AName, const QString &AValue)
{
    // Stored in the "name=value" form that FormatAnalysisOptions splits. A value that itself
    // contains "=" is therefore not aligned there.
    FAnalysisOptions.append(AName + QLatin1Char('=') + AValue);
}

// Lines without "=" are left out. An empty list changes nothing, while any other list also makes
// the options visible.
void TRuntimeProgress::AddAnalysisOptionsFromStrings(QObject *, const QStringList &AList)
{
    if (AList.isEmpty())
        return;
    for (const QString &line : AList)
        if (line.contains(QLatin1Char('=')))
            FAnalysisOptions.append(line);
    ShowAnalysisOptions();
}

void TRuntimeProgress::HideAnalysisOptions()
{
    FOptionsShown = false;
    if (FView)
        FView->SetAnalysisOptionsShown(false);
}

void TRuntimeProgress::ShowAnalysisOptions()
{
    FOptionsShown = true;
    if (FView)
        FView->SetAnalysisOptionsShown(true);
}

void TRuntimeProgress::SetThread(TVexaThread *AThread)
{
    // The pointer is guarded and turns null when the thread object is deleted; from then on this
    // object behaves as for a task in the main thread.
    FThread = AThread;
}

TVexaThread *TRuntimeProgress::Thread() const
{
    return FThread.data();
}

void TRuntimeProgress::SetCommandLineOutputVisible(bool AVisible)
{
    FCommandLineVisible = AVisible;
    if (FView)
        FView->SetCommandLineOutputVisible(AVisible);
}

void TRuntimeProgress::SetMarqueeEnabled(bool AEnabled)
{
    FMarquee = AEnabled;
    if (FView)
        FView->SetMarqueeEnabled(AEnabled);
}

void TRuntimeProgress::SetTimerInterval(int AMilliseconds)
{
    if (FView)
        FView->SetTimerInterval(AMilliseconds);
}

void TRuntimeProgress::MarqueeTick()
{
    // The gauge climbs by 5 and wraps: 95 goes to 100, and the next tick starts again from 0 and
    // shows 5. FPercent is not touched.
    int position = FGaugePosition >= 96 ? 0 : FGaugePosition;
    MoveGauge(position + 5);
    ProcessMessages();
}

void TRuntimeProgress::Show()
{
    // Makes the next redraw check pass whatever the clock reads. LongAgo is only a quarter of the
    // lowest value, so subtracting it from the current time does not overflow.
    FLastRedraw = LongAgo;
    if (FView)
        FView->ShowWindow();
}

void TRuntimeProgress::SetModal(bool AModal)
{
    if (FView)
        FView->SetWindowModal(AModal);
}

void TRuntimeProgress::Hide()
{
    if (FView)
        FView->HideWindow();
}

bool TRuntimeProgress::GetVisible() const
{
    return FView && FView->IsWindowVisible();
}

void TRuntimeProgress::MoveGauge(int APosition)
{
    FGaugePosition = APosition;
    if (FView)
        FView->SetGaugePosition(APosition);
}

// Decides whether a percent is taken, and stores it capped at 100. A negative FPercent blocks all
// updates until SetPercentProgress sets another value.
bool TRuntimeProgress::AcceptPercent(int APercent, bool ASetRedrawTime)
{
    if (APercent == FPercent || FPercent < 0)
        return false;
    const qint64 elapsed = FClock() - FLastRedraw;
    // 0 and 100 skip this wait so that the start and end of a stage are not lost to the throttle.
    if (APercent != 0 && APercent != 100 && elapsed < RedrawIntervalMs)
        return false;
    // A falling value must wait 1000 ms from the last redraw time, and 0 is no exception: 60 to 0
    // after 500 ms is refused. After 100 a new stage may start without this longer wait.
    if (FPercent != 100 && APercent < FPercent && elapsed < FallingValueIntervalMs)
        return false;
    FPercent = std::min(APercent, 100);
    // Callers that still want their own Refresh to draw pass false; setting the time here would
    // make that Refresh return early.
    if (ASetRedrawTime)
        FLastRedraw = FClock();
    return true;
}

void TRuntimeProgress::UpdatePercentProgress(int APercent)
{
    if (!AcceptPercent(APercent, true))
        return;
    // The bar never moves back, except to 5 or less.
    if (FPercent >= FGaugePosition || FPercent <= 5)
        MoveGauge(FPercent);
    Refresh();
}

void TRuntimeProgress::SetPercentProgress(int APercent)
{
    // Bypasses the throttle and the cap, and may move the gauge backwards.
    FPercent = APercent;
    MoveGauge(APercent);
}

int TRuntimeProgress::FindRunStatus(const QString &AName) const
{
    for (size_t i = 0; i < FRunStatus.size(); ++i)
        if (FRunStatus[i].first == AName)
            return int(i);
    return -1;
}

QString TRuntimeProgress::RunStatusInfo(const QString &AName) const
{
    const int row = FindRunStatus(AName);
    return row < 0 ? QString() : FRunStatus[row].second;
}

void TRuntimeProgress::AddRunStatusInfo(const QString &AName, const QString &AValue)
{
    // An existing row keeps its value; changing it is left to UpdateRunStatusInfo.
    if (FindRunStatus(AName) >= 0)
        return;
    // The row is stored before the window is told, since the window gets only the row number and
    // not the text.
    FRunStatus.emplace_back(AName, AValue);
    if (FView)
        FView->StatusRowChanged(int(FRunStatus.size()) - 1, true);
}

void TRuntimeProgress::UpdateRunStatusInfo(const QString &AName, const QString &AValue)
{
    const int row = FindRunStatus(AName);
    if (row < 0) {
        AddRunStatusInfo(AName, AValue);
        return;
    }
    if (!SetRunStatusValue(row, AValue))
        return;
    // Holds back a percent update that follows at once.
    const qint64 now = FClock();
    // With the last redraw at 1000, an update at 1200 moves the time to 1200, so a percent of 50
    // at 1300 is refused. A second update at 1300 leaves 1200 in place and does not lengthen the
    // wait.
    if (now - FLastRedraw > RedrawIntervalMs)
        FLastRedraw = now;
}

void TRuntimeProgress::RemoveRunStatusInfo(const QString &AName)
{
    const int row = FindRunStatus(AName);
    if (row < 0)
        return;
    FRunStatus.erase(FRunStatus.begin() + row);
    // Later rows have moved up by one, so row numbers the window was given before no longer fit.
    if (FView)
        FView->StatusRowsRebuilt();
}

void TRuntimeProgress::AddCommandLineOutput(const QString &ALine)
{
    if (FView)
        FView->AddCommandLineOutput(ALine);
}

void TRuntimeProgress::Refresh()
{
    const qint64 now = FClock();
    if (now - FLastRedraw < RedrawIntervalMs)
        return;
    FLastRedraw = now;
    if (FView)
        FView->Refresh();
    // A task in the main thread gets no other chance to see the Stop button pressed.
    if (!FThread)
        ProcessMessages();
}

void TRuntimeProgress::ProcessMessages()
{
    // Events let through from inside a task: what comes from outside waits for its end.
    const TMainThreadTask task;
    if (FView)
        FView->ProcessMessages();
}

void TRuntimeProgress::ProcessMessagesWhenDue()
{
    const qint64 now = FClock();
    if (now - FLastMessages < RedrawIntervalMs)
        return;
    // Set before the events are processed, so a handler that reports progress in turn does not
    // start another round at once.
    FLastMessages = now;
    ProcessMessages();
}

TProgressPanel *TRuntimeProgress::AddProgressPanel(const QString &ACaption, int APosition)
{
    // Without a window the panel gets a null view and keeps its bar position and label itself.
    IProgressPanelView *view = FView ? FView->AddProgressPanel(ACaption, APosition) : nullptr;
    FPanels.push_back(std::make_unique<TProgressPanel>(view, FClock));
    ProcessMessages();
    // The panel stays owned by this object, so the pointer is valid only as long as the object
    // lives.
    return FPanels.back().get();
}

bool TRuntimeProgress::ProgressCheckCancel(int APercent)
{
    UpdatePercentProgress(APercent);
    // A task in the main thread: neither a drawn percent (its Refresh finds
    // the redraw just done) nor an unchanged one processes the events.
    if (!FThread)
        ProcessMessagesWhenDue();
    // Read after the events were processed, so a Stop pressed during this very call is already
    // reported to a task in the main thread.
    return GetStopped();
}

bool TRuntimeProgress::ProgressAndStatusCheckCancel(int APercent, const QString &AName,
                                                    const QString &AValue)
{
    // The flag is read before any drawing; a Stop pressed while Refresh processes events is
    // returned by the next call.
    const bool stopped = GetStopped();
    // The redraw time is left alone here and by the row calls below, so that Refresh can still
    // draw percent and row together. UpdateRunStatusInfo would move that time. Unlike
    // UpdatePercentProgress, this lets the gauge follow any accepted fall.
    if (AcceptPercent(APercent, false))
        MoveGauge(FPercent);
    // The row follows its stage ("Searching NJ Tree" from 0% to 100%).
    if (const int row = FindRunStatus(AName); row < 0)
        AddRunStatusInfo(AName, AValue);
    else
        SetRunStatusValue(row, AValue);
    Refresh();
    return stopped;
}

bool TRuntimeProgress::SetRunStatusValue(int ARow, const QString &AValue)
{
    if (FRunStatus[ARow].second == AValue)
        return false;
    FRunStatus[ARow].second = AValue;
    if (FView)
        FView->StatusRowChanged(ARow, false);
    return true;
}

bool TRuntimeProgress::AddCommandLineOutputCheckCancel(const QString &ALine)
{
    AddCommandLineOutput(ALine);
    return GetStopped();
}

TPercentCheckCancel TRuntimeProgress::PercentCallback()
{
    // The callbacks made here and below hold a plain pointer to this object and must not be called
    // once it is gone; State() is what may be kept longer.
    return [this](int APercent) { return ProgressCheckCancel(APercent); };
}

TPercentStatusCheckCancel TRuntimeProgress::PercentAndStatusCallback()
{
    return [this](int APercent, const QString &AName, const QString &AValue) {
        return ProgressAndStatusCheckCancel(APercent, AName, AValue);
    };
}

TLineCheckCancel TRuntimeProgress::CommandLineCallback()
{
    return [this](const QString &ALine) { return AddCommandLineOutputCheckCancel(ALine); };
}

void TRuntimeProgress::ResumeAfterStop()
{
    if (FThread)
        FThread->Resume();
    if (FView)
        FView->SetStopEnabled(true);
    SetStopped(false);
}

// Without a thread the flag is enough, as the task reads it at its next report. With one, the
// worker is paused, the user is asked, and the worker is then either resumed as before or told to
// end.
void TRuntimeProgress::StopBitBtnClick()
{
    if (!FThread) {
        SetStopped(true);
        Hide();
        ProcessMessages();
        return;
    }
    // The worker must not advance while the user decides.
    if (FView)
        FView->SetStopEnabled(false);
    FThread->Pause();
    // A copy of the shared pointer, because the object and its member may be destroyed while a
    // question is open.
    const std::shared_ptr<bool> alive = FAlive;
    // Read once, so the question and a later discard use the same number.
    const int completed = FThread->CompletedReplicates();
    if (completed >= TVexaThread::MinRepsToOfferKeeping) {
        const TQuestionAnswer answer = UserQuestions().AskYesNoCancel(
            QString::number(completed) +
            QStringLiteral(
                " reps completed. Use only completed reps for bootstrap tree construction?"));
        // The local mark must be tested first: if the object is gone, reading FThread would touch
        // freed memory.
        if (!*alive || !FThread)
            return; // the task ended while the question was open
        if (answer == TQuestionAnswer::Cancel) {
            ResumeAfterStop();
            return;
        }
        // Cancel has already returned, so both answers left here end the run; they differ only in
        // what becomes of the completed replicates.
        if (answer == TQuestionAnswer::Yes)
            FThread->KeepCompletedReplicates();
        else
            FThread->DeclineCompletedReplicates();
    } else {
        const TQuestionAnswer answer =
            UserQuestions().AskYesNo(QStringLiteral("Do you want to abort the process?"));
        if (!*alive || !FThread)
            return;
        // Anything but a clear Yes lets the run go on.
        if (answer != TQuestionAnswer::Yes) {
            ResumeAfterStop();
            return;
        }
        if (completed > 0)
            FThread->DiscardCompletedReplicates(completed);
    }
    // Termination is requested while the worker is still held, so that the request is in place
    // before Resume lets it continue.
    FThread->RequestTermination();
    FThread->Resume();
    // Sub-tasks that report to a secondary bar see only their panel's own flag, so each panel is
    // cancelled too.
    for (const auto &panel : FPanels)
        panel->SetCancelled(true);
    FThread->CancelAnalysis();
    Hide();
}
