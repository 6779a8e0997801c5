/*
 * Computes maximum-parsimony statistics of one fixed binary tree, site by site: tree length,
 * ancestral state sets, consistency and retention indices, and average branch lengths. States are
 * bits of a mask, so a Fitch step is an AND or an OR. SetupSite loads a site's codes into FCodes,
 * FitchDownPass fills FFirstSet and counts the changes, and FitchUpPass derives FFinalSet, from
 * which the average branch lengths enumerate concrete assignments. These arrays are overwritten by
 * the next site, so results must be read before it is set up. SetTreeData sizes them and has to
 * come before a computation; SiteTreeLength and ComputeSiteSteps leave CheckReady to their
 * callers.
 */
#include "treesearch/ComputeParsimInfo.h"

#include "datamodel/TreeData.h"
#include "foundation/ErrorMessages.h"
#include "foundation/PleaseWait.h"
#include "foundation/UserQuestions.h"
#include "foundation/VexaFormat.h"
#include "treesearch/ParsimonyEvoPaths.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>

namespace {

const QString ParsimonyCaption = QStringLiteral("Parsimony Analysis");
const QString PathsCaption = QStringLiteral("Maximum Parsimony Analysis");
const QString CurrentSiteRow = QStringLiteral("Current Site ");
const QString MaxPathsRow = QStringLiteral("Max Paths to Explore(per site)");
const QString ExploredRow = QStringLiteral("Paths Explored(current site)");
const QString EquivocalRow = QStringLiteral("Equivocal Paths Found(current site)");

// Shared states if there are any, otherwise all of both: 0011 and 0110 give 0010, while 0001 and
// 0100 give 0101.
std::uint32_t FitchSet(std::uint32_t A, std::uint32_t B)
{
    return (A & B) != 0 ? (A & B) : (A | B);
}

QString PathCount(double AValue)
{
    return FormatExponent(AValue, 3);
}

QString OnlyFirstSitesText(int ASites)
{
    return QStringLiteral("Only estimates from the first ") + QString::number(ASites) +
           QStringLiteral(" sites will be used");
}

// A percentage for a please-wait window: i div (sites div 100) at every
// multiple of that step.
void ShowSitePercent(TPleaseWait &AWait, int ASite, int ASites)
{
    // Fewer than 100 sites give a step of 0, which must not reach the modulo, so no percentage is
    // shown. With 1000 sites the step is 10, and site 250 shows 25.
    const int step = ASites / 100;
    if (step > 0 && ASite % step == 0)
        AWait.SetPercentDone(ASite / step);
}

} // namespace

TComputeParsimInfo::TComputeParsimInfo() = default;
TComputeParsimInfo::~TComputeParsimInfo() = default;

void TComputeParsimInfo::SetIsNuc(bool AValue)
{
    FIsNuc = AValue;
    // The flag also decides how CodeAt reads a row: one byte per site for nucleotides, four
    // otherwise.
    FNoOfStates = AValue ? 4 : 20;
}

void TComputeParsimInfo::SetSeqs(const std::vector<QByteArray> *ASeqs)
{
    // Only the pointer is kept, so the sequences must stay alive and unchanged while results are
    // computed.
    FSeqs = ASeqs;
}

