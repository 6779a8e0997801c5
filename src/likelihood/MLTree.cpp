#include "likelihood/MLTree.h"

#include "datamodel/TreeData.h"
#include "foundation/ErrorMessages.h"
#include "likelihood/MLBranchWork.h"
#include "likelihood/MLConfigRows.h"
#include "likelihood/MLEvaluationStretch.h"
#include "likelihood/MLLikelihoodKernels.h"
#include "likelihood/MatrixRoutines.h"
#include "likelihood/ModelInfo.h"
#include "likelihood/WorkerTeam.h"

#include <QThread>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <limits>

namespace {

// A site whose likelihood is zero (or not a number) costs this much.
constexpr double ZeroSiteLogLikelihood = -11399.0;
// Branches shorter than this are taken as zero: no matrix product.
constexpr double ZeroBranch = 1e-12;
// The nodes one worker takes at a time (their matrices or tables): this
// many, or on a small tree as many as give each worker an item, but no
// fewer than MinNodesPerItem.
constexpr int MatrixNodesPerItem = 32;
constexpr int MinNodesPerItem = 8;
// A clade's configuration index is one byte per pattern (255 marks a free
// slot while it is made).
constexpr std::size_t MaxCladeConfigs = 255;
// The size of one scratch side of the in-cache pass: the live ones, about
// log2 of the taxa (each node's larger subtree first), stay within the
// core's own cache together. Measured: smaller runs pay for reading every
// branch's matrices once a run.
constexpr std::size_t ScratchSideBytes = 32 * 1024;
constexpr int MinScratchPatterns = 8;
constexpr int MaxScratchPatterns = 1024;

bool IsZeroBranch(double ALength)
{
    return ALength < ZeroBranch;
}

// Resizes a block without filling it; one of the right size keeps its old
// values, which every pass overwrites before reading them (TMLBlock).
template <class TBlock> void FitBlock(TBlock &ABlock, std::size_t ASize)
{
    if (ABlock.size() != ASize) {
        TBlock().swap(ABlock);
        ABlock.resize(ASize);
    }
}

} // namespace

// ---- TMLTreeNode ------------------------------------------------------------

TMLTreeNode::TMLTreeNode(int AIndex, bool AIsOTU, int ANoOfPatterns, int ANoOfRates,
                         int ANoOfStates)
    : Index(AIndex), NoOfPatterns(ANoOfPatterns), NoOfStates(ANoOfStates)
{
    Prob.resize(ANoOfRates);
    for (auto &matrix : Prob)
        CreateMatrix(matrix, ANoOfStates);
    ProbFlat.assign(std::size_t(ANoOfRates) * ANoOfStates * ANoOfStates, 0.0);
    if (!AIsOTU) {
        const std::size_t size = std::size_t(ANoOfPatterns) * ANoOfRates * ANoOfStates;
        L0.assign(size, 1.0);
        L1.resize(size);
        L2.resize(size);
        Scale0.resize(ANoOfPatterns);
        Scale1.resize(ANoOfPatterns);
        Scale2.resize(ANoOfPatterns);
    }
}

double TMLTreeNode::GetSE() const
{
    return std::sqrt(std::fabs(BLenVar));
}

void TMLTreeNode::FlattenProb()
{
    const int S = NoOfStates;
    ProbFlat.resize(Prob.size() * S * S);
    for (std::size_t c = 0; c < Prob.size(); ++c)
        for (int k = 0; k < S; ++k)
            for (int l = 0; l < S; ++l)
                ProbFlat[(c * S + k) * S + l] = Prob[c][k][l];
}

void TMLTreeNode::Assign(const TMLTreeNode &ASource)
{
    AssignFields(ASource);
    SharedBlocks = nullptr;
    OwnBlocks = 0;
    // A node built as a taxon takes internal shape from an internal source.
    // A side the source keeps no block for (a taxon's) leaves this node's
    // block as it is: the search's local copies change their topology and
    // need a block on every side, and no one reads it while the side is a
    // taxon's.
    const auto copy = [](auto &ATo, const auto &AFrom) {
        if (!AFrom.empty())
            ATo = AFrom;
    };
    copy(L0, ASource.L0);
    copy(L1, ASource.L1);
    copy(L2, ASource.L2);
    copy(Scale0, ASource.Scale0);
    copy(Scale1, ASource.Scale1);
    copy(Scale2, ASource.Scale2);
    C0 = ASource.C0;
    C1 = ASource.C1;
    C2 = ASource.C2;
    Configs0 = ASource.Configs0;
    Configs1 = ASource.Configs1;
    Configs2 = ASource.Configs2;
    Prev0 = ASource.Prev0;
    Prev1 = ASource.Prev1;
    Prev2 = ASource.Prev2;
}

void TMLTreeNode::ShareBlocks(const TMLTreeNode &ASource)
{
    AssignFields(ASource);
    SharedBlocks = ASource.SharedBlocks ? ASource.SharedBlocks : &ASource;
    OwnBlocks = 0;
}

const TMLTreeNode &TMLTreeNode::BlockHolder(int ABlock) const
{
    if (!SharedBlocks || (OwnBlocks >> ABlock & 1))
        return *this;
    const TMLBlock &shared = ABlock == 0   ? SharedBlocks->L0
                             : ABlock == 1 ? SharedBlocks->L1
                                           : SharedBlocks->L2;
    // As Assign leaves a block the source lacks: this node's own.
    return shared.empty() ? *this : *SharedBlocks;
}

std::pair<TMLBlock &, TMLScaleBlock &> TMLTreeNode::WritableBlock(int ABlock, std::size_t ALength,
                                                                  int APatterns)
{
    TMLBlock &values = ABlock == 0 ? L0 : ABlock == 1 ? L1 : L2;
    TMLScaleBlock &scale = ABlock == 0 ? Scale0 : ABlock == 1 ? Scale1 : Scale2;
    FitBlock(values, ALength);
    FitBlock(scale, std::size_t(APatterns));
    OwnBlocks = std::uint8_t(OwnBlocks | 1 << ABlock);
    return {values, scale};
}

void TMLTreeNode::AssignFields(const TMLTreeNode &ASource)
{
    Index = ASource.Index;
    Anc = ASource.Anc;
    Des1 = ASource.Des1;
    Des2 = ASource.Des2;
    CladeSize = ASource.CladeSize;
    Depth = ASource.Depth;
    BLen = ASource.BLen;
    BLenVar = ASource.BLenVar;
    ContainsOutgroup = ASource.ContainsOutgroup;
    UpToDate = ASource.UpToDate;
    Stable = ASource.Stable;
    FixedBLen = ASource.FixedBLen;
    DataCoverage = ASource.DataCoverage;
    NoOfPatterns = ASource.NoOfPatterns;
    NoOfStates = ASource.NoOfStates;
    Prob = ASource.Prob;
    ProbFlat = ASource.ProbFlat;
    TipSide = ASource.TipSide;
    PairIndex = ASource.PairIndex;
    PairCodes1 = ASource.PairCodes1;
    PairCodes2 = ASource.PairCodes2;
    PairSide = ASource.PairSide;
    PairScale = ASource.PairScale;
    PairKey1 = ASource.PairKey1;
    PairKey2 = ASource.PairKey2;
    ConfigKey = ASource.ConfigKey;
    PairFits = ASource.PairFits;
}

std::int64_t TMLTreeNode::MemorySize() const
{
    const auto bytes = [](const auto &AVector) {
        return std::int64_t(AVector.capacity() * sizeof(AVector[0]));
    };
    std::int64_t size = MLTreeNodeObjectSize + bytes(ProbFlat) + bytes(L0) + bytes(L1) + bytes(L2) +
                        bytes(Scale0) + bytes(Scale1) + bytes(Scale2) + bytes(TipSide) +
                        bytes(PairIndex) + bytes(PairCodes1) + bytes(PairCodes2) + bytes(PairSide) +
                        bytes(PairScale) + bytes(C0) + bytes(C1) + bytes(C2) + bytes(Prev0) +
                        bytes(Prev1) + bytes(Prev2) + bytes(GapCode) + bytes(GapCode1) +
                        bytes(GapCode2);
    size += std::int64_t(Prob.size()) * 8 * NoOfStates * (NoOfStates + 3);
    return size;
}

