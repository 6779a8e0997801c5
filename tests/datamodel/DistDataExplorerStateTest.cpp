/*
 * Checks how the explorer's view settings move between a window and a plain state object.
 * Initialize reads taxa and ticks from one fake explorer, the test then changes the state, and
 * ApplyToExplorer carries it to a second, blank one through clicks and the font.
 */
#include "datamodel/DistDataExplorerState.h"
#include "datamodel/OtuInfo.h"

#include <gtest/gtest.h>
#include <map>

namespace {

class TFakeDistExplorer : public IDistDataExplorer
{
public:
    std::map<TDistExplorerItem, bool> Checked;
    int Clicks = 0;
    QString Font = "Sans,9";

    bool IsItemChecked(TDistExplorerItem AItem) const override
    {
        auto it = Checked.find(AItem);
        return it != Checked.end() && it->second;
    }
    // A click toggles, so code applying a state must compare before it clicks; Clicks exposes a
    // needless one.
    void ClickItem(TDistExplorerItem AItem) override
    {
        ++Clicks;
        Checked[AItem] = !IsItemChecked(AItem);
    }
    QString GridFontDescription() const override { return Font; }
    void SetGridFont(const QString &AFont) override { Font = AFont; }
};

std::unique_ptr<TAllOtuInfo> Taxa(std::initializer_list<bool> used)
{
    auto list = std::make_unique<TAllOtuInfo>();
    list->SetNoOfOtus(int(used.size()));
    int i = 0;
    for (bool u : used) {
        auto o = std::make_unique<TOtuInfo>();
        o->IsUsed = u;
        list->SetOtu(i++, std::move(o));
    }
    return list;
}

} // namespace

TEST(TVS_DistDataExplorer, InitialValuesInitializeAndApply)
{
    TVS_DistDataExplorer vs;
    EXPECT_EQ(vs.NoOfSelTaxa, -1);
    EXPECT_EQ(vs.Precision, -1);
    EXPECT_EQ(vs.GridLayout[2], 0);
    EXPECT_EQ(vs.GetTaxaOrder(7), 7);
    // Writing index 2 of an empty order fills 0 and 1 with zeros, while an index past the end,
    // like 7 above, reads as itself.
    vs.SetTaxaOrder(2, 5);
    EXPECT_EQ(vs.TaxaOrder.Values(), (std::vector<std::int32_t>{0, 0, 5}));

    TFakeDistExplorer explorer;
    explorer.Checked[TDistExplorerItem::DispGpNamesItem] = true;
    auto taxa = Taxa({true, false, true});
    vs.Initialize(*taxa, explorer);
    EXPECT_EQ(vs.NoOfSelTaxa, 2);
    EXPECT_FALSE(vs.ShowOnlySelected);
    EXPECT_TRUE(vs.DispGroupNames);
    EXPECT_EQ(vs.FontDescription, "Sans,9");

    TFakeDistExplorer other;
    vs.ShowOnlySelected = true;
    vs.FontDescription = "Mono,11";
    taxa->Otu(1)->IsUsed = true;
    vs.ApplyToExplorer(other, *taxa);
    // Both items start unticked in this explorer, so each needs one click; the second apply finds
    // them matching and adds none.
    EXPECT_EQ(other.Clicks, 2);
    EXPECT_TRUE(other.IsItemChecked(TDistExplorerItem::DispSelTaxaItem));
    EXPECT_TRUE(other.IsItemChecked(TDistExplorerItem::DispGpNamesItem));
    EXPECT_EQ(other.Font, "Mono,11");
    EXPECT_EQ(vs.NoOfSelTaxa, 3);
    vs.ApplyToExplorer(other, *taxa);
    EXPECT_EQ(other.Clicks, 2);
}
