// The main window's analysis actions: for each kind of open data, the
// request each builds and the launcher it reaches, or the words it refuses
// with; the run guard, the gene-database variant and the error prefixes.
#include "app/MainAnalysisActions.h"

#include "datafiles/ActiveDataSets.h"
#include "datafiles/GeneticCodeChoice.h"
#include "datamodel/ActiveDataInfo.h"
#include "datamodel/ProcessPack.h"
#include "datamodel/SeqDataExplorerState.h"

#include "../datamodel/SeqDataBuilder.h"
#include "MainStateTestSupport.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The launchers that take no operation.
constexpr TDistTreeDlgOption NoOperation = TDistTreeDlgOption(-1);

// Records what reaches the launchers: "family operation | process types".
class TRecordingLaunchers : public IAnalysisLaunchers, public IGroupAverageDisplay
{
public:
    // Takes over both global launcher slots as soon as it is built and keeps what stood there. As
    // a member of the fixture it covers the whole test, so an action that launches anything lands
    // here and no real analysis starts.
    TRecordingLaunchers()
    {
        FPrevious = SetAnalysisLaunchers(this);
        FPreviousAverages = SetGroupAverageDisplay(this);
    }
    ~TRecordingLaunchers() override
    {
        // Both slots go back to what the constructor found, so the next test does not call into a
        // destroyed recorder.
        SetAnalysisLaunchers(FPrevious);
        SetGroupAverageDisplay(FPreviousAverages);
    }
    // An entry from Keep reads "family operation | types | caption"; one from the group averages
    // reads "averages N" and has no caption. Order is the order of launching.
    QStringList Calls;
    // One site per call that goes through Keep. Outcome does not clear this list, so a test that
    // reads it clears it first.
    std::vector<std::int32_t> Sites;
    QString Throw; // raised by the next launch when set
    // An empty Throw means that nothing is raised, so an error with an empty message needs this
    // flag of its own.
    bool ThrowEmpty = false;

    void ProcessMLTreeCommands(TDistTreeDlgOption O, const TProcessPack &R) override
    {
        Keep("ML", O, R);
    }
    void ProcessRelTimeMLCommands(TDistTreeDlgOption O, const TProcessPack &R) override
    {
        Keep("RelTimeML", O, R);
    }
    void ProcessSeqDistTreeCommands(TDistTreeDlgOption O, const TProcessPack &R) override
    {
        Keep("SeqTree", O, R);
    }
    void ProcessRelTimeLSCommands(TDistTreeDlgOption O, const TProcessPack &R) override
    {
        Keep("RelTimeLS", O, R);
    }
    void ProcessDistTreeCommands(TDistTreeDlgOption O, const TProcessPack &R) override
    {
        Keep("DistTree", O, R);
    }
    void ProcessSarvikCommands(const TProcessPack &R) override { Keep("Sarvik", NoOperation, R); }
    void ProcessRelTimeBLensCommands(TDistTreeDlgOption O, const TProcessPack &R) override
    {
        Keep("BLens", O, R);
    }
    void ProcessParsimTreeCommands(TDistTreeDlgOption O, const TProcessPack &R) override
    {
        Keep("MP", O, R);
    }
    void ProcessDistanceCommands(TDistTreeDlgOption O, const TProcessPack &R) override
    {
        Keep("Distance", O, R);
    }
    void ProcessTajimaClockTestCommands(const TProcessPack &R) override
    {
        Keep("TajimaClock", NoOperation, R);
    }
    void ProcessTajimaNeutralityCommands(const TProcessPack &R) override
    {
        Keep("TajimaNeutrality", NoOperation, R);
    }
    void ProcessPatternHomogeneityCommands(TDistTreeDlgOption O, const TProcessPack &R) override
    {
        Keep("Pattern", O, R);
    }
    void ProcessMCLCommands(TDistTreeDlgOption O, const TProcessPack &R) override
    {
        Keep("MCL", O, R);
    }
    void ProcessHyPhySelectionCommands(TDistTreeDlgOption O, const TProcessPack &R) override
    {
        Keep("HyPhy", O, R);
    }
    // Averages of open distance data carry no request, so just the number of the distance kind is
    // kept, and Sites gets no entry.
    void ShowGroupAverageDistances(TDistType AKind) override
    {
        Calls << QStringLiteral("averages ") + QString::number(int(AKind));
    }

private:
    // The shared end of the launcher overrides: it turns the request into one line of text, notes
    // the site, and then raises the error a test has asked for. Recording comes first, so a launch
    // that fails still shows up in Calls.
    void Keep(const char *AFamily, TDistTreeDlgOption AOperation, const TProcessPack &ARequest)
    {
        QStringList types;
        // Process types are numbered from 1 to Count() inclusive. They are joined in the order the
        // request holds them, so the expected texts check that order too.
        for (int i = 1; i <= ARequest.Count(); ++i)
            types << ProcessTypeName(ARequest.ProcessType(i));
        // Types and caption go into one two-argument arg call, which fills both places at once; a
        // percent sign followed by a digit in the types could not be taken for the caption's
        // place.
        Calls << QStringLiteral("%1 %2 | %3 | %4")
                     .arg(QLatin1String(AFamily))
                     .arg(DistTreeDlgOptionName(AOperation))
                     .arg(types.join(QLatin1Char(',')), ARequest.ActionCaption);
        Sites.push_back(ARequest.DrovaQueryIndex);
        // The error is raised once: both fields are reset before the throw, with the text copied
        // out first, so the next launch succeeds without any clean-up by the test.
        if (ThrowEmpty || !Throw.isEmpty()) {
            const QString message = Throw;
            Throw.clear();
            ThrowEmpty = false;
            throw EVexaError(message);
        }
    }
    // Held without ownership, just to be handed back by the destructor.
    IAnalysisLaunchers *FPrevious;
    IGroupAverageDisplay *FPreviousAverages;
};

// Plays the user and the desktop for the actions: what they say or ask is stored in lists, and the
// answers come from public fields that a test sets beforehand. The lists grow until someone clears
// them; Outcome clears Messages and Informations but not the others.
class TRecordingActionPorts : public IAnalysisActionPorts
{
public:
    QStringList Messages;
    QStringList Informations;
    QStringList Questions;
    // The reply to each yes/no question until a test changes it; the start value declines.
    bool Answer = false;
    // The site a gene-database request should carry. Overriding the port keeps these tests apart
    // from the installed mutation-diagnosis hooks, which the inherited version asks.
    int Site = 0;
    void ShowMessage(const QString &M) override { Messages << M; }
    void ShowInformation(const QString &M) override { Informations << M; }
    bool AskYesNo(const QString &M) override
    {
        Questions << M;
        return Answer;
    }
    int MutationDetailSite() override { return Site; }

    // The output dialog's answer; the proposed names and the editor pages kept.
    TOutputChoice Output;
    // Proposed file names in the order asked, with " (no sites)" added when the dialog was told to
    // hide its choice of sites, so one string checks both arguments.
    QStringList Proposed;
    bool Program = false;
    QStringList AskedExtensions;
    bool Editor = true;
    QStringList Opened;
    QStringList EditorTitles;
    QStringList EditorLines;
    // Returns the prepared Output whatever name is proposed, so a report writes to the file the
    // test chose and not to the name the action suggested.
    TOutputChoice PromptForOutput(const QString &AFileName, bool AHideSites) override
    {
        Proposed << AFileName + (AHideSites ? QStringLiteral(" (no sites)") : QString());
        return Output;
    }
    bool HasProgramFor(const QString &AExtension) override
    {
        AskedExtensions << AExtension;
        return Program;
    }
    void OpenDocument(const QString &AFileName) override { Opened << AFileName; }
    // With Editor off it reports failure before storing anything, so titles and lines from an
    // earlier page stay as they were. Titles pile up, while the lines are those of the latest
    // page.
    bool OpenStringsInTextEditor(const QStringList &ALines, const QString &ATitle) override
    {
        if (!Editor)
            return false;
        EditorTitles << ATitle;
        EditorLines = ALines;
        return true;
    }
};

