/*
 * Converts residue letters to and from the numeric codes used for sequence data, and answers
 * questions about sites and sequences: ambiguity, parsimony information, stop codons and residue
 * groups. Two kinds of code exist side by side: a plain index per residue, and a bit code in which
 * an ambiguous letter is the union of the residues it may stand for. Most letter tests first fold
 * ASCII lower case through Upper and then look the letter up. The overloads for char and QChar
 * data share one template each, so both give the same answers.
 */
#include "foundation/ResidueCodes.h"

#include <algorithm>
#include <cstring>

namespace {

// Folds only a to z and returns any other character unchanged, so a result within A..Z can be used
// as a table index after subtracting 'A'.
char16_t Upper(QChar C)
{
    const char16_t c = C.unicode();
    return (c >= u'a' && c <= u'z') ? char16_t(c - u'a' + u'A') : c;
}

bool IsAsciiUpper(char16_t c)
{
    return c >= u'A' && c <= u'Z';
}

// Bit code of each upper-case letter A..Z; 0 where a letter has none.
constexpr std::array<std::uint8_t, 26> NucleotideBits = {
    1, 14, 4, 11, 0, 0,  8, 7, 0,  0, 10, 0, 5, // A B C D E F G H I J K L M
    0, 0,  0, 0,  9, 12, 2, 2, 13, 3, 0,  6, 0, // N O P Q R S T U V W X Y Z
};

// Expects a letter already folded by Upper; -1 when it is not one of AminoAcidLetters.
int AminoAcidIndexOfUpper(char16_t c)
{
    // Both guards are needed: strchr would find the terminating zero for c == 0 and return a false
    // index, and the cast to char would cut a wide character down, turning U+0141 into 'A'.
    const char *p =
        c < 128 && c != 0 ? std::strchr(AminoAcidLetters, static_cast<char>(c)) : nullptr;
    return p ? static_cast<int>(p - AminoAcidLetters) : -1;
}

// Counts the unambiguous residues of one site and reports whether at least two different ones
// occur at least twice. AAGGC has two such residues, so it is informative and AMinChanges is 0.
// AAAGC has one, so the result is false and AMinChanges is 5 - 3 = 2, the residues that differ
// from the commonest. Gaps and ambiguous letters are left out of every count, and an empty site
// gives false and 0.
template <typename Ch>
bool InformativeSite(const Ch *AData, int ALength, bool (*AIsResidue)(QChar), int &AMinChanges)
{
    int counts[26] = {};
    for (int i = 0; i < ALength; ++i) {
        char16_t c = Upper(QChar(AData[i]));
        if (!IsAsciiUpper(c) || !AIsResidue(QChar(c)))
            continue;
        if (c == u'U')
            c = u'T'; // one base, whichever letter the file used
        ++counts[c - u'A'];
    }
    int total = 0, largest = 0, repeated = 0;
    for (int n : counts) {
        total += n;
        largest = std::max(largest, n);
        repeated += n >= 2 ? 1 : 0;
    }
    AMinChanges = total - largest;
    // The count computed above is meant for uninformative sites only, so it is reset here.
    if (repeated > 1) {
        AMinChanges = 0;
        return true;
    }
    return false;
}

// Counts the characters that ATest rejects; a zero or negative length gives 0.
template <typename Ch> int CountFailing(const Ch *AData, int ALength, bool (*ATest)(QChar))
{
    int n = 0;
    for (int i = 0; i < ALength; ++i)
        n += ATest(QChar(AData[i])) ? 0 : 1;
    return n;
}

template <typename Ch> bool ContainsStar(const Ch *AData, int ALength)
{
    for (int i = 0; i < ALength; ++i)
        if (QChar(AData[i]) == QLatin1Char('*'))
            return true;
    return false;
}

} // namespace

bool IsUnambiguousNucleotide(QChar C)
{
    switch (Upper(C)) {
    case u'A':
    case u'C':
    case u'G':
    case u'T':
    case u'U':
        return true;
    default:
        return false;
    }
}

bool IsUnambiguousAminoAcid(QChar C)
{
    return AminoAcidIndexOfUpper(Upper(C)) >= 0;
}

// Exactly one base bit is set; ambiguity codes and the missing code give false.
bool IsSingleBaseCode(std::uint8_t ACode)
{
    return ACode == NucBitA || ACode == NucBitT || ACode == NucBitC || ACode == NucBitG;
}

// ASCII letters and digits and four signs only: spaces and accented letters are refused.
bool IsValidLabelChar(QChar C)
{
    const char16_t c = C.unicode();
    return c == u'*' || c == u'+' || c == u'-' || c == u'_' || (c >= u'0' && c <= u'9') ||
           IsAsciiUpper(c) || (c >= u'a' && c <= u'z');
}

