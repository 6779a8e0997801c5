#include "MLTreeTestSupport.h"

#include "LikelihoodTestSupport.h"
#include "StubModels.h"

#include "foundation/ErrorMessages.h"
#include "likelihood/MLLikelihoodKernels.h"
#include "likelihood/MLTreeSearchOnNodeThread.h"
#include "likelihood/MatrixRoutines.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

struct TFixedCase
{
    QString Model;
    bool Gamma = false;
    bool Invar = false;
    std::vector<double> Freq, Rates;
    double Alpha = 0.0, PInv = 0.0, Phangorn = 0.0, IqTree = 0.0;
    std::vector<double> CategoryRates;
};

std::vector<TFixedCase> FixedCases()
{
    std::vector<TFixedCase> cases;
    for (const QStringList &row :
         ReadReferenceTable(QStringLiteral("likelihood/ml_fixed_lnl.tsv"), 10)) {
        TFixedCase c;
        c.Model = row[0];
        c.Gamma = row[1] == QLatin1String("1");
        c.Invar = row[2] == QLatin1String("1");
        c.Freq = ReferenceNumbers(row[3]);
        c.Rates = ReferenceNumbers(row[4]);
        c.Alpha = row[5].toDouble();
        c.PInv = row[6].toDouble();
        c.CategoryRates = ReferenceNumbers(row[9]);
        c.Phangorn = row[7].toDouble();
        c.IqTree = row[8].toDouble();
        cases.push_back(c);
    }
    return cases;
}

// A small tree of ANames from Newick text over a fresh stub model.
struct TSmallTree
{
    TSmallTree(const QStringList &ASeqs, const QString &ANewick, int ARates = 1,
               bool AInvar = false)
        : Model(4, 0.0, AInvar, ARates)
    {
        QStringList names;
        for (int i = 0; i < ASeqs.size(); ++i)
            names << QStringLiteral("t%1").arg(i);
        Model.SetParamsFromSeqs(ASeqs);
        Data = ReadTestNewick(ANewick, names);
        Tree = std::make_unique<TMLTree>(ASeqs, *Data, Model);
    }
    TEqualRatesStubModel Model;
    std::unique_ptr<TTreeData> Data;
    std::unique_ptr<TMLTree> Tree;
};

} // namespace

TEST(MLTreePeerTest, FixedTreeLogLikelihoodsMatchPhangornAndIqTree)
{
    const TTestAlignment alignment = ReadTestFasta(QStringLiteral("likelihood/ml_alignment.fasta"));
    const auto data = ReadTestNewickFile(QStringLiteral("likelihood/ml_tree.nwk"), alignment.Names);
    ASSERT_TRUE(data);
    const std::vector<TFixedCase> cases = FixedCases();
    ASSERT_EQ(cases.size(), 24u);
    for (const TFixedCase &c : cases) {
        SCOPED_TRACE(
            QStringLiteral("%1 G%2 I%3").arg(c.Model).arg(c.Gamma).arg(c.Invar).toStdString());
        auto model = MakeTestModel(c.Model, c.Gamma, c.Invar, alignment.Seqs, c.Freq, c.Rates,
                                   c.Alpha, c.PInv);
        // The engine's own category rates: the exact means the peers use.
        if (c.Gamma) {
            ASSERT_EQ(model->Rate.size(), c.CategoryRates.size());
            for (size_t k = 0; k < c.CategoryRates.size(); ++k)
                EXPECT_NEAR(model->Rate[k], c.CategoryRates[k], 1e-10 * c.CategoryRates[k])
                    << "category " << k;
        }
        TMLTree tree(alignment.Seqs, *data, *model);
        const double lnL = tree.Initialize(false);
        EXPECT_NEAR(lnL, c.Phangorn, 1e-4);
        EXPECT_NEAR(lnL, c.IqTree, 1e-4);
        // Seen from every internal node the tree has the same likelihood.
        EXPECT_NEAR(tree.ComputeUpperLikelihoods(), lnL, 1e-9);
        for (int i = tree.NoOfOTUs; i < 2 * tree.NoOfOTUs - 1; ++i)
            EXPECT_NEAR(tree.ComputeLogLikelihoodAtNode(*tree.Node[i]), lnL, 1e-8) << "node " << i;
    }
}

TEST(MLTreeScalingTest, ThousandTaxaGiveTheUnscaledSumOrAFiniteCorrectOne)
{
    const TTestAlignment alignment =
        ReadTestFasta(QStringLiteral("likelihood/ml_big_alignment.fasta"));
    ASSERT_EQ(alignment.Seqs.size(), 1000);
    const auto references = ReadReferenceTable(QStringLiteral("likelihood/ml_big_lnl.tsv"), 2);
    ASSERT_EQ(references.size(), 2u);
    for (const QStringList &row : references) {
        SCOPED_TRACE(row[0].toStdString());
        const auto data = ReadTestNewickFile(QStringLiteral("likelihood/ml_big_%1.nwk").arg(row[0]),
                                             alignment.Names);
        ASSERT_TRUE(data);
        TJCModel model(0.0, false, 1);
        model.TGammaRateVariationModel::SetParamsFromSeqs(alignment.Seqs);
        TMLTree tree(alignment.Seqs, *data, model);
        const double scaled = tree.Initialize(false);
        tree.Scaling = false;
        const double unscaled = tree.ComputeLogLikelihood();
        EXPECT_TRUE(std::isfinite(scaled));
        EXPECT_NEAR(scaled, row[1].toDouble(), 1e-6);
        if (row[0] == QLatin1String("short")) {
            EXPECT_NEAR(unscaled, scaled, 1e-9 * std::fabs(scaled));
        } else {
            // Without scaling every site underflows and costs the fixed deduction.
            EXPECT_EQ(unscaled, -11399.0 * 200);
        }
    }
}

