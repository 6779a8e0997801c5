// The embedded browser: its start-up settings, the error pages, and the help
// window that F1 and the help actions open (a real browser engine, offscreen
// or under Xvfb).
#include "app/HelpFiles.h"
#include "app/WebAddresses.h"
#include "app/WindowTray.h"
#include "app/ui/MainDataActions.h"
#include "app/ui/ProtoDataTypeDlg.h"
#include "app/ui/VexaForm.h"
#include "browser/ui/BrowserSetup.h"
#include "browser/ui/ChromiumBrowser.h"
#include "foundation/ErrorMessages.h"
#include "foundation/PrivateFolder.h"
#include "foundation/ProgramFlags.h"
#include "launch/run/CodonSelectionUpload.h"

#include "../foundation/ScopedConfigFolder.h"
#include "RecordingMessageSink.h"

#include <QAction>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// The browser library needs its settings before the test program makes its
// application object.
const bool BrowserPrepared = [] {
    // Static initialisation runs this lambda ahead of main, which puts the call before the
    // application object. The returned true gives a later test a value to assert.
    PrepareEmbeddedBrowserLibrary();
    return true;
}();

// Runs AScript in the page and waits for its answer.
QVariant RunScript(QWebEngineView &AView, const QString &AScript)
{
    QVariant result;
    bool done = false;
    // runJavaScript returns at once and delivers its answer through the event loop, so the value
    // is not there yet when the next statement runs.
    AView.page()->runJavaScript(AScript, [&](const QVariant &AValue) {
        result = AValue;
        done = true;
    });
    // Waiting goes through qWait because it keeps processing events; a plain sleep would hold up
    // the very answer it waits for. After 20 s the result stays an invalid QVariant, which the
    // callers turn into an empty string.
    QDeadlineTimer deadline(20000);
    while (!done && !deadline.hasExpired())
        QTest::qWait(20);
    return result;
}

// The topic the help window shows, once it is AExpected or 30 s have passed.
QString ShownTopic(TChromiumBrowser &AWindow, const QString &AExpected)
{
    QDeadlineTimer deadline(30000);
    QString topic;
    while (!deadline.hasExpired()) {
        // The pause comes before the first look, so a navigation that was only just requested has
        // time to start and the old page is less likely to be read.
        QTest::qWait(50);
        // No script is sent while a page is loading, since its document is about to be replaced.
        if (AWindow.IsLoading())
            continue;
        // The topic is read from the data-topic attribute of the element with the id topic. A page
        // without that element gives an empty string instead of a script error.
        topic = RunScript(*AWindow.ActiveBrowser(),
                          QStringLiteral("var f = document.getElementById('topic'); "
                                         "f ? f.getAttribute('data-topic') : ''"))
                    .toString();
        if (topic == AExpected)
            break;
    }
    // On a timeout this is the topic seen last, so a failed comparison in the caller prints what
    // the window really showed.
    return topic;
}

} // namespace

// Checks the pure text function behind the browser's switches: which ones it appends, in which
// order, and when it leaves one out because the user has given it.
TEST(BrowserSetup, CommandLineAddsItsSwitchesOnce)
{
    struct TCase
    {
        const char *Existing;
        bool Offscreen;
        const char *Expected;
    };
    // In the third row the blanks around the user's switch are trimmed and one blank joins the
    // parts. In the fourth, --lang=de suppresses --lang=en because the name before the equals sign
    // counts, and --disable-gpu is already there, so only --proxy-auto-detect is added.
    const TCase cases[] = {
        {"", false, "--proxy-auto-detect --lang=en"},
        {"", true, "--proxy-auto-detect --lang=en --disable-gpu"},
        {"  --no-sandbox  ", false, "--no-sandbox --proxy-auto-detect --lang=en"},
        // The user's own choices stay and are not given twice.
        {"--lang=de --disable-gpu", true, "--lang=de --disable-gpu --proxy-auto-detect"},
        {"--proxy-auto-detect", false, "--proxy-auto-detect --lang=en"},
        // A switch that only starts like one of ours is another switch.
        {"--language-x", false, "--language-x --proxy-auto-detect --lang=en"},
    };
    for (const TCase &c : cases)
        EXPECT_EQ(BrowserCommandLine(c.Existing, c.Offscreen), QByteArray(c.Expected))
            << c.Existing;
}

