/*
 * Checks the substitution-model base class through models whose probabilities have closed forms,
 * so expected values can be counted by hand or taken from a formula beside the check. Small
 * helpers build the input: site columns turned into sequences, a nucleotide model and a table of
 * pair counts. The tests follow the data through the site scan, the coverage choice, the gamma
 * shape estimate, the pair distances and the session record. They share no mutable state. Vectors
 * indexed by site start at 1 and leave entry 0 unused, and site weights are held by pointer, so
 * they must outlive the models using them.
 */
#include "likelihood/SubstitutionModel.h"

#include "foundation/ErrorMessages.h"
#include "foundation/SystemServices.h"
#include "likelihood/GammaFuncs.h"
#include "likelihood/MatrixRoutines.h"
#include "likelihood/ModelInfo.h"

#include "SessionBytes.h"
#include "StubModels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>

namespace {

// Columns are easier to read than rows: one string per site, one character
// per sequence.
QStringList FromColumns(const QStringList &AColumns)
{
    QStringList seqs;
    // With no columns there is no first column to take the number of sequences from.
    if (AColumns.isEmpty())
        return seqs;
    // The first column sets the number of sequences, and column.at(k) needs every other column to
    // be at least as long. Two columns "AC" and "GT" give the sequences "AG" and "CT".
    for (int k = 0; k < AColumns.first().size(); ++k) {
        QString seq;
        for (const QString &column : AColumns)
            seq += column.at(k);
        seqs << seq;
    }
    return seqs;
}

// The defaults give plain Jukes-Cantor: no shape, no invariant sites and one rate. A positive
// AGamma also makes the shape count as fixed, so tests of the estimate pass 0.
TEqualRatesStubModel Jc(double AGamma = 0.0, bool AUseInvar = false, int ANoOfRates = 1)
{
    return TEqualRatesStubModel(NoOfNucleotideStates, AGamma, AUseInvar, ANoOfRates);
}

// Pair counts of 4 states: ASame on each diagonal cell, ADifferent on each
// other cell.
// The equal-rates stub with its spectral form, which takes the pairwise
// distances to their analytic Newton steps: the all-ones term without decay
// and S - 1 terms at rate -Speed that sum to I - J/S.
class TSpectralEqualRatesStub : public TEqualRatesStubModel
{
public:
    using TEqualRatesStubModel::TEqualRatesStubModel;
    // The three arrays describe P(t) = U diag(exp(values t)) V, with both matrices stored row by
    // row. Row i, term m of U is at i * S + m, and term m, column j of V is at m * S + j.
    bool GetSpectralForm(std::vector<double> &AValues, std::vector<double> &AU,
                         std::vector<double> &AV) const override
    {
        const int S = NoOfStates;
        // One eigenvalue is 0, the part of P that does not decay, and the other S - 1 share the
        // rate -Speed. For 4 states they are 0 and three times -4/3.
        AValues.assign(S, -Speed());
        AValues[0] = 0.0;
        AU.assign(size_t(S * S), 0.0);
        AV.assign(size_t(S * S), 0.0);
        for (int k = 0; k < S; ++k) {
            // Term 0 has a 1 in each row of U and 1/S in each column of V, so its product is 1/S
            // everywhere, the equal frequencies that P tends to at long distances.
            AU[size_t(k * S)] = 1.0;
            AV[size_t(k)] = 1.0 / S;
        }
        // For column j above 0 only term j counts, giving (1 if k == j, else 0) - 1/S. Column 0
        // gets minus the sum of these terms: for S = 4, row 0 gives 3/4 and the other rows -1 +
        // 3/4 = -1/4. The sum is I - J/S, so with term 0 P is the identity at t = 0.
        for (int m = 1; m < S; ++m) {
            for (int k = 0; k < S; ++k)
                AU[size_t(k * S + m)] = (k == m ? 1.0 : 0.0) - 1.0 / S;
            AV[size_t(m * S + m)] = 1.0;
            AV[size_t(m * S)] = -1.0;
        }
        return true;
    }
};

// The table holds 4 * ASame + 12 * ADifferent pairs in all. With 200 and 200/12 that is 800 equal
// and 200 different, so 1000 sites with p = 0.2. Counts may be fractions.
TDoubleMatrix PairCounts(double ASame, double ADifferent)
{
    TDoubleMatrix f = NewSquareMatrix(4);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            f[i][j] = i == j ? ASame : ADifferent;
    return f;
}

} // namespace

// A letter names the same state in either case; non-ASCII letters take the
// capital Unicode gives them.
TEST(SubstitutionModelLettersTest, EitherCaseNamesTheSameState)
{
    struct TCase
    {
        // An index of -1 means that the character names no single state. R and N show why the two
        // alphabets need separate columns: they are ambiguity codes for nucleotides but states 1
        // and 2 for amino acids.
        char16_t Letter;
        int Nucleotide, AminoAcid;
    };
    const TCase cases[] = {
        {u'a', 0, 0},   {u't', 1, 16},  {u'u', 1, -1},       {u'c', 2, 4},  {u'g', 3, 7},
        {u'w', -1, 17}, {u'v', -1, 19}, {u'n', -1, 2},       {u'r', -1, 1}, {u'-', -1, -1},
        {u'?', -1, -1}, {u'.', -1, -1}, {u'\u00e1', -1, -1},
    };
    for (const TCase &c : cases) {
        const QChar lower(c.Letter), upper = QChar(c.Letter).toUpper();
        for (const QChar letter : {lower, upper}) {
            EXPECT_EQ(NucleotideStateIndex(letter), c.Nucleotide) << QString(letter).toStdString();
            EXPECT_EQ(AminoAcidStateIndex(letter), c.AminoAcid) << QString(letter).toStdString();
        }
    }
}

