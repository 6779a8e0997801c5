/*
 * Checks the explorer's rules on a TTreeViewModel, without opening a window: which actions are
 * enabled, visible or checked, which status and info texts appear, and which boxes and tabs a
 * result sets up. A test loads a fixture result or a Newick text into the model, makes a tab's box
 * current or focuses a node where that matters, and then calls the rule function and compares its
 * output. ComputeTreeActionStates answers in two ways, by filling the Enabled and Checked maps of
 * the facts passed in and by returning states with optional fields, and the tests read both.
 * Expected values come from tables in the code, from reference files, or from the analyzer's own
 * strings.
 */
#include "ReferenceTable.h"
#include "TreeViewTestSupport.h"

#include "treewindows/TreeActionStates.h"
#include "treewindows/TreeInfoPanes.h"

#include "foundation/VexaFormat.h"

#include <QHash>
#include <QSet>
#include <algorithm>

using namespace twtest;

namespace {

// The explorer after one kind of result, showing the box of ATab.
void Take(TTreeViewModel &M, const QString &AKind)
{
    // Both kinds load the same six-taxon tree, so a difference between their rows comes from
    // RootingMode alone. A kind not named here loads nothing. The caller picks the tab's box
    // afterwards.
    if (AKind == QLatin1String("newick") || AKind == QLatin1String("rooting")) {
        M.DisplayTreeList(ListOf(QLatin1String(SixTaxa)));
        M.RootingMode = AKind == QLatin1String("rooting");
    } else if (AKind == QLatin1String("nj-boot")) {
        TakeDistanceResult(M, true);
    } else if (AKind == QLatin1String("mp")) {
        TakeParsimonyResult(M);
    } else if (AKind == QLatin1String("ml")) {
        TakeLikelihoodResult(M);
    }
}

// Puts the box into one of the selection states named in the rule table. Focus is cleared first,
// so "none", or a text not known here, leaves nothing selected.
void Select(TTreeBox &T, const QString &ASelection)
{
    T.ClearFocus();
    // Box nodes count from 1 with the taxa first, so branch 1 leads to a taxon.
    if (ASelection == QLatin1String("taxon branch"))
        T.FocusOnBranch(1);
    else if (ASelection == QLatin1String("interior node"))
        for (int i = T.NoOfOTUs() + 1; i < T.GetNoOfNodes(); ++i)
            if (T.Node[i] != T.Root) {
                // With six taxa the search starts at node 7. The root is passed over because the
                // rows mean an interior node other than the root, and the first match is enough.
                T.FocusOnNode(i);
                break;
            }
}

// The rule table speaks only for these actions; a change to another one goes unnoticed there.
// Adding or moving a name here changes the expected text of the rows that enable it.
const QStringList Watched = {
    QStringLiteral("ActionSaveSession"),
    QStringLiteral("ActionSubtreeOption"),
    QStringLiteral("ActionRootOnMidpoint"),
    QStringLiteral("ActionTopology"),
    QStringLiteral("ActionRadial"),
    QStringLiteral("ActionBranchLengthDisplay"),
    QStringLiteral("ActionBranchInfoDisplay"),
    QStringLiteral("ActionExportAnalysisSummary"),
    QStringLiteral("ActionAncStateShowAll"),
    QStringLiteral("ActionLaunchGeneDupsSearch"),
    QStringLiteral("ActionCondensed"),
    QStringLiteral("ActionReltime"),
    QStringLiteral("ActionExportCurrentTreeClock"),
};

// One situation and its expected outcome: Kind goes to Take, Selection to Select, and Tab is the
// caption of the tab shown, empty when the window has no tabs.
struct TRuleRow
{
    const char *Kind, *Tab, *Selection;
    // The watched actions that end up enabled, in the order of Watched.
    const char *Enabled;
};

// Adjacent string pieces are joined by the compiler, so each piece but the last must end in a
// space, and the last must not. Without it two names would run together and the comparison with
// the joined list would fail.
const TRuleRow RuleRows[] = {
    {"newick", "", "none",
     "ActionSaveSession ActionRootOnMidpoint ActionTopology ActionRadial "
     "ActionBranchLengthDisplay"},
    {"newick", "", "interior node",
     "ActionSaveSession ActionSubtreeOption ActionRootOnMidpoint ActionTopology ActionRadial "
     "ActionBranchLengthDisplay"},
    // Rooting mode leaves no editing, rooting or length display to the user.
    {"rooting", "", "interior node", ""},
    // The original tree of a bootstrap run carries no support values of its own here.
    {"nj-boot", "Original Tree", "none",
     "ActionSaveSession ActionRootOnMidpoint ActionTopology ActionRadial ActionBranchLengthDisplay "
     "ActionExportAnalysisSummary ActionLaunchGeneDupsSearch ActionReltime"},
    {"nj-boot", "Original Tree", "taxon branch",
     "ActionSaveSession ActionSubtreeOption ActionRootOnMidpoint ActionTopology ActionRadial "
     "ActionBranchLengthDisplay ActionExportAnalysisSummary ActionLaunchGeneDupsSearch "
     "ActionReltime"},
    // The consensus: supports and condensing, no topology switch, lengths or dating.
    {"nj-boot", "Bootstrap consensus tree", "none",
     "ActionSaveSession ActionBranchInfoDisplay ActionExportAnalysisSummary ActionCondensed"},
    // The fixture's parsimony tree is rooted and has lengths: no midpoint rooting.
    {"mp", "", "none",
     "ActionSaveSession ActionTopology ActionBranchLengthDisplay ActionExportAnalysisSummary "
     "ActionAncStateShowAll "
     "ActionLaunchGeneDupsSearch ActionReltime"},
    {"mp", "", "interior node",
     "ActionSaveSession ActionSubtreeOption ActionTopology ActionBranchLengthDisplay "
     "ActionExportAnalysisSummary "
     "ActionAncStateShowAll ActionLaunchGeneDupsSearch ActionReltime"},
    {"ml", "", "interior node",
     "ActionSaveSession ActionSubtreeOption ActionTopology ActionRadial ActionBranchLengthDisplay "
     "ActionExportAnalysisSummary "
     "ActionAncStateShowAll ActionLaunchGeneDupsSearch ActionReltime"},
};

} // namespace

