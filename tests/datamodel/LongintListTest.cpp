/*
 * Puts one list through edits and checks stored values, fallback reads, range errors and growth,
 * each step relying on the contents the last one left.
 */
#include "datamodel/LongintList.h"

#include <gtest/gtest.h>

#include "ErrorMessageOf.h"

TEST(TLongintList, ListOperationsAndIndexErrors)
{
    TLongintList list;
    for (int v : {5, -7, 2147483647})
        list.Add(v);
    list.SetItems(0, 8);
    list.Delete(1);
    EXPECT_EQ(list.Values(), (std::vector<std::int32_t>{8, 2147483647}));
    EXPECT_EQ(list.ItemOr(1, 0), 2147483647);
    EXPECT_EQ(list.ItemOr(2, 42), 42);
    EXPECT_EQ(list.ItemOr(-1, 42), 42);
    for (int bad : {-1, 2}) {
        EXPECT_EQ(ErrorMessageOf([&] { list.Items(bad); }),
                  QStringLiteral("List index out of bounds (%1)").arg(bad));
        EXPECT_EQ(ErrorMessageOf([&] { list.Delete(bad); }),
                  QStringLiteral("List index out of bounds (%1)").arg(bad));
    }
    // Index 4 lies past the two elements, so 2 and 3 are filled with zeros and the count becomes
    // 5.
    list.SetItemGrowing(4, 9);
    EXPECT_EQ(list.Values(), (std::vector<std::int32_t>{8, 2147483647, 0, 0, 9}));
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
}