void TComputeParsimInfo::SetTreeData(const TTreeData &ATree)
{
    const int n = ATree.NoOfOTUs();
    if (n < 2)
        RaiseErrorMessage(ErrorCodeTooFewTaxa,
                          QStringLiteral("A parsimony tree needs at least two taxa."), true);
    // Taxa take the numbers 0 to n - 1, and interior node k of the tree becomes n + k. With 4 taxa
    // the interior nodes are 4 to 6 and the root is 6, the highest number.
    const int count = 2 * n - 1;
    FNoOfOTUs = n;
    FRoot = count - 1;
    FDes1.assign(size_t(count), -1);
    FDes2.assign(size_t(count), -1);
    FAnc.assign(size_t(count), -1);
    for (int k = 0; k < n - 1; ++k) {
        const TNodeInfo &p = ATree.NodeArray(k);
        FDes1[size_t(n + k)] = p.des1;
        FDes2[size_t(n + k)] = p.des2;
        for (int c : {p.des1, p.des2}) {
            // Refuses a child out of range, the root as a child, and a node that already has a
            // parent, before the index is used below.
            if (c < 0 || c >= count || c == FRoot || FAnc[size_t(c)] >= 0)
                RaiseErrorMessage(ErrorCodeUnexpected,
                                  QStringLiteral("The tree is not a binary tree of its taxa."),
                                  true);
            FAnc[size_t(c)] = n + k;
        }
    }
    FPreorder.clear();
    FPreorder.push_back(FRoot);
    // The list serves as its own queue, so each parent lands before its children; the up pass and
    // CountNodeChanges rely on that, and the down pass reads it backwards.
    for (size_t i = 0; i < FPreorder.size() && FPreorder.size() <= size_t(count); ++i) {
        const int v = FPreorder[i];
        if (v >= n) {
            FPreorder.push_back(FDes1[size_t(v)]);
            FPreorder.push_back(FDes2[size_t(v)]);
        }
    }
    // Catches a ring apart from the root, which passes the check of single parents. With 3 taxa,
    // let node 3 have the children 3 and 0, and root 4 the children 1 and 2: the walk finds 4, 1,
    // 2, which is 3 nodes instead of 5.
    if (FPreorder.size() != size_t(count))
        RaiseErrorMessage(ErrorCodeUnexpected,
                          QStringLiteral("The tree is not a binary tree of its taxa."), true);
    FFirstSet.assign(size_t(count), 0);
    FAboveSet.assign(size_t(count), 0);
    FFinalSet.assign(size_t(count), 0);
    FHasBLens = ATree.isBLen();
    FBLens.assign(size_t(count), 0.0);
    // Stops before the last node, since the root has no branch.
    if (FHasBLens)
        for (int v = 0; v < count - 1; ++v)
            FBLens[size_t(v)] = ATree.BLen(v);
    FCodes.assign(size_t(n), 0);
    // -1 marks that no site is loaded, as the old codes do not belong to the new tree.
    FCurrentSite = -1;
}

void TComputeParsimInfo::CheckReady() const
{
    if (FRoot < 0 || FSeqs == nullptr || NoOfSites < 0)
        RaiseErrorMessage(
            ErrorCodeUnexpected,
            QStringLiteral(
                "The parsimony statistics need the sequences, the number of sites and the tree."),
            true);
    if (int(FSeqs->size()) < FNoOfOTUs)
        RaiseErrorMessage(ErrorCodeUnexpected,
                          QStringLiteral("The tree has more taxa than there are sequences."), true);
    // 300 sites need 300 bytes as nucleotides and 1200 otherwise. The cast comes first so that the
    // product is not computed in int.
    const qsizetype need = qsizetype(NoOfSites) * (FIsNuc ? 1 : 4);
    for (int t = 0; t < FNoOfOTUs; ++t)
        if ((*FSeqs)[size_t(t)].size() < need)
            RaiseErrorMessage(
                ErrorCodeUnexpected,
                QStringLiteral("A sequence holds fewer sites than the analysis needs."), true);
}

std::uint32_t TComputeParsimInfo::CodeAt(int ATaxon, int ASite) const
{
    const QByteArray &row = (*FSeqs)[size_t(ATaxon)];
    // The cast to an unsigned byte keeps a code with its high bit set from being sign-extended
    // into extra state bits.
    if (FIsNuc)
        return std::uint8_t(row[ASite]);
    std::int32_t v;
    // Copied byte by byte because the position in a byte array need not be aligned for a 32-bit
    // read.
    std::memcpy(&v, row.constData() + qsizetype(ASite) * 4, 4);
    return std::uint32_t(v);
}

