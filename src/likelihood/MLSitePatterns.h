#pragma once

#include <QStringList>

#include <cstdint>
#include <vector>

class TSubstitutionModel;

// The states a character allows, bit k for state k (the tip vector as a
// set): one for a definite state, two or three for a nucleotide ambiguity
// code, every state for anything else.
std::uint32_t ResidueStateSet(QChar AChar, bool AAminoAcids);

// The columns of an alignment merged into site patterns: columns that show
// the same character class in every taxon (and the same constant state) are
// computed once and counted with the sum of their weights. Columns of
// weight 0 belong to no pattern.
//
// Character classes: nucleotides A, T (T and U), C, G, R, Y, M, K, W, S, B,
// V, D, H and one rest class (gaps, N, ? and every other character);
// amino acids the 20 letters in state order and the rest class. The tip
// table gives each class its vector (1 = state allowed).
class TMLSitePatterns
{
public:
    // Builds the patterns of ASeqs (one string per taxon, all of one length)
    // with the model's data type, site weights and constant-site states.
    void Build(const QStringList &ASeqs, const TSubstitutionModel &AModel);

    int NoOfPatterns() const { return FNoOfPatterns; }
    int NoOfTaxa() const { return FNoOfTaxa; }
    int NoOfStates() const { return FNoOfStates; }
    // Class code of taxon t in every pattern (NoOfPatterns entries).
    const std::uint8_t *Codes(int t) const
    {
        return FCodes.data() + std::size_t(t) * FNoOfPatterns;
    }
    // Rows of NoOfStates values, one per class code.
    const double *TipTable() const { return FTipTable.data(); }
    int TipTableRows() const { return FTipTableRows; }

    // Per pattern: the summed weight, the number of sites, and the constant
    // states: those every character allows (bit k for state k), none at a
    // variable site, all at a site without data.
    const std::vector<double> &Weight() const { return FWeight; }
    const std::vector<int> &SiteCount() const { return FSiteCount; }
    const std::vector<std::uint32_t> &ConstStates() const { return FConstStates; }
    // The summed frequency of a pattern's constant states under AModel: what
    // the invariant class's site likelihood is, over its proportion.
    double ConstFreq(int APattern, const TSubstitutionModel &AModel) const;
    // Per site 1..N (entry 0 unused): its pattern, or -1 when excluded.
    const std::vector<int> &SitePattern() const { return FSitePattern; }

private:
    int FNoOfPatterns = 0;
    int FNoOfTaxa = 0;
    int FNoOfStates = 4;
    int FTipTableRows = 0;
    std::vector<std::uint8_t> FCodes;
    std::vector<double> FTipTable;
    std::vector<double> FWeight;
    std::vector<int> FSiteCount;
    std::vector<std::uint32_t> FConstStates;
    std::vector<int> FSitePattern;
};
