/*
 * Checks the distance-tree builders against trees written by other programs, against small
 * matrices worked out by hand and against a plain neighbor joining written here. A builder fills a
 * node array and branch lengths from a matrix that it also uses as work space, so several tests
 * check that the matrix is restored. Trees of other programs are compared as splits, because join
 * order and rooting may differ, while the hand-worked and plain-scan tests compare node by node.
 * Further tests cover random scan order, early stopping, refused input and the filling in of
 * missing distances.
 */
#include "treesearch/DistTreeRoutines.h"

#include "DistTreeChecks.h"
#include "ErrorMessageOf.h"
#include "foundation/VexaRandom.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace {

// Four taxa whose neighbor-joining tree is additive: ((2:1.5,3:3.5):3.5,1:2,0:1).
// Every pair ties on Q with its complement, so the tie rule decides each join.
TDoubleMatrix FourTaxa()
{
    return {{0, 3, 6, 8}, {3, 0, 7, 9}, {6, 7, 0, 5}, {8, 9, 5, 0}};
}

// Each name is both a matrix file and a key of PeerTrees(), so a new case needs both.
const QStringList PeerCases = {QStringLiteral("sim10"),  QStringLiteral("sim30"),
                               QStringLiteral("sim80"),  QStringLiteral("rand8"),
                               QStringLiteral("rand20"), QStringLiteral("rand50")};

// Describes how far a peer's output can be trusted; ExpectSameTree picks its comparisons from
// these fields.
struct TPeer
{
    // The tree's key within a case of PeerTrees().
    const char *Tree;
    double Tolerance; // the precision the peer prints its lengths with
    // The peer gives a negative branch 0 and its sibling the pair's whole
    // distance; only the topology is compared for trees with such a branch.
    bool ResolvesNegativeLengths;
    // The peer computes in single precision and lets rounding choose among
    // tied pairs: only the topology and the total length are compared, the
    // total to a relative 1e-6.
    bool SinglePrecision = false;
};

// Five printed decimals, twice for the split that joins the two root edges.
constexpr double FiveDecimals = 1.1e-5;

// The topology is compared for every peer; the lengths only where the peer's number format and its
// handling of negative branches allow it.
void ExpectSameTree(const TSplitLengths &AOurs, const TSplitLengths &APeer, const TPeer &APeerKind,
                    const QString &AWhat)
{
    const double ATolerance = APeerKind.Tolerance;
    const bool anyNegative = std::any_of(AOurs.begin(), AOurs.end(),
                                         [](const auto &split) { return split.second < 0.0; });
    const bool compareLengths =
        !(APeerKind.ResolvesNegativeLengths && anyNegative) && !APeerKind.SinglePrecision;
    if (APeerKind.SinglePrecision) {
        EXPECT_NEAR(SumOfLengths(AOurs), SumOfLengths(APeer), 1e-6 * std::fabs(SumOfLengths(APeer)))
            << AWhat.toStdString();
    }
    // An assertion in a helper leaves only the helper, so the remaining peers of the calling loop
    // are still checked.
    ASSERT_FALSE(APeer.empty()) << AWhat.toStdString();
    EXPECT_EQ(RobinsonFoulds(AOurs, APeer), 0) << AWhat.toStdString();
    // RobinsonFoulds skips single-taxon splits, so the count is needed to notice one that is
    // absent from either tree.
    EXPECT_EQ(AOurs.size(), APeer.size()) << AWhat.toStdString();
    if (compareLengths) {
        // A length printed with five decimals is off by up to 0.5e-5, so a split summed from two
        // root edges can be off by 1e-5, just within FiveDecimals.
        EXPECT_LE(LargestLengthDifference(AOurs, APeer), ATolerance) << AWhat.toStdString();
    }
}

} // namespace

