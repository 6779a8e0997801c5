/*
 * Holds one binary tree as linked node records and works out its heights, support percentages,
 * scales and focus for drawing. InitTree allocates the records, FillNodesFromTreeData checks and
 * links them, and BuildTree finds the root, measures the tree and lays it out; GetTreeData carries
 * the nodes back. Records count from 1, taxa first and internal nodes after them, while TTreeData
 * counts from 0, hence the shifts by one. FTreeReady is false from InitTree until late in
 * BuildTree, and several methods do nothing while it is false.
 */
#include "treecontrol/TreeCustomControl.h"

#include "datamodel/SimpleTreeNode.h"
#include "datamodel/TreeData.h"
#include "foundation/ErrorMessages.h"
#include "foundation/VexaFormat.h"

#include <algorithm>
#include <cmath>

TTreeCustomControl::TTreeCustomControl()
{
    // Entry 0 is the default attribute. It must exist before the fonts, pen and brush are taken
    // from it.
    AttribList.Add(std::make_unique<TNodeAttrib>());
    const TNodeAttrib &def = *AttribList[0];
    OTU_Font = def.Font;
    OTU_Font.Height = 13;
    BranchPen = def.LinePen;
    DefaultBrush = def.Brush;
    // Depends on the font height set just above.
    FPixelsPerOTU = 6 * OTU_Font.AbsHeight();
}

TTreeCustomControl::~TTreeCustomControl() = default;

void TTreeCustomControl::ReportProgress(int APercent) const
{
    if (ProgressProc)
        ProgressProc(APercent);
}

// ---- Taking a tree -----------------------------------------------------------

void TTreeCustomControl::FreeSubtreeAttribs()
{
    // Entry 0 stays, because getters such as ShowOTUName read it without checking the count.
    while (AttribList.Count() > 1)
        AttribList.Delete(AttribList.Count() - 1);
}

void TTreeCustomControl::InitTree(int ANoOfOTUs)
{
    // With two taxa there is one internal node, the least that gives BuildTree a root with two
    // children.
    if (ANoOfOTUs < 2)
        throw EVexaError(
            QStringLiteral("A tree needs at least two taxa; this one has %1.").arg(ANoOfOTUs));
    Node.Allocate(ANoOfOTUs);
    FNoOfOTUs = ANoOfOTUs;
    // The old root belonged to the previous records and must not be used after Allocate.
    Root = nullptr;
    FTreeReady = false;
    FreeSubtreeAttribs();
}

void TTreeCustomControl::ClearTree()
{
    // A taxon count of zero marks an empty control, so a second call has nothing to do.
    if (FNoOfOTUs == 0)
        return;
    // What belongs to the tree is reset from here on; fonts, pens and widths are kept for the next
    // one.
    Node.Clear();
    Root = nullptr;
    DistanceMatrix.reset();
    FreeSubtreeAttribs();
    ClearFocus();
    NameFocusedIndex = 0;
    isStats = isSE = isRooted = false;
    FNoOfOTUs = 0;
    MaxStats = 0.0;
    FBLenScale = 0.0;
    SBL = 0.0;
    ScaleValue = ScaleTick = TimeScaleValue = TimeScaleTick = TimeFactor = 0.0;
    ScaleText.clear();
    TimeText.clear();
    FTreeReady = false;
}

void TTreeCustomControl::Clear()
{
    if (FNoOfOTUs > 0)
        ClearTree();
}

