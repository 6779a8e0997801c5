// The tree box: loading lists and partition lists, the consensus tree,
// switching trees, the session part, tree texts, attributes, search.
#include "TreeControlTestSupport.h"

#include "datamodel/CalibrationData.h"
#include "datamodel/PartitionList.h"
#include "datamodel/TreeData.h"
#include "datamodel/TreeList.h"
#include "foundation/ErrorMessages.h"
#include "foundation/SessionStream.h"
#include "results/AncStatesExportHeader.h"
#include "treecontrol/TreeBox.h"

#include <QBuffer>
#include <QTemporaryDir>

using namespace tctest;

namespace {

// Runs a tree box through loading, tree switching, saving, text export and search, and checks what
// it then shows or reports. The helpers here feed the cases: Newick text becomes a tree list, the
// list is handed to a box, and the session part of a box goes out to a byte array and back into a
// second box. Trees in the box count from 1, with index 0 for the consensus tree. Box nodes also
// count from 1, taxa first, while lists and tree data count taxa and trees from 0, so several
// cases convert by one.
std::unique_ptr<TTreeList> ListOf(const QString &ANewick)
{
    auto list = std::make_unique<TTreeList>();
    // A parse error is recorded here without stopping, and the list is still returned, so the
    // calling test goes on with whatever was read.
    EXPECT_TRUE(list->ImportFromNewick(ANewick, nullptr, false))
        << list->NewickImportError().toStdString();
    return list;
}

// Trees 1 and 4 are the same, so there are three different topologies. Read without a root, the
// split A,B against C,D,E occurs in three of the four trees and C,D against A,B,E in two, which
// gives the consensus tree clades of unequal support.
const char *const FourTrees = "((A:1,B:2):0.5,(C:1,D:1):0.5,E:3);"
                              "((A:1,B:2):0.5,(C:1,E:1):0.5,D:3);"
                              "((A:1,C:2):0.5,(B:1,D:1):0.5,E:3);"
                              "((A:1,B:2):0.5,(C:1,D:1):0.5,E:3);";

// A failed assertion leaves this helper but not the test that called it. The list goes in as a
// named pointer because SetTreeList takes it over on success and leaves it with the caller on
// refusal.
void LoadList(TTreeBox &ABox, const char *ANewick, bool AAutoRoot = true)
{
    auto list = ListOf(QLatin1String(ANewick));
    ASSERT_TRUE(ABox.SetTreeList(list, AAutoRoot)) << ABox.LastError.toStdString();
}

// Returns the bytes of the session part alone, so two boxes can be compared byte by byte. The
// buffer writes straight into the local array, which is complete once WriteToFile returns.
QByteArray Written(TTreeBox &ABox)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    TSessionWriter writer(buffer);
    ABox.WriteToFile(writer);
    return bytes;
}

// The bytes come in by value because the buffer needs an array of its own to point at; the caller
// can read the same bytes again later. The version is the one of the surrounding session, and
// passing another makes the box read the bytes by that session's rules.
void ReadInto(TTreeBox &ABox, QByteArray ABytes, qint32 AVersion = 1001)
{
    QBuffer buffer(&ABytes);
    buffer.open(QIODevice::ReadOnly);
    TSessionReader reader(buffer);
    ABox.ReadFromFile(reader, AVersion);
}

// Internal clades of the shown tree, with the statistic of each.
std::map<QString, double> CladeStats(const TTreeBox &ABox)
{
    std::map<QString, double> stats;
    // Inner nodes follow the taxa in the numbering. The loop stops before the highest node number,
    // so that node gets no entry in the map.
    for (int i = ABox.NoOfOTUs() + 1; i < ABox.GetNoOfNodes(); ++i)
        stats[Clade(ABox.Node[i])] = ABox.Node[i]->Stats;
    return stats;
}

} // namespace

// Three boxes cover the conditions for a consensus tree: one tree is too few, four trees with a
// total frequency of zero carry no weight, and four trees with frequencies give one.
TEST(TreeBoxLoading, ConsensusTreeOnlyForSeveralTreesWithFrequencies)
{
    {
        TTreeBox box;
        LoadList(box, "((A,B),(C,D),E);");
        EXPECT_FALSE(box.isConsensus());
        // Without a consensus tree, index 0 has nothing to show, and the request leaves the box on
        // tree 1.
        box.SetTreeIndex(0);
        EXPECT_EQ(box.TreeIndex(), 1);
    }
    {
        TTreeBox box;
        auto list = ListOf(QLatin1String(FourTrees));
        list->SetTotalFrequency(0.0);
        ASSERT_TRUE(box.SetTreeList(list, true));
        EXPECT_FALSE(box.isConsensus());
    }
    {
        TTreeBox box;
        auto list = ListOf(QLatin1String(FourTrees));
        list->FreqName = QStringLiteral("Frequency");
        // A frequency that is not a whole number goes with the 8 decimals expected below.
        list->Items(1)->Freq = 0.5;
        ASSERT_TRUE(box.SetTreeList(list, true));
        EXPECT_TRUE(box.isConsensus());
        EXPECT_EQ(box.NoOfTrees(), 4);
        EXPECT_EQ(box.TreeIndex(), 1);
        EXPECT_EQ(box.FreqDecimals, 8);
        // The cut-off is a percentage held to 0 to 100: 150 becomes 100 and -5 becomes 0.
        box.SetConsensusValue(150);
        EXPECT_EQ(box.ConsensusValue(), 100);
        box.SetConsensusValue(-5);
        EXPECT_EQ(box.ConsensusValue(), 0);
    }
}

// The two refusals differ: an empty list makes SetTreeList return false, while trees of different
// taxa throw. In both cases the caller's pointer must still hold the list, and the box must not
// have taken a part of it.
TEST(TreeBoxLoading, EmptyListsAndMixedTaxaAreRefusedWithTheListKept)
{
    TTreeBox box;
    auto empty = std::make_unique<TTreeList>();
    EXPECT_FALSE(box.SetTreeList(empty, true));
    EXPECT_NE(empty, nullptr);

    auto mixed = ListOf(QStringLiteral("((A,B),(C,D),E);((A,C),(B,D),E);"));
    // A four-taxon tree built by hand. Taxa are 0 to 3 and inner nodes go on from 4, so the first
    // entry is node 4 with taxa 0 and 1, the second is node 5 with taxa 2 and 3, and the last
    // joins nodes 4 and 5. Put into a list of five taxa, it breaks the rule of one set of taxa.
    auto other = std::make_unique<TTreeData>(4, false, false, false);
    other->NodeArray(0) = TNodeInfo{0, 1};
    other->NodeArray(1) = TNodeInfo{2, 3};
    other->NodeArray(2) = TNodeInfo{4, 5};
    mixed->SetItems(1, std::move(other));
    try {
        box.SetTreeList(mixed, true);
        FAIL() << "trees of different taxa were taken";
    } catch (const EVexaError &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("one set of taxa")))
            << e.message().toStdString();
    }
    EXPECT_NE(mixed, nullptr);
    EXPECT_EQ(box.NoOfTrees(), 0);
}

