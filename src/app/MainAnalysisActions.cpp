/*
 * Carries out the main window's analysis, wizard and composition-report actions from their names.
 * Execute tries the three reports first, then the wizard actions, and last the table of plain
 * analyses, where each row gives the data check, the refusal text and the process types to
 * request. Plain analyses go through Run and Dispatch, which fills a request and starts it;
 * reports go through RunReport, which asks for an output form and writes the result. Data state
 * comes from FState and D_InputSeqData, and messages and questions go out through FPorts. The flag
 * of a running multithreaded calculation lives in FState and is reached through the installed run
 * markers.
 */
#include "app/MainAnalysisActions.h"

#include "app/VexaMainState.h"
#include "datafiles/DataOpenHooks.h"
#include "datafiles/GeneticCodeChoice.h"
#include "datamodel/InputSeqData.h"
#include "datamodel/ProcessPack.h"
#include "datamodel/SeqDataExplorerState.h"
#include "datamodel/SeqDataReports.h"
#include "divtime/wizard/DatreeWizardOpener.h"
#include "foundation/ErrorMessages.h"
#include "foundation/ProgramFlags.h"

namespace {

using C = TAnalysisDataCheck;

const char *const Common = AnalysisErrorPrefix;
// These refusal texts each serve several rows of the table, so rewording one changes the message
// of more than one action.
const char *const MLTreeNeedsSeq = "Maximum Likelihood tree construction requires sequence data.";
const char *const MPNeedsSeq = "Maximum Parsimony Analysis requires sequence data.";
const char *const DiversityNeedsSeq = "Diversity estimation requires sequence data.";
const char *const CodonTestNeedsCoding =
    "Codon-based tests of selection require protein-coding DNA sequences.";

} // namespace

