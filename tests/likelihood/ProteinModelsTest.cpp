/*
 * Tests the amino-acid substitution models from their tables up to whole-tree log likelihoods, and
 * the copier and factory that hand out models, nucleotide ones included. The peer tests read an
 * alignment, a tree and a table of results from other programs, set the model from the sequences,
 * and only then build the tree that is scored. The model tests check the matrices against
 * mathematics that holds for any reversible model, or against printed values. A shared list of
 * named makers lets one loop run through the protein models, so a model added there is picked up
 * by those loops.
 */
#include "MLTreeTestSupport.h"

#include "LikelihoodTestSupport.h"
#include "SessionBytes.h"

#include "datamodel/AnalysisInfo.h"
#include "datamodel/DistPack.h"
#include "datamodel/TreePack.h"
#include "foundation/ErrorMessages.h"
#include "foundation/SessionStream.h"
#include "likelihood/MatrixRoutines.h"
#include "likelihood/ModelFactory.h"
#include "likelihood/ModelInfo.h"
#include "likelihood/ProteinModels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <typeinfo>

namespace {

constexpr int N = NoOfAminoAcidStates;

// The peer's shape, with the check that the engine's own category rates for
// it are the exact means the peers use.
void SetPeerShape(TGammaRateVariationModel &AModel, double AShape,
                  const std::vector<double> &APeerRates)
{
    // Setting the shape by name must also recompute Rate, which the next lines read. A failed size
    // assertion returns from this helper only, and the calling test goes on. The tolerance is
    // relative, so a very small rate in the lowest category is held as tightly as a large one.
    AModel.SetParameter(QStringLiteral("Gamma"), AShape);
    ASSERT_EQ(AModel.Rate.size(), APeerRates.size());
    for (size_t k = 0; k < APeerRates.size(); ++k)
        EXPECT_NEAR(AModel.Rate[k], APeerRates[k], 1e-9 * APeerRates[k]) << "category " << k;
}

using TProteinMaker = std::function<std::unique_ptr<TProteinMatrixModel>(double, bool, bool, int)>;

// Wraps the constructor of one class in a common signature, so models can be kept in one list and
// built on demand. The arguments keep the constructor's order: shape, invariant sites, data
// frequencies, number of rate categories.
template <typename TModel> TProteinMaker Maker()
{
    return [](double AGamma, bool AInvar, bool AFreq, int ARates) {
        return std::make_unique<TModel>(AGamma, AInvar, AFreq, ARates);
    };
}

// Built on the first call and shared by the tests afterwards. The names do double duty: they must
// equal the first column of the reference tables and the text that GetDescription returns.
const std::vector<std::pair<QString, TProteinMaker>> &ProteinModels()
{
    static const std::vector<std::pair<QString, TProteinMaker>> models = {
        {QStringLiteral("Dayhoff"), Maker<TDayhoffModel>()},
        {QStringLiteral("JTT"), Maker<TJTTModel>()},
        {QStringLiteral("mtREV24"), Maker<TmtREV24Model>()},
        {QStringLiteral("cpREV"), Maker<TcpREVModel>()},
        {QStringLiteral("rtREV"), Maker<TrtREVModel>()},
        {QStringLiteral("WAG"), Maker<TWAGModel>()},
        {QStringLiteral("LG"), Maker<TLGModel>()},
        {QStringLiteral("Poisson"), Maker<TPoissonModel>()},
    };
    return models;
}

std::unique_ptr<TProteinMatrixModel> MakeProtein(const QString &AName, double AGamma, bool AInvar,
                                                 bool AFreq, int ARates)
{
    // The name must match exactly, case included. An unknown name is recorded as a failure of the
    // running test and gives a null pointer.
    for (const auto &[name, maker] : ProteinModels())
        if (name == AName)
            return maker(AGamma, AInvar, AFreq, ARates);
    ADD_FAILURE() << "no model " << AName.toStdString();
    return nullptr;
}

// A 20 by 20 matrix. The power-series check below fills in only the diagonal of such matrices, so
// it relies on the other entries starting at zero.
TDoubleMatrix Matrix()
{
    TDoubleMatrix M;
    CreateMatrix(M, N);
    return M;
}

} // namespace

TEST(ProteinModelPeerTest, FixedTreeLogLikelihoodsMatchPhangornAndIqTree)
{
    const TTestAlignment alignment =
        ReadTestFasta(QStringLiteral("likelihood/protein_alignment.fasta"));
    const auto data =
        ReadTestNewickFile(QStringLiteral("likelihood/protein_tree.nwk"), alignment.Names);
    ASSERT_TRUE(data);
    const auto rows = ReadReferenceTable(QStringLiteral("likelihood/protein_lnl.tsv"), 8);
    // Eight models, each with and without data frequencies and with and without gamma rates: 8 * 2
    // * 2 = 32 rows. A shortened table would otherwise pass with fewer comparisons.
    ASSERT_EQ(rows.size(), 32u);
    for (const QStringList &row : rows) {
        const bool useFreq = row[1] == QLatin1String("1");
        const bool gamma = row[2] == QLatin1String("1");
        SCOPED_TRACE(
            QStringLiteral("%1 F%2 G%3").arg(row[0]).arg(useFreq).arg(gamma).toStdString());
        // Column 3 holds the frequencies, column 4 the gamma shape, columns 5 and 6 the log
        // likelihoods of the two peers, and column 7 the category rates that belong to the shape.
        const std::vector<double> freqs = ReferenceNumbers(row[3]);
        // The model is built with shape 0 and receives the peer's shape further down. Its
        // frequencies have to be set from the sequences before the tree is scored, because with +F
        // they are counted from the alignment.
        auto model = MakeProtein(row[0], 0.0, false, useFreq, gamma ? 4 : 1);
        model->SetParamsFromSeqs(alignment.Seqs);
        // Own frequencies scaled to 1, or those counted in the data.
        for (int k = 0; k < N; ++k)
            EXPECT_NEAR(model->Freq[k], freqs[k], 1e-15) << "state " << k;
        if (gamma)
            SetPeerShape(*model, row[4].toDouble(), ReferenceNumbers(row[7]));
        TMLTree tree(alignment.Seqs, *data, *model);
        // Initialize returns the log likelihood that is compared. Optimize is not called here, so
        // a difference points to the model or the likelihood sum and not to where a search
        // stopped.
        const double lnL = tree.Initialize(false);
        EXPECT_NEAR(lnL, row[5].toDouble(), 1e-4);
        EXPECT_NEAR(lnL, row[6].toDouble(), 1e-4);
    }
}

