/*
 * Edits which taxa are used, how they are grouped and which form the outgroup. The tree has a root
 * "All" with groups and ungrouped taxa below it, and grouped taxa one level deeper; taxon nodes
 * point to TOtuInfo records, which are changed at once, not on closing. TaxaList mirrors the
 * ungrouped nodes and the two outgroup lists mirror the records, so moves in the tree refill them.
 * Initialize fills the tree once, showing the dialog brings it in line with the records, and
 * closing passes on the display order.
 */
#include "explorers/editors/ui/TaxaGpsDlg.h"

#include "app/HelpFiles.h"
#include "datamodel/DistDataExplorerState.h"
#include "datamodel/OtuInfo.h"
#include "datamodel/SeqDataExplorerState.h"
#include "explorers/editors/GroupFiles.h"
#include "explorers/editors/ui/EditorForm.h"
#include "foundation/ErrorMessages.h"
#include "foundation/UserQuestions.h"
#include "foundation/VexaStrings.h"
#include "foundation/VexaVersion.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The image number is both picture and state. Groups use 0 checked, 1 partial and 2 empty; taxa 3
// checked and 4 empty; the outgroup 5, 6 and 7 in the same order as groups. Arithmetic and tables
// below rely on these numbers.
constexpr int ImageRole = Qt::UserRole + 1;
// The TOtuInfo pointer as an integer, 0 for the root and for groups; the tree does not own the
// records.
constexpr int OtuRole = Qt::UserRole + 2;
const QString RootText = QStringLiteral("All");

bool IsCheckedImage(int AImage)
{
    return AImage == 0 || AImage == 3 || AImage == 5;
}

bool IsPartialImage(int AImage)
{
    return AImage == 1 || AImage == 6;
}

// A check box followed by the kind's icon: a folder for groups, a leaf for
// taxa, a red folder for the outgroup.
QIcon StateImage(int AImage)
{
    // Each picture is drawn once and then shared, as SetImage asks for one on every state change.
    // The check box takes the left half of the 32 by 16 pixels, the kind the right half.
    static QHash<int, QIcon> cache;
    if (auto found = cache.constFind(AImage); found != cache.constEnd())
        return found.value();
    QPixmap pixmap(32, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QColor(60, 60, 60));
    p.setBrush(Qt::white);
    p.drawRect(1, 2, 11, 11);
    if (IsCheckedImage(AImage)) {
        QPen pen(QColor(0, 0, 0), 2);
        p.setPen(pen);
        p.drawLine(3, 7, 6, 10);
        p.drawLine(6, 10, 10, 4);
    } else if (IsPartialImage(AImage)) {
        p.fillRect(4, 5, 6, 6, QColor(90, 90, 90));
    }
    p.setPen(QColor(60, 60, 60));
    if (AImage == 3 || AImage == 4) {
        p.setBrush(QColor(60, 150, 60));
        p.drawEllipse(18, 3, 10, 10);
    } else {
        p.setBrush(AImage >= 5 ? QColor(210, 60, 50) : QColor(230, 190, 80));
        p.drawRect(16, 4, 14, 10);
        p.drawRect(16, 2, 6, 2);
    }
    p.end();
    return cache.insert(AImage, QIcon(pixmap)).value();
}

// Sends a finished edit to NodeEdited instead of writing it to the model, because a name is
// cleaned and checked for uniqueness before a node may show it.
class TNodeNameDelegate : public QStyledItemDelegate
{
public:
    TNodeNameDelegate(TTaxaGpsDlg *ADialog, QTreeWidget *ATree)
        : QStyledItemDelegate(ATree), FDialog(ADialog), FTree(ATree)
    {
    }
    void setModelData(QWidget *AEditor, QAbstractItemModel *,
                      const QModelIndex &AIndex) const override
    {
        auto *edit = qobject_cast<QLineEdit *>(AEditor);
        QTreeWidgetItem *item = FTree->itemFromIndex(AIndex);
        if (edit && item)
            FDialog->NodeEdited(item, edit->text());
    }

private:
    TTaxaGpsDlg *FDialog;
    QTreeWidget *FTree;
};

} // namespace

TGroupTreeView::TGroupTreeView(TTaxaGpsDlg *ADialog) : QTreeWidget(ADialog), FDialog(ADialog)
{
    setHeaderHidden(true);
    setColumnCount(1);
    setIconSize(QSize(32, 16));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::MoveAction);
    // A double click is not among the triggers, so it keeps its meaning of opening or closing a
    // node.
    setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    setSortingEnabled(false);
}

// Splits a row from left to right, measured from the item's rectangle, which begins right of the
// indentation. With left 40, indentation 20 and icon width 32, x below 20 is OnIndent, 20 to 39
// OnButton and 40 to 75 OnIcon; a text 50 wide then reaches to 130 as OnItem, and what follows is
// OnRight.
TTreeDropHit TGroupTreeView::HitAt(const QPoint &APos, QTreeWidgetItem *AItem) const
{
    if (!viewport()->rect().contains(APos))
        return TTreeDropHit::Outside;
    if (!AItem)
        return TTreeDropHit::Nowhere;
    const QRect rect = visualItemRect(AItem);
    const int x = APos.x();
    if (x < rect.left() - indentation())
        return TTreeDropHit::OnIndent;
    if (x < rect.left())
        return TTreeDropHit::OnButton;
    if (x < rect.left() + iconSize().width() + 4)
        return TTreeDropHit::OnIcon;
    const int textEnd =
        rect.left() + iconSize().width() + 8 + fontMetrics().horizontalAdvance(AItem->text(0));
    return x <= textEnd ? TTreeDropHit::OnItem : TTreeDropHit::OnRight;
}

void TGroupTreeView::mousePressEvent(QMouseEvent *AEvent)
{
    QTreeWidgetItem *item = itemAt(AEvent->position().toPoint());
    // The base class runs first, so its own handling of selection is done when NodePressed is
    // told. A press anywhere on the row gets there, but just a hit on the icon toggles the check
    // box.
    QTreeWidget::mousePressEvent(AEvent);
    if (item && isVisible())
        FDialog->NodePressed(item,
                             HitAt(AEvent->position().toPoint(), item) == TTreeDropHit::OnIcon);
}

// A taxon from the list needs a group or the root under the pointer. Within the tree the current
// node is taken as the one dragged, and the root may not be moved; DropTreeNode refuses further
// pairs itself.
bool TGroupTreeView::AcceptsDrop(QDropEvent *AEvent) const
{
    QTreeWidgetItem *target = itemAt(AEvent->position().toPoint());
    if (AEvent->source() == FDialog->TaxaList)
        return target && FDialog->IsGroupNode(target);
    if (AEvent->source() == this)
        return target && currentItem() && currentItem() != FDialog->Root();
    return false;
}

void TGroupTreeView::dragEnterEvent(QDragEnterEvent *AEvent)
{
    // Entering is accepted by the source alone, since the place can still change; dragMoveEvent
    // then decides for each position.
    if (AEvent->source() == this || AEvent->source() == FDialog->TaxaList)
        AEvent->acceptProposedAction();
    else
        AEvent->ignore();
}

void TGroupTreeView::dragMoveEvent(QDragMoveEvent *AEvent)
{
    if (AcceptsDrop(AEvent))
        AEvent->acceptProposedAction();
    else
        AEvent->ignore();
}

void TGroupTreeView::dropEvent(QDropEvent *AEvent)
{
    // The dialog moves the nodes itself; the view's own move would copy them.
    const QPoint pos = AEvent->position().toPoint();
    QTreeWidgetItem *target = itemAt(pos);
    if (!AcceptsDrop(AEvent)) {
        AEvent->ignore();
        return;
    }
    // After a drag that ends as MoveAction the source view removes its selected rows, which would
    // delete nodes already moved here; IgnoreAction prevents that.
    AEvent->setDropAction(Qt::IgnoreAction);
    AEvent->accept();
    if (AEvent->source() == FDialog->TaxaList)
        FDialog->DropTaxaListOn(target);
    else
        FDialog->DropTreeNode(currentItem(), target, HitAt(pos, target));
}

