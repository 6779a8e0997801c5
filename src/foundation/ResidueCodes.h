#pragma once

#include <QChar>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>

// Letters that count as nucleotides (upper case; N is not one) and as amino acids.
inline constexpr const char *NucleotideLetters = "ABCDGHKMRSTUVWY";
inline constexpr const char *AminoAcidLetters = "ACDEFGHIKLMNPQRSTVWY";

// Nucleotide bit codes: one bit per base, unions for ambiguity letters.
enum : std::uint8_t
{
    NucBitA = 1,
    NucBitT = 2,
    NucBitC = 4,
    NucBitG = 8,
    NucBitMissing = 255,
};
// Index codes of nucleotides (A 0, T/U 1, C 2, G 3) and amino acids
// (alphabetical 0..19) given to anything else.
inline constexpr std::uint8_t OtherNucleotideIndex = 4;
inline constexpr std::uint8_t OtherAminoAcidIndex = 20;
// Amino-acid bit code of an unknown residue (2^28 - 1), and the code of all
// twenty residues together, the one that reads back as X.
inline constexpr std::int32_t AminoAcidUnknownBitCode = 268435455;
inline constexpr std::int32_t AminoAcidAllBitCode = 0xFFFFF;

// The standard genetic code, 64 letters in TCAG codon order, "*" for stop.
inline constexpr const char *StandardCodeTableText =
    "FFLLSSSSYY**CC*WLLLLPPPPHHQQRRRRIIIMTTTTNNKKSSRRVVVVAAAADDEEGGGG";

// The capital of a letter of the data: ASCII letters without the call into
// Qt's Unicode tables that every character of an alignment would pay.
inline QChar ResidueUpper(QChar C)
{
    const char16_t c = C.unicode();
    if (c < 128)
        return QChar(char16_t(c >= 'a' && c <= 'z' ? c - 0x20 : c));
    return C.toUpper();
}

// Letter tests; case-insensitive except IsValidLabelChar.
bool IsUnambiguousNucleotide(QChar C);
bool IsUnambiguousAminoAcid(QChar C);
bool IsSingleBaseCode(std::uint8_t ACode);
bool IsValidLabelChar(QChar C);

// Conversions between letters and codes.
std::uint8_t NucleotideCharToCode(QChar C);
std::uint8_t AminoAcidCharToCode(QChar C);
std::uint8_t NucleotideCharToBitCode(QChar C);
std::int32_t AminoAcidCharToBitCode(QChar C);
QChar NucleotideCodeToChar(std::uint8_t ACode);
QChar AminoAcidCodeToChar(std::int32_t ACode);
QString NucleotideCodeToString(std::int32_t ACode);
QString AminoAcidCodeToString(std::int32_t ACode);
QString AminoAcidThreeLetterCode(QChar C);

// Residue groups for recoding: a table from each letter A..Z to the first
// letter of its group, built from a text such as "(AG|CT)".
using TResidueGroupTable = std::array<QChar, 26>;
void BuildResidueGroupTable(const QString &AGroups, TResidueGroupTable &ATable, QChar ADefault);
QChar MapResidueByGroup(QChar C, const TResidueGroupTable &ATable);

// Per-site tests on the characters of one site across sequences (or of one
// sequence). AMinChanges is the least number of changes the site needs on
// any tree when it is not informative, 0 when it is. U counts as T.
bool IsParsimonyInformativeNuc(const char *AData, int ALength, int &AMinChanges);
bool IsParsimonyInformativeNuc(const QChar *AData, int ALength, int &AMinChanges);
bool IsParsimonyInformativeAmino(const char *AData, int ALength, int &AMinChanges);
bool IsParsimonyInformativeAmino(const QChar *AData, int ALength, int &AMinChanges);
int CountNonNucleotideChars(const char *AData, int ALength);
int CountNonNucleotideChars(const QChar *AData, int ALength);
int CountNonAminoAcidChars(const char *AData, int ALength);
int CountNonAminoAcidChars(const QChar *AData, int ALength);
int CountNonCodonEntries(const std::uint8_t *AData, int ALength);
bool HasStopChar(const char *AData, int ALength);
bool HasStopChar(const QChar *AData, int ALength);
bool HasStopCodon(const std::uint8_t *ACodons, int ALength, const QString &ACodeTable);
// Looks for "*" in the translated sequences; ASeqNo counts from 1 and
// APosition from 1. A stop in the last position, the usual end of a coding
// sequence, is not reported. Both are -1 when none is found.
bool FindStopCodonInSequences(const QStringList &ASequences, int &ASeqNo, int &APosition);
