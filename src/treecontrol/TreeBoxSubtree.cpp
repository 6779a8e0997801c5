// Ancestral states, the extraction of a subtree into another tree box,
// calibrated nodes, species names, gene-duplication marks and data coverage.
#include "treecontrol/TreeBox.h"

#include "datamodel/CalibrationData.h"
#include "datamodel/SimpleTreeNode.h"
#include "datamodel/TreeData.h"
#include "datamodel/TreeList.h"
#include "foundation/ErrorMessages.h"
#include "results/AncStatesExportHeader.h"

#include <QSet>

namespace {

// The lowest node whose cluster holds both nodes; -1 when either is missing.
int CommonAncestor(const TNodeArray &ANodes, int A, int B)
{
    if (!ANodes.InRange(A) || !ANodes.InRange(B))
        return -1;
    // Collects A and everything above it; the walk up from B then stops at the first node in the
    // set, which is the lowest shared one. Both walks include their starting node, so equal nodes
    // give that node, and a node above the other gives the upper one.
    QSet<const TNode *> above;
    for (const TNode *p = ANodes[A]; p; p = p->Anc)
        above.insert(p);
    for (const TNode *p = ANodes[B]; p; p = p->Anc)
        if (above.contains(p))
            return p->Index;
    return -1;
}

} // namespace

// ---- Ancestral states ----------------------------------------------------------------

std::unique_ptr<TAncStatesExportHeader> TTreeBox::CreateAncStatesExportHeader() const
{
    // Returns null when the box holds no tree. Otherwise element i - 1 describes node i: a taxon
    // has its name and dashes for descendants, an inner node a dash for its name and the numbers
    // of its two descendants, with 0 for a missing one.
    if (FNoOfOTUs == 0 || Node.IsEmpty())
        return nullptr;
    auto header = std::make_unique<TAncStatesExportHeader>(GetNoOfNodes());
    for (int i = 1; i <= GetNoOfNodes(); ++i) {
        TAncStatesExportHeaderElement *e = header->Items(i - 1);
        const TNode *p = Node[i];
        e->SetIndex(i);
        if (i <= FNoOfOTUs) {
            e->SetLabel(p->Name);
            e->SetDes1(QStringLiteral("-"));
            e->SetDes2(QStringLiteral("-"));
        } else {
            e->SetLabel(QStringLiteral("-"));
            e->SetDes1(QString::number(p->Des1 ? p->Des1->Index : 0));
            e->SetDes2(QString::number(p->Des2 ? p->Des2->Index : 0));
        }
    }
    return header;
}

// Hands the callback one text per node, in index order, and copies the texts back to the nodes.
// Does nothing without taxa, a callback or a shown tree.
void TTreeBox::RefreshAncStates()
{
    if (FNoOfOTUs == 0 || !AncStateProc)
        return;
    const TTreeData *tree = TreeOf(FTreeIndex);
    if (!tree)
        return;
    QStringList states;
    for (int i = 1; i <= GetNoOfNodes(); ++i)
        states << Node[i]->CharState;
    AncStateProc(states, FSiteIndex, *tree);
    // The callback may change the length of the list, so the loop also stops at its end; nodes
    // beyond it keep their old state.
    for (int i = 1; i <= GetNoOfNodes() && i <= states.size(); ++i)
        Node[i]->CharState = states[i - 1];
}

void TTreeBox::SetAncStateProc(TAncStateProc AProc)
{
    // Tested before the move below, after which AProc can no longer be relied on. Without a
    // callback there are no states to show, so their display is switched off.
    if (!AProc)
        SetShowCharState(false);
    AncStateProc = std::move(AProc);
    // The callback receives the tree data, not the nodes, so the nodes are saved into it before
    // the refresh.
    SaveNodesToTree(FTreeIndex);
    RefreshAncStates();
}

void TTreeBox::SetSiteIndex(int AValue)
{
    if (AValue == FSiteIndex)
        return;
    FSiteIndex = AValue;
    if (AncStateProc)
        RefreshAncStates();
}

void TTreeBox::SetMaxSiteIndex(int AValue)
{
    if (AValue == FMaxSiteIndex)
        return;
    FMaxSiteIndex = AValue;
    // Keeps the current site within the maximum: lowering it to 50 while site 80 is current makes
    // 50 the current site.
    if (FSiteIndex > FMaxSiteIndex)
        FSiteIndex = FMaxSiteIndex;
}

