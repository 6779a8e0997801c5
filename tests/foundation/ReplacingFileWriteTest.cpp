#include "foundation/ReplacingFileWrite.h"
#include "foundation/ExcelWrite.h"
#include "foundation/TextFileIO.h"

#include "ErrorMessageOf.h"
#include "FullDisk.h"
#include "TestFiles.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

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
