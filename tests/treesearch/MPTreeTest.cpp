// The heuristic parsimony engine: its site classification, the lengths of
// fixed trees against phangorn and PHYLIP dnapars, its searches against the
// exact optimum (phangorn bab, every tree, dnapenny) and phangorn pratchet,
// and its handling of the edge cases.
#include "treesearch/MPTree.h"
#include "ParsimonyTestData.h"
#include "ReferenceTable.h"
#include "datamodel/PartitionList.h"
#include "datamodel/TreeData.h"
#include "datamodel/TreeList.h"
#include "foundation/ErrorMessages.h"
#include "foundation/VexaRandom.h"
#include "treesearch/MPSitePatterns.h"
#include "treesearch/MPTreeSearch.h"

#include <gtest/gtest.h>

#include <set>

namespace {

int StatesOf(const QString &ACase)
{
    return IsProteinFixture(ACase) ? 20 : 4;
}

std::vector<std::vector<std::uint32_t>> LetterCodes(const QStringList &ASeqs, int AStates)
{
    return TMPSitePatterns::CodesOfStrings(ASeqs, AStates > 8 ? TMPCoding::AminoAcidLetters
                                                              : TMPCoding::NucleotideLetters);
}

// Total length of a tree as the engine computes it for MP branch lengths.
int EngineLength(TMPTree &AEngine, const TTreeData &ATree)
{
    TTreeData copy(ATree.NoOfOTUs(), false, false, false);
    copy.Assign(ATree);
    AEngine.ComputeMPBLen(copy);
    return int(copy.Value) + AEngine.UninformativeLength();
}

} // namespace

TEST(MPTree, SiteClassification)
{
    // Columns: AACCT informative; ACGTA all-different but one pair (A twice):
    // uninformative, 3 steps; ACGT? every usable taxon different: 3 steps;
    // AAAAA constant; A?-NA constant among usable taxa; AACCR informative.
    const QStringList seqs{QStringLiteral("AAAAAA"), QStringLiteral("ACCA?A"),
                           QStringLiteral("CGGA-C"), QStringLiteral("CTTANC"),
                           QStringLiteral("TA?AAR")};
    TMPTree engine(seqs, 4);
    EXPECT_EQ(engine.NoOfSites(), 6);
    EXPECT_EQ(engine.NoOfInfoSites(), 2);
    EXPECT_EQ(engine.InfoSites(), (std::vector<bool>{true, false, false, false, false, true}));
    EXPECT_EQ(engine.UninformativeLength(), 3 + 3);
    // Singletons at every variable site: T (taxon 4) at site 0; C, G, T at
    // site 1 (taxa 1, 2, 3); A, C, G, T at site 2 (taxa 0..3; ? is not usable).
    const TMPSitePatterns &p = engine.Patterns();
    EXPECT_EQ(p.AutapoCount(0), 1);
    EXPECT_EQ(p.AutapoCount(1), 2);
    EXPECT_EQ(p.AutapoCount(2), 2);
    EXPECT_EQ(p.AutapoCount(3), 2);
    EXPECT_EQ(p.AutapoCount(4), 1);
    // The same letters in lower case, U for T: the same classes.
    QStringList lower;
    for (const QString &seq : seqs)
        lower << seq.toLower().replace(QLatin1Char('t'), QLatin1Char('u'));
    TMPTree fromLower(lower, 4);
    EXPECT_EQ(fromLower.InfoSites(), engine.InfoSites());
    EXPECT_EQ(fromLower.UninformativeLength(), engine.UninformativeLength());
    for (int site = 0; site < 5; ++site)
        EXPECT_EQ(fromLower.Patterns().AutapoCount(site), p.AutapoCount(site)) << site;
}

TEST(MPTree, FixedTreeLengthsMatchPhangornAndDnapars)
{
    for (const QStringList &row : ReadReferenceTable(QStringLiteral("parsimony/lengths.tsv"), 8)) {
        const QString name = row[0];
        SCOPED_TRACE(row.join(QLatin1Char(' ')).toStdString());
        const QStringList seqs = ParsimonyFixture(name);
        const auto tree = ParsimonyFixtureTree(name, row[1].toInt());
        ASSERT_TRUE(tree);
        TMPTree letters(seqs, StatesOf(name));
        EXPECT_EQ(EngineLength(letters, *tree), row[2].toInt());
        if (row[7] != QStringLiteral("-")) {
            EXPECT_EQ(row[7].toInt(), row[2].toInt());
        }
        // The prepared rows of the data set give the same length.
        TMPTree encoded(EncodedRows(seqs, !IsProteinFixture(name)), int(seqs.first().size()),
                        IsProteinFixture(name) ? 32 : 8);
        EXPECT_EQ(EngineLength(encoded, *tree), row[2].toInt());
        EXPECT_EQ(ReferenceFitchLength(*tree, LetterCodes(seqs, StatesOf(name))), row[2].toInt());
    }
}

