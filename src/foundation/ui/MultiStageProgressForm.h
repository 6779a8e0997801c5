#pragma once

#include <QDialog>
#include <QString>
#include <functional>

class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTableWidget;
class QTimer;

// "00:00:00" for a time span in milliseconds.
QString FormatElapsedTime(qint64 AMilliseconds);

// A two-level progress window (overall progress and the current operation),
// or a single moving bar with an elapsed-time clock. The Update calls are the
// owner's progress callbacks: once Cancel is pressed they change nothing and
// return false.
class TMultiStageProgressForm : public QDialog
{
    Q_OBJECT
public:
    explicit TMultiStageProgressForm(QWidget *AOwner = nullptr);

    void StartMultiStage();
    void StartMarquee();
    void StartOperation(const QString &AOverallStatus, const QString &ACurrentStatus);
    void SetIdle();
    bool UpdateOverallProgress(int APercent);
    bool UpdateCurrentOpProgress(int APercent);
    bool UpdateCurrentOpStatus(const QString &AStatus);
    void CancelButtonClick();

    // The owner's cancel event; receives the Cancel button.
    void SetOnCancel(std::function<void(QObject *ASender)> AHandler)
    {
        FOnCancel = std::move(AHandler);
    }
    bool Cancelled() const { return FCancelled; }

    QProgressBar *OverallProgressBar() const { return FOverallBar; }
    QProgressBar *CurrentOpProgressBar() const { return FCurrentBar; }
    QLabel *OverallPercentLabel() const { return FOverallPercent; }
    QLabel *CurrentOpPercentLabel() const { return FCurrentPercent; }
    QTableWidget *OverallProgressGrid() const { return FOverallGrid; }
    QTableWidget *CurrentOpProgressGrid() const { return FCurrentGrid; }
    QPushButton *CancelButton() const { return FCancelButton; }
    QGroupBox *CurrentOpGroup() const { return FCurrentGroup; }
    QTimer *OverallProgressTimer() const { return FOverallTimer; }
    QTimer *MarqueeTimer() const { return FMarqueeTimer; }
    // Timer steps, also used by tests with their own clock.
    void OverallTimerTick();
    void MarqueeTimerTick();
    void SetClock(std::function<qint64()> AClock);

protected:
    void reject() override;

private:
    void SetCell(QTableWidget *AGrid, int ARow, int ACol, const QString &AText);
    void ShowElapsed();
    void SetCurrentGroupShown(bool AShown);

    QGroupBox *FOverallGroup;
    QGroupBox *FCurrentGroup;
    QLabel *FOverallPercent;
    QLabel *FCurrentPercent;
    QProgressBar *FOverallBar;
    QProgressBar *FCurrentBar;
    QTableWidget *FOverallGrid;
    QTableWidget *FCurrentGrid;
    QPushButton *FCancelButton;
    QTimer *FOverallTimer;
    QTimer *FMarqueeTimer;
    std::function<void(QObject *)> FOnCancel;
    std::function<qint64()> FClock;
    bool FCancelled = false;
    bool FSingleBar = false;
    qint64 FStart = 0;
    int FMarqueePosition = 0;
};
