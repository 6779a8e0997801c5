#include "launch/run/DistanceLauncher.h"

#include "../../datamodel/SeqDataBuilder.h"
#include "ErrorMessageOf.h"
#include "LaunchTestSupport.h"

#include "datamodel/InputSeqDataPrepare.h"
#include "datamodel/OtuInfo.h"
#include "distance/NucDist.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <map>

namespace {

// ape's dist.dna of every pair of one alignment and model, with its variance.
std::map<std::pair<int, int>, std::pair<double, double>> ApePairs(const QString &AAlignment,
                                                                  const QString &AModel)
{
    // Keyed by the two taxon indices of a row, counted from 0 as the result matrices are. If a
    // pair occurred twice, the later row would replace the earlier one.
    std::map<std::pair<int, int>, std::pair<double, double>> pairs;
    for (const QString &line : ReadTestDataLines("distance/ape_pairs.csv")) {
        const QStringList f = line.split(QLatin1Char(','));
        // The length test has to come first, because it keeps the field accesses after it inside a
        // short or empty line. Rows whose third column is not zero are left out, so one pair
        // cannot be filled from two settings of that column.
        if (f.size() < 7 || f[0] != AAlignment || f[1] != AModel || f[2].toDouble() != 0.0)
            continue;
        // A variance given as NA is stored as NaN. Callers test it with std::isfinite and then
        // compare the distance alone.
        pairs[{f[3].toInt(), f[4].toInt()}] = {f[5].toDouble(),
                                               f[6] == "NA" ? NAN : f[6].toDouble()};
    }
    return pairs;
}

// Builds the options of a nucleotide analysis: data kind, scope (pairwise or one of the means) and
// model. Pass AVariance as false to get no standard errors, or to add another variance method
// afterwards, as the bootstrap case does.
TDistPack NucPack(TDistType AModel, TDistType AKind = gdPairwise, bool AVariance = true)
{
    TDistPack pack;
    for (TDistType t : {gdOneNuc, AKind, AModel})
        pack.AddType(t);
    if (AVariance)
        pack.AddType(gdAnalyticalVar);
    return pack;
}

// An alignment of tests/data as the open data set would prepare it for a
// distance analysis with pairwise deletion: gaps and ambiguities coded 4.
struct TPreparedAlignment
{
    std::unique_ptr<TD_InputSeqData> Data;
    // Input.Sequences points at this member, so a TPreparedAlignment must stay where it was built.
    // A copied or moved one would still point at the rows of the old object.
    std::vector<std::vector<std::uint8_t>> Codes;
    TDistanceCallInput Input;
};

// Returns the alignment on the heap so that the pointer from Input to Codes stays valid after the
// return. AGroups holds one group number per taxon in file order; when it is empty, the group
// fields of Input keep their defaults.
std::unique_ptr<TPreparedAlignment> Prepare(const QString &AFile,
                                            const std::vector<int> &AGroups = {})
{
    auto owned = std::make_unique<TPreparedAlignment>();
    TPreparedAlignment &p = *owned;
    TSeqDataBuilder builder(TSeqDataBuilder::Nucleotide);
    const auto records = ReadTestFastaRecords(AFile);
    for (std::size_t i = 0; i < records.size(); ++i) {
        // Group number 2 becomes the name "g2". A record beyond the end of AGroups gets a null
        // name, which is also how an ungrouped alignment is made.
        const QString group =
            i < AGroups.size() ? QStringLiteral("g%1").arg(AGroups[i]) : QString();
        builder.Taxon(records[i].first, records[i].second, group);
        p.Input.TaxonNames << records[i].first;
        p.Input.TaxonGroupNames << group;
    }
    p.Data = builder.Build();
    std::vector<TOtuInfo *> used;
    p.Data->OtuInfos->GetUsedOtuInfos(used, false);
    // Noncoding sites and all three codon positions are requested together so that no column is
    // dropped for its position, and pairwise deletion keeps the columns with gaps. The tests rely
    // on this when they expect all 800 sites.
    TSitePrepRequest request;
    request.Flags = AnalysisFlag::Nucleotide | AnalysisFlag::Distance |
                    AnalysisFlag::PairwiseDeletion | AnalysisFlag::NonCoding |
                    AnalysisFlag::FirstPos | AnalysisFlag::SecondPos | AnalysisFlag::ThirdPos;
    const TPreparedSites sites = PrepareDataForDistAnalysis(*p.Data, used, request);
    p.Codes = CodeRows(sites.Rows, sites.NoOfSites);
    p.Input.Sequences = &p.Codes;
    p.Input.NoOfSites = sites.NoOfSites;
    if (!AGroups.empty()) {
        // Groups are numbered from 0, so the largest number plus one is their count: a largest
        // number of 2 gives 3 groups. The check for an empty list is needed because max_element
        // would return end(), which must not be dereferenced.
        p.Input.NoOfGps = *std::max_element(AGroups.begin(), AGroups.end()) + 1;
        p.Input.GroupIndices = AGroups;
    }
    return owned;
}

} // namespace

