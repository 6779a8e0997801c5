/*
 * Compares the block-wise site kernels with simple loops that read one site at a time. Random
 * alignment rows are long enough to cross block borders, and a difference is reported with its
 * site. The variability test starts from attribute sets that already hold another member, so it
 * also shows that the kernel adds its bits without clearing that one. The counting test covers
 * non-residues and neighbouring base pairs, including pairs split between two blocks.
 */
#include "datamodel/SiteAttributeKernels.h"
#include "datamodel/SiteAttributes.h"

#include <gtest/gtest.h>
#include <random>
#include <string>

namespace {

// Sites over several blocks of the kernels, with a ragged last block.
constexpr int Sites = 9001;

std::vector<std::string> RandomRows(int rows, const std::string &alphabet, unsigned seed)
{
    // The seed is fixed by the caller, so a failing site comes back in the next run with the same
    // standard library.
    std::mt19937 rng(seed);
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    std::vector<std::string> out(std::size_t(rows), std::string(Sites, ' '));
    for (auto &r : out)
        for (char &c : r)
            c = alphabet[pick(rng)];
    return out;
}

std::vector<const char *> Pointers(const std::vector<std::string> &rows)
{
    // The pointers refer to the strings in rows, which must outlive the result and stay unchanged.
    std::vector<const char *> p;
    for (const auto &r : rows)
        p.push_back(r.c_str());
    return p;
}

// The plain per-site reading of the variability rules.
TSiteAttrMask ReferenceVariability(const std::vector<std::string> &rows, int site,
                                   const std::string &residues,
                                   const SiteKernels::TVariabilityMembers &m)
{
    std::vector<int> counts(residues.size(), 0);
    TSiteAttrMask result = 0;
    int counted = 0;
    for (const auto &r : rows) {
        char c = char(std::toupper(static_cast<unsigned char>(r[std::size_t(site)])));
        if (c == 'U')
            c = 'T';
        const auto k = residues.find(c);
        if (k == std::string::npos) {
            // A non-residue marks the site but is left out of the counts: with ACGT as residues,
            // '-' sets the gap bit and 'N' or '?' the missing bit.
            result |= AttrBit(c == '-' ? m.Gap : m.Missing);
            continue;
        }
        ++counts[k];
        ++counted;
    }
    int distinct = 0, twice = 0;
    for (int n : counts) {
        distinct += n > 0;
        twice += n > 1;
    }
    // One residue or none allows no comparison, so the site becomes neither conserved nor
    // variable.
    if (counted < 2)
        return result;
    if (distinct == 1)
        return result | AttrBit(m.Conserved);
    result |= AttrBit(m.Variable);
    // AACC has two residues seen twice and is parsimony-informative. AAC has one, and with three
    // counted residues it is a singleton; AC has two counted residues and stays plain variable.
    if (twice >= 2)
        return result | AttrBit(m.ParsimInfo);
    return counted >= 3 ? result | AttrBit(m.Singleton) : result;
}

} // namespace

TEST(SiteKernels, BlockedVariabilityEqualsThePlainReading)
{
    const SiteKernels::TVariabilityMembers m{saNucGap,      saNucMissing,    saNucConserved,
                                             saNucVariable, saNucParsimInfo, saNucSingleton};
    struct Case
    {
        int rows;
        std::string alphabet, residues;
        bool amino;
    } cases[] = {
        {3, "AACGTu-N?", "ACGT", false},
        {7, "AAAAAAAAcgtTU-", "ACGT", false},
        {5, "ACDEFGHIKLMNPQRSTVWYBXZ*-kk", "ACDEFGHIKLMNPQRSTVWY", true},
    };
    for (const Case &c : cases) {
        const auto rows = RandomRows(c.rows, c.alphabet, unsigned(c.rows));
        std::vector<std::uint8_t> attrs(std::size_t(Sites) * SiteAttrSetBytes, 0);
        // Members the pass does not own stay as they were.
        for (int s = 0; s < Sites; ++s)
            AddAttr(attrs.data() + std::size_t(s) * SiteAttrSetBytes, saFirstPos);
        // The callback's last report must equal the number of sites, which covers the ragged last
        // block as well.
        std::int64_t lastDone = 0;
        SiteKernels::ComputeVariability(
            Pointers(rows), Sites,
            c.amino ? SiteKernels::AminoAcidClasses('-') : SiteKernels::NucleotideClasses('-'), m,
            attrs.data(), [&](std::int64_t done) { lastDone = done; });
        EXPECT_EQ(lastDone, Sites);
        for (int s = 0; s < Sites; ++s) {
            const TSiteAttrMask got = LoadAttrSet(attrs.data() + std::size_t(s) * SiteAttrSetBytes);
            ASSERT_EQ(got, ReferenceVariability(rows, s, c.residues, m) | AttrBit(saFirstPos))
                << "site " << s;
        }
    }
}

TEST(SiteKernels, CountsAcrossBlockBoundaries)
{
    const auto rows = RandomRows(4, "ACGTtuN-", 11);
    std::vector<std::int32_t> missing;
    SiteKernels::CountNonResidues(Pointers(rows), Sites, SiteKernels::NucleotideClasses('-'),
                                  missing, nullptr);
    SiteKernels::TDinucleotideCounts pairs;
    SiteKernels::CountDinucleotides(Pointers(rows), Sites, pairs, nullptr);
    auto up = [](char c) { return c == 'u' || c == 't' || c == 'U' ? 'T' : c; };
    for (int s = 0; s < Sites; ++s) {
        int m = 0, cg = 0, tg = 0, ca = 0;
        for (const auto &r : rows) {
            const char x = up(r[std::size_t(s)]);
            m += std::string("ACGT").find(x) == std::string::npos;
            // A pair is counted at its first site, so C at s and G at s + 1 add to CpG[s]. The
            // last site has no right neighbour and expects 0.
            if (s + 1 < Sites) {
                const char y = up(r[std::size_t(s) + 1]);
                cg += x == 'C' && y == 'G';
                tg += x == 'T' && y == 'G';
                ca += x == 'C' && y == 'A';
            }
        }
        ASSERT_EQ(missing[std::size_t(s)], m) << s;
        ASSERT_EQ(pairs.CpG[std::size_t(s)], cg) << s;
        ASSERT_EQ(pairs.TpG[std::size_t(s)], tg) << s;
        ASSERT_EQ(pairs.CpA[std::size_t(s)], ca) << s;
    }
}
