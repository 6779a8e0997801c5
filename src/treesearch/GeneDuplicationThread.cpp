/*
 * Finds gene duplications in a gene tree, either by species shared between the two subtrees of a
 * node or by reconciliation with a species tree. SetTrees hands over the trees and must come
 * before Search, which does the work. A rooted gene tree is flagged in place; for an unrooted one,
 * rootings are tried on copies and those with the fewest duplications replace the result list.
 * Node links are raw pointers into arrays owned by this object or by the current try. Failures
 * caught as errors end in FErrorMessage with FDone false.
 */
#include "treesearch/GeneDuplicationThread.h"

#include "datamodel/TreeData.h"
#include "datamodel/TreeList.h"
#include "foundation/ErrorMessages.h"
#include "foundation/ThreadProgressRelay.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <unordered_map>

namespace {

constexpr double CheckInterval = 0.5; // seconds between stop checks in a traversal

// Nodes below and including ARoot, each after its descendants.
std::vector<TSimpleTreeNode *> PostOrder(TSimpleTreeNode *ARoot)
{
    std::vector<TSimpleTreeNode *> order;
    std::vector<std::pair<TSimpleTreeNode *, bool>> stack{{ARoot, false}};
    while (!stack.empty()) {
        auto [node, expanded] = stack.back();
        stack.pop_back();
        // A node is put out on its second visit, when both subtrees are done; a taxon has no
        // children and goes out at once. The explicit stack keeps deep, ladder-like trees from
        // exhausting the call stack.
        if (expanded || !node->Des1) {
            order.push_back(node);
            continue;
        }
        stack.push_back({node, true});
        stack.push_back({node->Des2, false});
        stack.push_back({node->Des1, false});
    }
    return order;
}

// A node, then its first subtree, then its second.
std::vector<TSimpleTreeNode *> PreOrder(TSimpleTreeNode *ARoot)
{
    std::vector<TSimpleTreeNode *> order;
    std::vector<TSimpleTreeNode *> stack{ARoot};
    while (!stack.empty()) {
        TSimpleTreeNode *node = stack.back();
        stack.pop_back();
        order.push_back(node);
        if (node->Des1) {
            // Pushed in reverse, so that the first subtree is popped first.
            stack.push_back(node->Des2);
            stack.push_back(node->Des1);
        }
    }
    return order;
}

// The root is recognised by its missing Ancestor, not by its position; an empty array gives null.
TSimpleTreeNode *RootOf(const TSimpleTreeNodeArray &ANodes)
{
    for (const auto &node : ANodes)
        if (!node->Ancestor)
            return node.get();
    return nullptr;
}

// Taxa hold their own name, an internal node the sorted union below it.
void BuildSpeciesSets(TSimpleTreeNode *ARoot)
{
    for (TSimpleTreeNode *node : PostOrder(ARoot)) {
        if (!node->Des1) {
            node->SubtreeNames = QStringList{node->Name()};
            continue;
        }
        QStringList names = node->Des1->SubtreeNames + node->Des2->SubtreeNames;
        // Sorting serves both unique, which drops only adjacent repeats, and the binary search in
        // SetsOverlap. {Human, Mouse} and {Human, Rat} become {Human, Mouse, Rat}.
        std::sort(names.begin(), names.end());
        names.erase(std::unique(names.begin(), names.end()), names.end());
        node->SubtreeNames = names;
    }
}

// B must be sorted, as BuildSpeciesSets leaves it; the order of A does not matter.
bool SetsOverlap(const QStringList &A, const QStringList &B)
{
    for (const QString &name : A)
        if (std::binary_search(B.begin(), B.end(), name))
            return true;
    return false;
}

int NoOfDuplications(const TSimpleTreeNodeArray &ANodes, int n)
{
    int count = 0;
    // Taxa fill the first n places and cannot be events, so counting starts at the first internal
    // node.
    for (size_t i = size_t(n); i < ANodes.size(); ++i)
        count += ANodes[i]->IsDuplication ? 1 : 0;
    return count;
}

TSimpleTreeNodeArray FreshNodes(size_t ACount)
{
    TSimpleTreeNodeArray nodes(ACount);
    for (auto &node : nodes)
        node = std::make_unique<TSimpleTreeNode>();
    return nodes;
}

// The unrooted edge a rooting above ANode sits on: the two branches below
// the root are one edge.
std::pair<const TSimpleTreeNode *, const TSimpleTreeNode *> EdgeAbove(const TSimpleTreeNode *ANode)
{
    const TSimpleTreeNode *root = ANode;
    while (root->Ancestor)
        root = root->Ancestor;
    // Either child of the root, or the root itself, yields the same pair of children. Ordering the
    // two pointers makes the key equal from whichever end the edge is reached.
    if (ANode == root || ANode->Ancestor == root)
        return std::minmax<const TSimpleTreeNode *>(root->Des1, root->Des2);
    return std::minmax<const TSimpleTreeNode *>(ANode, ANode->Ancestor);
}

} // namespace