TEST(BrowserSetup, RootRunsWithoutTheSandboxAndTheCommandLineIsSet)
{
    ASSERT_TRUE(BrowserPrepared);
    // Chromium refuses to start its sandbox as root, so for that user the variable that turns it
    // off must have been set. Under another user nothing is checked here.
    if (geteuid() == 0) {
        EXPECT_FALSE(qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"));
    }
    // Checks for one switch instead of the whole text, because the environment of the test run may
    // have brought switches of its own.
    EXPECT_TRUE(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS").contains("--proxy-auto-detect"));
}

TEST(BrowserSetup, AMissingRenderProgramIsReportedInTheProgramsWords)
{
    const QByteArray saved = qgetenv("QTWEBENGINEPROCESS_PATH");
    // The path names a file that does not exist, which makes Initialize fail before a window is
    // made.
    qputenv("QTWEBENGINEPROCESS_PATH", "/nonexistent/vexa_browser");
    TEmbeddedBrowser browser;
    QString message;
    // The exception is caught here so that the environment is restored before anything is
    // compared. If nothing is thrown, message stays empty and the comparison below fails.
    try {
        browser.Initialize();
    } catch (const EVexaError &e) {
        message = e.message();
    }
    // qgetenv gives an empty array for an unset variable, and setting that back would leave the
    // variable present but empty, so it is removed instead.
    if (saved.isEmpty())
        qunsetenv("QTWEBENGINEPROCESS_PATH");
    else
        qputenv("QTWEBENGINEPROCESS_PATH", saved);
    EXPECT_EQ(message,
              QStringLiteral(
                  "VEXA is missing a needed resource file (vexa_browser). Please re-install VEXA"));
    EXPECT_EQ(browser.HelpWindow(), nullptr);
}

TEST(BrowserWindow, LoadErrorPagesSayWhatWentWrong)
{
    struct TCase
    {
        int Code;
        const char *Text;
        const char *Expected;
    };
    // An aborted load gives no page at all. Codes with a known name use the program's own sentence
    // and drop the browser's text; code -6 has no such entry here, so the heading stands over the
    // bare number and the browser's text in escaped form.
    const TCase cases[] = {
        {-3, "aborted", ""},
        {-105, "ignored",
         "<h1>Oops!</h1><br><p>Error: -105 Name Not Resolved</p><p>This URL could not be "
         "resolved.</p>"},
        {-400, "ignored",
         "<h1>How Embarrassing!</h1><br><p>Error: -400 Cache Miss</p><p>This is most likely due to "
         "a page requiring "
         "a form submit.  Try pressing F5 or navigating to this page as you would normally.</p>"},
        // The browser's text is shown as text, never as markup.
        {-6, "file <missing> & gone",
         "<h1>How Embarrassing!</h1><br><p>Error: -6</p><p>file &lt;missing&gt; &amp; gone</p>"},
    };
    for (const TCase &c : cases)
        EXPECT_EQ(LoadErrorPage(c.Code, QLatin1String(c.Text)), QLatin1String(c.Expected))
            << c.Code;
}

// Gives each help test its own configuration folder, message recorder and started browser. Tests
// open help either directly through Browser or through a main window that was handed the same
// object, so Browser.HelpWindow() shows the result in both cases.
class HelpWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // HOME is changed first, so that the help files check and the browser start both run with
        // the test's folder in place.
        Config.Set("HOME", Config.Path("home"));
        ASSERT_TRUE(THelpFilesManager().CheckHelpFiles());
        Browser.Initialize();
    }
    void TearDown() override
    {
        Browser.Finish();
        // IsPrototyper is a program-wide flag and outlives the test, so it is put back for the
        // next one.
        IsPrototyper = false;
    }
    // A main window that reaches nothing outside, with its help in Browser.
    std::unique_ptr<TVexaForm> MainWindow()
    {
        // The mode decides which topic the help image opens, so it is fixed before the form is
        // built.
        IsPrototyper = false;
        TVexaForm::TOptions options;
        options.StartUpdateTimer = false;
        options.StartUnpackThreads = false;
        options.CopyExampleFiles = false;
        auto window = std::make_unique<TVexaForm>(options);
        // The form gets a plain pointer to the fixture's member. It must therefore be gone before
        // Browser is, which holds because the tests keep the returned pointer in a local or a
        // temporary.
        window->SetEmbeddedBrowser(&Browser);
        return window;
    }

    // Members are destroyed in reverse order: the browser goes first and the configuration folder
    // last, after everything that may still use it.
    ScopedConfigFolder Config;
    RecordingMessageSink Sink;
    TEmbeddedBrowser Browser;
};

