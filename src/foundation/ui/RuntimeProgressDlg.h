#pragma once

#include "foundation/RuntimeProgress.h"

#include <QDialog>
#include <memory>
#include <vector>

class QLabel;
class QListWidget;
class QMenu;
class QAction;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QSplitter;
class QStatusBar;
class QTableWidget;
class QTabWidget;
class QTimer;
class QToolButton;

// The progress window: main bar, secondary bars, run-status table, analysis
// options, command-line output and Stop. It shows a TRuntimeProgress, which
// owns it; the window's owner only places it.
class TRuntimeProgressDlg : public QDialog, public IRuntimeProgressView
{
    Q_OBJECT
public:
    TRuntimeProgressDlg(TRuntimeProgress &AProgress, QWidget *AOwner);
    ~TRuntimeProgressDlg() override;

    void SetCaption(const QString &ACaption) override;
    void ShowWindow() override;
    void HideWindow() override;
    bool IsWindowVisible() const override;
    void SetGaugePosition(int APercent) override;
    void Refresh() override;
    void StatusRowChanged(int ARow, bool AAdded) override;
    void StatusRowsRebuilt() override;
    void SetAnalysisOptionsShown(bool AShown) override;
    void SetCommandLineOutputVisible(bool AVisible) override;
    void AddCommandLineOutput(const QString &ALine) override;
    void SetMarqueeEnabled(bool AEnabled) override;
    void SetTimerInterval(int AMilliseconds) override;
    void SetStopEnabled(bool AEnabled) override;
    IProgressPanelView *AddProgressPanel(const QString &ACaption, int APosition) override;
    void ProcessMessages() override;
    void SetWindowModal(bool AModal) override;
    void Release() override;

    void SetRunStatusShown(bool AShown);
    // The progress object shown; null once it has ended.
    TRuntimeProgress *Progress() const { return FProgress; }

    QProgressBar *PercentGauge() const { return FPercentGauge; }
    QPushButton *StopBitBtn() const { return FStopBitBtn; }
    QTableWidget *RunStatusStrGrid() const { return FRunStatusStrGrid; }
    QPlainTextEdit *AnalysisOptRichEdit() const { return FAnalysisOptRichEdit; }
    QListWidget *StdOut() const { return FStdOut; }
    QTabWidget *Tabs() const { return FTabs; }
    QWidget *GaugePanel() const { return FGaugePanel; }
    QAction *ShowRunStatusItem() const { return FShowRunStatus; }
    QAction *ShowAnalysisOptionsItem() const { return FShowOptions; }
    QTimer *StatusUpdateTimer() const { return FStatusUpdateTimer; }
    int ProgressPanelBarCount() const { return int(FPanelViews.size()); }
    QProgressBar *ProgressPanelBar(int AIndex) const;
    QLabel *ProgressPanelLabel(int AIndex) const;

protected:
    void resizeEvent(QResizeEvent *AEvent) override;
    bool eventFilter(QObject *AWatched, QEvent *AEvent) override;
    void closeEvent(QCloseEvent *AEvent) override;
    // Escape does not hide the window of a running task.
    void reject() override {}

private:
    class PanelView;
    void FillStatusRow(int ARow);
    // The bars follow the scroll box's width, which its layout settles after the window's own
    // resize.
    void FitBarsToScrollBox();
    void FitValueColumn();
    void FormatOptions();
    // Shows or hides one half of the first page, growing or shrinking the window by its height.
    void SetHalfShown(QWidget *AHalf, bool AShown, int &ARememberedHeight);
    int TextWidth(const QString &AText) const;

    TRuntimeProgress *FProgress; // null once the progress object has ended
    QWidget *FGaugePanel;
    QScrollArea *FScrollBox;
    QWidget *FScrollContent;
    QLabel *FProgressLabel;
    QProgressBar *FPercentGauge;
    QPushButton *FStopBitBtn;
    QToolButton *FDetailsMenuBtn;
    QMenu *FDetailsMenu;
    QAction *FShowRunStatus;
    QAction *FShowOptions;
    QTabWidget *FTabs;
    QWidget *FStatusPage;
    QSplitter *FSplitter;
    QWidget *FStatusHalf;
    QWidget *FOptionsHalf;
    QTableWidget *FRunStatusStrGrid;
    QPlainTextEdit *FAnalysisOptRichEdit;
    QListWidget *FStdOut;
    QStatusBar *FStatusBar;
    QTimer *FStatusUpdateTimer;
    std::vector<std::unique_ptr<PanelView>> FPanelViews;
    int FNextBarTop = 50;
    int FStatusHalfHeight = 0;
    int FOptionsHalfHeight = 0;
    qint64 FLastTableRepaint;
    bool FCommandLineShown = false;
    bool FMarquee = false;
};

// Makes every new TRuntimeProgress show this window.
void InstallRuntimeProgressWindow();
