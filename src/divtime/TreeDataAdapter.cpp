/*
 * Turns the pair table of a tree into linked nodes, lets them be pruned or marked, and writes the
 * result back as pairs. Loading links the pairs, finds the root, checks the shape and sets the
 * depths in that order, as each stage relies on the one before. Pruning first rejoins the links
 * and marks the nodes to go; one sweep then frees them and renumbers the rest. Node numbers and
 * the taxon count change with such a sweep, while pointers to surviving nodes stay good. Taxa keep
 * the front of the array throughout, which the write-back and the name lookup depend on.
 */
#include "divtime/TreeDataAdapter.h"

#include "datamodel/TreeData.h"
#include "datamodel/TreeList.h"
#include "foundation/ErrorMessages.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double RemovedMark = 99.0;

[[noreturn]] void RaiseInvalidStructure()
{
    throw EVexaError(QStringLiteral("Invalid internal tree structure"));
}

// The mark is a floating-point field, so it is compared with a tolerance instead of for equality.
bool IsRemoved(const TSimpleTreeNode &ANode)
{
    return std::fabs(ANode.RemovalMark - RemovedMark) < 0.001;
}

// AChild must hang below AParent: a node that is neither descendant gets Des1 back.
TSimpleTreeNode *OtherChild(const TSimpleTreeNode *AParent, const TSimpleTreeNode *AChild)
{
    return AParent->Des1 == AChild ? AParent->Des2 : AParent->Des1;
}

// AOld is taken to be Des2 when it is not Des1. It keeps its own links, so the caller still has to
// mark it for removal.
void ReplaceChild(TSimpleTreeNode *AParent, const TSimpleTreeNode *AOld, TSimpleTreeNode *ANew)
{
    if (AParent->Des1 == AOld)
        AParent->Des1 = ANew;
    else
        AParent->Des2 = ANew;
    ANew->Ancestor = AParent;
}

} // namespace

TSimpleTreeDataAdapter::TSimpleTreeDataAdapter() = default;
TSimpleTreeDataAdapter::~TSimpleTreeDataAdapter() = default;

void TSimpleTreeDataAdapter::SetTreeData(const TTreeData &ATree, bool AKeepRootBranches)
{
    FNodes.clear();
    FRoot = FAnchor = nullptr;
    FNoOfOTUs = ATree.NoOfOTUs();
    const int n = FNoOfOTUs;
    if (n < 1)
        return;
    // A rooted binary tree over n taxa has n - 1 internal nodes: 4 taxa give 7 nodes, with 0 to 3
    // the taxa and 4 to 6 internal.
    const int count = 2 * n - 1;
    FNodes.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        auto node = std::make_unique<TSimpleTreeNode>();
        node->NodeIndex = i;
        FNodes.push_back(std::move(node));
    }
    // Pair i describes node n + i, so with 4 taxa pair 0 fills node 4. Both indexes are tested
    // before linking because they address the node array directly.
    for (int i = 0; i < n - 1; ++i) {
        TSimpleTreeNode *p = FNodes[size_t(n + i)].get();
        const TNodeInfo &pair = ATree.NodeArray(i);
        for (const int d : {pair.des1, pair.des2})
            // A node named twice, or a pair naming itself, cannot be linked.
            if (d < 0 || d >= count || d == n + i || FNodes[size_t(d)]->Ancestor ||
                pair.des1 == pair.des2)
                RaiseInvalidStructure();
        p->Des1 = FNodes[size_t(pair.des1)].get();
        p->Des2 = FNodes[size_t(pair.des2)].get();
        p->DataCoverage = ATree.DataCoverage(i);
        for (TSimpleTreeNode *d : {p->Des1, p->Des2}) {
            d->Ancestor = p;
            // A negative length is stored as 0.
            d->BranchLength = std::max(0.0, ATree.BLen(d->NodeIndex));
            if (ATree.isSE())
                d->BranchSE = ATree.SE(d->NodeIndex);
        }
    }
    for (int i = 0; i < n; ++i) {
        TSimpleTreeNode &t = *FNodes[size_t(i)];
        t.Mark = ATree.IsOutgroupMember(i);
        t.IsOtu = true;
    }
    FindRoot();
    Value = ATree.Value;
    CheckStructure();
    ComputeLevels();
    // Only the sum of the two root branches is kept: lengths 0.2 and 0.3 become 0 and 0.5. The
    // root of a one-taxon tree has no descendants and is skipped.
    if (!AKeepRootBranches && FRoot->Des1) {
        FRoot->Des2->BranchLength += FRoot->Des1->BranchLength;
        FRoot->Des1->BranchLength = 0.0;
        FRoot->Des2->BranchSE += FRoot->Des1->BranchSE;
        FRoot->Des1->BranchSE = 0.0;
    }
}

