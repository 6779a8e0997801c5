#pragma once

// The hot loops of the site-attribute passes: every one reads sites x taxa
// characters. They work on plain arrays (one row pointer per used taxon, the
// 5-byte attribute sets one after the other) in blocks of sites, so each row
// is read front to back and the per-site counts stay in cache. Nothing here
// allocates per site or calls through an interface inside a loop.

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace SiteKernels {

// Character classes of a variability pass: 0 .. ResidueClasses-1 for the
// residues that are counted, then the gap class, then "missing".
struct TCharClasses
{
    std::array<std::uint8_t, 256> ClassOf{};
    int ResidueClasses = 0;
    int GapClass() const { return ResidueClasses; }
    int MissingClass() const { return ResidueClasses + 1; }
};
// A, C, G, T/U in either case count; AGapSym is a gap; everything else missing.
TCharClasses NucleotideClasses(char AGapSym);
// The twenty unambiguous amino acids in either case count; AGapSym is a gap.
TCharClasses AminoAcidClasses(char AGapSym);

// The members one variability pass sets.
struct TVariabilityMembers
{
    int Gap, Missing, Conserved, Variable, ParsimInfo, Singleton;
};

// Called after each block with the number of sites done.
using TSitesDone = std::function<void(std::int64_t ASitesDone)>;

// For sites 0 .. ANoOfSites-1: removes the six members, then sets gap and
// missing when a row holds such a character, and conserved (one residue),
// variable, parsimony-informative (two residues at least twice each) or
// singleton (otherwise, with three or more residues counted) among sites with
// at least two residues counted.
void ComputeVariability(const std::vector<const char *> &ARows, int ANoOfSites,
                        const TCharClasses &AClasses, const TVariabilityMembers &AMembers,
                        std::uint8_t *AAttrs, const TSitesDone &AProgress);

// Per site, the number of rows whose character is not a counted residue.
void CountNonResidues(const std::vector<const char *> &ARows, int ANoOfSites,
                      const TCharClasses &AClasses, std::vector<std::int32_t> &ACounts,
                      const TSitesDone &AProgress);

// Per site s < ANoOfSites-1, the rows holding C then G, T/U then G and C then A
// at s and s+1 (either case); the last site has no pair.
struct TDinucleotideCounts
{
    std::vector<std::int32_t> CpG, TpG, CpA;
};
void CountDinucleotides(const std::vector<const char *> &ARows, int ANoOfSites,
                        TDinucleotideCounts &ACounts, const TSitesDone &AProgress);

// Degeneracy of codon positions: a position keeps its class (0-, 2- or
// 4-fold member) only when every row with a full codon agrees on it. ARedundancy
// gives the class of each position of each of the 64 codons.
using TRedundancyTable = std::array<std::array<std::int8_t, 3>, 64>;
struct TDegeneracyMembers
{
    int ZeroFold, TwoFold, FourFold;
};
void ComputeDegeneracy(const std::vector<const char *> &ARows,
                       const std::vector<std::int32_t> &AFirst,
                       const std::vector<std::int32_t> &ASecond,
                       const std::vector<std::int32_t> &AThird, const TRedundancyTable &ARedundancy,
                       const TDegeneracyMembers &AMembers, std::uint8_t *AAttrs,
                       const TSitesDone &AProgress);

// The amino-acid letter of a codon under a 64-letter table in TCAG order:
// upper-case T/U, C, A, G only; otherwise "-" when one of the three is the gap
// symbol, else "?".
inline int UpperBaseIndex(char c)
{
    switch (c) {
    case 'T':
    case 'U':
        return 0;
    case 'C':
        return 1;
    case 'A':
        return 2;
    case 'G':
        return 3;
    default:
        return -1;
    }
}
inline char CodonToAmino(char A, char B, char C, const char *ACodeTable, char AGapSym)
{
    const int a = UpperBaseIndex(A), b = UpperBaseIndex(B), c = UpperBaseIndex(C);
    if ((a | b | c) >= 0)
        return ACodeTable[16 * a + 4 * b + c];
    return (A == AGapSym || B == AGapSym || C == AGapSym) ? '-' : '?';
}

// One row's codons, the characters upper-cased first; AOut gets one letter per codon.
void TranslateRow(const char *ARow, const std::vector<std::int32_t> &AFirst,
                  const std::vector<std::int32_t> &ASecond, const std::vector<std::int32_t> &AThird,
                  const char *ACodeTable, char AGapSym, char *AOut);

} // namespace SiteKernels