TTaxaGpsDlg::TTaxaGpsDlg(TAllOtuInfo *ATaxa, QWidget *AParent) : QDialog(AParent), FTaxa(ATaxa)
{
    setObjectName(QStringLiteral("TaxaGpsDlg"));
    setWindowTitle(WindowCaptionPrefix() + QStringLiteral(": Select/Edit Taxa/Groups"));
    resize(720, 560);
    auto *layout = new QVBoxLayout(this);
    ThePageControl = new QTabWidget(this);
    layout->addWidget(ThePageControl);

    // The groups sheet.
    auto *groups = new QWidget(ThePageControl);
    auto *groupsLayout = new QGridLayout(groups);
    groupsLayout->addWidget(new QLabel(QStringLiteral("TAXA/GROUPS"), groups), 0, 0);
    groupsLayout->addWidget(new QLabel(QStringLiteral("UNGROUPED TAXA"), groups), 0, 2);
    GroupTreeView = new TGroupTreeView(this);
    GroupTreeView->setObjectName(QStringLiteral("GroupTreeView"));
    GroupTreeView->setItemDelegate(new TNodeNameDelegate(this, GroupTreeView));
    groupsLayout->addWidget(GroupTreeView, 1, 0);
    NoOfGpTaxaPanel = new QLabel(groups);
    groupsLayout->addWidget(NoOfGpTaxaPanel, 2, 0);
    TaxaList = new QListWidget(groups);
    TaxaList->setObjectName(QStringLiteral("TaxaList"));
    TaxaList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    TaxaList->setDragEnabled(true);
    TaxaList->setDragDropMode(QAbstractItemView::DragOnly);
    groupsLayout->addWidget(TaxaList, 1, 2);
    auto *speed = new QVBoxLayout;
    groupsLayout->addLayout(speed, 1, 1);
    groupsLayout->setColumnStretch(0, 3);
    groupsLayout->setColumnStretch(2, 2);

    // The buttons further down look up their actions by name, so the actions must be added before
    // them.
    AddAction(QStringLiteral("AddGroupAction"), QStringLiteral("&New Group"),
              QStringLiteral("Create a new group"), QKeySequence(Qt::CTRL | Qt::Key_N),
              [this] { AddGroupActionExecute(); });
    AddAction(QStringLiteral("DeleteGroupAction"), QStringLiteral("&Delete Group"),
              QStringLiteral("Delete the currently selected group"), QKeySequence(Qt::Key_Delete),
              [this] { DeleteGroupActionExecute(); });
    AddAction(QStringLiteral("UngroupAction"), QStringLiteral("&Ungroup"),
              QStringLiteral("Remove all taxa from the selected group"),
              QKeySequence(Qt::SHIFT | Qt::Key_Delete), [this] { UngroupActionExecute(); });
    AddAction(QStringLiteral("ImportGroupsAction"), QStringLiteral("&Import Groups"),
              QStringLiteral("Import groups from a text file"), QKeySequence(Qt::CTRL | Qt::Key_O),
              [this] { ImportGroupsActionExecute(); });
    AddAction(QStringLiteral("ExportGroupsAction"), QStringLiteral("&Export Groups"), QString(),
              QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_S),
              [this] { ExportGroupsActionExecute(); });
    AddAction(QStringLiteral("MoveLeftAction"), QStringLiteral("<"),
              QStringLiteral("Move the selected taxon/taxa to the selected group"),
              QKeySequence(Qt::CTRL | Qt::Key_Left), [this] { MoveLeftActionExecute(); });
    AddAction(QStringLiteral("MoveRightAction"), QStringLiteral(">"),
              QStringLiteral("Remove the selected taxon/taxa from the selected group"),
              QKeySequence(Qt::CTRL | Qt::Key_Right), [this] { MoveRightActionExecute(); });
    AddAction(QStringLiteral("EditNameAction"), QStringLiteral("Edit"),
              QStringLiteral("Edit the name of the currently selected taxon"),
              QKeySequence(Qt::CTRL | Qt::Key_E), [this] { EditNameActionExecute(); });
    AddAction(QStringLiteral("CloseFormAction"), QStringLiteral("&Save"),
              QStringLiteral("Save changes and close this dialog"), QKeySequence(),
              [this] { CloseFormActionExecute(); });
    AddAction(QStringLiteral("HelpAction"), QStringLiteral("&Help"),
              QStringLiteral("Show the help documentation"), QKeySequence(Qt::Key_F1),
              [this] { ShowHelp(); });
    auto speedButton = [&](const char *AName, const char *AText) {
        auto *button = new QToolButton(groups);
        QAction *action = Action(QLatin1String(AName));
        button->setDefaultAction(action);
        if (AText)
            button->setText(QLatin1String(AText));
        button->setToolTip(action->toolTip());
        speed->addWidget(button);
    };
    speed->addStretch();
    speedButton("MoveLeftAction", "<-");
    speedButton("MoveRightAction", "->");
    speed->addSpacing(16);
    speedButton("AddGroupAction", "New");
    speedButton("DeleteGroupAction", "Del");
    speedButton("EditNameAction", "Edit");
    speed->addStretch();
    ThePageControl->addTab(groups, QStringLiteral("&Edit/Select Taxa and Groups"));
    // This hidden page keeps index 1 taken, so the outgroup sheet has index 2, as
    // ShowOutgroupTaxaSheet expects.
    ThePageControl->addTab(new QWidget(ThePageControl), QStringLiteral("&Clusters"));
    ThePageControl->setTabVisible(1, false);

    // The outgroup sheet.
    auto *outgroup = new QWidget(ThePageControl);
    auto *outgroupLayout = new QGridLayout(outgroup);
    outgroupLayout->addWidget(new QLabel(QStringLiteral("TAXA IN OUTGROUP"), outgroup), 0, 0);
    outgroupLayout->addWidget(new QLabel(QStringLiteral("UNGROUPED TAXA"), outgroup), 0, 2);
    TaxaInOutgroupLb = new QListWidget(outgroup);
    AvailableOutgroupTaxaLb = new QListWidget(outgroup);
    outgroupLayout->addWidget(TaxaInOutgroupLb, 1, 0);
    outgroupLayout->addWidget(AvailableOutgroupTaxaLb, 1, 2);
    auto *arrows = new QVBoxLayout;
    auto *addButton = new QPushButton(QStringLiteral("<-"), outgroup);
    addButton->setObjectName(QStringLiteral("AddTaxaToOutgroupBtn"));
    addButton->setToolTip(QStringLiteral("Move the selected taxon/taxa to the selected group"));
    auto *removeButton = new QPushButton(QStringLiteral("->"), outgroup);
    removeButton->setObjectName(QStringLiteral("RemoveTaxaFromOutgroupBtn"));
    removeButton->setToolTip(
        QStringLiteral("Remove the selected taxon/taxa from the selected group"));
    arrows->addStretch();
    arrows->addWidget(addButton);
    arrows->addWidget(removeButton);
    arrows->addStretch();
    outgroupLayout->addLayout(arrows, 1, 1);
    ThePageControl->addTab(outgroup, QStringLiteral("&Select Outgroup Taxa"));
    connect(addButton, &QPushButton::clicked, this, [this] { AddTaxaToOutgroupBtnClick(); });
    connect(removeButton, &QPushButton::clicked, this,
            [this] { RemoveTaxaFromOutgroupBtnClick(); });
    connect(AvailableOutgroupTaxaLb, &QListWidget::itemDoubleClicked, this, [this] {
        if (AvailableOutgroupTaxaLb->currentItem())
            AddTaxaToOutgroupBtnClick();
    });
    connect(TaxaInOutgroupLb, &QListWidget::itemDoubleClicked, this, [this] {
        if (TaxaInOutgroupLb->currentItem())
            RemoveTaxaFromOutgroupBtnClick();
    });

    auto *buttons = new QHBoxLayout;
    // These buttons trigger the same actions as the shortcuts, so both run the same code.
    auto button = [&](const char *AText, const char *AAction) {
        auto *b = new QPushButton(QLatin1String(AText), this);
        connect(b, &QPushButton::clicked, Action(QLatin1String(AAction)), &QAction::trigger);
        b->setToolTip(Action(QLatin1String(AAction))->toolTip());
        buttons->addWidget(b);
        return b;
    };
    button("New Group", "AddGroupAction")->setObjectName(QStringLiteral("NewGroupBtn"));
    button("Delete Group", "DeleteGroupAction")->setObjectName(QStringLiteral("DeleteGroupBtn"));
    button("Ungroup", "UngroupAction")->setObjectName(QStringLiteral("UngroupBtn"));
    button("Import Groups", "ImportGroupsAction")->setObjectName(QStringLiteral("ImportGroupsBtn"));
    button("Export Groups", "ExportGroupsAction")->setObjectName(QStringLiteral("ExportGroupsBtn"));
    buttons->addStretch();
    button("Help", "HelpAction")->setObjectName(QStringLiteral("HelpBtn"));
    QPushButton *save = button("Save", "CloseFormAction");
    save->setObjectName(QStringLiteral("SaveBtn"));
    save->setAutoDefault(false);
    layout->addLayout(buttons);
    StatusBar1 = new QLabel(this);
    StatusBar1->setFrameShape(QFrame::StyledPanel);
    layout->addWidget(StatusBar1);

    // AddNode leaves a node without a parent unattached, so the root is added to the view by hand,
    // before the tree's signals are connected.
    FRoot = AddNode(nullptr, RootText, GpEmpty, nullptr);
    GroupTreeView->addTopLevelItem(FRoot);
    connect(GroupTreeView, &QTreeWidget::currentItemChanged, this,
            [this] { GroupTreeViewChange(); });
    // The count under the tree follows taxa moving into or out of the group shown.
    connect(GroupTreeView->model(), &QAbstractItemModel::rowsInserted, this,
            [this] { GroupTreeViewChange(); });
    connect(GroupTreeView->model(), &QAbstractItemModel::rowsRemoved, this,
            [this] { GroupTreeViewChange(); });

    // The leading :: below picks the free function; without it the name would mean this member.
    OpenStringsInTextEditor = [](const QStringList &ALines, const QString &ATitle) {
        ::OpenStringsInTextEditor(ALines, ATitle, true);
    };
}

