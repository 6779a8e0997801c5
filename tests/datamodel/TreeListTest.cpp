/*
 * Exercises a list of trees that share taxon names, flags and settings. The first part writes
 * Newick text and checks how rooting, lengths, statistics, cutoffs, labels and event marks shape
 * it. The middle covers ownership when trees are added or taken out, scaling of frequencies,
 * lookups by name, species, outgroups and copying. The end sends the list through the session
 * stream, whole and damaged, and through Newick files. Labels and MRCA results use table rows,
 * while lengths, statistics and event marks use node numbers, so row 0 is node 4 in a tree of four
 * taxa.
 */
#include "datamodel/TreeList.h"
#include "TreeTestSupport.h"
#include "datamodel/TreeData.h"
#include "foundation/ErrorMessages.h"
#include "foundation/ProgramFlags.h"
#include "foundation/SessionStream.h"

#include <QBuffer>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

namespace {

// ((A:1,B:2):0.5,(C:3,D:4):0.25) with A=0 .. D=3, nodes 4 = (A,B), 5 = (C,D), root 6.
std::unique_ptr<TTreeData> Balanced(bool ALengths = true)
{
    auto t = std::make_unique<TTreeData>(4, ALengths, false, true);
    t->NodeArray(0) = {0, 1};
    t->NodeArray(1) = {2, 3};
    t->NodeArray(2) = {4, 5};
    if (ALengths) {
        // The six lengths differ, and 0.5 + 0.25 = 0.75 shows up in the text when the two branches
        // at the root merge.
        const double lengths[] = {1, 2, 3, 4, 0.5, 0.25};
        for (int v = 0; v < 6; ++v)
            t->SetBLen(v, lengths[v]);
    }
    return t;
}

void Name(TTreeList &AList, const QStringList &ANames)
{
    for (int i = 0; i < ANames.size(); ++i)
        AList.SetOTUName(i, ANames[i]);
}

const QStringList ABCD{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"),
                       QStringLiteral("D")};

} // namespace

