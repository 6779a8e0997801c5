// The main window's data, file, web-data, help and link actions against
// the state of the window (no data, data open, prototyping): the dialog each
// asks, the window or address it reaches, or the message it shows. The
// dialogs are answered by the test; the data opener and explorers are real.
#include "app/EmbeddedBrowser.h"
#include "app/ExampleFiles.h"
#include "app/HelpFiles.h"
#include "app/MainWindowLayout.h"
#include "app/WebAddresses.h"
#include "app/WindowTray.h"
#include "app/ui/MainDataActions.h"
#include "app/ui/MainHelpActions.h"
#include "app/ui/ProtoDataTypeDlg.h"
#include "app/ui/ThirdPartyForm.h"
#include "app/ui/VexaForm.h"
#include "datafiles/DataOpenHooks.h"
#include "datafiles/GeneticCodeChoice.h"
#include "foundation/ErrorMessages.h"
#include "foundation/PrivateFolder.h"
#include "foundation/ProgramFlags.h"
#include "foundation/VexaVersion.h"

#include "../foundation/ScopedConfigFolder.h"
#include "MainWindowTestSupport.h"
#include "RecordingMessageSink.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QUrl>

#include <gtest/gtest.h>
#include <iostream>

namespace {

// A browser that records the windows asked of it.
class TRecordingBrowser : public IEmbeddedBrowser, public IBrowserWindow
{
public:
    // One log for the browser and its window, so a test can check that a window was requested
    // before a page was sent to it.
    QStringList Calls;
    QWidget Page;
    bool Fails = false;
    // Thrown before the call is logged, so a failed help request leaves no entry in Calls.
    QString HelpFailure; // raised by ShowHelpPage when set
    void Prepare() override {}
    void Initialize() override {}
    void ShowHelpPage(const QString &APath) override
    {
        if (!HelpFailure.isEmpty())
            throw EVexaError(HelpFailure);
        Calls << QStringLiteral("help ") + APath;
    }
    void Finish() override {}
    // Logs the request first, so a refused window still shows up in Calls. On success it returns
    // this same object, which sends the page calls that follow into the same log.
    IBrowserWindow *NewBrowserWindowOwned(int AMode, QWidget *, bool AHidden) override
    {
        Calls << QStringLiteral("window mode %1%2")
                     .arg(AMode)
                     .arg(AHidden ? " hidden" : " announced");
        return Fails ? nullptr : this;
    }
    QWidget *Widget() override { return &Page; }
    void QueryGenBank(bool ANucleotide) override
    {
        Calls << QStringLiteral("query ") + (ANucleotide ? "nuc" : "prot");
    }
    void ShowGenBankRecords(const QString &AIdentifiers, bool ANucleotide) override
    {
        // The quotes keep an empty value visible in the log, as in the entry "blast '' nuc" for a
        // search without a sequence.
        Calls << QStringLiteral("records '%1' %2").arg(AIdentifiers, ANucleotide ? "nuc" : "prot");
    }
    void DoBlastSearch(const QString &ASequence, bool ANucleotide) override
    {
        Calls << QStringLiteral("blast '%1' %2").arg(ASequence, ANucleotide ? "nuc" : "prot");
    }
    void LoadHtmlString(const QString &AHtml) override { Calls << QStringLiteral("html ") + AHtml; }
};

class TRecordingTrees : public ITreeExplorerWindows
{
public:
    QStringList Opened;
    bool OpenTreeFileInExplorer(const QString &AFileName) override
    {
        Opened << AFileName;
        return true;
    }
};

// Chooses the code named Name, or cancels.
class TChoosingGeneticCode : public IGeneticCodeDialog
{
public:
    QString Name;
    QString ShownFirst;
    // Notes the code offered on entry before changing anything, which lets a test see what the
    // dialog would have started on. With Name empty it alters the choice and then returns false,
    // so a caller that used the choice after a cancel would be caught.
    bool ExecuteGeneticCode(TGeneticCodeChoice &AChoice) override
    {
        ShownFirst = AChoice.GetCodeTableName();
        if (Name.isEmpty()) {
            AChoice.SetSelectedIndex(2); // moved, then cancelled
            return false;
        }
        AChoice.SetCodeTableName(Name);
        return true;
    }
};

// The window with its file, folder, address and printer dialogs answered by the test.
class MainWindowActions : public MainWindow
{
protected:
    // The base SetUp comes first because it provides Window. The replaced dialogs then log each
    // request in Asked or Urls and return the fixture's fields, so a test sets Answer or UrlsOpen
    // before it triggers an action.
    void SetUp() override
    {
        MainWindow::SetUp();
        TMainActionDialogs &dialogs = Window->ActionDialogs();
        dialogs.OpenFile = [this](const TMainActionDialogs::TOpenRequest &ARequest) {
            Asked << ARequest.Title + QLatin1Char('|') + ARequest.Filter;
            AskedFolder = ARequest.Folder;
            return Answer;
        };
        dialogs.ChooseFolder = [this](const QString &) {
            Asked << QStringLiteral("folder");
            // A null string stands for a cancelled folder dialog, so actions that need a folder
            // stop after asking.
            return QString();
        };
        dialogs.OpenUrl = [this](const QUrl &AUrl) {
            Urls << AUrl.toString();
            return UrlsOpen;
        };
        dialogs.PrinterSetup = [this] { Asked << QStringLiteral("printer"); };
    }
    // Looks the action up by name and fails on an unknown one instead of calling through a null
    // pointer. The ASSERT ends only this helper, so the test goes on to its own checks.
    void Trigger(const char *AAction)
    {
        QAction *action = Window->Action(QLatin1String(AAction));
        ASSERT_NE(action, nullptr) << AAction;
        action->trigger();
    }
    // The empty case is handled here because QStringList::last must not be called on an empty
    // list.
    QString LastMessage() const { return Sink.shown.isEmpty() ? QString() : Sink.shown.last(); }

