/*
 * Turns the open data set into statistics reports and matches motifs against its displayed rows.
 * Each report function picks a builder and a progress text and hands them to RunReport, which
 * refreshes the site attributes, takes a snapshot through StatsInputFromDataSet, builds the report
 * and delivers it. The builders receive only that snapshot, so the choice between nucleotides and
 * translated codons is settled before they start. MatchMotifInDataSet stands apart and reads the
 * data set directly.
 */
#include "datamodel/SeqDataReports.h"

#include "datamodel/DomainInfo.h"
#include "datamodel/InputSeqData.h"
#include "datamodel/LongintList.h"
#include "datamodel/MotifSearch.h"
#include "datamodel/OtuInfo.h"
#include "datamodel/SeqDataExplorerState.h"
#include "datamodel/SeqDataStatistics.h"
#include "foundation/PleaseWait.h"
#include "foundation/VexaConsts.h"
#include "foundation/VexaFormat.h"
#include "foundation/VexaWindowInfo.h"

#include <map>

namespace {

// The first switch that is on wins, so with both StatsInXlsx and StatsInCsv set the result is
// ofkXlsx. Text is also the answer when no switch is on.
TOutputFileKind StatsForm(const TVS_SeqDataExplorer &V)
{
    if (V.StatsInXls)
        return ofkXls;
    if (V.StatsInXlsx)
        return ofkXlsx;
    if (V.StatsInOds)
        return ofkOds;
    if (V.StatsInCsv)
        return ofkCsv;
    return ofkText;
}

// The report's wait window, its build and its delivery.
template <typename F>
void RunReport(TD_InputSeqData &AData, bool ATranslated, const QString &AHighlightSummary,
               const QString &AAction, QStringList &AResult, const QString &AFileName, F ABuild)
{
    TPleaseWait wait;
    wait.SetCaption(VexaCaption(QStringLiteral("Statistics")));
    wait.SetAction(AAction);
    // Must precede the snapshot, which reads codon positions and highlighting from the site
    // attributes.
    AData.UpdateSiteAttributes();
    // The report shows the window once it knows there is work enough for a percent.
    TStatsInput input = StatsInputFromDataSet(AData, ATranslated, AHighlightSummary);
    // Points at a local object, so neither the input nor a copy of it may be used after this
    // function returns.
    input.Wait = &wait;
    TStatsReport report;
    ABuild(input, report);
    wait.SetAction(QStringLiteral("Editor starting up..."));
    DeliverStatisticsReport(report, input.OutputForm, AResult, AFileName);
    wait.Hide();
}

} // namespace

TStatsInput StatsInputFromDataSet(TD_InputSeqData &AData, bool ATranslated,
                                  const QString &AHighlightSummary)
{
    TStatsInput in;
    const TVS_SeqDataExplorer &view = AData.ViewState();
    in.DataFileName = GetActiveDataFileName();
    in.DataTitle = GetActiveDataTitle();
    in.OutputForm = StatsForm(view);
    // Without an active highlight no site is marked as highlighted, and restricting the report to
    // such sites would leave it empty.
    in.HighlightedOnly = view.HighlightBit != 0 && view.StatsUseHighlightedSites;
    in.HighlightSummary = AHighlightSummary;
    in.CodeTableName = AData.CodeTableName;
    // A zero first entry leaves in.CodeTable empty. The length is given explicitly because the
    // table is read as a fixed block of 64 characters, not up to a terminator.
    if (AData.CodeTable[0] != 0)
        in.CodeTable = QString::fromLatin1(AData.CodeTable.data(), 64);

    // Codon mode needs all three position lists; if one is absent, the snapshot falls back to
    // nucleotide sites even when ATranslated is true.
    const bool codons =
        ATranslated && AData.FirstPosSites && AData.SecondPosSites && AData.ThirdPosSites;
    const int nucSites = AData.NoOfNucSites > 0 ? AData.NoOfNucSites : AData.NoOfSites;
    const int sites = codons ? AData.NoOfCodons() : nucSites;
    for (int t = 0; t < AData.NoOfTaxa; ++t) {
        const TOtuInfo *otu = AData.OtuInfos->Otu(t);
        in.TaxaNames << otu->Name;
        in.TaxaUsed.push_back(otu->IsUsed);
        const char *seq = codons ? otu->TranslatedData : otu->SeqData();
        // Copies exactly that many characters, so the source must hold at least as many. A taxon
        // without data gets question marks, which keeps the sequences equally long.
        in.Sequences.push_back(seq ? QByteArray(seq, sites) : QByteArray(sites, '?'));
    }
    std::map<const TDomainInfo *, int> domainIndex;
    // In codon mode a site number counts codons and is mapped to the codon's first nucleotide:
    // with first positions 0, 3 and 6, site 2 gives 6.
    auto nucSite = [&](int ASite) { return codons ? AData.FirstPosSites->Items(ASite) : ASite; };
    for (int s = 0; s < sites; ++s) {
        const int ns = nucSite(s);
        // By the nucleotide site itself: the data set's own lookup reads codon
        // numbers while the view is translated.
        const TDomainInfo *d = AData.DomainMarks && ns >= 0 && ns < AData.DomainMarks->NoOfSites()
                                   ? AData.DomainMarks->Items(ns)
                                   : nullptr;
        // Domains are numbered in order of first appearance, and -1 means no domain. Sites marked
        // A, A, none, B, A give 0, 0, -1, 1, 0 and two entries in in.Domains.
        int index = -1;
        if (d) {
            auto found = domainIndex.find(d);
            if (found == domainIndex.end()) {
                found = domainIndex.emplace(d, int(in.Domains.size())).first;
                in.Domains.push_back(TStatsDomain{d->Name, d->GeneName, d->IsUsed, d->IsCoding});
            }
            index = found->second;
        }
        in.SiteDomain.push_back(index);
        // 0 means no codon position, as for whole codons; otherwise it is 1 to 3. The loop relies
        // on the three position attributes having consecutive numbers.
        int pos = 0;
        if (!codons)
            for (int p = 0; p < 3; ++p)
                if (AData.HasSiteAttribute(ns, saFirstPos + p))
                    pos = p + 1;
        in.SiteCodonPosition.push_back(pos);
        in.SiteHighlighted.push_back(view.HighlightBit != 0 &&
                                     AData.HasSiteAttribute(s, view.HighlightBit));
    }
    // Lists 0,3 and 1,4 and 2,5 become the codons {0,1,2} and {3,4,5}. The three lists must be
    // equally long, since the first one sets the count.
    if (!codons && AData.FirstPosSites && AData.SecondPosSites && AData.ThirdPosSites)
        for (int c = 0; c < AData.FirstPosSites->Count(); ++c)
            in.Codons.push_back({AData.FirstPosSites->Items(c), AData.SecondPosSites->Items(c),
                                 AData.ThirdPosSites->Items(c)});
    return in;
}