TEST(TreeList, NewickOutput)
{
    struct Case
    {
        const char *what;
        bool rooted;
        bool lengths;
        bool stats;
        // The scale decides how a statistic is printed: -1 prints none, 0 prints the value itself,
        // 1 and 100 divide by the maximum, so 95 of 100 and 0.95 of 1 both give 0.9500.
        double maxStats;
        // A clade whose statistic lies below the cutoff is dissolved and its children move to its
        // parent. With cutoff 96, (A,B) at 95 goes and (C,D) at 97 stays; A and B keep 1 and 2,
        // while the dissolved branch 0.5 is dropped.
        double cutoff;
        double stat5; // statistic of clade (C,D)
        double stat4; // statistic of clade (A,B)
        const char *expected;
    } cases[] = {
        {"unrooted: the root's branches become one", false, true, false, -1, 0, 0, 0,
         "(A:1.00000000,B:2.00000000,(C:3.00000000,D:4.00000000):0.75000000);"},
        {"rooted", true, true, false, -1, 0, 0, 0,
         "((A:1.00000000,B:2.00000000):0.50000000,(C:3.00000000,D:4.00000000):0.25000000);"},
        {"counts", true, false, true, 0, 0, 0, 95, "((A,B)95,(C,D)0);"},
        {"percent scale", true, false, true, 100, 0, 40, 95, "((A,B)0.9500,(C,D)0.4000);"},
        {"proportions", true, false, true, 1, 0, 0.4, 0.95, "((A,B)0.9500,(C,D)0.4000);"},
        {"cutoff collapses a clade, taxa keep lengths", true, true, true, 0, 96, 97, 95,
         "(A:1.00000000,B:2.00000000,(C:3.00000000,D:4.00000000)97:0.25000000);"},
        {"unrooted with statistics on the merged branch", false, false, true, 0, 0, 80, 95,
         "(A,B,(C,D)80);"},
        {"unrooted, merged clade below the cutoff", false, true, true, 0, 90, 80, 95,
         "(A:1.00000000,B:2.00000000,C:3.00000000,D:4.00000000);"},
        {"statistics not asked for", true, false, false, 0, 0, 80, 95, "((A,B),(C,D));"},
        {"no statistics scale", true, false, true, -1, 0, 80, 95, "((A,B),(C,D));"},
        {"-1 marks a resolving node, cutoff 0 collapses it", true, false, false, -1, 0, -1, 0,
         "((A,B),C,D);"},
        {"unrooted, a resolving node second at the root joins the base", false, true, false, -1, 0,
         -1, 0, "(C:3.00000000,D:4.00000000,(A:1.00000000,B:2.00000000):0.75000000);"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TTreeList list;
        Name(list, ABCD);
        auto tree = Balanced();
        tree->SetStats(5, c.stat5);
        tree->SetStats(4, c.stat4);
        list.Add(std::move(tree));
        // An unrooted tree has no node at the root, so (A,B) is normally opened there and its
        // branch is added to that of (C,D). When (C,D) is the one marked -1, it is opened instead
        // and (A,B) gets the 0.75.
        list.isRooted = c.rooted;
        list.MaxStats = c.maxStats;
        EXPECT_EQ(list.OutputNewickTree(0, c.lengths, c.stats, c.cutoff),
                  QString::fromUtf8(c.expected));
    }
}

TEST(TreeList, NewickNamesLabelsAndMarks)
{
    // The names try the quoting rules: outer blanks go, an inner blank becomes an underscore, and
    // a name with a real underscore, quote or parenthesis is put in quotes with inner quotes
    // doubled.
    TTreeList list;
    Name(list, {QStringLiteral(" Homo sapiens "), QStringLiteral("it's"), QStringLiteral("x_1"),
                QStringLiteral("a(b)")});
    auto tree = Balanced(false);
    tree->SetIsGeneDupEvent(4, true);
    tree->SetIsSpeciationEvent(5, true);
    tree->SetIsSpeciationEvent(6, true);
    tree->SetStats(4, 95);
    list.Add(std::move(tree));
    list.isRooted = true;
    list.MaxStats = 0;
    list.SetInternalNodeLbl(0, QStringLiteral("Homin'ids"));
    // A label of blanks counts as no label, so nothing is written for (C,D).
    list.SetInternalNodeLbl(1, QStringLiteral("  "));

    TNewickExportOptions plain;
    plain.BranchLengths = false;
    EXPECT_EQ(list.OutputNewickTreeWithOptions(0, plain, 0),
              QStringLiteral("((Homo_sapiens,'it''s'),('x_1','a(b)'));"));
    // Behind a clade come the label, the event mark and the statistic, in that order. (C,D) has no
    // statistic set and prints 0, and the root gets its mark but no statistic.
    TNewickExportOptions all = plain;
    all.BootstrapVals = true;
    all.NodeLabels = true;
    all.GeneDuplications = true;
    all.Speciations = true;
    EXPECT_EQ(list.OutputNewickTreeWithOptions(0, all, 0),
              QStringLiteral("((Homo_sapiens,'it''s')'Homin''ids'[GeneDuplication]95,('x_1','a(b)')"
                             "[Speciation]0)[Speciation];"));
    // The list keeps the options of the last call, here those of all.
    EXPECT_TRUE(list.Options.GeneDuplications);
    EXPECT_EQ(list.NewickStrings(plain, 0).size(), 1);
}

TEST(TreeList, NewickEdgeShapes)
{
    TTreeList list;
    Name(list, {QStringLiteral("A"), QStringLiteral("B")});
    auto two = std::make_unique<TTreeData>(2, true, false, false);
    two->NodeArray(0) = {0, 1};
    list.Add(std::move(two));
    list.isRooted = true;
    EXPECT_EQ(list.OutputNewickTree(0, true, false, 0), QStringLiteral("(A,B);"))
        << "all lengths 0: none written";
    // Two taxa leave no clade to open at the base, so the unrooted text is the same.
    list.isRooted = false;
    EXPECT_EQ(list.OutputNewickTree(0, true, false, 0), QStringLiteral("(A,B);"));
    // A occurs twice and B not at all; the writer returns an empty text, as it does for the tree
    // index 3 that does not exist.
    list.Items(0)->NodeArray(0) = {0, 0};
    EXPECT_EQ(list.OutputNewickTree(0, true, false, 0), QString())
        << "a damaged table writes nothing";
    EXPECT_EQ(list.OutputNewickTree(3, true, false, 0), QString());

    // The list lends its writer to a tree it does not own: afterwards it still holds no trees, and
    // the caller's tree still has its taxa.
    TTreeList other;
    auto tree = Balanced();
    EXPECT_EQ(
        other.NewickOfTree(*tree, ABCD),
        QStringLiteral("(A:1.00000000,B:2.00000000,(C:3.00000000,D:4.00000000):0.75000000);"));
    EXPECT_EQ(other.NoOfTrees(), 0);
    EXPECT_EQ(tree->NoOfOTUs(), 4);
}

TEST(TreeList, AddRefusesTreesThatDoNotMatch)
{
    TTreeList list;
    // The first tree fixes what later ones must match: here four taxa and branch lengths.
    EXPECT_TRUE(list.Add(Balanced()));
    // Passed as a named pointer, a tree is taken over only on success, so a refused one can still
    // be used by the caller.
    std::unique_ptr<TTreeData> noLengths = Balanced(false);
    EXPECT_FALSE(list.Add(noLengths));
    EXPECT_NE(noLengths, nullptr) << "a refused tree stays with the caller";
    std::unique_ptr<TTreeData> bigger = std::make_unique<TTreeData>(5, true, false, false);
    EXPECT_FALSE(list.Insert(0, bigger));
    std::unique_ptr<TTreeData> second = Balanced();
    TTreeData *secondPtr = second.get();
    EXPECT_TRUE(list.Insert(0, second));
    EXPECT_EQ(list.Items(0), secondPtr);
    EXPECT_EQ(list.NoOfTrees(), 2);
    auto out = list.Extract(0);
    EXPECT_EQ(out.get(), secondPtr);
    EXPECT_EQ(list.Extract(5), nullptr);
    list.Delete(7);
    EXPECT_EQ(list.NoOfTrees(), 1);
    // SetItems hands back the tree it replaces, and its caller then owns that tree.
    auto previous = list.SetItems(0, std::move(out));
    EXPECT_NE(previous, nullptr);
    EXPECT_EQ(list.Items(0), secondPtr);
}

TEST(TreeList, FrequenciesAndListFlags)
{
    TTreeList list;
    EXPECT_FALSE(list.isStats());
    list.SetTotalFrequency(10.0); // nothing to scale
    auto a = Balanced();
    a->Freq = 1.0;
    auto b = Balanced();
    b->Freq = 3.0;
    list.Add(std::move(a));
    list.Add(std::move(b));
    // The frequencies 1 and 3 sum to 4, so scaling to 100 multiplies by 25 and gives 25 and 75.
    list.SetTotalFrequency(100.0);
    EXPECT_DOUBLE_EQ(list.Items(0)->Freq, 25.0);
    EXPECT_DOUBLE_EQ(list.Items(1)->Freq, 75.0);
    list.Items(0)->Freq = 0;
    list.Items(1)->Freq = 0;
    list.SetTotalFrequency(1.0);
    EXPECT_EQ(list.TotalFrequency(), 0.0) << "a total of 0 has no proportions to keep";
    EXPECT_FALSE(list.isStats());
    // Turning statistics on sets MaxStats to 0, the scale that prints values as they are.
    list.SetIsStats(true);
    EXPECT_EQ(list.MaxStats, 0.0);
    EXPECT_TRUE(list.isStats());
    list.SetIsSE(true);
    EXPECT_TRUE(list.Items(1)->isSE());
    list.SetIsBLen(false);
    EXPECT_FALSE(list.isBLen());
}

TEST(TreeList, NamesSpeciesAndOutgroups)
{
    TTreeList list;
    list.Add(Balanced());
    // A second equal tree lets the outgroup checks show that a change by name reaches the trees
    // beyond the first.
    list.Add(Balanced());
    Name(list, {QStringLiteral("Homo sapiens"), QStringLiteral("Pan"), QStringLiteral("Gorilla"),
                QStringLiteral("Mus")});
    EXPECT_EQ(list.IndexOfOtuName(QStringLiteral("GORILLA")), 2);
    EXPECT_EQ(list.IndexOfOtuName(QStringLiteral("Rattus")), -1);
    EXPECT_EQ(list.OTUName(9), QString());
    EXPECT_EQ(list.MRCAOfNames(QStringLiteral("pan"), QStringLiteral("homo sapiens")), 0);
    EXPECT_EQ(list.MRCAOfNames(QStringLiteral("pan"), QStringLiteral("mus")), 2);

    EXPECT_FALSE(list.HasSpeciesNames());
    list.SetSpeciesNameForOtu(QStringLiteral("Mouse"), QStringLiteral("Mus"));
    // The species comes first, the taxon second. The leading ## is dropped and the underscore read
    // as a blank, so this finds Homo sapiens.
    list.SetSpeciesNameForOtu(QStringLiteral("human"), QStringLiteral("##Homo_sapiens"));
    EXPECT_THROW(list.SetSpeciesNameForOtu(QStringLiteral("rat"), QStringLiteral("Rattus")),
                 EVexaError);
    EXPECT_EQ(list.SpeciesName(3), QStringLiteral("Mouse"));
    EXPECT_EQ(list.SpeciesName(0), QStringLiteral("human"));
    EXPECT_EQ(list.SpeciesName(1), QString());
    EXPECT_EQ(list.OtuToSpeciesMap(),
              (QStringList{QStringLiteral("Homo sapiens=human"), QStringLiteral("Pan="),
                           QStringLiteral("Gorilla="), QStringLiteral("Mus=Mouse")}));
    // Asks whether some taxon of the list is absent from the names given; here Homo sapiens is.
    // Order and case make no difference.
    EXPECT_TRUE(list.HasNameMissingFrom(
        {QStringLiteral("pan"), QStringLiteral("gorilla"), QStringLiteral("mus")}));
    EXPECT_FALSE(
        list.HasNameMissingFrom({QStringLiteral("MUS"), QStringLiteral("pan"),
                                 QStringLiteral("gorilla"), QStringLiteral("homo sapiens")}));

    list.SetOutgroupMembers({QStringLiteral("mus"), QStringLiteral("Gorilla")});
    EXPECT_EQ(list.NoOfOutgroupMembers(1), 2);
    EXPECT_EQ(list.NoOfOutgroupMembers(2), 0);
    EXPECT_TRUE(list.Items(0)->IsOutgroupMember(3));
    try {
        list.SetOutgroupMembers({QStringLiteral("Rattus")});
        FAIL();
    } catch (const EVexaError &E) {
        EXPECT_EQ(E.message(), QStringLiteral("otu name not found in tree list"));
    }
    // An unknown name gives false here, whereas SetOutgroupMembers throws.
    EXPECT_FALSE(list.MarkOutgroupMember(QStringLiteral("Rattus")));
    EXPECT_TRUE(list.MarkOutgroupMember(QStringLiteral("PAN")));
    const TOutgroupNameValuePairArray pairs = list.OutgroupNameValuePairs(0);
    ASSERT_EQ(pairs.size(), 4u);
    EXPECT_TRUE(pairs[1].IsOutgroup);
    EXPECT_FALSE(pairs[0].IsOutgroup);
    list.ClearOutgroupFlags();
    EXPECT_EQ(list.NoOfOutgroupMembers(0), 0);

    list.SetInternalNodeLbl(2, QStringLiteral("Hominids"));
    EXPECT_EQ(list.IndexOfNodeLabel(QStringLiteral("hominids")), 2);
    EXPECT_TRUE(list.HasInternalNodeLbls());
    int a, b;
    ASSERT_TRUE(list.GetNodeDefiningTaxa(2, a, b));
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 3);
}

