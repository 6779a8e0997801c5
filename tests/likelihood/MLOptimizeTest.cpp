#include "MLTreeTestSupport.h"

#include "LikelihoodTestSupport.h"

#include "foundation/ErrorMessages.h"
#include "likelihood/GammaFuncs.h"
#include "likelihood/MLModels.h"
#include "likelihood/MLTreeAnalyzer.h"
#include "likelihood/MatrixRoutines.h"
#include "likelihood/ModelInfo.h"
#include "likelihood/ProteinModels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>

namespace {

// A model by its short name (iqtree2's "TN" for TN93), frequencies and
// parameters still to come from the data.
std::unique_ptr<TGammaRateVariationModel> NewModel(const QString &AName, bool AInvar, int ARates)
{
    if (AName == QLatin1String("JC"))
        return std::make_unique<TJCModel>(0.0, AInvar, ARates);
    if (AName == QLatin1String("K2P"))
        return std::make_unique<TK2Model>(0.0, AInvar, ARates);
    if (AName == QLatin1String("T92"))
        return std::make_unique<TT3Model>(0.0, AInvar, ARates);
    if (AName == QLatin1String("HKY"))
        return std::make_unique<THKYModel>(0.0, AInvar, ARates);
    if (AName == QLatin1String("TN93") || AName == QLatin1String("TN"))
        return std::make_unique<TTN93Model>(0.0, AInvar, ARates);
    return std::make_unique<TGTRModel>(0.0, AInvar, ARates);
}

// The fit of iqtree2's model AName ("HKY+F+I+G4") on ATree's topology, its
// branch lengths and parameters optimised: the log likelihood it ends at,
// which the tree computes again from its matrices.
double FitOnTree(const QString &AName, const QStringList &ASeqs, const TTreeData &ATree)
{
    auto model =
        NewModel(AName.section(QLatin1Char('+'), 0, 0), AName.contains(QLatin1String("+I")),
                 AName.contains(QLatin1String("+G4")) ? 4 : 1);
    model->SetParamsFromSeqs(ASeqs);
    TMLTree tree(ASeqs, ATree, *model);
    tree.Initialize(true);
    EXPECT_TRUE(tree.Optimize({}, QString()));
    tree.ComputeProbMatrices();
    EXPECT_NEAR(tree.ComputeLogLikelihood(), tree.LogL, 1e-6);
    return tree.LogL;
}

} // namespace

TEST(MLOptimizePeerTest, OptimisedLikelihoodReachesIqTreeAndPhyml)
{
    const TTestAlignment alignment = ReadTestFasta(QStringLiteral("likelihood/ml_alignment.fasta"));
    const auto data = ReadTestNewickFile(QStringLiteral("likelihood/ml_tree.nwk"), alignment.Names);
    ASSERT_TRUE(data);
    const auto rows = ReadReferenceTable(QStringLiteral("likelihood/ml_optimised_lnl.tsv"), 4);
    ASSERT_EQ(rows.size(), 10u);
    for (const QStringList &row : rows) {
        SCOPED_TRACE((row[0] + QLatin1Char(' ') + row[1]).toStdString());
        const bool gammaInvar = row[1] == QLatin1String("1");
        auto model = NewModel(row[0], gammaInvar, gammaInvar ? 4 : 1);
        model->SetParamsFromSeqs(alignment.Seqs);
        TMLTree tree(alignment.Seqs, *data, *model);
        const double start = tree.Initialize(true);
        ASSERT_TRUE(tree.Optimize({}, QString()));
        EXPECT_GT(tree.LogL, start);
        // What the tree reports is the likelihood of what it holds.
        tree.ComputeProbMatrices();
        EXPECT_NEAR(tree.ComputeLogLikelihood(), tree.LogL, 1e-6);
        EXPECT_GE(tree.LogL, row[2].toDouble() - 0.01) << "iqtree2";
        if (row[3] != QLatin1String("NA")) {
            EXPECT_GE(tree.LogL, row[3].toDouble() - 0.01) << "phyml";
        }
    }
}

// Ambiguity codes among the bases (tests/data/likelihood/
// make_ambiguous_references.sh): each is one base of unknown identity, so
// the frequencies still sum to 1 and are iqtree2's to its four printed
// decimals, and the optimum on the fixed topology is iqtree2's.
TEST(MLOptimizePeerTest, AmbiguityCodesKeepTheFrequenciesOfIqTree)
{
    const TTestAlignment alignment = ReadTestFasta(QStringLiteral("likelihood/ml_ambiguous.fasta"));
    const auto data = ReadTestNewickFile(QStringLiteral("likelihood/ml_tree.nwk"), alignment.Names);
    ASSERT_TRUE(data);
    const auto rows = ReadReferenceTable(QStringLiteral("likelihood/ml_ambiguous_lnl.tsv"), 4);
    ASSERT_EQ(rows.size(), 6u);
    for (const QStringList &row : rows) {
        SCOPED_TRACE((row[0] + QLatin1Char(' ') + row[1]).toStdString());
        const bool gammaInvar = row[1] == QLatin1String("1");
        auto model = NewModel(row[0], gammaInvar, gammaInvar ? 4 : 1);
        model->SetParamsFromSeqs(alignment.Seqs);
        const QStringList peer = row[2].split(QLatin1Char(' '));
        ASSERT_EQ(peer.size(), 4);
        // Ours A T C G, the peer's A C G T.
        const int state[4] = {0, 2, 3, 1};
        double sum = 0.0;
        for (int k = 0; k < 4; ++k) {
            EXPECT_NEAR(model->GetFreq(state[k]), peer[k].toDouble(), 0.5e-4 + 1e-12) << "base "
                                                                                      << "ACGT"[k];
            sum += model->GetFreq(state[k]);
        }
        EXPECT_NEAR(sum, 1.0, 1e-12);
        TMLTree tree(alignment.Seqs, *data, *model);
        tree.Initialize(true);
        ASSERT_TRUE(tree.Optimize({}, QString()));
        EXPECT_GE(tree.LogL, row[3].toDouble() - 0.01);
        EXPECT_LE(tree.LogL, row[3].toDouble() + 0.05);
    }
}

