/*
 * Supplies the texts and states of a distance grid in display order and carries out the user's
 * actions on the taxa. A display row becomes a taxon record's index through DispTaxaList, which is
 * rebuilt after a check, sort or move. ViewChanged and DataSubsetChanged are only ever raised
 * here, so whoever reads them has to reset them. The data and the view state are held by reference
 * and must outlive the model, while the matrices and export options it makes belong to the caller.
 */
#include "explorers/DistDataExplorerModel.h"

#include "datamodel/DistDataExplorerState.h"
#include "datamodel/DistPack.h"
#include "datamodel/InputDistData.h"
#include "datamodel/OtuInfo.h"
#include "foundation/VexaFormat.h"
#include "foundation/VexaVersion.h"
#include "results/DisplayMatrix.h"
#include "results/DisplayMatrixExport.h"

#include <algorithm>

TDistDataExplorerModel::TDistDataExplorerModel(TD_InputDistdata &AData,
                                               TVS_DistDataExplorer &AState)
    : FData(AData), FState(AState)
{
    // A display list that already exists is kept as it is; it is built here only when there is
    // none.
    if (!FData.DispTaxaList)
        FData.UpdateDispTaxaList();
}

int TDistDataExplorerModel::RowCount() const
{
    return FData.DispTaxaList ? FData.DispTaxaList->Count() : 0;
}

// Gives the record index behind a display row, or -1 for a row outside the list, which callers use
// to ignore the action.
int TDistDataExplorerModel::TaxonIndex(int ARow) const
{
    if (ARow < 0 || ARow >= RowCount())
        return -1;
    return FData.DispTaxaList->Items(ARow);
}

QString TDistDataExplorerModel::CellText(int ARow, int ACol) const
{
    if (ARow <= ACol)
        return QString();
    // Starts as missing, so a distance counts as present only when GetDispDistance says so.
    bool missing = true;
    const double d = FData.GetDispDistance(ARow, ACol, missing);
    if (missing)
        return QStringLiteral("n/c");
    const int p = Precision();
    if (p == 0)
        return QString::number(RoundHalfToEven(d)) + QLatin1Char(' ');
    return FloatToStrFixed(d, 15, p) + QLatin1Char(' ');
}

bool TDistDataExplorerModel::IsMissing(int ARow, int ACol) const
{
    // Cells on or above the diagonal are not looked up and do not count as missing; CellText
    // leaves them blank.
    bool missing = true;
    if (ARow > ACol)
        (void)FData.GetDispDistance(ARow, ACol, missing);
    return ARow > ACol && missing;
}

bool TDistDataExplorerModel::BothUsed(int ARow, int ACol) const
{
    return FData.GetDispTaxaUsed(ARow) && FData.GetDispTaxaUsed(ACol);
}

QString TDistDataExplorerModel::NameText(int ARow) const
{
    const QString name = FData.GetDispTaxaName(ARow);
    if (!ShowGroupNames())
        return name;
    QString text = QString::number(ARow + 1) + QStringLiteral(". ") + name;
    const QString group = FData.GetDispTaxaGroupName(ARow);
    if (!group.isEmpty())
        text += QStringLiteral(" {") + group + QLatin1Char('}');
    return text;
}

bool TDistDataExplorerModel::IsUsed(int ARow) const
{
    return FData.GetDispTaxaUsed(ARow);
}

QString TDistDataExplorerModel::PairText(int ARow, int ACol) const
{
    return FData.GetDispTaxaName(ARow) + QLatin1Char('-') + FData.GetDispTaxaName(ACol);
}

bool TDistDataExplorerModel::ShowGroupNames() const
{
    return FState.DispGroupNames;
}

void TDistDataExplorerModel::SetShowGroupNames(bool AShow)
{
    FState.DispGroupNames = AShow;
    ViewChanged = true;
}

bool TDistDataExplorerModel::ShowOnlySelected() const
{
    return FState.ShowOnlySelected;
}

void TDistDataExplorerModel::SetShowOnlySelected(bool AShow)
{
    FState.ShowOnlySelected = AShow;
    RefreshDisplayList();
    ViewChanged = true;
}

