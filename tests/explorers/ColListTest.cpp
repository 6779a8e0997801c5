/*
 * Checks a column list through its public calls: adding, hiding, looking up, clearing and copying
 * columns. Each test builds its own list, so no state passes between them. Total positions and
 * visible positions are separate counts, and hiding a column shifts only the second. Pointers
 * returned by AddColumn are used to change columns while the list lives.
 */
#include "datamodel/ColList.h"
#include "foundation/ErrorMessages.h"

#include <gtest/gtest.h>

TEST(ColList, NewListIsEmptyAndRefusesItems)
{
    TColList list;
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.VisibleCount(), 0);
    try {
        list.GetItem(0);
        FAIL() << "no exception";
    } catch (const EVexaError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Accessing a col that does not exist!"));
    }
}

TEST(ColList, HiddenColumnsAreSkippedAndEveryChangeIsReported)
{
    TColList list;
    int changes = 0;
    list.OnChanged = [&] { ++changes; };
    TCol *first = list.AddColumn(QStringLiteral("Species/Abbrv"), true);
    TCol *second = list.AddColumn(QStringLiteral("Group Name"), true);
    second->SetVisible(false);
    second->SetVisible(false); // hiding a hidden column still reports
    // Two additions and two SetVisible calls make four reports, so the callback counts calls, not
    // real changes.
    EXPECT_EQ(changes, 4);
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(list.VisibleCount(), 1);
    // Only one column is visible, so index 1 is past the end: this lookup answers null, where
    // GetItem throws.
    EXPECT_EQ(list.GetVisibleItem(1), nullptr);
    EXPECT_EQ(list.VisibleIndexOf(second), -1);
    EXPECT_EQ(list.VisibleIndexOf(first), 0);
    EXPECT_EQ(first->SavedWidth, 80);
    EXPECT_EQ(second->SavedWidth, 80);
    TCol foreign;
    EXPECT_EQ(list.VisibleIndexOf(&foreign), -1);
}

TEST(ColList, GrowsClearsAndAssigns)
{
    TColList list;
    for (int i = 0; i < 12; ++i)
        list.AddColumn(QString::number(i), true);
    EXPECT_EQ(list.Count(), 12);
    EXPECT_EQ(list.GetItem(11)->Caption, QStringLiteral("11"));
    list.Clear();
    list.AddColumn(QStringLiteral("Name"), true);
    EXPECT_EQ(list.Count(), 1);
    EXPECT_EQ(list.GetItem(0)->Caption, QStringLiteral("Name"));

    TColList empty, source, target;
    target.AddColumn(QStringLiteral("kept"), true);
    // Assigning an empty list is expected to leave the target's columns alone.
    target.Assign(empty);
    ASSERT_EQ(target.Count(), 1);
    EXPECT_EQ(target.GetItem(0)->Caption, QStringLiteral("kept"));
    TCol *a = source.AddColumn(QStringLiteral("A"), true);
    a->SetWidth(55);
    a->SortOrder = 2;
    a->Pressed = true;
    TCol *b = source.AddColumn(QStringLiteral("B"), true);
    b->SetVisible(false);
    b->SavedWidth = 33;
    target.Assign(source);
    ASSERT_EQ(target.Count(), 2);
    EXPECT_EQ(target.GetItem(0)->Caption, QStringLiteral("A"));
    // Width does not travel with Assign: 55 in the source arrives as 0, while SavedWidth,
    // SortOrder, Pressed and Visible are copied.
    EXPECT_EQ(target.GetItem(0)->Width, 0);
    EXPECT_EQ(target.GetItem(0)->SortOrder, 2);
    EXPECT_TRUE(target.GetItem(0)->Pressed);
    EXPECT_FALSE(target.GetItem(1)->Visible);
    EXPECT_EQ(target.GetItem(1)->SavedWidth, 33);
    EXPECT_EQ(target.GetItem(1)->List, &target);
}

TEST(ColList, SortOrderCycles)
{
    TCol col;
    const int expected[] = {1, 2, 1, 2};
    for (int e : expected) {
        col.ToggleSortOrder();
        EXPECT_EQ(col.SortOrder, e);
    }
    // A value outside the cycle must pass through unchanged.
    col.SortOrder = 7;
    col.ToggleSortOrder();
    EXPECT_EQ(col.SortOrder, 7);
}
