/*
 * Builds trees from a distance matrix by joining two clusters per round, by neighbour-joining
 * scores or by average linkage, and also fills gaps in incomplete matrices. The joining routines
 * share one scheme: StartJoining validates the matrix and sizes the output, TClusters maps each
 * active cluster to its matrix row and node number, and the rounds overwrite cells below the
 * diagonal. The upper triangle keeps the distances passed in, and RestoreLowerTriangle copies them
 * back at the end, so the input has to be symmetric. The overloads that take a TTreeData run the
 * same code and hand the result to StoreTree.
 */
#include "treesearch/MDistTreeRoutines.h"

#include "foundation/ErrorMessages.h"
#include "foundation/VexaRandom.h"

#include <QString>
#include <algorithm>
#include <cmath>

namespace {

// What the distance engines write for a value they could not compute.
constexpr double FailedDistance = -214748364.0;

// Active clusters of a joining run: position p has a matrix row and a node
// number; positions stay in the order of their rows, so reading a pair from
// the lower triangle is the cell [row of the later][row of the earlier].
struct TClusters {
    std::vector<int> Row;
    std::vector<int> Node;
    // Null until Point runs, so each round calls Point before it uses Cell.
    std::vector<double *> RowPtr;

    explicit TClusters(int n) : Row(size_t(n)), Node(size_t(n)), RowPtr(size_t(n))
    {
        for (int p = 0; p < n; ++p) {
            Row[size_t(p)] = p;
            Node[size_t(p)] = p;
        }
    }
    void Point(TDoubleMatrix &D, int r)
    {
        for (int a = 0; a < r; ++a)
            RowPtr[size_t(a)] = D[size_t(Row[size_t(a)])].data();
    }
    double &Cell(int a, int b) const
    {
        // Row stays ascending, so the later position has the larger row number. Once row 1 is
        // gone, positions 0 and 1 hold rows 0 and 2, and Cell(0, 1) is D[2][0].
        return a < b ? RowPtr[size_t(b)][Row[size_t(a)]] : RowPtr[size_t(a)][Row[size_t(b)]];
    }
    // Closes the gap at position j by shifting the later positions down. Moving the last position
    // into the gap instead would break the row order that Cell relies on. r is the count before
    // the removal.
    void Remove(int j, int r)
    {
        for (int p = j; p + 1 < r; ++p) {
            Row[size_t(p)] = Row[size_t(p + 1)];
            Node[size_t(p)] = Node[size_t(p + 1)];
            RowPtr[size_t(p)] = RowPtr[size_t(p + 1)];
        }
    }
};

void RestoreLowerTriangle(TDoubleMatrix &D, int n)
{
    for (int a = 1; a < n; ++a)
        for (int b = 0; b < a; ++b)
            D[size_t(a)][size_t(b)] = D[size_t(b)][size_t(a)];
}

} // namespace

// Larger matrices pass: only the leading n by n part has to exist.
void CheckDistanceMatrixSize(const TDoubleMatrix &D, int n)
{
    if (n < 0 || D.size() < size_t(n))
        throw EVexaError(QStringLiteral("The distance matrix has fewer rows than the %1 taxa of the tree.").arg(n),
                         ErrorCodeInvalidDistances);
    for (int i = 0; i < n; ++i)
        if (D[size_t(i)].size() < size_t(n))
            throw EVexaError(QStringLiteral("Row %1 of the distance matrix has fewer values than the %2 taxa of the tree.")
                                 .arg(i + 1)
                                 .arg(n),
                             ErrorCodeInvalidDistances);
}

namespace {

// Row sums over the active positions, summed in the order of the positions.
void ComputeRowSums(const TClusters &C, int r, double *R)
{
    // Each cell is read once and counted for both of its clusters, through acc for s and directly
    // for t. With d01 = 3, d02 = 4 and d12 = 5 the sums are 7, 8 and 9.
    std::fill(R, R + r, 0.0);
    for (int s = 1; s < r; ++s) {
        const double *rs = C.RowPtr[size_t(s)];
        const int *rows = C.Row.data();
        double acc = 0.0;
        for (int t = 0; t < s; ++t) {
            const double v = rs[rows[t]];
            acc += v;
            R[t] += v;
        }
        R[s] += acc;
    }
}

// Checks the matrix and sizes the arrays; false when there is nothing to join.
bool StartJoining(const TDoubleMatrix &D, int n, TTreePairs &ANodes, std::vector<double> &ABLen)
{
    CheckDistancesForTree(D, n);
    // n taxa need n - 1 joins and give 2n - 1 nodes; the root has no branch, which leaves 2n - 2
    // lengths. std::max keeps both sizes at 0 when n is 0.
    ANodes.assign(size_t(std::max(n - 1, 0)), TTreePair{});
    ABLen.assign(size_t(std::max(2 * n - 2, 0)), 0.0);
    return n >= 2;
}

} // namespace

