/*
 * Tests a binary tree kept as a table of child pairs, where taxa are numbered from 0 and row k
 * describes node NoOfOTUs + k. The tests cover value access, searches through the table, adding
 * and removing taxa, comparison, and the session stream. Most start from FourTaxa, whose branch
 * lengths differ so that a length in a result can be traced to its node. On damaged tables the
 * walks must end, and a damaged stream must raise EVexaError.
 */
#include "datamodel/TreeData.h"
#include "TreeTestSupport.h"
#include "foundation/ErrorMessages.h"
#include "foundation/SessionStream.h"

#include <QBuffer>
#include <QtEndian>
#include <gtest/gtest.h>

namespace {

// ((A:1,B:2):5,(C:3,D:4):6) with A=0, B=1, C=2, D=3; node 4 = (A,B),
// 5 = (C,D), root 6.
TTreeData FourTaxa()
{
    TTreeData t(4, true, false, true);
    t.NodeArray(0) = {0, 1};
    t.NodeArray(1) = {2, 3};
    t.NodeArray(2) = {4, 5};
    // Node v gets length v + 1, from 1 for A to 6 for node 5; the root, node 6, has no branch.
    for (int v = 0; v < 6; ++v)
        t.SetBLen(v, v + 1);
    return t;
}

std::vector<std::pair<int, int>> Pairs(const TTreeData &t)
{
    std::vector<std::pair<int, int>> pairs;
    for (int k = 0; k < t.NoOfOTUs() - 1; ++k)
        pairs.emplace_back(t.NodeArray(k).des1, t.NodeArray(k).des2);
    return pairs;
}

std::vector<double> Lengths(const TTreeData &t)
{
    std::vector<double> lengths;
    for (int v = 0; v < 2 * t.NoOfOTUs() - 2; ++v)
        lengths.push_back(t.BLen(v));
    return lengths;
}

QByteArray Written(const TTreeData &t)
{
    return SessionBytes([&](TSessionWriter &F) { t.WriteToFile(F); });
}

} // namespace

TEST(TreeData, CreationAndAccessors)
{
    for (int n : {0, 1})
        EXPECT_EQ(TTreeData(n, false, false, false).NoOfOTUs(), 2);
    TTreeData t(5, false, false, false);
    EXPECT_EQ(t.SBL(), 0.0);
    for (int v = -1; v <= 8; ++v)
        EXPECT_EQ(t.BLen(v), 0.0);
    // Index 0 is in range, so the missing lengths are reported. Index 8 further down is ignored
    // although lengths are still off, so the range is tested first.
    EXPECT_THROW(t.SetBLen(0, 1.0), EVexaError);
    try {
        t.SetBLen(3, 1.0);
    } catch (const EVexaError &E) {
        EXPECT_EQ(E.message(), QStringLiteral("Error: Attempting to set BLen when BLen = nil."));
        EXPECT_EQ(E.helpContext(), 0);
    }
    t.SetBLen(8, 1.0); // out of range: ignored
    t.SetIsBLen(true);
    EXPECT_EQ(Lengths(t), std::vector<double>(8, 0.0));
    t.SetStats(2, 95.0);
    t.SetStats(99, 1.0);
    EXPECT_EQ(t.Stats(2), 95.0);
    EXPECT_EQ(t.Stats(99), 0.0);
    t.SetIsStats(true);
    EXPECT_TRUE(t.isStats());
    EXPECT_EQ(t.Stats(2), 0.0) << "changing the flag resets the statistics";
    t.SetStats(2, 95.0);
    t.SetIsStats(true);
    EXPECT_EQ(t.Stats(2), 95.0);
    t.SetIsOutgroupMember(0, true);
    t.SetIsOutgroupMember(2, true);
    EXPECT_EQ(t.NoOfOutgroupMembers(), 2);
    t.SetIsGeneDupEvent(8, true);
    t.SetIsSpeciationEvent(5, true);
    t.SetIsSpeciationEvent(6, true);
    EXPECT_EQ(t.NoOfGeneDupEvents(), 1);
    EXPECT_EQ(t.NoOfSpeciationEvents(), 2);
    EXPECT_EQ(t.MemorySize(), 32 * 4 + 16 * 4 + 2 * 9 + 5 + 69);
}

