// How the tree control resolves the attribute of each node, measures names
// and bracket columns, and answers questions about attributes and the
// focused node or branch.
#include "treecontrol/TreeCustomControl.h"

#include <algorithm>

namespace {

// Undoes CompressCluster for the whole clade, nested clusters included, so no flag of an earlier
// attribute setup survives.
void ExpandCluster(TNode *ANode)
{
    for (TNode *p : PreOrder(ANode)) {
        p->Compressed = false;
        p->Hidden = false;
    }
}

// The top node stays visible and stands for the clade. For a single taxon nothing gets hidden and
// only its Compressed flag is set, a case SetAttrIndex treats separately.
void CompressCluster(TNode *ANode)
{
    for (TNode *p : PreOrder(ANode))
        if (p != ANode)
            p->Hidden = true;
    ANode->Compressed = true;
}

} // namespace

// AttrIndex holds two index spaces in one number. Zero and above select from AttribList, and
// negative values are the bitwise complement of a GroupAttrib index, so group 0 is stored as -1
// and group 2 as -3. A null node or an index past the end of its list falls back to AttribList[0],
// which therefore has to exist.
const TNodeAttrib *TTreeCustomControl::GetNodeAttrib(const TNode *ANode) const
{
    if (!ANode)
        return AttribList[0];
    if (ANode->AttrIndex < 0) {
        // The index of the group is kept in the node's own attribute index,
        // which is set also where the cluster's group is mixed.
        const int g = ~ANode->AttrIndex;
        return g < GroupAttrib.Count() ? GroupAttrib[g] : AttribList[0];
    }
    return ANode->AttrIndex < AttribList.Count() ? AttribList[ANode->AttrIndex] : AttribList[0];
}