// Parameters started far from their optimum still reach it: a Newton step
// of more than three standard errors moves as far as that instead of not
// at all, a step where the likelihood curves upwards follows the slope, a
// GTR rate whose step would cross 0 and lose is halved instead of refused
// round after round, and a gamma shape far off moves by more than its
// standard error a round.
TEST(MLOptimizePeerTest, ParametersStartedFarAwayReachIqTree)
{
    const TTestAlignment alignment = ReadTestFasta(QStringLiteral("likelihood/ml_alignment.fasta"));
    const auto data = ReadTestNewickFile(QStringLiteral("likelihood/ml_tree.nwk"), alignment.Names);
    ASSERT_TRUE(data);
    // The peer's optimum by model and whether it has +G4+I.
    std::map<std::pair<QString, bool>, double> peer;
    for (const QStringList &row :
         ReadReferenceTable(QStringLiteral("likelihood/ml_optimised_lnl.tsv"), 4))
        peer[{row[0], row[1] == QLatin1String("1")}] = row[2].toDouble();
    struct TCase
    {
        const char *Model;
        std::vector<std::pair<const char *, double>> Start;
        bool GammaInvar = false;
    };
    const TCase cases[] = {
        {"K2P", {{"Kappa", 2.0}}},        {"K2P", {{"Kappa", 60.0}}},
        {"HKY", {{"Kappa", 0.05}}},       {"TN93", {{"Kappa1", 40.0}, {"Kappa2", 0.1}}},
        {"GTR", {{"RateAT", 1.0}}},       {"GTR", {{"RateTG", 1.0}}},
        {"GTR", {{"Gamma", 20.0}}, true}, {"GTR", {{"Gamma", 0.08}}, true},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Model + (" " + std::string(c.Start[0].first) + " from " +
                                std::to_string(c.Start[0].second)));
        auto model = NewModel(QString::fromLatin1(c.Model), c.GammaInvar, c.GammaInvar ? 4 : 1);
        model->SetParamsFromSeqs(alignment.Seqs);
        for (const auto &[name, value] : c.Start)
            model->SetParameter(QString::fromLatin1(name), value);
        TMLTree tree(alignment.Seqs, *data, *model);
        tree.Initialize(false);
        ASSERT_TRUE(tree.Optimize({}, QString()));
        EXPECT_GE(tree.LogL, peer.at({QString::fromLatin1(c.Model), c.GammaInvar}) - 0.01);
    }
}

// A shape fixed by the user stays fixed through the starting values and
// the optimisation, with the category rates of that shape.
TEST(MLOptimizeTest, FixedGammaShapeIsKept)
{
    const TTestAlignment alignment = ReadTestFasta(QStringLiteral("likelihood/ml_alignment.fasta"));
    const auto data = ReadTestNewickFile(QStringLiteral("likelihood/ml_tree.nwk"), alignment.Names);
    ASSERT_TRUE(data);
    for (const QString &name :
         {QStringLiteral("GTR"), QStringLiteral("TN93"), QStringLiteral("HKY")}) {
        SCOPED_TRACE(name.toStdString());
        std::unique_ptr<TGammaRateVariationModel> model;
        if (name == QLatin1String("GTR"))
            model = std::make_unique<TGTRModel>(0.5, true, 4);
        else if (name == QLatin1String("TN93"))
            model = std::make_unique<TTN93Model>(0.5, true, 4);
        else
            model = std::make_unique<THKYModel>(0.5, true, 4);
        model->SetParamsFromSeqs(alignment.Seqs);
        TMLTree tree(alignment.Seqs, *data, *model);
        tree.Initialize(true);
        ASSERT_TRUE(tree.Optimize({}, QString()));
        EXPECT_EQ(model->Gamma, 0.5);
        std::vector<double> rates;
        DiscreteGammaRates(0.5, 4, rates);
        EXPECT_EQ(model->Rate, rates);
    }
}

