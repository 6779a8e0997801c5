/*
 * Shows pairwise distances in a table window whose rows and columns are the same taxa, with menus,
 * a toolbar, averages, export and session saving. Actions are created first and then found by
 * object name, by the menus, the toolbar and the handlers alike. A command changes the explorer
 * model and then calls Relayout() or Redraw(), which reset the grid model, refresh the status line
 * and pass the change flags to the main window. Mouse work on the name column, that is ticking
 * taxa and dragging its edge, is done in eventFilter(), while row moves come from the header's
 * signal.
 */
#include "explorers/ui/DistDataExplorer.h"

#include "app/HelpFiles.h"
#include "app/VexaMainState.h"
#include "app/ui/Bd3MenuStyle.h"
#include "datafiles/DataFileReading.h"
#include "datafiles/DataOpenHooks.h"
#include "datamodel/DistPack.h"
#include "datamodel/InputDistData.h"
#include "datamodel/OtuInfo.h"
#include "explorers/DistDataExplorerModel.h"
#include "explorers/SeqExplorerFiles.h"
#include "explorers/ui/ExplorerDialogs.h"
#include "foundation/ErrorMessages.h"
#include "foundation/ExcelWrite.h"
#include "foundation/FileKinds.h"
#include "foundation/PleaseWait.h"
#include "foundation/ProgramFlags.h"
#include "foundation/VexaVersion.h"
#include "foundation/VexaWindowInfo.h"
#include "results/DisplayMatrix.h"
#include "results/DisplayMatrixExport.h"
#include "results/ui/DisplayMatrixDlg.h"
#include "results/ui/DistExportOptionsDlg.h"
#include "results/ui/MatrixWindowHelpers.h"

#include <QAbstractTableModel>
#include <QAction>
#include <QCloseEvent>
#include <QFileInfo>
#include <QFontDialog>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QStatusBar>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolBar>

#include <utility>

namespace {

const QColor Navy(0x00, 0x00, 0x80);
const QColor Grey(0x80, 0x80, 0x80);
// Also enters the width of the name column and the area where a click toggles a taxon, so these
// follow a change of size.
constexpr int CheckImageSize = 16;

QPixmap CheckImage(bool AChecked)
{
    QPixmap image(CheckImageSize, CheckImageSize);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Grey, 1));
    p.setBrush(Qt::white);
    // The half-pixel corners let the one-pixel outline fall on whole pixels, so it stays sharp
    // under antialiasing.
    p.drawRect(QRectF(2.5, 2.5, 11, 11));
    if (AChecked) {
        p.setPen(QPen(Qt::black, 2));
        p.drawPolyline(QPolygonF({QPointF(4.5, 8), QPointF(7, 11), QPointF(12, 4.5)}));
    }
    return image;
}

} // namespace

// Counts, column numbers and the name column; the delegate paints the values.
class TDistGridModel : public QAbstractTableModel
{
public:
    // Both images are drawn once here, since headerData() is asked for them at every repaint of
    // the name column.
    explicit TDistGridModel(TDistDataExplorerModel &AModel)
        : FModel(AModel), FChecked(CheckImage(true)), FUnchecked(CheckImage(false))
    {
    }

    int rowCount(const QModelIndex &AParent = QModelIndex()) const override
    {
        // The table is flat: a valid parent is a cell, and cells have no children.
        return AParent.isValid() ? 0 : FModel.RowCount();
    }
    int columnCount(const QModelIndex &AParent = QModelIndex()) const override
    {
        // One column per row, because both directions list the same taxa.
        return AParent.isValid() ? 0 : FModel.RowCount();
    }
    QVariant data(const QModelIndex &AIndex, int ARole) const override
    {
        if (ARole == Qt::DisplayRole && AIndex.isValid())
            return FModel.CellText(AIndex.row(), AIndex.column());
        return {};
    }
    QVariant headerData(int ASection, Qt::Orientation AOrientation, int ARole) const override
    {
        // Columns are headed by number, counted from 1, while rows carry the name and the check
        // image.
        if (AOrientation == Qt::Horizontal)
            return ARole == Qt::DisplayRole ? QVariant(QString::number(ASection + 1)) : QVariant();
        if (ARole == Qt::DisplayRole)
            return FModel.NameText(ASection);
        if (ARole == Qt::DecorationRole)
            return FModel.IsUsed(ASection) ? FChecked : FUnchecked;
        return {};
    }
    Qt::ItemFlags flags(const QModelIndex &AIndex) const override
    {
        return AIndex.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
    }
    // A full reset, as the number, order and text of the rows may all differ. It also drops the
    // current cell without a currentChanged signal, which is why Relayout() and Redraw() call
    // UpdateStatus() themselves.
    void Changed()
    {
        beginResetModel();
        endResetModel();
    }

private:
    TDistDataExplorerModel &FModel;
    QPixmap FChecked, FUnchecked;
};

namespace {

// Grey text unless both taxa are used, navy behind the focused cell, "n/c" in red.
class TDistCellDelegate : public QStyledItemDelegate
{
public:
    TDistCellDelegate(TDistDataExplorerModel &AModel, QObject *AParent)
        : QStyledItemDelegate(AParent), FModel(AModel)
    {
    }

