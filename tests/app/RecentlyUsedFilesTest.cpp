// The recently used files list: loading drops missing files and keeps at
// most 20, adding never reorders, a full list drops its oldest entry with its
// menu item, and the list file is written only when the list has entries.
#include "app/RecentlyUsedFilesList.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The window's side: menu items are plain objects owned by it.
struct TFakeWindow
{
    QObject Menu;
    QList<QObject *> Made;
    TRecentlyUsedFilesList::TMenuItemMaker Maker()
    {
        return [this](const TRecentlyUsedFile &AFile) {
            auto *item = new QObject(&Menu);
            item->setObjectName(AFile.FileName);
            item->setProperty("hint", AFile.FullPath);
            Made.append(item);
            return item;
        };
    }
    int Items() const { return int(Menu.children().size()); }
};

class RecentlyUsedFiles : public ::testing::Test
{
protected:
    QString MakeFile(const QString &AName)
    {
        const QString path = Dir.filePath(AName);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        return path;
    }
    void WriteList(const QStringList &ALines)
    {
        QFile f(ListFile());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write((ALines.join('\n') + '\n').toUtf8());
    }
    QStringList ReadList() const
    {
        QFile f(ListFile());
        if (!f.open(QIODevice::ReadOnly))
            return {"<no file>"};
        return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
    }
    QString ListFile() const { return Dir.filePath("VexaMainMruFiles.txt"); }

    QTemporaryDir Dir;
    TFakeWindow Window;
};

} // namespace

TEST_F(RecentlyUsedFiles, LoadingKeepsExistingFilesInOrderUpToTwenty)
{
    QStringList lines;
    for (int i = 0; i < 25; ++i)
        lines << MakeFile(QString("data/file%1.vex").arg(i, 2, 10, QChar('0')));
    lines.insert(3, Dir.filePath("gone.vex"));
    lines.insert(7, "");
    WriteList(lines);

    TRecentlyUsedFilesList list(Window.Maker(), ListFile());
    ASSERT_EQ(list.GetCount(), 20);
    EXPECT_EQ(list.GetItem(0)->FullPath, Dir.filePath("data/file05.vex"));
    EXPECT_EQ(list.GetItem(19)->FullPath, Dir.filePath("data/file24.vex"));
    EXPECT_EQ(list.GetItem(19)->FileName, "file24.vex");
    EXPECT_EQ(list.GetItem(20), nullptr);
    EXPECT_EQ(list.GetItem(-1), nullptr);
    // One menu item per entry: those of dropped entries left the menu.
    EXPECT_EQ(Window.Items(), 20);
    EXPECT_EQ(list.GetItem(0)->MenuItem->property("hint").toString(), list.GetItem(0)->FullPath);
}

TEST_F(RecentlyUsedFiles, AddingKnownPathsChangesNothing)
{
    const QString a = MakeFile("a.vex");
    const QString b = MakeFile("B.vex");
    TRecentlyUsedFilesList list(Window.Maker(), ListFile());
    TRecentlyUsedFile *first = list.Add(a);
    list.Add(b);
    EXPECT_EQ(list.Add(a), first);
    EXPECT_EQ(list.GetItem(0), first);
    EXPECT_EQ(Window.Items(), 2);
    EXPECT_TRUE(list.HasFile(b));
    // On Linux names that differ in letter case are different files.
    EXPECT_FALSE(list.HasFile(Dir.filePath("b.vex")));
    const QString lower = MakeFile("b.vex");
    EXPECT_NE(list.Add(lower), list.GetItem(1));
    EXPECT_EQ(list.GetCount(), 3);
}

TEST_F(RecentlyUsedFiles, AFullListDropsItsOldestEntry)
{
    TRecentlyUsedFilesList list(Window.Maker(), ListFile());
    for (int i = 0; i < 20; ++i)
        list.Add(MakeFile(QString("f%1.vex").arg(i)));
    QPointer<QObject> oldestItem = list.GetItem(0)->MenuItem;
    TRecentlyUsedFile *added = list.Add(MakeFile("new.vex"));
    EXPECT_EQ(list.GetCount(), 20);
    EXPECT_EQ(list.GetItem(19), added);
    EXPECT_EQ(list.GetItem(0)->FileName, "f1.vex");
    EXPECT_TRUE(oldestItem.isNull());
    EXPECT_EQ(Window.Items(), 20);
}

TEST_F(RecentlyUsedFiles, RemovingByMenuItem)
{
    TRecentlyUsedFilesList list(Window.Maker(), ListFile());
    list.Add(MakeFile("a.vex"));
    list.Add(MakeFile("b.vex"));
    QObject *item = list.GetItem(1)->MenuItem;
    QObject stranger;
    EXPECT_EQ(list.RemoveByMenuItem(&stranger), -1);
    EXPECT_EQ(list.RemoveByMenuItem(nullptr), -1);
    EXPECT_EQ(list.RemoveByMenuItem(item), 1);
    EXPECT_EQ(list.GetCount(), 1);
    EXPECT_EQ(list.RemoveByMenuItem(item), -1);
    delete item; // the window takes it out of its menu
}

TEST_F(RecentlyUsedFiles, TheListFileIsWrittenOnlyWithEntries)
{
    const QString a = MakeFile("one.vex");
    const QString b = MakeFile("two words.vex");
    {
        TRecentlyUsedFilesList list(Window.Maker(), ListFile());
        EXPECT_EQ(list.GetCount(), 0);
        EXPECT_FALSE(list.SaveToFile());
        EXPECT_FALSE(QFileInfo::exists(ListFile()));
        list.Add(a);
        list.Add(b);
    } // freeing the list saves it
    EXPECT_EQ(ReadList(), (QStringList{a, b}));

    // All files deleted: the list loads empty and its file stays as it was.
    QFile::remove(a);
    QFile::remove(b);
    {
        TRecentlyUsedFilesList list(Window.Maker(), ListFile());
        EXPECT_FALSE(list.LoadFromFile());
        EXPECT_TRUE(list.SaveToFile());
    }
    EXPECT_EQ(ReadList(), (QStringList{a, b}));
    // Until an entry is added and the list saved.
    const QString c = MakeFile("three.vex");
    {
        TRecentlyUsedFilesList list(Window.Maker(), ListFile());
        list.Add(c);
    }
    EXPECT_EQ(ReadList(), QStringList{c});
}
