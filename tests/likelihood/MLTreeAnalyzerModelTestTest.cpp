#include "MLTreeTestSupport.h"

#include "LikelihoodTestSupport.h"

#include "foundation/ErrorMessages.h"
#include "likelihood/MLTreeAnalyzer.h"
#include "likelihood/ModelInfo.h"
#include "likelihood/ProteinModels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <mutex>

namespace {

std::unique_ptr<TMLTreeAnalyzer> DNAAnalyzer()
{
    const TTestAlignment alignment = ReadTestFasta(QStringLiteral("modeltest/mt_dna.fasta"));
    auto analyzer = std::make_unique<TMLTreeAnalyzer>(alignment.Seqs, nullptr,
                                                      std::make_unique<TTN93Model>(0.0, false, 1));
    analyzer->OtuNames = alignment.Names;
    return analyzer;
}

// Our index of iqtree2's model name (JC, K2P, HKY+F, TN+F, GTR+F with +I,
// +G4, +I+G4); -1 for a model the test set does not have.
int DNAIndexOf(const QString &AName)
{
    QString base = AName.section(QLatin1Char('+'), 0, 0);
    const int group = QStringList{"GTR", "TN", "HKY", "T92", "K2P", "JC"}.indexOf(base);
    if (group < 0)
        return -1;
    const bool g = AName.contains(QLatin1String("+G"));
    const bool i = AName.contains(QLatin1String("+I"));
    return group * 4 + (g ? 2 : 0) + (i ? 1 : 0);
}

// Every peer row (model, parameters, model-finder lnL, full-run lnL) against
// our record of that model: the parameter count, the log likelihood (ours
// within 0.01 below and 0.05 above the better of the peer's two), AICc and
// BIC recomputed from the peer's value with our sample size ACodedChars,
// and the same best model by BIC.
// A peer that holds a rate at its bound may end below ours: ABounded names
// those models, whose fits need only reach the peer's.
void ExpectRecordsMatchPeer(const TModelInfoList &AList, const std::vector<QStringList> &ARows,
                            const std::function<int(const QString &)> &AIndexOf,
                            std::int64_t ACodedChars,
                            const std::function<bool(const QString &)> &ABounded = {})
{
    double bestOurs = INFINITY, bestPeer = INFINITY;
    int bestOursIndex = -1, bestPeerIndex = -1;
    for (const QStringList &row : ARows) {
        SCOPED_TRACE(row[0].toStdString());
        const int index = AIndexOf(row[0]);
        ASSERT_GE(index, 0);
        const TModelInfo &info = *AList.GetItems(index);
        // The peer counts the branches of the unrooted tree and the model's
        // free parameters as we do.
        EXPECT_EQ(info.NoOfParams, row[1].toInt());
        const bool bounded = ABounded && ABounded(row[0]);
        const double peer = std::max(row[2].toDouble(), row[3].toDouble());
        EXPECT_GE(info.LnL, peer - 0.01);
        // The criteria with this program's sample size (coded characters).
        const int k = row[1].toInt();
        const double N = info.NoOfCodedChars;
        EXPECT_EQ(info.NoOfCodedChars, ACodedChars);
        const double peerBIC = k * std::log(N) - 2.0 * peer;
        const double peerAICc = -2.0 * peer + 2.0 * k + 2.0 * k * (k + 1) / (N - k - 1);
        if (!bounded) {
            EXPECT_LE(info.LnL, peer + 0.05);
            EXPECT_NEAR(info.BIC, peerBIC, 0.1);
            EXPECT_NEAR(info.AICc, peerAICc, 0.1);
        }
        if (info.BIC < bestOurs) {
            bestOurs = info.BIC;
            bestOursIndex = index;
        }
        if (peerBIC < bestPeer) {
            bestPeer = peerBIC;
            bestPeerIndex = index;
        }
    }
    EXPECT_EQ(bestOursIndex, bestPeerIndex);
}

} // namespace

