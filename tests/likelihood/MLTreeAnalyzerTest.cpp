#include "MLTreeTestSupport.h"

#include "LikelihoodTestSupport.h"

#include "foundation/ErrorMessages.h"
#include "foundation/SystemServices.h"
#include "likelihood/MLTree.h"
#include "likelihood/MLTreeAnalyzer.h"
#include "likelihood/ModelInfo.h"
#include "likelihood/ProteinModels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace {

// n sequences of ASites sites drawn from a small cycle of patterns, so that
// every pair differs and nothing is constant everywhere.
QStringList MakeSeqs(int n, int ASites)
{
    const QString bases = QStringLiteral("ACGT");
    QStringList seqs;
    for (int i = 0; i < n; ++i) {
        QString s;
        for (int k = 0; k < ASites; ++k)
            s += bases[(k * (i + 1) + (k % 7) * i + k / 5) % 4];
        seqs << s;
    }
    return seqs;
}

std::unique_ptr<TMLTreeAnalyzer> SmallAnalyzer(bool AWithTree)
{
    const TTestAlignment alignment = ReadTestFasta(QStringLiteral("likelihood/ml_alignment.fasta"));
    auto tree = AWithTree
                    ? ReadTestNewickFile(QStringLiteral("likelihood/ml_tree.nwk"), alignment.Names)
                    : nullptr;
    auto analyzer = std::make_unique<TMLTreeAnalyzer>(alignment.Seqs, std::move(tree),
                                                      std::make_unique<THKYModel>(0.0, false, 1));
    analyzer->GetModel()->SetParamsFromSeqs(alignment.Seqs);
    analyzer->SetNoOfThreads(1);
    return analyzer;
}

} // namespace

