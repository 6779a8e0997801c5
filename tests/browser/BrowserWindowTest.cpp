// The browser window on real pages: its modes, tabs, the page's context menu,
// printing, the text and table exports, large pages, downloads and the busy
// window of a list import.
#include "WebPageTestSupport.h"
#include "browser/CaptionText.h"
#include "browser/ui/BrowserImportController.h"
#include "browser/ui/ChromiumBrowser.h"
#include "browser/ui/HtmlOptionsDialog.h"
#include "foundation/PleaseWait.h"
#include "foundation/VexaStrings.h"
#include "foundation/VexaWindowInfo.h"
#include "results/MatrixExport.h"
#include "results/present/ResultPageViewer.h"

#include "../foundation/ScopedConfigFolder.h"
#include "FixedAnswers.h"
#include "LocalHttpServer.h"
#include "RecordingMessageSink.h"
#include "SaveDialogDriver.h"
#include "UnreplaceableTargets.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPrinter>
#include <QProcess>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <memory>

namespace {

// A file that cannot be opened reads as an empty string, just like an empty file. Tests that need
// to tell the two apart ask QFile::exists.
QString FileText(const QString &APath)
{
    QFile file(APath);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// True only when every byte was accepted. An existing file is truncated first, and the data is
// flushed when the QFile goes out of scope on return.
bool WriteFile(const QString &APath, const QByteArray &ABytes)
{
    QFile file(APath);
    return file.open(QIODevice::WriteOnly) && file.write(ABytes) == ABytes.size();
}

// A window of the given mode, hidden, freed with the fixture.
class BrowserWindowPages : public ::testing::Test
{
protected:
    // A fatal failure here makes GoogleTest skip the test body, so no test runs without the
    // prepared browser.
    void SetUp() override { ASSERT_TRUE(EmbeddedBrowserPrepared); }
    void TearDown() override
    {
        // A window that closed itself during the test has already cleared its QPointer, and
        // deleting null does nothing.
        for (QPointer<TChromiumBrowser> &w : Windows)
            delete w.data();
        // Windows the code under test opened by itself, such as those from a link or a result
        // page, are not in the Windows list. They are gathered first and deleted afterwards,
        // because a deletion changes the set of top-level widgets; the QPointers cover a window
        // that goes away together with another.
        QList<QPointer<TChromiumBrowser>> others;
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *browser = qobject_cast<TChromiumBrowser *>(widget))
                others << browser;
        for (QPointer<TChromiumBrowser> &w : others)
            delete w.data();
    }
    // The window is remembered through a QPointer, since closing its last tab destroys it before
    // the fixture does.
    TChromiumBrowser *Window(int AMode)
    {
        TChromiumBrowser *w = NewChromiumBrowserOwned(AMode, nullptr, true);
        Windows << w;
        return w;
    }
    // Waits for the next load of AWindow's active tab to end after AStart.
    static bool Load(TChromiumBrowser *AWindow, const std::function<void()> &AStart,
                     int AWaitMs = 30000)
    {
        // Two flags, because the end of a load and its success are separate: the result is false
        // both for a failed load and for one that did not end within the wait.
        bool done = false, ok = false;
        // Connected before the load starts, so that a load ending at once is not missed.
        auto c = QObject::connect(AWindow, &TChromiumBrowser::PageLoaded, [&](bool AOk) {
            done = true;
            ok = AOk;
        });
        AStart();
        WaitUntilTrue([&] { return done; }, AWaitMs);
        // The slot writes to locals of this function by reference, so it must be gone before they
        // are.
        QObject::disconnect(c);
        return ok;
    }
    // Takes innerText, the text as rendered, so the markup is left out and blocks are separated by
    // line breaks.
    static QString BodyText(TChromiumBrowser *AWindow)
    {
        return RunPageScript(AWindow->ActiveBrowser()->page(),
                             QStringLiteral("document.body.innerText"))
            .toString();
    }

    QList<QPointer<TChromiumBrowser>> Windows;
    // Collects the messages the code would show, in order. Tests clear the list before a step
    // whose message they wait for.
    RecordingMessageSink Sink;
    // A fresh folder for each test, since GoogleTest builds a new fixture for each one; it is
    // removed with the fixture.
    QTemporaryDir Folder;
};

} // namespace

TEST(CaptionText, CaptionsAreReflowedIntoTitleParagraphAndNotes)
{
    // In the "Table 1" row the three prose lines are trimmed and joined by single spaces, the
    // blank lines between them vanish, and each note gets a line of its own. In the row with "1.x
    // first" the notes begin at that line although no space follows the dot, while "see note 1.
    // here" stays in the paragraph.
    const struct
    {
        const char *Text, *Expected;
    } cases[] = {
        {"", ""},
        {"  Only a title  ", "Only a title"},
        // Title, then the lines up to "1." as one paragraph, then the notes.
        {"Table 1\n  The distances  \nwere estimated\n\n\nby ML.\n1. Note one \n 2. Note two",
         "Table 1\n\nThe distances were estimated by ML.\n\n1. Note one\n2. Note two"},
        // Without numbered notes the text ends with the paragraph.
        {"Title\nline a\n\nline b\n", "Title\n\nline a line b"},
        // A "1." that is not at a line's start does not begin the notes.
        {"Title\nsee note 1. here\n1.x first", "Title\n\nsee note 1. here\n\n1.x first"},
        {"Title\r\nbody\r\n1. n", "Title\n\nbody\n\n1. n"},
        // The rows of a result table stay rows; the prose around them is reflowed.
        {"Results\nm\tS\tD\n12\t248\t1.37\nThe D test was\ncomputed.\n1. Note",
         "Results\n\nm\tS\tD\n12\t248\t1.37\nThe D test was computed.\n\n1. Note"},
    };
    // The text under test is printed on a failure, as the rows have no other name.
    for (const auto &c : cases)
        EXPECT_EQ(FormatCaptionText(QString::fromUtf8(c.Text)), QString::fromUtf8(c.Expected))
            << c.Text;
}

