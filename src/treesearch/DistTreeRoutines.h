#pragma once

#include "datamodel/TreeData.h"
#include "foundation/VexaMatrix.h"

#include <functional>
#include <vector>

class TRan1Generator;

// The node array of a tree: taxa are nodes 0 .. n-1, internal node n + k
// holds pair k, node 2n - 2 is the root; the branch above node v has slot v
// of a branch-length array of 2n - 2 values.
using TTreePair = TNodeInfo;
using TTreePairs = std::vector<TTreePair>;

TTreePairs NodeArrayOf(const TTreeData &ATree);
// Writes the pairs and the branch lengths into the tree, which must have
// been created with branch lengths for as many taxa.
void StoreTree(TTreeData &ATree, const TTreePairs &ANodes, const std::vector<double> &ABLen);

// Called after each join with the number of clusters left; true stops
// joining (the tree is then incomplete).
using TJoinStep = std::function<bool(int AClustersLeft)>;

enum class TJoinReduction
{
    NeighborJoining,
    BIONJType
};

// Refuses a matrix with fewer than n rows or a row with fewer than n values.
void CheckDistanceMatrixSize(const TDoubleMatrix &D, int n);

// Refuses a matrix that is too small for n taxa or, among its first n rows
// and columns, holds a value that is not finite or is the failure mark of
// the distance engines, naming the pair; the trees built from such a value
// would carry it silently into every branch length.
void CheckDistancesForTree(const TDoubleMatrix &D, int n);

// Refuses, beyond CheckDistancesForTree, a matrix whose two triangles
// differ: the least-squares fit reads both and would mix two matrices.
void CheckSymmetricDistances(const TDoubleMatrix &D, int n);

// Neighbor joining on the n x n matrix D: writes the n - 1 pairs and the
// 2n - 2 branch lengths (both resized). The lower triangle is the working
// space; on return it is restored from the upper triangle. AStep, when set,
// is asked after each join.
// With ARandomOrder the pairs are scanned in an order drawn from that
// generator (the caller's own, e.g. a bootstrap replicate's, so that results
// do not depend on threads); null: in the order of the taxa.
void JoinNeighbors(TDoubleMatrix &D, int n, TJoinReduction AReduction, TRan1Generator *ARandomOrder,
                   TTreePairs &ANodes, std::vector<double> &ABLen, const TJoinStep &AStep = {});

void MakeNJTree(TTreePairs &ANodes, std::vector<double> &ABLen, TDoubleMatrix &D, int n,
                TRan1Generator *ARandomOrder = nullptr);
void MakeBIONJTree(TTreePairs &ANodes, std::vector<double> &ABLen, TDoubleMatrix &D, int n,
                   TRan1Generator *ARandomOrder = nullptr);
// The same on a tree of NoOfOTUs taxa with branch lengths.
void MakeNJTree(TTreeData &Tree, TDoubleMatrix &D, TRan1Generator *ARandomOrder = nullptr);
void MakeBIONJTree(TTreeData &Tree, TDoubleMatrix &D, TRan1Generator *ARandomOrder = nullptr);

// UPGMA with size-weighted averages; the same array conventions and the same
// restoring of the lower triangle as JoinNeighbors.
void JoinUPGMA(TDoubleMatrix &D, int n, TTreePairs &ANodes, std::vector<double> &ABLen,
               const TJoinStep &AStep = {});

// Replaces every missing (negative or undefined) cell of the n x n matrix by
// an estimate from the nearest neighbours of its two taxa; the result is
// symmetric in the cells filled.
void EstimateMissingDistances(TDoubleMatrix &D, int n);
