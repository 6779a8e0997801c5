#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

#include "datamodel/LongintList.h"

class TD_InputSeqData;

// The switches of the sequence data explorer that its saved state mirrors.
enum class TSeqExplorerAction
{
    Translate,
    ShowOnlySelected,
    UseIdenticalSymbol,
    DispTaxaNames,
    DispGroupNames,
    DispSpeciesNames,
    DispPopulationNames,
    BirdsEyeView,
    ColorCells,
    HighlightConserved,
    HighlightVariable,
    HighlightParsimInfo,
    HighlightSingleton,
    Highlight0FoldDegen,
    Highlight2FoldDegen,
    Highlight4FoldDegen,
    StatsUseHighlightedSites,
    StatsUseAllSites,
    StatsInXls,
    StatsInXlsx,
    StatsInOds,
    StatsInCsv,
    StatsInText,
    HideMotifResults,
};

// What the view state needs of the sequence data explorer window; the
// explorer implements it, tests record the calls.
class ISeqDataExplorer
{
public:
    virtual ~ISeqDataExplorer() = default;
    virtual bool IsActionChecked(TSeqExplorerAction AAction) const = 0;
    // Runs the action as a click would: it toggles its checked state and the state's field.
    virtual void ExecuteAction(TSeqExplorerAction AAction) = 0;
    virtual void UpdateCodingDataActions() = 0;
    virtual void RefreshStatusBar() = 0;
    virtual void RecomputeHighlight() = 0;
    virtual void RedrawGrid() = 0;
    // To the grid and the name-column painter; then the name columns are laid out again.
    virtual void ApplyGridFont(const QString &AFontDescription) = 0;
    virtual void RestoreSelectedCell(int ARow, int ACol) = 0;
};

// The part of the sequence data explorer's state that outlives its window and
// that data-set code reads.
class TVS_SeqDataExplorer
{
public:
    TVS_SeqDataExplorer();

    std::int32_t CoveragePercent = 0;
    TLongintList TaxaOrder;
    // Explorer grid gestures.
    bool PendingClick = false;
    bool IsDragging = false;
    std::int32_t DragStartRow = 0;

    bool ShowOnlySelected = false;
    bool DispTaxaNames = true;
    bool DispGroupNames = false;
    bool DispSpeciesNames = false;
    bool DispPopulationNames = false;
    bool DispBirdsEyeView = false;
    bool ColorCells = false;
    bool UseIdenticalSymbol = false;
    bool FilterDisplayedTaxa = false;
    bool StatsUseHighlightedSites = false;
    bool StatsUseUnhighlightedSites = false;
    bool StatsUseAllSites = false;
    bool StatsInXls = false;
    bool StatsInXlsx = false;
    bool StatsInOds = false;
    bool StatsInCsv = false;
    bool StatsInText = false;
    std::int32_t NoOfSelTaxa = 0;
    std::int32_t NameColWidth = -1;
    std::int32_t GroupColWidth = -1;
    std::int32_t SpeciesColWidth = 0;
    std::int32_t PopulationColWidth = 0;
    bool IsTranslated = false;
    // Kept by the explorer's cell painter.
    std::int32_t PaintColumn = -1;
    std::int32_t PaintRow = -1;
    // Member number of the site attribute the active highlight shows; 0 none.
    std::uint8_t HighlightBit = 0;
    std::uint32_t HighlightColor = 0x0000FFFF;
    std::int32_t SearchResultRow = -1;
    std::int32_t SearchResultSite = -1;
    std::int32_t FirstVisibleSite = -1;
    std::int32_t CurCol = 0;
    std::int32_t CurRow = 0;
    QString TaxonSearchText;
    QString MotifSearchText;
    QString GroupSearchText;
    bool SpareFlag1 = false;
    bool SpareFlag2 = false; // compared with the explorer's hide-motif-results switch
    bool SpareFlag3 = false;
    // The grid's font as a font description; empty = the default font.
    QString FontDescription;
    bool IsRestoring = false;

