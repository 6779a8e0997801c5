/*
 * Checks the ancestral and predicted state probabilities that an analyzer reports for a tree node
 * and site, as records and as text lines. A helper reads an alignment and its tree, builds the
 * model and prepares the analyzer, and the tests then query it. Sites count from 1, while node
 * indexes below the number of sequences are the taxa themselves. Results are mostly checked
 * against each other, such as text against records or all sites against one site, so few
 * probabilities are written out here. The last test leaves out the tree and expects an error.
 */
#include "MLTreeTestSupport.h"

#include "foundation/ErrorMessages.h"
#include "likelihood/MLTree.h"
#include "likelihood/MLTreeAnalyzer.h"
#include "likelihood/ProteinModels.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// An analysis of the 12-taxon protein alignment (LG+G4) or the 16-taxon
// nucleotide alignment (HKY) on its tree, upper likelihoods refreshed.
std::unique_ptr<TMLTreeAnalyzer> FinishedAnalyzer(bool AProtein)
{
    const QString stem =
        AProtein ? QStringLiteral("likelihood/protein_") : QStringLiteral("likelihood/ml_");
    const TTestAlignment alignment = ReadTestFasta(stem + QStringLiteral("alignment.fasta"));
    auto tree = ReadTestNewickFile(stem + QStringLiteral("tree.nwk"), alignment.Names);
    // Both models go through one base pointer, so the steps below are the same for protein and
    // nucleotide data.
    std::unique_ptr<TGammaRateVariationModel> model;
    if (AProtein)
        model = std::make_unique<TLGModel>(0.64, false, false, 4);
    else
        model = std::make_unique<THKYModel>(0.0, false, 1);
    // Must come before the model is moved into the analyzer, since the local pointer is null
    // afterwards.
    model->SetParamsFromSeqs(alignment.Seqs);
    auto analyzer =
        std::make_unique<TMLTreeAnalyzer>(alignment.Seqs, std::move(tree), std::move(model));
    analyzer->SetNoOfThreads(1);
    analyzer->Initialize();
    analyzer->ComputeUpperLikelihoods();
    return analyzer;
}

QStringList NamesOf(const TAncStateRecArray &AStates)
{
    QStringList names;
    for (const TAncStateRec &state : AStates)
        names << state.Name;
    return names;
}

// Looks a state up by its exact name, so a name with the "*" mark differs from the bare one. A
// missing name fails the test without stopping it, and the -1.0 returned cannot equal a
// probability.
double ProbOf(const TAncStateRecArray &AStates, const QString &AName)
{
    for (const TAncStateRec &state : AStates)
        if (state.Name == AName)
            return state.Prob;
    ADD_FAILURE() << "no state " << AName.toStdString();
    return -1.0;
}

} // namespace

TEST(MLAnalyzerResultsTest, SortedStatesComeInLetterOrder)
{
    const QString aminoAcids = QStringLiteral("A C D E F G H I K L M N P Q R S T V W Y");
    const struct
    {
        bool Protein;
        QString Order;
    } cases[] = {{true, aminoAcids}, {false, QStringLiteral("A C G T")}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Protein);
        const auto analyzer = FinishedAnalyzer(c.Protein);
        // The taxa take indexes 0 to n - 1, so n is the first index that is not a sequence.
        const int n = analyzer->GetNoOfSeqs();
        const QStringList order = c.Order.split(QLatin1Char(' '));
        TAncStateRecArray plain, sorted;
        ASSERT_TRUE(analyzer->GetAncStateProbs(n, 3, plain));
        analyzer->GetSortedAncStateProbs(n, 3, sorted);
        EXPECT_EQ(NamesOf(sorted), order);
        // The same records, only reordered.
        for (const TAncStateRec &state : plain)
            EXPECT_EQ(ProbOf(sorted, state.Name), state.Prob) << state.Name.toStdString();
        TAncStateRecArray predicted;
        analyzer->GetSortedPredictedStateProbs(predicted, 0, 3);
        QStringList bare = NamesOf(predicted);
        // The prediction for a taxon marks the state it has at the site with "*", which would make
        // "A*" differ from "A" in the order check.
        bare.replaceInStrings(QStringLiteral("*"), QString());
        EXPECT_EQ(bare, order);
    }
}