TEST(MLTreeSiteSumTest, ClosedFormsAndSiteRules)
{
    // Two taxa, one site A/A, JC: ln(0.25 P(A->A; t)).
    {
        TSmallTree small({QStringLiteral("A"), QStringLiteral("A")},
                         QStringLiteral("(t0:0.06,t1:0.04);"));
        const double same = 0.25 + 0.75 * std::exp(-4.0 / 3.0 * 0.1);
        EXPECT_NEAR(small.Tree->Initialize(false), std::log(0.25 * same), 1e-12);
        EXPECT_NEAR(small.Tree->Initialize(false), -1.4845910, 1e-7);
        EXPECT_DOUBLE_EQ(small.Tree->Root->Des1->BLen, 0.1);
        EXPECT_EQ(small.Tree->Root->Des2->BLen, 0.0);
    }
    const QString newick = QStringLiteral("((t0:0.1,t1:0.2):0.05,(t2:0.1,t3:0.3):0.05);");
    // A column of gaps and N adds ln(1) = 0; the rest is unchanged.
    {
        TSmallTree plain({QStringLiteral("AC"), QStringLiteral("AC"), QStringLiteral("AT"),
                          QStringLiteral("GC")},
                         newick);
        TSmallTree gapped({QStringLiteral("AC-"), QStringLiteral("ACN"), QStringLiteral("AT-"),
                           QStringLiteral("GC?")},
                          newick);
        EXPECT_NEAR(gapped.Tree->Initialize(false), plain.Tree->Initialize(false), 1e-12);
        EXPECT_EQ(gapped.Tree->Patterns.NoOfPatterns(), 3);
    }
    // Identical columns are one pattern of weight 2; site weights multiply.
    {
        TSmallTree twice({QStringLiteral("AAC"), QStringLiteral("AAC"), QStringLiteral("CCT"),
                          QStringLiteral("GGC")},
                         newick);
        TSmallTree once({QStringLiteral("AC"), QStringLiteral("AC"), QStringLiteral("CT"),
                         QStringLiteral("GC")},
                        newick);
        TSmallTree weighted({QStringLiteral("AC"), QStringLiteral("AC"), QStringLiteral("CT"),
                             QStringLiteral("GC")},
                            newick);
        const TSiteWeights weights{0, 2, 1};
        weighted.Model.SiteWeights = &weights;
        EXPECT_EQ(twice.Tree->Initialize(false) > -1e300, true);
        EXPECT_EQ(twice.Tree->Patterns.NoOfPatterns(), 2);
        EXPECT_NEAR(weighted.Tree->Initialize(false), twice.Tree->Initialize(false), 1e-12);
        const TSiteWeights dropFirst{0, 0, 1};
        once.Model.SiteWeights = &dropFirst;
        once.Tree->Initialized = false;
        const double second = once.Tree->Initialize(false);
        TSmallTree alone(
            {QStringLiteral("C"), QStringLiteral("C"), QStringLiteral("T"), QStringLiteral("C")},
            newick);
        EXPECT_NEAR(second, alone.Tree->Initialize(false), 1e-12);
    }
    // Four categories of rate 1 give the one-category value.
    {
        const QStringList seqs{QStringLiteral("ACGT"), QStringLiteral("ACGA"),
                               QStringLiteral("TCGA"), QStringLiteral("GCTA")};
        TSmallTree one(seqs, newick);
        TSmallTree four(seqs, newick, 4);
        four.Model.Rate.assign(4, 1.0);
        EXPECT_NEAR(four.Tree->Initialize(false), one.Tree->Initialize(false), 1e-12);
    }
    // +I: a constant site gains Freq(q) * Invar, a variable one nothing.
    {
        const QStringList constant{QStringLiteral("A"), QStringLiteral("A"), QStringLiteral("A"),
                                   QStringLiteral("A")};
        TSmallTree plain(constant, newick);
        TSmallTree invar(constant, newick, 1, true);
        invar.Model.Invar = 0.3;
        const double L = std::exp(plain.Tree->Initialize(false));
        // Branch lengths are stretched by 1 / (1 - Invar) in the variable part.
        TSmallTree stretched(
            constant,
            QStringLiteral(
                "((t0:0.142857142857142857,t1:0.285714285714285714):0.0714285714285714,"
                "(t2:0.142857142857142857,t3:0.428571428571428571):0.0714285714285714);"));
        const double Lstretched = std::exp(stretched.Tree->Initialize(false));
        EXPECT_NEAR(invar.Tree->Initialize(false), std::log(0.7 * Lstretched + 0.25 * 0.3), 1e-9);
        EXPECT_LT(Lstretched, 1.0);
        EXPECT_GT(L, Lstretched);
    }
}

TEST(MLTreeStructureTest, RootMergeErrorsAndFixedBranches)
{
    const QStringList seqs{QStringLiteral("AC"), QStringLiteral("AC"), QStringLiteral("AT")};
    const QStringList names{QStringLiteral("t0"), QStringLiteral("t1"), QStringLiteral("t2")};
    TEqualRatesStubModel model(4, 0.0, false, 1);
    auto data = ReadTestNewick(QStringLiteral("((t0:0.1,t1:-0.01):0.3,t2:0.2);"), names);
    ASSERT_TRUE(data);
    data->SetIsSE(true);
    data->SetIsStats(true);
    // The root's pair is the one that does not join t0 and t1.
    const TNodeInfo pair = data->NodeArray(0).des1 + data->NodeArray(0).des2 == 1
                               ? data->NodeArray(1)
                               : data->NodeArray(0);
    data->SetSE(pair.des1, 0.1);
    data->SetSE(pair.des2, 0.2);
    data->SetStats(0, 95);
    data->SetStats(1, 95);
    TMLTree tree(seqs, *data, model);
    EXPECT_NEAR(tree.Root->Des1->BLen, 0.5, 1e-15);
    EXPECT_EQ(tree.Root->Des2->BLen, 0.0);
    EXPECT_NEAR(tree.Root->Des1->GetSE(), 0.3, 1e-15);
    EXPECT_EQ(tree.Node[1]->BLen, 0.0);
    // Support values fix no branch.
    EXPECT_FALSE(tree.Node[0]->FixedBLen);
    EXPECT_FALSE(tree.Node[1]->FixedBLen);
    EXPECT_EQ(tree.Root->CladeSize, 3);
    EXPECT_EQ(tree.Root->Depth, 2);
    TTreeData out(3, true, true, false);
    tree.Initialize(false);
    ASSERT_TRUE(tree.GetTreeData(out));
    EXPECT_NEAR(out.BLen(tree.Root->Des1->Index), 0.5, 1e-15);
    EXPECT_EQ(out.BLen(tree.Root->Des2->Index), 0.0);
    EXPECT_EQ(out.Value, tree.LogL);
    // Upper blocks are made when first computed: one read before that is
    // refused with a message, not read from freed memory.
    TMLTreeNode &inner = tree.Root->Des1->IsOTU() ? *tree.Root->Des2 : *tree.Root->Des1;
    EXPECT_FALSE(tree.HasUpperBlocks());
    try {
        tree.ComputeLogLikelihoodAtNode(inner);
        ADD_FAILURE() << "an upper block was read before it was computed";
    } catch (const EVexaError &e) {
        EXPECT_TRUE(e.message().contains(QLatin1String("were read before they were computed")))
            << e.message().toStdString();
    }
    // A fixed branch keeps its length and the step hands back the value given.
    tree.Node[0]->FixedBLen = true;
    tree.ComputeUpperLikelihoods();
    EXPECT_TRUE(tree.HasUpperBlocks());
    EXPECT_EQ(tree.ComputeLogLikelihoodAtNode(inner), tree.LogL);
    EXPECT_EQ(tree.OptimizeBLenAtAnc(*tree.Node[0], -1.5, 0.001), -1.5);
    EXPECT_EQ(tree.Node[0]->BLen, 0.1);
}

