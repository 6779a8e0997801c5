/*
 * Builds the main window and keeps it in step with FState, the object that holds the active data
 * and the mode. A click or shortcut goes from a QAction to ActionTriggered, which offers it to the
 * data, help and analysis handlers; a change reported by FState comes back through ShowState,
 * which redraws menus, pictures and texts. Other windows are reached through program-wide hooks
 * that the constructor fills and the destructor clears. Slow jobs such as concatenation, the
 * archive checks and the update check run in threads whose end is handled back in the window.
 * Errors of type EVexaError mostly end up as messages through ShowMessage.
 */
#include "app/ui/VexaForm.h"

#include "app/EmbeddedBrowser.h"
#include "app/ExampleFiles.h"
#include "app/HelpFiles.h"
#include "app/MainActionHints.h"
#include "app/MainWindowLayout.h"
#include "app/RecentlyUsedFilesList.h"
#include "app/SingleInstanceGuard.h"
#include "app/UpdateThread.h"
#include "app/WebDialogFiles.h"
#include "app/WindowTray.h"
#include "app/ui/AboutBox.h"
#include "app/ui/Bd3MenuStyle.h"
#include "app/ui/MainDataActions.h"
#include "app/ui/MainHelpActions.h"
#include "app/ui/PictureImages.h"
#include "app/ui/ProtoDataTypeDlg.h"
#include "app/ui/QuitWindows.h"
#include "app/ui/UpdatesDlg.h"
#include "datafiles/ActiveDataSets.h"
#include "datafiles/AlignmentConcatenation.h"
#include "datafiles/AlignmentConcatenator.h"
#include "datafiles/DataFileInfo.h"
#include "datafiles/DataOpenHooks.h"
#include "datafiles/OpenDataFile.h"
#include "datafiles/ui/DataFileDialogs.h"
#include "datamodel/ActiveDataInfo.h"
#include "datamodel/AnalysisInfo.h"
#include "datamodel/InputSeqData.h"
#include "foundation/ErrorMessages.h"
#include "foundation/ExcelWrite.h"
#include "foundation/FileKinds.h"
#include "foundation/MainThreadTask.h"
#include "foundation/PrivateFolder.h"
#include "foundation/ProgramFlags.h"
#include "foundation/RuntimeProgress.h"
#include "foundation/UserQuestions.h"
#include "foundation/VexaVersion.h"
#include "foundation/YesNoSettings.h"
#include "foundation/ui/MessageDialogs.h"
#include "foundation/ui/PlainText.h"
#include "foundation/ui/YesNoSettingsMenu.h"
#include "launch/AnalysisPrefModel.h"
#include "launch/ui/AnalysisPrefDlg.h"
#include "results/ui/WriteOutputDlg.h"
#include "treewindows/ui/SubtreeDlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {

const QString ErrorPrefix = QStringLiteral("Oh no! An error has occurred: ");

// Indexed by toolbar position, the same 0 to 11 that TopToolbarNames, FTopImages and
// FToolbarChoice use, so an entry can move only together with its counterparts there. Position 0
// holds Align, which ToolbarImageClick swaps for AlignProto in the prototyper mode.
const std::array<TMainPopup, 12> TopToolbarPopups = {
    TMainPopup::Align,     TMainPopup::Data,      TMainPopup::Models,   TMainPopup::Distance,
    TMainPopup::Diversity, TMainPopup::Phylogeny, TMainPopup::UserTree, TMainPopup::Ancestors,
    TMainPopup::Selection, TMainPopup::Rates,     TMainPopup::Clocks,   TMainPopup::Diagnose};

// Data (1) and Diagnose (11) turn grey in the prototyper mode.
bool GreyInPrototyper(int AIndex)
{
    // ToolbarImageClick tests the same two numbers itself, so a change here has to be made there
    // as well.
    return AIndex == 1 || AIndex == 11;
}

} // namespace

TVexaForm::TVexaForm(QWidget *AParent) : TVexaForm(TOptions(), AParent) {}

TVexaForm::TVexaForm(const TOptions &AOptions, QWidget *AParent)
    : QMainWindow(AParent), FState(std::make_unique<TVexaMainState>(*this))
{
    FormCreate(AOptions);
}

// Takes back the registrations made in program-wide places, so that no other code keeps a pointer
// or a callback into a window that is gone. The worker is dealt with first, because it still uses
// the progress window while it runs.
TVexaForm::~TVexaForm()
{
    HidePopupMenus();
    if (FConcatThread) {
        // Its end would report to the progress window that goes with this one.
        FConcatProgress->SetStopped(true);
        // A null receiver and a null slot match every connection to finished. The thread is then
        // waited for and deleted by hand, since a QThread must not be destroyed while it is
        // running.
        QObject::disconnect(FConcatThread.data(), &QThread::finished, nullptr, nullptr);
        FConcatThread->wait();
        delete FConcatThread.data();
    }
    // The program-wide pointer is cleared only while it still names this window's dialog; one that
    // other code has set since is left alone.
    if (FAnalysisPrefDlg && AnalysisPrefs() == FAnalysisPrefDlg)
        SetAnalysisPrefs(nullptr);
    if (FWriteOutputDlg)
        SetWriteOutputDlg(nullptr);
    RegisterWindowTrayHandler(nullptr);
    RegisterActiveDataWindow(nullptr);
    // Puts back the data info that InstallOpenDataInfo returned in FormCreate.
    SetActiveDataInfo(FPreviousDataInfo);
    SetHelpContextHandler(nullptr);
    SetHelpTopicHandler(nullptr);
    // This is a copy of the hooks. Each pointer in it is cleared only if it is still this window's
    // own object, and the copy is then installed as a whole, so hooks set by others survive.
    TDataOpenHooks hooks = DataOpenHooks();
    if (hooks.MainWindow == FState.get())
        hooks.MainWindow = nullptr;
    if (hooks.OptionsPage == FDataDialogs.get())
        hooks.OptionsPage = nullptr;
    if (hooks.OptionsDialog == FDataDialogs.get())
        hooks.OptionsDialog = nullptr;
    if (hooks.GeneticCode == FDataDialogs.get())
        hooks.GeneticCode = nullptr;
    SetDataOpenHooks(hooks);
    // The child widgets still exist at this point, because QWidget destroys them after this body,
    // so a ShowState set off by the freeing still finds what it draws on.
    FState->FreeActiveData();
    FRecentFiles.reset();
}

// Builds the window in an order that later steps rely on: the actions and the recent-files menu
// come before the popups that list them, the popups before the toolbar that reads their ticks and
// the menu bar that shares their items, and ShowState comes at the end. AOptions decides only on
// the current folder, the example copy, the archive checks and the update timer; the rest is built
// in any case.
void TVexaForm::FormCreate(const TOptions &AOptions)
{
    setObjectName(QStringLiteral("TVexaForm"));
    FClock.start();
    setAcceptDrops(true);
    // From here on a change reported by FState leads to ShowState, which returns at once until the
    // toolbars exist.
    FState->SetOnChanged([this] { ShowState(); });
    FRunMarkers = std::make_unique<TMainWindowRunMarkers>(*FState);
    FAnalysisActions = std::make_unique<TMainAnalysisActions>(*FState, *this);

    FTray = new TWindowTray(this);
    connect(FTray, &TWindowTray::ButtonAdded, this, &TVexaForm::AddTrayButton);
    connect(FTray, &TWindowTray::ButtonRemoved, this, &TVexaForm::RemoveTrayButton);
    connect(FTray, &TWindowTray::Message, this, &TVexaForm::ShowMessage);
    RegisterWindowTrayHandler(FTray);
    RegisterActiveDataWindow(FState.get());
    // The dispatcher and the launchers learn of the open data from the data sets themselves.
    FPreviousDataInfo = InstallOpenDataInfo();

    SetHelpContextHandler([this](int AHelpContext) { ShowHelpContext(AHelpContext); });
    SetHelpTopicHandler([this](const QString &ATopic) { ShowHelpTopic(ATopic); });
    FDataDialogs = std::make_unique<TDataFileDialogs>(this);
    InstallDataFileDialogs(*FDataDialogs);
    TDataOpenHooks hooks = DataOpenHooks();
    hooks.MainWindow = FState.get();
    SetDataOpenHooks(hooks);

    // Documents as the current folder, so the open dialog starts among the user's files.
    if (AOptions.CopyExampleFiles) {
        const QString documents = GetMyDocumentsFolder();
        if (QDir(documents).exists())
            QDir::setCurrent(documents);
    }

    FActionDialogs = std::make_unique<TMainActionDialogs>(TMainActionDialogs::Real(this));
    FDataActions = new TMainDataActions(*this, *FActionDialogs);
    FHelpActions = new TMainHelpActions(*this, *FActionDialogs);
    CreateActions();
    LoadSettings();
    LoadRecentFiles();
    CreatePopupMenus();

    auto *central = new QWidget(this);
    central->setObjectName(QStringLiteral("CenterPanel"));
    central->setAutoFillBackground(true);
    QPalette palette = central->palette();
    palette.setColor(QPalette::Window, Qt::white);
    central->setPalette(palette);
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    FTopToolbar = CreateTopToolbar();
    layout->addWidget(FTopToolbar);
    layout->addWidget(CreateCentrePanel(), 1);
    FBottomToolbar = CreateBottomToolbar();
    layout->addWidget(FBottomToolbar);
    setCentralWidget(central);
    CreateMainMenu();
    statusBar()->hide();

    setWindowTitle(ProductFullName());
    FitToScreen();

    if (AOptions.CopyExampleFiles)
        TExampleFiles().CopyExampleFiles();
    if (AOptions.StartUnpackThreads)
        StartArchiveChecks();

    FProtoDlg = new TProtoDataTypeDlg(this);
    FAboutBox = new TAboutBox(this);
    FAboutBox->SetOnModesChanged([this] { ApplyModes(); });
    FUpdatesDlg = new TUpdatesDlg(this);

    FState->EnterPrototyperMode();
    // Shown with the window, beside its bottom-right corner.
    FNoticePending = !IsPrototyperNoticeSuppressed();

    FUpdateTimer = new QTimer(this);
    FUpdateTimer->setSingleShot(true);
    FUpdateTimer->setInterval(1500);
    // One check runs 1.5 seconds after the timer starts. The false records that the user did not
    // ask for it, which UpdateThreadDone passes on when it chooses what to show.
    connect(FUpdateTimer, &QTimer::timeout, this, [this] { StartUpdateCheck(false); });
    if (AOptions.StartUpdateTimer)
        FUpdateTimer->start();
    ShowState();
}