TEST(TreeBoxLoading, PartitionListWithoutTopologiesShowsItsConsensus)
{
    auto trees = ListOf(QLatin1String(FourTrees));
    // Room for no topologies: the list holds the partitions of five taxa but no trees to step
    // through, so the consensus tree at index 0 is the one thing to show.
    auto partitions = std::make_unique<TPartitionList>(5, 0);
    partitions->AddTreeList(*trees, false);
    for (int i = 0; i < 5; ++i)
        partitions->SetOTUName(i, trees->OTUName(i));
    TTreeBox box;
    ASSERT_TRUE(box.SetPartitionList(std::move(partitions))) << box.LastError.toStdString();
    EXPECT_EQ(box.NoOfTrees(), 0);
    EXPECT_EQ(box.TreeIndex(), 0);
    EXPECT_EQ(box.StatsName(), QStringLiteral("Consensus value"));
    // The scale of the support values is the number of trees added, four, and not 100.
    EXPECT_DOUBLE_EQ(box.GetMaxStats(), 4.0);
    const auto stats = CladeStats(box);
    // A split of an unrooted tree can be read from either side, depending on where the tree is
    // rooted for drawing. Exactly one of the two names must be there, so the case does not depend
    // on the root.
    EXPECT_EQ(stats.count(QStringLiteral("A,B")) + stats.count(QStringLiteral("C,D,E")), 1u);
}

// A partition list can hold many topologies, so the box builds the tree data of one when it is
// shown. After loading, tree 1 is ready and tree 2 is not; switching to tree 2 makes it.
TEST(TreeBoxLoading, PartitionListTopologiesAreMadeWhenShown)
{
    auto trees = ListOf(QLatin1String(FourTrees));
    auto partitions = std::make_unique<TPartitionList>(5, 10);
    partitions->AddTreeList(*trees, true);
    for (int i = 0; i < 5; ++i)
        partitions->SetOTUName(i, trees->OTUName(i));
    // Count and frequency are read before the move, since the pointer is empty once the box has
    // taken the list.
    const int topologies = partitions->NoOfTrees();
    const double firstFreq = partitions->Freq(0);
    ASSERT_GT(firstFreq, 0.0);
    TTreeBox box;
    ASSERT_TRUE(box.SetPartitionList(std::move(partitions)));
    EXPECT_EQ(box.NoOfTrees(), topologies);
    EXPECT_TRUE(box.IsTreeDataReady(1));
    EXPECT_FALSE(box.IsTreeDataReady(2));
    // Asking for a frequency must work from the partition list and give the same number as before
    // the list was handed over.
    EXPECT_DOUBLE_EQ(box.GetFrequency(1), firstFreq);
    EXPECT_TRUE(box.IsTreeDataReady(1));
    box.SetTreeIndex(2);
    EXPECT_TRUE(box.IsTreeDataReady(2));
    EXPECT_EQ(box.TreeIndex(), 2);
}

// The consensus tree has its own condensing, rooting and cut-off. The case goes from tree 1 to the
// consensus tree and back, and what belonged to tree 1 must return unchanged.
TEST(TreeBoxSwitching, ConsensusVisitRestoresListSettingsAndLabels)
{
    TTreeBox box;
    auto list = ListOf(QLatin1String(FourTrees));
    list->SetInternalNodeLbl(0, QStringLiteral("inner"));
    ASSERT_TRUE(box.SetTreeList(list, false));
    // Two different numbers, 30 for list trees and 70 for the consensus tree, show which of them
    // is in force. On the consensus tree CondenseValue reads 70 while GetCondenseValue still gives
    // the stored 30.
    box.SetCondenseValue(30);
    box.SetConsensusValue(70);
    const bool rooted = box.isRooted;
    const bool topology = box.StoredShowTopologyOnly();
    box.SetTreeIndex(0);
    EXPECT_EQ(box.TreeIndex(), 0);
    EXPECT_TRUE(box.GetCondensed());
    EXPECT_FALSE(box.isRooted);
    EXPECT_EQ(box.CondenseValue, 70);
    EXPECT_EQ(box.GetCondenseValue(), 30);
    box.SetTreeIndex(1);
    EXPECT_EQ(box.TreeIndex(), 1);
    EXPECT_FALSE(box.GetCondensed());
    EXPECT_EQ(box.isRooted, rooted);
    EXPECT_EQ(box.StoredShowTopologyOnly(), topology);
    EXPECT_EQ(box.GetCondenseValue(), 30);
    // The label was put in the list before loading and must survive the visit, during which the
    // box shows nodes that do not belong to this tree.
    EXPECT_EQ(box.TreeListView()->InternalNodeLbl(0), QStringLiteral("inner"));
}

// Branch lengths are worked out on demand and kept: no call while the topology alone is shown, one
// when lengths are first wanted, one more for tree 2, and none on going back to either tree.
TEST(TreeBoxSwitching, BranchLengthsComeFromTheCallbackOncePerTree)
{
    TTreeBox box;
    int calls = 0;
    box.BLenFunc = [&](TTreeData &T) {
        ++calls;
        // Five taxa give 2 * 5 - 2 = 8 branches, numbered 0 to 7, with lengths 0.1 to 0.8.
        for (int v = 0; v < 2 * T.NoOfOTUs() - 2; ++v)
            T.SetBLen(v, 0.1 * (v + 1));
        return 0.0;
    };
    LoadList(box, "((A,B),(C,D),E);((A,C),(B,D),E);");
    EXPECT_TRUE(box.StoredShowTopologyOnly());
    EXPECT_EQ(calls, 0);
    box.SetShowTopologyOnly(false);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(box.GetIsBranchLength());
    box.SetTreeIndex(2);
    box.SetTreeIndex(1);
    box.SetTreeIndex(2);
    EXPECT_EQ(calls, 2);
}

