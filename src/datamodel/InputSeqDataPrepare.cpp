/*
 * Selects the alignment sites an analysis may use and packs them into one row per taxon. The main
 * pass counts candidate sites to size the rows, then tests each column for missing data and stop
 * codons and packs the survivors from cell 0. The parsimony and maximum likelihood versions run
 * that pass and convert its rows, while codon selection has its own loop that keeps all three
 * bases of a codon. Sites are read through IAnalysisSiteSource, implemented here over the open
 * data set. Labels must be set on the source before sites are tested, and codons identified before
 * their sites are read.
 */
#include "datamodel/InputSeqDataPrepare.h"

#include "datamodel/Codons.h"
#include "datamodel/DomainInfo.h"
#include "datamodel/InputSeqData.h"
#include "datamodel/LongintList.h"
#include "datamodel/OtuInfo.h"
#include "datamodel/SiteAttributes.h"
#include "foundation/ErrorMessages.h"
#include "foundation/ResidueCodes.h"
#include "foundation/RuntimeProgress.h"

#include <cmath>
#include <cstring>

namespace {

using namespace AnalysisFlag;

bool Has(std::uint32_t AFlags, std::uint32_t ABit)
{
    return (AFlags & ABit) != 0;
}

// Changes only a to z and ignores the locale, so gaps and other symbols pass through as they are.
char UpperAscii(char C)
{
    return (C >= 'a' && C <= 'z') ? char(C - 'a' + 'A') : C;
}

char CellOf(QByteArrayView ASeq, int ASite)
{
    // A sequence shorter than the alignment reads as missing data.
    return ASite < ASeq.size() ? UpperAscii(ASeq[ASite]) : '?';
}

bool LabelAndDomainTest(const IAnalysisSiteSource &AData, std::uint32_t AFlags,
                        const QStringList *ALabels, int ASite)
{
    // SelectedLabels wins when both label flags are set. Only whether ALabels is null is passed
    // on; the names themselves must already have reached the source through SetUsedLabels.
    if (Has(AFlags, SelectedLabels))
        return AData.IsLabelledSiteIncluded(ASite, ALabels != nullptr);
    if (Has(AFlags, UnlabelledSites))
        return AData.IsUnlabelledSiteIncluded(ASite);
    return AData.IsSiteIncluded(ASite);
}

// Unchooses the labels when the preparation ends, also after an error.
class TLabelChoice
{
public:
    TLabelChoice(IAnalysisSiteSource &AData, const QStringList *ALabels) : FData(AData)
    {
        FData.SetUsedLabels(ALabels);
    }
    ~TLabelChoice() { FData.SetUsedLabels(nullptr); }
    // A copy would clear the labels at its own end while the first object still relied on them.
    TLabelChoice(const TLabelChoice &) = delete;
    TLabelChoice &operator=(const TLabelChoice &) = delete;

private:
    IAnalysisSiteSource &FData;
};

// Reports about a hundred times over ATotal steps.
class TPrepProgress
{
public:
    // The step is a rounded hundredth of ATotal but at least 1, so the modulo in At never divides
    // by zero. For 250 steps it is 3.
    TPrepProgress(TRuntimeProgress *AProgress, int ATotal)
        : FProgress(AProgress), FTotal(ATotal), FStep(std::max(1, int(std::lround(ATotal / 100.0))))
    {
    }
    void At(int AIndex)
    {
        if (!FProgress || AIndex % FStep != 0)
            return;
        // Dividing by FTotal - 1 makes the last index 100 percent: of 250 steps, index 249 gives
        // 249 / 249. A single step would divide by zero and is reported as 100 directly.
        const int percent =
            FTotal > 1 ? int(std::lround(double(AIndex) / (FTotal - 1) * 100.0)) : 100;
        FProgress->UpdatePercentProgress(percent);
        FProgress->ProcessMessages();
    }

private:
    TRuntimeProgress *FProgress;
    int FTotal;
    int FStep;
};

struct TRecoding
{
    // While this is false, Map returns characters untouched and Table is not read.
    bool Active = false;
    TResidueGroupTable Table{};
    char Map(char C) const
    {
        return Active ? char(MapResidueByGroup(QChar(C), Table).toLatin1()) : C;
    }
};

TRecoding MakeRecoding(const TSitePrepRequest &ARequest)
{
    TRecoding r;
    if (Has(ARequest.Flags, Recoded) && !ARequest.RecodeScheme.isEmpty()) {
        BuildResidueGroupTable(ARequest.RecodeScheme, r.Table,
                               Has(ARequest.Flags, AminoAcid) ? u'X' : u'N');
        r.Active = true;
    }
    return r;
}

void ResizeRows(TPreparedSites &AResult, int ATaxa, int ACells, int ACellWidth)
{
    // The rows first share one zeroed buffer through QByteArray's implicit sharing, and the first
    // non-const access to a row gives it its own copy. One extra cell leaves a zero after the
    // last: 5 cells of width 4 take 24 bytes.
    AResult.Rows.assign(std::size_t(ATaxa), QByteArray(qsizetype(ACells + 1) * ACellWidth, '\0'));
}

} // namespace