// The checks are finished before the first record is changed, so a bad tree throws and leaves the
// nodes alone. InitTree must have run with the same number of taxa. BuildTree has to follow, since
// Root is not set here; it looks for an internal node with a null Anc, which this method leaves
// unwritten for the root.
void TTreeCustomControl::FillNodesFromTreeData(const TTreeData &ATree, const QStringList &ANames)
{
    const int n = FNoOfOTUs;
    if (ATree.NoOfOTUs() != n)
        throw EVexaError(QStringLiteral("The tree has %1 taxa where %2 were expected.")
                             .arg(ATree.NoOfOTUs())
                             .arg(n));
    // Valid numbers run from 0 to 2n-2, so 0 to 6 for four taxa, and a node may not name itself.
    // This comes first because the later steps use the numbers as positions.
    for (int k = 0; k < n - 1; ++k)
        for (int d : {ATree.NodeArray(k).des1, ATree.NodeArray(k).des2})
            if (d < 0 || d > 2 * n - 2 || d == n + k)
                throw EVexaError(QStringLiteral("The tree is not a complete binary tree: a node "
                                                "names %1 as its descendant.")
                                     .arg(d));
    // With every node but one the child of exactly one other, the links form
    // one tree when the node without a parent is an internal one.
    const std::vector<int> parent = ATree.Parents();
    // The n-1 internal nodes hold 2n-2 links for 2n-1 nodes. If just one node has no parent, the
    // links are used up by naming each other node once; with four taxa that is 6 links for 6
    // nodes.
    int roots = 0;
    int root = -1;
    for (int v = 0; v < 2 * n - 1; ++v)
        if (parent[size_t(v)] < 0) {
            ++roots;
            root = v;
        }
    if (roots != 1 || root < n)
        throw EVexaError(QStringLiteral(
            "The tree is not a complete binary tree: its nodes do not join into one root."));
    // One parent each still allows a loop of nodes apart from the root's tree:
    // every node must be reached from the root.
    std::vector<int> pending{root};
    // For example, with four taxa let node 4 join 0 and 1, node 5 join 6 and 2, and node 6 join 5
    // and 3. Node 4 is then the single node without a parent, but the walk reaches 3 nodes of 7.
    int reached = 0;
    while (!pending.empty()) {
        const int v = pending.back();
        pending.pop_back();
        // Bounds the walk, so it ends even if nodes were met again.
        if (++reached > 2 * n - 1)
            break;
        if (v >= n)
            for (int d : {ATree.NodeArray(v - n).des1, ATree.NodeArray(v - n).des2})
                pending.push_back(d);
    }
    if (reached != 2 * n - 1)
        throw EVexaError(QStringLiteral(
            "The tree is not a complete binary tree: its nodes do not join into one root."));
    // Number d in the tree data is record d+1 here, and internal node k is record n+1+k. Anc is
    // derived from the child links, so the two directions agree.
    for (int k = 0; k < n - 1; ++k) {
        TNode *p = Node[n + 1 + k];
        p->Des1 = Node[ATree.NodeArray(k).des1 + 1];
        p->Des2 = Node[ATree.NodeArray(k).des2 + 1];
        p->Des1->Anc = p;
        p->Des2->Anc = p;
    }
    for (int v = 0; v < 2 * n - 2; ++v) {
        TNode *p = Node[v + 1];
        // Values the tree does not carry become zero instead of keeping what the record held.
        p->BranchLength = ATree.isBLen() ? ATree.BLen(v) : 0.0;
        p->BranchSE = ATree.isSE() ? ATree.SE(v) : 0.0;
        p->Stats = ATree.isStats() ? ATree.Stats(v) : 0.0;
    }
    HasGeneDups = HasSpeciations = false;
    for (int v = 0; v < 2 * n - 1; ++v) {
        TNode *p = Node[v + 1];
        p->IsGeneDup = ATree.IsGeneDupEvent(v);
        p->IsSpeciation = ATree.IsSpeciationEvent(v);
        HasGeneDups = HasGeneDups || p->IsGeneDup;
        HasSpeciations = HasSpeciations || p->IsSpeciation;
    }
    for (int t = 0; t < n; ++t) {
        TNode *p = Node[t + 1];
        p->IsOutgroup = ATree.IsOutgroupMember(t);
        // A list with fewer names than taxa leaves the remaining names empty.
        p->Name = t < ANames.size() ? ANames[t] : QString();
        p->LoadedName = p->Name;
    }
    for (int k = 0; k < n - 1; ++k)
        Node[n + 1 + k]->DataCoverage = ATree.DataCoverage(k);
    // MaxStats is not set here, although SetStats needs it during BuildTree to turn the statistics
    // into percentages.
    isSE = ATree.isSE();
    isStats = ATree.isStats();
}

void TTreeCustomControl::GetTreeData(TTreeData &ATree) const
{
    const int n = FNoOfOTUs;
    // Without a built tree the caller's ATree is left as it is.
    if (n < 2 || !Root)
        return;
    // The size and the flags come first; the loops below ask the flags which values to store.
    ATree.SetNoOfOTUs(n);
    ATree.SetIsBLen(GetIsBranchLength());
    // In a linearized tree the lengths come from the heights, so the errors of the original
    // lengths are not passed on with them.
    ATree.SetIsSE(GetIsSE() && !isLinearized);
    ATree.SetIsStats(GetIsStats());
    for (int k = 0; k < n - 1; ++k) {
        const TNode *p = Node[n + 1 + k];
        ATree.NodeArray(k).des1 = p->Des1->Index - 1;
        ATree.NodeArray(k).des2 = p->Des2->Index - 1;
    }
    for (int t = 0; t < n; ++t)
        ATree.SetIsOutgroupMember(t, Node[t + 1]->IsOutgroup);
    for (int v = 0; v < 2 * n - 2; ++v) {
        const TNode *p = Node[v + 1];
        if (p == Root)
            continue;
        // A linearized length is the height difference to the ancestor: 0.30 above 0.12 gives
        // 0.18.
        if (ATree.isBLen())
            ATree.SetBLen(v, isLinearized ? p->Anc->Height - p->Height : p->BranchLength);
        if (ATree.isSE())
            ATree.SetSE(v, p->BranchSE);
        if (ATree.isStats())
            ATree.SetStats(v, p->Stats);
    }
}

void TTreeCustomControl::MoveRootToLastRecord()
{
    // Loops that run to the last record but one, such as the sum of lengths in BuildTree, count on
    // the root being last.
    TNode *last = Node[GetNoOfNodes()];
    TNode *root = Root;
    if (root == last)
        return;
    // The two records exchange everything but their numbers; then every link
    // that named one of them is pointed at the other.
    auto relink = [&](TNode *&p) {
        // The else matters: a link just turned from root to last would otherwise be turned
        // straight back.
        if (p == root)
            p = last;
        else if (p == last)
            p = root;
    };
    // Works on the contents, so the Node array keeps its pointers. If the root is record 5 of 7,
    // record 7 then holds the root and record 5 what was in 7.
    std::swap(*root, *last);
    // The swap above exchanged the numbers too; this puts them back, so that Node[i]->Index is
    // still i.
    std::swap(root->Index, last->Index);
    // Covers the two exchanged records as well, which matters when one was the other's parent.
    for (int i = 1; i <= GetNoOfNodes(); ++i) {
        TNode *p = Node[i];
        relink(p->Anc);
        relink(p->Des1);
        relink(p->Des2);
    }
    Root = last;
}

void TTreeCustomControl::SetClusterSizesAndHeights()
{
    SetClusterSize(Root);
    SetClusterHeights(Root);
}

