// The explorer's own RelTime run and its calibration checks, against the
// RelTime engine run the launchers' way on the same Newick tree.
#include "TreeViewTestSupport.h"

#include "ErrorMessageOf.h"
#include "RecordingMessageSink.h"
#include "datamodel/CalibrationData.h"
#include "divtime/BLenDatree.h"
#include "divtime/CalibrationsValidator.h"
#include "divtime/ReltimeComputer.h"
#include "treewindows/TreeActionStates.h"
#include "treewindows/TreeDatree.h"
#include "treewindows/TreeExports.h"
#include "treewindows/TreeInfoPanes.h"
#include "treewindows/ui/TreeViewForm.h"

#include <QAction>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>

using namespace twtest;

namespace {

// Ingroup a..d roughly clock-like, o the outgroup (taxon 5).
const char *const DatedTree = "((((a:0.25,b:0.3):0.2,c:0.5):0.45,d:1.1):0.5,o:2.0);";

// Names two taxa whose meeting point in the tree is dated, with bounds on its time. A case that
// wants one bound only passes -1.0 for the other: {"a", "c", 12.0, -1.0} is a minimum of 12 with
// no maximum.
struct TConstraint
{
    const char *TaxonA, *TaxonB;
    double Min, Max;
};

// An empty list gives an empty set rather than null, so the uncalibrated cases go through the same
// calls as the calibrated ones.
std::unique_ptr<TCalibrations> Constraints(std::initializer_list<TConstraint> AList)
{
    auto calibrations = std::make_unique<TCalibrations>();
    int id = 0;
    for (const TConstraint &c : AList) {
        auto time = std::make_unique<TCalibrationTime>(false);
        time->TaxonA = QString::fromLatin1(c.TaxonA);
        time->TaxonB = QString::fromLatin1(c.TaxonB);
        time->MinTime = c.Min;
        time->MaxTime = c.Max;
        // The id is read here and stepped only after the name is made, so both carry the same
        // number: the first constraint is Id 0 and "cal0", the second Id 1 and "cal1". The error
        // text and the Newick labels checked further down rely on this numbering by list position.
        time->Id = id;
        time->CalibrationName = QStringLiteral("cal%1").arg(id++);
        calibrations->Add(std::move(time));
    }
    return calibrations;
}

// Node heights of a dated tree by clade ("a,b,c"), from its branch lengths.
QMap<QString, double> CladeHeights(const TTreeData &ATree, const QStringList &ANames)
{
    // Nodes are numbered with the tips first: 0 to n-1 are taxa and internal node k is n+k, which
    // is why NodeArray is read at v - n. With five taxa, internal node 0 is number 5.
    const int n = ATree.NoOfOTUs();
    QMap<QString, double> heights;
    // Held in a std::function because the lambda calls itself. Each call returns the clade's taxa
    // and its height above the tips, which the parent needs to build its own entry; tips return
    // height 0 and are not entered in the map.
    std::function<std::pair<QStringList, double>(int)> walk =
        [&](int v) -> std::pair<QStringList, double> {
        if (v < n)
            return {QStringList{ANames[v]}, 0.0};
        const TNodeInfo &k = ATree.NodeArray(v - n);
        auto [left, h1] = walk(k.des1);
        auto [right, h2] = walk(k.des2);
        // Both sides of a dated node reach the same height.
        const double h = std::max(h1 + ATree.BLen(k.des1), h2 + ATree.BLen(k.des2));
        // Sorting makes the key independent of which child is left or right, so two trees drawn
        // with their branches turned round still give the same keys and can be compared clade by
        // clade.
        QStringList clade = left + right;
        clade.sort();
        heights[clade.join(QLatin1Char(','))] = h;
        return {clade, h};
    };
    // RootIndex counts among the internal nodes, so n is added to get the walk's numbering. The
    // root gets an entry too, under all the taxa: "a,b,c,d,o" for the shared tree.
    walk(ATree.RootIndex() + n);
    return heights;
}

// The engine on the Newick tree itself: outgroup flagged, calibrations tied
// to the tree by the list, as a launcher does.
struct TEngineRun
{
    // Owned by the run, since the list and the computer that produced it are gone when the caller
    // reads it.
    std::unique_ptr<TTreeData> Tree;
    QStringList Names;
    // Multiplies the tree's heights into times. Comparisons multiply both sides by their own
    // factor first, so trees kept at different scales would still agree.
    double TimeFactor = 0.0;
};

// Null or empty calibrations take the relative path. A calibrated run ties the set it is given to
// this function's own list, so callers pass a set built for this run and not the one held by the
// model under test.
TEngineRun RunEngine(TCalibrations *ACalibrations)
{
    auto list = ListOf(QLatin1String(DatedTree));
    // The data tree counts taxa from 0, so "o" is 4 here, while the tree box in the fixture counts
    // from 1 and calls it 5. The flag has to be set before the computation, which reads this tree.
    list->Items(0)->SetIsOutgroupMember(list->IndexOfOtuName(QStringLiteral("o")), true);
    TReltimeComputer rt;
    std::unique_ptr<QStringList> table;
    TEngineRun run;
    run.Names = list->OTUNames;
    if (ACalibrations && ACalibrations->Count() > 0) {
        // Constraints names taxa only; this ties them to the tree's list and so must come before
        // the calibrated computation.
        list->ResolveCalibrations(*ACalibrations);
        run.Tree =
            rt.ComputeCalibratedTimes(*list->Items(0), table, run.Names, *ACalibrations, 20.0);
        // Read after the computation, which is what gives the computer its factor.
        run.TimeFactor = rt.TimeFactor;
    } else {
        run.Tree =
            rt.ComputeRelTimeBLensWithTable(*list->Items(0), table, run.Names, nullptr, 20.0);
        // Relative times have no calibrated scale, so their heights are compared as they stand.
        run.TimeFactor = 1.0;
    }
    return run;
}

// Gives each test a model showing the shared tree with its outgroup set and a calibrations
// validator in place. Tests that need an untouched model for each case build their own and use
// only the validator from here.
class ExplorerDatree : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The validator is reached through a factory shared by the whole program, so it is
        // registered before any run can ask for it.
        RegisterCalibrationsValidator();
        M.DisplayTreeList(ListOf(QLatin1String(DatedTree)));
        // Box taxa count from 1 in file order: a is 1, b 2, c 3, d 4 and o 5.
        M.OriTree().SetIsOutgroupMember(5, true);
        M.SetCurrentTree(&M.OriTree());
    }
    // An empty factory undoes the registration, so tests run later in the same program do not
    // inherit it.
    void TearDown() override { SetCalibrationsValidatorFactory({}); }

    TTreeViewModel M;
};

} // namespace

