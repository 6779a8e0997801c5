// The RelTime node records, the computer's state, its deep copy and its
// stored block.
#include "ReltimeTestSupport.h"

#include "ErrorMessageOf.h"
#include "divtime/ReltimeComputer.h"
#include "foundation/SessionStream.h"

#include <QBuffer>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace {

const double NaN = std::numeric_limits<double>::quiet_NaN();
const double Inf = std::numeric_limits<double>::infinity();

// One row per checked setter. The member pointers let a single loop drive every pair, and `name`
// is the word the error message opens with, which need not match the setter's own spelling:
// SetRate reports "rate".
struct TSetterCase
{
    const char *name;
    void (TRelDatreeNode::*set)(double);
    double (TRelDatreeNode::*get)() const;
    const char *ending;
};

// Only the rate row ends in "number"; the other rows end in "value". The leading space matters,
// because the test joins name, " for node 7" and ending without adding one.
const char *const Number = " is not a valid number (probably division by zero)";
const char *const Value = " is not a valid value (probably division by zero)";

const TSetterCase SetterCases[] = {
    {"rate", &TRelDatreeNode::SetRate, &TRelDatreeNode::rate, Number},
    {"rtd0", &TRelDatreeNode::SetRtd0, &TRelDatreeNode::rtd0, Value},
    {"rtd1", &TRelDatreeNode::SetRtd1, &TRelDatreeNode::rtd1, Value},
    {"vb", &TRelDatreeNode::SetVb, &TRelDatreeNode::vb, Value},
    {"Vh", &TRelDatreeNode::SetVh, &TRelDatreeNode::Vh, Value},
    {"vh0", &TRelDatreeNode::SetVh0, &TRelDatreeNode::vh0, Value},
    {"vh1", &TRelDatreeNode::SetVh1, &TRelDatreeNode::vh1, Value},
    {"vh2", &TRelDatreeNode::SetVh2, &TRelDatreeNode::vh2, Value},
    {"vr", &TRelDatreeNode::SetVr, &TRelDatreeNode::vr, Value},
    {"height", &TRelDatreeNode::SetHeight, &TRelDatreeNode::height, Value},
    {"h0", &TRelDatreeNode::SetH0, &TRelDatreeNode::h0, Value},
    {"blen", &TRelDatreeNode::SetBlen, &TRelDatreeNode::blen, Value},
    {"DataCoverage", &TRelDatreeNode::SetDataCoverage, &TRelDatreeNode::DataCoverage, Value},
    {"ha0", &TRelDatreeNode::SetHa0, &TRelDatreeNode::ha0, Value},
    {"maxh", &TRelDatreeNode::SetMaxh, &TRelDatreeNode::maxh, Value},
    {"minh", &TRelDatreeNode::SetMinh, &TRelDatreeNode::minh, Value},
};

} // namespace

TEST(RelDatreeNode, CheckedSettersRefuseNaNAndInfinityWithTheNodesNumber)
{
    // The message must carry the number given to the constructor, so the node is built as 7 and
    // the expected text names node 7.
    for (const TSetterCase &c : SetterCases) {
        TRelDatreeNode node(7);
        (node.*c.set)(0.25);
        // Both signs of infinity are tried, so a check that compares only against positive
        // infinity would fail here.
        for (double bad : {NaN, Inf, -Inf}) {
            const QString expected = QString::fromLatin1(c.name) + QStringLiteral(" for node 7") +
                                     QString::fromLatin1(c.ending);
            EXPECT_EQ(ErrorMessageOf([&] { (node.*c.set)(bad); }), expected) << c.name;
            // 0.25 was stored just before the loop and has an exact binary form, so plain equality
            // shows that the refusal happened before the field was written.
            EXPECT_EQ((node.*c.get)(), 0.25) << c.name << ": a refused value is not stored";
        }
    }
}

TEST(RelDatreeNode, ZeroOverZeroHeightAndInfiniteRateGiveTheMessagesOfNodeSeven)
{
    TRelDatreeNode node(7);
    // volatile keeps the compiler from folding the divisions, so they are carried out at run time:
    // 0/0 gives NaN and 1/0 gives infinity.
    volatile double zero = 0.0;
    EXPECT_EQ(ErrorMessageOf([&] { node.SetHeight(zero / zero); }),
              QStringLiteral("height for node 7 is not a valid value (probably division by zero)"));
    EXPECT_EQ(ErrorMessageOf([&] { node.SetRate(1.0 / zero); }),
              QStringLiteral("rate for node 7 is not a valid number (probably division by zero)"));
}

