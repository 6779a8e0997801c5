/*
 * The tests average a focal taxon's predicted states over a series of trees in which its
 * neighbours are pruned step by step. The first two work on small hand-checked trees: tree lengths
 * spanned by the ungapped taxa give weights for each site, and the weights give the averaged
 * values. The others run TEpComputer whole and compare it with separate fits by PredictedStates,
 * or look at its state order and its behaviour when stopped. The focal taxon f comes first in the
 * name lists, and each sequence list follows the order of its names.
 */
#include "MLTreeTestSupport.h"

#include "foundation/ErrorMessages.h"
#include "likelihood/EvoProbabilities.h"
#include "likelihood/MLTreeAnalyzer.h"
#include "likelihood/ModelFactory.h"
#include "likelihood/ProteinModels.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The order matters: GappedSeqs and FiveSeqs have their rows in it, and f at index 0 is the taxon
// that PredictedStates asks for.
const QStringList FiveNames = {QStringLiteral("f"), QStringLiteral("a"), QStringLiteral("b"),
                               QStringLiteral("c"), QStringLiteral("d")};

// Two divergence-time trees of the five taxa: the full one (length 14) and
// the one without a, f taking its parent's branch (length 13).
struct TDatreePair
{
    TDatreePair()
    {
        Datrees.push_back(
            ReadTestNewick(QStringLiteral("((((f:1,a:1):1,b:2):1,c:3):1,d:4);"), FiveNames));
        const QStringList four = {QStringLiteral("f"), QStringLiteral("b"), QStringLiteral("c"),
                                  QStringLiteral("d")};
        Datrees.push_back(ReadTestNewick(QStringLiteral("(((f:2,b:2):1,c:3):1,d:4);"), four));
        // Entry k names the taxa of tree k, so both vectors must be filled in the same order.
        TaxaLists = {FiveNames, four};
    }
    std::vector<std::unique_ptr<TTreeData>> Datrees;
    std::vector<QStringList> TaxaLists;
};

// Sites 1..6 of f, a, b, c, d: no gap; a; a again; f alone; all but d; c and d.
const QStringList GappedSeqs = {QStringLiteral("AAA--A"), QStringLiteral("A--A-A"),
                                QStringLiteral("AAAA-A"), QStringLiteral("AAAA--"),
                                QStringLiteral("AAAAA-")};

// Builds a fresh model for each fit, since the unique_ptr is handed over to the analyzer or
// computer that takes it. The parameters come from ASeqs, so a pruned tree has to be given the
// pruned alignment.
std::unique_ptr<TGammaRateVariationModel> K2(const QStringList &ASeqs)
{
    auto model = std::make_unique<TK2Model>(0.0, false, 1);
    model->SetParamsFromSeqs(ASeqs);
    return model;
}

// Twenty sites of four and five taxa with enough differences for a fit.
const QStringList FourSeqs = {
    QStringLiteral("ACGTACGTTAGCATGCAAGT"), QStringLiteral("ACGTACGATAGCATCCAAGT"),
    QStringLiteral("ACTTTCGATTGCGTCCAGGT"), QStringLiteral("ACTATCGATTGAGTCGAGGA")};
// Row 1 belongs to a, the taxon that the first pruning step drops.
const QStringList FiveSeqs = {
    QStringLiteral("ACGTACGTTAGCATGCAAGT"), QStringLiteral("ACGTACGATAGCATCCAAGT"),
    QStringLiteral("ACGTTCGATTGCATCCAGGT"), QStringLiteral("ACTATCGATTGAGTCGAGGA"),
    QStringLiteral("TCTATGGATTGAGTCGTGGA")};

// The focal taxon's predicted states of one ML fit of ATree, as the
// computer's fits are made (branch lengths and parameters).
TAncStateRecArrayArray PredictedStates(const QString &ATree, const QStringList &ANames,
                                       const QStringList &ASeqs)
{
    // The tree and the model become the analyzer's own. Initialize() has to come before
    // Optimize(), and the probabilities are read last, so that they belong to the fitted branch
    // lengths.
    TMLTreeAnalyzer analyzer(ASeqs, ReadTestNewick(ATree, ANames), K2(ASeqs));
    analyzer.SetNoOfThreads(1);
    analyzer.Initialize();
    analyzer.Optimize();
    TAncStateRecArrayArray states;
    analyzer.GetPredictedStateProbsAllSites(states, 0);
    return states;
}

} // namespace