TEST(MLTreeAnalyzerTest, ModelRecordCountsParametersAndCriteria)
{
    struct Case
    {
        const char *Name;
        int Seqs;
        int CodedChars;
        double LnL;
        int K;
        double AICc;
        double BIC;
    };
    // GTR+G+I on 10 sequences: 8 + 17 + 1 + 1; JC alone on 4: 0 + 5.
    const Case cases[] = {
        {"GTR+G+I", 10, 1000, -5000.0, 27, 10055.5556, 10186.5094},
        {"JC", 4, 400, -1000.0, 5, 2000.0 + 10.0 + 60.0 / 394.0, 5 * std::log(400.0) + 2000.0},
        // No room for the small-sample correction: AICc undefined.
        {"JC-small", 4, 6, -10.0, 5, std::nan(""), 5 * std::log(6.0) + 20.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        std::unique_ptr<TGammaRateVariationModel> model;
        if (QLatin1String(c.Name) == QLatin1String("GTR+G+I"))
            model = std::make_unique<TGTRModel>(0.5, true, 4);
        else
            model = std::make_unique<TJCModel>(0.0, false, 1);
        model->SetParamsFromSeqs(MakeSeqs(c.Seqs, 50));
        model->NoOfCodedChars = c.CodedChars;
        TModelInfo info;
        CompleteModelInfo(info, *model, c.Seqs, c.LnL);
        EXPECT_EQ(info.NoOfParams, c.K);
        EXPECT_DOUBLE_EQ(info.LnL, c.LnL);
        if (std::isnan(c.AICc))
            EXPECT_TRUE(std::isnan(info.AICc));
        else
            EXPECT_NEAR(info.AICc, c.AICc, 5e-5);
        EXPECT_NEAR(info.BIC, c.BIC, 5e-5);
    }
}

// A rich model on a tiny alignment leaves the small-sample correction
// undefined; the result summary still has its lines, AICc among them.
TEST(MLTreeAnalyzerTest, SummaryOfAFitWithoutRoomForTheAICcCorrection)
{
    const QStringList names = {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"),
                               QStringLiteral("D")};
    const QStringList seqs = {QStringLiteral("ACGT"), QStringLiteral("ACGA"),
                              QStringLiteral("ATGA"), QStringLiteral("GTCA")};
    auto model = std::make_unique<TGTRModel>(0.0, true, 4);
    model->SetParamsFromSeqs(seqs);
    TMLTreeAnalyzer analyzer(seqs, ReadTestNewick(QStringLiteral("((A,B),(C,D));"), names),
                             std::move(model));
    analyzer.SetNoOfThreads(1);
    analyzer.Optimize();
    TModelInfo info;
    analyzer.GetModelInfo(info);
    ASSERT_EQ(info.NoOfParams, 15); // 8 + 5 branches + shape + invariant share; 16 characters
    ASSERT_TRUE(std::isnan(info.AICc));
    const QStringList lines = ModelInfoToStrings(info);
    ASSERT_EQ(lines.size(), 9);
    EXPECT_EQ(lines[3], QStringLiteral("AICc").leftJustified(40) + QStringLiteral("= n/a"));
    EXPECT_TRUE(lines[4].startsWith(QStringLiteral("BIC"))) << lines[4].toStdString();
}

TEST(MLTreeAnalyzerTest, RateMatrixIsNormalisedWhateverTheRate)
{
    for (const double kappa : {1.0, 7.5}) {
        TK2Model model(0.0, false, 1);
        model.SetParamsFromSeqs(MakeSeqs(4, 40));
        model.Kappa = kappa;
        TModelInfo info;
        CompleteModelInfo(info, model, 4, -100.0);
        double off = 0.0;
        for (int i = 0; i < 4; ++i) {
            double row = 0.0;
            for (int j = 0; j < 4; ++j) {
                row += info.RateMatrix[i][j];
                if (i != j)
                    off += info.RateMatrix[i][j];
            }
            EXPECT_NEAR(row, 0.0, 1e-12);
        }
        EXPECT_NEAR(off, 1.0, 1e-12);
        if (kappa == 1.0) {
            EXPECT_NEAR(info.RateMatrix[0][1], 1.0 / 12.0, 1e-12);
            EXPECT_NEAR(info.RateMatrix[2][2], -3.0 / 12.0, 1e-12);
        }
    }
}

TEST(MLTreeAnalyzerTest, StepsWithoutTreeDoNothingAndThreadsAreCapped)
{
    auto analyzer = SmallAnalyzer(false);
    EXPECT_FALSE(analyzer->HasInitialTree());
    EXPECT_FALSE(analyzer->GetIsUserTree());
    analyzer->Initialize();
    analyzer->Optimize();
    analyzer->OptimizeBLens();
    analyzer->OptimizeParams();
    EXPECT_EQ(analyzer->GetMLTree(), nullptr);
    EXPECT_EQ(analyzer->GetLogLikelihood(), 0.0);
    const int processors = std::max(1, GetNumberOfProcessors());
    analyzer->SetNoOfThreads(processors + 60);
    EXPECT_EQ(analyzer->GetNoOfThreads(), processors);
    analyzer->SetNoOfThreads(0);
    EXPECT_EQ(analyzer->GetNoOfThreads(), 0);
    EXPECT_EQ(analyzer->SampleTimes.size(), size_t(16));
}

TEST(MLTreeAnalyzerTest, RefusesDataAndTreesThatCannotCarryAnAnalysis)
{
    const auto model = [] { return std::make_unique<TJCModel>(0.0, false, 1); };
    const struct
    {
        const char *Name;
        QStringList Seqs;
        int TreeTaxa;
        const char *Message;
    } cases[] = {
        {"two sequences", {"ACGT", "ACGA"}, 0, "at least 3 sequences"},
        {"no sites", {"", "", ""}, 0, "at least one site"},
        {"unaligned", {"ACGT", "ACG", "ACGT"}, 0, "not aligned"},
        {"tree of other taxa", MakeSeqs(5, 20), 4, "does not match the data"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        auto tree =
            c.TreeTaxa > 0 ? std::make_unique<TTreeData>(c.TreeTaxa, true, false, false) : nullptr;
        try {
            TMLTreeAnalyzer analyzer(c.Seqs, std::move(tree), model());
            ADD_FAILURE() << "accepted";
        } catch (const EVexaError &e) {
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QLatin1String(c.Message))) << e.what();
        }
    }
}

TEST(MLTreeAnalyzerTest, AnalysesAUserTreeAndCopies)
{
    auto analyzer = SmallAnalyzer(true);
    ASSERT_TRUE(analyzer->GetIsUserTree());
    analyzer->Initialize();
    const double first = analyzer->GetLogLikelihood();
    EXPECT_LT(first, 0.0);
    analyzer->Optimize();
    const double optimised = analyzer->GetLogLikelihood();
    // The HKY value iqtree2 reaches on this tree (ml_optimised_lnl.tsv).
    EXPECT_GE(optimised, -13612.3801 - 0.01);
    EXPECT_GE(optimised, first);

    TMLTreeAnalyzer copy;
    copy.Assign(*analyzer);
    ASSERT_NE(copy.GetMLTree(), nullptr);
    EXPECT_NE(copy.GetModel(), analyzer->GetModel());
    EXPECT_EQ(copy.GetMLTree()->Model, copy.GetModel());
    EXPECT_NEAR(copy.GetLogLikelihood(), optimised, 1e-6);
    analyzer.reset();
    copy.Optimize();
    EXPECT_GE(copy.GetLogLikelihood(), optimised - 1e-6);
}

