// The matrix explorer's data: shapes and extremes, cells in display order and
// both layouts, row moves and sorting, group means (also against R), the
// overall average and the invalid-pair list.
#include "DisplayMatrixTestSupport.h"

#include "ErrorMessageOf.h"
#include "ReferenceTable.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// Copies the display order into a vector so that it can be compared with a literal list. Entries
// are zero-based indexes of the original rows, listed from top to bottom.
std::vector<int> OrderOf(const TD_DisplayMatrix &AData)
{
    return {AData.Order().begin(), AData.Order().end()};
}

} // namespace

TEST(DisplayMatrix, ShapesOfTheKinds)
{
    const auto pairwise = UniformMatrix(4, 0.25);
    EXPECT_EQ(pairwise->NoOfRows(), 4);
    EXPECT_EQ(pairwise->NoOfCols(), 4);
    EXPECT_TRUE(pairwise->NoStdErr());
    // The column index is zero-based while the caption counts from one, so index 2 reads "3".
    EXPECT_EQ(pairwise->GetColumnCaption(2), "3");

    TD_DisplayMatrix means;
    means.FDistType = gdWithinGroupMean;
    means.FValueCaption = QStringLiteral("d");
    means.FStdErrCaption = QStringLiteral("S.E.");
    means.FMeans = {0.1, 0.2};
    means.FMeanStdErrs = {0.01, 0.02};
    means.SetNoOfTaxa(5); // ignored by the mean kinds
    means.SetNoOfGroups(2);
    means.SetGroupName(0, QStringLiteral("A"));
    means.SetGroupName(1, QStringLiteral("B"));
    means.Initialize();
    EXPECT_EQ(means.NoOfRows(), 2);
    EXPECT_EQ(means.NoOfCols(), 2);
    EXPECT_EQ(means.GetColumnCaption(0), "d");
    EXPECT_EQ(means.GetColumnCaption(1), "S.E.");
    EXPECT_EQ(means.GetRowName(1), "B");
    // GetValue counts rows and columns from one, unlike GetRowName and GetColumnCaption. Row 2,
    // column 2 is therefore the error of group B, FMeanStdErrs[1].
    EXPECT_EQ(means.GetValue(2, 2).Value, 0.02);
    EXPECT_TRUE(means.GetValue(2, 2).IsStdErr);
    // Columns past the two shown are still answered: column 3 gives the mean again, and column 5
    // gives the marker without the Invalid flag.
    EXPECT_EQ(means.GetValue(2, 3).Value, 0.2);
    EXPECT_EQ(means.GetValue(1, 5).Value, NotComputed);
    EXPECT_FALSE(means.GetValue(1, 5).Invalid);
    // The mean kinds keep the largest absolute value only.
    EXPECT_EQ(means.MaxValue(), 0.2);
    // No minimum is kept for this kind, so the result is the same start value that a matrix
    // without valid values reports.
    EXPECT_EQ(means.MinValue(), 2147483647.0);
}

TEST(DisplayMatrix, RefusedInput)
{
    TD_DisplayMatrix unknown;
    unknown.FDistType = gdAvgDiversityForEntirePop;
    EXPECT_EQ(ErrorMessageOf([&] { unknown.Initialize(); }),
              "Unable to determine the amount of rows and columns that should be shown");
    TD_DisplayMatrix small;
    small.FDistType = gdPairwise;
    small.SetNoOfTaxa(2);
    // With two taxa the valid indexes are 0 and 1, so 2 is the first one refused.
    EXPECT_EQ(ErrorMessageOf([&] { small.SetTaxonName(2, QStringLiteral("x")); }),
              "Error, Attempting to access an index above the number of elements in FTaxonNames, "
              "set the size first.");
    // Values that do not fill the triangle are refused before anything is read.
    small.FDistMatrix = {{0}};
    // Two taxa need two rows, but FDistMatrix holds one.
    EXPECT_EQ(ErrorMessageOf([&] { small.Initialize(); }),
              "The values do not fit the shape of the matrix.");
}

