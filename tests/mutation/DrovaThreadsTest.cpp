// The service client against a stand-in service on 127.0.0.1
// (tests/data/mutation/service.py): searches, uploads in queue order, cancels,
// error replies, failing, slow, silent and huge replies.
#include "mutation/DrovaThreads.h"

#include "ErrorMessageOf.h"
#include "LocalHttpServer.h"
#include "MutationTestSupport.h"
#include "RecordingMessageSink.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMutexLocker>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

namespace {

TEST(GeneSearchRequest, TermsChooseTheirKindAndKey)
{
    const QString base = QStringLiteral("https://md.example/");
    struct TCase
    {
        const char *Term;
        TSearchKind Kind;
        const char *Query;
    } cases[] = {
        {"  rs12345 \t", TSearchKind::RsId, "rsid=12345"},
        {"nm_000546", TSearchKind::MrnaAccession, "nmid=NM_000546"},
        {"NM_000546.5", TSearchKind::MrnaAccession, "nmid=NM_000546.5"},
        {"np_000537", TSearchKind::PeptideAccession, "npid=NP_000537"},
        {"tp53 dna", TSearchKind::GeneOrFunction, "geneorfunc=TP53%20DNA"},
        // An accession must be the whole term, or the rest of the term would be lost.
        {"XRS12", TSearchKind::GeneOrFunction, "geneorfunc=XRS12"},
        {"BRCA1 NM_007294", TSearchKind::GeneOrFunction, "geneorfunc=BRCA1%20NM_007294"},
        {"a&b=c", TSearchKind::GeneOrFunction, "geneorfunc=A%26B%3DC"},
    };
    for (const TCase &c : cases) {
        const TGeneSearchRequest r = BuildSearchUrl(QString::fromLatin1(c.Term), base);
        EXPECT_EQ(r.Kind, c.Kind) << c.Term;
        EXPECT_EQ(r.Url, "https://md.example/Vexa-MD/searchForSeq.php?" + QLatin1String(c.Query))
            << c.Term;
    }
    EXPECT_EQ(ErrorMessageOf([&] { BuildSearchUrl("abc", base); }),
              "Search term must have at least 4 characters");
    EXPECT_EQ(ErrorMessageOf([&] { BuildSearchUrl("", base); }),
              "Please enter a valid search term");
    EXPECT_EQ(ErrorMessageOf([&] { BuildSearchUrl(" \n ", base); }),
              "Please enter a valid search term");
    EXPECT_EQ(BuildSearchUrl("tp53 dna", "http://md.example").Url,
              "http://md.example/Vexa-MD/searchForSeq.php?geneorfunc=TP53%20DNA");
}

TEST(GeneSearchRequest, AccessionsNeverBecomePathsOrAddressesUnchecked)
{
    EXPECT_EQ(AlignmentDownloadUrl("NM_000546", "https://md.example/"),
              "https://md.example/Vexa-MD/46SpeciesAlignments/NM_000546.vex");
    EXPECT_EQ(AlignmentDownloadPath("NM_000546.5", "/own"), "/own/NM_000546.5.vex");
    EXPECT_THROW(AlignmentDownloadPath("NM_000546", QString()), EVexaError);
    for (const char *bad : {"../../etc/passwd", "NM_1/../x", "NM_", "nm_000546", "NM_12 ",
                            "NM_12?x=1", "NM_000546\n", "NM_000546\r\n", "NM_000546\n.vex"}) {
        EXPECT_THROW(AlignmentDownloadPath(QString::fromLatin1(bad), "/own"), EVexaError) << bad;
        EXPECT_THROW(GeneLookupUrl(QString::fromLatin1(bad), "https://md.example/"), EVexaError)
            << bad;
    }
}

TEST(DrovaServiceAddress, ASettingIsTakenOnlyAsAWebAddress)
{
    const QString file = QStringLiteral("/home/u/Settings.ini");
    const QString where = QStringLiteral(
        "the line DrovaServiceBase=http://<server>/ in the section [services] of the "
        "settings file /home/u/Settings.ini, then try again.");
    const QString missing =
        QStringLiteral("The address of the mutation database service is not set. Please put ") +
        where;
    const auto invalid = [&](const char *AText) {
        return QStringLiteral("The address of the mutation database service, \"%1\", is not a web "
                              "address such as "
                              "http://server/. Please correct ")
                   .arg(QLatin1String(AText)) +
               where;
    };
    struct TCase
    {
        const char *Setting;
        QString Expected; // the address, or the message
    } cases[] = {
        {"http://127.0.0.1:8080/md", "http://127.0.0.1:8080/md/"},
        {" https://md.example/ ", "https://md.example/"},
        {"", missing},
        {" \t", missing},
        {"md.example", invalid("md.example")},
        {"ftp://md.example/", invalid("ftp://md.example/")},
        {"file:///etc/", invalid("file:///etc/")},
        {"http://", invalid("http://")},
        {"http://127.0.0.1:/md", invalid("http://127.0.0.1:/md")},
        {"http://[::1]/md", "http://[::1]/md/"},
        {"http://md example/", invalid("http://md example/")},
        {"http://md.example/?q=1", invalid("http://md.example/?q=1")},
        {"http://md.example/#top", invalid("http://md.example/#top")},
        {"http://user:secret@md.example/", invalid("http://user:secret@md.example/")},
    };
    for (const TCase &c : cases) {
        QString got;
        try {
            got = CheckedServiceBase(QString::fromLatin1(c.Setting), file);
        } catch (const EVexaError &e) {
            got = e.message();
        }
        EXPECT_EQ(got, c.Expected) << c.Setting;
    }
}

TEST(DrovaServiceAddress, IsReadFromTheSettingsFileAtEachUse)
{
    UseDrovaService(QString());
    const QString message = ErrorMessageOf([] { DrovaServiceBase(); });
    EXPECT_TRUE(message.startsWith("The address of the mutation database service is not set."))
        << message.toStdString();
    EXPECT_TRUE(message.contains(QDir::toNativeSeparators(DrovaSettingsFile())))
        << message.toStdString();
    EXPECT_EQ(ErrorMessageOf([] { BuildSearchUrl("tp53"); }), message);
    EXPECT_EQ(ErrorMessageOf([] { QueryGeneByNmid("NM_000546"); }), message);

    UseDrovaService(QStringLiteral("http://127.0.0.1:9/md"));
    EXPECT_EQ(DrovaServiceBase(), "http://127.0.0.1:9/md/");
    EXPECT_EQ(BuildSearchUrl("tp53").Url,
              "http://127.0.0.1:9/md/Vexa-MD/searchForSeq.php?geneorfunc=TP53");
    UseDrovaService(QStringLiteral("http://127.0.0.1:10/"));
    EXPECT_EQ(DrovaServiceBase(), "http://127.0.0.1:10/");
    // The store of the yes/no choices keeps its own sections as they were.
    TVexaIniFile settings(DrovaSettingsFile(), false);
    EXPECT_TRUE(settings.SectionExists("settings"));
    EXPECT_TRUE(settings.SectionExists("checked"));
}

class DatabaseService : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        Server = new TLocalHttpServer(QStringLiteral(VEXA_TEST_DATA_DIR "/mutation/service.py"));
    }
    static void TearDownTestSuite()
    {
        delete Server;
        Server = nullptr;
    }
    void SetUp() override
    {
        if (!Server->Running())
            GTEST_SKIP() << "python3 could not start the stand-in service";
        Server->RequestLines("GET ");
    }
    static QString Base(const char *ACase) { return Server->Base(ACase) + QLatin1Char('/'); }

    struct TErrors
    {
        QMutex Lock;
        QStringList Messages;
        TDrovaErrorHandler Handler()
        {
            return [this](const QString &AMessage, QThread *) {
                QMutexLocker lock(&Lock);
                Messages << AMessage;
            };
        }
    };

    // Runs a search thread on AUrl to its end.
    QStringList Search(const QString &AUrl, int ATimeoutMs = 20000)
    {
        TGeneSearchThread thread(Shared);
        thread.Url = AUrl;
        thread.Limits.TimeoutMs = ATimeoutMs;
        thread.OnError = Errors.Handler();
        thread.Start();
        EXPECT_TRUE(thread.wait(30000));
        return Errors.Messages;
    }

    QStringList ChunkFiles(int ACount)
    {
        QStringList files;
        for (int i = 0; i < ACount; ++i) {
            const QString name = Chunks.filePath(QStringLiteral("chunk%1.txt").arg(i));
            QFile file(name);
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(
                QStringLiteral("chunk%1 17 7579472 C G\r\n17 7579473 A T\r\n").arg(i).toUtf8());
            files << name;
        }
        return files;
    }

    static TLocalHttpServer *Server;
    TDrovaShared Shared;
    TErrors Errors;
    QTemporaryDir Chunks;
};