int TDistDataExplorerModel::Precision() const
{
    // A negative stored value means that none has been chosen. From there the first IncPrecision
    // goes from the default 4 to 5 and stores it.
    return FState.Precision < 0 ? DefaultPrecision : FState.Precision;
}

void TDistDataExplorerModel::SetPrecision(int APrecision)
{
    // Values outside 0 to 10 are pulled to the nearest limit, so -1 stores 0 and not the default.
    // ViewChanged is not raised here; IncPrecision and DecPrecision do that themselves.
    FState.Precision = std::clamp(APrecision, 0, MaxPrecision);
}

bool TDistDataExplorerModel::IncPrecision()
{
    if (Precision() >= MaxPrecision)
        return false;
    SetPrecision(Precision() + 1);
    ViewChanged = true;
    return true;
}

bool TDistDataExplorerModel::DecPrecision()
{
    if (Precision() <= 0)
        return false;
    SetPrecision(Precision() - 1);
    ViewChanged = true;
    return true;
}

// AMessage is filled only when the two-taxa rule refuses the click. A row outside the list also
// returns false but leaves AMessage alone.
bool TDistDataExplorerModel::ToggleUsed(int ARow, QString &AMessage)
{
    const int index = TaxonIndex(ARow);
    TAllOtuInfo &taxa = *FData.OtuInfos;
    if (index < 0)
        return false;
    TOtuInfo *otu = taxa.Otu(index);
    // Only unchecking can be refused: with two taxa in use neither can be switched off, while a
    // third can still be switched on.
    if (otu->IsUsed && taxa.GetNoOfSelOtus() <= 2) {
        AMessage = QStringLiteral("Sorry, at least two taxa must be selected at all times.");
        return false;
    }
    otu->IsUsed = !otu->IsUsed;
    // ApplyDataInfoChanges does nothing unless the flag is set, so it is raised for the call and
    // cleared once the change has been applied.
    taxa.IsDirty = true;
    ApplyDataInfoChanges();
    taxa.IsDirty = false;
    return true;
}

void TDistDataExplorerModel::Sort(int AHow)
{
    // The taxon records themselves are reordered, not just the display, so the list of record
    // indexes has to be rebuilt afterwards.
    TAllOtuInfo &taxa = *FData.OtuInfos;
    if (AHow == 0)
        taxa.SortById();
    else if (AHow == 1)
        taxa.SortByNameAsc();
    else
        taxa.SortByGroupNameAsc();
    RefreshDisplayList();
    ViewChanged = true;
}

void TDistDataExplorerModel::MoveRow(int AFrom, int ATo)
{
    // Both rows are turned into record indexes before the move. If the display list holds records
    // 0, 2 and 5, dragging row 0 to row 2 moves record 0 to position 5, past the records not
    // displayed.
    const int from = TaxonIndex(AFrom), to = TaxonIndex(ATo);
    if (from < 0 || to < 0 || from == to)
        return;
    FData.OtuInfos->Move(from, to);
    RefreshDisplayList();
    ViewChanged = true;
}

bool TDistDataExplorerModel::ApplyDataInfoChanges()
{
    if (!FData.OtuInfos || !FData.OtuInfos->IsDirty)
        return false;
    // The dirty flag is left set; clearing it is up to the caller, as ToggleUsed does.
    DataSubsetChanged = true;
    ViewChanged = true;
    RefreshDisplayList();
    return true;
}

void TDistDataExplorerModel::RefreshDisplayList()
{
    FData.UpdateDispTaxaList();
    // The count in the view state is refreshed with the list, so the two stay in step after each
    // change made through here.
    FState.NoOfSelTaxa = FData.OtuInfos->GetNoOfSelOtus();
}

QString TDistDataExplorerModel::OverallMeanText() const
{
    const double mean = FData.GetOverallMean();
    const int p = Precision();
    const QString value =
        IsMissingDistance(mean) ? QStringLiteral("n/c") : FloatToStrFixed(mean, p + 4, p);
    return QStringLiteral("The overall average is ") + value;
}