// Makes the dialogs that live as long as the main window. FormCreate does not call it, so it has
// to be called separately, with FLastingMakers filled in beforehand, as the alignment data type
// dialog is made only if its maker is set. FAnalysisPrefDlg doubles as the mark that the work is
// done, so a second call changes nothing.
void TVexaForm::CreateLastingWindows()
{
    if (FAnalysisPrefDlg)
        return;
    FAnalysisPrefDlg = new TAnalysisPrefDlg(this);
    FAnalysisPrefDlg->setObjectName(QStringLiteral("AnalysisPrefDlg"));
    // The run markers lock "Number of Threads" while a calculation runs.
    FAnalysisPrefDlg->OnEnvironment = [this](TAnalysisPrefEnvironment &AEnvironment) {
        // Both values are read when the dialog asks, so it gets the present state and not the one
        // from the time it was made.
        AEnvironment.MultithreadedCalcIsRunning = FState->MultithreadedCalcIsRunning;
        AEnvironment.NumSingleThreadedMLAnalyses = FState->NumSingleThreadedMLAnalyses;
    };
    FAnalysisPrefDlg->OnHelp = [this](int AHelpContext) { ShowHelpContext(AHelpContext); };
    SetAnalysisPrefs(FAnalysisPrefDlg);
    if (FLastingMakers.AlignmentDataTypeDlg)
        FAlignmentDataTypeDlg = FLastingMakers.AlignmentDataTypeDlg(this);
    FSubtreeDlg = new TSubtreeDlg(this);
    FWriteOutputDlg = new TWriteOutputDlg(this);
    FWriteOutputDlg->setObjectName(QStringLiteral("WriteOutputDlg"));
    SetWriteOutputDlg(FWriteOutputDlg);
}

// Leaves out the dialogs that do not exist yet: before CreateLastingWindows has run, the list
// holds just the update dialog and the about box.
QList<QWidget *> TVexaForm::LastingWindows() const
{
    QList<QWidget *> windows;
    for (QWidget *window :
         std::initializer_list<QWidget *>{FAnalysisPrefDlg, FUpdatesDlg, FAlignmentDataTypeDlg,
                                          FSubtreeDlg, FWriteOutputDlg, FAboutBox})
        if (window)
            windows << window;
    return windows;
}

// Makes one QAction for each entry of MainWindowActions and files it in FActions under its object
// name, by which the menus, ShowState and the analysis calls look it up. Adding the action to the
// window as well makes its shortcut work without a menu being open.
void TVexaForm::CreateActions()
{
    for (const TMainActionInfo &info : MainWindowActions()) {
        auto *action = new QAction(QString::fromLatin1(info.Caption), this);
        action->setObjectName(QString::fromLatin1(info.Name));
        if (*info.Shortcut)
            action->setShortcut(QKeySequence(QString::fromLatin1(info.Shortcut)));
        action->setProperty("helpContext", MainWindowHelpContext(action->objectName()));
        const QString hint = MainActionHint(action->objectName());
        // Without a hint the tip falls back on the caption without its ampersands, so "&Open"
        // would show as "Open".
        action->setToolTip(hint.isEmpty() ? action->text().remove(QLatin1Char('&')) : hint);
        action->setStatusTip(hint);
        // The entry is captured by reference, so the table behind MainWindowActions must stay in
        // place for as long as the actions can be triggered.
        connect(action, &QAction::triggered, this, [this, &info] { ActionTriggered(info); });
        addAction(action);
        FActions.insert(action->objectName(), action);
    }
    // In no menu: only its shortcut reaches it.
    auto *developer = new QAction(QStringLiteral("Developer Action"), this);
    developer->setObjectName(QStringLiteral("DeveloperAction"));
    developer->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_D));
    connect(developer, &QAction::triggered, this, [this] { DeveloperActionExecute(); });
    addAction(developer);
    FActions.insert(developer->objectName(), developer);
}

// This action is made outside the table and so has no TMainActionInfo to send through
// ActionTriggered; it goes straight to the analysis handler.
void TVexaForm::DeveloperActionExecute()
{
    HidePopupMenus();
    RunReporting(ErrorPrefix, [this] {
        const QString name = QStringLiteral("DeveloperAction");
        FAnalysisActions->Execute(name, FActions.value(name)->text());
    });
}

// Offers the action to the data, help and analysis handlers in that order, and the first whose
// Execute returns true ends the search. What none of them takes is the exit, the about box, or an
// action that gets the not-yet-built message.
void TVexaForm::ActionTriggered(const TMainActionInfo &AInfo)
{
    // Questions, the data preparation and main-thread runs of an action hold
    // back files handed over meanwhile.
    const TMainThreadTask task;
    HidePopupMenus();
    const QString name = QString::fromLatin1(AInfo.Name);
    if (FDataActions->Execute(name) || FHelpActions->Execute(name) ||
        FAnalysisActions->Execute(name, FActions.value(name)->text()))
        return;
    try {
        if (name == QLatin1String("DataExitAction")) {
            close();
        } else if (name == QLatin1String("AboutWindowAction")) {
            FAboutBox->exec();
        } else {
            ShowMessage(NotYetBuiltActionMessage(QString::fromLatin1(AInfo.Caption)));
        }
    } catch (const EVexaError &e) {
        ShowMessage(ErrorPrefix + e.message());
    }
}

// Runs AWork and turns an EVexaError into a message with APrefix in front. The rest of AWork is
// skipped after a throw, but the caller carries on as usual; exceptions of other types pass
// through.
void TVexaForm::RunReporting(const QString &APrefix, const std::function<void()> &AWork)
{
    try {
        AWork();
    } catch (const EVexaError &e) {
        ShowMessage(APrefix + e.message());
    }
}

// The hook is read anew at each call and is null while no explorers are registered, so callers
// test the result before they use it.
IDataExplorerWindows *TVexaForm::Explorers() const
{
    return DataOpenHooks().Explorers;
}

// Calls ACommand, a pointer to a member function, on the registered explorers. If there are none
// or the command returns false, the user gets a message instead: AWithoutDistanceExplorer when the
// active data are distances, otherwise that the explorer is not open.
void TVexaForm::RunExplorerCommand(const QString &APrefix, bool (IDataExplorerWindows::*ACommand)(),
                                   const QString &AWithoutDistanceExplorer)
{
    RunReporting(APrefix, [&] {
        if (Explorers() && (Explorers()->*ACommand)())
            return;
        ShowMessage(FState->HasDistanceData()
                        ? AWithoutDistanceExplorer
                        : QStringLiteral("The data explorer of the active data is not open."));
    });
}

// In the prototyper mode this returns without a word, before it looks at the data; otherwise
// missing data and a missing explorer each get their own message.
void TVexaForm::ExploreDataActionExecute()
{
    if (IsPrototyper)
        return;
    if (!FState->HasActiveData()) {
        ShowMessage(QStringLiteral("There is no active data to explore. Open a data file first "
                                   "(Data > Open A File/Session...)."));
        return;
    }
    RunExplorerCommand(
        QStringLiteral("Oh no! An error occurred when displaying the active data set: "),
        &IDataExplorerWindows::ShowDataExplorer,
        QStringLiteral("The distance data explorer is not part of this version of VEXA yet."));
}

void TVexaForm::ExportDataActionExecute()
{
    if (!FState->HasActiveData()) {
        ShowMessage(QStringLiteral("Nothing to export, as no data sets are active."));
        return;
    }
    RunExplorerCommand(
        QStringLiteral("Oh no! An error occurred when exporting data: "),
        &IDataExplorerWindows::ExportExplorerData,
        QStringLiteral("Exporting distance data is not part of this version of VEXA yet."));
}

// Gives NoExplorer without trying to save when no explorers are registered, which lets the caller
// tell this case from a save that was attempted.
TSessionSaveResult TVexaForm::SaveDataSessionAs()
{
    return Explorers() ? Explorers()->SaveExplorerSession() : TSessionSaveResult::NoExplorer;
}

int TVexaForm::RunningTaskCount()
{
    return QuitWindows::RunningTaskCount();
}

bool TVexaForm::CloseOtherWindows()
{
    return QuitWindows::CloseOtherWindows(this);
}

void TVexaForm::PauseRunningTasks(bool APaused)
{
    QuitWindows::PauseRunningTasks(APaused);
}

void TVexaForm::StopRunningTasks()
{
    // Long enough for every engine's stop check; a task that misses it still
    // ends with the program.
    QuitWindows::StopRunningTasks(10000);
}

// Makes sure that no data is active before it asks for a folder, since the concatenated result is
// opened as the new active data. An empty folder name means that nothing was chosen, and nothing
// is started.
void TVexaForm::ConcatenateFilesActionExecute()
{
    if (FState->HasActiveData()) {
        if (UserQuestions().AskYesNoCaptioned(
                QStringLiteral("The active data file must be closed first. Continue?"),
                QStringLiteral("Close Active Data?")) != TQuestionAnswer::Yes)
            return;
        FState->CloseDataActionExecute();
        // The close can leave the data open; it is then kept, and the concatenation is given up.
        if (FState->HasActiveData())
            return;
    }
    const QString folder = FActionDialogs->ChooseFolder(QDir::currentPath());
    if (!folder.isEmpty())
        StartConcatenation(folder);
}

// Starts the worker and returns true only if there is one. FConcatProgress doubles as the mark of
// a running concatenation: it is set before the thread is made and reset in ConcatenationDone, or
// below when no thread came of it, so a second start meanwhile is turned away.
bool TVexaForm::StartConcatenation(const QString &AFolder)
{
    if (FConcatProgress) {
        ShowMessage(QStringLiteral("An alignment concatenation is already running."));
        return false;
    }
    try {
        FConcatProgress = std::make_unique<TRuntimeProgress>(this);
        FConcatProgress->SetCaption(QStringLiteral("Concatenating alignments"));
        FConcatProgress->AddRunStatusInfo(QStringLiteral("Status"), QStringLiteral("Preparing"));
        // The relay of the engine writes the percent and the "Status" row into
        // the progress window and hands its Stop back to the worker.
        QPointer<TVexaForm> self(this); // the thread may end after the window has gone
        FConcatThread = ConcatenateAlignmentFiles(AFolder, {}, FConcatProgress.get(),
                                                  [self](TAlignConcatThread &AThread) {
                                                      if (self)
                                                          self->ConcatenationDone(AThread);
                                                  });
        // With a worker running the progress window has to stay, because the worker reports to it.
        // A null thread or a caught exception falls through to the reset, which makes the next
        // attempt possible.
        if (FConcatThread)
            return true;
    } catch (const EAbort &) {
        ShowMessage(QStringLiteral("Alignment concatenation cancelled"));
    } catch (const EVexaError &e) {
        ShowMessage(ErrorPrefix + e.message());
    }
    FConcatProgress.reset();
    return false;
}

