#pragma once

#include "datamodel/AnalysisSettings.h"
#include "datamodel/DistPack.h"
#include "datamodel/TreePack.h"
#include "foundation/KeywordConsts.h"
#include "foundation/ProcessTypes.h"
#include "foundation/VexaConsts.h"

#include <QChar>
#include <QString>
#include <QStringList>
#include <map>
#include <memory>
#include <utility>
#include <vector>

class TProcessPack;

// What the preferences depend on beyond the data: the program's modes, the
// machine and the main window's run markers. The caller fills it before each
// showing.
struct TAnalysisPrefEnvironment
{
    bool Prototyper = false;
    bool Developer = false;
    int LogicalProcessors = 1;
    bool MultithreadedCalcIsRunning = false;
    int NumSingleThreadedMLAnalyses = 0;
    // The program's modes and this machine's processors; no run marker set.
    static TAnalysisPrefEnvironment Current();
};

// The option rows of the analysis-preferences dialog for one analysis kind,
// with the rows remembered across showings, the rules that keep dependent
// rows in line, and the answers the analysis record reads back. The dialog
// window only shows these rows and forwards the user's edits.
class TAnalysisPrefModel
{
public:
    using TRows = std::vector<std::unique_ptr<TAnalysisSetting>>;

    TAnalysisPrefModel();
    ~TAnalysisPrefModel();
    TAnalysisPrefModel(const TAnalysisPrefModel &) = delete;
    TAnalysisPrefModel &operator=(const TAnalysisPrefModel &) = delete;

    // ---- inputs ----
    TDistTreeDlgOption AnalysisKind = dtdoPairwiseDist;
    // The request (not owned); may be null.
    const TProcessPack *ProcessPack = nullptr;
    // The divergence-time wizard's tree file.
    QString UserTreeFileName;
    TAnalysisPrefEnvironment Environment;

    void SetIsNucleotide(bool AValue);
    void SetIsAmino(bool AValue);
    void SetContainsCodingNuc(bool AValue);
    void SetIsDistanceData(bool AValue);
    void SetHasGroups(bool AValue) { FHasGroups = AValue; }
    void SetHasSiteLabels(bool AValue);
    void AddSiteLabel(QChar ALabel);
    void SetTaxaNames(const QStringList &AList);
    bool IsNucleotide() const { return FIsNucleotide; }
    bool IsAmino() const { return FIsAmino; }
    bool ContainsCodingNuc() const { return FContainsCodingNuc; }
    bool IsDistanceData() const { return FIsDistanceData; }
    bool HasSequenceData() const { return FIsNucleotide || FIsAmino; }
    const QStringList &TaxaNames() const { return FTaxaNames; }

    // ---- one showing ----
    // Rebuilds every row for AnalysisKind and brings the dependent rows into
    // line with the current and remembered values.
    void Activate();
    // The user picks AValue for row AName. False, changing nothing, when the
    // row is missing, read-only or not applicable, or refuses the value (an
    // item not in its list, a number out of its range).
    bool ChangeRow(const QString &AName, const QString &AValue);
    // OK: the option packs are set up from the rows. An empty result accepts;
    // otherwise the text to show, and the dialog stays open.
    QString Accept();

    // ---- the in-grid panels ----
    // Codon positions 0..3 (first, second, third, non-coding). Refuses to
    // clear the last one with the message to show; empty when done.
    QString SetCodonPosition(int APosition, bool AChecked);
    bool CodonPosition(int APosition) const
    {
        return FCodonPositions[static_cast<std::size_t>(APosition)];
    }
    bool CodonPanelShown() const;
    const std::vector<std::pair<QChar, bool>> &SiteLabels() const { return FSiteLabels; }
    // Refuses to clear the last checked label with the message to show.
    QString SetSiteLabelChecked(QChar ALabel, bool AChecked);
    bool LabelsPanelShown() const;
    bool TimeLimitPanelShown() const;
    bool HasTimeLimit = false;
    QString MaxExecutionHours = QStringLiteral("-1");

    // ---- the data symbols (prototyper mode) ----
    QString MissingSymbol = QStringLiteral("?");
    QString IdenticalSymbol = QStringLiteral(".");
    QString GapSymbol = QStringLiteral("-");
    void RestoreDefaultSymbols();
    // The message for invalid symbols, each line ending in CR LF; empty when valid.
    QString ValidateSymbols(TSnTokenCode ADataType) const;

    // ---- the row store ----
    const TRows &Settings() const { return FSettings; }
    const TRows &RememberedSettings() const { return FRemembered; }
    TAnalysisSetting *FindSetting(const QString &AName) const;
    bool SettingExists(const QString &AName) const { return FindSetting(AName) != nullptr; }
    bool SettingValueIs(const QString &AName, const QString &AText) const;
    // Any kind when AType is stNone.
    TAnalysisSetting *FindRememberedSetting(const QString &AName,
                                            TSettingType AType = stNone) const;
    QString RememberedValue(const QString &AName) const;
    void ForgetRememberedSetting(const QString &AName);
    void RememberAllSettings();
    // One "name=display value" line per row, in grid order.
    QStringList StoreSettingsToOptions() const;
    const TDistPack &DistPack() const { return FDistPack; }
    const TTreePack &TreePack() const { return FTreePack; }

