#pragma once

#include "foundation/VexaMatrix.h"
#include "treesearch/DistTreeRoutines.h"

#include <memory>
#include <vector>

// One node of the working tree of the least-squares fit and the
// minimum-evolution search. Links are node numbers, -1 where absent.
struct TOLSNode
{
    int Index = 0;
    double BLen = 0.0;   // branch to the parent
    double CutSum = 0.0; // distances between the taxa below and all others
    double NNIDelta[2] = {0.0, 0.0};
    int Anc = -1;
    int Sib = -1;
    int Des1 = -1;
    int Des2 = -1;
    bool Settled = false;
    bool IsOTU = false;
    bool Stale = false; // taxa set changed by a rearrangement, not yet recomputed
    int Size = 0;       // the number of taxa below the node
};

// The local rearrangements, in the order their candidates can be told apart.
enum class TRearrangement
{
    OneEdge,
    TwoEdgesDown,
    TwoEdgesUp,
    ThreeEdgesFirst,
    ThreeEdgesSecond
};

class TOLSTree;

// Told about every evaluated candidate while it is in place in the tree.
// AOldSum is the best sum of the listed branch lengths so far, ANewSum the
// candidate's; the tree length changes by ANewSum - AOldSum.
class IRearrangementObserver
{
public:
    virtual ~IRearrangementObserver() = default;
    virtual void CandidateAccepted(TOLSTree &ATree, TRearrangement AKind, int u, double AOldSum,
                                   double ANewSum) = 0;
    virtual void CandidateRejected(TOLSTree &ATree, TRearrangement AKind, int u, int ACandidate,
                                   double AOldSum, double ANewSum) = 0;
};

// The working tree: loaded from a node array, re-rooted at the last taxon
// (its branch 0, the whole terminal edge on the root's other child), with
// the number of taxa below every node, the cut sums and the ordinary
// least-squares branch lengths computed in closed form from the cut sums.
//
// The sums of the distances between the taxa of every two disjoint subtrees
// are kept, so that a rearrangement's new cut sums take a few look-ups
// instead of a pass over taxa: the nodes a rearrangement changes are marked
// and their sums read through their children until the change is kept
// (the sums of the changed nodes are then stored anew, O(n) each) or
// forgotten (the tree is back as it was). The sums take (2n - 1)^2 values.
class TOLSTree
{
public:
    // Refuses a node array that is not one rooted binary tree of n taxa
    // with its root at node 2n - 2, or a matrix too small for n taxa.
    TOLSTree(const TTreePairs &ANodes, int n, const TDoubleMatrix &D);

    int NoOfOTUs() const { return FN; }
    int Root() const { return FRoot; }
    const TOLSNode &Node(int v) const { return FNodes[size_t(v)]; }
    TOLSNode &Node(int v) { return FNodes[size_t(v)]; }

    // The parents before re-rooting, for every node on the path from the
    // last taxon up to the root (-1 elsewhere).
    const std::vector<int> &FormerParents() const { return FFormerParents; }

    // Loads the node array again into the same records (same taxa count).
    void Reload(const TTreePairs &ANodes);
    // Re-roots at taxon ATaxon: the root becomes the parent of ATaxon (Des1)
    // and of ATaxon's former parent (Des2).
    void Reroot(int ATaxon);
    void SetSibs();
    // Taxa counts, subtree sums and cut sums of every node below the root.
    void BuildTaxaAndCutSums();
    // Every branch length; returns their sum.
    double ComputeAllBLen();
    double ComputeBLen(int x) const;
    double TreeLength() const;

    void ClearSettled();
    // Moves AMoved and its parent out; the sibling takes the parent's place.
    // Returns the freed parent.
    int PruneSubtree(int AMoved);
    // The free node F becomes the parent of X (Des1) and Y (Des2), in Y's place.
    void GraftSubtree(int F, int X, int Y);
    // Marks the nodes stale and recomputes their taxa counts and cut sums
    // below AAnchor, whose taxa set the rearrangement did not change. The
    // nodes stay marked as changed until KeepChanges or ForgetChanges.
    void RecomputeStale(const std::vector<int> &AStale, int AAnchor);
    // The changed nodes' subtrees stay as they are now: their sums are stored.
    void KeepChanges(const std::vector<int> &AChanged);
    // The changed nodes hold the taxa they held before the changes again.
    void ForgetChanges(const std::vector<int> &AChanged);

