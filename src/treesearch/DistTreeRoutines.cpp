#include "treesearch/DistTreeRoutines.h"

#include "foundation/ErrorMessages.h"
#include "foundation/VexaRandom.h"

#include <QString>
#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// What the distance engines write for a value they could not compute.
constexpr double FailedDistance = -214748364.0;

// Active clusters of a joining run: position p has a matrix row and a node
// number; positions stay in the order of their rows, so reading a pair from
// the lower triangle is the cell [row of the later][row of the earlier].
struct TClusters
{
    std::vector<int> Row;
    std::vector<int> Node;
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
        return a < b ? RowPtr[size_t(b)][Row[size_t(a)]] : RowPtr[size_t(a)][Row[size_t(b)]];
    }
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

void CheckDistanceMatrixSize(const TDoubleMatrix &D, int n)
{
    if (n < 0 || D.size() < size_t(n))
        throw EVexaError(
            QStringLiteral("The distance matrix has fewer rows than the %1 taxa of the tree.")
                .arg(n),
            ErrorCodeInvalidDistances);
    for (int i = 0; i < n; ++i)
        if (D[size_t(i)].size() < size_t(n))
            throw EVexaError(
                QStringLiteral(
                    "Row %1 of the distance matrix has fewer values than the %2 taxa of the tree.")
                    .arg(i + 1)
                    .arg(n),
                ErrorCodeInvalidDistances);
}

namespace {

// Checks the matrix and sizes the arrays; false when there is nothing to join.
bool StartJoining(const TDoubleMatrix &D, int n, TTreePairs &ANodes, std::vector<double> &ABLen)
{
    CheckDistancesForTree(D, n);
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
            if (!std::isfinite(v) || v <= FailedDistance)
                throw EVexaError(
                    QStringLiteral(
                        "The distance between taxa %1 and %2 is missing or not a finite number; "
                        "a tree cannot be built from it.")
                        .arg(std::min(i, j) + 1)
                        .arg(std::max(i, j) + 1),
                    ErrorCodeInvalidDistances);
        }
}

void CheckSymmetricDistances(const TDoubleMatrix &D, int n)
{
    CheckDistancesForTree(D, n);
    for (int i = 1; i < n; ++i)
        for (int j = 0; j < i; ++j)
            if (D[size_t(i)][size_t(j)] != D[size_t(j)][size_t(i)])
                throw EVexaError(
                    QStringLiteral("The distance matrix is not symmetric: taxa %1 and %2 have two "
                                   "different distances.")
                        .arg(j + 1)
                        .arg(i + 1),
                    ErrorCodeInvalidDistances);
}

namespace {

constexpr double Infinite = std::numeric_limits<double>::infinity();

// The working matrix of neighbor joining: the lower triangle of the active
// clusters packed into one block, row a holding its cells with every earlier
// slot, and beside it the same cells in single precision, half the memory to
// read, for the first pass of each scan. A joined-away cluster leaves a hole
// whose cells read +infinity, so it never wins a scan; once holes make up a
// quarter of the slots the blocks are packed again, keeping the clusters'
// order. Slots are in the order of the clusters' positions, so scanning
// slots is scanning positions.
class TPackedJoinMatrix
{
public:
    TPackedJoinMatrix(const TDoubleMatrix &D, int n)
        : FSlots(n), FCells(Triangle(n)), FApprox(Triangle(n)), FActive(size_t(n), 1),
          FNode(size_t(n))
    {
        for (int a = 1; a < n; ++a) {
            const double *source = D[size_t(a)].data();
            std::copy(source, source + a, CellsOf(a));
            for (int b = 0; b < a; ++b)
                ApproxCellsOf(a)[b] = float(source[b]);
        }
        for (int a = 0; a < n; ++a)
            FNode[size_t(a)] = a;
    }

    int Slots() const { return FSlots; }
    bool Active(int a) const { return FActive[size_t(a)] != 0; }
    int &Node(int a) { return FNode[size_t(a)]; }
    const double *Row(int a) const { return FCells.data() + Triangle(a); }
    const float *ApproxRow(int a) const { return FApprox.data() + Triangle(a); }
    double Cell(int a, int b) const { return a > b ? Row(a)[b] : Row(b)[a]; }
    void Set(int a, int b, double AValue)
    {
        if (a < b)
            std::swap(a, b);
        CellsOf(a)[b] = AValue;
        ApproxCellsOf(a)[b] = float(AValue);
    }