// Handles the worker's end. The two members are cleared first, so that a new concatenation can
// start and the destructor no longer waits for this thread. AThread itself is still read below for
// its result and must live until this method returns.
void TVexaForm::ConcatenationDone(TAlignConcatThread &AThread)
{
    FConcatThread.clear();
    FConcatProgress.reset();
    // Lets the progress window vanish from the screen before the reading of the result keeps the
    // main thread busy.
    QCoreApplication::processEvents();
    if (AThread.IsSuccess()) {
        // For a source folder /data/set this gives /data/set/concatenatedSeqs.vex. It serves as
        // the name of data read from strings; this method writes no such file.
        const QString name =
            QDir(AThread.SourceDir()).filePath(QStringLiteral("concatenatedSeqs.vex"));
        // An EVexaError from the opening becomes a message here, so the redraw and the signal at
        // the end still follow.
        RunReporting(ErrorPrefix, [&] {
            OpenSequenceDataFromStrings(AThread.GetVexaFormatResult(), true, name);
            // Data read from text carries no file name of its own.
            if (FState->HasActiveData() && FState->DataFileName().isEmpty())
                FState->SetDataFileName(name);
        });
    } else if (!AThread.WasStopped()) {
        // A stopped run ends without a message, so this is reached on a failure alone. At most the
        // first 200 characters of the worker's messages are shown.
        ShowMessage(QStringLiteral("Concatenation of alignment files failed: ") +
                    AThread.GetMessagesText().left(200));
    }
    ShowState();
    // Sent after success, failure and stop alike, once the window shows the new state.
    emit ConcatenationFinished();
}

// Makes one popup for each TMainPopup value and fills them from the action table. CreateActions
// and LoadRecentFiles must have run before, because the items are taken from FActions and
// FRecentMenu is put right after OpenFileAction.
void TVexaForm::CreatePopupMenus()
{
    for (int i = 0; i < MainPopupCount; ++i) {
        auto *menu = new TBd3PopupMenu(MainPopupTitle(TMainPopup(i)), this);
        menu->setObjectName(QStringLiteral("Popup") + QString::number(i));
        // An item's hint shows when the pointer rests on it: the status bar is hidden.
        menu->setToolTipsVisible(true);
        FPopups[size_t(i)] = menu;
        // Notes the closing time in FClock milliseconds; TogglePopup uses it to recognise a click
        // that has just closed the popup.
        connect(menu, &QMenu::aboutToHide, this,
                [this, menu] { FPopupHiddenAt[menu] = FClock.elapsed(); });
    }
    Popup(TMainPopup::Data)->setObjectName(QStringLiteral("DataPopupMenu"));
    Popup(TMainPopup::Help)->setObjectName(QStringLiteral("HelpMenu"));
    Popup(TMainPopup::Preferences)->setObjectName(QStringLiteral("PreferencesPopupMenu"));
    Popup(TMainPopup::Toolbar)->setObjectName(QStringLiteral("ToolbarPopupMenu"));
    Popup(TMainPopup::Links)->setObjectName(QStringLiteral("LinksPopupMenu"));
    Popup(TMainPopup::WebTools)->setObjectName(QStringLiteral("WebToolsPopup"));

    // These two web tools have no action behind them and stay greyed out. They are added before
    // the table's entries and therefore stand at the top of the menu.
    auto *codonByCodon = Popup(TMainPopup::WebTools)
                             ->addAction(QStringLiteral("Codon By Codon Selection (Datamonkey)"));
    codonByCodon->setEnabled(false);
    Popup(TMainPopup::WebTools)
        ->addAction(QStringLiteral("Get Divergence Times (Datree)"))
        ->setEnabled(false);
    for (const TMainActionInfo &info : MainWindowActions()) {
        QMenu *menu = Popup(info.Popup);
        if (info.Popup == TMainPopup::Data &&
            QLatin1String(info.Name) == QLatin1String("DataExitAction"))
            menu->addSeparator();
        // Left out here because the popup has OpenFileAction and SelectGeneticCodeAction for the
        // same purposes; CreateMainMenu puts these two in their places for the menu bar.
        if (QLatin1String(info.Name) == QLatin1String("DataOpenAFileAction") ||
            QLatin1String(info.Name) == QLatin1String("DataSelectGeneticCodeAction"))
            continue; // the menu bar's items
        menu->addAction(FActions.value(QString::fromLatin1(info.Name)));
        if (QLatin1String(info.Name) == QLatin1String("OpenFileAction"))
            menu->addMenu(FRecentMenu);
    }
    // The remembered choices.
    FSettingsMenu = new TYesNoSettingsMenu(YesNoSettings(), Popup(TMainPopup::Preferences), this);
    // The toolbar choice.
    for (int i = 0; i < 12; ++i) {
        QAction *item = Popup(TMainPopup::Toolbar)->addAction(TopToolbarNames().at(i));
        item->setCheckable(true);
        item->setChecked(true);
        // The item flips its own tick; the images follow the ticks.
        connect(item, &QAction::triggered, this, &TVexaForm::ArrangeToolbarImages);
        // Kept so that ArrangeToolbarImages can read the ticks; item i belongs to toolbar picture
        // i.
        FToolbarChoice[size_t(i)] = item;
    }
    for (QMenu *menu : FPopups) {
        menu->setProperty("helpContext", menu == Popup(TMainPopup::Data) ? 3009 : 0);
        ApplyMenuStyle(menu);
    }
}

// Rebuilds the menu bar only if the mode differs from the one it was last built for, because
// ShowState calls this at every change and a rebuild would otherwise close a menu in use.
// FMenuBuiltFor holds that mode as 0 or 1.
void TVexaForm::CreateMainMenu()
{
    if (FMenuBuiltFor == int(IsPrototyper))
        return;
    FMenuBuiltFor = int(IsPrototyper);
    QMenuBar *bar = menuBar();
    // Clearing takes the entries off the bar, but the menus that addMenu made from a title stay
    // alive as its children. The loop deletes them, or each change of mode would leave four more
    // behind. The popups hung into them belong to the window and are not deleted with them.
    bar->clear();
    for (const QPointer<QMenu> &menu : FBarMenus)
        delete menu.data();
    FBarMenus.clear();
    bar->setObjectName(QStringLiteral("TBd3MainMenu"));
    QMenu *data = bar->addMenu(QStringLiteral("&Data"));
    if (IsPrototyper) {
        // Prototyping works on a template: the menu says so and how to reach real data, where an
        // empty or disabled menu would leave the user guessing.
        data->addAction(PrototypeDataMenuText())->setEnabled(false);
    } else {
        // The bar has its own open and genetic-code items (enabled by other rules, with other
        // error texts).
        for (QAction *item : Popup(TMainPopup::Data)->actions()) {
            // The loop variable is a copy of the pointer, so the exchange alters what the bar gets
            // and leaves the popup's own items as they are.
            if (item == FActions.value(QStringLiteral("OpenFileAction")))
                item = FActions.value(QStringLiteral("DataOpenAFileAction"));
            else if (item == FActions.value(QStringLiteral("SelectGeneticCodeAction")))
                item = FActions.value(QStringLiteral("DataSelectGeneticCodeAction"));
            data->addAction(item);
        }
    }
    QMenu *analysis = bar->addMenu(QStringLiteral("Anal&ysis"));
    for (TMainPopup popup :
         {TMainPopup::Models, TMainPopup::Distance, TMainPopup::Diversity, TMainPopup::Phylogeny,
          TMainPopup::UserTree, TMainPopup::Ancestors, TMainPopup::Selection, TMainPopup::Rates,
          TMainPopup::Clocks, TMainPopup::Diagnose})
        if (!(IsPrototyper && popup == TMainPopup::Diagnose))
            analysis->addMenu(Popup(popup));
    QMenu *align = bar->addMenu(QStringLiteral("&Align"));
    // The bar shares the popup's QAction objects, so disabling one shows in both places at once.
    // The list is taken only now, however: an action added to the popup later reaches the bar with
    // the next rebuild.
    align->addActions(Popup(IsPrototyper ? TMainPopup::AlignProto : TMainPopup::Align)->actions());
    QMenu *help = bar->addMenu(QStringLiteral("&Help"));
    help->addActions(Popup(TMainPopup::Help)->actions());
    help->addSeparator();
    help->addActions(Popup(TMainPopup::Links)->actions());
    help->addMenu(Popup(TMainPopup::WebTools));
    FBarMenus = {data, analysis, align, help};
    ApplyMenuStyle(bar);
}

// An unreadable settings file costs the user a message but not the start of the program. This has
// to run before CreatePopupMenus, whose preferences menu is built from the settings.
void TVexaForm::LoadSettings()
{
    try {
        LoadYesNoSettings(GetPrivateFile(QStringLiteral("Private\\Ini\\Settings.ini"), true));
    } catch (const EVexaError &e) {
        ShowMessage(QStringLiteral(
                        "The settings file could not be read, so the default settings are used: ") +
                    e.message());
    }
    // The notice's choice is always one of the remembered choices.
    const bool suppressed = IsPrototyperNoticeSuppressed();
    // Writes the value just read back under its own text, so that the entry exists even when the
    // settings file did not have it.
    SetYesNoSetting(TYesNoSettings::PrototyperNoticeText, suppressed,
                    suppressed ? QStringLiteral("True") : QStringLiteral("0"));
}

