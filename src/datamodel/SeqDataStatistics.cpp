/*
 * Turns aligned sequences into four tables: nucleotide composition, amino-acid composition, codon
 * usage and nucleotide pair frequencies. A builder first tallies the used taxa site by site (or
 * codon by codon) into counts held per domain, in the order in which the domains are first met. It
 * then walks the domains once more, turns counts into percentages or averages, and writes them
 * side by side as text lines into R.Lines and as cells into R.Writer. StartWriter has to run
 * before anything touches R.Writer, and DeliverStatisticsReport comes last, when it picks the text
 * or the sheet by output form.
 */
#include "datamodel/SeqDataStatistics.h"

#include "datamodel/Codons.h"
#include "foundation/ErrorMessages.h"
#include "foundation/ExcelWrite.h"
#include "foundation/PleaseWait.h"
#include "foundation/TextFileIO.h"
#include "foundation/VexaFormat.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <map>

bool TStatsInput::AnyCodingSite() const
{
    // A negative entry in SiteDomain means the site has no domain, so it is tested before the
    // value is used as an index into Domains.
    return std::any_of(SiteDomain.begin(), SiteDomain.end(),
                       [this](int d) { return d >= 0 && Domains[size_t(d)].IsCoding; });
}

// Constructor and destructor are defined here, where ExcelWrite.h is included, because destroying
// the owned Writer needs the complete type TExcelWrite.
TStatsReport::TStatsReport() = default;
TStatsReport::~TStatsReport() = default;

