#pragma once

#include <QString>
#include <cstdint>

#include "datamodel/LongintList.h"

class TAllOtuInfo;

// The distance data explorer's menu items that its saved state mirrors.
enum class TDistExplorerItem
{
    DispSelTaxaItem, // "&Show only Selected Taxa"
    DispGpNamesItem, // "Show &Group Names"
};

// What the view state needs of the distance data explorer window.
class IDistDataExplorer
{
public:
    virtual ~IDistDataExplorer() = default;
    virtual bool IsItemChecked(TDistExplorerItem AItem) const = 0;
    // A click: toggles the item and lays the grid out again.
    virtual void ClickItem(TDistExplorerItem AItem) = 0;
    virtual QString GridFontDescription() const = 0;
    virtual void SetGridFont(const QString &AFontDescription) = 0;
};

// The part of the distance data explorer's state that outlives its window.
class TVS_DistDataExplorer
{
public:
    TLongintList TaxaOrder;
    bool ShowOnlySelected = false;
    bool DispGroupNames = false;
    bool IsActivated = false;
    std::int32_t NoOfSelTaxa = -1;
    // Kept by the explorer's grid code.
    std::int32_t GridLayout[4] = {-1, -1, 0, -1};
    std::int32_t Precision = -1; // 0 .. 10; -1 until the explorer first shows
    bool IsDragging = false;
    std::int32_t DragLayout = -1;
    std::int32_t IntegerPartWidth = 0;
    // A copy of the grid's font description; empty = the default font.
    QString FontDescription;

    void Initialize(const TAllOtuInfo &ATaxa, const IDistDataExplorer &AExplorer);
    std::int32_t GetTaxaOrder(std::int32_t AId) const;
    void SetTaxaOrder(std::int32_t AId, std::int32_t AKey);
    void ApplyToExplorer(IDistDataExplorer &AExplorer, const TAllOtuInfo &ATaxa);
};

// The state of the open distance data set's explorer; nullptr while none is open.
extern TVS_DistDataExplorer *VS_DistDataExplorer;
