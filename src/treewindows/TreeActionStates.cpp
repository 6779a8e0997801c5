/*
 * Decides which tree explorer actions are visible, enabled and checked, words the status line and
 * picks the caption template. ComputeTreeActionStates runs its rules from top to bottom through a
 * TRuleSink, which lists each result and also writes enabled and checked values back into the
 * caller's facts. Later rules read those facts, so the order of the rules matters, and one action
 * can appear several times in the result, with later entries adding to or replacing earlier ones.
 * RootingRefusal supplies the tips for the rooting actions. TreeStatusText and CaptionTemplateFor
 * work on their own, from the view model and the analysis info.
 */
#include "treewindows/TreeActionStates.h"

#include "datamodel/AnalysisInfo.h"
#include "datamodel/TreePack.h"
#include "divtime/ReltimeComputer.h"
#include "foundation/KeywordConsts.h"
#include "foundation/VexaFormat.h"
#include "treewindows/TreeDisplayActions.h"
#include "treewindows/TreeViewModel.h"

namespace {

// The rules in ComputeTreeActionStates spell these names out again as literals, which the compiler
// cannot compare, so a renamed action has to be changed in both places.
const char *const ActionNames[] = {
    "CaptionCopyToClipboardAction",
    "CaptionShowInNewWindowAction",
    "CaptionDockInTEAction",
    "CaptionHideAction",
    "CaptionZoomInAction",
    "CaptionZoomOutAction",
    "CaptionSaveToTextAction",
    "TreeStyleButton",
    "ActionSaveSession",
    "ActionDisplaySpeciesNames",
    "ActionDisplayGeneDupMarkers",
    "ActionDisplaySpeciationMarkers",
    "ActionSearchGeneDups",
    "ActionLaunchGeneDupsSearch",
    "ActionExportAllTrees",
    "ActionExportCurrentTree",
    "ActionExportCurrentTreeCalibrations",
    "ActionExportCurrentTreeClock",
    "ActionExportDatreeNexus",
    "ActionExportAnalysisSummary",
    "ActionExportPartitionList",
    "ActionPrint",
    "ActionCopy",
    "ActionSaveImageToPdf",
    "ActionSaveImageToTIFF",
    "ActionInfo",
    "ActionFlip",
    "ActionHideOverlappingTaxa",
    "ActionFindTaxaName",
    "ActionResize",
    "ActionRectangular",
    "ActionSlanted",
    "ActionCurved",
    "ActionMarkerDisplay",
    "ActionTaxonFont",
    "ActionLoadImages",
    "ActionFormattingTools",
    "ActionPoint",
    "ActionSwap",
    "ActionCompress",
    "ActionSubtreeOption",
    "ActionRootOnBranch",
    "ActionRootByOutgroup",
    "ActionRootOnMidpoint",
    "ActionBalancedTree",
    "ActionInputOrderTree",
    "ActionDisplaySeparately",
    "ActionAutoSize",
    "ActionTopology",
    "ActionRadial",
    "ActionCircular",
    "ActionScaleBarDisplay",
    "DisplayTaxaNamesAction",
    "ActionBranchInfoDisplay",
    "ActionBranchLengthDisplay",
    "ActionNodeIdsDisplay",
    "ActionCondensed",
    "ActionRecalibrateDatree",
    "ActionLinearized",
    "ActionDataCoverageDisplay",
    "ActionDisplayDivergenceTimes",
    "ActionDisplayErrorBars",
    "ActionReltime",
    "ActionMLLinearized",
    "ActionAddCalibration",
    "ToggleTimescaleAction",
    "ActionConsensus",
    "ActionBranchInfoFont",
    "ActionScaleBarFont",
    "ActionAncStateExportPredictLivingSequence",
    "ActionAncStateFont",
    "ActionAncStateShowAll",
    "ActionAncStateShowMost",
    "ActionAncStateHideAmbiguous",
    "ActionAncStateExtended",
    "ActionAncStateShowNone",
    "ActionAncStateExportAllSites",
    "ActionActStateExportMostProbableSequence",
    "ActionActStateExportCurrentSite",
    "ActionActStateExportChangesList",
    "ActionAncStateExportTextExport",
    "UseSubtreeAttribItem",
    "UseGroupAttribItem",
    "ActionExportGpNames",
    "ActionImportGpNames",
    "miCaptionExpert",
    "FormatCuttoffItem",
};

// Collects the states in order and keeps the facts in step, so later rules
// read what earlier ones set.
class TRuleSink
{
public:
    // Keeps a reference, so every value set lands in the caller's facts, which must outlive the
    // sink.
    explicit TRuleSink(TTreeActionFacts &AFacts) : F(AFacts) {}
    // An empty optional means the rule has nothing to say on that point: the entry carries no
    // value and the fact keeps its earlier one. For example, ActionRectangular is first set with
    // enabled true and later with a checked value only; that gives two entries, and its enabled
    // fact stays true. Visibility goes into the entry but is not kept as a fact.
    void Set(const char *AName, std::optional<bool> AVisible, std::optional<bool> AEnabled,
             std::optional<bool> AChecked = std::nullopt)
    {
        const QString name = QLatin1String(AName);
        States.push_back({name, AVisible, AEnabled, AChecked, std::nullopt});
        if (AEnabled)
            F.Enabled[name] = *AEnabled;
        if (AChecked)
            F.Checked[name] = *AChecked;
    }
    // The tip of the action set last.
    void Tip(const QString &AText) { States.back().Tip = AText; }
    // A name that no rule or caller has set reads as false, so a rule asking too early gets the
    // caller's old value or false.
    bool Enabled(const char *AName) const { return F.Enabled.value(QLatin1String(AName), false); }
    bool Checked(const char *AName) const { return F.Checked.value(QLatin1String(AName), false); }
    std::vector<TTreeActionState> States;

private:
    TTreeActionFacts &F;
};

constexpr std::nullopt_t none = std::nullopt;

} // namespace