// Follows one help window through three topics and a close. The same pointer is compared
// throughout, which shows that the window is reused and not made anew.
TEST_F(HelpWindow, ShowsTheTopicAndIsReusedAndClosingOnlyHidesIt)
{
    TWindowTray tray;
    RegisterWindowTrayHandler(&tray);
    // The full path of a help request: context number 3002 maps to the topic Open_Data.htm, that
    // becomes a help page path, and ShowHelpPage loads it.
    Browser.ShowHelpPage(ContextHelpPath(MapHelpContextToTopic(3002)));
    TChromiumBrowser *window = Browser.HelpWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->Mode(), TChromiumBrowser::HelpMode);
    EXPECT_EQ(ShownTopic(*window, QStringLiteral("Open_Data.htm")),
              QStringLiteral("Open_Data.htm"));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("VEXA Help"));
    EXPECT_TRUE(window->AddressBox()->text().startsWith(QLatin1String("file:///")));
    // A help window gets no tray button and no message.
    EXPECT_EQ(tray.ButtonCount(false) + tray.ButtonCount(true), 0);
    EXPECT_TRUE(Sink.shown.isEmpty()) << Sink.shown.join('\n').toStdString();

    // A topic in a folder of the help site.
    const QString muscle = QStringLiteral("Part_II_Assembling_Data_For_Analysis/"
                                          "Building_Sequence_Alignments/MUSCLE/About_Muscle.htm");
    Browser.ShowHelpPage(ContextHelpPath(MapHelpContextToTopic(2027)));
    // A second request must navigate the existing window, so the pointer stays the same while the
    // topic changes.
    EXPECT_EQ(Browser.HelpWindow(), window);
    EXPECT_EQ(ShownTopic(*window, muscle), muscle);

    // Closing a help window leaves the object alive: HelpWindow() still returns it, and the next
    // request makes it visible again.
    window->close();
    EXPECT_FALSE(window->isVisible());
    ASSERT_EQ(Browser.HelpWindow(), window);
    Browser.ShowHelpPage(ContextHelpPath(MapHelpContextToTopic(6017)));
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(ShownTopic(*window, QStringLiteral("Analyze_and_Prototype_Modes.htm")),
              QStringLiteral("Analyze_and_Prototype_Modes.htm"));
    // Back returns to the topic before.
    ASSERT_TRUE(window->Action(QStringLiteral("actPrev"))->isEnabled());
    // The history also survives the close: the topics were Open_Data, About_Muscle and
    // Analyze_and_Prototype_Modes, so one step back gives About_Muscle.
    window->Action(QStringLiteral("actPrev"))->trigger();
    EXPECT_EQ(ShownTopic(*window, muscle), muscle);
    // The tray is a local of this test, so its registration has to end before it is destroyed.
    RegisterWindowTrayHandler(nullptr);
}