// Runs each method on each peer case and compares the one resulting tree with all peers of that
// method.
TEST(MDistTreeRoutines, JoiningAgreesWithPeerPrograms)
{
    struct TMethod
    {
        const char *Name;
        // Gives the three builders, whose parameters come in different orders, one common
        // signature.
        std::function<void(TDoubleMatrix &, int, TTreePairs &, std::vector<double> &)> Build;
        std::vector<TPeer> Peers;
    };
    // The tolerance 0.0 of the single-precision peer is not used, since that flag turns the
    // comparison of lengths off.
    const std::vector<TMethod> methods = {
        {"neighbor joining",
         [](TDoubleMatrix &D, int n, TTreePairs &P, std::vector<double> &B) {
             MakeNJTree(P, B, D, n);
         },
         {{"ape_nj", 1e-9, false},
          {"quicktree_nj", FiveDecimals, true},
          {"phylip_nj", FiveDecimals, false}}},
        {"BIONJ",
         [](TDoubleMatrix &D, int n, TTreePairs &P, std::vector<double> &B) {
             MakeBIONJTree(P, B, D, n);
         },
         {{"r_bionj", 1e-9, false}, {"ape_bionj", 0.0, false, true}}},
        {"UPGMA",
         [](TDoubleMatrix &D, int n, TTreePairs &P, std::vector<double> &B) {
             JoinUPGMA(D, n, P, B);
         },
         {{"phangorn_upgma", 1e-9, false},
          {"quicktree_upgma", FiveDecimals, true},
          {"phylip_upgma", FiveDecimals, false}}},
    };
    for (const TMethod &method : methods)
        for (const QString &name : PeerCases) {
            TDoubleMatrix D = ReadPhylipMatrix(QStringLiteral("treesearch/%1.phy").arg(name));
            const TDoubleMatrix original = D;
            const int n = int(D.size());
            TTreePairs pairs;
            std::vector<double> blen;
            method.Build(D, n, pairs, blen);
            // The comparison is exact: the matrix has to be restored from a copy of its values,
            // not computed back.
            EXPECT_EQ(D, original) << method.Name << " " << name.toStdString();
            const TSplitLengths ours = SplitLengthsOf(pairs, blen, n);
            // at() throws for an unknown case or tree, so absent reference rows fail the test
            // instead of being passed over.
            for (const TPeer &peer : method.Peers)
                ExpectSameTree(ours, PeerTrees().at(name).at(QString::fromLatin1(peer.Tree)), peer,
                               name + QLatin1Char(' ') + QString::fromLatin1(peer.Tree));
        }
}

TEST(MDistTreeRoutines, JoinsFollowTheScanOrderAndBranchFormulas)
{
    // When UPGMA is set, Reduction is ignored. BLen is indexed by node, taxa first and then n+k
    // for pair k; the root has no entry, which leaves 2n-2 values.
    struct TCase
    {
        const char *Name;
        TDoubleMatrix D;
        TJoinReduction Reduction;
        bool UPGMA;
        TTreePairs Pairs;
        std::vector<double> BLen;
    };
    // In the NJ ties case the row sums are 17, 19, 18 and 22, so (1,0) gives 2*3-17-19 = -30 and
    // (3,2) gives 2*5-18-22 = -30. Joining (3,2) gives the branches 5/2 + (18-22)/4 = 1.5 and 3.5,
    // and the new node 4 is at 4.5 from taxon 0 and 5.5 from taxon 1. All three remaining pairs
    // then tie at -13, and the last one scanned, (4,1), is joined.
    const std::vector<TCase> cases = {
        // The last pair scanned among equal minima is joined: (3,2) before (1,0), then (1,u).
        {"NJ ties",
         FourTaxa(),
         TJoinReduction::NeighborJoining,
         false,
         {{2, 3}, {1, 4}, {0, 5}},
         {0.5, 2.0, 1.5, 3.5, 3.5, 0.5}},
        // Weights 0.7, then 0.5 + 2.55 / (2 * 6.55) with the reduced
        // variances; on additive distances BIONJ finds the same lengths.
        {"BIONJ weights",
         FourTaxa(),
         TJoinReduction::BIONJType,
         false,
         {{2, 3}, {1, 4}, {0, 5}},
         {0.5, 2.0, 1.5, 3.5, 3.5, 0.5}},
        // A joined pair of variance 0 takes the weight 0.5 (no division by
        // zero): d(u,0) = 6, d(u,1) = 8; then L = 0.625 and d(v,0) = 1.
        {"BIONJ zero distance",
         {{0, 4, 6, 6}, {4, 0, 8, 8}, {6, 8, 0, 0}, {6, 8, 0, 0}},
         TJoinReduction::BIONJType,
         false,
         {{2, 3}, {1, 4}, {0, 5}},
         {0.5, 3.0, 0.0, 0.0, 5.0, 0.5}},
        {"NJ two taxa",
         {{0, 0.8}, {0.8, 0}},
         TJoinReduction::NeighborJoining,
         false,
         {{0, 1}},
         {0.4, 0.4}},
        {"NJ one taxon", {{0}}, TJoinReduction::NeighborJoining, false, {}, {}},
        // Negative distances are used as they are.
        {"NJ negative distance",
         {{0, -0.2}, {-0.2, 0}},
         TJoinReduction::NeighborJoining,
         false,
         {{0, 1}},
         {-0.1, -0.1}},
        // All equal: the last pair scanned, positions (1,2), is joined first.
        {"UPGMA ties",
         {{0, 1, 1}, {1, 0, 1}, {1, 1, 0}},
         TJoinReduction::NeighborJoining,
         true,
         {{1, 2}, {0, 3}},
         {0.5, 0.5, 0.5, 0.0}},
        // Size-weighted averages: d(u,0) = (1*6 + 1*4)/2 = 5, then heights 1 and 2.5.
        {"UPGMA heights",
         {{0, 6, 4}, {6, 0, 2}, {4, 2, 0}},
         TJoinReduction::NeighborJoining,
         true,
         {{1, 2}, {0, 3}},
         {2.5, 1.0, 1.0, 1.5}},
        {"UPGMA two taxa",
         {{0, 3}, {3, 0}},
         TJoinReduction::NeighborJoining,
         true,
         {{0, 1}},
         {1.5, 1.5}},
    };
    for (const TCase &c : cases) {
        // The builders write to their matrix, so each case works on a copy.
        TDoubleMatrix D = c.D;
        const int n = int(D.size());
        TTreePairs pairs;
        std::vector<double> blen;
        if (c.UPGMA)
            JoinUPGMA(D, n, pairs, blen);
        else
            JoinNeighbors(D, n, c.Reduction, nullptr, pairs, blen);
        // The sizes must be asserted, not just expected, because the loops below index the
        // expected vectors by the actual size.
        ASSERT_EQ(pairs.size(), c.Pairs.size()) << c.Name;
        for (size_t k = 0; k < pairs.size(); ++k) {
            EXPECT_EQ(pairs[k].des1, c.Pairs[k].des1) << c.Name << " pair " << k;
            EXPECT_EQ(pairs[k].des2, c.Pairs[k].des2) << c.Name << " pair " << k;
        }
        ASSERT_EQ(blen.size(), c.BLen.size()) << c.Name;
        for (size_t v = 0; v < blen.size(); ++v)
            EXPECT_NEAR(blen[v], c.BLen[v], 1e-12) << c.Name << " branch " << v;
    }
}