// A site of -1 means the current one. The computed states are stored in all nodes, not just the
// one asked for, while FSiteIndex stays unchanged. Without a callback or tree the answer is the
// state the node already holds, and an unknown node gives an empty text.
QString TTreeBox::GetAncState(const TAncStateProc &AProc, int ANodeIndex, int ASiteIndex)
{
    const int site = ASiteIndex == -1 ? FSiteIndex : ASiteIndex;
    const TTreeData *tree = TreeOf(FTreeIndex);
    if (FNoOfOTUs > 0 && AProc && tree) {
        QStringList states;
        for (int i = 1; i <= GetNoOfNodes(); ++i)
            states << Node[i]->CharState;
        AProc(states, site, *tree);
        for (int i = 1; i <= GetNoOfNodes() && i <= states.size(); ++i)
            Node[i]->CharState = states[i - 1];
    }
    const TNode *p = NodeAt(ANodeIndex);
    return p ? p->CharState : QString();
}

// Looks for a line such as "A=0.95" whose text before the '=' is exactly the state, and returns
// the number after it. Without a callback or tree the result is 0.0; a missing state or an
// unreadable number throws.
double TTreeBox::AncStateProb(QChar AState, int ANodeIndex)
{
    const TTreeData *tree = TreeOf(FTreeIndex);
    if (!AncProbFunc || !tree)
        return 0.0;
    QStringList probs;
    AncProbFunc(ANodeIndex, FSiteIndex, *tree, probs);
    for (const QString &line : probs) {
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq < 0 || line.left(eq) != QString(AState))
            continue;
        bool ok = false;
        const double value = line.mid(eq + 1).trimmed().toDouble(&ok);
        if (!ok)
            throw EVexaError(
                QStringLiteral("'%1' is not a valid probability.").arg(line.mid(eq + 1)));
        return value;
    }
    throw EVexaError(QStringLiteral("No probability is given for the state '%1'.").arg(AState));
}

// ---- Subtree extraction -----------------------------------------------------------------

