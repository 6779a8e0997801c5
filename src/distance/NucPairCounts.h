#pragma once

#include <cstdint>
#include <vector>

// Site-pair counting for nucleotide distances. Codes are A 0, T 1, C 2,
// G 3 and 4 for anything else (gap, missing, ambiguity); only sites where
// both sequences hold one of the four bases are counted.

inline constexpr std::uint8_t NucCodeOther = 4;

// Weighted counts of a pair: N[x][y] is the weight of the sites with base x
// in the first sequence and base y in the second.
struct TNucPairCounts
{
    double N[4][4] = {};
    double L = 0.0;  // valid common sites
    double Nd = 0.0; // differences among them
    void Finish();   // sets L and Nd from N
};

// Counts the first ANoOfSites sites of two code arrays, each site counted
// AWeights[k] times (every site once when AWeights is null). Returns false,
// leaving ACounts unfinished, when a code lies outside 0..4.
bool CountNucPairs(const std::uint8_t *ASeq1, const std::uint8_t *ASeq2, const int *AWeights,
                   int ANoOfSites, TNucPairCounts &ACounts);

// The sequences of an analysis held as one bit plane per base, so that the
// unweighted counts of a pair are sixteen AND-and-count passes over 64-site
// words. Built once per computation; read by any number of threads.
class TNucBitPlanes
{
public:
    // Returns false when a code lies outside 0..4 (the planes are then empty).
    bool Build(const std::vector<const std::uint8_t *> &ASequences, int ANoOfSites);
    void Clear();
    bool IsEmpty() const { return FWords == 0; }
    // Unweighted counts of sequences I and J; ACounts is finished.
    void Count(int I, int J, TNucPairCounts &ACounts) const;

private:
    const std::uint64_t *Plane(int ASeq, int ABase) const
    {
        return FBits.data() + (static_cast<std::size_t>(ASeq) * 4 + ABase) * FWords;
    }
    std::size_t FWords = 0;
    std::vector<std::uint64_t> FBits;
};
