#pragma once

#include "foundation/PleaseWait.h"

#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

// "Please Wait..." with a moving bar. Its Cancel button is shown only when the
// caller reads the cancelled flag, so it never promises what does not happen.
class TPleaseWaitDlg : public QDialog, public IPleaseWaitView
{
    Q_OBJECT
public:
    TPleaseWaitDlg(TPleaseWait &AWait, QWidget *AOwner);

    void ShowWindow() override;
    void HideWindow() override;
    void SetCaption(const QString &ACaption) override;
    void SetAction(const QString &AText) override;
    void SetCancelShown(bool AShown) override;
    void ProcessMessages() override;

    QLabel *ActionLabel() const { return FAction; }
    QProgressBar *Bar() const { return FBar; }
    QPushButton *CancelButton() const { return FCancel; }
    // One step of the moving bar.
    void TimerTick();

protected:
    void reject() override;

private:
    TPleaseWait &FWait;
    QLabel *FAction;
    QProgressBar *FBar;
    QPushButton *FCancel;
    QTimer *FTimer;
};

void InstallPleaseWaitWindow();