// JTT's own frequencies are those of its DCMut release, not the original
// ones that iqtree2 and phangorn use. On phangorn's chloroplast set, on
// iqtree2's tree with the branch lengths optimised (tests/data/likelihood/
// make_real_fits.sh), ours ends where iqtree2 ends when handed our
// frequencies, and 6.29 units below both peers' own JTT.
TEST(ProteinModelPeerTest, JTTFrequenciesAreThoseOfItsDCMutRelease)
{
    std::map<QString, QStringList> peer;
    // The table covers more than one data set, so the rows are filtered first and then keyed by
    // their second column, the model label.
    for (const QStringList &row : ReadReferenceTable(QStringLiteral("likelihood/real_fits.tsv"), 6))
        if (row[0] == QLatin1String("chloroplast"))
            peer[row[1]] = row;
    const TTestAlignment alignment =
        ReadTestFasta(QStringLiteral("likelihood/real_chloroplast.fasta"));
    const auto data =
        ReadTestNewickFile(QStringLiteral("likelihood/real_chloroplast.nwk"), alignment.Names);
    ASSERT_TRUE(data);
    TJTTModel model(0.0, false, false, 1);
    // The frequencies as printed are the DCMut release's to their four
    // decimals (paml's jones-dcmut.dat; make_jtt_frequencies.sh), and far
    // from the original release's in places.
    std::map<QString, std::vector<double>> releases;
    for (const QStringList &row :
         ReadReferenceTable(QStringLiteral("likelihood/jtt_frequencies.tsv"), 2))
        releases[row[0]] = ReferenceNumbers(row[1]);
    ASSERT_EQ(releases.at(QStringLiteral("DCMut")).size(), size_t(N));
    double farthest = 0.0;
    for (int k = 0; k < N; ++k) {
        // Half a unit in the fourth decimal is the most that rounding to four decimals can move a
        // value. The extra 1e-12 absorbs floating-point error when a value lies right at that
        // limit.
        EXPECT_NEAR(model.ModelFreq[k], releases.at(QStringLiteral("DCMut"))[k], 0.5e-4 + 1e-12)
            << "state " << k;
        farthest = std::max(
            farthest, std::fabs(model.ModelFreq[k] - releases.at(QStringLiteral("original"))[k]));
    }
    // Guards the check above against proving nothing: if the two releases agreed everywhere to
    // within 0.001, a match with one could not tell them apart.
    EXPECT_GT(farthest, 1e-3);
    model.SetParamsFromSeqs(alignment.Seqs);
    TMLTree tree(alignment.Seqs, *data, model);
    tree.Initialize(true);
    ASSERT_TRUE(tree.Optimize({}, QString()));
    // With equal frequencies the two programs should reach the same optimum. This separates the
    // effect of the frequencies, measured next, from any difference in the search or the
    // likelihood.
    EXPECT_NEAR(tree.LogL, peer.at(QStringLiteral("JTT+F{engine}"))[2].toDouble(), 0.05);
    const QStringList &own = peer.at(QStringLiteral("JTT"));
    // Column 2 is iqtree2 and column 5 phangorn. The value is ours minus theirs, so -6.29 means
    // that our fit is the lower one. The same offset is expected from both peers.
    for (const int column : {2, 5})
        EXPECT_NEAR(tree.LogL - own[column].toDouble(), -6.29, 0.05)
            << (column == 2 ? "iqtree2" : "phangorn");
}

// The same rows against PAML codeml on the same tree with its branch
// lengths fixed (make_protein_codeml.R), which prints six decimals.
TEST(ProteinModelPeerTest, FixedTreeLogLikelihoodsMatchCodeml)
{
    const TTestAlignment alignment =
        ReadTestFasta(QStringLiteral("likelihood/protein_alignment.fasta"));
    const auto data =
        ReadTestNewickFile(QStringLiteral("likelihood/protein_tree.nwk"), alignment.Names);
    ASSERT_TRUE(data);
    const auto rows = ReadReferenceTable(QStringLiteral("likelihood/protein_lnl.tsv"), 8);
    const auto codeml = ReadReferenceTable(QStringLiteral("likelihood/protein_lnl_codeml.tsv"), 4);
    ASSERT_EQ(codeml.size(), rows.size());
    for (size_t r = 0; r < rows.size(); ++r) {
        const QStringList &row = rows[r];
        SCOPED_TRACE(QStringLiteral("%1 F%2 G%3").arg(row[0], row[1], row[2]).toStdString());
        // The two tables are paired by position, so the model name and the F and G flags of both
        // rows must agree before their numbers are compared.
        ASSERT_EQ(codeml[r].mid(0, 3), row.mid(0, 3));
        const bool gamma = row[2] == QLatin1String("1");
        auto model = MakeProtein(row[0], 0.0, false, row[1] == QLatin1String("1"), gamma ? 4 : 1);
        model->SetParamsFromSeqs(alignment.Seqs);
        if (gamma)
            SetPeerShape(*model, row[4].toDouble(), ReferenceNumbers(row[7]));
        TMLTree tree(alignment.Seqs, *data, *model);
        EXPECT_NEAR(tree.Initialize(false), codeml[r][3].toDouble(), 1e-4);
    }
}