TEST(RelDatreeNode, CreatedWithRateOneAndAssignLeavesTheOutgroupFlag)
{
    TRelDatreeNode node(3);
    EXPECT_EQ(node.rate(), 1.0);
    EXPECT_EQ(node.height(), 0.0);
    EXPECT_FALSE(node.done);
    EXPECT_FALSE(node.isOutgroup);
    // A node counts as a tip until it is given descendants, so a bare node passes for one.
    EXPECT_TRUE(node.IsOtu());

    TRelDatreeNode source(5);
    source.SetHeight(2.5);
    source.SetVh(0.5);
    source.sampleTime = 2001.0;
    // The flag and des1Index are set to values that differ from the defaults in `node`. After
    // Assign the target still has false and -1, which shows that neither is carried over, while
    // index, heights, sample time and both marks are.
    source.isOutgroup = true;
    source.des1Index = 1;
    source.mark = true;
    source.branchMark = true;
    node.Assign(source);
    EXPECT_EQ(node.index, 5);
    EXPECT_EQ(node.height(), 2.5);
    EXPECT_EQ(node.Vh(), 0.5);
    EXPECT_EQ(node.sampleTime, 2001.0);
    EXPECT_TRUE(node.mark);
    EXPECT_TRUE(node.branchMark);
    EXPECT_FALSE(node.isOutgroup);
    EXPECT_EQ(node.des1Index, -1);
}

// The rate is branch length divided by the height gained towards the ancestor: 0.2 / (0.5 - 0.1) =
// 0.5. The cases after that cover the inputs for which this division has no meaning or no ancestor
// to use.
TEST(RelDatreeNode, BranchRateFromLengthAndSpan)
{
    TRelDatreeNode parent(4), child(0);
    child.anc = &parent;
    parent.SetHeight(0.5);
    parent.SetRate(3.0);
    child.SetHeight(0.1);
    child.SetBlen(0.2);
    EXPECT_DOUBLE_EQ(child.BranchRate(), 0.5);
    // The parent already has rate 3.0 but still no length, so the length is looked at before the
    // root falls back on its stored rate.
    EXPECT_EQ(parent.BranchRate(), 0.0) << "no length, no rate";
    parent.SetBlen(1.0);
    EXPECT_EQ(parent.BranchRate(), 3.0) << "the root's own rate";
    // Child and parent now share height 0.5. The span is zero and the result is 0 rather than an
    // infinite rate, which the checked SetRate would refuse.
    child.SetHeight(0.5);
    EXPECT_EQ(child.BranchRate(), 0.0) << "no span";
    // A length need not be exactly 0 to count as a zero branch; 1e-12 is already small enough.
    child.SetBlen(1e-12);
    EXPECT_TRUE(child.IsZeroBranch());
    EXPECT_EQ(child.BranchRate(), 0.0);
}

TEST(ReltimeComputer, CreatedEmptyWithItsDefaults)
{
    TReltimeComputer c;
    EXPECT_TRUE(c.IsEmpty());
    EXPECT_EQ(c.GetNodeCount(), 0);
    // Index 0 is out of range while there are no nodes, so callers get a null pointer and must
    // test for it.
    EXPECT_EQ(c.GetNode(0), nullptr);
    EXPECT_TRUE(c.UseMinMax);
    EXPECT_FALSE(c.NoDataCoverage);
    EXPECT_EQ(c.MaxRateRatio, 20.0);
    EXPECT_EQ(c.ZValue, 1.96);
    EXPECT_EQ(c.TimeFactor, 0.0);
    EXPECT_TRUE(c.Log.isEmpty());
}

