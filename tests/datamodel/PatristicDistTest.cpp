/*
 * Checks ComputePatristicDistances against reference tables and against two small hand-made trees,
 * one without branch lengths and one with a damaged node table. Newick text is imported into a
 * TTreeList, distances are computed from its first tree, and taxa are looked up by name because
 * the reference rows name them.
 */
#include "datamodel/PatristicDist.h"
#include "TreeTestSupport.h"
#include "datamodel/TreeData.h"
#include "datamodel/TreeList.h"

#include <gtest/gtest.h>

using namespace treetest;

namespace {

// Compares the distances of every tree in ATreeTexts with the rows
// "dist <tree> <taxon> <taxon> <distance>" of AReference.
void ExpectDistances(const QStringList &ATreeTexts, const QString &AReference)
{
    std::vector<std::unique_ptr<TTreeList>> lists;
    std::vector<std::vector<double>> distances;
    for (const QString &text : ATreeTexts) {
        lists.push_back(std::make_unique<TTreeList>());
        // A failed ASSERT leaves this helper but not the calling test, so a later ExpectDistances
        // call still runs.
        ASSERT_TRUE(lists.back()->ImportFromNewick(text, nullptr, false));
        distances.push_back(ComputePatristicDistances(*lists.back()->Items(0)));
    }
    int compared = 0;
    for (const QStringList &row : ReadRows(AReference, 5)) {
        const size_t tree = size_t(row[1].toInt());
        const TTreeList &list = *lists[tree];
        const int n = list.NoOfOTUs();
        const int a = list.IndexOfOtuName(row[2]);
        const int b = list.IndexOfOtuName(row[3]);
        ASSERT_GE(a, 0);
        ASSERT_GE(b, 0);
        // The result is a flat n by n table: with n = 4, a = 1 and b = 2 the distance is at 1 * 4
        // + 2 = 6 and its mirror at 9.
        EXPECT_NEAR(distances[tree][size_t(a * n + b)], row[4].toDouble(), 1e-9)
            << qPrintable(row.join(' '));
        EXPECT_EQ(distances[tree][size_t(a * n + b)], distances[tree][size_t(b * n + a)]);
        ++compared;
    }
    // Without this check a reference with no rows would pass.
    EXPECT_GT(compared, 0);
}

} // namespace

// Patristic distances of random trees against ape's cophenetic, and of the
// tree iqtree2 inferred against dendropy's distance matrix.
TEST(PatristicDistances, AgreeWithApeAndDendropy)
{
    ExpectDistances(
        ReadText(QStringLiteral("random.nwk")).split(QLatin1Char('\n'), Qt::SkipEmptyParts),
        QStringLiteral("random_patristic.txt"));
    ExpectDistances({ReadText(QStringLiteral("iqtree.treefile"))},
                    QStringLiteral("iqtree.treefile.patristic"));
}

TEST(PatristicDistances, ZerosWithoutLengthsAndNothingForADamagedTable)
{
    TTreeList list;
    ASSERT_TRUE(list.ImportFromNewick(QStringLiteral("((A,B),C);"), nullptr, false));
    EXPECT_EQ(ComputePatristicDistances(*list.Items(0)), std::vector<double>(9, 0.0));
    TTreeData broken(3, true, false, false);
    // 0 is named twice here and 1 nowhere, so the entries do not form a tree over three taxa.
    broken.NodeArray(0) = {0, 0};
    broken.NodeArray(1) = {3, 2};
    EXPECT_TRUE(ComputePatristicDistances(broken).empty());
}
