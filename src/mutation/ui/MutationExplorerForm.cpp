/*
 * Runs a window with two tabs: a gene search, and a table of mutation predictions fetched for a
 * query file. A query file is validated, split into chunk files by a caching thread and uploaded
 * by a second thread; a timer then takes the replies from FShared and appends them to FDiagnoses
 * and the grid. Worker callbacks post queued calls to the window, and FRequestState (Idle,
 * Caching, Retrieving) decides whether a late call or reply still counts. Index r in FDiagnoses is
 * grid row r, so filtering hides rows and does not remove them. A request that ends has to go back
 * to Idle before the actions are enabled again, because their state is worked out from it.
 */
#include "mutation/ui/MutationExplorerForm.h"

#include "app/HelpFiles.h"
#include "app/VexaMainState.h"
#include "app/ui/AboutBox.h"
#include "datafiles/DataOpenHooks.h"
#include "foundation/ErrorMessages.h"
#include "foundation/ExcelWrite.h"
#include "foundation/VexaVersion.h"
#include "foundation/ui/GridColumnResizer.h"
#include "foundation/ui/MultiStageProgressForm.h"
#include "foundation/ui/SaveFileDialog.h"
#include "mutation/ui/MdWelcomeForm.h"
#include "mutation/ui/MutationDetailViewForm.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QToolBar>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// Goes back to null by itself when the form is destroyed, so the accessors below cannot hand out a
// dangling pointer.
QPointer<TMutationExplorerForm> TheExplorer;

// Colours as the grids draw them ($BBGGRR in the window's own terms).
const QColor RowColorGray(0xE9, 0xE9, 0xE9);
const QColor RowColorLight(0xF8, 0xF8, 0xF7);
const QColor RowColorSelected(0x17, 0x85, 0xA6);

// Each glyph brings its own two spaces to stand apart from the status text. The wheel timer steps
// its index modulo 4, so the array size and that modulus must change together.
const char *const WheelGlyphs[4] = {"  -", "  \\", "  |", "  /"};

Qt::Alignment QtAlignment(TCellAlignment AAlignment)
{
    // Left shares the return below the switch, so a value outside the listed cases is also
    // left-aligned.
    switch (AAlignment) {
    case TCellAlignment::Centre:
        return Qt::AlignCenter;
    case TCellAlignment::Right:
        return Qt::AlignRight | Qt::AlignVCenter;
    case TCellAlignment::Left:
        break;
    }
    return Qt::AlignLeft | Qt::AlignVCenter;
}

// Gives the text exactly as a grid cell holds it: formatted to the precision, NA replaced, and two
// spaces added in right-aligned columns to keep figures off the cell border. Find and filter read
// these same cell texts back from the grid.
QString ShownCellText(const TMutationDiagnosis &ADiagnosis, int AColumn, int APrecision,
                      const QString &ANaString)
{
    const QString text = WithNaString(CellText(ADiagnosis, AColumn, APrecision), ANaString);
    return ColumnAlignment(AColumn) == TCellAlignment::Right ? text + QStringLiteral("  ") : text;
}

void SetupGrid(QTableWidget *AGrid, int AColumns)
{
    AGrid->setColumnCount(AColumns);
    AGrid->setRowCount(0);
    AGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    AGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    AGrid->verticalHeader()->setVisible(false);
    // The fixed row height follows the font, and AutoSizePredictionsGrid divides by it to estimate
    // how many rows fit in view.
    AGrid->verticalHeader()->setDefaultSectionSize(AGrid->fontMetrics().height() + 6);
    AGrid->horizontalHeader()->setHighlightSections(false);
    AGrid->setShowGrid(true);
    QPalette palette = AGrid->palette();
    palette.setColor(QPalette::Base, RowColorGray);
    palette.setColor(QPalette::Highlight, RowColorSelected);
    palette.setColor(QPalette::HighlightedText, Qt::white);
    AGrid->setPalette(palette);
}

} // namespace

// Null until EnsureMutationExplorerForm has run, and again after the form is destroyed.
TMutationExplorerForm *MutationExplorerForm()
{
    return TheExplorer;
}

// The owner counts only for the call that creates the form; later calls return the existing form
// whatever owner they pass.
TMutationExplorerForm *EnsureMutationExplorerForm(QWidget *AOwner)
{
    if (!TheExplorer)
        TheExplorer = new TMutationExplorerForm(AOwner);
    return TheExplorer;
}

TMutationExplorerForm::TMutationExplorerForm(QWidget *AParent) : QMainWindow(AParent)
{
    if (AParent)
        setWindowFlag(Qt::Window);
    // Closing only hides the window, so the table and a running request outlive it and the same
    // form can be shown again.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setWindowTitle(QStringLiteral("Mutation Explorer"));
    resize(1100, 600);
    FColumnResizer = std::make_unique<TGridColumnResizer>();
    // Actions come first because the menus and the toolbar are filled with them. UpdateActions
    // waits until the end of the constructor, since it reads the pages and the detail view as
    // well.
    CreateActions();
    CreatePages();
    CreateMenus();

    FStatusPanel = new QLabel(this);
    FStatusPanel->setMinimumWidth(400);
    FCountPanel = new QLabel(this);
    statusBar()->addWidget(FStatusPanel, 1);
    statusBar()->addPermanentWidget(FCountPanel);
    FCountPanel->setText(QStringLiteral("Displaying 0 Predictions"));

    // Makes a stopped repeating timer owned by the form; its handler runs on the window's thread
    // and so may touch widgets.
    auto timer = [this](int AInterval, void (TMutationExplorerForm::*AHandler)()) {
        auto *t = new QTimer(this);
        t->setInterval(AInterval);
        connect(t, &QTimer::timeout, this, AHandler);
        return t;
    };
    FGeneSearchTimer = timer(250, &TMutationExplorerForm::GeneSearchTimerTimer);
    FGeneSearchTimeoutTimer =
        timer(GeneSearchTimeoutMs, &TMutationExplorerForm::GeneSearchTimeOutTimerTimer);
    // Single shot, so one silent search gives one timeout message.
    FGeneSearchTimeoutTimer->setSingleShot(true);
    FResponseQueueTimer = timer(250, &TMutationExplorerForm::DrainResponses);
    FResultsQueueTimeoutTimer =
        timer(ResultsTimeoutMs, &TMutationExplorerForm::ResultsQueueTimeOutTimerTimer);
    FResultsQueueTimeoutTimer->setSingleShot(true);
    FProgressWheelTimer = new QTimer(this);
    FProgressWheelTimer->setInterval(500);
    // While FWheelStatus holds text, each tick overwrites the status panel. Whoever ends a request
    // must clear it or stop this timer, or the next tick replaces the final status. From index 1
    // the next glyphs are those at 2, 3, 0 and 1.
    connect(FProgressWheelTimer, &QTimer::timeout, this, [this] {
        FWheelIndex = (FWheelIndex + 1) % 4;
        if (!FWheelStatus.isEmpty())
            FStatusPanel->setText(QStringLiteral("  ") + FWheelStatus +
                                  QLatin1String(WheelGlyphs[FWheelIndex]));
    });

    PageControl->setCurrentWidget(GeneSearchPage);
    // The empty tables show their headers whole.
    AutoSizeGeneGrid();
    AutoSizePredictionsGrid();
    SetStatus(QStringLiteral("Idle"));
    EnsureDetailView();
    FProgressForm = new TMultiStageProgressForm(this);
    // Cancel reaches the three kinds of work by different routes: the caching thread reads the
    // flag in its progress callback, a gene search is ended here at once, and a retrieval ends in
    // ProcessResponse when a progress update returns false.
    FProgressForm->SetOnCancel([this](QObject *) {
        FCacheCancelRequested = true;
        if (FGeneSearchRunning)
            CancelGeneSearch();
    });
    UpdateActions();
}

TMutationExplorerForm::~TMutationExplorerForm()
{
    // Both kinds of work are told to stop before the thread objects are destroyed, and the threads
    // go before the chunk files that an upload could still be reading.
    FShared.CancelUploads();
    FShared.CancelGeneSearch();
    FCacheCancelRequested = true;
    FCacheThread.reset();
    FUploadThread.reset();
    // The pointer clears itself if the detail view was destroyed earlier, so the view is not
    // deleted twice.
    if (FDetailView)
        delete FDetailView.data();
    // FCachedFiles has grown over all requests of this window, so this also covers chunks that
    // were not removed when their request ended.
    RemoveChunkFiles(FCachedFiles);
}