// Makes a command that buttons can trigger by name and that may have a shortcut. Adding the action
// to the dialog is what lets the key work; with this context it fires while the focus is in the
// dialog or one of its child widgets.
QAction *TTaxaGpsDlg::AddAction(const QString &AName, const QString &ACaption, const QString &AHint,
                                const QKeySequence &AKey, std::function<void()> ARun)
{
    auto *action = new QAction(ACaption, this);
    action->setObjectName(AName);
    action->setToolTip(AHint);
    if (!AKey.isEmpty()) {
        action->setShortcut(AKey);
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    }
    connect(action, &QAction::triggered, this, [ARun = std::move(ARun)] { ARun(); });
    addAction(action);
    FActions.insert(AName, action);
    return action;
}

QString TTaxaGpsDlg::StatusText() const
{
    return StatusBar1->text();
}

int TTaxaGpsDlg::ImageOf(const QTreeWidgetItem *ANode)
{
    // No node gives -1, which matches none of the tests for checked, partial or group images.
    return ANode ? ANode->data(0, ImageRole).toInt() : -1;
}

TOtuInfo *TTaxaGpsDlg::OtuOf(const QTreeWidgetItem *ANode)
{
    return ANode ? reinterpret_cast<TOtuInfo *>(ANode->data(0, OtuRole).value<quintptr>())
                 : nullptr;
}

// True for the root as well, which is known by its text. Callers that delete or empty a group
// therefore test for FRoot on their own.
bool TTaxaGpsDlg::IsGroupNode(const QTreeWidgetItem *ANode) const
{
    if (!ANode)
        return false;
    const int image = ImageOf(ANode);
    return image == 0 || image == 1 || image == 2 || image >= 5 || ANode->text(0) == RootText;
}

bool TTaxaGpsDlg::IsTaxonNode(const QTreeWidgetItem *ANode) const
{
    return ANode && !IsGroupNode(ANode) && ANode->text(0) != RootText;
}

// The name decides, not the image, so the answer changes as soon as the node's text does.
bool TTaxaGpsDlg::IsOutgroupNode(const QTreeWidgetItem *ANode) const
{
    return IsGroupNode(ANode) && ANode != FRoot && IsOutgroupName(ANode->text(0));
}

// 0 for the root, 1 for groups and ungrouped taxa, 2 for a taxon in a group. A null node also
// gives 0, so test for null first where the difference matters.
int TTaxaGpsDlg::Level(const QTreeWidgetItem *ANode) const
{
    int level = 0;
    for (const QTreeWidgetItem *p = ANode ? ANode->parent() : nullptr; p; p = p->parent())
        ++level;
    return level;
}

// Number and icon are set together, so the state that the code reads and the picture shown cannot
// drift apart.
void TTaxaGpsDlg::SetImage(QTreeWidgetItem *ANode, int AImage) const
{
    ANode->setData(0, ImageRole, AImage);
    ANode->setIcon(0, StateImage(AImage));
}

QTreeWidgetItem *TTaxaGpsDlg::AddNode(QTreeWidgetItem *AParent, const QString &AText, int AImage,
                                      TOtuInfo *AOtu) const
{
    auto *node = new QTreeWidgetItem;
    node->setText(0, AText);
    SetImage(node, AImage);
    node->setData(0, OtuRole, QVariant::fromValue(quintptr(AOtu)));
    // Each node takes drops. The root, made without a parent and with the root text, can be
    // neither dragged nor renamed.
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDropEnabled;
    if (AParent || AText != RootText)
        flags |= Qt::ItemIsDragEnabled | Qt::ItemIsEditable;
    node->setFlags(flags);
    if (AParent)
        AParent->addChild(node);
    return node;
}

void TTaxaGpsDlg::SetChanged()
{
    if (FTaxa)
        FTaxa->IsDirty = true;
}

void TTaxaGpsDlg::Initialize()
{
    // Later calls do nothing, so the expanded nodes and the selection survive; changes made to the
    // records elsewhere are picked up by SyncTreeWithTaxa.
    if (IsInitialized)
        return;
    IsInitialized = true;
    FillGroupTree(false);
}

// Builds the tree anew from the records: each taxon goes under the node of its group, which is
// made on first use, or under the root when its GroupName is empty. With ASkipUnused the taxa not
// in use are left out.
void TTaxaGpsDlg::FillGroupTree(bool ASkipUnused)
{
    if (!FTaxa)
        FTaxa = GetCurrentAllOtuInfo();
    HasOutgroupNode = false;
    GroupTreeView->setUpdatesEnabled(false);
    // takeChildren hands the nodes over, so they must be deleted here. TaxaList is emptied with
    // them because its items hold pointers to these nodes.
    qDeleteAll(FRoot->takeChildren());
    TaxaList->clear();
    if (FTaxa)
        for (int i = 0; i < FTaxa->NoOfOtus(); ++i) {
            TOtuInfo *otu = FTaxa->Otu(i);
            if (!otu || (ASkipUnused && !otu->IsUsed))
                continue;
            QTreeWidgetItem *parent = FRoot;
            if (!otu->GroupName.isEmpty()) {
                parent = nullptr;
                for (int c = 0; c < FRoot->childCount() && !parent; ++c) {
                    QTreeWidgetItem *child = FRoot->child(c);
                    // An ungrouped taxon may bear the same text as a group, so the kind is tested
                    // too.
                    if (IsGroupNode(child) && child->text(0) == otu->GroupName)
                        parent = child;
                }
                if (!parent) {
                    const bool outgroup = IsOutgroupName(otu->GroupName);
                    parent = AddNode(FRoot, otu->GroupName, outgroup ? OgEmpty : GpEmpty, nullptr);
                    HasOutgroupNode = HasOutgroupNode || outgroup;
                }
            }
            AddNode(parent, otu->Name, otu->IsUsed ? TxChecked : TxEmpty, otu);
            // A group's state is kept up taxon by taxon. A used first child turns empty into
            // checked; a used later one turns empty into partial, since those before it were
            // unused; an unused one turns checked into partial. For a plain group, used, unused,
            // used gives the images 0, 1, 1.
            const int image = ImageOf(parent);
            const bool only = parent->childCount() == 1;
            if (otu->IsUsed) {
                if (image == GpEmpty)
                    SetImage(parent, only ? GpChecked : GpPartial);
                else if (image == OgEmpty)
                    SetImage(parent, only ? OgChecked : OgPartial);
            } else {
                if (image == GpChecked)
                    SetImage(parent, GpPartial);
                else if (image == OgChecked)
                    SetImage(parent, OgPartial);
            }
        }
    // Needs the finished tree, as the list is read from the root's children.
    FillUngroupedTaxaList();
    GroupTreeView->setCurrentItem(FRoot);
    FRoot->setExpanded(true);
    FillOutgroupLists();
    GroupTreeView->setUpdatesEnabled(true);
}

