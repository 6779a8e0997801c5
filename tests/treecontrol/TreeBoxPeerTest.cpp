// The tree box against peers: the consensus of bootstrap trees against ape's
// consensus(p = 0.5) and PHYLIP consense, our Newick exports read back by
// dendropy and ape, and the extracted subtree against ape's extract.clade.
// The peers ran in tests/data/treebox/make_references.sh.
#include "TreeControlTestSupport.h"

#include "datamodel/TreeList.h"
#include "treecontrol/TreeBox.h"

#include <QDir>
#include <map>
#include <set>

using namespace tctest;

namespace {

// The directory is a string literal joined at compile time, so the macro has to be defined by the
// build.
QString TreeboxFile(const QString &AName)
{
    return QStringLiteral(VEXA_TEST_DATA_DIR "/treebox/") + AName;
}

// A failed ASSERT ends only this helper, not the test that called it. That is also why it returns
// nothing: gtest allows these macros only in void functions.
void LoadFile(TTreeBox &ABox, const QString &AName, bool AAutoRoot)
{
    auto list = std::make_unique<TTreeList>();
    ASSERT_TRUE(list->ImportFromNewickFile(TreeboxFile(AName), nullptr, false))
        << list->NewickImportError().toStdString();
    ASSERT_TRUE(ABox.SetTreeList(list, AAutoRoot)) << ABox.LastError.toStdString();
}

// The side of a split without the first taxon in name order.
QString SplitKey(const QStringList &ATips, QStringList AAll)
{
    // Both sides of a branch describe the same split, so one of them is chosen as the key. With
    // taxa A, B, C and D, the tips A,B and the tips C,D both give "C,D". AAll is a copy, and
    // sorting it does not touch the caller's list.
    AAll.sort();
    QStringList side;
    if (ATips.contains(AAll.first())) {
        for (const QString &t : AAll)
            if (!ATips.contains(t))
                side << t;
    } else {
        side = ATips;
    }
    side.sort();
    return side.join(QLatin1Char(','));
}

// The splits of the shown consensus tree held by more than half of the trees.
std::map<QString, double> MajoritySplits(const TTreeBox &ABox)
{
    QStringList all;
    for (int t = 1; t <= ABox.NoOfOTUs(); ++t)
        all << ABox.Node[t]->Name;
    std::map<QString, double> splits;
    // Starts after the taxa, so that only internal nodes are looked at.
    for (int i = ABox.NoOfOTUs() + 1; i <= ABox.GetNoOfNodes(); ++i) {
        const TNode *p = ABox.Node[i];
        const QStringList tips = TipsBelow(p);
        // The root splits nothing, and a single taxon on either side is found in any tree. With 10
        // taxa only clades of 2 to 8 tips remain.
        if (p == ABox.Root || tips.size() < 2 || tips.size() > ABox.NoOfOTUs() - 2)
            continue;
        const double percent = 100.0 * p->Stats / ABox.GetMaxStats();
        if (percent <= 50.0)
            continue;
        // The two branches at the root give the same key. A new entry starts at 0, and the higher
        // support of the two is kept.
        double &kept = splits[SplitKey(tips, all)];
        kept = std::max(kept, percent);
    }
    return splits;
}

std::map<QString, double> ReferenceSplits(const QString &AFile, int ASet)
{
    std::map<QString, double> splits;
    for (const QStringList &row : ReadReferenceTable(AFile, 3))
        if (row[0].toInt() == ASet)
            splits[row[1]] = row[2].toDouble();
    return splits;
}

// Numbering differs between programs, so a node is found by the taxa below it. Returns null when
// no node has exactly these.
const TNode *NodeOfClade(const TTreeCustomControl &ATree, const QString &AClade)
{
    for (int i = 1; i <= ATree.GetNoOfNodes(); ++i)
        if (Clade(ATree.Node[i]) == AClade)
            return ATree.Node[i];
    return nullptr;
}

struct TOurTexts
{
    TTreeBox List;
    TTreeBox Consensus;
    std::map<QString, QString> Files;
};

// Prepares the same two exports for the tests below, so the texts compared with the files and the
// trees compared with the peers' tables belong together. The shown tree is what gets written, so
// the index is set first: 3 for a tree of the list, 0 for the consensus.
std::unique_ptr<TOurTexts> MakeTexts()
{
    auto o = std::make_unique<TOurTexts>();
    LoadFile(o->List, QStringLiteral("boot1.nwk"), true);
    o->List.SetTreeIndex(3);
    o->Files[QStringLiteral("out_list.nwk")] = o->List.GetNewickTree() + QLatin1Char('\n');
    LoadFile(o->Consensus, QStringLiteral("boot1.nwk"), true);
    o->Consensus.SetTreeIndex(0);
    TNewickExportOptions options;
    // The consensus is exported with support values only, which is why its lengths are not
    // compared later on.
    options.BranchLengths = false;
    options.BootstrapVals = true;
    o->Files[QStringLiteral("out_consensus.nwk")] =
        o->Consensus.GetNewickTree(options) + QLatin1Char('\n');
    return o;
}

} // namespace

