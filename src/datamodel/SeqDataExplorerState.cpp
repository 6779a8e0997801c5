/*
 * Holds the sequence explorer's display switches, highlight flags and status texts apart from its
 * window, and carries them in both directions. Initialize reads the window's checked actions into
 * the fields, while ApplyToExplorer runs actions until the window agrees with the fields. Both
 * walk tables that pair an action with a pointer to the member it mirrors. Running an action also
 * changes the field behind it, so the restoring code saves the values first and writes them back
 * afterwards.
 */
#include "datamodel/SeqDataExplorerState.h"

#include "datamodel/InputSeqData.h"
#include "datamodel/OtuInfo.h"

#include <iterator>
#include <utility>

TVS_SeqDataExplorer *VS_SeqDataExplorer = nullptr;

TVS_SeqDataExplorer::TVS_SeqDataExplorer() = default;

// A false AValue still clears the other flags: SetHighlightVariable(false) while the conserved
// flag is on leaves all eight off. HighlightBit is separate and keeps its value.
void TVS_SeqDataExplorer::SetHighlight(bool TVS_SeqDataExplorer::*AFlag, bool AValue)
{
    if (IsRestoring)
        return;
    ClearHighlights();
    this->*AFlag = AValue;
}

// Unlike the setters, this takes effect even while IsRestoring is set.
void TVS_SeqDataExplorer::ClearHighlights()
{
    FHighlightConserved = FHighlightVariable = FHighlightParsimInfo = FHighlightSingleton = false;
    FHighlight0FoldDegen = FHighlight2FoldDegen = FHighlight4FoldDegen = FHighlightSpecial = false;
}

void TVS_SeqDataExplorer::SetStatusText(int AIndex, const QString &AText)
{
    // AIndex must not be negative. Missing slots are padded with empty texts: with 11 entries,
    // index 12 adds two and the list ends up with 13.
    while (FStatusTexts.size() <= AIndex)
        FStatusTexts << QString();
    FStatusTexts[AIndex] = AText;
    if (OnStatusTextsChange)
        OnStatusTextsChange();
}

void TVS_SeqDataExplorer::Initialize(const TD_InputSeqData &AData, ISeqDataExplorer &AExplorer)
{
    NoOfSelTaxa = AData.OtuInfos ? AData.OtuInfos->GetNoOfSelOtus() : 0;
    for (int i = 0; i < 11; ++i)
        FStatusTexts << QString();
    // Set after the blank texts are added, so filling them causes no refresh. The callback keeps a
    // reference to AExplorer, which must therefore outlive it.
    OnStatusTextsChange = [&AExplorer] { AExplorer.RefreshStatusBar(); };
    HighlightBit = 0;
    using A = TSeqExplorerAction;
    const std::pair<A, bool TVS_SeqDataExplorer::*> switches[] = {
        {A::StatsInXls, &TVS_SeqDataExplorer::StatsInXls},
        {A::StatsInXlsx, &TVS_SeqDataExplorer::StatsInXlsx},
        {A::StatsInOds, &TVS_SeqDataExplorer::StatsInOds},
        {A::StatsInCsv, &TVS_SeqDataExplorer::StatsInCsv},
        {A::StatsInText, &TVS_SeqDataExplorer::StatsInText},
        {A::StatsUseHighlightedSites, &TVS_SeqDataExplorer::StatsUseHighlightedSites},
        {A::StatsUseAllSites, &TVS_SeqDataExplorer::StatsUseAllSites},
        {A::DispTaxaNames, &TVS_SeqDataExplorer::DispTaxaNames},
        {A::DispSpeciesNames, &TVS_SeqDataExplorer::DispSpeciesNames},
        {A::DispGroupNames, &TVS_SeqDataExplorer::DispGroupNames},
        {A::UseIdenticalSymbol, &TVS_SeqDataExplorer::UseIdenticalSymbol},
        {A::ShowOnlySelected, &TVS_SeqDataExplorer::ShowOnlySelected},
    };
    for (const auto &[action, field] : switches)
        this->*field = AExplorer.IsActionChecked(action);
    AExplorer.UpdateCodingDataActions();
    // Going through the setter makes the status bar refresh once, after the switches have been
    // read.
    SetStatusText(0, QString());
}

bool TVS_SeqDataExplorer::IsSiteHighlighted(const TD_InputSeqData &AData, int ASite) const
{
    return AData.HasSiteAttribute(ASite, HighlightBit);
}

bool TVS_SeqDataExplorer::IsStatDispInSpreadsheet() const
{
    return StatsInXlsx || StatsInXls || StatsInOds || StatsInCsv;
}

std::int32_t TVS_SeqDataExplorer::GetTaxaOrder(std::int32_t AId) const
{
    // AId is passed as its own fallback, so a taxon with no stored key is ordered by its id.
    return TaxaOrder.ItemOr(AId, AId);
}

void TVS_SeqDataExplorer::SetTaxaOrder(std::int32_t AId, std::int32_t AKey)
{
    TaxaOrder.SetItemGrowing(AId, AKey);
}

