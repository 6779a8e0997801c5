#pragma once

#include "distance/SeqDistBase.h"

#include <QString>
#include <memory>

class TCodonInfo;

// The distance engine for protein-coding sequences compared codon by
// codon (one byte per codon, 0..63; 64 or more for a codon that cannot be
// used): synonymous and nonsynonymous distances, their ratios and
// differences, and the codon-based tests of selection, by the counting
// methods of Nei and Gojobori and of Ina and the degeneracy-class methods
// of Li, Wu and Luo, of Pamilo, Bianchi and Li, and a third of that family.
class TSynNonsynDist : public TSeqDistBase
{
public:
    TSynNonsynDist();
    ~TSynNonsynDist() override;

    // The genetic code: 64 letters in codon order, "*" for stop. Must be set
    // before the first computation; raises on a table that is no code.
    void SetCodeTable(const QString &ACodeTable);
    QString CodeTable() const;

    // No all-pairs estimation exists for codon data: raises.
    void ComputeDistanceMatrix(TDoubleMatrix &M, bool AFinal) override;
    // The copy has its own codon tables for the same code.
    std::unique_ptr<TSeqDistBase> NewCopy() const override;

protected:
    bool ComputePair(int I, int J, TPairResult &AResult) const override;
    void PrepareComputation() override;

private:
    struct TPairCheck;
    bool CountingPair(int I, int J, bool AIna, TPairResult &AResult) const;
    bool DegeneracyPair(int I, int J, TPairResult &AResult) const;

    double FInaR = -1.0;
    std::unique_ptr<TCodonInfo> FCodonInfo;
};

// The codons of a coding nucleotide sequence given as letters (U as T);
// a codon holding a gap, a missing datum or an ambiguity is coded 64 or more.
// Raises when the length is not a multiple of three.
std::vector<std::uint8_t> CodonCodesOf(const QString &ALetters);