TEST(TreeList, AssignCopiesEverything)
{
    TTreeList source;
    source.FreqName = QStringLiteral("Frequency");
    source.ValueName = QStringLiteral("Tree length");
    source.MaxStats = 100.0;
    source.isRooted = true;
    TTreeList empty;
    empty.Assign(source);
    EXPECT_EQ(empty.NoOfTrees(), 0);
    EXPECT_EQ(empty.ValueName, QStringLiteral("Tree length"));
    EXPECT_EQ(empty.MaxStats, 100.0);

    source.Add(Balanced());
    source.Items(0)->Freq = 7.0;
    Name(source, ABCD);
    // Three species for four taxa are accepted; the list need not cover the last taxa.
    source.SetSpeciesNames({QStringLiteral("s1"), QString(), QStringLiteral("s3")});
    TTreeList copy;
    copy.Assign(source);
    ASSERT_EQ(copy.NoOfTrees(), 1);
    EXPECT_NE(copy.Items(0), source.Items(0));
    EXPECT_TRUE(copy.Items(0)->Identical(*source.Items(0)));
    EXPECT_EQ(copy.Items(0)->Freq, 7.0);
    EXPECT_EQ(copy.OTUNames, ABCD);
    EXPECT_EQ(copy.SpeciesName(2), QStringLiteral("s3"));
    copy.Assign(source);
    EXPECT_EQ(copy.SpeciesNames()->size(), 3) << "a second copy does not repeat the species";
    copy.Clear();
    EXPECT_EQ(copy.MaxStats, -1.0);
    EXPECT_TRUE(copy.HasSpeciesNames()) << "Clear keeps the species list";
}