TEST(MLTreeBadInputTest, MismatchedTreesAndDegenerateData)
{
    const QStringList names{QStringLiteral("t0"), QStringLiteral("t1"), QStringLiteral("t2")};
    const auto data = ReadTestNewick(QStringLiteral("((t0:0.1,t1:0.1):0.1,t2:0.2);"), names);
    TEqualRatesStubModel model(4, 0.0, false, 1);
    const auto message = [&](const QStringList &ASeqs) {
        try {
            TMLTree tree(ASeqs, *data, model);
        } catch (const EVexaError &e) {
            return e.message();
        }
        return QString();
    };
    EXPECT_EQ(message({QStringLiteral("A"), QStringLiteral("A")}),
              QStringLiteral("The tree has 3 taxa but the data have 2 sequences."));
    EXPECT_EQ(
        message({QStringLiteral("A"), QStringLiteral("AC"), QStringLiteral("A")}),
        QStringLiteral("The sequences are not aligned: sequence 2 has 2 sites, sequence 1 has 1."));
    EXPECT_EQ(message({QStringLiteral("A")}),
              QStringLiteral("A likelihood tree needs at least two sequences (there are 1)."));

    // A taxon of only gaps, identical sequences and zero-length branches
    // give finite likelihoods that optimisation does not lower.
    const QStringList gapTaxon{QStringLiteral("ACGTAC"), QStringLiteral("------"),
                               QStringLiteral("ACGTTC")};
    const QStringList identical{QStringLiteral("ACGTAC"), QStringLiteral("ACGTAC"),
                                QStringLiteral("ACGTAC")};
    for (const QStringList &seqs : {gapTaxon, identical}) {
        for (const QString &newick : {QStringLiteral("((t0:0.1,t1:0.1):0.1,t2:0.2);"),
                                      QStringLiteral("((t0:0,t1:0):0,t2:0);")}) {
            SCOPED_TRACE((seqs.join(QLatin1Char(' ')) + QLatin1Char(' ') + newick).toStdString());
            THKYModel hky(0.0, true, 4);
            hky.SetParamsFromSeqs(seqs);
            const auto tree3 = ReadTestNewick(newick, names);
            TMLTree tree(seqs, *tree3, hky);
            const double start = tree.Initialize(true);
            EXPECT_TRUE(std::isfinite(start));
            ASSERT_TRUE(tree.Optimize({}, QString()));
            EXPECT_TRUE(std::isfinite(tree.LogL));
            EXPECT_GE(tree.LogL, start - 1e-6 * std::fabs(start));
            EXPECT_LT(hky.Invar, 1.0);
        }
    }
}

