#pragma once

#include <array>
#include <cstdint>
#include <vector>

// Residue codes of the built-in aligner: a letter's code is its position in
// ClustalCodeAlphabet; codes above ClustalLastResidueCode are gaps or marks.
constexpr char ClustalCodeAlphabet[] = "ABCDEFGHIKLMNPQRSTUVWXYZ-";
constexpr int ClustalLastResidueCode = 23;
constexpr std::uint8_t ClustalInsertedGap = 30;
constexpr std::uint8_t ClustalInputGap = 31;
constexpr std::uint8_t ClustalProfileEnd = 127;
constexpr std::uint8_t ClustalRowEnd = 253;
// The residue orders of the stored matrices.
constexpr char ClustalProteinMatrixOrder[] = "ABCDEFGHIKLMNPQRSTVWXYZ";
constexpr char ClustalNucleotideMatrixOrder[] = "ABCDGHKMNRSTUVWXY";

inline bool IsClustalGapCode(std::uint8_t ACode)
{
    return ACode == ClustalInsertedGap || ACode == ClustalInputGap;
}
// The code of a character (its upper-case form), -1 when it has none; "-" is
// the input gap.
int ClustalCodeOf(char AChar);

namespace ClustalMatrixData {
extern const std::int32_t Blosum30[276], Blosum40[276], Blosum45[276], Blosum62Doubled[276],
    Blosum80[276];
extern const std::int32_t Pam20[276], Pam60[276], Pam120[276], Pam350[276], Identity[276];
extern const std::int32_t Gonnet80[276], Gonnet120[276], Gonnet160[276], Gonnet250[276],
    Gonnet350[276];
extern const std::int32_t Iub[153], Clustal16[153];
} // namespace ClustalMatrixData

// A 32 x 32 table of integer scores indexed by residue codes.
struct TClustalScoreTable
{
    std::array<std::array<int, 32>, 32> Cell{};
    // The negated mean mismatch score, kept for the gap penalties.
    int AverageScore = 0;
    int Minimum = 0;
};

// One stored matrix: its lower triangle and whether it is in nucleotide order.
struct TClustalStoredMatrix
{
    const std::int32_t *Values = nullptr;
    bool Nucleotide = false;
};

// Builds ATable from a stored matrix; negative values are shifted away unless
// AKeepNegative. Returns maxres + 2 (0: unusable).
int MakeScoreTable(const TClustalStoredMatrix &AMatrix, bool AKeepNegative, int AScale,
                   TClustalScoreTable &ATable);
// Transitions (A-G, C-T, C-U) score the truncated A-A cell times the weight.
void SetTransitionCells(TClustalScoreTable &ATable, double ATransitionWeight);

// The series names of the worker.
enum class TClustalSeries
{
    Iub,
    Clustal16,
    Blosum,
    Pam,
    Gonnet,
    Identity
};

// What a stage uses: the matrix, its integer scale and the gap scales.
struct TClustalMatrixChoice
{
    TClustalStoredMatrix Matrix;
    int IntScale = 100;
    double Scale = 0.75;    // multiple stage: penalty scale
    double OpenScale = 1.0; // pairwise stage, nucleotide data
    double ExtendScale = 1.0;
};

TClustalMatrixChoice PairwiseMatrixChoice(TClustalSeries ASeries);
// AMeanIdentity: mean percent identity of the two groups; AShorterLength: the
// shorter of their mean residue counts.
TClustalMatrixChoice MultipleMatrixChoice(TClustalSeries ASeries, bool AUseNegativeMatrix,
                                          int AMeanIdentity, int AShorterLength);
