/*
 * Checks a Clustal-style multiple alignment engine from its tables up to the whole worker. The
 * order follows the data: stored matrices become score tables, score tables give pairwise
 * distances, a guide tree gives weights and join groups, profiles get per-column gap costs and are
 * aligned group against group, and ClustalWThread runs these stages as one job. Small helpers in
 * unnamed namespaces turn text into the coded rows that the aligners read. Two row layouts are in
 * use: pairwise and worker-style rows hold residues from index 1, profile rows from index 0, and
 * each kind closes with its own end marker. The last test needs real threads and a data file; the
 * other worker tests call RunAlignment directly.
 */
#include "TestDataFiles.h"
#include "alignment/ClustalGuideTree.h"
#include "alignment/ClustalMatrices.h"
#include "alignment/ClustalPairAligner.h"
#include "alignment/ClustalProfileAligner.h"
#include "alignment/ClustalWThread.h"
#include "datamodel/TreeData.h"
#include "foundation/ErrorMessages.h"

#include <QElapsedTimer>
#include <QString>
#include <QStringList>
#include <QThread>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Index of the cell for letters a and b in a matrix stored as its lower triangle, row by row. The
// larger position is the row, so the order of the arguments does not matter: positions 2 and 4
// give 4 * 5 / 2 + 2 = 12. Both letters must occur in AOrder, because strchr returns null for a
// missing one and the subtraction then means nothing.
int Tri(const char *AOrder, char a, char b)
{
    int i = int(std::strchr(AOrder, a) - AOrder), j = int(std::strchr(AOrder, b) - AOrder);
    if (j > i)
        std::swap(i, j);
    return i * (i + 1) / 2 + j;
}

int Code(char c)
{
    return ClustalCodeOf(c);
}

// Codes a text in the 1-based layout: a filler at index 0, residues at 1 to n, then ClustalRowEnd
// at n + 1. "MKV" therefore gives five entries. The length passed along with such a row is n,
// without filler or marker, and an empty text still yields a valid row of two entries.
std::vector<std::uint8_t> CodedRow(const char *AText)
{
    std::vector<std::uint8_t> row(1, 0);
    for (const char *c = AText; *c; ++c)
        row.push_back(std::uint8_t(ClustalCodeOf(*c)));
    row.push_back(ClustalRowEnd);
    return row;
}

} // namespace

// Samples diagonal cells far apart in each triangle. A lost value or a different letter order
// would move these cells to other indexes, so a few samples say much about the whole table.
TEST(ClustalMatrices, StoredMatricesHoldThePublishedCheckValues)
{
    using namespace ClustalMatrixData;
    struct Case
    {
        const char *name;
        const std::int32_t *values;
        int aa, cc, ww, xx;
    };
    const Case cases[] = {
        {"BLOSUM30", Blosum30, 4, 17, 20, -1},
        {"BLOSUM40", Blosum40, 5, 16, 19, -1},
        {"BLOSUM45", Blosum45, 5, 12, 15, -1},
        {"BLOSUM62x2", Blosum62Doubled, 8, 18, 22, -2},
        {"BLOSUM80", Blosum80, 7, 13, 16, -2},
        {"PAM20", Pam20, 6, 10, 13, -6},
        {"PAM60", Pam60, 5, 9, 13, -3},
        {"PAM120", Pam120, 3, 9, 12, -2},
        {"PAM350", Pam350, 2, 18, 27, -1},
        {"identity", Identity, 10, 10, 10, 10},
        {"Gonnet80", Gonnet80, 75, 154, 173, 0},
        {"Gonnet120", Gonnet120, 59, 144, 166, 0},
        {"Gonnet160", Gonnet160, 46, 135, 158, 0},
        {"Gonnet250", Gonnet250, 24, 115, 142, 0},
        {"Gonnet350", Gonnet350, 10, 93, 124, 0},
    };
    const char *o = ClustalProteinMatrixOrder;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.values[Tri(o, 'A', 'A')], c.aa);
        EXPECT_EQ(c.values[Tri(o, 'C', 'C')], c.cc);
        EXPECT_EQ(c.values[Tri(o, 'W', 'W')], c.ww);
        EXPECT_EQ(c.values[Tri(o, 'X', 'X')], c.xx);
        // Symmetric source tables: a sample off the diagonal is read the same both ways.
        EXPECT_EQ(c.values[Tri(o, 'W', 'C')], c.values[Tri(o, 'C', 'W')]);
    }
    // The nucleotide tables have their own letter order, so the index must be built from n here;
    // using the protein order would read unrelated cells.
    const char *n = ClustalNucleotideMatrixOrder;
    EXPECT_EQ(Iub[Tri(n, 'A', 'A')], 10);
    EXPECT_EQ(Iub[Tri(n, 'X', 'X')], 10);
    EXPECT_EQ(Iub[Tri(n, 'A', 'R')], 10); // R holds A
    EXPECT_EQ(Iub[Tri(n, 'C', 'R')], -9);
    EXPECT_EQ(Iub[Tri(n, 'T', 'U')], 10); // U counts as T
    EXPECT_EQ(Iub[Tri(n, 'N', 'G')], 10);
    EXPECT_EQ(Clustal16[Tri(n, 'A', 'A')], 10);
    // Unlike Iub, this table does not equate U with T, and X scores 0 even against itself.
    EXPECT_EQ(Clustal16[Tri(n, 'T', 'U')], 0);
    EXPECT_EQ(Clustal16[Tri(n, 'X', 'X')], 0);
}