// Builds each row's situation in a fresh model, so no focus, mode or current tree carries over
// from the row before.
TEST(TreeActionRules, ResultKindTabAndSelectionGiveTheEnabledActions)
{
    for (const TRuleRow &row : RuleRows) {
        SCOPED_TRACE(std::string(row.Kind) + " / " + row.Tab + " / " + row.Selection);
        TTreeViewModel M;
        Take(M, QLatin1String(row.Kind));
        TTreeActionFacts facts;
        facts.SelectedTab = QLatin1String(row.Tab);
        facts.HasTabs = !facts.SelectedTab.isEmpty();
        // The current tree has to follow the tab before the states are computed, since the rules
        // look at the model's current tree as well as at the tab's name. Without a box for the
        // tab, the model's own choice stays.
        if (TTreeBox *byTab = M.TreeForTab(facts.SelectedTab))
            M.SetCurrentTree(byTab);
        ASSERT_NE(M.Tree(), nullptr);
        Select(*M.Tree(), QLatin1String(row.Selection));
        // Starts from every action switched off, so an action counts as enabled only if the
        // computation turned it on.
        for (const QString &name : TreeActionNames())
            facts.Enabled[name] = false;
        ComputeTreeActionStates(M, facts);
        QStringList enabled;
        for (const QString &name : Watched)
            if (facts.Enabled.value(name))
                enabled << name;
        // Comparing the whole joined text catches an action that is wrongly enabled as well as one
        // that is missing, and a failure prints both lists.
        EXPECT_EQ(enabled.join(QLatin1Char(' ')).toStdString(), row.Enabled);
    }
}

