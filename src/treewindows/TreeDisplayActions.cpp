/*
 * Changes how the explorer's trees are drawn: style, labels, markers, fonts, sizes and ancestral
 * states. Actions work on the current tree, on OriTree or on several boxes at once, and the
 * toggles return the state in force afterwards. Sizes are remembered in two maps of the model,
 * both keyed by box and style: StyleSizing across changes of style, SizingBeforeFit across a fit
 * to the window. Taxon fonts and line widths are also held in node attributes, so replacing one
 * updates the box's default together with the attributes that still match it. The caption
 * functions only read these settings.
 */
#include "treewindows/TreeDisplayActions.h"

#include "treecontrol/TreeBox.h"
#include "treewindows/TreeViewModel.h"

#include <QFont>
#include <vector>

// OriTree is visited unconditionally, the other two only when the model says it has them.
void ForEachShownBox(TTreeViewModel &M, const std::function<void(TTreeBox &)> &AVisit)
{
    AVisit(M.OriTree());
    if (M.HasBootTree)
        AVisit(M.BootTree());
    if (M.HasTimedTree)
        AVisit(M.TimedTree());
}

namespace {

// Null when there is no bootstrap tree or when the timed tree is current, so a change of style on
// the timed tree stays there.
TTreeBox *OtherOfOriAndBoot(TTreeViewModel &M)
{
    if (!M.HasBootTree)
        return nullptr;
    if (M.IsOriTree(M.Tree()))
        return &M.BootTree();
    if (M.IsBootTree(M.Tree()))
        return &M.OriTree();
    return nullptr;
}

// Every attribute after item 0 that APred accepts is changed on a copy and
// stored again, so the box resolves its nodes anew; group attributes the same
// way by name; item 0 last, directly.
void ChangeInheritingAttribs(TTreeBox &T, const std::function<bool(const TNodeAttrib &)> &APred,
                             const std::function<void(TNodeAttrib &)> &AChange)
{
    // Matches are gathered first and stored afterwards, so the lists are not walked while the
    // setters write to them. The predicate therefore sees the attributes as they were before any
    // change.
    std::vector<TNodeAttrib> groups;
    for (int i = 0; i < T.GroupAttrib.Count(); ++i)
        if (APred(*T.GroupAttrib[i])) {
            groups.emplace_back();
            groups.back().Assign(*T.GroupAttrib[i]);
            groups.back().Name = T.GroupAttrib[i]->Name;
        }
    for (TNodeAttrib &g : groups) {
        AChange(g);
        T.SetGroupAttrib(g, g.Name);
    }
    std::vector<TNodeAttrib> subtrees;
    // Item 0 is left out because it is changed at the end, whether or not APred accepts it.
    for (int i = 1; i < T.AttribList.Count(); ++i)
        if (APred(*T.AttribList[i])) {
            subtrees.emplace_back();
            subtrees.back().Assign(*T.AttribList[i]);
            subtrees.back().Name = T.AttribList[i]->Name;
        }
    for (TNodeAttrib &a : subtrees) {
        AChange(a);
        T.SetSubtreeAttrib(a, a.NodeIndex);
    }
    if (T.AttribList.Count() > 0)
        AChange(*T.AttribList[0]);
}

// Returns a reference, so callers can assign a font through it as well as read one. A value
// outside the enumeration falls back to the taxon font.
TTreeFont &FontOf(TTreeBox &T, TTreeFontKind AKind)
{
    switch (AKind) {
    case TTreeFontKind::Taxon:
        return T.OTU_Font;
    case TTreeFontKind::BranchInfo:
        return T.StatsFont;
    case TTreeFontKind::BranchLength:
        return T.BLensFont;
    case TTreeFontKind::Times:
        return T.TimesFont;
    case TTreeFontKind::ScaleBar:
        return T.ScaleFont;
    case TTreeFontKind::AncState:
        return T.CharStateFont;
    }
    return T.OTU_Font;
}

QString PositionText(TBranchInfoPosition APosition)
{
    switch (APosition) {
    case bipAboveBranch:
        return QStringLiteral("above the branches");
    case bipBelowBranch:
        return QStringLiteral("below the branches");
    default:
        return QStringLiteral("next to the branches");
    }
}

} // namespace

