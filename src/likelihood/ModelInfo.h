#pragma once

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>

// The results of fitting one substitution model. The model fills it
// (GetInfo), the analyzer completes it (log likelihood, parameter count,
// information criteria, normalised rate matrix) and the result pages print it.
class TModelInfo
{
public:
    static constexpr int MaxStates = 20;

    // Every field of ASource, the strings and all array elements included.
    void Assign(const TModelInfo &ASource) { *this = ASource; }

    QString ModelName; // short name with suffix: "GTR+G+I"
    QString FullName;  // long name with suffix: "General Time Reversible model (+G+I)"
    QString DataType;  // "DNA" or "Protein"
    int NoOfParams = 0;
    int NoOfCodedChars = 0;
    double LnL = 0.0;
    double AICc = 0.0;
    double BIC = 0.0;
    double Gamma = 0.0; // 0 without gamma categories
    double Invar = 0.0;
    double TsTv = 0.0; // nucleotide models
    int NoOfRates = 0;
    std::array<double, MaxStates> Rate{};
    std::array<double, MaxStates> Freq{};
    std::array<std::array<double, MaxStates>, MaxStates> RateMatrix{};
};

// The record as text lines: each a label padded to 40 characters, "= " and
// the value ("n/a" for an Invar or Gamma not above 0 and for an undefined,
// NaN, AICc; "Ts/Tv" for DNA only). A NaN BIC, LnL or (DNA) Ts/Tv raises
// "A calculated value is NAN (Not a Number)".
QStringList ModelInfoToStrings(const TModelInfo &AInfo);

// The size of one node object of the likelihood tree, the fixed part of a
// node's memory estimate.
constexpr std::int64_t MLTreeNodeObjectSize = 216;

// Bytes of one likelihood-tree node for ASites sites, ARates rate categories
// and AStates states (the taxon count is not used).
std::int64_t EstimateNodeMemory(bool AIsTip, int ANoOfTaxa, int ASites, int ARates, int AStates);
// Bytes of one nucleotide or amino-acid model (ARates = 1 without gamma).
std::int64_t EstimateDNAModelMemory(int ASites, int ARates);
std::int64_t EstimateProteinModelMemory(int ASites, int ARates);