TEST(ClustalMatrices, ScoreTablesFromStoredMatrices)
{
    using namespace ClustalMatrixData;
    // One table serves the whole test; every MakeScoreTable call below fills it again, so the
    // expectations after a call belong to that call only.
    TClustalScoreTable t;
    // IUB with negative values dropped: everything rises by 9.
    EXPECT_EQ(MakeScoreTable({Iub, true}, false, 100, t), 18);
    // The lowest stored value times the scale: -9 * 100. It keeps its sign although the cells
    // themselves have been shifted.
    EXPECT_EQ(t.Minimum, -900);
    // Scaling comes first, then the shift by the minimum: A with A is 10 * 100 + 900 = 1900, and A
    // with C is -9 * 100 + 900 = 0, the lowest residue score.
    EXPECT_EQ(t.Cell[size_t(Code('A'))][size_t(Code('A'))], 1900);
    EXPECT_EQ(t.Cell[size_t(Code('A'))][size_t(Code('C'))], 0);
    EXPECT_EQ(t.Cell[size_t(Code('A'))][ClustalInsertedGap], 0);
    // The two gap codes are distinct to the table: one against the other scores 1, while a residue
    // against an inserted gap scores 0.
    EXPECT_EQ(t.Cell[ClustalInsertedGap][ClustalInputGap], 1);
    // Transition weight 0.5, negative values kept.
    EXPECT_EQ(MakeScoreTable({Iub, true}, true, 100, t), 18);
    // Works on a table that is already filled, so it has to follow MakeScoreTable. Only
    // transitions change: A with G, and U with C because U counts as T, become 500, while the
    // transversion A with C keeps -9 * 100 = -900.
    SetTransitionCells(t, 0.5);
    EXPECT_EQ(t.Cell[size_t(Code('A'))][size_t(Code('G'))], 500);
    EXPECT_EQ(t.Cell[size_t(Code('U'))][size_t(Code('C'))], 500);
    EXPECT_EQ(t.Cell[size_t(Code('A'))][size_t(Code('C'))], -900);
    // BLOSUM62 doubled at scale 100.
    EXPECT_EQ(MakeScoreTable({Blosum62Doubled, false}, true, 100, t), 24);
    // With negative values kept there is no shift, so the cell is simply 8 * 100.
    EXPECT_EQ(t.Cell[size_t(Code('A'))][size_t(Code('A'))], 800);
    EXPECT_GT(t.AverageScore, 0);
}

