/*
 * Builds and drives the window in which aligned sequences are shown, sorted, highlighted,
 * translated, exported and reported on. The window works on a data set and a view state that it
 * holds by reference, and its commands are named actions kept in a table, so menus, toolbar, help
 * and handlers find them by object name. A handler usually reads the new check of its action,
 * writes it to the view state or the data set, and then has the grid and the summary strip laid
 * out or repainted. The constructor creates the widgets and commands, Initialize sets the opening
 * view, and the first show event fits the window to the data. Exports run in a worker thread
 * behind a modal progress window, while statistics reports are made directly in the handler.
 */
#include "explorers/ui/SeqDataExplorer.h"

#include "app/HelpFiles.h"
#include "app/VexaMainState.h"
#include "app/ui/Bd3MenuStyle.h"
#include "datafiles/DataFileReading.h"
#include "datafiles/DataOpenHooks.h"
#include "datafiles/ExportSeqDataThread.h"
#include "datamodel/ColList.h"
#include "datamodel/DomainInfo.h"
#include "datamodel/InputSeqData.h"
#include "datamodel/OtuInfo.h"
#include "datamodel/SeqDataReports.h"
#include "datamodel/SeqExportOptions.h"
#include "explorers/SeqExplorerFiles.h"
#include "explorers/SeqGridModel.h"
#include "explorers/SiteHighlight.h"
#include "explorers/ui/BirdsEyeStrip.h"
#include "explorers/ui/ExplorerDialogs.h"
#include "explorers/ui/GeneDomainDlg.h"
#include "explorers/ui/SeqExportOptionsDlg.h"
#include "explorers/ui/SeqGridView.h"
#include "foundation/ErrorMessages.h"
#include "foundation/ExcelWrite.h"
#include "foundation/PleaseWait.h"
#include "foundation/ProgramFlags.h"
#include "foundation/RuntimeProgress.h"
#include "foundation/ThreadProgressRelay.h"
#include "foundation/UserQuestions.h"
#include "foundation/VexaVersion.h"
#include "foundation/VexaWindowInfo.h"

#include <QApplication>
#include <QColorDialog>
#include <QDir>
#include <QFileInfo>
#include <QFontDialog>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>
#include <tuple>

namespace {

// The fallback topic: HelpTopic returns it for context 0, for the window's own number and for
// numbers that have no topic.
const char *const HelpKeyword = "Sequence_Data_Explorer.htm";
constexpr int WindowHelpContext = 3500;

// The help numbers of the menus and commands.
const std::pair<const char *, int> ActionHelpContexts[] = {
    {"ActionExportData", 3501},
    {"ActionTranslate", 3502},
    {"ActionEditGenesDomains", 3503},
    {"ActionSelectCodeTable", 3504},
    {"ActionEditGroups", 3505},
    {"ActionQuit", 3506},
    {"ActionShowOnlySelected", 3507},
    {"ActionUseIdenticalSymbol", 3508},
    {"ActionColorCells", 3509},
    {"ActionSortSequences", 3510},
    {"DispSortBySeqNameItem", 3511},
    {"DispSortByGpItem", 3512},
    {"ByGpAndSeqNamesItem", 3513},
    {"AsperTaxaGroupOrganizerItem", 3514},
    {"ActionRestoreInputOrder", 3515},
    {"ActionDispTaxaNames", 3516},
    {"ActionDispGroupNames", 3517},
    {"ActionChangeFont", 3518},
    {"ActionHighlightConserved", 3519},
    {"ActionHighlightVariableSites", 3520},
    {"ActionHighlightParsimInfoSites", 3521},
    {"ActionHighlightSingletonSites", 3522},
    {"ActionHighlight0FoldDegenSites", 3523},
    {"ActionHighlight4FoldDegenSites", 3524},
    {"ActionHighlight2FoldDegenSites", 3525},
    {"ActionNucComposition", 3526},
    {"ActionDirectionalPairs", 3527},
    {"ActionUnidirectionalPairs", 3527},
    {"ActionCodonUsage", 3528},
    {"ActionAminoAcidComposition", 3529},
    {"ActionAllSelectedSites", 3530},
    {"ActionHighlightedSites", 3531},
    {"ActionMismatchDistribution", -1},
};
// These names are looked up among the menus, not the actions. ActionSortSequences therefore stands
// in both tables: there it numbers the action, here the submenu of the same name.
const std::pair<const char *, int> MenuHelpContexts[] = {
    {"DataMenu", 3532},
    {"DisplayMenu", 3533},
    {"HighlightSitesMenu", 3534},
    {"StatisticsMenu", 3535},
    {"StatNucPairFreqSubmenu", 3527},
    {"ActionSortSequences", 3510},
};

// A toolbar image: a short text on a rounded tile.
QIcon TileIcon(const QString &AText, const QColor &ATile)
{
    // The image has the icon size that CreateToolbar sets, so it is drawn unscaled. The half-pixel
    // offsets of the tile put its one-pixel outline on whole pixels: it runs from 1.5 to 20.5
    // across and from 1.5 to 18.5 down. Texts longer than two characters get the smaller font so
    // that they fit the tile.
    QPixmap image(22, 20);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(ATile.darker(140));
    p.setBrush(ATile);
    p.drawRoundedRect(QRectF(1.5, 1.5, 19, 17), 3, 3);
    QFont f = p.font();
    f.setBold(true);
    f.setPixelSize(AText.size() > 2 ? 8 : 11);
    p.setFont(f);
    p.setPen(Qt::black);
    p.drawText(image.rect(), Qt::AlignCenter, AText);
    return QIcon(image);
}

} // namespace

