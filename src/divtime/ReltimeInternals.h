#pragma once

#include "divtime/ReltimeComputer.h"

#include <QString>
#include <vector>

// The height at which two lineages of lengths d1 and d2 above the offsets o1
// and o2 meet (their spans keep the product d1*d2; with both offsets 0 the
// geometric mean). When they differ by the maximum ratio or more, or one has
// no length, the longer one is slowed to that ratio, the height never falls
// below either offset, and AUnbalanced is set.
double RelTimeJoinHeight(double d1, double o1, double d2, double o2, double AMaxRateRatio,
                         bool &AUnbalanced);

// Walks over RelTime node trees without recursion, so that a deep
// (caterpillar) tree cannot exhaust a worker thread's stack. Both orders
// visit des1 before des2.

// Depth first from ATop, each node before its descendants, the first or the
// second descendant's clade first.
template <typename TNode> std::vector<TNode *> DepthFirst(TNode *ATop, bool ADes1First)
{
    std::vector<TNode *> order;
    std::vector<TNode *> stack;
    if (ATop)
        stack.push_back(ATop);
    while (!stack.empty()) {
        TNode *N = stack.back();
        stack.pop_back();
        order.push_back(N);
        TNode *first = ADes1First ? N->des1 : N->des2;
        TNode *second = ADes1First ? N->des2 : N->des1;
        if (second)
            stack.push_back(second);
        if (first)
            stack.push_back(first);
    }
    return order;
}

// ATop, then the clade of des1, then the clade of des2.
template <typename TNode> std::vector<TNode *> PreOrder(TNode *ATop)
{
    return DepthFirst(ATop, true);
}

// The clade of des1, then the clade of des2, then ATop.
template <typename TNode> std::vector<TNode *> PostOrder(TNode *ATop)
{
    std::vector<TNode *> order = DepthFirst(ATop, false);
    return {order.rbegin(), order.rend()};
}

// The internal nodes of PostOrder(ATop).
inline std::vector<TRelDatreeNode *> InternalPostOrder(TRelDatreeNode *ATop)
{
    std::vector<TRelDatreeNode *> order;
    for (TRelDatreeNode *N : PostOrder(ATop))
        if (!N->IsOtu())
            order.push_back(N);
    return order;
}

// Pre-order from ATop that enters a node only when AEnter accepts it; a node
// refused is skipped together with everything below it. AVisit sees each
// entered node before its descendants.
template <typename TEnter, typename TVisit>
void PrunedPreOrder(TRelDatreeNode *ATop, TEnter AEnter, TVisit AVisit)
{
    std::vector<TRelDatreeNode *> stack;
    if (ATop)
        stack.push_back(ATop);
    while (!stack.empty()) {
        TRelDatreeNode *N = stack.back();
        stack.pop_back();
        if (!AEnter(N))
            continue;
        AVisit(N);
        if (N->des2)
            stack.push_back(N->des2);
        if (N->des1)
            stack.push_back(N->des1);
    }
}

// The Newick form of the clade of ATop appended to AOut, without recursion
// and in one pass: ATip(N) for a tip, and for an internal node X
// "(" clade(des1) AAfter(X, des1) "," clade(des2) AAfter(X, des2) ")".
template <typename TTip, typename TAfter>
void AppendNewickForm(const TRelDatreeNode *ATop, QString &AOut, TTip ATip, TAfter AAfter)
{
    struct TFrame
    {
        const TRelDatreeNode *N;
        int Stage;
    };
    std::vector<TFrame> stack;
    if (ATop)
        stack.push_back({ATop, 0});
    while (!stack.empty()) {
        TFrame &f = stack.back();
        const TRelDatreeNode *N = f.N;
        if (N->IsOtu()) {
            AOut += ATip(*N);
            stack.pop_back();
        } else if (f.Stage == 0) {
            AOut += QLatin1Char('(');
            f.Stage = 1;
            stack.push_back({N->des1, 0});
        } else if (f.Stage == 1) {
            AOut += AAfter(*N, *N->des1);
            AOut += QLatin1Char(',');
            f.Stage = 2;
            stack.push_back({N->des2, 0});
        } else {
            AOut += AAfter(*N, *N->des2);
            AOut += QLatin1Char(')');
            stack.pop_back();
        }
    }
}
