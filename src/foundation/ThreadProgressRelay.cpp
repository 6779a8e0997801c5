/*
 * Collects worker reports in FPending and applies them to the progress object in the main thread.
 * Each report passes the pause gate, merges its values under FMutex and makes sure one Deliver
 * call is queued. Deliver swaps the batch out and applies it without the lock, so workers can go
 * on reporting during a repaint. FMutex guards FPending and FPosted; FDelivering and
 * FRetryScheduled belong to the main thread alone. A percent the progress object held back is
 * offered again by a timer.
 */
#include "foundation/ThreadProgressRelay.h"

#include "foundation/RuntimeProgress.h"
#include "foundation/VexaThread.h"

#include <QTimer>

// FProgress is a plain pointer that may outlive its object. The shared state keeps the Gone flag
// readable after that, so Gone is tested before FProgress is used.
TThreadProgressRelay::TThreadProgressRelay(TRuntimeProgress *AProgress, TVexaThread *AThread,
                                           QObject *AParent)
    : QObject(AParent), FProgress(AProgress),
      FProgressState(AProgress ? AProgress->State() : nullptr), FThread(AThread)
{
}

bool TThreadProgressRelay::Passed()
{
    // The report methods call this before they lock FMutex: a worker kept waiting at the gate must
    // not hold the lock that Deliver needs. Without a thread object only the progress flags can
    // ask for a stop.
    const bool going = FThread ? FThread->PassPauseGate() : true;
    return !going ||
           (FProgressState && (FProgressState->Gone.load() || FProgressState->Stopped.load()));
}

void TThreadProgressRelay::Merge(std::vector<std::pair<QString, QString>> &AList,
                                 const QString &AName, const QString &AValue)
{
    for (auto &row : AList)
        if (row.first == AName) {
            row.second = AValue;
            return;
        }
    AList.emplace_back(AName, AValue);
}

void TThreadProgressRelay::Post()
{
    // The caller holds FMutex. Deliver clears FPosted in the same locked step that takes the
    // batch, so a report arriving later queues a new call, while many reports before a delivery
    // share one.
    if (FPosted)
        return;
    FPosted = true;
    QMetaObject::invokeMethod(this, &TThreadProgressRelay::Deliver, Qt::QueuedConnection);
}

bool TThreadProgressRelay::ReportPercent(int APercent)
{
    const bool stop = Passed();
    std::lock_guard lock(FMutex);
    FPending.Percent = APercent;
    // Rows left in AddStatus by an earlier ReportPercentAndStatus stay there; Deliver then adds
    // them through AddRunStatusInfo, apart from the percent.
    FPending.PercentWithStatus = false;
    Post();
    return stop;
}

bool TThreadProgressRelay::ReportPercentAndStatus(int APercent, const QString &AName,
                                                  const QString &AValue)
{
    const bool stop = Passed();
    std::lock_guard lock(FMutex);
    FPending.Percent = APercent;
    FPending.PercentWithStatus = true;
    Merge(FPending.AddStatus, AName, AValue);
    Post();
    return stop;
}

bool TThreadProgressRelay::ReportStatus(const QString &AName, const QString &AValue)
{
    const bool stop = Passed();
    std::lock_guard lock(FMutex);
    Merge(FPending.Status, AName, AValue);
    Post();
    return stop;
}

bool TThreadProgressRelay::ReportCommandLine(const QString &ALine)
{
    const bool stop = Passed();
    std::lock_guard lock(FMutex);
    FPending.Lines.append(ALine);
    Post();
    return stop;
}

bool TThreadProgressRelay::ReportPanel(TProgressPanel *APanel, int APercent, const QString &AStatus)
{
    const bool stop = Passed();
    std::lock_guard lock(FMutex);
    // A panel is identified by its pointer, and a newer report overwrites the undelivered one.
    auto it = std::find_if(FPending.Panels.begin(), FPending.Panels.end(),
                           [&](const auto &p) { return p.first == APanel; });
    if (it == FPending.Panels.end())
        FPending.Panels.push_back({APanel, {APercent, AStatus}});
    else
        it->second = {APercent, AStatus};
    Post();
    return stop || APanel->Cancelled();
}

void TThreadProgressRelay::Deliver()
{
    // A repaint inside the delivery may run the event loop; the outer call
    // picks up whatever arrives meanwhile.
    if (FDelivering)
        return;
    FDelivering = true;
    std::optional<int> held;
    // Runs until a swap brings out an empty batch, so reports that arrive during the delivery are
    // applied by this same call. A queued call that comes afterwards may find nothing to do and
    // simply leaves.
    for (;;) {
        Pending batch;
        {
            std::lock_guard lock(FMutex);
            std::swap(batch, FPending);
            FPosted = false;
        }
        // Tested again for each batch, because the event loop may have run during the previous one
        // and the progress object may have gone; the batch is then dropped.
        if (batch.Empty() || !FProgress || FProgressState->Gone.load())
            break;
        for (const QString &line : std::as_const(batch.Lines))
            FProgress->AddCommandLineOutput(line);
        for (const auto &panel : batch.Panels)
            panel.first->ProgressCheckCancel(panel.second.first, panel.second.second);
        // The percent before the rows: a changed row holds back a percent
        // that follows at once, and a worker whose reports change a row
        // each time would otherwise never move the bar.
        if (batch.Percent && batch.PercentWithStatus) {
            for (const auto &row : batch.AddStatus)
                FProgress->ProgressAndStatusCheckCancel(*batch.Percent, row.first, row.second);
        } else {
            if (batch.Percent)
                FProgress->UpdatePercentProgress(*batch.Percent);
            for (const auto &row : batch.AddStatus)
                FProgress->AddRunStatusInfo(row.first, row.second);
        }
        for (const auto &row : batch.Status)
            FProgress->UpdateRunStatusInfo(row.first, row.second);
        if (batch.Percent && !batch.PercentWithStatus && HeldBack(*batch.Percent))
            held = batch.Percent;
    }
    FDelivering = false;
    // Done after the loop: a percent put back into FPending inside it would be taken out again at
    // once, and the loop would spin until the throttle gave way.
    if (held)
        RetryPercent(*held);
}

bool TThreadProgressRelay::HeldBack(int APercent) const
{
    const int stored = FProgress->Percent();
    // A percent above 100 is compared as 100, so 120 counts as taken when 100 is stored. With 56
    // stored, a report of 57 was held back. A negative stored value never counts as holding back.
    return stored >= 0 && stored != std::min(APercent, 100);
}

void TThreadProgressRelay::RetryPercent(int APercent)
{
    // The last percent a worker sent must reach the bar even when no
    // report follows it soon: it is offered again once the throttle allows.
    {
        std::lock_guard lock(FMutex);
        if (FPending.Percent)
            return; // a newer one is on its way
        // Stored without Post, since the timer calls Deliver itself. A worker's report that comes
        // sooner overwrites this value and brings its own delivery.
        FPending.Percent = APercent;
        FPending.PercentWithStatus = false;
    }
    // A timer already running will pick up the percent just stored, so one is enough.
    if (FRetryScheduled)
        return;
    FRetryScheduled = true;
    // Passing this as context cancels the timer's call when the relay is destroyed. The flag is
    // cleared before Deliver so that a percent held back once more can start the next timer.
    QTimer::singleShot(TRuntimeProgress::RedrawIntervalMs, this, [this] {
        FRetryScheduled = false;
        Deliver();
    });
}