// The gene-duplication search needs an analysis record to copy and the tree
// that record was computed on; a shown search result is not searched again
// except in the wizard's own rooting window.
TEST(TreeActionRules, FindGeneDuplicationsNeedsTheOriginalTreeOfAnAnalysis)
{
    // The pairs differ in one thing at a time: rooting mode makes no difference to a file or a
    // plain NJ record, but it switches the search on for a gene-duplication result.
    struct
    {
        const char
            *Source; // "file": a Newick file, "nj", "nj-boot" or "gene-dups": a result record
        bool Rooting;
        const char *Tab;
        bool Enabled;
    } cases[] = {
        {"file", false, "", false},
        {"file", true, "", false},
        {"nj", false, "", true},
        {"nj", true, "", true},
        {"nj-boot", false, "Original Tree", true},
        {"nj-boot", false, "Bootstrap consensus tree", false},
        {"gene-dups", false, "", false},
        {"gene-dups", true, "", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.Source) + (c.Rooting ? " rooting " : " ") + c.Tab);
        TTreeViewModel M;
        // Set before the result is loaded, so the mode is already in force during intake.
        M.RootingMode = c.Rooting;
        const QString source = QLatin1String(c.Source);
        if (source == QLatin1String("file")) {
            ASSERT_TRUE(M.ImportNewick(DataPath(QStringLiteral("treewindows/nj40.nwk")), false))
                << M.LastError.toStdString();
        } else {
            std::unique_ptr<TAnalysisInfo> info =
                DistanceRecord(source == QLatin1String("nj-boot"));
            // The record has to be marked while the test still owns it; the move into the model
            // below empties the pointer.
            if (source == QLatin1String("gene-dups"))
                info->SetIsGeneDupsTree(true);
            M.SetAnalysisInfo(std::move(info), true);
        }
        TTreeActionFacts facts;
        facts.SelectedTab = QLatin1String(c.Tab);
        facts.HasTabs = !facts.SelectedTab.isEmpty();
        if (TTreeBox *byTab = M.TreeForTab(facts.SelectedTab))
            M.SetCurrentTree(byTab);
        ComputeTreeActionStates(M, facts);
        // A name absent from the map reads as false, so the rows expecting false do not require an
        // explicit entry.
        EXPECT_EQ(facts.Enabled.value(QStringLiteral("ActionLaunchGeneDupsSearch")), c.Enabled);
    }
}

TEST(TreeActionRules, RootingModeHidesTheEditingActions)
{
    TTreeViewModel M;
    Take(M, QStringLiteral("rooting"));
    TTreeActionFacts facts;
    QSet<QString> hidden;
    // Visible is optional: the first test asks whether the state says anything about visibility,
    // the second whether it says hidden. An unset field does not count as hidden.
    for (const TTreeActionState &s : ComputeTreeActionStates(M, facts))
        if (s.Visible && !*s.Visible)
            hidden.insert(s.Name);
    for (const char *name :
         {"ActionSaveSession", "ActionFormattingTools", "ActionPoint", "ActionSwap",
          "ActionCompress", "ActionSubtreeOption", "ActionTopology", "ActionRadial",
          "ActionCircular", "ActionCondensed", "ActionConsensus", "ActionDisplaySeparately"})
        EXPECT_TRUE(hidden.contains(QLatin1String(name))) << name;
    EXPECT_EQ(TreeStatusText(M, QString()), QStringLiteral("Displaying Tree to Root"));
}

// The tree text has no branch lengths, so there are no distances from which a midpoint could be
// found.
TEST(TreeActionRules, MidpointRootingIsUncheckedWhenItCannotBeUsed)
{
    TTreeViewModel M;
    M.DisplayTreeList(ListOf(QStringLiteral("((A,B),(C,D),E);")));
    TTreeActionFacts facts;
    // The check mark is set beforehand so that the test can see the computation remove it, not
    // merely leave it unset.
    facts.Checked[QStringLiteral("ActionRootOnMidpoint")] = true;
    ComputeTreeActionStates(M, facts);
    EXPECT_FALSE(facts.Enabled.value(QStringLiteral("ActionRootOnMidpoint")));
    EXPECT_FALSE(facts.Checked.value(QStringLiteral("ActionRootOnMidpoint")));
}