// Gives the number of taxa that may lack data at a site; callers drop a column only when its count
// is greater than this.
int GetMaxMissingTaxa(std::uint32_t AFlags, int ANoOfTaxa, int ACoverage)
{
    if (Has(AFlags, CompleteDeletion))
        return 0;
    if (Has(AFlags, PartialDeletion)) {
        // Whole-number ceiling: a single-precision product can land just
        // above a whole number and ask for one taxon too many.
        const long long product = (long long)ANoOfTaxa * std::max(0, ACoverage);
        // Adding 99 before the division rounds up: 7 taxa at 50 percent give 350, then 449 / 100 =
        // 4 required, so 3 may be missing.
        long long required = (product + 99) / 100;
        // A coverage of 0 still asks for one taxon with data, and a coverage above 100 is held to
        // the number of taxa.
        required = std::clamp<long long>(required, 1, std::max(1, ANoOfTaxa));
        return ANoOfTaxa - int(required);
    }
    // With no deletion flag the limit is the whole taxon count, which no column can exceed, so
    // missing data alone drops nothing.
    return ANoOfTaxa;
}

// Codon positions matter only for coding nucleotide data; other data is decided by the label and
// domain test alone. That test looks at ASite1 only, so the first base speaks for a codon's
// labels.
bool IsAnalysisSite(const IAnalysisSiteSource &AData, std::uint32_t AFlags,
                    const QStringList *ALabels, int ASite1, int ASite2, int ASite3)
{
    if (!LabelAndDomainTest(AData, AFlags, ALabels, ASite1))
        return false;
    if (!(AData.IsNuc() && AData.IsCoding()))
        return true;
    // Nucleotide is looked at before CodonBased, so with both flags set the position flags decide
    // and ASite2 and ASite3 are ignored.
    if (Has(AFlags, Nucleotide)) {
        switch (AData.CodonPosition(ASite1)) {
        case TSiteCodonPosition::First:
            return Has(AFlags, FirstPos);
        case TSiteCodonPosition::Second:
            return Has(AFlags, SecondPos);
        case TSiteCodonPosition::Third:
            return Has(AFlags, ThirdPos);
        case TSiteCodonPosition::NonCoding:
            return Has(AFlags, NonCoding);
        }
        return false;
    }
    // A codon counts only as a whole, so one base outside the included sites rules out all three.
    if (Has(AFlags, CodonBased))
        return AData.IsSiteIncluded(ASite1) && AData.IsSiteIncluded(ASite2) &&
               AData.IsSiteIncluded(ASite3);
    return true;
}

// Counts candidates before any missing data or stop codon test, one per codon in codon mode and
// one per site otherwise. The main pass sizes its rows from this, so both must apply the same
// IsAnalysisSite test or writes could run past the row end.
int CountAnalysisSites(IAnalysisSiteSource &AData, std::uint32_t AFlags, const QStringList *ALabels)
{
    int count = 0;
    if (AData.IsNuc() && AData.IsCoding() && Has(AFlags, CodonBased)) {
        const int codons = AData.CodonCount();
        for (int j = 0; j < codons; ++j) {
            int s1, s2, s3;
            AData.CodonSites(j, s1, s2, s3);
            if (IsAnalysisSite(AData, AFlags, ALabels, s1, s2, s3))
                ++count;
        }
        return count;
    }
    const int sites = AData.SiteCount();
    for (int s = 0; s < sites; ++s)
        if (IsAnalysisSite(AData, AFlags, ALabels, s))
            ++count;
    return count;
}

