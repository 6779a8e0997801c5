/*
 * Runs the program's browser windows on Qt WebEngine: tabbed windows that take one of four modes
 * for web, caption, result and help pages. The constructor builds actions, tool bar, menus and a
 * first tab; an Init...Mode call then picks the profile and the commands shown. Pages are loaded
 * into the active tab, and the signals wired in AddTab bring address, title and loading state back
 * to the window. Page text, printing and downloads finish later in callbacks, which hold a guarded
 * pointer because the window may be gone by then.
 */
#include "browser/ui/ChromiumBrowser.h"

#include "app/HelpFiles.h"
#include "app/PrivateFileBundleSetup.h"
#include "app/WebAddresses.h"
#include "app/WindowTray.h"
#include "app/ui/Bd3MenuStyle.h"
#include "app/ui/VexaForm.h"
#include "browser/CaptionText.h"
#include "browser/WebSequenceImport.h"
#include "browser/ui/BrowserImportController.h"
#include "browser/ui/HtmlOptionsDialog.h"
#include "browser/ui/LocalPageStore.h"
#include "foundation/ErrorMessages.h"
#include "foundation/FileKinds.h"
#include "foundation/PrivateFolder.h"
#include "foundation/ProgramFlags.h"
#include "foundation/ReplacingFileWrite.h"
#include "foundation/UserQuestions.h"
#include "foundation/VexaStrings.h"
#include "foundation/VexaVersion.h"
#include "foundation/VexaWindowInfo.h"
#include "foundation/ui/SaveFileDialog.h"
#include "results/MatrixExport.h"
#include "results/ui/WriteOutputDlg.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QInputDialog>
#include <QLineEdit>
#include <QMenuBar>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QUrlQuery>
#include <QWebEngineContextMenuRequest>
#include <QWebEngineDownloadRequest>
#include <QWebEngineHistory>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <cmath>
#include <cstdio>

namespace {

// The browser library's zoom levels are powers of 1.2.
constexpr double ZoomBase = 1.2;

// The BLAST service and the databank query page where the web-link file names none.
const char BlastBaseAddress[] = "https://blast.ncbi.nlm.nih.gov";
const char EntrezQueryAddress[] = "https://www.ncbi.nlm.nih.gov/entrez/query.fcgi";
// The page a window opened with Open New Window starts at.
const char NcbiHomeAddress[] = "https://www.ncbi.nlm.nih.gov/";

// The guarded pointer turns null when the profile is deleted, by DestroyWebPageProfile or together
// with the application that owns it. WebPageProfile then makes a new one instead of returning a
// dead address.
QPointer<QWebEngineProfile> &WebProfile()
{
    static QPointer<QWebEngineProfile> profile;
    return profile;
}

// The script values a page finds in its global object.
const char PageGlobals[] = R"js(
(function () {
    window.myval = "a test string";
    var cef = window.cef = window.cef || {};
    var test = cef.test = cef.test || {};
    var param = "TMyHandler";
    Object.defineProperty(test, "test_param", {
        get: function () { return param; },
        set: function (value) { if (value) param = "TMyHandler"; },
        configurable: true
    });
    test.test_object = function () { return "TMyHandler"; };
})();
)js";

// Set by the constructor of each window. When the newest window is deleted this turns null; it
// does not fall back to an older window that is still open.
QPointer<TChromiumBrowser> &LastCreated()
{
    static QPointer<TChromiumBrowser> window;
    return window;
}

// A tab's page. Links followed inside a frame go to the window first (the
// help site shows its topics in a frame of its index page); pop-ups become
// new tabs of the window.
class TBrowserPage : public QWebEnginePage
{
public:
    using QWebEnginePage::QWebEnginePage;
    std::function<bool(const QUrl &AUrl)> OnFrameLink; // true when the window took the link
    std::function<QWebEnginePage *()> OnNewWindow;

protected:
    // Returning false cancels the frame's own navigation, so the window must load the link itself
    // when OnFrameLink said it took it. Links in the main frame, redirects, typed addresses and
    // form posts go to the base class untouched.
    bool acceptNavigationRequest(const QUrl &AUrl, NavigationType AType, bool AIsMainFrame) override
    {
        if (!AIsMainFrame && AType == NavigationTypeLinkClicked && OnFrameLink && OnFrameLink(AUrl))
            return false;
        return QWebEnginePage::acceptNavigationRequest(AUrl, AType, AIsMainFrame);
    }
    // The page returned here receives the pop-up's content; null means that the pop-up is not
    // opened.
    QWebEnginePage *createWindow(WebWindowType) override
    {
        return OnNewWindow ? OnNewWindow() : nullptr;
    }
};

QString DefaultSaveFileName(QWidget *AParent, const QString &ATitle, const QString &AProposed,
                            const QString &AFilter)
{
    TSaveFileRequest request{ATitle, AProposed, AFilter};
    // A name typed with another extension of the file's format ("x.fa" for
    // "data.fasta") is kept, as in every save dialog.
    if (const QString suffix = QFileInfo(AProposed).suffix(); !suffix.isEmpty())
        request.Extensions = SaveExtensionsWith(QLatin1Char('.') + suffix);
    return AskSaveFileName(AParent, request);
}

// The installed dialog is used when there is one. Otherwise one is made for this call, and "own"
// keeps it alive until Prompt has returned. AFileName is passed on by reference, so the caller
// must go on with the name as it stands afterwards.
TExportType DefaultOutputFormat(QString &AFileName, TExportType APreselect)
{
    TWriteOutputDlg *dialog = InstalledWriteOutputDlg();
    std::unique_ptr<TWriteOutputDlg> own;
    if (!dialog) {
        own = std::make_unique<TWriteOutputDlg>();
        dialog = own.get();
    }
    dialog->RemoveExportFormat(EXTextDisplay);
    return dialog->Prompt(AFileName, true, APreselect);
}

// The program's main window, the owner of windows opened from a page.
QWidget *MainWindowWidget()
{
    // The first match is taken. Callers have to cope with null, which a new window accepts as "no
    // owner".
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (qobject_cast<TVexaForm *>(widget))
            return widget;
    return nullptr;
}

} // namespace

QUrl HelpTopicLinkAddress(const QUrl &AIndex, const QUrl &ALink)
{
    if (!AIndex.isLocalFile() || !ALink.isLocalFile() ||
        QFileInfo(AIndex.toLocalFile())
                .fileName()
                .compare(QLatin1String("index.htm"), Qt::CaseInsensitive) != 0)
        return QUrl();
    const QString topic =
        QDir(QFileInfo(AIndex.toLocalFile()).path()).relativeFilePath(ALink.toLocalFile());
    // A path that begins with ".." leaves the help folder, and an absolute one has no relative
    // form, as between two drives. The index itself is refused because it would otherwise be shown
    // as a topic inside its own frame.
    if (topic.isEmpty() || topic.startsWith(QLatin1String("..")) || QDir::isAbsolutePath(topic) ||
        topic.compare(QLatin1String("index.htm"), Qt::CaseInsensitive) == 0)
        return QUrl();
    QUrl address = AIndex;
    address.setFragment(QStringLiteral("t=") + topic);
    return address;
}

// An empty result means that no error page is to be shown; LoadingChanged tests for it. The other
// codes give a small HTML page that names the code.
QString LoadErrorPage(int AErrorCode, const QString &AErrorText)
{
    const QString code = QString::number(AErrorCode);
    switch (AErrorCode) {
    case -3:
        return QString();
    case -400:
        return QStringLiteral("<h1>How Embarrassing!</h1><br><p>Error: ") + code +
               QStringLiteral(" Cache Miss</p>") +
               QStringLiteral("<p>This is most likely due to a page requiring a form submit.  Try "
                              "pressing F5 or "
                              "navigating to this page as you would normally.</p>");
    case -105:
        return QStringLiteral("<h1>Oops!</h1><br><p>Error: ") + code +
               QStringLiteral(" Name Not Resolved</p>") +
               QStringLiteral("<p>This URL could not be resolved.</p>");
    // The text comes from the browser library, not from this program, so it is escaped before it
    // goes into the HTML.
    default:
        return QStringLiteral("<h1>How Embarrassing!</h1><br><p>Error: ") + code +
               QStringLiteral("</p>") + QStringLiteral("<p>") + AErrorText.toHtmlEscaped() +
               QStringLiteral("</p>");
    }
}

