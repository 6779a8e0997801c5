#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <vector>

class TAllOtuInfo;
class TLongintList;
class TOtuInfo;
class TVS_DistDataExplorer;

// A distance or mean with no data behind it; any value at or below it is missing.
inline constexpr double MissingDistanceValue = -214748364.0;
inline bool IsMissingDistance(double AValue)
{
    return AValue <= MissingDistanceValue;
}

// How a distance export is laid out.
class TDistExportOptions
{
public:
    std::int32_t DecimalPlaces = 4;
    // 0 xlsx, 1 xls, 2 ods, 3 csv, 4 text, 5 native format, 6 FASTA, 8 any other name.
    std::uint8_t OutputFormat = 4;
    // The matrix explorer's fields: standard errors wanted (both flags).
    std::uint8_t UseStdErrors = 0;
    bool IsColumnFormat = false;
    bool IsLowerLeft = true;
    bool IsOppositeSides = true;
    std::int32_t ColumnsPerBlock = 0; // 0: every column in one block
    // 1: standard errors in the values' triangle, 0: in the other one.
    std::int32_t SameSide = 0;
    bool IsSingleValueColumn = false;
    // Off: negative values are written as missing ("?").
    bool ShowNegativeValues = true;
    QString FileName;
    QString Title;
    QString ValueColumnTitle;
    QString ErrorColumnTitle;
    bool StdErrorsWanted = false;
    std::int32_t NoOfRows = 0;

    bool IsSpreadsheetFormat() const { return OutputFormat <= 3; }
};

// Group averages of a distance data set, ready for a result window.
class TResultsWindowSetupOptions
{
public:
    std::int32_t NoOfGroups = 0;
    QStringList GroupNames;
    // Row g holds g + 1 values; entry [a][b] (a > b) is the mean between groups a and b.
    std::vector<std::vector<double>> BetweenGroupMeans;
    QString Caption;
    std::vector<double> WithinGroupMeans;
};

// The open distance data set: taxa whose rows hold the distances read from a file.
class TD_InputDistdata
{
public:
    // AViewState: the explorer state followed; nullptr uses the program-wide
    // one, or an own state while none exists.
    explicit TD_InputDistdata(TVS_DistDataExplorer *AViewState = nullptr);
    ~TD_InputDistdata();
    TD_InputDistdata(const TD_InputDistdata &) = delete;
    TD_InputDistdata &operator=(const TD_InputDistdata &) = delete;

    std::unique_ptr<TLongintList> DispTaxaList;
    std::int32_t NoOfTaxa = -1;
    // Owned here alone; every taxon's Data is a row of NoOfTaxa doubles indexed by taxon Id.
    std::unique_ptr<TAllOtuInfo> OtuInfos;
    double MaxDistance = 0;

    void Initialize();
    void UpdateDispTaxaList();
    TVS_DistDataExplorer &ViewState() const;

    QString GetDispTaxaName(int ARow) const;
    QString GetDispTaxaGroupName(int ARow) const;
    bool GetDispTaxaUsed(int ARow) const;
    // d(i, j) for taxon indices.
    double GetDistance(int i, int j) const;
    // For ACol < ARow the distance between the taxa shown there; otherwise the missing value.
    double GetDispDistance(int ARow, int ACol, bool &AMissing) const;
    void ComputeMaxDistance();
    // Mean of the non-negative distances between used taxa; the missing value when there is none.
    double GetOverallMean() const;
    // AMatrix: one row per used taxon (row i with at least i entries).
    void FillUsedDistMatrix(std::vector<std::vector<double>> *AMatrix,
                            const std::vector<TOtuInfo *> &AUsedTaxa) const;
    // AKind: gdWithinGroupMean, gdBetweenGroupMean or gdNetGroupMean.
    std::unique_ptr<TResultsWindowSetupOptions> ComputeGroupAverages(int AKind) const;
    // The export text; spreadsheet forms other than CSV are saved to the options' file.
    QStringList ExportDistances(const TDistExportOptions &AOptions) const;
    // Writes the distance data session; the previous file stays until the new one is complete.
    void SaveSession(const QString &AFileName, const QString &ADataTitle = QString(),
                     const QString &ADataDescription = QString()) const;

    // The layouts of a distance export for any names and lower-triangle values
    // (row r holding at least r values; single-value layout: at least one).
    static QStringList ExportDistanceTable(const TDistExportOptions &AOptions,
                                           const QStringList &ANames,
                                           const std::vector<std::vector<double>> &AValues,
                                           int ANoOfSelTaxa = -1);

private:
    TOtuInfo *DispOtu(int ARow) const;
    TVS_DistDataExplorer *FViewState;
    std::unique_ptr<TVS_DistDataExplorer> FOwnViewState;
};

// The open distance data set; nullptr while none is open.
extern TD_InputDistdata *D_InputDistData;
