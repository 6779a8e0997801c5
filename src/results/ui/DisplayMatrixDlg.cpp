/*
 * Shows a result matrix, distances or test values, in a grid window with commands for layout,
 * precision, sorting, averages, captions and export. The data object holds the values and the row
 * order, and the visual settings hold precision, column width and status lines; the grid's model
 * and delegate only ask the window, which reads both. Most commands change one of these two and
 * then call Repaint, after UpdateColumnWidths where texts change length. The first showing with
 * data sets the window up through FormActivate, so data and any prepared settings should be in
 * place before show().
 */
#include "results/ui/DisplayMatrixDlg.h"

#include "datafiles/DataFileReading.h"
#include "datafiles/DataOpenHooks.h"
#include "datamodel/InputDistData.h"
#include "foundation/ErrorMessages.h"
#include "foundation/ExcelWrite.h"
#include "foundation/FileKinds.h"
#include "foundation/UserQuestions.h"
#include "foundation/VexaFormat.h"
#include "foundation/VexaVersion.h"
#include "foundation/VexaWindowInfo.h"
#include "foundation/ui/MessageDialogs.h"
#include "foundation/ui/SaveFileDialog.h"
#include "foundation/ui/WindowTitles.h"
#include "results/DisplayMatrix.h"
#include "results/DisplayMatrixExport.h"
#include "results/LegendGenerator.h"
#include "results/ui/DistExportOptionsDlg.h"
#include "results/ui/MatrixWindowHelpers.h"

#include <QAbstractTableModel>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFontDialog>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QStatusBar>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTextBrowser>
#include <QToolBar>
#include <QVBoxLayout>

#include <cmath>
#include <utility>

bool TDisplayMatrixDlg::ShowPairNamesDefault = false;
// Shared by the windows of this class while the program runs: closeEvent stores the user's choice
// and FormActivate applies it to the next window whose data has groups.
bool TDisplayMatrixDlg::ShowGroupNamesDefault = false;

// The grid's model: counts and header texts only; the delegate paints the cells.
class TDisplayMatrixModel : public QAbstractTableModel
{
public:
    // The model keeps only a reference, so the window must outlive it; the window owns it through
    // FModel.
    explicit TDisplayMatrixModel(TDisplayMatrixDlg &AWindow) : FWindow(AWindow) {}

    // A valid parent means a child level, which a table does not have, so the answer there is 0.
    // It is also 0 while the window has no data object, which lets the grid be built before the
    // data arrives.
    int rowCount(const QModelIndex &AParent = QModelIndex()) const override
    {
        return AParent.isValid() || !FWindow.DisplayMatrix() ? 0
                                                             : FWindow.DisplayMatrix()->NoOfRows();
    }
    int columnCount(const QModelIndex &AParent = QModelIndex()) const override
    {
        return AParent.isValid() || !FWindow.DisplayMatrix() ? 0
                                                             : FWindow.DisplayMatrix()->NoOfCols();
    }
    // Model indexes count from 0 and the window's cells from 1, so the top left cell is
    // CellText(1, 1). The delegate does not read this text; it asks CellText itself and gets the
    // same answer.
    QVariant data(const QModelIndex &AIndex, int ARole) const override
    {
        if (ARole == Qt::DisplayRole && AIndex.isValid())
            return FWindow.CellText(AIndex.row() + 1, AIndex.column() + 1);
        return {};
    }
    QVariant headerData(int ASection, Qt::Orientation AOrientation, int ARole) const override
    {
        if (ARole != Qt::DisplayRole || !FWindow.DisplayMatrix())
            return {};
        // The two directions count differently: RowHeaderText takes rows from 1, while
        // GetColumnCaption takes the column from 0.
        if (AOrientation == Qt::Vertical)
            return FWindow.RowHeaderText(ASection + 1);
        return FWindow.DisplayMatrix()->GetColumnCaption(ASection);
    }
    Qt::ItemFlags flags(const QModelIndex &AIndex) const override
    {
        return AIndex.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
    }
    // A full reset makes the view read the counts again. It also clears the current cell and the
    // selection, so UpdateStatusForCurrentCell does nothing until a new cell is chosen.
    void Changed()
    {
        beginResetModel();
        endResetModel();
    }

private:
    TDisplayMatrixDlg &FWindow;
};

namespace {

const QColor Navy(0x00, 0x00, 0x80);
const QColor TestYellow(0xFF, 0xFF, 0x00);
const QColor TestSilver(0xC0, 0xC0, 0xC0);
const QColor InvalidRed(0xFF, 0x00, 0x00);
const QColor InvalidSelectedBlue(0x00, 0x00, 0xFF);

// Paints the value cells after the window's rules, straight from the data object.
class TMatrixCellDelegate : public QStyledItemDelegate
{
public:
    TMatrixCellDelegate(TDisplayMatrixDlg &AWindow, QObject *AParent)
        : QStyledItemDelegate(AParent), FWindow(AWindow)
    {
    }

    void paint(QPainter *APainter, const QStyleOptionViewItem &AOption,
               const QModelIndex &AIndex) const override
    {
        // The data object is fetched at each paint and not kept, because SetDisplayMatrix can
        // replace it while the delegate lives on.
        const TD_DisplayMatrix *data = FWindow.DisplayMatrix();
        if (!data)
            return;
        const int row = AIndex.row() + 1, col = AIndex.column() + 1;
        const bool selected = AOption.state.testFlag(QStyle::State_Selected);
        const bool focused = AOption.state.testFlag(QStyle::State_HasFocus);
        const QRect r = AOption.rect;
        const QPalette &pal = AOption.palette;
        // The text comes from CellText, so the rules for blank cells are kept in one place. An
        // empty text leaves the cell as plain background, whatever value lies behind it.
        const QString text = FWindow.CellText(row, col);
        const TD_DisplayMatrix::TCell cell = data->GetValue(row, col);
        QColor back = selected ? pal.color(QPalette::Highlight) : pal.color(QPalette::Base);
        QColor fore = Qt::black;
        if (!text.isEmpty()) {
            // Only test results get this colouring, and only values whose size is at most 0.05:
            // 0.03 turns yellow, -0.03 silver, 0.2 stays plain. The signed value is used here,
            // while CellText may drop the sign, so silver can be the one visible hint that a value
            // is negative.
            if (data->FIsTest && !cell.Invalid && std::fabs(cell.Value) <= 0.05 && !selected &&
                !cell.IsStdErr)
                back = cell.Value >= 0 ? TestYellow : TestSilver;
            // White only on the highlight: the current cell need not be selected, and keeps its
            // background.
            if (selected)
                fore = Qt::white;
            else if (cell.IsStdErr)
                fore = Navy;
            // This comes last so that it overrides the colours chosen above. An invalid cell stays
            // recognisable when selected, as blue instead of the usual highlight.
            if (cell.Invalid) {
                back = selected ? InvalidSelectedBlue : InvalidRed;
                fore = Qt::white;
            }
        }
        APainter->fillRect(r, back);
        if (!text.isEmpty()) {
            APainter->setPen(fore);
            if (cell.Invalid)
                APainter->drawText(r, Qt::AlignCenter, text);
            else
                APainter->drawText(r.adjusted(0, 0, -2, 0), Qt::AlignRight | Qt::AlignVCenter,
                                   text);
        }
        // The dotted frame marks the current cell even when it is not selected. drawRect paints
        // one pixel beyond the given width and height, hence the -1, which keeps the line inside
        // the cell.
        if (focused) {
            APainter->setPen(QPen(pal.color(QPalette::Text), 1, Qt::DotLine));
            APainter->drawRect(r.adjusted(0, 0, -1, -1));
        }
    }

private:
    TDisplayMatrixDlg &FWindow;
};

// The toolbar's pictures, drawn here: a triangle for each layout, short
// texts for the other commands.
QIcon TriangleIcon(bool ALowerLeft)
{
    QPixmap pixmap(20, 20);
    // A new pixmap has undefined content, so it is cleared before anything is drawn on it.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::darkGray, 1));
    painter.drawRect(2, 2, 15, 15);
    const QPolygon triangle = ALowerLeft ? QPolygon({QPoint(3, 4), QPoint(3, 17), QPoint(16, 17)})
                                         : QPolygon({QPoint(4, 3), QPoint(17, 3), QPoint(17, 16)});
    painter.setBrush(Navy);
    painter.setPen(Qt::NoPen);
    painter.drawPolygon(triangle);
    return QIcon(pixmap);
}

} // namespace

