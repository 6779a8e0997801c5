/*
 * Drives the gene duplication wizard from loading a tree to the finished search, then compares the
 * marked clades, the current step and the messages with what is expected. A TWizardRun holds one
 * wizard, and its Ports stand in for the windows: Files answers the open dialogs in order, Map the
 * species mapping and RootedNewick the rooting window. The steps go in a fixed order: gene tree,
 * species names, species tree or skip, rooting or skip when the gene tree is unrooted, then
 * launch. The search runs on a thread, so Results may be read after that thread has ended.
 */
#include "treewindows/genedup/GeneDuplicationsWizard.h"

#include "GeneDupTestSupport.h"
#include "RecordingMessageSink.h"
#include "ReferenceTable.h"
#include "treesearch/GeneDuplicationThread.h"

#include <gtest/gtest.h>

// Without a species tree, the marks come from the species found below a node. Column 2 of a row
// lists the species of g0, g1 and so on, column 3 the joins that build the tree, and column 4 the
// nodes expected to be duplications.
TEST(GeneDupWizard, SpeciesOverlapThroughTheWizardAgreesWithEte3)
{
    QTemporaryDir dir;
    int trees = 0;
    for (const QStringList &row :
         ReadReferenceTable(QStringLiteral("treesearch/gene_duplications.tsv"), 5)) {
        const QStringList species = row[2].split(QLatin1Char(','));
        const int n = int(species.size());
        // A join is two node numbers split by a space. Numbers 0 to n-1 are the genes, and join k
        // makes node n+k, so a tree of n genes has 2n-1 nodes.
        std::vector<std::pair<int, int>> pairs;
        for (const QString &pair : row[3].split(QLatin1Char(',')))
            pairs.push_back({pair.section(QLatin1Char(' '), 0, 0).toInt(),
                             pair.section(QLatin1Char(' '), 1, 1).toInt()});
        // The clades below the nodes ete3 marks.
        std::vector<QStringList> below(size_t(2 * n - 1));
        for (int i = 0; i < n; ++i)
            below[size_t(i)] = {QStringLiteral("g%1").arg(i)};
        for (int k = 0; k < n - 1; ++k) {
            // The children must already be filled in, so a join may refer to genes and earlier
            // joins. With n = 3 and the joins "0 1,3 2", node 3 becomes {g0, g1} and node 4
            // becomes {g0, g1, g2}.
            below[size_t(n + k)] =
                below[size_t(pairs[size_t(k)].first)] + below[size_t(pairs[size_t(k)].second)];
            // Clades are compared as lists of names, so their order must not depend on the order
            // of joining. The sort is by text, which puts g10 before g2.
            below[size_t(n + k)].sort();
        }
        TClades expected;
        // An empty column means that the tree has no duplications. It is tested first because
        // splitting an empty string still gives one empty item, which would read as node 0.
        if (!row[4].isEmpty())
            for (const QString &v : row[4].split(QLatin1Char(',')))
                expected.insert(below[size_t(v.toInt())]);

        // A new wizard for each row keeps results and messages of one tree from counting for the
        // next.
        TWizardRun run;
        run.Ports.Files = {WriteTree(dir, QStringLiteral("gene%1.nwk").arg(row[0]),
                                     NewickOf(pairs, GeneNames(n)))};
        run.Ports.Map = MapOf(species);
        // A failed ASSERT ends the whole test here, while the EXPECT on the clades below lets the
        // remaining trees run.
        ASSERT_TRUE(run.Wizard.LoadGeneTree()) << run.Ports.Messages.join("\n").toStdString();
        EXPECT_TRUE(run.Wizard.GeneTreeRooted());
        ASSERT_TRUE(run.Wizard.MapSpeciesNames());
        run.Wizard.SkipSpeciesTree();
        EXPECT_EQ(run.Wizard.Step(), gdsLaunch) << "a rooted gene tree needs no root step";
        ASSERT_TRUE(run.Launch()) << run.Ports.Messages.join("\n").toStdString();
        ASSERT_EQ(run.Results.size(), 1u) << "tree " << row[0].toStdString();
        EXPECT_EQ(MarkedClades(*run.Results[0], 0).Duplications, expected)
            << "tree " << row[0].toStdString();
        ++trees;
    }
    // Guards against a short or empty table, with which the loop would pass without checking
    // anything.
    EXPECT_EQ(trees, 40);
}