TEST_F(ExplorerDatree, ShownTimesAreTheEnginesOnTheSameTreeAndCalibrations)
{
    struct TCase
    {
        const char *Name;
        std::initializer_list<TConstraint> Calibrations;
        const char *TimeText;
    };
    const TCase cases[] = {
        {"relative", {}, "Relative Times"},
        {"one window", {{"a", "b", 10.0, 20.0}}, "Divergence Time"},
        {"minimum and maximum apart",
         {{"a", "c", 12.0, -1.0}, {"a", "d", -1.0, 40.0}},
         "Divergence Time"},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        TTreeViewModel &m = M;
        // One model serves all the cases, so each run also has to replace the timetree left by the
        // one before; the check for a single timed tree below would catch runs piling up. The
        // first case assigns an empty set and thereby asks for relative times.
        m.EnsureCalibrations().Assign(*Constraints(c.Calibrations));
        // A second set from the same constraints keeps the engine's run apart from the objects the
        // model works on.
        auto reference = Constraints(c.Calibrations);
        const TEngineRun engine = RunEngine(reference.get());
        ASSERT_TRUE(engine.Tree);

        RunExplorerDatree(m);
        ASSERT_TRUE(m.HasTimedTree);
        ASSERT_EQ(m.TimedTree().NoOfTrees(), 1);
        EXPECT_EQ(m.Tree(), &m.TimedTree());
        EXPECT_EQ(m.TimedTree().TimeUnit, QLatin1String(c.TimeText));
        EXPECT_NEAR(m.TimedTree().TimeFactor, engine.TimeFactor, 1e-9);
        const TTreeList &shown = *m.TimedTree().TreeListView();
        const QMap<QString, double> got = CladeHeights(*shown.Items(0), shown.OTUNames);
        const QMap<QString, double> want = CladeHeights(*engine.Tree, engine.Names);
        ASSERT_FALSE(want.isEmpty());
        // The keys are compared first because reading a missing clade from a const QMap gives 0.0
        // instead of failing, which would turn a wrong tree shape into a confusing difference in
        // heights.
        ASSERT_EQ(got.keys(), want.keys());
        for (const QString &clade : want.keys())
            EXPECT_NEAR(got[clade] * m.TimedTree().TimeFactor, want[clade] * engine.TimeFactor,
                        1e-9)
                << clade.toStdString();
        // Calibrated nodes are marked where their taxa meet.
        EXPECT_EQ(int(m.TimedTree().CalibratedNodes.size()), int(c.Calibrations.size()));
    }
}

// The timetree's Newick text names its calibrated nodes when node labels are
// asked for, after the clade where the calibration's taxa meet; it wrote no
// label whatever was ticked.
TEST_F(ExplorerDatree, TimetreeNewickNamesTheCalibratedNodesWhenAsked)
{
    // Two calibrations on nested clades: cal0 on a and b, cal1 on a and d, whose meeting point is
    // the whole ingroup.
    M.EnsureCalibrations().Assign(*Constraints({{"a", "b", 10.0, 20.0}, {"a", "d", -1.0, 40.0}}));
    RunExplorerDatree(M);
    ASSERT_EQ(M.Tree(), &M.TimedTree());
    // The export state fills these in from the tree on show, so the label option must be on offer
    // before it is ticked below.
    TNewickExportOptions offered;
    M.GetNewickExportState(offered);
    EXPECT_TRUE(offered.NodeLabels);
    // Branch lengths, bootstrap, node labels, duplications, speciations, relative, divergence.
    auto answer = [](bool ALabels) {
        // The reply is read by position, so all seven answers are given and only the third changes
        // between the two texts.
        return QStringList{"false", "false", ALabels ? "true" : "false", "false", "false",
                           "true",  "true"};
    };
    const QString labelled = NewickExportOptionsReply(M, answer(true));
    const QString plain = NewickExportOptionsReply(M, answer(false));
    EXPECT_FALSE(plain.contains(QLatin1String("cal"))) << plain.toStdString();
    // (a,b) is cal0's clade, and cal1's ((a,b),c),d) the one that closes before o.
    const QRegularExpression ab(QStringLiteral("^\\(\\(\\(\\(a:[0-9.]+,b:[0-9.]+\\)'cal0':"));
    // The pattern is anchored at the start: the four opening parentheses are the root, the
    // ingroup, (a,b,c) and (a,b), so the label can only match right after the innermost clade
    // closes.
    EXPECT_TRUE(ab.match(labelled).hasMatch()) << labelled.toStdString();
    // The root stays on cal1's clade, the ingroup root: a branch of 0.00E+000.
    const QRegularExpression ad(QStringLiteral("d:[0-9.]+\\)'cal1':[0-9.E+]+,o:[0-9.]+\\);$"));
    // Anchored at the end instead: after cal1's label only its branch and o may follow, which puts
    // the label on the ingroup and not on (a,b,c) or the root.
    EXPECT_TRUE(ad.match(labelled).hasMatch()) << labelled.toStdString();
    // Apart from the labels the texts are the same.
    QString stripped = labelled;
    // The quotes go with the names because they are written only as part of a label.
    stripped.remove(QStringLiteral("'cal0'")).remove(QStringLiteral("'cal1'"));
    EXPECT_EQ(stripped, plain);
}