    QStringList Asked;
    QString AskedFolder;
    QString Answer; // what the open dialog answers: "" cancels
    QStringList Urls;
    bool UrlsOpen = true;
};

// What the window holds when an action runs: nothing, an opened sequence file, or the template it
// starts prototyping on.
enum class TDataState
{
    None,
    Sequences,
    Prototyper
};

// Actions that need no file answered: what each shows or asks in each state.
TEST_F(MainWindowActions, EachActionByDataStateAsksOrSaysWhatTheWindowNeeds)
{
    // The order of the rows is free, since the loop below picks out those for the state it has
    // reached. A row with both texts empty demands that the action stays silent.
    const struct
    {
        const char *Action;
        TDataState State;
        const char *Asked;   // the dialog asked, "" none
        const char *Message; // the message shown, "" none
    } cases[] = {
        {"OpenFileAction", TDataState::None, "Open a File|All Files|*.*|VEXA Files|*.vex", ""},
        {"OpenFileAction", TDataState::Prototyper, "", ""},
        {"DataOpenAFileAction", TDataState::Sequences, "Open a File|All Files|*.*|VEXA Files|*.vex",
         ""},
        {"OpenTreeSessionAction", TDataState::None,
         "Select VEXA Tree Session File|VEXA Tree Sessions|*.vts;*.vtsx", ""},
        {"DisplayNewickTreeAction", TDataState::Sequences,
         "Select Newick Standard File|Newick files "
         "(*.nwk,*.dnd,*.ph,*.phb,*.tre)|*.nwk;*.dnd;*.ph;*.phb;*.tre|All "
         "Files (*.*)|*.*",
         ""},
        {"ExportDataAction", TDataState::None, "",
         "Nothing to export, as no data sets are active."},
        {"ExploreDataAction", TDataState::None, "",
         "There is no active data to explore. Open a data file first (Data > Open A "
         "File/Session...)."},
        {"ExploreDataAction", TDataState::Prototyper, "", ""},
        {"CloseDataAction", TDataState::None, "", ""},
        {"SelectGeneticCodeAction", TDataState::None, "", ""},
        {"SelectTaxaGroupAction", TDataState::None, "", ""},
        {"SelectTaxaGroupAction", TDataState::Sequences, "",
         "\"Select Taxa and Groups\" is not part of this version of VEXA yet."},
        {"SelectGeneDomainAction", TDataState::Sequences, "",
         "\"Select Genes and Domains\" is not part of this version of VEXA yet."},
        {"ConvertToVexaFormatAction", TDataState::None, "",
         "\"Convert File Format to VEXA\" is not part of this version of VEXA yet."},
        {"OpenTextEditorAction", TDataState::None, "",
         "\"Edit a Text File\" is not part of this version of VEXA yet."},
        {"EditTreeAction", TDataState::Sequences, "",
         "\"Edit/Draw Tree (Manually)\" is not part of this version of VEXA yet."},
        {"DataPrinterSetupAction", TDataState::None, "printer", ""},
        {"ConcatenateFilesAction", TDataState::None, "folder", ""},
        {"BuildAlignmentAction", TDataState::None, "",
         "\"Edit/Build Alignment\" is not part of this version of VEXA yet."},
        {"OpenAlignmentAction", TDataState::Sequences, "",
         "\"Open Saved Alignment Session\" is not part of this version of VEXA yet."},
        {"EditSequencerAction", TDataState::None, "",
         "\"Edit/View Sequencer Files (Trace)\" is not part of this version of VEXA yet."},
        {"AlignDnaMuscleAction", TDataState::Prototyper, "",
         "\"MUSCLE DNA Alignment\" is not part of this version of VEXA yet."},
        {"ShowBrowserAction", TDataState::None, "",
         "Oh no! An error occurred when launching the internal web browser: the embedded browser "
         "is not available"},
        {"ExampleFilesAction", TDataState::Prototyper, "",
         "Cannot open example files in PROTOTYPE mode. Click the ANALYZE button to unlock this "
         "feature"},
    };
    // The window starts prototyping on a template; then no data; then a data file.
    for (TDataState state : {TDataState::Prototyper, TDataState::None, TDataState::Sequences}) {
        // The states must come in this order because one window is carried through all three.
        // Leaving the prototype mode gives the state without data, and opening the NEXUS file then
        // gives the last one; nothing here leads back.
        if (state == TDataState::None)
            ToAnalysisMode();
        if (state == TDataState::Sequences)
            OpenNexus();
        // Fatal, because every row after it would be judged against the wrong state.
        ASSERT_EQ(IsPrototyper, state == TDataState::Prototyper);
        for (const auto &c : cases) {
            if (c.State != state)
                continue;
            SCOPED_TRACE(c.Action);
            // Both logs are emptied for each row, or the text of the previous action would be
            // counted for this one.
            Asked.clear();
            Sink.shown.clear();
            Trigger(c.Action);
            // The whole log is joined and compared, not just its last entry, so a second dialog or
            // an extra message fails the row too.
            EXPECT_EQ(Asked.join(QLatin1Char(',')), QLatin1String(c.Asked));
            EXPECT_EQ(Sink.shown.join(QLatin1Char('\n')), QLatin1String(c.Message));
            // Nothing is lost: data that was open is open still.
            EXPECT_EQ(Window->State().HasActiveData(), state != TDataState::None);
        }
    }
}

TEST_F(MainWindowActions, OpeningFilesGoesByTheirKindAndACancelSaysNothing)
{
    // The window starts in the prototype mode, where OpenFileAction asks for no file, so it has to
    // be left first.
    ToAnalysisMode();
    Answer = Fixture("nexus/ape_dna_sequential.nex");
    // Taken before the action, since opening a file can move the current folder. The dialog must
    // have started in the folder that was current when the action ran.
    const QString started = QDir::currentPath();
    Trigger("OpenFileAction");
    EXPECT_TRUE(Window->State().DataFileName().endsWith("ape_dna_sequential.nex"))
        << LastMessage().toStdString();
    EXPECT_EQ(AskedFolder.toStdString(), started.toStdString());
    // The bar's own open item is remembered for the next data question.
    Window->State().FreeActiveData();
    Answer = Fixture("nexus/ape_protein_interleaved.nex");
    Trigger("DataOpenAFileAction");
    // The first file held DNA and this one protein, so the type shows that the second file was
    // loaded. The same check after the cancelled dialogs shows that they left it alone.
    EXPECT_EQ(Window->State().DataType, snProtein);
    Sink.shown.clear();
    Answer.clear();
    for (const char *action :
         {"OpenFileAction", "OpenTreeSessionAction", "DisplayNewickTreeAction"})
        Trigger(action);
    EXPECT_TRUE(Sink.shown.isEmpty()) << Sink.shown.join('\n').toStdString();
    EXPECT_EQ(Window->State().DataType, snProtein);

    // Tree files go to the tree explorer; a missing Newick file is reported.
    const QString current = QDir::currentPath();
    // Replaces the tree explorer in a copy of the current hooks, so the others keep working. The
    // old set is saved because the recorder is a local object and must be unhooked before it goes
    // out of scope.
    TRecordingTrees trees;
    TDataOpenHooks hooks = DataOpenHooks();
    const TDataOpenHooks previous = hooks;
    hooks.TreeExplorer = &trees;
    SetDataOpenHooks(hooks);
    QTemporaryDir folder;
    const QString session = folder.filePath("trees.vtsx");
    // Creates an empty file; the temporary QFile closes it at the end of the statement. Empty is
    // enough because the recorder notes the name and does not read the file.
    QFile(session).open(QIODevice::WriteOnly);
    Answer = session;
    Trigger("OpenTreeSessionAction");
    EXPECT_EQ(trees.Opened, QStringList{session});
    // Choosing a file moves the current folder to the file's folder. Both sides are made canonical
    // because the temporary folder may be reached through a symbolic link.
    EXPECT_EQ(QDir(QDir::currentPath()).canonicalPath(), QDir(folder.path()).canonicalPath());
    Answer = folder.filePath("missing.nwk");
    Trigger("DisplayNewickTreeAction");
    EXPECT_EQ(LastMessage(), "Oh no! The specified newick file does not exist");
    // Still the one session from before: the missing Newick file was turned down before it reached
    // the tree explorer.
    EXPECT_EQ(trees.Opened.size(), 1);
    SetDataOpenHooks(previous);
    // Without a tree explorer the session is refused in the action's words.
    Answer = session;
    Trigger("OpenTreeSessionAction");
    // Only the action's own opening words are compared; the reason that follows them is left open.
    EXPECT_TRUE(LastMessage().startsWith("Oh no! An error occurred when loading a tree session: "))
        << LastMessage().toStdString();
    // Goes back to the starting folder before the temporary one is deleted at the end of the test.
    // Some systems refuse to remove the current folder, and later tests would inherit it.
    QDir::setCurrent(current);
}

TEST_F(MainWindowActions, GeneticCodeOpensOnStandardAndACancelKeepsThePreviousCode)
{
    ToAnalysisMode();
    OpenNexus();
    TChoosingGeneticCode dialog;
    TDataOpenHooks hooks = DataOpenHooks();
    const TDataOpenHooks previous = hooks;
    hooks.GeneticCode = &dialog;
    SetDataOpenHooks(hooks);
    // Used only to list the names, so that the test need not spell out a genetic code of its own.
    const TGeneticCodeChoice codes;
    const QString other = codes.Names().at(1);
    dialog.Name = other;
    Trigger("SelectGeneticCodeAction");
    EXPECT_EQ(dialog.ShownFirst, "Standard");
    EXPECT_EQ(Window->State().CodeTableName(), other);
    // A separate choice turns the same name into its table. The state keeps the name and the table
    // apart, and this checks that they were changed together.
    TGeneticCodeChoice chosen;
    chosen.SetCodeTableName(other);
    EXPECT_EQ(Window->State().CodeTable(), chosen.GetCodeTable());
    // Cancelled: the code chosen before stays.
    dialog.Name.clear();
    // The menu bar has an action of its own for this dialog. It must start on the code chosen
    // through the other action, not on Standard again.
    Trigger("DataSelectGeneticCodeAction");
    EXPECT_EQ(dialog.ShownFirst, other);
    EXPECT_EQ(Window->State().CodeTableName(), other);
    EXPECT_TRUE(Sink.shown.isEmpty()) << Sink.shown.join('\n').toStdString();
    SetDataOpenHooks(previous);
}

// Web pages: the embedded browser's windows, or the user's own browser without it.
TEST_F(MainWindowActions, DatabankAndBlastPagesAndTheirFailures)
{
    ToAnalysisMode();
    const QString query = WebLinkAddress("QUERY");
    const QString blast = WebLinkAddress("BLASTn");
    // The expected addresses below come from the same lookup as the real ones, so a missing link
    // could match itself. This check stops the test unless a real address was found.
    ASSERT_TRUE(query.startsWith("https://")) << query.toStdString();
    Trigger("QueryDatabankAction");
    Trigger("BLASTAction");
    // Without an embedded browser both actions go to the user's own. The databank page opens for
    // nucleotides, and the search page gets an empty QUERY value because no sequence was chosen.
    EXPECT_EQ(Urls, QStringList({query + "?db=nucleotide", blast + "&QUERY="}));
    UrlsOpen = false;
    Trigger("QueryDatabankAction");
    EXPECT_EQ(LastMessage(),
              "Oh no! An error occurred when displaying the web browser: failed to open url: " +
                  query + "?db=nucleotide");

    TRecordingBrowser browser;
    // From here on the same actions must use the embedded browser, so both logs are cleared to
    // show that no address goes to the user's own.
    Window->SetEmbeddedBrowser(&browser);
    Urls.clear();
    Sink.shown.clear();
    Trigger("ShowBrowserAction");
    Trigger("QueryDatabankAction");
    Trigger("BLASTAction");
    // Only the empty browser goes without a tray button.
    EXPECT_EQ(browser.Calls, QStringList({"window mode 0 hidden", "window mode 0 announced",
                                          "query nuc", "window mode 0 announced", "blast '' nuc"}));
    EXPECT_TRUE(browser.Page.isVisible());
    EXPECT_TRUE(Urls.isEmpty());
    EXPECT_TRUE(Sink.shown.isEmpty()) << Sink.shown.join('\n').toStdString();
    // A browser that makes no window must give the same message as having no browser at all.
    browser.Fails = true;
    Trigger("ShowBrowserAction");
    EXPECT_EQ(LastMessage(), "Oh no! An error occurred when launching the internal web browser: "
                             "the embedded browser is not available");
    // The recorder is a local object, so the window has to let go of it before the test ends.
    Window->SetEmbeddedBrowser(nullptr);
}

TEST_F(MainWindowActions, LinksOpenTheirAddressesAndSayWhenTheyCannot)
{
    ToAnalysisMode();
    const struct
    {
        const char *Action;
        QString Address;
        // The full message expected when the address won't open. The website actions say "failed
        // to open url: " and the manuals only "failed to open ", so each row spells out its own.
        QString Failure;
    } cases[] = {
        {"VEXAWebsiteAction", WebSiteUrl(), "failed to open url: " + WebSiteUrl()},
        {"DatreeWebsiteAction", DatreeWebSiteUrl(), "failed to open url: " + DatreeWebSiteUrl()},
        // Without the help pages unpacked: the product site's manual.
        {"OnlineManualAction", WebSiteUrl() + "/webhelp/helpfile.htm",
         "failed to open " + WebSiteUrl() + "/webhelp/helpfile.htm"},
        {"VexaCCOnlineManualAction", CommandLineManualUrl(),
         "failed to open " + CommandLineManualUrl()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Action);
        // The address must be asked for in both rounds. Only the refused one may add a message,
        // and the successful one must stay silent.
        for (bool opens : {true, false}) {
            UrlsOpen = opens;
            Urls.clear();
            Sink.shown.clear();
            Trigger(c.Action);
            EXPECT_EQ(Urls, QStringList{c.Address});
            EXPECT_EQ(Sink.shown, opens ? QStringList() : QStringList{c.Failure});
        }
    }
    // With them, the manual that ships with the program, which is there
    // whatever the product site holds.
    ASSERT_TRUE(THelpFilesManager().CheckHelpFiles());
    Urls.clear();
    Sink.shown.clear();
    UrlsOpen = true;
    Trigger("OnlineManualAction");
    // Fatal, because the next lines read the first entry and would run past the end of an empty
    // list.
    ASSERT_EQ(Urls.size(), 1);
    EXPECT_TRUE(Urls[0].startsWith("file:///") && Urls[0].endsWith("/vexa_web_help/index.htm"))
        << Urls[0].toStdString();
    // The entry is a file URL, so it is turned back into a local path before the disk is checked.
    EXPECT_TRUE(QFileInfo::exists(QUrl(Urls[0]).toLocalFile()));
    // A bug report that cannot be opened gives the fixed text only.
    UrlsOpen = false;
    Urls.clear();
    Sink.shown.clear();
    QTest::mouseClick(Window->BottomButton("BugReportBtn"), Qt::LeftButton);
    EXPECT_EQ(Urls, QStringList{WebSiteUrl() + "/bugs"});
    EXPECT_EQ(
        Sink.shown,
        QStringList{
            "Oh no! An error occurred so that the requested operation could not be completed"});
}

TEST_F(MainWindowActions, CitationGoesToACitationWindowWithTheCitationPage)
{
    TRecordingBrowser browser;
    Window->SetEmbeddedBrowser(&browser);
    // Citations ask for window mode 1, where the databank and search pages use mode 0. The page is
    // then handed over as HTML text and not as an address.
    QTest::mouseClick(Window->BottomButton("CitationBtn"), Qt::LeftButton);
    EXPECT_EQ(browser.Calls,
              QStringList({"window mode 1 announced", "html " + GetCitationHtml(WebSiteUrl())}));
    browser.Calls.clear();
    browser.Fails = true;
    QTest::mouseClick(Window->BottomButton("CitationBtn"), Qt::LeftButton);
    ASSERT_FALSE(Sink.shown.isEmpty());
    // Only the start of the message is fixed, so the details after the second line may change
    // without breaking the test.
    EXPECT_TRUE(LastMessage().startsWith("Failed to create chromium browser\nProgram exception!"))
        << LastMessage().toStdString();
    Window->SetEmbeddedBrowser(nullptr);
}

// Help contents go to the help window; when it cannot show them, the user
// learns why and where the manual is on the web.
TEST_F(MainWindowActions, HelpContentsThatCannotBeShownPointToTheWebSite)
{
    const QString index = GetPrivateFile(QLatin1String(HelpIndexName), false);
    // QFile::open does not create folders, so the path to the index page is made first.
    QDir().mkpath(QFileInfo(index).absolutePath());
    {
        // The inner block closes the file when it ends, so the page is on disk before the action
        // looks for it.
        QFile file(index);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("<html></html>");
    }
    TRecordingBrowser browser;
    Window->SetEmbeddedBrowser(&browser);
    Window->DisplayHelpContentsActionExecute();
    EXPECT_EQ(browser.Calls, QStringList{"help " + index});
    // The second request throws this text. It must come back inside the longer message, followed
    // by the web address.
    browser.HelpFailure = QStringLiteral("the help window could not be made");
    Window->DisplayHelpContentsActionExecute();
    EXPECT_EQ(LastMessage(), "An error occurred when opening the help files: the help window "
                             "could not be made. Please go to " +
                                 WebSiteUrl() + " to view the help documentation");
    Window->SetEmbeddedBrowser(nullptr);
    QFile::remove(index);
}

TEST_F(MainWindowActions, ExamplesAreCopiedAndTheDialogStartsAmongThem)
{
    ToAnalysisMode();
    const QString folder = TExampleFiles().ExamplesFolder();
    // The folder must not exist yet. Otherwise the example file found below could be left from
    // earlier and would not prove that the action copied it.
    ASSERT_FALSE(QFileInfo::exists(folder));
    Trigger("ExampleFilesAction");
    // Answer is still empty, so this dialog is cancelled. The examples are copied before it opens
    // and stay there after the cancel.
    EXPECT_EQ(AskedFolder, folder);
    EXPECT_EQ(Asked, QStringList{"Open a File|All Files|*.*|VEXA Files|*.vex"});
    EXPECT_TRUE(QFileInfo::exists(QDir(folder).filePath("Drosophila_Adh.vex")));
    EXPECT_TRUE(Sink.shown.isEmpty()) << Sink.shown.join('\n').toStdString();
    // A file chosen there opens as any other.
    Answer = Fixture("nexus/ape_dna_sequential.nex");
    Trigger("ExampleFilesAction");
    EXPECT_TRUE(Window->State().DataFileName().endsWith("ape_dna_sequential.nex"))
        << LastMessage().toStdString();
    // The examples button runs the same action.
    Asked.clear();
    Answer.clear();
    Window->State().FreeActiveData();
    QTest::mouseClick(Window->BottomButton("ExamplesBtn"), Qt::LeftButton);
    // Counting one dialog is enough, as its title and filter were compared above. The data was
    // freed and Answer emptied first, so the click ends in a plain cancel.
    EXPECT_EQ(Asked.size(), 1);
}

TEST_F(MainWindowActions, TheMenuBarHasItsOwnOpenItemAndTheWebTools)
{
    ToAnalysisMode();
    QMenu *data = nullptr;
    QMenu *help = nullptr;
    // The menus are found by their visible text, including the ampersand that marks the
    // accelerator key, so renaming a menu breaks the lookup.
    for (QAction *item : Window->menuBar()->actions()) {
        if (item->text() == "&Data")
            data = item->menu();
        if (item->text() == "&Help")
            help = item->menu();
    }
    ASSERT_NE(data, nullptr);
    ASSERT_NE(help, nullptr);
    // The bar and the popup have separate open actions, and neither may hold the other's. Sharing
    // one would lose the difference between the two places.
    EXPECT_TRUE(data->actions().contains(Window->Action("DataOpenAFileAction")));
    EXPECT_FALSE(data->actions().contains(Window->Action("OpenFileAction")));
    EXPECT_TRUE(data->actions().contains(Window->Action("DataSelectGeneticCodeAction")));
    EXPECT_TRUE(
        Window->Popup(TMainPopup::Data)->actions().contains(Window->Action("OpenFileAction")));
    EXPECT_FALSE(
        Window->Popup(TMainPopup::Data)->actions().contains(Window->Action("DataOpenAFileAction")));
    // A submenu appears in its parent as its menuAction, so that action is what the Help menu must
    // contain.
    EXPECT_TRUE(help->actions().contains(Window->Popup(TMainPopup::WebTools)->menuAction()));
    EXPECT_TRUE(help->actions().contains(Window->Action("DatreeWebsiteAction")));
    EXPECT_EQ(Window->Action("ConcatenateFilesAction")->toolTip(),
              "Concatenate a set of sequence alignments into one super-alignment");
}

TEST_F(MainWindowActions, InThePrototypeModeTheBarsDataMenuSaysHowToReachData)
{
    // Looks the menu up afresh on each call and gives null when the text is not there. The test
    // calls it again after the change of mode and so does not rely on the first pointer.
    auto barMenu = [this](const QString &AText) -> QMenu * {
        for (QAction *item : Window->menuBar()->actions())
            if (item->text() == AText)
                return item->menu();
        return nullptr;
    };
    ASSERT_TRUE(IsPrototyper);
    QMenu *data = barMenu(QStringLiteral("&Data"));
    ASSERT_NE(data, nullptr);
    EXPECT_TRUE(data->menuAction()->isEnabled()) << "a disabled menu opens without a word";
    // One entry only, so no data action can be reached here. The entry is text to read and is
    // disabled, while the menu itself stays enabled so that it can be opened.
    ASSERT_EQ(data->actions().size(), 1);
    EXPECT_EQ(data->actions()[0]->text(),
              "Data menu not available in PROTOTYPE mode. To unlock this feature, click the "
              "ANALYZE button");
    EXPECT_FALSE(data->actions()[0]->isEnabled());
    ToAnalysisMode();
    data = barMenu(QStringLiteral("&Data"));
    ASSERT_NE(data, nullptr);
    EXPECT_TRUE(data->actions().contains(Window->Action("DataOpenAFileAction")));
}

// The hint is the tool tip and the status text; an action without one shows
// its caption, without the accelerator mark, and no status text.
TEST_F(MainWindowActions, AnalysisActionsShowTheirHintsInTheirPopups)
{
    // Each row names the popup that must hold the action. An empty hint marks the action that
    // falls back to its caption.
    const struct
    {
        const char *Action;
        TMainPopup Popup;
        const char *Hint;
    } cases[] = {
        {"ConstructUPGMATreeAction", TMainPopup::Phylogeny, "Construct and test a UPGMA tree."},
        {"AncestralSeqsMPAction", TMainPopup::Ancestors, "Infer ancestral sequences."},
        {"GammaParameterMLAction", TMainPopup::Rates, "Estimate a gamma parameter for site rates,"},
        {"TajimaRateTestAction", TMainPopup::Clocks, "Perform Tajima's relative rate test."},
        {"NucleotideCompAction", TMainPopup::Models, "Compute the composition of a nucleotide."},
        {"ComputeDatreeMLAction", TMainPopup::Clocks, "Compute a datree."},
        {"EvolutionaryProbsAction", TMainPopup::Clocks, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Action);
        QAction *action = Window->Action(QLatin1String(c.Action));
        ASSERT_NE(action, nullptr);
        const QString hint = QLatin1String(c.Hint);
        // QAction::text returns a copy, so removing the ampersand here does not change the action.
        // The status text has no such fallback and must equal the hint even when that is empty.
        EXPECT_EQ(action->toolTip(), hint.isEmpty() ? action->text().remove('&') : hint);
        EXPECT_EQ(action->statusTip(), hint);
        QMenu *popup = Window->Popup(c.Popup);
        EXPECT_TRUE(popup->actions().contains(action));
        // A QMenu shows no tool tips unless this is switched on, so without it the hints would be
        // set but not seen.
        EXPECT_TRUE(popup->toolTipsVisible());
    }
}

TEST(WebToolsManager, TicksInstallAndUninstallAndTheDescriptions)
{
    // The form is made on its own, without the main window, so its grid can be tested apart from
    // the action that opens it.
    TThirdPartyForm form;
    EXPECT_EQ(form.windowTitle(), "VEXA Web Tools Manager");
    EXPECT_EQ(form.size(), QSize(444, 443));
    EXPECT_TRUE(form.Memo1()->toPlainText().isEmpty());
    // Cell takes the column first and then the row, with row 0 for the headings. The tools follow
    // in rows 1 and 2.
    const QStringList titles = {form.Cell(1, 0), form.Cell(2, 0), form.Cell(3, 0)};
    EXPECT_EQ(titles, QStringList({"Select", "Available Tools", "Installed"}));
    EXPECT_EQ(form.Cell(2, 1), "Datamonkey (SLAC)");
    EXPECT_EQ(form.Cell(2, 2), "Datree (Divergence Times)");
    EXPECT_EQ(form.Cell(1, 1), "0");
    EXPECT_EQ(form.Cell(1, 2), "0");
    // Uninstall with nothing ticked changes nothing; Install then writes False in both rows.
    form.UninstallButton()->click();
    EXPECT_EQ(form.Cell(3, 1), "");
    // Install writes the tick of each tool row as text in column 3 and leaves the heading alone.
    // With nothing ticked both rows read "False"; after ticking row 1 they read "True" and
    // "False".
    form.InstallButton()->click();
    EXPECT_EQ(form.Cell(3, 1), "False");
    EXPECT_EQ(form.Cell(3, 2), "False");
    EXPECT_EQ(form.Cell(3, 0), "Installed");
    form.SetChecked(1, true);
    form.InstallButton()->click();
    EXPECT_EQ(form.Cell(3, 1), "True");
    EXPECT_EQ(form.Cell(3, 2), "False");
    // Uninstall empties only the ticked rows. Row 1 is still ticked after the install and becomes
    // "", while row 2 keeps its "False".
    form.UninstallButton()->click();
    EXPECT_EQ(form.Cell(3, 1), "");
    EXPECT_EQ(form.Cell(3, 2), "False");
    // The tool name of the first row describes SLAC; every other cell the knowledge base.
    const struct
    {
        // Col and Row count the heading as row 0, the same as Cell does.
        int Col, Row;
        bool Slac;
    } cells[] = {{2, 1, true}, {2, 2, false}, {1, 1, false}, {3, 1, false}, {3, 2, false}};
    for (const auto &c : cells) {
        // The widget's own rows start below the heading, hence the minus one: the case {2, 1}
        // selects row 0, column 2. Selecting the cell that is already current sends no signal, so
        // another column is chosen first: 2 when the target is 1, otherwise 1.
        form.StringGrid1()->setCurrentCell(c.Row - 1, c.Col == 1 ? 2 : 1); // move away first
        form.StringGrid1()->setCurrentCell(c.Row - 1, c.Col);
        EXPECT_EQ(form.Memo1()->toPlainText(), c.Slac ? TThirdPartyForm::SlacDescription()
                                                      : TThirdPartyForm::DatreeDescription())
            << c.Col << "," << c.Row;
    }
}

TEST_F(MainWindowActions, TheWebToolsManagerIsModalAndFreedWhenClosed)
{
    bool seen = false;
    // Must be set up before the action is triggered, because the trigger does not return while the
    // modal form is open. The handler runs during that time and writes to seen by reference.
    AnswerNextModal([&](QWidget *AModal) {
        seen = qobject_cast<TThirdPartyForm *>(AModal) != nullptr;
        const QString folder = QStringLiteral(VEXA_TEST_OUTPUT_DIR);
        QDir().mkpath(folder);
        const QString file = QDir(folder).filePath(
            QStringLiteral("web-tools-manager-%1.png").arg(QGuiApplication::platformName()));
        AModal->grab().save(file);
        std::cout << "screenshot: " << file.toStdString() << std::endl;
        // Ends the modal loop. Without it the trigger below would go on waiting for the form.
        static_cast<QDialog *>(AModal)->reject();
    });
    Trigger("ThirdPartyToolsAction");
    // Stays false if no modal window appeared or if it was of another type.
    EXPECT_TRUE(seen);
    // findChild searches the whole tree below the window, so null means that the form was deleted
    // and not merely hidden.
    EXPECT_EQ(Window->findChild<TThirdPartyForm *>(), nullptr);
}

TEST(WebAddresses, LinksFileKeysAndTheAddressesBuiltOnThem)
{
    // Mixes both kinds of line end and puts blanks around one key, which is also in lower case.
    // All of these must be read the same way.
    const QString text = QStringLiteral("Search=https://s.example/\r\n blastn = "
                                        "https://b.example/B?x=1\r\nQUERY=https://q.example/q\n");
    // The key matches whatever its case, and the blanks around it are dropped. Only the first
    // equals sign splits the line, so the one inside the address stays part of the value.
    EXPECT_EQ(WebLinkFromText(text, "BLASTn"), "https://b.example/B?x=1");
    EXPECT_EQ(WebLinkFromText(text, "QUERY"), "https://q.example/q");
    // An unknown key gives an empty address, and "BLASTp" must not be answered with the similar
    // "blastn" entry.
    EXPECT_EQ(WebLinkFromText(text, "BLASTp"), "");
    EXPECT_EQ(QueryGenBankAddress("https://q.example/q", false), "https://q.example/q?db=protein");
    EXPECT_EQ(BlastSearchAddress("https://b.example/B?x=1", "ACGT"),
              "https://b.example/B?x=1&QUERY=ACGT");
    // A sequence cannot add parameters of its own.
    EXPECT_EQ(BlastSearchAddress("https://b.example/B?x=1", "AC&CMD=x"),
              "https://b.example/B?x=1&QUERY=AC%26CMD%3Dx");
}

} // namespace

