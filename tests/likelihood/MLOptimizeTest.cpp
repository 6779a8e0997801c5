#include "MLTreeTestSupport.h"

#include "LikelihoodTestSupport.h"

#include "foundation/ErrorMessages.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

std::unique_ptr<TGammaRateVariationModel> NewModel(const QString &AName, bool AGammaInvar)
{
    const int rates = AGammaInvar ? 4 : 1;
    if (AName == QLatin1String("JC"))
        return std::make_unique<TJCModel>(0.0, AGammaInvar, rates);
    if (AName == QLatin1String("K2P"))
        return std::make_unique<TK2Model>(0.0, AGammaInvar, rates);
    if (AName == QLatin1String("T92"))
        return std::make_unique<TT3Model>(0.0, AGammaInvar, rates);
    if (AName == QLatin1String("HKY"))
        return std::make_unique<THKYModel>(0.0, AGammaInvar, rates);
    if (AName == QLatin1String("TN93"))
        return std::make_unique<TTN93Model>(0.0, AGammaInvar, rates);
    return std::make_unique<TGTRModel>(0.0, AGammaInvar, rates);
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
        auto model = NewModel(row[0], row[1] == QLatin1String("1"));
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