TEST(TreeBoxPeer, ConsensusSplitsAgreeWithApeAndConsense)
{
    for (int set : {1, 2}) {
        TTreeBox box;
        LoadFile(box, QStringLiteral("boot%1.nwk").arg(set), true);
        box.SetTreeIndex(0);
        ASSERT_EQ(box.TreeIndex(), 0);
        const std::map<QString, double> ours = MajoritySplits(box);
        for (const char *file : {"treebox/ape_consensus.tsv", "treebox/consense_splits.tsv"}) {
            const std::map<QString, double> peer = ReferenceSplits(QLatin1String(file), set);
            // Equal sizes and each peer split found in ours together mean that the two sets are
            // the same.
            ASSERT_EQ(ours.size(), peer.size()) << file << " set " << set;
            for (const auto &[split, percent] : peer) {
                ASSERT_EQ(ours.count(split), 1u) << file << " " << split.toStdString();
                EXPECT_NEAR(ours.at(split), percent, 1e-5) << file << " " << split.toStdString();
            }
        }
    }
}

// The peers' tables are only worth comparing while they were made from the texts we write now. Any
// change in the export, even in formatting, fails here until the files and tables are made anew.
TEST(TreeBoxPeer, OurNewickTextsAreTheFilesThePeersRead)
{
    const std::unique_ptr<TOurTexts> o = MakeTexts();
    // VEXA_WRITE_TREEBOX_OUTPUTS=1 writes the files for read_outputs.py and
    // read_outputs.R (make_references.sh does it).
    const bool write = qEnvironmentVariableIntValue("VEXA_WRITE_TREEBOX_OUTPUTS") == 1;
    for (const auto &[name, text] : o->Files) {
        QFile file(TreeboxFile(name));
        if (write) {
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(text.toUtf8());
            // In writing mode nothing is compared, as the file would only be checked against the
            // text it was just given.
            continue;
        }
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
        EXPECT_EQ(QString::fromUtf8(file.readAll()), text) << name.toStdString();
    }
}

// The unrooted splits of the shown tree with their branch lengths and
// support; the two branches at the root form one split, their lengths summed.
struct TSplit
{
    double Length = 0.0;
    // Stays at -1 for a split that only a taxon's own branch makes. Otherwise it is a fraction of
    // the highest count, not a percentage as in MajoritySplits.
    double Support = -1.0;
};

std::map<QString, TSplit> SplitsOf(const TTreeBox &ABox)
{
    QStringList all;
    for (int t = 1; t <= ABox.NoOfOTUs(); ++t)
        all << ABox.Node[t]->Name;
    std::map<QString, TSplit> splits;
    for (int i = 1; i <= ABox.GetNoOfNodes(); ++i) {
        const TNode *p = ABox.Node[i];
        if (p == ABox.Root)
            continue;
        TSplit &s = splits[SplitKey(TipsBelow(p), all)];
        // The branches on both sides of the root share a key, so lengths of 0.1 and 0.2 there
        // become one branch of 0.3. This is what a peer sees once the root is ignored.
        s.Length += p->BranchLength;
        if (!p->IsOTU)
            s.Support = std::max(s.Support, p->Stats / ABox.GetMaxStats());
    }
    return splits;
}