TEST(ProteinModelTest, RateMatricesAndTransitionProbabilities)
{
    for (const auto &[name, maker] : ProteinModels()) {
        SCOPED_TRACE(name.toStdString());
        auto model = maker(0.0, false, false, 1);
        TDoubleMatrix Q = Matrix(), P = Matrix();
        model->GetRateMatrix(Q);
        // The mean rate is minus the sum of pi_i Q_ii, the rate of leaving a state averaged over
        // the frequencies. Holding it at 1 makes a branch length the expected number of
        // substitutions per site, and lengths from other programs can then be used unchanged.
        double meanRate = 0.0, sumFreq = 0.0;
        for (int i = 0; i < N; ++i) {
            double row = 0.0;
            for (int j = 0; j < N; ++j)
                row += Q[i][j];
            EXPECT_NEAR(row, 0.0, 1e-14);
            meanRate -= model->Freq[i] * Q[i][i];
            sumFreq += model->Freq[i];
            // Reversible: pi_i Q_ij = pi_j Q_ji.
            for (int j = 0; j < N; ++j)
                EXPECT_NEAR(model->Freq[i] * Q[i][j], model->Freq[j] * Q[j][i], 1e-14);
        }
        EXPECT_NEAR(meanRate, 1.0, 1e-14);
        EXPECT_NEAR(sumFreq, 1.0, 1e-15);
        // A branch of length 0 allows no change, so P must be the identity. This also checks that
        // the eigenvectors and their inverse belong together, since the eigenvalues drop out at t
        // = 0.
        model->ComputeProbMatrix(P, 0.0);
        for (int i = 0; i < N; ++i)
            for (int j = 0; j < N; ++j)
                EXPECT_NEAR(P[i][j], i == j ? 1.0 : 0.0, 1e-12);
        // P(t) = exp(Qt) against its power series.
        const double t = 0.05;
        // The series does not use an eigendecomposition, so it is an independent check. With t =
        // 0.05 the terms shrink fast and thirty of them go far beyond double precision.
        model->ComputeProbMatrix(P, t);
        TDoubleMatrix term = Matrix(), series = Matrix(), next = Matrix();
        for (int i = 0; i < N; ++i)
            term[i][i] = series[i][i] = 1.0;
        // Each term is the previous one times Qt / n, which builds (Qt)^n / n! without large
        // powers or factorials. For Poisson, where Q_ii is -1, the first diagonal term is -0.05.
        for (int n = 1; n <= 30; ++n) {
            for (int i = 0; i < N; ++i)
                for (int j = 0; j < N; ++j) {
                    double sum = 0.0;
                    for (int m = 0; m < N; ++m)
                        sum += term[i][m] * Q[m][j];
                    next[i][j] = sum * t / n;
                }
            // The product goes into a separate matrix because each new entry reads a whole row of
            // the old term. Writing in place would mix new values into the rest of that row.
            term = next;
            for (int i = 0; i < N; ++i)
                for (int j = 0; j < N; ++j)
                    series[i][j] += term[i][j];
        }
        for (int i = 0; i < N; ++i)
            for (int j = 0; j < N; ++j)
                EXPECT_NEAR(P[i][j], series[i][j], 1e-13);
        // At this length the starting state is forgotten, so each row has to equal the
        // frequencies. The entries must also not dip below zero through rounding, as they are used
        // as probabilities.
        model->ComputeProbMatrix(P, 200.0);
        for (int i = 0; i < N; ++i) {
            double row = 0.0;
            for (int j = 0; j < N; ++j) {
                EXPECT_GE(P[i][j], 0.0);
                EXPECT_NEAR(P[i][j], model->Freq[j], 1e-9);
                row += P[i][j];
            }
            EXPECT_NEAR(row, 1.0, 1e-14);
        }
        // The continuous-gamma average with a large shape is the plain matrix.
        model->Gamma = 1e7;
        TDoubleMatrix G = Matrix();
        model->ComputeGammaProbMatrix(G, 0.3);
        model->ComputeProbMatrix(P, 0.3);
        for (int i = 0; i < N; ++i)
            for (int j = 0; j < N; ++j)
                EXPECT_NEAR(G[i][j], P[i][j], 1e-7);
    }
    // Poisson closed form: Q_ij = 1/19, P_ii = 0.05 + 0.95 e^(-20t/19).
    TPoissonModel poisson(0.0, false, false, 1);
    TDoubleMatrix Q = Matrix(), P = Matrix();
    poisson.GetRateMatrix(Q);
    EXPECT_NEAR(Q[3][7], 1.0 / 19.0, 1e-14);
    EXPECT_NEAR(Q[5][5], -1.0, 1e-13);
    // At t = 0.7 the exponential is e^(-14/19), about 0.4786. That gives about 0.5047 on the
    // diagonal and 0.0261 elsewhere, and 0.5047 + 19 * 0.0261 comes to 1 within rounding.
    poisson.ComputeProbMatrix(P, 0.7);
    EXPECT_NEAR(P[2][2], 0.05 + 0.95 * std::exp(-20.0 * 0.7 / 19.0), 1e-14);
    EXPECT_NEAR(P[2][9], 0.05 * (1.0 - std::exp(-20.0 * 0.7 / 19.0)), 1e-14);
}