TEST(DisplayMatrix, ExtremesSkipNotComputedValues)
{
    const auto allInvalid = UniformMatrix(4, NotComputed);
    // With nothing to compare, both extremes keep their start values: 0 for the maximum and
    // 2147483647 for the minimum.
    EXPECT_EQ(allInvalid->MaxValue(), 0);
    EXPECT_EQ(allInvalid->MinValue(), 2147483647.0);
    EXPECT_TRUE(allInvalid->HasInvalidData());
    const auto mixed = PairwiseMatrix({"a", "b", "c"}, {{}, {0.3}, {NotComputed, -0.5}});
    // In a pairwise matrix -0.5 is skipped like the marker. If its absolute value counted, the
    // maximum would be 0.5.
    EXPECT_EQ(mixed->MaxValue(), 0.3);
    EXPECT_EQ(mixed->MinValue(), 0.3);
    // Between-group means allow negative values; the marker still never counts.
    TD_DisplayMatrix net;
    net.FDistType = gdNetGroupMean;
    net.FDistMatrix = {{0}, {-0.02, 0}, {NotComputed, 0.4, 0}};
    net.SetNoOfGroups(3);
    net.Initialize();
    // The test never sets this flag; it follows from the net kind.
    EXPECT_TRUE(net.FNegativeAllowed);
    EXPECT_EQ(net.MaxValue(), 0.4);
    // Extremes are taken from absolute values, so -0.02 gives 0.02. The zeros on the diagonal do
    // not count, or the minimum would be 0.
    EXPECT_EQ(net.MinValue(), 0.02);
}

TEST(DisplayMatrix, CellsFollowTheLayoutAndTheDisplayOrder)
{
    // Each error is a tenth of its value, so a number in a cell shows both its pair and the table
    // it came from.
    auto data = PairwiseMatrix({"a", "b", "c", "d"}, {{}, {1}, {2, 3}, {4, 5, 6}}, {},
                               {{}, {0.1}, {0.2, 0.3}, {0.4, 0.5, 0.6}});
    EXPECT_EQ(data->GetValue(2, 1).Value, 1);
    EXPECT_FALSE(data->GetValue(2, 1).IsStdErr);
    // The lower left holds the values and the upper right the errors: cells (2,1) and (1,2) show
    // the same pair a-b.
    EXPECT_EQ(data->GetValue(1, 2).Value, 0.1);
    EXPECT_TRUE(data->GetValue(1, 2).IsStdErr);
    EXPECT_FALSE(data->GetValue(3, 3).Invalid);
    // Switching the layout swaps the roles of the two triangles; the stored tables stay as they
    // are.
    data->SetIsDataLowerLeft(false);
    EXPECT_EQ(data->GetValue(2, 1).Value, 0.1);
    EXPECT_TRUE(data->GetValue(2, 1).IsStdErr);
    EXPECT_EQ(data->GetValue(1, 2).Value, 1);
    data->SetIsDataLowerLeft(true);
    // After reordering, a cell still holds the value of the same two taxa.
    data->MoveRow(4, 1); // d a b c
    EXPECT_EQ(data->GetRowName(0), "d");
    // Row 2 is now a (index 0) and column 1 is d (index 3). The pair is stored only as
    // FDistMatrix[3][0], so the lookup has to put the larger original index first, whatever the
    // display order.
    EXPECT_EQ(data->GetValue(2, 1).Value, 4); // a-d
    EXPECT_EQ(data->GetValue(4, 1).Value, 6); // c-d
    EXPECT_EQ(data->GetValue(4, 2).Value, 2); // c-a
    // Above the diagonal the same rule applies to the errors: d and c give FStdErrMatrix[3][2].
    EXPECT_EQ(data->GetValue(1, 4).Value, 0.6);
}

TEST(DisplayMatrix, MoveRow)
{
    // From and To count from one, the expected order from zero. 5 to 2 takes index 4 out and puts
    // it second; 2 to 5 makes index 1 end up fifth, after the others have closed up. Equal
    // positions, or one outside 1 to 5, change nothing.
    const struct
    {
        int From, To;
        std::vector<int> Order;
    } cases[] = {{5, 2, {0, 4, 1, 2, 3}},
                 {2, 5, {0, 2, 3, 4, 1}},
                 {3, 3, {0, 1, 2, 3, 4}},
                 {0, 2, {0, 1, 2, 3, 4}},
                 {2, 6, {0, 1, 2, 3, 4}}};
    for (const auto &c : cases) {
        // A fresh matrix for each case keeps one move from affecting the next.
        auto data = UniformMatrix(5, 0.1);
        data->MoveRow(c.From, c.To);
        EXPECT_EQ(OrderOf(*data), c.Order) << c.From << "->" << c.To;
    }
}

