/*
 * Turns the stored ordinals of process types and operations into text, and answers two questions
 * about an operation: whether it needs groups and how many taxa it takes at least. The text
 * lookups index constant tables by ordinal, so the tables must stay in step with the enumerations
 * in the header. An ordinal outside its enumeration is caught before the lookup and gives a null
 * QString. The two rules are plain switches whose default branch answers for every operation not
 * listed. Nothing here keeps state, so the functions can be called in any order.
 */
#include "foundation/ProcessTypes.h"

#include <array>

// The operations after the first get their ordinals by counting, so one inserted or removed in the
// middle would shift every later one and change the meaning of stored values. These fixed points
// stop the build when that happens. They check the enumeration only; the name table below has to
// be kept in order by hand.
static_assert(dtdoSelectionExactTest == 10 && dtdoDisparityIndexTest == 20 &&
              dtdoMLInferAncSeq == 30 && dtdoMLComputeUserTreeBLens == 40 &&
              dtdoGeneDupInference == 50 && dtdoEpML == 56);

namespace {

// The two texts of one process type, kept in one row so that they cannot drift apart.
struct TProcessTypeText
{
    const char *Name;
    // Empty for types without a keyword. It need not be unique: ppAncSeq and ppDrovaAncestInfer
    // share "ancestral_seqs", so a keyword cannot be turned back into one type.
    const char *Keyword;
};

// One row per ordinal, in enumeration order.
constexpr std::array<TProcessTypeText, ProcessTypeCount> ProcessTypeTexts = {{
    {"ppNone", "none"},
    {"ppInfer", "infer"},
    {"ppNJ", "NJ"},
    {"ppME", "ME"},
    {"ppUPGMA", "UPGMA"},
    {"ppMP", "MP"},
    {"ppML", "ML"},
    {"ppZtest", "zTest"},
    {"ppFisherExact", "fisher_exact_test"},
    {"ppTajimaNeutrality", "tajima_neutrality_test"},
    {"ppEstimateSelectionCodons", "estimate_selection_codons"},
    {"ppTajimaRelativeRate", "tajima_rel_rate_test"},
    {"ppMLClock", "ML_clock_test"},
    {"ppMLClockLocal", "local_clocks"},
    {"ppRelTimeML", "reltime_ml"},
    {"ppRelTimeBLens", "reltime_blens"},
    {"ppRelTimeLS", "reltime"},
    {"ppAncSeq", "ancestral_seqs"},
    {"ppModelSelML", "model_sel_ml"},
    {"ppSubPatternEstML", "substitution_pattern_ml"},
    {"ppTsTvML", "R_ratio_ml"},
    {"ppEstRateVarAmongSitesML", "rate_var_among_sites_ml"},
    {"ppSubPatternEstMCL", "est_substitute_pattern_mcl"},
    {"ppTsTvMCL", "R_ratio_MCL"},
    {"ppEstRateBySite", "site_by_site_rates"},
    {"ppDistTestPatternHomo", "pattern_homogeneity_test"},
    {"ppEstCompDist", "composition_distance"},
    {"ppEstDispIndex", "est_disparity_index"},
    {"ppDistEst", "distance_estimation"},
    {"ppPairTaxa", "pairwise"},
    {"ppWithinGpAvg", "within_grp_avg"},
    {"ppBetweenGpAvg", "between_grp_avg"},
    {"ppNetBetweenGpAvg", "net_between_grp_avg"},
    {"ppOverallMean", "overall_mean"},
    {"ppAvgInSubPops", "avg_in_sub_pops"},
    {"ppAvgOverallPops", "avg_overall_pops"},
    {"ppSarvik", "sarvik"},
    {"ppInterPopDiversity", "inter_pop_diversity"},
    {"ppPorportionInterDiversity", "proportion_inter_pop_diversity"},
    {"ppAnalyzeUserTree", "analyze_user_tree"},
    {"ppLeastSquares", "least_squares"},
    {"ppOLSInteriorBranchTest", "ols_interior_branch_test"},
    {"ppAlign", "align"},
    {"ppProfileAlignment", "profile_alignment"},
    {"ppClustalW", "clustal"},
    {"ppMuscle", "muscle"},
    {"ppPredictLivingSeq", "living_sequence_prediction"},
    {"ppDrovaAncestInfer", "ancestral_seqs"},
    {"ppInferGeneDups", "gene_dup_inference"},
    {"ppCalcBlens", ""},
    {"ppCalTest", ""},
    {"ppFindClones", ""},
    {"ppBuildTumorTree", ""},
    {"ppCorrTestBlens", "rate_correlation_test_blens"},
    {"ppCorrTestML", "rate_correlation_test_ml"},
    {"ppSkipMinMax", ""},
    {"ppEpML", "evolutionary_probability"},
}};

// Indexed directly by ordinal, so entry 10 must be "dtdoSelectionExactTest". Too many entries fail
// to compile, but a missing one compiles: the names after the gap move down by one and the last
// slot is left a null pointer.
constexpr std::array<const char *, DistTreeDlgOptionCount> DistTreeDlgOptionNames = {
    "dtdoPairwiseDist",
    "dtdoOverallMean",
    "dtdoWithinGroupMean",
    "dtdoBetweenGroupMean",
    "dtdoNetGroupMean",
    "dtdoMetagenomicDist",
    "dtdoAvgDiversityWithinSubPops",
    "dtdoAvgDiversityForEntirePop",
    "dtdoInterPopDiversity",
    "dtdoPropOfInterPopDiversity",
    "dtdoSelectionExactTest",
    "dtdoSelectionZGpTest",
    "dtdoSelectionZTest",
    "dtdoTajimaNeutralityTest",
    "dtdoTajimaClockTest",
    "dtdoMLClockTest",
    "dtdoMLClockTestLocal",
    "dtdoMLModelTest",
    "dtdoCompositionDistance",
    "dtdoDisparityIndex",
    "dtdoDisparityIndexTest",
    "dtdoMCLComputePattern",
    "dtdoMCLTsTvBias",
    "dtdoNJTree",
    "dtdoMETree",
    "dtdoMPTree",
    "dtdoUPGMATree",
    "dtdoMLTree",
    "dtdoOLSInteriorBranchTest",
    "dtdoMPInferAncSeq",
    "dtdoMLInferAncSeq",
    "dtdoMPPredictLivingSeq",
    "dtdoMLPredictLivingSeq",
    "dtdoMLComputePattern",
    "dtdoMLTsTvBias",
    "dtdoMLGammRates",
    "dtdoMLInferSiteBySiteRates",
    "dtdoMLCodonOmega",
    "dtdoMPComputeUserTreeBLens",
    "dtdoOLSComputeUserTreeBLens",
    "dtdoMLComputeUserTreeBLens",
    "dtdoRelTimeML",
    "dtdoRelTimeBLens",
    "dtdoRelTimeLS",
    "dtdoSarvik",
    "dtdoOLSComputeUserTreeBLensMetagenomics",
    "dtdoAlign",
    "dtdoMPInferAncSeqDrova",
    "dtdoMLInferAncSeqDrova",
    "dtdoUnknown",
    "dtdoGeneDupInference",
    "dtdoCalTest",
    "dtdoFindClones",
    "dtdoBuildTumorTree",
    "dtdoCorrTestBlens",
    "dtdoCorrTestML",
    "dtdoEpML",
};

// Takes an int because the enumeration has int as its fixed underlying type, so a value cast from
// stored data can be any int, negative ones included. Valid ordinals are 0 to 56.
bool IsProcessType(int AOrdinal)
{
    return AOrdinal >= 0 && AOrdinal < ProcessTypeCount;
}

} // namespace

