/*
 * Runs the tree computers directly, without a thread around them: the two joining computers fill a
 * tree they are given, the minimum-evolution computer works on a tree list that must already hold
 * a start tree. Results are turned into maps from split to branch length and compared with free
 * routines working on the same distances, so node numbering does not matter. The computers take
 * raw pointers to the tree or list and to the matrix, which therefore have to outlive them. A
 * progress recorder hooked in before the run logs the reports and can answer one of them with a
 * stop.
 */
#include "treesearch/TreeComputer.h"

#include "DistTreeChecks.h"
#include "ErrorMessageOf.h"
#include "datamodel/TreeData.h"
#include "datamodel/TreeList.h"
#include "foundation/ErrorMessages.h"
#include "treesearch/OLSTree.h"

#include <gtest/gtest.h>
#include <limits>
#include <set>

namespace {

// Logs the reports of one computation and can stop it. The callback keeps a pointer to this
// record, so the record must stay in place for as long as the computer may report.
struct TProgressRecord
{
    std::vector<QString> Status;
    std::vector<int> Values;
    int StopAt = -1; // the call (from 0) that answers true

    TTreeProgress Callback()
    {
        // The report is stored before the comparison, so the index of the current call is size() -
        // 1. With StopAt = 1 the second report answers true and two values are on record; the
        // default -1 never matches, because the index starts at 0.
        return [this](const QString &AStatus, int AValue) {
            Status.push_back(AStatus);
            Values.push_back(AValue);
            return int(Values.size()) - 1 == StopAt;
        };
    }
};

// Gives a tree as split lengths, which two trees share when they have the same unrooted shape,
// whatever their node numbers. The loop covers nodes 0 to 2n - 3; the root, node 2n - 2, has no
// branch above it. For 4 taxa these are nodes 0 to 5, with the root at 6.
TSplitLengths SplitsOf(const TTreeData &ATree)
{
    std::vector<double> blen;
    for (int v = 0; v < 2 * ATree.NoOfOTUs() - 2; ++v)
        blen.push_back(ATree.BLen(v));
    return SplitLengthsOf(NodeArrayOf(ATree), blen, ATree.NoOfOTUs());
}

// Path lengths of the unrooted tree ((0:1,1:2):1.5, 2:1, (3:2,4:1):0, 5:3):
// the zero edge above {3,4} lets its two interchanges fit equally well.
TDoubleMatrix ZeroEdgeMatrix()
{
    const double e01 = 1.5, e34 = 0.0;
    const double t[6] = {1, 2, 1, 2, 1, 3};
    TDoubleMatrix D = NewSquareMatrix(6);
    // Length of the interior edges between two tips. Pairs on the same side have returned before
    // the sums, so a side of 0 on either tip means that the path crosses the edge above {0,1}
    // exactly once. For tips 0 and 3 this gives 1.5 + 0, and D[0][3] = 1 + 2 + 1.5 = 4.5.
    auto inner = [&](int a, int b) {
        const int side[6] = {0, 0, 1, 2, 2, 1}; // 0: {0,1}, 2: {3,4}, 1: the centre
        if (side[a] == side[b])
            return 0.0;
        double d = 0.0;
        if (side[a] == 0 || side[b] == 0)
            d += e01;
        if (side[a] == 2 || side[b] == 2)
            d += e34;
        return d;
    };
    for (int a = 0; a < 6; ++a)
        for (int b = 0; b < 6; ++b)
            if (a != b)
                D[size_t(a)][size_t(b)] = t[a] + t[b] + inner(a, b);
    return D;
}

// The list owns one blank tree of n taxa. The caller has to keep the returned pointer, since a
// computer gets only the raw address of the list.
std::unique_ptr<TTreeList> ListWithStartTree(int n)
{
    auto list = std::make_unique<TTreeList>();
    list->Add(std::make_unique<TTreeData>(n, true, false, false));
    return list;
}

} // namespace