TEST(DisplayMatrix, Sorting)
{
    auto data =
        PairwiseMatrix({"delta", "Alpha", "charlie", "alpha", "Bravo"},
                       {{}, {1}, {1, 1}, {1, 1, 1}, {1, 1, 1, 1}}, {"G2", "g1", "G2", "", "G1"});
    data->SortByName();
    // Case is ignored, so Alpha (1) and alpha (3) tie and keep their previous order.
    EXPECT_EQ(OrderOf(*data), (std::vector<int>{1, 3, 4, 2, 0}));
    // Sorting again repeats the order; it does not reverse it.
    data->SortByName();
    EXPECT_EQ(OrderOf(*data), (std::vector<int>{1, 3, 4, 2, 0}));
    // Back to 0 to 4 first, because the group sort keeps the previous order inside a group. From
    // the name order, the G2 rows would come out as 2, 0 and not 0, 2. The row without a group
    // comes first.
    data->SortOriginal();
    data->SortByGroupName();
    // Groups together, case ignored, each group in its previous order.
    EXPECT_EQ(OrderOf(*data), (std::vector<int>{3, 1, 4, 0, 2}));
}

TEST(DisplayMatrix, GroupMeansOfASmallTable)
{
    // Groups: a, b in X; c, d in Y; e in none; f alone in Z.
    auto data = PairwiseMatrix(
        {"a", "b", "c", "d", "e", "f"},
        {{}, {0.1}, {0.5, 0.7}, {0.6, NotComputed, 0.3}, {9, 9, 9, 9}, {0.8, 0.8, 0.9, 0.9, 9}},
        {"X", "X", "Y", "Y", "", "Z"});
    // The pairs of e are all 9, far above the rest, so a mean that wrongly included this ungrouped
    // taxon would stand out.
    const auto within = data->ComputeGroupMeans(gdWithinGroupMean);
    EXPECT_EQ(within.GroupNames, (QStringList{"X", "Y", "Z"}));
    ASSERT_EQ(within.Within.size(), 3u);
    EXPECT_DOUBLE_EQ(within.Within[0], 0.1);
    EXPECT_DOUBLE_EQ(within.Within[1], 0.3);
    EXPECT_EQ(within.Within[2], NotComputed); // a single taxon has no pair
    const auto between = data->ComputeGroupMeans(gdBetweenGroupMean);
    EXPECT_DOUBLE_EQ(between.Matrix[1][0], (0.5 + 0.7 + 0.6) / 3); // the failed pair is left out
    EXPECT_DOUBLE_EQ(between.Matrix[2][0], 0.8);
    const auto net = data->ComputeGroupMeans(gdNetGroupMean);
    // Net is the between mean less the average of the two within means: 0.6 - (0.1 + 0.3) / 2 =
    // 0.4.
    EXPECT_DOUBLE_EQ(net.Matrix[1][0], 0.6 - 0.2);
    // Z has no within mean, so its net means cannot be formed although its between means exist.
    EXPECT_EQ(net.Matrix[2][0], NotComputed);
    EXPECT_EQ(net.Matrix[2][1], NotComputed);
    EXPECT_EQ(ErrorMessageOf([&] { data->ComputeGroupMeans(gdPairwise); }),
              "invalid call to GpsAvgItemClick");
}

TEST(DisplayMatrix, NetMeanNextToAWithinMeanOfZeroIsComputed)
{
    auto data = PairwiseMatrix({"a", "b", "c", "d"}, {{}, {0}, {0.4, 0.4}, {0.4, 0.4, 0.2}},
                               {"X", "X", "Y", "Y"});
    const auto net = data->ComputeGroupMeans(gdNetGroupMean);
    // The within means are 0 for X and 0.2 for Y, which gives 0.4 - (0 + 0.2) / 2. A mean of zero
    // is a valid result and must not be taken for a missing one.
    EXPECT_DOUBLE_EQ(net.Matrix[1][0], 0.4 - 0.1);
}