TEST(DistanceCallPeer, PairwiseMatricesEqualApeThroughTheDataPreparation)
{
    const struct
    {
        const char *Ape;
        TDistType Model;
    } models[] = {{"raw", gdPropDist},
                  {"JC69", gdJukesCantor},
                  {"K80", gdKimura2para},
                  {"TN93", gdTamuraNei}};
    for (const char *alignment : {"simulated_gapped", "simulated_clean"}) {
        const auto pp = Prepare(QStringLiteral("distance/") + alignment + ".fasta");
        const TPreparedAlignment &p = *pp;
        ASSERT_EQ(p.Input.NoOfSites, 800) << "pairwise deletion keeps every site";
        for (const auto &m : models) {
            SCOPED_TRACE(std::string(alignment) + " " + m.Ape);
            const TDistPack pack = NucPack(m.Model);
            // The last argument is the stop flag, null here because nothing interrupts the call.
            const TDistanceCallResult r =
                ComputeDistanceCall(dtdoPairwiseDist, false, pack, p.Input, nullptr, nullptr);
            const auto ape = ApePairs(alignment, m.Ape);
            // Twelve taxa make 12 * 11 / 2 = 66 pairs. Without this check, a misspelt alignment or
            // model name would give an empty map and the loop below would pass without comparing
            // anything.
            ASSERT_EQ(ape.size(), 66u);
            for (const auto &[pair, value] : ape) {
                const auto [i, j] = pair;
                EXPECT_NEAR(r.Values[i][j], value.first, 1e-9) << i << "," << j;
                // The table holds variances while the result holds standard errors, hence the
                // square root. The tolerance is relative: a variance of 0.0004 gives an error of
                // 0.02 and allows a deviation of 2e-8.
                if (std::isfinite(value.second)) {
                    EXPECT_NEAR(r.Errors[i][j], std::sqrt(value.second),
                                1e-6 * std::sqrt(value.second))
                        << i << "," << j;
                }
            }
            EXPECT_EQ(r.ValueCaption, pack.Acronym());
            EXPECT_EQ(r.StdErrCaption, "S.E.");
            EXPECT_FALSE(r.NoStdErr);
            EXPECT_EQ(r.Errors[3][3], -1.0) << "diagonal cells of standard errors";
            EXPECT_EQ(r.TaxonNames, p.Input.TaxonNames);
            // The input carries one null group name per taxon, and the result is expected to drop
            // them rather than return a list of twelve blanks.
            EXPECT_TRUE(r.TaxonGroups.isEmpty());
            EXPECT_EQ(r.Title, ": Pairwise Distances");
            EXPECT_EQ(r.TemplateName, "Distance_Matrix.htm");
            EXPECT_EQ(r.ExportFormats, 0);
        }
    }
}