void TSimpleTreeDataAdapter::SetTreeDataWithNames(const TTreeData &ATree, bool AKeepRootBranches,
                                                  const QStringList &ANames)
{
    SetTreeData(ATree, AKeepRootBranches);
    // Names go by position, so they must be in taxon order; with a shorter list the remaining
    // nodes get no name.
    for (int i = 0; i < ANames.size() && i < int(FNodes.size()); ++i) {
        FNodes[size_t(i)]->TaxonName = ANames[i];
        FNodes[size_t(i)]->SetName(ANames[i]);
    }
}

void TSimpleTreeDataAdapter::FindRoot()
{
    FRoot = nullptr;
    // Searched from the end because internal nodes follow the taxa: a taxon becomes the root only
    // when no internal node lacks a parent, as after pruning down to one taxon.
    for (auto it = FNodes.rbegin(); it != FNodes.rend(); ++it)
        if (!(*it)->Ancestor) {
            FRoot = it->get();
            break;
        }
}

void TSimpleTreeDataAdapter::CheckStructure() const
{
    if (FNodes.empty())
        return;
    for (int i = 0; i < int(FNodes.size()); ++i) {
        const TSimpleTreeNode &node = *FNodes[size_t(i)];
        const bool hasChildren = node.Des1 && node.Des2;
        // A taxon has no descendants and needs a parent, except in a tree of one taxon, where it
        // is the root itself.
        if (i < FNoOfOTUs) {
            if (node.Des1 || node.Des2 || (!node.Ancestor && FNodes.size() > 1))
                RaiseInvalidStructure();
        } else if (!hasChildren || (!node.Ancestor && &node != FRoot)) {
            RaiseInvalidStructure();
        }
    }
    // Every node hangs below the root: no second tree, no loop (each node
    // has one parent, so a walk down from the root always ends).
    if (!FRoot || int(Subtree(FRoot).size()) != int(FNodes.size()))
        RaiseInvalidStructure();
}

// Walks the parents-first order backwards, so both descendants have their depth before the node
// above takes the larger one plus 1.
void TSimpleTreeDataAdapter::ComputeLevels()
{
    std::vector<TSimpleTreeNode *> order = Subtree(FRoot);
    for (auto it = order.rbegin(); it != order.rend(); ++it)
        if (!(*it)->IsOtu && (*it)->Des1)
            (*it)->Depth = std::max((*it)->Des1->Depth, (*it)->Des2->Depth) + 1;
}

std::vector<TSimpleTreeNode *> TSimpleTreeDataAdapter::Subtree(TSimpleTreeNode *ANode)
{
    std::vector<TSimpleTreeNode *> result;
    if (!ANode)
        return result;
    std::vector<TSimpleTreeNode *> stack{ANode};
    while (!stack.empty()) {
        TSimpleTreeNode *node = stack.back();
        stack.pop_back();
        result.push_back(node);
        // Des2 is pushed first so that Des1 is popped first: ((0,1),2) comes out as root, inner
        // node, 0, 1, 2. An explicit stack keeps very deep trees from exhausting the call stack.
        if (node->Des2)
            stack.push_back(node->Des2);
        if (node->Des1)
            stack.push_back(node->Des1);
    }
    return result;
}

void TSimpleTreeDataAdapter::CollectTaxa(TSimpleTreeNode *ANode,
                                         std::vector<TSimpleTreeNode *> &AList)
{
    for (TSimpleTreeNode *node : Subtree(ANode))
        if (!node->Des1 && !node->Des2)
            AList.push_back(node);
}

