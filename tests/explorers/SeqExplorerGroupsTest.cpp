// The sequence data explorer's group, species and population popups and commands.
#include "ExplorerTestSupport.h"

#include "app/MainWindowLayout.h"
#include "app/ui/Bd3MenuStyle.h"
#include "datamodel/ColList.h"
#include "explorers/SeqExplorerGroups.h"

#include <QDir>
#include <QMenu>

#include <gtest/gtest.h>

namespace {

// Four taxa in grid rows 1 to 4, which are Otu(0) to Otu(3) in the data. Their groups are out of
// alphabetical order and mix upper and lower case, and gamma's is just spaces, so the popup must
// sort the names and leave the blank one out.
TSeqDataBuilder FourTaxa()
{
    return TSeqDataBuilder(TSeqDataBuilder::Nucleotide)
        .Taxon(QStringLiteral("delta"), "ACGT", QStringLiteral("b"))
        .Taxon(QStringLiteral("alpha"), "ACGT", QStringLiteral("A"))
        .Taxon(QStringLiteral("gamma"), "ACGT", QStringLiteral("  "))
        .Taxon(QStringLiteral("beta"), "ACGT", QStringLiteral("c"));
}

// Returns the position among the visible columns, or -1 when the caption is hidden or absent. The
// popup test relies on the -1 to tell whether the group column is showing.
int ColumnOf(TV_SeqDataExplorer &AWindow, const char *ACaption)
{
    for (int c = 0; c < AWindow.ColList().VisibleCount(); ++c)
        if (AWindow.ColList().GetVisibleItem(c)->Caption == QLatin1String(ACaption))
            return c;
    return -1;
}

// Flattens a menu into strings so that one comparison covers its order, separators and check
// marks: a separator becomes "-" and a checked row gets a trailing "*".
QStringList Captions(const QMenu &AMenu)
{
    QStringList out;
    for (const QAction *a : AMenu.actions())
        out << (a->isSeparator() ? QStringLiteral("-")
                : a->isChecked() ? a->text() + "*"
                                 : a->text());
    return out;
}

// Matches the exact menu text. The tests trigger the result directly, so the caption asked for has
// to be in the menu.
QAction *Item(const QMenu &AMenu, const QString &AText)
{
    for (QAction *a : AMenu.actions())
        if (a->text() == AText)
            return a;
    return nullptr;
}

} // namespace

TEST(SeqExplorerGroups, PopupListsEachGroupOnceInOrderAndAssignsToTheSelectedRows)
{
    TExplorerWindowFixture f(FourTaxa());
    TV_SeqDataExplorer &w = *f.Window;
    // The action is a toggle and the starting state is not assumed: if this press hid the column,
    // the second press below shows it again.
    f.Action("ActionDispGroupNames")->trigger();
    if (ColumnOf(w, "Group") < 0)
        f.Action("ActionDispGroupNames")->trigger();
    const int group = ColumnOf(w, "Group");
    ASSERT_GE(group, 0);
    // Row 2 is alpha, whose group is "A", which is why "A" is the checked entry in the expected
    // list.
    QMenu *popup = w.NamePopup(group, 2);
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(Captions(*popup), (QStringList{"A*", "b", "c", "-", "Add/Edit Group Name"}));
    // popup() returns at once, unlike exec(), so the test can go on to inspect the open menu.
    popup->popup(w.mapToGlobal(QPoint(40, 60)));
    const QString folder = QDir::current().absoluteFilePath("test-output/explorers");
    QDir().mkpath(folder);
    EXPECT_TRUE(popup->grab().save(folder + "/seq_group_popup.png"));
    // The rows take the main window's menu colours: the header colours, and
    // the active ones on the row under the mouse.
    const TMenuColorScheme &scheme = MainMenuColors();
    const QRect first = popup->actionGeometry(popup->actions().at(0));
    const QRect second = popup->actionGeometry(popup->actions().at(1));
    // Making the second row active stands in for the mouse resting on it; the first row stays
    // inactive for comparison.
    popup->setActiveAction(popup->actions().at(1));
    const QImage drawn = popup->grab().toImage();
    // The sample point lies three pixels in from the right edge at mid-height, where the row shows
    // its background and not its caption.
    EXPECT_EQ(drawn.pixelColor(first.right() - 3, first.center().y()),
              SchemeColor(scheme.HeaderBgColor));
    EXPECT_EQ(drawn.pixelColor(second.right() - 3, second.center().y()),
              SchemeColor(scheme.ActiveItemBgColor));
    popup->hide();
    EXPECT_EQ(w.NamePopup(ColumnOf(w, "Name"), 1), nullptr) << "the name column has no popup";

    // Rows 1-2 get "outgroup"; then another group clears the mark.
    w.Model().SelFirst = 1;
    w.Model().SelLast = 2;
    // The name is put straight into the data so that the next popup has an "outgroup" entry to
    // choose. The popup is fetched again for that reason.
    f.Data->OtuInfos->Otu(0)->GroupName = QStringLiteral("outgroup");
    popup = w.NamePopup(group, 1);
    Item(*popup, "outgroup")->trigger();
    // Choosing this particular name also sets the outgroup flag, here on the second selected row,
    // which had group "A" before.
    EXPECT_TRUE(f.Data->OtuInfos->Otu(1)->IsOutgroup);
    EXPECT_EQ(f.Data->OtuInfos->Otu(1)->GroupName, "outgroup");
    EXPECT_TRUE(w.DataChanged) << "a popup change reaches the session prompt";
    // The change is reported through the window's DataChanged flag, while the taxa's own dirty
    // flag stays off.
    EXPECT_FALSE(f.Data->OtuInfos->IsDirty);
    popup = w.NamePopup(group, 1);
    Item(*popup, "c")->trigger();
    EXPECT_FALSE(f.Data->OtuInfos->Otu(0)->IsOutgroup);
    EXPECT_EQ(f.Data->OtuInfos->Otu(0)->GroupName, "c");
    EXPECT_EQ(f.Data->OtuInfos->Otu(3)->GroupName, "c") << "the fourth taxon kept its group";
    // Turning a caption back into a name drops both ampersands of a doubled pair; it does not
    // reduce them to one.
    EXPECT_EQ(SeqExplorerGroups::NameOfItem("R&&D"), "RD");
}

