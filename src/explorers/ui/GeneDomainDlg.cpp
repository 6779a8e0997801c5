/*
 * Shows the genes and domains of a sequence data set in a dialog with two pages, a grid of records
 * and a table of site labels. A change to a record goes to FList first, then RefreshGrid()
 * rebuilds the grid, so a record's row number equals its list index and the row after the last
 * record stands for the independent sites. The label page reads FData through TSiteLabelModel, and
 * GoToSite() keeps its slider, table and texts on one site. Initialize() has to follow
 * construction to fill the grid, and done() keeps the dialog open while FList reports nothing
 * selected.
 */
#include "explorers/ui/GeneDomainDlg.h"

#include "datamodel/DomainInfo.h"
#include "datamodel/InputSeqData.h"
#include "datamodel/OtuInfo.h"
#include "explorers/ui/GeneDomainPropertiesDlg.h"
#include "foundation/ErrorMessages.h"
#include "foundation/ResidueCodes.h"
#include "foundation/UserQuestions.h"
#include "foundation/VexaVersion.h"
#include "foundation/ui/HelpKey.h"

#include <QAbstractTableModel>
#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The state icons: genes square, domains round; filled when used, hollow
// when not, half filled when only some domains are used.
QIcon StateIcon(bool AGene, int AState)
{
    QPixmap pixmap(14, 14);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor colour = AGene ? QColor(0, 0, 0x80) : QColor(0, 0x80, 0);
    const QRectF box(1.5, 1.5, 11, 11);
    p.setPen(QPen(colour, 1.5));
    // State 0 is used, 1 unused and 2 partly used. States 1 and 2 both start from a white shape;
    // state 2 then gets its lower half painted below.
    p.setBrush(AState == 0 ? QBrush(colour) : QBrush(Qt::white));
    if (AGene)
        p.drawRect(box);
    else
        p.drawEllipse(box);
    // The box runs from y = 1.5 to 12.5, so its middle is 7 and a height of 5.5 ends exactly on
    // the lower edge.
    if (AState == 2) {
        p.setBrush(colour);
        p.setPen(Qt::NoPen);
        p.drawRect(QRectF(1.5, 7, 11, 5.5));
    }
    return QIcon(pixmap);
}

// Sites are counted from 0 in the data and from 1 on screen: 0 gives "1", and a negative, unset
// site gives "?".
QString SiteNumberText(int ASite)
{
    return ASite < 0 ? QStringLiteral("?") : QString::number(ASite + 1);
}

// Indexed by a domain's CodonStart, 0 to 2; RefreshGrid() clamps the value before the lookup.
const char *const CodonStartTexts[] = {"1st Site", "2nd Site", "3rd Site"};

} // namespace

// The Site Labels page: row 0 the labels, then one row per taxon.
class TSiteLabelModel : public QAbstractTableModel
{
public:
    explicit TSiteLabelModel(TD_InputSeqData &AData) : FData(AData) {}
    int rowCount(const QModelIndex & = {}) const override
    {
        // The extra row is the label row, so taxon n sits in row n + 1; data() and headerData()
        // subtract 1 again. A negative taxon count still leaves the label row.
        return std::max(FData.NoOfTaxa, 0) + 1;
    }
    int columnCount(const QModelIndex & = {}) const override
    {
        // Without DomainMarks the table has no columns and thus no cells, which is why data() may
        // use DomainMarks without a check. GoToSite() relies on the same count.
        return FData.DomainMarks ? FData.DomainMarks->NoOfSites() : 0;
    }
    QVariant data(const QModelIndex &AIndex, int ARole) const override
    {
        const int site = AIndex.column();
        if (ARole == Qt::TextAlignmentRole)
            return int(Qt::AlignCenter);
        if (ARole == Qt::BackgroundRole && AIndex.row() == 0)
            return QColor(0xF0, 0xF0, 0xF0);
        if (ARole != Qt::DisplayRole)
            return {};
        if (AIndex.row() == 0)
            return QString(QLatin1Char(FData.DomainMarks->RawLabel(site)));
        // A taxon without an entry shows blank cells and a blank row header.
        const TOtuInfo *o = FData.OtuInfos->Otu(AIndex.row() - 1);
        return o ? QString(QLatin1Char(o->SeqData()[site])) : QString();
    }
    QVariant headerData(int ASection, Qt::Orientation AOrientation, int ARole) const override
    {
        if (ARole != Qt::DisplayRole)
            return {};
        if (AOrientation == Qt::Horizontal)
            return QString::number(ASection + 1);
        if (ASection == 0)
            return QStringLiteral("Label");
        const TOtuInfo *o = FData.OtuInfos->Otu(ASection - 1);
        return o ? o->Name : QString();
    }
    // The model keeps no copy of the data and can't notice changes in it, so a reset makes the
    // view ask for the row and column counts again. A reset also drops the view's current cell;
    // Initialize() therefore calls this before GoToSite().
    void Refresh()
    {
        beginResetModel();
        endResetModel();
    }

private:
    TD_InputSeqData &FData;
};

