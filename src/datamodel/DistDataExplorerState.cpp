/*
 * Carries the distance explorer's view settings from one window to another: Initialize reads them
 * from an explorer, and ApplyToExplorer puts them back into one. Both take the selected-taxa count
 * from the taxa, not from the explorer.
 */
#include "datamodel/DistDataExplorerState.h"

#include "datamodel/OtuInfo.h"

TVS_DistDataExplorer *VS_DistDataExplorer = nullptr;

void TVS_DistDataExplorer::Initialize(const TAllOtuInfo &ATaxa, const IDistDataExplorer &AExplorer)
{
    NoOfSelTaxa = ATaxa.GetNoOfSelOtus();
    ShowOnlySelected = AExplorer.IsItemChecked(TDistExplorerItem::DispSelTaxaItem);
    DispGroupNames = AExplorer.IsItemChecked(TDistExplorerItem::DispGpNamesItem);
    FontDescription = AExplorer.GridFontDescription();
}

std::int32_t TVS_DistDataExplorer::GetTaxaOrder(std::int32_t AId) const
{
    // AId is both the index and the fallback passed for a taxon without a stored key.
    return TaxaOrder.ItemOr(AId, AId);
}

void TVS_DistDataExplorer::SetTaxaOrder(std::int32_t AId, std::int32_t AKey)
{
    TaxaOrder.SetItemGrowing(AId, AKey);
}

void TVS_DistDataExplorer::ApplyToExplorer(IDistDataExplorer &AExplorer, const TAllOtuInfo &ATaxa)
{
    // ClickItem toggles, so it is called only when the states differ; an unconditional click would
    // undo a setting that already matches.
    if (AExplorer.IsItemChecked(TDistExplorerItem::DispSelTaxaItem) != ShowOnlySelected)
        AExplorer.ClickItem(TDistExplorerItem::DispSelTaxaItem);
    if (AExplorer.IsItemChecked(TDistExplorerItem::DispGpNamesItem) != DispGroupNames)
        AExplorer.ClickItem(TDistExplorerItem::DispGpNamesItem);
    AExplorer.SetGridFont(FontDescription);
    NoOfSelTaxa = ATaxa.GetNoOfSelOtus();
}
