#pragma once

#include "results/present/ResultPageViewer.h"
#include "results/present/TableResultOutput.h"

#include <QMainWindow>

#include <cstdint>
#include <memory>

class QAction;
class QTextBrowser;
class TMatrixExport;

// A result page in a window of its own: the captioned page, and in the
// results mode the actions that write its table as a workbook or as CSV.
// The page is shown as static HTML; it runs no script and follows no link.
class TResultPageWindow : public QMainWindow
{
    Q_OBJECT
public:
    // F1 opens the help topic of AHelpContext (none for 0).
    TResultPageWindow(const QString &ATitle, const QString &AHtml, int AMode,
                      std::unique_ptr<TMatrixExport> AExport, std::uint8_t AExportKind,
                      int AHelpContext = 0, QWidget *AParent = nullptr);
    ~TResultPageWindow() override;

    QTextBrowser *Page() const { return FPage; }
    QAction *actExportExcel = nullptr;
    QAction *actExportCsv = nullptr;
    TMatrixExport *MatrixExport() const { return FExport.get(); }

private:
    void ExportTable(TExportType APreselect);

    QTextBrowser *FPage = nullptr;
    std::unique_ptr<TMatrixExport> FExport;
    std::uint8_t FExportKind = 0;
};

// The program's windows for the presenters: result pages in
// TResultPageWindow, tables through the output-options dialog, the text
// editor and the desktop's programs.
class TResultPresenterWindows : public IResultPageViewer, public ITableResultOutput
{
public:
    void ShowResultPage(const QString &ATitle, const QString &AHtml, int AMode,
                        std::unique_ptr<TMatrixExport> AExport, std::uint8_t AExportKind,
                        int AHelpContext) override;
    TExportType PromptUserForOutputFormat(QString &AFileName, bool ARemoveXls) override;
    void OpenStringsInTextEditor(const QStringList &ALines, const QString &ATitle) override;
    void OpenDocumentFile(const QString &AFileName) override;
};

// Text files that AExport writes open in the program's text editor.
void OpenExportedTextInEditor(TMatrixExport &AExport);

// Installs the program's presenter windows and the page presenters behind
// the thread terminators; called once at start-up, after the tree windows.
void InstallResultPresenterWindows();