// A user tree's optimisation ends with the first full round that gains less
// than 0.01, as the peer's does, and reaches what rounds run to the
// analyzer's own threshold reach, within that.
TEST(MLTreeAnalyzerTest, UserTreeRoundsEndOnceTheGainIsSmall)
{
    auto analyzer = SmallAnalyzer(true);
    // The log likelihood as each full round starts (the branch lengths'
    // opening report), then at the end.
    std::vector<double> atRound;
    analyzer->CheckCancel = [&](int APercent, const QString &AStatus) {
        if (APercent == 2 && AStatus == QLatin1String("Optimizing branch lengths"))
            atRound.push_back(analyzer->GetLogLikelihood());
        return false;
    };
    analyzer->Initialize();
    analyzer->Optimize();
    atRound.push_back(analyzer->GetLogLikelihood());
    ASSERT_GE(atRound.size(), 3u);
    for (std::size_t r = 1; r + 1 < atRound.size(); ++r)
        EXPECT_GE(atRound[r] - atRound[r - 1], 0.01) << "round " << r;
    EXPECT_LT(std::fabs(atRound.back() - atRound[atRound.size() - 2]), 0.01);

    auto full = SmallAnalyzer(true);
    full->Initialize();
    full->GetMLTree()->Optimize({}, QString());
    EXPECT_GE(analyzer->GetLogLikelihood(), full->GetLogLikelihood() - 0.01);
    // The tolerance is the user-tree analysis's alone.
    EXPECT_EQ(analyzer->GetMLTree()->RoundTolerance, 0.0);
}

// Support values on a user tree fix no branch: the tree with and without
// them, or with labels that are no numbers, reaches the same optimum, the
// peer's.
TEST(MLTreeAnalyzerTest, SupportValuesOnTheUserTreeFixNoBranch)
{
    const TTestAlignment alignment = ReadTestFasta(QStringLiteral("likelihood/ml_alignment.fasta"));
    const QString newick =
        ReadTestDataLines(QStringLiteral("likelihood/ml_tree.nwk")).join(QString());
    const struct
    {
        const char *Name;
        QString Newick;
        bool Supports;
    } cases[] = {
        {"without supports", newick, false},
        {"with supports", WithSupportValues(newick), true},
        {"with labels", WithSupportValues(newick, true), false},
    };
    double plain = 0.0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        auto tree = ReadTestNewick(c.Newick, alignment.Names);
        ASSERT_TRUE(tree);
        ASSERT_EQ(HasSupportValues(*tree), c.Supports);
        TMLTreeAnalyzer analyzer(alignment.Seqs, std::move(tree),
                                 std::make_unique<THKYModel>(0.0, false, 1));
        analyzer.GetModel()->SetParamsFromSeqs(alignment.Seqs);
        analyzer.SetNoOfThreads(1);
        analyzer.Optimize();
        const TMLTree &ml = *analyzer.GetMLTree();
        for (int i = 0; i < 2 * ml.NoOfOTUs - 1; ++i)
            EXPECT_FALSE(ml.Node[i]->FixedBLen) << "node " << i;
        const double logL = analyzer.GetLogLikelihood();
        // The HKY value iqtree2 reaches on this tree (ml_optimised_lnl.tsv).
        EXPECT_GE(logL, -13612.3801 - 0.01);
        if (&c == cases)
            plain = logL;
        EXPECT_NEAR(logL, plain, 1e-6);
    }
}

TEST(MLTreeAnalyzerTest, StopRequestedThroughCheckCancelEndsTheStep)
{
    auto analyzer = SmallAnalyzer(true);
    int asked = 0;
    analyzer->CheckCancel = [&](int, const QString &) { return ++asked > 2; };
    EXPECT_THROW(analyzer->Initialize(), EVexaStopped);
    EXPECT_TRUE(analyzer->IsCanceled);
}

