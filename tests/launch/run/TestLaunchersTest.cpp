/*
 * Checks Tajima's relative rate test, his neutrality test and the MCL pattern values, against
 * reference tables and small inputs worked by hand. Sequence letters become coded byte arrays,
 * which go through a counting or test function into a result struct; the last tests turn such
 * results into the name and value pairs shown on a page or in a summary. The page text is compared
 * literally, so a change of rounding, padding or row order fails here even when the statistic is
 * right.
 */
#include "launch/run/TestLaunchers.h"

#include "ErrorMessageOf.h"
#include "LaunchTestSupport.h"
#include "ReferenceTable.h"

#include "datamodel/DistPack.h"
#include "distance/NucDist.h"

#include <cmath>
#include <gtest/gtest.h>
#include <map>

namespace {

// The byte array copies the codes, so it outlives the local vector. The length is passed
// explicitly because a code of zero would otherwise end the array early.
QByteArray Codes(const char *ALetters)
{
    const std::vector<std::uint8_t> codes = NucleotideCodesOf(QString::fromLatin1(ALetters));
    return QByteArray(reinterpret_cast<const char *>(codes.data()), qsizetype(codes.size()));
}

// Inverts DistTypeName by trying each type in turn. An unknown name records a failure but still
// returns gdAll, because the fatal gtest assertions cannot be used in a function that returns a
// value.
TDistType ComponentNamed(const QString &AName)
{
    for (int t = 0; t < DistTypeCount; ++t) {
        if (DistTypeName(TDistType(t)) == AName)
            return TDistType(t);
    }
    ADD_FAILURE() << "no component " << AName.toStdString();
    return gdAll;
}

// The coded sequences of a FASTA file below tests/data.
std::vector<QByteArray> FastaCodes(const QString &AFile)
{
    std::vector<QByteArray> seqs;
    for (const auto &record : ReadTestFastaRecords(AFile))
        seqs.push_back(Codes(record.second.constData()));
    return seqs;
}

} // namespace

TEST(RelativeRateTest, MatchesRsChiSquareTail)
{
    // Columns: component, the six counts in the order read below, then the expected chi-square,
    // degrees of freedom and P. The header row is recognised by its first cell.
    for (const QStringList &row : ReadReferenceTable("launch/rate_test_references.tsv", 10)) {
        if (row[0] == "component")
            continue;
        TRelativeRateCounts n;
        n.m_ijj = row[1].toLongLong();
        n.m_iji = row[2].toLongLong();
        n.ts_ijj = row[3].toLongLong();
        n.ts_iji = row[4].toLongLong();
        n.tv_ijj = row[5].toLongLong();
        n.tv_iji = row[6].toLongLong();
        const TRelativeRateResult r = TajimaRelativeRateTest(n, ComponentNamed(row[0]), false);
        const QString what = row.join(' ');
        EXPECT_NEAR(r.ChiSquare, row[7].toDouble(), 1e-12) << what.toStdString();
        EXPECT_EQ(r.DegFreedom, row[8].toInt()) << what.toStdString();
        // The tolerance is relative to P: an absolute one would accept nearly anything for a very
        // small tail probability.
        EXPECT_NEAR(r.P, row[9].toDouble(), 1e-6 * row[9].toDouble()) << what.toStdString();
    }
}

