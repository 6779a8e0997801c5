// The help site and the option pages: unpacked once from the bundle into the
// private folder, again only when a marker file is missing; failures become
// the threads' messages and leave the folders as they were. The help-context
// table and the addresses the help window opens.
#include "app/HelpFiles.h"
#include "app/WebDialogFiles.h"

#include "../foundation/ScopedConfigFolder.h"

#include "TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

QString Local(const char *ARelative)
{
    return GetPrivateFile(QLatin1String(ARelative), false);
}

void Copy(const QString &AFrom, const QString &ATo)
{
    QFile::remove(ATo);
    QDir().mkpath(QFileInfo(ATo).absolutePath());
    ASSERT_TRUE(QFile::copy(AFrom, ATo));
}

// Runs a start-up thread to its end, as the main window does.
template <typename TThread> std::pair<bool, QString> RunThread()
{
    TThread thread;
    thread.Start();
    EXPECT_TRUE(thread.wait(60000));
    return {thread.IsSuccess(), thread.ErrorMessage()};
}

// The help-context table as the help window is asked for it: context -> topic.
QMap<int, QString> ExpectedTopics()
{
    QMap<int, QString> expected;
    QFile f(VEXA_TEST_DATA_DIR "/help/topics_expected.tsv");
    EXPECT_TRUE(f.open(QIODevice::ReadOnly | QIODevice::Text));
    for (const QString &line : QString::fromUtf8(f.readAll()).split('\n')) {
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const QStringList parts = line.split('\t');
        EXPECT_EQ(parts.size(), 2) << line.toStdString();
        if (parts.size() == 2)
            expected.insert(parts[0].toInt(), parts[1]);
    }
    return expected;
}

QString ReadText(const QString &APath)
{
    QFile f(APath);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// The local targets of a page's links and pictures that are not files of the
// site: a link that leaves the site, names the network or names no file.
QStringList LinksOutsideTheSite(const QString &ASite, const QString &APage)
{
    QStringList outside;
    static const QRegularExpression link(QStringLiteral("(?:href|src)=\"([^\"]*)\""));
    const QString folder = QFileInfo(ASite + APage).absolutePath();
    const QString root = QDir(ASite).absolutePath() + '/';
    for (auto m = link.globalMatch(ReadText(ASite + APage)); m.hasNext();) {
        const QString target = m.next().captured(1);
        const QUrl url(target);
        if (target.isEmpty() || !url.scheme().isEmpty() || target.startsWith('/')) {
            outside << target;
            continue;
        }
        const QString file = QDir::cleanPath(folder + '/' + url.path());
        if (url.path().isEmpty() ? target.front() != '#'
                                 : !file.startsWith(root) || !QFileInfo(file).isFile())
            outside << target;
    }
    return outside;
}

} // namespace

TEST(PrivateArchiveFiles, FirstStartUnpacksBothArchivesAndDeletesThem)
{
    ScopedConfigFolder folder;
    EXPECT_EQ(RunThread<TCheckHelpFilesThread>(), std::make_pair(true, QString()));
    EXPECT_EQ(RunThread<TWebDialogFilesThread>(), std::make_pair(true, QString()));
    EXPECT_TRUE(QFileInfo(Local(HelpIndexName)).isFile());
    EXPECT_TRUE(QFileInfo(Local(WebDialogMarkerName)).isFile());
    EXPECT_FALSE(QFileInfo::exists(Local(HelpArchiveName)));
    EXPECT_FALSE(QFileInfo::exists(Local(WebDialogArchiveName)));
    // The archives hold their files at their root.
    EXPECT_TRUE(QFileInfo(Local("Private/Help/vexa_web_help/First_Time_User.htm")).isFile());
    EXPECT_TRUE(
        QFileInfo(Local("Private/OptionsDialogs/vexa_web_dialogs/css/dialogs.css")).isFile());
}