// Reads both descendants of each internal node without a test, so the tree must be fully binary
// here. Branch values are written through the parent, which leaves out the root's own branch, and
// only for the arrays ATree already carries.
void TSimpleTreeDataAdapter::WriteTreeData(TTreeData &ATree) const
{
    const int n = FNoOfOTUs;
    if (ATree.NoOfOTUs() != n)
        throw EVexaError(QStringLiteral("The tree has %1 taxa where %2 are needed.")
                             .arg(ATree.NoOfOTUs())
                             .arg(n),
                         ErrorCodeUnexpected);
    for (int p = n; p < int(FNodes.size()); ++p) {
        const TSimpleTreeNode &node = *FNodes[size_t(p)];
        ATree.NodeArray(p - n) = TNodeInfo{node.Des1->NodeIndex, node.Des2->NodeIndex};
        ATree.SetDataCoverage(p - n, node.DataCoverage);
        for (const TSimpleTreeNode *d : {node.Des1, node.Des2}) {
            if (ATree.isBLen())
                ATree.SetBLen(d->NodeIndex, d->BranchLength);
            if (ATree.isSE())
                ATree.SetSE(d->NodeIndex, d->BranchSE);
        }
    }
    ATree.Value = Value;
    for (int i = 0; i < n; ++i)
        ATree.SetIsOutgroupMember(i, FNodes[size_t(i)]->Mark);
}

void TSimpleTreeDataAdapter::GetNames(QStringList &AList) const
{
    AList.clear();
    for (int i = 0; i < FNoOfOTUs; ++i)
        AList.append(FNodes[size_t(i)]->TaxonName);
}

TSimpleTreeNode *TSimpleTreeDataAdapter::FindNodeByName(const QString &AName) const
{
    for (int i = 0; i < FNoOfOTUs; ++i)
        if (FNodes[size_t(i)]->TaxonName == AName)
            return FNodes[size_t(i)].get();
    return nullptr;
}

double TSimpleTreeDataAdapter::SumOfBranchLengths() const
{
    double sum = 0.0;
    for (const auto &node : FNodes)
        sum += node->BranchLength;
    return sum;
}

// Survivors are renumbered in their old order: with 3 taxa, dropping taxon 1 and node 3 turns
// nodes 0, 2, 4 into 0, 1, 2 and leaves 2 taxa. The nodes are moved by their owning pointers, so
// links between survivors hold, but no survivor may still link to a dropped node. The root is
// looked up again because it may be among the dropped.
void TSimpleTreeDataAdapter::DropRemoved()
{
    TSimpleTreeNodeArray kept;
    int removedTaxa = 0;
    for (auto &node : FNodes) {
        if (!IsRemoved(*node)) {
            node->NodeIndex = int(kept.size());
            kept.push_back(std::move(node));
        } else if (node->IsOtu) {
            ++removedTaxa;
        }
    }
    FNodes = std::move(kept);
    FNoOfOTUs -= removedTaxa;
    FindRoot();
}

// The parent stays in the tree with an empty slot; unlike RemoveTaxa, nothing is joined in its
// place.
void TSimpleTreeDataAdapter::RemoveNode(TSimpleTreeNode *ANode)
{
    if (!ANode)
        return;
    if (ANode->Ancestor) {
        TSimpleTreeNode *parent = ANode->Ancestor;
        if (parent->Des1 == ANode)
            parent->Des1 = nullptr;
        if (parent->Des2 == ANode)
            parent->Des2 = nullptr;
    }
    for (TSimpleTreeNode *node : Subtree(ANode))
        node->RemovalMark = RemovedMark;
    DropRemoved();
}

bool TSimpleTreeDataAdapter::RemoveTaxa(const QStringList &ANames)
{
    bool result = true;
    for (const QString &name : ANames) {
        TSimpleTreeNode *taxon = FindNodeByName(name);
        // Skips an unknown name and a taxon without a parent, which is what remains once the tree
        // is down to one taxon.
        if (!taxon || !taxon->Ancestor ||
            (taxon->Ancestor != FRoot && !taxon->Ancestor->Ancestor)) {
            result = false;
            continue;
        }
        TSimpleTreeNode *parent = taxon->Ancestor;
        TSimpleTreeNode *sibling = OtherChild(parent, taxon);
        // Below the root the sibling becomes the new root and loses its branch. Elsewhere it moves
        // up into the parent's place and takes over its length, so 0.2 under a branch of 0.3
        // becomes 0.5 and the distance to the nodes above is unchanged.
        if (parent == FRoot) {
            sibling->Ancestor = nullptr;
            sibling->BranchLength = 0.0;
        } else {
            ReplaceChild(parent->Ancestor, parent, sibling);
            sibling->BranchLength += parent->BranchLength;
        }
        parent->RemovalMark = RemovedMark;
        taxon->RemovalMark = RemovedMark;
        // Swept after each name, because the next lookup scans the first FNoOfOTUs nodes and must
        // see the reduced tree.
        DropRemoved();
    }
    return result;
}