TEST(SubstitutionModelSitesTest, ConstantCompleteAndGapOnlySites)
{
    // Sites 1..9; see each column's comment.
    const QStringList seqs = FromColumns({
        QStringLiteral("A--N"), // 1: missing never breaks constancy, not complete
        QStringLiteral("----"), // 2: gaps only
        QStringLiteral("RAAA"), // 3: R may be A: constant A, complete
        QStringLiteral("RCCC"), // 4: R cannot be C: variable
        QStringLiteral("acgt"), // 5: variable, either case
        QStringLiteral("uUtT"), // 6: U counts as T
        QStringLiteral("?N-X"), // 7: no definite state but a gap
        QStringLiteral("??NN"), // 8: no definite state at all
        QStringLiteral("AAAA"), // 9
    });
    struct Case
    {
        // States uses -1 for no known constant state and -2 for a site with a gap and no definite
        // character. A state of -1 does not mean variable: site 8, all unknown, has -1 and still
        // counts as constant.
        const char *Name;
        TSiteWeights Weights;
        std::vector<int> States;
        int Const, GapOnly, Complete, Coded;
    };
    // Without weights, sites 4 and 5 are variable and the other 7 constant, and R counts as a
    // coded character: 1 + 4 + 4 + 4 + 4 + 4 = 21. With weights, site 1 has weight 0, so it loses
    // its state and leaves the counts. Constant sites then sum to 1 + 3 + 1 + 1 + 1 + 2 = 9,
    // complete ones to 3 + 1 + 1 + 1 + 2 = 8, and coded characters to 12 + 4 + 4 + 4 + 8 = 32.
    const Case cases[] = {
        {"no weights", {}, {0, -2, 0, -1, -1, 1, -2, -1, 0}, 7, 2, 5, 21},
        {"weights", {0, 0, 1, 3, 1, 1, 1, 1, 1, 2}, {-1, -2, 0, -1, -1, 1, -2, -1, 0}, 9, 2, 8, 32},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        TEqualRatesStubModel model = Jc();
        // The model keeps only the address, so the weights must live as long as it does. Left
        // unset, each site counts once.
        if (!c.Weights.empty())
            model.SiteWeights = &c.Weights;
        model.SetParamsFromSeqs(seqs);
        ASSERT_EQ(model.NoOfSites, 9);
        // The later loop reads entries 1 to 9, so a wrong size has to end the test here.
        ASSERT_EQ(model.ConstSiteState.size(), 10u);
        for (int s = 1; s <= 9; ++s)
            EXPECT_EQ(model.ConstSiteState[s], c.States[s - 1]) << "site " << s;
        EXPECT_EQ(model.NoOfConstSites, c.Const);
        EXPECT_EQ(model.NoOfGapOnlySites, c.GapOnly);
        EXPECT_EQ(model.NoOfCompleteSites, c.Complete);
        EXPECT_EQ(model.NoOfCodedChars, c.Coded);
        EXPECT_EQ(model.Invar, 0.0) << "without invariant sites Invar stays 0";
    }
}

// A site is constant when one state fits every character, ambiguity codes
// and gaps included, whichever comes first.
TEST(SubstitutionModelSitesTest, AmbiguityCodesAreConstantWhenTheyShareAState)
{
    const QStringList seqs = FromColumns({
        QStringLiteral("RRRR"), // A or G
        QStringLiteral("RMRM"), // A
        QStringLiteral("R--R"), // A or G
        QStringLiteral("-R--"), // A or G
        QStringLiteral("RYRY"), // no state in common
        QStringLiteral("RAAY"), // Y is not A
    });
    TEqualRatesStubModel model = Jc();
    model.SetParamsFromSeqs(seqs);
    EXPECT_EQ(model.NoOfConstSites, 4);
    // The four constant sites still have state -1, even the second, where only A fits both R and
    // M. A state is recorded when a definite letter is present, as in the column RAAA of the test
    // above.
    EXPECT_EQ(model.ConstSiteState, (std::vector<int>{-1, -1, -1, -1, -1, -1, -1}));
}