void TMutationExplorerForm::CreateActions()
{
    // Builds an action owned by the form. A null handler means that the caller connects the signal
    // itself, as the checkable actions and those without a member handler do.
    auto make = [this](const QString &ACaption, const QString &AHint,
                       void (TMutationExplorerForm::*AHandler)()) {
        auto *action = new QAction(ACaption, this);
        action->setStatusTip(AHint);
        // An empty hint falls back to the caption without its mnemonic mark: "&Toggle Auto Column
        // Widths" gives the tip "Toggle Auto Column Widths".
        action->setToolTip(AHint.isEmpty() ? QString(ACaption).remove(QLatin1Char('&')) : AHint);
        if (AHandler)
            connect(action, &QAction::triggered, this, [this, AHandler] { (this->*AHandler)(); });
        return action;
    };
    using F = TMutationExplorerForm;
    ImportQueryDataFileAction =
        make("&Import Query Data From File", "Import query mutation data from a text file",
             &F::ImportQueryDataFileActionExecute);
    GeneSearchAction =
        make("&Search for a Gene", "Display the gene search form", &F::GeneSearchActionExecute);
    ExportExcelAction = make("Export Table to &Excel File", "Export all records to an Excel file",
                             &F::ExportExcelActionExecute);
    ExportCsvAction = make("Export Table to a CSV File", "Export all records to a CSV file",
                           &F::ExportCSVActionExecute);
    QuitAction = make("&Quit", "Quit the mutation diagnosis", nullptr);
    // Quit takes the same path as the window's close button, so closeEvent runs and the form is
    // kept.
    connect(QuitAction, &QAction::triggered, this, &QWidget::close);
    CopyAction =
        make("&Copy to Clipboard", "Copy selected data to the clipboard", &F::CopyActionExecute);
    SelectAllAction =
        make("Select &All", "Select all data in the grid", &F::SelectAllActionExecute);
    SelectAllAction->setShortcut(QKeySequence(QStringLiteral("Ctrl+A")));
    ClearTableAction =
        make("&Clear Table", "Clear all data from the table", &F::ClearTableActionExecute);
    IncreasePrecisionAction =
        make("&Increase Precision", "Increase the number of decimals displayed",
             &F::IncreasePrecisionActionExecute);
    DecreasePrecisionAction =
        make("&Decrease Precision", "Decrease the number of decimals displayed",
             &F::DecreasePrecisionActionExecute);
    BestFitColsAction = make("&Resize Columns to Best-fit", "Resize all columns for best fit",
                             &F::BestFitColsActionExecute);
    ToggleAutoWidthAction = make("&Toggle Auto Column Widths", "", nullptr);
    ToggleAutoWidthAction->setCheckable(true);
    connect(ToggleAutoWidthAction, &QAction::toggled, this, [this](bool AOn) {
        if (AOn)
            AutoSizePredictionsGrid();
    });
    FindAction = make("&Find...", "Search by keyword", &F::FindActionExecute);
    FindAction->setShortcut(QKeySequence::Find);
    FindNextAction =
        make("Find &Next", "Find the next item matching the current search query keyword",
             &F::FindNextActionExecute);
    FindNextAction->setShortcut(QKeySequence::FindNext);
    FilterAction = make("&Filter...", "Filter data in the grid", &F::FilterActionExecute);
    ReplaceNASymbolsAction =
        make("Set NA String", "Replace all NA symbols in the data with your own character(s)",
             &F::ReplaceNASymbolsActionExecute);
    ToggleDetailsOnTopAction =
        make("&Keep Detail View On Top",
             "Toggle between keeping the detail view always on top or not", nullptr);
    ToggleDetailsOnTopAction->setCheckable(true);
    connect(ToggleDetailsOnTopAction, &QAction::toggled, this, [this](bool AOn) {
        EnsureDetailView();
        // Qt hides a window when its flags change, so its visibility is noted first and restored
        // afterwards. A view that was hidden stays hidden.
        const bool shown = FDetailView->isVisible();
        FDetailView->setWindowFlag(Qt::WindowStaysOnTopHint, AOn);
        if (shown)
            FDetailView->show();
        // Without the flag the detail view may still lie in front, so the explorer is brought
        // forward.
        if (!AOn) {
            raise();
            activateWindow();
        }
    });
    ShowToolbarAction = make("&Show Toolbar", "Toggle the display of the toolbar", nullptr);
    ShowToolbarAction->setCheckable(true);
    ShowDetailViewAction = make("Show &Details View", "Display the detail view window",
                                &F::ShowDetailViewActionExecute);
    ShowSDEAction = make(
        "Sequence Data &Explorer",
        "Display the Sequence Data Explorer if a sequence alignment has been activated", nullptr);
    connect(ShowSDEAction, &QAction::triggered, this, [] {
        // The hook may be unset, and then the action does nothing.
        if (IDataExplorerWindows *explorers = DataOpenHooks().Explorers)
            explorers->ShowDataExplorer();
    });
    HelpAction = make("&Contents", "Display user documentation", nullptr);
    HelpAction->setShortcut(QKeySequence::HelpContents);
    connect(HelpAction, &QAction::triggered, this,
            [] { ShowContextHelp(QStringLiteral("Mutation_Explorer.htm")); });
    AboutAction = make("&About", "Display the about window", nullptr);
    connect(AboutAction, &QAction::triggered, this, [this] {
        TAboutBox about(this);
        about.setWindowTitle(QStringLiteral("About Vexa-MD (Build#: ") + BuildAndArchString() +
                             QStringLiteral(")"));
        about.exec();
    });
}

// Menus and toolbar share the same action objects, so enabling or disabling an action once changes
// it everywhere it appears. GeneSearchAction stands in two menus and on the toolbar.
void TMutationExplorerForm::CreateMenus()
{
    QMenu *file = menuBar()->addMenu(QStringLiteral("&File"));
    file->addActions(
        {ImportQueryDataFileAction, GeneSearchAction, ExportExcelAction, ExportCsvAction});
    file->addSeparator();
    file->addAction(QuitAction);
    QMenu *edit = menuBar()->addMenu(QStringLiteral("&Edit"));
    edit->addActions({CopyAction, SelectAllAction, ClearTableAction});
    QMenu *format = menuBar()->addMenu(QStringLiteral("&Format"));
    format->addActions({IncreasePrecisionAction, DecreasePrecisionAction, BestFitColsAction,
                        ReplaceNASymbolsAction});
    QMenu *search = menuBar()->addMenu(QStringLiteral("&Search"));
    search->addActions({FindAction, FindNextAction, FilterAction});
    QMenu *options = menuBar()->addMenu(QStringLiteral("&Options"));
    options->addActions({ToggleDetailsOnTopAction, ShowToolbarAction});
    QMenu *windows = menuBar()->addMenu(QStringLiteral("&Windows"));
    windows->addActions({ShowDetailViewAction, GeneSearchAction, ShowSDEAction});
    QMenu *help = menuBar()->addMenu(QStringLiteral("&Help"));
    help->addActions({HelpAction, AboutAction});

    ToolBar1 = addToolBar(QStringLiteral("Tools"));
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setToolButtonStyle(Qt::ToolButtonTextOnly);
    ToolBar1->addActions({ImportQueryDataFileAction, ExportExcelAction, ExportCsvAction});
    ToolBar1->addSeparator();
    ToolBar1->addActions({CopyAction, SelectAllAction});
    ToolBar1->addSeparator();
    ToolBar1->addActions(
        {IncreasePrecisionAction, DecreasePrecisionAction, ClearTableAction, BestFitColsAction});
    ToolBar1->addSeparator();
    ToolBar1->addActions({FindAction, FindNextAction});
    ToolBar1->addSeparator();
    ToolBar1->addActions({GeneSearchAction, HelpAction});
    ToolBar1->addSeparator();
    ToolBar1->addActions({ToggleDetailsOnTopAction, ShowDetailViewAction, ShowSDEAction});
    // The check mark starts off while the toolbar shows, so the first use leaves it shown.
    connect(ShowToolbarAction, &QAction::toggled, ToolBar1, &QWidget::setVisible);
    connect(ShowToolbarAction, &QAction::triggered, this, [this](bool AChecked) {
        if (AChecked && ToolBar1->isHidden())
            ToolBar1->show();
    });
}

