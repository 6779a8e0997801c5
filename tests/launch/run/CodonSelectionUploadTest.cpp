/*
 * Exercises sending coding sequences to a codon-selection server, first through the upload
 * functions alone and then through the launcher that adds options, the user's consent, messages
 * and the opening of a result page. An upload writes the Nexus lines to a file, posts it with a
 * genetic code index, turns the answer into a page address and removes the file, whether it
 * succeeds or fails. A local HTTP server plays the other side: the first part of the request path
 * chooses how it behaves, and it logs what it receives. Reading that log also empties it, so each
 * check sees just the requests made since the previous read.
 */
#include "launch/run/CodonSelectionUpload.h"

#include "../../datamodel/SeqDataBuilder.h"
#include "ErrorMessageOf.h"
#include "FixedAnswers.h"
#include "LaunchTestSupport.h"
#include "LocalHttpServer.h"

#include "datamodel/ProcessPack.h"
#include "launch/run/AnalysisLaunchers.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The upload functions take these lines as they are, so the text only has to be recognisable; it
// is not built from any open data.
const QStringList Nexus = {
    "#NEXUS",           "BEGIN TAXA;",      "        DIMENSIONS NTAX=3;", "END;", "MATRIX",
    "      'a' ATGAAA", "      'b' ATGAAG", "      'c' ATGCAA",           ";",    "END;"};

// The bytes the server should receive: a line feed after each line, the last one included. The
// hash in the log is compared with the hash of these bytes, so another line ending would fail the
// test.
QByteArray NexusBytes()
{
    return (Nexus.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8();
}

// Creates a file so that its name is taken. A failed assertion here leaves only this helper, not
// the test that called it.
void Touch(const QString &AFileName)
{
    QFile f(AFileName);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("kept");
}

} // namespace

// The first name has no number, and counting starts at 0 once that name is taken: HyPhyNexus.nex,
// then HyPhyNexus0.nex, then HyPhyNexus1.nex.
TEST(CodonUploadFile, TakesThePlainNameOrTheFirstFreeCounter)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.path() + QLatin1Char('/');
    EXPECT_EQ(CodonUploadFileName(folder), folder + "HyPhyNexus.nex");
    Touch(folder + "HyPhyNexus.nex");
    // The folder is given without its final slash this time, and the result must still hold
    // exactly one between folder and name.
    EXPECT_EQ(CodonUploadFileName(dir.path()), folder + "HyPhyNexus0.nex");
    Touch(folder + "HyPhyNexus0.nex");
    EXPECT_EQ(CodonUploadFileName(folder), folder + "HyPhyNexus1.nex");
    // Choosing a name must not remove or rename the files already there.
    EXPECT_TRUE(QFileInfo::exists(folder + "HyPhyNexus.nex"));
    EXPECT_TRUE(QFileInfo::exists(folder + "HyPhyNexus0.nex"));
}

// Places count from 0. An unknown name also gives 0, so the index alone does not tell it from the
// universal code.
TEST(CodonUploadFile, GeneticCodeIsItsPlaceInTheUploadList)
{
    EXPECT_EQ(UploadGeneticCodeIndex("Universal code"), 0);
    EXPECT_EQ(UploadGeneticCodeIndex("Vertebrate mitochondrial DNA code"), 1);
    EXPECT_EQ(UploadGeneticCodeIndex("Blepharisma Nuclear code"), 11);
    EXPECT_EQ(UploadGeneticCodeIndex("no such code"), 0);
}

// The path in the answer starts with the server's own path, so /slac must appear once in the
// result and not twice.
TEST(CodonResultPage, IsThePathAfterTheMarkerBelowTheServerPage)
{
    const QString server = "http://127.0.0.1:8080/slac";
    EXPECT_EQ(CodonResultAddress(server, R"({"upload_redirect_path":"/slac/5f3a9c01e2"})"),
              "http://127.0.0.1:8080/slac/5f3a9c01e2");
    // Text before the JSON part is accepted, which means the marker is looked for inside the
    // answer. Slashes, hyphens, underscores and dots are allowed in the page path.
    EXPECT_EQ(CodonResultAddress(server, R"(ok {"upload_redirect_path":"/slac/a/b-c_d.1"})"),
              "http://127.0.0.1:8080/slac/a/b-c_d.1");
}