    // Nothing of the default painting is used, so the background has to be filled here before any
    // text, for empty cells too.
    void paint(QPainter *APainter, const QStyleOptionViewItem &AOption,
               const QModelIndex &AIndex) const override
    {
        const int row = AIndex.row(), col = AIndex.column();
        // A selected cell counts as well, so it stays navy when the keyboard focus goes to another
        // widget.
        const bool focused = AOption.state.testFlag(QStyle::State_HasFocus) ||
                             AOption.state.testFlag(QStyle::State_Selected);
        APainter->fillRect(AOption.rect, focused ? Navy : AOption.palette.color(QPalette::Base));
        const QString text = FModel.CellText(row, col);
        if (text.isEmpty())
            return;
        // Tested before the colours below, so a missing value is red and centred even in the
        // focused cell or for an unused taxon.
        if (FModel.IsMissing(row, col)) {
            APainter->setPen(Qt::red);
            APainter->drawText(AOption.rect, Qt::AlignCenter, text);
            return;
        }
        APainter->setPen(focused                     ? QColor(Qt::white)
                         : FModel.BothUsed(row, col) ? QColor(Qt::black)
                                                     : Grey);
        APainter->drawText(AOption.rect.adjusted(0, 2, 0, 0), Qt::AlignRight | Qt::AlignTop, text);
    }

private:
    TDistDataExplorerModel &FModel;
};

} // namespace

// The data and the state are held by reference and must outlive the window. The order of the steps
// matters: the explorer model comes before the grid model that refers to it, and the actions
// before the menus and the toolbar that look them up.
TV_DistDataExplorer::TV_DistDataExplorer(TD_InputDistdata &AData, TVS_DistDataExplorer &AState,
                                         const QString &ACaption, QWidget *AParent)
    : QMainWindow(AParent), FData(AData), FState(AState)
{
    setObjectName(QStringLiteral("V_DistDataExplorer"));
    setProperty("helpContext", WindowHelpContext);
    setWindowTitle(ACaption.isEmpty()
                       ? WindowCaptionPrefix() + QStringLiteral(": Distance Data Explorer (") +
                             QFileInfo(GetActiveDataFileName()).fileName() + QLatin1Char(')')
                       : ACaption);
    setMinimumSize(396, 345);
    resize(640, 480);
    FModel = std::make_unique<TDistDataExplorerModel>(FData, FState);
    FGridModel = std::make_unique<TDistGridModel>(*FModel);

    DataGrid = new QTableView(this);
    DataGrid->setObjectName(QStringLiteral("DataGrid"));
    DataGrid->setModel(FGridModel.get());
    DataGrid->setItemDelegate(new TDistCellDelegate(*FModel, DataGrid));
    DataGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    DataGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DataGrid->setWordWrap(false);
    DataGrid->setCornerButtonEnabled(false);
    DataGrid->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    DataGrid->horizontalHeader()->setDefaultAlignment(Qt::AlignHCenter | Qt::AlignTop);
    DataGrid->horizontalHeader()->setHighlightSections(false);
    DataGrid->horizontalHeader()->setMinimumSectionSize(1);
    QHeaderView *rows = DataGrid->verticalHeader();
    rows->setSectionResizeMode(QHeaderView::Fixed);
    rows->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    rows->setHighlightSections(false);
    rows->setSectionsMovable(true);
    rows->setMinimumSectionSize(1);
    // A header receives its mouse events in its viewport, so the filter goes there; tracking lets
    // the cursor change near the edge before a button is pressed.
    rows->viewport()->installEventFilter(this);
    rows->viewport()->setMouseTracking(true);
    // The signal gives the logical index, then the old and new visual positions. RowMoved() undoes
    // the header's move each time, so positions equal row numbers and the first argument isn't
    // needed.
    connect(rows, &QHeaderView::sectionMoved, this,
            [this](int, int AFrom, int ATo) { RowMoved(AFrom, ATo); });
    setCentralWidget(DataGrid);

    FStatus = new QLabel(this);
    FStatus->setObjectName(QStringLiteral("StatusBar"));
    statusBar()->addWidget(FStatus, 1);

    CreateActions();
    CreateMenus();
    CreateToolbar();
    // Connected after setModel(), which gives the view a new selection model.
    connect(DataGrid->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { UpdateStatus(); });
    connect(DataGrid, &QTableView::clicked, this, [this] {
        if (QMenu *open = menuBar()->activeAction() ? menuBar()->activeAction()->menu() : nullptr)
            open->hide();
    });

    // The defaults for the steps that need a dialog or another window. Their callers test each one
    // before the call, so an empty function leaves out its step.
    AskExportOptions = [this](const QString &AEntry, int APrecision, QStringList &AReply) {
        return TDistExportOptionsDlg::Ask(this, AEntry, false, APrecision, AReply);
    };
    AskSessionFileName = [this] { return AskDataSessionFileName(this, FSessionFolder, QString()); };
    ChooseWorkbookFile = [this](std::uint8_t AKind) {
        return ChooseWorkbookExportFile(this, AKind);
    };
    OpenDocument = [](const QString &AFile) { OpenDocumentFile(AFile); };
    OpenStringsInTextEditor = [](const QStringList &ALines, const QString &ATitle) {
        ShowStringsInTextEditor(ALines, ATitle);
    };
    OpenHelpTopic = [](const QString &ATopic) {
        if (!ShowContextHelp(ATopic))
            ShowWarningMessage(
                QStringLiteral("The help window of VEXA is not open, so help cannot be shown."));
    };

    // FInTray records that the opening was announced, so that the destructor announces the closing
    // just in that case.
    if (!IsPrototyper) {
        NotifyWindowOpened(this);
        FInTray = true;
    }
}

