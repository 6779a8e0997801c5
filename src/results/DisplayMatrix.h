#pragma once

#include "datamodel/DistPack.h"
#include "foundation/VexaMatrix.h"
#include "results/CaptionSource.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <vector>

class TAnalysisInfo;
class TDistExportOptions;
class TLegendGenerator;

// A distance or mean that was not computed: any value at or below it.
inline constexpr double DisplayMatrixInvalidValue = -214748364.0;

// The view settings of one matrix explorer window.
class TVS_DisplayMatrix
{
public:
    static constexpr int MaxPrecision = 10;

    TVS_DisplayMatrix();

    std::int32_t FPrecision = 5;
    bool FResizingNameColumn = false;
    std::int32_t FNameColumnWidth = 4;
    bool FActivated = false;
    // The two status-bar texts.
    QStringList FStatusLines;

    void DecPrecision();
    void IncPrecision();
};

// The table behind a matrix explorer window: pairwise values between taxa,
// values between groups, or one value per row, each optionally with a second
// value (standard error or test statistic). Answers every question about the
// content of a cell in display order, computes group means and the overall
// average, lists invalid pairs and writes the exports.
//
// How a caller fills one (the distance and test launchers, the explorer
// itself for group means):
//   auto data = std::make_unique<TD_DisplayMatrix>();
//   data->FDistType = gdPairwise;  data->FValueCaption = "p-dist"; ...
//   data->FDistMatrix = std::move(lowerTriangle);   // row i holds >= i values
//   data->FStdErrMatrix = std::move(errors);         // optional, same shape
//   data->SetNoOfTaxa(n);  data->SetTaxonName(i, name); data->SetGroupName(i, group);
//   data->SetAnalysisOptions(progress->AnalysisOptions());
//   data->LegendGenerator()->LoadTemplate("Distance_Matrix.htm");   // the caption,
//   data->LegendGenerator()->BindData(record); ...                  // bound by the caller
//   data->Initialize();
// and hands it to TDisplayMatrixDlg (src/results/ui), which owns it from then on.
// Variances become standard errors first (VarianceMatrixToSE). Group kinds
// (gdBetweenGroupMean ...) use SetNoOfGroups/SetGroupName for their rows; the
// mean kinds fill FMeans (and FMeanStdErrs) instead of the matrices. A value
// at or below DisplayMatrixInvalidValue is a failed pair, shown as "n/c".
// Main thread only.
class TD_DisplayMatrix : public ICaptionSource
{
public:
    TD_DisplayMatrix();
    ~TD_DisplayMatrix() override;
    TD_DisplayMatrix(const TD_DisplayMatrix &) = delete;
    TD_DisplayMatrix &operator=(const TD_DisplayMatrix &) = delete;

    // ---- Filled by the creator before Initialize -------------------------
    bool FNegativeAllowed = false;
    // gdPairwise, gdOverallMean, gdWithinGroupMean, gdBetweenGroupMean or gdNetGroupMean.
    TDistType FDistType = gdNone;
    QString FValueCaption;  // the method's acronym, or "Prob" for selection tests
    QString FStdErrCaption; // "S.E." or "Stat"
    QString FMethodName;
    QString FDataTitle;
    bool FIsTest = false;
    // The mean kinds: one value per data row; the standard errors may be empty.
    std::vector<double> FMeans;
    std::vector<double> FMeanStdErrs;
    // The matrix kinds: lower triangles, row i holding columns 0..i-1 (at
    // least). FStdErrMatrix empty when there are no second values.
    TDoubleMatrix FDistMatrix;
    TDoubleMatrix FStdErrMatrix;
    // The record the values came from; observed, never used here.
    TAnalysisInfo *FAnalysisInfo = nullptr;

    void SetVisualSettings(TVS_DisplayMatrix *ASettings) { FVisualSettings = ASettings; }
    TVS_DisplayMatrix *VisualSettings() const { return FVisualSettings; }
    // The run's option lines; "[fsBold]" marks a heading line.
    void SetAnalysisOptions(const QStringList &ALines);
    // ALine without its first heading marker, wherever the marker stands.
    static QString WithoutBoldMarker(const QString &ALine);
    // gdPairwise only: n taxa with empty names and groups.
    void SetNoOfTaxa(int ANoOfTaxa);
    void SetTaxonName(int AIndex, const QString &AName);
    // Every kind but gdPairwise: n rows with empty names.
    void SetNoOfGroups(int ANoOfGroups);
    // gdPairwise: the group of taxon AIndex; the other kinds: the name of row AIndex.
    void SetGroupName(int AIndex, const QString &AName);
    // Sizes the display order, the shape and the extremes. Raises EVexaError
    // (code 4523) for a kind it cannot show or values that do not fit the shape.
    void Initialize();