TEST_F(BrowserWindowPages, EachModeShowsItsControls)
{
    const struct
    {
        int Mode;
        QSize Size;
        const char *Tab;
        // Navigation and MatrixExport are compared with an action's visibility, TextOutput and
        // Tabs with its enabled state, and StatusBar with a check mark. An action that is merely
        // disabled therefore does not satisfy a column that asks for hiding.
        bool Navigation, TextOutput, MatrixExport, Tabs, StatusBar;
    } cases[] = {
        {TChromiumBrowser::BrowserMode, {975, 556}, "New Window", true, false, false, true, true},
        {TChromiumBrowser::CitationMode, {700, 500}, "Citation", false, true, false, false, false},
        {TChromiumBrowser::ResultsMode, {700, 500}, "Results", false, true, true, false, false},
    };
    for (const auto &c : cases) {
        // The window stays hidden; visibility here is the property of the QAction itself and does
        // not depend on the window being shown.
        TChromiumBrowser *w = Window(c.Mode);
        EXPECT_EQ(w->size(), c.Size) << c.Mode;
        EXPECT_EQ(w->PageControl()->tabText(0), QLatin1String(c.Tab)) << c.Mode;
        for (const char *name : {"actReload", "actStop", "Search1"})
            EXPECT_EQ(w->Action(QLatin1String(name))->isVisible(), c.Navigation) << c.Mode << name;
        // Adding to an alignment belongs to web pages alone, so it is tied to the mode and not to
        // the Navigation column: help pages can be reloaded but have no such action.
        EXPECT_EQ(w->Action(QStringLiteral("AddToAlignment"))->isVisible(),
                  c.Mode == TChromiumBrowser::BrowserMode);
        for (const char *name : {"actSaveToTextFile", "actCopyToClipboard", "actPrint"})
            EXPECT_EQ(w->Action(QLatin1String(name))->isEnabled(), c.TextOutput) << c.Mode << name;
        for (const char *name : {"actExportExcel", "actExportCsv"})
            EXPECT_EQ(w->Action(QLatin1String(name))->isVisible(), c.MatrixExport)
                << c.Mode << name;
        for (const char *name : {"actNewTab", "actCloseTab", "actNewWindow", "actCut", "actPaste"})
            EXPECT_EQ(w->Action(QLatin1String(name))->isEnabled(), c.Tabs) << c.Mode << name;
        EXPECT_EQ(w->Action(QStringLiteral("StatusBar1"))->isChecked(), c.StatusBar) << c.Mode;
        // Developer tools only for developers.
        EXPECT_FALSE(w->Action(QStringLiteral("actDevToolsExecute"))->isVisible());
    }
    // Help mode is entered on a window built directly, not through Window(), so it is added to the
    // list by hand to be freed with the others.
    auto *help = new TChromiumBrowser();
    Windows << help;
    help->InitHelpMode();
    EXPECT_EQ(help->size(), QSize(1000, 500));
    EXPECT_EQ(help->PageControl()->tabText(0), QStringLiteral("VEXA Help"));
    EXPECT_TRUE(help->Action(QStringLiteral("actReload"))->isVisible());
    EXPECT_FALSE(help->Action(QStringLiteral("AddToAlignment"))->isVisible());
    EXPECT_FALSE(help->Action(QStringLiteral("actNewWindow"))->isVisible());
}

TEST_F(BrowserWindowPages, TabsOpenSwitchAndCloseAndAPopUpBecomesATab)
{
    TLocalHttpServer server(QStringLiteral(VEXA_TEST_DATA_DIR "/browser/serve_browser_pages.py"));
    ASSERT_TRUE(server.Running());
    TChromiumBrowser *w = Window(TChromiumBrowser::BrowserMode);
    const QString first = server.Base("tabs") + QStringLiteral("/page.html");
    ASSERT_TRUE(Load(w, [&] { w->GoToUrl(QUrl(first)); }));
    EXPECT_EQ(w->PageControl()->tabText(0), QStringLiteral("First"));
    EXPECT_EQ(w->windowTitle(), QStringLiteral("VEXA Web Browser: First"));

    w->Action(QStringLiteral("actNewTab"))->trigger();
    ASSERT_EQ(w->TabCount(), 2);
    EXPECT_EQ(w->PageControl()->currentIndex(), 1);
    EXPECT_EQ(w->PageControl()->tabText(1), QStringLiteral("New Tab"));
    // The new tab is already the active one, and having no page yet it empties the address box.
    EXPECT_TRUE(w->AddressBox()->text().isEmpty());
    // The address box follows the active tab.
    w->PageControl()->setCurrentIndex(0);
    EXPECT_EQ(w->AddressBox()->text(), first);

    // A link that asks for a window of its own opens in a new tab.
    RunPageScript(w->ActiveBrowser()->page(),
                  QStringLiteral("document.getElementById('pop').click(); true"));
    // The tab exists before its page has loaded, so the wait asks for the page's title as well as
    // for the third tab. Waiting for the count alone would let the address check below run too
    // early.
    ASSERT_TRUE(WaitUntilTrue(
        [&] { return w->TabCount() == 3 && w->PageControl()->tabText(2) == "Second"; }));
    EXPECT_EQ(w->PageControl()->currentIndex(), 2);
    EXPECT_TRUE(w->AddressBox()->text().endsWith(QLatin1String("/second.html")));

    w->Action(QStringLiteral("actCloseTab"))->trigger();
    EXPECT_EQ(w->TabCount(), 2);
    w->Action(QStringLiteral("actCloseTab"))->trigger();
    EXPECT_EQ(w->TabCount(), 1);
    // Closing goes from three tabs to two to one, and the tab left over is the first one, whose
    // address returns to the box.
    EXPECT_EQ(w->AddressBox()->text(), first);
    // The last tab takes the window with it.
    QPointer<TChromiumBrowser> guard(w);
    w->show();
    w->Action(QStringLiteral("actCloseTab"))->trigger();
    // The window may outlive the trigger call and be destroyed from the event loop, so the test
    // waits for the QPointer to clear. After this point w must not be used.
    WaitUntilTrue([&] { return guard.isNull(); }, 5000);
    EXPECT_TRUE(guard.isNull());
}

