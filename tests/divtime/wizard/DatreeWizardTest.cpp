/*
 * Drives the wizard's logic without windows: a TWizardTestPorts takes the place of dialogs, files
 * and launchers, and its fields script the user's answers. A test sets those fields, calls
 * SetUpFor and usually LoadTree, issues a command, and then compares the steps reported through
 * OnStepChanged, the collected messages and the recorded launches. The order matters, because an
 * answer counts only for commands issued after it is set. The table tests build a fresh wizard for
 * each row, so no state passes from one row to the next.
 */
#include "WizardTestSupport.h"

#include "datamodel/CalibrationData.h"
#include "datamodel/TreeData.h"

#include <gtest/gtest.h>

namespace {

// The commands as plain values, so that a table row can name one and the test can ask whether it
// is a loading command that must start without a tree.
enum class Cmd
{
    LoadSeqData,
    LoadTree,
    SpecifyOutgroup,
    OutgroupFromTreeTaxa,
    OutgroupInExplorer,
    Calibrations,
    Settings
};

// Shared by several rows and compared with startsWith, so these are the beginnings of the expected
// messages and the wizard may add text after them.
const char *const NeedsOutgroup = "An outgroup must be defined for the datree analysis";
const char *const SplitOutgroup = "The outgroup taxa do not form a cluster in the tree";

// One row: the state before the command, the command itself, and the single step and single
// message that it may report.
struct TStepCase
{
    const char *Name;
    TDistTreeDlgOption Kind;
    bool DataOpen;
    // Taxa that the open data already marks as the outgroup. With F and G here a tree load goes on
    // to the calibrations or the settings; with an empty list a datree run stops at dwsOutgroup.
    QStringList DataOutgroup;
    Cmd Command;
    // Silence is a different result from repeating a step: cancelled settings report dwsSettings
    // again, while a cancelled calibration kind reports nothing and needs -1.
    int Step; // -1: no step reported
    // The beginning of the one expected message. An empty text is stricter than it looks: it
    // demands that no message was reported at all.
    const char *Message;
    // Changes the scripted answers for this row. It may be left empty, and then it must not be
    // called, since calling an empty std::function throws.
    std::function<void(TWizardTestPorts &)> Answers = {};
};

// Builds the table once, on the first call, and hands out a reference to it. Rows share nothing,
// so one can be added or moved without touching the others.
const std::vector<TStepCase> &StepCases()
{
    static const std::vector<TStepCase> cases = {
        // The tree step: where the outgroup already is known it is skipped.
        {"tree, data outgroup, datree",
         dtdoRelTimeML,
         true,
         {"F", "G"},
         Cmd::LoadTree,
         dwsCalibrations,
         ""},
        {"tree, data outgroup, corrtest",
         dtdoCorrTestML,
         true,
         {"F", "G"},
         Cmd::LoadTree,
         dwsSettings,
         ""},
        {"tree, data outgroup, EP", dtdoEpML, true, {"F", "G"}, Cmd::LoadTree, dwsSettings, ""},
        {"tree, no outgroup", dtdoRelTimeML, true, {}, Cmd::LoadTree, dwsOutgroup, ""},
        {"tree, codon selection", dtdoMLCodonOmega, true, {}, Cmd::LoadTree, dwsSettings, ""},
        {"tree, rooted, branch lengths",
         dtdoRelTimeBLens,
         false,
         {},
         Cmd::LoadTree,
         dwsOutgroup,
         "",
         [](TWizardTestPorts &P) { P.TreeText = WizardRootedTree; }},
        {"tree without lengths, branch lengths",
         dtdoRelTimeBLens,
         false,
         {},
         Cmd::LoadTree,
         dwsLoadTree,
         "Oh no! An error has occurred: The Reltime analysis requires a tree with branch lengths "
         "but the loaded tree "
         "has none",
         [](TWizardTestPorts &P) { P.TreeText = WizardTreeWithoutLengths; }},
        {"tree loader fails silently",
         dtdoRelTimeBLens,
         false,
         {},
         Cmd::LoadTree,
         dwsLoadTree,
         "An unknown error occurred when attempting to load the tree file. Please validate all "
         "input files",
         [](TWizardTestPorts &P) { P.TreeLoads = false; }},
        {"tree loader fails with a reason",
         dtdoRelTimeML,
         true,
         {},
         Cmd::LoadTree,
         dwsLoadTree,
         "No tree file specified\r\n",
         [](TWizardTestPorts &P) {
             // TreeLoads alone gives the "unknown error" text of the row before. With a reason in
             // TreeLoadMessages as well, the message has to start with that reason, line break
             // included.
             P.TreeLoads = false;
             P.TreeLoadMessages = QStringLiteral("No tree file specified\r\n");
         }},
        // The data step.
        {"data, none opened", dtdoRelTimeML, false, {}, Cmd::LoadSeqData, dwsLoadSeqData, ""},
        {"data, distances only",
         dtdoRelTimeML,
         true,
         {},
         Cmd::LoadSeqData,
         dwsLoadSeqData,
         "Maximum Likelihood Analysis requires sequence data.",
         [](TWizardTestPorts &P) { P.SequenceData = false; }},
        {"data, non-coding for codons",
         dtdoMLCodonOmega,
         true,
         {},
         Cmd::LoadSeqData,
         dwsLoadSeqData,
         "Codon selection analysis requires protein-coding sequence data.",
         [](TWizardTestPorts &P) { P.Coding = false; }},
        {"data, coding for codons", dtdoMLCodonOmega, true, {}, Cmd::LoadSeqData, dwsSettings, ""},
        {"data, datree", dtdoRelTimeML, true, {}, Cmd::LoadSeqData, dwsLoadTree, ""},
        // The outgroup from the tree's taxa (branch-length analyses).
        {"taxa outgroup, datree",
         dtdoRelTimeBLens,
         false,
         {},
         Cmd::OutgroupFromTreeTaxa,
         dwsCalibrations,
         ""},
        {"taxa outgroup, corrtest",
         dtdoCorrTestBlens,
         false,
         {},
         Cmd::OutgroupFromTreeTaxa,
         dwsSettings,
         ""},
        {"taxa outgroup cancelled",
         dtdoRelTimeBLens,
         false,
         {},
         Cmd::OutgroupFromTreeTaxa,
         dwsOutgroup,
         NeedsOutgroup,
         [](TWizardTestPorts &P) { P.ConfirmDialogs = false; }},
        {"taxa outgroup empty",
         dtdoRelTimeBLens,
         false,
         {},
         Cmd::OutgroupFromTreeTaxa,
         dwsOutgroup,
         NeedsOutgroup,
         [](TWizardTestPorts &P) { P.ChosenOutgroup.clear(); }},
        {"taxa outgroup leaves two",
         dtdoRelTimeBLens,
         false,
         {},
         Cmd::OutgroupFromTreeTaxa,
         dwsOutgroup,
         "At least 3 taxa are required for the ingroup for the Reltime analysis",
         [](TWizardTestPorts &P) {
             // Five of the seven taxa go to the outgroup, so 7 - 5 = 2 are left for the ingroup,
             // one fewer than the three that the message asks for.
             P.ChosenOutgroup = {"A", "B", "C", "D", "E"};
         }},
        {"taxa outgroup splits the ingroup",
         dtdoRelTimeBLens,
         false,
         {},
         Cmd::OutgroupFromTreeTaxa,
         dwsOutgroup,
         SplitOutgroup,
         [](TWizardTestPorts &P) {
             // A and F sit in different parts of the tree, so no single branch parts these two
             // from all the others, and the set is refused although the ingroup is large enough.
             P.ChosenOutgroup = {"A", "F"};
         }},
        {"taxa outgroup is the complement side",
         dtdoRelTimeBLens,
         false,
         {},
         Cmd::OutgroupFromTreeTaxa,
         dwsCalibrations,
         "",
         [](TWizardTestPorts &P) {
             // A branch of an unrooted tree has two sides, and either may be the outgroup. E, F
             // and G are what remains beside A to D, so the set is accepted, and the four ingroup
             // taxa also meet the minimum of three.
             P.ChosenOutgroup = {"E", "F", "G"};
         }},
        // The outgroup in the data's taxa/groups editor.
        {"data outgroup, datree",
         dtdoRelTimeML,
         true,
         {},
         Cmd::SpecifyOutgroup,
         dwsCalibrations,
         ""},
        {"data outgroup, EP", dtdoEpML, true, {}, Cmd::SpecifyOutgroup, dwsSettings, ""},
        {"data outgroup not confirmed",
         dtdoRelTimeML,
         true,
         {},
         Cmd::SpecifyOutgroup,
         dwsOutgroup,
         NeedsOutgroup,
         [](TWizardTestPorts &P) { P.ConfirmDialogs = false; }},
        {"data outgroup confirmed empty",
         dtdoRelTimeML,
         true,
         {},
         Cmd::SpecifyOutgroup,
         dwsOutgroup,
         NeedsOutgroup,
         [](TWizardTestPorts &P) { P.ChosenOutgroup.clear(); }},
        {"data outgroup splits the ingroup",
         dtdoRelTimeML,
         true,
         {},
         Cmd::SpecifyOutgroup,
         dwsOutgroup,
         SplitOutgroup,
         [](TWizardTestPorts &P) {
             // The same cluster rule holds when the outgroup comes from the data's editor, so this
             // row expects the same text as the one that picks from the tree's taxa.
             P.ChosenOutgroup = {"C", "G"};
         }},
        // The outgroup picked on a branch.
        {"branch outgroup, datree",
         dtdoRelTimeML,
         true,
         {},
         Cmd::OutgroupInExplorer,
         dwsCalibrations,
         ""},
        {"branch outgroup, corrtest",
         dtdoCorrTestML,
         true,
         {},
         Cmd::OutgroupInExplorer,
         dwsSettings,
         ""},
        {"branch outgroup cancelled",
         dtdoRelTimeML,
         true,
         {},
         Cmd::OutgroupInExplorer,
         dwsOutgroup,
         "",
         [](TWizardTestPorts &P) { P.ConfirmDialogs = false; }},
        {"branch outgroup fails",
         dtdoRelTimeML,
         true,
         {},
         Cmd::OutgroupInExplorer,
         -1,
         "Oh no! an error occurred: The tree cannot be shown",
         [](TWizardTestPorts &P) { P.PickFailure = QStringLiteral("The tree cannot be shown"); }},
        // Calibrations: the editor answers later; a cancelled kind question reports nothing.
        {"calibrations, editor opened", dtdoRelTimeML, true, {"F", "G"}, Cmd::Calibrations, -1, ""},
        {"calibrations, kind cancelled",
         dtdoRelTimeML,
         true,
         {"F", "G"},
         Cmd::Calibrations,
         -1,
         "",
         [](TWizardTestPorts &P) { P.CalibrationKind.reset(); }},
        // Settings.
        {"settings confirmed", dtdoRelTimeML, true, {"F", "G"}, Cmd::Settings, dwsLaunch, ""},
        {"settings cancelled",
         dtdoRelTimeML,
         true,
         {"F", "G"},
         Cmd::Settings,
         dwsSettings,
         "",
         [](TWizardTestPorts &P) { P.ConfirmDialogs = false; }},
        {"codon settings confirmed", dtdoMLCodonOmega, true, {}, Cmd::Settings, dwsLaunch, ""},
        {"rate ratio typed",
         dtdoRelTimeBLens,
         false,
         {},
         Cmd::Settings,
         dwsLaunch,
         "",
         [](TWizardTestPorts &P) { P.TypedTexts = {"30"}; }},
        {"rate ratio cancelled", dtdoRelTimeBLens, false, {}, Cmd::Settings, dwsSettings, ""},
    };
    return cases;
}

// Passes on the wizard's own result. The table test ignores it and judges a command by the steps
// and messages it leaves behind.
bool RunCommand(TDatreeWizard &W, Cmd ACommand)
{
    // There is no default label, so a compiler that warns about unhandled enumerators will point
    // here when a command is added to Cmd but not to this switch.
    switch (ACommand) {
    case Cmd::LoadSeqData:
        return W.LoadSequenceData();
    case Cmd::LoadTree:
        return W.LoadTree();
    case Cmd::SpecifyOutgroup:
        return W.SpecifyOutgroup();
    case Cmd::OutgroupFromTreeTaxa:
        return W.SpecifyOutgroupFromTreeTaxa();
    case Cmd::OutgroupInExplorer:
        return W.SelectOutgroupInExplorer();
    case Cmd::Calibrations:
        return W.SpecifyCalibrations();
    case Cmd::Settings:
        return W.ChooseAnalysisSettings();
    }
    // Reached only with a value outside the enumeration; it gives every path a return value.
    return false;
}

// A wizard set up for AKind whose tree is loaded (unless the command is an
// earlier step), with what it reported so far forgotten.
struct TWizardRun
{
    // Must stay declared before Wizard: members are built in the order of declaration and
    // destroyed in reverse, so the ports exist before the wizard receives them and outlive it.
    TWizardTestPorts Ports;
    TDatreeWizard Wizard{Ports};
    // The reported steps in their order. Tests compare the whole vector, so a step reported twice
    // or an extra one in between fails as well as a wrong one.
    std::vector<int> Steps;