TEST_F(ExplorerDatree, BadCalibrationsAndStopsLeaveTheWindowAsItWas)
{
    // StopAtAsk picks the question at which the run is told to stop: 1 is the first, -1 the last,
    // whose number is not known in advance and is counted below. Message is compared only for
    // cases without a stop.
    struct TCase
    {
        const char *Name;
        std::initializer_list<TConstraint> Calibrations;
        int StopAtAsk; // 0: no stop
        const char *Message;
    };
    const TCase cases[] = {
        {"a minimum above an older node's maximum",
         {{"a", "b", 50.0, -1.0}, {"a", "c", -1.0, 20.0}},
         0,
         "Validation of time constraints failed: "},
        {"a taxon no longer in the tree",
         {{"a", "x", 10.0, 20.0}},
         0,
         "Validation of time constraints failed: Calibration 'cal0': the taxon 'x' is no longer in "
         "the tree"},
        {"stopped before the computation", {}, 1, ""},
        {"stopped after the computation", {{"a", "b", 10.0, 20.0}}, -1, ""},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        // A new model for each case, so that what one failed run leaves behind cannot pass for the
        // state of the next.
        TTreeViewModel fresh;
        fresh.DisplayTreeList(ListOf(QLatin1String(DatedTree)));
        fresh.OriTree().SetIsOutgroupMember(5, true);
        fresh.EnsureCalibrations().Assign(*Constraints(c.Calibrations));
        const int count = int(c.Calibrations.size());
        int stopAt = c.StopAtAsk;
        if (stopAt < 0) {
            // The last question: count them on a run of a copy that goes through.
            TTreeViewModel counting;
            counting.DisplayTreeList(ListOf(QLatin1String(DatedTree)));
            counting.OriTree().SetIsOutgroupMember(5, true);
            counting.EnsureCalibrations().Assign(*Constraints(c.Calibrations));
            int asks = 0;
            // The callback counts and never says stop, since a count going up from 0 is never
            // below 0. If this run asks 7 times, stopAt becomes 7 and the real run is stopped at
            // its seventh and last question. This relies on both runs having the same tree,
            // outgroup and calibrations.
            RunExplorerDatree(counting, [&] { return ++asks < 0; });
            stopAt = asks;
        }
        int asks = 0;
        bool stopped = false;
        // The stop exception is caught inside, so it sets the flag and is not taken for an error
        // message; other failures pass out to ErrorMessageOf.
        const QString message = ErrorMessageOf([&] {
            try {
                // With stopAt 0 the first test fails at once and the run is never stopped.
                // Otherwise the answer stays yes from the chosen question on, so a stop is not
                // taken back if the run asks again.
                RunExplorerDatree(fresh, [&] { return stopAt > 0 && ++asks >= stopAt; });
            } catch (const EVexaStopped &) {
                stopped = true;
            }
        });
        EXPECT_EQ(stopped, c.StopAtAsk != 0);
        if (c.StopAtAsk == 0)
            EXPECT_TRUE(message.startsWith(QLatin1String(c.Message))) << message.toStdString();
        // Both the refused and the stopped runs must leave no trace: no timed tree, no computed
        // times and an empty computer. For the last case this means that results already computed
        // are not handed to the model.
        EXPECT_FALSE(fresh.HasTimedTree);
        EXPECT_FALSE(fresh.TimesComputed);
        EXPECT_EQ(fresh.TimedTree().NoOfTrees(), 0);
        EXPECT_TRUE(fresh.ReltimeComputer().IsEmpty());
        ASSERT_TRUE(fresh.Calibrations());
        // The count is the one assigned, so a refused calibration stays in the set where the user
        // can still correct it.
        EXPECT_EQ(fresh.Calibrations()->Count(), count);
    }
}

TEST_F(ExplorerDatree, MisplacedCalibrationsAreDroppedOnlyWhenAValidOneRemains)
{
    // Ok and PlacementFailed are separate answers: the middle case passes and still reports a
    // misplaced calibration. Left is the size of the set after the check, which edits the set it
    // is given.
    struct TCase
    {
        const char *Name;
        std::initializer_list<TConstraint> Calibrations;
        bool Ok, PlacementFailed;
        int Left;
    };
    // a and o meet at the root, where no calibration can go.
    const TCase cases[] = {
        {"all placed", {{"a", "b", 10.0, 20.0}, {"a", "d", 30.0, 60.0}}, true, false, 2},
        {"one on the root beside a good one",
         {{"a", "b", 10.0, 20.0}, {"a", "o", 30.0, 60.0}},
         true,
         true,
         1},
        {"only one on the root", {{"a", "o", 30.0, 60.0}}, false, true, 1},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        auto calibrations = Constraints(c.Calibrations);
        const TCalibrationVerdict verdict = CheckExplorerCalibrations(M, *calibrations);
        EXPECT_EQ(verdict.Ok, c.Ok) << verdict.Message.toStdString();
        EXPECT_EQ(verdict.PlacementFailed, c.PlacementFailed) << verdict.Message.toStdString();
        // The message follows the placement and not the verdict, so a check that passes after
        // dropping a calibration still has something to tell the user.
        EXPECT_EQ(verdict.Message.isEmpty(), !c.PlacementFailed);
        // In the second case 2 goes down to 1. In the third the only calibration is misplaced, and
        // it is kept, so the count stays 1 and the verdict fails.
        EXPECT_EQ(calibrations->Count(), c.Left);
    }
}

TEST_F(ExplorerDatree, TheEditorsCheckShowsMisplacedOnesInTheirOwnWindow)
{
    struct TCase
    {
        const char *Name;
        std::initializer_list<TConstraint> Calibrations;
        bool Result;
        const char *Box; // the caption of the box shown, "error" for a plain message
    };
    const TCase cases[] = {
        {"only one, on the root", {{"a", "o", 30.0, 60.0}}, false, "Invalid Calibration(s)"},
        {"one on the root beside a good one",
         {{"a", "o", 30.0, 60.0}, {"a", "b", 10.0, 20.0}},
         true,
         "Invalid Calibration(s)"},
        {"a minimum above an older maximum",
         {{"a", "b", 50.0, -1.0}, {"a", "c", -1.0, 20.0}},
         false,
         "error"},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        // Declared before the form, so it is in place for every box the form raises and, as locals
        // are destroyed in reverse order, outlives the form.
        RecordingMessageSink sink;
        TTreeViewForm form;
        // Closing would otherwise ask about saving, and no one is there to answer.
        form.AskToSaveOnClose = false;
        ASSERT_TRUE(
            form.DisplayTreeList(ListOf(QLatin1String(DatedTree)), QStringLiteral("dated")));
        form.Model().OriTree().SetIsOutgroupMember(5, true);
        auto calibrations = Constraints(c.Calibrations);
        // True means the remaining calibrations can be used, not that nothing was shown: the
        // second case returns true and still raises a box.
        EXPECT_EQ(form.ValidateCalibrations(*calibrations), c.Result);
        // Exactly one box, so a misplaced calibration is not reported a second time as a plain
        // error. It also has to hold before boxes[0] is read.
        ASSERT_EQ(sink.boxes.size(), 1u);
        EXPECT_EQ(sink.boxes[0].kind, QLatin1String(c.Box));
        EXPECT_FALSE(sink.boxes[0].text.isEmpty());
    }
}