TEST_F(BrowserWindowPages, ThePagesContextMenuOpensOrCopiesTheLink)
{
    TChromiumBrowser *w = Window(TChromiumBrowser::BrowserMode);
    const QString link = QStringLiteral("local://pages/none.html");
    // The blanks around the address are deliberate: the clipboard, the new tab and the new window
    // must all get it trimmed.
    std::unique_ptr<QMenu> menu(
        w->PageContextMenu(QStringLiteral("  ") + link + QStringLiteral(" ")));
    QStringList texts;
    // The texts are compared in order, with their & marks, which set the keyboard shortcuts of the
    // menu.
    for (QAction *a : menu->actions())
        texts << a->text();
    EXPECT_EQ(texts, (QStringList{"&Open Link in New Tab", "&Open Link in New Window",
                                  "&Copy Link to Clipboard"}));
    // Actions are found by object name, so these steps do not depend on the wording checked above.
    menu->findChild<QAction *>(QStringLiteral("CopyLinkToClipboard1"))->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), link);
    menu->findChild<QAction *>(QStringLiteral("OpenLinkInNewTab1"))->trigger();
    EXPECT_EQ(w->TabCount(), 2);
    // The address box shows the link as soon as the tab opens; no load is awaited, and the page
    // need not exist.
    EXPECT_EQ(w->AddressBox()->text(), link);
    const int before = QApplication::topLevelWidgets().size();
    menu->findChild<QAction *>(QStringLiteral("OpenLinkInNewWindow1"))->trigger();
    TChromiumBrowser *other = nullptr;
    // The action hands back no window, so the new one is looked for among the top-level widgets by
    // its address. The first window has to be excluded, because its new tab shows the same link.
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *b = qobject_cast<TChromiumBrowser *>(widget);
            b && b != w && b->AddressBox()->text() == link)
            other = b;
    ASSERT_NE(other, nullptr) << before;
    EXPECT_EQ(other->Mode(), TChromiumBrowser::BrowserMode);
    // Open New Window starts at the databank's home page, beside this window.
    TChromiumBrowser *opened = w->NewWindow();
    // Read straight after the call: the address is set when the load is started, so the test does
    // not depend on the site answering.
    EXPECT_EQ(opened->AddressBox()->text().toStdString(), "https://www.ncbi.nlm.nih.gov/");
    EXPECT_EQ(opened->pos(), w->pos() + QPoint(20, 20));
    // Away from a link there is nothing to open.
    std::unique_ptr<QMenu> empty(w->PageContextMenu(QString()));
    // The actions stay in the menu without a link but are greyed out.
    for (QAction *a : empty->actions())
        EXPECT_FALSE(a->isEnabled()) << a->text().toStdString();
}

TEST_F(BrowserWindowPages, PrintingPutsTheWholePageOnPaper)
{
    // The check reads the PDF back with an external tool, so without it the test is skipped
    // instead of failed.
    if (!QFileInfo(QStringLiteral("/usr/bin/pdftotext")).isExecutable())
        GTEST_SKIP() << "pdftotext is not installed (package poppler-utils)";
    TChromiumBrowser *w = Window(TChromiumBrowser::CitationMode);
    w->show();
    // A page far longer than the window: its last line must be printed too.
    QString html = QStringLiteral("<html><body><h1>Caption</h1>");
    for (int i = 0; i < 200; ++i)
        html += QStringLiteral("<p>line %1</p>").arg(i);
    html += QStringLiteral("<p>LastLineOfThePage</p></body></html>");
    ASSERT_TRUE(Load(w, [&] { w->LoadHtmlString(html); }));
    // The printer must stay alive until PrintFinished arrives, because Qt WebEngine prints
    // asynchronously and goes on using it after PrintTo has returned.
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    const QString pdf = Folder.filePath(QStringLiteral("page.pdf"));
    printer.setOutputFileName(pdf);
    // Set by the signal below, which is connected before printing starts so that the end cannot be
    // missed.
    bool done = false, ok = false;
    QObject::connect(w, &TChromiumBrowser::PrintFinished, [&](bool AOk) {
        done = true;
        ok = AOk;
    });
    w->PrintTo(&printer);
    ASSERT_TRUE(WaitUntilTrue([&] { return done; }, 60000));
    ASSERT_TRUE(ok) << Sink.shown.join('\n').toStdString();
    QProcess text;
    // The "-" makes pdftotext write to standard output, which is read below, instead of to a file.
    text.start(QStringLiteral("/usr/bin/pdftotext"), {pdf, QStringLiteral("-")});
    ASSERT_TRUE(text.waitForFinished(30000));
    const QString printed = QString::fromUtf8(text.readAllStandardOutput());
    EXPECT_TRUE(printed.contains(QLatin1String("Caption")));
    EXPECT_TRUE(printed.contains(QLatin1String("LastLineOfThePage")));
    // pdftotext ends each page with a form feed, so more than one of them means at least two
    // pages.
    EXPECT_GT(printed.count(QLatin1Char('\f')), 1) << "one page only";
}