// However long the branch, P(t) ends at the frequencies and stays there,
// with the data's frequencies too: the stationary eigenvalue is exactly 0,
// not the rounding just above it that let a branch the optimiser had run
// out to 1e15 and beyond blow its matrix up.
TEST(ProteinModelTest, EndlessBranchesEndAtTheFrequencies)
{
    const TTestAlignment alignment =
        ReadTestFasta(QStringLiteral("likelihood/protein_alignment.fasta"));
    for (const auto &[name, maker] : ProteinModels())
        for (const bool dataFreq : {false, true}) {
            SCOPED_TRACE(name.toStdString() + (dataFreq ? "+F" : ""));
            auto model = maker(0.0, false, dataFreq, 1);
            model->SetParamsFromSeqs(alignment.Seqs);
            TDoubleMatrix P = Matrix();
            // These lengths magnify any error in the zero eigenvalue. An error of +1e-16 would
            // scale the stationary part by e^0.1, about 1.105, at 1e15, and by e^1000, which
            // overflows a double, at 1e19.
            for (const double t : {1e3, 1e15, 1e19}) {
                model->ComputeProbMatrix(P, t);
                for (int i = 0; i < N; ++i)
                    for (int j = 0; j < N; ++j)
                        EXPECT_NEAR(P[i][j], model->Freq[j], 1e-12) << t;
            }
        }
}

TEST(ProteinModelTest, TablesAgreeWithThePublishedEntries)
{
    // Exchangeabilities printed with the models, to the digits printed.
    const struct
    {
        QString Model;
        int I, J;
        double Value, Scale;
    } exact[] = {
        {QStringLiteral("WAG"), 0, 1, 0.551571, 1},
        {QStringLiteral("WAG"), 0, 2, 0.509848, 1},
        {QStringLiteral("WAG"), 0, 3, 0.738998, 1},
        {QStringLiteral("LG"), 0, 1, 0.425093, 1},
        {QStringLiteral("LG"), 0, 2, 0.276818, 1},
        {QStringLiteral("LG"), 0, 3, 0.395144, 1},
        {QStringLiteral("rtREV"), 0, 1, 34, 1},
        {QStringLiteral("rtREV"), 0, 2, 51, 1},
        {QStringLiteral("rtREV"), 0, 3, 10, 1},
        {QStringLiteral("rtREV"), 0, 4, 439, 1},
        // mtREV24 is printed at a different scale: A-R 122.
        {QStringLiteral("mtREV24"), 0, 2, 142, 122},
        {QStringLiteral("mtREV24"), 0, 3, 93, 122},
        {QStringLiteral("mtREV24"), 0, 4, 315, 122},
    };
    for (const auto &c : exact) {
        auto model = MakeProtein(c.Model, 0.0, false, false, 1);
        // A scale of 1 compares the stored value directly. For mtREV24 the stored A-R entry is
        // taken as 122, so only ratios are tested: A-N must be 142 / 122, about 1.164, times A-R.
        const double scale = c.Scale == 1 ? 1.0 : model->Exchangeability(0, 1) / c.Scale;
        EXPECT_NEAR(model->Exchangeability(c.I, c.J), c.Value * scale, 0.006 * c.Value * scale)
            << c.Model.toStdString() << " " << c.I << "-" << c.J;
        // Exact equality, not a tolerance: both index orders must give the very same number, or
        // the reversibility of Q would hold only approximately.
        EXPECT_EQ(model->Exchangeability(c.I, c.J), model->Exchangeability(c.J, c.I));
    }
    // Dayhoff's accepted point mutations (A-R 30, A-N 109, A-D 154, A-C 33)
    // are S_ij p_i p_j up to rounding; cpREV's rate form (row A: R 125, N 180,
    // D 124, C 115; column A: R 152, N 332, D 253, C 965) is S_ij p_j.
    TDayhoffModel dayhoff(0.0, false, false, 1);
    const double counts[] = {30, 109, 154, 33};
    // States 0 to 4 are A, R, N, D and C. The unknown overall scale of the table cancels by
    // dividing by the A-R count and multiplying by 30. The 2.5 percent margin leaves room for
    // counts printed as whole numbers, where half a unit in 30 is already 1.7 percent.
    const auto count = [&](int j) {
        return dayhoff.Exchangeability(0, j) * dayhoff.ModelFreq[0] * dayhoff.ModelFreq[j];
    };
    for (int j = 1; j <= 4; ++j)
        EXPECT_NEAR(count(j) / count(1) * 30.0, counts[j - 1], 0.025 * counts[j - 1])
            << "Dayhoff A-" << j;
    TcpREVModel cp(0.0, false, false, 1);
    const double row[] = {125, 180, 124, 115}, column[] = {152, 332, 253, 965};
    for (int j = 1; j <= 4; ++j) {
        // One unit, fixed by A to R = 125, serves both the row and the column. The column then
        // tests the frequencies as well: since S is symmetric, 152 / 125 = 1.216 must be the ratio
        // of the frequencies of A and R.
        const double unit = 125.0 / (cp.Exchangeability(0, 1) * cp.ModelFreq[1]);
        EXPECT_NEAR(cp.Exchangeability(0, j) * cp.ModelFreq[j] * unit, row[j - 1],
                    0.015 * row[j - 1]);
        EXPECT_NEAR(cp.Exchangeability(j, 0) * cp.ModelFreq[0] * unit, column[j - 1],
                    0.015 * column[j - 1]);
    }
}

