#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <vector>

class ICalibrationsValidator;
class TAnalysisInfo;
class TSessionReader;
class TSessionWriter;
class TTreeList;

// The first tree-session version whose calibration records end with the
// calibration's kind, so that tip dates stay tip dates when a session is
// reopened; older records read back as divergence-time constraints.
inline constexpr std::int32_t CalibrationKindSessionVersion = 1002;

// One calibration: a divergence-time constraint on an internal node (given
// by two taxa or by a node label) or the sample time of one taxon (a tip
// date). Node ids of constraints count internal nodes 0 .. n-2 and then the
// leaves n-1 .. 2n-2; a tip date's node id is its taxon index.
class TCalibrationTime
{
public:
    explicit TCalibrationTime(bool AIsSampleTime);

    QString NodeName;
    QString CalibrationName;
    std::int32_t MapNodeIndex = 0;
    std::uint8_t CalibrationCategory = 0;
    std::int32_t Id = -1;
    double MinTime = -1.0;
    double MaxTime = -1.0;
    std::int32_t NodeId = -1;
    QString MRCAName;
    std::int32_t TaxonAIndex = -1;
    std::int32_t TaxonBIndex = -1;
    QString TaxonA;
    QString TaxonB;
    std::uint8_t NodeFlag = 0;
    std::int32_t NoOfOTUs = 0;
    std::int32_t DisplayNodeId = -1;
    bool IsSampleTime = false;
    bool IsValid = true;
    bool IsSelected = true;

    // A copy holds the derived node and calibration names.
    void Assign(const TCalibrationTime &ASource);
    std::unique_ptr<TCalibrationTime> Clone() const;
    // Makes the calibration a tip date or a constraint (kind and category).
    void SetIsSampleTime(bool AValue);

    QString GetNodeName() const;
    QString GetMRCAName() const;
    QString GetCalibrationName() const;
    void SetCalibrationName(const QString &AName) { CalibrationName = AName; }

    // Tree numbering (leaves 0 .. n-1, internal nodes n .. 2n-2) and the
    // display numbering (tree index + 1).
    std::int32_t GetTreeIndex() const;
    std::int32_t GetDisplayNodeId() const;
    void SetDisplayNodeId(std::int32_t ADisplayId);

    QString GetMRCAFileLine() const;
    QString GetSampleTimeFileLine() const;
    QString GetCalibrationFileText() const;
    QString GetDescription() const;

    // The tree-session record; raises EVexaError when the data ends early.
    void WriteToFile(TSessionWriter &F, std::int32_t AVersion) const;
    void ReadFromFile(TSessionReader &F, std::int32_t AVersion);

private:
    QString TimesText() const;
};

using TCalibrationTimeList = std::vector<std::unique_ptr<TCalibrationTime>>;

// Parses calibration files, one calibration a line.
class TCalibrationReader
{
public:
    explicit TCalibrationReader(std::int32_t ANoOfTaxa);

    // False when the file does not exist. Otherwise the file's calibrations
    // are appended to AList in file order; a line that does not parse raises
    // EVexaError with the parser's message and nothing is appended.
    bool ParseFile(const QString &AFileName, TCalibrationTimeList &AList);
    // The lines of one file; AList is only extended when every line parsed.
    void ParseLines(const QStringList &ALines, TCalibrationTimeList &AList) const;
    // One trimmed, non-empty line numbered ALineNo (from 1).
    std::unique_ptr<TCalibrationTime> ParseLine(const QString &ALine, int ALineNo) const;

private:
    std::int32_t FNoOfTaxa;
    QString FFileName;
};

// The owned calibrations of one analysis, their validation against the
// analysed tree and the time arrays the divergence-time computations take.
class TCalibrations
{
public:
    TCalibrations();
    ~TCalibrations();
    TCalibrations(const TCalibrations &) = delete;
    TCalibrations &operator=(const TCalibrations &) = delete;

    bool Validated = false;
    std::uint8_t CalibrationType = 0;
    bool UseMapIndex = false;
    std::uint8_t FailureBits = 0;

    // Links the analysis record (not owned) and copies its tree list.
    void SetInfo(TAnalysisInfo *AInfo);
    TAnalysisInfo *GetInfo() const { return FInfo; }
    // The taxa count of the analysis (the linked record's, else the one set),
    // taken by the reader of the first load and by the validation's arrays.
    std::int32_t GetNoOfTaxa() const;
    void SetNoOfTaxa(std::int32_t AValue) { FNoOfTaxa = AValue; }
    void SetTreeList(const TTreeList &AList);
    TTreeList *GetTreeList() const { return FTreeList.get(); }
    // Replaces the validator (the factory's one by default).
    void SetValidator(std::unique_ptr<ICalibrationsValidator> AValidator);

    // False without change when the file does not exist. A file whose lines
    // do not parse, or whose kinds (tip dates, divergence times) differ from
    // each other or from what the list holds, raises and adds nothing.
    bool LoadFromFile(const QString &AFileName);
    bool Validate(QString &AMsg);

    void Add(std::unique_ptr<TCalibrationTime> ACalibration);
    void Delete(int AIndex);
    void Clear();
    int Count() const { return int(FList.size()); }
    TCalibrationTime *GetCalibration(int AIndex) const { return FList[size_t(AIndex)].get(); }
    int NumValidCalibrations() const;
    void RemoveInvalidCalibrations();
    void SetCalibrationType(std::uint8_t AType) { CalibrationType = AType; }
    bool IsSampleTimes() const { return CalibrationType == 1; }
    void Assign(const TCalibrations &ASource);

    void GetCalibrationStrings(QStringList &AList) const;
    void GetSelectedCalibrationStrings(QStringList &AList) const;
    std::vector<std::int32_t> GetCalibratedNodeIds() const;
    TCalibrationTimeList GetValidCalibrations() const;
    void GetCalibrationTypes(bool &AHasDivTimes, bool &AHasTipDates) const;

    void PrepareDivTimeArrays(std::vector<double> &AMinTimes, std::vector<double> &AMaxTimes,
                              int ANoOfTaxa, bool AUseMapIndex) const;
    void PrepareSampleTimeArray(std::vector<double> &ATimes, const QStringList &ANames) const;
    void PrepareSampleTimeArrays(std::vector<double> &ATimes, TCalibrationTimeList &ACalibrations,
                                 const QStringList &ANames) const;

    // The records of every calibration in list order (the caller writes the count).
    void WriteToFile(TSessionWriter &F, std::int32_t AVersion) const;
    // Reads ACount records and appends them; raises EVexaError on a damaged
    // block without appending any.
    void ReadFromFile(TSessionReader &F, std::int32_t AVersion, std::int32_t ACount);

private:
    void RunValidation(QString &AMsg, bool &AResult);
    void ReportListed(QString &W);
    void TakeBits();
    int FindByKey(std::int32_t AKey) const;

    std::unique_ptr<TCalibrationReader> FReader;
    std::unique_ptr<ICalibrationsValidator> FValidator;
    TCalibrationTimeList FList;
    std::unique_ptr<TTreeList> FTreeList;
    std::int32_t FNoOfTaxa = 0;
    TAnalysisInfo *FInfo = nullptr;
    size_t FReportedIndices = 0;
};