void TTreeCustomControl::BuildTree()
{
    const int n = FNoOfOTUs;
    if (n < 2)
        return;
    // The root is the first internal record without an ancestor, so the links must be complete by
    // now.
    Root = nullptr;
    for (int i = n + 1; i <= GetNoOfNodes(); ++i)
        if (!Node[i]->Anc) {
            Root = Node[i];
            break;
        }
    if (!Root)
        throw EVexaError(QStringLiteral("The tree has no root."));
    // Must precede the sum below, which leaves out the last record.
    MoveRootToLastRecord();
    // There is no branch above the root, so a value left there must not enter the lengths or
    // paths.
    Root->BranchLength = Root->BranchSE = Root->PathUp = Root->PathDown = 0.0;

    // The sum decides whether the tree has branch lengths at all, so it precedes the first use of
    // GetIsBranchLength.
    SBL = 0.0;
    for (int i = 1; i <= GetNoOfNodes() - 1; ++i)
        SBL += Node[i]->BranchLength;
    SetStats();
    if (GetIsBranchLength()) {
        ComputeLongestPaths(Root);
        MaxHeight = std::max(Root->Des1->PathDown, Root->Des2->PathDown);
        const double maxPath = GetMaxPathLength();
        int k = 0;
        // Short trees need more decimals. A longest path of 0.05 has a floored logarithm of -2 and
        // asks for 3 decimals; 0.5 asks for 2 and 50 for none. BLenDecimals is only raised here,
        // never lowered.
        if (maxPath > 0.0 && std::floor(std::log10(maxPath)) <= 0)
            k = 1 - int(std::floor(std::log10(maxPath)));
        if (BLenDecimals < k)
            BLenDecimals = k;
    }
    if (GetIsStats()) {
        // The vertical margin is half the free space beside the text, but at most twice the pen
        // width plus 8. A pen of 1, 78 pixels per taxon and text 12 high give x = 5 and y =
        // min(32, 10) = 10.
        StatsMargin.setX(BranchPen.Width + 4);
        StatsMargin.setY(std::min((FPixelsPerOTU - 2 * BranchPen.Width - StatsFont.AbsHeight()) / 2,
                                  2 * BranchPen.Width + 8));
    }
    // Without branch lengths the topology is all there is to show, whatever the user's setting
    // says.
    TopologyOnlyNow = GetIsBranchLength() ? FShowTopologyOnly : true;
    SetShowOTUName(true);
    SetShowOTUMarker(true);
    FTreeStyle = tsTraditional;
    FBranchStyle = bsRectangular;
    SetClusterSizesAndHeights();
    // An unrooted tree still needs a root to be drawn. A marked outgroup takes precedence over the
    // midpoint, which needs branch lengths; with neither, the root stays where the data put it.
    if (!isRooted && !NoAutoRoot) {
        if (HasOutgroup()) {
            MakeRootOnBranch(GetOutgroupRootIndex(), true);
            // Moving the root changes which nodes lie below which, so the sizes and heights are
            // worked out again.
            SetClusterSizesAndHeights();
        } else if (GetIsBranchLength()) {
            MakeRootOnBranch(GetMidPointNode(), true);
            SetClusterSizesAndHeights();
        }
    }
    // The remaining passes all need a tree that counts as ready.
    FTreeReady = true;
    // Returns at once unless FTreeReady is set. It must also run before SetScaleFromRoot, which
    // reads the root's height.
    ComputeNodeHeights();
    SetAttrIndex();
    CalcPosition();
    SetTreeSize();
    SetScaleFromRoot();
}

// ---- Statistics, heights and measures --------------------------------------------

void TTreeCustomControl::SetStats()
{
    // With MaxStats zero the statistic is already a percentage; with MaxStats 500 a count of 370
    // gives 74. Negative values become -1, apart from tiny rounding errors below zero. The size
    // test is written as a negation so that NaN fails it too, and its limit keeps the number
    // within qint32.
    for (int i = 1; i <= GetNoOfNodes(); ++i) {
        TNode *p = Node[i];
        if (p == Root)
            continue;
        // Rounded, as a reader takes a support of 0.7385 for 74 %, never cut to 73.
        const double percent = MaxStats == 0.0 ? p->Stats : p->Stats * 100.0 / MaxStats;
        // A statistic beyond any percentage (a damaged session) shows as none.
        if (p->Stats < -1e-13 || !(std::fabs(percent) < 2.0e9))
            p->StatsPercent = -1;
        else
            p->StatsPercent = qint32(RoundHalfToEven(percent));
    }
}

