#pragma once

#include "foundation/VexaMatrix.h"
#include "treesearch/DistTreeRoutines.h"

#include <QString>
#include <map>
#include <vector>

class TTreeSearchThread;

// Starts the thread (kept after its end) and waits for it; its end is handled.
void RunToEnd(TTreeSearchThread &AThread);

// Split patterns over the taxa ('1' marks the side without taxon 0) with
// the length of their edge; a rooted tree's two root edges are one split.
using TSplitLengths = std::map<QString, double>;

// A square matrix in the PHYLIP layout under tests/data.
TDoubleMatrix ReadPhylipMatrix(const QString &ARelativePath);

TSplitLengths SplitLengthsOf(const TTreePairs &ANodes, const std::vector<double> &ABLen, int n);

// The number of splits between two taxa groups of at least two that one
// tree has and the other lacks, counted both ways.
int RobinsonFoulds(const TSplitLengths &A, const TSplitLengths &B);

// The largest difference of the lengths of splits found in both.
double LargestLengthDifference(const TSplitLengths &A, const TSplitLengths &B);

// Trees written by the peer-program script: case -> tree -> splits.
const std::map<QString, std::map<QString, TSplitLengths>> &PeerTrees();
// Node arrays written by the same script: case -> tree -> pairs.
const std::map<QString, std::map<QString, TTreePairs>> &PeerTopologies();

// Ordinary least-squares lengths of the unrooted tree by a dense solve of
// the normal equations of the path design matrix, keyed by split.
TSplitLengths DenseLeastSquares(const TTreePairs &ANodes, int n, const TDoubleMatrix &D);
double SumOfLengths(const TSplitLengths &A);
