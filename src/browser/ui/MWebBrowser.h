#pragma once

#include "app/MEmbeddedBrowser.h"

#include <QMainWindow>

#include <memory>

class QAction;
class QLineEdit;
class QMenu;
class QToolBar;
class QUrl;
class QWebEngineLoadingInfo;
class QWebEngineView;
class TBrowserImportController;

// The program's browser window: one page with back, forward, reload and the
// address box. The help window (mode 3) lives until the program ends, closing
// only hides it, so the next help request finds its history; the web-browser
// (0) and citation (1) windows are freed when closed.
class TChromiumBrowser : public QMainWindow, public IBrowserWindow
{
    Q_OBJECT
public:
    static constexpr int BrowserMode = 0;
    static constexpr int CitationMode = 1;
    static constexpr int ResultsMode = 2;
    static constexpr int HelpMode = 3;

    explicit TChromiumBrowser(QWidget *AParent = nullptr);
    ~TChromiumBrowser() override;

    int Mode() const { return FMode; }
    void InitBrowserMode();
    void InitCitationMode();
    void InitResultsMode();
    void InitHelpMode();

    // IBrowserWindow.
    QWidget *Widget() override { return this; }
    void QueryGenBank(bool ANucleotide) override;
    void DoBlastSearch(const QString &ASequence, bool ANucleotide) override;
    void LoadHtmlString(const QString &AHtml) override;
    // Announces the window to the tray, shows it and loads AAddress.
    void ShowPage(const QUrl &AAddress);
    // Stops a running load and loads AAddress.
    void GoToUrl(const QUrl &AAddress);

    // Controls, for the program's own tests.
    QWebEngineView *ActiveBrowser() const { return FPage; }
    QLineEdit *AddressBox() const { return FAddress; }
    QAction *Action(const QString &AName) const;
    bool IsLoading() const { return FLoading; }

    // The page's sequences to the alignment explorer (web mode).
    void AddToAlignmentExecute();
    // The page's text on the clipboard, or in a text file the user names.
    void CopyToClipboardExecute();
    void SaveToTextFileExecute();
    // The import of the last Add To Alignment, kept for its name page.
    TBrowserImportController *LastImport() const { return FImport.get(); }

signals:
    // A page load has ended (true when it succeeded); for tests and the log.
    void PageLoaded(bool AOk);

protected:
    void closeEvent(QCloseEvent *AEvent) override;

private:
    QAction *AddAction(const char *AName, const QString &ACaption, const QKeySequence &AShortcut,
                       const QString &AHint);
    void CreateActions();
    void CreateMenus();
    void LoadingChanged(const QWebEngineLoadingInfo &AInfo);
    void Zoom(double AStep);
    void UpdateHistoryActions();
    void ImportPageText(const QString &AText);
    void SaveTextTo(const QString &AText, const QString &AFileName);

    int FMode = 0;
    bool FLoading = false;
    double FZoomLevel = 0;
    QWebEngineView *FPage = nullptr;
    QLineEdit *FAddress = nullptr;
    QToolBar *FToolBar = nullptr;
    QMenu *FHelpMenu = nullptr;
    std::shared_ptr<TBrowserImportController> FImport;
};

// A new browser window owned by AOwner (a window of its own, freed with the
// owner or when closed), in AMode 0, 1 or 2; unless AHidden announced to the
// window tray and shown.
TChromiumBrowser *NewChromiumBrowserOwned(int AMode, QWidget *AOwner, bool AHidden);

// The address under which LoadHtmlString shows its text.
inline constexpr const char *LocalHtmlAddress = "http://localhost/";

// The help index page's address (AIndex, "index.htm" with any "#t=") that
// shows ALink, a page of the help site, as its topic; empty for a link that
// leaves the site.
QUrl HelpTopicLinkAddress(const QUrl &AIndex, const QUrl &ALink);

// The page shown in place of one that failed to load, after the browser's
// error code and text; empty for a cancelled load (-3), which shows nothing.
QString LoadErrorPage(int AErrorCode, const QString &AErrorText);