void TTreeCustomControl::ComputeNodeHeights()
{
    if (!FTreeReady || !Root)
        return;
    const int n = FNoOfOTUs;
    // There are three ways to get heights: averages over the two sides, lengths reworked by
    // HeightFunc, or the deepest path below each node. The first that applies is used.
    if (AveragedHeights) {
        // Post-order, because a node's values are made from those of its children.
        for (TNode *p : PostOrder(Root)) {
            if (p->IsOTU) {
                p->Height = p->MeanTipDistance = 0.0;
                continue;
            }
            const TNode *d1 = p->Des1;
            const TNode *d2 = p->Des2;
            // The mean is weighted by cluster size, while the height is the plain average of the
            // two sides. With 3 taxa at 0.4 and 1 taxon at 0.2 the mean is 1.4 / 4 = 0.35 and the
            // height 0.3. Size must therefore be set beforehand.
            p->MeanTipDistance = (d2->Size * (d2->MeanTipDistance + d2->BranchLength) +
                                  d1->Size * (d1->MeanTipDistance + d1->BranchLength)) /
                                 p->Size;
            p->Height =
                (d1->MeanTipDistance + d1->BranchLength + d2->MeanTipDistance + d2->BranchLength) *
                0.5;
        }
        return;
    }
    if (HeightFunc && (isLinearized || GetIsTimes())) {
        // HeightFunc gets a separate tree and its result is read from the lengths in it; the
        // BranchLength of the nodes stays unchanged.
        TTreeData tree(n, true, GetIsSE(), false);
        for (int k = 1; k <= n - 1; ++k) {
            const TNode *p = Node[n + k];
            tree.NodeArray(k - 1).des1 = p->Des1->Index - 1;
            tree.NodeArray(k - 1).des2 = p->Des2->Index - 1;
        }
        for (int i = 1; i <= 2 * n - 2; ++i) {
            tree.SetBLen(i - 1, Node[i]->BranchLength);
            if (GetIsSE())
                tree.SetSE(i - 1, Node[i]->BranchSE);
        }
        for (int t = 1; t <= n; ++t)
            tree.SetIsOutgroupMember(t - 1, Node[t]->IsOutgroup);
        HeightFunc(tree);
        // Indexed by node number, which starts at 1, hence 2n entries. The root's depth remains 0.
        std::vector<double> depth(size_t(2 * n), 0.0);
        double deepest = 0.0;
        // Pre-order, so that the ancestor's depth, and later its height, is known before the
        // node's own.
        const std::vector<TNode *> order = PreOrder(Root);
        for (const TNode *p : order) {
            if (p == Root)
                continue;
            depth[size_t(p->Index)] = depth[size_t(p->Anc->Index)] + tree.BLen(p->Index - 1);
            if (p->IsOTU)
                deepest = std::max(deepest, depth[size_t(p->Index)]);
        }
        // The deepest taxon fixes the root's height and comes out at height 0, but for rounding.
        // With the deepest at 0.5, a taxon at depth 0.4 gets 0.1.
        Root->Height = deepest;
        for (TNode *p : order)
            if (p != Root)
                p->Height = p->Anc->Height - tree.BLen(p->Index - 1);
        return;
    }
    const std::vector<TNode *> order = PostOrder(Root);
    // This upward pass serves to find the root's height; the other heights are replaced below.
    for (TNode *p : order) {
        if (p->IsOTU)
            p->Height = 0.0;
        else
            p->Height = std::max(p->Des1->Height + p->Des1->BranchLength,
                                 p->Des2->Height + p->Des2->BranchLength);
    }
    // Reversed post-order meets ancestors first. For two taxa on branches of 0.3 and 0.1 the root
    // is at 0.3, and the taxa move from 0 to 0 and 0.2, so each height difference equals its
    // branch length.
    for (auto it = order.rbegin(); it != order.rend(); ++it)
        if (*it != Root)
            (*it)->Height = (*it)->Anc->Height - (*it)->BranchLength;
}

bool TTreeCustomControl::GetIsBranchLength() const
{
    // Lengths that are all zero count as no lengths. SBL is filled in BuildTree, so before that
    // the answer is no.
    return SBL > 1e-14;
}

double TTreeCustomControl::GetMaxPathLength() const
{
    if (!Root)
        return 0.0;
    // With taxa at height zero, the way between two of them across the root is twice the root's
    // height.
    if (ForceLinearized && Root->Height > 1e-13)
        return 2.0 * Root->Height;
    if (!GetIsBranchLength())
        return 0.0;
    double longest = 0.0;
    // Reads the PathUp values, so BuildTree must have run ComputeLongestPaths.
    for (int i = 1; i <= FNoOfOTUs; ++i)
        longest = std::max(longest, Node[i]->PathUp);
    return longest;
}

double TTreeCustomControl::GetMinBranchLength() const
{
    if (!Root || !GetIsBranchLength())
        return 0.0;
    // The longest path serves as the starting value for the minimum.
    double shortest = GetMaxPathLength();
    for (int i = 1; i <= GetNoOfNodes(); ++i) {
        const TNode *p = Node[i];
        if (p == Root)
            continue;
        // A linearized tree is drawn from its heights, so its branches are measured from them as
        // well.
        const double b =
            (isLinearized || ForceLinearized) ? p->Anc->Height - p->Height : p->BranchLength;
        shortest = std::min(shortest, b);
    }
    return shortest;
}

double TTreeCustomControl::GetMaxBranchLength() const
{
    if (!Root || !GetIsBranchLength())
        return 0.0;
    double longest = 0.0;
    for (int i = 1; i <= GetNoOfNodes(); ++i)
        if (Node[i] != Root)
            longest = std::max(longest, Node[i]->BranchLength);
    return longest;
}

int TTreeCustomControl::GetScaleHeight() const
{
    return 10 * ScaleFont.AbsHeight() + 16;
}

void TTreeCustomControl::SetDistanceMatrix(std::shared_ptr<TDoubleMatrix> AMatrix)
{
    // The same matrix again costs nothing. A new one leads to new heights only if a tree is ready;
    // removing the matrix leaves the heights alone.
    if (AMatrix == DistanceMatrix)
        return;
    DistanceMatrix = std::move(AMatrix);
    if (DistanceMatrix && FTreeReady)
        ComputeNodeHeights();
}

void TTreeCustomControl::ClearCalibratedNodes()
{
    CalibratedNodes.clear();
    ShowCalibrationMarkers = false;
}

void TTreeCustomControl::SortNodesInInputOrder()
{
    SortByInputOrder(Root);
}

void TTreeCustomControl::SortNodesBalanced()
{
    SortByClusterSize(Root);
}

// ---- Nodes ----------------------------------------------------------------------