TEST(EvoProbabilitiesTest, UngappedTimesFollowTheGapsOfEachSite)
{
    // The site patterns cover each kind of loss: at site 2 the full tree falls from 14 to 13
    // without a, while the second tree, which has no a, keeps its 13.
    TDatreePair pair;
    const auto U = EpUngappedTimes(pair.Datrees, pair.TaxaLists, GappedSeqs);
    // By hand: without a the full tree is the second (13); without f the
    // second loses f and b takes its parent's branch: ((b:3,c:3):1,d:4) = 11;
    // one ungapped taxon spans nothing; without c and d, (f:1,a:1):1,b:2 = 5
    // and (f:2,b:2) = 4.
    const std::vector<std::vector<double>> expected = {{14, 13, 13, 13, 0, 5},
                                                       {13, 13, 13, 11, 0, 4}};
    ASSERT_EQ(U.size(), 2u);
    for (size_t k = 0; k < 2; ++k)
        for (size_t s = 0; s < 6; ++s)
            EXPECT_NEAR(U[k][s], expected[k][s], 1e-12) << "tree " << k << " site " << s + 1;
    // The single-tree form takes the gapped taxa as a list. Without f, a takes its parent's
    // branch: 2 + 2 + 1 + 3 + 1 + 4 = 13.
    EXPECT_NEAR(EpUngappedTime(*pair.Datrees[0], FiveNames, {QStringLiteral("f")}), 13.0, 1e-12);
    // With all taxa but f gapped a single tip is left, and the result is exactly 0, not merely
    // close to it.
    EXPECT_EQ(EpUngappedTime(*pair.Datrees[0], FiveNames, FiveNames.mid(1)), 0.0);
}

TEST(EvoProbabilitiesTest, WeightsAndValuesAverageTheTreesByTheirTimes)
{
    TDatreePair pair;
    // The index order changes here: the times are [tree][site], but the weights are [site][tree].
    // The values below are [state][site], from probabilities held as [tree][site][state].
    const auto W = EpWeights(EpUngappedTimes(pair.Datrees, pair.TaxaLists, GappedSeqs), 6);
    // Tree 0 predicts A C G T = .1 .2 .3 .4 everywhere, tree 1 the reverse.
    TAncStateRecArrayArrayArray probs(2, TAncStateRecArrayArray(6));
    const QStringList states = {QStringLiteral("A"), QStringLiteral("C"), QStringLiteral("G"),
                                QStringLiteral("T")};
    for (int s = 0; s < 6; ++s)
        for (int j = 0; j < 4; ++j) {
            // The states are pushed in the same order for both trees, because the averaging pairs
            // them by position; row 0 of the values is therefore A.
            probs[0][s].push_back({states[j], 0.1 * (j + 1)});
            probs[1][s].push_back({states[j], 0.1 * (4 - j)});
        }
    const auto V = EpWeightedValues(probs, W, 4, 6);
    const struct
    {
        // Sites count from 1, hence the Site - 1 below. A is the expected value of state A: at
        // site 4 it is (0.1 * 13 + 0.4 * 11) / 24 = 5.7 / 24 = 0.2375. Site 3 is left out because
        // it has the same gaps as site 2.
        int Site;
        double W0, W1, A;
    } cases[] = {
        {1, 14.0 / 27, 13.0 / 27, (0.1 * 14 + 0.4 * 13) / 27},
        {2, 0.5, 0.5, 0.25},
        {4, 13.0 / 24, 11.0 / 24, (0.1 * 13 + 0.4 * 11) / 24},
        // Nobody spans time: the weights stay 0 and so do the values.
        {5, 0.0, 0.0, 0.0},
        {6, 5.0 / 9, 4.0 / 9, (0.1 * 5 + 0.4 * 4) / 9},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Site);
        EXPECT_NEAR(W[c.Site - 1][0], c.W0, 1e-12);
        EXPECT_NEAR(W[c.Site - 1][1], c.W1, 1e-12);
        EXPECT_NEAR(V[0][c.Site - 1], c.A, 1e-12);
        // The values sum to 1 where the weights do, as each tree's four probabilities sum to 1.
        // Site 5 has zero weights and would give 0.
        if (c.W0 > 0) {
            double sum = 0.0;
            for (int j = 0; j < 4; ++j)
                sum += V[j][c.Site - 1];
            EXPECT_NEAR(sum, 1.0, 1e-12);
        }
    }
}

TEST(EvoProbabilitiesTest, FocalTaxonNextToTheRootGivesThePredictedStatesOfOneFit)
{
    // The parent of f and a hangs directly on the root, so dropping a would put f beside the
    // root's other child; the series ends with the full tree.
    const QStringList names = {QStringLiteral("f"), QStringLiteral("a"), QStringLiteral("b"),
                               QStringLiteral("c")};
    const QString newick = QStringLiteral("((f:0.1,a:0.1):0.1,(b:0.1,c:0.1):0.1);");
    TEpComputer computer(*ReadTestNewick(newick, names), names, FourSeqs, K2(FourSeqs), {}, 20.0);
    computer.Compute();
    ASSERT_EQ(computer.StateProbs().size(), 1u);
    ASSERT_EQ(computer.NoOfStates(), 4);
    // A second, independent fit of the same tree and data. Two optimisations are compared, hence
    // 1e-6 and not a rounding tolerance.
    const auto expected = PredictedStates(newick, names, FourSeqs);
    const auto &V = computer.EpValues();
    ASSERT_EQ(V.size(), 4u);
    for (int s = 0; s < 20; ++s) {
        // With one tree and no gaps the weight is the tree's time divided by itself.
        EXPECT_DOUBLE_EQ(computer.Weights()[s][0], 1.0);
        for (int j = 0; j < 4; ++j)
            EXPECT_NEAR(V[j][s], expected[s][j].Prob, 1e-6) << "site " << s + 1 << " state " << j;
    }
}

