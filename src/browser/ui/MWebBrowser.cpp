/*
 * Runs a browser window that can act as web browser, caption view, results view or help viewer,
 * depending on which Init method is called after construction. The constructor builds the page
 * first, then the actions, then the toolbar and menus, which look the actions up by object name.
 * Addresses from code and from the address box go through GoToUrl, and the page's load signals
 * return to LoadingChanged, which updates the loading flag, status bar and history actions. Page
 * text arrives asynchronously, so importing, copying and saving finish in callbacks.
 */
#include "browser/ui/MWebBrowser.h"

#include "app/MWebAddresses.h"
#include "browser/WebSequenceImport.h"
#include "browser/ui/MBrowserImportController.h"
#include "browser/ui/MHtmlOptionsDialog.h"
#include "foundation/ErrorMessages.h"
#include "foundation/VexaStrings.h"
#include "app/MWindowTray.h"
#include "app/ui/MMenuStyle.h"
#include "foundation/MVexaWindowInfo.h"
#include "foundation/VexaVersion.h"

#include <QAction>
#include <QClipboard>
#include <QCloseEvent>
#include <QFileDialog>
#include <QGuiApplication>
#include <QSaveFile>
#include <QDir>
#include <QFileInfo>
#include <QTimer>
#include <QLineEdit>
#include <QMenuBar>
#include <QStatusBar>
#include <QToolBar>
#include <QUrl>
#include <QWebEngineHistory>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <cmath>
#include <functional>

namespace {

// The browser library's zoom levels are powers of 1.2.
constexpr double ZoomBase = 1.2;

// The page that tells the window of links followed inside a frame: the help
// site shows its topics in a frame of its index page.
class TBrowserPage : public QWebEnginePage
{
public:
    using QWebEnginePage::QWebEnginePage;
    std::function<bool(const QUrl &AUrl)> OnFrameLink; // true when the window took the link

protected:
    // Returning false cancels the navigation inside the frame. The callback is asked only about
    // clicked links in a sub-frame; main-frame loads, reloads and script navigation go straight to
    // the base class, as does everything when no callback is set.
    bool acceptNavigationRequest(const QUrl &AUrl, NavigationType AType, bool AIsMainFrame) override
    {
        if (!AIsMainFrame && AType == NavigationTypeLinkClicked && OnFrameLink && OnFrameLink(AUrl))
            return false;
        return QWebEnginePage::acceptNavigationRequest(AUrl, AType, AIsMainFrame);
    }
};

} // namespace

QUrl HelpTopicLinkAddress(const QUrl &AIndex, const QUrl &ALink)
{
    if (!AIndex.isLocalFile() || !ALink.isLocalFile() ||
        QFileInfo(AIndex.toLocalFile()).fileName().compare(QLatin1String("index.htm"), Qt::CaseInsensitive) != 0)
        return QUrl();
    const QString topic = QDir(QFileInfo(AIndex.toLocalFile()).path()).relativeFilePath(ALink.toLocalFile());
    // A path starting with ".." lies outside the index page's folder, and an absolute one has no
    // relative route from it, as with another drive on Windows. The index page itself is refused
    // too, since it is the frame's holder and not a topic.
    if (topic.isEmpty() || topic.startsWith(QLatin1String("..")) || QDir::isAbsolutePath(topic) ||
        topic.compare(QLatin1String("index.htm"), Qt::CaseInsensitive) == 0)
        return QUrl();
    QUrl address = AIndex;
    address.setFragment(QStringLiteral("t=") + topic);
    return address;
}

QString LoadErrorPage(int AErrorCode, const QString &AErrorText)
{
    const QString code = QString::number(AErrorCode);
    switch (AErrorCode) {
    case -3:
        return QString();
    case -400:
        return QStringLiteral("<h1>How Embarrassing!</h1><br><p>Error: ") + code + QStringLiteral(" Cache Miss</p>") +
               QStringLiteral("<p>This is most likely due to a page requiring a form submit.  Try pressing F5 or "
                              "navigating to this page as you would normally.</p>");
    case -105:
        return QStringLiteral("<h1>Oops!</h1><br><p>Error: ") + code + QStringLiteral(" Name Not Resolved</p>") +
               QStringLiteral("<p>This URL could not be resolved.</p>");
    default:
        // The error text is put into HTML, so it is escaped first: a "<" in it becomes "&lt;" and
        // shows as text instead of opening a tag.
        return QStringLiteral("<h1>How Embarrassing!</h1><br><p>Error: ") + code + QStringLiteral("</p>") +
               QStringLiteral("<p>") + AErrorText.toHtmlEscaped() + QStringLiteral("</p>");
    }
}