TEST_F(BrowserWindowPages, PageTextIsCopiedAndSavedReflowedInCaptionsAndCleanedElsewhere)
{
    // Four paragraphs show the difference between the modes: a web page keeps them apart, while a
    // caption or result page takes the first as title, joins "first" and "second" into one
    // paragraph and sets the numbered note apart.
    const QString html = QStringLiteral(
        "<html><body><p>Title</p><p>first</p><p>second</p><p>1. note</p></body></html>");
    const struct
    {
        int Mode;
        const char *Expected;
    } cases[] = {
        {TChromiumBrowser::BrowserMode, "Title\n\nfirst\n\nsecond\n\n1. note"},
        {TChromiumBrowser::CitationMode, "Title\n\nfirst second\n\n1. note"},
        {TChromiumBrowser::ResultsMode, "Title\n\nfirst second\n\n1. note"},
    };
    for (const auto &c : cases) {
        TChromiumBrowser *w = Window(c.Mode);
        ASSERT_TRUE(Load(w, [&] { w->LoadHtmlString(html); }));
        // Emptied first, or the text left by the previous mode would end the wait below at once.
        QGuiApplication::clipboard()->clear();
        w->CopyToClipboardExecute();
        // The page hands over its text asynchronously, so the clipboard is not yet filled when the
        // call returns.
        ASSERT_TRUE(WaitUntilTrue([] { return !QGuiApplication::clipboard()->text().isEmpty(); }))
            << c.Mode;
        EXPECT_EQ(QGuiApplication::clipboard()->text(), QLatin1String(c.Expected)) << c.Mode;
        // A page without a title of its own leaves the window's name alone.
        if (c.Mode != TChromiumBrowser::BrowserMode)
            EXPECT_EQ(w->windowTitle().toStdString(), "VEXA Caption Expert") << c.Mode;

        // One file for each mode, so that the wait for the file cannot be met by the one saved in
        // the round before.
        const QString file = Folder.filePath(QStringLiteral("caption-%1.txt").arg(c.Mode));
        QString proposed;
        // Takes the place of the save dialog: it notes the proposed name and answers with the path
        // the test wants.
        w->AskSaveFileName = [&](const QString &, const QString &AProposed, const QString &) {
            proposed = AProposed;
            return file;
        };
        w->SaveToTextFileExecute();
        ASSERT_TRUE(WaitUntilTrue([&] { return QFile::exists(file); })) << c.Mode;
        EXPECT_EQ(proposed, QStringLiteral("Caption.txt"));
        // The saved text ends with a line break that the clipboard text does not have.
        EXPECT_EQ(FileText(file), QLatin1String(c.Expected) + QStringLiteral("\n")) << c.Mode;
    }
    // A file that cannot be written is reported and whatever is there stays.
    TChromiumBrowser *w = Window(TChromiumBrowser::CitationMode);
    ASSERT_TRUE(Load(w, [&] { w->LoadHtmlString(html); }));
    // A folder that is not empty stands where the file should go, so the path can be neither
    // opened for writing nor replaced by a file.
    const QString blocked = Folder.filePath(QStringLiteral("folder-in-the-way"));
    ASSERT_TRUE(QDir().mkpath(blocked + QStringLiteral("/kept")));
    w->AskSaveFileName = [&](const QString &, const QString &, const QString &) { return blocked; };
    Sink.shown.clear();
    w->SaveToTextFileExecute();
    ASSERT_TRUE(WaitUntilTrue([&] { return !Sink.shown.isEmpty(); }));
    EXPECT_TRUE(Sink.shown.first().startsWith(
        QLatin1String("Oh no! An error occurred when saving the caption text to a file: ")));
    EXPECT_TRUE(QFileInfo(blocked + QStringLiteral("/kept")).isDir());
}