    // ---- Queries (cells 1-based display positions, names 0-based rows) ----
    struct TCell
    {
        double Value = DisplayMatrixInvalidValue;
        bool Invalid = false;
        bool IsStdErr = false;
    };
    TCell GetValue(int ARow, int ACol) const;
    void GetValue(int ARow, int ACol, double &AValue, bool &AInvalid, bool &AIsStdErr) const;
    QString GetRowName(int ARow) const;
    QString GetGroupOfRow(int ARow) const;
    QString GetTaxonName(int AIndex) const;
    QString GetGroupName(int AIndex) const;
    QString GetColumnCaption(int ACol) const;
    bool HasInvalidData() const;
    bool isDataLowerLeft() const { return FIsDataLowerLeft; }
    void SetIsDataLowerLeft(bool AValue) { FIsDataLowerLeft = AValue; }

    int NoOfRows() const { return FNoOfRows; }
    int NoOfCols() const { return FNoOfCols; }
    int NoOfTaxa() const { return FNoOfTaxa; }
    int NoOfGroups() const { return FNoOfGroups; }
    bool NoStdErr() const { return FNoStdErr; }
    double MaxValue() const { return FMaxValue; }
    double MinValue() const { return FMinValue; }
    bool IsMatrixKind() const;
    bool IsMeanKind() const;
    // Whether any row has a non-empty group name (gdPairwise).
    bool HasGroups() const;
    const QStringList &AnalysisOptions() const { return FAnalysisOptions; }
    QStringList &AnalysisOptions() { return FAnalysisOptions; }
    // None in windows of group means.
    TLegendGenerator *LegendGenerator() const { return FLegendGenerator.get(); }
    void DropLegendGenerator();
    const std::vector<std::int32_t> &Order() const { return FOrder; }

    // ---- Display order ---------------------------------------------------
    // 1-based display rows; the row taken out at AFrom is put back at ATo.
    void MoveRow(int AFrom, int ATo);
    void SortOriginal();
    // By taxon name, ignoring case; equal names keep their data order.
    void SortByName();
    // By group name, ignoring case; taxa keep their order within a group.
    void SortByGroupName();

    // ---- Computations ----------------------------------------------------
    // The mean of the valid lower-left values; the invalid value when there is none.
    double OverallAverage() const;
    struct TGroupMeans
    {
        QStringList GroupNames;     // in order of first appearance
        std::vector<double> Within; // gdWithinGroupMean
        TDoubleMatrix Matrix;       // gdBetweenGroupMean, gdNetGroupMean: lower triangle
    };
    // AKind gdWithinGroupMean, gdBetweenGroupMean or gdNetGroupMean, from a pairwise matrix.
    TGroupMeans ComputeGroupMeans(TDistType AKind) const;
    // A new data object of group means, ready to show (no caption generator).
    std::unique_ptr<TD_DisplayMatrix> NewGroupMeansMatrix(TDistType AKind) const;
    // Lists invalid pairs in portions: call with AStartRow 1 and an empty
    // ACounts; AMore tells whether more remain.
    void CollectInvalidPairs(bool &AMore, int &AStartRow, std::vector<int> &ACounts,
                             QStringList &AList) const;
    void AddInvalidPairCounts(const std::vector<int> &ACounts, QStringList &AList) const;

    // ---- Export ----------------------------------------------------------
    // Writes the table in display order. Text, native and CSV kinds return
    // their lines; workbooks are saved to the options' file name (raising
    // EVexaError, the old file kept, when it cannot be written) and give nothing.
    QStringList ExportData(const TDistExportOptions &AOptions) const;
    QStringList WriteColumnExport(const TDistExportOptions &AOptions, const TDoubleMatrix &AValues,
                                  const TDoubleMatrix &AErrors, const QStringList &ANames) const;
    QStringList WriteMatrixExport(const TDistExportOptions &AOptions, const TDoubleMatrix &AValues,
                                  const TDoubleMatrix &AErrors, const QStringList &ANames) const;
    static int LongestRowName(const QStringList &ANames);

    // ---- Caption source ----------------------------------------------------
    QString CaptionClassName() const override { return QStringLiteral("TD_DisplayMatrix"); }
    std::optional<QVariant> CaptionProperty(const QString &AName) const override;

private:
    int DataRowCount() const;
    // Orders the display rows by the keys of their data rows, ignoring case; stable.
    void SortByKeys(const QStringList &AKeys);
    double StoredMatrixValue(const TDoubleMatrix &AMatrix, int A, int B) const;
    // The shown value of the pair at 0-based display positions (ARow > ACol).
    TCell LowerLeftCell(int ARow, int ACol) const;
    void CheckShape() const;
    void SetCaptionVariables(const TDistExportOptions &AOptions) const;
    QStringList CaptionText() const;

    std::unique_ptr<TLegendGenerator> FLegendGenerator;
    std::vector<std::int32_t> FOrder;
    QStringList FAnalysisOptions;
    QStringList FGroupNames;
    QStringList FTaxonNames;
    std::int32_t FNoOfRows = 0;
    std::int32_t FNoOfCols = 0;
    std::int32_t FNoOfGroups = 0;
    std::int32_t FNoOfTaxa = 0;
    bool FNoStdErr = true;
    bool FIsDataLowerLeft = true;
    double FMaxValue = 0;
    double FMinValue = 2147483647.0;
    TVS_DisplayMatrix *FVisualSettings = nullptr;
};
