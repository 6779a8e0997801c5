#pragma once

#include "datafiles/Tokenizer.h"
#include "foundation/VexaMatrix.h"

// Reads a native distance file: the header, one taxon line per taxon, then a
// lower-left or upper-right matrix of pairwise distances. The matrix is kept
// as a lower triangle; missing values are MissingDistance.
class TLexDist : public TTokenizer
{
public:
    TLexDist() = default;

    bool ReadHeader();
    bool ReadDistances();

    // 0 for a taxon with itself; an index outside the taxa raises EVexaError.
    double GetDistance(int AI, int AJ) const;
    const TDoubleMatrix &Matrix() const { return FMatrix; }

protected:
    void OnFormatPair(const QString &AKeyword, const QString &AValue) override;
    void OnFormatEnd() override;

private:
    void ReadBody();
    void ReadTaxa();
    void ReadValues();
    // Once a sequence-placement analysis has run, files are read with the
    // first and the last taxon exchanged: names, groups, rows and columns.
    void ExchangeFirstAndLastTaxa();

    TDoubleMatrix FMatrix;
};