// The menu is made before anything can fail, because CreatePopupMenus and ShowState use it in any
// case. FRecentFiles stays null after the early return, which is what AddToRecentlyUsedFiles tests
// for.
void TVexaForm::LoadRecentFiles()
{
    FRecentMenu = new QMenu(QStringLiteral("Open a &Recently Used File"), this);
    FRecentMenu->setObjectName(QStringLiteral("DataRecentlyUsedFilesSessionsItem"));
    QString listFile;
    try {
        listFile = GetPrivateFile(QLatin1String(MainWindowRecentFilesName), false);
    } catch (const EVexaError &) {
        return; // without a private folder the list is kept for this run only
    }
    // The list knows nothing of menus: this callback makes the item for an entry, and the same
    // pointer later tells RemoveByMenuItem which entry is meant.
    FRecentFiles = std::make_unique<TRecentlyUsedFilesList>(
        [this](const TRecentlyUsedFile &AEntry) -> QObject * {
            auto *item = new QAction(PlainMenuText(AEntry.FileName), FRecentMenu);
            item->setToolTip(PlainToolTip(AEntry.FullPath));
            item->setStatusTip(AEntry.FullPath);
            // Copied for the click handler, which runs long after this call, when the entry behind
            // the reference may be gone.
            const QString path = AEntry.FullPath;
            connect(item, &QAction::triggered, this, [this, item, path] {
                if (!QFileInfo(path).isFile()) {
                    ShowMessage(QStringLiteral("Uh oh! Cannot find the file specified: ") + path);
                    FRecentFiles->RemoveByMenuItem(item);
                    FRecentMenu->removeAction(item);
                    // The item is the sender of the signal being handled, so it may be destroyed
                    // only after control is back in the event loop.
                    item->deleteLater();
                    return;
                }
                // The user can refuse to give up the data that is open now, and the file is then
                // not opened.
                if (FState->PromptReplaceActiveData(path))
                    OpenDataFile(path, true);
            });
            FRecentMenu->addAction(item);
            return item;
        },
        listFile);
}

// A file already in the list changes nothing, not even its place. A new one is written to disk at
// once, so the list does not depend on how the program ends.
void TVexaForm::AddToRecentlyUsedFiles(const QString &AFileName)
{
    if (FRecentFiles && !FRecentFiles->HasFile(AFileName)) {
        FRecentFiles->Add(AFileName);
        FRecentFiles->SaveToFile();
    }
}

// The twelve pictures get no layout, because ArrangeToolbarImages moves them by hand to left edges
// worked out from their widths. It also runs once here, so that the toolbar is in order from the
// start.
QWidget *TVexaForm::CreateTopToolbar()
{
    auto *toolbar = new QWidget(this);
    toolbar->setObjectName(QStringLiteral("TopToolbar"));
    toolbar->setFixedHeight(90);
    toolbar->setAutoFillBackground(true);
    QPalette palette = toolbar->palette();
    palette.setColor(QPalette::Window, Qt::white);
    toolbar->setPalette(palette);
    // Lets eventFilter see presses on the empty part of the toolbar, which close an open popup.
    toolbar->installEventFilter(this);
    for (int i = 0; i < 12; ++i) {
        const QString caption = TopToolbarNames().at(i);
        const int width = TopToolbarImageWidth(i);
        auto *image =
            new TPictureButton(TopToolbarPicture(caption, width, TPictureLook::Default),
                               TopToolbarPicture(caption, width, TPictureLook::Hover), toolbar);
        image->setObjectName(QString(caption).remove(QLatin1Char(' ')) + QStringLiteral("MenuImg"));
        image->setToolTip(caption);
        connect(image, &TPictureButton::Clicked, this, [this, i] { ToolbarImageClick(i); });
        FTopImages[size_t(i)] = image;
    }
    ArrangeToolbarImages();
    return toolbar;
}

// Collects the width of each picture and whether it is wanted, and leaves the left edges to the
// free function of the same name, where a negative edge means hidden. A picture is wanted if its
// item in the toolbar popup is ticked, or not made yet, and it is not Data or Diagnose in the
// prototype layout.
void TVexaForm::ArrangeToolbarImages()
{
    std::vector<std::pair<int, bool>> images;
    for (int i = 0; i < 12; ++i) {
        const bool chosen =
            FToolbarChoice[size_t(i)] ? FToolbarChoice[size_t(i)]->isChecked() : true;
        images.emplace_back(TopToolbarImageWidth(i),
                            chosen && !(FPrototypeLayout && GreyInPrototyper(i)));
    }
    const std::vector<int> lefts = ::ArrangeToolbarImages(images);
    for (int i = 0; i < 12; ++i) {
        TPictureButton *image = FTopImages[size_t(i)];
        image->setVisible(lefts[size_t(i)] >= 0);
        if (lefts[size_t(i)] >= 0)
            image->move(lefts[size_t(i)], 0);
    }
}

// Stacks the developer label and button, the text about the active data, and two trays for window
// buttons, with a stretch that pushes the trays to the bottom edge. The developer parts start
// hidden, and ShowState shows them when the developer flag is set.
QWidget *TVexaForm::CreateCentrePanel()
{
    auto *panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("TrayPanel"));
    panel->installEventFilter(this);
    auto *layout = new QVBoxLayout(panel);
    FDeveloperLabel = new QLabel(panel);
    FDeveloperLabel->setObjectName(QStringLiteral("DeveloperLabel"));
    FDeveloperLabel->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    FDeveloperLabel->setWordWrap(true);
    FDeveloperLabel->setStyleSheet(QStringLiteral("color: #800000; margin-top: 5px;"));
    FDeveloperLabel->hide();
    layout->addWidget(FDeveloperLabel);
    FDeveloperBtn = new QPushButton(QStringLiteral("Toggle Developer"), panel);
    FDeveloperBtn->setObjectName(QStringLiteral("SetIsDeveloperBtn"));
    FDeveloperBtn->hide();
    connect(FDeveloperBtn, &QPushButton::clicked, this, [this] {
        FState->ToggleDeveloper();
        FDeveloperLabel->setText(FState->DeveloperLabelText());
    });
    layout->addWidget(FDeveloperBtn, 0, Qt::AlignHCenter);
    FDataLabel = new QLabel(panel);
    FDataLabel->setObjectName(QStringLiteral("ActiveDataLabel"));
    FDataLabel->setAlignment(Qt::AlignCenter);
    FDataLabel->setTextFormat(Qt::PlainText); // shows the data file's name
    FDataLabel->setStyleSheet(QStringLiteral("color: #333333;"));
    layout->addWidget(FDataLabel);
    // The row starts with nothing but a stretch. Buttons are inserted before it, which keeps them
    // together at the left.
    auto makeTray = [panel](const QString &AName) {
        auto *tray = new QWidget(panel);
        tray->setObjectName(AName);
        auto *row = new QHBoxLayout(tray);
        row->setContentsMargins(8, 2, 8, 2);
        row->addStretch();
        return tray;
    };
    FDataTray = makeTray(QStringLiteral("TrayToolbar2"));
    FCloseDataBtn = new QToolButton(FDataTray);
    FCloseDataBtn->setObjectName(QStringLiteral("CloseDataBtn"));
    FCloseDataBtn->setIcon(QIcon(CloseDataPicture()));
    FCloseDataBtn->setIconSize(QSize(61, 40));
    FCloseDataBtn->setToolTip(QStringLiteral("Close Data"));
    FCloseDataBtn->hide();
    connect(FCloseDataBtn, &QToolButton::clicked, this,
            [this] { FDataActions->CloseDataBtnClick(); });
    // Index 0 keeps the close button to the left of the window buttons, which AddTrayButton puts
    // directly before the stretch. The cast relies on makeTray giving each tray a QHBoxLayout.
    static_cast<QHBoxLayout *>(FDataTray->layout())->insertWidget(0, FCloseDataBtn);
    connect(FTray, &TWindowTray::CloseDataVisibleChanged, FCloseDataBtn, &QWidget::setVisible);
    FPinupsTray = makeTray(QStringLiteral("PinupsToolbar"));
    layout->addStretch();
    layout->addWidget(FDataTray);
    layout->addWidget(FPinupsTray);
    return panel;
}

// Makes the named picture buttons from a table, files them in FBottomButtons and then connects
// each by name. It also makes FAnalyzeBtn, whose existence ShowState takes as the sign that the
// window can be redrawn.
QWidget *TVexaForm::CreateBottomToolbar()
{
    auto *toolbar = new QWidget(this);
    toolbar->setObjectName(QStringLiteral("BottomToolbar"));
    toolbar->setFixedHeight(80);
    toolbar->setAutoFillBackground(true);
    QPalette palette = toolbar->palette();
    palette.setColor(QPalette::Window, QColor(0xF7, 0xF8, 0xF8));
    toolbar->setPalette(palette);
    toolbar->installEventFilter(this);
    auto *row = new QHBoxLayout(toolbar);
    row->setContentsMargins(8, 0, 8, 0);
    row->setSpacing(0);
    const std::pair<const char *, const char *> buttons[] = {
        {"HelpBtn", "Help"},         {"ExamplesBtn", "Examples"},
        {"CitationBtn", "Citation"}, {"BugReportBtn", "Report a Bug"},
        {"UpdatesBtn", "Updates"},   {"LinksBtn", "Links"},
        {"ToolbarBtn", "Toolbar"},   {"PreferencesBtn", "Preferences"}};
    for (const auto &[name, caption] : buttons) {
        auto *button = new TPictureButton(
            BottomToolbarPicture(QLatin1String(caption), TPictureLook::Default),
            BottomToolbarPicture(QLatin1String(caption), TPictureLook::Hover), toolbar);
        button->setObjectName(QLatin1String(name));
        button->setToolTip(QLatin1String(caption));
        FBottomButtons.insert(QLatin1String(name), button);
        row->addWidget(button);
    }
    connect(BottomButton("HelpBtn"), &TPictureButton::Clicked, this,
            [this] { BottomPopupClick(TMainPopup::Help, BottomButton("HelpBtn")); });
    connect(BottomButton("LinksBtn"), &TPictureButton::Clicked, this,
            [this] { BottomPopupClick(TMainPopup::Links, BottomButton("LinksBtn")); });
    connect(BottomButton("ToolbarBtn"), &TPictureButton::Clicked, this,
            [this] { BottomPopupClick(TMainPopup::Toolbar, BottomButton("ToolbarBtn")); });
    connect(BottomButton("PreferencesBtn"), &TPictureButton::Clicked, this,
            [this] { BottomPopupClick(TMainPopup::Preferences, BottomButton("PreferencesBtn")); });
    // Triggers the menu's own action, so the button and the menu item take the same way through
    // ActionTriggered.
    connect(BottomButton("ExamplesBtn"), &TPictureButton::Clicked, this,
            [this] { FActions.value(QStringLiteral("ExampleFilesAction"))->trigger(); });
    connect(BottomButton("UpdatesBtn"), &TPictureButton::Clicked, this, [this] {
        HidePopupMenus();
        StartUpdateCheck(true);
    });
    connect(BottomButton("CitationBtn"), &TPictureButton::Clicked, this,
            [this] { FHelpActions->CitationBtnClick(); });
    connect(BottomButton("BugReportBtn"), &TPictureButton::Clicked, this,
            [this] { FHelpActions->BugReportBtnClick(); });
    row->addStretch();
    auto *modes = new QVBoxLayout;
    FAnalyzeBtn = new TPictureButton(RunModePicture(2), RunModePicture(1), toolbar);
    FAnalyzeBtn->setObjectName(QStringLiteral("AnalyzeBtn"));
    FAnalyzeBtn->setToolTip(QStringLiteral(
        "Run VEXA in full GUI mode for analyzing data and exploring results with graphical tools"));
    FPrototypeBtn = new TPictureButton(RunModePicture(3), RunModePicture(4), toolbar);
    FPrototypeBtn->setObjectName(QStringLiteral("PrototypeBtn"));
    FPrototypeBtn->setToolTip(QStringLiteral(
        "Use VEXA to generate a VEXA Analysis Options (.vao) file for running VEXA-CC"));
    // The notice belongs to the prototyper mode, so it is hidden before FState is told of the
    // click.
    connect(FAnalyzeBtn, &TPictureButton::Clicked, this, [this] {
        HidePopupMenus();
        if (IsPrototyper)
            HideNotice();
        FState->AnalyzeBtnClick();
    });
    connect(FPrototypeBtn, &TPictureButton::Clicked, this, [this] {
        HidePopupMenus();
        FState->PrototypeBtnClick();
    });
    modes->addStretch();
    modes->addWidget(FAnalyzeBtn);
    modes->addWidget(FPrototypeBtn);
    modes->addStretch();
    row->addLayout(modes);
    auto *protoHelp = new QLabel(QStringLiteral("?"), toolbar);
    protoHelp->setObjectName(QStringLiteral("ProtoHelpImage"));
    protoHelp->setFixedSize(18, 18);
    protoHelp->setAlignment(Qt::AlignCenter);
    protoHelp->setToolTip(
        QStringLiteral("Click for a description of how to use Prototype and Analyze modes"));
    protoHelp->setCursor(Qt::PointingHandCursor);
    // A QLabel has no click signal, so eventFilter catches the mouse release and recognises the
    // label by its object name. Renaming the label would cut it off from its help page.
    protoHelp->installEventFilter(this);
    row->addWidget(protoHelp);
    return toolbar;
}