QStringList TreeActionNames()
{
    QStringList names;
    for (const char *n : ActionNames)
        names << QLatin1String(n);
    return names;
}

// An empty text means there is no objection, or no tree. A linearized tree is refused even in
// rooting mode, while a tree that came rooted is refused only outside it. These tests mirror the
// enabling of ActionRootOnBranch in ComputeTreeActionStates, so a change to one needs the same
// change in the other, or the tip will contradict the button.
QString RootingRefusal(const TTreeViewModel &M)
{
    const TTreeBox *T = M.Tree();
    if (!T)
        return QString();
    if (T->isLinearized)
        return QStringLiteral("The root stays where it is: this tree is drawn from node heights "
                              "(a clock, UPGMA or timetree), which hold for this root only.");
    if (T->isRooted && !M.RootingMode)
        return QStringLiteral("The root stays where it is: the tree came rooted (a rooted tree "
                              "file, or an analysis that roots its tree).");
    return QString();
}

std::vector<TTreeActionState> ComputeTreeActionStates(const TTreeViewModel &M,
                                                      TTreeActionFacts &AFacts)
{
    TRuleSink r(AFacts);
    const TTreeBox *T = M.Tree();
    // Without a tree the list is empty and the facts stay as they were.
    if (!T)
        return {};
    // May be null, so the rules below test it before reading from it.
    const TAnalysisInfo *info = M.AnalysisInfo();
    const bool rooting = M.RootingMode;
    const bool editing = M.EditingAllowed;
    const bool traditional = T->TreeStyle() == tsTraditional;
    const bool radiation = T->TreeStyle() == tsRadiation;
    const bool circle = T->TreeStyle() == tsCircle;
    const bool blen = T->GetIsBranchLength();
    const bool stats = T->GetIsStats();
    const bool condensed = T->GetCondensed();
    const bool isTimed = M.IsTimedTree(T), isBoot = M.IsBootTree(T), isOri = M.IsOriTree(T);
    const bool bootTab = AFacts.SelectedTab == QLatin1String("Bootstrap tree") ||
                         AFacts.SelectedTab == QLatin1String("Bootstrap consensus tree");
    const bool consensusTab =
        AFacts.HasTabs && AFacts.SelectedTab == QLatin1String("Bootstrap consensus tree");
    const bool datreeTab = AFacts.SelectedTab == QLatin1String("Datree");
    const TDistTreeDlgOption op = info ? info->InitialUsrOperation : dtdoUnknown;
    const bool relTimeOp = info && IsRelTimeOrCorrTestOption(op);
    // ForceLinearized counts as a sign of times except after dtdoUPGMATree. Such a tree can still
    // qualify through a relative-time operation, computed times or a clock session.
    const bool times = info && !T->IsGeneDups && blen && !rooting &&
                       (relTimeOp || M.TimesComputed || M.ClockSession ||
                        (T->ForceLinearized && op != dtdoUPGMATree));
    const TTreeBox &TT = M.TimedTree();
    // Having times is not enough to show values: the timed tree also needs a positive TimeFactor
    // or LatestTime, and the display must be traditional.
    const bool timeValues =
        times && traditional && isTimed && (TT.TimeFactor > 0 || TT.LatestTime > 0);

    const bool caption = AFacts.CaptionPanelVisible;
    r.Set("CaptionCopyToClipboardAction", none, caption);
    // The optional is empty when the caller has no answer about the window; then no entry is made
    // and the check mark is left alone.
    if (AFacts.CaptionWindowVisible)
        r.Set("CaptionShowInNewWindowAction", none, none, *AFacts.CaptionWindowVisible);
    r.Set("CaptionDockInTEAction", none, none, caption);
    for (const char *n : {"CaptionHideAction", "CaptionZoomInAction", "CaptionZoomOutAction",
                          "CaptionSaveToTextAction"})
        r.Set(n, none, caption);
    r.Set("TreeStyleButton", none, true);
    r.Set("ActionSaveSession", !rooting, !rooting && editing);
    if (T->IsGeneDups) {
        r.Set("ActionDisplaySpeciesNames", true, true);
        r.Set("ActionLaunchGeneDupsSearch", none, false);
        r.Set("ActionDisplayGeneDupMarkers", true, T->HasGeneDups && traditional,
              T->ShowGeneDupMarkers);
        r.Set("ActionDisplaySpeciationMarkers", true, T->HasSpeciations && traditional,
              T->ShowSpeciationMarkers);
        r.Set("ActionSearchGeneDups", true, true);
    } else {
        r.Set("ActionDisplaySpeciesNames", true, M.HasSpeciesInfo);
        // A tree already searched for gene duplications is not offered the search again, except in
        // rooting mode.
        r.Set("ActionLaunchGeneDupsSearch", none,
              isOri && info && (rooting || !info->IsGeneDupsTree()));
        r.Set("ActionDisplayGeneDupMarkers", false, false);
        r.Set("ActionDisplaySpeciationMarkers", false, false);
        r.Set("ActionSearchGeneDups", false, false);
    }
    // Index 0 is the consensus tree, so this export is offered only while one of at least two
    // separate trees is shown.
    r.Set("ActionExportAllTrees", none, T->NoOfTrees() >= 2 && T->TreeIndex() >= 1);
    r.Set("ActionExportCurrentTree", none, true);
    r.Set("ActionExportCurrentTreeCalibrations", AFacts.CalibrationCount >= 1,
          AFacts.CalibrationCount >= 1);
    r.Set("ActionExportCurrentTreeClock", none, T->isLinearized || M.HasTimedTree);
    // Reads the value stored by the line above, so the two must stay in this order.
    r.Set("ActionExportDatreeNexus", none, r.Enabled("ActionExportCurrentTreeClock"));
    r.Set("ActionExportAnalysisSummary", none, info && info->NoOfSeqs >= 1 && !M.FromSession);
    r.Set("ActionExportPartitionList", none, T->HasPartitions());
    for (const char *n :
         {"ActionPrint", "ActionCopy", "ActionSaveImageToPdf", "ActionSaveImageToTIFF",
          "ActionInfo", "ActionFlip", "ActionHideOverlappingTaxa", "ActionFindTaxaName",
          "ActionResize", "ActionRectangular", "ActionSlanted", "ActionCurved", "ActionTaxonFont"})
        r.Set(n, none, true);
    r.Set("ActionMarkerDisplay", none, true, T->ShowOTUMarker());
    r.Set("ActionLoadImages", !rooting, none);
    for (const char *n : {"ActionFormattingTools", "ActionPoint", "ActionSwap", "ActionCompress"})
        r.Set(n, !rooting, !rooting);
    const bool focused = T->NodeFocused || T->BranchFocused;
    r.Set("ActionSubtreeOption", !rooting,
          !rooting && editing && focused && T->NodeInfo.NodeType() != 6);
    // A tree that came rooted can be rerooted only in rooting mode: isRooted true with rooting
    // false disables the action, and with rooting true enables it. A linearized tree disables it
    // in both cases.
    r.Set("ActionRootOnBranch", editing, (!T->isRooted || rooting) && !T->isLinearized);
    const QString refusal = RootingRefusal(M);
    // Tip goes to the entry set last, so it has to follow its own Set call directly.
    r.Tip(refusal.isEmpty() ? QStringLiteral("Click a branch to place the root on it") : refusal);
    r.Set("ActionRootByOutgroup", editing,
          T->HasOutgroup() && !T->isRooted && !isTimed && !rooting);
    // Uses the state of ActionRootOnBranch decided just above, so the midpoint is never offered
    // where rooting on a branch is refused.
    const bool midpoint = blen && r.Enabled("ActionRootOnBranch") && !rooting;
    // While the action is enabled the check mark is left as it is, since it records the user's
    // choice; once disabled it is cleared.
    r.Set("ActionRootOnMidpoint", editing, midpoint,
          midpoint ? std::optional<bool>() : std::optional<bool>(false));
    r.Tip(refusal.isEmpty() ? QStringLiteral("Root the tree at the midpoint of its longest path")
                            : refusal);
    r.Set("ActionBalancedTree", none, !rooting && editing);
    r.Set("ActionInputOrderTree", none, !rooting && editing);
    r.Set("ActionDisplaySeparately", !rooting, !rooting && editing);
    r.Set("ActionAutoSize", none, traditional, IsFitted(M));
    // Topology only can be switched on when there are lengths to leave out: drawn branch lengths,
    // a function that supplies them, or a distance matrix behind a tree forced to be linearized.
    r.Set("ActionTopology", !rooting,
          (blen || bool(T->BLenFunc) || (T->ForceLinearized && T->HasDistanceMatrix())) &&
              !radiation && !isBoot && !condensed && !rooting && !consensusTab,
          T->ShowTopologyOnly());
    r.Set("ActionRadial", !rooting,
          blen && !T->isLinearized && !rooting && editing && !condensed && !T->ShowTopologyOnly(),
          radiation);
    r.Set("ActionCircular", !rooting, !rooting && editing, circle);
    r.Set("ActionScaleBarDisplay", none, blen, T->ShowScale);
    r.Set("DisplayTaxaNamesAction", none, !rooting, T->ShowOTUName());
    const bool branchInfo = stats && traditional && !isTimed;
    // The check mark is tied to the enabled state, so a display that cannot be drawn is not shown
    // as switched on, even if ShowStats is still set. The branch length rule below does the same.
    r.Set("ActionBranchInfoDisplay", none, branchInfo, branchInfo && T->ShowStats);
    const bool branchLength =
        blen && !rooting && !M.CalibrationPending && traditional && !consensusTab;
    r.Set("ActionBranchLengthDisplay", none, branchLength, branchLength && T->ShowBLen());
    r.Set("ActionNodeIdsDisplay", none, !radiation && !circle, T->ShowNodeIds);
    r.Set("ActionCondensed", !rooting, stats && !radiation, condensed);
    r.Set("ActionRecalibrateDatree", none, datreeTab);
    r.Set("ActionLinearized", none, blen && !radiation && !condensed && !T->ForceLinearized,
          T->isLinearized);
    r.Set("ActionDataCoverageDisplay", none,
          !radiation && !circle && !isBoot && info && !M.ReltimeComputer().NoDataCoverage &&
              AFacts.HasSequenceData,
          T->ShowDataCoverage);
    // Two ways lead to enabled, both on a timed tree. With TimesComputed set, a TimeFactor and
    // LatestTime of 0 make timeValues false, yet the second way still enables the action.
    r.Set("ActionDisplayDivergenceTimes", times,
          (timeValues && isTimed) || (M.TimesComputed && isTimed), T->ShowDivergenceTimes);
    // Visibility depends on there being results to draw error bars from, enabling on the present
    // drawing: bars need rectangular branches drawn to length.
    r.Set("ActionDisplayErrorBars", times && !M.ReltimeComputer().IsEmpty(),
          timeValues && !T->ShowTopologyOnly() && T->BranchStyle() == bsRectangular,
          T->ShowHeightErrBar);
    r.Set("ActionReltime", none, M.CanComputeTimes(), T->isLinearized);
    // Offered on every likelihood result: the run dates it, or says why it
    // cannot (no outgroup).
    r.Set("ActionMLLinearized", M.MLAnalyzer() != nullptr, M.MLAnalyzer() && !M.CalibrationMode);
    // A pending calibration enables this by itself, whatever the tree style or tab.
    r.Set("ActionAddCalibration", none,
          (M.CalibrationMode && !radiation && !condensed && info && !bootTab) ||
              M.CalibrationPending);
    const bool timescaleVisible = relTimeOp || M.TimesComputed || M.ClockSession;
    // Visible on every tab once the analysis has times, but enabled only on the Datree tab and
    // with a positive TimeFactor to scale by.
    r.Set("ToggleTimescaleAction", timescaleVisible,
          blen && !radiation && !condensed && timescaleVisible && datreeTab && !bootTab &&
              T->TimeFactor > 0,
          T->ShowTimeScale);
    r.Set("ActionConsensus", !rooting, T->isConsensus() && !radiation && T->NoOfTrees() > 0,
          T->TreeIndex() == 0);
    // These second entries add only the check marks; the three actions were enabled further up. At
    // most one is checked, and none in the radiation or circle style.
    r.Set("ActionRectangular", none, none, traditional && T->BranchStyle() == bsRectangular);
    r.Set("ActionSlanted", none, none, traditional && T->BranchStyle() == bsStraight);
    r.Set("ActionCurved", none, none, traditional && T->BranchStyle() == bsCurved);
    r.Set("ActionBranchInfoFont", none, blen || stats);
    r.Set("ActionScaleBarFont", none, blen);

    const bool anc = M.HasAncestralStates();
    if (anc) {
        const bool showNone = AFacts.AncStateModeAction == QLatin1String("ActionAncStateShowNone");
        r.Set("ActionAncStateExportPredictLivingSequence", AFacts.IsDeveloper && !showNone, none);
        r.Set("ActionAncStateFont", none, true);
        // Each display is offered only if the view model has a procedure for it.
        r.Set("ActionAncStateShowAll", none, bool(M.AncStateAllProc));
        r.Set("ActionAncStateShowMost", none, bool(M.AncStateMostProbProc));
        r.Set("ActionAncStateHideAmbiguous", none, bool(M.AncStateUnambiguousProc));
        r.Set("ActionAncStateExtended", none, bool(M.AncStateAllExtProc));
        r.Set("ActionAncStateShowNone", none, true);
        r.Set("ActionAncStateExportAllSites", none,
              T->ShowCharState() && (op == dtdoMPTree || op == dtdoMPInferAncSeq ||
                                     op == dtdoMPComputeUserTreeBLens));
        // Which display is checked follows the procedure the box draws with.
        const QString &proc = AFacts.ShownAncStateProc;
        // A procedure may still be named while character states are switched off, so both are
        // needed before a display counts as shown.
        const bool shown = !proc.isEmpty() && T->ShowCharState();
        if (r.Enabled("ActionAncStateShowAll"))
            r.Set("ActionAncStateShowAll", none, none, shown && proc == QLatin1String("all"));
        if (r.Enabled("ActionAncStateShowMost"))
            r.Set("ActionAncStateShowMost", none, none, shown && proc == QLatin1String("most"));
        if (r.Enabled("ActionAncStateHideAmbiguous"))
            r.Set("ActionAncStateHideAmbiguous", none, none,
                  shown && proc == QLatin1String("unambiguous"));
        if (r.Enabled("ActionAncStateExtended")) {
            // The extended display is a variant of showing all, so both are checked. With proc
            // "allext" the rule above has just unchecked ActionAncStateShowAll, because "allext"
            // is not "all"; the entry here comes later and sets it again.
            if (shown && proc == QLatin1String("allext")) {
                r.Set("ActionAncStateShowAll", none, none, true);
                r.Set("ActionAncStateExtended", none, none, true);
            } else {
                r.Set("ActionAncStateExtended", none, none, false);
            }
        }
        r.Set("ActionAncStateShowNone", none, none, !shown);
        // The first checked name becomes the mode, so the order counts: in the extended display
        // both ActionAncStateExtended and ActionAncStateShowAll are checked, and Extended must
        // win. If nothing is checked, the mode stays as the caller left it.
        for (const char *n :
             {"ActionAncStateExtended", "ActionAncStateShowAll", "ActionAncStateShowMost",
              "ActionAncStateHideAmbiguous", "ActionAncStateShowNone"})
            if (r.Checked(n)) {
                AFacts.AncStateModeAction = QLatin1String(n);
                break;
            }
        // Evaluated after the loop, so that the exports below follow the mode just stored. Two of
        // them also need a likelihood analyzer.
        const bool modeShown = AFacts.AncStateModeAction != QLatin1String("ActionAncStateShowNone");
        r.Set("ActionActStateExportMostProbableSequence", none, modeShown && M.MLAnalyzer());
        r.Set("ActionAncStateExportTextExport", none, modeShown && M.MLAnalyzer());
        r.Set("ActionActStateExportCurrentSite", none, modeShown);
        r.Set("ActionActStateExportChangesList", none, modeShown);
    } else {
        // Without ancestral states the exports are switched off, but the display actions get no
        // entry and keep their last state.
        r.Set("ActionAncStateExportPredictLivingSequence", false, none);
        for (const char *n :
             {"ActionActStateExportMostProbableSequence", "ActionActStateExportCurrentSite",
              "ActionActStateExportChangesList", "ActionAncStateExportTextExport"})
            r.Set(n, none, false);
    }
    // A single entry in AttribList is not enough to offer subtree attributes, whereas one group
    // attribute is enough for the item below.
    r.Set("UseSubtreeAttribItem", none, T->AttribList.Count() > 1, T->UseSubtreeAttrib);
    r.Set("UseGroupAttribItem", none, T->GroupAttrib.Count() >= 1, T->UseGroupAttrib);
    r.Set("ActionExportGpNames", none, editing && !rooting);
    r.Set("ActionImportGpNames", none, editing && !rooting);
    r.Set("miCaptionExpert", none, info && !rooting && editing);
    // Follows two actions decided further up, so it has to come after both.
    r.Set("FormatCuttoffItem", none, r.Enabled("ActionCondensed") || r.Enabled("ActionConsensus"));
    // States is a member of r rather than a local variable, so it would be copied on return
    // without the explicit move.
    return std::move(r.States);
}