void TTreeCustomControl::GetDescendants(int i, int &d1, int &d2) const
{
    const TNode *p = NodeAt(i);
    // Both stay 0 for a taxon or a missing node; node numbers begin at 1, so 0 cannot be mistaken
    // for one.
    d1 = d2 = 0;
    if (p && !p->IsOTU) {
        d1 = p->Des1->Index;
        d2 = p->Des2->Index;
    }
}

QString TTreeCustomControl::GetOTUName(int i) const
{
    // Index 0 stands for the focused node.
    const TNode *p = NodeAt(i == 0 ? FocusedIndex : i);
    return p ? p->Name : QString();
}

void TTreeCustomControl::SetOTUName(int i, const QString &AName)
{
    // Only internal nodes take a name here; a taxon's number is ignored without notice.
    if (FTreeReady && i > FNoOfOTUs && i <= GetNoOfNodes())
        Node[i]->Name = AName;
}

int TTreeCustomControl::FindOTUByName(const QString &AName) const
{
    // The comparison is exact, including case. Of several taxa with the same name the lowest
    // number is returned.
    for (int i = 1; i <= FNoOfOTUs; ++i)
        if (Node[i]->Name == AName)
            return i;
    return -1;
}

QString TTreeCustomControl::GetInternalNodeLabel(int i) const
{
    const TNode *p = NodeAt(i);
    if (!p || p->IsOTU)
        return QString();
    // Built from the numbers of the two children, as in "(3 . 9)".
    return QStringLiteral("(%1 . %2)").arg(p->Des1->Index).arg(p->Des2->Index);
}

void TTreeCustomControl::SetTaxonMarker(int i, const TNodeMarker &AMarker)
{
    if (TNode *p = NodeAt(i))
        p->Marker = AMarker;
}

TNodeMarker TTreeCustomControl::GetTaxonMarker(int i) const
{
    const TNode *p = NodeAt(i);
    return p ? p->Marker : TNodeMarker{};
}

void TTreeCustomControl::SetIsOutgroupMember(int i, bool AValue)
{
    // Only the flag changes; the tree is not rooted anew here.
    if (FTreeReady && i >= 1 && i <= FNoOfOTUs)
        Node[i]->IsOutgroup = AValue;
}

bool TTreeCustomControl::GetIsOutgroupMember(int i) const
{
    return i >= 1 && i <= FNoOfOTUs && Node.InRange(i) && Node[i]->IsOutgroup;
}

bool TTreeCustomControl::HasOutgroup() const
{
    for (int i = 1; i <= FNoOfOTUs; ++i)
        if (Node[i]->IsOutgroup)
            return true;
    return false;
}

int TTreeCustomControl::GetOutgroupRootIndex()
{
    if (!Root)
        return 0;
    // The marks are set afresh from IsOutgroup on each call, so that none from an earlier search
    // counts. IsOutgroup itself is not written.
    for (int i = 1; i <= FNoOfOTUs; ++i)
        Node[i]->OutgroupMark = Node[i]->IsOutgroup;
    return FindOutgroupRootNode(Root)->Index;
}

bool TTreeCustomControl::IsUnderSecondRootChild(int i) const
{
    const TNode *p = NodeAt(i);
    if (!p || !Root || p == Root)
        return false;
    // Climbs until the node is a direct child of the root. This relies on the ancestors of each
    // node ending at Root.
    while (p->Anc != Root)
        p = p->Anc;
    return p == Root->Des2;
}

int TTreeCustomControl::NumGeneDups() const
{
    int count = 0;
    // Starts after the taxa: the flag is also loaded for them, but the count is of internal nodes.
    for (int i = FNoOfOTUs + 1; i <= GetNoOfNodes(); ++i)
        count += Node[i]->IsGeneDup ? 1 : 0;
    return count;
}

int TTreeCustomControl::NumSpeciations() const
{
    int count = 0;
    for (int i = FNoOfOTUs + 1; i <= GetNoOfNodes(); ++i)
        count += Node[i]->IsSpeciation ? 1 : 0;
    return count;
}

// ---- Scales and times -----------------------------------------------------------

double TTreeCustomControl::RoundScaleValue(double AValue)
{
    // Zero, negative, infinite and NaN values have no usable logarithm and are returned unchanged.
    if (!(AValue > 0.0) || !std::isfinite(AValue))
        return AValue;
    // Rounds to 1, 2 or 5 times a power of ten. For 0.034 the power is 0.01 and e is 3.4, giving
    // 0.05; 0.017 gives 0.02, and 0.014 gives 0.01.
    const double k = std::floor(std::log10(AValue));
    const double power = std::pow(10.0, k);
    const double e = AValue / power;
    // Tested first, since the next test would catch these values too: 0.076 has e = 7.6, which
    // rounds to 8, and becomes 0.1 instead of 0.05.
    if (std::trunc(e + 0.5) >= 8)
        return std::pow(10.0, k + 1);
    if (std::trunc(e) >= 3)
        return 5 * power;
    if (std::trunc(e) == 2 || std::trunc(e + 0.5) == 2)
        return 2 * power;
    return power;
}

QString TTreeCustomControl::ScaleLabel(double AValue, double ADecimalsFrom)
{
    // The decimals follow the second value, so that a time plus an offset can be shown with the
    // precision of the scale step. A step of 0.05 gives 3 decimals, 0.5 gives 2 and 20 gives none.
    const double x = std::fabs(ADecimalsFrom);
    int decimals = 0;
    if (x > 0.0 && std::isfinite(x)) {
        const int f = int(std::floor(std::log10(x)));
        const int d = x >= 1.0 ? f + 1 : f - 1;
        decimals = d < 1 ? -d : 0;
    }
    return FloatToStrFixed(AValue, 15, decimals);
}