// ---- TMLTree: structure -----------------------------------------------------

TMLTree::TMLTree(const QStringList &ASeqs, const TTreeData &ATree, TGammaRateVariationModel &AModel)
    : Seqs(ASeqs), Model(&AModel)
{
    NoOfOTUs = static_cast<int>(ASeqs.size());
    if (NoOfOTUs < 2)
        throw EVexaError(
            QStringLiteral("A likelihood tree needs at least two sequences (there are %1).")
                .arg(NoOfOTUs));
    NoOfSites = static_cast<int>(ASeqs.first().size());
    for (int i = 1; i < NoOfOTUs; ++i)
        if (ASeqs[i].size() != NoOfSites)
            throw EVexaError(
                QStringLiteral(
                    "The sequences are not aligned: sequence %1 has %2 sites, sequence 1 has %3.")
                    .arg(i + 1)
                    .arg(ASeqs[i].size())
                    .arg(NoOfSites));
    if (ATree.NoOfOTUs() != NoOfOTUs)
        throw EVexaError(QStringLiteral("The tree has %1 taxa but the data have %2 sequences.")
                             .arg(ATree.NoOfOTUs())
                             .arg(NoOfOTUs));
    // Every node but one must be the child of exactly one internal node.
    std::vector<int> seen(2 * NoOfOTUs - 1, 0);
    for (int k = 0; k < NoOfOTUs - 1; ++k) {
        for (const int child : {ATree.NodeArray(k).des1, ATree.NodeArray(k).des2}) {
            if (child < 0 || child >= 2 * NoOfOTUs - 1 || child == NoOfOTUs + k ||
                ++seen[child] > 1)
                throw EVexaError(QStringLiteral("The tree is not a bifurcating tree of its %1 taxa "
                                                "(node %2 is linked wrongly).")
                                     .arg(NoOfOTUs)
                                     .arg(child));
        }
    }
    // The node no one links to must be internal and reach every node: a
    // loop among internal nodes would leave no root.
    {
        int root = -1;
        for (int v = NoOfOTUs; v < 2 * NoOfOTUs - 1 && root < 0; ++v)
            if (seen[v] == 0)
                root = v;
        int reached = 0;
        std::vector<int> stack;
        if (root >= 0)
            stack.push_back(root);
        while (!stack.empty() && reached < 2 * NoOfOTUs) {
            const int v = stack.back();
            stack.pop_back();
            ++reached;
            if (v >= NoOfOTUs) {
                stack.push_back(ATree.NodeArray(v - NoOfOTUs).des1);
                stack.push_back(ATree.NodeArray(v - NoOfOTUs).des2);
            }
        }
        if (reached != 2 * NoOfOTUs - 1)
            throw EVexaError(
                QStringLiteral(
                    "The tree is not a bifurcating tree of its %1 taxa (its nodes do not hang "
                    "below one root).")
                    .arg(NoOfOTUs));
    }
    MaxIter = 20;
    Delta = 0.0001;
    const int processors = QThread::idealThreadCount();
    NoOfThreads = processors == -1 ? 2 : processors;
    Node.resize(2 * NoOfOTUs);
    for (int i = 0; i < 2 * NoOfOTUs - 1; ++i)
        Node[i] =
            std::make_unique<TMLTreeNode>(i, i < NoOfOTUs, 0, Model->NoOfRates, Model->NoOfStates);
    InitTree(ATree);
}

TMLTree::~TMLTree() = default;

void TMLTree::ResetNodes()
{
    for (int i = 0; i < 2 * NoOfOTUs - 1; ++i) {
        TMLTreeNode &v = *Node[i];
        v.CladeSize = i < NoOfOTUs ? 1 : 0;
        v.Depth = 0;
        v.BLen = 0.0;
        v.Anc = v.Des1 = v.Des2 = nullptr;
        v.ContainsOutgroup = false;
        v.UpToDate = false;
        v.OutgroupMember = false;
    }
}

void TMLTree::InitTree(const TTreeData &ATree)
{
    ResetNodes();
    const int n = NoOfOTUs;
    for (int i = 0; i < n - 1; ++i) {
        TMLTreeNode &v = *Node[n + i];
        const int a = ATree.NodeArray(i).des1;
        const int b = ATree.NodeArray(i).des2;
        v.Des1 = Node[a].get();
        v.Des2 = Node[b].get();
        v.DataCoverage = ATree.DataCoverage(i);
        for (const int child : {a, b}) {
            TMLTreeNode &d = *Node[child];
            d.Anc = &v;
            const double length = ATree.isBLen() ? ATree.BLen(child) : 0.0;
            d.BLen = length < 0.0 ? 0.0 : length;
            if (ATree.isSE())
                d.SetSE(ATree.SE(child));
            // A tree's statistics are support values (every tree a bootstrap
            // or likelihood program writes carries them): they say nothing
            // about whether a length may move, so no branch is fixed here.
            d.FixedBLen = false;
        }
    }
    for (int j = 0; j < n; ++j)
        Node[j]->OutgroupMember = ATree.IsOutgroupMember(j);
    Root = nullptr;
    for (int i = 0; i < 2 * n - 1 && !Root; ++i)
        if (!Node[i]->Anc)
            Root = Node[i].get();
    Root->Des1->BLen += Root->Des2->BLen;
    Root->Des2->BLen = 0.0;
    if (ATree.isSE()) {
        Root->Des1->SetSE(Root->Des1->GetSE() + Root->Des2->GetSE());
        Root->Des2->SetSE(0.0);
    }
    Initialized = false;
    UpdateCladeSizes();
}

void TMLTree::ShareRootBranchSE()
{
    if (Root && Root->Des1 && Root->Des2)
        Root->Des1->SetSE(Root->Des2->GetSE());
}

std::vector<TMLTreeNode *> CladePostOrder(TMLTreeNode &AStart)
{
    std::vector<TMLTreeNode *> order;
    std::vector<TMLTreeNode *> stack{&AStart};
    while (!stack.empty()) {
        TMLTreeNode *v = stack.back();
        stack.pop_back();
        order.push_back(v);
        if (!v->IsOTU()) {
            stack.push_back(v->Des1);
            stack.push_back(v->Des2);
        }
    }
    std::reverse(order.begin(), order.end());
    return order;
}

void TMLTree::UpdateCladeSizes()
{
    std::vector<TMLTreeNode *> order = CladePostOrder(*Root);
    for (TMLTreeNode *v : order) {
        if (v->IsOTU())
            continue;
        v->CladeSize = v->Des1->CladeSize + v->Des2->CladeSize;
        v->Depth = std::max(v->Des1->Depth, v->Des2->Depth) + 1;
    }
    // Reversed, a pre-order visit is a post-order: descendants first. The
    // passes take the larger subtree of every node first, so the blocks of
    // its root wait only for the smaller one and are more likely still in
    // the cache when the node reads them.
    order.clear();
    std::vector<TMLTreeNode *> stack{Root};
    while (!stack.empty()) {
        TMLTreeNode *v = stack.back();
        stack.pop_back();
        order.push_back(v);
        if (!v->IsOTU()) {
            const bool firstLarger = v->Des1->CladeSize >= v->Des2->CladeSize;
            stack.push_back(firstLarger ? v->Des1 : v->Des2);
            stack.push_back(firstLarger ? v->Des2 : v->Des1);
        }
    }
    FPostOrder.assign(order.rbegin(), order.rend());
    FitSideBlocks();
    // A topology linked anew is set up by Initialize; one changed in place
    // keeps its configurations current here.
    if (Initialized)
        BuildSiteConfig(false);
}

