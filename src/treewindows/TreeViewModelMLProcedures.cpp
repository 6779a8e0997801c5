/*
 * Puts likelihood results on a displayed tree: node heights or optimised branch lengths, along
 * with the log likelihood. The analyzer's tree may number its nodes differently or be rooted
 * elsewhere, so nothing is copied by node index. Each branch is instead identified by the set of
 * taxa it cuts off, held as a bit set, and lengths move between trees by matching those sets. Both
 * entry points first check that the taxon counts agree, fill a scratch tree, and then carry its
 * lengths over to the caller's tree, throwing when the topologies differ.
 */
#include "treewindows/TreeViewModel.h"

#include "datamodel/AnalysisInfo.h"
#include "datamodel/TreeData.h"
#include "divtime/BLenDatree.h"
#include "foundation/ErrorMessages.h"
#include "foundation/PleaseWait.h"
#include "likelihood/MLTreeAnalyzer.h"

#include <cstdint>
#include <map>

namespace {

using TTaxonSet = std::vector<std::uint64_t>;

// The taxa below every node; the slot of the root holds all taxa.
std::vector<TTaxonSet> CladesOf(const TTreeData &ATree)
{
    const int n = ATree.NoOfOTUs();
    const size_t words = size_t((n + 63) / 64);
    // Nodes 0 to n-1 are the taxa and n to 2n-2 the inner nodes, so inner node v has its children
    // in NodeArray(v - n). Each set is rounded up to whole words: 64 taxa take one, 65 take two.
    std::vector<TTaxonSet> clades(size_t(2 * n - 1), TTaxonSet(words, 0));
    for (int t = 0; t < n; ++t)
        clades[size_t(t)][size_t(t / 64)] |= std::uint64_t(1) << (t % 64);
    const std::vector<int> order = ATree.ChildrenFirstOrder();
    if (int(order.size()) != 2 * n - 1)
        throw EVexaError(
            QStringLiteral("The tree's nodes do not form one tree over its %1 taxa.").arg(n));
    // Children come before their parent in this order, so both child sets are complete when they
    // are joined.
    for (const int v : order) {
        if (v < n)
            continue;
        const TTaxonSet &a = clades[size_t(ATree.NodeArray(v - n).des1)];
        const TTaxonSet &b = clades[size_t(ATree.NodeArray(v - n).des2)];
        for (size_t w = 0; w < words; ++w)
            clades[size_t(v)][w] = a[w] | b[w];
    }
    return clades;
}

// The side of the branch's split that leaves taxon 0 out: both sides of one
// unrooted branch get the same key.
TTaxonSet SplitOf(TTaxonSet AClade, int ANoOfOTUs)
{
    // With 5 taxa, the clade {0,1} is 00011; flipped and masked it becomes 11100, which is
    // {2,3,4}, the key the other side already has.
    if (AClade[0] & 1u) {
        for (std::uint64_t &w : AClade)
            w = ~w;
        // The flip also sets the unused bits above the last taxon, which would make equal splits
        // differ. At a multiple of 64 there are none, and the mask would come out as 0 and wipe
        // the word.
        if (ANoOfOTUs % 64 != 0)
            AClade.back() &= (std::uint64_t(1) << (ANoOfOTUs % 64)) - 1;
    }
    return AClade;
}

// Gives every branch of ATarget the length (and error) of the same split in
// ASource, whatever either tree's node numbering or rooting. The root's two
// branches are one branch of the unrooted tree: they take ASource's two when
// both trees are rooted there, else share its length as ATarget's two did
// (equally when both were 0). False when a split of ATarget is missing.
bool CopyLengthsBySplit(const TTreeData &ASource, TTreeData &ATarget)
{
    const int n = ATarget.NoOfOTUs();
    if (ASource.NoOfOTUs() != n)
        return false;
    const std::vector<TTaxonSet> from = CladesOf(ASource);
    const std::vector<TTaxonSet> to = CladesOf(ATarget);
    const int fromRoot = ASource.RootIndex() + n;
    const bool withSE = ASource.isSE() && ATarget.isSE();
    std::map<TTaxonSet, std::pair<double, double>> bySplit;
    std::map<TTaxonSet, int> byClade;
    for (int v = 0; v < 2 * n - 1; ++v) {
        if (v == fromRoot)
            continue;
        // Keyed by the clade itself, not the split, so that the root test below can tell on which
        // side of a branch the root lies.
        byClade[from[size_t(v)]] = v;
        // The source root's two branches share one key, so their lengths add up: 0.1 and 0.3 are
        // stored as 0.4. Errors are summed the same way.
        auto &slot = bySplit[SplitOf(from[size_t(v)], n)];
        slot.first += ASource.BLen(v);
        if (withSE)
            slot.second += ASource.SE(v);
    }
    const TNodeInfo rootPair = ATarget.NodeArray(ATarget.RootIndex());
    const int toRoot = ATarget.RootIndex() + n;
    for (int v = 0; v < 2 * n - 1; ++v) {
        if (v == toRoot || v == rootPair.des1 || v == rootPair.des2)
            continue;
        const auto found = bySplit.find(SplitOf(to[size_t(v)], n));
        // Lengths set so far stay in ATarget, so a caller must not use the tree after false.
        if (found == bySplit.end())
            return false;
        ATarget.SetBLen(v, found->second.first);
        if (withSE)
            ATarget.SetSE(v, found->second.second);
    }
    const int a = rootPair.des1, b = rootPair.des2;
    // Looking up one side is enough, since the other is its complement and has the same key.
    const auto found = bySplit.find(SplitOf(to[size_t(a)], n));
    if (found == bySplit.end())
        return false;
    const auto sa = byClade.find(to[size_t(a)]);
    const auto sb = byClade.find(to[size_t(b)]);
    const TNodeInfo fromPair = ASource.NodeArray(ASource.RootIndex());
    const bool sameRoot = sa != byClade.end() && sb != byClade.end() &&
                          ((sa->second == fromPair.des1 && sb->second == fromPair.des2) ||
                           (sa->second == fromPair.des2 && sb->second == fromPair.des1));
    if (sameRoot) {
        ATarget.SetBLen(a, ASource.BLen(sa->second));
        ATarget.SetBLen(b, ASource.BLen(sb->second));
        if (withSE) {
            ATarget.SetSE(a, ASource.SE(sa->second));
            ATarget.SetSE(b, ASource.SE(sb->second));
        }
        return true;
    }
    // The old proportion has to be read before either length is overwritten. Old lengths 0.1 and
    // 0.3 give a share of 0.25, so a source length of 0.8 becomes 0.2 and 0.6.
    const double before = ATarget.BLen(a) + ATarget.BLen(b);
    const double share = before > 0.0 ? ATarget.BLen(a) / before : 0.5;
    ATarget.SetBLen(a, found->second.first * share);
    ATarget.SetBLen(b, found->second.first * (1.0 - share));
    if (withSE) {
        ATarget.SetSE(a, found->second.second * share);
        ATarget.SetSE(b, found->second.second * (1.0 - share));
    }
    return true;
}

// RelTime roots on the outgroup: unless the outgroup already is one side of
// ATree's root, the smaller side becomes it, so the times are those of the
// rooting shown.
void MakeRootSideTheOutgroup(TTreeData &ATree)
{
    const int n = ATree.NoOfOTUs();
    const std::vector<TTaxonSet> clades = CladesOf(ATree);
    TTaxonSet outgroup(clades[0].size(), 0);
    for (int t = 0; t < n; ++t)
        if (ATree.IsOutgroupMember(t))
            outgroup[size_t(t / 64)] |= std::uint64_t(1) << (t % 64);
    const TNodeInfo rootPair = ATree.NodeArray(ATree.RootIndex());
    const TTaxonSet &a = clades[size_t(rootPair.des1)];
    const TTaxonSet &b = clades[size_t(rootPair.des2)];
    // An empty outgroup matches neither side, so it too is replaced below.
    if (outgroup == a || outgroup == b)
        return;
    const auto count = [](const TTaxonSet &S) {
        int c = 0;
        for (std::uint64_t w : S)
            c += __builtin_popcountll(w);
        return c;
    };
    // On a tie the first child's side is taken. The loop then sets the flag of every taxon, which
    // also clears members outside that side.
    const TTaxonSet &side = count(b) < count(a) ? b : a;
    for (int t = 0; t < n; ++t)
        ATree.SetIsOutgroupMember(t, (side[size_t(t / 64)] >> (t % 64)) & 1u);
}

// Compares counts only; the split keys further rely on taxon t being the same taxon in both trees.
void RequireAnalyzerTaxa(const TMLTreeAnalyzer &AAnalyzer, const TTreeData &ATree)
{
    if (ATree.NoOfOTUs() != AAnalyzer.GetNoOfSeqs())
        throw EVexaError(
            QStringLiteral("The tree has %1 taxa but the likelihood analysis has %2 sequences.")
                .arg(ATree.NoOfOTUs())
                .arg(AAnalyzer.GetNoOfSeqs()));
}

void ShowLikelihoodWait(TPleaseWait &AWait, const QString &AAction)
{
    AWait.SetCaption(QStringLiteral("Likelihood Analysis"));
    AWait.SetAction(AAction);
    AWait.Show();
}

} // namespace