void TTreeCustomControl::SetScaleFromRoot()
{
    if (!Root)
        return;
    // The bar is about a tenth of twice the root's height: a height of 0.17 gives 0.034, rounded
    // to 0.05.
    ScaleValue = Root->Height * 2.0;
    if (ScaleValue != 0.0)
        ScaleValue = RoundScaleValue(ScaleValue / 10.0);
    // A new scale drops the time scale, which was worked out from the old one; SetTimeFactor has
    // to be called again.
    TimeFactor = 0.0;
    TimeScaleValue = 0.0;
    TimeText.clear();
    ScaleText = ScaleLabel(ScaleValue, ScaleValue);
    bool ok = false;
    // The value is read back from its label, so that the bar's length agrees with the number
    // printed. If the text is no number, the rounded value stays.
    const double parsed = ScaleText.toDouble(&ok);
    if (ok)
        ScaleValue = parsed;
    ScaleTick = ScaleValue;
    TimeScaleTick = 0.0;
}

void TTreeCustomControl::SetTimeFactor(double AFactor)
{
    if (!FTreeReady || !GetIsBranchLength())
        return;
    TimeFactor = AFactor;
    // A factor of practically zero means no time scale.
    if (std::fabs(AFactor) < 1e-14) {
        TimeScaleValue = 0.0;
    } else {
        // Rounded by magnitude, because RoundScaleValue returns negative values untouched; the
        // sign is put back afterwards. A factor of 100 and a scale of 0.05 give 5.
        TimeScaleValue = RoundScaleValue(std::fabs(AFactor) * ScaleValue);
        if (AFactor < 0)
            TimeScaleValue = -TimeScaleValue;
        TimeText = ScaleLabel(TimeScaleValue + LatestTime, TimeScaleValue);
    }
    TimeScaleTick = TimeScaleValue;
}

void TTreeCustomControl::SetLatestTime(double ATime)
{
    LatestTime = ATime;
    // The label contains the latest time, so it has to be made again when that changes.
    TimeText = ScaleLabel(TimeScaleValue + ATime, TimeScaleValue);
}

void TTreeCustomControl::SetFocusedNodeTime(double ATime)
{
    if (!FTreeReady || !GetIsBranchLength() || !NodeFocused || ATime <= 0.0)
        return;
    const TNode *p = NodeAt(FocusedIndex);
    // The factor is time per unit of height: 10 for a node at height 0.25 gives 40. A node at
    // height zero cannot fix a factor and is ignored.
    if (p && p->Height != 0.0)
        SetTimeFactor(ATime / p->Height);
}

double TTreeCustomControl::GetFocusedNodeTime() const
{
    // A focused branch does not count, although it uses FocusedIndex as well.
    const TNode *p = NodeFocused ? NodeAt(FocusedIndex) : nullptr;
    return p ? p->Height * TimeFactor + LatestTime : 0.0;
}

double TTreeCustomControl::GetFocusedNodeMinTime() const
{
    return NodeFocused && MinTimeFunc ? MinTimeFunc(FocusedIndex) : 0.0;
}

double TTreeCustomControl::GetFocusedNodeMaxTime() const
{
    return NodeFocused && MaxTimeFunc ? MaxTimeFunc(FocusedIndex) : 0.0;
}

// ---- Focus ------------------------------------------------------------------------

void TTreeCustomControl::FocusOnNode(int AIndex)
{
    const TNode *p = NodeAt(AIndex);
    if (!p || (NodeFocused && FocusedIndex == AIndex))
        return;
    // Node and branch focus share FocusedIndex, so the old focus is cleared before the new one is
    // set. OnChange comes last and finds the state complete; focusing the same node again does not
    // call it.
    ClearFocus();
    FocusedIndex = AIndex;
    NodeFocused = true;
    FocusPoint = QPoint(p->X, p->Y);
    if (OnChange)
        OnChange();
}

void TTreeCustomControl::FocusOnBranch(int AIndex)
{
    const TNode *p = NodeAt(AIndex);
    // A branch is known by the node at its lower end, so the root has none to focus.
    if (!p || p == Root || !p->Anc || (BranchFocused && FocusedIndex == AIndex))
        return;
    ClearFocus();
    FocusedIndex = AIndex;
    BranchFocused = true;
    // The middle between the node and its ancestor: (10, 40) and (30, 20) give (20, 30).
    FocusPoint = QPoint((p->X + p->Anc->X) / 2, (p->Y + p->Anc->Y) / 2);
    if (OnChange)
        OnChange();
}

void TTreeCustomControl::FocusOnRoot()
{
    if (Root)
        FocusOnNode(Root->Index);
}

void TTreeCustomControl::ClearFocus()
{
    // Does not call OnChange, so moving the focus notifies once and not twice.
    FocusedIndex = 0;
    NodeFocused = BranchFocused = false;
    NameFocusedIndex = 0;
}

bool TTreeCustomControl::IsRootFocused() const
{
    return Root && FocusedIndex == Root->Index;
}

// ---- Properties -------------------------------------------------------------------