bool TMLTree::GetTreeData(TTreeData &ATree) const
{
    ATree.SetIsBLen(true);
    ATree.SetIsSE(true);
    const int n = NoOfOTUs;
    for (int k = n; k < 2 * n - 1; ++k) {
        const TMLTreeNode &v = *Node[k];
        ATree.NodeArray(k - n).des1 = v.Des1->Index;
        ATree.NodeArray(k - n).des2 = v.Des2->Index;
        ATree.SetDataCoverage(k - n, v.DataCoverage);
        for (const TMLTreeNode *d : {v.Des1, v.Des2}) {
            ATree.SetBLen(d->Index, d->BLen);
            ATree.SetSE(d->Index, d->GetSE());
        }
    }
    ATree.Value = LogL;
    for (int j = 0; j < n; ++j)
        ATree.SetIsOutgroupMember(j, Node[j]->OutgroupMember);
    return true;
}

std::int64_t TMLTree::MemorySize() const
{
    std::int64_t size = std::int64_t(Node.size()) * (Node[0] ? Node[0]->MemorySize() : 0);
    for (int i = NoOfOTUs; i < 2 * NoOfOTUs - 1; ++i)
        size += Node[i]->MemorySize() - Node[0]->MemorySize();
    size += std::int64_t(NoOfOTUs) * NoOfSites + 209;
    size += Model->SeqDataType == SeqDataTypeAminoAcid
                ? EstimateProteinModelMemory(NoOfSites, Model->NoOfRates)
                : EstimateDNAModelMemory(NoOfSites, Model->NoOfRates);
    return size;
}

void TMLTree::DoProgress(int APercent, const QString &AStatus)
{
    // A stop once asked for stays asked for.
    if (OnProgress && !Canceled)
        Canceled = QuietProgress ? OnProgress(MLProgressAskOnly, QString())
                                 : OnProgress(APercent, AStatus);
    if (Canceled)
        RaiseUserStopped();
}

bool TMLTree::StopAskedInPass()
{
    if (Canceled)
        return true;
    if (!OnProgress)
        return false;
    const std::int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::chrono::steady_clock::now().time_since_epoch())
                                 .count();
    if (now - FLastStopPoll < StopPollMs)
        return false;
    FLastStopPoll = now;
    Canceled = OnProgress(MLProgressAskOnly, QString());
    return Canceled;
}

// ---- TMLTree: likelihood ----------------------------------------------------

void TMLTree::InitTipLikelihoods()
{
    // The site patterns are what every node's pass reads; on a long
    // alignment making them is a step of its own that the user sees. A tree
    // already stopped is not stopped again here: its owner is winding up.
    const auto report = [this](int APercent, const char *AStatus) {
        if (!Canceled)
            DoProgress(APercent, QString::fromLatin1(AStatus));
    };
    report(0, "Initializing site configuration");
    FConfigLinks.clear();
    Patterns.Build(Seqs, *Model);
    FNoOfPatterns = Patterns.NoOfPatterns();
    AllocateBlocks();
    InitGapColumns();
}

void TMLTree::AllocateBlocks()
{
    const int R = Model->NoOfRates;
    const int S = Model->NoOfStates;
    const std::size_t size = std::size_t(FNoOfPatterns) * R * S;
    // New blocks are not filled (TMLBlock). Upper blocks are made when
    // first computed (AcquireUpper); the old ones may be of another size.
    FUpper = {};
    for (int i = NoOfOTUs; i < 2 * NoOfOTUs - 1; ++i) {
        TMLTreeNode &v = *Node[i];
        v.NoOfPatterns = FNoOfPatterns;
        TMLBlock().swap(v.L0);
        TMLScaleBlock().swap(v.Scale0);
        // The codes are new: every configuration index is made again.
        v.PairKey1 = v.PairKey2 = v.ConfigKey = 0;
        v.PairFits = false;
    }
    FitSideBlocks();
    // Nothing lies above the root: its upper block is the one block read
    // before a pass has written it.
    FitBlock(Root->L0, size);
    FitBlock(Root->Scale0, FNoOfPatterns);
    std::fill(Root->L0.begin(), Root->L0.end(), 1.0);
    std::fill(Root->Scale0.begin(), Root->Scale0.end(), 0);
    for (int i = 0; i < NoOfOTUs; ++i) {
        Node[i]->NoOfPatterns = FNoOfPatterns;
        Node[i]->TipSide.assign(std::size_t(Patterns.TipTableRows()) * R * S, 0.0);
    }
    FitBlock(FSide.Below, size);
    FitBlock(FSide.BelowScale, FNoOfPatterns);
    // Only the steps without a spectral form read a block above the branch:
    // made by the first of them.
    TMLBlock().swap(FSide.Above);
    TMLScaleBlock().swap(FSide.AboveScale);
    FSide.Sum.assign(FNoOfPatterns, 0.0);
    FSide.SumScale.assign(FNoOfPatterns, 0);
    FSide.Freq.assign(S, 0.0);
}

void TMLTree::FitSideBlocks()
{
    // A new tree's blocks are made zeroed page by page by the system, which
    // on a large tree takes longer than a pass: on all the threads. Each
    // node's work touches that node and its children alone, once the
    // configuration indices, which hang on each other, are made.
    FitPairIndices();
    const int count = NoOfOTUs - 1;
    OnNodes(NodeTeam(count), count, [&](int, int AItem) {
        TMLTreeNode &v = *Node[std::size_t(NoOfOTUs + AItem)];
        FitSideBlock(v, true);
        FitSideBlock(v, false);
    });
}

void TMLTree::FitSideBlock(TMLTreeNode &AAnc, bool AFirst)
{
    TMLTreeNode *child = AFirst ? AAnc.Des1 : AAnc.Des2;
    if (!child)
        return;
    const bool block = !child->IsOTU() && !HasPairSide(*child);
    const std::size_t size = block ? BlockLength() : 0;
    FitBlock(AFirst ? AAnc.L1 : AAnc.L2, size);
    FitBlock(AFirst ? AAnc.Scale1 : AAnc.Scale2, block ? std::size_t(FNoOfPatterns) : 0);
}

std::uint64_t TMLTree::ConfigKeyOf(const TMLTreeNode &ANode)
{
    if (ANode.IsOTU())
        return std::uint64_t(ANode.Index) + 1;
    return ANode.PairFits ? ANode.ConfigKey : 0;
}

bool TMLTree::FitPairIndex(TMLTreeNode &AClade) const
{
    if (AClade.IsOTU())
        return false;
    const std::uint64_t key1 = ConfigKeyOf(*AClade.Des1);
    const std::uint64_t key2 = ConfigKeyOf(*AClade.Des2);
    if (key1 && key2 && AClade.PairKey1 == key1 && AClade.PairKey2 == key2)
        return AClade.PairFits;
    AClade.PairKey1 = key1;
    AClade.PairKey2 = key2;
    AClade.PairFits = false;
    AClade.ConfigKey = 0;
    const auto rowsOf = [this](const TMLTreeNode &AChild) {
        return AChild.IsOTU()
                   ? std::pair(Patterns.Codes(AChild.Index), Patterns.TipTableRows())
                   : std::pair(AChild.PairIndex.data(), static_cast<int>(AChild.PairCodes1.size()));
    };
    const auto clear = [&AClade] {
        std::vector<std::uint8_t>().swap(AClade.PairIndex);
        std::vector<std::uint8_t>().swap(AClade.PairCodes1);
        std::vector<std::uint8_t>().swap(AClade.PairCodes2);
        std::vector<double>().swap(AClade.PairSide);
        std::vector<int>().swap(AClade.PairScale);
    };
    if (!key1 || !key2) {
        clear();
        return false;
    }
    // A cherry's table never costs more than its block; a larger clade's
    // rows are read through the index, which pays when they are few.
    const bool cherry = AClade.Des1->IsOTU() && AClade.Des2->IsOTU();
    const std::size_t most =
        cherry ? MaxCladeConfigs : std::min<std::size_t>(MaxCladeConfigs, FNoOfPatterns / 2);
    const auto [codes1, rows1] = rowsOf(*AClade.Des1);
    const auto [codes2, rows2] = rowsOf(*AClade.Des2);
    AClade.PairCodes1.clear();
    AClade.PairCodes2.clear();
    AClade.PairIndex.resize(FNoOfPatterns);
    std::vector<std::uint8_t> slot(std::size_t(rows1) * rows2, std::uint8_t(MaxCladeConfigs));
    for (int p = 0; p < FNoOfPatterns; ++p) {
        std::uint8_t &config = slot[std::size_t(codes1[p]) * rows2 + codes2[p]];
        if (config == MaxCladeConfigs) {
            if (AClade.PairCodes1.size() == most) {
                clear();
                return false;
            }
            config = static_cast<std::uint8_t>(AClade.PairCodes1.size());
            AClade.PairCodes1.push_back(codes1[p]);
            AClade.PairCodes2.push_back(codes2[p]);
        }
        AClade.PairIndex[p] = config;
    }
    AClade.PairFits = true;
    AClade.ConfigKey = FConfigStamp.fetch_add(1, std::memory_order_relaxed) + 1;
    // Sized with the index: a table read before its first pass is stale,
    // as a block would be, not missing.
    AClade.PairSide.resize(AClade.PairCodes1.size() * Model->NoOfRates * Model->NoOfStates);
    AClade.PairScale.resize(AClade.PairCodes1.size());
    return true;
}

