#pragma once

#include "divtime/wizard/DatreeWizard.h"
#include "divtime/wizard/DatreeWizardOpener.h"
#include "divtime/wizard/ui/CalibrationDlg.h"
#include "divtime/wizard/ui/SelectOutgroupTaxaDlg.h"

#include <QDialog>
#include <QPointer>
#include <functional>
#include <memory>

class TCalibrationDlg;
class TSelectOutgroupTaxaDlg;
class TTreeViewForm;

// The wizard's program around it: the main window's data, its dialogs and
// windows, and the launchers. Everything a dialog would ask can be answered
// by a test through the hooks.
class TDatreeWizardWindowPorts : public IDatreeWizardPorts
{
public:
    TDatreeWizardWindowPorts(const TWizardMainWindow &AMain, QWidget *AParent);
    ~TDatreeWizardWindowPorts() override;

    void ShowMessage(const QString &AText) override;
    bool EnsureDataForAnalysis() override;
    bool HasSequenceData() const override;
    bool IsCodingNucleotideData() const override;
    void CloseData() override;
    QString DataFileName() const override;
    bool DataHasOutgroup() const override;
    void SetupUsedTaxa(TAnalysisInfo &AInfo, TDistTreeDlgOption AKind) override;
    bool LoadUserTree(TAnalysisInfo &AInfo, QString &AMessages) override;
    bool EditDataOutgroup() override;
    bool ChooseOutgroupTaxa(const QStringList &ATaxa, QStringList &AOutgroup,
                            QStringList &AIngroup) override;
    bool PickOutgroupInExplorer(TTreeList &AList, QStringList &AOutgroup) override;
    bool PromptForCalibrationType(int &AKind) override;
    void OpenCalibrationEditor(TDatreeWizard &AWizard, TAnalysisInfo &AInfo, int AKind) override;
    void CloseCalibrationEditor() override;
    bool InputText(const QString &ACaption, const QString &APrompt, QString &AText) override;
    bool GetAnalysisOptions(TAnalysisInfo &AInfo, TDistTreeDlgOption AKind) override;
    bool Launch(TWizardLaunch ALaunch, TAnalysisRecordPtr ARecord) override;

    TCalibrationDlg *CalibrationEditor() const { return FEditor; }
    TTreeViewForm *CalibrationHost() const { return FHost; }
    void SetParent(QWidget *AParent) { FParent = AParent; }
    const TWizardMainWindow &Main() const { return FMain; }

    // Test hooks: when set they answer instead of the dialogs.
    std::function<void(const QString &)> OnMessage;
    std::function<QString()> AskTreeFile;
    std::function<bool(QDialog &)> RunDialog;
    std::function<bool(QString &)> AskText;
    // Runs the outgroup-picking explorer instead of its modal run; answers
    // as TTreeViewForm::ExecRootingWindow does (1 confirmed).
    std::function<int(TTreeViewForm &)> RunOutgroupExplorer;
    // Called with each calibration editor just shown.
    std::function<void(TCalibrationDlg &)> OnEditorShown;

private:
    bool Run(QDialog &ADialog);

    TWizardMainWindow FMain;
    QPointer<QWidget> FParent;
    QPointer<TCalibrationDlg> FEditor;
    // The hidden explorer that hosts the editor in the calibration step.
    QPointer<TTreeViewForm> FHost;
    // A child of the wizard's window, which may go first.
    QPointer<TSelectOutgroupTaxaDlg> FOutgroupDlg;
};
