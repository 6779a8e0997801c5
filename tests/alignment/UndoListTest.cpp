// The trace editor's undo stack owns its items: Delete takes one out from
// anywhere, Clear takes them all, and an index outside the list is refused.
#include "alignment/UndoList.h"
#include "foundation/ErrorMessages.h"

#include <gtest/gtest.h>

namespace {

// Each item gets its own number as Index, so a later reading shows which items remain and in what
// order. Moving the unique_ptr hands ownership to the list.
TUndoList ListOf(std::initializer_list<int> AIndexes)
{
    TUndoList list;
    for (int i : AIndexes) {
        auto item = std::make_unique<TUndoItem>();
        item->Index = i;
        list.Add(std::move(item));
    }
    return list;
}

std::vector<int> Indexes(const TUndoList &AList)
{
    std::vector<int> indexes;
    for (int i = 0; i < AList.Count(); ++i)
        indexes.push_back(AList.GetItem(i)->Index);
    return indexes;
}

} // namespace

TEST(UndoList, DeleteTakesOutOneItemAndKeepsTheOrder)
{
    struct Case
    {
        int Delete;
        std::vector<int> After;
    } cases[] = {{0, {11, 12, 13}}, {2, {10, 11, 13}}, {3, {10, 11, 12}}};
    // Every case starts from a fresh list, since Delete changes it. The cases take the first,
    // third and last positions: deleting 2 from 10, 11, 12, 13 removes 12.
    for (const Case &c : cases) {
        TUndoList list = ListOf({10, 11, 12, 13});
        list.Delete(c.Delete);
        EXPECT_EQ(Indexes(list), c.After) << "deleting " << c.Delete;
    }
}

TEST(UndoList, ClearEmptiesAndBadIndexesAreRefused)
{
    TUndoList list = ListOf({1, 2});
    EXPECT_EQ(list.GetItem(1)->Index, 2) << "the top of the stack is the last item";
    // With two items the valid indexes are 0 and 1, so -1 and 2 are the nearest refused ones. The
    // count of 2 checked below shows that a refusal removes nothing.
    for (int bad : {-1, 2})
        EXPECT_THROW(list.Delete(bad), EVexaError) << bad;
    EXPECT_THROW(list.GetItem(2), EVexaError);
    EXPECT_EQ(list.Count(), 2);
    list.Clear();
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_THROW(list.Delete(0), EVexaError);
}