// The lower triangle serves as work space and is afterwards filled from the upper one, which the
// joins leave alone. A caller with an asymmetric matrix therefore loses its lower values: D[1][0]
// goes in as 3 and comes back as 100.
TEST(MDistTreeRoutines, AsymmetricMatrixIsJoinedOnItsLowerTriangleAndRestoredFromTheUpper)
{
    TDoubleMatrix D = FourTaxa();
    D[0][1] = 100.0; // upper triangle differs from the lower one
    TTreePairs pairs, expectedPairs;
    std::vector<double> blen, expectedBLen;
    MakeNJTree(pairs, blen, D, 4);
    TDoubleMatrix lower = FourTaxa();
    MakeNJTree(expectedPairs, expectedBLen, lower, 4);
    // Both runs do the same arithmetic on the same lower triangle, so the lengths have to match
    // exactly.
    EXPECT_EQ(SplitLengthsOf(pairs, blen, 4), SplitLengthsOf(expectedPairs, expectedBLen, 4));
    EXPECT_EQ(D[1][0], 100.0);
    EXPECT_EQ(D[0][1], 100.0);
}

TEST(MDistTreeRoutines, RandomScanOrderFindsTheSameTreeOnAdditiveDistances)
{
    // Path lengths of a tree of eight taxa: no ties, so every order agrees.
    TDoubleMatrix base = ReadPhylipMatrix(QStringLiteral("treesearch/sim10.phy"));
    const int n = int(base.size());
    TTreePairs pairs;
    std::vector<double> blen;
    MakeNJTree(pairs, blen, base, n);
    const TSplitLengths fixed = SplitLengthsOf(pairs, blen, n);
    // One generator serves all runs, so each run continues its sequence instead of repeating the
    // same scan order.
    TRan1Generator random(17);
    for (int run = 0; run < 5; ++run) {
        for (TJoinReduction reduction :
             {TJoinReduction::NeighborJoining, TJoinReduction::BIONJType}) {
            TDoubleMatrix D = base;
            JoinNeighbors(D, n, reduction, &random, pairs, blen);
            EXPECT_EQ(D, base);
            // The fixed tree was built by neighbor joining, so BIONJ runs are checked only for
            // restoring the matrix.
            if (reduction == TJoinReduction::NeighborJoining) {
                const TSplitLengths shuffled = SplitLengthsOf(pairs, blen, n);
                EXPECT_EQ(RobinsonFoulds(shuffled, fixed), 0) << run;
                // Another order of joins rounds differently, so the lengths agree only to a
                // tolerance.
                EXPECT_LE(LargestLengthDifference(shuffled, fixed), 1e-12) << run;
            }
        }
    }
}