TEST(RelativeRateTest, EdgeCases)
{
    // Ten unique changes in A and none in B: chi-square 10 on one degree of freedom.
    TRelativeRateCounts ten;
    // (10 - 0)^2 / (10 + 0) = 10.
    ten.m_ijj = 10;
    const TRelativeRateResult r10 = TajimaRelativeRateTest(ten, gdAll, false);
    EXPECT_DOUBLE_EQ(r10.ChiSquare, 10.0);
    // Half a unit in the last decimal of the expected value.
    EXPECT_NEAR(r10.P, 0.0015654, 5e-8);

    const struct
    {
        const char *Name;
        TDistType Component;
        bool Amino;
        TRelativeRateCounts Counts;
        int Df;
        // Compared exactly below. With no difference to test, the result is 0.999999, not 1, and
        // this holds for zero degrees of freedom too.
        double P;
    } cases[] = {
        {"identical A and B", gdAll, false, {}, 1, 0.999999},
        {"ts/tv separated", gdNucSeparateTsTv, false, {}, 2, 0.999999},
        {"ratio component counts nothing",
         gdNucRatioTsTv,
         false,
         {0, 5, 0, 0, 0, 5, 0, 0, 0, 0, 0},
         0,
         0.999999},
        {"amino acids count simply",
         gdNucTsOnly,
         true,
         {0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0},
         1,
         0.999999},
    };
    for (const auto &c : cases) {
        const TRelativeRateResult r = TajimaRelativeRateTest(c.Counts, c.Component, c.Amino);
        EXPECT_EQ(r.DegFreedom, c.Df) << c.Name;
        EXPECT_EQ(r.P, c.P) << c.Name;
    }
}

TEST(RelativeRateTest, CountsSitesByWhichSequenceDiffers)
{
    //                       iii ijj iji iij ijk  ts(A-C) in ijj, tv in iji, the other symbol in C
    const QByteArray a = Codes("A"
                               "G"
                               "A"
                               "A"
                               "A"
                               "C"
                               "A");
    // The literals join into one string per sequence, so the same row in a, b and c is one site.
    // The second row reads G, A, A: only the first sequence differs, which is ijj.
    const QByteArray b = Codes("A"
                               "A"
                               "T"
                               "A"
                               "C"
                               "T"
                               "A");
    const QByteArray c = Codes("A"
                               "A"
                               "A"
                               "C"
                               "G"
                               "T"
                               "N");
    std::vector<int> percents;
    // The callback runs before each of the 7 sites with the truncated percentage done: site index
    // 3 gives 300 / 7 = 42, and 100 is not reported. Returning false lets the count go on.
    const TRelativeRateCounts n = CountRelativeRateSites(a, b, c, 7, true, [&](int APercent) {
        percents.push_back(APercent);
        return false;
    });
    EXPECT_EQ(n.m_iii, 1);
    EXPECT_EQ(n.m_ijj, 2);
    EXPECT_EQ(n.m_iji, 1);
    EXPECT_EQ(n.m_iij, 2);
    EXPECT_EQ(n.m_ijk, 1);
    EXPECT_EQ(n.ts_ijj, 2); // A->G and C->T against the outgroup
    EXPECT_EQ(n.tv_iji, 1);
    // An "other" symbol in C is a state like any other, and never a transition.
    EXPECT_EQ(n.tv_iij, 2);
    EXPECT_EQ(n.ts_iij, 0);
    EXPECT_EQ(percents, (std::vector<int>{0, 14, 28, 42, 57, 71, 85}));

    // A callback that answers true asks for a stop, which must not surface as an error message.
    EXPECT_EQ(ErrorMessageOf(
                  [&] { CountRelativeRateSites(a, b, c, 7, false, [](int) { return true; }); }),
              QString());
}

TEST(NeutralityTest, MatchesDendroPy)
{
    for (const QStringList &row : ReadReferenceTable("launch/tajima_references.tsv", 6)) {
        const std::vector<QByteArray> seqs = FastaCodes("launch/" + row[0]);
        // Fatal, since the remaining columns mean nothing if the file holds another number of
        // sequences.
        ASSERT_EQ(int(seqs.size()), row[1].toInt()) << row[0].toStdString();
        const int sites = row[2].toInt();
        const TNeutralityResult r = TajimaNeutralityTest(seqs, sites, false);
        EXPECT_EQ(r.S, row[3].toLongLong()) << row[0].toStdString();
        // Pi is per site, while the table holds the mean number of differences over the whole
        // sequence.
        EXPECT_NEAR(r.Pi * sites, row[4].toDouble(), 1e-9) << row[0].toStdString();
        ASSERT_TRUE(r.DComputable);
        EXPECT_NEAR(r.D, row[5].toDouble(), 1e-9) << row[0].toStdString();
    }
}

