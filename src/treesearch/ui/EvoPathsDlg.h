#pragma once

#include "treesearch/ParsimonyEvoPaths.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

// "Current site has many possible evolutionary paths": asks whether to go
// on at the site with a new limit or to take the paths found so far, and
// goes on by itself after a 30-second countdown.
class TEvoPathsDlg : public QDialog
{
    Q_OBJECT
public:
    // The modal result of "Go To Next Site".
    static constexpr int AbortResult = 3;

    explicit TEvoPathsDlg(QWidget *AParent = nullptr);

    void SetMaxPaths(int N);
    int MaxPaths() const { return FModel.MaxPaths(); }
    bool AskAgain() const { return FModel.AskAgain(); }
    TEvoPathsAnswer Answer() const { return FAnswer; }

    QLineEdit *NumPathsEdit() const { return FNumPathsEdit; }
    QCheckBox *AskAgainBox() const { return FAskAgain; }
    QLabel *CountLabel() const { return FCountLabel; }
    QLabel *InvalidPathsLabel() const { return FInvalidPathsLabel; }
    QPushButton *ContinueBtn() const { return FContinueBtn; }
    QPushButton *SkipBtn() const { return FSkipBtn; }

    void ContinueBtnClick();
    void SkipBtnClick();
    void Timer1Timer();

private:
    void Finish(TEvoPathsAnswer AAnswer);

    TEvoPathsDlgModel FModel;
    TEvoPathsAnswer FAnswer = TEvoPathsAnswer::None;
    QLineEdit *FNumPathsEdit;
    QCheckBox *FAskAgain;
    QLabel *FCountLabel;
    QLabel *FInvalidPathsLabel;
    QPushButton *FContinueBtn;
    QPushButton *FSkipBtn;
    QTimer *FTimer1;
};

// Registers the dialog as the question of the average branch lengths.
void InstallEvoPathsDialog();