TEST(MLModelTestTest, TestTreeIsTheNeighborJoiningTreeOfPDistances)
{
    auto analyzer = DNAAnalyzer();
    const auto tree = analyzer->MakeModelTestTree(false);
    const auto peer =
        ReadTestNewickFile(QStringLiteral("modeltest/mt_dna_nj.nwk"), analyzer->OtuNames);
    ASSERT_TRUE(peer);
    EXPECT_EQ(SplitsOf(*tree), SplitsOf(*peer));
}

TEST(MLModelTestTest, TestSetsInIndexOrder)
{
    const struct
    {
        int Index;
        const char *Name;
        int Rates;
        bool Invar;
    } cases[] = {
        {0, "GTR", 1, false},  {2, "GTR+G", 5, false},  {7, "TN93+G+I", 5, true},
        {9, "HKY+I", 1, true}, {12, "T92", 1, false},   {19, "K2+G+I", 5, true},
        {21, "JC+I", 1, true}, {23, "JC+G+I", 5, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Index);
        auto model = CreateModelTestModel(false, c.Index, 5);
        TModelInfo info;
        model->GetInfo(&info);
        EXPECT_EQ(info.ModelName, QLatin1String(c.Name));
        EXPECT_EQ(model->NoOfRates, c.Rates);
        EXPECT_EQ(model->UseInvar, c.Invar);
        EXPECT_EQ(model->Gamma, 0.0);
    }
}

TEST(MLModelTestTest, AminoAcidTestSetInIndexOrder)
{
    const struct
    {
        int Index;
        const char *Name;
        const char *ProgressName;
        int Rates;
        bool Invar;
        bool Freq;
    } cases[] = {
        {0, "Dayhoff", "Dayhoff", 1, false, false},
        {4, "Dayhoff+F", "Dayhoff + F", 1, false, true},
        {10, "JTT+G", "JTT + G", 5, false, false},
        {17, "WAG+I", "WAG + I", 1, true, false},
        {31, "LG+G+I+F", "LG + G + I + F", 5, true, true},
        {35, "mtREV24+G+I", "mtREV24 + G + I", 5, true, false},
        {46, "cpREV+G+F", "cpREV + G + F", 5, false, true},
        {55, "rtREV+G+I+F", "rtREV + G + I + F", 5, true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Index);
        auto model = CreateModelTestModel(true, c.Index, 5);
        TModelInfo info;
        model->GetInfo(&info);
        EXPECT_EQ(info.ModelName, QLatin1String(c.Name));
        EXPECT_EQ(ModelTestModelName(*model), QLatin1String(c.ProgressName));
        EXPECT_EQ(model->NoOfRates, c.Rates);
        EXPECT_EQ(model->UseInvar, c.Invar);
        EXPECT_EQ(UsesDataFrequencies(*model), c.Freq);
        EXPECT_EQ(model->Gamma, 0.0);
    }
    EXPECT_THROW(CreateModelTestModel(true, 56, 5), EVexaError);
    EXPECT_THROW(CreateModelTestModel(false, 24, 5), EVexaError);
}

