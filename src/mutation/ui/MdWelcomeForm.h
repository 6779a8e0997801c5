#pragma once

#include <QDialog>
#include <QStringList>
#include <functional>

class QPushButton;

// The entry window of the mutation-diagnosis tool: the search wizard or a
// coordinate file.
class TMdWelcomeForm : public QDialog
{
    Q_OBJECT
public:
    explicit TMdWelcomeForm(QWidget *AParent = nullptr);

    void DoInteractiveButtonClick();
    void LoadFileButtonClick();
    void CancelButtonClick();
    void SpeedButton1Click();
    void SpeedButton2Click();

    static QString WizardHelpText();
    static QString FileHelpText();

    QPushButton *WizardBtn = nullptr;
    QPushButton *FileBtn = nullptr;
    QPushButton *CancelBtn = nullptr;
    QPushButton *SpeedButton1 = nullptr;
    QPushButton *SpeedButton2 = nullptr;
};

// The tool's report window: lines in a read-only text area and an OK button.
class TDrovaMessageDlg : public QDialog
{
    Q_OBJECT
public:
    explicit TDrovaMessageDlg(QWidget *AParent = nullptr);
    void AddLines(const QStringList &ALines);
    QStringList Lines() const;

private:
    class QPlainTextEdit *FMemo;
};

// Shows ALines in a report window over AOwner, modally; replaceable so tests
// can read the report without a person.
using TDrovaReportShower = std::function<void(QWidget *AOwner, const QStringList &ALines)>;
TDrovaReportShower SetDrovaReportShower(TDrovaReportShower AShower);
void ShowDrovaReport(QWidget *AOwner, const QStringList &ALines);