TEST(DistanceCallPeer, MeansAreThoseOfApesPairs)
{
    // Three groups, the first members in taxon order naming the rows.
    const std::vector<int> groups = {2, 0, 0, 1, 2, 1, 0, 2, 1, 1, 0, 2};
    const auto pp = Prepare("distance/simulated_clean.fasta", groups);
    const TPreparedAlignment &p = *pp;
    const auto ape = ApePairs("simulated_clean", "K80");
    // Sums and counts collected directly from the reference pairs. Each group has four taxa, so
    // there are 6 pairs within each group and 16 between each two groups: 3 * 6 + 3 * 16 = 66.
    double all = 0, within[3] = {}, between[3][3] = {};
    int nAll = 0, nWithin[3] = {}, nBetween[3][3] = {};
    for (const auto &[pair, value] : ape) {
        const int a = groups[pair.first], b = groups[pair.second];
        all += value.first;
        ++nAll;
        if (a == b) {
            within[a] += value.first;
            ++nWithin[a];
        } else {
            // The larger group number goes first, so both orders of a pair land in the same
            // lower-triangle cell. Taxa 0 and 1 are in groups 2 and 0 and add to between[2][0].
            between[std::max(a, b)][std::min(a, b)] += value.first;
            ++nBetween[std::max(a, b)][std::min(a, b)];
        }
    }
    // The overall mean is taken over all 66 pairs with equal weight and ignores the groups. As the
    // pack names no variance method, no standard errors may come back.
    const TDistanceCallResult overall =
        ComputeDistanceCall(dtdoOverallMean, false, NucPack(gdKimura2para, gdOverallMean, false),
                            p.Input, nullptr, nullptr);
    ASSERT_EQ(overall.Means.size(), 1u);
    EXPECT_NEAR(overall.Means[0], all / nAll, 1e-9);
    EXPECT_EQ(overall.RowNames, QStringList{"Overall"});
    EXPECT_TRUE(overall.NoStdErr);
    EXPECT_TRUE(overall.MeanErrors.empty());
    EXPECT_EQ(overall.ExportFormats, 14);

    // The analytical variance is left out because the bootstrap takes its place. The fixed seed
    // makes the replicates repeatable, and the comparison with a second run below depends on that.
    TDistPack bootstrap = NucPack(gdKimura2para, gdWithinGroupMean, false);
    bootstrap.AddType(gdBootstrapVar);
    bootstrap.SetBootReps(40);
    bootstrap.SetRandSeed(7);
    const TDistanceCallResult w =
        ComputeDistanceCall(dtdoWithinGroupMean, false, bootstrap, p.Input, nullptr, nullptr);
    EXPECT_EQ(w.RowNames, (QStringList{"g0", "g1", "g2"}));
    ASSERT_EQ(w.Means.size(), 3u);
    for (int g = 0; g < 3; ++g)
        EXPECT_NEAR(w.Means[g], within[g] / nWithin[g], 1e-9) << g;
    // The shown second values are the square roots of the engine's bootstrap variances.
    TNucDist engine;
    // The engine works through pointers, so the pack, the rows, the groups and both result vectors
    // must live until ComputeDistances has returned. Using the same pack gives it the same seed
    // and number of replicates as the call above.
    engine.SetDistPack(&bootstrap);
    engine.SetSequences(p.Input.Sequences);
    engine.SetNoOfSites(p.Input.NoOfSites);
    // The original list is const, so the engine is given the address of a copy.
    std::vector<int> gps = groups;
    engine.SetGroups(3, &gps);
    // Sized in advance to one cell per group; the engine's results are read from these two vectors
    // after the run.
    std::vector<double> means(3), vars(3);
    engine.SetWithinGroupMeans(&means);
    engine.SetWithinGroupVars(&vars);
    engine.ComputeDistances();
    ASSERT_EQ(w.MeanErrors.size(), 3u);
    for (int g = 0; g < 3; ++g) {
        // Ensures that the bootstrap really produced a spread. If both sides were zero, the
        // equality below would hold without proving anything.
        EXPECT_GT(vars[g], 0.0) << g;
        EXPECT_DOUBLE_EQ(w.MeanErrors[g], std::sqrt(vars[g])) << g;
    }
    EXPECT_EQ(w.StdErrCaption, "S.E.");

    const TDistanceCallResult b =
        ComputeDistanceCall(dtdoBetweenGroupMean, false, NucPack(gdKimura2para, gdBetweenGroupMean),
                            p.Input, nullptr, nullptr);
    ASSERT_EQ(b.Values.size(), 3u);
    // Group means form a matrix, not a list, and are read from its lower triangle: [1][0], [2][0]
    // and [2][1].
    for (int x = 1; x < 3; ++x)
        for (int y = 0; y < x; ++y)
            EXPECT_NEAR(b.Values[x][y], between[x][y] / nBetween[x][y], 1e-9) << x << "," << y;
    EXPECT_EQ(b.Title, ": Between Group Mean Distance");
}

TEST(DistanceCallPeer, AStopEndsTheCallAsStopped)
{
    const auto pp = Prepare("distance/simulated_clean.fasta");
    const TPreparedAlignment &p = *pp;
    // Raised before the call starts, so the outcome does not depend on timing. ErrorMessageOf
    // gives "<no error>" for a call that completes, so the blank message expected here shows that
    // the call was broken off without an error text to report.
    const std::atomic<bool> stop{true};
    EXPECT_EQ(ErrorMessageOf([&] {
                  ComputeDistanceCall(dtdoPairwiseDist, false, NucPack(gdKimura2para), p.Input,
                                      nullptr, &stop);
              }),
              QString());
}