void TTreeBox::GetSubtree(TTreeBox &ATarget)
{
    // Only a focused inner node other than the root can be extracted; in other cases the target is
    // left untouched.
    if (!NodeFocused || !NodeAt(FocusedIndex) || NodeAt(FocusedIndex) == Root || !TreeList)
        return;
    TNode *f = Node[FocusedIndex];
    if (f->IsOTU)
        return;
    // Brings the cluster size up to date first, since m fixes the number of taxa in the new tree.
    SetClusterSize(f);
    const int m = f->Size;
    // Maps a node's 1-based index here to its 0-based index in the new tree, where taxa take
    // 0..m-1 and inner nodes start at m. The fill value is at least m, so nodes outside the
    // subtree can be told apart from its taxa.
    std::vector<int> map(size_t(GetNoOfNodes() + 1), GetNoOfNodes());
    auto list = std::make_unique<TTreeList>();
    list->isRooted = true;
    list->StatsName = StatsName();
    list->MaxStats = GetMaxStats();
    // Lengths, errors and statistics are copied from the tree data, so the nodes are saved into it
    // first.
    SaveNodesToTree(FTreeIndex);
    const TTreeData &d = *TreeOf(FTreeIndex);
    const bool lengths = GetIsBranchLength();
    const bool se = GetIsSE() && d.isSE();
    auto t = std::make_unique<TTreeData>(m, lengths, se, true);
    int k = 0;
    int j = 0;
    // Post-order visits descendants before their ancestor, so both map entries exist when an inner
    // node is written. For ((A,B),C), A, B and C become 0, 1 and 2 and the pair AB becomes 3. The
    // focused node comes last and ends the loop.
    for (TNode *p : PostOrder(f)) {
        if (p == f)
            break;
        const int v = p->Index - 1;
        if (p->IsOTU) {
            list->SetOTUName(k, p->Name);
            if (lengths)
                t->SetBLen(k, d.BLen(v));
            if (se)
                t->SetSE(k, d.SE(v));
            t->SetStats(k, d.isStats() ? d.Stats(v) : 0.0);
            map[size_t(p->Index)] = k++;
        } else {
            t->NodeArray(j) = ::TNodeInfo{map[size_t(p->Des1->Index)], map[size_t(p->Des2->Index)]};
            if (lengths)
                t->SetBLen(m + j, d.BLen(v));
            if (se)
                t->SetSE(m + j, d.SE(v));
            t->SetStats(m + j, d.isStats() ? d.Stats(v) : 0.0);
            map[size_t(p->Index)] = m + j++;
        }
    }
    // The focused node becomes the new root as {3, 2} in that example. It is written apart from
    // the loop because its own length, error and statistics are not carried over.
    t->NodeArray(j) = ::TNodeInfo{map[size_t(f->Des1->Index)], map[size_t(f->Des2->Index)]};
    list->Add(std::move(t));
    std::shared_ptr<TDoubleMatrix> matrix;
    if (DistanceMatrix && !DistanceMatrix->empty()) {
        // The inverse of map for taxa: for each new taxon, its 0-based row in the source matrix.
        std::vector<int> old(static_cast<size_t>(m));
        for (int u = 1; u <= FNoOfOTUs; ++u)
            if (map[size_t(u)] < m)
                old[size_t(map[size_t(u)])] = u - 1;
        matrix = std::make_shared<TDoubleMatrix>(NewSquareMatrix(m));
        const TDoubleMatrix &src = *DistanceMatrix;
        auto at = [&](int a, int b) {
            // Lower-triangle rows hold a + 1 values; full rows hold them all.
            if (size_t(b) < src[size_t(a)].size())
                return src[size_t(a)][size_t(b)];
            return src[size_t(b)][size_t(a)];
        };
        for (int a = 0; a < m; ++a)
            for (int b = 0; b < m; ++b)
                (*matrix)[size_t(a)][size_t(b)] = a == b ? 0.0 : at(old[size_t(a)], old[size_t(b)]);
    }
    // If the target does not accept the list, none of the later settings are applied to it.
    if (!ATarget.SetTreeList(list, false))
        return;
    if (matrix)
        ATarget.SetDistanceMatrix(matrix);
    ATarget.SortNodesInInputOrder();

    // Groups are carried over as "taxon=group" lines, matched by taxon name. The target builds its
    // own group list from them, and the look of each group is then copied by group name, since
    // group numbers may differ between the two boxes.
    QStringList groups;
    for (int u = 1; u <= FNoOfOTUs; ++u) {
        const TNode *p = Node[u];
        if (p->GroupAttrIndex < 0 || p->GroupAttrIndex >= GroupAttrib.Count())
            continue;
        for (int x = 1; x <= ATarget.NoOfOTUs(); ++x)
            if (ATarget.Node[x]->Name == p->Name) {
                groups << p->Name + QLatin1Char('=') + GroupAttrib[p->GroupAttrIndex]->Name;
                break;
            }
    }
    if (!groups.isEmpty()) {
        ATarget.SetGroupInfo(groups);
        for (int g = 0; g < ATarget.GroupAttrib.Count(); ++g) {
            const int own = GroupAttrib.IndexOfName(ATarget.GroupAttrib[g]->Name);
            if (own >= 0)
                ATarget.GroupAttrib[g]->Assign(*GroupAttrib[own]);
        }
    }
    ATarget.AssignTreeAttrib(*this);
    // The attribute that applies to the focused node becomes the target's default. It is assigned
    // after the general settings so that they do not replace it, and the loop below skips the
    // focused node for that reason.
    ATarget.AttribList[0]->Assign(*GetNodeAttrib(f));
    for (TNode *p : PreOrder(f)) {
        if (p != f && HasOwnSubtreeAttrib(p)) {
            TNodeAttrib copy;
            copy.Assign(*AttribList[p->AttrIndex]);
            copy.Name = AttribList[p->AttrIndex]->Name;
            // map holds 0-based indexes while nodes are numbered from 1, hence the + 1.
            ATarget.SetSubtreeAttrib(copy, map[size_t(p->Index)] + 1);
        }
        if (p->IsOTU)
            ATarget.SetTaxonMarker(map[size_t(p->Index)] + 1, p->Marker);
    }
    ATarget.SetAttrIndex();
}

// ---- Calibrations, species names, node marks ----------------------------------------------

void TTreeBox::MarkCalibratedNodes(const std::vector<const TCalibrationTime *> &ACalibrations)
{
    // Adds one entry for each selected calibration, even if its node is not found. A sample time
    // gives the taxon's position plus one, so an unknown name gives 0; a pair of taxa gives their
    // common ancestor, or -1 when a name is unknown. Otherwise the node number stored in the
    // calibration is used.
    CalibratedNodes.clear();
    for (const TCalibrationTime *c : ACalibrations) {
        if (!c || !c->IsSelected)
            continue;
        if (c->IsSampleTime) {
            const int at = TreeList ? TreeList->OTUNames.indexOf(c->GetNodeName()) : -1;
            CalibratedNodes.push_back(at + 1);
        } else if (!c->TaxonA.trimmed().isEmpty() && !c->TaxonB.trimmed().isEmpty()) {
            CalibratedNodes.push_back(CommonAncestor(Node, FindOTUByName(c->TaxonA.trimmed()),
                                                     FindOTUByName(c->TaxonB.trimmed())));
        } else {
            CalibratedNodes.push_back(c->GetDisplayNodeId());
        }
    }
}

