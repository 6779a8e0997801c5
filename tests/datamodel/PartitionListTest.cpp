/*
 * Checks how splits and topologies are counted over many trees, and what is made from the counts:
 * support values, trees, consensus trees and the bootstrap text. Trees parses Newick text,
 * AddTreeData or AddTreeList feeds the result into a TPartitionList, and the smaller tests compare
 * it with values worked out by hand. The last two tests take their expected values from reference
 * files and compare splits by key. With n taxa, nodes 0 to n - 1 are the taxa and node n + k is
 * internal node k.
 */
#include "datamodel/PartitionList.h"
#include "TreeTestSupport.h"
#include "datamodel/Partition.h"
#include "datamodel/TreeData.h"
#include "datamodel/TreeList.h"

#include <gtest/gtest.h>
#include <set>

using namespace treetest;

namespace {

// The trees of a Newick text; the test fails when it does not read.
std::unique_ptr<TTreeList> Trees(const QString &AText, const QStringList *ANames = nullptr)
{
    auto list = std::make_unique<TTreeList>();
    // A fatal ASSERT cannot be used in a function that returns a value, so the failure is recorded
    // and the list is returned anyway.
    EXPECT_TRUE(list->ImportFromNewick(AText, ANames, false))
        << qPrintable(list->NewickImportError());
    return list;
}

const QStringList ABCD{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"),
                       QStringLiteral("D")};

// The splits of a tree that the partition list built, with the statistic of
// each internal node taken from index k as the consensus leaves it.
std::map<QString, double> ConsensusSplits(const TTreeData &T, const QStringList &ANames)
{
    // This list holds no trees; it just carries the names to TaxaBelow.
    TTreeList list;
    list.OTUNames = ANames;
    const std::vector<QStringList> below = TaxaBelow(list, T);
    const int n = T.NoOfOTUs();
    std::map<QString, double> splits;
    // Stops before internal node n - 2, the root, which has all taxa below it and so splits
    // nothing.
    for (int k = 0; k < n - 2; ++k) {
        const QStringList &taxa = below[size_t(n + k)];
        // One taxon against the rest is no real split, whichever side is below the node. With four
        // taxa, a node over A, B and C is left out because it sets only D apart.
        if (taxa.size() >= 2 && taxa.size() <= n - 2)
            splits.emplace(SplitKey(taxa, ANames), T.Stats(k));
    }
    return splits;
}

} // namespace

TEST(Partition, BitsInvertAndCompare)
{
    TPartition p;
    // Forty taxa do not fit into 32 bits, so the operations are tried on a pattern longer than
    // that.
    p.SetNoOfOTUs(40);
    p.SetBit(0, true);
    p.SetBit(39, true);
    p.SetBit(40, true); // past the end: ignored
    EXPECT_EQ(p.CountOnes(), 2);
    // Bit 39 is set, so the pattern is inverted to clear it: 40 - 2 = 38 ones. Both sides of a
    // split thereby get the same pattern.
    p.Normalize(39);
    EXPECT_EQ(p.CountOnes(), 38);
    EXPECT_FALSE(p.Bit(39));
    EXPECT_FALSE(p.Bit(0));
    TPartition q;
    q.Assign(p);
    EXPECT_TRUE(q.Equals(p));
    EXPECT_EQ(q.Hash(), p.Hash());
    q.Invert();
    EXPECT_FALSE(q.Equals(p));
    // The inverted pattern has the two bits that p lacks, so together they cover all 40.
    q.UnionWith(p);
    EXPECT_EQ(q.CountOnes(), 40);
    q.Freq = 3;
    q.MeanBLen = 0.5;
    // Reset clears the bits and the frequency but leaves the mean branch length alone.
    q.Reset();
    EXPECT_EQ(q.CountOnes(), 0);
    EXPECT_EQ(q.Freq, 0.0);
    EXPECT_EQ(q.MeanBLen, 0.5);
    TPartition empty;
    EXPECT_EQ(empty.Pattern(), QStringLiteral("-"));
}