// Rebuilds every node's attribute from scratch: clear, expand, derive group indexes, set markers,
// place subtree attributes, then inherit downwards while measuring. The order matters, since each
// step reads what the one before it left in the nodes.
void TTreeCustomControl::SetAttrIndex()
{
    if (!Root)
        return;
    const int count = GetNoOfNodes();
    for (int i = 1; i <= count; ++i) {
        TNode *p = Node[i];
        p->AttrIndex = 0;
        // Markers of inner nodes are assigned again below, so old ones must go first. Taxa keep
        // theirs because a taxon may carry a marker of its own.
        if (!IsGeneDups && !p->IsOTU)
            p->Marker.Shape = msNone;
    }
    ExpandCluster(Root);
    const std::vector<TNode *> order = PreOrder(Root);
    if (UseGroupAttrib) {
        // Reversed pre-order reaches both descendants before their ancestor. Two descendants of
        // group 2 make the ancestor 2, while 2 and 3 make it -1, meaning mixed, and that -1 then
        // spreads up to the root.
        for (auto it = order.rbegin(); it != order.rend(); ++it) {
            TNode *p = *it;
            if (!p->IsOTU)
                p->GroupAttrIndex = p->Des1->GroupAttrIndex == p->Des2->GroupAttrIndex
                                        ? p->Des1->GroupAttrIndex
                                        : -1;
        }
        for (TNode *p : order) {
            // Only the topmost node of a run with one group gets the group's marker. Testing for
            // the root first keeps p->Anc from being read where there is no ancestor.
            if (p == Root || p->GroupAttrIndex == p->Anc->GroupAttrIndex)
                continue;
            // A taxon that already has a marker keeps it, while an inner node takes the group's
            // marker regardless.
            if ((!p->IsOTU || p->Marker.Shape == msNone) && p->GroupAttrIndex >= 0 &&
                p->GroupAttrIndex < GroupAttrib.Count())
                p->Marker = GroupAttrib[p->GroupAttrIndex]->Marker;
        }
    }
    if (UseSubtreeAttrib && AttribList.Count() > 1) {
        // Entry 0 is the default and belongs to no particular node, so the search starts at 1. If
        // two entries name the same node, the later one wins, and its marker also replaces one set
        // from the group above.
        for (int k = 1; k < AttribList.Count(); ++k)
            if (TNode *p = NodeAt(AttribList[k]->NodeIndex)) {
                p->AttrIndex = k;
                p->Marker = AttribList[k]->Marker;
            }
    }
    if (UseSubtreeAttrib || UseGroupAttrib) {
        // Measures both names of a node in one font. Each piece of text is widened by a trailing
        // space, and a mapped name adds its own width in bold. An empty name gets size 0, even if
        // there is a mapped name.
        auto measure = [this](TNode *p, const TTreeFont &AFont, const TNodeAttrib &A) {
            const TTreeFont bold = A.GetBoldFont();
            auto widthOf = [&](const QString &AText) {
                int w = FMeasure.Width(AFont, AText + QLatin1Char(' '));
                if (!p->MappedName.isEmpty())
                    w += FMeasure.Width(bold, p->MappedName + QLatin1Char(' '));
                return w;
            };
            p->NameWidth = p->Name.isEmpty() ? 0 : widthOf(p->Name);
            p->NameHeight = p->Name.isEmpty() ? 0 : AFont.AbsHeight();
            p->SpeciesNameWidth = p->SpeciesName.isEmpty() ? 0 : widthOf(p->SpeciesName);
            p->SpeciesNameHeight = p->SpeciesName.isEmpty() ? 0 : AFont.AbsHeight();
        };
        // Pre-order guarantees that the ancestor's AttrIndex is final before a descendant inherits
        // it.
        for (TNode *p : order) {
            if (p == Root)
                continue;
            const TNode *a = p->Anc;
            if (p->AttrIndex == 0) {
                // A subtree attribute with OverwriteDownstream keeps group attributes from
                // starting anywhere below it. The flag reaches deeper nodes because they inherit
                // the same AttrIndex.
                const bool overwrites = a->AttrIndex >= 1 && a->AttrIndex < AttribList.Count() &&
                                        AttribList[a->AttrIndex]->OverwriteDownstream;
                // A group region begins where the group differs from the ancestor's. A mixed node
                // (-1) starts none and inherits instead.
                if (!overwrites && UseGroupAttrib && p->GroupAttrIndex != a->GroupAttrIndex &&
                    p->GroupAttrIndex >= 0)
                    p->AttrIndex = ~p->GroupAttrIndex;
            }
            if (p->AttrIndex == 0) {
                p->AttrIndex = a->AttrIndex;
                measure(p, GetNodeAttrib(p)->Font, *GetNodeAttrib(p));
                continue;
            }
            if (p->AttrIndex == a->AttrIndex) {
                measure(p, GetNodeAttrib(p)->Font, *GetNodeAttrib(p));
                continue;
            }
            // From here on p is the top of a region. The cast is needed because ColumnWidth is
            // stored in the shared attribute. The width depends on B alone, so several regions of
            // one group all store the same value.
            TNodeAttrib &B = const_cast<TNodeAttrib &>(*GetNodeAttrib(p));
            // Descendants hidden here are still visited later in this loop, since the order was
            // taken beforehand, so they too receive an attribute and sizes.
            if (B.Compressed)
                CompressCluster(p);
            const TTreeFont *used = &B.Font;
            // A compressed taxon is shown by its caption, so the caption's width replaces that of
            // both names.
            if (p->IsOTU && p->Compressed) {
                used = &B.CaptionFont;
                p->NameWidth = p->SpeciesNameWidth =
                    FMeasure.Width(B.CaptionFont, B.Caption + QLatin1Char(' '));
            } else if (p->IsOTU) {
                measure(p, B.Font, B);
            } else {
                used = &B.CaptionFont;
                // The top of an inner region carries the caption as its name, which makes the name
                // width the caption's width.
                p->Name = B.Caption;
                p->NameWidth = FMeasure.Width(B.CaptionFont, B.Caption + QLatin1Char(' '));
            }
            p->NameHeight = p->SpeciesNameHeight = used->AbsHeight();
            const int h = B.CaptionFont.AbsHeight();
            const int c = FMeasure.Width(B.CaptionFont, B.Caption + QLatin1Char(' '));
            // Adds up the column beside the region. With a caption font of height 10, a caption 60
            // wide and a bracket line of 2, an uncompressed region gets 2 * 10 + 2 = 22 for the
            // bracket, 60 for the caption and 2 * 10 of padding, 102 in all.
            int w = 0;
            if (B.Compressed) {
                if (B.ShowTaxonMarker && B.Marker.Shape != msNone)
                    w += 5 * h;
            } else if (B.ShowBracket) {
                w += 2 * h + B.BracketLineWidth();
            }
            const bool image = B.ShowImage && B.HasImage();
            const bool vertical = B.ImagePosition == gaTop || B.ImagePosition == gaBottom;
            const int imageWidth = image ? B.Image.width() + 2 * h : 0;
            if (B.CaptionVisible()) {
                // An image above or below the caption shares its column, so only the wider of the
                // two counts. A caption of 60 with an image of 50 and height 10 compares 60 with
                // 70 and adds 70. On a tie the caption is added and the image is not.
                if (!(image && vertical) || c >= imageWidth)
                    w += c;
            }
            if (image) {
                if (!(B.CaptionVisible() && vertical) || c < imageWidth)
                    w += imageWidth;
            }
            // Padding is added only when there is something to show, so a width of 0 keeps telling
            // BracketColumns that the region needs no column.
            if (w > 0)
                w += 2 * h;
            B.ColumnWidth = w;
        }
    }
    // Taxa of the default attribute when neither switch applies.
    if (!UseSubtreeAttrib && !UseGroupAttrib) {
        const TNodeAttrib &def = *AttribList[0];
        // Every AttrIndex is 0 here, so the default fonts apply throughout, and only the taxa,
        // which occupy the first indexes, are measured.
        for (int i = 1; i <= FNoOfOTUs; ++i) {
            TNode *p = Node[i];
            p->NameWidth =
                p->Name.isEmpty() ? 0 : FMeasure.Width(def.Font, p->Name + QLatin1Char(' '));
            // The tree input window writes the mapped data name before the taxon's own.
            if (!p->Name.isEmpty() && !p->MappedName.isEmpty())
                p->NameWidth += FMeasure.Width(def.GetBoldFont(), p->MappedName + QLatin1Char(' '));
            p->NameHeight = p->Name.isEmpty() ? 0 : def.Font.AbsHeight();
            p->SpeciesNameWidth = p->SpeciesName.isEmpty()
                                      ? 0
                                      : FMeasure.Width(def.Font, p->SpeciesName + QLatin1Char(' '));
            p->SpeciesNameHeight = p->SpeciesName.isEmpty() ? 0 : def.Font.AbsHeight();
        }
    }
    // Must come last, because a cluster's height depends on the Compressed flags set above.
    SetClusterHeights(Root);
}

