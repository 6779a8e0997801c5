#pragma once

#include <QString>

class QWidget;

// A browser window other than the help window, as the main window's web and
// citation actions use it.
class IBrowserWindow
{
public:
    virtual ~IBrowserWindow() = default;
    virtual QWidget *Widget() = 0;
    // The databank query page: the web-link file's query address and
    // "?db=nucleotide" or "?db=protein".
    virtual void QueryGenBank(bool ANucleotide) = 0;
    // The retrieval page of the records with the comma-separated identifiers,
    // in the GenBank (nucleotide) or GenPept (protein) view.
    virtual void ShowGenBankRecords(const QString &AIdentifiers, bool ANucleotide) = 0;
    // The BLASTn or BLASTp address of the web-link file, "&QUERY=" and ASequence.
    virtual void DoBlastSearch(const QString &ASequence, bool ANucleotide) = 0;
    // AHtml as the page, under an address of the local machine.
    virtual void LoadHtmlString(const QString &AHtml) = 0;
};

// The embedded browser as the program entry and the main window use it. The
// browser's windows sit above the main window's library, so the program hands
// the main window an implementation; without one (or when it failed to start)
// help pages open in the user's own web browser.
class IEmbeddedBrowser
{
public:
    virtual ~IEmbeddedBrowser() = default;
    // Before the application object exists: what the browser library must
    // know before it starts (its sandbox, command line and the "local" scheme).
    virtual void Prepare() = 0;
    // After the application object exists; raises EVexaError when the
    // browser cannot run here.
    virtual void Initialize() = 0;
    // Shows a local file (a path, with "#t=<topic>" for a help topic) in the
    // one help window, created on the first call.
    virtual void ShowHelpPage(const QString &APath) = 0;
    // Browser window modes.
    static constexpr int WebBrowserMode = 0;
    static constexpr int CitationMode = 1;
    static constexpr int ResultsMode = 2;
    // A new window in AMode owned by AOwner (freed with it, or when closed);
    // unless AHidden it is announced to the window tray and shown. Null when
    // no window could be made.
    virtual IBrowserWindow *NewBrowserWindowOwned(int, QWidget *, bool) { return nullptr; }
    // Before the application object goes: the browser's windows close.
    virtual void Finish() = 0;
};
