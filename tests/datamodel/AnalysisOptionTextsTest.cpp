/*
 * Checks that the texts offered in the pick lists and the option packs that read them agree. Two
 * helpers set up a pack twice, once bare and once with a single name=value line, and take the
 * difference in flag count as the effect of that line. The first test sends whole pick lists
 * through these helpers row by row. The second covers the small text functions that join lists,
 * find the value of an option and compare texts loosely.
 */
#include "datamodel/AnalysisOptionTexts.h"

#include "AnalysisTestSupport.h"
#include "datamodel/DistPack.h"
#include "datamodel/TreePack.h"

#include <gtest/gtest.h>

namespace {

namespace L = AnalysisPickList;
namespace O = AnalysisOption;

// N is deduced from the array, so lists of different lengths all become QStringLists and can be
// joined with +.
template <std::size_t N> QStringList Items(const std::array<QLatin1String, N> &AList)
{
    QStringList items;
    for (QLatin1String item : AList)
        items << QString(item);
    return items;
}

// The flags an option line adds beyond those the operation adds by itself.
int DistFlagsAdded(QLatin1String AName, const QString &AValue, TDistTreeDlgOption AOperation)
{
    // The operation sets flags of its own, so a bare pack serves as the baseline. The result is a
    // net count: a line that replaced one flag by another would come out as 0.
    TDistPack bare;
    bare.SetupFromOptions(AOperation, {}, true);
    TDistPack pack;
    pack.SetupFromOptions(AOperation, {QString(AName) + "=" + AValue}, true);
    return pack.Count() - bare.Count();
}

int TreeFlagsAdded(QLatin1String AName, const QString &AValue, TDistTreeDlgOption AOperation)
{
    TTreePack bare;
    bare.SetupFromOptions(AOperation, {});
    TTreePack pack;
    pack.SetupFromOptions(AOperation, {QString(AName) + "=" + AValue});
    // Any initial-tree row adds this flag, whatever it says.
    const int marker = pack.DoesContain(ttUseInitialTree) ? 1 : 0;
    // Without taking the marker off, an unknown initial-tree text would still count as understood.
    // A line that adds nothing but ttUseInitialTree gives a difference of 1, less 1 for the
    // marker, so 0.
    return pack.Count() - bare.Count() - marker;
}

} // namespace

// Every item the dialog offers in a row that the option packs read must mean
// something to the packs, or the choice would be lost on the way.
TEST(AnalysisOptionTexts, EveryOfferedItemIsUnderstoodByTheOptionPacks)
{
    struct Row
    {
        QLatin1String name;
        QStringList items;
        QStringList meaningless; // items that choose the absence of a flag
    };
    const Row distRows[] = {
        {O::SubstitutionsType, Items(L::NucSynAmino), {}},
        {O::ModelMethod,
         Items(L::DistNuc) + Items(L::DistAmino) + Items(L::MLNuc) + Items(L::DistSynNonsyn) +
             Items(L::MLAmino) + Items(L::MLTsTvNuc) + Items(L::ZTestMethods) +
             Items(L::DistFisherSelTestModel),
         {}},
        {O::SubstitutionsToInclude,
         Items(L::DistNucComponents) + Items(L::TreeNucComponents) + Items(L::TajimaNucComponents) +
             Items(L::AllOnly) + Items(L::SynonymousFull) +
             Items(L::SynonymousWithDegenerateSites) + Items(L::AlleleFreqDistances),
         {}},
        {O::Scope, Items(L::SelWithGp), {}},
        {O::TestHypothesis, Items(L::SelTestHypo), {}},
        {O::RatesAmongSites, Items(L::RateAmongSitesGamma), {"Uniform Rates"}},
        {O::PatternAmongLineages, Items(L::PatternAmongLineages), {"Same (Homogeneous)"}},
        {O::VarianceMethod,
         Items(L::StdErrComputation) + Items(L::VarianceWithAnalytical),
         {"None"}},
    };
    for (const Row &row : distRows) {
        for (const QString &item : row.items) {
            const bool expected = !row.meaningless.contains(item);
            // The comparison works both ways: an ordinary item must add a flag, and an item listed
            // as meaningless must add none, so an outdated exception fails as well.
            EXPECT_EQ(DistFlagsAdded(row.name, item, dtdoSelectionZTest) > 0, expected)
                << QString(row.name).toStdString() << " = " << item.toStdString();
        }
    }

    const Row treeRows[] = {
        {O::TreeToUse, Items(L::TreeToUse), {}},
        // The two automatic choices without a method are read by the dialog's initial-tree query.
        {O::InitialTreeForML,
         Items(L::MLInitialTrees),
         {"Make initial tree automatically (Default - NJ/BioNJ)",
          "Make initial tree automatically (Maximum Parsimony)"}},
        {O::MLHeuristicMethod, Items(L::MLSearch), {}},
        {O::MPSearchMethod, Items(L::MPSearch), {}},
        {O::TestOfPhylogeny, Items(L::TestBootIntBranch), {"None"}},
        {O::AssumeMolecularClock, Items(L::MolClock), {"No"}},
        {O::KeepUserTreeBLens, Items(L::KeepUserTreeBLens), {"No"}},
    };
    for (const Row &row : treeRows) {
        for (const QString &item : row.items) {
            const bool expected = !row.meaningless.contains(item);
            EXPECT_EQ(TreeFlagsAdded(row.name, item, dtdoMLTree) > 0, expected)
                << QString(row.name).toStdString() << " = " << item.toStdString();
        }
    }
}

TEST(AnalysisOptionTexts, PickListTextsAndOptionLines)
{
    EXPECT_EQ(QuotedPickListText(L::NucAmino), "\"Nucleotide\",\"Amino acid\"");
    EXPECT_EQ(JoinPickListItems(L::NucAmino), "Nucleotide,Amino acid");
    // The selection hypothesis keeps its two blanks before the sign.
    EXPECT_EQ(QString(AnalysisChoice::HypoPositive), "Positive selection (HA: dN  > dS)");

    // Only the first "=" splits a line, which leaves "a=b" as a value. "Scope" without a sign is
    // passed over, "Scope=" counts as found with an empty value, and the earliest match wins, so
    // "second" and "c" are not reached.
    const QStringList lines = {"Model/Method=a=b", "Scope", "Scope=", "Scope=second",
                               "model/method=c"};
    QString value;
    EXPECT_TRUE(FindOptionValue(lines, O::ModelMethod, value));
    EXPECT_EQ(value, "a=b");
    EXPECT_TRUE(FindOptionValue(lines, O::Scope, value));
    EXPECT_EQ(value, "");
    EXPECT_FALSE(FindOptionValue(lines, O::GammaParameter, value));

    // Outer blanks, the tab and letter case do not matter, but inner blanks do: the text without
    // the blank before "(G)" is no match.
    EXPECT_TRUE(OptionTextMatchesLoosely("  gamma DISTRIBUTED (g)\t", AnalysisChoice::GammaRates));
    EXPECT_FALSE(OptionTextMatchesLoosely("Gamma Distributed(G)", AnalysisChoice::GammaRates));
}