TEST(ProteinModelTest, FrequenciesCountedFromTheData)
{
    // No tryptophan; lower case counts; B, Z, X, gaps and ? do not; weights.
    const QStringList seqs = {QStringLiteral("ARNDCQEGHILKMFPSTYVab"),
                              QStringLiteral("arndcqeghilkmfpstyvZX"),
                              QStringLiteral("ARNDCQEGHILKMFPSTYV-?")};
    TLGModel model(0.0, false, true, 1);
    model.SetParamsFromSeqs(seqs);
    // Nineteen states appear in each of the three sequences, and the lower-case a adds one more: 3
    // * 19 + 1 = 58.
    EXPECT_EQ(model.NoOfCodedChars, 58);
    // Every present state 3 times (A 4), W absent: 1/58, then all scaled to 1.
    const double sum = (3.0 * 18 + 4.0 + 1.0) / 58.0;
    // An absent state is counted as 1 so that its frequency does not become zero. The counts then
    // add up to 59, and after scaling W has 1/59, A has 4/59 and R has 3/59.
    EXPECT_NEAR(model.Freq[17], 1.0 / 58.0 / sum, 1e-15);
    EXPECT_NEAR(model.Freq[0], 4.0 / 58.0 / sum, 1e-15);
    EXPECT_NEAR(model.Freq[1], 3.0 / 58.0 / sum, 1e-15);

    // Weights are indexed by site number from 1, so 21 sites need 22 entries and entry 0 belongs
    // to no site.
    TSiteWeights weights(22, 1);
    weights[1] = 3; // A
    weights[2] = 0; // R
    TLGModel weighted(0.0, false, true, 1);
    // The model is given the address of the weights, which must be set before the sequences are
    // counted. The vector has to live as long as the model may read it.
    weighted.SiteWeights = &weights;
    weighted.SetParamsFromSeqs(seqs);
    const double coded = weighted.NoOfCodedChars;
    double total = 0.0;
    for (const double f : weighted.Freq)
        total += f;
    EXPECT_NEAR(total, 1.0, 1e-15);
    // Site 1 gives three A's of weight 3, and the a at site 20 has weight 1, which makes 10. N is
    // counted 3 times at weight 1. The ratio needs no knowledge of the scaling.
    EXPECT_NEAR(weighted.Freq[0] / weighted.Freq[2], (9.0 + 1.0) / 3.0, 1e-12)
        << "A of weight 3, plus the a";
    EXPECT_NEAR(weighted.Freq[1] / weighted.Freq[17], 1.0, 1e-12) << "R left out: as absent as W";
    EXPECT_GT(coded, 0);

    // Without +F the model's own frequencies stay.
    TLGModel own(0.0, false, false, 1);
    own.SetParamsFromSeqs(seqs);
    // The frequencies in the LG table add up to 1.000001, so the stored value differs slightly
    // from the printed 0.079066 once they are scaled to 1.
    EXPECT_NEAR(own.Freq[0], 0.079066 / 1.000001, 1e-15);
}

TEST(ProteinModelTest, BadInputGetsAMessage)
{
    // Turns the exception into its text so that it can be compared. An action that raises nothing
    // yields a null string, which differs from the expected messages and fails the test.
    const auto message = [](const std::function<void()> &AAction) {
        try {
            AAction();
        } catch (const EVexaError &E) {
            return E.message();
        }
        return QString();
    };
    TWAGModel model(0.0, false, true, 1);
    // Sequences and sites are numbered from 1 in the message: the "1" is the second character of
    // the second sequence.
    EXPECT_EQ(message([&] {
                  model.SetParamsFromSeqs({QStringLiteral("ARN"), QStringLiteral("A1N")});
              }),
              QStringLiteral("Sequence 2 holds \"1\" at site 2, which is not an amino-acid code."));
    // These characters are all accepted in a sequence but none is counted, so with +F there is
    // nothing to derive the frequencies from. This is a different error from the invalid character
    // above.
    EXPECT_EQ(message([&] {
                  model.SetParamsFromSeqs({QStringLiteral("--?"), QStringLiteral("X-B")});
              }),
              QStringLiteral("The data hold no amino acid to take the frequencies (+F) from."));
    TProteinMatrixModel::TFreqs freqs{};
    EXPECT_EQ(message([&] { model.SetFreqs(freqs); }),
              QStringLiteral("Amino-acid frequencies must not all be zero."));
    // All but one entry are valid here, so a single negative value is enough for the whole set to
    // be refused.
    freqs.fill(0.05);
    freqs[3] = -0.01;
    EXPECT_EQ(message([&] { model.SetFreqs(freqs); }),
              QStringLiteral("Amino-acid frequencies must be finite and not negative."));
    // A state of frequency zero is allowed: it is never reached.
    freqs[3] = 0.0;
    model.SetFreqs(freqs);
    TDoubleMatrix P = Matrix();
    model.ComputeProbMatrix(P, 0.5);
    for (int i = 0; i < N; ++i) {
        // A zero frequency is awkward where a decomposition divides by its square root, so the
        // column is first checked for NaN and infinity. From the other states the probability of
        // arriving in state 3 must be zero.
        EXPECT_TRUE(std::isfinite(P[i][3]));
        EXPECT_NEAR(P[i][3], i == 3 ? std::exp(-0.0) * P[3][3] : 0.0, 1e-12);
    }
}

