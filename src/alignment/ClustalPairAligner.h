#pragma once

#include "alignment/ClustalEditScript.h"
#include "alignment/ClustalMatrices.h"

#include <atomic>
#include <cstdint>
#include <vector>

// Aligns one pair of coded rows: the best local alignment in two linear-space
// passes, then the global alignment of that segment by divide and conquer,
// and the distance 1 - identities / min(residues). Each aligner has its own
// work vectors, so one aligner a thread aligns pairs in parallel.
class TClustalPairAligner
{
public:
    // AStop is polled after each dynamic-programming row; a stop raises
    // EVexaStopped. AProgressStepSize and ATargetDepth count the progress
    // steps that a pair is worth (see Steps).
    TClustalPairAligner(const TClustalScoreTable &ATable, const std::atomic<bool> &AStop,
                        int AProgressStepSize, int ATargetDepth);

    // Rows are 1-based (position 0 unused); AGapOpen and AGapExtend are in
    // score-table units.
    double Distance(const std::uint8_t *a, int len1, const std::uint8_t *b, int len2, int AGapOpen,
                    int AGapExtend);

    // The best local score, its start and end of the last pair.
    int Best() const { return FBest; }
    int Se1() const { return FSe1; }
    int Se2() const { return FSe2; }
    int Sb1() const { return FSb1; }
    int Sb2() const { return FSb2; }
    int Identities() const { return FIdentities; }
    // The progress steps the last pair was worth.
    int Steps() const { return FSteps; }
    const TClustalEditScript &Script() const { return FScript; }

private:
    void ForwardPass(const std::uint8_t *a, int len1, const std::uint8_t *b, int len2);
    void ReversePass(const std::uint8_t *a, const std::uint8_t *b);
    int Diff(int A, int B, int M, int N, int tb, int te, int ADepth);
    int Score(int x, int y) const { return FTable.Cell[FA[FOffA + x]][FB[FOffB + y]]; }
    void CheckStop() const;

    const TClustalScoreTable &FTable;
    const std::atomic<bool> &FStop;
    int FStepSize;
    int FTargetDepth;
    int g = 0, h = 0;
    std::vector<int> HH, DD, RR, SS;
    TClustalEditScript FScript;
    const std::uint8_t *FA = nullptr, *FB = nullptr;
    int FOffA = 0, FOffB = 0;
    int FBest = 0, FSe1 = 0, FSe2 = 0, FSb1 = 1, FSb2 = 1, FIdentities = 0, FSteps = 0;
};

// The gap costs of the pairwise stage for one pair.
void ClustalPairGapCosts(bool ANucleotide, const TClustalMatrixChoice &AChoice,
                         const TClustalScoreTable &ATable, double AOpen, double AExtend, int len1,
                         int len2, int &AGapOpen, int &AGapExtend);