TEST(PartitionList, CountsSplitsAndTopologies)
{
    auto trees = Trees(QStringLiteral("((A,B),(C,D));((B,A),(D,C));((A,C),(B,D));"));
    TPartitionList list(4, 10);
    EXPECT_TRUE(list.AddTreeData(*trees->Items(0), false));
    // False means that no new topology was stored. Swapping the children changes nothing, so this
    // tree raises the counts of the first.
    EXPECT_FALSE(list.AddTreeData(*trees->Items(1), false));
    ASSERT_EQ(list.NoOfPartitions(), 1);
    // The split is written from the side without the last taxon: 1100 for A and B, not 0011.
    EXPECT_EQ(list.Partition(0).Pattern(), QStringLiteral("1100"));
    EXPECT_EQ(list.Partition(0).Freq, 2.0);
    ASSERT_EQ(list.NoOfTrees(), 1);
    EXPECT_EQ(list.Freq(0), 2.0);
    EXPECT_EQ(list.TotalFrequency(), 2.0);

    // With true, a repeated topology is not counted again, so the frequencies stay at 1.
    TPartitionList unique(4, 10);
    EXPECT_TRUE(unique.AddTreeData(*trees->Items(0), true));
    EXPECT_FALSE(unique.AddTreeData(*trees->Items(1), true));
    EXPECT_EQ(unique.Freq(0), 1.0);
    EXPECT_EQ(unique.Partition(0).Freq, 1.0);

    TPartitionList one(4, 1);
    one.AddTreeData(*trees->Items(0), false);
    EXPECT_FALSE(one.AddTreeData(*trees->Items(2), false));
    EXPECT_EQ(one.NoOfTrees(), 1);
    EXPECT_EQ(one.NoOfPartitions(), 2) << "splits count beyond the stored topologies";
    EXPECT_EQ(one.Partition(1).Pattern(), QStringLiteral("1010"));

    // A tree with another number of taxa is refused and adds nothing to the total.
    TPartitionList other(5, 10);
    EXPECT_FALSE(other.AddTreeData(*trees->Items(0), false));
    EXPECT_EQ(other.TotalFrequency(), 0.0);
}

// Without a root, three taxa can be joined in just one way. Both trees are therefore the same
// topology, and the second adds to the total without being new.
TEST(PartitionList, ThreeTaxaHaveNoSplitsButAreCounted)
{
    auto trees = Trees(QStringLiteral("((A,B),C);((A,C),B);"));
    TPartitionList list(3, 10);
    EXPECT_TRUE(list.AddTreeData(*trees->Items(0), false));
    EXPECT_FALSE(list.AddTreeData(*trees->Items(1), false));
    EXPECT_EQ(list.NoOfPartitions(), 0);
    EXPECT_EQ(list.TotalFrequency(), 2.0);
}

TEST(PartitionList, SupportValuesOfAGivenTree)
{
    auto trees = Trees(QStringLiteral("(((A,B),C),(D,E));(((A,B),C),D,E);((A,C),(B,(D,E)));"));
    TPartitionList list(5, 10);
    for (int i = 0; i < 3; ++i)
        list.AddTreeData(*trees->Items(0), false);
    std::vector<double> values;
    EXPECT_EQ(list.IndexOfTree(trees->Items(0)->Nodes(), &values), 0);
    // Nodes 5 = (A,B), 6 = (AB,C), 7 = (D,E): every split three times.
    EXPECT_EQ(values, (std::vector<double>{3, 3, 3}));
    // ((A,B),C) beside D and E: the root child next to a taxon gets 0.
    list.AddTreeData(*trees->Items(1), false);
    // Unrooted, this is the topology already stored, so it is found at index 0 and its splits now
    // stand at 4.
    EXPECT_EQ(list.IndexOfTree(trees->Items(1)->Nodes(), &values), 0);
    EXPECT_EQ(values, (std::vector<double>{4, 4, 0}));
    // The topology is unknown, but the support values are filled in all the same: (A,C) has 0,
    // (D,E) has 4, and B with (D,E) is the (A,C) split again, 0.
    EXPECT_EQ(list.IndexOfTree(trees->Items(2)->Nodes(), &values), -1);
    EXPECT_EQ(values, (std::vector<double>{0, 4, 0}));
}