    TWizardRun()
    {
        // The callback keeps the address of this object, so a run has to stay where it was built;
        // a copy or a move would leave the callback writing to the old one.
        Wizard.OnStepChanged = [this](int AStep) { Steps.push_back(AStep); };
    }
    // Brings the wizard to the point where the tested command starts. Without ALoadTree nothing is
    // cleared, so a step or message from SetUpFor itself would count against the row.
    void Start(TDistTreeDlgOption AKind, bool ALoadTree)
    {
        // The kind has to be known before the tree is loaded, because it decides what the load
        // demands, such as branch lengths, and which step follows.
        Wizard.SetUpFor(AKind);
        if (ALoadTree) {
            // The collected messages are added to the failure text because they hold the wizard's
            // reason for refusing the tree. They are cleared only afterwards.
            EXPECT_TRUE(Wizard.LoadTree()) << Ports.Messages.join(QLatin1Char('|')).toStdString();
            Steps.clear();
            Ports.Messages.clear();
        }
    }
};

} // namespace

// Runs each row on its own wizard. SCOPED_TRACE adds the row's name to a failure, which otherwise
// would show only the line shared by all rows.
TEST(DatreeWizard, EachCommandGivesTheNextStepOrItsMessage)
{
    for (const TStepCase &c : StepCases()) {
        SCOPED_TRACE(c.Name);
        TWizardRun run;
        run.Ports.DataOpen = c.DataOpen;
        run.Ports.DataOutgroup = c.DataOutgroup;
        // The two loading commands are early steps themselves and start without a tree. The others
        // work on a tree that is already loaded.
        const bool needsTree = c.Command != Cmd::LoadSeqData && c.Command != Cmd::LoadTree;
        // Loading rows need their answers before Start, as TreeText and TreeLoads are read by the
        // load under test.
        if (!needsTree && c.Answers)
            c.Answers(run.Ports);
        run.Start(c.Kind, needsTree);
        // For later commands the answers come after the tree is loaded, so that a setting such as
        // ConfirmDialogs = false meets only the tested command and cannot disturb the preparation.
        if (needsTree && c.Answers)
            c.Answers(run.Ports);
        RunCommand(run.Wizard, c.Command);
        if (c.Step < 0)
            EXPECT_TRUE(run.Steps.empty());
        else
            EXPECT_EQ(run.Steps, std::vector<int>{c.Step});
        if (*c.Message == 0) {
            EXPECT_TRUE(run.Ports.Messages.isEmpty())
                << run.Ports.Messages.join(QLatin1Char('|')).toStdString();
        } else {
            // An assertion that ends the test is needed here, because the check below reads
            // Messages[0], which does not exist in an empty list.
            ASSERT_EQ(run.Ports.Messages.size(), 1)
                << run.Ports.Messages.join(QLatin1Char('|')).toStdString();
        }
        if (*c.Message) {
            EXPECT_TRUE(run.Ports.Messages[0].startsWith(QString::fromUtf8(c.Message)))
                << run.Ports.Messages[0].toStdString();
        }
        // No single step may start an analysis, not even confirmed settings, which only lead to
        // dwsLaunch.
        EXPECT_TRUE(run.Ports.Launches.empty());
    }
}