TEST(ReltimeComputer, NodesAreNumberedTipsFirstAndOutOfRangeGivesNone)
{
    TTestTree t = TreeFromNewick(QStringLiteral("(((a:0.1,b:0.2):0.1,c:0.3):0.1,o:0.5);"),
                                 {QStringLiteral("o")});
    TReltimeComputer c;
    ASSERT_TRUE(c.ComputeRelTimeBLens(*t.Tree, 20.0));
    // Four taxa give 2 * 4 - 1 = 7 nodes: tips 0 to 3, then internal nodes 4 to 6. The same
    // numbering lets a taxon's position in the name list serve as its node index.
    const int n = 4;
    EXPECT_FALSE(c.IsEmpty());
    EXPECT_EQ(c.GetNodeCount(), 2 * n - 1);
    EXPECT_EQ(c.GetNode(-1), nullptr);
    EXPECT_EQ(c.GetNode(2 * n - 1), nullptr);
    for (int i = 0; i < 2 * n - 1; ++i) {
        EXPECT_EQ(c.GetNode(i)->index, i);
        EXPECT_EQ(c.GetNode(i)->IsOtu(), i < n);
    }
    const std::vector<double> heights = c.GetNodeHeights();
    ASSERT_EQ(heights.size(), size_t(2 * n - 1));
    for (int i = 0; i < 2 * n - 1; ++i)
        EXPECT_EQ(heights[size_t(i)], c.GetNodeHeight(i));
    // The root's size counts tips, not nodes, and includes the outgroup: 4 here.
    EXPECT_EQ(c.Root()->size, n);
}

TEST(ReltimeComputer, ProgressIsReportedEveryFiftyInternalNodes)
{
    const std::unique_ptr<TTreeData> tree = CaterpillarTree(200);
    TReltimeComputer c;
    std::vector<int> reports;
    // The callback has to be in place before the computation starts, since reports are made while
    // it runs.
    c.OnProgress = [&](int APercent) { reports.push_back(APercent); };
    ASSERT_TRUE(c.ComputeRelTimeBLens(*tree, 20.0));
    // Internal nodes 0, 50, 100 and 150 of 198.
    EXPECT_EQ(reports, (std::vector<int>{0, 25, 50, 75}));
}

TEST(ReltimeComputer, AssignMakesAnIndependentDeepCopy)
{
    TTestTree t = TreeFromNewick(QStringLiteral("(((a:0.1,b:0.2):0.1,c:0.3):0.1,o:0.5);"),
                                 {QStringLiteral("o")});
    TReltimeComputer source;
    ASSERT_TRUE(source.ComputeRelTimeBLens(*t.Tree, 20.0));
    source.InfoText = QStringLiteral("info");
    source.TimeFactor = 2.0;
    // ZValue is changed from its default of 1.96 so that the later check can tell a value left
    // alone from a copied one.
    source.ZValue = 2.5;
    TReltimeComputer copy;
    copy.Assign(source);
    ASSERT_EQ(copy.GetNodeCount(), source.GetNodeCount());
    ASSERT_NE(copy.TreeData(), nullptr);
    // The copy holds its own tree, not a pointer to the source's.
    EXPECT_NE(copy.TreeData(), source.TreeData());
    EXPECT_EQ(copy.InfoText, QStringLiteral("info"));
    EXPECT_EQ(copy.TimeFactor, 2.0);
    EXPECT_EQ(copy.ZValue, 1.96) << "not copied";
    EXPECT_EQ(copy.Root()->index, source.Root()->index);
    for (int i = 0; i < copy.GetNodeCount(); ++i) {
        const TRelDatreeNode *a = copy.GetNode(i);
        const TRelDatreeNode *b = source.GetNode(i);
        EXPECT_NE(a, b);
        EXPECT_EQ(a->height(), b->height());
        // Nodes of two computers never share addresses, so links are compared by index, with -1
        // standing for the root's missing ancestor.
        EXPECT_EQ(a->anc ? a->anc->index : -1, b->anc ? b->anc->index : -1);
        if (a->anc) {
            // An ancestor pointer taken over unchanged would have the right index but lead into
            // the source's nodes, and would dangle once the source is gone.
            EXPECT_EQ(a->anc, copy.GetNode(a->anc->index)) << "links point into the copy";
        }
    }
    // With four taxa, node 5 is internal. Raising its height in the copy must not show in the
    // source.
    const double before = source.GetNode(5)->height();
    copy.GetNode(5)->SetHeight(before + 1.0);
    EXPECT_EQ(source.GetNode(5)->height(), before);

    // Assigning an empty computer to a filled one must clear the old nodes and the tree, not just
    // skip the copying.
    TReltimeComputer empty, target;
    ASSERT_TRUE(target.ComputeRelTimeBLens(*t.Tree, 20.0));
    target.Assign(empty);
    EXPECT_EQ(target.TreeData(), nullptr);
    EXPECT_TRUE(target.IsEmpty());

    // The analysis record copies its computer with the record.
    TAnalysisInfo record;
    auto owned = std::make_unique<TReltimeComputer>();
    owned->Assign(source);
    record.MyRelTimeComputer = std::move(owned);
    TAnalysisInfo recordCopy;
    recordCopy.Assign(record);
    // The record holds its computer through a more general pointer type, so the cast also checks
    // that the copy kept the concrete class.
    auto *copied = dynamic_cast<TReltimeComputer *>(recordCopy.MyRelTimeComputer.get());
    ASSERT_NE(copied, nullptr);
    EXPECT_NE(copied, record.MyRelTimeComputer.get());
    EXPECT_EQ(copied->GetNodeCount(), source.GetNodeCount());
    EXPECT_EQ(copied->GetNode(5)->height(), source.GetNode(5)->height());
}

