/*
 * Checks the least-squares fit of branch lengths to a distance matrix and the minimum-evolution
 * search that rearranges a fitted tree. Typically a test takes a matrix and a tree given as pairs
 * of child nodes, lets FitBranchLengthsToDistances fill the branch lengths, and then hands both to
 * ImproveMETree, which replaces them in place. Results are compared as lengths keyed by split, so
 * node numbering and root position do not matter. The expected values come from a dense
 * least-squares solution, stored peer trees or small matrices worked out by hand. The fit has to
 * come before an observed search, because its total is the length the observer starts counting
 * from.
 */
#include "treesearch/OLSTree.h"

#include "DistTreeChecks.h"
#include "ErrorMessageOf.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

// Each name is both the file name of a matrix and the key into PeerTrees and PeerTopologies. The
// lookups use at(), which throws on an unknown key, so a new case needs its matrix file and its
// table entries together.
const QStringList PeerCases = {QStringLiteral("sim10"),  QStringLiteral("sim30"),
                               QStringLiteral("sim80"),  QStringLiteral("rand8"),
                               QStringLiteral("rand20"), QStringLiteral("rand50")};

TDoubleMatrix PeerMatrix(const QString &ACase)
{
    return ReadPhylipMatrix(QStringLiteral("treesearch/%1.phy").arg(ACase));
}

// Checks every candidate (or only the accepted ones) against a least-squares
// fit of the whole tree from scratch, and keeps the running tree length.
class TRecomputingObserver : public IRearrangementObserver
{
public:
    TRecomputingObserver(const TDoubleMatrix &D, double AStartLength, bool AAllCandidates)
        : FD(D), FLength(AStartLength), FAllCandidates(AAllCandidates)
    {
    }
    // The tree already has its new shape here, since Check fits the topology it is given. Only the
    // difference of the two sums is used, so they need not be whole tree lengths: from 20.0, an
    // old sum of 7.5 and a new one of 7.0 give 19.5.
    void CandidateAccepted(TOLSTree &ATree, TRearrangement AKind, int, double AOldSum,
                           double ANewSum) override
    {
        FLength += ANewSum - AOldSum;
        ++Accepted;
        Kinds.push_back(AKind);
        Check(ATree, FLength);
        EXPECT_NEAR(ATree.TreeLength(), FLength, 1e-9);
    }
    // The tree is looked at while it still has the candidate's shape, so the expected length
    // includes the change. FLength itself stays as it was, because the search goes on from the
    // tree before this candidate.
    void CandidateRejected(TOLSTree &ATree, TRearrangement AKind, int, int, double AOldSum,
                           double ANewSum) override
    {
        ++Rejected;
        Kinds.push_back(AKind);
        if (FAllCandidates)
            Check(ATree, FLength + ANewSum - AOldSum);
    }
    int Accepted = 0;
    int Rejected = 0;
    std::vector<TRearrangement> Kinds;
    double Length() const { return FLength; }

private:
    // Writes the tree out and solves the same topology densely, then compares the total and each
    // split's length. The total alone could hide errors on two branches that cancel out.
    void Check(const TOLSTree &ATree, double AExpected)
    {
        TTreePairs pairs;
        std::vector<double> blen;
        ATree.WriteTo(pairs, blen);
        const int n = ATree.NoOfOTUs();
        const TSplitLengths dense = DenseLeastSquares(pairs, n, FD);
        EXPECT_NEAR(SumOfLengths(dense), AExpected, 1e-9);
        EXPECT_LE(LargestLengthDifference(SplitLengthsOf(pairs, blen, n), dense), 1e-9);
    }
    // Held by reference, so the matrix has to outlive the observer and must keep the values the
    // search works on.
    const TDoubleMatrix &FD;
    double FLength;
    bool FAllCandidates;
};

} // namespace

