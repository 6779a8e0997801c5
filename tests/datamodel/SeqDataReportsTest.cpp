#include "datamodel/SeqDataReports.h"

#include "SeqDataBuilder.h"
#include "datamodel/SeqDataExplorerState.h"
#include "datamodel/SeqDataStatistics.h"
#include "foundation/VexaConsts.h"

#include <gtest/gtest.h>

namespace {
const QString Standard =
    QStringLiteral("FFLLSSSSYY**CC*WLLLLPPPPHHQQRRRRIIIMTTTTNNKKSSRRVVVVAAAADDEEGGGG");
}

// The data set's taxa, domains and codon positions reach the reports.
TEST(SeqDataReportsTest, DataSetFeedsTheReports)
{
    TVS_SeqDataExplorer view;
    view.StatsInText = true;
    auto data = TSeqDataBuilder(TSeqDataBuilder::Coding)
                    .Taxon(QStringLiteral("alpha"), QByteArray("ATGTTTCCGGA"))
                    .Taxon(QStringLiteral("beta"), QByteArray("ATGTTCCCAGA"))
                    .Taxon(QStringLiteral("gamma"), QByteArray("ATGTTTCCGGA"), QString(), false)
                    .Domain(QStringLiteral("exon1"), 0, 8, true, 0, QStringLiteral("geneX"))
                    .CodeTable(Standard)
                    .Build(&view);
    data->UpdateSiteAttributes();
    const TStatsInput in = StatsInputFromDataSet(*data, false, QString());
    EXPECT_EQ(in.TaxaNames, (QStringList{QStringLiteral("alpha"), QStringLiteral("beta"),
                                         QStringLiteral("gamma")}));
    EXPECT_EQ(in.TaxaUsed, (std::vector<bool>{true, true, false}));
    ASSERT_EQ(in.Domains.size(), 1u);
    EXPECT_EQ(in.Domains[0].GeneName, QStringLiteral("geneX"));
    EXPECT_EQ(in.SiteDomain[9], -1);
    EXPECT_EQ(in.SiteCodonPosition[4], 2);
    EXPECT_EQ(in.OutputForm, ofkText);

    QStringList lines;
    CodonUsageReport(*data, lines, QString());
    EXPECT_TRUE(lines.contains(QStringLiteral("No. of sequences used: 2")));
    EXPECT_TRUE(lines.contains(QStringLiteral("Domain: exon1 (Gene: geneX)")));
    EXPECT_TRUE(lines.contains(QStringLiteral("Average# codons=     3 ")));

    TSearchResult hit;
    EXPECT_TRUE(MatchMotifInDataSet(*data, QStringLiteral("TTC"), 1, 3, 0, hit));
    EXPECT_EQ(hit.TaxonIndex, 1);
    EXPECT_FALSE(
        MatchMotifInDataSet(*data, QStringLiteral("TTT"), 2, 3, 0, hit)); // gamma is not used
}

// Translated codons keep the domains of their nucleotides, whichever view is shown.
TEST(SeqDataReportsTest, TranslatedSitesKeepTheirDomains)
{
    TVS_SeqDataExplorer view;
    view.StatsInText = true;
    auto data = TSeqDataBuilder(TSeqDataBuilder::Coding)
                    .Taxon(QStringLiteral("alpha"), QByteArray("ATGTTTCCGGAAAAATGG"))
                    .Taxon(QStringLiteral("beta"), QByteArray("ATGTTCCCAGAGAAGTGG"))
                    .Domain(QStringLiteral("exon1"), 0, 5, true)
                    .Domain(QStringLiteral("exon2"), 6, 17, true)
                    .CodeTable(Standard)
                    .Build(&view);
    data->UpdateSiteAttributes();
    ASSERT_TRUE(data->Translate());
    ASSERT_TRUE(data->IsTranslatedView());
    const TStatsInput in = StatsInputFromDataSet(*data, true, QString());
    EXPECT_EQ(in.Sequences[0], QByteArray("MFPEKW"));
    EXPECT_EQ(in.SiteDomain, (std::vector<int>{0, 0, 1, 1, 1, 1}));
    ASSERT_EQ(in.Domains.size(), 2u);
    EXPECT_EQ(in.Domains[1].Name, QStringLiteral("exon2"));
    const TStatsInput nuc = StatsInputFromDataSet(*data, false, QString());
    EXPECT_EQ(nuc.SiteDomain[17], 1);
    EXPECT_EQ(nuc.SiteDomain[3], 0);
}