void TSimpleTreeDataAdapter::SetOutgroupToSmallerRootSide(TTreeData &ATree)
{
    // The root branches are kept apart because the tree is written back into ATree and would
    // otherwise return with them merged.
    SetTreeData(ATree, true);
    if (!FRoot || !FRoot->Des1)
        return;
    std::vector<TSimpleTreeNode *> first, second;
    CollectTaxa(FRoot->Des1, first);
    CollectTaxa(FRoot->Des2, second);
    for (TSimpleTreeNode *t : first.size() < second.size() ? first : second)
        t->Mark = true;
    WriteTreeData(ATree);
}

void TSimpleTreeDataAdapter::MarkOutgroupCluster()
{
    bool anyMarked = false;
    for (int i = 0; i < FNoOfOTUs; ++i) {
        TSimpleTreeNode *t = FNodes[size_t(i)].get();
        if (!t->Mark)
            continue;
        anyMarked = true;
        // The climb can stop at a marked ancestor, since the climb that marked it went on up to
        // the root.
        for (TSimpleTreeNode *a = t->Ancestor; a && !a->Mark; a = a->Ancestor)
            a->Mark = true;
    }
    // Without an outgroup there is no cluster: marking a whole root side
    // would refuse every calibration on it.
    if (!anyMarked || !FRoot || !FRoot->Des1)
        return;
    for (TSimpleTreeNode *node : Subtree(FRoot->Des1->Mark ? FRoot->Des1 : FRoot->Des2))
        node->Mark = true;
}

void TSimpleTreeDataAdapter::AddCurrentTree(std::vector<std::unique_ptr<TTreeData>> &ATrees,
                                            QStringList &ATexts,
                                            std::vector<QStringList> &ANames) const
{
    // Sized by the present taxon count, which WriteTreeData insists on and which shrinks between
    // calls.
    auto tree = std::make_unique<TTreeData>(FNoOfOTUs, true, false, false);
    WriteTreeData(*tree);
    QStringList names;
    GetNames(names);
    TTreeList scratch;
    ATexts.append(scratch.NewickOfTree(*tree, names));
    ANames.push_back(names);
    ATrees.push_back(std::move(tree));
}

// For ((((0,1),2),3),4) the results hold 5, 4, 3 and 2 taxa, from the whole tree down to (0,4).
// The adapter itself is reduced on the way and ends up holding the smallest tree.
std::vector<std::unique_ptr<TTreeData>>
TSimpleTreeDataAdapter::GenerateNestedTrees(QStringList &ANewickTexts,
                                            std::vector<QStringList> &ANameLists)
{
    std::vector<std::unique_ptr<TTreeData>> result;
    if (FNodes.empty())
        return result;
    FAnchor = FNodes[0].get();
    AddCurrentTree(result, ANewickTexts, ANameLists);
    // The anchor takes its parent's place; the parent and the sister clade go.
    auto step = [&] {
        TSimpleTreeNode *parent = FAnchor->Ancestor;
        if (!parent || parent == FRoot)
            return;
        TSimpleTreeNode *grand = parent->Ancestor;
        ReplaceChild(grand, parent, FAnchor);
        FAnchor->BranchLength += parent->BranchLength;
        // The anchor is cut from its old parent first; otherwise the walk below would mark it for
        // removal along with the sister clade.
        if (parent->Des1 == FAnchor)
            parent->Des1 = nullptr;
        else
            parent->Des2 = nullptr;
        parent->Ancestor = nullptr;
        for (TSimpleTreeNode *node : Subtree(parent))
            node->RemovalMark = RemovedMark;
        DropRemoved();
    };
    // Runs while the anchor's grandparent is below the root; the step after the loop then brings
    // the anchor directly under the root.
    while (FAnchor->Ancestor && FAnchor->Ancestor->Ancestor && FAnchor->Ancestor != FRoot &&
           FAnchor->Ancestor->Ancestor != FRoot) {
        step();
        AddCurrentTree(result, ANewickTexts, ANameLists);
    }
    step();
    AddCurrentTree(result, ANewickTexts, ANameLists);
    return result;
}
