#include "foundation/ReplacingFileWrite.h"

#include "foundation/ErrorMessages.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace {

// The system's own limit on the links of one path.
constexpr int MaxLinkHops = 40;
// The kind of the file system that shows the files a process has open
// (/proc/self/fd, and through it /dev/stdout and /dev/fd).
constexpr long ProcessFileSystem = 0x9fa0;
// A part untouched for this long, and locked by no save, is a leftover.
constexpr std::time_t StalePartSeconds = 60;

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

[[noreturn]] void FailWrite(const QString &AFileName, const QString &AReason)
{
    Fail(QStringLiteral("Unable to write the file %1: %2")
             .arg(QDir::toNativeSeparators(AFileName), AReason));
}

[[noreturn]] void FailWrite(const QString &AFileName, int AErrno)
{
    FailWrite(AFileName, SystemErrorText(AErrno));
}

QByteArray Native(const QString &APath)
{
    return QFile::encodeName(APath);
}

// Writes all of ABytes to AFile; 0, or the reason it failed.
int WriteAllTo(int AFile, const QByteArray &ABytes)
{
    qint64 done = 0;
    while (done < ABytes.size()) {
        const ssize_t n = ::write(AFile, ABytes.constData() + done, size_t(ABytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n < 0 ? errno : ENOSPC;
        done += n;
    }
    return 0;
}

QString LinkText(const QString &ALink)
{
    char text[4096];
    const ssize_t n = ::readlink(Native(ALink).constData(), text, sizeof text);
    return n > 0 ? QFile::decodeName(QByteArray(text, int(n))) : QString();
}

bool IsDevice(const struct stat &AStat)
{
    return S_ISCHR(AStat.st_mode) || S_ISBLK(AStat.st_mode);
}

bool OnProcessFileSystem(const QString &AFolder)
{
    struct statfs fs;
    return ::statfs(Native(AFolder).constData(), &fs) == 0 && long(fs.f_type) == ProcessFileSystem;
}

// The system follows a link in a sticky folder that everyone may write to
// (/tmp) only when it is the follower's own or the folder owner's. A
// replacing write reads the link and renames over where it points, out of
// the system's sight, so it keeps that rule itself.
bool PlantedByAnotherUser(const QString &ALink)
{
    struct stat link, folder;
    if (::lstat(Native(ALink).constData(), &link) != 0 ||
        ::stat(Native(QFileInfo(ALink).absolutePath()).constData(), &folder) != 0)
        return false;
    const bool shared = (folder.st_mode & S_ISVTX) && (folder.st_mode & S_IWOTH);
    return shared && link.st_uid != ::geteuid() && link.st_uid != folder.st_uid;
}

// Where a save to ATarget goes: ATarget, or the end of its chain of links.
QString FinalPath(const QString &ATarget)
{
    QString path = ATarget;
    for (int hops = 0; QFileInfo(path).isSymLink(); ++hops) {
        if (hops == MaxLinkHops)
            FailWrite(ATarget, QStringLiteral("too many levels of links"));
        const QString folder = QFileInfo(path).absolutePath();
        if (OnProcessFileSystem(folder)) {
            // An open file of a process: a device is written to through it,
            // but a file or pipe behind it is not this save's to replace.
            struct stat st;
            if (::stat(Native(path).constData(), &st) == 0 && IsDevice(st))
                return path;
            FailWrite(ATarget, QStringLiteral("it stands for %1, which a program has open; a save "
                                              "writes only to a file or a device of its own name")
                                   .arg(QDir::toNativeSeparators(LinkText(path))));
        }
        if (PlantedByAnotherUser(path))
            FailWrite(ATarget, QStringLiteral("it is a link that another user made in the shared "
                                              "folder %1, which VEXA does not follow")
                                   .arg(QDir::toNativeSeparators(folder)));
        path = QFileInfo(path).symLinkTarget();
    }
    return path;
}

QString KindOf(const struct stat &AStat)
{
    if (S_ISFIFO(AStat.st_mode))
        return QStringLiteral("it is a named pipe");
    if (S_ISSOCK(AStat.st_mode))
        return QStringLiteral("it is a socket");
    return QStringLiteral("it is not a file");
}

// A lock on the whole of an open file, owned by that opening (not by the
// process), so that two saves of one process tell each other's parts apart.
bool LockWhole(int AFile)
{
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    return ::fcntl(AFile, F_OFD_SETLK, &lock) == 0;
}

bool IsStalePart(const QString &APath)
{
    const QByteArray path = Native(APath);
    struct stat st;
    if (::lstat(path.constData(), &st) != 0 || !S_ISREG(st.st_mode) ||
        std::time(nullptr) - st.st_mtime < StalePartSeconds)
        return false;
    const int file = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (file < 0)
        return false;
    struct flock lock = {};
    lock.l_type = F_RDLCK;
    lock.l_whence = SEEK_SET;
    // Where locks cannot be tested, nothing is taken for a leftover.
    const bool unlocked = ::fcntl(file, F_OFD_GETLK, &lock) == 0 && lock.l_type == F_UNLCK;
    ::close(file);
    return unlocked;
}

// The temporary files ".<AName>.XXXXXX.part" of AFolder that a killed save
// of the same target left behind.
void RemoveStaleParts(const QString &AFolder, const QString &AName)
{
    const QString prefix = QLatin1Char('.') + AName + QLatin1Char('.');
    const QLatin1String suffix(".part");
    const QStringList entries =
        QDir(AFolder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Unsorted);
    for (const QString &entry : entries) {
        if (entry.size() != prefix.size() + 6 + suffix.size() || !entry.startsWith(prefix) ||
            !entry.endsWith(suffix))
            continue;
        const QString random = entry.mid(prefix.size(), 6);
        if (!std::all_of(random.begin(), random.end(),
                         [](QChar c) { return c.unicode() < 128 && c.isLetterOrNumber(); }))
            continue;
        const QString path = AFolder + QLatin1Char('/') + entry;
        if (IsStalePart(path))
            QFile::remove(path);
    }
}

} // namespace

TReplacingFileWrite::TReplacingFileWrite(const QString &ATarget) : FTarget(ATarget)
{
    if (ATarget.trimmed().isEmpty())
        Fail(QStringLiteral("No file name was given."));
    // A link is followed: the file it points to gets the new content and the
    // link stays a link.
    FFinalPath = FinalPath(ATarget);
    const QFileInfo target(FFinalPath);
    const QFileInfo folder(target.absolutePath());
    if (!folder.exists() || !folder.isDir())
        Fail(QStringLiteral("The folder %1 does not exist.")
                 .arg(QDir::toNativeSeparators(folder.filePath())));
    if (target.isDir())
        Fail(QStringLiteral("%1 is a folder, not a file.")
                 .arg(QDir::toNativeSeparators(target.filePath())));
    struct stat st;
    const bool exists = ::stat(Native(FFinalPath).constData(), &st) == 0;
    if (exists && !target.isWritable())
        Fail(QStringLiteral("The file %1 cannot be replaced: permission denied.")
                 .arg(QDir::toNativeSeparators(target.absoluteFilePath())));
    if (exists && IsDevice(st)) {
        FDirect = true;
        FTempPath = FFinalPath;
        return;
    }
    if (exists && !S_ISREG(st.st_mode))
        FailWrite(ATarget, KindOf(st) + QStringLiteral(", not a file or a device, and writing to "
                                                       "it could wait for ever"));
    RemoveStaleParts(target.absolutePath(), target.fileName());
    QTemporaryFile temp(target.absolutePath() + QLatin1Char('/') + QLatin1Char('.') +
                        target.fileName() + QStringLiteral(".XXXXXX.part"));
    temp.setAutoRemove(false);
    if (!temp.open())
        Fail(QStringLiteral("Nothing can be written to the folder %1: %2")
                 .arg(QDir::toNativeSeparators(folder.filePath()), temp.errorString()));
    FTempPath = temp.fileName();
    // Held until the save ends; where the folder's file system has no locks
    // the part is left to the age rule alone.
    FLock = ::fcntl(int(temp.handle()), F_DUPFD_CLOEXEC, 0);
    if (FLock >= 0 && !LockWhole(FLock)) {
        ::close(FLock);
        FLock = -1;
    }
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
    if (FLock >= 0)
        ::close(FLock);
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
    // disk is told as such). A device is opened without waiting (a serial
    // line would wait for its other end) and then written to as usual.
    const QByteArray path = Native(FTempPath);
    const int fd =
        ::open(path.constData(), O_WRONLY | AOpenMode | O_CLOEXEC | (FDirect ? O_NONBLOCK : 0));
    if (fd < 0)
        FailWrite(FTarget, errno);
    if (FDirect)
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (const int error = WriteAllTo(fd, ABytes)) {
        ::close(fd);
        FailWrite(FTarget, error);
    }
    if (::close(fd) != 0)
        FailWrite(FTarget, errno);
}

void TReplacingFileWrite::TakeFile(const QString &APath)
{
    struct TRemoved
    {
        const QString &Path;
        ~TRemoved() { QFile::remove(Path); }
    } removed{APath};
    if (!FDirect) {
        if (std::rename(Native(APath).constData(), Native(FTempPath).constData()) != 0)
            FailWrite(FTarget, errno);
        return;
    }
    QFile source(APath);
    if (!source.open(QIODevice::ReadOnly))
        FailWrite(FTarget, source.errorString());
    for (int mode = O_TRUNC;; mode = O_APPEND) {
        const QByteArray piece = source.read(1 << 20);
        if (source.error() != QFileDevice::NoError)
            FailWrite(FTarget, source.errorString());
        if (piece.isEmpty())
            return;
        Write(piece, mode);
    }
}

void TReplacingFileWrite::Commit()
{
    if (FDirect) {
        FCommitted = true;
        return;
    }
    const QByteArray temp = Native(FTempPath);
    const QByteArray target = Native(QFileInfo(FFinalPath).absoluteFilePath());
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

bool CreateFileWith(const QString &APath, const QByteArray &ABytes)
{
    const QByteArray path = Native(APath);
    const int fd =
        ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (errno == EEXIST)
            return false;
        FailWrite(APath, errno);
    }
    int error = WriteAllTo(fd, ABytes);
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error != 0) {
        ::unlink(path.constData());
        FailWrite(APath, error);
    }
    return true;
}
