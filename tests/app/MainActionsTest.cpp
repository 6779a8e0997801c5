// Which main-window actions are enabled for each run mode, data kind,
// template and developer switch, and when the window takes them.
#include "app/MainActions.h"

#include "MainStateTestSupport.h"

#include <gtest/gtest.h>

namespace {

// One row of the table: four inputs for MainActionEnabledState, the name of the action they are
// asked about, and the answer expected.
struct TEnableCase
{
    // The action is found by this text, not by a symbol, so the compiler cannot notice a misspelt
    // name; the lookup at the top of the loop does.
    const char *Action;
    bool Prototyper;
    bool Developer;
    // snNoToken means that no data kind is set, which is what the window holds in analysis mode,
    // as the last test shows.
    TSnTokenCode Kind;
    // Passed on as CodingTemplate. It decides between the two CodonZTestAction rows that prototype
    // nucleotides: disabled without it, enabled with it.
    bool Coding;
    bool Enabled;
};

// Rows for the same action often differ in a single input, which shows what decides the state.
// PredictLivingSequenceAction with nucleotides is disabled until Developer is set, and with
// Developer still set it is disabled again for distances.
TEST(MainActions, EnabledStatesByModeAndDataKind)
{
    // The values are matched to the fields by position, and four of them are bools, so a swapped
    // pair still compiles. The row {"ReltimeBlensAction", true, false, snTree, false, true} reads:
    // prototyping, no developer switch, a tree, no coding template, enabled.
    const TEnableCase cases[] = {
        // Sequence analyses leave out distances and trees.
        {"FindBestDNAAction", false, false, snNoToken, false, true},
        {"FindBestDNAAction", true, false, snProtein, false, true},
        {"FindBestDNAAction", true, false, snDistance, false, false},
        {"OverallMeanDistanceAction", true, false, snTree, false, false},
        // Nucleotide-only analyses leave out proteins too.
        {"TransitionBiasAction", true, false, snNucleotide, false, true},
        {"MCLBiasAction", true, false, snProtein, false, false},
        {"MCLMatrixAction", false, false, snNoToken, false, true},
        // Distance trees take distances, not a tree.
        {"ConstructNJTreeAction", true, false, snDistance, false, true},
        {"AnalyzeTreeLSAction", true, false, snTree, false, false},
        // Parsimony ancestors cannot be prototyped.
        {"AncestralSeqsMPAction", true, false, snNucleotide, false, false},
        {"AncestralSeqsMPAction", false, false, snNoToken, false, true},
        // Codon tests need a coding template when prototyping.
        {"CodonZTestAction", true, false, snNucleotide, false, false},
        {"CodonZTestAction", true, false, snNucleotide, true, true},
        {"CodonFisherTestAction", true, false, snProtein, true, false},
        {"CodonFisherTestAction", false, false, snNoToken, false, true},
        // The neutrality test takes distances only outside the prototyper.
        {"TajimaNeutralityTestAction", true, false, snDistance, false, false},
        {"TajimaNeutralityTestAction", false, false, snDistance, false, true},
        {"TajimaNeutralityTestAction", false, false, snTree, false, false},
        // Developer-only.
        {"PredictLivingSequenceAction", false, false, snNucleotide, false, false},
        {"PredictLivingSequenceAction", false, true, snNucleotide, false, true},
        {"PredictLivingSequenceAction", false, true, snDistance, false, false},
        // Dating and rate correlation.
        {"ComputeDatreeMLAction", true, false, snDistance, false, false},
        {"ComputeDatreeLSAction", true, false, snDistance, false, true},
        {"ReltimeBlensAction", true, false, snNucleotide, false, false},
        {"ReltimeBlensAction", true, false, snTree, false, true},
        {"ReltimeBlensAction", false, false, snNoToken, false, true},
        {"CorrTestBlensAction", false, false, snNoToken, false, false},
        {"CorrTestBlensAction", true, false, snTree, false, true},
        {"EvolutionaryProbsAction", true, false, snTree, false, true},
        {"GeneDupsAction", true, false, snNucleotide, false, false},
        {"DiagnoseMutationAction", false, false, snNoToken, false, true},
        {"CodonUsageAction", true, false, snNucleotide, true, false},
        // Data actions that prototyping cannot use.
        {"DisplayNewickTreeAction", true, false, snNucleotide, false, false},
        {"OpenTreeSessionAction", false, false, snNoToken, false, true},
        {"ExportDataAction", true, false, snNucleotide, false, true},
        // The prototyper's aligner options follow the template.
        {"AlignDnaMuscleAction", true, false, snNucleotide, false, true},
        {"AlignDnaClustalAction", true, false, snProtein, false, false},
        {"AlignProteinMuscleAction", true, false, snProtein, false, true},
        {"AlignProteinClustalAction", true, false, snNucleotide, false, false},
        {"AlignCodonsMuscleAction", true, false, snNucleotide, true, true},
        {"AlignCodonsClustalAction", true, false, snNucleotide, false, false},
        {"AlignCodonsClustalAction", true, false, snDistance, true, false},
    };
    for (const TEnableCase &c : cases) {
        // An unknown name ends the whole test here, while a wrong state below only marks its row
        // as failed and lets the remaining rows run.
        ASSERT_NE(FindMainAction(QLatin1String(c.Action)), nullptr) << c.Action;
        // Made anew for each row so that no input carries over from the row before.
        TActionEnableInputs inputs;
        inputs.Prototyper = c.Prototyper;
        inputs.Developer = c.Developer;
        inputs.DataType = c.Kind;
        inputs.CodingTemplate = c.Coding;
        const TActionEnabledState state = MainActionEnabledState(QLatin1String(c.Action), inputs);
        // There is no trace around the loop, so the message has to spell out the row; the kind is
        // printed as the number of its enum value.
        EXPECT_EQ(state.Enabled, c.Enabled)
            << c.Action << " prototyper " << c.Prototyper << " developer " << c.Developer
            << " kind " << int(c.Kind) << " coding " << c.Coding;
        // DeveloperOnly belongs to the action and not to the inputs: it is expected for this one
        // action even in the rows where Developer is on, and for no other action in the table.
        // QLatin1String makes the comparison go by text; two bare char pointers would be compared
        // by address.
        EXPECT_EQ(state.DeveloperOnly,
                  QLatin1String(c.Action) == QLatin1String("PredictLivingSequenceAction"))
            << c.Action;
    }
}

using MainActionsState = MainStateFixture;

// The states are taken on mode switches and template choices, not when a
// file is opened in the analysis mode.
TEST_F(MainActionsState, TakenOnModeSwitchesAndTemplateChoicesOnly)
{
    // The steps build on each other, and ActionInputs is asked again after each one to see what
    // the window has taken. Entering the prototyper sets the mode and starts with nucleotides,
    // before any template is chosen.
    State->EnterPrototyperMode();
    EXPECT_TRUE(State->ActionInputs().Prototyper);
    EXPECT_EQ(State->ActionInputs().DataType, snNucleotide);
    // The argument is the number of the template choice: 3 gives distances here and 4 gives a tree
    // below.
    State->SelectPrototyperDataType(3);
    EXPECT_EQ(State->ActionInputs().DataType, snDistance);
    // Feeds the window's own inputs to the rule that the table test calls with inputs filled by
    // hand, so a template choice is followed through to the state of an action.
    EXPECT_FALSE(
        MainActionEnabledState(QStringLiteral("PairwiseDistanceAction"), State->ActionInputs())
            .Enabled);
    State->SelectPrototyperDataType(4);
    EXPECT_EQ(State->ActionInputs().DataType, snTree);
    // Leaving the prototyper must also clear the data kind; otherwise the tree chosen just before
    // would go on deciding which actions are enabled.
    State->AnalyzeBtnClick();
    EXPECT_FALSE(State->ActionInputs().Prototyper);
    EXPECT_EQ(State->ActionInputs().DataType, snNoToken);
    // Has to come after the switch to analysis mode, because it is there that opening a file must
    // leave the inputs alone: the kind stays snNoToken although data is now open.
    OpenNexus();
    EXPECT_EQ(State->ActionInputs().DataType, snNoToken);
}

} // namespace