TEST_F(BrowserWindowPages, ResultTablesExportUnderTheDataFilesNameAndNeverOverAFileUnasked)
{
    // The proposed name is the data file's name without folder and last extension, then an
    // underscore and the name of the kind. From "/data/primates.vx.meg" remains "primates.vx":
    // only the last extension goes, and the earlier dot stays.
    SetActiveDataFileName(QStringLiteral("/data/primates.vx.meg"));
    const struct
    {
        std::uint8_t Kind;
        // Kind 2 has no name of its own here, so the proposal ends with the underscore.
        const char *Name;
    } names[] = {{0, "primates.vx_model_selection"},
                 {1, "primates.vx_gamma_parameter_for_site_rates"},
                 {2, "primates.vx_"}};
    for (const auto &n : names) {
        TChromiumBrowser *w = Window(TChromiumBrowser::ResultsMode);
        w->SetMatrixExport(std::make_unique<TMatrixExport>(), n.Kind);
        EXPECT_EQ(w->MatrixExportFileName(), QLatin1String(n.Name)) << int(n.Kind);
    }
    // The active data file name is shared by the whole program, so it is emptied again before the
    // rest of this test and the tests after it.
    SetActiveDataFileName(QString());

    TChromiumBrowser *w = Window(TChromiumBrowser::ResultsMode);
    auto exporter = std::make_unique<TMatrixExport>();
    TMatrixExport::TPatternRow row{};
    for (int r = 0; r < 4; ++r) {
        // Off the diagonal a cell holds 0.125 + 0.01 * (4r + c). Row 0 is therefore 0.135, 0.145
        // and 0.155, which the export writes as 13.5000, 14.5000 and 15.5000; the diagonal cell
        // appears as "-".
        for (int c = 0; c < 4; ++c)
            row[size_t(c)] = r == c ? 0.0 : 0.125 + 0.01 * (r * 4 + c);
        exporter->SetPatternRow(row, r, QStringLiteral("DNA"));
    }
    // The hooks that would open the finished file are replaced by empty ones, so that no outside
    // program starts during the test.
    exporter->OpenDocument = [](const QString &) {};
    exporter->OpenInTextEditor = [](const QString &) {};
    exporter->HasXlsProgram = [] { return false; };
    w->SetMatrixExport(std::move(exporter), TMatrixExport::PatternKind);
    QString target = Folder.filePath(QStringLiteral("pattern.csv"));
    TExportType preselected = EXNone;
    // Stands for the format prompt. It captures target by reference, so assigning a new path to
    // target later redirects the next export. It notes which format was preselected but answers
    // CSV whichever action asked.
    w->AskOutputFormat = [&](QString &AFileName, TExportType APreselect) {
        preselected = APreselect;
        AFileName = target;
        return EXCsvFile;
    };
    w->Action(QStringLiteral("actExportCsv"))->trigger();
    EXPECT_EQ(preselected, EXCsvFile);
    const QString written = FileText(target);
    // The pattern in per cent, row A first.
    EXPECT_TRUE(written.contains(QLatin1String("A,-,13.5000,14.5000,15.5000")))
        << written.toStdString();
    // Only the preselection is of interest here: the Excel action must offer the Excel format
    // first.
    w->Action(QStringLiteral("actExportExcel"))->trigger();
    EXPECT_EQ(preselected, EXXlsFile);

    // An existing file is replaced only when the user says so.
    ASSERT_TRUE(WriteFile(target, "keep me"));
    {
        // Answers every question with No and records what was asked. The braces limit it to this
        // step, so the next block can install another answer.
        TFixedAnswers answers(TQuestionAnswer::No);
        w->Action(QStringLiteral("actExportCsv"))->trigger();
        EXPECT_EQ(answers.Asked,
                  QStringList{QStringLiteral(
                      "The specified file already exists. Do you want to overwrite it?")});
        EXPECT_EQ(answers.Captions, QStringList{QStringLiteral("Overwrite File?")});
        EXPECT_EQ(FileText(target), QStringLiteral("keep me"));
    }
    {
        TFixedAnswers answers(TQuestionAnswer::Yes);
        w->Action(QStringLiteral("actExportCsv"))->trigger();
        // The export replaces the whole file: it equals the first export, with nothing of "keep
        // me" left.
        EXPECT_EQ(FileText(target), written);
    }
    // A folder that cannot be written to: a message, and nothing written.
    ASSERT_TRUE(WriteFile(Folder.filePath(QStringLiteral("plain-file")), "x"));
    // A plain file stands where a folder is needed, so this path cannot be created whatever rights
    // the test runs with.
    target = Folder.filePath(QStringLiteral("plain-file/pattern.csv"));
    Sink.shown.clear();
    w->Action(QStringLiteral("actExportCsv"))->trigger();
    ASSERT_EQ(Sink.shown.size(), 1);
    EXPECT_TRUE(Sink.shown.first().startsWith(QLatin1String("Oh no! An error has occurred: ")))
        << Sink.shown.first().toStdString();
    EXPECT_EQ(FileText(Folder.filePath(QStringLiteral("plain-file"))), QStringLiteral("x"));
    // Cancelling the format prompt writes nothing.
    target = Folder.filePath(QStringLiteral("cancelled.csv"));
    w->AskOutputFormat = [](QString &, TExportType) { return EXNoChoice; };
    w->Action(QStringLiteral("actExportCsv"))->trigger();
    EXPECT_FALSE(QFile::exists(target));
}

TEST_F(BrowserWindowPages, PagesLargerThanSetHtmlTakesLoadWhole)
{
    const struct
    {
        int Rows;
        const char *Scheme;
    } cases[] = {{100, "http"}, {60000, "local"}};
    for (const auto &c : cases) {
        // Plain lines, not table rows: a table of 60,000 rows takes the
        // renderer half a minute to lay out on a loaded two-core machine.
        QString html = QStringLiteral("<html><body><pre>");
        // Row 7 becomes "taxon_7", a tab and "0.000007", followed by blanks that pad the line.
        // With 60000 rows this adds up to about 2.2 million bytes.
        for (int i = 0; i < c.Rows; ++i)
            html += QStringLiteral("taxon_%1\t0.%2                \n")
                        .arg(i)
                        .arg(i, 6, 10, QLatin1Char('0'));
        html += QStringLiteral("</pre><p id='end'>EndOfPage</p></body></html>");
        // Makes sure the large case stays above 2097152 bytes, even before any encoding; if the
        // rows became shorter, the test would no longer reach the size it is about.
        if (c.Rows > 1000)
            ASSERT_GT(html.toUtf8().size(), 2 * 1024 * 1024);
        TChromiumBrowser *w = Window(TChromiumBrowser::ResultsMode);
        ASSERT_TRUE(Load(
            w, [&] { w->LoadHtmlString(html); }, 120000))
            << c.Rows;
        EXPECT_EQ(w->ActiveBrowser()->url().scheme(), QLatin1String(c.Scheme)) << c.Rows;
        const QString text = BodyText(w);
        // The last row and the closing paragraph together show that the end of the page was not
        // cut off.
        EXPECT_TRUE(text.contains(QStringLiteral("taxon_%1").arg(c.Rows - 1))) << c.Rows;
        EXPECT_TRUE(text.endsWith(QLatin1String("EndOfPage"))) << c.Rows;
    }
}