// ---- The launcher, from the options to the explorer ---------------------------

#include "datamodel/ProcessPack.h"
#include "launch/run/AnalysisLaunchers.h"
#include "results/DisplayMatrix.h"

namespace {

// Keeps what the launcher hands to the explorer.
class TRecordingMatrixWindows : public IDistanceMatrixWindows
{
public:
    // Installs itself as the receiver of distance matrices and remembers the one it replaced,
    // which the destructor puts back. Objects of this class therefore have to be destroyed in the
    // reverse order of their creation.
    TRecordingMatrixWindows() { FPrevious = SetDistanceMatrixWindows(this); }
    ~TRecordingMatrixWindows() override { SetDistanceMatrixWindows(FPrevious); }
    void ShowDistanceMatrix(std::unique_ptr<TD_DisplayMatrix> AData, int AExportFormats,
                            const QString &ACaption) override
    {
        // Takes over ownership, so a test can still examine the matrix after the launcher has
        // returned.
        Data.push_back(std::move(AData));
        Formats.push_back(AExportFormats);
        Captions << ACaption;
    }
    // Data, Formats and Captions grow together: the same index in all three belongs to one shown
    // matrix. Clear them together as well.
    std::vector<std::unique_ptr<TD_DisplayMatrix>> Data;
    std::vector<int> Formats;
    QStringList Captions;

private:
    IDistanceMatrixWindows *FPrevious;
};

// Builds the same taxa and group names as Prepare but stops at the data set, because the launcher
// does the site preparation itself.
std::unique_ptr<TD_InputSeqData> SeqData(const QString &AFile, const std::vector<int> &AGroups = {})
{
    TSeqDataBuilder builder(TSeqDataBuilder::Nucleotide);
    const auto records = ReadTestFastaRecords(AFile);
    for (std::size_t i = 0; i < records.size(); ++i)
        builder.Taxon(records[i].first, records[i].second,
                      i < AGroups.size() ? QStringLiteral("g%1").arg(AGroups[i]) : QString());
    return builder.Build();
}

// Surroundings of a launcher run: Prefs supplies the options it would ask for, Messages collects
// what it tells the user, and Windows collects the matrices it shows. Every test gets a fresh set.
class DistanceLauncher : public ::testing::Test
{
protected:
    TLaunchTestPrefs Prefs;
    TLaunchMessages Messages;
    TRecordingMatrixWindows Windows;
};

} // namespace

TEST_F(DistanceLauncher, PairwiseDistancesReachTheExplorerAsApeComputesThem)
{
    const struct
    {
        const char *Ape;
        TDistType Model;
    } models[] = {{"raw", gdPropDist},
                  {"JC69", gdJukesCantor},
                  {"K80", gdKimura2para},
                  {"TN93", gdTamuraNei}};
    const TOpenSeqData data(SeqData("distance/simulated_gapped.fasta"));
    for (const auto &model : models) {
        SCOPED_TRACE(model.Ape);
        // The fixture lives through the whole loop, so results of the previous model must go
        // first. Otherwise the size check would fail on the second model, and index 0 would still
        // be the first one's matrix.
        Windows.Data.clear();
        Windows.Formats.clear();
        Windows.Captions.clear();
        // The launcher call takes no distance options as an argument; the model reaches it through
        // these preferences.
        Prefs.Dist = NucPack(model.Model);
        ProcessDistanceCommands(dtdoPairwiseDist, TProcessPack());
        ASSERT_TRUE(Messages.Shown.isEmpty()) << Messages.Shown.join('\n').toStdString();
        ASSERT_EQ(Windows.Data.size(), 1u);
        const TD_DisplayMatrix &m = *Windows.Data[0];
        EXPECT_EQ(m.NoOfTaxa(), 12);
        EXPECT_FALSE(m.NoStdErr());
        EXPECT_FALSE(m.HasInvalidData());
        EXPECT_EQ(m.FValueCaption, Prefs.Dist.Acronym());
        EXPECT_EQ(m.FStdErrCaption, "S.E.");
        EXPECT_EQ(Windows.Formats[0], 0);
        EXPECT_TRUE(Windows.Captions[0].endsWith(": Pairwise Distances ()"))
            << Windows.Captions[0].toStdString();
        EXPECT_TRUE(m.AnalysisOptions().join('\n').contains("No. of Sites"));
        const auto ape = ApePairs("simulated_gapped", model.Ape);
        ASSERT_EQ(ape.size(), 66u);
        for (const auto &[pair, value] : ape) {
            const auto [i, j] = pair;
            EXPECT_NEAR(m.FDistMatrix[i][j], value.first, 1e-9) << i << "," << j;
            if (std::isfinite(value.second)) {
                EXPECT_NEAR(m.FStdErrMatrix[i][j], std::sqrt(value.second),
                            1e-6 * std::sqrt(value.second))
                    << i << "," << j;
            }
        }
    }
}

