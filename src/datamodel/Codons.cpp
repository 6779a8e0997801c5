/*
 * Translates codons packed into small integers through a 64-letter code table, and derives from it
 * the synonymous and nonsynonymous sites of a codon and the changes between two codons. TCodons
 * packs, unpacks and compares codons and classifies their positions; TCodonInfo builds on those
 * steps and keeps per-codon site counts and per-pair pathway counts. A code table has to be set
 * before amino acids, redundancy, sites or pair counts are asked for. The site table must also be
 * generated before its lookups, whereas pair counts are worked out on first use. Several const
 * queries therefore write to cached tables.
 */
#include "datamodel/Codons.h"

#include "foundation/ErrorMessages.h"
#include "foundation/ResidueCodes.h"

namespace {

// Callers rely on this not returning: GetAminoAcid, for one, indexes its table directly after the
// check.
[[noreturn]] void Raise(const QString &AMessage)
{
    RaiseErrorMessage(ErrorCodeUnexpected, AMessage, true);
}

// T/U 0, C 1, A 2, G 3; -1 for anything else.
int BaseCode(QChar C)
{
    switch (C.toUpper().unicode()) {
    case u'T':
    case u'U':
        return 0;
    case u'C':
        return 1;
    case u'A':
        return 2;
    case u'G':
        return 3;
    default:
        return -1;
    }
}

// A<->G and C<->T are transitions: the codes differ only in their low bit.
bool IsTransitionBases(int a, int b)
{
    // With T 0, C 1, A 2 and G 3, A^G is 2^3 = 1 and T^C is 0^1 = 1, while C^A is 1^2 = 3.
    // Renumbering the bases would break this test.
    return a != b && (a ^ b) == 1;
}

} // namespace

// ---- TCodons ----

TCodons::TCodons()
{
    // Every codon starts out as a stop until a code table is set.
    FLetters.fill('*');
    for (auto &row : FRedundancy)
        row.fill(0);
}

void TCodons::SetCodeTable(const QString &ACodeTable)
{
    if (ACodeTable.size() != 64)
        Raise(QStringLiteral("Invalid code table: ") + ACodeTable);
    for (int i = 0; i < 64; ++i) {
        const QChar c = ACodeTable.at(i);
        // Anything but an unambiguous amino acid letter becomes '*', the one mark for a stop that
        // the rest of the code tests. Upper-casing lets synonymous codons be found by comparing
        // characters.
        FLetters[i] = IsUnambiguousAminoAcid(c) ? c.toUpper().toLatin1() : '*';
    }
    FTableSet = true;
    // Both redundancy classifications depend on the letters, so clearing the flags forces the next
    // query to rebuild them.
    FRedundancyReady = false;
    FExtendedRedundancyReady = false;
}

QString TCodons::CodeTable() const
{
    return QString::fromLatin1(FLetters.data(), 64);
}

QChar TCodons::GetAminoAcid(std::uint8_t ACodon) const
{
    return GetAminoAcid(static_cast<int>(ACodon));
}

QChar TCodons::GetAminoAcid(int ACodon) const
{
    if (!FTableSet || ACodon < 0 || ACodon > CodonMask)
        Raise(QString());
    return QLatin1Char(FLetters[ACodon]);
}

// Reads the first three characters and ignores further ones. A missing or unrecognised base sets
// InvalidBaseBits instead of raising, and the remaining positions are still packed.
std::uint8_t TCodons::StringToCodon(QStringView ABases)
{
    std::uint8_t codon = 0;
    for (int p = 0; p < 3; ++p) {
        const int base = p < ABases.size() ? BaseCode(ABases.at(p)) : -1;
        if (base < 0)
            codon |= InvalidBaseBits;
        else
            codon |= static_cast<std::uint8_t>(base << PositionShift[p]);
    }
    return codon;
}

QString TCodons::CodonToString(std::uint8_t ACodon)
{
    // Indexed by the codes BaseCode assigns, so the order must match it. Code 0 is written as U,
    // so a T does not come back as T.
    static constexpr char Bases[] = "UCAG";
    QString s;
    for (int p = 0; p < 3; ++p)
        s += QLatin1Char(Bases[BaseAt(ACodon, p)]);
    return s;
}

// ASource is a whole codon of which only the bits at APosition are used, so a caller with a bare
// base code must shift it into place first. The final mask drops any bits outside CodonMask.
std::uint8_t TCodons::ReplaceBaseAtPosition(std::uint8_t ACodon, std::uint8_t ASource,
                                            int APosition) const
{
    const std::uint8_t mask = PositionMask[APosition];
    return static_cast<std::uint8_t>(((ACodon & ~mask) | (ASource & mask)) & CodonMask);
}