TEST(ProteinModelTest, NamesOfTheInformationRecord)
{
    // The eight combinations of rates, invariant sites and data frequencies. With +F the full name
    // spells out each part, as in (+Gamma +Invar +Freq); without it the short form (+G+I) is used.
    const struct
    {
        int Rates;
        bool Invar, Freq;
        const char *Short, *Full;
    } cases[] = {
        {4, true, true, "LG+G+I+F", "Le-Gascuel (2008) LG model (+Gamma +Invar +Freq)"},
        {4, false, true, "LG+G+F", "Le-Gascuel (2008) LG model (+Gamma +Freq)"},
        {1, true, true, "LG+I+F", "Le-Gascuel (2008) LG model (+Invar +Freq)"},
        {1, false, true, "LG+F", "Le-Gascuel (2008) LG model (+Freq)"},
        {4, true, false, "LG+G+I", "Le-Gascuel (2008) LG model (+G+I)"},
        {4, false, false, "LG+G", "Le-Gascuel (2008) LG model (+G)"},
        {1, true, false, "LG+I", "Le-Gascuel (2008) LG model (+I)"},
        {1, false, false, "LG", "Le-Gascuel (2008) LG model"},
    };
    for (const auto &c : cases) {
        // The shape is 0 throughout, so +G in the name comes from having more than one rate
        // category and not from the shape.
        TLGModel model(0.0, c.Invar, c.Freq, c.Rates);
        TModelInfo info;
        model.GetInfo(&info);
        EXPECT_EQ(info.ModelName, QString::fromLatin1(c.Short));
        EXPECT_EQ(info.FullName, QString::fromLatin1(c.Full));
        EXPECT_EQ(info.DataType, QStringLiteral("Protein"));
        TDoubleMatrix Q = Matrix();
        model.GetRateMatrix(Q);
        for (int i = 0; i < N; ++i) {
            // The record must hold exactly the numbers the model works with. They are compared
            // without a tolerance, since filling the record is meant to copy and not to recompute
            // differently.
            EXPECT_EQ(info.Freq[i], model.Freq[i]);
            for (int j = 0; j < N; ++j)
                EXPECT_EQ(info.RateMatrix[i][j], Q[i][j]);
        }
    }
    const std::pair<QString, QString> names[] = {
        {"Dayhoff", "Dayhoff (1978) model (+G)"},
        {"JTT", "Jones-Taylor-Thornton (1992) model with the amino-acid frequencies of its DCMut "
                "release (+G)"},
        {"mtREV24", "Adachi-Hasegawa (1996) mitochondrial DNA model (+G)"},
        {"cpREV", "Adachi et al . (2000) chloroplast DNA model (+G)"},
        {"rtREV", "Dimmic et al . (2002) reverse transcriptase model (+G)"},
        {"WAG", "Whelan-Goldman (2001) WAG model (+G)"},
        {"Poisson", "Poisson model (+G)"},
    };
    for (const auto &[name, full] : names) {
        auto model = MakeProtein(name, 0.0, false, false, 4);
        TModelInfo info;
        model->GetInfo(&info);
        EXPECT_EQ(info.ModelName, name + QStringLiteral("+G"));
        EXPECT_EQ(info.FullName, full);
        // The description stays the bare model name even with four categories, whereas the name in
        // the record gains the suffix.
        EXPECT_EQ(model->GetDescription(), name);
    }
    // Frequencies counted from the data replace the release's, and its name.
    TJTTModel counted(0.0, false, true, 1);
    TModelInfo info;
    counted.GetInfo(&info);
    EXPECT_EQ(info.FullName, QStringLiteral("Jones-Taylor-Thornton (1992) model (+Freq)"));
}

TEST(ProteinModelTest, SessionRecordRoundTrip)
{
    const TTestAlignment alignment =
        ReadTestFasta(QStringLiteral("likelihood/protein_alignment.fasta"));
    // The record is written with data frequencies, invariant sites and four categories, after the
    // shape and the invariant proportion have been changed from their starting values.
    TcpREVModel source(0.0, true, true, 4);
    source.SetParamsFromSeqs(alignment.Seqs);
    source.SetParameter(QStringLiteral("Gamma"), 0.8);
    source.Invar = 0.1;
    const QByteArray bytes =
        SessionBytes([&](TSessionWriter &AWriter) { source.WriteToFile(AWriter); });
    // Constructed with the opposite options, so whatever matches the source afterwards must have
    // come from the record and not from the constructor.
    TcpREVModel read(0.0, false, false, 1);
    bool ok = false;
    ReadSessionBytes(bytes, [&](TSessionReader &AReader) { ok = read.ReadFromFile(AReader); });
    ASSERT_TRUE(ok);
    EXPECT_TRUE(read.UseFreq);
    EXPECT_EQ(read.ModelFreq, source.ModelFreq);
    EXPECT_EQ(read.Freq, source.Freq);
    TDoubleMatrix A = Matrix(), B = Matrix();
    source.ComputeProbMatrix(A, 0.4);
    read.ComputeProbMatrix(B, 0.4);
    // Identical matrices show that whatever the computation needs was restored or rebuilt on
    // reading, not just the frequencies compared above.
    EXPECT_EQ(A, B);
    // Starts as true so that the test passes only if reading the shortened record really returns
    // false. Three missing bytes at the end must be noticed.
    bool truncated = true;
    ReadSessionBytes(bytes.left(bytes.size() - 3),
                     [&](TSessionReader &AReader) { truncated = read.ReadFromFile(AReader); });
    EXPECT_FALSE(truncated);
}

