// The program itself, started as real processes: a second start hands its
// file to the first and ends; a first that does not answer leaves the second
// running on its own; a file with "session_test" opens and ends the program.
#include "app/MSingleInstance.h"

#include "TestFiles.h"

#include <QDeadlineTimer>
#include <QLocalServer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

QString Fixture(const QString &ARelative)
{
    return QStringLiteral(VEXA_TEST_DATA_DIR "/") + ARelative;
}

// Folders of its own for every program the test starts, so a VEXA the user
// runs is neither reached nor disturbed.
class ProgramRun : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        QDir().mkpath(Dir.filePath("run"));
        QFile::setPermissions(Dir.filePath("run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        Env = QProcessEnvironment::systemEnvironment();
        Env.insert("HOME", Dir.filePath("home"));
        Env.insert("XDG_CONFIG_HOME", Dir.filePath("config"));
        Env.insert("XDG_CACHE_HOME", Dir.filePath("cache"));
        Env.insert("XDG_RUNTIME_DIR", Dir.filePath("run"));
        if (!Env.contains("QT_QPA_PLATFORM"))
            Env.insert("QT_QPA_PLATFORM", "offscreen");
    }
    void TearDown() override
    {
        for (auto &process : Processes)
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(5000);
            }
    }
    QProcess &Start(const QStringList &AArgs, const QString &AFolder = QString())
    {
        Processes.push_back(std::make_unique<QProcess>());
        QProcess &process = *Processes.back();
        process.setProcessEnvironment(Env);
        if (!AFolder.isEmpty())
            process.setWorkingDirectory(AFolder);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(QStringLiteral(VEXA_PROGRAM), AArgs);
        EXPECT_TRUE(process.waitForStarted(10000));
        return process;
    }
    // Reads the program's log until it holds AText.
    static bool WaitForLog(QProcess &AProcess, QByteArray &ALog, const QByteArray &AText, int AMs = 20000)
    {
        QDeadlineTimer deadline(AMs);
        while (!ALog.contains(AText) && !deadline.hasExpired()) {
            AProcess.waitForReadyRead(100);
            ALog += AProcess.readAll();
            if (AProcess.state() == QProcess::NotRunning) {
                ALog += AProcess.readAll();
                break;
            }
        }
        return ALog.contains(AText);
    }

    QTemporaryDir Dir;
    QProcessEnvironment Env;
    std::vector<std::unique_ptr<QProcess>> Processes;
};

TEST_F(ProgramRun, ASecondStartHandsItsFileToTheFirst)
{
    QByteArray firstLog;
    QProcess &first = Start({});
    ASSERT_TRUE(WaitForLog(first, firstLog, "VEXA: active data:")) << firstLog.toStdString();
    const QString nexus = Fixture("nexus/ape_dna_sequential.nex");
    QProcess &second = Start({nexus});
    ASSERT_TRUE(second.waitForFinished(20000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(WaitForLog(first, firstLog, "VEXA: active data: " + nexus.toUtf8())) << firstLog.toStdString();
    EXPECT_EQ(first.state(), QProcess::Running);
    // A second start from another folder with a relative name reaches the same file.
    QProcess &third = Start({"ape_dna_interleaved.nex"}, Fixture("nexus"));
    ASSERT_TRUE(third.waitForFinished(20000));
    EXPECT_EQ(third.exitCode(), 0);
    EXPECT_TRUE(WaitForLog(first, firstLog, "ape_dna_interleaved.nex")) << firstLog.toStdString();
}

TEST_F(ProgramRun, AFirstInstanceThatDoesNotAnswerLeavesTheSecondRunning)
{
    // Something listens under the program's name but never answers.
    qputenv("XDG_RUNTIME_DIR", Dir.filePath("run").toUtf8());
    TSingleInstanceGuard names(QLatin1String(TSingleInstanceGuard::DefaultIdentifier));
    QLocalServer silent;
    ASSERT_TRUE(silent.listen(names.ServerName())) << silent.errorString().toStdString();
    QByteArray log;
    QProcess &second = Start({Fixture("nexus/ape_dna_sequential.nex")});
    EXPECT_TRUE(WaitForLog(second, log, "did not answer")) << log.toStdString();
    EXPECT_EQ(second.state(), QProcess::Running) << log.toStdString();
}

TEST_F(ProgramRun, AFileWithSessionTestOpensAndEnds)
{
    QProcess &run = Start({Fixture("nexus/ape_dna_sequential.nex"), "session_test"});
    ASSERT_TRUE(run.waitForFinished(30000));
    const QByteArray log = run.readAll();
    EXPECT_EQ(run.exitCode(), 0) << log.toStdString();
    EXPECT_TRUE(log.contains("ape_dna_sequential.nex")) << log.toStdString();
}

TEST_F(ProgramRun, SessionTestsRunTheDataSessionRoundTripAndStayOpen)
{
    QByteArray log;
    QProcess &run = Start({"session_test"});
    EXPECT_TRUE(WaitForLog(run, log, "VEXA: data session self-test passed")) << log.toStdString();
    EXPECT_EQ(run.state(), QProcess::Running) << "the self-tests do not end the program";
}

TEST_F(ProgramRun, AMissingCommandLineFileIsReportedAndTheProgramRuns)
{
    QByteArray log;
    QProcess &run = Start({Dir.filePath("nowhere.vex")});
    EXPECT_TRUE(WaitForLog(run, log, "Oh no! VEXA cannot find the file to open: ")) << log.toStdString();
    EXPECT_EQ(run.state(), QProcess::Running);
}

TEST(SingleInstanceMessages, OnlyWellFormedParameterListsAreTaken)
{
    QStringList parameters;
    const QByteArray good = TSingleInstanceGuard::EncodeParameters({"/a b/c.vex", "x"});
    ASSERT_TRUE(TSingleInstanceGuard::DecodeParameters(good, parameters));
    EXPECT_EQ(parameters, QStringList({"/a b/c.vex", "x"}));
    const QByteArray bad[] = {
        "", "[\"a\"]", "{\"a\":1}\n", "[1,2]\n", "not json\n", "[\"a\"]\n[\"b\"]\n",
        "[\"" + QByteArray(TSingleInstanceGuard::MaxMessageBytes, 'a') + "\"]\n",
    };
    for (const QByteArray &message : bad) {
        EXPECT_FALSE(TSingleInstanceGuard::DecodeParameters(message, parameters)) << message.left(40).toStdString();
        EXPECT_TRUE(parameters.isEmpty());
    }
}

} // namespace
