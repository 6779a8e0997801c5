/*
 * Operations on a tree model passed in by the caller: highlighting taxa, collapsing and expanding
 * clades, finding nodes, setting scale labels and measuring the drawing. Taxa have the indexes 1
 * to NoOfOTUs and internal nodes the ones above, so a range check tells them apart. A bad index
 * changes nothing or gives -1, 0.0 or false, while scale text that is not a number raises
 * EVexaError. Nothing here lays out or repaints the tree, so a caller that changes the model must
 * refresh its view.
 */
#include "treecontrol/ui/TreeDisplayOps.h"

#include "foundation/ErrorMessages.h"
#include "foundation/VexaFormat.h"
#include "foundation/VexaStrings.h"
#include "treecontrol/TreeCustomControl.h"

#include <cmath>

namespace {

bool IsTaxon(const TTreeCustomControl &T, int i)
{
    return i >= 1 && i <= T.NoOfOTUs();
}

double ReadScaleNumber(const QString &AText)
{
    double value = 0.0;
    if (!TryStrToFloat(AText, value))
        throw EVexaError(QStringLiteral("\"%1\" is not a valid number.").arg(AText));
    return value;
}

} // namespace

void HighlightOTU(TTreeCustomControl &ATree, int AIndex, bool AOn, qint32 AColor)
{
    if (!IsTaxon(ATree, AIndex))
        return;
    ATree.Node[AIndex]->Highlighted = AOn;
    // Switching off keeps the stored colour, so SetOTUHighlight can switch the taxon on again in
    // the same one.
    if (AOn)
        ATree.Node[AIndex]->HighlightColor = AColor;
}

void SetOTUHighlight(TTreeCustomControl &ATree, int AIndex, bool AOn)
{
    if (IsTaxon(ATree, AIndex))
        ATree.Node[AIndex]->Highlighted = AOn;
}

void CompressCluster(TTreeCustomControl &ATree, int AIndex)
{
    if (AIndex == 0 || !ATree.Node.InRange(AIndex))
        return;
    TNode *p = ATree.Node[AIndex];
    // The root cannot be collapsed, and a hidden node already lies inside a collapsed clade.
    if (p == ATree.Root || p->Hidden || p->Compressed)
        return;
    p->Compressed = true;
    if (p->IsOTU)
        return;
    // The clade's own node stays visible as the tip that stands for it. Collapsed clades inside
    // keep their Compressed flag.
    for (TNode *d : PreOrder(p))
        if (d != p)
            d->Hidden = true;
}

// An index of zero or less expands the whole tree; a taxon's index does nothing. Collapsed clades
// nested below the start are opened as well.
void ExpandClusters(TTreeCustomControl &ATree, int AIndex)
{
    if (!ATree.Root)
        return;
    TNode *start = ATree.Root;
    if (AIndex > 0) {
        if (AIndex <= ATree.NoOfOTUs() || !ATree.Node.InRange(AIndex))
            return;
        start = ATree.Node[AIndex];
    }
    for (TNode *d : PreOrder(start)) {
        d->Compressed = false;
        // The start's own Hidden flag is left alone, since it belongs to a collapsed clade further
        // up.
        if (d != start)
            d->Hidden = false;
    }
}

int FindOTUIndexByName(const TTreeCustomControl &ATree, const QString &AName)
{
    // With duplicate names the lowest index wins.
    for (int i = 1; i <= ATree.NoOfOTUs(); ++i)
        if (SameTextAscii(ATree.Node[i]->Name, AName))
            return i;
    return -1;
}

// Both walks begin at the parent, so a node is never its own answer: if one node lies below the
// other, the result is above both. The root has no parent and gives -1.
int GetMRCAIndex(const TTreeCustomControl &ATree, int AIndex1, int AIndex2)
{
    if (!ATree.Node.InRange(AIndex1) || !ATree.Node.InRange(AIndex2))
        return -1;
    std::vector<const TNode *> second;
    for (const TNode *p = ATree.Node[AIndex2]->Anc; p; p = p->Anc)
        second.push_back(p);
    for (const TNode *p = ATree.Node[AIndex1]->Anc; p; p = p->Anc)
        if (std::find(second.begin(), second.end(), p) != second.end())
            return p->Index;
    return -1;
}

int GetMRCAOfNames(const TTreeCustomControl &ATree, const QString &AName1, const QString &AName2)
{
    const int a = FindOTUIndexByName(ATree, AName1);
    const int b = FindOTUIndexByName(ATree, AName2);
    return a < 0 || b < 0 ? -1 : GetMRCAIndex(ATree, a, b);
}

int GetTopmostNode(const TTreeCustomControl &ATree, const std::vector<int> &ANodes)
{
    int best = -1;
    // The smallest Y is highest on the canvas. On a tie the earlier entry stays, and indexes out
    // of range are skipped.
    for (int i : ANodes)
        if (ATree.Node.InRange(i) && (best < 0 || ATree.Node[i]->Y < ATree.Node[best]->Y))
            best = i;
    return best;
}

QStringList GetNodeDebugLines(const TTreeCustomControl &ATree)
{
    QStringList lines;
    auto index = [](const TNode *p) { return p ? p->Index : -1; };
    for (int i = 1; i <= ATree.GetNoOfNodes(); ++i) {
        const TNode *p = ATree.Node[i];
        // The second "index" is GroupAttrIndex, and a missing link prints as -1. The name is
        // filled in last, so a "%1" inside it is not taken for a placeholder.
        lines << QStringLiteral("%1 index: %2  attr: %3  index: %4  anc: %5  d1: %6  d2: %7  %8")
                     .arg(p->IsOTU ? QStringLiteral("True") : QStringLiteral("False"))
                     .arg(p->Index)
                     .arg(p->AttrIndex)
                     .arg(p->GroupAttrIndex)
                     .arg(index(p->Anc))
                     .arg(index(p->Des1))
                     .arg(index(p->Des2))
                     .arg(p->Name);
    }
    return lines;
}

void SetScaleText(TTreeCustomControl &ATree, const QString &AText)
{
    // Parsed before either field is set, so bad text leaves the old label and value together.
    const double value = ReadScaleNumber(AText);
    ATree.ScaleText = AText;
    ATree.ScaleValue = value;
}

void SetTimeText(TTreeCustomControl &ATree, const QString &AText)
{
    const double value = ReadScaleNumber(AText);
    ATree.TimeText = AText;
    ATree.TimeScaleValue = value;
}

bool FocusedIsGeneDup(const TTreeCustomControl &ATree)
{
    // A focus on a branch alone gives false, even if the node below it is marked.
    return ATree.NodeFocused && ATree.Node.InRange(ATree.FocusedIndex) &&
           ATree.Node[ATree.FocusedIndex]->IsGeneDup;
}

bool FocusedIsSpeciation(const TTreeCustomControl &ATree)
{
    return ATree.NodeFocused && ATree.Node.InRange(ATree.FocusedIndex) &&
           ATree.Node[ATree.FocusedIndex]->IsSpeciation;
}

// The straight line between the drawn positions in canvas pixels, not a sum of branch lengths:
// offsets of 3 and 4 give 5.
double GetNodeDistance(const TTreeCustomControl &ATree, int AIndex1, int AIndex2)
{
    if (!ATree.Node.InRange(AIndex1) || !ATree.Node.InRange(AIndex2))
        return 0.0;
    const TNode *a = ATree.Node[AIndex1];
    const TNode *b = ATree.Node[AIndex2];
    return std::hypot(double(a->X - b->X), double(a->Y - b->Y));
}