TEST(MOLSTree, LeastSquaresLengthsAgreeWithALinearFit)
{
    for (const QString &name : PeerCases) {
        TDoubleMatrix D = PeerMatrix(name);
        const int n = int(D.size());
        struct TTopology
        {
            // Key of the stored fit in PeerTrees that belongs to this topology.
            const char *Peer;
            TTreePairs Pairs;
        };
        TTreePairs nj;
        std::vector<double> blen;
        MakeNJTree(nj, blen, D, n);
        const std::vector<TTopology> topologies = {
            {"lsq_on_nj", nj},
            {"lsq_on_fastme", PeerTopologies().at(name).at(QStringLiteral("fastme_ols"))}};
        for (const TTopology &t : topologies) {
            // The lengths left in blen by the previous topology are overwritten by this fit.
            const double length = FitBranchLengthsToDistances(t.Pairs, blen, n, D);
            const TSplitLengths ours = SplitLengthsOf(t.Pairs, blen, n);
            const TSplitLengths &fit = PeerTrees().at(name).at(QString::fromLatin1(t.Peer));
            EXPECT_EQ(RobinsonFoulds(ours, fit), 0) << name.toStdString() << " " << t.Peer;
            EXPECT_LE(LargestLengthDifference(ours, fit), 1e-9)
                << name.toStdString() << " " << t.Peer;
            EXPECT_NEAR(length, SumOfLengths(fit), 1e-9) << name.toStdString() << " " << t.Peer;
        }
    }
}

TEST(MOLSTree, LeastSquaresLengthsFollowTheInputRooting)
{
    // Additive distances of the unrooted tree ((0:1,1:2):3,(2:4,3:5)), rooted
    // three ways; the taxon 3 is the last one.
    const TDoubleMatrix additive = {{0, 3, 8, 9}, {3, 0, 9, 10}, {8, 9, 0, 9}, {9, 10, 9, 0}};
    struct TCase
    {
        const char *Name;
        // Pair k holds the children of internal node n + k, so with four taxa the three pairs
        // describe nodes 4, 5 and 6, and 6 is the root.
        TTreePairs Pairs;
        // Indexed by node number and without an entry for the root, which makes six values for
        // four taxa.
        std::vector<double> BLen;
    };
    const std::vector<TCase> cases = {
        // Root on the inner edge: the child without taxon 3 carries all of it.
        {"inner root", {{0, 1}, {2, 3}, {4, 5}}, {1, 2, 4, 5, 3, 0}},
        // Root beside taxon 3: it gets 0, the root's other child its edge.
        {"root beside the last taxon", {{0, 1}, {4, 2}, {5, 3}}, {1, 2, 4, 0, 3, 5}},
        // Root beside taxon 0: the path up from taxon 3 was reversed; the
        // root's child on that path gets 0, taxon 0 the whole root edge.
        {"root beside the first taxon", {{2, 3}, {4, 1}, {0, 5}}, {1, 2, 4, 5, 3, 0}},
    };
    for (const TCase &c : cases) {
        TDoubleMatrix D = additive;
        D[2][2] = 7.0; // the diagonal is no distance and is cleared
        std::vector<double> blen;
        // The total is 1 + 2 + 3 + 4 + 5 = 15 for all three rootings, since moving the root only
        // changes which node carries an edge.
        EXPECT_NEAR(FitBranchLengthsToDistances(c.Pairs, blen, 4, D), 15.0, 1e-12) << c.Name;
        EXPECT_EQ(D[2][2], 0.0);
        ASSERT_EQ(blen.size(), c.BLen.size());
        for (size_t v = 0; v < blen.size(); ++v)
            EXPECT_NEAR(blen[v], c.BLen[v], 1e-12) << c.Name << " branch " << v;
    }
}

TEST(MOLSTree, NegativeLeastSquaresLengthsAreKept)
{
    // Taxa 0 and 1 far apart but each close to 2 and 3: no tree fits, and the
    // fitted inner edge of ((0,1),(2,3)) is negative.
    TDoubleMatrix D = {{0, 10, 1, 1}, {10, 0, 1, 1}, {1, 1, 0, 1}, {1, 1, 1, 0}};
    const TTreePairs pairs = {{0, 1}, {2, 3}, {4, 5}};
    std::vector<double> blen;
    const double length = FitBranchLengthsToDistances(pairs, blen, 4, D);
    const TSplitLengths dense = DenseLeastSquares(pairs, 4, D);
    // The key marks taxa 2 and 3 as one side of the split. For four taxa the fitted inner edge is
    // a quarter of the four distances across it minus half of the two distances beside it: 4/4 -
    // (10 + 1)/2 = -4.5.
    EXPECT_LT(dense.at(QStringLiteral("0011")), 0.0);
    EXPECT_LE(LargestLengthDifference(SplitLengthsOf(pairs, blen, 4), dense), 1e-12);
    EXPECT_NEAR(length, SumOfLengths(dense), 1e-12);
}

