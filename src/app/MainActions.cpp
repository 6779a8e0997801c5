/*
 * Holds the fixed tables that describe the main window's actions and the rules that decide which
 * of them are enabled. The action's internal name is the key throughout: FindMainAction uses it to
 * find the row with caption, popup and shortcut, and RuleOf uses it to find the enabling rule.
 * MainActionEnabledState then applies that rule to the run mode and data kind passed in, without
 * looking at the action table or at any open data. The two tables are separate, so a renamed
 * action has to be changed in both. Nothing here changes after the tables are first built.
 */
#include "app/MainActions.h"

// The table is built on the first call and lives until the program ends, so the reference, and
// pointers to its rows, stay valid and may be kept. The rows are filled by position, which ties
// them to the field order of TMainActionInfo. A row that leaves out the last value gets the empty
// shortcut declared there.
const std::vector<TMainActionInfo> &MainWindowActions()
{
    using P = TMainPopup;
    // An ampersand in a caption marks the following letter as the keyboard mnemonic, as usual in
    // Qt. The boolean is the Built flag: "OpenFileAction" has true and the shortcut "Ctrl+O",
    // while "SelectGeneDomainAction" has false and no shortcut. The captions are also what
    // NotYetBuiltActionMessage is designed to clean up, hence its handling of ampersands and
    // trailing dots.
    static const std::vector<TMainActionInfo> actions = {
        {"OpenFileAction", "Open a File/Session...", P::Data, true, "Ctrl+O"},
        // The menu bar's own items in place of the popup's OpenFileAction and
        // SelectGeneticCodeAction.
        {"DataOpenAFileAction", "&Open A File/Session ...", P::Data, true},
        {"DataSelectGeneticCodeAction", "Select Genetic &Code Table...", P::Data, true},
        {"OpenTreeSessionAction", "Open Tree Session", P::Data, true},
        {"SaveDataAction", "Save Data Session to File...", P::Data, true},
        {"CloseDataAction", "Close Data", P::Data, true},
        {"ExportDataAction", "Export Data...", P::Data, true},
        {"ExploreDataAction", "Explore Active Data", P::Data, true},
        {"SelectGeneticCodeAction", "Select Genetic Code Table...", P::Data, true},
        {"SelectGeneDomainAction", "Select Genes and Domains...", P::Data, false},
        {"SelectTaxaGroupAction", "Select Taxa and Groups...", P::Data, true},
        {"ConvertToVexaFormatAction", "&Convert File Format to VEXA", P::Data, true},
        {"ConcatenateFilesAction", "&Concatenate Sequence Alignments", P::Data, true},
        {"DisplayNewickTreeAction", "Display Newick Trees", P::Data, true},
        {"EditTreeAction", "Edit/Draw Tree (Manually)", P::Data, false},
        {"OpenTextEditorAction", "&Edit a Text File", P::Data, true},
        {"DataPrinterSetupAction", "&Printer Setup...", P::Data, true},
        {"DataExitAction", "&Quit VEXA", P::Data, true, "Ctrl+Q"},
        {"BuildAlignmentAction", "Edit/&Build Alignment", P::Align, false},
        {"EditSequencerAction", "Edit/&View Sequencer Files (Trace)...", P::Align, false},
        {"OpenAlignmentAction", "&Open Saved Alignment Session...", P::Align, false},
        {"ShowBrowserAction", "Show &Web Browser", P::Align, true},
        {"QueryDatabankAction", "&Query Databanks", P::Align, true},
        {"BLASTAction", "Do &BLAST Search", P::Align, true},
        {"AlignDnaMuscleAction", "MUSCLE DNA Alignment", P::AlignProto, false},
        {"AlignCodonsMuscleAction", "MUSCLE Codon Alignment", P::AlignProto, false},
        {"AlignProteinMuscleAction", "MUSCLE Protein Alignment", P::AlignProto, false},
        {"AlignDnaClustalAction", "Clustal DNA Alignment", P::AlignProto, false},
        {"AlignCodonsClustalAction", "Clustal Codon Alignment", P::AlignProto, false},
        {"AlignProteinClustalAction", "Clustal Protein Alignment", P::AlignProto, false},
        {"FindBestDNAAction", "Find Best DNA/Protein Models (ML)...", P::Models, true},
        {"SubstitutionMatrixAction", "Estimate Substitution Matrix (ML)...", P::Models, true},
        {"TransitionBiasAction", "Estimate Transition/Transversion Bias (ML)...", P::Models, true},
        {"MCLMatrixAction", "Compute MCL Substitution Matrix", P::Models, true},
        {"MCLBiasAction", "Compute MCL Transition/Transversion Bias", P::Models, true},
        {"PatternDisparityAction", "Compute Pattern Disparity Index", P::Models, true},
        {"CompositionDistanceAction", "Compute Composition Distances", P::Models, true},
        {"DisparityIndexAction", "Disparity Index Test of Pattern Heterogenity", P::Models, true},
        {"NucleotideCompAction", "Compute Nucleotide Composition", P::Models, true},
        {"AminoAcidCompAction", "Compute Amino Acid Composition", P::Models, true},
        {"CodonUsageAction", "Compute Codon Usage Bias", P::Models, true},
        {"PairwiseDistanceAction", "Compute Pairwise Distances...", P::Distance, true},
        {"OverallMeanDistanceAction", "Compute Overall Mean Distance...", P::Distance, true},
        {"WithinMeanDistanceAction", "Compute Within Group Mean Distance", P::Distance, true},
        {"BetweenMeanAction", "Compute Between Group Mean Distance...", P::Distance, true},
        {"NetMeanAction", "Compute Net Between Group Mean Distances", P::Distance, true},
        {"MeanDiversityWithinAction", "Compute Mean Diversity Within Subpopulations", P::Diversity,
         true},
        {"MeanDiversityEntireAction", "Compute Mean Diversity in Entire Population", P::Diversity,
         true},
        {"MeanDiversityInterPopAction", "Compute Mean Interpopulation Diversity", P::Diversity,
         true},
        {"CoefficientOfDifferentiationAction", "Compute Coefficient of Differentiation",
         P::Diversity, true},
        {"ConstructMLTreeAction", "Construct/Test Maximum Likelihood Tree...", P::Phylogeny, true},
        {"ConstructNJTreeAction", "Construct/Test Neighbor-Joining Tree...", P::Phylogeny, true},
        {"ConstructMETreeAction", "Construct/Test Minimum-Evolution Tree...", P::Phylogeny, true},
        {"ConstructUPGMATreeAction", "Construct/Test UPGMA Tree...", P::Phylogeny, true},
        {"ConstructMPTreeAction", "Construct/Test Maximum Parsimony Tree(s)", P::Phylogeny, true},
        {"AnalyzeTreeMLAction", "Analyze User Tree by Maximum Likelihood", P::UserTree, true},
        {"AnalyzeTreeLSAction", "Analyze User Tree by Least Squares", P::UserTree, true},
        {"AnalyzeTreeMPAction", "Analyze User Tree by Parsimony", P::UserTree, true},
        {"AncestralSeqsMLAction", "Infer Ancestral Sequences (ML)...", P::Ancestors, true},
        {"AncestralSeqsMPAction", "Infer Ancestral Sequences (Parsimony)", P::Ancestors, true},
        {"PredictLivingSequenceAction", "&Predict Living Sequence", P::Ancestors, true},
        {"GammaParameterMLAction", "Estimate Gamma Parameter for Site Rates (ML)...", P::Rates,
         true},
        {"PositionByPositionRatesMLAction", "Estimate Position-by-Position Rates (ML)...", P::Rates,
         true},
        {"CodonZTestAction", "Codon-based Z-test of Selection", P::Selection, true},
        {"CodonFisherTestAction", "Codon-based Fisher's Exact Test of Selection", P::Selection,
         true},
        {"TajimaNeutralityTestAction", "Tajima's Test of Neutrality", P::Selection, true},
        {"SLACAction", "Codon-by-Codon Selection (Datamonkey)", P::Selection, false},
        {"GeneDupsAction", "&Find Gene Duplications", P::Selection, false},
        {"TajimaRateTestAction", "&Tajima's Relative Rate Test", P::Clocks, true},
        {"MolecularClockTestAction", "Test Molecular &Clock (ML)", P::Clocks, true},
        {"ComputeDatreeMLAction", "RelTime-&ML", P::Clocks, false},
        {"ComputeDatreeLSAction", "Reltime-&OLS", P::Clocks, false},
        {"ReltimeBlensAction", "RelTime-&Branch Lengths", P::Clocks, false},
        {"CorrTestMLAction", "CorrTest (&ML)", P::Clocks, false},
        {"CorrTestBlensAction", "CorrTest (&Branch Lengths)", P::Clocks, false},
        {"EvolutionaryProbsAction", "&EP (Evolutionary Probability)", P::Clocks, false},
        {"DiagnoseMutationAction", "Diagnose Mutation(s)", P::Diagnose, false},
        {"FirstTimeUserAction", "&First Time User...", P::Help, true},
        {"TutorialAction", "&Tutorial...", P::Help, true},
        {"DisplayHelpContentsAction", "&Contents", P::Help, true, "F1"},
        {"ExampleFilesAction", "E&xamples", P::Help, true},
        {"AboutWindowAction", "&About", P::Help, true},
        {"VEXAWebsiteAction", "VEXA website", P::Links, true},
        {"OnlineManualAction", "VEXA-&GUI Online Manual", P::Links, true},
        {"VexaCCOnlineManualAction", "VEXA-&CC Online Manual", P::Links, true},
        {"DatreeWebsiteAction", "Datree website", P::Links, true},
        {"ThirdPartyToolsAction", "Find Web Tools...", P::WebTools, true},
    };
    return actions;
}

