/*
 * Compresses an alignment into distinct site patterns so that equal columns need computing just
 * once. Build turns each residue into a small class code, uses the codes of a column plus its
 * constant state as a hash key, and adds up weights and site counts per key. The same class tables
 * supply the tip vectors and the bit sets of allowed states, which ConstFreq later turns into a
 * frequency sum.
 */
#include "likelihood/MLSitePatterns.h"

#include "foundation/ResidueCodes.h"
#include "likelihood/SubstitutionModel.h"

#include <bit>
#include <cstring>
#include <string>
#include <unordered_map>

namespace {

// Nucleotide classes in code order and the states (A T C G) each allows.
constexpr char NucleotideClasses[] = "ATCGRYMKWSBVDH";
// Equals the number of letters in NucleotideClasses, so it is both the search limit and the index
// of the last, all-ones row below.
constexpr std::uint8_t NucleotideRestClass = 14;
// Rows follow the letters of NucleotideClasses and columns the states A, T, C, G, so both orders
// must change together. Row 4, for R, allows A and G.
constexpr int NucleotideClassStates[15][4] = {
    {1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}, {1, 0, 0, 1},
    {0, 1, 1, 0}, {1, 0, 1, 0}, {0, 1, 0, 1}, {1, 1, 0, 0}, {0, 0, 1, 1},
    {0, 1, 1, 1}, {1, 0, 1, 1}, {1, 1, 0, 1}, {1, 1, 1, 0}, {1, 1, 1, 1},
};
constexpr std::uint8_t AminoAcidRestClass = NoOfAminoAcidStates;

std::uint8_t NucleotideClass(QChar AChar)
{
    const char c = ResidueUpper(AChar).toLatin1();
    // U shares code 1 with T, so RNA and DNA spellings fall into the same pattern.
    if (c == 'U')
        return 1;
    for (std::uint8_t k = 0; k < NucleotideRestClass; ++k)
        if (c == NucleotideClasses[k])
            return k;
    return NucleotideRestClass;
}

std::uint8_t AminoAcidClass(QChar AChar)
{
    const int state = AminoAcidStateIndex(AChar);
    return state >= 0 ? std::uint8_t(state) : AminoAcidRestClass;
}

std::uint32_t ClassStateSet(std::uint8_t AClass, bool AAminoAcids)
{
    // A definite amino acid sets one bit; the rest class sets all state bits by subtracting 1 from
    // the next higher power of two.
    if (AAminoAcids)
        return AClass < AminoAcidRestClass ? std::uint32_t(1) << AClass
                                           : (std::uint32_t(1) << NoOfAminoAcidStates) - 1;
    std::uint32_t states = 0;
    // For R, columns 0 and 3 are set, which gives 1 + 8 = 9.
    for (int k = 0; k < NoOfNucleotideStates; ++k)
        if (NucleotideClassStates[AClass][k])
            states |= std::uint32_t(1) << k;
    return states;
}

} // namespace

std::uint32_t ResidueStateSet(QChar AChar, bool AAminoAcids)
{
    return ClassStateSet(AAminoAcids ? AminoAcidClass(AChar) : NucleotideClass(AChar), AAminoAcids);
}

double TMLSitePatterns::ConstFreq(int APattern, const TSubstitutionModel &AModel) const
{
    double sum = 0.0;
    // Each round takes the lowest set bit and then clears it. A set of 9 adds the frequencies of
    // states 0 and 3; an empty set gives 0.
    for (std::uint32_t states = FConstStates[APattern]; states != 0; states &= states - 1)
        sum += AModel.GetFreq(std::countr_zero(states));
    return sum;
}

void TMLSitePatterns::Build(const QStringList &ASeqs, const TSubstitutionModel &AModel)
{
    const bool aminoAcids = AModel.SeqDataType == SeqDataTypeAminoAcid;
    FNoOfTaxa = static_cast<int>(ASeqs.size());
    FNoOfStates = aminoAcids ? NoOfAminoAcidStates : NoOfNucleotideStates;
    FTipTableRows = aminoAcids ? AminoAcidRestClass + 1 : NucleotideRestClass + 1;
    FTipTable.assign(std::size_t(FTipTableRows) * FNoOfStates, 0.0);
    for (int code = 0; code < FTipTableRows; ++code)
        for (int k = 0; k < FNoOfStates; ++k)
            FTipTable[code * FNoOfStates + k] =
                aminoAcids ? (code == AminoAcidRestClass || code == k ? 1.0 : 0.0)
                           : NucleotideClassStates[code][k];

    const int sites = FNoOfTaxa > 0 ? static_cast<int>(ASeqs.first().size()) : 0;
    // Sites count from 1, hence the extra entry; -1 stays for columns skipped below.
    FSitePattern.assign(sites + 1, -1);
    FWeight.clear();
    FSiteCount.clear();
    FConstStates.clear();
    std::vector<std::string> columns;
    std::unordered_map<std::string, int> known;
    // Codes may be zero bytes, which is fine because std::string compares by its full length.
    std::string key(std::size_t(FNoOfTaxa) + sizeof(int), '\0');
    for (int s = 1; s <= sites; ++s) {
        // Weights are indexed from 1 like s, while the sequence strings are read at s - 1.
        const int weight = AModel.SiteWeights ? (*AModel.SiteWeights)[s] : 1;
        if (weight < 1)
            continue;
        for (int t = 0; t < FNoOfTaxa; ++t)
            key[t] = char(aminoAcids ? AminoAcidClass(ASeqs[t][s - 1])
                                     : NucleotideClass(ASeqs[t][s - 1]));
        const int constState = s < static_cast<int>(AModel.ConstSiteState.size())
                                   ? AModel.ConstSiteState[s]
                                   : SiteStateVariable;
        // With the constant state in the key, columns of equal residues but different constant
        // states stay apart.
        std::memcpy(key.data() + FNoOfTaxa, &constState, sizeof(int));
        // The current pattern count is the index a new key receives, so patterns are numbered by
        // first appearance.
        const auto [it, inserted] = known.emplace(key, static_cast<int>(FWeight.size()));
        if (inserted) {
            FWeight.push_back(0.0);
            FSiteCount.push_back(0);
            // A gap or an ambiguity code fits a constant state that it
            // allows, so a column without a base is constant in every one.
            std::uint32_t states = ~std::uint32_t(0);
            // Intersecting the sets leaves the states that fit every taxon: A with R gives 1 & 9 =
            // 1, so A remains, while A with T gives 1 & 2 = 0.
            for (int t = 0; t < FNoOfTaxa; ++t)
                states &= ClassStateSet(std::uint8_t(key[t]), aminoAcids);
            FConstStates.push_back(FNoOfTaxa > 0 ? states : 0);
            columns.push_back(key);
        }
        // Two equal columns of weights 1 and 2 give weight 3 but a site count of 2.
        FWeight[it->second] += weight;
        ++FSiteCount[it->second];
        FSitePattern[s] = it->second;
    }
    FNoOfPatterns = static_cast<int>(FWeight.size());
    FCodes.assign(std::size_t(FNoOfTaxa) * FNoOfPatterns, 0);
    // The column keys are transposed so that each taxon's codes lie side by side, as Codes
    // expects.
    for (int p = 0; p < FNoOfPatterns; ++p)
        for (int t = 0; t < FNoOfTaxa; ++t)
            FCodes[std::size_t(t) * FNoOfPatterns + p] = std::uint8_t(columns[p][t]);
}