TEST_F(BrowserWindowPages, DownloadsArriveWholeAndAFailedOneLeavesTheOldFile)
{
    TLocalHttpServer server(QStringLiteral(VEXA_TEST_DATA_DIR "/browser/serve_browser_pages.py"));
    ASSERT_TRUE(server.Running());
    TChromiumBrowser *w = Window(TChromiumBrowser::BrowserMode);
    // Captured by reference in the dialog replacement below, so each part of the test picks its
    // destination by assigning to it.
    QString target = Folder.filePath(QStringLiteral("data.fasta"));
    QString proposed;
    w->AskSaveFileName = [&](const QString &, const QString &AProposed, const QString &) {
        proposed = AProposed;
        return target;
    };
    // A failed download is reported with an empty name, so an empty string cannot mean "not
    // finished yet". The "-" does, and it has to be set again before each download that is awaited
    // through this variable.
    QString finished = QStringLiteral("-");
    QObject::connect(w, &TChromiumBrowser::DownloadFinished,
                     [&](const QString &AFile) { finished = AFile; });

    // The address is that of a file and not of a page, so going there ends in a download, with the
    // name from the address proposed.
    w->GoToUrl(QUrl(server.Base("good") + QStringLiteral("/data.fasta")));
    ASSERT_TRUE(WaitUntilTrue([&] { return finished != QLatin1String("-"); }));
    EXPECT_EQ(finished, target);
    EXPECT_EQ(proposed, QStringLiteral("data.fasta"));
    EXPECT_EQ(FileText(target), QStringLiteral(">seq1\nACGTACGTAC\n>seq2\nACGTACGTAA\n"));
    EXPECT_TRUE(Sink.shown.isEmpty()) << Sink.shown.join('\n').toStdString();

    finished = QStringLiteral("-");
    w->GoToUrl(QUrl(server.Base("broken") + QStringLiteral("/data.fasta")));
    ASSERT_TRUE(WaitUntilTrue([&] { return finished != QLatin1String("-"); }, 60000));
    EXPECT_TRUE(finished.isEmpty());
    EXPECT_EQ(Sink.shown, QStringList{QLatin1String(DownloadFailedMessage)});
    // The failed download was aimed at the same path, and the content of the earlier one must
    // survive it.
    EXPECT_EQ(FileText(target), QStringLiteral(">seq1\nACGTACGTAC\n>seq2\nACGTACGTAA\n"));
    // Hidden files are listed too, so a partial download left under a temporary name would show up
    // here.
    EXPECT_EQ(QDir(Folder.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("data.fasta")});

    // Saved as every file is: into a link, the file it points to gets the
    // download and the link stays; a named pipe is refused by name, and
    // nothing goes into it.
    const QString real = Folder.filePath(QStringLiteral("real.fasta"));
    target = Folder.filePath(QStringLiteral("link.fasta"));
    // The file it points to does not exist yet, so the download has to create it through the link.
    ASSERT_TRUE(QFile::link(real, target));
    finished = QStringLiteral("-");
    Sink.shown.clear();
    w->GoToUrl(QUrl(server.Base("good") + QStringLiteral("/data.fasta")));
    ASSERT_TRUE(WaitUntilTrue([&] { return finished != QLatin1String("-"); }));
    // The signal names the path the user chose, not the file behind the link.
    EXPECT_EQ(finished, target);
    EXPECT_TRUE(QFileInfo(target).isSymLink());
    EXPECT_EQ(FileText(real), QStringLiteral(">seq1\nACGTACGTAC\n>seq2\nACGTACGTAA\n"));

    TUnreplaceableTargets odd;
    ASSERT_TRUE(odd.Made());
    target = odd.Pipe;
    // Listed before the attempt, so that any file left beside the pipe shows up in the comparison
    // afterwards.
    const QStringList before = odd.Entries();
    w->GoToUrl(QUrl(server.Base("good") + QStringLiteral("/data.fasta")));
    // The wait is for the message: finished still holds the value of the previous download and
    // would end a wait on it at once. The message list was cleared before that download.
    ASSERT_TRUE(WaitUntilTrue([&] { return !Sink.shown.isEmpty(); }));
    EXPECT_EQ(Sink.shown,
              QStringList{QStringLiteral("Unable to write the file %1: it is a named pipe, not a "
                                         "file or a device, and writing to it could wait for ever")
                              .arg(odd.Pipe)});
    EXPECT_EQ(odd.Entries(), before);
    EXPECT_TRUE(odd.PipeIsEmpty());
}

// In the save dialog a download named with another extension of its format
// ("x.fa" for "data.fasta") is written under that name, as any save is.
TEST_F(BrowserWindowPages, ADownloadKeepsANameTypedWithAnotherExtensionOfItsFormat)
{
    TLocalHttpServer server(QStringLiteral(VEXA_TEST_DATA_DIR "/browser/serve_browser_pages.py"));
    ASSERT_TRUE(server.Running());
    TChromiumBrowser *w = Window(TChromiumBrowser::BrowserMode);
    QString finished = QStringLiteral("-");
    QObject::connect(w, &TChromiumBrowser::DownloadFinished,
                     [&](const QString &AFile) { finished = AFile; });
    // AskSaveFileName is left alone here, so the real save dialog opens and the driver types the
    // name into it. The driver must exist before the download starts.
    TSaveDialogDriver driver({Folder.filePath(QStringLiteral("x.fa"))});
    w->GoToUrl(QUrl(server.Base("good") + QStringLiteral("/data.fasta")));
    ASSERT_TRUE(WaitUntilTrue([&] { return finished != QLatin1String("-"); }, 60000));
    // One dialog only: the other extension leads to no second question.
    EXPECT_EQ(driver.Dialogs, 1);
    EXPECT_EQ(finished.toStdString(), Folder.filePath(QStringLiteral("x.fa")).toStdString());
    EXPECT_EQ(FileText(Folder.filePath(QStringLiteral("x.fa"))).toStdString(),
              ">seq1\nACGTACGTAC\n>seq2\nACGTACGTAA\n");
}