// Right after SetUpFor a record exists only if data is open and the kind does not work on branch
// lengths alone. So dtdoRelTimeBLens has none even with data open, and dtdoRelTimeML has none
// without data.
TEST(DatreeWizard, SetUpMakesTheRecordOnlyWhereTheCommandNeedsIt)
{
    struct
    {
        TDistTreeDlgOption Kind;
        bool DataOpen;
        // Kinds that differ only in their input share a mode: the three dtdoRelTime kinds have 0,
        // the two dtdoCorrTest kinds 1, dtdoEpML 2 and dtdoMLCodonOmega 3.
        int Mode;
        bool BLensOnly, Record;
    } cases[] = {
        {dtdoRelTimeBLens, true, 0, true, false},   {dtdoRelTimeML, true, 0, false, true},
        {dtdoRelTimeML, false, 0, false, false},    {dtdoRelTimeLS, true, 0, false, true},
        {dtdoCorrTestBlens, false, 1, true, false}, {dtdoCorrTestML, true, 1, false, true},
        {dtdoEpML, true, 2, false, true},           {dtdoMLCodonOmega, true, 3, false, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.Kind));
        TWizardTestPorts ports;
        ports.DataOpen = c.DataOpen;
        TDatreeWizard wizard(ports);
        wizard.SetUpFor(c.Kind);
        EXPECT_EQ(wizard.WizardMode, c.Mode);
        EXPECT_EQ(wizard.IsBLensOnly, c.BLensOnly);
        EXPECT_EQ(wizard.AnalysisInfo() != nullptr, c.Record);
    }
}

