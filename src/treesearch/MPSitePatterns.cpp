/*
 * Turns aligned sequences into one state set per taxon and site, and packs the sites whose steps
 * depend on the tree into bit planes for Fitch parsimony counting, 64 patterns to a block.
 * CodesOfStrings and CodesOfRows produce the sets; the constructor then sorts the sites by kind,
 * merges equal columns into patterns and packs them. FFitchSites ties the steps together:
 * FPatternOfSite and FSiteWeights run parallel to it. SetWeights repeats only the packing, since
 * weights change neither the kinds nor the patterns.
 */
#include "treesearch/MPSitePatterns.h"

#include "foundation/ErrorMessages.h"
#include "foundation/ResidueCodes.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <map>
#include <unordered_map>

namespace {

// Decides which codes Classify may tally. Encoded amino acids count even when they hold several
// states, while the other codings need exactly one.
bool IsUsable(std::uint32_t ACode, TMPCoding ACoding)
{
    switch (ACoding) {
    case TMPCoding::NucleotideLetters:
    case TMPCoding::EncodedNucleotides:
        return ACode == 1 || ACode == 2 || ACode == 4 || ACode == 8;
    case TMPCoding::AminoAcidLetters:
        return std::popcount(ACode) == 1 && ACode < (1u << 20);
    case TMPCoding::EncodedAminoAcids:
        return ACode != std::uint32_t(AminoAcidUnknownBitCode);
    }
    return false;
}

} // namespace

// A, T or U, C and G are the bits 1, 2, 4 and 8, and an ambiguity letter is the union of its
// bases: Y is T or C, 2 + 4 = 6. Gaps and unknown letters fall to 15, all four bases.
std::uint32_t TMPSitePatterns::NucleotideLetterSet(QChar C)
{
    switch (ResidueUpper(C).unicode()) {
    case 'A':
        return 1;
    case 'T':
    case 'U':
        return 2;
    case 'C':
        return 4;
    case 'G':
        return 8;
    case 'W':
        return 3;
    case 'M':
        return 5;
    case 'Y':
        return 6;
    case 'H':
        return 7;
    case 'R':
        return 9;
    case 'K':
        return 10;
    case 'D':
        return 11;
    case 'S':
        return 12;
    case 'V':
        return 13;
    case 'B':
        return 14;
    default:
        return 15;
    }
}

std::uint32_t TMPSitePatterns::AminoAcidLetterSet(QChar C)
{
    // strchr also finds the terminating zero, and toLatin1 gives 0 for a character outside
    // Latin-1. Without the test of *p such a character would get a bit beyond the last letter.
    const char *p = std::strchr(AminoAcidLetters, ResidueUpper(C).toLatin1());
    if (C.isNull() || p == nullptr || *p == '\0')
        return AnySet(TMPCoding::AminoAcidLetters);
    return 1u << (p - AminoAcidLetters);
}

// Classify and Pack recognise missing data by equality with this value, so the code makers have to
// use exactly this set for it.
std::uint32_t TMPSitePatterns::AnySet(TMPCoding ACoding)
{
    switch (ACoding) {
    case TMPCoding::NucleotideLetters:
        return 15;
    case TMPCoding::AminoAcidLetters:
        return 0xFFFFF;
    case TMPCoding::EncodedNucleotides:
        return NucBitMissing;
    case TMPCoding::EncodedAminoAcids:
        return std::uint32_t(AminoAcidUnknownBitCode);
    }
    return 0;
}