TEST(ClustalMatrices, StageMatrixChoice)
{
    using namespace ClustalMatrixData;
    // Matrix.Values is a pointer, so this compares which stored table was chosen and not its
    // contents.
    EXPECT_EQ(PairwiseMatrixChoice(TClustalSeries::Gonnet).Matrix.Values, Gonnet250);
    EXPECT_EQ(PairwiseMatrixChoice(TClustalSeries::Gonnet).IntScale, 10);
    EXPECT_DOUBLE_EQ(PairwiseMatrixChoice(TClustalSeries::Clustal16).OpenScale, 0.6667);
    struct Case
    {
        TClustalSeries series;
        bool negative;
        int p, len;
        const std::int32_t *matrix;
        double scale;
    };
    // The rows sit on both sides of the switching points. Blosum changes tables between 80 and 81,
    // and Gonnet with p = 30 changes between lengths 99 and 100. When negative is true p no longer
    // decides as usual: Blosum at 90 gives Blosum40, where 81 without it gives Blosum80.
    const Case cases[] = {
        {TClustalSeries::Blosum, true, 90, 50, Blosum40, 0.75},
        {TClustalSeries::Blosum, false, 81, 50, Blosum80, 0.75},
        {TClustalSeries::Blosum, false, 80, 50, Blosum62Doubled, 0.75},
        {TClustalSeries::Blosum, false, 35, 50, Blosum45, 0.5},
        {TClustalSeries::Blosum, false, 20, 50, Blosum30, 0.6},
        {TClustalSeries::Pam, false, 61, 50, Pam60, 0.75},
        {TClustalSeries::Pam, false, 40, 50, Pam350, 0.75},
        {TClustalSeries::Gonnet, false, 36, 50, Gonnet80, 0.1875},
        {TClustalSeries::Gonnet, false, 30, 99, Gonnet250, 0.375},
        {TClustalSeries::Gonnet, false, 30, 100, Gonnet120, 0.375},
        {TClustalSeries::Gonnet, true, 25, 100, Gonnet160, 0.375},
        {TClustalSeries::Clustal16, false, 50, 50, Clustal16, 0.66},
    };
    for (const Case &c : cases) {
        const TClustalMatrixChoice m = MultipleMatrixChoice(c.series, c.negative, c.p, c.len);
        EXPECT_EQ(m.Matrix.Values, c.matrix) << c.p << " " << c.len;
        EXPECT_DOUBLE_EQ(m.Scale, c.scale) << c.p << " " << c.len;
    }
}

TEST(ClustalPairwise, DistancesOfTellingPairs)
{
    TClustalScoreTable gonnet;
    const TClustalMatrixChoice choice = PairwiseMatrixChoice(TClustalSeries::Gonnet);
    ASSERT_GT(MakeScoreTable(choice.Matrix, true, choice.IntScale, gonnet), 0);
    TClustalScoreTable identity;
    // The identity table makes unequal residues contribute no positive evidence, which lets the
    // all-different pair below reach the full distance of 1.
    ASSERT_GT(MakeScoreTable({ClustalMatrixData::Identity, false}, true, 100, identity), 0);
    struct Case
    {
        const char *a, *b;
        const TClustalScoreTable *table;
        double distance;
    };
    // The distance is one minus the share of identical residues in the aligned part. The ten
    // residues of WHEREISTHE match completely inside the longer row, so its flanks add nothing and
    // the result is 0. In the last pair 10 of 14 positions agree, giving 1 - 10/14 = 4/14. An
    // empty sequence counts as fully distant.
    const Case cases[] = {
        {"MKVLAAGIVG", "MKVLAAGIVG", &gonnet, 0.0},
        {"WHEREISTHE", "PPPPPPPPPPWHEREISTHEPPPPPPPPPP", &gonnet, 0.0},
        {"", "MKVL", &gonnet, 1.0},
        {"AAAAAA", "CCCCCC", &identity, 1.0},
        {"MKVLAAGIVGAAAA", "MKVLAAGIVGCCCC", &identity, 4.0 / 14.0},
    };
    const std::atomic<bool> stop{false};
    for (const Case &c : cases) {
        TClustalPairAligner aligner(*c.table, stop, 1, 0);
        const auto a = CodedRow(c.a), b = CodedRow(c.b);
        const int la = int(std::strlen(c.a)), lb = int(std::strlen(c.b));
        int g = 0, h = 0;
        // Gap costs depend on the lengths of the pair as well as on the table, so they are worked
        // out anew for each case. g and h are outputs and go straight into Distance.
        ClustalPairGapCosts(false, choice, *c.table, 10.0, 0.1, la, lb, g, h);
        EXPECT_NEAR(aligner.Distance(a.data(), la, b.data(), lb, g, h), c.distance, 1e-12)
            << c.a << " " << c.b;
    }
}

TEST(ClustalPairwise, EditScriptWritesInsertionsBeforeDeletions)
{
    TClustalEditScript s;
    s.Delete(2);
    s.Delete(1);
    s.Insert(3);
    s.Pair();
    s.Insert(1);
    // A positive entry is an insertion, a negative one a deletion, and 0 a pair. The deletions of
    // 2 and 1 merge to -3, and the insertion of 3 made after them is still placed in front. The
    // pair closes that run, so the last insertion starts an entry of its own.
    EXPECT_EQ(s.Ops(), (std::vector<int>{3, -3, 0, 1}));
}