namespace {

// Letter for each index that BaseIndex returns. The two must keep the same order, since the pair
// report takes its column names from here and its counts from BaseIndex.
const char *const BaseOrder = "TCAG";

// Length of the number's decimal text, so 1200 gives 4. The builders use it to size their count
// columns.
int DigitCount(int AValue)
{
    return int(QString::number(AValue).size());
}

// T or U = 0, C = 1, A = 2, G = 3, anything else -1.
int BaseIndex(char AChar)
{
    switch (AChar) {
    case 'T':
    case 't':
    case 'U':
    case 'u':
        return 0;
    case 'C':
    case 'c':
        return 1;
    case 'A':
    case 'a':
        return 2;
    case 'G':
    case 'g':
        return 3;
    default:
        return -1;
    }
}

// Indexes into the taxa list, ascending. The count tables of the composition reports are indexed
// by position in this result, not by taxon index: with taxa 0 and 3 used, taxon 3 has row 1.
std::vector<int> UsedTaxa(const TStatsInput &I)
{
    std::vector<int> used;
    for (size_t t = 0; t < I.TaxaUsed.size(); ++t)
        if (I.TaxaUsed[t])
            used.push_back(int(t));
    return used;
}

// The width is taken over all taxa, used or not, and is at least 7, so short names still leave a
// readable first column.
int NameWidth(const TStatsInput &I)
{
    int w = 0;
    for (const QString &n : I.TaxaNames)
        w = std::max(w, int(n.size()));
    return std::max(w, 7);
}

// Sites without a domain pass the domain test; only a domain that is switched off excludes its
// sites. SiteHighlighted is read only when HighlightedOnly is set.
bool SiteSkipped(const TStatsInput &I, int ASite)
{
    const int d = I.SiteDomain[size_t(ASite)];
    if (d >= 0 && !I.Domains[size_t(d)].IsUsed)
        return true;
    return I.HighlightedOnly && !I.SiteHighlighted[size_t(ASite)];
}

// The domain and codon position (0 outside coding domains) of a site that the
// nucleotide reports count; false for a site they skip, which includes a
// site of a coding domain without a codon position.
bool CountedNucleotideSite(const TStatsInput &I, int ASite, int &ADomain, int &APosition)
{
    // On this early return neither output is written, so callers must not read them after a false
    // result.
    if (SiteSkipped(I, ASite))
        return false;
    ADomain = I.SiteDomain[size_t(ASite)];
    APosition = 0;
    if (ADomain < 0 || !I.Domains[size_t(ADomain)].IsCoding)
        return true;
    // Callers take "position above 0" to mean "coding", and compute an array offset from it.
    // Letting through a value outside 1 to 3 would put counts in the wrong cells or past the end
    // of the array.
    APosition = I.SiteCodonPosition[size_t(ASite)];
    return APosition >= 1 && APosition <= 3;
}

QString SitesUsedText(const TStatsInput &I)
{
    return I.HighlightedOnly ? I.HighlightSummary : QStringLiteral("All selected");
}

// Replaces any writer the report already holds. Builders bind a reference to *R.Writer right after
// this call, so calling it again later in a build would leave that reference dangling.
void StartWriter(const TStatsInput &I, TStatsReport &R, const QString &ASheetTitle)
{
    R.Writer = std::make_unique<TExcelWrite>(nullptr, ASheetTitle);
    R.Writer->SetIsSpreadsheetOutput(IsWorkbookFileKind(I.OutputForm));
    R.Writer->AddWorksheet(QStringLiteral("Info"));
}

// The wait window's percent done during one phase of a report: every
// hundredth part of the work is one percent, and the window is shown only
// when the work has a hundredth part at all.
class TReportProgress
{
public:
    // The hundredth comes from integer division: 1200 units of work give 12 units per percent,
    // while 99 units give 0. The action text is set even when the work is too small to show the
    // window.
    TReportProgress(TPleaseWait *AWait, qint64 AWork, const QString &AAction = QString())
        : FWait(AWait), FHundredth(AWork / 100)
    {
        if (!FWait)
            return;
        if (!AAction.isEmpty())
            FWait->SetAction(AAction);
        if (FHundredth > 0)
            FWait->Show();
    }
    void Step(qint64 ACount)
    {
        // A hundredth of 0 would be a division by zero below. A null wait window simply turns
        // progress reporting off.
        if (!FWait || FHundredth <= 0)
            return;
        FSteps += ACount;
        FWait->SetPercentDone(int(FSteps / FHundredth));
    }

private:
    // Not owned; it has to outlive this object.
    TPleaseWait *FWait;
    qint64 FHundredth;
    qint64 FSteps = 0;
};

const QString PreparingResultsText = QStringLiteral("Preparing to display results");

// The domain list in the order the domains are first met; -1 is "no domain".
struct TDomainList
{
    // Slot number to domain index, which also fixes the order of the sections in the report. Slot
    // holds the reverse mapping, so the two must change together.
    std::vector<int> Order;
    std::map<int, size_t> Slot;
    // Returns the slot of a domain and opens a new one at first sight. Domains met as 2, -1, 2 get
    // slots 0, 1, 0. A new slot number is the previous length of Order, so callers that grow their
    // count table by one element whenever the slot is past its end stay in step with this list.
    size_t SlotOf(int ADomain)
    {
        auto found = Slot.find(ADomain);
        if (found != Slot.end())
            return found->second;
        Order.push_back(ADomain);
        Slot.emplace(ADomain, Order.size() - 1);
        return Order.size() - 1;
    }
};

// Writes the complete heading to the text, but only the file name and title rows to the sheet. The
// callers add the remaining sheet rows themselves because their layout differs. Needs StartWriter
// to have run.
void CompositionHeader(const TStatsInput &I, TStatsReport &R, const QString &ATitle)
{
    R.Lines << QString() << QStringLiteral("Data Filename: ") + QFileInfo(I.DataFileName).fileName()
            << QStringLiteral("Data Title: ") + I.DataTitle << ATitle
            << QStringLiteral("Sites Used: ") + SitesUsedText(I)
            << QStringLiteral("All frequencies are given in percent.");
    TExcelWrite &W = *R.Writer;
    W.WriteKeyValueRow(QStringLiteral("Data Filename:"), QFileInfo(I.DataFileName).fileName(), 1);
    W.WriteKeyValueRow(QStringLiteral("Data Title:"), I.DataTitle, 1);
}

// The total of a row: an integer in T characters when whole, else 1 decimal in T + 2.
QString TotalText(double ATotal, int AT)
{
    // Totals of single taxa are whole, but averages need not be: 25 bases over 2 taxa give 12.5.
    // The 1e15 bound keeps the conversion to a 64-bit integer well within range. The two extra
    // characters in the other case make room for the point and the decimal.
    if (ATotal == std::floor(ATotal) && std::fabs(ATotal) < 1e15)
        return IntToStrWidth(std::int64_t(ATotal), AT);
    return FormatFixed(ATotal, 1, AT + 2);
}

void AddTotalCell(TExcelWrite &W, double ATotal)
{
    // Same test as in TotalText, so that text and sheet agree on which totals are integers.
    if (ATotal == std::floor(ATotal) && std::fabs(ATotal) < 1e15)
        W.Add(qlonglong(ATotal));
    else
        W.Add(ATotal);
}

// ---- Nucleotide composition ------------------------------------------------

using TNucGroups = std::array<double, 12>; // 4 per codon position, or the first 4 for non-coding

// Appends one block of five columns, four percentages and their total, to both the text and the
// current sheet row. Counts 3, 1, 2, 2 have total 8 and give 37.5, 12.5, 25.0 and 25.0. The total
// is the sum of these four counts, so gaps and ambiguous letters have no share in it. A block
// without any base shows 0.0 instead of dividing by zero.
void NucGroupText(QString &AText, TExcelWrite &W, const double *ACounts, int AT)
{
    const double total = ACounts[0] + ACounts[1] + ACounts[2] + ACounts[3];
    for (int b = 0; b < 4; ++b) {
        const double p = total > 0 ? ACounts[b] / total * 100.0 : 0.0;
        AText += FormatFixed(p, 1, 5) + QLatin1Char(' ');
        W.Add(p);
    }
    AText += TotalText(total, AT) + QLatin1Char(' ');
    AddTotalCell(W, total);
}

// Completes a row whose name the caller has already put into AText and added to W as the first
// cell. The first block covers all sites; for a coding domain it is the sum of the three codon
// positions, which follow as blocks of their own.
void NucRow(QString AText, TExcelWrite &W, const TNucGroups &G, bool ACoding, int AT,
            QStringList &ALines)
{
    double all[4];
    for (int b = 0; b < 4; ++b)
        all[b] = ACoding ? G[size_t(b)] + G[size_t(4 + b)] + G[size_t(8 + b)] : G[size_t(b)];
    NucGroupText(AText, W, all, AT);
    if (ACoding)
        for (int pos = 0; pos < 3; ++pos)
            NucGroupText(AText, W, G.data() + pos * 4, AT);
    ALines << AText;
    W.WriteLine(0, 'A');
}

// The columns must follow the order in which NucRow writes its blocks: all sites first, then codon
// positions 1 to 3.
QString NucHeaderText(int AW, bool ACoding)
{
    QString h =
        SpacesString(AW) + QStringLiteral("  ") + QStringLiteral(" T(U)   C     A     G    Total ");
    if (ACoding)
        h += QStringLiteral(" T-1   C-1   A-1   G-1  Pos #1 ") +
             QStringLiteral(" T-2   C-2   A-2   G-2  Pos #2 ") +
             QStringLiteral(" T-3   C-3   A-3   G-3  Pos #3 ");
    return h;
}

// ANone is the title for sites without a domain. The gene part appears only when the domain has a
// gene name.
QString DomainTitleText(const TStatsInput &I, int ADomain, const QString &ANone)
{
    if (ADomain < 0)
        return ANone;
    const TStatsDomain &d = I.Domains[size_t(ADomain)];
    QString t = QStringLiteral("Domain: ") + d.Name;
    if (!d.GeneName.isEmpty())
        t += QStringLiteral(" (Gene: ") + d.GeneName + QLatin1Char(')');
    return t;
}

} // namespace