// An answer becomes an address only if it names a plain path below the server page. The table
// covers a missing marker, an empty path, an @ sign, steps up with .., a query, a space and a
// double slash.
TEST(CodonResultPage, AnswersThatNameNoPlainPageAreRefused)
{
    const QString server = "http://127.0.0.1:8080/slac";
    const struct
    {
        const char *Answer;
        // A fragment of the message, since the text around it differs from case to case.
        const char *Reason;
    } cases[] = {
        {"<html>busy</html>", "names no result page"},
        {R"({"upload_redirect_path":""})", "is empty"},
        {R"({"upload_redirect_path":"/slac@evil.example/x"})", "is not a page of"},
        {R"({"upload_redirect_path":"/slac/../../admin"})", "is not a page of"},
        {R"({"upload_redirect_path":"/slac/x?next=http://evil.example"})", "is not a page of"},
        {R"({"upload_redirect_path":"/slac/x y"})", "is not a page of"},
        {R"({"upload_redirect_path":"/slac//evil.example/x"})", "is not a page of"},
    };
    for (const auto &c : cases) {
        // ErrorMessageOf returns the text of the error raised inside the lambda, or "<no error>"
        // when none is raised, so an accepted address would fail both checks below.
        const QString message = ErrorMessageOf([&] { CodonResultAddress(server, c.Answer); });
        EXPECT_TRUE(message.startsWith("The codon-selection server gave no usable answer: "))
            << c.Answer;
        EXPECT_TRUE(message.contains(c.Reason)) << c.Answer << " : " << message.toStdString();
    }
}

// Gives each test its own folder and a chosen upload name, while one server is shared by the whole
// suite. The launcher fixture below derives from this class and inherits both.
class CodonServer : public ::testing::Test
{
protected:
    // Runs once before the first test of a suite. The derived fixture's suite inherits it and so
    // starts a server of its own.
    static void SetUpTestSuite()
    {
        Server = new TLocalHttpServer(QStringLiteral(VEXA_TEST_DATA_DIR "/launch/codon_server.py"));
    }
    static void TearDownTestSuite()
    {
        delete Server;
        // Set to null so that the next suite using this pointer does not begin with one to a
        // deleted server.
        Server = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(Server->Running());
        ASSERT_TRUE(Dir.isValid());
        // Throws away lines logged by an earlier test, because the server outlives the single
        // test.
        Server->RequestLines("");
        // This only picks the name; the file itself is written by the upload. In a new folder the
        // name is HyPhyNexus.nex.
        FileName = CodonUploadFileName(Dir.path());
    }
    // Every line the server logged for the requests since the last call.
    QStringList Logged()
    {
        QStringList lines = Server->RequestLines("");
        // A null QString equals an empty one, so blank lines go too and an empty list means that
        // no request was logged.
        lines.removeAll(QString());
        return lines;
    }
    // Uploads the fixed Nexus lines with genetic code index 3. Only the time limit can differ from
    // the regular upload limits; a test of a silent server passes a short one.
    QString Upload(const QString &AServer, int ATimeoutMs = 20000)
    {
        THttpGetLimits limits = CodonUploadLimits();
        limits.TimeoutMs = ATimeoutMs;
        return UploadCodonSelectionFile(AServer, FileName, Nexus, 3, limits);
    }

    static TLocalHttpServer *Server;
    QTemporaryDir Dir;
    QString FileName;
};

// A static member that is not inline needs this one definition outside the class. It stays null
// until the suite is set up.
TLocalHttpServer *CodonServer::Server = nullptr;

TEST_F(CodonServer, PostsThePathTheCodeAndTheFileAndOpensTheRedirect)
{
    const QString server = Server->Base("ok") + "/slac";
    EXPECT_EQ(Upload(server), server + "/5f3a9c01e2");
    // The server logs a SHA-256 of the file it received, so equal hashes show that the content
    // arrived unchanged.
    const QString sha = QCryptographicHash::hash(NexusBytes(), QCryptographicHash::Sha256).toHex();
    // The file's name goes with it, never the folder it lies in here.
    EXPECT_EQ(Logged(), (QStringList{"POST /ok/slac", "FIELD =HyPhyNexus.nex", "FIELD gencodeid=3",
                                     "FILE files HyPhyNexus.nex " + sha}));
    // The file is removed after a success as well, not just after a failure.
    EXPECT_FALSE(QFileInfo::exists(FileName));
}

// The sequences go only to the server the user agreed to: a redirect to
// another host is refused with a message and nothing is sent there; one to
// another page of the same server is followed.
TEST_F(CodonServer, ARedirectToAnotherHostIsRefused)
{
    const QString message = ErrorMessageOf([&] { Upload(Server->Base("moved") + "/slac"); });
    // The message has to name the host of the redirect, localhost here, while the address agreed
    // to uses 127.0.0.1.
    EXPECT_TRUE(message.contains(QStringLiteral("localhost"))) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("another server than the one agreed to")))
        << message.toStdString();
    // Each upload logs its fields and file too; keeping only the POST lines shows which pages were
    // called and in what order.
    QStringList posts;
    for (const QString &line : Logged())
        if (line.startsWith(QLatin1String("POST ")))
            posts << line;
    EXPECT_EQ(posts, QStringList{"POST /moved/slac"});
    EXPECT_FALSE(QFileInfo::exists(FileName));

    const QString here = Server->Base("movedhere") + "/slac";
    // The page address is expected below the address the caller gave, although the second post
    // went to /ok/slac.
    EXPECT_EQ(Upload(here), Server->Base("movedhere") + "/slac/5f3a9c01e2");
    posts.clear();
    for (const QString &line : Logged())
        if (line.startsWith(QLatin1String("POST ")))
            posts << line;
    // Two POST lines show that the redirect is followed by posting again, not by a plain GET.
    EXPECT_EQ(posts, (QStringList{"POST /movedhere/slac", "POST /ok/slac"}));
}