void AminoAcidCompositionReport(TD_InputSeqData &AData, QStringList &AResult,
                                const QString &AFileName, const QString &AHighlightSummary)
{
    // Protein data is never treated as translated, so its own sequences are read.
    const bool translated = AData.IsNuc && AData.IsTranslatedView();
    RunReport(AData, translated, AHighlightSummary,
              QStringLiteral("Computing amino acid frequencies..."), AResult, AFileName,
              [](const TStatsInput &I, TStatsReport &R) { BuildAminoAcidCompositionReport(I, R); });
}

void NucCompositionReport(TD_InputSeqData &AData, QStringList &AResult, const QString &AFileName,
                          const QString &AHighlightSummary)
{
    // Passing false makes the report count nucleotides even while the view is translated.
    RunReport(AData, false, AHighlightSummary, QStringLiteral("Computing base frequencies..."),
              AResult, AFileName,
              [](const TStatsInput &I, TStatsReport &R) { BuildNucCompositionReport(I, R); });
}

void CodonUsageReport(TD_InputSeqData &AData, QStringList &AResult, const QString &AFileName,
                      const QString &AHighlightSummary)
{
    // Has to come before RunReport, whose snapshot copies the codon position lists.
    AData.IdentifyCodons();
    RunReport(AData, false, AHighlightSummary, QStringLiteral("Computing codon usage..."), AResult,
              AFileName,
              [](const TStatsInput &I, TStatsReport &R) { BuildCodonUsageReport(I, R); });
}

void NucPairFrequencyReport(TD_InputSeqData &AData, QStringList &AResult, const QString &AFileName,
                            bool ADirectional, const QString &AHighlightSummary)
{
    RunReport(AData, false, AHighlightSummary,
              QStringLiteral("Computing nucleotide pair frequencies..."), AResult, AFileName,
              [ADirectional](const TStatsInput &I, TStatsReport &R) {
                  BuildNucPairFrequencyReport(I, ADirectional, R);
              });
}

// ARow is a display row, not a taxon number. An unused taxon or a row without a sequence counts as
// no match, and AHit is then left untouched.
bool MatchMotifInDataSet(const TD_InputSeqData &AData, const QString &AMotif, int ARow, int ASite,
                         int AMaxMismatches, TSearchResult &AHit)
{
    if (!AData.GetDispTaxaUsed(ARow))
        return false;
    const char *seq = AData.GetDispTaxaSequence(ARow);
    if (!seq)
        return false;
    // A translated view shows amino acids, so the motif is then not matched as nucleotides.
    const bool nucleotide = AData.IsNuc && !AData.IsTranslatedView();
    const QByteArray sequence(seq, AData.NoOfSites);
    if (!MatchMotifAt(
            AMotif, sequence, ASite, AMaxMismatches, nucleotide,
            [&AData](int s) { return AData.IsSiteIncluded(s); }, AHit))
        return false;
    // The hit names its taxon by its place in the taxa list, which stays right
    // when the display order is sorted or filtered.
    AHit.TaxonIndex = AData.DispTaxaList ? AData.DispTaxaList->Items(ARow) : ARow;
    return true;
}