void TMLTree::FitPairIndices()
{
    FTableOrder.clear();
    for (TMLTreeNode *v : FPostOrder)
        if (v != Root && FitPairIndex(*v))
            FTableOrder.push_back(v);
    // By depth: the tables of one depth read only those below it, so each
    // depth's are made at once.
    std::stable_sort(
        FTableOrder.begin(), FTableOrder.end(),
        [](const TMLTreeNode *a, const TMLTreeNode *b) { return a->Depth < b->Depth; });
}

bool TMLTree::HasPairSide(const TMLTreeNode &AChild)
{
    return !AChild.IsOTU() && AChild.PairFits && AChild.PairKey1 == ConfigKeyOf(*AChild.Des1) &&
           AChild.PairKey2 == ConfigKeyOf(*AChild.Des2);
}

bool TMLTree::ComputePairSide(TMLTreeNode &AClade) const
{
    if (!FitPairIndex(AClade))
        return false;
    const int configs = static_cast<int>(AClade.PairCodes1.size());
    const TMLKernelShape shape{configs, Model->NoOfRates, Model->NoOfStates};
    AClade.PairSide.resize(std::size_t(configs) * shape.Rates * shape.States);
    AClade.PairScale.resize(configs);
    const auto table = [](const TMLTreeNode &AChild, const std::vector<std::uint8_t> &ARows) {
        return AChild.IsOTU()
                   ? MLTableSide(ARows.data(), AChild.TipSide.data())
                   : MLTableSide(ARows.data(), AChild.PairSide.data(), AChild.PairScale.data());
    };
    // The same products a block would hold, once per configuration.
    MLCombineThroughBranch(shape, AClade.ProbFlat.data(), IsZeroBranch(AClade.BLen),
                           table(*AClade.Des1, AClade.PairCodes1),
                           table(*AClade.Des2, AClade.PairCodes2), AClade.PairSide.data(),
                           AClade.PairScale.data(), Scaling);
    return true;
}

TMLSideView TMLTree::DesSide(const TMLTreeNode &AAnc, bool AFirst) const
{
    const TMLTreeNode &child = AFirst ? *AAnc.Des1 : *AAnc.Des2;
    if (child.IsOTU())
        return MLTableSide(Patterns.Codes(child.Index), child.TipSide.data());
    if (HasPairSide(child))
        return MLTableSide(child.PairIndex.data(), child.PairSide.data(), child.PairScale.data());
    const TMLTreeNode &holder = AAnc.BlockHolder(AFirst ? 1 : 2);
    return AFirst ? MLBlockSide(holder.L1.data(), holder.Scale1.data())
                  : MLBlockSide(holder.L2.data(), holder.Scale2.data());
}

TMLSideView TMLTree::SiblingSide(const TMLTreeNode &AChild) const
{
    return DesSide(*AChild.Anc, &AChild != AChild.Anc->Des1);
}

TMLSideView TMLTree::UpperSide(const TMLTreeNode &AReader)
{
    const TMLTreeNode &ANode = AReader.BlockHolder(0);
    if (ANode.L0.empty())
        throw EVexaError(
            QStringLiteral(
                "The likelihood tree's upper partial likelihoods at node %1 were read before "
                "they were computed.")
                .arg(ANode.Index));
    return MLBlockSide(ANode.L0.data(), ANode.Scale0.data());
}

void TMLTree::ComputeTipSide(TMLTreeNode &ATaxon) const
{
    const TMLKernelShape shape = Shape();
    const int rows = Patterns.TipTableRows();
    ATaxon.TipSide.resize(std::size_t(rows) * shape.Rates * shape.States);
    MLTipSideTable(shape, ATaxon.ProbFlat.data(), IsZeroBranch(ATaxon.BLen), Patterns.TipTable(),
                   rows, ATaxon.TipSide.data());
}

TMLKernelShape TMLTree::Shape() const
{
    return TMLKernelShape{FNoOfPatterns, Model->NoOfRates, Model->NoOfStates};
}

void TMLTree::ComputeNodeProbMatrices(TMLTreeNode &ANode)
{
    if (!ANode.Anc)
        return;
    Model->ComputeProbMatrices(ANode.Prob, ANode.BLen);
    ANode.FlattenProb();
}

void TMLTree::ComputeProbMatrices()
{
    const int nodes = 2 * NoOfOTUs - 1;
    TWorkerTeam *team = NodeTeam(nodes);
    // The models keep scratch space of their own: on a team every worker
    // computes with a copy of the current model, which it makes itself
    // with its first node, all workers at once. Made one after the other
    // by the coordinator, the copies took longer than a small tree's
    // matrices. Nobody computes with the model itself meanwhile, so every
    // copy reads it unchanged.
    std::vector<char> copied(team ? std::size_t(team->NoOfWorkers()) : 0, 0);
    FMatrixModels.resize(copied.size());
    OnNodes(team, nodes, [&](int AWorker, int ANode) {
        TMLTreeNode &v = *Node[ANode];
        if (!v.Anc)
            return;
        TGammaRateVariationModel *model = Model;
        if (team) {
            std::unique_ptr<TGammaRateVariationModel> &copy = FMatrixModels[std::size_t(AWorker)];
            if (!copied[std::size_t(AWorker)]) {
                copy = Model->Clone();
                copied[std::size_t(AWorker)] = 1;
            }
            model = copy.get();
        }
        model->ComputeProbMatrices(v.Prob, v.BLen);
        v.FlattenProb();
    });
}

void TMLTree::ComputeSide(TMLTreeNode &AChild)
{
    ComputeSide(AChild, nullptr);
}

bool TMLTree::PrepareSide(TMLTreeNode &AChild)
{
    if (AChild.IsOTU()) {
        ComputeTipSide(AChild);
        return false;
    }
    const bool table = ComputePairSide(AChild);
    FitSideBlock(*AChild.Anc, &AChild == AChild.Anc->Des1);
    return !table;
}

void TMLTree::ComputeSide(TMLTreeNode &AChild, TWorkerTeam *ATeam)
{
    if (!PrepareSide(AChild))
        return;
    const TSideRef side = SideAtAncestor(AChild);
    double *out = side.Values.data();
    int *scale = side.Scale.data();
    OnPatterns(ATeam, [&](int AFirst, int ACount) {
        ComputeSideRange(AChild, out, scale, AFirst, ACount);
    });
}

void TMLTree::DeferSide(TMLTreeNode &AChild)
{
    if (PrepareSide(AChild))
        FDeferred.push_back({&AChild, false});
}

void TMLTree::DeferL0(TMLTreeNode &ANode)
{
    if (ANode.IsOTU() || !ANode.Anc)
        return;
    AcquireUpper(ANode);
    FDeferred.push_back({&ANode, true});
}

void TMLTree::RunDeferred(int AFirst, int ACount) const
{
    for (const TDeferredRange &d : FDeferred) {
        if (d.Upper) {
            ComputeL0Range(*d.Node, AFirst, ACount);
            continue;
        }
        const TSideRef side = SideAtAncestor(*d.Node);
        ComputeSideRange(*d.Node, side.Values.data(), side.Scale.data(), AFirst, ACount);
    }
}