// The upload file lies in a folder of its own that only this user can enter,
// inside the temporary folder, and goes with it.
TEST(CodonUploadFile, LiesInAFolderOnlyThisUserCanEnter)
{
    QTemporaryDir temp;
    // The folder is expected inside the path named by TEMP, so the variable must be set before the
    // folder is made.
    qputenv("TEMP", temp.path().toLocal8Bit());
    QString folderPath;
    {
        const std::unique_ptr<QTemporaryDir> folder = NewCodonUploadFolder();
        folderPath = folder->path();
        EXPECT_EQ(QFileInfo(folderPath).absolutePath(), QFileInfo(temp.path()).absoluteFilePath());
        // In Qt's permission flags the last two hex digits are the group's and the others' rights.
        // A folder open to its owner alone gives 0x7700, and 0x7700 & 0x0077 is 0.
        EXPECT_EQ(int(QFileInfo(folderPath).permissions()) & 0x0077, 0)
            << "the group and others have no access";
        const QString file = CodonUploadFileName(folderPath);
        EXPECT_EQ(QFileInfo(file).absolutePath(), QFileInfo(folderPath).absoluteFilePath());
        // Declared after the folder, so it is destroyed and closed first. The folder then still
        // holds a file, and its removal has to take the content along.
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    EXPECT_FALSE(QFileInfo::exists(folderPath));
    qunsetenv("TEMP");
}

// The first case fails in sending; the other three get an answer that yields no usable page. The
// same file name serves all rounds, which works because each failure removes the file.
TEST_F(CodonServer, EveryFailureIsReportedAndRemovesTheUploadFile)
{
    const struct
    {
        const char *Case;
        const char *Message;
    } cases[] = {
        {"error", "Could not send data to "},
        {"garbage", "The codon-selection server gave no usable answer: it names no result page."},
        {"elsewhere", "is not a page of"},
        {"climb", "is not a page of"},
    };
    for (const auto &c : cases) {
        const QString message = ErrorMessageOf([&] { Upload(Server->Base(c.Case) + "/slac"); });
        EXPECT_TRUE(message.contains(c.Message)) << c.Case << ": " << message.toStdString();
        EXPECT_FALSE(QFileInfo::exists(FileName)) << c.Case;
        // value(0) gives an empty string when nothing was logged, so the check fails without
        // reading past the end. Reading the log here also empties it for the next case.
        EXPECT_EQ(Logged().value(0), QStringLiteral("POST /") + c.Case + "/slac");
    }
}

// The limit is 300 ms in place of the default 20000, so the test ends soon when no answer comes.
TEST_F(CodonServer, ASilentServerIsGivenUp)
{
    const QString message = ErrorMessageOf([&] { Upload(Server->Base("silent") + "/slac", 300); });
    EXPECT_TRUE(message.startsWith("Could not send data to ")) << message.toStdString();
    EXPECT_FALSE(QFileInfo::exists(FileName));
}

TEST_F(CodonServer, AServerThatIsDownIsReported)
{
    const QString message = ErrorMessageOf([&] { Upload("http://127.0.0.1:1/slac"); });
    EXPECT_TRUE(message.startsWith("Could not send data to http://127.0.0.1:1/slac: "))
        << message.toStdString();
    EXPECT_FALSE(QFileInfo::exists(FileName));
}

// The refused addresses are plain http to another host, ftp even to this computer, a text without
// a scheme and an http address without a host.
TEST_F(CodonServer, SequencesAreSentOnlyOverHttpsOrToThisComputer)
{
    for (const char *address :
         {"http://codon.example/slac", "ftp://127.0.0.1/slac", "slac", "http:///slac"}) {
        const QString message = ErrorMessageOf([&] { Upload(QString::fromLatin1(address)); });
        EXPECT_TRUE(message.startsWith("Sequence data are sent only to an https address"))
            << address << ": " << message.toStdString();
        EXPECT_TRUE(message.contains(QString::fromLatin1(address))) << address;
        EXPECT_FALSE(QFileInfo::exists(FileName)) << address;
    }
    EXPECT_TRUE(Logged().isEmpty());
    for (const char *address : {"https://codon.example/slac", "http://127.0.0.1:8080/slac",
                                "http://localhost/slac", "http://[::1]:80/slac"})
        EXPECT_EQ(ErrorMessageOf([&] { CheckCodonServerAddress(QString::fromLatin1(address)); }),
                  "<no error>")
            << address;
}

// The file is written before the connection is made, so a missing folder must leave the server's
// log empty.
TEST_F(CodonServer, AFileThatCannotBeWrittenIsReportedBeforeAnyPost)
{
    FileName = Dir.path() + "/no/such/folder/HyPhyNexus.nex";
    const QString message = ErrorMessageOf([&] { Upload(Server->Base("ok") + "/slac"); });
    // The message names the missing place.
    EXPECT_EQ(message, "The folder " + Dir.path() + "/no/such/folder does not exist.");
    EXPECT_TRUE(Logged().isEmpty());
}

namespace {

// Coding sequences of n taxa, 4 codons each: the third taxon differs.
std::unique_ptr<TD_InputSeqData> CodingData(int ATaxa, bool AGapEverywhere = false)
{
    TSeqDataBuilder builder(TSeqDataBuilder::Coding);
    const QByteArray seqs[4] = {"ATGAAACCCGGG", "ATGAAGCCCGGG", "ATGCAACCAGGG", "ATGAAACCCGGA"};
    for (int i = 0; i < ATaxa; ++i) {
        QByteArray seq = seqs[i % 4];
        // With four taxa the gaps fall at 0, 3, 6 and 9, one in each of the four codons, so no
        // codon is complete in all taxa.
        if (AGapEverywhere)
            seq[(i * 3) % 12] = '-';
        builder.Taxon(QStringLiteral("taxon %1").arg(i + 1), seq);
    }
    builder.Domain("gene", 0, 11, true);
    return builder.Build();
}

// The launcher with a server of the test's own and a recording result window.
class CodonLauncher : public CodonServer
{
protected:
    void SetUp() override
    {
        // The base set-up comes first because the folder and the server it checks are used below.
        CodonServer::SetUp();
        // Both variables point to the test's folder, so whatever the launcher creates in the
        // temporary folder can be found by FilesLeft.
        qputenv("TMPDIR", Dir.path().toLocal8Bit());
        qputenv("TEMP", Dir.path().toLocal8Bit());
        // Records the address in place of opening a page. The function holds a pointer to this
        // fixture, so TearDown has to put the previous one back before the fixture goes.
        FPreviousOpener =
            SetCodonResultPageOpener([this](const QString &AAddress) { Opened << AAddress; });
        FPreviousServer = CodonSelectionServerAddress();
    }
    void TearDown() override
    {
        SetCodonResultPageOpener(FPreviousOpener);
        SetCodonSelectionServerAddress(FPreviousServer);
        qunsetenv("TEMP");
        qunsetenv("TMPDIR");
    }
    void Launch(const char *ACase)
    {
        SetCodonSelectionServerAddress(Server->Base(ACase) + "/slac");
        ProcessHyPhySelectionCommands(dtdoMLCodonOmega, TProcessPack());
    }
    // Folders are listed too, since an upload folder left behind would otherwise go unnoticed even
    // when it is empty.
    QStringList FilesLeft() const
    {
        return QDir(Dir.path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
    }

    TLaunchTestPrefs Prefs;
    TLaunchMessages Messages;
    // Collects the questions in Asked and replies with Answer. A test that leaves Answer alone
    // gets consent.
    TFixedAnswers Consent;
    QStringList Opened;

private:
    TCodonResultPageOpener FPreviousOpener;
    QString FPreviousServer;
};

} // namespace

TEST_F(CodonLauncher, UploadsTheUsedCodingSequencesAndOpensTheResultPage)
{
    // The data must stay open while the launcher runs, so this object lives to the end of the
    // test.
    const TOpenSeqData data(CodingData(4));
    Launch("ok");
    EXPECT_TRUE(Messages.Shown.isEmpty()) << Messages.Shown.join('\n').toStdString();
    EXPECT_EQ(Opened, QStringList{Server->Base("ok") + "/slac/5f3a9c01e2"});
    const QStringList logged = Logged();
    // An assertion that stops the test, because entries 2 and 3 are read next.
    ASSERT_EQ(logged.size(), 4);
    EXPECT_EQ(logged[2], "FIELD gencodeid=0");
    EXPECT_TRUE(logged[3].startsWith("FILE files HyPhyNexus.nex ")) << logged[3].toStdString();
    EXPECT_TRUE(FilesLeft().isEmpty()) << FilesLeft().join(' ').toStdString();
    // The question must tell the user how many sequences go out, and both the host and the full
    // address they go to.
    ASSERT_EQ(Consent.Asked.size(), 1);
    EXPECT_TRUE(Consent.Asked[0].contains("4 sequences")) << Consent.Asked[0].toStdString();
    EXPECT_TRUE(Consent.Asked[0].contains("127.0.0.1 (" + Server->Base("ok") + "/slac)"))
        << Consent.Asked[0].toStdString();
}

// A refusal is the user's own choice, so it ends without a message, a post or a file.
TEST_F(CodonLauncher, NothingIsSentWithoutTheUsersConsent)
{
    const TOpenSeqData data(CodingData(4));
    Consent.Answer = TQuestionAnswer::No;
    Launch("ok");
    EXPECT_EQ(Consent.Asked.size(), 1);
    EXPECT_TRUE(Messages.Shown.isEmpty()) << Messages.Shown.join('\n').toStdString();
    EXPECT_TRUE(Logged().isEmpty());
    EXPECT_TRUE(Opened.isEmpty());
    EXPECT_TRUE(FilesLeft().isEmpty()) << FilesLeft().join(' ').toStdString();
}

// The data are good, so only the address can be the reason. It is set directly because Launch
// would replace it with the local server's.
TEST_F(CodonLauncher, APlainHttpServerElsewhereIsRefusedBeforeAnyQuestion)
{
    const TOpenSeqData data(CodingData(4));
    SetCodonSelectionServerAddress(QStringLiteral("http://codon.example/slac"));
    ProcessHyPhySelectionCommands(dtdoMLCodonOmega, TProcessPack());
    ASSERT_EQ(Messages.Shown.size(), 1);
    EXPECT_TRUE(Messages.Shown[0].startsWith(
        "Oh no! An error has occurred: Sequence data are sent only to an https address"))
        << Messages.Shown[0].toStdString();
    EXPECT_TRUE(Consent.Asked.isEmpty());
    EXPECT_TRUE(Opened.isEmpty());
    EXPECT_TRUE(FilesLeft().isEmpty());
}

// Each block closes its data before the next opens. The messages of both launches add up in one
// list, which also checks their order.
TEST_F(CodonLauncher, TooLittleDataIsRefusedWithoutAnyPost)
{
    {
        const TOpenSeqData data(CodingData(2));
        Launch("ok");
    }
    {
        // Complete deletion of a gap in every codon leaves nothing.
        Prefs.Gaps = 0;
        const TOpenSeqData data(CodingData(4, true));
        Launch("ok");
    }
    // Two taxa are refused by the options step already, before any data are prepared.
    EXPECT_EQ(Messages.Shown,
              (QStringList{"At least 3 taxa are required for the codon selection analysis",
                           "All Sites were removed, try partial deletion rather than complete."}));
    EXPECT_TRUE(Logged().isEmpty());
    EXPECT_TRUE(Opened.isEmpty());
    EXPECT_TRUE(FilesLeft().isEmpty());
    EXPECT_TRUE(Consent.Asked.isEmpty());
}

TEST_F(CodonLauncher, AFailedPostIsReportedAndLeavesNoFile)
{
    const TOpenSeqData data(CodingData(4));
    for (const char *c : {"error", "garbage"}) {
        // Messages pile up over launches, so the list is emptied to let each round expect exactly
        // one.
        Messages.Shown.clear();
        Launch(c);
        ASSERT_EQ(Messages.Shown.size(), 1) << c;
        EXPECT_TRUE(Messages.Shown[0].startsWith("Oh no! An error has occurred: "))
            << Messages.Shown[0].toStdString();
        EXPECT_TRUE(FilesLeft().isEmpty()) << c;
    }
    EXPECT_TRUE(Opened.isEmpty());
}

TEST_F(CodonLauncher, CancellingTheOptionsEndsQuietly)
{
    const TOpenSeqData data(CodingData(4));
    Prefs.Cancel = true;
    Launch("ok");
    // One showing proves that the options step was reached, so the silence comes from the cancel
    // and not from an earlier stop.
    EXPECT_EQ(Prefs.Shown, 1);
    EXPECT_TRUE(Messages.Shown.isEmpty());
    EXPECT_TRUE(Logged().isEmpty());
}

// The last argument limits the sites: of nine bases only the first six are written, so ATGAAACCC
// becomes ATGAAA. A quote inside a name is doubled, as Nexus requires.
TEST(CodonUploadNexusText, NamesAndSitesOfTheUsedTaxa)
{
    const QStringList lines =
        CodonUploadNexus({"a", "it's"}, {QByteArray("ATGAAACCC"), QByteArray("ATGAAGCCC")}, 6);
    EXPECT_TRUE(lines.contains("        DIMENSIONS NTAX=2;"));
    EXPECT_TRUE(lines.contains("        DIMENSIONS NCHAR=6;"));
    EXPECT_TRUE(lines.contains("      'a' ATGAAA"));
    EXPECT_TRUE(lines.contains("      'it''s' ATGAAG"));
}

// The refusal tested above for the bare upload must also reach the user as one message through the
// launcher, with no page opened and the upload folder gone.
TEST_F(CodonLauncher, ARedirectToAnotherHostEndsWithAMessageAndNoPage)
{
    const TOpenSeqData data(CodingData(4));
    Launch("moved");
    ASSERT_EQ(Messages.Shown.size(), 1);
    EXPECT_TRUE(Messages.Shown[0].contains("another server than the one agreed to"))
        << Messages.Shown[0].toStdString();
    EXPECT_TRUE(Opened.isEmpty());
    EXPECT_TRUE(FilesLeft().isEmpty()) << FilesLeft().join(' ').toStdString();
}