TTreeSizing SizingOf(const TTreeBox &ATree)
{
    // Filled by position: the order must match the fields of TTreeSizing.
    return {ATree.PixelsPerOTU(), ATree.StoredTreeWidth(), ATree.BLenScale(), ATree.Radius};
}

void ApplySizing(TTreeBox &ATree, const TTreeSizing &ASizing)
{
    ATree.SetPixelsPerOTU(ASizing.PixelsPerOTU);
    ATree.SetTreeWidth(ASizing.TreeWidth);
    // A scale means something only with branch lengths, and a stored value of zero or less is not
    // applied.
    if (ATree.GetIsBranchLength() && ASizing.BLenScale > 0.0)
        ATree.SetBLenScale(ASizing.BLenScale);
    ATree.Radius = ASizing.Radius;
    ATree.SetAttrIndex();
}

namespace {

// The box's address is part of the key, so an entry is good only while that box exists. With the
// style as the other part, each box has separate sizes for each style.
std::pair<const TTreeBox *, int> SizingKey(const TTreeBox &ATree)
{
    return {&ATree, int(ATree.TreeStyle())};
}

void ChangeStyleKeepingSizes(TTreeViewModel &M, TTreeBox &ATree, TTreeStyle AStyle)
{
    if (ATree.TreeStyle() == AStyle)
        return;
    // The key is built twice on purpose: here it still holds the old style, and after SetTreeStyle
    // it holds the new one. A tree at 20 pixels per taxon in tsTraditional that goes to
    // tsRadiation and back gets its 20 again. A style entered for the first time has no entry, and
    // nothing is applied.
    M.StyleSizing[SizingKey(ATree)] = SizingOf(ATree);
    ATree.SetTreeStyle(AStyle);
    const auto back = M.StyleSizing.find(SizingKey(ATree));
    if (back != M.StyleSizing.end())
        ApplySizing(ATree, back->second);
}

} // namespace

// Answers for the current style only: a tree fitted in one style does not count as fitted after a
// switch to a style that was not.
bool IsFitted(const TTreeViewModel &M)
{
    const TTreeBox *T = M.Tree();
    return T && M.SizingBeforeFit.count(SizingKey(*T)) > 0;
}

void RememberSizeBeforeFit(TTreeViewModel &M)
{
    // emplace keeps an existing entry, so repeated fits preserve the first size: fitted from 18
    // pixels per taxon to 9 and then to 6, the tree is restored to 18.
    if (TTreeBox *T = M.Tree())
        M.SizingBeforeFit.emplace(SizingKey(*T), SizingOf(*T));
}

bool RestoreSizeBeforeFit(TTreeViewModel &M)
{
    TTreeBox *T = M.Tree();
    if (!T)
        return false;
    const auto it = M.SizingBeforeFit.find(SizingKey(*T));
    if (it == M.SizingBeforeFit.end())
        return false;
    // Applied before the erase, which invalidates the iterator. With the entry gone a second call
    // returns false, and the next fit remembers a fresh size.
    ApplySizing(*T, it->second);
    M.SizingBeforeFit.erase(it);
    return true;
}

// Drops the remembered size without touching the tree, so its present size becomes the one the
// next fit will remember.
void ForgetFit(TTreeViewModel &M)
{
    if (TTreeBox *T = M.Tree())
        M.SizingBeforeFit.erase(SizingKey(*T));
}

bool ApplyTreeStyleAction(TTreeViewModel &M, TTreeStyle AStyle,
                          std::optional<TBranchStyle> ABranchStyle)
{
    TTreeBox *T = M.Tree();
    // The radiation style is refused for a tree without branch lengths before anything has
    // changed.
    if (!T || (AStyle == tsRadiation && !T->GetIsBranchLength()))
        return false;
    ChangeStyleKeepingSizes(M, *T, AStyle);
    if (ABranchStyle)
        T->SetBranchStyle(*ABranchStyle);
    if (TTreeBox *other = OtherOfOriAndBoot(M)) {
        ChangeStyleKeepingSizes(M, *other, T->TreeStyle());
        if (ABranchStyle)
            other->SetBranchStyle(*ABranchStyle);
    }
    return true;
}

