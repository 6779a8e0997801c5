#pragma once

#include "alignment/ClustalEditScript.h"
#include "alignment/ClustalMatrices.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

// One coded row: residues at positions 1..Length, the end mark after them.
struct TClustalRow
{
    std::vector<std::uint8_t> Codes;
    int Length = 0;
};

// The options of the multiple stage.
struct TClustalProfileOptions
{
    bool Nucleotide = false;
    TClustalSeries Series = TClustalSeries::Gonnet;
    bool UseNegativeMatrix = false;
    double GapOpen = 10.0;
    double GapExtend = 0.2;
    double TransitionWeight = 0.5;
    bool ResidueSpecificPenalty = true;
    bool HydrophilicPenalty = true;
    bool EndGapSeparation = false;
    int GapSeparationDistance = 4;
};

// Aligns two groups of already aligned rows as profiles with position-specific
// gap costs, and rewrites every member row with the joint gaps.
class TClustalProfileAligner
{
public:
    // Profile columns: codes 0..23 and 30, 31, then the gap opening and
    // extension costs of the column.
    static constexpr int GapColumn = 32;
    static constexpr int LengthColumn = 33;
    using TColumn = std::array<int, 35>;

    TClustalProfileAligner(const TClustalProfileOptions &AOptions, const std::atomic<bool> &AStop,
                           std::function<void()> AStepMultiple);

    // AGroup: per sequence 0, 1 or 2; members not marked in AAligned are
    // dropped. ASimilarity: percent similarities, row-major n x n.
    // Returns the score / 100, 0 when a group is empty, -1 when the score
    // table is unusable. A stop raises EVexaStopped.
    int ProfileAlign(std::vector<int> AGroup, const std::vector<bool> &AAligned,
                     std::vector<TClustalRow> &ARows, const std::vector<int> &AWeights,
                     const std::vector<double> &ASimilarity);

    // Whether the last ProfileAlign stopped at an unusable score table (its
    // -1 is then not a score).
    bool TableFailed() const { return FTableFailed; }

    // The parts, for tests.
    struct TProfile
    {
        std::vector<std::vector<std::uint8_t>> Rows; // 0-based, padded, end mark after
        std::vector<int> Weights;
        int Length = 0;
        std::vector<int> GapCounts;
        std::vector<TColumn> Columns; // Length + 2 entries
    };
    void GapCosts(TProfile &AProfile, int AGapCoef, int ALenCoef) const;
    void ScoredProfile(TProfile &AProfile) const;
    static void FrequencyProfile(TProfile &AProfile);
    const TClustalScoreTable &Table() const { return FTable; }
    int MakeTable(int AMeanIdentity, int len1, int len2, int &AGapCoef, int &ALenCoef);
    std::vector<int> Marks(const TProfile &AProfile) const;

private:
    int PrfScore(int i, int j) const;
    int Open1(int i, int j) const;
    int Ext1(int i, int j) const;
    int Open2(int i, int j) const;
    int Ext2(int i, int j) const;
    int Gap1(int i, int j, int k) const;
    int Gap2(int i, int j, int k) const;
    int PDiff(int A, int B, int M, int N, int go1, int go2, int ADepth);
    void StepAtDepth(int ADepth);
    void CheckStop() const;

    TClustalProfileOptions FOptions;
    const std::atomic<bool> &FStop;
    std::function<void()> FStepMultiple;
    TClustalScoreTable FTable;
    const TProfile *P1 = nullptr;
    const TProfile *P2 = nullptr;
    int L1 = 0, L2 = 0;
    int FSeqCount = 0;
    int FStepSize = 1;
    int FCounter = 1;
    std::vector<int> HH, DD, RR, SS, gS;
    TClustalEditScript FScript;
    bool FTableFailed = false;
};
