#pragma once

#include <QDialog>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QTreeWidget>
#include <functional>

class QAction;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QTabWidget;
class QWidget;
class TAllOtuInfo;
class TOtuInfo;
class TTaxaGpsDlg;

// Where a drop lands on a tree node.
enum class TTreeDropHit
{
    Nowhere,
    OnItem,
    OnButton,
    OnIcon,
    OnIndent,
    OnRight,
    Outside
};

// The group tree: a check box on each node's icon, drops from itself and from
// the ungrouped-taxa list, and renaming in place through the dialog's rules.
class TGroupTreeView : public QTreeWidget
{
    Q_OBJECT
public:
    explicit TGroupTreeView(TTaxaGpsDlg *ADialog);
    TTreeDropHit HitAt(const QPoint &APos, QTreeWidgetItem *AItem) const;
    bool IsEditing() const { return state() == QAbstractItemView::EditingState; }

protected:
    void mousePressEvent(QMouseEvent *AEvent) override;
    void dragEnterEvent(QDragEnterEvent *AEvent) override;
    void dragMoveEvent(QDragMoveEvent *AEvent) override;
    void dropEvent(QDropEvent *AEvent) override;

private:
    bool AcceptsDrop(QDropEvent *AEvent) const;
    TTaxaGpsDlg *FDialog;
};

// The taxa/groups editor over the taxa of the open data set: groups, the
// taxa used in analyses, names, group files and the outgroup. Every change
// goes straight into the taxa records and marks them changed.
class TTaxaGpsDlg : public QDialog
{
    Q_OBJECT
public:
    // ATaxa nullptr: the taxa of the open data set (GetCurrentAllOtuInfo).
    explicit TTaxaGpsDlg(TAllOtuInfo *ATaxa = nullptr, QWidget *AParent = nullptr);

    // Node kinds and check states, shown as the node's image.
    enum TImage
    {
        GpChecked = 0,
        GpPartial = 1,
        GpEmpty = 2,
        TxChecked = 3,
        TxEmpty = 4,
        OgChecked = 5,
        OgPartial = 6,
        OgEmpty = 7
    };

    void Initialize();
    void FillGroupTree(bool ASkipUnused);
    void ShowOutgroupTaxaSheet();
    void ShowTaxaGroupsTab();
    bool IsOutgroupChoice = false;

    QAction *Action(const QString &AName) const { return FActions.value(AName); }
    TGroupTreeView *GroupTreeView = nullptr;
    QListWidget *TaxaList = nullptr;
    QListWidget *TaxaInOutgroupLb = nullptr;
    QListWidget *AvailableOutgroupTaxaLb = nullptr;
    QLabel *NoOfGpTaxaPanel = nullptr;
    QTabWidget *ThePageControl = nullptr;
    QTreeWidgetItem *Root() const { return FRoot; }
    QString StatusText() const;

    static int ImageOf(const QTreeWidgetItem *ANode);
    static TOtuInfo *OtuOf(const QTreeWidgetItem *ANode);
    bool IsGroupNode(const QTreeWidgetItem *ANode) const;
    bool IsTaxonNode(const QTreeWidgetItem *ANode) const;
    bool IsOutgroupNode(const QTreeWidgetItem *ANode) const;
    QTreeWidgetItem *FindNode(const QString &AText) const;

    // What a press on a node does; AOnIcon toggles its check box.
    void NodePressed(QTreeWidgetItem *ANode, bool AOnIcon);
    void MoveLeftActionExecute();
    void MoveRightActionExecute();
    void AddGroupActionExecute();
    void DeleteGroupActionExecute();
    void UngroupActionExecute();
    // A node dragged in the tree and dropped on ATarget.
    void DropTreeNode(QTreeWidgetItem *ADragged, QTreeWidgetItem *ATarget, TTreeDropHit AHit);
    // The selected ungrouped taxa dropped on a group node.
    void DropTaxaListOn(QTreeWidgetItem *ATarget);
    // The rules of renaming a node in place to AText.
    void NodeEdited(QTreeWidgetItem *ANode, const QString &AText);
    void EditNameActionExecute();
    void AddTaxaToOutgroupBtnClick();
    void RemoveTaxaFromOutgroupBtnClick();
    void ExportGroupsActionExecute();
    void ImportGroupsActionExecute();
    // The import of a chosen group file. Reports a file that cannot be read
    // and changes nothing then; names matching no taxon are listed after.
    void ImportGroupsFromFile(const QString &AFileName);
    void CloseFormActionExecute();

    // The replaceable outside parts, so the window can be driven without a person.
    std::function<void(const QStringList &ALines, const QString &ATitle)> OpenStringsInTextEditor;
    std::function<QString(QWidget *AOwner)> AskGroupFileName;
    // Stores a taxon's display position; default: the open explorer's view state.
    std::function<void(int AId, int ARow)> SetDisplayPosition;

protected:
    void showEvent(QShowEvent *AEvent) override;
    void closeEvent(QCloseEvent *AEvent) override;
    void reject() override;

private:
    friend class TGroupTreeView;
    QAction *AddAction(const QString &AName, const QString &ACaption, const QString &AHint,
                       const QKeySequence &AKey, std::function<void()> ARun);
    void SetImage(QTreeWidgetItem *ANode, int AImage) const;
    QTreeWidgetItem *AddNode(QTreeWidgetItem *AParent, const QString &AText, int AImage,
                             TOtuInfo *AOtu) const;
    void UpdateParentImages(QTreeWidgetItem *ANode);
    void PropagateCheckToChildren(QTreeWidgetItem *AGroup);
    void FillUngroupedTaxaList();
    void FillOutgroupLists();
    bool IsUniqueNodeName(const QString &AName, const QTreeWidgetItem *AExcept = nullptr) const;
    QTreeWidgetItem *CreateOutgroupNode();
    QTreeWidgetItem *FindTaxonNode(const TOtuInfo *AOtu) const;
    QTreeWidgetItem *SelectTaxonNode(const QString &AName);
    void MoveNode(QTreeWidgetItem *ANode, QTreeWidgetItem *AParent, int AIndex);
    void ReleaseGroupTaxa(QTreeWidgetItem *AGroup);
    void AddToOutgroupList(TOtuInfo *AOtu);
    void RemoveFromOutgroupList(TOtuInfo *AOtu);
    // Every taxon record has a node, under the group the record names.
    bool TreeShowsTheGroupsOfTheTaxa() const;
    void SyncTreeWithTaxa();
    void SaveDisplayOrder();
    void SetChanged();
    void GroupTreeViewChange();
    void ShowHelp();
    int Level(const QTreeWidgetItem *ANode) const;

    TAllOtuInfo *FTaxa = nullptr;
    QTreeWidgetItem *FRoot = nullptr;
    QLabel *StatusBar1 = nullptr;
    QHash<QString, QAction *> FActions;
    bool IsInitialized = false;
    bool HasOutgroupNode = false;
    bool IsOutgroupMode = false;
    bool SuppressListSync = false;
    bool OutgroupListBusy = false;
    QString OldNodeName;
    QTreeWidgetItem *FEditedNode = nullptr;
};
