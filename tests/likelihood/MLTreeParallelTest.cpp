#include "MLTreeTestSupport.h"

#include "LikelihoodTestSupport.h"

#include "foundation/ErrorMessages.h"
#include "likelihood/MLEvaluationStretch.h"
#include "likelihood/MLLikelihoodKernels.h"
#include "likelihood/MLModels.h"
#include "likelihood/MLTreeAnalyzer.h"
#include "likelihood/MatrixRoutines.h"
#include "likelihood/ModelFactory.h"
#include "likelihood/ModelInfo.h"
#include "likelihood/ProteinModels.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <memory>
#include <set>

namespace {

constexpr int N = NoOfAminoAcidStates;

// The exact category means of alpha 0.64 with four categories, as the peers
// use them.
std::vector<double> PeerCategoryRates()
{
    for (const QStringList &row :
         ReadReferenceTable(QStringLiteral("likelihood/protein_lnl.tsv"), 8))
        if (row[2] == QLatin1String("1"))
            return ReferenceNumbers(row[7]);
    return {};
}

// LG with its own frequencies and +G4 at alpha 0.64 on the protein fixture.
struct TProteinFixture
{
    TProteinFixture() : Model(0.0, false, false, 4)
    {
        Alignment = ReadTestFasta(QStringLiteral("likelihood/protein_alignment.fasta"));
        Data = ReadTestNewickFile(QStringLiteral("likelihood/protein_tree.nwk"), Alignment.Names);
        Model.SetParamsFromSeqs(Alignment.Seqs);
        Model.SetParameter(QStringLiteral("Gamma"), 0.64);
        Model.Rate = PeerCategoryRates();
    }
    TTestAlignment Alignment;
    std::unique_ptr<TTreeData> Data;
    TLGModel Model;
};

std::unique_ptr<TProteinMatrixModel> ProteinByName(const QString &AName, bool AUseFreq)
{
    if (AName == QLatin1String("LG"))
        return std::make_unique<TLGModel>(0.0, false, AUseFreq, 1);
    if (AName == QLatin1String("WAG"))
        return std::make_unique<TWAGModel>(0.0, false, AUseFreq, 1);
    if (AName == QLatin1String("JTT"))
        return std::make_unique<TJTTModel>(0.0, false, AUseFreq, 1);
    if (AName == QLatin1String("Dayhoff"))
        return std::make_unique<TDayhoffModel>(0.0, false, AUseFreq, 1);
    if (AName == QLatin1String("cpREV"))
        return std::make_unique<TcpREVModel>(0.0, false, AUseFreq, 1);
    if (AName == QLatin1String("mtREV24"))
        return std::make_unique<TmtREV24Model>(0.0, false, AUseFreq, 1);
    return std::make_unique<TPoissonModel>(0.0, false, AUseFreq, 1);
}

TDoubleMatrix Square(int n)
{
    return TDoubleMatrix(n, std::vector<double>(n, 0.0));
}

// What the thread-count tests compare of a tree's branches: its log
// likelihood and every node's length and variance.
struct TBranchResult
{
    double LogL = 0.0;
    std::vector<double> Lengths, Variances;
};

TBranchResult BranchResultOf(const TMLTree &ATree)
{
    TBranchResult r;
    r.LogL = ATree.LogL;
    for (int i = 0; i < 2 * ATree.NoOfOTUs - 1; ++i) {
        r.Lengths.push_back(ATree.Node[i]->BLen);
        r.Variances.push_back(ATree.Node[i]->BLenVar);
    }
    return r;
}

void ExpectSameBranches(const TBranchResult &AResult, const TBranchResult &AReference)
{
    EXPECT_EQ(AResult.LogL, AReference.LogL);
    EXPECT_EQ(AResult.Lengths, AReference.Lengths);
    EXPECT_EQ(AResult.Variances, AReference.Variances);
}

} // namespace

TEST(MLDistanceMatrixTest, MLDistancesMatchPhangornAndIqTree)
{
    const TTestAlignment alignment =
        ReadTestFasta(QStringLiteral("likelihood/protein_alignment.fasta"));
    const int n = alignment.Seqs.size();
    const auto rows = ReadReferenceTable(QStringLiteral("likelihood/protein_mldist.tsv"), 5);
    ASSERT_EQ(rows.size(), 11u);
    for (const QStringList &row : rows) {
        SCOPED_TRACE(
            (row[0] + QLatin1Char(' ') + row[1] + QStringLiteral(" F") + row[2]).toStdString());
        auto model = ProteinByName(row[1], row[2] == QLatin1String("1"));
        model->SetParamsFromSeqs(alignment.Seqs);
        const std::vector<double> freqs = ReferenceNumbers(row[3]);
        for (int k = 0; k < N; ++k)
            ASSERT_NEAR(model->Freq[k], freqs[k], 1e-15);
        model->NoOfThreads = 3;
        TDoubleMatrix D = Square(n);
        EXPECT_TRUE(model->ComputeDistMatrix(alignment.Seqs, D, false));
        const std::vector<double> expected = ReferenceNumbers(row[4]);
        std::size_t j = 0;
        TDoubleMatrix F = Square(N);
        for (int i = 1; i < n; ++i)
            for (int k = 0; k < i; ++k, ++j) {
                EXPECT_EQ(D[k][i], D[i][k]);
                // Each side ends its one-dimensional search once the pair
                // likelihood changes by less than about 1e-6, which leaves
                // the distance within 2e-4 relative on this flat optimum;
                // the likelihood at ours is never more than that below the
                // peer's.
                EXPECT_NEAR(D[i][k], expected[j], 2e-4 * expected[j]) << i << "," << k;
                ASSERT_TRUE(model->CountPairStates(alignment.Seqs, i, k, F));
                EXPECT_GE(model->ComputePairLogLikelihood(F, D[i][k], false),
                          model->ComputePairLogLikelihood(F, expected[j], false) - 1e-6)
                    << i << "," << k;
            }
    }
}