TEST(TreeBoxSwitching, SetStatsWithAndWithoutAScale)
{
    TTreeBox box;
    LoadList(box, "((A,B)80,(C,D)45.5,E);", false);
    // A MaxStats of 0 means no scale, and the value itself is rounded: 45.4 gives 45. With a scale
    // of 200, 45.5 is 22.75 percent and gives 23. A value of -1 stands for no statistic and must
    // pass through as -1 in both modes, not be scaled.
    const struct
    {
        double MaxStats;
        double Stats;
        int Percent;
    } cases[] = {
        {0.0, 45.5, 46}, {0.0, 45.4, 45}, {0.0, -1.0, -1}, {200.0, 45.5, 23}, {200.0, -1.0, -1}};
    for (const auto &c : cases) {
        box.MaxStats = c.MaxStats;
        // The first inner node, which follows directly after the five taxa.
        TNode *p = box.Node[box.NoOfOTUs() + 1];
        p->Stats = c.Stats;
        box.SetStats();
        EXPECT_EQ(p->StatsPercent, c.Percent) << c.MaxStats << " " << c.Stats;
    }
}

TEST(TreeBoxSwitching, SupportFractionsOfANewickAreDrawnAsRoundedPercentages)
{
    TTreeBox box;
    LoadList(box, "((A,B)0.7385,(C,D)0.9077,(E,F)0.125);", false);
    box.ShowStats = true;
    QStringList drawn;
    for (const auto &label : box.NodeValueLabels(TTreeCustomControl::nvStatistics))
        drawn << label.Text;
    // Nodes may deliver their labels in a different order. Sorting as text is enough here because
    // the three numbers all have two digits.
    drawn.sort();
    // 0.125 is 12.5 %: a tie goes to the even neighbour.
    EXPECT_EQ(drawn, (QStringList{"12", "74", "91"}));
}

// Settings are changed away from their defaults so that a field left out, or read in the wrong
// order, shows up. Comparing the second writing with the first also covers the fields that have no
// check of their own.
TEST(TreeBoxSession, WrittenReadAndWrittenAgainGivesTheSameBytes)
{
    TTreeBox box;
    auto list = ListOf(QLatin1String(FourTrees));
    list->SetInternalNodeLbl(1, QStringLiteral("label"));
    ASSERT_TRUE(box.SetTreeList(list, true));
    box.SetGroupInfo({QStringLiteral("A=outgroup"), QStringLiteral("C=birds")});
    TNodeAttrib attrib;
    attrib.Caption = QStringLiteral("clade C D");
    attrib.SetLineColor(0x0000FF);
    // The parent of C in tree 1 is the clade C,D, so the attribute lands on that clade whatever
    // its node number is.
    const int cd = box.Node[box.FindOTUByName(QStringLiteral("C"))]->Anc->Index;
    box.SetSubtreeAttrib(attrib, cd);
    box.CalibratedNodes = {7, 8};
    box.TimeFactor = 2.5;
    box.ScaleText = QStringLiteral("0.05");
    box.CharStateFont.Name = QStringLiteral("DejaVu Sans");
    box.BranchPen.Style = psDash;
    box.DefaultBrush.Style = bsCross;
    // The attribute was set on tree 1, and the box is saved on tree 3. Reading back must therefore
    // restore attributes of a tree that is not shown, which the count for tree 1 checks.
    box.SetTreeIndex(3);
    const QByteArray first = Written(box);
    ASSERT_FALSE(first.isEmpty());

    TTreeBox copy;
    ReadInto(copy, first);
    EXPECT_EQ(copy.TreeSource, QStringLiteral("VTS"));
    EXPECT_EQ(copy.TreeIndex(), 3);
    EXPECT_EQ(copy.NoOfSubtreeAttribs(1), 1);
    EXPECT_EQ(copy.GroupAttrib.Count(), 2);
    EXPECT_EQ(copy.BranchPen.Style, psDash);
    EXPECT_EQ(copy.DefaultBrush.Style, bsCross);
    EXPECT_EQ(copy.CharStateFont.Name, QStringLiteral("DejaVu Sans"));
    EXPECT_EQ(copy.CalibratedNodes, (std::vector<qint32>{7, 8}));
    EXPECT_EQ(Written(copy), first);

    // Shown on the consensus tree: read back, it shows it with its cut-off.
    box.SetTreeIndex(0);
    const QByteArray consensus = Written(box);
    TTreeBox again;
    ReadInto(again, consensus);
    EXPECT_EQ(again.TreeIndex(), 0);
    // On the consensus tree the condensing in force is the consensus cut-off, so both must agree
    // after reading.
    EXPECT_EQ(again.CondenseValue, again.ConsensusValue());
    EXPECT_EQ(Written(again), consensus);
}

TEST(TreeBoxSession, DamagedTruncatedAndNewerPartsAreRefusedAndLeaveTheBoxEmpty)
{
    TTreeBox box;
    LoadList(box, FourTrees);
    const QByteArray bytes = Written(box);
    // Every cut refuses with a message, never reads past the end.
    for (int cut = 0; cut < bytes.size(); cut += 7) {
        TTreeBox copy;
        EXPECT_THROW(ReadInto(copy, bytes.left(cut)), EVexaError) << cut;
        EXPECT_EQ(copy.NoOfTrees(), 0);
        EXPECT_EQ(copy.NoOfOTUs(), 0);
    }
    // The part version sits after the fixed settings; find it by writing a
    // marker version and looking for it.
    TTreeBox marked;
    LoadList(marked, FourTrees);
    // Four equal bytes, the letter z in ASCII, look the same in either byte order, so the search
    // below finds the field however integers are written.
    marked.TreeBoxVersion = 0x7A7A7A7A;
    const QByteArray markedBytes = Written(marked);
    const int at = markedBytes.indexOf(QByteArray(4, 'z'));
    ASSERT_GT(at, 0);
    // The offset found in the marked box holds for this one too, since both were loaded from the
    // same trees and differ in the version number alone, whose width does not change.
    QByteArray newer = bytes;
    newer[at] = 17;
    TTreeBox copy;
    try {
        ReadInto(copy, newer);
        FAIL() << "a newer part was read";
    } catch (const EVexaError &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("newer version")))
            << e.message().toStdString();
    }
    EXPECT_EQ(copy.NoOfTrees(), 0);
}

