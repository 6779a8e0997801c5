// The tree presenters: a result goes into a tree explorer that owns it, the
// progress object goes once the window has the record, and an empty or
// aborted result opens no window; divergence times and gene trees; the
// session-test mode.
#include "PresentTestSupport.h"

#include "datamodel/PartitionList.h"
#include "datamodel/TreeList.h"
#include "divtime/CorrelationTest.h"
#include "foundation/PrivateFolder.h"
#include "foundation/ProgramFlags.h"
#include "foundation/RuntimeProgress.h"
#include "results/present/ui/TreeResultWindows.h"
#include "treewindows/ui/TreeViewForm.h"

#include <QApplication>
#include <QDir>
#include <QSpinBox>
#include <gtest/gtest.h>

namespace {

// Hands hand-made results to the tree presenters and looks at the explorer windows that open, or
// that must not. A record goes in by move, and from then on it is examined through the model of
// the window that took it, while a message sink catches what the user would be told. Open windows
// are counted over the whole application, so the tests close all explorers before they start and
// after a window was expected. The last test sets a global flag that makes the presenter write and
// read back a session, and must reset it.
std::vector<TTreeViewForm *> OpenExplorers()
{
    std::vector<TTreeViewForm *> forms;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *form = qobject_cast<TTreeViewForm *>(w); form && form->isVisible())
            forms.push_back(form);
    return forms;
}

// Safe to call with none open. OpenExplorers returns a list of its own, so deleting windows does
// not disturb the loop.
void CloseExplorers()
{
    // Deleted rather than closed: closing asks whether to save the session.
    for (TTreeViewForm *form : OpenExplorers())
        delete form;
}

// A neighbor-joining result of four taxa with one tree.
TAnalysisRecordPtr DistanceRecord(bool ABootstrap)
{
    // The new record comes with a progress object, which the options line below needs.
    TAnalysisRecordPtr info = NewAnalysisRecord();
    // The first name differs from the "a" in the Newick text, so a test can tell whether the
    // window's names come from the record or from the tree.
    const QStringList names = {QStringLiteral("<script>a</script>"), QStringLiteral("b"),
                               QStringLiteral("c"), QStringLiteral("d")};
    info->MyTaxaNames = std::make_unique<QStringList>(names);
    info->NoOfSeqs = 4;
    info->MyTreePack = std::make_unique<TTreePack>();
    info->MyTreePack->AddType(ttNJ);
    // Stored with the progress object, which the presenter releases; the text must have been
    // copied to the tree list by then.
    info->MyProgress->AddAnalysisOptions(QStringLiteral("No. of Seqs"), QStringLiteral("4"));
    auto list = std::make_unique<TTreeList>();
    EXPECT_TRUE(list->ImportFromNewick(QStringLiteral("((a:0.1,b:0.2):0.05,(c:0.1,d:0.3):0.05);"),
                                       nullptr, false));
    info->SetMyOriTreeList(std::move(list));
    // Adds the partitions of 100 replicates. The number that succeeded is left to each test, as it
    // decides whether the result counts as aborted.
    if (ABootstrap) {
        info->MyTreePack->AddType(ttBootstrap);
        info->NoOfReps = 100;
        info->MyBootPartitions = std::make_unique<TPartitionList>(4, 100);
    }
    return info;
}

} // namespace

