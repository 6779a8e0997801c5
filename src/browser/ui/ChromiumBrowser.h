#pragma once

#include "app/EmbeddedBrowser.h"
#include "foundation/FileKinds.h"

#include <QMainWindow>
#include <QPointer>
#include <QUrl>

#include <cstdint>
#include <functional>
#include <memory>

class QAction;
class QLineEdit;
class QMenu;
class QPrinter;
class QTabWidget;
class QTimer;
class QToolBar;
class QWebEngineDownloadRequest;
class QWebEngineLoadingInfo;
class QWebEngineProfile;
class QWebEngineView;
class TBrowserImportController;
class TMatrixExport;
class TPleaseWait;

// The program's browser window: a page per tab with back, forward, reload and
// the address box. The help window (mode 3) lives until the program ends,
// closing only hides it, so the next help request finds its history; the
// web-browser (0), citation (1) and results (2) windows are freed when closed.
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
    // Pages larger than setHtml takes are served through the "local" scheme.
    void LoadHtmlString(const QString &AHtml) override;
    // The databank records AIdentifiers (comma separated) as GenBank or GenPept text.
    void ShowGenBankRecords(const QString &AIdentifiers, bool ANucleotide) override;
    // Announces the window to the tray, shows it and loads AAddress.
    void ShowPage(const QUrl &AAddress);
    // Stops a running load and loads AAddress in the active tab.
    void GoToUrl(const QUrl &AAddress);

    // Tabs: a new empty tab, made the active one; closing the last tab
    // closes the window.
    void NewTab();
    void CloseActiveTab();
    int TabCount() const;
    QTabWidget *PageControl() const { return FTabs; }
    // A new window 20 pixels right of and below this one, with the same owner.
    TChromiumBrowser *NewWindow();

    // The exporter of the results mode's spreadsheet and CSV actions (owned
    // from now on) and its export kind (0 model selection, 1 gamma
    // parameters, 2 none named).
    void SetMatrixExport(std::unique_ptr<TMatrixExport> AExport, std::uint8_t AKind);
    // The topic F1 opens: the web browser's, or the page's that the window shows.
    static constexpr int WebBrowserHelpContext = 2023;
    void SetHelpContext(int AHelpContext) { FHelpContext = AHelpContext; }
    int HelpContext() const { return FHelpContext; }
    TMatrixExport *MatrixExport() const { return FMatrixExport.get(); }
    // The file name the export proposes: the data file's name, "_" and the kind's.
    QString MatrixExportFileName() const;
    void ExportMatrix(TExportType APreselect);

    // The active page on the default printer; without one the print dialog
    // lets the user choose (or print to a PDF file).
    void PrintExecute();
    // The whole active page on APrinter; PrintFinished follows.
    void PrintTo(QPrinter *APrinter);

    // The page's context menu for the link ALink: open it in a new tab, in a
    // new window, or copy it. The caller owns the menu.
    QMenu *PageContextMenu(const QString &ALink);

    // Controls, for the program's own tests.
    QWebEngineView *ActiveBrowser() const;
    QLineEdit *AddressBox() const { return FAddress; }
    QAction *Action(const QString &AName) const;
    bool IsLoading() const { return FLoading; }
    QString StatusText() const;

    // The page's sequences to the alignment explorer (web mode).
    void AddToAlignmentExecute();
    // The page's text on the clipboard, or in a text file the user names.
    void CopyToClipboardExecute();
    void SaveToTextFileExecute();
    // The page text as copied and saved: a caption's reflowed in modes 1
    // and 2, every other page's cleaned.
    QString ConvertPageText(const QString &AText) const;
    // The import of the last Add To Alignment, kept for its name page.
    TBrowserImportController *LastImport() const { return FImport.get(); }

    // The save prompt of the text export and of downloads: the chosen file,
    // empty when cancelled. Tests replace it.
    std::function<QString(const QString &ATitle, const QString &AProposed, const QString &AFilter)>
        AskSaveFileName;
    // The output-format prompt of the matrix export (in-out file name).
    std::function<TExportType(QString &AFileName, TExportType APreselect)> AskOutputFormat;
    // Called when the window closes.
    std::function<void(QObject *ASender)> OnCloseNotify;

