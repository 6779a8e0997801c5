/*
 * Works out where the per-user, global, fallback and temporary files live, and writes bundled
 * files there. GetPrivateFile and GetGlobalPrivateFile normalise the name, join it to their root
 * and let ResolveFile make the folder or turn to the fallbacks, extracting a missing file through
 * WriteNewFile. SaveResourceToFile and the GUID file go through WriteReplacingFile, which does
 * overwrite. The fallback override is the one piece of shared changeable state and has its own
 * mutex.
 */
#include "foundation/PrivateFolder.h"

#include "foundation/ErrorMessages.h"
#include "foundation/PrivateFileBundle.h"
#include "foundation/ReplacingFileWrite.h"
#include "foundation/VexaVersion.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryFile>
#include <QTextStream>
#include <QUuid>
#include <optional>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Guards FallbackOverride, since one thread may set the QString while another copies it.
QMutex FallbackMutex;
QString FallbackOverride;

QString WithSlash(const QString &AFolder)
{
    return AFolder.endsWith(QLatin1Char('/')) ? AFolder : AFolder + QLatin1Char('/');
}

QString ProgramFolder()
{
    // Qt gives an empty path when no application object exists yet; the current folder then stands
    // in.
    const QString dir = QCoreApplication::applicationDirPath();
    return WithSlash(dir.isEmpty() ? QDir::currentPath() : dir);
}

// The fallbacks in the order they are tried.
QStringList FallbackFolders()
{
    // Built afresh on each call, so a folder set by SetFallbackFolder takes effect at the next
    // lookup.
    return {FallbackFolder(),
            WithSlash(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)) +
                QLatin1String(ApplicationTitle) + QStringLiteral("/temp/")};
}

// A relative private name in the form used on disk: "/" separators and the
// leading "Private" folder with its capital. Absolute names and ".." are
// refused so that no caller (an archive entry, say) can write outside.
QString NormalisedRelativeName(const QString &AName)
{
    QString name = AName;
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // Only the seven letters are replaced and the slash stays: "private\ini\a.ini" becomes
    // "Private/ini/a.ini".
    if (name.startsWith(QLatin1String("private/"), Qt::CaseInsensitive))
        name.replace(0, 7, QStringLiteral("Private"));
    // Whole path parts are compared, so "a/../b" is refused while a file called "a..b" passes.
    const QStringList parts = name.split(QLatin1Char('/'));
    const bool escapes = name.startsWith(QLatin1Char('/')) || QDir::isAbsolutePath(name) ||
                         parts.contains(QStringLiteral(".."));
    if (escapes)
        throw EVexaError(QStringLiteral("Invalid private file name: ") + AName);
    return name;
}

QString FolderPart(const QString &APath)
{
    const qsizetype slash = APath.lastIndexOf(QLatin1Char('/'));
    return slash >= 0 ? APath.left(slash + 1) : QString();
}

QString FileNamePart(const QString &APath)
{
    const qsizetype slash = APath.lastIndexOf(QLatin1Char('/'));
    return slash >= 0 ? APath.mid(slash + 1) : APath;
}

bool MakeFolder(const QString &AFolder)
{
    return QDir().mkpath(AFolder) && QFileInfo(AFolder).isDir();
}

QByteArray BundleBytes(const QString &AName)
{
    // The folder part plays no role here: "Private/Ini/Settings.ini" is looked up as "Settings" of
    // type "INI".
    const TPrivateFileBundleEntry *entry =
        EmbeddedFileBundle().Find(BundleEntryName(AName), BundleEntryType(AName));
    if (!entry)
        throw EVexaError(QStringLiteral("A needed application resource is missing (") + AName +
                         QStringLiteral(")"));
    return entry->Bytes();
}

[[noreturn]] void RaiseWriteError(const QString &APath, const QString &AReason)
{
    throw EVexaError(QStringLiteral("Unable to write the file ") + QDir::toNativeSeparators(APath) +
                     QStringLiteral(": ") + AReason);
}