// The items carry the tree node, not the record, so the list must be refilled after nodes are
// deleted or rebuilt.
void TTaxaGpsDlg::FillUngroupedTaxaList()
{
    TaxaList->clear();
    for (int i = 0; i < FRoot->childCount(); ++i) {
        QTreeWidgetItem *node = FRoot->child(i);
        if (!IsTaxonNode(node))
            continue;
        auto *item = new QListWidgetItem(node->text(0), TaxaList);
        item->setData(Qt::UserRole, QVariant::fromValue(quintptr(node)));
    }
}

void TTaxaGpsDlg::FillOutgroupLists()
{
    TaxaInOutgroupLb->clear();
    AvailableOutgroupTaxaLb->clear();
    if (!FTaxa)
        return;
    for (int i = 0; i < FTaxa->NoOfOtus(); ++i) {
        TOtuInfo *otu = FTaxa->Otu(i);
        if (!otu || !otu->IsUsed)
            continue;
        // The flag outranks the group name. A used taxon in some other group belongs to neither
        // list, and unused ones were passed over above. These items carry the record, unlike those
        // in TaxaList.
        QListWidget *list = otu->IsOutgroup                      ? TaxaInOutgroupLb
                            : otu->GroupName.trimmed().isEmpty() ? AvailableOutgroupTaxaLb
                                                                 : nullptr;
        if (!list)
            continue;
        auto *item = new QListWidgetItem(otu->Name, list);
        item->setData(Qt::UserRole, QVariant::fromValue(quintptr(otu)));
    }
}

// Recomputes the ancestors of ANode from their children, bottom up, so each level reads states
// already corrected below it. ANode itself is not touched: to refresh a group, pass one of its
// children.
void TTaxaGpsDlg::UpdateParentImages(QTreeWidgetItem *ANode)
{
    for (QTreeWidgetItem *parent = ANode ? ANode->parent() : nullptr; parent;
         parent = parent->parent()) {
        // A parent without children keeps the check box it had.
        if (parent->childCount() == 0)
            continue;
        int checked = 0, unchecked = 0;
        bool mixed = false;
        for (int i = 0; i < parent->childCount(); ++i) {
            const int image = ImageOf(parent->child(i));
            if (IsPartialImage(image))
                mixed = true;
            else if (IsCheckedImage(image))
                ++checked;
            else
                ++unchecked;
        }
        // Two children with images 3 and 4 count as one checked and one unchecked, so their plain
        // group becomes partial, 1; the root then sees a partial child and becomes partial too.
        mixed = mixed || (checked > 0 && unchecked > 0);
        if (IsOutgroupNode(parent))
            SetImage(parent, mixed ? OgPartial : checked > 0 ? OgChecked : OgEmpty);
        else if (IsGroupNode(parent))
            SetImage(parent, mixed ? GpPartial : checked > 0 ? GpChecked : GpEmpty);
        else if (mixed)
            RaiseErrorMessage(0, QStringLiteral("invalid taxon node state"), false);
        else
            SetImage(parent, checked > 0 ? TxChecked : TxEmpty);
    }
}

// Passes the group's check box down to its children and, for taxa, into IsUsed of the record.
// Called on the root it reaches the groups first and, through the recursion, their taxa.
void TTaxaGpsDlg::PropagateCheckToChildren(QTreeWidgetItem *AGroup)
{
    // A partial state gives no single value for the children, so nothing is passed down.
    const int image = ImageOf(AGroup);
    if (IsPartialImage(image) || AGroup->childCount() == 0)
        return;
    const bool checked = IsCheckedImage(image);
    for (int i = 0; i < AGroup->childCount(); ++i) {
        QTreeWidgetItem *child = AGroup->child(i);
        if (IsTaxonNode(child)) {
            SetImage(child, checked ? TxChecked : TxEmpty);
            if (TOtuInfo *otu = OtuOf(child))
                otu->IsUsed = checked;
        } else {
            // Set before the recursion, so a partial subgroup takes the new state and the call
            // below does not stop at it.
            SetImage(child, IsOutgroupNode(child) ? (checked ? OgChecked : OgEmpty)
                                                  : (checked ? GpChecked : GpEmpty));
            PropagateCheckToChildren(child);
        }
    }
}

void TTaxaGpsDlg::NodePressed(QTreeWidgetItem *ANode, bool AOnIcon)
{
    if (!ANode)
        return;
    if (AOnIcon) {
        // Indexed by the current image: checked becomes empty, while empty and partial become
        // checked. A group goes from 0 to 2, from 1 to 0 and from 2 to 0; a taxon swaps 3 and 4;
        // the outgroup goes from 5 to 7, from 6 to 5 and from 7 to 5.
        static const int toggled[8] = {2, 0, 0, 4, 3, 7, 5, 5};
        const int image = ImageOf(ANode);
        if (image >= 0 && image < 8)
            SetImage(ANode, toggled[image]);
    }
    SetChanged();
    if (IsTaxonNode(ANode))
        if (TOtuInfo *otu = OtuOf(ANode))
            otu->IsUsed = ImageOf(ANode) == TxChecked;
    // The ancestors follow the pressed node; after that a group hands its state down to its
    // children and their records.
    UpdateParentImages(ANode);
    if (IsGroupNode(ANode))
        PropagateCheckToChildren(ANode);
}

// takeChild detaches the node, with its own children, and does not delete it. AIndex is applied
// after that removal, so for a move within one parent an index read before the call can point one
// place further on than it did. An index of -1 or one beyond the end appends.
void TTaxaGpsDlg::MoveNode(QTreeWidgetItem *ANode, QTreeWidgetItem *AParent, int AIndex)
{
    if (QTreeWidgetItem *old = ANode->parent())
        old->takeChild(old->indexOfChild(ANode));
    if (AIndex < 0 || AIndex > AParent->childCount())
        AParent->addChild(ANode);
    else
        AParent->insertChild(AIndex, ANode);
}