// Each row is filled by position: name, guard against a running multithreaded calculation, data
// check, refusal text, process types, error prefix and, where given, the flag that skips the data
// step. The table is built once and lives until the program ends, so pointers to its rows stay
// valid.
const std::vector<TAnalysisActionRow> &MainAnalysisActionRows()
{
    // The types are added to the request in the order written: "BetweenMeanAction" asks for
    // ppDistEst and then ppBetweenGpAvg. Rows with C::None have an empty refusal text because that
    // check cannot fail. The guard is set for "ConstructMLTreeAction", "AnalyzeTreeMLAction" and
    // "GammaParameterMLAction" only.
    static const std::vector<TAnalysisActionRow> rows = {
        {"FindBestDNAAction",
         false,
         C::Seq,
         "Maximum Likelihood Analysis requires sequence data.",
         {ppModelSelML},
         "Oh no! An error occurred and VEXA could not complete the analysis: "},
        // Asks for sequences of any kind, whatever its message says.
        {"DisparityIndexAction",
         false,
         C::Seq,
         "Disparity index calculations requires nucleotide sequence data.",
         {ppDistTestPatternHomo},
         Common},
        {"SubstitutionMatrixAction", false, C::Seq, MLTreeNeedsSeq, {ppSubPatternEstML}, Common},
        {"TransitionBiasAction",
         false,
         C::Nuc,
         "This Maximum Likelihood analysis requires DNA/RNA sequence data.",
         {ppTsTvML},
         Common},
        {"MCLMatrixAction",
         false,
         C::Nuc,
         "MCL substitution matrix calculations require nucleotide sequence data.",
         {ppSubPatternEstMCL},
         Common},
        {"MCLBiasAction",
         false,
         C::Nuc,
         "Transition/transversion bias calculations require nucleotide sequence data.",
         {ppTsTvMCL},
         Common},
        {"PatternDisparityAction",
         false,
         C::Seq,
         "Disparity index calculations require sequence data.",
         {ppEstDispIndex},
         Common},
        {"CompositionDistanceAction",
         false,
         C::Seq,
         "Composition distance calculations require sequence data.",
         {ppEstCompDist},
         Common},
        {"PairwiseDistanceAction",
         false,
         C::Seq,
         "Distance calculations require sequence data.",
         {ppDistEst, ppPairTaxa},
         Common},
        {"OverallMeanDistanceAction",
         false,
         C::SeqOrDist,
         "Distance computation requires sequence or pairwise distance data.",
         {ppDistEst, ppOverallMean},
         Common},
        {"WithinMeanDistanceAction",
         false,
         C::SeqOrDist,
         "Within Group average requires sequence or pairwise distance data.",
         {ppDistEst, ppWithinGpAvg},
         Common},
        {"BetweenMeanAction",
         false,
         C::SeqOrDist,
         "Between Group average requires sequence or pairwise distance data.",
         {ppDistEst, ppBetweenGpAvg},
         Common},
        {"NetMeanAction",
         false,
         C::SeqOrDist,
         "Net Between Group average requires sequence or pairwise distance data.",
         {ppDistEst, ppNetBetweenGpAvg},
         Common},
        {"MeanDiversityWithinAction",
         false,
         C::Seq,
         "Mean Diversity estimation requires sequence data.",
         {ppDistEst, ppAvgInSubPops},
         Common},
        {"MeanDiversityEntireAction",
         false,
         C::Seq,
         DiversityNeedsSeq,
         {ppDistEst, ppAvgOverallPops},
         Common},
        {"MeanDiversityInterPopAction",
         false,
         C::Seq,
         DiversityNeedsSeq,
         {ppDistEst, ppInterPopDiversity},
         Common},
        {"CoefficientOfDifferentiationAction",
         false,
         C::Seq,
         DiversityNeedsSeq,
         {ppDistEst, ppPorportionInterDiversity},
         Common},
        {"ConstructMLTreeAction", true, C::Seq, MLTreeNeedsSeq, {ppInfer, ppML}, Common},
        {"ConstructNJTreeAction", false, C::None, "", {ppInfer, ppNJ}, Common},
        {"ConstructMETreeAction", false, C::None, "", {ppInfer, ppME}, Common},
        {"ConstructUPGMATreeAction", false, C::None, "", {ppInfer, ppUPGMA}, Common},
        {"ConstructMPTreeAction", false, C::Seq, MPNeedsSeq, {ppInfer, ppMP}, Common},
        {"AnalyzeTreeMLAction", true, C::Seq, MLTreeNeedsSeq, {ppAnalyzeUserTree, ppML}, Common},
        {"AnalyzeTreeLSAction", false, C::None, "", {ppAnalyzeUserTree, ppLeastSquares}, Common},
        {"AnalyzeTreeMPAction", false, C::Seq, MPNeedsSeq, {ppAnalyzeUserTree, ppMP}, Common},
        {"AncestralSeqsMLAction",
         false,
         C::Seq,
         "Maximum Likelihood ancestral sequence inference requires sequence data.",
         {ppAncSeq, ppML},
         Common},
        {"AncestralSeqsMPAction", false, C::Seq, MPNeedsSeq, {ppAncSeq, ppMP}, Common},
        {"PredictLivingSequenceAction",
         false,
         C::Seq,
         "Predict Living Sequence uses Maximum Likelihood Analysis which requires sequence data.",
         {ppAncSeq, ppML, ppPredictLivingSeq},
         "Oh no! Living sequence prediction failed: "},
        {"CodonZTestAction", false, C::Coding, CodonTestNeedsCoding, {ppZtest}, Common},
        {"CodonFisherTestAction", false, C::Coding, CodonTestNeedsCoding, {ppFisherExact}, Common},
        {"TajimaNeutralityTestAction",
         false,
         C::Seq,
         "Tajima's test of neutrality require sequence data.",
         {ppTajimaNeutrality},
         Common},
        {"GammaParameterMLAction",
         true,
         C::Seq,
         MLTreeNeedsSeq,
         {ppEstRateVarAmongSitesML},
         Common},
        {"PositionByPositionRatesMLAction",
         false,
         C::Seq,
         MLTreeNeedsSeq,
         {ppEstRateBySite},
         Common},
        {"TajimaRateTestAction",
         false,
         C::Seq,
         "Tajima's relative rate test requires sequence data.",
         {ppTajimaRelativeRate},
         Common},
        {"MolecularClockTestAction",
         false,
         C::Seq,
         "Maximum Likelihood Analysis requires sequence data.",
         {ppMLClock},
         "Oh no! An error occurred and VEXA could not complete the command: "},
        {"LikelihoodRelTimeExecute",
         false,
         C::Seq,
         "Maximum Likelihood Analysis requires sequence data.",
         {ppRelTimeML},
         Common,
         true},
    };
    return rows;
}

// Returns nullptr for names without a row, which includes the report and wizard actions that
// Execute handles before it gets here.
const TAnalysisActionRow *FindMainAnalysisAction(const QString &AName)
{
    for (const TAnalysisActionRow &row : MainAnalysisActionRows())
        if (AName == QLatin1String(row.Name))
            return &row;
    return nullptr;
}