TEST_F(DistanceLauncher, OverallMeanAndDiversityShowOneRow)
{
    // The taxa are in three groups, yet a single row named "Overall" is expected, with the same
    // export formats value, 14, as the direct call gives.
    const TOpenSeqData data(
        SeqData("distance/simulated_clean.fasta", {0, 0, 0, 1, 1, 1, 2, 2, 2, 0, 1, 2}));
    Prefs.Dist = NucPack(gdKimura2para, gdOverallMean, false);
    ProcessDistanceCommands(dtdoOverallMean, TProcessPack());
    ASSERT_EQ(Windows.Data.size(), 1u) << Messages.Shown.join('\n').toStdString();
    EXPECT_EQ(Windows.Data[0]->GetRowName(0), "Overall");
    EXPECT_EQ(Windows.Formats[0], 14);
    EXPECT_TRUE(Windows.Data[0]->NoStdErr());
}

TEST_F(DistanceLauncher, BadInputIsReportedAndShowsNoExplorer)
{
    {
        // Complete deletion with a gap in every column leaves no site.
        TSeqDataBuilder builder(TSeqDataBuilder::Nucleotide);
        // The gap moves one column to the right with each taxon, so each of the four columns has
        // exactly one.
        builder.Taxon("a", "-CGT").Taxon("b", "A-GT").Taxon("c", "AC-T").Taxon("d", "ACG-");
        const TOpenSeqData data(builder.Build());
        Prefs.Gaps = 0;
        Prefs.Dist = NucPack(gdPropDist);
        ProcessDistanceCommands(dtdoPairwiseDist, TProcessPack());
    }
    {
        // Cancelled options: nothing shown.
        const TOpenSeqData data(SeqData("distance/simulated_clean.fasta"));
        // Cancelling ends the run without a message, which is why the list checked below holds
        // just the text from the first block.
        Prefs.Cancel = true;
        ProcessDistanceCommands(dtdoPairwiseDist, TProcessPack());
    }
    EXPECT_EQ(Messages.Shown, QStringList{NoCommonSitesWereFoundText()});
    EXPECT_TRUE(Windows.Data.empty());
}

TEST_F(DistanceLauncher, APairWithoutADistanceIsShownAsNotComputed)
{
    // a and b share no compared site under pairwise deletion.
    TSeqDataBuilder builder(TSeqDataBuilder::Nucleotide);
    // Sequence a has bases in the first two columns and b in the last two, while c and d are
    // complete and differ in the last column only.
    builder.Taxon("a", "AC--").Taxon("b", "--GT").Taxon("c", "ACGT").Taxon("d", "ACGA");
    const TOpenSeqData data(builder.Build());
    Prefs.Dist = NucPack(gdJukesCantor, gdPairwise, false);
    ProcessDistanceCommands(dtdoPairwiseDist, TProcessPack());
    ASSERT_EQ(Windows.Data.size(), 1u) << Messages.Shown.join('\n').toStdString();
    EXPECT_TRUE(Windows.Data[0]->HasInvalidData());
    // Rows follow the order in which the taxa were added, so [1][0] is the pair of b and a, and
    // [3][2] that of d and c.
    EXPECT_TRUE(IsInvalidDistance(Windows.Data[0]->FDistMatrix[1][0]));
    // One difference in four sites gives p = 0.25, and the Jukes-Cantor formula turns that into
    // -0.75 * ln(2/3), about 0.304. One pair that cannot be computed must not spoil the others.
    EXPECT_NEAR(Windows.Data[0]->FDistMatrix[3][2], -0.75 * std::log(1 - 4.0 / 3 * 0.25), 1e-12);
}