TChromiumBrowser::TChromiumBrowser(QWidget *AParent) : QMainWindow(AParent)
{
    setObjectName(QStringLiteral("TChromiumBrowser"));
    setWindowTitle(QStringLiteral("VEXA Web Browser"));
    resize(975, 556);

    FPage = new QWebEngineView(this);
    FPage->setObjectName(QStringLiteral("crm"));
    // The page is set before the signals are connected, because loadingChanged is taken from the
    // page object and not from the view; a page swapped in later would not reach LoadingChanged.
    auto *page = new TBrowserPage(FPage);
    FPage->setPage(page);
    // A help topic's link becomes the index page's "#t=" address, so the
    // address box shows it and Back steps through the topics read.
    page->OnFrameLink = [this](const QUrl &AUrl) {
        if (FMode != HelpMode)
            return false;
        const QUrl address = HelpTopicLinkAddress(FPage->url(), AUrl);
        if (address.isEmpty())
            return false;
        // The engine is still inside its navigation request here, so the new load waits for the
        // next turn of the event loop. With the window as context, the call is dropped if the
        // window goes first.
        QTimer::singleShot(0, this, [this, address] { GoToUrl(address); });
        return true;
    };
    setCentralWidget(FPage);
    connect(FPage->page(), &QWebEnginePage::loadingChanged, this, &TChromiumBrowser::LoadingChanged);
    connect(FPage, &QWebEngineView::urlChanged, this, [this](const QUrl &AUrl) {
        // Content given to setHtml can show up as a long encoded data address; the box then keeps
        // the text it had.
        if (!AUrl.toString().startsWith(QLatin1String("data:")))
            FAddress->setText(AUrl.toString());
        // A new topic of the help site changes only the address, without a load.
        UpdateHistoryActions();
    });
    // The mode is read at each title change, not when connecting, because the Init methods run
    // after the constructor.
    connect(FPage, &QWebEngineView::titleChanged, this, [this](const QString &ATitle) {
        if (FMode == HelpMode)
            setWindowTitle(QStringLiteral("VEXA Help"));
        else if (FMode == CitationMode)
            setWindowTitle(QStringLiteral("VEXA Caption Expert: ") + ATitle);
        else
            setWindowTitle(QStringLiteral("VEXA Web Browser: ") + ATitle);
    });

    // Must come after FPage is made, since actions connect to it, and before the toolbar and
    // menus, which fetch actions by name. FAddress does not exist yet, but the copy and select
    // handlers touch it only when triggered.
    CreateActions();
    FToolBar = addToolBar(QStringLiteral("ToolBar1"));
    FToolBar->setObjectName(QStringLiteral("ToolBar1"));
    FToolBar->setMovable(false);
    FToolBar->addAction(Action(QStringLiteral("actPrev")));
    FToolBar->addAction(Action(QStringLiteral("actNext")));
    FToolBar->addAction(Action(QStringLiteral("actReload")));
    FToolBar->addAction(Action(QStringLiteral("AddToAlignment")));
    FToolBar->addAction(Action(QStringLiteral("actSaveToTextFile")));
    FToolBar->addAction(Action(QStringLiteral("actCopyToClipboard")));
    FAddress = new QLineEdit(FToolBar);
    FAddress->setObjectName(QStringLiteral("edAddress"));
    FToolBar->addWidget(FAddress);
    connect(FAddress, &QLineEdit::returnPressed, this, [this] {
        const QString text = FAddress->text().trimmed();
        if (!text.isEmpty())
            GoToUrl(QUrl::fromUserInput(text));
    });
    CreateMenus();
    statusBar()->showMessage(QString());
}

// Windows freed on closing report to the tray from here; the help window, which is only hidden,
// reports from closeEvent.
TChromiumBrowser::~TChromiumBrowser()
{
    NotifyWindowClosed(this);
}