TEST_F(ExplorerDatree, ARunIsNotedInTheInformationAndShowsItsOutgroupInSilver)
{
    const QString done =
        QStringLiteral("  Post Processing ----------------- Estimate Divergence Times (Reltime)");
    // The line goes in third place, or at the end when there are fewer than three: four lines a,
    // b, c, d become a, b, the new line, c, d. A line already present is neither repeated nor
    // moved.
    struct TCase
    {
        const char *Name;
        QStringList Before, After;
    };
    const TCase cases[] = {
        {"no lines", {}, {done}},
        {"one line", {"a"}, {"a", done}},
        {"two lines", {"a", "b"}, {"a", "b", done}},
        {"more lines: third", {"a", "b", "c", "d"}, {"a", "b", done, "c", "d"}},
        {"already noted by an earlier run", {"a", "b", done, "c"}, {"a", "b", done, "c"}},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        TTreeViewModel m;
        m.DisplayTreeList(ListOf(QLatin1String(DatedTree)));
        m.OriTree().SetIsOutgroupMember(5, true);
        m.OriTree().SetInformation(c.Before);
        RunExplorerDatree(m);
        // Called after the run because it works on the timed tree as well: the line must turn up
        // in both trees, and the timetree's outgroup is coloured.
        NoteDatreeRun(m);
        EXPECT_EQ(m.OriTree().GetInformation(), c.After);
        EXPECT_EQ(m.TimedTree().GetInformation(), c.After);

        TTreeBox &T = m.TimedTree();
        EXPECT_EQ(m.Tree(), &T);
        EXPECT_TRUE(T.NodeFocused);
        EXPECT_EQ(T.FocusedIndex, T.Root->Index);
        // The outgroup is expected as the root's second child.
        const TNode *side = T.Root->Des2;
        TNodeAttrib A;
        ASSERT_TRUE(T.GetSubtreeAttrib(A, side->Index));
        EXPECT_EQ(A.LineColor(), 0xC0C0C0);
        // The flags are checked by taxon name and over every taxon, so an outgroup mark carried to
        // the wrong number would show, as would a mark on an ingroup taxon.
        for (int i = 1; i <= T.NoOfOTUs(); ++i)
            EXPECT_EQ(T.GetIsOutgroupMember(i), T.Node[i]->Name == QLatin1String("o")) << i;
        // The original tree keeps its own look.
        TNodeAttrib O;
        // Passes when the original's subtree has no attributes of its own or has them in another
        // colour; only a silver line there fails.
        EXPECT_FALSE(m.OriTree().GetSubtreeAttrib(O, m.OriTree().Root->Des2->Index) &&
                     O.LineColor() == 0xC0C0C0);
    }
}

