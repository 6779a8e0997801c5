/*
 * Checks the names and keywords of the process types, the names of the dialog operations, and two
 * rules about those operations: how many taxa they need and whether they need groups. Tables pin
 * single values, one loop walks all process types, and values outside the enumerations must give
 * empty texts.
 */
#include "foundation/ProcessTypes.h"

#include <gtest/gtest.h>

TEST(ProcessTypes, KeywordsAndNamesFollowTheOrdinals)
{
    struct Case
    {
        TProcessType type;
        const char *name;
        const char *keyword;
    };
    // A name repeats the enumerator's spelling, while the keyword is a separate text that cannot
    // be worked out from it: ppTsTvMCL has "R_ratio_MCL". An empty keyword is a valid result for
    // some types.
    const Case cases[] = {
        {ppNone, "ppNone", "none"},
        {ppInfer, "ppInfer", "infer"},
        {ppZtest, "ppZtest", "zTest"},
        {ppTsTvMCL, "ppTsTvMCL", "R_ratio_MCL"},
        {ppSarvik, "ppSarvik", "sarvik"},
        {ppPorportionInterDiversity, "ppPorportionInterDiversity",
         "proportion_inter_pop_diversity"},
        {ppDrovaAncestInfer, "ppDrovaAncestInfer", "ancestral_seqs"},
        {ppCalcBlens, "ppCalcBlens", ""},
        {ppBuildTumorTree, "ppBuildTumorTree", ""},
        {ppSkipMinMax, "ppSkipMinMax", ""},
        {ppEpML, "ppEpML", "evolutionary_probability"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ProcessTypeName(c.type), QString(c.name)) << int(c.type);
        EXPECT_EQ(ProcessTypeKeyword(c.type), QString(c.keyword)) << c.name;
    }
    // Both values lie outside the enumeration, one on each side. The functions have to test the
    // range before they look anything up.
    EXPECT_EQ(ProcessTypeName(static_cast<TProcessType>(57)), QString());
    EXPECT_EQ(ProcessTypeKeyword(static_cast<TProcessType>(-1)), QString());
}

TEST(ProcessTypes, FiveTypesHaveNoKeywordAndTheRestAreDistinctNames)
{
    int withoutKeyword = 0;
    QStringList names;
    for (int i = 0; i < ProcessTypeCount; ++i) {
        const auto t = static_cast<TProcessType>(i);
        if (ProcessTypeKeyword(t).isEmpty())
            ++withoutKeyword;
        // These checks stop the test at once, so a gap in the names is reported at the first bad
        // ordinal and not again for each one after it.
        ASSERT_TRUE(ProcessTypeName(t).startsWith("pp"));
        ASSERT_FALSE(names.contains(ProcessTypeName(t)));
        names << ProcessTypeName(t);
    }
    // Three of the five are in the table above: ppCalcBlens, ppBuildTumorTree and ppSkipMinMax.
    // The total makes sure that no further type loses its keyword unnoticed.
    EXPECT_EQ(withoutKeyword, 5);
}

TEST(ProcessTypes, OperationNamesFollowTheOrdinals)
{
    EXPECT_EQ(DistTreeDlgOptionName(dtdoPairwiseDist), "dtdoPairwiseDist");
    EXPECT_EQ(DistTreeDlgOptionName(dtdoSelectionZGpTest), "dtdoSelectionZGpTest");
    // dtdoUnknown is a regular member with a name of its own; only a value outside the
    // enumeration, such as 57 below, gives an empty text.
    EXPECT_EQ(DistTreeDlgOptionName(dtdoUnknown), "dtdoUnknown");
    EXPECT_EQ(DistTreeDlgOptionName(dtdoEpML), "dtdoEpML");
    EXPECT_EQ(DistTreeDlgOptionName(static_cast<TDistTreeDlgOption>(57)), QString());
}

TEST(ProcessTypes, OperationRules)
{
    struct Case
    {
        TDistTreeDlgOption op;
        int minTaxa;
        bool needsGroups;
    };
    // The minimum is 4, 3 or 2 taxa depending on the operation, and similar names do not imply
    // similar rules: dtdoSelectionZGpTest needs groups, dtdoSelectionZTest does not.
    const Case cases[] = {
        {dtdoMPTree, 4, false},
        {dtdoMPComputeUserTreeBLens, 4, false},
        {dtdoNJTree, 3, false},
        {dtdoEpML, 3, false},
        {dtdoSarvik, 3, false},
        {dtdoMLTsTvBias, 2, false},
        {dtdoMLGammRates, 2, false},
        {dtdoRelTimeLS, 2, false},
        {dtdoPairwiseDist, 2, false},
        {dtdoWithinGroupMean, 2, true},
        {dtdoPropOfInterPopDiversity, 2, true},
        {dtdoSelectionZGpTest, 2, true},
        {dtdoSelectionZTest, 2, false},
        {dtdoMetagenomicDist, 2, false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(MinTaxaForOperation(c.op), c.minTaxa)
            << DistTreeDlgOptionName(c.op).toStdString();
        EXPECT_EQ(OperationNeedsGroups(c.op), c.needsGroups)
            << DistTreeDlgOptionName(c.op).toStdString();
    }
}