// Puts the taxa selected in TaxaList into the group of the tree's current node. That node is a
// group, the root, or a taxon already in a group, which then marks the place of insertion; an
// ungrouped taxon names no group and ends the call.
void TTaxaGpsDlg::MoveLeftActionExecute()
{
    QTreeWidgetItem *selected = GroupTreeView->currentItem();
    if (!selected)
        return;
    const bool toGroup = IsGroupNode(selected);
    if (!toGroup && !(IsTaxonNode(selected) && Level(selected) == 2))
        return;
    // Collected before the loop, because for the outgroup AddToOutgroupList can end up clearing
    // the selection of TaxaList while taxa are still being moved.
    QList<QListWidgetItem *> items;
    int firstIndex = -1;
    for (int i = 0; i < TaxaList->count(); ++i)
        if (TaxaList->item(i)->isSelected()) {
            items << TaxaList->item(i);
            if (firstIndex < 0)
                firstIndex = i;
        }
    if (items.isEmpty())
        return;
    QTreeWidgetItem *last = nullptr;
    for (QListWidgetItem *item : items) {
        auto *node =
            reinterpret_cast<QTreeWidgetItem *>(item->data(Qt::UserRole).value<quintptr>());
        TOtuInfo *otu = OtuOf(node);
        if (!node || !otu)
            continue;
        QString group;
        // Under the root the taxa stay ungrouped and just move to its end, with an empty group
        // name.
        if (selected == FRoot) {
            MoveNode(node, FRoot, -1);
        } else if (toGroup) {
            group = selected->text(0);
            MoveNode(node, selected, -1);
        } else {
            QTreeWidgetItem *parent = selected->parent();
            group = parent->text(0);
            // The index of the selected taxon is read anew each time, so moving A and then B gives
            // A, B and then the selected one, in list order.
            MoveNode(node, parent, parent->indexOfChild(selected));
        }
        otu->GroupName = group;
        if (IsOutgroupName(group) && !OutgroupListBusy)
            AddToOutgroupList(otu);
        last = node;
    }
    SetChanged();
    // The moved nodes now share one parent, so one update is enough; if none was moved, last is
    // null and the call does nothing.
    UpdateParentImages(last);
    FillUngroupedTaxaList();
    FillOutgroupLists();
    // Selects what took the place of the first moved row: with rows 2 and 3 of four gone, min(2,
    // 1) gives row 1, the last one left.
    if (TaxaList->count() > 0)
        TaxaList->setCurrentRow(std::min(firstIndex, TaxaList->count() - 1));
}

// Takes the current taxon out of its group and puts it last under the root. With a group, an
// ungrouped taxon or nothing selected the call has no effect.
void TTaxaGpsDlg::MoveRightActionExecute()
{
    QTreeWidgetItem *node = GroupTreeView->currentItem();
    if (!IsTaxonNode(node) || Level(node) != 2)
        return;
    TOtuInfo *otu = OtuOf(node);
    QTreeWidgetItem *group = node->parent();
    // A set OutgroupListBusy means that RemoveTaxaFromOutgroupBtnClick started this and has moved
    // the list item itself, so the lists are not touched a second time here.
    if (IsOutgroupNode(group) && !OutgroupListBusy && otu)
        RemoveFromOutgroupList(otu);
    if (otu) {
        otu->GroupName.clear();
        otu->IsOutgroup = false;
    }
    // The node to select next is chosen while the taxon is still in place: the one after it, else
    // the one before, else the group itself. child returns null past the end. Repeated calls can
    // so empty a group one taxon at a time.
    const int index = group->indexOfChild(node);
    QTreeWidgetItem *next = group->child(index + 1);
    if (!next)
        next = index > 0 ? group->child(index - 1) : group;
    GroupTreeView->setCurrentItem(next);
    MoveNode(node, FRoot, -1);
    SetChanged();
    // next stands for the old group and node for the root. When the group became empty, next is
    // the group itself and this call refreshes the root.
    UpdateParentImages(next);
    UpdateParentImages(node);
    FillUngroupedTaxaList();
    FillOutgroupLists();
}

// Taxa, groups and the root share one set of names, compared with case. AExcept lets a node keep
// the name it has.
bool TTaxaGpsDlg::IsUniqueNodeName(const QString &AName, const QTreeWidgetItem *AExcept) const
{
    for (QTreeWidgetItemIterator it(GroupTreeView); *it; ++it)
        if (*it != AExcept && (*it)->text(0) == AName)
            return false;
    return true;
}

QTreeWidgetItem *TTaxaGpsDlg::FindNode(const QString &AText) const
{
    for (QTreeWidgetItemIterator it(GroupTreeView); *it; ++it)
        if ((*it)->text(0) == AText)
            return *it;
    return nullptr;
}

void TTaxaGpsDlg::AddGroupActionExecute()
{
    GroupTreeView->setFocus();
    int n = 1;
    // The lowest free number is taken: with Gp 1 and Gp 3 present the new group is Gp 2.
    while (!IsUniqueNodeName(QStringLiteral("Gp ") + QString::number(n)))
        ++n;
    const QString name = QStringLiteral("Gp ") + QString::number(n);
    QTreeWidgetItem *selected = GroupTreeView->currentItem();
    if (!selected)
        selected = FRoot;
    QTreeWidgetItem *node = AddNode(FRoot, name, GpChecked, nullptr);
    if (selected != FRoot && selected->parent() == FRoot) {
        // The selected group or ungrouped taxon and the new group end up last, in that order.
        if (FRoot->indexOfChild(node) != FRoot->indexOfChild(selected) + 1) {
            // From A, S, B and the new N, with S selected, taking S out leaves A, B, N; inserting
            // it at the index of N, now 2, gives A, B, S, N.
            FRoot->takeChild(FRoot->indexOfChild(selected));
            FRoot->insertChild(FRoot->indexOfChild(node), selected);
        }
    }
    if (!node)
        RaiseErrorMessage(0, QStringLiteral("Unexpected error"), false);
    FRoot->setExpanded(true);
    GroupTreeView->setCurrentItem(node);
    // Editing starts here without EditNameActionExecute, so the name NodeEdited can fall back on
    // is noted here.
    OldNodeName = name;
    SetChanged();
    if (GroupTreeView->isVisible())
        GroupTreeView->editItem(node, 0);
}

// Moves the children of a group to the end of the root and clears group and outgroup flag in their
// records; the group node stays. Taking child 0 each time keeps their order, and the loop ends
// when none is left.
void TTaxaGpsDlg::ReleaseGroupTaxa(QTreeWidgetItem *AGroup)
{
    QTreeWidgetItem *last = nullptr;
    while (AGroup->childCount() > 0) {
        QTreeWidgetItem *child = AGroup->child(0);
        if (TOtuInfo *otu = OtuOf(child)) {
            otu->IsOutgroup = false;
            otu->GroupName.clear();
        }
        MoveNode(child, FRoot, -1);
        last = child;
    }
    // The nodes now lie under the root, so this refreshes the root and not the emptied group.
    if (last)
        UpdateParentImages(last);
    if (IsOutgroupNode(AGroup))
        HasOutgroupNode = false;
}

void TTaxaGpsDlg::DeleteGroupActionExecute()
{
    QTreeWidgetItem *group = GroupTreeView->currentItem();
    if (!IsGroupNode(group) || group == FRoot)
        return;
    // An empty group goes without a question; an answer other than Yes keeps the group and its
    // taxa.
    if (group->childCount() > 0 &&
        UserQuestions().AskYesNo(QStringLiteral(
            "Group contains taxa, OK to Ungroup and then Delete group?")) != TQuestionAnswer::Yes)
        return;
    // Must come before the delete: a QTreeWidgetItem deletes its children, so the taxon nodes
    // would go with the group.
    ReleaseGroupTaxa(group);
    if (IsOutgroupNode(group))
        HasOutgroupNode = false;
    delete group;
    SetChanged();
    FillUngroupedTaxaList();
    FillOutgroupLists();
}

void TTaxaGpsDlg::UngroupActionExecute()
{
    QTreeWidgetItem *group = GroupTreeView->currentItem();
    if (group == FRoot)
        return;
    // The root was passed over silently above; a taxon, or no selection, gets a warning.
    if (!group || !IsGroupNode(group)) {
        MessageSink().ShowWarning(
            QStringLiteral("A group must be selected before performing this action"), 0);
        return;
    }
    ReleaseGroupTaxa(group);
    SetChanged();
    FillUngroupedTaxaList();
    FillOutgroupLists();
}

void TTaxaGpsDlg::DropTaxaListOn(QTreeWidgetItem *ATarget)
{
    if (!IsGroupNode(ATarget))
        return;
    // MoveLeftActionExecute takes its destination from the current node, so the target is made
    // current first.
    GroupTreeView->setCurrentItem(ATarget);
    MoveLeftActionExecute();
}