// ---- Creation -------------------------------------------------------------------

TDisplayMatrixDlg::TDisplayMatrixDlg(QWidget *AParent) : QMainWindow(AParent)
{
    setObjectName(QStringLiteral("TDisplayMatrixDlg"));
    // Closing the window deletes it, so it has to be created with new, and pointers to it end with
    // the close.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(WindowCaptionPrefix() + QStringLiteral(": Distance Explorer"));
    resize(623, 449);
    setMinimumSize(375, 203);

    // The model has no Qt parent; the window owns it. The destructor therefore has to remove the
    // grid before this member goes.
    FModel = std::make_unique<TDisplayMatrixModel>(*this);
    auto *panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("Panel1"));
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    DataGrid = new QTableView(panel);
    DataGrid->setObjectName(QStringLiteral("DataGrid"));
    DataGrid->setModel(FModel.get());
    // The delegate is a child of the grid and is deleted with it.
    DataGrid->setItemDelegate(new TMatrixCellDelegate(*this, DataGrid));
    DataGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    DataGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DataGrid->setWordWrap(false);
    DataGrid->setCornerButtonEnabled(false);
    DataGrid->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    DataGrid->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    DataGrid->horizontalHeader()->setHighlightSections(false);
    QHeaderView *rows = DataGrid->verticalHeader();
    rows->setSectionResizeMode(QHeaderView::Fixed);
    rows->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    rows->setHighlightSections(false);
    // Dragging a row's name moves the row. The header reports the move through sectionMoved, and
    // RowMoved carries it over to the data object.
    rows->setSectionsMovable(true);
    // Mouse events of a scrolling widget arrive at its viewport, so the filter goes there and not
    // on the header itself.
    rows->viewport()->installEventFilter(this);
    // Without tracking, move events come only while a button is down, and eventFilter could not
    // show the split cursor before the user presses.
    rows->viewport()->setMouseTracking(true);
    // Row height is the font's height plus 6 pixels, so 16 gives 22. FormActivate uses the same
    // number to work out the height of the whole table, and the font command must renew it.
    FDefaultRowHeight = DataGrid->fontMetrics().height() + 6;
    rows->setMinimumSectionSize(1);
    rows->setDefaultSectionSize(FDefaultRowHeight);
    // The logical index is ignored and only the old and new positions are passed on. RowMoved puts
    // the header back each time, so logical and visual rows stay the same.
    connect(rows, &QHeaderView::sectionMoved, this,
            [this](int, int AFrom, int ATo) { RowMoved(AFrom, ATo); });
    layout->addWidget(DataGrid);
    setCentralWidget(panel);

    FStatus[0] = new QLabel(QStringLiteral("dOrSE"), this);
    FStatus[0]->setObjectName(QStringLiteral("StatusPanel0"));
    FStatus[0]->setMinimumWidth(50);
    FStatus[1] = new QLabel(QStringLiteral("Other"), this);
    statusBar()->addWidget(FStatus[0]);
    statusBar()->addWidget(FStatus[1], 1);

    BuildActions();
    BuildMenus();
    // This has to come after setModel, which gives the view a new selection model; a connection
    // made to an earlier one would no longer report anything.
    connect(DataGrid->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { UpdateStatusForCurrentCell(); });

    // The dialogs and openers are kept as replaceable functions, so a caller can put its own in
    // place of these defaults after construction.
    AskExportOptions = [this](const QString &AEntry, bool AErrors, int APrecision,
                              QStringList &AReply) {
        return TDistExportOptionsDlg::Ask(this, AEntry, AErrors, APrecision, AReply);
    };
    OpenStringsInTextEditor = [this](const QStringList &ALines, const QString &ATitle) {
        DefaultOpenStrings(ALines, ATitle);
    };
    OpenDocument = [](const QString &AFile) { OpenDocumentFile(AFile); };
    ChooseWorkbookFile = [this](std::uint8_t AKind) {
        return ChooseWorkbookExportFile(this, AKind);
    };
    ShowCaptionHtml = [](const QString &AHtml) {
        auto *browser = new QTextBrowser;
        // The caption window has no parent and nobody keeps its pointer, so it has to delete
        // itself on closing. It can stay open after this window is gone.
        browser->setAttribute(Qt::WA_DeleteOnClose);
        browser->setWindowTitle(WindowCaptionPrefix() + QStringLiteral(": Caption"));
        browser->setHtml(AHtml);
        browser->resize(640, 480);
        browser->show();
    };
}

TDisplayMatrixDlg::~TDisplayMatrixDlg()
{
    // Sent before anything is taken apart, while the window's members can still be used.
    NotifyWindowClosed(this);
    // The grid's model refers to the data object: let the view go first. Its
    // name column tells this window nothing while it is taken apart.
    QTableView *grid = std::exchange(DataGrid, nullptr);
    // Removing the filter and clearing DataGrid work together: eventFilter also checks DataGrid
    // for null, so a late event finds no half-destroyed header.
    grid->verticalHeader()->viewport()->removeEventFilter(this);
    // Left to Qt, the grid would go with the window's other children, after the members it reads
    // from. Deleting a child takes it off its parent's list, so it is not deleted a second time.
    delete grid;
}

// Makes an action owned by the window, with its name as the object name by which Action() finds it
// later. Without a hint the tooltip is the caption without its mnemonic sign: "&Text" gives
// "Text".
QAction *TDisplayMatrixDlg::NewAction(const QString &AName, const QString &ACaption,
                                      const QString &AHint)
{
    auto *action = new QAction(ACaption, this);
    action->setObjectName(AName);
    action->setToolTip(AHint.isEmpty() ? QString(ACaption).remove(QLatin1Char('&')) : AHint);
    action->setStatusTip(AHint);
    return action;
}

