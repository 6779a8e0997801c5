// What the program installs at start-up carries a launched analysis all the
// way to the window it is shown in, as when the analysis dialog starts it.
#include "../../launch/run/LaunchTestSupport.h"

#include "../../foundation/ScopedConfigFolder.h"

#include "datafiles/ActiveDataSets.h"
#include "datamodel/ActiveDataInfo.h"
#include "datamodel/OtuInfo.h"
#include "datamodel/ProcessPack.h"
#include "datamodel/TreeList.h"
#include "launch/run/AnalysisLaunchers.h"
#include "launch/run/RelTimeLaunchers.h"
#include "results/present/ui/ResultPageWindow.h"
#include "treewindows/ui/TreeViewForm.h"

#include <QApplication>
#include <QTextBrowser>
#include <gtest/gtest.h>

namespace {

// Carries analyses from launch to the window that shows their result. The fixture installs the
// launchers, the open-data hook and the presenter windows, the tests start a run, and event
// processing goes on until a window or a user message turns up. Windows are found by scanning the
// application's top-level widgets, so one left over from an earlier run would be taken for the new
// one. For that reason windows are deleted between runs and the process-wide hooks are reset at
// teardown.
TTreeViewForm *ShownExplorer()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *form = qobject_cast<TTreeViewForm *>(w); form && form->isVisible())
            return form;
    return nullptr;
}

// With VEXA_SCREENSHOT_DIR set, the window as a picture there.
void SaveScreenshot(QWidget &AWindow, const QString &AName)
{
    // Without the variable the function returns before it touches the window, so ordinary runs
    // write no files.
    const QString folder = qEnvironmentVariable("VEXA_SCREENSHOT_DIR");
    if (folder.isEmpty())
        return;
    // Pending layout and paint events are handled first, so that the picture shows the window as
    // it settles.
    QApplication::processEvents();
    AWindow.grab().save(folder + QLatin1Char('/') + AName + QStringLiteral(".png"));
}

// The presenters and windows of the program for the test's life.
class ProgramResults : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The data info that was active before is kept, because TearDown has to put it back for
        // tests that run later in the same process.
        FPreviousData = InstallOpenDataInfo();
        InstallAnalysisLaunchers();
        InstallResultPresenterWindows();
    }
    void TearDown() override
    {
        // Runs must end before the hooks below are cleared, since a run still going could reach
        // for a presenter that is no longer there. EXPECT rather than ASSERT lets the cleanup go
        // on after a timeout.
        EXPECT_TRUE(WaitForRuns());
        if (TTreeViewForm *explorer = ShownExplorer()) {
            // Cleared before the delete so that no question about saving can hold up an unattended
            // test.
            explorer->AskToSaveOnClose = false;
            delete explorer;
        }
        SetResultPresenters(nullptr);
        SetResultPageViewer(nullptr);
        SetTableResultOutput(nullptr);
        SetActiveDataInfo(FPreviousData);
    }
    // Waits until an explorer shows a result or a message arrives.
    TTreeViewForm *AwaitExplorer()
    {
        // Either outcome ends the wait, so a run that fails with a message is reported at once and
        // not after 120 seconds.
        EXPECT_TRUE(
            ProcessEventsUntil([&] { return ShownExplorer() || !User.Shown.isEmpty(); }, 120000));
        // The window can be up before the run has wound down, and the progress check below holds
        // only once it has.
        EXPECT_TRUE(WaitForRuns());
        EXPECT_TRUE(User.Shown.isEmpty()) << User.Shown.join('\n').toStdString();
        TTreeViewForm *explorer = ShownExplorer();
        // The window owns the record now; the run's progress window is gone.
        EXPECT_TRUE(Progress.Alive.empty());
        // May be null after a failed wait: ASSERT cannot be used in a function that returns a
        // value, so each caller asserts the pointer itself.
        return explorer;
    }
    IActiveDataInfo *FPreviousData = nullptr;
    // These members are destroyed only after TearDown, so messages and progress windows are still
    // recorded while it waits for runs. Config is declared before the other two and so outlives
    // them.
    ScopedConfigFolder Config;
    TProgressWindows Progress;
    TRecordingUser User;
};

} // namespace

TEST_F(ProgramResults, NeighborJoiningRunOpensATreeExplorer)
{
    // The analysis options come from this object instead of a dialog, so they must be in place
    // before PerformAnalysis reads them.
    TLaunchTestPrefs prefs;
    prefs.Dist.AddType(gdOneNuc);
    prefs.Dist.AddType(gdPairwise);
    prefs.Dist.AddType(gdKimura2para);
    prefs.Tree.AddType(ttNJ);
    TOpenSeqData data(NucleotideDataOf(QStringLiteral("launch/nj_k80.fasta")));
    ASSERT_GT(data.Set().NoOfTaxa, 0);

    TProcessPack request;
    // The request goes through PerformAnalysis, which has to find the launcher installed by SetUp;
    // the other tests here call their launch function directly.
    request.AddProcessType(ppInfer);
    request.AddProcessType(ppNJ);
    request.PerformAnalysis();
    TTreeViewForm *explorer = AwaitExplorer();
    ASSERT_TRUE(explorer);
    ASSERT_TRUE(explorer->Model().AnalysisInfo());
    EXPECT_EQ(explorer->Model().OriTree().NoOfOTUs(), 14);
    SaveScreenshot(*explorer, QStringLiteral("nj_explorer"));
}