// An index, not a bit code: T and U share 1, and gaps and ambiguity letters all become
// OtherNucleotideIndex.
std::uint8_t NucleotideCharToCode(QChar C)
{
    switch (Upper(C)) {
    case u'A':
        return 0;
    case u'T':
    case u'U':
        return 1;
    case u'C':
        return 2;
    case u'G':
        return 3;
    default:
        return OtherNucleotideIndex;
    }
}

std::uint8_t AminoAcidCharToCode(QChar C)
{
    const int index = AminoAcidIndexOfUpper(Upper(C));
    return index >= 0 ? static_cast<std::uint8_t>(index) : OtherAminoAcidIndex;
}

// Ambiguity letters keep their meaning: R gives 9, the bits of A (1) and G (8). Letters whose
// table entry is 0, N among them, and characters that are not letters give NucBitMissing.
std::uint8_t NucleotideCharToBitCode(QChar C)
{
    const char16_t c = Upper(C);
    if (!IsAsciiUpper(c))
        return NucBitMissing;
    const std::uint8_t bits = NucleotideBits[c - u'A'];
    return bits ? bits : std::uint8_t(NucBitMissing);
}

std::int32_t AminoAcidCharToBitCode(QChar C)
{
    const char16_t c = Upper(C);
    // B stands for D or N and Z for E or Q, so each gets two bits. The inner calls pass plain
    // residues, so the recursion is one level deep.
    if (c == u'B')
        return AminoAcidCharToBitCode(QLatin1Char('D')) | AminoAcidCharToBitCode(QLatin1Char('N'));
    if (c == u'Z')
        return AminoAcidCharToBitCode(QLatin1Char('E')) | AminoAcidCharToBitCode(QLatin1Char('Q'));
    const int index = AminoAcidIndexOfUpper(c);
    return index >= 0 ? (std::int32_t(1) << index) : AminoAcidUnknownBitCode;
}

// Reverses NucleotideCharToBitCode, but not letter for letter: U comes back as T, and N, stored as
// missing, comes back as X.
QChar NucleotideCodeToChar(std::uint8_t ACode)
{
    static constexpr char Letters[] = "?ATWCMYHGRKDSVBN"; // index = bit code 0..15
    // Tested before the table lookup, so the missing code gives X whatever its value.
    if (ACode == NucBitMissing)
        return QLatin1Char('X');
    if (ACode >= 1 && ACode <= 15)
        return QLatin1Char(Letters[ACode]);
    return QLatin1Char('?');
}

// Only single residues, the pairs behind B and Z, and the full set have a letter; any other
// combination gives '?'.
QChar AminoAcidCodeToChar(std::int32_t ACode)
{
    if (ACode == AminoAcidCharToBitCode(QLatin1Char('B')))
        return QLatin1Char('B');
    if (ACode == AminoAcidCharToBitCode(QLatin1Char('Z')))
        return QLatin1Char('Z');
    if (ACode == AminoAcidAllBitCode)
        return QLatin1Char('X');
    for (int i = 0; i < 20; ++i)
        if (ACode == (std::int32_t(1) << i))
            return QLatin1Char(AminoAcidLetters[i]);
    return QLatin1Char('?');
}

// Spells out each base in a code, in the fixed order A, T, C, G: the code of Y gives "TC". A code
// of 0 gives an empty text.
QString NucleotideCodeToString(std::int32_t ACode)
{
    if (ACode >= NucBitMissing)
        return QStringLiteral("?");
    QString s;
    const std::pair<int, char> bases[] = {
        {NucBitA, 'A'}, {NucBitT, 'T'}, {NucBitC, 'C'}, {NucBitG, 'G'}};
    for (const auto &[bit, letter] : bases)
        if (ACode & bit)
            s += QLatin1Char(letter);
    return s;
}

// Lists the residues in the order of AminoAcidLetters, so the code of B gives "DN" and not the
// letter B.
QString AminoAcidCodeToString(std::int32_t ACode)
{
    if (ACode >= AminoAcidUnknownBitCode)
        return QStringLiteral("?");
    QString s;
    for (int i = 0; i < 20; ++i)
        if (ACode & (std::int32_t(1) << i))
            s += QLatin1Char(AminoAcidLetters[i]);
    return s;
}

QString AminoAcidThreeLetterCode(QChar C)
{
    // Indexed by position in AminoAcidLetters, so both must keep the same order.
    static constexpr const char *Names[] = {"Ala", "Cys", "Asp", "Glu", "Phe", "Gly", "His",
                                            "Ile", "Lys", "Leu", "Met", "Asn", "Pro", "Gln",
                                            "Arg", "Ser", "Thr", "Val", "Trp", "Tyr"};
    const char16_t c = C.unicode(); // lower case has no three-letter name
    const int index = IsAsciiUpper(c) ? AminoAcidIndexOfUpper(c) : -1;
    return QLatin1String(index >= 0 ? Names[index] : "***");
}

