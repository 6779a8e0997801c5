#pragma once

#include "datamodel/DistPack.h"
#include "foundation/ProcessTypes.h"

#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>

class TProcessPack;

// The launchers the dispatcher calls, one per analysis family. The launch
// subsystem implements them and registers them at start-up. Each runs in the
// main thread, keeps its own copy of the request and reports failures as
// exceptions, which pass through the dispatcher unchanged.
class IAnalysisLaunchers
{
public:
    virtual ~IAnalysisLaunchers() = default;
    virtual void ProcessMLTreeCommands(TDistTreeDlgOption AOperation,
                                       const TProcessPack &ARequest) = 0;
    virtual void ProcessRelTimeMLCommands(TDistTreeDlgOption AOperation,
                                          const TProcessPack &ARequest) = 0;
    virtual void ProcessSeqDistTreeCommands(TDistTreeDlgOption AOperation,
                                            const TProcessPack &ARequest) = 0;
    virtual void ProcessRelTimeLSCommands(TDistTreeDlgOption AOperation,
                                          const TProcessPack &ARequest) = 0;
    virtual void ProcessDistTreeCommands(TDistTreeDlgOption AOperation,
                                         const TProcessPack &ARequest) = 0;
    virtual void ProcessSarvikCommands(const TProcessPack &ARequest) = 0;
    virtual void ProcessRelTimeBLensCommands(TDistTreeDlgOption AOperation,
                                             const TProcessPack &ARequest) = 0;
    virtual void ProcessParsimTreeCommands(TDistTreeDlgOption AOperation,
                                           const TProcessPack &ARequest) = 0;
    virtual void ProcessDistanceCommands(TDistTreeDlgOption AOperation,
                                         const TProcessPack &ARequest) = 0;
    virtual void ProcessTajimaClockTestCommands(const TProcessPack &ARequest) = 0;
    virtual void ProcessTajimaNeutralityCommands(const TProcessPack &ARequest) = 0;
    virtual void ProcessPatternHomogeneityCommands(TDistTreeDlgOption AOperation,
                                                   const TProcessPack &ARequest) = 0;
    virtual void ProcessMCLCommands(TDistTreeDlgOption AOperation,
                                    const TProcessPack &ARequest) = 0;
    virtual void ProcessHyPhySelectionCommands(TDistTreeDlgOption AOperation,
                                               const TProcessPack &ARequest) = 0;
};

// The distance data explorer's display of group averages of the open distance
// data set (gdWithinGroupMean, gdBetweenGroupMean or gdNetGroupMean).
class IGroupAverageDisplay
{
public:
    virtual ~IGroupAverageDisplay() = default;
    virtual void ShowGroupAverageDistances(TDistType AKind) = 0;
};

// Install (not owned) and return the previous one; nullptr removes it.
IAnalysisLaunchers *SetAnalysisLaunchers(IAnalysisLaunchers *ALaunchers);
IGroupAverageDisplay *SetGroupAverageDisplay(IGroupAverageDisplay *ADisplay);

// An analysis request: what the user asked for, as an ordered list of process
// types, with the caption of the action that built it.
class TProcessPack
{
public:
    static constexpr int MaxProcessTypes = 21;

    TProcessPack();

    // Refuses a 22nd type with EVexaError.
    void AddProcessType(TProcessType AType);
    int Count() const { return FCount; }
    // Slot AIndex from 1; ppNone for an unfilled or missing slot.
    TProcessType ProcessType(int AIndex) const;
    int NumProcessTypes() const;
    bool HasProcessType(TProcessType AType) const;
    bool ContainsProcessType(TProcessType AType) const;
    void Assign(const TProcessPack &ASource);

    QString ActionCaption;
    std::int32_t DrovaQueryIndex = 0;
    // The calibration file of a divergence-time request, and the Newick and
    // groups files of a request on a user tree's own branch lengths.
    QString CalibrationFileName;
    QString TreeFileName;
    QString GroupFileName;
    // "key=value" lines that go with the request (a sequence placement's
    // aligner options); keys are compared ignoring case.
    QStringList Settings;

    // A proposed name for the result file; only the file-name part of
    // ADataFileName is used, so a path never leaks into the name.
    QString DefaultResultFileName(const QString &ADataFileName) const;

    // Hands the request to the launcher of its analysis (see the table in the source).
    void PerformAnalysis() const;

    static bool IsSeqDataLoaded();
    static bool IsDistDataLoaded();
    static bool IsNucDataLoaded();
    static bool IsCodingDataLoaded();
    static bool IsAminoOrCodingDataLoaded();

private:
    std::array<TProcessType, MaxProcessTypes> FProcessTypes;
    std::int32_t FCount = 0;
};
