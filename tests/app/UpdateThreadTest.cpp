// The update check against a python3 HTTP server on 127.0.0.1 serving canned
// replies (tests/data/updatecheck/canned_server.py): the question as Python's
// urllib.parse.quote encodes it, replies with wrong types, missing members,
// garbage, huge bodies, slow and silent servers, the opt-out file and the
// ignore list.
#include "app/UpdateThread.h"
#include "app/ui/UpdatesDlg.h"

#include "../foundation/ScopedConfigFolder.h"
#include "LocalHttpServer.h"
#include "foundation/VexaCustomIniFile.h"
#include "foundation/WebText.h"

#include <QElapsedTimer>
#include <QFile>

#include <gtest/gtest.h>

namespace {

// The canned server, started for the test suite and stopped after it.
class CannedUpdateServer : public TLocalHttpServer
{
public:
    CannedUpdateServer()
        : TLocalHttpServer(QStringLiteral(VEXA_TEST_DATA_DIR "/updatecheck/canned_server.py"))
    {
    }
    // The paths asked for since the last call.
    QStringList Requests() { return RequestLines("GET "); }
};

// Holds a finished check and how long it took. The thread object stays owned here after it has
// ended, because the tests read the results from its fields. The unique_ptr makes a run movable
// but not copyable.
struct TUpdateRun
{
    std::unique_ptr<TUpdateThread> Thread;
    // Wall-clock time from just before Start() until wait() returned.
    qint64 Milliseconds = 0;
};

// All tests of the suite share one server process, while GoogleTest builds a new fixture object,
// and with it a new Folder, for each test. What the server remembers therefore carries over
// between tests and has to be cleared in SetUp.
class UpdateCheck : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { Server = new CannedUpdateServer; }
    static void TearDownTestSuite()
    {
        delete Server;
        Server = nullptr;
    }
    void SetUp() override
    {
        // GTEST_SKIP returns from SetUp at once and the test body is not run, so a machine where
        // the server cannot start reports skips instead of failures.
        if (!Server->Running())
            GTEST_SKIP() << "the canned update server did not start";
        // The result is dropped on purpose: reading empties the list, so requests left by an
        // earlier test cannot turn up in this test's comparison.
        Server->Requests();
    }

    // Runs one check to its end and hands it back. ACase becomes the first part of the request
    // path, as in "/good/index.php/check_update/...", and so picks the canned reply. The thread
    // has finished by the time the caller reads its fields, so they need no locking.
    TUpdateRun Run(const char *ACase, int ATimeoutMs = 2000)
    {
        TUpdateRun run;
        run.Thread = std::make_unique<TUpdateThread>();
        // Every setting goes in before Start(), since afterwards the running thread may be reading
        // them.
        run.Thread->BaseAddress = Server->Base(ACase);
        run.Thread->SendInstallationGuid = true;
        run.Thread->Limits.TimeoutMs = ATimeoutMs;
        // Stays the same whatever ATimeoutMs is, and above the 1000 and 2000 used by the callers.
        run.Thread->Limits.DeadlineMs = 4000;
        QElapsedTimer clock;
        clock.start();
        run.Thread->Start();
        // The 20 seconds only guard against a thread that hangs. This is EXPECT and not ASSERT
        // because ASSERT returns without a value, which a function returning TUpdateRun does not
        // allow.
        EXPECT_TRUE(run.Thread->wait(20000));
        run.Milliseconds = clock.elapsed();
        return run;
    }
    QString OptOutFile() const { return GetPrivateFile(UpdateOptOutFileName, true); }

    static CannedUpdateServer *Server;
    ScopedConfigFolder Folder;
};

CannedUpdateServer *UpdateCheck::Server = nullptr;

// The tables below fill this by position, so the order of the members matters: a new int in the
// middle would shift the numbers after it without a compile error. A number the reply did not
// supply is expected as -1, a text as empty.
struct TExpectedFields
{
    bool parsed;
    int major, minor, release, build, versionId;
    bool hasUpdate, hasNewVersion;
    QString message, url, releaseType;
};