TEST(MLTreeAnalyzerTest, InitialTreesByEveryMethod)
{
    const TTestAlignment alignment = ReadTestFasta(QStringLiteral("likelihood/ml_alignment.fasta"));
    double nj = 0.0;
    for (const int method : {0, 1, 2, 3, 4}) {
        SCOPED_TRACE(method);
        TMLTreeAnalyzer analyzer(alignment.Seqs, nullptr,
                                 std::make_unique<THKYModel>(0.0, false, 1));
        analyzer.GetModel()->SetParamsFromSeqs(alignment.Seqs);
        analyzer.SetNoOfThreads(1);
        QStringList statuses;
        analyzer.OnProgress = [&](int, const QString &AStatus) {
            statuses << AStatus;
            return false;
        };
        analyzer.MakeInitialTree(method);
        ASSERT_TRUE(analyzer.HasInitialTree());
        // Parsimony computes no distances.
        EXPECT_EQ(statuses.contains(QStringLiteral("Making initial tree")), method != 3);
        analyzer.MakeInitialBLens();
        ASSERT_NE(analyzer.GetMLTree(), nullptr);
        for (int v = 0; v < 2 * 16 - 2; ++v)
            EXPECT_GE(analyzer.GetInitTree()->BLen(v), 0.0);
        ASSERT_TRUE(analyzer.OptimizeInitialTree(false));
        const double lnl = analyzer.GetLogLikelihood();
        EXPECT_TRUE(std::isfinite(lnl));
        if (method == 0)
            nj = lnl;
        // 1,200 sites: the automatic choice compares NJ and BIONJ and keeps
        // the likelier, which is at least as likely as NJ here.
        if (method == 4) {
            EXPECT_GE(lnl, nj - 1.0);
        }
    }
}

// From 2,000 covered sites the automatic choice is the NJ tree alone: no
// likelihood compares it with BIONJ or the parsimony tree, which differ from
// it here (60 taxa of the large test alignment, its 200 sites ten times
// over: 2,000 sites with the distances of 200).
TEST(MLTreeAnalyzerTest, AutomaticInitialTreeOfALongAlignmentIsNeighbourJoining)
{
    QStringList seqs =
        ReadTestFasta(QStringLiteral("likelihood/ml_big_alignment.fasta")).Seqs.mid(0, 60);
    for (QString &s : seqs)
        s = s.repeated(10);
    const auto initialTree = [&](int AMethod) {
        TMLTreeAnalyzer analyzer(seqs, nullptr, std::make_unique<THKYModel>(0.0, false, 1));
        analyzer.GetModel()->SetParamsFromSeqs(seqs);
        analyzer.SetNoOfThreads(2);
        analyzer.MakeInitialTree(AMethod);
        EXPECT_TRUE(analyzer.HasInitialTree());
        return SplitsOf(*analyzer.GetInitTree());
    };
    const auto nj = initialTree(0);
    ASSERT_NE(nj, initialTree(1)) << "BIONJ must differ for the test to tell them apart";
    ASSERT_NE(nj, initialTree(3)) << "so must the parsimony tree";
    EXPECT_EQ(initialTree(4), nj);
}

// Amino-acid data: the distance methods take Poisson p-distances (400
// sites), compared with ape's trees of the same proportions
// (tests/data/modeltest/make_alignments.R, make_protein_bionj.R); parsimony
// works on the amino-acid letters.
TEST(MLTreeAnalyzerTest, ProteinInitialTreesByEveryMethod)
{
    const TTestAlignment alignment = ReadTestFasta(QStringLiteral("modeltest/mt_protein.fasta"));
    const auto nj =
        ReadTestNewickFile(QStringLiteral("modeltest/mt_protein_nj.nwk"), alignment.Names);
    const auto bionj =
        ReadTestNewickFile(QStringLiteral("modeltest/mt_protein_bionj.nwk"), alignment.Names);
    ASSERT_TRUE(nj && bionj);
    const struct
    {
        int Method;
        const TTreeData *Peer;
    } cases[] = {{0, nj.get()}, {1, bionj.get()}, {2, nullptr}, {3, nullptr}, {4, bionj.get()}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Method);
        TMLTreeAnalyzer analyzer(alignment.Seqs, nullptr,
                                 std::make_unique<TLGModel>(0.0, false, true, 4));
        analyzer.GetModel()->SetParamsFromSeqs(alignment.Seqs);
        analyzer.SetNoOfThreads(2);
        analyzer.MakeInitialTree(c.Method);
        ASSERT_TRUE(analyzer.HasInitialTree());
        if (c.Peer) {
            EXPECT_EQ(SplitsOf(*analyzer.GetInitTree()), SplitsOf(*c.Peer));
        }
        ASSERT_TRUE(analyzer.OptimizeInitialTree(false));
        EXPECT_TRUE(std::isfinite(analyzer.GetLogLikelihood()));
        EXPECT_LT(analyzer.GetLogLikelihood(), 0.0);
    }
}

