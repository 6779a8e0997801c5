/*
 * Holds the ordered list of process types that describes one requested analysis, and turns it into
 * a launcher call. Position 1 selects the analysis, position 2 mostly its method or scope, and
 * position 3 a variant. PerformAnalysis checks the loaded data against the request, then hands the
 * whole pack to the installed launcher, or shows a result for distance data itself. The launcher
 * and the group-average display are shared by all packs and must be installed before an analysis
 * that uses them; failures are raised as EVexaError.
 */
#include "datamodel/ProcessPack.h"

#include "datamodel/ActiveDataInfo.h"
#include "datamodel/InputDistData.h"
#include "foundation/ErrorMessages.h"
#include "foundation/ProgramFlags.h"
#include "foundation/VexaFormat.h"

#include <algorithm>

namespace {

// Neither pointer is owned here: nothing in this code deletes them, so an installed object must
// outlive its use or be replaced first.
IAnalysisLaunchers *Launchers = nullptr;
IGroupAverageDisplay *GroupAverages = nullptr;

// The noreturn mark matters to PerformAnalysis, where switch branches end in this call with no
// break and would otherwise run on into the next case.
[[noreturn]] void Fail(const QString &AMessage)
{
    throw EVexaError(AMessage);
}

[[noreturn]] void NeedsData(const char *AKind)
{
    Fail(QStringLiteral("VEXA needs ") + QLatin1String(AKind) +
         QStringLiteral(" data to perform this analysis"));
}

// The check is made at the moment of launching, so packs can be filled, copied and queried with no
// launcher installed.
IAnalysisLaunchers &TheLaunchers()
{
    if (!Launchers)
        throw EVexaError(
            QStringLiteral("The analysis could not be started: no analysis launcher is installed."),
            ErrorCodeUnexpected);
    return *Launchers;
}

void ShowGroupAverages(TDistType AKind)
{
    if (!GroupAverages)
        throw EVexaError(
            QStringLiteral(
                "The group averages could not be shown: no distance data explorer is installed."),
            ErrorCodeUnexpected);
    GroupAverages->ShowGroupAverageDistances(AKind);
}

} // namespace

// After the swap the parameter holds the earlier launcher, so the caller gets it back and can
// reinstall it later. Passing null uninstalls the current one.
IAnalysisLaunchers *SetAnalysisLaunchers(IAnalysisLaunchers *ALaunchers)
{
    std::swap(Launchers, ALaunchers);
    return ALaunchers;
}

IGroupAverageDisplay *SetGroupAverageDisplay(IGroupAverageDisplay *ADisplay)
{
    std::swap(GroupAverages, ADisplay);
    return ADisplay;
}

TProcessPack::TProcessPack()
{
    // Unused slots must hold ppNone, because NumProcessTypes finds the end of the list by it and
    // ProcessType returns it for positions not yet filled.
    FProcessTypes.fill(ppNone);
}

void TProcessPack::AddProcessType(TProcessType AType)
{
    // Tested before the write, so a full pack is left unchanged when this throws.
    if (FCount >= MaxProcessTypes)
        throw EVexaError(QStringLiteral("An analysis request holds at most %1 process types.")
                             .arg(MaxProcessTypes),
                         ErrorCodeUnexpected);
    FProcessTypes[static_cast<std::size_t>(FCount++)] = AType;
}

// Positions count from 1, so ProcessType(1) reads slot 0. Positions out of range give ppNone
// instead of an error, which lets PerformAnalysis ask for the second and third type of a shorter
// pack.
TProcessType TProcessPack::ProcessType(int AIndex) const
{
    if (AIndex < 1 || AIndex > MaxProcessTypes)
        return ppNone;
    return FProcessTypes[static_cast<std::size_t>(AIndex - 1)];
}

// Counts up to the first ppNone and not by FCount, so a ppNone that was added explicitly ends the
// count even if other types follow it. With no ppNone at all the search stops at the end and the
// full size is returned.
int TProcessPack::NumProcessTypes() const
{
    const auto first = std::find(FProcessTypes.begin(), FProcessTypes.end(), ppNone);
    return static_cast<int>(first - FProcessTypes.begin());
}

// Searches only the FCount slots that were added, so asking for ppNone is false unless it was
// added explicitly.
bool TProcessPack::HasProcessType(TProcessType AType) const
{
    return std::find(FProcessTypes.begin(), FProcessTypes.begin() + FCount, AType) !=
           FProcessTypes.begin() + FCount;
}

// Searches the unused slots too. It differs from HasProcessType for ppNone, which is found here as
// long as a slot is still free.
bool TProcessPack::ContainsProcessType(TProcessType AType) const
{
    return std::find(FProcessTypes.begin(), FProcessTypes.end(), AType) != FProcessTypes.end();
}