void BuildNucCompositionReport(const TStatsInput &I, TStatsReport &R)
{
    StartWriter(I, R, QStringLiteral("Nucleotide Composition"));
    TExcelWrite &W = *R.Writer;
    const std::vector<int> used = UsedTaxa(I);
    const int nSites = I.NoOfSites();
    TDomainList domains;
    std::vector<std::vector<TNucGroups>> counts; // per domain slot, per used taxon
    // Both factors are widened before multiplying, since sites times taxa can exceed a 32-bit int:
    // 100000 sites by 30000 taxa are already 3000000000.
    TReportProgress counting(I.Wait, qint64(nSites) * qint64(used.size()));
    for (int s = 0; s < nSites; ++s) {
        // A skipped site counts as processed for all taxa.
        counting.Step(qint64(used.size()));
        int d = -1;
        int pos = 0;
        if (!CountedNucleotideSite(I, s, d, pos))
            continue;
        const bool coding = pos > 0;
        const size_t slot = domains.SlotOf(d);
        // Tables are created when a domain's first counted site turns up, so a domain without
        // counted sites gets no section in the report.
        if (slot >= counts.size())
            counts.emplace_back(used.size(), TNucGroups{});
        for (size_t u = 0; u < used.size(); ++u) {
            // Anything other than T, U, C, A or G yields -1 and is left out, so taxa with gaps
            // have smaller totals than their neighbours.
            const int b = BaseIndex(I.Sequences[size_t(used[u])].at(s));
            // The offset picks the block of the codon position, then the base: a C at position 2
            // goes to (2 - 1) * 4 + 1 = 5. Outside coding domains just cells 0 to 3 are filled.
            if (b >= 0)
                counts[slot][u][size_t((coding ? (pos - 1) * 4 : 0) + b)] += 1.0;
        }
    }

    // Created only after counting, because the amount of output work depends on how many domains
    // were met.
    TReportProgress output(I.Wait, qint64(domains.Order.size()) * qint64(used.size()),
                           PreparingResultsText);
    CompositionHeader(I, R, QStringLiteral("Nucleotide Frequencies"));
    W.Add(QStringLiteral("Nucleotide Frequencies"));
    W.WriteLine(1);
    W.WriteKeyValueRow(QStringLiteral("Sites Used:"), SitesUsedText(I), 1);
    W.WriteFirstColumnCell(QStringLiteral("All frequencies are given in percent."), 1);

    const int NW = NameWidth(I);
    // One character more than the site count needs, and at least 5: 1200 sites give 5, 123456
    // sites give 7. No count in a row can exceed the number of sites.
    const int T = std::max(DigitCount(nSites) + 1, 5);
    std::array<double, 4> overallAll{};
    TNucGroups overallPos{};
    for (size_t slot = 0; slot < domains.Order.size(); ++slot) {
        const int d = domains.Order[slot];
        const bool coding = d >= 0 && I.Domains[size_t(d)].IsCoding;
        R.Lines << DomainTitleText(I, d, QStringLiteral("Independent Sites"));
        if (d >= 0) {
            W.Add(QStringLiteral("Domain: ") + I.Domains[size_t(d)].Name);
            if (!I.Domains[size_t(d)].GeneName.isEmpty())
                W.Add(QStringLiteral("Gene: ") + I.Domains[size_t(d)].GeneName);
        } else {
            W.Add(QStringLiteral("Independent Sites"));
        }
        W.WriteLine(0, 'A');
        R.Lines << NucHeaderText(NW, coding);
        QStringList heads = {QStringLiteral("T(U)"), QStringLiteral("C"), QStringLiteral("A"),
                             QStringLiteral("G"), QStringLiteral("Total")};
        if (coding)
            for (int p = 1; p <= 3; ++p)
                heads << QStringLiteral("T-%1").arg(p) << QStringLiteral("C-%1").arg(p)
                      << QStringLiteral("A-%1").arg(p) << QStringLiteral("G-%1").arg(p)
                      << QStringLiteral("Pos #%1").arg(p);
        for (const QString &h : heads)
            W.Add(h);
        W.WriteLine(0, 'B');
        // Holds the mean counts per taxon, from which NucRow then forms the percentages. Taxa thus
        // weigh in by their number of bases: 10 T of 10 in one taxon and 0 of 30 in another
        // average to 5 of 20, shown as 25.0, not as the mean of 100 and 0.
        TNucGroups avg{};
        for (size_t u = 0; u < used.size(); ++u) {
            W.Add(I.TaxaNames[used[u]]);
            NucRow(PadRight(I.TaxaNames[used[u]], NW) + QStringLiteral("  "), W, counts[slot][u],
                   coding, T, R.Lines);
            for (size_t k = 0; k < avg.size(); ++k)
                avg[k] += counts[slot][u][k];
        }
        // Domains are met even when no taxon is used, so the division needs this guard.
        if (!used.empty())
            for (double &v : avg)
                v /= double(used.size());
        // With one taxon the average would repeat the row above.
        if (used.size() > 1) {
            W.Add(QStringLiteral("Avg."));
            NucRow(PadRight(QStringLiteral("Avg."), NW) + QStringLiteral("  "), W, avg, coding, T,
                   R.Lines);
        }
        // Adding up the domain averages gives the average count over all domains, because each of
        // them was divided by the same number of taxa.
        for (int b = 0; b < 4; ++b)
            overallAll[size_t(b)] +=
                coding ? avg[size_t(b)] + avg[size_t(4 + b)] + avg[size_t(8 + b)] : avg[size_t(b)];
        // Position totals take in coding domains only; in the others cells 0 to 3 hold all sites
        // and would be mistaken for codon position 1.
        if (coding)
            for (size_t k = 0; k < 12; ++k)
                overallPos[k] += avg[k];
        output.Step(qint64(used.size()));
    }
    if (domains.Order.size() > 1) {
        // The section over all domains is a part of the text only.
        const bool anyCoding = I.AnyCodingSite();
        R.Lines << NucHeaderText(NW, anyCoding);
        QString line = PadRight(QStringLiteral("All"), NW) + QStringLiteral("  ");
        // NucGroupText always writes cells too. This throwaway writer takes them, so that they
        // don't land in the report's own sheet.
        TExcelWrite textOnly(nullptr, QStringLiteral("All"));
        NucGroupText(line, textOnly, overallAll.data(), T);
        if (anyCoding)
            for (int pos = 0; pos < 3; ++pos)
                NucGroupText(line, textOnly, overallPos.data() + pos * 4, T);
        R.Lines << line;
    }
    R.Lines << QString() << QString();
}