// Puts the script into a profile once; the lookup by name makes further calls do nothing. That
// matters because AddTab calls this for each new tab, and without the test a page would run one
// more copy per tab opened.
void InstallPageGlobals(QWebEngineProfile *AProfile)
{
    const QString name = QStringLiteral("vexa-page-globals");
    if (!AProfile->scripts()->find(name).isEmpty())
        return;
    QWebEngineScript script;
    script.setName(name);
    script.setSourceCode(QLatin1String(PageGlobals));
    // Document creation is before the page's own scripts run, and the main world is the one they
    // share, so they find the values in place. Frames get them as well.
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(true);
    AProfile->scripts()->insert(script);
}

// The profile for pages from the web, made on first use. Being built without a storage name it is
// off the record, so cookies and cache are not kept on disk. The two settings keep local content
// in it from reading other local files or remote addresses. It belongs to the application object,
// which must therefore exist.
QWebEngineProfile *WebPageProfile()
{
    if (!WebProfile()) {
        auto *profile = new QWebEngineProfile(qApp);
        profile->setHttpAcceptLanguage(QStringLiteral("en"));
        profile->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
        profile->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls,
                                          false);
        InstallPageGlobals(profile);
        WebProfile() = profile;
    }
    return WebProfile();
}

// A page must be gone before its profile is deleted, so the windows that use the web profile go
// first. The active tab answers for the whole window, since tabs get their profile by the window's
// mode.
void DestroyWebPageProfile()
{
    if (!WebProfile())
        return;
    // The windows are collected before any is deleted. Deleting one may delete others that it
    // owns, and the guarded pointers let the loop below skip those.
    QList<QPointer<TChromiumBrowser>> windows;
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *window = qobject_cast<TChromiumBrowser *>(widget))
            windows << window;
    for (QPointer<TChromiumBrowser> &window : windows)
        if (window && window->ActiveBrowser() &&
            window->ActiveBrowser()->page()->profile() == WebProfile())
            delete window.data();
    delete WebProfile().data();
}

// An entry in the text wins over the built-in addresses. "BLASTn", "BLASTp" and "QUERY" have a
// built-in address, compared without regard to case; another key without an entry, such as
// "Search", gives an empty string. So does a text without lines, even for the three keys.
QString BrowserLinkFromText(const QString &AText, const QString &AKey)
{
    if (SplitLines(AText).isEmpty())
        return QString();
    const QString value = WebLinkFromText(AText, AKey);
    if (!value.isEmpty())
        return value;
    const QString base = QLatin1String(BlastBaseAddress);
    if (AKey.compare(QLatin1String("BLASTn"), Qt::CaseInsensitive) == 0)
        return base +
               QStringLiteral(
                   "/Blast.cgi?CMD=Web&LAYOUT=OneWindows&AUTO_FORMAT=Fullauto&PAGE=Nucleotides&"
                   "NCBI_GI=yes"
                   "&FILTER=L&HITLIST_SIZE=100&SHOW_OVERVIEW=yes&AUTO_FORMAT=yes&SHOW_LINKOUT=yes");
    if (AKey.compare(QLatin1String("BLASTp"), Qt::CaseInsensitive) == 0)
        return base + QStringLiteral("/Blast.cgi?CMD=Web&LAYOUT=OneWindows&AUTO_FORMAT=Fullauto&"
                                     "PAGE=Proteins&NCBI_GI=yes"
                                     "&HITLIST_SIZE=100&COMPOSITION_BASED_STATISTICS=yes&SHOW_"
                                     "OVERVIEW=yes&AUTO_FORMAT=yes"
                                     "&CDD_SEARCH=yes&FILTER=L&SHOW_LINKOUT=yes");
    if (AKey.compare(QLatin1String("QUERY"), Qt::CaseInsensitive) == 0)
        return QLatin1String(EntrezQueryAddress);
    return QString();
}

// Reads the file anew for each call, so an edited link takes effect without a restart. The
// exception for an unreadable file passes through QueryGenBank, DoBlastSearch and
// ShowGenBankRecords to their callers; the Search1 command catches it.
QString BrowserLinkAddress(const QString &AKey)
{
    const QString path = GetPrivateFile(QLatin1String(WebLinksFileName), true);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw EVexaError(QStringLiteral("The web-link file could not be read: ") + path);
    return BrowserLinkFromText(QString::fromUtf8(file.readAll()), AKey);
}

TChromiumBrowser *LastCreatedBrowser()
{
    return LastCreated().data();
}

TChromiumBrowser::TChromiumBrowser(QWidget *AParent) : QMainWindow(AParent)
{
    setObjectName(QStringLiteral("TChromiumBrowser"));
    setWindowTitle(QStringLiteral("VEXA Web Browser"));
    resize(975, 556);
    LastCreated() = this;
    // Downloads and the save command both ask through this member, so replacing it changes where
    // both get their file name. An empty answer means that the user cancelled.
    AskSaveFileName = [this](const QString &ATitle, const QString &AProposed,
                             const QString &AFilter) {
        return DefaultSaveFileName(this, ATitle, AProposed, AFilter);
    };
    AskOutputFormat = DefaultOutputFormat;

    FTabs = new QTabWidget(this);
    FTabs->setObjectName(QStringLiteral("PageControl1"));
    FTabs->setTabsClosable(true);
    FTabs->setDocumentMode(true);
    setCentralWidget(FTabs);
    connect(FTabs, &QTabWidget::currentChanged, this, &TChromiumBrowser::ActiveTabChanged);
    // The clicked tab need not be the current one, and CloseActiveTab works on the current one, so
    // it is selected first. The popup below does the same.
    connect(FTabs, &QTabWidget::tabCloseRequested, this, [this](int AIndex) {
        FTabs->setCurrentIndex(AIndex);
        CloseActiveTab();
    });
    // The tabs' own popup: close the tab under the mouse.
    FTabs->tabBar()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(FTabs->tabBar(), &QWidget::customContextMenuRequested, this,
            [this](const QPoint &APos) {
                const int index = FTabs->tabBar()->tabAt(APos);
                // A click beside the tabs gives -1, and no popup opens.
                if (index < 0)
                    return;
                FTabs->setCurrentIndex(index);
                QMenu popup(this);
                popup.setObjectName(QStringLiteral("CloseTabPopup"));
                popup.addAction(Action(QStringLiteral("actCloseTab")));
                ApplyMenuStyle(&popup);
                popup.exec(FTabs->tabBar()->mapToGlobal(APos));
            });

    FTimer = new QTimer(this);
    FTimer->setObjectName(QStringLiteral("Timer1"));
    FTimer->setInterval(200);
    // The texts go round with the remainder by 3: ticks 0, 1, 2, 3 show "Loading", "Loading.",
    // "Loading..", "Loading". LoadingChanged sets the count back to 0 when a load starts.
    connect(FTimer, &QTimer::timeout, this, [this] {
        static const char *const texts[] = {"Loading", "Loading.", "Loading.."};
        statusBar()->showMessage(QLatin1String(texts[FLoadingTicks++ % 3]));
    });

    // The order matters. Tool bar and menus look their actions up by name, so the actions must
    // exist. Adding the first tab makes it current and so runs ActiveTabChanged, which writes to
    // the address box and sets the Back and Forward actions.
    CreateActions();
    CreateToolBar();
    CreateMenus();
    AddTab(QStringLiteral("New Window"));
    statusBar()->setObjectName(QStringLiteral("StatusBar"));
    statusBar()->showMessage(QString());
    // A profile reports a download to every window connected to it, so DownloadRequested has to
    // find out whether the page is one of its own.
    for (QWebEngineProfile *profile : {QWebEngineProfile::defaultProfile(), WebPageProfile()})
        connect(profile, &QWebEngineProfile::downloadRequested, this,
                &TChromiumBrowser::DownloadRequested);
    // A step of 0 changes nothing in the level and just applies it to the views.
    Zoom(0);
}

