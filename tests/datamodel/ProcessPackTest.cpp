/*
 * Pins down which analysis a TProcessPack starts, and the pack's own rules for slots, copying and
 * file names. A dispatch test usually sets up a data description, installs a recording launcher,
 * builds a pack with Request and calls PerformAnalysis. The result is a launcher call, a refusal
 * thrown as EVexaError, a message shown to the user, or nothing. The installed launchers, the
 * placement flag and the bug-report address outlive a single test, so a test that changes one of
 * them resets it before it ends.
 */
#include "datamodel/ProcessPack.h"
#include "datamodel/InputDistData.h"

#include "AnalysisTestSupport.h"
#include "foundation/ProgramFlags.h"

#include <gtest/gtest.h>

namespace {

// Every launcher call becomes one line: the launcher's name and the operation.
class TRecordingLaunchers : public IAnalysisLaunchers, public IGroupAverageDisplay
{
public:
    // Installing returns the object that was installed before, which is kept for the destructor.
    // While a recorder exists, PerformAnalysis reaches it without being handed a reference.
    TRecordingLaunchers()
    {
        FPreviousLaunchers = SetAnalysisLaunchers(this);
        FPreviousDisplay = SetGroupAverageDisplay(this);
    }
    // Puts the earlier objects back, so recorders must end in the reverse order of their creation,
    // as local variables do. WithoutInstalledLaunchersTheRequestIsRefused depends on this: a
    // recorder left installed by an earlier test would accept its request.
    ~TRecordingLaunchers() override
    {
        SetAnalysisLaunchers(FPreviousLaunchers);
        SetGroupAverageDisplay(FPreviousDisplay);
    }

    void ProcessMLTreeCommands(TDistTreeDlgOption o, const TProcessPack &r) override
    {
        Record("ML", o, r);
    }
    void ProcessRelTimeMLCommands(TDistTreeDlgOption o, const TProcessPack &r) override
    {
        Record("RelTimeML", o, r);
    }
    void ProcessSeqDistTreeCommands(TDistTreeDlgOption o, const TProcessPack &r) override
    {
        Record("SeqDistTree", o, r);
    }
    void ProcessRelTimeLSCommands(TDistTreeDlgOption o, const TProcessPack &r) override
    {
        Record("RelTimeLS", o, r);
    }
    void ProcessDistTreeCommands(TDistTreeDlgOption o, const TProcessPack &r) override
    {
        Record("DistTree", o, r);
    }
    // This call carries no operation, so the recorded line ends in empty brackets: "Sarvik()".
    void ProcessSarvikCommands(const TProcessPack &r) override { Record("Sarvik", r); }
    void ProcessRelTimeBLensCommands(TDistTreeDlgOption o, const TProcessPack &r) override
    {
        Record("RelTimeBLens", o, r);
    }
    void ProcessParsimTreeCommands(TDistTreeDlgOption o, const TProcessPack &r) override
    {
        Record("Parsim", o, r);
    }
    void ProcessDistanceCommands(TDistTreeDlgOption o, const TProcessPack &r) override
    {
        Record("Distance", o, r);
    }
    void ProcessTajimaClockTestCommands(const TProcessPack &r) override
    {
        Record("TajimaClock", r);
    }
    void ProcessTajimaNeutralityCommands(const TProcessPack &r) override
    {
        Record("TajimaNeutrality", r);
    }
    void ProcessPatternHomogeneityCommands(TDistTreeDlgOption o, const TProcessPack &r) override
    {
        Record("Pattern", o, r);
    }
    void ProcessMCLCommands(TDistTreeDlgOption o, const TProcessPack &r) override
    {
        Record("MCL", o, r);
    }
    void ProcessHyPhySelectionCommands(TDistTreeDlgOption o, const TProcessPack &r) override
    {
        Record("HyPhy", o, r);
    }
    // Belongs to the second interface and receives a distance type instead of an operation, hence
    // lines such as "GroupAverages(gdNetGroupMean)". It shares Calls with the launchers, so a
    // request that used both would show up as two calls.
    void ShowGroupAverageDistances(TDistType k) override
    {
        Calls << "GroupAverages(" + DistTypeName(k) + ")";
    }

