/*
 * Loads reference distances and trees for the tree-building tests and brings trees into a form
 * that can be compared. A node array is expanded to the taxa below its nodes, and each edge then
 * becomes a split pattern that does not depend on rooting, child order or node numbers. The
 * comparisons work on maps from split to length, wherever the tree came from. Reference tables are
 * parsed once and shared by later callers.
 */
#include "DistTreeChecks.h"

#include "ReferenceTable.h"
#include "treesearch/TreeSearchThread.h"

#include <QCoreApplication>

#include <QFile>
#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

// The first line holds the taxon count; each further line has a name in its first ten characters,
// then the row's values. An unreadable file fails the test and gives an empty matrix.
TDoubleMatrix ReadPhylipMatrix(const QString &ARelativePath)
{
    QFile file(QStringLiteral(VEXA_TEST_DATA_DIR "/") + ARelativePath);
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "cannot read " << file.fileName().toStdString();
        return {};
    }
    const QStringList lines =
        QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    const int n = lines.value(0).trimmed().toInt();
    TDoubleMatrix D = NewSquareMatrix(n);
    for (int i = 0; i < n; ++i) {
        const QStringList cells = lines.value(i + 1).mid(10).split(
            QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
        EXPECT_EQ(cells.size(), n) << "row " << i;
        for (int j = 0; j < n && j < cells.size(); ++j)
            D[size_t(i)][size_t(j)] = cells[j].toDouble();
    }
    return D;
}

namespace {

// Nodes 0 to n-1 are the taxa and node n+k is pair k, so there are 2n-1 nodes.
std::vector<std::vector<int>> TaxaBelow(const TTreePairs &ANodes, int n)
{
    std::vector<std::vector<int>> below(size_t(2 * n - 1));
    for (int v = 0; v < n; ++v)
        below[size_t(v)] = {v};
    // Children may carry any number; resolve until every pair is known.
    std::vector<bool> done(size_t(2 * n - 1), false);
    for (int v = 0; v < n; ++v)
        done[size_t(v)] = true;
    // Each round resolves at least one more pair of a proper tree, so 2n rounds are enough, and
    // the fixed bound ends the loop even if pairs refer to each other in a circle.
    for (int round = 0; round < 2 * n; ++round)
        for (int k = 0; k < n - 1; ++k) {
            const int v = n + k;
            const TTreePair &p = ANodes[size_t(k)];
            if (done[size_t(v)] || !done[size_t(p.des1)] || !done[size_t(p.des2)])
                continue;
            below[size_t(v)] = below[size_t(p.des1)];
            below[size_t(v)].insert(below[size_t(v)].end(), below[size_t(p.des2)].begin(),
                                    below[size_t(p.des2)].end());
            done[size_t(v)] = true;
        }
    return below;
}

// Either side of an edge describes it, so a side holding taxon 0 is flipped: with four taxa, {0,1}
// and {2,3} both give 0011.
QString Pattern(const std::vector<int> &ATaxa, int n)
{
    QString s(n, QLatin1Char('0'));
    for (int t : ATaxa)
        s[t] = QLatin1Char('1');
    if (s[0] == QLatin1Char('1'))
        for (int t = 0; t < n; ++t)
            s[t] = s[t] == QLatin1Char('1') ? QLatin1Char('0') : QLatin1Char('1');
    return s;
}

int SideSize(const QString &ASplit)
{
    const int ones = int(ASplit.count(QLatin1Char('1')));
    return std::min(ones, int(ASplit.size()) - ones);
}

} // namespace

// Stops before node 2n-2, the root, which has no edge above it. The two edges below the root give
// the same pattern, so += adds their lengths.
TSplitLengths SplitLengthsOf(const TTreePairs &ANodes, const std::vector<double> &ABLen, int n)
{
    TSplitLengths result;
    const auto below = TaxaBelow(ANodes, n);
    for (int v = 0; v < 2 * n - 2; ++v)
        result[Pattern(below[size_t(v)], n)] += ABLen[size_t(v)];
    return result;
}

// Splits with a single taxon on one side occur in every tree of the same taxa and say nothing
// about topology, so they are skipped.
int RobinsonFoulds(const TSplitLengths &A, const TSplitLengths &B)
{
    int count = 0;
    for (const auto &[split, length] : A)
        if (SideSize(split) >= 2 && !B.count(split))
            ++count;
    for (const auto &[split, length] : B)
        if (SideSize(split) >= 2 && !A.count(split))
            ++count;
    return count;
}