// Creates the toolbar's commands first, then their icons, then the toolbar in its visible order.
// BuildMenus makes separate actions for the same commands, so a checked state present in both,
// such as the pair names, must be kept equal by the handlers.
void TDisplayMatrixDlg::BuildActions()
{
    QAction *lowerLeft = NewAction(QStringLiteral("LowerLeftAction"), QStringLiteral("Lower left"),
                                   QStringLiteral("Distances in lower left"));
    QAction *upperRight =
        NewAction(QStringLiteral("UpperRightAction"), QStringLiteral("Upper right"),
                  QStringLiteral("Distances in upper right"));
    lowerLeft->setCheckable(true);
    upperRight->setCheckable(true);
    // The triggered signal comes from the user's click and not from setChecked, so handlers and
    // FormActivate can set the check marks freely without calling themselves again.
    connect(lowerLeft, &QAction::triggered, this, [this] { FormatSBtnClick(true); });
    connect(upperRight, &QAction::triggered, this, [this] { FormatSBtnClick(false); });
    QAction *pairNames =
        NewAction(QStringLiteral("ShowPairNamesAction"), QStringLiteral("Pair names"),
                  QStringLiteral("Show pair of taxa names"));
    pairNames->setCheckable(true);
    connect(pairNames, &QAction::triggered, this, [this] { ShowPairNameItemClick(); });
    QAction *inc =
        NewAction(QStringLiteral("IncPrecisionAction"), QStringLiteral("&Increment Precision"),
                  QStringLiteral("Increment the precision of distances"));
    connect(inc, &QAction::triggered, this, [this] { IncPrecisionBtnClick(); });
    QAction *dec =
        NewAction(QStringLiteral("DecPrecisionAction"), QStringLiteral("&Decrement Precision"),
                  QStringLiteral("Decrease the precision of distances"));
    connect(dec, &QAction::triggered, this, [this] { DecPrecisionBtnClick(); });
    QAction *exportData = NewAction(QStringLiteral("ExportDataAction"), QStringLiteral("Export"),
                                    QStringLiteral("Export distances to a file"));
    connect(exportData, &QAction::triggered, this, [this] { SaveToFileItemClick(); });
    const struct
    {
        const char *Name, *Caption, *Hint, *Entry;
    } exports[] = {
        {"ExportExcelAction", "&Excel", "Export distances to an Excel file",
         "Excel Workbook (.xls all versions)"},
        {"ExportToCsvAction", "&CSV (comma separated values)", "Export distances to a CSV file",
         "CSV (Comma Separated Values)"},
        {"ExportToVexaAction", "&VEXA", "Export distances to a VEXA file", "VEXA"},
        {"ExportTextAction", "&Text", "Export distances to a text file", "Text"},
    };
    // The entry is the text that selects the format in the options dialog; DistExportFormatEntry
    // receives it through SaveToFileItemClick.
    for (const auto &e : exports) {
        QAction *a =
            NewAction(QLatin1String(e.Name), QLatin1String(e.Caption), QLatin1String(e.Hint));
        const QString entry = QLatin1String(e.Entry);
        // The entry is captured by value, because the loop's variable is gone by the time the
        // action is triggered.
        connect(a, &QAction::triggered, this, [this, entry] { SaveToFileItemClick(entry); });
    }
    QAction *caption =
        NewAction(QStringLiteral("ShowCaptionAction"), QStringLiteral("&Show Caption"),
                  QStringLiteral("Show the caption of the analysis"));
    connect(caption, &QAction::triggered, this, [this] { miGenerateCaptionClick(); });

    lowerLeft->setIcon(TriangleIcon(true));
    upperRight->setIcon(TriangleIcon(false));
    pairNames->setIcon(ToolbarTextIcon(QStringLiteral("A-B"), Navy));
    dec->setIcon(ToolbarTextIcon(QStringLiteral(".0\u2212"), Qt::black));
    inc->setIcon(ToolbarTextIcon(QStringLiteral(".00+"), Qt::black));
    exportData->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
    Action(QStringLiteral("ExportExcelAction"))
        ->setIcon(ToolbarTextIcon(QStringLiteral("XLS"), QColor(0x1D, 0x6F, 0x42)));
    Action(QStringLiteral("ExportToCsvAction"))
        ->setIcon(ToolbarTextIcon(QStringLiteral("CSV"), QColor(0x40, 0x40, 0x40)));
    Action(QStringLiteral("ExportToVexaAction"))
        ->setIcon(ToolbarTextIcon(QStringLiteral("VX"), Navy));
    Action(QStringLiteral("ExportTextAction"))
        ->setIcon(ToolbarTextIcon(QStringLiteral("TXT"), QColor(0x40, 0x40, 0x40)));
    caption->setIcon(style()->standardIcon(QStyle::SP_FileDialogInfoView));

    MainToolBar = addToolBar(QStringLiteral("Main"));
    MainToolBar->setIconSize(QSize(28, 20));
    MainToolBar->setObjectName(QStringLiteral("MainToolBar"));
    MainToolBar->setMovable(false);
    MainToolBar->addAction(lowerLeft);
    MainToolBar->addAction(upperRight);
    MainToolBar->addAction(pairNames);
    MainToolBar->addSeparator();
    MainToolBar->addAction(dec);
    MainToolBar->addAction(inc);
    QAction *sep = MainToolBar->addSeparator();
    // The separator needs a name because SetExportFormats hides it together with the general
    // export button.
    sep->setObjectName(QStringLiteral("ExportSeparator"));
    MainToolBar->addAction(exportData);
    MainToolBar->addSeparator();
    for (const char *name :
         {"ExportExcelAction", "ExportToCsvAction", "ExportToVexaAction", "ExportTextAction"})
        MainToolBar->addAction(Action(QLatin1String(name)));
    MainToolBar->addAction(caption);
}

// Builds the menu bar. Items belong to their menu, yet Action() and Menu() still find them, since
// findChild also searches deeper levels. Object names must therefore be unique within the window,
// toolbar actions included.
void TDisplayMatrixDlg::BuildMenus()
{
    QMenuBar *bar = menuBar();
    const auto menu = [&](const QString &AName, const QString &ACaption) {
        QMenu *m = bar->addMenu(ACaption);
        m->setObjectName(AName);
        return m;
    };
    const auto item = [&](QMenu *AMenu, const QString &AName, const QString &ACaption,
                          auto AHandler) {
        QAction *a = AMenu->addAction(ACaption);
        a->setObjectName(AName);
        connect(a, &QAction::triggered, this, AHandler);
        return a;
    };
    QMenu *file = menu(QStringLiteral("FileMenu"), QStringLiteral("&File"));
    item(file, QStringLiteral("ShowTitleItem"), QStringLiteral("Show Input Data &Title"),
         [this] { ShowTitleItemClick(); });
    item(file, QStringLiteral("ShowDescriptionItem"), QStringLiteral("Show Analysis &Description"),
         [this] { ShowDescriptionItemClick(); });
    file->addSeparator()->setObjectName(QStringLiteral("N1"));
    item(file, QStringLiteral("SaveToFileItem"), QStringLiteral("&Export/Print Distances. . ."),
         [this] { SaveToFileItemClick(); });
    file->addSeparator();
    item(file, QStringLiteral("ShowListofInvalidDistancesItem"),
         QStringLiteral("Show Invalid Distance Pairs List"),
         [this] { ShowListofInvalidDistancesItemClick(); });
    file->addSeparator();
    // Quitting goes through close(), so closeEvent stores the display choices and the window
    // deletes itself afterwards.
    item(file, QStringLiteral("QuitItem"), QStringLiteral("&Quit Viewer"), [this] { close(); });

    QMenu *display = menu(QStringLiteral("DisplayMenu"), QStringLiteral("&Display"));
    QAction *pair = item(display, QStringLiteral("ShowPairNameItem"),
                         QStringLiteral("Show &Pair Name"), [this] { ShowPairNameItemClick(); });
    pair->setCheckable(true);
    pair->setChecked(ShowPairNamesDefault);
    display->addSeparator();
    QMenu *sort = display->addMenu(QStringLiteral("&Sort Taxa"));
    sort->setObjectName(QStringLiteral("SortSeqItem"));
    item(sort, QStringLiteral("SortOriginalItem"), QStringLiteral("&Original"),
         [this] { SortItemClick(0); });
    item(sort, QStringLiteral("SortByNameItem"), QStringLiteral("&By Name"),
         [this] { SortItemClick(1); });
    item(sort, QStringLiteral("SortGpItem"), QStringLiteral("By &Group Name"),
         [this] { SortItemClick(2); });
    display->addSeparator();
    QAction *names = item(display, QStringLiteral("ShowTaxaNamesItem"),
                          QStringLiteral("Show Names"), [this] { ShowTaxaNamesItemClick(); });
    names->setCheckable(true);
    QAction *groups = item(display, QStringLiteral("ShowGpNamesItem"),
                           QStringLiteral("Show &Group Names"), [this] { ShowGpNamesItemClick(); });
    groups->setCheckable(true);
    // RowHeaderText reads these two items for each row, so it uses kept pointers instead of
    // searching the child objects by name each time.
    FShowTaxaNamesItem = names;
    FShowGpNamesItem = groups;
    display->addSeparator();
    item(display, QStringLiteral("FontItem"), QStringLiteral("Change &Font"), [this] {
        bool ok = false;
        const QFont font = QFontDialog::getFont(&ok, DataGrid->font(), this);
        if (!ok)
            return;
        // The grid and both headers need the font separately. Row height, name column and value
        // columns all depend on it, so each is worked out again before the repaint.
        DataGrid->setFont(font);
        DataGrid->verticalHeader()->setFont(font);
        DataGrid->horizontalHeader()->setFont(font);
        FDefaultRowHeight = QFontMetrics(font).height() + 6;
        DataGrid->verticalHeader()->setDefaultSectionSize(FDefaultRowHeight);
        UpdateColumnWidths(true, true);
        Repaint();
    });

    QMenu *average = menu(QStringLiteral("AverageMenu"), QStringLiteral("&Average"));
    item(average, QStringLiteral("AvgAllItem"), QStringLiteral("&Overall"),
         [this] { AvgAllItemClick(); });
    average->addSeparator()->setObjectName(QStringLiteral("N2"));
    for (const auto &[name, caption] : {std::pair{"WithinGpsAvgItem", "&Within Groups"},
                                        std::pair{"BetweenGpsAvgItem", "Between Groups"},
                                        std::pair{"NetBetweenGpsAvgItem", "&Net Between Groups"}}) {
        QAction *a = average->addAction(QLatin1String(caption));
        a->setObjectName(QLatin1String(name));
        // The item's caption is what tells GpsAvgItemClick which mean to compute. Changing the
        // words of a caption means changing the match there as well.
        connect(a, &QAction::triggered, this, [this, a] { GpsAvgItemClick(a->text()); });
    }

    QAction *captionItem = bar->addAction(QStringLiteral("Caption"));
    captionItem->setObjectName(QStringLiteral("miGenerateCaption"));
    connect(captionItem, &QAction::triggered, this, [this] { miGenerateCaptionClick(); });
    QMenu *help = menu(QStringLiteral("HelpMenu"), QStringLiteral("&Help"));
    item(help, QStringLiteral("MenuItem1"), QStringLiteral("&Contents"),
         [this] { emit helpRequested(HelpContext, QString()); });
    Action(QStringLiteral("MenuItem1"))->setShortcut(QKeySequence::HelpContents);
    // The window's own context names no page of the help; its File menu's page
    // describes the window.
    connect(this, &TDisplayMatrixDlg::helpRequested, this, [](int AContext, const QString &) {
        OpenHelpContext(AContext == HelpContext ? FileMenuHelpContext : AContext);
    });
}