// A taxon whose coded sites a bootstrap replicate did not draw tells
// nothing about its branch: the branch stops at the longest length a
// branch takes instead of doubling without end (where the matrices of an
// eigenvalue meant to be 0 blew up, to a positive log likelihood with
// Poisson+F), and the log likelihood is that of the tree with the branch at
// that length.
TEST(MLTreeAnalyzerTest, ABranchWithoutInformationStopsAtTheLongestLength)
{
    const struct
    {
        const char *Name;
        const char *Fasta;
        std::function<std::unique_ptr<TGammaRateVariationModel>()> Model;
    } cases[] = {
        {"LG+F", "modeltest/mt_protein.fasta",
         [] { return std::make_unique<TLGModel>(0.0, false, true, 1); }},
        {"Poisson+F", "modeltest/mt_protein.fasta",
         [] { return std::make_unique<TPoissonModel>(0.0, false, true, 1); }},
        {"HKY", "likelihood/ml_alignment.fasta",
         [] { return std::make_unique<THKYModel>(0.0, false, 1); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        QStringList seqs = ReadTestFasta(QString::fromLatin1(c.Fasta)).Seqs;
        // The last taxon is coded at its first two sites only, and the
        // replicate drew neither of them.
        const int n = int(seqs.size());
        const int sites = int(seqs[0].size());
        seqs[n - 1] = seqs[n - 1].left(2) + QString(sites - 2, QLatin1Char('-'));
        TSiteWeights weights(std::size_t(sites) + 1, 1);
        weights[0] = weights[1] = weights[2] = 0;
        TMLTreeAnalyzer analyzer(seqs, nullptr, c.Model());
        TGammaRateVariationModel &model = *analyzer.GetModel();
        model.SiteWeights = &weights;
        model.SetParamsFromSeqs(seqs);
        analyzer.SetNoOfThreads(1);
        analyzer.InitialTreeMethod = 0;
        analyzer.SearchLevel = 1;
        ASSERT_TRUE(analyzer.SearchMLTree(true));
        const double logL = analyzer.GetLogLikelihood();
        EXPECT_LT(logL, 0.0);
        TTreeData tree(n, true, false, false);
        analyzer.GetTreeData(tree);
        for (int v = 0; v < 2 * n - 2; ++v)
            EXPECT_TRUE(tree.BLen(v) >= 0.0 && tree.BLen(v) <= 10.0)
                << "branch " << v << ": " << tree.BLen(v);
        tree.SetBLen(n - 1, 10.0);
        TMLTree atLongest(seqs, tree, model);
        EXPECT_NEAR(atLongest.Initialize(false), logL, 1e-6);
    }
}

// A branch whose likelihood keeps rising towards an infinite length ends
// at the same longest length iqtree2 gives it, with iqtree2's likelihood
// (saturated_taxon.tsv).
TEST(MLTreeAnalyzerTest, ASaturatedBranchEndsAtTheLongestLengthAsIqTreeDoes)
{
    const TTestAlignment alignment =
        ReadTestFasta(QStringLiteral("likelihood/saturated_taxon.fasta"));
    const auto rows = ReadReferenceTable(QStringLiteral("likelihood/saturated_taxon.tsv"), 3);
    ASSERT_EQ(rows.size(), 2u);
    for (const QStringList &row : rows) {
        SCOPED_TRACE(row[0].toStdString());
        std::unique_ptr<TGammaRateVariationModel> model;
        if (row[0] == QLatin1String("LG+F"))
            model = std::make_unique<TLGModel>(0.0, false, true, 1);
        else
            model = std::make_unique<TPoissonModel>(0.0, false, true, 1);
        model->SetParamsFromSeqs(alignment.Seqs);
        TMLTreeAnalyzer analyzer(
            alignment.Seqs,
            ReadTestNewickFile(QStringLiteral("likelihood/saturated_taxon.nwk"), alignment.Names),
            std::move(model));
        analyzer.SetNoOfThreads(1);
        analyzer.Initialize();
        analyzer.Optimize();
        EXPECT_NEAR(analyzer.GetLogLikelihood(), row[1].toDouble(), 0.01);
        TTreeData tree(int(alignment.Seqs.size()), true, false, false);
        analyzer.GetTreeData(tree);
        const int taxon = int(alignment.Names.indexOf(QStringLiteral("P10")));
        EXPECT_NEAR(tree.BLen(taxon), row[2].toDouble(), 1e-4);
    }
}

TEST(MLTreeAnalyzerTest, InitialTreeStopsInItsCancelChecks)
{
    auto analyzer = SmallAnalyzer(false);
    analyzer->MakeInitialTree(1);
    analyzer->CheckCancel = [](int, const QString &) { return true; };
    EXPECT_THROW(analyzer->MakeInitialBLens(), EVexaStopped);
    EXPECT_TRUE(analyzer->IsCanceled);
}
