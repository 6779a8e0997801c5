#pragma once

#include "datamodel/OtuInfo.h"
#include "foundation/KeywordConsts.h"
#include "foundation/ProcessTypes.h"
#include "foundation/VexaConsts.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class TAnalysisInfo;
class TDistPack;
class TTreePack;
class TProcessPack;
class TTreeData;
class TTreeList;
class TPartitionList;
class TRuntimeProgress;
class TCalibrations;
class TGroupInfo;
class TSessionReader;
class TSessionWriter;

// An engine of a later subsystem that a record owns (the likelihood
// analyzer, the RelTime computer, a distance engine). The record frees it
// with the record; a copied record asks it for its own copy.
class IRecordEngine
{
public:
    virtual ~IRecordEngine() = default;
    // A deep copy for ACopy, whose own data (its ML sequences among them) are
    // already in place; nullptr when this engine is not carried into copies.
    virtual std::unique_ptr<IRecordEngine> CopyForRecord(const TAnalysisInfo &ACopy) const = 0;
};

// The analysis-preferences dialog as the record uses it. The dialog lives in
// the launch subsystem and registers itself at start-up.
class IAnalysisPrefs
{
public:
    virtual ~IAnalysisPrefs() = default;
    static constexpr int ResultOk = 1;
    static constexpr int ResultRetry = 4;

    virtual void SetNoOfTaxa(int ANoOfTaxa) = 0;
    virtual void SetOperation(TDistTreeDlgOption AOperation, const TProcessPack *ARequest) = 0;
    virtual void SetIsNuc(bool AValue) = 0;
    virtual void SetIsCoding(bool AValue) = 0;
    virtual void SetIsDist(bool AValue) = 0;
    virtual void SetHasGroups(bool AValue) = 0;
    virtual void SetHasSiteLabels(bool AValue) = 0;
    virtual void AddSiteLabel(QChar ALabel) = 0;
    virtual bool IsLabelChecked(QChar ALabel) const = 0;
    virtual bool SelectedLabelsChosen() const = 0;
    virtual bool UnlabelledSitesChosen() const = 0;
    virtual void SetTaxaNames(const QStringList &ANames) = 0;
    // The indices chosen as "Taxon A", "Taxon B" and "Outgroup"; raises when
    // two coincide.
    virtual void GetRelativeRateTaxa(int &A, int &B, int &AOutgroup) const = 0;
    // 1 OK, 4 retry, anything else cancel.
    virtual int ShowModal() = 0;
    // The session self-test: shown without waiting, OK run at once.
    virtual void RunOkWithoutWaiting() = 0;

    virtual QStringList GetAnalysisPrefsChosen() const = 0;
    virtual const TDistPack &DistPack() const = 0;
    virtual const TTreePack &TreePack() const = 0;
    virtual int GetNumThreads() const = 0;
    virtual int GetMLInitialTreeMethod() const = 0;
    virtual TClockLevel GetClockLevel() const = 0;
    virtual int GetBootReps() const = 0;
    virtual double GetMaxRateRatio() const = 0;
    virtual double GetBLensFilter() const = 0;
    virtual bool IsCompleteDeletion() const = 0;
    virtual bool IsPartialDeletion() const = 0;
    virtual bool IsPairwiseDeletion() const = 0;
    virtual int GetSiteCoverageCutoff() const = 0;
    // Bit 0 first, 1 second, 2 third position, 3 non-coding sites.
    virtual int GetCodonPositions() const = 0;
    virtual bool IsRecodingChosen() const = 0;
    virtual QString GetRecodeScheme() const = 0;
};

// Installs the dialog (not owned) and returns the previous one.
IAnalysisPrefs *SetAnalysisPrefs(IAnalysisPrefs *APrefs);
IAnalysisPrefs *AnalysisPrefs();

// The open sequence data set as the options step reads it. The data set
// registers it; without one, no sequence data are open.
class IAnalysisDataFacts
{
public:
    virtual ~IAnalysisDataFacts() = default;
    virtual bool IsNuc() const = 0;
    virtual bool IsCoding() const = 0;
    virtual bool HasSiteLabels() const = 0;
    // The distinct site labels in the data set's order.
    virtual QString SiteLabels() const = 0;
    virtual int NoOfGroups() const = 0;
};
IAnalysisDataFacts *SetAnalysisDataFacts(IAnalysisDataFacts *AFacts);
// The registered facts, else the open sequence data set's, else nullptr.
IAnalysisDataFacts *AnalysisDataFacts();

