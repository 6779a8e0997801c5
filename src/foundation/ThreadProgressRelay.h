#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

class TProgressPanel;
class TRuntimeProgress;
struct TProgressState;
class TVexaThread;

// Carries a worker thread's reports to its progress object in the main thread.
// The worker never blocks on the main thread: reports are collected here and
// delivered by one queued call at a time, the newest percent and the newest
// value of each status row replacing older ones that were not delivered yet.
// Every report first passes the thread's pause gate.
//
// Either object may go first: once the progress object is gone, reports
// answer "stop" and nothing is delivered; a relay deleted with reports
// waiting delivers none (its queued call goes with it).
class TThreadProgressRelay : public QObject
{
    Q_OBJECT
public:
    // Create in the main thread; neither object is owned.
    TThreadProgressRelay(TRuntimeProgress *AProgress, TVexaThread *AThread,
                         QObject *AParent = nullptr);

    // Worker side; each returns true once the worker should stop
    // (termination requested, the progress's stop flag raised, or the
    // progress object gone).
    bool ReportPercent(int APercent);
    bool ReportPercentAndStatus(int APercent, const QString &AName, const QString &AValue);
    bool ReportStatus(const QString &AName, const QString &AValue);
    bool ReportCommandLine(const QString &ALine);
    // A secondary bar of the progress object; true once it is cancelled.
    bool ReportPanel(TProgressPanel *APanel, int APercent, const QString &AStatus);

    // Main thread: applies whatever is waiting (also run by the queued call).
    void Deliver();

private:
    struct Pending
    {
        std::optional<int> Percent;
        bool PercentWithStatus = false;
        std::vector<std::pair<QString, QString>> Status;    // UpdateRunStatusInfo
        std::vector<std::pair<QString, QString>> AddStatus; // add only when missing
        QStringList Lines;
        std::vector<std::pair<TProgressPanel *, std::pair<int, QString>>> Panels;
        bool Empty() const
        {
            return !Percent && Status.empty() && AddStatus.empty() && Lines.isEmpty() &&
                   Panels.empty();
        }
    };
    bool Passed();
    void Post();
    // Main thread: whether the progress object held APercent back (its
    // throttle), and offering it again later.
    bool HeldBack(int APercent) const;
    void RetryPercent(int APercent);
    static void Merge(std::vector<std::pair<QString, QString>> &AList, const QString &AName,
                      const QString &AValue);

    TRuntimeProgress *FProgress;
    std::shared_ptr<const TProgressState> FProgressState;
    TVexaThread *FThread;
    std::mutex FMutex;
    Pending FPending;
    bool FPosted = false;
    bool FDelivering = false;
    bool FRetryScheduled = false;
};