TPreparedSites PrepareDataForDistAnalysis(IAnalysisSiteSource &AData,
                                          const std::vector<QByteArrayView> &ATaxa,
                                          const TSitePrepRequest &ARequest)
{
    TPreparedSites result;
    const std::uint32_t flags = ARequest.Flags;
    const bool codonBased = Has(flags, CodonBased) && AData.IsNuc() && AData.IsCoding();
    if (codonBased)
        AData.CodonCount(); // identifies codons when out of date
    const int n = int(ATaxa.size());
    // Has to precede the count below, whose label tests depend on the chosen labels. The
    // destructor clears the choice on every way out, the early return included.
    TLabelChoice labels(AData, ARequest.Labels);
    const int upper = CountAnalysisSites(AData, flags, ARequest.Labels);
    // With no candidates the result goes back without rows, and NoOfSites and NoOfSeqs keep their
    // initial values.
    if (upper == 0)
        return result;
    const int maxMissing = GetMaxMissingTaxa(flags, n, ARequest.Coverage);
    ResizeRows(result, n, upper, 1);
    const TRecoding recoding = MakeRecoding(ARequest);
    const bool stateCodes = Has(flags, Distance);
    QByteArray column(n, '\0');
    std::vector<std::uint8_t> codes(std::size_t(n), 0);
    int i = 0;

    // Writes the current column into one cell of each row, as numeric state codes when Distance is
    // set and as letters otherwise.
    auto storeAmino = [&](int AIndex) {
        for (int t = 0; t < n; ++t)
            result.Rows[t][AIndex] =
                stateCodes ? char(AminoAcidCharToCode(QChar(column[t]))) : column[t];
    };

    if (codonBased) {
        TCodons codons;
        codons.SetCodeTable(AData.CodeTable());
        const int count = AData.CodonCount();
        TPrepProgress progress(ARequest.Progress, count);
        for (int j = 0; j < count; ++j) {
            int s1, s2, s3;
            AData.CodonSites(j, s1, s2, s3);
            if (!IsAnalysisSite(AData, flags, ARequest.Labels, s1, s2, s3))
                continue;
            progress.At(j);
            for (int t = 0; t < n; ++t) {
                const char bases[3] = {CellOf(ATaxa[t], s1), CellOf(ATaxa[t], s2),
                                       CellOf(ATaxa[t], s3)};
                const QString text = QString::fromLatin1(bases, 3);
                codes[t] = TCodons::StringToCodon(text);
                if (Has(flags, AminoAcid)) {
                    // A triplet that is no valid codon becomes X before recoding. Recoding in turn
                    // comes before the missing data count, so the count sees the recoded letters.
                    const char aa = TCodons::IsInvalidCodon(codes[t])
                                        ? 'X'
                                        : char(codons.GetAminoAcid(codes[t]).toLatin1());
                    column[t] = recoding.Map(aa);
                }
            }
            if (Has(flags, AminoAcid)) {
                // Leaving the loop body before i advances keeps cell i free for the next accepted
                // codon, so the rows have no holes.
                if (CountNonAminoAcidChars(column.constData(), n) > maxMissing ||
                    HasStopChar(column.constData(), n))
                    continue;
                storeAmino(i);
            } else {
                if (CountNonCodonEntries(codes.data(), n) > maxMissing ||
                    HasStopCodon(codes.data(), n, AData.CodeTable()))
                    continue;
                // Without AminoAcid the cell holds the codon code itself, one byte for three
                // bases.
                for (int t = 0; t < n; ++t)
                    result.Rows[t][i] = char(codes[t]);
            }
            ++i;
            // Site numbers are 1-based and come three to a codon, although the rows gain one cell:
            // sites 0, 1 and 2 are listed as 1, 2 and 3 while NoOfSites grows by 1.
            result.IncludedSites.insert(result.IncludedSites.end(), {s1 + 1, s2 + 1, s3 + 1});
        }
    } else {
        const int total = AData.SiteCount();
        TPrepProgress progress(ARequest.Progress, total);
        for (int s = 0; s < total; ++s) {
            if (!IsAnalysisSite(AData, flags, ARequest.Labels, s))
                continue;
            progress.At(s);
            // The column buffer is refilled for each site and recoded first, so the tests and the
            // stored cells work on the same characters.
            for (int t = 0; t < n; ++t)
                column[t] = recoding.Map(CellOf(ATaxa[t], s));
            if (Has(flags, Nucleotide)) {
                if (CountNonNucleotideChars(column.constData(), n) > maxMissing)
                    continue;
                for (int t = 0; t < n; ++t)
                    result.Rows[t][i] =
                        stateCodes ? char(NucleotideCharToCode(QChar(column[t]))) : column[t];
            } else if (Has(flags, AminoAcid)) {
                if (CountNonAminoAcidChars(column.constData(), n) > maxMissing ||
                    HasStopChar(column.constData(), n))
                    continue;
                storeAmino(i);
            } else {
                // With neither data type flag set, the column is copied with no missing data or
                // stop test.
                for (int t = 0; t < n; ++t)
                    result.Rows[t][i] = column[t];
            }
            ++i;
            result.IncludedSites.push_back(s + 1);
        }
    }
    // The rows keep the length of the upper bound. Only the first NoOfSites cells are filled; the
    // rest stay zero, so readers must go by this count and not by the row size.
    result.NoOfSites = i;
    result.NoOfSeqs = n;
    return result;
}