    QStringList Calls;

private:
    // Writes the operation by name, for example "ML(dtdoMLTree)", which is the form the Outcome
    // column of Routes uses.
    void Record(const char *ALauncher, TDistTreeDlgOption AOperation, const TProcessPack &ARequest)
    {
        // The launcher must be handed the filled request, not an empty pack. A non-fatal check is
        // enough, since the call is still recorded and compared.
        EXPECT_NE(ARequest.Count(), 0);
        Calls << QString::fromLatin1(ALauncher) + "(" + DistTreeDlgOptionName(AOperation) + ")";
    }
    // For launcher calls without an operation. The pack is not examined here.
    void Record(const char *ALauncher, const TProcessPack &)
    {
        Calls << QString::fromLatin1(ALauncher) + "()";
    }
    // Not owned; held just to be installed again by the destructor.
    IAnalysisLaunchers *FPreviousLaunchers;
    IGroupAverageDisplay *FPreviousDisplay;
};

// An unscoped enum, so a failed route can stream its data kind as a plain number, 2 for NucData.
enum TData
{
    NoData,
    DistData,
    NucData,
    CodingData,
    AminoData
};

// Sets all four flags on every call, so nothing is left over from the object's defaults. The kinds
// nest: CodingData turns on Seq, Nucleotide and Coding, NucData the first two, AminoData just Seq.
// NoData leaves all four off.
void Open(TTestDataInfo &AInfo, TData AData)
{
    AInfo.Seq = AData == NucData || AData == CodingData || AData == AminoData;
    AInfo.Dist = AData == DistData;
    AInfo.Nucleotide = AData == NucData || AData == CodingData;
    AInfo.Coding = AData == CodingData;
}

// Keeps the order of the list, which matters: the first type selects the kind of analysis and
// later ones refine it, as in {ppInfer, ppNJ}. An empty list gives an empty pack.
TProcessPack Request(std::initializer_list<TProcessType> ATypes)
{
    TProcessPack pack;
    for (TProcessType t : ATypes)
        pack.AddProcessType(t);
    return pack;
}

struct TRoute
{
    // An initializer_list does not own its elements. The arrays behind these live as long as
    // Routes because the lists are initialised in place; copying a TRoute out of a temporary would
    // leave Types dangling.
    std::initializer_list<TProcessType> Types;
    TData Data;
    const char *Outcome; // the launcher call, "" for nothing, or "error: " and the message
};

// Whole messages are compared, so a change of wording in the dispatcher has to be made here as
// well.
const char *const NeedsSeq = "error: VEXA needs Sequence data to perform this analysis";
const char *const NeedsCoding = "error: VEXA needs Coding data to perform this analysis";
const char *const NeedsNuc = "error: VEXA needs Nucleotide data to perform this analysis";

// Repeating the same types with other data shows where the data decides. ppRelTimeLS goes to
// RelTimeLS for nucleotides, to DistTree for distances, and is refused without data. An empty
// outcome is a request that ends quietly, with neither a call nor an error, such as ppInfer with
// ppNJ and no data. Where the second type is absent, the message names ppNone, as for {ppInfer}
// alone.
const TRoute Routes[] = {
    {{ppInfer, ppNJ}, NucData, "SeqDistTree(dtdoNJTree)"},
    {{ppInfer, ppNJ}, DistData, "DistTree(dtdoNJTree)"},
    {{ppInfer, ppNJ}, NoData, ""},
    {{ppInfer, ppME}, AminoData, "SeqDistTree(dtdoMETree)"},
    {{ppInfer, ppUPGMA}, DistData, "DistTree(dtdoUPGMATree)"},
    {{ppInfer, ppMP}, NucData, "Parsim(dtdoMPTree)"},
    {{ppInfer, ppMP}, DistData, ""},
    {{ppInfer, ppMP, ppFindClones}, NucData, ""},
    {{ppInfer, ppML}, NoData, "ML(dtdoMLTree)"},
    {{ppInfer, ppAlign},
     NucData,
     "error: Unable to determine what Statistical Method to use to perform a ppAlign"},
    {{ppInfer},
     NucData,
     "error: Unable to determine what Statistical Method to use to perform a ppNone"},
    {{ppZtest}, CodingData, "Distance(dtdoSelectionZTest)"},
    {{ppZtest}, NucData, NeedsCoding},
    {{ppFisherExact}, CodingData, "Distance(dtdoSelectionExactTest)"},
    {{ppFisherExact}, AminoData, NeedsCoding},
    {{ppTajimaNeutrality}, AminoData, "TajimaNeutrality()"},
    {{ppTajimaNeutrality}, DistData, NeedsSeq},
    {{ppEstimateSelectionCodons}, CodingData, "HyPhy(dtdoMLCodonOmega)"},
    {{ppEstimateSelectionCodons}, NoData, NeedsCoding},
    {{ppTajimaRelativeRate}, NucData, "TajimaClock()"},
    {{ppTajimaRelativeRate}, NoData, NeedsSeq},
    {{ppMLClock}, NucData, "ML(dtdoMLClockTest)"},
    {{ppMLClock}, DistData, NeedsSeq},
    {{ppMLClockLocal}, AminoData, "ML(dtdoMLClockTestLocal)"},
    {{ppRelTimeML}, NucData, "RelTimeML(dtdoRelTimeML)"},
    {{ppRelTimeML}, DistData, NeedsSeq},
    {{ppRelTimeBLens}, NoData, "RelTimeBLens(dtdoRelTimeBLens)"},
    {{ppRelTimeLS}, NucData, "RelTimeLS(dtdoRelTimeLS)"},
    {{ppRelTimeLS}, DistData, "DistTree(dtdoRelTimeLS)"},
    {{ppRelTimeLS}, NoData, NeedsSeq},
    {{ppAncSeq, ppMP}, NucData, "Parsim(dtdoMPInferAncSeq)"},
    {{ppAncSeq, ppMP, ppPredictLivingSeq}, NucData, "Parsim(dtdoMPPredictLivingSeq)"},
    {{ppAncSeq, ppMP, ppDrovaAncestInfer}, NucData, "Parsim(dtdoMPInferAncSeqDrova)"},
    {{ppAncSeq, ppMP}, DistData, NeedsSeq},
    {{ppAncSeq, ppML}, AminoData, "ML(dtdoMLInferAncSeq)"},
    {{ppAncSeq, ppML, ppPredictLivingSeq}, NucData, "ML(dtdoMLPredictLivingSeq)"},
    {{ppAncSeq, ppML, ppEpML}, NucData, "ML(dtdoEpML)"},
    {{ppAncSeq, ppML, ppDrovaAncestInfer}, NucData, "ML(dtdoMLInferAncSeqDrova)"},
    {{ppAncSeq, ppML}, NoData, NeedsSeq},
    {{ppAncSeq, ppNJ},
     NucData,
     "error: Unable to determine what Statistical Method to use to perform an ppNJ"},
    {{ppModelSelML}, NucData, "ML(dtdoMLModelTest)"},
    {{ppModelSelML}, NoData, NeedsSeq},
    {{ppSubPatternEstML}, AminoData, "ML(dtdoMLComputePattern)"},
    {{ppTsTvML}, NucData, "ML(dtdoMLTsTvBias)"},
    {{ppTsTvML}, AminoData, NeedsNuc},
    {{ppEstRateVarAmongSitesML}, NucData, "ML(dtdoMLGammRates)"},
    {{ppEstRateVarAmongSitesML}, AminoData, "ML(dtdoMLGammRates)"},
    {{ppEstRateVarAmongSitesML}, NoData, ""},
    {{ppEstRateVarAmongSitesML}, DistData, ""},
    {{ppSubPatternEstMCL}, NucData, "MCL(dtdoMCLComputePattern)"},
    {{ppSubPatternEstMCL}, AminoData, NeedsNuc},
    {{ppTsTvMCL}, CodingData, "MCL(dtdoMCLTsTvBias)"},
    {{ppEstRateBySite}, NucData, "ML(dtdoMLInferSiteBySiteRates)"},
    {{ppDistTestPatternHomo}, NucData, "Pattern(dtdoDisparityIndexTest)"},
    {{ppEstCompDist}, AminoData, "Pattern(dtdoCompositionDistance)"},
    {{ppEstDispIndex}, NucData, "Pattern(dtdoDisparityIndex)"},
    {{ppEstDispIndex}, DistData, NeedsSeq},
    {{ppDistEst, ppPairTaxa}, NucData, "Distance(dtdoPairwiseDist)"},
    {{ppDistEst, ppPairTaxa}, DistData, NeedsSeq},
    {{ppDistEst, ppWithinGpAvg}, NucData, "Distance(dtdoWithinGroupMean)"},
    {{ppDistEst, ppWithinGpAvg}, DistData, "GroupAverages(gdWithinGroupMean)"},
    {{ppDistEst, ppWithinGpAvg}, NoData, ""},
    {{ppDistEst, ppBetweenGpAvg}, DistData, "GroupAverages(gdBetweenGroupMean)"},
    {{ppDistEst, ppNetBetweenGpAvg}, AminoData, "Distance(dtdoNetGroupMean)"},
    {{ppDistEst, ppNetBetweenGpAvg}, DistData, "GroupAverages(gdNetGroupMean)"},
    {{ppDistEst, ppOverallMean}, NucData, "Distance(dtdoOverallMean)"},
    {{ppDistEst, ppOverallMean}, NoData, ""},
    {{ppDistEst, ppAvgInSubPops}, NucData, "Distance(dtdoAvgDiversityWithinSubPops)"},
    {{ppDistEst, ppAvgOverallPops}, NucData, "Distance(dtdoAvgDiversityForEntirePop)"},
    {{ppDistEst, ppInterPopDiversity}, NucData, "Distance(dtdoInterPopDiversity)"},
    {{ppDistEst, ppPorportionInterDiversity}, NucData, "Distance(dtdoPropOfInterPopDiversity)"},
    {{ppDistEst, ppPorportionInterDiversity}, DistData, NeedsSeq},
    {{ppDistEst, ppSarvik},
     NucData,
     "error: Unable to determine what Scope to use to perform a ppSarvik"},
    {{ppAnalyzeUserTree, ppMP}, NoData, "Parsim(dtdoMPComputeUserTreeBLens)"},
    {{ppAnalyzeUserTree, ppML}, NucData, "ML(dtdoMLComputeUserTreeBLens)"},
    {{ppAnalyzeUserTree, ppML}, DistData, NeedsSeq},
    {{ppAnalyzeUserTree, ppLeastSquares}, NucData, "SeqDistTree(dtdoOLSComputeUserTreeBLens)"},
    {{ppAnalyzeUserTree, ppLeastSquares}, DistData, "DistTree(dtdoOLSComputeUserTreeBLens)"},
    {{ppAnalyzeUserTree, ppLeastSquares}, NoData, ""},
    {{ppAnalyzeUserTree, ppMuscle, ppSarvik}, NucData, "Sarvik()"},
    {{ppAnalyzeUserTree, ppMuscle, ppSarvik},
     DistData,
     "error: Sarvik analysis requires sequence data."},
    {{ppAnalyzeUserTree, ppNJ},
     NucData,
     "error: Unable to determine which Statistical Method to use to ppNJ"},
    {{ppOLSInteriorBranchTest}, NucData, "SeqDistTree(dtdoOLSInteriorBranchTest)"},
    {{ppOLSInteriorBranchTest}, DistData, NeedsSeq},
    {{ppCorrTestBlens}, NoData, "RelTimeBLens(dtdoCorrTestBlens)"},
    {{ppCorrTestML}, NucData, "RelTimeML(dtdoCorrTestML)"},
    {{ppCorrTestML}, NoData, NeedsSeq},
};

// Turns the possible endings of a request into one string that can be compared with
// TRoute::Outcome: the recorded call, "" when nothing was called, or "error: " and the exception's
// message. Other exception types pass through and fail the test.
QString Outcome(const TProcessPack &ARequest, TRecordingLaunchers &ALaunchers)
{
    try {
        ARequest.PerformAnalysis();
    } catch (const EVexaError &e) {
        // A refusal has to come before any launcher is called; an analysis that starts and then
        // throws would be caught here.
        EXPECT_TRUE(ALaunchers.Calls.isEmpty());
        return "error: " + e.message();
    }
    // One request may start at most one analysis. If there were two calls, the joined string would
    // show both in the failure message.
    EXPECT_LE(ALaunchers.Calls.size(), 1);
    return ALaunchers.Calls.join(";");
}

} // namespace

