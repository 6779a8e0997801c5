#pragma once

#include "alignment/ClustalW.h"

#include <QDialog>
#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

// The progress window of a built-in alignment run: the pairwise and the
// multiple stage's bars and a Cancel button. It only shows what the
// component hands it.
class TClustalWProgressDlg : public QDialog, public IClustalWProgressWindow
{
    Q_OBJECT
public:
    explicit TClustalWProgressDlg(QWidget *AParent = nullptr);

    void SetUp(int APairwiseMaximum, int AMultipleMaximum) override;
    void SetPositions(int APairwise, int AMultiple) override;
    void HideWindow() override { hide(); }
    void SetCancelHandler(std::function<void()> AHandler) override
    {
        FCancel = std::move(AHandler);
    }

    QProgressBar *PairwiseProgressBar = nullptr;
    QProgressBar *MultipleProgressBar = nullptr;
    QProgressBar *ProgressBar1 = nullptr;
    QProgressBar *ProgressBar2 = nullptr;
    QPushButton *CancelBtn = nullptr;
    QTimer *Timer1 = nullptr;

    // The Timer1 handler: steps ProgressBar2 to its maximum, then ProgressBar1,
    // then sets both back to 0.
    void Timer1Timer();
    void CancelBtnClick();

protected:
    void reject() override { CancelBtnClick(); }

private:
    std::function<void()> FCancel;
};

// Makes every component that shows progress use a TClustalWProgressDlg.
void InstallClustalWProgressWindows();
// The too-divergent question as a box with Abort and Ignore: true for Ignore.
bool AskClustalWAbortOrIgnore(const QString &AMessage);