    // One call of each rearrangement on internal node u; true when at least
    // one candidate was accepted. With AObserver each candidate is reported.
    bool RearrangeOneEdge(int u, IRearrangementObserver *AObserver = nullptr);
    bool RearrangeTwoEdgesDown(int u, IRearrangementObserver *AObserver = nullptr);
    bool RearrangeTwoEdgesUp(int u, IRearrangementObserver *AObserver = nullptr);
    bool RearrangeThreeEdges(int u, IRearrangementObserver *AObserver = nullptr);

    // The four rearrangements on u (three edges, two edges down and up, one
    // edge); sets u's Settled flag when none of them changed the tree.
    bool ImproveAt(int u, IRearrangementObserver *AObserver);

    // Nearest-neighbour interchange ACandidate (0 or 1) at u: u's sibling
    // with u's parent moved above u's descendant; undone by UndoInterchange.
    struct TInterchange
    {
        int u, p, s;
    };
    TInterchange ApplyInterchange(int u, int ACandidate);
    void UndoInterchange(const TInterchange &AMove);

    // The topology as a node array (from nodes n .. 2n - 2) and the branch
    // lengths of nodes 0 .. 2n - 3, in the working rooting.
    void WriteTo(TTreePairs &ANodes, std::vector<double> &ABLen) const;

private:
    struct TPart;
    // A node's relations up to its great-great-grandparent; -1 where absent.
    struct TNeighbourhood
    {
        int u = -1, p = -1, s = -1, c1 = -1, c2 = -1, g = -1, uncle = -1, gg = -1, sg = -1,
            ggg = -1;
    };
    TNeighbourhood Around(int u) const;
    bool RunPart(const TPart &APart, int u, IRearrangementObserver *AObserver);
    void RecomputeNode(int x);
    int Count(int v) const { return FNodes[size_t(v)].Size; }
    // The sum of the distances between the taxa below a and below b (disjoint).
    double PairSum(int a, int b) const;
    double &StoredSum(int a, int b)
    {
        return FPairSums[size_t(a) * size_t(2 * FN - 1) + size_t(b)];
    }
    double StoredSum(int a, int b) const
    {
        return FPairSums[size_t(a) * size_t(2 * FN - 1) + size_t(b)];
    }
    // Stores node x's sums with every other node from its children's.
    void StoreSumsOf(int x);
    double S(int v) const { return FNodes[size_t(v)].CutSum; }
    void ReplaceChild(int AParent, int AOld, int ANew);

    int FN;
    int FRoot;
    const TDoubleMatrix &FD;
    std::vector<TOLSNode> FNodes;
    std::vector<int> FFormerParents;
    std::vector<double> FPairSums;
    std::vector<char> FChanged; // the node's stored sums are of another taxa set
};

// The working tree of ATree's topology, with its lengths computed: flags
// cleared, re-rooted at ARootTaxon, siblings, taxa lists and cut sums set.
std::unique_ptr<TOLSTree> PrepareOLSTree(const TTreePairs &ANodes, int n, const TDoubleMatrix &D,
                                         int ARootTaxon);

// Ordinary least-squares branch lengths for the topology of ANodes: writes
// ABLen (2n - 2 values) on the input rooting, where the edge through the
// root is carried by the root's child that does not hold taxon n - 1, and
// returns the tree length. Sets the diagonal of D to 0.
double FitBranchLengthsToDistances(const TTreePairs &ANodes, std::vector<double> &ABLen, int n,
                                   TDoubleMatrix &D);

// Improves the tree under minimum evolution by local rearrangements; the
// arrays are changed in place to the improved tree rooted at taxon n - 1.
// Returns the tree length.
double ImproveMETree(TTreePairs &ANodes, std::vector<double> &ABLen, int n, TDoubleMatrix &D,
                     IRearrangementObserver *AObserver = nullptr);

// The same for a tree with branch lengths: sets them through SetBLen.
double FitBranchLengthsToDistances(TTreeData &Tree, TDoubleMatrix &D);

// Neighbor joining followed by the improvement above.
void MakeNJMETree(TTreePairs &ANodes, std::vector<double> &ABLen, TDoubleMatrix &D, int n,
                  TRan1Generator *ARandomOrder = nullptr);
void MakeNJMETree(TTreeData &Tree, TDoubleMatrix &D, TRan1Generator *ARandomOrder = nullptr);