// With a species tree, a gene node maps to the smallest species clade that holds its species, and
// it is a duplication when a child maps to the same clade. In the third case g0 and g2 are of a
// and c, so their join already maps to the species root. The gene root maps there too and is the
// duplication, while the join below it stays a speciation. The capital A in the first case checks
// that species match regardless of case.
TEST(GeneDupWizard, ReconciliationFixturesThroughTheWizard)
{
    QTemporaryDir dir;
    const QString speciesTree = WriteTree(dir, "species.nwk", "((a,b),c);");
    const struct
    {
        const char *Name;
        const char *Genes;
        QStringList Species;
        TClades Duplications, Speciations;
    } cases[] = {
        {"matching trees",
         "((g0,g1),g2);",
         {"A", "b", "c"},
         {},
         {{"g0", "g1"}, {"g0", "g1", "g2"}}},
        {"two genes of one species",
         "((g0,g1),g2);",
         {"a", "a", "b"},
         {{"g0", "g1"}},
         {{"g0", "g1", "g2"}}},
        {"species out of order",
         "((g0,g2),g1);",
         {"a", "b", "c"},
         {{"g0", "g1", "g2"}},
         {{"g0", "g2"}}},
    };
    for (const auto &c : cases) {
        TWizardRun run;
        // The order matters: the first load takes the gene tree and the second the species tree.
        run.Ports.Files = {WriteTree(dir, "gene.nwk", c.Genes), speciesTree};
        run.Ports.Map = MapOf(c.Species);
        ASSERT_TRUE(run.Wizard.LoadGeneTree()) << c.Name;
        EXPECT_EQ(run.Wizard.Step(), gdsMapSpeciesNames);
        ASSERT_TRUE(run.Wizard.MapSpeciesNames()) << c.Name;
        EXPECT_EQ(run.Wizard.Step(), gdsLoadSpeciesTree);
        ASSERT_TRUE(run.Wizard.LoadSpeciesTree())
            << c.Name << run.Ports.Messages.join("\n").toStdString();
        EXPECT_TRUE(run.Wizard.UsedSpeciesTree());
        EXPECT_EQ(run.Wizard.Step(), gdsLaunch) << c.Name << ": both trees carry their roots";
        ASSERT_TRUE(run.Launch()) << c.Name;
        ASSERT_EQ(run.Results.size(), 1u) << c.Name << run.Ports.Messages.join("\n").toStdString();
        const TMarked marked = MarkedClades(*run.Results[0], 0);
        EXPECT_EQ(marked.Duplications, c.Duplications) << c.Name;
        EXPECT_EQ(marked.Speciations, c.Speciations) << c.Name;
        // A run that succeeds must also be silent, so a warning shown along the way fails the
        // case.
        EXPECT_TRUE(run.Ports.Messages.isEmpty()) << c.Name;
    }
}