TV_DistDataExplorer::~TV_DistDataExplorer()
{
    if (FInTray)
        NotifyWindowClosed(this);
    // The grid's model refers to the data: let the view go first. Its name
    // column tells this window nothing while it is taken apart.
    QTableView *grid = std::exchange(DataGrid, nullptr);
    grid->verticalHeader()->viewport()->removeEventFilter(this);
    delete grid;
}

// The object name is the key that Action() searches for, so it must be unique in this window.
// Without a positive help context no property is set, and F1 on the item falls back to the
// window's own topic.
QAction *TV_DistDataExplorer::AddAction(const char *AName, const QString &ACaption,
                                        int AHelpContext, bool ACheckable)
{
    auto *action = new QAction(ACaption, this);
    action->setObjectName(QLatin1String(AName));
    action->setCheckable(ACheckable);
    if (AHelpContext > 0)
        action->setProperty("helpContext", AHelpContext);
    return action;
}

// Returns null for an unknown name, and callers use the result unchecked: a name changed in
// CreateActions() has to be changed in the menu and toolbar lists and in the handlers too.
QAction *TV_DistDataExplorer::Action(const QString &AName) const
{
    return findChild<QAction *>(AName, Qt::FindDirectChildrenOnly);
}

// Shows an EVexaError as a message and returns normally, so the caller can't tell from here
// whether the command succeeded. Other exceptions pass through.
void TV_DistDataExplorer::RunCommand(const std::function<void()> &ACommand)
{
    try {
        ACommand();
    } catch (const EVexaError &E) {
        MessageSink().ShowError(QStringLiteral("Oh no! An error has occurred: ") + E.message(),
                                E.helpContext());
    }
}

void TV_DistDataExplorer::CreateActions()
{
    // Wraps the handler in RunCommand(), so that an error raised by a menu or toolbar command ends
    // in a message.
    const auto on = [this](QAction *AAction, std::function<void()> AHandler) {
        connect(AAction, &QAction::triggered, this, [this, AHandler] { RunCommand(AHandler); });
        return AAction;
    };
    on(AddAction("FileSelectEditTaxaGroupsItem", QStringLiteral("Select && Edit Taxa/Gps"), 3012),
       [this] {
           // No editor, or an editor that returns false, leaves everything as it is. Otherwise the
           // dirty mark is cleared after the changes have been taken over.
           if (!EditTaxaGroups || !EditTaxaGroups())
               return;
           ApplyDataInfoChanges();
           if (FData.OtuInfos)
               FData.OtuInfos->IsDirty = false;
       });
    on(AddAction("SaveSession", QStringLiteral("Save Session"), 0), [this] { SaveSessionClick(); });
    on(AddAction("SaveToFileItem", QStringLiteral("&Export/Print Distances"), 3539),
       [this] { FileSaveToFileItemClick(); });
    on(AddAction("FileQuitViewerItem", QStringLiteral("&Quit Viewer"), 3539), [this] { close(); });
    on(AddAction("DispSelTaxaItem", QStringLiteral("&Show only Selected Taxa"), 3540, true),
       [this] {
           // Qt flips a checkable action before it emits triggered, so isChecked() already gives
           // the new state.
           FModel->SetShowOnlySelected(Action(QStringLiteral("DispSelTaxaItem"))->isChecked());
           Relayout();
       });
    const struct
    {
        const char *Name, *Caption;
        int How;
    } sorts[] = {{"DispAsInInputFileItem", "&Input Data Order", 0},
                 {"DispSortAlphaItem", "&By Name", 1},
                 {"DispSortGpItem", "By &Group Name", 2}};
    for (const auto &s : sorts) {
        // Copied for the lambda, which runs long after the loop and its table have gone.
        const int how = s.How;
        on(AddAction(s.Name, QLatin1String(s.Caption), 3540), [this, how] {
            FModel->Sort(how);
            Redraw();
        });
    }
    on(AddAction("DispGpNamesItem", QStringLiteral("Show &Group Names"), 3540, true), [this] {
        FModel->SetShowGroupNames(Action(QStringLiteral("DispGpNamesItem"))->isChecked());
        // Group names are part of the row headings, so the column is fitted again; Redraw() alone
        // leaves the widths untouched.
        UpdateNameColumnWidth();
        Redraw();
    });
    on(AddAction("DispChangeFontItem", QStringLiteral("Change &Font"), 3540),
       [this] { ChangeFontClick(); });
    on(AddAction("AvgAllItem", QStringLiteral("&Overall"), 3541), [this] { AvgAllItemClick(); });
    on(AddAction("WithinGpsAvgItem", QStringLiteral("&Within Groups"), 3541),
       [this] { ShowInputDistanceAverages(gdWithinGroupMean); });
    on(AddAction("BetweenGpsAvgItem", QStringLiteral("Between Groups"), 3541),
       [this] { ShowInputDistanceAverages(gdBetweenGroupMean); });
    on(AddAction("NetBetweenGpsAvgItem", QStringLiteral("&Net Between Groups"), 3541),
       [this] { ShowInputDistanceAverages(gdNetGroupMean); });
    on(AddAction("MenuItem2", QStringLiteral("&Contents"), 0),
       [this] { FormHelp(WindowHelpContext); });

    // Triggers the menu item instead of repeating its handler. A disabled item ignores this, and
    // Initialize() enables or disables the two together.
    on(AddAction("EditTaxaGroupsSBtn", QStringLiteral("Taxa/Groups"), 3012),
       [this] { Action(QStringLiteral("FileSelectEditTaxaGroupsItem"))->trigger(); });
    on(AddAction("DecPrecisionSBtn", QStringLiteral("Fewer decimals"), 0),
       [this] { DecPrecisionClick(); });
    on(AddAction("IncPrecisionSBtn", QStringLiteral("More decimals"), 0),
       [this] { IncPrecisionClick(); });
    on(AddAction("ExportDataSBtn", QStringLiteral("Export"), 0),
       [this] { FileSaveToFileItemClick(); });
    const struct
    {
        const char *Name, *Hint, *Entry, *Icon;
    } exports[] = {
        {"ExportXLTBtn", "Export data in Excel format", "Excel Workbook (.xls all versions)",
         "XLS"},
        {"ExportCSVTBtn", "Export data as Comma Seperated Values", "CSV (Comma Separated Values)",
         "CSV"},
        {"ExportVEXATBtn", "Export data in VEXA format", "VEXA", "VX"},
        {"ExportTextTBtn", "Export data as plain text", "Text", "TXT"},
    };
    for (const auto &e : exports) {
        // The entry is the format preselected in the export options, and the lambda keeps its own
        // copy of it.
        const QString entry = QLatin1String(e.Entry);
        QAction *a = on(AddAction(e.Name, QLatin1String(e.Hint), 0),
                        [this, entry] { FileSaveToFileItemClick(entry); });
        a->setToolTip(QLatin1String(e.Hint));
        // The colour follows the first letters: "XLS" is green, "VX" is navy, and "CSV" and "TXT"
        // are dark grey.
        a->setIcon(ToolbarTextIcon(QLatin1String(e.Icon),
                                   e.Icon[0] == 'X' && e.Icon[1] == 'L' ? QColor(0x1D, 0x6F, 0x42)
                                   : e.Icon[0] == 'V'                   ? Navy
                                                      : QColor(0x40, 0x40, 0x40)));
    }
    Action(QStringLiteral("EditTaxaGroupsSBtn"))
        ->setIcon(ToolbarTextIcon(QStringLiteral("T/G"), Navy));
    Action(QStringLiteral("DecPrecisionSBtn"))
        ->setIcon(ToolbarTextIcon(QStringLiteral(".0\u2212"), Qt::black));
    Action(QStringLiteral("IncPrecisionSBtn"))
        ->setIcon(ToolbarTextIcon(QStringLiteral(".00+"), Qt::black));
    Action(QStringLiteral("ExportDataSBtn"))
        ->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
}

