/*
 * Shows one mutation record as a property list and opens the species alignment of its gene, either
 * to look at or as input for an ancestral-sequence analysis. An action goes to LoadAlignment,
 * which reuses the open alignment or calls StartDownload; the worker's end comes back to
 * DownloadEnded, which opens the file and then runs the follow-up stored in FRequest. One download
 * runs at a time, and FDownload being set is what marks it and keeps the actions disabled. Errors
 * raised before the worker starts reach the caller as EVexaError, while later ones are shown from
 * DownloadEnded with the request's prefix.
 */
#include "mutation/ui/MutationDetailViewForm.h"

#include "app/MainAnalysisActions.h"
#include "app/VexaMainState.h"
#include "datafiles/DataOpenHooks.h"
#include "datamodel/SeqDataExplorerState.h"
#include "explorers/ui/SeqDataExplorer.h"
#include "foundation/ErrorMessages.h"
#include "foundation/PrivateFolder.h"
#include "foundation/ui/MultiStageProgressForm.h"
#include "mutation/DrovaThreads.h"
#include "mutation/MutationTables.h"
#include "mutation/ui/MutationExplorerForm.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QMenu>
#include <QTableWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The runner is shared by all detail views and constructed on first use. It is empty until
// SetAnalysisRunner is called, so RunAncestral tests it before the call.
std::function<void(const QString &, const QString &)> &AnalysisRunner()
{
    static std::function<void(const QString &, const QString &)> runner;
    return runner;
}

const QColor RowColorGray(0xE9, 0xE9, 0xE9);
const QColor SectionRowColor(0xA0, 0xC7, 0xD2);
const QColor RowColorSelected(0x17, 0x85, 0xA6);

void Tell(const QString &AMessage)
{
    MessageSink().ShowInformation(QStringLiteral("Detail View"), AMessage);
}

// Null when no main window is registered or when it does not implement TVexaMainState; callers
// have to check.
TVexaMainState *MainState()
{
    return dynamic_cast<TVexaMainState *>(DataOpenHooks().MainWindow);
}

// The sequence data explorer of the active data, as a window.
QWidget *SeqDataExplorerWindow()
{
    // The hook returns the explorer by its own interface, so a dynamic_cast is needed to reach the
    // widget side. A missing explorer also ends as null.
    IDataExplorerWindows *explorers = DataOpenHooks().Explorers;
    return explorers ? dynamic_cast<QWidget *>(explorers->ActiveSeqDataExplorer()) : nullptr;
}

void ShowSeqDataExplorer()
{
    if (QWidget *window = SeqDataExplorerWindow()) {
        // show() alone would leave a minimized window minimized, so it is restored first.
        if (window->isMinimized())
            window->showNormal();
        window->show();
        window->raise();
    }
}

} // namespace

void TMutationDetailViewForm::SetAnalysisRunner(
    std::function<void(const QString &, const QString &)> ARunner)
{
    AnalysisRunner() = std::move(ARunner);
}