// Finds an action or a named separator by its object name, and gives null for an unknown name.
// Most callers use the result unchecked, so renaming an action means renaming it in each of them.
QAction *TDisplayMatrixDlg::Action(const QString &AObjectName) const
{
    return findChild<QAction *>(AObjectName);
}

QMenu *TDisplayMatrixDlg::Menu(const QString &AObjectName) const
{
    return findChild<QMenu *>(AObjectName);
}

QString TDisplayMatrixDlg::StatusText(int APanel) const
{
    return APanel >= 0 && APanel < 2 ? FStatus[APanel]->text() : QString();
}

void TDisplayMatrixDlg::SetStatusText(int APanel, const QString &AText)
{
    // The text is also stored in the visual settings, as far as they have a line for the panel, so
    // the settings carry the status texts with them. APanel must be 0 or 1, as there are two
    // labels.
    if (FVisualSettings && APanel < FVisualSettings->FStatusLines.size())
        FVisualSettings->FStatusLines[APanel] = AText;
    FStatus[APanel]->setText(AText);
}

// Takes ownership of the data and frees the previous object. Data and settings may be set in
// either order: whichever comes second connects them, here or in SetVisualSettings. The data
// object gets a plain pointer, so the settings stay the window's property.
void TDisplayMatrixDlg::SetDisplayMatrix(std::unique_ptr<TD_DisplayMatrix> AData)
{
    FDisplayMatrix = std::move(AData);
    if (FDisplayMatrix && FVisualSettings)
        FDisplayMatrix->SetVisualSettings(FVisualSettings.get());
    FModel->Changed();
}

void TDisplayMatrixDlg::SetVisualSettings(std::unique_ptr<TVS_DisplayMatrix> ASettings)
{
    FVisualSettings = std::move(ASettings);
    if (FDisplayMatrix)
        FDisplayMatrix->SetVisualSettings(FVisualSettings.get());
}

// Replaces the general export command with one button per allowed format. The flags add up: 1 for
// VEXA, 2 for CSV, 4 for Excel and 8 for text, so 5 leaves VEXA and Excel. FormActivate may still
// hide VEXA on the first showing.
void TDisplayMatrixDlg::SetExportFormats(int AFlags)
{
    FExportFlags = AFlags;
    Action(QStringLiteral("ExportDataAction"))->setVisible(false);
    findChild<QAction *>(QStringLiteral("SaveToFileItem"))->setVisible(false);
    findChild<QAction *>(QStringLiteral("ExportSeparator"))->setVisible(false);
    Action(QStringLiteral("ExportToVexaAction"))->setVisible(AFlags & 1);
    Action(QStringLiteral("ExportToCsvAction"))->setVisible(AFlags & 2);
    Action(QStringLiteral("ExportExcelAction"))->setVisible(AFlags & 4);
    Action(QStringLiteral("ExportTextAction"))->setVisible(AFlags & 8);
}

// ---- First showing ------------------------------------------------------------------

void TDisplayMatrixDlg::showEvent(QShowEvent *AEvent)
{
    // Two results of one kind on one data file are told apart by a number.
    if (!AEvent->spontaneous())
        setWindowTitle(DistinctWindowTitle(*this, windowTitle()));
    // A spontaneous show event comes from the window system, for example when a minimised window
    // returns. Such events leave the title and the precision alone, so the user's settings survive
    // minimising.
    QMainWindow::showEvent(AEvent);
    // The code below and FormActivate write into the settings, so a window shown without any gets
    // fresh ones here.
    if (!FVisualSettings)
        SetVisualSettings(std::make_unique<TVS_DisplayMatrix>());
    // Each showing starts from three decimals; the first one then takes the
    // precision the values need.
    if (!AEvent->spontaneous()) {
        FVisualSettings->FPrecision = ShownAgainPrecision;
        UpdatePrecisionActions();
    }
    // The mark is stored in the settings, not in the window: settings handed over with FActivated
    // already set skip the first setup and keep their name column width. Without data the mark
    // stays unset, so a later showing with data can still do the setup.
    if (!FVisualSettings->FActivated && FDisplayMatrix) {
        FVisualSettings->FActivated = true;
        FormActivate();
    } else if (!AEvent->spontaneous() && FDisplayMatrix) {
        UpdateColumnWidths(false, true);
        Repaint();
    }
    // Runs at the end, when title, widths and precision are settled; the destructor sends the
    // matching notice of closing.
    NotifyWindowOpened(this);
}

// Picks enough decimals for the smallest value to show its leading digits. Each power of ten below
// 1 adds one decimal: 2.5 gives 2, 0.5 gives 3, 0.05 gives 4 because it passes 0.01 but not 0.1.
// The comparison is strict, so exactly 0.1 also gives 4. Zero and negative values pass no limit
// and get the maximum.
int TDisplayMatrixDlg::ChooseInitialPrecision(double AMinValue)
{
    if (AMinValue >= 1)
        return 2;
    const double limits[] = {0.1, 0.01, 0.001, 1e-4, 1e-5, 1e-6, 1e-7, 1e-8};
    for (int k = 0; k < 8; ++k)
        if (AMinValue > limits[k])
            return 3 + k;
    // Anything smaller: the most decimals the window shows.
    return TVS_DisplayMatrix::MaxPrecision;
}