TEST(ClustalPairwise, StopRaisesTheStopException)
{
    TClustalScoreTable t;
    MakeScoreTable({ClustalMatrixData::Identity, false}, true, 100, t);
    // Already set before the aligner exists, so the exception has to come from Distance noticing
    // the flag, even on a pair this short.
    const std::atomic<bool> stop{true};
    TClustalPairAligner aligner(t, stop, 1, 0);
    const auto a = CodedRow("MKVLAA"), b = CodedRow("MKVLAA");
    EXPECT_THROW(aligner.Distance(a.data(), 6, b.data(), 6, 100, 10), EVexaStopped);
}

namespace {
// ((0:1,1:1):1,2:3): the root moves onto the branch of 2, 2.5 above it.
TTreeData ThreeTaxonTree()
{
    // Leaves are numbered 0 to 2 and inner nodes follow, so NodeArray(0) describes node 3 and
    // NodeArray(1) the root, node 4. SetBLen takes the number of the node below the branch, and
    // the root gets no length.
    TTreeData tree(3, true, false, false);
    tree.NodeArray(0) = {0, 1};
    tree.NodeArray(1) = {3, 2};
    tree.SetBLen(0, 1);
    tree.SetBLen(1, 1);
    tree.SetBLen(2, 3);
    tree.SetBLen(3, 1);
    return tree;
}
} // namespace

TEST(ClustalGuideTree, RerootsOnTheBalancingBranch)
{
    const TClustalGuideTree tree(ThreeTaxonTree());
    const auto &nodes = tree.Nodes();
    const auto &root = nodes[size_t(tree.Root())];
    EXPECT_EQ(root.Left, 3);
    EXPECT_EQ(root.Right, 2);
    // Nodes 3 and 2 are 1 + 3 = 4 apart through the old root. Leaves 0 and 1 lie 1 below node 3,
    // so balance needs 1 + x = 4 - x. That gives x = 1.5 on this side and 2.5 on the other.
    EXPECT_DOUBLE_EQ(nodes[3].Length, 1.5);
    EXPECT_DOUBLE_EQ(nodes[2].Length, 2.5);
    // Order counts the leaves below a node: two under node 3, three under the root.
    EXPECT_EQ(nodes[3].Order, 2);
    EXPECT_EQ(root.Order, 3);
    // Each branch length is shared among the leaves below it. Leaves 0 and 1 get 1 + 1.5 / 2 =
    // 1.75 each and leaf 2 gets 2.5, out of a sum of 6. As percentages cut to whole numbers these
    // are 29, 29 and 41, so the weights need not add up to 100.
    EXPECT_EQ(tree.SequenceWeights(), (std::vector<int>{29, 29, 41}));
    EXPECT_DOUBLE_EQ(tree.TreeDistance(0, 1), 2.0);
    EXPECT_DOUBLE_EQ(tree.TreeDistance(0, 2), 5.0);
    // One group per join, in the order the joins are made. 1 and 2 mark the two sides and 0 a
    // sequence that takes no part yet: first 0 against 1, then that pair against 2.
    EXPECT_EQ(tree.Groups(), (std::vector<std::vector<int>>{{1, 2, 0}, {1, 1, 2}}));
}

// Unrooted four-leaf trees in the shape the neighbor-joining tree is handed
// over in: the two loose leaves joined on a branch of length 0 at the root,
// the cherry on the whole inner branch. The group sizes are those clustalw
// 2.1 printed when given each tree as its guide tree: a root on a leaf's
// branch adds that leaf last (2, 3, 4), a root on the inner branch joins
// the two cherries (2, 2, 4).
TEST(ClustalGuideTree, RootsFourLeafTreesWhereClustalwDoes)
{
    const struct
    {
        int Loose1, Loose2, Cherry1, Cherry2;
        double Length[4]; // of leaves 0..3
        double Inner;
        std::vector<int> Sizes;
    } cases[] = {
        {0, 1, 2, 3, {0.02, 0.2, 0.3, 0.04}, 0.2, {2, 3, 4}},
        {0, 1, 2, 3, {0.05, 0.4, 0.2, 0.1}, 0.2, {2, 3, 4}},
        {0, 3, 1, 2, {0.1, 0.3, 0.1, 0.25}, 0.05, {2, 3, 4}},
        {0, 1, 2, 3, {0.1, 0.12, 0.1, 0.15}, 0.3, {2, 2, 4}},
    };
    for (const auto &c : cases) {
        TTreeData tree(4, true, false, false);
        // The cherry becomes node 4 and the loose pair node 5, which is why the inner length goes
        // on 4 and the zero length on 5 below.
        tree.NodeArray(0) = {c.Cherry1, c.Cherry2};
        tree.NodeArray(1) = {c.Loose1, c.Loose2};
        tree.NodeArray(2) = {5, 4};
        for (int k = 0; k < 4; ++k)
            tree.SetBLen(k, c.Length[k]);
        tree.SetBLen(4, c.Inner);
        tree.SetBLen(5, 0);
        std::vector<int> sizes;
        // Nonzero entries are the sequences taking part in a join, so their count is the size of
        // the group after it.
        for (const auto &group : TClustalGuideTree(tree).Groups())
            sizes.push_back(
                int(std::count_if(group.begin(), group.end(), [](int g) { return g > 0; })));
        // Sorted because only the shape of the tree is under test, not the order in which
        // independent joins are listed.
        std::sort(sizes.begin(), sizes.end());
        EXPECT_EQ(sizes, c.Sizes) << "leaf 0 at " << c.Length[0];
    }
}

