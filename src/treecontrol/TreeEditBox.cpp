/*
 * Each edit first stores a snapshot with SaveUndo, then takes one of two routes. MoveNode and
 * MoveRoot relink the existing nodes and finish in AfterTopologyChange, while RemoveOTUs and
 * AddOTU change a TTreeData copy and rebuild the control through SetTreeWithNames. Undo picks its
 * route by comparing taxon counts. Node numbers start at 1 here, with the taxa first, but
 * TTreeData and the name lists count from 0, hence the many shifts by one. The name on a node is
 * the current one; FTreeNames may lag behind it until the next rebuild.
 */
#include "treecontrol/TreeEditBox.h"

#include "datamodel/TreeData.h"
#include "datamodel/TreeList.h"

#include <algorithm>

TTreeEditBox::TTreeEditBox() = default;
TTreeEditBox::~TTreeEditBox() = default;

bool TTreeEditBox::SetTreeData(const TTreeData &ATree, const QStringList &ANames,
                               const QStringList &AMappedNames, bool IsRooted)
{
    if (ATree.NoOfOTUs() < 2)
        return false;
    // Set before the load, because SetTreeWithNames carries the present isRooted over to the
    // rebuilt tree.
    isRooted = IsRooted;
    if (!SetTreeWithNames(ATree, ANames, AMappedNames))
        return false;
    // The loaded state is the first snapshot, but EditKind stays ekNone, so CanUndo reports
    // nothing to undo yet.
    FUndoTree = ATree.Clone();
    FUndoTreeNames = FTreeNames;
    FUndoMappedNames = FMappedNames;
    FUndoFocus = 0;
    EditKind = ekNone;
    return true;
}

bool TTreeEditBox::SetTreeWithNames(const TTreeData &ATree, const QStringList &ANames,
                                    const QStringList &AMappedNames)
{
    const int n = ATree.NoOfOTUs();
    if (n < 2)
        return false;
    // Read before ClearTree and written back after the nodes are filled, so a rebuild during an
    // edit keeps the rooted state.
    const bool rooted = isRooted;
    ClearTree();
    InitTree(n);
    FillNodesFromTreeData(ATree, ANames);
    isRooted = rooted;
    isSE = isStats = false;
    FTreeNames = ANames;
    FMappedNames = AMappedNames;
    // Short lists are padded with empty names, so the loops below and later edits can index both
    // lists by taxon number less one.
    while (FTreeNames.size() < n)
        FTreeNames << QString();
    while (FMappedNames.size() < n)
        FMappedNames << QString();
    for (int t = 1; t <= n; ++t) {
        TNode *p = Node[t];
        p->Name = FTreeNames[t - 1];
        p->LoadedName = p->Name;
        p->MappedName = FMappedNames[t - 1];
    }
    for (int i = n + 1; i <= GetNoOfNodes(); ++i) {
        Node[i]->Name.clear();
        Node[i]->MappedName.clear();
    }
    // The user places the root here; the tree is never rooted behind his back.
    const bool noAutoRoot = NoAutoRoot;
    NoAutoRoot = true;
    BuildTree();
    NoAutoRoot = noAutoRoot;
    return true;
}

QStringList TTreeEditBox::TreeNames() const
{
    // Starts from the loaded list and overlays the node names, which picks up renames that were
    // made on the nodes alone.
    QStringList names = FTreeNames;
    for (int t = 1; t <= NoOfOTUs() && t <= names.size(); ++t)
        names[t - 1] = Node[t]->Name;
    return names;
}

QString TTreeEditBox::GetMappedName(int i) const
{
    if (i == 0) {
        if (!NodeFocused && !BranchFocused && !IsNameFocused())
            return QString();
        i = IsNameFocused() ? NameFocusedIndex : FocusedIndex;
    }
    // The focus may be on an interior node, whose number is above the taxon count; it has no
    // mapped name, so the answer is empty.
    if (i < 1 || i > NoOfOTUs())
        return QString();
    return Node[i]->MappedName;
}

int TTreeEditBox::IndexOfMappedName(const QString &AName) const
{
    for (int t = 1; t <= NoOfOTUs(); ++t)
        if (Node[t]->MappedName == AName)
            return t;
    return -1;
}