// Puts one of the data-open hooks in place while it lives, the others left as they are.
template <typename T> class THookInPlace
{
public:
    // The hooks are read and set as one whole set, so the constructor copies the set, swaps the
    // single pointer that ASlot names and writes the set back. The previous pointer is kept for
    // the destructor.
    THookInPlace(T *TDataOpenHooks::*ASlot, T *AHook) : FSlot(ASlot)
    {
        TDataOpenHooks hooks = DataOpenHooks();
        FPrevious = hooks.*FSlot;
        hooks.*FSlot = AHook;
        SetDataOpenHooks(hooks);
    }
    ~THookInPlace()
    {
        // Reads the current set again instead of putting back a saved copy, so a change made to
        // another slot in the meantime survives. Two objects on the same slot must end in the
        // reverse order of their making, or the older hook comes back at the wrong time.
        TDataOpenHooks hooks = DataOpenHooks();
        hooks.*FSlot = FPrevious;
        SetDataOpenHooks(hooks);
    }
    // A copy would put the old hook back a second time when it died, possibly over a newer one.
    THookInPlace(const THookInPlace &) = delete;
    THookInPlace &operator=(const THookInPlace &) = delete;

private:
    // A pointer to member names the slot, so the same template serves the dialog, explorer and
    // tree-explorer hooks; T follows from the slot's type.
    T *TDataOpenHooks::*FSlot;
    T *FPrevious;
};

// Picks the first code of the code-table file, or cancels.
class TGeneticCodeAnswer : public IGeneticCodeDialog
{
public:
    // AOk decides how the dialog ends: true accepts the code, false cancels.
    explicit TGeneticCodeAnswer(bool AOk) : FOk(AOk) {}
    bool ExecuteGeneticCode(TGeneticCodeChoice &AChoice) override
    {
        ++Shown;
        // The index is set even when the dialog is about to be cancelled, so the caller has to go
        // by the return value and not by a changed choice.
        AChoice.SetSelectedIndex(0);
        return FOk;
    }
    int Shown = 0;

private:
    bool FOk;
    // Being a member, it installs this object when it is built and removes it when it dies, so
    // declaring the answer in a block is enough to limit it to that block. It is declared last, so
    // the other fields are ready before the hook becomes visible.
    THookInPlace<IGeneticCodeDialog> FInPlace{&TDataOpenHooks::GeneticCode, this};
};

// An open explorer showing the data translated; its Translate button shows the codons again.
class TTranslatedExplorer : public IDataExplorerWindows, public ISeqDataExplorer
{
public:
    // The same object serves as the window manager and as the sequence explorer, so creating an
    // explorer and asking for the active one both lead back here.
    ISeqDataExplorer *CreateSeqDataExplorer(const TSeqExplorerSetup &) override { return this; }
    IDistDataExplorer *CreateDistDataExplorer(const TDistExplorerSetup &) override
    {
        return nullptr;
    }
    void CloseDataExplorers() override {}
    bool ShowDataExplorer() override { return true; }
    bool ExportExplorerData() override { return false; }
    TSessionSaveResult SaveExplorerSession() override { return TSessionSaveResult::NoExplorer; }
    ISeqDataExplorer *ActiveSeqDataExplorer() override { return this; }

    bool IsActionChecked(TSeqExplorerAction AAction) const override
    {
        // The button's state is read from the data itself and not from a flag, so it turns off as
        // soon as the codons are shown again.
        return AAction == TSeqExplorerAction::Translate && D_InputSeqData->IsTranslatedView();
    }
    void ExecuteAction(TSeqExplorerAction AAction) override
    {
        // Counts each action, Translate or not, so a test that expects 1 also catches an extra
        // toggle or some other button being pressed.
        ++Executed;
        if (AAction == TSeqExplorerAction::Translate)
            D_InputSeqData->Untranslate();
    }
    void UpdateCodingDataActions() override {}
    void RefreshStatusBar() override {}
    void RecomputeHighlight() override {}
    void RedrawGrid() override {}
    void ApplyGridFont(const QString &) override {}
    void RestoreSelectedCell(int, int) override {}
    int Executed = 0;

private:
    // The explorer counts as open from its construction to the end of the enclosing block.
    THookInPlace<IDataExplorerWindows> FInPlace{&TDataOpenHooks::Explorers, this};
};

// The kinds of data that Open can put in place. Coding differs from Nucleotide by a coding domain
// and a code table, not by its bases.
enum class TKind
{
    None,
    Nucleotide,
    Coding,
    Protein,
    Distance
};

// Joins the real actions to the recorders: a test calls Open to set the data, then Outcome to run
// an action and get back, as one string, what it launched or said. Tests that need the caption in
// the record, or the return value, call Actions directly.
class MainAnalysisActions : public MainStateFixture
{
protected:
    void SetUp() override
    {
        // The base set-up runs first because the actions below are built on *State.
        MainStateFixture::SetUp();
        // The open data is reused without asking.
        SetYesNoSetting(QLatin1String(ReuseActiveDataSetting), true, QStringLiteral("True"));
        Actions = std::make_unique<TMainAnalysisActions>(*State, ActionPorts);
        // The information about open data is a global object too; the one it replaces is kept for
        // TearDown.
        PreviousDataInfo = InstallOpenDataInfo();
    }
    void TearDown() override
    {
        // The marker is global and some tests end with it still true; left so, it would make
        // guarded actions refuse in later tests.
        RunMarkers().SetMultithreadedCalcIsRunning(false);
        SetActiveDataInfo(PreviousDataInfo);
        // The actions were built on *State, so they go before the base class takes its state down.
        Actions.reset();
        MainStateFixture::TearDown();
    }

