/*
 * Unpacks a ZIP archive in stages, each of which must succeed before the next begins. UnpackAll
 * opens the archive through a TUnpackRun, which turns the archive's table into a checked list of
 * TEntry; the total size is then held against the free space. WriteEntries builds the whole tree
 * in a temporary folder beside the target, and MoveIntoPlace renames it into the target. Failures
 * found here are raised as EVexaError through Refuse, and the owning pointers and the temporary
 * folder clean up while the exception unwinds.
 */
#include "app/ZipUnpacker.h"

#include "foundation/ErrorMessages.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>
#include <QTemporaryDir>

#include <zip.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <system_error>
#include <vector>

namespace {

// Room left on the disk beyond the unpacked files, so the rest of the
// program can still write its settings afterwards.
constexpr std::int64_t DiskReserveBytes = std::int64_t(4) << 20;
// A link's target is read into memory as a whole, so Entries refuses a link whose stated size is
// above this.
constexpr std::int64_t MaxLinkTargetBytes = 4096;

enum class TEntryKind
{
    Folder,
    File,
    Link
};

struct TEntry
{
    zip_uint64_t Index = 0;
    QString Name; // relative, "/" separators, no trailing "/"
    TEntryKind Kind = TEntryKind::File;
    std::int64_t Size = 0;
};

struct TArchiveCloser
{
    void operator()(zip_t *AArchive) const { zip_discard(AArchive); }
};
using TArchivePtr = std::unique_ptr<zip_t, TArchiveCloser>;

struct TEntryCloser
{
    void operator()(zip_file_t *AFile) const { zip_fclose(AFile); }
};
using TEntryPtr = std::unique_ptr<zip_file_t, TEntryCloser>;

[[noreturn]] void Refuse(const QString &AMessage)
{
    throw EVexaError(AMessage);
}

QString Shown(const QString &APath)
{
    return QDir::toNativeSeparators(APath);
}

// The components of a relative name, or an empty list when the name is
// absolute or climbs out of the folder it is unpacked into.
QStringList SafeComponents(const QString &AName)
{
    QString name = AName;
    // Backslashes count as separators, so that "..\x" is split and refused just as "../x" is.
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')) || name.contains(QChar(0)) ||
        (name.size() >= 2 && name.at(1) == QLatin1Char(':')))
        return {};
    QStringList parts;
    // Empty and "." parts are dropped, so "a//./b/" gives "a" and "b". A ".." is refused even
    // where it would stay inside, as in "a/../b". A name with nothing left, such as "./", also
    // ends as an empty list, which the callers refuse.
    for (const QString &part : name.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String(".."))
            return {};
        if (part != QLatin1String("."))
            parts.append(part);
    }
    return parts;
}

// Tells links and folders from the Unix mode when the archive has one, and otherwise folders from
// a trailing slash. It takes the raw name because the cleaned name in TEntry has lost that slash.
TEntryKind KindOf(zip_t *AArchive, zip_uint64_t AIndex, const QString &ARawName)
{
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(AArchive, AIndex, 0, &system, &attributes) == 0 &&
        system == ZIP_OPSYS_UNIX) {
        // The mode sits in the upper 16 bits: attributes 0xA1FF0000 give 0xA1FF, octal 120777,
        // which S_ISLNK accepts.
        const mode_t mode = static_cast<mode_t>(attributes >> 16);
        if (S_ISLNK(mode))
            return TEntryKind::Link;
        if (S_ISDIR(mode))
            return TEntryKind::Folder;
    }
    return ARawName.endsWith(QLatin1Char('/')) ? TEntryKind::Folder : TEntryKind::File;
}

QString ArchiveError(zip_t *AArchive)
{
    return QString::fromUtf8(zip_strerror(AArchive));
}

// Holds the open archive for one UnpackAll call. Open has to come first, since Entries, ReadAll
// and LinkTarget use FArchive without testing it.
class TUnpackRun
{
public:
    TUnpackRun(const QString &AArchive, const QString &ATarget)
        : FArchiveName(AArchive), FTarget(ATarget)
    {
    }

    void Open()
    {
        int code = 0;
        // ZIP_CHECKCONS makes libzip compare the archive's own records with each other and fail on
        // a mismatch. The handle is null on failure, with the reason in code.
        FArchive.reset(zip_open(QFile::encodeName(FArchiveName).constData(),
                                ZIP_RDONLY | ZIP_CHECKCONS, &code));
        if (!FArchive) {
            zip_error_t error;
            zip_error_init_with_code(&error, code);
            const QString reason = QString::fromUtf8(zip_error_strerror(&error));
            zip_error_fini(&error);
            Refuse(QStringLiteral("The archive %1 cannot be opened: %2")
                       .arg(Shown(FArchiveName), reason));
        }
    }