// The accepted range includes both ends, 5 and 100. A text outside it, or one that is no number,
// brings the question back instead of ending the step.
TEST(DatreeWizard, RateRatioAsksAgainUntilANumberFromFiveToHundred)
{
    struct
    {
        std::vector<QString> Typed;
        // How often the question is asked. 4.99, 100.5 and abc are refused and 42 is taken, which
        // makes 4. After a lone abc the second question finds no text left, which counts as a
        // cancel, so that row has 2.
        int Prompts;
        int Step;
        double Ratio;
    } cases[] = {
        {{"5"}, 1, dwsLaunch, 5.0},
        {{"100"}, 1, dwsLaunch, 100.0},
        {{"4.99", "100.5", "abc", "42"}, 4, dwsLaunch, 42.0},
        {{"abc"}, 2, dwsSettings, 20.0}, // then cancelled: the ratio stays
    };
    for (const auto &c : cases) {
        TWizardRun run;
        run.Ports.DataOpen = false;
        run.Start(dtdoRelTimeBLens, true);
        run.Ports.TypedTexts = c.Typed;
        run.Wizard.ChooseAnalysisSettings();
        // The count must be right before the prompts are read by index. Prompt i shows typed text
        // i - 1, so with four prompts the loop compares the three refused texts and never the
        // accepted 42.
        ASSERT_EQ(int(run.Ports.Prompts.size()), c.Prompts);
        // The first question offers the ratio in force, 20, which is also the value that a cancel
        // leaves in the record.
        EXPECT_EQ(run.Ports.Prompts.front(), QStringLiteral("20"));
        // A refused text is offered again as typed.
        for (int i = 1; i < c.Prompts; ++i)
            EXPECT_EQ(run.Ports.Prompts[size_t(i)], c.Typed[size_t(i - 1)]);
        EXPECT_EQ(run.Steps, std::vector<int>{c.Step});
        EXPECT_DOUBLE_EQ(run.Wizard.AnalysisInfo()->MaxRateRatio, c.Ratio);
    }
}