TEST_F(MainWindowActions, AlignerOptionActionsOpenTheirOptionsWindowForTheirDataKind)
{
    // Records what the alignment windows are asked to save.
    struct TRecordingAlignmentWindows : IAlignmentWindows
    {
        bool OpenAlignmentFile(const QString &) override { return false; }
        bool OpenTraceFile(const QString &) override { return false; }
        bool BuildAlignment() override { return false; }
        bool EditSequencerFiles() override { return false; }
        // Throws before anything is logged when Fails is set, so a failed save leaves Saved empty.
        // Otherwise it notes the aligner and the number of the data type.
        bool SaveAlignerOptions(bool AMuscle, TSnTokenCode AType) override
        {
            if (Fails)
                throw EVexaError(QStringLiteral("the options file cannot be written"));
            Saved << QStringLiteral("%1 %2").arg(AMuscle ? "muscle" : "clustal").arg(int(AType));
            return true;
        }
        QStringList Saved;
        bool Fails = false;
    } windows;
    // The previous hooks are kept for the end of the test, because the recorder is local and the
    // opener must not point to it afterwards.
    const TDataOpenHooks previous = DataOpenHooks();
    TDataOpenHooks hooks = previous;
    hooks.Alignment = &windows;
    SetDataOpenHooks(hooks);
    // The six actions are the two aligners crossed with three data kinds, so a mix-up in either
    // part gives a wrong entry.
    const struct
    {
        const char *Action;
        bool Muscle;
        TSnTokenCode Type;
    } cases[] = {
        {"AlignDnaMuscleAction", true, snNucleotide},
        {"AlignCodonsMuscleAction", true, snCoding},
        {"AlignProteinMuscleAction", true, snProtein},
        {"AlignDnaClustalAction", false, snNucleotide},
        {"AlignCodonsClustalAction", false, snCoding},
        {"AlignProteinClustalAction", false, snProtein},
    };
    for (const auto &c : cases) {
        windows.Saved.clear();
        // Runs the action by name without going through its QAction. The log is cleared before it
        // and must hold exactly one save after it, which also rules out a second call.
        EXPECT_TRUE(Window->DataActions().Execute(QLatin1String(c.Action)));
        EXPECT_EQ(
            windows.Saved,
            QStringList{
                QStringLiteral("%1 %2").arg(c.Muscle ? "muscle" : "clustal").arg(int(c.Type))})
            << c.Action;
    }
    EXPECT_TRUE(Sink.shown.isEmpty()) << Sink.shown.join('\n').toStdString();
    windows.Fails = true;
    // Execute returns true here as well: the result does not report the failure, which reaches the
    // user only as a message.
    EXPECT_TRUE(Window->DataActions().Execute(QStringLiteral("AlignDnaClustalAction")));
    EXPECT_EQ(LastMessage(), "Oh no! An error occurred and the requested operation could not be "
                             "completed: the options file cannot be written");
    SetDataOpenHooks(previous);
}