// Returns at the first case that settles the text: no tree, rooting mode, a linearized tree, then
// a bootstrap tab without a likelihood analyzer. Otherwise the line is built up from the parts
// that apply, and it may end up empty.
QString TreeStatusText(const TTreeViewModel &M, const QString &ASelectedTab)
{
    TTreeBox *T = M.Tree();
    if (!T)
        return QString();
    if (M.RootingMode)
        return QStringLiteral("Displaying Tree to Root");
    auto num = [](double v, int d) { return FloatToStrFixed(v, 18, d); };
    // Puts the separator only between parts, so a line whose first part is missing does not start
    // with "; ".
    auto append = [](QString &s, const QString &part) {
        if (!s.isEmpty())
            s += QStringLiteral("; ");
        s += part;
    };
    const int t = T->TreeIndex();
    if (T->isLinearized) {
        QString s = QStringLiteral("Datree");
        // The times are called exact when the timed tree has calibrations and relative when it has
        // none.
        if (T->ShowDivergenceTimes)
            s += M.TimedTree().HasCalibrations() ? QStringLiteral(" (Exact Times) ")
                                                 : QStringLiteral(" (Relative Times) ");
        if (M.TimesComputed) {
            if (T->isValue())
                s += QStringLiteral("; ") + T->ValueName + QStringLiteral(" = ") +
                     num(T->GetValue(t), T->ValueDecimals);
            if (T->isValue2())
                s += QStringLiteral("; ") + T->Value2Name + QStringLiteral(" = ") +
                     num(T->GetValue2(t), T->Value2Decimals);
        } else if (M.MLAnalyzer()) {
            s += QStringLiteral("; ") + T->ValueName + QStringLiteral(" = ") +
                 num(T->GetValue2(t), T->ValueDecimals);
        }
        return s;
    }
    const bool bootTab = ASelectedTab == QLatin1String("Bootstrap tree") ||
                         ASelectedTab == QLatin1String("Bootstrap consensus tree");
    // With a likelihood analyzer the bootstrap tabs go on to the text below; without one their
    // status stays empty.
    if (bootTab && !M.MLAnalyzer())
        return QString();
    QString s;
    if (const TMLTreeAnalyzer *ml = M.MLAnalyzer()) {
        (void)ml;
        if (M.HasTimedTree)
            s = QStringLiteral("Original Tree (LogL = ") + num(T->GetValue(t), T->ValueDecimals) +
                QStringLiteral(")");
        else if (t > 0)
            // The consensus tree (index 0) has no likelihood of its own.
            s = T->ValueName + QStringLiteral(" = ") + num(T->GetValue(t), T->ValueDecimals);
    } else {
        // Either value can be present without the other, so the second goes through append, which
        // adds the separator only if the first was written.
        if (T->isValue())
            s = T->ValueName + QStringLiteral(" = ") + num(T->GetValue(t), T->ValueDecimals);
        if (T->isValue2())
            append(s,
                   T->Value2Name + QStringLiteral(" = ") + num(T->GetValue2(t), T->Value2Decimals));
    }
    if (T->isFreq()) {
        QString f = QStringLiteral("Freq = ") + num(T->GetFrequency(t), T->FreqDecimals);
        // Zero decimals mean the frequency is a count, so the total is added: 3 of 10 reads "Freq
        // = 3/ 10". With decimals the number stands alone, as in "Freq = 0.30".
        if (T->FreqDecimals == 0)
            f += QStringLiteral("/ ") + num(T->TotalFrequency(), 0);
        append(s, f);
    }
    // The sum of branch lengths is left out for parsimony and likelihood results.
    if (T->GetIsBranchLength() && !M.ParsimInfo() && !M.MLAnalyzer())
        append(s, QStringLiteral("SBL = ") + num(T->GetSumOfBranchLengths(t), 8));
    return s;
}

