#pragma once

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
struct TAncStateAt {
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
void BuildMostProbableSeqs(TExcelWrite &AWrite, int ASites, const QStringList &ANames, const TAncStateLookup &AState,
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
QStringList CurrentSiteText(int ASite, int ANoOfOTUs, const QStringList &ANames, const QStringList &ANodeNamesGiven,
                            const QStringList &AStateLabels,
                            const std::function<std::vector<double>(int ANode)> &AProbs,
                            const std::function<QString(int ANode)> &AStates);
