// Subtree and group attributes of the tree box, taxon markers and the outgroup.
#include "treecontrol/TreeBox.h"

#include "datamodel/TreeList.h"

#include <algorithm>

// Creates the tree's list on first use, so a null slot means that nothing is stored for that tree.
// The index is not checked here; the caller must pass one inside TreeAttribLists.
TNodeAttribList &TTreeBox::EnsureAttribEntry(int ATreeIndex)
{
    auto &entry = TreeAttribLists[size_t(ATreeIndex)];
    if (!entry)
        entry = std::make_unique<TNodeAttribList>();
    return *entry;
}

// Moves the shown tree's items back into its own slot and leaves no tree checked out, which
// FAttribsShownFor = -1 records. Item 0 holds the general attributes and stays in AttribList.
void TTreeBox::CheckInAttribs()
{
    if (FAttribsShownFor >= 0 && size_t(FAttribsShownFor) < TreeAttribLists.size()) {
        auto &entry = TreeAttribLists[size_t(FAttribsShownFor)];
        // Taking item 1 each time keeps the order: items 1, 2, 3 become entries 0, 1, 2. The slot
        // is created only if there is something to store.
        while (AttribList.Count() > 1) {
            if (!entry)
                entry = std::make_unique<TNodeAttribList>();
            entry->Add(AttribList.Extract(1));
        }
    }
    FreeSubtreeAttribs();
    FAttribsShownFor = -1;
}

void TTreeBox::RestoreTreeAttribs()
{
    // The cast turns a negative tree index into a huge number, so this one comparison also rejects
    // it.
    if (FAttribsShownFor == FTreeIndex || size_t(FTreeIndex) >= TreeAttribLists.size())
        return;
    // The previous tree's items must leave AttribList first, or both trees' attributes would end
    // up in one list.
    CheckInAttribs();
    if (auto &entry = TreeAttribLists[size_t(FTreeIndex)]) {
        while (entry->Count() > 0)
            AttribList.Add(entry->Extract(0));
        entry.reset();
    }
    // Set last, because CheckInAttribs has just reset it to -1.
    FAttribsShownFor = FTreeIndex;
}

int TTreeBox::NoOfSubtreeAttribs(int ATreeIndex) const
{
    // The shown tree's items live in AttribList, where item 0 belongs to no subtree and is not
    // counted.
    if (ATreeIndex == FAttribsShownFor)
        return AttribList.Count() - 1;
    if (ATreeIndex < 0 || size_t(ATreeIndex) >= TreeAttribLists.size() ||
        !TreeAttribLists[size_t(ATreeIndex)])
        return 0;
    return TreeAttribLists[size_t(ATreeIndex)]->Count();
}

// Item 0 cannot be deleted. Nodes above k move down with their items: after deleting 2, index 4
// becomes 3. Nodes that used k itself keep the number, which now means another item or none, so
// callers run SetAttrIndex afterwards.
void TTreeBox::DeleteSubtreeAttrib(int k)
{
    if (k <= 0 || k >= AttribList.Count())
        return;
    AttribList.Delete(k);
    for (int i = 1; i <= GetNoOfNodes(); ++i)
        if (Node[i]->AttrIndex > k)
            --Node[i]->AttrIndex;
}

// A node that inherits carries its ancestor's index, so only a differing positive index is its
// own: 3 below 2 is own, 2 below 2 is inherited. A node without an ancestor never has one.
bool TTreeBox::HasOwnSubtreeAttrib(const TNode *ANode) const
{
    return ANode && ANode->Anc && ANode->AttrIndex > 0 && ANode->AttrIndex != ANode->Anc->AttrIndex;
}

// AAttrib is filled in every case, with the general attributes for the root or an unknown node.
// The result is false for an unknown node and for one that merely inherits.
bool TTreeBox::GetSubtreeAttrib(TNodeAttrib &AAttrib, int ANodeIndex) const
{
    const TNode *p = NodeAt(ANodeIndex);
    if (!p || p == Root) {
        AAttrib.Assign(*AttribList[0]);
        return p == Root && p;
    }
    AAttrib.Assign(*GetNodeAttrib(p));
    AAttrib.Name = GetNodeAttrib(p)->Name;
    return p->AttrIndex >= 0 && p->AttrIndex != p->Anc->AttrIndex;
}