// Carries out a drop inside the tree. A taxon dropped on the icon or name of a group becomes its
// first child; a drop on the root puts the node first under the root; otherwise the node lands
// beside the target, under the same parent. Records change just when a taxon got a new parent, and
// the lists are refilled at the end.
void TTaxaGpsDlg::DropTreeNode(QTreeWidgetItem *ADragged, QTreeWidgetItem *ATarget,
                               TTreeDropHit AHit)
{
    if (!ADragged || !ATarget || ADragged == FRoot)
        return;
    // Refused are a drop of a node on itself, on its own group, and of a group on a grouped taxon,
    // which would put one group inside another.
    if (ATarget != FRoot && (ADragged == ATarget || ADragged == ATarget->parent() ||
                             (IsGroupNode(ADragged) && Level(ATarget) == 2)))
        return;
    if (AHit == TTreeDropHit::Outside) {
        ADragged->setExpanded(true);
        ATarget->setExpanded(true);
        return;
    }
    // The view forgets the expansion of a node that is taken out of the tree, so it is noted here
    // and restored at the end.
    const bool draggedExpanded = ADragged->isExpanded();
    const bool targetExpanded = ATarget->isExpanded();
    QTreeWidgetItem *oldParent = ADragged->parent();
    const bool taxon = IsTaxonNode(ADragged);
    if (ATarget == FRoot) {
        MoveNode(ADragged, FRoot, 0);
    } else if (IsTaxonNode(ATarget)) {
        MoveNode(ADragged, ATarget->parent(), ATarget->parent()->indexOfChild(ATarget));
    } else if (taxon && AHit != TTreeDropHit::OnButton && AHit != TTreeDropHit::OnIndent &&
               AHit != TTreeDropHit::OnRight) {
        MoveNode(ADragged, ATarget, 0);
    } else {
        MoveNode(ADragged, ATarget->parent(), ATarget->parent()->indexOfChild(ATarget));
    }
    if (ATarget != FRoot && Level(ADragged) == Level(ATarget) &&
        ADragged->parent() == ATarget->parent()) {
        // Beside a target the dragged node ends right after it, whichever side it came from. T, X,
        // D has become D, T, X by now; moving T to the index of D, 0, gives T, D, X. From D, X, T
        // the first move already gave X, T, D, and nothing more is done.
        QTreeWidgetItem *parent = ATarget->parent();
        if (parent->indexOfChild(ADragged) != parent->indexOfChild(ATarget) + 1)
            MoveNode(ATarget, parent, parent->indexOfChild(ADragged));
    }
    // A move within one parent, or of a whole group, changes the display order and no record.
    if (taxon && ADragged->parent() != oldParent) {
        TOtuInfo *otu = OtuOf(ADragged);
        QTreeWidgetItem *parent = ADragged->parent();
        if (otu) {
            otu->GroupName = parent == FRoot ? QString() : parent->text(0);
            if (IsOutgroupNode(parent))
                AddToOutgroupList(otu);
            else
                otu->IsOutgroup = false;
        }
        SetChanged();
        UpdateParentImages(ADragged);
        // UpdateParentImages starts above its argument, so a remaining child stands for the old
        // parent; a group left empty keeps its check box.
        if (oldParent && oldParent->childCount() > 0)
            UpdateParentImages(oldParent->child(0));
    }
    ADragged->setExpanded(draggedExpanded);
    ATarget->setExpanded(targetExpanded);
    GroupTreeView->setCurrentItem(ADragged);
    FillUngroupedTaxaList();
    FillOutgroupLists();
}

void TTaxaGpsDlg::EditNameActionExecute()
{
    QTreeWidgetItem *node = GroupTreeView->currentItem();
    if (!node || node == FRoot)
        return;
    OldNodeName = node->text(0);
    GroupTreeView->editItem(node, 0);
}

// Takes the text of a finished edit. It is cleaned first, so that the checks for empty, unchanged
// and duplicate names see what would be stored; a refused name changes no record.
void TTaxaGpsDlg::NodeEdited(QTreeWidgetItem *ANode, const QString &AText)
{
    if (!ANode)
        return;
    QString name = AText;
    StripInvalidCharsAndTrim(name);
    if (name.isEmpty()) {
        MessageSink().ShowWarning(QStringLiteral("No name specified. Please give a unique name."),
                                  0);
        return;
    }
    if (name == ANode->text(0))
        return;
    if (!IsUniqueNodeName(name, ANode)) {
        MessageSink().ShowWarning(QStringLiteral("Name : ") + name +
                                      QStringLiteral(" is not unique. Please give a unique name."),
                                  0);
        if (!OldNodeName.isEmpty() && IsUniqueNodeName(OldNodeName, ANode))
            ANode->setText(0, OldNodeName);
        return;
    }
    const bool group = IsGroupNode(ANode);
    const bool outgroup = IsOutgroupName(name);
    if (group) {
        const int image = ImageOf(ANode);
        // The offset within a set of three images, the same for plain groups and the outgroup. A
        // partial group, 1, renamed to an outgroup name becomes 5 + 1 = 6; renamed back it becomes
        // 0 + 1 = 1.
        const int state = IsCheckedImage(image) ? 0 : IsPartialImage(image) ? 1 : 2;
        if (outgroup) {
            HasOutgroupNode = true;
            SetImage(ANode, OgChecked + state);
        } else if (image >= OgChecked) {
            // A renamed outgroup is a plain group, and its taxa leave the outgroup.
            HasOutgroupNode = false;
            SetImage(ANode, GpChecked + state);
        }
    }
    ANode->setText(0, name);
    if (group) {
        // Records store their group by name, so each member has to follow the rename, together
        // with its outgroup flag.
        for (int i = 0; i < ANode->childCount(); ++i)
            if (TOtuInfo *otu = OtuOf(ANode->child(i))) {
                otu->GroupName = name;
                otu->IsOutgroup = outgroup;
            }
        FillOutgroupLists();
    } else if (TOtuInfo *otu = OtuOf(ANode)) {
        otu->Name = name;
    }
    SetChanged();
    FillUngroupedTaxaList();
}

// Does not look for an existing outgroup, so callers test for one first. The new node also becomes
// the current one.
QTreeWidgetItem *TTaxaGpsDlg::CreateOutgroupNode()
{
    QTreeWidgetItem *node = AddNode(FRoot, QStringLiteral("outgroup"), OgChecked, nullptr);
    GroupTreeView->setCurrentItem(node);
    HasOutgroupNode = true;
    return node;
}

QTreeWidgetItem *TTaxaGpsDlg::FindTaxonNode(const TOtuInfo *AOtu) const
{
    // Compares the record and not the name, so equal names cannot mislead it. Group nodes hold a
    // null record, and the test of AOtu keeps a null argument from matching them.
    for (QTreeWidgetItemIterator it(GroupTreeView); *it; ++it)
        if (OtuOf(*it) == AOtu && AOtu)
            return *it;
    return nullptr;
}

// Searches the ungrouped taxa and the children of groups by name and makes the match current,
// which MoveRightActionExecute needs, as it acts on the current node. Null means that no node
// matched and the selection is unchanged.
QTreeWidgetItem *TTaxaGpsDlg::SelectTaxonNode(const QString &AName)
{
    for (int i = 0; i < FRoot->childCount(); ++i) {
        QTreeWidgetItem *child = FRoot->child(i);
        if (IsTaxonNode(child) && child->text(0) == AName) {
            GroupTreeView->setCurrentItem(child);
            return child;
        }
        for (int j = 0; j < child->childCount(); ++j)
            if (child->child(j)->text(0) == AName) {
                GroupTreeView->setCurrentItem(child->child(j));
                return child->child(j);
            }
    }
    return nullptr;
}