// With a rooted tree the root already splits the taxa in two, and the smaller part is marked as a
// proposal. It is no final choice: the step table expects such a load to stop at dwsOutgroup.
TEST(DatreeWizard, RootedTreeForBranchLengthsProposesTheSmallerRootSide)
{
    TWizardRun run;
    run.Ports.DataOpen = false;
    // Set before Start, which does the loading; a later change would not reach the tree.
    run.Ports.TreeText = WizardRootedTree;
    run.Start(dtdoRelTimeBLens, true);
    const TTreeList &list = *run.Wizard.AnalysisInfo()->MyOriTreeList();
    QStringList marked;
    for (const auto &pair : list.OutgroupNameValuePairs(0))
        if (pair.IsOutgroup)
            marked << pair.TaxonName;
    // Lists compare in order, so the pairs must also name F before G.
    EXPECT_EQ(marked, (QStringList{"F", "G"}));
}

namespace {

// A calibration for the node where two taxa meet, given as a range of times. The false passed to
// the constructor sets it apart from the tip dates made below.
std::unique_ptr<TCalibrationTime> DivTime(const QString &A, const QString &B, double AMin,
                                          double AMax)
{
    auto c = std::make_unique<TCalibrationTime>(false);
    c->TaxonA = A;
    c->TaxonB = B;
    c->MinTime = AMin;
    c->MaxTime = AMax;
    return c;
}

// A date for one tip: the taxon stands in both taxon fields and in the name, and minimum and
// maximum are equal, so the range shrinks to one point.
std::unique_ptr<TCalibrationTime> TipDate(const QString &ATaxon, double AYear)
{
    auto c = std::make_unique<TCalibrationTime>(true);
    c->TaxonA = c->TaxonB = c->MRCAName = ATaxon;
    c->MinTime = c->MaxTime = AYear;
    return c;
}

} // namespace