    // Slot b leaves: its cells become holes.
    void Remove(int b)
    {
        FActive[size_t(b)] = 0;
        std::fill(CellsOf(b), CellsOf(b) + b, Infinite);
        std::fill(ApproxCellsOf(b), ApproxCellsOf(b) + b, std::numeric_limits<float>::infinity());
        for (int a = b + 1; a < FSlots; ++a) {
            CellsOf(a)[b] = Infinite;
            ApproxCellsOf(a)[b] = std::numeric_limits<float>::infinity();
        }
    }

    // Packs the active slots to the front in their order; the values of
    // AValues (one per slot) move with them.
    void PackIfSparse(int AActive, std::vector<double> &AValues)
    {
        if (FSlots < 64 || 4 * AActive > 3 * FSlots)
            return;
        std::vector<int> keep;
        for (int a = 0; a < FSlots; ++a)
            if (Active(a))
                keep.push_back(a);
        // Cells only move towards the front, so copying in order is safe.
        for (int na = 1; na < AActive; ++na) {
            const int from = keep[size_t(na)];
            for (int nb = 0; nb < na; ++nb) {
                CellsOf(na)[nb] = Row(from)[keep[size_t(nb)]];
                ApproxCellsOf(na)[nb] = ApproxRow(from)[keep[size_t(nb)]];
            }
        }
        for (int na = 0; na < AActive; ++na) {
            FNode[size_t(na)] = FNode[size_t(keep[size_t(na)])];
            AValues[size_t(na)] = AValues[size_t(keep[size_t(na)])];
            FActive[size_t(na)] = 1;
        }
        FSlots = AActive;
        FCells.resize(Triangle(AActive));
        FApprox.resize(Triangle(AActive));
    }

private:
    static size_t Triangle(int a) { return a > 0 ? size_t(a) * size_t(a - 1) / 2 : 0; }
    double *CellsOf(int a) { return FCells.data() + Triangle(a); }
    float *ApproxCellsOf(int a) { return FApprox.data() + Triangle(a); }