// Shown by Run for a row with the guard set; the action then ends before the user is asked for
// data.
QString MultithreadedRunGuardText()
{
    return QStringLiteral(
        "A multi-threaded Maxmimum Likelihood analysis is already running in VEXA.\r\n"
        "In order to avoid thread collisions, only one multithreaded calculation may be run at a "
        "time.To run \r\n"
        "multiple ML analyses simultaneously, run each analysis using a single thread.");
}

// Shown for the divergence-time wizard of "ComputeDatreeMLAction" in the analysis mode. The
// prototyper takes the table row "LikelihoodRelTimeExecute" instead, which has no guard.
QString RelTimeRunGuardText()
{
    return QStringLiteral(
        "A multhithreaded Maxmimum Likelihood analysis is currently running in VEXA.\r\n"
        "In order to avoid thread collisions, only one multithreaded calculation may be run at a "
        "time.To run \r\n"
        "multiple ML analyses simultaneously, run each analysis using a single thread.");
}

// Shown in the analysis mode for "CorrTestMLAction" and "EvolutionaryProbsAction".
QString WizardRunGuardText()
{
    return QStringLiteral("A multi-threaded calculation is running in VEXA but only one "
                          "multi-threaded calculation may "
                          "be run at a time");
}

// AWindow goes in the middle of the sentence right after "The", so it must be a lower-case noun
// phrase without an article, such as "divergence-time wizard".
QString WizardNotBuiltMessage(const QString &AWindow)
{
    return QStringLiteral("The %1 that this action opens is not part of this version of VEXA yet.")
        .arg(AWindow);
}

namespace {
// Keeping the hooks inside a function means they are built on first use, so they can be set even
// while other static objects are still being constructed. Until then they are default-constructed,
// and the caller tests ShowEntryForm before calling it.
TMutationDiagnosisHooks &MutationHooks()
{
    static TMutationDiagnosisHooks hooks;
    return hooks;
}
} // namespace

// Replaces the whole set, so a hook left empty in AHooks is cleared and not kept from before.
void SetMutationDiagnosisHooks(const TMutationDiagnosisHooks &AHooks)
{
    MutationHooks() = AHooks;
}

// The reference is to the shared set itself, so a later SetMutationDiagnosisHooks shows through
// it.
const TMutationDiagnosisHooks &MutationDiagnosisHooks()
{
    return MutationHooks();
}

TMainAnalysisActions::TMainAnalysisActions(TVexaMainState &AState, IAnalysisActionPorts &APorts)
    : FState(AState), FPorts(APorts)
{
}

// True means that the name was recognised, not that an analysis ran: a refusal, a cancelled dialog
// or a reported error still gives true. False leaves the name to the caller.
bool TMainAnalysisActions::Execute(const QString &AName, const QString &ASenderCaption)
{
    if (AName == QLatin1String("NucleotideCompAction")) {
        NucleotideCompActionExecute();
        return true;
    }
    if (AName == QLatin1String("AminoAcidCompAction")) {
        AminoAcidCompActionExecute();
        return true;
    }
    if (AName == QLatin1String("CodonUsageAction")) {
        CodonUsageActionExecute();
        return true;
    }
    if (ExecuteWizardAction(AName, ASenderCaption))
        return true;
    const TAnalysisActionRow *row = FindMainAnalysisAction(AName);
    // A row that skips the data step cannot be started by name; "LikelihoodRelTimeExecute" gives
    // false here and is reached only through the method of that name.
    if (!row || row->SkipDataStep)
        return false;
    Run(*row, ASenderCaption);
    return true;
}

// The lookup result is used without a test, so the table must keep a row with exactly this name.
void TMainAnalysisActions::LikelihoodRelTimeExecute(const QString &ASenderCaption)
{
    Run(*FindMainAnalysisAction(QStringLiteral("LikelihoodRelTimeExecute")), ASenderCaption);
}

// Narrower than the FState method of the same name: coding data shown as amino acids does not
// count. The order matters too, since D_InputSeqData is read only after FState has confirmed that
// there is coding data.
bool TMainAnalysisActions::IsCodingNucleotideData() const
{
    return FState.IsCodingNucleotideData() && !D_InputSeqData->IsTranslatedView();
}