TEST(ClustalGuideTree, TwoSequencesAndTreesWithoutLengths)
{
    TTreeData two(2, true, false, false);
    two.NodeArray(0) = {0, 1};
    two.SetBLen(0, 0.2);
    two.SetBLen(1, 0.2);
    const TClustalGuideTree t2(two);
    EXPECT_EQ(t2.SequenceWeights(), (std::vector<int>{50, 50}));
    EXPECT_EQ(t2.Groups(), (std::vector<std::vector<int>>{{1, 2}}));
    EXPECT_DOUBLE_EQ(t2.TreeDistance(0, 1), 0.4);

    TTreeData flat = ThreeTaxonTree();
    // The lengths stay stored but are switched off. Weights must then be equal, 100 / 3 cut to 33,
    // and tree distances 0, rather than the rerooted values seen above.
    flat.SetIsBLen(false);
    const TClustalGuideTree t3(flat);
    EXPECT_EQ(t3.SequenceWeights(), (std::vector<int>{33, 33, 33}));
    EXPECT_DOUBLE_EQ(t3.TreeDistance(0, 2), 0.0);
}

namespace {
// Builds a profile from equally long texts, with '-' as an inserted gap and a weight of 50 per
// row. Residues start at index 0 and ClustalProfileEnd follows the last one. Length is taken from
// the last row, so texts of different lengths would leave it wrong for the others. Column costs
// are not set here; GapCosts fills them.
TClustalProfileAligner::TProfile Profile(std::initializer_list<const char *> ARows)
{
    TClustalProfileAligner::TProfile p;
    for (const char *r : ARows) {
        std::vector<std::uint8_t> row;
        for (const char *c = r; *c; ++c)
            row.push_back(*c == '-' ? ClustalInsertedGap : std::uint8_t(ClustalCodeOf(*c)));
        p.Length = int(row.size());
        row.push_back(ClustalProfileEnd);
        p.Rows.push_back(row);
        p.Weights.push_back(50);
    }
    return p;
}
} // namespace

TEST(ClustalProfile, ColumnGapCosts)
{
    TClustalProfileOptions o;
    // Both residue-dependent adjustments are off, so that each cost below comes from gaps and
    // their distance alone.
    o.HydrophilicPenalty = false;
    o.ResidueSpecificPenalty = false;
    const std::atomic<bool> stop{false};
    TClustalProfileAligner aligner(o, stop, {});
    // One row with a gap at column 10: the columns around it cost more.
    auto p = Profile({"MVLWAMVLWAMVLWAMVLWA", "MVLWAMVLWA-VLWAMVLWA"});
    aligner.GapCosts(p, 1000, 20);
    // Columns is shifted by one against the sequence: entry 0 is the position before the first
    // residue, and column c is found at c + 1. The lambda reads p by reference and so sees what
    // GapCosts has written.
    auto open = [&](int column) {
        return p.Columns[size_t(column) + 1][TClustalProfileAligner::GapColumn];
    };
    auto ext = [&](int column) {
        return p.Columns[size_t(column) + 1][TClustalProfileAligner::LengthColumn];
    };
    // One of the two rows has a gap here, so half of 1000 and half of 20 remain. This makes a new
    // gap likely to fall on an old one.
    EXPECT_EQ(open(10), 500);
    EXPECT_EQ(ext(10), 10);
    // Next to the gap the opening cost is 3.5 times the base and drops by 500 per column. The
    // reach is not symmetric: on the left column 7 is the last one raised and column 6, four away,
    // is back at 1000, while on the right column 14, also four away, still costs 2000.
    EXPECT_EQ(open(9), 3500);
    EXPECT_EQ(open(8), 3000);
    EXPECT_EQ(open(7), 2500);
    EXPECT_EQ(open(6), 1000);
    EXPECT_EQ(open(11), 3500);
    EXPECT_EQ(open(14), 2000);
    EXPECT_EQ(open(15), 1000);
    EXPECT_EQ(ext(15), 20);
    // Opening is free at both outer ends. The entry at Length belongs to the last column, because
    // of the shift by one.
    EXPECT_EQ(p.Columns[0][TClustalProfileAligner::GapColumn], 0);
    EXPECT_EQ(p.Columns[size_t(p.Length)][TClustalProfileAligner::GapColumn], 0);

    // Leading gaps count only with end-gap separation.
    auto lead = Profile({"MVLWAMVLWA", "--LWAMVLWA"});
    aligner.GapCosts(lead, 1000, 20);
    EXPECT_EQ(lead.GapCounts[0], 0);
    o.EndGapSeparation = true;
    TClustalProfileAligner separating(o, stop, {});
    separating.GapCosts(lead, 1000, 20);
    EXPECT_EQ(lead.GapCounts[0], 1);
}