TEST(ModelCopierTest, CopiesKeepClassAndGiveIdenticalMatrices)
{
    const TTestAlignment protein =
        ReadTestFasta(QStringLiteral("likelihood/protein_alignment.fasta"));
    const TTestAlignment dna = ReadTestFasta(QStringLiteral("likelihood/ml_alignment.fasta"));
    // Sixteen protein models, each class with and without +F, and six nucleotide models. They are
    // held by their common base class, which is also what the copier receives.
    std::vector<std::unique_ptr<TGammaRateVariationModel>> sources;
    for (const auto &[name, maker] : ProteinModels())
        for (const bool useFreq : {false, true})
            sources.push_back(maker(0.0, true, useFreq, 4));
    sources.push_back(std::make_unique<TJCModel>(0.0, true, 4));
    sources.push_back(std::make_unique<TK2Model>(0.0, true, 4));
    sources.push_back(std::make_unique<TT3Model>(0.0, true, 4));
    sources.push_back(std::make_unique<THKYModel>(0.0, true, 4));
    sources.push_back(std::make_unique<TTN93Model>(0.0, true, 4));
    sources.push_back(std::make_unique<TGTRModel>(0.0, true, 4));
    for (auto &source : sources) {
        const auto &object = *source;
        SCOPED_TRACE(typeid(object).name());
        // The models take different alphabets, so each one gets the alignment that fits its own
        // data type.
        source->SetParamsFromSeqs(source->SeqDataType == SeqDataTypeAminoAcid ? protein.Seqs
                                                                              : dna.Seqs);
        auto copy = CopyModel(source.get());
        ASSERT_TRUE(copy);
        const auto &copied = *copy;
        // Applied to a reference to a polymorphic object, typeid gives the class the object really
        // has. A copy cut down to a base class would be caught here.
        EXPECT_EQ(typeid(copied), typeid(object));
        EXPECT_EQ(copy->Freq, source->Freq);
        EXPECT_EQ(copy->Rate, source->Rate);
        EXPECT_EQ(copy->Gamma, source->Gamma);
        EXPECT_EQ(copy->Invar, source->Invar);
        EXPECT_EQ(copy->ParameterNames(), source->ParameterNames());
        for (const QString &name : source->ParameterNames())
            EXPECT_EQ(copy->GetParameter(name), source->GetParameter(name)) << name.toStdString();
        if (const auto *p = dynamic_cast<const TProteinMatrixModel *>(source.get())) {
            EXPECT_EQ(dynamic_cast<const TProteinMatrixModel &>(*copy).UseFreq, p->UseFreq);
        }
        TDoubleMatrix A, B;
        CreateMatrix(A, source->NoOfStates);
        CreateMatrix(B, source->NoOfStates);
        source->ComputeProbMatrix(A, 0.37);
        copy->ComputeProbMatrix(B, 0.37);
        // Bitwise equal results are expected: a copy used in place of its source must not shift a
        // likelihood even in the last digit.
        EXPECT_EQ(A, B);
    }
    EXPECT_EQ(CopyModel(nullptr), nullptr);
}

namespace {

// Assembles the analysis record the factory reads: distance types, tree options, sequences and
// thread count. Sequences are copied into the record, so the caller's list can go away.
std::unique_ptr<TAnalysisInfo> FactoryInfo(std::initializer_list<TDistType> ATypes,
                                           const QStringList &ASeqs, int AGammaCats,
                                           bool AModelTest = false)
{
    auto info = std::make_unique<TAnalysisInfo>();
    info->MyDistPack = std::make_unique<TDistPack>();
    // The category count comes only through the options; Clear keeps it.
    info->MyDistPack->SetupFromOptions(
        dtdoMLTree,
        {QStringLiteral("Rates among Sites=Gamma Distributed (G)"),
         QStringLiteral("No of Discrete Gamma Categories=%1").arg(AGammaCats)},
        false);
    // Clearing must come before the types are added, or they would be lost as well. It also drops
    // the gamma setting that came with the options, so tests that want gamma rates add gdGamma
    // themselves.
    info->MyDistPack->Clear();
    for (const TDistType type : ATypes)
        info->MyDistPack->AddType(type);
    info->MyTreePack = std::make_unique<TTreePack>();
    if (AModelTest)
        info->MyTreePack->AddType(ttModelTest);
    info->MyMLSeqs = std::make_unique<QStringList>(ASeqs);
    info->NumThreads = 3;
    return info;
}

} // namespace