// The optimum on a fixed topology against iqtree2 on the data of the search
// checks (tests/data/mlsearch/make_fixed_tree_optima.sh): ours at least the
// peer's less 0.01, and not above it by more than optimisation noise.
TEST(MLOptimizePeerTest, FixedTopologyOptimaReachIqTree)
{
    const TTestAlignment alignment = ReadTestFasta(QStringLiteral("mlsearch/ms_dna.fasta"));
    const auto data =
        ReadTestNewickFile(QStringLiteral("mlsearch/ms_dna_true.nwk"), alignment.Names);
    ASSERT_TRUE(data);
    const auto rows = ReadReferenceTable(QStringLiteral("mlsearch/ms_dna_fixed_optima.tsv"), 2);
    ASSERT_EQ(rows.size(), 7u);
    for (const QStringList &row : rows) {
        SCOPED_TRACE(row[0].toStdString());
        const bool invar = row[0].contains(QLatin1String("+I"));
        const int rates = row[0].contains(QLatin1String("+G4")) ? 4 : 1;
        auto model = NewModel(row[0].section(QLatin1Char('+'), 0, 0), invar, rates);
        model->SetParamsFromSeqs(alignment.Seqs);
        TMLTree tree(alignment.Seqs, *data, *model);
        tree.Initialize(true);
        ASSERT_TRUE(tree.Optimize({}, QString()));
        EXPECT_GE(tree.LogL, row[1].toDouble() - 0.01);
        EXPECT_LE(tree.LogL, row[1].toDouble() + 0.05);
    }
}

TEST(MLOptimizeTest, ProgressCancelAndQuietReports)
{
    const TTestAlignment alignment = ReadTestFasta(QStringLiteral("likelihood/ml_alignment.fasta"));
    const auto data = ReadTestNewickFile(QStringLiteral("likelihood/ml_tree.nwk"), alignment.Names);
    ASSERT_TRUE(data);
    // The cancel event sees 5, 10 and then 25, 58, 71, ... after each round.
    {
        THKYModel model(0.0, false, 1);
        model.SetParamsFromSeqs(alignment.Seqs);
        TMLTree tree(alignment.Seqs, *data, model);
        tree.MaxIter = 3;
        std::vector<int> seen;
        const TMLProgressEvent cancel = [&](int APercent, const QString &AStatus) {
            if (AStatus == QLatin1String("run"))
                seen.push_back(APercent);
            return false;
        };
        ASSERT_TRUE(tree.Optimize(cancel, QStringLiteral("run")));
        ASSERT_GE(seen.size(), 3u);
        EXPECT_EQ(seen[0], 5);
        EXPECT_EQ(seen[1], 10);
        const std::vector<int> rounds{25, 58, 71};
        for (std::size_t i = 2; i < seen.size(); ++i)
            EXPECT_EQ(seen[i], rounds[i - 2]);
    }
    // A cancel answer ends the optimisation as not finished, after one last
    // report; branch lengths keep what they reached.
    {
        THKYModel model(0.0, false, 1);
        model.SetParamsFromSeqs(alignment.Seqs);
        TMLTree tree(alignment.Seqs, *data, model);
        QStringList statuses;
        const TMLProgressEvent cancel = [&](int APercent, const QString &AStatus) {
            statuses << AStatus;
            return APercent == 25;
        };
        const double start = tree.Initialize(true);
        EXPECT_FALSE(tree.Optimize(cancel, QStringLiteral("run")));
        EXPECT_EQ(statuses.last(), QStringLiteral("Canceling ML Optimization"));
        EXPECT_GT(tree.LogL, start);
    }
    // Quiet trees report only the stop question; a stop raised there ends
    // the run as stopped.
    {
        TK2Model model(0.0, false, 1);
        model.SetParamsFromSeqs(alignment.Seqs);
        TMLTree tree(alignment.Seqs, *data, model);
        tree.QuietProgress = true;
        int reports = 0;
        tree.OnProgress = [&](int APercent, const QString &AStatus) {
            EXPECT_EQ(APercent, MLProgressAskOnly);
            EXPECT_TRUE(AStatus.isEmpty());
            return ++reports == 3;
        };
        EXPECT_THROW(tree.OptimizeBLens({}, 0, QString()), EVexaStopped);
        EXPECT_TRUE(tree.Canceled);
        EXPECT_THROW(tree.DoProgress(50, QStringLiteral("again")), EVexaStopped);
    }
}

// A stop asked between the branches of a pass ends the pass there, in the
// parallel steps and in the sequential ones: none of its steps is kept.
TEST(MLOptimizeTest, AStopBetweenBranchesEndsThePassWithTheLengthsItHad)
{
    const TTestAlignment alignment = ReadTestFasta(QStringLiteral("likelihood/ml_alignment.fasta"));
    const auto data = ReadTestNewickFile(QStringLiteral("likelihood/ml_tree.nwk"), alignment.Names);
    ASSERT_TRUE(data);
    for (const bool parallel : {true, false}) {
        SCOPED_TRACE(parallel ? "parallel steps" : "sequential steps");
        THKYModel model(0.0, false, 1);
        model.SetParamsFromSeqs(alignment.Seqs);
        TMLTree tree(alignment.Seqs, *data, model);
        tree.Initialize(true);
        std::vector<double> before;
        for (const auto &node : tree.Node)
            if (node)
                before.push_back(node->BLen);
        int asked = 0;
        tree.OnProgress = [&](int APercent, const QString &) {
            asked += APercent == MLProgressAskOnly;
            return APercent == MLProgressAskOnly;
        };
        if (parallel)
            EXPECT_THROW(tree.IterateBlens(), EVexaStopped);
        else
            EXPECT_THROW(tree.FinalizeBLens({}, 0, QString()), EVexaStopped);
        EXPECT_EQ(asked, 1);
        std::vector<double> after;
        for (const auto &node : tree.Node)
            if (node)
                after.push_back(node->BLen);
        EXPECT_EQ(after, before);
        // The passes lend side blocks to upper blocks: those a stop leaves
        // are the tree's, as a pass makes them again.
        const auto sides = [&] {
            std::vector<std::vector<double>> blocks;
            for (int i = tree.NoOfOTUs; i < 2 * tree.NoOfOTUs - 1; ++i)
                for (const TMLBlock *b : {&tree.Node[i]->L1, &tree.Node[i]->L2})
                    blocks.emplace_back(b->begin(), b->end());
            return blocks;
        };
        const auto stopped = sides();
        tree.OnProgress = {};
        tree.ComputeLogLikelihood();
        EXPECT_TRUE(stopped == sides());
    }
}