// ---- Stored block ---------------------------------------------------------------

namespace {

// Returns the block as raw bytes, so that tests can check its size, change single bytes and
// compare two blocks.
QByteArray Stored(const TReltimeComputer &c)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    TSessionWriter w(buffer);
    c.WriteToFile(w);
    return bytes;
}

// Reads a block into `c`. The bytes are copied first because QBuffer needs a modifiable array, and
// an error raised while reading passes on to the caller, which the damaged block test relies on.
void ReadStored(TReltimeComputer &c, const QByteArray &ABytes)
{
    QByteArray bytes = ABytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    TSessionReader r(buffer);
    c.ReadFromFile(r);
}

} // namespace

TEST(ReltimeComputerSession, EmptyComputerStoresNoNodesAndReadsBackEmpty)
{
    TReltimeComputer c;
    c.InfoText = QStringLiteral("abc");
    const QByteArray bytes = Stored(c);
    // 1 + 8 + 1 + 4 + 32 + 1 + 8 + 4 x 4 + 4 + (4 + 3) + 4
    EXPECT_EQ(bytes.size(), 1 + 8 + 1 + 4 + 32 + 1 + 8 + 16 + 4 + 7 + 4);
    EXPECT_EQ(bytes.right(4), QByteArray(4, '\0')) << "the node count ends the block";
    TReltimeComputer back;
    ReadStored(back, bytes);
    EXPECT_TRUE(back.IsEmpty());
    EXPECT_EQ(back.InfoText, QStringLiteral("abc"));
}