QWidget *TVexaForm::NoticeWindow() const
{
    return FNotice;
}

// An unknown name gives null, and the callers here use the result without a test, so the names
// they pass must match the table in CreateBottomToolbar.
TPictureButton *TVexaForm::BottomButton(const QString &AName) const
{
    return FBottomButtons.value(AName);
}

// Closes the popups of the toolbars and an open menu of the menu bar. The methods that act on a
// click, move the window or close it call this first, so that no menu is left hanging over what
// follows.
void TVexaForm::HidePopupMenus()
{
    for (QMenu *menu : FPopups)
        if (menu && menu->isVisible())
            menu->hide();
    // The menu bar's menus are separate objects, not entries of FPopups, so the open one is found
    // through the bar's active entry.
    if (QMenu *open = menuBar()->activeAction() ? menuBar()->activeAction()->menu() : nullptr)
        open->hide();
}

// Opens the popup at a point in window coordinates, or leaves it closed if this click was the one
// that closed it. If the press closed it at 5000 ms and the click arrives at 5120, the gap of 120
// is below 250 and it stays closed; a click at 5300 opens it again. A popup that was never closed
// counts from -1000, so its first click opens it even at clock 0.
void TVexaForm::TogglePopup(QMenu *APopup, const QPoint &AWindowPoint)
{
    // A click on the button that closed the popup (Qt closes it on the press) counts as the second
    // click.
    const bool wasVisible =
        APopup->isVisible() || FClock.elapsed() - FPopupHiddenAt.value(APopup, -1000) < 250;
    // The test above has to come first, because this call closes APopup too and gives it a new
    // closing time.
    HidePopupMenus();
    if (!wasVisible)
        APopup->popup(mapToGlobal(AWindowPoint));
}

QString TVexaForm::PrototypeDataMenuText()
{
    return QStringLiteral("Data menu not available in PROTOTYPE mode. To unlock this feature, "
                          "click the ANALYZE button");
}

// Opens the popup of a picture with its left edge in line with the picture. In the prototyper mode
// positions 1 and 11 explain in a message why their menu is not available, and Align opens its
// prototyper variant.
void TVexaForm::ToolbarImageClick(int AIndex)
{
    if (IsPrototyper && (AIndex == 1 || AIndex == 11)) {
        HidePopupMenus();
        ShowMessage(
            AIndex == 1
                ? PrototypeDataMenuText()
                : QStringLiteral(
                      "Mutation Diagnosis utility is not available in PROTOTYPE mode. Click "
                      "the ANALYZE button to unlock this feature"));
        return;
    }
    TMainPopup popup = TopToolbarPopups[size_t(AIndex)];
    if (popup == TMainPopup::Align && IsPrototyper)
        popup = TMainPopup::AlignProto;
    const QPoint topLeft = FTopToolbar->mapTo(this, QPoint(0, 0));
    const int x = FTopImages[size_t(AIndex)]->mapTo(this, QPoint(0, 0)).x();
    TogglePopup(Popup(popup), QPoint(x, TopPopupY(topLeft.y(), FTopToolbar->height())));
}

// Opens the popup upwards from the button row, so its own height has to be taken off. With the
// toolbar's top at 480 and a popup 200 high, it starts at 480 - 200 + 10 = 290 and ends at 490.
void TVexaForm::BottomPopupClick(TMainPopup APopup, QWidget *AButton)
{
    const int top = FBottomToolbar->mapTo(this, QPoint(0, 0)).y();
    const int x = AButton->mapTo(this, QPoint(0, 0)).x() + (APopup == TMainPopup::Help ? 4 : 0);
    // The bottom toolbar's top in window coordinates already counts the menu
    // bar and the top toolbar, so the popup ends 10 pixels into the button row.
    TogglePopup(Popup(APopup), QPoint(x, top - Popup(APopup)->sizeHint().height() + 10));
}

// Exchanges the pictures that depend on the mode: Data, Diagnose and Examples turn grey in the
// prototyper mode but keep their hover look, and FState says which picture each of the two mode
// buttons shows.
void TVexaForm::UpdateModeImages()
{
    for (int i = 0; i < 12; ++i) {
        if (!GreyInPrototyper(i))
            continue;
        const QString caption = TopToolbarNames().at(i);
        const int width = TopToolbarImageWidth(i);
        FTopImages[size_t(i)]->SetPictures(
            TopToolbarPicture(caption, width,
                              IsPrototyper ? TPictureLook::Gray : TPictureLook::Default),
            TopToolbarPicture(caption, width, TPictureLook::Hover));
    }
    BottomButton(QStringLiteral("ExamplesBtn"))
        ->SetPictures(BottomToolbarPicture(QStringLiteral("Examples"), IsPrototyper
                                                                           ? TPictureLook::Gray
                                                                           : TPictureLook::Default),
                      BottomToolbarPicture(QStringLiteral("Examples"), TPictureLook::Hover));
    FAnalyzeBtn->SetPictures(RunModePicture(FState->AnalyzeBtnImage()), RunModePicture(1));
    FPrototypeBtn->SetPictures(RunModePicture(FState->PrototypeBtnImage()), RunModePicture(4));
}

// Brings what the window shows into line with FState and the mode flags. As it runs at every
// reported change, it works out everything anew from the present state, so callers need not say
// what has changed.
void TVexaForm::ShowState()
{
    // FAnalyzeBtn is made in the bottom toolbar, after the actions, the menus and the centre
    // panel. While it is null, parts used below may be missing, so early changes are skipped;
    // FormCreate ends with a full redraw that makes up for them.
    if (!FAnalyzeBtn)
        return;
    UpdateModeImages();
    CreateMainMenu();
    FRecentMenu->menuAction()->setVisible(FState->RecentFilesVisible());
    for (const TMainActionInfo &info : MainWindowActions()) {
        const QString name = QString::fromLatin1(info.Name);
        const TActionEnabledState enabled = MainActionEnabledState(name, FState->ActionInputs());
        QAction *action = FActions.value(name);
        action->setEnabled(enabled.Enabled);
        // Visibility is set for developer-only actions alone, so the other actions keep what
        // ApplyBuildModeLayout decided.
        if (enabled.DeveloperOnly)
            action->setVisible(IsDeveloper);
    }
    // Closing asks nothing without data, so the action waits for some.
    FActions.value(QStringLiteral("CloseDataAction"))
        ->setEnabled(FState->HasActiveData() && !IsPrototyper);
    FDeveloperLabel->setVisible(IsDeveloper);
    FDeveloperBtn->setVisible(IsDeveloper);
    FDeveloperLabel->setText(FState->DeveloperLabelText());
    QString text = IsPrototyper ? QStringLiteral("Prototype mode: design an analysis on a template "
                                                 "data set, then save its options.")
                                : QStringLiteral("Analyze mode.");
    if (FState->HasActiveData() && !FState->DataFileName().isEmpty()) {
        const QString kind = FState->GetDataKindName();
        // Both places are filled in one pass, so a file name that itself contains "%2" is shown as
        // it stands. A file /data/adh.vex of a kind named K reads "adh.vex (K)", and just
        // "adh.vex" if the kind has no name.
        text += QStringLiteral("\nActive data: %1%2")
                    .arg(QFileInfo(FState->DataFileName()).fileName(),
                         kind.isEmpty() ? QString() : QStringLiteral(" (") + kind + ')');
    } else if (!IsPrototyper) {
        text += QStringLiteral(
            "\nNo data is open. Use Data > Open a File/Session... or drop a file here.");
    }
    FDataLabel->setText(text);
    // The name is logged only when it differs from the last one shown, because this method runs
    // far more often than the data changes.
    if (FShownDataFile != FState->DataFileName()) {
        FShownDataFile = FState->DataFileName();
        qInfo().noquote() << "VEXA: active data:"
                          << (FShownDataFile.isEmpty() ? QStringLiteral("none") : FShownDataFile);
    }
    if (!IsPrototyper)
        FCloseDataBtn->setVisible(FState->HasActiveData());
    else
        FCloseDataBtn->hide();
    if (!IsPrototyper)
        HideNotice();
    emit StateShown();
}