// Reached in two ways: from the outgroup sheet, where the tree has to follow, and from
// AddToOutgroupList, which sets SuppressListSync because the tree has been changed already.
void TTaxaGpsDlg::AddTaxaToOutgroupBtnClick()
{
    QListWidgetItem *item = AvailableOutgroupTaxaLb->currentItem();
    if (!item)
        return;
    TaxaList->clearSelection();
    auto *otu = reinterpret_cast<TOtuInfo *>(item->data(Qt::UserRole).value<quintptr>());
    otu->IsOutgroup = true;
    SetChanged();
    const int index = AvailableOutgroupTaxaLb->row(item);
    // takeItem gives up ownership and addItem passes it to the other list, so the item moves with
    // its record pointer.
    TaxaInOutgroupLb->addItem(AvailableOutgroupTaxaLb->takeItem(index));
    if (!SuppressListSync) {
        OutgroupListBusy = true;
        QTreeWidgetItem *group = nullptr;
        for (int i = 0; i < FRoot->childCount() && !group; ++i)
            if (IsOutgroupNode(FRoot->child(i)))
                group = FRoot->child(i);
        if (!group)
            group = CreateOutgroupNode();
        if (QTreeWidgetItem *node = FindTaxonNode(otu)) {
            MoveNode(node, group, -1);
            otu->GroupName = QStringLiteral("outgroup");
            UpdateParentImages(node);
            FillUngroupedTaxaList();
        }
        OutgroupListBusy = false;
    }
    // The selection stays at the same row, or moves up if that was the last: after row 3 of rows 0
    // to 3 is gone, row 2 is selected.
    if (AvailableOutgroupTaxaLb->count() > 0)
        AvailableOutgroupTaxaLb->setCurrentRow(
            std::min(index, AvailableOutgroupTaxaLb->count() - 1));
    // The first entry of a list that was empty becomes current, so the opposite button has
    // something to act on.
    if (TaxaInOutgroupLb->count() == 1)
        TaxaInOutgroupLb->setCurrentRow(0);
}

void TTaxaGpsDlg::RemoveTaxaFromOutgroupBtnClick()
{
    QListWidgetItem *item = TaxaInOutgroupLb->currentItem();
    if (!item)
        return;
    // This happens even when the call comes from MoveRightActionExecute, by way of
    // RemoveFromOutgroupList, so that method reads the current node before calling and selects a
    // new one afterwards.
    GroupTreeView->setCurrentItem(nullptr);
    auto *otu = reinterpret_cast<TOtuInfo *>(item->data(Qt::UserRole).value<quintptr>());
    otu->IsOutgroup = false;
    SetChanged();
    const int index = TaxaInOutgroupLb->row(item);
    AvailableOutgroupTaxaLb->addItem(TaxaInOutgroupLb->takeItem(index));
    if (!SuppressListSync) {
        OutgroupListBusy = true;
        // MoveRightActionExecute refills the outgroup lists, which deletes item, so item must not
        // be used from here on.
        if (SelectTaxonNode(otu->Name))
            MoveRightActionExecute();
        OutgroupListBusy = false;
    }
    if (TaxaInOutgroupLb->count() > 0)
        TaxaInOutgroupLb->setCurrentRow(std::min(index, TaxaInOutgroupLb->count() - 1));
    if (AvailableOutgroupTaxaLb->count() == 1)
        AvailableOutgroupTaxaLb->setCurrentRow(0);
}

void TTaxaGpsDlg::AddToOutgroupList(TOtuInfo *AOtu)
{
    const QList<QListWidgetItem *> found =
        AvailableOutgroupTaxaLb->findItems(AOtu->Name, Qt::MatchExactly);
    // The list is filled with used, ungrouped taxa; one that is not found there, such as an unused
    // taxon, gets the flag alone.
    if (found.isEmpty()) {
        AOtu->IsOutgroup = true;
        return;
    }
    AvailableOutgroupTaxaLb->setCurrentItem(found.first());
    // The caller has moved the tree node already, so the click handler is limited to the two
    // lists.
    SuppressListSync = true;
    AddTaxaToOutgroupBtnClick();
    SuppressListSync = false;
}

void TTaxaGpsDlg::RemoveFromOutgroupList(TOtuInfo *AOtu)
{
    const QList<QListWidgetItem *> found =
        TaxaInOutgroupLb->findItems(AOtu->Name, Qt::MatchExactly);
    if (found.isEmpty()) {
        AOtu->IsOutgroup = false;
        return;
    }
    TaxaInOutgroupLb->setCurrentItem(found.first());
    // The tree is left to MoveRightActionExecute, which moves the node itself after this call.
    SuppressListSync = true;
    RemoveTaxaFromOutgroupBtnClick();
    SuppressListSync = false;
}

void TTaxaGpsDlg::ExportGroupsActionExecute()
{
    if (!FTaxa)
        return;
    const QStringList lines = GroupFileExportLines(*FTaxa);
    if (lines.isEmpty()) {
        MessageSink().ShowWarning(
            QStringLiteral("There are no groups containing least one taxa to export"), 0);
        return;
    }
    // Nothing is written to disk here; the lines are handed to the text editor under this title.
    if (OpenStringsInTextEditor)
        OpenStringsInTextEditor(lines, QStringLiteral("group names.grp"));
}

void TTaxaGpsDlg::ImportGroupsActionExecute()
{
    // A set AskGroupFileName takes the place of the file dialog; an empty name ends the import
    // before anything is read.
    const QString name =
        AskGroupFileName
            ? AskGroupFileName(this)
            : QFileDialog::getOpenFileName(this, QString(), QString(),
                                           QStringLiteral("Text File & Group File(*.txt *.grp)"));
    if (!name.isEmpty())
        ImportGroupsFromFile(name);
}

// Applies the entries of a group file to the records and the tree. The file is read and parsed in
// full before the first change, so a read error or a file without entries leaves the groups as
// they were. Names that match no taxon are collected and reported once at the end.
void TTaxaGpsDlg::ImportGroupsFromFile(const QString &AFileName)
{
    if (!FTaxa)
        return;
    QStringList lines;
    try {
        lines = ReadGroupFile(AFileName);
    } catch (const EVexaError &E) {
        MessageSink().ShowError(E.message(), 0);
        return;
    }
    const std::vector<TGroupFileEntry> entries = ParseGroupFileLines(lines);
    if (entries.empty())
        return;
    // Keys are in lower case, so a group in the file joins an existing one whatever its case; of
    // groups that differ just in case the first is used.
    QHash<QString, QTreeWidgetItem *> groups;
    for (int i = 0; i < FRoot->childCount(); ++i) {
        StatusBar1->setText(QStringLiteral("Scanning ") + QString::number(i + 1));
        QTreeWidgetItem *child = FRoot->child(i);
        if (IsGroupNode(child) && !groups.contains(child->text(0).toLower()))
            groups.insert(child->text(0).toLower(), child);
    }
    QHash<QString, TOtuInfo *> taxa;
    for (int i = 0; i < FTaxa->NoOfOtus(); ++i)
        if (TOtuInfo *otu = FTaxa->Otu(i)) {
            // Looked up below with entry.Name.toLower(), so this key must have the same form as
            // the parsed names. Of several taxa with one key the first gets the entry.
            const QString key = GroupFileNameKey(otu->Name);
            if (!taxa.contains(key))
                taxa.insert(key, otu);
        }
    SetChanged();
    // The loop below skips entries with continue and does not return, so that the updates are
    // switched on again after it.
    GroupTreeView->setUpdatesEnabled(false);
    QStringList unknown;
    for (const TGroupFileEntry &entry : entries) {
        const bool outgroup = IsOutgroupName(entry.Group);
        if (outgroup && !HasOutgroupNode)
            groups.insert(QStringLiteral("outgroup"), CreateOutgroupNode());
        StatusBar1->setText(QStringLiteral("Importing ") + entry.Name + u'=' + entry.Group);
        TOtuInfo *otu = taxa.value(entry.Name.toLower());
        if (!otu) {
            unknown << entry.Name;
            continue;
        }
        if (outgroup) {
            otu->IsOutgroup = true;
            const QList<QListWidgetItem *> found =
                AvailableOutgroupTaxaLb->findItems(otu->Name, Qt::MatchExactly);
            if (!found.isEmpty())
                TaxaInOutgroupLb->addItem(
                    AvailableOutgroupTaxaLb->takeItem(AvailableOutgroupTaxaLb->row(found.first())));
            if (TaxaInOutgroupLb->count() == 1)
                TaxaInOutgroupLb->setCurrentRow(0);
        } else {
            // A taxon moved out of the outgroup by the file is no longer in it.
            otu->IsOutgroup = false;
        }
        // Tested after the outgroup flag is set, so the flag is brought up to date even for a
        // taxon already in its group.
        if (otu->GroupName == entry.Group)
            continue;
        QTreeWidgetItem *node = FindTaxonNode(otu);
        if (!node)
            continue;
        // An entry with an empty group takes the taxon out of the group it is in.
        if (entry.Group.isEmpty()) {
            if (!otu->GroupName.isEmpty()) {
                MoveNode(node, FRoot, -1);
                otu->GroupName.clear();
            }
            continue;
        }
        QTreeWidgetItem *group = groups.value(entry.Group.toLower());
        if (!group) {
            group = AddNode(FRoot, entry.Group, outgroup ? OgChecked : GpChecked, nullptr);
            // Entered in the table at once, so later entries with this group find the node instead
            // of making another.
            groups.insert(entry.Group.toLower(), group);
        }
        MoveNode(node, group, -1);
        otu->GroupName = entry.Group;
    }
    StatusBar1->setText(QStringLiteral("Updating"));
    FillUngroupedTaxaList();
    FillOutgroupLists();
    GroupTreeView->setUpdatesEnabled(true);
    StatusBar1->clear();
    if (!unknown.isEmpty()) {
        unknown.removeDuplicates();
        const QString text =
            unknown.size() == 1
                ? QStringLiteral(
                      " name in the group file matches no taxon of the data and was skipped: ")
                : QStringLiteral(
                      " names in the group file match no taxon of the data and were skipped: ");
        MessageSink().ShowWarning(
            QString::number(unknown.size()) + text + unknown.join(QStringLiteral(", ")), 0);
    }
}