TGeneDuplicationThread::TGeneDuplicationThread(bool AIsInference, QObject *AParent)
    : TTreeSearchThread(AParent), IsInference(AIsInference)
{
    Status = QStringLiteral("Searching Gene Tree");
}

TGeneDuplicationThread::~TGeneDuplicationThread()
{
    // The thread must have ended before the members it works on are destroyed, and a base class
    // destructor would run too late for that.
    StopAndWait();
}

void TGeneDuplicationThread::LinkNodes(const TTreeData &ATree, const QStringList &ANames,
                                       TSimpleTreeNodeArray &ANodes)
{
    const int n = ATree.NoOfOTUs();
    // Without taxa 2n - 1 would be -1, so it is clamped to an empty array.
    ANodes = FreshNodes(size_t(std::max(2 * n - 1, 0)));
    for (int i = 0; i < int(ANodes.size()); ++i) {
        ANodes[size_t(i)]->NodeIndex = i;
        ANodes[size_t(i)]->IsOtu = i < n;
        if (i < n)
            ANodes[size_t(i)]->SetName(i < ANames.size() ? ANames[i] : QString());
    }
    // With 3 taxa, pair 0 becomes node 3 and pair 1 node 4. Node 4 is nobody's child, so its
    // Ancestor stays null and RootOf finds it.
    for (int k = 0; k < n - 1; ++k) {
        TSimpleTreeNode *node = ANodes[size_t(n + k)].get();
        node->Des1 = ANodes[size_t(ATree.NodeArray(k).des1)].get();
        node->Des2 = ANodes[size_t(ATree.NodeArray(k).des2)].get();
        node->Des1->Ancestor = node;
        node->Des2->Ancestor = node;
    }
}

TSimpleTreeNode *TGeneDuplicationThread::ChangeRootSimple(TSimpleTreeNode *ARoot,
                                                          TSimpleTreeNode *ANode)
{
    // The root already sits on the edge above ANode, so nothing has to move.
    if (ANode == ARoot || ANode->Ancestor == ARoot)
        return ARoot;
    std::vector<TSimpleTreeNode *> path; // ANode up to the root's child
    for (TSimpleTreeNode *x = ANode; x != ARoot; x = x->Ancestor)
        path.push_back(x);
    TSimpleTreeNode *top = path.back();
    // The root's other child loses its place and is handed down the path. In (((A,B)x,C)p,D),
    // rerooting above x gives p the children C and D, and the root then joins x and p:
    // ((A,B)x,(C,D)p). The root object is reused, so no node is created or lost.
    TSimpleTreeNode *below = ARoot->Des1 == top ? ARoot->Des2 : ARoot->Des1;
    // Each node of the path takes its parent's side as a child instead.
    for (size_t i = path.size() - 1; i >= 1; --i) {
        TSimpleTreeNode *p = path[i];
        TSimpleTreeNode *child = path[i - 1];
        TSimpleTreeNode *other = p->Des1 == child ? p->Des2 : p->Des1;
        p->Des1 = other;
        p->Des2 = below;
        other->Ancestor = p;
        below->Ancestor = p;
        below = p;
    }
    ARoot->Des1 = ANode;
    ARoot->Des2 = below;
    ANode->Ancestor = ARoot;
    below->Ancestor = ARoot;
    ARoot->Ancestor = nullptr;
    return ARoot;
}

