#pragma once

#include "datamodel/DistPack.h"
#include "foundation/ProcessTypes.h"
#include "foundation/VexaMatrix.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <atomic>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

// What the distance-analysis launcher makes of an engine's output before
// the matrix explorer shows it: the kind of the call, the probabilities of
// the selection tests, standard errors, row names and window titles.

// The kind of a call: a selection test becomes the scope chosen in the
// options (pairwise, overall mean, within groups); every other operation is
// its own kind. AIsSelectionTest tells which.
TDistTreeDlgOption DistanceCallKind(TDistTreeDlgOption AOperation, const TDistPack &APack,
                                    bool &AIsSelectionTest);

// A value at or below this marks a pair or mean without a computable value.
inline constexpr double InvalidDistanceMark = -214748364.0;
inline bool IsInvalidDistance(double AValue)
{
    return AValue <= InvalidDistanceMark;
}

// The "Test Randomness" model: every computable cell d of the lower triangle
// (diagonal left out) with variance V becomes its one-tailed probability of
// t = d / sqrt(V) (1 when t <= 0), and V becomes |t|. A zero variance raises
// "MyV variable is somehow zero".
void ApplyTestRandomness(TDoubleMatrix &D, TDoubleMatrix &V);

// The codon-based Z-test of one value X with variance AVar under the
// hypothesis (gdNeutralEvolTest two-tailed, gdPosSelTest and gdPurifySelTest
// one-tailed); returns the probability and leaves the statistic in AVar. An
// invalid X stays as it is in both; X = 0 gives probability 1 and statistic 0.
double SelectionZTestProbability(double X, double &AVar, TDistType AHypothesis);
// The same for every cell of the lower triangle (diagonal left out) of a
// pairwise matrix and for every value of an array.
void ApplySelectionZTest(TDoubleMatrix &D, TDoubleMatrix &V, TDistType AHypothesis);
void ApplySelectionZTest(std::vector<double> &AValues, std::vector<double> &AVars,
                         TDistType AHypothesis);

// Square roots of the positive variances of a lower triangle, the diagonal
// cells set to -1.
void LowerVariancesToStdErrors(TDoubleMatrix &V);

// Row g is named after the group of the first taxon (in taxon order) whose
// group index is g; a group without members gets an empty name.
QStringList GroupRowNames(int ANoOfGps, const std::vector<int> &AGroupIndices,
                          const QStringList &ATaxonGroupNames);

// The window title after the caption prefix: ": Pairwise Distances",
// ": Z-Test of Positive Selection" and the like.
QString DistanceCallTitle(TDistTreeDlgOption AKind, bool AIsSelectionTest, const TDistPack &APack);
// The caption template of the call.
QString DistanceCallTemplate(bool AIsSelectionTest, const TDistPack &APack);
// The overall mean and the four diversity kinds show one value.
bool IsSingleValueKind(TDistTreeDlgOption AKind);
bool IsDiversityKind(TDistTreeDlgOption AKind);
bool IsGroupKind(TDistTreeDlgOption AKind);

class IDistProgress;
class TRuntimeProgress;

// The progress window as a distance engine reports to it (status rows and
// the gauge; true once Stop was pressed).
class TDistRunProgress
{
public:
    explicit TDistRunProgress(TRuntimeProgress &AProgress);
    ~TDistRunProgress();
    TDistRunProgress(const TDistRunProgress &) = delete;
    TDistRunProgress &operator=(const TDistRunProgress &) = delete;
    IDistProgress *Reporter() const;
    const std::atomic<bool> *StopFlag() const;

private:
    struct TImpl;
    std::unique_ptr<TImpl> FImpl;
};