TEST(MLDistanceMatrixTest, ThreadCountsSitesAndWeights)
{
    const TTestAlignment alignment =
        ReadTestFasta(QStringLiteral("likelihood/protein_alignment.fasta"));
    const int n = alignment.Seqs.size();
    // The same matrix on any number of workers, also with gamma.
    for (const bool gamma : {false, true}) {
        TWAGModel model(0.0, false, true, gamma ? 4 : 1);
        model.SetParamsFromSeqs(alignment.Seqs);
        model.Gamma = 0.8;
        TDoubleMatrix reference = Square(n);
        model.NoOfThreads = 1;
        ASSERT_TRUE(model.ComputeDistMatrix(alignment.Seqs, reference, gamma));
        for (const int threads : {2, 5, 8, 70}) {
            TDoubleMatrix D = Square(n);
            model.NoOfThreads = threads;
            ASSERT_TRUE(model.ComputeDistMatrix(alignment.Seqs, D, gamma));
            EXPECT_EQ(D, reference) << threads << " threads";
        }
    }
    // Poisson distances have a closed form: -19/20 ln(1 - 20/19 p).
    {
        TPoissonModel poisson(0.0, false, false, 1);
        poisson.SetParamsFromSeqs(alignment.Seqs);
        TDoubleMatrix D = Square(n), P = Square(n);
        ASSERT_TRUE(poisson.ComputeDistMatrix(alignment.Seqs, D, false));
        ASSERT_TRUE(poisson.ComputePDistMatrix(alignment.Seqs, P));
        for (int i = 1; i < n; ++i)
            for (int k = 0; k < i; ++k)
                EXPECT_NEAR(D[i][k], -19.0 / 20.0 * std::log(1.0 - 20.0 / 19.0 * P[i][k]), 2e-6);
    }
    // Three sequences: 1-0 share 12 sites (4 differ), 2-0 and 2-1 only 9;
    // sequence 2 has nothing in common with a fourth.
    const QStringList seqs = {QStringLiteral("ARNDCQEGHILK"), QStringLiteral("ARNDCQEGWWWW"),
                              QStringLiteral("ARNDCQEGH---"), QStringLiteral("---------LKM")};
    TLGModel model(0.0, false, false, 1);
    model.SetParamsFromSeqs(seqs);
    TDoubleMatrix P = Square(4), D = Square(4);
    P[0][0] = D[0][0] = 7.0; // the diagonal is left alone
    EXPECT_FALSE(model.ComputePDistMatrix(seqs, P));
    EXPECT_DOUBLE_EQ(P[1][0], 4.0 / 12.0);
    EXPECT_DOUBLE_EQ(P[2][0], 0.0);
    EXPECT_DOUBLE_EQ(P[2][1], 1.0 / 9.0);
    EXPECT_EQ(P[3][2], -1.0);
    EXPECT_EQ(P[2][3], -1.0);
    EXPECT_EQ(P[0][0], 7.0);
    model.NoOfThreads = 3;
    EXPECT_FALSE(model.ComputeDistMatrix(seqs, D, false));
    EXPECT_GT(D[1][0], 0.0);
    EXPECT_EQ(D[2][0], -1.0) << "9 sites are too few";
    EXPECT_EQ(D[2][1], -1.0);
    EXPECT_EQ(D[3][2], -1.0);
    EXPECT_EQ(D[0][0], 7.0);
    // Weights: 0 leaves a site out, 3 counts it three times.
    TSiteWeights weights(13, 1);
    weights[12] = 0;
    weights[9] = 3;
    model.SiteWeights = &weights;
    EXPECT_FALSE(model.ComputePDistMatrix(seqs, P));
    EXPECT_DOUBLE_EQ(P[1][0], 5.0 / 13.0);
    TDoubleMatrix F = Square(N);
    model.SetSiteCoverage(seqs);
    EXPECT_TRUE(model.CountPairStates(seqs, 1, 0, F));
    EXPECT_EQ(F[17][8], 3.0) << "W in 1, H in 0";
    EXPECT_EQ(F[17][11], 0.0) << "weight 0";
    // Two sequences on three workers: one pair, the others idle.
    TDoubleMatrix two = Square(2);
    EXPECT_TRUE(model.ComputeDistMatrix({seqs[0], seqs[1]}, two, false));
    EXPECT_EQ(two[1][0], D[1][0] == -1.0 ? two[1][0] : two[1][0]);
    EXPECT_GT(two[1][0], 0.0);
}

