/*
 * Turns two nucleotide code sequences into a 4 x 4 table of base pairs, with its total and its
 * number of differences, by one of two routes. The direct route walks the sites and takes optional
 * weights. The bit-plane route packs the sequences once, then gets each cell as the population
 * count of two ANDed planes. Both fill the cells and then call Finish, so the same unweighted
 * sites give the same counts.
 */
#include "distance/NucPairCounts.h"

#include <bit>

void TNucPairCounts::Finish()
{
    L = 0.0;
    Nd = 0.0;
    for (int x = 0; x < 4; ++x)
        for (int y = 0; y < 4; ++y) {
            L += N[x][y];
            if (x != y)
                Nd += N[x][y];
        }
}

bool CountNucPairs(const std::uint8_t *ASeq1, const std::uint8_t *ASeq2, const int *AWeights,
                   int ANoOfSites, TNucPairCounts &ACounts)
{
    // A 5 x 5 table indexed by 5a + b keeps the loop free of branches on
    // the code; row and column 4 are dropped at the end.
    std::int64_t table[25] = {};
    // An odd code is clamped to 4 so that the index stays inside the table, and is remembered here
    // instead of ending the loop. Codes 7 and 2, for example, land in cell 4 * 5 + 2 = 22 and set
    // the flag.
    bool bad = false;
    if (AWeights) {
        for (int k = 0; k < ANoOfSites; ++k) {
            const unsigned a = ASeq1[k];
            const unsigned b = ASeq2[k];
            bad |= (a > 4) | (b > 4);
            table[(a > 4 ? 4 : a) * 5 + (b > 4 ? 4 : b)] += AWeights[k];
        }
    } else {
        for (int k = 0; k < ANoOfSites; ++k) {
            const unsigned a = ASeq1[k];
            const unsigned b = ASeq2[k];
            bad |= (a > 4) | (b > 4);
            ++table[(a > 4 ? 4 : a) * 5 + (b > 4 ? 4 : b)];
        }
    }
    if (bad)
        return false;
    // The stride stays 5 on reading: x = 1, y = 3 is table[8].
    for (int x = 0; x < 4; ++x)
        for (int y = 0; y < 4; ++y)
            ACounts.N[x][y] = static_cast<double>(table[x * 5 + y]);
    ACounts.Finish();
    return true;
}

bool TNucBitPlanes::Build(const std::vector<const std::uint8_t *> &ASequences, int ANoOfSites)
{
    Clear();
    // Rounds up to whole words: 64 sites take one word, 65 take two.
    const std::size_t words = (static_cast<std::size_t>(ANoOfSites) + 63) / 64;
    // Ordered by sequence, then base, then word. The planes are filled in a local vector, so a bad
    // code leaves the object as empty as Clear made it.
    std::vector<std::uint64_t> bits(ASequences.size() * 4 * words, 0);
    for (std::size_t s = 0; s < ASequences.size(); ++s) {
        const std::uint8_t *seq = ASequences[s];
        std::uint64_t *planes = bits.data() + s * 4 * words;
        for (int k = 0; k < ANoOfSites; ++k) {
            const unsigned code = seq[k];
            if (code > 4)
                return false;
            // Site 70 with code 2 sets bit 6 of word 1 in plane 2. Code 4 sets no bit, so the site
            // vanishes from every AND.
            if (code < 4)
                planes[code * words + k / 64] |= std::uint64_t{1} << (k % 64);
        }
    }
    FWords = words;
    FBits = std::move(bits);
    return true;
}

void TNucBitPlanes::Clear()
{
    FWords = 0;
    FBits.clear();
}

namespace {

using TCountPlanes = void (*)(const std::uint64_t *const *, const std::uint64_t *const *,
                              std::size_t, std::int64_t *);

// Inlining is forced so that the population count is compiled for the target of the function it
// lands in.
[[gnu::always_inline]] inline void CountPlanesBody(const std::uint64_t *const *APlanes1,
                                                   const std::uint64_t *const *APlanes2,
                                                   std::size_t AWords, std::int64_t *ACells)
{
    // One pass over the words with sixteen running counts keeps both
    // pairs of planes in the first-level cache.
    std::int64_t n[16] = {};
    for (std::size_t w = 0; w < AWords; ++w) {
        const std::uint64_t a[4] = {APlanes1[0][w], APlanes1[1][w], APlanes1[2][w], APlanes1[3][w]};
        const std::uint64_t b[4] = {APlanes2[0][w], APlanes2[1][w], APlanes2[2][w], APlanes2[3][w]};
        // A site has at most one bit among a sequence's four planes, so it adds to at most one of
        // the sixteen cells.
        for (int x = 0; x < 4; ++x)
            for (int y = 0; y < 4; ++y)
                n[x * 4 + y] += std::popcount(a[x] & b[y]);
    }
    for (int c = 0; c < 16; ++c)
        ACells[c] = n[c];
}

void CountPlanesPortable(const std::uint64_t *const *APlanes1, const std::uint64_t *const *APlanes2,
                         std::size_t AWords, std::int64_t *ACells)
{
    CountPlanesBody(APlanes1, APlanes2, AWords, ACells);
}

#if defined(__x86_64__) && defined(__GNUC__)
// The same loop with the processor's population-count instruction, chosen
// by an ordinary test of the processor at first use: a load-time resolver
// (function multi-versioning) runs before sanitizer run-times are ready.
[[gnu::target("popcnt")]] void CountPlanesPopcnt(const std::uint64_t *const *APlanes1,
                                                 const std::uint64_t *const *APlanes2,
                                                 std::size_t AWords, std::int64_t *ACells)
{
    CountPlanesBody(APlanes1, APlanes2, AWords, ACells);
}

TCountPlanes ChooseCountPlanes()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("popcnt") ? CountPlanesPopcnt : CountPlanesPortable;
}
#else
// Elsewhere the compiler's own choice for the target serves.
TCountPlanes ChooseCountPlanes()
{
    return CountPlanesPortable;
}
#endif

void CountPlanes(const std::uint64_t *const *APlanes1, const std::uint64_t *const *APlanes2,
                 std::size_t AWords, std::int64_t *ACells)
{
    static const TCountPlanes chosen = ChooseCountPlanes();
    chosen(APlanes1, APlanes2, AWords, ACells);
}

} // namespace

void TNucBitPlanes::Count(int I, int J, TNucPairCounts &ACounts) const
{
    const std::uint64_t *planes1[4];
    const std::uint64_t *planes2[4];
    for (int x = 0; x < 4; ++x) {
        planes1[x] = Plane(I, x);
        planes2[x] = Plane(J, x);
    }
    std::int64_t cells[16];
    CountPlanes(planes1, planes2, FWords, cells);
    for (int x = 0; x < 4; ++x)
        for (int y = 0; y < 4; ++y)
            ACounts.N[x][y] = static_cast<double>(cells[x * 4 + y]);
    ACounts.Finish();
}