TChromiumBrowser::~TChromiumBrowser()
{
    // The tab widget is a child and is destroyed after this body, so the views can still be asked
    // for their addresses. Later there would be nothing left to tell the page store which pages to
    // drop.
    for (int i = 0; i < FTabs->count(); ++i)
        ReleaseLocalPage(qobject_cast<QWebEngineView *>(FTabs->widget(i)));
    NotifyWindowClosed(this);
}

// The object name is the key by which Action() finds the action again. Adding the action to the
// window makes its shortcut work even when it is in no menu, as for FormHelp. Without a hint the
// tool tip is the caption with its "&" removed: "&Find Text" gives "Find Text".
QAction *TChromiumBrowser::AddAction(const char *AName, const QString &ACaption,
                                     const QKeySequence &AShortcut, const QString &AHint)
{
    auto *action = new QAction(ACaption, this);
    action->setObjectName(QLatin1String(AName));
    action->setShortcut(AShortcut);
    action->setStatusTip(AHint);
    action->setToolTip(AHint.isEmpty() ? QString(ACaption).remove(QLatin1Char('&')) : AHint);
    addAction(action);
    return action;
}

// Looks among the window's own children, where AddAction puts the actions, and gives null for an
// unknown name. The tool bar, the menus and several methods use the result untested, so a renamed
// action must be renamed in those lists too.
QAction *TChromiumBrowser::Action(const QString &AName) const
{
    return findChild<QAction *>(AName, Qt::FindDirectChildrenOnly);
}

QWebEngineView *TChromiumBrowser::ActiveBrowser() const
{
    return qobject_cast<QWebEngineView *>(FTabs->currentWidget());
}

int TChromiumBrowser::TabCount() const
{
    return FTabs->count();
}

QString TChromiumBrowser::StatusText() const
{
    return statusBar()->currentMessage();
}

bool TChromiumBrowser::IsActive(const QWebEngineView *AView) const
{
    return AView && AView == ActiveBrowser();
}

void TChromiumBrowser::CreateActions()
{
    // Looks the tab up when the command runs, not when it is connected, so the command acts on the
    // tab that is active at that time.
    auto onPage = [this](QWebEnginePage::WebAction AAction) {
        if (QWebEngineView *view = ActiveBrowser())
            view->page()->triggerAction(AAction);
    };
    QAction *prev = AddAction("actPrev", QStringLiteral("&Back"),
                              QKeySequence(Qt::ALT | Qt::Key_Left), QStringLiteral("Go back"));
    prev->setIcon(style()->standardIcon(QStyle::SP_ArrowBack));
    connect(prev, &QAction::triggered, this, [this, prev] {
        // Switched off until the history has been asked again by UpdateHistoryActions; the address
        // change that follows the step back asks it once more.
        prev->setEnabled(false);
        if (QWebEngineView *view = ActiveBrowser())
            view->back();
        UpdateHistoryActions();
    });
    QAction *next = AddAction("actNext", QStringLiteral("&Forward"),
                              QKeySequence(Qt::ALT | Qt::Key_Right), QStringLiteral("Go forward"));
    next->setIcon(style()->standardIcon(QStyle::SP_ArrowForward));
    connect(next, &QAction::triggered, this, [onPage] { onPage(QWebEnginePage::Forward); });
    QAction *reload = AddAction("actReload", QStringLiteral("&Reload"), QKeySequence(Qt::Key_F5),
                                QStringLiteral("Reload the current page"));
    reload->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
    connect(reload, &QAction::triggered, this, [onPage] { onPage(QWebEnginePage::Reload); });
    connect(AddAction("actStop", QStringLiteral("&Stop"), QKeySequence(Qt::Key_Escape),
                      QStringLiteral("Cancel loading of the current page")),
            &QAction::triggered, this, [onPage] { onPage(QWebEnginePage::Stop); });

    // The edit commands work on the address box while it has the focus.
    auto edit = [this, onPage](const char *AName, const QString &ACaption, QKeySequence AKey,
                               std::function<void(QLineEdit *)> ABoxCommand,
                               QWebEnginePage::WebAction APageCommand) {
        connect(AddAction(AName, ACaption, AKey, QString()), &QAction::triggered, this,
                [this, onPage, ABoxCommand, APageCommand] {
                    if (FAddress->hasFocus())
                        ABoxCommand(FAddress);
                    else
                        onPage(APageCommand);
                });
    };
    edit(
        "actCut", QStringLiteral("C&ut"), QKeySequence(Qt::CTRL | Qt::Key_X),
        [](QLineEdit *ABox) { ABox->cut(); }, QWebEnginePage::Cut);
    edit(
        "actCopy", QStringLiteral("&Copy"), QKeySequence(Qt::CTRL | Qt::Key_C),
        [](QLineEdit *ABox) { ABox->copy(); }, QWebEnginePage::Copy);
    edit(
        "actPaste", QStringLiteral("&Paste"), QKeySequence(Qt::CTRL | Qt::Key_V),
        [](QLineEdit *ABox) { ABox->paste(); }, QWebEnginePage::Paste);
    edit(
        "actSelectAll", QStringLiteral("&Select All"), QKeySequence(Qt::CTRL | Qt::Key_A),
        [](QLineEdit *ABox) { ABox->selectAll(); }, QWebEnginePage::SelectAll);
    connect(AddAction("actFindText", QStringLiteral("&Find Text"),
                      QKeySequence(Qt::CTRL | Qt::Key_F), QString()),
            &QAction::triggered, this, &TChromiumBrowser::FindTextExecute);

    connect(AddAction("actExit", QStringLiteral("&Exit"), QKeySequence(Qt::CTRL | Qt::Key_Q),
                      QStringLiteral("Close the browser window")),
            &QAction::triggered, this, &QWidget::close);
    connect(AddAction("actZoomIn", QStringLiteral("Zoom &In"),
                      QKeySequence(Qt::CTRL | Qt::Key_Equal), QStringLiteral("Zoom in")),
            &QAction::triggered, this, [this] { Zoom(0.5); });
    connect(AddAction("actZoomOut", QStringLiteral("Zoom &Out"),
                      QKeySequence(Qt::CTRL | Qt::Key_Minus), QStringLiteral("Zoom out")),
            &QAction::triggered, this, [this] { Zoom(-0.5); });
    // The step undoes the current level: at 1.5 it is -1.5, which leads to level 0 and a zoom
    // factor of 1.
    connect(AddAction("actZoomReset", QStringLiteral("Zoom &Default"), QKeySequence(),
                      QStringLiteral("Reset do the default zoom level")),
            &QAction::triggered, this, [this] { Zoom(-FZoomLevel); });

    connect(AddAction("AddToAlignment", QStringLiteral("&Add To Alignment"), QKeySequence(),
                      QStringLiteral("Add sequence data to the Alignment Explorer")),
            &QAction::triggered, this, &TChromiumBrowser::AddToAlignmentExecute);
    connect(AddAction("actCopyToClipboard", QStringLiteral("Copy &All to Clipboard"),
                      QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_C),
                      QStringLiteral("Copy all text to the system clip board")),
            &QAction::triggered, this, &TChromiumBrowser::CopyToClipboardExecute);
    connect(AddAction("actSaveToTextFile", QStringLiteral("&Save to File"),
                      QKeySequence(Qt::CTRL | Qt::Key_S),
                      QStringLiteral("Save text from the current page to a text file")),
            &QAction::triggered, this, &TChromiumBrowser::SaveToTextFileExecute);
    connect(AddAction("actPrint", QStringLiteral("&Print"), QKeySequence(Qt::CTRL | Qt::Key_P),
                      QStringLiteral("Print the text of the current page")),
            &QAction::triggered, this, &TChromiumBrowser::PrintExecute);
    connect(AddAction("actExportExcel", QStringLiteral("E&xport to Excel"), QKeySequence(),
                      QStringLiteral("Export results to an Excel file")),
            &QAction::triggered, this, [this] { ExportMatrix(EXXlsFile); });
    connect(AddAction("actExportCsv", QStringLiteral("Export to &CSV"), QKeySequence(),
                      QStringLiteral("Export results to a comma-separated-values file")),
            &QAction::triggered, this, [this] { ExportMatrix(EXCsvFile); });

    connect(AddAction("actNewTab", QStringLiteral("New &Tab"), QKeySequence(Qt::CTRL | Qt::Key_T),
                      QString()),
            &QAction::triggered, this, &TChromiumBrowser::NewTab);
    connect(AddAction("actCloseTab", QStringLiteral("&Close Active Tab"),
                      QKeySequence(Qt::CTRL | Qt::Key_W), QString()),
            &QAction::triggered, this, &TChromiumBrowser::CloseActiveTab);
    connect(AddAction("actNewWindow", QStringLiteral("Open New &Window"),
                      QKeySequence(Qt::CTRL | Qt::Key_N), QString()),
            &QAction::triggered, this, &TChromiumBrowser::NewWindow);
    connect(AddAction("actDisplayHelpContents", QStringLiteral("&Contents"),
                      QKeySequence(Qt::CTRL | Qt::Key_H), QString()),
            &QAction::triggered, this, &TChromiumBrowser::HelpContentsExecute);
    auto website = [this] { GoToUrl(QUrl(WebSiteUrl())); };
    connect(AddAction("actVexaWebsite", QStringLiteral("VEXA &Website"), QKeySequence(), QString()),
            &QAction::triggered, this, website);
    connect(AddAction("Website1", QStringLiteral("&VEXA Website"), QKeySequence(), QString()),
            &QAction::triggered, this, website);
    connect(AddAction("Search1", QStringLiteral("&Web Search"), QKeySequence(), QString()),
            &QAction::triggered, this, [this] {
                // An exception must not leave a slot and run through Qt's event loop, so the
                // failure to read the link file is shown here.
                try {
                    GoToUrl(QUrl(BrowserLinkAddress(QStringLiteral("Search"))));
                } catch (const EVexaError &e) {
                    ShowExceptionMessage(e);
                }
            });
    connect(
        AddAction("actDevToolsExecute", QStringLiteral("&Dev Tools"), QKeySequence(), QString()),
        &QAction::triggered, this, [] { ShowWarningMessage(QStringLiteral("not implemented")); });

    QAction *toolbar = AddAction("ToggleToolbar", QStringLiteral("&Toolbar"), QKeySequence(),
                                 QStringLiteral("Toggle display of the main toolbar"));
    toolbar->setCheckable(true);
    toolbar->setChecked(true);
    connect(toolbar, &QAction::toggled, this, [this](bool AOn) { FToolBar->setVisible(AOn); });
    QAction *status = AddAction("StatusBar1", QStringLiteral("&Status Bar"), QKeySequence(),
                                QStringLiteral("Toggle display of the status bar"));
    status->setCheckable(true);
    status->setChecked(true);
    connect(status, &QAction::toggled, this, [this](bool AOn) { statusBar()->setVisible(AOn); });

    // F1: the browser's topic, except in the help window itself.
    QAction *help = AddAction("FormHelp", QString(), QKeySequence(Qt::Key_F1), QString());
    connect(help, &QAction::triggered, this, [this] {
        if (FMode != HelpMode)
            ShowContextHelp(MapHelpContextToTopic(FHelpContext));
    });

    prev->setEnabled(false);
    next->setEnabled(false);
}

