// The coordinate line rule and the data cache that cuts a coordinate file
// into upload chunks.
#include "mutation/MutationDataCache.h"

#include "TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TEST(QueryLineRule, AcceptsAccessionPositionAndOneUpperCaseResidue)
{
    struct TCase
    {
        const char *Line;
        bool Valid;
    } cases[] = {
        {"NP_000252 76 K", true},
        {"np_000252 76 K", true},
        {"NP_000252,76,K", true},
        {"  NP_000252 ,  76\t K  ", true},
        {"NP_000252 76 k", false},   // the residue must be upper case
        {"NP_000252 76 KR", false},  // one residue
        {"NP_000252 76 K X", false}, // four fields
        {"NP_000252 76", false},
        {"NP_000252 7a K", false},
        {"NP_000252 -76 K", false},
        {"NP_000252 76 B", false},   // not one of the twenty amino acids
        {"NP_000252.1 76 K", false}, // versions are not sent
        {"XNP_1 76 K", false},       // the accession starts the field
        {"NM_000546 76 K", false},
        {"", false},
        {"   ", false},
    };
    for (const TCase &c : cases)
        EXPECT_EQ(IsValidQueryLine(QString::fromLatin1(c.Line)), c.Valid) << c.Line;
}

TEST(QueryLineRule, TheEstimateCountsOneChunkPerThousandBytes)
{
    struct TCase
    {
        qint64 Size;
        int Chunks;
    } cases[] = {{37500, 38}, {37000, 37}, {1, 1}, {999, 1}, {1000, 1}, {1001, 2}, {0, 1}, {-1, 1}};
    for (const TCase &c : cases)
        EXPECT_EQ(EstimatedChunkCount(c.Size), c.Chunks) << c.Size;
}

class DataCache : public ::testing::Test
{
protected:
    QString Write(const QString &AName, const QByteArray &AText)
    {
        const QString path = Dir.filePath(AName);
        WriteFileBytes(path, AText);
        return path;
    }
    static QByteArray ValidLines(int ACount, const char *AEnd = "\n")
    {
        QByteArray text;
        for (int i = 0; i < ACount; ++i)
            text += "np_000252 " + QByteArray::number(i + 1) + " K" + AEnd;
        return text;
    }

    // Runs the cache on AFile to its end; AStopAt stops it at that progress call.
    void Run(const QString &AFile, int AStopAt = -1, bool AWithCancelEvent = true)
    {
        TDataCacheThread thread;
        thread.FileName = AFile;
        thread.OnProgress = [&](int APercent) {
            Progress << APercent;
            return Progress.size() != AStopAt;
        };
        thread.OnDone = [&](const QStringList &ALines, bool AIsError) {
            Done = ALines;
            IsError = AIsError;
            ++DoneCalls;
        };
        if (AWithCancelEvent)
            thread.OnCancelled = [&](const QStringList &AFiles) { Cancelled = AFiles; };
        thread.Start();
        ASSERT_TRUE(thread.wait(60000));
        Folder = thread.ChunkFolder();
    }

    QTemporaryDir Dir;
    QList<int> Progress;
    QStringList Done;
    QStringList Cancelled;
    bool IsError = false;
    int DoneCalls = 0;
    QString Folder;
};

TEST_F(DataCache, TwentyFiveHundredLinesMakeThreeChunksOfUpperCasedCrLfLines)
{
    Run(Write("query.txt", ValidLines(2500)));
    ASSERT_EQ(DoneCalls, 1);
    EXPECT_FALSE(IsError);
    ASSERT_EQ(Done.size(), 3);
    const int expected[] = {1000, 1000, 500};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(QFileInfo(Done[i]).fileName(), QStringLiteral("query_%1.txt").arg(i));
        const QByteArray text = ReadFileBytes(Done[i]);
        EXPECT_EQ(text.count("\r\n"), expected[i]) << i;
        EXPECT_EQ(text.count('\n'), expected[i]) << "every line ends in CR LF";
    }
    EXPECT_TRUE(ReadFileBytes(Done[0]).startsWith("NP_000252 1 K\r\nNP_000252 2 K\r\n"));
    EXPECT_TRUE(ReadFileBytes(Done[2]).endsWith("NP_000252 2500 K\r\n"));
    // Progress against a byte estimate, then the final 100.
    ASSERT_FALSE(Progress.isEmpty());
    EXPECT_EQ(Progress.last(), 100);
    // Variant data is readable by the user alone.
    EXPECT_EQ(QFileInfo(Folder).permissions() &
                  (QFile::ReadGroup | QFile::ReadOther | QFile::ExeOther),
              0);
    RemoveChunkFiles(Done);
    EXPECT_FALSE(QFileInfo::exists(Folder));
}

