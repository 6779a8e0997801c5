// Unpacking ZIP archives made by Debian's zip (tests/data/archives): what
// unzip -l lists arrives in place, and archives that would write outside
// their folder, damaged archives and a full disk leave the folder as it was.
#include "app/ZipUnpacker.h"

#include "ErrorMessageOf.h"

#include "TestFiles.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>

namespace {

QString Archive(const char *AName)
{
    return QStringLiteral(VEXA_TEST_DATA_DIR "/archives/") + QLatin1String(AName);
}

struct TListedEntry
{
    qint64 Length;
    QString Name;
};

// The entries of an "unzip -l" listing.
std::vector<TListedEntry> Listing(const char *AName)
{
    std::vector<TListedEntry> entries;
    QFile f(Archive(AName));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly | QIODevice::Text)) << AName;
    const QRegularExpression line(
        QStringLiteral("^\\s*(\\d+)\\s+\\d{4}-\\d\\d-\\d\\d\\s+\\d\\d:\\d\\d\\s{3}(.+)$"));
    for (const QString &text : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch m = line.match(text);
        if (m.hasMatch())
            entries.push_back({m.captured(1).toLongLong(), m.captured(2)});
    }
    return entries;
}

// Every path below AFolder, relative, sorted; links are listed, not followed.
QStringList Tree(const QString &AFolder)
{
    QStringList paths;
    QDirIterator it(AFolder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        paths.append(QDir(AFolder).relativeFilePath(it.next()));
    paths.sort();
    return paths;
}

} // namespace

TEST(ZipUnpacker, UnpacksWhatUnzipLists)
{
    QTemporaryDir dir;
    const QString target = dir.filePath("site");
    TZipUnpacker().UnpackAll(Archive("pages.zip"), target, "index.htm");

    const auto listed = Listing("pages.listing.txt");
    ASSERT_EQ(listed.size(), 8u);
    for (const TListedEntry &entry : listed) {
        SCOPED_TRACE(entry.Name.toStdString());
        const QFileInfo info(target + "/" + entry.Name);
        if (entry.Name.endsWith('/')) {
            EXPECT_TRUE(info.isDir());
        } else if (info.isSymLink()) {
            // unzip lists a link with the length of its target text.
            EXPECT_EQ(info.symLinkTarget(),
                      QFileInfo(target + "/sub/deeper/style.css").absoluteFilePath());
            EXPECT_EQ(
                qint64(
                    std::filesystem::read_symlink(info.filePath().toStdString()).string().size()),
                entry.Length);
        } else {
            EXPECT_TRUE(info.isFile());
            EXPECT_EQ(info.size(), entry.Length);
        }
    }
    EXPECT_EQ(ReadFileBytes(target + "/sub/page one.htm"), "first page\n");
    EXPECT_EQ(ReadFileBytes(target + "/inlink"), "body { color: black; }\n");
    // Nothing else: no work folder beside the target.
    EXPECT_EQ(Tree(dir.path()).filter(QRegularExpression("^[^/]*$")), QStringList{"site"});
}

TEST(ZipUnpacker, ReplacesFilesOfTheSameNameAndKeepsOthers)
{
    QTemporaryDir dir;
    const QString target = dir.filePath("site");
    WriteFileBytes(target + "/index.htm", "old index");
    WriteFileBytes(target + "/sub/mine.txt", "the user's own file");
    TZipUnpacker().UnpackAll(Archive("pages.zip"), target, "index.htm");
    EXPECT_EQ(ReadFileBytes(target + "/index.htm"), "<html><body>index</body></html>\n");
    EXPECT_EQ(ReadFileBytes(target + "/sub/mine.txt"), "the user's own file");
    EXPECT_TRUE(QFileInfo(target + "/big.txt").isFile());
}

TEST(ZipUnpacker, RefusedArchivesLeaveTheFolderAsItWas)
{
    struct Case
    {
        const char *archive;
        std::function<void(TZipUnpacker &)> setup;
        QString message; // a part of the message
    };
    const std::vector<Case> cases = {
        {"dotdot.zip",
         {},
         "holds the entry \"../../outside.txt\", which would be written outside the folder"},
        {"absolute.zip",
         {},
         "holds the entry \"/tmp/vexa_absolute.txt\", which would be written outside the folder"},
        {"linkout.zip", {}, "holds the link \"escape\", which leaves the folder"},
        // A link named as the folder its archive has just filled.
        {"linkfolder.zip", {}, "holds the link \"docs\", whose name another of its entries has"},
        // Fails after some files are written.
        {"conflict.zip", {}, "Unable to write the file "},
        {"truncated.zip", {}, "truncated.zip cannot be opened: "},
        {"corrupt.zip", {}, "corrupt.zip is damaged ("},
        {"missing.zip", {}, "missing.zip cannot be opened: "},
        {"pages.zip",
         [](TZipUnpacker &u) {
             u.SetFreeSpaceQuery([](const QString &) { return std::int64_t(5000); });
         },
         "Not enough free disk space to unpack "},
        {"pages.zip", [](TZipUnpacker &u) { u.SetMaxTotalBytes(20000); },
         "unpacks to more than 20000 bytes"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.archive);
        QTemporaryDir dir;
        const QString target = dir.filePath("a/b/site");
        WriteFileBytes(target + "/kept.txt", "kept");
        TZipUnpacker unpacker;
        if (c.setup)
            c.setup(unpacker);
        const QString message =
            ErrorMessageOf([&] { unpacker.UnpackAll(Archive(c.archive), target, "index.htm"); });
        EXPECT_TRUE(message.contains(c.message)) << message.toStdString();
        EXPECT_EQ(Tree(dir.path()), (QStringList{"a", "a/b", "a/b/site", "a/b/site/kept.txt"}));
        EXPECT_FALSE(QFileInfo::exists("/tmp/vexa_absolute.txt"));
    }
}

TEST(ZipUnpacker, AnEntryNamedAsAFolderOfTheTargetLeavesTheFolderAsItWas)
{
    // The target's own folder "inlink" (the name of a link of pages.zip)
    // and "index.htm" (a file's name) keep what they hold.
    for (const char *folder : {"inlink", "index.htm"}) {
        SCOPED_TRACE(folder);
        QTemporaryDir dir;
        const QString target = dir.filePath("site");
        WriteFileBytes(target + "/" + folder + "/notes.txt", "the user's notes");
        const QString message = ErrorMessageOf(
            [&] { TZipUnpacker().UnpackAll(Archive("pages.zip"), target, "index.htm"); });
        EXPECT_TRUE(
            message.contains(QStringLiteral("holds \"%1\", whose name is a folder of").arg(folder)))
            << message.toStdString();
        EXPECT_EQ(Tree(dir.path()), (QStringList{"site", "site/" + QString(folder),
                                                 "site/" + QString(folder) + "/notes.txt"}));
        EXPECT_EQ(ReadFileBytes(target + "/" + folder + "/notes.txt"), "the user's notes");
    }
}

TEST(ZipUnpacker, AWriteFailureLeavesNothingBehind)
{
    QTemporaryDir dir;
    // The target's parent is a file, so no folder can be made there.
    WriteFileBytes(dir.filePath("blocker"), "x");
    const QString message = ErrorMessageOf(
        [&] { TZipUnpacker().UnpackAll(Archive("pages.zip"), dir.filePath("blocker/site")); });
    EXPECT_TRUE(message.startsWith("Unable to make the folder ")) << message.toStdString();
    EXPECT_EQ(Tree(dir.path()), QStringList{"blocker"});
}