namespace {

// Neighbor joining as plainly as it can be written: every row sum anew at
// each join, every pair scanned in row order, the last of equal values kept.
void PlainNeighborJoining(TDoubleMatrix D, int n, TTreePairs &APairs, std::vector<double> &ABLen)
{
    // Position a of the scan stands for matrix row pos[a] and tree node node[a]. Entries are only
    // erased, never reordered, so pos stays ascending and a larger position always means a larger
    // row.
    std::vector<int> pos(static_cast<size_t>(n)), node(static_cast<size_t>(n));
    for (int a = 0; a < n; ++a)
        pos[size_t(a)] = node[size_t(a)] = a;
    APairs.assign(size_t(n - 1), TTreePair{});
    ABLen.assign(size_t(2 * n - 2), 0.0);
    for (int r = n; r > 1; --r) {
        // Puts the larger position first, so only the lower triangle is read, whichever way the
        // pair is given.
        auto d = [&](int a, int b) {
            return D[size_t(pos[size_t(std::max(a, b))])][size_t(pos[size_t(std::min(a, b))])];
        };
        // Each pair is visited once and its distance counted for both of its rows.
        std::vector<double> R(size_t(r), 0.0);
        for (int s = 1; s < r; ++s) {
            double acc = 0.0;
            for (int t = 0; t < s; ++t) {
                acc += d(s, t);
                R[size_t(t)] += d(s, t);
            }
            R[size_t(s)] += acc;
        }
        // This is 0 at the last join, which is why the branch formulas below treat r == 2
        // separately.
        const double rm2 = r - 2;
        int bi = 0, bj = 1;
        double best = rm2 * d(0, 1) - R[0] - R[1];
        for (int s = 1; s < r; ++s)
            for (int t = 0; t < s; ++t) {
                const double v = rm2 * d(s, t) - R[size_t(s)] - R[size_t(t)];
                // With <= a later pair of equal value replaces an earlier one; < would keep the
                // first and give other trees on ties.
                if (v <= best) {
                    best = v;
                    bi = t;
                    bj = s;
                }
            }
        const double dij = d(bi, bj);
        // Join number n-r creates node n + (n-r) = 2n-r, the number stored in node[bi] below.
        APairs[size_t(n - r)] = TTreePair{node[size_t(bi)], node[size_t(bj)]};
        // For FourTaxa the first join has dij = 5 and row sums 18 and 22, which gives 5/2 - 4/4 =
        // 1.5 for taxon 2 and 3.5 for taxon 3.
        ABLen[size_t(node[size_t(bi)])] =
            r == 2 ? dij / 2 : dij / 2 + (R[size_t(bi)] - R[size_t(bj)]) / (2 * rm2);
        ABLen[size_t(node[size_t(bj)])] =
            r == 2 ? dij / 2 : dij / 2 + (R[size_t(bj)] - R[size_t(bi)]) / (2 * rm2);
        // The new node takes over the row of bi. Each k reads its own two distances before
        // overwriting one of them, so updating in place is sound; in FourTaxa taxon 0 gets
        // (6+8-5)/2 = 4.5.
        for (int k = 0; k < r; ++k)
            if (k != bi && k != bj) {
                const double v = (d(bi, k) + d(bj, k) - dij) / 2;
                D[size_t(pos[size_t(std::max(bi, k))])][size_t(pos[size_t(std::min(bi, k))])] = v;
            }
        node[size_t(bi)] = 2 * n - r;
        // The scan always has bi < bj, so removing bj does not shift the position of the new node.
        pos.erase(pos.begin() + bj);
        node.erase(node.begin() + bj);
    }
}

} // namespace