void TTreeCustomControl::SetTreeWidth(int AValue)
{
    if (!FTreeReady || AValue == TreeWidth())
        return;
    // A width out of range is brought to the nearest limit, not refused.
    AValue = std::clamp(AValue, 80, 32767);
    // The scale grows with the width: from 400 to 600 pixels, 1000 pixels per unit become 1500.
    // This must happen while FTreeWidth still holds the old width.
    if (GetIsBranchLength())
        FBLenScale = AValue * FBLenScale / FTreeWidth;
    // If the topology width is the one in use it takes the new value exactly; otherwise it changes
    // in proportion, 300 becoming 450 when the tree goes from 400 to 600.
    if (TreeWidth() == TopologyWidth) {
        TopologyWidth = AValue;
    } else {
        TopologyWidth = int(RoundHalfToEven(double(TopologyWidth) * AValue / FTreeWidth));
    }
    FTreeWidth = AValue;
    if (OnTreeResize)
        OnTreeResize();
}

void TTreeCustomControl::SetPixelsPerOTU(int AValue)
{
    // Values out of range are ignored and leave the old setting.
    if (AValue < 0 || AValue > 2047)
        return;
    FPixelsPerOTU = AValue;
    SetClusterHeights(Root);
    if (OnTreeResize)
        OnTreeResize();
}

void TTreeCustomControl::SetPixelsPerGroupMember(int AValue)
{
    if (AValue < 0 || AValue > 8191 || AValue == FPixelsPerGroupMember)
        return;
    FPixelsPerGroupMember = AValue;
    SetClusterHeights(Root);
}

void TTreeCustomControl::SetCenterMargin(int AValue)
{
    if (AValue >= 20 && AValue <= 80)
        FCenterMargin = AValue;
}

void TTreeCustomControl::SetTreeStyle(TTreeStyle AValue)
{
    if (AValue == FTreeStyle)
        return;
    // The radiation style is refused for a tree without branch lengths.
    if (AValue == tsRadiation && !GetIsBranchLength())
        return;
    FTreeStyle = AValue;
}

void TTreeCustomControl::SetFlagOfEveryAttrib(bool TNodeAttrib::*AFlag, bool AValue)
{
    // Entry 0 speaks for the whole list: if it already has the value, nothing is written, even
    // where other entries differ. The member pointer lets one loop serve the different flags.
    if (AttribList[0]->*AFlag == AValue)
        return;
    for (const TNodeAttribList *list : {&AttribList, &GroupAttrib})
        for (int i = 0; i < list->Count(); ++i)
            (*list)[i]->*AFlag = AValue;
}

bool TTreeCustomControl::ShowOTUName() const
{
    return AttribList[0]->ShowTaxonName;
}

void TTreeCustomControl::SetShowOTUName(bool AValue)
{
    SetFlagOfEveryAttrib(&TNodeAttrib::ShowTaxonName, AValue);
}

bool TTreeCustomControl::ShowSpeciesName() const
{
    return AttribList[0]->ShowSpeciesName;
}

void TTreeCustomControl::SetShowSpeciesName(bool AValue)
{
    SetFlagOfEveryAttrib(&TNodeAttrib::ShowSpeciesName, AValue);
}

bool TTreeCustomControl::ShowOTUMarker() const
{
    return AttribList[0]->ShowTaxonMarker;
}

void TTreeCustomControl::SetShowOTUMarker(bool AValue)
{
    SetFlagOfEveryAttrib(&TNodeAttrib::ShowTaxonMarker, AValue);
}

void TTreeCustomControl::SetShowBLen(bool AValue)
{
    if (AValue != ShowBLen())
        FShowBLen = AValue;
}

void TTreeCustomControl::SetShowTopologyOnly(bool AValue)
{
    if (AValue == ShowTopologyOnly())
        return;
    // FShowTopologyOnly keeps the user's choice, TopologyOnlyNow what is in effect. Turning the
    // choice off also ends condensing, which needs the topology view.
    FShowTopologyOnly = AValue;
    TopologyOnlyNow = AValue;
    if (!AValue)
        isCondensed = false;
}

void TTreeCustomControl::SetCondensed(bool AValue)
{
    if (!FTreeReady || !GetIsStats() || AValue == isCondensed)
        return;
    isCondensed = AValue;
    // When condensing ends, the view falls back to the user's own choice.
    TopologyOnlyNow = AValue || FShowTopologyOnly;
}

void TTreeCustomControl::SetStatsCutoff(int AValue)
{
    if (AValue >= 0 && AValue <= 100)
        StatsCutoff = AValue;
}

void TTreeCustomControl::SetBLenCutoff(double AValue)
{
    // The upper limit is the MaxHeight found in BuildTree.
    if (AValue >= 0.0 && AValue <= MaxHeight)
        BLenCutoff = AValue;
}

void TTreeCustomControl::SetBLenScale(double AValue)
{
    if (!FTreeReady || !GetIsBranchLength())
        return;
    // The old scale is a divisor below, so it must be positive.
    if (AValue == FBLenScale || AValue < 0.0 || FBLenScale <= 0.0)
        return;
    // The width follows the scale: 400 pixels at 1000 become 600 at 1500. Beyond 8000 pixels the
    // whole change is refused.
    const double w = FTreeWidth * AValue / FBLenScale;
    if (w > 8000)
        return;
    FTreeWidth = int(RoundHalfToEven(w));
    TopologyWidth = int(RoundHalfToEven(TopologyWidth * AValue / FBLenScale));
    // Replaced last, because both widths are worked out from the old scale.
    FBLenScale = AValue;
}

void TTreeCustomControl::SetOTUFont(const TTreeFont &AFont)
{
    OTU_Font = AFont;
    SetAttrIndex();
}