// Root on a branch and at the midpoint stay grey on a tree that came rooted
// or is drawn from node heights; their tips then say why, and otherwise say
// what the action does.
TEST(TreeActionRules, GreyRootingActionsSayWhy)
{
    // The last row has a rooted tree like the second, yet its action is enabled: rooting mode
    // overrides the refusal for a tree that came rooted.
    const struct
    {
        const char *Source;
        bool Rooted, Linearized, RootingMode, Enabled;
        const char *Tip;
    } rows[] = {
        {"unrooted tree", false, false, false, true, "Click a branch"},
        {"rooted tree file", true, false, false, false, "the tree came rooted"},
        {"clock tree", true, true, false, false, "drawn from node heights"},
        {"rooting for a wizard", true, false, true, true, "Click a branch"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.Source);
        TTreeViewModel M;
        auto list = ListOf(QStringLiteral("((A:1,B:1):1,(C:1.5,D:0.5):1);"));
        list->isRooted = row.Rooted;
        M.DisplayTreeList(std::move(list));
        // The rooted flag is given to the list before it is displayed and to the box afterwards,
        // so both agree whatever the display step derived from the text.
        M.Tree()->SetIsRooted(row.Rooted);
        M.Tree()->SetIsLinearized(row.Linearized);
        M.RootingMode = row.RootingMode;
        TTreeActionFacts facts;
        const std::vector<TTreeActionState> states = ComputeTreeActionStates(M, facts);
        const auto it = std::find_if(states.begin(), states.end(), [](const TTreeActionState &s) {
            return s.Name == QLatin1String("ActionRootOnBranch");
        });
        ASSERT_NE(it, states.end());
        // An unset state falls back to the opposite of what is expected, so it fails in both
        // directions: for an expected true it reads as false, and the reverse.
        EXPECT_EQ(it->Enabled.value_or(!row.Enabled), row.Enabled);
        ASSERT_TRUE(it->Tip);
        EXPECT_TRUE(it->Tip->contains(QLatin1String(row.Tip))) << it->Tip->toStdString();
        // The refusal text and the enabled state must agree: an empty text means rooting is
        // allowed.
        EXPECT_EQ(RootingRefusal(M).isEmpty(), row.Enabled);
        // Midpoint rooting is compared only outside rooting mode, where it follows the same
        // refusal as rooting on a branch.
        if (!row.RootingMode) {
            const auto mid =
                std::find_if(states.begin(), states.end(), [](const TTreeActionState &s) {
                    return s.Name == QLatin1String("ActionRootOnMidpoint");
                });
            ASSERT_NE(mid, states.end());
            EXPECT_EQ(*mid->Enabled, row.Enabled);
            if (!row.Enabled) {
                EXPECT_EQ(*mid->Tip, RootingRefusal(M));
            }
        }
    }
}

TEST(TreeStatusLine, TextsOfTheShownTree)
{
    TTreeViewModel M;
    TakeDistanceResult(M, true);
    EXPECT_EQ(TreeStatusText(M, QStringLiteral("Bootstrap consensus tree")), QString());
    // The expected sum is taken from the same box, so this pins the label and the eight decimals,
    // not the number itself. The consensus tab above shows no text at all.
    const QString sbl =
        FloatToStrFixed(M.OriTree().GetSumOfBranchLengths(M.OriTree().TreeIndex()), 18, 8);
    EXPECT_EQ(TreeStatusText(M, QStringLiteral("Original Tree")), QStringLiteral("SBL = ") + sbl);
}

// The consensus tree of a likelihood bootstrap has no likelihood of its own:
// its tab showed a likelihood of 0.00.
TEST(TreeStatusLine, ConsensusOfALikelihoodBootstrapShowsNoLikelihood)
{
    TTreeViewModel M;
    auto info = LikelihoodRecord();
    // The bootstrap type and the partitions must be in the record before the model takes it,
    // because the intake decides from the record whether there is a consensus tree.
    info->MyTreePack->AddType(ttBootstrap);
    // All white space is removed so that three copies can be put end to end as three identical
    // replicate trees.
    const QString tree =
        ReadText(QStringLiteral("likelihood/ml_tree.nwk")).simplified().remove(QLatin1Char(' '));
    info->MyBootPartitions = BootPartitions(tree + tree + tree);
    M.SetAnalysisInfo(std::move(info), true);
    ASSERT_TRUE(M.HasBootTree);
    EXPECT_TRUE(
        TreeStatusText(M, QStringLiteral("Original Tree")).startsWith(QLatin1String("LogL = -")));
    M.SetCurrentTree(&M.BootTree());
    ASSERT_EQ(M.BootTree().TreeIndex(), 0);
    const QString consensus = TreeStatusText(M, QStringLiteral("Bootstrap consensus tree"));
    // Looking for the equals sign between spaces rules out any labelled value, a sum of branch
    // lengths as well as a likelihood.
    EXPECT_FALSE(consensus.contains(QLatin1String(" = "))) << consensus.toStdString();
}

