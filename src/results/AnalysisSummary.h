#pragma once

#include "datamodel/AnalysisInfo.h"
#include "foundation/KeywordConsts.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>

// The facts of one analysis run, collected by the launch step, the computing
// threads and the result presenters, and written as an INI-like report for the
// tree explorer's summary export. Computing threads write to it while they own
// the record; it has no lock.
class TAnalysisSummary : public IAnalysisSummary
{
public:
    TAnalysisSummary();
    ~TAnalysisSummary() override;
    TAnalysisSummary(const TAnalysisSummary &) = delete;
    TAnalysisSummary &operator=(const TAnalysisSummary &) = delete;

    // A line of the chosen options ("name  = value") or "name - value" adds
    // "name=value"; a section heading or any other text adds nothing.
    void AddSetting(const QString &AText) override;
    // Start time now, the data type and the data file.
    void StartRun(TSnTokenCode ADataType, const QString &ADataFileName) override;
    // End time, taxa and sites, and the branch-length sum of the record's first tree.
    void AddAnalysisInfo(const TAnalysisInfo &AInfo);
    void AddParsimonyInfo(const QString &AName, const QString &AValue);
    void AddCalculatedValue(const QString &AName, const QString &AValue);
    // The first call adds a four-line heading; every call adds "; " + each line.
    void AddCaption(const QStringList &ALines);
    // The whole report. Entries may hold CR LF pairs and then show as several lines.
    QStringList GetSummaryLines() const;

    static QString DataTypeText(TSnTokenCode ADataType);
    static QStringList CitationLines();
    // The "name=value" entries of the settings, in the order added.
    const QStringList &Settings() const { return FSettings; }

    // The time a run without an end is measured to: day 0 of the calendar the
    // stored times count from.
    static QDateTime ZeroTime();

    QDateTime StartTime;
    QDateTime EndTime;
    std::int32_t NumTaxa = 0;
    std::int32_t NumSites = 0;
    QString AnalysisName;
    QString DataFileName;
    QString SettingsFileName;
    QString CommandLineString;
    TSnTokenCode DataType = snNoToken;
    double ExecutionTime = 0.0;
    std::unique_ptr<QStringList> ModelInfoList;
    std::unique_ptr<QStringList> ModelInfoListWithClock;
    double SumOfBranchLengths = -1.0;
    std::unique_ptr<QStringList> ParsimonyInfo;
    std::unique_ptr<QStringList> CalculatedValues;
    std::unique_ptr<QStringList> CaptionStrings;
    double LikelihoodWithClock = 0.0;
    double LikelihoodWithOutClock = 0.0;
    std::int64_t EstimatedMemUsage = -1;

private:
    QStringList FSettings;
};

// Makes every new analysis record own a TAnalysisSummary; called at start-up.
void InstallAnalysisSummaries();
// The summary a record owns, or nullptr.
TAnalysisSummary *AnalysisSummaryOf(const TAnalysisInfo &ARecord);