void TMLTree::FlushDeferred()
{
    if (FDeferred.empty())
        return;
    OnPatterns(PatternTeam(), [&](int AFirst, int ACount) { RunDeferred(AFirst, ACount); });
    FDeferred.clear();
}

void TMLTree::CombineRange(const TMLTreeNode &ABranch, const TMLSideView &A, const TMLSideView &B,
                           const int *APrevious, double *AOut, int *AScale, int AFirst,
                           int ACount) const
{
    MLCombineByConfig(Shape(), ABranch.ProbFlat.data(), IsZeroBranch(ABranch.BLen), A, B, APrevious,
                      AFirst, ACount, AOut, AScale, Scaling);
}

void TMLTree::ComputeSideRange(const TMLTreeNode &AChild, double *AOut, int *AScale, int AFirst,
                               int ACount) const
{
    CombineRange(AChild, DesSide(AChild, true), DesSide(AChild, false), SideConfigToCopy(AChild),
                 AOut, AScale, AFirst, ACount);
}

void TMLTree::ComputeL1(TMLTreeNode &ANode)
{
    if (!ANode.IsOTU())
        ComputeSide(*ANode.Des1);
}

void TMLTree::ComputeL2(TMLTreeNode &ANode)
{
    if (!ANode.IsOTU())
        ComputeSide(*ANode.Des2);
}

bool TMLTree::AcquireUpper(TMLTreeNode &ANode, TUpperPool &APool) const
{
    const std::size_t size = BlockLength();
    if (ANode.L0.size() == size && ANode.Scale0.size() == std::size_t(FNoOfPatterns))
        return false;
    if (!APool.Blocks.empty()) {
        ANode.L0.swap(APool.Blocks.back());
        ANode.Scale0.swap(APool.Scales.back());
        APool.Blocks.pop_back();
        APool.Scales.pop_back();
    }
    FitBlock(ANode.L0, size);
    FitBlock(ANode.Scale0, FNoOfPatterns);
    return true;
}

void TMLTree::ReleaseUpper(TMLTreeNode &ANode, TUpperPool &APool)
{
    APool.Blocks.emplace_back().swap(ANode.L0);
    APool.Scales.emplace_back().swap(ANode.Scale0);
}

TMLTree::TSideRef TMLTree::SideAtAncestor(TMLTreeNode &ANode)
{
    TMLTreeNode &anc = *ANode.Anc;
    return &ANode == anc.Des1 ? TSideRef{anc.L1, anc.Scale1} : TSideRef{anc.L2, anc.Scale2};
}

bool TMLTree::BorrowSide(TMLTreeNode &ANode) const
{
    if (!ANode.Anc || !ANode.L0.empty())
        return false;
    const TSideRef side = SideAtAncestor(ANode);
    if (side.Values.size() != BlockLength() || side.Scale.size() != std::size_t(FNoOfPatterns))
        return false;
    ANode.L0.swap(side.Values);
    ANode.Scale0.swap(side.Scale);
    return true;
}

void TMLTree::ReturnSide(TMLTreeNode &ANode)
{
    const TSideRef side = SideAtAncestor(ANode);
    side.Values.swap(ANode.L0);
    side.Scale.swap(ANode.Scale0);
    TMLBlock().swap(ANode.L0);
    TMLScaleBlock().swap(ANode.Scale0);
}

bool TMLTree::HasUpperBlocks() const
{
    const std::size_t size = BlockLength();
    for (int i = NoOfOTUs; i < 2 * NoOfOTUs - 1; ++i)
        if (Node[i]->L0.size() != size)
            return false;
    return true;
}

void TMLTree::ReleaseUpperBlocks()
{
    for (int i = NoOfOTUs; i < 2 * NoOfOTUs - 1; ++i) {
        TMLTreeNode &v = *Node[i];
        if (&v != Root && !v.L0.empty())
            ReleaseUpper(v);
    }
}

void TMLTree::ComputeUpperBlockAlone(TMLTreeNode &ANode) const
{
    FitBlock(ANode.L0, BlockLength());
    FitBlock(ANode.Scale0, std::size_t(FNoOfPatterns));
    ComputeL0Range(ANode, 0, FNoOfPatterns);
}

void TMLTree::FreeUpperBlock(TMLTreeNode &ANode)
{
    TMLBlock().swap(ANode.L0);
    TMLScaleBlock().swap(ANode.Scale0);
}

void TMLTree::ComputeL0(TMLTreeNode &ANode)
{
    ComputeL0(ANode, nullptr);
}

void TMLTree::ComputeL0(TMLTreeNode &ANode, TWorkerTeam *ATeam)
{
    if (ANode.IsOTU() || !ANode.Anc)
        return;
    AcquireUpper(ANode);
    OnPatterns(ATeam, [&](int AFirst, int ACount) { ComputeL0Range(ANode, AFirst, ACount); });
}

void TMLTree::ComputeL0Range(TMLTreeNode &ANode, int AFirst, int ACount) const
{
    if (ANode.IsOTU() || !ANode.Anc)
        return;
    CombineRange(ANode, UpperSide(*ANode.Anc), SiblingSide(ANode), UpperConfigToCopy(ANode),
                 ANode.L0.data(), ANode.Scale0.data(), AFirst, ACount);
}

void TMLTree::PreparePass()
{
    EnsureSiteConfig();
    FitSideBlocks();
    PrepareTables();
}

void TMLTree::PrepareUpper(const std::vector<TMLTreeNode *> &ANodes)
{
    EnsureSiteConfig();
    RefreshFreq();
    // Blocks from the pool first; new ones are allocated, and filled with
    // zeros, on all the threads of a large tree.
    const std::size_t size = BlockLength();
    std::vector<TMLTreeNode *> fresh;
    for (TMLTreeNode *v : ANodes) {
        if (v->IsOTU() || !v->Anc ||
            (v->L0.size() == size && v->Scale0.size() == std::size_t(FNoOfPatterns)))
            continue;
        if (FUpper.Blocks.empty())
            fresh.push_back(v);
        else
            AcquireUpper(*v);
    }
    const int count = static_cast<int>(fresh.size());
    OnNodes(NodeTeam(count), count, [&](int, int ANode) {
        FitBlock(fresh[std::size_t(ANode)]->L0, size);
        FitBlock(fresh[std::size_t(ANode)]->Scale0, std::size_t(FNoOfPatterns));
    });
}

void TMLTree::PrepareTables()
{
    // The taxa's and table clades' sides are whole small tables: computed
    // here, once, so that no two workers write one; on a large tree the
    // tables are shared out node by node, the taxa's first, then the
    // clades' depth by depth, each from the tables below it.
    RefreshFreq();
    OnNodes(NodeTeam(NoOfOTUs), NoOfOTUs, [&](int, int ANode) { ComputeTipSide(*Node[ANode]); });
    for (std::size_t from = 0; from < FTableOrder.size();) {
        std::size_t to = from;
        while (to < FTableOrder.size() && FTableOrder[to]->Depth == FTableOrder[from]->Depth)
            ++to;
        const int count = static_cast<int>(to - from);
        OnNodes(NodeTeam(count), count,
                [&](int, int ANode) { ComputePairSide(*FTableOrder[from + std::size_t(ANode)]); });
        from = to;
    }
}

void TMLTree::PassRange(int AFirst, int ACount)
{
    // Node after node over the whole range: on whole blocks the kernels
    // stream, which measured faster than walking the tree chunk by chunk.
    for (TMLTreeNode *v : FPostOrder) {
        if (v->IsOTU())
            continue;
        if (!v->Des1->IsOTU() && !HasPairSide(*v->Des1))
            ComputeSideRange(*v->Des1, v->L1.data(), v->Scale1.data(), AFirst, ACount);
        if (!v->Des2->IsOTU() && !HasPairSide(*v->Des2))
            ComputeSideRange(*v->Des2, v->L2.data(), v->Scale2.data(), AFirst, ACount);
    }
    RootSumsRange(AFirst, ACount);
}