// ---- Amino-acid composition ------------------------------------------------

namespace {

// Entry k here and entry k of AminoNames denote the same amino acid. Headings run through the
// names and values through the letters, so reordering one alone would put values under wrong
// headings.
const char *const AminoLetters = "ACDEFGHIKLMNPQRSTVWY";
const char *const AminoNames[20] = {"Ala", "Cys", "Asp", "Glu", "Phe", "Gly", "His",
                                    "Ile", "Lys", "Leu", "Met", "Asn", "Pro", "Gln",
                                    "Arg", "Ser", "Thr", "Val", "Trp", "Tyr"};

using TAminoCounts = std::array<double, 26>;

// Counts are indexed by letter, 'A' being 0, and only the 20 cells of AminoLetters are read. As in
// the nucleotide rows, the caller has already added the name cell, and a row without residues
// shows zeros.
void AminoRow(QString AText, TExcelWrite &W, const TAminoCounts &C, int AT, QStringList &ALines)
{
    double total = 0;
    for (int k = 0; k < 20; ++k)
        total += C[size_t(AminoLetters[k] - 'A')];
    for (int k = 0; k < 20; ++k) {
        const double p = total > 0 ? C[size_t(AminoLetters[k] - 'A')] / total * 100.0 : 0.0;
        AText += FormatFixed(p, 2, 5) + QLatin1Char(' ');
        W.Add(p);
    }
    AText += TotalText(total, AT) + QLatin1Char(' ');
    AddTotalCell(W, total);
    ALines << AText;
    W.WriteLine(0, 'A');
}

// Each name is padded to 5 characters plus a blank, the same width that AminoRow gives a value,
// which keeps text columns aligned.
void AminoHeader(TStatsReport &R, int ANW, int AT, bool AWithTotal)
{
    QString h = SpacesString(ANW) + QStringLiteral("  ");
    for (const char *n : AminoNames) {
        h += PadRight(QString::fromLatin1(n), 5) + QLatin1Char(' ');
        R.Writer->Add(QString::fromLatin1(n));
    }
    if (AWithTotal) {
        h += PadRight(QStringLiteral("Total"), AT);
        R.Writer->Add(QStringLiteral("Total"));
    }
    R.Lines << h;
    R.Writer->WriteLine(0, 'B');
}

} // namespace