// Fits the actions, texts and window size to the kind of data, once per settings object. Both the
// data and the settings must exist; showEvent sees to that. The order matters: visibility and
// check marks decide the row texts, precision decides the value widths, and the final size is
// computed from both.
void TDisplayMatrixDlg::FormActivate()
{
    TD_DisplayMatrix &d = *FDisplayMatrix;
    const TDistType kind = d.FDistType;
    const bool meanKind = d.IsMeanKind();
    const bool groups = d.HasGroups();
    QAction *vexa = Action(QStringLiteral("ExportToVexaAction"));
    // VEXA export is hidden for within-group and overall means, and for pairwise or between-group
    // data with fewer than 3 taxa or groups. The action is only hidden here and never shown, so a
    // format left out by SetExportFormats stays out.
    if ((kind == gdPairwise && d.NoOfTaxa() < 3) || kind == gdWithinGroupMean ||
        kind == gdOverallMean ||
        ((kind == gdBetweenGroupMean || kind == gdNetGroupMean) && d.NoOfGroups() < 3))
        vexa->setVisible(false);
    Action(QStringLiteral("ShowGpNamesItem"))->setChecked(true);
    Action(QStringLiteral("ShowTaxaNamesItem"))->setChecked(true);
    Action(QStringLiteral("ShowPairNameItem"))->setChecked(true);
    Action(QStringLiteral("ShowPairNamesAction"))->setChecked(true);
    // Means have no pair of taxa per cell and no two triangles. Disabling the pair name item also
    // stops ShowCellPosition from looking up a column number as a taxon.
    if (meanKind)
        for (const char *name :
             {"ShowPairNameItem", "ShowPairNamesAction", "LowerLeftAction", "UpperRightAction"})
            Action(QLatin1String(name))->setEnabled(false);
    // Averages make sense only for a pairwise distance matrix with more than two taxa; test
    // results have none.
    Menu(QStringLiteral("AverageMenu"))
        ->menuAction()
        ->setVisible(kind == gdPairwise && d.NoOfTaxa() > 2 && !d.FIsTest);
    if (d.FIsTest) {
        Action(QStringLiteral("LowerLeftAction"))
            ->setToolTip(d.FValueCaption + QStringLiteral(" in lower left"));
        Action(QStringLiteral("UpperRightAction"))
            ->setToolTip(d.FValueCaption + QStringLiteral(" in upper right"));
    }
    Action(QStringLiteral("ShowGpNamesItem"))->setVisible(groups);
    Action(QStringLiteral("SortGpItem"))->setVisible(groups);
    Action(QStringLiteral("LowerLeftAction"))->setChecked(true);
    Action(QStringLiteral("UpperRightAction"))->setChecked(false);
    // setChecked above does not run the click handler, so the data object has to be told the
    // layout separately to agree with the buttons.
    d.SetIsDataLowerLeft(true);
    // This replaces the precision showEvent has just set, and must come before UpdateColumnWidths,
    // which counts the decimals.
    FVisualSettings->FPrecision = ChooseInitialPrecision(d.MinValue());
    UpdatePrecisionActions();
    Action(QStringLiteral("AvgAllItem"))->setEnabled(kind == gdPairwise);
    const bool groupAverages = kind == gdPairwise && groups;
    for (const char *name : {"WithinGpsAvgItem", "BetweenGpsAvgItem", "NetBetweenGpsAvgItem", "N2"})
        Action(QLatin1String(name))->setVisible(groupAverages);
    // Only data with groups takes the remembered choice. It must be set before the widths are
    // computed, because the name column is measured with the group names in it.
    if (groups)
        Action(QStringLiteral("ShowGpNamesItem"))->setChecked(ShowGroupNamesDefault);
    // No cell is current yet, so the second panel shows just the method until the user picks one.
    SetStatusText(1, d.FMethodName);
    UpdateColumnWidths(true, true);
    FModel->Changed();

    // Shrink the window to the table when all of it fits.
    const QSize screen = this->screen() ? this->screen()->availableSize() : QSize(1400, 1000);
    // The full size of the table is its header, all rows or columns and the frame on both sides.
    // The column width used below is the one UpdateColumnWidths has just set.
    const int tableHeight = DataGrid->horizontalHeader()->sizeHint().height() +
                            d.NoOfRows() * FDefaultRowHeight + 2 * DataGrid->frameWidth();
    const int tableWidth = DataGrid->verticalHeader()->width() +
                           d.NoOfCols() * DataGrid->horizontalHeader()->defaultSectionSize() +
                           2 * DataGrid->frameWidth();
    int h = height(), w = width();
    // The window's height minus the grid's is what bars and borders take up; the table's height is
    // added to that. With a window of 449, a grid of 380 and a table of 200, the result is 269.
    if (tableHeight < DataGrid->height())
        h = height() - DataGrid->height() + tableHeight;
    if (tableWidth < DataGrid->width())
        w = width() - DataGrid->width() + tableWidth;
    // Not narrower than the title as the window manager shows it, with the program's name and its
    // buttons.
    const QString shownTitle =
        windowTitle() + QStringLiteral(" \u2014 ") + QGuiApplication::applicationDisplayName();
    w = std::max(w, fontMetrics().horizontalAdvance(shownTitle) + 150);
    // The result is kept between the window's minimum size and the free area of the screen.
    resize(std::clamp(w, minimumWidth(), screen.width()),
           std::clamp(h, minimumHeight(), screen.height()));
}

// ---- Cell texts and widths -------------------------------------------------------

QString TDisplayMatrixDlg::CellText(int ARow, int ACol) const
{
    if (!FDisplayMatrix || !FVisualSettings)
        return QString();
    const TD_DisplayMatrix &d = *FDisplayMatrix;
    if (d.IsMatrixKind()) {
        // In a matrix the diagonal pairs a taxon with itself and stays blank. Without standard
        // errors the unused triangle is blank too: in the lower left layout (3,1) shows a value
        // and (1,3) does not. With standard errors both triangles are filled.
        if (ARow == ACol)
            return QString();
        if (d.NoStdErr() && (d.isDataLowerLeft() ? ACol >= ARow : ARow >= ACol))
            return QString();
    }
    const TD_DisplayMatrix::TCell cell = d.GetValue(ARow, ACol);
    // The mark for invalid cells comes before the test on the value, so such a cell shows "n/c"
    // whatever number it holds.
    if (cell.Invalid)
        return QStringLiteral("n/c");
    if (cell.Value <= DisplayMatrixInvalidValue)
        return QString();
    double value = cell.Value;
    // Test values lose their sign here unless negative ones are allowed: -0.034 reads 0.034. The
    // delegate still colours by the signed value.
    if (d.FIsTest && !d.FNegativeAllowed)
        value = std::fabs(value);
    const int precision = FVisualSettings->FPrecision;
    const QString number = precision > 0 ? FloatToStrFixed(value, precision + 4, precision)
                                         : QString::number(RoundHalfToEven(value));
    return number + QLatin1Char(' ');
}

// Builds the row's label from its number and, as the two items are checked, the name and group:
// "3. A {G}", "3. A" or "3. G". With both off only "3. " remains. ARow counts from 1, the data
// object's names from 0.
QString TDisplayMatrixDlg::RowHeaderText(int ARow) const
{
    if (!FDisplayMatrix)
        return QString();
    QString text = QString::number(ARow) + QStringLiteral(". ");
    const bool names = FShowTaxaNamesItem->isChecked();
    // A hidden item still keeps its check mark, and FormActivate checks it even for data without
    // groups, so visibility has to be tested as well.
    const bool groups = FShowGpNamesItem->isChecked() && FShowGpNamesItem->isVisible();
    const QString name = FDisplayMatrix->GetRowName(ARow - 1);
    const QString group = FDisplayMatrix->GetGroupOfRow(ARow - 1);
    if (names && groups) {
        text += name;
        if (!group.isEmpty())
            text += QStringLiteral(" {") + group + QLatin1Char('}');
    } else if (names) {
        text += name;
    } else if (groups) {
        text += group;
    }
    return text;
}