// What one distance-analysis call shows in the matrix explorer.
struct TDistanceCallResult
{
    TDistTreeDlgOption Kind = dtdoPairwiseDist;
    bool IsSelectionTest = false;
    // The explorer's kind: the options' computation type; gdOverallMean for
    // the four diversity kinds.
    TDistType DisplayKind = gdPairwise;
    QString ValueCaption, StdErrCaption;
    bool NoStdErr = true;
    bool NegativeAllowed = false;
    bool IsTest = false;
    QString MethodName;
    QString TemplateName;
    QString Title; // after the caption prefix
    // Option rows to add to the run's list (name, value).
    std::vector<std::pair<QString, QString>> OptionRows;
    // Pairwise, between-group and net between-group kinds: lower triangles
    // (standard errors or test statistics in Errors, empty without).
    TDoubleMatrix Values, Errors;
    // Within-group kinds: one value per group; overall and diversity: one value.
    std::vector<double> Means, MeanErrors;
    // Pairwise: the taxon names and their groups (empty without groups);
    // the other kinds: the row names.
    QStringList TaxonNames, TaxonGroups, RowNames;
    // Only CSV, workbook and text exports (bits 2, 4, 8) for single values, else all (0).
    int ExportFormats = 0;
};

// The sequences and taxa of one call, as the data preparation gives them.
struct TDistanceCallInput
{
    const std::vector<std::vector<std::uint8_t>> *Sequences = nullptr; // one code row per taxon
    int NoOfSites = 0;
    QStringList TaxonNames;
    QStringList TaxonGroupNames; // per taxon, empty when none
    int NoOfGps = 0;
    std::vector<int> GroupIndices; // per taxon
    QString CodeTable;             // 64 letters, for synonymous/nonsynonymous distances
};

// Runs the engine of APack for the call of AKind and turns its output into
// what the explorer shows: probabilities and statistics of the selection
// tests, standard errors, names, captions and titles. Engine failures and a
// stop arrive as exceptions (a stop as EVexaStopped).
TDistanceCallResult ComputeDistanceCall(TDistTreeDlgOption AKind, bool AIsSelectionTest,
                                        const TDistPack &APack, const TDistanceCallInput &AInput,
                                        IDistProgress *AProgress, const std::atomic<bool> *AStop);

// The codes of prepared sequence rows, the first ANoOfSites of each.
std::vector<std::vector<std::uint8_t>> CodeRows(const std::vector<QByteArray> &ARows,
                                                int ANoOfSites);

class TSeqDistBase;
// The engine of the options' kind: nucleotide, synonymous/nonsynonymous
// (with the 64-letter ACodeTable) or amino acid; raises for any other.
std::unique_ptr<TSeqDistBase> NewDistanceEngine(const TDistPack &APack, const QString &ACodeTable);

class TAnalysisInfo;
class TD_DisplayMatrix;

// The matrix explorer as the distance and test launchers open it. The
// window layer registers it at start-up.
class IDistanceMatrixWindows
{
public:
    virtual ~IDistanceMatrixWindows() = default;
    // Shows AData (initialised, its caption bound) in a new explorer window
    // titled ACaption; AExportFormats limits its exports (0: all of them).
    virtual void ShowDistanceMatrix(std::unique_ptr<TD_DisplayMatrix> AData, int AExportFormats,
                                    const QString &ACaption) = 0;
};
// Installs AWindows (not owned) and returns the previous ones.
IDistanceMatrixWindows *SetDistanceMatrixWindows(IDistanceMatrixWindows *AWindows);
// Shows AData in the installed explorer; raises when none is installed.
void ShowInMatrixExplorer(std::unique_ptr<TD_DisplayMatrix> AData, int AExportFormats,
                          const QString &ACaption);

// The explorer's data object of a call: values and second values, names,
// captions, the run's option lines, and the caption template with the
// distance options, the data object and the record bound to it.
std::unique_ptr<TD_DisplayMatrix>
DisplayMatrixOf(TDistanceCallResult &&AResult, const TDistPack &APack, const TAnalysisInfo &AInfo,
                const QStringList &AOptionLines, const QString &ADataTitle);

// The text of check 4511 of the distance analyses.
QString NoCommonSitesWereFoundText();

// ProcessDistanceCommands (AnalysisLaunchers.h) computes the pairwise
// distances, the means and diversities, and the codon-based selection tests
// of the open sequence data in the main thread and shows them in the matrix
// explorer. Every failure is reported there.