bool ToggleBranchLengthDisplay(TTreeViewModel &M)
{
    TTreeBox *T = M.Tree();
    if (!T)
        return false;
    T->SetShowBLen(!T->ShowBLen());
    // The bootstrap tree takes over the new state, not a toggle of its own, so the two agree
    // afterwards. Toggled on the bootstrap tree itself, the change stays there.
    if (M.HasBootTree && !M.IsBootTree(T))
        M.BootTree().SetShowBLen(T->ShowBLen());
    return T->ShowBLen();
}

bool ToggleBranchInfoDisplay(TTreeViewModel &M)
{
    TTreeBox *T = M.Tree();
    if (!T)
        return false;
    T->ShowStats = !T->ShowStats;
    // Switching one kind of node label on switches the competing ones off; switching it off brings
    // none of them back.
    if (T->ShowStats) {
        T->ShowNodeIds = false;
        T->ShowDataCoverage = false;
        T->ShowDivergenceTimes = false;
    }
    return T->ShowStats;
}

bool ToggleDataCoverageDisplay(TTreeViewModel &M)
{
    TTreeBox *T = M.Tree();
    if (!T)
        return false;
    T->ShowDataCoverage = !T->ShowDataCoverage;
    if (T->ShowDataCoverage) {
        T->ShowNodeIds = false;
        T->ShowStats = false;
        T->ShowDivergenceTimes = false;
    }
    return T->ShowDataCoverage;
}

bool ToggleNodeIdsDisplay(TTreeViewModel &M)
{
    TTreeBox *T = M.Tree();
    if (!T)
        return false;
    T->ShowNodeIds = !T->ShowNodeIds;
    // Unlike the two toggles above, this one leaves ShowDivergenceTimes as it is.
    if (T->ShowNodeIds) {
        T->ShowStats = false;
        T->ShowDataCoverage = false;
    }
    return T->ShowNodeIds;
}

namespace {

bool ToggleOnAllThree(TTreeViewModel &M, bool TTreeCustomControl::*AFlag)
{
    TTreeBox *T = M.Tree();
    if (!T)
        return false;
    // The current tree decides and all three boxes receive that value, so boxes that differed
    // agree afterwards. They are set whether or not the model has such trees.
    const bool value = !(T->*AFlag);
    M.OriTree().*AFlag = value;
    M.BootTree().*AFlag = value;
    M.TimedTree().*AFlag = value;
    return value;
}

} // namespace

bool ToggleGeneDupMarkers(TTreeViewModel &M)
{
    return ToggleOnAllThree(M, &TTreeCustomControl::ShowGeneDupMarkers);
}

bool ToggleSpeciationMarkers(TTreeViewModel &M)
{
    return ToggleOnAllThree(M, &TTreeCustomControl::ShowSpeciationMarkers);
}

bool ToggleSpeciesNames(TTreeViewModel &M)
{
    // OriTree decides here, not the current tree. Taxon names are set to the opposite on all three
    // boxes, so one kind of name replaces the other.
    const bool species = !M.OriTree().ShowSpeciesName();
    M.OriTree().SetShowSpeciesName(species);
    for (TTreeBox *T : {&M.OriTree(), &M.BootTree(), &M.TimedTree()})
        T->SetShowOTUName(!species);
    if (M.HasBootTree)
        M.BootTree().SetShowSpeciesName(species);
    if (M.HasTimedTree)
        M.TimedTree().SetShowSpeciesName(species);
    return species;
}

bool ToggleTaxaNames(TTreeViewModel &M)
{
    TTreeBox *T = M.Tree();
    if (!T)
        return false;
    const bool names = !T->ShowOTUName();
    for (TTreeBox *B : {&M.OriTree(), &M.BootTree(), &M.TimedTree()}) {
        // Turning taxon names on turns species names off, but turning them off does not turn
        // species names on, so both can be hidden.
        if (names)
            B->SetShowSpeciesName(false);
        B->SetShowOTUName(names);
    }
    return names;
}

bool ToggleTaxonMarkers(TTreeViewModel &M)
{
    const bool markers = !M.OriTree().ShowOTUMarker();
    M.OriTree().SetShowOTUMarker(markers);
    if (M.HasBootTree)
        M.BootTree().SetShowOTUMarker(markers);
    if (M.HasTimedTree)
        M.TimedTree().SetShowOTUMarker(markers);
    return M.Tree() ? M.Tree()->ShowOTUMarker() : markers;
}