TEST(DisplayMatrix, GroupMeansWindowData)
{
    auto data = PairwiseMatrix({"a", "b", "c", "d"}, {{}, {0.1}, {0.5, 0.7}, {0.6, 0.8, 0.3}},
                               {"X", "X", "Y", "Y"});
    data->SetAnalysisOptions({QStringLiteral("Method = p")});
    // The result is a matrix of its own with one row per group. It takes over the title and the
    // analysis options but has no legend generator.
    const auto within = data->NewGroupMeansMatrix(gdWithinGroupMean);
    EXPECT_EQ(within->FDistType, gdWithinGroupMean);
    EXPECT_EQ(within->NoOfRows(), 2);
    // The source has no standard errors, so only the column of means is shown.
    EXPECT_EQ(within->NoOfCols(), 1);
    EXPECT_EQ(within->GetRowName(1), "Y");
    EXPECT_DOUBLE_EQ(within->GetValue(2, 1).Value, 0.3);
    EXPECT_EQ(within->LegendGenerator(), nullptr);
    EXPECT_EQ(within->FDataTitle, "Test data");
    EXPECT_EQ(within->AnalysisOptions(), QStringList{"Method = p"});
    const auto between = data->NewGroupMeansMatrix(gdBetweenGroupMean);
    EXPECT_EQ(between->NoOfCols(), 2);
    EXPECT_DOUBLE_EQ(between->GetValue(2, 1).Value, (0.5 + 0.7 + 0.6 + 0.8) / 4);
}

// K80 distances of ape's dist.dna with three groups and one taxon in none;
// the means that R's tapply and aggregate give for them.
TEST(DisplayMatrix, GroupMeansAgreeWithR)
{
    const auto taxa = ReadReferenceTable(QStringLiteral("results/display_matrix/taxa.tsv"), 3);
    const auto pairs =
        ReadReferenceTable(QStringLiteral("results/display_matrix/distances.tsv"), 3);
    const auto means =
        ReadReferenceTable(QStringLiteral("results/display_matrix/group_means.tsv"), 4);
    ASSERT_EQ(taxa.size(), 12u);
    QStringList names, groups;
    for (const QStringList &row : taxa) {
        names << row[1];
        // A dash in the table marks a taxon without a group.
        groups << (row[2] == u"-" ? QString() : row[2]);
    }
    std::vector<std::vector<double>> lower(taxa.size());
    for (std::size_t i = 0; i < lower.size(); ++i)
        lower[i].assign(i, 0.0);
    // The first index of each pair must be the larger one, since row i has room for the columns 0
    // to i-1 only.
    for (const QStringList &row : pairs)
        lower[std::size_t(row[0].toInt())][std::size_t(row[1].toInt())] = row[2].toDouble();
    auto data = PairwiseMatrix(names, lower, groups);
    // A reordered display gives the same means.
    data->MoveRow(12, 1);
    data->SortByName();
    data->MoveRow(3, 9);
    // Counts the comparisons made for each kind, so that missing or misspelled table rows cannot
    // let the test pass unnoticed.
    std::map<QString, int> checked;
    for (TDistType kind : {gdWithinGroupMean, gdBetweenGroupMean, gdNetGroupMean}) {
        const auto result = data->ComputeGroupMeans(kind);
        ASSERT_EQ(result.GroupNames.size(), 3);
        for (const QStringList &row : means) {
            const int a = int(result.GroupNames.indexOf(row[1]));
            const int b = int(result.GroupNames.indexOf(row[2]));
            // indexOf gives -1 for an unknown name, which must be stopped before the cast to
            // std::size_t. Both name columns are checked, so within rows need a known group in the
            // second one too.
            ASSERT_GE(a, 0);
            ASSERT_GE(b, 0);
            const double expected = row[3].toDouble();
            if (row[0] == u"within" && kind == gdWithinGroupMean) {
                EXPECT_NEAR(result.Within[std::size_t(a)], expected, 1e-14) << row[1].toStdString();
            } else if ((row[0] == u"between" && kind == gdBetweenGroupMean) ||
                       (row[0] == u"net" && kind == gdNetGroupMean)) {
                // Only the lower triangle is read, so the larger group index goes first; the table
                // may name the two groups in either order.
                const auto hi = std::size_t(std::max(a, b)), lo = std::size_t(std::min(a, b));
                EXPECT_NEAR(result.Matrix[hi][lo], expected, 1e-14) << row[0].toStdString();
            } else {
                continue;
            }
            ++checked[row[0]];
        }
    }
    EXPECT_EQ(checked["within"], 3);
    EXPECT_EQ(checked["between"], 3);
    EXPECT_EQ(checked["net"], 3);
}