void TComputeParsimInfo::SetupSite(int ASite)
{
    FCurrentSite = ASite;
    std::uint32_t all = 0x7FFFFFFF;
    std::uint32_t any = 0;
    for (int t = 0; t < FNoOfOTUs; ++t) {
        const std::uint32_t c = CodeAt(t, ASite);
        FCodes[size_t(t)] = c;
        all &= c;
        any |= c;
    }
    // One bit in the union means that the taxa show a single state. One taxon with 0011 among
    // 0001s already makes the union two bits, and the site goes through the passes.
    FIsConstant = std::popcount(any) == 1;
    // A site is unusable when its taxa all share more state bits than there are states; it then
    // adds nothing to the statistics.
    FIsUsable = std::popcount(all) <= FNoOfStates;
    // Reset here and not in FitchDownPass, so a second down pass without a new SetupSite would add
    // its changes to the first count.
    FUnionCount = 0;
}

void TComputeParsimInfo::FitchDownPass()
{
    // Backwards through the parents-first order, so both children have their sets before the
    // parent combines them.
    for (auto it = FPreorder.rbegin(); it != FPreorder.rend(); ++it) {
        const int v = *it;
        if (v < FNoOfOTUs) {
            FFirstSet[size_t(v)] = FFinalSet[size_t(v)] = FCodes[size_t(v)];
            continue;
        }
        const std::uint32_t a = FFirstSet[size_t(FDes1[size_t(v)])];
        const std::uint32_t b = FFirstSet[size_t(FDes2[size_t(v)])];
        if ((a & b) != 0) {
            FFirstSet[size_t(v)] = a & b;
        } else {
            FFirstSet[size_t(v)] = a | b;
            // Children without a common state force one change. For ((A,G),(A,G)) both inner nodes
            // form the union {A,G} and the root finds {A,G} in common, so the site needs 2
            // changes.
            ++FUnionCount;
        }
    }
}

void TComputeParsimInfo::FitchUpPass()
{
    // Nothing lies above the root, so its own set starts the pass.
    FAboveSet[size_t(FRoot)] = FFirstSet[size_t(FRoot)];
    for (const int x : FPreorder) {
        if (x < FNoOfOTUs) {
            FFinalSet[size_t(x)] = FCodes[size_t(x)];
            continue;
        }
        const int d1 = FDes1[size_t(x)];
        const int d2 = FDes2[size_t(x)];
        const std::uint32_t U = FAboveSet[size_t(x)];
        const std::uint32_t D1 = FFirstSet[size_t(d1)];
        const std::uint32_t D2 = FFirstSet[size_t(d2)];
        // What a child sees from above combines the parent's view with the sibling's set.
        // FitchDownPass must have filled FFirstSet for this.
        FAboveSet[size_t(d1)] = FitchSet(U, D2);
        FAboveSet[size_t(d2)] = FitchSet(U, D1);
        // Prefers the states found in all three directions, then those found in at least two, then
        // all of them. With U = {A}, D1 = {A} and D2 = {G} the result is {A}; with {A}, {C} and
        // {G} it is all three states.
        std::uint32_t final = U & D1 & D2;
        if (final == 0)
            final = (U & (D1 | D2)) | (D1 & D2);
        if (final == 0)
            final = U | D1 | D2;
        FFinalSet[size_t(x)] = final;
    }
}

void TComputeParsimInfo::ComputeSiteAncStates(int ASite, std::vector<std::int32_t> &AStates)
{
    CheckReady();
    AStates.assign(size_t(2 * FNoOfOTUs - 1), 0);
    SetupSite(ASite);
    // An unusable site leaves the zeros assigned above, one for each node.
    if (!FIsUsable)
        return;
    if (FIsConstant) {
        // With a single state at the site no pass is needed: the ancestors get the code of the
        // first taxon.
        std::fill(AStates.begin(), AStates.end(), std::int32_t(FCodes[0]));
        return;
    }
    FitchDownPass();
    FitchUpPass();
    for (size_t v = 0; v < AStates.size(); ++v)
        AStates[v] = std::int32_t(FFinalSet[v]);
}

int TComputeParsimInfo::SiteTreeLength(int ASite)
{
    SetupSite(ASite);
    // -1 sets an unusable site apart from a constant one, whose length is truly 0.
    if (!FIsUsable)
        return -1;
    if (FIsConstant)
        return 0;
    FitchDownPass();
    return FUnionCount;
}

