/*
 * Loads a tree into records numbered from 1, re-roots it on its outgroup and writes it back to the
 * form numbered from 0. The index shift is made in both directions here, so callers keep using
 * exchange indexes. Loading also notes which branch arrays the tree had, and writing back restores
 * just those. Rooting comes between the two calls and works on the outgroup marks of the taxa.
 */
#include "divtime/fpnode/FpNodeTreeDataAdapter.h"

#include "datamodel/TreeData.h"
#include "foundation/ErrorMessages.h"

namespace {

[[noreturn]] void RaiseInvalidStructure()
{
    throw EVexaError(QStringLiteral("Invalid internal tree structure"));
}

} // namespace

void TFpNodeTreeDataAdapter::SetTreeData(const TTreeData &ATree)
{
    const int n = ATree.NoOfOTUs();
    FNodes.Clear();
    FRoot = nullptr;
    // Cleared first and set only at the end, so a tree that is refused leaves no branch arrays
    // announced.
    isBLen = isSE = isStats = false;
    if (n < 1)
        return;
    FNodes.Allocate(n);
    const int count = 2 * n - 1;
    for (int i = 1; i <= count; ++i) {
        TNode *node = FNodes[i];
        node->AttrIndex = -1;
        if (i <= n)
            node->IsOutgroup = ATree.IsOutgroupMember(i - 1);
    }
    // Pair i is node n + i from 0 and record n + 1 + i from 1: with 3 taxa, pair 0 fills record 4.
    // Testing Anc before linking catches a node that two pairs name.
    for (int i = 0; i < n - 1; ++i) {
        TNode *p = FNodes[n + 1 + i];
        const TNodeInfo &pair = ATree.NodeArray(i);
        for (const int d : {pair.des1, pair.des2})
            if (d < 0 || d >= count || d == n + i || FNodes[d + 1]->Anc || pair.des1 == pair.des2)
                RaiseInvalidStructure();
        p->Des1 = FNodes[pair.des1 + 1];
        p->Des2 = FNodes[pair.des2 + 1];
        p->Des1->Anc = p;
        p->Des2->Anc = p;
        p->Name.clear();
        p->MappedName.clear();
        p->SpeciesName.clear();
        p->LoadedName.clear();
        p->DataCoverage = ATree.DataCoverage(i);
        p->IsGeneDup = ATree.IsGeneDupEvent(n + i);
        p->IsSpeciation = ATree.IsSpeciationEvent(n + i);
    }
    for (int i = count; i > n; --i)
        if (!FNodes[i]->Anc) {
            FRoot = FNodes[i];
            break;
        }
    if (n == 1)
        FRoot = FNodes[1];
    // Every record must hang below the root: one tree, no loop.
    if (!FRoot || int(PreOrder(FRoot).size()) != count)
        RaiseInvalidStructure();
    for (int i = 1; i <= count; ++i) {
        TNode *node = FNodes[i];
        // The root has no branch above it, so its record is left without branch values.
        if (node == FRoot)
            continue;
        if (ATree.isBLen())
            node->BranchLength = ATree.BLen(i - 1);
        if (ATree.isSE())
            node->BranchSE = ATree.SE(i - 1);
        if (ATree.isStats())
            node->Stats = ATree.Stats(i - 1);
    }
    isBLen = ATree.isBLen();
    isSE = ATree.isSE();
    isStats = ATree.isStats();
}

void TFpNodeTreeDataAdapter::GetTreeData(TTreeData &ATree) const
{
    const int n = FNodes.NoOfOTUs();
    ATree.SetNoOfOTUs(n);
    ATree.SetIsBLen(isBLen);
    ATree.SetIsSE(isSE);
    ATree.SetIsStats(isStats);
    for (int i = 0; i < n - 1; ++i) {
        const TNode *p = FNodes[n + 1 + i];
        ATree.NodeArray(i) = TNodeInfo{p->Des1->Index - 1, p->Des2->Index - 1};
    }
    for (int i = 0; i < n; ++i)
        ATree.SetIsOutgroupMember(i, FNodes[i + 1]->IsOutgroup);
    // Covers records 1 to 2n - 2; with 3 taxa these are 1 to 4. Record 5 is left out as the
    // root's, so the root has to be the last record.
    for (int k = 0; k <= 2 * n - 3; ++k) {
        const TNode *node = FNodes[k + 1];
        if (isBLen)
            ATree.SetBLen(k, node->BranchLength);
        if (isSE)
            ATree.SetSE(k, node->BranchSE);
        if (isStats)
            ATree.SetStats(k, node->Stats);
    }
}

void TFpNodeTreeDataAdapter::RootOnOutgroup()
{
    if (!FRoot || FRoot->IsOTU)
        return;
    SetClusterSize(FRoot);
    // The search reads OutgroupMark, so the marks of the taxa are refreshed from the loaded flags
    // before it starts.
    for (int i = 1; i <= FNodes.NoOfOTUs(); ++i)
        FNodes[i]->OutgroupMark = FNodes[i]->IsOutgroup;
    TNode *outgroupRoot = FindOutgroupRootNode(FRoot);
    // No cluster, or one that is the whole tree, gives no branch to root on, and the tree keeps
    // its root.
    if (!outgroupRoot || outgroupRoot == FRoot)
        return;
    ComputeLongestPaths(FRoot);
    ChangeRoot(FRoot, outgroupRoot, true, false);
    SetClusterSize(FRoot);
    // The marks of the search are stale after re-rooting; the side holding
    // the larger share of outgroup taxa is the outgroup side.
    auto outgroupShare = [](TNode *ASide) {
        int taxa = 0, outgroup = 0;
        for (const TNode *p : PreOrder(ASide))
            if (p->IsOTU) {
                ++taxa;
                outgroup += p->IsOutgroup ? 1 : 0;
            }
        return taxa > 0 ? double(outgroup) / double(taxa) : 0.0;
    };
    // Shares are compared, not counts: 2 of 2 taxa (1.0) outweighs 3 of 10 (0.3), although the
    // larger side holds more outgroup taxa. On equal shares the order stays.
    if (outgroupShare(FRoot->Des1) > outgroupShare(FRoot->Des2))
        FlipCluster(FRoot);
}