TEST(TreeResultWindowsTest, DistanceTreesGoToAnExplorerThatOwnsThem)
{
    ScopedConfigFolder config;
    CloseExplorers();
    RecordingMessageSink shown;
    // The record is a temporary that the presenter takes over, so afterwards it can be reached
    // only through the window.
    ShowDistanceTreesInExplorer(DistanceRecord(false));
    const auto forms = OpenExplorers();
    ASSERT_EQ(forms.size(), 1u) << shown.shown.join(u'\n').toStdString();
    const TAnalysisInfo *kept = forms[0]->Model().AnalysisInfo();
    ASSERT_TRUE(kept);
    // The window keeps the record but not its progress object.
    EXPECT_EQ(kept->MyProgress, nullptr);
    ASSERT_EQ(kept->MyOriTreeList()->Information.size(), 1);
    // The option recorded by DistanceRecord has survived the release of the progress object as
    // information on the tree list.
    EXPECT_TRUE(kept->MyOriTreeList()->Information[0].contains(QStringLiteral("No. of Seqs")));
    // The record's name replaced the tree's "a", and its markup is kept as plain characters.
    EXPECT_EQ(kept->MyOriTreeList()->OTUNames.first(), QStringLiteral("<script>a</script>"));
    EXPECT_TRUE(shown.shown.isEmpty()) << shown.shown.join(u'\n').toStdString();
    CloseExplorers();
}

TEST(TreeResultWindowsTest, BadResultsOpenNoWindow)
{
    ScopedConfigFolder config;
    CloseExplorers();
    struct TCase
    {
        const char *Name;
        // A full call and not just a record, because the cases go through different presenters.
        std::function<void()> Show;
        const char *Message;
    };
    // The cases run from no record at all, through an empty tree list and zero valid replicates,
    // to a likelihood request without an analyzer. The last one asks for no tree and must end
    // without any message.
    const std::vector<TCase> cases = {
        {"no record", [] { ShowDistanceTreesInExplorer(TAnalysisRecordPtr()); },
         "There is no result to show."},
        {"no tree",
         [] {
             auto info = DistanceRecord(false);
             info->SetMyOriTreeList(std::make_unique<TTreeList>());
             ShowDistanceTreesInExplorer(std::move(info));
         },
         "The analysis did not produce a tree to show."},
        {"all replicates failed",
         [] {
             auto info = DistanceRecord(true);
             info->ValidReps = 0;
             ShowDistBootstrapTreesInExplorer(std::move(info));
         },
         "The calculation has been aborted because all bootstrap replicates failed."},
        {"ML without a likelihood tree",
         [] {
             auto info = DistanceRecord(false);
             info->MyTreePack->AddType(ttInferTree);
             ShowMLTreesInExplorer(std::move(info));
         },
         "Oh no! An error occurred when displaying the tree: The analysis produced no maximum "
         "likelihood result to "
         "show."},
        {"ML that asks for no tree", [] { ShowMLTreesInExplorer(DistanceRecord(false)); }, ""},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        // A new sink for each case, so that messages do not add up from one to the next.
        RecordingMessageSink shown;
        c.Show();
        EXPECT_TRUE(OpenExplorers().empty());
        // The messages are joined before comparing, so a second message fails the case as well as
        // a wrong one; an empty text means that nothing was shown.
        EXPECT_EQ(shown.shown.join(u'\n'), QString::fromUtf8(c.Message));
    }
    auto aborted = DistanceRecord(true);
    // Only 3 of the 100 replicates are valid: not zero, as in the case above, but still a run that
    // ended early. The presenter reports this by returning false.
    aborted->ValidReps = 3;
    RecordingMessageSink shown;
    EXPECT_FALSE(ShowMLBootstrapTreesInExplorer(std::move(aborted)));
    EXPECT_TRUE(OpenExplorers().empty());
}