TEST(MDistTreeRoutines, NeighborJoiningBreaksTiesAsThePlainScanDoes)
{
    // Small whole distances tie everywhere and stay exact through the
    // joins, so both ways must give the very same tree; 100 taxa are enough
    // for the working matrix to be packed several times.
    for (int seed : {1, 2, 3}) {
        const int n = 100;
        TRan1Generator random(seed);
        TDoubleMatrix D = NewSquareMatrix(n);
        // Both triangles get the same value, because the joins read the lower one and the upper
        // one is used to restore it.
        for (int a = 1; a < n; ++a)
            for (int b = 0; b < a; ++b)
                D[size_t(a)][size_t(b)] = D[size_t(b)][size_t(a)] = 1 + random.URan(4);
        TTreePairs expected, pairs;
        std::vector<double> expectedBLen, blen;
        // Takes its matrix by value, so D is still unchanged for the call that follows.
        PlainNeighborJoining(D, n, expected, expectedBLen);
        MakeNJTree(pairs, blen, D, n);
        for (int k = 0; k < n - 1; ++k) {
            EXPECT_EQ(pairs[size_t(k)].des1, expected[size_t(k)].des1) << seed << " join " << k;
            EXPECT_EQ(pairs[size_t(k)].des2, expected[size_t(k)].des2) << seed << " join " << k;
        }
        // Divisions by 2 * (r - 2) can round, so exact equality holds only while both versions
        // evaluate the branch formula in an equivalent order.
        EXPECT_EQ(blen, expectedBLen) << seed;
    }
}

TEST(MDistTreeRoutines, RandomScanOrderDrawsFromTheCallersGeneratorOnly)
{
    // Four taxa where every pair ties, so the order decides the tree.
    const TDoubleMatrix base = FourTaxa();
    // Works on a fresh copy each time, so the generator's state is the only thing that differs
    // between calls.
    auto joined = [&](TRan1Generator &ARandom) {
        TDoubleMatrix D = base;
        TTreePairs pairs;
        std::vector<double> blen;
        JoinNeighbors(D, 4, TJoinReduction::NeighborJoining, &ARandom, pairs, blen);
        return SplitLengthsOf(pairs, blen, 4);
    };
    // Notes the first number that the process-wide generator gives after this seed. The same seed
    // is set again before the joins, so any draw they made from it would shift the number read
    // afterwards.
    SetRan1Seed(5);
    const int untouched = URan(1000000);
    std::vector<TSplitLengths> first, second;
    TRan1Generator a(8), b(8);
    SetRan1Seed(5);
    for (int run = 0; run < 6; ++run)
        first.push_back(joined(a));
    EXPECT_EQ(URan(1000000), untouched) << "the process-wide generator is not drawn from";
    // Puts the process-wide generator into another state, so the second series would differ if the
    // joins depended on it.
    SetRan1Seed(99);
    for (int run = 0; run < 6; ++run)
        second.push_back(joined(b));
    EXPECT_EQ(first, second) << "the same generator state gives the same trees, whatever else runs";
    // Equal states at the end show that both series drew from their generators alike.
    EXPECT_EQ(a, b);
}

// The callback gets the number of clusters left after each join, and returning true ends the
// joining: eight taxa give 7, 6 and then 5, where it stops. The matrix has to be restored on this
// early way out too.
TEST(MDistTreeRoutines, JoiningStopsWhenAsked)
{
    TDoubleMatrix D = ReadPhylipMatrix(QStringLiteral("treesearch/rand8.phy"));
    const TDoubleMatrix original = D;
    TTreePairs pairs;
    std::vector<double> blen;
    std::vector<int> left;
    JoinNeighbors(D, 8, TJoinReduction::NeighborJoining, nullptr, pairs, blen, [&](int r) {
        left.push_back(r);
        return r == 5;
    });
    EXPECT_EQ(left, (std::vector<int>{7, 6, 5}));
    EXPECT_EQ(D, original);
}