TLocalHttpServer *DatabaseService::Server = nullptr;

TEST_F(DatabaseService, GeneSearchQueuesItsResult)
{
    Shared.StartGeneSearch();
    EXPECT_TRUE(Search(BuildSearchUrl("tp53", Base("search")).Url).isEmpty());
    EXPECT_EQ(Server->RequestLines("GET "),
              QStringList{"/search/Vexa-MD/searchForSeq.php?geneorfunc=TP53"});
    auto result = Shared.TakeGeneResult();
    ASSERT_TRUE(result);
    ASSERT_EQ(result->numResults(), 2);
    EXPECT_EQ(result->Items(1)->Product, "breast & ovarian cancer");
    EXPECT_FALSE(Shared.TakeGeneResult());
}

TEST_F(DatabaseService, GeneSearchFailuresAreReported)
{
    struct TCase
    {
        const char *Case;
        const char *Message;
    } cases[] = {
        {"empty", "The server did not return a result"},
        {"notxml", "The gene search reply is not valid XML"},
        {"missing", "Could not download"},
        {"huge", "Could not download"},
    };
    for (const TCase &c : cases) {
        Errors.Messages.clear();
        Shared.StartGeneSearch();
        const QStringList messages = Search(Base(c.Case) + "Vexa-MD/searchForSeq.php?nmid=NM_1");
        ASSERT_EQ(messages.size(), 1) << c.Case;
        EXPECT_TRUE(messages[0].startsWith(QLatin1String(c.Message))) << messages[0].toStdString();
        EXPECT_FALSE(Shared.TakeGeneResult()) << c.Case;
    }
}