TEST_F(BrowserWindowPages, APageThatNeverAnswersCanBeStopped)
{
    TLocalHttpServer server(QStringLiteral(VEXA_TEST_DATA_DIR "/browser/serve_browser_pages.py"));
    ASSERT_TRUE(server.Running());
    TChromiumBrowser *w = Window(TChromiumBrowser::BrowserMode);
    w->GoToUrl(QUrl(server.Base("silent") + QStringLiteral("/page.html")));
    // Loading starts from the event loop, so the test waits for it before looking at what is
    // disabled meanwhile.
    ASSERT_TRUE(WaitUntilTrue([&] { return w->IsLoading(); }));
    EXPECT_FALSE(w->Action(QStringLiteral("AddToAlignment"))->isEnabled());
    // The status line counts the wait.
    ASSERT_TRUE(
        WaitUntilTrue([&] { return w->StatusText().startsWith(QLatin1String("Loading")); }));
    // Stopping may end the load as successful or not, and either is accepted; what counts is that
    // the window no longer regards itself as loading.
    EXPECT_TRUE(Load(w, [&] { w->Action(QStringLiteral("actStop"))->trigger(); }) ||
                !w->IsLoading());
    EXPECT_FALSE(w->IsLoading());
    EXPECT_EQ(w->StatusText(), QStringLiteral("Done"));
    EXPECT_TRUE(w->Action(QStringLiteral("AddToAlignment"))->isEnabled());
    // A load the user stopped is not an error, so no message may appear.
    EXPECT_TRUE(Sink.shown.isEmpty()) << Sink.shown.join('\n').toStdString();
}

namespace {

// Records what the busy window showed.
struct TBusyRecord
{
    QStringList Events;
    // The object the busy window was asked to belong to.
    QObject *Owner = nullptr;
};

// Notes when the busy window appears and when it is freed. The wait object and the record are held
// by reference, so both must outlive the view.
class TRecordingWaitView : public IPleaseWaitView
{
public:
    TRecordingWaitView(TPleaseWait &AWait, TBusyRecord &ARecord) : FWait(AWait), FRecord(ARecord) {}
    ~TRecordingWaitView() override { FRecord.Events << QStringLiteral("freed"); }
    // Reads caption, action and percentage at the moment of showing, so a text that is set only
    // after the window appears would be missing from the record.
    void ShowWindow() override
    {
        FRecord.Events << QStringLiteral("shown %1 | %2 | %3")
                              .arg(FWait.Caption(), FWait.Action())
                              .arg(FWait.PercentDone());
    }
    // The remaining calls do nothing, so the record holds only the appearance and the end.
    void HideWindow() override {}
    void SetCaption(const QString &) override {}
    void SetAction(const QString &) override {}
    void SetCancelShown(bool) override {}
    void ProcessMessages() override {}

private:
    TPleaseWait &FWait;
    TBusyRecord &FRecord;
};

} // namespace

TEST_F(BrowserWindowPages, AListImportShowsTheBusyWindowOfTheLastBrowserUntilItIsDone)
{
    TBusyRecord record;
    // From here on each busy window is a recording view. The factory is global and captures record
    // by reference, so it has to be reset before this test returns.
    SetPleaseWaitViewFactory(
        [&record](TPleaseWait &AWait, QObject *AOwner) -> std::unique_ptr<IPleaseWaitView> {
            record.Owner = AOwner;
            return std::make_unique<TRecordingWaitView>(AWait, record);
        });
    TChromiumBrowser *w = Window(TChromiumBrowser::BrowserMode);
    // The import is given no window; it takes the browser created last as the owner, so this must
    // hold for the owner check below to mean anything.
    ASSERT_EQ(LastCreatedBrowser(), w);
    // Neither line holds sequence data, so the import ends with a message, and the busy window has
    // to go away on this path too.
    ImportSequencesFromLines(SharedHtmlOptionsDialog(),
                             {QStringLiteral("no sequences"), QStringLiteral("here")});
    SetPleaseWaitViewFactory(nullptr);
    EXPECT_EQ(record.Owner, w);
    // "freed" is already there although nothing was awaited, so the busy window is gone by the
    // time the import returns.
    EXPECT_EQ(record.Events,
              (QStringList{"shown Add to AlnExplorer | Exporting sequences to AlnExplorer... | 0",
                           "freed"}));
    EXPECT_EQ(Sink.shown, QStringList{NoSequenceDataInLinesMessage()});
}

// With the browser running, result pages open in its windows, with the
// exporter of a results page attached.
TEST_F(BrowserWindowPages, ResultPagesOpenInBrowserWindowsOnceTheBrowserRuns)
{
    // Points HOME into a temporary folder before the browser is initialized, which keeps the
    // user's own folder out of the test.
    ScopedConfigFolder config;
    config.Set("HOME", config.Path("home"));
    TEmbeddedBrowser browser;
    browser.Initialize();
    // The same call is used whether or not the browser runs; initializing it has replaced the
    // viewer behind ResultPageViewer().
    ResultPageViewer().ShowResultPage(
        QStringLiteral("Model test"),
        QStringLiteral("<html><head><title>Models</title></head><body><p>AIC</p></body></html>"),
        IResultPageViewer::ResultsMode, std::make_unique<TMatrixExport>(),
        TMatrixExport::ModelSelectionKind, 3070);
    // Without an exporter and with a help context of 0, the window falls back to the browser's own
    // help page.
    ResultPageViewer().ShowResultPage(QStringLiteral("Caption"),
                                      QStringLiteral("<html><body><p>Tree</p></body></html>"),
                                      IResultPageViewer::PlainPageMode, nullptr, 0, 0);
    QList<TChromiumBrowser *> shown;
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *b = qobject_cast<TChromiumBrowser *>(widget); b && b->isVisible())
            shown << b;
    // Fatal, because the checks below index the first two entries.
    ASSERT_EQ(shown.size(), 2);
    // The order of top-level widgets is not fixed. Sorting by descending mode puts the results
    // window at 0 and the citation window at 1.
    std::sort(shown.begin(), shown.end(), [](auto *a, auto *b) { return a->Mode() > b->Mode(); });
    EXPECT_EQ(shown[0]->Mode(), TChromiumBrowser::ResultsMode);
    EXPECT_NE(shown[0]->MatrixExport(), nullptr);
    // The exporter was passed in bare, so this hook must have been set while the window was being
    // opened.
    EXPECT_TRUE(bool(shown[0]->MatrixExport()->OpenInTextEditor));
    EXPECT_EQ(shown[1]->Mode(), TChromiumBrowser::CitationMode);
    // F1 opens the page of the result's analysis; a page without one keeps the browser's.
    EXPECT_EQ(shown[0]->HelpContext(), 3070);
    EXPECT_EQ(shown[1]->HelpContext(), TChromiumBrowser::WebBrowserHelpContext);
    // ShowResultPage returns before the page has loaded, so the text is awaited.
    EXPECT_TRUE(WaitUntilTrue([&] { return BodyText(shown[0]) == QStringLiteral("AIC"); }));
    // The window keeps the result's name once its page has loaded (it took
    // the page's own title, the same for every result).
    EXPECT_TRUE(WaitUntilTrue([&] { return shown[0]->ActiveBrowser()->title() == "Model test"; }));
    EXPECT_EQ(shown[0]->windowTitle(), QStringLiteral("VEXA Caption Expert: Model test"));
    const QString output = QStringLiteral(VEXA_TEST_OUTPUT_DIR);
    // A picture of the window is saved only when an output folder is configured. The platform name
    // in the file name keeps runs on different Qt platforms apart.
    if (!output.isEmpty() && QDir().mkpath(output))
        shown[0]->grab().save(QDir(output).filePath(
            QStringLiteral("results-window-%1.png").arg(QGuiApplication::platformName())));
    browser.Finish();
    // Without the browser they go back to the plain page windows.
    EXPECT_EQ(dynamic_cast<TBrowserResultPages *>(&ResultPageViewer()), nullptr);
}

