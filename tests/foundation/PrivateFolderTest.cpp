/*
 * Checks how private files get their paths, how they are written out of the embedded bundle, and
 * what happens when a folder or an entry cannot be used. It also covers the installation GUID,
 * free file names, the private temporary folder and the bundle's own lookup. gtest builds the
 * fixture anew for each folder test, so each one works with its own ScopedConfigFolder. Failures
 * are caught as message text and compared with the wording the user would see.
 */
#include "foundation/PrivateFolder.h"
#include "ScopedConfigFolder.h"
#include "foundation/ErrorMessages.h"
#include "foundation/PrivateFileBundle.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "ErrorMessageOf.h"
#include "TestFiles.h"

namespace {

// Hidden files are listed too, so that a leftover temporary file with a leading dot cannot go
// unnoticed. The order is whatever the iterator yields, so callers should not rely on it.
QStringList FilesBelow(const QString &folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    return files;
}

class PrivateFolderTest : public ::testing::Test
{
protected:
    QString Root() { return folders.PrivateRoot(); }
    ScopedConfigFolder folders;
};

const char *const CodeTables = "Private\\Ini\\VCodetables.ini";

} // namespace

TEST_F(PrivateFolderTest, FirstRequestWritesTheBundleCopyAndLaterOnesKeepTheUsersFile)
{
    const QString path = GetPrivateFile(CodeTables, true);
    EXPECT_EQ(path, Root() + "Private/Ini/VCodetables.ini");
    const QByteArray bundled = EmbeddedFileBundle().Find("VCodetables", "INI")->Bytes();
    // If the bundled bytes were empty, an empty file on disk would pass the comparison below.
    ASSERT_FALSE(bundled.isEmpty());
    EXPECT_EQ(ReadFileBytes(path), bundled);

    // Changing the file between two requests shows that a later request only returns the path and
    // does not write the bundled copy again.
    WriteFileBytes(path, "Mine=edited by the user\n");
    EXPECT_EQ(GetPrivateFile(CodeTables, true), path);
    // The leading "private" is turned into "Private", but "ini" keeps its case. Where the file
    // system tells case apart, this is a second folder with its own file, and the one edited above
    // must stay untouched.
    EXPECT_EQ(GetPrivateFile("private/ini/VCodetables.ini", true),
              Root() + "Private/ini/VCodetables.ini");
    EXPECT_EQ(ReadFileBytes(path), QByteArray("Mine=edited by the user\n"));
    // Only the one file: no temporary file is left beside it.
    EXPECT_EQ(FilesBelow(Root() + "Private/Ini"), QStringList{path});
}

TEST_F(PrivateFolderTest, FolderNamesAndUnextractedNamesCreateNoFile)
{
    // A trailing separator marks a folder name: the path is worked out, but the folder is not
    // made.
    EXPECT_EQ(GetPrivateFile("Private\\Templates\\", true), Root() + "Private/Templates/");
    EXPECT_FALSE(QFileInfo::exists(Root() + "Private/Templates"));

    // With false nothing is extracted, yet the parent folder is made, so the caller can write the
    // file itself.
    const QString saved = GetPrivateFile("Private\\json\\muscle_dna_saved.json", false);
    EXPECT_EQ(saved, Root() + "Private/json/muscle_dna_saved.json");
    EXPECT_TRUE(QFileInfo(Root() + "Private/json").isDir());
    EXPECT_FALSE(QFileInfo::exists(saved));
}

TEST_F(PrivateFolderTest, MissingBundleEntryIsReportedAndWritesNothing)
{
    EXPECT_EQ(ErrorMessageOf([] { GetPrivateFile("Private\\json\\muscle_dna_saved.json", true); }),
              "A needed application resource is missing (Private\\json\\muscle_dna_saved.json)");
    // FilesBelow lists files only, so folders made on the way to the failure do not count here.
    EXPECT_TRUE(FilesBelow(Root()).isEmpty());
}