int TComputeParsimInfo::ComputeTreeLength()
{
    CheckReady();
    TPleaseWait wait;
    wait.SetCaption(ParsimonyCaption);
    wait.SetAction(QStringLiteral("Computing tree length..."));
    wait.Show();
    int length = 0;
    for (int i = 0; i < NoOfSites; ++i) {
        ShowSitePercent(wait, i, NoOfSites);
        const int site = SiteTreeLength(i);
        // Keeps the -1 of an unusable site from lowering the sum.
        if (site > 0)
            length += site;
    }
    wait.Hide();
    return length;
}

bool TComputeParsimInfo::ComputeSiteSteps(int ASite, int &AObserved, int &AMinimum, int &AMaximum)
{
    AObserved = AMinimum = AMaximum = 0;
    SetupSite(ASite);
    if (FIsUsable && !FIsConstant) {
        if (FNoOfStates != 4 && FNoOfStates != 20)
            RaiseErrorMessage(ErrorCodeUnexpected, QStringLiteral("Unanticipated number of states"),
                              true);
        // A code of several states is widened to the any-state set, so partial ambiguity is
        // treated as missing data. The observed count can therefore be lower than SiteTreeLength
        // for the same site. FCodes is changed in place and stays so for the counts below and for
        // IsParsimInformative.
        for (std::uint32_t &c : FCodes)
            if (std::popcount(c) > 1)
                c = AnyState();
        FitchDownPass();
        AObserved = FUnionCount;
    }
    // False also covers constant and unusable sites; all three outputs are then 0.
    if (AObserved <= 0)
        return false;
    std::uint32_t common = 0x7FFFFFFF;
    std::uint32_t seen = 0;
    bool first = true;
    int singles = 0;
    // How often each single-state code occurs (a code of no state counts too).
    int counts[33] = {};
    for (int t = 0; t < FNoOfOTUs; ++t) {
        const std::uint32_t c = FCodes[size_t(t)];
        if (std::popcount(c) > 1)
            continue;
        ++singles;
        common &= c;
        // Counts each new state after the first. The codes A, A, A, G, G, T give a minimum of 2,
        // which no tree can undercut.
        if (!first && (c & seen) == 0)
            ++AMinimum;
        seen |= c;
        first = false;
        // A code without a state goes to slot 32, past the slots 0 to 31 for the bits of a code.
        ++counts[c == 0 ? 32 : std::countr_zero(c)];
    }
    const int mostFrequent = *std::max_element(std::begin(counts), std::end(counts));
    if (common != 0)
        AMinimum = 0;
    // The most changes any tree can need: one for each taxon outside the most frequent state. For
    // A, A, A, G, G, T that is 6 - 3 = 3.
    AMaximum = singles - mostFrequent;
    return true;
}

// True when at least two states each occur in two or more taxa: A, A, G, G is informative, A, A,
// A, G is not. It reads FCodes as the last site left it, so it has to follow ComputeSiteSteps for
// that site.
bool TComputeParsimInfo::IsParsimInformative() const
{
    int counts[32] = {};
    for (const std::uint32_t c : FCodes)
        if (std::popcount(c) == 1)
            ++counts[std::countr_zero(c)];
    int shared = 0;
    for (int count : counts)
        if (count >= 2)
            ++shared;
    return shared >= 2;
}