bool ToggleDivergenceTimes(TTreeViewModel &M)
{
    TTreeBox *T = M.Tree();
    if (!T || !M.IsTimedTree(T))
        return false;
    T->ShowDivergenceTimes = !T->ShowDivergenceTimes;
    // Assigned, not toggled, so the markers follow the times even if they were out of step before.
    T->ShowCalibrationMarkers = T->ShowDivergenceTimes;
    return T->ShowDivergenceTimes;
}

bool ToggleErrorBars(TTreeViewModel &M)
{
    TTreeBox *T = M.Tree();
    if (!T || !M.IsTimedTree(T))
        return false;
    T->ShowHeightErrBar = !T->ShowHeightErrBar;
    return T->ShowHeightErrBar;
}

void SetHideOverlappingTaxa(TTreeViewModel &M, bool AValue)
{
    for (TTreeBox *B : {&M.OriTree(), &M.BootTree(), &M.TimedTree()})
        B->HideOverlappingTaxa = AValue;
}

bool ToggleTopologyOnly(TTreeViewModel &M)
{
    TTreeBox *T = M.Tree();
    if (!T)
        return false;
    // The stored setting is toggled and returned, not the one in effect, and the nodes are then
    // arranged again.
    T->SetShowTopologyOnly(!T->StoredShowTopologyOnly());
    ResortTree(M);
    return T->StoredShowTopologyOnly();
}

void ResortTree(TTreeViewModel &M)
{
    TTreeBox *T = M.Tree();
    if (!T)
        return;
    // Balanced shape wins when both choices are set; with neither, the arrangement stays as it is.
    if (M.BalancedTreeChecked)
        T->SortNodesBalanced();
    else if (M.InputOrderTreeChecked)
        T->SortNodesInInputOrder();
}

bool ApplyAncStateMode(TTreeViewModel &M, const QString &AMode, bool AExtended)
{
    TTreeBox::TAncStateProc proc;
    // Without a procedure for extended codes the ordinary one is used, so AExtended alone does not
    // make the call fail.
    if (AMode == QLatin1String("all"))
        proc = AExtended && M.AncStateAllExtProc ? M.AncStateAllExtProc : M.AncStateAllProc;
    else if (AMode == QLatin1String("most"))
        proc = M.AncStateMostProbProc;
    else if (AMode == QLatin1String("unambiguous"))
        proc = M.AncStateUnambiguousProc;
    // A mode that is unknown or has no procedure is refused before any box is touched. An empty
    // mode passes and switches the display off.
    if (!AMode.isEmpty() && !proc)
        return false;
    std::vector<TTreeBox *> boxes{&M.OriTree()};
    // The bootstrap tree is left out when the model has a likelihood analyzer.
    if (M.HasBootTree && !M.MLAnalyzer())
        boxes.push_back(&M.BootTree());
    if (M.HasTimedTree)
        boxes.push_back(&M.TimedTree());
    for (TTreeBox *B : boxes) {
        // An empty mode only hides the states; the procedure set earlier stays in the box.
        if (proc)
            B->SetAncStateProc(proc);
        B->SetShowCharState(bool(proc));
    }
    return true;
}

TTreeFont ShownTreeFont(const TTreeViewModel &M, TTreeFontKind AKind)
{
    const TTreeBox *T = M.Tree() ? M.Tree() : &M.OriTree();
    // The cast is there because FontOf returns a writable reference. The font is copied out, so
    // the tree is not changed.
    return FontOf(const_cast<TTreeBox &>(*T), AKind);
}

bool SameTreeFont(const TTreeFont &A, const TTreeFont &B)
{
    return A.Name == B.Name && A.Height == B.Height && A.Color == B.Color && A.Style == B.Style;
}

void ReplaceTaxonFont(TTreeBox &T, const TTreeFont &AFont)
{
    // Copied before anything changes, since the predicate compares with the old font. Subtrees and
    // groups with that font follow the new one and those given a different font keep it; one set
    // to an equal font cannot be told apart and follows too.
    const TTreeFont old = T.OTU_Font;
    ChangeInheritingAttribs(
        T, [&](const TNodeAttrib &A) { return SameTreeFont(A.Font, old); },
        [&](TNodeAttrib &A) { A.Font = AFont; });
    T.SetOTUFont(AFont);
}