    bool HighlightConserved() const { return FHighlightConserved; }
    bool HighlightVariable() const { return FHighlightVariable; }
    bool HighlightParsimInfo() const { return FHighlightParsimInfo; }
    bool HighlightSingleton() const { return FHighlightSingleton; }
    bool Highlight0FoldDegen() const { return FHighlight0FoldDegen; }
    bool Highlight2FoldDegen() const { return FHighlight2FoldDegen; }
    bool Highlight4FoldDegen() const { return FHighlight4FoldDegen; }
    bool HighlightSpecial() const { return FHighlightSpecial; }
    // Each clears every highlight, then sets its own; nothing while IsRestoring.
    void SetHighlightConserved(bool AValue)
    {
        SetHighlight(&TVS_SeqDataExplorer::FHighlightConserved, AValue);
    }
    void SetHighlightVariable(bool AValue)
    {
        SetHighlight(&TVS_SeqDataExplorer::FHighlightVariable, AValue);
    }
    void SetHighlightParsimInfo(bool AValue)
    {
        SetHighlight(&TVS_SeqDataExplorer::FHighlightParsimInfo, AValue);
    }
    void SetHighlightSingleton(bool AValue)
    {
        SetHighlight(&TVS_SeqDataExplorer::FHighlightSingleton, AValue);
    }
    void SetHighlight0FoldDegen(bool AValue)
    {
        SetHighlight(&TVS_SeqDataExplorer::FHighlight0FoldDegen, AValue);
    }
    void SetHighlight2FoldDegen(bool AValue)
    {
        SetHighlight(&TVS_SeqDataExplorer::FHighlight2FoldDegen, AValue);
    }
    void SetHighlight4FoldDegen(bool AValue)
    {
        SetHighlight(&TVS_SeqDataExplorer::FHighlight4FoldDegen, AValue);
    }
    void SetHighlightSpecial(bool AValue)
    {
        SetHighlight(&TVS_SeqDataExplorer::FHighlightSpecial, AValue);
    }
    void ClearHighlights();

    // The explorer's status-bar texts; every change calls OnStatusTextsChange.
    const QStringList &StatusTexts() const { return FStatusTexts; }
    void SetStatusText(int AIndex, const QString &AText);
    std::function<void()> OnStatusTextsChange;

    void Initialize(const TD_InputSeqData &AData, ISeqDataExplorer &AExplorer);
    bool IsSiteHighlighted(const TD_InputSeqData &AData, int ASite) const;
    bool IsStatDispInSpreadsheet() const;
    bool StatsOutputIsSpreadsheet() const { return IsStatDispInSpreadsheet(); }
    std::int32_t GetTaxaOrder(std::int32_t AId) const;
    void SetTaxaOrder(std::int32_t AId, std::int32_t AKey);
    // After the code table of the data set changed.
    void UpdateCodeTable(TD_InputSeqData &AData, ISeqDataExplorer *AExplorer);
    void ApplyToExplorer(ISeqDataExplorer &AExplorer);

private:
    void SetHighlight(bool TVS_SeqDataExplorer::*AFlag, bool AValue);
    // Runs AAction when its checked state differs from AField, then puts the saved value back.
    void Reconcile(ISeqDataExplorer &AExplorer, TSeqExplorerAction AAction, bool &AField);

    bool FHighlightConserved = false;
    bool FHighlightVariable = false;
    bool FHighlightParsimInfo = false;
    bool FHighlightSingleton = false;
    bool FHighlight0FoldDegen = false;
    bool FHighlight2FoldDegen = false;
    bool FHighlight4FoldDegen = false;
    bool FHighlightSpecial = false;
    QStringList FStatusTexts;
};

// The state of the open sequence data set's explorer; nullptr while none is open.
extern TVS_SeqDataExplorer *VS_SeqDataExplorer;
