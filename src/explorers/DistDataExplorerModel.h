#pragma once

#include <QString>
#include <QStringList>
#include <memory>

class TD_DisplayMatrix;
class TD_InputDistdata;
class TDistExportOptions;
class TVS_DistDataExplorer;

// What the distance data explorer shows and does, free of widgets: the cell
// and name texts of the grid in display order, the used-taxa check marks, the
// sorts and moves of the taxa, the decimals, the averages and the exports.
// Display rows and columns count from 0 here (the grid adds its fixed row and
// column). The window draws what this says and sends the user's actions here.
class TDistDataExplorerModel
{
public:
    static constexpr int MaxPrecision = 10;
    static constexpr int DefaultPrecision = 4;

    TDistDataExplorerModel(TD_InputDistdata &AData, TVS_DistDataExplorer &AState);

    TD_InputDistdata &Data() const { return FData; }
    TVS_DistDataExplorer &State() const { return FState; }

    int RowCount() const;
    // The text of a data cell: blank on and above the diagonal, "n/c" for a
    // missing distance, else the value with Precision decimals and a blank.
    QString CellText(int ARow, int ACol) const;
    bool IsMissing(int ARow, int ACol) const;
    // Both taxa of the cell are used (black text); grey otherwise.
    bool BothUsed(int ARow, int ACol) const;
    // "3. name {group}" with group names on, the name alone without.
    QString NameText(int ARow) const;
    bool IsUsed(int ARow) const;
    // The two taxa of a data cell, "a-b" for the status bar.
    QString PairText(int ARow, int ACol) const;

    bool ShowGroupNames() const;
    void SetShowGroupNames(bool AShow);
    bool ShowOnlySelected() const;
    void SetShowOnlySelected(bool AShow);

    int Precision() const;
    void SetPrecision(int APrecision);
    // False at the limits, where nothing changes.
    bool IncPrecision();
    bool DecPrecision();

    // A check-mark click. Refuses with AMessage when it would leave fewer than
    // two used taxa; otherwise flips the taxon and applies the change.
    bool ToggleUsed(int ARow, QString &AMessage);
    // 0 input order, 1 by name, 2 by group name (ungrouped last).
    void Sort(int AHow);
    // A row dragged from AFrom to ATo moves its taxon record there.
    void MoveRow(int AFrom, int ATo);
    // After the taxa changed elsewhere (the taxa record's dirty flag set):
    // recomputes the display list. False, doing nothing, while the flag is clear.
    bool ApplyDataInfoChanges();

    bool DataSubsetChanged = false;
    bool ViewChanged = false;

    // "The overall average is ..." for the information box.
    QString OverallMeanText() const;
    // The group averages of AKind (gdWithinGroupMean, gdBetweenGroupMean,
    // gdNetGroupMean) as a matrix explorer table; raises the data set's errors.
    std::unique_ptr<TD_DisplayMatrix> NewGroupAveragesMatrix(int AKind) const;
    static QString AveragesCaption(int AKind);
    // The used taxa, in list order, as a pairwise table that the matrix
    // explorer's writers export (text, CSV, native format and workbooks).
    std::unique_ptr<TD_DisplayMatrix> NewExportMatrix() const;
    // The options of an export from the options page's reply (format,
    // matrix or pairs, layout, error side, -, error request, decimals).
    std::unique_ptr<TDistExportOptions> ExportOptionsFromReply(const QStringList &AReply) const;

private:
    int TaxonIndex(int ARow) const;
    void RefreshDisplayList();

    TD_InputDistdata &FData;
    TVS_DistDataExplorer &FState;
};