TEST(EvoProbabilitiesTest, DeepFocalTaxonAveragesTheFitsOfThePrunedSeries)
{
    const QStringList names = FiveNames;
    const QString newick = QStringLiteral("(((f:0.1,a:0.1):0.1,b:0.2):0.1,(c:0.1,d:0.1):0.2);");
    TEpComputer computer(*ReadTestNewick(newick, names), names, FiveSeqs, K2(FiveSeqs), {}, 20.0);
    computer.Compute();
    // The full tree and the one without a; the next step (f beside the
    // root's other child) is not used.
    ASSERT_EQ(computer.StateProbs().size(), 2u);
    ASSERT_EQ(computer.TaxaLists().size(), 2u);
    EXPECT_EQ(computer.TaxaLists()[1], (QStringList{QStringLiteral("f"), QStringLiteral("b"),
                                                    QStringLiteral("c"), QStringLiteral("d")}));
    const auto one = PredictedStates(newick, names, FiveSeqs);
    // The rows of f, b, c and d, in the order of TaxaLists()[1]; row 1, the sequence of a, is left
    // out.
    const QStringList four = {FiveSeqs[0], FiveSeqs[2], FiveSeqs[3], FiveSeqs[4]};
    // Starts from the computer's own second tree, so that this fit repeats the one behind w1.
    const auto two = PredictedStates(computer.NewickList()[1], computer.TaxaLists()[1], four);
    for (int s = 0; s < 20; ++s) {
        // No sequence has a gap, so both trees span some time at every site and both weights must
        // be above 0.
        const double w0 = computer.Weights()[s][0], w1 = computer.Weights()[s][1];
        EXPECT_NEAR(w0 + w1, 1.0, 1e-12);
        EXPECT_GT(w0, 0.0);
        EXPECT_GT(w1, 0.0);
        double sum = 0.0;
        for (int j = 0; j < 4; ++j) {
            EXPECT_NEAR(computer.EpValues()[j][s], w0 * one[s][j].Prob + w1 * two[s][j].Prob, 1e-6);
            sum += computer.EpValues()[j][s];
        }
        EXPECT_NEAR(sum, 1.0, 1e-9);
    }
}

TEST(EvoProbabilitiesTest, AminoAcidValuesHaveTwentyRowsInNameOrder)
{
    const QStringList names = {QStringLiteral("f"), QStringLiteral("a"), QStringLiteral("b"),
                               QStringLiteral("c")};
    // The first sequence holds each of the twenty amino acids once, in an order that differs from
    // the one expected at the end.
    const QStringList seqs = {
        QStringLiteral("ARNDCQEGHILKMFPSTWYV"), QStringLiteral("ARNDCQEGHILKMFPSTWYA"),
        QStringLiteral("ARNDCQEGHLLKMFPSTWVA"), QStringLiteral("ARQDCQEGHLLKMYPSTWVA")};
    auto model = std::make_unique<TJTTModel>(0.0, false, false, 1);
    model->SetParamsFromSeqs(seqs);
    TEpComputer computer(
        *ReadTestNewick(QStringLiteral("((f:0.1,a:0.1):0.1,(b:0.1,c:0.1):0.1);"), names), names,
        seqs, std::move(model), {}, 20.0);
    computer.Compute();
    ASSERT_EQ(computer.NoOfStates(), 20);
    ASSERT_EQ(computer.EpValues().size(), 20u);
    QString order;
    // Reads the first tree's first site. The first letters of the state names, joined in row
    // order, must come out alphabetically.
    for (const TAncStateRec &r : computer.StateProbs()[0][0])
        order += r.Name.left(1);
    EXPECT_EQ(order, QLatin1String("ACDEFGHIKLMNPQRSTVWY"));
}

TEST(EvoProbabilitiesTest, StopEndsTheComputationWithoutValues)
{
    const QStringList names = FiveNames;
    const QString newick = QStringLiteral("(((f:0.1,a:0.1):0.1,b:0.2):0.1,(c:0.1,d:0.1):0.2);");
    // 1 stops at the first status report and 3 at the third, when some work has been done. The
    // last value puts the callback's stop out of the way, so that the flag is what ends the run.
    for (const int stopAt : {1, 3, 1000000}) {
        SCOPED_TRACE(stopAt);
        TEpComputer computer(*ReadTestNewick(newick, names), names, FiveSeqs, K2(FiveSeqs), {},
                             20.0);
        int calls = 0;
        computer.OnStatus = [&](int, const QString &) { return ++calls >= stopAt; };
        if (stopAt == 1000000) {
            // The stop flag alone also stops.
            std::atomic<bool> flag{true};
            // The computer gets the flag's address, so the flag has to live until Compute() has
            // returned.
            computer.StopFlag = &flag;
            EXPECT_THROW(computer.Compute(), EVexaStopped);
        } else {
            EXPECT_THROW(computer.Compute(), EVexaStopped);
        }
        // A stopped run must not leave a partial result that a caller could take for a finished
        // one.
        EXPECT_TRUE(computer.EpValues().empty());
    }
}
