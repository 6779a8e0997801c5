/*
 * Ties the general archive unpacking to the web dialog archive, its marker file and its error
 * text.
 */
#include "app/WebDialogFiles.h"

TWebDialogFilesManager::TWebDialogFilesManager()
    : TPrivateArchiveFilesManager(QLatin1String(WebDialogArchiveName),
                                  QLatin1String(WebDialogMarkerName))
{
}

TWebDialogFilesThread::TWebDialogFilesThread(QObject *AParent)
    : TPrivateArchiveThread(
          std::make_unique<TWebDialogFilesManager>(),
          QStringLiteral("An unknown error occurred when extracting the VEXA web dialog files"),
          AParent)
{
}

TWebDialogFilesThread::~TWebDialogFilesThread()
{
    // Waits here, before the base class parts are destroyed.
    StopAndWait();
}