void TV_DistDataExplorer::CreateMenus()
{
    QMenuBar *bar = menuBar();
    const auto menu = [&](const char *AName, const char *ACaption, int AHelpContext) {
        QMenu *m = bar->addMenu(QLatin1String(ACaption));
        m->setObjectName(QLatin1String(AName));
        if (AHelpContext > 0)
            m->setProperty("helpContext", AHelpContext);
        // An open menu takes the keyboard, so F1 goes to the menu and not to keyPressEvent(); the
        // filter picks it up there.
        m->installEventFilter(this);
        return m;
    };
    // An empty name stands for a separator; the toolbar list follows the same convention.
    const auto add = [this](QMenu *AMenu, std::initializer_list<const char *> ANames) {
        for (const char *name : ANames) {
            if (!*name)
                AMenu->addSeparator();
            else
                AMenu->addAction(Action(QLatin1String(name)));
        }
    };
    QMenu *file = menu("FileMenu", "&File", 3539);
    add(file, {"FileSelectEditTaxaGroupsItem", "", "SaveSession", "SaveToFileItem", "",
               "FileQuitViewerItem"});
    QMenu *display = menu("DisplayMenu", "&Display", 3540);
    add(display, {"DispSelTaxaItem"});
    QMenu *sort = display->addMenu(QStringLiteral("&Sort Taxa"));
    sort->setObjectName(QStringLiteral("SortTaxaSubmenu"));
    // The submenu needs its own filter, since keys pressed while it is open don't pass through the
    // filter of its parent menu.
    sort->installEventFilter(this);
    add(sort, {"DispAsInInputFileItem", "DispSortAlphaItem", "DispSortGpItem"});
    add(display, {"", "DispGpNamesItem", "", "DispChangeFontItem"});
    QMenu *average = menu("AverageMenu", "&Average", 3541);
    add(average,
        {"AvgAllItem", "", "WithinGpsAvgItem", "BetweenGpsAvgItem", "NetBetweenGpsAvgItem"});
    QMenu *help = menu("HelpMenu", "&Help", 0);
    add(help, {"MenuItem2"});
    ApplyMenuStyle(bar);
}