// A taxon's side is a small table on the taxon, so its ancestor keeps no
// block for it; moving subtrees (as the search and the rooting do) must
// give blocks to the sides that become internal, free those that become a
// taxon's, and give the log likelihood of the same tree built afresh, in
// the tree and in its copies.
TEST(MLTreeStructureTest, TaxonSidesKeepNoBlocksAcrossTopologyChanges)
{
    const QStringList seqs{QStringLiteral("ACGTACGTTGCAAC-TRYACGGTCAGTACCA"),
                           QStringLiteral("ACGTACCTTGCAACNTAYACGGTCTGTACGA"),
                           QStringLiteral("ACGAACGTTGAAAC-TACACGCTCAGTTCCA"),
                           QStringLiteral("TCGAACGTAGAAGCGTACACGCTCAGTTCCA"),
                           QStringLiteral("ACGTTCGTTGCAACATMCAAGGTCAGTAGCT")};
    const QStringList names{QStringLiteral("t0"), QStringLiteral("t1"), QStringLiteral("t2"),
                            QStringLiteral("t3"), QStringLiteral("t4")};
    auto model = MakeTestModel(QStringLiteral("GTR"), true, false, seqs, {0.3, 0.2, 0.25, 0.25},
                               {4.0, 3.2, 1.2, 0.7, 0.9, 1.0}, 0.6, 0.0);
    auto data = ReadTestNewick(
        QStringLiteral("(((t0:0.1,t1:0.2):0.05,(t2:0.1,t3:0.3):0.1):0.1,t4:0.2);"), names);
    ASSERT_TRUE(data);
    TMLTree tree(seqs, *data, *model);
    tree.Initialize(false);
    const std::size_t block =
        std::size_t(tree.Patterns.NoOfPatterns()) * model->NoOfRates * model->NoOfStates;
    const auto expectBlocksFitTheTopology = [&](const TMLTree &ATree) {
        for (int i = 0; i < ATree.NoOfOTUs; ++i)
            EXPECT_EQ(ATree.Node[i]->TipSide.size(), std::size_t(ATree.Patterns.TipTableRows()) *
                                                         model->NoOfRates * model->NoOfStates);
        for (int i = ATree.NoOfOTUs; i < 2 * ATree.NoOfOTUs - 1; ++i) {
            const TMLTreeNode &v = *ATree.Node[i];
            // Upper blocks are made when first computed.
            EXPECT_TRUE(v.L0.empty() || v.L0.size() == block) << "node " << i;
            const auto tabled = [](const TMLTreeNode &AChild) {
                return AChild.IsOTU() || TMLTree::HasPairSide(AChild);
            };
            EXPECT_EQ(v.L1.size(), tabled(*v.Des1) ? 0 : block) << "node " << i;
            EXPECT_EQ(v.L2.size(), tabled(*v.Des2) ? 0 : block) << "node " << i;
            // So few codes always fit a cherry's pair index.
            if (v.Anc && v.Des1->IsOTU() && v.Des2->IsOTU()) {
                EXPECT_TRUE(TMLTree::HasPairSide(v)) << "node " << i;
            }
        }
    };
    const auto freshLogL = [&](const TMLTree &ATree) {
        TTreeData out(ATree.NoOfOTUs, true, true, false);
        ATree.GetTreeData(out);
        TMLTree fresh(seqs, out, *model);
        return fresh.Initialize(false);
    };
    expectBlocksFitTheTopology(tree);
    const double before = tree.LogL;
    EXPECT_NEAR(before, freshLogL(tree), 1e-10);

    // The root's children exchanged (as the rooting on an outgroup does):
    // the same unrooted tree, its sides now on the other blocks.
    std::swap(tree.Root->Des1, tree.Root->Des2);
    EXPECT_NEAR(tree.ComputeLogLikelihood(), before, 1e-10);

    // t0 with its parent regrafted above t2: t2's old parent gains an
    // internal side, t1's new parent loses one.
    TMLTreeNode &t0 = *tree.Node[0];
    TMLTreeNode &q = *t0.Anc;
    TMLTreeNode &t2 = *tree.Node[2];
    MLPruneNode(t0);
    MLRegraftNode(q, t0, t2);
    tree.UpdateCladeSizes();
    tree.ComputeProbMatrices();
    tree.LogL = tree.ComputeLogLikelihood();
    expectBlocksFitTheTopology(tree);
    EXPECT_GT(std::fabs(tree.LogL - before), 1e-3) << "the move changes the tree";
    EXPECT_NEAR(tree.LogL, freshLogL(tree), 1e-10);

    // Upper blocks over the new topology: the likelihood at every internal
    // node is the tree's.
    tree.ComputeUpperLikelihoods();
    EXPECT_TRUE(tree.HasUpperBlocks());
    for (int i = tree.NoOfOTUs; i < 2 * tree.NoOfOTUs - 1; ++i)
        EXPECT_NEAR(tree.ComputeLogLikelihoodAtNode(*tree.Node[i]), tree.LogL, 1e-10)
            << "node " << i;

    // A copy carries the taxa's tables and the blocks of its topology.
    TMLTree copy(seqs, *data, *model);
    copy.Assign(tree);
    expectBlocksFitTheTopology(copy);
    EXPECT_NEAR(copy.ComputeLogLikelihood(), tree.LogL, 1e-10);
    copy.NoOfThreads = 2;
    copy.OptimizeBLens({}, 0, QString());
    EXPECT_GE(copy.LogL, tree.LogL - 1e-9);
    EXPECT_NEAR(copy.LogL, freshLogL(copy), 1e-8);
}

namespace {

// ATaxa sequences over AAlphabet from one random ancestor, each site
// changed with chance 1/4 per taxon (a fixed generator: the same data in
// every run).
QStringList MutatedSeqs(const QString &AAlphabet, int ATaxa, int ASites, std::uint32_t ASeed)
{
    std::uint32_t state = ASeed;
    const auto next = [&state](int AUpTo) {
        state = state * 1664525u + 1013904223u;
        return int((state >> 8) % std::uint32_t(AUpTo));
    };
    QString ancestor;
    for (int s = 0; s < ASites; ++s)
        ancestor += AAlphabet[next(AAlphabet.size())];
    QStringList seqs;
    for (int t = 0; t < ATaxa; ++t) {
        QString seq = ancestor;
        for (int s = 0; s < ASites; ++s)
            if (next(4) == 0)
                seq[s] = AAlphabet[next(AAlphabet.size())];
        seqs << seq;
    }
    return seqs;
}

// Every side every internal node reads, row by row, against the block the
// kernel makes from the node's own sides: a table side must hold exactly
// the values and scale counts of the block it stands for.
void ExpectSidesMatchBlocks(const TMLTree &ATree, const char *AStep)
{
    const TMLKernelShape shape{ATree.Patterns.NoOfPatterns(), ATree.Model->NoOfRates,
                               ATree.Model->NoOfStates};
    const int width = shape.Rates * shape.States;
    std::vector<double> block(std::size_t(shape.Patterns) * width);
    std::vector<int> scale(shape.Patterns);
    for (int i = ATree.NoOfOTUs; i < 2 * ATree.NoOfOTUs - 1; ++i) {
        const TMLTreeNode &v = *ATree.Node[i];
        if (!v.Anc)
            continue;
        MLCombineThroughBranch(shape, v.ProbFlat.data(), v.BLen < 1e-12, ATree.DesSide(v, true),
                               ATree.DesSide(v, false), block.data(), scale.data(), ATree.Scaling);
        const TMLSideView side =
            ATree.SiblingSide(*(&v == v.Anc->Des1 ? v.Anc->Des2 : v.Anc->Des1));
        int mismatches = 0;
        for (int p = 0; p < shape.Patterns; ++p) {
            mismatches += side.ScaleAt(p) != scale[p];
            for (int k = 0; k < width; ++k)
                mismatches += side.Row(p, width)[k] != block[std::size_t(p) * width + k];
        }
        EXPECT_EQ(mismatches, 0) << AStep << ", node " << i;
    }
}

} // namespace