TEST(HelpLinks, ATopicLinkBecomesTheIndexPagesTopicAddress)
{
    // Topics live inside the index page, which picks the one to show from the #t= part of its
    // address. The function turns a direct link to a topic file into that form.
    const QUrl index = QUrl::fromLocalFile(QStringLiteral("/h/site/index.htm"));
    const struct
    {
        const char *Link;
        const char *Address; // "" for a link the window leaves alone
    } cases[] = {
        {"/h/site/Open_Data.htm", "file:///h/site/index.htm#t=Open_Data.htm"},
        {"/h/site/Part_I/Basics.htm", "file:///h/site/index.htm#t=Part_I/Basics.htm"},
        {"/h/site/index.htm", ""},
        {"/h/other/Open_Data.htm", ""},
    };
    // The current address already carries a topic, so each result also shows that the old fragment
    // is replaced and not extended. Links to the index page itself or to a file outside its folder
    // give an empty address.
    for (const auto &c : cases)
        EXPECT_EQ(HelpTopicLinkAddress(QUrl(index.toString() + "#t=First_Time_User.htm"),
                                       QUrl::fromLocalFile(QLatin1String(c.Link)))
                      .toString(),
                  QLatin1String(c.Address))
            << c.Link;
    // When the page shown is not a local one, even a link to a local file is left alone.
    EXPECT_TRUE(
        HelpTopicLinkAddress(QUrl("https://example.org/index.htm"), QUrl::fromLocalFile("/h/a.htm"))
            .isEmpty());
}

// Checks that a click inside the topic frame reaches both the topic shown and the address box, and
// that Back undoes both.
TEST_F(HelpWindow, ALinkInATopicMovesTheAddressAndBackReturns)
{
    Browser.ShowHelpPage(ContextHelpPath(QStringLiteral("First_Time_User.htm")));
    TChromiumBrowser *window = Browser.HelpWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(ShownTopic(*window, QStringLiteral("First_Time_User.htm")),
              QStringLiteral("First_Time_User.htm"));
    // The reader clicks "Open_Data.htm" in the topic.
    RunScript(*window->ActiveBrowser(),
              QStringLiteral("document.getElementById('topic').contentDocument"
                             ".querySelector('a[href=\"Open_Data.htm\"]').click(); true"));
    EXPECT_EQ(ShownTopic(*window, QStringLiteral("Open_Data.htm")),
              QStringLiteral("Open_Data.htm"));
    // The address box may change a little later than the frame's topic, so it gets its own wait.
    QDeadlineTimer deadline(20000);
    while (!window->AddressBox()->text().endsWith(QLatin1String("#t=Open_Data.htm")) &&
           !deadline.hasExpired())
        QTest::qWait(20);
    EXPECT_TRUE(window->AddressBox()->text().endsWith(QLatin1String("index.htm#t=Open_Data.htm")))
        << window->AddressBox()->text().toStdString();
    ASSERT_TRUE(window->Action(QStringLiteral("actPrev"))->isEnabled());
    window->Action(QStringLiteral("actPrev"))->trigger();
    EXPECT_EQ(ShownTopic(*window, QStringLiteral("First_Time_User.htm")),
              QStringLiteral("First_Time_User.htm"));
    // The deadline is started afresh, since the first one has been running since the click was
    // checked.
    deadline = QDeadlineTimer(20000);
    while (!window->AddressBox()->text().endsWith(QLatin1String("#t=First_Time_User.htm")) &&
           !deadline.hasExpired())
        QTest::qWait(20);
    EXPECT_TRUE(window->AddressBox()->text().endsWith(QLatin1String("#t=First_Time_User.htm")))
        << window->AddressBox()->text().toStdString();
}