// Index 0 stands for the focused node. An inner node answers only if it starts a subtree region
// itself, whereas a taxon takes the caption of its nearest ancestor with a subtree attribute.
// Group attributes, being negative, are passed over in both cases.
QString TTreeCustomControl::GetGroupName(int i) const
{
    const TNode *p = NodeAt(i == 0 ? FocusedIndex : i);
    if (!p || p == Root)
        return QString();
    if (!p->IsOTU) {
        if (p->AttrIndex > 0 && p->AttrIndex != p->Anc->AttrIndex &&
            p->AttrIndex < AttribList.Count())
            return AttribList[p->AttrIndex]->Caption;
        return QString();
    }
    for (const TNode *a = p->Anc; a; a = a->Anc)
        if (a->AttrIndex > 0 && a->AttrIndex < AttribList.Count())
            return AttribList[a->AttrIndex]->Caption;
    return QString();
}

// Reads GroupAttrIndex and not AttrIndex, so the group is reported even while group attributes are
// switched off or overridden by a subtree attribute.
QString TTreeCustomControl::GetGroupAttribName(int i) const
{
    if (!FTreeReady || GroupAttrib.Count() == 0 || i < 1 || i > FNoOfOTUs)
        return QString();
    const int g = Node[i]->GroupAttrIndex;
    return g >= 0 && g < GroupAttrib.Count() ? GroupAttrib[g]->Name : QString();
}