// Either width can be renewed alone: precision changes affect only the values, name choices only
// the row labels. The name column's width is applied on each call, so a width stored in the
// settings takes effect as well.
void TDisplayMatrixDlg::UpdateColumnWidths(bool ANameColumn, bool AValueColumns)
{
    if (!FDisplayMatrix || !FVisualSettings)
        return;
    const QFontMetrics metrics(DataGrid->font());
    if (AValueColumns) {
        const QString integerPart = QString::number(std::floor(FDisplayMatrix->MaxValue()), 'f', 0);
        // Width is counted in zeros: the decimals, one for the point, the digits of the largest
        // value's whole part and 6 spare. With 3 decimals and a maximum of 12.4 that is 3 + 1 + 2
        // + 6 = 12 zeros.
        const int width = metrics.horizontalAdvance(QLatin1Char('0')) *
                          (FVisualSettings->FPrecision + 1 + int(integerPart.size()) + 6);
        DataGrid->horizontalHeader()->setMinimumSectionSize(1);
        DataGrid->horizontalHeader()->setDefaultSectionSize(width);
    }
    if (ANameColumn) {
        // Longest texts first; a text of n characters is at most n widest
        // characters wide, so the search stops once no shorter one can win.
        const QFontMetrics headerMetrics(DataGrid->verticalHeader()->font());
        std::vector<std::pair<int, QString>> texts;
        texts.reserve(std::size_t(FDisplayMatrix->NoOfRows()));
        for (int k = 1; k <= FDisplayMatrix->NoOfRows(); ++k) {
            QString text = RowHeaderText(k);
            texts.emplace_back(int(text.size()), std::move(text));
        }
        std::sort(texts.begin(), texts.end(),
                  [](const auto &a, const auto &b) { return a.first > b.first; });
        const int widestChar = std::max(1, headerMetrics.maxWidth());
        int widest = 0;
        for (const auto &[length, text] : texts) {
            // If the widest text so far takes 90 pixels and the widest character 12, a text of 7
            // characters can reach at most 84, and so can no later one, as they are no longer.
            // Long tables are thus measured with few calls.
            if (length * widestChar <= widest)
                break;
            widest = std::max(widest, headerMetrics.horizontalAdvance(text));
        }
        FVisualSettings->FNameColumnWidth = widest + 12;
    }
    // At least 16 pixels remain, the same smallest width that dragging the edge in eventFilter
    // allows.
    DataGrid->verticalHeader()->setFixedWidth(std::max(FVisualSettings->FNameColumnWidth, 16));
}

// Redraws after a change that keeps the number of rows and columns. Unlike a model reset it leaves
// the current cell in place, which is why the status line is renewed too.
void TDisplayMatrixDlg::Repaint()
{
    DataGrid->viewport()->update();
    DataGrid->verticalHeader()->viewport()->update();
    DataGrid->horizontalHeader()->viewport()->update();
    // Row labels follow the order and the name items, so the header is told that they may differ.
    // The lower limit of 0 covers a table without rows.
    FModel->headerDataChanged(Qt::Vertical, 0, std::max(0, FModel->rowCount() - 1));
    // Sorting or moving rows puts another pair under the current cell.
    UpdateStatusForCurrentCell();
}

// Disables each button at its end of the range, from 0 to MaxPrecision. It has to be called after
// each change of FPrecision, as it only looks at the value.
void TDisplayMatrixDlg::UpdatePrecisionActions()
{
    const int p = FVisualSettings->FPrecision;
    Action(QStringLiteral("DecPrecisionAction"))->setEnabled(p > 0);
    Action(QStringLiteral("IncPrecisionAction"))->setEnabled(p < TVS_DisplayMatrix::MaxPrecision);
}

// ---- Status texts -----------------------------------------------------------------

void TDisplayMatrixDlg::UpdateStatusForCurrentCell()
{
    if (!FDisplayMatrix)
        return;
    const QModelIndex current = DataGrid->currentIndex();
    if (!current.isValid())
        return;
    const int row = current.row() + 1, col = current.column() + 1;
    const QString text = CellText(row, col);
    const TD_DisplayMatrix::TCell cell = FDisplayMatrix->GetValue(row, col);
    SetStatusText(0, text.isEmpty()  ? QString()
                     : cell.IsStdErr ? FDisplayMatrix->FStdErrCaption
                                     : FDisplayMatrix->FValueCaption);
    ShowCellPosition(row, col);
}

void TDisplayMatrixDlg::ShowCellPosition(int ARow, int ACol)
{
    // For row 3 and column 1 with taxa A, B and C the text is "[3,1] (C-A) / " followed by the
    // method. The column number serves as a row number for the second name, which holds only where
    // columns are taxa; other kinds have the item disabled.
    QString text = QLatin1Char('[') + QString::number(ARow) + QLatin1Char(',') +
                   QString::number(ACol) + QLatin1Char(']');
    QAction *pair = Action(QStringLiteral("ShowPairNameItem"));
    if (pair->isEnabled() && pair->isChecked())
        text += QStringLiteral(" (") + FDisplayMatrix->GetRowName(ARow - 1) + QLatin1Char('-') +
                FDisplayMatrix->GetRowName(ACol - 1) + QLatin1Char(')');
    text += QStringLiteral(" / ") + FDisplayMatrix->FMethodName;
    SetStatusText(1, text);
}

// ---- Commands -----------------------------------------------------------------------

void TDisplayMatrixDlg::FormatSBtnClick(bool ALowerLeft)
{
    if (!FDisplayMatrix)
        return;
    Action(QStringLiteral("LowerLeftAction"))->setChecked(ALowerLeft);
    Action(QStringLiteral("UpperRightAction"))->setChecked(!ALowerLeft);
    FDisplayMatrix->SetIsDataLowerLeft(ALowerLeft);
    // Changing the layout moves a pair to the mirrored cell, so the current cell goes along: (5,2)
    // becomes (2,5) and still shows the same pair.
    const QModelIndex current = DataGrid->currentIndex();
    if (current.isValid())
        DataGrid->setCurrentIndex(FModel->index(current.column(), current.row()));
    Repaint();
}

void TDisplayMatrixDlg::ShowPairNameItemClick()
{
    QAction *item = Action(QStringLiteral("ShowPairNameItem"));
    // The button toggles itself before it gets here; the menu item does too.
    const bool checked = sender() == Action(QStringLiteral("ShowPairNamesAction"))
                             ? Action(QStringLiteral("ShowPairNamesAction"))->isChecked()
                         : sender() == item ? item->isChecked()
                                            : !item->isChecked();
    item->setChecked(checked);
    Action(QStringLiteral("ShowPairNamesAction"))->setChecked(checked);
    UpdateStatusForCurrentCell();
}

void TDisplayMatrixDlg::DecPrecisionBtnClick()
{
    if (!FVisualSettings || FVisualSettings->FPrecision <= 0)
        return;
    // The settings hold the precision that CellText reads, so buttons, value widths and cells are
    // all renewed after the change. The name column is not affected.
    FVisualSettings->DecPrecision();
    UpdatePrecisionActions();
    UpdateColumnWidths(false, true);
    Repaint();
}