void TChromiumBrowser::CreateToolBar()
{
    FToolBar = addToolBar(QStringLiteral("ToolBar1"));
    FToolBar->setObjectName(QStringLiteral("ToolBar1"));
    FToolBar->setMovable(false);
    FAddress = new QLineEdit(FToolBar);
    FAddress->setObjectName(QStringLiteral("edAddress"));
    FAddress->setMinimumWidth(449);
    // A widget in a tool bar is shown and hidden through the action that addWidget returns, so
    // ShowLayoutOf needs this action rather than the box.
    FAddressAction = FToolBar->addWidget(FAddress);
    // Blank input is ignored. fromUserInput completes what people type, for instance a bare host
    // name without a scheme.
    connect(FAddress, &QLineEdit::returnPressed, this, [this] {
        const QString text = FAddress->text().trimmed();
        if (!text.isEmpty())
            GoToUrl(QUrl::fromUserInput(text));
    });
    for (const char *name :
         {"actPrev", "actNext", "actReload", "AddToAlignment", "actSaveToTextFile", "actPrint",
          "actExportExcel", "actCopyToClipboard", "actDevToolsExecute"})
        FToolBar->addAction(Action(QLatin1String(name)));
}

void TChromiumBrowser::CreateMenus()
{
    QMenuBar *bar = menuBar();
    // An empty string in the list stands for a separator. The Navigate and Help menus are kept in
    // fields because ShowLayoutOf hides them in some modes; the others are reached through the
    // menu bar alone.
    auto menu = [this, bar](const char *AName, const QString &ATitle,
                            std::initializer_list<const char *> AItems) {
        QMenu *m = bar->addMenu(ATitle);
        m->setObjectName(QLatin1String(AName));
        for (const char *item : AItems) {
            if (*item)
                m->addAction(Action(QLatin1String(item)));
            else
                m->addSeparator();
        }
        return m;
    };
    menu("FileMenu", QStringLiteral("&File"),
         {"actNewTab", "actNewWindow", "actCloseTab", "", "actPrint", "AddToAlignment", "",
          "actExportExcel", "actExportCsv", "actSaveToTextFile", "", "actExit"});
    menu(
        "EditMenu", QStringLiteral("&Edit"),
        {"actCut", "actCopy", "actCopyToClipboard", "actPaste", "actSelectAll", "", "actFindText"});
    menu("ViewMenu", QStringLiteral("&View"),
         {"ToggleToolbar", "StatusBar1", "", "actZoomIn", "actZoomOut", "actZoomReset"});
    FNavigateMenu = menu("NavigateMenu", QStringLiteral("&Navigate"),
                         {"actNext", "actPrev", "actStop", "actReload", "", "Search1"});
    FHelpMenu = menu("HelpItem", QStringLiteral("&Help"), {"actDisplayHelpContents", "Website1"});
    ApplyMenuStyle(bar);
    // Until a mode is set every control shows, as designed; developer tools only for developers.
    ShowGroup({"actDevToolsExecute"}, IsDeveloper);
}

// Makes a view with its page, wires it to the window and makes it the current tab. The profile
// depends on FMode at this moment and cannot be changed afterwards, which is why UseProfileOf
// replaces a tab made too early. The connections capture the view, and they end with it because
// view or page is their sender.
QWebEngineView *TChromiumBrowser::AddTab(const QString &ACaption)
{
    auto *view = new QWebEngineView(FTabs);
    view->setObjectName(QStringLiteral("crm"));
    QWebEngineProfile *profile =
        FMode == BrowserMode ? WebPageProfile() : QWebEngineProfile::defaultProfile();
    InstallPageGlobals(profile);
    auto *page = new TBrowserPage(profile, view);
    view->setPage(page);
    // A help topic's link becomes the index page's "#t=" address, so the
    // address box shows it and Back steps through the topics read.
    page->OnFrameLink = [this, view](const QUrl &AUrl) {
        if (FMode != HelpMode)
            return false;
        const QUrl address = HelpTopicLinkAddress(view->url(), AUrl);
        if (address.isEmpty())
            return false;
        // The load waits for the next turn of the event loop, because the page is still in the
        // middle of deciding about the clicked link. Returning true cancels that link in the
        // frame.
        QTimer::singleShot(0, this, [this, address] { GoToUrl(address); });
        return true;
    };
    // NewTab makes the new tab the current one, so ActiveBrowser() is the view just created.
    page->OnNewWindow = [this]() -> QWebEnginePage * {
        NewTab();
        return ActiveBrowser()->page();
    };
    connect(page, &QWebEnginePage::loadingChanged, this,
            [this, view](const QWebEngineLoadingInfo &AInfo) { LoadingChanged(view, AInfo); });
    connect(view, &QWebEngineView::urlChanged, this, [this, view](const QUrl &AUrl) {
        // A tab in the background must not overwrite the address of the one the user sees;
        // ActiveTabChanged fills the box when it comes to the front.
        if (!IsActive(view))
            return;
        // A data address holds the whole page as text, so it is kept out of the address box.
        if (!AUrl.toString().startsWith(QLatin1String("data:")))
            FAddress->setText(AUrl.toString());
        // A new topic of the help site changes only the address, without a load.
        UpdateHistoryActions();
    });
    connect(view, &QWebEngineView::titleChanged, this,
            [this, view](const QString &ATitle) { TitleChanged(view, ATitle); });
    // Leaving a link reports an empty address, which clears the message. During a load the loading
    // text stays. ShowContextMenu can fall back on the address shown here.
    connect(page, &QWebEnginePage::linkHovered, this, [this, view](const QString &AUrl) {
        if (IsActive(view) && !FLoading)
            statusBar()->showMessage(AUrl);
    });
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(view, &QWidget::customContextMenuRequested, this,
            [this, view](const QPoint &APos) { ShowContextMenu(view, APos); });
    // A new tab takes over the zoom of the window: at level 0.5 the factor is 1.2 to the power
    // 0.5, about 1.095.
    view->setZoomFactor(std::pow(ZoomBase, FZoomLevel));
    FTabs->setCurrentIndex(FTabs->addTab(view, ACaption));
    return view;
}