    // Replaces whatever is open with a small data set of the given kind, so it can be called again
    // and again in a loop. A failed ASSERT in here leaves just this helper; the calling test goes
    // on with whatever is open then.
    void Open(TKind AKind, bool ATranslated = false)
    {
        State->FreeActiveData();
        if (AKind == TKind::None)
            return;
        if (AKind == TKind::Distance) {
            // Distances are read from a fixture file through the normal opening route, while
            // sequences are built in memory below. If the file does not open, the messages it
            // caused are printed with the failure.
            State->OpenFileByExtension(Fixture("native/dist_K80_lowerleft.vexa"), ".vexa", 2);
            ASSERT_EQ(State->DataType, snDistance) << Ports.Messages.join('\n').toStdString();
            return;
        }
        TSeqDataBuilder b(AKind == TKind::Protein  ? TSeqDataBuilder::Protein
                          : AKind == TKind::Coding ? TSeqDataBuilder::Coding
                                                   : TSeqDataBuilder::Nucleotide);
        if (AKind == TKind::Protein) {
            // Four taxa of five residues. The first four of each row are what the codons below
            // translate to under the standard code, such as MKVL for taxon a.
            b.Taxon("a", "MKVLA").Taxon("b", "MKVIA").Taxon("c", "MRVLA").Taxon("d", "MKILS");
        } else {
            // Twelve bases make four codons: ATG AAA GTT CTG is M K V L, and taxon b's ATG AAG GTT
            // ATC is M K V I. The same rows serve both nucleotide kinds, so a difference in
            // outcome comes from the coding domain and not from the bases.
            b.Taxon("a", "ATGAAAGTTCTG")
                .Taxon("b", "ATGAAGGTTATC")
                .Taxon("c", "ATGCGAGTTCTG")
                .Taxon("d", "ATGAAAATTCTA");
            // The domain runs from site 0 to site 11, both included, which is the whole row of
            // twelve bases and leaves no broken codon. The code table is needed for translating
            // the data later.
            if (AKind == TKind::Coding)
                b.Domain("g", 0, 11, true).CodeTable(TGeneticCodeChoice().GetCodeTable());
        }
        TBuiltSeqData built;
        // The view state exists before the data because Build is given a plain pointer to it; both
        // are then moved together into the active data.
        built.ViewState = std::make_unique<TVS_SeqDataExplorer>();
        built.Data = b.Build(built.ViewState.get());
        // The word "built" comes back at the start of the file names the composition reports
        // propose, as in built_codon-usage.
        built.FileName = QStringLiteral("built.fas");
        built.Title = QStringLiteral("built");
        ActivateSeqData(std::move(built), false);
        // D_InputSeqData is used from here on, so the data must have become active before it can
        // be translated.
        ASSERT_TRUE(State->HasSequenceData());
        if (ATranslated)
            ASSERT_TRUE(D_InputSeqData->Translate());
    }

    // What running AAction did: the launcher call, the message, or "" for nothing.
    QString Outcome(const char *AAction, const QString &ACaption = QString())
    {
        Launchers.Calls.clear();
        ActionPorts.Messages.clear();
        ActionPorts.Informations.clear();
        Ports.Sink.shown.clear();
        // Without a caption of its own the action gets the one from the action table, as if its
        // menu item had been chosen. The lookup is skipped when a caption is given, which suits an
        // action that is in no menu.
        const QString caption =
            ACaption.isEmpty()
                ? QString::fromLatin1(FindMainAction(QLatin1String(AAction))->Caption)
                : ACaption;
        // Execute returns true for a name it handles, even when the action then refuses, so a
        // false here means a name it does not know.
        EXPECT_TRUE(Actions->Execute(QLatin1String(AAction), caption)) << AAction;
        // The parts are put together by source, not by time: launches first, then messages,
        // informations and what went to the fixture's own message sink.
        QStringList seen = Launchers.Calls;
        seen << ActionPorts.Messages << ActionPorts.Informations << Ports.Sink.shown;
        // The caption travels with every request; the table leaves it out.
        for (QString &s : seen)
            if (s.endsWith(QStringLiteral(" | ") + caption))
                s.chop(caption.size() + 3);
        // By now " | " and the caption are cut from the end of a launch: for the caption
        // RelTime-&ML that is 3 + 11 = 14 characters. Refusals have no such end and stay whole.
        // Two events would read "first + second" and match no single expected text.
        return seen.join(QStringLiteral(" + "));
    }

    // The ports and launchers are declared before Actions and so outlive it, as members die in
    // reverse order.
    TRecordingActionPorts ActionPorts;
    TRecordingLaunchers Launchers;
    std::unique_ptr<TMainAnalysisActions> Actions;
    IActiveDataInfo *PreviousDataInfo = nullptr;
};

QString Op(TDistTreeDlgOption AOperation)
{
    return DistTreeDlgOptionName(AOperation);
}

// What each action reaches on nucleotide, coding, protein and distance data.
// "!" stands for the action's refusal (Message), "" for nothing at all.
struct TActionCase
{
    // The action's name as Execute takes it; it also finds the default caption.
    const char *Action;
    // The exact text Outcome should return for that kind of data. Besides "!" there is one more
    // special word, "overall", for the overall mean of distance data, where the message holds a
    // computed number and is checked by its form.
    QString Nucleotide, Coding, Protein, Distance;
    // The refusal that "!" stands for. It is empty for the tree actions that accept distances as
    // well, since none of their cells refuses.
    const char *Message;
};