// The first match wins, so the narrower tests must stay ahead of the broader ones. A pack with
// both ttUserTree and ttClock gives ml_tree.htm; if the general clock test came first it would
// give Molecular_clock.htm. A local clock is decided before the pack is looked at, and without a
// pack only the gene duplication test remains before the default.
QString CaptionTemplateFor(const TAnalysisInfo &AInfo)
{
    const TTreePack *pack = AInfo.MyTreePack.get();
    if (AInfo.ClockType == ctLocal)
        return QStringLiteral("RelTime.htm");
    if (pack && pack->IsAncesteral())
        return QStringLiteral("Infer_ancesteral_sequences.htm");
    if (pack && pack->DoesContain(ttUserTree) && pack->DoesContain(ttClock))
        return QStringLiteral("ml_tree.htm");
    if (pack && (pack->DoesContain(ttClock) || pack->DoesContain(ttClockTest)))
        return QStringLiteral("Molecular_clock.htm");
    if (pack && pack->NameAcronym() == QLatin1String("ML"))
        return QStringLiteral("ml_tree.htm");
    if (pack && pack->NameAcronym() == QLatin1String("MP"))
        return QStringLiteral("mp_tree.htm");
    if (AInfo.InitialUsrOperation == dtdoGeneDupInference)
        return QStringLiteral("Gene_duplication.htm");
    return QStringLiteral("Default_tree.htm");
}