bool TTreeBox::FinalizeCalibration(TCalibrationTime &ACalibration)
{
    // A sample time belongs to one taxon: an empty name is first filled in from the display node,
    // then the name is looked up without regard to case. The first match sets the display node, no
    // match sets -1, and both taxon names become the node name. Other calibrations are resolved by
    // the tree list. The result is true in either case.
    if (ACalibration.IsSampleTime) {
        if (ACalibration.NodeName.isEmpty())
            if (const TNode *p = NodeAt(ACalibration.GetDisplayNodeId()))
                ACalibration.NodeName = p->Name;
        int found = -1;
        for (int t = 1; t <= FNoOfOTUs; ++t)
            if (Node[t]->Name.compare(ACalibration.NodeName, Qt::CaseInsensitive) == 0) {
                found = t;
                break;
            }
        ACalibration.SetDisplayNodeId(found);
        ACalibration.TaxonA = ACalibration.NodeName;
        ACalibration.TaxonB = ACalibration.NodeName;
    } else if (TreeList) {
        TreeList->ResolveCalibration(ACalibration);
    }
    return true;
}

bool TTreeBox::AssignSpeciesNames(const QStringList &ALines)
{
    if (!TreeList)
        return false;
    for (const QString &line : ALines) {
        const int eq = line.indexOf(QLatin1Char('='));
        // Lines read "taxon=species" and are split at the first '='. A line without '=' or with
        // nothing before it is skipped, and spaces are kept as they are.
        if (eq > 0)
            TreeList->SetSpeciesNameForOtu(line.mid(eq + 1), line.left(eq));
    }
    // The list is the source of the names, so all taxon nodes are refreshed from it, including
    // those that no line mentions.
    for (int t = 1; t <= FNoOfOTUs; ++t)
        Node[t]->SpeciesName = TreeList->SpeciesName(t - 1);
    return true;
}

void TTreeBox::SetGeneDupMarks(const std::vector<std::unique_ptr<TSimpleTreeNode>> &ANodes)
{
    // ANodes must have an element for every node, since node i takes its marks from element i - 1;
    // a shorter list changes nothing.
    if (int(ANodes.size()) < GetNoOfNodes())
        return;
    TTreeData *shown = FTreeIndex >= 1 ? TreeOf(FTreeIndex) : nullptr;
    int rootIndex = 0;
    for (int i = FNoOfOTUs + 1; i <= GetNoOfNodes(); ++i) {
        const TSimpleTreeNode &s = *ANodes[size_t(i - 1)];
        Node[i]->IsGeneDup = s.IsDuplication;
        Node[i]->IsSpeciation = s.IsSpeciation;
        // The tree data is indexed by the NodeIndex of the element, not by its place in the list,
        // so that index is checked against the 2n - 1 nodes first.
        if (shown && s.NodeIndex >= 0 && s.NodeIndex < 2 * FNoOfOTUs - 1) {
            shown->SetIsGeneDupEvent(s.NodeIndex, s.IsDuplication);
            shown->SetIsSpeciationEvent(s.NodeIndex, s.IsSpeciation);
        }
        if (s.IsRoot || !s.Ancestor)
            rootIndex = i;
    }
    // The root is moved only after the loop, so that the marks are assigned while the node numbers
    // still match ANodes. If several elements qualify as root, the last one is used.
    if (rootIndex > 0) {
        FocusOnNode(rootIndex);
        MoveRoot();
    }
    isRooted = true;
    SortNodesBalanced();
}

void TTreeBox::AssignDataCoverage(const TTreeData &ATree)
{
    TTreeData *shown = FTreeIndex >= 1 ? TreeOf(FTreeIndex) : nullptr;
    // Coverage is copied by node index, so a tree with another number of taxa is refused; the
    // consensus tree at index 0 takes none either.
    if (!shown || ATree.NoOfOTUs() != FNoOfOTUs)
        return;
    shown->AssignDataCoverage(ATree);
    // Updates the nodes as well as the tree data, so both agree. Coverage counts inner nodes from
    // 0: with four taxa, nodes 5 to 7 take entries 0 to 2.
    for (int i = FNoOfOTUs + 1; i <= GetNoOfNodes(); ++i)
        Node[i]->DataCoverage = ATree.DataCoverage(i - FNoOfOTUs - 1);
}
