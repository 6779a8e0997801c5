/*
 * Turns stored triangular substitution matrices into 32 x 32 score tables indexed by residue code,
 * and picks the matrix and scales for each alignment stage. A choice function names a stored
 * matrix and its integer scale; MakeScoreTable expands that matrix through a cross reference from
 * matrix position to code. SetTransitionCells then overwrites a few nucleotide cells, so it has to
 * run on a table that is already filled.
 */
#include "alignment/ClustalMatrices.h"

#include <cstring>

namespace {

// Matrix position -> residue code, for one residue order.
std::vector<int> CrossReference(const char *AOrder)
{
    std::vector<int> result;
    for (const char *c = AOrder; *c; ++c)
        result.push_back(ClustalCodeOf(*c));
    return result;
}

// Built on the first call and shared by later ones. Its 23 letters match the 276 stored values, 23
// * 24 / 2; the nucleotide order has 17 letters for 153 values.
const std::vector<int> &ProteinCrossReference()
{
    static const std::vector<int> xref = CrossReference(ClustalProteinMatrixOrder);
    return xref;
}

const std::vector<int> &NucleotideCrossReference()
{
    static const std::vector<int> xref = CrossReference(ClustalNucleotideMatrixOrder);
    return xref;
}

TClustalStoredMatrix Protein(const std::int32_t *AValues)
{
    return {AValues, false};
}

} // namespace

int ClustalCodeOf(char AChar)
{
    if (AChar == '-')
        return ClustalInputGap;
    const char upper = (AChar >= 'a' && AChar <= 'z') ? char(AChar - 'a' + 'A') : AChar;
    // strchr also matches the terminating zero, so without this test a zero character would get a
    // code past the alphabet.
    if (upper == 0)
        return -1;
    const char *found = std::strchr(ClustalCodeAlphabet, upper);
    if (!found || *found == '-')
        return -1;
    // Either case gives the same code: 'a' and 'A' give 0, 't' gives 17. J and O are not in the
    // alphabet and have given -1 above.
    return int(found - ClustalCodeAlphabet);
}

int MakeScoreTable(const TClustalStoredMatrix &AMatrix, bool AKeepNegative, int AScale,
                   TClustalScoreTable &ATable)
{
    const std::vector<int> &xref =
        AMatrix.Nucleotide ? NucleotideCrossReference() : ProteinCrossReference();
    ATable = TClustalScoreTable();
    auto &cell = ATable.Cell;
    int pos = 0;
    int diagonal = 0;
    for (size_t i = 0; i < xref.size(); ++i)
        for (size_t j = 0; j <= i; ++j) {
            // Values are read row by row, diagonal included, so pos has to advance in exactly this
            // loop order. Each one is mirrored to keep the table symmetric.
            const int v = AMatrix.Values[pos++] * AScale;
            cell[size_t(xref[i])][size_t(xref[j])] = v;
            cell[size_t(xref[j])][size_t(xref[i])] = v;
            if (i == j)
                ++diagonal;
        }
    const int maxres = diagonal - 1;
    long long sum = 0;
    for (int i = 0; i <= ClustalLastResidueCode; ++i)
        for (int j = 0; j < i; ++j)
            sum += cell[size_t(i)][size_t(j)];
    const long long pairs = (long long)maxres * (maxres - 1) / 2;
    // For protein, maxres is 22 and pairs 231. The integer division truncates, so a sum of -1000
    // gives -4 and AverageScore 4.
    ATable.AverageScore = pairs > 0 ? int(-(sum / pairs)) : 0;
    int minimum = cell[0][0];
    for (int i = 1; i <= ClustalLastResidueCode; ++i)
        for (int j = 1; j <= i; ++j)
            if (cell[size_t(i)][size_t(j)] < minimum)
                minimum = cell[size_t(i)][size_t(j)];
    ATable.Minimum = minimum;
    // The shift comes after AverageScore and Minimum are taken, so both describe the unshifted
    // scores. Only codes in the matrix order move: with a minimum of -400, a cell of -400 becomes
    // 0 and one of 500 becomes 900.
    if (!AKeepNegative && minimum < 0)
        for (int ci : xref)
            for (int cj : xref)
                cell[size_t(ci)][size_t(cj)] -= minimum;
    // Set after the shift so that gap cells keep fixed scores: 0 against a residue, 1 against
    // another gap of either kind.
    for (int code = 0; code < ClustalInsertedGap; ++code) {
        cell[size_t(code)][ClustalInsertedGap] = cell[ClustalInsertedGap][size_t(code)] = 0;
        cell[size_t(code)][ClustalInputGap] = cell[ClustalInputGap][size_t(code)] = 0;
    }
    cell[ClustalInsertedGap][ClustalInsertedGap] = cell[ClustalInputGap][ClustalInputGap] = 1;
    cell[ClustalInsertedGap][ClustalInputGap] = cell[ClustalInputGap][ClustalInsertedGap] = 1;
    return maxres + 2 > 0 ? maxres + 2 : 0;
}