TEST(SubstitutionModelSitesTest, AminoAcidsAndTheInitialInvariantProportion)
{
    // In proteins R is arginine, B and Z are missing.
    TEqualRatesStubModel protein(NoOfAminoAcidStates, 0.0, false, 1);
    // The columns give R R B, R Z W and v V -. The first is constant arginine (1), the second
    // varies between R and W, and the third is constant valine (19) in either case. Each has one
    // missing character, so none is complete and 3 * 2 = 6 characters are coded.
    protein.SetParamsFromSeqs(
        FromColumns({QStringLiteral("RRB"), QStringLiteral("RZW"), QStringLiteral("vV-")}));
    EXPECT_EQ(protein.ConstSiteState, (std::vector<int>{-1, 1, -1, 19}));
    EXPECT_EQ(protein.NoOfConstSites, 2);
    EXPECT_EQ(protein.NoOfCompleteSites, 0);
    EXPECT_EQ(protein.NoOfCodedChars, 6);

    // 300 constant sites of 1000: the first guess of Invar is half of 0.3.
    const QString first = QString(1000, QLatin1Char('A'));
    const QString second = QString(300, QLatin1Char('A')) + QString(700, QLatin1Char('C'));
    TEqualRatesStubModel model = Jc(0.0, true, 1);
    // The second sequence differs from the others at the last 700 sites only, which leaves 300
    // constant ones: 0.5 * 300 / 1000 = 0.15. The guess is made because the model was built with
    // invariant sites; without them Invar stays 0.
    model.SetParamsFromSeqs({first, second, first});
    EXPECT_EQ(model.NoOfConstSites, 300);
    EXPECT_DOUBLE_EQ(model.Invar, 0.15);

    TEqualRatesStubModel empty = Jc(0.0, true, 1);
    empty.SetParamsFromSeqs({});
    EXPECT_EQ(empty.NoOfSites, 0);
    EXPECT_EQ(empty.Invar, 0.0) << "no sites, no NaN";
}

TEST(SubstitutionModelSitesTest, ProgressReportsAndStop)
{
    TEqualRatesStubModel model = Jc();
    std::vector<std::pair<int, QString>> reports;
    model.OnProgress = [&](int APercent, const QString &AStatus) {
        // Returning false lets the scan go on. Returning true, as the second callback does, stops
        // it with EVexaStopped.
        reports.emplace_back(APercent, AStatus);
        return false;
    };
    model.SetParamsFromSeqs({QStringLiteral("ACGTACGT"), QStringLiteral("ACGTACGA")});
    // The checks below read the first, second and last report, so a shorter list must end the test
    // here.
    ASSERT_GE(reports.size(), 3u);
    EXPECT_EQ(reports.front(), std::make_pair(0, QStringLiteral("Setting parameters")));
    EXPECT_EQ(reports.back(), std::make_pair(100, QStringLiteral("Setting parameters")));
    EXPECT_EQ(reports[1].first, 12) << "1/8 is 12.5 %, rounded to even";

    model.OnProgress = [](int, const QString &) { return true; };
    EXPECT_THROW(model.SetParamsFromSeqs({QStringLiteral("ACGT")}), EVexaStopped);
}

TEST(SubstitutionModelCoverageTest, CoverageCountsAndChosenMinimum)
{
    // Coverage per site: 4, 4, 3, 3, 2, 1.
    const QStringList seqs = {QStringLiteral("AAAAAA"), QStringLiteral("AAAAA-"),
                              QStringLiteral("AAAA?N"), QStringLiteral("aa----")};
    // Gaps, ? and N do not count towards coverage, while lower-case letters do.
    TEqualRatesStubModel model = Jc();
    model.SetSiteCoverage(seqs);
    EXPECT_EQ(model.SiteCoverage, (std::vector<int>{0, 4, 4, 3, 3, 2, 1}));
    // At least 3 keeps 4 of 6 sites (product 12); at least 4 would keep 2, fewer than half.
    EXPECT_EQ(model.ChooseMinCoverage(seqs), 3);
    // The mean looks only at sites that reach MinCoverage. The four kept sites hold 4 + 4 + 3 + 3
    // = 14 characters, so 14 / 4 = 3.5 per site, or 0.875 of the 4 sequences. A minimum of 0
    // filters nothing.
    model.MinCoverage = 3;
    EXPECT_EQ(model.NoOfCoveredSites(seqs), 4);
    EXPECT_DOUBLE_EQ(model.MeanSiteCoverage(seqs), 14.0 / 4 / 4);
    model.MinCoverage = 0;
    EXPECT_EQ(model.NoOfCoveredSites(seqs), 6);

    // Only one of the four sites has a character, so even a minimum of 1 keeps less than half, and
    // 0 is returned, which means no filter.
    EXPECT_EQ(model.ChooseMinCoverage({QStringLiteral("A---"), QStringLiteral("----")}), 0)
        << "no coverage keeps half the sites";
    EXPECT_EQ(model.ChooseMinCoverage({QStringLiteral("AC"), QStringLiteral("GT")}), 2)
        << "ties go to the larger";
}