    // Reads and checks the table of entries; writes nothing.
    std::vector<TEntry> Entries(std::int64_t AMaxTotal, std::int64_t &ATotal) const
    {
        std::vector<TEntry> entries;
        ATotal = 0;
        const zip_int64_t count = zip_get_num_entries(FArchive.get(), 0);
        for (zip_int64_t i = 0; i < count; ++i) {
            zip_stat_t stat;
            zip_stat_init(&stat);
            // A field of zip_stat_t counts only when its bit in valid is set; without a name or a
            // size the entry cannot be checked.
            if (zip_stat_index(FArchive.get(), zip_uint64_t(i), 0, &stat) != 0 ||
                !(stat.valid & ZIP_STAT_NAME) || !(stat.valid & ZIP_STAT_SIZE))
                Damaged(ArchiveError(FArchive.get()));
            const QString rawName = QString::fromUtf8(stat.name);
            const QStringList parts = SafeComponents(rawName);
            if (parts.isEmpty())
                Refuse(QStringLiteral(
                           "The archive %1 holds the entry \"%2\", which would be written outside "
                           "the folder %3; nothing was unpacked")
                           .arg(Shown(FArchiveName), rawName, Shown(FTarget)));
            TEntry entry;
            entry.Index = zip_uint64_t(i);
            entry.Name = parts.join(QLatin1Char('/'));
            entry.Kind = KindOf(FArchive.get(), entry.Index, rawName);
            // A size above the limit is cut to the limit plus one. That still trips the total
            // check below and keeps the 64-bit sum from overflowing: with the default limit of
            // 2147483648, an entry claiming 2^63 bytes counts as 2147483649.
            entry.Size =
                stat.size > zip_uint64_t(AMaxTotal) ? AMaxTotal + 1 : std::int64_t(stat.size);
            if (entry.Kind == TEntryKind::Link && entry.Size > MaxLinkTargetBytes)
                Damaged(QStringLiteral("the link \"%1\" is too long").arg(rawName));
            ATotal += entry.Size;
            if (ATotal > AMaxTotal)
                Refuse(QStringLiteral(
                           "The archive %1 unpacks to more than %2 bytes; nothing was unpacked")
                           .arg(Shown(FArchiveName))
                           .arg(AMaxTotal));
            entries.push_back(entry);
        }
        return entries;
    }

    // A ZIP link keeps its target as the entry's content. The bytes are returned unchanged after
    // the check, and they stay few because Entries has capped a link's size.
    QByteArray LinkTarget(const TEntry &AEntry) const
    {
        QByteArray target = ReadAll(AEntry, nullptr);
        // A link may point within the folder only: relative, never climbing.
        if (target.isEmpty() || SafeComponents(QString::fromUtf8(target)).isEmpty() ||
            target.startsWith('/'))
            Refuse(QStringLiteral(
                       "The archive %1 holds the link \"%2\", which leaves the folder %3; nothing "
                       "was unpacked")
                       .arg(Shown(FArchiveName), AEntry.Name, Shown(FTarget)));
        return target;
    }

    // The entry's bytes, written to AOut when given, else returned.
    QByteArray ReadAll(const TEntry &AEntry, QFile *AOut) const
    {
        TEntryPtr file(zip_fopen_index(FArchive.get(), AEntry.Index, 0));
        if (!file)
            Damaged(ArchiveError(FArchive.get()));
        QByteArray kept;
        std::int64_t total = 0;
        char buffer[65536];
        for (;;) {
            const zip_int64_t read = zip_fread(file.get(), buffer, sizeof buffer);
            if (read < 0)
                Damaged(QStringLiteral("%1: %2").arg(
                    AEntry.Name, QString::fromUtf8(zip_file_strerror(file.get()))));
            if (read == 0)
                break;
            // Tested before the block is written: an entry listed with 10 bytes that yields 500 in
            // its first block is refused with none of them written.
            total += read;
            // The table of entries promised this size; the free-space check relied on it.
            if (total > AEntry.Size)
                Damaged(QStringLiteral("%1 is longer than the archive says").arg(AEntry.Name));
            if (AOut) {
                if (AOut->write(buffer, read) != read)
                    Refuse(QStringLiteral("Unable to write the file %1: %2")
                               .arg(Shown(AOut->fileName()), AOut->errorString()));
            } else {
                kept.append(buffer, qsizetype(read));
            }
        }
        if (total != AEntry.Size)
            Damaged(QStringLiteral("%1 is shorter than the archive says").arg(AEntry.Name));
        return kept;
    }