TEST(TreeData, RootSearchDefiningTaxaAndAncestors)
{
    const TTreeData t = FourTaxa();
    EXPECT_EQ(t.RootIndex(), 2);
    int a, b;
    // From the root, first children lead through 4 to taxon 0 and second children through 5 to
    // taxon 3, a pair whose common ancestor is the root again.
    ASSERT_TRUE(t.GetNodeDefiningTaxa(2, a, b));
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 3);
    EXPECT_FALSE(t.GetNodeDefiningTaxa(3, a, b));
    // MRCA returns a row, not a node number, and looks for a node above both arguments: 0 and 4
    // give row 2 although 4 already contains 0, and 0 with itself gives its parent, row 0. The
    // root has nothing above it, so 6 gives -1, as do 7 and -1, which are no nodes.
    struct
    {
        int a, b, mrca;
    } cases[] = {{0, 1, 0}, {0, 2, 2},  {2, 3, 1},  {0, 4, 2},  {4, 0, 2},
                 {0, 0, 0}, {6, 0, -1}, {0, 7, -1}, {-1, 0, -1}};
    for (const auto &c : cases)
        EXPECT_EQ(t.MRCA(c.a, c.b), c.mrca) << c.a << "," << c.b;
    TTreeData cyclic(3, false, false, false);
    // Nodes 3 and 4 are each other's child, so no row is without a parent and there is no root.
    cyclic.NodeArray(0) = {0, 4};
    cyclic.NodeArray(1) = {3, 1};
    EXPECT_EQ(cyclic.RootIndex(), -1);
    // A damaged table ends the walks instead of looping.
    TTreeData loop(3, false, false, false);
    loop.NodeArray(0) = {3, 3};
    EXPECT_FALSE(loop.GetNodeDefiningTaxa(0, a, b));
    EXPECT_EQ(loop.MRCA(0, 1), -1);
}

TEST(TreeData, ChildrenFirstOrderVisitsEveryNodeOnceAfterItsChildren)
{
    const TTreeData t = FourTaxa();
    const std::vector<int> order = t.ChildrenFirstOrder();
    ASSERT_EQ(order.size(), 7u);
    EXPECT_EQ(order.back(), 6);
    std::vector<int> place(7, -1);
    for (int i = 0; i < int(order.size()); ++i) {
        EXPECT_EQ(place[size_t(order[size_t(i)])], -1) << "node " << order[size_t(i)] << " twice";
        place[size_t(order[size_t(i)])] = i;
    }
    for (int k = 0; k < 3; ++k) {
        EXPECT_LT(place[size_t(t.NodeArray(k).des1)], place[size_t(4 + k)]);
        EXPECT_LT(place[size_t(t.NodeArray(k).des2)], place[size_t(4 + k)]);
    }
    // Damaged tables give a short order and no stray node numbers.
    TTreeData loop(3, false, false, false);
    loop.NodeArray(0) = {0, 7};
    loop.NodeArray(1) = {3, 3};
    for (int v : loop.ChildrenFirstOrder())
        EXPECT_TRUE(v >= 0 && v < 5) << v;
    EXPECT_LE(loop.ChildrenFirstOrder().size(), 5u);
}

TEST(TreeData, RemovingAndAddingTaxa)
{
    TTreeData t = FourTaxa();
    // Without B its parent, node 4, disappears too and A takes over that branch, 1 + 5 = 6. C and
    // D move down to 1 and 2, their parent to 3.
    t.RemoveOTU(1);
    ASSERT_EQ(t.NoOfOTUs(), 3);
    EXPECT_EQ(Pairs(t), (std::vector<std::pair<int, int>>{{1, 2}, {0, 3}}));
    EXPECT_EQ(Lengths(t), (std::vector<double>{6, 3, 4, 6}));

    TTreeData beside = *t.Clone();
    // The new taxon becomes 3 beside taxon 0, which shifts the inner nodes up by one. Taxon 0
    // keeps its length 6, while the new taxon and the new node 5 start at 0.
    t.AddOTU(0);
    ASSERT_EQ(t.NoOfOTUs(), 4);
    EXPECT_EQ(t.RootIndex(), 2);
    EXPECT_EQ(Pairs(t), (std::vector<std::pair<int, int>>{{1, 2}, {0, 3}, {5, 4}}));
    EXPECT_EQ(Lengths(t), (std::vector<double>{6, 3, 4, 0, 6, 0}));

    // In the three-taxon tree 4 is the root, so the new taxon joins above it: the old root becomes
    // node 5 and the new root joins 5 with 3.
    beside.AddOTU(4);
    EXPECT_EQ(beside.RootIndex(), 2);
    EXPECT_EQ(Pairs(beside), (std::vector<std::pair<int, int>>{{1, 2}, {0, 4}, {5, 3}}));
    EXPECT_EQ(Lengths(beside), (std::vector<double>{6, 3, 4, 0, 6, 0}));

    TTreeData two(2, true, false, false);
    two.NodeArray(0) = {0, 1};
    two.RemoveOTU(0);
    EXPECT_EQ(two.NoOfOTUs(), 2) << "a tree keeps two taxa";
}

TEST(TreeData, StandardErrorsCombineWhenATaxonGoes)
{
    TTreeData t = FourTaxa();
    t.SetIsSE(true);
    t.SetSE(0, 3.0);
    t.SetSE(4, 4.0);
    // A's error 3 and that of the vanishing node 4 combine as the root of the sum of squares,
    // sqrt(9 + 16) = 5.
    t.RemoveOTU(1);
    EXPECT_DOUBLE_EQ(t.SE(0), 5.0);
}