TNodeMarker TTreeCustomControl::GetTaxonMarkerToShow(const TNode *ANode) const
{
    if (!ANode || (!ANode->IsOTU && !ANode->Compressed) || ANode->Marker.Shape == msNone)
        return TNodeMarker{};
    // A node drawn with its group's attribute shows the group's marker if the group allows it. A
    // marker that differs from the group's falls through to the walk below.
    if (UseGroupAttrib && ANode->AttrIndex < 0) {
        const TNodeAttrib *g = GetNodeAttrib(ANode);
        if (g->ShowTaxonMarker && g->Marker == ANode->Marker)
            return ANode->Marker;
    }
    // The nearest node with a default or subtree attribute, starting at ANode itself, decides
    // whether markers are shown.
    for (const TNode *p = ANode; p; p = p->Anc)
        if (p->AttrIndex >= 0)
            return GetNodeAttrib(p)->ShowTaxonMarker ? ANode->Marker : TNodeMarker{};
    return TNodeMarker{};
}

int TTreeCustomControl::GetLineWidth(const TNode *ANode) const
{
    if (!ANode || ANode == Root || !ANode->Anc)
        return AttribList[0]->LineWidth();
    const TNodeAttrib *A = GetNodeAttrib(ANode);
    if (A->BranchOption == boFullBranch || A->BranchOption == boHalfBranch)
        return A->LineWidth();
    // With boBranchOnly the attribute's width applies just to the branch leading into the region.
    // Branches deeper inside take theirs from further up.
    if (A->BranchOption == boBranchOnly && ANode->AttrIndex != ANode->Anc->AttrIndex)
        return A->LineWidth();
    // Climbs to the first visible ancestor whose attribute covers more than its own branch. If
    // none turns up, the last attribute looked at decides, which is the node's own when it hangs
    // directly from the root.
    for (const TNode *p = ANode->Anc; p && p != Root; p = p->Anc) {
        A = GetNodeAttrib(p);
        if (A->BranchOption != boBranchOnly && !p->Hidden)
            break;
    }
    return A->LineWidth();
}

// Differs from GetLineWidth in that only boFullBranch lets a node use its own width. With
// boHalfBranch the branch has the attribute's width while the node's line still follows the
// ancestors.
int TTreeCustomControl::GetNodeLineWidth(const TNode *ANode) const
{
    if (!ANode || ANode == Root)
        return 0;
    const TNodeAttrib *A = GetNodeAttrib(ANode);
    if (A->BranchOption != boFullBranch) {
        for (const TNode *p = ANode->Anc; p && p != Root; p = p->Anc) {
            A = GetNodeAttrib(p);
            if (A->BranchOption != boBranchOnly && !p->Hidden)
                break;
        }
    }
    return A->LineWidth();
}

// ---- The focused node and branch ------------------------------------------------------

const TNode *TTreeCustomControl::TNodeInfo::Focused() const
{
    return FTree.FocusedIndex != 0 && FTree.Node.InRange(FTree.FocusedIndex)
               ? FTree.Node[FTree.FocusedIndex]
               : nullptr;
}

int TTreeCustomControl::TNodeInfo::Index() const
{
    return Focused() ? FTree.FocusedIndex : 0;
}

int TTreeCustomControl::TNodeInfo::Des1() const
{
    const TNode *p = Focused();
    return p && !p->IsOTU ? p->Des1->Index : 0;
}

int TTreeCustomControl::TNodeInfo::Des2() const
{
    const TNode *p = Focused();
    return p && !p->IsOTU ? p->Des2->Index : 0;
}