// Stores the heights as branch lengths in ATree and the log likelihood in ABox.TreeValue2. Without
// a likelihood tree it returns and leaves both as they were.
void TTreeViewModel::ComputeMLNodeHeights(TTreeBox &ABox, TTreeData &ATree)
{
    if (!FMLAnalyzer || !FMLAnalyzer->GetMLTree())
        return;
    RequireAnalyzerTaxa(*FMLAnalyzer, ATree);
    const int n = ATree.NoOfOTUs();
    const bool clocked = FAnalysisInfo && (FAnalysisInfo->ClockType == ctLocal ||
                                           FAnalysisInfo->InitialUsrOperation == dtdoMLClockTest);
    TTreeData heights(n, true, true, false);
    // For a local clock or a clock test the analyzer's own tree supplies the lengths; otherwise
    // they are dated here on a copy of the analyzer.
    if (clocked) {
        FMLAnalyzer->GetTreeData(heights);
    } else {
        TPleaseWait wait;
        ShowLikelihoodWait(wait, QStringLiteral("Computing node heights..."));
        TMLTreeAnalyzer work;
        work.Assign(*FMLAnalyzer);
        heights.Assign(ATree);
        heights.SetIsBLen(true);
        heights.SetIsSE(true);
        // The outgroup has to be settled before MakeDatree, which gets the rooting of ATree
        // through this copy.
        MakeRootSideTheOutgroup(heights);
        work.MakeDatree(heights, FAnalysisInfo ? ReltimeMaxRateRatio(*FAnalysisInfo, false) : 20.0);
    }
    ATree.SetIsBLen(true);
    if (!CopyLengthsBySplit(heights, ATree))
        throw EVexaError(QStringLiteral(
            "The node heights could not be computed: the tree's topology differs from "
            "the likelihood tree's."));
    ABox.TreeValue2 = FMLAnalyzer->GetLogLikelihood();
}

