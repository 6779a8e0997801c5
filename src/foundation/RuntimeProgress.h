#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QObject;
class TVexaThread;
class TAnalysisInfo;
class TRuntimeProgress;

// Milliseconds on a monotonic clock; tests inject their own.
using TProgressClock = std::function<qint64()>;
TProgressClock DefaultProgressClock();

// Progress callbacks handed to tasks; each returns the stop flag.
using TPercentCheckCancel = std::function<bool(int APercent)>;
using TPercentStatusCheckCancel =
    std::function<bool(int APercent, const QString &AName, const QString &AValue)>;
using TLineCheckCancel = std::function<bool(const QString &ALine)>;
using TPanelCheckCancel = std::function<bool(int APercent, const QString &AStatus)>;

// Where a status report is expected but none is wanted.
void IgnoreStatusUpdate(const QString &AName, const QString &AValue);

// The widths and headings of the options list as the window shows them.
QStringList FormatAnalysisOptions(const QStringList &AOptions);

// The bar and label of one secondary progress bar.
class IProgressPanelView
{
public:
    virtual ~IProgressPanelView() = default;
    virtual void SetBarPosition(int APercent) = 0;
    virtual QString LabelText() const = 0;
    virtual void SetLabelText(const QString &AText) = 0;
};

// Drives one secondary bar. Stop cancels every panel of its progress object.
class TProgressPanel
{
public:
    TProgressPanel(IProgressPanelView *AView, TProgressClock AClock);
    bool ProgressCheckCancel(int APercent, const QString &AStatus);
    // What callers hand to a sub-task.
    TPanelCheckCancel CheckCancelCallback();
    bool Cancelled() const { return FCancelled.load(); }
    void SetCancelled(bool AValue) { FCancelled.store(AValue); }
    int BarPosition() const { return FBarPosition; }
    QString LabelText() const;

private:
    std::atomic<bool> FCancelled{false};
    IProgressPanelView *FView;
    TProgressClock FClock;
    qint64 FLastUpdate;
    int FBarPosition = 0;
    QString FLabel;
};

// What the progress window shows; the window in the ui library implements it.
// Every call comes from the main thread.
class IRuntimeProgressView
{
public:
    virtual ~IRuntimeProgressView() = default;
    virtual void SetCaption(const QString &ACaption) = 0;
    // Shows the window (applying the marquee, the command-line page and the
    // options as they are now) and brings it to the front.
    virtual void ShowWindow() = 0;
    virtual void HideWindow() = 0;
    virtual bool IsWindowVisible() const = 0;
    virtual void SetGaugePosition(int APercent) = 0;
    virtual void Refresh() = 0;
    // Row ARow of the status list was added or changed.
    virtual void StatusRowChanged(int ARow, bool AAdded) = 0;
    virtual void StatusRowsRebuilt() = 0;
    virtual void SetAnalysisOptionsShown(bool AShown) = 0;
    virtual void SetCommandLineOutputVisible(bool AVisible) = 0;
    virtual void AddCommandLineOutput(const QString &ALine) = 0;
    virtual void SetMarqueeEnabled(bool AEnabled) = 0;
    virtual void SetTimerInterval(int AMilliseconds) = 0;
    virtual void SetStopEnabled(bool AEnabled) = 0;
    // The bar and label of a new secondary bar, owned by the window.
    virtual IProgressPanelView *AddProgressPanel(const QString &ACaption, int APosition) = 0;
    virtual void ProcessMessages() = 0;
    // While modal the window takes all input, so work on the main thread
    // that pumps events cannot have its data changed or freed under it.
    virtual void SetWindowModal(bool) {}
    // Called instead of delete when the progress object ends. A window may be
    // inside one of its own handlers (the Stop question) at that moment, so it
    // can let go of the progress object now and delete itself later.
    virtual void Release() { delete this; }
};

using TRuntimeProgressViewFactory = std::function<std::unique_ptr<IRuntimeProgressView>(
    TRuntimeProgress &AProgress, QObject *AOwner)>;
// The ui library registers the window at start-up; without one the progress
// object runs without a window (tests, benchmarks, command-line use).
void SetRuntimeProgressViewFactory(TRuntimeProgressViewFactory AFactory);

// What of a progress object its reporters may hold beyond its life: the
// stop flag, and whether the object is gone (set in the main thread as it
// is destroyed).
struct TProgressState
{
    std::atomic<bool> Stopped{false};
    std::atomic<bool> Gone{false};
};

// The progress object every long task reports to. It lives in the main thread;
// workers reach it through TThreadProgressRelay.
class TRuntimeProgress
{
public:
    static constexpr int RedrawIntervalMs = 150;
    static constexpr int FallingValueIntervalMs = 1000;

    explicit TRuntimeProgress(QObject *AOwner = nullptr);
    TRuntimeProgress(QObject *AOwner, const TRuntimeProgressViewFactory &AFactory,
                     TProgressClock AClock);
    ~TRuntimeProgress();
    TRuntimeProgress(const TRuntimeProgress &) = delete;
    TRuntimeProgress &operator=(const TRuntimeProgress &) = delete;