TEST(GeneDupWizard, UnrootedGeneTreesAndTheRootingWindow)
{
    QTemporaryDir dir;
    // Unrooted (((a,b),c),(d,e)) of five species: both best rootings come back.
    {
        TWizardRun run;
        // Three branches at the top make the tree unrooted, whereas the two-way top of the trees
        // above counts as a root.
        run.Ports.Files = {WriteTree(dir, "u.nwk", "((g0,g1),g2,(g3,g4));")};
        run.Ports.Map = MapOf({"a", "b", "c", "d", "e"});
        ASSERT_TRUE(run.Wizard.LoadGeneTree());
        EXPECT_FALSE(run.Wizard.GeneTreeRooted());
        ASSERT_TRUE(run.Wizard.MapSpeciesNames());
        run.Wizard.SkipSpeciesTree();
        EXPECT_EQ(run.Wizard.Step(), gdsRootGeneTree);
        // A cancelled rooting window keeps the step and the tree.
        EXPECT_FALSE(run.Wizard.RootTree(true));
        EXPECT_EQ(run.Wizard.Step(), gdsRootGeneTree);
        // The rooting window was given the mapped species even though it was then cancelled.
        // RootedNewick is still unset at this point, which is what the ports treat as a cancel.
        EXPECT_EQ(run.Ports.RootingSpecies, (QStringList{"a", "b", "c", "d", "e"}));
        // Skipping leaves the tree unrooted, and the search then picks the root itself, which is
        // why more than one tree can come back.
        run.Wizard.SkipRootGeneTree();
        EXPECT_EQ(run.Wizard.Step(), gdsLaunch);
        ASSERT_TRUE(run.Launch());
        ASSERT_EQ(run.Results.size(), 1u);
        ASSERT_EQ(run.Results[0]->NoOfTrees(), 2);
        EXPECT_TRUE(MarkedClades(*run.Results[0], 0).Duplications.empty());
        EXPECT_TRUE(MarkedClades(*run.Results[0], 1).Duplications.empty());
    }
    // Rooted by the user on the branch to g0, in a new taxon order: the
    // species follow the names, and a species tree is checked afterwards.
    {
        TWizardRun run;
        run.Ports.Files = {WriteTree(dir, "u.nwk", "((g0,g1),g2,(g3,g4));"),
                           WriteTree(dir, "s.nwk", "(a,(b,(c,d)));")};
        // Two genes share species b, so one duplication is certain to appear once the root is
        // fixed.
        run.Ports.Map = MapOf({"a", "b", "b", "c", "d"});
        ASSERT_TRUE(run.Wizard.LoadGeneTree());
        ASSERT_TRUE(run.Wizard.MapSpeciesNames());
        ASSERT_TRUE(run.Wizard.LoadSpeciesTree());
        // Loading a species tree does not replace the rooting step, because the gene tree still
        // has no root.
        EXPECT_EQ(run.Wizard.Step(), gdsRootGeneTree);
        run.Ports.RootedNewick = "(g0,(g1,(g2,(g3,g4))));";
        ASSERT_TRUE(run.Wizard.RootTree(true)) << run.Ports.Messages.join("\n").toStdString();
        EXPECT_EQ(run.Wizard.Step(), gdsLaunch);
        ASSERT_TRUE(run.Launch());
        ASSERT_EQ(run.Results.size(), 1u) << run.Ports.Messages.join("\n").toStdString();
        ASSERT_EQ(run.Results[0]->NoOfTrees(), 1);
        // g1 and g2 are both of species b: their join maps to b's parent
        // clade below the root, the node above them to the root.
        const TMarked marked = MarkedClades(*run.Results[0], 0);
        EXPECT_EQ(marked.Duplications, (TClades{{"g1", "g2", "g3", "g4"}}));
        // The speciations are {g3, g4}, which maps to (c,d), {g2, g3, g4}, which maps to
        // (b,(c,d)), and the root. The node that adds g1 maps to (b,(c,d)) again and is the one
        // duplication.
        EXPECT_EQ(marked.Speciations.size(), 3u);
    }
}