void TTreeBox::SetSubtreeAttrib(const TNodeAttrib &AAttrib, int ANodeIndex)
{
    TNode *p = NodeAt(ANodeIndex);
    // Index 0 and the root both stand for the general attributes in item 0.
    if (ANodeIndex == 0 || (p && p == Root)) {
        AttribList[0]->Assign(AAttrib);
        return;
    }
    if (!p)
        return;
    // The shown tree's items must be in AttribList before one is added, or the new item would be
    // numbered within the wrong list.
    RestoreTreeAttribs();
    int k = p->AttrIndex;
    // An inherited index must not be written through, since that would restyle the ancestor's
    // whole cluster. With items 0 to 3 present, a node inheriting 2 gets new item 4; a node with
    // its own item has it overwritten in place.
    if (k <= 0 || k == p->Anc->AttrIndex) {
        AttribList.Add(std::make_unique<TNodeAttrib>());
        k = AttribList.Count() - 1;
        p->AttrIndex = k;
    }
    TNodeAttrib &target = *AttribList[k];
    target.Assign(AAttrib);
    target.Name = AAttrib.Name;
    target.NodeIndex = ANodeIndex;
    if (!p->IsOTU)
        for (TNode *q : PreOrder(p))
            if (q != p && HasOwnSubtreeAttrib(q)) {
                TNodeAttrib &below = *AttribList[q->AttrIndex];
                below.ShowTaxonName = AAttrib.ShowTaxonName;
                below.ShowSpeciesName = AAttrib.ShowSpeciesName;
                below.ShowTaxonMarker = AAttrib.ShowTaxonMarker;
                below.OverwriteDownstream = AAttrib.OverwriteDownstream;
            }
    SetAttrIndex();
}

void TTreeBox::ClearSubtreeAttrib(int ANodeIndex, bool ARecursive)
{
    TNode *p = NodeAt(ANodeIndex);
    if (!p)
        return;
    if (ARecursive) {
        // Deepest first, so that every attribute index still names its node.
        const std::vector<TNode *> order = PostOrder(p);
        for (TNode *q : order)
            if (q != p && HasOwnSubtreeAttrib(q)) {
                DeleteSubtreeAttrib(q->AttrIndex);
                q->Compressed = false;
                // The deleted node still holds its old number, so indices are renewed before the
                // next HasOwnSubtreeAttrib test compares them.
                SetAttrIndex();
            }
    }
    // For the root only the nodes below are cleared; the general attributes remain.
    if (p != Root && HasOwnSubtreeAttrib(p))
        DeleteSubtreeAttrib(p->AttrIndex);
    p->Compressed = false;
    SetAttrIndex();
}

void TTreeBox::ClearAllSubtreeAttrib()
{
    if (Root)
        ClearSubtreeAttrib(Root->Index, true);
}

void TTreeBox::OverwriteAttribDownstream(int ANodeIndex)
{
    TNode *p = NodeAt(ANodeIndex);
    if (!p || p->IsOTU)
        return;
    const TNodeAttrib &governing = *GetNodeAttrib(p);
    TNodeAttrib graph;
    graph.AssignGraphAttrib(governing);
    const std::vector<TNode *> order = PostOrder(p);
    // Only nodes with an item of their own need the copy; inheriting nodes share an item with
    // their ancestor.
    for (TNode *q : order)
        if (q != p && HasOwnSubtreeAttrib(q))
            AttribList[q->AttrIndex]->AssignGraphAttrib(graph);
    SetAttrIndex();
}

void TTreeBox::SetTaxonMarkerOfSubtree(int ANodeIndex, const TNodeMarker &AMarker)
{
    TNode *p = NodeAt(ANodeIndex);
    if (!p)
        return;
    // The attribute governing the node decides whether markers show. Only with a negative index
    // does the marker decide, msNone meaning hidden.
    const bool show =
        p->AttrIndex >= 0 ? GetNodeAttrib(p)->ShowTaxonMarker : AMarker.Shape != msNone;
    for (TNode *q : PreOrder(p)) {
        if (q->IsOTU)
            q->Marker = AMarker;
        // Nested items take the same setting, so that markers show or hide alike throughout the
        // subtree.
        if (q != Root && q->AttrIndex > 0)
            AttribList[q->AttrIndex]->ShowTaxonMarker = show;
    }
    SetAttrIndex();
}

// Each line reads "name=group", split at the first "=", so "A=B=C" puts taxon A into group "B=C".
// An empty list leaves the present groups alone; otherwise they are rebuilt from nothing.
void TTreeBox::SetGroupInfo(const QStringList &ALines)
{
    if (ALines.isEmpty() || FNoOfOTUs == 0)
        return;
    GroupAttrib.DeleteAll();
    for (int t = 1; t <= FNoOfOTUs; ++t)
        Node[t]->GroupAttrIndex = -1;
    for (const QString &line : ALines) {
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        const QString name = line.left(eq);
        const QString group = line.mid(eq + 1);
        if (group.isEmpty())
            continue;
        for (int t = 1; t <= FNoOfOTUs; ++t) {
            TNode *p = Node[t];
            // Matches the name in LoadedName, not the one in Name.
            if (p->LoadedName != name)
                continue;
            if (group.compare(QLatin1String("outgroup"), Qt::CaseInsensitive) == 0)
                p->IsOutgroup = true;
            int g = GroupAttrib.IndexOfName(group);
            if (g < 0) {
                auto attrib = std::make_unique<TNodeAttrib>();
                // A new group starts as a copy of the general attributes, so it looks unchanged
                // until edited.
                attrib->Assign(*AttribList[0]);
                attrib->Name = group;
                attrib->Caption = group;
                GroupAttrib.Add(std::move(attrib));
                g = GroupAttrib.Count() - 1;
            }
            p->GroupAttrIndex = g;
            // Only the first taxon of that name joins. If a later line names the same taxon, its
            // group replaces this one.
            break;
        }
    }
    SetAttrIndex();
}