void TV_DistDataExplorer::CreateToolbar()
{
    MainToolBar = addToolBar(QStringLiteral("Main"));
    MainToolBar->setObjectName(QStringLiteral("MainToolBar"));
    MainToolBar->setMovable(false);
    MainToolBar->setIconSize(QSize(28, 20));
    for (const char *name :
         {"EditTaxaGroupsSBtn", "", "DecPrecisionSBtn", "IncPrecisionSBtn", "", "ExportDataSBtn",
          "ExportXLTBtn", "ExportCSVTBtn", "ExportVEXATBtn", "ExportTextTBtn"}) {
        if (!*name)
            MainToolBar->addSeparator();
        else
            MainToolBar->addAction(Action(QLatin1String(name)));
    }
}

// Brings the window to its starting state. EditTaxaGroups has to be assigned before this call,
// because the edit commands are enabled here according to whether it is set.
void TV_DistDataExplorer::Initialize()
{
    try {
        FModel->SetPrecision(TDistDataExplorerModel::DefaultPrecision);
        // setChecked() doesn't emit triggered, so the handlers don't run and the matching state
        // fields are set by hand below.
        Action(QStringLiteral("DispSelTaxaItem"))->setChecked(false);
        Action(QStringLiteral("DispGpNamesItem"))->setChecked(true);
        FState.ShowOnlySelected = false;
        FState.DispGroupNames = true;
        FData.UpdateDispTaxaList();
        const QFontMetrics m(DataGrid->font());
        DataGrid->verticalHeader()->setDefaultSectionSize(m.height() + 4);
        // Four capital W plus 2 pixels is the starting width: with a W of 11 pixels that makes 46.
        // Relayout() widens it if the largest distance needs more.
        DataGrid->horizontalHeader()->setDefaultSectionSize(
            4 * m.horizontalAdvance(QLatin1Char('W')) + 2);
        // The width of the digits before the decimal point: a largest distance of 12.7 is cut to
        // 12, which gives two digits.
        FState.IntegerPartWidth =
            QFontMetrics(DataGrid->font()).horizontalAdvance(QLatin1Char('0')) *
            std::max(1, int(QString::number(qint64(FData.MaxDistance)).size()));
        for (const char *name : {"DispGpNamesItem", "DispSortGpItem", "AvgAllItem"})
            Action(QLatin1String(name))->setVisible(true);
        Action(QStringLiteral("AvgAllItem"))->setEnabled(true);
        // Without a taxa/groups editor in the program there is nothing to open.
        for (const char *name : {"FileSelectEditTaxaGroupsItem", "EditTaxaGroupsSBtn"})
            Action(QLatin1String(name))->setEnabled(bool(EditTaxaGroups));
        Relayout();
        UpdatePrecisionButtons();
    } catch (const EVexaError &E) {
        // Rethrown with the class name added to the message and the help context kept, so the
        // caller must be ready for an EVexaError.
        throw EVexaError(E.message() + QStringLiteral(" in ") +
                             QLatin1String(metaObject()->className()) +
                             QStringLiteral(" initialization function."),
                         E.helpContext());
    }
}

void TV_DistDataExplorer::ApplyDataInfoChanges()
{
    // When the model reports false there is nothing to lay out again, and the current cell
    // survives.
    if (!FModel->ApplyDataInfoChanges())
        return;
    Relayout();
}

// ---- IDistDataExplorer -------------------------------------------------------------

bool TV_DistDataExplorer::IsItemChecked(TDistExplorerItem AItem) const
{
    return Action(AItem == TDistExplorerItem::DispSelTaxaItem ? QStringLiteral("DispSelTaxaItem")
                                                              : QStringLiteral("DispGpNamesItem"))
        ->isChecked();
}

void TV_DistDataExplorer::ClickItem(TDistExplorerItem AItem)
{
    QAction *item =
        Action(AItem == TDistExplorerItem::DispSelTaxaItem ? QStringLiteral("DispSelTaxaItem")
                                                           : QStringLiteral("DispGpNamesItem"));
    // Behaves like a click by the user: the check mark flips and the handler runs, which
    // setChecked() wouldn't do.
    item->trigger();
}

QString TV_DistDataExplorer::GridFontDescription() const
{
    return DataGrid->font().toString();
}

void TV_DistDataExplorer::SetGridFont(const QString &AFontDescription)
{
    QFont font = DataGrid->font();
    // A description that can't be read changes nothing. An empty one goes on with the present font
    // and just refreshes the sizes.
    if (!AFontDescription.isEmpty() && !font.fromString(AFontDescription))
        return;
    DataGrid->setFont(font);
    DataGrid->verticalHeader()->setFont(font);
    DataGrid->horizontalHeader()->setFont(font);
    const QFontMetrics m(font);
    DataGrid->verticalHeader()->setDefaultSectionSize(m.height() + 4);
    // Set directly, so a smaller font can narrow the columns; the call below then widens them
    // again if the values need it.
    DataGrid->horizontalHeader()->setDefaultSectionSize(4 * m.horizontalAdvance(QLatin1Char('W')) +
                                                        2);
    UpdateValueColumnWidth(false);
    UpdateNameColumnWidth();
    FState.FontDescription = font.toString();
    Redraw();
}

// ---- Layout and drawing ----------------------------------------------------------------

void TV_DistDataExplorer::Relayout()
{
    // For changes that can affect which taxa are shown or used: unlike Redraw(), this also fits
    // both column widths.
    FGridModel->Changed();
    UpdateNameColumnWidth();
    UpdateValueColumnWidth(false);
    UpdateStatus();
    PublishChangeFlags();
}