// Gives 0 when no split is shared, so the topologies have to be compared as well.
double LargestLengthDifference(const TSplitLengths &A, const TSplitLengths &B)
{
    double largest = 0.0;
    for (const auto &[split, length] : A) {
        const auto it = B.find(split);
        if (it != B.end())
            largest = std::max(largest, std::fabs(length - it->second));
    }
    return largest;
}

const std::map<QString, std::map<QString, TSplitLengths>> &PeerTrees()
{
    // Both tables fill one map, and += sums rows that repeat a split of the same tree.
    static const auto trees = [] {
        std::map<QString, std::map<QString, TSplitLengths>> result;
        for (const char *table : {"treesearch/references.tsv", "treesearch/bionj_references.tsv"})
            for (const QStringList &row : ReadReferenceTable(QString::fromLatin1(table), 4))
                result[row[0]][row[1]][row[2]] += row[3].toDouble();
        return result;
    }();
    return trees;
}

const std::map<QString, std::map<QString, TTreePairs>> &PeerTopologies()
{
    static const auto trees = [] {
        std::map<QString, std::map<QString, TTreePairs>> result;
        for (const QStringList &row :
             ReadReferenceTable(QStringLiteral("treesearch/topologies.tsv"), 5)) {
            TTreePairs &pairs = result[row[0]][row[1]];
            const size_t k = size_t(row[2].toInt());
            if (pairs.size() <= k)
                pairs.resize(k + 1);
            pairs[k] = TTreePair{row[3].toInt(), row[4].toInt()};
        }
        return result;
    }();
    return trees;
}

TSplitLengths DenseLeastSquares(const TTreePairs &ANodes, int n, const TDoubleMatrix &D)
{
    const auto below = TaxaBelow(ANodes, n);
    // One unknown per split; the two root edges share one.
    std::vector<QString> splits;
    std::vector<std::vector<char>> onSide;
    for (int v = 0; v < 2 * n - 2; ++v) {
        const QString s = Pattern(below[size_t(v)], n);
        if (std::find(splits.begin(), splits.end(), s) != splits.end())
            continue;
        splits.push_back(s);
        std::vector<char> side(static_cast<size_t>(n));
        for (int t = 0; t < n; ++t)
            side[size_t(t)] = s[t] == QLatin1Char('1');
        onSide.push_back(side);
    }
    const size_t m = splits.size();
    // Cell (a,b) counts the taxon pairs whose path uses both edges; the extra column m sums the
    // distances of the pairs whose path uses edge a.
    std::vector<std::vector<double>> A(m, std::vector<double>(m + 1, 0.0));
    for (int i = 1; i < n; ++i)
        for (int j = 0; j < i; ++j) {
            std::vector<size_t> path;
            // An edge lies on the path between two taxa exactly when its split separates them.
            for (size_t e = 0; e < m; ++e)
                if (onSide[e][size_t(i)] != onSide[e][size_t(j)])
                    path.push_back(e);
            for (size_t a : path) {
                for (size_t b : path)
                    A[a][b] += 1.0;
                A[a][m] += D[size_t(i)][size_t(j)];
            }
        }
    // Gauss-Jordan elimination with row pivoting clears each column above and below the diagonal,
    // so no back substitution is needed.
    for (size_t c = 0; c < m; ++c) {
        size_t pivot = c;
        for (size_t r = c + 1; r < m; ++r)
            if (std::fabs(A[r][c]) > std::fabs(A[pivot][c]))
                pivot = r;
        std::swap(A[c], A[pivot]);
        for (size_t r = 0; r < m; ++r)
            if (r != c) {
                const double f = A[r][c] / A[c][c];
                for (size_t k = c; k <= m; ++k)
                    A[r][k] -= f * A[c][k];
            }
    }
    TSplitLengths result;
    for (size_t e = 0; e < m; ++e)
        result[splits[e]] = A[e][m] / A[e][e];
    return result;
}

double SumOfLengths(const TSplitLengths &A)
{
    double sum = 0.0;
    for (const auto &[split, length] : A)
        sum += length;
    return sum;
}

void RunToEnd(TTreeSearchThread &AThread)
{
    // Set before the start so that the object still exists for wait().
    AThread.FreeOnTerminate = false;
    AThread.Start();
    AThread.wait();
    // wait() blocks without running an event loop, so events posted to this thread are delivered
    // here.
    QCoreApplication::processEvents();
}