TPreparedParsimSites PrepareDataForParsimAnalysis(IAnalysisSiteSource &AData,
                                                  const std::vector<QByteArrayView> &ATaxa,
                                                  const TSitePrepRequest &ARequest)
{
    // Site selection is left entirely to the distance pass, so site numbers and order are the same
    // in both results.
    const TPreparedSites plain = PrepareDataForDistAnalysis(AData, ATaxa, ARequest);
    TPreparedParsimSites result;
    result.NoOfSeqs = plain.NoOfSeqs;
    result.NoOfSites = plain.NoOfSites;
    result.IncludedSites = plain.IncludedSites;
    const std::uint32_t flags = ARequest.Flags;
    const bool amino = Has(flags, AminoAcid);
    const bool bitSets = Has(flags, Parsimony);
    // Amino acid bit sets are stored as 32-bit values and take four bytes a cell; nucleotide bit
    // sets and plain letters fit in one.
    result.CellWidth = (amino && bitSets) ? 4 : 1;
    const int n = plain.NoOfSeqs;
    ResizeRows(result, n, plain.NoOfSites, result.CellWidth);
    QByteArray column(n, '\0');
    for (int i = 0; i < plain.NoOfSites; ++i) {
        for (int t = 0; t < n; ++t)
            column[t] = UpperAscii(plain.Rows[t][i]);
        int minChanges = 0;
        const bool informative =
            amino ? IsParsimonyInformativeAmino(column.constData(), n, minChanges)
                  : IsParsimonyInformativeNuc(column.constData(), n, minChanges);
        // Uninformative sites stay in the rows. Their minimum number of changes is summed in
        // ConstContribute, apart from the count of informative sites.
        if (informative)
            ++result.NoOfInfoSites;
        else
            result.ConstContribute += minChanges;
        for (int t = 0; t < n; ++t) {
            if (!bitSets) {
                result.Rows[t][i] = column[t];
            } else if (amino) {
                const std::int32_t cell = AminoAcidCharToBitCode(QChar(column[t]));
                // Copying bytes avoids an aligned 32-bit write into a char buffer. The value is in
                // the machine's byte order, and site 3 starts at byte 12.
                std::memcpy(result.Rows[t].data() + qsizetype(i) * 4, &cell, 4);
            } else {
                result.Rows[t][i] = char(NucleotideCharToBitCode(QChar(column[t])));
            }
        }
    }
    return result;
}

QStringList PrepareDataForMLAnalysis(IAnalysisSiteSource &AData,
                                     const std::vector<QByteArrayView> &ATaxa,
                                     const TSitePrepRequest &ARequest, TMLDataCheck ACheck,
                                     std::vector<std::int32_t> *AIncludedSites)
{
    const TPreparedSites plain = PrepareDataForDistAnalysis(AData, ATaxa, ARequest);
    QStringList lines;
    lines.reserve(plain.NoOfSeqs);
    // The length is given explicitly because a row may be longer than the accepted sites, and its
    // zero padding would otherwise end up in the text.
    for (const QByteArray &row : plain.Rows)
        lines << QString::fromLatin1(row.constData(), plain.NoOfSites);
    QString message;
    // A failed check throws before AIncludedSites is written, so the caller's list is unchanged in
    // that case.
    if (ACheck && !ACheck(lines, message))
        throw EVexaError(message);
    if (AIncludedSites)
        *AIncludedSites = plain.IncludedSites;
    return lines;
}

