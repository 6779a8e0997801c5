#pragma once

#include "app/EmbeddedBrowser.h"
#include "launch/run/CodonSelectionUpload.h"
#include "results/present/ResultPageViewer.h"

#include <QByteArray>
#include <QPointer>
#include <QString>

#include <memory>

class IHtmlOptionsPages;

class TChromiumBrowser;

// Result pages in browser windows: captions in the citation mode, pages with
// an exporter in the results mode.
class TBrowserResultPages : public IResultPageViewer
{
public:
    void ShowResultPage(const QString &ATitle, const QString &AHtml, int AMode,
                        std::unique_ptr<TMatrixExport> AExport, std::uint8_t AExportKind,
                        int AHelpContext) override;
};

// The program's embedded browser: the library's start-up settings and the one
// help window. Main thread only.
class TEmbeddedBrowser : public IEmbeddedBrowser
{
public:
    TEmbeddedBrowser();
    ~TEmbeddedBrowser() override;

    void Prepare() override;
    void Initialize() override;
    void ShowHelpPage(const QString &APath) override;
    IBrowserWindow *NewBrowserWindowOwned(int AMode, QWidget *AOwner, bool AHidden) override;
    void Finish() override;
    // The help window; null before the first help request.
    TChromiumBrowser *HelpWindow() const;

private:
    QPointer<TChromiumBrowser> FHelpWindow;
    std::unique_ptr<IHtmlOptionsPages> FOptionPages;
    TBrowserResultPages FResultPages;
    IResultPageViewer *FPreviousResultPages = nullptr;
    bool FResultPagesInstalled = false;
    TCodonResultPageOpener FPreviousCodonOpener;
    bool FCodonOpenerInstalled = false;
};

// The codon-selection server's result page in a new web-browser window,
// without its export and add-to-alignment commands: the page is the
// server's, not data of the program.
TChromiumBrowser *OpenCodonResultPage(const QString &AAddress);

// The browser library's render program: Qt's, unless QTWEBENGINEPROCESS_PATH
// names another (the library itself reads that variable too).
QString BrowserSubprocessPath();
// The browser library's command line: the one the user gave
// (QTWEBENGINE_CHROMIUM_FLAGS), then proxy auto-detection and the locale "en";
// without a screen no GPU. Switches already there are not repeated.
QByteArray BrowserCommandLine(const QByteArray &AExisting, bool AOffscreen);
// The cache folder in the per-user configuration folder.
QString BrowserCachePath();
// Before any window: the sandbox is switched off for root, which it refuses to
// run under; the command line is set and the "local" scheme registered.
// Safe to call more than once.
void PrepareEmbeddedBrowserLibrary();