TEST(TreeInfoPanes, BranchStatisticTexts)
{
    // Whole counts keep the form "12 / 50", while fractions become percentages: 0.7385 of 1 is
    // 73.85 and shows as 74, but 87.5 of 100 shows as 87. A maximum of 0 leaves the bare number,
    // 3.25 as 3, so nothing is divided by zero.
    struct
    {
        double Stats, Max;
        const char *Text;
    } cases[] = {{87, 100, "87 / 100"}, {87.5, 100, "87 %"}, {0.95, 1, "95 %"},
                 {0.7385, 1, "74 %"},   {12, 50, "12 / 50"}, {3.25, 0, "3"}};
    for (const auto &c : cases)
        EXPECT_EQ(BranchStatisticText(c.Stats, c.Max).toStdString(), c.Text)
            << c.Stats << " of " << c.Max;
}

TEST(TreeInfoPanes, SumOfBranchLengthsAgreesWithApe)
{
    for (const QStringList &row : ReadReferenceTable(QStringLiteral("treewindows/sbl.ref"), 2)) {
        SCOPED_TRACE(row[0].toStdString());
        TTreeViewModel M;
        ASSERT_TRUE(M.ImportNewick(DataPath(QStringLiteral("treewindows/") + row[0]), false))
            << M.LastError.toStdString();
        const TInfoRows rows = TreeInfoRows(M);
        // An empty text would convert to 0 and could pass for a real sum, so it is ruled out
        // first.
        ASSERT_FALSE(rows.ValueOf(QStringLiteral("SBL")).isEmpty());
        // The tolerance is half a unit of the eighth decimal, the most that rounding to eight
        // decimals can add.
        EXPECT_NEAR(rows.ValueOf(QStringLiteral("SBL")).toDouble(), row[1].toDouble(), 5e-9);
        EXPECT_EQ(rows.ValueOf(QStringLiteral("Type")),
                  M.OriTree().isRooted ? QStringLiteral("Rooted") : QStringLiteral("Unrooted"));
    }
}

// Node numbers may differ between the program and the reference, so nodes are matched by the set
// of taxa below them.
TEST(TreeInfoPanes, ParsimonyStateSetsAgreeWithPhangornMPR)
{
    TTreeViewModel M;
    TakeParsimonyResult(M);
    ASSERT_TRUE(M.HasAncestralStates());
    const TTreeList *list = M.OriTree().TreeListView();
    ASSERT_NE(list, nullptr);
    // The tree as written in the file, rooted where the script rooted it.
    auto written =
        ListOf(ReadText(QStringLiteral("treewindows/pars_tree.nwk")).trimmed(), &list->OTUNames);
    const TTreeData &tree = *written->Items(0);
    const int n = tree.NoOfOTUs();
    // A rooted binary tree of n taxa has 2n - 1 nodes: indexes 0 to n - 1 are the taxa, and
    // interior record k sits at n + k.
    std::vector<QStringList> tips(size_t(2 * n - 1));
    for (int t = 0; t < n; ++t)
        tips[size_t(t)] << list->OTUNames[t];
    // Joins the taxa of both children. This relies on children being stored before their parent; a
    // child not yet filled in would contribute an empty list.
    for (int k = 0; k < n - 1; ++k)
        tips[size_t(n + k)] =
            tips[size_t(tree.NodeArray(k).des1)] + tips[size_t(tree.NodeArray(k).des2)];
    // The key is the sorted names joined by commas, the form the reference table uses in its first
    // column.
    QHash<QString, int> nodeOfClade;
    for (int v = n; v < 2 * n - 1; ++v) {
        QStringList names = tips[size_t(v)];
        names.sort();
        nodeOfClade.insert(names.join(QLatin1Char(',')), v);
    }
    int compared = 0;
    for (const QStringList &row :
         ReadReferenceTable(QStringLiteral("treewindows/pars_mpr.ref"), 3)) {
        ASSERT_TRUE(nodeOfClade.contains(row[0])) << row[0].toStdString();
        const int v = nodeOfClade.value(row[0]);
        // The table counts sites from 1, the model from 0.
        const int site = row[1].toInt() - 1;
        // The list needs one entry per node before the call, as the procedure's result is read by
        // node index.
        QStringList states;
        for (int i = 0; i < 2 * n - 1; ++i)
            states << QString();
        M.ParsimonyAllStatesProc(states, site, tree);
        // The pane's letter names the set; spell the set out to compare it.
        const std::uint8_t code = NucleotideCharToBitCode(states[v].at(0));
        QString letters;
        // Testing in the order A, C, G, T gives the letters in the table's order. The code R, for
        // example, stands for A or G and is spelled out as "AG".
        for (const char c : {'A', 'C', 'G', 'T'})
            if (code & NucleotideCharToBitCode(QLatin1Char(c)))
                letters += QLatin1Char(c);
        EXPECT_EQ(letters, row[2]) << "clade " << row[0].toStdString() << " site " << site + 1;
        ++compared;
    }
    // Guards against an empty or shortened table, with which the loop would pass without comparing
    // much.
    EXPECT_GT(compared, 100);
}