void BuildAminoAcidCompositionReport(const TStatsInput &I, TStatsReport &R)
{
    StartWriter(I, R, QStringLiteral("Amino Acid Composition"));
    TExcelWrite &W = *R.Writer;
    const std::vector<int> used = UsedTaxa(I);
    const int nSites = I.NoOfSites();
    TDomainList domains;
    std::vector<std::vector<TAminoCounts>> counts;
    const QByteArray valid(AminoLetters);
    TReportProgress counting(I.Wait, qint64(nSites) * qint64(used.size()));
    for (int s = 0; s < nSites; ++s) {
        // A skipped site counts as processed for all taxa.
        counting.Step(qint64(used.size()));
        // Unlike the nucleotide report, this one needs no codon position: each site stands for one
        // residue, also in coding domains.
        if (SiteSkipped(I, s))
            continue;
        const size_t slot = domains.SlotOf(I.SiteDomain[size_t(s)]);
        if (slot >= counts.size())
            counts.emplace_back(used.size(), TAminoCounts{});
        for (size_t u = 0; u < used.size(); ++u) {
            // Lower-case residues count like upper-case ones. The cast through uchar keeps bytes
            // above 127 from turning into huge code points by sign extension.
            const char c = char(QChar::toUpper(uint(uchar(I.Sequences[size_t(used[u])].at(s)))));
            // This check also protects the index: gaps and symbols would fall outside the 26
            // cells, and letters such as X would be counted in cells that no row reads.
            if (valid.contains(c))
                counts[slot][u][size_t(c - 'A')] += 1.0;
        }
    }

    TReportProgress output(I.Wait, qint64(domains.Order.size()) * qint64(used.size()),
                           PreparingResultsText);
    CompositionHeader(I, R, QStringLiteral("Amino acid Frequencies"));
    W.WriteFirstColumnCell(QStringLiteral("Amino acid Frequencies"), 1);
    W.WriteKeyValueRow(QStringLiteral("Sites Used:"), SitesUsedText(I), 1);
    W.WriteFirstColumnCell(QStringLiteral("All frequencies are given in percent."), 0);

    const int NW = NameWidth(I);
    const int T = std::max(DigitCount(nSites) + 1, 5);
    TAminoCounts overall{};
    for (size_t slot = 0; slot < domains.Order.size(); ++slot) {
        const int d = domains.Order[slot];
        R.Lines << DomainTitleText(I, d, QStringLiteral("Independent Sites"));
        if (d >= 0) {
            W.Add(QStringLiteral("Domain: ") + I.Domains[size_t(d)].Name);
            if (!I.Domains[size_t(d)].GeneName.isEmpty())
                W.Add(QStringLiteral(" (Gene: ") + I.Domains[size_t(d)].GeneName +
                      QLatin1Char(')'));
        } else {
            W.Add(QStringLiteral("Independent Sites"));
        }
        W.WriteLine(0, 'A');
        AminoHeader(R, NW, T, true);
        TAminoCounts avg{};
        for (size_t u = 0; u < used.size(); ++u) {
            W.Add(I.TaxaNames[used[u]]);
            AminoRow(PadRight(I.TaxaNames[used[u]], NW) + QStringLiteral("  "), W, counts[slot][u],
                     T, R.Lines);
            for (size_t k = 0; k < avg.size(); ++k)
                avg[k] += counts[slot][u][k];
        }
        // As in the nucleotide report, counts are averaged before percentages are formed, so
        // longer sequences weigh more.
        if (!used.empty())
            for (double &v : avg)
                v /= double(used.size());
        if (used.size() > 1) {
            W.Add(QStringLiteral("Avg."));
            AminoRow(PadRight(QStringLiteral("Avg"), NW) + QStringLiteral("  "), W, avg, T,
                     R.Lines);
        }
        for (size_t k = 0; k < overall.size(); ++k)
            overall[k] += avg[k];
        output.Step(qint64(used.size()));
    }
    // The section over all domains goes to the text and the sheet here, while the nucleotide
    // report keeps it to the text. With a single domain it would only repeat the average.
    if (domains.Order.size() > 1) {
        AminoHeader(R, NW, T, false);
        W.Add(QStringLiteral("All"));
        AminoRow(PadRight(QStringLiteral("All"), NW) + QStringLiteral("  "), W, overall, T,
                 R.Lines);
    }
    R.Lines << QString() << QString();
}

// ---- Codon usage -------------------------------------------------------------

std::array<double, 64> RelativeSynonymousCodonUsage(const std::array<double, 64> &AValues,
                                                    const QString &ACodeTable)
{
    std::array<double, 64> rscu{};
    std::array<bool, 64> done{};
    for (int i = 0; i < 64; ++i) {
        if (done[size_t(i)])
            continue;
        // Codons beyond the end of a short table are treated as '*', so a table with fewer than 64
        // letters cannot cause a read past its end. CodonTable applies the same rule to the letter
        // it prints.
        const QChar letter = i < ACodeTable.size() ? ACodeTable.at(i) : QChar(u'*');
        std::vector<int> group;
        double sum = 0;
        // Starting at i is enough: an earlier codon with this letter would already have collected
        // the group and marked i as done.
        for (int j = i; j < 64; ++j)
            if ((j < ACodeTable.size() ? ACodeTable.at(j) : QChar(u'*')) == letter) {
                group.push_back(j);
                sum += AValues[size_t(j)];
                done[size_t(j)] = true;
            }
        // A group that doesn't occur gets 0.0 for its codons rather than a division by zero.
        for (int j : group)
            rscu[size_t(j)] = sum > 0 ? AValues[size_t(j)] / sum * double(group.size()) : 0.0;
    }
    return rscu;
}

namespace {

// Writes one 4 by 4 by 4 table to text and sheet. The first base selects a block of four lines,
// the third base the line within it and the second base the column, so the first line holds codons
// 0, 4, 8 and 12. V must be indexed as first * 16 + second * 4 + third.
void CodonTable(const std::array<double, 64> &V, const QString &ACodeTable, int ACW,
                TStatsReport &R)
{
    TExcelWrite &W = *R.Writer;
    double total = 0;
    for (double v : V)
        total += v;
    const std::array<double, 64> rscu = RelativeSynonymousCodonUsage(V, ACodeTable);
    // Three headings for each of the four codon columns, matching the name, value and ratio cells
    // added below.
    for (int k = 0; k < 4; ++k) {
        W.Add(QStringLiteral("Codon"));
        W.Add(QStringLiteral("Count"));
        W.Add(QStringLiteral("RSCU"));
    }
    W.WriteLine(0, 'A');
    for (int b1 = 0; b1 < 4; ++b1) {
        for (int b3 = 0; b3 < 4; ++b3) {
            QString line;
            for (int b2 = 0; b2 < 4; ++b2) {
                const int codon = b1 * 16 + b2 * 4 + b3;
                const QString name =
                    TCodons::CodonToString(std::uint8_t(codon)) + QLatin1Char('(') +
                    (codon < ACodeTable.size() ? ACodeTable.at(codon) : QChar(u'*')) +
                    QLatin1Char(')');
                const QString value = FormatFixed(V[size_t(codon)], 1, ACW + 2);
                const QString ratio = FormatFixed(rscu[size_t(codon)], 2, 4);
                line += name + value + QLatin1Char('(') + ratio + QStringLiteral(")") +
                        QStringLiteral(" | ");
                W.Add(name);
                // Cells are rounded to the decimals that the text shows, so both forms report the
                // same figures.
                W.Add(RoundToDecimals(V[size_t(codon)], 1));
                W.Add(RoundToDecimals(rscu[size_t(codon)], 2));
            }
            R.Lines << line;
            W.WriteLine(0, 'A');
        }
        R.Lines << QString();
    }
    const std::int64_t rounded = RoundHalfToEven(total);
    R.Lines << QStringLiteral("Average# codons=") + IntToStrWidth(rounded, 6) + QLatin1Char(' ');
    W.Add(QStringLiteral("Average# codons=") + QString::number(rounded));
    W.WriteLine(0, 'A', QString(), true);
    W.IncRow(0);
}

void MergedTextRow(TExcelWrite &W, const QString &AText)
{
    W.Add(AText);
    W.WriteLine(0, 'A', QString(), true);
}

} // namespace