    // ---- what the analysis record reads ----
    static QString AnalysisTitle(TDistTreeDlgOption AKind);
    static int HelpContext(TDistTreeDlgOption AKind);
    static int IndentLevelOf(const QString &AName);
    bool GetLabelledSitesOnly() const;
    bool GetUnlabelledSitesOnly() const;
    bool IsSiteLabelChecked(QChar ALabel) const;
    int GetBootReps() const;
    bool IsCompleteDeletion() const;
    bool IsPartialDeletion() const;
    bool IsPairwiseDeletion() const;
    int GetSiteCoverage() const;
    int GetCodonPositions() const;
    bool GetMergeRates() const { return false; }
    double GetBLensFilter() const;
    bool HasRecodeBases() const { return false; }
    QString GetRecodeScheme() const { return QString(); }
    void GetTaxaTriplet(int &A, int &B, int &AOutgroup) const;
    int GetNumThreads() const;
    int GetMLInitialTreeMethod() const;
    TClockLevel GetClockLevel() const;
    double GetMaxRateRatio() const;
    QStringList GetAnalysisPrefsChosen() const;

    // ---- the analysis-options file ----
    // The whole file for the current rows, data settings and request.
    QStringList BuildAnalysisOptionsText(TSnTokenCode ADataType, bool AContainsCodingNuc) const;
    // Takes the choices of a file read back for the current rows, as if the
    // user had picked each. A file of another analysis raises EVexaError and
    // changes nothing; the names of the values that could not be taken (rows
    // this showing does not have or cannot take) are returned.
    QStringList ApplyAnalysisOptions(const class TAnalysisOptionsFile &AFile);

private:
    // row store
    TAnalysisSetting *AddSetting(std::unique_ptr<TAnalysisSetting> ARow);
    TAnalysisSetting *AddStringSetting(const QString &AName, const QString &AValue,
                                       bool AReadOnly = true, bool AApplicable = true);
    TAnalysisSetting *AddHeader(const QString &AName);
    TAnalysisSetting *AddIntegerSetting(const QString &AName, bool AReadOnly = false,
                                        bool AApplicable = true);
    TAnalysisSetting *AddFloatSetting(const QString &AName, bool AReadOnly = false,
                                      bool AApplicable = true);
    TAnalysisSetting *AddPickListSetting(const QString &AName, const QString &APickList);
    void SetSettingValue(const QString &AName, const QString &AValue);
    void ReplacePickList(const QString &AName, const QString &APickList);
    void ReplaceWithString(const QString &AName, const QString &AValue);
    void RememberSetting(const TAnalysisSetting &ARow);
    // Makes the remembered rows those of AnalysisKind's family, with the
    // model rows of the kind of data now open.
    void TakeRememberedRowsOfKind();
    int DataKindOfChoices() const;
    void Restore(const QString &AName);
    void SetFlags(const QString &AName, bool AReadOnly, bool AApplicable);
    QString Value(const QString &AName) const;
    int FindIndex(const QString &AName) const;

    // builders
    void AddAnalysisRow();
    void AddScopeRows();
    void AddUserTreeRows();
    void AddStatisticalRows();
    void AddVarianceRows();
    void AddSubstitutionRows();
    void AddSubstitutionTypeByData();
    void AddGeneticCodeRow();
    void AddModelMethodRow();
    void AddDataSubsetRows();
    void AddTreeInferenceRows();
    void AddSystemResourceRows();
    void AddRelTimeRows();

    // update passes and rules
    void UpdateTreeToUseRows();
    void UpdateTaxaTriplet();
    void UpdateTestOfPhylogeny();
    void UpdateDataSubset();
    void UpdateCoverage();
    void UpdateLabels();
    void UpdateTreeInference();
    void UpdateInitialTreeFile();
    void UpdateClock();
    void UpdateNumberOfThreads();
    void UpdateDependentSettings(const QString &AName);
    void UpdateGeneticCode();
    void UpdateModel(const QString &AName);
    void UpdateRates();
    void UpdateGammaRows();
    void UpdateBootRepsForTests();
    void UpdateVarianceRows();
    void SetupPacks();
    QString CodonPositionsText() const;

    bool FIsNucleotide = false;
    bool FIsAmino = false;
    bool FContainsCodingNuc = false;
    bool FIsDistanceData = false;
    bool FHasGroups = false;
    bool FHasSiteLabels = false;
    bool FInTreeToUse = false;
    std::vector<std::pair<QChar, bool>> FSiteLabels;
    QStringList FTaxaNames;
    // The taxa chosen at the last showing, before this one's rows replaced them.
    QStringList FRememberedTriplet;
    std::array<bool, 4> FCodonPositions{true, true, true, true};
    TRows FSettings;
    // The remembered rows of the family now shown, and those of the families
    // shown before: one family's choices never start or erase another's.
    TRows FRemembered;
    std::map<int, TRows> FRememberedOfFamilies;
    // The tree file chosen last, by an analysis of any family: an ancestral
    // or clock analysis by parsimony offers the tree its likelihood run used.
    QString FLastUserTreeFile;
    int FRememberedFamily = -1;
    // The model rows by family and kind of data, put away while another is shown.
    std::map<std::pair<int, int>, TRows> FModelRowsOfData;
    int FRememberedData = -1;
    TDistPack FDistPack;
    TTreePack FTreePack;
};