// Tabs appear only when there is a second tree to switch to: one displayed tree has none, and a
// bootstrap or timed tree adds its own.
TEST(TreeResultIntake, TabsFollowWhatTheBoxesHold)
{
    {
        TTreeViewModel M;
        M.DisplayTreeList(ListOf(QLatin1String(SixTaxa)));
        EXPECT_TRUE(M.TreeTabNames().isEmpty());
    }
    {
        TTreeViewModel M;
        TakeDistanceResult(M, true);
        EXPECT_EQ(M.TreeTabNames(), QStringList({QStringLiteral("Original Tree"),
                                                 QStringLiteral("Bootstrap consensus tree")}));
        EXPECT_TRUE(M.BootTree().ShowStats);
    }
    {
        TTreeViewModel M;
        // Partitions without an analysis record have no original tree, so the first tab is called
        // a consensus tree instead.
        M.SetBootPartitions(BootPartitions(QLatin1String(SixTaxaTrees)));
        EXPECT_EQ(M.TreeTabNames(), QStringList({QStringLiteral("Consensus tree"),
                                                 QStringLiteral("Bootstrap consensus tree")}));
    }
    {
        TTreeViewModel M;
        M.DisplayTreeList(ListOf(QLatin1String(SixTaxa)));
        M.SetTimedTreeList(ListOf(QLatin1String(SixTaxa)));
        EXPECT_EQ(M.TreeTabNames(),
                  QStringList({QStringLiteral("Original Tree"), QStringLiteral("Datree")}));
        // The timed tree becomes the current one as soon as it is set.
        EXPECT_TRUE(M.IsTimedTree(M.Tree()));
    }
}

TEST(TreeResultIntake, EachKindSetsUpItsBoxes)
{
    {
        TTreeViewModel M;
        TakeParsimonyResult(M);
        EXPECT_TRUE(M.OriTree().StoredShowTopologyOnly());
        // Site indexes count from 0, so 29 is the last of 30 sites.
        EXPECT_EQ(M.OriTree().MaxSiteIndex(), 29);
        EXPECT_TRUE(bool(M.AncStateAllProc));
        EXPECT_TRUE(bool(M.OriTree().BLenFunc));
    }
    {
        TTreeViewModel M;
        auto info = Record(dtdoUPGMATree, {ttUPGMA, ttInferTree, ttBootstrap});
        info->SetMyOriTreeList(ListOf(QLatin1String(SixTaxa)));
        info->MyBootPartitions = BootPartitions(QLatin1String(SixTaxaTrees));
        M.SetAnalysisInfo(std::move(info), true);
        EXPECT_FALSE(M.OriTree().ShowRoot);
        // Both boxes of a UPGMA result are forced to the linearized form, and CanLinearize is off.
        EXPECT_TRUE(M.OriTree().ForceLinearized);
        EXPECT_TRUE(M.BootTree().ForceLinearized);
        EXPECT_FALSE(M.CanLinearize);
        EXPECT_FALSE(bool(M.BootTree().BLenFunc));
    }
    {
        TTreeViewModel M;
        TakeLikelihoodResult(M);
        ASSERT_NE(M.MLAnalyzer(), nullptr);
        // The analyzer has moved from the record to the model, which leaves a single holder; code
        // that needs it must ask the model.
        EXPECT_EQ(M.AnalysisInfo()->MyMLAnalyzer, nullptr);
        EXPECT_TRUE(M.HasAncestralStates());
        EXPECT_EQ(M.OriTree().ValueDecimals, 2);
        EXPECT_TRUE(
            TreeInfoRows(M).ValueOf(QStringLiteral("Model")).contains(QLatin1String("Hasegawa")));
    }
    {
        TTreeViewModel M;
        // This record is given no tree list, so the intake throws. The model keeps the record even
        // so: a caller that catches the error must not expect the model to be as it was.
        auto info = Record(dtdoNJTree, {ttNJ});
        EXPECT_THROW(M.SetAnalysisInfo(std::move(info), true), EVexaError);
        EXPECT_NE(M.AnalysisInfo(), nullptr);
    }
}

