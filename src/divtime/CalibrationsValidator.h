#pragma once

#include "datamodel/CalibrationsValidator.h"

#include <QElapsedTimer>
#include <memory>

class TRuntimeProgress;
class TSimpleTreeDataAdapter;
class TSimpleTreeNode;

// The calibration checks against the analysed tree: the tree as linked nodes
// with the outgroup cluster marked, one check per rule. Failure kinds and
// the indices of failed calibrations or nodes accumulate over its life.
class TCalibrationsValidator : public ICalibrationsValidator
{
public:
    TCalibrationsValidator();
    ~TCalibrationsValidator() override;

    // Observed; may stay unset.
    TRuntimeProgress *Progress = nullptr;

    void PrepareForValidation(const TTreeData &ATree,
                              const std::vector<TCalibrationTime *> &ACalibrations) override;
    void PrepareForValidationWithNames(const TTreeData &ATree,
                                       const std::vector<TCalibrationTime *> &ACalibrations,
                                       const QStringList &ANames) override;
    void SetMinTimes(const std::vector<double> &ATimes) override { MinTimes = ATimes; }
    void SetMaxTimes(const std::vector<double> &ATimes) override { MaxTimes = ATimes; }

    bool CheckTaxonPairs(QString &AMsg) override;
    bool CheckSingleTaxa(QString &AMsg) override;
    bool CheckSampleTimesComplete(QString &AMsg) override;
    bool CheckSampleTimeRange(QString &AMsg) override;
    bool CheckOutgroupAndRoot(QString &AMsg) override;
    bool CheckMinMaxPresent(QString &AMsg) override;
    bool CheckMinMaxOrder(QString &AMsg) override;

    std::uint8_t FailureKinds() const override { return FFailureKinds; }
    const std::vector<std::int32_t> &InvalidIndices() const override { return FInvalidIndices; }

    int NoOfOTUs() const { return FNoOfOTUs; }
    // Filled by the caller before the node-time checks, changed in place by
    // the order check's propagation.
    std::vector<double> MinTimes;
    std::vector<double> MaxTimes;

    // The lowest sample time the range check accepts.
    static constexpr int LowestSampleYear = 1977;

private:
    void Prepare(const TTreeData &ATree, const std::vector<TCalibrationTime *> &ACalibrations,
                 const QStringList *ANames);
    void MarkInvalid(TCalibrationTime &ACalibration);
    // Appends the invalid-calibration line, records the kind, marks it.
    void RejectCalibration(QString &AMsg, TCalibrationTime &ACalibration);
    void ReportProgress(int AIndex, int AStart);
    void RequirePrepared() const;
    bool InOutgroupCluster(int ANode) const;
    // Empties the message, reports the status, and turns an exception of
    // ACheck into the message; the result keeps what ACheck had reached.
    bool GuardedPlacementCheck(QString &AMsg,
                               void (TCalibrationsValidator::*ACheck)(QString &, bool &));
    void CheckSampleTimeRangeCore(QString &AMsg, bool &AResult);
    void CheckOutgroupAndRootCore(QString &AMsg, bool &AResult);

    int FNoOfOTUs = 0;
    std::vector<TCalibrationTime *> FCalibrations;
    std::unique_ptr<TSimpleTreeDataAdapter> FAdapter;
    TSimpleTreeNode *FRoot = nullptr;
    std::uint8_t FFailureKinds = 0;
    std::vector<std::int32_t> FInvalidIndices;
    QElapsedTimer FLastProgress;
};

// Makes this validator the one every new calibration list uses.
void RegisterCalibrationsValidator();