void TTreeEditBox::SetMappedName(int i, const QString &AName, bool NoUndo)
{
    if (i < 1 || i > NoOfOTUs())
        return;
    if (!NoUndo) {
        auto tree = std::make_unique<TTreeData>(NoOfOTUs(), false, false, false);
        GetTreeData(*tree);
        FUndoTree = std::move(tree);
        FUndoTreeNames = TreeNames();
        FUndoMappedNames = FMappedNames;
        FUndoFocus = i;
    }
    TNode *p = Node[i];
    p->MappedName = AName;
    // The node and the list must change together: GetMappedName reads the node, while rebuilds,
    // snapshots and Newick output read the list.
    FMappedNames[i - 1] = AName;
    // The label is the mapped name and then the taxon's own: the canvas must
    // reach past both.
    const TNodeAttrib *A = GetNodeAttrib(p);
    p->NameWidth = p->Name.isEmpty() ? 0 : FMeasure.Width(A->Font, p->Name + QLatin1Char(' '));
    if (!p->Name.isEmpty() && !AName.isEmpty())
        p->NameWidth += FMeasure.Width(A->GetBoldFont(), AName + QLatin1Char(' '));
}

int TTreeEditBox::GetMaxNamesWidth()
{
    const TTreeFont font = AttribList.Count() > 0 ? AttribList[0]->Font : OTU_Font;
    const TTreeFont bold = AttribList.Count() > 0 ? AttribList[0]->GetBoldFont() : BoldNameFont;
    int widest = 0;
    // Takes the widest sum for a single taxon, not the widest mapped name plus the widest tree
    // name, which may belong to different taxa. With pairs 40+10 and 20+25 the result is 50, not
    // 65.
    for (int t = 1; t <= NoOfOTUs(); ++t) {
        const TNode *p = Node[t];
        const int w = FMeasure.Width(bold, p->MappedName + QLatin1Char(' ')) +
                      FMeasure.Width(font, p->Name + QLatin1Char(' '));
        widest = std::max(widest, w);
    }
    return widest;
}

// Has to run before the tree is touched, since it reads the current nodes. It replaces the former
// snapshot, which is why undo goes back one step only.
void TTreeEditBox::SaveUndo(quint8 AKind, bool AWithFocus)
{
    auto tree = std::make_unique<TTreeData>(NoOfOTUs(), false, false, false);
    GetTreeData(*tree);
    FUndoTree = std::move(tree);
    EditKind = AKind;
    // Undo puts these names back on the nodes, so a name typed in since the
    // last edit must be among them.
    FUndoTreeNames = TreeNames();
    FUndoMappedNames = FMappedNames;
    if (AWithFocus)
        FUndoFocus = FocusedIndex;
}

void TTreeEditBox::AfterTopologyChange()
{
    // A move can turn an ordinary node into the root; the root has no branch above it, so the
    // lengths left from its former place are cleared before anything is computed from them.
    Root->BranchLength = Root->BranchSE = Root->PathUp = Root->PathDown = 0.0;
    SetClusterSizesAndHeights();
    ComputeNodeHeights();
    SetAttrIndex();
    CalcPosition();
}

void TTreeEditBox::RemoveOTU(int i)
{
    RemoveOTUs({i});
}

void TTreeEditBox::RemoveOTUs(QList<int> AIndices)
{
    const int n = NoOfOTUs();
    AIndices.removeIf([n](int i) { return i < 1 || i > n; });
    std::sort(AIndices.begin(), AIndices.end());
    AIndices.erase(std::unique(AIndices.begin(), AIndices.end()), AIndices.end());
    // At least two taxa must remain. The list is sorted by now, so the cut drops the highest
    // indices: with 5 taxa and 1, 2, 3, 4 requested, 1, 2 and 3 are removed.
    if (AIndices.size() > n - 2)
        AIndices.resize(std::max(0, n - 2));
    // Leaves before SaveUndo, so a request that removes nothing keeps the earlier snapshot.
    if (AIndices.isEmpty())
        return;
    SaveUndo(ekRemoved, true);
    TTreeData tree(n, false, false, false);
    GetTreeData(tree);
    tree.SetIsBLen(false);
    QStringList names = TreeNames();
    QStringList mapped = FMappedNames;
    // From the highest down, so the indices still to go keep their places.
    for (auto i = AIndices.crbegin(); i != AIndices.crend(); ++i) {
        tree.RemoveOTU(*i - 1);
        names.removeAt(*i - 1);
        mapped.removeAt(*i - 1);
    }
    // The focus is a node number, and the rebuild gives the numbers to other nodes.
    ClearFocus();
    SetTreeWithNames(tree, names, mapped);
}