// Each byte in turn is replaced by four values chosen from the ends of the signed and unsigned
// range. Two outcomes pass: a refusal with EVexaError that leaves the box empty, or a reading that
// gives a box fit to be used and written again. Another kind of exception fails the test.
TEST(TreeBoxSession, EveryDamagedByteIsReadOrRefusedCleanly)
{
    TTreeBox box;
    LoadList(box, FourTrees);
    // The group and the subtree attribute put those records into the bytes as well, so that their
    // counts and indexes get damaged too.
    box.SetGroupInfo({QStringLiteral("A=x")});
    TNodeAttrib attrib;
    box.SetSubtreeAttrib(attrib, box.Root->Des1->Index);
    const QByteArray bytes = Written(box);
    for (int at = 0; at < bytes.size(); ++at)
        for (char value : {'\x00', '\x01', '\x7F', '\xFF'}) {
            QByteArray damaged = bytes;
            // Writing the value that is already there would not damage anything.
            if (damaged[at] == value)
                continue;
            damaged[at] = value;
            TTreeBox copy;
            try {
                ReadInto(copy, damaged);
            } catch (const EVexaError &) {
                EXPECT_EQ(copy.NoOfTrees(), 0) << at;
                EXPECT_EQ(copy.NoOfOTUs(), 0) << at;
                continue;
            }
            // Read soundly: every tree is shown or refused, and it writes again.
            for (int i = 0; i <= copy.NoOfTrees(); ++i) {
                // Damage to one tree may come to light when it is shown, not when it is read.
                // Refusing that tree is accepted, and the loop goes on to the next; index 0 tries
                // the consensus tree.
                try {
                    copy.SetTreeIndex(i);
                } catch (const EVexaError &) {
                }
            }
            EXPECT_FALSE(Written(copy).isEmpty()) << at;
        }
}

TEST(TreeBoxSession, LongFontNameIsACorruptSession)
{
    TTreeBox box;
    LoadList(box, FourTrees);
    // Four equal letters make the name easy to find among the bytes.
    box.CharStateFont.Name = QStringLiteral("QQQQ");
    QByteArray bytes = Written(box);
    // A string is written as a 4-byte count, low byte first, and then its letters. The explicit
    // size of 8 is needed because the literal holds zero bytes, at which a plain C string would
    // end.
    const QByteArray name = QByteArray("\x04\0\0\0QQQQ", 8);
    const int at = bytes.indexOf(name);
    ASSERT_GT(at, 0);
    const qint32 count = 5000;
    bytes.replace(at, 4, QByteArray(reinterpret_cast<const char *>(&count), 4));
    // With 5000 more letters behind it, the count is covered by real data. The reading must then
    // stop at the limit on the length and not because the bytes run out.
    bytes.append(QByteArray(5000, 'Q'));
    TTreeBox copy;
    try {
        ReadInto(copy, bytes);
        FAIL() << "a 5000-byte font name was read";
    } catch (const EVexaError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("corrupt session file"));
    }
    EXPECT_EQ(copy.NoOfTrees(), 0);
}

TEST(TreeBoxSession, OneByteStylesOfOldSessionsMisreadNewParts)
{
    TTreeBox box;
    LoadList(box, FourTrees);
    box.BranchPen.Style = psDot;
    const QByteArray bytes = Written(box);
    TTreeBox old;
    // Read by the rules of session version 702, the fields fall out of step with the bytes. That
    // can end in an exception or in wrong values, so either one counts as misread.
    bool misread = false;
    try {
        ReadInto(old, bytes, 702);
        misread = old.BranchPen.Style != psDot || old.OTU_Font.Name != box.OTU_Font.Name;
    } catch (const EVexaError &) {
        misread = true;
    }
    EXPECT_TRUE(misread);
}

TEST(TreeBoxText, NativeTreeLines)
{
    // Taxa are written as numbers from 1 in their order in the tree. Written unrooted, A against
    // B,C loses its two-way root and becomes (1,2,3); written rooted, the two pairs keep theirs as
    // ((1,2),(3,4)). The tree is the last line, after a blank one.
    const struct
    {
        const char *Newick;
        bool Rooted;
        const char *Line;
    } cases[] = {
        {"(A,(B,C));", false, "#VEXATree=(1,2,3);"},
        {"((A,B),(C,D));", true, "#VEXATree=((1,2),(3,4));"},
        {"((A,B),(C,D),E);", false, "#VEXATree=((1,2),(3,4),5);"},
    };
    for (const auto &c : cases) {
        TTreeBox box;
        LoadList(box, c.Newick, false);
        box.isRooted = c.Rooted;
        const QStringList lines = box.NativeTreeText(false);
        EXPECT_EQ(lines.last(), QLatin1String(c.Line)) << c.Newick;
        EXPECT_EQ(lines[0], QStringLiteral("#vexa"));
        EXPECT_EQ(lines[lines.size() - 2], QString());
    }
    TTreeBox box;
    LoadList(box, "('Homo sapiens',B,C);", false);
    const QStringList lines = box.NativeTreeText(false);
    // The taxon lines start at index 4, and the blank within a name becomes an underscore.
    EXPECT_EQ(lines[4], QStringLiteral("[1] #Homo_sapiens"));
    EXPECT_EQ(lines[2], QStringLiteral("!Format: datatype=tree ntaxa=3;"));
}

TEST(TreeBoxText, CondensedConsensusPassesTheCutoff)
{
    TTreeBox box;
    LoadList(box, FourTrees);
    box.SetTreeIndex(0);
    // MaxStats is set to 100 to show that it does not count on the consensus tree, where
    // GetMaxStats gives 4, the number of trees. The cut-off of 50 percent is then 4 * 50 / 100 =
    // 2, in trees.
    box.MaxStats = 100;
    EXPECT_DOUBLE_EQ(box.NewickCutoff(), box.GetMaxStats() * 50 / 100.0);
    EXPECT_DOUBLE_EQ(box.GetMaxStats(), 4.0);
    TNewickExportOptions options;
    options.BranchLengths = false;
    options.BootstrapVals = true;
    const QString text = box.GetNewickTree(options);
    EXPECT_TRUE(text.endsWith(QLatin1Char(';'))) << text.toStdString();
}

TEST(TreeBoxText, ImportsAndFileExports)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("t.nwk"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("((A:1,B:1):1,(C:1,D:1):1);\n");
    // Closing the file flushes it, so the import below finds the whole text on disk.
    file.close();
    TTreeBox box;
    ASSERT_TRUE(box.ImportFromNewickStandard(path, true));
    EXPECT_FALSE(box.isRooted);
    EXPECT_EQ(box.TreeSource, QStringLiteral("File: ") + path);
    // The text ends inside an open bracket. The import must report the error and keep the tree
    // loaded before, which is why four taxa are still expected.
    EXPECT_FALSE(box.ImportFromNewickString(QStringLiteral("((A,B),")));
    EXPECT_EQ(box.NoOfOTUs(), 4);
    EXPECT_FALSE(box.LastError.isEmpty());
    const QString out = folder.filePath(QStringLiteral("out.nwk"));
    ASSERT_TRUE(box.ExportCurrentTreeToNewickFile(out));
    // The exported file is read by a separate list, which shares nothing with the box that wrote
    // it.
    TTreeList back;
    ASSERT_TRUE(back.ImportFromNewickFile(out, nullptr, false));
    EXPECT_EQ(back.NoOfOTUs(), 4);
    box.ExportAllTreesToFile(folder.filePath(QStringLiteral("all.txt")));
    QFile native(folder.filePath(QStringLiteral("all.txt")));
    ASSERT_TRUE(native.open(QIODevice::ReadOnly));
    EXPECT_TRUE(native.readAll().contains("#VEXATree1="));
}