// An unknown group leaves AAttrib as the caller passed it.
void TTreeBox::GetGroupAttrib(TNodeAttrib &AAttrib, const QString &AGroupName) const
{
    const int g = GroupAttrib.IndexOfName(AGroupName);
    if (g >= 0) {
        AAttrib.Assign(*GroupAttrib[g]);
        AAttrib.Name = GroupAttrib[g]->Name;
    }
}

void TTreeBox::SetGroupAttrib(const TNodeAttrib &AAttrib, const QString &AGroupName)
{
    const int g = GroupAttrib.IndexOfName(AGroupName);
    if (g < 0)
        return;
    GroupAttrib[g]->Assign(AAttrib);
    // The group keeps its name whatever AAttrib carries, because groups are looked up by name.
    GroupAttrib[g]->Name = AGroupName;
    SetAttrIndex();
}

void TTreeBox::SetTaxonMarkerOfGroup(const QString &AGroupName, const TNodeMarker &AMarker)
{
    const int g = GroupAttrib.IndexOfName(AGroupName);
    if (g < 0)
        return;
    for (int t = 1; t <= FNoOfOTUs; ++t)
        if (Node[t]->GroupAttrIndex == g)
            Node[t]->Marker = AMarker;
}

// Tells whether the root's first side holds an outgroup leaf. False does not prove that the second
// side has one.
bool TTreeBox::IsOutgroupFirst() const
{
    if (!Root)
        return false;
    for (const TNode *p : PreOrder(Root->Des1))
        if (p->IsOTU && p->IsOutgroup)
            return true;
    return false;
}

void TTreeBox::MarkOutgroupCluster(qint32 AColor, int ANodeIndex)
{
    TNode *node = NodeAt(ANodeIndex);
    if (!node || !Root || node == Root)
        return;
    for (int t = 1; t <= FNoOfOTUs; ++t)
        Node[t]->IsOutgroup = false;
    for (TNode *p : PreOrder(node))
        p->IsOutgroup = true;
    const bool first = IsOutgroupFirst();
    // The whole side of the root is styled, even when the marked node lies deeper within it.
    TNode *outgroup = first ? Root->Des1 : Root->Des2;
    TNode *ingroup = first ? Root->Des2 : Root->Des1;
    TNodeAttrib attrib;
    attrib.SetLineColor(AColor);
    attrib.CaptionFont.Color = AColor;
    attrib.Caption = QStringLiteral("outgroup");
    attrib.SetBracketLineColor(AColor);
    attrib.OverwriteDownstream = true;
    attrib.Font = OTU_Font;
    attrib.Font.Color = AColor;
    attrib.NodeIndex = outgroup->Index;
    ClearSubtreeAttrib(ingroup->Index, true);
    SetSubtreeAttrib(attrib, outgroup->Index);
}

// Appends to AList without clearing it.
void TTreeBox::GetOutgroupNames(QStringList &AList) const
{
    for (int t = 1; t <= FNoOfOTUs; ++t)
        if (Node[t]->IsOutgroup)
            AList << Node[t]->Name;
}

void TTreeBox::InitOutgroupMarks()
{
    if (!Root)
        return;
    const bool any = HasOutgroup();
    for (int t = 1; t <= FNoOfOTUs; ++t)
        Node[t]->OutgroupMark = any && Node[t]->IsOutgroup;
    // With no outgroup chosen, the leaves on the root's second side stand in: for ((A,B),C) with C
    // as Des2, only C is marked.
    if (!any)
        for (TNode *p : PreOrder(Root->Des2))
            if (p->IsOTU)
                p->OutgroupMark = true;
}

void TTreeBox::SetUseSubtreeAttrib(bool AValue)
{
    if (AValue == UseSubtreeAttrib)
        return;
    UseSubtreeAttrib = AValue;
    SetAttrIndex();
}

void TTreeBox::SetUseGroupAttrib(bool AValue)
{
    if (AValue == UseGroupAttrib)
        return;
    UseGroupAttrib = AValue;
    SetAttrIndex();
}

void TTreeBox::MakeRootOnBranch(int ANodeIndex, bool AMidPoint)
{
    TNode *node = NodeAt(ANodeIndex);
    if (!node || !Root)
        return;
    // The clusters along the path change, so their attributes and labels no
    // longer name a group of taxa: they go, highest index first.
    std::vector<int> doomed;
    for (TNode *p = node->Anc; p && p != Root; p = p->Anc) {
        if (HasOwnSubtreeAttrib(p))
            doomed.push_back(p->AttrIndex);
        p->Name.clear();
    }
    // Descending order keeps the remaining numbers valid. For 5, 3, 2, deleting 5 moves neither 3
    // nor 2, whereas deleting 2 first would turn 3 into 2 and 5 into 4.
    std::sort(doomed.rbegin(), doomed.rend());
    for (int k : doomed)
        DeleteSubtreeAttrib(k);
    if (!doomed.empty())
        SetAttrIndex();
    // Rerooting comes last, because the loop above follows the ancestor links of the old root.
    TTreeCustomControl::MakeRootOnBranch(ANodeIndex, AMidPoint);
}