    int FSlots;
    std::vector<double> FCells;
    std::vector<float> FApprox;
    std::vector<char> FActive;
    std::vector<int> FNode;
};

// The least of rm2 * row[t] - Rs - R[t] over t < ACount, each value computed
// as the exact scan computes it.
double RowMinimum(const double *ARow, const double *R, int ACount, double rm2, double Rs)
{
    int t = 0;
    double least = Infinite;
#if defined(__SSE2__)
    __m128d m0 = _mm_set1_pd(least), m1 = m0;
    const __m128d f = _mm_set1_pd(rm2), rs = _mm_set1_pd(Rs);
    for (; t + 4 <= ACount; t += 4) {
        const __m128d v0 =
            _mm_sub_pd(_mm_sub_pd(_mm_mul_pd(f, _mm_loadu_pd(ARow + t)), rs), _mm_loadu_pd(R + t));
        const __m128d v1 = _mm_sub_pd(_mm_sub_pd(_mm_mul_pd(f, _mm_loadu_pd(ARow + t + 2)), rs),
                                      _mm_loadu_pd(R + t + 2));
        m0 = _mm_min_pd(m0, v0);
        m1 = _mm_min_pd(m1, v1);
    }
    double lanes[2];
    _mm_storeu_pd(lanes, _mm_min_pd(m0, m1));
    least = std::min(lanes[0], lanes[1]);
#endif
    for (; t < ACount; ++t) {
        const double v = rm2 * ARow[t] - Rs - R[t];
        least = v < least ? v : least;
    }
    return least;
}

// The same in single precision from the approximate cells and row sums.
float ApproxRowMinimum(const float *ARow, const float *R, int ACount, float rm2, float Rs)
{
    int t = 0;
    float least = std::numeric_limits<float>::infinity();
#if defined(__SSE2__)
    __m128 m0 = _mm_set1_ps(least), m1 = m0;
    const __m128 f = _mm_set1_ps(rm2), rs = _mm_set1_ps(Rs);
    for (; t + 8 <= ACount; t += 8) {
        const __m128 v0 =
            _mm_sub_ps(_mm_sub_ps(_mm_mul_ps(f, _mm_loadu_ps(ARow + t)), rs), _mm_loadu_ps(R + t));
        const __m128 v1 = _mm_sub_ps(_mm_sub_ps(_mm_mul_ps(f, _mm_loadu_ps(ARow + t + 4)), rs),
                                     _mm_loadu_ps(R + t + 4));
        m0 = _mm_min_ps(m0, v0);
        m1 = _mm_min_ps(m1, v1);
    }
    float lanes[4];
    _mm_storeu_ps(lanes, _mm_min_ps(m0, m1));
    least = std::min(std::min(lanes[0], lanes[1]), std::min(lanes[2], lanes[3]));
#endif
    for (; t < ACount; ++t) {
        const float v = rm2 * ARow[t] - Rs - R[t];
        least = v < least ? v : least;
    }
    return least;
}

// The pair of least Q = rm2 d(s, t) - R[s] - R[t] that the plain scan over
// rows s and cells t < s keeps with its "<=" rule: the last pair, in scan
// order, holding the least value, i.e. the last row holding it and there
// the last cell. Each row's least is first bounded in single precision;
// only rows whose bound, widened by more than single precision can be off,
// does not exceed the best exact value found so far are scanned exactly.
std::pair<int, int> LeastQPair(const TPackedJoinMatrix &M, const std::vector<int> &AActive,
                               const double *R, const std::vector<float> &AApproxR, double rm2,
                               double ALargestCell, std::vector<std::pair<float, int>> &ABounds)
{
    double largestR = 0.0;
    for (int a : AActive)
        largestR = std::max(largestR, std::fabs(R[a]));
    ABounds.clear();
    const float rm2f = float(rm2);
    for (size_t k = 1; k < AActive.size(); ++k) {
        const int s = AActive[k];
        ABounds.push_back(
            {ApproxRowMinimum(M.ApproxRow(s), AApproxR.data(), s, rm2f, AApproxR[size_t(s)]), s});
    }
    // Single precision puts a value off by no more than a few units in the
    // last place of the largest number taking part, rm2 |d| + 2 max |R|.
    const double scale = rm2 * ALargestCell + 2.0 * largestR;
    const double slack = 8.0 * double(std::numeric_limits<float>::epsilon()) * scale;
    std::sort(ABounds.begin(), ABounds.end());
    double best = Infinite;
    int bestRow = -1;
    for (const auto &[approx, s] : ABounds) {
        if (double(approx) - slack > best)
            break;
        const double least = RowMinimum(M.Row(s), R, s, rm2, R[s]);
        if (least < best || (least == best && s > bestRow)) {
            best = least;
            bestRow = s;
        }
    }
    const double *row = M.Row(bestRow);
    for (int t = bestRow - 1; t >= 0; --t)
        if (rm2 * row[t] - R[bestRow] - R[t] == best)
            return {t, bestRow};
    return {AActive[0], AActive[1]};
}

// At four clusters the two complementary pairs always have the same Q, so
// rounding alone would choose between them; for neighbor joining that
// changes nothing, but BIONJ's weights make the lengths depend on it. Pairs
// within a relative 1e-12 of the least count as tied, and the scan's rule
// (last pair scanned) picks one.
std::pair<int, int> LastPairOfFourNearLeastQ(const TPackedJoinMatrix &M,
                                             const std::vector<int> &AActive, const double *R)
{
    double least = Infinite;
    double largest = 0.0;
    for (size_t k = 1; k < AActive.size(); ++k)
        for (size_t l = 0; l < k; ++l) {
            const double v = 2.0 * M.Cell(AActive[k], AActive[l]) - R[AActive[k]] - R[AActive[l]];
            least = std::min(least, v);
            largest = std::max(largest, std::fabs(v));
        }
    std::pair<int, int> pair{AActive[0], AActive[1]};
    for (size_t k = 1; k < AActive.size(); ++k)
        for (size_t l = 0; l < k; ++l) {
            const double v = 2.0 * M.Cell(AActive[k], AActive[l]) - R[AActive[k]] - R[AActive[l]];
            if (v <= least + 1e-12 * largest)
                pair = {AActive[l], AActive[k]};
        }
    return pair;
}

} // namespace