TEST(TreeResultWindowsTest, MLTreeWithItsModelInformation)
{
    ScopedConfigFolder config;
    CloseExplorers();
    const TTestAlignment a = ReadTestFasta(QStringLiteral("likelihood/ml_alignment.fasta"));
    const auto tree = ReadTestNewickFile(QStringLiteral("likelihood/ml_tree.nwk"), a.Names);
    // Alpha 0, no invariant sites and a single category: the plain model without rate variation.
    auto model = std::make_unique<THKYModel>(0.0, false, 1);
    model->SetParamsFromSeqs(a.Seqs);
    auto info = LikelihoodRecord(a, *tree, std::move(model), false, false, false);
    // ttInferTree matters here: the same presenter shows neither window nor message for a record
    // that has neither this nor ancestral states among its types.
    info->MyTreePack->AddType(ttInferTree);
    info->MyTreePack->AddType(ttML);
    info->MyTreePack->AddType(ttAncState);
    info->MyTreePack->SetSearchLevel(3);
    RecordingMessageSink shown;
    ShowMLTreesInExplorer(std::move(info));
    const auto forms = OpenExplorers();
    ASSERT_EQ(forms.size(), 1u) << shown.shown.join(u'\n').toStdString();
    const TAnalysisInfo *kept = forms[0]->Model().AnalysisInfo();
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->MyOriTreeList()->ValueName, QStringLiteral("LogL"));
    // The level set as 3 is read back as 2 from the record the window keeps.
    EXPECT_EQ(kept->MyTreePack->SearchLevel(), 2);
    ASSERT_TRUE(forms[0]->Model().MLAnalyzer());
    // The list holds one entry, for the single model of this analysis.
    EXPECT_EQ(forms[0]->Model().MLAnalyzer()->ModelInfoList.Count(), 1);
    // Asked for ancestral states: the window opens showing all of them.
    EXPECT_TRUE(forms[0]->Model().OriTree().StoredShowCharState());
    const QString shot = qEnvironmentVariable("VEXA_SCREENSHOT_DIR");
    if (!shot.isEmpty()) {
        QApplication::processEvents();
        forms[0]->grab().save(shot + QStringLiteral("/ml_tree_explorer.png"));
    }
    CloseExplorers();
}

TEST(TreeResultWindowsTest, AncestralStatesForTheMutationWindowOpenAtItsSiteRootedAsATopology)
{
    ScopedConfigFolder config;
    CloseExplorers();
    const TTestAlignment a = ReadTestFasta(QStringLiteral("likelihood/ml_alignment.fasta"));
    const auto tree = ReadTestNewickFile(QStringLiteral("likelihood/ml_tree.nwk"), a.Names);
    // The outgroup the launcher marks for the mutation window's analyses.
    tree->SetIsOutgroupMember(0, true);
    // Both rounds use the same tree with the same outgroup mark; LikelihoodRecord clones it, so
    // the first round cannot alter the second. Only IsDrovaAnalysis differs.
    for (const bool drova : {false, true}) {
        auto model = std::make_unique<THKYModel>(0.0, false, 1);
        model->SetParamsFromSeqs(a.Seqs);
        auto info = LikelihoodRecord(a, *tree, std::move(model), false, false, false);
        info->MyTreePack->AddType(ttML);
        info->MyTreePack->AddType(ttAncState);
        info->IsDrovaAnalysis = drova;
        // Set in both rounds, to show that the site is followed only when the flag is on.
        info->DrovaQueryIndex = 3;
        RecordingMessageSink shown;
        ShowMLTreesInExplorer(std::move(info));
        const auto forms = OpenExplorers();
        ASSERT_EQ(forms.size(), 1u) << shown.shown.join(u'\n').toStdString();
        // The window opens at site 3 with the flag and at site 1 without it.
        EXPECT_EQ(forms[0]->SiteNumberBox()->value(), drova ? 3 : 1) << drova;
        TTreeBox &box = forms[0]->Model().OriTree();
        EXPECT_EQ(box.StoredShowTopologyOnly(), drova);
        EXPECT_EQ(forms[0]->Action(QStringLiteral("ActionTopology"))->isChecked(), drova);
        // Rooted on the outgroup: the root's one side is the outgroup taxon alone.
        const auto outgroupTip = [](const TNode *ANode) {
            // A node without a first descendant is a tip. Node indexes count from 1, so the taxon
            // marked as member 0 above is the one with index 1.
            return !ANode->Des1 && ANode->Index == 1;
        };
        // The outgroup may be on either side of the root. Without the flag neither side may be
        // that tip, although the mark is there.
        const bool onOutgroup = outgroupTip(box.Root->Des1) || outgroupTip(box.Root->Des2);
        EXPECT_EQ(onOutgroup, drova);
        CloseExplorers();
    }
}

