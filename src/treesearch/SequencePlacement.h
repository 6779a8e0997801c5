#pragma once

#include "foundation/VexaMatrix.h"

#include <cstdint>
#include <vector>

class TDistPack;
class TSequence;
class TSequenceList;

// Option flags of the placement analysis that select which sites of a pair
// are compared.
enum : int
{
    PlacementCompleteDeletion = 0x08,
    PlacementPairwiseDeletion = 0x10,
};

// The distance of each aligned pair (sequences 2k and 2k + 1) of APairs,
// by the nucleotide or, for protein options, the amino-acid method of
// ADistPack; a pair that cannot be computed raises the engine's error.
std::vector<double> ComputeNeighbourDistances(const TSequenceList &APairs,
                                              const TDistPack &ADistPack, int AOptionFlags);

// The two sequences coded for a nucleotide engine (AAminoAcids: for the
// amino-acid engine). With a deletion flag only the sites where both hold
// A, C, G, T or U (one of the twenty residues) remain; otherwise both are
// taken whole and must have the same length.
std::vector<std::vector<std::uint8_t>> MakePairSequences(const TSequence &ASeqA,
                                                         const TSequence &ASeqB, int AOptionFlags,
                                                         int &ANoOfSites, bool AAminoAcids = false);

// A new (n + 1) x (n + 1) full matrix, n = ANewDistances.size(): the new
// taxon at row and column 0, AD's n x n values after it.
TDoubleMatrix ExtendDistanceMatrix(const TDoubleMatrix &AD,
                                   const std::vector<double> &ANewDistances);