void CheckDistancesForTree(const TDoubleMatrix &D, int n)
{
    CheckDistanceMatrixSize(D, n);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            if (i == j)
                continue;
            const double v = D[size_t(i)][size_t(j)];
            // Negative distances above the failure value pass, and the diagonal is not looked at.
            if (!std::isfinite(v) || v <= FailedDistance)
                throw EVexaError(QStringLiteral("The distance between taxa %1 and %2 is missing or not a finite number; "
                                                "a tree cannot be built from it.")
                                     .arg(std::min(i, j) + 1)
                                     .arg(std::max(i, j) + 1),
                                 ErrorCodeInvalidDistances);
        }
}

// The comparison is exact, so two values that differ only by rounding are rejected too.
void CheckSymmetricDistances(const TDoubleMatrix &D, int n)
{
    CheckDistancesForTree(D, n);
    for (int i = 1; i < n; ++i)
        for (int j = 0; j < i; ++j)
            if (D[size_t(i)][size_t(j)] != D[size_t(j)][size_t(i)])
                throw EVexaError(QStringLiteral("The distance matrix is not symmetric: taxa %1 and %2 have two "
                                                "different distances.")
                                     .arg(j + 1)
                                     .arg(i + 1),
                                 ErrorCodeInvalidDistances);
}

// Each round joins the pair with the smallest (r - 2) * d - Ri - Rj, where R are the row sums, and
// the merged cluster lives on at position i. With d01 = 3, d02 = 4 and d12 = 5 all pairs score -12
// and the last one scanned, (1, 2), wins: taxa 1 and 2 get lengths 2 and 3, and under
// NeighborJoining the remaining distance (3 + 4 - 5) / 2 = 1 is split into 0.5 and 0.5.
void JoinNeighbors(TDoubleMatrix &D, int n, TJoinReduction AReduction, bool ARandomOrder, TTreePairs &ANodes,
                   std::vector<double> &ABLen, const TJoinStep &AStep)
{
    if (!StartJoining(D, n, ANodes, ABLen))
        return;

    TClusters C(n);
    std::vector<double> rowSums(static_cast<size_t>(n));
    std::vector<int> order(static_cast<size_t>(n));
    double *R = rowSums.data();
    int *P = order.data();
    int r = n;
    while (r > 1) {
        C.Point(D, r);
        ComputeRowSums(C, r, R);
        const double rm2 = double(r - 2);

        int bi = 0;
        int bj = 1;
        double best;
        if (ARandomOrder) {
            for (int t = 0; t < r; ++t)
                P[t] = t;
            // Shuffling the positions changes the order in which pairs are scanned, and so which
            // of several equal scores is met last and wins.
            for (int t = 0; t < r; ++t)
                std::swap(P[t], P[t + URan(r - t)]);
            auto q = [&](int a, int b) { return rm2 * C.Cell(a, b) - R[a] - R[b]; };
            bi = P[0];
            bj = P[1];
            best = q(bi, bj);
            for (int s = 1; s < r; ++s)
                for (int t = 0; t < s; ++t) {
                    const double v = q(P[s], P[t]);
                    if (v <= best) {
                        best = v;
                        bi = P[s];
                        bj = P[t];
                    }
                }
            // Puts the earlier position first, as the ordered scan does, so the merged cluster
            // takes over the earlier row in both modes.
            if (bi > bj)
                std::swap(bi, bj);
        } else {
            best = rm2 * C.Cell(0, 1) - R[0] - R[1];
            const int *rows = C.Row.data();
            for (int s = 1; s < r; ++s) {
                const double *rs = C.RowPtr[size_t(s)];
                const double Rs = R[s];
                for (int t = 0; t < s; ++t) {
                    const double v = rm2 * rs[rows[t]] - Rs - R[t];
                    // With <= the last of several equal pairs wins; a plain < would build
                    // different trees from tied distances.
                    if (v <= best) {
                        best = v;
                        bi = t;
                        bj = s;
                    }
                }
            }
        }

        const int i = bi;
        const int j = bj;
        // Slot n - r holds the children of node 2n - r, so the children of node v are at ANodes[v
        // - n]. For n = 4 the first join is node 4 in slot 0 and the root is node 6 in slot 2.
        ANodes[size_t(n - r)] = TTreePair{C.Node[size_t(i)], C.Node[size_t(j)]};
        const double dij = C.Cell(i, j);
        // With two clusters left rm2 is 0 and the general formula would divide by it, so the last
        // distance is halved across the root.
        if (r == 2) {
            ABLen[size_t(C.Node[size_t(i)])] = dij / 2.0;
            ABLen[size_t(C.Node[size_t(j)])] = dij / 2.0;
        } else {
            ABLen[size_t(C.Node[size_t(i)])] = dij / 2.0 + (R[i] - R[j]) / (2.0 * rm2);
            ABLen[size_t(C.Node[size_t(j)])] = dij / 2.0 + (R[j] - R[i]) / (2.0 * rm2);
        }

        if (AReduction == TJoinReduction::NeighborJoining) {
            for (int k = 0; k < r; ++k)
                if (k != i && k != j) {
                    double &dik = C.Cell(i, k);
                    dik = (dik + C.Cell(j, k) - dij) / 2.0;
                }
        } else {
            double L = 0.5;
            // The division needs both dij and rm2 away from zero; otherwise L stays 0.5. A
            // negative dij takes this way too.
            if (!(dij < 1e-12 || r == 2))
                L = 0.5 + (R[j] - R[i]) / (2.0 * rm2 * dij);
            for (int k = 0; k < r; ++k)
                if (k != i && k != j) {
                    double &dik = C.Cell(i, k);
                    dik = L * dik + (1.0 - L) * C.Cell(j, k) - L * (1.0 - L) * dij;
                }
        }

        // Both this number and Remove need r as it was during the join, so the decrement comes
        // after them.
        C.Node[size_t(i)] = 2 * n - r;
        C.Remove(j, r);
        --r;
        // AStep receives the number of clusters left, and true from it ends the run with the later
        // pairs and lengths still at their initial values. Leaving by break rather than return
        // lets the matrix be restored all the same.
        if (AStep && AStep(r))
            break;
    }
    RestoreLowerTriangle(D, n);
}