void TGeneDuplicationThread::SetTrees(TSimpleTreeNodeArray AGeneNodes,
                                      TSimpleTreeNodeArray ASpeciesNodes,
                                      std::unique_ptr<TTreeList> AGeneTreeList,
                                      std::unique_ptr<TTreeList> ASpeciesTreeList)
{
    FGeneNodes = std::move(AGeneNodes);
    // For an unrooted search the nodes handed in are replaced by nodes linked from the first tree
    // of the list and named by species. This must happen before the list is moved into the member
    // below.
    if (!GeneTreeRooted && AGeneTreeList && AGeneTreeList->NoOfTrees() > 0) {
        QStringList species;
        for (int i = 0; i < AGeneTreeList->NoOfOTUs(); ++i)
            species << AGeneTreeList->SpeciesName(i);
        LinkNodes(*AGeneTreeList->Items(0), species, FGeneNodes);
    }
    FResultTreeList = std::move(AGeneTreeList);
    FSpeciesNodes = std::move(ASpeciesNodes);
    FSpeciesRoot = RootOf(FSpeciesNodes);
    FSpeciesTreeList = std::move(ASpeciesTreeList);
    FNoOfSpecies = FSpeciesTreeList ? FSpeciesTreeList->NoOfOTUs() : 0;
    // Taken only now, because relinking above may have replaced all the gene nodes.
    FGeneRoot = RootOf(FGeneNodes);
}

QString TGeneDuplicationThread::ErrorText() const
{
    return QStringLiteral("Oh no! An error has occurred during the gene duplication search: ") +
           FErrorMessage;
}

bool TGeneDuplicationThread::OnProgress(int APercent)
{
    if (!Relay())
        return TTreeSearchThread::OnProgress(APercent);
    // Reported whatever ShowProgress says; DoOnProgress decides the form.
    const bool show = ShowProgress;
    ShowProgress = true;
    const bool stop = TTreeSearchThread::OnProgress(APercent);
    ShowProgress = show;
    return stop;
}

bool TGeneDuplicationThread::DoOnProgress()
{
    const int percent = Progress();
    if (ShowProgress)
        return Relay()->ReportPercent(percent);
    return Relay()->ReportStatus(QStringLiteral("Searching Gene Tree"), FormatPercent(percent));
}

bool TGeneDuplicationThread::TraversalCheck(int AVisited, int AOffset)
{
    // While all rootings are tried, the loop over rootings checks for stops and reports progress
    // itself. Each single rooting therefore runs to its end and its count is complete.
    if (FSearchAllRootings)
        return true;
    const double now = Now();
    if (now - FLastCheck < CheckInterval)
        return true;
    FLastCheck = now;
    if (Terminated())
        return false;
    const int total = 2 * NoOfGeneTaxa - 1;
    OnProgress(int(std::trunc(double(AVisited) / total * 100.0)) - AOffset);
    return true;
}

// Needs no species tree: a node is a duplication when both its subtrees hold a common species. In
// ((Human,Mouse),(Human,Rat)) the root is one because of Human, while the two nodes below it are
// not. Flags are only set here, so old ones must be cleared beforehand.
void TGeneDuplicationThread::MarkDuplications(TSimpleTreeNode *ARoot)
{
    if (!FSearchAllRootings)
        OnProgress(0);
    BuildSpeciesSets(ARoot);
    if (!FSearchAllRootings)
        OnProgress(10);
    FLastCheck = Now();
    int visited = 0;
    for (TSimpleTreeNode *node : PreOrder(ARoot)) {
        ++visited;
        if (node->Des1 && SetsOverlap(node->Des1->SubtreeNames, node->Des2->SubtreeNames))
            node->IsDuplication = true;
        // After a stop the remaining nodes stay unmarked; Search then leaves FDone false.
        if (!TraversalCheck(visited, 10))
            break;
    }
}

void TGeneDuplicationThread::PrepareSpeciesTree()
{
    if (!FSpeciesRoot)
        throw EVexaError(QStringLiteral("The species tree has no root."));
    int id = 1;
    FSpeciesRoot->Depth = 1;
    for (TSimpleTreeNode *node : PreOrder(FSpeciesRoot)) {
        // An ancestor gets a smaller number than its descendants; the climb in Reconcile depends
        // on this. Preorder also ensures that the parent's Depth is set before it is read.
        node->PreorderIndex = id++;
        if (node->Ancestor)
            node->Depth = node->Ancestor->Depth + 1;
    }
    BuildSpeciesSets(FSpeciesRoot);
}