// Sets FMode before anything else, because AddTab reads it to choose the profile. A page keeps the
// profile it was made with, so a first tab on the wrong one is deleted and made again under the
// same caption. If it already has the right one, it stays.
void TChromiumBrowser::UseProfileOf(int AMode)
{
    // Only the first, still empty tab exists when the mode is set.
    FMode = AMode;
    QWebEngineView *first = ActiveBrowser();
    const QWebEngineProfile *wanted =
        AMode == BrowserMode ? WebPageProfile() : QWebEngineProfile::defaultProfile();
    if (!first || first->page()->profile() == wanted)
        return;
    const QString caption = FTabs->tabText(0);
    FTabs->removeTab(0);
    delete first;
    AddTab(caption);
}

void TChromiumBrowser::NewTab()
{
    AddTab(QStringLiteral("New Tab"));
    FAddress->clear();
}

// The last tab is not removed; the window closes instead. So an open window keeps a tab, which
// GoToUrl and LoadHtmlString rely on, as they use the active view untested.
void TChromiumBrowser::CloseActiveTab()
{
    if (FTabs->count() < 2) {
        close();
        return;
    }
    auto *view = ActiveBrowser();
    if (!view)
        return;
    // The page is released while the view still shows its address, which is what the store finds
    // it by.
    ReleaseLocalPage(view);
    FTabs->removeTab(FTabs->indexOf(view));
    // Deleted later, since the command may have come from a signal of the tab or its page that is
    // still being handled.
    view->deleteLater();
}

void TChromiumBrowser::ActiveTabChanged()
{
    QWebEngineView *view = ActiveBrowser();
    if (!view)
        return;
    const QString address = view->url().toString();
    FAddress->setText(address.startsWith(QLatin1String("data:")) ? QString() : address);
    // The flag is one for the window and not one per tab; after a switch it starts as false for
    // the tab now in front.
    FLoading = false;
    UpdateHistoryActions();
    // The title may have arrived while the tab was in the background, where TitleChanged ignores
    // it, so it is applied now.
    if (FMode == BrowserMode && !view->title().isEmpty())
        TitleChanged(view, view->title());
}

// The new window gets this window's parent and not this window itself, so closing this one leaves
// it open. It sits 20 pixels down and to the right, so that both can be seen, and deletes itself
// when closed.
TChromiumBrowser *TChromiumBrowser::NewWindow()
{
    auto *window = new TChromiumBrowser(parentWidget());
    window->setWindowFlag(Qt::Window, true);
    window->setAttribute(Qt::WA_DeleteOnClose, true);
    window->move(pos() + QPoint(20, 20));
    NotifyWindowOpened(window);
    window->show();
    window->GoToUrl(QUrl(QLatin1String(NcbiHomeAddress)));
    return window;
}

// Both properties change together, so a command that a mode leaves out cannot be reached by its
// shortcut either. Names without an action are passed over.
void TChromiumBrowser::ShowGroup(std::initializer_list<const char *> ANames, bool AShown)
{
    for (const char *name : ANames)
        if (QAction *action = Action(QLatin1String(name))) {
            action->setVisible(AShown);
            action->setEnabled(AShown);
        }
}

// Decides which commands and bars a mode has. Web has nearly everything but the text and export
// commands; help keeps navigation and the address box but has no tabs or status bar; citation and
// results have the text commands, and results adds the two exports. It changes visibility alone:
// the profile must already have been chosen by UseProfileOf.
void TChromiumBrowser::ShowLayoutOf(int AMode)
{
    const bool web = AMode == BrowserMode, help = AMode == HelpMode,
               text = AMode == CitationMode || AMode == ResultsMode;
    ShowGroup({"AddToAlignment"}, web);
    ShowGroup({"actPrev", "actNext", "actReload", "actStop", "Search1"}, web || help);
    FAddressAction->setVisible(web || help);
    FNavigateMenu->menuAction()->setVisible(web || help);
    ShowGroup({"actSaveToTextFile", "actCopyToClipboard", "actPrint"}, text);
    ShowGroup({"actExportExcel", "actExportCsv"}, AMode == ResultsMode);
    ShowGroup({"actNewTab", "actCloseTab"}, web);
    ShowGroup({"actNewWindow", "actVexaWebsite"}, web);
    ShowGroup({"actCut", "actPaste"}, web);
    statusBar()->setVisible(web);
    // Keeps the check mark in the View menu in step with the bar, so the next click toggles in the
    // right direction.
    Action(QStringLiteral("StatusBar1"))->setChecked(web);
    FTabs->tabBar()->setVisible(web);
    FHelpMenu->menuAction()->setVisible(!help);
    // Back and forward wait for the page's history.
    UpdateHistoryActions();
    // The address box takes what three buttons of 32 pixels and a margin of 20 leave: a tool bar
    // 1000 wide gives 1000 - 96 - 20 = 884. The minimum does not go below 100.
    if (help)
        FAddress->setMinimumWidth(qMax(100, FToolBar->width() - 3 * 32 - 20));
    ApplyMenuStyle(menuBar());
}

// All four Init methods go the same way: UseProfileOf first, which sets FMode and may replace the
// first tab, then the layout for that mode, then the window's texts. They are meant for a new
// window, before a page is loaded or a second tab opened, since the first tab may be thrown away.
void TChromiumBrowser::InitBrowserMode()
{
    UseProfileOf(BrowserMode);
    ShowLayoutOf(FMode);
    // A dynamic property, so that the window tray can tell the kinds of browser window apart
    // without knowing this class.
    setProperty(TWindowTray::BrowserModeProperty, QStringLiteral("web"));
    setWindowTitle(QStringLiteral("VEXA Web Browser"));
    resize(975, 556);
}

void TChromiumBrowser::InitCitationMode()
{
    UseProfileOf(CitationMode);
    ShowLayoutOf(FMode);
    setProperty(TWindowTray::BrowserModeProperty, QStringLiteral("citation"));
    setWindowTitle(QStringLiteral("VEXA Caption Expert"));
    FTabs->setTabText(0, QStringLiteral("Citation"));
    resize(700, 500);
}

void TChromiumBrowser::InitResultsMode()
{
    UseProfileOf(ResultsMode);
    ShowLayoutOf(FMode);
    setProperty(TWindowTray::BrowserModeProperty, QStringLiteral("results"));
    setWindowTitle(QStringLiteral("VEXA Caption Expert"));
    FTabs->setTabText(0, QStringLiteral("Results"));
    resize(700, 500);
}