TEST_F(ProgramResults, RelTimeRunOpensItsTimetree)
{
    // No data set is opened for this run: the tree and the groups both come from files named in
    // the request.
    TProcessPack request;
    request.AddProcessType(ppRelTimeBLens);
    request.TreeFileName = RunTestData(QStringLiteral("divtime/varied1.nwk"));
    request.GroupFileName = RunTestData(QStringLiteral("launch/reltime_groups.txt"));
    ProcessRelTimeBLensCommands(dtdoRelTimeBLens, request);
    TTreeViewForm *explorer = AwaitExplorer();
    ASSERT_TRUE(explorer);
    const TAnalysisInfo *kept = explorer->Model().AnalysisInfo();
    ASSERT_TRUE(kept);
    // The operation code given at launch must still be on the record the window keeps.
    EXPECT_EQ(kept->InitialUsrOperation, dtdoRelTimeBLens);
    EXPECT_EQ(kept->MyOriTreeList()->NoOfTrees(), 2);
    // Times are never recomputed on request for a RelTime result.
    EXPECT_FALSE(explorer->Model().CanComputeTimes());
    SaveScreenshot(*explorer, QStringLiteral("reltime_explorer"));
}

TEST_F(ProgramResults, SequenceDivergenceTimeRunsOpenTheirWindows)
{
    THeadlessPrefs prefs;
    auto set = NucleotideDataOf(QStringLiteral("mlsearch/ms_boot.fasta"));
    ASSERT_TRUE(set);
    // Marked before the set is moved into TOpenSeqData, as the local pointer is empty after that.
    set->OtuInfos->Otu(0)->IsOutgroup = true;
    TOpenSeqData data(std::move(set));
    // Answer to the option of this name, used by all three cases.
    const std::pair<QString, QString> userTree{
        QStringLiteral("User Tree File"), RunTestData(QStringLiteral("mlsearch/ms_boot_true.nwk"))};
    const struct
    {
        const char *Name;
        TProcessType Type;
        TDistTreeDlgOption Operation;
        bool Page; // a result page rather than a tree explorer
    } cases[] = {
        {"RelTime on an ML tree", ppRelTimeML, dtdoRelTimeML, false},
        {"RelTime by least squares", ppRelTimeLS, dtdoRelTimeLS, false},
        {"CorrTest on an ML tree", ppCorrTestML, dtdoCorrTestML, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        TProcessPack request;
        request.AddProcessType(c.Type);
        // The least-squares options have no thread count.
        prefs.Choices = {userTree};
        // The choices are assigned afresh each round, so the thread count of an ML case does not
        // carry over: the rounds see two entries, then one, then two.
        if (c.Type == ppRelTimeLS) {
            ProcessRelTimeLSCommands(c.Operation, request);
        } else {
            prefs.Choices.emplace_back(QStringLiteral("Number of Threads"), QStringLiteral("1"));
            ProcessRelTimeMLCommands(c.Operation, request);
        }
        // Checked before the wait, so a text left here ends the test at once and is printed,
        // instead of showing up as a 60 second timeout.
        ASSERT_TRUE(prefs.AcceptMessage.isEmpty()) << prefs.AcceptMessage.toStdString();
        // The cast on the null gives both returns the same pointer type, which the lambda needs to
        // deduce its result.
        const auto page = [] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *shown = qobject_cast<TResultPageWindow *>(w); shown && shown->isVisible())
                    return shown;
            return static_cast<TResultPageWindow *>(nullptr);
        };
        // Any window or message ends the wait; whether it was the right kind of window for the
        // case is settled by the assertions further down.
        ASSERT_TRUE(ProcessEventsUntil(
            [&] { return ShownExplorer() || page() || !User.Shown.isEmpty(); }, 60000));
        ASSERT_TRUE(WaitForRuns());
        ASSERT_TRUE(User.Shown.isEmpty()) << User.Shown.join('\n').toStdString();
        EXPECT_TRUE(Progress.Alive.empty());
        if (c.Page) {
            ASSERT_TRUE(page());
            EXPECT_TRUE(page()->Page()->toPlainText().contains(QStringLiteral("rate correlation")))
                << page()->Page()->toPlainText().toStdString();
            SaveScreenshot(*page(), QStringLiteral("corrtest_page"));
            // Deleted before the next round, whose wait would otherwise end on this page.
            delete page();
            continue;
        }
        TTreeViewForm *explorer = ShownExplorer();
        ASSERT_TRUE(explorer);
        // Points into the record held by the window, so it must not be used after the explorer is
        // deleted below.
        const TAnalysisInfo *kept = explorer->Model().AnalysisInfo();
        ASSERT_TRUE(kept);
        EXPECT_EQ(kept->InitialUsrOperation, c.Operation);
        EXPECT_TRUE(kept->MyOriTreeList()->isRooted);
        EXPECT_FALSE(explorer->Model().CanComputeTimes());
        // Only the ML case is required to bring a likelihood analyzer and a caption with its log
        // likelihood.
        if (c.Type == ppRelTimeML) {
            ASSERT_TRUE(explorer->Model().MLAnalyzer());
            EXPECT_TRUE(explorer->CaptionHtml().contains(QStringLiteral("log likelihood")))
                << explorer->CaptionHtml().toStdString();
        }
        // The case name becomes the file name, for example "RelTime_on_an_ML_tree.png".
        SaveScreenshot(*explorer, QString::fromLatin1(c.Name).replace(u' ', u'_'));
        // An explorer left open would satisfy the next round's wait before that run had produced
        // anything.
        explorer->AskToSaveOnClose = false;
        delete explorer;
    }
}
