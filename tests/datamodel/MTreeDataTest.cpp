/*
 * Checks that a tree asked for zero taxa gets two.
 */
#include "datamodel/MTreeData.h"
#include <gtest/gtest.h>
TEST(TreeData, CreateRaisesSizeToTwo) { TTreeData t(0, false, false, false); EXPECT_EQ(t.NoOfOTUs(), 2); }
