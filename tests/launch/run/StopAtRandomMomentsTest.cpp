/*
 * Starts eleven launches of tree and timing analyses in four rounds, lets each go on for a random
 * time of up to 60 ms and then asks it to stop through its progress window. Launches are strictly
 * one after another: the next begins only when the runs have ended and markers and windows have
 * been checked. The launch functions share one preferences object and the request packs, while the
 * window recorder tells whether a run can still be stopped.
 */
#include "RunTestSupport.h"

#include "datamodel/ProcessPack.h"
#include "launch/run/AnalysisLaunchers.h"
#include "launch/run/MLLauncher.h"
#include "launch/run/RelTimeLaunchers.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>
#include <random>

// Runs of each kind stopped after a random time (some before they report at
// all, some never, as they end first): every run ends, releases its record
// and window and gives its marker back. Run under AddressSanitizer this
// also checks that nothing is used after it was released or released twice.
TEST(StopAtRandomMoments, EveryRunEndsCleanly)
{
    TProgressWindows windows;
    TRecordingPresenters presenters;
    TRecordingUser user;
    THeadlessPrefs prefs;
    auto set = NucleotideDataOf(QStringLiteral("mlsearch/ms_boot.fasta"));
    // The outgroup is marked before the set is handed over to TOpenSeqData, as set is empty after
    // the move.
    set->OtuInfos->Otu(0)->IsOutgroup = true;
    TOpenSeqData data(std::move(set));
    const std::pair<QString, QString> userTree{
        QStringLiteral("User Tree File"), RunTestData(QStringLiteral("mlsearch/ms_boot_true.nwk"))};
    TProcessPack relTimeML;
    relTimeML.AddProcessType(ppRelTimeML);
    TProcessPack corrTestML;
    corrTestML.AddProcessType(ppCorrTestML);
    TProcessPack relTimeLS;
    relTimeLS.AddProcessType(ppRelTimeLS);
    // A fixed seed gives the same waits in each execution with the same library, though how far a
    // run has come by then still depends on the machine.
    std::mt19937 random(53);
    std::uniform_int_distribution<int> waitMs(0, 60);

    TProcessPack ml;
    ml.AddProcessType(ppInfer);
    ml.AddProcessType(ppML);
    TProcessPack blens;
    blens.AddProcessType(ppRelTimeBLens);
    blens.TreeFileName = RunTestData(QStringLiteral("divtime/varied1.nwk"));
    blens.GroupFileName = RunTestData(QStringLiteral("launch/reltime_groups.txt"));
    // A copy, so it names the same tree and group files as blens; the launch that uses it differs
    // by the dtdoCorrTestBlens it passes.
    TProcessPack corr = blens;
    TProcessPack nj;
    nj.AddProcessType(ppInfer);
    nj.AddProcessType(ppNJ);
    TProcessPack me;
    me.AddProcessType(ppInfer);
    me.AddProcessType(ppME);
    TProcessPack mp;
    mp.AddProcessType(ppInfer);
    mp.AddProcessType(ppMP);

    // The functions hold references, so prefs and the packs must outlive them. Those that assign
    // Choices replace the whole list, so nothing of an earlier launch is mixed in; the two
    // branch-length launches leave it as they find it.
    const std::function<void()> launches[] = {
        [&] {
            prefs.Choices = {{QStringLiteral("Number of Threads"), QStringLiteral("1")}};
            ProcessMLTreeCommands(dtdoMLTree, ml);
        },
        [&] {
            prefs.Choices = {{QStringLiteral("Number of Threads"), QStringLiteral("2")}};
            ProcessMLTreeCommands(dtdoMLTree, ml);
        },
        [&] { ProcessRelTimeBLensCommands(dtdoRelTimeBLens, blens); },
        [&] {
            prefs.Choices = {userTree, {QStringLiteral("Number of Threads"), QStringLiteral("1")}};
            ProcessRelTimeMLCommands(dtdoRelTimeML, relTimeML);
        },
        [&] {
            prefs.Choices = {userTree, {QStringLiteral("Number of Threads"), QStringLiteral("2")}};
            ProcessRelTimeMLCommands(dtdoCorrTestML, corrTestML);
        },
        [&] {
            prefs.Choices = {userTree};
            ProcessRelTimeLSCommands(dtdoRelTimeLS, relTimeLS);
        },
        [&] { ProcessRelTimeBLensCommands(dtdoCorrTestBlens, corr); },
        [&] {
            prefs.Choices = {
                {QStringLiteral("Test of Phylogeny"), QStringLiteral("Bootstrap method")},
                {QStringLiteral("No. of Bootstrap Replications"), QStringLiteral("500")},
                {QStringLiteral("Number of Threads"), QStringLiteral("2")}};
            ProcessSeqDistTreeCommands(dtdoNJTree, nj);
        },
        [&] {
            prefs.Choices = {};
            ProcessSeqDistTreeCommands(dtdoMETree, me);
        },
        [&] {
            prefs.Choices = {};
            ProcessParsimTreeCommands(dtdoMPTree, mp);
        },
        [&] {
            prefs.Choices = {
                {QStringLiteral("Test of Phylogeny"), QStringLiteral("Bootstrap method")},
                {QStringLiteral("No. of Bootstrap Replications"), QStringLiteral("500")}};
            ProcessParsimTreeCommands(dtdoMPTree, mp);
        },
    };
    int stopped = 0;
    for (int round = 0; round < 4; ++round) {
        for (const auto &launch : launches) {
            // Emptied so that the check after the launch judges this launch alone.
            prefs.AcceptMessage.clear();
            launch();
            EXPECT_TRUE(prefs.AcceptMessage.isEmpty()) << prefs.AcceptMessage.toStdString();
            // The run may end and release this window during the wait, so the pointer is looked up
            // among the living windows before it is used.
            TRuntimeProgress *progress = windows.Last;
            const int wait = waitMs(random);
            QElapsedTimer clock;
            clock.start();
            // Handling events keeps the main thread answering while the run works. The loop ends
            // early when no thread is left, and a wait of 0 skips it, so the stop then comes
            // before any event is handled here.
            while (clock.elapsed() < wait && TThreadTerminator::LiveCount() > 0)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            // Both tests are needed: a run that has ended has nothing to stop, and a released
            // window must not be touched.
            if (TThreadTerminator::LiveCount() > 0 && windows.Alive.count(progress)) {
                progress->SetStopped(true);
                ++stopped;
            }
            // An assertion rather than an expectation, so that no launch starts on top of a run
            // that failed to end.
            ASSERT_TRUE(WaitForRuns());
            EXPECT_TRUE(MarkersClear());
            EXPECT_TRUE(windows.Alive.empty());
            presenters.Calls.clear();
        }
    }
    // Neither a stop nor a normal end may show the user a message, in any round.
    EXPECT_TRUE(user.Shown.isEmpty()) << user.Shown.join('|').toStdString();
    // Without at least one real stop the test would have exercised normal ends only.
    EXPECT_GT(stopped, 0);
}