void TMutationExplorerForm::CreatePages()
{
    PageControl = new QTabWidget(this);
    setCentralWidget(PageControl);
    GeneSearchPage = new QWidget;
    auto *searchLayout = new QVBoxLayout(GeneSearchPage);
    auto *panel = new QWidget;
    panel->setFixedHeight(57);
    auto *panelLayout = new QHBoxLayout(panel);
    panelLayout->addWidget(new QLabel(QStringLiteral(
        "Search By  Gene Name, Gene  Product, or RefSeq ID ( mRNA ID or  Peptide ID) ")));
    Edit1 = new QLineEdit;
    panelLayout->addWidget(Edit1, 1);
    SearchBtn = new QPushButton(QStringLiteral("&Search"));
    SearchBtn->setDefault(true);
    panelLayout->addWidget(SearchBtn);
    searchLayout->addWidget(panel);
    GeneSearchDrawGrid = new QTableWidget;
    SetupGrid(GeneSearchDrawGrid, GeneColumnCount);
    QStringList geneHeaders;
    for (int c = 0; c < GeneColumnCount; ++c)
        geneHeaders << GeneColumnHeader(c);
    GeneSearchDrawGrid->setHorizontalHeaderLabels(geneHeaders);
    GeneSearchDrawGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    // Without mouse tracking, cellEntered would come only while a button is held, and the hand
    // cursor over the link column would not follow the mouse.
    GeneSearchDrawGrid->setMouseTracking(true);
    searchLayout->addWidget(GeneSearchDrawGrid, 1);
    connect(SearchBtn, &QPushButton::clicked, this, &TMutationExplorerForm::SearchBtnClick);
    // Return still gets here while the search button is disabled, so SearchBtnClick has to cope
    // with a search that is already running.
    connect(Edit1, &QLineEdit::returnPressed, this, &TMutationExplorerForm::SearchBtnClick);
    connect(GeneSearchDrawGrid, &QTableWidget::cellClicked, this,
            &TMutationExplorerForm::GeneSearchDrawGridClick);
    // The cursor is set on the viewport because that is the widget the cells are drawn on.
    connect(GeneSearchDrawGrid, &QTableWidget::cellEntered, this, [this](int, int AColumn) {
        GeneSearchDrawGrid->viewport()->setCursor(AColumn == GeneLinkColumn ? Qt::PointingHandCursor
                                                                            : Qt::ArrowCursor);
    });

    PredictionDataPage = new QWidget;
    auto *predictionLayout = new QVBoxLayout(PredictionDataPage);
    predictionLayout->setContentsMargins(0, 0, 0, 0);
    PredictionsDrawGrid = new QTableWidget;
    SetupGrid(PredictionsDrawGrid, PredictionColumnCount);
    QStringList headers;
    for (int c = 0; c < PredictionColumnCount; ++c)
        headers << ColumnHeader(c);
    PredictionsDrawGrid->setHorizontalHeaderLabels(headers);
    PredictionsDrawGrid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    predictionLayout->addWidget(PredictionsDrawGrid);
    connect(PredictionsDrawGrid, &QTableWidget::currentCellChanged, this,
            &TMutationExplorerForm::PredictionsCurrentChanged);
    // The first click of the double click has already made the row current, so the detail view
    // holds that row's diagnosis when it is raised.
    connect(PredictionsDrawGrid, &QTableWidget::cellDoubleClicked, this,
            &TMutationExplorerForm::ShowDetailViewActionExecute);

    PageControl->addTab(GeneSearchPage, QStringLiteral("Gene Search"));
    PageControl->addTab(PredictionDataPage, QStringLiteral("Predictions"));
    // Connected only after the tabs are added. Adding the first tab changes the current page, and
    // PageControlChange would then write to FCountPanel, which the constructor creates after this
    // method returns.
    connect(PageControl, &QTabWidget::currentChanged, this,
            &TMutationExplorerForm::PageControlChange);
}

void TMutationExplorerForm::closeEvent(QCloseEvent *AEvent)
{
    if (FDetailView)
        FDetailView->hide();
    QMainWindow::closeEvent(AEvent);
}

// Covers a hide that comes without a close event, so the detail view does not stay on screen
// alone.
void TMutationExplorerForm::hideEvent(QHideEvent *AEvent)
{
    if (FDetailView)
        FDetailView->hide();
    QMainWindow::hideEvent(AEvent);
}

void TMutationExplorerForm::ShowMessage(const QString &AMessage)
{
    MessageSink().ShowInformation(QStringLiteral("Mutation Explorer"), AMessage);
}

// The two leading spaces are only an inset in the panel; StatusText trims them off again, so
// callers can compare the plain text.
void TMutationExplorerForm::SetStatus(const QString &AText)
{
    FStatusPanel->setText(QStringLiteral("  ") + AText);
}

QString TMutationExplorerForm::StatusText() const
{
    return FStatusPanel->text().trimmed();
}

QString TMutationExplorerForm::CountText() const
{
    return FCountPanel->text().trimmed();
}

// With a filter set, the text gives both numbers, for example "Displaying 3 of 10 prediction(s)".
// Call it after the rows or the filter have changed, since nothing updates the panel by itself.
void TMutationExplorerForm::ShowPredictionCount()
{
    FCountPanel->setText(
        FFilterText.isEmpty()
            ? QStringLiteral("  Displaying %1 prediction(s)   ").arg(FDiagnoses.size())
            : QStringLiteral("  Displaying %1 of %2 prediction(s)   ")
                  .arg(ShownRowCount())
                  .arg(FDiagnoses.size()));
}

TMutationDetailViewForm *TMutationExplorerForm::DetailView() const
{
    return FDetailView;
}

bool TMutationExplorerForm::GeneSearchRunning() const
{
    return FGeneSearchRunning;
}

// Does nothing while the view exists, so callers use it to be sure that FDetailView is not null. A
// view made late takes over the current precision.
void TMutationExplorerForm::EnsureDetailView()
{
    if (FDetailView)
        return;
    FDetailView = new TMutationDetailViewForm(this);
    FDetailView->SetPrecision(FPrecision);
    const QRect frame = frameGeometry();
    int left = frame.right() + 10;
    const QScreen *screen = this->screen();
    // The view goes 10 pixels to the right of this window, or 10 pixels inside its left edge if it
    // would run off the screen. With a frame from 100 to 1199, a view 500 wide would reach 1709;
    // on a screen that ends at 1535 it is placed at 110 instead.
    if (screen && left + FDetailView->width() > screen->availableGeometry().right())
        left = frame.left() + 10;
    FDetailView->move(left, 20);
    FDetailView->hide();
}

void TMutationExplorerForm::ResetProgress()
{
    FProgressForm->SetIdle();
    FProgressForm->hide();
}

// ---- gene search -------------------------------------------------------------------------

void TMutationExplorerForm::SearchBtnClick()
{
    TGeneSearchRequest request;
    try {
        // The query is built before any state changes, so text that is refused starts no timer,
        // thread or progress window.
        request = BuildSearchUrl(Edit1->text());
    } catch (const EVexaError &E) {
        // Blank input leaves the last results on screen; refused text clears them, so they are not
        // taken for an answer to it.
        if (!Edit1->text().trimmed().isEmpty()) {
            FGeneEntries.clear();
            GeneSearchDrawGrid->setRowCount(0);
        }
        ShowMessage(E.message());
        SetStatus(QStringLiteral("Idle"));
        return;
    }
    try {
        FGeneEntries.clear();
        SetStatus(QStringLiteral("Sending request to server..."));
        FProgressForm->StartMarquee();
        FProgressForm->StartOperation(QStringLiteral("Sending request to the server"), QString());
        FProgressForm->show();
        // A search given up on is ended first, so its late reply never
        // stands for this one.
        for (TGeneSearchThread *old : findChildren<TGeneSearchThread *>(Qt::FindDirectChildrenOnly))
            old->StopAndWait();
        // Follows the stopping of the old threads, so the shared state is set up for this search
        // alone before its thread gets hold of it.
        FShared.StartGeneSearch();
        // Sets FGeneSearchRunning, without which OnGeneSearchError would drop an error from the
        // new thread.
        StartGeneSearchTimers();
        auto *thread = new TGeneSearchThread(FShared, this);
        thread->Url = request.Url;
        // The window gives up on a silent server first, with its own message;
        // the download's silence limit is only the thread's backstop.
        thread->Limits.TimeoutMs =
            std::max(thread->Limits.TimeoutMs, GeneSearchTimeoutMs + GeneSearchTimeoutMs / 2);
        // Kept for the timeout message. Query, login and fragment are cut off, so an address that
        // ends in path?name=value is shown up to path only.
        FGeneSearchAddress =
            QUrl(request.Url)
                .toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo | QUrl::RemoveFragment);
        // The thread calls this from its own side; the queued call carries a copy of the message
        // to the window's thread, where widgets may be used.
        thread->OnError = [this](const QString &AMessage, QThread *) {
            QMetaObject::invokeMethod(
                this, [this, AMessage] { OnGeneSearchError(AMessage); }, Qt::QueuedConnection);
        };
        // The thread object deletes itself once it has ended. This is connected before the start
        // so that a very short run cannot finish unnoticed.
        connect(thread, &QThread::finished, thread, &QObject::deleteLater);
        thread->Start();
        SetStatus(QStringLiteral("Sending request to the server"));
    } catch (const EVexaError &E) {
        StopGeneSearchTimers();
        ResetProgress();
        GeneSearchDrawGrid->setRowCount(0);
        ShowMessage(QStringLiteral("An error occurred when querying the server: ") + E.message());
        SetStatus(QStringLiteral("Idle"));
    }
}

// The import is locked along with the search button because both kinds of work report through the
// same progress window.
void TMutationExplorerForm::StartGeneSearchTimers()
{
    FGeneSearchRunning = true;
    FGeneSearchTimer->start();
    FGeneSearchTimeoutTimer->start(GeneSearchTimeoutMs);
    SearchBtn->setEnabled(false);
    ImportQueryDataFileAction->setEnabled(false);
}