namespace {

QByteArray SessionOf(const TTreeList &AList)
{
    return SessionBytes([&](TSessionWriter &F) { AList.WriteToSessionFile(F); });
}

} // namespace

TEST(TreeList, SessionPartRoundTrip)
{
    TTreeList list;
    list.Information = {QStringLiteral("first line"), QString(9000, QLatin1Char('i'))};
    list.FreqName = QStringLiteral("Frequency");
    list.ValueName = QStringLiteral("Tree length");
    list.StatsName = QStringLiteral("Bootstrap");
    list.MaxStats = 100.0;
    list.isRooted = true;
    // Texts are not limited to the 8192 bytes that older files kept to; the
    // name cleaner then keeps 1024 characters of a taxon name.
    const QString longName = QString(10000, QLatin1Char('n'));
    Name(list, {QStringLiteral("A"), QStringLiteral("Bé"), QStringLiteral("C"), longName});
    auto first = Balanced();
    first->SetStats(4, 95);
    list.Add(std::move(first));
    list.Add(Balanced());
    list.SetSpeciesNames({QStringLiteral("s1"), QString(), QString(), QStringLiteral("s4")});
    const QByteArray bytes = SessionOf(list);

    // Older versions carry fewer tree items, so only the current one reads these bytes.
    for (int version : {1001}) {
        QByteArray data = bytes;
        QBuffer buffer(&data);
        buffer.open(QIODevice::ReadOnly);
        TSessionReader reader(buffer);
        TTreeList back;
        back.ReadFromSessionFile(reader, version);
        EXPECT_EQ(back.Information, list.Information);
        EXPECT_EQ(back.FreqName, list.FreqName);
        EXPECT_EQ(back.ValueName, list.ValueName);
        EXPECT_EQ(back.Value2Name, QString());
        EXPECT_EQ(back.StatsName, list.StatsName);
        EXPECT_EQ(back.MaxStats, 100.0);
        EXPECT_TRUE(back.isRooted);
        EXPECT_EQ(back.OTUNames.size(), 4);
        EXPECT_EQ(back.OTUName(0), QStringLiteral("A"));
        EXPECT_TRUE(back.OTUName(3) == longName.left(1024));
        ASSERT_EQ(back.NoOfTrees(), 2);
        EXPECT_TRUE(back.Items(0)->Identical(*list.Items(0)));
        EXPECT_EQ(back.Items(0)->Stats(4), 95.0);
        // The reader must stop exactly at the end of its part, or data stored after it in a
        // session would be read from the wrong place.
        EXPECT_EQ(buffer.pos(), bytes.size());
        EXPECT_EQ(*back.SpeciesNames(), *list.SpeciesNames());
    }
}