TEST(TreeBoxAttributes, GroupInfoTable)
{
    // The group name OutGroup also marks its taxon as outgroup. When A is named twice the last
    // line wins, but group x, already made, stays, so A has group 1 of two. An empty group name
    // gives A no group, and an unknown taxon such as Z does not create one.
    const struct
    {
        QStringList Lines;
        int GroupOfA;
        bool AIsOutgroup;
        int Groups;
    } cases[] = {
        {{QStringLiteral("A=OutGroup")}, 0, true, 1},
        {{QStringLiteral("A=x"), QStringLiteral("A=y")}, 1, false, 2},
        {{QStringLiteral("A="), QStringLiteral("B=x")}, -1, false, 1},
        {{QStringLiteral("Z=x")}, -1, false, 0},
    };
    for (const auto &c : cases) {
        TTreeBox box;
        LoadList(box, "((A,B),(C,D),E);", false);
        box.SetGroupInfo(c.Lines);
        const TNode *a = box.Node[box.FindOTUByName(QStringLiteral("A"))];
        EXPECT_EQ(a->GroupAttrIndex, c.GroupOfA) << c.Lines.join(' ').toStdString();
        EXPECT_EQ(a->IsOutgroup, c.AIsOutgroup);
        EXPECT_EQ(box.GroupAttrib.Count(), c.Groups);
    }
    TTreeBox box;
    LoadList(box, "((A,B),(C,D),E);", false);
    box.SetGroupInfo({QStringLiteral("A=OutGroup")});
    EXPECT_EQ(box.GroupAttrib[0]->Name, QStringLiteral("OutGroup"));
    // With group attributes switched off, each node must fall back on the default or a subtree
    // attribute, whose indexes are 0 or more. A negative index stands for a group.
    box.SetUseGroupAttrib(false);
    for (int i = 1; i <= box.GetNoOfNodes(); ++i)
        EXPECT_GE(box.Node[i]->AttrIndex, 0);
}

TEST(TreeBoxAttributes, OutgroupClusterOnTheSecondSide)
{
    TTreeBox box;
    LoadList(box, "((A:1,B:1):1,(C:1,D:1):1);", false);
    box.isRooted = true;
    TNode *first = box.Root->Des1;
    TNode *second = box.Root->Des2;
    TNodeAttrib onFirst;
    onFirst.Caption = QStringLiteral("first");
    box.SetSubtreeAttrib(onFirst, first->Des1->Index);
    box.SetSubtreeAttrib(onFirst, first->Index);
    // Entry 0 is the default attribute of the whole tree, so two subtree attributes make three
    // entries.
    ASSERT_EQ(box.AttribList.Count(), 3);
    // Marking the outgroup clears both attributes on the other side of the root and adds one of
    // its own, which leaves the default and the outgroup entry.
    box.MarkOutgroupCluster(0x0000FF, second->Index);
    ASSERT_EQ(box.AttribList.Count(), 2);
    EXPECT_EQ(box.AttribList[1]->Caption, QStringLiteral("outgroup"));
    EXPECT_EQ(box.AttribList[1]->NodeIndex, second->Index);
    EXPECT_TRUE(box.AttribList[1]->OverwriteDownstream);
    QStringList names;
    box.GetOutgroupNames(names);
    names.sort();
    EXPECT_EQ(names, (QStringList{QStringLiteral("C"), QStringLiteral("D")}));

    // Setting the root's attribute changes the default only.
    TNodeAttrib root;
    root.Caption = QStringLiteral("whole");
    box.SetSubtreeAttrib(root, box.Root->Index);
    EXPECT_EQ(box.AttribList[0]->Caption, QStringLiteral("whole"));
    EXPECT_EQ(box.AttribList.Count(), 2);
}

// AttribList holds the default and the attributes of the shown tree. On tree 2 it shrinks to the
// default, yet the count kept for tree 1 stays at 1, and going back brings the entry in again.
TEST(TreeBoxAttributes, AttributesStayWithTheirTree)
{
    TTreeBox box;
    LoadList(box, FourTrees, false);
    TNodeAttrib attrib;
    attrib.Caption = QStringLiteral("mine");
    box.SetSubtreeAttrib(attrib, box.Root->Des1->Index);
    EXPECT_EQ(box.NoOfSubtreeAttribs(1), 1);
    box.SetTreeIndex(2);
    EXPECT_EQ(box.AttribList.Count(), 1);
    EXPECT_EQ(box.NoOfSubtreeAttribs(1), 1);
    box.SetTreeIndex(1);
    ASSERT_EQ(box.AttribList.Count(), 2);
    EXPECT_EQ(box.AttribList[1]->Caption, QStringLiteral("mine"));
}

TEST(TreeBoxSubtree, TwoTaxaGiveOnePair)
{
    TTreeBox box;
    LoadList(box, "((A:1,B:2):0.5,(C:1,D:1):0.5);", false);
    box.isRooted = true;
    const int ab = box.Node[box.FindOTUByName(QStringLiteral("A"))]->Anc->Index;
    TTreeBox target;
    // Without a focused node there is no subtree to copy, and the target stays empty.
    box.GetSubtree(target);
    EXPECT_EQ(target.NoOfTrees(), 0);
    box.FocusOnNode(ab);
    box.GetSubtree(target);
    ASSERT_EQ(target.NoOfTrees(), 1);
    EXPECT_EQ(target.NoOfOTUs(), 2);
    const TTreeData &t = *target.TreeListView()->Items(0);
    // The copy numbers its taxa anew from 0, so its single node joins taxa 0 and 1.
    EXPECT_EQ(t.NodeArray(0).des1, 0);
    EXPECT_EQ(t.NodeArray(0).des2, 1);
}