namespace {

// Codon-position marks over the sites of coding domains: a codon reads as
// one bracketed box across its three sites.
class TCodonMarkDelegate : public QStyledItemDelegate
{
public:
    TCodonMarkDelegate(TD_InputSeqData &AData, QObject *AParent)
        : QStyledItemDelegate(AParent), FData(AData)
    {
    }
    void paint(QPainter *APainter, const QStyleOptionViewItem &AOption,
               const QModelIndex &AIndex) const override
    {
        // The letter and the selection are painted first, so that the marks lie on top of them.
        QStyledItemDelegate::paint(APainter, AOption, AIndex);
        // Row 0 holds the labels and gets no marks. Sites outside a coding domain are left plain
        // as well.
        if (AIndex.row() == 0 || !FData.DomainMarks)
            return;
        const TDomainInfo *d = FData.DomainMarks->Items(AIndex.column());
        if (!d || !d->IsCoding)
            return;
        // Each site draws only its share of the box: the top and bottom lines at every position,
        // the left side at the first and the right side at the third. Three neighbouring cells
        // with positions 1, 2 and 3 thus read as one bracket.
        const TSiteAttrMask pos = d->GetSiteCodonPosition(AIndex.column());
        const QRect r = AOption.rect.adjusted(2, 2, -2, -2);
        // The view uses the same painter for the following cells, so the pen must be put back.
        APainter->save();
        APainter->setPen(QColor(0x80, 0x80, 0x80));
        APainter->drawLine(r.topLeft(), r.topRight());
        APainter->drawLine(r.bottomLeft(), r.bottomRight());
        if (pos & AttrBit(saFirstPos))
            APainter->drawLine(r.topLeft(), r.bottomLeft());
        if (pos & AttrBit(saThirdPos))
            APainter->drawLine(r.topRight(), r.bottomRight());
        APainter->restore();
    }

private:
    TD_InputSeqData &FData;
};

} // namespace

