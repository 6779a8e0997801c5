/*
 * Unpacks an archive into the private folder on a worker thread. The marker file is the only
 * record that the work is done, and the thread turns the outcome, exceptions included, into a flag
 * and a message that are read after it ends.
 */
#include "app/PrivateArchiveFiles.h"

#include "foundation/ErrorMessages.h"
#include "foundation/PrivateFolder.h"

#include <QFile>
#include <QFileInfo>

TPrivateArchiveFilesManager::TPrivateArchiveFilesManager(const QString &AArchiveName,
                                                         const QString &AMarkerName)
    : FArchiveName(AArchiveName), FMarkerName(AMarkerName)
{
}

bool TPrivateArchiveFilesManager::CheckFiles()
{
    const QString marker = GetPrivateFile(FMarkerName, false);
    if (QFileInfo::exists(marker))
        return true;
    const QString archive = GetPrivateFile(FArchiveName, true);
    if (!QFileInfo::exists(archive))
        return false;
    const QFileInfo markerInfo(marker);
    FUnpacker.UnpackAll(archive, markerInfo.absolutePath(), markerInfo.fileName());
    // Looks for the marker again instead of assuming success: while it is missing the result is
    // false, and the next check unpacks once more.
    const bool done = QFileInfo::exists(marker);
    QFile::remove(archive);
    return done;
}

TPrivateArchiveThread::TPrivateArchiveThread(std::unique_ptr<TPrivateArchiveFilesManager> AManager,
                                             QString AFailureMessage, QObject *AParent)
    : TVexaThread(AParent), FManager(std::move(AManager)),
      FFailureMessage(std::move(AFailureMessage))
{
}

TPrivateArchiveThread::~TPrivateArchiveThread()
{
    // Execute uses FManager and the message strings, which are destroyed once this body ends, so
    // the wait has to come first.
    StopAndWait();
}

void TPrivateArchiveThread::Execute()
{
    FIsSuccess = false;
    try {
        if (FManager->CheckFiles())
            FIsSuccess = true;
        else
            FErrorMessage = FFailureMessage;
    } catch (const EVexaError &e) {
        FErrorMessage = e.message();
    } catch (const std::exception &e) {
        FErrorMessage = QString::fromUtf8(e.what());
    }
}
