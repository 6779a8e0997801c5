// The Newick loading thread: its outcome and messages for good, missing,
// empty and broken files, two loaders side by side, and the user's stop.
#include "treewindows/LoadTreeThread.h"
#include "datamodel/TreeList.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Creates or overwrites AName inside ADir and returns its full path. The QFile closes when it goes
// out of scope, so the text is flushed before a loader opens the file. EXPECT_TRUE is used because
// gtest's ASSERT macros need a function that returns void.
QString Write(const QTemporaryDir &ADir, const QString &AName, const QByteArray &AText)
{
    const QString path = ADir.filePath(AName);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(AText);
    return path;
}

// Plain copies of what a load left behind, since the thread and the list that Load uses are gone
// when it returns.
struct TOutcome
{
    bool Success;
    QStringList Messages;
    int Taxa;
};

TOutcome Load(const QString &AFile)
{
    TTreeList list;
    TLoadNewickTreeThread thread;
    thread.SetTreeList(&list);
    thread.FileName = AFile;
    thread.start();
    // Waiting comes before reading the results: until run() has ended, the worker may still be
    // writing to the list and the messages.
    thread.wait();
    // The taxa are asked for only when a tree was loaded, so a failed load reports 0.
    return {thread.IsSuccess(), thread.Messages(), list.NoOfTrees() > 0 ? list.NoOfOTUs() : 0};
}

} // namespace

TEST(LoadNewickTreeThread, OutcomeAndMessagesForEachKindOfFile)
{
    QTemporaryDir dir;
    // A null FirstMessage means that no message at all is expected. The broken text opens three
    // brackets and closes two.
    struct TCase
    {
        const char *Name;
        QByteArray Text;
        bool Success;
        const char *FirstMessage;
        int Taxa;
    } cases[] = {
        {"good.nwk", "((A:1,B:2):1,(C:1,D:1):1);\n", true, nullptr, 4},
        {"empty.nwk", "", false, "Error when loading the newick tree: ", 0},
        {"broken.nwk", "((A,B),(C,D);\n", false, "Failed to load the newick file", 0},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        const TOutcome out = Load(Write(dir, QLatin1String(c.Name), c.Text));
        EXPECT_EQ(out.Success, c.Success);
        EXPECT_EQ(out.Taxa, c.Taxa);
        if (c.FirstMessage) {
            ASSERT_FALSE(out.Messages.isEmpty());
            EXPECT_TRUE(out.Messages.first().startsWith(QLatin1String(c.FirstMessage)))
                << out.Messages.join('|').toStdString();
            // The reader's own reason follows, or is part of, the message.
            EXPECT_GT(out.Messages.join(QString()).size(), int(qstrlen(c.FirstMessage)));
        } else {
            EXPECT_TRUE(out.Messages.isEmpty());
        }
    }
    // Only the path is built here; the file is not created.
    const QString gone = dir.filePath(QStringLiteral("gone.nwk"));
    const TOutcome missing = Load(gone);
    EXPECT_FALSE(missing.Success);
    EXPECT_EQ(missing.Messages,
              QStringList{QStringLiteral("The specified newick file does not exist: ") + gone});
}

TEST(LoadNewickTreeThread, TwoLoadersFillTheirOwnListsAndAStopEndsTheLoad)
{
    QTemporaryDir dir;
    const QString a = Write(dir, QStringLiteral("a.nwk"), "((A,B),C);");
    const QString b = Write(dir, QStringLiteral("b.nwk"), "(((P,Q),R),(S,T));");
    TTreeList listA, listB;
    TLoadNewickTreeThread one, two;
    one.SetTreeList(&listA);
    one.FileName = a;
    two.SetTreeList(&listB);
    two.FileName = b;
    // Both threads are started before either is waited for, so the two loads can overlap.
    one.start();
    two.start();
    one.wait();
    two.wait();
    EXPECT_TRUE(one.IsSuccess());
    EXPECT_TRUE(two.IsSuccess());
    EXPECT_EQ(listA.NoOfOTUs(), 3);
    EXPECT_EQ(listB.NoOfOTUs(), 5);

    // A stop asked before the first progress step ends the load at once.
    QByteArray big = "(";
    // Makes 2000 pairs, t0 to t3999. Each ends in a comma, so the closing x completes the list
    // with 4001 names.
    for (int i = 0; i < 2000; ++i)
        big += "(t" + QByteArray::number(2 * i) + ",t" + QByteArray::number(2 * i + 1) + "),";
    big += "x);";
    TTreeList list;
    TLoadNewickTreeThread stopped;
    stopped.SetTreeList(&list);
    stopped.FileName = Write(dir, QStringLiteral("big.nwk"), big);
    // Stop comes before start, so the result does not depend on timing; the request has to survive
    // the start of the thread.
    stopped.Stop();
    stopped.start();
    stopped.wait();
    EXPECT_FALSE(stopped.IsSuccess());
    EXPECT_EQ(stopped.Messages(), QStringList{QStringLiteral("Loading the tree was stopped.")});
    EXPECT_EQ(list.NoOfTrees(), 0);
}