// Builds both pages and wires them up, but leaves the record grid empty until Initialize(). FList
// and the label model work on the same AData, which has to outlive the dialog.
TGeneDomainDlg::TGeneDomainDlg(TD_InputSeqData &AData, QWidget *AParent)
    : QDialog(AParent), FData(AData), FList(AData),
      FLabelModel(std::make_unique<TSiteLabelModel>(AData))
{
    setObjectName(QStringLiteral("GeneDomainDlg"));
    setWindowTitle(WindowCaptionPrefix() + QStringLiteral(": Genes/Domain Organization"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    resize(704, 412);
    auto *layout = new QVBoxLayout(this);
    PageControl1 = new QTabWidget(this);
    layout->addWidget(PageControl1, 1);

    // Define/Edit/Select
    auto *organizer = new QWidget(PageControl1);
    auto *olayout = new QVBoxLayout(organizer);
    GenesDomainsDrawGrid = new QTableWidget(organizer);
    GenesDomainsDrawGrid->setObjectName(QStringLiteral("GenesDomainsDrawGrid"));
    GenesDomainsDrawGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    GenesDomainsDrawGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    GenesDomainsDrawGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    GenesDomainsDrawGrid->verticalHeader()->hide();
    GenesDomainsDrawGrid->verticalHeader()->setDefaultSectionSize(20);
    GenesDomainsDrawGrid->setContextMenuPolicy(Qt::CustomContextMenu);
    // Sends the grid's key presses through eventFilter(), which turns Delete into the delete
    // action.
    GenesDomainsDrawGrid->installEventFilter(this);
    olayout->addWidget(GenesDomainsDrawGrid, 1);
    // The actions must exist before the buttons below, whose menus take the action pointers.
    CreateActions();
    auto *toolbar = new QHBoxLayout;
    // Makes a toolbar button. With actions given, a click on the button itself runs the first one
    // and the arrow opens the menu of all of them; with an empty list the caller sets the action.
    auto button = [organizer, toolbar](const QString &ACaption,
                                       std::initializer_list<QAction *> AMenu) {
        auto *b = new QToolButton(organizer);
        b->setText(ACaption);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        b->setMinimumSize(150, 28);
        if (AMenu.size() > 0) {
            auto *menu = new QMenu(b);
            for (QAction *a : AMenu)
                menu->addAction(a);
            b->setMenu(menu);
            b->setPopupMode(QToolButton::MenuButtonPopup);
            b->setDefaultAction(*AMenu.begin());
            // setDefaultAction() puts the action's own text on the button, so the caption has to
            // be set again after it.
            b->setText(ACaption);
        }
        toolbar->addWidget(b);
        return b;
    };
    button(QStringLiteral("Add &Gene"), {ActionAddGene, InsertGeneAction});
    // The access key on the letter: on the blank it would show as "Add_Domain".
    button(QStringLiteral("Add &Domain"),
           {InsertDomainAction, ActionAddDomain, AddDomainToGeneAction});
    QToolButton *del = button(QStringLiteral("D&elete Gene/Domain"), {});
    del->setDefaultAction(DeleteAction);
    del->setText(QStringLiteral("D&elete Gene/Domain"));
    toolbar->addStretch();
    olayout->addLayout(toolbar);
    PageControl1->addTab(organizer, QStringLiteral("Define/Edit/Select"));

    // Site Labels
    auto *labels = new QWidget(PageControl1);
    auto *llayout = new QVBoxLayout(labels);
    auto *preview = new QHBoxLayout;
    SiteNumEdit = new QLineEdit(labels);
    SiteNumEdit->setReadOnly(true);
    SiteNumEdit->setMaximumWidth(120);
    GeneDomainNameSText = new QLabel(labels);
    preview->addWidget(SiteNumEdit);
    preview->addWidget(GeneDomainNameSText, 1);
    llayout->addLayout(preview);
    GenomeTrackBar = new QSlider(Qt::Horizontal, labels);
    GenomeTrackBar->setPageStep(10);
    llayout->addWidget(GenomeTrackBar);
    SeqGrid = new QTableView(labels);
    SeqGrid->setObjectName(QStringLiteral("SeqGrid"));
    SeqGrid->setModel(FLabelModel.get());
    SeqGrid->setItemDelegate(new TCodonMarkDelegate(AData, SeqGrid));
    SeqGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    SeqGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    SeqGrid->setSelectionBehavior(QAbstractItemView::SelectColumns);
    SeqGrid->installEventFilter(this);
    llayout->addWidget(SeqGrid, 1);
    llayout->addWidget(new QLabel(
        QStringLiteral("Type a label character (* + - 0-9 A-Z _ a-z) to label the selected "
                       "site; _, a blank or Delete clears it."),
        labels));
    PageControl1->addTab(labels, QStringLiteral("Site Labels"));

    auto *panel = new QHBoxLayout;
    auto *help = new QPushButton(QStringLiteral("Help"), this);
    auto *ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("OkBtn"));
    panel->addWidget(help);
    panel->addStretch();
    panel->addWidget(ok);
    layout->addLayout(panel);

    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    const auto showHelp = [this] {
        if (OpenHelpTopic)
            OpenHelpTopic(QString::number(HelpContext));
    };
    connect(help, &QPushButton::clicked, this, showHelp);
    AddHelpKey(this, showHelp);
    // Splits a click by place: the state icon toggles use, the edit column opens an editor, and
    // any other spot only selects the row.
    connect(GenesDomainsDrawGrid, &QTableWidget::cellClicked, this, [this](int ARow, int ACol) {
        const QRect cell =
            GenesDomainsDrawGrid->visualRect(GenesDomainsDrawGrid->model()->index(ARow, ACol));
        // cellClicked gives the cell but not the point in it, so the point is worked out from the
        // cursor. With the cursor at viewport x = 110 in a cell starting at 100, x is 10 and
        // counts as a hit on the icon.
        const int x =
            GenesDomainsDrawGrid->viewport()->mapFromGlobal(QCursor::pos()).x() - cell.left();
        const TDomainInfo *r = RecordAt(ARow);
        // The icon sits beside the name, which RefreshGrid() puts in column 1 for a domain under a
        // gene and in column 0 for genes, domains without a gene and the independents row. The two
        // tests must agree.
        const int iconCol = r && r->IsDomain() && r->ParentGene ? 1 : 0;
        if (ACol == iconCol && x <= 22)
            ClickIcon(ARow);
        else if (ACol == EditColumn())
            ClickEditButton(ARow);
        UpdateActions();
    });
    connect(GenesDomainsDrawGrid, &QTableWidget::itemSelectionChanged, this,
            [this] { UpdateActions(); });
    connect(GenesDomainsDrawGrid, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &APos) {
                const int row = GenesDomainsDrawGrid->rowAt(APos.y());
                // The clicked row is selected first, so that the menu's actions work on that row
                // and are enabled to suit it. Below the last row rowAt() gives -1 and the
                // selection stays as it was.
                if (row >= 0)
                    SelectRow(row);
                QMenu menu(this);
                menu.addActions({ActionAddGene, InsertGeneAction});
                menu.addSeparator();
                menu.addActions({AddDomainToGeneAction, ActionAddDomain, InsertDomainAction});
                menu.addSeparator();
                menu.addAction(DeleteAction);
                menu.exec(GenesDomainsDrawGrid->viewport()->mapToGlobal(APos));
            });
    connect(GenomeTrackBar, &QSlider::valueChanged, this, [this](int AValue) { GoToSite(AValue); });
    // The selection model is created by setModel(), so this connection has to come after it. Moves
    // within one column are ignored, since the site stays the same.
    connect(SeqGrid->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &ACurrent, const QModelIndex &APrevious) {
                if (ACurrent.isValid() && ACurrent.column() != APrevious.column())
                    GoToSite(ACurrent.column());
            });
    // Connected only after both tabs are added, because adding the first tab already emits
    // currentChanged, before FList is initialized.
    connect(PageControl1, &QTabWidget::currentChanged, this, [this](int APage) {
        if (APage != 1) {
            RefreshGrid();
            return;
        }
        const TDomainInfo *r = RecordAt(SelectedRow());
        // Opens the labels at the start of the selected record. If there is none, or its start is
        // unset, the current column is kept, and failing that the first site.
        GoToSite(r && r->FromSite >= 0               ? r->FromSite
                 : SeqGrid->currentIndex().isValid() ? SeqGrid->currentIndex().column()
                                                     : 0);
    });
    // Both prompts are held as function objects and callers check them before use, so they can be
    // replaced or left empty.
    ExecPropertiesEditor = [](TGenesDomainsPropertiesEditor &AEditor) {
        return AEditor.exec() == QDialog::Accepted;
    };
    AskText = [this](const QString &ATitle, const QString &APrompt, QString &AText) {
        bool ok = false;
        const QString text =
            QInputDialog::getText(this, ATitle, APrompt, QLineEdit::Normal, AText, &ok);
        // AText changes only on OK; after a cancel the caller still has its old text.
        if (ok)
            AText = text;
        return ok;
    };
}

