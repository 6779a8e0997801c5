#pragma once

#include "treesearch/FitchKernel.h"

#include <QByteArray>
#include <QStringList>
#include <cstdint>
#include <vector>

// Where the state sets of an alignment come from; it decides which
// characters take part in the classification of the sites and which set
// stands for "any state".
enum class TMPCoding
{
    NucleotideLetters,  // A 1, T/U 2, C 4, G 8, ambiguity letters as unions
    AminoAcidLetters,   // one bit per residue, alphabetical
    EncodedNucleotides, // bytes of the sequence data set
    EncodedAminoAcids,  // 32-bit codes of the sequence data set
};

// The sites of an alignment for parsimony: every character as a set of
// states, the parsimony-informative sites, the fixed length of the variable
// uninformative ones, each taxon's autapomorphies, and the informative sites
// merged into weighted patterns and packed for the Fitch kernel.
class TMPSitePatterns
{
public:
    // ACodes[t][s]: the state set of taxon t at site s; every row has
    // ANoOfSites sets.
    TMPSitePatterns(std::vector<std::vector<std::uint32_t>> ACodes, int ANoOfSites,
                    TMPCoding ACoding);

    // Sets of letters; a string shorter or longer than the first is refused.
    static std::vector<std::vector<std::uint32_t>> CodesOfStrings(const QStringList &ASeqs,
                                                                  TMPCoding ACoding);
    // Sets of prepared rows (bytes, or native 32-bit cells).
    static std::vector<std::vector<std::uint32_t>> CodesOfRows(const std::vector<QByteArray> &ARows,
                                                               int ANoOfSites, bool AFourByteCells);
    static std::uint32_t NucleotideLetterSet(QChar C);
    static std::uint32_t AminoAcidLetterSet(QChar C);
    // The set of a character that is no state of the coding.
    static std::uint32_t AnySet(TMPCoding ACoding);

    int NoOfOTUs() const { return FNoOfOTUs; }
    int NoOfSites() const { return FNoOfSites; }
    int NoOfInfoSites() const { return int(FInfoSiteIndex.size()); }
    int UninformativeLength() const { return FUninformativeLength; }
    bool IsInfoSite(int s) const { return FInfoSites[size_t(s)]; }
    const std::vector<bool> &InfoSites() const { return FInfoSites; }
    int AutapoCount(int t) const { return FAutapoCount[size_t(t)]; }
    // The state set of taxon t at its i-th informative site (site order).
    std::uint32_t InfoCode(int t, int i) const
    {
        return FCodes[size_t(t)][size_t(FInfoSiteIndex[size_t(i)])];
    }
    std::uint32_t Code(int t, int s) const { return FCodes[size_t(t)][size_t(s)]; }

    // AWeights[s] is the weight of site s counting from 1 (AWeights[0] is
    // not read); the sites that take part in the Fitch steps are taken. An
    // array too short for the sites is refused.
    void SetWeights(const std::vector<int> &AWeights);
    bool HasWeights() const { return !FSiteWeights.empty(); }
    // The summed weights of the informative sites.
    int WeightedInfoSites() const;

    // Sites whose steps are counted on the tree: the informative ones and
    // the uninformative ones that hold a partly ambiguous character, whose
    // steps depend on the tree (the fixed count of the others does not).
    int NoOfFitchSites() const { return int(FFitchSites.size()); }
    int FitchSite(int i) const { return FFitchSites[size_t(i)]; }
    // Distinct columns of those sites, each with its number of sites.
    int NoOfPatterns() const { return int(FPatternSites.size()); }
    int PatternSiteCount(int p) const { return int(FPatternSites[size_t(p)].size()); }
    std::uint32_t PatternCode(int t, int p) const
    {
        return Code(t, FPatternSites[size_t(p)].front());
    }

    // The packed leaf sets of the patterns of non-zero weight.
    const TFitchLayout &Layout() const { return FLayout; }
    const TFitchWord *LeafSet(int t) const
    {
        return FLeafSets.data() + size_t(t) * size_t(FLayout.Words());
    }

private:
    void Classify(TMPCoding ACoding);
    void MergePatterns();
    void Pack();

    int FNoOfOTUs;
    int FNoOfSites;
    TMPCoding FCoding;
    std::vector<std::vector<std::uint32_t>> FCodes;
    std::vector<bool> FInfoSites;
    std::vector<int> FInfoSiteIndex;
    std::vector<int> FFitchSites;
    std::vector<int> FAutapoCount;
    int FUninformativeLength = 0;
    // One weight per Fitch site (empty: all 1).
    std::vector<int> FSiteWeights;
    // Site numbers of every pattern, and the pattern of each Fitch site.
    std::vector<std::vector<int>> FPatternSites;
    std::vector<int> FPatternOfSite;
    std::vector<std::int32_t> FBlockWeights;
    std::vector<TFitchWord> FLeafSets;
    TFitchLayout FLayout;
};
