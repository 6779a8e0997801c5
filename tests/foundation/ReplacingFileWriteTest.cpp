#include "foundation/ReplacingFileWrite.h"
#include "foundation/ExcelWrite.h"
#include "foundation/ImageFile.h"
#include "foundation/TextFileIO.h"

#include "ErrorMessageOf.h"
#include "FullDisk.h"
#include "TestFiles.h"
#include "UnreplaceableTargets.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

namespace {

// A text big enough not to fit below the full-disk limit.
QStringList ManyLines()
{
    return QStringList(3000, QStringLiteral("ACGT ACGT ACGT ACGT"));
}

const std::pair<const char *, std::function<void(const QString &)>> Writers[] = {
    {"text lines", [](const QString &F) { WriteTextFileLines(F, ManyLines()); }},
    {"replacing write",
     [](const QString &F) {
         TReplacingFileWrite w(F);
         w.WriteAll(ManyLines().join(QLatin1Char('\n')).toUtf8());
         w.Commit();
     }},
    {"table as text",
     [](const QString &F) {
         TExcelWrite w(nullptr, QStringLiteral("t"));
         w.SetIsSpreadsheetOutput(true);
         for (int i = 0; i < 2000; ++i) {
             w.Add(QStringLiteral("ACGT ACGT ACGT ACGT"));
             w.WriteLine();
         }
         if (!w.SaveFile(F, ofkText, false))
             throw EVexaError(w.LastError());
     }},
};

// The writers above, and a picture, which is encoded before it is saved.
const std::pair<const char *, std::function<void(const QString &)>> Savers[] = {
    Writers[0],
    Writers[1],
    Writers[2],
    {"picture",
     [](const QString &F) {
         QImage image(8, 8, QImage::Format_RGB32);
         image.fill(Qt::green);
         WriteImageFile(F, image, "PNG");
     }},
};

QByteArray Native(const QString &APath)
{
    return QFile::encodeName(APath);
}

QStringList Entries(const QString &AFolder)
{
    return QDir(AFolder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

void MakeOld(const QString &APath)
{
    const std::time_t hourAgo = std::time(nullptr) - 3600;
    const struct utimbuf times = {hourAgo, hourAgo};
    ASSERT_EQ(::utime(Native(APath).constData(), &times), 0);
}

} // namespace

// A write that runs out of room says which file and why, never "Unknown
// error", and leaves the old file as it was.
TEST(ReplacingFileWrite, AFullDiskIsNamedWithTheFile)
{
    for (const auto &[name, write] : Writers) {
        SCOPED_TRACE(name);
        const QString message = WriteOverAFileOnFullDisk(write);
        EXPECT_NE(message, "<no error>");
        EXPECT_TRUE(message.contains(QString::fromLocal8Bit(std::strerror(EFBIG))))
            << message.toStdString();
    }
}

// A device is written to directly, never replaced by a file: the full
// device reports a full disk and stays a device.
TEST(ReplacingFileWrite, AFullDeviceSaysTheDiskIsFull)
{
    struct stat before;
    if (::stat("/dev/full", &before) != 0 || !S_ISCHR(before.st_mode))
        GTEST_SKIP() << "no /dev/full device here";
    for (int i = 0; i < 2; ++i) {
        const QString message = ErrorMessageOf([&] { Writers[i].second("/dev/full"); });
        EXPECT_EQ(message, "Unable to write the file /dev/full: the disk is full (no space is "
                           "left on it for this file)")
            << Writers[i].first;
        struct stat after;
        ASSERT_EQ(::stat("/dev/full", &after), 0);
        EXPECT_TRUE(S_ISCHR(after.st_mode)) << Writers[i].first;
    }
}

// A link as target keeps being a link: the file it points to is replaced,
// and a link into a folder that does not exist is a failure, not a new file.
TEST(ReplacingFileWrite, ALinkIsFollowed)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("real.txt"));
    const QString link = dir.filePath(QStringLiteral("link.txt"));
    WriteFileBytes(file, "old");
    ASSERT_TRUE(QFile::link(file, link));
    Writers[1].second(link);
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(ReadFileBytes(file), ManyLines().join(QLatin1Char('\n')).toUtf8());