int TCodons::GetNoOfDiffs(std::uint8_t A, std::uint8_t B) const
{
    int n = 0;
    for (int p = 0; p < 3; ++p)
        n += DiffersAtPosition(A, B, p) ? 1 : 0;
    return n;
}

bool TCodons::DiffersAtPosition(std::uint8_t A, std::uint8_t B, int APosition) const
{
    return BaseAt(A, APosition) != BaseAt(B, APosition);
}

bool TCodons::IsTransitionAt(std::uint8_t A, std::uint8_t B, int APosition) const
{
    return IsTransitionBases(BaseAt(A, APosition), BaseAt(B, APosition));
}

bool TCodons::IsTransversionAt(std::uint8_t A, std::uint8_t B, int APosition) const
{
    // Equal bases are neither a transition nor a transversion, hence the difference test first.
    return DiffersAtPosition(A, B, APosition) && !IsTransitionAt(A, B, APosition);
}

void TCodons::CheckQuery(std::uint8_t ACodon, int APosition, const char *AMessage) const
{
    if (!FTableSet || APosition < 0 || APosition > 2 || ACodon > CodonMask)
        Raise(QLatin1String(AMessage));
}

// Counts the codons sharing the amino acid when only this position varies, the codon itself
// included. The result is 0, 2, 3 or 4, never 1, which leaves 1 free for ExtendedClass.
int TCodons::SimpleClass(int ACodon, int APosition) const
{
    const char own = FLetters[ACodon];
    int synonymous = 0;
    for (int base = 0; base < 4; ++base) {
        if (base == BaseAt(ACodon, APosition))
            continue;
        const int alt = ReplaceBaseAtPosition(
            ACodon, static_cast<std::uint8_t>(base << PositionShift[APosition]), APosition);
        // Two stops do not count as synonymous, so a stop codon gets class 0 at each position.
        if (FLetters[alt] != '*' && FLetters[alt] == own)
            ++synonymous;
    }
    return synonymous == 0 ? 0 : synonymous + 1;
}

// Splits the twofold class by the kind of its single synonymous change: 2 for a transition, 1 for
// a transversion. In the standard code, UUU at its third position gives 2 (UUC), and AGA at its
// first gives 1 (CGA).
int TCodons::ExtendedClass(int ACodon, int APosition) const
{
    const int simple = SimpleClass(ACodon, APosition);
    if (simple != 2)
        return simple;
    const int own = BaseAt(ACodon, APosition);
    for (int base = 0; base < 4; ++base) {
        if (base == own)
            continue;
        const int alt = ReplaceBaseAtPosition(
            ACodon, static_cast<std::uint8_t>(base << PositionShift[APosition]), APosition);
        if (FLetters[alt] == FLetters[ACodon])
            return IsTransitionBases(own, base) ? 2 : 1;
    }
    return simple;
}

int TCodons::GetRedundancy(std::uint8_t ACodon, int APosition) const
{
    CheckQuery(ACodon, APosition, "Invalid argument in TCodons.GetRedundancy");
    if (!FRedundancyReady) {
        for (int c = 0; c < 64; ++c)
            for (int p = 0; p < 3; ++p)
                FRedundancy[c][p] = SimpleClass(c, p);
        FRedundancyReady = true;
        // Both classifications share FRedundancy, so filling it with one must invalidate the
        // other. Alternating between the two queries rebuilds the table each time.
        FExtendedRedundancyReady = false;
    }
    const int cls = FRedundancy[ACodon][APosition];
    // Threefold positions are reported as twofold here, such as the third position of AUU in the
    // standard code; GetExtendedRedundancy returns 3 for them.
    return cls == 3 ? 2 : cls;
}

int TCodons::GetExtendedRedundancy(std::uint8_t ACodon, int APosition) const
{
    CheckQuery(ACodon, APosition, "Invalid argument in TCodons.GetExtendedRedundancy");
    if (!FExtendedRedundancyReady) {
        for (int c = 0; c < 64; ++c)
            for (int p = 0; p < 3; ++p)
                FRedundancy[c][p] = ExtendedClass(c, p);
        FExtendedRedundancyReady = true;
        FRedundancyReady = false;
    }
    return FRedundancy[ACodon][APosition];
}

