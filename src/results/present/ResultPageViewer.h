#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>

class TMatrixExport;

// Where a result page goes: a window of the program's own, installed by the
// windows layer, or (without one) a file that the desktop opens.
class IResultPageViewer
{
public:
    // A plain page window; a results window with the spreadsheet and CSV
    // export actions.
    static constexpr int PlainPageMode = 1;
    static constexpr int ResultsMode = 2;

    virtual ~IResultPageViewer() = default;
    // Opens a new window of AMode showing AHtml. AExport (may be none) becomes
    // the window's; its export actions write with AExportKind. The window's
    // help key opens the topic of AHelpContext (0: the viewer's own). A viewer
    // that cannot show the page raises EVexaError.
    virtual void ShowResultPage(const QString &ATitle, const QString &AHtml, int AMode,
                                std::unique_ptr<TMatrixExport> AExport, std::uint8_t AExportKind,
                                int AHelpContext) = 0;
};

// Installs a viewer (not owned) and returns the previous one; nullptr puts
// the file viewer back.
IResultPageViewer *SetResultPageViewer(IResultPageViewer *AViewer);
IResultPageViewer &ResultPageViewer();

// Writes each page as a new ".html" file in Folder (the temporary folder
// when empty) and opens it with OpenDocument (the desktop's program by
// default). A page has no export actions here, so an export object is
// released with the page written.
class TResultPageFileViewer : public IResultPageViewer
{
public:
    TResultPageFileViewer();
    void ShowResultPage(const QString &ATitle, const QString &AHtml, int AMode,
                        std::unique_ptr<TMatrixExport> AExport, std::uint8_t AExportKind,
                        int AHelpContext) override;

    QString Folder;
    std::function<void(const QString &AFileName)> OpenDocument;
    // The files written so far, in order.
    QStringList Written;
};