namespace {

// A branch-length RelTime result as the run hands it over: the dated tree
// first, the tree it was computed on second, the computer with them.
std::unique_ptr<TAnalysisInfo>
BLenReltimeRecord(std::unique_ptr<TCalibrations> ACalibrations, const char *ANewick = DatedTree,
                  const QStringList &AOutgroup = {QStringLiteral("o")})
{
    auto list = ListOf(QLatin1String(ANewick));
    for (const QString &name : AOutgroup)
        list->Items(0)->SetIsOutgroupMember(list->IndexOfOtuName(name), true);
    auto info = Record(dtdoRelTimeBLens, {});
    info->NoOfSeqs = list->NoOfOTUs();
    info->MyTaxaNames = std::make_unique<QStringList>(list->OTUNames);
    // An empty set is treated like a null one and not attached, so the record then counts as
    // uncalibrated and the computation below gets a null pointer.
    if (ACalibrations && ACalibrations->Count() > 0) {
        // Tied to the list before the set is moved into the record; after the move ACalibrations
        // is null.
        list->ResolveCalibrations(*ACalibrations);
        info->TakeCalibrations(std::move(ACalibrations));
    }
    auto computer = std::make_unique<TReltimeComputer>();
    TBLenDatreeInput input;
    // Points at the tree still held by the list, so the list has to stay here until the
    // computation is done.
    input.Tree = list->Items(0);
    input.Names = list->OTUNames;
    input.TreeNames = list->OTUNames;
    input.Calibrations = info->HasCalibrations() ? info->MyCalibrations : nullptr;
    TBLenDatree dated = ComputeBLenDatree(*computer, input);
    info->RelTimeTable = std::move(dated.Table);
    // Inserting at 0 pushes the analysed tree to index 1, which is where the tests and the model
    // look for it. It has to follow the computation, whose input was taken from index 0.
    list->Insert(0, dated.Tree);
    // The same computer that did the dating goes along, because the local clock rates and error
    // bars are read from its nodes.
    info->MyRelTimeComputer = std::move(computer);
    info->SetMyOriTreeList(std::move(list));
    return info;
}

// A likelihood RelTime result on the 16-taxon fixture, T01 and T02 the outgroup.
std::unique_ptr<TAnalysisInfo> MLReltimeRecord()
{
    std::unique_ptr<TAnalysisInfo> info = LikelihoodRecord();
    info->InitialUsrOperation = dtdoRelTimeML;
    auto &analyzer = static_cast<TMLTreeAnalyzer &>(*info->MyMLAnalyzer);
    TTreeList &list = *info->MyOriTreeList();
    info->MyTaxaNames = std::make_unique<QStringList>(list.OTUNames);
    // Two copies are taken from the analyzer: this one keeps the fitted lengths, and the other is
    // turned into the timetree.
    auto fitted = std::make_unique<TTreeData>(info->NoOfSeqs, true, true, false);
    analyzer.GetTreeData(*fitted);
    auto dated = std::make_unique<TTreeData>(info->NoOfSeqs, true, true, true);
    analyzer.GetTreeData(*dated);
    // Both trees need the outgroup: the dated one before MakeDatree reads it, and the fitted one
    // because it is shown as the original tree and dated again by the engine for comparison.
    for (TTreeData *t : {fitted.get(), dated.get()})
        for (const char *name : {"T01", "T02"})
            t->SetIsOutgroupMember(list.IndexOfOtuName(QLatin1String(name)), true);
    analyzer.MakeDatree(*dated, 20.0);
    // The fitted tree replaces the fixture's own at index 0 and is then pushed to 1 by the dated
    // one, giving the same order as the branch-length record.
    list.SetItems(0, std::move(fitted));
    list.Insert(0, dated);
    return info;
}

// The engine on the tree a likelihood result dated: its fitted lengths.
TEngineRun RunEngineOn(const TTreeData &ATree, const QStringList &ANames)
{
    TReltimeComputer rt;
    std::unique_ptr<QStringList> table;
    TEngineRun run;
    run.Names = ANames;
    // No outgroup is set here: the tree handed in has to carry its flags already, as a clone of
    // the record's analysed tree does.
    run.Tree = rt.ComputeRelTimeBLensWithTable(ATree, table, run.Names, nullptr, 20.0);
    run.TimeFactor = 1.0;
    return run;
}

// Returns void because the ASSERT macros need it. A failed ASSERT ends only this helper, and the
// calling test carries on.
void ExpectSameTimes(const TTreeBox &ATimed, const TEngineRun &AEngine)
{
    const TTreeList &shown = *ATimed.TreeListView();
    const QMap<QString, double> got = CladeHeights(*shown.Items(0), shown.OTUNames);
    const QMap<QString, double> want = CladeHeights(*AEngine.Tree, AEngine.Names);
    ASSERT_FALSE(want.isEmpty());
    ASSERT_EQ(got.keys(), want.keys());
    // The tolerance grows with the time: 1e-6 for times up to 1, and 2e-5 for a time of 20.
    for (const QString &clade : want.keys())
        EXPECT_NEAR(got[clade] * ATimed.TimeFactor, want[clade] * AEngine.TimeFactor,
                    1e-6 * std::max(1.0, want[clade] * AEngine.TimeFactor))
            << clade.toStdString();
}

} // namespace

TEST_F(ExplorerDatree, AReltimeResultShowsTheEnginesTimesOnTheDatreeTab)
{
    struct TCase
    {
        const char *Name;
        bool ML;
        std::initializer_list<TConstraint> Calibrations;
        const char *TimeText;
    };
    // A finished result is labelled "Relative Time", in the singular, while a run started in the
    // explorer writes "Relative Times".
    const TCase cases[] = {
        {"relative", false, {}, "Relative Time"},
        {"calibrated", false, {{"a", "b", 10.0, 20.0}}, "Divergence Time"},
        {"likelihood", true, {}, "Relative Time"},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        std::unique_ptr<TAnalysisInfo> record =
            c.ML ? MLReltimeRecord() : BLenReltimeRecord(Constraints(c.Calibrations));
        const TTreeList &given = *record->MyOriTreeList();
        // The record is moved into the model below, so the analysed tree and the names are copied
        // while it is still held here. Index 1 is the tree the times were computed on.
        const std::unique_ptr<TTreeData> analysed = given.Items(1)->Clone();
        const QStringList names = given.OTUNames;
        auto reference = Constraints(c.Calibrations);
        // The likelihood record has a different tree and taxa, so its reference is dated from the
        // fitted lengths instead of the shared Newick tree.
        const TEngineRun engine = c.ML ? RunEngineOn(*analysed, names) : RunEngine(reference.get());
        ASSERT_TRUE(engine.Tree);

        TTreeViewModel m;
        m.SetAnalysisInfo(std::move(record), true);
        EXPECT_TRUE(m.TreeTabNames().contains(QStringLiteral("Datree")));
        EXPECT_EQ(m.Tree(), &m.TimedTree());
        const TTreeBox &T = m.TimedTree();
        ASSERT_EQ(T.NoOfTrees(), 1);
        EXPECT_TRUE(T.isTimes);
        EXPECT_TRUE(T.ShowDivergenceTimes);
        EXPECT_TRUE(T.ShowTimeScale);
        EXPECT_EQ(T.TimeUnit, QLatin1String(c.TimeText));
        EXPECT_NEAR(T.TimeFactor, engine.TimeFactor, 1e-9);
        ExpectSameTimes(T, engine);
        EXPECT_EQ(int(T.CalibratedNodes.size()), int(c.Calibrations.size()));
        // The error bars read the result's own computer.
        EXPECT_FALSE(m.ReltimeComputer().IsEmpty());

        // The original tree is the one the times were computed on, not the dated one.
        const TTreeBox &ori = m.OriTree();
        ASSERT_EQ(ori.NoOfTrees(), 1);
        EXPECT_NEAR(ori.TreeListView()->Items(0)->SBL(), analysed->SBL(), 1e-9);
        EXPECT_EQ(ori.TreeListView()->ValueName, c.ML ? QStringLiteral("LogL") : QString());
        EXPECT_TRUE(ori.HasOutgroup());

        // The Information window's SBL is that tree's length; the timetree's
        // own sum is named for the relative times it adds up.
        const TInfoRows rows = TreeInfoRows(m);
        EXPECT_NEAR(rows.ValueOf(QStringLiteral("SBL")).toDouble(), analysed->SBL(), 1e-6);
        EXPECT_NEAR(rows.ValueOf(QStringLiteral("Sum of relative times")).toDouble(),
                    T.TreeListView()->Items(0)->SBL(), 1e-6);
    }
}