// Adds up, over the three positions, the weighted share of changes that keep the amino acid. With
// weight 1 in the standard code, the third position of UUU adds 1/3, as only UUC of its three
// alternatives is synonymous.
double TCodons::GetNoOfSynSites(std::uint8_t ACodon, double ATransitionWeight) const
{
    if (!FTableSet)
        Raise(QStringLiteral("Codon table missing in TCodons.GetNoOfSynSites"));
    if (ACodon > CodonMask)
        Raise(QStringLiteral("Invalid argument in TCodons.GetNoOfSynSites"));
    const char own = FLetters[ACodon];
    if (own == '*')
        return 0.0;
    double sites = 0.0;
    for (int p = 0; p < 3; ++p) {
        double syn = 0.0, nonsyn = 0.0;
        const int ownBase = BaseAt(ACodon, p);
        for (int base = 0; base < 4; ++base) {
            if (base == ownBase)
                continue;
            const int alt = ReplaceBaseAtPosition(
                ACodon, static_cast<std::uint8_t>(base << PositionShift[p]), p);
            // Changes to a stop leave both sums. The third position of UAU in the standard code
            // thus adds a full 1, since UAC is the only alternative left.
            if (FLetters[alt] == '*')
                continue;
            const double weight = IsTransitionBases(ownBase, base) ? ATransitionWeight : 1.0;
            (FLetters[alt] == own ? syn : nonsyn) += weight;
        }
        // The test also avoids 0/0 when each alternative is a stop.
        if (syn != 0.0)
            sites += syn / (syn + nonsyn);
    }
    return sites;
}

// ---- TCodonInfo ----

TCodonInfo::TPairCounts &TCodonInfo::TPairCounts::operator+=(const TPairCounts &o)
{
    SynTransitions += o.SynTransitions;
    NonsynTransitions += o.NonsynTransitions;
    SynTransversions += o.SynTransversions;
    NonsynTransversions += o.NonsynTransversions;
    return *this;
}

TCodonInfo::TCodonInfo()
{
    for (int i = 0; i < 64; ++i)
        for (int j = 0; j < 64; ++j) {
            // -1 marks a pair not yet computed, which Counts looks for; a codon paired with itself
            // has no changes.
            FTransitions[i][j] = i == j ? 0 : -1;
            FTransversions[i][j] = i == j ? 0 : -1;
        }
}

bool TCodonInfo::GenerateSynSiteTable()
{
    if (!IsTableSet())
        Raise(QString());
    // The stored values use TransitionWeight as it is now; a later change of weight takes effect
    // only when this runs again.
    for (int c = 0; c < 64; ++c)
        FSynSites[c] = GetNoOfSynSites(static_cast<std::uint8_t>(c), TransitionWeight);
    FSynSiteTableReady = true;
    return true;
}

double TCodonInfo::GetSynSitesOfCodon(std::uint8_t ACodon) const
{
    if (ACodon > CodonMask)
        Raise(QStringLiteral("TCodonInfo"));
    if (!FSynSiteTableReady)
        Raise(QStringLiteral("Caller function must issue GenerateSynSiteTable command"));
    return FSynSites[ACodon];
}

double TCodonInfo::GetNonsynSitesOfCodon(std::uint8_t ACodon) const
{
    if (ACodon > CodonMask || !FSynSiteTableReady)
        Raise(QStringLiteral("TCodonInfo"));
    // The complement to three sites, so a stop codon, with 0 synonymous sites, yields 3.
    return 3.0 - FSynSites[ACodon];
}

bool TCodonInfo::GeneratePathwayTables()
{
    if (!IsTableSet())
        Raise(QString());
    // Counts computes and stores whatever is missing, so visiting each unordered pair once fills
    // the tables ahead of use.
    for (int hi = 1; hi < 64; ++hi)
        for (int lo = 0; lo < hi; ++lo)
            Counts(hi, lo);
    FPathwayTablesReady = true;
    return true;
}

// One square table holds two counts per pair: synonymous at [hi][lo], nonsynonymous at [lo][hi].
// AHi must be the larger codon, or the two would be swapped.
void TCodonInfo::StoreCounts(int AHi, int ALo, const TPairCounts &ACounts) const
{
    FTransitions[AHi][ALo] = ACounts.SynTransitions;
    FTransitions[ALo][AHi] = ACounts.NonsynTransitions;
    FTransversions[AHi][ALo] = ACounts.SynTransversions;
    FTransversions[ALo][AHi] = ACounts.NonsynTransversions;
}

TCodonInfo::TPairCounts TCodonInfo::Counts(int A, int B) const
{
    const int hi = std::max(A, B), lo = std::min(A, B);
    if (hi == lo)
        return {};
    // Testing one cell is enough because StoreCounts writes all four together.
    if (FTransitions[hi][lo] < 0) {
        if (!IsTableSet())
            Raise(QString());
        StoreCounts(hi, lo, ComputePair(hi, lo));
    }
    return {FTransitions[hi][lo], FTransitions[lo][hi], FTransversions[hi][lo],
            FTransversions[lo][hi]};
}