TMutationDetailViewForm::TMutationDetailViewForm(QWidget *AParent) : QWidget(AParent, Qt::Window)
{
    setWindowTitle(QStringLiteral("Detail View"));
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    setAutoFillBackground(true);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *toolBar = new QToolBar(this);
    toolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    GetAlignmentAction = new QAction(QStringLiteral("&Explore Alignment"), this);
    GetAlignmentAction->setToolTip(
        QStringLiteral("View 46 species sequence alignment for the selected gene"));
    AncMLAction = new QAction(QString::fromLatin1(MutationDetailAncMLCaption), this);
    AncParsimonyAction = new QAction(QString::fromLatin1(MutationDetailAncMPCaption), this);
    toolBar->addAction(GetAlignmentAction);
    toolBar->addSeparator();
    AncestorsButton = new QToolButton(this);
    AncestorsButton->setText(QStringLiteral("Explore &Ancestors"));
    // The button has no action of its own: a press opens the menu at once.
    AncestorsButton->setPopupMode(QToolButton::InstantPopup);
    auto *menu = new QMenu(AncestorsButton);
    menu->addAction(AncParsimonyAction);
    menu->addAction(AncMLAction);
    AncestorsButton->setMenu(menu);
    toolBar->addWidget(AncestorsButton);
    layout->addWidget(toolBar);
    connect(GetAlignmentAction, &QAction::triggered, this, [this] { GetAlignmentActionExecute(); });
    connect(AncMLAction, &QAction::triggered, this, [this] { AncMLActionExecute(); });
    connect(AncParsimonyAction, &QAction::triggered, this, [this] { AncParsimonyActionExecute(); });

    DetailsDrawGrid = new QTableWidget(DetailRowCount, 4, this);
    DetailsDrawGrid->setHorizontalHeaderLabels(
        {QString(), QStringLiteral("Property"), QStringLiteral("Value"), QString()});
    DetailsDrawGrid->verticalHeader()->setVisible(false);
    DetailsDrawGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DetailsDrawGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    DetailsDrawGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    DetailsDrawGrid->verticalHeader()->setDefaultSectionSize(
        DetailsDrawGrid->fontMetrics().height() + 4);
    QPalette grid = DetailsDrawGrid->palette();
    grid.setColor(QPalette::Base, RowColorGray);
    grid.setColor(QPalette::Highlight, RowColorSelected);
    grid.setColor(QPalette::HighlightedText, Qt::white);
    DetailsDrawGrid->setPalette(grid);
    QFont bold = DetailsDrawGrid->font();
    bold.setBold(true);
    // Grid rows count from 0 but the detail-row functions count from 1, hence r + 1 throughout:
    // grid row 0 asks for the label of detail row 1. Column 0 holds the row marker, column 1 the
    // label and column 2 the value, which Redraw fills in; column 3 is a narrow margin.
    for (int r = 0; r < DetailRowCount; ++r) {
        const bool section = IsDetailSectionRow(r + 1);
        for (int c = 0; c < 4; ++c) {
            auto *item = new QTableWidgetItem(c == 1 ? DetailRowLabel(r + 1) : QString());
            item->setBackground(c == 0    ? palette().color(QPalette::Button)
                                : section ? SectionRowColor
                                          : RowColorGray);
            item->setTextAlignment(c == 2 ? (Qt::AlignRight | Qt::AlignVCenter)
                                          : (Qt::AlignLeft | Qt::AlignVCenter));
            if (c == 0) {
                item->setForeground(QColor(0x80, 0, 0));
                item->setFont(bold);
                item->setTextAlignment(Qt::AlignCenter);
            }
            DetailsDrawGrid->setItem(r, c, item);
        }
    }
    // Moves the ">" marker to the current row. With no previous or no current row the index is -1,
    // for which item() returns null, so both lookups are tested.
    connect(DetailsDrawGrid, &QTableWidget::currentCellChanged, this,
            [this](int ARow, int, int APrevious, int) {
                if (QTableWidgetItem *old = DetailsDrawGrid->item(APrevious, 0))
                    old->setText(QString());
                if (QTableWidgetItem *now = DetailsDrawGrid->item(ARow, 0))
                    now->setText(QStringLiteral(">"));
            });
    layout->addWidget(DetailsDrawGrid, 1);
    const QFontMetrics metrics = DetailsDrawGrid->fontMetrics();
    DetailsDrawGrid->setColumnWidth(0, metrics.horizontalAdvance(QStringLiteral(">")) + 16);
    DetailsDrawGrid->setColumnWidth(
        1, metrics.horizontalAdvance(QStringLiteral("  Polyphen-2 Balanced ")) + 16);
    DetailsDrawGrid->setColumnWidth(
        2, metrics.horizontalAdvance(QStringLiteral("Likely Deleterious")) + 16);
    DetailsDrawGrid->setColumnWidth(3, 4);
    int width = 4;
    for (int c = 0; c < 4; ++c)
        width += DetailsDrawGrid->columnWidth(c);
    // The window is as wide as its columns plus 8 pixels but at least 328: columns of 300 in total
    // give 308, which is raised to 328. The height allows one row more than the list has, for the
    // header line.
    resize(std::max(width + 4, 328),
           DetailsDrawGrid->verticalHeader()->defaultSectionSize() * (DetailRowCount + 1) +
               toolBar->sizeHint().height() + 8);
    FProgressForm = new TMultiStageProgressForm(this);
    FProgressForm->SetOnCancel([this](QObject *) { StopDownload(); });
}

