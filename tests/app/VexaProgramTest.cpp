// The program itself, started as real processes: a second start hands its
// file to the first and ends; a first that does not answer leaves the second
// running on its own; a file with "session_test" opens and ends the program.
#include "app/SingleInstanceGuard.h"

#include "NullProgressView.h"
#include "TestFiles.h"
#include "foundation/MainThreadTask.h"
#include "foundation/RuntimeProgress.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLocalServer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QUuid>

#include <atomic>
#include <functional>
#include <memory>

#include <gtest/gtest.h>

namespace {

// The macro must expand to a string literal, because the slash is joined to it at compile time.
// Tests look for this path inside the program's log, so it has to be spelled the way the program
// prints it.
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
        // A fatal failure in SetUp keeps the test body from running, so no program starts without
        // its own folders.
        ASSERT_TRUE(Dir.isValid());
        QDir().mkpath(Dir.filePath("run"));
        // Runtime folders are expected to be open to their owner alone. "run" is the one folder
        // made here; "home", "config" and "cache" are passed on as paths that do not exist yet.
        QFile::setPermissions(Dir.filePath("run"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // The copy of the test's own environment keeps what the program needs to load and run; the
        // inserts below then replace just the folders.
        Env = QProcessEnvironment::systemEnvironment();
        Env.insert("HOME", Dir.filePath("home"));
        Env.insert("XDG_CONFIG_HOME", Dir.filePath("config"));
        Env.insert("XDG_CACHE_HOME", Dir.filePath("cache"));
        Env.insert("XDG_RUNTIME_DIR", Dir.filePath("run"));
        // A platform chosen by the caller is kept. Without one, "offscreen" lets the programs run
        // on a machine that has no display.
        if (!Env.contains("QT_QPA_PLATFORM"))
            Env.insert("QT_QPA_PLATFORM", "offscreen");
    }
    // Programs that are meant to stay open are still running when their test ends. They are killed
    // and waited for here, before the temporary folder they work in is removed.
    void TearDown() override
    {
        for (auto &process : Processes)
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(5000);
            }
    }
    // The process belongs to Processes, and the returned reference holds until the fixture is
    // destroyed: the vector may move its pointers as it grows, but not the QProcess objects. Tests
    // rely on this when they keep "first" while starting more programs.
    QProcess &Start(const QStringList &AArgs, const QString &AFolder = QString())
    {
        Processes.push_back(std::make_unique<QProcess>());
        QProcess &process = *Processes.back();
        process.setProcessEnvironment(Env);
        if (!AFolder.isEmpty())
            process.setWorkingDirectory(AFolder);
        // Output and error text arrive in one stream, so a single readAll in WaitForLog finds a
        // message whichever of the two it was written to.
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(QStringLiteral(VEXA_PROGRAM), AArgs);
        // An ASSERT would not compile here, since it returns without a value and this method has
        // to return a reference. A failed start is recorded and the test goes on.
        EXPECT_TRUE(process.waitForStarted(10000));
        return process;
    }
    // Reads the program's log until it holds AText.
    static bool WaitForLog(QProcess &AProcess, QByteArray &ALog, const QByteArray &AText,
                           int AMs = 20000)
    {
        // ALog is added to and not cleared, so one buffer can serve several calls on the same
        // process. Text that an earlier call already read is found at once, without waiting, and
        // the messages may come in a different order from the calls.
        QDeadlineTimer deadline(AMs);
        while (!ALog.contains(AText) && !deadline.hasExpired()) {
            // Short waits of 100 ms let the loop look at the deadline and the process state even
            // when the program prints nothing. No event loop is needed, as this call itself moves
            // the data into the process's buffer.
            AProcess.waitForReadyRead(100);
            ALog += AProcess.readAll();
            // The state can change after the read above, so one more read collects the last output
            // before the loop gives up on a program that has ended.
            if (AProcess.state() == QProcess::NotRunning) {
                ALog += AProcess.readAll();
                break;
            }
        }
        return ALog.contains(AText);
    }