// The table shared by the data-kind, prototyper and no-data tests. A new action of this sort needs
// one row here to be covered by all three.
std::vector<TActionCase> ActionCases()
{
    const QString needNuc = QStringLiteral("Nucleotide");
    // Builds the text of one launch in the same form Keep records, less the caption: family,
    // operation name, then the types joined by commas without spaces.
    auto seq = [](const char *AFamily, TDistTreeDlgOption AOp, const char *ATypes) {
        return QStringLiteral("%1 %2 | %3")
            .arg(QLatin1String(AFamily), Op(AOp), QLatin1String(ATypes));
    };
    // For actions that take sequences of whatever kind and refuse distances.
    auto all = [&](const char *AAction, const QString &AOutcome, const char *AMessage) {
        return TActionCase{AAction, AOutcome, AOutcome, AOutcome, "!", AMessage};
    };
    // For actions that need bases: coding data counts as nucleotide data here, while protein and
    // distance data are refused.
    auto nucOnly = [&](const char *AAction, const QString &AOutcome, const char *AMessage) {
        return TActionCase{AAction, AOutcome, AOutcome, "!", "!", AMessage};
    };
    // For the codon tests, which accept coding data alone and share one refusal.
    auto codonTest = [&](const char *AAction, const QString &AOutcome) {
        return TActionCase{
            AAction, "!", AOutcome,
            "!",     "!", "Codon-based tests of selection require protein-coding DNA sequences."};
    };
    // For actions that accept distances too, but may send them elsewhere than sequences, so the
    // distance cell is given separately. No cell is "!", so AMessage is kept for the record and
    // not compared.
    auto seqOrDist = [&](const char *AAction, const QString &AOutcome, const QString &ADist,
                         const char *AMessage) {
        return TActionCase{AAction, AOutcome, AOutcome, AOutcome, ADist, AMessage};
    };
    const char *mlTree = "Maximum Likelihood tree construction requires sequence data.";
    const char *mp = "Maximum Parsimony Analysis requires sequence data.";
    const char *diversity = "Diversity estimation requires sequence data.";
    // One action can reach two launchers: a neighbor-joining tree goes to SeqTree for sequences
    // and to DistTree for distances, with the same operation and types. The group means go to
    // Distance for sequences, but to the averages display for distances, where the number of the
    // kind is compared.
    return {
        all("FindBestDNAAction", seq("ML", dtdoMLModelTest, "ppModelSelML"),
            "Maximum Likelihood Analysis requires sequence data."),
        all("DisparityIndexAction", seq("Pattern", dtdoDisparityIndexTest, "ppDistTestPatternHomo"),
            "Disparity index calculations requires nucleotide sequence data."),
        all("SubstitutionMatrixAction", seq("ML", dtdoMLComputePattern, "ppSubPatternEstML"),
            mlTree),
        nucOnly("TransitionBiasAction", seq("ML", dtdoMLTsTvBias, "ppTsTvML"),
                "This Maximum Likelihood analysis requires DNA/RNA sequence data."),
        nucOnly("MCLMatrixAction", seq("MCL", dtdoMCLComputePattern, "ppSubPatternEstMCL"),
                "MCL substitution matrix calculations require nucleotide sequence data."),
        nucOnly("MCLBiasAction", seq("MCL", dtdoMCLTsTvBias, "ppTsTvMCL"),
                "Transition/transversion bias calculations require nucleotide sequence data."),
        all("PatternDisparityAction", seq("Pattern", dtdoDisparityIndex, "ppEstDispIndex"),
            "Disparity index calculations require sequence data."),
        all("CompositionDistanceAction", seq("Pattern", dtdoCompositionDistance, "ppEstCompDist"),
            "Composition distance calculations require sequence data."),
        all("PairwiseDistanceAction", seq("Distance", dtdoPairwiseDist, "ppDistEst,ppPairTaxa"),
            "Distance calculations require sequence data."),
        seqOrDist("OverallMeanDistanceAction",
                  seq("Distance", dtdoOverallMean, "ppDistEst,ppOverallMean"), "overall",
                  "Distance computation requires sequence or pairwise distance data."),
        seqOrDist("WithinMeanDistanceAction",
                  seq("Distance", dtdoWithinGroupMean, "ppDistEst,ppWithinGpAvg"),
                  "averages " + QString::number(int(gdWithinGroupMean)),
                  "Within Group average requires sequence or pairwise distance data."),
        seqOrDist("BetweenMeanAction",
                  seq("Distance", dtdoBetweenGroupMean, "ppDistEst,ppBetweenGpAvg"),
                  "averages " + QString::number(int(gdBetweenGroupMean)),
                  "Between Group average requires sequence or pairwise distance data."),
        seqOrDist("NetMeanAction", seq("Distance", dtdoNetGroupMean, "ppDistEst,ppNetBetweenGpAvg"),
                  "averages " + QString::number(int(gdNetGroupMean)),
                  "Net Between Group average requires sequence or pairwise distance data."),
        all("MeanDiversityWithinAction",
            seq("Distance", dtdoAvgDiversityWithinSubPops, "ppDistEst,ppAvgInSubPops"),
            "Mean Diversity estimation requires sequence data."),
        all("MeanDiversityEntireAction",
            seq("Distance", dtdoAvgDiversityForEntirePop, "ppDistEst,ppAvgOverallPops"), diversity),
        all("MeanDiversityInterPopAction",
            seq("Distance", dtdoInterPopDiversity, "ppDistEst,ppInterPopDiversity"), diversity),
        all("CoefficientOfDifferentiationAction",
            seq("Distance", dtdoPropOfInterPopDiversity, "ppDistEst,ppPorportionInterDiversity"),
            diversity),
        all("ConstructMLTreeAction", seq("ML", dtdoMLTree, "ppInfer,ppML"), mlTree),
        seqOrDist("ConstructNJTreeAction", seq("SeqTree", dtdoNJTree, "ppInfer,ppNJ"),
                  seq("DistTree", dtdoNJTree, "ppInfer,ppNJ"), ""),
        seqOrDist("ConstructMETreeAction", seq("SeqTree", dtdoMETree, "ppInfer,ppME"),
                  seq("DistTree", dtdoMETree, "ppInfer,ppME"), ""),
        seqOrDist("ConstructUPGMATreeAction", seq("SeqTree", dtdoUPGMATree, "ppInfer,ppUPGMA"),
                  seq("DistTree", dtdoUPGMATree, "ppInfer,ppUPGMA"), ""),
        all("ConstructMPTreeAction", seq("MP", dtdoMPTree, "ppInfer,ppMP"), mp),
        all("AnalyzeTreeMLAction", seq("ML", dtdoMLComputeUserTreeBLens, "ppAnalyzeUserTree,ppML"),
            mlTree),
        seqOrDist("AnalyzeTreeLSAction",
                  seq("SeqTree", dtdoOLSComputeUserTreeBLens, "ppAnalyzeUserTree,ppLeastSquares"),
                  seq("DistTree", dtdoOLSComputeUserTreeBLens, "ppAnalyzeUserTree,ppLeastSquares"),
                  ""),
        all("AnalyzeTreeMPAction", seq("MP", dtdoMPComputeUserTreeBLens, "ppAnalyzeUserTree,ppMP"),
            mp),
        all("AncestralSeqsMLAction", seq("ML", dtdoMLInferAncSeq, "ppAncSeq,ppML"),
            "Maximum Likelihood ancestral sequence inference requires sequence data."),
        all("AncestralSeqsMPAction", seq("MP", dtdoMPInferAncSeq, "ppAncSeq,ppMP"), mp),
        all("PredictLivingSequenceAction",
            seq("ML", dtdoMLPredictLivingSeq, "ppAncSeq,ppML,ppPredictLivingSeq"),
            "Predict Living Sequence uses Maximum Likelihood Analysis which requires sequence "
            "data."),
        codonTest("CodonZTestAction", seq("Distance", dtdoSelectionZTest, "ppZtest")),
        codonTest("CodonFisherTestAction",
                  seq("Distance", dtdoSelectionExactTest, "ppFisherExact")),
        all("TajimaNeutralityTestAction",
            seq("TajimaNeutrality", NoOperation, "ppTajimaNeutrality"),
            "Tajima's test of neutrality require sequence data."),
        all("GammaParameterMLAction", seq("ML", dtdoMLGammRates, "ppEstRateVarAmongSitesML"),
            mlTree),
        all("PositionByPositionRatesMLAction",
            seq("ML", dtdoMLInferSiteBySiteRates, "ppEstRateBySite"), mlTree),
        all("TajimaRateTestAction", seq("TajimaClock", NoOperation, "ppTajimaRelativeRate"),
            "Tajima's relative rate test requires sequence data."),
        all("MolecularClockTestAction", seq("ML", dtdoMLClockTest, "ppMLClock"),
            "Maximum Likelihood Analysis requires sequence data."),
    };
}

// Turns a cell into the text to compare, putting the row's refusal in place of "!". The word
// "overall" passes through unchanged and is handled by the tests.
QString Expected(const TActionCase &ACase, const QString &ACell)
{
    return ACell == QLatin1String("!") ? QString::fromUtf8(ACase.Message) : ACell;
}

TEST_F(MainAnalysisActions, EachActionReachesItsLauncherOrRefusesByDataKind)
{
    // Built once, then read four times through different columns.
    const std::vector<TActionCase> cases = ActionCases();
    const struct
    {
        TKind Kind;
        const char *Name;
        // A pointer to the column, so that one loop body can read whichever kind is being tested.
        QString TActionCase::*Cell;
    } kinds[] = {{TKind::Nucleotide, "nucleotide", &TActionCase::Nucleotide},
                 {TKind::Coding, "coding", &TActionCase::Coding},
                 {TKind::Protein, "protein", &TActionCase::Protein},
                 {TKind::Distance, "distance", &TActionCase::Distance}};
    for (const auto &kind : kinds) {
        // The data is opened once per kind and all actions run on it in turn, so an action that
        // closed or changed the data would make later rows fail.
        Open(kind.Kind);
        for (const TActionCase &c : cases) {
            QString expected = Expected(c, c.*kind.Cell);
            QString got = Outcome(c.Action);
            // The average is computed from the fixture's distances, so the opening words and the
            // number of decimals are checked, not the value.
            if (expected == QLatin1String("overall")) {
                EXPECT_TRUE(got.startsWith("The overall average is ")) << got.toStdString();
                // Whatever follows the last point must be ten characters long: for an ending such
                // as 0.0123456789 that is 0123456789. This also fails if anything follows the
                // number. With no point at all lastIndexOf gives -1, and the whole text, longer
                // than ten characters, is measured.
                EXPECT_EQ(got.mid(got.lastIndexOf('.') + 1).size(), 10)
                    << "ten decimals: " << got.toStdString();
                continue;
            }
            EXPECT_EQ(got, expected) << c.Action << " on " << kind.Name;
        }
    }
}