// The summary of a run (a class of the result subsystem), owned by its
// record; the options step adds each chosen setting to it.
class IAnalysisSummary
{
public:
    virtual ~IAnalysisSummary() = default;
    virtual void AddSetting(const QString &AText) = 0;
    // The options were taken and the run starts now, on data of ADataType
    // read from ADataFileName.
    virtual void StartRun(TSnTokenCode ADataType, const QString &ADataFileName) = 0;
};
// How a new record makes its summary. The result subsystem installs it at
// start-up; without one a record has no summary. Returns the previous one.
using TAnalysisSummaryFactory = std::unique_ptr<IAnalysisSummary> (*)();
TAnalysisSummaryFactory SetAnalysisSummaryFactory(TAnalysisSummaryFactory AFactory);

class TGeneDupsInfo
{
public:
    bool GeneTreeRooted = false;
    bool SpeciesTreeRooted = false;
    bool UsedSpeciesTree = false;
    std::int32_t NumConfigs = 0;
    std::int32_t NumGeneDups = 0;
    std::int32_t NumSpeciations = 0;
    std::int32_t NumSpecies = 0;
    std::int32_t GeneDupsRootIndex = -1;
};

// The branch-swap filter value of "None": no path is closed by its length.
inline constexpr double NoBranchSwapFilter = 2147483647.0;

// The record of one analysis run: what was asked, the options chosen, the
// taxa and sites taking part, and what came out. Its published properties
// are what caption templates name ("{TAnalysisInfo.NoOfSeqs}").
class TAnalysisInfo
{
public:
    TAnalysisInfo();
    virtual ~TAnalysisInfo();
    TAnalysisInfo(const TAnalysisInfo &) = delete;
    TAnalysisInfo &operator=(const TAnalysisInfo &) = delete;

    // A deep copy for another window: every list, block, matrix and tree is
    // the copy's own. The request, the summary, the start time, the progress
    // window's link and the distance engine are not carried over.
    void Assign(const TAnalysisInfo &ASource);

    // Takes the choices of the preferences dialog. False when cancelled, and
    // in the prototyper mode unless the session self-test runs.
    bool GetAnalysisOptions(TDistTreeDlgOption AOperation);
    // Sets the taxa of the run and refuses an operation without enough taxa
    // or groups (with the messages the user sees).
    // ATaxa are the used taxa of the open data, in data order; the record
    // keeps copies of its own (their sequence buffers stay the data set's).
    void PrepareTaxaAndGroups(TDistTreeDlgOption AOperation, const std::vector<TOtuInfo *> &ATaxa);
    // The same for the used taxa of the open data set.
    void PrepareTaxaAndGroups(TDistTreeDlgOption AOperation);
    void UpdateGroupsFromOtuInfos();
    // Reads a groups file into GroupInfo (over the record's tree list) and
    // marks as outgroup each taxon of ATaxaNames whose line puts it in the
    // group "outgroup". True when at least one was marked. Every failure is
    // raised as "An error occurred when loading the groups information: "
    // followed by its cause.
    bool LoadGroupsFile(const QString &AFileName, const QStringList &ATaxaNames);
    // Appends the three taxa chosen for the relative-rate test: A, B, outgroup.
    void GetRelativeRateTaxa(std::vector<const TOtuInfo *> &AList) const;

    bool UseBuiltInSpeciesTree();
    static QString BuiltInSpeciesTree();
    bool AllTaxaHaveSpeciesNames() const;
    void SetTaxaNamesFromTreeList();
    void SetMyOriTreeList(std::unique_ptr<TTreeList> AList);
    TTreeList *MyOriTreeList() const { return FMyOriTreeList.get(); }
    void SetMyProcessPack(const TProcessPack &ARequest);
    TProcessPack *MyProcessPack() const { return FMyProcessPack.get(); }