void JoinNeighbors(TDoubleMatrix &D, int n, TJoinReduction AReduction, TRan1Generator *ARandomOrder,
                   TTreePairs &ANodes, std::vector<double> &ABLen, const TJoinStep &AStep)
{
    if (!StartJoining(D, n, ANodes, ABLen))
        return;

    TPackedJoinMatrix M(D, n);
    // Row sums over the active clusters, kept up to date at each join; a
    // hole's sum is 0 (its cells are infinite, so it never wins anyway).
    std::vector<double> rowSums(size_t(n), 0.0);
    double *R = rowSums.data();
    for (int s = 1; s < n; ++s) {
        const double *row = M.Row(s);
        double acc = 0.0;
        for (int t = 0; t < s; ++t) {
            acc += row[t];
            R[t] += row[t];
        }
        R[s] += acc;
    }
    // No cell, now or after any join, is larger in size than this.
    double largestCell = 0.0;
    for (int s = 1; s < n; ++s)
        for (int t = 0; t < s; ++t)
            largestCell = std::max(largestCell, std::fabs(M.Row(s)[t]));
    std::vector<float> approxR(static_cast<size_t>(n));
    std::vector<std::pair<float, int>> bounds;
    std::vector<int> active;
    // BIONJ's variances of the cluster distances, starting as the distances
    // themselves and packed in step with the distances.
    const bool bionj = AReduction == TJoinReduction::BIONJType;
    std::optional<TPackedJoinMatrix> V;
    std::vector<double> unusedValues;
    if (bionj) {
        V.emplace(D, n);
        unusedValues.assign(size_t(n), 0.0);
    }
    int r = n;
    while (r > 1) {
        active.clear();
        for (int a = 0; a < M.Slots(); ++a)
            if (M.Active(a))
                active.push_back(a);
        const double rm2 = double(r - 2);

        int bi = active[0];
        int bj = active[1];
        if (ARandomOrder) {
            std::vector<int> P = active;
            for (int t = 0; t < r; ++t)
                std::swap(P[size_t(t)], P[size_t(t + ARandomOrder->URan(r - t))]);
            auto q = [&](int a, int b) { return rm2 * M.Cell(a, b) - R[a] - R[b]; };
            bi = P[0];
            bj = P[1];
            double best = q(bi, bj);
            for (int s = 1; s < r; ++s)
                for (int t = 0; t < s; ++t) {
                    const double v = q(P[size_t(s)], P[size_t(t)]);
                    if (v <= best) {
                        best = v;
                        bi = P[size_t(s)];
                        bj = P[size_t(t)];
                    }
                }
            if (bi > bj)
                std::swap(bi, bj);
        } else if (bionj && r == 4) {
            std::tie(bi, bj) = LastPairOfFourNearLeastQ(M, active, R);
        } else if (r > 2) {
            for (int a : active)
                approxR[size_t(a)] = float(R[a]);
            std::tie(bi, bj) = LeastQPair(M, active, R, approxR, rm2, largestCell, bounds);
        }

        const int i = bi;
        const int j = bj;
        const int ni = M.Node(i);
        const int nj = M.Node(j);
        ANodes[size_t(n - r)] = TTreePair{ni, nj};
        const double dij = M.Cell(i, j);
        if (r == 2) {
            ABLen[size_t(ni)] = dij / 2.0;
            ABLen[size_t(nj)] = dij / 2.0;
        } else {
            ABLen[size_t(ni)] = dij / 2.0 + (R[i] - R[j]) / (2.0 * rm2);
            ABLen[size_t(nj)] = dij / 2.0 + (R[j] - R[i]) / (2.0 * rm2);
        }

        // BIONJ weighs the two clusters by their variances (Gascuel 1997),
        // kept in [0, 1]; 1/2 is neighbor joining's reduction.
        double L = 0.5;
        double vij = 0.0;
        if (bionj) {
            vij = V->Cell(i, j);
            if (vij != 0.0 && r > 2) {
                double spread = 0.0;
                for (int k : active)
                    if (k != i && k != j)
                        spread += V->Cell(j, k) - V->Cell(i, k);
                L = std::clamp(0.5 + spread / (2.0 * rm2 * vij), 0.0, 1.0);
            }
        }
        const double branchI = ABLen[size_t(ni)];
        const double branchJ = ABLen[size_t(nj)];
        double newSum = 0.0;
        for (int k : active) {
            if (k == i || k == j)
                continue;
            const double dik = M.Cell(i, k);
            const double djk = M.Cell(j, k);
            const double duk =
                bionj ? L * (dik - branchI) + (1.0 - L) * (djk - branchJ) : (dik + djk - dij) / 2.0;
            if (bionj)
                V->Set(i, k, L * V->Cell(i, k) + (1.0 - L) * V->Cell(j, k) - L * (1.0 - L) * vij);
            M.Set(i, k, duk);
            largestCell = std::max(largestCell, std::fabs(duk));
            R[k] += duk - dik - djk;
            newSum += duk;
        }
        R[i] = newSum;
        R[j] = 0.0;
        M.Node(i) = 2 * n - r;
        M.Remove(j);
        if (bionj)
            V->Remove(j);
        --r;
        if (AStep && AStep(r))
            break;
        M.PackIfSparse(r, rowSums);
        if (bionj)
            V->PackIfSparse(r, unusedValues);
        R = rowSums.data();
    }
    RestoreLowerTriangle(D, n);
}

