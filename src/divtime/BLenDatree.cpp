/*
 * Turns a rooted tree and an optional calibration list into a divergence-time tree with its table.
 * An empty or absent list gives relative times; otherwise the list's kind decides between tip
 * dates and node constraints. All three routes pass their tree through the same null check, so a
 * caller gets either a tree or an EVexaError.
 */
#include "divtime/BLenDatree.h"

#include "datamodel/AnalysisInfo.h"
#include "datamodel/CalibrationData.h"
#include "datamodel/TreeData.h"
#include "divtime/ReltimeComputer.h"
#include "foundation/ErrorMessages.h"
#include "foundation/ProgramFlags.h"

#include <vector>

std::unique_ptr<TTreeData> RequiredDatree(std::unique_ptr<TTreeData> ATree,
                                          const TReltimeComputer &AComputer)
{
    if (ATree)
        return ATree;
    // The last log line is taken as the reason, so the computer has to log its failure after
    // anything else.
    throw EVexaError(AComputer.Log.isEmpty()
                         ? QStringLiteral("The divergence times could not be computed.")
                         : AComputer.Log.last());
}

double ReltimeMaxRateRatio(const TAnalysisInfo &AInfo, bool APositiveOnly)
{
    if (!IsDeveloper)
        return 20.0;
    // Written as a negation so that a value that is not a number also falls back to 20. With
    // APositiveOnly false, 0 or a negative value goes through unchanged.
    if (APositiveOnly && !(AInfo.MaxRateRatio > 0.0))
        return 20.0;
    return AInfo.MaxRateRatio;
}

TBLenDatree ComputeBLenDatree(TReltimeComputer &AComputer, const TBLenDatreeInput &AInput)
{
    if (!AInput.Tree)
        throw EVexaError(QStringLiteral("The analysis has no user tree."));
    const TTreeData &tree = *AInput.Tree;
    // Gives the labels reference something to bind to when the input has none.
    static const QStringList noLabels;
    const QStringList &labels = AInput.Labels ? *AInput.Labels : noLabels;
    TBLenDatree result;
    TCalibrations *calibrations = AInput.Calibrations;
    result.Calibrated = calibrations && calibrations->Count() > 0;
    if (!result.Calibrated) {
        result.Tree = RequiredDatree(
            AComputer.ComputeRelTimeBLensWithTable(tree, result.Table, AInput.Names, AInput.Labels,
                                                   AInput.MaxRateRatio),
            AComputer);
        return result;
    }
    // Set before either calibrated computation; the relative route above returns without touching
    // it.
    AComputer.SetUseMinMax(AInput.UseMinMax);
    if (calibrations->IsSampleTimes()) {
        std::vector<double> times;
        calibrations->PrepareSampleTimeArray(times, AInput.TreeNames);
        result.Tree = RequiredDatree(
            AComputer.ComputeRelTimeBLensWithVars(tree, times, AInput.MaxRateRatio), AComputer);
        // The tip-date computation is not given the table, so it is written here, from the same
        // times and only once a tree exists.
        AComputer.GenerateSampledDatreeExport(result.Table, AInput.TreeNames, labels, times);
    } else {
        result.Tree =
            RequiredDatree(AComputer.ComputeCalibratedTimes(tree, result.Table, AInput.Names,
                                                            *calibrations, AInput.MaxRateRatio),
                           AComputer);
    }
    return result;
}