// Goes through the rows one by one and returns a pointer into the static table, so the caller must
// not delete it. An unknown name gives nullptr, which has to be tested before use.
const TMainActionInfo *FindMainAction(const QString &AName)
{
    // The comparison is exact and case-sensitive, and QLatin1String spares a temporary QString for
    // each row.
    for (const TMainActionInfo &action : MainWindowActions())
        if (AName == QLatin1String(action.Name))
            return &action;
    return nullptr;
}

// The popup's numeric value is used directly as the array index, so APopup must be one of the
// declared enumerators.
QString MainPopupTitle(TMainPopup APopup)
{
    // The order must follow TMainPopup exactly: WebTools is 0 and gives "Web Tools", Data is 1,
    // and Align (2) and AlignProto (3) deliberately have separate entries with the same title
    // "Align". A popup inserted in the middle of the enum needs its title at the same place here,
    // or the titles after it shift by one. MainPopupCount has to grow with it, since it fixes the
    // array's size.
    static const char *const titles[MainPopupCount] = {
        "Web Tools", "Data",      "Align",     "Align",     "Models",      "Distance",
        "Diversity", "Phylogeny", "User Tree", "Ancestors", "Rates",       "Selection",
        "Clocks",    "Diagnose",  "Help",      "Links",     "Preferences", "Toolbar"};
    return QString::fromLatin1(titles[int(APopup)]);
}