TEST_F(ExplorerDatree, ABranchOfTheDatreeShowsItsLocalClockRate)
{
    for (const bool ml : {false, true}) {
        SCOPED_TRACE(ml ? "likelihood" : "branch lengths");
        TTreeViewModel m;
        m.SetAnalysisInfo(ml ? MLReltimeRecord() : BLenReltimeRecord(nullptr), true);
        TTreeBox &T = m.TimedTree();
        ASSERT_EQ(m.Tree(), &T);
        const TReltimeComputer &rt = m.ReltimeComputer();
        ASSERT_FALSE(rt.IsEmpty());
        // The window shows rounded text, so values are compared to within one unit of the last
        // decimal shown: with 4 decimals, 0.0001.
        const double step = std::pow(10.0, -T.BLenDecimals);
        QSet<QString> rates;
        for (int i = 1; i < T.GetNoOfNodes(); ++i) {
            T.FocusOnBranch(i);
            ASSERT_TRUE(T.BranchFocused);
            const TInfoRows rows = NodeInfoRows(m);
            const QString rate = rows.ValueOf(QStringLiteral("Local clock rate"));
            ASSERT_FALSE(rate.isEmpty()) << "branch " << i;
            // Box nodes count from 1 and the computer's from 0, hence i - 1.
            EXPECT_NEAR(rate.toDouble(), rt.GetNode(i - 1)->rate(), step) << "branch " << i;
            // The length leads; a root branch's scaled length and the
            // standard error follow it.
            const QString length = rows.ValueOf(QStringLiteral("Branch length"));
            // The text is cut at the first parenthesis and then at the first space, leaving the
            // leading number: "0.25 (0.5)" gives 0.25.
            EXPECT_NEAR(length.section('(', 0, 0).section(' ', 0, 0).toDouble(),
                        T.BranchInfo.Length(), step)
                << length.toStdString() << " on branch " << i;
            rates << rate;
        }
        // Lineages evolve at different rates here, so a wrong node would show.
        EXPECT_GT(rates.size(), 2);
    }
    // A tree without times has no rates to tell.
    M.OriTree().FocusOnBranch(1);
    EXPECT_TRUE(NodeInfoRows(M).ValueOf(QStringLiteral("Local clock rate")).isEmpty());
}

TEST_F(ExplorerDatree, AnOutgroupCladeHasNoTimesAndTheRootStaysOnTheIngroupRoot)
{
    // Ingroup height 0.2, root branch 0.3, outgroup (o1..o3) 0.2 deep: neither
    // the outgroup nor the root gets a time of its own, so the root sits on the
    // ingroup root and the time axis runs from there.
    TTreeViewModel m;
    m.SetAnalysisInfo(
        BLenReltimeRecord(nullptr,
                          "(((a:0.05,b:0.05):0.15,c:0.2):0.1,((o1:0.1,o2:0.1):0.1,o3:0.2):0.2);",
                          {QStringLiteral("o1"), QStringLiteral("o2"), QStringLiteral("o3")}),
        true);
    TTreeBox &T = m.TimedTree();
    ASSERT_EQ(m.Tree(), &T);
    ASSERT_TRUE(T.Root);
    // Finds which of the root's two children holds all the named taxa, since the arrangement may
    // have put the ingroup on either side. Null means that neither does, and so that the root does
    // not split ingroup from outgroup.
    const auto clade = [&](std::initializer_list<const char *> ATaxa) -> TNode * {
        std::vector<int> taxa;
        for (const char *name : ATaxa)
            taxa.push_back(T.TreeListView()->IndexOfOtuName(QLatin1String(name)) + 1);
        const std::function<bool(const TNode *, int)> below = [&](const TNode *p, int t) {
            return p->IsOTU ? p->Index == t : below(p->Des1, t) || below(p->Des2, t);
        };
        for (TNode *p : {T.Root->Des1, T.Root->Des2})
            if (std::all_of(taxa.begin(), taxa.end(), [&](int t) { return below(p, t); }))
                return p;
        return nullptr;
    };
    TNode *ingroup = clade({"a", "b", "c"});
    TNode *outgroup = clade({"o1", "o2", "o3"});
    ASSERT_TRUE(ingroup && outgroup);
    // a reaches the ingroup root by 0.05 + 0.15 and c by 0.2 directly. Were the root branch
    // counted, the axis would run to 0.3.
    EXPECT_NEAR(T.MaxHeight, 0.2, 1e-9) << "the time axis runs from the ingroup root";
    EXPECT_NEAR(T.Root->Height, m.ReltimeComputer().Root()->height(), 1e-9);
    EXPECT_NEAR(ingroup->Height, 0.2, 1e-9);
    // The clade is 0.2 deep in the Newick text but is drawn at height 0, as no time was estimated
    // for it.
    EXPECT_NEAR(outgroup->Height, 0.0, 1e-9);
    // Equal heights must also give equal drawing positions, so the ingroup's branch from the root
    // has no length on screen.
    EXPECT_EQ(ingroup->X, T.Root->X);
}

TEST_F(ExplorerDatree, AReltimeResultCanBeRecalibrated)
{
    TTreeViewModel m;
    m.SetAnalysisInfo(BLenReltimeRecord(nullptr), true);
    ASSERT_EQ(m.TimedTree().TimeUnit, QLatin1String("Relative Time"));
    // Kept in a named variable because it is used twice, for the model's set and for the engine's,
    // and its elements live as long as it does.
    const std::initializer_list<TConstraint> calibration = {{"a", "c", 12.0, 30.0}};
    m.EnsureCalibrations().Assign(*Constraints(calibration));
    // The model already holds a timetree from the result, so this run has to replace both the
    // times and their unit.
    RunExplorerDatree(m);
    auto reference = Constraints(calibration);
    const TEngineRun engine = RunEngine(reference.get());
    ASSERT_TRUE(engine.Tree);
    EXPECT_EQ(m.TimedTree().TimeUnit, QLatin1String("Divergence Time"));
    EXPECT_NEAR(m.TimedTree().TimeFactor, engine.TimeFactor, 1e-9);
    ExpectSameTimes(m.TimedTree(), engine);
    // The caption reads the record: it must no longer say no calibrations were used.
    EXPECT_EQ(m.AnalysisInfo()->NumCalibrations(), 1);
}

