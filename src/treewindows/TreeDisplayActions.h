#pragma once

#include "foundation/VexaConsts.h"
#include "treecontrol/NodeAttrib.h"

#include <QString>
#include <functional>
#include <optional>

class QFont;
class TTreeBox;
class TTreeViewModel;

// The rules of the tree explorer's display actions, apart from any window:
// which boxes follow the shown one, which switches exclude each other, and
// how a new font or line width reaches the subtree and group attributes that
// still carry the old one. Each function changes the model only; the window
// redraws and updates its actions afterwards.

// The three boxes in the order the actions visit them: OriTree, then
// BootTree and TimedTree when they hold trees.
void ForEachShownBox(TTreeViewModel &M, const std::function<void(TTreeBox &)> &AVisit);

// ---- Styles ------------------------------------------------------------------------------
// Sets the shown tree's style (and branch style for the traditional styles);
// the other of OriTree and BootTree follows when there is a bootstrap tree.
// Each box keeps the size it had in the style it leaves and takes back the
// size it had in the style it returns to.
// False, changing nothing, for Radiation on a tree without branch lengths.
bool ApplyTreeStyleAction(TTreeViewModel &M, TTreeStyle AStyle,
                          std::optional<TBranchStyle> ABranchStyle);

// ---- Sizes --------------------------------------------------------------------------------
// How big a tree is drawn: its rows, its width (or branch-length scale) and
// its radius in the circle style.
struct TTreeSizing
{
    int PixelsPerOTU = 0;
    int TreeWidth = 0;
    double BLenScale = 0.0;
    int Radius = 0;
};
TTreeSizing SizingOf(const TTreeBox &ATree);
void ApplySizing(TTreeBox &ATree, const TTreeSizing &ASizing);
// Fit to the window as a switch: before the window fits the shown tree its
// size in the present style is remembered; switched off, that size comes
// back (false when the tree was not fitted). A size the user sets himself
// ends the fit.
bool IsFitted(const TTreeViewModel &M);
void RememberSizeBeforeFit(TTreeViewModel &M);
bool RestoreSizeBeforeFit(TTreeViewModel &M);
void ForgetFit(TTreeViewModel &M);

// ---- Show/hide switches --------------------------------------------------------------------
// Each flips one switch of the shown tree and returns its new state.
bool ToggleBranchLengthDisplay(TTreeViewModel &M);
bool ToggleBranchInfoDisplay(TTreeViewModel &M);
bool ToggleDataCoverageDisplay(TTreeViewModel &M);
bool ToggleNodeIdsDisplay(TTreeViewModel &M);
bool ToggleGeneDupMarkers(TTreeViewModel &M);
bool ToggleSpeciationMarkers(TTreeViewModel &M);
bool ToggleSpeciesNames(TTreeViewModel &M);
bool ToggleTaxaNames(TTreeViewModel &M);
bool ToggleTaxonMarkers(TTreeViewModel &M);
// Only for the dated tree; false, changing nothing, for another box.
bool ToggleDivergenceTimes(TTreeViewModel &M);
bool ToggleErrorBars(TTreeViewModel &M);
void SetHideOverlappingTaxa(TTreeViewModel &M, bool AValue);
// Topology only on or off, then the chosen taxon order again.
bool ToggleTopologyOnly(TTreeViewModel &M);
// The chosen taxon order after a topology change: balanced, input order or none.
void ResortTree(TTreeViewModel &M);

// ---- Ancestral states ------------------------------------------------------------------------
// Installs the state procedure of a display mode ("all", "most",
// "unambiguous"; "" switches the states off) on OriTree and the boxes that
// follow it: BootTree for a parsimony result, TimedTree when it holds a tree.
// AExtended picks the extended letters for "all". False, changing nothing,
// when the result has no procedure for the mode.
bool ApplyAncStateMode(TTreeViewModel &M, const QString &AMode, bool AExtended);

// ---- Fonts -----------------------------------------------------------------------------------
enum class TTreeFontKind
{
    Taxon,
    BranchInfo,
    BranchLength,
    Times,
    ScaleBar,
    AncState
};
// The font of that kind the shown tree draws with.
TTreeFont ShownTreeFont(const TTreeViewModel &M, TTreeFontKind AKind);
// OriTree takes the font and the boxes that follow it for that kind take it too.
void ApplyFontAction(TTreeViewModel &M, TTreeFontKind AKind, const TTreeFont &AFont);
// Fonts compared as the attributes keep them: name, size, colour and style.
bool SameTreeFont(const TTreeFont &A, const TTreeFont &B);
// ATree's taxon font becomes AFont, and so does the font of every subtree and
// group attribute that still draws with the old taxon font.
void ReplaceTaxonFont(TTreeBox &ATree, const TTreeFont &AFont);
// The same for the branch line width.
void ReplaceBranchLineWidth(TTreeBox &ATree, int AWidth);

// A tree font as a font of its size in points, for font choosers and CSS;
// and the tree font AChosen gives to ABase (name, size, style; the colour stays).
QFont TreeFontAsPointFont(const TTreeFont &AFont);
TTreeFont TreeFontFromPointFont(const QFont &AChosen, const TTreeFont &ABase);

// ---- Texts the caption templates read -------------------------------------------------------
QString BLenCaptionText(const TTreeBox *ATree);
QString StatPosCaptionText(const TTreeBox *ATree);
// AMode: "all", "most", "unambiguous" or "" (none).
QString AncStateCaptionText(const TTreeBox *ATree, const QString &AMode, bool AExtended);
