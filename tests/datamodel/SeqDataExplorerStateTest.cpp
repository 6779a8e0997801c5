/*
 * Tests the view state of the sequence explorer without a window. TFakeSeqExplorer stands in for
 * the window: it holds the checked state of the actions, writes toggles back into the same
 * TVS_SeqDataExplorer, and records the calls it receives. Data therefore flows both ways:
 * Initialize reads the explorer's switches into the state, and ApplyToExplorer drives the explorer
 * until it matches the state. The remaining tests cover the state on its own, mainly its highlight
 * flags and taxa order.
 */
#include "datamodel/SeqDataExplorerState.h"
#include "datamodel/InputSeqData.h"

#include <gtest/gtest.h>
#include <map>

#include "SeqDataBuilder.h"

namespace {

using A = TSeqExplorerAction;

// An explorer whose actions toggle their checked state and the state's
// field as the real window's actions do, and that records what it is asked.
class TFakeSeqExplorer : public ISeqDataExplorer
{
public:
    explicit TFakeSeqExplorer(TVS_SeqDataExplorer &AState) : FState(AState) {}

    std::map<A, bool> Checked;
    std::vector<A> Executed;
    QStringList Calls;

    // An action missing from Checked counts as unchecked, so tests list just the ones that matter
    // to them.
    bool IsActionChecked(A AAction) const override
    {
        auto it = Checked.find(AAction);
        return it != Checked.end() && it->second;
    }
    // Toggles, so running an action that is already in the wanted state would switch it the wrong
    // way. The order is kept in Executed for comparison.
    void ExecuteAction(A AAction) override
    {
        Executed.push_back(AAction);
        const bool now = !IsActionChecked(AAction);
        Checked[AAction] = now;
        switch (AAction) {
        case A::Translate:
            FState.IsTranslated = now;
            break;
        case A::ShowOnlySelected:
            FState.ShowOnlySelected = now;
            break;
        case A::DispTaxaNames:
            FState.DispTaxaNames = now;
            break;
        case A::HighlightConserved:
            // Uses the state's setter, not a field, so the one-at-a-time rule and the IsRestoring
            // block apply here as well.
            FState.SetHighlightConserved(now);
            break;
        case A::HighlightVariable:
            FState.SetHighlightVariable(now);
            break;
        case A::StatsInCsv:
            FState.StatsInCsv = now;
            break;
        // Other actions change their checked state but no field of the view state.
        default:
            break;
        }
    }
    void UpdateCodingDataActions() override { Calls << "coding actions"; }
    void RefreshStatusBar() override { Calls << "status bar"; }
    void RecomputeHighlight() override { Calls << "highlight"; }
    void RedrawGrid() override { Calls << "redraw"; }
    void ApplyGridFont(const QString &AFont) override { Calls << "font " + AFont; }
    void RestoreSelectedCell(int ARow, int ACol) override
    {
        Calls << QStringLiteral("cell %1 %2").arg(ARow).arg(ACol);
    }

private:
    // The state under test, not a copy; it must outlive the explorer.
    TVS_SeqDataExplorer &FState;
};

} // namespace

TEST(TVS_SeqDataExplorer, CreatedWithTheInitialValues)
{
    TVS_SeqDataExplorer vs;
    EXPECT_EQ(vs.CoveragePercent, 0);
    EXPECT_TRUE(vs.DispTaxaNames);
    EXPECT_FALSE(vs.ShowOnlySelected || vs.DispGroupNames || vs.IsTranslated ||
                 vs.HighlightSpecial());
    EXPECT_EQ(vs.NameColWidth, -1);
    EXPECT_EQ(vs.GroupColWidth, -1);
    EXPECT_EQ(vs.SpeciesColWidth, 0);
    EXPECT_EQ(vs.HighlightColor, 0x0000FFFFu);
    EXPECT_EQ(vs.HighlightBit, 0);
    EXPECT_EQ(vs.FirstVisibleSite, -1);
    EXPECT_EQ(vs.TaxaOrder.Count(), 0);
    EXPECT_TRUE(vs.StatusTexts().isEmpty());
}

