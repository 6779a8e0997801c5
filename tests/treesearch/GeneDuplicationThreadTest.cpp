/*
 * Runs the gene duplication search on small trees written as child pairs and checks which internal
 * nodes it marks as duplications or speciations. RunSearch builds the trees, links their nodes
 * where a rooting is given, hands everything to the thread, waits for it and copies the marks into
 * a plain TGeneRun. Without a species tree the marks are compared with a reference table; with
 * one, they come from reconciling the two trees. The last test calls the re-rooting step directly
 * on linked nodes, without a thread.
 */
#include "treesearch/GeneDuplicationThread.h"

#include "ReferenceTable.h"
#include "datamodel/TreeData.h"
#include "datamodel/TreeList.h"

#include <QCoreApplication>
#include <gtest/gtest.h>
#include <set>

namespace {

// Builds a tree of n leaves, numbered 0 to n - 1, in which pair k holds the children of internal
// node n + k. With n = 3, {0, 1}, {3, 2} makes node 3 join leaves 0 and 1, and node 4, the root,
// join node 3 and leaf 2. The root's pair therefore comes last, and n - 1 pairs are needed.
std::unique_ptr<TTreeData> TreeOf(int n, const std::vector<std::pair<int, int>> &APairs)
{
    auto tree = std::make_unique<TTreeData>(n, false, false, false);
    for (size_t k = 0; k < APairs.size(); ++k)
        tree->NodeArray(int(k)) = TNodeInfo{APairs[k].first, APairs[k].second};
    return tree;
}

struct TGeneRun
{
    bool Done = false;
    bool Canceled = false;
    QString Error;
    // Per result tree, the internal nodes marked as duplications.
    std::vector<std::set<int>> Duplications;
    std::vector<std::set<int>> Speciations;
};

// A gene tree (pairs, species of each gene) with or without its rooting,
// with or without a species tree (pairs, species names).
TGeneRun RunSearch(const QStringList &AGeneSpecies,
                   const std::vector<std::pair<int, int>> &AGenePairs, bool ARooted,
                   const QStringList &ASpecies = {},
                   const std::vector<std::pair<int, int>> &ASpeciesPairs = {})
{
    const int n = int(AGeneSpecies.size());
    auto geneList = std::make_unique<TTreeList>();
    geneList->Add(TreeOf(n, AGenePairs));
    geneList->SetSpeciesNames(AGeneSpecies);
    TSimpleTreeNodeArray geneNodes;
    // An unrooted gene tree is passed with an empty node array; only the tree in geneList
    // describes it.
    if (ARooted)
        TGeneDuplicationThread::LinkNodes(*geneList->Items(0), AGeneSpecies, geneNodes);
    TSimpleTreeNodeArray speciesNodes;
    std::unique_ptr<TTreeList> speciesList;
    if (!ASpecies.isEmpty()) {
        speciesList = std::make_unique<TTreeList>();
        speciesList->Add(TreeOf(int(ASpecies.size()), ASpeciesPairs));
        speciesList->OTUNames = ASpecies;
        TGeneDuplicationThread::LinkNodes(*speciesList->Items(0), ASpecies, speciesNodes);
    }
    TGeneDuplicationThread thread(true);
    // The thread object lives on this stack frame and is read after it ends, so it must not delete
    // itself.
    thread.FreeOnTerminate = false;
    thread.NoOfGeneTaxa = n;
    thread.GeneTreeRooted = ARooted;
    thread.UseSpeciesTree = !ASpecies.isEmpty();
    // Ownership of both lists and node arrays passes to the thread here, so they can't be used
    // below; the results are read from ResultTreeList().
    thread.SetTrees(std::move(geneNodes), std::move(speciesNodes), std::move(geneList),
                    std::move(speciesList));
    thread.Start();
    thread.wait();
    // wait() blocks this thread's event loop, so events queued for it during the run are delivered
    // only now, before the results are read.
    QCoreApplication::processEvents();
    TGeneRun run;
    run.Done = thread.Done();
    run.Canceled = thread.Canceled();
    run.Error = thread.Done() ? QString() : thread.ErrorText();
    for (int t = 0; t < thread.ResultTreeList()->NoOfTrees(); ++t) {
        const TTreeData &tree = *thread.ResultTreeList()->Items(t);
        std::set<int> dups, specs;
        // Internal nodes run from n to 2n - 2, the root being the last: for three genes, nodes 3
        // and 4.
        for (int v = n; v < 2 * n - 1; ++v) {
            if (tree.IsGeneDupEvent(v))
                dups.insert(v);
            if (tree.IsSpeciationEvent(v))
                specs.insert(v);
        }
        run.Duplications.push_back(dups);
        run.Speciations.push_back(specs);
    }
    return run;
}

} // namespace

TEST(GeneDuplicationThread, SpeciesOverlapAgreesWithEte3)
{
    int trees = 0;
    for (const QStringList &row :
         ReadReferenceTable(QStringLiteral("treesearch/gene_duplications.tsv"), 5)) {
        const QStringList species = row[2].split(QLatin1Char(','));
        std::vector<std::pair<int, int>> pairs;
        for (const QString &pair : row[3].split(QLatin1Char(',')))
            pairs.push_back({pair.section(QLatin1Char(' '), 0, 0).toInt(),
                             pair.section(QLatin1Char(' '), 1, 1).toInt()});
        std::set<int> expected;
        // Splitting an empty string gives one empty part, which toInt() turns into 0, so without
        // this test a tree with no duplications would expect node 0.
        if (!row[4].isEmpty())
            for (const QString &v : row[4].split(QLatin1Char(',')))
                expected.insert(v.toInt());
        const TGeneRun run = RunSearch(species, pairs, true);
        ASSERT_TRUE(run.Done) << row[0].toStdString() << " " << run.Error.toStdString();
        ASSERT_EQ(run.Duplications.size(), 1u);
        EXPECT_EQ(run.Duplications[0], expected) << "tree " << row[0].toStdString();
        ++trees;
    }
    // Guards against a short or empty table, with which the loop would pass without checking much.
    EXPECT_EQ(trees, 40);
}

