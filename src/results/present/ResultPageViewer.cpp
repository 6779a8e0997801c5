/*
 * Chooses where result pages go and supplies the fallback that writes them as files. An installed
 * viewer wins; otherwise one shared file viewer takes the page, writes it and opens it.
 */
#include "results/present/ResultPageViewer.h"

#include "foundation/ErrorMessages.h"
#include "foundation/ExcelWrite.h"
#include "foundation/ReplacingFileWrite.h"
#include "results/MatrixExport.h"

#include <QDir>
#include <QTemporaryFile>

namespace {

IResultPageViewer *InstalledViewer = nullptr;

// Built on first use and shared afterwards, so Folder, OpenDocument and the Written list persist
// between pages.
TResultPageFileViewer &FileViewer()
{
    static TResultPageFileViewer viewer;
    return viewer;
}

} // namespace

IResultPageViewer *SetResultPageViewer(IResultPageViewer *AViewer)
{
    IResultPageViewer *previous = InstalledViewer;
    InstalledViewer = AViewer;
    return previous;
}

IResultPageViewer &ResultPageViewer()
{
    return InstalledViewer ? *InstalledViewer : FileViewer();
}

TResultPageFileViewer::TResultPageFileViewer()
    : OpenDocument([](const QString &AFile) { OpenDocumentFile(AFile); })
{
}

void TResultPageFileViewer::ShowResultPage(const QString &, const QString &AHtml, int,
                                           std::unique_ptr<TMatrixExport>, std::uint8_t, int)
{
    const QString folder = Folder.isEmpty() ? QDir::tempPath() : Folder;
    // A fresh name that no other page of this run or another has taken.
    QTemporaryFile name(QDir(folder).filePath(QStringLiteral("VEXA-result-XXXXXX.html")));
    // The file must outlive this object, since the desktop program reads it after the function
    // returns.
    name.setAutoRemove(false);
    if (!name.open())
        throw EVexaError(QStringLiteral("The result page could not be written to ") +
                         QDir::toNativeSeparators(folder) + QStringLiteral(": ") +
                         name.errorString());
    const QString fileName = name.fileName();
    // The temporary file only reserves the name; its handle is closed before the replacing write
    // works on the same path.
    name.close();
    TReplacingFileWrite file(fileName);
    file.WriteAll(AHtml.toUtf8());
    file.Commit();
    // Reached only after the commit, so a write that throws is not listed. With OpenDocument empty
    // the page is still written and listed.
    Written << fileName;
    if (OpenDocument)
        OpenDocument(fileName);
}