TEST_F(MainWindowActions, ASequencesBlastSearchGoesToTheBrowserOrTheUsersOwn)
{
    ToAnalysisMode();
    // The same rows serve both routes: Encoded is what the address carries, and Call is what the
    // embedded browser is given. Protein searches use a page of their own.
    const struct
    {
        const char *Sequence;
        bool Nucleotide;
        const char *Page; // the key of the web-link file
        // The hyphen may stand in a query as it is, but the star becomes %2A, the ampersand %26
        // and the equals sign %3D. In the last row the sequence thus stays one value and cannot
        // replace QUERY.
        const char *Encoded;
        const char *Call;
    } cases[] = {
        {"ACGT-N", true, "BLASTn", "ACGT-N", "blast 'ACGT-N' nuc"},
        {"MKV*", false, "BLASTp", "MKV%2A", "blast 'MKV*' prot"},
        {"AC&QUERY=x", true, "BLASTn", "AC%26QUERY%3Dx", "blast 'AC&QUERY=x' nuc"},
    };
    for (const auto &c : cases) {
        Urls.clear();
        Window->DataActions().BlastSequence(c.Sequence, c.Nucleotide);
        EXPECT_EQ(Urls, QStringList{WebLinkAddress(c.Page) + "&QUERY=" + c.Encoded}) << c.Sequence;
    }
    TRecordingBrowser browser;
    Window->SetEmbeddedBrowser(&browser);
    // The rows run again with a browser set. It must get the sequence as typed, since percent
    // encoding belongs only to the address built for the user's own browser.
    for (const auto &c : cases) {
        browser.Calls.clear();
        Urls.clear();
        Window->DataActions().BlastSequence(c.Sequence, c.Nucleotide);
        EXPECT_EQ(browser.Calls, QStringList({"window mode 0 announced", c.Call})) << c.Sequence;
        EXPECT_TRUE(Urls.isEmpty());
    }
    EXPECT_TRUE(Sink.shown.isEmpty()) << Sink.shown.join('\n').toStdString();
    Window->SetEmbeddedBrowser(nullptr);
}