// The result is indexed by sequence, then site. The length of the first sequence sets the length
// for the rest, and an empty list gives no rows.
std::vector<std::vector<std::uint32_t>> TMPSitePatterns::CodesOfStrings(const QStringList &ASeqs,
                                                                        TMPCoding ACoding)
{
    std::vector<std::vector<std::uint32_t>> codes;
    codes.reserve(size_t(ASeqs.size()));
    const int sites = ASeqs.isEmpty() ? 0 : int(ASeqs.first().size());
    const auto setOf = [ACoding](QChar AChar) {
        return ACoding == TMPCoding::AminoAcidLetters ? AminoAcidLetterSet(AChar)
                                                      : NucleotideLetterSet(AChar);
    };
    // The sets of the first 256 characters looked up once: case folding
    // character by character was most of the time on long alignments.
    std::uint32_t latin1[256];
    for (int c = 0; c < 256; ++c)
        latin1[c] = setOf(QChar(char16_t(c)));
    for (int t = 0; t < ASeqs.size(); ++t) {
        const QString &seq = ASeqs[t];
        if (seq.size() != sites)
            RaiseErrorMessage(ErrorCodeUnexpected,
                              QStringLiteral("Sequence %1 has %2 sites where the first has %3; the "
                                             "sequences must be aligned.")
                                  .arg(t + 1)
                                  .arg(seq.size())
                                  .arg(sites),
                              true);
        std::vector<std::uint32_t> row(static_cast<size_t>(sites));
        const QChar *chars = seq.constData();
        for (int s = 0; s < sites; ++s) {
            const char16_t u = chars[s].unicode();
            // The table covers only values below 256; any other character is converted on its own.
            row[size_t(s)] = u < 256 ? latin1[u] : setOf(chars[s]);
        }
        codes.push_back(std::move(row));
    }
    return codes;
}

std::vector<std::vector<std::uint32_t>>
TMPSitePatterns::CodesOfRows(const std::vector<QByteArray> &ARows, int ANoOfSites,
                             bool AFourByteCells)
{
    std::vector<std::vector<std::uint32_t>> codes;
    // Widened before multiplying, so a large site count times 4 does not overflow an int. Rows
    // longer than needed pass and their tail is ignored.
    const qsizetype need = qsizetype(ANoOfSites) * (AFourByteCells ? 4 : 1);
    for (const QByteArray &row : ARows) {
        if (ANoOfSites < 0 || row.size() < need)
            RaiseErrorMessage(
                ErrorCodeUnexpected,
                QStringLiteral("A sequence holds fewer sites than the analysis needs."), true);
        std::vector<std::uint32_t> out(static_cast<size_t>(ANoOfSites));
        for (int s = 0; s < ANoOfSites; ++s) {
            if (AFourByteCells) {
                std::int32_t v;
                // Copied bytewise because the row data need not be aligned for a 32-bit read; the
                // cells are taken in the byte order of the machine.
                std::memcpy(&v, row.constData() + qsizetype(s) * 4, 4);
                out[size_t(s)] = std::uint32_t(v);
            } else {
                // The cast to an unsigned byte stops sign extension, which could turn 0x80 into
                // 0xFFFFFF80.
                out[size_t(s)] = std::uint8_t(row[s]);
            }
        }
        codes.push_back(std::move(out));
    }
    return codes;
}

// FNoOfOTUs has to be initialised before FCodes, because the move empties ACodes. The three steps
// run in this order: merging needs the sites Classify selects, and packing needs the patterns.
TMPSitePatterns::TMPSitePatterns(std::vector<std::vector<std::uint32_t>> ACodes, int ANoOfSites,
                                 TMPCoding ACoding)
    : FNoOfOTUs(int(ACodes.size())), FNoOfSites(ANoOfSites), FCoding(ACoding),
      FCodes(std::move(ACodes))
{
    for (const auto &row : FCodes)
        if (int(row.size()) != FNoOfSites)
            RaiseErrorMessage(
                ErrorCodeUnexpected,
                QStringLiteral("The sequences must all have the same number of sites."), true);
    Classify(ACoding);
    MergePatterns();
    Pack();
}