// FState takes over the flags first, then the layout follows, and ShowState comes last because it
// draws from the results of both.
void TVexaForm::ApplyModes()
{
    // The about box set the flags; the window follows them.
    FState->FollowModeFlags();
    // With nothing open, the prototyper starts on data type 0 without asking; data that is already
    // open is left alone.
    if (IsPrototyper && !FState->HasActiveData())
        FState->SelectPrototyperDataType(0);
    ApplyBuildModeLayout();
    ShowState();
}

// Hides the actions, bottom buttons and toolbar pictures that the prototyper mode does without.
// FPrototypeLayout must be set before the pictures are arranged, since ArrangeToolbarImages reads
// it to leave out Data and Diagnose.
void TVexaForm::ApplyBuildModeLayout()
{
    FState->SetActionsEnabled();
    const bool proto = IsPrototyper;
    auto action = [this](const char *AName) { return FActions.value(QLatin1String(AName)); };
    if (proto) {
        action("GeneDupsAction")->setVisible(false);
        action("GeneDupsAction")->setEnabled(false);
        for (const char *name :
             {"EditTreeAction", "DisplayNewickTreeAction", "OpenTreeSessionAction"})
            action(name)->setVisible(false);
        action("ComputeDatreeLSAction")->setVisible(IsDeveloper);
    } else {
        action("ComputeDatreeLSAction")->setVisible(false);
    }
    for (const char *button : {"UpdatesBtn", "ExamplesBtn", "ToolbarBtn", "PreferencesBtn"})
        BottomButton(QLatin1String(button))->setVisible(!proto);
    FPrototypeLayout = proto; // Data and Diagnose leave the top toolbar
    ArrangeToolbarImages();
}

// Builds the notice on first use and afterwards shows the same window again. It goes away after 15
// seconds, through its close button, or when ShowState finds that the prototyper mode has ended.
void TVexaForm::ShowPrototyperNotice()
{
    if (!FNotice) {
        FNotice = new QFrame(this, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        FNotice->setObjectName(QStringLiteral("PrototyperNotice"));
        FNotice->setStyleSheet(
            QStringLiteral("QFrame#PrototyperNotice { background: #FFFFFF; border: 0px; }"));
        auto *layout = new QVBoxLayout(FNotice);
        auto *close = new QToolButton(FNotice);
        close->setObjectName(QStringLiteral("NoticeCloseBtn"));
        close->setText(QStringLiteral("x"));
        close->setAutoRaise(true);
        layout->addWidget(close, 0, Qt::AlignRight);
        auto *label = new QLabel(PrototyperNoticeLines().join(QLatin1Char('\n')), FNotice);
        label->setAlignment(Qt::AlignCenter);
        layout->addWidget(label);
        const QFontMetrics metrics(label->font());
        const int height =
            3 * metrics.height() + 20 + style()->pixelMetric(QStyle::PM_TitleBarHeight);
        const int width = metrics.horizontalAdvance(PrototyperNoticeLines().at(1)) + 40;
        FNotice->setFixedSize(width, height + close->sizeHint().height());
        connect(close, &QToolButton::clicked, this, &TVexaForm::NoticeClosedByUser);
        FNoticeTimer = new QTimer(this);
        FNoticeTimer->setSingleShot(true);
        FNoticeTimer->setInterval(15000);
        connect(FNoticeTimer, &QTimer::timeout, this, [this] { HideNotice(); });
    }
    PlaceNotice();
    FNotice->show();
    // Starting a timer that is still running sets it back, so each showing gets its full 15
    // seconds.
    FNoticeTimer->start();
}

// Works in screen coordinates, as the notice is a window of its own. frameGeometry counts the
// frame around the window, and the limit passed for the buttons lies 4 pixels above the Analyze
// button.
void TVexaForm::PlaceNotice()
{
    const QRect frame = frameGeometry();
    const int buttonsTop = FAnalyzeBtn->mapToGlobal(QPoint(0, 0)).y() - 4;
    const auto [x, y] = NoticePosition(frame.left(), frame.top(), frame.width(), frame.height(),
                                       FNotice->width(), FNotice->height(), buttonsTop);
    FNotice->move(x, y);
}

// With 1024 x 600 pixels available, the room is 1008 x 560: the window opens at that size and
// keeps its minimum of 960 x 420. With 800 x 600, the minimum shrinks too, to 784 x 420, because a
// minimum beyond the room would undo the fitting.
void TVexaForm::FitToScreen()
{
    // 1040 x 560 where the screen has room; a smaller screen gets its own
    // size less the frame a window manager adds, so nothing is cut off.
    QSize size(1040, 560);
    QSize minimum(960, 420);
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QSize room = screen->availableGeometry().size() - QSize(16, 40);
        size = size.boundedTo(room);
        minimum = minimum.boundedTo(room);
    }
    setMinimumSize(minimum);
    resize(size);
}

// Can be called at any time, even before a notice was ever made. The timer is stopped as well, so
// that an old countdown has no effect on a later showing.
void TVexaForm::HideNotice()
{
    if (FNoticeTimer)
        FNoticeTimer->stop();
    if (FNotice && FNotice->isVisible())
        FNotice->hide();
}

// Only the close button leads here; a notice that times out asks nothing. The question is put the
// other way round from the setting, so a No stores the suppression as true. It is saved at once.
void TVexaForm::NoticeClosedByUser()
{
    HideNotice();
    const bool again =
        AskYesNo(QStringLiteral("Would you like to see the Prototyper mode notification again?"));
    const bool suppress = !again;
    SetYesNoSetting(TYesNoSettings::PrototyperNoticeText, suppress,
                    suppress ? QStringLiteral("True") : QStringLiteral("False"));
    YesNoSettings().Save();
}

// Starts one thread for the help files and one for the web dialog files. Each reports its own
// failure, so trouble with one does not hold up the other.
void TVexaForm::StartArchiveChecks()
{
    auto start = [this](TPrivateArchiveThread *AThread, const QString &AStartFailure,
                        const QString &AFailure) {
        // Having the window as context makes this run in the main thread, where messages may be
        // shown, and drops the connection if the window goes first.
        connect(AThread, &QThread::finished, this, [this, AThread, AFailure] {
            if (!AThread->IsSuccess())
                ShowMessage(AFailure + AThread->ErrorMessage());
            AThread->deleteLater();
        });
        try {
            AThread->Start();
        } catch (const EVexaError &e) {
            // An exception without text ends the attempt silently.
            if (!e.message().isEmpty())
                ShowMessage(AStartFailure + e.message());
            // After a throw from Start the thread is deleted here, because the clean-up above
            // hangs on finished, the signal of a thread that has run.
            delete AThread;
        }
    };
    start(new TCheckHelpFilesThread(this), QStringLiteral("Failed to initialize the help system: "),
          QStringLiteral("Oh no! Failed to initialize the help system: "));
    start(new TWebDialogFilesThread(this),
          QStringLiteral("Failed to initialize the web options dialogs system: "),
          QStringLiteral("Oh no! Failed to initialize files for web options dialogs: "));
}

// Runs the check in a thread of its own and returns at once. FUserAskedUpdate keeps who asked
// until UpdateThreadDone reads and clears it at the thread's end.
void TVexaForm::StartUpdateCheck(bool AUserAsked)
{
    FUserAskedUpdate = AUserAsked;
    try {
        auto *thread = new TUpdateThread(this);
        thread->SendInstallationGuid = UsageDataCollectionAllowed();
        connect(thread, &QThread::finished, this, [this, thread] {
            UpdateThreadDone(thread);
            thread->deleteLater();
        });
        // Frees the thread when the start fails and passes the exception on, so that the outer
        // handler can tell the user about an EVexaError.
        try {
            thread->Start();
        } catch (...) {
            delete thread;
            throw;
        }
    } catch (const EVexaError &e) {
        ShowMessage(QStringLiteral("Oh no! VEXA encountered an error when checking for updates: ") +
                    e.message());
    }
}

// Shows at most one outcome, tested in this order: the update dialog, the message that there is
// nothing new, a failure text. If none applies, the check ends without a word.
void TVexaForm::UpdateThreadDone(TUpdateThread *AThread)
{
    try {
        const TUpdateNotice notice = UpdateNoticeFor(*AThread, FUserAskedUpdate);
        if (notice.ShowDialog) {
            FUpdatesDlg->MessagesMemo()->clear();
            FUpdatesDlg->HeaderLbl()->setText(notice.Header);
            FUpdatesDlg->MessagesMemo()->setPlainText(notice.Lines.join(QLatin1Char('\n')));
            FDownloadUrl = notice.DownloadUrl;
            // Centres the dialog on the window. With the window's centre at (700, 400) and a
            // dialog of 408 x 216, whose own centre is (203, 107), it moves to (497, 293).
            FUpdatesDlg->move(geometry().center() - FUpdatesDlg->rect().center());
            // The ignore tick counts only if the user does not choose Download. AThread can still
            // be used after exec, as the caller asks for its deletion only when this method has
            // returned.
            if (FUpdatesDlg->exec() == QDialog::Accepted)
                QDesktopServices::openUrl(QUrl(FDownloadUrl));
            else if (FUpdatesDlg->IgnoreCheckBox()->isChecked())
                AThread->IgnoreBuild();
        } else if (notice.ShowNoUpdates) {
            ShowMessage(QStringLiteral("No updates are available at this time"));
        } else if (!notice.FailureText.isEmpty()) {
            ShowMessage(notice.FailureText);
        }
    } catch (const EVexaError &e) {
        ShowMessage(
            QStringLiteral("Notice: VEXA tried checking for updates but encountered an error: ") +
            e.message());
    }
    FUserAskedUpdate = false;
}

// Takes over the guard, which brings in files handed over by another start of the program. A file
// that has to wait is announced through HandOverWaiting; one that may open arrives through
// OtherInstance, which brings the window to the front first. A null guard is accepted and leaves
// all this out.
void TVexaForm::SetSingleInstanceGuard(std::unique_ptr<TSingleInstanceGuard> AGuard)
{
    FGuard = std::move(AGuard);
    if (!FGuard)
        return;
    // A dialog's window, or the data an analysis reads, must outlive the
    // dialog and the analysis: the file waits for both.
    FGuard->SetHoldCheck([this] {
        // True keeps the files waiting: while the window is closing, a modal dialog or a popup is
        // open, or a task is running.
        return FClosing || QApplication::activeModalWidget() || QApplication::activePopupWidget() ||
               QuitWindows::RunningTaskCount() > 0;
    });
    connect(FGuard.get(), &TSingleInstanceGuard::HandOverWaiting, this,
            [this](const QStringList &AFileNames) { ShowHandOverNotice(AFileNames); });
    connect(FGuard.get(), &TSingleInstanceGuard::OtherInstance, this,
            [this](const QStringList &AParameters) {
                // The wait is over. Closing the box also deletes it, which sets the guarded
                // pointer to null, so the next waiting file gets a new box.
                if (FHandOverNotice)
                    FHandOverNotice->close();
                if (isMinimized())
                    showNormal();
                raise();
                activateWindow();
                FState->HandleOtherInstance(AParameters);
            });
}