// A type without a keyword gives an empty text and an invalid ordinal a null one; isEmpty() is
// true for both, so callers that must tell them apart need isNull().
QString ProcessTypeKeyword(TProcessType AType)
{
    return IsProcessType(AType) ? QString::fromLatin1(ProcessTypeTexts[AType].Keyword) : QString();
}

QString ProcessTypeName(TProcessType AType)
{
    return IsProcessType(AType) ? QString::fromLatin1(ProcessTypeTexts[AType].Name) : QString();
}

QString DistTreeDlgOptionName(TDistTreeDlgOption AOption)
{
    // The same range test as IsProcessType, written out against this enumeration's own count;
    // without it a bad ordinal would read outside the table.
    if (AOption < 0 || AOption >= DistTreeDlgOptionCount)
        return QString();
    return QString::fromLatin1(DistTreeDlgOptionNames[AOption]);
}

// True for the operations that work on groups or subpopulations of taxa. A new operation of that
// kind must be added here, since the default answers false without any warning.
bool OperationNeedsGroups(TDistTreeDlgOption AOption)
{
    switch (AOption) {
    case dtdoWithinGroupMean:
    case dtdoBetweenGroupMean:
    case dtdoNetGroupMean:
    case dtdoAvgDiversityWithinSubPops:
    case dtdoAvgDiversityForEntirePop:
    case dtdoInterPopDiversity:
    case dtdoPropOfInterPopDiversity:
    // Only the group form of the Z test is listed; dtdoSelectionZTest falls to the default.
    case dtdoSelectionZGpTest:
        return true;
    default:
        return false;
    }
}

// The smallest number of taxa an operation accepts: 4, 3 or 2. The value depends on the operation
// alone, not on the data or on any groups.
int MinTaxaForOperation(TDistTreeDlgOption AOption)
{
    switch (AOption) {
    case dtdoMPTree:
    case dtdoMPComputeUserTreeBLens:
        return 4;
    case dtdoTajimaNeutralityTest:
    case dtdoTajimaClockTest:
    case dtdoMLClockTest:
    case dtdoMLClockTestLocal:
    case dtdoMLModelTest:
    case dtdoMCLComputePattern:
    case dtdoMCLTsTvBias:
    case dtdoNJTree:
    case dtdoMETree:
    case dtdoUPGMATree:
    case dtdoMLTree:
    case dtdoOLSInteriorBranchTest:
    case dtdoMPInferAncSeq:
    case dtdoMLInferAncSeq:
    case dtdoMPPredictLivingSeq:
    case dtdoMLPredictLivingSeq:
    case dtdoMLComputePattern:
    case dtdoMLInferSiteBySiteRates:
    case dtdoMLCodonOmega:
    case dtdoOLSComputeUserTreeBLens:
    case dtdoMLComputeUserTreeBLens:
    case dtdoRelTimeML:
    case dtdoSarvik:
    case dtdoMPInferAncSeqDrova:
    case dtdoMLInferAncSeqDrova:
    case dtdoCorrTestML:
    case dtdoEpML:
        return 3;
    // Reached by the pairwise and mean distances among others, and also by dtdoUnknown and by
    // ordinals outside the enumeration, so a result of 2 does not prove that the operation is
    // valid.
    default:
        return 2;
    }
}
