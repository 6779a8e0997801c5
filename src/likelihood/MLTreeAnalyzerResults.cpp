// What the result windows ask of a finished analysis: site rates and the
// ancestral and predicted states, as records and as text lines.
#include "likelihood/MLTreeAnalyzer.h"

#include "foundation/ErrorMessages.h"
#include "likelihood/MLTree.h"

#include <QCollator>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

void SortByName(TAncStateRecArray &AStates)
{
    // The order follows the user's locale, not the character codes; being stable, the sort leaves
    // records whose names compare equal in the order the tree gave them.
    std::stable_sort(AStates.begin(), AStates.end(),
                     [](const TAncStateRec &a, const TAncStateRec &b) {
                         return QString::localeAwareCompare(a.Name, b.Name) < 0;
                     });
}

// Larger first; a NaN goes last so that the order stays a strict one.
void SortByProb(TAncStateRecArray &AStates)
{
    const auto key = [](double p) {
        return std::isnan(p) ? -std::numeric_limits<double>::infinity() : p;
    };
    // States of equal probability keep the tree's own order, so ties come out the same way on
    // every call.
    std::stable_sort(
        AStates.begin(), AStates.end(),
        [&](const TAncStateRec &a, const TAncStateRec &b) { return key(a.Prob) > key(b.Prob); });
}

using TStateGetter = bool (TMLTree::*)(int, int, TAncStateRecArray &) const;

// The states of AGet as lines, most probable first; AGet's answer.
bool StateLines(const TMLTree &ATree, TStateGetter AGet, int ANoOfStates, int ANode, int ASite,
                int ADecimals, QStringList &ALines)
{
    ALines.clear();
    // The root leaves the records as made: empty names, zero probabilities.
    TAncStateRecArray states(static_cast<size_t>(ANoOfStates));
    // The array must already hold one record per state here. The answer is only passed on: on
    // false the lines are still built from whatever the records hold.
    const bool answer = (ATree.*AGet)(ANode, ASite, states);
    SortByProb(states);
    // With six decimals, a state named A at 0.25 becomes "A=0.250000"; a record left as made
    // becomes "=0.000000".
    for (const TAncStateRec &state : states)
        ALines << state.Name + QLatin1Char('=') + QString::number(state.Prob, 'f', ADecimals);
    return answer;
}

} // namespace

// Every reader below gets its tree here. Although the method is const, the first read after an
// optimisation can fill the tree's upper blocks in place, so it may cost far more than the reads
// that follow.
const TMLTree &TMLTreeAnalyzer::ResultTree() const
{
    if (!MLTree)
        throw EVexaError(
            QStringLiteral("The ML analysis has no likelihood tree to read results from."));
    // Posteriors read the upper blocks, which optimisations leave behind.
    if (!MLTree->HasUpperBlocks())
        MLTree->ComputeUpperLikelihoods();
    return *MLTree;
}

int TMLTreeAnalyzer::NoOfResultStates() const
{
    // Without a model the count falls back to that of nucleotides.
    return Model && Model->SeqDataType == SeqDataTypeAminoAcid ? NoOfAminoAcidStates
                                                               : NoOfNucleotideStates;
}

bool TMLTreeAnalyzer::GetRateProbsAtSite(int ASite, std::vector<double> &AProbs) const
{
    return ResultTree().GetRateProbsAtSite(ASite, AProbs);
}

bool TMLTreeAnalyzer::GetAncStateProbs(int ANode, int ASite, TAncStateRecArray &AStates) const
{
    return ResultTree().GetAncStateProbs(ANode, ASite, AStates);
}

void TMLTreeAnalyzer::GetSortedAncStateProbs(int ANode, int ASite, TAncStateRecArray &AStates) const
{
    // The caller's array goes to the tree as it comes, whereas GetSortedPredictedStateProbs sizes
    // its own first. The tree's answer is dropped.
    ResultTree().GetAncStateProbs(ANode, ASite, AStates);
    SortByName(AStates);
}

bool TMLTreeAnalyzer::GetAncStateProbStrings(int ANode, int ASite, QStringList &ALines) const
{
    return StateLines(ResultTree(), &TMLTree::GetAncStateProbs, NoOfResultStates(), ANode, ASite, 6,
                      ALines);
}

bool TMLTreeAnalyzer::GetPredictedStateProbStrings(int ANode, int ASite, QStringList &ALines) const
{
    return StateLines(ResultTree(), &TMLTree::GetPredictedStateProbs, NoOfResultStates(), ANode,
                      ASite, 10, ALines);
}

void TMLTreeAnalyzer::GetPredictedStateProbStringsByName(int ANode, int ASite,
                                                         QStringList &ALines) const
{
    // The lines arrive most probable first and are then reordered as whole strings; since each
    // begins with the state's name, this sorts them by name, ignoring case.
    GetPredictedStateProbStrings(ANode, ASite, ALines);
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(ALines.begin(), ALines.end(), [&](const QString &a, const QString &b) {
        return collator.compare(a, b) < 0;
    });
}

void TMLTreeAnalyzer::GetSortedPredictedStateProbs(TAncStateRecArray &AStates, int ANode,
                                                   int ASite) const
{
    // Fresh records replace whatever a reused array held, so no state of an earlier site or node
    // can linger where the tree writes nothing.
    AStates.assign(size_t(NoOfResultStates()), TAncStateRec());
    ResultTree().GetPredictedStateProbs(ANode, ASite, AStates);
    SortByName(AStates);
}

void TMLTreeAnalyzer::GetPredictedStateProbsAllSites(TAncStateRecArrayArray &AResult,
                                                     int ANode) const
{
    const int sites = GetNoOfSites();
    // The clamp matters because a negative count cast to size_t would ask for a huge array; with
    // no sites the result is empty and the loop never runs.
    AResult.assign(size_t(std::max(0, sites)), TAncStateRecArray());
    // Sites count from 1 but the result from 0: with three sites, sites 1 to 3 fill entries 0 to
    // 2.
    for (int s = 1; s <= sites; ++s)
        GetSortedPredictedStateProbs(AResult[size_t(s - 1)], ANode, s);
}