void BuildCodonUsageReport(const TStatsInput &I, TStatsReport &R)
{
    const std::vector<int> used = UsedTaxa(I);
    // Checked before R is touched, and needed because the counts are later divided by the number
    // of sequences.
    if (used.empty())
        throw EVexaError(QStringLiteral("You need to select at least one sequence."),
                         ErrorCodeNone);
    TDomainList domains;
    std::vector<std::array<double, 64>> counts;
    TReportProgress counting(I.Wait, qint64(I.Codons.size()) * qint64(used.size()));
    for (const std::array<int, 3> &codon : I.Codons) {
        counting.Step(qint64(used.size()));
        // The domain of the codon's first site decides for the whole codon, even if its other
        // sites lie elsewhere.
        const int d = I.SiteDomain[size_t(codon[0])];
        if (d >= 0 && !I.Domains[size_t(d)].IsUsed)
            continue;
        // One highlighted site is enough to count the whole codon; it is skipped only when none of
        // its three sites is highlighted.
        if (I.HighlightedOnly && !I.SiteHighlighted[size_t(codon[0])] &&
            !I.SiteHighlighted[size_t(codon[1])] && !I.SiteHighlighted[size_t(codon[2])])
            continue;
        const size_t slot = domains.SlotOf(d);
        // emplace_back without arguments value-initializes the array, so all 64 counts start at
        // zero.
        if (slot >= counts.size())
            counts.emplace_back();
        for (int t : used) {
            const QByteArray &seq = I.Sequences[size_t(t)];
            const QString bases = QString(QChar::fromLatin1(seq.at(codon[0]))) +
                                  QChar::fromLatin1(seq.at(codon[1])) +
                                  QChar::fromLatin1(seq.at(codon[2]));
            const std::uint8_t c = TCodons::StringToCodon(bases);
            // A triplet that doesn't form a valid codon must be dropped here, as its code is
            // otherwise used directly as an index into 64 counts.
            if (!TCodons::IsInvalidCodon(c))
                counts[slot][c] += 1.0;
        }
    }

    // The unit of work is a domain, not a taxon, so the percentage moves in this phase only from
    // 100 domains on.
    TReportProgress output(I.Wait, qint64(domains.Order.size()), PreparingResultsText);
    StartWriter(I, R, QStringLiteral("Codon Usage"));
    TExcelWrite &W = *R.Writer;
    const int n = int(used.size());
    R.Lines << QString() << QStringLiteral("Codon Usage")
            << QStringLiteral("Code Table: ") + I.CodeTableName
            << QStringLiteral("Codons Used: All selected")
            << QStringLiteral("No. of sequences used: ") + QString::number(n)
            << QStringLiteral("Sequences used");
    for (int t : used)
        R.Lines << QStringLiteral("  ") + I.TaxaNames[t];
    if (n > 1)
        R.Lines << QStringLiteral("All frequencies are averages over all taxa.");
    R.Lines << QStringLiteral("Relative synonymous codon usage is given in parentheses")
            << QStringLiteral("following the codon frequency");

    W.WriteFirstColumnCell(QStringLiteral("Codon Usage"), 1);
    W.WriteFirstColumnCell(QStringLiteral("Codon Table"), 1);
    W.WriteKeyValueRow(QStringLiteral("Codons Used"), QStringLiteral("All Selected"), 1);
    W.WriteKeyValueRow(QStringLiteral("No. of sequences used"), n, 1);
    W.WriteFirstColumnCell(QStringLiteral("Sequences used"), 1);
    for (int t : used)
        W.WriteFirstColumnCell(I.TaxaNames[t], 1);
    if (n > 1)
        MergedTextRow(W, QStringLiteral("All frequencies are averages over all taxa."));
    MergedTextRow(W, QStringLiteral("Relative synonymous codon usage is given in parentheses "
                                    "following the codon frequency"));
    W.IncRow(0);

    // Sized by the number of codons, the upper limit for any count of one codon. CodonTable adds
    // two characters for the decimal.
    const int CW = DigitCount(int(I.Codons.size())) + 1;
    std::array<double, 64> overall{};
    for (size_t slot = 0; slot < domains.Order.size(); ++slot) {
        const int d = domains.Order[slot];
        const QString title =
            DomainTitleText(I, d, QStringLiteral("Sites with no domain definition"));
        R.Lines << QString() << title;
        MergedTextRow(W, title);
        // Average count per sequence. The averages add up across domains in overall, which works
        // because n is the same for each domain.
        std::array<double, 64> values{};
        for (size_t k = 0; k < 64; ++k) {
            values[k] = counts[slot][k] / double(n);
            overall[k] += values[k];
        }
        CodonTable(values, I.CodeTable, CW, R);
        output.Step(1);
    }
    // With one domain the overall table would equal the one just written.
    if (domains.Order.size() > 1) {
        R.Lines << QString() << QStringLiteral("Codon Usage over all Domains");
        W.IncRow(0);
        MergedTextRow(W, QStringLiteral("Codon Usage over all domains"));
        CodonTable(overall, I.CodeTable, CW, R);
    }
    R.Lines << QString() << QString();
    W.WriteFirstColumnCell(QString(), 0);
}