// Sorts each site by its usable codes. Two codes that each occur at least twice make it
// informative, and its steps are counted on the tree; without partly ambiguous sets the other
// sites cost the same on every tree and go into FUninformativeLength. It appends to the site lists
// without clearing them, so it is meant for a fresh object.
void TMPSitePatterns::Classify(TMPCoding ACoding)
{
    struct TTally
    {
        std::uint32_t Set;
        int Count;
        int First;
    };
    FInfoSites.assign(size_t(FNoOfSites), false);
    FAutapoCount.assign(size_t(FNoOfOTUs), 0);
    FUninformativeLength = 0;
    std::vector<TTally> tally;
    const std::uint32_t anySet = AnySet(ACoding);
    for (int s = 0; s < FNoOfSites; ++s) {
        tally.clear();
        int usable = 0;
        bool partlyAmbiguous = false;
        for (int t = 0; t < FNoOfOTUs; ++t) {
            const std::uint32_t c = FCodes[size_t(t)][size_t(s)];
            // Neither a single state nor missing data; one such taxon is enough to keep the site
            // from getting a fixed length.
            if (c != anySet && std::popcount(c) != 1)
                partlyAmbiguous = true;
            if (!IsUsable(c, ACoding))
                continue;
            ++usable;
            auto it = std::find_if(tally.begin(), tally.end(),
                                   [c](const TTally &x) { return x.Set == c; });
            if (it == tally.end())
                tally.push_back({c, 1, t});
            else
                ++it->Count;
        }
        // At most one distinct usable code: no steps, unless a partly ambiguous set could force
        // some.
        if (tally.size() < 2) {
            if (partlyAmbiguous)
                FFitchSites.push_back(s);
            continue;
        }
        int singletons = 0;
        int shared = 0;
        for (const TTally &x : tally) {
            if (x.Count == 1) {
                ++singletons;
                // Credited to the one taxon holding the code, on informative sites as well.
                ++FAutapoCount[size_t(x.First)];
            } else {
                ++shared;
            }
        }
        if (shared >= 2) {
            FInfoSites[size_t(s)] = true;
            FInfoSiteIndex.push_back(s);
            FFitchSites.push_back(s);
        } else if (partlyAmbiguous) {
            // A partly ambiguous set may share a state with several others, so
            // the steps of the site are counted on the tree instead.
            FFitchSites.push_back(s);
        } else {
            // Each singleton costs one step away from the shared code, but when all codes are
            // singletons one of them is the starting state. A, A, C, G gives 2 and A, C, G also
            // gives 3 - 1 = 2.
            FUninformativeLength += singletons == usable ? singletons - 1 : singletons;
        }
    }
}

// Numbers the patterns by first appearance. If Fitch sites 3, 7 and 9 have equal columns at 3 and
// 9, FPatternSites becomes {3, 9} and {7}, and FPatternOfSite becomes 0, 1, 0.
void TMPSitePatterns::MergePatterns()
{
    // Sites are told apart by a hash of their column and then compared
    // with the first site of each pattern of that hash: no key is copied per
    // site or per pattern.
    std::unordered_map<std::uint64_t, std::vector<int>> patternsOfHash;
    FPatternOfSite.assign(FFitchSites.size(), 0);
    const auto sameColumn = [this](int AFirst, int ASecond) {
        for (int t = 0; t < FNoOfOTUs; ++t)
            if (FCodes[size_t(t)][size_t(AFirst)] != FCodes[size_t(t)][size_t(ASecond)])
                return false;
        return true;
    };
    for (size_t i = 0; i < FFitchSites.size(); ++i) {
        const int s = FFitchSites[i];
        std::uint64_t hash = 14695981039346656037ull;
        for (int t = 0; t < FNoOfOTUs; ++t)
            hash = (hash ^ FCodes[size_t(t)][size_t(s)]) * 1099511628211ull;
        // Different columns may share a hash, so a pattern is accepted only after the full
        // comparison.
        std::vector<int> &candidates = patternsOfHash[hash];
        int p = -1;
        for (int c : candidates)
            if (sameColumn(FPatternSites[size_t(c)].front(), s)) {
                p = c;
                break;
            }
        if (p < 0) {
            p = int(FPatternSites.size());
            candidates.push_back(p);
            FPatternSites.emplace_back();
        }
        FPatternSites[size_t(p)].push_back(s);
        FPatternOfSite[i] = p;
    }
}