TMutationDetailViewForm::~TMutationDetailViewForm()
{
    // The worker has to end before the members are destroyed. FDownloadFolder is declared after
    // FDownload and is therefore destroyed first, which would remove the folder the worker was
    // given while it could still be using it.
    if (FDownload)
        FDownload->StopAndWait();
    for (const QString &file : FDownloaded)
        QFile::remove(file);
}

// Each call asks for a reload, even for the same record; LoadAlignment decides later whether the
// open alignment still serves. A null record blanks the values but leaves the ids and the position
// of the last one. A missing position becomes -1, while 76 stays 76. The pointer is kept and not
// copied, so the record has to outlive its display here.
void TMutationDetailViewForm::ShowDiagnosis(const TMutationDiagnosis *ADiagnosis)
{
    FNeedsReload = true;
    FDiagnosis = ADiagnosis;
    if (ADiagnosis) {
        FNmid = ADiagnosis->MrnaAccession;
        FAaPosition = ADiagnosis->AaPosition == MissingCount ? -1 : int(ADiagnosis->AaPosition);
        FNpid = ADiagnosis->PeptideId;
    }
    Redraw();
}

void TMutationDetailViewForm::SetPrecision(int APrecision)
{
    FPrecision = APrecision;
    Redraw();
}

void TMutationDetailViewForm::Redraw()
{
    // Section rows and a view without a record get empty values. The two blanks keep the
    // right-aligned text off the cell's edge.
    for (int r = 0; r < DetailRowCount; ++r)
        if (QTableWidgetItem *item = DetailsDrawGrid->item(r, 2))
            item->setText(FDiagnosis && !IsDetailSectionRow(r + 1)
                              ? DetailRowValue(*FDiagnosis, r + 1, FPrecision) +
                                    QStringLiteral("  ")
                              : QString());
}

void TMutationDetailViewForm::SetAlignmentActionsEnabled(bool AEnabled)
{
    FActionsEnabled = AEnabled;
    UpdateAlignmentActions();
}

// Combines the owner's wish, kept in FActionsEnabled, with the state of the download. Keeping the
// two apart lets a call to SetAlignmentActionsEnabled during a download take effect when it ends.
// Call this after FDownload changes.
void TMutationDetailViewForm::UpdateAlignmentActions()
{
    const bool enabled = FActionsEnabled && !FDownload;
    GetAlignmentAction->setEnabled(enabled);
    AncestorsButton->setEnabled(enabled);
    AncMLAction->setEnabled(enabled);
    AncParsimonyAction->setEnabled(enabled);
}

// The catch covers what fails before the worker starts, such as a bad accession. The same prefix
// travels with the request for failures that come after this method has returned.
void TMutationDetailViewForm::GetAlignmentActionExecute()
{
    const QString prefix =
        QStringLiteral("Oh no! An error occurred when retrieving the 46 species alignment: ");
    try {
        if (FNeedsReload)
            LoadAlignment(true, prefix, {});
        else
            ShowSeqDataExplorer();
    } catch (const EVexaError &E) {
        Tell(prefix + E.message());
    }
}

// Records the file first, so that it is removed with this window even when the method throws or
// the user keeps the open data. The explorer window is optional: without one the alignment still
// counts as loaded.
bool TMutationDetailViewForm::OpenAlignment(const QString &AFile, const QString &ANmid,
                                            const QString &ANpid, bool AShow, int ASite)
{
    // The reader may still hold the file once the call returns; it goes with this window.
    FDownloaded << AFile;
    TVexaMainState *main = MainState();
    if (!main)
        throw EVexaError(QStringLiteral("No main window is open to show the alignment in."));
    main->PromptCloseActiveData();
    // Data still active after the prompt means that the user chose to keep it, so nothing is
    // opened over it.
    if (main->HasActiveData())
        return false;
    main->OpenFileByExtension(AFile, QStringLiteral(".vex"), 0);
    if (QWidget *window = SeqDataExplorerWindow()) {
        window->setWindowTitle(QStringLiteral("Sequence Data Explorer: ") + ANpid +
                               QLatin1Char('/') + ANmid);
        window->setVisible(AShow);
        if (AShow)
            window->raise();
        // The explorer's Diagnose menu asks about the sites of this alignment.
        if (auto *explorer = qobject_cast<TV_SeqDataExplorer *>(window)) {
            explorer->SetDiagnosisIds(ANmid, ANpid);
            // A record without a position carries -1, which is raised to site 1.
            explorer->GoToSite(std::max(ASite, 1));
            // The callback captures nothing and looks up the main window when it is called, so it
            // stays valid after this detail view is gone.
            explorer->ProcessMutationDataFile = [](const QString &AFileName) {
                QWidget *owner = dynamic_cast<QWidget *>(DataOpenHooks().MainWindow);
                TMutationExplorerForm *mutations = EnsureMutationExplorerForm(owner);
                mutations->show();
                mutations->ProcessQueryFile(AFileName);
            };
        }
    }
    FLoadedNpid = ANpid;
    FAlignmentLoaded = true;
    return true;
}