// Uses EXPECT throughout, so one run reports every field that differs. It also demands that the
// build is not ignored, so it does not suit the opt-out and ignore-list tests.
void ExpectFields(const TUpdateThread &T, const TExpectedFields &E)
{
    EXPECT_EQ(T.ReplyParsed, E.parsed);
    EXPECT_EQ(T.Major, E.major);
    EXPECT_EQ(T.Minor, E.minor);
    EXPECT_EQ(T.Release, E.release);
    EXPECT_EQ(T.BuildCode, E.build);
    EXPECT_EQ(T.VersionId, E.versionId);
    EXPECT_EQ(T.HasUpdate, E.hasUpdate);
    EXPECT_EQ(T.HasNewVersion, E.hasNewVersion);
    EXPECT_EQ(T.Message, E.message);
    EXPECT_EQ(T.Url, E.url);
    EXPECT_EQ(T.ReleaseType, E.releaseType);
    EXPECT_FALSE(T.Ignored);
}

const QString GoodUrl = "https://downloads.vexa.example/vexa-10.1.2.tar.gz";

} // namespace

TEST(UpdateRequest, EncodesAsPythonsQuote)
{
    QFile f(VEXA_TEST_DATA_DIR "/updatecheck/encoded_expected.tsv");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = f.readAll().split('\n');
    ASSERT_GE(lines.size(), 3);
    // The first text is the question for this GUID.
    const QString guid = "0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0";
    // The first column is the question in hex, so its bytes cannot collide with the tabs and
    // newlines that split the file. The second column is the same question percent-encoded.
    const QByteArray question = QByteArray::fromHex(lines[1].split('\t')[0]);
    EXPECT_EQ(UpdateCheckRequestText(guid), QString::fromUtf8(question));
    EXPECT_EQ(UpdateCheckUrl("https://updates.example/", guid),
              "https://updates.example/index.php/check_update/" +
                  QString::fromUtf8(lines[1].split('\t')[1]));
    // White space goes everywhere, also inside values.
    EXPECT_EQ(UpdateCheckRequestText("a b c"), UpdateCheckRequestText("abc"));
}

TEST_F(UpdateCheck, SendsTheQuestionWithTheGuidWithoutBraces)
{
    const QString braced = GetInstallationGuid();
    TUpdateRun run = Run("good");
    // Drops the first and last character: "{AB}" has size 4, and mid(1, 2) gives "AB".
    EXPECT_EQ(run.Thread->Guid, braced.mid(1, braced.size() - 2));
    // Comparing with a list of one also shows that the check asked exactly once. The expected path
    // comes from the program's own functions; the UpdateRequest test holds those against Python's
    // output.
    EXPECT_EQ(Server->Requests(),
              QStringList{"/good/index.php/check_update/" +
                          EncodeUrlText(UpdateCheckRequestText(run.Thread->Guid))});
    ExpectFields(*run.Thread,
                 {true, 10, 1, 2, 10190101, 42, true, false, "Faster trees.", GoodUrl, "stable"});
    EXPECT_EQ(run.Thread->VersionText(), "10.1.2");
}

TEST_F(UpdateCheck, WithoutConsentTheGuidStaysHome)
{
    // Run() always turns the GUID on, so this test sets up its thread by hand.
    auto thread = std::make_unique<TUpdateThread>();
    thread->BaseAddress = Server->Base("good");
    thread->SendInstallationGuid = false;
    thread->Start();
    ASSERT_TRUE(thread->wait(20000));
    EXPECT_TRUE(thread->ReplyParsed);
    EXPECT_EQ(Server->Requests(), QStringList{"/good/index.php/check_update/" +
                                              EncodeUrlText(UpdateCheckRequestText(""))});
}