// Optimises the lengths on ATree's topology with a copy of the analyzer and returns the log
// likelihood, also kept in ATree.Value. Without a likelihood tree it returns 0.0 and leaves ATree
// alone.
double TTreeViewModel::ComputeMLBranchLengths(TTreeData &ATree)
{
    if (!FMLAnalyzer || !FMLAnalyzer->GetMLTree())
        return 0.0;
    RequireAnalyzerTaxa(*FMLAnalyzer, ATree);
    const int n = ATree.NoOfOTUs();
    TPleaseWait wait;
    ShowLikelihoodWait(wait, QStringLiteral("Computing branch lengths..."));
    TMLTreeAnalyzer work;
    work.Assign(*FMLAnalyzer);
    auto given = std::make_unique<TTreeData>(n, true, false, false);
    given->Assign(ATree);
    given->SetIsBLen(true);
    // The analyzer takes ownership of the starting tree, which must be in place before Initialize
    // and OptimizeBLens run.
    work.SetInitTree(std::move(given));
    work.Initialize();
    work.OptimizeBLens();
    TTreeData optimised(n, true, true, false);
    work.GetTreeData(optimised);
    ATree.SetIsBLen(true);
    if (!CopyLengthsBySplit(optimised, ATree))
        throw EVexaError(
            QStringLiteral("The branch lengths could not be computed: the likelihood tree lost the "
                           "topology it was given."));
    ATree.Value = work.GetLogLikelihood();
    return ATree.Value;
}