TEST_F(DatabaseService, ASilentServiceIsGivenUpAndALateResultDropped)
{
    Shared.StartGeneSearch();
    QElapsedTimer clock;
    clock.start();
    const QStringList messages =
        Search(Base("silent") + "Vexa-MD/searchForSeq.php?nmid=NM_1", 1000);
    EXPECT_LT(clock.elapsed(), 15000);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains("no reply within 1000 ms")) << messages[0].toStdString();

    // The window's time-out cancels the search while the slow reply is on its way.
    Errors.Messages.clear();
    Shared.StartGeneSearch();
    TGeneSearchThread thread(Shared);
    thread.Url = Base("slow") + "Vexa-MD/searchForSeq.php?nmid=NM_1";
    thread.OnError = Errors.Handler();
    thread.Start();
    QThread::msleep(300);
    Shared.CancelGeneSearch();
    ASSERT_TRUE(thread.wait(30000));
    EXPECT_FALSE(Shared.TakeGeneResult());
    EXPECT_TRUE(Errors.Messages.isEmpty()) << "a cancelled search reports nothing";
}

TEST_F(DatabaseService, UploadsRunInQueueOrderAndRemoveTheirChunks)
{
    const QStringList files = ChunkFiles(3);
    Shared.StartUploads(files);
    TDrovaThread worker(Shared);
    worker.BaseAddress = Base("predict");
    worker.OnError = Errors.Handler();
    worker.Start();
    ASSERT_TRUE(worker.wait(30000));
    EXPECT_TRUE(Errors.Messages.isEmpty()) << Errors.Messages.join('\n').toStdString();
    const QStringList posts = Server->RequestLines("POST ");
    ASSERT_EQ(posts.size(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(
            posts[i],
            QStringLiteral("/predict/Vexa-MD/uploader.php 39 application/x-www-form-urlencoded "
                           "chunk%1 17 7579472 C G")
                .arg(i));
    const QList<QStringList> responses = Shared.TakeResponses();
    ASSERT_EQ(responses.size(), 3);
    for (QStringList response : responses) {
        ASSERT_EQ(response.size(), 2);
        EXPECT_TRUE(CheckPredictionReply(response));
        EXPECT_EQ(
            TMutationDiagnosis(ParseReplyFields(SplitReplyLine(response[1]))).ChromosomePosition,
            7579473);
    }
    for (const QString &file : files)
        EXPECT_FALSE(QFile::exists(file));
}

TEST_F(DatabaseService, ACancelLetsTheRunningUploadFinishAndStopsBeforeTheNext)
{
    const QStringList files = ChunkFiles(3);
    Shared.StartUploads(files);
    TDrovaThread worker(Shared);
    worker.BaseAddress = Base("slowpredict");
    worker.Start();
    QStringList posts;
    for (int i = 0; i < 200 && posts.size() < 2; ++i)
        posts += Server->RequestLines("POST ");
    ASSERT_EQ(posts.size(), 2) << "the second upload is on its way";
    Shared.CancelUploads();
    ASSERT_TRUE(worker.wait(30000));
    EXPECT_EQ(Shared.TakeResponses().size(), 2);
    EXPECT_FALSE(QFile::exists(files[1]));
    EXPECT_TRUE(QFile::exists(files[2])) << "left for the window's clean-up";
    EXPECT_TRUE(Server->RequestLines("POST ").isEmpty());
}

TEST_F(DatabaseService, FailedUploadsAreReportedAndTheNextChunkStillGoes)
{
    QStringList files = ChunkFiles(2);
    files.insert(1, Chunks.filePath("gone.txt"));
    Shared.StartUploads(files);
    TDrovaThread failing(Shared);
    failing.BaseAddress = Base("fail");
    failing.OnError = Errors.Handler();
    failing.Start();
    ASSERT_TRUE(failing.wait(30000));
    ASSERT_EQ(Errors.Messages.size(), 3);
    EXPECT_TRUE(Errors.Messages[0].startsWith("Could not send data to "))
        << Errors.Messages[0].toStdString();
    EXPECT_EQ(Errors.Messages[1], "Cache file missing: " + Chunks.filePath("gone.txt"));
    EXPECT_TRUE(Shared.TakeResponses().isEmpty());
    for (const QString &file : files)
        EXPECT_FALSE(QFile::exists(file));

    // A reply that is an error message is queued like any other; the check refuses it.
    Shared.StartUploads(ChunkFiles(1));
    TDrovaThread refused(Shared);
    refused.BaseAddress = Base("error");
    refused.Start();
    ASSERT_TRUE(refused.wait(30000));
    QList<QStringList> responses = Shared.TakeResponses();
    ASSERT_EQ(responses.size(), 1);
    EXPECT_FALSE(CheckPredictionReply(responses[0]));
    EXPECT_EQ(responses[0][0],
              "Oops! The Vexa-MD server returned an error message instead of results: "
              "INVALID COORDINATES IN LINE 3\"");
}

TEST_F(DatabaseService, GeneLookupAndAlignmentDownload)
{
    THttpGetLimits limits;
    limits.TimeoutMs = 5000;
    const auto found = QueryGeneByNmid("NM_000546", Base("search"), limits);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->Items(0)->GeneName, "TP53");
    EXPECT_EQ(Server->RequestLines("GET "),
              QStringList{"/search/Vexa-MD/searchForSeq.php?nmid=NM_000546"});
    EXPECT_FALSE(QueryGeneByNmid("NM_000546", Base("empty"), limits));
    EXPECT_THROW(QueryGeneByNmid("NM_000546", Base("notxml"), limits), EVexaError);

    QTemporaryDir dir;
    const QString path = dir.filePath("NM_000546.vex");
    EXPECT_TRUE(DownloadFile(AlignmentDownloadUrl("NM_000546", Base("alignment")), path));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().startsWith("#vexa"));

    RecordingMessageSink boxes;
    EXPECT_FALSE(DownloadFile(AlignmentDownloadUrl("NM_000546", Base("missing")),
                              dir.filePath("other.vex")));
    ASSERT_EQ(boxes.shown.size(), 1);
    EXPECT_TRUE(boxes.shown[0].startsWith(
        "Oh no! An error occurred when downloading the alignment file: "));
    EXPECT_FALSE(QFile::exists(dir.filePath("other.vex")));

    // A reply that comes too late fails with the deadline; a cancelled
    // download ends without a message. Neither leaves a file.
    boxes.shown.clear();
    EXPECT_FALSE(DownloadFile(AlignmentDownloadUrl("NM_000546", Base("slow")),
                              dir.filePath("late.vex"), {}, 1000));
    ASSERT_EQ(boxes.shown.size(), 1);
    EXPECT_TRUE(boxes.shown[0].contains("no complete reply within 1000 ms"))
        << boxes.shown[0].toStdString();
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(DownloadFile(AlignmentDownloadUrl("NM_000546", Base("silent")),
                              dir.filePath("stopped.vex"), [&] { return clock.elapsed() > 200; }));
    EXPECT_EQ(boxes.shown.size(), 1);
    EXPECT_FALSE(QFile::exists(dir.filePath("late.vex")));
    EXPECT_FALSE(QFile::exists(dir.filePath("stopped.vex")));
}

} // namespace