TSimpleTreeNode *TGeneDuplicationThread::MapToSpecies(TSimpleTreeNode *ANode) const
{
    // Species taxa come first in the node array, so only those places are compared. Names must
    // match exactly, and the first match wins.
    for (int i = 0; i < FNoOfSpecies && i < int(FSpeciesNodes.size()); ++i)
        if (FSpeciesNodes[size_t(i)]->Name() == ANode->Name())
            return FSpeciesNodes[size_t(i)].get();
    throw EVexaError(QStringLiteral("The species \"%1\" of a gene is not in the species tree.")
                         .arg(ANode->Name()));
}

// PrepareSpeciesTree must have run, since the climb compares its preorder numbers. Post-order
// guarantees that both children are mapped before their parent.
void TGeneDuplicationThread::Reconcile(TSimpleTreeNode *ARoot)
{
    if (!FSearchAllRootings)
        OnProgress(20);
    BuildSpeciesSets(ARoot);
    if (!FSearchAllRootings)
        OnProgress(30);
    // Each gene node maps to the lowest common ancestor of its children's
    // species nodes, the smallest species clade holding all its species.
    std::unordered_map<const TSimpleTreeNode *, TSimpleTreeNode *> mapped;
    FLastCheck = Now();
    int visited = 0;
    for (TSimpleTreeNode *node : PostOrder(ARoot)) {
        ++visited;
        if (!node->Des1) {
            mapped[node] = MapToSpecies(node);
            continue;
        }
        TSimpleTreeNode *a = mapped.at(node->Des1);
        TSimpleTreeNode *b = mapped.at(node->Des2);
        TSimpleTreeNode *x = a;
        TSimpleTreeNode *y = b;
        // The node with the larger number cannot be an ancestor of the other, so moving it up
        // never skips the common ancestor. In ((Human,Mouse),Rat) the numbers are root 1, inner
        // node 2, Human 3, Mouse 4, Rat 5: Human and Mouse meet at 2, Human and Rat at 1.
        while (x != y) {
            if (x->PreorderIndex > y->PreorderIndex)
                x = x->Ancestor;
            else
                y = y->Ancestor;
        }
        mapped[node] = x;
        // A speciation splits a clade into separate parts, so its node maps strictly above both
        // children. If a child maps to the same species node, the lineage split within it: two
        // Human genes both map to Human and make their parent a duplication.
        node->IsDuplication = x == a || x == b;
        node->IsSpeciation = !node->IsDuplication;
        if (!TraversalCheck(visited, 30))
            break;
    }
}

void TGeneDuplicationThread::WriteFlags(TTreeData &ATree, const TSimpleTreeNodeArray &ANodes) const
{
    const int n = NoOfGeneTaxa;
    // Flags are carried over by index, so the gene nodes must be numbered like the tree's.
    for (int i = n; i < 2 * n - 1 && i < int(ANodes.size()); ++i) {
        ATree.SetIsGeneDupEvent(i, ANodes[size_t(i)]->IsDuplication);
        ATree.SetIsSpeciationEvent(i, ANodes[size_t(i)]->IsSpeciation);
    }
}