TEST(ProcessPackDispatch, EachRequestReachesItsLauncherOrIsRefused)
{
    // A placement request switches the program into placement mode; later tests must not inherit
    // it.
    struct TModeScope
    {
        ~TModeScope() { IsSarvikMode = false; }
    } placementMode;
    for (const TRoute &route : Routes) {
        // A new data description and recorder for each route, both alive until the outcome is
        // compared, so that neither flags nor calls carry over from the route before.
        TTestDataInfo data;
        Open(data, route.Data);
        TRecordingLaunchers launchers;
        const TProcessPack request = Request(route.Types);
        EXPECT_EQ(Outcome(request, launchers), QString(route.Outcome))
            << "types " << ProcessTypeName(*route.Types.begin()).toStdString() << " data "
            << route.Data;
    }
}

// These types can refine a request but cannot open one. Nucleotide data is present throughout, so
// the refusal comes from the type and not from absent data.
TEST(ProcessPackDispatch, FirstTypesThatNameNoAnalysisAreReportedAsBugs)
{
    // The message ends with the configurable address. Setting a known one lets the test compare
    // the full text.
    const QString previousAddress = BugReportSiteAddress();
    SetBugReportSiteAddress("https://vexa.example/bugs");
    for (TProcessType first :
         {ppNone, ppNJ, ppML, ppPairTaxa, ppPorportionInterDiversity, ppLeastSquares, ppAlign,
          ppBuildTumorTree, ppSkipMinMax, ppEpML, ppSarvik}) {
        TTestDataInfo data;
        Open(data, NucData);
        TRecordingLaunchers launchers;
        TProcessPack request;
        // For ppNone the pack stays empty, since adding ppNone would take up a slot. This covers
        // the request with no types at all.
        if (first != ppNone)
            request.AddProcessType(first);
        EXPECT_EQ(Outcome(request, launchers),
                  "error: Unable to recognize type of Analysis. Please report this bug at "
                  "https://vexa.example/bugs")
            << ProcessTypeName(first).toStdString();
    }
    // Reached even after a failed comparison, because EXPECT_EQ does not leave the test.
    SetBugReportSiteAddress(previousAddress);
}

