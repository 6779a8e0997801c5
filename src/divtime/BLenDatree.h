#pragma once

#include <QStringList>
#include <memory>

class TAnalysisInfo;
class TCalibrations;
class TReltimeComputer;
class TTreeData;

// One RelTime run on a rooted tree's own branch lengths: relative times, or
// times anchored by calibrations (divergence-time constraints placed by node
// number, or one tip date a taxon). The launchers' worker and the tree
// explorer both compute through here.
// The max rate ratio handed to the RelTime computer: 20 unless in developer
// mode, where the record's value is used; APositiveOnly: a developer value
// that is not above 0 also gives 20.
double ReltimeMaxRateRatio(const TAnalysisInfo &AInfo, bool APositiveOnly);

struct TBLenDatreeInput
{
    const TTreeData *Tree = nullptr;
    // The taxon names of the tables.
    QStringList Names;
    // The taxa in the tree's own order: tip dates are matched to these.
    QStringList TreeNames;
    // The internal-node labels of the tables, or none.
    const QStringList *Labels = nullptr;
    // None or empty: relative times.
    TCalibrations *Calibrations = nullptr;
    bool UseMinMax = true;
    double MaxRateRatio = 20.0;
};

struct TBLenDatree
{
    std::unique_ptr<TTreeData> Tree;
    std::unique_ptr<QStringList> Table;
    bool Calibrated = false;
};

// A divergence-time tree the computer could not make fails with its reason.
std::unique_ptr<TTreeData> RequiredDatree(std::unique_ptr<TTreeData> ATree,
                                          const TReltimeComputer &AComputer);

// Raises EVexaError with the computer's reason when no tree comes out.
TBLenDatree ComputeBLenDatree(TReltimeComputer &AComputer, const TBLenDatreeInput &AInput);