TEST(SubstitutionModelGammaEstimateTest, MomentsOfChangesAlongTheChain)
{
    // Six constant sites and two where the nearest-neighbour chain A, A, C, C
    // changes twice in four comparisons: q = 2/4 * 4/3, d = ln 3; the chain
    // order matters, since A, C, A, C would give four changes.
    const QString allA = QStringLiteral("AAAAAAAA");
    const QString twoC = QStringLiteral("AAAAAACC");
    const QStringList seqs = {allA, twoC, allA, twoC};
    TEqualRatesStubModel model = Jc(0.0, false, 4);
    // From sequence 0 the identical sequence 2 comes first. Sequences 1 and 3 then both differ
    // from it at two sites, and the lower index is taken.
    EXPECT_EQ(model.OrderSeqsByNearest(seqs), (std::vector<int>{0, 2, 1, 3}));
    // Case is ignored, and so are gaps, unknowns and the sites a short
    // sequence lacks: the third sequence is nearest the first.
    EXPECT_EQ(model.OrderSeqsByNearest({QStringLiteral("ACGTAC"), QStringLiteral("TTTTAC"),
                                        QStringLiteral("a-g?"), QStringLiteral("TTTTTT")}),
              (std::vector<int>{0, 2, 1, 3}));
    // The chain closes on itself, so four sequences give four comparisons. Each changing site
    // counts 4 * ln 3 changes and the six others 0, so over 8 sites the mean is ln 3 and the
    // variance 3 * (ln 3)^2. The shape is mean^2 / (variance - mean) = ln 3 / (3 ln 3 - 1), about
    // 0.479.
    model.InitGamma(seqs);
    const double ln3 = std::log(3.0);
    const double expected = ln3 / (3.0 * ln3 - 1.0);
    EXPECT_NEAR(model.Gamma, expected, 1e-14);
    EXPECT_EQ(model.InitialGamma, model.Gamma);
    // InitGamma also chooses the minimum coverage. All eight sites are covered by all four
    // sequences, so it is 4.
    EXPECT_EQ(model.MinCoverage, 4);
    std::vector<double> rates;
    DiscreteGammaRates(expected, 4, rates);
    EXPECT_EQ(model.Rate, rates);

    // An estimate exists: InitGamma restores it instead of estimating again.
    model.SetParameter(QStringLiteral("Gamma"), 2.0);
    model.InitGamma({});
    EXPECT_EQ(model.Gamma, model.InitialGamma);
    EXPECT_EQ(model.Rate, rates);
}

