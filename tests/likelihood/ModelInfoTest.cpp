/*
 * Checks the model information record: how it prints as labelled lines, how it is copied, and what
 * memory the estimators predict for models and tree nodes. The printing tests start from one
 * filled DNA record and change single fields, so an altered line can be traced to its field.
 * Expected values are written out as text, numbers or formulas, and they are compared exactly.
 */
#include "likelihood/ModelInfo.h"

#include "foundation/ErrorMessages.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

// Pads the name to 40 characters before adding the "= ", so the value starts at character 43 of
// its line.
QString Label(const char *AText)
{
    return QString::fromLatin1(AText).leftJustified(40, QLatin1Char(' ')) + QStringLiteral("= ");
}

// AICc, BIC and Invar carry more decimals than are printed, so the expected lines also pin the
// rounding: 10055.5556 becomes 10055.556 and 0.1234 becomes 0.123. Values shorter than eight
// characters are padded on the left.
TModelInfo GtrRecord()
{
    TModelInfo info;
    info.ModelName = QStringLiteral("GTR+G+I");
    info.FullName = QStringLiteral("General Time Reversible model (+G+I)");
    info.DataType = QStringLiteral("DNA");
    info.NoOfParams = 27;
    info.NoOfRates = 5;
    info.AICc = 10055.5556;
    info.BIC = 10186.5094;
    info.LnL = -5000;
    info.Invar = 0.1234;
    info.Gamma = 0.85;
    info.TsTv = 2.0005;
    return info;
}

} // namespace

TEST(ModelInfoTest, TextLines)
{
    const QStringList dna = ModelInfoToStrings(GtrRecord());
    const QStringList expected = {
        Label("Model") + QStringLiteral("General Time Reversible model (+G+I)"),
        Label("Num of params") + QStringLiteral("      27"),
        Label("Num of rates") + QStringLiteral("       5"),
        Label("AICc") + QStringLiteral("10055.556"),
        Label("BIC") + QStringLiteral("10186.509"),
        Label("LnL") + QStringLiteral("-5000.000"),
        Label("Invar") + QStringLiteral("   0.123"),
        Label("Gamma") + QStringLiteral("   0.850"),
        Label("Ts/Tv") + QStringLiteral("   2.001"),
    };
    EXPECT_EQ(dna, expected);

    TModelInfo protein = GtrRecord();
    protein.DataType = QStringLiteral("Protein");
    // Zero and NaN both fail a test for being above 0, so these two parameters print as n/a and
    // raise nothing. With Ts/Tv gone the lines run from 0 to 7, Invar at 6 and Gamma at 7.
    protein.Invar = 0;
    protein.Gamma = std::numeric_limits<double>::quiet_NaN();
    const QStringList lines = ModelInfoToStrings(protein);
    ASSERT_EQ(lines.size(), 8) << "no Ts/Tv for proteins";
    EXPECT_EQ(lines[6], Label("Invar") + QStringLiteral("n/a"));
    EXPECT_EQ(lines[7], Label("Gamma") + QStringLiteral("n/a")) << "a NaN shape is not above 0";
}

TEST(ModelInfoTest, NaNValuesRaise)
{
    // An undefined AICc (NaN) is printed as "n/a", not raised.
    double TModelInfo::*fields[] = {&TModelInfo::BIC, &TModelInfo::LnL, &TModelInfo::TsTv};
    for (double TModelInfo::*field : fields) {
        // A fresh record for each field keeps the NaN of an earlier round from causing the
        // exception of a later one.
        TModelInfo info = GtrRecord();
        info.*field = std::numeric_limits<double>::quiet_NaN();
        try {
            ModelInfoToStrings(info);
            ADD_FAILURE() << "a NaN value was printed";
        } catch (const EVexaError &e) {
            EXPECT_EQ(e.message(), QStringLiteral("A calculated value is NAN (Not a Number)"));
        }
    }
    TModelInfo undefined = GtrRecord();
    undefined.AICc = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(ModelInfoToStrings(undefined)[3], Label("AICc") + QStringLiteral("n/a"));
    TModelInfo protein = GtrRecord();
    protein.DataType = QStringLiteral("Protein");
    protein.TsTv = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(ModelInfoToStrings(protein).size(), 8) << "Ts/Tv is not printed for proteins";
}

TEST(ModelInfoTest, AssignCopiesEverything)
{
    TModelInfo source = GtrRecord();
    source.NoOfCodedChars = 1000;
    source.Rate[4] = 3.5;
    // Slot 19 is the twentieth state, beyond the four that DNA uses, so the copy must cover the
    // whole storage whatever the data type of the record.
    source.Freq[19] = 0.05;
    source.RateMatrix[19][0] = 0.7;
    TModelInfo copy;
    copy.Assign(source);
    EXPECT_EQ(copy.ModelName, source.ModelName);
    EXPECT_EQ(copy.FullName, source.FullName);
    EXPECT_EQ(copy.DataType, source.DataType);
    EXPECT_EQ(copy.NoOfCodedChars, 1000);
    EXPECT_EQ(copy.Rate, source.Rate);
    EXPECT_EQ(copy.Freq, source.Freq);
    EXPECT_EQ(copy.RateMatrix, source.RateMatrix);
    EXPECT_EQ(copy.TsTv, source.TsTv);
}

TEST(ModelInfoTest, MemoryEstimates)
{
    struct Case
    {
        int Sites, Rates;
        std::int64_t Dna, Protein;
    };
    // The protein figure is rounded to the nearest byte: in the last row 2.2 * 16000018704 =
    // 35200041148.8 gives 35200041149. Both results of that row exceed 32 bits, so the sums must
    // be carried in 64 bits.
    const Case cases[] = {
        {1000, 4, 19400, 58722}, // 2.2 * 26692 = 58722.4
        {1001, 4, 19416, 58740}, // one more site: 16 bytes, and 17.6 before rounding
        {0, 1, 3328, 41043},     // 2.2 * 18656 = 41043.2
        {2000000000, 5, 32000003424, 35200041149},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Sites);
        EXPECT_EQ(EstimateDNAModelMemory(c.Sites, c.Rates), c.Dna);
        EXPECT_EQ(EstimateProteinModelMemory(c.Sites, c.Rates), c.Protein);
    }

    // N0 + 24 + 64 C K^3 + 31 (S + 1), plus 8 (K + 1)(S + 1) for a tip or
    // 24 C (K + 1)(S + 1) for an internal node.
    EXPECT_EQ(EstimateNodeMemory(true, 10, 999, 4, 4),
              216 + 24 + 64 * 4 * 64 + 31 * 1000 + 8 * 5 * 1000);
    EXPECT_EQ(EstimateNodeMemory(false, 10, 999, 4, 4),
              216 + 24 + 64 * 4 * 64 + 31 * 1000 + 24 * 4 * 5 * 1000);
    // With C = 5 and K = 20 the last term is 24 * 5 * 21 * 100000 = 252000000 bytes and outweighs
    // all the others together.
    EXPECT_EQ(EstimateNodeMemory(false, 3, 99999, 5, 20), 216 + 24 + std::int64_t(64) * 5 * 8000 +
                                                              31 * 100000 +
                                                              std::int64_t(24) * 5 * 21 * 100000);
    EXPECT_EQ(EstimateNodeMemory(true, 1, 999, 4, 4), EstimateNodeMemory(true, 500, 999, 4, 4))
        << "the taxon count does not count";
}