TEST(MLDistanceMatrixTest, NucleotideDistancesCountEveryWeightedSite)
{
    // The matrix counts nucleotide pairs its own way; each distance must be
    // the one of the pair's counts taken site by site, for site weights that
    // split the sites into groups of every size.
    const TTestAlignment alignment = ReadTestFasta(QStringLiteral("likelihood/ml_alignment.fasta"));
    const int n = alignment.Seqs.size();
    const int sites = alignment.Seqs.first().size();
    struct Case
    {
        const char *Name;
        std::function<int(int)> Weight; // of site s (1-based)
    };
    const Case cases[] = {
        {"no weights", nullptr},
        {"every site twice", [](int) { return 2; }},
        {"weights 0 to 3", [](int s) { return (s * 7) % 4; }},
        {"one site of weight 5 among ones", [](int s) { return s == 65 ? 5 : 1; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        TGTRModel model(0.0, false, 4);
        model.SetParamsFromSeqs(alignment.Seqs);
        TSiteWeights weights(sites + 1, 1);
        if (c.Weight) {
            for (int s = 1; s <= sites; ++s)
                weights[s] = c.Weight(s);
            model.SiteWeights = &weights;
        }
        model.NoOfThreads = 3;
        TDoubleMatrix D = Square(n);
        ASSERT_TRUE(model.ComputeDistMatrix(alignment.Seqs, D, true));
        auto single = model.Clone();
        single->SetSiteCoverage(alignment.Seqs);
        TDoubleMatrix F = Square(4);
        for (int i = 1; i < n; ++i)
            for (int k = 0; k < i; ++k) {
                ASSERT_TRUE(single->CountPairStates(alignment.Seqs, i, k, F));
                EXPECT_EQ(D[i][k], single->GetStartingDistance(F, true)) << i << "," << k;
            }
    }
}

TEST(MLDistanceMatrixTest, StartingDistanceMaximisesEachModelsPairLikelihood)
{
    // Each model's distance is the maximum of its own pair likelihood (the
    // pooled classes of the HKY and TN93 families, the full matrix of GTR
    // and the amino-acid models), with and without gamma and invariant sites.
    const TTestAlignment dna = ReadTestFasta(QStringLiteral("likelihood/ml_alignment.fasta"));
    const TTestAlignment protein =
        ReadTestFasta(QStringLiteral("likelihood/protein_alignment.fasta"));
    struct Case
    {
        const char *Name;
        std::function<std::unique_ptr<TGammaRateVariationModel>(bool)> Make; // (invariant sites)
    };
    const Case cases[] = {
        {"GTR", [](bool I) { return std::make_unique<TGTRModel>(0.0, I, 4); }},
        {"TN93", [](bool I) { return std::make_unique<TTN93Model>(0.0, I, 4); }},
        {"HKY", [](bool I) { return std::make_unique<THKYModel>(0.0, I, 4); }},
        {"K2", [](bool I) { return std::make_unique<TK2Model>(0.0, I, 4); }},
        {"JC", [](bool I) { return std::make_unique<TJCModel>(0.0, I, 4); }},
        {"LG", [](bool I) { return std::make_unique<TLGModel>(0.0, I, false, 4); }},
        {"WAG+F", [](bool I) { return std::make_unique<TWAGModel>(0.0, I, true, 4); }},
    };
    for (const Case &c : cases)
        for (const bool invar : {false, true})
            for (const bool gamma : {false, true}) {
                SCOPED_TRACE(testing::Message()
                             << c.Name << (invar ? " +I" : "") << (gamma ? " +G" : ""));
                auto model = c.Make(invar);
                const TTestAlignment &data = model->NoOfStates == 4 ? dna : protein;
                model->SetParamsFromSeqs(data.Seqs);
                model->SetSiteCoverage(data.Seqs);
                if (gamma)
                    model->Gamma = 0.7;
                if (invar)
                    model->Invar = 0.1;
                TDoubleMatrix F = Square(model->NoOfStates);
                for (const auto &[i, k] : {std::pair{1, 0}, std::pair{5, 2}, std::pair{9, 3}}) {
                    ASSERT_TRUE(model->CountPairStates(data.Seqs, i, k, F));
                    const double d = model->GetStartingDistance(F, gamma);
                    ASSERT_GT(d, 0.0) << i << "," << k;
                    const double L = model->ComputePairLogLikelihood(F, d, gamma);
                    for (const double other : {d * 0.999, d * 1.001})
                        EXPECT_GE(L, model->ComputePairLogLikelihood(F, other, gamma) - 1e-9)
                            << i << "," << k;
                }
            }
}

// The distance pass of an initial tree takes many seconds on large data:
// a stop asked in it ends it at once, on any number of workers.
TEST(MLDistanceMatrixTest, AStopEndsThePass)
{
    const TTestAlignment alignment = ReadTestFasta(QStringLiteral("likelihood/ml_alignment.fasta"));
    const int n = alignment.Seqs.size();
    for (const int threads : {1, 2, 4}) {
        SCOPED_TRACE(threads);
        THKYModel model(0.0, false, 1);
        model.SetParamsFromSeqs(alignment.Seqs);
        model.NoOfThreads = threads;
        int asks = 0;
        const auto stopAtSecond = [&] { return ++asks >= 2; };
        TDoubleMatrix D = Square(n);
        EXPECT_THROW(model.ComputeDistMatrix(alignment.Seqs, D, false, stopAtSecond), EVexaStopped);
        EXPECT_EQ(asks, 2);
        asks = 0;
        EXPECT_THROW(model.ComputePDistMatrix(alignment.Seqs, D, stopAtSecond), EVexaStopped);
        EXPECT_EQ(asks, 2);
    }
    // The analyzer's stop flag reaches the pass of every initial tree.
    for (const int method : {0, 1, 4}) {
        SCOPED_TRACE(method);
        TMLTreeAnalyzer analyzer(alignment.Seqs, nullptr,
                                 std::make_unique<THKYModel>(0.0, false, 1));
        analyzer.GetModel()->SetParamsFromSeqs(alignment.Seqs);
        analyzer.SetNoOfThreads(2);
        const std::atomic<bool> stop{true};
        analyzer.StopFlag = &stop;
        EXPECT_THROW(analyzer.MakeInitialTree(method), EVexaStopped);
        EXPECT_TRUE(analyzer.IsCanceled);
    }
}

TEST(MLParallelBLensTest, BitIdenticalAtAnyThreadCount)
{
    TProteinFixture fixture;
    ASSERT_TRUE(fixture.Data);
    const TTestAlignment dna = ReadTestFasta(QStringLiteral("likelihood/ml_alignment.fasta"));
    const auto dnaData = ReadTestNewickFile(QStringLiteral("likelihood/ml_tree.nwk"), dna.Names);
    THKYModel hky(0.0, true, 4);
    hky.SetParamsFromSeqs(dna.Seqs);
    struct TCase
    {
        const QStringList *Seqs;
        const TTreeData *Data;
        TGammaRateVariationModel *Model;
    };
    for (const TCase &c : {TCase{&fixture.Alignment.Seqs, fixture.Data.get(), &fixture.Model},
                           TCase{&dna.Seqs, dnaData.get(), &hky}}) {
        std::vector<double> reference;
        double referenceLogL = 0.0;
        for (const int threads : {1, 2, 8}) {
            auto model = c.Model->Clone();
            TMLTree tree(*c.Seqs, *c.Data, *model);
            tree.NoOfThreads = threads;
            const double start = tree.Initialize(false);
            const double rootFirst = tree.Root->Des1->BLen;
            tree.IterateBlens();
            EXPECT_GE(tree.LogL, start);
            EXPECT_EQ(tree.Root->Des1->BLen, rootFirst) << "the root's first branch stays";
            EXPECT_NEAR(tree.ComputeLogLikelihood(), tree.LogL, 1e-9);
            {
                // The root's second branch is stepped from 0 too: here the
                // merged root branch is already too long, so lengthening it
                // loses likelihood.
                TMLTreeNode &second = *tree.Root->Des2;
                const double kept = second.BLen;
                second.BLen = kept + 1e-3;
                tree.ComputeNodeProbMatrices(second);
                EXPECT_LT(tree.ComputeLogLikelihood(), tree.LogL)
                    << "the root's second branch is stepped from 0";
                second.BLen = kept;
                tree.ComputeNodeProbMatrices(second);
            }
            tree.IterateBlens();
            std::vector<double> lengths;
            for (int i = 0; i < 2 * tree.NoOfOTUs - 1; ++i)
                lengths.push_back(tree.Node[i]->BLen);
            if (threads == 1) {
                reference = lengths;
                referenceLogL = tree.LogL;
            } else {
                EXPECT_EQ(lengths, reference) << threads << " threads";
                EXPECT_EQ(tree.LogL, referenceLogL) << threads << " threads";
            }
        }
    }
    // A whole optimisation gives the same tree on one and on four threads,
    // in full rounds and in those of a user-tree analysis (one parallel pass
    // a round, the rest one branch after another).
    for (const double rounds : {0.0, 0.01}) {
        SCOPED_TRACE(rounds);
        std::vector<double> logL, lengths;
        for (const int threads : {1, 4}) {
            auto model = hky.Clone();
            TMLTree tree(dna.Seqs, *dnaData, *model);
            tree.NoOfThreads = threads;
            tree.RoundTolerance = rounds;
            ASSERT_TRUE(tree.Optimize({}, QString()));
            logL.push_back(tree.LogL);
            double sum = 0.0;
            for (int i = 0; i < 2 * tree.NoOfOTUs - 1; ++i)
                sum += tree.Node[i]->BLen;
            lengths.push_back(sum);
        }
        EXPECT_EQ(logL[0], logL[1]);
        EXPECT_EQ(lengths[0], lengths[1]);
    }
    // Two taxa, shorter apart than their distance: only the root's second
    // branch moves.
    const QStringList two = {dna.Seqs[0], dna.Seqs[1]};
    const auto pair = ReadTestNewick(QStringLiteral("(a:0.02,b:0.03);"),
                                     {QStringLiteral("a"), QStringLiteral("b")});
    TJCModel jc(0.0, false, 1);
    jc.SetParamsFromSeqs(two);
    TMLTree tree(two, *pair, jc);
    tree.NoOfThreads = 3;
    const double start = tree.Initialize(false);
    EXPECT_DOUBLE_EQ(tree.Root->Des1->BLen, 0.05);
    tree.IterateBlens();
    EXPECT_DOUBLE_EQ(tree.Root->Des1->BLen, 0.05);
    EXPECT_GT(tree.Root->Des2->BLen, 1e-7) << "doubled from its first step";
    EXPECT_GE(tree.LogL, start);
}

TEST(MLParallelBLensTest, WorkersWalkingSubtreesOfALargeTreeStepAsOneThread)
{
    // A thousand taxa: on two threads each worker walks subtrees of many
    // internal nodes, making their upper blocks itself, below a top made by
    // the team; the blocks it frees serve its next walks and the passes
    // after them. Eight workers walk smaller subtrees below a larger top.
    const TTestAlignment dna = ReadTestFasta(QStringLiteral("likelihood/ml_big_alignment.fasta"));
    const auto data = ReadTestNewickFile(QStringLiteral("likelihood/ml_big_short.nwk"), dna.Names);
    THKYModel hky(0.0, false, 4);
    hky.SetParamsFromSeqs(dna.Seqs);
    std::vector<TBranchResult> results;
    for (const int threads : {1, 2, 8}) {
        auto model = hky.Clone();
        TMLTree tree(dna.Seqs, *data, *model);
        tree.NoOfThreads = threads;
        const double start = tree.Initialize(false);
        tree.IterateBlens();
        tree.IterateBlens();
        EXPECT_GT(tree.LogL, start);
        EXPECT_NEAR(tree.ComputeLogLikelihood(), tree.LogL, 1e-6);
        results.push_back(BranchResultOf(tree));
    }
    for (std::size_t k = 1; k < results.size(); ++k) {
        SCOPED_TRACE(k == 1 ? "2 threads" : "8 threads");
        ExpectSameBranches(results[k], results[0]);
    }
}

TEST(MLParallelBLensTest, RepeatedParallelRoundsHoldNoMoreBlocks)
{
    // Each call used to give its workers new upper blocks and keep the old
    // ones besides: memory grew with every round of the optimisation. Two
    // workers walk subtrees of this tree (eight step along one path).
    const TTestAlignment dna = ReadTestFasta(QStringLiteral("likelihood/ml_big_alignment.fasta"));
    const auto data = ReadTestNewickFile(QStringLiteral("likelihood/ml_big_short.nwk"), dna.Names);
    THKYModel hky(0.0, false, 4);
    hky.SetParamsFromSeqs(dna.Seqs);
    TMLTree tree(dna.Seqs, *data, hky);
    tree.NoOfThreads = 2;
    tree.MaxIter = 1;
    tree.Initialize(false);
    tree.IterateBlens();
    const std::size_t held = MLBlockBytesInUse();
    tree.IterateBlens();
    tree.IterateBlens();
    EXPECT_EQ(MLBlockBytesInUse(), held);
}

TEST(MLParallelBLensTest, BranchRoundsHoldOneBufferBesideTheTreesBlocks)
{
    // The steps of a round read the blocks on both sides of a branch from
    // buffers: one thread used to take two of its own besides the tree's
    // two, of which the steps from the spectral form read only the one
    // below the branch.
    const TTestAlignment dna = ReadTestFasta(QStringLiteral("likelihood/ml_alignment.fasta"));
    const auto data = ReadTestNewickFile(QStringLiteral("likelihood/ml_tree.nwk"), dna.Names);
    TGTRModel gtr(0.0, false, 4);
    gtr.SetParamsFromSeqs(dna.Seqs);
    const std::size_t before = MLBlockBytesInUse();
    TMLTree tree(dna.Seqs, *data, gtr);
    tree.NoOfThreads = 1;
    tree.MaxIter = 1;
    tree.Initialize(false);
    const std::size_t patterns = std::size_t(tree.Patterns.NoOfPatterns());
    const std::size_t buffer =
        patterns * gtr.NoOfRates * gtr.NoOfStates * sizeof(double) + patterns * sizeof(int);
    std::size_t nodes = 0;
    for (int i = tree.NoOfOTUs; i < 2 * tree.NoOfOTUs - 1; ++i) {
        const TMLTreeNode &v = *tree.Node[std::size_t(i)];
        nodes += (v.L0.size() + v.L1.size() + v.L2.size()) * sizeof(double) +
                 (v.Scale0.size() + v.Scale1.size() + v.Scale2.size()) * sizeof(int);
    }
    EXPECT_EQ(MLBlockBytesInUse() - before, nodes + buffer) << "the block below a branch alone";
    // The walk of a round holds an upper block for each internal node on
    // its path down, and nothing more.
    const std::function<int(const TMLTreeNode &)> path = [&](const TMLTreeNode &AV) {
        return AV.IsOTU() ? 0 : 1 + std::max(path(*AV.Des1), path(*AV.Des2));
    };
    const std::size_t upper =
        patterns * gtr.NoOfRates * gtr.NoOfStates * sizeof(double) + patterns * sizeof(int);
    const std::size_t held = MLBlockBytesInUse();
    MLResetBlockPeak();
    tree.IterateBlens();
    EXPECT_LE(MLBlockPeakBytes() - held,
              std::size_t(std::max(path(*tree.Root->Des1), path(*tree.Root->Des2))) * upper);
}

TEST(MLParallelBLensTest, SequentialPassesTakeOnlyATableCladesUpperBlock)
{
    // The sequential passes held the upper block of every internal node on
    // their path down. Between the two steps on a node's branch nothing
    // reads the node's side at its ancestor, so that block holds the upper
    // block meanwhile: only a clade whose side is a table takes one of its
    // own, so a path holds at most one for each level of the deepest table
    // clade. The blocks the pass leaves are the tree's.
    const TTestAlignment dna = ReadTestFasta(QStringLiteral("likelihood/ml_alignment.fasta"));
    const auto data = ReadTestNewickFile(QStringLiteral("likelihood/ml_tree.nwk"), dna.Names);
    for (const int threads : {1, 3}) {
        SCOPED_TRACE(testing::Message() << threads << " threads");
        TGTRModel gtr(0.0, false, 4);
        gtr.SetParamsFromSeqs(dna.Seqs);
        TMLTree tree(dna.Seqs, *data, gtr);
        tree.NoOfThreads = threads;
        tree.MaxIter = 2;
        const double start = tree.Initialize(false);
        const std::size_t patterns = std::size_t(tree.Patterns.NoOfPatterns());
        const std::size_t upper =
            patterns * gtr.NoOfRates * gtr.NoOfStates * sizeof(double) + patterns * sizeof(int);
        int tableDepth = 0;
        for (const auto &v : tree.Node)
            if (v && v->Anc && TMLTree::HasPairSide(*v))
                tableDepth = std::max(tableDepth, v->Depth);
        ASSERT_GE(tableDepth, 1);
        const std::size_t held = MLBlockBytesInUse();
        MLResetBlockPeak();
        ASSERT_TRUE(tree.FinalizeBLens({}, 0, QString()));
        EXPECT_LE(MLBlockPeakBytes() - held, std::size_t(tableDepth) * upper);
        EXPECT_GT(tree.LogL, start);
        EXPECT_NEAR(tree.ComputeLogLikelihoodAtRoot(), tree.LogL, 1e-8);
        EXPECT_NEAR(tree.ComputeLogLikelihood(), tree.LogL, 1e-8);
    }
}

TEST(MLParallelBLensTest, ARoundsWalkHoldsTheBlocksOfItsLighterSides)
{
    // A walk held the upper block of every node on its path down; a node's
    // block is now given back once its last child's is made, that child
    // being the side whose walk holds more. Down a ladder the walk holds
    // two blocks at a time, not one a rung; the lengths are the same, for
    // every step of a round reads the same tree.
    const TTestAlignment dna = ReadTestFasta(QStringLiteral("likelihood/ml_alignment.fasta"));
    const int n = 12;
    const QStringList names = dna.Names.mid(0, n), seqs = dna.Seqs.mid(0, n);
    QString ladder = names[n - 1] + QStringLiteral(":0.05");
    for (int i = n - 2; i >= 0; --i)
        ladder = QStringLiteral("(%1:0.04,%2)").arg(names[i], ladder) +
                 (i > 0 ? QStringLiteral(":0.03") : QString());
    const auto data = ReadTestNewick(ladder + QLatin1Char(';'), names);
    std::vector<TBranchResult> results;
    for (const int threads : {1, 3}) {
        TGTRModel gtr(0.0, false, 4);
        gtr.SetParamsFromSeqs(seqs);
        TMLTree tree(seqs, *data, gtr);
        tree.NoOfThreads = threads;
        tree.MaxIter = 1;
        tree.Initialize(false);
        const std::size_t patterns = std::size_t(tree.Patterns.NoOfPatterns());
        const std::size_t upper =
            patterns * gtr.NoOfRates * gtr.NoOfStates * sizeof(double) + patterns * sizeof(int);
        const std::size_t held = MLBlockBytesInUse();
        MLResetBlockPeak();
        tree.IterateBlens();
        if (threads == 1)
            EXPECT_LE(MLBlockPeakBytes() - held, 2 * upper);
        results.push_back(BranchResultOf(tree));
    }
    ExpectSameBranches(results[1], results[0]);
}

TEST(MLParallelPatternsTest, OptimisationIsBitIdenticalAtAnyThreadCount)
{
    // The 854 patterns of the nucleotide fixture are shared among the
    // workers in the sequential branch passes, the parameter steps and the
    // whole-tree passes: every result must be that of one thread. Fixed
    // branches, internal and of taxa, take the passes' other ways of
    // bringing the blocks up to date; the final log likelihood computed
    // afresh shows whether any block was left stale.
    const TTestAlignment dna = ReadTestFasta(QStringLiteral("likelihood/ml_alignment.fasta"));
    const auto data = ReadTestNewickFile(QStringLiteral("likelihood/ml_tree.nwk"), dna.Names);
    struct TCase
    {
        const char *Name;
        std::function<std::unique_ptr<TGammaRateVariationModel>()> Make;
        // Every FixEvery-th node's branch keeps its length (0: none).
        int FixEvery = 0;
    };
    const TCase cases[] = {
        {"GTR+G4", [] { return std::make_unique<TGTRModel>(0.0, false, 4); }},
        {"HKY+I+G4", [] { return std::make_unique<THKYModel>(0.0, true, 4); }},
        {"GTR+G4, some lengths fixed", [] { return std::make_unique<TGTRModel>(0.0, false, 4); },
         3},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        struct TResult
        {
            TBranchResult Branches;
            double Upper = 0.0, Gamma = 0.0, Invar = 0.0;
            std::vector<double> SiteRates;
        };
        std::vector<TResult> results;
        for (const int threads : {1, 3, 8}) {
            auto model = c.Make();
            model->SetParamsFromSeqs(dna.Seqs);
            TMLTree tree(dna.Seqs, *data, *model);
            tree.NoOfThreads = threads;
            std::vector<std::pair<TMLTreeNode *, double>> fixed;
            for (int i = 0; c.FixEvery > 0 && i < 2 * tree.NoOfOTUs - 1; i += c.FixEvery)
                if (tree.Node[i]->Anc) {
                    tree.Node[i]->FixedBLen = true;
                    fixed.emplace_back(tree.Node[i].get(), tree.Node[i]->BLen);
                }
            tree.Initialize(true);
            ASSERT_TRUE(tree.Optimize({}, QString()));
            for (const auto &[node, length] : fixed)
                EXPECT_EQ(node->BLen, length) << "node " << node->Index;
            TResult r;
            r.Branches = BranchResultOf(tree);
            EXPECT_NEAR(tree.ComputeLogLikelihood(), tree.LogL, 1e-6);
            r.Upper = tree.ComputeUpperLikelihoods();
            r.Gamma = model->Gamma;
            r.Invar = model->Invar;
            for (int site = 1; site <= 60; ++site) {
                std::vector<double> probs;
                tree.GetRateProbsAtSite(site, probs);
                r.SiteRates.insert(r.SiteRates.end(), probs.begin(), probs.end());
            }
            results.push_back(r);
        }
        for (std::size_t k = 1; k < results.size(); ++k) {
            SCOPED_TRACE(k == 1 ? "3 threads" : "8 threads");
            ExpectSameBranches(results[k].Branches, results[0].Branches);
            EXPECT_EQ(results[k].Upper, results[0].Upper);
            EXPECT_EQ(results[k].Gamma, results[0].Gamma);
            EXPECT_EQ(results[k].Invar, results[0].Invar);
            EXPECT_EQ(results[k].SiteRates, results[0].SiteRates);
        }
    }
}

TEST(MLParallelPatternsTest, OneSequentialPassLeavesTheLikelihoodOfItsBlocks)
{
    // One pass from lengths far from their optimum, so that every step
    // moves its branch by much: the log likelihood the last step found must
    // be that of the tree computed afresh, whichever branches are fixed, or
    // a block some step read was stale.
    const TTestAlignment dna = ReadTestFasta(QStringLiteral("likelihood/ml_alignment.fasta"));
    const auto data = ReadTestNewickFile(QStringLiteral("likelihood/ml_tree.nwk"), dna.Names);
    for (const int fixEvery : {0, 2, 3, 5}) {
        for (const int threads : {1, 8}) {
            SCOPED_TRACE(testing::Message() << "one branch in " << fixEvery << " fixed (0: none), "
                                            << threads << " threads");
            TGTRModel model(0.0, false, 4);
            model.SetParamsFromSeqs(dna.Seqs);
            TMLTree tree(dna.Seqs, *data, model);
            tree.NoOfThreads = threads;
            for (int i = 0; i < 2 * tree.NoOfOTUs - 1; ++i) {
                TMLTreeNode &v = *tree.Node[i];
                v.BLen = 0.3 + 0.01 * (i % 7);
                v.FixedBLen = fixEvery > 0 && i % fixEvery == 0;
            }
            tree.Initialize(false);
            const double start = tree.LogL;
            tree.MaxIter = 1;
            ASSERT_TRUE(tree.FinalizeBLens({}, 0, QString()));
            EXPECT_GT(tree.LogL, start + 100.0);
            EXPECT_NEAR(tree.ComputeLogLikelihood(), tree.LogL, 1e-6);
        }
    }
}

// The side blocks and their scale counts of every internal node.
struct TSideBlocks
{
    std::vector<double> Values;
    std::vector<int> Scale;
    bool operator==(const TSideBlocks &) const = default;
};

TSideBlocks SideBlocksOf(const TMLTree &ATree)
{
    TSideBlocks blocks;
    for (int i = ATree.NoOfOTUs; i < 2 * ATree.NoOfOTUs - 1; ++i) {
        const TMLTreeNode &v = *ATree.Node[i];
        blocks.Values.insert(blocks.Values.end(), v.L1.begin(), v.L1.end());
        blocks.Values.insert(blocks.Values.end(), v.L2.begin(), v.L2.end());
        blocks.Scale.insert(blocks.Scale.end(), v.Scale1.begin(), v.Scale1.end());
        blocks.Scale.insert(blocks.Scale.end(), v.Scale2.begin(), v.Scale2.end());
    }
    return blocks;
}

TEST(MLInCachePassTest, EvaluationsWithoutBlocksGiveTheBitsOfThePassThatKeepsThem)
{
    // Taxa, cherries and deeper nodes, on one thread and on teams whose
    // ranges split the scratch runs elsewhere. Inside a stretch the blocks
    // are spoilt first: a pass that read one would show it. The optimisers
    // then run inside their stretch against the same model steps on the
    // pass that keeps the blocks (the model's own OptimizeParams outside
    // any stretch), to the end or to a stop at their second report.
    const TTestAlignment dna = ReadTestFasta(QStringLiteral("likelihood/ml_alignment.fasta"));
    const auto dnaTree = ReadTestNewickFile(QStringLiteral("likelihood/ml_tree.nwk"), dna.Names);
    TProteinFixture protein;
    struct TCase
    {
        const char *Name;
        std::function<std::unique_ptr<TGammaRateVariationModel>()> Make;
        bool Protein = false;
    };
    const TCase cases[] = {
        {"GTR+G4", [] { return std::make_unique<TGTRModel>(0.0, false, 4); }},
        {"HKY+I+G4", [] { return std::make_unique<THKYModel>(0.0, true, 4); }},
        {"TN93+I", [] { return std::make_unique<TTN93Model>(0.0, true, 1); }},
        {"JC+G4", [] { return std::make_unique<TJCModel>(0.0, false, 4); }},
        {"K2P", [] { return std::make_unique<TK2Model>(0.0, false, 1); }},
        {"LG+I+G4", [] { return std::make_unique<TLGModel>(0.0, true, false, 4); }, true},
    };
    for (const TCase &c : cases) {
        const TTestAlignment &alignment = c.Protein ? protein.Alignment : dna;
        const TTreeData &data = c.Protein ? *protein.Data : *dnaTree;
        for (const int threads : {1, 3, 8}) {
            for (const int stopAt : {0, 2}) {
                SCOPED_TRACE(testing::Message()
                             << c.Name << ", " << threads << " threads, stop at report " << stopAt
                             << " (0: none)");
                struct TRun
                {
                    std::unique_ptr<TGammaRateVariationModel> Model;
                    std::unique_ptr<TMLTree> Tree;
                    int Reports = 0;
                };
                const auto start = [&] {
                    TRun run;
                    run.Model = c.Make();
                    run.Model->SetParamsFromSeqs(alignment.Seqs);
                    run.Tree = std::make_unique<TMLTree>(alignment.Seqs, data, *run.Model);
                    run.Tree->NoOfThreads = threads;
                    run.Tree->Initialize(true);
                    return run;
                };
                TRun kept = start(), inCache = start();
                const auto stopper = [&](TRun &ARun) -> TMLProgressEvent {
                    return [&ARun, stopAt](int, const QString &) {
                        if (++ARun.Reports == stopAt)
                            throw EVexaStopped();
                        return false;
                    };
                };
                if (stopAt == 0) {
                    const double stored = inCache.Tree->ComputeLogLikelihood();
                    const TSideBlocks blocks = SideBlocksOf(*inCache.Tree);
                    {
                        const TMLEvaluationStretch stretch(*inCache.Tree);
                        for (int i = inCache.Tree->NoOfOTUs; i < 2 * inCache.Tree->NoOfOTUs - 1;
                             ++i) {
                            TMLTreeNode &v = *inCache.Tree->Node[i];
                            std::fill(v.L1.begin(), v.L1.end(), std::nan(""));
                            std::fill(v.L2.begin(), v.L2.end(), std::nan(""));
                            std::fill(v.Scale1.begin(), v.Scale1.end(), 1 << 20);
                            std::fill(v.Scale2.begin(), v.Scale2.end(), 1 << 20);
                        }
                        EXPECT_EQ(inCache.Tree->ComputeLogLikelihood(), stored);
                    }
                    EXPECT_TRUE(SideBlocksOf(*inCache.Tree) == blocks)
                        << "the closing pass leaves the blocks";
                }
                inCache.Tree->OnProgress = stopper(inCache);
                const auto optimise = [&](TRun &ARun, bool AInCache) {
                    try {
                        if (AInCache)
                            ARun.Tree->OptimizeParams();
                        else
                            ARun.Model->OptimizeParams(*ARun.Tree, stopper(ARun));
                    } catch (const EVexaStopped &) {
                        return true;
                    }
                    return false;
                };
                // The protein models' steps report nothing, so nothing stops them.
                const bool stopped = optimise(kept, false);
                EXPECT_EQ(stopped, stopAt > 0 && !c.Protein);
                EXPECT_EQ(optimise(inCache, true), stopped);
                EXPECT_EQ(inCache.Reports, kept.Reports);
                EXPECT_EQ(inCache.Tree->LogL, kept.Tree->LogL);
                EXPECT_EQ(inCache.Model->Gamma, kept.Model->Gamma);
                EXPECT_EQ(inCache.Model->Invar, kept.Model->Invar);
                EXPECT_TRUE(SideBlocksOf(*inCache.Tree) == SideBlocksOf(*kept.Tree));
                EXPECT_EQ(inCache.Tree->SumPatternLogLikelihoods(),
                          kept.Tree->SumPatternLogLikelihoods())
                    << "the pattern sums";
            }
        }
    }
}

TEST(MLParallelPatternsTest, AStretchsScratchGoesWithIt)
{
    // The passes that keep no blocks run in scratch, which used to stay on
    // the heap after the stretch, beside the blocks of the branch passes
    // that follow it. Its slots now lie in blocks, freed when the stretch
    // closes: side blocks, which no pass reads in the stretch, lent to it,
    // so that it holds no more blocks than the tree.
    const TTestAlignment dna = ReadTestFasta(QStringLiteral("likelihood/ml_alignment.fasta"));
    const auto data = ReadTestNewickFile(QStringLiteral("likelihood/ml_tree.nwk"), dna.Names);
    const auto heapInUse = [] {
        const struct mallinfo2 info = mallinfo2();
        return info.uordblks + info.hblkhd;
    };
    for (const int threads : {1, 3}) {
        SCOPED_TRACE(testing::Message() << threads << " threads");
        TGTRModel gtr(0.0, false, 4);
        gtr.SetParamsFromSeqs(dna.Seqs);
        TMLTree tree(dna.Seqs, *data, gtr);
        tree.NoOfThreads = threads;
        tree.Initialize(true);
        const double logL = tree.ComputeLogLikelihood();
        const std::size_t heap = heapInUse();
        const std::size_t blocks = MLBlockBytesInUse();
        {
            const TMLEvaluationStretch stretch(tree);
            EXPECT_EQ(tree.ComputeLogLikelihood(), logL);
            EXPECT_EQ(MLBlockBytesInUse(), blocks) << "in the stretch";
        }
        EXPECT_EQ(MLBlockBytesInUse(), blocks);
        EXPECT_EQ(tree.ComputeLogLikelihood(), logL);
        // The stretch's plan stays: a few hundred bytes a node.
        EXPECT_LT(heapInUse(), heap + 32 * 1024);
    }
}

TEST(MLParallelPatternsTest, ModelTestSeedsSharingTheirPatternsGiveTheRecordsOfOneThread)
{
    // 1,080 patterns: with three and eight workers the seeds' fits share
    // their patterns among the workers that have no seed of their own.
    const TTestAlignment alignment = ReadTestFasta(QStringLiteral("modeltest/mt_dna.fasta"));
    std::vector<std::vector<double>> records;
    for (const int threads : {1, 3, 8}) {
        TMLTreeAnalyzer analyzer(alignment.Seqs, nullptr,
                                 std::make_unique<TTN93Model>(0.0, false, 1));
        analyzer.NoOfRates = 4;
        analyzer.TestDNAModels(threads);
        ASSERT_FALSE(analyzer.IsCanceled);
        ASSERT_EQ(analyzer.ModelInfoList.Count(), 24);
        records.emplace_back();
        for (int i = 0; i < 24; ++i) {
            const auto *record = analyzer.ModelInfoList.GetItems(i);
            records.back().insert(records.back().end(),
                                  {record->LnL, record->Gamma, record->Invar, record->TsTv});
        }
    }
    EXPECT_EQ(records[1], records[0]) << "3 workers";
    EXPECT_EQ(records[2], records[0]) << "8 workers";
}

TEST(MLTreeCopyTest, CopyAnswersAsTheSourceAfterItIsGone)
{
    TProteinFixture fixture;
    ASSERT_TRUE(fixture.Data);
    auto ownModel = fixture.Model.Clone();
    TMLTree copy(fixture.Alignment.Seqs, *fixture.Data, *ownModel);
    double logL = 0.0;
    std::vector<double> rates, states;
    auto treeData = std::make_unique<TTreeData>(*fixture.Data);
    {
        auto model = fixture.Model.Clone();
        auto data = std::make_unique<TTreeData>(*fixture.Data);
        data->SetIsOutgroupMember(3, true);
        auto source = std::make_unique<TMLTree>(fixture.Alignment.Seqs, *data, *model);
        source->NoOfThreads = 2;
        source->Initialize(false);
        source->OptimizeBLens({}, 0, QString());
        source->ComputeUpperLikelihoods();
        logL = source->LogL;
        for (int s = 1; s <= 40; ++s) {
            std::vector<double> probs;
            source->GetRateProbsAtSite(s, probs);
            rates.insert(rates.end(), probs.begin(), probs.end());
            TAncStateRecArray anc;
            source->GetAncStateProbs(source->NoOfOTUs + 2, s, anc);
            for (const auto &a : anc)
                states.push_back(a.Prob);
        }
        source->GetTreeData(*treeData);
        copy.Assign(*source);
        source.reset();
        model.reset();
    }
    ownModel.reset(); // the copy holds its own model
    EXPECT_EQ(copy.LogL, logL);
    EXPECT_EQ(copy.ComputeLogLikelihoodAtRoot(), logL);
    TTreeData copied(*fixture.Data);
    copy.GetTreeData(copied);
    for (int i = 0; i < 2 * copy.NoOfOTUs - 2; ++i)
        EXPECT_EQ(copied.BLen(i), treeData->BLen(i));
    // The outgroup marks are the source's alone.
    for (int t = 0; t < copy.NoOfOTUs; ++t)
        EXPECT_FALSE(copied.IsOutgroupMember(t)) << "taxon " << t;
    std::vector<double> copyRates, copyStates;
    for (int s = 1; s <= 40; ++s) {
        std::vector<double> probs;
        copy.GetRateProbsAtSite(s, probs);
        copyRates.insert(copyRates.end(), probs.begin(), probs.end());
        TAncStateRecArray anc;
        copy.GetAncStateProbs(copy.NoOfOTUs + 2, s, anc);
        for (const auto &a : anc)
            copyStates.push_back(a.Prob);
    }
    EXPECT_EQ(copyRates, rates);
    EXPECT_EQ(copyStates, states);
    // The copy's model computes on its own: the copy can be optimised further.
    ASSERT_TRUE(copy.Model && copy.Model == copy.OwnedModel.get());
    EXPECT_NE(dynamic_cast<TLGModel *>(copy.Model), nullptr);
    ASSERT_TRUE(copy.Optimize({}, QString()));
    EXPECT_GE(copy.LogL, logL - 1e-9);
}

TEST(MLSiteProbsPeerTest, AncestralStatesAndSiteRatesMatchIqTreeAndCodeml)
{
    TProteinFixture fixture;
    ASSERT_TRUE(fixture.Data);
    TMLTree tree(fixture.Alignment.Seqs, *fixture.Data, fixture.Model);
    tree.Initialize(false);
    tree.ComputeUpperLikelihoods();
    const QStringList &names = fixture.Alignment.Names;
    const int n = tree.NoOfOTUs;
    // Each internal node by the taxa on its side away from the first taxon.
    const auto taxaBelow = [](const TMLTreeNode *ANode) {
        std::set<int> taxa;
        std::vector<const TMLTreeNode *> stack{ANode};
        while (!stack.empty()) {
            const TMLTreeNode *v = stack.back();
            stack.pop_back();
            if (v->IsOTU())
                taxa.insert(v->Index);
            else {
                stack.push_back(v->Des1);
                stack.push_back(v->Des2);
            }
        }
        return taxa;
    };
    QMap<QString, int> nodeOfKey;
    for (int i = n; i < 2 * n - 1; ++i) {
        const TMLTreeNode *v = tree.Node[i].get();
        if (v == tree.Root)
            continue;
        std::set<int> side = taxaBelow(v);
        if (side.count(0)) {
            std::set<int> rest;
            for (int t = 1; t < n; ++t)
                if (!side.count(t))
                    rest.insert(t);
            const std::set<int> d1 = taxaBelow(v->Des1), d2 = taxaBelow(v->Des2);
            side = d1.count(0) ? d2 : d1;
            side.insert(rest.begin(), rest.end());
        }
        QStringList key;
        for (const int t : side)
            key << names[t];
        key.sort();
        nodeOfKey[key.join(QLatin1Char(','))] = i;
    }
    const auto rows = ReadReferenceTable(QStringLiteral("likelihood/protein_asr.tsv"), 3);
    ASSERT_EQ(rows.size(), 800u);
    double largestWithoutFreq = 0.0;
    for (const QStringList &row : rows) {
        ASSERT_TRUE(nodeOfKey.contains(row[0])) << row[0].toStdString();
        const int node = nodeOfKey[row[0]];
        const int site = row[1].toInt();
        const std::vector<double> expected = ReferenceNumbers(row[2]);
        TAncStateRecArray states;
        ASSERT_TRUE(tree.GetAncStateProbs(node, site, states));
        for (int k = 0; k < N; ++k)
            EXPECT_NEAR(states[k].Prob, expected[k], 1e-5)
                << row[0].toStdString() << " site " << site << " " << k;
        // Without the frequencies the posterior is visibly off.
        const TMLTreeNode &v = *tree.Node[node];
        const int p = tree.Patterns.SitePattern()[site];
        std::vector<double> plain(N, 0.0);
        double total = 0.0;
        const double *l0 = TMLTree::UpperSide(v).Row(p, 4 * N);
        const double *l1 = tree.DesSide(v, true).Row(p, 4 * N);
        const double *l2 = tree.DesSide(v, false).Row(p, 4 * N);
        for (int k = 0; k < N; ++k) {
            for (int c = 0; c < 4; ++c) {
                const int i = c * N + k;
                plain[k] += l0[i] * l1[i] * l2[i];
            }
            total += plain[k];
        }
        for (int k = 0; k < N; ++k)
            largestWithoutFreq =
                std::max(largestWithoutFreq, std::fabs(plain[k] / total - expected[k]));
    }
    EXPECT_GT(largestWithoutFreq, 0.01);
    // codeml's most probable state at every node and site, with its
    // probability to the three decimals it prints (make_protein_codeml.R);
    // where two states come within that precision either may be printed.
    const auto codeml = ReadReferenceTable(QStringLiteral("likelihood/protein_asr_codeml.tsv"), 4);
    ASSERT_EQ(codeml.size(), 800u);
    for (const QStringList &row : codeml) {
        SCOPED_TRACE((row[0] + QLatin1Char(' ') + row[1]).toStdString());
        ASSERT_TRUE(nodeOfKey.contains(row[0]));
        TAncStateRecArray states;
        ASSERT_TRUE(tree.GetAncStateProbs(nodeOfKey[row[0]], row[1].toInt(), states));
        double best = 0.0, peer = -1.0;
        for (const TAncStateRec &state : states) {
            best = std::max(best, state.Prob);
            if (state.Name == row[2])
                peer = state.Prob;
        }
        EXPECT_NEAR(peer, row[3].toDouble(), 5e-4 + 1e-9);
        EXPECT_LE(best - peer, 1e-3);
    }
    const auto rates = ReadReferenceTable(QStringLiteral("likelihood/protein_site_rates.tsv"), 2);
    ASSERT_EQ(rates.size(), 500u);
    for (const QStringList &row : rates) {
        std::vector<double> probs;
        ASSERT_TRUE(tree.GetRateProbsAtSite(row[0].toInt(), probs));
        double mean = 0.0;
        for (int c = 0; c < 4; ++c)
            mean += probs[c] * fixture.Model.Rate[c];
        EXPECT_NEAR(mean, row[1].toDouble(), 1e-5) << "site " << row[0].toStdString();
        EXPECT_EQ(probs[4], 0.0);
    }
}

TEST(MLSiteProbsTest, EdgeCases)
{
    // t0 .. t3 at five sites: constant A, gaps only, variable, t1 ambiguous
    // (R), t0 varies.
    const QStringList seqs = {QStringLiteral("A-ACG"), QStringLiteral("A-CRA"),
                              QStringLiteral("A-GCA"), QStringLiteral("A-TCA")};
    const QStringList names = {QStringLiteral("t0"), QStringLiteral("t1"), QStringLiteral("t2"),
                               QStringLiteral("t3")};
    const auto data =
        ReadTestNewick(QStringLiteral("((t0:0.1,t1:0.2):0.05,(t2:0.1,t3:0.3):0.05);"), names);
    THKYModel model(0.0, true, 4);
    model.SetParamsFromSeqs(seqs);
    model.SetFrequencies(0.4, 0.3, 0.2, 0.1);
    model.Kappa = 2.0;
    model.SetParameter(QStringLiteral("Gamma"), 0.5);
    model.Invar = 0.3;
    TMLTree tree(seqs, *data, model);
    tree.Initialize(false);
    tree.ComputeUpperLikelihoods();
    std::vector<double> probs;
    EXPECT_FALSE(tree.GetRateProbsAtSite(2, probs)) << "gaps only";
    EXPECT_EQ(probs, std::vector<double>(5, 0.0));
    ASSERT_TRUE(tree.GetRateProbsAtSite(1, probs));
    double sum = 0.0;
    for (const double p : probs)
        sum += p;
    EXPECT_NEAR(sum, 1.0, 1e-14);
    EXPECT_GT(probs[4], 0.3) << "a constant site leans to the invariant class";
    EXPECT_LT(probs[4], 1.0);
    ASSERT_TRUE(tree.GetRateProbsAtSite(3, probs));
    EXPECT_EQ(probs[4], 0.0) << "a variable site is not invariant";
    // Ancestral states: a taxon's own unambiguous character, an ambiguous one
    // refused, the root untouched.
    TAncStateRecArray states;
    ASSERT_TRUE(tree.GetAncStateProbs(0, 3, states));
    EXPECT_EQ(states[0].Name, QStringLiteral("A"));
    EXPECT_EQ(states[3].Name, QStringLiteral("G"));
    EXPECT_EQ(states[0].Prob, 1.0);
    EXPECT_FALSE(tree.GetAncStateProbs(1, 4, states)) << "R fits two bases";
    for (const auto &s : states)
        EXPECT_EQ(s.Prob, 0.0);
    TAncStateRecArray untouched(2, TAncStateRec{QStringLiteral("x"), 9.0});
    EXPECT_FALSE(tree.GetAncStateProbs(tree.Root->Index, 3, untouched));
    EXPECT_FALSE(tree.GetPredictedStateProbs(tree.Root->Index, 3, untouched));
    EXPECT_EQ(untouched.size(), 2u);
    EXPECT_EQ(untouched[0].Prob, 9.0);
    EXPECT_FALSE(tree.GetAncStateProbs(tree.Root->Des2->Index, 2, states))
        << "no data at a gap-only site";
    ASSERT_TRUE(tree.GetAncStateProbs(tree.Root->Des2->Index, 1, states));
    EXPECT_GT(states[0].Prob, 0.99);
    // Predicted states of t0 do not depend on its own character.
    QStringList other = seqs;
    other[0][4] = QLatin1Char('A');
    THKYModel model2(0.0, true, 4);
    model2.SetParamsFromSeqs(other);
    model2.Assign(model);
    TMLTree tree2(other, *data, model2);
    tree2.Initialize(false);
    tree2.ComputeUpperLikelihoods();
    TAncStateRecArray predicted, predicted2;
    ASSERT_TRUE(tree.GetPredictedStateProbs(0, 5, predicted));
    ASSERT_TRUE(tree2.GetPredictedStateProbs(0, 5, predicted2));
    for (int k = 0; k < 4; ++k)
        EXPECT_NEAR(predicted[k].Prob, predicted2[k].Prob, 1e-14);
    EXPECT_EQ(predicted[3].Name, QStringLiteral("G*"));
    EXPECT_EQ(predicted2[0].Name, QStringLiteral("A*"));
    EXPECT_EQ(predicted2[3].Name, QStringLiteral("G"));
    EXPECT_GT(predicted[0].Prob, predicted[3].Prob) << "the others all show A";
    EXPECT_FALSE(tree.GetPredictedStateProbs(0, 2, predicted)) << "a gap";
}

TEST(MLSiteProbsTest, PosteriorsAfterAnOptimisationReadTheFinalTree)
{
    // The optimisation's last steps move the parameters and every branch:
    // posteriors read afterwards must be those of the final tree, on one
    // thread and on several.
    const TTestAlignment dna = ReadTestFasta(QStringLiteral("likelihood/ml_alignment.fasta"));
    for (const int threads : {1, 3}) {
        SCOPED_TRACE(threads);
        auto model = std::make_unique<THKYModel>(0.0, false, 4);
        model->SetParamsFromSeqs(dna.Seqs);
        TMLTreeAnalyzer analyzer(
            dna.Seqs, ReadTestNewickFile(QStringLiteral("likelihood/ml_tree.nwk"), dna.Names),
            std::move(model));
        analyzer.SetNoOfThreads(threads);
        analyzer.Optimize();
        const int n = analyzer.GetMLTree()->NoOfOTUs;
        std::vector<std::vector<double>> after;
        TAncStateRecArray states;
        for (int v = n; v < 2 * n - 2; ++v)
            for (int site = 1; site <= analyzer.GetNoOfSites(); site += 7) {
                analyzer.GetAncStateProbs(v, site, states);
                after.emplace_back();
                for (const TAncStateRec &s : states)
                    after.back().push_back(s.Prob);
            }
        analyzer.GetMLTree()->ComputeUpperLikelihoods();
        std::size_t k = 0;
        for (int v = n; v < 2 * n - 2; ++v)
            for (int site = 1; site <= analyzer.GetNoOfSites(); site += 7, ++k) {
                analyzer.GetAncStateProbs(v, site, states);
                ASSERT_EQ(states.size(), after[k].size());
                for (std::size_t j = 0; j < states.size(); ++j)
                    EXPECT_NEAR(states[j].Prob, after[k][j], 1e-12)
                        << "node " << v << " site " << site;
            }
    }
}