TEST(SubstitutionModelGammaEstimateTest, NoExcessVarianceGives200)
{
    struct Case
    {
        const char *Name;
        QStringList Seqs;
    };
    // The shape formula divides by variance minus mean, which is not positive, or rests on too few
    // comparisons, in these cases. The shape is then 200, in effect equal rates.
    const Case cases[] = {
        {"two sequences: fewer than three comparisons",
         {QStringLiteral("ACGT"), QStringLiteral("AGGA")}},
        {"two coded characters of four",
         {QStringLiteral("AC"), QStringLiteral("--"), QStringLiteral("??"), QStringLiteral("TT")}},
        {"identical sequences",
         {QStringLiteral("ACGT"), QStringLiteral("ACGT"), QStringLiteral("ACGT")}},
        {"no sequences", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        TEqualRatesStubModel model = Jc(0.0, false, 4);
        model.EstimateGammaFromSeqs(c.Seqs, model.OrderSeqsByNearest(c.Seqs));
        EXPECT_EQ(model.Gamma, 200.0);
        EXPECT_EQ(model.InitialGamma, 200.0);
    }
}

TEST(SubstitutionModelPairTest, PairLogLikelihoodTerms)
{
    // 2 pairs of each kind of difference and 10 of each identity, JC at d.
    const TDoubleMatrix f = PairCounts(10, 2);
    for (double invar : {0.0, 0.2}) {
        SCOPED_TRACE(invar);
        TEqualRatesStubModel model = Jc();
        // Invar is set directly although the model was built without invariant sites, because the
        // pair likelihood reads the value and not the UseInvar flag.
        model.Invar = invar;
        const double d = 0.3;
        // Invariant sites carry none of the change, so the others must carry all of it: at Invar =
        // 0.2 a mean distance of 0.3 becomes 0.3 / 0.8 = 0.375 and e = exp(-0.5).
        const double e = std::exp(-4.0 / 3.0 * d / (1.0 - invar));
        const double same = 0.25 + 0.75 * e;
        const double different = 0.25 - 0.25 * e;
        // Identities: ln(pi ((1 - I) P + I)); each unordered pair of states
        // with its two counts: ln((1 - I)(pi_j P_jk + pi_k P_kj)).
        const double expected = 40 * std::log(0.25 * ((1 - invar) * same + invar)) +
                                6 * 4 * std::log((1 - invar) * 2 * 0.25 * different);
        EXPECT_NEAR(model.ComputePairLogLikelihood(f, d, false), expected, 1e-12);
    }
}

TEST(SubstitutionModelPairTest, StartingDistanceMatchesTheClosedForms)
{
    // 1000 sites with p = 0.2: JC gives -3/4 ln(1 - 4p/3), JC with gamma
    // 3/4 alpha ((1 - 4p/3)^(-1/alpha) - 1).
    const TDoubleMatrix f = PairCounts(200, 200.0 / 12);
    const double p = 0.2;
    TEqualRatesStubModel plain = Jc();
    EXPECT_NEAR(plain.GetStartingDistance(f, false), -0.75 * std::log(1 - 4 * p / 3), 1e-6);
    for (double alpha : {0.5, 2.0}) {
        SCOPED_TRACE(alpha);
        // The true flag selects the gamma-averaged matrix, a formula for the continuous
        // distribution, so the four categories do not enter the expected value.
        TEqualRatesStubModel gamma = Jc(alpha, false, 4);
        EXPECT_NEAR(gamma.GetStartingDistance(f, true),
                    0.75 * alpha * (std::pow(1 - 4 * p / 3, -1 / alpha) - 1), 1e-6);
    }
    // Far apart (p = 0.6): the distance is above 1, where the flatness test runs.
    const TDoubleMatrix far = PairCounts(100, 600.0 / 12);
    // Here the bracket is 0.2 and the distance about 1.207. The likelihood is flatter this far
    // out, so the tolerance is wider.
    EXPECT_NEAR(plain.GetStartingDistance(far, false), -0.75 * std::log(1 - 4 * 0.6 / 3), 1e-5);

    EXPECT_EQ(plain.GetStartingDistance(PairCounts(250, 0), false), 0.0) << "identical sequences";
    // The counts sum to 4 * 1 + 12 * 0.4 = 8.8. Jukes-Cantor would still give a finite distance
    // for them, so the 0 comes from the limit of 10 sites.
    EXPECT_EQ(plain.GetStartingDistance(PairCounts(1, 0.4), false), 0.0) << "fewer than 10 sites";
}

TEST(SubstitutionModelPairTest, SpectralStartingDistanceMatchesTheClosedForms)
{
    // The closed forms above through the analytic steps; p = 0.6 lies above
    // a distance of 1, where the flatness test runs.
    struct Case
    {
        double Same, Different, P, Alpha;
    };
    // The last case is a short distance with strong rate variation: 960 equal and 40 different
    // pairs at shape 0.3 give about 0.045.
    const Case cases[] = {
        {200, 200.0 / 12, 0.2, 0.0}, {200, 200.0 / 12, 0.2, 0.5}, {200, 200.0 / 12, 0.2, 2.0},
        {100, 600.0 / 12, 0.6, 0.0}, {240, 40.0 / 12, 0.04, 0.3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "p " << c.P << " alpha " << c.Alpha);
        TSpectralEqualRatesStub model(NoOfNucleotideStates, c.Alpha, false, c.Alpha > 0.0 ? 4 : 1);
        std::vector<double> values, u, v;
        ASSERT_TRUE(model.GetSpectralForm(values, u, v));
        const double jc = 1 - 4 * c.P / 3;
        const double expected = c.Alpha > 0.0 ? 0.75 * c.Alpha * (std::pow(jc, -1 / c.Alpha) - 1)
                                              : -0.75 * std::log(jc);
        // The tolerance is relative, so the shortest distance is held to as many digits as the
        // longest.
        EXPECT_NEAR(model.GetStartingDistance(PairCounts(c.Same, c.Different), c.Alpha > 0.0),
                    expected, 1e-6 * expected);
    }
    TSpectralEqualRatesStub model(NoOfNucleotideStates, 0.0, false, 1);
    EXPECT_EQ(model.GetStartingDistance(PairCounts(250, 0), false), 0.0) << "identical sequences";
    EXPECT_EQ(model.GetStartingDistance(PairCounts(1, 0.4), false), 0.0) << "fewer than 10 sites";
}

TEST(SubstitutionModelTest, ProbMatricesPerCategory)
{
    TEqualRatesStubModel model = Jc(0.0, true, 2);
    // Rates set by hand make the expected lengths easy to follow; there must be as many as the
    // model has categories.
    model.Rate = {0.5, 1.5};
    model.Invar = 0.2;
    std::vector<TDoubleMatrix> matrices;
    model.ComputeProbMatrices(matrices, 0.4);
    ASSERT_EQ(matrices.size(), 2u);
    for (int c = 0; c < 2; ++c) {
        TDoubleMatrix expected = NewSquareMatrix(4);
        // The length is scaled by the category rate and divided by 1 - Invar: 0.4 * 0.5 / 0.8 =
        // 0.25 and 0.4 * 1.5 / 0.8 = 0.75. The product keeps this order because the matrices are
        // compared exactly, without a tolerance.
        model.ComputeProbMatrix(expected, 0.4 * model.Rate[c] / 0.8);
        EXPECT_EQ(matrices[c], expected);
    }
    EXPECT_EQ(model.GetRate(1), 1.5);
    // Categories count from 0, so with two of them 2 and -1 are both out of range and give a rate
    // of 0 instead of an error.
    EXPECT_EQ(model.GetRate(2), 0.0);
    EXPECT_EQ(model.GetRate(-1), 0.0);
    EXPECT_EQ(model.GetFreq(3), 0.25);

    // With all sites invariant, 1 - Invar is 0 and the scaled length would be a division by zero,
    // so the call throws.
    model.Invar = 1.0;
    EXPECT_THROW(model.ComputeProbMatrices(matrices, 0.4), EVexaError);
}

TEST(SubstitutionModelTest, ParametersByName)
{
    struct Case
    {
        int Rates;
        bool Invar;
        QStringList Names;
    };
    const Case cases[] = {
        {1, false, {}},
        {4, false, {QStringLiteral("Gamma")}},
        {1, true, {QStringLiteral("Invar")}},
        {4, true, {QStringLiteral("Gamma"), QStringLiteral("Invar")}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Jc(0.0, c.Invar, c.Rates).ParameterNames(), c.Names) << c.Rates << " " << c.Invar;

    TEqualRatesStubModel model = Jc(0.0, true, 4);
    model.SetParameter(QStringLiteral("Gamma"), 1.28);
    EXPECT_EQ(model.GetParameter(QStringLiteral("Gamma")), 1.28);
    // The exact first category mean at this shape (gamma_means.tsv).
    EXPECT_NEAR(model.Rate[0], 0.18925204896630274, 1e-12) << "the rates follow the shape";
    model.SetParameter(QStringLiteral("Invar"), 0.3);
    EXPECT_EQ(model.GetParameter(QStringLiteral("Invar")), 0.3);

    // NaN makes every ordered comparison false, so a plain check such as value <= 0 would let it
    // through. Gamma has to be finite and above 0, and Invar at least 0 and below 1.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::pair<const char *, double> refused[] = {
        {"Gamma", 0.0},  {"Gamma", -1.0},
        {"Gamma", nan},  {"Gamma", std::numeric_limits<double>::infinity()},
        {"Invar", -0.1}, {"Invar", 1.0},
        {"Invar", nan},  {"Kappa", 2.0},
    };
    for (const auto &[name, value] : refused)
        EXPECT_THROW(model.SetParameter(QString::fromLatin1(name), value), EVexaError)
            << name << " " << value;
    // A refused value leaves the parameter as it was.
    EXPECT_EQ(model.Gamma, 1.28);
    EXPECT_EQ(model.Invar, 0.3);
    EXPECT_THROW(model.GetParameter(QStringLiteral("Kappa")), EVexaError);
    EXPECT_THROW(Jc().GetParameter(QStringLiteral("Gamma")), EVexaError)
        << "no categories, no shape";
}

TEST(SubstitutionModelTest, ConstructionThreadsAndCopies)
{
    TEqualRatesStubModel fresh = Jc(0.0, false, 0);
    EXPECT_EQ(fresh.NoOfRates, 1);
    EXPECT_EQ(fresh.Rate, std::vector<double>{1.0});
    EXPECT_FALSE(fresh.GammaFixed);
    EXPECT_EQ(fresh.Delta, 1e-6);
    EXPECT_EQ(fresh.MaxIter, 20);
    // A positive shape given to the constructor counts as the user's and is fixed, while 0 leaves
    // it to be estimated.
    EXPECT_TRUE(Jc(0.5, false, 4).GammaFixed);

    const int processors = GetNumberOfProcessors();
    // The requested number of threads is held between 1 and the number of processors, so 0 gives 1
    // and seven too many give the processor count.
    const std::pair<int, int> threads[] = {
        {0, 1}, {1, 1}, {processors, processors}, {processors + 7, processors}};
    for (const auto &[asked, expected] : threads)
        EXPECT_EQ(TEqualRatesStubModel(4, 0.0, false, 1, asked).NoOfThreads, expected) << asked;

    const TSiteWeights weights = {0, 1, 2, 0};
    TEqualRatesStubModel source = Jc(0.0, true, 4);
    source.SiteWeights = &weights;
    source.SetParamsFromSeqs({QStringLiteral("ACG"), QStringLiteral("ACT")});
    source.SetParameter(QStringLiteral("Gamma"), 0.7);
    // Values that differ from the defaults and from each other show that the clone takes each
    // member from the source and not from its own constructor.
    source.InitialGamma = 0.6;
    source.Delta = 1e-4;
    source.MaxIter = 7;
    // A direct write skips the constructor's limit, and the copy must keep 3 even on a machine
    // with fewer processors.
    source.NoOfThreads = 3;
    const std::unique_ptr<TGammaRateVariationModel> copy = source.Clone();
    EXPECT_EQ(copy->Rate, source.Rate);
    EXPECT_EQ(copy->Gamma, 0.7);
    EXPECT_EQ(copy->InitialGamma, 0.6);
    EXPECT_EQ(copy->Invar, source.Invar);
    EXPECT_EQ(copy->Delta, 1e-4);
    EXPECT_EQ(copy->MaxIter, 7);
    EXPECT_EQ(copy->NoOfThreads, 3);
    EXPECT_EQ(copy->ConstSiteState, source.ConstSiteState);
    EXPECT_EQ(copy->NoOfCodedChars, source.NoOfCodedChars);
    EXPECT_EQ(copy->SiteWeights, &weights) << "weights are shared, not copied";
    EXPECT_FALSE(copy->OnProgress);
}

TEST(SubstitutionModelTest, DescriptionsAndInformationRecord)
{
    struct Case
    {
        int Rates;
        bool Invar;
        QString Full, ModelName, FullName;
    };
    const Case cases[] = {
        {1, false, QStringLiteral("Equal rates stub"), QStringLiteral("kept"),
         QStringLiteral("kept too")},
        {4, false, QStringLiteral("Equal rates stub + G"), QStringLiteral("+G"),
         QStringLiteral(" (+G)")},
        {1, true, QStringLiteral("Equal rates stub + I"), QStringLiteral("+I"),
         QStringLiteral(" (+I)")},
        {4, true, QStringLiteral("Equal rates stub + G + I"), QStringLiteral("+G+I"),
         QStringLiteral(" (+G+I)")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Full.toStdString());
        TEqualRatesStubModel model = Jc(0.9, c.Invar, c.Rates);
        model.UpdateRates();
        model.Invar = c.Invar ? 0.25 : 0.0;
        EXPECT_EQ(model.GetFullDescription(), c.Full);
        // The record is filled with old values first, to show that GetInfo clears what it does not
        // set. The names are the exception: a model with neither categories nor invariant sites
        // leaves them as they were.
        TModelInfo info;
        info.ModelName = QStringLiteral("kept");
        info.FullName = QStringLiteral("kept too");
        info.DataType = QStringLiteral("DNA");
        info.LnL = -5;
        info.Freq[3] = 0.5;
        info.RateMatrix[2][3] = 4;
        info.Rate[7] = 2;
        model.GetInfo(&info);
        EXPECT_EQ(info.ModelName, c.ModelName);
        EXPECT_EQ(info.FullName, c.FullName);
        EXPECT_TRUE(info.DataType.isEmpty());
        EXPECT_EQ(info.LnL, 0.0);
        // The model has frequencies of 0.25, yet the record shows 0: this base part of GetInfo
        // resets the frequencies and does not copy them.
        EXPECT_EQ(info.Freq[3], 0.0);
        EXPECT_EQ(info.RateMatrix[2][3], 0.0);
        // Entry 7 lies beyond the largest category count used here, so an old rate there must be
        // cleared and not left behind.
        EXPECT_EQ(info.Rate[7], 0.0);
        EXPECT_EQ(info.NoOfRates, c.Rates);
        EXPECT_EQ(info.Gamma, c.Rates > 1 ? 0.9 : 0.0);
        EXPECT_EQ(info.Invar, model.Invar);
        for (int i = 0; i < c.Rates; ++i)
            EXPECT_EQ(info.Rate[i], model.Rate[i]);
    }
    // A null record is accepted and ignored; the check is simply that the call returns.
    Jc().GetInfo(nullptr);
}

TEST(SubstitutionModelSessionTest, RecordLayoutAndRoundTrip)
{
    TEqualRatesStubModel source = Jc(0.0, true, 2);
    source.SetParamsFromSeqs({QStringLiteral("AACG"), QStringLiteral("AACT")});
    // The rates are not those that shape 0.5 would give, so finding them again shows that they are
    // read from the record and not computed from Gamma.
    source.Rate = {0.25, 1.75};
    source.Invar = 0.125;
    source.Gamma = 0.5;
    source.GammaFixed = true;
    source.Delta = 0.5;
    source.MaxIter = 9;
    source.Freq = {0.1, 0.2, 0.3, 0.4};
    const QByteArray bytes =
        SessionBytes([&](TSessionWriter &AWriter) { source.WriteToFile(AWriter); });
    // The sum follows the record and comes to 103 bytes. Delta starts at 4, MaxIter at 12, the
    // data type at 16, the rate count at 17, the two rates at 21, the state count at 37 and the
    // frequencies at 41. Later offsets move with the number of rates.
    ASSERT_EQ(bytes.size(), 4 + 8 + 4 + 1 + 4 + 2 * 8 + 4 + 4 * 8 + 1 + 8 + 1 + 8 + 12);
    EXPECT_EQ(bytes.left(4), QByteArray::fromHex("01000000"));
    EXPECT_EQ(bytes.mid(4, 8), QByteArray::fromHex("000000000000e03f")) << "0.5, little-endian";
    EXPECT_EQ(bytes.mid(12, 4), QByteArray::fromHex("09000000"));
    EXPECT_EQ(bytes.mid(16, 1), QByteArray::fromHex("00"));
    EXPECT_EQ(bytes.mid(17, 4), QByteArray::fromHex("02000000"));
    EXPECT_EQ(bytes.mid(37, 4), QByteArray::fromHex("04000000"));
    // The order is constant sites, coded characters, complete sites: AACG and AACT share 3 of 4
    // sites, have 8 letters and no gaps.
    EXPECT_EQ(bytes.right(12), QByteArray::fromHex("030000000800000004000000"))
        << "the three counters";

    // The reading model starts with another rate count and without invariant sites, so matching
    // values can only come from the record.
    TEqualRatesStubModel read = Jc(0.0, false, 1);
    bool ok = false;
    ReadSessionBytes(bytes, [&](TSessionReader &AReader) { ok = read.ReadFromFile(AReader); });
    ASSERT_TRUE(ok);
    EXPECT_EQ(read.Delta, 0.5);
    EXPECT_EQ(read.MaxIter, 9);
    EXPECT_EQ(read.NoOfRates, 2);
    EXPECT_EQ(read.Rate, source.Rate);
    EXPECT_EQ(read.Freq, source.Freq);
    EXPECT_TRUE(read.UseInvar);
    EXPECT_EQ(read.Invar, 0.125);
    EXPECT_TRUE(read.GammaFixed);
    EXPECT_EQ(read.Gamma, 0.5);
    EXPECT_EQ(read.NoOfConstSites, source.NoOfConstSites);
    EXPECT_EQ(read.NoOfCodedChars, source.NoOfCodedChars);
    EXPECT_EQ(read.NoOfCompleteSites, source.NoOfCompleteSites);
}

// An estimated shape above the optimisers' bound, as earlier versions wrote
// it, reads back as the bound, which stands for the same equal rates; a
// fixed shape is the user's and stays.
TEST(SubstitutionModelSessionTest, AnEstimatedShapeAboveTheBoundReadsAsTheBound)
{
    for (const bool fixed : {false, true}) {
        SCOPED_TRACE(fixed);
        TEqualRatesStubModel source = Jc(0.0, false, 4);
        // The shape is written straight to the member, so the record holds 10000 in both cases and
        // any lowering happens while reading.
        source.Gamma = 10000.0;
        source.GammaFixed = fixed;
        const QByteArray bytes =
            SessionBytes([&](TSessionWriter &AWriter) { source.WriteToFile(AWriter); });
        TEqualRatesStubModel read = Jc(0.0, false, 1);
        bool ok = false;
        ReadSessionBytes(bytes, [&](TSessionReader &AReader) { ok = read.ReadFromFile(AReader); });
        ASSERT_TRUE(ok);
        EXPECT_EQ(read.Gamma, fixed ? 10000.0 : 200.0);
    }
}

TEST(SubstitutionModelSessionTest, DamagedRecordsAreRefused)
{
    TEqualRatesStubModel source = Jc(0.0, false, 4);
    const QByteArray bytes =
        SessionBytes([&](TSessionWriter &AWriter) { source.WriteToFile(AWriter); });
    const auto readsBack = [](const QByteArray &ABytes, int AStates) {
        TEqualRatesStubModel model(AStates, 0.0, false, 1);
        // Starting from true means that a refusal has to be reported by ReadFromFile itself.
        bool ok = true;
        ReadSessionBytes(ABytes,
                         [&](TSessionReader &AReader) { ok = model.ReadFromFile(AReader); });
        return ok;
    };
    QByteArray hugeRates = bytes;
    // The rate count sits at byte 17, after 4 + 8 + 4 + 1 bytes. It decides how many values
    // follow, so it has to be checked before they are read.
    hugeRates.replace(17, 4, QByteArray::fromHex("ffffff7f"));
    QByteArray negativeRates = bytes;
    negativeRates.replace(17, 4, QByteArray::fromHex("ffffffff"));
    QByteArray otherDataType = bytes;
    otherDataType.replace(16, 1, QByteArray::fromHex("01"));
    // The first frequency follows the four rates and the state count.
    const auto withFirstFreq = [&](const char *AHex) {
        QByteArray b = bytes;
        // With four rates the first frequency is at 21 + 32 + 4 = 57. The replacement has the same
        // length, so only the value is wrong and not the layout.
        b.replace(21 + 4 * 8 + 4, 8, QByteArray::fromHex(AHex));
        return b;
    };
    const std::pair<const char *, QByteArray> damaged[] = {
        {"truncated", bytes.left(bytes.size() - 1)},
        {"empty", QByteArray()},
        {"rate count beyond any model", hugeRates},
        {"negative rate count", negativeRates},
        {"amino-acid data type in a nucleotide record", otherDataType},
        {"frequency of 1e300", withFirstFreq("9c7500883ce4377e")},
        {"negative frequency", withFirstFreq("000000000000d0bf")},
        {"frequency not a number", withFirstFreq("000000000000f87f")},
    };
    for (const auto &[name, data] : damaged)
        EXPECT_FALSE(readsBack(data, 4)) << name;
    EXPECT_FALSE(readsBack(bytes, 20)) << "a nucleotide record read into an amino-acid model";
    // The unchanged record is still accepted, so the refusals above come from the damage and not
    // from the record itself.
    EXPECT_TRUE(readsBack(bytes, 4));
}

// The curvature a Newton step leaves for the next one of the same
// parameter: the central one when it was taken, else that of the parabola
// through the step's three points, exact for a quadratic; nothing kept
// without RememberCurvatures, after a failed step or from points too close.
TEST(SubstitutionModelCurvatureTest, KeptFromCentralOrThreePoints)
{
    const auto f = [](double x) { return -3.0 * (x - 2.0) * (x - 2.0) + 7.0; }; // curvature -6
    struct TCase
    {
        const char *Name;
        bool Remember;
        // Central is the curvature from a central difference, or NAN when none was taken. x0 is
        // the start, x0 + h the probe and x1 the end of the step; Before is the value already
        // kept.
        double Central, x0, h, x1, Before, Expected;
    };
    // For the parabola, f is 4, 4.0597 and 6.25 at 1, 1.01 and 1.5. The slopes from x0 are 5.97
    // and 4.5, and 2 * (4.5 - 5.97) / 0.49 = -6. The central value of -4 differs from this on
    // purpose, to show which source was used. At 1.015 the end is only 0.005 from the probe. At
    // 3.5 f falls to 0.25, below the 4 at the start, so the step has failed.
    const TCase cases[] = {
        {"central kept", true, -4.0, 1.0, 0.01, 1.5, 0.0, -4.0},
        {"parabola of a quadratic", true, NAN, 1.0, 0.01, 1.5, 0.0, -6.0},
        {"not remembered", false, -4.0, 1.0, 0.01, 1.5, 0.0, 0.0},
        {"points too close keep the last", true, NAN, 1.0, 0.01, 1.015, -5.0, -5.0},
        {"positive curvature not kept", true, 2.0, 1.0, 0.01, 1.5, -5.0, 0.0},
        {"failed step forgets", true, -4.0, 1.0, 0.01, 3.5, -5.0, 0.0},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        TEqualRatesStubModel model = Jc();
        model.RememberCurvatures = c.Remember;
        // Index 3 stands for one parameter; the same index must be used to note a curvature and to
        // read it back.
        model.Curvature[3] = c.Before;
        model.NoteCurvature(3, c.Central, c.x0, c.h, f(c.x0), f(c.x0 + c.h), c.x1, f(c.x1));
        EXPECT_NEAR(model.Curvature[3], c.Expected, 1e-6);
        // KeptCurvature gives 0 when remembering is off, and 0 is also what a forgotten curvature
        // reads as, so a caller sees one value for "nothing kept".
        EXPECT_EQ(model.KeptCurvature(3), c.Remember ? model.Curvature[3] : 0.0);
    }
}