TEST(MPTree, SearchReachesTheExactOptimumAndIsNeverLongerThanPratchet)
{
    for (const QStringList &row : ReadReferenceTable(QStringLiteral("parsimony/optimum.tsv"), 3)) {
        const QString name = row[0];
        SCOPED_TRACE(row.join(QLatin1Char(' ')).toStdString());
        const QStringList seqs = ParsimonyFixture(name);
        const auto codes = LetterCodes(seqs, StatesOf(name));
        for (const bool tbr : {false, true}) {
            TMPTree engine(seqs, StatesOf(name));
            TRan1Generator random(11);
            engine.SetRandomGenerator(&random);
            engine.IsTBR = tbr;
            engine.IsRandomAddition = true;
            engine.SetRandomAddReps(10);
            engine.SetMaxNoOfTrees(20);
            EXPECT_TRUE(engine.SearchMP());
            const int best = row[2].toInt();
            if (row[1] == QStringLiteral("pratchet")) {
                EXPECT_LE(engine.TreeLength(), best) << "TBR " << tbr;
            } else {
                EXPECT_EQ(engine.TreeLength(), best) << "TBR " << tbr;
            }
            // Every kept tree is a distinct topology of exactly that length.
            TTreeList trees;
            engine.GetTrees(trees);
            ASSERT_EQ(trees.NoOfTrees(), engine.NoOfTrees());
            TPartitionList distinct(int(seqs.size()), 1000);
            for (int i = 0; i < trees.NoOfTrees(); ++i) {
                EXPECT_EQ(ReferenceFitchLength(*trees[i], codes), engine.TreeLength());
                EXPECT_DOUBLE_EQ(trees[i]->Value, engine.TreeLength());
                EXPECT_TRUE(distinct.AddTreeData(*trees[i], true));
            }
        }
    }
}

TEST(MPTree, SystematicAdditionAndDefaultsGiveAValidShortTree)
{
    const QStringList seqs = ParsimonyFixture(QStringLiteral("dna40"));
    TMPTree engine(seqs, 4);
    EXPECT_EQ(engine.SearchLevel, 3);
    EXPECT_FALSE(engine.IsTBR);
    EXPECT_EQ(engine.StatusText, QStringLiteral("Searching MP tree"));
    std::vector<int> percents;
    engine.OnProgress = [&](int APercent, const QString &AStatus) {
        EXPECT_EQ(AStatus, QStringLiteral("Searching MP tree"));
        percents.push_back(APercent);
        return false;
    };
    EXPECT_TRUE(engine.SearchMP());
    ASSERT_EQ(engine.NoOfTrees(), 1);
    ASSERT_FALSE(percents.empty());
    EXPECT_EQ(percents.front(), 10);
    for (int p : percents) {
        EXPECT_GE(p, 10);
        EXPECT_LE(p, 100);
    }
    TTreeData tree(40, false, false, false);
    engine.GetTreeData(tree, 0);
    EXPECT_EQ(ReferenceFitchLength(tree, LetterCodes(seqs, 4)), engine.TreeLength());
    // Its length beats the starting tree's and is within a few percent of pratchet's.
    EXPECT_LT(engine.TreeLength(), int(engine.InitialTrees().Items(0)->Value));
    EXPECT_LE(engine.TreeLength(), 2807 * 103 / 100);
}