    // Gene-duplication values; setting any creates GeneDupsInfo first.
    TGeneDupsInfo *GeneDupsInfo() const { return FGeneDupsInfo.get(); }
    TGeneDupsInfo &EnsureGeneDupsInfo();
    bool IsGeneDupsTree() const { return FGeneDupsInfo != nullptr; }
    void SetIsGeneDupsTree(bool AValue);
    bool GeneDupsFound() const { return FGeneDupsInfo && FGeneDupsInfo->NumGeneDups > 0; }

    // The run's summary, made by the installed factory; may be none.
    IAnalysisSummary *AnalysisSummary() const { return FAnalysisSummary.get(); }

    // Computed properties.
    int NumCalibrations() const;
    bool HasCalibrations() const { return NumCalibrations() > 0; }
    int NoOfTaxa() const;
    bool OutgroupDefined() const;
    bool IngroupDefined() const;
    bool IsPairwiseStyleAnalysis() const;
    bool IsCompleteDeletion() const { return (Flags & 0x8) != 0; }
    bool IsPairwiseDeletion() const { return (Flags & 0x10) != 0; }
    bool IsPartialDeletion() const { return (Flags & 0x20) != 0; }
    int SiteCoverage() const { return IsPartialDeletion() ? SiteCoverageCutoff : -1; }
    int SiteCoverageReverse() const { return 100 - SiteCoverage(); }
    QString CodonPositions() const;
    bool IsCoding() const;
    bool HasDistPack() const { return MyDistPack != nullptr; }
    // Raises "AnalysisInfo is missing packs" when nothing tells the data kind.
    bool isAminoAcid() const;
    QString DistComputationTypeTitleCaption() const;
    QString DistComputationTypeShortCaption() const;
    QString DistUnitCaption() const;
    QString DistGammaParaCaption() const;
    QString DistHeteroPatternCaption() const;
    // Which variant of a distance was computed, where the method's name does
    // not tell: the pair-wise base frequencies of the frequency-based models
    // and the scaling of LogDet. Empty for every other method.
    QString DistVariantCaption() const;
    QString DisparityInfoCaption() const;
    QString DistModelName() const;
    // No variance method is chosen in the dialog yet.
    TReltimeVarianceMethod ReltimeVarianceMethod() const { return rvmNone; }
    // "taxon=group" of every used taxon that has a group.
    QStringList MyGpNames() const;
    void SetMyGpNames(const QStringList &ANames);
    QStringList AnalysisPrefsChosen() const;

    // The published properties by name, compared ignoring ASCII letter case.
    static QStringList PublishedPropertyNames();
    std::optional<QVariant> PublishedProperty(const QString &AName) const;
    // False for an unknown or read-only name or a value of the wrong kind.
    bool SetPublishedProperty(const QString &AName, const QVariant &AValue);