TEST(GeneDupWizard, BadInputGetsAClearMessageAndNoResult)
{
    QTemporaryDir dir;
    const QString gene = WriteTree(dir, "gene.nwk", "((g0,g1),g2);");
    {
        // A cancelled open dialog, a missing file and text that is no tree keep the step.
        TWizardRun run;
        // The empty name plays the cancelled dialog. The three entries are used up one per load,
        // in this order.
        run.Ports.Files = {QString(), dir.filePath("missing.nwk"),
                           WriteTree(dir, "bad.nwk", "((g0,g1;")};
        for (int i = 0; i < 3; ++i) {
            EXPECT_FALSE(run.Wizard.LoadGeneTree());
            EXPECT_EQ(run.Wizard.Step(), gdsLoadGeneTree);
        }
        // Three loads fail but two messages appear, since a cancel is no error and stays silent.
        ASSERT_EQ(run.Ports.Messages.size(), 2);
        EXPECT_EQ(run.Ports.Messages[0],
                  "Oh no! An error has occurred: The specified gene tree file does not exist");
        EXPECT_TRUE(run.Ports.Messages[1].startsWith("Oh no! An error has occurred: "));
    }
    {
        // Gene names without a species.
        TWizardRun run;
        run.Ports.Files = {gene};
        // A species of spaces counts as missing, so g1 blocks the step although g0 and g2 are
        // mapped.
        run.Ports.Map = QStringList{"g0=a", "g1=  ", "g2=b"};
        ASSERT_TRUE(run.Wizard.LoadGeneTree());
        EXPECT_FALSE(run.Wizard.MapSpeciesNames());
        EXPECT_EQ(run.Wizard.Step(), gdsMapSpeciesNames);
        EXPECT_EQ(run.Ports.Messages,
                  (QStringList{"Oh no! An error has occurred: All taxa require a species name"}));
        // Launching is refused while an earlier step is still open, so no result can come from a
        // half-filled wizard.
        EXPECT_FALSE(run.Wizard.LaunchSearch());
        EXPECT_TRUE(run.Results.empty());
        // A cancelled mapping window changes nothing.
        run.Ports.Map.reset();
        EXPECT_FALSE(run.Wizard.MapSpeciesNames());
        EXPECT_EQ(run.Wizard.Step(), gdsMapSpeciesNames);
    }
    {
        // A species tree that does not cover the genes names the first species missing, in sorted
        // order.
        TWizardRun run;
        run.Ports.Files = {gene, WriteTree(dir, "s.nwk", "((a,x),c);")};
        // The order ignores case: alpha, beta, Zeta. The first tree has none of them, so alpha is
        // named, where a case-sensitive sort would give Zeta. The second tree has alpha and beta,
        // which leaves Zeta.
        run.Ports.Map = MapOf({"Zeta", "beta", "alpha"});
        ASSERT_TRUE(run.Wizard.LoadGeneTree());
        ASSERT_TRUE(run.Wizard.MapSpeciesNames());
        run.Ports.Files.push_back(WriteTree(dir, "s2.nwk", "((alpha,beta),gamma);"));
        EXPECT_FALSE(run.Wizard.LoadSpeciesTree());
        EXPECT_FALSE(run.Wizard.LoadSpeciesTree());
        EXPECT_EQ(run.Wizard.Step(), gdsLoadSpeciesTree);
        EXPECT_FALSE(run.Wizard.UsedSpeciesTree());
        EXPECT_EQ(run.Ports.Messages, (QStringList{"Failed to validate the provided species tree: "
                                                   "A species from the gene tree is not found "
                                                   "in the species tree: alpha",
                                                   "Failed to validate the provided species tree: "
                                                   "A species from the gene tree is not found "
                                                   "in the species tree: Zeta"}));
    }
    {
        // A stop during the search shows no result and no message.
        const int n = 400;
        QStringList species;
        for (int i = 0; i < n; ++i)
            species << QStringLiteral("sp%1").arg(i % 7);
        // A caterpillar with a basal trifurcation: an unrooted tree, so every rooting is tried.
        QString newick = QStringLiteral("g0");
        // Each pass wraps the tree so far and adds one gene; the last two genes join at the top.
        // For n = 5 this gives (((g0,g1),g2),g3,g4). With 400 genes there are 2n-3 = 797 branches
        // to root on, which makes the search long enough to be stopped.
        for (int i = 1; i < n - 2; ++i)
            newick = QStringLiteral("(%1,g%2)").arg(newick).arg(i);
        newick = QStringLiteral("(%1,g%2,g%3);").arg(newick).arg(n - 2).arg(n - 1);
        TWizardRun run;
        run.Ports.Files = {WriteTree(dir, "big.nwk", newick)};
        run.Ports.Map = MapOf(species);
        ASSERT_TRUE(run.Wizard.LoadGeneTree()) << run.Ports.Messages.join("\n").toStdString();
        ASSERT_FALSE(run.Wizard.GeneTreeRooted());
        ASSERT_TRUE(run.Wizard.MapSpeciesNames());
        run.Wizard.SkipSpeciesTree();
        run.Wizard.SkipRootGeneTree();
        // The sink collects messages while it is in scope, so it has to exist before the search
        // starts.
        RecordingMessageSink sink;
        // The search is started directly, without the Launch helper, so that the thread can be
        // told to stop while it runs.
        ASSERT_TRUE(run.Wizard.LaunchSearch());
        ASSERT_NE(run.Wizard.LaunchedThread(), nullptr);
        run.Wizard.LaunchedThread()->RequestTermination();
        // Without this wait the result list could be empty just because the thread had not
        // finished yet.
        ASSERT_TRUE(WaitForRuns());
        EXPECT_TRUE(run.Results.empty());
        EXPECT_TRUE(sink.shown.isEmpty()) << sink.shown.join("\n").toStdString();
    }
}