    const QString &ArchiveName() const { return FArchiveName; }

    [[noreturn]] void Damaged(const QString &AReason) const
    {
        Refuse(QStringLiteral("The archive %1 is damaged (%2); nothing was unpacked")
                   .arg(Shown(FArchiveName), AReason));
    }

private:
    QString FArchiveName;
    QString FTarget;
    TArchivePtr FArchive;
};

QString Join(const QString &AFolder, const QString &ARelative)
{
    return AFolder + QLatin1Char('/') + ARelative;
}

// mkpath also succeeds when the folder exists, and isDir follows links, so the last test is what
// rejects a link to a folder as APath itself. Links further up the path are left to InsideRoot.
bool MakeFolder(const QString &APath)
{
    return QDir().mkpath(APath) && QFileInfo(APath).isDir() && !QFileInfo(APath).isSymLink();
}

// Whether APath's folder, with links resolved, lies inside ARoot: no entry
// is written through a link that someone planted.
bool InsideRoot(const QString &ARootCanonical, const QString &APath)
{
    // canonicalFilePath is empty for a folder that does not exist, which then counts as outside.
    // The slash in the prefix keeps "/tmp/work2" from passing as part of "/tmp/work".
    const QString folder = QFileInfo(QFileInfo(APath).absolutePath()).canonicalFilePath();
    return folder == ARootCanonical || folder.startsWith(ARootCanonical + QLatin1Char('/'));
}

void WriteEntries(const TUnpackRun &ARun, const std::vector<TEntry> &AEntries, const QString &AWork)
{
    const QString root = QFileInfo(AWork).canonicalFilePath();
    const auto refuseWrite = [](const QString &APath, const QString &AReason) {
        Refuse(QStringLiteral("Unable to write the file %1: %2").arg(Shown(APath), AReason));
    };
    // Folders and files first; links last, so that no file is written through one.
    for (const TEntry &entry : AEntries) {
        const QString path = Join(AWork, entry.Name);
        if (entry.Kind == TEntryKind::Folder) {
            if (!MakeFolder(path))
                refuseWrite(path, QStringLiteral("the folder could not be made"));
            continue;
        }
        if (entry.Kind == TEntryKind::Link)
            continue;
        if (!MakeFolder(QFileInfo(path).absolutePath()) || !InsideRoot(root, path))
            refuseWrite(path, QStringLiteral("its folder could not be made"));
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            refuseWrite(path, out.errorString());
        ARun.ReadAll(entry, &out);
        // QFile buffers its writes, so a full disk may show only on the flush or the close; both
        // are checked before the file counts as complete.
        if (!out.flush())
            refuseWrite(path, out.errorString());
        out.close();
        if (out.error() != QFileDevice::NoError)
            refuseWrite(path, out.errorString());
    }
    for (const TEntry &entry : AEntries) {
        if (entry.Kind != TEntryKind::Link)
            continue;
        const QString path = Join(AWork, entry.Name);
        const QByteArray target = ARun.LinkTarget(entry);
        std::error_code error;
        // The check runs again for links, since a link made earlier in this pass may now be part
        // of the path.
        if (!MakeFolder(QFileInfo(path).absolutePath()) || !InsideRoot(root, path))
            refuseWrite(path, QStringLiteral("its folder could not be made"));
        // Removing what holds the name would lose a folder or file that an
        // earlier entry has just written.
        if (QFileInfo(path).exists() || QFileInfo(path).isSymLink())
            Refuse(QStringLiteral(
                       "The archive %1 holds the link \"%2\", whose name another of its entries "
                       "has; nothing was unpacked")
                       .arg(Shown(ARun.ArchiveName()), entry.Name));
        std::filesystem::create_symlink(target.constData(), QFile::encodeName(path).constData(),
                                        error);
        if (error)
            refuseWrite(path, QString::fromStdString(error.message()));
    }
}