// With distance data the mean is already in the data description, so it is shown as a message. The
// within-group and between-group averages go through ShowGroupAverageDistances instead.
TEST(ProcessPackDispatch, OverallMeanOfDistanceDataIsShownWithoutALauncher)
{
    const struct
    {
        // Shown with ten decimals, so 0.123456789012345 becomes 0.1234567890 with its final zero
        // kept.
        double Mean;
        const char *Shown;
    } cases[] = {
        {0.123456789012345, "The overall average is 0.1234567890"},
        // No pair of selected taxa has a distance: the data set's marker for
        // a missing mean is not an average.
        {MissingDistanceValue, "The overall average is n/c"},
    };
    for (const auto &c : cases) {
        TTestDataInfo data;
        Open(data, DistData);
        data.OverallMean = c.Mean;
        TRecordingLaunchers launchers;
        // Must exist before the request runs in order to collect its message. A new sink per case
        // makes the expected count exactly one.
        TRecordingSink sink;
        Request({ppDistEst, ppOverallMean}).PerformAnalysis();
        EXPECT_TRUE(launchers.Calls.isEmpty());
        // Fatal, because the next line reads element 0.
        ASSERT_EQ(sink.Shown.size(), 1u);
        EXPECT_EQ(sink.Shown[0], c.Shown);
    }
}