void TV_DistDataExplorer::Redraw()
{
    FGridModel->Changed();
    // Redraw() keeps the widths, so a caller whose change affects them has to update them first.
    DataGrid->viewport()->update();
    UpdateStatus();
    PublishChangeFlags();
}

void TV_DistDataExplorer::PublishChangeFlags()
{
    // The main window offers a data session for these when the data closes.
    if (!FModel->DataSubsetChanged && !FModel->ViewChanged)
        return;
    // The cast gives null when there is no main window or it is of another type, and the flags are
    // then not passed on.
    if (auto *main = dynamic_cast<TVexaMainState *>(DataOpenHooks().MainWindow))
        main->SetExplorerChangeFlags(FModel->DataSubsetChanged, FModel->ViewChanged);
}

// Fits the name column to its longest text. The widest name and the widest group name are found
// separately, so their sum is enough for any pairing of the two. This replaces a width the user
// has dragged.
void TV_DistDataExplorer::UpdateNameColumnWidth()
{
    const QFontMetrics m(DataGrid->verticalHeader()->font());
    const bool groups = FModel->ShowGroupNames();
    int names = 0, groupNames = 0;
    const TAllOtuInfo &taxa = *FData.OtuInfos;
    for (int i = 0; i < taxa.NoOfOtus(); ++i) {
        const TOtuInfo *o = taxa.Otu(i);
        // Unused taxa don't count, so a long name that isn't in use may be cut off.
        if (!o->IsUsed)
            continue;
        names = std::max(names, m.horizontalAdvance(o->Name));
        groupNames = std::max(groupNames, m.horizontalAdvance(o->GroupName));
    }
    // Room for the row number, measured on the highest one: 25 rows reserve the width of "25. ".
    if (groups)
        names += m.horizontalAdvance(QString::number(FModel->RowCount()) + QStringLiteral(". "));
    int width = names + CheckImageSize + 4;
    if (groups)
        width += groupNames + m.horizontalAdvance(QStringLiteral(" { }"));
    // The header's own margins around the image and the text.
    width += 2 * DataGrid->style()->pixelMetric(QStyle::PM_HeaderMargin) + 8;
    DataGrid->verticalHeader()->setFixedWidth(width);
}

void TV_DistDataExplorer::UpdateValueColumnWidth(bool AReset)
{
    QHeaderView *cols = DataGrid->horizontalHeader();
    // The code below can only widen, so a reset starts from a small width and lets the columns
    // shrink to what is needed.
    if (AReset)
        cols->setDefaultSectionSize(15);
    // The widest value is that of the largest distance; columns only widen.
    const QFontMetrics m(DataGrid->font());
    const int p = FModel->Precision();
    // A largest distance of 1.5 at precision 3 is measured as "1.500" with two spaces; at
    // precision 0 the fraction is dropped, leaving "1". The text "n/c" sets the lower limit.
    const QString widest = (p == 0 ? QString::number(qint64(FData.MaxDistance))
                                   : QString::number(FData.MaxDistance, 'f', p)) +
                           QStringLiteral("  ");
    const int needed =
        std::max(m.horizontalAdvance(widest), m.horizontalAdvance(QStringLiteral("n/c"))) + 10;
    if (needed > cols->defaultSectionSize())
        cols->setDefaultSectionSize(needed);
}

void TV_DistDataExplorer::UpdatePrecisionButtons()
{
    // Each button is switched off at its end of the range, from 0 to MaxPrecision.
    const int p = FModel->Precision();
    Action(QStringLiteral("DecPrecisionSBtn"))->setEnabled(p > 0);
    Action(QStringLiteral("IncPrecisionSBtn"))
        ->setEnabled(p < TDistDataExplorerModel::MaxPrecision);
}

void TV_DistDataExplorer::UpdateStatus()
{
    const QModelIndex current = DataGrid->currentIndex();
    // After a model reset there is no current cell, and the line is then cleared. The range checks
    // keep PairText() from being asked for a row or column the model doesn't have.
    if (!current.isValid() || current.row() >= FModel->RowCount() ||
        current.column() >= FModel->RowCount()) {
        FStatus->clear();
        return;
    }
    FStatus->setText(FModel->PairText(current.row(), current.column()));
}

QString TV_DistDataExplorer::StatusText() const
{
    return FStatus->text();
}

bool TV_DistDataExplorer::DataSubsetChanged() const
{
    return FModel->DataSubsetChanged;
}

bool TV_DistDataExplorer::ViewChanged() const
{
    return FModel->ViewChanged;
}

// ---- Commands --------------------------------------------------------------------------

void TV_DistDataExplorer::DecPrecisionClick()
{
    if (!FModel->DecPrecision())
        return;
    // Fewer decimals need less room, and without the reset the columns would keep their old width.
    UpdateValueColumnWidth(true);
    UpdatePrecisionButtons();
    Redraw();
}

void TV_DistDataExplorer::IncPrecisionClick()
{
    if (!FModel->IncPrecision())
        return;
    // More decimals can only need more room, so no reset is required.
    UpdateValueColumnWidth(false);
    UpdatePrecisionButtons();
    Redraw();
}