void TDisplayMatrixDlg::IncPrecisionBtnClick()
{
    if (!FVisualSettings || FVisualSettings->FPrecision >= TVS_DisplayMatrix::MaxPrecision)
        return;
    FVisualSettings->IncPrecision();
    UpdatePrecisionActions();
    UpdateColumnWidths(false, true);
    Repaint();
}

void TDisplayMatrixDlg::ShowTaxaNamesItemClick()
{
    QAction *item = Action(QStringLiteral("ShowTaxaNamesItem"));
    // A click has already toggled the item, so only a direct call from code toggles it here;
    // otherwise a click would cancel itself.
    if (sender() != item)
        item->setChecked(!item->isChecked());
    UpdateColumnWidths(true, false);
    Repaint();
}

void TDisplayMatrixDlg::ShowGpNamesItemClick()
{
    QAction *item = Action(QStringLiteral("ShowGpNamesItem"));
    if (sender() != item)
        item->setChecked(!item->isChecked());
    UpdateColumnWidths(true, false);
    Repaint();
}

// 1 sorts by name, 2 by group name, and any other number restores the original order. The data
// object reorders its rows, and the repaint reads names and values again.
void TDisplayMatrixDlg::SortItemClick(int AWhich)
{
    if (!FDisplayMatrix)
        return;
    if (AWhich == 1)
        FDisplayMatrix->SortByName();
    else if (AWhich == 2)
        FDisplayMatrix->SortByGroupName();
    else
        FDisplayMatrix->SortOriginal();
    Repaint();
}

void TDisplayMatrixDlg::RowMoved(int AFrom, int ATo)
{
    // The header only showed the move; the data object keeps the order.
    QHeaderView *rows = DataGrid->verticalHeader();
    {
        // Moving the section back would send sectionMoved again and call this method once more, so
        // the header's signals are blocked for that step.
        const QSignalBlocker blocker(rows);
        rows->moveSection(ATo, AFrom);
    }
    // Header positions count from 0 and the data object's rows from 1: dragging the second row to
    // the fourth place arrives as 1 and 3 and becomes MoveRow(2, 4). The repaint then shows the
    // names in the new order.
    if (FDisplayMatrix)
        FDisplayMatrix->MoveRow(AFrom + 1, ATo + 1);
    Repaint();
}

// Lets the user drag the right edge of the name column, which the header itself does not offer for
// its own width. Moving near the edge sets FSplitCursor, pressing then starts the resize, and
// releasing ends it. Returning true keeps an event from the header.
bool TDisplayMatrixDlg::eventFilter(QObject *AWatched, QEvent *AEvent)
{
    QHeaderView *rows = DataGrid ? DataGrid->verticalHeader() : nullptr;
    if (!rows || AWatched != rows->viewport() || !FVisualSettings)
        return QMainWindow::eventFilter(AWatched, AEvent);
    // The cast holds only for mouse events, so this may be called only in the branches for them.
    const auto x = [AEvent] { return int(static_cast<QMouseEvent *>(AEvent)->position().x()); };
    switch (AEvent->type()) {
    case QEvent::MouseButtonPress:
        // The press is kept from the header, which would otherwise take it as a click on a row.
        if (FSplitCursor) {
            FVisualSettings->FResizingNameColumn = true;
            return true;
        }
        break;
    case QEvent::MouseMove: {
        const int px = x();
        // Positions of 15 or less are ignored, so the column cannot be dragged away to nothing.
        // The width goes into the settings as well, where UpdateColumnWidths finds it later.
        if (FVisualSettings->FResizingNameColumn && px > 15) {
            FVisualSettings->FNameColumnWidth = px;
            rows->setFixedWidth(px);
        }
        // Within 4 pixels of the edge, on either side, the cursor changes. Moving rows is switched
        // off at the same time, since a drag starting there must not move a row.
        const bool nearEdge = std::abs(px - rows->width()) < 5;
        if (nearEdge || FVisualSettings->FResizingNameColumn) {
            rows->viewport()->setCursor(Qt::SplitHCursor);
            rows->setSectionsMovable(false);
            FSplitCursor = true;
        } else {
            rows->viewport()->setCursor(Qt::ArrowCursor);
            rows->setSectionsMovable(true);
            FSplitCursor = false;
        }
        if (FVisualSettings->FResizingNameColumn)
            return true;
        break;
    }
    case QEvent::MouseButtonRelease:
        if (FVisualSettings->FResizingNameColumn) {
            FVisualSettings->FResizingNameColumn = false;
            Repaint();
            return true;
        }
        break;
    default:
        break;
    }
    return QMainWindow::eventFilter(AWatched, AEvent);
}

void TDisplayMatrixDlg::AvgAllItemClick()
{
    if (!FDisplayMatrix)
        return;
    const double average = FDisplayMatrix->OverallAverage();
    // The average is shown with the same decimals as the cells, or with 5 if there are no
    // settings.
    const int p = FVisualSettings ? FVisualSettings->FPrecision : 5;
    MessageSink().ShowInformation(windowTitle(), average <= DisplayMatrixInvalidValue
                                                     ? QStringLiteral("The overall average is n/c")
                                                     : QStringLiteral("The overall average is ") +
                                                           FloatToStrFixed(average, p + 4, p));
}

// Opens a new window with the group means named by the caption and returns it, or null when there
// is no data or an error was shown. The new window deletes itself on closing, so the pointer is
// good only until then. An unknown caption raises an error instead.
TDisplayMatrixDlg *TDisplayMatrixDlg::GpsAvgItemClick(const QString &ACaption)
{
    // The mnemonic sign is removed first, because it would break the comparison in captions such
    // as "&Net Between Groups".
    const QString caption = QString(ACaption).remove(QLatin1Char('&'));
    TDistType kind = gdNone;
    QString title;
    if (caption.contains(QStringLiteral("Within Groups"))) {
        kind = gdWithinGroupMean;
        title = QStringLiteral(": Avg. within groups");
    } else if (caption.contains(QStringLiteral("Net Between Groups"))) {
        kind = gdNetGroupMean;
        title = QStringLiteral(": Net distance between groups (from Pairwise display)");
    } else if (caption.contains(QStringLiteral("Between Groups")) ||
               caption.contains(QStringLiteral("For Vertebrates"))) {
        kind = gdBetweenGroupMean;
        title = QStringLiteral(": Avg. Between groups");
    } else {
        throw EVexaError(QStringLiteral("invalid call to GpsAvgItemClick"), ErrorCodeUnexpected);
    }
    if (!FDisplayMatrix)
        return nullptr;
    try {
        auto data = FDisplayMatrix->NewGroupMeansMatrix(kind);
        auto *window = new TDisplayMatrixDlg;
        window->SetDisplayMatrix(std::move(data));
        window->SetVisualSettings(std::make_unique<TVS_DisplayMatrix>());
        window->setWindowTitle(WindowCaptionPrefix() + title);
        // The caption commands are taken away in the new window, both in the toolbar and in the
        // menu bar.
        window->Action(QStringLiteral("ShowCaptionAction"))->setVisible(false);
        window->Action(QStringLiteral("ShowCaptionAction"))->setEnabled(false);
        window->Action(QStringLiteral("miGenerateCaption"))->setVisible(false);
        window->Menu(QStringLiteral("AverageMenu"))->menuAction()->setVisible(false);
        window->AskExportOptions = AskExportOptions;
        window->OpenStringsInTextEditor = OpenStringsInTextEditor;
        window->OpenDocument = OpenDocument;
        window->show();
        // The first showing may have shown the average menu again.
        window->Menu(QStringLiteral("AverageMenu"))->menuAction()->setVisible(false);
        return window;
    } catch (const std::exception &E) {
        ShowError(E);
        return nullptr;
    }
}

