/*
 * Computes per-site and per-codon properties of aligned rows. Lookup tables turn characters into
 * small class numbers, the site passes add these up block by block, and the results go into count
 * vectors or are merged as bits into the attribute sets. Row lengths are not checked, so every row
 * must reach the last site or codon position asked for. The passes that write attribute sets
 * replace only the members they are given and keep the other bits. An empty progress callback is
 * skipped.
 */
#include "datamodel/SiteAttributeKernels.h"

#include "datamodel/SiteAttributes.h"

#include <algorithm>
#include <cstring>

namespace SiteKernels {

namespace {

// Sites per block: the counts of a block (sites x classes x 4 bytes) fit in L2.
constexpr int NucBlockSites = 4096;
// Amino acid sites need 22 counters instead of 6, hence the shorter block: 1024 x 22 x 4 is 90112
// bytes, against 4096 x 6 x 4 = 98304 for nucleotides.
constexpr int AminoBlockSites = 1024;

// The position in this string is the class number, from A = 0 to Y = 19.
constexpr const char *AminoAcids = "ACDEFGHIKLMNPQRSTVWY";

// The numbers follow the TCAG order of UpperBaseIndex, so 16 * a + 4 * b + c addresses a codon the
// same way in both places; ATG gives 16 * 2 + 4 * 0 + 3 = 35.
int BaseIndex(unsigned char c)
{
    switch (c) {
    case 'A':
    case 'a':
        return 2;
    case 'C':
    case 'c':
        return 1;
    case 'G':
    case 'g':
        return 3;
    case 'T':
    case 't':
    case 'U':
    case 'u':
        return 0;
    default:
        return -1;
    }
}

// BaseIndex of every character, -1 for the rest: one load in the loops.
struct TBaseTable
{
    // Signed, because -1 has to survive for the sign test in ComputeDegeneracy.
    std::array<std::int8_t, 256> Index;
    TBaseTable()
    {
        for (int ch = 0; ch < 256; ++ch)
            Index[std::size_t(ch)] = std::int8_t(BaseIndex(static_cast<unsigned char>(ch)));
    }
};
const TBaseTable BaseTable;

} // namespace

TCharClasses NucleotideClasses(char AGapSym)
{
    TCharClasses c;
    // Must be set before the fill, since the gap and missing classes are derived from it: here 4
    // and 5.
    c.ResidueClasses = 4;
    c.ClassOf.fill(std::uint8_t(c.MissingClass()));
    c.ClassOf[static_cast<unsigned char>(AGapSym)] = std::uint8_t(c.GapClass());
    // Bases are entered last, so a base letter keeps its residue class even if it is also passed
    // as the gap symbol.
    for (int ch = 0; ch < 256; ++ch)
        if (BaseIndex(static_cast<unsigned char>(ch)) >= 0)
            c.ClassOf[ch] = std::uint8_t(BaseIndex(static_cast<unsigned char>(ch)));
    return c;
}

TCharClasses AminoAcidClasses(char AGapSym)
{
    TCharClasses c;
    c.ResidueClasses = 20;
    c.ClassOf.fill(std::uint8_t(c.MissingClass()));
    c.ClassOf[static_cast<unsigned char>(AGapSym)] = std::uint8_t(c.GapClass());
    // Letters outside the twenty, such as X or B, stay in the missing class unless one of them is
    // the gap symbol.
    for (int i = 0; i < 20; ++i) {
        c.ClassOf[static_cast<unsigned char>(AminoAcids[i])] = std::uint8_t(i);
        c.ClassOf[static_cast<unsigned char>(AminoAcids[i] - 'A' + 'a')] = std::uint8_t(i);
    }
    return c;
}

void ComputeVariability(const std::vector<const char *> &ARows, int ANoOfSites,
                        const TCharClasses &AClasses, const TVariabilityMembers &AMembers,
                        std::uint8_t *AAttrs, const TSitesDone &AProgress)
{
    const int width = AClasses.ResidueClasses + 2;
    const int blockSites = AClasses.ResidueClasses <= 4 ? NucBlockSites : AminoBlockSites;
    // One buffer serves all blocks; the counters of a site lie next to each other, width apart
    // from those of the next site.
    std::vector<std::int32_t> counts(static_cast<std::size_t>(blockSites) * width);
    const TSiteAttrMask cleared = AttrBit(AMembers.Gap) | AttrBit(AMembers.Missing) |
                                  AttrBit(AMembers.Conserved) | AttrBit(AMembers.Variable) |
                                  AttrBit(AMembers.ParsimInfo) | AttrBit(AMembers.Singleton);
    const auto *classOf = AClasses.ClassOf.data();
    for (int b = 0; b < ANoOfSites; b += blockSites) {
        const int n = std::min(blockSites, ANoOfSites - b);
        // Only the n sites of this block are cleared, which is enough because a shorter last block
        // never reads beyond them.
        std::fill(counts.begin(), counts.begin() + std::ptrdiff_t(n) * width, 0);
        for (const char *row : ARows) {
            const auto *p = reinterpret_cast<const unsigned char *>(row) + b;
            std::int32_t *c = counts.data();
            for (int s = 0; s < n; ++s, c += width)
                ++c[classOf[p[s]]];
        }
        const std::int32_t *c = counts.data();
        for (int s = 0; s < n; ++s, c += width) {
            std::uint8_t *set = AAttrs + std::size_t(b + s) * SiteAttrSetBytes;
            TSiteAttrMask m = LoadAttrSet(set) & ~cleared;
            if (c[AClasses.GapClass()] > 0)
                m |= AttrBit(AMembers.Gap);
            if (c[AClasses.MissingClass()] > 0)
                m |= AttrBit(AMembers.Missing);
            int counted = 0, distinct = 0, twice = 0;
            // Gaps and missing characters are left out of these tallies: counted is the number of
            // residues, distinct the number of different ones, and twice the number of those seen
            // at least two times.
            for (int k = 0; k < AClasses.ResidueClasses; ++k) {
                counted += c[k];
                distinct += c[k] > 0;
                twice += c[k] >= 2;
            }
            // Residues A, A, G, G give twice = 2 and are parsimony-informative; A, A, G give twice
            // = 1 with counted = 3, a singleton; A, G alone are only variable. A site with a
            // single residue gets none of the four.
            if (counted >= 2) {
                if (distinct == 1)
                    m |= AttrBit(AMembers.Conserved);
                else {
                    m |= AttrBit(AMembers.Variable);
                    if (twice >= 2)
                        m |= AttrBit(AMembers.ParsimInfo);
                    else if (counted >= 3)
                        m |= AttrBit(AMembers.Singleton);
                }
            }
            StoreAttrSet(set, m);
        }
        if (AProgress)
            AProgress(b + n);
    }
}

void CountNonResidues(const std::vector<const char *> &ARows, int ANoOfSites,
                      const TCharClasses &AClasses, std::vector<std::int32_t> &ACounts,
                      const TSitesDone &AProgress)
{
    // A negative site count is treated as zero, giving an empty result.
    ACounts.assign(static_cast<std::size_t>(std::max(ANoOfSites, 0)), 0);
    std::array<std::uint8_t, 256> other{};
    // Gap and missing classes are numbered after the residues, so one comparison covers both. The
    // 0 or 1 stored here is added directly, without a branch per character.
    for (int ch = 0; ch < 256; ++ch)
        other[ch] = AClasses.ClassOf[ch] >= AClasses.ResidueClasses;
    for (int b = 0; b < ANoOfSites; b += NucBlockSites) {
        const int n = std::min(NucBlockSites, ANoOfSites - b);
        std::int32_t *c = ACounts.data() + b;
        for (const char *row : ARows) {
            const auto *p = reinterpret_cast<const unsigned char *>(row) + b;
            for (int s = 0; s < n; ++s)
                c[s] += other[p[s]];
        }
        if (AProgress)
            AProgress(b + n);
    }
}

void CountDinucleotides(const std::vector<const char *> &ARows, int ANoOfSites,
                        TDinucleotideCounts &ACounts, const TSitesDone &AProgress)
{
    const std::size_t sites = static_cast<std::size_t>(std::max(ANoOfSites, 0));
    ACounts.CpG.assign(sites, 0);
    ACounts.TpG.assign(sites, 0);
    ACounts.CpA.assign(sites, 0);
    // Leaving out the last site keeps the read of p[s + 1] inside the row. With 4097 sites there
    // are 4096 pairs, and the last one reads index 4096. With fewer than two sites the loop does
    // not run and no progress is reported.
    const int pairs = ANoOfSites - 1;
    for (int b = 0; b < pairs; b += NucBlockSites) {
        const int n = std::min(NucBlockSites, pairs - b);
        std::int32_t *cg = ACounts.CpG.data() + b;
        std::int32_t *tg = ACounts.TpG.data() + b;
        std::int32_t *ca = ACounts.CpA.data() + b;
        for (const char *row : ARows) {
            const auto *p = reinterpret_cast<const unsigned char *>(row) + b;
            const std::int8_t *index = BaseTable.Index.data();
            for (int s = 0; s < n; ++s) {
                // Bases are T/U = 0, C = 1, A = 2, G = 3; any other character is -1 and matches
                // none of the three pairs. The comparisons are joined with & to avoid branches.
                const int x = index[p[s]];
                const int y = index[p[s + 1]];
                cg[s] += (x == 1) & (y == 3);
                tg[s] += (x == 0) & (y == 3);
                ca[s] += (x == 1) & (y == 2);
            }
        }
        if (AProgress)
            AProgress(b + n);
    }
}

void ComputeDegeneracy(const std::vector<const char *> &ARows,
                       const std::vector<std::int32_t> &AFirst,
                       const std::vector<std::int32_t> &ASecond,
                       const std::vector<std::int32_t> &AThird, const TRedundancyTable &ARedundancy,
                       const TDegeneracyMembers &AMembers, std::uint8_t *AAttrs,
                       const TSitesDone &AProgress)
{
    // The three vectors run in parallel, one entry per codon, so the shortest one sets the number
    // of codons handled.
    const std::size_t codons = std::min({AFirst.size(), ASecond.size(), AThird.size()});
    const TSiteAttrMask classes =
        AttrBit(AMembers.ZeroFold) | AttrBit(AMembers.TwoFold) | AttrBit(AMembers.FourFold);
    // A class value other than 0, 2 or 4 yields no bit, so it neither sets a class for the
    // position nor contradicts one.
    auto memberOf = [&AMembers](int ARedundancyClass) -> TSiteAttrMask {
        switch (ARedundancyClass) {
        case 0:
            return AttrBit(AMembers.ZeroFold);
        case 2:
            return AttrBit(AMembers.TwoFold);
        case 4:
            return AttrBit(AMembers.FourFold);
        default:
            return 0;
        }
    };
    constexpr std::size_t ReportEvery = 1024;
    for (std::size_t j = 0; j < codons; ++j) {
        // These are zero-based sites that index both the rows and the attribute sets; the three
        // need not be adjacent.
        const std::int32_t site[3] = {AFirst[j], ASecond[j], AThird[j]};
        TSiteAttrMask found[3] = {0, 0, 0};
        bool open[3] = {true, true, true};
        int stillOpen = 3;
        for (const char *row : ARows) {
            const auto *r = reinterpret_cast<const unsigned char *>(row);
            const int a = BaseTable.Index[r[site[0]]];
            const int b = BaseTable.Index[r[site[1]]];
            const int c = BaseTable.Index[r[site[2]]];
            // A -1 in any of the three sets the sign bit of the result, so one test rejects the
            // whole codon.
            if ((a | b | c) < 0)
                continue; // not a codon of four bases
            const int codon = 16 * a + 4 * b + c;
            for (int k = 0; k < 3; ++k) {
                if (!open[k])
                    continue;
                // Classes gather as bits, and clearing the lowest bit leaves something only if two
                // were set: 110 & 101 gives 100, whereas 010 & 001 gives 0.
                found[k] |= memberOf(ARedundancy[codon][k]);
                // Two different classes: the taxa disagree on this position.
                if ((found[k] & (found[k] - 1)) != 0) {
                    // Closing the position keeps later rows from giving it a class again after the
                    // disagreement.
                    found[k] = 0;
                    open[k] = false;
                    --stillOpen;
                }
            }
            // Once all three positions are closed, no further row can change the result.
            if (stillOpen == 0)
                break;
        }
        // The store also happens when nothing was found, so classes left from an earlier pass are
        // removed.
        for (int k = 0; k < 3; ++k) {
            std::uint8_t *set = AAttrs + std::size_t(site[k]) * SiteAttrSetBytes;
            StoreAttrSet(set, (LoadAttrSet(set) & ~classes) | found[k]);
        }
        if (AProgress && (j + 1) % ReportEvery == 0)
            AProgress(std::int64_t(j + 1));
    }
    // Progress counts codons here, not sites. This final call covers a partial last group and also
    // reports 0 when there are no codons.
    if (AProgress)
        AProgress(std::int64_t(codons));
}

void TranslateRow(const char *ARow, const std::vector<std::int32_t> &AFirst,
                  const std::vector<std::int32_t> &ASecond, const std::vector<std::int32_t> &AThird,
                  const char *ACodeTable, char AGapSym, char *AOut)
{
    // CodonToAmino knows upper-case bases only, so without this step a lower-case atg would come
    // out as "?".
    auto up = [](char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; };
    // AOut must have room for this many characters; no terminating NUL is written.
    const std::size_t codons = std::min({AFirst.size(), ASecond.size(), AThird.size()});
    for (std::size_t j = 0; j < codons; ++j)
        AOut[j] = CodonToAmino(up(ARow[AFirst[j]]), up(ARow[ASecond[j]]), up(ARow[AThird[j]]),
                               ACodeTable, AGapSym);
}

} // namespace SiteKernels