// Defaulted here because TSiteLabelModel is a complete type only in this file, and the unique_ptr
// needs that to delete it.
TGeneDomainDlg::~TGeneDomainDlg() = default;

void TGeneDomainDlg::CreateActions()
{
    // Wraps each handler in the same frame: an EVexaError becomes a message instead of leaving the
    // slot, and the grid is rebuilt whether the handler succeeded or not. Handlers may select a
    // row before that, since RefreshGrid() restores the current row.
    auto make = [this](const char *AName, const char *ACaption, const char *AHint, auto AHandler) {
        auto *a = new QAction(QString::fromLatin1(ACaption), this);
        a->setObjectName(QLatin1String(AName));
        if (*AHint)
            a->setToolTip(QString::fromLatin1(AHint));
        connect(a, &QAction::triggered, this, [this, AHandler] {
            try {
                AHandler();
            } catch (const EVexaError &e) {
                ShowMessage(QStringLiteral("Oh no! An error has occurred: ") + e.message());
            }
            RefreshGrid();
        });
        return a;
    };
    ActionAddGene =
        make("ActionAddGene", "Add New Gene At The &End", "Adds a new gene at the end of the list",
             [this] { AddRecord(true, false); });
    InsertGeneAction =
        make("InsertGeneAction", "Insert &Gene", "Inserts a new gene at the current position",
             [this] { AddRecord(true, true); });
    ActionAddDomain =
        make("ActionAddDomain", "Add &Domain", "Add a new domain at the selected position",
             [this] { AddRecord(false, false); });
    InsertDomainAction =
        make("InsertDomainAction", "Insert &Domain", "Inserts a new domain at the current position",
             [this] { AddRecord(false, true); });
    AddDomainToGeneAction =
        make("AddDomainToGeneAction", "Add Domain &To Gene",
             "Add a domain to the currently selected gene", [this] { AddDomainToGene(); });
    DeleteAction = make("DeleteAction", "&Delete Gene/Domain", "", [this] { DeleteSelected(); });
}