void TMLTree::UpperRange(const std::vector<TMLTreeNode *> &ANodes, int AFirst, int ACount)
{
    for (TMLTreeNode *v : ANodes)
        ComputeL0Range(*v, AFirst, ACount);
    RootSumsRange(AFirst, ACount);
}

void TMLTree::RootSumsRange(int AFirst, int ACount)
{
    const TMLKernelShape shape{ACount, Model->NoOfRates, Model->NoOfStates};
    const int block = shape.Rates * shape.States;
    MLTripleSums(shape, FSide.Freq.data(), DesSide(*Root, true).From(AFirst, block),
                 DesSide(*Root, false).From(AFirst, block), TMLSideView{},
                 FSide.Sum.data() + AFirst, FSide.SumScale.data() + AFirst);
}

double TMLTree::TeamUpperPass(const std::vector<TMLTreeNode *> &ANodes)
{
    PrepareUpper(ANodes);
    return SumOverTeam(Team(),
                       [&](int, int AFirst, int ACount) { UpperRange(ANodes, AFirst, ACount); });
}

double TMLTree::TeamPass()
{
    TWorkerTeam &team = Team();
    PreparePass();
    const double logL =
        SumOverTeam(team, [&](int, int AFirst, int ACount) { PassRange(AFirst, ACount); });
    FBlocksBehind = false;
    return logL;
}

double TMLTree::SumOverTeam(TWorkerTeam &ATeam,
                            const std::function<void(int AWorker, int AFirst, int ACount)> &ARange)
{
    FSide.Chunks.resize(std::size_t(NoOfPatternChunks()));
    // Few long ranges: node after node, the kernels stream through them.
    OnWorkerPatterns(&ATeam, [&](int AWorker, int AFirst, int ACount) {
        ARange(AWorker, AFirst, ACount);
        SumPatternChunks(FSide.Sum.data(), nullptr, nullptr, FSide.SumScale.data(), *Model, AFirst,
                         ACount, FSide.Chunks.data());
    });
    double d1 = 0.0, d2 = 0.0;
    return AddPatternChunks(FSide.Chunks.data(), d1, d2);
}

double TMLTree::ComputeLogLikelihood()
{
    if (FStretchDepth > 0)
        return InCacheLogLikelihood();
    if (PatternTeam())
        return TeamPass();
    PreparePass();
    PassRange(0, FNoOfPatterns);
    FBlocksBehind = false;
    return SumPatternLogLikelihoods();
}

// ---- TMLTree: the post-order pass that keeps no blocks ---------------------

// One internal node's side at its ancestor from its descendants' sides: a
// scratch slot each, or (slot -1) the table the view reads.
struct TMLInCacheStep
{
    const TMLTreeNode *Node = nullptr;
    int Out = -1;
    int In1 = -1, In2 = -1;
    TMLSideView Table1, Table2;
};

struct TMLInCachePlan
{
    // In post-order; Root reads the root's two sides (no Out).
    std::vector<TMLInCacheStep> Steps;
    TMLInCacheStep Root;
    int Slots = 0;
    // The length of a run, the patterns of one scratch side.
    int Patterns = 0;
    std::vector<int> SlotOf, Free;
    // A worker's slots lie in blocks of the tree's block size, as many
    // slots a block as fit: side blocks, which no pass reads in the stretch,
    // lent to it when it began, else the memory the pool of upper blocks
    // gave back (see InCacheLogLikelihood).
    struct TScratch
    {
        std::vector<TMLBlock> Values;
        std::vector<int> Scale;
    };
    // One a worker, grown for a deeper tree; freed when the outermost
    // stretch closes, after the lent blocks went back.
    std::vector<TScratch> Scratch;
    // A side block lent: its node and side, and where in Scratch it is.
    struct TLent
    {
        TMLTreeNode *Node;
        bool First;
        std::size_t Worker, Index;
    };
    std::vector<TLent> Lent;

    // The lent blocks back to their nodes (their values out of date, as the
    // stretch leaves every side block) and the scratch freed.
    void EndStretch()
    {
        for (const TLent &l : Lent) {
            TMLBlock &side = l.First ? l.Node->L1 : l.Node->L2;
            side.swap(Scratch[l.Worker].Values[l.Index]);
        }
        Lent.clear();
        Scratch.clear();
    }
};

TMLEvaluationStretch::TMLEvaluationStretch(TMLTree &ATree)
    : FTree(ATree), FUncaught(std::uncaught_exceptions())
{
    ++FTree.FStretchDepth;
}

TMLEvaluationStretch::~TMLEvaluationStretch() noexcept(false)
{
    if (--FTree.FStretchDepth > 0)
        return;
    // The branch passes after it take the same memory for their blocks.
    if (FTree.FInCache)
        FTree.FInCache->EndStretch();
    if (!FTree.FBlocksBehind)
        return;
    if (std::uncaught_exceptions() > FUncaught) {
        try {
            FTree.KeepBlocksOnThisThread();
        } catch (...) {
            // Out of memory amid another failure: the blocks stay behind,
            // as a pass cut short would leave them.
        }
        return;
    }
    try {
        FTree.ComputeLogLikelihood();
    } catch (const EVexaStopped &) {
        // A stop cuts the team's rounds short: the last evaluation's
        // blocks are made whole before it goes on.
        FTree.KeepBlocksOnThisThread();
        throw;
    }
}

void TMLTree::KeepBlocksOnThisThread()
{
    // With one thread no pass takes the team, and none asks whether to stop.
    struct TThreads
    {
        int &Count;
        const int Kept;
        ~TThreads() { Count = Kept; }
    } threads{NoOfThreads, NoOfThreads};
    NoOfThreads = 1;
    ComputeLogLikelihood();
}

void TMLTree::PlanInCachePass()
{
    if (!FInCache)
        FInCache = std::make_unique<TMLInCachePlan>();
    TMLInCachePlan &plan = *FInCache;
    plan.Steps.clear();
    plan.SlotOf.assign(Node.size(), -1);
    plan.Free.clear();
    plan.Slots = 0;
    const auto input = [&](const TMLTreeNode &AAnc, bool AFirst, int &ASlot, TMLSideView &ATable) {
        ASlot = plan.SlotOf[std::size_t((AFirst ? AAnc.Des1 : AAnc.Des2)->Index)];
        if (ASlot < 0)
            ATable = DesSide(AAnc, AFirst);
    };
    for (const TMLTreeNode *v : FPostOrder) {
        if (v->IsOTU() || (v != Root && HasPairSide(*v)))
            continue;
        TMLInCacheStep step;
        step.Node = v;
        input(*v, true, step.In1, step.Table1);
        input(*v, false, step.In2, step.Table2);
        if (v == Root) {
            plan.Root = step;
            continue;
        }
        // The slot is taken before the inputs go back: no step writes what
        // it reads.
        if (plan.Free.empty())
            plan.Free.push_back(plan.Slots++);
        step.Out = plan.Free.back();
        plan.Free.pop_back();
        for (const int in : {step.In1, step.In2})
            if (in >= 0)
                plan.Free.push_back(in);
        plan.SlotOf[std::size_t(v->Index)] = step.Out;
        plan.Steps.push_back(step);
    }
    const std::size_t block = std::size_t(Model->NoOfRates) * Model->NoOfStates;
    plan.Patterns = static_cast<int>(std::clamp<std::size_t>(
        ScratchSideBytes / (block * sizeof(double)), MinScratchPatterns, MaxScratchPatterns));
}