// The action becomes a child of the window under AName, which is the key Action() searches for.
// Adding it to the window as well keeps its shortcut working without the toolbar. Without a hint
// the tool tip is the caption minus its ampersand: "&Copy" gives "Copy".
QAction *TChromiumBrowser::AddAction(const char *AName, const QString &ACaption, const QKeySequence &AShortcut,
                                     const QString &AHint)
{
    auto *action = new QAction(ACaption, this);
    action->setObjectName(QLatin1String(AName));
    action->setShortcut(AShortcut);
    action->setStatusTip(AHint);
    action->setToolTip(AHint.isEmpty() ? QString(ACaption).remove(QLatin1Char('&')) : AHint);
    addAction(action);
    return action;
}

// Gives null for an unknown name. Several callers use the result without a test, so a renamed
// action must be renamed at each lookup too.
QAction *TChromiumBrowser::Action(const QString &AName) const
{
    return findChild<QAction *>(AName, Qt::FindDirectChildrenOnly);
}

void TChromiumBrowser::CreateActions()
{
    QAction *prev = AddAction("actPrev", QStringLiteral("&Back"), QKeySequence(Qt::ALT | Qt::Key_Left),
                              QStringLiteral("Go back"));
    prev->setIcon(style()->standardIcon(QStyle::SP_ArrowBack));
    connect(prev, &QAction::triggered, FPage, &QWebEngineView::back);
    QAction *next = AddAction("actNext", QStringLiteral("&Forward"), QKeySequence(Qt::ALT | Qt::Key_Right),
                              QStringLiteral("Go forward"));
    next->setIcon(style()->standardIcon(QStyle::SP_ArrowForward));
    connect(next, &QAction::triggered, FPage, &QWebEngineView::forward);
    QAction *reload = AddAction("actReload", QStringLiteral("&Reload"), QKeySequence(Qt::Key_F5),
                                QStringLiteral("Reload the current page"));
    reload->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
    connect(reload, &QAction::triggered, FPage, &QWebEngineView::reload);
    QAction *stop = AddAction("actStop", QStringLiteral("&Stop"), QKeySequence(Qt::Key_Escape),
                              QStringLiteral("Cancel loading of the current page"));
    connect(stop, &QAction::triggered, FPage, &QWebEngineView::stop);
    QAction *copy = AddAction("actCopy", QStringLiteral("&Copy"), QKeySequence(Qt::CTRL | Qt::Key_C), QString());
    // One action serves both the address box and the page, so keyboard focus decides which of them
    // copies.
    connect(copy, &QAction::triggered, this, [this] {
        if (FAddress->hasFocus())
            FAddress->copy();
        else
            FPage->page()->triggerAction(QWebEnginePage::Copy);
    });
    QAction *selectAll =
        AddAction("actSelectAll", QStringLiteral("&Select All"), QKeySequence(Qt::CTRL | Qt::Key_A), QString());
    connect(selectAll, &QAction::triggered, this, [this] {
        if (FAddress->hasFocus())
            FAddress->selectAll();
        else
            FPage->page()->triggerAction(QWebEnginePage::SelectAll);
    });
    QAction *exit = AddAction("actExit", QStringLiteral("&Exit"), QKeySequence(Qt::CTRL | Qt::Key_Q),
                              QStringLiteral("Close the browser window"));
    connect(exit, &QAction::triggered, this, &QWidget::close);
    // Half a level multiplies the size by the square root of 1.2, about 1.095, so two steps in
    // make 120 percent.
    connect(AddAction("actZoomIn", QStringLiteral("Zoom &In"), QKeySequence(Qt::CTRL | Qt::Key_Equal),
                      QStringLiteral("Zoom in")),
            &QAction::triggered, this, [this] { Zoom(0.5); });
    connect(AddAction("actZoomOut", QStringLiteral("Zoom &Out"), QKeySequence(Qt::CTRL | Qt::Key_Minus),
                      QStringLiteral("Zoom out")),
            &QAction::triggered, this, [this] { Zoom(-0.5); });
    // Stepping by the negated level brings it back to 0, which is a factor of 1.
    connect(AddAction("actZoomReset", QStringLiteral("Zoom &Default"), QKeySequence(),
                      QStringLiteral("Reset do the default zoom level")),
            &QAction::triggered, this, [this] { Zoom(-FZoomLevel); });
    connect(AddAction("AddToAlignment", QStringLiteral("&Add To Alignment"), QKeySequence(),
                      QStringLiteral("Add sequence data to the Alignment Explorer")),
            &QAction::triggered, this, &TChromiumBrowser::AddToAlignmentExecute);
    connect(AddAction("actCopyToClipboard", QStringLiteral("Copy &All to Clipboard"),
                      QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_C), QStringLiteral("Copy all text to the system clip board")),
            &QAction::triggered, this, &TChromiumBrowser::CopyToClipboardExecute);
    connect(AddAction("actSaveToTextFile", QStringLiteral("&Save to File"), QKeySequence(Qt::CTRL | Qt::Key_S),
                      QStringLiteral("Save text from the current page to a text file")),
            &QAction::triggered, this, &TChromiumBrowser::SaveToTextFileExecute);
    // A new window has no history; UpdateHistoryActions enables these once there is somewhere to
    // go.
    prev->setEnabled(false);
    next->setEnabled(false);
}