void TDisplayMatrixDlg::ShowListofInvalidDistancesItemClick()
{
    if (!FDisplayMatrix)
        return;
    int startRow = 1;
    bool more = false;
    std::vector<int> counts;
    QStringList list;
    // The search works in portions: startRow, counts and list carry its state from call to call,
    // and more tells whether there is anything left.
    FDisplayMatrix->CollectInvalidPairs(more, startRow, counts, list);
    if (list.isEmpty()) {
        MessageSink().ShowInformation(windowTitle(),
                                      QStringLiteral("No invalid distances detected"));
        return;
    }
    while (more) {
        if (UserQuestions().AskYesNo(
                QStringLiteral("Already found ") + QString::number(list.size()) +
                QStringLiteral(" pairs. Would you like to see more?")) != TQuestionAnswer::Yes)
            break;
        // Continues from where the last call stopped and adds to the same list, so the number in
        // the question grows with each round.
        FDisplayMatrix->CollectInvalidPairs(more, startRow, counts, list);
    }
    // The counts are added once, after the last portion, so they cover what has been collected so
    // far, also when the user stops early.
    FDisplayMatrix->AddInvalidPairCounts(counts, list);
    OpenStringsInTextEditor(list, QStringLiteral("List of Invalid Distances"));
}

void TDisplayMatrixDlg::ShowTitleItemClick()
{
    if (FDisplayMatrix)
        MessageSink().ShowInformation(windowTitle(),
                                      QStringLiteral("Title: ") + FDisplayMatrix->FDataTitle);
}

void TDisplayMatrixDlg::ShowDescriptionItemClick()
{
    if (!FDisplayMatrix)
        return;
    // The list is taken by reference, so the lines cleaned below are changed in the data object
    // itself.
    QStringList &lines = FDisplayMatrix->AnalysisOptions();
    // The marker may stand before or after the heading, and blanks around the
    // line must not cut into the heading's own text.
    for (QString &line : lines)
        if (line.contains(QStringLiteral("[fsBold")))
            line = TD_DisplayMatrix::WithoutBoldMarker(line).trimmed();
    OpenStringsInTextEditor(lines, QStringLiteral("Analysis options"));
}

void TDisplayMatrixDlg::miGenerateCaptionClick()
{
    if (!FDisplayMatrix)
        return;
    QString html;
    TLegendGenerator *generator = FDisplayMatrix->LegendGenerator();
    bool ok = false;
    if (generator) {
        try {
            // The generator is unbound and bound again before each run, so that asking for the
            // caption twice does not bind the same data twice.
            generator->UnbindData(*FDisplayMatrix);
            generator->BindData(*FDisplayMatrix);
            ok = generator->GenerateLegend(html);
        } catch (const std::exception &) {
            ok = false;
        }
    }
    if (!ok) {
        html.clear();
        MessageSink().ShowInformation(
            windowTitle(),
            QStringLiteral("Sorry. A caption has not been generated for this analysis :("));
    }
    ShowCaptionHtml(html);
}

// ---- Export -------------------------------------------------------------------------

void TDisplayMatrixDlg::SaveToFileItemClick(const QString &AFormatEntry)
{
    if (!FDisplayMatrix || !FVisualSettings)
        return;
    // The options page answers later; without the browser the dialog asks at once.
    if (IHtmlOptionsPages *pages = HtmlOptionsPages()) {
        pages->OpenOptionsPage(
            DistExportPageRequest(DistExportPresetScript(
                DistExportFormatEntry(AFormatEntry), !FDisplayMatrix->NoStdErr(),
                DistExportPrecision(FVisualSettings->FPrecision))),
            this, [this](const QStringList &AReply) { ExportOptionsReceived(AReply); });
        return;
    }
    QStringList reply;
    if (!AskExportOptions(DistExportFormatEntry(AFormatEntry), !FDisplayMatrix->NoStdErr(),
                          DistExportPrecision(FVisualSettings->FPrecision), reply))
        return;
    ExportOptionsReceived(reply);
}

// Turns the reply into options and writes the export. Workbooks go to a file chosen here and are
// then opened; other formats come back as lines and go to the text editor. Any error on the way is
// shown, not passed on.
void TDisplayMatrixDlg::ExportOptionsReceived(const QStringList &AReply)
{
    if (!FDisplayMatrix)
        return;
    try {
        std::unique_ptr<TDistExportOptions> options =
            DistExportOptionsFromReply(AReply, *FDisplayMatrix);
        // Stored before a file is chosen, so the choices are remembered even if the user then
        // cancels the file dialog.
        RememberDistExportReply(AReply);
        const int kind = options->OutputFormat;
        // DefaultOpenStrings reads this kind to pick the file type, so it has to be set before the
        // lines are handed over.
        FLastExportKind = kind;
        const bool workbook = kind == ofkXlsx || kind == ofkXls || kind == ofkOds;
        if (workbook) {
            const QString name = ChooseWorkbookFile(std::uint8_t(kind));
            // No file chosen: nothing to write.
            if (name.isEmpty())
                return;
            options->FileName = name;
        }
        // For a workbook the file name must already be in the options at this point.
        const QStringList lines = FDisplayMatrix->ExportData(*options);
        if (workbook)
            OpenDocument(TExcelWrite::FileNameForKind(options->FileName, TOutputFileKind(kind)));
        else
            OpenStringsInTextEditor(lines, QStringLiteral("Distance Data"));
    } catch (const std::exception &E) {
        ShowError(E);
    }
}

// Shows lines in the text editor if there is one; otherwise it saves them under a name the user
// picks and opens that file. Cancelling the file dialog writes nothing.
void TDisplayMatrixDlg::DefaultOpenStrings(const QStringList &ALines, const QString &ATitle)
{
    if (DataOpenHooks().TextEditor) {
        ShowStringsInTextEditor(ALines, ATitle);
        return;
    }
    // Without the text editor the lines go to a file of the user's choice,
    // which the desktop then opens.
    const QString filter = FLastExportKind == ofkCsv ? QStringLiteral("CSV (*.csv)")
                           : FLastExportKind == ofkNativeData
                               ? QStringLiteral("VEXA distance data (*.vex)")
                               : QStringLiteral("Text (*.txt)");
    TSaveFileRequest request{ATitle, QString(), filter + QStringLiteral(";;All files (*)")};
    // The extensions are chosen by the same three cases as the filter above, so a new kind has to
    // be added in both places.
    request.Extensions =
        SaveFormatExtensions(FLastExportKind == ofkCsv          ? TSaveFormat::Csv
                             : FLastExportKind == ofkNativeData ? TSaveFormat::NativeData
                                                                : TSaveFormat::Text);
    QString name = AskSaveFileName(this, request);
    if (name.isEmpty())
        return;
    try {
        SaveExportLines(ALines, name);
        OpenDocument(name);
    } catch (const std::exception &E) {
        ShowError(E);
    }
}

void TDisplayMatrixDlg::ShowError(const std::exception &E) const
{
    // The program's own errors are passed on as they are, with whatever they carry besides the
    // text. Others are wrapped so that they can be shown in the same way, with their message read
    // as UTF-8.
    if (const auto *error = dynamic_cast<const EVexaError *>(&E))
        ShowExceptionMessage(*error);
    else
        ShowExceptionMessage(EVexaError(QString::fromUtf8(E.what())));
}

void TDisplayMatrixDlg::closeEvent(QCloseEvent *AEvent)
{
    ShowPairNamesDefault = Action(QStringLiteral("ShowPairNameItem"))->isChecked();
    // Without groups the item is hidden but still checked from FormActivate, and storing that
    // would overwrite the user's last real choice.
    if (FDisplayMatrix && FDisplayMatrix->HasGroups())
        ShowGroupNamesDefault = Action(QStringLiteral("ShowGpNamesItem"))->isChecked();
    QMainWindow::closeEvent(AEvent);
}