// The GTR rates' steps, and their bracketing searches of dozens of
// evaluations, ask before each evaluation whether to stop; a stop leaves the
// rates that go with the tree's likelihood.
TEST(MLOptimizeTest, AStopInTheGTRRatesEndsThemWithTheRatesTheyHad)
{
    const TTestAlignment alignment = ReadTestFasta(QStringLiteral("likelihood/ml_alignment.fasta"));
    const auto data = ReadTestNewickFile(QStringLiteral("likelihood/ml_tree.nwk"), alignment.Names);
    ASSERT_TRUE(data);
    for (const int stopAt : {1, 2, 5}) {
        SCOPED_TRACE(stopAt);
        TGTRModel model(0.0, true, 4);
        model.SetParamsFromSeqs(alignment.Seqs);
        TMLTree tree(alignment.Seqs, *data, model);
        tree.Initialize(true);
        const double L0 = tree.LogL;
        const auto rates = model.SubstRate;
        int asked = 0;
        tree.OnProgress = [&](int APercent, const QString &) {
            return APercent == MLProgressAskOnly && ++asked == stopAt;
        };
        EXPECT_THROW(tree.OptimizeParams(), EVexaStopped);
        EXPECT_EQ(asked, stopAt);
        // The first rate's step has three evaluations at most before it
        // settles: a stop within it keeps every rate.
        if (stopAt <= 2) {
            EXPECT_EQ(model.SubstRate, rates);
            EXPECT_EQ(tree.LogL, L0);
        }
        tree.OnProgress = {};
        tree.ComputeProbMatrices();
        const double L = tree.ComputeLogLikelihood();
        EXPECT_NEAR(L, tree.LogL, 1e-9 * std::fabs(L));
    }
}

TEST(MLOptimizeTest, RateVariationStepsStayInRange)
{
    const TTestAlignment alignment = ReadTestFasta(QStringLiteral("likelihood/ml_alignment.fasta"));
    const auto data = ReadTestNewickFile(QStringLiteral("likelihood/ml_tree.nwk"), alignment.Names);
    ASSERT_TRUE(data);
    for (const double startGamma : {0.05, 1.0, 200.0}) {
        SCOPED_TRACE(startGamma);
        TJCModel model(0.0, true, 4);
        model.SetParamsFromSeqs(alignment.Seqs);
        model.SetParameter(QStringLiteral("Gamma"), startGamma);
        model.Invar = 0.0;
        TMLTree tree(alignment.Seqs, *data, model);
        const double start = tree.Initialize(false);
        for (int i = 0; i < 5; ++i) {
            const double before = tree.LogL;
            model.OptimizeGamma(tree);
            model.OptimizeInvar(tree);
            EXPECT_GE(tree.LogL, before - 1e-9);
            EXPECT_GE(model.Gamma, 0.05);
            EXPECT_LE(model.Gamma, 200.0);
            EXPECT_GE(model.Invar, 0.0);
            EXPECT_LE(model.Invar, double(model.NoOfConstSites) / model.NoOfSites);
        }
        EXPECT_GE(tree.LogL, start);
    }
    // A fixed shape and one category leave the shape alone; no invariant
    // sites leave the proportion alone.
    TJCModel fixed(0.7, false, 4);
    fixed.SetParamsFromSeqs(alignment.Seqs);
    TMLTree tree(alignment.Seqs, *data, fixed);
    tree.Initialize(false);
    fixed.OptimizeGamma(tree);
    fixed.OptimizeInvar(tree);
    EXPECT_EQ(fixed.Gamma, 0.7);
    EXPECT_EQ(fixed.Invar, 0.0);
}

// On data simulated without rate variation the shape runs to its bound; the
// bound must lie where +G costs nothing against the same model without it.
TEST(MLOptimizeTest, GammaNeverScoresBelowTheSameModelWithoutIt)
{
    const struct
    {
        const char *Alignment;
        const char *Tree;
        const char *Model;
    } cases[] = {
        {"mlsearch/ms_boot.fasta", "mlsearch/ms_boot_true.nwk", "HKY"},
        {"mlsearch/ms_boot14.fasta", "mlsearch/ms_boot14_true.nwk", "HKY"},
        {"mlsearch/ms_root.fasta", "mlsearch/ms_root_true.nwk", "K2P"},
        {"likelihood/ml_big_alignment.fasta", "likelihood/ml_big_short.nwk", "JC"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Alignment);
        const TTestAlignment alignment = ReadTestFasta(QString::fromLatin1(c.Alignment));
        double logL[2] = {0.0, 0.0};
        for (const int rates : {1, 4}) {
            auto tree = ReadTestNewickFile(QString::fromLatin1(c.Tree), alignment.Names);
            ASSERT_TRUE(tree);
            TMLTreeAnalyzer analyzer(alignment.Seqs, std::move(tree),
                                     NewModel(QString::fromLatin1(c.Model), false, rates));
            analyzer.GetModel()->SetParamsFromSeqs(alignment.Seqs);
            analyzer.SetNoOfThreads(2);
            analyzer.Optimize();
            logL[rates > 1] = analyzer.GetLogLikelihood();
            if (rates > 1) {
                EXPECT_LE(analyzer.GetModel()->Gamma, 200.0);
                EXPECT_GE(analyzer.GetModel()->Gamma, 0.05);
            }
        }
        EXPECT_GE(logL[1], logL[0] - 0.01) << "+G " << logL[1] << " without " << logL[0];
    }
}