// Offers to bring coding data back to its codon view, with a genetic code table of the user's
// choice. The result is the state found at the end, so declining, cancelling or an error simply
// gives false if the data is still not in codon form.
bool TMainAnalysisActions::PromptForCodingData()
{
    try {
        // The question is the last operand, so the user is asked only when the data is coding, not
        // protein, and not yet usable as codons. D_InputSeqData is tested for null before its own
        // fields are read.
        if (FState.HasActiveData() && !IsCodingNucleotideData() && D_InputSeqData &&
            !D_InputSeqData->IsAmino && D_InputSeqData->IsCoding &&
            FPorts.AskYesNo(
                QStringLiteral("You need to specify codons for this analysis.\r\nWould you "
                               "like to translate to Amino and select a genetic code table?"))) {
            TGeneticCodeChoice choice;
            const QString current = D_InputSeqData->GetCodeTable();
            // indexOf gives -1 for a table name that is not in the list; the dialog then starts
            // from the choice's own default instead of the data's current table.
            const int known = choice.Tables().indexOf(current);
            if (known >= 0)
                choice.SetSelectedIndex(known);
            IGeneticCodeDialog *dialog = DataOpenHooks().GeneticCode;
            // Without an installed dialog, or when it is cancelled, neither the code table nor the
            // view is changed.
            if (dialog && dialog->ExecuteGeneticCode(choice)) {
                D_InputSeqData->SetCodeTable(choice.GetCodeTable());
                // Through the explorer's own toggle, so that its grid, button and view state show
                // the codons too.
                IDataExplorerWindows *explorers = DataOpenHooks().Explorers;
                ISeqDataExplorer *explorer =
                    explorers ? explorers->ActiveSeqDataExplorer() : nullptr;
                // The action is a toggle, so it is run only while it is checked; run unchecked, it
                // would translate the data instead. With no explorer, or with its toggle off, the
                // data is untranslated directly.
                if (explorer && explorer->IsActionChecked(TSeqExplorerAction::Translate))
                    explorer->ExecuteAction(TSeqExplorerAction::Translate);
                else
                    D_InputSeqData->Untranslate();
            }
        }
    } catch (const EVexaError &E) {
        // The error is reported here and not passed on, so the caller gets an ordinary answer from
        // the check below.
        FPorts.ShowMessage(QStringLiteral("Oh no! An error has occurred: ") + E.message());
    }
    // Asked afresh instead of assuming success, because several paths above leave the data as it
    // was.
    return IsCodingNucleotideData();
}

// Most checks only read the data state, but Coding may put a question to the user and change the
// view, so it should be called once per action and after data is open.
bool TMainAnalysisActions::CheckPasses(TAnalysisDataCheck ACheck)
{
    switch (ACheck) {
    case C::None:
        // Suits methods that accept sequences as well as distances, such as neighbor-joining; Run
        // has still seen to it that data is open.
        return true;
    case C::Seq:
        return FState.HasSequenceData();
    case C::SeqOrDist:
        return FState.HasSequenceData() || FState.HasDistanceData();
    case C::Nuc:
        return FState.IsNucleotideData();
    case C::Coding:
        // The prompt comes only when the data fails at first. If it does not help, Run shows the
        // row's refusal text after it.
        return IsCodingNucleotideData() || PromptForCodingData();
    }
    return false;
}

// Runs one table row in a fixed order: guard, data, check, request. The guard comes first so that
// nobody picks a file for a run that cannot start, and the check comes after the data step because
// it judges the data that step may just have opened.
void TMainAnalysisActions::Run(const TAnalysisActionRow &ARow, const QString &ASenderCaption)
{
    if (ARow.Guard && RunMarkers().MultithreadedCalcIsRunning()) {
        FPorts.ShowInformation(MultithreadedRunGuardText());
        return;
    }
    // A false answer ends the action without a further message from here. Rows that skip this step
    // go straight to the check, so without sequence data they end with the refusal text.
    if (!ARow.SkipDataStep && !FState.EnsureDataForAnalysis())
        return;
    if (!CheckPasses(ARow.Check)) {
        FPorts.ShowMessage(QString::fromUtf8(ARow.Message));
        return;
    }
    // A copy, because the row belongs to the shared table and a type may be added for this run
    // alone.
    std::vector<TProcessType> types = ARow.Types;
    std::int32_t site = 0;
    // The mutation detail window's own captions ask for the gene-database variant.
    const QLatin1String name(ARow.Name);
    // Both name and caption must match. "AncestralSeqsMLAction" sent with
    // MutationDetailAncMLCaption asks for ppAncSeq, ppML and ppDrovaAncestInfer at the site the
    // port reports; sent with another caption it asks for the first two, and the site stays 0.
    if ((name == QLatin1String("AncestralSeqsMLAction") &&
         ASenderCaption == QLatin1String(MutationDetailAncMLCaption)) ||
        (name == QLatin1String("AncestralSeqsMPAction") &&
         ASenderCaption == QLatin1String(MutationDetailAncMPCaption))) {
        types.push_back(ppDrovaAncestInfer);
        site = FPorts.MutationDetailSite();
    }
    Dispatch(types, ASenderCaption, QString::fromUtf8(ARow.ErrorPrefix), site);
}