TEST(TVS_SeqDataExplorer, OneHighlightAtATime)
{
    TVS_SeqDataExplorer vs;
    using Setter = void (TVS_SeqDataExplorer::*)(bool);
    using Getter = bool (TVS_SeqDataExplorer::*)() const;
    // Pairs each setter with its getter, so that the loops below can compare every flag with every
    // other.
    const std::pair<Setter, Getter> flags[] = {
        {&TVS_SeqDataExplorer::SetHighlightConserved, &TVS_SeqDataExplorer::HighlightConserved},
        {&TVS_SeqDataExplorer::SetHighlightVariable, &TVS_SeqDataExplorer::HighlightVariable},
        {&TVS_SeqDataExplorer::SetHighlightParsimInfo, &TVS_SeqDataExplorer::HighlightParsimInfo},
        {&TVS_SeqDataExplorer::SetHighlightSingleton, &TVS_SeqDataExplorer::HighlightSingleton},
        {&TVS_SeqDataExplorer::SetHighlight0FoldDegen, &TVS_SeqDataExplorer::Highlight0FoldDegen},
        {&TVS_SeqDataExplorer::SetHighlight2FoldDegen, &TVS_SeqDataExplorer::Highlight2FoldDegen},
        {&TVS_SeqDataExplorer::SetHighlight4FoldDegen, &TVS_SeqDataExplorer::Highlight4FoldDegen},
        {&TVS_SeqDataExplorer::SetHighlightSpecial, &TVS_SeqDataExplorer::HighlightSpecial},
    };
    // The flag from the previous pass is still on when the next one is set, so each pass also
    // proves that the old highlight is cleared.
    for (const auto &[set, get] : flags) {
        (vs.*set)(true);
        for (const auto &[otherSet, otherGet] : flags)
            EXPECT_EQ((vs.*otherGet)(), otherGet == get);
    }
    vs.SetHighlightConserved(true);
    // Switching off a highlight that is not the active one still clears the active one: conserved
    // was on, and afterwards no flag is.
    vs.SetHighlightVariable(false);
    for (const auto &f : flags)
        EXPECT_FALSE((vs.*f.second)());
    // While IsRestoring is set the setters do nothing. All flags are off at this point, so
    // conserved has to stay off.
    vs.IsRestoring = true;
    vs.SetHighlightConserved(true);
    EXPECT_FALSE(vs.HighlightConserved());
    vs.IsRestoring = false;
    vs.SetHighlightSingleton(true);
    vs.ClearHighlights();
    EXPECT_FALSE(vs.HighlightSingleton());
}

TEST(TVS_SeqDataExplorer, TaxaOrderSpreadsheetChoiceAndHighlightedSites)
{
    TVS_SeqDataExplorer vs;
    // With no stored order a position maps to itself, so 7 gives 7.
    EXPECT_EQ(vs.GetTaxaOrder(7), 7);
    vs.SetTaxaOrder(3, 9);
    // Storing at position 3 grows the list to four entries and fills the new ones with 0. From
    // then on position 1 gives the stored 0, no longer its own index.
    EXPECT_EQ(vs.TaxaOrder.Values(), (std::vector<std::int32_t>{0, 0, 0, 9}));
    EXPECT_EQ(vs.GetTaxaOrder(3), 9);
    EXPECT_EQ(vs.GetTaxaOrder(1), 0);
    vs.StatsInText = true;
    EXPECT_FALSE(vs.IsStatDispInSpreadsheet());
    // Each flag is tested alone and cleared again at the end of its pass; otherwise the first one
    // would hide a failure of the others.
    for (bool *flag : {&vs.StatsInXls, &vs.StatsInXlsx, &vs.StatsInOds, &vs.StatsInCsv}) {
        *flag = true;
        EXPECT_TRUE(vs.IsStatDispInSpreadsheet());
        EXPECT_TRUE(vs.StatsOutputIsSpreadsheet());
        *flag = false;
    }
    auto d = TSeqDataBuilder(TSeqDataBuilder::Nucleotide)
                 .Taxon("a", "AAC")
                 .Taxon("b", "AGC")
                 .Taxon("c", "AGG")
                 .Build(&vs);
    // The highlight test reads per-site attributes, so they are computed first. By column, site 0
    // is A, A, A and conserved; site 1 is A, G, G, where A occurs once, and is a singleton.
    d->UpdateSiteAttributes();
    vs.HighlightBit = saConserved;
    EXPECT_TRUE(vs.IsSiteHighlighted(*d, 0));
    EXPECT_FALSE(vs.IsSiteHighlighted(*d, 1));
    vs.HighlightBit = saSingleton;
    EXPECT_TRUE(vs.IsSiteHighlighted(*d, 1));
    EXPECT_FALSE(vs.IsSiteHighlighted(*d, 3)); // beyond the sites
}