void TChromiumBrowser::InitHelpMode()
{
    UseProfileOf(HelpMode);
    resize(1000, 500);
    ShowLayoutOf(FMode);
    setProperty(TWindowTray::BrowserModeProperty, QStringLiteral("help"));
    setWindowTitle(VersionName() + QStringLiteral(" Help"));
    FTabs->setTabText(0, QStringLiteral("VEXA Help"));
}

void TChromiumBrowser::QueryGenBank(bool ANucleotide)
{
    GoToUrl(QUrl(QueryGenBankAddress(BrowserLinkAddress(QStringLiteral("QUERY")), ANucleotide)));
}

// The address that goes with the kind of sequence is the base, and BlastSearchAddress adds the
// sequence to it. An unreadable link file throws before the window has left its page.
void TChromiumBrowser::DoBlastSearch(const QString &ASequence, bool ANucleotide)
{
    const QString base =
        BrowserLinkAddress(ANucleotide ? QStringLiteral("BLASTn") : QStringLiteral("BLASTp"));
    GoToUrl(QUrl(BlastSearchAddress(base, ASequence)));
}

void TChromiumBrowser::ShowGenBankRecords(const QString &AIdentifiers, bool ANucleotide)
{
    GoToUrl(QUrl(GenBankRecordsAddress(BrowserLinkAddress(QStringLiteral("QUERY")), AIdentifiers,
                                       ANucleotide)));
}

// Is also called for ordinary web addresses, so Remove has to ignore an address that the store
// does not hold. It goes by the view's current address and must therefore run before the next load
// replaces that.
void TChromiumBrowser::ReleaseLocalPage(QWebEngineView *AView)
{
    if (AView)
        LocalPageStore(AView->page()->profile()).Remove(AView->url());
}

// Small pages go through setHtml, larger ones through the page store. The first half of the size
// test is a cheap one: a UTF-16 unit takes at most 3 bytes in UTF-8, so a text of 1000 units has
// at most 3000 bytes and needs no conversion to be sure. The exact size is worked out for texts
// that might be over the limit.
void TChromiumBrowser::LoadHtmlString(const QString &AHtml)
{
    QWebEngineView *view = ActiveBrowser();
    view->stop();
    ReleaseLocalPage(view);
    // setHtml takes its text as a data address of at most 2 MB.
    if (AHtml.size() * 3 > SetHtmlLimit && AHtml.toUtf8().size() > SetHtmlLimit)
        view->load(LocalPageStore(view->page()->profile()).Add(AHtml));
    else
        view->setHtml(AHtml, QUrl(QLatin1String(LocalHtmlAddress)));
}

// The window flag makes it a top-level window although it has an owner, and it is deleted with
// that owner or when closed. Modes other than citation and results get the browser layout. A
// caller that asks for a hidden window must announce and show it itself, as ShowResultPage does;
// ShowPage does both.
TChromiumBrowser *NewChromiumBrowserOwned(int AMode, QWidget *AOwner, bool AHidden)
{
    auto *window = new TChromiumBrowser(AOwner);
    window->setWindowFlag(Qt::Window, true);
    window->setAttribute(Qt::WA_DeleteOnClose, true);
    if (AMode == TChromiumBrowser::CitationMode)
        window->InitCitationMode();
    else if (AMode == TChromiumBrowser::ResultsMode)
        window->InitResultsMode();
    else
        window->InitBrowserMode();
    if (!AHidden) {
        NotifyWindowOpened(window);
        window->show();
    }
    return window;
}

void TChromiumBrowser::ShowPage(const QUrl &AAddress)
{
    // Announced on each call, because closing the help window reports it as closed while the
    // object lives on.
    NotifyWindowOpened(this);
    // Showing alone would leave a minimized window minimized.
    if (isMinimized())
        showNormal();
    show();
    raise();
    activateWindow();
    GoToUrl(AAddress);
}

// The running load is stopped and the stored page released before the new load begins, as the
// release needs the old address. The box shows the new address at once; urlChanged corrects it
// later, for example after a redirect. An active tab is required.
void TChromiumBrowser::GoToUrl(const QUrl &AAddress)
{
    QWebEngineView *view = ActiveBrowser();
    view->stop();
    ReleaseLocalPage(view);
    FAddress->setText(AAddress.toString());
    view->load(AAddress);
}

// Follows a load from start to end. The timer and PageLoaded serve the loads of any tab, while the
// commands and the status texts "Begin Loading" and "Done" follow the active tab alone. PageLoaded
// carries false when a load failed or was stopped.
void TChromiumBrowser::LoadingChanged(QWebEngineView *AView, const QWebEngineLoadingInfo &AInfo)
{
    const bool active = IsActive(AView);
    if (AInfo.status() == QWebEngineLoadingInfo::LoadStartedStatus) {
        FLoadingTicks = 0;
        FTimer->start();
        if (active) {
            FLoading = true;
            // While a page is still loading its text is incomplete, so it cannot be imported yet.
            if (FMode == BrowserMode)
                Action(QStringLiteral("AddToAlignment"))->setEnabled(false);
            Action(QStringLiteral("actReload"))->setEnabled(false);
            statusBar()->showMessage(QStringLiteral("Begin Loading"));
        }
        return;
    }
    FTimer->stop();
    if (AInfo.status() == QWebEngineLoadingInfo::LoadFailedStatus) {
        // The library's own error page would do as well; ours says it in the program's words.
        const QString page = LoadErrorPage(AInfo.errorCode(), AInfo.errorString());
        // With an HTTP status error the server has usually sent a page of its own, which stays. In
        // the other cases setHtml puts our text under the failed address. That is a load too, so
        // this method is called again for it.
        if (!page.isEmpty() && AInfo.errorDomain() != QWebEngineLoadingInfo::HttpStatusCodeDomain)
            AView->setHtml(page, AInfo.url());
    }
    if (active) {
        FLoading = false;
        if (FMode == BrowserMode)
            Action(QStringLiteral("AddToAlignment"))->setEnabled(true);
        // Citation and results pages have no Reload command, so it is not switched on again there.
        if (FMode == BrowserMode || FMode == HelpMode)
            Action(QStringLiteral("actReload"))->setEnabled(true);
        statusBar()->showMessage(QStringLiteral("Done"));
        UpdateHistoryActions();
    }
    emit PageLoaded(AInfo.status() == QWebEngineLoadingInfo::LoadSucceededStatus);
}

void TChromiumBrowser::TitleChanged(QWebEngineView *AView, const QString &ATitle)
{
    if (!IsActive(AView))
        return;
    // A page without a title of its own reports its address.
    // ("localhost" for one of our own pages at "http://localhost/").
    const QString url = AView->url().toString();
    QString bare = AView->url().adjusted(QUrl::RemoveScheme).toString();
    if (bare.startsWith(QLatin1String("//")))
        bare.remove(0, 2);
    if (bare.endsWith(QLatin1Char('/')))
        bare.chop(1);
    // The last test catches a title that is just the end of the address, such as "guide.htm" for a
    // page of that file name. In the citation and results modes such a title leaves the caption as
    // it is, so the result's name set by the caller remains. The web mode shows it all the same.
    const bool untitled = ATitle.isEmpty() || url.startsWith(QLatin1String("data:")) ||
                          ATitle == url || ATitle == bare || url.endsWith(ATitle);
    if (FMode == HelpMode) {
        setWindowTitle(QStringLiteral("VEXA Help"));
    } else if (FMode == CitationMode || FMode == ResultsMode) {
        if (!untitled)
            setWindowTitle(QStringLiteral("VEXA Caption Expert: ") + ATitle);
    } else {
        setWindowTitle(QStringLiteral("VEXA Web Browser: ") + ATitle);
        FTabs->setTabText(FTabs->indexOf(AView), ATitle);
    }
}

void TChromiumBrowser::UpdateHistoryActions()
{
    QWebEngineView *view = ActiveBrowser();
    // In modes without navigation the two actions are hidden, and they must stay disabled whatever
    // the history says.
    const bool navigation = Action(QStringLiteral("actPrev"))->isVisible();
    Action(QStringLiteral("actPrev"))
        ->setEnabled(navigation && view && view->history()->canGoBack());
    Action(QStringLiteral("actNext"))
        ->setEnabled(navigation && view && view->history()->canGoForward());
}