// Without rate variation the likelihood flattens as 1/alpha, so steps on
// alpha itself grew the shape by a fifth to a third a round and took some
// twenty rounds to its bound; at the bound, one trial shows it cannot move.
TEST(MLOptimizeTest, ShapeWithoutRateVariationReachesItsBoundInAFewSteps)
{
    const TTestAlignment alignment = ReadTestFasta(QStringLiteral("mlsearch/ms_boot.fasta"));
    const auto data =
        ReadTestNewickFile(QStringLiteral("mlsearch/ms_boot_true.nwk"), alignment.Names);
    ASSERT_TRUE(data);
    THKYModel model(0.0, false, 4);
    model.SetParamsFromSeqs(alignment.Seqs);
    model.SetParameter(QStringLiteral("Gamma"), 20.0);
    TMLTree tree(alignment.Seqs, *data, model);
    tree.OptimizeBLens({}, 0, QString());
    double before = tree.LogL;
    for (int i = 0; i < 8 && model.Gamma < 200.0; ++i) {
        model.OptimizeGamma(tree);
        EXPECT_GE(tree.LogL, before);
        before = tree.LogL;
    }
    EXPECT_EQ(model.Gamma, 200.0);
    EXPECT_NEAR(tree.LogL, tree.ComputeLogLikelihood(), 1e-9);
    model.OptimizeGamma(tree);
    EXPECT_EQ(model.Gamma, 200.0);
    EXPECT_EQ(tree.LogL, before);
}

// The branch steps take their derivatives from the models' spectral form,
// which must give the same matrices as the models' own; a form the closed
// matrices do not have (frequencies short of 1) is refused.
TEST(MLBranchStepTest, SpectralFormsGiveTheModelsMatrices)
{
    THKYModel hky(0.0, false, 1);
    hky.SetFrequencies(0.1, 0.2, 0.3, 0.4);
    hky.Kappa = 3.5;
    TTN93Model tn93(0.0, false, 1);
    tn93.SetFrequencies(0.35, 0.15, 0.2, 0.3);
    tn93.Kappa1 = 5.0;
    tn93.Kappa2 = 1.5;
    TGTRModel gtr(0.0, false, 1);
    gtr.SetFrequencies(0.3, 0.2, 0.25, 0.25);
    gtr.SetRates({4.0, 3.2, 0.7, 1.2, 0.9, 1.0});
    TJCModel jc(0.0, false, 1);
    TDayhoffModel dayhoff(0.0, false, false, 1);
    for (TGammaRateVariationModel *model :
         std::initializer_list<TGammaRateVariationModel *>{&hky, &tn93, &gtr, &jc, &dayhoff}) {
        std::vector<double> values, u, v;
        ASSERT_TRUE(model->GetSpectralForm(values, u, v)) << model->GetDescription().toStdString();
        const int S = model->NoOfStates;
        for (const double b : {0.0, 0.01, 0.3, 2.0}) {
            TDoubleMatrix P;
            CreateMatrix(P, S);
            model->ComputeProbMatrix(P, b);
            for (int k = 0; k < S; ++k)
                for (int l = 0; l < S; ++l) {
                    double sum = 0.0;
                    for (int m = 0; m < S; ++m)
                        sum += u[k * S + m] * std::exp(values[m] * b) * v[m * S + l];
                    EXPECT_NEAR(sum, P[k][l], 1e-12)
                        << model->GetDescription().toStdString() << " b " << b;
                }
        }
    }
    THKYModel shortSum(0.0, false, 1);
    shortSum.SetFrequencies(0.2, 0.2, 0.25, 0.25);
    std::vector<double> values, u, v;
    EXPECT_FALSE(shortSum.GetSpectralForm(values, u, v));
}