TEST(GeneDupWizard, OpenedFromAnExplorer)
{
    // Builds the record an explorer would hand over: the analysis info owns the tree list, and the
    // wizard takes over the info. EXPECT is used inside because a failing ASSERT returns no value,
    // which a lambda with a result does not allow.
    auto recordOf = [](const QString &ANewick, const QStringList &ASpecies) {
        auto info = std::make_unique<TAnalysisInfo>();
        auto list = std::make_unique<TTreeList>();
        EXPECT_TRUE(list->ImportFromNewick(ANewick, nullptr, false));
        // An empty list leaves the names unset, which gives a tree that has never had species.
        if (!ASpecies.isEmpty())
            list->SetSpeciesNames(ASpecies);
        info->SetMyOriTreeList(std::move(list));
        return info;
    };
    {
        TWizardRun run;
        run.Wizard.SetAnalysisInfo(recordOf("((g0,g1),g2);", {"a", "a", "b"}));
        EXPECT_EQ(run.Wizard.Step(), gdsLoadSpeciesTree) << "every taxon has a species";
        EXPECT_EQ(run.Wizard.SpeciesMap(), (QStringList{"g0=a", "g1=a", "g2=b"}));
        EXPECT_FALSE(run.Wizard.GeneTreeFromFile());
        run.Wizard.SkipSpeciesTree();
        EXPECT_EQ(run.Wizard.Step(), gdsLaunch);
        ASSERT_TRUE(run.Launch());
        ASSERT_EQ(run.Results.size(), 1u);
        EXPECT_EQ(MarkedClades(*run.Results[0], 0).Duplications, (TClades{{"g0", "g1"}}));
    }
    {
        TWizardRun run;
        // One blank among three species is enough to bring the mapping step back, and so is a tree
        // with no species at all.
        run.Wizard.SetAnalysisInfo(recordOf("((g0,g1),g2);", {"a", "", "b"}));
        EXPECT_EQ(run.Wizard.Step(), gdsMapSpeciesNames);
        TWizardRun none;
        none.Wizard.SetAnalysisInfo(recordOf("((g0,g1),g2);", {}));
        EXPECT_EQ(none.Wizard.Step(), gdsMapSpeciesNames);
    }
}