void TMutationExplorerForm::StopGeneSearchTimers()
{
    FGeneSearchRunning = false;
    FGeneSearchTimer->stop();
    FGeneSearchTimeoutTimer->stop();
    SearchBtn->setEnabled(true);
    // Predictions in the table keep their status text; with an empty table the status goes back to
    // idle.
    if (FDiagnoses.empty())
        SetStatus(QStringLiteral("Idle"));
    // The end of a search must not unlock the import while a prediction request is still running.
    ImportQueryDataFileAction->setEnabled(FRequestState == TRequestState::Idle);
}

void TMutationExplorerForm::GeneSearchTimerTimer()
{
    // Polled four times a second; the result is null until the thread has delivered one.
    std::unique_ptr<TRuxoSearchResult> result = FShared.TakeGeneResult();
    if (!result)
        return;
    ResetProgress();
    {
        // The lock covers only the clearing of what is left in the shared state. It is released
        // before the results are displayed, which may bring up a message and would hold up the
        // search thread.
        QMutexLocker lock(&FShared.GeneSearchLock);
        FShared.GeneResultQueue.clear();
        FShared.GeneSearchCancelled = false;
    }
    DisplayGeneResults(*result);
}

void TMutationExplorerForm::DisplayGeneResults(const TRuxoSearchResult &AResult)
{
    if (AResult.numResults() == 0) {
        // The timers stop before the message appears, so neither a poll nor the timeout can fire
        // while it is open.
        StopGeneSearchTimers();
        SetStatus(QStringLiteral("Idle"));
        ShowMessage(QStringLiteral("No results were found for the given query"));
        return;
    }
    FGeneEntries.clear();
    // The entries are copied because the result belongs to the timer handler and is gone after
    // this call.
    for (int i = 0; i < AResult.numResults(); ++i)
        FGeneEntries.push_back(TGeneEntry::CreateCopy(*AResult.Items(i)));
    GeneSearchDrawGrid->setRowCount(int(FGeneEntries.size()));
    QFont link = GeneSearchDrawGrid->font();
    link.setUnderline(true);
    for (int r = 0; r < int(FGeneEntries.size()); ++r) {
        for (int c = 0; c < GeneColumnCount; ++c) {
            auto *item = new QTableWidgetItem(GeneCellText(*FGeneEntries[size_t(r)], c));
            // Even rows are light and odd rows gray, the reverse of the predictions table.
            item->setBackground(r % 2 == 0 ? RowColorLight : RowColorGray);
            if (c == GeneLinkColumn) {
                item->setForeground(QColor(0, 0, 0xFF));
                item->setFont(link);
                // The link does not select its row.
                item->setFlags(Qt::ItemIsEnabled);
            }
            // The table owns its items and deletes the one it held in this cell before.
            GeneSearchDrawGrid->setItem(r, c, item);
        }
    }
    AutoSizeGeneGrid();
    FCountPanel->setText(QStringLiteral("Displaying %1 result(s)  ").arg(FGeneEntries.size()));
    SetStatus(QStringLiteral("Idle"));
    UpdateActions();
    // Comes after UpdateActions, which still saw a running search and left the import disabled;
    // this call enables it if no request is under way.
    StopGeneSearchTimers();
}

void TMutationExplorerForm::CancelGeneSearch()
{
    // The request under way ends at once; its thread sees the flag.
    FShared.CancelGeneSearch();
    // With FGeneSearchRunning cleared, an error that the stopped thread may still post is ignored.
    StopGeneSearchTimers();
    ResetProgress();
}

void TMutationExplorerForm::GeneSearchTimeOutTimerTimer()
{
    FShared.CancelGeneSearch();
    StopGeneSearchTimers();
    ResetProgress();
    // Whole seconds are shown without decimals and others with one: 15000 gives "15", 2500 gives
    // "2.5".
    const QString seconds = GeneSearchTimeoutMs % 1000 == 0
                                ? QString::number(GeneSearchTimeoutMs / 1000)
                                : QString::number(GeneSearchTimeoutMs / 1000.0, 'f', 1);
    ShowMessage(QStringLiteral("Gene search timed Out: the server has not responded within %1 "
                               "seconds (%2). Please check the internet connection and try "
                               "again; the server may be busy or out of service.")
                    .arg(seconds, FGeneSearchAddress));
}

void TMutationExplorerForm::OnGeneSearchError(const QString &AMessage)
{
    if (!FGeneSearchRunning)
        return; // a search given up already
    FGeneSearchErrorText =
        QStringLiteral("Oops! An error occurred when querying the server: ") + AMessage;
    StopGeneSearchTimers();
    ResetProgress();
    SetStatus(QStringLiteral("Idle"));
    ShowMessage(FGeneSearchErrorText);
}

void TMutationExplorerForm::GeneSearchDrawGridClick(int ARow, int AColumn)
{
    // A new search clears FGeneEntries while the old rows stay in the grid until the reply comes,
    // so a click can name a row that no longer has an entry.
    if (AColumn != GeneLinkColumn || ARow < 0 || ARow >= int(FGeneEntries.size()))
        return;
    try {
        EnsureDetailView();
        const TGeneEntry &entry = *FGeneEntries[size_t(ARow)];
        FDetailView->LoadGeneAlignment(
            entry.Nmid, entry.Npid,
            QStringLiteral("An error occurred when activating the specified alignment: "));
        // A loaded alignment can enable the Sequence Data Explorer action.
        UpdateActions();
    } catch (const EVexaError &E) {
        ShowMessage(QStringLiteral("An error occurred when activating the specified alignment: ") +
                    E.message());
    }
    GeneSearchDrawGrid->viewport()->unsetCursor();
}

void TMutationExplorerForm::GeneSearchActionExecute()
{
    PageControl->setTabVisible(0, true);
    PageControl->setCurrentWidget(GeneSearchPage);
    UpdateActions();
}

// ---- prediction requests -------------------------------------------------------------------

bool TMutationExplorerForm::ServiceAddressSet()
{
    // The address itself is not used here; the call only shows whether it can be had, since it
    // throws otherwise. Asking now tells the user before a file is chosen or cached, and
    // StartQueryThread fetches it again for the upload.
    try {
        DrovaServiceBase();
        return true;
    } catch (const EVexaError &E) {
        ShowMessage(E.message());
        return false;
    }
}

void TMutationExplorerForm::ImportQueryDataFileActionExecute()
{
    FJobsDone = 0;
    if (!ServiceAddressSet())
        return;
    QString file;
    // A chooser set from outside takes the place of the dialog. Either way an empty name means
    // that nothing was chosen.
    if (ChooseQueryFile)
        file = ChooseQueryFile();
    else
        file = QFileDialog::getOpenFileName(
            this, QStringLiteral("Please select a text file with coordinate info"),
            QDir::currentPath());
    if (file.isEmpty() || !ValidateInputFile(file))
        return;
    DisableActions();
    EnsureDetailView();
    // Alignments stay locked while the request runs; EndRequest, CancelRetrieval, OnCacheCancelled
    // and the error branch of OnCacheDone unlock them.
    FDetailView->SetAlignmentActionsEnabled(false);
    StartCaching(file, true);
}

// Takes a file from other code. It is not checked here first, so bad lines come back through
// OnCacheDone, and no cancel callback is set. The file also joins FCachedFiles and is handed to
// RemoveChunkFiles when the form is destroyed.
void TMutationExplorerForm::ProcessQueryFile(const QString &AFileName)
{
    EnsureDetailView();
    FJobsDone = 0;
    FCachedFiles << AFileName;
    if (!ServiceAddressSet())
        return;
    DisableActions();
    StartCaching(AFileName, false);
}

void TMutationExplorerForm::StartCaching(const QString &AFileName, bool AWithCancel)
{
    try {
        FProgressForm->StartMultiStage();
        FProgressForm->StartOperation(QStringLiteral("Processing mutation data file"),
                                      QStringLiteral("Caching data"));
        FProgressForm->show();
        FInputFileName = AFileName;
        // Holds a nonzero job count until the number of chunks is known, as the progress figures
        // are divided by it.
        FTotalJobs = 1;
        {
            // A cancelled request leaves this flag set, and ProcessResponse would then ignore the
            // replies of the new one.
            QMutexLocker lock(&FShared.UploadLock);
            FShared.UploadCancelled = false;
        }
        FWheelStatus = QStringLiteral("Caching data");
        FProgressWheelTimer->start();
        FCacheCancelRequested = false;
        // Destroys the previous thread before the new one is created; assigning alone would build
        // the new thread while the old one still exists.
        FCacheThread.reset();
        FCacheThread = std::make_unique<TDataCacheThread>();
        FCacheThread->FileName = AFileName;
        // The thread never waits for this window: progress is posted, and a
        // Cancel in the progress window is read from a flag.
        FCacheThread->OnProgress = [this](int APercent) {
            QMetaObject::invokeMethod(
                this, [this, APercent] { OnCacheProgress(APercent); }, Qt::QueuedConnection);
            return !FCacheCancelRequested.load();
        };
        // The list is captured by value because the queued call runs after this callback has
        // returned. It holds chunk file names on success and error details otherwise.
        FCacheThread->OnDone = [this](const QStringList &ALines, bool AIsError) {
            QMetaObject::invokeMethod(
                this, [this, ALines, AIsError] { OnCacheDone(ALines, AIsError); },
                Qt::QueuedConnection);
        };
        if (AWithCancel)
            FCacheThread->OnCancelled = [this](const QStringList &AFiles) {
                QMetaObject::invokeMethod(
                    this, [this, AFiles] { OnCacheCancelled(AFiles); }, Qt::QueuedConnection);
            };
        // OnCacheProgress and OnCacheDone ignore calls in any other state, so this has to be set
        // before the thread starts.
        FRequestState = TRequestState::Caching;
        FCacheThread->Start();
    } catch (const EVexaError &E) {
        FRequestState = TRequestState::Idle;
        ResetProgress();
        EnableActions();
        ShowMessage(QStringLiteral("Error encountered during POST: ") + E.message());
    }
}