// Takes the shortest way to a loaded alignment. Selecting another mutation of the same peptide
// sets FNeedsReload, but the alignment is not fetched again as long as the active data is one of
// the files downloaded here and FLoadedNpid matches. Otherwise a download starts and AThen waits
// in the request, so it may run either before this method returns or much later.
void TMutationDetailViewForm::LoadAlignment(bool AShow, const QString &AFailurePrefix,
                                            std::function<void()> AThen)
{
    // The peptide's alignment still open as the active data is only shown again.
    TVexaMainState *main = MainState();
    const bool stillOpen = FAlignmentLoaded && FLoadedNpid == FNpid && main &&
                           main->HasActiveData() &&
                           FDownloaded.contains(main->GetActiveDataFileName());
    // Capturing by reference is sound because this is called only while LoadAlignment is still
    // running, and never after AThen has been moved into the request.
    const auto loaded = [&] {
        FNeedsReload = false;
        if (AThen)
            AThen();
    };
    if (!FNeedsReload || stillOpen) {
        if (AShow)
            ShowSeqDataExplorer();
        loaded();
        return;
    }
    // The user is asked about the open data before the download, so that nothing is fetched if
    // that data is kept.
    if (main) {
        main->PromptCloseActiveData();
        if (main->HasActiveData()) {
            loaded();
            return;
        }
    }
    StartDownload(CheckedMrnaAccession(FNmid), true,
                  {FNpid, AShow, AFailurePrefix, std::move(AThen), FAaPosition});
}

void TMutationDetailViewForm::LoadGeneAlignment(const QString &ANmid, const QString &ANpid,
                                                const QString &AFailurePrefix)
{
    // The check may throw, so it comes before the assignments: a bad accession leaves the current
    // ids unchanged.
    const QString nmid = CheckedMrnaAccession(ANmid);
    FNmid = ANmid;
    FNpid = ANpid;
    // A gene chosen in the search has no site of interest yet: its alignment opens at the start.
    StartDownload(nmid, false, {ANpid, true, AFailurePrefix, {}, 1});
}

QString TMutationDetailViewForm::DownloadFolder()
{
    if (!FDownloadFolder) {
        FDownloadFolder = std::make_unique<QTemporaryDir>(
            QDir(GetTempFolder()).filePath(QStringLiteral("vexa-alignments-XXXXXX")));
        if (!FDownloadFolder->isValid()) {
            // The message is copied before reset() destroys the object that holds it. The reset
            // also makes the next call try to create the folder again instead of returning an
            // invalid one.
            const QString error = FDownloadFolder->errorString();
            FDownloadFolder.reset();
            throw EVexaError(
                QStringLiteral("VEXA could not make a temporary folder for the alignment in %1: %2")
                    .arg(QDir::toNativeSeparators(GetTempFolder()), error));
        }
    }
    return FDownloadFolder->path();
}

// Whatever can throw, the service address and the folder, is obtained before the thread starts and
// before any member changes. A failure there leaves no half-started download, and the actions stay
// usable.
void TMutationDetailViewForm::StartDownload(const QString &ANmid, bool ALookUp,
                                            TAlignmentRequest ARequest)
{
    if (FDownload)
        return;                              // the actions wait while one runs
    const QString base = DrovaServiceBase(); // no request without an address
    auto download = std::make_unique<TAlignmentDownloadThread>();
    download->Nmid = ANmid;
    download->LookUp = ALookUp;
    download->BaseAddress = base;
    download->Folder = DownloadFolder();
    // The queued connection delivers DownloadEnded through this window's event loop. Even if the
    // worker finishes at once, the slot runs after this method has stored FDownload and FRequest.
    connect(download.get(), &QThread::finished, this, &TMutationDetailViewForm::DownloadEnded,
            Qt::QueuedConnection);
    download->Start();
    FDownload = std::move(download);
    FRequest = std::move(ARequest);
    FProgressForm->StartMarquee();
    FProgressForm->StartOperation(QStringLiteral("Downloading the 46 species alignment"), ANmid);
    FProgressForm->show();
    UpdateAlignmentActions();
}