TEST(MLModelTestTest, WorkerCountFollowsThreadsAndMemory)
{
    const std::int64_t plenty = std::int64_t(1) << 40;
    const std::int64_t little = 1000;
    // 50 % of 10,000 less 24 models of 100 leaves 2,600: two workers of 1,000.
    const std::int64_t some = 10000;
    const struct
    {
        int MaxThreads;
        int Models;
        const std::int64_t *Available;
        int Expected;
    } cases[] = {
        {1, 24, &plenty, 1}, {100, 24, &plenty, 24}, {100, 56, &plenty, 56}, {8, 24, nullptr, 8},
        {8, 24, &little, 1}, {8, 24, &some, 2},      {0, 24, nullptr, 1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ModelTestWorkerCount(c.MaxThreads, c.Models, 1000.0, 100, c.Available, 50),
                  c.Expected)
            << c.MaxThreads << " " << c.Models;
    // The estimate is generous: every worker is priced as a 20-state tree.
    EXPECT_GT(EstimateTestMemory(40, 2000, 1000, true), EstimateTestMemory(40, 2000, 1000, false));
    EXPECT_GT(EstimateTestMemory(40, 2000, 1000, false), 40.0 * 2000 * 20 * 5 * 8);
    // Two sequences of one site, by hand: a node of 216 + 8R + 8RS + 8S^2 +
    // 24NS + 24R(N+1) + 23(N+1) = 5,022 bytes (R = 5, S = 20, N = 1), four
    // of them, the sequences (2) and 209, the protein model's 41,166; with
    // 8 + 2 + the test tree's 1,000 + 37 that is 62,512, times 1.1 or 2.1.
    EXPECT_EQ(EstimateTestMemory(2, 1, 1000, false), 68763.0);
    EXPECT_EQ(EstimateTestMemory(2, 1, 1000, true), 131275.0);
    // An amino-acid worker is priced at least at its two trees' blocks:
    // three at every internal node, of 1,000 sites x 20 states, for five
    // categories and for one.
    EXPECT_GE(EstimateTestMemory(1000, 1000, 0, true), 999.0 * 3 * 1000 * (5 + 1) * 20 * 8);
    // 1,000 sequences of 1,000 sites are about 1.4 GB a worker: eight of
    // them fit into half of 24 GiB.
    const std::int64_t desktop = std::int64_t(24) << 30;
    EXPECT_EQ(ModelTestWorkerCount(8, 24, EstimateTestMemory(1000, 1000, 0, false),
                                   EstimateDNAModelMemory(1000, 5), &desktop, 50),
              8);
}

// The 24 nucleotide models on mt_dna.fasta against iqtree2 on the same
// topology (tests/data/modeltest/make_reference_values.sh), with four
// gamma categories as iqtree2 fits them.
TEST(MLModelTestTest, NucleotideModelsMatchIqTree)
{
    auto analyzer = DNAAnalyzer();
    analyzer->NoOfRates = 4;
    QStringList names;
    std::mutex lock;
    analyzer->ModelTestProgress = [&](int, const QString &AName, const QString &) {
        std::lock_guard<std::mutex> guard(lock);
        names << AName;
        return false;
    };
    analyzer->TestDNAModels(2);
    ASSERT_FALSE(analyzer->IsCanceled);
    ASSERT_EQ(analyzer->ModelInfoList.Count(), 24);
    EXPECT_EQ(names.size(), 24);
    for (const QString &name : names)
        EXPECT_TRUE(name == QLatin1String("Thread-1") || name == QLatin1String("Thread-2"))
            << name.toStdString();

    const auto rows = ReadReferenceTable(QStringLiteral("modeltest/mt_dna_iqtree.tsv"), 4);
    ASSERT_EQ(rows.size(), 20u);
    ExpectRecordsMatchPeer(analyzer->ModelInfoList, rows, DNAIndexOf, 14 * 1500);
    // T92 is not in the peer's set; its records are filled all the same.
    for (int i = 12; i < 16; ++i)
        EXPECT_LT(analyzer->ModelInfoList.GetItems(i)->LnL, 0.0);
}

// A real alignment with 94 % constant sites and missing data (ape's
// woodmouse; tests/data/modeltest/make_reference_values.sh): the +I fits
// reach iqtree2's, and both pick HKY+F+I by BIC.
TEST(MLModelTestTest, RealAlignmentWithManyConstantSitesPicksIqTreesModel)
{
    const TTestAlignment alignment =
        ReadTestFasta(QStringLiteral("likelihood/real_woodmouse.fasta"));
    TMLTreeAnalyzer analyzer(alignment.Seqs, nullptr, std::make_unique<TTN93Model>(0.0, false, 1));
    analyzer.OtuNames = alignment.Names;
    analyzer.NoOfRates = 4;
    const auto tree = analyzer.MakeModelTestTree(false);
    const auto peerTree =
        ReadTestNewickFile(QStringLiteral("modeltest/woodmouse_nj.nwk"), alignment.Names);
    ASSERT_TRUE(peerTree);
    ASSERT_EQ(SplitsOf(*tree), SplitsOf(*peerTree));
    analyzer.TestDNAModels(2);
    ASSERT_FALSE(analyzer.IsCanceled);
    const auto rows = ReadReferenceTable(QStringLiteral("modeltest/woodmouse_iqtree.tsv"), 4);
    ASSERT_EQ(rows.size(), 20u);
    // The bases A, C, G and T of the 15 x 965 sites, without the N's.
    // iqtree2 holds the A-T exchangeability of GTR at its bound of 0.0001,
    // where the data take it to 0.
    ExpectRecordsMatchPeer(
        analyzer.ModelInfoList, rows, DNAIndexOf, 14370,
        [](const QString &AName) { return AName.startsWith(QLatin1String("GTR")); });
    double best = INFINITY;
    QString name;
    for (int i = 0; i < analyzer.ModelInfoList.Count(); ++i)
        if (analyzer.ModelInfoList.GetItems(i)->BIC < best) {
            best = analyzer.ModelInfoList.GetItems(i)->BIC;
            name = analyzer.ModelInfoList.GetItems(i)->ModelName;
        }
    EXPECT_EQ(name, QStringLiteral("HKY+I"));
}

// The 56 amino-acid models on mt_protein.fasta against iqtree2 on the same
// topology (tests/data/modeltest/make_reference_values.sh), four gamma
// categories as iqtree2 fits them.
TEST(MLModelTestTest, AminoAcidModelsMatchIqTree)
{
    const TTestAlignment alignment = ReadTestFasta(QStringLiteral("modeltest/mt_protein.fasta"));
    TMLTreeAnalyzer analyzer(alignment.Seqs, nullptr,
                             std::make_unique<TJTTModel>(0.0, false, false, 1));
    analyzer.NoOfRates = 4;
    const auto tree = analyzer.MakeModelTestTree(true);
    const auto peerTree =
        ReadTestNewickFile(QStringLiteral("modeltest/mt_protein_nj.nwk"), alignment.Names);
    ASSERT_TRUE(peerTree);
    ASSERT_EQ(SplitsOf(*tree), SplitsOf(*peerTree));
    QStringList models;
    std::mutex lock;
    analyzer.ModelTestProgress = [&](int, const QString &, const QString &AModel) {
        std::lock_guard<std::mutex> guard(lock);
        models << AModel;
        return false;
    };
    analyzer.TestProteinModels(2);
    ASSERT_FALSE(analyzer.IsCanceled);
    ASSERT_EQ(analyzer.ModelInfoList.Count(), 56);
    EXPECT_EQ(models.size(), 56);
    EXPECT_TRUE(models.contains(QStringLiteral("Dayhoff + F")));
    EXPECT_EQ(analyzer.ModelInfoList.GetItems(4)->ModelName, QLatin1String("Dayhoff+F"));
    EXPECT_EQ(analyzer.ModelInfoList.GetItems(55)->ModelName, QLatin1String("rtREV+G+I+F"));

    const auto rows = ReadReferenceTable(QStringLiteral("modeltest/mt_protein_iqtree.tsv"), 4);
    ASSERT_EQ(rows.size(), 56u);
    const auto indexOf = [](const QString &AName) {
        const QStringList groups{"Dayhoff", "JTT", "WAG", "LG", "mtREV", "cpREV", "rtREV"};
        const int group = groups.indexOf(AName.section(QLatin1Char('+'), 0, 0));
        if (group < 0)
            return -1;
        return group * 8 + (AName.contains(QLatin1String("+F")) ? 4 : 0) +
               (AName.contains(QLatin1String("+G")) ? 2 : 0) +
               (AName.contains(QLatin1String("+I")) ? 1 : 0);
    };
    ExpectRecordsMatchPeer(analyzer.ModelInfoList, rows, indexOf, 10 * 400);
}

// Each model's fit starts from branch lengths fitted before it; which ones
// must not depend on how many workers share the models out, so the records
// are the same with one worker, with three, and with two that memory
// allows where five threads were asked for (fits of three and two threads).
TEST(MLModelTestTest, RecordsDoNotDependOnTheNumberOfWorkers)
{
    const TTestAlignment alignment = ReadTestFasta(QStringLiteral("modeltest/mt_dna.fasta"));
    QStringList seqs;
    for (const QString &s : alignment.Seqs)
        seqs << s.left(300);
    const std::int64_t twoWorkers =
        std::int64_t(4.5 * EstimateTestMemory(int(seqs.size()), 300, 0, false));
    const struct
    {
        int Threads;
        const std::int64_t *Available;
    } runs[] = {{1, nullptr}, {3, nullptr}, {5, &twoWorkers}};
    std::vector<std::vector<double>> logL;
    for (const auto &run : runs) {
        TMLTreeAnalyzer analyzer(seqs, nullptr, std::make_unique<TTN93Model>(0.0, false, 1));
        analyzer.NoOfRates = 4;
        if (run.Available)
            analyzer.AvailablePhysicalMemory = [&](std::int64_t &ABytes) {
                ABytes = *run.Available;
                return true;
            };
        analyzer.TestDNAModels(run.Threads);
        ASSERT_FALSE(analyzer.IsCanceled);
        ASSERT_EQ(analyzer.ModelInfoList.Count(), 24);
        logL.emplace_back();
        for (int i = 0; i < 24; ++i)
            logL.back().push_back(analyzer.ModelInfoList.GetItems(i)->LnL);
    }
    EXPECT_EQ(logL[0], logL[1]);
    EXPECT_EQ(logL[0], logL[2]);
    // Richer models fit at least as well as the ones nested in them.
    for (int v = 0; v < 4; ++v) {
        SCOPED_TRACE(v);
        EXPECT_GE(logL[0][v], logL[0][4 + v] - 1e-3);
        EXPECT_GE(logL[0][4 + v], logL[0][8 + v] - 1e-3);
        EXPECT_GE(logL[0][8 + v], logL[0][16 + v] - 1e-3);
        EXPECT_GE(logL[0][16 + v], logL[0][20 + v] - 1e-3);
    }
}

TEST(MLModelTestTest, StopAfterTheFirstModelKeepsNoRecord)
{
    auto analyzer = DNAAnalyzer();
    int reports = 0;
    std::mutex lock;
    analyzer->ModelTestProgress = [&](int APercent, const QString &, const QString &AModel) {
        std::lock_guard<std::mutex> guard(lock);
        if (reports == 0) {
            EXPECT_EQ(APercent, 0);
            EXPECT_EQ(AModel, QLatin1String("GTR"));
        }
        return ++reports > 1;
    };
    bool finished = false;
    analyzer->OnProgress = [&](int, const QString &AStatus) {
        finished = finished || AStatus == QLatin1String("Finishing test");
        return false;
    };
    analyzer->TestDNAModels(1);
    EXPECT_TRUE(analyzer->IsCanceled);
    EXPECT_EQ(analyzer->ModelInfoList.Count(), 0);
    EXPECT_FALSE(finished);
}

TEST(MLModelTestTest, RefusesTooFewSitesForTheRichestModel)
{
    const QStringList seqs{"ACGT", "ACGA", "AGGT", "TCGT"};
    TMLTreeAnalyzer analyzer(seqs, nullptr, std::make_unique<TJCModel>(0.0, false, 1));
    try {
        analyzer.TestDNAModels(1);
        ADD_FAILURE() << "accepted";
    } catch (const EVexaError &e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith(
            QLatin1String("Too few sites for the model test")))
            << e.what();
    }
    EXPECT_EQ(analyzer.ModelInfoList.Count(), 0);
}