TEST(TVS_SeqDataExplorer, InitializeReadsTheExplorersSwitches)
{
    TVS_SeqDataExplorer vs;
    TFakeSeqExplorer explorer(vs);
    // DispTaxaNames starts as true in a new state, so finding it false later shows that the value
    // came from the explorer.
    explorer.Checked = {
        {A::StatsInXlsx, true}, {A::ShowOnlySelected, true}, {A::DispTaxaNames, false}};
    auto d = TSeqDataBuilder(TSeqDataBuilder::Nucleotide)
                 .Taxon("a", "A")
                 .Taxon("b", "A", "", false)
                 .Build(&vs);
    // A leftover value that Initialize must reset to 0.
    vs.HighlightBit = 9;
    vs.Initialize(*d, explorer);
    // Taxon b was built as unused, so one of the two counts as selected.
    EXPECT_EQ(vs.NoOfSelTaxa, 1);
    EXPECT_EQ(vs.HighlightBit, 0);
    EXPECT_TRUE(vs.StatsInXlsx);
    EXPECT_TRUE(vs.ShowOnlySelected);
    EXPECT_FALSE(vs.DispTaxaNames);
    EXPECT_EQ(vs.StatusTexts().size(), 11);
    EXPECT_EQ(explorer.Calls, (QStringList{"coding actions", "status bar"}));
    // No explorer is passed here, yet its status bar is refreshed: the state keeps hold of the
    // explorer given to Initialize, which must still exist when a text is set.
    vs.SetStatusText(3, "3 sites");
    EXPECT_EQ(explorer.Calls.last(), "status bar");
}

TEST(TVS_SeqDataExplorer, ApplyToExplorerEndsWithTheSavedValues)
{
    TVS_SeqDataExplorer vs;
    TFakeSeqExplorer explorer(vs);
    vs.IsTranslated = true;
    vs.ShowOnlySelected = false;
    vs.SetHighlightVariable(true);
    vs.StatsInCsv = true;
    vs.FontDescription = "Mono,10";
    vs.CurRow = 4;
    vs.CurCol = 2;
    // Conserved is checked in the explorer although the state wants variable, so restoring has to
    // switch one off and the other on.
    explorer.Checked = {{A::ShowOnlySelected, false}, {A::HighlightConserved, true}};
    vs.ApplyToExplorer(explorer);
    // Only actions that differ from the saved state are run. ShowOnlySelected is off on both sides
    // and is skipped. DispTaxaNames is true by default in the state but unchecked in the explorer,
    // so it is toggled.
    EXPECT_EQ(explorer.Executed,
              (std::vector<A>{A::Translate, A::DispTaxaNames, A::HighlightConserved,
                              A::HighlightVariable, A::StatsInCsv}));
    EXPECT_TRUE(vs.IsTranslated);
    EXPECT_TRUE(vs.HighlightVariable());
    EXPECT_FALSE(vs.HighlightConserved());
    EXPECT_TRUE(vs.StatsInCsv);
    // The block must be lifted at the end, or later highlight changes would be ignored.
    EXPECT_FALSE(vs.IsRestoring);
    EXPECT_TRUE(vs.DispTaxaNames);
    for (A a : {A::Translate, A::DispTaxaNames, A::HighlightVariable, A::StatsInCsv})
        EXPECT_TRUE(explorer.IsActionChecked(a));
    EXPECT_FALSE(explorer.IsActionChecked(A::HighlightConserved));
    // The font is applied before the cell is restored; the cell is row 4, column 2.
    EXPECT_EQ(explorer.Calls, (QStringList{"font Mono,10", "cell 4 2"}));
}