// Reads the file up to the first bad line and reports that line with its number, counted from 1.
// Nothing is cached or disabled yet, so the caller can simply return on false.
bool TMutationExplorerForm::ValidateInputFile(const QString &AFileName)
{
    QFile file(AFileName);
    if (!file.open(QIODevice::ReadOnly)) {
        ShowMessage(
            QStringLiteral("Oh no! An error occurred when processing the input data file: ") +
            file.errorString());
        return false;
    }
    int lineNumber = 0;
    while (!file.atEnd()) {
        QByteArray bytes = file.readLine();
        ++lineNumber;
        // Strips both kinds of line end, so "abc\r\n" and "abc\n" are checked as "abc".
        while (bytes.endsWith('\n') || bytes.endsWith('\r'))
            bytes.chop(1);
        const QString line = QString::fromUtf8(bytes);
        if (!IsValidQueryLine(line)) {
            ShowDrovaReport(
                this,
                {QStringLiteral(
                     "Oh no! A failure occurred when validating the mutation data input file:"),
                 QStringLiteral("Invalid data at line: ") + QString::number(lineNumber),
                 QStringLiteral(" "), line});
            return false;
        }
    }
    // The loop also ends when reading fails, so the error is looked at separately; otherwise a
    // file read only in part would pass as valid.
    if (file.error() != QFileDevice::NoError) {
        ShowMessage(
            QStringLiteral("Oh no! An error occurred when processing the input data file: ") +
            file.errorString());
        return false;
    }
    if (lineNumber == 0) {
        ShowDrovaReport(
            this, {QStringLiteral(
                       "Oh no! A failure occurred when validating the mutation data input file:"),
                   QStringLiteral("Invalid data at line: 1"), QStringLiteral(" "), QString()});
        return false;
    }
    return true;
}

void TMutationExplorerForm::OnCacheProgress(int APercent)
{
    if (FRequestState != TRequestState::Caching)
        return;
    // Caching fills the first quarter of the overall bar: 80 percent of this step shows as 20
    // overall. False from either update means the user cancelled; the thread learns of it at its
    // next progress report.
    if (!FProgressForm->UpdateCurrentOpProgress(APercent) ||
        !FProgressForm->UpdateOverallProgress(APercent / 4))
        FCacheCancelRequested = true;
}

void TMutationExplorerForm::OnCacheDone(const QStringList &ALines, bool AIsError)
{
    if (FRequestState != TRequestState::Caching)
        return;
    if (AIsError) {
        FRequestState = TRequestState::Idle;
        FProgressWheelTimer->stop();
        ResetProgress();
        QStringList report;
        // Two shapes of error arrive here: the word "Error" followed by a message, or a list of
        // bad lines written as number=value.
        if (!ALines.isEmpty() && ALines[0] == QLatin1String("Error")) {
            report << QStringLiteral("An error occurred when validating the input file:")
                   << ALines.value(1);
        } else {
            report << QStringLiteral("Validation of the input file failed.");
            if (ALines.size() > MaxReportedBadLines - 1)
                report << QStringLiteral(
                              "The following lines are not formatted correctly (only first ") +
                              QString::number(MaxReportedBadLines) + QStringLiteral(" shown)");
            else
                report << QStringLiteral("The following lines are not formatted correctly:");
            for (int i = 0; i < std::min<int>(int(ALines.size()), MaxReportedBadLines); ++i) {
                const int split = int(ALines[i].indexOf(QLatin1Char('=')));
                // The width of -10 pads the line number on the right to ten characters, which
                // lines up the values in a fixed-width font.
                report << QStringLiteral("Line: %1  Value: %2")
                              .arg(ALines[i].left(split), -10)
                              .arg(ALines[i].mid(split + 1));
            }
        }
        ShowDrovaReport(this, report);
        FWheelStatus.clear();
        EnableActions();
        if (FDetailView)
            FDetailView->SetAlignmentActionsEnabled(true);
        SetStatus(QStringLiteral("Idle"));
        return;
    }
    // FQueryChunkFiles is replaced for each request and removed when it ends; FCachedFiles keeps
    // growing for the clean-up in the destructor.
    FQueryChunkFiles = ALines;
    FCachedFiles << ALines;
    // One chunk is one job and brings one reply; the request is complete when FJobsDone reaches
    // this number.
    FTotalJobs = int(ALines.size());
    if (!StartQueryThread())
        ShowMessage(QStringLiteral("Oops! An error occured when launching the query thread"));
}

// A cancel during caching ends here and not at the click: the thread first has to notice the flag,
// and then hands over the files it has written so they can be removed.
void TMutationExplorerForm::OnCacheCancelled(const QStringList &AFiles)
{
    FRequestState = TRequestState::Idle;
    FProgressForm->UpdateCurrentOpStatus(QStringLiteral("Cleaning up cached data"));
    FWheelStatus = QStringLiteral("Cleaning up cached data");
    RemoveChunkFiles(AFiles);
    ResetProgress();
    FProgressWheelTimer->stop();
    EnableActions();
    if (FDetailView)
        FDetailView->SetAlignmentActionsEnabled(true);
    FWheelStatus.clear();
    SetStatus(QStringLiteral("Cleaned up cached data"));
}

bool TMutationExplorerForm::StartQueryThread()
{
    try {
        // Allows one server error message per request; the first one shown turns it off, so a run
        // of failing chunks does not bring a row of messages.
        FShowServerError = true;
        FProgressForm->UpdateCurrentOpStatus(QStringLiteral("Retrieving predictions"));
        SetStatus(QStringLiteral("Retrieving predictions"));
        FWheelStatus = QStringLiteral("Retrieving predictions");
        FWheelIndex = 1;
        // An earlier worker is stopped, and replies it queued after its
        // request ended are not taken for this request's.
        FUploadThread.reset();
        FShared.TakeResponses();
        FShared.StartUploads(FQueryChunkFiles);
        // Marks which worker a queued call belongs to. If worker 1 finishes after worker 2 has
        // started, its call carries 1 while the counter is 2 and is ignored; without the test it
        // would destroy the running worker 2.
        const int generation = ++FUploadGeneration;
        FUploadThread = std::make_unique<TDrovaThread>(FShared);
        FUploadThread->BaseAddress = DrovaServiceBase();
        FUploadThread->OnError = [this, generation](const QString &AMessage, QThread *) {
            QMetaObject::invokeMethod(
                this,
                [this, generation, AMessage] {
                    if (generation == FUploadGeneration)
                        OnUploadError(AMessage);
                },
                Qt::QueuedConnection);
        };
        // Queued so that the handler, which destroys the thread object, runs on the window's
        // thread and not inside the worker's own signal.
        connect(
            FUploadThread.get(), &QThread::finished, this,
            [this, generation] {
                if (generation == FUploadGeneration)
                    OnUploadWorkerDone();
            },
            Qt::QueuedConnection);
        // Set before the worker starts, because replies and errors are dropped in any other state.
        FRequestState = TRequestState::Retrieving;
        // Replies are taken as they come; a service that goes silent ends the request.
        FResponseQueueTimer->start();
        FResultsQueueTimeoutTimer->start(ResultsTimeoutMs);
        FUploadThread->Start();
        return true;
    } catch (const EVexaError &E) {
        FRequestState = TRequestState::Idle;
        FResponseQueueTimer->stop();
        FResultsQueueTimeoutTimer->stop();
        ResetProgress();
        EnableActions();
        ShowMessage(QStringLiteral("Failed to launch query thread: ") + E.message());
        return false;
    }
}

// Ends a retrieval early from an error, a timeout or a cancel. Rows already received stay in the
// table. The worker is only asked to stop here and is freed later by OnUploadWorkerDone; the
// status text is left to the caller, who knows the reason.
void TMutationExplorerForm::CancelRetrieval()
{
    FShared.CancelUploads();
    if (FUploadThread)
        FUploadThread->RequestTermination();
    FResponseQueueTimer->stop();
    FResultsQueueTimeoutTimer->stop();
    FProgressWheelTimer->stop();
    FRequestState = TRequestState::Idle;
    RemoveChunkFiles(FQueryChunkFiles);
    FWheelStatus.clear();
    ResetProgress();
    EnableActions();
    if (FDetailView)
        FDetailView->SetAlignmentActionsEnabled(true);
}