void TVS_SeqDataExplorer::UpdateCodeTable(TD_InputSeqData &AData, ISeqDataExplorer *AExplorer)
{
    AData.SetCodeTable(AData.GetCodeTable());
    // Degeneracy and translation both follow from the code table, so they are marked stale before
    // Translate runs and before the explorer recomputes its highlight.
    AData.DirtyFlags |= dfDegeneracy | dfTranslation;
    HighlightBit = 0;
    if (IsTranslated)
        AData.Translate();
    if (AExplorer) {
        AExplorer->RecomputeHighlight();
        AExplorer->RedrawGrid();
    }
}

void TVS_SeqDataExplorer::Reconcile(ISeqDataExplorer &AExplorer, TSeqExplorerAction AAction,
                                    bool &AField)
{
    if (AExplorer.IsActionChecked(AAction) == AField)
        return;
    // Example: the field is true but the action is unchecked. Running it checks the action and
    // toggles the field to false; writing back the saved true leaves both in agreement.
    const bool saved = AField;
    AExplorer.ExecuteAction(AAction);
    AField = saved;
}

void TVS_SeqDataExplorer::ApplyToExplorer(ISeqDataExplorer &AExplorer)
{
    using A = TSeqExplorerAction;
    // While this is set the highlight setters do nothing, so the view actions below cannot alter
    // the highlight flags through them.
    IsRestoring = true;
    const std::pair<A, bool TVS_SeqDataExplorer::*> views[] = {
        {A::Translate, &TVS_SeqDataExplorer::IsTranslated},
        {A::ShowOnlySelected, &TVS_SeqDataExplorer::ShowOnlySelected},
        {A::UseIdenticalSymbol, &TVS_SeqDataExplorer::UseIdenticalSymbol},
        {A::DispTaxaNames, &TVS_SeqDataExplorer::DispTaxaNames},
        {A::DispGroupNames, &TVS_SeqDataExplorer::DispGroupNames},
        {A::DispSpeciesNames, &TVS_SeqDataExplorer::DispSpeciesNames},
        {A::DispPopulationNames, &TVS_SeqDataExplorer::DispPopulationNames},
        {A::BirdsEyeView, &TVS_SeqDataExplorer::DispBirdsEyeView},
        {A::ColorCells, &TVS_SeqDataExplorer::ColorCells},
    };
    for (const auto &[action, field] : views)
        Reconcile(AExplorer, action, this->*field);
    IsRestoring = false;
    // A highlight action clears every highlight flag when it runs, so each
    // one is compared with, and afterwards restored from, the saved values.
    const std::pair<A, bool TVS_SeqDataExplorer::*> highlights[] = {
        {A::HighlightConserved, &TVS_SeqDataExplorer::FHighlightConserved},
        {A::HighlightVariable, &TVS_SeqDataExplorer::FHighlightVariable},
        {A::HighlightParsimInfo, &TVS_SeqDataExplorer::FHighlightParsimInfo},
        {A::HighlightSingleton, &TVS_SeqDataExplorer::FHighlightSingleton},
        {A::Highlight0FoldDegen, &TVS_SeqDataExplorer::FHighlight0FoldDegen},
        {A::Highlight2FoldDegen, &TVS_SeqDataExplorer::FHighlight2FoldDegen},
        {A::Highlight4FoldDegen, &TVS_SeqDataExplorer::FHighlight4FoldDegen},
        {A::HighlightConserved, &TVS_SeqDataExplorer::FHighlightSpecial}, // restored only
    };
    bool saved[std::size(highlights)];
    for (std::size_t i = 0; i < std::size(highlights); ++i)
        saved[i] = this->*highlights[i].second;
    // The bound stops before the last entry, whose action only fills the slot; its flag is still
    // saved and put back. All eight flags are rewritten after each run, because the action has
    // cleared the others and later passes must compare with the saved choice.
    for (std::size_t i = 0; i + 1 < std::size(highlights); ++i) {
        if (AExplorer.IsActionChecked(highlights[i].first) == saved[i])
            continue;
        AExplorer.ExecuteAction(highlights[i].first);
        for (std::size_t k = 0; k < std::size(highlights); ++k)
            this->*highlights[k].second = saved[k];
    }
    const std::pair<A, bool TVS_SeqDataExplorer::*> statistics[] = {
        {A::StatsUseHighlightedSites, &TVS_SeqDataExplorer::StatsUseHighlightedSites},
        {A::StatsUseAllSites, &TVS_SeqDataExplorer::StatsUseAllSites},
        {A::StatsInXls, &TVS_SeqDataExplorer::StatsInXls},
        {A::StatsInOds, &TVS_SeqDataExplorer::StatsInOds},
        {A::StatsInCsv, &TVS_SeqDataExplorer::StatsInCsv},
        {A::StatsInText, &TVS_SeqDataExplorer::StatsInText},
        {A::HideMotifResults, &TVS_SeqDataExplorer::SpareFlag2},
    };
    for (const auto &[action, field] : statistics)
        Reconcile(AExplorer, action, this->*field);
    // An empty description stands for the default font, so the grid is left as it is.
    if (!FontDescription.isEmpty())
        AExplorer.ApplyGridFont(FontDescription);
    AExplorer.RestoreSelectedCell(CurRow, CurCol);
}