// Branch steps with analytic derivatives end where no single branch can
// gain, and no lower than the steps by differences of the likelihood.
TEST(MLBranchStepTest, AnalyticStepsSettleEveryBranch)
{
    const TTestAlignment alignment = ReadTestFasta(QStringLiteral("likelihood/ml_alignment.fasta"));
    const auto data = ReadTestNewickFile(QStringLiteral("likelihood/ml_tree.nwk"), alignment.Names);
    ASSERT_TRUE(data);
    // The same HKY model without its spectral form.
    struct TNoSpectral : THKYModel
    {
        using THKYModel::THKYModel;
        bool GetSpectralForm(std::vector<double> &, std::vector<double> &,
                             std::vector<double> &) const override
        {
            return false;
        }
    };
    THKYModel analytic(0.0, false, 4);
    analytic.SetParamsFromSeqs(alignment.Seqs);
    TNoSpectral differences(0.0, false, 4);
    differences.SetParamsFromSeqs(alignment.Seqs);
    double logL[2];
    int i = 0;
    for (THKYModel *model :
         {static_cast<THKYModel *>(&analytic), static_cast<THKYModel *>(&differences)}) {
        model->Gamma = 0.8;
        model->UpdateRates();
        TMLTree tree(alignment.Seqs, *data, *model);
        tree.MaxIter = 200;
        tree.Delta = 1e-9;
        const double start = tree.Initialize(false);
        tree.ComputeUpperLikelihoods();
        tree.FinalizeBLens({}, 0, QString());
        EXPECT_GT(tree.LogL, start);
        EXPECT_NEAR(tree.ComputeLogLikelihood(), tree.LogL, 1e-6);
        logL[i++] = tree.LogL;
        if (model != &analytic)
            continue;
        for (int k = 0; k < 2 * tree.NoOfOTUs - 1; ++k) {
            TMLTreeNode &v = *tree.Node[k];
            if (&v == tree.Root || v.BLen <= 0.0)
                continue;
            const double kept = v.BLen;
            for (const double factor : {0.99, 1.01}) {
                v.BLen = kept * factor;
                tree.ComputeNodeProbMatrices(v);
                EXPECT_LT(tree.ComputeLogLikelihood(), tree.LogL + 1e-6)
                    << "node " << k << " x " << factor;
            }
            v.BLen = kept;
            tree.ComputeNodeProbMatrices(v);
        }
    }
    // The differences stall on very short branches.
    EXPECT_GE(logL[0], logL[1] - 1e-6);
    EXPECT_LT(logL[0], logL[1] + 0.1);
}

TEST(MLOptimizeTest, FixedInnerBranchesKeepTheirLengthAndTheLikelihoodCurrent)
{
    // A fixed branch takes no step while the branches below and around it
    // do: the blocks it carries must still follow them, or the likelihood
    // the passes report is no longer the tree's.
    const TTestAlignment dna = ReadTestFasta(QStringLiteral("likelihood/ml_alignment.fasta"));
    const auto data = ReadTestNewickFile(QStringLiteral("likelihood/ml_tree.nwk"), dna.Names);
    ASSERT_TRUE(data);
    for (const bool whole : {false, true}) {
        SCOPED_TRACE(whole ? "Optimize" : "FinalizeBLens");
        THKYModel model(0.0, false, 4);
        model.SetParamsFromSeqs(dna.Seqs);
        TMLTree tree(dna.Seqs, *data, model);
        tree.NoOfThreads = 1;
        const double start = tree.Initialize(false);
        std::map<int, double> fixed;
        for (int k = tree.NoOfOTUs; k < 2 * tree.NoOfOTUs - 1; ++k) {
            TMLTreeNode &v = *tree.Node[k];
            if (v.Anc && v.Anc != tree.Root && fixed.size() < 3) {
                v.FixedBLen = true;
                fixed[k] = v.BLen;
            }
        }
        ASSERT_EQ(fixed.size(), 3u);
        if (whole)
            ASSERT_TRUE(tree.Optimize({}, QString()));
        else
            ASSERT_TRUE(tree.FinalizeBLens({}, 0, QString()));
        EXPECT_GT(tree.LogL, start);
        EXPECT_NEAR(tree.ComputeLogLikelihood(), tree.LogL, 1e-8);
        for (const auto &[k, length] : fixed)
            EXPECT_EQ(tree.Node[k]->BLen, length) << "node " << k;
    }
}

// Real alignments unlike the simulated sets (tests/data/likelihood/
// make_real_fits.sh): many constant sites, where the best +I proportion
// lies far above its start of half their share, and an exchangeability the
// data take to nearly 0. On iqtree2's tree each fit ends within 0.05 of the
// better of iqtree2 and phyml: where iqtree2 holds a rate at its bound of
// 0.0001, phyml goes on to a better optimum.
TEST(MLOptimizePeerTest, RealAlignmentsReachThePeersOnIqTreesTree)
{
    for (const QStringList &row :
         ReadReferenceTable(QStringLiteral("likelihood/real_fits.tsv"), 6)) {
        if (row[4] == QLatin1String("NA"))
            continue; // the amino acids
        SCOPED_TRACE((row[0] + QLatin1Char(' ') + row[1]).toStdString());
        const QString base = QStringLiteral("likelihood/real_") + row[0];
        const TTestAlignment alignment = ReadTestFasta(base + QStringLiteral(".fasta"));
        const auto data = ReadTestNewickFile(base + QStringLiteral(".nwk"), alignment.Names);
        ASSERT_TRUE(data);
        const double logL = FitOnTree(row[1], alignment.Seqs, *data);
        const double peer = row[5] == QLatin1String("NA")
                                ? row[2].toDouble()
                                : std::max(row[2].toDouble(), row[5].toDouble());
        EXPECT_GE(logL, peer - 0.05);
        // Where iqtree2 holds an exchangeability at its lower bound and phyml
        // near its own, ours may go on to 0.
        if (!row[4].contains(QLatin1String("0.0001"))) {
            EXPECT_LE(logL, peer + 0.05);
        }
    }
}