// A cherry's side at its ancestor is a table per distinct pair of its taxa's
// codes. Its rows must be the block's values, its index must follow moves
// that make or break cherries and root changes, and a cherry of more pairs
// than its byte index holds must fall back to a block. The same unrooted
// tree rooted on a cherry's taxon (no cherry there) gives the same log
// likelihood.
TEST(MLTreeStructureTest, CherryTablesHoldTheBlocksValues)
{
    const QString nucleotides = QStringLiteral("ACGTACGTACGTRYN-");
    const QString aminoAcids = QStringLiteral("ARNDCQEGHILKMFPSTWYV");
    // Taxa 0 and 1 show every pair of amino acids once: 400 pairs.
    QStringList allPairs = MutatedSeqs(aminoAcids, 6, 400, 7u);
    for (int s = 0; s < 400; ++s) {
        allPairs[0][s] = aminoAcids[s % 20];
        allPairs[1][s] = aminoAcids[s / 20];
    }
    struct TCase
    {
        const char *Name;
        QStringList Seqs;
        int States;
        // Whether the cherry of t0 and t1 outgrows its index.
        bool Overflow;
    };
    const std::vector<TCase> cases{{"nucleotides", MutatedSeqs(nucleotides, 6, 300, 1u), 4, false},
                                   {"amino acids", MutatedSeqs(aminoAcids, 6, 300, 3u), 20, false},
                                   {"amino-acid pairs past a byte", allPairs, 20, true}};
    const QStringList names{QStringLiteral("t0"), QStringLiteral("t1"), QStringLiteral("t2"),
                            QStringLiteral("t3"), QStringLiteral("t4"), QStringLiteral("t5")};
    const QString newick =
        QStringLiteral("(((t0:0.1,t1:0.2):0.05,((t2:0.1,t3:0.3):0.1,t4:0.2):0.1):0.1,t5:0.3);");
    // The same unrooted tree rooted on t0's branch.
    const QString rerooted =
        QStringLiteral("(t0:0.1,(t1:0.2,(((t2:0.1,t3:0.3):0.1,t4:0.2):0.1,t5:0.4):0.05):0);");
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        std::unique_ptr<TGammaRateVariationModel> model;
        if (c.States == 4)
            model = MakeTestModel(QStringLiteral("GTR"), true, false, c.Seqs,
                                  {0.3, 0.2, 0.25, 0.25}, {4.0, 3.2, 1.2, 0.7, 0.9, 1.0}, 0.6, 0.0);
        else {
            model = std::make_unique<TEqualRatesStubModel>(20, 0.5, false, 4);
            model->SetParamsFromSeqs(c.Seqs);
        }
        auto data = ReadTestNewick(newick, names);
        auto other = ReadTestNewick(rerooted, names);
        ASSERT_TRUE(data && other);
        TMLTree tree(c.Seqs, *data, *model);
        const double logL = tree.Initialize(false);
        TMLTree plain(c.Seqs, *other, *model);
        EXPECT_NEAR(plain.Initialize(false), logL, 1e-9 * std::fabs(logL));

        const TMLTreeNode &pair01 = *tree.Node[0]->Anc;
        EXPECT_EQ(TMLTree::HasPairSide(pair01), !c.Overflow);
        EXPECT_TRUE(TMLTree::HasPairSide(*tree.Node[2]->Anc));
        const TMLTreeNode &above01 = *pair01.Anc;
        EXPECT_EQ((&pair01 == above01.Des1 ? above01.L1 : above01.L2).empty(), !c.Overflow);
        ExpectSidesMatchBlocks(tree, "as built");

        // The root's children exchanged.
        std::swap(tree.Root->Des1, tree.Root->Des2);
        EXPECT_NEAR(tree.ComputeLogLikelihood(), logL, 1e-9 * std::fabs(logL));
        ExpectSidesMatchBlocks(tree, "root swapped");

        // t2 with its parent regrafted onto t4's branch: the cherry of t2
        // and t3 is broken, one of t2 and t4 made.
        TMLTreeNode &t2 = *tree.Node[2];
        TMLTreeNode &q = *t2.Anc;
        MLPruneNode(t2);
        MLRegraftNode(q, t2, *tree.Node[4]);
        tree.UpdateCladeSizes();
        tree.ComputeProbMatrices();
        tree.LogL = tree.ComputeLogLikelihood();
        EXPECT_TRUE(TMLTree::HasPairSide(*tree.Node[2]->Anc));
        EXPECT_FALSE(TMLTree::HasPairSide(*tree.Node[3]->Anc));
        ExpectSidesMatchBlocks(tree, "regrafted");
        TTreeData out(tree.NoOfOTUs, true, true, false);
        tree.GetTreeData(out);
        TMLTree fresh(c.Seqs, out, *model);
        EXPECT_NEAR(fresh.Initialize(false), tree.LogL, 1e-9 * std::fabs(logL));
        tree.ComputeUpperLikelihoods();
        for (int i = tree.NoOfOTUs; i < 2 * tree.NoOfOTUs - 1; ++i)
            EXPECT_NEAR(tree.ComputeLogLikelihoodAtNode(*tree.Node[i]), tree.LogL,
                        1e-9 * std::fabs(logL))
                << "node " << i;

        // A copy, and its branch lengths optimised on workers.
        TMLTree copy(c.Seqs, *data, *model);
        copy.Assign(tree);
        EXPECT_EQ(copy.ComputeLogLikelihood(), tree.LogL);
        copy.NoOfThreads = 2;
        copy.OptimizeBLens({}, 0, QString());
        ExpectSidesMatchBlocks(copy, "optimised copy");
        EXPECT_GE(copy.LogL, tree.LogL - 1e-9);
    }
}