// Builds the request and starts it, turning exceptions into messages. It checks neither data nor
// guard, so callers do what checking their action needs beforehand.
void TMainAnalysisActions::Dispatch(const std::vector<TProcessType> &ATypes,
                                    const QString &ASenderCaption, const QString &APrefix,
                                    std::int32_t ATargetSite)
{
    // The request lives for this call only; a launched analysis keeps its own copy.
    TProcessPack request;
    try {
        for (TProcessType type : ATypes)
            request.AddProcessType(type);
        // The caption and site are set before PerformAnalysis, which works from the request as it
        // stands at that moment.
        request.ActionCaption = ASenderCaption;
        request.DrovaQueryIndex = ATargetSite;
        // EVexaStopped is caught first and shows nothing, so a stopped run does not look like a
        // failure. Other errors are shown with the action's prefix in front.
        request.PerformAnalysis();
    } catch (const EVexaStopped &) {
    } catch (const EVexaError &E) {
        FPorts.ShowMessage(APrefix + E.message());
    } catch (const std::exception &E) {
        // Standard exceptions carry plain bytes in what(), which are read as UTF-8 here.
        FPorts.ShowMessage(APrefix + QString::fromUtf8(E.what()));
    }
}

// Handles actions that open a window of their own. In the prototyper, the divergence-time,
// CorrTest and EP actions skip the window and dispatch the request directly. As in Execute, true
// means that the name was recognised, even if the action was refused.
bool TMainAnalysisActions::ExecuteWizardAction(const QString &AName, const QString &ASenderCaption)
{
    const QString common = QLatin1String(AnalysisErrorPrefix);
    const QString errorPrefix = QStringLiteral("Oh no! An error has occurred: ");
    const QString datree = QStringLiteral("divergence-time wizard");
    // Returns true when the action has to stop, and has then already shown AGuard. Callers write
    // !guarded(...) && data step, so a blocked action does not ask for data.
    auto guarded = [this](const QString &AGuard) {
        if (!RunMarkers().MultithreadedCalcIsRunning())
            return false;
        FPorts.ShowInformation(AGuard);
        return true;
    };
    auto wizard = [this](const QString &AWindow) {
        FPorts.ShowMessage(WizardNotBuiltMessage(AWindow));
    };
    // The divergence-time wizard for the action's analysis; the window is the
    // program's (the not-built message where none is installed).
    auto datreeWizard = [&, this](TDistTreeDlgOption AKind, TProcessType AType,
                                  const QString &APrefix) {
        try {
            // The request starts with a single process type and the caption; it is handed to the
            // wizard together with the callbacks below.
            TProcessPack request;
            request.AddProcessType(AType);
            request.ActionCaption = ASenderCaption;
            TWizardMainWindow main;
            // The callbacks ask FState when they are called and not now, so the wizard sees data
            // opened or closed in the meantime. They hold this object's pointer, so it must still
            // exist whenever one of them is used.
            main.EnsureDataForAnalysis = [this] { return FState.EnsureDataForAnalysis(); };
            main.HasSequenceData = [this] { return FState.HasSequenceData(); };
            main.HasActiveData = [this] { return FState.HasActiveData(); };
            // Uses this class's own check, so coding data in its translated view does not count as
            // coding for the wizard.
            main.IsCodingNucleotideData = [this] { return IsCodingNucleotideData(); };
            main.CloseData = [this] { FState.CloseDataActionExecute(); };
            main.PromptCloseActiveData = [this] { FState.PromptCloseActiveData(); };
            main.DataFileName = [this] { return FState.DataFileName(); };
            // A false result means that no window was opened. The message names the
            // codon-selection wizard for dtdoMLCodonOmega and the divergence-time wizard for the
            // other kinds.
            if (!OpenDatreeWizard(AKind, request, main))
                wizard(AKind == dtdoMLCodonOmega ? QStringLiteral("codon-selection wizard")
                                                 : datree);
        } catch (const EVexaStopped &) {
        } catch (const EVexaError &E) {
            FPorts.ShowMessage(APrefix + E.message());
        }
    };
    if (AName == QLatin1String("ComputeDatreeMLAction")) {
        // The prototyper goes through the table row, which checks for sequence data without
        // offering to open a file. The analysis mode tests the guard first and then the data.
        if (IsPrototyper)
            LikelihoodRelTimeExecute(ASenderCaption);
        else if (!guarded(RelTimeRunGuardText()) && FState.EnsureDataForWizard())
            datreeWizard(dtdoRelTimeML, ppRelTimeML, common);
    } else if (AName == QLatin1String("ComputeDatreeLSAction")) {
        // Both modes need this step, so it stands before the choice between them. The early return
        // is true because the action was recognised, although nothing was started.
        if (!FState.EnsureDataForWizard())
            return true;
        if (IsPrototyper)
            Dispatch(
                {ppRelTimeLS}, ASenderCaption,
                QStringLiteral("Oh no! An error occurred when setting up the Reltime analysis: "));
        else
            datreeWizard(
                dtdoRelTimeLS, ppRelTimeLS,
                QStringLiteral("Oh no! An error occurred when setting up the Reltime analysis: "));
    } else if (AName == QLatin1String("ReltimeBlensAction")) {
        // There is neither guard nor data step in this branch; the wizard can ask for data itself
        // through the callbacks it is given.
        if (IsPrototyper)
            Dispatch({ppRelTimeBLens}, ASenderCaption, errorPrefix);
        else
            datreeWizard(dtdoRelTimeBLens, ppRelTimeBLens, errorPrefix);
    } else if (AName == QLatin1String("CorrTestMLAction")) {
        if (IsPrototyper)
            Dispatch({ppCorrTestML}, ASenderCaption, common);
        else if (!guarded(WizardRunGuardText()) && FState.EnsureDataForWizard())
            datreeWizard(dtdoCorrTestML, ppCorrTestML, errorPrefix);
    } else if (AName == QLatin1String("CorrTestBlensAction")) {
        if (IsPrototyper)
            Dispatch({ppCorrTestBlens}, ASenderCaption, common);
        else
            datreeWizard(dtdoCorrTestBlens, ppCorrTestBlens, errorPrefix);
    } else if (AName == QLatin1String("EvolutionaryProbsAction")) {
        if (IsPrototyper) {
            // The prototyper's request names ancestral sequences, Maximum Likelihood and EP
            // together, while the wizard's request starts with ppEpML alone.
            Dispatch({ppAncSeq, ppML, ppEpML}, ASenderCaption, common);
        } else if (!guarded(WizardRunGuardText()) && FState.EnsureDataForAnalysis()) {
            // Having data is not enough, since it may be distances or a tree; these get a message
            // instead of the wizard.
            if (!FState.HasSequenceData())
                FPorts.ShowMessage(QStringLiteral("The EP calculation uses Maximum Likelihood "
                                                  "analysis which requires sequence data."));
            else
                datreeWizard(dtdoEpML, ppEpML, QStringLiteral("Oh no! EP calculation failed: "));
        }
    } else if (AName == QLatin1String("SLACAction")) {
        if (!FState.EnsureDataForWizard())
            return true;
        // Sequences must be coding, and distances are refused outright; a state that is neither
        // goes on to the wizard. The FState check is used here, so coding data in its translated
        // view is accepted, unlike in the codon-based tests of the table.
        if ((FState.HasSequenceData() && !FState.IsCodingNucleotideData()) ||
            FState.HasDistanceData())
            FPorts.ShowMessage(QStringLiteral(
                "Codon selection analysis requires protein-coding sequence data. Please "
                "close the current data set to run this analysis."));
        else
            datreeWizard(dtdoMLCodonOmega, ppEstimateSelectionCodons, errorPrefix);
    } else if (AName == QLatin1String("DeveloperAction")) {
        // The codon-selection wizard without the coding-data check.
        if (FState.EnsureDataForWizard())
            datreeWizard(dtdoMLCodonOmega, ppEstimateSelectionCodons, errorPrefix);
    } else if (AName == QLatin1String("GeneDupsAction")) {
        // The not-built message appears both when no tree explorer is installed and when it
        // reports that the wizard did not open. If the data step is refused, the condition ends
        // there and nothing is shown.
        ITreeExplorerWindows *trees = DataOpenHooks().TreeExplorer;
        // The wizard reads its own trees: data not wanted for it stays open.
        if (FState.EnsureDataForWizard(TVexaMainState::TUnusedData::Keep) &&
            !(trees && trees->OpenGeneDupWizard()))
            wizard(QStringLiteral("gene-duplication wizard"));
    } else if (AName == QLatin1String("DiagnoseMutationAction")) {
        // The entry form is supplied through SetMutationDiagnosisHooks; until that has been done,
        // the not-built message stands in for it.
        if (MutationDiagnosisHooks().ShowEntryForm)
            MutationDiagnosisHooks().ShowEntryForm();
        else
            wizard(QStringLiteral("mutation-diagnosis window"));
    } else {
        // Lets Execute go on to the table of plain analyses.
        return false;
    }
    return true;
}