// Without rate variation (tests/data/likelihood/make_uniform_protein.R) +G4
// holds the model without it as its limit, so it never ends below it: the
// shape's bound stands for equal rates, and the trial below the bound leaves
// no rates of its own behind. Both end at iqtree2's optimum on the same
// tree, handed our JTT frequencies (make_real_fits.sh).
TEST(MLOptimizePeerTest, GammaOnAProteinSetWithoutRateVariationKeepsItsLimit)
{
    std::map<QString, double> peer;
    for (const QStringList &row : ReadReferenceTable(QStringLiteral("likelihood/real_fits.tsv"), 6))
        if (row[0] == QLatin1String("uniform"))
            peer[row[1]] = row[2].toDouble();
    const TTestAlignment alignment =
        ReadTestFasta(QStringLiteral("likelihood/uniform_protein.fasta"));
    const auto data =
        ReadTestNewickFile(QStringLiteral("likelihood/uniform_protein.nwk"), alignment.Names);
    ASSERT_TRUE(data);
    double logL[2] = {0.0, 0.0};
    for (const int rates : {1, 4}) {
        SCOPED_TRACE(rates);
        TJTTModel model(0.0, false, false, rates);
        model.SetParamsFromSeqs(alignment.Seqs);
        TMLTree tree(alignment.Seqs, *data, model);
        tree.Initialize(true);
        ASSERT_TRUE(tree.Optimize({}, QString()));
        logL[rates > 1] = tree.LogL;
        tree.ComputeProbMatrices();
        EXPECT_NEAR(tree.ComputeLogLikelihood(), tree.LogL, 1e-6);
        // The peer's shape stops at its own bound, below the limit.
        const double without = peer.at(QStringLiteral("JTT+F{engine}"));
        const double expected =
            rates > 1 ? std::max(without, peer.at(QStringLiteral("JTT+F{engine}+G4"))) : without;
        EXPECT_GE(tree.LogL, expected - 0.01);
        EXPECT_LE(tree.LogL, expected + 0.05);
    }
    EXPECT_GE(logL[1], logL[0] - 1e-6) << "+G4 " << logL[1] << " without " << logL[0];
}

namespace {

// ASeqs with the columns AColumns appended, each one character per taxon.
QStringList WithColumns(QStringList ASeqs, const QStringList &AColumns)
{
    for (const QString &column : AColumns)
        for (int t = 0; t < int(ASeqs.size()); ++t)
            ASeqs[t] += column.size() == 1 ? column[0] : column[t];
    return ASeqs;
}

} // namespace

