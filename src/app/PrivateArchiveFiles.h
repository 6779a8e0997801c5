#pragma once

#include "app/ZipUnpacker.h"
#include "foundation/VexaThread.h"

#include <QString>

#include <memory>

// A ZIP archive of the private-file bundle that is unpacked into the private
// folder once: a marker file inside the unpacked folder says it is done.
class TPrivateArchiveFilesManager
{
public:
    // Names relative to the private folder, such as "Private/Help/vexa_web_help.zip".
    TPrivateArchiveFilesManager(const QString &AArchiveName, const QString &AMarkerName);
    virtual ~TPrivateArchiveFilesManager() = default;

    // True when the marker file exists afterwards. Unpacks only when the
    // marker is missing: writes the archive out of the bundle, unpacks all of
    // it over the marker's folder and deletes the archive. Raises EVexaError
    // when the archive cannot be written or unpacked; the folder is then left
    // as it was.
    bool CheckFiles();

    const QString &ArchiveName() const { return FArchiveName; }
    const QString &MarkerName() const { return FMarkerName; }
    TZipUnpacker &Unpacker() { return FUnpacker; }

private:
    QString FArchiveName;
    QString FMarkerName;
    TZipUnpacker FUnpacker;
};

// The worker that runs a manager's check once; its starter reads the results
// after it has finished (in a slot of finished(), which then frees the thread
// with deleteLater()).
class TPrivateArchiveThread : public TVexaThread
{
    Q_OBJECT
public:
    // Waits for an unpacking still under way.
    ~TPrivateArchiveThread() override;

    bool IsSuccess() const { return FIsSuccess; }
    const QString &ErrorMessage() const { return FErrorMessage; }
    TPrivateArchiveFilesManager &Manager() { return *FManager; }

protected:
    TPrivateArchiveThread(std::unique_ptr<TPrivateArchiveFilesManager> AManager,
                          QString AFailureMessage, QObject *AParent);
    void Execute() override;

private:
    std::unique_ptr<TPrivateArchiveFilesManager> FManager;
    QString FFailureMessage;
    bool FIsSuccess = false;
    QString FErrorMessage;
};
