#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class TCalibrations;
class TTreeList;
class TTreeViewModel;

// The tree explorer's own divergence-time work on the tree shown in OriTree:
// the RelTime run on its branch lengths into TimedTree, and the check of the
// calibrations placed on it. Main thread only.

// The shown tree of OriTree as a one-tree list (taxon names, outgroup marks,
// rooted), as the calibration editor and the checks see it.
std::unique_ptr<TTreeList> ShownTreeList(const TTreeViewModel &M);

// What the check of calibrations against the shown tree found.
struct TCalibrationVerdict
{
    // Usable: the calibrations (invalid ones removed) passed every check.
    bool Ok = false;
    // Some calibrations could not be placed on the tree; Message lists them
    // and goes in the "Invalid Calibration(s)" window.
    bool PlacementFailed = false;
    QString Message;
};

// Ties ACalibrations to the nodes of the shown tree by their taxa (a taxon
// no longer in the tree is refused) and checks placement, order and
// completeness. With Ok, ACalibrations holds only valid calibrations; else
// it is as it was.
TCalibrationVerdict CheckExplorerCalibrations(const TTreeViewModel &M,
                                              TCalibrations &ACalibrations);

// RelTime on the shown tree's branch lengths, anchored by the model's
// calibrations when it holds any, shown in TimedTree; the record (when the
// window has one) gets the divergence-time table and the NEXUS text.
// AStopped is asked while the times are computed and before anything is
// taken: a stop raises EVexaStopped, a failure EVexaError, and in both cases
// the model is as it was. Returns the dated tree's sum of branch lengths.
double RunExplorerDatree(TTreeViewModel &M, const std::function<bool()> &AStopped = {});

// What the wait window says while RunExplorerDatree computes.
QString DatreeWaitText(const TTreeViewModel &M);

// After a run has shown its times: the information lines of both trees say
// the times were estimated, and the dated tree, current, is arranged as the
// balanced-shape or input-order choice says and has its root focused and its
// outgroup side in silver.
void NoteDatreeRun(TTreeViewModel &M);

// TimedTree shows dated nodes: relative times (factor 1.0) or, with
// ACalibrated, divergence times by ATimeFactor; sample times and calibration
// marks from ACalibrations when given; error bars and time bounds from the
// model's RelTime computer.
void ShowDatreeTimes(TTreeViewModel &M, bool ACalibrated, const TCalibrations *ACalibrations,
                     double ATimeFactor);

// A RelTime result (the dated tree first in the record's list, the tree it
// was computed on second): the computed-on tree in OriTree, the dated one in
// TimedTree, both rooted on the outgroup. Raises EVexaError when the record
// holds fewer than two trees.
void ShowReltimeResult(TTreeViewModel &M);