// Any clade's side depends only on its configuration, the characters its
// taxa show at a pattern: a clade of three taxa that show few of them keeps
// one table row per configuration, above as well as beside its cherry, and
// its ancestor no block; the rows must be the block's values, and the log
// likelihood that of the same tree rooted where the clade is split.
TEST(MLTreeStructureTest, CladeTablesHoldOneRowPerConfiguration)
{
    const int sites = 240;
    QStringList seqs = MutatedSeqs(QStringLiteral("ACGT"), 6, sites, 11u);
    const QStringList triples{QStringLiteral("AAA"), QStringLiteral("AAC"), QStringLiteral("CGT"),
                              QStringLiteral("--N"), QStringLiteral("N-N")};
    for (int s = 0; s < sites; ++s)
        for (int t = 0; t < 3; ++t)
            seqs[t][s] = triples[(s * 7 / 3) % triples.size()][t];
    const QStringList names{QStringLiteral("t0"), QStringLiteral("t1"), QStringLiteral("t2"),
                            QStringLiteral("t3"), QStringLiteral("t4"), QStringLiteral("t5")};
    auto data = ReadTestNewick(
        QStringLiteral("((((t0:0.1,t1:0.2):0.05,t2:0.1):0.1,(t3:0.1,t4:0.3):0.1):0.1,t5:0.3);"),
        names);
    auto rerooted = ReadTestNewick(
        QStringLiteral("(t0:0.1,(t1:0.2,(t2:0.1,((t3:0.1,t4:0.3):0.1,t5:0.4):0.1):0.05):0);"),
        names);
    ASSERT_TRUE(data && rerooted);
    auto model = MakeTestModel(QStringLiteral("GTR"), true, false, seqs, {0.3, 0.2, 0.25, 0.25},
                               {4.0, 3.2, 1.2, 0.7, 0.9, 1.0}, 0.6, 0.0);
    TMLTree tree(seqs, *data, *model);
    const double logL = tree.Initialize(false);
    ASSERT_GT(tree.Patterns.NoOfPatterns(), 2 * int(triples.size()));
    const TMLTreeNode &clade = *tree.Node[2]->Anc;
    ASSERT_EQ(clade.CladeSize, 3);
    EXPECT_TRUE(TMLTree::HasPairSide(clade));
    // "--N" and "N-N": gaps and N share the rest class, so four configurations.
    EXPECT_EQ(clade.PairCodes1.size(), 4u);
    const TMLTreeNode &above = *clade.Anc;
    EXPECT_TRUE((&clade == above.Des1 ? above.L1 : above.L2).empty());
    ExpectSidesMatchBlocks(tree, "as built");
    TMLTree plain(seqs, *rerooted, *model);
    EXPECT_NEAR(plain.Initialize(false), logL, 1e-9 * std::fabs(logL));
    tree.NoOfThreads = 3;
    tree.OptimizeBLens({}, 0, QString());
    ExpectSidesMatchBlocks(tree, "optimised");
    TTreeData out(tree.NoOfOTUs, true, true, false);
    tree.GetTreeData(out);
    TMLTree fresh(seqs, out, *model);
    EXPECT_NEAR(fresh.Initialize(false), tree.LogL, 1e-9 * std::fabs(logL));
}

TEST(MLTreePassTest, PassesGiveTheNodeByNodeBlocksInAnyVisitOrder)
{
    // The passes visit larger subtrees first; a node visited before one of
    // its descendants would read that descendant's NaN block.
    const TTestAlignment alignment = ReadTestFasta(QStringLiteral("likelihood/ml_alignment.fasta"));
    const auto data = ReadTestNewickFile(QStringLiteral("likelihood/ml_tree.nwk"), alignment.Names);
    ASSERT_TRUE(data);
    THKYModel model(0.0, true, 4);
    model.SetParamsFromSeqs(alignment.Seqs);
    model.SetParameter(QStringLiteral("Gamma"), 0.4);
    TMLTree tree(alignment.Seqs, *data, model);
    tree.Initialize(false);
    std::vector<TMLTreeNode *> internal;
    for (int i = tree.NoOfOTUs; i < 2 * tree.NoOfOTUs - 1; ++i)
        internal.push_back(tree.Node[i].get());
    const double poison = std::nan("");
    const auto blocks = [&](bool AUpper) {
        std::vector<std::vector<double>> values;
        for (const TMLTreeNode *v : internal) {
            if (AUpper) {
                values.emplace_back(v->L0.begin(), v->L0.end());
                values.emplace_back(v->Scale0.begin(), v->Scale0.end());
            } else {
                for (const auto *block : {&v->L1, &v->L2})
                    values.emplace_back(block->begin(), block->end());
                for (const auto *scale : {&v->Scale1, &v->Scale2})
                    values.emplace_back(scale->begin(), scale->end());
            }
        }
        return values;
    };
    // Every value the pass leaves unwritten would stay NaN.
    for (TMLTreeNode *v : internal) {
        std::fill(v->L1.begin(), v->L1.end(), poison);
        std::fill(v->L2.begin(), v->L2.end(), poison);
        if (v != tree.Root)
            std::fill(v->L0.begin(), v->L0.end(), poison);
    }
    const double passLogL = tree.ComputeLogLikelihood();
    const auto passLower = blocks(false);
    const double upperLogL = tree.ComputeUpperLikelihoods();
    const auto passUpper = blocks(true);
    // The same blocks one node at a time over all patterns: descendants
    // before ancestors, then ancestors before descendants.
    std::vector<TMLTreeNode *> preOrder;
    std::vector<TMLTreeNode *> stack{tree.Root};
    while (!stack.empty()) {
        TMLTreeNode *v = stack.back();
        stack.pop_back();
        preOrder.push_back(v);
        if (!v->IsOTU()) {
            stack.push_back(v->Des1);
            stack.push_back(v->Des2);
        }
    }
    for (auto it = preOrder.rbegin(); it != preOrder.rend(); ++it) {
        tree.ComputeL1(**it);
        tree.ComputeL2(**it);
    }
    EXPECT_EQ(tree.ComputeLogLikelihoodAtRoot(), passLogL);
    for (TMLTreeNode *v : preOrder)
        tree.ComputeL0(*v);
    EXPECT_EQ(upperLogL, passLogL);
    EXPECT_TRUE(blocks(false) == passLower) << "lower blocks";
    EXPECT_TRUE(blocks(true) == passUpper) << "upper blocks";
    // Every internal node sees the same whole-tree likelihood.
    for (TMLTreeNode *v : internal)
        EXPECT_NEAR(tree.ComputeLogLikelihoodAtNode(*v), passLogL, 1e-8 * std::fabs(passLogL));
}