// A run on a likelihood result takes the likelihood path: the dated tree is
// read with the analyzer's log likelihood, not the sum of its lengths, and the
// wait window names relative times only for a branch-length run without calibrations.
TEST_F(ExplorerDatree, LikelihoodResultsAreDatedOnTheirLikelihoodPath)
{
    struct TCase
    {
        const char *Name;
        bool ML;
        std::initializer_list<TConstraint> Calibrations;
        const char *Wait;
    };
    const TCase cases[] = {
        {"branch lengths, relative", false, {}, "Computing relative divergence times..."},
        {"branch lengths, calibrated",
         false,
         {{"a", "b", 10.0, 20.0}},
         "Computing divergence times..."},
        {"likelihood, relative", true, {}, "Computing divergence times..."},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        TTreeViewModel m;
        if (c.ML) {
            m.SetAnalysisInfo(LikelihoodRecord(), true);
            TTreeBox &ori = m.OriTree();
            for (const char *name : {"T01", "T02"})
                ori.SetIsOutgroupMember(ori.FindOTUByName(QLatin1String(name)), true);
            m.SetCurrentTree(&ori);
        } else {
            m.DisplayTreeList(ListOf(QLatin1String(DatedTree)));
            m.OriTree().SetIsOutgroupMember(5, true);
            m.SetCurrentTree(&m.OriTree());
            m.EnsureCalibrations().Assign(*Constraints(c.Calibrations));
        }
        // "Datree (ML)" is offered for a likelihood result, with times or without.
        auto mlAction = [&m] {
            TTreeActionFacts facts;
            for (const TTreeActionState &s : ComputeTreeActionStates(m, facts))
                if (s.Name == QLatin1String("ActionMLLinearized"))
                    return std::make_pair(s.Visible.value_or(true), s.Enabled.value_or(false));
            return std::make_pair(false, false);
        };
        EXPECT_EQ(mlAction(), std::make_pair(c.ML, c.ML));
        // Asked before the run, since the text is for the window shown while it works.
        EXPECT_EQ(DatreeWaitText(m), QLatin1String(c.Wait));
        const double sbl = RunExplorerDatree(m);
        ASSERT_TRUE(m.HasTimedTree);
        // The run left the timetree current, so the original is selected again to ask about the
        // action from the same view as before, now with times present.
        m.SetCurrentTree(&m.OriTree());
        EXPECT_EQ(mlAction(), std::make_pair(c.ML, c.ML));
        if (c.ML) {
            ASSERT_TRUE(m.MLAnalyzer());
            // Compared as equal doubles, without a wider tolerance, because the value should be
            // handed over and not worked out again. The sign check after it tells a log likelihood
            // from a sum of lengths.
            EXPECT_DOUBLE_EQ(m.TimedTree().TreeValue2, m.MLAnalyzer()->GetLogLikelihood());
            EXPECT_LT(m.TimedTree().TreeValue2, 0.0);
        } else {
            EXPECT_DOUBLE_EQ(m.TimedTree().TreeValue2, sbl);
        }
    }
}

// "Datree (ML)" on a likelihood result that has no times yet dates it and
// shows the "Datree" tab, or, without an outgroup, says why it cannot.
TEST_F(ExplorerDatree, DatreeMLOnALikelihoodResultShowsTheDatedTreeOrSaysWhyNot)
{
    for (const bool outgroup : {true, false}) {
        SCOPED_TRACE(outgroup ? "with an outgroup" : "without an outgroup");
        RecordingMessageSink sink;
        TTreeViewForm form;
        form.AskToSaveOnClose = false;
        std::unique_ptr<TAnalysisInfo> info = LikelihoodRecord();
        // The caption asks the record what data it ran on.
        info->MyDistPack = std::make_unique<TDistPack>();
        form.SetAnalysisInfo(std::move(info));
        TTreeViewModel &m = form.Model();
        ASSERT_TRUE(m.MLAnalyzer());
        ASSERT_FALSE(m.HasTimedTree);
        if (outgroup) {
            TTreeBox &ori = m.OriTree();
            for (const char *name : {"T01", "T02"})
                ori.SetIsOutgroupMember(ori.FindOTUByName(QLatin1String(name)), true);
        }
        // The outgroup was set on the tree box directly, so the action states are brought up to
        // date by hand. This matters because triggering a disabled QAction does nothing, and the
        // test would then see neither a tree nor a message.
        form.TreeActionListUpdate(true);
        QAction *action = form.Action(QStringLiteral("ActionMLLinearized"));
        ASSERT_TRUE(action);
        // Enabled without an outgroup too: the user learns what is missing by choosing the
        // command.
        EXPECT_TRUE(action->isEnabled());
        // Only boxes raised from here on are looked at, so anything shown while the form loaded is
        // not taken for the command's answer.
        const size_t before = sink.boxes.size();
        action->trigger();
        QStringList errors;
        for (size_t i = before; i < sink.boxes.size(); ++i)
            if (sink.boxes[i].kind == QLatin1String("error"))
                errors << sink.boxes[i].text;
        if (outgroup) {
            EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
            EXPECT_TRUE(m.HasTimedTree);
            EXPECT_EQ(m.Tree(), &m.TimedTree());
            EXPECT_TRUE(form.TabTexts().contains(QStringLiteral("Datree")));
        } else {
            // The whole list is compared, so the reason must be given once and be the only error.
            EXPECT_EQ(errors,
                      QStringList{QStringLiteral("An outgroup must be defined for the datree "
                                                 "analysis")});
            EXPECT_FALSE(m.HasTimedTree);
            EXPECT_EQ(m.Tree(), &m.OriTree());
        }
    }
}