TEST(TreeComputer, JoiningComputersReportEachJoinAndMatchTheRoutines)
{
    struct TCase
    {
        const char *Name;
        bool UPGMA;
        int Taxa;
        QString Status;
        std::vector<int> Progress;
    };
    // The expected values follow n(n - 1) - k(k - 1) with k clusters left after a join: for 4 taxa
    // 12 - 6 = 6, 12 - 2 = 10 and 12 - 0 = 12, then a closing report that repeats the maximum. Two
    // taxa need one join, which gives 2 and the closing 2.
    const std::vector<TCase> cases = {
        {"NJ", false, 4, QStringLiteral("Searching NJ Tree"), {6, 10, 12, 12}},
        {"UPGMA", true, 4, QStringLiteral("Searching UPGMA Tree"), {6, 10, 12, 12}},
        {"NJ two taxa", false, 2, QStringLiteral("Searching NJ Tree"), {2, 2}},
    };
    for (const TCase &c : cases) {
        TDoubleMatrix D =
            c.Taxa == 4 ? TDoubleMatrix{{0, 3, 6, 8}, {3, 0, 7, 9}, {6, 7, 0, 5}, {8, 9, 5, 0}}
                        : TDoubleMatrix{{0, 0.8}, {0.8, 0}};
        // Kept to show that the computer leaves the caller's matrix as it was. The comparison
        // comes before the reference routines below, which get the same D.
        const TDoubleMatrix original = D;
        TTreeData tree(c.Taxa, true, false, false);
        std::unique_ptr<TCustomTreeComputer> computer;
        if (c.UPGMA)
            computer = std::make_unique<TUPGMATreeComputer>(&tree, &D);
        else
            computer = std::make_unique<TNJTreeComputer>(&tree, &D);
        TProgressRecord record;
        computer->OnProgress = record.Callback();
        EXPECT_EQ(computer->GetMaxProgress(), c.Taxa * (c.Taxa - 1)) << c.Name;
        computer->ComputeTree();
        EXPECT_EQ(record.Values, c.Progress) << c.Name;
        for (const QString &s : record.Status)
            EXPECT_EQ(s, c.Status) << c.Name;
        EXPECT_EQ(D, original) << c.Name;

        TTreePairs pairs;
        std::vector<double> blen;
        if (c.UPGMA)
            JoinUPGMA(D, c.Taxa, pairs, blen);
        else
            MakeNJTree(pairs, blen, D, c.Taxa);
        // An exact comparison with no tolerance: the computer has to arrive at the same
        // floating-point lengths as the routine, not just at close ones.
        EXPECT_EQ(SplitsOf(tree), SplitLengthsOf(pairs, blen, c.Taxa)) << c.Name;
    }
}

TEST(TreeComputer, AStoppedComputationEndsAsStoppedWithoutAPartialTree)
{
    const TDoubleMatrix original = ReadPhylipMatrix(QStringLiteral("treesearch/sim30.phy"));
    const int n = int(original.size());
    // A blank tree has both descendants at 0 in each of its n - 1 interior nodes, so one stored
    // join is enough to show up here.
    auto untouched = [n](const TTreeData &ATree) {
        for (int k = 0; k < n - 1; ++k)
            if (ATree.NodeArray(k).des1 != 0 || ATree.NodeArray(k).des2 != 0)
                return false;
        return true;
    };
    struct TCase
    {
        // A negative StopAt marks the stop inside the search; its call number depends on the
        // number of taxa and is filled in below as n. That case is left out of the check for an
        // untouched tree.
        const char *Name;
        int StopAt;
    };
    for (const TCase c : {TCase{"NJ", 1}, TCase{"UPGMA", 1}, TCase{"NJ", 20},
                          TCase{"ME start tree", 3}, TCase{"ME search", -2}}) {
        SCOPED_TRACE(std::string(c.Name) + " " + std::to_string(c.StopAt));
        TDoubleMatrix D = original;
        // Both a tree and a list are made for each case, but only one of them is given to the
        // computer. The check at the end of the loop picks the one in use by the prefix "ME" of
        // the name.
        TTreeData tree(n, true, false, false);
        auto list = ListWithStartTree(n);
        std::unique_ptr<TTreeComputer> computer;
        if (std::string(c.Name) == "NJ")
            computer = std::make_unique<TNJTreeComputer>(&tree, &D);
        else if (std::string(c.Name) == "UPGMA")
            computer = std::make_unique<TUPGMATreeComputer>(&tree, &D);
        else
            computer = std::make_unique<TMETreeComputer>(list.get(), &D);
        TProgressRecord record;
        // The search's first report: the start tree's n - 1 joins and its closing report come
        // first.
        record.StopAt = c.StopAt >= 0 ? c.StopAt : n;
        computer->OnProgress = record.Callback();
        EXPECT_THROW(computer->ComputeTree(), EVexaStopped);
        EXPECT_EQ(int(record.Values.size()), record.StopAt + 1) << "no report after the stop";
        EXPECT_EQ(D, original);
        if (c.StopAt >= 0) {
            EXPECT_TRUE(
                untouched(std::string(c.Name).rfind("ME", 0) == 0 ? *list->Items(0) : tree));
        }
    }
}