TPreparedCodonSites PrepareDataForCodonSelection(IAnalysisSiteSource &AData,
                                                 const std::vector<QByteArrayView> &ATaxa,
                                                 const TSitePrepRequest &ARequest)
{
    TPreparedCodonSites result;
    const std::uint32_t flags = ARequest.Flags;
    // CodonCount goes first because the data set's source identifies its codons there, and
    // CodonSites reads the lists that result.
    const int codonCount = AData.CodonCount();
    TLabelChoice labels(AData, ARequest.Labels);
    std::vector<int> candidates;
    for (int j = 0; j < codonCount; ++j) {
        int s1, s2, s3;
        AData.CodonSites(j, s1, s2, s3);
        // Each of the three sites must pass the label and domain test here, whereas IsAnalysisSite
        // applies its label test to the first site only.
        if (LabelAndDomainTest(AData, flags, ARequest.Labels, s1) &&
            LabelAndDomainTest(AData, flags, ARequest.Labels, s2) &&
            LabelAndDomainTest(AData, flags, ARequest.Labels, s3))
            candidates.push_back(j);
    }
    // Each candidate codon may need three cells, one per base; this is again an upper limit, as
    // later tests can drop codons.
    const int cells = 3 * int(candidates.size());
    if (cells == 0)
        return result;
    const int n = int(ATaxa.size());
    const int maxMissing = GetMaxMissingTaxa(flags, n, ARequest.Coverage);
    ResizeRows(result, n, cells, 1);
    const QString codeTable = AData.CodeTable();
    const char gap = AData.GapSymbol();
    QByteArray column(n, '\0');
    std::vector<std::uint8_t> codes(std::size_t(n), 0);
    TPrepProgress progress(ARequest.Progress, int(candidates.size()));
    int i = 0;
    for (std::size_t c = 0; c < candidates.size(); ++c) {
        progress.At(int(c));
        int sites[3];
        AData.CodonSites(candidates[c], sites[0], sites[1], sites[2]);
        bool keep = true;
        // Missing data is counted per position, not per codon. With a limit of 1, a different
        // taxon may be missing at each position and the codon still stays; the first position over
        // the limit ends the loop.
        for (int pos = 0; pos < 3 && keep; ++pos) {
            for (int t = 0; t < n; ++t)
                column[t] = CellOf(ATaxa[t], sites[pos]);
            keep = CountNonNucleotideChars(column.constData(), n) <= maxMissing;
        }
        if (!keep)
            continue;
        // Stays true only if every taxon has gaps at all three positions. Such a codon can pass
        // the count above when no deletion flag is set, since the limit is then the number of
        // taxa.
        bool allGaps = true;
        for (int t = 0; t < n; ++t) {
            const char bases[3] = {CellOf(ATaxa[t], sites[0]), CellOf(ATaxa[t], sites[1]),
                                   CellOf(ATaxa[t], sites[2])};
            codes[t] = TCodons::StringToCodon(QString::fromLatin1(bases, 3));
            allGaps = allGaps && bases[0] == gap && bases[1] == gap && bases[2] == gap;
        }
        if (allGaps || HasStopCodon(codes.data(), n, codeTable))
            continue;
        // SiteNumbers gets one entry per kept codon, the 1-based number of its first base, while
        // IncludedSites gets all three.
        result.SiteNumbers.push_back(sites[0] + 1);
        for (int pos = 0; pos < 3; ++pos) {
            for (int t = 0; t < n; ++t)
                result.Rows[t][i + pos] = CellOf(ATaxa[t], sites[pos]);
            result.IncludedSites.push_back(sites[pos] + 1);
        }
        // Here i counts bases, so NoOfSites ends as three times the number of kept codons.
        i += 3;
    }
    result.NoOfSites = i;
    result.NoOfSeqs = n;
    return result;
}

// ---- the open data set as a site source -------------------------------------

TSeqDataSiteSource::TSeqDataSiteSource(TD_InputSeqData &AData) : FData(AData)
{
    // Position types are brought up to date once, at construction; CodonPosition then reads the
    // site attributes without another update.
    if (FData.IsNuc && FData.IsCoding)
        FData.UpdateSitePositionTypes();
}