    // ---- fields ----
    QString DataFilename;
    QString LogLikelihoodWithClock, LogLikelihoodWithoutClock, MolecularClockTest;
    QString InvarWithClock, GammaWithClock, InvarWithoutClock, GammaWithoutClock;
    QString FullModelName;
    QString CodonPositionsUsed;
    TClockType ClockType = ctUnknown;
    TClockLevel ClockLevel = clUnknown;
    bool MergeRates = false;
    QString DegreesOfFreedom;
    bool IsDrovaAnalysis = false;
    // The taxa that take part, in data order; copies the record owns.
    std::vector<TOtuInfo> MyUsedOtuInfos;
    bool UseMinMax = true;
    std::unique_ptr<QStringList> AuxStrings;
    QString SarvikTargetSequence, SarvikTargetName;
    QString SiteLabelsCaption;
    double MaxRateRatio = 20.0;
    std::unique_ptr<QStringList> DivTimeNexusExport;
    std::int32_t NoOfSeqs = 0;
    std::int32_t NoOfSites = 0;
    std::unique_ptr<QStringList> MyMLSeqs;
    std::vector<QStringList> MyDataPartitions;
    std::vector<QByteArray> MySeqs;
    std::vector<QByteArray> MyParsimSeqs;
    std::int32_t NoOfStates = 0, NoOfInfoSites = 0, ConstContribute = 0, TvWeight = 0;
    std::int32_t DrovaQueryIndex = 1;
    std::unique_ptr<QStringList> MyIncludedLabels;
    QString RecodeScheme, RecodeSchemeName;
    std::int32_t NoOfGammaCat = 0;
    std::int32_t SiteCoverageCutoff = 0;
    std::int32_t SearchFactor = 0, SearchLevel = 0, MaxNoOfTrees = 0;
    std::int32_t NoOfGps = 0;
    TIntArray MyGroupIndices;
    std::int32_t AuxValue = 0;
    TIntArray AuxArray;
    std::uint32_t Flags = 0;
    std::unique_ptr<QStringList> MyTaxaNames;
    std::unique_ptr<TDistPack> MyDistPack;
    std::unique_ptr<TTreePack> MyTreePack;
    std::unique_ptr<IRecordEngine> MyMLAnalyzer;
    std::unique_ptr<IRecordEngine> MyRelTimeComputer;
    std::int32_t NumThreads = 1;
    std::int32_t MLInitialTreeMethod = 0;
    TIntArray AuxArray2;
    std::int32_t BootReps = 0;
    std::int32_t NoOfReps = 0, ValidReps = 0;
    QString UserTreeFile;
    QString UserTreeNewick;
    std::int32_t AuxValue2 = 0;
    bool IsClockTree = false;
    std::unique_ptr<QStringList> RelTimeTable;
    QString CalibrationFile;
    // The branch-swap filter; NoBranchSwapFilter for "None".
    double MLBLensFilter = 0.0;
    TDistTreeDlgOption InitialUsrOperation = dtdoPairwiseDist;
    // Owned only when the launcher hands over a nucleotide,
    // synonymous/nonsynonymous or amino-acid engine.
    std::unique_ptr<IRecordEngine> MyDistComputer;
    TRuntimeProgress *MyProgress = nullptr; // not owned
    std::vector<std::vector<double>> MyOriD, MyD, MyBootD;
    std::unique_ptr<TTreeData> MyOriTree;
    std::unique_ptr<TPartitionList> MyBootPartitions;
    // Not owned, except those a session read creates or TakeCalibrations
    // hands over (kept in FSessionCalibrations).
    TCalibrations *MyCalibrations = nullptr;
    // The record owns ACalibrations from now on (a launcher's own calibrations).
    void TakeCalibrations(std::unique_ptr<TCalibrations> ACalibrations);
    // The groups and outgroup marks kept with a tree session; created on demand.
    TGroupInfo &GroupInfo();

    // The record's block of a tree session file, written and read in the
    // layout of the file's version AVersion. The read returns
    // false on a damaged or short block, with what was read so far kept.
    void WriteToSessionFile(TSessionWriter &F, std::int32_t AVersion) const;
    bool ReadFromSessionFile(TSessionReader &F, std::int32_t AVersion);
    double StartTime = 0.0; // fraction of a day
    bool UserTreeEdited = false;

private:
    void TakeSiteLabelChoice(const IAnalysisPrefs &APrefs, const IAnalysisDataFacts &AFacts);
    void SetCodonPositionFlags(const IAnalysisPrefs &APrefs);

    std::unique_ptr<TGeneDupsInfo> FGeneDupsInfo;
    std::unique_ptr<TTreeList> FMyOriTreeList;
    std::unique_ptr<TProcessPack> FMyProcessPack;
    std::unique_ptr<TGroupInfo> FGroupInfo;
    std::unique_ptr<TCalibrations> FSessionCalibrations;
    std::unique_ptr<IAnalysisSummary> FAnalysisSummary;
};

// The record of a sequence-placement analysis: a query placed into a
// reference tree by its distances to the references.
class TSarvikAnalysisInfo : public TAnalysisInfo
{
public:
    // The last header line (">name") gives the name, the last other line the
    // sequence. Raises when the file cannot be read.
    void LoadQueryFromDataFile(const QString &AFileName);
    // Puts QueryDistances in row and column 0 of MyD, then moves the query to
    // the last taxon; the query's name goes last in MyTaxaNames.
    void AddQueryToDistanceMatrix();

    std::vector<double> QueryDistances;
};