TEST(TreeComputer, MinimumEvolutionSearchKeepsOneBestTree)
{
    for (const char *name : {"sim10", "rand20", "sim30"}) {
        TDoubleMatrix D =
            ReadPhylipMatrix(QStringLiteral("treesearch/%1.phy").arg(QString::fromLatin1(name)));
        const int n = int(D.size());
        auto list = ListWithStartTree(n);
        TMETreeComputer computer(list.get(), &D);
        TProgressRecord record;
        computer.OnProgress = record.Callback();
        computer.ComputeTree();
        ASSERT_EQ(list->NoOfTrees(), 1) << name;
        const TTreeData &best = *list->Items(0);
        EXPECT_EQ(computer.Tree, &best);
        EXPECT_EQ(best.Freq, 1.0);
        // A separate least-squares solution for the topology found. It checks two things the
        // search reports: the tree's Value as the sum of its branch lengths, and the single
        // lengths.
        const TSplitLengths dense = DenseLeastSquares(NodeArrayOf(best), n, D);
        EXPECT_NEAR(best.Value, SumOfLengths(dense), 1e-9) << name;
        EXPECT_LE(LargestLengthDifference(SplitsOf(best), dense), 1e-9) << name;
        EXPECT_EQ(best.NodeArray(n - 2).des1, n - 1) << "rooted at the last taxon";
        ASSERT_FALSE(record.Values.empty());
        EXPECT_EQ(record.Values.back(), 100) << name;
        for (size_t i = 1; i < record.Values.size(); ++i)
            EXPECT_GE(record.Values[i], record.Values[i - 1]) << name;

        // The search is no worse than the neighbor-joining start and than
        // the improvement routine that shares its rearrangements.
        TTreePairs pairs;
        std::vector<double> blen;
        MakeNJTree(pairs, blen, D, n);
        // The total length of the neighbor-joining topology after a least-squares fit. It is taken
        // before ImproveMETree gets the same pairs and lengths, so it stands for the start and not
        // for the improved tree.
        const double nj = FitBranchLengthsToDistances(pairs, blen, n, D);
        EXPECT_LE(best.Value, nj + 1e-12) << name;
        EXPECT_LE(best.Value, ImproveMETree(pairs, blen, n, D) + 1e-9) << name;
    }
}

TEST(TreeComputer, SecondPhaseCollectsEquallyShortTrees)
{
    TDoubleMatrix D = ZeroEdgeMatrix();
    auto list = ListWithStartTree(6);
    TMETreeComputer computer(list.get(), &D);
    computer.SearchLevel = 3;
    TProgressRecord record;
    computer.OnProgress = record.Callback();
    computer.ComputeTree();
    // An edge of length zero can be resolved in three ways, the generating topology and its two
    // interchanges, and each has the length 11.5 = (1 + 2 + 1 + 2 + 1 + 3) + 1.5. More than three
    // trees would mean a duplicate or a longer tree in the list.
    ASSERT_GE(list->NoOfTrees(), 2);
    ASSERT_LE(list->NoOfTrees(), 3);
    std::set<std::vector<QString>> topologies;
    const double best = list->Items(0)->Value;
    EXPECT_NEAR(best, 11.5, 1e-9) << "the tree length of the generating tree";
    for (int i = 0; i < list->NoOfTrees(); ++i) {
        const TTreeData &t = *list->Items(i);
        // A tree counts as equally short within a relative 1e-10, here about 1.15e-9 on a length
        // of 11.5, which leaves room for rounding between the fits.
        EXPECT_LE(t.Value, (1.0 + 1e-10) * best);
        if (i > 0) {
            EXPECT_GE(t.Value, list->Items(i - 1)->Value);
        }
        EXPECT_NEAR(t.Value, SumOfLengths(DenseLeastSquares(NodeArrayOf(t), 6, D)), 1e-9);
        // Only the splits go into the set, without their lengths, so two trees that differ just in
        // branch lengths would count as one topology.
        std::vector<QString> splits;
        for (const auto &[split, length] : SplitsOf(t))
            splits.push_back(split);
        topologies.insert(splits);
    }
    EXPECT_EQ(int(topologies.size()), list->NoOfTrees()) << "each kept tree is another topology";
    EXPECT_GT(record.Values.back(), 66);
}