QMessageBox *TVexaForm::HandOverNotice() const
{
    return FHandOverNotice.data();
}

// One box serves all waiting files: while it exists, a further call replaces its text and shows it
// again.
void TVexaForm::ShowHandOverNotice(const QStringList &AFileNames)
{
    const QString text = HandOverWaitingText(AFileNames);
    if (!FHandOverNotice) {
        // Not modal: the running task keeps its window and its Stop. A modal dialog
        // that holds the file would keep a notice of the main window hidden and
        // blocked behind it, so the notice belongs to that dialog then.
        QWidget *modal = QApplication::activeModalWidget();
        auto *notice = new QMessageBox(QMessageBox::Information, QStringLiteral("VEXA"), text,
                                       QMessageBox::Ok, modal ? modal : this);
        notice->setWindowModality(Qt::NonModal);
        notice->setAttribute(Qt::WA_DeleteOnClose);
        FHandOverNotice = notice;
    }
    FHandOverNotice->setText(text);
    FHandOverNotice->show();
}

// Qt sends this event at every showing, so two flags make sure that the start notice and the
// command line are handled once. The notice waits for this moment because its place depends on
// where the window is.
void TVexaForm::showEvent(QShowEvent *AEvent)
{
    QMainWindow::showEvent(AEvent);
    if (FNoticePending) {
        // Cleared in either mode, so a window first shown in the analyze mode does not bring up
        // the start notice later.
        FNoticePending = false;
        if (IsPrototyper)
            ShowPrototyperNotice();
    }
    if (!FCommandLineDone) {
        FCommandLineDone = true;
        // Inside the event loop, so that a session-test run can end it.
        QTimer::singleShot(0, this, [this] { ProcessCommandLine(); });
    }
}

// Carries out the plan made from FCommandLine, which must be filled in before the window is first
// shown. The self-tests go before a file to open. In the session test mode the file is opened, its
// data freed, and the program ended with code 0.
void TVexaForm::ProcessCommandLine()
{
    const TCommandLinePlan plan = PlanCommandLine(FCommandLine);
    try {
        if (plan.RunSessionTests) {
            RunSessionTests();
            return;
        }
        if (plan.FileToOpen.isEmpty())
            return;
        // Set before the opening, so that the code running during it already sees the flag.
        if (plan.SessionTestMode)
            IsSessionTest = true;
        FState->OpenCommandLineFile(plan.FileToOpen);
        if (plan.SessionTestMode) {
            FState->FreeActiveData();
            QCoreApplication::exit(0);
        }
    } catch (const EVexaError &e) {
        ShowMessage(
            QStringLiteral("Oh no! An error occurred when processing command line parameters: ") +
            e.message());
    }
}

namespace {

// The example every self-test reads.
QString SessionTestExample()
{
    const QString example =
        QDir(TExampleFiles().ExamplesFolder()).filePath(QStringLiteral("Drosophila_Adh.vex"));
    if (!QFileInfo(example).isFile())
        throw EVexaError(QStringLiteral("session test failed - input data file not found"));
    return example;
}

// A temporary file name of its own with AExtension; the file goes with the object.
struct TSessionTestFile
{
    // Finds a free name and exchanges its extension: vexa_session_test.vex in the temporary folder
    // becomes vexa_session_test.vasx beside it. The file itself is not created here.
    explicit TSessionTestFile(const QString &AExtension)
    {
        const QFileInfo free(NextAvailableFileName(
            QDir(GetTempFolder()).filePath(QStringLiteral("vexa_session_test.vex"))));
        File = free.path() + QLatin1Char('/') + free.completeBaseName() + AExtension;
    }
    // Also runs when a test throws, so a failed test leaves no file behind. If the file was never
    // written, remove just returns false.
    ~TSessionTestFile() { QFile::remove(File); }
    QString File;
};

} // namespace

// The order counts: the data test begins by freeing what the alignment test left active, and the
// tree test comes last because its result window ends the program. A failing test throws, which
// skips the rest and reaches ProcessCommandLine.
void TVexaForm::RunSessionTests()
{
    IsSessionTest = true;
    TestAlignmentSession();
    TestDataSession();
    TestMLTreeSession();
}

void TVexaForm::TestAlignmentSession()
{
    const QString example = SessionTestExample();
    const TSessionTestFile session(QStringLiteral(".vasx"));
    IAlignmentWindows *windows = DataOpenHooks().Alignment;
    if (!windows || !windows->TestAlignmentSession(example, session.File))
        throw EVexaError(
            QStringLiteral("session test failed - there is no alignment explorer to test"));
    qInfo().noquote() << "VEXA: alignment session self-test passed";
}

// Opens the example, writes it out as a session and reads that session back, with an exception at
// the first step that fails.
void TVexaForm::TestDataSession()
{
    const QString example = SessionTestExample();
    // Lives until the method returns, so the file is still there when the session is read back.
    const TSessionTestFile session(QStringLiteral(".vdsx"));
    // The explorer's load named its file as the active data: nothing to keep.
    FState->FreeActiveData();
    FState->OpenCommandLineFile(example);
    if (!D_InputSeqData ||
        !D_InputSeqData->SaveSession(session.File, FState->DataTitle(), FState->DataDescription()))
        throw EVexaError(
            QStringLiteral("session test failed - the data session could not be written"));
    // Calls the global function, not the member: the member would show an EVexaError as a message
    // of its own, while here it has to travel up and end the tests.
    if (!::OpenDataFile(session.File, true))
        throw EVexaError(
            QStringLiteral("session test failed - the data session could not be read"));
    FState->FreeActiveData();
    qInfo().noquote() << "VEXA: data session self-test passed";
}

void TVexaForm::TestMLTreeSession()
{
    const QString example = SessionTestExample();
    if (!::OpenDataFile(example, true) || !D_InputSeqData)
        throw EVexaError(QStringLiteral("session test failed - the example could not be opened"));
    // The tree window of the result writes and reads its session, then ends the program.
    const QString name = QStringLiteral("ConstructMLTreeAction");
    FAnalysisActions->Execute(name, FActions.value(name)->text());
}

// Help takes three steps: the number becomes a topic here, ShowHelpTopic turns the topic into the
// path of a page, and ShowHelpPage displays it.
void TVexaForm::ShowHelpContext(int AHelpContext)
{
    ShowHelpTopic(MapHelpContextToTopic(AHelpContext).trimmed());
}

void TVexaForm::ShowHelpTopic(const QString &ATopic)
{
    // The index page stands for the whole help: while it is missing, no topic is tried and the
    // user is told to wait for the unpacking.
    if (!QFileInfo::exists(GetPrivateFile(QLatin1String(HelpIndexName), false))) {
        ShowMessage(QStringLiteral(
            "The help pages are not in place yet; VEXA unpacks them when it starts."));
        return;
    }
    ShowHelpPage(ContextHelpPath(ATopic));
}

// Shows the index page. With a built-in browser it calls that directly instead of going through
// ShowHelpPage, because its error text also names the web site.
void TVexaForm::DisplayHelpContentsActionExecute()
{
    const QString index = GetPrivateFile(QLatin1String(HelpIndexName), false);
    if (!QFileInfo::exists(index)) {
        ShowMessage(
            QStringLiteral(
                "Oh no! The help files are missing on your system. To view the VEXA help, please "
                "go to ") +
            WebSiteUrl());
        return;
    }
    if (!FBrowser) {
        ShowHelpPage(index);
        return;
    }
    try {
        FBrowser->ShowHelpPage(index);
    } catch (const EVexaError &e) {
        ShowMessage(QStringLiteral("An error occurred when opening the help files: ") +
                    e.message() + QStringLiteral(". Please go to ") + WebSiteUrl() +
                    QStringLiteral(" to view the help documentation"));
    }
}

// The built-in browser is optional; without one, the page goes to the program the desktop has set
// for such addresses.
void TVexaForm::ShowHelpPage(const QString &APath)
{
    if (!FBrowser) {
        QDesktopServices::openUrl(QUrl(HelpPageAddress(APath)));
        return;
    }
    try {
        FBrowser->ShowHelpPage(APath);
    } catch (const EVexaError &e) {
        ShowMessage(QStringLiteral("Oh no! Failed to initialize the help browser: ") + e.message());
    }
}

// FClosing is true while CloseQuery runs and then takes its answer. When the close is refused it
// is false again, so the hold check set in SetSingleInstanceGuard no longer keeps files back on
// its account.
void TVexaForm::closeEvent(QCloseEvent *AEvent)
{
    HidePopupMenus();
    if (IsPrototyper)
        HideNotice();
    // The quit lets events through while it stops the tasks: a file handed
    // over meanwhile must not open into the closing window.
    FClosing = true;
    FClosing = FState->CloseQuery();
    // A file handed over while the user was asked has been promised to open,
    // and its start has ended: the program stays for it and opens it.
    if (FClosing && FGuard && FGuard->PendingCount() > 0)
        FClosing = false;
    if (FClosing) {
        if (FNotice)
            FNotice->hide();
        AEvent->accept();
        // The main window's close ends the program: what is still shown (a
        // window that only hides, one a stopped task opened) goes without asking.
        for (QWidget *window : QApplication::topLevelWidgets())
            if (window != this && window->isVisible() && !window->parentWidget())
                window->hide();
        // Runs from the event loop, after this handler has returned and the window has finished
        // closing.
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    } else {
        AEvent->ignore();
    }
}

// An open popup is a window of its own and would stay at its old place on the screen, so it is
// closed first.
void TVexaForm::resizeEvent(QResizeEvent *AEvent)
{
    HidePopupMenus();
    QMainWindow::resizeEvent(AEvent);
}