TEST_F(PrivateFolderTest, NamesThatLeaveThePrivateRootAreRefused)
{
    // The first name climbs two levels from inside "Private" and would land one folder above the
    // private root. The third does the same only if its backslashes count as separators, so the
    // check has to treat them that way. The message repeats each name as it was given.
    for (const char *name : {"Private/../../escape.ini", "/etc/passwd", "Private\\..\\..\\x.ini"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(ErrorMessageOf([&] { GetPrivateFile(name, true); }),
                  QString("Invalid private file name: ") + name);
    }
    EXPECT_FALSE(QFileInfo::exists(folders.Path("config/VEXAX/escape.ini")));
}

TEST_F(PrivateFolderTest, UncreatableConfigurationFolderFallsBackThenFails)
{
    // No folder can be made below Blocker(), so the request has to move on to the fallback folder
    // and still deliver the file. Once all folders are blocked, the error is what remains.
    folders.Set("XDG_CONFIG_HOME", folders.Blocker() + "/config");
    const QString path = GetPrivateFile(CodeTables, true);
    EXPECT_EQ(path, folders.Path("fallback") + "/Private/Ini/VCodetables.ini");
    EXPECT_FALSE(ReadFileBytes(path).isEmpty());

    folders.BlockAllFolders();
    EXPECT_EQ(ErrorMessageOf([] { GetPrivateFile(CodeTables, true); }),
              "Unable to extract necessary file Private\\Ini\\VCodetables.ini from RES file, "
              "creation of %appdata% folders, and temp folders failed");
}

TEST_F(PrivateFolderTest, SaveResourceToFileReplacesButReportsAnUnwritableTarget)
{
    const QString target = folders.Path("examples/VCodetables.ini");
    WriteFileBytes(target, "old");
    // Unlike GetPrivateFile, this call overwrites a file that is already there: "old" must be
    // gone.
    SaveResourceToFile("Private/Ini/VCodetables.ini", target);
    EXPECT_EQ(ReadFileBytes(target), EmbeddedFileBundle().Find("VCodetables", "INI")->Bytes());

    ExtractPrivateResource("Private/Ini/VCodetables.ini", folders.Path("examples/none.ini"), false);
    EXPECT_FALSE(QFileInfo::exists(folders.Path("examples/none.ini")));

    const QString unwritable = folders.Blocker() + "/VCodetables.ini";
    const QString message =
        ErrorMessageOf([&] { SaveResourceToFile("Private/Ini/VCodetables.ini", unwritable); });
    // Only the start is compared; the reason after the path is left open.
    EXPECT_TRUE(message.startsWith("Unable to write the file " + unwritable + ": "))
        << message.toStdString();
}

TEST_F(PrivateFolderTest, GlobalFolderAndInstallationGuid)
{
    // An empty name stands for the global folder itself. The path ends in a slash, so a file name
    // can be joined straight on, and here the folder is made as well.
    const QString global = GetGlobalPrivateFile(QString(), true);
    EXPECT_EQ(global, folders.Path("config") + "/VEXAX/VEXA_Global/");
    EXPECT_TRUE(QFileInfo(global).isDir());

    const QString guid = GetInstallationGuid();
    EXPECT_TRUE(QRegularExpression("^\\{[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}\\}$")
                    .match(guid)
                    .hasMatch())
        << guid.toStdString();
    EXPECT_EQ(GetInstallationGuid(), guid);

    // The GUID lives in guid.txt and not in memory: once the file is gone, the next call has to
    // make a different one.
    QFile::remove(global + "guid.txt");
    const QString renewed = GetInstallationGuid();
    EXPECT_NE(renewed, guid);

    // Empty or unreadable content is treated like a missing file. The second call must return the
    // same text as the first, which shows that the replacement was saved and not merely returned.
    for (const QByteArray &damaged : {QByteArray(), QByteArray("not a guid\n")}) {
        WriteFileBytes(global + "guid.txt", damaged);
        const QString fresh = GetInstallationGuid();
        EXPECT_FALSE(QUuid::fromString(fresh).isNull());
        EXPECT_EQ(GetInstallationGuid(), fresh);
    }
}

TEST_F(PrivateFolderTest, NextAvailableFileNames)
{
    const QString folder = folders.Path("files") + "/";
    for (const char *name :
         {"tree.nwk", "tree-0.nwk", "a.txt", "a0.txt", "plain", "plain-0", "x.y.fas"})
        WriteFileBytes(folder + name, "");

    struct Case
    {
        const char *path;
        const char *dashed;
        const char *noDash;
    };
    // The dashed variant returns a whole path, the other one only the number to append, or an
    // empty text if the name is free. For tree.nwk, tree-0.nwk is taken, giving tree-1.nwk, while
    // tree0.nwk is free, giving "0". For a.txt it is the other way round: a-0.txt is free, but
    // a0.txt is taken, giving "1". The number goes before the last dot, as x.y-0.fas shows.
    const Case cases[] = {
        {"tree.nwk", "tree-1.nwk", "0"}, {"a.txt", "a-0.txt", "1"},    {"plain", "plain-1", "0"},
        {"x.y.fas", "x.y-0.fas", "0"},   {"free.txt", "free.txt", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(NextAvailableFileName(folder + c.path), folder + c.dashed);
        EXPECT_EQ(NextAvailableFileNameNoDash(folder + c.path), c.noDash);
    }
    const QString missing = folders.Path("nowhere/tree.nwk");
    const QString expected =
        "Invalid file path provided to NextAvailableFileName().  Filename provided was: " + missing;
    // Both functions raise the same text, which names NextAvailableFileName() in either case.
    EXPECT_EQ(ErrorMessageOf([&] { NextAvailableFileName(missing); }), expected);
    EXPECT_EQ(ErrorMessageOf([&] { NextAvailableFileNameNoDash(missing); }), expected);
}

TEST_F(PrivateFolderTest, FolderTexts)
{
    EXPECT_EQ(GetLocalAppDataDir(), folders.Path("config") + "/VEXAX/");
    EXPECT_EQ(PythonFolderPath(), Root() + "Python/");
    EXPECT_TRUE(ExePrivateFolder().endsWith("/private/"));
    EXPECT_TRUE(GetTempFolder().endsWith('/'));
    // The process ID is part of these names, so two instances running at once use different files.
    const QString pid = QString::number(QCoreApplication::applicationPid());
    EXPECT_EQ(SelectionFastaFileName(), "SelectedDataFromVexa.txt" + pid + ".fas");
    EXPECT_EQ(MuscleResultFileName(), "MuscleResultForSelectedData.txt" + pid + ".fas");
}

// The private temporary folder is this user's alone: made closed to others,
// closed again when it was open, refused when it is a link or someone else's.
TEST_F(PrivateFolderTest, ThePrivateTemporaryFolderIsTheUsersAlone)
{
    folders.Set("TEMP", folders.Path("tmp"));
    ASSERT_TRUE(QDir().mkpath(folders.Path("tmp")));
    const QString expected = folders.Path("tmp") + "/vexa-" + QString::number(::geteuid()) + "/";
    EXPECT_EQ(PrivateTempFolder(), expected);
    const QByteArray path = QFile::encodeName(expected);
    struct stat st;
    // lstat looks at the entry itself, where stat would follow a link and describe its target. The
    // mask 0777 below drops the file-type bits and leaves the permissions.
    ASSERT_EQ(::lstat(path.constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // The folder is opened to everyone on purpose; the next request must notice that and set it
    // back to 0700.
    ASSERT_EQ(::chmod(path.constData(), 0777), 0);
    EXPECT_EQ(PrivateTempFolder(), expected);
    ASSERT_EQ(::lstat(path.constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    ASSERT_TRUE(QDir(expected).removeRecursively());
    ASSERT_TRUE(QDir().mkpath(folders.Path("elsewhere")));
    // The link needs the name without its trailing slash, because a path ending in a slash means
    // the folder behind a link, not the link.
    ASSERT_TRUE(QFile::link(folders.Path("elsewhere"), expected.chopped(1)));
    EXPECT_EQ(ErrorMessageOf([] { PrivateTempFolder(); }),
              "The temporary folder " + expected + " cannot be used: it is not a folder");
    ASSERT_TRUE(QFile::remove(expected.chopped(1)));
    ASSERT_TRUE(QDir().mkdir(expected));
    // Giving a folder to another user normally takes administrator rights. Where chown fails, the
    // ownership check is left out and the test still passes.
    if (::chown(path.constData(), ::geteuid() + 4242, ::getegid()) == 0)
        EXPECT_EQ(ErrorMessageOf([] { PrivateTempFolder(); }),
                  "The temporary folder " + expected +
                      " cannot be used: it belongs to another user");
}

TEST(PrivateFileBundle, EntryNamesAndTypesFollowTheFileName)
{
    struct Case
    {
        const char *relative;
        const char *name;
        const char *type;
    };
    // The name ends at the first dot and the type starts after the last one, in capitals:
    // "archive.tar.gz" becomes "archive" and "GZ", and "tar" is lost. Files that differ only in
    // such a middle part would therefore share an entry.
    const Case cases[] = {
        {"Private\\json\\muscle_dna.json", "muscle_dna", "JSON"},
        {"Private/Examples/hsp20.fas", "hsp20", "FAS"},
        {"archive.tar.gz", "archive", "GZ"},
        {"Private/Ini/Settings.ini", "Settings", "INI"},
        {"noextension", "noextension", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.relative);
        EXPECT_EQ(BundleEntryName(c.relative), c.name);
        EXPECT_EQ(BundleEntryType(c.relative), c.type);
    }
}

TEST(PrivateFileBundle, AddJoinsPiecesAndFindFoldsOnlyTheNameCase)
{
    TPrivateFileBundle bundle;
    bundle.Add("Settings", "ini", {QByteArray("a="), QByteArray("1\r\n")});
    bundle.Add("Empty", "TXT", {});
    bundle.Add("hsp20", "FAS", {QByteArray(">x")});
    bundle.Add("hsp20", "VEX", {QByteArray("#vexa")});
    // Four calls leave three entries, because one added without any pieces is not kept; looking up
    // "Empty" below finds nothing.
    EXPECT_EQ(bundle.Count(), 3);
    ASSERT_NE(bundle.Find("SETTINGS", "INI"), nullptr);
    EXPECT_EQ(bundle.Find("settings", "INI")->Bytes(), QByteArray("a=1\r\n"));
    // Add turns the type into capitals, but Find compares it as given, so callers must pass it in
    // capitals, as BundleEntryType returns it.
    EXPECT_EQ(bundle.Find("Settings", "ini"), nullptr);
    EXPECT_EQ(bundle.Find("Empty", "TXT"), nullptr);
    EXPECT_EQ(bundle.Find("hsp20", "VEX")->Bytes(), QByteArray("#vexa"));
}

// Every file under resources/ must be reachable, byte for byte, and no two may
// share an entry, or one of them could never be written out.
TEST(PrivateFileBundle, HoldsEveryResourceFileUnderItsOwnEntry)
{
    const QString root = QDir(VEXA_TEST_DATA_DIR "/../../resources").canonicalPath();
    const QStringList files = FilesBelow(root);
    ASSERT_FALSE(files.isEmpty());
    const TPrivateFileBundle &bundle = EmbeddedFileBundle();
    // Equal counts, along with a distinct entry found for each file below, mean that the bundle
    // holds nothing beyond these files.
    EXPECT_EQ(bundle.Count(), files.size());
    QSet<QString> keys;
    for (const QString &file : files) {
        SCOPED_TRACE(file.toStdString());
        // The key folds case just as Find does, so names that differ only in case are seen as a
        // clash. Private/Examples/hsp20.fas gives "hsp20|FAS".
        const QString key = BundleEntryName(file).toLower() + "|" + BundleEntryType(file);
        EXPECT_FALSE(keys.contains(key))
            << "two resource files share the entry " << key.toStdString();
        keys.insert(key);
        const TPrivateFileBundleEntry *entry =
            bundle.Find(BundleEntryName(file), BundleEntryType(file));
        // This has to stop the test, since the next line reads through the pointer.
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->Bytes(), ReadFileBytes(file));
    }
}