TEST(TreeResultWindowsTest, GeneTreeWithItsDuplicationsMarked)
{
    ScopedConfigFolder config;
    CloseExplorers();
    // One duplication (the root: species x on both sides) and two speciations.
    const auto geneTree = [](int ARootAt) {
        // Builds a fresh record for each call, since the presenter takes it over. The argument is
        // the branch to root on, counted from 0, with -1 to leave the root as it is.
        TAnalysisRecordPtr info = NewAnalysisRecord();
        info->InitialUsrOperation = dtdoGeneDupInference;
        info->MyTaxaNames =
            std::make_unique<QStringList>(QStringList{QStringLiteral("x1"), QStringLiteral("y1"),
                                                      QStringLiteral("x2"), QStringLiteral("y2")});
        info->NoOfSeqs = 4;
        info->MyTreePack = std::make_unique<TTreePack>();
        auto list = std::make_unique<TTreeList>();
        EXPECT_TRUE(list->ImportFromNewick(QStringLiteral("((x1:1,y1:1):1,(x2:1,y2:1):1);"),
                                           nullptr, false));
        TTreeData &tree = *list->Items(0);
        // Four tips take the nodes 0 to 3, so 4 to 6 are the inner ones, with 6 as the root. Node
        // 6 becomes the duplication, 4 and 5 the speciations.
        for (int v = 4; v < 7; ++v) {
            tree.SetIsGeneDupEvent(v, v == 6);
            tree.SetIsSpeciationEvent(v, v != 6);
        }
        info->SetMyOriTreeList(std::move(list));
        info->EnsureGeneDupsInfo().GeneDupsRootIndex = ARootAt;
        return info;
    };
    // Shown as it came, and rooted on the branch above the first taxon.
    for (const int rootAt : {-1, 0}) {
        SCOPED_TRACE(rootAt);
        RecordingMessageSink shown;
        ShowGeneDupTreesInExplorer(geneTree(rootAt));
        const auto forms = OpenExplorers();
        ASSERT_EQ(forms.size(), 1u) << shown.shown.join(u'\n').toStdString();
        const TAnalysisInfo *kept = forms[0]->Model().AnalysisInfo();
        ASSERT_TRUE(kept && kept->GeneDupsInfo());
        // The builder sets only the marks on the nodes, so these totals were counted on the way to
        // the window. They must stay 1 and 2 after rerooting as well.
        EXPECT_EQ(kept->GeneDupsInfo()->NumGeneDups, 1);
        EXPECT_EQ(kept->GeneDupsInfo()->NumSpeciations, 2);
        const TTreeBox &box = forms[0]->Model().OriTree();
        if (rootAt == 0) {
            ASSERT_TRUE(box.Root && box.Root->Des1 && box.Root->Des2);
            // Root index 0 names the branch of the first taxon, whose node has index 1, so that
            // tip must now hang directly from the root.
            EXPECT_TRUE(box.Root->Des1->Index == 1 || box.Root->Des2->Index == 1);
        }
        EXPECT_TRUE(box.IsGeneDups);
        EXPECT_TRUE(box.ShowGeneDupMarkers);
        EXPECT_TRUE(box.HasGeneDups);
        EXPECT_TRUE(box.HasSpeciations);
        EXPECT_TRUE(box.ShowSpeciationMarkers);
        // Gene trees are never timed on request.
        EXPECT_FALSE(forms[0]->Model().CanComputeTimes());
        EXPECT_TRUE(shown.shown.isEmpty()) << shown.shown.join(u'\n').toStdString();
        CloseExplorers();
    }
    {
        // A root index that names no branch: the message, and no window.
        RecordingMessageSink shown;
        // The tree has seven nodes, so 40 is out of range. The message counts branches from 1 and
        // therefore speaks of branch 41.
        ShowGeneDupTreesInExplorer(geneTree(40));
        EXPECT_TRUE(OpenExplorers().empty());
        ASSERT_EQ(shown.shown.size(), 1);
        EXPECT_TRUE(shown.shown[0].startsWith(
            QStringLiteral("Oh no! An error occurred when displaying the tree: There is "
                           "no branch 41")))
            << shown.shown[0].toStdString();
    }
}

