#pragma once

#include <QByteArray>
#include <QString>

// Writes a file under a temporary name in the target's folder and renames it
// over the target only once it is complete, so that a failed write (missing
// folder, no permission, full disk) never leaves a half-written file in place
// of the old one. For writers that want a path of their own to write to.
//
// Every save of the program comes here, and one rule decides what a target
// may be:
// - a link is followed, and the file it ends at is replaced; a chain of more
//   than 40 links (a loop), a link that stands for a file some program has
//   open (/dev/stdout, /dev/fd/N) and a link that another user planted in a
//   shared folder such as /tmp are refused;
// - a character or block device is written in place: it cannot be replaced,
//   and must not be;
// - anything else that is not a regular file (a named pipe, a socket) is
//   refused, since writing to it could wait for ever.
// The temporary file is locked while the save lives, so that the next save of
// the same target, in this or another running instance, can tell the parts
// that a killed save left behind from those still being written, and remove
// them.
class TReplacingFileWrite
{
public:
    // Raises EVexaError when the target's folder is missing or cannot be
    // written to, or the target is a folder or one the rule above refuses.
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
    // A device target is written to directly: TempPath is the device.
    bool WritesInPlace() const { return FDirect; }
    // Takes the complete file APath that another writer made (the browser's
    // download) as the whole content; APath is gone afterwards. It must be in
    // TempPath's folder unless the target is written in place. Raises on
    // failure, and APath is then removed too.
    void TakeFile(const QString &APath);
    // Flushes the temporary file to disk and renames it over the target;
    // raises when that fails (the old target then stays as it was).
    void Commit();

private:
    void Write(const QByteArray &ABytes, int AOpenMode);

    QString FTarget;
    QString FFinalPath; // the target, or the file a link as target points to
    QString FTempPath;
    int FLock = -1; // holds the temporary file's lock
    bool FCommitted = false;
    bool FDirect = false;
};

// Writes ABytes as the whole content of AFileName through a replacing write;
// raises with the file's name and the reason when any step fails.
void ReplaceFileWith(const QString &AFileName, const QByteArray &ABytes);

// Makes APath as a new file holding ABytes. False, with nothing written, when
// the name is taken by anything at all, a dangling link included; raises with
// the file's name and the reason when the file cannot be made or written.
bool CreateFileWith(const QString &APath, const QByteArray &ABytes);