TEST_F(MainAnalysisActions, PrototyperTemplatesActAsTheirDataKinds)
{
    // In this mode a template stands in for open data, so Open is not called in this test.
    State->EnterPrototyperMode();
    const std::vector<TActionCase> cases = ActionCases();
    const struct
    {
        // The template's index: 0 to 3 run in the same order as the table's columns.
        int Template;
        QString TActionCase::*Cell;
    } templates[] = {{0, &TActionCase::Nucleotide},
                     {1, &TActionCase::Coding},
                     {2, &TActionCase::Protein},
                     {3, &TActionCase::Distance}};
    for (const auto &t : templates) {
        State->SelectPrototyperDataType(t.Template);
        // Without active data the actions would offer the open dialog and each row would fail for
        // the wrong reason, so the test stops here.
        ASSERT_TRUE(State->HasActiveData()) << t.Template;
        for (const TActionCase &c : cases) {
            const QString expected = Expected(c, c.*t.Cell);
            const QString got = Outcome(c.Action);
            if (expected == QLatin1String("overall"))
                EXPECT_TRUE(got.startsWith("The overall average is ")) << got.toStdString();
            else
                EXPECT_EQ(got, expected) << c.Action << " on template " << t.Template;
        }
    }
    // Ports belongs to the base fixture and is not ActionPorts; its questions gather over all four
    // templates, so one check at the end covers the whole run.
    EXPECT_TRUE(Ports.Questions.isEmpty()) << "templates are used without asking";
}

TEST_F(MainAnalysisActions, WithoutDataTheOpenDialogComesAndCancellingEndsSilently)
{
    Open(TKind::None);
    for (const TActionCase &c : ActionCases()) {
        // Outcome does not touch this field, so it is cleared for each action; otherwise the first
        // dialog would vouch for the rest.
        Ports.DialogStart.clear();
        EXPECT_EQ(Outcome(c.Action), QString()) << c.Action;
        EXPECT_FALSE(Ports.DialogStart.isEmpty()) << c.Action << " offers the open dialog";
    }
}

TEST_F(MainAnalysisActions, ARunningMultithreadedCalculationStopsTheGuardedActionsBeforeAnyQuestion)
{
    // With no data open, an unguarded action would offer the open dialog. Getting the guard text
    // and no dialog proves that the guard is checked before the data.
    Open(TKind::None);
    RunMarkers().SetMultithreadedCalcIsRunning(true);
    for (const char *action :
         {"ConstructMLTreeAction", "AnalyzeTreeMLAction", "GammaParameterMLAction"}) {
        Ports.DialogStart.clear();
        EXPECT_EQ(Outcome(action), MultithreadedRunGuardText()) << action;
        EXPECT_TRUE(Ports.DialogStart.isEmpty()) << action << " asked for data";
    }
    // Just the beginning is compared, with its \r\n breaks and its spelling exactly as the user
    // sees them.
    EXPECT_TRUE(MultithreadedRunGuardText().startsWith(
        "A multi-threaded Maxmimum Likelihood analysis is already running in VEXA.\r\nIn order to "
        "avoid thread "
        "collisions, only one multithreaded calculation may be run at a time.To run \r\nmultiple"));
    // The other likelihood actions go on.
    Open(TKind::Nucleotide);
    // The marker is still true at this point, so the launch happens in spite of a running
    // calculation.
    EXPECT_EQ(Outcome("SubstitutionMatrixAction"),
              "ML " + Op(dtdoMLComputePattern) + " | ppSubPatternEstML");
}

TEST_F(MainAnalysisActions, OnlyTheMutationWindowsExactCaptionsAskForTheGeneDatabaseVariant)
{
    Open(TKind::Coding);
    // A value other than 0, so a request that took the site can be told from one that left it at
    // its default.
    ActionPorts.Site = 117;
    // The first two rows are the pairs that ask for the variant: each action with its own caption.
    // The others miss by letter case, by carrying the other action's caption, or by being the
    // ordinary menu words, and get the plain operation.
    const struct
    {
        const char *Action;
        const char *Caption;
        QString Reached;
        // The site in the request: 117 for the variant, and 0 for a plain request although the
        // port would have answered 117.
        int Site;
    } cases[] = {
        {"AncestralSeqsMLAction", "Infer Ancestral Seqs (ML)",
         "ML " + Op(dtdoMLInferAncSeqDrova) + " | ppAncSeq,ppML,ppDrovaAncestInfer", 117},
        {"AncestralSeqsMPAction", "Infer Ancestral Seqs (MP)",
         "MP " + Op(dtdoMPInferAncSeqDrova) + " | ppAncSeq,ppMP,ppDrovaAncestInfer", 117},
        {"AncestralSeqsMLAction", "Infer Ancestral Seqs (ml)",
         "ML " + Op(dtdoMLInferAncSeq) + " | ppAncSeq,ppML", 0},
        {"AncestralSeqsMPAction", "Infer Ancestral Seqs (ML)",
         "MP " + Op(dtdoMPInferAncSeq) + " | ppAncSeq,ppMP", 0},
        {"AncestralSeqsMLAction", "Infer Ancestral Sequences (ML)...",
         "ML " + Op(dtdoMLInferAncSeq) + " | ppAncSeq,ppML", 0},
    };
    for (const auto &c : cases) {
        Launchers.Sites.clear();
        EXPECT_EQ(Outcome(c.Action, QLatin1String(c.Caption)), c.Reached) << c.Caption;
        // Sites[0] is read next, so the test must stop if nothing was launched; more than one
        // launch is wrong too.
        ASSERT_EQ(Launchers.Sites.size(), 1u);
        EXPECT_EQ(Launchers.Sites[0], c.Site) << c.Caption;
    }
}

TEST_F(MainAnalysisActions, LauncherErrorsShowOnceWithTheActionsPrefixAndTheNextActionRuns)
{
    Open(TKind::Nucleotide);
    // One row for each wording of the prefix used here. The tree, model, clock and living-sequence
    // actions each word the failure in their own way.
    const struct
    {
        const char *Action;
        const char *Prefix;
    } cases[] = {
        {"ConstructNJTreeAction",
         "Oh no! An error has occurred so that the analysis could not be completed: "},
        {"FindBestDNAAction",
         "Oh no! An error occurred and VEXA could not complete the analysis: "},
        {"MolecularClockTestAction",
         "Oh no! An error occurred and VEXA could not complete the command: "},
        {"PredictLivingSequenceAction", "Oh no! Living sequence prediction failed: "},
    };
    for (const auto &c : cases) {
        // Keep resets this as it throws, so it is set again for each row.
        Launchers.Throw = QStringLiteral("no tree");
        Outcome(c.Action);
        // Comparing with a list of one shows both the text and that it was said once, not again by
        // an outer handler.
        EXPECT_EQ(ActionPorts.Messages, QStringList{QLatin1String(c.Prefix) + "no tree"})
            << c.Action;
        Launchers.ThrowEmpty = true;
        Outcome(c.Action);
        EXPECT_EQ(ActionPorts.Messages, QStringList{QLatin1String(c.Prefix)})
            << "an empty message shows the prefix";
    }
    // The action that failed first now launches normally, so the failure left nothing behind that
    // blocks it.
    EXPECT_EQ(Outcome("ConstructNJTreeAction"), "SeqTree " + Op(dtdoNJTree) + " | ppInfer,ppNJ");
    // The request carries the caption of what ran it.
    Launchers.Calls.clear();
    // Called directly because Outcome would cut the caption off, and the caption is what is being
    // checked here.
    Actions->Execute(QStringLiteral("ConstructNJTreeAction"),
                     QStringLiteral("Construct/Test Neighbor-Joining Tree..."));
    EXPECT_EQ(Launchers.Calls,
              QStringList{"SeqTree " + Op(dtdoNJTree) +
                          " | ppInfer,ppNJ | Construct/Test Neighbor-Joining Tree..."});
}

