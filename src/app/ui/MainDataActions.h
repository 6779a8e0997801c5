#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>

class IBrowserWindow;
class TVexaForm;

// The dialogs and outside services that the main window's data, web and help
// actions use. The window fills them with real dialogs; tests answer instead.
struct TMainActionDialogs
{
    struct TOpenRequest
    {
        QString Title;
        // As "Caption|patterns|Caption|patterns" (patterns split by ";").
        QString Filter;
        QString Folder;
    };
    // The chosen file; empty when cancelled. The file must exist.
    std::function<QString(const TOpenRequest &)> OpenFile;
    // The chosen folder; empty when cancelled.
    std::function<QString(const QString &AStartFolder)> ChooseFolder;
    // Opens the address in the user's default web browser; false when that failed.
    std::function<bool(const QUrl &)> OpenUrl;
    // The printer set-up dialog.
    std::function<void()> PrinterSetup;

    // The real dialogs, owned by AParent's window.
    static TMainActionDialogs Real(QWidget *AParent);
};

// The open-dialog settings of the main window's file actions.
inline constexpr const char *OpenFileDialogTitle = "Open a File";
inline constexpr const char *OpenFileDialogFilter = "All Files|*.*|VEXA Files|*.vex";
inline constexpr const char *TreeSessionDialogTitle = "Select VEXA Tree Session File";
inline constexpr const char *TreeSessionDialogFilter = "VEXA Tree Sessions|*.vts;*.vtsx";
inline constexpr const char *NewickDialogTitle = "Select Newick Standard File";
inline constexpr const char *NewickDialogFilter =
    "Newick files (*.nwk,*.dnd,*.ph,*.phb,*.tre)|*.nwk;*.dnd;*.ph;*.phb;*.tre|All Files (*.*)|*.*";

// The data and file actions and the alignment, sequencer and web-data
// actions of the main window: each asks for its file or forwards to the
// window that does the work, and reports a failure in one message box.
class TMainDataActions : public QObject
{
    Q_OBJECT
public:
    TMainDataActions(TVexaForm &AForm, TMainActionDialogs &ADialogs);

    // Runs the action named AName when it is one of these; false otherwise.
    bool Execute(const QString &AName);

    void OpenFileActionExecute();
    void DataOpenAFileActionExecute();
    void OpenTreeSessionActionExecute();
    void DisplayNewickTreeActionExecute();
    void SaveDataActionExecute();
    void CloseDataActionExecute();
    // The tray's close-data button.
    void CloseDataBtnClick();
    void SelectGeneticCode(const QString &AErrorPrefix);
    void SelectTaxaGroupActionExecute();
    void SelectGeneDomainActionExecute();
    void DataPrinterSetupActionExecute();
    void ShowBrowserActionExecute();
    void QueryDatabankActionExecute();
    // The databank's query page for nucleotides or proteins in a new
    // web-browser window, or in the user's own browser without the embedded one.
    void QueryGenBank(bool ANucleotide);
    // The retrieval page of one record the same way.
    void ShowGenBankRecord(const QString &AAccession, bool ANucleotide);
    void BLASTActionExecute();
    // A BLAST search of ASequence (nucleotide or protein) in a new web-browser
    // window, or in the user's own browser without the embedded one.
    void BlastSequence(const QString &ASequence, bool ANucleotide);

private:
    void Run(const QString &APrefix, const std::function<void()> &AWork);
    // Says that the window an action needs is not part of this version yet.
    void NotBuilt(const QString &AActionName);
    // A web-browser window owned by the main window; null without the embedded browser.
    IBrowserWindow *NewWebBrowserWindow(bool AHidden);
    // Raises "failed to open url: " when the user's browser cannot be started.
    void OpenInUserBrowser(const QString &AAddress);

    TVexaForm &FForm;
    TMainActionDialogs &FDialogs;
};