TEST(TreeBoxAncestors, SiteIndexAndAncestralStates)
{
    TTreeBox box;
    EXPECT_FALSE(box.isAncState());
    LoadList(box, "((A,B),(C,D),E);", false);
    box.SetMaxSiteIndex(5);
    // Setting the site does not hold it to the maximum: 7 is kept with a maximum of 5, and also
    // when the same maximum is set again. A new maximum of 4 brings it down to 4.
    box.SetSiteIndex(7);
    EXPECT_EQ(box.SiteIndex(), 7);
    box.SetMaxSiteIndex(5);
    EXPECT_EQ(box.SiteIndex(), 7);
    box.SetMaxSiteIndex(4);
    EXPECT_EQ(box.SiteIndex(), 4);
    int calls = 0;
    // Setting the callback fills the states at once, for the current site 4. A later change of
    // site asks again, so node 7 then reads 2. Sites count from 0 and the caption from 1, hence 3
    // for site 2.
    box.SetAncStateProc([&](QStringList &S, int ASite, const TTreeData &) {
        ++calls;
        for (QString &s : S)
            s = QString::number(ASite);
    });
    EXPECT_TRUE(box.isAncState());
    EXPECT_EQ(box.Node[7]->CharState, QStringLiteral("4"));
    box.SetSiteIndex(2);
    EXPECT_EQ(box.Node[7]->CharState, QStringLiteral("2"));
    EXPECT_EQ(box.SiteIndexForCaption(), QStringLiteral("3"));
    // The callback delivers its results as texts of the form state=probability. Asking for C picks
    // 0.75 out of them, while G has no entry and must throw, not count as zero.
    box.SetAncProbFunc([](int, int, const TTreeData &, QStringList &P) {
        P << QStringLiteral("A=0.25") << QStringLiteral("C=0.75");
        return 0.0;
    });
    EXPECT_DOUBLE_EQ(box.AncStateProb(QLatin1Char('C'), 7), 0.75);
    EXPECT_THROW(box.AncStateProb(QLatin1Char('G'), 7), EVexaError);
}

TEST(TreeBoxAncestors, ExportHeaderListsEveryNodeOfTheShownTree)
{
    TTreeBox box;
    EXPECT_FALSE(box.CreateAncStatesExportHeader());
    LoadList(box, "((A,'B c'),(C,D));", false);
    auto header = box.CreateAncStatesExportHeader();
    ASSERT_TRUE(header);
    // Four taxa and three inner nodes make seven entries. Entries count from 0 while the node
    // index in them counts from 1. A taxon has a label and dashes for its descendants; an inner
    // node has the reverse.
    ASSERT_EQ(header->Count(), 7);
    for (int i = 1; i <= 7; ++i) {
        const TAncStatesExportHeaderElement *e = header->Items(i - 1);
        EXPECT_EQ(e->Index, i);
        if (i <= 4) {
            EXPECT_EQ(e->Label, box.GetOTUName(i));
            EXPECT_EQ(e->Des1, "-");
            EXPECT_EQ(e->Des2, "-");
        } else {
            EXPECT_EQ(e->Label, "-");
            EXPECT_EQ(e->Des1, QString::number(box.Node[i]->Des1->Index));
            EXPECT_EQ(e->Des2, QString::number(box.Node[i]->Des2->Index));
        }
    }
    header->UnderscoreLabels();
    EXPECT_EQ(header->Items(1)->Label, "B_c");
}

TEST(TreeBoxCalibrations, MarkedNodesOfTipDatesAndPairs)
{
    TTreeBox box;
    LoadList(box, "((A,B),(C,D),E);", false);
    // Made with true, a calibration names one taxon; made with false, it names a pair, whose
    // parent clade is marked. The result has one entry for each calibration, in the order given. A
    // missing taxon gives 0 and a pair with an unknown member gives -1.
    TCalibrationTime missing(true);
    missing.NodeName = QStringLiteral("Q");
    TCalibrationTime tip(true);
    tip.NodeName = QStringLiteral("C");
    TCalibrationTime pair(false);
    pair.TaxonA = QStringLiteral("A");
    pair.TaxonB = QStringLiteral("B");
    TCalibrationTime unknown(false);
    unknown.TaxonA = QStringLiteral("A");
    unknown.TaxonB = QStringLiteral("Nobody");
    box.MarkCalibratedNodes({&missing, &tip, &pair, &unknown});
    const int ab = box.Node[box.FindOTUByName(QStringLiteral("A"))]->Anc->Index;
    EXPECT_EQ(box.CalibratedNodes,
              (std::vector<qint32>{0, box.FindOTUByName(QStringLiteral("C")), ab, -1}));
}

TEST(TreeBoxInformation, IndexValuesByFirstMatchingLine)
{
    TTreeBox box;
    auto list = ListOf(QStringLiteral("((A,B),(C,D),E);"));
    // The order of these lines matters: iCI also contains the text CI, so asking for CI finds the
    // first line and gives 0.50, not 0.75. The value runs up to the bracket, which is why its
    // trailing blank is kept. RCI has no line and gives an empty text.
    list->Information = {QStringLiteral("iCI = 0.50 (informative sites)"),
                         QStringLiteral("CI = 0.75 (all sites)"), QStringLiteral("RI = 0.6 (x)"),
                         QStringLiteral("Codon Positions: 1st+2nd"),
                         QStringLiteral("Labelled sitesNone")};
    ASSERT_TRUE(box.SetTreeList(list, false));
    EXPECT_EQ(box.TreeCI(), QStringLiteral("0.50 "));
    EXPECT_EQ(box.TreeCI_infosites(), QStringLiteral("0.50 "));
    EXPECT_EQ(box.TreeRI(), QStringLiteral("0.6 "));
    EXPECT_EQ(box.TreeRCI(), QString());
    EXPECT_EQ(box.CodonPositionsInfo(), QStringLiteral("1st+2nd"));
    EXPECT_EQ(box.LabelledSitesInfo(), QStringLiteral("abelled sitesNone"));
}

TEST(TreeBoxSearch, FindingTaxaMovesDownAndWrapsAround)
{
    TTreeBox box;
    QStringList messages;
    box.OnMessage = [&](const QString &M) { messages << M; };
    LoadList(box, "((Apis,Bombus),(apoidea,Dorylus),Eciton);", false);
    // The last argument starts the search afresh; with false it goes on from the focused taxon.
    // Apis and apoidea both begin with ap when case is ignored, so the third search comes back to
    // the first hit.
    box.FindOTUs(QStringLiteral("ap"), false, true, true);
    ASSERT_TRUE(box.NodeFocused);
    const int first = box.FocusedIndex;
    EXPECT_TRUE(box.Node[first]->Name.startsWith(QLatin1String("Ap"), Qt::CaseInsensitive));
    box.FindOTUs(QStringLiteral("ap"), false, true, false);
    const int second = box.FocusedIndex;
    EXPECT_NE(second, first);
    box.FindOTUs(QStringLiteral("ap"), false, true, false);
    EXPECT_EQ(box.FocusedIndex, first);
    // RYL stands inside Dorylus, not at its start, and is found with the second argument set to
    // true.
    box.FindOTUs(QStringLiteral("RYL"), true, true, true);
    EXPECT_EQ(box.Node[box.FocusedIndex]->Name, QStringLiteral("Dorylus"));
    EXPECT_TRUE(messages.isEmpty());
    // A failed search takes the focus away, so that an earlier hit is not mistaken for the new
    // one, and sends one message.
    box.FindOTUs(QStringLiteral("Vespa"), true, true, true);
    EXPECT_FALSE(box.NodeFocused);
    EXPECT_EQ(messages, QStringList{QStringLiteral("Taxon name was not found")});
}