TEST_F(MainAnalysisActions, CodonTestsOnTranslatedCodingDataOfferTheCodonsBack)
{
    const QString reached = "Distance " + Op(dtdoSelectionZTest) + " | ppZtest";
    const QString refused =
        QStringLiteral("Codon-based tests of selection require protein-coding DNA sequences.");
    const QString question =
        QStringLiteral("You need to specify codons for this analysis.\r\nWould you like to "
                       "translate to Amino and select a genetic "
                       "code table?");
    {
        // Declined: the refusal, the data still translated.
        Open(TKind::Coding, true);
        ActionPorts.Answer = false;
        EXPECT_EQ(Outcome("CodonZTestAction"), refused);
        // Nothing was asked before this in the test and Outcome does not clear Questions, so a
        // list of one means a single question.
        EXPECT_EQ(ActionPorts.Questions, QStringList{question});
        EXPECT_TRUE(D_InputSeqData->IsTranslatedView());
    }
    {
        // Accepted, but the code-table dialog cancelled.
        Open(TKind::Coding, true);
        ActionPorts.Answer = true;
        TGeneticCodeAnswer dialog(false);
        // Cancelling the code table gives the same refusal as saying No, although the dialog has
        // already set an index.
        EXPECT_EQ(Outcome("CodonZTestAction"), refused);
        // Shows that Yes did lead to the dialog, so the refusal came from the cancel and not from
        // an earlier check.
        EXPECT_EQ(dialog.Shown, 1);
    }
    {
        // Accepted with a code: the codons are shown again and the test runs.
        Open(TKind::Coding, true);
        ActionPorts.Answer = true;
        TGeneticCodeAnswer dialog(true);
        EXPECT_EQ(Outcome("CodonZTestAction"), reached);
        // The data itself has changed back to codons, so it stays untranslated after the test has
        // been launched.
        EXPECT_FALSE(D_InputSeqData->IsTranslatedView());
    }
    {
        // The same with the explorer open: its own toggle shows the codons, so its view follows.
        Open(TKind::Coding, true);
        ActionPorts.Answer = true;
        TGeneticCodeAnswer dialog(true);
        TTranslatedExplorer explorer;
        EXPECT_EQ(Outcome("CodonZTestAction"), reached);
        // Exactly one toggle: a second would translate the data again. Without this count, codons
        // restored behind the explorer's back would look the same in the data.
        EXPECT_EQ(explorer.Executed, 1);
        EXPECT_FALSE(D_InputSeqData->IsTranslatedView());
    }
    // Non-coding nucleotides are refused without a question.
    ActionPorts.Questions.clear();
    Open(TKind::Nucleotide);
    EXPECT_EQ(Outcome("CodonFisherTestAction"), refused);
    EXPECT_TRUE(ActionPorts.Questions.isEmpty());
}

TEST_F(MainAnalysisActions, LikelihoodRelTimeAsksNothingAboutTheData)
{
    Open(TKind::None);
    // This test calls the action's method directly and not through Outcome, so the records are
    // cleared by hand and the caption stays in the recorded call.
    Launchers.Calls.clear();
    ActionPorts.Messages.clear();
    Actions->LikelihoodRelTimeExecute(QStringLiteral("RelTime-&ML"));
    EXPECT_EQ(ActionPorts.Messages,
              QStringList{"Maximum Likelihood Analysis requires sequence data."});
    // The actions in the table offer to open a file when nothing is open; this one refuses at
    // once.
    EXPECT_TRUE(Ports.DialogStart.isEmpty());
    Open(TKind::Nucleotide);
    Actions->LikelihoodRelTimeExecute(QStringLiteral("RelTime-&ML"));
    // Calls was not cleared after the refusal, so a list of one also shows that the refused run
    // launched nothing.
    EXPECT_EQ(Launchers.Calls,
              QStringList{"RelTimeML " + Op(dtdoRelTimeML) + " | ppRelTimeML | RelTime-&ML"});
    // Execute answers false for a name it does not handle, so the caller can tell this apart from
    // an action that ran and refused.
    EXPECT_FALSE(Actions->Execute(QStringLiteral("LikelihoodRelTimeExecute"), QString()))
        << "no control runs it";
    EXPECT_FALSE(Actions->Execute(QStringLiteral("OpenFileAction"), QString()));
}

TEST_F(MainAnalysisActions, WizardActionsRefuseAsTheirWizardsWouldOrSayTheWizardIsNotThere)
{
    const QString datree = WizardNotBuiltMessage(QStringLiteral("divergence-time wizard"));
    const QString codonMessage =
        QStringLiteral("Codon selection analysis requires protein-coding sequence data. Please "
                       "close the current data set to run "
                       "this analysis.");
    // Rows pair a kind of data with the running marker. The likelihood wizards stop on a running
    // calculation, while ComputeDatreeLSAction goes on to its wizard. SLACAction refuses open data
    // that is not coding, but with nothing open it proceeds.
    const struct
    {
        const char *Action;
        TKind Kind;
        bool Running;
        QString Shown;
    } cases[] = {
        {"ComputeDatreeMLAction", TKind::Nucleotide, true, RelTimeRunGuardText()},
        {"ComputeDatreeMLAction", TKind::Nucleotide, false, datree},
        {"ComputeDatreeMLAction", TKind::None, false, datree},
        {"ComputeDatreeLSAction", TKind::Distance, true, datree},
        {"ReltimeBlensAction", TKind::None, false, datree},
        {"CorrTestMLAction", TKind::Nucleotide, true, WizardRunGuardText()},
        {"CorrTestMLAction", TKind::Coding, false, datree},
        {"CorrTestBlensAction", TKind::None, false, datree},
        {"EvolutionaryProbsAction", TKind::Protein, true, WizardRunGuardText()},
        {"EvolutionaryProbsAction", TKind::Distance, false,
         "The EP calculation uses Maximum Likelihood analysis which requires sequence data."},
        {"EvolutionaryProbsAction", TKind::Protein, false, datree},
        {"SLACAction", TKind::Nucleotide, false, codonMessage},
        {"SLACAction", TKind::Distance, false, codonMessage},
        {"SLACAction", TKind::Coding, false, WizardNotBuiltMessage("codon-selection wizard")},
        {"SLACAction", TKind::None, false, WizardNotBuiltMessage("codon-selection wizard")},
        {"GeneDupsAction", TKind::None, false, WizardNotBuiltMessage("gene-duplication wizard")},
        {"DiagnoseMutationAction", TKind::None, false,
         WizardNotBuiltMessage("mutation-diagnosis window")},
    };
    for (const auto &c : cases) {
        Open(c.Kind);
        // Set in both directions for each row, so a true from one row does not reach the next.
        RunMarkers().SetMultithreadedCalcIsRunning(c.Running);
        Ports.DialogStart.clear();
        EXPECT_EQ(Outcome(c.Action), c.Shown) << c.Action << " running " << c.Running;
        // Unlike the table's actions, these go on to the wizard when no data is open, without
        // first asking for a file.
        EXPECT_TRUE(Ports.DialogStart.isEmpty()) << c.Action << " opens no file";
    }
    // The developer's shortcut, in no menu, goes to the wizard without the coding check.
    Open(TKind::Nucleotide);
    RunMarkers().SetMultithreadedCalcIsRunning(false);
    // Nucleotide data makes SLACAction refuse, so reaching the wizard here shows that the coding
    // check was passed over. The caption is given because Outcome would otherwise look it up in
    // the table.
    EXPECT_EQ(Outcome("DeveloperAction", QStringLiteral("Developer Action")),
              WizardNotBuiltMessage("codon-selection wizard"));
    EXPECT_EQ(WizardRunGuardText(),
              "A multi-threaded calculation is running in VEXA but only one multi-threaded "
              "calculation may be run at a time");
    EXPECT_TRUE(RelTimeRunGuardText().startsWith(
        "A multhithreaded Maxmimum Likelihood analysis is currently running"));
}

