// Taxon search, stepping through marked nodes and small getters of the tree control.
#include "treecontrol/TreeCustomControl.h"

#include <algorithm>
#include <climits>
#include <cmath>

// Finds taxa by name, steps through nodes marked as gene duplications or speciations, and answers
// small questions about taxa and ancestors. Searching and stepping both resume from the focused
// node and wrap around at the end of their range, so the focus is state carried from call to call.
// For a taxon hidden in a compressed cluster the focus goes to the cluster, and NameFocusedIndex
// remembers the taxon itself.
void TTreeCustomControl::FindOTUs(const QString &AText, bool AContains, bool AMarkMatches,
                                  bool ARestart)
{
    const int n = FNoOfOTUs;
    if (n == 0)
        return;
    int start = 1;
    if (NodeFocused && FocusedIndex < n && !ARestart)
        start = FocusedIndex + 1;
    // After a taxon found inside a compressed cluster the search goes on
    // below that taxon, not below the cluster.
    else if (NodeFocused && FocusedIndex > n && !ARestart && NameFocusedIndex >= 1 &&
             NameFocusedIndex < n && CompressedClusterOf(NameFocusedIndex))
        start = NameFocusedIndex + 1;
    if (ARestart)
        for (int i = 1; i <= n; ++i) {
            Node[i]->Highlighted = false;
            Node[i]->HighlightColor = 0xFFFFFF;
        }
    // The focus is cleared after start has been derived from it; the other way round a repeated
    // search could not move on.
    ClearFocus();
    if (!AText.isEmpty()) {
        const QString upper = AText.toUpper();
        TNode *best = nullptr;
        const TNode *bestShown = nullptr;
        for (int i = start; i <= n; ++i) {
            TNode *p = Node[i];
            const bool match =
                AContains ? p->Name.toUpper().contains(upper) : p->Name.toUpper().startsWith(upper);
            if (!match || !AMarkMatches)
                continue;
            p->Highlighted = true;
            p->HighlightColor = 0x00FF00;
            // A hidden taxon is where its cluster is drawn.
            const TNode *cluster = CompressedClusterOf(i);
            const TNode *shown = cluster ? cluster : p;
            // The match drawn highest gets the focus. Taxa in the same cluster tie, and the lowest
            // index is kept.
            if (!best || shown->Y < bestShown->Y) {
                best = p;
                bestShown = shown;
            }
        }
        if (best) {
            FocusOnNode(bestShown->Index);
            NameFocusedIndex = best->Index;
        } else if (start == 1) {
            if (OnMessage)
                OnMessage(QStringLiteral("Taxon name was not found"));
        } else {
            ClearFocus();
            // Starts over from the first taxon, which relies on ClearFocus having dropped
            // NodeFocused. The inner call reports a miss itself, and returning afterwards keeps
            // OnSearch from running twice.
            FindOTUs(AText, AContains, AMarkMatches, false);
            return;
        }
    }
    if (OnSearch)
        OnSearch();
}

// Goes on up to the root instead of stopping at the first hit, because of nested clusters the
// outermost is wanted. The node itself is not tested, and null means no compressed ancestor.
const TNode *TTreeCustomControl::CompressedClusterOf(int AIndex) const
{
    if (!Node.InRange(AIndex))
        return nullptr;
    const TNode *cluster = nullptr;
    for (const TNode *p = Node[AIndex]->Anc; p; p = p->Anc)
        if (p->Compressed)
            cluster = p;
    return cluster;
}

// Gives the focused node's place among the marked ones: with 10 taxa, marks at 12, 15 and 17 and
// the focus on 15, it returns 2.
int TTreeCustomControl::CountMarkedUpToFocus(bool AGeneDup) const
{
    const int n = FNoOfOTUs;
    if (!NodeFocused || FocusedIndex <= n || FocusedIndex > GetNoOfNodes())
        return 0;
    int count = 0;
    for (int i = FocusedIndex; i > n; --i)
        if (AGeneDup ? Node[i]->IsGeneDup : Node[i]->IsSpeciation)
            ++count;
    return count;
}

bool TTreeCustomControl::FocusNextMarkedNode(int &AOrdinal, int &ANodeIndex, bool ABackward,
                                             bool AGeneDup)
{
    const int n = FNoOfOTUs;
    const int last = GetNoOfNodes();
    if (n < 2)
        return false;
    // Two passes at most: from the focus to the end of the range, then once
    // more from its other end.
    int start;
    // With 10 taxa, 19 nodes and marks at 12 and 15, going forward from 15 tries 16 to 19, then
    // starts again at 11 and stops at 12.
    if (NodeFocused && FocusedIndex >= 1 && FocusedIndex <= last - 1)
        start = ABackward ? FocusedIndex - 1 : FocusedIndex + 1;
    else
        start = ABackward ? (NodeFocused && FocusedIndex == last ? last - 1 : last) : n + 1;
    for (int pass = 0; pass < 2; ++pass) {
        ClearFocus();
        if (ABackward) {
            for (int i = std::min(start, last); i > n; --i)
                if (AGeneDup ? Node[i]->IsGeneDup : Node[i]->IsSpeciation) {
                    FocusOnNode(i);
                    // Counting reads the focus, so the node has to be focused first.
                    AOrdinal = CountMarkedUpToFocus(AGeneDup);
                    ANodeIndex = i;
                    return true;
                }
            if (start >= last)
                return false;
            start = last;
        } else {
            for (int i = std::max(start, n + 1); i <= last; ++i)
                if (AGeneDup ? Node[i]->IsGeneDup : Node[i]->IsSpeciation) {
                    FocusOnNode(i);
                    AOrdinal = CountMarkedUpToFocus(AGeneDup);
                    ANodeIndex = i;
                    return true;
                }
            if (start <= n + 1)
                return false;
            start = n + 1;
        }
    }
    return false;
}

int TTreeCustomControl::GetMaxOTUNameWidth() const
{
    int widest = 0;
    for (int i = 1; i <= FNoOfOTUs; ++i)
        widest = std::max(widest, FMeasure.Width(OTU_Font, Node[i]->Name + QLatin1Char(' ')));
    return widest;
}

int TTreeCustomControl::GetAncestorIndex(int i) const
{
    const TNode *p = NodeAt(i);
    if (!p || !p->Anc)
        return -1;
    return p->Anc->Index;
}

// Tries rings of growing radius, so a nearer hit wins over a farther one. Steps of one radian
// still spread around the whole ring. Rounding sends many of them to the same pixel, and comparing
// with the last offset saves repeated calls, such as 360 of them at radius 0.
bool TTreeCustomControl::FocusNearPoint(const QPoint &APoint, int ARadius)
{
    if (!FocusAtPoint)
        return false;
    QPoint last(INT_MIN, INT_MIN);
    for (int r = 0; r <= ARadius; ++r)
        for (int j = 0; j <= 360; ++j) {
            // The angle steps are radians, as the tree input window has always done.
            const QPoint offset(int(std::lround(std::cos(double(j)) * r)),
                                int(std::lround(std::sin(double(j)) * r)));
            if (offset == last)
                continue;
            last = offset;
            if (FocusAtPoint(APoint + offset))
                return true;
        }
    return false;
}