void TComputeParsimInfo::ComputeTreeIndices(double &ACI, double &ARI, double &ARCI, double &AInfoCI,
                                            double &AInfoRI, double &AInfoRCI)
{
    ACI = ARI = ARCI = AInfoCI = AInfoRI = AInfoRCI = 0.0;
    CheckReady();
    TPleaseWait wait;
    wait.SetCaption(ParsimonyCaption);
    wait.SetAction(QStringLiteral("Computing tree indices..."));
    wait.Show();
    qint64 O = 0, M = 0, X = 0, infoO = 0, infoM = 0, infoX = 0;
    for (int i = 0; i < NoOfSites; ++i) {
        int observed, minimum, maximum;
        if (!ComputeSiteSteps(i, observed, minimum, maximum) || observed < 1)
            continue;
        ShowSitePercent(wait, i, NoOfSites);
        // The steps are summed over the sites first and divided once at the end, so a site with
        // many changes weighs more than one with few.
        O += observed;
        M += minimum;
        X += maximum;
        if (IsParsimInformative()) {
            infoO += observed;
            infoM += minimum;
            infoX += maximum;
        }
    }
    wait.Hide();
    // Without a counted change the quotients are 0/0; they are reported as 0.
    auto indices = [](qint64 o, qint64 m, qint64 x, double &ci, double &ri, double &rci) {
        // With o = 10, m = 6 and x = 26, ci is 6/10 = 0.6, ri is 16/20 = 0.8 and rci is 0.48. When
        // x equals m there is no range to measure, and ri is 0.
        ci = o > 0 ? double(m) / double(o) : 0.0;
        ri = x > m ? double(x - o) / double(x - m) : 0.0;
        rci = ci * ri;
    };
    indices(O, M, X, ACI, ARI, ARCI);
    indices(infoO, infoM, infoX, AInfoCI, AInfoRI, AInfoRCI);
}

void TComputeParsimInfo::BuildCandidateStates()
{
    for (int v = 0; v < 2 * FNoOfOTUs - 1; ++v) {
        std::vector<std::uint32_t> &list = FCandidates[size_t(v)];
        list.clear();
        // The root's list stays empty, so code that takes front() of a list must leave the root
        // out.
        if (v == FRoot)
            continue;
        const std::uint32_t set = FFinalSet[size_t(v)];
        // The any-state set and an empty set stand for "no state".
        if (set == AnyState() || set == 0) {
            // The 0 keeps the list non-empty for the enumeration; the counting methods ignore a
            // change to or from 0.
            list.push_back(0);
            continue;
        }
        // bits & (bits - 1) clears the lowest set bit, so 0101 yields the candidates 0001 and
        // 0100.
        for (std::uint32_t bits = set; bits != 0; bits &= bits - 1)
            list.push_back(std::uint32_t(1) << std::countr_zero(bits));
    }
}

// The root gets no state of its own: its two branches form one edge of the unrooted tree, and a
// difference between its children is one change, booked on the first child. It also clears the
// counters, so it must run before CountNodeChanges.
void TComputeParsimInfo::CountRootChanges()
{
    std::fill(FCurrentChanges.begin(), FCurrentChanges.end(), 0);
    FCurrentCount = 0;
    const int c1 = FDes1[size_t(FRoot)];
    const int c2 = FDes2[size_t(FRoot)];
    const std::uint32_t a = FAssigned[size_t(c1)];
    const std::uint32_t b = FAssigned[size_t(c2)];
    if (a != 0 && b != 0 && a != b) {
        ++FCurrentChanges[size_t(c1)];
        ++FCurrentCount;
    }
}

void TComputeParsimInfo::CountNodeChanges()
{
    // Parents come before children; an assignment already worse than the
    // best is dropped anyway, so the walk ends there.
    for (size_t i = 1; i < FPreorder.size(); ++i) {
        const int x = FPreorder[i];
        if (x < FNoOfOTUs)
            continue;
        const std::uint32_t s = FAssigned[size_t(x)];
        for (int c : {FDes1[size_t(x)], FDes2[size_t(x)]}) {
            const std::uint32_t t = FAssigned[size_t(c)];
            if (s != 0 && t != 0 && s != t) {
                ++FCurrentChanges[size_t(c)];
                ++FCurrentCount;
            }
        }
        // The partial changes left by this early end are harmless, because RecordPath drops an
        // assignment above the best. While FBestCount is -1 there is no best yet and the walk runs
        // through.
        if (FBestCount >= 0 && FCurrentCount > FBestCount)
            return;
    }
}