TEST(TreeResultIntake, GroupFileNamesCannotLeaveTheGroupFolder)
{
    // Parent steps, a subfolder, a bare ".." and a backslash, which Windows reads as a separator,
    // must all be refused.
    for (const char *name : {"../Ini/Settings", "a/b", "..", "x\\y"}) {
        TNodeAttrib attrib;
        attrib.Name = QLatin1String(name);
        EXPECT_FALSE(TTreeViewModel::LoadGroupAttribFile(attrib)) << name;
    }
}

TEST(TreeInfoPanes, LikelihoodStatesAndRatesOfAFocusedNode)
{
    TTreeViewModel M;
    TakeLikelihoodResult(M, true);
    TTreeBox &T = M.OriTree();
    ASSERT_TRUE(M.HasAncestralStates());
    const TMLTreeAnalyzer &ml = *M.MLAnalyzer();
    // An interior node, as the taxa take box numbers 1 to NoOfOTUs().
    const int node = T.NoOfOTUs() + 3;
    T.FocusOnNode(node);
    T.SetSiteIndex(4);
    const TInfoRows anc = AncStateInfoRows(M, TAncStateMode::ShowAll, false);
    ASSERT_GE(anc.Count(), 4);
    EXPECT_EQ(anc.Values[0], QStringLiteral("Nucleotide"));
    EXPECT_EQ(anc.Values[1], QStringLiteral("5"));
    EXPECT_EQ(anc.Values[2], QString::number(node));
    QStringList lines;
    // The two sides count differently: the box numbers nodes from 1 and sites from 0, the analyzer
    // nodes from 0 and sites from 1. Hence node - 1, and 5 for site index 4.
    ASSERT_TRUE(ml.GetAncStateProbStrings(node - 1, 5, lines));
    // One row per listed state down to 0.00005, as percentages with two decimals.
    for (int i = 3; i < anc.Count(); ++i) {
        const QString line = lines[i - 3];
        EXPECT_EQ(anc.Names[i], line.section(QLatin1Char('='), 0, 0));
        EXPECT_EQ(anc.Values[i],
                  FloatToStrFixed(line.section(QLatin1Char('='), 1).toDouble() * 100, 12, 2) +
                      QStringLiteral(" %"));
    }
    const TInfoRows rates = RateInfoRows(M);
    // One row for invariable sites and four for the rate categories.
    ASSERT_EQ(rates.Count(), 5);
    EXPECT_EQ(rates.Names[0], QStringLiteral("Prob(invariable)"));
    double sum = 0;
    for (int i = 0; i < 5; ++i) {
        if (i > 0) {
            EXPECT_TRUE(rates.Names[i].startsWith(QLatin1String("Prob(rate=")))
                << rates.Names[i].toStdString();
        }
        sum += rates.Values[i].toDouble();
    }
    // Together the five are a full distribution; the tolerance leaves room for the rounding of the
    // displayed texts.
    EXPECT_NEAR(sum, 1.0, 5e-4);

    // The drawn texts: the best state alone at 0.95 and above, else nothing.
    QStringList unambiguous, most;
    // The comma operator appends to both lists in each turn, giving each one empty entry per node.
    for (int i = 0; i < T.GetNoOfNodes(); ++i)
        unambiguous << QString(), most << QString();
    // These procedures take the site index from 0, and their results are indexed by the analyzer's
    // node numbers, so i is used below without a shift.
    M.MLUnambiguousProc(unambiguous, 4, *T.GetCurrentTree());
    M.MLMostProbableProc(most, 4, *T.GetCurrentTree());
    for (int i = 0; i < T.GetNoOfNodes(); ++i) {
        QStringList listed;
        // A node for which the analyzer lists no state shows a dash, and there is no probability
        // to check.
        if (!ml.GetAncStateProbStrings(i, 5, listed) || listed.isEmpty()) {
            EXPECT_EQ(most[i], QStringLiteral("-"));
            continue;
        }
        const double best = listed[0].section(QLatin1Char('='), 1).toDouble();
        EXPECT_EQ(most[i], listed[0].section(QLatin1Char('='), 0, 0));
        // A best probability of 0.97 shows the same letter in both lists; at 0.90 the letter stays
        // in the most probable list and the unambiguous one is empty.
        EXPECT_EQ(unambiguous[i], best >= 0.95 ? most[i] : QString())
            << "node " << i << " p " << best;
    }
}