// The starter depends on the kind and on the calibrations held at launch. Divergence times turn
// RelTimeML into AnchoredRelTimeML and a tip date turns it into CalibratedRelTimeML, whereas
// dtdoRelTimeLS keeps its starter with divergence times and refuses tip dates.
TEST(DatreeWizard, LaunchPicksTheStarterOrRefusesWithNothingStarted)
{
    struct TLaunchCase
    {
        const char *Name;
        TDistTreeDlgOption Kind;
        // Read as thresholds below: 1 adds the calibration on A and B, 2 adds the one on A and E
        // as well. A larger number would add no more.
        int DivTimes, TipDates;
        // No value means that the launch has to be refused before any starter is called.
        std::optional<TWizardLaunch> Launch;
        const char *Message;
    };
    const TLaunchCase cases[] = {
        {"plain datree", dtdoRelTimeML, 0, 0, TWizardLaunch::RelTimeML, ""},
        {"anchored datree", dtdoRelTimeML, 2, 0, TWizardLaunch::AnchoredRelTimeML, ""},
        {"tip-dated datree", dtdoRelTimeML, 0, 1, TWizardLaunch::CalibratedRelTimeML, ""},
        {"mixed kinds", dtdoRelTimeML, 1, 1, std::nullopt,
         "Oh no! An error has occurred while setting up the datree computation: mixing sample "
         "times with divergence "
         "times is not supported"},
        {"least squares, tip dates", dtdoRelTimeLS, 0, 1, std::nullopt,
         "Oh no! An error occurred when launching the Reltime analysis: not implemented"},
        {"least squares, anchored", dtdoRelTimeLS, 1, 0, TWizardLaunch::RelTimeLS, ""},
        {"corrtest", dtdoCorrTestML, 0, 0, TWizardLaunch::CorrTestML, ""},
        {"EP", dtdoEpML, 0, 0, TWizardLaunch::Ep, ""},
        {"codons", dtdoMLCodonOmega, 0, 0, TWizardLaunch::CodonSelection, ""},
    };
    for (const TLaunchCase &c : cases) {
        SCOPED_TRACE(c.Name);
        TWizardRun run;
        // Given before Start, so that the outgroup is known when the tree is loaded and the launch
        // has one to root on.
        run.Ports.DataOutgroup = {"F", "G"};
        run.Start(c.Kind, true);
        if (c.DivTimes > 0)
            run.Wizard.Calibrations().Add(DivTime("A", "B", 10, 12));
        if (c.DivTimes > 1)
            run.Wizard.Calibrations().Add(DivTime("A", "E", 0, 30));
        if (c.TipDates > 0)
            run.Wizard.Calibrations().Add(TipDate("A", 2001));
        run.Wizard.LaunchAnalysis();
        if (c.Launch)
            EXPECT_EQ(run.Ports.Launches, std::vector<TWizardLaunch>{*c.Launch});
        else
            EXPECT_TRUE(run.Ports.Launches.empty());
        // Compares the whole text, not just its beginning, and joins all messages, so a second
        // message fails the row too.
        EXPECT_EQ(run.Ports.Messages.join(QLatin1Char('|')).toStdString(), std::string(c.Message));
        // The record went to the launcher or was released.
        EXPECT_EQ(run.Wizard.AnalysisInfo(), nullptr);
    }
}