// A column of gaps or missing data only fits every constant state: under +I
// its site likelihood is 1, so columns of nothing else leave every
// likelihood as it was, at the same values and after a new fit.
TEST(MLInvariantSitesTest, ColumnsWithoutABaseLeaveTheLikelihoodUnchanged)
{
    const struct
    {
        const char *Name;
        const char *Alignment;
        const char *Tree;
        bool Gamma;
        QStringList Columns;
    } cases[] = {
        {"HKY+I",
         "likelihood/real_woodmouse",
         "likelihood/real_woodmouse",
         false,
         {QStringLiteral("-"), QStringLiteral("?"), QStringLiteral("N")}},
        {"HKY+I+G4",
         "likelihood/real_woodmouse",
         "likelihood/real_woodmouse",
         true,
         {QStringLiteral("-"), QStringLiteral("?"), QStringLiteral("N")}},
        {"GTR+I+G4",
         "likelihood/real_woodmouse",
         "likelihood/real_woodmouse",
         true,
         {QStringLiteral("-"), QStringLiteral("-")}},
        // B and Z stand for any amino acid here.
        {"JTT+I",
         "likelihood/protein_alignment",
         "likelihood/protein_tree",
         false,
         {QStringLiteral("-"), QStringLiteral("X"), QStringLiteral("?"), QStringLiteral("B"),
          QStringLiteral("Z")}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        const TTestAlignment alignment =
            ReadTestFasta(QString::fromLatin1(c.Alignment) + QStringLiteral(".fasta"));
        const auto data = ReadTestNewickFile(QString::fromLatin1(c.Tree) + QStringLiteral(".nwk"),
                                             alignment.Names);
        ASSERT_TRUE(data);
        const QString name = QString::fromLatin1(c.Name);
        const auto newModel = [&] {
            std::unique_ptr<TGammaRateVariationModel> model;
            if (name.startsWith(QLatin1String("JTT")))
                model = std::make_unique<TJTTModel>(0.0, true, false, c.Gamma ? 4 : 1);
            else
                model = NewModel(name.section(QLatin1Char('+'), 0, 0), true, c.Gamma ? 4 : 1);
            return model;
        };
        const QStringList padded = WithColumns(alignment.Seqs, c.Columns);
        auto plainModel = newModel(), paddedModel = newModel();
        plainModel->SetParamsFromSeqs(alignment.Seqs);
        paddedModel->SetParamsFromSeqs(padded);
        TMLTree plain(alignment.Seqs, *data, *plainModel);
        plain.Initialize(true);
        ASSERT_TRUE(plain.Optimize({}, QString()));
        ASSERT_GT(plainModel->Invar, 0.1);

        // The fitted values and branch lengths on the padded data.
        for (const QString &parameter : plainModel->ParameterNames())
            paddedModel->SetParameter(parameter, plainModel->GetParameter(parameter));
        TTreeData fitted(data->NoOfOTUs(), true, false, false);
        plain.GetTreeData(fitted);
        TMLTree same(padded, fitted, *paddedModel);
        EXPECT_NEAR(same.Initialize(false), plain.LogL, 1e-8);

        // A fit of its own ends where the plain data's did.
        auto refitModel = newModel();
        refitModel->SetParamsFromSeqs(padded);
        TMLTree refit(padded, *data, *refitModel);
        refit.Initialize(true);
        ASSERT_TRUE(refit.Optimize({}, QString()));
        EXPECT_NEAR(refit.LogL, plain.LogL, 0.01);
    }
}

// The nucleotide example of phyml, with two columns that hold no base
// (tests/data/likelihood/make_phyml_nucleic.sh). With iqtree2's branch
// lengths and values fixed, each column appended adds what iqtree2's does:
// nothing when every state fits it, the share of the states that fit every
// character of it, and only the variable part when no state does. With the
// topology fixed, the fits end where iqtree2's end. (phyml counts the two
// columns as variable and ends 1.98 below under HKY+I: it is no peer here.)
TEST(MLInvariantSitesTest, ColumnsOfGapsAndAmbiguitiesAgreeWithIqTree)
{
    const TTestAlignment alignment =
        ReadTestFasta(QStringLiteral("likelihood/phyml_nucleic.fasta"));
    const TTestAlignment extra =
        ReadTestFasta(QStringLiteral("likelihood/phyml_nucleic_extra.fasta"));
    const auto data =
        ReadTestNewickFile(QStringLiteral("likelihood/phyml_nucleic.nwk"), alignment.Names);
    ASSERT_TRUE(data);
    ASSERT_EQ(extra.Names, alignment.Names);
    const QStringList columns = {
        QStringLiteral("none"), QStringLiteral("gaps"), QStringLiteral("missing"),
        QStringLiteral("N"),    QStringLiteral("R"),    QStringLiteral("RA"),
        QStringLiteral("RM"),   QStringLiteral("RY"),   QStringLiteral("RN-")};
    int evaluated = 0, fitted = 0;
    for (const QStringList &row :
         ReadReferenceTable(QStringLiteral("likelihood/phyml_nucleic_lnl.tsv"), 3)) {
        SCOPED_TRACE((row[0] + QLatin1Char(' ') + row[1]).toStdString());
        const double peer = row[2].toDouble();
        if (row[0] == QLatin1String("eval")) {
            const int k = int(columns.indexOf(row[1]));
            ASSERT_GE(k, 0);
            QStringList seqs = alignment.Seqs;
            if (k > 0)
                for (int t = 0; t < int(seqs.size()); ++t)
                    seqs[t] += extra.Seqs[t][k - 1];
            // HKY{2}+F{A 0.3, C 0.2, G 0.2, T 0.3}+I{0.4}; our states are A T C G.
            auto model = MakeTestModel(QStringLiteral("HKY"), false, true, seqs,
                                       {0.3, 0.3, 0.2, 0.2}, {2.0}, 0.0, 0.4);
            TMLTree tree(seqs, *data, *model);
            // iqtree2 writes four decimals.
            EXPECT_NEAR(tree.Initialize(false), peer, 1e-4);
            ++evaluated;
            continue;
        }
        const double logL = FitOnTree(row[1], alignment.Seqs, *data);
        // iqtree2 stops up to 0.06 short of our optimum on this tree; the
        // evaluations above show that both score a tree alike.
        EXPECT_GE(logL, peer - 0.05);
        EXPECT_LE(logL, peer + 0.1);
        ++fitted;
    }
    EXPECT_EQ(evaluated, 9);
    EXPECT_EQ(fitted, 4);
}

// What builds on the likelihood sees no such column either: the model test's
// records and the searched tree's likelihood are those of the data without
// them.
TEST(MLInvariantSitesTest, ColumnsWithoutABaseChangeNoModelTestRecordNorSearchedTree)
{
    const TTestAlignment alignment =
        ReadTestFasta(QStringLiteral("likelihood/real_woodmouse.fasta"));
    const QStringList padded = WithColumns(
        alignment.Seqs, {QStringLiteral("-"), QStringLiteral("?"), QStringLiteral("N")});
    std::vector<double> records[2];
    double searched[2] = {0.0, 0.0};
    for (const int k : {0, 1}) {
        SCOPED_TRACE(k ? "padded" : "plain");
        const QStringList &seqs = k ? padded : alignment.Seqs;
        TMLTreeAnalyzer test(seqs, nullptr, std::make_unique<TTN93Model>(0.0, false, 1));
        test.OtuNames = alignment.Names;
        test.NoOfRates = 4;
        test.TestDNAModels(2);
        ASSERT_FALSE(test.IsCanceled);
        for (int i = 0; i < test.ModelInfoList.Count(); ++i)
            records[k].push_back(test.ModelInfoList.GetItems(i)->LnL);

        auto model = std::make_unique<THKYModel>(0.0, true, 4);
        model->SetParamsFromSeqs(seqs);
        TMLTreeAnalyzer search(seqs, nullptr, std::move(model));
        search.InitialTreeMethod = 0;
        search.SearchLevel = 1;
        ASSERT_TRUE(search.SearchMLTree(true));
        searched[k] = search.GetLogLikelihood();
    }
    ASSERT_EQ(records[1].size(), records[0].size());
    for (size_t i = 0; i < records[0].size(); ++i)
        EXPECT_NEAR(records[1][i], records[0][i], 0.01) << "model " << i;
    EXPECT_NEAR(searched[1], searched[0], 0.01);
}