    const QString dangling = dir.filePath(QStringLiteral("dangling.txt"));
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("no/such.txt")), dangling));
    EXPECT_NE(ErrorMessageOf([&] { Writers[1].second(dangling); }), "<no error>");
    EXPECT_TRUE(QFileInfo(dangling).isSymLink());
}

// Targets a save must not replace are refused with the name the user gave
// and the reason, by every writer, and are left as they were: a loop of
// links (else the save replaced whichever link the count stopped at), a named
// pipe (else the save waited for ever for a reader), and a name that stands
// for a file the program has open, as /dev/stdout does (else the save
// replaced the file its output went to).
TEST(ReplacingFileWrite, TargetsASaveMustNotReplaceAreRefusedByName)
{
    TUnreplaceableTargets targets;
    ASSERT_TRUE(targets.Made());
    const QString open = targets.Dir.filePath(QStringLiteral("output.txt"));
    WriteFileBytes(open, "old");
    QFile output(open);
    ASSERT_TRUE(output.open(QIODevice::ReadOnly));
    // Named as /dev/stdout is: a link to the process's open file, straight or
    // through the /dev/fd folder.
    const QString fd = QString::number(output.handle());
    const QString stdoutLike = targets.Dir.filePath(QStringLiteral("stdout.txt"));
    const QString fdLike = targets.Dir.filePath(QStringLiteral("fd.txt"));
    ASSERT_TRUE(QFile::link(QStringLiteral("/proc/self/fd/") + fd, stdoutLike));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/fd/") + fd, fdLike));
    const QStringList before = targets.Entries();
    const struct
    {
        QString Target;
        QString Reason;
    } cases[] = {
        {targets.Loop.first(), QStringLiteral("too many levels of links")},
        {targets.Pipe, QStringLiteral("it is a named pipe, not a file or a device, and writing to "
                                      "it could wait for ever")},
        {stdoutLike, QStringLiteral("it stands for %1, which a program has open").arg(open)},
        {fdLike, QStringLiteral("it stands for %1, which a program has open").arg(open)},
    };
    for (const auto &[name, save] : Savers)
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(name) + " to " + c.Target.toStdString());
            const QString message = ErrorMessageOf([&] { save(c.Target); });
            EXPECT_TRUE(message.contains(QStringLiteral("Unable to write the file ") + c.Target +
                                         QStringLiteral(": ") + c.Reason))
                << message.toStdString();
        }
    EXPECT_EQ(targets.Entries(), before);
    EXPECT_TRUE(targets.LoopIsWhole());
    EXPECT_TRUE(QFileInfo(stdoutLike).isSymLink() && QFileInfo(fdLike).isSymLink());
    EXPECT_TRUE(targets.PipeIsEmpty()) << "something was written into the pipe";
    EXPECT_EQ(ReadFileBytes(open), "old");
}