// Declining a launch is no error: the wizard reports dwsClose and says nothing. The rooted tree
// can be read afterwards, and its F and G cluster is accepted with eight decimals or with short
// numbers, so the number format is not tested.
TEST(DatreeWizard, LaunchRootsTheTreeOnTheOutgroupAndClosesWhenTheUserDeclines)
{
    TWizardRun run;
    run.Ports.DataOutgroup = {"F", "G"};
    run.Start(dtdoRelTimeML, true);
    run.Ports.LaunchGoesOn = false;
    run.Wizard.LaunchAnalysis();
    EXPECT_EQ(run.Steps, std::vector<int>{dwsClose});
    EXPECT_TRUE(run.Ports.Messages.isEmpty());
    // The rooted tree puts F and G on one side of the root.
    EXPECT_TRUE(run.Wizard.RootedNewick.contains(QStringLiteral("(F:1.00000000,G:1.00000000)")) ||
                run.Wizard.RootedNewick.contains(QStringLiteral("(F:1,G:1)")))
        << run.Wizard.RootedNewick.toStdString();
}

// Another outgroup means another root, and the node where two taxa meet depends on the root.
// Calibrations placed earlier could then stand for other nodes, so none are kept.
TEST(DatreeWizard, ChangingTheOutgroupDropsTheCalibrations)
{
    TWizardRun run;
    run.Ports.DataOpen = false;
    run.Start(dtdoRelTimeBLens, true);
    run.Wizard.Calibrations().Add(DivTime("A", "B", 10, 12));
    // If the outgroup were refused here, the count below would tell nothing about a change, so the
    // test ends at once.
    ASSERT_TRUE(run.Wizard.SpecifyOutgroupFromTreeTaxa());
    EXPECT_EQ(run.Wizard.Calibrations().Count(), 0);
}