void TMutationExplorerForm::OnUploadError(const QString &AMessage)
{
    // Several chunks may fail; after the first failure the state is Idle and the errors that
    // follow are dropped.
    if (FRequestState != TRequestState::Retrieving)
        return;
    // A chunk that never got its reply would leave the request waiting: it ends here.
    CancelRetrieval();
    SetStatus(QStringLiteral("Idle"));
    if (FShowServerError) {
        FShowServerError = false;
        ShowMessage(QStringLiteral("Oops! An error occurred when querying the server: ") +
                    AMessage);
    }
}

void TMutationExplorerForm::OnUploadWorkerDone()
{
    // Replies queued since the last timer tick are taken before the worker goes, so the last chunk
    // can still complete the request.
    DrainResponses();
    FUploadThread.reset();
}

void TMutationExplorerForm::DrainResponses()
{
    // Taken out of the queue in one step, so no lock is held while the table grows.
    const QList<QStringList> responses = FShared.TakeResponses();
    if (responses.isEmpty())
        return;
    // Each arrival starts the wait afresh, so the limit applies to silence between replies and not
    // to the length of the whole request.
    if (FRequestState == TRequestState::Retrieving)
        FResultsQueueTimeoutTimer->start(ResultsTimeoutMs);
    // If one reply ends the request, ProcessResponse skips the others in this batch because the
    // state is no longer Retrieving.
    for (const QStringList &response : responses)
        ProcessResponse(response);
}

void TMutationExplorerForm::ResultsQueueTimeOutTimerTimer()
{
    if (FRequestState != TRequestState::Retrieving)
        return;
    CancelRetrieval();
    SetStatus(QStringLiteral("Idle"));
    ShowMessage(QStringLiteral("Predictions retrieval timed out. The server has not responded"));
}

void TMutationExplorerForm::ProcessResponse(QStringList AResponse)
{
    if (FRequestState != TRequestState::Retrieving || FShared.UploadsCancelled())
        return;
    // Worked out from the reply as it arrived, before the check, to choose between the general
    // message and the reply's own first line.
    const bool blank = AResponse.isEmpty() || AResponse[0].trimmed().isEmpty();
    if (!CheckPredictionReply(AResponse)) {
        CancelRetrieval();
        SetStatus(QStringLiteral("Idle"));
        if (FShowServerError) {
            FShowServerError = false;
            ShowMessage(
                blank ? QStringLiteral("Oops! The Vexa-MD server did not return a valid response.")
                      : AResponse[0]);
        }
        return;
    }
    ++FJobsDone;
    // The last three quarters of the overall bar belong to the replies. After the second of three,
    // the step shows 2 * 100 / 3 = 66 and the whole 2 * 75 / 3 + 25 = 75; after the third both
    // reach 100.
    const bool goOn = FProgressForm->UpdateCurrentOpProgress(FJobsDone * 100 / FTotalJobs) &&
                      FProgressForm->UpdateOverallProgress(FJobsDone * 75 / FTotalJobs + 25);
    if (!goOn) {
        CancelRetrieval();
        SetStatus(QStringLiteral("Cancelled - cleaned up thread pool"));
        // Rows from earlier replies are kept, so the count is shown for them.
        ShowPredictionCount();
        return;
    }
    try {
        PageControl->setCurrentWidget(PredictionDataPage);
        // The first reply to this window selects the first row and sizes the columns. Clearing the
        // table does not reset the flag, so later requests append, and FAppendedBatches tells
        // whether a cleared table is being filled again.
        if (!FGridBuilt) {
            CreateMasterView(AResponse);
            FGridBuilt = true;
        } else {
            AppendRows(AResponse);
            // A request into a cleared table starts on its second row; one
            // that grows a table keeps the row the user has.
            if (FAppendedBatches == 0) {
                if (PredictionsDrawGrid->currentRow() < 0 && !FDiagnoses.empty())
                    PredictionsDrawGrid->setCurrentCell(FDiagnoses.size() > 1 ? 1 : 0, 1);
                EnsureDetailView();
                FDetailView->show();
            }
            ++FAppendedBatches;
        }
    } catch (const EVexaError &E) {
        CancelRetrieval();
        ShowMessage(QStringLiteral("Oops. An error occurred when updating the tree view: ") +
                    E.message());
        return;
    }
    if (FJobsDone == FTotalJobs)
        EndRequest();
}

void TMutationExplorerForm::EndRequest()
{
    // Idle has to be set before EnableActions, because UpdateActions takes a request in any other
    // state as busy and would keep the table actions off.
    FRequestState = TRequestState::Idle;
    // The uploads took their chunks; the request's folder goes with them.
    RemoveChunkFiles(FQueryChunkFiles);
    FResponseQueueTimer->stop();
    FResultsQueueTimeoutTimer->stop();
    FProgressWheelTimer->stop();
    FWheelStatus.clear();
    SetStatus(QStringLiteral("Request completed"));
    ResetProgress();
    EnableActions();
    if (FDetailView) {
        FDetailView->SetAlignmentActionsEnabled(true);
        FDetailView->show();
    }
    // Brings the window back if the user closed it while the request was running.
    show();
}

void TMutationExplorerForm::AppendRows(const QStringList &AResponse)
{
    // Index of the first new row. Records and grid rows grow together, so only the rows from here
    // on need filling and filtering.
    const int first = int(FDiagnoses.size());
    for (const QString &line : AResponse)
        FDiagnoses.push_back(
            std::make_unique<TMutationDiagnosis>(ParseReplyFields(SplitReplyLine(line))));
    // Keeps PredictionsCurrentChanged quiet while the table has rows that are not filled yet.
    FFillingTable = true;
    PredictionsDrawGrid->setRowCount(int(FDiagnoses.size()));
    for (int r = first; r < int(FDiagnoses.size()); ++r)
        FillRow(r);
    // The filter reads the texts in the cells, so it can run only after the rows are filled. New
    // rows that do not match are hidden at once.
    ApplyFilter(first);
    FFillingTable = false;
    ShowPredictionCount();
}

void TMutationExplorerForm::CreateMasterView(const QStringList &AResponse)
{
    AppendRows(AResponse);
    if (!FDiagnoses.empty()) {
        // Column 1 is chosen because column 0 holds only the row marker. The change signal gets
        // through here, since AppendRows has ended its filling phase, and it sets the marker.
        PredictionsDrawGrid->setCurrentCell(0, 1);
        EnsureDetailView();
        FDetailView->ShowDiagnosis(SelectedDiagnosis());
    }
    AutoSizePredictionsGrid();
}

void TMutationExplorerForm::FillRow(int ARow)
{
    const TMutationDiagnosis &d = *FDiagnoses[size_t(ARow)];
    const QColor back = ARow % 2 == 0 ? RowColorGray : RowColorLight;
    // Column 0 is drawn like a button and stays empty until MarkSelectedRow writes ">" into it.
    // The other columns take the row's stripe colour and the shown text.
    for (int c = 0; c < PredictionColumnCount; ++c) {
        auto *item =
            new QTableWidgetItem(c == 0 ? QString() : ShownCellText(d, c, FPrecision, FNaString));
        item->setTextAlignment(QtAlignment(ColumnAlignment(c)));
        if (c == 0) {
            item->setBackground(palette().color(QPalette::Button));
            item->setForeground(QColor(0x80, 0, 0));
            QFont bold = item->font();
            bold.setBold(true);
            item->setFont(bold);
        } else {
            item->setBackground(back);
        }
        PredictionsDrawGrid->setItem(ARow, c, item);
    }
}

void TMutationExplorerForm::RefreshScoreCells()
{
    // Only columns 13 and up are rewritten after a change of precision, so a column whose text
    // depends on the precision must not stand before them.
    for (int r = 0; r < int(FDiagnoses.size()); ++r)
        for (int c = 13; c < PredictionColumnCount; ++c)
            if (QTableWidgetItem *item = PredictionsDrawGrid->item(r, c))
                item->setText(ShownCellText(*FDiagnoses[size_t(r)], c, FPrecision, FNaString));
}

const TMutationDiagnosis *TMutationExplorerForm::SelectedDiagnosis() const
{
    const int row = PredictionsDrawGrid->currentRow();
    // Null when no row is current or the row has no record. The record stays owned by FDiagnoses,
    // so the pointer must not be kept beyond a clearing of the table.
    return row >= 0 && row < int(FDiagnoses.size()) ? FDiagnoses[size_t(row)].get() : nullptr;
}

void TMutationExplorerForm::MarkSelectedRow()
{
    const int current = PredictionsDrawGrid->currentRow();
    for (int r = 0; r < PredictionsDrawGrid->rowCount(); ++r)
        if (QTableWidgetItem *item = PredictionsDrawGrid->item(r, 0))
            item->setText(r == current ? QStringLiteral(">") : QString());
}