// Writes ABytes beside APath under a temporary name and renames it to APath
// only when APath does not exist, so a file the user owns is never replaced.
void WriteNewFile(const QString &APath, const QByteArray &ABytes)
{
    // The temporary file sits in the target's own folder, so the rename stays on one file system
    // and the full content appears under the final name in one step.
    QTemporaryFile temp(APath + QStringLiteral(".XXXXXX.tmp"));
    if (!temp.open())
        RaiseWriteError(APath, temp.errorString());
    // Writes are buffered, so a full disk may show up only at the flush; both results have to be
    // checked.
    if (temp.write(ABytes) != ABytes.size() || !temp.flush())
        RaiseWriteError(APath, temp.errorString());
    temp.close();
    // QFile::rename never replaces an existing file: if another thread or
    // process wrote it meanwhile, that copy stays and ours is dropped.
    temp.setAutoRemove(false);
    const QString tempName = temp.fileName();
    if (!QFile::rename(tempName, APath)) {
        QFile::remove(tempName);
        if (!QFileInfo::exists(APath))
            RaiseWriteError(APath, QStringLiteral("the file could not be renamed"));
    }
}

void WriteReplacingFile(const QString &APath, const QByteArray &ABytes)
{
    // The optional lets construction alone sit inside the try block. Errors from WriteAll and
    // Commit pass through unchanged instead of having the path added a second time.
    std::optional<TReplacingFileWrite> file;
    try {
        file.emplace(APath);
    } catch (const EVexaError &E) {
        RaiseWriteError(APath, E.message());
    }
    // These raise with the file's name and the reason already.
    file->WriteAll(ABytes);
    file->Commit();
}

void ExtractIfMissing(const QString &AName, const QString &APath, bool AExtract)
{
    // The existence test comes first, so a file already on disk needs no bundle entry. BundleBytes
    // raises only when the file is really missing.
    if (AExtract && !QFileInfo::exists(APath))
        WriteNewFile(APath, BundleBytes(AName));
}

// Steps shared by the private and the global folder: make the folder of
// AFile, else serve the name from a fallback folder.
QString ResolveFile(const QString &AName, const QString &ARelative, const QString &AFile,
                    bool AExtract)
{
    // Only a folder that cannot be made leads to the fallbacks. A failed write inside a folder
    // that was made raises at once.
    if (MakeFolder(FolderPart(AFile))) {
        ExtractIfMissing(AName, AFile, AExtract);
        return AFile;
    }
    for (const QString &fallback : FallbackFolders()) {
        // The relative part is kept, so the file has the same subfolders below a fallback as below
        // the normal root.
        const QString path = fallback + ARelative;
        if (MakeFolder(FolderPart(path))) {
            ExtractIfMissing(AName, path, AExtract);
            return path;
        }
    }
    throw EVexaError(
        QStringLiteral("Unable to extract necessary file ") + AName +
        QStringLiteral(" from RES file, creation of %appdata% folders, and temp folders failed"));
}

struct PathParts
{
    QString Folder;
    QString FileName;
    QString Base;
    QString Extension;
};

// Splits at the last slash and the last dot: "/data/run.tar.gz" gives "/data/", "run.tar" and
// ".gz". The extension keeps its dot, so the parts can be joined again directly.
PathParts SplitPath(const QString &APath)
{
    PathParts p;
    const QString path = QDir::fromNativeSeparators(APath);
    p.Folder = FolderPart(path);
    p.FileName = FileNamePart(path);
    const qsizetype dot = p.FileName.lastIndexOf(QLatin1Char('.'));
    p.Base = dot >= 0 ? p.FileName.left(dot) : p.FileName;
    p.Extension = dot >= 0 ? p.FileName.mid(dot) : QString();
    // A bare file name is checked against the current folder, but Folder itself stays empty so
    // that names built from it stay relative.
    const QString folder = p.Folder.isEmpty() ? QStringLiteral(".") : p.Folder;
    if (!QFileInfo(folder).isDir())
        throw EVexaError(
            QStringLiteral(
                "Invalid file path provided to NextAvailableFileName().  Filename provided was: ") +
            APath);
    return p;
}

} // namespace