// The order of the tests is part of the result. The root gives 6 whatever its flags, and a
// compressed cluster hidden inside another one gives 4, not 5.
int TTreeCustomControl::TNodeInfo::NodeType() const
{
    const TNode *p = Focused();
    if (!p)
        return 0;
    if (!p->Anc)
        return 6;
    if (p->Compressed)
        return 4;
    if (p->Hidden)
        return 5;
    return 3;
}

double TTreeCustomControl::TNodeInfo::Height() const
{
    const TNode *p = Focused();
    return p ? p->Height : 0.0;
}

bool TTreeCustomControl::TNodeInfo::IsOTU() const
{
    const TNode *p = Focused();
    return p && p->IsOTU;
}

bool TTreeCustomControl::TNodeInfo::IsGeneDuplication() const
{
    const TNode *p = Focused();
    return p && p->IsGeneDup;
}

bool TTreeCustomControl::TNodeInfo::IsSpeciation() const
{
    const TNode *p = Focused();
    return p && p->IsSpeciation;
}

double TTreeCustomControl::TNodeInfo::DataCoverage() const
{
    const TNode *p = Focused();
    return p ? p->DataCoverage : 0.0;
}

bool TTreeCustomControl::TNodeInfo::InOutgroup() const
{
    const TNode *p = Focused();
    if (!p)
        return false;
    if (p->IsOutgroup)
        return true;
    if (p->IsOTU)
        return false;
    // An inner node counts as soon as one taxon below it is in the outgroup. The cast only
    // satisfies PreOrder's signature, and nothing is changed.
    for (const TNode *q : PreOrder(const_cast<TNode *>(p)))
        if (q->IsOTU && q->IsOutgroup)
            return true;
    return false;
}

// A branch is identified by the node at its lower end, so the root, having no ancestor, yields
// null.
const TNode *TTreeCustomControl::TBranchInfo::Branch() const
{
    const TNode *p = FTree.FocusedIndex != 0 && FTree.Node.InRange(FTree.FocusedIndex)
                         ? FTree.Node[FTree.FocusedIndex]
                         : nullptr;
    return p && p->Anc ? p : nullptr;
}

int TTreeCustomControl::TBranchInfo::Index() const
{
    return FTree.FocusedIndex;
}

int TTreeCustomControl::TBranchInfo::AncIndex() const
{
    const TNode *p = Branch();
    return p ? p->Anc->Index : 0;
}

int TTreeCustomControl::TBranchInfo::BranchType() const
{
    const TNode *p = Branch();
    if (!p)
        return 0;
    // Tested before the taxon case, so both branches at the root give the same code: a taxon
    // hanging from the root reports 3, not 2.
    if (p->Anc == FTree.Root)
        return FTree.Root->Des1->IsOTU || FTree.Root->Des2->IsOTU ? 3 : 5;
    return p->IsOTU ? 2 : 4;
}

double TTreeCustomControl::TBranchInfo::Length() const
{
    const TNode *p = Branch();
    if (!p)
        return 0.0;
    // A linearized tree is drawn by node heights, so the length is their difference: an ancestor
    // at 0.8 and a node at 0.5 give 0.3, whatever BranchLength holds.
    if (FTree.isLinearized || FTree.ForceLinearized)
        return p->Anc->Height - p->Height;
    return p->BranchLength;
}

double TTreeCustomControl::TBranchInfo::BLen() const
{
    const TNode *p = Branch();
    if (!p)
        return 0.0;
    // In an unrooted tree the two branches at the root are halves of one branch. With 0.1 and 0.3,
    // either half reports 0.4.
    if (p->Anc == FTree.Root && !FTree.isRooted)
        return FTree.Root->Des1->BranchLength + FTree.Root->Des2->BranchLength;
    return p->BranchLength;
}

double TTreeCustomControl::TBranchInfo::SE() const
{
    const TNode *p = Branch();
    return p ? p->BranchSE : 0.0;
}

double TTreeCustomControl::TBranchInfo::Stats() const
{
    const TNode *p = Branch();
    return p ? p->Stats : 0.0;
}