void TV_DistDataExplorer::ToggleTaxon(int ARow)
{
    QString message;
    // On refusal the model may give a reason, which is shown; an empty message means nothing is
    // said.
    if (!FModel->ToggleUsed(ARow, message)) {
        if (!message.isEmpty())
            MessageSink().ShowInformation(windowTitle(), message);
        return;
    }
    // A full layout, because the width of the name column is measured on the used taxa.
    Relayout();
}

void TV_DistDataExplorer::ChangeFontClick()
{
    FModel->ViewChanged = true;
    bool ok = false;
    const QFont font = QFontDialog::getFont(&ok, DataGrid->font(), this);
    if (ok)
        SetGridFont(font.toString());
}

void TV_DistDataExplorer::AvgAllItemClick()
{
    MessageSink().ShowInformation(windowTitle(), FModel->OverallMeanText());
}

TDisplayMatrixDlg *TV_DistDataExplorer::ShowInputDistanceAverages(int AKind)
{
    std::unique_ptr<TD_DisplayMatrix> matrix = FModel->NewGroupAveragesMatrix(AKind);
    // When the model returns no matrix, no window is opened and the caller gets null.
    if (!matrix)
        return nullptr;
    auto *window = new TDisplayMatrixDlg;
    // Ownership of the matrix passes to the new window, which has no parent and so isn't tied to
    // this one.
    window->SetDisplayMatrix(std::move(matrix));
    window->SetVisualSettings(std::make_unique<TVS_DisplayMatrix>());
    window->Action(QStringLiteral("ShowCaptionAction"))->setVisible(false);
    ApplyMenuStyle(window->menuBar());
    // Titled first: the first showing fits the window to its title as well.
    window->setWindowTitle(TDistDataExplorerModel::AveragesCaption(AKind));
    window->show();
    return window;
}

// Two routes lead to ExportDistancesCallback(): the options page, which answers after this method
// has returned, and the dialog, which answers before it goes on. Both start from the same format
// entry and the present precision.
void TV_DistDataExplorer::FileSaveToFileItemClick(const QString &AFormatEntry)
{
    // The options page answers later; without the browser the dialog asks at once.
    if (IHtmlOptionsPages *pages = HtmlOptionsPages()) {
        pages->OpenOptionsPage(
            DistExportPageRequest(DistExportPresetScript(DistExportFormatEntry(AFormatEntry), false,
                                                         DistExportPrecision(FModel->Precision()))),
            this, [this](const QStringList &AReply) { ExportDistancesCallback(AReply); });
        return;
    }
    QStringList reply;
    // A missing or declined dialog ends the export without a message.
    if (!AskExportOptions || !AskExportOptions(DistExportFormatEntry(AFormatEntry),
                                               DistExportPrecision(FModel->Precision()), reply))
        return;
    ExportDistancesCallback(reply);
}

void TV_DistDataExplorer::ExportDistancesCallback(const QStringList &AReply)
{
    // Guarded here because the options page calls this outside any menu command. When it comes
    // from one, this inner guard reports the error first, so there is still a single message.
    RunCommand([&] {
        std::unique_ptr<TDistExportOptions> options = FModel->ExportOptionsFromReply(AReply);
        // Remembered after the reply has been turned into options, so a reply that raises an error
        // there isn't kept.
        RememberDistExportReply(AReply);
        // The export's table is made afresh and has no title of its own.
        options->Title = GetActiveDataTitle();
        const int kind = options->OutputFormat;
        // Workbook kinds need a file name before the export and are opened as a document
        // afterwards; the other kinds are shown as lines in the text editor.
        const bool workbook = kind == ofkXlsx || kind == ofkXls || kind == ofkOds;
        if (workbook) {
            options->FileName =
                ChooseWorkbookFile ? ChooseWorkbookFile(std::uint8_t(kind)) : QString();
            // No name chosen means the export is dropped; this leaves the lambda before any table
            // is built.
            if (options->FileName.isEmpty())
                return;
        }
        const std::unique_ptr<TD_DisplayMatrix> table = FModel->NewExportMatrix();
        const QStringList lines = table->ExportData(*options);
        if (workbook) {
            if (OpenDocument)
                OpenDocument(
                    TExcelWrite::FileNameForKind(options->FileName, TOutputFileKind(kind)));
        } else if (OpenStringsInTextEditor) {
            OpenStringsInTextEditor(lines, QStringLiteral("Distance Data"));
        }
    });
}

bool TV_DistDataExplorer::SaveSessionClick()
{
    QString name = AskSessionFileName ? AskSessionFileName() : QString();
    if (name.isEmpty())
        return false;
    name = SeqExplorerFiles::WithSessionExtension(name);
    // Kept even if the saving fails, so that the next file dialog starts in the folder chosen
    // last.
    FSessionFolder = QFileInfo(name).absolutePath();
    TPleaseWait wait(this);
    wait.SetCaption(QStringLiteral("Saving Distance Data Session File"));
    wait.SetAction(QStringLiteral("Please Wait .... "));
    wait.Show();
    bool saved = false;
    // RunCommand() absorbs the error after showing it, so "saved" is set behind the call that may
    // throw and is the sign of success. The wait window is hidden in both cases.
    RunCommand([&] {
        FData.SaveSession(name, GetActiveDataTitle());
        saved = true;
    });
    wait.Hide();
    // The session holds the changes: closing the data need not offer them again.
    if (saved)
        if (auto *main = dynamic_cast<TVexaMainState *>(DataOpenHooks().MainWindow))
            main->SetExplorerChangeFlags(false, false);
    return saved;
}