TEST(ModelFactoryTest, EveryModelCodeGivesItsModel)
{
    const TTestAlignment protein =
        ReadTestFasta(QStringLiteral("likelihood/protein_alignment.fasta"));
    const TTestAlignment dna = ReadTestFasta(QStringLiteral("likelihood/ml_alignment.fasta"));
    const struct
    {
        TDistType Code;
        const char *Class;
        bool UseFreq;
    } cases[] = {
        {gdJukesCantor, "JC", false},  {gdKimura2para, "K2", false},
        {gdTamura, "T92", false},      {gdHKY, "HKY", false},
        {gdREV, "GTR", false},         {gdTamuraNei, "TN93", false},
        {gdPoisson, "Poisson", false}, {gdEqualInput, "Poisson", true},
        {gdJones, "JTT", false},       {gdJonesPi, "JTT", true},
        {gdDayhoff, "Dayhoff", false}, {gdDayhoffPi, "Dayhoff", true},
        {gdMtRev24, "mtREV24", false}, {gdMtRev24Pi, "mtREV24", true},
        {gdCpRev, "cpREV", false},     {gdCpRevPi, "cpREV", true},
        {gdRtRev, "rtREV", false},     {gdRtRevPi, "rtREV", true},
        {gdWAG, "WAG", false},         {gdWAGPi, "WAG", true},
        {gdLG, "LG", false},           {gdLGPi, "LG", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(DistTypeName(c.Code).toStdString());
        // Relies on the order of the enumeration: the nucleotide codes in the table come no later
        // than gdTamuraNei, and the protein codes come after it. Reordering the enumeration would
        // choose the wrong alignment here.
        const bool nucleotide = c.Code <= gdTamuraNei;
        for (const bool gamma : {false, true}) {
            auto info = FactoryInfo({nucleotide ? gdOneNuc : gdAmino, c.Code, gdInvar},
                                    nucleotide ? dna.Seqs : protein.Seqs, 5);
            if (gamma)
                info->MyDistPack->AddType(gdGamma);
            int reports = 0;
            // Counts the reports with the expected status text. Returning false lets the creation
            // run to its end.
            const TMLProgressEvent progress = [&](int, const QString &AStatus) {
                reports += AStatus == QStringLiteral("Setting parameters");
                return false;
            };
            auto model = CreateSubstitutionModel(*info, progress);
            ASSERT_TRUE(model);
            EXPECT_EQ(model->NoOfRates, gamma ? 5 : 1);
            // The factory also writes the count it used back into the analysis record. Five
            // categories were requested through the options, yet without gdGamma both places must
            // show 1.
            EXPECT_EQ(info->NoOfGammaCat, gamma ? 5 : 1);
            EXPECT_TRUE(model->UseInvar);
            EXPECT_FALSE(model->GammaFixed);
            EXPECT_EQ(model->NoOfThreads, 3);
            EXPECT_GT(reports, 0);
            // The event refers to the local counter. Were the model to keep it past this round, a
            // later call would reach a variable that no longer exists.
            EXPECT_FALSE(model->OnProgress) << "the caller's event is not left behind";
            EXPECT_EQ(model->NoOfSites,
                      nucleotide ? dna.Seqs.first().size() : protein.Seqs.first().size());
            TModelInfo record;
            model->GetInfo(&record);
            // Only the start is compared because the name goes on with suffixes such as +G+I. The
            // +F variants share the class of the plain model, so the flag is checked separately
            // for proteins.
            EXPECT_TRUE(record.ModelName.startsWith(QString::fromLatin1(c.Class)))
                << record.ModelName.toStdString();
            if (!nucleotide) {
                EXPECT_EQ(dynamic_cast<const TProteinMatrixModel &>(*model).UseFreq, c.UseFreq);
            }
        }
    }
}

TEST(ModelFactoryTest, OpenModelChoiceAndUnknownCodes)
{
    const TTestAlignment protein =
        ReadTestFasta(QStringLiteral("likelihood/protein_alignment.fasta"));
    const TTestAlignment dna = ReadTestFasta(QStringLiteral("likelihood/ml_alignment.fasta"));
    {
        // No model code is set, only the kind of data and the model test. The factory then picks a
        // starting model by itself: TN93 for nucleotides, and JTT without data frequencies for
        // amino acids.
        auto info = FactoryInfo({gdOneNuc}, dna.Seqs, 4, true);
        auto model = CreateSubstitutionModel(*info, {});
        EXPECT_TRUE(dynamic_cast<TTN93Model *>(model.get()));
    }
    {
        auto info = FactoryInfo({gdAmino}, protein.Seqs, 4, true);
        auto model = CreateSubstitutionModel(*info, {});
        ASSERT_TRUE(dynamic_cast<TJTTModel *>(model.get()));
        EXPECT_FALSE(dynamic_cast<TJTTModel &>(*model).UseFreq);
    }
    // gdNone, LogDet and the proportion of differences name no substitution model that a
    // likelihood could use. Without the model test there is no default to fall back on, so the
    // factory raises.
    for (const TDistType code : {gdNone, gdLogDet, gdPropDist}) {
        auto info = FactoryInfo({gdOneNuc, code}, dna.Seqs, 4);
        try {
            (void)CreateSubstitutionModel(*info, {});
            ADD_FAILURE() << "no model expected";
        } catch (const EVexaError &E) {
            EXPECT_EQ(E.message(),
                      QStringLiteral("Programming bug, as no applicable model is transmitted"));
        }
    }
    // Letters outside the alphabet pass the model's message on.
    auto info = FactoryInfo({gdAmino, gdLG}, {QStringLiteral("ARN"), QStringLiteral("AR#")}, 4);
    EXPECT_THROW((void)CreateSubstitutionModel(*info, {}), EVexaError);
}

// A sequence without one coded character leaves its branch free to drift
// without bound (to 1e18 and past, with log likelihoods to match): the
// factory refuses the data, naming the taxon.
TEST(ModelFactoryTest, ASequenceWithoutDataIsRefusedByName)
{
    // Ambiguity codes such as R and Y still narrow down the base and count as data, while N, gaps
    // and ? do not. For amino acids B, Z and X alone are not enough.
    const struct
    {
        const char *Name;
        bool Nucleotide;
        QStringList Seqs;
        const char *Message; // empty: accepted
    } cases[] = {
        {"gaps and N",
         true,
         {"ACGTAC", "ACGTTC", "-N?-NN", "ACCTAG"},
         "The sequence of taxon_3 has no nucleotide"},
        {"ambiguity codes only", true, {"ACGTAC", "ACGTTC", "RYRYKM", "ACCTAG"}, ""},
        {"unknown amino acids",
         false,
         {"ARNDCQ", "ARNECQ", "ARNDCL", "XX-?BZ"},
         "The sequence of taxon_4 has no amino acid"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        auto info = FactoryInfo({c.Nucleotide ? gdOneNuc : gdAmino, c.Nucleotide ? gdHKY : gdLGPi},
                                c.Seqs, 4);
        // Names are matched to sequences by position, so the third sequence must be reported as
        // taxon_3.
        info->MyTaxaNames = std::make_unique<QStringList>();
        for (int i = 1; i <= 4; ++i)
            *info->MyTaxaNames << QStringLiteral("taxon_%1").arg(i);
        try {
            (void)CreateSubstitutionModel(*info, {});
            // Reached only when the factory raises nothing, which is right just for the case that
            // has no message.
            EXPECT_STREQ(c.Message, "") << "accepted";
        } catch (const EVexaError &E) {
            // The check on the first character is needed because an empty prefix matches every
            // text. Without it, an exception in the case meant to be accepted would pass.
            EXPECT_TRUE(*c.Message && E.message().startsWith(QLatin1String(c.Message)))
                << E.message().toStdString();
        }
    }
}