void TTaxaGpsDlg::CloseFormActionExecute()
{
    // An open name editor holds text that has not been checked yet, so the command is ignored;
    // closeEvent has the same test.
    if (GroupTreeView->IsEditing())
        return;
    // In this mode the two lists decide: the taxa in them get or lose the outgroup flag and name
    // here. On the available side a group name other than "outgroup" is kept.
    if (IsOutgroupChoice) {
        for (int i = 0; i < TaxaInOutgroupLb->count(); ++i) {
            auto *otu = reinterpret_cast<TOtuInfo *>(
                TaxaInOutgroupLb->item(i)->data(Qt::UserRole).value<quintptr>());
            otu->IsOutgroup = true;
            otu->GroupName = QStringLiteral("outgroup");
        }
        for (int i = 0; i < AvailableOutgroupTaxaLb->count(); ++i) {
            auto *otu = reinterpret_cast<TOtuInfo *>(
                AvailableOutgroupTaxaLb->item(i)->data(Qt::UserRole).value<quintptr>());
            otu->IsOutgroup = false;
            if (otu->GroupName == QLatin1String("outgroup"))
                otu->GroupName.clear();
        }
        setResult(QDialog::Accepted);
    }
    // closeEvent does the rest: it passes on the display order and ends the dialog.
    close();
}

void TTaxaGpsDlg::SaveDisplayOrder()
{
    int row = 0;
    // The iterator goes depth first and row counts groups and the root too, so the positions have
    // gaps but keep the order: with All, Gp 1, A, B, C, taxon A gets 2, B gets 3 and C gets 4.
    for (QTreeWidgetItemIterator it(GroupTreeView); *it; ++it, ++row) {
        TOtuInfo *otu = OtuOf(*it);
        if (!otu || !IsTaxonNode(*it))
            continue;
        // A set SetDisplayPosition comes before the viewers, and the sequence viewer before the
        // distance viewer.
        if (SetDisplayPosition)
            SetDisplayPosition(otu->Id, row);
        else if (VS_SeqDataExplorer)
            VS_SeqDataExplorer->SetTaxaOrder(otu->Id, row);
        else if (VS_DistDataExplorer)
            VS_DistDataExplorer->SetTaxaOrder(otu->Id, row);
        else
            RaiseErrorMessage(
                0,
                QStringLiteral(
                    "Error: Neither the Sequence Viewer nor Distance Input Viewer are allocated"),
                false);
    }
}

// True while each taxon node hangs under the group its record names. The count also finds taxa
// added or removed since the tree was built; without taxa data there is no number to compare it
// with.
bool TTaxaGpsDlg::TreeShowsTheGroupsOfTheTaxa() const
{
    int taxa = 0;
    for (QTreeWidgetItemIterator it(GroupTreeView); *it; ++it) {
        const TOtuInfo *otu = OtuOf(*it);
        if (!otu || !IsTaxonNode(*it))
            continue;
        ++taxa;
        const QTreeWidgetItem *parent = (*it)->parent();
        const QString group = parent == FRoot ? QString() : parent->text(0);
        if (group != otu->GroupName)
            return false;
    }
    return !FTaxa || taxa == FTaxa->NoOfOtus();
}

void TTaxaGpsDlg::SyncTreeWithTaxa()
{
    // Other windows (an analysis's outgroup choice) change the groups in the
    // records: the tree and the lists are rebuilt from them then.
    if (IsInitialized && !TreeShowsTheGroupsOfTheTaxa()) {
        FillGroupTree(false);
        return;
    }
    // The groups agree here, so names and check boxes are corrected in place, which keeps the
    // expanded nodes and the current one.
    FillOutgroupLists();
    for (QTreeWidgetItemIterator it(GroupTreeView); *it; ++it) {
        TOtuInfo *otu = OtuOf(*it);
        if (!otu || !IsTaxonNode(*it))
            continue;
        bool changed = false;
        if ((*it)->text(0) != otu->Name) {
            (*it)->setText(0, otu->Name);
            changed = true;
        }
        const int image = ImageOf(*it);
        if ((image == TxEmpty && otu->IsUsed) || (image == TxChecked && !otu->IsUsed)) {
            SetImage(*it, otu->IsUsed ? TxChecked : TxEmpty);
            changed = true;
        }
        if (changed)
            UpdateParentImages(*it);
    }
}

void TTaxaGpsDlg::showEvent(QShowEvent *AEvent)
{
    QDialog::showEvent(AEvent);
    SyncTreeWithTaxa();
    // The mode is read on showing, so ShowOutgroupTaxaSheet has to be called before that for the
    // first available taxon to be selected and focused.
    if (IsOutgroupMode && AvailableOutgroupTaxaLb->count() > 0) {
        AvailableOutgroupTaxaLb->setCurrentRow(0);
        AvailableOutgroupTaxaLb->setFocus();
    }
}

void TTaxaGpsDlg::closeEvent(QCloseEvent *AEvent)
{
    if (GroupTreeView->IsEditing()) {
        AEvent->ignore();
        return;
    }
    // A failure to pass on the order is shown to the user and does not keep the dialog open.
    try {
        SaveDisplayOrder();
    } catch (const EVexaError &E) {
        MessageSink().ShowError(E.message(), 0);
    }
    // The window's close button and Escape get here too, so in this mode they count as accepting.
    if (IsOutgroupChoice)
        setResult(QDialog::Accepted);
    // QDialog::closeEvent is not called, as it would call reject, and reject here calls close
    // again. done ends a running exec with the result set so far.
    AEvent->accept();
    QDialog::done(result());
}

void TTaxaGpsDlg::reject()
{
    // Escape closes like Save: every change is already in the records.
    close();
}

void TTaxaGpsDlg::ShowOutgroupTaxaSheet()
{
    ThePageControl->setCurrentIndex(2);
    IsOutgroupMode = true;
}

void TTaxaGpsDlg::ShowTaxaGroupsTab()
{
    ThePageControl->setCurrentIndex(0);
    IsOutgroupMode = false;
}

void TTaxaGpsDlg::GroupTreeViewChange()
{
    // Runs on a change of the current node and whenever rows come or go. Direct children are
    // counted: 1 gives "1 taxon in the group", 0 and the rest use "taxa".
    QTreeWidgetItem *node = GroupTreeView->currentItem();
    if (!node) {
        NoOfGpTaxaPanel->clear();
        return;
    }
    const int count = node->childCount();
    NoOfGpTaxaPanel->setText(QString::number(count) + (count == 1
                                                           ? QStringLiteral(" taxon in the group")
                                                           : QStringLiteral(" taxa in the group")));
}

void TTaxaGpsDlg::ShowHelp()
{
    ShowContextHelp(MapHelpContextToTopic(3012));
}