TEST_F(MainAnalysisActions, DiagnoseMutationShowsTheInstalledEntryWindow)
{
    int shown = 0;
    TMutationDiagnosisHooks hooks;
    // The function refers to the local counter, so the hooks have to be taken out before this test
    // returns, which the empty set further down does.
    hooks.ShowEntryForm = [&] { ++shown; };
    hooks.DetailSite = [] { return 72; };
    SetMutationDiagnosisHooks(hooks);
    Open(TKind::Nucleotide);
    EXPECT_EQ(Outcome("DiagnoseMutationAction"), "") << "no data question, no message";
    EXPECT_EQ(shown, 1);
    // Ports that do not know the detail window ask the installed tool.
    struct TPlainPorts : IAnalysisActionPorts
    {
        void ShowMessage(const QString &) override {}
        void ShowInformation(const QString &) override {}
        bool AskYesNo(const QString &) override { return false; }
        TOutputChoice PromptForOutput(const QString &, bool) override { return {}; }
        bool HasProgramFor(const QString &) override { return false; }
        void OpenDocument(const QString &) override {}
        bool OpenStringsInTextEditor(const QStringList &, const QString &) override
        {
            return false;
        }
    } plain;
    // The inherited version passes on what the installed DetailSite function returns.
    EXPECT_EQ(plain.MutationDetailSite(), 72);
    SetMutationDiagnosisHooks({});
    // With no tool installed the site is 0, the same value a plain request carries.
    EXPECT_EQ(plain.MutationDetailSite(), 0);
    // With the hooks gone, the same action that opened the window now says it is not there.
    EXPECT_EQ(Outcome("DiagnoseMutationAction"),
              WizardNotBuiltMessage("mutation-diagnosis window"));
}

// A tree-explorer hook that counts the gene-duplication wizards it opens.
class TGeneDupWizardOpener : public ITreeExplorerWindows
{
public:
    bool OpenTreeFileInExplorer(const QString &) override { return false; }
    // Returning true tells the action that a wizard opened, so it does not go on to say that the
    // wizard is missing.
    bool OpenGeneDupWizard() override
    {
        ++Opened;
        return true;
    }
    int Opened = 0;

private:
    // Takes the tree-explorer slot for as long as this object lives, as the other hook objects do
    // with theirs.
    THookInPlace<ITreeExplorerWindows> FInPlace{&TDataOpenHooks::TreeExplorer, this};
};

TEST_F(MainAnalysisActions, GeneDupsActionOpensTheInstalledWizard)
{
    TGeneDupWizardOpener opener;
    Open(TKind::None);
    EXPECT_EQ(Outcome("GeneDupsAction"), "");
    EXPECT_EQ(opener.Opened, 1);
}

// The gene-duplication wizard reads its own trees: data the user does not want
// used for it stays open, whether the No is given now or was remembered.
TEST_F(MainAnalysisActions, GeneDupsActionKeepsTheDataTheUserDoesNotWantUsed)
{
    TGeneDupWizardOpener opener;
    // A No means that the wizard opens without the data; Cancel means that it does not open at
    // all. In both cases the data must stay open.
    const struct
    {
        bool Remembered;
        TQuestionAnswer Answer;
        int Opened;
    } cases[] = {
        {false, TQuestionAnswer::No, 1},
        {true, TQuestionAnswer::No, 1},
        {false, TQuestionAnswer::Cancel, 0},
    };
    for (const auto &c : cases) {
        // Gives the failing row a number: Remembered adds 0 or 1 to an even number, so a given No
        // and a remembered No read differently.
        SCOPED_TRACE(int(c.Answer) * 2 + int(c.Remembered));
        Open(TKind::Nucleotide);
        // Replaces the remembered True from SetUp: with Remembered false the question is asked,
        // with true the stored False answers it.
        SetYesNoSetting(QLatin1String(ReuseActiveDataSetting), c.Remembered,
                        QStringLiteral("False"));
        // The scripted answer to the question. The list is assigned afresh for each row, so an
        // answer not used by a remembered row cannot serve the next.
        Ports.CheckAnswers = {c.Answer};
        opener.Opened = 0;
        EXPECT_EQ(Outcome("GeneDupsAction"), "");
        EXPECT_EQ(opener.Opened, c.Opened);
        EXPECT_TRUE(State->HasActiveData()) << "the wizard closed the open data";
        // The pointer is followed on the next line, so the test stops here if the data is gone.
        ASSERT_TRUE(D_InputSeqData);
        // The four taxa that Open built, so the same data is still there and not something the
        // wizard brought.
        EXPECT_EQ(D_InputSeqData->NoOfTaxa, 4);
    }
}

TEST_F(MainAnalysisActions, WizardActionsDispatchAtOnceInThePrototyper)
{
    State->EnterPrototyperMode();
    // In this mode the actions skip their wizards and launch straight away, apart from SLACAction,
    // which still says that its wizard is missing. The template decides the launcher: RelTimeLS
    // gets sequences from template 0, while distances from template 3 go to DistTree with the same
    // operation. Template 4 serves the two branch-length actions.
    const struct
    {
        int Template;
        const char *Action;
        QString Reached;
    } cases[] = {
        {0, "ComputeDatreeMLAction", "RelTimeML " + Op(dtdoRelTimeML) + " | ppRelTimeML"},
        {0, "ComputeDatreeLSAction", "RelTimeLS " + Op(dtdoRelTimeLS) + " | ppRelTimeLS"},
        {3, "ComputeDatreeLSAction", "DistTree " + Op(dtdoRelTimeLS) + " | ppRelTimeLS"},
        {4, "ReltimeBlensAction", "BLens " + Op(dtdoRelTimeBLens) + " | ppRelTimeBLens"},
        {0, "CorrTestMLAction", "RelTimeML " + Op(dtdoCorrTestML) + " | ppCorrTestML"},
        {4, "CorrTestBlensAction", "BLens " + Op(dtdoCorrTestBlens) + " | ppCorrTestBlens"},
        {2, "EvolutionaryProbsAction", "ML " + Op(dtdoEpML) + " | ppAncSeq,ppML,ppEpML"},
        {1, "SLACAction", WizardNotBuiltMessage("codon-selection wizard")},
    };
    for (const auto &c : cases) {
        State->SelectPrototyperDataType(c.Template);
        EXPECT_EQ(Outcome(c.Action), c.Reached) << c.Action << " on template " << c.Template;
    }
    // The RelTime-ML branch asks for sequence data like the analysis it runs.
    State->SelectPrototyperDataType(3);
    EXPECT_EQ(Outcome("ComputeDatreeMLAction"),
              "Maximum Likelihood Analysis requires sequence data.");
}