TEST(TreeResultWindowsTest, DivergenceTimeResultsWithoutATimetreeOpenNoWindow)
{
    ScopedConfigFolder config;
    CloseExplorers();
    // The ML presenter takes a second argument, so lambdas give all three the same form.
    const struct
    {
        const char *Name;
        std::function<void(TAnalysisRecordPtr)> Show;
    } cases[] = {
        {"branch lengths", [](TAnalysisRecordPtr A) { ShowRelTimeBLensResult(std::move(A)); }},
        {"least squares", [](TAnalysisRecordPtr A) { ShowRelTimeLSResult(std::move(A)); }},
        {"ML", [](TAnalysisRecordPtr A) { ShowRelTimeMLResult(std::move(A), nullptr); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        // Each presenter is tried with an empty tree list and with a tree that has no times.
        for (const bool withTree : {false, true}) {
            auto info = DistanceRecord(false);
            info->InitialUsrOperation = dtdoRelTimeBLens;
            if (!withTree)
                info->SetMyOriTreeList(std::make_unique<TTreeList>());
            RecordingMessageSink shown;
            c.Show(std::move(info));
            EXPECT_TRUE(OpenExplorers().empty());
            // Exactly one message is due. The empty list lacks a timetree too, but the check for a
            // tree comes first and ends the matter.
            ASSERT_EQ(shown.shown.size(), 1);
            EXPECT_EQ(shown.shown[0],
                      withTree ? QStringLiteral("The divergence time analysis did not produce a "
                                                "timetree to show.")
                               : QStringLiteral("The analysis did not produce a tree to show."));
        }
    }
}

TEST(TreeResultWindowsTest, SessionTestModeWritesAndReadsTheTreeSessionBack)
{
    ScopedConfigFolder config;
    CloseExplorers();
    const TTestAlignment a = ReadTestFasta(QStringLiteral("likelihood/ml_alignment.fasta"));
    const auto tree = ReadTestNewickFile(QStringLiteral("likelihood/ml_tree.nwk"), a.Names);
    auto model = std::make_unique<THKYModel>(0.0, false, 1);
    model->SetParamsFromSeqs(a.Seqs);
    auto info = LikelihoodRecord(a, *tree, std::move(model), false, false, false);
    info->MyTreePack->AddType(ttInferTree);
    // Listed before the run, so that session files already in the folder do not count against it.
    const QStringList before = QDir(GetTempFolder()).entryList({QStringLiteral("*.vtsx")});
    RecordingMessageSink shown;
    // The flag is global and would change how later tests behave. EXPECT_NO_THROW catches what the
    // call throws, so the reset is reached in either case.
    IsSessionTest = true;
    EXPECT_NO_THROW(ShowMLTreesInExplorer(std::move(info)));
    IsSessionTest = false;
    // (The caption's citation warnings are shown in this mode.)
    for (const auto &box : shown.boxes)
        EXPECT_EQ(box.kind, QStringLiteral("warning")) << box.text.toStdString();
    // The window closed and its session file is gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(OpenExplorers().empty());
    // The same listing as before shows that the presenter removed the session file it wrote.
    EXPECT_EQ(QDir(GetTempFolder()).entryList({QStringLiteral("*.vtsx")}), before);
    // A failure in that mode reaches the caller.
    IsSessionTest = true;
    // A tree is asked for but there is no likelihood analyzer. Outside this mode the same record
    // leads to a message, as BadResultsOpenNoWindow checks; here the error has to be thrown.
    auto noTree = DistanceRecord(false);
    noTree->MyTreePack->AddType(ttInferTree);
    EXPECT_THROW(ShowMLTreesInExplorer(std::move(noTree)), EVexaError);
    // Reached even if the wrong exception comes, since EXPECT_THROW catches that too and reports
    // it as a failure.
    IsSessionTest = false;
}