TEST(TreeComputer, LeastSquaresTreeKeepsTheTopologyRootedAtTheLastTaxon)
{
    TDoubleMatrix D = ReadPhylipMatrix(QStringLiteral("treesearch/sim10.phy"));
    auto list = ListWithStartTree(10);
    TTreePairs pairs;
    std::vector<double> blen;
    MakeNJTree(pairs, blen, D, 10);
    // Stored before the fit below, so the tree in the list starts with the joining lengths and the
    // computer has to fit its own.
    StoreTree(*list->Items(0), pairs, blen);
    const double length = FitBranchLengthsToDistances(pairs, blen, 10, D);
    TMETreeComputer computer(list.get(), &D);
    TTreeData *result = computer.ComputeOLSTree();
    ASSERT_EQ(result, list->Items(0));
    EXPECT_EQ(RobinsonFoulds(SplitsOf(*result), SplitLengthsOf(pairs, blen, 10)), 0);
    EXPECT_LE(LargestLengthDifference(SplitsOf(*result), SplitLengthsOf(pairs, blen, 10)), 1e-12);
    EXPECT_NEAR(result->Value, length, 1e-12);
    // With 10 taxa interior node 8 is the root. Its first child is the last taxon with length 0,
    // so the other child carries the full length of that edge.
    EXPECT_EQ(result->NodeArray(8).des1, 9);
    EXPECT_EQ(result->BLen(9), 0.0);
}

TEST(TreeComputer, LastTaxonIsTriedOnEveryBranch)
{
    TDoubleMatrix D = ReadPhylipMatrix(QStringLiteral("treesearch/sim10.phy"));
    const int n = 10;
    // The true tree of the nine other taxa: neighbor joining on them.
    TDoubleMatrix nine = NewSquareMatrix(n - 1);
    for (int i = 0; i < n - 1; ++i)
        for (int j = 0; j < n - 1; ++j)
            nine[size_t(i)][size_t(j)] = D[size_t(i)][size_t(j)];
    TTreePairs pairs;
    std::vector<double> blen;
    MakeNJTree(pairs, blen, nine, n - 1);
    // Hang taxon 9 above the root of the nine-taxon tree.
    TTreePairs start = pairs;
    // In the nine-taxon tree number 9 is the first interior node; in the ten-taxon tree it is the
    // new taxon. Interior numbers therefore move up by one, 9 to 10 and the old root 16 to 17 = 2n
    // - 3. The shift is done on a copy because the unshifted pairs are needed later for the fixed
    // splits.
    for (TTreePair &p : start) {
        if (p.des1 >= n - 1)
            ++p.des1;
        if (p.des2 >= n - 1)
            ++p.des2;
    }
    start.push_back(TTreePair{2 * n - 3, n - 1});
    auto list = ListWithStartTree(n);
    StoreTree(*list->Items(0), start, std::vector<double>(size_t(2 * n - 2), 0.0));

    TMETreeComputer computer(list.get(), &D);
    TProgressRecord record;
    computer.OnProgress = record.Callback();
    computer.SearchLastOTUPosition();
    // An unrooted tree of nine taxa has 2 * 9 - 3 = 15 branches, and 2n - 5 = 15 for n = 10: one
    // tree for each place where the last taxon can go. The reports number one more, 16.
    ASSERT_EQ(list->NoOfTrees(), 2 * n - 5);
    EXPECT_EQ(int(record.Values.size()), 2 * n - 4);
    std::set<std::vector<QString>> topologies;
    const TSplitLengths fixed = SplitLengthsOf(pairs, blen, n - 1);
    for (int i = 0; i < list->NoOfTrees(); ++i) {
        const TTreeData &t = *list->Items(i);
        if (i > 0) {
            EXPECT_GE(t.Value, list->Items(i - 1)->Value);
        }
        EXPECT_NEAR(t.Value, SumOfLengths(DenseLeastSquares(NodeArrayOf(t), n, D)), 1e-9);
        std::vector<QString> splits;
        int kept = 0;
        for (const auto &[split, length] : SplitsOf(t)) {
            splits.push_back(split);
            // Without the new taxon each tree is the fixed tree again.
            QString rest = split.left(n - 1);
            // A split needs two taxa on both sides to say anything about the topology. When taxon
            // 9 hangs on the branch of taxon 3, the split {3,9} shrinks to "000100000" without it
            // and is passed over.
            if (rest.count(QLatin1Char('1')) >= 2 && rest.count(QLatin1Char('0')) >= 2 &&
                fixed.count(rest))
                ++kept;
        }
        topologies.insert(splits);
        EXPECT_GE(kept, n - 5) << "tree " << i;
    }
    EXPECT_EQ(int(topologies.size()), 2 * n - 5);
}