// Moves the finished work folder's contents into the target; ALast last.
void MoveIntoPlace(const QString &AArchive, const QString &AWork, const QString &ATarget,
                   const QString &ALast)
{
    namespace fs = std::filesystem;
    const fs::path work(QFile::encodeName(AWork).constData());
    const fs::path target(QFile::encodeName(ATarget).constData());
    std::error_code error;
    const auto fail = [&](const fs::path &APath) {
        Refuse(QStringLiteral("Unable to write the file %1: %2")
                   .arg(Shown(QFile::decodeName(APath.c_str())),
                        QString::fromStdString(error.message())));
    };
    // symlink_status does not follow links, so a dangling link counts as an existing target. With
    // no target at all, one rename brings everything in at once and ALast needs no special place.
    if (!fs::exists(fs::symlink_status(target))) {
        fs::rename(work, target, error);
        if (error)
            fail(target);
        return;
    }
    std::vector<fs::path> folders, files;
    // The iterator does not descend into links to folders, and such links go with the files, so
    // they are moved as links.
    for (fs::recursive_directory_iterator it(work, error), end; !error && it != end;
         it.increment(error)) {
        const fs::path relative = it->path().lexically_relative(work);
        if (it->is_directory(error) && !it->is_symlink(error))
            folders.push_back(relative);
        else
            files.push_back(relative);
    }
    // The loop also ends on an error; without this test a partly read tree would be moved as if it
    // were whole.
    if (error)
        fail(work);
    // A file or link in place of a folder the target has would take that
    // folder's files with it; refused before anything is moved.
    for (const fs::path &relative : files)
        if (fs::is_directory(fs::symlink_status(target / relative, error)))
            Refuse(
                QStringLiteral("The archive %1 holds \"%2\", whose name is a folder of %3; nothing "
                               "was unpacked")
                    .arg(Shown(AArchive), QFile::decodeName(relative.generic_string().c_str()),
                         Shown(ATarget)));
    // rename makes no parent folders, so they have to exist before the files move. Empty folders
    // are carried over here as well.
    for (const fs::path &relative : folders) {
        fs::create_directories(target / relative, error);
        if (error)
            fail(target / relative);
    }
    const fs::path last(QFile::encodeName(ALast).constData());
    // Files other than last go to the front in their old order and last ends up at the back; if
    // none matches, the order stays as it was.
    std::stable_partition(files.begin(), files.end(),
                          [&](const fs::path &APath) { return APath != last; });
    for (const fs::path &relative : files) {
        const fs::path destination = target / relative;
        fs::rename(work / relative, destination, error);
        if (error)
            fail(destination);
    }
}

} // namespace

// Starts with a limit of 2 GiB (2147483648 bytes) and asks the system for the free space; both can
// be replaced by the setters.
TZipUnpacker::TZipUnpacker()
    : FMaxTotalBytes(std::int64_t(2) << 30), FFreeSpace([](const QString &AFolder) {
          return std::int64_t(QStorageInfo(AFolder).bytesAvailable());
      })
{
}

void TZipUnpacker::UnpackAll(const QString &AArchive, const QString &ATargetFolder,
                             const QString &ALastFile) const
{
    // Without a trailing slash the last component is the folder's own name: "/opt/app/" becomes
    // "/opt/app", with parent "/opt" and "app" as the stem of the work folder's name.
    QString target = QDir::cleanPath(QDir::fromNativeSeparators(ATargetFolder));
    TUnpackRun run(AArchive, target);
    run.Open();
    std::int64_t total = 0;
    const std::vector<TEntry> entries = run.Entries(FMaxTotalBytes, total);

    const QString parent = QFileInfo(target).absolutePath();
    if (!MakeFolder(parent))
        Refuse(QStringLiteral("Unable to make the folder %1").arg(Shown(parent)));
    const std::int64_t free = FFreeSpace(parent);
    // A negative answer means the free space is unknown, and the check is skipped. Otherwise an
    // archive of 1000000 bytes needs 5194304 free, the reserve being 4194304.
    if (free >= 0 && total + DiskReserveBytes > free)
        Refuse(QStringLiteral(
                   "Not enough free disk space to unpack %1: %2 bytes are needed and %3 are free; "
                   "nothing was unpacked")
                   .arg(Shown(AArchive))
                   .arg(total + DiskReserveBytes)
                   .arg(free));

    // The work folder sits beside the target, on the same disk, so that the
    // final moves are renames; it is removed whatever happens.
    QTemporaryDir work(Join(parent, QStringLiteral(".") + QFileInfo(target).fileName() +
                                        QStringLiteral("-unpacking-XXXXXX")));
    if (!work.isValid())
        Refuse(QStringLiteral("Unable to make a work folder in %1: %2")
                   .arg(Shown(parent), work.errorString()));
    WriteEntries(run, entries, work.path());
    // ALastFile is cleaned so that "./done" compares equal to the relative path "done" of the file
    // to be moved.
    MoveIntoPlace(AArchive, work.path(), target, QDir::cleanPath(ALastFile));
}