// Every builder must reject the same bad input with the same message, and a bad value counts in
// either triangle.
TEST(MDistTreeRoutines, RefusesDistancesATreeCannotBeBuiltFrom)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct TCase
    {
        const char *Name;
        int Row, Col;
        double Value;
        QString Message;
    };
    // Messages number taxa from 1, so row 2 and column 1 are reported as taxa 2 and 3, the smaller
    // first.
    const QString bad23 = QStringLiteral(
        "The distance between taxa 2 and 3 is missing or not a finite number; a tree "
        "cannot be built from it.");
    // The failure mark is refused although it is finite, while an ordinary negative distance such
    // as -0.2 is accepted by the joins above.
    const std::vector<TCase> cases = {
        {"infinite", 2, 1, inf, bad23},
        {"minus infinite", 1, 2, -inf, bad23},
        {"undefined", 2, 1, nan, bad23},
        {"failure mark", 1, 2, -214748364.0, bad23},
    };
    using TBuild = std::function<void(TDoubleMatrix &)>;
    TTreePairs pairs;
    std::vector<double> blen;
    TRan1Generator random(3);
    // The lambdas always ask for four taxa, whatever matrix they get; the size checks below rely
    // on that. BIONJ gets a generator, so its random scan order is covered as well.
    const std::vector<std::pair<const char *, TBuild>> builders = {
        {"NJ", [&](TDoubleMatrix &D) { MakeNJTree(pairs, blen, D, 4); }},
        {"BIONJ", [&](TDoubleMatrix &D) { MakeBIONJTree(pairs, blen, D, 4, &random); }},
        {"UPGMA", [&](TDoubleMatrix &D) { JoinUPGMA(D, 4, pairs, blen); }},
    };
    for (const auto &[builder, build] : builders) {
        for (const TCase &c : cases) {
            TDoubleMatrix D = FourTaxa();
            D[size_t(c.Row)][size_t(c.Col)] = c.Value;
            EXPECT_EQ(ErrorMessageOf([&] { build(D); }), c.Message) << builder << " " << c.Name;
        }
        // Two rows for four taxa: the row count has to be checked before any row is read.
        TDoubleMatrix small = {{0, 1}, {1, 0}};
        EXPECT_EQ(ErrorMessageOf([&] { build(small); }),
                  QStringLiteral("The distance matrix has fewer rows than the 4 taxa of the tree."))
            << builder;
        // Enough rows, but the one at index 2 holds three values, and the message calls it row 3.
        TDoubleMatrix shortRow = FourTaxa();
        shortRow[2].resize(3);
        EXPECT_EQ(ErrorMessageOf([&] { build(shortRow); }),
                  QStringLiteral(
                      "Row 3 of the distance matrix has fewer values than the 4 taxa of the tree."))
            << builder;
    }
}

// A missing distance between two taxa is taken from the nearest neighbour of one of them, namely
// the one whose neighbour is closer; the other taxon's distance to that neighbour is used.
// Negative values count as missing here, whereas the joins use them as they are, so a matrix with
// such marks has to pass through this step first.
TEST(MDistTreeRoutines, EstimatesMissingDistancesFromNearestNeighbours)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct TCase
    {
        const char *Name;
        TDoubleMatrix D;
        TDoubleMatrix Expected;
    };
    const std::vector<TCase> cases = {
        // Taxon 3's nearest is 1 (0.3), taxon 2's is 1 (0.2): d(3,1) is taken.
        {"neighbour of the second taxon",
         {{0, 0.6, 0.5, 0.4}, {0.6, 0, 0.2, 0.3}, {0.5, 0.2, 0, -1}, {0.4, 0.3, -1, 0}},
         {{0, 0.6, 0.5, 0.4}, {0.6, 0, 0.2, 0.3}, {0.5, 0.2, 0, 0.3}, {0.4, 0.3, 0.3, 0}}},
        // Taxon 3's nearest (1 at 0.1) is nearer than taxon 2's: d(1,2) is taken.
        {"neighbour of the first taxon",
         {{0, 0.6, 0.5, 0.4}, {0.6, 0, 0.2, 0.1}, {0.5, 0.2, 0, -1}, {0.4, 0.1, -1, 0}},
         {{0, 0.6, 0.5, 0.4}, {0.6, 0, 0.2, 0.1}, {0.5, 0.2, 0, 0.2}, {0.4, 0.1, 0.2, 0}}},
        // Undefined counts as missing.
        {"undefined value",
         {{0, 0.6, 0.5, 0.4}, {0.6, 0, 0.2, 0.1}, {0.5, 0.2, 0, nan}, {0.4, 0.1, nan, 0}},
         {{0, 0.6, 0.5, 0.4}, {0.6, 0, 0.2, 0.1}, {0.5, 0.2, 0, 0.2}, {0.4, 0.1, 0.2, 0}}},
        // Nothing known: every cell ends at 0.
        {"all missing", {{0, -1, -1}, {-1, 0, -1}, {-1, -1, 0}}, {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}},
        {"nothing missing", FourTaxa(), FourTaxa()},
    };
    for (const TCase &c : cases) {
        TDoubleMatrix D = c.D;
        EstimateMissingDistances(D, int(D.size()));
        // Estimates are copies of known distances or 0, so exact comparison works, and it also
        // requires both triangles to be filled. An undefined value left behind would fail, as it
        // equals nothing.
        EXPECT_EQ(D, c.Expected) << c.Name;
    }
}