// ---- Delivery -------------------------------------------------------------

void DeliverStatisticsReport(TStatsReport &R, TOutputFileKind AForm, QStringList &AResult,
                             const QString &AFileName)
{
    switch (AForm) {
    case ofkCsv: {
        QString text;
        R.Writer->GetCsvText(text);
        AResult = R.Writer->SaveToCsvList();
        R.Writer->SaveFile(AFileName, ofkCsv, true);
        break;
    }
    case ofkXlsx:
    case ofkXls:
    case ofkOds:
        R.Writer->SaveFile(AFileName, AForm, true);
        break;
    default:
        AResult = R.Lines;
        // For text the file is optional: an empty name means the lines are returned in AResult
        // only.
        if (!AFileName.isEmpty())
            WriteTextFileLines(AFileName, R.Lines);
        break;
    }
}

// ---- Nucleotide pair frequencies --------------------------------------------

namespace {

using TPairAverages = std::array<double, 16>; // first base x 4 + second base, T C A G

// Appends the values of one row, in the column order that BuildNucPairFrequencyReport writes in
// its heading: ii, si, sv, R, the pairs and the total. The caller adds the cells before and after
// them and ends the row.
void PairValues(const TPairAverages &A, bool ADirectional, int AW, QString &AText, TExcelWrite &W)
{
    auto a = [&A](int x, int y) { return A[size_t(x * 4 + y)]; };
    const double ii = a(0, 0) + a(1, 1) + a(2, 2) + a(3, 3);
    // With T, C, A, G as 0 to 3, transitions are T with C and A with G, in both orders. The
    // remaining 8 unequal cells are transversions, so ii, si and sv together cover all 16 cells
    // exactly once.
    const double si = a(0, 1) + a(1, 0) + a(2, 3) + a(3, 2);
    const double sv = a(0, 2) + a(2, 0) + a(0, 3) + a(3, 0) + a(1, 2) + a(2, 1) + a(1, 3) + a(3, 1);
    const double total = ii + si + sv;
    const QString pad = SpacesString(AW - 2);
    for (double v : {ii, si, sv}) {
        AText += IntToStrWidth(RoundHalfToEven(v), AW);
        W.Add(qlonglong(RoundHalfToEven(v)));
    }
    // The ratio uses the unrounded averages, so it can differ from the quotient of the printed si
    // and sv. Without transversions there is no ratio, and "nc" fills the column.
    if (sv > 0) {
        AText += FormatFixed(si / sv, 1, AW);
        W.Add(si / sv);
    } else {
        AText += PadRight(pad + QStringLiteral("nc"), AW);
        W.Add(QStringLiteral("nc"));
    }
    // Directional output shows all 16 ordered pairs. Otherwise y starts at x, which leaves 10
    // columns, and an unequal pair takes in its mirror: TC shows a(0, 1) + a(1, 0). Equal pairs
    // are not doubled. The heading loop has to use the same bounds.
    for (int x = 0; x < 4; ++x)
        for (int y = ADirectional ? 0 : x; y < 4; ++y) {
            const double v = (ADirectional || x == y) ? a(x, y) : a(x, y) + a(y, x);
            AText += IntToStrWidth(RoundHalfToEven(v), AW);
            W.Add(qlonglong(RoundHalfToEven(v)));
        }
    AText += QLatin1Char(' ') + FormatFixed(total, 1, AW + 1);
    W.Add(total);
}

} // namespace