TEST(ClustalProfile, HydrophilicStretchesHalveTheOpeningCost)
{
    TClustalProfileOptions o;
    o.ResidueSpecificPenalty = false;
    const std::atomic<bool> stop{false};
    TClustalProfileAligner aligner(o, stop, {});
    // Columns 3 to 6 hold GPSN, a hydrophilic run of four, and columns 10 to 12 hold GPS, a run of
    // three. Only the longer run halves the opening cost from 1000 to 500; the shorter leaves it
    // unchanged.
    auto p = Profile({"MVLGPSNWWWGPSWW"});
    aligner.GapCosts(p, 1000, 20);
    auto open = [&](int column) {
        return p.Columns[size_t(column) + 1][TClustalProfileAligner::GapColumn];
    };
    for (int c = 3; c <= 6; ++c)
        EXPECT_EQ(open(c), 500) << c;
    EXPECT_EQ(open(10), 1000);
    EXPECT_EQ(open(11), 1000);
}

TEST(ClustalProfile, TwoSingleSequences)
{
    TClustalProfileOptions o;
    const std::atomic<bool> stop{false};
    TClustalProfileAligner aligner(o, stop, {});
    std::vector<TClustalRow> rows(2);
    for (int k = 0; k < 2; ++k) {
        rows[size_t(k)].Codes = CodedRow(k == 0 ? "MKVLAAGIVGW" : "MKVLGIVGW");
        rows[size_t(k)].Length = k == 0 ? 11 : 9;
    }
    // Pairwise similarities as a 2 by 2 matrix in row order, with 80 for the one pair and zeros on
    // the diagonal.
    const std::vector<double> sim = {0, 80, 80, 0};
    // The first list uses the same 1 and 2 side marks as the guide tree groups, and the second
    // tells which sequences are already aligned. Gaps are written into rows themselves, so both
    // lengths are read back from there.
    EXPECT_GT(aligner.ProfileAlign({1, 2}, {true, true}, rows, {50, 50}, sim), 0);
    EXPECT_EQ(rows[0].Length, 11);
    EXPECT_EQ(rows[1].Length, 11);
    QString second;
    // Residues run from 1 to Length in this layout. Codes above ClustalLastResidueCode are gaps
    // and have no letter in the alphabet, so they must be caught before the lookup.
    for (int k = 1; k <= rows[1].Length; ++k)
        second += rows[1].Codes[size_t(k)] > ClustalLastResidueCode
                      ? QChar('-')
                      : QChar(ClustalCodeAlphabet[rows[1].Codes[size_t(k)]]);
    EXPECT_EQ(second, QStringLiteral("MKVL--GIVGW"));
    // A group without aligned members is not aligned.
    EXPECT_EQ(aligner.ProfileAlign({1, 2}, {true, false}, rows, {50, 50}, sim), 0);
}

namespace {
QString Ungapped(QString s)
{
    return s.remove(QLatin1Char('-'));
}

// Runs the worker on the calling thread.
TClustalRunResult RunWorker(TClustalWThread &w, const QStringList &ARows, bool ADNA)
{
    w.IsDNA = ADNA;
    w.SetSequences(ARows);
    return w.RunAlignment();
}
} // namespace