void SetTransitionCells(TClustalScoreTable &ATable, double ATransitionWeight)
{
    const int a = ClustalCodeOf('A'), c = ClustalCodeOf('C'), g = ClustalCodeOf('G');
    const int t = ClustalCodeOf('T'), u = ClustalCodeOf('U');
    // Reads the A-A cell as it stands, with scale and shift applied: 1000 with weight 0.5 gives
    // 500. T and U have separate codes, hence two pairs for C.
    const int v = int(ATable.Cell[size_t(a)][size_t(a)] * ATransitionWeight);
    for (auto [x, y] : {std::pair{a, g}, {c, t}, {c, u}}) {
        ATable.Cell[size_t(x)][size_t(y)] = v;
        ATable.Cell[size_t(y)][size_t(x)] = v;
    }
}

TClustalMatrixChoice PairwiseMatrixChoice(TClustalSeries ASeries)
{
    using namespace ClustalMatrixData;
    TClustalMatrixChoice r;
    switch (ASeries) {
    case TClustalSeries::Iub:
        r.Matrix = {Iub, true};
        break;
    case TClustalSeries::Clustal16:
        r.Matrix = {Clustal16, true};
        r.OpenScale = 0.6667;
        r.ExtendScale = 0.751;
        break;
    case TClustalSeries::Blosum:
        r.Matrix = Protein(Blosum30);
        break;
    case TClustalSeries::Pam:
        r.Matrix = Protein(Pam350);
        break;
    case TClustalSeries::Gonnet:
        r.Matrix = Protein(Gonnet250);
        r.IntScale = 10;
        break;
    case TClustalSeries::Identity:
        r.Matrix = Protein(Identity);
        break;
    }
    return r;
}

// The bounds on p are strict: for Blosum, 80 still takes Blosum62Doubled and 81 takes Blosum80.
// AUseNegativeMatrix overrides p for Blosum and Pam; the other series ignore it.
TClustalMatrixChoice MultipleMatrixChoice(TClustalSeries ASeries, bool AUseNegativeMatrix, int p,
                                          int AShorterLength)
{
    using namespace ClustalMatrixData;
    TClustalMatrixChoice r;
    switch (ASeries) {
    case TClustalSeries::Iub:
        r.Matrix = {Iub, true};
        r.Scale = 1.0;
        break;
    case TClustalSeries::Clustal16:
        r.Matrix = {Clustal16, true};
        r.Scale = 0.66;
        break;
    case TClustalSeries::Blosum:
        if (AUseNegativeMatrix)
            r.Matrix = Protein(Blosum40);
        else if (p > 80)
            r.Matrix = Protein(Blosum80);
        else if (p > 60)
            r.Matrix = Protein(Blosum62Doubled);
        else if (p > 40)
            r.Matrix = Protein(Blosum45);
        else if (p > 30) {
            r.Matrix = Protein(Blosum45);
            r.Scale = 0.5;
        } else if (p > 20) {
            r.Matrix = Protein(Blosum45);
            r.Scale = 0.6;
        } else {
            r.Matrix = Protein(Blosum30);
            r.Scale = 0.6;
        }
        break;
    case TClustalSeries::Pam:
        if (AUseNegativeMatrix)
            r.Matrix = Protein(Pam120);
        else if (p > 80)
            r.Matrix = Protein(Pam20);
        else if (p > 60)
            r.Matrix = Protein(Pam60);
        else if (p > 40)
            r.Matrix = Protein(Pam120);
        else
            r.Matrix = Protein(Pam350);
        break;
    case TClustalSeries::Gonnet:
        r.IntScale = 10;
        r.Scale = 0.375;
        // Above 35 the length plays no part. At 30, a shorter length of 99 takes Gonnet250 and one
        // of 100 takes Gonnet120, both with the 0.375 scale set above.
        if (p > 35) {
            r.Matrix = Protein(Gonnet80);
            r.Scale = 0.1875;
        } else if (p > 25)
            r.Matrix = Protein(AShorterLength < 100 ? Gonnet250 : Gonnet120);
        else
            r.Matrix = Protein(AShorterLength < 100 ? Gonnet350 : Gonnet160);
        break;
    case TClustalSeries::Identity:
        r.Matrix = Protein(Identity);
        break;
    }
    return r;
}