signals:
    // A page load has ended (true when it succeeded); for tests and the log.
    void PageLoaded(bool AOk);
    void PrintFinished(bool AOk);
    // A download ended: its file when it was saved, empty when it failed.
    void DownloadFinished(const QString &AFileName);

protected:
    void closeEvent(QCloseEvent *AEvent) override;

private:
    QAction *AddAction(const char *AName, const QString &ACaption, const QKeySequence &AShortcut,
                       const QString &AHint);
    void CreateActions();
    void CreateToolBar();
    void CreateMenus();
    QWebEngineView *AddTab(const QString &ACaption);
    // Modes other than the web browser show our own pages, in the default profile.
    void UseProfileOf(int AMode);
    void ShowGroup(std::initializer_list<const char *> ANames, bool AShown);
    void ShowLayoutOf(int AMode);
    void ActiveTabChanged();
    bool IsActive(const QWebEngineView *AView) const;
    void LoadingChanged(QWebEngineView *AView, const QWebEngineLoadingInfo &AInfo);
    void TitleChanged(QWebEngineView *AView, const QString &ATitle);
    void ShowContextMenu(QWebEngineView *AView, const QPoint &APos);
    void DownloadRequested(QWebEngineDownloadRequest *ADownload);
    void Zoom(double AStep);
    void UpdateHistoryActions();
    void ImportPageText(const QString &AText);
    void SaveTextTo(const QString &AText, const QString &AFileName);
    void ReleaseLocalPage(QWebEngineView *AView);
    void FindTextExecute();
    void HelpContentsExecute();

    int FMode = 0;
    int FHelpContext = WebBrowserHelpContext;
    bool FLoading = false;
    double FZoomLevel = 0;
    int FLoadingTicks = 0;
    QTabWidget *FTabs = nullptr;
    QLineEdit *FAddress = nullptr;
    QAction *FAddressAction = nullptr;
    QToolBar *FToolBar = nullptr;
    QTimer *FTimer = nullptr;
    QMenu *FHelpMenu = nullptr;
    QMenu *FNavigateMenu = nullptr;
    QString FContextLink;
    std::shared_ptr<TBrowserImportController> FImport;
    std::unique_ptr<TMatrixExport> FMatrixExport;
    std::uint8_t FExportKind = 2;
};

// A new browser window owned by AOwner (a window of its own, freed with the
// owner or when closed), in AMode 0, 1 or 2; unless AHidden announced to the
// window tray and shown.
TChromiumBrowser *NewChromiumBrowserOwned(int AMode, QWidget *AOwner, bool AHidden);
// The window made last; it owns the busy window of a list import.
TChromiumBrowser *LastCreatedBrowser();

// The profile of web-browser windows: kept apart from our own pages (no
// "local" scheme, no reading of local files), nothing stored on disk.
// Made on first use; DestroyWebPageProfile frees it, and every window still
// using it, before the application object goes.
QWebEngineProfile *WebPageProfile();
void DestroyWebPageProfile();
// Every page of AProfile gets the global values its scripts may read.
void InstallPageGlobals(QWebEngineProfile *AProfile);

// The web-link file's address for AKey ("BLASTn", "BLASTp", "QUERY",
// "Search") from its text AText: a key the file lacks gets the NCBI default
// (none for "Search"); a file without any line leaves every address empty.
QString BrowserLinkFromText(const QString &AText, const QString &AKey);
// The same from the web-link file of the private folder.
QString BrowserLinkAddress(const QString &AKey);

// The address under which LoadHtmlString shows its text.
inline constexpr const char *LocalHtmlAddress = "http://localhost/";

// The help index page's address (AIndex, "index.htm" with any "#t=") that
// shows ALink, a page of the help site, as its topic; empty for a link that
// leaves the site.
QUrl HelpTopicLinkAddress(const QUrl &AIndex, const QUrl &ALink);

// The page shown in place of one that failed to load, after the browser's
// error code and text; empty for a cancelled load (-3), which shows nothing.
QString LoadErrorPage(int AErrorCode, const QString &AErrorText);

// The message of a failed download.
inline constexpr const char *DownloadFailedMessage =
    "There was a problem downloading the file.  You may want to try again.";