// The level belongs to the window, so the tabs share one zoom. Two steps of 0.5 from level 0 reach
// level 1, a factor of 1.2; level -1 gives 1 / 1.2, about 0.83.
void TChromiumBrowser::Zoom(double AStep)
{
    FZoomLevel += AStep;
    for (int i = 0; i < FTabs->count(); ++i)
        if (auto *view = qobject_cast<QWebEngineView *>(FTabs->widget(i)))
            view->setZoomFactor(std::pow(ZoomBase, FZoomLevel));
}

// Builds the menu but does not open it; the caller sees to its deletion, or it goes with the
// window. The commands hold their own copy of the trimmed link, so a later menu for another link
// does not change what they open.
QMenu *TChromiumBrowser::PageContextMenu(const QString &ALink)
{
    FContextLink = ALink;
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("PageContextMenu"));
    const QString link = ALink.trimmed();
    // NewTab makes the new tab active, so GoToUrl loads into it and not into the page with the
    // link.
    QAction *tab = menu->addAction(QStringLiteral("&Open Link in New Tab"), this, [this, link] {
        NewTab();
        GoToUrl(QUrl::fromUserInput(link));
    });
    tab->setObjectName(QStringLiteral("OpenLinkInNewTab1"));
    QAction *window = menu->addAction(QStringLiteral("&Open Link in New Window"), this, [link] {
        // Owned by the main window instead of this one, so it stays open when this window closes.
        TChromiumBrowser *other = NewChromiumBrowserOwned(BrowserMode, MainWindowWidget(), false);
        other->GoToUrl(QUrl::fromUserInput(link));
    });
    window->setObjectName(QStringLiteral("OpenLinkInNewWindow1"));
    QAction *copy = menu->addAction(QStringLiteral("&Copy Link to Clipboard"), this,
                                    [link] { QGuiApplication::clipboard()->setText(link); });
    copy->setObjectName(QStringLiteral("CopyLinkToClipboard1"));
    // Away from a link the three have nothing to work on.
    for (QAction *action : {tab, window, copy})
        action->setEnabled(!link.isEmpty());
    ApplyMenuStyle(menu);
    return menu;
}

void TChromiumBrowser::ShowContextMenu(QWebEngineView *AView, const QPoint &APos)
{
    QString link;
    if (QWebEngineContextMenuRequest *request = AView->lastContextMenuRequest())
        link = request->linkUrl().toString();
    // When the request names no link, the one last hovered may still stand in the status bar. The
    // "://" tells an address from messages such as "Done".
    if (link.isEmpty() && statusBar()->currentMessage().contains(QLatin1String("://")))
        link = statusBar()->currentMessage();
    QMenu *menu = PageContextMenu(link);
    // popup() returns at once, so the menu has to outlive this method and deletes itself when it
    // closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(AView->mapToGlobal(APos));
}

// Each open window on the profile is told of the download; the one that has the page among its
// tabs handles it and the others return. The steps are: ask for a target, check it, download into
// a part file, and move that into place when the download has ended.
void TChromiumBrowser::DownloadRequested(QWebEngineDownloadRequest *ADownload)
{
    bool mine = false;
    for (int i = 0; i < FTabs->count() && !mine; ++i)
        if (auto *view = qobject_cast<QWebEngineView *>(FTabs->widget(i)))
            mine = view->page() == ADownload->page();
    if (!mine)
        return;
    if (ADownload->suggestedFileName().isEmpty()) {
        ADownload->cancel();
        return;
    }
    const QString target = AskSaveFileName(
        QStringLiteral("Save As"), ADownload->suggestedFileName(), QStringLiteral("All Files (*)"));
    if (target.isEmpty()) {
        ADownload->cancel();
        return;
    }
    // The target is judged as every save's is (a link is followed, a pipe
    // refused, ...), now and again once the download is complete. The
    // download goes to a file of its own beside the file it replaces, or to
    // the private temporary folder for a device, and takes the target's
    // place only once it is complete. (A download that resumes after a break
    // is requested again.)
    QString folder;
    try {
        // Made to have the target checked and to learn the folder. It is dropped without Commit,
        // so nothing is written to the target here.
        const TReplacingFileWrite check(target);
        folder = check.WritesInPlace() ? PrivateTempFolder()
                                       : QFileInfo(check.TempPath()).absolutePath();
    } catch (const EVexaError &E) {
        ShowWarningMessage(E.message());
        ADownload->cancel();
        return;
    }
    // For the target "data.fasta" and the time 1700000000000 the name is
    // ".data.fasta.1700000000000.part". The time in milliseconds keeps it apart from the part file
    // of an earlier try.
    const QString partName = QStringLiteral(".%1.%2.part")
                                 .arg(QFileInfo(target).fileName())
                                 .arg(QDateTime::currentMSecsSinceEpoch());
    ADownload->setDownloadDirectory(folder);
    ADownload->setDownloadFileName(partName);
    const QString partPath = QDir(folder).filePath(partName);
    QPointer<TChromiumBrowser> self(this);
    // Shared by the calls of the handler below, so that the outcome is dealt with once. Cancelling
    // an interrupted download changes its state again and would otherwise run the handler a second
    // time.
    auto handled = std::make_shared<bool>(false);
    // An interrupted download is not finished (it could be resumed): it ends here as failed.
    connect(ADownload, &QWebEngineDownloadRequest::stateChanged, this,
            [self, ADownload, partPath, target,
             handled](QWebEngineDownloadRequest::DownloadState AState) {
                // Requested and in progress are not an end; completed, cancelled and interrupted
                // are.
                if (*handled || AState == QWebEngineDownloadRequest::DownloadRequested ||
                    AState == QWebEngineDownloadRequest::DownloadInProgress)
                    return;
                *handled = true;
                if (AState == QWebEngineDownloadRequest::DownloadInterrupted)
                    ADownload->cancel();
                bool ok = false;
                if (AState == QWebEngineDownloadRequest::DownloadCompleted) {
                    try {
                        // A new writer, because time has passed since the first check and the
                        // target may have changed. If any of the three steps throws, ok stays
                        // false and the part file is removed below.
                        TReplacingFileWrite write(target);
                        write.TakeFile(partPath);
                        write.Commit();
                        ok = true;
                    } catch (const EVexaError &) {
                    }
                }
                if (!ok) {
                    QFile::remove(partPath);
                    // A download the user cancelled ends without a message. AState still says
                    // interrupted after the cancel() above, so a broken download does warn.
                    if (AState != QWebEngineDownloadRequest::DownloadCancelled)
                        ShowWarningMessage(QLatin1String(DownloadFailedMessage));
                }
                // The warning lets events run while it is open, so the window may be gone by now.
                // An empty name reports a failure.
                if (self)
                    emit self->DownloadFinished(ok ? target : QString());
            });
    // Folder and file name can be set only until the download is accepted, so this comes last,
    // with the handler already connected.
    ADownload->accept();
}

void TChromiumBrowser::FindTextExecute()
{
    QWebEngineView *view = ActiveBrowser();
    if (!view)
        return;
    bool ok = false;
    const QString text =
        QInputDialog::getText(this, QStringLiteral("Find Text"), QStringLiteral("Find what:"),
                              QLineEdit::Normal, QString(), &ok);
    // An empty text that is confirmed clears the marks of the last search; Cancel leaves them.
    if (ok)
        view->findText(text);
}

void TChromiumBrowser::HelpContentsExecute()
{
    // Without a main window the command does nothing.
    if (auto *main = qobject_cast<TVexaForm *>(MainWindowWidget()))
        main->DisplayHelpContentsActionExecute();
}

void TChromiumBrowser::closeEvent(QCloseEvent *AEvent)
{
    if (FMode == HelpMode) {
        // The help window lives until the program ends; closing only hides it.
        AEvent->ignore();
        hide();
        // Reported here because the destructor, which reports it for other windows, does not run
        // when the window is merely hidden.
        NotifyWindowClosed(this);
        return;
    }
    if (OnCloseNotify)
        OnCloseNotify(this);
    QMainWindow::closeEvent(AEvent);
}