void TTreeEditBox::AddOTU(int i, const QString &AName)
{
    const int n = NoOfOTUs();
    if (n < 2 || i < 1 || i > GetNoOfNodes())
        return;
    SaveUndo(ekAdded, true);
    TTreeData tree(n, false, false, false);
    GetTreeData(tree);
    tree.SetIsBLen(false);
    tree.AddOTU(i - 1);
    QStringList names = TreeNames();
    QStringList mapped = FMappedNames;
    // The new name goes to the end of both lists, so the added taxon is number n + 1 and the
    // existing taxa keep their numbers. Interior nodes all shift up by at least one.
    names << AName;
    mapped << QString();
    ClearFocus();
    SetTreeWithNames(tree, names, mapped);
}

bool TTreeEditBox::IsAllowedTarget(int i) const
{
    const TNode *t = NodeAt(i);
    const TNode *f = NodeAt(FocusedIndex);
    if (!t || !f || t == Root || t->Hidden || f == Root)
        return false;
    // Dropping a subtree on the branch of its parent or its sibling would give back the same
    // topology.
    if (t == f->Anc || t == GetSibling(f))
        return false;
    // Inside the moved cluster (the focused node itself included).
    for (const TNode *p = t; p && p != Root; p = p->Anc)
        if (p == f)
            return false;
    return true;
}

int TTreeEditBox::FindDropTarget(QPoint ACanvas) const
{
    for (int i = 1; i <= GetNoOfNodes(); ++i) {
        const TNode *p = Node[i];
        if (p == Root || p->Hidden)
            continue;
        const QPoint q = CanvasPoint(p);
        const QPoint a = CanvasPoint(p->Anc);
        // A hit is within 5 pixels above or below the horizontal line and between the ancestor's x
        // and the node's own. The lowest node number wins where branches lie close together, so
        // taxa come before clusters.
        if (std::abs(ACanvas.y() - q.y()) <= 5 && ACanvas.x() >= a.x() && ACanvas.x() <= q.x() &&
            IsAllowedTarget(i))
            return i;
    }
    return 0;
}

int TTreeEditBox::FindGhostTarget(QPoint ACanvas) const
{
    for (int i = 1; i <= GetNoOfNodes(); ++i) {
        const TNode *p = Node[i];
        if (p == Root || p->Hidden)
            continue;
        const QPoint q = CanvasPoint(p);
        const QPoint a = CanvasPoint(p->Anc);
        const bool onHorizontal =
            std::abs(ACanvas.y() - q.y()) <= 5 && ACanvas.x() >= a.x() && ACanvas.x() <= q.x();
        // The vertical part runs at the ancestor's x between the two heights, widened by 5 pixels
        // at each end: for heights 40 and 60 it accepts 35 to 65.
        const int top = std::min(q.y(), a.y()) - 5;
        const int bottom = std::max(q.y(), a.y()) + 5;
        const bool onVertical =
            std::abs(ACanvas.x() - a.x()) <= 5 && ACanvas.y() >= top && ACanvas.y() <= bottom;
        if ((onHorizontal || onVertical) && IsAllowedTarget(i))
            return i;
    }
    return 0;
}

// N keeps its parent P, and the pair is cut out and inserted above T, so no node is created or
// freed. In (((A,B),C),D), moving A onto D leaves B in P's old place and puts P, now holding A and
// D, where D was: ((B,C),(A,D)).
bool TTreeEditBox::MoveNode(int iNode, int iTarget)
{
    TNode *N = NodeAt(iNode);
    TNode *T = NodeAt(iTarget);
    if (!N || !T || N == Root || T == Root || T == N || !N->Anc)
        return false;
    TNode *P = N->Anc;
    TNode *S = GetSibling(N);
    if (T == P || T == S)
        return false;
    // A target inside the moved subtree would make the subtree its own ancestor and close a loop.
    for (const TNode *p = T; p; p = p->Anc)
        if (p == N)
            return false;
    SaveUndo(ekMoved, false);
    TNode *G = P->Anc;
    // Kept before the relinking, because step 3 still needs T's former parent. It cannot be P, as
    // both children of P have been refused as targets.
    TNode *TA = T->Anc;
    // 1. T takes S's place below P.
    (P->Des1 == S ? P->Des1 : P->Des2) = T;
    // 2. S takes P's place.
    if (!G) {
        // P was the root, so S takes over. S is then an interior node, because T is neither N nor
        // S nor inside N and must lie below S.
        S->Anc = nullptr;
        Root = S;
    } else {
        (G->Des1 == P ? G->Des1 : G->Des2) = S;
        S->Anc = G;
    }
    // 3. P takes T's former place.
    (TA->Des1 == T ? TA->Des1 : TA->Des2) = P;
    P->Anc = TA;
    T->Anc = P;
    MoveRootToLastRecord();
    AfterTopologyChange();
    return true;
}