void TGeneDomainDlg::Initialize()
{
    // A second call does nothing, so the list isn't set up again over changes already made.
    if (FList.Initialized())
        return;
    FList.Initialize();
    RefreshGrid();
    const int sites = FLabelModel->columnCount();
    // The slider counts sites from 0: 1200 sites give 0 to 1199, and an empty set gives 0 to 0.
    GenomeTrackBar->setRange(0, std::max(sites - 1, 0));
    FLabelModel->Refresh();
    const QFontMetrics fm(SeqGrid->font());
    SeqGrid->horizontalHeader()->setMinimumSectionSize(fm.horizontalAdvance(QLatin1Char('W')) + 4);
    // Wide enough for a letter and for the highest site number, so with 1200 sites the header has
    // room for "1200".
    SeqGrid->horizontalHeader()->setDefaultSectionSize(
        std::max(fm.horizontalAdvance(QLatin1Char('W')) + 4,
                 fm.horizontalAdvance(QString::number(sites)) + 6));
    SeqGrid->verticalHeader()->setDefaultSectionSize(fm.height() + 4);
    if (sites > 0)
        GoToSite(0);
    PageControl1->setCurrentIndex(0);
}

// Gives null for -1, when no row is current, and for the independents row, whose number equals
// FList.Count(). Callers use null to tell that there is no record to edit or delete.
TDomainInfo *TGeneDomainDlg::RecordAt(int ARow) const
{
    return ARow >= 0 && ARow < FList.Count() ? FList.Items(ARow) : nullptr;
}

int TGeneDomainDlg::SelectedRow() const
{
    return GenesDomainsDrawGrid->currentRow();
}

void TGeneDomainDlg::SelectRow(int ARow)
{
    GenesDomainsDrawGrid->setCurrentCell(ARow, 0);
    UpdateActions();
}

QString TGeneDomainDlg::CellText(int ARow, int ACol) const
{
    const QTableWidgetItem *item = GenesDomainsDrawGrid->item(ARow, ACol);
    return item ? item->text() : QString();
}