TEST(NeutralityTest, EdgeCases)
{
    // All sequences identical: nothing segregates and D cannot be computed.
    const std::vector<QByteArray> same = {Codes("ACGTACGTAC"), Codes("ACGTACGTAC"),
                                          Codes("ACGTACGTAC")};
    const TNeutralityResult r = TajimaNeutralityTest(same, 10, false);
    EXPECT_EQ(r.S, 0);
    EXPECT_EQ(r.SE, 0.0);
    EXPECT_FALSE(r.DComputable);
    EXPECT_EQ(r.Theta, 0.0);

    // Only pairs with a gap differ at site 1: not segregating; site 2 is.
    const std::vector<QByteArray> gapped = {Codes("A-A"), Codes("AAA"), Codes("AAC"), Codes("A-A")};
    const TNeutralityResult g = TajimaNeutralityTest(gapped, 3, false);
    EXPECT_EQ(g.S, 1);
    // At the last site the single C differs from three A's, so 3 of the 6 pairs differ.
    EXPECT_EQ(g.Differences, 3);
    EXPECT_DOUBLE_EQ(g.a1, 1.0 + 1.0 / 2 + 1.0 / 3);
    // 3 differences over 6 pairs is 0.5, and over 3 sites about 0.167. The gapped site still
    // counts in the length.
    EXPECT_DOUBLE_EQ(g.Pi, 2.0 * 3 / 4 / 3 / 3);

    // Amino acids skip the code 20, not 4.
    const std::vector<QByteArray> amino = {QByteArray("\x04\x14", 2), QByteArray("\x05\x03", 2)};
    const TNeutralityResult a = TajimaNeutralityTest(amino, 2, true);
    // The first site pairs codes 4 and 5 and segregates; the second pairs 20 with 3 and is
    // skipped.
    EXPECT_EQ(a.S, 1);

    // A single sequence has no pair to compare and must be refused with a message.
    EXPECT_FALSE(ErrorMessageOf([&] { TajimaNeutralityTest({Codes("A")}, 1, false); }).isEmpty());
    EXPECT_EQ(
        ErrorMessageOf([&] { TajimaNeutralityTest(same, 10, false, [](int) { return true; }); }),
        QString());
}

TEST(MCLPattern, RatesFrequenciesAndBias)
{
    TMCLEstimates e;
    e.k1 = 4.0;
    e.k2 = 6.0;
    e.fA = 0.3;
    e.fT = 0.2;
    e.fC = 0.2;
    e.fG = 0.3;
    std::map<QString, QString> vars;
    QStringList order;
    // The map serves lookup by name, the list keeps the order and the true count: reading a
    // missing name from the map would add it.
    for (const auto &[name, value] : MCLPatternVariables(e, dtdoMCLTsTvBias)) {
        vars[name] = value;
        order << name;
    }
    // Qsum = 1.6 + 1.8 + 1.8 + 1.6: the rates out of A, T, C and G.
    EXPECT_EQ(vars["Qag"], "17.65");
    // k1 scales the A-G rates and k2 the T-C rates. Qag is 0.3 x 4 / 6.8 and Qtc is 0.2 x 6 / 6.8,
    // both 17.65 percent; Qat is 0.2 / 6.8, or 2.94.
    EXPECT_EQ(vars["Qtc"], "17.65");
    EXPECT_EQ(vars["Qat"], "2.94");
    EXPECT_EQ(vars["Qta"], "4.41");
    EXPECT_EQ(vars["Qgg"], "-");
    EXPECT_EQ(vars["FreqA"], "30.00%");
    EXPECT_EQ(vars["k1"], "4");
    // (0.3 x 0.3 x 4 + 0.2 x 0.2 x 6) / (0.6 x 0.4) = 0.6 / 0.24.
    EXPECT_EQ(vars["R"], "2.5");
    EXPECT_EQ(vars["MCLType"], "TsTvBias");
    EXPECT_EQ(vars["Title"], "MCL Transition/Transversion Bias");
    EXPECT_EQ(order.size(), 2 + 4 + 12 + 4 + 3);
    EXPECT_EQ(order.first(), "k1");
    EXPECT_EQ(order.last(), "Title");

    // Both values lie just below a rounding limit. 2.0004999 becomes 2.000 and loses its trailing
    // zeros; 12.3449% must be rounded once, as going through 12.345 could give 12.35.
    e.k1 = 2.0004999;
    e.fA = 0.123449;
    const auto pattern = MCLPatternVariables(e, dtdoMCLComputePattern);
    EXPECT_EQ(pattern[0].second, "2");
    EXPECT_EQ(pattern[2].second, "12.34%");
    EXPECT_EQ(pattern.back().second, "MCL Substitution Matrix");

    // Rates are shares of Qsum, so a zero sum has to end in this error instead of a division.
    EXPECT_EQ(ErrorMessageOf([] { MCLPatternVariables(TMCLEstimates{}, dtdoMCLComputePattern); }),
              "Calculation error! Qsum == 0.  ProcessTestCmds in ProcessMCLCommands");
}