TEST(TreeBoxSearch, MarkedNodeSteppingAndAncestors)
{
    TTreeBox box;
    LoadList(box, "((A,B),(C,D),E);", false);
    int ordinal = 0;
    int index = 0;
    // Both numbers go in and come back changed. With no marked node, both directions return false.
    EXPECT_FALSE(box.FocusNextMarkedNode(ordinal, index, false, true));
    EXPECT_FALSE(box.FocusNextMarkedNode(ordinal, index, true, true));
    box.Node[7]->IsGeneDup = true;
    box.Node[8]->IsGeneDup = true;
    // From 0 the steps go to node 7 as number 1, then to node 8 as number 2, and then round to
    // node 7 again.
    ASSERT_TRUE(box.FocusNextMarkedNode(ordinal, index, false, true));
    EXPECT_EQ(index, 7);
    EXPECT_EQ(ordinal, 1);
    ASSERT_TRUE(box.FocusNextMarkedNode(ordinal, index, false, true));
    EXPECT_EQ(index, 8);
    EXPECT_EQ(ordinal, 2);
    ASSERT_TRUE(box.FocusNextMarkedNode(ordinal, index, false, true));
    EXPECT_EQ(index, 7);
    // No node and the root have no ancestor, and both give -1.
    EXPECT_EQ(box.GetAncestorIndex(0), -1);
    EXPECT_EQ(box.GetAncestorIndex(box.Root->Index), -1);
    EXPECT_EQ(box.GetAncestorIndex(1), box.Node[1]->Anc->Index);
    EXPECT_GT(box.GetMaxOTUNameWidth(), 0);
}

TEST(TreeBoxLoading, PartitionListWithNothingToShowIsRefusedWithTheReason)
{
    // Six taxa but no partitions and no topologies: there is neither a tree nor a consensus to
    // draw. The list is refused with a reason in LastError, and the box stays empty.
    auto partitions = std::make_unique<TPartitionList>(6, 0);
    TTreeBox box;
    EXPECT_FALSE(box.SetPartitionList(std::move(partitions)));
    EXPECT_TRUE(box.LastError.contains(QStringLiteral("no tree"))) << box.LastError.toStdString();
    EXPECT_EQ(box.NoOfOTUs(), 0);
}

TEST(TreeBoxAttributes, RerootingDropsTheAttributesAndLabelsOnThePathThatChanges)
{
    TTreeBox box;
    LoadList(box, "(((A:1,B:1):1,C:1):1,(D:1,E:1):1);", false);
    box.isRooted = true;
    const TNode *a = box.Node[box.FindOTUByName(QStringLiteral("A"))];
    // These pointers are used again after the rerooting, which relinks the nodes and does not
    // replace them.
    TNode *ab = a->Anc;
    TNode *abc = ab->Anc;
    TNode *de = box.Node[box.FindOTUByName(QStringLiteral("D"))]->Anc;
    TNodeAttrib attrib;
    attrib.Caption = QStringLiteral("on the path");
    box.SetSubtreeAttrib(attrib, abc->Index);
    attrib.Caption = QStringLiteral("elsewhere");
    box.SetSubtreeAttrib(attrib, de->Index);
    abc->Name = QStringLiteral("label abc");
    // The new root sits on the branch above A,B. The node that held A,B,C now has C and the D,E
    // side below it, so its caption and label would name the wrong clade and are dropped. The
    // clade D,E is the same as before and keeps its attribute.
    box.MakeRootOnBranch(ab->Index, true);
    ASSERT_EQ(box.AttribList.Count(), 2);
    EXPECT_EQ(box.AttribList[1]->Caption, QStringLiteral("elsewhere"));
    EXPECT_EQ(abc->Name, QString());
}

TEST(TreeBoxSwitching, FirstShowRootsAnUnrootedTreeOnItsOutgroup)
{
    // Both cases put E in the outgroup. The unrooted tree is rooted on E when first shown, so E
    // hangs directly from the root. The rooted tree keeps its own root, and E stays further down.
    const struct
    {
        const char *Newick;
        bool Rooted;
        bool AtRoot;
    } cases[] = {
        {"(A:1,B:1,(C:1,(D:1,E:1):1):1);(A:1,C:1,(B:1,(D:1,E:1):1):1);", false, true},
        {"((A:1,B:1):1,(C:1,(D:1,E:1):1):1);((A:1,C:1):1,(B:1,(D:1,E:1):1):1);", true, false},
    };
    for (const auto &c : cases) {
        TTreeBox box;
        auto list = ListOf(QLatin1String(c.Newick));
        list->isRooted = c.Rooted;
        for (int t = 0; t < list->NoOfTrees(); ++t)
            for (int i = 0; i < list->NoOfOTUs(); ++i)
                list->Items(t)->SetIsOutgroupMember(i, list->OTUName(i) == QLatin1String("E"));
        ASSERT_TRUE(box.SetTreeList(list, false));
        // Tree 2 is used because it has not been shown yet, which makes this its first showing.
        box.SetTreeIndex(2);
        const TNode *e = box.Node[box.FindOTUByName(QStringLiteral("E"))];
        EXPECT_EQ(e->Anc == box.Root, c.AtRoot) << c.Newick;
        EXPECT_TRUE(e->OutgroupMark);
        // Shown again, the tree keeps the root it was given.
        const QStringList clades = Clades(box);
        box.SetTreeIndex(1);
        box.SetTreeIndex(2);
        EXPECT_EQ(Clades(box), clades) << c.Newick;
    }
}

TEST(TreeBoxText, EditedNamesAndTheCurrentTreeReachTheList)
{
    TTreeBox box;
    LoadList(box, FourTrees, false);
    const int c = box.FindOTUByName(QStringLiteral("C"));
    // An edited taxon name goes into the list, where the same taxon has a number one lower than in
    // the box.
    box.ApplyEditedName(c, QStringLiteral("Cnew"));
    const int inner = box.Root->Des1->Index;
    box.ApplyEditedName(inner, QStringLiteral("inner"));
    EXPECT_TRUE(box.NamesAreChanged);
    EXPECT_EQ(box.TreeListView()->OTUName(c - 1), QStringLiteral("Cnew"));
    box.SwapCluster();
    std::unique_ptr<TTreeData> current = box.GetCurrentTree();
    ASSERT_NE(current, nullptr);
    EXPECT_TRUE(current->Identical(*box.TreeListView()->Items(0)));
    // Leaving the tree and coming back loads it from the list again, so the label of the inner
    // node survives if the edit was stored there and not in the drawn nodes alone.
    box.SetTreeIndex(2);
    box.SetTreeIndex(1);
    EXPECT_EQ(box.Node[inner]->Name, QStringLiteral("inner"));
}