// Rebuilds the whole grid from FList, so it has to follow each change to the list. Pointers to
// grid items don't survive it.
void TGeneDomainDlg::RefreshGrid()
{
    const bool nuc = FList.IsNucleotide();
    const int rows = FList.Count() + 1;
    // Read before clear(), which also clears the current cell.
    const int selected = SelectedRow();
    QTableWidget *g = GenesDomainsDrawGrid;
    g->clear();
    // Seven columns are common to all data: five for name, range and size, and two with blank
    // headers at the end. Nucleotide data adds Is Coding and Codon Start before those two.
    g->setColumnCount(nuc ? 9 : 7);
    g->setRowCount(rows);
    QStringList headers{QStringLiteral("Level 1"), QStringLiteral("Level 2"),
                        QStringLiteral("From"), QStringLiteral("To"), QStringLiteral("#Sites")};
    if (nuc)
        headers << QStringLiteral("Is Coding") << QStringLiteral("Codon Start");
    headers << QString() << QString();
    g->setHorizontalHeaderLabels(headers);
    auto put = [g](int ARow, int ACol, const QString &AText,
                   Qt::Alignment AAlign = Qt::AlignLeft | Qt::AlignVCenter) {
        auto *item = new QTableWidgetItem(AText);
        item->setTextAlignment(AAlign);
        // Without the user-checkable flag the Is Coding box shows its state but can't be clicked.
        // Coding is changed through the properties editor.
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        g->setItem(ARow, ACol, item);
        return item;
    };
    const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
    for (int r = 0; r < FList.Count(); ++r) {
        const TDomainInfo *d = FList.Items(r);
        const bool underGene = d->IsDomain() && d->ParentGene;
        QTableWidgetItem *name = put(r, underGene ? 1 : 0, d->IsGene ? d->GeneName : d->Name);
        name->setIcon(StateIcon(d->IsGene, d->GetUsedState()));
        put(r, 2, SiteNumberText(d->FromSite), right);
        put(r, 3, SiteNumberText(d->ToSite), right);
        put(r, 4, QString::number(std::max(d->NoOfSites(), 0)), right);
        if (nuc) {
            QTableWidgetItem *coding = put(r, 5, QString());
            // State 0 is unchecked, 1 checked, and any other value is shown as partly checked.
            const int state = TGeneDomainList::CodingState(*d);
            coding->setCheckState(state == 0   ? Qt::Unchecked
                                  : state == 1 ? Qt::Checked
                                               : Qt::PartiallyChecked);
            // Only coding domains show a codon start; for genes and other domains the cell stays
            // empty. CodonStart 1 gives "2nd Site".
            if (d->IsDomain() && d->IsCoding)
                put(r, 6, QLatin1String(CodonStartTexts[std::clamp(int(d->CodonStart), 0, 2)]),
                    Qt::AlignCenter);
        }
        // A gene in data other than nucleotides gets no edit text, which matches ClickEditButton()
        // returning early for it.
        if (nuc || d->IsDomain())
            put(r, EditColumn(), QStringLiteral("Edit..."), Qt::AlignCenter);
    }
    const int last = FList.Count();
    // Without DomainMarks the independents appear as unused.
    const bool independentsUsed = FData.DomainMarks && FData.DomainMarks->IndependentSitesUsed;
    put(last, 0, QStringLiteral("Independents"))
        ->setIcon(StateIcon(false, independentsUsed ? 0 : 1));
    put(last, 4, QString::number(FList.IndependentSiteCount()), right);
    FitColumns();
    // Restores the row by number, not by record, and keeps it inside a grid that has shrunk: row 3
    // of 4 becomes row 2 once only 3 rows are left.
    if (selected >= 0)
        g->setCurrentCell(std::min(selected, rows - 1), 0);
    UpdateActions();
}

// Sets each column to its widest text, but never below that of a sample text, so that short names
// don't squeeze the columns. The samples must follow the column order of RefreshGrid().
void TGeneDomainDlg::FitColumns()
{
    QTableWidget *g = GenesDomainsDrawGrid;
    const QFontMetrics fm(g->font());
    QStringList longest{QStringLiteral("Gene/Domain Name"), QStringLiteral("Domain Name"),
                        QStringLiteral("From"), QStringLiteral("To"), QStringLiteral("#Sites")};
    if (FList.IsNucleotide())
        longest << QStringLiteral("Is Coding") << QStringLiteral("Codon Start");
    longest << QStringLiteral("EDITBTN") << QStringLiteral(" ");
    for (int c = 0; c < g->columnCount(); ++c) {
        int width = fm.horizontalAdvance(longest.value(c)) + 16;
        for (int r = 0; r < g->rowCount(); ++r)
            if (const QTableWidgetItem *item = g->item(r, c))
                width = std::max(width, fm.horizontalAdvance(item->text()) +
                                            (item->icon().isNull() ? 12 : 34));
        g->setColumnWidth(c, width);
    }
    g->horizontalHeader()->setStretchLastSection(true);
}

// Follows the current row: adding to a gene needs a gene there, and deleting needs a record, so
// both are off on the independents row.
void TGeneDomainDlg::UpdateActions()
{
    const TDomainInfo *r = RecordAt(SelectedRow());
    AddDomainToGeneAction->setEnabled(r && r->IsGene);
    DeleteAction->setEnabled(r && FList.Count() > 0);
}

void TGeneDomainDlg::ClickIcon(int ARow)
{
    TDomainInfo *r = RecordAt(ARow);
    if (!r) {
        // The independents have no record in the list; their flag lives in DomainMarks, which must
        // be marked dirty by hand here.
        if (ARow == FList.Count() && FData.DomainMarks) {
            FData.DomainMarks->IndependentSitesUsed = !FData.DomainMarks->IndependentSitesUsed;
            FData.DomainMarks->IsDirty = true;
        }
    } else {
        FList.ToggleUsed(*r);
    }
    RefreshGrid();
}

// False when there is no editor, no function to run it, or the user cancels; callers then leave
// the list alone.
bool TGeneDomainDlg::RunEditor()
{
    return PropertiesEditor && ExecPropertiesEditor && ExecPropertiesEditor(*PropertiesEditor);
}