void TMLTree::InCacheRange(int AWorker, int AFirst, int ACount)
{
    TMLInCachePlan &plan = *FInCache;
    TMLInCachePlan::TScratch &scratch = plan.Scratch[std::size_t(AWorker)];
    const int block = Model->NoOfRates * Model->NoOfStates;
    // A worker's share of a small alignment is shorter than a run: its
    // slots hold that share only.
    const int n = std::max(1, std::min(plan.Patterns, ACount));
    const std::size_t stride = std::size_t(n) * block;
    const std::size_t blockSize = std::size_t(FNoOfPatterns) * block;
    const int perBlock = static_cast<int>(blockSize / stride);
    const std::size_t blocks = std::size_t((plan.Slots + perBlock - 1) / perBlock);
    for (TMLBlock &b : scratch.Values)
        if (b.size() != blockSize)
            TMLBlock().swap(b);
    while (scratch.Values.size() < blocks)
        scratch.Values.emplace_back();
    for (TMLBlock &b : scratch.Values)
        if (b.empty())
            b.resize(blockSize);
    if (scratch.Scale.size() < std::size_t(plan.Slots) * n)
        scratch.Scale.resize(std::size_t(plan.Slots) * n);
    int *scale = scratch.Scale.data();
    const auto slot = [&](int ASlot) {
        return scratch.Values[std::size_t(ASlot / perBlock)].data() +
               std::size_t(ASlot % perBlock) * stride;
    };
    // A slot holds the run from its first pattern on; a pattern's values
    // do not depend on the run it falls in.
    const auto side = [&](int ASlot, const TMLSideView &ATable, int AFrom) {
        return ASlot < 0 ? ATable.From(AFrom, block)
                         : MLBlockSide(slot(ASlot), scale + std::size_t(ASlot) * n);
    };
    for (int from = AFirst, end = AFirst + ACount; from < end; from += n) {
        const TMLKernelShape shape{std::min(n, end - from), Model->NoOfRates, Model->NoOfStates};
        for (const TMLInCacheStep &s : plan.Steps)
            MLCombineThroughBranch(shape, s.Node->ProbFlat.data(), IsZeroBranch(s.Node->BLen),
                                   side(s.In1, s.Table1, from), side(s.In2, s.Table2, from),
                                   slot(s.Out), scale + std::size_t(s.Out) * n, Scaling);
        MLTripleSums(shape, FSide.Freq.data(), side(plan.Root.In1, plan.Root.Table1, from),
                     side(plan.Root.In2, plan.Root.Table2, from), TMLSideView{},
                     FSide.Sum.data() + from, FSide.SumScale.data() + from);
    }
}

double TMLTree::InCacheLogLikelihood()
{
    PrepareTables();
    PlanInCachePass();
    FBlocksBehind = true;
    TWorkerTeam *team = PatternTeam();
    const std::size_t workers = team ? std::size_t(team->NoOfWorkers()) : 1;
    // No side or upper block is read in the stretch: before its scratch is
    // first made, each worker is lent as many side blocks as its scratch
    // takes at most, and the pool's blocks go back for those it still
    // lacks, so that the scratch takes their memory; the passes after the
    // stretch make the upper blocks again.
    if (FInCache->Scratch.empty() || FInCache->Scratch.front().Values.empty()) {
        const int slotsPerBlock =
            FNoOfPatterns / std::max(1, std::min(FInCache->Patterns, FNoOfPatterns));
        const std::size_t perWorker =
            std::size_t((FInCache->Slots + slotsPerBlock - 1) / slotsPerBlock);
        FInCache->Scratch.resize(std::max(FInCache->Scratch.size(), workers));
        const std::size_t size = BlockLength();
        std::size_t give = 0;
        auto next = FPostOrder.begin();
        for (std::size_t w = 0; w < workers; ++w) {
            std::vector<TMLBlock> &values = FInCache->Scratch[w].Values;
            while (values.size() < perWorker && next != FPostOrder.end()) {
                TMLTreeNode &v = **next;
                for (const bool first : {true, false}) {
                    TMLBlock &side = first ? v.L1 : v.L2;
                    if (values.size() < perWorker && side.size() == size) {
                        FInCache->Lent.push_back({&v, first, w, values.size()});
                        values.emplace_back().swap(side);
                    }
                }
                ++next;
            }
            give += perWorker - std::min(perWorker, values.size());
        }
        for (; give > 0 && !FUpper.Blocks.empty(); --give) {
            FUpper.Blocks.pop_back();
            FUpper.Scales.pop_back();
        }
    }
    FInCache->Scratch.resize(std::max(FInCache->Scratch.size(), workers));
    if (!team) {
        InCacheRange(0, 0, FNoOfPatterns);
        return SumPatternLogLikelihoods();
    }
    return SumOverTeam(
        *team, [&](int AWorker, int AFirst, int ACount) { InCacheRange(AWorker, AFirst, ACount); });
}

double TMLTree::ComputeUpperLikelihoods()
{
    const std::vector<TMLTreeNode *> preOrder(FPostOrder.rbegin(), FPostOrder.rend());
    if (PatternTeam()) {
        LogL = TeamUpperPass(preOrder);
        return LogL;
    }
    PrepareUpper(preOrder);
    UpperRange(preOrder, 0, FNoOfPatterns);
    LogL = SumPatternLogLikelihoods();
    return LogL;
}

void TMLTree::RefreshFreq()
{
    for (int k = 0; k < Model->NoOfStates; ++k)
        FSide.Freq[k] = Model->GetFreq(k);
}

double TMLTree::ComputeLogLikelihoodAtRoot()
{
    RefreshFreq();
    MLTripleSums(Shape(), FSide.Freq.data(), DesSide(*Root, true), DesSide(*Root, false),
                 TMLSideView{}, FSide.Sum.data(), FSide.SumScale.data());
    return SumPatternLogLikelihoods();
}

double TMLTree::ComputeLogLikelihoodAtNode(TMLTreeNode &ANode)
{
    if (ANode.IsOTU())
        return LogL;
    RefreshFreq();
    MLTripleSums(Shape(), FSide.Freq.data(), UpperSide(ANode), DesSide(ANode, true),
                 DesSide(ANode, false), FSide.Sum.data(), FSide.SumScale.data());
    return SumPatternLogLikelihoods();
}

double TMLTree::SumPatternLogLikelihoods() const
{
    return SumPatternLogLikelihoods(FSide.Sum.data(), FSide.SumScale.data(), *Model);
}

double TMLTree::SumPatternLogLikelihoods(const double *ASum, const int *AScale,
                                         const TSubstitutionModel &AModel) const
{
    double d1 = 0.0, d2 = 0.0;
    return SumPatternDerivatives(ASum, nullptr, nullptr, AScale, AModel, d1, d2);
}

double TMLTree::SumPatternDerivatives(const double *ASum, const double *ASum1, const double *ASum2,
                                      const int *AScale, const TSubstitutionModel &AModel,
                                      double &AD1, double &AD2) const
{
    AD1 = AD2 = 0.0;
    double total = 0.0;
    for (int from = 0; from < FNoOfPatterns; from += MLPatternChunk) {
        const TMLChunkSums chunk = SumPatternChunk(ASum, ASum1, ASum2, AScale, AModel, from);
        total += chunk.LogL;
        AD1 += chunk.D1;
        AD2 += chunk.D2;
    }
    return total;
}

void TMLTree::SumPatternChunks(const double *ASum, const double *ASum1, const double *ASum2,
                               const int *AScale, const TSubstitutionModel &AModel, int AFirst,
                               int ACount, TMLChunkSums *AChunks) const
{
    for (int from = AFirst; from < AFirst + ACount; from += MLPatternChunk)
        AChunks[from / MLPatternChunk] = SumPatternChunk(ASum, ASum1, ASum2, AScale, AModel, from);
}

double TMLTree::AddPatternChunks(const TMLChunkSums *AChunks, double &AD1, double &AD2) const
{
    AD1 = AD2 = 0.0;
    double total = 0.0;
    for (int c = 0, n = NoOfPatternChunks(); c < n; ++c) {
        total += AChunks[c].LogL;
        AD1 += AChunks[c].D1;
        AD2 += AChunks[c].D2;
    }
    return total;
}

int TMLTree::NoOfPatternChunks() const
{
    return (FNoOfPatterns + MLPatternChunk - 1) / MLPatternChunk;
}

TWorkerTeam &TMLTree::Team()
{
    const int threads = std::max(1, NoOfThreads);
    if (!FTeam || FTeam->NoOfWorkers() != threads)
        FTeam = std::make_unique<TWorkerTeam>(threads);
    return *FTeam;
}

TWorkerTeam *TMLTree::PatternTeam()
{
    // A few chunks a worker at least, or the rounds cost more than they share.
    if (NoOfThreads < 2 || NoOfPatternChunks() < 2 * std::min(NoOfThreads, 4))
        return nullptr;
    return &Team();
}

