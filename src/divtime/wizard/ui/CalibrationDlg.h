#pragma once

#include "divtime/wizard/CalibrationEditModel.h"
#include "treewindows/ui/CalibrationEditorHost.h"

#include <QHash>
#include <QMainWindow>
#include <QPointer>
#include <functional>
#include <memory>

class QAction;
class QComboBox;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QPushButton;
class QTabWidget;
class QVBoxLayout;
class TCalibrations;
class TTreeBox;
class TTreeControlView;

// The calibration editor: the calibrations of one kind (internal-node
// constraints or tip dates) built from two taxa, from a node clicked in the
// tree beside the lists, or from a calibration file. What it edits and how
// it checks it is TCalibrationEditModel; the window shows it. A tree
// explorer may lend it its own tree control for the tree panel.
class TCalibrationDlg : public QMainWindow, public ICalibrationEditor
{
    Q_OBJECT
public:
    explicit TCalibrationDlg(QWidget *AParent = nullptr);
    ~TCalibrationDlg() override;

    TCalibrationEditModel &Model() { return FModel; }
    QWidget *EditorWindow() override { return this; }
    // 0 constraints, 1 sample times: the sheet of the other kind is hidden.
    void SetCalibrationType(int AKind) override;
    int CalibrationType() const override { return FModel.CalibrationType(); }
    // 0 for the wizard, 1 for a tree explorer (Finished stays enabled).
    void SetDialogMode(int AMode) override;
    // The record (not owned) whose first tree is shown and calibrated, in
    // the editor's own tree unless it hosts an explorer's.
    void SetAnalysisInfo(TAnalysisInfo *AInfo) override;
    void SetCalibrations(const TCalibrations &ACalibrations) override;
    // "Calibration Editor - " and the tree file, or the file alone shortened
    // in the middle when that is too wide for the window.
    void UpdateCaption(const QString &AFileName);
    void ClearAll() override;
    void HostTree(TTreeBox &ABox, TTreeControlView &AView, const QList<QWidget *> &ABars,
                  const QHash<QString, QAction *> &ATreeActions) override;
    void ReleaseTree() override;
    bool HostsTree() const override { return FHostedView != nullptr; }
    void TreeMouseUp(int AButton, QPoint APos) override;
    void AutoSizeActionExecute() override;
    // Plain message boxes, questions, the import file and the export page; tests answer.
    std::function<void(const QString &)> ShowMessage;
    std::function<bool(const QString &)> AskOkCancel;
    std::function<QString()> AskImportFile;
    std::function<void(const QStringList &, const QString &)> OpenStringsInTextEditor;

    // The commands.
    void NewCalibration();
    void AddCalibrationAtNode(int ADisplayNodeId);
    void CalibrateSelectedNode();
    void RemoveCalibration();
    void ImportFile(const QString &AFileName);
    void LoadDataActionExecute();
    void ExportCalibrationDataActionExecute();
    void CreateDatreeActionExecute();
    void CloseActionExecute();
    // F1 and Ctrl+H: the editor's page of the help.
    void HelpActionExecute();
    void ShowDetails(int AIndex);

    // For the view and the tests.
    QListWidget *CurrentList() const;
    QComboBox *TaxonAComboBox() const { return FTaxonA; }
    QComboBox *TaxonBComboBox() const { return FTaxonB; }
    QComboBox *SampleTimesTaxonComboBox() const { return FSampleTaxon; }
    QLineEdit *CalibrationNameEdit() const { return FName; }
    QLineEdit *MrcaNameEdit() const { return FMrca; }
    QLineEdit *DivergenceTimeEdit() const { return FMin; }
    QLineEdit *MaxDivTimeEdit() const { return FMax; }
    QLineEdit *SampleTimeEdit() const { return FSample; }
    QTabWidget *PageControl() const { return FPages; }
    QAction *Action(const QString &AName) const;
    // The tree shown: the hosted one, else the editor's own.
    TTreeBox *TreeBox() const { return FShownBox; }
    TTreeControlView *TreeView() const;
    QMenu *TreePopupMenu() const { return FTreePopup; }
    // The tree tools take the checks and states of the owner's commands they run.
    void SyncTreeTools();

protected:
    void closeEvent(QCloseEvent *AEvent) override;
    void showEvent(QShowEvent *AEvent) override;

private:
    void BuildWindow();
    void BuildTreeTools(QWidget *APanel, QVBoxLayout *APanelLayout);
    void RefreshCalibrationList();
    void UpdateActionStates();
    void UpdateMarks();
    int CurrentIndex() const;
    QWidget *FieldFor(TCalibrationField AField) const;
    void ListItemChanged(QListWidgetItem *AItem);
    void EditChanged(const std::function<void(int)> &AApply);

    TCalibrationEditModel FModel;
    int FDialogMode = 1;
    bool FUpdating = false;
    bool FHandedOver = false;
    void RefreshShownTree();

    std::unique_ptr<TTreeBox> FTreeBox;
    TTreeControlView *FTreeView = nullptr;
    TTreeBox *FShownBox = nullptr;
    TTreeControlView *FHostedView = nullptr;
    QList<QWidget *> FHostedBars;
    // The editor's tree tool and the owner's command it runs.
    QHash<QAction *, QPointer<QAction>> FTreeTools;
    // Each hosted command's changes keep its tool in step.
    QList<QMetaObject::Connection> FToolWatches;
    QVBoxLayout *FTreeLayout = nullptr;
    QWidget *FTreePanel = nullptr;
    QMenu *FTreePopup = nullptr;
    QTabWidget *FPages = nullptr;
    QWidget *FConstraintsTab = nullptr, *FSampleTab = nullptr;
    QListWidget *FConstraintList = nullptr, *FSampleList = nullptr;
    QComboBox *FTaxonA = nullptr, *FTaxonB = nullptr, *FSampleTaxon = nullptr;
    QLineEdit *FName = nullptr, *FMrca = nullptr, *FMin = nullptr, *FMax = nullptr;
    QLineEdit *FSampleName = nullptr, *FSample = nullptr;
    QList<QAction *> FActions;
};