TEST(PrivateArchiveFiles, LaterStartsUnpackOnlyWhenTheMarkerIsMissing)
{
    ScopedConfigFolder folder;
    TWebDialogFilesManager manager;
    ASSERT_TRUE(manager.CheckWebDialogFiles());
    const QString css = Local("Private/OptionsDialogs/vexa_web_dialogs/css/dialogs.css");
    const QByteArray shipped = ReadFileBytes(css);
    WriteFileBytes(css, "edited");

    // Second start: nothing is written out or unpacked.
    EXPECT_TRUE(manager.CheckWebDialogFiles());
    EXPECT_EQ(ReadFileBytes(css), "edited");
    EXPECT_FALSE(QFileInfo::exists(Local(WebDialogArchiveName)));

    // Without its marker the whole archive is unpacked again over the folder.
    WriteFileBytes(Local("Private/OptionsDialogs/vexa_web_dialogs/mine.html"), "mine");
    QFile::remove(Local(WebDialogMarkerName));
    EXPECT_TRUE(manager.CheckWebDialogFiles());
    EXPECT_EQ(ReadFileBytes(css), shipped);
    EXPECT_EQ(ReadFileBytes(Local("Private/OptionsDialogs/vexa_web_dialogs/mine.html")), "mine");
    EXPECT_TRUE(QFileInfo(Local(WebDialogMarkerName)).isFile());
}

