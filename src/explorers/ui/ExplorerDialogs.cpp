/*
 * Fills a save request for data session files, passes it to the shared save dialog and returns the
 * answer unchanged.
 */
#include "explorers/ui/ExplorerDialogs.h"

#include "explorers/SeqExplorerFiles.h"
#include "foundation/FileKinds.h"
#include "foundation/ui/SaveFileDialog.h"

#include <QDir>

QString AskDataSessionFileName(QWidget *AParent, const QString &AFolder, const QString &AName)
{
    // Without a name the bare folder is offered; name "a" in folder "/b" gives "/b/a".
    TSaveFileRequest request{QStringLiteral("Please Choose a name for your Vexa Data Session file"),
                             AName.isEmpty() ? AFolder : QDir(AFolder).filePath(AName),
                             QtFileDialogFilter(DataSessionFileFilter())};
    request.Extensions = SaveFormatExtensions(TSaveFormat::DataSession);
    return AskSaveFileName(AParent, request);
}
