#pragma once

#include <QByteArray>
#include <QString>

// Writes a file under a temporary name in the target's folder and renames it
// over the target only once it is complete, so that a failed write (missing
// folder, no permission, full disk) never leaves a half-written file in place
// of the old one. For writers that want a path of their own to write to.
// A target that is a device or pipe rather than a file is written directly:
// it cannot be replaced, and must not be.
class TReplacingFileWrite
{
public:
    // Raises EVexaError when the target's folder is missing or cannot be
    // written to, or the target is a folder.
    explicit TReplacingFileWrite(const QString &ATarget);
    ~TReplacingFileWrite(); // removes the temporary file unless committed
    TReplacingFileWrite(const TReplacingFileWrite &) = delete;
    TReplacingFileWrite &operator=(const TReplacingFileWrite &) = delete;

    const QString &Target() const { return FTarget; }
    // The temporary file, already created and empty.
    const QString &TempPath() const { return FTempPath; }

    // Writes ABytes to the temporary file; raises on a failed write.
    void WriteAll(const QByteArray &ABytes);
    // Adds ABytes after what was written so far, for writers that have
    // their content in pieces (a download); raises on a failed write.
    void Append(const QByteArray &ABytes);
    // Flushes the temporary file to disk and renames it over the target;
    // raises when that fails (the old target then stays as it was).
    void Commit();

private:
    void Write(const QByteArray &ABytes, int AOpenMode);

    QString FTarget;
    QString FFinalPath; // the target, or the file a link as target points to
    QString FTempPath;
    bool FCommitted = false;
    bool FDirect = false;
};

// Writes ABytes as the whole content of AFileName through a replacing write;
// raises with the file's name and the reason when any step fails.
void ReplaceFileWith(const QString &AFileName, const QByteArray &ABytes);