TEST(MLAnalyzerResultsTest, StateLinesMostProbableFirst)
{
    const auto analyzer = FinishedAnalyzer(false);
    const QString taxon0 = analyzer->GetSeqs()[0];
    // indexOf counts from 0 and gives -1 when there is no A. Adding 1 gives the site number, so an
    // A in first place is site 1, and a missing A becomes 0 and stops at the assertion.
    const int site = int(taxon0.indexOf(QLatin1Char('A'), 0, Qt::CaseInsensitive)) + 1;
    ASSERT_GT(site, 0);
    const int n = analyzer->GetNoOfSeqs();
    // Ancestral lines carry six decimals and predicted ones ten. The optional "*" is accepted only
    // for node 0, the one taxon among the cases.
    const struct
    {
        int Node;
        bool Predicted;
        QString Pattern;
    } cases[] = {
        {n + 2, false, QStringLiteral("^[ACGT]=[01]\\.\\d{6}$")},
        {0, true, QStringLiteral("^[ACGT]\\*?=[01]\\.\\d{10}$")},
        {n + 2, true, QStringLiteral("^[ACGT]=[01]\\.\\d{10}$")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Node * 2 + int(c.Predicted));
        QStringList lines;
        TAncStateRecArray states;
        bool answer;
        if (c.Predicted) {
            answer = analyzer->GetPredictedStateProbStrings(c.Node, site, lines);
            analyzer->GetMLTree()->GetPredictedStateProbs(c.Node, site, states);
        } else {
            answer = analyzer->GetAncStateProbStrings(c.Node, site, lines);
            analyzer->GetAncStateProbs(c.Node, site, states);
        }
        EXPECT_TRUE(answer);
        ASSERT_EQ(lines.size(), 4);
        const QRegularExpression pattern(c.Pattern);
        // Starts above any probability so that the first line passes the descending check.
        double previous = 2.0;
        for (const QString &line : lines) {
            EXPECT_TRUE(pattern.match(line).hasMatch()) << line.toStdString();
            const QString name = line.section(QLatin1Char('='), 0, 0);
            const double prob = line.section(QLatin1Char('='), 1).toDouble();
            EXPECT_LE(prob, previous) << line.toStdString();
            previous = prob;
            // The tolerance covers the rounding of the printed text: at most 5e-7 with six
            // decimals and 5e-11 with ten.
            EXPECT_NEAR(prob, ProbOf(states, name), c.Predicted ? 1e-10 : 1e-6);
        }
        if (c.Node == 0) {
            // The taxon's own A is marked; the prediction does not use it.
            EXPECT_TRUE(lines.filter(QStringLiteral("A*=")).size() == 1)
                << lines.join(' ').toStdString();
            QStringList byName;
            analyzer->GetPredictedStateProbStringsByName(c.Node, site, byName);
            QStringList expected = lines;
            // The state letters differ in their first character, so plain text sorting gives name
            // order whether or not a "*" follows.
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(byName, expected);
        }
    }
}

TEST(MLAnalyzerResultsTest, RootAndInvalidSitesGiveZerosWithoutFailing)
{
    const auto analyzer = FinishedAnalyzer(true);
    const int root = analyzer->GetMLTree()->Root->Index;
    const int sites = analyzer->GetNoOfSites();
    const struct
    {
        int Node;
        int Site;
        QString FirstLine;
    } cases[] = {
        {root, 1, QStringLiteral("=0.000000")}, // the records stay as made: no names
        {0, 0, QStringLiteral("A=0.000000")},   // before the first site
        {0, sites + 1, QStringLiteral("A=0.000000")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Node * 1000 + c.Site);
        QStringList lines;
        EXPECT_FALSE(analyzer->GetAncStateProbStrings(c.Node, c.Site, lines));
        ASSERT_EQ(lines.size(), 20);
        EXPECT_EQ(lines.first(), c.FirstLine);
        // The list still holds the 20 lines of the call before, so a size of 20 afterwards shows
        // that they were replaced and not appended to.
        EXPECT_FALSE(analyzer->GetPredictedStateProbStrings(c.Node, c.Site, lines));
        EXPECT_EQ(lines.size(), 20);
        TAncStateRecArray predicted;
        analyzer->GetSortedPredictedStateProbs(predicted, c.Node, c.Site);
        ASSERT_EQ(predicted.size(), 20u);
        for (const TAncStateRec &state : predicted)
            EXPECT_EQ(state.Prob, 0.0);
    }
}

TEST(MLAnalyzerResultsTest, PredictedStatesOfAllSites)
{
    const auto analyzer = FinishedAnalyzer(true);
    TAncStateRecArrayArray all;
    analyzer->GetPredictedStateProbsAllSites(all, 5);
    ASSERT_EQ(int(all.size()), analyzer->GetNoOfSites());
    for (const int site : {1, 17, analyzer->GetNoOfSites()}) {
        SCOPED_TRACE(site);
        TAncStateRecArray one;
        analyzer->GetSortedPredictedStateProbs(one, 5, site);
        // The outer array counts from 0 and sites from 1: site 17 is entry 16.
        ASSERT_EQ(all[size_t(site - 1)].size(), one.size());
        for (size_t k = 0; k < one.size(); ++k) {
            EXPECT_EQ(all[size_t(site - 1)][k].Name, one[k].Name);
            EXPECT_EQ(all[size_t(site - 1)][k].Prob, one[k].Prob);
        }
        double sum = 0.0;
        for (const TAncStateRec &state : one)
            sum += state.Prob;
        EXPECT_NEAR(sum, 1.0, 1e-12);
    }
    std::vector<double> rates, direct;
    EXPECT_EQ(analyzer->GetRateProbsAtSite(9, rates),
              analyzer->GetMLTree()->GetRateProbsAtSite(9, direct));
    EXPECT_EQ(rates, direct);
    // The model was built with four rate categories, and the vector holds one entry more than
    // that.
    EXPECT_EQ(rates.size(), 5u);
}

TEST(MLAnalyzerResultsTest, NoLikelihoodTreeIsAClearError)
{
    const TTestAlignment alignment = ReadTestFasta(QStringLiteral("likelihood/ml_alignment.fasta"));
    TMLTreeAnalyzer analyzer(alignment.Seqs, nullptr, std::make_unique<THKYModel>(0.0, false, 1));
    QStringList lines;
    TAncStateRecArrayArray all;
    // A try block is used because the message is checked as well as the type; reaching ADD_FAILURE
    // means that nothing was thrown.
    try {
        analyzer.GetAncStateProbStrings(0, 1, lines);
        ADD_FAILURE() << "answered";
    } catch (const EVexaError &e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QLatin1String("no likelihood tree")))
            << e.what();
    }
    EXPECT_THROW(analyzer.GetPredictedStateProbsAllSites(all, 0), EVexaError);
}