void TChromiumBrowser::AddToAlignmentExecute()
{
    // The text arrives after this method has returned, and the window may be closed in between;
    // then the answer is dropped.
    QPointer<TChromiumBrowser> self(this);
    if (QWebEngineView *view = ActiveBrowser())
        view->page()->toPlainText([self](const QString &AText) {
            if (self)
                self->ImportPageText(AText);
        });
}

void TChromiumBrowser::ImportPageText(const QString &AText)
{
    QStringList lines = SplitLines(AText.trimmed());
    // A new controller for each import. It must be held by a shared pointer, since it hands out
    // shares of itself to the callbacks of the name page. An earlier controller that still waits
    // for its answer lives on through those, although FImport lets go of it.
    FImport = std::make_shared<TBrowserImportController>(SharedHtmlOptionsDialog());
    // Has to run before the import: it fixes the data type and may drop lines from the list, and
    // the same list is passed on below.
    if (!FImport->HasSequenceData(lines)) {
        ShowWarningMessage(NoSequenceDataMessage());
        return;
    }
    FImport->ImportToAlignmentExplorer(lines);
}

QString TChromiumBrowser::ConvertPageText(const QString &AText) const
{
    // Caption and result pages are formatted as captions; web and help text just has its blank
    // lines collapsed.
    return FMode == CitationMode || FMode == ResultsMode ? FormatCaptionText(AText)
                                                         : CollapseBlankLines(AText);
}

void TChromiumBrowser::CopyToClipboardExecute()
{
    QPointer<TChromiumBrowser> self(this);
    // The text goes to the clipboard even when another tab is active by the time it arrives.
    if (QWebEngineView *view = ActiveBrowser())
        view->page()->toPlainText([self](const QString &AText) {
            if (self)
                QGuiApplication::clipboard()->setText(self->ConvertPageText(AText));
        });
}

void TChromiumBrowser::SaveToTextFileExecute()
{
    QPointer<TChromiumBrowser> self(this);
    if (QWebEngineView *view = ActiveBrowser())
        view->page()->toPlainText([self](const QString &AText) {
            if (!self)
                return;
            // Asked after the text has arrived, so the file gets the page on which the command was
            // given, even if the user has changed tabs since.
            const QString file =
                self->AskSaveFileName(QStringLiteral("Save As"), QStringLiteral("Caption.txt"),
                                      QStringLiteral("Text Files (*.txt);;All Files (*)"));
            if (!file.isEmpty())
                self->SaveTextTo(self->ConvertPageText(AText), file);
        });
}

void TChromiumBrowser::SaveTextTo(const QString &AText, const QString &AFileName)
{
    // Adds a line end where the text lacks one: "a" is saved as "a" and a newline, while a text
    // that ends with one stays as it is. Errors are shown and not passed on, because the caller is
    // a callback of the page.
    try {
        ReplaceFileWith(
            AFileName,
            (AText.endsWith(QLatin1Char('\n')) ? AText : AText + QLatin1Char('\n')).toUtf8());
    } catch (const EVexaError &E) {
        ShowWarningMessage(
            QStringLiteral("Oh no! An error occurred when saving the caption text to a file: ") +
            E.message());
    }
}

// The window owns the exporter from here on, and one set before is destroyed. Null is allowed;
// ExportMatrix tests for it.
void TChromiumBrowser::SetMatrixExport(std::unique_ptr<TMatrixExport> AExport, std::uint8_t AKind)
{
    FMatrixExport = std::move(AExport);
    FExportKind = AKind;
}

QString TChromiumBrowser::MatrixExportFileName() const
{
    // Only the last extension is dropped: the data file "data.v2.txt" gives "data.v2_" followed by
    // the suffix for the kind of result.
    return QFileInfo(GetActiveDataFileName()).completeBaseName() + QLatin1Char('_') +
           ResultKindFileSuffix(FExportKind);
}

void TChromiumBrowser::ExportMatrix(TExportType APreselect)
{
    try {
        QString fileName = MatrixExportFileName();
        const TExportType type = AskOutputFormat(fileName, APreselect);
        if (type == EXNoChoice || type == EXNone)
            return;
        // Comes after the dialog, because the name to be tested is the one the dialog has left in
        // fileName. An answer other than Yes ends the export without writing.
        if (QFileInfo::exists(fileName) &&
            UserQuestions().AskYesNoCaptioned(
                QStringLiteral("The specified file already exists. Do you want to overwrite it?"),
                QStringLiteral("Overwrite File?")) != TQuestionAnswer::Yes)
            return;
        if (FMatrixExport)
            FMatrixExport->Export(FExportKind, type, fileName);
    } catch (const EVexaError &e) {
        ShowWarningMessage(QStringLiteral("Oh no! An error has occurred: ") + e.message());
    }
}

void TChromiumBrowser::PrintExecute()
{
    if (!ActiveBrowser())
        return;
    auto printer =
        std::make_shared<QPrinter>(QPrinterInfo::defaultPrinter(), QPrinter::HighResolution);
    // With a default printer the page goes there without a dialog. Cancelling the dialog ends
    // here, before anything is connected.
    if (QPrinterInfo::defaultPrinter().isNull()) {
        // No printer to go to: the user picks one, or a PDF file.
        QPrintDialog dialog(printer.get(), this);
        if (dialog.exec() != QDialog::Accepted)
            return;
    }
    // The printer lives until the page has been printed.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = connect(this, &TChromiumBrowser::PrintFinished, this,
                          [printer, connection](bool) { QObject::disconnect(*connection); });
    // The connection above is made first, because PrintTo can emit PrintFinished before it
    // returns. Its handler holds a share of the printer and, on the first signal, disconnects
    // itself and so lets the printer go. It keeps its own handle in shared memory, since connect()
    // returns that only after the handler has been built.
    PrintTo(printer.get());
}

// Prints the active tab to a PDF file or to a printer and returns before that is done. The caller
// must keep APrinter alive until PrintFinished, which is emitted for failures too.
void TChromiumBrowser::PrintTo(QPrinter *APrinter)
{
    QWebEngineView *view = ActiveBrowser();
    if (!view) {
        // Emitted even here, so that a caller waiting to free its printer is not left waiting.
        emit PrintFinished(false);
        return;
    }
    QPointer<TChromiumBrowser> self(this);
    // The common end of both ways: AError is used when AOk is false. The warning appears even if
    // the window has been closed meanwhile; the signal needs the window.
    auto finished = [self](bool AOk, const QString &AError) {
        if (!AOk)
            ShowWarningMessage(QStringLiteral("Oh no! The page could not be printed: ") + AError);
        if (self)
            emit self->PrintFinished(AOk);
    };
    if (APrinter->outputFormat() == QPrinter::PdfFormat && !APrinter->outputFileName().isEmpty()) {
        // A PDF file keeps the page's text; it replaces an earlier file only once it is whole.
        const QString file = APrinter->outputFileName();
        // The PDF arrives as bytes in a callback, and empty bytes mean failure. The file name was
        // copied before, so the callback does not need the printer. Paper size and margins come
        // from the printer's page layout.
        view->page()->printToPdf(
            [file, finished](const QByteArray &APdf) {
                if (APdf.isEmpty()) {
                    finished(false, QStringLiteral("the browser made no PDF of it."));
                    return;
                }
                try {
                    ReplaceFileWith(file, APdf);
                } catch (const EVexaError &E) {
                    finished(false, E.message());
                    return;
                }
                finished(true, QString());
            },
            APrinter->pageLayout());
        return;
    }
    // The whole page, not only the part in view.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection =
        connect(view, &QWebEngineView::printFinished, this, [connection, finished](bool AOk) {
            // The view keeps its signal for later prints, so the handler removes itself; otherwise
            // the next print would report this one as finished again.
            QObject::disconnect(*connection);
            finished(AOk, QStringLiteral("the printer did not take it."));
        });
    view->print(APrinter);
}