TEST(TestPages, VariablesAndSummaryValuesOfTheTwoTajimaTests)
{
    TRelativeRateCounts ten;
    ten.m_iii = 90;
    ten.m_ijj = 10;
    const TRelativeRateResult r = TajimaRelativeRateTest(ten, gdAll, false);
    const QStringList names = {"human", "chimp", "gorilla"};
    std::map<QString, QString> page;
    for (const auto &[name, value] :
         RelativeRatePageVariables(r, gdAll, names, 100, {false, "1st, 2nd"}))
        page[name] = value;
    // Padded on the left to seven characters.
    EXPECT_EQ(page["ChiSquare"], "  10.00");
    EXPECT_EQ(page["ChiSquareP"], "0.00157");
    EXPECT_EQ(page["DegFreedom"], "1");
    EXPECT_EQ(page["ChangesConsidered"], "All differences");
    EXPECT_EQ(page["SequenceC"], "gorilla");
    EXPECT_EQ(page["Mode"], "nucleotide");
    EXPECT_EQ(page["IncludedPositions"], "1st, 2nd");
    EXPECT_EQ(page["m_ijj"], "10");
    // Checked with count, because indexing would insert the name. The transition counts appear
    // only when the component calls for them, not for all differences.
    EXPECT_EQ(page.count("ts_ijj"), 0u);

    const TRelativeRateResult split = TajimaRelativeRateTest(ten, gdNucTvOnly, false);
    QStringList summary;
    for (const auto &[name, value] : RelativeRateSummaryValues(split, gdNucTvOnly, names))
        summary << name;
    EXPECT_EQ(summary.mid(0, 4),
              (QStringList{"Sequence A", "Sequence B", "Sequence C (outgroup)", "Changes"}));
    // The component picks the closing rows: with transversions only, no row for another kind
    // follows.
    EXPECT_EQ(summary.last(), "Unique transversions in Sequence C");
    EXPECT_EQ(summary.size(), 12);

    const std::vector<QByteArray> same = {Codes("ACGTACGTAC"), Codes("ACGTACGTAC"),
                                          Codes("ACGTACGTAC")};
    std::map<QString, QString> neutral;
    for (const auto &[name, value] :
         NeutralityPageVariables(TajimaNeutralityTest(same, 10, false), {true, ""}))
        neutral[name] = value;
    // The page must show a marker here, since D has no value when nothing segregates.
    EXPECT_EQ(neutral["D"], "n/c");
    EXPECT_EQ(neutral["Theta"], "0.00000E+000");
    // The mode comes from the page settings, not from the test, which was run with its amino acid
    // flag false.
    EXPECT_EQ(neutral["Mode"], "amino acid");
    EXPECT_EQ(neutral.count("IncludedPositions"), 0u);
    // Three sequences: 1 + 1/2.
    EXPECT_EQ(neutral["a1"], "1.500000");
    EXPECT_EQ(NeutralitySummaryValues(TajimaNeutralityTest(same, 10, false)).back().second, "n/c");
}
