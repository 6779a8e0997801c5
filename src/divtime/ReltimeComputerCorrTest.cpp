// The rate pairs of related lineages that the rate-correlation test ranks.
#include "divtime/CorrelationTest.h"
#include "divtime/ReltimeComputer.h"

#include "datamodel/TreeData.h"

namespace {

bool HasGrandparent(const TRelDatreeNode &N)
{
    return N.anc && N.anc->anc;
}

// A node whose branch can be paired with those of its descendants.
bool QualifiesAsAncestor(const TRelDatreeNode &N)
{
    return !N.done && !N.isOutgroup && !N.IsOtu() && HasGrandparent(N) && !N.IsZeroBranch();
}

void ClearDone(const TRelDatreeNodeArray &ANodes)
{
    for (const auto &node : ANodes)
        node->done = false;
}

void AddSisterPairs(const TRelDatreeNodeArray &ANodes, TCorrTestDataList &AList)
{
    ClearDone(ANodes);
    for (const auto &node : ANodes) {
        TRelDatreeNode &N = *node;
        if (N.done || N.isOutgroup || !HasGrandparent(N))
            continue;
        TRelDatreeNode *anc = N.anc;
        TRelDatreeNode *sister = anc->des1 == &N ? anc->des2 : anc->des1;
        if (!sister->isOutgroup)
            AList.Add(anc->des1->BranchRate(), anc->des2->BranchRate());
        N.done = true;
        sister->done = true;
    }
}

void AddParentChildPairs(const TRelDatreeNodeArray &ANodes, TCorrTestDataList &AList)
{
    ClearDone(ANodes);
    for (const auto &node : ANodes) {
        const TRelDatreeNode &N = *node;
        if (!QualifiesAsAncestor(N))
            continue;
        for (const TRelDatreeNode *C : {N.des1, N.des2})
            if (!C->isOutgroup && !C->IsZeroBranch())
                AList.Add(N.BranchRate(), C->BranchRate());
    }
}

// Pairs of a node with the descendants AGenerations below it.
void AddDistantPairs(const TRelDatreeNodeArray &ANodes, int AGenerations, TCorrTestDataList &AList)
{
    ClearDone(ANodes);
    for (const auto &node : ANodes) {
        const TRelDatreeNode &N = *node;
        if (!QualifiesAsAncestor(N))
            continue;
        for (const auto &candidate : ANodes) {
            TRelDatreeNode &Q = *candidate;
            const TRelDatreeNode *a = &Q;
            for (int g = 0; g < AGenerations && a; ++g)
                a = a->anc;
            if (a != &N || Q.done || Q.isOutgroup || Q.IsZeroBranch())
                continue;
            AList.Add(N.BranchRate(), Q.BranchRate());
            Q.done = true;
        }
    }
}

} // namespace

std::unique_ptr<TCorrelationTest> TReltimeComputer::ComputeCorrTest(const TTreeData &ATree,
                                                                    double AMaxRateRatio)
{
    // Without relative times the pairs would come from stale nodes and the
    // test would look valid; the reason is raised instead.
    if (!ComputeRelTimeBLens(ATree, AMaxRateRatio))
        RaiseLastLogLine();
    TCorrTestDataList sisters, parentChild, grandchildren, greatGrandchildren;
    AddSisterPairs(FNodes, sisters);
    AddParentChildPairs(FNodes, parentChild);
    AddDistantPairs(FNodes, 2, grandchildren);
    AddDistantPairs(FNodes, 3, greatGrandchildren);
    auto test = std::make_unique<TCorrelationTest>(&sisters, &parentChild, &grandchildren,
                                                   &greatGrandchildren);
    test->Compute();
    // The test keeps only its computed values; the lists end here.
    test->ForgetLists();
    return test;
}