// What sets one report apart from another; RunReport does everything they share. The texts are
// plain pointers, so they must outlive the call, as string literals do.
struct TMainAnalysisActions::TReport
{
    const char *Suffix;
    const char *Title;
    const char *ErrorPrefix;
    // A plain function pointer, so the lambdas given for it cannot capture anything and receive
    // all they need as arguments: the data, the lines to fill, the file name and a heading text.
    // Refusal is a std::function because it needs this.
    void (*Build)(TD_InputSeqData &, QStringList &, const QString &, const QString &);
    // The refusal of the open data, empty when it suits the report.
    std::function<QString()> Refusal;
};

// Makes sure of data, asks the report whether that data suits it, asks the user for the output,
// then writes and shows the result. Each step can end the action before the next begins.
void TMainAnalysisActions::RunReport(const TReport &AReport)
{
    if (!FState.EnsureDataForAnalysis())
        return;
    // Asked only after the data step, because the refusal lambdas read the open data.
    if (const QString refusal = AReport.Refusal(); !refusal.isEmpty()) {
        FPorts.ShowMessage(refusal);
        return;
    }
    try {
        // A reference to the live view state, so the settings made below outlast this report.
        TVS_SeqDataExplorer &view = D_InputSeqData->ViewState();
        // The suggested name is the data file's name with the report's suffix, for example
        // "_codon-usage" at the end.
        const TOutputChoice choice = FPorts.PromptForOutput(
            FState.GetDataFileNameOnly() + QLatin1String(AReport.Suffix), view.HighlightBit == 0);
        // Leaving here, before the view state is touched, keeps the earlier output settings when
        // the user cancels.
        if (choice.Type == EXNoChoice || choice.Type == EXNone)
            return;
        const int t = choice.Type;
        // The explorer's own statistics actions go on with this form and these sites.
        view.StatsInXls = t == EXXlsDisplay || t == EXXlsFile;
        // The display and the file choice of a form set the same flag; they differ only in what
        // happens after writing. All five flags are assigned every time, so none is left over from
        // an earlier report.
        view.StatsInOds = t == EXOdsDisplay || t == EXOdsFile;
        view.StatsInXlsx = t == EXXlsxDisplay || t == EXXlsxFile;
        view.StatsInText = t == EXTextDisplay || t == EXTextFile;
        view.StatsInCsv = t == EXCsvDisplay || t == EXCsvFile;
        view.StatsUseHighlightedSites = choice.HighlightedSites;
        view.StatsUseUnhighlightedSites = choice.UnhighlightedSites;
        view.StatsUseAllSites = choice.AllSites;
        // Filled by the report and needed afterwards only for the text editor. The heading passed
        // along is the second status text of the view, or an empty one if there are fewer.
        QStringList lines;
        // The report writes the chosen file itself, in the form just set.
        AReport.Build(*D_InputSeqData, lines, choice.FileName, view.StatusTexts().value(1));
        // Applies only to choices that are to be shown at once. For a plain file choice such as
        // EXCsvFile the action ends with the file written and no message.
        if (IsSpreadsheetDisplayExport(t)) {
            // A program for ".xls" files stands for a spreadsheet program, whatever
            // the form written.
            if (FPorts.HasProgramFor(QStringLiteral(".xls")))
                FPorts.OpenDocument(choice.FileName);
            else
                FPorts.ShowMessage(QStringLiteral("The result was saved to ") + choice.FileName +
                                   QStringLiteral(", but no spreadsheet program is set up on "
                                                  "this computer to open it."));
        } else if (t == EXTextDisplay &&
                   !FPorts.OpenStringsInTextEditor(lines, QLatin1String(AReport.Title))) {
            // Reached only for a text display whose editor did not open; the message tells the
            // user where the result can still be found.
            FPorts.ShowMessage(QStringLiteral("The result was saved to ") + choice.FileName +
                               QStringLiteral("; no text editor is available to show it."));
        }
    } catch (const EVexaStopped &) {
    } catch (const EVexaError &E) {
        // Each report has its own prefix, so the message names the calculation that failed.
        FPorts.ShowMessage(QLatin1String(AReport.ErrorPrefix) + E.message());
    }
}