// This only asks the worker to end. FDownload stays set until DownloadEnded takes it, so the
// actions remain disabled until the thread has really finished.
void TMutationDetailViewForm::StopDownload()
{
    if (FDownload)
        FDownload->RequestTermination();
}

// Runs in the window's thread once the worker has finished. Because the signal is queued, it may
// arrive when there is no download to collect or a later one is running; the first test drops such
// calls.
void TMutationDetailViewForm::DownloadEnded()
{
    if (!FDownload || FDownload->isRunning())
        return;
    // Moving the worker and the request into locals empties the members first, so the actions are
    // enabled again and a follow-up may start a new download. finished() is emitted shortly before
    // the thread ends, and a QThread must not be destroyed while running, hence the wait().
    const std::unique_ptr<TAlignmentDownloadThread> done = std::move(FDownload);
    done->wait();
    const TAlignmentRequest request = std::move(FRequest);
    FRequest = {};
    FProgressForm->SetIdle();
    FProgressForm->hide();
    FNeedsReload = false;
    UpdateAlignmentActions();
    using O = TAlignmentDownloadThread::TOutcome;
    switch (done->Outcome) {
    // A download the user stopped ends without a message and without its follow-up.
    case O::Stopped:
        return;
    case O::NotFound:
        Tell(QStringLiteral(
            "Oh no! Failed to download the alignment file. Are you connected to the internet?"));
        break;
    case O::LookupFailed:
        Tell(request.FailurePrefix + done->Error);
        return;
    case O::DownloadFailed:
        // The worker's own error, when it has one, is shown as a separate message before the
        // general one that names the accession.
        if (!done->Error.isEmpty())
            Tell(AlignmentDownloadErrorText(done->Error));
        Tell(request.FailurePrefix + QStringLiteral("Alignment download failed. nmid=") +
             done->FetchedNmid);
        return;
    case O::Downloaded:
        try {
            OpenAlignment(done->FileName, done->FetchedNmid, request.Npid, request.Show,
                          request.Site);
        } catch (const EVexaError &E) {
            Tell(request.FailurePrefix + E.message());
            return;
        }
        break;
    }
    if (request.Then)
        request.Then();
}

// Loads the alignment without showing its explorer, then hands the named main-window action to the
// runner with this action's caption as the sender. The lambda copies what it uses because it may
// run from DownloadEnded, long after this method has returned. It also catches its own errors, so
// they are reported once, whichever way it was reached.
void TMutationDetailViewForm::RunAncestral(QAction *AAction, const QString &AMainAction)
{
    const QString prefix =
        QStringLiteral("Oh no! An error occurred when inferring ancestral sequences: ");
    const auto run = [this, AAction, AMainAction, prefix] {
        try {
            AncMLAction->setEnabled(false);
            AncParsimonyAction->setEnabled(false);
            if (!AnalysisRunner())
                throw EVexaError(QStringLiteral("No main window is open to run the analysis."));
            AnalysisRunner()(AMainAction, AAction->text());
        } catch (const EVexaError &E) {
            Tell(prefix + E.message());
        }
        // Once the request has been handed over the actions serve the next record.
        UpdateAlignmentActions();
    };
    // This handler is for errors raised before the download starts; those of the analysis itself
    // are already dealt with inside the lambda.
    try {
        LoadAlignment(false, prefix, run);
    } catch (const EVexaError &E) {
        Tell(prefix + E.message());
    }
}

void TMutationDetailViewForm::AncMLActionExecute()
{
    RunAncestral(AncMLAction, QStringLiteral("AncestralSeqsMLAction"));
}

void TMutationDetailViewForm::AncParsimonyActionExecute()
{
    RunAncestral(AncParsimonyAction, QStringLiteral("AncestralSeqsMPAction"));
}