void BuildNucPairFrequencyReport(const TStatsInput &I, bool ADirectional, TStatsReport &R)
{
    StartWriter(I, R, QStringLiteral("Nuc Pair Frequencies"));
    TExcelWrite &W = *R.Writer;
    const std::vector<int> used = UsedTaxa(I);
    const int n = int(used.size());
    // Below two sequences there is no pair to compare, and the divisor computed later would be 0.
    if (n < 2)
        RaiseErrorMessage(ErrorCodeUnexpected,
                          QStringLiteral("You need to select at least two sequences."), true);

    const int nSites = I.NoOfSites();
    TDomainList domains;
    // Three blocks of 16 cells per domain, one for each codon position; other domains use the
    // first block only.
    std::vector<std::array<double, 48>> counts;
    TReportProgress counting(I.Wait, qint64(nSites) * qint64(n));
    for (int s = 0; s < nSites; ++s) {
        int d = -1;
        int pos = 0;
        if (!CountedNucleotideSite(I, s, d, pos))
            continue;
        // One step for each taxon from the second one on at each site taken.
        counting.Step(qint64(n - 1));
        const bool coding = pos > 0;
        const size_t slot = domains.SlotOf(d);
        if (slot >= counts.size())
            counts.emplace_back();
        // Codon positions 1, 2 and 3 start at cells 0, 16 and 32.
        const size_t part = coding ? size_t(pos - 1) * 16 : 0;
        // Visits each pair of taxa once, with the later taxon giving the first base and the
        // earlier one the second. If the first taxon has T and the second C, the count goes to
        // cell 1 * 4 + 0, shown as CT in directional output. Swapping the loops would transpose
        // that table. The work per site grows with the square of the number of taxa.
        for (int i = 1; i < n; ++i) {
            const int bi = BaseIndex(I.Sequences[size_t(used[size_t(i)])].at(s));
            // A gap in the later taxon rules out all its pairs at this site, so the inner loop is
            // skipped altogether.
            if (bi < 0)
                continue;
            for (int j = 0; j < i; ++j) {
                const int bj = BaseIndex(I.Sequences[size_t(used[size_t(j)])].at(s));
                if (bj >= 0)
                    counts[slot][part + size_t(bi * 4 + bj)] += 1.0;
            }
        }
    }

    TReportProgress output(I.Wait, qint64(domains.Order.size()), PreparingResultsText);
    const QString fileName = QFileInfo(I.DataFileName).fileName();
    R.Lines << QString() << QStringLiteral("Data Filename: ") + fileName
            << QStringLiteral("Data Title: ") + I.DataTitle
            << QStringLiteral("Nucleotide Pair Frequencies")
            << QStringLiteral("Sites Used: ") + SitesUsedText(I)
            << QStringLiteral("No. of sequences used: ") + QString::number(n)
            << QStringLiteral("Sequences used");
    for (int t : used)
        R.Lines << QStringLiteral("  ") + I.TaxaNames[t];
    const QStringList notes = {
        QStringLiteral("All frequencies are averages (rounded) over all taxa."),
        QStringLiteral("ii = Identical Pairs"), QStringLiteral("si = Transitional Pairs"),
        QStringLiteral("sv = Transversional Pairs"), QStringLiteral("R  = si/sv")};
    R.Lines << notes;

    W.WriteKeyValueRow(QStringLiteral("Data Filename:"), fileName, 1);
    W.WriteKeyValueRow(QStringLiteral("Data Title:"), I.DataTitle, 1);
    W.WriteFirstColumnCell(QStringLiteral("Nucleotide Pair Frequencies"), 1);
    if (I.HighlightedOnly)
        W.WriteKeyValueRow(QStringLiteral("Sites Used:"), I.HighlightSummary, 1);
    else
        W.WriteKeyValueRow(QStringLiteral("Sites Used"), QStringLiteral("All selected"), 1);
    W.WriteKeyValueRow(QStringLiteral("No. of sequences used:"), n, 1);
    W.WriteFirstColumnCell(QStringLiteral("Sequences used"), 1);
    for (int t : used)
        W.WriteFirstColumnCell(QStringLiteral("  ") + I.TaxaNames[t], 1);
    for (const QString &note : notes) {
        W.Add(note);
        W.WriteLine(0, 'A', QString(), true);
    }

    const int w = std::max(DigitCount(nSites) + 1, 5);
    const QString pad = SpacesString(w - 2);
    QString header = QStringLiteral("Domain   ");
    W.Add(QStringLiteral("Domain"));
    // Rows begin with two cells, the domain number and "Avg" or the codon position. This blank
    // stands over the second one and keeps the headings above their values.
    W.AddBlank();
    for (const char *h : {"ii", "si", "sv"}) {
        header += pad + QString::fromLatin1(h);
        W.Add(QString::fromLatin1(h));
    }
    header += pad + QStringLiteral("R ");
    W.Add(QStringLiteral("R"));
    for (int x = 0; x < 4; ++x)
        for (int y = ADirectional ? 0 : x; y < 4; ++y) {
            const QString name = QString(QLatin1Char(BaseOrder[x])) + QLatin1Char(BaseOrder[y]);
            header += pad + name;
            W.Add(name);
        }
    header += QStringLiteral(" Total  Domain Info");
    W.Add(QStringLiteral("Total"));
    W.Add(QStringLiteral("Domain Info"));
    R.Lines << header;
    W.WriteLine(0, 'A');

    // Number of taxon pairs, 6 for 4 taxa. Dividing by it gives the average number of sites per
    // pair. Comparisons dropped because of a gap still count in the divisor, so they lower the
    // row's total instead of being averaged out.
    const double pairs = double(n) * double(n - 1) / 2.0;
    for (size_t slot = 0; slot < domains.Order.size(); ++slot) {
        const int d = domains.Order[slot];
        const bool coding = d >= 0 && I.Domains[size_t(d)].IsCoding;
        QString title = QStringLiteral("Sites with no domain definition");
        if (d >= 0) {
            title = I.Domains[size_t(d)].Name;
            if (!I.Domains[size_t(d)].GeneName.isEmpty())
                title += QStringLiteral(" (") + I.Domains[size_t(d)].GeneName + QLatin1Char(')');
        }
        // Averages of one domain: APart 0 to 2 picks a single codon position, a negative value
        // adds up all three.
        auto averages = [&](int APart) {
            TPairAverages a{};
            for (size_t k = 0; k < 16; ++k) {
                const double c = APart < 0
                                     ? counts[slot][k] + counts[slot][16 + k] + counts[slot][32 + k]
                                     : counts[slot][size_t(APart) * 16 + k];
                a[k] = c / pairs;
            }
            return a;
        };
        QString line = IntToStrWidth(std::int64_t(slot + 1), 4) + QStringLiteral(". Avg");
        W.Add(QString::number(slot + 1));
        W.Add(QStringLiteral("Avg"));
        // Sites outside coding domains were all counted in part 0, so that part alone is the whole
        // domain there. A coding domain needs the sum of its parts.
        PairValues(averages(coding ? -1 : 0), ADirectional, w, line, W);
        R.Lines << line + QStringLiteral("  ") + title;
        W.Add(title);
        W.WriteLine(0, 'A');
        // The three position rows break down the row above; before rounding, their values add up
        // to it, apart from the ratio R.
        if (coding) {
            const char *names[3] = {"1st", "2nd", "3rd"};
            for (int p = 0; p < 3; ++p) {
                const QString pos = QString::fromLatin1(names[p]);
                QString text = QStringLiteral("    . ") + pos;
                W.AddBlank();
                W.Add(pos);
                PairValues(averages(p), ADirectional, w, text, W);
                R.Lines << text + QStringLiteral("  ") + pos + QStringLiteral(" Pos ") + title;
                W.Add(pos + QStringLiteral(" Pos ") + title);
                W.WriteLine(0, 'A');
            }
        }
        output.Step(1);
    }
    R.Lines << QString() << QString();
}