TEST(PartitionList, MakesTreesFromTopologies)
{
    auto trees = Trees(QStringLiteral("((A:1,B:2):5,(C:3,D:4):6);((A:3,C:4):1,(B:1,D:2):1);"));
    TPartitionList list(4, 10);
    list.AddTreeData(*trees->Items(0), false);
    list.AddTreeData(*trees->Items(1), false);
    // Mean over both trees: A has 1 and 3, giving 2; D has 4 and 2, giving 3.
    EXPECT_DOUBLE_EQ(list.TerminalLength(0), 2.0);
    EXPECT_DOUBLE_EQ(list.TerminalLength(3), 3.0);
    auto tree = list.MakeTreeData(1);
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(list.MakeTreeData(2), nullptr);
    EXPECT_EQ(tree->RootIndex(), 2);
    EXPECT_EQ(tree->Freq, 1.0);
    for (int v = 0; v < 6; ++v)
        EXPECT_EQ(tree->Stats(v), 0.0);
    // Taxa get their mean length over all the trees added, not just those of this topology: B has
    // 2 and 1, giving 1.5. The internal node 4 stays at 0.
    EXPECT_DOUBLE_EQ(tree->BLen(1), 1.5);
    EXPECT_EQ(tree->BLen(4), 0.0);
    std::vector<double> values;
    // The tree made from topology 1 must be recognised as topology 1 again.
    EXPECT_EQ(list.IndexOfTree(tree->Nodes(), &values), 1);

    TTreeList out;
    list.GetTreeList(out);
    ASSERT_EQ(out.NoOfTrees(), 2);
    // The partition list was given tree data without names, so they are set before the Newick text
    // is made.
    out.OTUNames = ABCD;
    EXPECT_EQ(out.OutputNewickTree(0, false, false, 0), QStringLiteral("((A,B),C,D);"));
}

TEST(PartitionList, ConsensusTakesTheSplitsOfHighestFrequency)
{
    auto trees = Trees(QStringLiteral("((A,B),(C,D));((A,C),(B,D));"));
    TPartitionList list(4, 10);
    trees->Items(0)->Freq = 60;
    trees->Items(1)->Freq = 40;
    // The rarer tree goes in first, so taking splits in order of arrival would give the wrong
    // consensus.
    list.AddTreeData(*trees->Items(1), false);
    list.AddTreeData(*trees->Items(0), false);
    TTreeData consensus(4, false, false, true);
    list.BuildConsensusTree(consensus);
    // A and B join first, with 60. The split of A and C, with 40, contradicts that one and cannot
    // be used, so C and D are attached one after the other.
    EXPECT_EQ(consensus.NodeArray(0).des1, 0);
    EXPECT_EQ(consensus.NodeArray(0).des2, 1);
    EXPECT_EQ(consensus.Stats(0), 60.0);
    EXPECT_EQ(consensus.NodeArray(1).des1, 4);
    EXPECT_EQ(consensus.NodeArray(1).des2, 2);
    EXPECT_EQ(consensus.NodeArray(2).des1, 5);
    EXPECT_EQ(consensus.NodeArray(2).des2, 3);
    EXPECT_EQ(ConsensusSplits(consensus, ABCD).size(), 1u);

    // The first argument is the number of replicates that percentages are taken from. Of 100, the
    // split with 60 passes the 50% cutoff and the one with 40 does not.
    list.BuildBootstrapPartitionsText(100, 0.5);
    const QStringList text = list.BootstrapPartitionsText();
    ASSERT_EQ(text.size(), 16);
    EXPECT_EQ(text[0], QStringLiteral("; Bootstrap partitions and frequencies are shown below."));
    EXPECT_EQ(text[11], QStringLiteral("No_of_Taxa=4"));
    EXPECT_EQ(text[12], QStringLiteral("No_of_bootstrap_reps=100"));
    EXPECT_EQ(text[13], QStringLiteral("Frequency_cutoff=50%"));
    EXPECT_EQ(text[14], QString());
    EXPECT_EQ(text[15], QStringLiteral("1100\t60%"));
    // Of 80 replicates, 40 and 60 are 50% and 75%. The text is built anew, and the splits are
    // listed in the order they were added.
    list.BuildBootstrapPartitionsText(80, 0);
    EXPECT_EQ(list.BootstrapPartitionsText().mid(15),
              (QStringList{QStringLiteral("1010\t50%"), QStringLiteral("1100\t75%")}));
    // 40 of 160 is exactly the cutoff of 25%, and a split at the cutoff is kept.
    list.BuildBootstrapPartitionsText(160, 0.25);
    EXPECT_EQ(list.BootstrapPartitionsText().mid(13, 1),
              QStringList{QStringLiteral("Frequency_cutoff=25%")});
    EXPECT_EQ(list.BootstrapPartitionsText().mid(15),
              (QStringList{QStringLiteral("1010\t25%"), QStringLiteral("1100\t38%")}))
        << "37.5 rounds to the even neighbour";
}