// Drives help from the main window by key and by mouse, with the fixture's browser as the
// receiver.
TEST_F(HelpWindow, F1InTheMainWindowOpensTheContentsAndTheHelpImageTheModesTopic)
{
    const std::unique_ptr<TVexaForm> window = MainWindow();
    TVexaForm &main = *window;
    main.show();
    // Key shortcuts work only in an active window, so the test waits for exposure and activation
    // before it sends F1.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    main.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
    QTest::keyClick(&main, Qt::Key_F1);
    ASSERT_NE(Browser.HelpWindow(), nullptr);
    EXPECT_TRUE(Browser.HelpWindow()->isVisible());
    // The contents page shows the first-time topic.
    EXPECT_EQ(ShownTopic(*Browser.HelpWindow(), QStringLiteral("First_Time_User.htm")),
              QStringLiteral("First_Time_User.htm"));
    // The contents open with the plain index address, without a #t= part, although the page itself
    // chooses the first-time topic.
    EXPECT_TRUE(Browser.HelpWindow()->AddressBox()->text().endsWith(QLatin1String("/index.htm")));

    auto *image = main.findChild<QWidget *>(QStringLiteral("ProtoHelpImage"));
    ASSERT_NE(image, nullptr);
    // With IsPrototyper false the image leads to the topic about the two modes, in the help window
    // that F1 opened.
    QTest::mouseClick(image, Qt::LeftButton);
    EXPECT_EQ(ShownTopic(*Browser.HelpWindow(), QStringLiteral("Analyze_and_Prototype_Modes.htm")),
              QStringLiteral("Analyze_and_Prototype_Modes.htm"));
    EXPECT_TRUE(Sink.shown.isEmpty()) << Sink.shown.join('\n').toStdString();
}

TEST_F(HelpWindow, WithoutTheHelpPagesTheMainWindowSaysSo)
{
    // Only the index file is removed, and only after SetUp has checked the help files, so the
    // absence is met at the moment help is asked for.
    QFile::remove(GetPrivateFile(QLatin1String(HelpIndexName), false));
    // The main window is a temporary and is gone after this statement. The outcome is therefore
    // read from Browser and Sink, which outlive it.
    MainWindow()->DisplayHelpContentsActionExecute();
    EXPECT_EQ(Browser.HelpWindow(), nullptr);
    // An assertion and not an expectation, because last() on an empty list is not allowed.
    ASSERT_FALSE(Sink.shown.isEmpty());
    EXPECT_TRUE(Sink.shown.last().contains(QLatin1String(
        "Oh no! The help files are missing on your system. To view the VEXA help, please go to ")))
        << Sink.shown.last().toStdString();
}

// The main window's web-data and citation windows: the empty browser goes
// without a tray button, the databank page and the citation with one; the
// databank address comes from the web-link file (the page itself needs the
// network, which a test does not have).
TEST_F(HelpWindow, WebAndCitationWindowsOfTheMainWindow)
{
    TWindowTray tray;
    RegisterWindowTrayHandler(&tray);
    const std::unique_ptr<TVexaForm> window = MainWindow();
    RegisterWindowTrayHandler(
        &tray); // the main window registers its own tray; these windows report here
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    // Replaces the call that hands an address to the desktop, so no action in this test can start
    // an outside browser.
    window->ActionDialogs().OpenUrl = [](const QUrl &) { return false; };

    window->Action(QStringLiteral("ShowBrowserAction"))->trigger();
    // The list is fetched anew at each call. Qt appends children as they are created, so last() is
    // the window opened most recently.
    auto browsers = [&] {
        return window->findChildren<TChromiumBrowser *>(Qt::FindDirectChildrenOnly);
    };
    ASSERT_EQ(browsers().size(), 1);
    TChromiumBrowser *empty = browsers().first();
    EXPECT_TRUE(empty->isVisible());
    // The browser is a child of the main window for ownership, yet a window of its own on the
    // screen.
    EXPECT_TRUE(empty->isWindow());
    EXPECT_EQ(empty->Mode(), TChromiumBrowser::BrowserMode);
    EXPECT_EQ(tray.ButtonCount(false) + tray.ButtonCount(true), 0);

    window->Action(QStringLiteral("QueryDatabankAction"))->trigger();
    ASSERT_EQ(browsers().size(), 2);
    TChromiumBrowser *query = browsers().last();
    // The address box is enough to check the request, as it does not depend on the page arriving.
    EXPECT_EQ(query->AddressBox()->text(),
              WebLinkAddress(QStringLiteral("QUERY")) + QStringLiteral("?db=nucleotide"));
    EXPECT_EQ(tray.ButtonCount(false), 1);

    QTest::mouseClick(window->BottomButton(QStringLiteral("CitationBtn")), Qt::LeftButton);
    ASSERT_EQ(browsers().size(), 3);
    TChromiumBrowser *citation = browsers().last();
    EXPECT_EQ(citation->Mode(), TChromiumBrowser::CitationMode);
    EXPECT_EQ(citation->size(), QSize(700, 500));
    EXPECT_EQ(tray.ButtonCount(false), 2);
    QString heading;
    QDeadlineTimer deadline(30000);
    // The heading stays empty until the citation page has loaded, so the loop asks again until it
    // has text or 30 s have passed.
    while (heading.isEmpty() && !deadline.hasExpired()) {
        QTest::qWait(50);
        if (!citation->IsLoading())
            heading = RunScript(*citation->ActiveBrowser(),
                                QStringLiteral(
                                    "var h = document.querySelector('h2'); h ? h.textContent : ''"))
                          .toString();
    }
    EXPECT_EQ(heading, QStringLiteral("Citing VEXA in Publications"));
    const QString folder = QStringLiteral(VEXA_TEST_OUTPUT_DIR);
    // A picture is saved only when the build names an output folder. The platform name in the file
    // name keeps offscreen and Xvfb pictures apart.
    if (!folder.isEmpty()) {
        QDir().mkpath(folder);
        citation->grab().save(QDir(folder).filePath(
            QStringLiteral("citation-window-%1.png").arg(QGuiApplication::platformName())));
    }
    EXPECT_TRUE(Sink.shown.isEmpty()) << Sink.shown.join('\n').toStdString();
    // Closing frees the window and takes its tray button.
    citation->close();
    QTest::qWait(50);
    // A deferred delete may still be queued after the wait, so such events are delivered by hand
    // before the windows are counted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(browsers().size(), 2);
    EXPECT_EQ(tray.ButtonCount(false), 1);
    RegisterWindowTrayHandler(nullptr);
}