// A subtree cut from a timetree keeps its relative times as lengths: its
// Newick page offers them as relative times (and, calibrated, as divergence
// times), never as branch lengths, and writes what it offers.
TEST_F(ExplorerDatree, ASubtreeOfATimetreeExportsItsTimesUnderTheirOwnNames)
{
    for (const bool calibrated : {false, true}) {
        SCOPED_TRACE(calibrated ? "calibrated" : "relative");
        TTreeViewForm form;
        form.AskToSaveOnClose = false;
        form.SetAnalysisInfo(
            BLenReltimeRecord(calibrated ? Constraints({{"a", "b", 10.0, 20.0}}) : nullptr));
        TTreeBox &T = form.Model().TimedTree();
        ASSERT_EQ(form.Model().Tree(), &T);
        const QMap<QString, double> times =
            CladeHeights(*T.TreeListView()->Items(0), T.TreeListView()->OTUNames);
        const double factor = T.TimeFactor;
        ASSERT_GT(factor, 0.0);
        // With a factor near 1 the relative and divergence texts would be the same, and mixing
        // them up would go unnoticed.
        if (calibrated)
            ASSERT_GT(std::fabs(factor - 1.0), 1e-3);
        // Internal nodes come after the taxa. Only one clade has three tips: (a,b) has 2, (a,b,c)
        // has 3 and the ingroup 4.
        int abc = 0;
        for (int i = T.NoOfOTUs() + 1; i < T.GetNoOfNodes(); ++i)
            if (T.Node[i]->Size == 3)
                abc = i;
        ASSERT_GT(abc, 0);
        T.FocusOnNode(abc);
        // The caller owns the new window, so it is destroyed at the end of each pass.
        std::unique_ptr<TTreeViewForm> sub(form.ShowSubtreeWindow());
        ASSERT_TRUE(sub);
        sub->AskToSaveOnClose = false;
        TTreeViewModel &s = sub->Model();
        TNewickExportOptions offered;
        s.GetNewickExportState(offered);
        EXPECT_FALSE(offered.BranchLengths);
        EXPECT_TRUE(offered.RelativeTimes);
        EXPECT_EQ(offered.DivergenceTimes, calibrated);
        // Branch lengths, bootstrap, node labels, duplications, speciations, relative, divergence.
        const auto written = [&s](bool ADivergence) {
            const QString text =
                NewickExportOptionsReply(s, {"false", "false", "false", "false", "false", "true",
                                             ADivergence ? "true" : "false"});
            auto list = ListOf(text);
            return CladeHeights(*list->Items(0), list->OTUNames);
        };
        for (const bool divergence : {false, true}) {
            if (divergence && !calibrated)
                continue;
            // The timetree's heights are relative times; the factor turns them into divergence
            // times, so the relative text is expected unscaled even when calibrated.
            const double scale = divergence ? factor : 1.0;
            const QMap<QString, double> got = written(divergence);
            for (const char *clade : {"a,b", "a,b,c"}) {
                ASSERT_TRUE(got.contains(QLatin1String(clade))) << clade;
                EXPECT_NEAR(got[QLatin1String(clade)], times[QLatin1String(clade)] * scale,
                            1e-4 * std::max(1.0, times[QLatin1String(clade)] * scale))
                    << clade << (divergence ? " divergence" : " relative");
            }
        }
        // Where times run forward (tips sampled at dates) the factor is
        // negative; lengths stay the times' spans, never negative.
        if (calibrated) {
            // The expected heights below still use the positive factor: a height of 0.5 with a
            // factor of -40 must be written as 20, not -20.
            s.OriTree().TimeFactor = -factor;
            const QMap<QString, double> got = written(true);
            for (const char *clade : {"a,b", "a,b,c"}) {
                ASSERT_TRUE(got.contains(QLatin1String(clade))) << clade;
                EXPECT_NEAR(got[QLatin1String(clade)], times[QLatin1String(clade)] * factor,
                            1e-4 * std::max(1.0, times[QLatin1String(clade)] * factor))
                    << clade << " negative factor";
            }
        }
    }
}

// The dated tree comes arranged as the balanced-shape or input-order choice says.
TEST_F(ExplorerDatree, TheDatedTreeTakesTheArrangementInForce)
{
    // Tips from the top down, as drawn.
    auto order = [](TTreeBox &T) {
        // The Y values are worked out by this call, so it has to be repeated after each sort or
        // the old order would be read.
        T.CalcPosition();
        QList<std::pair<int, QString>> tips;
        for (int i = 1; i <= T.NoOfOTUs(); ++i)
            tips.append({T.Node[i]->Y, T.Node[i]->Name});
        // Pairs compare by Y first, so this sorts from top to bottom; the name decides only if two
        // tips share a Y.
        std::sort(tips.begin(), tips.end());
        QStringList names;
        for (const auto &t : tips)
            names << t.second;
        return names;
    };
    // Returns three tip orders from one run: as the run left the tree, then after sorting it
    // balanced, then in input order. The last two are what the first is measured against.
    auto dated = [&](bool ABalanced, bool AInputOrder) {
        TTreeViewModel m;
        // The smaller clusters first in the file: the balanced shape turns them round.
        m.DisplayTreeList(
            ListOf(QStringLiteral("((d:1.1,(c:0.5,(a:0.25,b:0.3):0.2):0.45):0.5,o:2.0);")));
        m.OriTree().SetIsOutgroupMember(m.OriTree().FindOTUByName(QStringLiteral("o")), true);
        // Set before the run, which is expected to arrange the new tree by them.
        m.BalancedTreeChecked = ABalanced;
        m.InputOrderTreeChecked = AInputOrder;
        RunExplorerDatree(m);
        NoteDatreeRun(m);
        // Taken before the sorts below, which rearrange this same tree.
        QStringList shown = order(m.TimedTree());
        m.TimedTree().SortNodesBalanced();
        const QStringList balanced = order(m.TimedTree());
        m.TimedTree().SortNodesInInputOrder();
        return std::make_tuple(shown, balanced, order(m.TimedTree()));
    };
    const auto [plain, balanced, inputOrder] = dated(false, false);
    // If both arrangements gave the same order, the two checks that follow could not tell one from
    // the other.
    ASSERT_NE(balanced, inputOrder);
    EXPECT_EQ(std::get<0>(dated(true, false)), balanced);
    EXPECT_EQ(std::get<0>(dated(false, true)), inputOrder);
}
