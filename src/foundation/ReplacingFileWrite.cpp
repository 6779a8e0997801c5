#include "foundation/ReplacingFileWrite.h"

#include "foundation/ErrorMessages.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

[[noreturn]] void Fail(const QString &AText)
{
    throw EVexaError(AText, ErrorCodeNone);
}

QString SystemErrorText(int AErrno)
{
    switch (AErrno) {
    case ENOSPC:
    case EDQUOT:
        return QStringLiteral("the disk is full (no space is left on it for this file)");
    default:
        return QString::fromLocal8Bit(std::strerror(AErrno));
    }
}

[[noreturn]] void FailWrite(const QString &AFileName, int AErrno)
{
    Fail(QStringLiteral("Unable to write the file %1: %2")
             .arg(QDir::toNativeSeparators(AFileName), SystemErrorText(AErrno)));
}

} // namespace

TReplacingFileWrite::TReplacingFileWrite(const QString &ATarget) : FTarget(ATarget)
{
    if (ATarget.trimmed().isEmpty())
        Fail(QStringLiteral("No file name was given."));
    // A link is followed: the file it points to gets the new content and the
    // link stays a link.
    FFinalPath = ATarget;
    for (int hops = 0; hops < 40 && QFileInfo(FFinalPath).isSymLink(); ++hops)
        FFinalPath = QFileInfo(FFinalPath).symLinkTarget();
    const QFileInfo target(FFinalPath);
    const QFileInfo folder(target.absolutePath());
    if (!folder.exists() || !folder.isDir())
        Fail(QStringLiteral("The folder %1 does not exist.")
                 .arg(QDir::toNativeSeparators(folder.filePath())));
    if (target.isDir())
        Fail(QStringLiteral("%1 is a folder, not a file.")
                 .arg(QDir::toNativeSeparators(target.filePath())));
    if (target.exists() && !target.isWritable())
        Fail(QStringLiteral("The file %1 cannot be replaced: permission denied.")
                 .arg(QDir::toNativeSeparators(target.absoluteFilePath())));
    if (target.exists() && !target.isFile()) {
        FDirect = true;
        FTempPath = FFinalPath;
        return;
    }
    QTemporaryFile temp(target.absolutePath() + QLatin1Char('/') + QLatin1Char('.') +
                        target.fileName() + QStringLiteral(".XXXXXX.part"));
    temp.setAutoRemove(false);
    if (!temp.open())
        Fail(QStringLiteral("Nothing can be written to the folder %1: %2")
                 .arg(QDir::toNativeSeparators(folder.filePath()), temp.errorString()));
    FTempPath = temp.fileName();
    temp.close();
    // The finished file gets the permissions of the one it replaces, or the
    // usual ones of a new file, not the private ones of a temporary file.
    QFile::Permissions perms =
        QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
    if (target.exists())
        perms = QFile::permissions(FFinalPath);
    QFile::setPermissions(FTempPath, perms);
}

TReplacingFileWrite::~TReplacingFileWrite()
{
    if (!FCommitted && !FDirect && !FTempPath.isEmpty())
        QFile::remove(FTempPath);
}

void TReplacingFileWrite::WriteAll(const QByteArray &ABytes)
{
    Write(ABytes, O_TRUNC);
}

void TReplacingFileWrite::Append(const QByteArray &ABytes)
{
    Write(ABytes, O_APPEND);
}

void TReplacingFileWrite::Write(const QByteArray &ABytes, int AOpenMode)
{
    // The system's own calls, so that a failure keeps its reason (a full
    // disk is told as such).
    const QByteArray path = QFile::encodeName(FTempPath);
    const int fd = ::open(path.constData(), O_WRONLY | AOpenMode | O_CLOEXEC);
    if (fd < 0)
        FailWrite(FTarget, errno);
    qint64 done = 0;
    while (done < ABytes.size()) {
        const ssize_t n = ::write(fd, ABytes.constData() + done, size_t(ABytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const int error = n < 0 ? errno : ENOSPC;
            ::close(fd);
            FailWrite(FTarget, error);
        }
        done += n;
    }
    if (::close(fd) != 0)
        FailWrite(FTarget, errno);
}

void TReplacingFileWrite::Commit()
{
    if (FDirect) {
        FCommitted = true;
        return;
    }
    const QByteArray temp = QFile::encodeName(FTempPath);
    const QByteArray target = QFile::encodeName(QFileInfo(FFinalPath).absoluteFilePath());
    const int fd = ::open(temp.constData(), O_RDONLY);
    if (fd < 0)
        FailWrite(FTarget, errno);
    const bool synced = ::fsync(fd) == 0;
    const int syncErr = errno;
    ::close(fd);
    if (!synced)
        FailWrite(FTarget, syncErr);
    if (std::rename(temp.constData(), target.constData()) != 0)
        FailWrite(FTarget, errno);
    FCommitted = true;
}

void ReplaceFileWith(const QString &AFileName, const QByteArray &ABytes)
{
    TReplacingFileWrite write(AFileName);
    write.WriteAll(ABytes);
    write.Commit();
}