TEST(TreeBoxPeer, DendropyAndApeReadOurTreesWithTheirSplitsAndLengths)
{
    const std::unique_ptr<TOurTexts> o = MakeTexts();
    for (const char *table : {"treebox/dendropy_read.tsv", "treebox/ape_read.tsv"}) {
        for (const TTreeBox *box : {&o->List, &o->Consensus}) {
            const bool list = box == &o->List;
            const QString name =
                list ? QStringLiteral("out_list.nwk") : QStringLiteral("out_consensus.nwk");
            const std::map<QString, TSplit> ours = SplitsOf(*box);
            QStringList all;
            for (int t = 1; t <= box->NoOfOTUs(); ++t)
                all << box->Node[t]->Name;
            // A set, because a peer may list both root branches, which come down to the same split
            // and must count once.
            std::set<QString> read;
            for (const QStringList &row : ReadReferenceTable(QLatin1String(table), 4)) {
                if (row[0] != name)
                    continue;
                const QString key = SplitKey(row[1].split(QLatin1Char(',')), all);
                read.insert(key);
                ASSERT_EQ(ours.count(key), 1u) << table << " " << row[1].toStdString();
                if (list) {
                    // Lengths are compared for the list tree only. For the consensus it is the
                    // support, to half a unit in the fourth decimal, and rows without one are
                    // passed over.
                    EXPECT_NEAR(row[2].toDouble(), ours.at(key).Length, 1e-7)
                        << table << " " << row[1].toStdString();
                } else if (!row[3].isEmpty()) {
                    EXPECT_NEAR(row[3].toDouble(), ours.at(key).Support, 5e-5)
                        << table << " " << row[1].toStdString();
                }
            }
            // Robinson-Foulds distance 0: the peer finds every split of ours and no other.
            EXPECT_EQ(read.size(), ours.size()) << table << " " << name.toStdString();
        }
    }
}

TEST(TreeBoxPeer, SubtreeAgreesWithApeExtractClade)
{
    TTreeBox box;
    auto list = std::make_unique<TTreeList>();
    ASSERT_TRUE(
        list->ImportFromNewickFile(TreeboxFile(QStringLiteral("subtree.nwk")), nullptr, false));
    // Together with the false passed to SetTreeList, this keeps the root where the file has it.
    // Another root would change which taxa lie below the common ancestor, and so the subtree.
    list->isRooted = true;
    ASSERT_TRUE(box.SetTreeList(list, false));
    QFile pairFile(TreeboxFile(QStringLiteral("subtree_taxa.txt")));
    ASSERT_TRUE(pairFile.open(QIODevice::ReadOnly));
    const QStringList pair =
        QString::fromUtf8(pairFile.readAll()).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    ASSERT_EQ(pair.size(), 2);
    // Collects the first taxon with all its ancestors up to the root. The second taxon then climbs
    // until it meets one of them, which is their most recent common ancestor. In one tree the
    // climb ends at the root at the latest.
    std::vector<const TNode *> up;
    for (const TNode *p = box.Node[box.FindOTUByName(pair[0].trimmed())]; p; p = p->Anc)
        up.push_back(p);
    const TNode *mrca = box.Node[box.FindOTUByName(pair[1].trimmed())];
    while (std::find(up.begin(), up.end(), mrca) == up.end())
        mrca = mrca->Anc;
    // GetSubtree takes the clade from the focus, so this has to come first.
    box.FocusOnNode(mrca->Index);
    TTreeBox target;
    box.GetSubtree(target);
    const std::vector<QStringList> rows =
        ReadReferenceTable(QStringLiteral("treebox/ape_subtree.tsv"), 2);
    // The table has one row per branch, and each node but the root has one above it: a subtree of
    // 4 taxa that forks in two throughout has 7 nodes and 6 rows.
    ASSERT_EQ(int(rows.size()), target.GetNoOfNodes() - 1);
    for (const QStringList &row : rows) {
        const TNode *p = NodeOfClade(target, row[0]);
        ASSERT_NE(p, nullptr) << row[0].toStdString();
        EXPECT_NEAR(p->BranchLength, row[1].toDouble(), 1e-9) << row[0].toStdString();
    }
}