TEST(PartitionList, MergeSortAndCopy)
{
    auto trees = Trees(QStringLiteral("((A,B),(C,D));((A,C),(B,D));((A,D),(B,C));"));
    TPartitionList a(4, 10);
    TPartitionList b(4, 10);
    a.AddTreeData(*trees->Items(0), false);
    // The second list meets the topologies in the opposite order, so Merge has to match them by
    // content and not by index: 1 + 1 for A with B, and 0 + 2 for A with C.
    b.AddTreeData(*trees->Items(1), false);
    b.AddTreeData(*trees->Items(1), false);
    b.AddTreeData(*trees->Items(0), false);
    a.Merge(b);
    ASSERT_EQ(a.NoOfPartitions(), 2);
    EXPECT_EQ(a.Partition(0).Freq, 2.0);
    EXPECT_EQ(a.Partition(1).Freq, 2.0);
    ASSERT_EQ(a.NoOfTrees(), 2);
    EXPECT_EQ(a.Freq(0), 2.0);
    EXPECT_EQ(a.TotalFrequency(), 4.0);
    a.AddTreeData(*trees->Items(1), false);
    a.SortByFrequency();
    EXPECT_EQ(a.Freq(0), 3.0);
    std::vector<double> values;
    EXPECT_EQ(a.IndexOfTree(trees->Items(1)->Nodes(), &values), 0)
        << "the topology index follows the sort";

    // Starts with no taxa and no room for trees; CopyFrom must bring both sizes along.
    TPartitionList copy(0, 0);
    copy.CopyFrom(a);
    EXPECT_EQ(copy.NoOfOTUs(), 4);
    EXPECT_EQ(copy.NoOfTrees(), 2);
    EXPECT_EQ(copy.IndexOfTree(trees->Items(0)->Nodes(), &values), 1);
    // This fails only if the copy reports a new topology without holding three. The next line
    // shows that the original does not change with it.
    EXPECT_FALSE(copy.AddTreeData(*trees->Items(2), false) && copy.NoOfTrees() != 3);
    EXPECT_EQ(a.NoOfTrees(), 2);

    // The limit cannot fall below the two topologies already stored.
    a.SetMaxNoOfTrees(0);
    EXPECT_EQ(a.MaxNoOfTrees(), 2);
}

TEST(PartitionList, MeanBranchLengthsAreWeighted)
{
    // The other branch at the root has length 0, so the split's length is 2 and then 6, whether or
    // not the two halves are added.
    auto trees = Trees(QStringLiteral("((A:1,B:1):2,(C:1,D:1):0);((A:3,B:1):6,(C:1,D:1):0);"));
    trees->Items(1)->Freq = 3.0;
    TPartitionList list(4, 10);
    list.AddTreeData(*trees->Items(0), false);
    list.AddTreeData(*trees->Items(1), false);
    EXPECT_DOUBLE_EQ(list.Partition(0).MeanBLen, (2.0 + 6.0 * 3) / 4);
    EXPECT_DOUBLE_EQ(list.TerminalLength(0), (1.0 + 3.0 * 3) / 4);
    EXPECT_TRUE(list.HasBranchLengths());
    TTreeData consensus(4, true, false, true);
    list.BuildConsensusTree(consensus);
    // In the consensus tree index 0 holds the length of the first internal node, (2 + 18) / 4 = 5,
    // and not that of taxon A, which is 2.5.
    EXPECT_DOUBLE_EQ(consensus.BLen(0), 5.0);
}

