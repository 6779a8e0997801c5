/*
 * Sorts analysis kinds into families by comparing a kind with fixed lists of enumerators. The
 * tests hold no state and do not exclude one another: dtdoRelTimeML, for example, is a likelihood,
 * a user-tree and a wizard-tree kind at once. Code that picks one branch from several of them
 * therefore depends on the order of its tests. A kind added to the enumeration answers false
 * everywhere until it is entered in the lists it belongs to.
 */
#pragma once

#include "foundation/ProcessTypes.h"

#include <initializer_list>

// The analysis families the option rows are built for.

inline bool KindIsOneOf(TDistTreeDlgOption AKind, std::initializer_list<TDistTreeDlgOption> AKinds)
{
    // A plain scan that stops at the first match; an empty list gives false.
    for (TDistTreeDlgOption k : AKinds)
        if (k == AKind)
            return true;
    return false;
}

inline bool IsDistanceKind(TDistTreeDlgOption AKind)
{
    // Shares no kind with IsDistanceTreeKind, so a caller that means both must ask both.
    return KindIsOneOf(AKind, {dtdoPairwiseDist, dtdoOverallMean, dtdoWithinGroupMean,
                               dtdoBetweenGroupMean, dtdoNetGroupMean,
                               dtdoAvgDiversityWithinSubPops, dtdoAvgDiversityForEntirePop,
                               dtdoInterPopDiversity, dtdoPropOfInterPopDiversity});
}

inline bool IsDistanceTreeKind(TDistTreeDlgOption AKind)
{
    return KindIsOneOf(AKind, {dtdoNJTree, dtdoMETree, dtdoUPGMATree, dtdoOLSInteriorBranchTest,
                               dtdoOLSComputeUserTreeBLens, dtdoRelTimeLS});
}

inline bool IsSelectionTestKind(TDistTreeDlgOption AKind)
{
    return KindIsOneOf(AKind, {dtdoSelectionExactTest, dtdoSelectionZTest});
}

inline bool IsMLKind(TDistTreeDlgOption AKind)
{
    // Includes the five kinds of IsTreeToUseListKind, so a test for that narrower group has to
    // come before this one in a chain.
    return KindIsOneOf(AKind, {dtdoMLClockTest, dtdoMLClockTestLocal, dtdoMLModelTest, dtdoMLTree,
                               dtdoMLInferAncSeq, dtdoMLPredictLivingSeq, dtdoMLComputePattern,
                               dtdoMLTsTvBias, dtdoMLGammRates, dtdoMLInferSiteBySiteRates,
                               dtdoMLComputeUserTreeBLens, dtdoRelTimeML, dtdoMLInferAncSeqDrova,
                               dtdoCorrTestML, dtdoEpML});
}

inline bool IsPatternKind(TDistTreeDlgOption AKind)
{
    return KindIsOneOf(AKind,
                       {dtdoCompositionDistance, dtdoDisparityIndex, dtdoDisparityIndexTest});
}

inline bool IsMPKind(TDistTreeDlgOption AKind)
{
    return KindIsOneOf(
        AKind, {dtdoMPTree, dtdoMPInferAncSeq, dtdoMPComputeUserTreeBLens, dtdoMPInferAncSeqDrova});
}

// The kinds that choose a user tree ("Tree to Use" with or without a list).
inline bool IsUserTreeKind(TDistTreeDlgOption AKind)
{
    return KindIsOneOf(AKind, {dtdoMLClockTest, dtdoMLClockTestLocal, dtdoOLSInteriorBranchTest,
                               dtdoMPInferAncSeq, dtdoMLInferAncSeq, dtdoMPPredictLivingSeq,
                               dtdoMLPredictLivingSeq, dtdoMPComputeUserTreeBLens,
                               dtdoOLSComputeUserTreeBLens, dtdoMLComputeUserTreeBLens,
                               dtdoRelTimeML, dtdoRelTimeBLens, dtdoRelTimeLS, dtdoCorrTestBlens,
                               dtdoCorrTestML, dtdoEpML});
}

// The kinds whose tree comes from the divergence-time wizard.
inline bool IsWizardTreeKind(TDistTreeDlgOption AKind)
{
    // Each of these is also in IsUserTreeKind; test this list first where the wizard's tree needs
    // different handling.
    return KindIsOneOf(AKind, {dtdoRelTimeML, dtdoRelTimeBLens, dtdoRelTimeLS, dtdoCorrTestBlens,
                               dtdoCorrTestML, dtdoEpML});
}

// The kinds that offer an automatic tree or one from a file.
inline bool IsTreeToUseListKind(TDistTreeDlgOption AKind)
{
    // None of these is in IsUserTreeKind, so one kind never falls under both ways of choosing a
    // tree.
    return KindIsOneOf(AKind, {dtdoMLModelTest, dtdoMLComputePattern, dtdoMLTsTvBias,
                               dtdoMLGammRates, dtdoMLInferSiteBySiteRates});
}