TEST(ClustalWThread, AlignsSmallSetsCompletely)
{
    struct Case
    {
        QStringList rows;
        bool dna;
    };
    const Case cases[] = {
        {{"MKVLAAGIVGW", "MKVLGIVGW"}, false},
        {{"mkvlaagivgwlk", "MKVLAAGIVGWLK", "MKVLAGIVGWLK", "QQQQPPPPRRRRDDEE"},
         false}, // one divergent: delayed
        {{"ACGTACGTTTGACCA", "ACGTACTTTGACCA", "ACGAACGTTTGACCAGG"}, true},
        {{"ACGTACGTTTGACCA", "CCCCCCCCC", "GGGGGGGGGGG"}, true}, // nothing above the cutoff
    };
    for (const Case &c : cases) {
        TClustalWThread w;
        w.PairwiseThreads = 2;
        ASSERT_EQ(RunWorker(w, c.rows, c.dna), TClustalRunResult::Done)
            << w.FailureMessage().toStdString();
        const QStringList &out = w.AlignedRows();
        // Stops the test on a wrong row count, since the loop below indexes the input by output
        // position.
        ASSERT_EQ(out.size(), c.rows.size());
        for (int i = 0; i < out.size(); ++i) {
            EXPECT_EQ(out[i].size(), out[0].size());
            // The alignment may only add gaps and raise letters to upper case: with the gaps
            // removed, each row must equal its input at the same index. Delayed sequences must
            // therefore return to their input position.
            EXPECT_EQ(Ungapped(out[i]), c.rows[i].toUpper());
        }
    }
}

TEST(ClustalWThread, DataKindAndFailures)
{
    // A first nucleotide sequence with an R stays nucleotide data.
    EXPECT_TRUE(TClustalWThread::LooksLikeDNA({"ACGRT", "ACGT"}));
    EXPECT_FALSE(TClustalWThread::LooksLikeDNA({"ACGT", "MKVLE"}));
    TClustalWThread dna;
    dna.IsDNA = true;
    dna.SetSequences({"ACGRTTGA", "ACGTTTGA"});
    EXPECT_TRUE(dna.IsDNA);

    TClustalWThread one;
    // A single sequence leaves nothing to align. The run reports failure and hands out no rows,
    // rather than returning its input.
    EXPECT_EQ(RunWorker(one, {"MKV"}, false), TClustalRunResult::Failed);
    EXPECT_TRUE(one.AlignedRows().isEmpty());

    TClustalWThread stopped;
    // The request comes before the sequences are set and before the run starts, and must survive
    // both.
    stopped.RequestTermination();
    EXPECT_EQ(RunWorker(stopped, {"MKVLA", "MKVA"}, false), TClustalRunResult::Stopped);
    EXPECT_TRUE(stopped.AlignedRows().isEmpty());

    // Tree distances beyond 1.1 abandon the run unless ignored.
    const QStringList three = {"MKVLAAGIVGW", "MKVLGIVGW", "MKVAAGIVGW"};
    for (bool ignore : {false, true}) {
        TClustalWThread w;
        QString asked;
        // Called with the question text, its answer deciding whether the run goes on. It captures
        // locals by reference, which works because RunAlignment returns before they go out of
        // scope.
        w.AskIgnore = [&](const QString &m) {
            asked = m;
            return ignore;
        };
        w.SetSequences(three);
        // The distances in this tree, 2 and 5, are both well above the limit, so the question is
        // certain to be asked.
        w.SetGuideTree(ThreeTaxonTree());
        EXPECT_EQ(w.RunAlignment(), ignore ? TClustalRunResult::Done : TClustalRunResult::Failed);
        EXPECT_EQ(asked, QStringLiteral("Some sequences are too divergent to be aligned."));
        // Holds for the refused run too: Failed can come without a message when the user has
        // already seen the text in the question.
        EXPECT_TRUE(w.FailureMessage().isEmpty());
    }
    // With no callback set, the divergence counts as refused and the run fails.
    TClustalWThread unasked;
    unasked.SetSequences(three);
    unasked.SetGuideTree(ThreeTaxonTree());
    EXPECT_EQ(unasked.RunAlignment(), TClustalRunResult::Failed);
}

