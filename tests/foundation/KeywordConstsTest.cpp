/*
 * Checks the numeric values of the token codes, the keyword each one maps to, the translation of
 * data-kind names in both directions, and which dialog operations count as relative-time or
 * correlation tests. Tables hold the telling samples, and loops over whole code ranges then catch
 * whatever the tables leave out. The tests share no state and can run in any order.
 */
#include "foundation/KeywordConsts.h"

#include <gtest/gtest.h>

#include <vector>

TEST(KeywordConsts, TokenCodesKeepTheirOrdinals)
{
    // The data-kind codes passed between subsystems and the ends of the list.
    EXPECT_EQ(snNucleotide, 2);
    EXPECT_EQ(snProtein, 3);
    EXPECT_EQ(snDistance, 4);
    EXPECT_EQ(snCoding, 24);
    EXPECT_EQ(snCodingDna, 46);
    EXPECT_EQ(snVariable, 47);
    EXPECT_EQ(snBoolean, 61);
    EXPECT_EQ(SnTokenCodeCount, snBoolean + 1);
}

TEST(KeywordConsts, Keywords)
{
    struct Case
    {
        int code;
        const char *keyword;
    };
    // The codes are held as plain int so that the table can also carry -1 and 62, the values just
    // outside the range 0 to 61. Both must give an empty text instead of reading past the keyword
    // list.
    const std::vector<Case> cases = {
        {snNoToken, "none"},
        {snDataType, "data_type"},
        {snRFLP, "RFLP"},
        {snRAPD, "RAPD"},
        {snCoding, "coding"},
        {snNOtus, "num_otus"},
        {snNTrees, "num_trees"},
        {snBLenName, "branch_length_name"},
        {snOtuFreq, "otu_freq"},
        {snCodingDna, "coding_dna"},
        {snVariable, ""},
        {snTree, "tree"},
        {snBoolean, ""},
        {-1, ""},
        {62, ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TokenCodeToKeyword(TSnTokenCode(c.code)), c.keyword) << c.code;
    // With snVariable at 47 and the count at 62, this covers codes 47 to 61, which have no
    // keyword. The loop after it covers 0 to 46, which must all have one, so a new code put on the
    // wrong side of snVariable fails here.
    for (int code = snVariable; code < SnTokenCodeCount; ++code)
        EXPECT_TRUE(TokenCodeToKeyword(TSnTokenCode(code)).isEmpty()) << code;
    for (int code = 0; code < snVariable; ++code)
        EXPECT_FALSE(TokenCodeToKeyword(TSnTokenCode(code)).isEmpty()) << code;
}

TEST(KeywordConsts, DataKindNames)
{
    struct Case
    {
        const char *text;
        TSnTokenCode kind;
    };
    const std::vector<Case> fromString = {
        {"Nucleotide (Non-coding)", snNucleotide},
        {"Nucleotide(Coding)", snNucleotide},
        {"nucleotide(coding)", snNoToken},
        {"DNA", snNucleotide},
        {"rna", snNucleotide},
        {"SnNucleotide", snNucleotide},
        {"Amino Acid", snProtein},
        {"Amino acid", snNoToken},
        {"PROTEIN", snProtein},
        {"snprotein", snProtein},
        {"Distance Matrix (Vexa format)", snDistance},
        {"distance matrix (vexa format)", snNoToken},
        {"Distance", snDistance},
        {"SNDISTANCE", snDistance},
        {" dna", snNoToken},
        {"", snNoToken},
        {"coding", snNoToken},
    };
    // The long display names match only in their exact case, the short ones in any case: "Amino
    // acid" is unknown while "PROTEIN" is found. Nothing is trimmed either, so " dna" gives
    // snNoToken.
    for (const Case &c : fromString)
        EXPECT_EQ(DataTypeFromString(c.text), c.kind) << c.text;

    EXPECT_EQ(DataTypeToString(snNucleotide), "Nucleotide (Non-coding)");
    EXPECT_EQ(DataTypeToString(snCoding), "Nucleotide(Coding)");
    EXPECT_EQ(DataTypeToString(snProtein), "Amino Acid");
    EXPECT_EQ(DataTypeToString(snDistance), "Distance Matrix (Vexa format)");
    // A valid token code that is not a data kind gives an empty text, not a default name.
    EXPECT_EQ(DataTypeToString(snTree), "");
    // Every name reads back as a kind; coding data comes back as nucleotide.
    for (TSnTokenCode kind : {snNucleotide, snProtein, snDistance})
        EXPECT_EQ(DataTypeFromString(DataTypeToString(kind)), kind);
    EXPECT_EQ(DataTypeFromString(DataTypeToString(snCoding)), snNucleotide);
}

TEST(KeywordConsts, RelTimeAndCorrelationTestOperations)
{
    int count = 0;
    for (int o = 0; o < DistTreeDlgOptionCount; ++o)
        count += IsRelTimeOrCorrTestOption(TDistTreeDlgOption(o));
    // The total and the five names below work together: five hits in the whole range, all five
    // accounted for, leave no room for another operation to be accepted by mistake.
    EXPECT_EQ(count, 5);
    for (TDistTreeDlgOption o :
         {dtdoRelTimeML, dtdoRelTimeBLens, dtdoRelTimeLS, dtdoCorrTestBlens, dtdoCorrTestML})
        EXPECT_TRUE(IsRelTimeOrCorrTestOption(o)) << o;
    EXPECT_FALSE(IsRelTimeOrCorrTestOption(dtdoMLClockTest));
    EXPECT_FALSE(IsRelTimeOrCorrTestOption(dtdoEpML));
}