void MakeNJTree(TTreePairs &ANodes, std::vector<double> &ABLen, TDoubleMatrix &D, int n, bool ARandomOrder)
{
    JoinNeighbors(D, n, TJoinReduction::NeighborJoining, ARandomOrder, ANodes, ABLen);
}

void MakeBIONJTree(TTreePairs &ANodes, std::vector<double> &ABLen, TDoubleMatrix &D, int n, bool ARandomOrder)
{
    JoinNeighbors(D, n, TJoinReduction::BIONJType, ARandomOrder, ANodes, ABLen);
}

TTreePairs NodeArrayOf(const TTreeData &ATree)
{
    return ATree.Nodes();
}

// Bounded by the tree as well as by the arrays, so arrays that are too short leave the remaining
// nodes and lengths of the tree as they were.
void StoreTree(TTreeData &ATree, const TTreePairs &ANodes, const std::vector<double> &ABLen)
{
    const int n = ATree.NoOfOTUs();
    for (int k = 0; k < n - 1 && k < int(ANodes.size()); ++k)
        ATree.NodeArray(k) = ANodes[size_t(k)];
    for (int v = 0; v < 2 * n - 2 && v < int(ABLen.size()); ++v)
        ATree.SetBLen(v, ABLen[size_t(v)]);
}

void MakeNJTree(TTreeData &Tree, TDoubleMatrix &D, bool ARandomOrder)
{
    TTreePairs pairs;
    std::vector<double> blen;
    // Without an AStep nothing stops the run early, so the pairs are complete when they are
    // stored.
    MakeNJTree(pairs, blen, D, Tree.NoOfOTUs(), ARandomOrder);
    StoreTree(Tree, pairs, blen);
}

void MakeBIONJTree(TTreeData &Tree, TDoubleMatrix &D, bool ARandomOrder)
{
    TTreePairs pairs;
    std::vector<double> blen;
    MakeBIONJTree(pairs, blen, D, Tree.NoOfOTUs(), ARandomOrder);
    StoreTree(Tree, pairs, blen);
}

