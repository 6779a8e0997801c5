#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class TTreeData;
class TCalibrationTime;

// Failure kinds a validator records: the calibrations cannot be used, some
// were disregarded (outgroup cluster, root, sample time out of range), and
// minimum and maximum times are both present.
enum : std::uint8_t
{
    CalibrationFailureInvalid = 1,
    CalibrationFailureDisregarded = 2,
    CalibrationFailureMinMaxPresent = 4,
};

// The checks the calibration list runs against the analysed tree. The
// divergence-time subsystem supplies the implementation; the list prepares
// it before each check and reads back the failure kinds and the indices of
// the failed calibrations or nodes, both of which only grow over its life.
// Every check takes the working message by reference and returns whether
// the calibrations passed.
class ICalibrationsValidator
{
public:
    virtual ~ICalibrationsValidator() = default;

    // ACalibrations are observed for the duration of the checks that follow.
    virtual void PrepareForValidation(const TTreeData &ATree,
                                      const std::vector<TCalibrationTime *> &ACalibrations) = 0;
    virtual void PrepareForValidationWithNames(const TTreeData &ATree,
                                               const std::vector<TCalibrationTime *> &ACalibrations,
                                               const QStringList &ANames) = 0;
    // Per node for the node-time checks; per taxon for the sample-time range.
    virtual void SetMinTimes(const std::vector<double> &ATimes) = 0;
    virtual void SetMaxTimes(const std::vector<double> &ATimes) = 0;

    virtual bool CheckTaxonPairs(QString &AMsg) = 0;
    virtual bool CheckSingleTaxa(QString &AMsg) = 0;
    virtual bool CheckSampleTimesComplete(QString &AMsg) = 0;
    virtual bool CheckSampleTimeRange(QString &AMsg) = 0;
    virtual bool CheckOutgroupAndRoot(QString &AMsg) = 0;
    virtual bool CheckMinMaxPresent(QString &AMsg) = 0;
    virtual bool CheckMinMaxOrder(QString &AMsg) = 0;

    virtual std::uint8_t FailureKinds() const = 0;
    virtual const std::vector<std::int32_t> &InvalidIndices() const = 0;
};

using TCalibrationsValidatorFactory = std::function<std::unique_ptr<ICalibrationsValidator>()>;

// Registered at start-up by the divergence-time subsystem; every new
// calibration list asks it for its validator. Without one, validation
// reports that it is not available.
void SetCalibrationsValidatorFactory(TCalibrationsValidatorFactory AFactory);
std::unique_ptr<ICalibrationsValidator> CreateCalibrationsValidator();