void TMutationExplorerForm::PredictionsCurrentChanged()
{
    // Signals raised while rows are added, removed or rewritten say nothing about the user's
    // choice and are skipped.
    if (FFillingTable)
        return;
    MarkSelectedRow();
    // Off while the table is being cleared. Without a current row the view is handed null, as
    // ClearTableActionExecute does to empty it.
    if (FFollowSelection && FDetailView)
        FDetailView->ShowDiagnosis(SelectedDiagnosis());
    CopyAction->setEnabled(SelectedDiagnosis() != nullptr);
}

// ---- tables: sizes, precision, selection, exports -------------------------------------------

void TMutationExplorerForm::AutoSizeGeneGrid()
{
    // One sample text per column, replaced by the longest cell found in the first three. Length is
    // counted in characters, not pixels; the last two columns keep fixed samples.
    QStringList texts = {GeneColumnHeader(0), GeneColumnHeader(1), GeneColumnHeader(2),
                         QStringLiteral("Diagnose Variant"), QString()};
    for (const auto &entry : FGeneEntries)
        for (int c = 0; c < 3; ++c)
            if (GeneCellText(*entry, c).size() > texts[c].size())
                texts[c] = GeneCellText(*entry, c);
    FColumnResizer->Resize(GeneSearchDrawGrid, texts);
}

void TMutationExplorerForm::AutoSizePredictionsGrid()
{
    QStringList texts;
    texts << QStringLiteral(">");
    for (int c = 1; c < PredictionColumnCount; ++c)
        texts << ColumnHeader(c);
    const int visible = PredictionsDrawGrid->viewport()->height() /
                        std::max(1, PredictionsDrawGrid->verticalHeader()->defaultSectionSize());
    // Measures the rows that fit in view plus one, counted from the top, so a large table does not
    // slow this down: a height of 300 with rows of 20 gives 16. An empty table is sized by its
    // headers alone.
    const int n = std::min<int>(int(FDiagnoses.size()), std::max(visible, 1) + 1);
    for (int r = 0; r < n; ++r)
        for (int c = 1; c < PredictionColumnCount; ++c) {
            const QString text = ShownCellText(*FDiagnoses[size_t(r)], c, FPrecision, FNaString);
            if (text.size() > texts[c].size())
                texts[c] = text;
        }
    FColumnResizer->Resize(PredictionsDrawGrid, texts);
}

void TMutationExplorerForm::BestFitColsActionExecute()
{
    AutoSizePredictionsGrid();
}

void TMutationExplorerForm::SetPrecision(int APrecision)
{
    // Clamping makes a step past either end harmless, so the increase and decrease actions can
    // simply add or subtract one.
    FPrecision = std::clamp(APrecision, MinPrecision, MaxPrecision);
    IncreasePrecisionAction->setEnabled(FPrecision != MaxPrecision);
    DecreasePrecisionAction->setEnabled(FPrecision != MinPrecision);
    RefreshScoreCells();
    // The detail view takes the new precision first and is then given the diagnosis again, so its
    // figures are redrawn with it.
    if (FDetailView) {
        FDetailView->SetPrecision(FPrecision);
        FDetailView->ShowDiagnosis(SelectedDiagnosis());
    }
}

void TMutationExplorerForm::IncreasePrecisionActionExecute()
{
    SetPrecision(FPrecision + 1);
}

void TMutationExplorerForm::DecreasePrecisionActionExecute()
{
    SetPrecision(FPrecision - 1);
}

void TMutationExplorerForm::SelectAllActionExecute()
{
    if (PredictionsDrawGrid->rowCount() == 0)
        return;
    // Starts at column 1 so that the marker column is left out of the selection.
    PredictionsDrawGrid->setRangeSelected(
        QTableWidgetSelectionRange(0, 1, PredictionsDrawGrid->rowCount() - 1,
                                   PredictionColumnCount - 1),
        true);
}

std::unique_ptr<TExcelWrite> TMutationExplorerForm::BuildExcelWrite()
{
    // This progress window is local to the call and disappears on return, apart from the one used
    // for requests. Its Cancel button is disabled because the build below has no way to be
    // stopped.
    TMultiStageProgressForm progress(this);
    progress.CancelButton()->setEnabled(false);
    progress.StartMultiStage();
    progress.StartOperation(QStringLiteral("Exporting to Excel"), QStringLiteral("Preparing Data"));
    progress.show();
    try {
        return BuildPredictionsWorkbook(
            this, FDiagnoses, FPrecision,
            [&](int APercent) { progress.UpdateCurrentOpProgress(APercent); }, FNaString);
    } catch (const EVexaError &E) {
        ShowMessage(QStringLiteral("Oh no! An error occurred when writing the Excel file: ") +
                    E.message());
        // The message has already been shown, so callers just return on null.
        return nullptr;
    }
}

void TMutationExplorerForm::CopyActionExecute()
{
    std::unique_ptr<TExcelWrite> writer = BuildExcelWrite();
    if (!writer)
        return;
    QString text;
    // The text comes from the same workbook as the exports and so carries the current precision
    // and NA text.
    writer->GetTabDelimitedText(text);
    QApplication::clipboard()->setText(text);
}

void TMutationExplorerForm::ExportCSVActionExecute()
{
    const QStringList filters = {QStringLiteral("CSV files (*.csv)"),
                                 QStringLiteral("All files (*.*)")};
    const QString proposed = FInputFileName.isEmpty() ? QStringLiteral("Vexa_MD_Data.csv")
                                                      : CsvExportFileName(FInputFileName);
    TSaveFileRequest request{QString(), proposed, filters.join(QStringLiteral(";;"))};
    request.Extensions = SaveFormatExtensions(TSaveFormat::Csv);
    const QString chosen =
        ChooseSaveFile ? ChooseSaveFile(proposed, filters) : AskSaveFileName(this, request);
    // The name is asked for before the workbook is built, so backing out costs no work.
    if (chosen.isEmpty())
        return;
    std::unique_ptr<TExcelWrite> writer = BuildExcelWrite();
    if (!writer)
        return;
    if (!writer->SaveFile(SettleSaveFileName(request, chosen), ofkCsv, false))
        ShowMessage(QStringLiteral("Oh no! An error occurred when writing the csv file: ") +
                    writer->LastError());
}

void TMutationExplorerForm::ExportExcelActionExecute()
{
    if (FDiagnoses.empty()) {
        ShowMessage(QStringLiteral("Oops! There is no data yet to export"));
        return;
    }
    const QStringList filters = {QStringLiteral("Excel files (*.xls *.xlsx)"),
                                 QStringLiteral("All files (*.*)")};
    const QString proposed = FInputFileName.isEmpty() ? QStringLiteral("Vexa_MD_Data.xls")
                                                      : SpreadsheetExportFileName(FInputFileName);
    TSaveFileRequest request{QString(), proposed, filters.join(QStringLiteral(";;"))};
    // The workbook is written as .xls: a name kept as .xlsx would be asked
    // about while the writer replaced the .xls beside it.
    request.Extensions = SaveFormatExtensions(TSaveFormat::Xls);
    const QString chosen =
        ChooseSaveFile ? ChooseSaveFile(proposed, filters) : AskSaveFileName(this, request);
    if (chosen.isEmpty())
        return;
    std::unique_ptr<TExcelWrite> writer = BuildExcelWrite();
    if (!writer)
        return;
    // Writing a large workbook takes a while: a window says so meanwhile.
    TMultiStageProgressForm progress(this);
    // Nothing interrupts the writer, so Cancel is disabled here as well.
    progress.CancelButton()->setEnabled(false);
    progress.StartMultiStage();
    progress.StartOperation(QStringLiteral("Exporting to Excel"), QStringLiteral("Preparing Data"));
    progress.show();
    progress.UpdateCurrentOpStatus(QStringLiteral("Launching Excel Writer"));
    // Unchecking runs the toggle handler, which drops the stay-on-top flag and raises this window.
    // The setting is not restored after the export.
    if (ToggleDetailsOnTopAction->isChecked())
        ToggleDetailsOnTopAction->setChecked(false);
    const QString target = SettleSaveFileName(request, chosen);
    try {
        writer->SaveFile(target, ofkXls, true);
    } catch (const EVexaError &E) {
        ShowMessage(QStringLiteral("Oh no! An error occurred when writing the Excel file: ") +
                    E.message());
    }
}

void TMutationExplorerForm::ClearTableActionExecute()
{
    // Makes the next request count as the first into an empty table, which selects a row and shows
    // the detail view again.
    FAppendedBatches = 0;
    FFollowSelection = false;
    if (FDetailView) {
        FDetailView->ShowDiagnosis(nullptr);
        FDetailView->hide();
    }
    // Removing the rows moves the current cell while FDiagnoses still holds records, so the
    // handler is kept quiet.
    FFillingTable = true;
    PredictionsDrawGrid->setRowCount(0);
    FFillingTable = false;
    FDiagnoses.clear();
    // Cleared before the count is shown, which would otherwise read "0 of 0", and so that an old
    // filter does not hide the rows of the next request. The NA text is kept.
    FFilterText.clear();
    UpdateActions();
    FInputFileName.clear();
    SetStatus(QStringLiteral("Table Cleared"));
    ShowPredictionCount();
    // By now there are no rows left to redraw and no current record, so this resets the two
    // precision actions and the detail view only.
    SetPrecision(DefaultPrecision);
    FFollowSelection = true;
}