// Accepts nucleotide data in its untranslated view, whether coding or not.
void TMainAnalysisActions::NucleotideCompActionExecute()
{
    RunReport({"_nucleotide-composition", "Nucleotide Composition",
               "Unable to calculate Nucleotide Composition Error: ",
               [](TD_InputSeqData &D, QStringList &L, const QString &F, const QString &H) {
                   NucCompositionReport(D, L, F, H);
               },
               [this] {
                   // The kind is tested before the view, so that D_InputSeqData is read only when
                   // nucleotide data is known to be there.
                   if (!FState.IsNucleotideData())
                       return QStringLiteral(
                           "You need to have nucleotide sequences for this function");
                   if (D_InputSeqData->IsTranslatedView())
                       return QStringLiteral(
                           "The data is currently translated. Please Go to Data Explorer and "
                           "Untranslate it first.");
                   // The empty string is the sign for RunReport to go on.
                   return QString();
               }});
}

// Accepts protein data, or coding nucleotide data while it is shown translated.
void TMainAnalysisActions::AminoAcidCompActionExecute()
{
    RunReport(
        {"_amino-acid-composition", "Amino Acid Composition",
         "Unable to calculate Amino Acid Composition Error: ",
         [](TD_InputSeqData &D, QStringList &L, const QString &F, const QString &H) {
             AminoAcidCompositionReport(D, L, F, H);
         },
         [this] {
             if (!FState.HasSequenceData())
                 return QStringLiteral("You need to use sequence data for Amino Acid Composition.");
             // Protein data passes without regard to the view. Nucleotide data needs both
             // conditions, since only coding sequences can be read as amino acids.
             if (D_InputSeqData->IsAmino ||
                 (FState.IsCodingNucleotideData() && D_InputSeqData->IsTranslatedView()))
                 return QString();
             // Reached only by untranslated data, so coding sequences get the advice to translate,
             // and non-coding ones get the general text below.
             if (FState.IsCodingNucleotideData())
                 return QStringLiteral(
                     "You need to translate your sequences first. Do this by opening the data "
                     "explorer and clicking the translate button.");
             return QStringLiteral(
                 "You need amino acid or TRANSLATED coding DNA sequences to compute amino acid "
                 "composition.");
         }});
}