void TVexaForm::moveEvent(QMoveEvent *AEvent)
{
    HidePopupMenus();
    QMainWindow::moveEvent(AEvent);
    // A window manager moves the window as it maps it; the notice goes along.
    if (FNotice && FNotice->isVisible())
        PlaceNotice();
}

// Watches the toolbars, the centre panel and the question mark. A release on the question mark
// opens its help page and goes no further; a press on an empty background closes the popups and is
// then passed on as usual.
bool TVexaForm::eventFilter(QObject *AWatched, QEvent *AEvent)
{
    if (AEvent->type() == QEvent::MouseButtonRelease &&
        AWatched->objectName() == QLatin1String("ProtoHelpImage")) {
        ShowHelpContext(6017);
        return true;
    }
    if (AEvent->type() == QEvent::MouseButtonPress &&
        (AWatched == FTopToolbar || AWatched == FBottomToolbar ||
         AWatched->objectName() == QLatin1String("TrayPanel")))
        HidePopupMenus();
    return QMainWindow::eventFilter(AWatched, AEvent);
}

// Qt delivers dropEvent only if the drag was accepted here, so anything without addresses is
// turned away at this point.
void TVexaForm::dragEnterEvent(QDragEnterEvent *AEvent)
{
    if (AEvent->mimeData()->hasUrls())
        AEvent->acceptProposedAction();
}

void TVexaForm::dropEvent(QDropEvent *AEvent)
{
    QStringList files;
    // A local file becomes a plain path, while any other address keeps its full text for DropFiles
    // to judge.
    for (const QUrl &url : AEvent->mimeData()->urls())
        files << (url.isLocalFile() ? url.toLocalFile() : url.toString());
    AEvent->acceptProposedAction();
    // After the drop has finished, so the dragging program is not kept waiting by our questions.
    QTimer::singleShot(0, this, [this, files] {
        const TMainThreadTask task;
        FState->DropFiles(files);
    });
}

void TVexaForm::OpenFileActionExecute()
{
    FDataActions->OpenFileActionExecute();
}

// Adds a button for AWindow to one of the two trays and files it under that window. The click
// handler holds a plain pointer, so the removal has to be announced before the window is
// destroyed.
void TVexaForm::AddTrayButton(QObject *AWindow, int /*AImage*/, bool ADataTray)
{
    auto *button = new QToolButton(ADataTray ? FDataTray : FPinupsTray);
    button->setIcon(QIcon(TrayPicture(TWindowTray::TrayCaptionOf(AWindow))));
    button->setIconSize(QSize(61, 40));
    if (auto *widget = qobject_cast<QWidget *>(AWindow)) {
        // The tip is set now and again at each change of title. As the button is the context of
        // that connection, it ends when either the window or the button goes.
        button->setToolTip(PlainToolTip(widget->windowTitle()));
        // Results are titled after they announce themselves, and numbered when shown.
        connect(widget, &QWidget::windowTitleChanged, button,
                [button](const QString &ATitle) { button->setToolTip(PlainToolTip(ATitle)); });
    }
    connect(button, &QToolButton::clicked, this, [this, AWindow] { TrayButtonClick(AWindow); });
    // The stretch is the last item of the row: with two buttons before it the count is 3, and the
    // new button goes to index 2.
    auto *row = static_cast<QHBoxLayout *>((ADataTray ? FDataTray : FPinupsTray)->layout());
    row->insertWidget(row->count() - 1, button); // after the buttons already there
    FTrayButtons.insert(AWindow, button);
}

// Taking the entry also removes it from the map. For an unknown window or a button already gone
// the pointer is null, and nothing happens.
void TVexaForm::RemoveTrayButton(QObject *AWindow)
{
    if (QPointer<QToolButton> button = FTrayButtons.take(AWindow))
        delete button.data();
}

void TVexaForm::TrayButtonClick(QObject *AWindow)
{
    auto *window = qobject_cast<QWidget *>(AWindow);
    if (!window) {
        ShowMessage(
            QStringLiteral("VEXA has encountered an error in retriving the window you requested."));
        return;
    }
    // Showing a minimized window leaves it minimized, so it is restored first and only then raised
    // and given the focus.
    if (window->isMinimized())
        window->showNormal();
    window->show();
    window->raise();
    window->activateWindow();
}

// Messages and questions go through the program's message sink and question
// answerer (real boxes in the program, recorders in tests).
void TVexaForm::ShowMessage(const QString &AMessage)
{
    qInfo().noquote() << "VEXA message:" << AMessage;
    MessageSink().ShowInformation(WindowCaptionPrefix() + QStringLiteral(": Information"),
                                  AMessage);
}

void TVexaForm::ShowInformation(const QString &AMessage)
{
    ShowMessage(AMessage);
}

TOutputChoice TVexaForm::PromptForOutput(const QString &AFileName, bool AHideSites)
{
    TOutputChoice choice;
    choice.FileName = AFileName;
    choice.Type = PromptUserForOutputFormat(choice.FileName, AHideSites, EXNoChoice);
    // The choice of sites is read from the dialog after the prompt has ended. Without an installed
    // dialog the three values keep what TOutputChoice starts with.
    if (const TWriteOutputDlg *dlg = InstalledWriteOutputDlg()) {
        choice.AllSites = dlg->GetUseAllSites();
        choice.HighlightedSites = dlg->GetUseHighlightedSites();
        choice.UnhighlightedSites = dlg->GetUseUnhighlightedSites();
    }
    return choice;
}

bool TVexaForm::HasProgramFor(const QString &AExtension)
{
    return HasAssociatedProgram(AExtension);
}

void TVexaForm::OpenDocument(const QString &AFileName)
{
    OpenDocumentFile(AFileName);
}

// False tells the caller that no text editor is registered and nothing was shown.
bool TVexaForm::OpenStringsInTextEditor(const QStringList &ALines, const QString &ATitle)
{
    ITextEditorWindow *editor = DataOpenHooks().TextEditor;
    if (!editor)
        return false;
    editor->OpenStringsInTextEditor(ALines, ATitle);
    return true;
}

// Any answer other than Yes counts as no.
bool TVexaForm::AskYesNo(const QString &AMessage)
{
    return UserQuestions().AskYesNo(AMessage) == TQuestionAnswer::Yes;
}

TQuestionAnswer TVexaForm::AskWithCheckBox(const QString &AMessage, const QString &ACaption,
                                           const QString &ACheckCaption, bool &AChecked,
                                           bool AWithCancel)
{
    return UserQuestions().AskWithCheckBox(AMessage, ACaption, ACheckCaption, AChecked,
                                           AWithCancel);
}

TQuestionAnswer TVexaForm::AskYesNoCancel(const QString &AMessage)
{
    return UserQuestions().AskYesNoCancel(AMessage);
}

// Starts in AFolder with AFileName filled in and returns an empty string when the user cancels.
QString TVexaForm::PromptForDataFileName(const QString &ADefaultExt, const QString &AFolder,
                                         const QString &AFileName)
{
    QStringList filters = {NativeDataFileFilter(), DataSessionFileFilter(), FastaFileFilter(),
                           AllFilesFilter()};
    // The file dialog begins with the first filter, so for "vdsx" the session filter changes
    // places with the native one.
    if (ADefaultExt == QLatin1String("vdsx"))
        filters.swapItemsAt(0, 1);
    return QFileDialog::getOpenFileName(this, QStringLiteral("Choose a Data File to Analyze"),
                                        QDir(AFolder).filePath(AFileName),
                                        QtFileDialogFilter(filters.join(QLatin1Char('|'))));
}

// True means Align. Analyze and closing the box both give false, since only the Align button is
// compared.
bool TVexaForm::AskAlignOrAnalyze(const QString &AQuestion)
{
    activateWindow();
    QMessageBox box(QMessageBox::Information, QStringLiteral("Analyze or Align File?"), AQuestion,
                    QMessageBox::NoButton, this);
    box.setTextFormat(Qt::PlainText); // names the file
    QPushButton *align = box.addButton(QStringLiteral("Align"), QMessageBox::AcceptRole);
    box.addButton(QStringLiteral("Analyze"), QMessageBox::RejectRole);
    box.exec();
    return box.clickedButton() == align;
}

// AIndex is written only when the dialog is accepted, so a cancel leaves the caller's value as it
// was.
bool TVexaForm::ChooseProtoDataType(int &AIndex)
{
    if (FProtoDlg->exec() != QDialog::Accepted)
        return false;
    AIndex = FProtoDlg->DataTypeComboBox()->currentIndex();
    return true;
}

// Wraps the global function of the same name: an EVexaError becomes a message and the result
// false. One without text gives false with no message.
bool TVexaForm::OpenDataFile(const QString &AFileName, bool ACreateExplorers)
{
    const TMainThreadTask task; // the reading window's questions let events through
    try {
        return ::OpenDataFile(AFileName, ACreateExplorers);
    } catch (const EVexaError &e) {
        if (!e.message().isEmpty())
            ShowMessage(ErrorPrefix + e.message());
    }
    return false;
}

// A missing file is reported here and counts as dealt with, hence the true. False is left to mean
// that no tree explorer is registered to show the file.
bool TVexaForm::OpenNewickTreeFile(const QString &AFileName)
{
    if (!QFileInfo::exists(AFileName)) {
        ShowMessage(QStringLiteral("Oh no! The specified newick file does not exist"));
        return true;
    }
    return OpenTreeFileInExplorer(AFileName);
}

bool TVexaForm::OpenTreeFileInExplorer(const QString &AFileName)
{
    ITreeExplorerWindows *trees = DataOpenHooks().TreeExplorer;
    if (!trees)
        return false;
    trees->OpenTreeFileInExplorer(AFileName);
    return true;
}

// False covers both cases, no alignment windows registered and windows that did not open the file.
bool TVexaForm::OpenAlignmentFile(const QString &AFileName)
{
    IAlignmentWindows *windows = DataOpenHooks().Alignment;
    return windows && windows->OpenAlignmentFile(AFileName);
}

bool TVexaForm::OpenTraceFile(const QString &AFileName)
{
    IAlignmentWindows *windows = DataOpenHooks().Alignment;
    return windows && windows->OpenTraceFile(AFileName);
}

bool TVexaForm::OpenFileInTextEditor(const QString &AFileName)
{
    ITextEditorWindow *editor = DataOpenHooks().TextEditor;
    if (!editor)
        return false;
    editor->OpenFileInTextEditor(AFileName, 0, 0);
    return true;
}

QString TVexaForm::TemplateFile(const QString &AName)
{
    return GetPrivateFile(AName, true);
}