TEST(TreeList, DamagedSessionPartsAreRefusedAndLeaveAnEmptyList)
{
    TTreeList list;
    Name(list, ABCD);
    list.Add(Balanced());
    list.SetSpeciesNames({QStringLiteral("s1")});
    const QByteArray bytes = SessionOf(list);
    // Tries every shorter prefix, from no bytes to one byte missing; a failed read must not leave
    // half a list behind.
    for (int cut = 0; cut < bytes.size(); ++cut) {
        QByteArray data = bytes.left(cut);
        QBuffer buffer(&data);
        buffer.open(QIODevice::ReadOnly);
        TSessionReader reader(buffer);
        TTreeList back;
        EXPECT_THROW(back.ReadFromSessionFile(reader, 1001), EVexaError) << cut;
        EXPECT_EQ(back.NoOfTrees(), 0);
    }
    // Huge tree and name counts in an otherwise short part.
    const int treesAt = 4 + 4 + 4 + 16 + 4 * 4 + 4 + 8;
    // The offset comes to 56. The largest qint32 is put into the tree count there and the name
    // count 4 bytes on, and must be refused instead of being taken as a size.
    for (int at : {treesAt, treesAt + 4}) {
        QByteArray data = bytes;
        qToLittleEndian(qint32(0x7fffffff), data.data() + at);
        QBuffer buffer(&data);
        buffer.open(QIODevice::ReadOnly);
        TSessionReader reader(buffer);
        TTreeList back;
        EXPECT_THROW(back.ReadFromSessionFile(reader, 1001), EVexaError);
    }
}

