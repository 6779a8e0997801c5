/*
 * Checks that a data set's taxa, domains and codon positions reach TStatsInput and the reports,
 * that translated sites keep the domain of their codon, and that the wait window goes through the
 * expected phases. Each test builds its data with a view state that has StatsInText on and calls
 * UpdateSiteAttributes before it asks for input or a report. For the wait window a recording view
 * writes its events into a log, which the test compares with literal lists.
 */
#include "datamodel/SeqDataReports.h"

#include "SeqDataBuilder.h"
#include "WaitTestSupport.h"
#include "datamodel/SeqDataExplorerState.h"
#include "datamodel/SeqDataStatistics.h"
#include "foundation/PleaseWait.h"
#include "foundation/VexaConsts.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

// Every wait window the code opens, each as its list of events.
struct TWaitWindows
{
    std::vector<QStringList> Windows;
    // The events of the window that showed AAction first.
    QStringList Of(const QString &AAction) const
    {
        // Goes through the windows in the order they were opened. If none showed the action the
        // result is an empty list, so a missing window fails the comparison with the expected
        // events.
        for (const QStringList &events : Windows)
            if (events.contains(QStringLiteral("action ") + AAction))
                return events;
        return {};
    }
};

class TRecordingWaitView : public IPleaseWaitView
{
public:
    // Each view adds a list of its own to the log and remembers its index. A reference to the list
    // would not do, because a later window makes the vector grow and may move its elements. The
    // log and the wait object are held by reference and must outlive the view.
    TRecordingWaitView(TWaitWindows &ALog, TPleaseWait &AWait) : FLog(ALog), FWait(AWait)
    {
        FLog.Windows.emplace_back();
        FIndex = FLog.Windows.size() - 1;
    }
    void ShowWindow() override
    {
        // Action and percentage are taken from the wait object at this moment, so the entry tells
        // how far the work was when the window appeared.
        Events() << QStringLiteral("show %1 %2").arg(FWait.Action()).arg(FWait.PercentDone());
    }
    void HideWindow() override { Events() << QStringLiteral("hide %1").arg(FWait.PercentDone()); }
    // Captions, the cancel button and message processing leave no entry; the expected lists
    // therefore hold only action, show and hide events.
    void SetCaption(const QString &) override {}
    void SetAction(const QString &AText) override { Events() << QStringLiteral("action ") + AText; }
    void SetCancelShown(bool) override {}
    void ProcessMessages() override {}

private:
    QStringList &Events() { return FLog.Windows[FIndex]; }
    TWaitWindows &FLog;
    TPleaseWait &FWait;
    std::size_t FIndex;
};

using TWaitWindowsScope = TWaitViewScope<TWaitWindows, TRecordingWaitView>;

// One amino acid letter for each of the 64 codons, with the bases in the order T, C, A, G and the
// third position changing fastest. ATG is 2*16 + 0*4 + 3 = 35, where the string has M; "*" marks a
// stop.
const QString Standard =
    QStringLiteral("FFLLSSSSYY**CC*WLLLLPPPPHHQQRRRRIIIMTTTTNNKKSSRRVVVVAAAADDEEGGGG");
} // namespace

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
    // The domain covers sites 0 to 8 of 11, so site 9 has the domain index -1. Codon positions
    // count from 1: site 4 is the middle of the codon 3 to 5 and gets 2. The unused gamma keeps
    // its place in the name list and is marked in TaxaUsed.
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
    // Two of the three taxa are used, and the nine sites of the domain make three codons in each.
    CodonUsageReport(*data, lines, QString());
    EXPECT_TRUE(lines.contains(QStringLiteral("No. of sequences used: 2")));
    EXPECT_TRUE(lines.contains(QStringLiteral("Domain: exon1 (Gene: geneX)")));
    EXPECT_TRUE(lines.contains(QStringLiteral("Average# codons=     3 ")));

    TSearchResult hit;
    // From site 3 on beta reads TTC, so the motif is found in the taxon with index 1. Gamma does
    // read TTT from site 3, yet the second search fails because an unused taxon is passed over.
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
    // Passing true asks for the translated sites. Six nucleotides of exon1 make two amino acids
    // and twelve of exon2 make four, hence the domains 0, 0, 1, 1, 1, 1.
    const TStatsInput in = StatsInputFromDataSet(*data, true, QString());
    EXPECT_EQ(in.Sequences[0], QByteArray("MFPEKW"));
    EXPECT_EQ(in.SiteDomain, (std::vector<int>{0, 0, 1, 1, 1, 1}));
    ASSERT_EQ(in.Domains.size(), 2u);
    EXPECT_EQ(in.Domains[1].Name, QStringLiteral("exon2"));
    // The nucleotide input has to remain available while the translated view is shown, with its
    // domains still indexed by nucleotide: site 17 is the last of exon2.
    const TStatsInput nuc = StatsInputFromDataSet(*data, false, QString());
    EXPECT_EQ(nuc.SiteDomain[17], 1);
    EXPECT_EQ(nuc.SiteDomain[3], 0);
}

// The report's wait window counts its work in percent, goes on to the output
// phase, and does not appear at all for less than a hundred steps of work.
TEST(SeqDataReportsTest, WaitWindowFollowsTheReportsPhases)
{
    const QString composition = QStringLiteral("Computing base frequencies...");
    const QString pairs = QStringLiteral("Computing nucleotide pair frequencies...");
    struct Case
    {
        int Sites;
        bool PairReport;
        QStringList Events;
    } cases[] = {
        // 100 sites x 2 taxa: one percent for every 2 steps.
        {100,
         false,
         {"action " + composition, "show " + composition + " 0",
          "action Preparing to display results", "action Editor starting up...", "hide 100"}},
        // Pairs: one step per site for the second taxon only, so half the work.
        {100,
         true,
         {"action " + pairs, "show " + pairs + " 0", "action Preparing to display results",
          "action Editor starting up...", "hide 50"}},
        // 11 sites x 2 taxa is no percent: the window is never shown.
        {11,
         false,
         {"action " + composition, "action Preparing to display results",
          "action Editor starting up...", "hide 0"}},
    };
    for (const Case &c : cases) {
        TVS_SeqDataExplorer view;
        view.StatsInText = true;
        auto data = TSeqDataBuilder(TSeqDataBuilder::Nucleotide)
                        .Taxon(QStringLiteral("alpha"), QByteArray(c.Sites, 'A'))
                        .Taxon(QStringLiteral("beta"), QByteArray(c.Sites, 'G'))
                        .Build(&view);
        data->UpdateSiteAttributes();
        // Made inside the loop so that each case starts with an empty log, and before the report
        // so that its window is recorded.
        TWaitWindowsScope waits;
        QStringList lines;
        if (c.PairReport)
            NucPairFrequencyReport(*data, lines, QString(), false);
        else
            NucCompositionReport(*data, lines, QString());
        // The report has to be written in the 11-site case too, where no window is shown.
        EXPECT_FALSE(lines.isEmpty());
        EXPECT_EQ(waits.Log.Of(c.PairReport ? pairs : composition), c.Events)
            << c.Sites << " sites, pair report " << c.PairReport;
    }
}
