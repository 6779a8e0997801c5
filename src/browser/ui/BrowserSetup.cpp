/*
 * Brings Qt WebEngine into the program and takes it out again. What must be settled before the
 * application object exists goes first: environment variables, the page scheme and OpenGL context
 * sharing. Initialize then sets up the default profile, registers the option pages and puts its
 * own result viewer and codon page opener in place of the earlier ones, which it remembers.
 * Windows for help, result and codon pages are TChromiumBrowser windows. Finish gives the earlier
 * viewer and opener back and deletes the help window and the web profile; the destructor runs it
 * too.
 */
#include "browser/ui/BrowserSetup.h"

#include "app/HelpFiles.h"
#include "browser/ui/ChromiumBrowser.h"
#include "browser/ui/HtmlOptionsDialog.h"
#include "foundation/ErrorMessages.h"
#include "foundation/PrivateFolder.h"
#include "foundation/VexaWindowInfo.h"
#include "results/MatrixExport.h"
#include "results/present/ui/ResultPageWindow.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QUrl>
#include <QWebEngineProfile>
#include <QWebEngineUrlScheme>

#include <unistd.h>

namespace {

const char MissingSubprocessMessage[] =
    "VEXA is missing a needed resource file (vexa_browser). Please re-install VEXA";

bool &Prepared()
{
    static bool prepared = false;
    return prepared;
}

} // namespace

QString BrowserSubprocessPath()
{
    const QString chosen = qEnvironmentVariable("QTWEBENGINEPROCESS_PATH");
    if (!chosen.isEmpty())
        return chosen;
    return QLibraryInfo::path(QLibraryInfo::LibraryExecutablesPath) +
           QStringLiteral("/QtWebEngineProcess");
}

// A switch counts as present when its name matches, whatever its value. With "--lang=de" already
// there, adding "--lang=en" looks for "--lang" itself or a start of "--lang=", finds the user's
// switch and leaves it. Including the "=" keeps a longer name with the same beginning from
// matching.
QByteArray BrowserCommandLine(const QByteArray &AExisting, bool AOffscreen)
{
    QList<QByteArray> switches = AExisting.simplified().split(' ');
    // Splitting an empty string gives one empty item, which would put a stray blank at the front
    // of the joined line.
    switches.removeAll(QByteArray());
    auto add = [&switches](const QByteArray &ASwitch) {
        const QByteArray name =
            ASwitch.left(ASwitch.indexOf('=') < 0 ? ASwitch.size() : ASwitch.indexOf('='));
        for (const QByteArray &present : switches)
            if (present == name || present.startsWith(name + '='))
                return;
        switches << ASwitch;
    };
    add("--proxy-auto-detect");
    add("--lang=en");
    if (AOffscreen)
        add("--disable-gpu");
    return switches.join(' ');
}

QString BrowserCachePath()
{
    return GetLocalAppDataDir() + QStringLiteral("browser_cache");
}