TEST(TreeList, NewickFiles)
{
    QTemporaryDir dir;
    TTreeList list;
    Name(list, ABCD);
    auto a = Balanced();
    auto b = Balanced();
    // A's branch becomes 1234.5, which makes the second tree's total 1234.5 + 2 + 3 + 4 + 0.5 +
    // 0.25 = 1244.25, large enough for a thousands separator.
    b->SetBLen(0, 1234.5);
    list.Add(std::move(a));
    list.Add(std::move(b));
    const QString one = dir.filePath(QStringLiteral("one.nwk"));
    ASSERT_TRUE(list.ExportTreeToNewickFile(0, one, false, false, 0));
    // A failed export leaves the file alone: the text read next is still that of tree 0.
    EXPECT_FALSE(list.ExportTreeToNewickFile(5, one, false, false, 0));
    EXPECT_EQ(treetest::ReadTextFile(one), QStringLiteral("(A,B,(C,D));\n"));

    const QString all = dir.filePath(QStringLiteral("trees.nwk"));
    // Outside IsSarvikMode the final argument 1 does not limit the output: both trees are written,
    // with no text file of totals beside them.
    ASSERT_TRUE(list.ExportToNewickFile(all, false, false, 0, 1));
    EXPECT_EQ(treetest::ReadTextFile(all), QStringLiteral("(A,B,(C,D));\n(A,B,(C,D));\n"));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("trees.txt"))));

    // Sets the global flag for the rest of the test. The destructor clears it even when an ASSERT
    // returns early, so later tests run without the mode.
    struct PlacementMode
    {
        PlacementMode() { IsSarvikMode = true; }
        ~PlacementMode() { IsSarvikMode = false; }
    } placement;
    // In this mode 1 limits the output to one tree, and trees.txt receives the total branch
    // length, 1 + 2 + 3 + 4 + 0.5 + 0.25 = 10.75, with twelve decimals.
    ASSERT_TRUE(list.ExportToNewickFile(all, false, false, 0, 1));
    EXPECT_EQ(treetest::ReadTextFile(all), QStringLiteral("(A,B,(C,D));\n"));
    EXPECT_EQ(treetest::ReadTextFile(dir.filePath(QStringLiteral("trees.txt"))),
              QStringLiteral("10.750000000000\n"));
    // A name without an extension simply gets .txt added for the totals. The final argument 0 sets
    // no limit, so the totals of both trees appear.
    const QString bare = dir.filePath(QStringLiteral("bare"));
    ASSERT_TRUE(list.ExportToNewickFile(bare, false, false, 0, 0));
    EXPECT_EQ(treetest::ReadTextFile(bare + QStringLiteral(".txt")),
              QStringLiteral("10.750000000000\n1,244.250000000000\n"));
    EXPECT_FALSE(list.ExportToNewickFile(dir.filePath(QStringLiteral("no/such/folder.nwk")), false,
                                         false, 0, 0));
}