TEST(MPTree, OptionsAndStartingTrees)
{
    const QStringList seqs{QStringLiteral("AACCA"), QStringLiteral("AACCT"),
                           QStringLiteral("CCAAG"), QStringLiteral("CCAAT")};
    TMPTree engine(seqs, 4);
    engine.SetMaxNoOfTrees(0);
    engine.SetRandomAddReps(0);
    EXPECT_EQ(engine.MaxNoOfTrees(), 1);
    EXPECT_EQ(engine.RandomAddReps(), 1);
    // Four taxa have 6 pairs of addition orders: more starting trees are not built.
    engine.SetRandomAddReps(50);
    engine.SetMaxNoOfTrees(5);
    EXPECT_TRUE(engine.SearchMP());
    EXPECT_EQ(engine.RandomAddReps(), 6);
    EXPECT_GE(engine.InitialTrees().NoOfTrees(), 1);
    EXPECT_LE(engine.InitialTrees().NoOfTrees(), 3);
    // ((0,1),(2,3)) needs a step at each of the four informative columns
    // and two at the last one.
    EXPECT_EQ(engine.TreeLength(), 6);
    EXPECT_EQ(engine.NoOfTrees(), 1);
    // With one kept tree the first of the best length stays.
    TMPTree one(ParsimonyFixture(QStringLiteral("dna8")), 4);
    one.SetRandomAddReps(28);
    EXPECT_TRUE(one.SearchMP());
    EXPECT_EQ(one.NoOfTrees(), 1);
}

TEST(MPTree, ThreeTaxaAndSitesWithoutInformation)
{
    TMPTree three(
        QStringList{QStringLiteral("ACGT"), QStringLiteral("ACGA"), QStringLiteral("TCGA")}, 4);
    EXPECT_TRUE(three.SearchMP());
    EXPECT_EQ(three.NoOfTrees(), 1);
    EXPECT_EQ(three.NoOfInfoSites(), 0);
    EXPECT_EQ(three.TreeLength(), 2);
    // No informative site and all-missing columns: every tree is equally short.
    const QStringList flat{QStringLiteral("A?CA-"), QStringLiteral("A?CC-"),
                           QStringLiteral("A?CG-"), QStringLiteral("A?CT-"),
                           QStringLiteral("A?CA-")};
    TMPTree engine(flat, 4);
    EXPECT_EQ(engine.NoOfInfoSites(), 0);
    engine.SetMaxNoOfTrees(100);
    engine.SetRandomAddReps(10);
    EXPECT_TRUE(engine.SearchMP());
    EXPECT_EQ(engine.TreeLength(), 3);
    EXPECT_GE(engine.NoOfTrees(), 1);
    TTreeData tree(5, true, false, false);
    engine.GetTreeData(tree, 0);
    EXPECT_DOUBLE_EQ(tree.Value, 0.0);
}

TEST(MPTree, BadInputIsRefused)
{
    const auto message = [](auto &&AMake) {
        try {
            AMake();
        } catch (const EVexaError &e) {
            return e.message();
        }
        return QString();
    };
    EXPECT_EQ(message([] {
                  TMPTree({QStringLiteral("ACGT"), QStringLiteral("ACGA")}, 4);
              }),
              QStringLiteral("A maximum parsimony tree needs at least three sequences."));
    EXPECT_FALSE(
        message([] {
            TMPTree({QStringLiteral("ACGT"), QStringLiteral("ACG"), QStringLiteral("ACGA")}, 4);
        }).isEmpty());
    EXPECT_FALSE(message([] {
                     std::vector<QByteArray> rows(3, QByteArray("\x01\x02", 2));
                     TMPTree(rows, 3, 8);
                 }).isEmpty());
}

TEST(MPTree, StopKeepsTheTreesFoundSoFar)
{
    TMPTree engine(ParsimonyFixture(QStringLiteral("dna40")), 4);
    int calls = 0;
    engine.OnProgress = [&](int, const QString &) { return ++calls > 30; };
    EXPECT_FALSE(engine.SearchMP());
    EXPECT_EQ(engine.NoOfTrees(), 1);
    const int stoppedAt = calls;
    EXPECT_LE(stoppedAt, 31);
    // A second search starts afresh.
    engine.OnProgress = {};
    EXPECT_TRUE(engine.SearchMP());
    EXPECT_EQ(engine.NoOfTrees(), 1);
    // The search under the engine raises the stop and keeps its best tree.
    TMPTreeSearch search(engine.Patterns());
    TPartitionList kept(40, 1);
    TTreeList initial;
    calls = 0;
    const TMPProgress stopLater = [&](int, const QString &) { return ++calls > 30; };
    EXPECT_THROW(search.Search(TMPSearchOptions(), stopLater, nullptr, kept, initial),
                 EVexaStopped);
    EXPECT_EQ(kept.NoOfTrees(), 1);
    EXPECT_EQ(initial.NoOfTrees(), 1);
}

