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
    return QString::fromLocal8Bit(std::strerror(AErrno));
}

} // namespace

TReplacingFileWrite::TReplacingFileWrite(const QString &ATarget) : FTarget(ATarget)
{
    if (ATarget.trimmed().isEmpty())
        Fail(QStringLiteral("No file name was given."));
    const QFileInfo target(ATarget);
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
        perms = QFile::permissions(ATarget);
    QFile::setPermissions(FTempPath, perms);
}

TReplacingFileWrite::~TReplacingFileWrite()
{
    if (!FCommitted && !FTempPath.isEmpty())
        QFile::remove(FTempPath);
}

void TReplacingFileWrite::WriteAll(const QByteArray &ABytes)
{
    QFile file(FTempPath);
    // Unbuffered, so a failed write keeps the system's reason (a buffered
    // one fails in the flush, which reports none).
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        Fail(QStringLiteral("Unable to write the file %1: %2").arg(FTarget, file.errorString()));
    qint64 done = 0;
    while (done < ABytes.size()) {
        const qint64 n = file.write(ABytes.constData() + done, ABytes.size() - done);
        if (n <= 0)
            Fail(
                QStringLiteral("Unable to write the file %1: %2").arg(FTarget, file.errorString()));
        done += n;
    }
    if (!file.flush())
        Fail(QStringLiteral("Unable to write the file %1: %2").arg(FTarget, file.errorString()));
    file.close();
    if (file.error() != QFileDevice::NoError)
        Fail(QStringLiteral("Unable to write the file %1: %2").arg(FTarget, file.errorString()));
}

void TReplacingFileWrite::Commit()
{
    const QByteArray temp = QFile::encodeName(FTempPath);
    const QByteArray target = QFile::encodeName(QFileInfo(FTarget).absoluteFilePath());
    const int fd = ::open(temp.constData(), O_RDONLY);
    if (fd < 0)
        Fail(
            QStringLiteral("Unable to write the file %1: %2").arg(FTarget, SystemErrorText(errno)));
    const bool synced = ::fsync(fd) == 0;
    const int syncErr = errno;
    ::close(fd);
    if (!synced)
        Fail(QStringLiteral("Unable to write the file %1: %2")
                 .arg(FTarget, SystemErrorText(syncErr)));
    if (std::rename(temp.constData(), target.constData()) != 0)
        Fail(
            QStringLiteral("Unable to write the file %1: %2").arg(FTarget, SystemErrorText(errno)));
    FCommitted = true;
}
