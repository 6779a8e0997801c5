#pragma once

#include "divtime/wizard/DatreeWizardOpener.h"

#include <QDialog>
#include <QHash>
#include <functional>

class QAction;
class QLabel;
class QPushButton;
class QWidget;
class TDatreeWizard;

// The window of the divergence-time wizard: one panel per step with its
// commands, the current step's commands live and its label highlighted, the
// wizard deciding the step after each command. The window does not own the
// wizard.
class TDatreeWizardForm : public QDialog
{
    Q_OBJECT
public:
    TDatreeWizardForm(TDatreeWizard &AWizard, const TWizardMainWindow &AMain,
                      QWidget *AParent = nullptr);

    // The wizard's OnStepChanged: 7 quits, anything else is shown.
    void SetWizardStep(int AStep);
    int WizardStep() const { return FStep; }
    // Mode texts, removed panels and the start step.
    void InitializeView();

    void LoadSeqDataActionExecute();
    void LoadTreeActionExecute();
    void SpecifyOutgroupTaxaActionExecute();
    void SpecifyOutgroupTEActionExecute();
    void SpecifyCalibrationsActionExecute();
    void SkipActionExecute();
    void AnalysisPreferencesActionExecute();
    void LaunchAnalysisActionExecute();
    void QuitActionExecute();
    void ResetActionExecute();

    // Set by a tree explorer; the launch and quit then are its own.
    std::function<void()> OnLaunchAnalysis, OnQuitWizard;
    std::function<void(int)> OnHelp;
    std::function<void(const QString &)> ShowMessage;

    QAction *Action(const QString &AName) const { return FActions.value(AName); }
    QPushButton *Button(const QString &AName) const { return FButtons.value(AName); }
    QWidget *Panel(const QString &AName) const { return FPanels.value(AName); }
    QLabel *StepLabel(const QString &AName) const { return FLabels.value(AName); }
    // The five check pictures, in panel order: checked or not.
    bool IsChecked(int AIndex) const;
    QString StatusText() const;
    QString HeaderText() const;

protected:
    void showEvent(QShowEvent *AEvent) override;
    void closeEvent(QCloseEvent *AEvent) override;

private:
    void BuildWindow();
    void ResetView();
    void UpdateStepView();
    void SetCheck(int AIndex, bool AChecked);
    bool OutgroupActionsAllowed() const;
    void RunCommand(const QString &AAction, const std::function<void()> &ACall);
    void EnableActions(const QStringList &ANames);

    TDatreeWizard &FWizard;
    TWizardMainWindow FMain;
    int FStep = 0;
    bool FInitialized = false;
    QHash<QString, QAction *> FActions;
    QHash<QString, QPushButton *> FButtons;
    QHash<QString, QWidget *> FPanels;
    QHash<QString, QLabel *> FLabels;
    QLabel *FHeader = nullptr;
    QLabel *FStatus = nullptr;
    QLabel *FChecks[5] = {};
    bool FChecked[5] = {};
};