void TChromiumBrowser::CreateMenus()
{
    QMenuBar *bar = menuBar();
    // Builds one menu from action names; an empty name becomes a separator. The names must match
    // those given in CreateActions, as the items are the same action objects that the toolbar
    // uses.
    auto menu = [this, bar](const char *AName, const QString &ATitle, std::initializer_list<const char *> AItems) {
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
    menu("FileMenu", QStringLiteral("&File"), {"AddToAlignment", "", "actSaveToTextFile", "", "actExit"});
    menu("EditMenu", QStringLiteral("&Edit"), {"actCopy", "actCopyToClipboard", "actSelectAll"});
    menu("ViewMenu", QStringLiteral("&View"), {"actZoomIn", "actZoomOut", "actZoomReset"});
    menu("NavigateMenu", QStringLiteral("&Navigate"), {"actNext", "actPrev", "actStop", "actReload"});
    // Kept in a member because InitHelpMode hides this menu.
    FHelpMenu = bar->addMenu(QStringLiteral("&Help"));
    FHelpMenu->setObjectName(QStringLiteral("HelpItem"));
    ApplyMenuStyle(bar);
}

namespace {

// Visibility and the enabled state change together, so a hidden command does not stay reachable by
// its shortcut. Names without an action are skipped.
void ShowGroup(TChromiumBrowser &AWindow, std::initializer_list<const char *> ANames, bool AShown)
{
    for (const char *name : ANames)
        if (QAction *action = AWindow.Action(QLatin1String(name))) {
            action->setVisible(AShown);
            action->setEnabled(AShown);
        }
}

} // namespace

// Meant for a new window: it does not bring back the toolbar or Navigate menu that
// InitCitationMode hides.
void TChromiumBrowser::InitBrowserMode()
{
    ShowGroup(*this, {"actSaveToTextFile", "actCopyToClipboard"}, false);
    ShowGroup(*this, {"AddToAlignment"}, true);
    FMode = BrowserMode;
    setProperty(TWindowTray::BrowserModeProperty, QStringLiteral("web"));
    setWindowTitle(QStringLiteral("VEXA Web Browser"));
    resize(975, 556);
}

void TChromiumBrowser::InitResultsMode()
{
    // The layout is the citation one. The mode and the tray property are set after this call
    // because it writes both of them itself.
    InitCitationMode();
    FMode = ResultsMode;
    setProperty(TWindowTray::BrowserModeProperty, QStringLiteral("results"));
}

void TChromiumBrowser::InitCitationMode()
{
    ShowGroup(*this, {"AddToAlignment"}, false);
    ShowGroup(*this, {"actSaveToTextFile", "actCopyToClipboard"}, true);
    FMode = CitationMode;
    setProperty(TWindowTray::BrowserModeProperty, QStringLiteral("citation"));
    setWindowTitle(QStringLiteral("VEXA Caption Expert"));
    resize(700, 500);
    // A page of text to read and copy: no navigation.
    FToolBar->hide();
    // The menu's title in the bar belongs to its menu action, so that is what gets hidden, not the
    // popup.
    if (auto *navigate = menuBar()->findChild<QMenu *>(QStringLiteral("NavigateMenu")))
        navigate->menuAction()->setVisible(false);
    // The shortcuts are attached to the window, so hiding the toolbar alone would leave them live.
    for (const char *name : {"actPrev", "actNext", "actReload"})
        Action(QLatin1String(name))->setEnabled(false);
}

void TChromiumBrowser::QueryGenBank(bool ANucleotide)
{
    // Going through GoToUrl stops a running load and puts the query address into the address box.
    GoToUrl(QUrl(QueryGenBankAddress(WebLinkAddress(QStringLiteral("QUERY")), ANucleotide)));
}

void TChromiumBrowser::DoBlastSearch(const QString &ASequence, bool ANucleotide)
{
    // The flag picks the name under which the base address is looked up; the sequence is then
    // worked into that address.
    const QString base = WebLinkAddress(ANucleotide ? QStringLiteral("BLASTn") : QStringLiteral("BLASTp"));
    GoToUrl(QUrl(BlastSearchAddress(base, ASequence)));
}

void TChromiumBrowser::LoadHtmlString(const QString &AHtml)
{
    FPage->stop();
    // Relative links in AHtml resolve against the base address given here.
    FPage->setHtml(AHtml, QUrl(QLatin1String(LocalHtmlAddress)));
}

TChromiumBrowser *NewChromiumBrowserOwned(int AMode, QWidget *AOwner, bool AHidden)
{
    auto *window = new TChromiumBrowser(AOwner);
    // Having an owner would otherwise make a widget part of the owner's area; this flag keeps it a
    // window of its own while the owner still frees it.
    window->setWindowFlag(Qt::Window, true);
    window->setAttribute(Qt::WA_DeleteOnClose, true);
    // Any mode but 1 and 2 ends up as a web browser, HelpMode included. The mode is set before the
    // tray is told, so the window's mode property is already in place at that moment.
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

void TChromiumBrowser::InitHelpMode()
{
    FMode = HelpMode;
    setProperty(TWindowTray::BrowserModeProperty, QStringLiteral("help"));
    // This title lasts until the page reports its own; the titleChanged handler then writes "VEXA
    // Help".
    setWindowTitle(VersionName() + QStringLiteral(" Help"));
    resize(1000, 500);
    FHelpMenu->menuAction()->setVisible(false);
    statusBar()->hide();
    ShowGroup(*this, {"AddToAlignment", "actSaveToTextFile", "actCopyToClipboard"}, false);
}

void TChromiumBrowser::ShowPage(const QUrl &AAddress)
{
    NotifyWindowOpened(this);
    // show() alone leaves a minimized window minimized, so it is restored first. Raising and
    // activating matter when the window is already open behind others.
    if (isMinimized())
        showNormal();
    show();
    raise();
    activateWindow();
    GoToUrl(AAddress);
}

void TChromiumBrowser::GoToUrl(const QUrl &AAddress)
{
    FPage->stop();
    // Shows the target at once; urlChanged later replaces it with the address the engine really
    // reached, for instance after a redirect.
    FAddress->setText(AAddress.toString());
    FPage->load(AAddress);
}

void TChromiumBrowser::LoadingChanged(const QWebEngineLoadingInfo &AInfo)
{
    switch (AInfo.status()) {
    case QWebEngineLoadingInfo::LoadStartedStatus:
        FLoading = true;
        // While a load runs the page's text may be incomplete, so importing has to wait. Other
        // modes hide this action and are left alone.
        if (FMode == BrowserMode)
            Action(QStringLiteral("AddToAlignment"))->setEnabled(false);
        statusBar()->showMessage(QStringLiteral("Begin Loading"));
        return;
    case QWebEngineLoadingInfo::LoadStoppedStatus:
    case QWebEngineLoadingInfo::LoadSucceededStatus:
        break;
    case QWebEngineLoadingInfo::LoadFailedStatus: {
        // The library's own error page would do as well; ours says it in the program's words.
        const QString page = LoadErrorPage(AInfo.errorCode(), AInfo.errorString());
        // For an HTTP status error the server's own answer stays in view. An empty page means a
        // cancelled load, where the present content is kept as well.
        if (!page.isEmpty() && AInfo.errorDomain() != QWebEngineLoadingInfo::HttpStatusCodeDomain)
            FPage->setHtml(page, AInfo.url());
        break;
    }
    }
    FLoading = false;
    // Without the mode test this would enable the action in modes where ShowGroup switched it off.
    if (FMode == BrowserMode)
        Action(QStringLiteral("AddToAlignment"))->setEnabled(true);
    statusBar()->showMessage(QStringLiteral("Done"));
    UpdateHistoryActions();
    // Sent last, so a listener finds IsLoading() false and the history actions up to date. A
    // stopped load counts as unsuccessful.
    emit PageLoaded(AInfo.status() == QWebEngineLoadingInfo::LoadSucceededStatus);
}

void TChromiumBrowser::UpdateHistoryActions()
{
    // Toolbar buttons, menu items and shortcuts share these two actions, so this updates all of
    // them.
    Action(QStringLiteral("actPrev"))->setEnabled(FPage->history()->canGoBack());
    Action(QStringLiteral("actNext"))->setEnabled(FPage->history()->canGoForward());
}

void TChromiumBrowser::Zoom(double AStep)
{
    // The level adds up and the factor is worked out afresh from it: from level 0, one step out
    // gives -0.5 and a factor of about 0.91.
    FZoomLevel += AStep;
    FPage->setZoomFactor(std::pow(ZoomBase, FZoomLevel));
}

void TChromiumBrowser::closeEvent(QCloseEvent *AEvent)
{
    // Ignoring the event keeps the window and its page history alive. The tray is told here
    // because no destructor runs; ShowPage announces the window again.
    if (FMode == HelpMode) {
        // The help window lives until the program ends; closing only hides it.
        AEvent->ignore();
        hide();
        NotifyWindowClosed(this);
        return;
    }
    QMainWindow::closeEvent(AEvent);
}

void TChromiumBrowser::AddToAlignmentExecute()
{
    // The text arrives after this method has returned, and the window may be closed by then; the
    // guarded pointer is null in that case and the text is dropped.
    QPointer<TChromiumBrowser> self(this);
    FPage->page()->toPlainText([self](const QString &AText) {
        if (self)
            self->ImportPageText(AText);
    });
}

void TChromiumBrowser::ImportPageText(const QString &AText)
{
    QStringList lines = SplitLines(AText.trimmed());
    // Held in a member so that the import outlives this call. A new import replaces the earlier
    // one, even when the check below then finds no sequence data.
    FImport = std::make_shared<TBrowserImportController>(SharedHtmlOptionsDialog());
    if (!FImport->HasSequenceData(lines)) {
        ShowWarningMessage(NoSequenceDataMessage());
        return;
    }
    FImport->ImportToAlignmentExplorer(lines);
}

void TChromiumBrowser::CopyToClipboardExecute()
{
    // The callback uses nothing of the window, so it needs no guard and works even if the window
    // has closed.
    FPage->page()->toPlainText([](const QString &AText) { QGuiApplication::clipboard()->setText(AText); });
}

void TChromiumBrowser::SaveToTextFileExecute()
{
    QPointer<TChromiumBrowser> self(this);
    FPage->page()->toPlainText([self](const QString &AText) {
        if (!self)
            return;
        // The text is already in hand when the dialog opens, so a page change while the user picks
        // a name does not alter what is saved. Cancelling gives an empty name and writes nothing.
        const QString file = QFileDialog::getSaveFileName(self, QStringLiteral("Save As"), QStringLiteral("Caption.txt"),
                                                          QStringLiteral("Text Files (*.txt);;All Files (*)"));
        if (!file.isEmpty())
            self->SaveTextTo(AText, file);
    });
}

void TChromiumBrowser::SaveTextTo(const QString &AText, const QString &AFileName)
{
    // QSaveFile writes to a temporary file and puts it in place only on commit, so a failed save
    // leaves an existing file as it was. The steps stop at the first failure, a short write
    // included, and errorString() then tells the reason.
    QSaveFile out(AFileName);
    const QByteArray bytes = AText.toUtf8();
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
        ShowWarningMessage(QStringLiteral("Oh no! An error occurred when saving the caption text to a file: ") +
                           out.errorString());
}
