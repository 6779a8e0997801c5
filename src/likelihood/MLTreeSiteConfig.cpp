/*
 * Sorts the alignment's patterns into groups that are equal on one side of a tree node, and works
 * out at which nodes a site has residues rather than gaps. InitGapColumns must fill the taxa's gap
 * codes first. BuildSiteConfig then walks up the tree for the two descendant sides and back down
 * for the side above, since each step reads what a neighbouring node already holds. The tree's
 * links are stored with the result, and EnsureSiteConfig rebuilds everything when they no longer
 * match.
 */
#include "likelihood/MLTree.h"

#include "likelihood/MLConfigRows.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>
#include <unordered_map>

namespace {

// Bit 1 a residue or any character but a gap, bit 2 a gap: the two codes'
// common part, or both where they have none.
std::uint8_t JoinGapCodes(std::uint8_t a, std::uint8_t b)
{
    // A residue (1) and a gap (2) share no bit and give 3; joining that 3 with another gap gives
    // 2.
    const std::uint8_t common = a & b;
    return common ? common : std::uint8_t(a | b);
}

} // namespace

void TMLTree::InitGapColumns()
{
    // Sites with the same taxa at a gap share their gap codes everywhere;
    // column 0 is that of the sites without gaps.
    FGapColumnOfSite.assign(std::size_t(NoOfSites) + 1, 0);
    // Column 0 is entered before the scan, so the sites skipped below keep a valid number.
    std::vector<std::string> columns{std::string(std::size_t(NoOfOTUs), '\1')};
    std::unordered_map<std::string, int> known{{columns.front(), 0}};
    std::string key(std::size_t(NoOfOTUs), '\1');
    for (int s = 1; s <= NoOfSites; ++s) {
        bool gap = false;
        for (int t = 0; t < NoOfOTUs; ++t) {
            const bool g = Seqs[t][s - 1] == QLatin1Char('-');
            key[std::size_t(t)] = g ? '\2' : '\1';
            gap = gap || g;
        }
        if (!gap)
            continue;
        // emplace leaves a known key alone, so a repeated gap arrangement reuses its number. For a
        // new key the size taken here is the index that push_back then fills.
        const auto [it, inserted] = known.emplace(key, static_cast<int>(columns.size()));
        if (inserted)
            columns.push_back(key);
        FGapColumnOfSite[std::size_t(s)] = it->second;
    }
    FNoOfGapColumns = static_cast<int>(columns.size());
    // Only taxa get their codes here; those of internal nodes are joined from them in
    // MakeDes2Config and MakeAncConfig.
    for (int t = 0; t < NoOfOTUs; ++t) {
        std::vector<std::uint8_t> &code = Node[std::size_t(t)]->GapCode;
        code.resize(std::size_t(FNoOfGapColumns));
        for (int g = 0; g < FNoOfGapColumns; ++g)
            code[std::size_t(g)] = std::uint8_t(columns[std::size_t(g)][std::size_t(t)]);
    }
}

// For an internal node C1 and C2 must already be filled, which is why the build goes through the
// tree in post-order.
void TMLTree::DescendantConfig(const TMLTreeNode &ADes, std::vector<int> &AOut, int &AConfigs)
{
    AOut.resize(std::size_t(FNoOfPatterns));
    if (ADes.IsOTU()) {
        // A taxon's configuration is its character class.
        const std::uint8_t *codes = Patterns.Codes(ADes.Index);
        // One slot for each possible byte, -1 while unseen. Codes 5, 7, 5 give AOut 0, 1, 0 and
        // AConfigs 2: a pattern is named by the first pattern with the same code.
        int first[256];
        std::fill(std::begin(first), std::end(first), -1);
        AConfigs = 0;
        for (int p = 0; p < FNoOfPatterns; ++p) {
            int &f = first[codes[p]];
            if (f < 0) {
                f = p;
                ++AConfigs;
            }
            AOut[std::size_t(p)] = f;
        }
        return;
    }
    AConfigs = FConfigSearch.Search(ADes.C1.data(), ADes.C2.data(), FNoOfPatterns, AOut.data());
}