// Rebuilds weights, layout and leaf sets from scratch, so it can run again after each change of
// weights. Patterns whose weight sums to 0 get no slot.
void TMPSitePatterns::Pack()
{
    const int patterns = NoOfPatterns();
    // Summed in 64 bits, as many sites can fall into one pattern.
    std::vector<std::int64_t> weight(size_t(patterns), 0);
    for (size_t i = 0; i < FFitchSites.size(); ++i)
        weight[size_t(FPatternOfSite[i])] += FSiteWeights.empty() ? 1 : FSiteWeights[i];

    // The states that occur, as planes; the any-state set stands for all of
    // them. Leaving out states that only the any-state set holds changes no
    // step count.
    const std::uint32_t any = AnySet(FCoding);
    std::uint32_t used = 0;
    for (int p = 0; p < patterns; ++p)
        for (int t = 0; t < FNoOfOTUs; ++t) {
            const std::uint32_t c = PatternCode(t, p);
            if (c != any)
                used |= c;
        }
    std::vector<int> planeOfBit(32, -1);
    int planes = 0;
    // Numbers the occurring states without gaps: if only bits 0 and 2 occur, they become planes 0
    // and 1.
    for (int b = 0; b < 32; ++b)
        if (used & (1u << b))
            planeOfBit[size_t(b)] = planes++;

    // Patterns of one weight share blocks.
    std::map<std::int64_t, std::vector<int>> byWeight;
    for (int p = 0; p < patterns; ++p)
        if (weight[size_t(p)] > 0)
            byWeight[weight[size_t(p)]].push_back(p);
    std::vector<int> slotPattern;
    FBlockWeights.clear();
    for (const auto &[w, list] : byWeight) {
        const size_t blocks = (list.size() + 63) / 64;
        for (size_t b = 0; b < blocks; ++b)
            FBlockWeights.push_back(std::int32_t(w));
        slotPattern.insert(slotPattern.end(), list.begin(), list.end());
        // Fills the group up to a block boundary, since a block has a single weight. 70 patterns
        // of weight 1 take 2 blocks, slots 70 to 127 hold -1, and the next weight starts at slot
        // 128.
        slotPattern.resize(FBlockWeights.size() * 64, -1);
    }
    FLayout.Planes = planes;
    FLayout.Blocks = int(FBlockWeights.size());
    // Points into FBlockWeights, so it is set only after the last block has been added.
    FLayout.BlockWeights = FBlockWeights.data();
    const size_t words = size_t(FLayout.Words());
    FLeafSets.assign(words * size_t(FNoOfOTUs), 0);
    for (int t = 0; t < FNoOfOTUs; ++t) {
        TFitchWord *set = FLeafSets.data() + size_t(t) * words;
        for (size_t slot = 0; slot < slotPattern.size(); ++slot) {
            const int p = slotPattern[slot];
            // Padding slots hold every used state in every taxon; their intersections never run
            // empty, so they add no steps.
            const std::uint32_t c = p < 0 ? any : PatternCode(t, p);
            TFitchWord *block = set + (slot / 64) * size_t(planes);
            const TFitchWord bit = TFitchWord(1) << (slot % 64);
            // The used states of the set, the any-state set holding them all.
            for (std::uint32_t states = c == any ? used : c & used; states; states &= states - 1)
                block[planeOfBit[size_t(std::countr_zero(states))]] |= bit;
        }
    }
}

// AWeights counts sites from 1, so the weight of site s is at s + 1 and entry 0 is not read. Only
// the weights of Fitch sites are checked and kept.
void TMPSitePatterns::SetWeights(const std::vector<int> &AWeights)
{
    std::vector<int> w;
    w.reserve(FFitchSites.size());
    for (int s : FFitchSites) {
        if (size_t(s) + 1 >= AWeights.size())
            RaiseErrorMessage(ErrorCodeUnexpected,
                              QStringLiteral("The site weights do not cover every site."), true);
        if (AWeights[size_t(s) + 1] < 0)
            RaiseErrorMessage(ErrorCodeUnexpected, QStringLiteral("A site weight is negative."),
                              true);
        w.push_back(AWeights[size_t(s) + 1]);
    }
    // Replaced only after the loop, in the order of FFitchSites, which Pack and WeightedInfoSites
    // index alongside it.
    FSiteWeights = std::move(w);
    Pack();
}

// Every informative site is also a Fitch site, so walking FFitchSites finds them all; the partly
// ambiguous ones among them are skipped. Before SetWeights each site counts once.
int TMPSitePatterns::WeightedInfoSites() const
{
    if (FSiteWeights.empty())
        return NoOfInfoSites();
    int sum = 0;
    for (size_t i = 0; i < FFitchSites.size(); ++i)
        if (FInfoSites[size_t(FFitchSites[i])])
            sum += FSiteWeights[i];
    return sum;
}