// From start-up on, the codon-selection server's result page opens in a
// browser window of the program that offers no export and no Add To
// Alignment; when the browser finishes, the page goes to the desktop again.
TEST(BrowserSetup, CodonSelectionResultsOpenInABrowserWindowWithoutExports)
{
    ScopedConfigFolder config;
    TEmbeddedBrowser browser;
    browser.Initialize();
    // The setter returns the opener it replaces. Setting an empty one is how the test gets hold of
    // the current opener, and the next line puts it back.
    const TCodonResultPageOpener opener = SetCodonResultPageOpener({});
    SetCodonResultPageOpener(opener);
    ASSERT_TRUE(opener);

    QTemporaryDir dir;
    QFile page(dir.filePath("result.html"));
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.write("<html><body>job 5f3a9c01e2</body></html>");
    page.close();
    const QString address = QUrl::fromLocalFile(page.fileName()).toString();
    // Here the window has no known parent to search, so browser windows are collected from all
    // top-level widgets and the new one is found by comparing with the list from before.
    const auto browsers = [] {
        QList<TChromiumBrowser *> found;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *b = qobject_cast<TChromiumBrowser *>(w))
                found << b;
        return found;
    };
    const QList<TChromiumBrowser *> before = browsers();
    opener(address);
    TChromiumBrowser *window = nullptr;
    for (TChromiumBrowser *b : browsers())
        if (!before.contains(b))
            window = b;
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->Mode(), TChromiumBrowser::BrowserMode);
    // Loading runs in the background, so the address is awaited instead of read once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->ActiveBrowser()->url() == QUrl(address); }));
    for (const char *name :
         {"AddToAlignment", "actSaveToTextFile", "actExportExcel", "actExportCsv"})
        EXPECT_FALSE(window->Action(QLatin1String(name))->isVisible()) << name;
    // The page's own commands stay.
    EXPECT_TRUE(window->Action("actPrev")->isVisible());
    window->close();
    browser.Finish();
    // After Finish the registration must be withdrawn: the setter hands back an empty function,
    // which converts to false.
    EXPECT_FALSE(SetCodonResultPageOpener({}));
}