namespace {

void CopyNameFont(const TTreeFont &ASource, TTreeFont &ADest, quint8 AAddStyle)
{
    ADest.Height = ASource.Height;
    // The extra style is added to the source's own, so an italic name becomes bold italic.
    ADest.Style = ASource.Style | AAddStyle;
    ADest.Quality = 0;
    ADest.Pitch = ASource.Pitch;
    ADest.Charset = 1;
    ADest.Name = ASource.Name;
    ADest.Color = ASource.Color;
}

} // namespace

void TTreeCustomControl::SetNameFont(const TNodeAttrib &AAttrib)
{
    CopyNameFont(AAttrib.Font, OTU_Font, 0);
}

void TTreeCustomControl::SetBoldNameFont(const TNodeAttrib &AAttrib)
{
    CopyNameFont(AAttrib.Font, BoldNameFont, fsBold);
}

void TTreeCustomControl::SetCaptionFont(const TNodeAttrib &AAttrib)
{
    CaptionFont.Height = AAttrib.CaptionFont.Height;
    CaptionFont.Style = AAttrib.CaptionFont.Style;
    CaptionFont.Pitch = AAttrib.CaptionFont.Pitch;
    CaptionFont.Name = AAttrib.CaptionFont.Name;
    CaptionFont.Color = AAttrib.Font.Color;
}

void TTreeCustomControl::AssignTreeAttrib(const TTreeCustomControl &ASource)
{
    // With lengths in both trees the same scale is requested, so that equal lengths can be
    // compared by eye; otherwise the widths are matched.
    if (GetIsBranchLength() && ASource.GetIsBranchLength())
        SetBLenScale(ASource.BLenScale());
    else
        SetTreeWidth(ASource.TreeWidth());
    SetPixelsPerOTU(ASource.PixelsPerOTU());
    Radius = ASource.Radius;
    StartAngle = ASource.StartAngle;
    SetCenterMargin(ASource.CenterMargin());
    BLenCutoff = ASource.BLenCutoff;
    BLenPosition = ASource.BLenPosition;
    StatsCutoff = ASource.StatsCutoff;
    CondenseValue = ASource.CondenseValue;
    StatsPosition = ASource.StatsPosition;
    TimesPosition = ASource.TimesPosition;
    StatsMargin = ASource.StatsMargin;
    TimesMargin = ASource.TimesMargin;
    SetShowOTUName(ASource.ShowOTUName());
    ShowSelection = ASource.ShowSelection;
    SetShowOTUMarker(ASource.ShowOTUMarker());
    FShowBLen = ASource.FShowBLen;
    ShowStats = ASource.ShowStats;
    ShowDivergenceTimes = ASource.ShowDivergenceTimes;
    ShowNodeIds = ASource.ShowNodeIds;
    ShowScale = ASource.ShowScale;
    ShowTimeScale = ASource.ShowTimeScale;
    ShowSamplingTimeScale = ASource.ShowSamplingTimeScale;
    FShowCharState = ASource.FShowCharState;
    OTU_Font = ASource.OTU_Font;
    StatsFont = ASource.StatsFont;
    BLensFont = ASource.BLensFont;
    TimesFont = ASource.TimesFont;
    CharStateFont = ASource.CharStateFont;
    ScaleFont = ASource.ScaleFont;
    BranchPen = ASource.BranchPen;
    ScalePen = ASource.ScalePen;
    ForceLinearized = ASource.ForceLinearized;
    // Linearizing is taken over only if both trees have a distance matrix.
    if (HasDistanceMatrix() && ASource.HasDistanceMatrix())
        isLinearized = ASource.isLinearized;
    HeightFunc = ASource.HeightFunc;
    // Must come before SetCondensed, because turning the topology view off clears isCondensed.
    SetShowTopologyOnly(ASource.FShowTopologyOnly);
    SetCondensed(ASource.isCondensed);
    FTreeStyle = ASource.FTreeStyle;
    FBranchStyle = ASource.FBranchStyle;
    HorzTaxonName = ASource.HorzTaxonName;
    AlignCaption = ASource.AlignCaption;
    FillSubtreeDelta = ASource.FillSubtreeDelta;
    UseSubtreeAttrib = ASource.UseSubtreeAttrib;
    UseGroupAttrib = ASource.UseGroupAttrib;
    // Comes after the fonts, styles and sizes, as the positions are worked out from the finished
    // settings.
    SetAttrIndex();
    CalcPosition();
}

void TTreeCustomControl::CreateSimpleTreeNodes(TSimpleTreeNodeArray &AArray) const
{
    const int count = GetNoOfNodes();
    if (int(AArray.size()) != count)
        AArray.resize(size_t(count));
    // The entries are all made before linking starts, since a node may point to one later in the
    // array. Existing entries are reused, so pointers to them held elsewhere stay good while the
    // count is unchanged.
    for (int i = 0; i < count; ++i) {
        if (!AArray[size_t(i)]) {
            AArray[size_t(i)] = std::make_unique<TSimpleTreeNode>();
            AArray[size_t(i)]->NodeIndex = i;
        }
    }
    for (int i = 0; i < count; ++i) {
        const TNode *p = Node[i + 1];
        TSimpleTreeNode *s = AArray[size_t(i)].get();
        // The array owns the nodes; the links are plain pointers into it and are good only as long
        // as its entries live.
        s->Ancestor = p->Anc ? AArray[size_t(p->Anc->Index - 1)].get() : nullptr;
        s->IsOtu = p->IsOTU;
        if (p->IsOTU) {
            s->SetName(p->SpeciesName);
        } else {
            s->Des1 = AArray[size_t(p->Des1->Index - 1)].get();
            s->Des2 = AArray[size_t(p->Des2->Index - 1)].get();
        }
        s->TaxonName = p->Name;
    }
}