TEST(TreeComputer, SearchFailuresNameTheirCause)
{
    TDoubleMatrix D = {{0, 3, 6, 8}, {3, 0, 7, 9}, {6, 7, 0, 5}, {8, 9, 5, 0}};
    // Both cells are set, so the matrix fails for the missing value and not for differing
    // triangles. The message counts taxa from 1: cell [1][2] is reported as taxa 2 and 3.
    D[2][1] = D[1][2] = std::numeric_limits<double>::quiet_NaN();
    auto list = ListWithStartTree(4);
    TMETreeComputer computer(list.get(), &D);
    EXPECT_EQ(
        ErrorMessageOf([&] { computer.ComputeTree(); }),
        QStringLiteral(
            "ME tree making failed.\nThe distance between taxa 2 and 3 is missing or not a finite "
            "number; a tree cannot be built from it."));

    // Without the joining start (which copies the upper triangle down) a
    // matrix with two different triangles is refused.
    TDoubleMatrix asymmetric = {{0, 3, 6, 8}, {3, 0, 7, 9}, {6, 7, 0, 5}, {8, 9, 4, 0}};
    auto start = ListWithStartTree(4);
    StoreTree(*start->Items(0), {{0, 1}, {2, 3}, {4, 5}}, std::vector<double>(6, 0.0));
    TMETreeComputer fixedStart(start.get(), &asymmetric);
    // The computer now starts from the stored tree and the matrix is not passed through the
    // joining step, so D[2][3] = 5 against D[3][2] = 4 is noticed.
    fixedStart.IsNJInitialTree = false;
    EXPECT_EQ(
        ErrorMessageOf([&] { fixedStart.ComputeTree(); }),
        QStringLiteral(
            "ME tree making failed.\nThe distance matrix is not symmetric: taxa 3 and 4 have two "
            "different distances."));
    // The same computer is used again after its failure. This time the joining start writes the
    // upper value 5 over the 4 in the caller's own matrix.
    fixedStart.IsNJInitialTree = true;
    fixedStart.ComputeTree();
    EXPECT_EQ(asymmetric[3][2], 5.0);

    // Taking the last of two taxa away leaves a single one, which has no branch to place it on.
    TDoubleMatrix two = {{0, 1}, {1, 0}};
    auto small = ListWithStartTree(2);
    TMETreeComputer placing(small.get(), &two);
    EXPECT_EQ(ErrorMessageOf([&] { placing.SearchLastOTUPosition(); }),
              QStringLiteral("A taxon can only be placed on a tree of at least two other taxa."));
}