    // Members are destroyed in reverse order, so the processes go before the folder. Keep Dir
    // declared ahead of Processes.
    QTemporaryDir Dir;
    QProcessEnvironment Env;
    std::vector<std::unique_ptr<QProcess>> Processes;
};

TEST_F(ProgramRun, ASecondStartHandsItsFileToTheFirst)
{
    QByteArray firstLog;
    QProcess &first = Start({});
    // The second start must not come before the first is up, or the two would compete for the
    // serving role. This log line is the sign that the first has got that far.
    ASSERT_TRUE(WaitForLog(first, firstLog, "VEXA: active data:")) << firstLog.toStdString();
    const QString nexus = Fixture("nexus/ape_dna_sequential.nex");
    QProcess &second = Start({nexus});
    ASSERT_TRUE(second.waitForFinished(20000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    // The startup line found above has the same beginning, so the full path is part of the text
    // looked for; otherwise the old line in firstLog would satisfy the check at once.
    EXPECT_TRUE(WaitForLog(first, firstLog, "VEXA: active data: " + nexus.toUtf8()))
        << firstLog.toStdString();
    EXPECT_EQ(first.state(), QProcess::Running);
    // A second start from another folder with a relative name reaches the same file.
    QProcess &third = Start({"ape_dna_interleaved.nex"}, Fixture("nexus"));
    ASSERT_TRUE(third.waitForFinished(20000));
    EXPECT_EQ(third.exitCode(), 0);
    EXPECT_TRUE(WaitForLog(first, firstLog,
                           "handed over: " + Fixture("nexus/ape_dna_interleaved.nex").toUtf8()))
        << firstLog.toStdString();
    // The first now asks whether to use another file; more starts meanwhile
    // are taken, wait their turn, and the first runs on.
    for (int i = 0; i < 6; ++i) {
        QProcess &later = Start(
            {Fixture(i % 2 ? "nexus/ape_dna_sequential.nex" : "nexus/ape_dna_interleaved.nex")});
        ASSERT_TRUE(later.waitForFinished(20000));
        EXPECT_EQ(later.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(later.exitCode(), 0);
        EXPECT_EQ(first.state(), QProcess::Running) << firstLog.toStdString();
    }
    // Picks up output that came after the last WaitForLog call, as the loop above read nothing
    // from the first program.
    first.waitForReadyRead(500);
    firstLog += first.readAll();
    // Eight is one for the second start, one for the third and six from the loop. A lost or
    // doubled hand-over changes the count.
    EXPECT_EQ(firstLog.count("VEXA: a later start handed over:"), 8) << firstLog.toStdString();
    EXPECT_EQ(first.state(), QProcess::Running) << firstLog.toStdString();
}

// A copy busy with a large tree that a later start handed it still answers the
// next start, which ends and leaves one program running.
TEST_F(ProgramRun, ACopyBusyWithALargeTreeStillTakesTheNextStart)
{
    const QString tree = Dir.filePath("rtree100000.nwk");
    QProcess make;
    make.start(QStringLiteral("/usr/bin/python3"),
               {Fixture("trees/make_large_tree.py"), QStringLiteral("100000"), tree});
    // A missing interpreter also ends up here, because waitForFinished returns false for a process
    // that did not start. The test is then skipped, not failed.
    if (!make.waitForFinished(60000) || make.exitCode() != 0)
        GTEST_SKIP() << "python3 could not make the large tree";
    QByteArray firstLog;
    QProcess &first = Start({});
    ASSERT_TRUE(WaitForLog(first, firstLog, "VEXA: active data:")) << firstLog.toStdString();
    // The first round gives the running copy the tree to work on; the second round is the start
    // that may meet it while it is busy.
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        QByteArray log;
        QProcess &later = Start({tree});
        ASSERT_TRUE(later.waitForFinished(30000));
        log = later.readAll();
        EXPECT_EQ(later.exitCode(), 0) << log.toStdString();
        // This is the message a start prints when it gives up on the first copy, as
        // AFirstInstanceThatDoesNotAnswerLeavesTheSecondRunning shows. The exit code alone would
        // not tell the reason.
        EXPECT_FALSE(log.contains("did not answer")) << log.toStdString();
    }
    EXPECT_TRUE(WaitForLog(first, firstLog, "handed over: " + tree.toUtf8()))
        << firstLog.toStdString();
    EXPECT_EQ(first.state(), QProcess::Running);
}

TEST_F(ProgramRun, AFirstInstanceThatDoesNotAnswerLeavesTheSecondRunning)
{
    // Something listens under the program's name but never answers.
    qputenv("XDG_RUNTIME_DIR", Dir.filePath("run").toUtf8());
    // This guard is not started; it just supplies the server name the real program will look for.
    // The runtime folder set above must equal the one in Env, so that this process and the started
    // program mean the same place.
    TSingleInstanceGuard names(QLatin1String(TSingleInstanceGuard::DefaultIdentifier));
    // The system lets a client connect as soon as the server listens, but nothing here takes the
    // connection or writes a reply. The second start therefore connects and then waits in vain.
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
    // The program has to end by itself: nothing closes it, and a run still open after 30 seconds
    // fails the test.
    ASSERT_TRUE(run.waitForFinished(30000));
    const QByteArray log = run.readAll();
    EXPECT_EQ(run.exitCode(), 0) << log.toStdString();
    EXPECT_TRUE(log.contains("ape_dna_sequential.nex")) << log.toStdString();
}

// The alignment and data sessions, then a likelihood tree whose window
// writes and reads its session and ends the program.
TEST_F(ProgramRun, SessionTestsRunAllThreeRoundTripsAndTheTreeWindowEndsTheProgram)
{
    QByteArray log;
    QProcess &run = Start({"session_test"});
    EXPECT_TRUE(WaitForLog(run, log, "VEXA: alignment session self-test passed"))
        << log.toStdString();
    EXPECT_TRUE(WaitForLog(run, log, "VEXA: data session self-test passed")) << log.toStdString();
    // The tree has to be computed before its session can be written, hence five minutes in place
    // of the usual 20 seconds.
    EXPECT_TRUE(WaitForLog(run, log, "VEXA: tree session self-test passed", 300000))
        << log.toStdString();
    ASSERT_TRUE(run.waitForFinished(30000)) << log.toStdString();
    EXPECT_EQ(run.exitCode(), 0);
    EXPECT_FALSE(log.contains("VEXA message:")) << log.toStdString();
}

// The program works in the documents folder: a file named relative to the
// folder it was started in is made absolute before that.
TEST_F(ProgramRun, AFirstStartOpensAFileNamedRelativeToItsFolder)
{
    QByteArray log;
    // Just the bare file name is passed, and the working folder gives it its meaning. The log must
    // show the full path, which proves the name was resolved against that folder.
    QProcess &run = Start({"ape_dna_interleaved.nex"}, Fixture("nexus"));
    EXPECT_TRUE(WaitForLog(
        run, log, "VEXA: active data: " + Fixture("nexus/ape_dna_interleaved.nex").toUtf8()))
        << log.toStdString();
    EXPECT_FALSE(log.contains("cannot find the file")) << log.toStdString();
}

TEST_F(ProgramRun, AMissingCommandLineFileIsReportedAndTheProgramRuns)
{
    QByteArray log;
    // Nothing creates this file, and the folder is new for each test, so the path is certain to be
    // missing.
    QProcess &run = Start({Dir.filePath("nowhere.vex")});
    EXPECT_TRUE(WaitForLog(run, log, "Oh no! VEXA cannot find the file to open: "))
        << log.toStdString();
    EXPECT_EQ(run.state(), QProcess::Running);
}

// A runtime folder of the test's own and a name nobody else uses.
struct TGuardPlace
{
    QTemporaryDir Dir;
    // Member initialisers run before the constructor body, so this reads the value from before the
    // body replaces it.
    QByteArray Before = qgetenv("XDG_RUNTIME_DIR");
    QString Id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    TGuardPlace()
    {
        QFile::setPermissions(Dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // The environment belongs to the whole process, so guards made in other threads see this
        // folder too. Declare the place ahead of the guards: it is then set before they are built
        // and restored after they are destroyed.
        qputenv("XDG_RUNTIME_DIR", Dir.path().toUtf8());
    }
    ~TGuardPlace() { qputenv("XDG_RUNTIME_DIR", Before); }
};

TEST(SingleInstanceGuard, HandOversComeAfterTheReadAndOneAtATime)
{
    TGuardPlace place;
    TSingleInstanceGuard first(place.Id, QStringLiteral("screen 1"));
    ASSERT_EQ(first.Start({}), TSingleInstanceGuard::TStart::First)
        << first.ErrorText().toStdString();
    // Builds a thread without starting it. The guard is created inside the thread that uses it,
    // and the parameter is copied, but the place and the result are held by reference and must
    // outlive the thread.
    auto handOver = [&](const QString &AParameter, TSingleInstanceGuard::TStart &AResult) {
        return QThread::create([&place, AParameter, &AResult] {
            TSingleInstanceGuard later(place.Id, QStringLiteral("screen 1"));
            AResult = later.Start({AParameter}, 10000);
        });
    };
    // Both results begin as First, so a hand-over that did not happen cannot pass for one that
    // did.
    TSingleInstanceGuard::TStart resultA = TSingleInstanceGuard::TStart::First;
    TSingleInstanceGuard::TStart resultB = TSingleInstanceGuard::TStart::First;
    std::unique_ptr<QThread> threadB(handOver(QStringLiteral("b"), resultB));
    QList<QStringList> got;
    int depth = 0;
    int deepest = 0;
    QObject::connect(&first, &TSingleInstanceGuard::OtherInstance,
                     [&](const QStringList &AParameters) {
                         // Counts handlers that are active at the same time. If B were delivered
                         // inside A's inner loop, depth would reach 2 and deepest would keep it;
                         // one after the other, depth goes 1, 0, 1, 0 and deepest stays 1.
                         deepest = std::max(deepest, ++depth);
                         got << AParameters;
                         if (got.size() == 1) {
                             // As a question box would: an event loop runs while B hands over.
                             QEventLoop loop;
                             // The connection is made before B starts, so its end cannot be
                             // missed. The signal comes from B's thread, and queuing it makes quit
                             // run in the loop's own thread.
                             QObject::connect(threadB.get(), &QThread::finished, &loop,
                                              &QEventLoop::quit, Qt::QueuedConnection);
                             threadB->start();
                             // The loop ends once B's thread has finished, thus with B already
                             // answered while A's handler has not returned. B's file has to be
                             // kept until then.
                             loop.exec();
                         }
                         --depth;
                     });
    std::unique_ptr<QThread> threadA(handOver(QStringLiteral("a"), resultA));
    threadA->start();
    QDeadlineTimer deadline(30000);
    // Hand-overs reach the handler through the main thread's events, so the test waits with qWait,
    // which runs them, and not with a plain sleep.
    while (got.size() < 2 && !deadline.hasExpired())
        QTest::qWait(20);
    threadA->wait();
    threadB->wait();
    EXPECT_EQ(resultA, TSingleInstanceGuard::TStart::HandedOver);
    EXPECT_EQ(resultB, TSingleInstanceGuard::TStart::HandedOver);
    EXPECT_EQ(got, (QList<QStringList>{{"a"}, {"b"}}));
    EXPECT_EQ(deepest, 1) << "B came while A's handler still ran";
}

// Three starts hand over while a dialog holds them back: the notice names all
// three, and they open in turn once the dialog is gone.
TEST(SingleInstanceGuard, EveryHandOverThatWaitsIsNamed)
{
    TGuardPlace place;
    TSingleInstanceGuard first(place.Id, QStringLiteral("screen 1"));
    ASSERT_EQ(first.Start({}), TSingleInstanceGuard::TStart::First);
    bool held = true;
    // The check reads the test's variable by reference, so setting held to false later is all it
    // takes to release the files.
    first.SetHoldCheck([&held] { return held; });
    QStringList waiting;
    QList<QStringList> got;
    // Each notice replaces the one before. The comparison at the end therefore demands that the
    // last notice names all waiting files, not just the newest.
    QObject::connect(&first, &TSingleInstanceGuard::HandOverWaiting,
                     [&](const QStringList &AFileNames) { waiting = AFileNames; });
    QObject::connect(&first, &TSingleInstanceGuard::OtherInstance,
                     [&](const QStringList &AParameters) { got << AParameters; });
    const QStringList files = {"one.fas", "two.nex", "three.vex"};
    for (const QString &file : files) {
        // Each start is finished before the next begins, which fixes the order of the files that
        // the checks below rely on.
        std::unique_ptr<QThread> later(QThread::create([&place, file] {
            TSingleInstanceGuard guard(place.Id, QStringLiteral("screen 1"));
            guard.Start({file}, 10000);
        }));
        later->start();
        QDeadlineTimer deadline(10000);
        while (!later->isFinished() && !deadline.hasExpired())
            QTest::qWait(10);
        later->wait();
        // A little more time for events, so that the notice for this file can arrive after the
        // start already has its answer.
        QTest::qWait(50);
    }
    EXPECT_EQ(waiting, files);
    const QString text = HandOverWaitingText(waiting);
    for (const QString &file : files)
        EXPECT_TRUE(text.contains(file)) << text.toStdString();
    EXPECT_TRUE(got.isEmpty());
    held = false;
    QDeadlineTimer after(5000);
    // Nothing tells the guard that the hold is over; it has to find out by itself while the events
    // run.
    while (got.size() < 3 && !after.hasExpired())
        QTest::qWait(20);
    EXPECT_EQ(got, (QList<QStringList>{{"one.fas"}, {"two.nex"}, {"three.vex"}}));
}

// A progress window as a main-thread task sees it: each call lets the events through.
class TEventsView : public TNullProgressView
{
public:
    // This makes a progress call a point where a hand-over could slip in, which is the situation
    // the test below needs.
    void ProcessMessages() override { QCoreApplication::processEvents(); }
};

// A later start hands over while the main thread runs a task that lets events
// through: an engine reporting progress, or a question box of an action. The
// later start has its answer at once; the file comes only after the task.
TEST(SingleInstanceGuard, AHandOverWaitsUntilNoMainThreadTaskRuns)
{
    TGuardPlace place;
    TSingleInstanceGuard first(place.Id, QStringLiteral("screen 1"));
    ASSERT_EQ(first.Start({}), TSingleInstanceGuard::TStart::First);
    TRuntimeProgress progress(
        nullptr, [](TRuntimeProgress &, QObject *) { return std::make_unique<TEventsView>(); },
        DefaultProgressClock());
    using TTask = std::function<void(const std::function<bool()> &)>;
    // Each task takes a function to ask whether to go on, and returns soon after it says no. That
    // way the test decides how long both kinds of task last.
    const std::pair<const char *, TTask> tasks[] = {
        {"an engine's progress calls",
         [&progress](const std::function<bool()> &AGoOn) {
             for (int i = 0; AGoOn(); ++i) {
                 progress.ProgressCheckCancel(i % 100);
                 QThread::msleep(5);
             }
         }},
        {"a question box",
         [](const std::function<bool()> &AGoOn) {
             // Its scope marks the main thread as busy, so it must stay alive until the loop below
             // has ended.
             const TMainThreadTask task;
             QEventLoop loop;
             QTimer poll;
             // The loop has no end of its own. The timer asks every 5 ms and leaves the loop at
             // the first no.
             QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
                 if (!AGoOn())
                     loop.quit();
             });
             poll.start(5);
             loop.exec();
         }},
    };
    for (const auto &[name, runTask] : tasks) {
        SCOPED_TRACE(name);
        QList<QStringList> got;
        QStringList waiting;
        bool inTask = true;
        bool deliveredInTask = false;
        // The same guard serves both rounds, while the handlers refer to variables of one round.
        // When context is destroyed at the end of the round, its connections go with it; declared
        // after those variables, it goes before them.
        QObject context;
        QObject::connect(&first, &TSingleInstanceGuard::HandOverWaiting, &context,
                         [&](const QStringList &AParameters) { waiting = AParameters; });
        QObject::connect(&first, &TSingleInstanceGuard::OtherInstance, &context,
                         [&](const QStringList &AParameters) {
                             got << AParameters;
                             // Once true it stays true, so a single early delivery is not hidden
                             // by a later correct one.
                             deliveredInTask = deliveredInTask || inTask;
                         });
        TSingleInstanceGuard::TStart result = TSingleInstanceGuard::TStart::First;
        std::unique_ptr<QThread> later(QThread::create([&place, &result] {
            TSingleInstanceGuard guard(place.Id, QStringLiteral("screen 1"));
            result = guard.Start({QStringLiteral("other.fasta")}, 10000);
        }));
        later->start();
        // The task runs on for a while after the later start had its answer.
        QDeadlineTimer deadline(20000);
        QElapsedTimer sinceAnswer;
        // Until the later start has finished, sinceAnswer is not valid and the task goes on. From
        // then it runs for three more retry intervals, so the guard gets several chances to
        // deliver too early. The 20-second deadline ends the task if no answer comes.
        runTask([&] {
            if (later->isFinished() && !sinceAnswer.isValid())
                sinceAnswer.start();
            return !deadline.hasExpired() &&
                   (!sinceAnswer.isValid() ||
                    sinceAnswer.elapsed() < 3 * TSingleInstanceGuard::WaitRetryMs);
        });
        // Must be cleared before events run again: the wait on the next line handles none, so the
        // first delivery after the task meets the new value.
        inTask = false;
        later->wait();
        EXPECT_EQ(result, TSingleInstanceGuard::TStart::HandedOver);
        EXPECT_FALSE(deliveredInTask) << "the file was handed in while the task ran";
        EXPECT_EQ(waiting, QStringList{QStringLiteral("other.fasta")});
        QDeadlineTimer after(5000);
        while (got.isEmpty() && !after.hasExpired())
            QTest::qWait(20);
        EXPECT_EQ(got, (QList<QStringList>{{QStringLiteral("other.fasta")}}));
    }
}

// The answer does not wait for the main thread: a copy busy reading a large
// file without a look at its events still takes a later start's file.
TEST(SingleInstanceGuard, ABusyMainThreadStillAnswersALaterStart)
{
    TGuardPlace place;
    TSingleInstanceGuard first(place.Id, QStringLiteral("screen 1"));
    ASSERT_EQ(first.Start({}), TSingleInstanceGuard::TStart::First);
    QList<QStringList> got;
    QObject::connect(&first, &TSingleInstanceGuard::OtherInstance,
                     [&](const QStringList &AParameters) { got << AParameters; });
    TSingleInstanceGuard::TStart result = TSingleInstanceGuard::TStart::First;
    std::unique_ptr<QThread> later(QThread::create([&place, &result] {
        TSingleInstanceGuard guard(place.Id, QStringLiteral("screen 1"));
        // The start gives up after 1500 ms, well inside the 4000 ms the test waits for the thread.
        // A missing answer thus shows up as a wrong result and not just as a hanging thread.
        result = guard.Start({QStringLiteral("big.nwk")}, 1500);
    }));
    later->start();
    // This wait blocks the main thread without running its events, which stands in for the busy
    // copy. An answer that needed the main thread could not come.
    ASSERT_TRUE(later->wait(4000)) << "no answer while the main thread was busy";
    EXPECT_EQ(result, TSingleInstanceGuard::TStart::HandedOver);
    // The answer is out, yet the file is not delivered, since the main thread has not handled an
    // event so far. The qWait loop below lets it through.
    EXPECT_TRUE(got.isEmpty());
    QDeadlineTimer after(5000);
    while (got.isEmpty() && !after.hasExpired())
        QTest::qWait(20);
    EXPECT_EQ(got, (QList<QStringList>{{QStringLiteral("big.nwk")}}));
}

TEST(SingleInstanceGuard, OfTwoStartsAtOnceExactlyOneServes)
{
    TGuardPlace place;
    // Which thread comes first depends on timing, so one round proves little. Each round adds its
    // number to the name, so nothing left from an earlier round can affect it.
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        const QString id = place.Id + QString::number(round);
        std::atomic<int> ready{0};
        std::atomic<bool> returned[2] = {false, false};
        TSingleInstanceGuard::TStart results[2];
        std::unique_ptr<QThread> threads[2];
        for (int i = 0; i < 2; ++i)
            threads[i].reset(QThread::create([&, i] {
                TSingleInstanceGuard guard(id, QStringLiteral("screen 1"));
                ++ready;
                // Each thread spins until both guards exist, so that the two calls to Start fall
                // as close together as possible.
                while (ready < 2) {
                }
                results[i] = guard.Start({QString::number(i)}, 10000);
                // Set after the result is stored. The other thread looks at this flag alone, and
                // the main thread reads the results after both threads have ended, so the plain
                // results array needs no lock.
                returned[i] = true;
                // The one that serves answers until the other has its answer.
                QTimer wake;
                // The event loop below sleeps until something happens, and the other thread's flag
                // is not an event. The timer wakes it every 5 ms to look at the flag again.
                wake.start(5);
                // A thread that handed over skips this loop. The serving one must keep running its
                // events, and its guard must stay alive, until the other has returned.
                while (results[i] == TSingleInstanceGuard::TStart::First && !returned[1 - i])
                    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            }));
        for (auto &thread : threads)
            thread->start();
        for (auto &thread : threads)
            ASSERT_TRUE(thread->wait(30000));
        // Both sums are needed: serving shows that there are not two first copies or none, and
        // handed shows that the other one was really answered and did not fail in some other way.
        const int serving = int(results[0] == TSingleInstanceGuard::TStart::First) +
                            int(results[1] == TSingleInstanceGuard::TStart::First);
        const int handed = int(results[0] == TSingleInstanceGuard::TStart::HandedOver) +
                           int(results[1] == TSingleInstanceGuard::TStart::HandedOver);
        EXPECT_EQ(serving, 1);
        EXPECT_EQ(handed, 1);
    }
}

