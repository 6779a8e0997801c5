#pragma once

#include <cstdint>

class TTreePack;

// Which maximum-parsimony search the options ask for, with the values the
// record and the thread get.
enum class TParsimSearchKind
{
    SprTbr,      // heuristic search with SPR or TBR rearrangements
    BranchBound, // every most parsimonious tree
    MiniMiniCNI, // min-mini heuristic, then close-neighbor interchange
    RandomAdditionCNI,
    BranchLengths,   // of the user tree, no search
    AncestralStates, // of the user tree, no search
};

struct TParsimSearchChoice
{
    TParsimSearchKind Kind = TParsimSearchKind::SprTbr;
    bool IsTBR = false;
    std::int32_t NoOfReps = 0;     // random-addition replicates
    std::int32_t SearchFactor = 0; // min-mini, rounded down
    std::int32_t SearchLevel = 0;
    std::int32_t TvWeight = 1;
    std::int32_t MaxNoOfTrees = 0;
};

// The first row of the options that matches: SPR or TBR (SPR when both),
// branch-and-bound, the min-mini CNI search (with or without the CNI flag),
// CNI on random-addition trees, branch lengths and ancestral states of the
// user tree. Raises when the options name none.
TParsimSearchChoice ChooseParsimSearch(const TTreePack &APack);

#include "launch/run/ThreadTerminators.h"

// Ends the maximum-parsimony search threads: the trees found (or, for a
// bootstrap whose finished replicates are kept, their consensus) go to the
// tree explorer; a failure shows the out-of-memory text or "Error: " and its
// message; a run that used several workers gives the flag back.
class TParsimThreadTerminator : public TThreadTerminator
{
public:
    using TThreadTerminator::TThreadTerminator;
    void OnThreadDone(TTreeSearchThread &ASender);
    static TParsimThreadTerminator &Attach(TTreeSearchThread &AThread, TAnalysisRecordPtr AInfo);
};
