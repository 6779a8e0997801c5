#pragma once

#include "treewindows/TreeInputModel.h"
#include "treewindows/ui/TreeResizeDrag.h"

#include <QDialog>
#include <QHash>
#include <QPoint>
#include <functional>
#include <memory>
#include <optional>

class QAction;
class QCheckBox;
class QLabel;
class TPleaseWait;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;
class TFindDlg;
class TTreeEditView;

// The window in which the user gives a tree to an analysis, or draws one
// (the topology editor): a tree from a file (read on a worker, with progress
// and Stop), a random one or one from scratch, edited by dragging, and its
// taxa matched with the active data's names, by name and by hand. What it
// knows lives in TTreeInputModel; the window shows it and passes the user's
// choices on.
class TTreeInputForm : public QDialog
{
    Q_OBJECT
public:
    explicit TTreeInputForm(QWidget *AParent = nullptr);
    ~TTreeInputForm() override;

    TTreeInputModel &Model() { return FModel; }
    TTreeEditView *TreeView() const { return FView; }

    // ---- For the callers (before the window is shown) ----------------------------
    void SetActiveDataNames(const QStringList &ANames);
    void SetInitialTreeFile(const QString &AFileName) { FInitialTreeFile = AFileName; }
    void SetTopologyEditorMode(bool AValue);
    bool TopologyEditorMode() const { return FModel.TopologyEditorMode; }

    // Reads the file on the loading thread, the window answering meanwhile,
    // and shows its tree. False, after telling the user why, with the tree and
    // map left as they were, when it cannot be read or matched.
    bool OpenTreeFile(const QString &AFileName);
    // A random tree of ATaxa taxa (0: every data name; in the topology editor
    // the count is asked). False when cancelled or refused.
    bool NewTree(int ATaxa);

    // ---- After OK -------------------------------------------------------------------
    QString TreeFileName() const { return FModel.TreeFileName; }
    QString GetNewickTree() { return FModel.GetNewickTree(); }
    void GetTreeData(TTreeData &ATree) { FModel.GetTreeData(ATree); }
    bool HasUnmappedDataNames() const { return FModel.HasUnmappedDataNames(); }
    QStringList UnmappedDataNames() const { return FModel.UnmappedDataNames(); }
    bool Modified() const { return FModel.Modified || FModel.TreeChanged; }

    // ---- The user's commands (also what tests call) ----------------------------------
    void OkBtnClick();
    void SaveTree();
    void ActionUpdate();
    void RefreshDisplayedRows();
    // The pop-up list of tree names for a row of the list.
    void ShowMatchList(int ARow);
    QListWidget *MatchList() const { return FMatchList; }
    QTreeWidget *NameMapListView() const { return FListView; }
    QCheckBox *OnlyUnmappedChk() const { return FOnlyUnmapped; }
    QAction *Action(const QString &AName) const { return FActions.value(AName); }
    QPushButton *OkButton() const { return FOk; }
    TFindDlg *FindDialog() const { return FFindDlg.get(); }

    // The answers the window asks for; tests replace them.
    // Start: 1000 from a file, 1001 from scratch, 1002 random, 1003 cancel.
    std::function<int()> AskHowToStart;
    std::function<QString()> AskTreeFileToOpen;
    std::function<QString()> AskSaveFileName;
    std::function<bool(int &)> AskTaxonCount;
    // Set while a file is read: the window's stop, and what it shows.
    std::function<void(int)> OnLoadProgress;

    // Stops a load under way (the progress window's Stop).
    void StopLoading();

    // The help topic of the window (its Help button and F1).
    static constexpr int HelpContext = 5515;
    void ShowHelp();
    // The manual-resize mode: one drag of the tree sets its spacing (up and
    // down) and width (left and right), then the mode ends.
    void SetManualResizeMode(bool AOn);
    bool ManualResizeMode() const { return FResizeMode; }
    // Developer mode: the state before each edit, newest first in the list.
    QListWidget *EditHistory() const { return FHistoryList; }
    bool RestoreHistoryEntry(int i);

signals:
    // Each step of a longer change, as the wait window and the status line show it.
    void StepReported(const QString &AText);

protected:
    void showEvent(QShowEvent *AEvent) override;
    void closeEvent(QCloseEvent *AEvent) override;
    void done(int AResult) override;
    void resizeEvent(QResizeEvent *AEvent) override;
    void dragEnterEvent(QDragEnterEvent *AEvent) override;
    void dropEvent(QDropEvent *AEvent) override;
    bool eventFilter(QObject *AWatched, QEvent *AEvent) override;

private:
    void BuildWindow();
    void AddAction(const QString &AName, const QString &ACaption, const QString &AHint,
                   const std::function<void()> &ARun);
    void Start();
    void RebuildList();
    void AfterTreeChange(bool AModified);
    void Autosize();
    void SyncSelectionToTree();
    void MatchListItemChanged(QListWidgetItem *AItem);
    void SetMatchStates();
    bool DataNameDragOver(const QString &AName, QPoint AClient);
    void DataNameDrop(const QString &AName, QPoint AClient);
    void ListItemClicked(QTreeWidgetItem *AItem, int AColumn);
    void ListSelectionChanged();
    void ScrollToTaxonName(int ATaxon);
    // The taxon marked from the list loses its mark; false when none was.
    bool ClearHighlight();
    void TreeClicked();
    bool Guard(const std::function<void()> &AWork);
    void AddHistoryEntry(TTreeInputModel::THistoryKind AKind);
    void RebuildHistory();

    TTreeInputModel FModel;
    TTreeEditView *FView = nullptr;
    QTreeWidget *FListView = nullptr;
    QListWidget *FMatchList = nullptr;
    QWidget *FLeftPanel = nullptr;
    QWidget *FHistoryPanel = nullptr;
    QListWidget *FHistoryList = nullptr;
    bool FResizeMode = false;
    TTreeResizeDrag FResizeDrag;
    QToolBar *FToolBar = nullptr;
    QCheckBox *FOnlyUnmapped = nullptr;
    QCheckBox *FHideMapped = nullptr;
    QPushButton *FOk = nullptr;
    QPushButton *FCancel = nullptr;
    QPushButton *FHelp = nullptr;
    QLabel *FStatus = nullptr;
    // The small wait window around a longer change of the tree, with its steps.
    std::unique_ptr<TPleaseWait> FWait;
    void StepShown(const QString &AText);
    std::unique_ptr<TFindDlg> FFindDlg;
    QHash<QString, QAction *> FActions;
    QString FInitialTreeFile;
    QString FLastHighlighted;
    std::vector<int> FCheckStates;
    int FMatchRow = -1;
    bool FStarted = false;
    bool FSuppressListChange = false;
    class TLoadTreeThread *FLoading = nullptr;
    // A close asked for during a load: the load stops, then the window closes with this result.
    std::optional<int> FCloseAfterLoad;
};