// A device behind an open file's name is written to in place, as the device
// itself would be.
TEST(ReplacingFileWrite, ADeviceBehindAnOpenFileIsWrittenInPlace)
{
    QFile null(QStringLiteral("/dev/null"));
    if (!null.open(QIODevice::WriteOnly))
        GTEST_SKIP() << "no /dev/null here";
    const QString target = QStringLiteral("/dev/fd/") + QString::number(null.handle());
    EXPECT_EQ(ErrorMessageOf([&] { Writers[1].second(target); }), "<no error>");
    struct stat st;
    ASSERT_EQ(::stat("/dev/null", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
}

// A link that another user planted in a shared folder such as /tmp is not
// followed: the file it points to is not this user's to write.
TEST(ReplacingFileWrite, ALinkAnotherUserPlantedInASharedFolderIsRefused)
{
    QTemporaryDir dir;
    const QString shared = dir.filePath(QStringLiteral("shared"));
    ASSERT_TRUE(QDir().mkdir(shared));
    ASSERT_EQ(::chmod(Native(shared).constData(), 01777), 0);
    const QString victim = dir.filePath(QStringLiteral("victim.txt"));
    const QString planted = shared + QStringLiteral("/query.txt");
    ASSERT_TRUE(QFile::link(victim, planted));
    if (::lchown(Native(planted).constData(), ::geteuid() + 4242, ::getegid()) != 0)
        GTEST_SKIP() << "links of another user cannot be made here";
    for (const auto &[name, save] : Savers) {
        SCOPED_TRACE(name);
        const QString message = ErrorMessageOf([&] { save(planted); });
        EXPECT_TRUE(message.contains(
            QStringLiteral("Unable to write the file %1: it is a link that another user made "
                           "in the shared folder %2, which VEXA does not follow")
                .arg(planted, shared)))
            << message.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(victim));
}

// A save killed half way leaves its hidden part; the next save of the same
// target removes it, but no part of another target, none that a live save
// holds (in this instance or another) and none too fresh to tell.
TEST(ReplacingFileWrite, ANextSaveRemovesThePartsAKilledSaveOfItsTargetLeft)
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("out.txt"));
    WriteFileBytes(target, "old");
    const QString killed = dir.filePath(QStringLiteral(".out.txt.Ab3dE6.part"));
    const QString otherTarget = dir.filePath(QStringLiteral(".other.txt.Ab3dE6.part"));
    const QString fresh = dir.filePath(QStringLiteral(".out.txt.Zz9yY8.part"));
    const QString notAPart = dir.filePath(QStringLiteral(".out.txt.Ab3dE6.partial"));
    for (const QString &file : {killed, otherTarget, fresh, notAPart})
        WriteFileBytes(file, QByteArray(4096, 'x'));
    for (const QString &file : {killed, otherTarget, notAPart})
        MakeOld(file);
    auto live = std::make_unique<TReplacingFileWrite>(target);
    live->WriteAll("being written");
    MakeOld(live->TempPath()); // a slow save, long at work

    WriteTextFileLines(target, {QStringLiteral("new")});
    EXPECT_EQ(ReadFileBytes(target), "new\n");
    EXPECT_FALSE(QFileInfo::exists(killed));
    for (const QString &file : {otherTarget, fresh, notAPart, live->TempPath()})
        EXPECT_TRUE(QFileInfo::exists(file)) << file.toStdString();
    live->Commit();
    EXPECT_EQ(ReadFileBytes(target), "being written");
}

// A new file is made only under a name nothing has: a link planted there,
// dangling or not, is left alone and its target is never made.
TEST(ReplacingFileWrite, ANewFileIsNeverMadeThroughAName)
{
    QTemporaryDir dir;
    const QString victim = dir.filePath(QStringLiteral("victim.txt"));
    const QString planted = dir.filePath(QStringLiteral("new.txt"));
    ASSERT_TRUE(QFile::link(victim, planted));
    EXPECT_FALSE(CreateFileWith(planted, "query"));
    EXPECT_FALSE(QFileInfo::exists(victim));
    const QString free = dir.filePath(QStringLiteral("free.txt"));
    EXPECT_TRUE(CreateFileWith(free, "query"));
    EXPECT_EQ(ReadFileBytes(free), "query");
    EXPECT_FALSE(CreateFileWith(free, "other"));
    EXPECT_EQ(ReadFileBytes(free), "query");
    EXPECT_NE(
        ErrorMessageOf([&] { CreateFileWith(dir.filePath(QStringLiteral("no/x.txt")), "q"); }),
        "<no error>");
}

// A file another writer made (the browser's download) takes the target's
// place as a whole; a device gets its bytes. Either way the file goes.
TEST(ReplacingFileWrite, AFileMadeElsewhereTakesTheTargetsPlace)
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("data.fasta"));
    WriteFileBytes(target, "old");
    const QString made = dir.filePath(QStringLiteral("download"));
    WriteFileBytes(made, ">a\nACGT\n");
    {
        TReplacingFileWrite write(target);
        write.TakeFile(made);
        write.Commit();
    }
    EXPECT_EQ(ReadFileBytes(target), ">a\nACGT\n");
    EXPECT_EQ(Entries(dir.path()), QStringList{QStringLiteral("data.fasta")});

    struct stat st;
    if (::stat("/dev/full", &st) != 0 || !S_ISCHR(st.st_mode))
        GTEST_SKIP() << "no /dev/full device here";
    WriteFileBytes(made, QByteArray(4096, 'x'));
    TReplacingFileWrite device(QStringLiteral("/dev/full"));
    EXPECT_TRUE(device.WritesInPlace());
    EXPECT_EQ(ErrorMessageOf([&] { device.TakeFile(made); }),
              "Unable to write the file /dev/full: the disk is full (no space is left on it for "
              "this file)");
    EXPECT_FALSE(QFileInfo::exists(made));
}