TEST(ClustalWThread, GivenGuideTreeSkipsThePairwiseStage)
{
    TClustalWThread w;
    w.SetSequences({"MKVLAAGIVGW", "MKVLGIVGW", "MKVAAGIVGW"});
    // Two leaves against three sequences: the tree is not taken over, and GuideTree stays null.
    TTreeData wrongSize(2, true, false, false);
    w.SetGuideTree(wrongSize);
    EXPECT_EQ(w.GuideTree(), nullptr);
    TTreeData near = ThreeTaxonTree();
    // Short branches keep the largest tree distance at 3 * 0.05 = 0.15, below the 1.1 limit. No
    // callback is set here, so a longer tree would end in Failed.
    for (int v = 0; v < 4; ++v)
        near.SetBLen(v, 0.05);
    w.SetGuideTree(near);
    ASSERT_EQ(w.RunAlignment(), TClustalRunResult::Done);
    // The distances are not computed when a tree is given, so the pairwise counter never moves.
    EXPECT_EQ(w.PairwiseSteps(), 0);
    EXPECT_EQ(w.Weights().size(), 3u);
}

TEST(ClustalWThread, ProgressMaxima)
{
    struct Case
    {
        int n, pairwise, multiple;
    };
    // n < 10: s = 80 div (n(n-1)/2), r the largest power of 2 not above s.
    const Case cases[] = {{2, 2 * 1 * (160 + 64) / 2, 1 * 15 * 16},
                          {4, 4 * 3 * (26 + 8) / 2, 3 * 5 * 16},
                          {12, 66 * 3, 11 * 1 * 16},
                          {20, 190 * 3, 19 * 16}};
    for (const Case &c : cases) {
        QStringList rows;
        for (int i = 0; i < c.n; ++i)
            rows << QStringLiteral("MKVLAAGIVGW");
        TClustalWThread w;
        w.SetSequences(rows);
        ASSERT_EQ(w.RunAlignment(), TClustalRunResult::Done);
        EXPECT_EQ(w.PairwiseMaximum(), c.pairwise) << c.n;
        EXPECT_EQ(w.MultipleMaximum(), c.multiple) << c.n;
        // After a finished run the counter must land exactly on its maximum, or the progress
        // display would stop short of the end or overshoot it.
        EXPECT_EQ(w.PairwiseSteps(), c.pairwise) << c.n;
    }
}

// Stop as the progress window presses it: pause, ask, then end or go on. The
// multiple stage must hold at its gate while the question is open.
TEST(ClustalWThread, TheMultipleStageWaitsWhileTheStopQuestionIsOpen)
{
    // Long rows, so that the multiple stage lasts.
    QStringList rows;
    for (const QString &line : ReadTestDataLines(QStringLiteral("clustalw/protein_medium.fa")))
        if (line.startsWith(QLatin1Char('>')))
            rows << QString();
        else if (!rows.isEmpty())
            rows.last() += line.trimmed();
    ASSERT_GE(rows.size(), 20);
    for (QString &row : rows)
        row = row.repeated(2);
    // Polls once a millisecond for at most a minute. The condition is evaluated again at the end,
    // so a timeout returns false unless it has just come true.
    auto waitFor = [](const std::function<bool()> &ACondition) {
        QElapsedTimer clock;
        clock.start();
        while (!ACondition() && clock.elapsed() < 60000)
            QThread::msleep(1);
        return ACondition();
    };
    for (bool answerYes : {false, true}) {
        SCOPED_TRACE(answerYes ? "stopped" : "resumed");
        TClustalWThread w;
        w.PairwiseThreads = 2;
        w.SetSequences(rows);
        w.Start();
        // A step count above 0 shows that the multiple stage is under way. isFinished is part of
        // the condition so that a run that ends early is noticed at once instead of after the full
        // timeout.
        ASSERT_TRUE(waitFor([&] { return w.MultipleSteps() > 0 || w.isFinished(); }));
        ASSERT_FALSE(w.isFinished()) << "the multiple stage ended before the test could pause it";
        w.Pause();
        // Pause only asks; the worker stops when it next reaches its gate. The step count may be
        // sampled only after that, as it can still rise until then.
        EXPECT_TRUE(waitFor([&] { return w.WaitingAtGate() || w.isFinished(); }));
        EXPECT_TRUE(w.WaitingAtGate()) << "the multiple stage went on while the question was open";
        const int steps = w.MultipleSteps();
        // Gives a worker that is not really held enough time to advance, so an unchanged count
        // means something.
        QThread::msleep(100);
        EXPECT_EQ(w.MultipleSteps(), steps);
        if (answerYes)
            w.RequestTermination();
        w.Resume();
        // The result is final only once the thread has ended.
        w.wait();
        EXPECT_EQ(w.Result(), answerYes ? TClustalRunResult::Stopped : TClustalRunResult::Done);
    }
}