TEST(GeneDuplicationThread, ReconciliationAndRootings)
{
    const QStringList species = {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
    const std::vector<std::pair<int, int>> speciesPairs = {{0, 1}, {3, 2}}; // ((a,b),c)
    {
        // The gene tree matches the species tree: every node a speciation.
        const TGeneRun run =
            RunSearch({"A", "b", "c"}, {{0, 1}, {3, 2}}, true, species, speciesPairs);
        // The gene's species is "A" and the species tree has "a", so this also needs names to
        // match regardless of case.
        ASSERT_TRUE(run.Done) << run.Error.toStdString();
        EXPECT_TRUE(run.Duplications[0].empty());
        EXPECT_EQ(run.Speciations[0], (std::set<int>{3, 4}));
    }
    {
        // Two genes of one species joined directly: a duplication, in both methods.
        const std::vector<std::pair<int, int>> genes = {{0, 1}, {3, 2}}; // ((a,a),b)
        const TGeneRun reconciled = RunSearch({"a", "a", "b"}, genes, true, species, speciesPairs);
        EXPECT_EQ(reconciled.Duplications[0], (std::set<int>{3}));
        EXPECT_EQ(reconciled.Speciations[0], (std::set<int>{4}));
        EXPECT_EQ(RunSearch({"a", "a", "b"}, genes, true).Duplications[0], (std::set<int>{3}));
    }
    {
        // ((a,a),(b,b)) unrooted: rooting at the root or above either of its
        // children is one rooting, tried once; it keeps 2 duplications.
        const TGeneRun run = RunSearch({"a", "a", "b", "b"}, {{0, 1}, {2, 3}, {4, 5}}, false);
        ASSERT_TRUE(run.Done);
        ASSERT_EQ(run.Duplications.size(), 1u);
        EXPECT_EQ(run.Duplications[0].size(), 2u);
    }
    {
        // (((a,b),c),(d,e)) of five species: the two distinct rootings have
        // no duplication, and both come back, in the order tried.
        const TGeneRun run =
            RunSearch({"a", "b", "c", "d", "e"}, {{0, 1}, {5, 2}, {3, 4}, {6, 7}}, false);
        ASSERT_TRUE(run.Done);
        // Node 8 is the root and 6 and 7 are its children, so rooting above either repeats the
        // given one; rooting above node 5 is the second. Rooting on a leaf's branch would give no
        // duplications either, so the count of 2 also requires that such rootings are not
        // returned.
        ASSERT_EQ(run.Duplications.size(), 2u);
        EXPECT_TRUE(run.Duplications[0].empty() && run.Duplications[1].empty());
    }
    {
        // A gene of a species the species tree lacks.
        const TGeneRun run =
            RunSearch({"a", "b", "z"}, {{0, 1}, {3, 2}}, true, species, speciesPairs);
        EXPECT_FALSE(run.Done);
        EXPECT_EQ(run.Error,
                  QStringLiteral("Oh no! An error has occurred during the gene duplication search: "
                                 "The species \"z\" of a gene is not in the species tree."));
    }
}

TEST(GeneDuplicationThread, ChangeRootKeepsTheUnrootedTree)
{
    // (((0,1),2),(3,4)) re-rooted above taxon 0: (0,(1,(2,(3,4)))).
    TTreeData tree(5, false, false, false);
    const std::vector<std::pair<int, int>> pairs = {{0, 1}, {5, 2}, {3, 4}, {6, 7}};
    for (size_t k = 0; k < pairs.size(); ++k)
        tree.NodeArray(int(k)) = TNodeInfo{pairs[k].first, pairs[k].second};
    TSimpleTreeNodeArray nodes;
    TGeneDuplicationThread::LinkNodes(tree, {"a", "b", "c", "d", "e"}, nodes);
    // The path from taxon 0 up to the root is 0, 5, 6, 8. Nodes 5 and 6 turn around: each keeps
    // its child off the path as Des1 and takes what was above it as Des2. Node 5 goes from (0, 1)
    // to (1, 6), and node 6 from (5, 2) to (2, 7), getting 7 because the old root 8 is lifted out
    // and reused on top.
    TSimpleTreeNode *root =
        TGeneDuplicationThread::ChangeRootSimple(nodes[8].get(), nodes[0].get());
    EXPECT_EQ(root, nodes[8].get());
    EXPECT_EQ(root->Des1, nodes[0].get());
    TSimpleTreeNode *rest = root->Des2;
    EXPECT_EQ(rest, nodes[5].get());
    EXPECT_EQ(rest->Des1, nodes[1].get());
    EXPECT_EQ(rest->Des2, nodes[6].get());
    EXPECT_EQ(nodes[6]->Des1, nodes[2].get());
    EXPECT_EQ(nodes[6]->Des2, nodes[7].get());
    for (const auto &node : nodes)
        if (node.get() != root) {
            // Links must agree in both directions for all nodes below the root, including those
            // the re-rooting did not touch.
            ASSERT_NE(node->Ancestor, nullptr);
            EXPECT_TRUE(node->Ancestor->Des1 == node.get() || node->Ancestor->Des2 == node.get());
        }
}