// The flag must change before the request is refused. The first request has no ppSarvik and leaves
// the mode off; the second has it, throws as well, and still leaves the mode on.
TEST(ProcessPackDispatch, SequencePlacementSwitchesTheModeOnEvenWhenRefused)
{
    TTestDataInfo data;
    TRecordingLaunchers launchers;
    // Start from a known state, otherwise the first EXPECT_FALSE could fail because of an earlier
    // test.
    IsSarvikMode = false;
    EXPECT_THROW(Request({ppAnalyzeUserTree, ppNJ}).PerformAnalysis(), EVexaError);
    EXPECT_FALSE(IsSarvikMode);
    EXPECT_THROW(Request({ppAnalyzeUserTree, ppClustalW, ppSarvik}).PerformAnalysis(), EVexaError);
    EXPECT_TRUE(IsSarvikMode);
    IsSarvikMode = false;
}

TEST(ProcessPackDispatch, WithoutInstalledLaunchersTheRequestIsRefused)
{
    TTestDataInfo data;
    Open(data, NucData);
    // The same types and data lead to SeqDistTree when launchers are installed, so the missing
    // launcher is the sole reason for the refusal.
    EXPECT_THROW(Request({ppInfer, ppNJ}).PerformAnalysis(), EVexaError);
}

TEST(ProcessPack, SlotsCountsAndCopies)
{
    TProcessPack pack;
    EXPECT_EQ(pack.Count(), 0);
    EXPECT_EQ(pack.NumProcessTypes(), 0);
    // Slots are numbered from 1, and an unused slot reads as ppNone.
    EXPECT_EQ(pack.ProcessType(1), ppNone);
    // Fills every slot. MaxProcessTypes is 21, so i == 20 is the last slot, and finding
    // ppSkipMinMax later proves that the search reaches the end.
    for (int i = 0; i < TProcessPack::MaxProcessTypes; ++i)
        pack.AddProcessType(i == 20 ? ppSkipMinMax : ppInfer);
    EXPECT_EQ(pack.NumProcessTypes(), 21);
    EXPECT_TRUE(pack.HasProcessType(ppSkipMinMax));
    // A 22nd type is refused with an exception, and the count stays at 21.
    EXPECT_THROW(pack.AddProcessType(ppML), EVexaError);
    EXPECT_EQ(pack.Count(), 21);

    // ppNone added in the middle ends NumProcessTypes there but not Count.
    TProcessPack gap = Request({ppInfer, ppNone, ppNJ});
    // The slots hold ppInfer, ppNone, ppNJ. Count covers the gap and gives 3, NumProcessTypes
    // stops at it and gives 1, and HasProcessType still finds the type behind it.
    EXPECT_EQ(gap.Count(), 3);
    EXPECT_EQ(gap.NumProcessTypes(), 1);
    EXPECT_TRUE(gap.HasProcessType(ppNJ));

    gap.ActionCaption = "Construct/Test Neighbor-Joining Tree...";
    gap.DrovaQueryIndex = 17;
    TProcessPack copy;
    // Gives the target a type of its own, so that the count of 3 after Assign proves replacement;
    // appending would give 4.
    copy.AddProcessType(ppML);
    copy.Assign(gap);
    EXPECT_EQ(copy.Count(), 3);
    EXPECT_EQ(copy.ProcessType(3), ppNJ);
    EXPECT_EQ(copy.ActionCaption, gap.ActionCaption);
    EXPECT_EQ(copy.DrovaQueryIndex, 17);
}

