#pragma once

#include <QString>
#include <QStringList>

class TTreeBox;
class TTreeCustomControl;
class TTreeViewModel;

// The explorer's mouse tools and rooting commands, apart from any window.
// The tools act on the focused node or branch of the shown tree; the window
// redraws and refreshes its panes afterwards.

enum class TTreeTool
{
    Point,
    Flip,
    Swap,
    Compress,
    RootOnBranch,
    DisplaySeparately
};

// The screen cursor number a tool sets on the tree (0 for the pointer).
int ToolCursorNumber(TTreeTool ATool);

// The tool state of one explorer window.
struct TTreeToolState
{
    TTreeTool CurTool = TTreeTool::Point;
    // The cursor number now set on the tree.
    int Cursor = 0;
    // Set by the gene-duplication wizard: rerooting in rooting mode leaves
    // the outgroup unmarked.
    bool KeepOutgroupUnmarked = false;
    // The focused node at the last rerooting in rooting mode.
    int ChosenRootNode = 0;
};

// What choosing a tool from a menu or a tool bar does.
enum class TToolStep
{
    BackToPointer,
    Armed
};
// A chosen tool becomes the current tool (or, chosen again, gives way to the
// pointer); it acts on what the next click on the tree lands on, never on
// what happened to be focused before (a found taxon, an earlier click).
// AState's tool and cursor follow.
TToolStep ChooseTool(TTreeToolState &AState, TTreeTool ATool);
// After a tool was performed: the pointer cursor again when the pointer is
// the current tool; any other current tool stays for the next click.
void AfterToolPerformed(TTreeToolState &AState);
// Whether the tool's target is focused on ATree (a node for Flip, Swap and
// Compress, a node or a branch for the others).
bool ToolTargetFocused(const TTreeBox &ATree, TTreeTool ATool);

// Flip and Swap on the focused node (a focused branch stands for the node
// below it); the taxon order actions are unchecked. In rooting mode, a flip
// at the root marks the root's second cluster as the outgroup.
void FlipFocusedCluster(TTreeViewModel &M, const TTreeToolState &AState);
void SwapFocusedCluster(TTreeViewModel &M);
// Compresses or expands the cluster of the focused node (never the root).
// True when the cluster has no caption, so the window offers to name it.
bool CompressFocusedCluster(TTreeViewModel &M);

// Raises EVexaError, in the user's words, when node or branch ANodeIndex
// cannot carry the root of ATree: no such branch, or the root itself.
void CheckRootingChoice(const TTreeBox &ATree, int ANodeIndex);
// Moves the root of the shown tree onto the focused branch (or the branch
// above the focused node); re-sorts; unchecks midpoint rooting. In rooting
// mode the root's second cluster is marked as the outgroup.
void RootOnFocusedBranch(TTreeViewModel &M, TTreeToolState &AState);
// Focuses node ANodeIndex (checked first) and roots on its branch, for a
// root that was fixed as well: the tree list is marked rooted afterwards.
void RootOnNode(TTreeViewModel &M, TTreeToolState &AState, int ANodeIndex);
// Roots on the outgroup taxa; false, changing nothing, when none is marked.
bool RootByOutgroup(TTreeViewModel &M);
// Midpoint rooting as a switch: on roots the shown tree at the midpoint of
// its longest path; off keeps the root where it is. Returns the new state.
bool ToggleRootOnMidpoint(TTreeViewModel &M);
// Marks the cluster under node ANodeIndex (the root's second cluster for
// 0 or less) in AColor as the outgroup's colour.
void MarkOutgroup(TTreeViewModel &M, int AColor, int ANodeIndex);
// The taxa of the shown tree flagged as outgroup, in taxon order, added to ANames.
void GetOutgroupNames(const TTreeViewModel &M, QStringList &ANames);
// The outgroup cluster (under the root's first or second child) in silver,
// or back to no colour.
void MarkOutgroupSilver(TTreeViewModel &M);
void UnmarkOutgroup(TTreeViewModel &M);
// Compresses the outgroup cluster, in silver lines and fonts when AGrey.
void CompressOutgroup(TTreeViewModel &M, bool AGrey);

// What the go-to-node query makes of the text typed: a node to go to, a
// message to show, or the query again (text that is no whole number).
// Empty text asks for nothing.
struct TGoToNodeAnswer
{
    int Node = 0;
    QString Message;
    bool AskAgain = false;
};
TGoToNodeAnswer ReadGoToNodeText(const QString &AText, int ANodeCount);
QString GoToNodePrompt(int ANodeCount);

// Where a taxon found inside a compressed cluster of ATree is, for the
// status bar: the cluster's caption and node number, and how to open it.
QString FoundInClusterText(const TTreeCustomControl &ATree, int ATaxon);

// The refusal of a new calibration on the focused node of ATree (type 0:
// internal-node constraints, 1: sample times), or an empty text.
QString AddCalibrationRefusal(const TTreeBox &ATree, int ACalibrationType);

// What the rooting window does with the answer to "is the tree rooted":
// its modal result (1 OK, 2 Cancel), or 0 when it stays open.
enum class TRootingAnswer
{
    Yes,
    No,
    Cancel
};
int RootingFinishedResult(TRootingAnswer AAnswer);
extern const char *const RootingConfirmText;
extern const char *const RootingHintText;