void TGeneDuplicationThread::SearchAllRootingsFor(bool AWithSpeciesTree)
{
    const int n = NoOfGeneTaxa;
    FSearchAllRootings = true;
    OnProgress(0);
    std::vector<TSimpleTreeNodeArray> best;
    int bestCount = -1;
    std::set<std::pair<const TSimpleTreeNode *, const TSimpleTreeNode *>> tried;
    // The species tree is the same for all rootings, so it is numbered only once.
    if (AWithSpeciesTree)
        PrepareSpeciesTree();
    FLastCheck = Now();
    for (int r = n; r <= 2 * n - 2; ++r) {
        if (Now() - FLastCheck >= CheckInterval) {
            FLastCheck = Now();
            if (Terminated())
                return;
            // With 50 taxa and r = 74 this is 24 / 49, shown as 48. Search has refused fewer than
            // two taxa, so the divisor is at least 1.
            OnProgress(int(std::trunc(double(r - n) / (n - 1) * 100.0)));
        }
        // The root and an internal child of the root give the same rooting:
        // it is tried once.
        if (!tried.insert(EdgeAbove(FGeneNodes[size_t(r)].get())).second)
            continue;
        // Rerooting rewires the links, so each try works on its own copy. FGeneNodes stays
        // unchanged, which keeps the node pointers in tried meaningful as edge keys.
        TSimpleTreeNodeArray working = FreshNodes(FGeneNodes.size());
        CopySimpleTreeNodeArray(FGeneNodes, working);
        // Neither marking method clears old duplication flags on all paths, and a leftover flag
        // would distort the count.
        for (auto &node : working) {
            node->IsDuplication = false;
            node->IsSpeciation = false;
            node->SubtreeNames.clear();
        }
        TSimpleTreeNode *root = ChangeRootSimple(RootOf(working), working[size_t(r)].get());
        if (AWithSpeciesTree)
            Reconcile(root);
        else
            MarkDuplications(root);
        const int count = NoOfDuplications(working, n);
        // A lower count discards the rootings kept so far, an equal one joins them: counts 3, 2,
        // 2, 4 leave the two rootings with 2.
        if (bestCount < 0 || count < bestCount) {
            best.clear();
            bestCount = count;
        }
        if (count == bestCount)
            best.push_back(std::move(working));
    }
    if (Terminated())
        return;
    // Emptied only after the last stop check, so a stopped search leaves the list as it was.
    FResultTreeList->DeleteAll();
    for (const TSimpleTreeNodeArray &rooting : best) {
        // Internal nodes numbered again in post-order, so that every pair
        // follows the pairs below it and the root comes last.
        auto tree = std::make_unique<TTreeData>(n, false, false, false);
        std::unordered_map<const TSimpleTreeNode *, int> number;
        int next = n;
        for (TSimpleTreeNode *node : PostOrder(RootOf(rooting))) {
            if (!node->Des1) {
                // Taxa keep their index, so they still refer to the same genes; only internal
                // nodes are renumbered.
                number[node] = node->NodeIndex;
                continue;
            }
            const int id = next++;
            number[node] = id;
            // Both children have their numbers already, thanks to post-order. With 4 taxa the ids
            // run 4, 5, 6 and fill pairs 0, 1, 2, the root being 6.
            tree->NodeArray(id - n) = TNodeInfo{number.at(node->Des1), number.at(node->Des2)};
            tree->SetIsGeneDupEvent(id, node->IsDuplication);
            tree->SetIsSpeciationEvent(id, node->IsSpeciation);
        }
        FResultTreeList->Add(std::move(tree));
    }
    // Reached only when all candidate rootings were compared and the list was filled.
    FDone.store(true);
}

void TGeneDuplicationThread::Search()
{
    try {
        // A binary tree of n genes has 2n - 1 nodes; the loops over internal nodes index up to 2n
        // - 2 without further checks.
        if (!FGeneRoot || NoOfGeneTaxa < 2 || int(FGeneNodes.size()) != 2 * NoOfGeneTaxa - 1 ||
            !FResultTreeList)
            throw EVexaError(QStringLiteral(
                "A gene duplication search needs a gene tree of at least two genes."));
        if (UseSpeciesTree && FSpeciesNodes.empty())
            throw EVexaError(QStringLiteral(
                "A gene duplication search with a species tree needs the species tree."));
        if (GeneTreeRooted) {
            if (UseSpeciesTree) {
                OnProgress(0);
                PrepareSpeciesTree();
                OnProgress(10);
                Reconcile(FGeneRoot);
                OnProgress(95);
            } else {
                MarkDuplications(FGeneRoot);
            }
            // The rooted tree is its own result: only event flags are added, its shape stays.
            if (FResultTreeList->NoOfTrees() > 0)
                WriteFlags(*FResultTreeList->Items(0), FGeneNodes);
            FDone.store(!Terminated());
        } else {
            SearchAllRootingsFor(UseSpeciesTree);
        }
        FResultTreeList->isRooted = true;
        OnProgress(100);
    } catch (const EVexaStopped &) {
        // Passed on without a message, since a stop is not an error; this handler has to stand
        // before the broader ones.
        throw;
    } catch (const EVexaError &e) {
        // The message is kept for ErrorText, as the exception itself goes no further.
        FDone.store(false);
        FErrorMessage = e.message();
        RequestTermination();
    } catch (const std::exception &e) {
        FDone.store(false);
        FErrorMessage = QString::fromUtf8(e.what());
        RequestTermination();
    }
}