// Turns a menu caption into plain text for a sentence. "Edit/&View Sequencer Files (Trace)..."
// becomes "Edit/View Sequencer Files (Trace)" inside the quotes. The parameter is copied first
// because it is const and the steps below edit in place.
QString NotYetBuiltActionMessage(const QString &ACaption)
{
    QString caption = ACaption;
    caption.remove(QLatin1Char('&'));
    // Only one group of three dots at the very end is cut. For "&Open A File/Session ..." this
    // leaves a blank after "Session", which the trimmed() call below takes away, so the closing
    // quote follows the last word directly.
    if (caption.endsWith(QLatin1String("...")))
        caption.chop(3);
    return QStringLiteral("\"%1\" is not part of this version of VEXA yet.").arg(caption.trimmed());
}

namespace {

// The rules by action; an action not named here is always enabled.
enum class TEnableRule
{
    // Also what RuleOf answers for a name it does not list.
    Always,
    NotDistanceNorTree,
    NucleotideKinds, // none of protein, distance, tree
    NotTree,
    NotDistanceNorTreeOutsidePrototyper,
    CodonTests,        // nucleotide kinds, and outside the prototyper or with a coding template
    NeutralityTest,    // not a tree, and in the prototyper also not distances
    DeveloperSequence, // developer mode and not distances nor a tree; shown only then
    OutsidePrototyper,
    ReltimeBranchLengths, // outside the prototyper, or a tree
    TreeOnly,
    NucleotideTemplate,
    ProteinTemplate,
    CodingTemplate, // a coding template that is none of protein, distance, tree
};

// Finds the rule by exact name in a table of its own. A name without a row gets Always, so an
// action that must be greyed out in some mode needs an entry here; a misspelt entry would raise no
// error and simply leave the action enabled.
TEnableRule RuleOf(const QString &AName)
{
    using R = TEnableRule;
    // Each row ties one action to one rule, and the first match wins. Where an action needs a
    // combination of conditions, the combination is a rule of its own, such as CodonTests, rather
    // than two rows for the same name, because a second row would not be reached.
    static const std::vector<std::pair<const char *, TEnableRule>> rules = {
        {"FindBestDNAAction", R::NotDistanceNorTree},
        {"SubstitutionMatrixAction", R::NotDistanceNorTree},
        {"DisparityIndexAction", R::NotDistanceNorTree},
        {"CompositionDistanceAction", R::NotDistanceNorTree},
        {"PatternDisparityAction", R::NotDistanceNorTree},
        {"PairwiseDistanceAction", R::NotDistanceNorTree},
        {"OverallMeanDistanceAction", R::NotDistanceNorTree},
        {"WithinMeanDistanceAction", R::NotDistanceNorTree},
        {"BetweenMeanAction", R::NotDistanceNorTree},
        {"NetMeanAction", R::NotDistanceNorTree},
        {"MeanDiversityWithinAction", R::NotDistanceNorTree},
        {"MeanDiversityEntireAction", R::NotDistanceNorTree},
        {"MeanDiversityInterPopAction", R::NotDistanceNorTree},
        {"CoefficientOfDifferentiationAction", R::NotDistanceNorTree},
        {"ConstructMLTreeAction", R::NotDistanceNorTree},
        {"ConstructMPTreeAction", R::NotDistanceNorTree},
        {"AnalyzeTreeMLAction", R::NotDistanceNorTree},
        {"AnalyzeTreeMPAction", R::NotDistanceNorTree},
        {"AncestralSeqsMLAction", R::NotDistanceNorTree},
        {"GammaParameterMLAction", R::NotDistanceNorTree},
        {"PositionByPositionRatesMLAction", R::NotDistanceNorTree},
        {"MolecularClockTestAction", R::NotDistanceNorTree},
        {"TajimaRateTestAction", R::NotDistanceNorTree},
        {"TransitionBiasAction", R::NucleotideKinds},
        {"MCLMatrixAction", R::NucleotideKinds},
        {"MCLBiasAction", R::NucleotideKinds},
        {"ConstructNJTreeAction", R::NotTree},
        {"ConstructMETreeAction", R::NotTree},
        {"ConstructUPGMATreeAction", R::NotTree},
        {"AnalyzeTreeLSAction", R::NotTree},
        {"AncestralSeqsMPAction", R::NotDistanceNorTreeOutsidePrototyper},
        {"CodonZTestAction", R::CodonTests},
        {"CodonFisherTestAction", R::CodonTests},
        {"TajimaNeutralityTestAction", R::NeutralityTest},
        {"PredictLivingSequenceAction", R::DeveloperSequence},
        {"ComputeDatreeMLAction", R::NotDistanceNorTree},
        {"CorrTestMLAction", R::NotDistanceNorTree},
        {"ComputeDatreeLSAction", R::NotTree},
        {"ReltimeBlensAction", R::ReltimeBranchLengths},
        {"CorrTestBlensAction", R::TreeOnly},
        {"GeneDupsAction", R::OutsidePrototyper},
        {"DiagnoseMutationAction", R::OutsidePrototyper},
        {"NucleotideCompAction", R::OutsidePrototyper},
        {"AminoAcidCompAction", R::OutsidePrototyper},
        {"CodonUsageAction", R::OutsidePrototyper},
        {"CloseDataAction", R::OutsidePrototyper},
        {"DataOpenAFileAction", R::OutsidePrototyper},
        {"OpenTreeSessionAction", R::OutsidePrototyper},
        {"EditTreeAction", R::OutsidePrototyper},
        {"DisplayNewickTreeAction", R::OutsidePrototyper},
        {"AlignDnaMuscleAction", R::NucleotideTemplate},
        {"AlignDnaClustalAction", R::NucleotideTemplate},
        {"AlignProteinMuscleAction", R::ProteinTemplate},
        {"AlignProteinClustalAction", R::ProteinTemplate},
        {"AlignCodonsMuscleAction", R::CodingTemplate},
        {"AlignCodonsClustalAction", R::CodingTemplate},
    };
    for (const auto &[name, rule] : rules)
        if (AName == QLatin1String(name))
            return rule;
    // This covers actions that depend on neither mode nor data kind, such as "AboutWindowAction".
    return R::Always;
}

} // namespace