TEST(PrivateArchiveFiles, FailuresBecomeTheThreadsMessages)
{
    const QString archives = QStringLiteral(VEXA_TEST_DATA_DIR "/archives/");
    struct Case
    {
        const char *name;
        const char *plantedArchive; // put where the bundle's copy would be written
        QString message;            // start of the help thread's message
        bool blockFolders = false;
    };
    const std::vector<Case> cases = {
        {"damaged archive", "corrupt.zip", "The archive "},
        {"archive climbing out", "dotdot.zip", "The archive "},
        {"private folder unusable", nullptr,
         "Unable to extract necessary file Private\\Help\\vexa_web_help\\index.htm from RES file",
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScopedConfigFolder folder;
        const QString planted = Local(HelpArchiveName);
        if (c.plantedArchive)
            Copy(archives + QLatin1String(c.plantedArchive), planted);
        const QString helpFolder = QFileInfo(Local(HelpIndexName)).absolutePath();
        WriteFileBytes(helpFolder + "/old.htm", "old");
        if (c.blockFolders)
            folder.BlockAllFolders();

        const auto [success, message] = RunThread<TCheckHelpFilesThread>();
        EXPECT_FALSE(success);
        EXPECT_TRUE(message.startsWith(c.message)) << message.toStdString();
        if (c.blockFolders)
            continue;
        // The folder is as it was; the refused archive stays for the next start.
        EXPECT_EQ(
            QDir(helpFolder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
            QStringList{"old.htm"});
        EXPECT_TRUE(QFileInfo::exists(planted));
    }
}

TEST(PrivateArchiveFiles, AnArchiveWithoutTheMarkerFails)
{
    ScopedConfigFolder folder;
    Copy(QStringLiteral(VEXA_TEST_DATA_DIR "/archives/pages.zip"), Local(WebDialogArchiveName));
    EXPECT_EQ(
        RunThread<TWebDialogFilesThread>(),
        std::make_pair(
            false, QString("An unknown error occurred when extracting the VEXA web dialog files")));
    const QString pages = QFileInfo(Local(WebDialogMarkerName)).absolutePath();
    EXPECT_TRUE(QFileInfo(pages + "/sub/page one.htm").isFile());
    EXPECT_FALSE(QFileInfo::exists(Local(WebDialogArchiveName)));
}

TEST(HelpTopics, EveryContextGivesItsTopic)
{
    const QMap<int, QString> expected = ExpectedTopics();
    ASSERT_EQ(expected.size(), 178);
    for (int context = -10; context <= 7000; ++context)
        EXPECT_EQ(MapHelpContextToTopic(context), expected.value(context, "First_Time_User.htm"))
            << context;
    EXPECT_EQ(MapHelpContextToTopic(1999), "First_Time_User.htm");
    EXPECT_EQ(MapHelpContextToTopic(2001), "First_Time_User.htm");
    EXPECT_EQ(MapHelpContextToTopic(4000), "First_Time_User.htm");
    EXPECT_EQ(MapHelpContextToTopic(5015), "First_Time_User.htm");
    EXPECT_EQ(MapHelpContextToTopic(3540), MapHelpContextToTopic(3533));
    EXPECT_EQ(MapHelpContextToTopic(5022), MapHelpContextToTopic(5023));
}

TEST(HelpTopics, EveryTopicIsAPageOfTheHelpSite)
{
    ScopedConfigFolder folder;
    ASSERT_TRUE(THelpFilesManager().CheckHelpFiles());
    const QString site = QFileInfo(Local(HelpIndexName)).absolutePath() + '/';
    for (int context = 0; context <= 7000; ++context) {
        const QString topic = MapHelpContextToTopic(context);
        EXPECT_TRUE(QFileInfo(site + QString(topic).replace("%2F", "/")).isFile())
            << context << " " << topic.toStdString();
    }
}

// Every topic the table names is a page written for it: a title, more than a
// line of text, and links that all reach pages of the site, never the network.
TEST(HelpTopics, EveryTopicPageIsWrittenAndItsLinksStayInTheSite)
{
    ScopedConfigFolder folder;
    ASSERT_TRUE(THelpFilesManager().CheckHelpFiles());
    const QString site = QFileInfo(Local(HelpIndexName)).absolutePath() + '/';
    static const QRegularExpression title(QStringLiteral("<title>\\s*([^<]*\\S)\\s*</title>"));
    static const QRegularExpression tags(QStringLiteral("<[^>]*>"));
    QMap<int, QString> topics = ExpectedTopics();
    topics.insert(-1, QStringLiteral("First_Time_User.htm"));
    for (auto it = topics.cbegin(); it != topics.cend(); ++it) {
        const QString page = QString(it.value()).replace(QLatin1String("%2F"), QLatin1String("/"));
        const std::string where = std::to_string(it.key()) + " " + page.toStdString();
        const QString text = ReadText(site + page);
        ASSERT_FALSE(text.isEmpty()) << where;
        EXPECT_TRUE(title.match(text).hasMatch()) << where;
        EXPECT_FALSE(text.contains(QLatin1String("This page of the VEXA help covers"))) << where;
        const QString body = text.mid(text.indexOf(QLatin1String("<body")));
        EXPECT_GT(QString(body).remove(tags).simplified().size(), 150) << where;
        EXPECT_EQ(LinksOutsideTheSite(site, page), QStringList()) << where;
    }
}

// The entry page lists every topic in its table of contents and links only
// to pages of the site.
TEST(HelpTopics, TheIndexListsEveryTopic)
{
    ScopedConfigFolder folder;
    ASSERT_TRUE(THelpFilesManager().CheckHelpFiles());
    const QString site = QFileInfo(Local(HelpIndexName)).absolutePath() + '/';
    const QString index = ReadText(site + "index.htm");
    EXPECT_TRUE(index.contains(QLatin1String("<title>VEXA Help</title>")));
    static const QRegularExpression heading(QStringLiteral("<summary>([^<]*)</summary>"));
    EXPECT_EQ(heading.match(index).captured(1), QStringLiteral("Getting started"));
    EXPECT_EQ(LinksOutsideTheSite(site, "index.htm"), QStringList());
    for (const QString &topic : ExpectedTopics())
        EXPECT_TRUE(index.contains(
            QStringLiteral("href=\"") +
            QString(topic).replace(QLatin1String("%2F"), QLatin1String("/")) + QLatin1Char('"')))
            << topic.toStdString();
}

TEST(HelpTopics, AddressesOfTheHelpWindow)
{
    ScopedConfigFolder folder;
    EXPECT_EQ(ContextHelpPath("Open_Data.htm"),
              folder.PrivateRoot() + "Private/Help/vexa_web_help/index.htm#t=Open_Data.htm");
    const std::pair<QString, QString> cases[] = {
        {"C:\\Users\\me\\Private\\Help\\vexa_web_help\\index.htm#t=a%2Fb.htm",
         "file:///C:/Users/me/Private/Help/vexa_web_help/index.htm#t=a%2Fb.htm"},
        {"/home/me/.config/help/index.htm", "file:///home/me/.config/help/index.htm"},
        {"relative\\page.htm", "file:///relative/page.htm"},
    };
    for (const auto &[path, address] : cases)
        EXPECT_EQ(HelpPageAddress(path), address) << path.toStdString();
}