// Reads groups such as "(KRH|DE)" and maps each letter to the first letter of its group: K, R and
// H to K, D and E to D. Letters in no group keep ADefault. Reading stops at the first ")", and
// characters other than letters and "|" are skipped.
void BuildResidueGroupTable(const QString &AGroups, TResidueGroupTable &ATable, QChar ADefault)
{
    ATable.fill(ADefault);
    // A text without "(" is read from its start.
    QChar groupLead;
    for (qsizetype i = AGroups.indexOf(QLatin1Char('(')) + 1; i < AGroups.size(); ++i) {
        const QChar ch = AGroups.at(i);
        if (ch == QLatin1Char(')'))
            break;
        if (ch == QLatin1Char('|')) {
            // A null lead marks the start of a group; the next letter becomes the new lead.
            groupLead = QChar();
            continue;
        }
        const char16_t c = Upper(ch);
        if (!IsAsciiUpper(c))
            continue;
        if (groupLead.isNull())
            groupLead = QChar(c);
        // A letter named in two groups stays with the first, yet can still lead the second:
        // "(AB|BC)" maps B to A and C to B.
        if (ATable[c - u'A'] == ADefault)
            ATable[c - u'A'] = groupLead;
    }
}

// Case is ignored for letters; gaps, stars and other characters pass through unchanged.
QChar MapResidueByGroup(QChar C, const TResidueGroupTable &ATable)
{
    const char16_t c = Upper(C);
    return IsAsciiUpper(c) ? ATable[c - u'A'] : C;
}

bool IsParsimonyInformativeNuc(const char *AData, int ALength, int &AMinChanges)
{
    return InformativeSite(AData, ALength, IsUnambiguousNucleotide, AMinChanges);
}

bool IsParsimonyInformativeNuc(const QChar *AData, int ALength, int &AMinChanges)
{
    return InformativeSite(AData, ALength, IsUnambiguousNucleotide, AMinChanges);
}

bool IsParsimonyInformativeAmino(const char *AData, int ALength, int &AMinChanges)
{
    return InformativeSite(AData, ALength, IsUnambiguousAminoAcid, AMinChanges);
}

bool IsParsimonyInformativeAmino(const QChar *AData, int ALength, int &AMinChanges)
{
    return InformativeSite(AData, ALength, IsUnambiguousAminoAcid, AMinChanges);
}

int CountNonNucleotideChars(const char *AData, int ALength)
{
    return CountFailing(AData, ALength, IsUnambiguousNucleotide);
}

int CountNonNucleotideChars(const QChar *AData, int ALength)
{
    return CountFailing(AData, ALength, IsUnambiguousNucleotide);
}

int CountNonAminoAcidChars(const char *AData, int ALength)
{
    return CountFailing(AData, ALength, IsUnambiguousAminoAcid);
}

int CountNonAminoAcidChars(const QChar *AData, int ALength)
{
    return CountFailing(AData, ALength, IsUnambiguousAminoAcid);
}

// Codon codes run from 0 to 63; anything above is counted. A negative length is raised to 0, since
// the end pointer would otherwise lie before the start.
int CountNonCodonEntries(const std::uint8_t *AData, int ALength)
{
    return static_cast<int>(
        std::count_if(AData, AData + std::max(ALength, 0), [](std::uint8_t b) { return b > 63; }));
}

// A star counts at any position, the last included, unlike in FindStopCodonInSequences.
bool HasStopChar(const char *AData, int ALength)
{
    return ContainsStar(AData, ALength);
}

bool HasStopChar(const QChar *AData, int ALength)
{
    return ContainsStar(AData, ALength);
}

// ACodeTable holds one amino acid letter per codon code. Codes above 63 or beyond a short table
// are skipped, so an empty table finds no stop.
bool HasStopCodon(const std::uint8_t *ACodons, int ALength, const QString &ACodeTable)
{
    for (int i = 0; i < ALength; ++i)
        if (ACodons[i] < 64 && ACodons[i] < ACodeTable.size() &&
            ACodeTable.at(ACodons[i]) == QLatin1Char('*'))
            return true;
    return false;
}

// Finds the first star that is not the last character of its sequence, as a closing stop is
// normal. Both results count from 1: for "MKV*" and "M*KL" the first is passed over and the answer
// is sequence 2, position 2. Both are -1 when nothing is found.
bool FindStopCodonInSequences(const QStringList &ASequences, int &ASeqNo, int &APosition)
{
    for (qsizetype s = 0; s < ASequences.size(); ++s) {
        const QString &seq = ASequences.at(s);
        // Written as p + 1 < size so that an empty sequence is skipped without computing a
        // negative bound.
        for (qsizetype p = 0; p + 1 < seq.size(); ++p) {
            if (seq.at(p) == QLatin1Char('*')) {
                ASeqNo = static_cast<int>(s + 1);
                APosition = static_cast<int>(p + 1);
                return true;
            }
        }
    }
    ASeqNo = -1;
    APosition = -1;
    return false;
}