void TMLTree::MakeDes1Config(TMLTreeNode &ANode)
{
    if (ANode.IsOTU())
        return;
    DescendantConfig(*ANode.Des1, ANode.C1, ANode.Configs1);
    FitPrevious(ANode.C1, ANode.Configs1, ANode.Prev1);
}

void TMLTree::MakeDes2Config(TMLTreeNode &ANode)
{
    if (ANode.IsOTU())
        return;
    DescendantConfig(*ANode.Des2, ANode.C2, ANode.Configs2);
    FitPrevious(ANode.C2, ANode.Configs2, ANode.Prev2);
    // The node's own code joins both children, so the codes of both must be complete by now.
    const std::vector<std::uint8_t> &g1 = ANode.Des1->GapCode, &g2 = ANode.Des2->GapCode;
    ANode.GapCode.resize(g1.size());
    for (std::size_t g = 0; g < g1.size(); ++g)
        ANode.GapCode[g] = JoinGapCodes(g1[g], g2[g]);
}

// Reads the ancestor's C0, C1, C2 and side gap codes, so the ancestor has to be done before its
// children.
void TMLTree::MakeAncConfig(TMLTreeNode &ANode)
{
    if (ANode.IsOTU())
        return;
    ANode.C0.resize(std::size_t(FNoOfPatterns));
    TMLTreeNode *anc = ANode.Anc;
    if (!anc) {
        // The whole tree's configuration, and the gap codes of each side.
        ANode.Configs0 =
            FConfigSearch.Search(ANode.C1.data(), ANode.C2.data(), FNoOfPatterns, ANode.C0.data());
        ANode.GapCode1 = ANode.Des1->GapCode;
        ANode.GapCode2 = ANode.Des2->GapCode;
        ANode.Prev0.clear();
        return;
    }
    const bool first = &ANode == anc->Des1;
    const std::vector<int> &sibling = first ? anc->C2 : anc->C1;
    // The root's C0 describes the whole tree, this node's own part included, so it cannot stand
    // for what lies above.
    if (!anc->Anc) {
        // Nothing lies above the root: the rest of the tree is the sibling.
        ANode.C0 = sibling;
        ANode.Configs0 = first ? anc->Configs2 : anc->Configs1;
    } else
        ANode.Configs0 =
            FConfigSearch.Search(anc->C0.data(), sibling.data(), FNoOfPatterns, ANode.C0.data());
    FitPrevious(ANode.C0, ANode.Configs0, ANode.Prev0);
    // GapCode1 covers all but the part below Des2, and GapCode2 all but the part below Des1. The
    // first child therefore finds its outside in the ancestor's GapCode2; at the root that is
    // simply the sibling's code.
    const std::vector<std::uint8_t> &outside = first ? anc->GapCode2 : anc->GapCode1;
    const std::vector<std::uint8_t> &g1 = ANode.Des1->GapCode, &g2 = ANode.Des2->GapCode;
    ANode.GapCode1.resize(outside.size());
    ANode.GapCode2.resize(outside.size());
    for (std::size_t g = 0; g < outside.size(); ++g) {
        ANode.GapCode1[g] = JoinGapCodes(g1[g], outside[g]);
        ANode.GapCode2[g] = JoinGapCodes(g2[g], outside[g]);
    }
}

void TMLTree::FitPrevious(const std::vector<int> &AConfig, int ACount, std::vector<int> &APrevious)
{
    // Swapping with an empty vector also gives back the memory, and the zero length makes
    // ConfigToCopy return null when there are patterns.
    if (!MLFitPreviousPatterns(AConfig.data(), ACount, FNoOfPatterns, APrevious, FConfigLast))
        std::vector<int>().swap(APrevious);
}

void TMLTree::InitSiteConfig()
{
    BuildSiteConfig(true);
}