// A confirmed pick gives a rooted tree with two marked taxa and drops the calibrations; a
// cancelled one leaves everything alone. Both are tried on the wizard's own trees and on trees
// handed over by an explorer.
TEST(DatreeWizard, BranchPickedOutgroupReplacesTheTreesAndFlagsTheTaxa)
{
    struct
    {
        const char *Name;
        bool Confirmed, FromExplorer;
    } cases[] = {
        {"confirmed", true, false},
        {"cancelled", false, false},
        {"confirmed, explorer's tree", true, true},
        {"cancelled, explorer's tree", false, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        TWizardRun run;
        TAnalysisInfo explorerInfo; // an explorer's record, with its own trees
        TTreeList explorerTrees;
        if (c.FromExplorer) {
            ASSERT_TRUE(explorerTrees.ImportFromNewick(WizardUnrootedTree, nullptr, false));
            // SetMyOriTreeList takes ownership, and explorerTrees is still needed for the next
            // call, so the record gets a copy of its own.
            auto own = std::make_unique<TTreeList>();
            own->Assign(explorerTrees);
            explorerInfo.SetMyOriTreeList(std::move(own));
            run.Wizard.SetUpFromTreeExplorer(&explorerInfo, explorerTrees);
        } else {
            run.Start(dtdoRelTimeML, true);
        }
        run.Wizard.Calibrations().Add(DivTime("A", "B", 10, 12));
        run.Ports.ConfirmDialogs = c.Confirmed;
        // Kept only to compare addresses. Once the pick has replaced the list, this pointer must
        // not be followed.
        const TTreeList *before = run.Wizard.AnalysisInfo()->MyOriTreeList();
        EXPECT_EQ(run.Wizard.SelectOutgroupInExplorer(), c.Confirmed);
        const TAnalysisInfo &info = *run.Wizard.AnalysisInfo();
        EXPECT_EQ(run.Wizard.OutgroupFromExplorer, c.Confirmed);
        EXPECT_EQ(run.Wizard.Calibrations().Count(), c.Confirmed ? 0 : 1);
        // The picked trees: the record's, or the wizard's copy of an explorer's.
        const TTreeList *picked =
            c.FromExplorer ? run.Wizard.ExplorerTreeList() : info.MyOriTreeList();
        // Only the wizard's own record gets a new list. An explorer's record keeps its list object
        // and merely receives the outgroup marks, while the rooted tree goes into the wizard's
        // copy.
        EXPECT_EQ(info.MyOriTreeList() != before, c.Confirmed && !c.FromExplorer);
        EXPECT_EQ(picked->isRooted, c.Confirmed);
        EXPECT_EQ(picked->NoOfOutgroupMembers(0), c.Confirmed ? 2 : 0);
        // The record's groups name the outgroup.
        EXPECT_EQ(info.MyOriTreeList()->NoOfOutgroupMembers(0), c.Confirmed ? 2 : 0);
        // The explorer's record built above holds trees but no taxon infos, so the flags can be
        // checked only on the wizard's own record.
        if (!c.FromExplorer) {
            QStringList flagged;
            for (const TOtuInfo &otu : info.MyUsedOtuInfos)
                if (otu.IsOutgroup)
                    flagged << otu.Name;
            EXPECT_EQ(flagged, c.Confirmed ? QStringList({"F", "G"}) : QStringList());
        }
    }
}

// Opening the editor does not finish the step; the wizard waits until an answer or a reset
// arrives. Each of the three endings must close the editor exactly once.
TEST(DatreeWizard, CalibrationStepEndsWithTheEditorsAnswerAndResetClosesIt)
{
    struct
    {
        const char *Name;
        int Answer; // 0 accepted, 1 cancelled, 2 reset
        // Reset has an empty list because it ends the waiting without reporting a step.
        std::vector<int> Steps;
        int Kept;
    } cases[] = {
        {"accepted", 0, {dwsSettings}, 1},
        {"cancelled", 1, {dwsCalibrations}, 0},
        {"reset", 2, {}, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        TWizardRun run;
        run.Ports.DataOutgroup = {"F", "G"};
        run.Start(dtdoRelTimeML, true);
        ASSERT_TRUE(run.Wizard.SpecifyCalibrations());
        EXPECT_EQ(run.Ports.EditorsOpen, 1);
        EXPECT_TRUE(run.Wizard.InCalibrationStep());
        TCalibrations chosen;
        chosen.Add(DivTime("A", "B", 10, 12));
        if (c.Answer == 0)
            run.Wizard.CalibrationsAccepted(chosen);
        else if (c.Answer == 1)
            run.Wizard.CalibrationsCancelled();
        else
            run.Wizard.Reset();
        EXPECT_EQ(run.Ports.EditorsClosed, 1);
        EXPECT_FALSE(run.Wizard.InCalibrationStep());
        // A late answer of a closed editor changes nothing.
        run.Wizard.CalibrationsAccepted(chosen);
        // The late answer passes the same calibration again. Had it been handled, the accepted row
        // would show dwsSettings twice and the other rows would gain a step and a calibration.
        EXPECT_EQ(run.Steps, c.Steps);
        EXPECT_EQ(run.Wizard.Calibrations().Count(), c.Kept);
    }
}

// The starter fails with the bare text "boom", and the wizard puts the sentence for its kind in
// front. Comparing the full list also proves that the user sees one message only.
TEST(DatreeWizard, FailedLaunchShowsItsPrefixAndReleasesTheRecord)
{
    struct
    {
        TDistTreeDlgOption Kind;
        const char *Prefix;
    } cases[] = {
        {dtdoRelTimeML, "Oh no! An error has occurred while setting up the datree computation: "},
        {dtdoCorrTestML,
         "Oh no! An error has occurred while setting up the rate correlation test: "},
        {dtdoEpML, "Oh no! An error has occurred while setting up the EP calculation: "},
        {dtdoMLCodonOmega, "Oh no! Failed to launch HyPhy analysis: "},
        {dtdoRelTimeLS, "Oh no! An error occurred when launching the Reltime analysis: "},
    };
    for (const auto &c : cases) {
        TWizardRun run;
        run.Ports.DataOutgroup = {"F", "G"};
        run.Start(c.Kind, true);
        // Set after Start, so that only the launch can meet the failure.
        run.Ports.LaunchFailure = QStringLiteral("boom");
        run.Wizard.LaunchAnalysis();
        EXPECT_EQ(run.Ports.Messages,
                  QStringList{QString::fromUtf8(c.Prefix) + QStringLiteral("boom")});
        EXPECT_EQ(run.Wizard.AnalysisInfo(), nullptr);
    }
}