TEST(MLTreeProgressTest, SettingUpTheSiteConfigurationsIsReportedAndCanBeStopped)
{
    const QStringList seqs{QStringLiteral("ACGTAC"), QStringLiteral("ACGTTC"),
                           QStringLiteral("ACCTAC"), QStringLiteral("TCGTAC")};
    const QString newick = QStringLiteral("((t0:0.1,t1:0.1):0.1,(t2:0.1,t3:0.1):0.1);");
    const struct
    {
        const char *Name;
        const char *StopAt; // the status whose report asks to stop; none: run through
        QStringList Seen;
    } cases[] = {
        {"run through",
         nullptr,
         {"0 Initializing site configuration", "33 Iterating site configuration",
          "67 Iterating site configuration", "100 Iterating site configuration",
          "33 Post processing site configuration", "67 Post processing site configuration",
          "100 Post processing site configuration", "100 Site configuration initialized"}},
        {"stopped at the start",
         "Initializing site configuration",
         {"0 Initializing site configuration"}},
        {"stopped while iterating",
         "Iterating site configuration",
         {"0 Initializing site configuration", "33 Iterating site configuration"}},
        {"stopped while post processing",
         "Post processing site configuration",
         {"0 Initializing site configuration", "33 Iterating site configuration",
          "67 Iterating site configuration", "100 Iterating site configuration",
          "33 Post processing site configuration"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        TSmallTree t(seqs, newick);
        QStringList seen;
        t.Tree->OnProgress = [&](int APercent, const QString &AStatus) {
            if (APercent == MLProgressAskOnly ||
                !AStatus.contains(QLatin1String("site config"), Qt::CaseInsensitive))
                return false;
            seen << QString::number(APercent) + QLatin1Char(' ') + AStatus;
            return c.StopAt && AStatus == QLatin1String(c.StopAt);
        };
        if (c.StopAt) {
            EXPECT_THROW(t.Tree->Initialize(false), EVexaStopped);
            EXPECT_FALSE(t.Tree->Initialized);
            // The next set-up starts again from the beginning.
            TSmallTree again(seqs, newick);
            const double expected = again.Tree->Initialize(false);
            t.Tree->OnProgress = nullptr;
            t.Tree->Canceled = false;
            EXPECT_EQ(t.Tree->Initialize(false), expected);
            EXPECT_TRUE(t.Tree->Initialized);
        } else {
            EXPECT_TRUE(std::isfinite(t.Tree->Initialize(false)));
            EXPECT_TRUE(t.Tree->Initialized);
        }
        EXPECT_EQ(seen, c.Seen);
    }
}

// The site configurations of every side: columns that agree within a clade
// share that side's index at the clade's ancestor but not the whole
// tree's; gap codes join by their common part, or both where they have
// none; they follow a topology changed in place.
TEST(MLSiteConfigTest, IndicesAndGapCodesOfEverySide)
{
    // Sites: 1 and 2 agree in t0 and t1 (A A), 1 and 3 in t2 and t3 (C G);
    // site 4 has t1 and t2 at a gap, site 5 t1, t2 and t3.
    const QStringList seqs{QStringLiteral("AACCA"), QStringLiteral("AAA--"),
                           QStringLiteral("CTC--"), QStringLiteral("GTGA-")};
    TSmallTree t(seqs, QStringLiteral("((t0:0.1,t1:0.1):0.1,(t2:0.1,t3:0.1):0.1);"));
    TMLTree &tree = *t.Tree;
    tree.Initialize(false);
    ASSERT_EQ(tree.Patterns.NoOfPatterns(), 5);
    const auto pattern = [&](int ASite) { return tree.Patterns.SitePattern()[ASite]; };
    TMLTreeNode &root = *tree.Root;
    TMLTreeNode &left = *tree.Node[0]->Anc, &right = *tree.Node[2]->Anc;
    ASSERT_TRUE(&left == root.Des1 && &right == root.Des2);
    const std::vector<int> &clade01 = root.C1, &clade23 = root.C2;
    EXPECT_EQ(clade01[pattern(2)], pattern(1));
    EXPECT_EQ(clade23[pattern(3)], pattern(1));
    EXPECT_EQ(clade23[pattern(2)], pattern(2));
    for (int s = 1; s <= 5; ++s)
        EXPECT_EQ(root.C0[pattern(s)], pattern(s)) << "site " << s;
    EXPECT_EQ(root.Configs1, 4);
    EXPECT_EQ(root.Configs0, 5);
    // Seen from t0's cherry the rest of the tree is t2 and t3.
    EXPECT_EQ(left.C0, clade23);
    // Seen from t2's cherry: t0 and t1, through the root.
    EXPECT_EQ(right.C0, clade01);
    // The cherries' own sides are their taxa's characters.
    EXPECT_EQ(left.C1[pattern(2)], pattern(1));
    EXPECT_EQ(left.C1[pattern(4)], pattern(3));
    EXPECT_EQ(left.C1[pattern(5)], pattern(1));
    EXPECT_EQ(left.C2[pattern(5)], pattern(4)); // two gaps: one class

    const auto codes = [&](const TMLTreeNode &v, int ASite) {
        const int g = tree.GapColumnOfSite(ASite);
        return std::vector<int>{v.GapCode[g], v.GapCode1.empty() ? 0 : v.GapCode1[g],
                                v.GapCode2.empty() ? 0 : v.GapCode2[g]};
    };
    EXPECT_EQ(codes(left, 1), (std::vector<int>{1, 1, 1}));
    // Site 4: t0 A, t1 -, t2 -, t3 A. Residue and gap give both.
    EXPECT_EQ(codes(left, 4), (std::vector<int>{3, 1, 2}));
    EXPECT_EQ(codes(right, 4), (std::vector<int>{3, 2, 1}));
    // Site 5: t0 A, the rest gaps: both and gap give gap.
    EXPECT_EQ(codes(right, 5), (std::vector<int>{2, 2, 2}));
    EXPECT_EQ(codes(root, 5), (std::vector<int>{2, 3, 2}));
    EXPECT_EQ(codes(*tree.Node[1], 5), (std::vector<int>{2, 0, 0}));

    // t1 and t2 exchanged in place: the clades are now (t0 t2), (t1 t3).
    std::swap(left.Des2, right.Des1);
    left.Des2->Anc = &left;
    right.Des1->Anc = &right;
    tree.UpdateCladeSizes();
    EXPECT_EQ(root.C1[pattern(2)], pattern(2));
    EXPECT_EQ(root.C2[pattern(3)], pattern(1));
    EXPECT_EQ(root.Configs1, 5);
}

// A node has data at a site unless the gap codes of its three sides agree
// on gaps alone; a clade's code is the common part of its two sides', so a
// clade of one residue among gaps counts as gaps.
TEST(MLSiteConfigTest, GapTestOfTheStateProbabilities)
{
    // Site 1: t0 A, t1 t2 t3 gaps, t4 A, t5 gap; site 2 has no gaps.
    const QStringList seqs{QStringLiteral("AC"), QStringLiteral("-C"), QStringLiteral("-G"),
                           QStringLiteral("-G"), QStringLiteral("AT"), QStringLiteral("-T")};
    TSmallTree t(seqs, QStringLiteral(
                           "((((t0:0.1,t1:0.1):0.1,(t2:0.1,t3:0.1):0.1):0.1,t4:0.1):0.1,t5:0.1);"));
    TMLTree &tree = *t.Tree;
    tree.Initialize(false);
    tree.ComputeUpperLikelihoods();
    const TMLTreeNode &v = *tree.Node[4]->Anc; // above t4
    ASSERT_EQ(v.CladeSize, 5);
    TAncStateRecArray states;
    // Its first side's clade is a gap (A - joined with - - gives -), its
    // second a residue, the rest a gap: the sides agree on gaps.
    EXPECT_FALSE(tree.GetAncStateProbs(v.Index, 1, states));
    EXPECT_TRUE(tree.GetAncStateProbs(v.Index, 2, states));
    // A taxon at a gap has no data there; one with a residue has.
    EXPECT_FALSE(tree.GetPredictedStateProbs(1, 1, states));
    EXPECT_TRUE(tree.GetPredictedStateProbs(0, 1, states));
}

// A side of more configurations than a table holds, yet few beside the
// patterns, computes the rows of the patterns that lead them and copies
// the others: its block and every upper block must be the one the kernel
// makes pattern by pattern, and the log likelihood the same at any number
// of threads and on the same tree rooted elsewhere.
TEST(MLSiteConfigTest, SidesOfFewConfigurationsHoldEveryPatternsValues)
{
    const int sites = 1600, quadruples = 300;
    QStringList seqs = MutatedSeqs(QStringLiteral("ACGT"), 8, sites, 5u);
    const QString letters = QStringLiteral("ACGTRY");
    for (int s = 0; s < sites; ++s)
        for (int t = 0, q = (s * 37) % quadruples; t < 4; ++t, q /= 6)
            seqs[t][s] = letters[q % 6];
    QStringList names;
    for (int t = 0; t < 8; ++t)
        names << QStringLiteral("t%1").arg(t);
    auto data = ReadTestNewick(QStringLiteral("((((t0:0.1,t1:0.2):0.05,(t2:0.1,t3:0.1):0.1):0.1,"
                                              "((t4:0.1,t5:0.3):0.1,t6:0.2):0.1):0.1,t7:0.3);"),
                               names);
    auto rerooted = ReadTestNewick(QStringLiteral("(t4:0.1,(t5:0.3,(t6:0.2,(((t0:0.1,t1:0.2):0.05,"
                                                  "(t2:0.1,t3:0.1):0.1):0.1,t7:0.4):0.1):0.1):0);"),
                                   names);
    ASSERT_TRUE(data && rerooted);
    auto model = MakeTestModel(QStringLiteral("GTR"), true, false, seqs, {0.3, 0.2, 0.25, 0.25},
                               {4.0, 3.2, 1.2, 0.7, 0.9, 1.0}, 0.6, 0.0);
    std::vector<double> logLs;
    for (const int threads : {1, 3}) {
        SCOPED_TRACE(testing::Message() << threads << " threads");
        TMLTree tree(seqs, *data, *model);
        tree.NoOfThreads = threads;
        tree.Initialize(false);
        const int patterns = tree.Patterns.NoOfPatterns();
        const TMLTreeNode &clade = *tree.Node[0]->Anc->Anc;
        ASSERT_EQ(clade.CladeSize, 4);
        const TMLTreeNode &above = *clade.Anc;
        const int configs = &clade == above.Des1 ? above.Configs1 : above.Configs2;
        EXPECT_EQ(configs, quadruples);
        EXPECT_LE(4 * configs, patterns);
        EXPECT_FALSE(TMLTree::HasPairSide(clade));
        tree.OptimizeBLens({}, 0, QString());
        ExpectSidesMatchBlocks(tree, "optimised");
        logLs.push_back(tree.ComputeUpperLikelihoods());
        const TMLKernelShape shape{patterns, model->NoOfRates, model->NoOfStates};
        const std::size_t width = std::size_t(shape.Rates) * shape.States;
        std::vector<double> block(std::size_t(patterns) * width);
        std::vector<int> scale(patterns);
        for (int i = tree.NoOfOTUs; i < 2 * tree.NoOfOTUs - 1; ++i) {
            const TMLTreeNode &v = *tree.Node[i];
            if (!v.Anc)
                continue;
            MLCombineThroughBranch(shape, v.ProbFlat.data(), v.BLen < 1e-12,
                                   TMLTree::UpperSide(*v.Anc), tree.SiblingSide(v), block.data(),
                                   scale.data(), tree.Scaling);
            EXPECT_TRUE(std::equal(block.begin(), block.end(), v.L0.begin())) << "node " << i;
            EXPECT_TRUE(std::equal(scale.begin(), scale.end(), v.Scale0.begin())) << "node " << i;
        }
        TTreeData out(tree.NoOfOTUs, true, true, false);
        tree.GetTreeData(out);
        TMLTree fresh(seqs, out, *model);
        EXPECT_NEAR(fresh.Initialize(false), logLs.back(), 1e-9 * std::fabs(logLs.back()));
    }
    EXPECT_EQ(logLs[0], logLs[1]);
    TMLTree other(seqs, *rerooted, *model);
    TMLTree first(seqs, *data, *model);
    EXPECT_NEAR(other.Initialize(false), first.Initialize(false), 1e-9 * std::fabs(logLs.front()));
}
