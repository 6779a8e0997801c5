/*
 * Shows result pages in windows that delete themselves and connects the presenters' requests to
 * the output dialog, the text editor and the desktop. InstallResultPresenterWindows registers
 * static objects for these roles, and from then on ShowResultPage builds a TResultPageWindow for
 * each page. The page's export object moves into that window and is run from its toolbar, so it
 * lives as long as the window.
 */
#include "results/present/ui/ResultPageWindow.h"

#include "datafiles/DataOpenHooks.h"
#include "foundation/ErrorMessages.h"
#include "foundation/ExcelWrite.h"
#include "foundation/VexaFormat.h"
#include "foundation/ui/HelpKey.h"
#include "foundation/ui/MessageDialogs.h"
#include "launch/run/TestLaunchers.h"
#include "likelihood/output/ui/EpOutputWindows.h"
#include "results/MatrixExport.h"
#include "results/present/ui/TreeResultWindows.h"
#include "results/ui/WriteOutputDlg.h"

#include <QAction>
#include <QApplication>
#include <QScreen>
#include <QTextBrowser>
#include <QToolBar>

TResultPageWindow::TResultPageWindow(const QString &ATitle, const QString &AHtml, int AMode,
                                     std::unique_ptr<TMatrixExport> AExport,
                                     std::uint8_t AExportKind, int AHelpContext, QWidget *AParent)
    : QMainWindow(AParent), FExport(std::move(AExport)), FExportKind(AExportKind)
{
    // The window frees itself when closed, so it must be created with new and not be kept by an
    // owner that also deletes it.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(VexaCaption(ATitle));
    FPage = new QTextBrowser(this);
    FPage->setObjectName(QStringLiteral("ResultPage"));
    FPage->setOpenLinks(false);
    FPage->setOpenExternalLinks(false);
    FPage->setHtml(AHtml);
    setCentralWidget(FPage);
    // In other modes both action pointers stay null, so code that reads them must check first.
    if (AMode == IResultPageViewer::ResultsMode) {
        QToolBar *bar = addToolBar(QStringLiteral("Export"));
        bar->setObjectName(QStringLiteral("ExportToolBar"));
        actExportExcel = bar->addAction(QStringLiteral("Export to Excel"), this,
                                        [this] { ExportTable(EXXlsxDisplay); });
        actExportExcel->setObjectName(QStringLiteral("actExportExcel"));
        actExportCsv = bar->addAction(QStringLiteral("Export to CSV"), this,
                                      [this] { ExportTable(EXCsvDisplay); });
        actExportCsv->setObjectName(QStringLiteral("actExportCsv"));
        // A results page without an export object shows the buttons greyed out.
        actExportExcel->setEnabled(FExport != nullptr);
        actExportCsv->setEnabled(FExport != nullptr);
    }
    if (AHelpContext > 0)
        AddHelpKey(this, [AHelpContext] { OpenHelpContext(AHelpContext); });
    resize(900, 650);
}

// Defined here because destroying FExport needs the complete TMatrixExport, which the header only
// declares.
TResultPageWindow::~TResultPageWindow() = default;

void TResultPageWindow::ExportTable(TExportType APreselect)
{
    if (!FExport)
        return;
    // Runs from a toolbar action, and an exception must not pass through Qt's event handling, so
    // an EVexaError is shown here.
    try {
        // Starts as the suffix for this kind of result; the prompt receives it by reference and
        // can replace it with the chosen file.
        QString fileName = ResultKindFileSuffix(FExportKind);
        const TExportType type = ::PromptUserForOutputFormat(fileName, true, APreselect);
        if (type == EXNoChoice || type == EXNone)
            return;
        FExport->Export(FExportKind, type, fileName);
    } catch (const EVexaError &E) {
        ShowExceptionMessage(E);
    }
}

void OpenExportedTextInEditor(TMatrixExport &AExport)
{
    // The editor is looked up when a file is opened, not when the handler is set, so one
    // registered in between is used. Without an editor the desktop's program opens the file.
    AExport.OpenInTextEditor = [](const QString &AFile) {
        if (ITextEditorWindow *editor = DataOpenHooks().TextEditor)
            editor->OpenFileInTextEditor(AFile, 0, 0);
        else
            ::OpenDocumentFile(AFile);
    };
}

void TResultPresenterWindows::ShowResultPage(const QString &ATitle, const QString &AHtml, int AMode,
                                             std::unique_ptr<TMatrixExport> AExport,
                                             std::uint8_t AExportKind, int AHelpContext)
{
    // Must precede the construction below, which moves AExport away and leaves it null.
    if (AExport)
        OpenExportedTextInEditor(*AExport);
    auto *window =
        new TResultPageWindow(ATitle, AHtml, AMode, std::move(AExport), AExportKind, AHelpContext);
    window->show();
    window->raise();
}

TExportType TResultPresenterWindows::PromptUserForOutputFormat(QString &AFileName, bool ARemoveXls)
{
    TWriteOutputDlg *dialog = InstalledWriteOutputDlg();
    // Holds a temporary dialog when none is installed and keeps it alive until Prompt has
    // returned; an installed dialog is only borrowed.
    std::unique_ptr<TWriteOutputDlg> own;
    if (!dialog) {
        own = std::make_unique<TWriteOutputDlg>();
        dialog = own.get();
    }
    if (ARemoveXls)
        dialog->RemoveExportFormat(EXXlsFile);
    return dialog->Prompt(AFileName, true, EXNoChoice);
}

void TResultPresenterWindows::OpenStringsInTextEditor(const QStringList &ALines,
                                                      const QString &ATitle)
{
    // These lines exist only in memory, so there is no file to give to the desktop instead, and a
    // missing editor is an error.
    if (ITextEditorWindow *editor = DataOpenHooks().TextEditor)
        editor->OpenStringsInTextEditor(ALines, ATitle);
    else
        throw EVexaError(QStringLiteral("No text editor is available to show the ") + ATitle +
                         QStringLiteral("."));
}

void TResultPresenterWindows::OpenDocumentFile(const QString &AFileName)
{
    ::OpenDocumentFile(AFileName);
}

void InstallResultPresenterWindows()
{
    // The objects are static because the registrations keep using them after this function has
    // returned.
    static TResultPresenterWindows windows;
    SetResultPageViewer(&windows);
    static TEpOutputWindows epWindows;
    SetEpOutputUser(&epWindows);
    SetTableResultOutput(&windows);
    // Built from the presenters installed so far, before the next line replaces them, so calls it
    // does not handle can go on to those. Being static, it is built once; a second call does not
    // wrap it around itself.
    static TResultPresenterSet presenters(ResultPresenters());
    SetResultPresenters(&presenters);
    // The test launchers' pages open in the page windows too.
    SetTestResultPageViewer([](const QString &ATitle, const QString &AHtml, int AHelpContext) {
        // Goes through the installed viewer at the time of the call. These pages have no table,
        // hence the null export.
        ResultPageViewer().ShowResultPage(ATitle, AHtml, IResultPageViewer::PlainPageMode, nullptr,
                                          0, AHelpContext);
    });
}