void TComputeParsimInfo::RecordPath()
{
    // A better count discards the tallies of worse assignments, and equal counts add up. Counts of
    // 3, 2, 2 leave a tally of the last two assignments and FBestPaths at 2.
    if (FBestCount < 0 || FCurrentCount < FBestCount) {
        std::fill(FTally.begin(), FTally.end(), 0);
        FBestCount = FCurrentCount;
        FBestPaths = 0;
    }
    if (FCurrentCount > FBestCount)
        return;
    for (size_t j = 0; j < FTally.size(); ++j)
        FTally[j] += FCurrentChanges[j];
    ++FBestPaths;
}

bool TComputeParsimInfo::ExploreSitePaths(TRuntimeProgress &AProgress)
{
    const int count = 2 * FNoOfOTUs - 1;
    std::fill(FDigit.begin(), FDigit.end(), 0);
    std::fill(FTally.begin(), FTally.end(), 0);
    FBestCount = -1;
    FBestPaths = 0;
    qint64 explored = 0;
    qint64 interval = 1000;
    qint64 lastRefresh = AProgress.Now();
    bool ask = true;
    std::unique_ptr<IEvoPathsPrompt> prompt;
    // Starts with each node's first candidate, matching the digits set to 0 above.
    for (int v = 0; v < count; ++v)
        FAssigned[size_t(v)] = v == FRoot ? 0 : FCandidates[size_t(v)].front();
    while (true) {
        CountRootChanges();
        CountNodeChanges();
        RecordPath();
        ++explored;
        // The interval serves both as a number of assignments and as the least time on the clock
        // between two updates. After 100000 assignments it doubles from 1000 through 2000 and 4000
        // to the cap of 5000.
        if (explored % interval == 0 && AProgress.Now() - lastRefresh > interval) {
            AProgress.UpdateRunStatusInfo(ExploredRow, PathCount(double(explored)));
            AProgress.UpdateRunStatusInfo(EquivocalRow, PathCount(double(FBestPaths)));
            if (explored > 100000)
                interval = std::min<qint64>(interval * 2, 5000);
            lastRefresh = AProgress.Now();
        }
        if (ask && explored >= MaxPathsPerSite) {
            AProgress.UpdateRunStatusInfo(ExploredRow, PathCount(double(explored)));
            // Restarting the count allows another MaxPathsPerSite assignments before the next
            // question. Without an answer, ask stays true and the search goes on.
            explored = 0;
            if (!prompt)
                prompt = NewEvoPathsPrompt();
            int newMax = MaxPathsPerSite;
            bool askAgain = true;
            const TEvoPathsAnswer answer =
                prompt ? prompt->Ask(MaxPathsPerSite, newMax, askAgain) : TEvoPathsAnswer::None;
            if (answer != TEvoPathsAnswer::None) {
                MaxPathsPerSite = newMax;
                AProgress.UpdateRunStatusInfo(MaxPathsRow, PathCount(double(MaxPathsPerSite)));
                // Going to the next site keeps the tallies so far. RecordPath has run at least
                // once, so FBestPaths is not 0 when the caller divides by it.
                if (answer == TEvoPathsAnswer::NextSite)
                    return true;
                ask = askAgain;
            }
        }
        // The odometer over every node but the root, the last node turning fastest.
        int k = count - 2;
        for (; k >= 0; --k) {
            const std::vector<std::uint32_t> &list = FCandidates[size_t(k)];
            // A node with a further candidate advances and ends the carry; an exhausted one
            // returns to its first candidate and the node before it is tried. Lists of 1, 2 and 3
            // candidates give 6 assignments.
            if (FDigit[size_t(k)] + 1 < int(list.size())) {
                FAssigned[size_t(k)] = list[size_t(++FDigit[size_t(k)])];
                break;
            }
            FDigit[size_t(k)] = 0;
            FAssigned[size_t(k)] = list.front();
        }
        // The carry ran past the first node, so all combinations have been tried.
        if (k < 0)
            return true;
        if (explored % 1000 == 0) {
            AProgress.ProcessMessages();
            // Only a confirmed stop returns false, which ends the whole calculation. Otherwise the
            // flag is cleared and the search continues from the assignment just set.
            if (AProgress.GetStopped()) {
                AProgress.Hide();
                if (UserQuestions().AskYesNo(QStringLiteral(
                        "Do you want to abort calculation of average branch lengths?")) ==
                    TQuestionAnswer::Yes)
                    return false;
                AProgress.SetStopped(false);
                AProgress.Show();
            }
        }
    }
}