QString GetLocalAppDataDir()
{
    return WithSlash(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)) +
           QLatin1String(ApplicationTitle) + QLatin1Char('/');
}

QString PrivateRootFolder()
{
    return GetLocalAppDataDir() + VersionedFolderName();
}

QString GlobalFolder()
{
    return GetLocalAppDataDir() + QStringLiteral("VEXA_Global/");
}

QString FallbackFolder()
{
    QMutexLocker lock(&FallbackMutex);
    return FallbackOverride.isEmpty() ? ProgramFolder() + QStringLiteral("temp/")
                                      : FallbackOverride;
}

void SetFallbackFolder(const QString &AFolder)
{
    QMutexLocker lock(&FallbackMutex);
    // Stored with "/" separators and a closing slash, because callers append relative names
    // directly.
    FallbackOverride =
        AFolder.isEmpty() ? QString() : WithSlash(QDir::fromNativeSeparators(AFolder));
}

QString ExePrivateFolder()
{
    return ProgramFolder() + QStringLiteral("private/");
}

QString PythonFolderPath()
{
    return PrivateRootFolder() + QStringLiteral("Python/");
}

QString GetMyDocumentsFolder()
{
    const QString folder =
        WithSlash(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    // The result is not checked; the path is returned even when the folder could not be made.
    QDir().mkpath(folder);
    return folder;
}

QString GetTempFolder()
{
    // TEMP wins over TMP, and Qt's own choice is used only when both are unset or empty.
    for (const char *variable : {"TEMP", "TMP"}) {
        const QString value = qEnvironmentVariable(variable);
        if (!value.isEmpty())
            return WithSlash(QDir::fromNativeSeparators(value));
    }
    return WithSlash(QDir::tempPath());
}

QString PrivateTempFolder()
{
    // The effective user number in the name gives each user a separate folder, for example
    // "vexa-1000/".
    const QString folder =
        GetTempFolder() + QStringLiteral("vexa-") + QString::number(::geteuid()) + QLatin1Char('/');
    // Without the closing slash, which would make the system follow a link.
    const QByteArray path = QFile::encodeName(folder.chopped(1));
    const auto refuse = [&folder](const QString &AWhy) {
        throw EVexaError(QStringLiteral("The temporary folder %1 cannot be used: %2")
                             .arg(QDir::toNativeSeparators(folder), AWhy));
    };
    // Creating the folder with mode 0700 directly leaves no moment when others could enter it.
    // EEXIST is accepted here because the checks below decide whether the existing item can be
    // used.
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        refuse(QString::fromLocal8Bit(std::strerror(errno)));
    // What someone else made under the name first is not ours to use.
    struct stat st;
    // lstat describes the link itself, so a symbolic link to a folder fails the S_ISDIR test.
    if (::lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        refuse(QStringLiteral("it is not a folder"));
    if (st.st_uid != ::geteuid())
        refuse(QStringLiteral("it belongs to another user"));
    // 077 picks out the group and other permission bits: mode 0755 leaves 055 and is reset to
    // 0700, while 0700 leaves 0 and needs no change.
    if ((st.st_mode & 077) != 0 && ::chmod(path.constData(), 0700) != 0)
        refuse(QStringLiteral("other users have access to it"));
    return folder;
}

QString GetPrivateFile(const QString &AName, bool AExtract)
{
    const QString relative = NormalisedRelativeName(AName);
    const QString target = PrivateRootFolder() + relative;
    // An empty name, or one ending with a separator, has no file part, so the folder text is
    // returned without touching the disk.
    if (FileNamePart(relative).isEmpty())
        return FolderPart(target);
    return ResolveFile(AName, relative, target, AExtract);
}

QString GetGlobalPrivateFile(const QString &AName, bool AExtract)
{
    const QString relative = NormalisedRelativeName(AName);
    const QString target = GlobalFolder() + relative;
    // Unlike GetPrivateFile, a folder request here creates the folder, so GetInstallationGuid can
    // write into it straight away.
    if (FileNamePart(relative).isEmpty()) {
        const QString folder = FolderPart(target);
        if (MakeFolder(folder))
            return folder;
        for (const QString &fallback : FallbackFolders())
            if (MakeFolder(fallback))
                return fallback;
        throw EVexaError(
            QStringLiteral("Unable to extract necessary file ") + AName +
            QStringLiteral(
                " from RES file, creation of %appdata% folders, and temp folders failed"));
    }
    return ResolveFile(AName, relative, target, AExtract);
}

void ExtractPrivateResource(const QString &AName, const QString &ADestPath, bool AExtract)
{
    if (AExtract)
        SaveResourceToFile(AName, ADestPath);
}

void SaveResourceToFile(const QString &AName, const QString &ADestPath)
{
    WriteReplacingFile(ADestPath, BundleBytes(AName));
}

QString GetInstallationGuid()
{
    const QString path = GetGlobalPrivateFile(QString(), true) + QStringLiteral("guid.txt");
    QFile file(path);
    if (file.exists()) {
        // An existing file that cannot be opened raises instead of being replaced, so the
        // installation keeps its identifier.
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            throw EVexaError(QStringLiteral("Unable to read the file ") +
                             QDir::toNativeSeparators(path) + QStringLiteral(": ") +
                             file.errorString());
        const QString first = QString::fromUtf8(file.readLine()).trimmed();
        // An empty or damaged file would otherwise give a bad identifier forever.
        if (!QUuid::fromString(first).isNull())
            return first;
    }
    const QString guid = QUuid::createUuid().toString(QUuid::WithBraces).toUpper();
    // Saved before it is returned, so later calls read the same value back; if saving fails, no
    // identifier is handed out.
    WriteReplacingFile(path, (guid + QLatin1Char('\n')).toUtf8());
    return guid;
}

QString NextAvailableFileName(const QString &APath)
{
    const PathParts p = SplitPath(APath);
    QString candidate = APath;
    // A free APath is returned exactly as given. If "b.txt" and "b-0.txt" exist, the loop stops at
    // "b-1.txt".
    for (int i = 0; QFileInfo::exists(candidate); ++i)
        candidate = p.Folder + p.Base + QLatin1Char('-') + QString::number(i) + p.Extension;
    return candidate;
}

QString NextAvailableFileNameNoDash(const QString &APath)
{
    // Runs before the existence test, so a missing folder raises instead of counting as a free
    // name.
    const PathParts p = SplitPath(APath);
    if (!QFileInfo::exists(APath))
        return QString();
    int i = 0;
    while (QFileInfo::exists(p.Folder + p.Base + QString::number(i) + p.Extension))
        ++i;
    // Only the number is returned: with "b.txt" and "b0.txt" taken the result is "1", and the
    // caller builds "b1.txt" itself.
    return QString::number(i);
}

QString SelectionFastaFileName()
{
    // The process id follows ".txt", so process 1234 gets "SelectedDataFromVexa.txt1234.fas" and
    // programs running side by side use different files. No folder is included.
    return QStringLiteral("SelectedDataFromVexa.txt") +
           QString::number(QCoreApplication::applicationPid()) + QStringLiteral(".fas");
}

QString MuscleResultFileName()
{
    return QStringLiteral("MuscleResultForSelectedData.txt") +
           QString::number(QCoreApplication::applicationPid()) + QStringLiteral(".fas");
}