void TMutationExplorerForm::ShowDetailViewActionExecute()
{
    EnsureDetailView();
    // Showing a minimized window leaves it minimized, so it is restored first.
    if (FDetailView->isMinimized())
        FDetailView->showNormal();
    FDetailView->show();
    FDetailView->raise();
}

// ---- find, filter and the NA text -----------------------------------------------------------

bool TMutationExplorerForm::AskForText(const QString &ACaption, const QString &APrompt,
                                       QString &AText)
{
    // A prompt set from outside takes the place of the dialog. AText goes in as the proposed value
    // and, with the dialog, changes only when the user confirms.
    if (AskText)
        return AskText(ACaption, APrompt, AText);
    bool ok = false;
    const QString text =
        QInputDialog::getText(this, ACaption, APrompt, QLineEdit::Normal, AText, &ok);
    if (ok)
        AText = text;
    return ok;
}

QString TMutationExplorerForm::TableCellText(int ARow, int AColumn) const
{
    const QTableWidgetItem *item = PredictionsDrawGrid->item(ARow, AColumn);
    return item ? item->text() : QString();
}

TTableTexts TMutationExplorerForm::PredictionTexts() const
{
    // Gives the find and filter routines a view of the grid without copying it: the row count is
    // fixed now, but texts and hidden states are read from the grid on each call, so use it at
    // once. Starting at column 1 keeps the ">" marker from being matched.
    TTableTexts table;
    table.Rows = PredictionsDrawGrid->rowCount();
    table.FirstColumn = 1;
    table.Columns = PredictionColumnCount;
    table.Text = [this](int ARow, int AColumn) { return TableCellText(ARow, AColumn); };
    table.Hidden = [this](int ARow) { return PredictionsDrawGrid->isRowHidden(ARow); };
    return table;
}

int TMutationExplorerForm::ShownRowCount() const
{
    int shown = 0;
    for (int r = 0; r < PredictionsDrawGrid->rowCount(); ++r)
        shown += PredictionsDrawGrid->isRowHidden(r) ? 0 : 1;
    return shown;
}

void TMutationExplorerForm::ApplyFilter(int AFromRow)
{
    // Works from the given row down, so new rows can be filtered without touching the rest; 0
    // covers the whole table. Hidden rows keep their place in FDiagnoses and are still exported.
    const TTableTexts table = PredictionTexts();
    for (int r = AFromRow; r < table.Rows; ++r)
        PredictionsDrawGrid->setRowHidden(r, !RowPassesFilter(table, r, FFilterText));
}

void TMutationExplorerForm::FindActionExecute()
{
    QString keyword = FFindKeyword;
    // Cancelling or entering only blanks keeps the previous keyword for Find Next.
    if (!AskForText(QStringLiteral("Find"), QStringLiteral("Search by keyword:"), keyword) ||
        keyword.trimmed().isEmpty())
        return;
    FFindKeyword = keyword.trimmed();
    FindNextActionExecute();
}

void TMutationExplorerForm::FindNextActionExecute()
{
    // The two methods call each other but cannot loop: FindActionExecute comes back here only
    // after it has stored a keyword that is not empty.
    if (FFindKeyword.isEmpty()) {
        FindActionExecute();
        return;
    }
    PageControl->setCurrentWidget(PredictionDataPage);
    // The search is given the current cell as its starting point, so repeated calls move on from
    // the last match. A negative row means that nothing was found.
    const TTableCell found = FindNextCell(
        PredictionTexts(),
        {PredictionsDrawGrid->currentRow(), PredictionsDrawGrid->currentColumn()}, FFindKeyword);
    if (found.Row < 0) {
        ShowMessage(QStringLiteral("No prediction holds \"%1\"").arg(FFindKeyword));
        return;
    }
    // Making the cell current also moves the row marker and updates the detail view through the
    // change signal.
    PredictionsDrawGrid->setCurrentCell(found.Row, found.Column);
    PredictionsDrawGrid->scrollToItem(PredictionsDrawGrid->item(found.Row, found.Column));
}

void TMutationExplorerForm::FilterActionExecute()
{
    QString filter = FFilterText;
    if (!AskForText(QStringLiteral("Filter"),
                    QStringLiteral("Show only the predictions that hold (empty: all):"), filter))
        return;
    // Blanks alone count as no filter. Cancelling returned above and leaves the present filter in
    // force.
    FFilterText = filter.trimmed();
    ApplyFilter(0);
    ShowPredictionCount();
}

void TMutationExplorerForm::ReplaceNASymbolsActionExecute()
{
    QString text = FNaString;
    if (!AskForText(QStringLiteral("Set NA String"), QStringLiteral("Show missing values (NA) as:"),
                    text))
        return;
    // Not trimmed, so an empty text or one made of spaces can stand for missing values.
    FNaString = text;
    FFillingTable = true;
    for (int r = 0; r < int(FDiagnoses.size()); ++r)
        for (int c = 1; c < PredictionColumnCount; ++c)
            if (QTableWidgetItem *item = PredictionsDrawGrid->item(r, c))
                item->setText(ShownCellText(*FDiagnoses[size_t(r)], c, FPrecision, FNaString));
    FFillingTable = false;
    // A filter reads the texts shown.
    ApplyFilter(0);
    ShowPredictionCount();
}

// ---- action sets -----------------------------------------------------------------------------

void TMutationExplorerForm::DisableActions()
{
    // Copying stays possible during a request if a row is selected; the actions listed below would
    // change the table or start other work.
    CopyAction->setEnabled(SelectedDiagnosis() != nullptr);
    for (QAction *action :
         {DecreasePrecisionAction, IncreasePrecisionAction, ExportExcelAction, ExportCsvAction,
          ClearTableAction, ImportQueryDataFileAction, GeneSearchAction, BestFitColsAction,
          ToggleAutoWidthAction, SelectAllAction, ReplaceNASymbolsAction, FilterAction})
        action->setEnabled(false);
}

void TMutationExplorerForm::EnableActions()
{
    // Turns everything on first and leaves it to UpdateActions to turn off again what the current
    // page, the precision limits or a running search do not allow. That call must stay last.
    for (QAction *action :
         {DecreasePrecisionAction, IncreasePrecisionAction, ExportExcelAction, ExportCsvAction,
          ClearTableAction, ImportQueryDataFileAction, ToggleDetailsOnTopAction,
          ToggleAutoWidthAction, ShowToolbarAction, BestFitColsAction, GeneSearchAction,
          SelectAllAction, FindAction, FindNextAction})
        action->setEnabled(true);
    CopyAction->setEnabled(SelectedDiagnosis() != nullptr);
    UpdateActions();
}

void TMutationExplorerForm::UpdateActions()
{
    // This runs in the middle of a request too, for instance when the first reply switches the
    // tab, so each action that must stay off then has to test for it here; DisableActions alone
    // would be undone.
    const bool busy = FRequestState != TRequestState::Idle;
    IncreasePrecisionAction->setEnabled(!busy && FPrecision != MaxPrecision);
    DecreasePrecisionAction->setEnabled(!busy && FPrecision != MinPrecision);
    ImportQueryDataFileAction->setEnabled(!busy && !FGeneSearchRunning);
    for (QAction *action : {ToggleDetailsOnTopAction, ShowToolbarAction, ShowDetailViewAction})
        action->setEnabled(true);
    // Rows that arrive while a filter or NA text is changed take it too.
    for (QAction *action : {ReplaceNASymbolsAction, FilterAction})
        action->setEnabled(true);
    const bool predictions = PageControl->currentWidget() == PredictionDataPage;
    for (QAction *action :
         {ClearTableAction, BestFitColsAction, SelectAllAction, ExportExcelAction, ExportCsvAction})
        action->setEnabled(predictions && !busy);
    for (QAction *action : {FindAction, FindNextAction})
        action->setEnabled(predictions);
    if (!predictions)
        CopyAction->setEnabled(false);
    else
        CopyAction->setEnabled(SelectedDiagnosis() != nullptr);
    // The cast gives null when no main window is set or it is of another type, and then only the
    // detail view's own alignment can enable the action.
    const auto *main = dynamic_cast<const TVexaMainState *>(DataOpenHooks().MainWindow);
    ShowSDEAction->setEnabled(FDetailView &&
                              ((main && main->HasActiveData()) || FDetailView->AlignmentLoaded()));
}

void TMutationExplorerForm::PageControlChange()
{
    if (PageControl->currentWidget() == GeneSearchPage) {
        // The focus moves to the search field only when the window is on screen, as the page can
        // also change while it is closed.
        if (isVisible())
            Edit1->setFocus();
        FCountPanel->setText(
            QStringLiteral("Displaying %1 query result(s)   ").arg(FGeneEntries.size()));
    } else {
        ShowPredictionCount();
    }
    // Several actions depend on the page shown, so they are worked out again at each change.
    UpdateActions();
}