QString TDistDataExplorerModel::AveragesCaption(int AKind)
{
    // A kind other than the within and between means gets the net caption; no check is made here.
    const QString title =
        AKind == gdWithinGroupMean    ? QStringLiteral(": Avg. distance within groups")
        : AKind == gdBetweenGroupMean ? QStringLiteral(": Avg. distance between groups")
                                      : QStringLiteral(": Avg. net distance between groups");
    return WindowCaptionPrefix() + title;
}

std::unique_ptr<TD_DisplayMatrix> TDistDataExplorerModel::NewGroupAveragesMatrix(int AKind) const
{
    // Other kinds give null, which also keeps the cast to TDistType below to the three known
    // values.
    if (AKind != gdWithinGroupMean && AKind != gdBetweenGroupMean && AKind != gdNetGroupMean)
        return nullptr;
    const std::unique_ptr<TResultsWindowSetupOptions> means = FData.ComputeGroupAverages(AKind);
    auto matrix = std::make_unique<TD_DisplayMatrix>();
    matrix->DropLegendGenerator();
    matrix->FDataTitle = QStringLiteral("Input data was averaged");
    matrix->FValueCaption = QStringLiteral("Avg.");
    matrix->FMethodName = QStringLiteral("Average distances from Input distance data");
    matrix->FDistType = TDistType(AKind);
    // Net means may fall below zero where groups overlap.
    matrix->FNegativeAllowed = AKind == gdNetGroupMean;
    matrix->SetNoOfGroups(means->NoOfGroups);
    for (int g = 0; g < means->NoOfGroups; ++g)
        matrix->SetGroupName(g, means->GroupNames.value(g));
    if (AKind == gdWithinGroupMean) {
        // Within-group means are one value per group, so they go into the plain list and the
        // distance matrix is not filled.
        matrix->FMeans = means->WithinGroupMeans;
    } else {
        // Between and net means both arrive in this field. After the resize, row 2 has three
        // slots: groups 0 and 1, and its own diagonal.
        matrix->FDistMatrix = means->BetweenGroupMeans;
        // Every row keeps its diagonal slot, which the table never shows.
        for (std::size_t g = 0; g < matrix->FDistMatrix.size(); ++g)
            matrix->FDistMatrix[g].resize(g + 1, MissingDistanceValue);
    }
    matrix->Initialize();
    return matrix;
}

// Goes through the taxon records and their used flags instead of the display list, so rows shown
// but not used are left out.
std::unique_ptr<TD_DisplayMatrix> TDistDataExplorerModel::NewExportMatrix() const
{
    std::vector<TOtuInfo *> used;
    const TAllOtuInfo &taxa = *FData.OtuInfos;
    for (int i = 0; i < taxa.NoOfOtus(); ++i)
        if (taxa.Otu(i)->IsUsed)
            used.push_back(taxa.Otu(i));
    auto matrix = std::make_unique<TD_DisplayMatrix>();
    matrix->DropLegendGenerator();
    matrix->FDistType = gdPairwise;
    matrix->FValueCaption = QStringLiteral("Dist");
    matrix->SetNoOfTaxa(int(used.size()));
    TDoubleMatrix values(used.size());
    for (std::size_t r = 0; r < used.size(); ++r) {
        matrix->SetTaxonName(int(r), used[r]->Name);
        matrix->SetGroupName(int(r), used[r]->GroupName);
        // Row r gets r + 1 slots, diagonal included, all set to missing first, so a slot that is
        // not filled later still reads as missing.
        values[r].assign(r + 1, MissingDistanceValue);
    }
    // The records in used are in the same order as the rows named above, which ties each value to
    // its names.
    FData.FillUsedDistMatrix(&values, used);
    matrix->FDistMatrix = std::move(values);
    matrix->Initialize();
    return matrix;
}

std::unique_ptr<TDistExportOptions>
TDistDataExplorerModel::ExportOptionsFromReply(const QStringList &AReply) const
{
    // The reply is interpreted against a full export matrix, built for this call and dropped at
    // its end.
    const std::unique_ptr<TD_DisplayMatrix> matrix = NewExportMatrix();
    std::unique_ptr<TDistExportOptions> options = DistExportOptionsFromReply(AReply, *matrix);
    // The request is kept; input distances have no second values to write.
    options->UseStdErrors = 0;
    return options;
}