    void SetCaption(const QString &ACaption);
    QString Caption() const { return FCaption; }
    // The "Start time" row becomes now: the run starts when its options are
    // taken, not when the object was made before them.
    void MarkStartTime();
    void SetDataFileName(const QString &AName) { FDataFileName = AName; }
    QString DataFileName() const { return FDataFileName; }
    void SetDataTitle(const QString &ATitle) { FDataTitle = ATitle; }
    QString DataTitle() const { return FDataTitle; }

    void AddAnalysisOptions(const QString &AName, const QString &AValue);
    void AddAnalysisOptionsFromStrings(QObject *ASender, const QStringList &AList);
    void HideAnalysisOptions();
    void ShowAnalysisOptions();
    bool AnalysisOptionsShown() const { return FOptionsShown; }
    const QStringList &AnalysisOptions() const { return FAnalysisOptions; }

    void SetThread(TVexaThread *AThread);
    TVexaThread *Thread() const;
    void SetAnalysisInfo(TAnalysisInfo *AInfo) { FAnalysisInfo = AInfo; }
    TAnalysisInfo *AnalysisInfo() const { return FAnalysisInfo; }

    void SetCommandLineOutputVisible(bool AVisible);
    bool CommandLineOutputVisible() const { return FCommandLineVisible; }
    void SetMarqueeEnabled(bool AEnabled);
    bool MarqueeEnabled() const { return FMarquee; }
    void SetTimerInterval(int AMilliseconds);
    // One tick of the moving marquee.
    void MarqueeTick();

    void Show();
    void Hide();
    bool GetVisible() const;
    // For work on the main thread: only the window (and its Stop) takes input.
    void SetModal(bool AModal);

    void UpdatePercentProgress(int APercent);
    void SetPercentProgress(int APercent);
    int Percent() const { return FPercent; }
    int GaugePosition() const { return FGaugePosition; }

    void UpdateRunStatusInfo(const QString &AName, const QString &AValue);
    void AddRunStatusInfo(const QString &AName, const QString &AValue);
    void RemoveRunStatusInfo(const QString &AName);
    int RunStatusCount() const { return int(FRunStatus.size()); }
    const QString &RunStatusName(int ARow) const { return FRunStatus[ARow].first; }
    const QString &RunStatusValue(int ARow) const { return FRunStatus[ARow].second; }
    QString RunStatusInfo(const QString &AName) const;

    void AddCommandLineOutput(const QString &ALine);
    void Refresh();
    void ProcessMessages();
    // For work in the main thread, whose Stop is seen only while the
    // window's events are processed: processes them when RedrawIntervalMs
    // have passed since this last did, whatever was drawn meanwhile.
    void ProcessMessagesWhenDue();

    bool GetStopped() const { return FState->Stopped.load(); }
    void SetStopped(bool AValue) { FState->Stopped.store(AValue); }
    // For code that polls the stop flag itself (in place of the hidden stop button).
    const std::atomic<bool> &GetStopFlag() const { return FState->Stopped; }
    // Shared with reporters that may outlive this object.
    std::shared_ptr<const TProgressState> State() const { return FState; }

    TProgressPanel *AddProgressPanel(const QString &ACaption, int APosition);
    int ProgressPanelCount() const { return int(FPanels.size()); }
    TProgressPanel *ProgressPanel(int AIndex) const { return FPanels[AIndex].get(); }

    bool ProgressCheckCancel(int APercent);
    bool ProgressAndStatusCheckCancel(int APercent, const QString &AName, const QString &AValue);
    bool AddCommandLineOutputCheckCancel(const QString &ALine);
    TPercentCheckCancel PercentCallback();
    TPercentStatusCheckCancel PercentAndStatusCallback();
    TLineCheckCancel CommandLineCallback();

    // The Stop button: without a thread it raises the stop flag; with one it
    // holds the worker at its pause gate, asks, and ends or resumes it.
    void StopBitBtnClick();

    qint64 Now() const { return FClock(); }
    qint64 LastRedraw() const { return FLastRedraw; }

private:
    int FindRunStatus(const QString &AName) const;
    // False when the row holds AValue already.
    bool SetRunStatusValue(int ARow, const QString &AValue);
    // Steps shared by the throttled percent updates; true when APercent was stored.
    bool AcceptPercent(int APercent, bool ASetRedrawTime);
    void MoveGauge(int APosition);
    void ResumeAfterStop();

    struct ViewRelease
    {
        void operator()(IRuntimeProgressView *AView) const { AView->Release(); }
    };

    TProgressClock FClock;
    std::unique_ptr<IRuntimeProgressView, ViewRelease> FView;
    // False once the object is destroyed; Stop checks it after its question,
    // since the task's end may free the object while the question is open.
    std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
    std::vector<std::unique_ptr<TProgressPanel>> FPanels;
    std::vector<std::pair<QString, QString>> FRunStatus;
    QStringList FAnalysisOptions;
    QString FCaption;
    QString FDataFileName;
    QString FDataTitle;
    int FPercent = 0;
    int FGaugePosition = 0;
    qint64 FLastRedraw;
    qint64 FLastMessages;
    QPointer<TVexaThread> FThread;
    TAnalysisInfo *FAnalysisInfo = nullptr;
    bool FCommandLineVisible = false;
    bool FMarquee = false;
    bool FOptionsShown = true;
    std::shared_ptr<TProgressState> FState = std::make_shared<TProgressState>();
};