TEST_F(MainAnalysisActions, CompositionReportsRefuseTheWrongData)
{
    const QString translate =
        QStringLiteral("You need to translate your sequences first. Do this by opening the data "
                       "explorer and clicking the translate "
                       "button.");
    const QString aminoOrTranslated =
        QStringLiteral("You need amino acid or TRANSLATED coding DNA sequences to compute amino "
                       "acid composition.");
    // The same coding data passes or fails by its view: nucleotide composition and codon usage
    // want the codons, amino acid composition wants the translation. Each refusal tells the user
    // which way to switch.
    const struct
    {
        const char *Action;
        TKind Kind;
        bool Translated;
        QString Shown; // empty: the output dialog comes
    } cases[] = {
        {"NucleotideCompAction", TKind::Protein, false,
         "You need to have nucleotide sequences for this function"},
        {"NucleotideCompAction", TKind::Distance, false,
         "You need to have nucleotide sequences for this function"},
        {"NucleotideCompAction", TKind::Coding, true,
         "The data is currently translated. Please Go to Data Explorer and Untranslate it first."},
        {"NucleotideCompAction", TKind::Coding, false, ""},
        {"AminoAcidCompAction", TKind::Distance, false,
         "You need to use sequence data for Amino Acid Composition."},
        {"AminoAcidCompAction", TKind::Nucleotide, false, aminoOrTranslated},
        {"AminoAcidCompAction", TKind::Coding, false, translate},
        {"AminoAcidCompAction", TKind::Coding, true, ""},
        {"AminoAcidCompAction", TKind::Protein, false, ""},
        {"CodonUsageAction", TKind::Nucleotide, false,
         "You need to have protein coding DNA sequences for this function."},
        {"CodonUsageAction", TKind::Protein, false,
         "You need to have protein coding DNA sequences for this function."},
        {"CodonUsageAction", TKind::Coding, true,
         "The data explorer currently contains translated amino acid sequences.  Please "
         "Untranslate."},
        {"CodonUsageAction", TKind::Coding, false, ""},
    };
    // The user leaves the output dialog without choosing a form, so an accepted report ends
    // silently and writes no file.
    ActionPorts.Output.Type = EXNoChoice;
    for (const auto &c : cases) {
        Open(c.Kind, c.Translated);
        ActionPorts.Proposed.clear();
        EXPECT_EQ(Outcome(c.Action), c.Shown) << c.Action;
        // One prompt for an accepted report and none for a refused one: the data is checked before
        // the user is asked where to write.
        EXPECT_EQ(ActionPorts.Proposed.size(), c.Shown.isEmpty() ? 1 : 0) << c.Action;
    }
}

TEST_F(MainAnalysisActions, CompositionReportsGoWhereTheOutputDialogSays)
{
    // The directory and the reports in it are deleted when this object dies at the end of the
    // test.
    QTemporaryDir dir;
    // Opened once for all rows; untranslated coding data suits both reports used here.
    Open(TKind::Coding);
    // Display forms go on to an editor or a spreadsheet program, file forms just write. The two
    // spreadsheet displays are tried with and without a program, and the one without ends in a
    // message.
    const struct
    {
        const char *Action;
        TExportType Type;
        bool Program;
        const char *Proposed;
        const char *File;
        const char *Title; // of the editor page, or ""
        bool Opened;       // the file given to the desktop's program
        bool Message;      // told that nothing could show it
    } cases[] = {
        {"NucleotideCompAction", EXTextDisplay, false, "built_nucleotide-composition (no sites)",
         "n.txt", "Nucleotide Composition", false, false},
        {"CodonUsageAction", EXTextFile, false, "built_codon-usage (no sites)", "c.txt", "", false,
         false},
        {"NucleotideCompAction", EXCsvFile, false, "built_nucleotide-composition (no sites)",
         "n.csv", "", false, false},
        {"CodonUsageAction", EXXlsxDisplay, true, "built_codon-usage (no sites)", "c.xlsx", "",
         true, false},
        {"NucleotideCompAction", EXOdsDisplay, false, "built_nucleotide-composition (no sites)",
         "n.ods", "", false, true},
    };
    for (const auto &c : cases) {
        ActionPorts.Proposed.clear();
        ActionPorts.Opened.clear();
        ActionPorts.AskedExtensions.clear();
        ActionPorts.EditorTitles.clear();
        ActionPorts.Output.Type = c.Type;
        // Each row has its own file name, so a file found afterwards was written by that row and
        // is no leftover.
        ActionPorts.Output.FileName = dir.filePath(QLatin1String(c.File));
        ActionPorts.Program = c.Program;
        const QString shown = Outcome(c.Action);
        SCOPED_TRACE(std::string(c.Action) + " " + c.File);
        EXPECT_EQ(ActionPorts.Proposed, QStringList{QLatin1String(c.Proposed)});
        // QFileInfo gives size 0 for a file that does not exist, so this covers both a missing and
        // an empty report.
        EXPECT_TRUE(QFileInfo(ActionPorts.Output.FileName).size() > 0)
            << "the report writes its file";
        // An empty title stands for no editor page: the first character is then the terminating
        // zero, and an empty list is expected.
        EXPECT_EQ(ActionPorts.EditorTitles,
                  *c.Title ? QStringList{QLatin1String(c.Title)} : QStringList());
        EXPECT_EQ(ActionPorts.Opened,
                  c.Opened ? QStringList{ActionPorts.Output.FileName} : QStringList());
        // Compared as two booleans, so a missing message and an unwanted one both fail. The file
        // is written in either case, as checked above.
        EXPECT_EQ(shown.contains("no spreadsheet program is set up on this computer"), c.Message)
            << shown.toStdString();
        // Every spreadsheet form asks for a program of ".xls" files.
        if (IsSpreadsheetDisplayExport(c.Type))
            EXPECT_EQ(ActionPorts.AskedExtensions, QStringList{".xls"});
        if (!c.Message)
            EXPECT_EQ(shown, QString());
        // The explorer's statistics go on in the same form.
        const TVS_SeqDataExplorer &view = D_InputSeqData->ViewState();
        // Each form sets its own flag and must clear the one left by the row before, since the
        // data and its view stay open through the loop. Both text forms share one flag.
        EXPECT_EQ(view.StatsInText, c.Type == EXTextDisplay || c.Type == EXTextFile);
        EXPECT_EQ(view.StatsInCsv, c.Type == EXCsvFile);
        EXPECT_EQ(view.StatsInXlsx, c.Type == EXXlsxDisplay);
        EXPECT_EQ(view.StatsInOds, c.Type == EXOdsDisplay);
        EXPECT_FALSE(view.StatsInXls);
        // True after each row: the dialog hid its choice of sites, and the report covers all of
        // them.
        EXPECT_TRUE(view.StatsUseAllSites);
    }
    // The editor page holds the report's lines.
    ActionPorts.Output.Type = EXTextDisplay;
    ActionPorts.Output.FileName = dir.filePath("again.txt");
    // Run for the page it sends to the editor, so the outcome itself is not looked at.
    Outcome("NucleotideCompAction");
    EXPECT_TRUE(ActionPorts.EditorLines.join('\n').contains("Sites Used: All selected"))
        << ActionPorts.EditorLines.join('\n').toStdString();
    // Without a text editor the user learns where the result went.
    ActionPorts.Editor = false;
    EXPECT_EQ(Outcome("NucleotideCompAction"), "The result was saved to " +
                                                   dir.filePath("again.txt") +
                                                   "; no text editor is available to show it.");
}

} // namespace