void TTreeEditBox::Undo()
{
    if (!FUndoTree)
        return;
    int moved = 0;
    // A moved subtree has the same node number before and after the undo, so the focus can return
    // to it. This is read here because EditKind is reset further down.
    if (EditKind == ekMoved && (NodeFocused || BranchFocused))
        moved = FocusedIndex;
    const int n = NoOfOTUs();
    // With an equal taxon count the node records are reused and only links and names are restored;
    // after a removal or an addition the control is rebuilt from the snapshot.
    if (FUndoTree->NoOfOTUs() == n) {
        // All ancestors are cleared first, so that after relinking the root is the one interior
        // node still without an ancestor.
        for (int i = 1; i <= GetNoOfNodes(); ++i)
            Node[i]->Anc = nullptr;
        for (int k = 0; k < n - 1; ++k) {
            // Interior record k of the snapshot belongs to node n + 1 + k: for 4 taxa, records 0
            // to 2 fill nodes 5 to 7.
            TNode *p = Node[n + 1 + k];
            p->Des1 = Node[FUndoTree->NodeArray(k).des1 + 1];
            p->Des2 = Node[FUndoTree->NodeArray(k).des2 + 1];
            p->Des1->Anc = p;
            p->Des2->Anc = p;
        }
        FTreeNames = FUndoTreeNames;
        FMappedNames = FUndoMappedNames;
        for (int t = 1; t <= n; ++t) {
            Node[t]->Name = NameAt(FTreeNames, t - 1);
            Node[t]->MappedName = NameAt(FMappedNames, t - 1);
        }
        Root = nullptr;
        for (int i = GetNoOfNodes(); i > n; --i)
            if (!Node[i]->Anc) {
                Root = Node[i];
                break;
            }
        MoveRootToLastRecord();
        AfterTopologyChange();
    } else {
        const int focus = FUndoFocus;
        ClearFocus();
        SetTreeWithNames(*FUndoTree, FUndoTreeNames, FUndoMappedNames);
        if (focus > 0 && focus <= GetNoOfNodes())
            FocusOnBranch(focus);
    }
    EditKind = ekNone;
    if (moved > 0)
        FocusOnBranch(moved);
}

void TTreeEditBox::MoveRoot()
{
    if (!EditEnabled) {
        TTreeCustomControl::MoveRoot();
        return;
    }
    SaveUndo(ekRootMoved, false);
    if ((!NodeFocused && !BranchFocused) || isRooted || !Root || FocusedIndex == Root->Index)
        return;
    TNode *q = NodeAt(FocusedIndex);
    if (!q)
        return;
    // When the focused node already hangs from the root, the root is on its branch and only the
    // order of the two children may change.
    if (q->Anc != Root) {
        MakeRootOnBranch(q->Index, false);
        SetClusterSizesAndHeights();
    }
    q = NodeAt(FocusedIndex);
    // The focused cluster is always left as the second descendant of the root.
    if (q && Root->Des1 == q)
        std::swap(Root->Des1, Root->Des2);
    AfterTopologyChange();
}

void TTreeEditBox::MakeRootOnMidPoint()
{
    SaveUndo(ekMidPointRoot, false);
    TTreeCustomControl::MakeRootOnMidPoint();
}

void TTreeEditBox::MakeRootByOutgroup(bool AFlipAgain)
{
    SaveUndo(ekOutgroupRoot, false);
    TTreeCustomControl::MakeRootByOutgroup(AFlipAgain);
}

void TTreeEditBox::SwapCluster()
{
    SaveUndo(ekSwapped, false);
    TTreeCustomControl::SwapCluster();
}

void TTreeEditBox::FlipCluster()
{
    SaveUndo(ekFlipped, false);
    TTreeCustomControl::FlipCluster();
}

QString TTreeEditBox::NewickWith(const QStringList &ANames)
{
    if (NoOfOTUs() < 2 || !Root)
        return QString();
    TTreeData tree(NoOfOTUs(), GetIsBranchLength(), false, false);
    GetTreeData(tree);
    // The text carries branch lengths when the control has them, but never standard errors or
    // statistics.
    tree.SetIsSE(false);
    tree.SetIsStats(false);
    TTreeList list;
    return list.NewickOfTree(tree, ANames);
}

QString TTreeEditBox::GetNewickTree()
{
    return NewickWith(TreeNames());
}

QString TTreeEditBox::GetNewickTreeWithMappedNames()
{
    return NewickWith(FMappedNames);
}
