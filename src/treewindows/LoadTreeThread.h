#pragma once

#include <QString>
#include <QStringList>
#include <QThread>
#include <atomic>

class TTreeList;

// Reads a tree file on a worker so that a large file does not block the
// window. The caller gives the list to fill and the file, starts the thread
// and reads IsSuccess, Messages and the list once finished() has arrived;
// until then the list is the thread's. The caller owns both the thread and
// the list.
class TLoadTreeThread : public QThread
{
    Q_OBJECT
public:
    explicit TLoadTreeThread(QObject *AParent = nullptr);
    ~TLoadTreeThread() override;

    TTreeList *TreeList() const { return FTreeList; }
    void SetTreeList(TTreeList *AList) { FTreeList = AList; }
    QString FileName;

    bool IsSuccess() const { return FIsSuccess; }
    QStringList Messages() const { return FMessages; }
    // Percent of the file read so far; written by the worker.
    int PercentDone() const { return FPercent.load(); }
    // The user's stop: the load ends at its next progress step.
    void Stop() { FStopped.store(true); }
    bool Stopped() const { return FStopped.load(); }

signals:
    // Queued to the window's thread as the load goes on.
    void Progress(int APercent);

protected:
    void run() override;
    virtual bool LoadTree() = 0;
    // The reader's progress hook: records the percentage, raises the stop.
    void ReportProgress(int APercent);

    QStringList FMessages;

private:
    TTreeList *FTreeList = nullptr;
    bool FIsSuccess = false;
    std::atomic<int> FPercent{0};
    std::atomic<bool> FStopped{false};
};

class TLoadNewickTreeThread : public TLoadTreeThread
{
    Q_OBJECT
public:
    using TLoadTreeThread::TLoadTreeThread;

protected:
    bool LoadTree() override;
};