TEST_F(UpdateCheck, RepliesFillOnlyTheFieldsOfTheRightType)
{
    struct Case
    {
        const char *name;
        TExpectedFields fields;
    };
    // One bad member does not discard the reply: "wrongtypes" keeps its build code while the other
    // numbers stay -1, and "unsafeurl" loses only the address. Plain http is accepted.
    const Case cases[] = {
        {"padded", {true, 10, 1, 2, 10190101, 42, true, false, "Faster trees.", GoodUrl, "stable"}},
        {"wrongtypes", {true, -1, -1, -1, 10190101, -1, false, false, "", "", ""}},
        {"missing", {true, -1, -1, -1, 7, -1, true, false, "", "", ""}},
        {"unsafeurl", {true, 10, 1, 2, 10190101, 42, true, false, "Faster trees.", "", "stable"}},
        {"plainurl",
         {true, 10, 1, 2, 10190101, 42, true, false, "Faster trees.",
          "http://downloads.vexa.example/vexa.tar.gz", "stable"}},
        // Nothing parsed: no JSON object, no body, an HTTP error, a body
        // beyond the limit.
        {"array", {false, -1, -1, -1, -1, -1, false, false, "", "", ""}},
        {"garbage", {false, -1, -1, -1, -1, -1, false, false, "", "", ""}},
        {"empty", {false, -1, -1, -1, -1, -1, false, false, "", "", ""}},
        {"servererror", {false, -1, -1, -1, -1, -1, false, false, "", "", ""}},
        {"notfound", {false, -1, -1, -1, -1, -1, false, false, "", "", ""}},
        {"huge", {false, -1, -1, -1, -1, -1, false, false, "", "", ""}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TUpdateRun run = Run(c.name);
        ExpectFields(*run.Thread, c.fields);
        // A reply that cannot be used is an ordinary outcome: even the unparsed cases must end
        // without an exception recorded on the thread.
        EXPECT_EQ(run.Thread->ExceptionClass(), "none")
            << run.Thread->ExceptionMessage().toStdString();
    }
}

TEST_F(UpdateCheck, SlowAndSilentServersEndTheCheckQuietly)
{
    for (const char *name : {"silent", "trickle"}) {
        SCOPED_TRACE(name);
        TUpdateRun run = Run(name, 1000);
        EXPECT_FALSE(run.Thread->ReplyParsed);
        EXPECT_FALSE(run.Thread->FailureText.isEmpty());
        // Loose on purpose: well above the 4000 ms deadline for slow machines, yet below the 20000
        // ms that Run() would wait.
        EXPECT_LT(run.Milliseconds, 10000);
    }
    // A check still waiting when the program ends is stopped, not waited for.
    QElapsedTimer clock;
    clock.start();
    {
        // The closing brace of this block destroys the thread, and that is what the clock
        // measures. With both limits at 60000 neither can end the check within the 5000 ms
        // allowed, so only the destructor can.
        auto thread = std::make_unique<TUpdateThread>();
        thread->BaseAddress = Server->Base("silent");
        thread->Limits.TimeoutMs = 60000;
        thread->Limits.DeadlineMs = 60000;
        thread->Start();
        EXPECT_TRUE(thread->isRunning());
        // Gives the thread time to get into its wait for the server; the 300 ms count towards the
        // bound below.
        QThread::msleep(300);
    }
    EXPECT_LT(clock.elapsed(), 5000);
}

TEST_F(UpdateCheck, TheOptOutSwitchSendsNothing)
{
    {
        TVexaIniFile ini(OptOutFile());
        const QString shipped = ini.ReadString("settings", "ignore_all_updates", "");
        EXPECT_TRUE(shipped.startsWith("0")) << shipped.toStdString();
        // Replaces only the first character and writes the rest of the value back unchanged, so
        // "0" plus any tail becomes "1" plus the same tail.
        ini.WriteString("settings", "ignore_all_updates", "1" + shipped.mid(1));
    }
    TUpdateRun run = Run("good");
    EXPECT_TRUE(run.Thread->Ignored);
    EXPECT_FALSE(run.Thread->ReplyParsed);
    // The switch is honoured before anything is sent, not when the reply arrives.
    EXPECT_EQ(Server->Requests(), QStringList{});
    // Passing true stands for a check the user asked for; even then the switch keeps both notices
    // away.
    EXPECT_FALSE(UpdateNoticeFor(*run.Thread, true).ShowDialog);
    EXPECT_FALSE(UpdateNoticeFor(*run.Thread, true).ShowNoUpdates);
}

TEST_F(UpdateCheck, AnIgnoredBuildShowsNothingAnotherShowsTheDialog)
{
    TUpdateRun first = Run("good");
    ASSERT_FALSE(first.Thread->Ignored);
    // Stores the build code as a key with the value "1" under builds_to_ignore and marks this
    // thread as ignored too.
    EXPECT_TRUE(first.Thread->IgnoreBuild());
    EXPECT_TRUE(first.Thread->Ignored);
    EXPECT_EQ(TVexaIniFile(OptOutFile()).ReadString("builds_to_ignore", "10190101", ""), "1");
    // The switch keeps its comment.
    QFile file(OptOutFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains(
        "ignore_all_updates=0  ; Change the 0 to a 1 to ignore all updates."));

    // Unlike the opt-out switch, the ignore list does not stop the request: the reply is parsed
    // and its build code then found in the list.
    TUpdateRun again = Run("good");
    EXPECT_TRUE(again.Thread->ReplyParsed);
    EXPECT_TRUE(again.Thread->Ignored);
    EXPECT_FALSE(UpdateNoticeFor(*again.Thread, true).ShowDialog);

    TUpdateRun other = Run("newversion");
    EXPECT_FALSE(other.Thread->Ignored);
    const TUpdateNotice notice = UpdateNoticeFor(*other.Thread, false);
    EXPECT_TRUE(notice.ShowDialog);
    EXPECT_EQ(notice.Header, "A new version (11.0.0 beta) of VEXA is now available");
    EXPECT_EQ(notice.DownloadUrl, GoodUrl);
}

TEST_F(UpdateCheck, WhatTheMainWindowShows)
{
    // The temporary run lives until the end of this statement, long enough for the notice to be
    // built from its thread.
    const TUpdateNotice update = UpdateNoticeFor(*Run("good").Thread, false);
    EXPECT_TRUE(update.ShowDialog);
    EXPECT_EQ(update.Header, "Update 10.1.2 (stable) is now available");
    EXPECT_EQ(update.Lines,
              (QStringList{"   It can be downloaded at: ", "   \t" + GoodUrl,
                           "   using your web browser or by clicking the button below.", "    ",
                           "   Notes:", "   Faster trees."}));
    // Only an answer says there is nothing new; a check that got none says it
    // failed, and why, when the user asked, and nothing at start-up.
    const std::pair<const char *, const char *> cases[] = {
        {"noupdate", ""},
        {"garbage",
         "VEXA could not check for updates: the update service's reply could not be read."},
        {"empty", "VEXA could not check for updates: the update service sent an empty reply."},
        {"servererror", "VEXA could not check for updates: "},
        {"silent", "VEXA could not check for updates: "},
    };
    // An empty failure marks the case where the service did answer and had nothing new. Otherwise
    // it is the start of the expected message, and the size check below makes sure that a reason
    // follows the common opening.
    for (const auto &[name, failure] : cases) {
        SCOPED_TRACE(name);
        TUpdateRun run = Run(name, 1000);
        // The same finished run is judged twice, first as a start-up check and then as one the
        // user asked for.
        const TUpdateNotice quiet = UpdateNoticeFor(*run.Thread, false);
        EXPECT_FALSE(quiet.ShowDialog);
        EXPECT_FALSE(quiet.ShowNoUpdates);
        EXPECT_TRUE(quiet.FailureText.isEmpty());
        const TUpdateNotice asked = UpdateNoticeFor(*run.Thread, true);
        EXPECT_EQ(asked.ShowNoUpdates, !*failure);
        if (!*failure) {
            EXPECT_TRUE(asked.FailureText.isEmpty()) << asked.FailureText.toStdString();
            continue;
        }
        EXPECT_TRUE(asked.FailureText.startsWith(QLatin1String(failure)))
            << asked.FailureText.toStdString();
        // the reason follows, naming the service but not the request's details
        EXPECT_GT(asked.FailureText.size(), QString("VEXA could not check for updates: ").size());
        EXPECT_FALSE(asked.FailureText.contains(QLatin1String("check_update")))
            << asked.FailureText.toStdString();
    }
}

// Needs no server, so it stands outside the fixture. Qt widgets require a QApplication, which the
// test program must have created before this runs.
TEST(UpdatesDialog, IsTheUpdateWizard)
{
    TUpdatesDlg dialog;
    EXPECT_EQ(dialog.windowTitle(), "VEXA Update Wizard");
    EXPECT_EQ(dialog.size(), QSize(408, 216));
}