void TProcessPack::Assign(const TProcessPack &ASource)
{
    // The slots and FCount must be copied together: the next AddProcessType writes at FCount, and
    // HasProcessType searches no further than it.
    FProcessTypes = ASource.FProcessTypes;
    FCount = ASource.FCount;
    ActionCaption = ASource.ActionCaption;
    DrovaQueryIndex = ASource.DrovaQueryIndex;
    CalibrationFileName = ASource.CalibrationFileName;
    TreeFileName = ASource.TreeFileName;
    GroupFileName = ASource.GroupFileName;
    Settings = ASource.Settings;
}

QString TProcessPack::DefaultResultFileName(const QString &ADataFileName) const
{
    const int n = NumProcessTypes();
    QString result;
    // Without a process type the name is fixed, and the data file name plays no part in it.
    if (n == 0) {
        result = QStringLiteral("VEXA_result");
    } else {
        result = ProcessTypeKeyword(FProcessTypes[0]);
        for (int i = 1; i < n; ++i)
            result +=
                QLatin1Char('_') + ProcessTypeKeyword(FProcessTypes[static_cast<std::size_t>(i)]);
        // A name made up only of blanks and control characters, all with codes below 33, counts as
        // no name, and the word for the kind of data is used instead.
        const bool hasName = std::any_of(ADataFileName.begin(), ADataFileName.end(),
                                         [](QChar c) { return c.unicode() >= 33; });
        if (hasName) {
            // Either separator may end the folder part, so the later one wins. For "runs/ape
            // set.txt" cut is 4 and the text from 5 on, "ape set.txt", is appended. With no
            // separator both searches give -1 and the whole name is kept.
            const qsizetype cut = std::max(ADataFileName.lastIndexOf(QLatin1Char('/')),
                                           ADataFileName.lastIndexOf(QLatin1Char('\\')));
            result += QLatin1Char('_') + ADataFileName.mid(cut + 1);
        } else {
            const QString word = ActiveDataInfo().GetDataKindWord();
            if (!word.isEmpty())
                result += QLatin1Char('_') + word;
        }
    }
    // Done last so that it covers the keywords, the file name and the data kind word alike; "ape
    // set.txt" ends up as "ape_set.txt".
    result.replace(QLatin1Char(' '), QLatin1Char('_'));
    return result;
}

bool TProcessPack::IsSeqDataLoaded()
{
    return ActiveDataInfo().IsSeqDataLoaded();
}

bool TProcessPack::IsDistDataLoaded()
{
    return ActiveDataInfo().IsDistDataLoaded();
}

bool TProcessPack::IsNucDataLoaded()
{
    // Sequence data is tested first, so the nucleotide question is put only when sequences are
    // loaded. IsCodingDataLoaded builds on this in the same way.
    return IsSeqDataLoaded() && ActiveDataInfo().IsNucleotideData();
}

bool TProcessPack::IsCodingDataLoaded()
{
    return IsNucDataLoaded() && ActiveDataInfo().IsCodingData();
}

bool TProcessPack::IsAminoOrCodingDataLoaded()
{
    // Any sequence data that is not nucleotide is accepted as amino acid; nucleotide data passes
    // only if it is coding.
    return (IsSeqDataLoaded() && !ActiveDataInfo().IsNucleotideData()) || IsCodingDataLoaded();
}