void ReplaceBranchLineWidth(TTreeBox &T, int AWidth)
{
    // Same rule as for fonts: going from width 1 to 2, attributes of width 1 become 2 and one of
    // width 3 stays.
    const int old = T.BranchPen.Width;
    ChangeInheritingAttribs(
        T, [&](const TNodeAttrib &A) { return A.LineWidth() == old; },
        [&](TNodeAttrib &A) { A.SetLineWidth(AWidth); });
    T.BranchPen.Width = AWidth;
    if (T.AttribList.Count() > 0)
        T.AttribList[0]->SetLineWidth(AWidth);
    T.SetAttrIndex();
}

void ApplyFontAction(TTreeViewModel &M, TTreeFontKind AKind, const TTreeFont &AFont)
{
    if (AKind == TTreeFontKind::Taxon) {
        ForEachShownBox(M, [&](TTreeBox &T) { ReplaceTaxonFont(T, AFont); });
        return;
    }
    FontOf(M.OriTree(), AKind) = AFont;
    // Branch length and time fonts are not passed on to the bootstrap tree.
    const bool bootFollows = AKind == TTreeFontKind::BranchInfo ||
                             AKind == TTreeFontKind::ScaleBar || AKind == TTreeFontKind::AncState;
    if (bootFollows && M.HasBootTree)
        FontOf(M.BootTree(), AKind) = AFont;
    if (M.HasTimedTree)
        FontOf(M.TimedTree(), AKind) = AFont;
}

QString BLenCaptionText(const TTreeBox *T)
{
    if (!T || T->TreeStyle() != tsTraditional || !T->GetIsBranchLength() || !T->ShowBLen())
        return QString();
    return PositionText(T->BLenPosition);
}

QString StatPosCaptionText(const TTreeBox *T)
{
    if (!T || T->TreeStyle() != tsTraditional || !T->GetIsStats() || !T->ShowStats)
        return QString();
    return PositionText(T->StatsPosition);
}

QString AncStateCaptionText(const TTreeBox *T, const QString &AMode, bool AExtended)
{
    if (!T || T->TreeStyle() != tsTraditional || AMode.isEmpty() || !T->ShowCharState())
        return QString();
    QString text;
    if (AMode == QLatin1String("all"))
        text = QStringLiteral(
            "The set of states at each node is ordered from most likely to least likely, excluding "
            "states with probabilities below 5%.");
    else if (AMode == QLatin1String("most"))
        text = QStringLiteral("For each node only the most probable state is shown.");
    else if (AMode == QLatin1String("unambiguous"))
        text = QStringLiteral("Ambiguous states are not shown.");
    if (AExtended)
        text += QStringLiteral("  Ambiguous states are shown using extended IUPAC codes.");
    return text;
}

QFont TreeFontAsPointFont(const TTreeFont &F)
{
    QFont q(F.Name);
    // A font without a height draws at the control's default, about 10 points.
    q.setPointSize(F.SizeInPoints() > 0 ? F.SizeInPoints() : 10);
    q.setBold(F.Style & fsBold);
    q.setItalic(F.Style & fsItalic);
    q.setUnderline(F.Style & fsUnderline);
    q.setStrikeOut(F.Style & fsStrikeOut);
    return q;
}

TTreeFont TreeFontFromPointFont(const QFont &q, const TTreeFont &ABase)
{
    // A font given back as it was offered stays as it was stored.
    const QFont offered = TreeFontAsPointFont(ABase);
    if (q.family() == offered.family() && q.pointSize() == offered.pointSize() &&
        q.bold() == offered.bold() && q.italic() == offered.italic() &&
        q.underline() == offered.underline() && q.strikeOut() == offered.strikeOut())
        return ABase;
    // Starts from the base because a QFont carries no colour.
    TTreeFont f = ABase;
    f.Name = q.family();
    // pointSize() is -1 for a font sized in pixels; the base's size is used then.
    f.SetSizeInPoints(q.pointSize() > 0 ? q.pointSize() : ABase.SizeInPoints());
    f.Style = quint8((q.bold() ? fsBold : 0) | (q.italic() ? fsItalic : 0) |
                     (q.underline() ? fsUnderline : 0) | (q.strikeOut() ? fsStrikeOut : 0));
    return f;
}