void TV_DistDataExplorer::RowMoved(int AFrom, int ATo)
{
    // The header only showed the move; the taxa list keeps the order.
    QHeaderView *rows = DataGrid->verticalHeader();
    {
        // Moving the section back would emit sectionMoved again and re-enter this method. Dragging
        // row 5 to 2 arrives as (5, 2): the header returns 2 to 5, then the model moves the taxon,
        // so header positions and model rows stay equal.
        const QSignalBlocker blocker(rows);
        rows->moveSection(ATo, AFrom);
    }
    FModel->MoveRow(AFrom, ATo);
    Redraw();
}

// ---- Events ------------------------------------------------------------------------------

void TV_DistDataExplorer::showEvent(QShowEvent *AEvent)
{
    QMainWindow::showEvent(AEvent);
    FState.FontDescription = DataGrid->font().toString();
    // Fitted on the first showing alone, so a width set by dragging survives hiding and showing
    // the window again.
    if (!FState.IsActivated) {
        FState.IsActivated = true;
        UpdateNameColumnWidth();
    }
}

void TV_DistDataExplorer::closeEvent(QCloseEvent *AEvent)
{
    // The window lives as long as its data set; closing only hides it.
    AEvent->accept();
}

void TV_DistDataExplorer::FormHelp(int AHelpContext)
{
    if (!OpenHelpTopic)
        return;
    // A context of 0 or less, or one without a topic, falls back to the topic of the window.
    QString topic = AHelpContext > 0 ? MapHelpContextToTopic(AHelpContext).trimmed() : QString();
    if (topic.isEmpty())
        topic = MapHelpContextToTopic(WindowHelpContext).trimmed();
    OpenHelpTopic(topic);
}

void TV_DistDataExplorer::keyPressEvent(QKeyEvent *AEvent)
{
    if (AEvent->key() == Qt::Key_F1) {
        FormHelp(WindowHelpContext);
        return;
    }
    QMainWindow::keyPressEvent(AEvent);
}

// Serves two kinds of watched object: menus, for F1, and the viewport of the name column, for its
// mouse events. Returning true keeps an event from the watched widget, so its own handling of a
// click or a drag doesn't run.
bool TV_DistDataExplorer::eventFilter(QObject *AWatched, QEvent *AEvent)
{
    if (AEvent->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent *>(AEvent)->key() == Qt::Key_F1) {
        if (auto *menu = qobject_cast<QMenu *>(AWatched)) {
            const QAction *active = menu->activeAction();
            // The highlighted item comes before the menu; if the one asked has no help context,
            // the window's own is used.
            const QVariant context =
                active ? active->property("helpContext") : menu->property("helpContext");
            FormHelp(context.isValid() ? context.toInt() : WindowHelpContext);
            return true;
        }
    }
    // DataGrid is null while the destructor removes the grid.
    QHeaderView *rows = DataGrid ? DataGrid->verticalHeader() : nullptr;
    if (!rows || AWatched != rows->viewport())
        return QMainWindow::eventFilter(AWatched, AEvent);
    // The cast holds for mouse events alone, so this may be called just in the mouse cases below.
    const auto pos = [AEvent] { return static_cast<QMouseEvent *>(AEvent)->position().toPoint(); };
    switch (AEvent->type()) {
    case QEvent::MouseButtonPress:
        // The cursor state left by the last move decides: a press near the edge starts a width
        // drag and is withheld from the header, which would otherwise act on the row.
        if (FSplitCursor) {
            FState.IsDragging = true;
            return true;
        }
        break;
    case QEvent::MouseMove: {
        const int px = pos().x();
        // Positions of 15 or less are ignored, so the column can't be dragged out of sight.
        if (FState.IsDragging && px > 15)
            rows->setFixedWidth(px);
        // At a width of 120 the edge can be caught from 116 to 124.
        const bool nearEdge = std::abs(px - rows->width()) <= 4;
        FSplitCursor = nearEdge || FState.IsDragging;
        rows->viewport()->setCursor(FSplitCursor ? Qt::SplitHCursor : Qt::ArrowCursor);
        // Rows can't be moved while the split cursor shows, so one drag never does both.
        rows->setSectionsMovable(!FSplitCursor);
        if (FState.IsDragging)
            return true;
        break;
    }
    case QEvent::MouseButtonRelease: {
        if (FState.IsDragging) {
            FState.IsDragging = false;
            // The new width counts as a change of the view, and the main window is told once, at
            // the end of the drag.
            FModel->ViewChanged = true;
            PublishChangeFlags();
            return true;
        }
        auto *mouse = static_cast<QMouseEvent *>(AEvent);
        // Below the last row this is -1, which the test further down excludes.
        const int row = rows->logicalIndexAt(pos());
        // The check image sits at the left of the name, inside the header's margin.
        const int imageRight =
            DataGrid->style()->pixelMetric(QStyle::PM_HeaderMargin) + CheckImageSize + 2;
        if (mouse->button() == Qt::LeftButton && row >= 0 && pos().x() <= imageRight) {
            ToggleTaxon(row);
            return true;
        }
        DataGrid->viewport()->update();
        break;
    }
    default:
        break;
    }
    return QMainWindow::eventFilter(AWatched, AEvent);
}