// The order of construction matters: the model takes the column list, the grid takes the model,
// and the strip takes the grid. The std::function members get their default dialogs here and can
// be replaced afterwards; the callers test most of them for being empty before use.
TV_SeqDataExplorer::TV_SeqDataExplorer(TD_InputSeqData &AData, TVS_SeqDataExplorer &AState,
                                       const QString &ACaption, QWidget *AParent)
    : QMainWindow(AParent), FData(AData), FState(AState)
{
    setObjectName(QStringLiteral("V_SeqDataExplorer"));
    setWindowTitle(ACaption.isEmpty()
                       ? WindowCaptionPrefix() + QStringLiteral(": Sequence Data Explorer (") +
                             QFileInfo(GetActiveDataFileName()).fileName() + QLatin1Char(')')
                       : ACaption);
    setProperty("helpContext", WindowHelpContext);
    setProperty("helpKeyword", QLatin1String(HelpKeyword));
    // The position of a caption is its meaning: the handler for hiding a column recognises Name as
    // item 0 and Group as item 1. Another order here would make it switch the wrong command.
    FColList = std::make_unique<TColList>(this);
    for (const char *caption : {"Name", "Group", "Species", "Population"})
        FColList->AddColumn(QLatin1String(caption), true);
    FModel = std::make_unique<TSeqGridModel>(FData, FState, *FColList);

    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    FGrid = new TSeqGridView(*FModel, central);
    FStrip = new TBirdsEyeStrip(*FGrid, central);
    FStrip->hide();
    layout->addWidget(FGrid, 1);
    layout->addWidget(FStrip);
    setCentralWidget(central);
    CreateSearchPanel();
    layout->insertWidget(0, FSearchPanel);

    // The question comes back until ParseHighlightPercent yields a number above zero, so a caller
    // that gets true has a usable percentage. Cancel is the other way out and returns false.
    AskPercent = [this](int &APercent) {
        while (true) {
            bool ok = false;
            const QString text = QInputDialog::getText(
                this, QStringLiteral("Coverage Percentage"), QStringLiteral("Percentage 1-100"),
                QLineEdit::Normal, QStringLiteral("100"), &ok);
            if (!ok)
                return false;
            if ((APercent = ParseHighlightPercent(text)) > 0)
                return true;
        }
    };
    AskExportOptions = [this](const SeqExplorerFiles::TSeqExportPagePresets &APresets,
                              QStringList &AReply) {
        return TSeqExportOptionsDlg::Ask(this, APresets, AReply);
    };
    AskViewExportResult = [this] {
        return QMessageBox::information(this, QStringLiteral("Data Exported Successfully"),
                                        QStringLiteral("Do you want to view the result?"),
                                        QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    };
    OpenFileInTextEditor = [](const QString &AFile) {
        if (DataOpenHooks().TextEditor)
            DataOpenHooks().TextEditor->OpenFileInTextEditor(AFile, 0, 0);
    };
    // The request is copied because the caller's is const and the caption and the proposed name
    // are filled in here. The leading :: calls the free function; without it the name would mean
    // this member. On cancel AFileName keeps its value.
    AskSaveFileName = [this](QString &AFileName, const TSaveFileRequest &ARequest) {
        TSaveFileRequest request = ARequest;
        request.Caption = QStringLiteral("Save As");
        request.Proposed = AFileName;
        const QString chosen = ::AskSaveFileName(this, request);
        if (chosen.isEmpty())
            return false;
        AFileName = chosen;
        return true;
    };
    OpenStringsInTextEditor = [](const QStringList &ALines, const QString &ATitle) {
        ShowStringsInTextEditor(ALines, ATitle);
    };
    OpenDocument = [](const QString &AFile) { OpenDocumentFile(AFile); };
    AskSessionFileName = [this](const QString &AOffered) {
        return AskDataSessionFileName(this, FSessionFolder, AOffered);
    };
    AskText = [this](const QString &ATitle, const QString &APrompt, QString &AText) {
        bool ok = false;
        AText = QInputDialog::getText(this, ATitle, APrompt, QLineEdit::Normal, QString(), &ok);
        return ok;
    };
    // The program's own help window, at the topic.
    OpenHelpTopic = [](const QString &ATopic) {
        if (!ShowContextHelp(ATopic))
            ShowWarningMessage(
                QStringLiteral("The help window of VEXA is not open, so help cannot be shown."));
    };

    // The actions come first because the menus and the toolbar fetch them by name. The status bar
    // comes before ConnectGrid, which installs the callback that writes to its panels.
    CreateActions();
    CreateMenus();
    CreateToolbar();
    CreateStatusBar();
    ConnectGrid();
    CreateGeneDomainCommands();
    if (!IsDeveloper)
        for (const char *name : {"ActionDispPopulationNames", "ActionExportSearchResults",
                                 "ActionMismatchDistribution", "ActionHomology"})
            Action(QLatin1String(name))->setVisible(false);
    // FInTray records that the opening was announced, so the destructor announces the closing for
    // exactly those windows.
    if (!IsPrototyper) {
        NotifyWindowOpened(this);
        FInTray = true;
    }
    // setChecked does not emit triggered, so no handler runs and the matching state field has to
    // be set by hand beside it.
    Action(QStringLiteral("ActionDispTaxaNames"))->setChecked(true);
    FState.DispTaxaNames = true;
    resize(900, 600);
}

TV_SeqDataExplorer::~TV_SeqDataExplorer()
{
    // Set before anything is torn down, so that a resize event arriving from now on returns before
    // it touches the strip or the grid.
    FIsDestroying = true;
    // A running export uses the data set and the lines: it ends first.
    delete FExportThread;
    FExportThread = nullptr;
    // The callback captures this window, while the state belongs to someone else. Left in place, a
    // later status text would call into a destroyed window.
    if (FState.OnStatusTextsChange)
        FState.OnStatusTextsChange = nullptr;
    // The tray learns of the closing whatever mode the program is in by now.
    if (FInTray)
        NotifyWindowClosed(this);
}

// Creates a command and files it under its object name, the key that Action() uses everywhere
// else. Shortcut and hint may be empty strings but not null, because their first character is
// read.
QAction *TV_SeqDataExplorer::AddAction(const char *AName, const char *ACaption,
                                       const char *AShortcut, bool ACheckable, const char *AHint)
{
    auto *action = new QAction(QString::fromLatin1(ACaption), this);
    action->setObjectName(QLatin1String(AName));
    if (*AShortcut)
        action->setShortcut(QKeySequence(QString::fromLatin1(AShortcut)));
    action->setCheckable(ACheckable);
    if (*AHint)
        action->setToolTip(QString::fromLatin1(AHint));
    // Adding the action to the window itself lets its shortcut work without a menu entry;
    // ActionShowFind with Ctrl+F is in none of the menus built by CreateMenus.
    addAction(action);
    FActions.insert(action->objectName(), action);
    return action;
}

// Turns a menu caption into plain text for the message by dropping the mnemonic mark and a
// trailing ellipsis: "&Delete Group Name" is shown as "Delete Group Name".
void TV_SeqDataExplorer::NotBuiltYet(const QString &ACaption)
{
    QString caption = ACaption;
    caption.remove(QLatin1Char('&'));
    if (caption.endsWith(QStringLiteral("...")))
        caption.chop(3);
    ShowMessage(QStringLiteral("\"%1\" is not part of this version of VEXA yet.").arg(caption));
}

void TV_SeqDataExplorer::ShowMessage(const QString &AText)
{
    MessageSink().ShowInformation(windowTitle(), AText);
}

void TV_SeqDataExplorer::CreateActions()
{
    // Connects a handler so that an EVexaError ends as a message, since an exception must not
    // travel out through Qt's event loop. It listens to triggered, which a click, a shortcut or
    // trigger() emits but setChecked does not. Code that sets a check itself must therefore also
    // update the state or call the handler.
    auto on = [this](QAction *AAction, auto AHandler) {
        connect(AAction, &QAction::triggered, this, [this, AHandler] {
            try {
                AHandler();
            } catch (const EVexaError &e) {
                ShowExceptionMessage(e);
            }
        });
        return AAction;
    };
    auto later = [this, on](QAction *AAction) {
        on(AAction, [this, AAction] { NotBuiltYet(AAction->text()); });
    };
    // Data
    on(AddAction("ActionSaveSession", "&Save Session...", "Ctrl+S", false,
                 "Save the current data to a VEXA session file"),
       [this] { ActionSaveSessionExecute(); });
    on(AddAction("ActionExportData", "&Export Data...", "Ctrl+Alt+S", false,
                 "Export the current data to a preferred format"),
       [this] { ActionExportDataExecute(); });
    on(AddAction("ActionExportSearchResults", "E&xport Search Results", "", false,
                 "Export search results"),
       [this] { ActionExportSearchResultsExecute(); });
    on(AddAction("ActionTranslate", "&Translate Sequences", "T", true, "Translate Sequences"),
       [this] { ActionTranslateExecute(); });
    on(AddAction("ActionSelectCodeTable", "Se&lect Code Table...", "", false,
                 "Select the genetic code table to use for translation"),
       [this] { ActionSelectCodeTableExecute(); });
    on(AddAction("ActionEditGenesDomains", "Select && Edit Genes/&Domains...", "", false,
                 "Edit/Select genes and domains"),
       [this] { ActionEditGenesDomainsExecute(); });
    on(AddAction("ActionEditGroups", "Select && Edit Taxa/&Groups...", "", false,
                 "Edit/Select taxa groups"),
       [this] {
           if (!EditTaxaGroups) {
               NotBuiltYet(Action(QStringLiteral("ActionEditGroups"))->text());
               return;
           }
           if (!EditTaxaGroups())
               return;
           // The flag is cleared after ApplyDataInfoChanges, because that method tests the same
           // flag to decide whether the taxa have to be applied. Clearing it first would leave the
           // grid with the old names and groups.
           if (FData.OtuInfos && FData.OtuInfos->IsDirty) {
               ApplyDataInfoChanges();
               FData.OtuInfos->IsDirty = false;
           }
       });
    on(AddAction("ActionQuit", "&Quit Data Explorer", "Alt+F4"), [this] { close(); });
    // Display
    on(AddAction("ActionShowOnlySelected", "&Show Only Selected Sequences", "", true),
       [this] { ActionShowOnlySelectedExecute(); });
    on(AddAction("ActionUseIdenticalSymbol", "Use &Identical Symbol", "Ctrl+I", true,
                 "Use identical symbol"),
       [this] {
           // Qt flips a checkable action before it emits triggered, so isChecked already gives the
           // new state here and in the other switch handlers.
           FState.UseIdenticalSymbol =
               Action(QStringLiteral("ActionUseIdenticalSymbol"))->isChecked();
           RedrawGrid();
       });
    on(AddAction("ActionColorCells", "&Color Cells", "", true), [this] {
        FState.ColorCells = Action(QStringLiteral("ActionColorCells"))->isChecked();
        RedrawGrid();
    });
    on(AddAction("ActionSelectHighlightColor", "S&elect Highlight Color..."),
       [this] { ActionSelectHighlightColorExecute(); });
    // This command has no handler of its own. The four orders below do the work, and CreateMenus
    // gathers them in a submenu that carries the same object name.
    AddAction("ActionSortSequences", "S&ort Sequences");
    for (const auto &[name, caption] :
         {std::pair{"DispSortBySeqNameItem", "By Sequence &Names"},
          std::pair{"DispSortByGpItem", "By &Group Names"},
          std::pair{"ByGpAndSeqNamesItem", "By Group &And Sequence Names"},
          std::pair{"AsperTaxaGroupOrganizerItem", "As Per &Taxa/Group Organizer"}}) {
        QAction *item = AddAction(name, caption, "", true);
        // The item is captured so that one handler can serve the four orders;
        // ActionSortSequencesExecute tells them apart by object name.
        on(item, [this, item] { ActionSortSequencesExecute(item); });
    }
    on(AddAction("ActionRestoreInputOrder", "&Restore Input Order"), [this] {
        if (FData.OtuInfos)
            FData.OtuInfos->SortById();
        ReorderRows();
    });
    on(AddAction("ActionDispTaxaNames", "Show Sequence &Names", "", true),
       [this] { ToggleNameColumn("ActionDispTaxaNames", &TVS_SeqDataExplorer::DispTaxaNames); });
    on(AddAction("ActionDispGroupNames", "Show &Group Names", "", true),
       [this] { ToggleNameColumn("ActionDispGroupNames", &TVS_SeqDataExplorer::DispGroupNames); });
    on(AddAction("ActionDispSpeciesNames", "Show Sp&ecies Names", "", true), [this] {
        ToggleNameColumn("ActionDispSpeciesNames", &TVS_SeqDataExplorer::DispSpeciesNames);
    });
    on(AddAction("ActionDispPopulationNames", "Show &Population Names", "", true), [this] {
        ToggleNameColumn("ActionDispPopulationNames", &TVS_SeqDataExplorer::DispPopulationNames);
    });
    on(AddAction("ActionDispBirdsEyeView", "Show Summary &View", "", true,
                 "Toggle the display of the bird's eye view"),
       [this] { ActionDispBirdsEyeViewExecute(); });
    on(AddAction("ActionChangeFont", "&Change Font"), [this] { ActionChangeFontExecute(); });
    // Search
    AddAction("ActionFindSeqName", "Find &Sequence Name", "", false, "Find sequence by name");
    AddAction("ActionFindNextSeq", "Find &Next Name", "", false, "Find the next sequence");
    AddAction("ActionFindPrevSeq", "Find &Previous Name", "", false, "Find previous sequence");
    AddAction("ActionFindMotif", "Find &Motif", "", false, "Search for a motif");
    AddAction("ActionFindNextMotif", "Find Next M&otif", "", false, "Find next motif");
    AddAction("ActionFindPrevMotif", "Find Previous Mo&tif", "", false, "Find the next motif");
    AddAction("ActionHideMotifSearchResults", "&Hide Motif Search Results", "", false,
              "Hide the motif search results");
    AddAction("ActionShowFind", "Find", "Ctrl+F");
    AddAction("ActionFindNext", "Find &Next");
    AddAction("ActionFindPrevious", "Find &Previous");
    // Comes after the search commands are added, since they have to be in the action table before
    // they can be connected.
    ConnectSearchActions();
    // Groups
    on(AddAction("ActionAddEditGroup", "Add/Edit Group Name", "", false, "Add a new group name"),
       [this] { ActionAddGroupExecute(); });
    later(AddAction("ActionDeleteGroup", "&Delete Group Name", "", false,
                    "Delete the selected group"));
    on(AddAction("ActionAddSpecies", "Add New Species"),
       [this] { ActionAddSpeciesOrPopulation(1); });
    on(AddAction("ActionAddPopulation", "Add New Population"),
       [this] { ActionAddSpeciesOrPopulation(2); });
    // Highlight
    for (int i = 0; i < HighlightKindCount; ++i) {
        // The handler below keeps a reference to the kind and not a copy, so the entries returned
        // by HighlightKindAt have to live as long as the window.
        const THighlightKind &kind = HighlightKindAt(i);
        QAction *action = AddAction(kind.ActionName, kind.Caption, kind.Shortcut, true, kind.Hint);
        on(action, [this, &kind] { RunHighlightAction(kind); });
    }
    // Statistics
    int statsCount = 0;
    const SeqExplorerFiles::TStatsAction *stats = SeqExplorerFiles::StatsActions(statsCount);
    for (int k = 0; k < statsCount; ++k) {
        const QString name = QLatin1String(stats[k].Name);
        on(AddAction(stats[k].Name, stats[k].Caption, "", false, stats[k].Hint),
           [this, name] { RunStatisticsAction(name); });
    }
    // Both commands lead to the same message. The constructor hides them unless the program runs
    // in developer mode.
    for (const auto &[name, caption, hint] :
         {std::tuple{"ActionHomology", "Percent &Homology", "Calculate percentage of homology"},
          std::tuple{"ActionMismatchDistribution", "&Mismatch Distribution",
                     "Calculate mismatch distribution"}})
        on(AddAction(name, caption, "", false, hint),
           [this] { ShowMessage(QStringLiteral("not yet implemented")); });
    for (const auto &[name, caption, hint] :
         {std::tuple{"ActionStatDispInXls", "Display Results in Spreadsheet (.&xlsx 2007+)",
                     "Display exported results in the MS Excel (2007+) format"},
          std::tuple{"ActionStatDispInXl", "Display Results in Spreadsheet (.x&ls all versions)",
                     "Display calculated statistics in the default spreadsheet application"},
          std::tuple{"ActionStatDispInOds",
                     "Display Results in Spreadsheet (.ods Libre/Open Office)",
                     "Display results in the Open Document format"},
          std::tuple{"ActionStatDispInCsv", "Display Results as &CSV (comma separated values)",
                     "Display calculated statistics as a CSV file"},
          std::tuple{"ActionStatDispInText", "Display Results in &Text Editor",
                     "Display calculated statistics in the text editor"}}) {
        const QString action = QLatin1String(name);
        on(AddAction(name, caption, "", true, hint),
           [this, action] { SetStatsOutputForm(action); });
    }
    // Text is the form chosen at the start. The call has to follow the loop above because it looks
    // up all five form actions by name.
    SetStatsOutputForm(QStringLiteral("ActionStatDispInText"));
    // This command and the next work as a pair of radio buttons. Both checks are set explicitly
    // because a click on the item that is already checked would have cleared it, leaving neither
    // choice active.
    on(AddAction("ActionAllSelectedSites", "&Use All Selected Sites", "", true), [this] {
        Action(QStringLiteral("ActionAllSelectedSites"))->setChecked(true);
        Action(QStringLiteral("ActionHighlightedSites"))->setChecked(false);
        FState.StatsUseAllSites = true;
        FState.StatsUseHighlightedSites = false;
    });
    on(AddAction("ActionHighlightedSites", "Use Only &Highlighted Sites", "", true), [this] {
        Action(QStringLiteral("ActionAllSelectedSites"))->setChecked(false);
        Action(QStringLiteral("ActionHighlightedSites"))->setChecked(true);
        FState.StatsUseAllSites = false;
        FState.StatsUseHighlightedSites = true;
    });
    Action(QStringLiteral("ActionAllSelectedSites"))->setChecked(true);
    // Help
    on(AddAction("ShowHelpAction", "&Contents", "Ctrl+H"),
       [this] { OpenHelpTopic(QLatin1String(HelpKeyword)); });
}

void TV_SeqDataExplorer::CreateMenus()
{
    QMenuBar *bar = menuBar();
    // Adds one menu to the bar, with an empty string standing for a separator. The menu is filed
    // by name for SetHelpContexts, and the event filter lets F1 work while it is open, when the
    // key goes to the menu and not to the window. The actions named must exist already.
    auto menu = [this, bar](const char *AName, const char *ACaption,
                            std::initializer_list<const char *> AItems) {
        QMenu *m = bar->addMenu(QString::fromLatin1(ACaption));
        m->setObjectName(QLatin1String(AName));
        FMenus.insert(m->objectName(), m);
        m->installEventFilter(this);
        for (const char *item : AItems) {
            if (!*item)
                m->addSeparator();
            else
                m->addAction(Action(QLatin1String(item)));
        }
        return m;
    };
    menu("DataMenu", "&Data",
         {"ActionSaveSession", "ActionExportData", "ActionExportSearchResults", "",
          "ActionTranslate", "ActionSelectCodeTable", "", "ActionEditGenesDomains",
          "ActionEditGroups", "", "ActionQuit"});
    QMenu *display = menu("DisplayMenu", "D&isplay",
                          {"ActionShowOnlySelected", "ActionUseIdenticalSymbol", "ActionColorCells",
                           "ActionSelectHighlightColor"});
    // The helper above adds to the menu bar, so a submenu repeats its steps by hand: the object
    // name, the event filter and the entry in FMenus. Without them the submenu would get no help
    // number and would not answer F1.
    QMenu *sort = display->addMenu(QStringLiteral("S&ort Sequences"));
    sort->setObjectName(QStringLiteral("ActionSortSequences"));
    sort->installEventFilter(this);
    FMenus.insert(sort->objectName(), sort);
    for (const char *item : {"DispSortBySeqNameItem", "DispSortByGpItem", "ByGpAndSeqNamesItem",
                             "AsperTaxaGroupOrganizerItem"})
        sort->addAction(Action(QLatin1String(item)));
    display->addAction(Action(QStringLiteral("ActionRestoreInputOrder")));
    display->addSeparator();
    for (const char *item :
         {"ActionDispTaxaNames", "ActionDispGroupNames", "ActionDispSpeciesNames",
          "ActionDispPopulationNames", "ActionDispBirdsEyeView", "", "ActionChangeFont"}) {
        if (*item)
            display->addAction(Action(QLatin1String(item)));
        else
            display->addSeparator();
    }
    menu("SearchMenu", "&Search",
         {"ActionFindSeqName", "ActionFindNextSeq", "ActionFindPrevSeq", "", "ActionFindMotif",
          "ActionFindNextMotif", "ActionFindPrevMotif", "ActionHideMotifSearchResults"});
    menu("GroupsMenu", "&Groups", {"ActionAddEditGroup", "ActionDeleteGroup"});
    menu("HighlightSitesMenu", "&Highlight",
         {"ActionHighlightConserved", "ActionHighlightVariableSites",
          "ActionHighlightParsimInfoSites", "ActionHighlightSingletonSites", "",
          "ActionHighlight0FoldDegenSites", "ActionHighlight2FoldDegenSites",
          "ActionHighlight4FoldDegenSites", "", "ActionCoverage", "ActionCpG"});
    QMenu *statistics =
        menu("StatisticsMenu", "St&atistics", {"ActionHomology", "ActionNucComposition"});
    QMenu *pairs = statistics->addMenu(QStringLiteral("Nucleotide &Pair Frequencies"));
    pairs->setObjectName(QStringLiteral("StatNucPairFreqSubmenu"));
    pairs->installEventFilter(this);
    FMenus.insert(pairs->objectName(), pairs);
    pairs->addAction(Action(QStringLiteral("ActionDirectionalPairs")));
    pairs->addAction(Action(QStringLiteral("ActionUnidirectionalPairs")));
    for (const char *item :
         {"ActionCodonUsage", "", "ActionAminoAcidComposition", "ActionMismatchDistribution", "",
          "ActionAllSelectedSites", "ActionHighlightedSites", "", "ActionStatDispInXls",
          "ActionStatDispInXl", "ActionStatDispInOds", "ActionStatDispInCsv",
          "ActionStatDispInText"}) {
        if (*item)
            statistics->addAction(Action(QLatin1String(item)));
        else
            statistics->addSeparator();
    }
    menu("HelpMenu", "&Help", {"ShowHelpAction"});
    ApplyMenuStyle(bar);
}

// Finds a button by the object name that CreateToolbar gave it, which is the action's name unless
// a separate one was passed. Returns null for an unknown name.
QToolButton *TV_SeqDataExplorer::ToolButton(const QString &AName) const
{
    return FToolbar->findChild<QToolButton *>(AName);
}

void TV_SeqDataExplorer::CreateToolbar()
{
    FToolbar = addToolBar(QStringLiteral("MainToolbar"));
    FToolbar->setObjectName(QStringLiteral("MainToolbar"));
    FToolbar->setMovable(false);
    FToolbar->setIconSize(QSize(22, 20));
    // Puts a command on the toolbar. The tile is set on the action itself, and only if it has no
    // icon yet, because the button shows the icon of its action. An empty AName means that the
    // button takes the action's name.
    auto button = [this](const char *AAction, const QString &AText, const QColor &ATile,
                         const char *AName = "") {
        QAction *action = Action(QLatin1String(AAction));
        if (action->icon().isNull())
            action->setIcon(TileIcon(AText, ATile));
        FToolbar->addAction(action);
        auto *b = qobject_cast<QToolButton *>(FToolbar->widgetForAction(action));
        if (b)
            b->setObjectName(QLatin1String(*AName ? AName : AAction));
        return b;
    };
    const QColor exportTile(0xC8, 0xDC, 0xF0);
    button("ActionExportData", QStringLiteral("Ex"), exportTile);
    FToolbar->addSeparator();
    // Three shortcuts to the export command. They differ in the format entry handed to
    // ActionExportDataExecute, which puts it into the presets of the options page.
    const struct
    {
        const char *Name, *Text, *Format;
    } presets[] = {{"ExportVexaTBtn", "Vx", SeqExplorerFiles::NativeFormatEntry},
                   {"ExportXLTBtn", "Xl", SeqExplorerFiles::XlsxFormatEntry},
                   {"ExportCSVTBtn", "Cs", SeqExplorerFiles::CsvFormatEntry}};
    for (const auto &preset : presets) {
        auto *b = new QToolButton(FToolbar);
        b->setObjectName(QLatin1String(preset.Name));
        b->setIcon(TileIcon(QLatin1String(preset.Text), exportTile));
        b->setToolTip(QStringLiteral("Export the current data to a preferred format"));
        const QString format = QLatin1String(preset.Format);
        connect(b, &QToolButton::clicked, this,
                [this, format] { ActionExportDataExecute(format); });
        FToolbar->addWidget(b);
    }
    FToolbar->addSeparator();
    button("ActionEditGroups", QStringLiteral("TG"), QColor(0xF0, 0xE0, 0xC0));
    button("ActionEditGenesDomains", QStringLiteral("GD"), QColor(0xF0, 0xE0, 0xC0));
    FToolbar->addSeparator();
    button("ActionUseIdenticalSymbol", QStringLiteral("."), QColor(0xE8, 0xE8, 0xE8));
    button("ActionTranslate", QStringLiteral("TT"), QColor(0xD8, 0xF0, 0xD0));
    const QColor highlightTile(0xFF, 0xF2, 0x90);
    // The texts follow the order of the first seven highlight kinds, so text i labels kind i.
    // HighlightSitesClick and UpdateHighlightButtons count on the same seven; a kind inserted
    // among them needs a change in all three places.
    const char *const texts[] = {"C", "V", "Pi", "S", "0", "2", "4"};
    for (int i = 0; i < 7; ++i)
        button(HighlightKindAt(i).ActionName, QLatin1String(texts[i]), highlightTile,
               HighlightKindAt(i).ButtonName);
    FSpecialMenu = new QMenu(QStringLiteral("Special"), this);
    FSpecialMenu->setObjectName(QStringLiteral("SpecialMenu"));
    FSpecialMenu->addAction(Action(QStringLiteral("ActionCoverage")));
    FSpecialMenu->addAction(Action(QStringLiteral("ActionCpG")));
    ApplyMenuStyle(FSpecialMenu);
    FSpecialButton = new QToolButton(FToolbar);
    FSpecialButton->setObjectName(QStringLiteral("SpecialButton"));
    FSpecialButton->setText(QStringLiteral("Special"));
    FSpecialButton->setToolTip(QStringLiteral("Special highlights"));
    // Checkable so that the button can show an active special highlight. A click opens the menu at
    // once, and it is HighlightSitesClick that sets and clears the check.
    FSpecialButton->setCheckable(true);
    FSpecialButton->setPopupMode(QToolButton::InstantPopup);
    FSpecialButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
    FSpecialButton->setMenu(FSpecialMenu);
    FToolbar->addWidget(FSpecialButton);
    FToolbar->addSeparator();
    FToolbar->addSeparator();
    button("ActionFindSeqName", QStringLiteral("N?"), QColor(0xE0, 0xD8, 0xF0));
    button("ActionFindMotif", QStringLiteral("M?"), QColor(0xE0, 0xD8, 0xF0));
}

void TV_SeqDataExplorer::CreateStatusBar()
{
    QStatusBar *bar = statusBar();
    bar->setObjectName(QStringLiteral("StatusBar"));
    const int widths[3] = {150, 200, 50};
    for (int i = 0; i < 3; ++i) {
        FStatusPanels[i] = new QLabel(bar);
        FStatusPanels[i]->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        FStatusPanels[i]->setMinimumWidth(widths[i]);
        FStatusPanels[i]->setFrameShape(QFrame::StyledPanel);
        // The widths above are minimums. Stretch 1 gives the spare width to the third panel, while
        // the first two keep to what their texts need.
        bar->addWidget(FStatusPanels[i], i == 2 ? 1 : 0);
    }
    FStatusPanels[1]->setText(QStringLiteral("Highlighted:"));
}

QString TV_SeqDataExplorer::StatusPanelText(int AIndex) const
{
    // An index outside 0 to 2 gives an empty text and does not reach the array.
    return AIndex >= 0 && AIndex < 3 ? FStatusPanels[AIndex]->text() : QString();
}

void TV_SeqDataExplorer::RefreshStatusBar()
{
    // Panels beyond the end of the list are blanked, so a shorter list leaves no old text behind.
    const QStringList &lines = FState.StatusTexts();
    for (int i = 0; i < 3; ++i)
        FStatusPanels[i]->setText(i < lines.size() ? lines[i] : QString());
}

void TV_SeqDataExplorer::ConnectGrid()
{
    FGrid->OnTopLeftChanged = [this] { FStrip->update(); };
    FGrid->OnClick = [this] {
        FSpecialMenu->hide();
        if (FStrip->isVisible())
            FStrip->update();
    };
    // A mere cursor move counts as a layout change. By itself this reports nothing:
    // ApplyDataInfoChanges passes the flag to the main window when the data have changed as well.
    FGrid->OnCellSelected = [this](int, int) {
        UpdateDiagnoseButtonCaption();
        LayoutChanged = true;
        FStrip->update();
    };
    FGrid->OnLayoutChanged = [this] { LayoutChanged = true; };
    FGrid->OnTaxaChanged = [this] { ApplyDataInfoChanges(); };
    FGrid->OnMessage = [this](const QString &AText) { ShowMessage(AText); };
    FGrid->OnHideColumn = [this](int ACol) {
        // ACol counts the visible columns and so does not say which column is meant. The column is
        // identified by comparing its object with items 0 and 1 of the list.
        const TCol *col = FColList->GetVisibleItem(ACol);
        const int field = col == FColList->GetItem(0) ? 0 : col == FColList->GetItem(1) ? 1 : -1;
        const QString name = field == 0   ? QStringLiteral("Sequence Names")
                             : field == 1 ? QStringLiteral("Group Names")
                                          : QString();
        if (UserQuestions().AskYesNo(QStringLiteral("Hide column ") + name + QLatin1Char('?')) !=
            TQuestionAnswer::Yes)
            return;
        if (field == 0 || field == 1) {
            QAction *action = Action(field == 0 ? QStringLiteral("ActionDispTaxaNames")
                                                : QStringLiteral("ActionDispGroupNames"));
            // trigger() does what a click in the menu does: it clears the check and runs
            // ToggleNameColumn, so the check, the state field and the grid stay in agreement.
            action->trigger();
        }
    };
    FGrid->OnSiteCellMenu = [this](const QPoint &AGlobal, int ACol, int) {
        // The name columns stand to the left of the sites, so taking them off gives a 0-based
        // site: with two name columns shown, grid column 5 is site 3.
        AddEditGeneDomainsPopup(ACol - FModel->VisibleNameColumns());
        FSitePopup->popup(AGlobal);
    };
    FGrid->OnNameCellMenu = [this](const QPoint &AGlobal, int ACol, int ARow) {
        if (QMenu *popup = NamePopup(ACol, ARow))
            popup->popup(AGlobal);
    };
    FState.OnStatusTextsChange = [this] { RefreshStatusBar(); };
}

// Sets the opening view. The checks are set without running handlers, so for a fresh view the
// state fields are written to match them. With AFromSession true those fields keep what was
// loaded, and the checks alone get the defaults.
void TV_SeqDataExplorer::Initialize(bool AFromSession)
{
    Action(QStringLiteral("ActionShowOnlySelected"))->setChecked(false);
    Action(QStringLiteral("ActionDispTaxaNames"))->setChecked(true);
    Action(QStringLiteral("ActionDispGroupNames"))->setChecked(true);
    Action(QStringLiteral("ActionUseIdenticalSymbol"))->setChecked(true);
    // A saved state is compared with these checks and applied afterwards.
    if (!AFromSession) {
        FState.ShowOnlySelected = false;
        FState.DispTaxaNames = FState.DispGroupNames = FState.UseIdenticalSymbol = true;
    }
    // The list of displayed taxa has to exist before the grid is measured and the cursor is
    // placed.
    if (!FData.DispTaxaList)
        FData.UpdateDispTaxaList();
    SetHelpContexts();
    UpdateGridMetrics();
    // The column just after the name columns holds the first site. The name columns must have been
    // laid out by UpdateGridMetrics before, or their number would be out of date here.
    FGrid->SetCurrentCell(FModel->VisibleNameColumns(), 1);
    // The grid is not laid out yet, so bringing the first site into view
    // scrolled the group column away; a fresh view starts at the top left.
    FGrid->SetLeftCol(1);
    FGrid->SetTopRow(1);
    FGeneDomainDlg->Initialize();
}

void TV_SeqDataExplorer::SetHelpContexts()
{
    setProperty("helpContext", WindowHelpContext);
    setProperty("helpKeyword", QLatin1String(HelpKeyword));
    for (const auto &[name, context] : ActionHelpContexts)
        if (QAction *action = Action(QLatin1String(name)))
            action->setProperty("helpContext", context);
    for (const auto &[name, context] : MenuHelpContexts)
        if (QMenu *menu = Menu(QLatin1String(name))) {
            menu->setProperty("helpContext", context);
            // The number also goes on the entry that opens the menu. When a submenu is merely
            // pointed at, the active action of its parent is this entry, and eventFilter reads the
            // number from there.
            menu->menuAction()->setProperty("helpContext", context);
        }
}

// Maps a help number to a topic. Callers always get a topic, since an unknown number falls back to
// the one for the whole window.
QString TV_SeqDataExplorer::HelpTopic(int AHelpContext)
{
    if (AHelpContext == WindowHelpContext || AHelpContext == 0)
        return QLatin1String(HelpKeyword);
    const QString topic = MapHelpContextToTopic(AHelpContext).trimmed();
    return topic.isEmpty() ? QLatin1String(HelpKeyword) : topic;
}

void TV_SeqDataExplorer::FormHelp(int AHelpContext)
{
    if (OpenHelpTopic)
        OpenHelpTopic(HelpTopic(AHelpContext));
}

// Handles F1 in an open menu. The number comes from the highlighted item, or from the menu itself
// when none is highlighted. On Translate Sequences it is 3502; on Show Species Names, which has no
// number, the window's 3500 is used. Returning true keeps the key from the menu.
bool TV_SeqDataExplorer::eventFilter(QObject *AWatched, QEvent *AEvent)
{
    if (AEvent->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent *>(AEvent)->key() == Qt::Key_F1) {
        if (auto *menu = qobject_cast<QMenu *>(AWatched)) {
            const QAction *active = menu->activeAction();
            const QVariant context =
                active ? active->property("helpContext") : menu->property("helpContext");
            FormHelp(context.isValid() ? context.toInt() : WindowHelpContext);
            return true;
        }
    }
    return QMainWindow::eventFilter(AWatched, AEvent);
}

void TV_SeqDataExplorer::keyPressEvent(QKeyEvent *AEvent)
{
    if (AEvent->key() == Qt::Key_F1) {
        FormHelp(WindowHelpContext);
        return;
    }
    QMainWindow::keyPressEvent(AEvent);
}

// Measures the cells anew from the grid's font. It has to run after a change of font or taxa, and
// it does nothing while there are no taxa. The model gets the text width as a function, so it
// needs no font of its own.
void TV_SeqDataExplorer::UpdateGridMetrics()
{
    if (!FData.OtuInfos)
        return;
    const QFontMetrics metrics(FGrid->font());
    const TGridMetrics m = FModel->Metrics(
        [&metrics](const QString &AText) { return metrics.horizontalAdvance(AText); },
        metrics.height());
    // Set before the name columns are laid out, because LayoutNameColumns reads the default column
    // width back from the grid.
    FGrid->SetMetrics(m.DefaultColWidth, m.DefaultRowHeight);
    LayoutNameColumns();
}

void TV_SeqDataExplorer::LayoutNameColumns()
{
    // Guards against re-entry: a layout that is started while one is running returns at once.
    if (FInLayout)
        return;
    FInLayout = true;
    // Remembered to move the cursor along with its site. With two name columns and the cursor in
    // grid column 5, the site is 3; if one name column goes, the cursor moves by 1 - 2 = -1 to
    // column 4, which is still site 3.
    const int before = FModel->VisibleNameColumns();
    const QFontMetrics metrics(FGrid->font());
    FModel->LayoutNameColumns(
        [&metrics](const QString &AText) { return metrics.horizontalAdvance(AText); }, 13,
        FGrid->DefaultColWidth(), int(0.75 * width()));
    FState.NameColWidth = FModel->TaxaNameWidth;
    FInLayout = false;
    // The cursor stays on its site when name columns come or go.
    if (FGrid->CurrentCol() >= 0)
        FModel->FocusCol += FModel->VisibleNameColumns() - before;
    SyncColumns();
}

// Brings scroll bars, cursor and picture in line with the present rows and columns. The cursor is
// pushed right if it would fall on a name column; a negative column means there is no current
// cell, and it is left so.
void TV_SeqDataExplorer::SyncColumns()
{
    FGrid->UpdateScrollBars();
    if (FGrid->CurrentCol() >= 0)
        FGrid->SetCurrentCell(std::max(FGrid->CurrentCol(), FModel->VisibleNameColumns()),
                              FGrid->CurrentRow());
    FGrid->viewport()->update();
}

// Copies the check of a command into its state field and lays the name columns out again. The
// check must be set before the call, which a click does by itself and showEvent does by hand.
void TV_SeqDataExplorer::ToggleNameColumn(const char *AAction, bool TVS_SeqDataExplorer::*AField)
{
    FState.*AField = Action(QLatin1String(AAction))->isChecked();
    LayoutNameColumns();
    LayoutChanged = true;
}

// Follows every change in the order or choice of the displayed taxa. The display list is rebuilt
// first because both the first sequence and the row count tested below depend on it.
void TV_SeqDataExplorer::ReorderRows()
{
    FData.UpdateDispTaxaList();
    FData.FirstSeq = FData.GetDispTaxaSequence(0);
    // Rows are counted from 1, so a selection ending at TaxaCount is still valid. If 10 taxa
    // remain and the selection ended at row 12, the selection is dropped and not trimmed.
    if (FModel->SelLast > FModel->TaxaCount())
        FModel->SelFirst = FModel->SelLast = -1;
    SyncColumns();
    LayoutChanged = true;
}

void TV_SeqDataExplorer::ActionShowOnlySelectedExecute()
{
    FState.ShowOnlySelected = Action(QStringLiteral("ActionShowOnlySelected"))->isChecked();
    ReorderRows();
}

// The four orders exclude each other, so all checks are cleared and the chosen one is set at the
// end. That also keeps an item checked when it is clicked twice, and the sort is then applied
// again. A name that matches none of the first three means the organizer's order.
void TV_SeqDataExplorer::ActionSortSequencesExecute(QAction *AItem)
{
    const char *const items[] = {"DispSortBySeqNameItem", "DispSortByGpItem", "ByGpAndSeqNamesItem",
                                 "AsperTaxaGroupOrganizerItem"};
    for (const char *item : items)
        Action(QLatin1String(item))->setChecked(false);
    if (FData.OtuInfos) {
        TAllOtuInfo &taxa = *FData.OtuInfos;
        const QString name = AItem->objectName();
        if (name == QLatin1String(items[0]))
            taxa.SortByNameAsc();
        else if (name == QLatin1String(items[1]))
            taxa.SortByGroupNameAsc();
        else if (name == QLatin1String(items[2]))
            taxa.SortByGroupAndName();
        else
            taxa.SortByDisplayOrder();
    }
    AItem->setChecked(true);
    ReorderRows();
}

void TV_SeqDataExplorer::ActionDispBirdsEyeViewExecute()
{
    FState.DispBirdsEyeView = Action(QStringLiteral("ActionDispBirdsEyeView"))->isChecked();
    FStrip->setVisible(FState.DispBirdsEyeView);
    if (FState.DispBirdsEyeView)
        FStrip->Relayout(FData.DomainMarks.get());
}

void TV_SeqDataExplorer::ActionSelectHighlightColorExecute()
{
    // The colour word holds red in the lowest byte, then green, then blue. Red 255, green 200 and
    // blue 0 give 255 + 200 * 256 = 51455. The packing further down must use the same order, or
    // the dialog would open with red and blue exchanged.
    const TColorWord word = FState.HighlightColor;
    const QColor initial(int(word & 0xFF), int((word >> 8) & 0xFF), int((word >> 16) & 0xFF));
    const QColor chosen = QColorDialog::getColor(initial, this);
    if (!chosen.isValid())
        return;
    FState.HighlightColor = TColorWord(chosen.red()) | TColorWord(chosen.green()) << 8 |
                            TColorWord(chosen.blue()) << 16;
    // The colour shows on highlighted sites, so without an active highlight there is nothing to
    // repaint.
    if (FState.HighlightBit != 0)
        RedrawGrid();
    FGrid->setFocus();
}

void TV_SeqDataExplorer::ActionChangeFontExecute()
{
    bool ok = false;
    const QFont font = QFontDialog::getFont(&ok, FGrid->font(), this);
    if (!ok)
        return;
    // The font is kept as text in the view state and applied from that text, so a choice made here
    // and a stored description take the same path.
    FState.FontDescription = font.toString();
    ApplyGridFont(FState.FontDescription);
}

// A description that Qt cannot read leaves the grid as it is. A new font changes the width of
// names and cells, so everything is measured again after it is set.
void TV_SeqDataExplorer::ApplyGridFont(const QString &AFontDescription)
{
    QFont font = FGrid->font();
    if (!font.fromString(AFontDescription))
        return;
    FGrid->setFont(font);
    UpdateGridMetrics();
}

// Returns true once the session is written. A cancelled question and a failed save both return
// false.
bool TV_SeqDataExplorer::ActionSaveSessionExecute()
{
    const QString dataFile = QFileInfo(GetActiveDataFileName()).fileName();
    // Offers the data file's name with the session extension. completeBaseName cuts at the last
    // dot, so "crab.v2.fas" becomes "crab.v2.vdsx". With no data file the offer is empty.
    const QString offered = dataFile.trimmed().isEmpty()
                                ? QString()
                                : QFileInfo(dataFile).completeBaseName() + QStringLiteral(".vdsx");
    QString file = AskSessionFileName ? AskSessionFileName(offered) : QString();
    if (file.isEmpty())
        return false;
    file = SeqExplorerFiles::WithSessionExtension(file);
    FSessionFolder = QFileInfo(file).absolutePath();
    // The cursor belongs to the grid. It is copied into the view state before the save, so that
    // the state is current when SaveSession runs.
    FState.CurCol = FGrid->CurrentCol();
    FState.CurRow = FGrid->CurrentRow();
    TPleaseWait wait(this);
    wait.SetCaption(QStringLiteral("Saving Sequence Data Session File"));
    wait.SetAction(QStringLiteral("Please Wait .... "));
    wait.Show();
    // A failed save leaves before the change flags are cleared, so the main window still counts
    // the changes as unsaved.
    if (!FData.SaveSession(file, GetActiveDataTitle(), QString()))
        return false;
    // The session holds the changes: closing the data need not offer them again.
    if (auto *main = dynamic_cast<TVexaMainState *>(DataOpenHooks().MainWindow))
        main->SetExplorerChangeFlags(false, false);
    return true;
}

// The whole data shown (used taxa in display order, the sites of the view)
// as the export options say; the file is replaced only once it is complete.
void TV_SeqDataExplorer::ActionExportDataExecute(const QString &APresetFormat)
{
    SeqExplorerFiles::TSeqExportPagePresets presets;
    QStringList reply;
    try {
        presets.Title = GetActiveDataTitle();
        if (auto *main = dynamic_cast<TVexaMainState *>(DataOpenHooks().MainWindow))
            presets.Description = main->DataDescription();
        // A translated view shows amino acids, so the data count as nucleotides only while they
        // are not translated. The choice of codon bases needs coding data in addition.
        presets.IsNucData = FData.IsNuc && !FData.IsTranslatedView();
        presets.ChooseBases = presets.IsNucData && FData.IsCoding;
        presets.HasHighlightedSites = FState.HighlightBit != 0;
        presets.Format = APresetFormat;
        // The options page answers later; without the browser the dialog asks at once.
        if (IHtmlOptionsPages *pages = HtmlOptionsPages()) {
            // This path ends before anything is exported: the reply arrives later in
            // ProcessExportOptions, which therefore has its own error handling. The dialog path
            // below waits for its answer and then calls the same method.
            pages->OpenOptionsPage(
                SeqExplorerFiles::SeqExportPageRequest(presets), this,
                [this](const QStringList &AReply) { ProcessExportOptions(AReply); });
            return;
        }
        if (!AskExportOptions || !AskExportOptions(presets, reply))
            return;
    } catch (const std::exception &E) {
        ShowMessage(QStringLiteral("Oh no! An error has occurred: ") + QString::fromUtf8(E.what()));
        return;
    }
    ProcessExportOptions(reply);
}

void TV_SeqDataExplorer::ProcessExportOptions(const QStringList &AReply)
{
    try {
        // Worked out again and not taken from the presets, because the view may have been
        // translated or switched back while the options page was open.
        const bool nuc = FData.IsNuc && !FData.IsTranslatedView();
        std::unique_ptr<TSeqExportOptions> options =
            SeqExplorerFiles::SeqExportOptionsFromReply(AReply, nuc, nuc && FData.IsCoding);
        QString fileName = GetActiveDataFileName();
        if (fileName.trimmed().isEmpty())
            fileName = QStringLiteral("sequence_data");
        // Cancelling the file name ends the export before any work is started.
        if (!AskExportFileName(options->ExportFormat, fileName))
            return;
        // The site attributes are brought up to date here, before the worker starts reading the
        // data set.
        FData.UpdateSiteAttributes();
        StartSeqDataExport(std::move(options), fileName);
    } catch (const std::exception &E) {
        ShowMessage(QStringLiteral("Oh no! An error has occurred: ") + QString::fromUtf8(E.what()));
    }
}

void TV_SeqDataExplorer::StartSeqDataExport(std::unique_ptr<TSeqExportOptions> AOptions,
                                            const QString &AFileName)
{
    // One export at a time: the thread uses the data set and the lines.
    if (FExportThread)
        throw EVexaError(QStringLiteral("An export of these data is already running."));
    // The worker is given this list by reference. It is a member because the worker outlives this
    // method.
    FExportLines.clear();
    auto thread =
        std::make_unique<TExportSeqDataThread>(FData, std::move(AOptions), AFileName, FExportLines);
    FExportProgress = std::make_unique<TRuntimeProgress>(this);
    FExportProgress->SetCaption(WindowCaptionPrefix() +
                                QStringLiteral(": Exporting Sequence Data"));
    auto *relay = new TThreadProgressRelay(FExportProgress.get(), thread.get(), thread.get());
    thread->SetOnProgress([relay](int APercent) { return relay->ReportPercent(APercent); });
    // The slot runs later from the event loop of the window's thread, where it may touch widgets.
    // A direct call would run it in the worker, which emits the signal.
    connect(thread.get(), &QThread::finished, this, &TV_SeqDataExplorer::OnSeqDataExportDone,
            Qt::QueuedConnection);
    // The worker reads the data set as it is: nothing may edit or close it
    // until the export ends, so only the progress window (and its Stop) takes input.
    FExportProgress->SetModal(true);
    FExportProgress->Show();
    FExportProgress->UpdateRunStatusInfo(QStringLiteral("Status"),
                                         QStringLiteral("Exporting Sequence Data..."));
    // Up to here the unique_ptr deletes the thread if a step throws. From now on the raw member
    // owns it, until OnSeqDataExportDone or the destructor takes over.
    FExportThread = thread.release();
    try {
        FExportThread->Start();
    } catch (...) {
        // A thread that did not start will never report its end, so the cleanup happens here.
        // Otherwise the modal progress window would stay up and the check at the top would refuse
        // later exports.
        delete FExportThread;
        FExportThread = nullptr;
        FExportProgress.reset();
        throw;
    }
}

void TV_SeqDataExplorer::OnSeqDataExportDone()
{
    // Takes the thread back into a unique_ptr, which deletes it on each way out of this method.
    // Clearing the member at once allows a new export; a null pointer means that there is nothing
    // left to finish.
    std::unique_ptr<TExportSeqDataThread> thread(FExportThread);
    FExportThread = nullptr;
    if (!thread)
        return;
    // QThread emits finished shortly before the thread has really ended, and destroying a running
    // QThread aborts the program. The wait closes that gap.
    thread->wait();
    // The progress window is modal, so it has to go before a message or question that needs the
    // user's input.
    if (FExportProgress) {
        FExportProgress->Hide();
        FExportProgress.reset();
    }
    const int format = thread->Options().ExportFormat;
    const QString fileName = thread->FileName();
    try {
        if (!thread->IsSuccess()) {
            // The worker's messages become the error text. A stop by the user may leave none, so
            // it gets a line of its own.
            QStringList messages = thread->Messages();
            if (messages.isEmpty() && thread->Canceled())
                messages << QStringLiteral("The export was stopped.");
            throw EVexaError(messages.join(QLatin1Char('\n')));
        }
        if (TExcelWrite *sheet = thread->ExcelWrite()) {
            // The index is the distance from efXls, so the four ef codes have to be consecutive in
            // the order xls, xlsx, ods, csv. Format efXls gives 0 and so ofkXls; the next code
            // gives ofkXlsx. A format inserted among them needs an entry here.
            const TOutputFileKind kinds[] = {ofkXls, ofkXlsx, ofkOds, ofkCsv};
            sheet->SaveFile(fileName, kinds[format - efXls], true);
        }
        if (!QFileInfo::exists(fileName))
            throw EVexaError(QStringLiteral("Failed to generate sequence data export file"));
        if (!AskViewExportResult || !AskViewExportResult())
            return;
        // The three workbook formats go to the program that opens such documents. CSV comes after
        // efOds and is therefore shown in the text editor, like the plain text formats.
        if (format >= efXls && format <= efOds) {
            if (OpenDocument)
                OpenDocument(fileName);
        } else if (OpenFileInTextEditor) {
            OpenFileInTextEditor(fileName);
        }
    } catch (const std::exception &E) {
        ShowMessage(QStringLiteral("Oh no! An error occurred when exporting sequence data: ") +
                    QString::fromUtf8(E.what()));
    }
}

// ---- Statistics --------------------------------------------------------------------------

void TV_SeqDataExplorer::SetStatsOutputForm(const QString &AActionName)
{
    // Works as a radio group over five commands, setting the check and the state field of each to
    // whether it was chosen. The names are easy to mix up: ActionStatDispInXls stands for .xlsx
    // and ActionStatDispInXl for .xls.
    const struct
    {
        const char *Action;
        bool TVS_SeqDataExplorer::*Field;
    } forms[] = {{"ActionStatDispInXls", &TVS_SeqDataExplorer::StatsInXlsx},
                 {"ActionStatDispInXl", &TVS_SeqDataExplorer::StatsInXls},
                 {"ActionStatDispInOds", &TVS_SeqDataExplorer::StatsInOds},
                 {"ActionStatDispInCsv", &TVS_SeqDataExplorer::StatsInCsv},
                 {"ActionStatDispInText", &TVS_SeqDataExplorer::StatsInText}};
    for (const auto &form : forms) {
        const bool chosen = AActionName == QLatin1String(form.Action);
        Action(QLatin1String(form.Action))->setChecked(chosen);
        FState.*form.Field = chosen;
    }
}

int TV_SeqDataExplorer::GetStatsOutputFormat() const
{
    using namespace SeqExplorerFiles;
    const std::pair<const char *, int> forms[] = {{"ActionStatDispInXls", ExportXlsx},
                                                  {"ActionStatDispInXl", ExportXls},
                                                  {"ActionStatDispInOds", ExportOds},
                                                  {"ActionStatDispInCsv", ExportCsv},
                                                  {"ActionStatDispInText", ExportText}};
    // Reads the menu checks and not the state fields. SetStatsOutputForm keeps one of the five
    // checked, so the throw below is reached only if that rule is broken.
    for (const auto &[name, code] : forms)
        if (Action(QLatin1String(name))->isChecked())
            return code;
    throw EVexaError(QStringLiteral("Invalid export type"));
}

// Offers a name with the extension of the export type and returns the user's choice in AFileName.
// On cancel, or when the name comes back empty, AFileName keeps its value and false is returned.
bool TV_SeqDataExplorer::AskExportFileName(int AExportType, QString &AFileName)
{
    // The folder of the incoming path is dropped here; AbsoluteSaveName then makes a full name
    // from the bare file name.
    QString name =
        SeqExplorerFiles::WithExportExtension(QFileInfo(AFileName).fileName(), AExportType);
    name = AbsoluteSaveName(name);
    TSaveFileRequest request;
    request.Filter = SeqExplorerFiles::ExportFileFilter(AExportType);
    request.Extensions = SeqExplorerFiles::ExportFileExtensions(AExportType);
    if (!AskSaveFileName || !AskSaveFileName(name, request) || name.isEmpty())
        return false;
    AFileName = SettleSaveFileName(request, name);
    return true;
}

void TV_SeqDataExplorer::RunStatisticsAction(const QString &AActionName)
{
    const SeqExplorerFiles::TStatsAction *action = SeqExplorerFiles::FindStatsAction(AActionName);
    if (!action)
        return;
    // The report is named after the data file: its name without the last extension, followed by
    // the suffix of the action.
    QString fileName =
        QFileInfo(GetActiveDataFileName()).completeBaseName() + QLatin1String(action->FileSuffix);
    try {
        const int type = GetStatsOutputFormat();
        if (!AskExportFileName(type, fileName))
            return;
        QStringList results;
        // The second status text describes the highlight, and the reports receive it as it stands
        // there. value() gives an empty text if the list is shorter, where plain indexing would go
        // out of range.
        const QString highlight = FState.StatusTexts().value(1);
        const QString name = QLatin1String(action->Name);
        if (name == QLatin1String("ActionNucComposition"))
            NucCompositionReport(FData, results, fileName, highlight);
        else if (name == QLatin1String("ActionDirectionalPairs"))
            NucPairFrequencyReport(FData, results, fileName, true, highlight);
        else if (name == QLatin1String("ActionUnidirectionalPairs"))
            NucPairFrequencyReport(FData, results, fileName, false, highlight);
        else if (name == QLatin1String("ActionCodonUsage"))
            CodonUsageReport(FData, results, fileName, highlight);
        else
            AminoAcidCompositionReport(FData, results, fileName, highlight);
        // A program for ".xls" files stands for a spreadsheet program, whatever
        // the form written.
        if (SeqExplorerFiles::IsSpreadsheetExport(type)) {
            if (OpenDocument && HasProgramFor && HasProgramFor(QStringLiteral(".xls")))
                OpenDocument(fileName);
        } else if (OpenStringsInTextEditor) {
            OpenStringsInTextEditor(results, QLatin1String(action->EditorTitle));
        }
    } catch (const EVexaError &E) {
        ShowMessage(QStringLiteral("Oh no! Unable to perform statistical analysis Error: ") +
                    E.message());
    }
}

// Switches between nucleotides and translation as the check of ActionTranslate says. Callers other
// than the menu set the check first and then call this, as ApplyDataInfoChanges does when it
// leaves and re-enters the view.
void TV_SeqDataExplorer::ActionTranslateExecute()
{
    QAction *action = Action(QStringLiteral("ActionTranslate"));
    // Without a current cell the first site stands in, and the row is at least 1. The column goes
    // through SetTranslated before the cursor is placed, since the two views number their sites
    // differently.
    int col = FGrid->CurrentCol() < 0 ? FModel->VisibleNameColumns() : FGrid->CurrentCol();
    const int row = FGrid->CurrentRow() < 1 ? 1 : FGrid->CurrentRow();
    QString message;
    const bool wasTranslated = FData.IsTranslatedView();
    if (!FModel->SetTranslated(action->isChecked(), col, message)) {
        // A refused translation puts the check and the state back to untranslated, so that neither
        // claims a view that is not shown. The message may be empty, and then nothing is said.
        action->setChecked(false);
        FState.IsTranslated = false;
        if (!message.isEmpty())
            ShowMessage(message);
        return;
    }
    action->setToolTip(FData.IsTranslatedView() ? QStringLiteral("Display nucleotides")
                                                : QStringLiteral("Translate Sequences"));
    // Compared with the view before the call, so the motif histories are exchanged only when the
    // view has really changed. Swapping them without a change would pair the history of one view
    // with the sites of the other.
    if (FData.IsTranslatedView() != wasTranslated)
        SwapMotifHistory();
    FGrid->UpdateScrollBars();
    FGrid->SetCurrentCell(col, row);
    // Written here as a 1-based site: grid column 5 with two name columns is 5 - 2 + 1 = 4. The
    // site count is read after the switch, so it belongs to the new view.
    FState.SetStatusText(0, QStringLiteral("%1/%2")
                                .arg(col - FModel->VisibleNameColumns() + 1)
                                .arg(FModel->SiteCount()));
    FState.SetStatusText(1, QStringLiteral("Highlighted: None"));
    FState.SetStatusText(2, QString());
    // The next cursor move writes its site again.
    FModel->LastStatusSite = -1;
    UpdateCodingDataActions();
    if (FStrip->isVisible())
        FStrip->Relayout(FData.DomainMarks.get());
    RedrawGrid();
    if (isActiveWindow())
        FGrid->setFocus();
}

// Enables or greys the commands that depend on the kind of data and the view. It has to run after
// each change of either, and it also ends any highlight through its last call.
void TV_SeqDataExplorer::UpdateCodingDataActions()
{
    const TCodingActionStates s =
        CodingActionStates(FData.IsNuc, FData.IsCoding, FData.IsTranslatedView());
    for (const char *name : {"ActionTranslate", "ActionSelectCodeTable"})
        Action(QLatin1String(name))->setEnabled(s.Translate);
    for (const char *name : {"ActionHighlight0FoldDegenSites", "ActionHighlight2FoldDegenSites",
                             "ActionHighlight4FoldDegenSites", "ActionCodonUsage"})
        Action(QLatin1String(name))->setEnabled(s.DegenerateSites);
    Action(QStringLiteral("ActionNucComposition"))->setEnabled(s.NucComposition);
    // A submenu is greyed through the entry that opens it.
    Menu(QStringLiteral("StatNucPairFreqSubmenu"))->menuAction()->setEnabled(s.NucComposition);
    Action(QStringLiteral("ActionAminoAcidComposition"))->setEnabled(s.AminoAcidComposition);
    // A grey codon action says why; its own hint comes back once the data are coding.
    for (const char *name :
         {"ActionTranslate", "ActionSelectCodeTable", "ActionHighlight0FoldDegenSites",
          "ActionHighlight2FoldDegenSites", "ActionHighlight4FoldDegenSites", "ActionCodonUsage"}) {
        QAction *action = Action(QLatin1String(name));
        // The action's own hint is saved the first time it is replaced. A second call on
        // non-coding data finds the property set and leaves it, or it would save the replacement
        // as the original. Restoring the hint clears the property for the next round.
        const QVariant ownHint = action->property("ownToolTip");
        if (!s.NotCodingHint.isEmpty()) {
            if (!ownHint.isValid())
                action->setProperty("ownToolTip", action->toolTip());
            action->setToolTip(s.NotCodingHint);
        } else if (ownHint.isValid()) {
            action->setToolTip(ownHint.toString());
            action->setProperty("ownToolTip", QVariant());
        }
    }
    // Brings the check in line with the view; since setChecked runs no handler, this does not
    // start another translation.
    Action(QStringLiteral("ActionTranslate"))->setChecked(FData.IsTranslatedView());
    HighlightSitesClick(nullptr);
}

void TV_SeqDataExplorer::RunHighlightAction(const THighlightKind &AKind)
{
    QAction *action = Action(QLatin1String(AKind.ActionName));
    HighlightSitesClick(action);
    // The click has already flipped the check, and HighlightSitesClick may have dropped a
    // highlight that marks no site. The check is therefore taken from the state at the end and not
    // from the click.
    if (AKind.Toggles)
        action->setChecked((FState.*AKind.Flag)());
}

// Starts the highlight of the sending command, or ends highlighting when ASender is null: no kind
// is found then and HighlightBit stays 0. The steps are to clear the checks, choose the kind,
// update the site attributes, settle which sites the statistics use, and write the status text. It
// calls itself with null to back out.
void TV_SeqDataExplorer::HighlightSitesClick(QAction *ASender)
{
    int percent = 100;
    Action(QStringLiteral("ActionCoverage"))->setChecked(false);
    Action(QStringLiteral("ActionCpG"))->setChecked(false);
    FSpecialButton->setChecked(false);
    for (int i = 0; i < 7; ++i)
        Action(QLatin1String(HighlightKindAt(i).ActionName))->setChecked(false);
    // Remembered so that ApplyDataInfoChanges can pass the same command again after an edit.
    FHighlightSender = ASender;
    FState.HighlightBit = 0;
    const THighlightKind *kind = nullptr;
    for (int i = 0; i < HighlightKindCount && ASender; ++i)
        if (ASender->objectName() == QLatin1String(HighlightKindAt(i).ActionName))
            kind = &HighlightKindAt(i);
    if (kind && kind->Toggles) {
        LayoutChanged = true;
        const bool on = !(FState.*kind->Flag)();
        (FState.*kind->SetFlag)(on);
        if (on)
            FState.HighlightBit = std::uint8_t(kind->Kind);
    } else if (kind) {
        LayoutChanged = true;
        FState.SetHighlightSpecial(true);
        FState.HighlightBit = std::uint8_t(kind->Kind);
        FSpecialButton->setChecked(true);
        // Marks the coverage as outdated, so that UpdateSiteAttributes further down works it out
        // anew and does not keep the result for an earlier percentage.
        FData.DirtyFlags |= dfCoverage;
        if (!AskPercent || !AskPercent(percent)) {
            // A cancelled question leaves no half-made highlight behind.
            FState.SetHighlightSpecial(false);
            // The nested call has no sender, so it cannot ask again. It clears the rest, including
            // the check of the Special button set above.
            HighlightSitesClick(nullptr);
            return;
        }
        Action(QStringLiteral("ActionCoverage"))
            ->setText(QStringLiteral("Coverage (%1%)").arg(percent));
        FState.CoveragePercent = percent;
    }
    QAction *highlighted = Action(QStringLiteral("ActionHighlightedSites"));
    if (FState.HighlightBit != 0) {
        FData.UpdateSiteAttributes();
        highlighted->setEnabled(true);
    } else {
        // Statistics on highlighted sites make no sense without a highlight, so the choice falls
        // back to all selected sites and the other command is greyed. The two state fields below
        // are then read from the checks.
        Action(QStringLiteral("ActionAllSelectedSites"))->setChecked(true);
        highlighted->setEnabled(false);
        highlighted->setChecked(false);
    }
    FState.StatsUseHighlightedSites = highlighted->isChecked();
    FState.StatsUseAllSites = Action(QStringLiteral("ActionAllSelectedSites"))->isChecked();
    FState.SetStatusText(1,
                         HighlightStatusText(FData, FState.HighlightBit, FState.CoveragePercent));
    RedrawGrid();
    // A highlight that marks no site is given up at once. Clearing the bit also ends the
    // recursion: in the nested call the bit stays 0, so this test fails there.
    if (FState.HighlightBit != 0 && FData.CountSitesWithAttribute(FState.HighlightBit) == 0) {
        FState.HighlightBit = 0;
        HighlightSitesClick(nullptr);
        return;
    }
    UpdateHighlightButtons();
}

// Sets the seven checks from the view state, as the last step of a highlight change, so that they
// show what is active and not what was clicked.
void TV_SeqDataExplorer::UpdateHighlightButtons()
{
    for (int i = 0; i < 7; ++i) {
        const THighlightKind &kind = HighlightKindAt(i);
        Action(QLatin1String(kind.ActionName))->setChecked((FState.*kind.Flag)());
    }
}

void TV_SeqDataExplorer::RecomputeHighlight()
{
    // Passing no sender ends the active highlight; it is not computed again here.
    HighlightSitesClick(nullptr);
}

void TV_SeqDataExplorer::RedrawGrid()
{
    FGrid->viewport()->update();
    if (FStrip->isVisible())
        FStrip->update();
}

// Carries edits of taxa and of genes or domains into the window. The dirty flags decide which
// parts run, so they must still be set when this is called; they are read here but not cleared.
// With neither flag set, nothing but the strip is refreshed.
void TV_SeqDataExplorer::ApplyDataInfoChanges()
{
    if (FStrip->isVisible())
        FStrip->Relayout(FData.DomainMarks.get());
    bool changed = false;
    if (FData.OtuInfos && FData.OtuInfos->IsDirty) {
        changed = true;
        FModel->ApplyTaxaChanges();
        LayoutNameColumns();
    }
    if (FData.DomainMarks && FData.DomainMarks->IsDirty) {
        changed = true;
        // Coding switched on or off, or codons moved: the translated view is
        // left, rebuilt from the new domains, and entered again when it can be.
        QAction *translate = Action(QStringLiteral("ActionTranslate"));
        const bool wasTranslated = FData.IsTranslatedView();
        // ActionTranslateExecute goes by the check, and setChecked does not run it, so both steps
        // are needed to leave the translated view.
        if (wasTranslated) {
            translate->setChecked(false);
            ActionTranslateExecute();
        }
        FData.UpdateCodingFromDomains();
        // The flags mark the derived site data as outdated. Nucleotides have their degeneracy
        // marked too, which amino acids lack.
        FData.DirtyFlags |= dfSummary;
        FData.DirtyFlags |= FData.IsNuc ? std::uint8_t(dfNucVariability | dfCoverage | dfDegeneracy)
                                        : std::uint8_t(dfAminoVariability | dfCoverage);
        FData.UpdateSitePositionTypes();
        // The translation comes back only if the edited domains still give coding data with at
        // least one codon. Otherwise the window stays with the nucleotides.
        if (wasTranslated && FData.IsCoding && FData.NoOfCodons() > 0) {
            translate->setChecked(true);
            ActionTranslateExecute();
        }
        UpdateCodingDataActions();
    }
    if (changed) {
        DataChanged = true;
        if (auto *main = dynamic_cast<TVexaMainState *>(DataOpenHooks().MainWindow))
            main->SetExplorerChangeFlags(true, LayoutChanged);
        // After a domain change the remembered sender is null, because UpdateCodingDataActions
        // ended with a call without sender, and the highlight stays off. After a change of taxa
        // alone it is still the last command.
        HighlightSitesClick(FHighlightSender);
        RedrawGrid();
    }
}

namespace {

// The switches the view state mirrors that have no command of their own here;
// nullptr for the others.
bool TVS_SeqDataExplorer::*StateOnlySwitch(TSeqExplorerAction AAction)
{
    using A = TSeqExplorerAction;
    // These switches are read and flipped directly in the view state by IsActionChecked and
    // ExecuteAction.
    switch (AAction) {
    case A::StatsInXls:
        return &TVS_SeqDataExplorer::StatsInXls;
    case A::StatsInXlsx:
        return &TVS_SeqDataExplorer::StatsInXlsx;
    case A::StatsInOds:
        return &TVS_SeqDataExplorer::StatsInOds;
    case A::StatsInCsv:
        return &TVS_SeqDataExplorer::StatsInCsv;
    case A::StatsInText:
        return &TVS_SeqDataExplorer::StatsInText;
    // The switch for hiding the motif results is kept in SpareFlag2, so that field is in use
    // despite its name.
    case A::HideMotifResults:
        return &TVS_SeqDataExplorer::SpareFlag2;
    default:
        return nullptr;
    }
}

// The command of a mirrored switch; nullptr when it has none.
const char *SwitchActionName(TSeqExplorerAction AAction)
{
    using A = TSeqExplorerAction;
    // Pairs each mirrored switch with the object name of its command, which must match the name
    // given in CreateActions, since Action() looks it up by that text.
    switch (AAction) {
    case A::Translate:
        return "ActionTranslate";
    case A::ShowOnlySelected:
        return "ActionShowOnlySelected";
    case A::UseIdenticalSymbol:
        return "ActionUseIdenticalSymbol";
    case A::DispTaxaNames:
        return "ActionDispTaxaNames";
    case A::DispGroupNames:
        return "ActionDispGroupNames";
    case A::DispSpeciesNames:
        return "ActionDispSpeciesNames";
    case A::DispPopulationNames:
        return "ActionDispPopulationNames";
    case A::BirdsEyeView:
        return "ActionDispBirdsEyeView";
    case A::ColorCells:
        return "ActionColorCells";
    case A::HighlightConserved:
        return "ActionHighlightConserved";
    case A::HighlightVariable:
        return "ActionHighlightVariableSites";
    case A::HighlightParsimInfo:
        return "ActionHighlightParsimInfoSites";
    case A::HighlightSingleton:
        return "ActionHighlightSingletonSites";
    case A::Highlight0FoldDegen:
        return "ActionHighlight0FoldDegenSites";
    case A::Highlight2FoldDegen:
        return "ActionHighlight2FoldDegenSites";
    case A::Highlight4FoldDegen:
        return "ActionHighlight4FoldDegenSites";
    case A::StatsUseHighlightedSites:
        return "ActionHighlightedSites";
    case A::StatsUseAllSites:
        return "ActionAllSelectedSites";
    default:
        return nullptr;
    }
}

} // namespace

bool TV_SeqDataExplorer::IsActionChecked(TSeqExplorerAction AAction) const
{
    // The state-only switches are asked first, then the check of the command. A switch known to
    // neither table counts as unchecked.
    if (bool TVS_SeqDataExplorer::*field = StateOnlySwitch(AAction))
        return FState.*field;
    const char *name = SwitchActionName(AAction);
    return name && Action(QLatin1String(name))->isChecked();
}

void TV_SeqDataExplorer::ExecuteAction(TSeqExplorerAction AAction)
{
    if (bool TVS_SeqDataExplorer::*field = StateOnlySwitch(AAction)) {
        // A state-only switch is simply flipped, with no handler run, so the repaint has to be
        // asked for here. The others go through trigger(), which flips the check and runs the
        // handler as a click would; a disabled command is left alone.
        FState.*field = !(FState.*field);
        RedrawGrid();
    } else if (const char *name = SwitchActionName(AAction)) {
        Action(QLatin1String(name))->trigger();
    }
}

void TV_SeqDataExplorer::RestoreSelectedCell(int ARow, int ACol)
{
    // The order changes here: this method takes row and column, the grid takes column and row.
    FGrid->SetCurrentCell(ACol, ARow);
}

void TV_SeqDataExplorer::showEvent(QShowEvent *AEvent)
{
    QMainWindow::showEvent(AEvent);
    // The fitting below belongs to the first show. Without this test, hiding and showing the
    // window again would undo the size and the choices the user has made since.
    if (FShownOnce)
        return;
    FShownOnce = true;
    // Without groups the group column would be empty, so it is switched off. The check is cleared
    // first because ToggleNameColumn copies it into the state.
    if (FData.CountGroups() == 0 && FState.DispGroupNames) {
        QAction *groups = Action(QStringLiteral("ActionDispGroupNames"));
        groups->setChecked(false);
        ToggleNameColumn("ActionDispGroupNames", &TVS_SeqDataExplorer::DispGroupNames);
    }
    const int screenHeight = screen() ? screen()->availableGeometry().height() : 1000;
    // The height the grid would need to show all its rows, with the horizontal scroll bar and a
    // small margin.
    const int rows =
        FGrid->TotalRowsHeight() + FGrid->horizontalScrollBar()->sizeHint().height() + 4;
    // Replaces the grid's share of the window height by the height needed, but by no more than 30
    // percent of the screen, and adds 50 pixels. On a screen of 1000, a window of 600 with a grid
    // of 500 and rows needing 1200 becomes 600 - 500 + 300 + 50 = 450 high.
    resize(width(),
           height() - FGrid->height() + std::min(rows, int(std::lround(0.3 * screenHeight))) + 50);
    QAction *strip = Action(QStringLiteral("ActionDispBirdsEyeView"));
    // The summary strip opens by itself only when there is more than one domain. The state field
    // and the visibility are set by hand, since setting the check runs no handler.
    const bool runs = FData.DomainMarks && FData.DomainMarks->NoOfDomains() > 1;
    strip->setChecked(runs);
    FState.DispBirdsEyeView = runs;
    FStrip->setVisible(runs);
    if (runs)
        FStrip->Relayout(FData.DomainMarks.get());
    // Comes after the resizing, because the layout of the name columns takes the window width into
    // account.
    UpdateGridMetrics();
    RedrawGrid();
}

void TV_SeqDataExplorer::resizeEvent(QResizeEvent *AEvent)
{
    QMainWindow::resizeEvent(AEvent);
    // During destruction the strip and the grid must no longer be used, so the event stops at the
    // base class.
    if (FIsDestroying)
        return;
    if (FStrip->isVisible())
        FStrip->Relayout(FData.DomainMarks.get());
    RedrawGrid();
}
