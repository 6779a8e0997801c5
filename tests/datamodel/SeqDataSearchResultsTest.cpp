#include "SeqDataBuilder.h"

#include "ErrorMessageOf.h"
#include "datamodel/SeqDataExplorerState.h"
#include "foundation/FileKinds.h"
#include "foundation/VexaConsts.h"

#include <gtest/gtest.h>

namespace {

std::unique_ptr<TD_InputSeqData> ThreeTaxa(TVS_SeqDataExplorer &AView)
{
    return TSeqDataBuilder(TSeqDataBuilder::Nucleotide)
        .Taxon("alpha", "ACGTACGT")
        .Taxon("b", "TTACGAAA")
        .Taxon("a much longer name", "ACGTTTTT")
        .Build(&AView);
}

} // namespace

// The data set keeps its hits in the order they were found or added, not sorted.
TEST(SeqDataSearchResultsTest, HitsStayInTheOrderAdded)
{
    TVS_SeqDataExplorer view;
    auto d = ThreeTaxa(view);
    EXPECT_EQ(d->NoOfSearchResults(), 0);
    EXPECT_TRUE(d->MatchMotifAt("ACG", 1, 2, 0, true));
    EXPECT_TRUE(d->MatchMotifAt("ACG", 0, 4, 0, true));
    EXPECT_FALSE(d->MatchMotifAt("GGG", 0, 0, 0, true));
    EXPECT_TRUE(d->MatchMotifAt("ACG", 0, 0, 0, true));
    d->AddSearchResult(std::make_unique<TSearchResult>(TSearchResult{0, 2, 1, "A", "A", "A"}));

    struct TExpected
    {
        int FirstSite, TaxonIndex;
    };
    const TExpected added[] = {{2, 1}, {4, 0}, {0, 0}, {0, 2}};
    ASSERT_EQ(d->NoOfSearchResults(), 4);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(d->GetSearchResult(i)->FirstSite, added[i].FirstSite);
        EXPECT_EQ(d->GetSearchResult(i)->TaxonIndex, added[i].TaxonIndex);
    }
    EXPECT_EQ(d->GetSearchResult(1)->CoveredText, "ACG");

    const TExpected sorted[] = {{0, 0}, {4, 0}, {2, 1}, {0, 2}};
    const auto list = d->GetSortedSearchResults();
    ASSERT_EQ(list.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(list[size_t(i)]->FirstSite, sorted[i].FirstSite) << i;
        EXPECT_EQ(list[size_t(i)]->TaxonIndex, sorted[i].TaxonIndex) << i;
    }
    EXPECT_EQ(d->GetSearchResult(0)->FirstSite, 2); // sorting leaves the list as it was
}

// A test without storing answers the same but keeps nothing.
TEST(SeqDataSearchResultsTest, TestingWithoutStoringKeepsNothing)
{
    TVS_SeqDataExplorer view;
    auto d = ThreeTaxa(view);
    EXPECT_TRUE(d->MatchMotifAt("ACG", 0, 0, 0, false));
    EXPECT_TRUE(d->MatchMotifAt("ACTT", 2, 0, 1, false));
    EXPECT_EQ(d->NoOfSearchResults(), 0);
}

TEST(SeqDataSearchResultsTest, IndexOutsideTheListIsRefused)
{
    TVS_SeqDataExplorer view;
    auto d = ThreeTaxa(view);
    d->AddSearchResult(std::make_unique<TSearchResult>());
    const QString message = "Out of Bounds error, accessing invalid index of FSearchResults";
    EXPECT_EQ(ErrorMessageOf([&] { d->GetSearchResult(0); }), "<no error>");
    for (int index : {1, 2, -1}) {
        SCOPED_TRACE(index);
        EXPECT_EQ(ErrorMessageOf([&] { d->GetSearchResult(index); }), message);
    }
}

// The name column width only grows: a wider width set by the reader stays.
TEST(SeqDataSearchResultsTest, NameWidthFollowsTheLongestName)
{
    TVS_SeqDataExplorer view;
    auto d = ThreeTaxa(view);
    d->MaxTaxaNameLen = 3;
    d->UpdateMaxTaxaNameLength();
    EXPECT_EQ(d->MaxTaxaNameLen, 18);
    d->MaxTaxaNameLen = 40;
    d->UpdateMaxTaxaNameLength();
    EXPECT_EQ(d->MaxTaxaNameLen, 40);
}

// The table names each hit's taxon from the data set; moving a taxon in the
// explorer renumbers the hits before the taxa list is reordered.
TEST(SeqDataSearchResultsTest, TableNamesTaxaAndMovesKeepHitsWithThem)
{
    TVS_SeqDataExplorer view;
    auto d = ThreeTaxa(view);
    ASSERT_TRUE(d->MatchMotifAt("ACG", 2, 0, 0, true));
    ASSERT_TRUE(d->MatchMotifAt("ACG", 0, 0, 0, true));

    QStringList lines;
    d->WriteSearchResults(lines, QString(), EXTextDisplay);
    ASSERT_EQ(lines.size(), 4);
    EXPECT_TRUE(lines[2].startsWith("alpha             , ACG")) << lines[2].toStdString();
    EXPECT_TRUE(lines[3].startsWith("a much longer name, ACG")) << lines[3].toStdString();

    d->MoveSearchResults(1, 3);
    EXPECT_EQ(d->GetSearchResult(0)->TaxonIndex, 1);
    EXPECT_EQ(d->GetSearchResult(1)->TaxonIndex, 2);
}