TEST(TreeData, AssignCloneAndIdentity)
{
    const TTreeData t = FourTaxa();
    TTreeData other(5, false, false, false);
    EXPECT_FALSE(other.Assign(t));
    EXPECT_EQ(other.NoOfOTUs(), 5);

    auto copy = t.Clone();
    EXPECT_TRUE(copy->Identical(t));
    copy->NodeArray(0) = {1, 0};
    EXPECT_TRUE(copy->Identical(t)) << "order within a pair does not matter";
    // The lengths 5 and 6 at the root change to 2 and 9, and both sums are 11.
    copy->SetBLen(4, 2.0);
    copy->SetBLen(5, 9.0);
    EXPECT_TRUE(copy->Identical(t)) << "the root branches only count as their sum";
    copy->SetBLen(0, 1.5);
    EXPECT_FALSE(copy->Identical(t));
    copy->SetBLen(0, 1.0 + 1e-13);
    EXPECT_TRUE(copy->Identical(t));
    copy->NodeArray(0) = {0, 2};
    EXPECT_FALSE(copy->Identical(t));
}

TEST(TreeData, SessionStreamRoundTripAndVersions)
{
    TTreeData t = FourTaxa();
    t.Freq = 2.5;
    t.Value = -123.25;
    t.SetStats(4, 95.0);
    t.SetDataCoverage(1, 0.75);
    t.SetIsGeneDupEvent(5, true);
    t.SetIsSpeciationEvent(6, true);
    t.SetIsOutgroupMember(3, true);
    const QByteArray bytes = Written(t);
    // In order: 24 bytes ahead of the table, child pairs, lengths, statistics, then three parts
    // that start with a 4-byte count: coverage, two event flags for each of 7 nodes, and one
    // outgroup flag per taxon.
    EXPECT_EQ(bytes.size(), 24 + 3 * 8 + 6 * 8 + 6 * 8 + 4 + 3 * 8 + 4 + 7 * 2 + 4 + 4);

    // The same bytes are read under three versions. Version 700 stops before the outgroup part,
    // the last 8 bytes, and version 600 stops after the statistics at byte 144; what was not read
    // keeps its default.
    struct
    {
        int version;
        qint64 consumed;
        bool flags;
        bool outgroup;
    } cases[] = {{1001, bytes.size(), true, true},
                 {700, bytes.size() - 8, true, false},
                 {600, 24 + 24 + 48 + 48, false, false}};
    for (const auto &c : cases) {
        QByteArray data = bytes;
        QBuffer buffer(&data);
        buffer.open(QIODevice::ReadOnly);
        TSessionReader reader(buffer);
        TTreeData back(4, true, false, true);
        back.ReadFromFile(reader, c.version);
        EXPECT_EQ(buffer.pos(), c.consumed) << c.version;
        EXPECT_TRUE(back.Identical(t));
        EXPECT_EQ(back.Freq, 2.5);
        EXPECT_EQ(back.Value, -123.25);
        EXPECT_EQ(back.Stats(4), 95.0);
        EXPECT_EQ(back.IsGeneDupEvent(5), c.flags);
        EXPECT_EQ(back.DataCoverage(1), c.flags ? 0.75 : 0.0);
        EXPECT_EQ(back.IsOutgroupMember(3), c.outgroup);
    }
}

TEST(TreeData, DamagedStreamsAreRefused)
{
    const TTreeData t = FourTaxa();
    const QByteArray bytes = Written(t);
    // Every truncation, and counts that do not fit the tree.
    std::vector<QByteArray> damaged;
    for (int cut = 0; cut < bytes.size(); ++cut)
        damaged.push_back(bytes.left(cut));
    const int coverageAt = 24 + 24 + 48 + 48;
    for (qint32 bad : {-1, 4, 1000000}) {
        QByteArray d = bytes;
        qToLittleEndian(bad, d.data() + coverageAt);
        damaged.push_back(d);
    }
    // This count sits at 144 + 4 + 24 = 172 and must be 7, the number of nodes; 6 and 8 miss it by
    // one.
    for (qint32 bad : {6, 8, -3}) {
        QByteArray d = bytes;
        qToLittleEndian(bad, d.data() + coverageAt + 4 + 24);
        damaged.push_back(d);
    }
    QByteArray badNode = bytes;
    qToLittleEndian(qint32(7), badNode.data() + 24);
    damaged.push_back(badNode);
    for (QByteArray &d : damaged) {
        QBuffer buffer(&d);
        buffer.open(QIODevice::ReadOnly);
        TSessionReader reader(buffer);
        TTreeData back(4, true, false, true);
        EXPECT_THROW(back.ReadFromFile(reader, 1001), EVexaError) << d.size();
    }
}