TEST(SeqExplorerGroups, AddGroupAsksForARangeWhenNoRowIsSelected)
{
    TExplorerWindowFixture f(FourTaxa());
    TV_SeqDataExplorer &w = *f.Window;
    QStringList prompts;
    QStringList answers;
    // Stands in for the text prompt: it logs "title|prompt" and hands out the queued answers in
    // order. An empty queue acts as the user pressing Cancel.
    w.AskText = [&](const QString &ATitle, const QString &APrompt, QString &AText) {
        prompts << ATitle + "|" + APrompt;
        if (answers.isEmpty())
            return false;
        AText = answers.takeFirst();
        return true;
    };
    // -1 in both ends means that no row is selected, which makes the command ask for a range
    // first.
    w.Model().SelFirst = w.Model().SelLast = -1;
    // With four taxa, "0" lies before the first row, "3-2" runs backwards, "2-x" has no number at
    // its end and "5" lies past the last row.
    for (const char *bad : {"0", "3-2", "2-x", "5"}) {
        answers = QStringList{bad};
        f.Action("ActionAddEditGroup")->trigger();
        ASSERT_FALSE(f.Sink.shown.isEmpty()) << bad;
        EXPECT_TRUE(f.Sink.shown.last().startsWith("Invalid row or range.")) << bad;
        // A refused range must leave the selection empty, or the next round would skip the range
        // question.
        EXPECT_EQ(w.Model().SelFirst, -1) << bad;
    }
    prompts.clear();
    // The first answer serves the range prompt and the second the name prompt. Rows 2-3 are Otu(1)
    // and Otu(2), so Otu(3) keeps "c".
    answers = QStringList{"2-3", "R&D"};
    f.Action("ActionAddEditGroup")->trigger();
    EXPECT_EQ(
        prompts,
        (QStringList{"Taxa in new group|What taxa (or range) should be in the new group ex. 1-10",
                     "New Group|Group Name"}));
    EXPECT_EQ(f.Data->OtuInfos->Otu(1)->GroupName, "R&D") << "a typed name keeps its ampersand";
    EXPECT_EQ(f.Data->OtuInfos->Otu(2)->GroupName, "R&D");
    EXPECT_EQ(f.Data->OtuInfos->Otu(3)->GroupName, "c");
    // With rows selected it asks for the name at once; cancelling says so.
    prompts.clear();
    answers.clear();
    // The range typed before has become the selection, so one prompt is expected here, and the
    // empty queue cancels it.
    f.Action("ActionAddEditGroup")->trigger();
    EXPECT_EQ(prompts, QStringList{"New Group|Group (for selected taxa) Name"});
    EXPECT_EQ(f.Sink.shown.last(), "Group has not been added.");
    answers = QStringList{"Mus musculus"};
    f.Action("ActionAddSpecies")->trigger();
    EXPECT_EQ(f.Data->OtuInfos->Otu(1)->SpeciesName, "Mus musculus");
    // The species command used up the single answer, so this prompt is cancelled.
    f.Action("ActionAddPopulation")->trigger();
    EXPECT_EQ(f.Sink.shown.last(), "Population has not been added.");
    EXPECT_TRUE(w.DataChanged);
}