TEST(DisplayMatrix, OverallAverage)
{
    auto data = PairwiseMatrix({"a", "b", "c"}, {{}, {0.2}, {NotComputed, 0.4}});
    // The failed pair is left out of both the sum and the count: (0.2 + 0.4) / 2.
    EXPECT_DOUBLE_EQ(data->OverallAverage(), 0.3);
    data->SetIsDataLowerLeft(false);
    EXPECT_DOUBLE_EQ(data->OverallAverage(), 0.3);
    // Zeros are real distances and average to 0; the marker is returned only when no valid pair
    // exists, as with a single taxon.
    EXPECT_EQ(UniformMatrix(3, 0.0)->OverallAverage(), 0.0);
    EXPECT_EQ(UniformMatrix(3, NotComputed)->OverallAverage(), NotComputed);
    EXPECT_EQ(UniformMatrix(1, 0.1)->OverallAverage(), NotComputed);
}

TEST(DisplayMatrix, InvalidPairsInPortions)
{
    // 20 taxa, every pair failed: 190 pairs, listed 100 and more at a time.
    auto data = UniformMatrix(20, NotComputed);
    bool more = false;
    // Start is a zero-based row index. 1 means the second row, as the first has no pairs in the
    // lower triangle.
    int start = 1;
    std::vector<int> counts;
    QStringList list;
    data->CollectInvalidPairs(more, start, counts, list);
    EXPECT_TRUE(more);
    // Rows 2 to 14 give 1 + 2 + ... + 13 = 91 pairs, and nine more from row 15 make 100.
    EXPECT_EQ(list.size(), 100);
    EXPECT_EQ(list.first(), "2,1");
    // The portion stops inside row 15; the next starts with row 16, and the
    // rest of row 15 is not listed.
    EXPECT_EQ(list.last(), "15,9");
    EXPECT_EQ(start, 15);
    data->CollectInvalidPairs(more, start, counts, list);
    EXPECT_FALSE(more);
    EXPECT_EQ(list[100], "16,1");
    // The second call appends 85 pairs, so 185 of the 190 are listed; 15,10 to 15,14 are the five
    // left out.
    EXPECT_EQ(list.size(), 100 + 15 + 16 + 17 + 18 + 19);
    data->AddInvalidPairCounts(counts, list);
    // The counts are put in front of the pairs and cover listed pairs only. T10 misses 15,10 and
    // has 18; T15 has nine from its own row and five from rows 16 to 20.
    EXPECT_EQ(list[0], "19 invalid distances for [1] T1");
    EXPECT_EQ(list[9], "18 invalid distances for [10] T10");
    EXPECT_EQ(list[14], "14 invalid distances for [15] T15");
    EXPECT_EQ(list[19], "19 invalid distances for [20] T20");
    EXPECT_EQ(list[20], "2,1");

    auto some = PairwiseMatrix({"a", "b", "c"}, {{}, {0.1}, {NotComputed, 0.2}});
    // The calls add to counts and list and continue from start, so all three are reset before
    // another matrix is read.
    counts.clear();
    list.clear();
    start = 1;
    some->CollectInvalidPairs(more, start, counts, list);
    some->AddInvalidPairCounts(counts, list);
    EXPECT_FALSE(more);
    // Taxon b has no failed pair and gets no count line.
    EXPECT_EQ(list, (QStringList{"1 invalid distances for [1] a", "1 invalid distances for [3] c",
                                 "3,1"}));
}

TEST(DisplayMatrix, PrecisionSteps)
{
    TVS_DisplayMatrix settings;
    EXPECT_EQ(settings.FPrecision, 5);
    EXPECT_EQ(settings.FStatusLines, (QStringList{" ", " "}));
    // The precision stays within 0 and 10; a step beyond either end leaves it unchanged.
    settings.FPrecision = 10;
    settings.IncPrecision();
    EXPECT_EQ(settings.FPrecision, 10);
    settings.FPrecision = 0;
    settings.DecPrecision();
    EXPECT_EQ(settings.FPrecision, 0);
}

TEST(DisplayMatrix, CaptionProperties)
{
    auto data = PairwiseMatrix({"a", "b"}, {{}, {NotComputed}});
    EXPECT_EQ(data->CaptionClassName(), "TD_DisplayMatrix");
    // Property names are matched without regard to case, and an unknown name gives an empty
    // optional.
    EXPECT_EQ(data->CaptionProperty(QStringLiteral("isdatalowerleft"))->toBool(), true);
    EXPECT_EQ(data->CaptionProperty(QStringLiteral("HasInvalidData"))->toBool(), true);
    EXPECT_FALSE(data->CaptionProperty(QStringLiteral("Other")).has_value());
}