// Web pages live in a profile of their own; every page finds the script
// values pages may read.
TEST_F(BrowserWindowPages, WebPagesAreKeptApartFromOurOwnAndEveryPageHasItsGlobals)
{
    TChromiumBrowser *web = Window(TChromiumBrowser::BrowserMode);
    TChromiumBrowser *caption = Window(TChromiumBrowser::CitationMode);
    QWebEngineProfile *webProfile = web->ActiveBrowser()->page()->profile();
    EXPECT_EQ(webProfile, WebPageProfile());
    EXPECT_NE(webProfile, caption->ActiveBrowser()->page()->profile());
    // An off-the-record profile keeps its cookies and cache in memory, so web pages leave nothing
    // on disk.
    EXPECT_TRUE(webProfile->isOffTheRecord());
    // A new tab of a web window stays in its profile.
    web->NewTab();
    // NewTab makes the new tab the active one, so this looks at the new page and not at the first.
    EXPECT_EQ(web->ActiveBrowser()->page()->profile(), webProfile);
    // Joins four values with "|": myval, the parameter, the result of the function, and the
    // parameter read again after an attempt to assign "other". The typeof test yields an empty
    // string instead of a script error when myval is not defined.
    const QString probe = QStringLiteral(
        "[typeof myval === 'undefined' ? '' : myval, cef.test.test_param, cef.test.test_object(),"
        " (cef.test.test_param = 'other', cef.test.test_param)].join('|')");
    for (TChromiumBrowser *w : {web, caption}) {
        ASSERT_TRUE(
            Load(w, [&] { w->LoadHtmlString(QStringLiteral("<html><body>x</body></html>")); }));
        // The fourth value is still "TMyHandler", so a page can read the parameter but its
        // assignment does not take hold. Both profiles must give the same answer.
        EXPECT_EQ(RunPageScript(w->ActiveBrowser()->page(), probe).toString(),
                  QStringLiteral("a test string|TMyHandler|TMyHandler|TMyHandler"))
            << w->Mode();
    }
}

TEST(BrowserLinks, AKeyTheFileLacksTakesTheDefaultButAnEmptyFileGivesNothing)
{
    // The long default address for BLASTn, kept apart from the table, where a null Expected refers
    // to it.
    const QString blastn =
        QStringLiteral("https://blast.ncbi.nlm.nih.gov/"
                       "Blast.cgi?CMD=Web&LAYOUT=OneWindows&AUTO_FORMAT=Fullauto&PAGE=Nucleotides"
                       "&NCBI_GI=yes&FILTER=L&HITLIST_SIZE=100&SHOW_OVERVIEW=yes&AUTO_FORMAT=yes&"
                       "SHOW_LINKOUT=yes");
    const struct
    {
        // Three outcomes are told apart: a key in the text gives its value, a missing key gives
        // its built-in default, and a key without a default, such as "Search", gives an empty
        // string. An empty text gives an empty string even for QUERY and BLASTn, which do have
        // defaults.
        const char *Text, *Key, *Expected;
    } cases[] = {
        {"QUERY=http://q.example/e.fcgi\n", "QUERY", "http://q.example/e.fcgi"},
        {"QUERY=http://q.example/e.fcgi\n", "BLASTn", nullptr},
        {"QUERY=http://q.example/e.fcgi\n", "BLASTp",
         "https://blast.ncbi.nlm.nih.gov/Blast.cgi?CMD=Web&LAYOUT=OneWindows"
         "&AUTO_FORMAT=Fullauto&PAGE=Proteins&NCBI_GI=yes&HITLIST_SIZE=100"
         "&COMPOSITION_BASED_STATISTICS=yes&SHOW_OVERVIEW=yes&AUTO_FORMAT=yes"
         "&CDD_SEARCH=yes&FILTER=L&SHOW_LINKOUT=yes"},
        {"BLASTn=http://b.example/\n", "QUERY", "https://www.ncbi.nlm.nih.gov/entrez/query.fcgi"},
        {"BLASTn=http://b.example/\n", "Search", ""},
        {"", "QUERY", ""},
        {"", "BLASTn", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(BrowserLinkFromText(QLatin1String(c.Text), QLatin1String(c.Key)),
                  c.Expected ? QLatin1String(c.Expected) : blastn)
            << c.Text << " " << c.Key;
}