void TMLTree::BuildSiteConfig(bool AReport)
{
    // One report a percent: a large tree would otherwise report thousands
    // of times for what takes a moment.
    int last = -1;
    const auto report = [&](int ACounter, const char *AStatus) {
        const int internal = std::max(1, NoOfOTUs - 1);
        // With 1001 taxa there are 1000 internal nodes, so about ten calls in a row round to the
        // same percent and only the first is passed on.
        const int percent = static_cast<int>(std::nearbyint(100.0 * ACounter / internal));
        if (AReport && percent != last) {
            last = percent;
            DoProgress(percent, QString::fromLatin1(AStatus));
        }
    };
    int counter = 0;
    for (TMLTreeNode *v : FPostOrder) {
        if (v->IsOTU())
            continue;
        MakeDes1Config(*v);
        MakeDes2Config(*v);
        report(++counter, "Iterating site configuration");
    }
    counter = 0;
    last = -1;
    // The reversed post-order reaches an ancestor before its descendants, as MakeAncConfig
    // requires.
    for (auto it = FPostOrder.rbegin(); it != FPostOrder.rend(); ++it) {
        if ((*it)->IsOTU())
            continue;
        MakeAncConfig(**it);
        report(++counter, "Post processing site configuration");
    }
    // Stored after both passes, so the links describe the tree for which the configurations were
    // completed.
    StoreLinks(FConfigLinks);
    if (AReport)
        DoProgress(100, QStringLiteral("Site configuration initialized"));
}

// The layout is the root's index, then Des1 and Des2 of each internal node: four taxa give 1 + 2 *
// 3 = 7 entries. LinksAre relies on the same order.
void TMLTree::StoreLinks(std::vector<int> &ALinks) const
{
    ALinks.clear();
    ALinks.push_back(Root ? Root->Index : -1);
    for (int i = NoOfOTUs; i < 2 * NoOfOTUs - 1; ++i) {
        ALinks.push_back(Node[std::size_t(i)]->Des1->Index);
        ALinks.push_back(Node[std::size_t(i)]->Des2->Index);
    }
}

bool TMLTree::LinksAre(const std::vector<int> &ALinks) const
{
    // The length is tested first, so an empty list is refused before an entry is read. Exchanging
    // Des1 and Des2 counts as a change, because configurations are kept by side.
    if (ALinks.size() != 2 * std::size_t(NoOfOTUs) - 1 || ALinks[0] != (Root ? Root->Index : -1))
        return false;
    for (int i = NoOfOTUs, k = 1; i < 2 * NoOfOTUs - 1; ++i, k += 2)
        if (ALinks[std::size_t(k)] != Node[std::size_t(i)]->Des1->Index ||
            ALinks[std::size_t(k) + 1] != Node[std::size_t(i)]->Des2->Index)
            return false;
    return true;
}

void TMLTree::EnsureSiteConfig()
{
    if (FNoOfPatterns == 0 || FGapColumnOfSite.empty())
        return;
    if (!LinksAre(FConfigLinks))
        BuildSiteConfig(false);
}

namespace {

const int *ConfigToCopy(const std::vector<int> &APrevious, int APatterns)
{
    return APrevious.size() == std::size_t(APatterns) ? APrevious.data() : nullptr;
}

} // namespace

// AChild must have an ancestor, so the root may not be passed.
const int *TMLTree::SideConfigToCopy(const TMLTreeNode &AChild) const
{
    const TMLTreeNode &anc = *AChild.Anc;
    return ConfigToCopy(&AChild == anc.Des1 ? anc.Prev1 : anc.Prev2, FNoOfPatterns);
}

const int *TMLTree::UpperConfigToCopy(const TMLTreeNode &ANode) const
{
    return ConfigToCopy(ANode.Prev0, FNoOfPatterns);
}

bool TMLTree::HasDataAt(const TMLTreeNode &ANode, int ASite) const
{
    const int g = FGapColumnOfSite[std::size_t(ASite)];
    // A taxon has no codes of the tree beside it: its own decides.
    const auto code = [g](const std::vector<std::uint8_t> &ACodes) {
        return ACodes.empty() ? 0 : int(ACodes[std::size_t(g)]);
    };
    // Below the root, an internal node's three codes are the pairwise joins of its three
    // neighbours, so two that agree decide. Neighbours 1, 2, 2 give 3, 3, 2 with common part 2: no
    // data. For a taxon the empty lists count as 0, and the union leaves its own code.
    const int own = code(ANode.GapCode), side1 = code(ANode.GapCode1), side2 = code(ANode.GapCode2);
    int all = own & side1 & side2;
    if (all == 0)
        all = own | side1 | side2;
    return all != 2;
}