TEST_F(DataCache, ProgressFollowsTheByteEstimateAndACancelHandsOverTheChunks)
{
    // 37,500 bytes: 2500 lines of 15 bytes, estimated at 38 chunks.
    QByteArray text;
    for (int i = 0; i < 2500; ++i)
        text += QStringLiteral("NP_001 %1 K\n").arg(i % 100000, 5, 10, QLatin1Char('0')).toLatin1();
    ASSERT_EQ(text.size(), 37500);
    Run(Write("big.txt", text), 1);
    ASSERT_EQ(Progress.size(), 1);
    EXPECT_EQ(Progress[0], 2);
    EXPECT_EQ(DoneCalls, 0);
    ASSERT_EQ(Cancelled.size(), 1);
    EXPECT_TRUE(QFile::exists(Cancelled[0])) << "left to the cancel event";
    RemoveChunkFiles(Cancelled);

    // Without a cancel event the cache removes its own chunks.
    Progress.clear();
    Cancelled.clear();
    Run(Write("big2.txt", text), 1, false);
    EXPECT_TRUE(Cancelled.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(Folder));
}

TEST_F(DataCache, AFileOfAThousandLinesOrFewerReportsOnlyTheEnd)
{
    for (int lines : {1, 1000}) {
        Progress.clear();
        Run(Write(QStringLiteral("small%1.txt").arg(lines), ValidLines(lines, "\r\n")));
        EXPECT_EQ(Progress, QList<int>{100}) << lines;
        ASSERT_EQ(Done.size(), 1) << lines;
        EXPECT_EQ(ReadFileBytes(Done[0]).count("\r\n"), lines);
        RemoveChunkFiles(Done);
    }
}

TEST_F(DataCache, BadLinesAreReportedByNumberAndTheChunksDeleted)
{
    QByteArray text = ValidLines(3);
    text += "NP_000252 76 k\n\nNP_000252 76 K X\n";
    text += ValidLines(2);
    Run(Write("bad.txt", text));
    EXPECT_TRUE(IsError);
    EXPECT_EQ(Done, (QStringList{"4=NP_000252 76 k", "5=", "6=NP_000252 76 K X"}));
    EXPECT_FALSE(QFileInfo::exists(Folder));

    // 60 bad lines in the first chunk are all reported; the check ends after it.
    QByteArray many;
    for (int i = 0; i < 1000; ++i)
        many += i < 60 ? "bad line " + QByteArray::number(i + 1) + "\n" : QByteArray("NP_1 1 A\n");
    for (int i = 0; i < 40; ++i)
        many += "never read\n";
    Run(Write("many.txt", many));
    EXPECT_TRUE(IsError);
    ASSERT_EQ(Done.size(), 60);
    EXPECT_EQ(Done[0], "1=bad line 1");
    EXPECT_TRUE(Done.filter("never read").isEmpty());

    Run(Write("empty.txt", QByteArray()));
    EXPECT_TRUE(IsError);
    EXPECT_EQ(Done, QStringList{"1="});
}

TEST_F(DataCache, AFileThatCannotBeReadIsAnError)
{
    Run(Dir.filePath("missing.txt"));
    EXPECT_TRUE(IsError);
    ASSERT_EQ(Done.size(), 2);
    EXPECT_EQ(Done[0], "Error");
    EXPECT_TRUE(Done[1].contains("missing.txt")) << Done[1].toStdString();
    EXPECT_FALSE(QFileInfo::exists(Folder));
}

} // namespace