void TComputeParsimInfo::ComputeAverageBranchLengths(std::vector<double> &ABLens)
{
    CheckReady();
    const int count = 2 * FNoOfOTUs - 1;
    std::unique_ptr<TRuntimeProgress> progress =
        ProgressViewFactory ? std::make_unique<TRuntimeProgress>(ProgressOwner, ProgressViewFactory,
                                                                 DefaultProgressClock())
                            : std::make_unique<TRuntimeProgress>(ProgressOwner);
    progress->SetDataFileName(DataFileName);
    progress->SetDataTitle(DataTitle);
    progress->SetCaption(PathsCaption);
    progress->UpdateRunStatusInfo(QStringLiteral("Status"),
                                  QStringLiteral("Computing average branch lengths"));
    progress->SetPercentProgress(0);
    // The loop pumps events while it reads the tree and sequences of the
    // window that asked; no other input may reach that window meanwhile.
    progress->SetModal(true);
    progress->Show();

    // One entry for each node except the root, which has no branch.
    ABLens.assign(size_t(count - 1), 0.0);
    FAverage.assign(size_t(count), 0.0);
    FTally.assign(size_t(count), 0);
    FCurrentChanges.assign(size_t(count), 0);
    FDigit.assign(size_t(count), 0);
    FAssigned.assign(size_t(count), 0);
    FCandidates.assign(size_t(count), {});
    // A limit changed by an answer holds for the remaining sites of this run, but does not carry
    // over to the next one.
    MaxPathsPerSite = FirstMaxPathsPerSite;
    progress->UpdateRunStatusInfo(CurrentSiteRow, QStringLiteral("1"));
    progress->UpdateRunStatusInfo(MaxPathsRow, PathCount(double(MaxPathsPerSite)));
    progress->UpdateRunStatusInfo(ExploredRow, QStringLiteral("0"));
    progress->UpdateRunStatusInfo(EquivocalRow, QStringLiteral("0"));

    for (int i = 0; i < NoOfSites; ++i) {
        progress->ProcessMessages();
        if (progress->GetStopped()) {
            if (UserQuestions().AskYesNo(QStringLiteral(
                    "Do you want to cancel calculation of average branch lengths?")) ==
                TQuestionAnswer::Yes) {
                // i sites are complete at this point, and their sums are still copied to ABLens
                // after the loop.
                MessageSink().ShowInformation(PathsCaption, OnlyFirstSitesText(i));
                break;
            }
            progress->SetStopped(false);
            progress->Show();
        }
        progress->UpdateRunStatusInfo(CurrentSiteRow, QString::number(i + 1));
        progress->ProcessMessages();
        SetupSite(i);
        // Such a site has no change on any branch, so skipping it adds the same as a 0.
        if (!FIsUsable || FIsConstant)
            continue;
        FitchDownPass();
        FitchUpPass();
        BuildCandidateStates();
        // An aborted site is left out altogether: its partial tally is not added, and the message
        // names the i sites before it.
        if (!ExploreSitePaths(*progress)) {
            progress->Hide();
            MessageSink().ShowInformation(PathsCaption, OnlyFirstSitesText(i));
            break;
        }
        // Adds the mean number of changes over the equally short assignments: a change on a branch
        // in 2 of 4 best paths adds 0.5. The result is a sum over sites and is not divided by
        // their number.
        for (int j = 0; j < count; ++j)
            FAverage[size_t(j)] += double(FTally[size_t(j)]) / double(FBestPaths);
        if (i % 5 == 0)
            progress->UpdatePercentProgress(int(double(i) / NoOfSites * 100.0));
    }
    for (int j = 0; j < count - 1; ++j)
        ABLens[size_t(j)] = FAverage[size_t(j)];
    FCandidates.clear();
}