void TGeneDomainDlg::ClickEditButton(int ARow)
{
    TDomainInfo *r = RecordAt(ARow);
    if (!r)
        return;
    try {
        if (r->IsGene) {
            // Gene names can be edited here for nucleotide data only.
            if (!FList.IsNucleotide())
                return;
            QString name = r->GeneName;
            if (AskText &&
                AskText(QStringLiteral("Edit Gene Name"), QStringLiteral("Gene Name"), name))
                FList.RenameGene(*r, name);
        } else if (PropertiesEditor) {
            PropertiesEditor->SetEditingGene(false);
            PropertiesEditor->SetDomain(r);
            if (RunEditor())
                ApplyDomainEdit(*r);
        }
    } catch (const EVexaError &e) {
        ShowMessage(e.message());
    }
    RefreshGrid();
}

void TGeneDomainDlg::ApplyDomainEdit(TDomainInfo &ARecord)
{
    // The editor's values go into a copy of the record, so fields the editor doesn't set keep
    // their present values. FList then gets the record and the new values side by side and makes
    // the change itself.
    TDomainInfo values;
    values.Assign(ARecord);
    if (PropertiesEditor)
        PropertiesEditor->GetDomain(values);
    FList.ApplyDomainEdit(ARecord, values);
}

TDomainInfo *TGeneDomainDlg::AddDomain(std::unique_ptr<TDomainInfo> ARecord)
{
    // Ownership passes to the list; the plain pointer it returns is the one to use from here on.
    TDomainInfo *r = FList.AddDomain(std::move(ARecord));
    RefreshGrid();
    return r;
}

void TGeneDomainDlg::RemoveDomain(TDomainInfo *ARecord)
{
    FList.Delete(ARecord);
    RefreshGrid();
}

void TGeneDomainDlg::AddRecord(bool AGene, bool AInsert)
{
    // New records are refused once every site belongs to a domain, before anything is created.
    if (FList.IndependentSiteCount() == 0) {
        ShowMessage(
            AGene
                ? QStringLiteral("Cannot add a new gene because there are no independent sites")
                : QStringLiteral("Cannot add a new domain because there are no independent sites"));
        return;
    }
    auto record = AGene ? FList.NewGene() : FList.NewDomain(nullptr);
    // Only an insert looks at the selected row, which InsertionIndex() turns into a list position;
    // otherwise -1 is passed.
    const int at = AInsert ? FList.InsertionIndex(SelectedRow()) : -1;
    TDomainInfo *r = FList.InsertDomain(std::move(record), at);
    // The new row has to exist before it can be selected, so the rebuild comes first.
    RefreshGrid();
    SelectRow(FList.IndexOf(r));
}

void TGeneDomainDlg::AddDomainToGene()
{
    TDomainInfo *gene = RecordAt(SelectedRow());
    if (!gene || !gene->IsGene) {
        ShowMessage(QStringLiteral("To add a domain to a gene, please select a gene first"));
        return;
    }
    // The new domain is owned here and is not in the list while the editor runs. When the editor
    // is cancelled or absent, it is freed on return and the list stays unchanged.
    auto domain = FList.NewDomain(gene);
    if (!PropertiesEditor)
        return;
    PropertiesEditor->SetEditingGene(false);
    PropertiesEditor->SetDomain(domain.get());
    if (!RunEditor())
        return;
    // The values must be fetched before the move below, which leaves the local pointer empty.
    PropertiesEditor->GetDomain(*domain);
    TDomainInfo *r = FList.AddDomain(std::move(domain));
    RefreshGrid();
    SelectRow(FList.IndexOf(r));
}

void TGeneDomainDlg::DeleteSelected()
{
    TDomainInfo *r = RecordAt(SelectedRow());
    if (!r)
        return;
    const QString question =
        r->IsGene ? QStringLiteral("Are you sure you want to delete the selected gene (") +
                        r->GeneName + QStringLiteral(")?")
                  : QStringLiteral("Are you sure you want to delete the selected domain (") +
                        r->Name + QStringLiteral(")?");
    // Any answer other than Yes keeps the record. The question names it, so the text is built
    // while the record still exists.
    if (UserQuestions().AskYesNoCaptioned(question, QStringLiteral("Confirm Deletion")) !=
        TQuestionAnswer::Yes)
        return;
    FList.Delete(r);
    RefreshGrid();
}