bool TSeqDataSiteSource::IsNuc() const
{
    return FData.IsNuc;
}
bool TSeqDataSiteSource::IsCoding() const
{
    return FData.IsCoding;
}
int TSeqDataSiteSource::SiteCount() const
{
    return std::max(0, FData.IsNuc ? FData.NoOfNucSites : FData.NoOfSites);
}

int TSeqDataSiteSource::CodonCount()
{
    // Codons are identified on each call before they are counted, so a caller should call this
    // before using CodonSites.
    FData.IdentifyCodons();
    return FData.NoOfCodons();
}

void TSeqDataSiteSource::CodonSites(int ACodon, int &ASite1, int &ASite2, int &ASite3) const
{
    // The three lists run in parallel, and ACodon is used as the index in each without a range
    // check here.
    ASite1 = FData.FirstPosSites->Items(ACodon);
    ASite2 = FData.SecondPosSites->Items(ACodon);
    ASite3 = FData.ThirdPosSites->Items(ACodon);
}

TSiteCodonPosition TSeqDataSiteSource::CodonPosition(int ASite) const
{
    // The first matching attribute decides, and a site with none of the three counts as
    // non-coding.
    if (FData.HasSiteAttribute(ASite, saFirstPos))
        return TSiteCodonPosition::First;
    if (FData.HasSiteAttribute(ASite, saSecondPos))
        return TSiteCodonPosition::Second;
    if (FData.HasSiteAttribute(ASite, saThirdPos))
        return TSiteCodonPosition::Third;
    return TSiteCodonPosition::NonCoding;
}

bool TSeqDataSiteSource::IsSiteIncluded(int ASite) const
{
    // Without domain marks no site is included, in this test and the two label tests below, so a
    // preparation ends up empty.
    return FData.DomainMarks && FData.DomainMarks->IsSiteIncluded(ASite);
}

bool TSeqDataSiteSource::IsLabelledSiteIncluded(int ASite, bool ALabelsChosen) const
{
    return FData.DomainMarks && FData.DomainMarks->IsLabelledSiteIncluded(ASite, ALabelsChosen);
}

bool TSeqDataSiteSource::IsUnlabelledSiteIncluded(int ASite) const
{
    return FData.DomainMarks && FData.DomainMarks->IsUnlabelledSiteIncluded(ASite);
}

void TSeqDataSiteSource::SetUsedLabels(const QStringList *ALabels)
{
    if (FData.DomainMarks)
        FData.DomainMarks->SetUsedLabels(ALabels);
}

QString TSeqDataSiteSource::CodeTable() const
{
    return FData.GetCodeTable();
}
char TSeqDataSiteSource::GapSymbol() const
{
    return FData.GapSym;
}

// The views point into the taxa's own sequence memory without copying, so that memory must stay in
// place while they are used. Each sequence must hold at least the alignment length computed here.
std::vector<QByteArrayView> SequencesOf(const TD_InputSeqData &AData,
                                        const std::vector<TOtuInfo *> &AUsedOtus)
{
    const int length = std::max(0, AData.IsNuc ? AData.NoOfNucSites : AData.NoOfSites);
    std::vector<QByteArrayView> seqs;
    seqs.reserve(AUsedOtus.size());
    // A null taxon or one without data gets an empty view, which CellOf reads as '?' at every
    // site. Its place is kept, so row t still belongs to entry t.
    for (const TOtuInfo *otu : AUsedOtus)
        seqs.emplace_back(otu && otu->SeqData() ? QByteArrayView(otu->SeqData(), length)
                                                : QByteArrayView());
    return seqs;
}

TPreparedSites PrepareDataForDistAnalysis(TD_InputSeqData &AData,
                                          const std::vector<TOtuInfo *> &AUsedOtus,
                                          TSitePrepRequest ARequest)
{
    // Clears the data set's progress pointer when the function ends, by return or by exception,
    // even if the request brought its own progress object.
    struct TClearProgress
    {
        TD_InputSeqData &Data;
        ~TClearProgress() { Data.Progress = nullptr; }
    } clearProgress{AData};
    if (!ARequest.Progress)
        ARequest.Progress = AData.Progress;
    // Emptied before the work starts, so an exception leaves no site list from an earlier run
    // behind.
    AData.IncludedSites.clear();
    TSeqDataSiteSource source(AData);
    TPreparedSites result =
        PrepareDataForDistAnalysis(source, SequencesOf(AData, AUsedOtus), ARequest);
    AData.IncludedSites = result.IncludedSites;
    return result;
}