TWorkerTeam *TMLTree::NodeTeam(int ACount)
{
    return ACount >= 2 * MatrixNodesPerItem ? PatternTeam() : nullptr;
}

void TMLTree::OnNodes(TWorkerTeam *ATeam, int ACount,
                      const std::function<void(int AWorker, int ANode)> &AWork)
{
    if (!ATeam) {
        for (int i = 0; i < ACount; ++i)
            AWork(0, i);
        return;
    }
    const int workers = ATeam->NoOfWorkers();
    const int perItem =
        std::clamp((ACount + workers - 1) / workers, MinNodesPerItem, MatrixNodesPerItem);
    ATeam->ShareItems((ACount + perItem - 1) / perItem, [&](int AWorker, int AItem) {
        for (int i = AItem * perItem, end = std::min(ACount, i + perItem); i < end; ++i)
            AWork(AWorker, i);
    });
}

void TMLTree::OnPatterns(TWorkerTeam *ATeam,
                         const std::function<void(int AFirst, int ACount)> &AWork) const
{
    OnWorkerPatterns(ATeam, [&](int, int AFirst, int ACount) { AWork(AFirst, ACount); });
}

void TMLTree::OnWorkerPatterns(
    TWorkerTeam *ATeam, const std::function<void(int AWorker, int AFirst, int ACount)> &AWork) const
{
    const int chunks = NoOfPatternChunks();
    if (!ATeam || ATeam->NoOfWorkers() < 2 || chunks < 2) {
        AWork(0, 0, FNoOfPatterns);
        return;
    }
    // The same ranges in every round, range i to worker i unless it is
    // late: a worker finds the blocks of its patterns in its own cache,
    // where the rounds before left them. Rounds that split the patterns
    // otherwise would pass blocks from core to core, and between the
    // processors of a virtual machine that costs more than the share of a
    // branch step on a small tree.
    const int items = std::min(chunks, ATeam->NoOfWorkers());
    ATeam->ShareItems(items, [&](int AWorker, int AItem) {
        const auto range = TWorkerTeam::RangeOf(AItem, items, chunks);
        const int first = range.first * MLPatternChunk;
        AWork(AWorker, first, std::min(FNoOfPatterns, (range.second + 1) * MLPatternChunk) - first);
    });
}

TMLChunkSums TMLTree::SumPatternChunk(const double *ASum, const double *ASum1, const double *ASum2,
                                      const int *AScale, const TSubstitutionModel &AModel,
                                      int AFrom) const
{
    TMLChunkSums sums;
    const double invar = AModel.Invar;
    const bool useInvar = AModel.UseInvar && AModel.NoOfConstSites > 0;
    const double perCategory = (1.0 - invar) / AModel.NoOfRates;
    const std::vector<double> &weight = Patterns.Weight();
    const std::vector<std::uint32_t> &constStates = Patterns.ConstStates();
    const std::vector<int> &siteCount = Patterns.SiteCount();
    const int from = AFrom;
    const int count = std::min(MLPatternChunk, FNoOfPatterns - from);
    if (!useInvar) {
        // Without an invariant class every pattern takes the same path: the
        // chunk's sum on vectors where the processor has them.
        TMLPatternLogTerms terms;
        terms.Count = count;
        terms.PerCategory = perCategory;
        terms.Sum = ASum + from;
        terms.Sum1 = ASum1 ? ASum1 + from : nullptr;
        terms.Sum2 = ASum2 ? ASum2 + from : nullptr;
        terms.Scale = AScale + from;
        terms.Weight = weight.data() + from;
        terms.SiteCount = siteCount.data() + from;
        terms.ZeroSite = ZeroSiteLogLikelihood;
        if (MLPatternLogLikelihoods(terms, sums.LogL, sums.D1, sums.D2))
            return sums;
    }
    // The logarithms of the chunk at once, on vectors; then each pattern's
    // terms, and the sums in pattern order in a loop of their own, where
    // nothing else waits on them.
    double value[MLPatternChunk] = {}, logValue[MLPatternChunk], termL[MLPatternChunk],
           term1[MLPatternChunk], term2[MLPatternChunk];
    for (int i = 0; i < count; ++i) {
        const int p = from + i;
        double site = perCategory * ASum[p];
        if (AScale[p] == 0 && useInvar && constStates[p] != 0)
            site += Patterns.ConstFreq(p, AModel) * invar;
        value[i] = site;
    }
    MLLogs(value, count, logValue);
    for (int i = 0; i < count; ++i) {
        const int p = from + i;
        const double variable = perCategory * ASum[p];
        double logL;
        // What the variable part is divided by in d log(site) / dt.
        double denominator = 0.0;
        if (AScale[p] == 0) {
            const double site = value[i];
            logL = site > 0.0 ? logValue[i] : -std::numeric_limits<double>::infinity();
            denominator = site;
        } else {
            // Rescaled: the true value is variable * threshold^count; the
            // invariant term joins it in log space.
            double logVariable = variable > 0.0 ? logValue[i] + AScale[p] * MLLogScaleThreshold
                                                : -std::numeric_limits<double>::infinity();
            const double constant =
                useInvar && constStates[p] != 0 ? Patterns.ConstFreq(p, AModel) * invar : 0.0;
            denominator = variable;
            if (constant > 0.0 && ASum1) {
                // The invariant term in the scaled units of the variable
                // part; past the exponent range it leaves no slope to
                // speak of.
                const double exponent = std::log(constant) - AScale[p] * MLLogScaleThreshold;
                denominator = exponent < 700.0 ? variable + std::exp(exponent) : 0.0;
            }
            if (constant > 0.0) {
                const double logConstant = std::log(constant);
                const double top = std::max(logVariable, logConstant);
                logVariable =
                    top + std::log(std::exp(logVariable - top) + std::exp(logConstant - top));
            }
            logL = logVariable;
        }
        // A term of 0 leaves a sum's bits as they were.
        term1[i] = term2[i] = 0.0;
        if (std::isfinite(logL)) {
            termL[i] = weight[p] * logL;
            if (ASum1 && denominator > 0.0) {
                const double g = perCategory * ASum1[p] / denominator;
                term1[i] = weight[p] * g;
                term2[i] = weight[p] * (perCategory * ASum2[p] / denominator - g * g);
            }
        } else
            termL[i] = ZeroSiteLogLikelihood * siteCount[p];
    }
    double total = 0.0, d1 = 0.0, d2 = 0.0;
    for (int i = 0; i < count; ++i)
        total += termL[i];
    if (ASum1)
        for (int i = 0; i < count; ++i) {
            d1 += term1[i];
            d2 += term2[i];
        }
    sums.LogL = total;
    sums.D1 = d1;
    sums.D2 = d2;
    return sums;
}

double TMLTree::Initialize(bool AInitGamma)
{
    if (!Initialized) {
        InitTipLikelihoods();
        InitSiteConfig();
    }
    if (AInitGamma && (Model->NoOfRates > 1 || Model->UseInvar)) {
        // The shape estimate orders all sequences by distance, seconds on
        // large data: a model without a progress event of its own asks the
        // tree's whether to stop.
        struct TProgressLend
        {
            TGammaRateVariationModel &Model;
            bool Lent = false;
            ~TProgressLend()
            {
                if (Lent)
                    Model.OnProgress = nullptr;
            }
        } lend{*Model};
        if (!Model->OnProgress && OnProgress) {
            Model->OnProgress = [this](int, const QString &) {
                if (!Canceled)
                    Canceled = OnProgress(MLProgressAskOnly, QString());
                return Canceled;
            };
            lend.Lent = true;
        }
        Model->InitGamma(Seqs);
    }
    ComputeProbMatrices();
    LogL = ComputeLogLikelihood();
    Initialized = true;
    return LogL;
}

void TMLTree::OptimizeParams()
{
    {
        // The model's steps read nothing of the tree but log likelihoods.
        const TMLEvaluationStretch stretch(*this);
        Model->OptimizeParams(*this, QuietProgress ? TMLProgressEvent{} : OnProgress);
    }
    ReleaseUpperBlocks();
}