TEST(TreeBoxAttributes, AssignTreeAttribCarriesTheCutoffAcrossTreeKinds)
{
    TTreeBox consensus;
    LoadList(consensus, FourTrees);
    // While the source shows its consensus tree, the cut-off in force there is 80 and the 35 for
    // list trees is stored aside. The target shows a list tree and must take 35 into force,
    // keeping 80 as its consensus value.
    consensus.SetConsensusValue(80);
    consensus.SetCondenseValue(35);
    consensus.SetTreeIndex(0);
    TTreeBox list;
    LoadList(list, FourTrees);
    list.AssignTreeAttrib(consensus);
    EXPECT_EQ(list.CondenseValue, 35);
    EXPECT_EQ(list.ConsensusValue(), 80);
}

TEST(TreeBoxSwitching, ATreeThatCannotBeShownLeavesTheShownTreeInPlace)
{
    TTreeBox box;
    auto list = ListOf(QLatin1String(FourTrees));
    // Tree 2 names its own node as a descendant.
    list->Items(1)->NodeArray(1) = TNodeInfo{5 + 1, 2};
    // Loading succeeds because tree 1 is sound and the broken tree 2 is not built until it is
    // asked for.
    ASSERT_TRUE(box.SetTreeList(list, false));
    const QStringList clades = Clades(box);
    // The switch must fail before the shown tree is touched: index and clades stay those of tree
    // 1, and the box can still go on to tree 3.
    EXPECT_THROW(box.SetTreeIndex(2), EVexaError);
    EXPECT_EQ(box.TreeIndex(), 1);
    EXPECT_EQ(Clades(box), clades);
    box.SetTreeIndex(3);
    EXPECT_EQ(box.TreeIndex(), 3);
}

TEST(TreeBoxAttributes, MarkersOfSubtreesAndGroupsAndOverwritingDownstream)
{
    TTreeBox box;
    LoadList(box, "(((A:1,B:1):1,C:1):1,(D:1,E:1):1);", false);
    box.isRooted = true;
    TNode *abc = box.Node[box.FindOTUByName(QStringLiteral("C"))]->Anc;
    const TNodeMarker square{msFilledSquare, 0x0000FF};
    box.SetTaxonMarkerOfSubtree(abc->Index, square);
    for (const char *name : {"A", "B", "C"})
        EXPECT_EQ(box.GetTaxonMarker(box.FindOTUByName(QLatin1String(name))), square) << name;
    EXPECT_EQ(box.GetTaxonMarker(box.FindOTUByName(QStringLiteral("D"))).Shape, msNone);

    box.SetGroupInfo({QStringLiteral("D=g1"), QStringLiteral("E=g1"), QStringLiteral("A=g2")});
    const TNodeMarker circle{msOpenCircle, 0x00FF00};
    // The marker goes to the members of g1, D and E. A belongs to g2 and keeps the square it got
    // with its subtree.
    box.SetTaxonMarkerOfGroup(QStringLiteral("g1"), circle);
    EXPECT_EQ(box.GetTaxonMarker(box.FindOTUByName(QStringLiteral("E"))), circle);
    EXPECT_EQ(box.GetTaxonMarker(box.FindOTUByName(QStringLiteral("A"))), square);
    const TNode *a = box.Node[box.FindOTUByName(QStringLiteral("A"))];
    EXPECT_LT(a->AttrIndex, 0);

    // Below an attribute that overwrites downstream no group starts.
    TNodeAttrib over;
    over.OverwriteDownstream = true;
    box.SetSubtreeAttrib(over, abc->Index);
    // An index above 0 means a subtree attribute. A had a negative one from its group, and now the
    // attribute on A,B,C reaches down to it.
    for (const TNode *p : PreOrder(abc))
        EXPECT_GT(p->AttrIndex, 0) << p->Index;
    TNodeAttrib inner;
    inner.SetLineColor(0x123456);
    // An attribute set later on a smaller clade governs there, even below one that overwrites
    // downstream. OverwriteAttribDownstream then makes the outer one count again, and its line
    // colour returns.
    box.SetSubtreeAttrib(inner, a->Anc->Index);
    TNodeAttrib governing;
    ASSERT_TRUE(box.GetSubtreeAttrib(governing, a->Anc->Index));
    EXPECT_EQ(governing.LineColor(), 0x123456);
    box.OverwriteAttribDownstream(abc->Index);
    box.GetSubtreeAttrib(governing, a->Anc->Index);
    EXPECT_EQ(governing.LineColor(), over.LineColor());
    box.ClearAllSubtreeAttrib();
    EXPECT_EQ(box.AttribList.Count(), 1);
}

TEST(TreeBoxSearch, FocusNearAPointTriesTheNearestPointsFirst)
{
    TTreeBox box;
    LoadList(box, "((A,B),(C,D),E);", false);
    // Until a function for FocusAtPoint is set, there is nothing to ask and the search returns
    // false.
    EXPECT_FALSE(box.FocusNearPoint(QPoint(10, 10), 10));
    QList<QPoint> tried;
    box.FocusAtPoint = [&](const QPoint &P) {
        tried << P;
        return P == QPoint(13, 10);
    };
    EXPECT_TRUE(box.FocusNearPoint(QPoint(10, 10), 10));
    EXPECT_EQ(tried.first(), QPoint(10, 10));
    EXPECT_EQ(tried.last(), QPoint(13, 10));
    // The hit lies 3 to the right of the centre. Points tried before it may be at most 7 steps
    // away, counted along both axes, which shows that the search widens from the centre and does
    // not sweep the whole area.
    for (const QPoint &p : tried)
        EXPECT_LE((p - QPoint(10, 10)).manhattanLength(), 2 * 3 + 1);
    tried.clear();
    box.FocusAtPoint = [&](const QPoint &P) {
        tried << P;
        return false;
    };
    // With no hit, the search ends at its limit and returns false. Neighbouring tries must differ,
    // so that the same point is not asked twice in a row.
    EXPECT_FALSE(box.FocusNearPoint(QPoint(0, 0), 2));
    for (int i = 1; i < tried.size(); ++i)
        EXPECT_NE(tried[i], tried[i - 1]);
}
