#include "app/RecentlyUsedFilesList.h"
#include "datafiles/AlignmentSessionFile.h"
#include "datamodel/DistDataExplorerState.h"
#include "datamodel/InputDistData.h"
#include "datamodel/OtuInfo.h"
#include "datamodel/TreeList.h"
#include "foundation/ErrorMessages.h"
#include "foundation/PrivateFolder.h"

#include "ErrorMessageOf.h"
#include "FullDisk.h"
#include "TestFiles.h"
#include "UnreplaceableTargets.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace {

// Each writer saves something bigger than the full-disk limit to the file
// it is given; false (or a raised error) means it reported the failure.
using TWriter = std::function<bool(const QString &)>;

QString LongResidues()
{
    return QString(200, QLatin1Char('A')) + QString(200, QLatin1Char('C'));
}

const QString NoError = QStringLiteral("<no error>");

bool RaisesNothing(const std::function<void()> &AWrite)
{
    return ErrorMessageOf(AWrite) == NoError;
}

const std::pair<const char *, TWriter> Writers[] = {
    {"trees as Newick",
     [](const QString &F) {
         QString newick;
         for (int i = 0; i < 300; ++i)
             newick += QStringLiteral("(alpha:0.125,beta:0.25,(gamma:0.5,delta:1.0):0.75);\n");
         TTreeList list;
         if (!list.ImportFromNewick(newick, nullptr, false))
             throw EVexaError(list.NewickImportError());
         return list.ExportToNewickFile(F, true, false, 0, 0);
     }},
    {"alignment session",
     [](const QString &F) {
         TAlignmentSession session;
         for (int i = 0; i < 20; ++i)
             session.Grid.Sequences.push_back({QStringLiteral("S%1").arg(i + 1), QString(),
                                               QString(), LongResidues(), 0, QString()});
         return RaisesNothing([&] { WriteAlignmentSessionFile(F, session); });
     }},
    {"distance session",
     [](const QString &F) {
         TVS_DistDataExplorer state;
         TD_InputDistdata data(&state);
         data.OtuInfos = std::make_unique<TAllOtuInfo>();
         const int n = 40;
         data.OtuInfos->SetNoOfOtus(n);
         for (int i = 0; i < n; ++i) {
             auto otu = std::make_unique<TOtuInfo>();
             otu->Id = i;
             otu->Name = QStringLiteral("taxon%1").arg(i);
             otu->IsUsed = true;
             data.OtuInfos->SetOtu(i, std::move(otu));
             double *row = data.OtuInfos->AllocateDistRow(i);
             for (int j = 0; j < n; ++j)
                 row[j] = i == j ? 0 : 0.5;
         }
         data.Initialize();
         return RaisesNothing([&] { data.SaveSession(F); });
     }},
    {"recently used files",
     [](const QString &F) {
         TRecentlyUsedFilesList list(nullptr, F);
         for (int i = 0; i < TRecentlyUsedFilesList::DefaultMaxCount; ++i)
             list.Add(QStringLiteral("/data/%1/").arg(i) + QString(300, QLatin1Char('x')));
         list.SaveToFile();
         return true; // it keeps quiet about a failure; only the old list matters
     }},
    {"program resource",
     [](const QString &F) {
         return RaisesNothing([&] { SaveResourceToFile("Private/prototyper/nuc.vex", F); });
     }},
};

// A character device like /dev/full, made in a scratch folder so that no
// node under /dev is ever at stake; empty where nodes cannot be made.
QString FullDeviceIn(const QTemporaryDir &ADir)
{
    const QString node = ADir.filePath(QStringLiteral("full"));
    if (::mknod(QFile::encodeName(node).constData(), S_IFCHR | 0666, makedev(1, 7)) != 0)
        return QString();
    return node;
}

bool IsCharDevice(const QString &APath)
{
    struct stat st;
    return ::stat(QFile::encodeName(APath).constData(), &st) == 0 && S_ISCHR(st.st_mode);
}

} // namespace

// A write that fails part way is no success and leaves the old file whole;
// a device target is written to, never replaced by a file.
TEST(FileWriters, AFailedWriteKeepsTheOldFileAndADeviceStaysADevice)
{
    for (const auto &[name, write] : Writers) {
        SCOPED_TRACE(name);
        {
            bool saved = true;
            if (WriteOverAFileOnFullDisk([&](const QString &F) { saved = write(F); }) != NoError)
                saved = false;
            if (QString(name) != QLatin1String("recently used files"))
                EXPECT_FALSE(saved);
        }
        QTemporaryDir dir;
        const QString device = FullDeviceIn(dir);
        if (device.isEmpty())
            continue;
        bool saved = true;
        const QString message = ErrorMessageOf([&] { saved = write(device); });
        if (message != NoError)
            saved = false;
        if (QString(name) != QLatin1String("recently used files")) {
            EXPECT_FALSE(saved);
            if (message != NoError)
                EXPECT_TRUE(message.contains(QLatin1String("the disk is full")))
                    << message.toStdString();
        }
        EXPECT_TRUE(IsCharDevice(device)) << "the device was replaced by a file";
    }
}

// A loop of links and a named pipe are refused by every writer: none replaces
// a link of the loop, none waits on the pipe or writes into it.
TEST(FileWriters, ALinkLoopOrANamedPipeIsRefused)
{
    TUnreplaceableTargets targets;
    ASSERT_TRUE(targets.Made());
    const QStringList before = targets.Entries();
    for (const auto &[name, write] : Writers)
        for (const QString &target : {targets.Loop.first(), targets.Pipe}) {
            SCOPED_TRACE(std::string(name) + " to " + target.toStdString());
            // The list reads its own file before it writes it, and keeps
            // quiet about a failure: only the loop concerns it.
            const bool list = QString(name) == QLatin1String("recently used files");
            if (list && target == targets.Pipe)
                continue;
            bool saved = true;
            const QString message = ErrorMessageOf([&] { saved = write(target); });
            if (list)
                continue;
            if (message == NoError)
                EXPECT_FALSE(saved);
            else
                EXPECT_TRUE(message.contains(target)) << message.toStdString();
        }
    EXPECT_EQ(targets.Entries(), before);
    EXPECT_TRUE(targets.LoopIsWhole());
    EXPECT_TRUE(targets.PipeIsEmpty()) << "something was written into the pipe";
}