// Split frequencies, majority-rule and strict consensus of trees a few
// rearrangements apart, against phangorn and ape; split frequencies and the
// majority-rule consensus of iqtree2's bootstrap trees against dendropy.
TEST(PartitionList, AgreesWithApeAndDendropyOnSplitsAndConsensus)
{
    struct Source
    {
        const char *trees;
        const char *reference;
    } sources[] = {{"nni_set.nwk", "nni_set_splits.txt"},
                   {"iqtree.boottrees", "iqtree.boottrees.ref"}};
    for (const Source &s : sources) {
        SCOPED_TRACE(s.trees);
        auto trees = Trees(ReadText(QString::fromLatin1(s.trees)));
        const QStringList names = trees->OTUNames;
        const int n = trees->NoOfOTUs();
        TPartitionList list(n, 1000);
        list.AddTreeList(*trees, false);
        std::map<QString, double> ours;
        for (int i = 0; i < list.NoOfPartitions(); ++i) {
            QStringList members;
            // Bit t stands for the taxon named names[t]; turning bits into names makes the keys
            // comparable with those of the reference.
            for (int t = 0; t < n; ++t)
                if (list.Partition(i).Bit(t))
                    members.append(names[t]);
            ours[SplitKey(members, names)] = list.Partition(i).Freq;
        }
        std::map<QString, double> theirs;
        std::set<QString> majority;
        std::set<QString> strict;
        for (const QStringList &row : ReadRows(QString::fromLatin1(s.reference), 3)) {
            // The first column tells what kind of row it is; the frequency in the third is needed
            // for split rows alone.
            if (row[0] == QLatin1String("split"))
                theirs[row[1]] = row[2].toDouble();
            else if (row[0] == QLatin1String("majority"))
                majority.insert(row[1]);
            else if (row[0] == QLatin1String("strict"))
                strict.insert(row[1]);
        }
        // Comparing whole maps also catches a split that occurs on one side only.
        EXPECT_EQ(ours, theirs);

        TTreeData consensus(n, false, false, true);
        list.BuildConsensusTree(consensus);
        std::set<QString> ourMajority;
        std::set<QString> ourStrict;
        for (const auto &[key, freq] : ConsensusSplits(consensus, names)) {
            // Strictly more than half: of 40 trees, 21 are enough and 20 are not. The consensus
            // tree may also hold rarer splits, so they are filtered here.
            if (freq > trees->NoOfTrees() / 2.0)
                ourMajority.insert(key);
            if (freq >= trees->NoOfTrees())
                ourStrict.insert(key);
        }
        EXPECT_EQ(ourMajority, majority);
        // A reference without strict rows has nothing to compare with.
        if (!strict.empty()) {
            EXPECT_EQ(ourStrict, strict);
        }
    }
}

// Robinson-Foulds distances between the same trees, against phangorn.
TEST(PartitionList, SplitsGiveTheRobinsonFouldsDistancesOfPhangorn)
{
    auto trees = Trees(ReadText(QStringLiteral("nni_set.nwk")));
    std::vector<std::set<QString>> splits;
    for (int i = 0; i < trees->NoOfTrees(); ++i) {
        std::set<QString> keys;
        for (const auto &entry : Describe(*trees, i).splits)
            keys.insert(entry.first);
        splits.push_back(keys);
    }
    int compared = 0;
    for (const QStringList &row : ReadRows(QStringLiteral("nni_set_rf.txt"), 4)) {
        const auto &a = splits[size_t(row[1].toInt())];
        const auto &b = splits[size_t(row[2].toInt())];
        std::vector<QString> difference;
        // The distance is the number of splits found in exactly one of the two trees: {x, y}
        // against {x, z} gives 2. The algorithm needs sorted input, which std::set provides.
        std::set_symmetric_difference(a.begin(), a.end(), b.begin(), b.end(),
                                      std::back_inserter(difference));
        EXPECT_EQ(int(difference.size()), row[3].toInt())
            << row[1].toInt() << "," << row[2].toInt();
        ++compared;
    }
    // All 780 pairs of the 40 trees must have been compared; an empty or short reference file
    // would otherwise pass unnoticed.
    EXPECT_EQ(compared, 40 * 39 / 2);
}
