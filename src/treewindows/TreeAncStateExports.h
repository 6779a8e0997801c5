#pragma once

#include "treewindows/TreeInfoPanes.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <utility>
#include <vector>

class TExcelWrite;
class TMLTreeAnalyzer;
class TTreeBox;

// The ancestral-state exports of the tree explorer, apart from any window.

// The state shown for a node (0-based) at a site (1-based), with the
// probability of the state listed first; probability -1 when none is known.
struct TAncStateAt
{
    QString State;
    double Prob = -1.0;
};
// The states the analyzer lists for a node (0-based) at a site (1-based) as
// (state, probability), most probable first; false when it cannot list them.
bool ListAncStates(const TMLTreeAnalyzer &AAnalyzer, int ANode, int ASite,
                   std::vector<std::pair<QString, double>> &AStates);
using TAncStateLookup = std::function<TAncStateAt(int ANode, int ASite)>;
// The most probable state of the analyzer's list.
TAncStateAt MostProbableMLState(const TMLTreeAnalyzer &AAnalyzer, int ANode, int ASite);

// The names of nodes 1..2n-2 as the exports write them: the taxon name, or
// the internal-node label of an unnamed node.
QStringList AncStateNodeNames(const TTreeBox &ATree);

// Sites are written in blocks of this many columns.
inline constexpr int MostProbableSeqsBlock = 81;
// More cells than this leave the XLS formats out of the output choices.
bool MostProbableSeqsTooLargeForXls(qint64 ASites, qint64 ANodes);

// The "Most Probable Seqs" sheet: the legends, then per block of 81 sites a
// header row of site numbers and one row per node (all but the root), each
// state red below probability 0.5 and yellow below 0.9, "-" unfilled where
// the probability is 0. AProgress gets the percentage of rows written.
void BuildMostProbableSeqs(TExcelWrite &AWrite, int ASites, const QStringList &ANames,
                           const TAncStateLookup &AState,
                           const std::function<void(int)> &AProgress = {});
// The sheet as text: each row's first field with ":" padded to the longest
// name plus 3, then its states run together; rows without states are empty.
QStringList MostProbableSeqsText(const TExcelWrite &AWrite, const QStringList &ANames);

// The current-site export as text, for the interior nodes n+1..2n-2 (never
// the root, never the taxa). ANames holds the names of nodes 1..2n-2 as
// AncStateNodeNames gives them; a node named by the user is listed without
// states. With state labels (likelihood), AProbs gives per node the
// probability of each label: below 0.01 nothing, below 0.5 "(p)", below 0.9
// "[p]"; otherwise AStates gives the node's state text (parsimony).
QStringList CurrentSiteText(int ASite, int ANoOfOTUs, const QStringList &ANames,
                            const QStringList &ANodeNamesGiven, const QStringList &AStateLabels,
                            const std::function<std::vector<double>(int ANode)> &AProbs,
                            const std::function<QString(int ANode)> &AStates);

// The state of a node (0-based) at a site (1-based) under a display mode:
// all states of probability 0.05 or more run together, the most probable
// state, or that state only when its probability is 0.95 or more; nothing
// (probability -1) otherwise and with no display.
TAncStateAt MLAncStateInMode(const TMLTreeAnalyzer &AAnalyzer, int ANode, int ASite,
                             TAncStateMode AMode);

// ---- Changes along branches ------------------------------------------------------------

// A branch of the changes list: from the ancestor to the node, with the
// node's name (its number when unnamed). Nodes numbered as the tree control does.
struct TChangeBranch
{
    int Node = 0, Ancestor = 0;
    QString Name;
};
// The branches whose ancestor is not the root, nodes 1..2n-2 in order.
std::vector<TChangeBranch> ChangeBranches(const TTreeBox &ATree);
// The "Changes List" sheet: the two legends, the branch headers, then one
// row per site where some branch changes, the cell reading "parent -> child"
// filled by the parent's probability. AChild and AParent answer for a node
// and a 1-based site; an empty state of probability 0 or less is "-". A
// parsimony caller gives probability 1 for every known state.
void BuildChangesList(TExcelWrite &AWrite, int ASites, const std::vector<TChangeBranch> &ABranches,
                      const TAncStateLookup &AChild, const TAncStateLookup &AParent,
                      const std::function<void(int)> &AProgress = {});
// The sheet as text: every column padded to its widest field plus 3, the arrow as ">".
QStringList ChangesListText(const TExcelWrite &AWrite);

// ---- One node, one taxon, every node -----------------------------------------------------

// The state of highest probability in a list (a later state of equal
// probability wins); an empty state and probability -1 for an empty list.
TAncStateAt HighestOfStates(const std::vector<std::pair<QString, double>> &AStates);
// The "Vertical" and "Horizontal" sheets of one node's most probable
// sequence. AStates lists the node's states at a 1-based site.
void BuildNodeMostProbableSeq(
    TExcelWrite &AWrite, int ANode, int ASites,
    const std::function<std::vector<std::pair<QString, double>>(int ASite)> &AStates,
    const std::function<void(int)> &AProgress = {});

// "T" shows as "T/U" among the four nucleotide labels.
QStringList StateColumnLabels(const QStringList &ALabels);
// The predicted living sequence of a taxon on sheet "Tab1". With state
// labels (likelihood) AProbs gives the probability of each label at a
// 1-based site, written to 4 decimals and blank when that rounds to 0;
// otherwise AState gives the state text (parsimony). Even sites are filled.
void BuildLivingSequence(TExcelWrite &AWrite, const QString &ATaxon, int ASites,
                         const QStringList &AStateLabels,
                         const std::function<std::vector<double>(int ASite)> &AProbs,
                         const std::function<QString(int ASite)> &AState);

// The detailed text of the interior nodes below the root (n+1..2n-2): per
// node ">Node k " and the labels run together, then per site the site
// number and a tab and the probability of each label to 2 decimals, in the
// shortest form. AProbs answers for a node (tree-control number) and a site.
QStringList
DetailedAncStateText(int ANoOfOTUs, int ASites, const QStringList &AStateLabels,
                     const std::function<std::vector<double>(int ANode, int ASite)> &AProbs,
                     const std::function<void(int)> &AProgress = {});