// Needs coding data in its codon view, the same state that IsCodingNucleotideData of this class
// describes.
void TMainAnalysisActions::CodonUsageActionExecute()
{
    RunReport({"_codon-usage", "Codon Usage", "Unable to calculate Codon Usage Bias Error: ",
               [](TD_InputSeqData &D, QStringList &L, const QString &F, const QString &H) {
                   CodonUsageReport(D, L, F, H);
               },
               [this] {
                   // Uses the broader FState check on purpose of the test below: translated coding
                   // data passes here and then gets a message that says how to put it right.
                   if (!FState.IsCodingNucleotideData())
                       return QStringLiteral(
                           "You need to have protein coding DNA sequences for this function.");
                   if (D_InputSeqData->IsTranslatedView())
                       return QStringLiteral(
                           "The data explorer currently contains translated amino acid sequences.  "
                           "Please Untranslate.");
                   return QString();
               }});
}

// Installs itself as the program's run markers and remembers those it replaces, so that the
// destructor can put them back.
TMainWindowRunMarkers::TMainWindowRunMarkers(TVexaMainState &AState) : FState(AState)
{
    FPrevious = SetRunMarkers(this);
}

// Restores the earlier markers only while this object is still the installed one, so markers set
// later are left in place. Objects that replace one another must therefore be destroyed in reverse
// order of their construction.
TMainWindowRunMarkers::~TMainWindowRunMarkers()
{
    // If the remembered markers are this very object, nullptr is set instead, since putting them
    // back would leave a pointer to a destroyed object.
    if (&RunMarkers() == this)
        SetRunMarkers(FPrevious == this ? nullptr : FPrevious);
}

// The value is kept in the main state and not here, so Run's guard and code that uses FState
// directly see the same flag.
bool TMainWindowRunMarkers::MultithreadedCalcIsRunning() const
{
    return FState.MultithreadedCalcIsRunning;
}
void TMainWindowRunMarkers::SetMultithreadedCalcIsRunning(bool AValue)
{
    FState.MultithreadedCalcIsRunning = AValue;
}
int TMainWindowRunMarkers::NumSingleThreadedMLAnalyses() const
{
    return FState.NumSingleThreadedMLAnalyses;
}
// Stores the number as given; counting up and down is left to the callers.
void TMainWindowRunMarkers::SetNumSingleThreadedMLAnalyses(int AValue)
{
    FState.NumSingleThreadedMLAnalyses = AValue;
}