// The result depends on the arguments alone, so it can be asked again whenever the mode or data
// kind changes. It says nothing about whether the action is built: an action whose Built flag is
// false can still come out as enabled and then show its message.
TActionEnabledState MainActionEnabledState(const QString &AName, const TActionEnableInputs &AInputs)
{
    const TSnTokenCode kind = AInputs.DataType;
    const bool distOrTree = kind == snDistance || kind == snTree;
    // Defined by exclusion: a kind other than protein, distance and tree counts, not just
    // snNucleotide. Rules that need snNucleotide itself compare with it directly.
    const bool nucleotideKinds = !distOrTree && kind != snProtein;
    // Starts as enabled and not limited to developers, which is the whole answer for Always; the
    // other cases overwrite Enabled.
    TActionEnabledState state;
    switch (RuleOf(AName)) {
    case TEnableRule::Always:
        break;
    case TEnableRule::NotDistanceNorTree:
        state.Enabled = !distOrTree;
        break;
    case TEnableRule::NucleotideKinds:
        state.Enabled = nucleotideKinds;
        break;
    case TEnableRule::NotTree:
        // Distances are allowed here, unlike under NotDistanceNorTree, so neighbor-joining stays
        // available for a distance matrix but not for a tree.
        state.Enabled = kind != snTree;
        break;
    case TEnableRule::NotDistanceNorTreeOutsidePrototyper:
        state.Enabled = !distOrTree && !AInputs.Prototyper;
        break;
    case TEnableRule::CodonTests:
        // Outside the prototyper the template flag does not count. With snNucleotide in the
        // prototyper, the action is off while CodingTemplate is false and on once it is true; with
        // snProtein it is off in both modes.
        state.Enabled = nucleotideKinds && (!AInputs.Prototyper || AInputs.CodingTemplate);
        break;
    case TEnableRule::NeutralityTest:
        // Distances alone make the mode matter: with snDistance the action is on in the analysis
        // mode and off in the prototyper, while snTree turns it off in both.
        state.Enabled = kind != snTree && !(AInputs.Prototyper && kind == snDistance);
        break;
    case TEnableRule::DeveloperSequence:
        state.Enabled = AInputs.Developer && !distOrTree;
        // Set whatever Enabled came out as, so the caller can hide the action outside developer
        // mode instead of showing it greyed.
        state.DeveloperOnly = true;
        break;
    case TEnableRule::OutsidePrototyper:
        state.Enabled = !AInputs.Prototyper;
        break;
    case TEnableRule::ReltimeBranchLengths:
        // A tree always enables it; with another kind, only the analysis mode does.
        state.Enabled = !AInputs.Prototyper || kind == snTree;
        break;
    case TEnableRule::TreeOnly:
        state.Enabled = kind == snTree;
        break;
    case TEnableRule::NucleotideTemplate:
        // Stricter than nucleotideKinds: a kind that passes there merely because it is none of the
        // three excluded ones is refused here.
        state.Enabled = kind == snNucleotide;
        break;
    case TEnableRule::ProteinTemplate:
        state.Enabled = kind == snProtein;
        break;
    case TEnableRule::CodingTemplate:
        // The flag alone is not enough: with CodingTemplate true and snProtein as the kind, the
        // codon alignments stay disabled.
        state.Enabled = AInputs.CodingTemplate && nucleotideKinds;
        break;
    }
    return state;
}
