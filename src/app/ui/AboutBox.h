#pragma once

#include "app/AboutModeSwitch.h"

#include <QDialog>
#include <functional>

class QLabel;

// The about box: version and build, and behind a double-click on the corner
// picture the run-mode switch (locked unless the installation sets its password digest).
class TAboutBox : public QDialog
{
    Q_OBJECT
public:
    explicit TAboutBox(QWidget *AParent = nullptr);

    // Called after a mode was chosen, so the main window follows the flags.
    void SetOnModesChanged(std::function<void()> AHandler)
    {
        FOnModesChanged = std::move(AHandler);
    }
    // The password prompt and the mode question; replaced in tests.
    std::function<bool(QString &AAnswer)> AskPassword;
    std::function<int()> AskMode; // index of ModeButtons, -1 when closed
    void Image2DblClick();
    QLabel *VersionLabel() const { return FVersionLabel; }
    const TAboutModeSwitch &ModeSwitch() const { return FSwitch; }

protected:
    bool eventFilter(QObject *AWatched, QEvent *AEvent) override;

private:
    QLabel *FVersionLabel;
    QLabel *FImage2;
    TAboutModeSwitch FSwitch;
    std::function<void()> FOnModesChanged;
};
