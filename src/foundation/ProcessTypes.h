#pragma once

#include <QString>

// What an analysis is: the process types that make up a request, and the
// concrete operation a launcher performs. Both ordinals are stored (the
// operation in tree sessions as one byte), so the order is fixed.

enum TProcessType : int
{
    ppNone = 0,
    ppInfer = 1,
    ppNJ = 2,
    ppME = 3,
    ppUPGMA = 4,
    ppMP = 5,
    ppML = 6,
    ppZtest = 7,
    ppFisherExact = 8,
    ppTajimaNeutrality = 9,
    ppEstimateSelectionCodons = 10,
    ppTajimaRelativeRate = 11,
    ppMLClock = 12,
    ppMLClockLocal = 13,
    ppRelTimeML = 14,
    ppRelTimeBLens = 15,
    ppRelTimeLS = 16,
    ppAncSeq = 17,
    ppModelSelML = 18,
    ppSubPatternEstML = 19,
    ppTsTvML = 20,
    ppEstRateVarAmongSitesML = 21,
    ppSubPatternEstMCL = 22,
    ppTsTvMCL = 23,
    ppEstRateBySite = 24,
    ppDistTestPatternHomo = 25,
    ppEstCompDist = 26,
    ppEstDispIndex = 27,
    ppDistEst = 28,
    ppPairTaxa = 29,
    ppWithinGpAvg = 30,
    ppBetweenGpAvg = 31,
    ppNetBetweenGpAvg = 32,
    ppOverallMean = 33,
    ppAvgInSubPops = 34,
    ppAvgOverallPops = 35,
    ppSarvik = 36,
    ppInterPopDiversity = 37,
    ppPorportionInterDiversity = 38,
    ppAnalyzeUserTree = 39,
    ppLeastSquares = 40,
    ppOLSInteriorBranchTest = 41,
    ppAlign = 42,
    ppProfileAlignment = 43,
    ppClustalW = 44,
    ppMuscle = 45,
    ppPredictLivingSeq = 46,
    ppDrovaAncestInfer = 47,
    ppInferGeneDups = 48,
    ppCalcBlens = 49,
    ppCalTest = 50,
    ppFindClones = 51,
    ppBuildTumorTree = 52,
    ppCorrTestBlens = 53,
    ppCorrTestML = 54,
    ppSkipMinMax = 55,
    ppEpML = 56,
};
inline constexpr int ProcessTypeCount = 57;

enum TDistTreeDlgOption : int
{
    dtdoPairwiseDist = 0,
    dtdoOverallMean,
    dtdoWithinGroupMean,
    dtdoBetweenGroupMean,
    dtdoNetGroupMean,
    dtdoMetagenomicDist,
    dtdoAvgDiversityWithinSubPops,
    dtdoAvgDiversityForEntirePop,
    dtdoInterPopDiversity,
    dtdoPropOfInterPopDiversity,
    dtdoSelectionExactTest,
    dtdoSelectionZGpTest,
    dtdoSelectionZTest,
    dtdoTajimaNeutralityTest,
    dtdoTajimaClockTest,
    dtdoMLClockTest,
    dtdoMLClockTestLocal,
    dtdoMLModelTest,
    dtdoCompositionDistance,
    dtdoDisparityIndex,
    dtdoDisparityIndexTest,
    dtdoMCLComputePattern,
    dtdoMCLTsTvBias,
    dtdoNJTree,
    dtdoMETree,
    dtdoMPTree,
    dtdoUPGMATree,
    dtdoMLTree,
    dtdoOLSInteriorBranchTest,
    dtdoMPInferAncSeq,
    dtdoMLInferAncSeq,
    dtdoMPPredictLivingSeq,
    dtdoMLPredictLivingSeq,
    dtdoMLComputePattern,
    dtdoMLTsTvBias,
    dtdoMLGammRates,
    dtdoMLInferSiteBySiteRates,
    dtdoMLCodonOmega,
    dtdoMPComputeUserTreeBLens,
    dtdoOLSComputeUserTreeBLens,
    dtdoMLComputeUserTreeBLens,
    dtdoRelTimeML,
    dtdoRelTimeBLens,
    dtdoRelTimeLS,
    dtdoSarvik,
    dtdoOLSComputeUserTreeBLensMetagenomics,
    dtdoAlign,
    dtdoMPInferAncSeqDrova,
    dtdoMLInferAncSeqDrova,
    dtdoUnknown,
    dtdoGeneDupInference,
    dtdoCalTest,
    dtdoFindClones,
    dtdoBuildTumorTree,
    dtdoCorrTestBlens,
    dtdoCorrTestML,
    dtdoEpML,
};
inline constexpr int DistTreeDlgOptionCount = 57;

// The keyword that names the type in result-file names; empty for the types
// that have none.
QString ProcessTypeKeyword(TProcessType AType);
// The value name ("ppInfer"), as written into analysis-options files and
// error messages. An ordinal outside the enumeration gives the empty text.
QString ProcessTypeName(TProcessType AType);
// The value name of an operation ("dtdoNJTree"); empty outside the enumeration.
QString DistTreeDlgOptionName(TDistTreeDlgOption AOption);

bool OperationNeedsGroups(TDistTreeDlgOption AOption);
int MinTaxaForOperation(TDistTreeDlgOption AOption);