// Sums the changes over all orders in which the differing positions can be altered, leaving out
// orders that pass through a stop. It recurses through Counts on pairs with fewer differences, so
// it ends at the single-change case.
TCodonInfo::TPairCounts TCodonInfo::ComputePair(int AHi, int ALo) const
{
    const auto hi = static_cast<std::uint8_t>(AHi), lo = static_cast<std::uint8_t>(ALo);
    int diffs[3], n = 0;
    for (int p = 2; p >= 0; --p)
        if (DiffersAtPosition(hi, lo, p))
            diffs[n++] = p;

    TPairCounts total;
    if (n == 1) {
        const bool synonymous = Letter(hi) == Letter(lo);
        const bool transition = IsTransitionAt(hi, lo, diffs[0]);
        (transition ? (synonymous ? total.SynTransitions : total.NonsynTransitions)
                    : (synonymous ? total.SynTransversions : total.NonsynTransversions)) = 1;
        return total;
    }
    // The codon reached from hi by first changing each differing position;
    // pathways through a stop codon are not counted.
    for (int i = 0; i < n; ++i) {
        const std::uint8_t mid = ReplaceBaseAtPosition(hi, lo, diffs[i]);
        if (Letter(mid) == '*')
            continue;
        const TPairCounts rest = Counts(mid, lo);
        const TPairCounts first = Counts(hi, mid);
        total += rest;
        if (n == 2) {
            total += first;
        } else {
            // Each pathway from mid to lo has two changes, so half the sum is their number, and
            // the first step belongs to each of them. Without stops, three differences give 6
            // pathways and 18 changes.
            const int pathways = rest.Sum() / 2; // from mid to lo
            for (int k = 0; k < pathways; ++k)
                total += first;
        }
    }
    return total;
}

int TCodonInfo::GetNoOfPathwayChanges(std::uint8_t A, std::uint8_t B) const
{
    if (A > CodonMask || B > CodonMask)
        Raise(QStringLiteral("TCodonInfo"));
    return Counts(A, B).Sum();
}

// Changes divided by differences is the number of pathways, so this is ACount per pathway. In the
// standard code, UUU to CUA has two pathways with 4 changes, 2 of them synonymous: 2 * 2 / 4 = 1
// synonymous difference.
double TCodonInfo::MeanPerPathway(std::uint8_t A, std::uint8_t B, int ACount) const
{
    // Also covers pairs whose pathways all meet a stop: their change total is 0 and would be the
    // divisor below. Such codons report 0 differences although their bases differ.
    if (ACount <= 0)
        return ACount;
    return double(ACount) * GetNoOfDiffs(A, B) / GetNoOfPathwayChanges(A, B);
}

// Invalid codons contribute 0 instead of raising, as in the other difference queries below.
double TCodonInfo::GetNoOfSynDiffs(std::uint8_t A, std::uint8_t B) const
{
    if (IsInvalidCodon(A) || IsInvalidCodon(B))
        return 0.0;
    const TPairCounts c = Counts(A, B);
    return MeanPerPathway(A, B, c.SynTransitions + c.SynTransversions);
}

double TCodonInfo::GetNoOfNonsynDiffs(std::uint8_t A, std::uint8_t B) const
{
    if (IsInvalidCodon(A) || IsInvalidCodon(B))
        return 0.0;
    const TPairCounts c = Counts(A, B);
    return MeanPerPathway(A, B, c.NonsynTransitions + c.NonsynTransversions);
}

double TCodonInfo::GetNoOfSynTransitions(std::uint8_t A, std::uint8_t B) const
{
    // The mean can be fractional: UUU to CUA in the standard code has one synonymous transition
    // over two pathways, giving 0.5.
    return IsInvalidCodon(A) || IsInvalidCodon(B)
               ? 0.0
               : MeanPerPathway(A, B, Counts(A, B).SynTransitions);
}

double TCodonInfo::GetNoOfNonsynTransitions(std::uint8_t A, std::uint8_t B) const
{
    return IsInvalidCodon(A) || IsInvalidCodon(B)
               ? 0.0
               : MeanPerPathway(A, B, Counts(A, B).NonsynTransitions);
}

double TCodonInfo::GetNoOfSynTransversions(std::uint8_t A, std::uint8_t B) const
{
    return IsInvalidCodon(A) || IsInvalidCodon(B)
               ? 0.0
               : MeanPerPathway(A, B, Counts(A, B).SynTransversions);
}

double TCodonInfo::GetNoOfNonsynTransversions(std::uint8_t A, std::uint8_t B) const
{
    // For a valid pair, this and the three preceding means add up to the number of differing
    // positions, unless stops block all pathways.
    return IsInvalidCodon(A) || IsInvalidCodon(B)
               ? 0.0
               : MeanPerPathway(A, B, Counts(A, B).NonsynTransversions);
}