TEST(ReltimeComputerSession, RoundTripKeepsEveryValueAndLink)
{
    TTestTree t = TreeFromNewick(
        QStringLiteral("((((a:0.1,b:0.2):0.1,c:0.3):0.2,(d:0.2,e:0.25):0.1):0.1,o:0.6);"),
        {QStringLiteral("o")});
    TReltimeComputer c;
    ASSERT_TRUE(c.ComputeRelTimeBLens(*t.Tree, 20.0));
    // The arrays are stored with their own counts, so their lengths need not match the node count:
    // three doubles take 4 + 24 bytes and one takes 4 + 8.
    c.MinTimes = {0, 0, 1.5};
    c.OrigMaxTimes = {2.5};
    c.ReservedFlag = true;
    c.TimeOffset = 3.0;
    const QByteArray bytes = Stored(c);
    // Six taxa give 11 nodes of 177 bytes each, 1947 bytes in all. The count before them is
    // little-endian, so 11 appears as 0b 00 00 00.
    const int m = 2 * 6 - 1;
    EXPECT_EQ(bytes.size(),
              1 + 8 + 1 + 4 + 32 + 1 + 8 + (4 + 24) + 4 + 4 + (4 + 8) + 4 + 4 + 4 + 177 * m);
    EXPECT_EQ(bytes.mid(bytes.size() - 177 * m - 4, 4), QByteArray::fromHex("0b000000"));

    TReltimeComputer back;
    ReadStored(back, bytes);
    ASSERT_EQ(back.GetNodeCount(), m);
    EXPECT_EQ(back.MinTimes, c.MinTimes);
    EXPECT_EQ(back.OrigMaxTimes, c.OrigMaxTimes);
    EXPECT_TRUE(back.ReservedFlag);
    EXPECT_EQ(back.TimeOffset, 3.0);
    EXPECT_EQ(back.NoOfOTUs(), 6);
    EXPECT_EQ(back.Root()->index, c.Root()->index);
    EXPECT_EQ(back.TreeData(), nullptr) << "the tree is not part of the block";
    for (int i = 0; i < m; ++i) {
        const TRelDatreeNode *a = back.GetNode(i);
        const TRelDatreeNode *b = c.GetNode(i);
        EXPECT_EQ(a->height(), b->height());
        EXPECT_EQ(a->Vh(), b->Vh());
        EXPECT_EQ(a->rate(), b->rate());
        EXPECT_EQ(a->isOutgroup, b->isOutgroup);
        EXPECT_EQ(a->size, b->size);
        EXPECT_EQ(a->IsOtu(), b->IsOtu());
        // The block can hold no pointers, so reading has to rebuild the links among the new nodes;
        // comparing indices checks that they lead to the same places.
        EXPECT_EQ(a->des1 ? a->des1->index : -1, b->des1 ? b->des1->index : -1);
        EXPECT_EQ(a->des2 ? a->des2->index : -1, b->des2 ? b->des2->index : -1);
        EXPECT_EQ(a->anc ? a->anc->index : -1, b->anc ? b->anc->index : -1);
        if (i < 6) {
            EXPECT_EQ(a->des1Index, -1);
            EXPECT_EQ(a->des2Index, -1);
        }
    }
    // Writing the read computer again must give identical bytes, which also covers stored fields
    // not compared one by one above.
    EXPECT_EQ(Stored(back), bytes);
}

TEST(ReltimeComputerSession, DamagedBlocksAreRefused)
{
    TTestTree t =
        TreeFromNewick(QStringLiteral("((a:0.1,b:0.2):0.1,o:0.5);"), {QStringLiteral("o")});
    TReltimeComputer c;
    ASSERT_TRUE(c.ComputeRelTimeBLens(*t.Tree, 20.0));
    const QByteArray good = Stored(c);
    // Node records close the block, so their start is found by counting back from the end: 5 nodes
    // for 3 taxa. This holds whatever the length of the arrays and text before them.
    const int nodesAt = good.size() - 177 * 5;
    // Only the presence of an error counts here, not its wording. A new computer is used for each
    // block, so no state is left from an earlier attempt.
    const auto refused = [](const QByteArray &bytes) {
        TReltimeComputer back;
        return ErrorMessageOf([&] { ReadStored(back, bytes); }) != QStringLiteral("<no error>");
    };
    // The untouched block must pass, otherwise the refusals that follow would prove nothing about
    // the damage.
    EXPECT_FALSE(refused(good));
    EXPECT_TRUE(refused(good.left(good.size() - 1))) << "short block";
    QByteArray badCount = good;
    // This is the low byte of the node count, changed from 5 to 4; three taxa need 2 * 3 - 1 = 5.
    badCount[nodesAt - 4] = char(4);
    EXPECT_TRUE(refused(badCount)) << "node count that does not match the taxa";
    QByteArray badLink = good;
    // The first internal node (3) names itself as its first descendant.
    const int node3 = nodesAt + 177 * 3;
    // Byte 169 of a record is the low byte of the first descendant's index. A node linked to
    // itself would send a walk down the tree round in a circle.
    badLink[node3 + 169] = char(3);
    EXPECT_TRUE(refused(badLink)) << "a node that descends from itself";
    QByteArray nanValue = good;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The height sits 16 bytes into the record, here that of node 0. Eight bytes replace eight, so
    // the block keeps its length and only the value can cause the refusal.
    nanValue.replace(nodesAt + 16, 8, QByteArray(reinterpret_cast<const char *>(&nan), 8));
    EXPECT_TRUE(refused(nanValue)) << "a stored height without a number";
}