void TProcessPack::PerformAnalysis() const
{
    const TProcessType first = ProcessType(1);
    const TProcessType second = ProcessType(2);
    const TProcessType third = ProcessType(3);
    const bool seq = IsSeqDataLoaded();
    const bool dist = IsDistDataLoaded();

    // Runs AOperation with the sequence launcher, else the distance launcher, else nothing.
    auto seqOrDistTree = [&](TDistTreeDlgOption AOperation) {
        // Sequence data takes precedence when both kinds are loaded.
        if (seq)
            TheLaunchers().ProcessSeqDistTreeCommands(AOperation, *this);
        else if (dist)
            TheLaunchers().ProcessDistTreeCommands(AOperation, *this);
    };
    // The require helpers throw when the data does not fit, so the launcher call after them is
    // reached only with suitable data.
    auto requireSeq = [&] {
        if (!seq)
            NeedsData("Sequence");
    };
    auto requireCoding = [&] {
        if (!IsCodingDataLoaded())
            NeedsData("Coding");
    };
    auto requireNuc = [&] {
        if (!IsNucDataLoaded())
            NeedsData("Nucleotide");
    };
    // For distance data no launcher is involved: the installed display shows the averages of the
    // given kind.
    auto groupMean = [&](TDistTreeDlgOption AOperation, TDistType AKind) {
        if (seq)
            TheLaunchers().ProcessDistanceCommands(AOperation, *this);
        else if (dist)
            ShowGroupAverages(AKind);
    };
    // The data check comes before TheLaunchers(), so missing sequences are reported ahead of a
    // missing launcher.
    auto seqDistance = [&](TDistTreeDlgOption AOperation) {
        requireSeq();
        TheLaunchers().ProcessDistanceCommands(AOperation, *this);
    };

    // Cases end by returning the void result of a launcher call or by throwing, which is why there
    // are no break statements.
    switch (first) {
    case ppInfer:
        switch (second) {
        case ppNJ:
            return seqOrDistTree(dtdoNJTree);
        case ppME:
            return seqOrDistTree(dtdoMETree);
        case ppUPGMA:
            return seqOrDistTree(dtdoUPGMATree);
        case ppMP:
            // A pack that also holds ppFindClones starts nothing from here, whatever data is
            // loaded.
            if (!HasProcessType(ppFindClones) && seq)
                TheLaunchers().ProcessParsimTreeCommands(dtdoMPTree, *this);
            return;
        case ppML:
            return TheLaunchers().ProcessMLTreeCommands(dtdoMLTree, *this);
        default:
            Fail(
                QStringLiteral("Unable to determine what Statistical Method to use to perform a ") +
                ProcessTypeName(second));
        }
    case ppZtest:
        requireCoding();
        return TheLaunchers().ProcessDistanceCommands(dtdoSelectionZTest, *this);
    case ppFisherExact:
        requireCoding();
        return TheLaunchers().ProcessDistanceCommands(dtdoSelectionExactTest, *this);
    case ppTajimaNeutrality:
        requireSeq();
        return TheLaunchers().ProcessTajimaNeutralityCommands(*this);
    case ppEstimateSelectionCodons:
        requireCoding();
        return TheLaunchers().ProcessHyPhySelectionCommands(dtdoMLCodonOmega, *this);
    case ppTajimaRelativeRate:
        requireSeq();
        return TheLaunchers().ProcessTajimaClockTestCommands(*this);
    case ppMLClock:
        requireSeq();
        return TheLaunchers().ProcessMLTreeCommands(dtdoMLClockTest, *this);
    case ppMLClockLocal:
        requireSeq();
        return TheLaunchers().ProcessMLTreeCommands(dtdoMLClockTestLocal, *this);
    case ppRelTimeML:
        requireSeq();
        return TheLaunchers().ProcessRelTimeMLCommands(dtdoRelTimeML, *this);
    case ppRelTimeBLens:
        return TheLaunchers().ProcessRelTimeBLensCommands(dtdoRelTimeBLens, *this);
    case ppRelTimeLS:
        // Unlike seqOrDistTree, this case raises an error when neither kind of data is loaded.
        if (seq)
            return TheLaunchers().ProcessRelTimeLSCommands(dtdoRelTimeLS, *this);
        if (dist)
            return TheLaunchers().ProcessDistTreeCommands(dtdoRelTimeLS, *this);
        // Throws, so control does not run on into ppAncSeq.
        NeedsData("Sequence");
    case ppAncSeq:
        switch (second) {
        case ppMP:
            requireSeq();
            // ppPredictLivingSeq counts only in third position and is tested first, whereas
            // ppDrovaAncestInfer is recognised at any position in the pack.
            if (third == ppPredictLivingSeq)
                return TheLaunchers().ProcessParsimTreeCommands(dtdoMPPredictLivingSeq, *this);
            return TheLaunchers().ProcessParsimTreeCommands(
                HasProcessType(ppDrovaAncestInfer) ? dtdoMPInferAncSeqDrova : dtdoMPInferAncSeq,
                *this);
        case ppML:
            requireSeq();
            if (third == ppPredictLivingSeq)
                return TheLaunchers().ProcessMLTreeCommands(dtdoMLPredictLivingSeq, *this);
            // Also bound to the third position, and it takes precedence over ppDrovaAncestInfer.
            if (third == ppEpML)
                return TheLaunchers().ProcessMLTreeCommands(dtdoEpML, *this);
            return TheLaunchers().ProcessMLTreeCommands(
                HasProcessType(ppDrovaAncestInfer) ? dtdoMLInferAncSeqDrova : dtdoMLInferAncSeq,
                *this);
        default:
            Fail(QStringLiteral(
                     "Unable to determine what Statistical Method to use to perform an ") +
                 ProcessTypeName(second));
        }
    case ppModelSelML:
        requireSeq();
        return TheLaunchers().ProcessMLTreeCommands(dtdoMLModelTest, *this);
    case ppSubPatternEstML:
        requireSeq();
        return TheLaunchers().ProcessMLTreeCommands(dtdoMLComputePattern, *this);
    case ppTsTvML:
        requireNuc();
        return TheLaunchers().ProcessMLTreeCommands(dtdoMLTsTvBias, *this);
    case ppEstRateVarAmongSitesML:
        // The two tests together admit any sequence data: nucleotide by the first, everything else
        // by the second.
        if (IsNucDataLoaded() || IsAminoOrCodingDataLoaded())
            TheLaunchers().ProcessMLTreeCommands(dtdoMLGammRates, *this);
        return;
    case ppSubPatternEstMCL:
        requireNuc();
        return TheLaunchers().ProcessMCLCommands(dtdoMCLComputePattern, *this);
    case ppTsTvMCL:
        requireNuc();
        return TheLaunchers().ProcessMCLCommands(dtdoMCLTsTvBias, *this);
    case ppEstRateBySite:
        requireSeq();
        return TheLaunchers().ProcessMLTreeCommands(dtdoMLInferSiteBySiteRates, *this);
    case ppDistTestPatternHomo:
        requireSeq();
        return TheLaunchers().ProcessPatternHomogeneityCommands(dtdoDisparityIndexTest, *this);
    case ppEstCompDist:
        requireSeq();
        return TheLaunchers().ProcessPatternHomogeneityCommands(dtdoCompositionDistance, *this);
    case ppEstDispIndex:
        requireSeq();
        return TheLaunchers().ProcessPatternHomogeneityCommands(dtdoDisparityIndex, *this);
    case ppDistEst:
        switch (second) {
        case ppPairTaxa:
            return seqDistance(dtdoPairwiseDist);
        case ppWithinGpAvg:
            return groupMean(dtdoWithinGroupMean, gdWithinGroupMean);
        case ppBetweenGpAvg:
            return groupMean(dtdoBetweenGroupMean, gdBetweenGroupMean);
        case ppNetBetweenGpAvg:
            return groupMean(dtdoNetGroupMean, gdNetGroupMean);
        case ppOverallMean:
            // Sequences go to a launcher, while for distance data the mean is fetched from the
            // active data and shown here at once.
            if (seq)
                TheLaunchers().ProcessDistanceCommands(dtdoOverallMean, *this);
            else if (dist) {
                // No pair of selected taxa with a distance gives no mean at all,
                // as the distance explorer says it; its marker is no number.
                const double mean = ActiveDataInfo().GetOverallMean();
                MessageSink().ShowInformation(QStringLiteral("Information"),
                                              QStringLiteral("The overall average is ") +
                                                  (IsMissingDistance(mean)
                                                       ? QStringLiteral("n/c")
                                                       : FloatToStrFixed(mean, 14, 10)));
            }
            return;
        case ppAvgInSubPops:
            return seqDistance(dtdoAvgDiversityWithinSubPops);
        case ppAvgOverallPops:
            return seqDistance(dtdoAvgDiversityForEntirePop);
        case ppInterPopDiversity:
            return seqDistance(dtdoInterPopDiversity);
        case ppPorportionInterDiversity:
            return seqDistance(dtdoPropOfInterPopDiversity);
        default:
            Fail(QStringLiteral("Unable to determine what Scope to use to perform a ") +
                 ProcessTypeName(second));
        }
    case ppAnalyzeUserTree:
        switch (second) {
        case ppMP:
            return TheLaunchers().ProcessParsimTreeCommands(dtdoMPComputeUserTreeBLens, *this);
        case ppML:
            requireSeq();
            return TheLaunchers().ProcessMLTreeCommands(dtdoMLComputeUserTreeBLens, *this);
        case ppLeastSquares:
            return seqOrDistTree(dtdoOLSComputeUserTreeBLens);
        default:
            // Reached only when the second type is none of the three methods above, so a pack with
            // ppMP second and ppSarvik third is handled as ppMP.
            if (third == ppSarvik) {
                IsSarvikMode = true;
                if (!seq)
                    Fail(QStringLiteral("Sarvik analysis requires sequence data."));
                return TheLaunchers().ProcessSarvikCommands(*this);
            }
            Fail(QStringLiteral("Unable to determine which Statistical Method to use to ") +
                 ProcessTypeName(second));
        }
    case ppOLSInteriorBranchTest:
        requireSeq();
        return TheLaunchers().ProcessSeqDistTreeCommands(dtdoOLSInteriorBranchTest, *this);
    case ppCorrTestBlens:
        return TheLaunchers().ProcessRelTimeBLensCommands(dtdoCorrTestBlens, *this);
    case ppCorrTestML:
        requireSeq();
        return TheLaunchers().ProcessRelTimeMLCommands(dtdoCorrTestML, *this);
    // An empty pack also ends here, since its first type reads as ppNone.
    default:
        Fail(QStringLiteral("Unable to recognize type of Analysis. Please report this bug at ") +
             BugReportSiteAddress());
    }
}