TEST(MPTree, WeightsCountSitesAndZeroRemovesThem)
{
    const QStringList seqs = ParsimonyFixture(QStringLiteral("dna12"));
    const auto codes = LetterCodes(seqs, 4);
    const int sites = int(seqs.first().size());
    TRan1Generator random(5);
    std::vector<int> weights(size_t(sites) + 1, 0);
    random.BootstrapResampleCounts(weights, sites);
    weights.insert(weights.begin(), 0); // weights[s] is site s counting from 1
    TMPTree engine(seqs, 4);
    engine.SetWeights(weights);
    int weighted = 0;
    std::vector<int> perSite(size_t(sites), 0);
    for (int s = 0; s < sites; ++s)
        if (engine.InfoSites()[size_t(s)]) {
            weighted += weights[size_t(s) + 1];
            perSite[size_t(s)] = weights[size_t(s) + 1];
        }
    EXPECT_EQ(engine.WeightedInfoSites(), weighted);
    EXPECT_TRUE(engine.SearchMP());
    TTreeData tree(12, false, false, false);
    engine.GetTreeData(tree, 0);
    EXPECT_EQ(ReferenceFitchLength(tree, codes, perSite) + engine.UninformativeLength(),
              engine.TreeLength());
}

TEST(MPTree, ParsimonyBranchLengths)
{
    // Taxa 0, 1 share A and 2, 3 share C at two sites; taxon 3 alone has T
    // at the last site. The tree ((0,1),(2,3)) rooted at taxon 0's side.
    const QStringList seqs{QStringLiteral("AAA"), QStringLiteral("AAA"), QStringLiteral("CCA"),
                           QStringLiteral("CCT")};
    TMPTree engine(seqs, 4);
    const auto tree = TreeOfNewick(QStringLiteral("(T0,(T1,(T2,T3)));"), 4);
    ASSERT_TRUE(tree);
    engine.ComputeMPBLen(*tree);
    EXPECT_TRUE(tree->isBLen());
    EXPECT_DOUBLE_EQ(tree->Value, 2.0);
    // The two changes fall on the branch above the (2,3) node; taxon 3 has
    // its singleton; every length is per site of the alignment.
    const int root = tree->RootIndex();
    const TNodeInfo top = tree->NodeArray(root);
    EXPECT_DOUBLE_EQ(tree->BLen(top.des2), 0.0);
    double total = 0.0;
    for (int v = 0; v < 6; ++v)
        total += tree->BLen(v);
    EXPECT_DOUBLE_EQ(total, 3.0 / 3.0);
    EXPECT_DOUBLE_EQ(tree->BLen(3), 1.0 / 3.0);
    // A tree of another size is left alone.
    TTreeData other(5, false, false, false);
    engine.ComputeMPBLen(other);
    EXPECT_FALSE(other.isBLen());
}

TEST(MPTree, EveryMoveKindAndLevelKeepsExactLengths)
{
    // Each applied move is checked against a full pass inside the search;
    // here the kept trees are also rescored by the plain version.
    struct TCase
    {
        const char *Name;
        bool TBR;
        int Level;
        bool Random;
    };
    const TCase cases[] = {
        {"dna12", false, 1, false}, {"dna12", true, 1, true}, {"dna12", false, 2, true},
        {"dna12", true, 5, false},  {"prot9", true, 2, true}, {"prot30", false, 4, true},
        {"prot30", true, 3, false}, {"amb10", true, 3, true}, {"dna40", true, 6, true}};
    for (const TCase &c : cases) {
        SCOPED_TRACE(std::string(c.Name) + (c.TBR ? " TBR " : " SPR ") + std::to_string(c.Level));
        const QStringList seqs = ParsimonyFixture(QString::fromLatin1(c.Name));
        const int states = StatesOf(QString::fromLatin1(c.Name));
        TMPTree engine(seqs, states);
        TRan1Generator random(3);
        engine.SetRandomGenerator(&random);
        engine.IsTBR = c.TBR;
        engine.SearchLevel = c.Level;
        engine.IsRandomAddition = c.Random;
        engine.SetRandomAddReps(3);
        engine.SetMaxNoOfTrees(5);
        EXPECT_TRUE(engine.SearchMP());
        TTreeList trees;
        engine.GetTrees(trees);
        for (int i = 0; i < trees.NoOfTrees(); ++i)
            EXPECT_EQ(ReferenceFitchLength(*trees[i], LetterCodes(seqs, states)),
                      engine.TreeLength());
        for (int i = 0; i < engine.InitialTrees().NoOfTrees(); ++i)
            EXPECT_LE(engine.TreeLength(), int(engine.InitialTrees().Items(i)->Value));
    }
}