void PrepareEmbeddedBrowserLibrary()
{
    if (Prepared())
        return;
    Prepared() = true;
    // A non-empty value the user set for this variable stays; an unset or empty one becomes 1 for
    // root.
    if (geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    const bool offscreen = qgetenv("QT_QPA_PLATFORM") == "offscreen";
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS",
            BrowserCommandLine(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS"), offscreen));
    // Our own pages: standard and local; not secure, no CORS, no CSP bypass.
    QWebEngineUrlScheme local("local");
    local.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    local.setDefaultPort(QWebEngineUrlScheme::PortUnspecified);
    local.setFlags(QWebEngineUrlScheme::LocalScheme);
    QWebEngineUrlScheme::registerScheme(local);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

TEmbeddedBrowser::TEmbeddedBrowser() = default;

TEmbeddedBrowser::~TEmbeddedBrowser()
{
    // Finish deletes widgets, which needs the application object; without one nothing is torn down
    // here.
    if (QCoreApplication::instance())
        Finish();
}

void TEmbeddedBrowser::Prepare()
{
    PrepareEmbeddedBrowserLibrary();
}

void TEmbeddedBrowser::Initialize()
{
    // Checked first, so that a missing render program ends in this exception before the profile or
    // a hook has been touched.
    if (!QFileInfo(BrowserSubprocessPath()).isFile())
        throw EVexaError(QLatin1String(MissingSubprocessMessage));
    QWebEngineProfile *profile = QWebEngineProfile::defaultProfile();
    profile->setCachePath(BrowserCachePath());
    profile->setHttpAcceptLanguage(QStringLiteral("en"));
    InstallPageGlobals(profile);
    // From here on the openers' option pages are HTML pages.
    FOptionPages = std::make_unique<THtmlOptionsPagesService>();
    SetHtmlOptionsPages(FOptionPages.get());
    // Result pages, too, open in browser windows now.
    if (!FResultPagesInstalled) {
        // The flag keeps a second call from storing FResultPages as its own predecessor, which
        // Finish would then restore.
        FPreviousResultPages = SetResultPageViewer(&FResultPages);
        FResultPagesInstalled = true;
    }
    if (!FCodonOpenerInstalled) {
        FPreviousCodonOpener = SetCodonResultPageOpener(
            [](const QString &AAddress) { OpenCodonResultPage(AAddress); });
        FCodonOpenerInstalled = true;
    }
}

void TEmbeddedBrowser::ShowHelpPage(const QString &APath)
{
    // The pointer turns null when the window is deleted, so the next request makes a new one.
    // Delete on close is off because this window is reused.
    if (!FHelpWindow) {
        FHelpWindow = new TChromiumBrowser();
        FHelpWindow->setAttribute(Qt::WA_DeleteOnClose, false);
        FHelpWindow->InitHelpMode();
    }
    FHelpWindow->ShowPage(QUrl(HelpPageAddress(APath)));
}

IBrowserWindow *TEmbeddedBrowser::NewBrowserWindowOwned(int AMode, QWidget *AOwner, bool AHidden)
{
    return NewChromiumBrowserOwned(AMode, AOwner, AHidden);
}

void TEmbeddedBrowser::Finish()
{
    if (FCodonOpenerInstalled) {
        SetCodonResultPageOpener(std::move(FPreviousCodonOpener));
        FCodonOpenerInstalled = false;
    }
    if (FResultPagesInstalled) {
        // Handed back while ours is still the installed viewer; one set later by other code stays.
        if (&ResultPageViewer() == &FResultPages)
            SetResultPageViewer(FPreviousResultPages);
        FResultPagesInstalled = false;
    }
    delete FHelpWindow.data();
    DestroyWebPageProfile();
    if (FOptionPages && HtmlOptionsPages() == FOptionPages.get())
        SetHtmlOptionsPages(nullptr);
    // Comes after the global pointer to the service was cleared, so that pointer does not dangle.
    FOptionPages.reset();
    DestroySharedHtmlOptionsDialog();
}

TChromiumBrowser *TEmbeddedBrowser::HelpWindow() const
{
    return FHelpWindow.data();
}

namespace {

// The owner of the windows that show pages: the main window, so that they go
// before the browser library does.
QWidget *PageWindowOwner()
{
    QWidget *owner = nullptr;
    // There is no break: of several matches the last one wins, and without a match the windows get
    // no owner.
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (widget->inherits("TVexaForm"))
            owner = widget;
    return owner;
}

// Replaces the text between the title tags. The title is escaped, so a "<" in a result's name
// cannot open a tag. An empty title, or a page without a complete title element, gives the page
// back unchanged.
QString WithPageTitle(const QString &AHtml, const QString &ATitle)
{
    // The page names the window once loaded: the result's name, not the
    // generic one of the caption template.
    const int open = AHtml.indexOf(QLatin1String("<title>"), 0, Qt::CaseInsensitive);
    const int close =
        open < 0 ? -1 : AHtml.indexOf(QLatin1String("</title>"), open, Qt::CaseInsensitive);
    if (ATitle.isEmpty() || close < 0)
        return AHtml;
    const int from = open + int(qstrlen("<title>"));
    return AHtml.left(from) + ATitle.toHtmlEscaped() + AHtml.mid(close);
}

} // namespace

void TBrowserResultPages::ShowResultPage(const QString &ATitle, const QString &AHtml, int AMode,
                                         std::unique_ptr<TMatrixExport> AExport,
                                         std::uint8_t AExportKind, int AHelpContext)
{
    // Modes other than ResultsMode open as citations.
    const int mode =
        AMode == ResultsMode ? TChromiumBrowser::ResultsMode : TChromiumBrowser::CitationMode;
    TChromiumBrowser *window = NewChromiumBrowserOwned(mode, PageWindowOwner(), true);
    // Must come before the move below, which leaves AExport null.
    if (AExport)
        OpenExportedTextInEditor(*AExport);
    window->SetMatrixExport(std::move(AExport), AExportKind);
    if (AHelpContext > 0)
        window->SetHelpContext(AHelpContext);
    window->setWindowTitle(QStringLiteral("VEXA Caption Expert: ") + ATitle);
    window->LoadHtmlString(WithPageTitle(AHtml, ATitle));
    // The window was made hidden, so NewChromiumBrowserOwned has not announced it; that happens
    // here, once title and page are set.
    NotifyWindowOpened(window);
    window->show();
    window->raise();
}

TChromiumBrowser *OpenCodonResultPage(const QString &AAddress)
{
    TChromiumBrowser *window =
        NewChromiumBrowserOwned(TChromiumBrowser::BrowserMode, PageWindowOwner(), true);
    // Needs the browser layout to be in place already, since that layout shows AddToAlignment.
    for (const char *name :
         {"AddToAlignment", "actSaveToTextFile", "actExportExcel", "actExportCsv"})
        if (QAction *action = window->Action(QLatin1String(name))) {
            action->setVisible(false);
            action->setEnabled(false);
        }
    window->ShowPage(QUrl(AAddress));
    return window;
}