TEST(MOLSTree, EveryCandidateOfTheSearchMatchesAFitFromScratch)
{
    struct TCase
    {
        const char *Case;
        bool AllCandidates;
    };
    // With false only the accepted trees are refitted, which spares a dense solution for each
    // rejected candidate of those two cases.
    for (const TCase &c : {TCase{"rand8", true}, TCase{"sim10", true}, TCase{"rand20", true},
                           TCase{"sim30", false}, TCase{"rand50", false}}) {
        TDoubleMatrix D = PeerMatrix(QString::fromLatin1(c.Case));
        const int n = int(D.size());
        TTreePairs pairs;
        std::vector<double> blen;
        MakeNJTree(pairs, blen, D, n);
        const double start = FitBranchLengthsToDistances(pairs, blen, n, D);
        TRecomputingObserver observer(D, start, c.AllCandidates);
        const double length = ImproveMETree(pairs, blen, n, D, &observer);
        // The observer's length is the start plus the accepted changes. Agreement here shows that
        // no change went unreported, and the dense fit on the next line checks the final tree
        // independently of that sum.
        EXPECT_NEAR(length, observer.Length(), 1e-9) << c.Case;
        EXPECT_NEAR(length, SumOfLengths(DenseLeastSquares(pairs, n, D)), 1e-9) << c.Case;
        EXPECT_LE(length, start + 1e-12) << c.Case;
        // The result is rooted at the last taxon, with length 0 above it.
        EXPECT_EQ(pairs.back().des1, n - 1) << c.Case;
        EXPECT_EQ(blen[size_t(n - 1)], 0.0) << c.Case;
        // Converted to std::string because comparing two char pointers with == would compare
        // addresses.
        if (std::string(c.Case) == "rand20") {
            EXPECT_GT(observer.Accepted, 0) << "random distances leave room for rearranging";
        }
    }
}

TEST(MOLSTree, SearchIsNoWorseThanAnIndependentMinimumEvolutionTree)
{
    for (const QString &name : PeerCases) {
        TDoubleMatrix D = PeerMatrix(name);
        const int n = int(D.size());
        TTreePairs pairs;
        std::vector<double> blen;
        MakeNJMETree(pairs, blen, D, n);
        const TSplitLengths ours = SplitLengthsOf(pairs, blen, n);
        const TSplitLengths &peer = PeerTrees().at(name).at(QStringLiteral("lsq_on_fastme"));
        // With the same splits the two lengths have to agree both ways. With different splits the
        // search may have found a shorter tree, so only a longer one fails.
        if (RobinsonFoulds(ours, peer) == 0) {
            EXPECT_NEAR(SumOfLengths(ours), SumOfLengths(peer), 1e-9) << name.toStdString();
        } else {
            EXPECT_LE(SumOfLengths(ours), SumOfLengths(peer) + 1e-9) << name.toStdString();
        }
    }
}

TEST(MOLSTree, SearchOnAnOptimalTreeSettlesInOnePass)
{
    struct TCase
    {
        const char *Name;
        TDoubleMatrix D;
        TTreePairs Pairs;
        // Number of rejected candidates expected, or -1 where the count and the kinds of
        // rearrangement are not checked.
        int Candidates;
    };
    // Additive distances of ((0:1,1:2):3,(2:4,3:5)) and of a six-taxon
    // caterpillar ((((0:1,1:1):1,2:2):1,3:1):2,(4:1,5:3)).
    const std::vector<TCase> cases = {
        {"four taxa: two interchanges of the one inner edge",
         {{0, 3, 8, 9}, {3, 0, 9, 10}, {8, 9, 0, 9}, {9, 10, 9, 0}},
         {{0, 1}, {2, 3}, {4, 5}},
         2},
        {"six taxa",
         {{0, 2, 4, 4, 6, 8},
          {2, 0, 4, 4, 6, 8},
          {4, 4, 0, 4, 6, 8},
          {4, 4, 4, 0, 4, 6},
          {6, 6, 6, 4, 0, 4},
          {8, 8, 8, 6, 4, 0}},
         {{0, 1}, {6, 2}, {7, 3}, {4, 5}, {8, 9}},
         -1},
    };
    for (const TCase &c : cases) {
        TDoubleMatrix D = c.D;
        const int n = int(D.size());
        TTreePairs pairs = c.Pairs;
        std::vector<double> blen;
        const double start = FitBranchLengthsToDistances(pairs, blen, n, D);
        const TSplitLengths before = SplitLengthsOf(pairs, blen, n);
        TRecomputingObserver observer(D, start, true);
        // The distances fit the starting tree exactly, so no other topology is shorter and the
        // search has to hand back the length it was given.
        EXPECT_NEAR(ImproveMETree(pairs, blen, n, D, &observer), start, 1e-12) << c.Name;
        EXPECT_EQ(observer.Accepted, 0) << c.Name;
        EXPECT_EQ(RobinsonFoulds(SplitLengthsOf(pairs, blen, n), before), 0) << c.Name;
        if (c.Candidates >= 0) {
            EXPECT_EQ(observer.Rejected, c.Candidates) << c.Name;
            for (TRearrangement kind : observer.Kinds)
                EXPECT_EQ(kind, TRearrangement::OneEdge) << c.Name;
        }
    }
}