// A record's page, in the browser or in the user's own, with the identifier
// kept as one query value.
TEST_F(MainWindowActions, AGenBankRecordGoesToTheBrowserOrTheUsersOwn)
{
    ToAnalysisMode();
    // The database and the record format change together: nucleotide goes with GenBank and protein
    // with GenPept.
    const struct
    {
        const char *Accession;
        bool Nucleotide;
        const char *Query; // after the query address
        const char *Call;
    } cases[] = {
        {"AB000263", true, "?cmd=Retrieve&db=nucleotide&list_uids=AB000263&dopt=GenBank",
         "records 'AB000263' nuc"},
        {"P69905", false, "?cmd=Retrieve&db=protein&list_uids=P69905&dopt=GenPept",
         "records 'P69905' prot"},
        {"X1&db=y", true, "?cmd=Retrieve&db=nucleotide&list_uids=X1%26db%3Dy&dopt=GenBank",
         "records 'X1&db=y' nuc"},
    };
    // No embedded browser is set yet, so this round checks the addresses. The round after it
    // checks the browser calls for the same records.
    for (const auto &c : cases) {
        Urls.clear();
        Window->DataActions().ShowGenBankRecord(c.Accession, c.Nucleotide);
        EXPECT_EQ(Urls, QStringList{WebLinkAddress("QUERY") + c.Query}) << c.Accession;
    }
    TRecordingBrowser browser;
    Window->SetEmbeddedBrowser(&browser);
    for (const auto &c : cases) {
        browser.Calls.clear();
        Urls.clear();
        Window->DataActions().ShowGenBankRecord(c.Accession, c.Nucleotide);
        // The window is requested before the record is shown, and the identifier arrives
        // unencoded: "X1&db=y" here, against "X1%26db%3Dy" in the address.
        EXPECT_EQ(browser.Calls, QStringList({"window mode 0 announced", c.Call})) << c.Accession;
        EXPECT_TRUE(Urls.isEmpty());
    }
    EXPECT_TRUE(Sink.shown.isEmpty()) << Sink.shown.join('\n').toStdString();
    Window->SetEmbeddedBrowser(nullptr);
}