// Joins the closest pair each round and places the new node at half their distance. With d01 = 2
// and d02 = d12 = 6, taxa 0 and 1 join at height 1 and node 3 joins taxon 2 at height 3, so the
// lengths are 1, 1 and 3 for the taxa and 3 - 1 = 2 for node 3.
void JoinUPGMA(TDoubleMatrix &D, int n, TTreePairs &ANodes, std::vector<double> &ABLen, const TJoinStep &AStep)
{
    if (!StartJoining(D, n, ANodes, ABLen))
        return;

    TClusters C(n);
    std::vector<double> clusterSize(size_t(n), 1.0);
    // Provisional lengths: the height of the join that made each node.
    std::vector<double> height(size_t(2 * n - 1), 0.0);
    int r = n;
    bool stopped = false;
    while (r > 1) {
        C.Point(D, r);
        int i = 0;
        int j = 1;
        double best = C.Cell(0, 1);
        const int *rows = C.Row.data();
        for (int s = 1; s < r; ++s) {
            const double *rs = C.RowPtr[size_t(s)];
            for (int t = 0; t < s; ++t)
                if (rs[rows[t]] <= best) {
                    best = rs[rows[t]];
                    i = t;
                    j = s;
                }
        }
        const int ni = C.Node[size_t(i)];
        const int nj = C.Node[size_t(j)];
        ANodes[size_t(n - r)] = TTreePair{ni, nj};
        // Both children record the height of their parent, so the root's entry stays 0.
        height[size_t(ni)] = height[size_t(nj)] = best / 2.0;

        const double si = clusterSize[size_t(i)];
        const double sj = clusterSize[size_t(j)];
        for (int k = 0; k < r; ++k)
            if (k != i && k != j) {
                double &dik = C.Cell(i, k);
                // Weighting by cluster size keeps the cell the mean over all taxon pairs. A
                // cluster of 2 at distance 6 merged with a single taxon at 3 gives (1 * 3 + 2 * 6)
                // / 3 = 5.
                dik = (sj * C.Cell(j, k) + si * dik) / (si + sj);
            }
        C.Node[size_t(i)] = 2 * n - r;
        clusterSize[size_t(i)] = si + sj;
        // TClusters does not carry the sizes, so they are shifted here exactly as Remove shifts
        // its own arrays.
        for (int p = j; p + 1 < r; ++p)
            clusterSize[size_t(p)] = clusterSize[size_t(p + 1)];
        C.Remove(j, r);
        --r;
        if (AStep && AStep(r)) {
            stopped = true;
            break;
        }
    }
    // After a stop some pairs are unset and could not supply a child, so the lengths stay 0.
    if (!stopped) {
        // A node's branch spans from its parent's height down to its own,
        // which is the provisional length of either of its children.
        for (int v = 0; v < 2 * n - 2; ++v)
            ABLen[size_t(v)] = height[size_t(v)];
        for (int v = 2 * n - 3; v >= n; --v)
            ABLen[size_t(v)] = height[size_t(v)] - height[size_t(ANodes[size_t(v - n)].des1)];
    }
    RestoreLowerTriangle(D, n);
}

void EstimateMissingDistances(TDoubleMatrix &D, int n)
{
    CheckDistanceMatrixSize(D, n);
    auto cell = [&](int a, int b) { return D[size_t(a)][size_t(b)]; };
    // An undefined value counts as missing wherever a negative one does.
    auto missing = [](double v) { return !(v >= 0.0); };
    // Values between -0.5 and 0 pass here yet still count as missing, so picking one sends the
    // search on to the next stage.
    auto available = [](double v) { return v > -0.5; };
    // k1 becomes the nearest taxon with a known distance of at most 10, and k2 the one that k1
    // displaced. Either stays 0 when no taxon fills it.
    auto nearest = [&](int x, int &k1, int &k2) {
        k1 = 0;
        k2 = 0;
        double least = 10.0;
        for (int k = 0; k < n; ++k)
            if (k != x && !missing(cell(x, k)) && cell(x, k) <= least) {
                least = cell(x, k);
                k2 = k1;
                k1 = k;
            }
    };
    for (int i = 1; i < n; ++i)
        for (int j = 0; j < i; ++j) {
            if (!missing(cell(i, j)))
                continue;
            int a1, a2, b1, b2;
            nearest(i, a1, a2);
            nearest(j, b1, b2);
            double v = cell(i, j);
            // When i has the closer neighbour, that neighbour stands in for i. With cell(i, a1) =
            // 0.1, cell(j, b1) = 0.3 and cell(a1, j) = 0.5 the estimate is 0.5.
            if (cell(i, a1) < cell(j, b1)) {
                if (available(cell(a1, j)))
                    v = cell(a1, j);
                else if (cell(i, a2) < cell(j, b1) && available(cell(a2, j)))
                    v = cell(a2, j);
                else if (available(cell(j, b1)))
                    v = cell(i, b1);
            }
            if (missing(v)) {
                if (available(cell(i, b1)))
                    v = cell(i, b1);
                else if (cell(j, b2) < cell(i, a1) && available(cell(i, b2)))
                    v = cell(i, b2);
                else
                    v = cell(a1, b1);
            }
            if (missing(v)) {
                if (cell(i, a2) < cell(j, b2) && available(cell(a2, b1)))
                    v = cell(a2, b1);
                else if (available(cell(a1, b2)))
                    v = cell(a1, b2);
                else
                    v = cell(a2, b2);
            }
            if (missing(v))
                v = 0.0;
            // Stored at once in both halves, so later pairs treat the estimate as a known distance
            // and the result depends on the order of the pairs.
            D[size_t(i)][size_t(j)] = v;
            D[size_t(j)][size_t(i)] = v;
        }
}