// A four-taxon fit has the length of half the two distances within the pairs plus a quarter of the
// four between them. The start gives 17/2 + 23/4 = 14.25, ((0,3),(1,2)) gives the same 14.25 and
// is no gain, and ((0,2),(1,3)) gives 6/2 + 34/4 = 11.5.
TEST(MOLSTree, FourTaxaTakeTheBetterInterchange)
{
    // Distances of ((0,2),(1,3)) handed over as ((0,1),(2,3)): the first
    // interchange fails, the second one is accepted.
    TDoubleMatrix D = {{0, 9, 3, 9}, {9, 0, 8, 3}, {3, 8, 0, 8}, {9, 3, 8, 0}};
    TTreePairs pairs = {{0, 1}, {2, 3}, {4, 5}};
    std::vector<double> blen;
    const double start = FitBranchLengthsToDistances(pairs, blen, 4, D);
    TRecomputingObserver observer(D, start, true);
    const double length = ImproveMETree(pairs, blen, 4, D, &observer);
    EXPECT_EQ(observer.Accepted, 1);
    EXPECT_LT(length, start);
    const TSplitLengths result = SplitLengthsOf(pairs, blen, 4);
    EXPECT_TRUE(result.count(QStringLiteral("0101")));
}

TEST(MOLSTree, RefusesMatricesWhoseTrianglesDiffer)
{
    TDoubleMatrix D = {{0, 3, 8, 9}, {3, 0, 9, 10}, {8, 9, 0, 9}, {9, 10, 9, 0}};
    // Only one triangle is changed, so D[1][3] stays 10. The message counts taxa from 1, which
    // turns the indices 1 and 3 into taxa 2 and 4.
    D[3][1] = 11.0;
    TTreePairs pairs = {{0, 1}, {2, 3}, {4, 5}};
    std::vector<double> blen;
    const QString message = QStringLiteral(
        "The distance matrix is not symmetric: taxa 2 and 4 have two different distances.");
    EXPECT_EQ(ErrorMessageOf([&] { FitBranchLengthsToDistances(pairs, blen, 4, D); }), message);
    EXPECT_EQ(ErrorMessageOf([&] { ImproveMETree(pairs, blen, 4, D); }), message);
}

TEST(MOLSTree, RefusesNodeArraysThatAreNoTree)
{
    TDoubleMatrix D = {{0, 3, 8, 9}, {3, 0, 9, 10}, {8, 9, 0, 9}, {9, 10, 9, 0}};
    const QString start =
        QStringLiteral("The tree cannot be fitted to the distances: its node array is not one "
                       "rooted binary tree of 4 taxa (%1).");
    struct TCase
    {
        TTreePairs Pairs;
        QString Why;
    };
    // Unlike taxa in the symmetry message, nodes are numbered from 0 here. In the third case node
    // 6 is its own child; in the fourth it hangs below node 5, which leaves 5 without a parent.
    const std::vector<TCase> cases = {
        {{{0, 1}, {0, 3}, {4, 5}}, QStringLiteral("node 0 has two parents")},
        {{{0, 9}, {2, 3}, {4, 5}}, QStringLiteral("node 4 has the child 9")},
        {{{0, 1}, {2, 3}, {4, 6}}, QStringLiteral("node 6 has the child 6")},
        {{{0, 1}, {2, 6}, {4, 3}}, QStringLiteral("the root is not the last node")},
        {{{0, 1}}, QStringLiteral("too few internal nodes")},
    };
    for (const TCase &c : cases) {
        std::vector<double> blen;
        EXPECT_EQ(ErrorMessageOf([&] { FitBranchLengthsToDistances(c.Pairs, blen, 4, D); }),
                  start.arg(c.Why));
        // ImproveMETree changes its pairs, so it gets a copy of the constant case.
        TTreePairs pairs = c.Pairs;
        EXPECT_EQ(ErrorMessageOf([&] { ImproveMETree(pairs, blen, 4, D); }), start.arg(c.Why));
    }
}