TEST(SingleInstanceGuard, ACopyOnAnotherDisplayRunsOnItsOwn)
{
    TGuardPlace place;
    TSingleInstanceGuard first(place.Id, QStringLiteral("xcb :1"));
    ASSERT_EQ(first.Start({}), TSingleInstanceGuard::TStart::First);
    // Same identifier, different display: the display is part of what tells two copies apart, so
    // both serve, each under its own server name.
    TSingleInstanceGuard other(place.Id, QStringLiteral("xcb :2"));
    EXPECT_EQ(other.Start({}, 1000), TSingleInstanceGuard::TStart::First);
    EXPECT_NE(first.ServerName(), other.ServerName());
    // Qt treats a null and an empty string as equal, so this fails for either of them.
    EXPECT_NE(TSingleInstanceGuard::CurrentDisplayName(), QString());
}

TEST(SingleInstanceMessages, OnlyWellFormedParameterListsAreTaken)
{
    QStringList parameters;
    const QByteArray good = TSingleInstanceGuard::EncodeParameters({"/a b/c.vex", "x"});
    ASSERT_TRUE(TSingleInstanceGuard::DecodeParameters(good, parameters));
    EXPECT_EQ(parameters, QStringList({"/a b/c.vex", "x"}));
    // In order: nothing at all, no closing newline, an object in place of a list, numbers in place
    // of strings, text that is not JSON, two messages in one, and a list that is well formed but
    // too long. The last has five bytes of brackets, quotes and newline around MaxMessageBytes
    // letters, so it is five over.
    const QByteArray bad[] = {
        "",
        "[\"a\"]",
        "{\"a\":1}\n",
        "[1,2]\n",
        "not json\n",
        "[\"a\"]\n[\"b\"]\n",
        "[\"" + QByteArray(TSingleInstanceGuard::MaxMessageBytes, 'a') + "\"]\n",
    };
    for (const QByteArray &message : bad) {
        EXPECT_FALSE(TSingleInstanceGuard::DecodeParameters(message, parameters))
            << message.left(40).toStdString();
        // The list still holds the two good entries when the first bad message is decoded, so a
        // refusal has to empty it and not just return false.
        EXPECT_TRUE(parameters.isEmpty());
    }
}

} // namespace