// Moves every part of the label page to one site, counted from 0. Sites out of range are ignored,
// which also covers a data set without DomainMarks, as its column count is 0.
void TGeneDomainDlg::GoToSite(int ASite)
{
    const int sites = FLabelModel->columnCount();
    // Setting the slider and the table's current cell below emits signals that call this method
    // again; the flag makes those inner calls return at once.
    if (FInGoToSite || ASite < 0 || ASite >= sites)
        return;
    FInGoToSite = true;
    FCurrentSite = ASite;
    GenomeTrackBar->setValue(ASite);
    // Keeps the current row while the column changes; with no current cell the row is -1 and
    // becomes 0.
    const int row = std::max(SeqGrid->currentIndex().row(), 0);
    SeqGrid->setCurrentIndex(FLabelModel->index(row, ASite));
    SeqGrid->scrollTo(FLabelModel->index(row, ASite));
    SiteNumEdit->setText(QStringLiteral("Site #") + QString::number(ASite + 1));
    const TDomainInfo *d = FData.DomainMarks->Items(ASite);
    QString text;
    // A domain in gene "G1" named "Exon" reads "G1(Exon)", one without a gene just "Exon". A site
    // outside any record clears the text.
    if (d && d->IsGene)
        text = d->GeneName;
    else if (d)
        text = d->GeneName.isEmpty() ? d->Name
                                     : d->GeneName + QLatin1Char('(') + d->Name + QLatin1Char(')');
    GeneDomainNameSText->setText(text);
    FInGoToSite = false;
}

// Labels the current site. An underscore is stored as a blank, which stands for no label, and
// characters that aren't valid labels are ignored.
void TGeneDomainDlg::TypeLabel(QChar AChar)
{
    const QChar c = AChar == QLatin1Char('_') ? QLatin1Char(' ') : AChar;
    if (c != QLatin1Char(' ') && !IsValidLabelChar(c))
        return;
    if (!FData.DomainMarks || FCurrentSite < 0 || FCurrentSite >= FData.DomainMarks->NoOfSites())
        return;
    // Typing the label a site already has doesn't mark the data as dirty.
    if (FData.DomainMarks->RawLabel(FCurrentSite) == c.toLatin1())
        return;
    FData.DomainMarks->SetSiteLabel(FCurrentSite, c);
    FData.DomainMarks->IsDirty = true;
    // Repainting is enough, since the model reads labels straight from DomainMarks; a model reset
    // would lose the current cell.
    SeqGrid->viewport()->update();
}

void TGeneDomainDlg::ShowSiteLabelsPage()
{
    // The page change itself moves to the selected record's first site, through the currentChanged
    // handler.
    PageControl1->setCurrentIndex(1);
}

bool TGeneDomainDlg::eventFilter(QObject *AWatched, QEvent *AEvent)
{
    if (AEvent->type() != QEvent::KeyPress)
        return QDialog::eventFilter(AWatched, AEvent);
    auto *key = static_cast<QKeyEvent *>(AEvent);
    if (AWatched == GenesDomainsDrawGrid && key->key() == Qt::Key_Delete) {
        // Brings the action in line with the current row before testing it. The key is consumed
        // even when there is nothing to delete.
        UpdateActions();
        if (DeleteAction->isEnabled())
            DeleteAction->trigger();
        return true;
    }
    if (AWatched == SeqGrid) {
        if (key->key() == Qt::Key_Delete) {
            TypeLabel(QLatin1Char(' '));
            return true;
        }
        const QString text = key->text();
        // Arrow keys carry no text and Enter no printable one, so they still reach the table.
        // Printable characters are consumed even if TypeLabel() rejects them, which keeps the
        // table's own keyboard search from moving the current cell.
        if (text.size() == 1 && text[0].isPrint()) {
            TypeLabel(text[0]);
            return true;
        }
    }
    return QDialog::eventFilter(AWatched, AEvent);
}

// QDialog sends accept, reject and closing the window through done(), so this one check covers
// them all. Returning without the base call keeps the dialog open.
void TGeneDomainDlg::done(int AResult)
{
    if (FList.NothingSelected()) {
        ShowMessage(QStringLiteral("Cannot unselect all data. Please resolve this issue"));
        return;
    }
    QDialog::done(AResult);
}

void TGeneDomainDlg::ShowMessage(const QString &AText)
{
    MessageSink().ShowInformation(windowTitle(), AText);
}