// The name is built from the words of the types, then the data file's name, joined by underscores.
// A blank file name is replaced by the data's kind word, and with neither of them the types stand
// alone. An empty pack gives the fixed name VEXA_result whatever the file is called.
TEST(ProcessPack, DefaultResultFileNames)
{
    struct Case
    {
        std::initializer_list<TProcessType> types;
        QString dataFile;
        QString kindWord;
        QString expected;
    };
    // Two results look odd but are expected. ppCalcBlens contributes an empty word, whose
    // separator remains, hence "infer__my_data". Outer spaces are turned into underscores, not
    // trimmed, so " padded " becomes "_padded_" after the separator.
    const Case cases[] = {
        {{ppInfer, ppNJ}, "my data", "nucleotide", "infer_NJ_my_data"},
        {{ppInfer, ppNJ}, "", "nucleotide", "infer_NJ_nucleotide"},
        {{ppInfer, ppNJ}, " \t ", "nucleotide", "infer_NJ_nucleotide"},
        {{ppInfer, ppNJ}, "", "", "infer_NJ"},
        {{}, "my data", "nucleotide", "VEXA_result"},
        {{ppInfer, ppCalcBlens}, "my data", "", "infer__my_data"},
        {{ppDistEst, ppOverallMean}, " padded ", "", "distance_estimation_overall_mean__padded_"},
        // Only the file-name part of a path goes into the name.
        {{ppInfer, ppML}, "/home/user/run 1/data.vex", "", "infer_ML_data.vex"},
        {{ppInfer, ppML}, "C:\\data\\x.vex", "", "infer_ML_x.vex"},
    };
    for (const Case &c : cases) {
        TTestDataInfo data;
        data.KindWord = c.kindWord;
        EXPECT_EQ(Request(c.types).DefaultResultFileName(c.dataFile), c.expected)
            << c.dataFile.toStdString();
    }
}

// The pack uses 2 of its 21 slots. HasProcessType does not count the unused ones, so it denies
// ppNone, while ContainsProcessType looks at them too and finds it.
TEST(ProcessPack, HasLooksAtTheAddedTypesAndContainsAtEverySlot)
{
    TProcessPack pack = Request({ppInfer, ppMP});
    EXPECT_TRUE(pack.HasProcessType(ppMP));
    EXPECT_FALSE(pack.HasProcessType(ppNone));
    EXPECT_TRUE(pack.ContainsProcessType(ppNone));
    EXPECT_FALSE(pack.ContainsProcessType(ppMuscle));
}