void MakeNJTree(TTreePairs &ANodes, std::vector<double> &ABLen, TDoubleMatrix &D, int n,
                TRan1Generator *ARandomOrder)
{
    JoinNeighbors(D, n, TJoinReduction::NeighborJoining, ARandomOrder, ANodes, ABLen);
}

void MakeBIONJTree(TTreePairs &ANodes, std::vector<double> &ABLen, TDoubleMatrix &D, int n,
                   TRan1Generator *ARandomOrder)
{
    JoinNeighbors(D, n, TJoinReduction::BIONJType, ARandomOrder, ANodes, ABLen);
}

TTreePairs NodeArrayOf(const TTreeData &ATree)
{
    return ATree.Nodes();
}

void StoreTree(TTreeData &ATree, const TTreePairs &ANodes, const std::vector<double> &ABLen)
{
    const int n = ATree.NoOfOTUs();
    for (int k = 0; k < n - 1 && k < int(ANodes.size()); ++k)
        ATree.NodeArray(k) = ANodes[size_t(k)];
    for (int v = 0; v < 2 * n - 2 && v < int(ABLen.size()); ++v)
        ATree.SetBLen(v, ABLen[size_t(v)]);
}

void MakeNJTree(TTreeData &Tree, TDoubleMatrix &D, TRan1Generator *ARandomOrder)
{
    TTreePairs pairs;
    std::vector<double> blen;
    MakeNJTree(pairs, blen, D, Tree.NoOfOTUs(), ARandomOrder);
    StoreTree(Tree, pairs, blen);
}

void MakeBIONJTree(TTreeData &Tree, TDoubleMatrix &D, TRan1Generator *ARandomOrder)
{
    TTreePairs pairs;
    std::vector<double> blen;
    MakeBIONJTree(pairs, blen, D, Tree.NoOfOTUs(), ARandomOrder);
    StoreTree(Tree, pairs, blen);
}

void JoinUPGMA(TDoubleMatrix &D, int n, TTreePairs &ANodes, std::vector<double> &ABLen,
               const TJoinStep &AStep)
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
        height[size_t(ni)] = height[size_t(nj)] = best / 2.0;

        const double si = clusterSize[size_t(i)];
        const double sj = clusterSize[size_t(j)];
        for (int k = 0; k < r; ++k)
            if (k != i && k != j) {
                double &dik = C.Cell(i, k);
                dik = (sj * C.Cell(j, k) + si * dik) / (si + sj);
            }
        C.Node[size_t(i)] = 2 * n - r;
        clusterSize[size_t(i)] = si + sj;
        for (int p = j; p + 1 < r; ++p)
            clusterSize[size_t(p)] = clusterSize[size_t(p + 1)];
        C.Remove(j, r);
        --r;
        if (AStep && AStep(r)) {
            stopped = true;
            break;
        }
    }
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
    auto available = [](double v) { return v > -0.5; };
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
            D[size_t(i)][size_t(j)] = v;
            D[size_t(j)][size_t(i)] = v;
        }
}
