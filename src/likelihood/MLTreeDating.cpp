#include "likelihood/MLTree.h"

#include "datamodel/TreeData.h"
#include "divtime/ReltimeComputer.h"
#include "foundation/ErrorMessages.h"
#include "likelihood/BrentMaximise.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <utility>

void TReltimeComputerDeleter::operator()(TReltimeComputer *AComputer) const
{
    delete AComputer;
}

TReltimeComputer &TMLTree::ReltimeComputer()
{
    if (!FReltimeComputer)
        FReltimeComputer.reset(new TReltimeComputer());
    return *FReltimeComputer;
}

// ---- Rooting on the outgroup ----------------------------------------------------

void TMLTree::MarkOutgroupClades()
{
    for (int i = 0; i < 2 * NoOfOTUs - 1; ++i)
        Node[i]->ContainsOutgroup = false;
    for (int j = 0; j < NoOfOTUs; ++j) {
        TMLTreeNode *v = Node[j].get();
        if (!v->OutgroupMember)
            continue;
        v->ContainsOutgroup = true;
        for (TMLTreeNode *a = v->Anc; a && !a->ContainsOutgroup; a = a->Anc)
            a->ContainsOutgroup = true;
    }
}

namespace {

// The largest clade without outgroup taxa below a flagged node (the first
// found wins ties, first descendants before second); a lone taxon only when
// no internal clade is free.
void FindLargestFreeClade(TMLTreeNode *AStart, TMLTreeNode *&ABest, int &ASize)
{
    std::vector<TMLTreeNode *> stack{AStart};
    while (!stack.empty()) {
        TMLTreeNode *v = stack.back();
        stack.pop_back();
        while (true) {
            if (v->IsOTU()) {
                if (!v->ContainsOutgroup && ASize == 0) {
                    ABest = v;
                    ASize = 1;
                }
                break;
            }
            if (!v->ContainsOutgroup) {
                if (v->CladeSize > ASize) {
                    ABest = v;
                    ASize = v->CladeSize;
                }
                break;
            }
            // Des1's subtree is searched completely before Des2's walk goes on.
            stack.push_back(v->Des2);
            v = v->Des1;
        }
    }
}

// The most recent common ancestor of the outgroup taxa in AStart's clade.
TMLTreeNode *FindOutgroupAncestor(TMLTreeNode *AStart)
{
    TMLTreeNode *v = AStart;
    while (!v->IsOTU()) {
        const bool first = v->Des1->ContainsOutgroup;
        const bool second = v->Des2->ContainsOutgroup;
        if (first && second)
            return v;
        if (first)
            v = v->Des1;
        else if (second)
            v = v->Des2;
        else
            return v;
    }
    return v;
}

} // namespace

void TMLTree::RootOnOutgroup()
{
    MarkOutgroupClades();
    TMLTreeNode *root = Root;
    TMLTreeNode *t = root;
    if (root->ContainsOutgroup) {
        if (root->Des1->ContainsOutgroup && root->Des2->ContainsOutgroup) {
            TMLTreeNode *best = nullptr;
            int size = 0;
            FindLargestFreeClade(root, best, size);
            t = best ? best : root;
        } else {
            t = FindOutgroupAncestor(root->Des1->ContainsOutgroup ? root->Des1 : root->Des2);
        }
    }
    if (t == root || t == root->Des2)
        return;
    const auto mergeRootBranches = [root] {
        TMLTreeNode *d1 = root->Des1;
        TMLTreeNode *d2 = root->Des2;
        d1->BLen += d2->BLen;
        d2->BLen = 0.0;
        d1->SetSE(d1->GetSE() + d2->GetSE());
        d2->SetSE(0.0);
    };
    if (t == root->Des1) {
        std::swap(root->Des1, root->Des2);
        mergeRootBranches();
    } else {
        const double total = root->Des1->BLen + root->Des2->BLen;
        const bool fixed = root->Des1->FixedBLen && root->Des2->FixedBLen;
        const auto replaceChild = [](TMLTreeNode *AParent, TMLTreeNode *AOld, TMLTreeNode *ANew) {
            if (AParent->Des1 == AOld)
                AParent->Des1 = ANew;
            else
                AParent->Des2 = ANew;
        };
        TMLTreeNode *u = t->Anc;
        double carriedBLen = t->BLen;
        bool carriedFixed = t->FixedBLen;
        TMLTreeNode *below = t;
        TMLTreeNode *c = u;
        while (c != root) {
            TMLTreeNode *former = c->Anc;
            std::swap(c->BLen, carriedBLen);
            std::swap(c->FixedBLen, carriedFixed);
            c->Anc = below;
            replaceChild(c, below, former);
            below = c;
            c = former;
        }
        TMLTreeNode *top = below;
        TMLTreeNode *s = root->Des1 == top ? root->Des2 : root->Des1;
        s->Anc = top;
        s->BLen = total;
        s->FixedBLen = fixed;
        replaceChild(top, root, s);

        u->Anc = root;
        u->BLen = t->BLen;
        u->FixedBLen = t->FixedBLen;
        t->Anc = root;
        t->BLen = 0.0;
        if (t->ContainsOutgroup) {
            root->Des1 = u;
            root->Des2 = t;
        } else {
            root->Des1 = t;
            root->Des2 = u;
        }
        mergeRootBranches();
        UpdateCladeSizes();
        MarkOutgroupClades();
    }
    // The unrooted likelihood is unchanged, but the blocks belong to the old
    // rooting: renew them so that later steps start from a consistent tree.
    if (Initialized) {
        ComputeProbMatrices();
        LogL = ComputeLogLikelihood();
    }
}

// ---- Clock passes ---------------------------------------------------------------

void TMLTree::InitNodeHeights()
{
    for (int j = 0; j < NoOfOTUs; ++j)
        Node[j]->Height = 0.0;
    // FPostOrder lists descendants before their ancestors.
    for (TMLTreeNode *v : FPostOrder) {
        if (v->IsOTU())
            continue;
        if (v == Root)
            v->Height = v->Des1->Height + v->Des1->BLen;
        else
            v->Height =
                ((v->Des1->Height + v->Des1->BLen) + (v->Des2->Height + v->Des2->BLen)) / 2.0;
    }
}

void TMLTree::OptimizeNodeHeight(TMLTreeNode &ANode, double &AL, double AStep)
{
    if (ANode.IsOTU() || !ANode.Anc)
        return;
    TMLTreeNode &v = ANode;
    TMLTreeNode &a = *v.Anc;
    TMLTreeNode &c1 = *v.Des1;
    TMLTreeNode &c2 = *v.Des2;
    // The top of the clocked subtree hangs from the root by the branch that
    // joins it to the outgroup, which keeps no clock: its height has no
    // ceiling, and that branch is optimised on its own.
    const bool top = &a == Root;
    const auto evaluate = [&] {
        ComputeL1(v);
        ComputeL2(v);
        if (&v == a.Des1)
            ComputeL1(a);
        else
            ComputeL2(a);
        return ComputeLogLikelihoodAtNode(a);
    };
    const auto setHeight = [&](double h) {
        c1.BLen = std::max(0.0, h - c1.Height);
        c2.BLen = std::max(0.0, h - c2.Height);
        ComputeNodeProbMatrices(c1);
        ComputeNodeProbMatrices(c2);
        if (!top) {
            v.BLen = std::max(0.0, a.Height - h);
            ComputeNodeProbMatrices(v);
        }
        return evaluate();
    };
    // The height is searched over all the room its neighbours leave, not in
    // steps scaled by that room: a node that once touched a neighbour moves
    // away again when the likelihood asks for it.
    const double lower = std::max(c1.Height, c2.Height);
    const double h0 = std::max(v.Height, lower);
    const double upper = top ? h0 + std::max(h0 - lower, v.BLen) + 1e-3 : std::max(a.Height, h0);
    const double room = upper - lower;
    if (room > 1e-12) {
        double L = setHeight(h0);
        const double h =
            BrentMaximise(lower, upper, h0, L, setHeight, std::max(AStep * 1e-3 * room, 1e-10));
        v.Height = h;
        AL = setHeight(h);
    }
    if (top) {
        const auto setLength = [&](double b) {
            v.BLen = b;
            ComputeNodeProbMatrices(v);
            return evaluate();
        };
        const double b0 = v.BLen;
        double L = setLength(b0);
        const double b = BrentMaximise(0.0, std::max(2.0 * b0, b0 + 0.1), b0, L, setLength,
                                       std::max(AStep * 1e-3 * std::max(b0, 1e-3), 1e-10));
        AL = setLength(b);
        a.Height = v.Height + v.BLen;
    }
}

int TMLTree::OptimizeHeights(bool AReverse, double AStep, const TMLProgressEvent &ACancel)
{
    int count = 0;
    int steps = 0;
    // Pre-order for the upper blocks, post-order for the steps.
    struct TFrame
    {
        TMLTreeNode *Node;
        int Stage;
    };
    std::vector<TFrame> stack{{Root->Des1, 0}};
    while (!stack.empty()) {
        TFrame &frame = stack.back();
        TMLTreeNode *v = frame.Node;
        if (v->IsOTU()) {
            ++count;
            stack.pop_back();
            continue;
        }
        TMLTreeNode *first = AReverse ? v->Des2 : v->Des1;
        TMLTreeNode *second = AReverse ? v->Des1 : v->Des2;
        if (frame.Stage == 0) {
            ComputeL0(*v);
            frame.Stage = 1;
            stack.push_back({first, 0});
        } else if (frame.Stage == 1) {
            frame.Stage = 2;
            stack.push_back({second, 0});
        } else {
            stack.pop_back();
            OptimizeNodeHeight(*v, LogL, AStep);
            ScaleCladeHeights(*v, LogL, AStep);
            // A pass over a large tree takes seconds: a stop ends it early.
            if (ACancel && ++steps % 32 == 0 && ACancel(MLProgressAskOnly, QString()))
                break;
        }
    }
    return count;
}

namespace {

// The log likelihood judged at AAnc after AChild's branch changed: AChild's
// side at AAnc renewed, AAnc's upper block current.
double LogLikelihoodAtAncestor(TMLTree &ATree, TMLTreeNode &AChild)
{
    TMLTreeNode &anc = *AChild.Anc;
    ATree.ComputeNodeProbMatrices(AChild);
    if (&AChild == anc.Des1)
        ATree.ComputeL1(anc);
    else
        ATree.ComputeL2(anc);
    return ATree.ComputeLogLikelihoodAtNode(anc);
}

constexpr int MaxScaledClade = 256;

} // namespace

void TMLTree::ScaleCladeHeights(TMLTreeNode &ANode, double &AL, double AStep)
{
    if (ANode.IsOTU() || !ANode.Anc || ANode.CladeSize < 3 || ANode.Height <= 1e-12)
        return;
    TMLTreeNode &v = ANode;
    TMLTreeNode &a = *v.Anc;
    const bool top = &a == Root;
    // Each try renews every block of the clade: beyond a few hundred taxa
    // only the whole ingroup is scaled, so that a pass stays near linear in
    // the tree's size even on a comb.
    if (!top && v.CladeSize > MaxScaledClade)
        return;
    const std::vector<TMLTreeNode *> clade = CladePostOrder(v);
    std::vector<double> start;
    start.reserve(clade.size());
    for (const TMLTreeNode *x : clade)
        start.push_back(x->Height);
    const auto setScale = [&](double s) {
        for (std::size_t k = 0; k < clade.size(); ++k) {
            TMLTreeNode &x = *clade[k];
            if (x.IsOTU())
                continue;
            x.Height = s * start[k];
            for (TMLTreeNode *c : {x.Des1, x.Des2}) {
                c->BLen = std::max(0.0, x.Height - c->Height);
                ComputeNodeProbMatrices(*c);
            }
            ComputeL1(x);
            ComputeL2(x);
        }
        // The branch joining the ingroup to the outgroup keeps no clock.
        if (!top)
            v.BLen = std::max(0.0, a.Height - v.Height);
        return LogLikelihoodAtAncestor(*this, v);
    };
    const double lower = 0.25;
    const double upper = top ? 4.0 : std::max(1.0, a.Height / v.Height);
    double L = setScale(1.0);
    const double s = BrentMaximise(lower, upper, 1.0, L, setScale,
                                   std::max(AStep * 1e-3 * (upper - lower), 1e-10));
    AL = setScale(s);
    if (top)
        a.Height = v.Height + v.BLen;
}

void TMLTree::OptimizeOutgroupBranches(double &AL, double AStep)
{
    TMLTreeNode *top = Root->Des2;
    if (top->IsOTU())
        return; // a lone outgroup taxon: its branch is the root's merged one
    struct TFrame
    {
        TMLTreeNode *Node;
        int Stage;
    };
    std::vector<TFrame> stack{{top, 0}};
    while (!stack.empty()) {
        TFrame &frame = stack.back();
        TMLTreeNode *v = frame.Node;
        if (!v->IsOTU() && frame.Stage < 2) {
            if (frame.Stage == 0)
                ComputeL0(*v);
            TMLTreeNode *next = frame.Stage == 0 ? v->Des1 : v->Des2;
            ++frame.Stage;
            stack.push_back({next, 0});
            continue;
        }
        stack.pop_back();
        if (v == top)
            continue;
        const auto setLength = [&](double b) {
            v->BLen = b;
            return LogLikelihoodAtAncestor(*this, *v);
        };
        const double b0 = v->BLen;
        double L = setLength(b0);
        const double b = BrentMaximise(0.0, std::max(2.0 * b0, b0 + 0.1), b0, L, setLength,
                                       std::max(AStep * 1e-3 * std::max(b0, 1e-3), 1e-10));
        AL = setLength(b);
    }
    // The ingroup's next pass reads the outgroup side at the root.
    ComputeL2(*Root);
    AL = ComputeLogLikelihoodAtNode(*Root);
}

// ---- Divergence-time trees ------------------------------------------------------

std::unique_ptr<TTreeData> TMLTree::PrepareDatree(const TTreeData &ATree)
{
    if (ATree.NoOfOTUs() != NoOfOTUs)
        throw EVexaError(QStringLiteral("The tree has %1 taxa but the likelihood tree has %2.")
                             .arg(ATree.NoOfOTUs())
                             .arg(NoOfOTUs));
    auto T = std::make_unique<TTreeData>(NoOfOTUs, true, true, false);
    GetTreeData(*T);
    if (T->Identical(ATree)) {
        for (int j = 0; j < NoOfOTUs; ++j) {
            T->SetIsOutgroupMember(j, ATree.IsOutgroupMember(j));
            Node[j]->OutgroupMember = ATree.IsOutgroupMember(j);
        }
        T->AssignDataCoverage(ATree);
    } else {
        T->Assign(ATree);
        InitTree(*T);
        Initialize(false);
    }
    RootOnOutgroup();
    return T;
}

namespace {

// Two 64-bit keys per clade: sums of fixed pseudo-random keys of its taxa,
// so that clades of two trees over the same taxa can be matched in one pass.
using TCladeKey = std::pair<std::uint64_t, std::uint64_t>;

std::uint64_t TaxonKey(std::uint64_t AIndex, std::uint64_t ASalt)
{
    std::uint64_t z = AIndex * 0x9E3779B97F4A7C15ULL + ASalt;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

// Clade keys of every node of a tree given as pairs (node n+k has pair k).
std::vector<TCladeKey> CladeKeysOfTree(const TTreeData &ATree)
{
    const int n = ATree.NoOfOTUs();
    std::vector<TCladeKey> keys(size_t(2 * n - 1), {0, 0});
    for (int j = 0; j < n; ++j)
        keys[size_t(j)] = {TaxonKey(std::uint64_t(j), 1), TaxonKey(std::uint64_t(j), 2)};
    for (const int v : ATree.ChildrenFirstOrder()) {
        if (v < n)
            continue;
        const TCladeKey &a = keys[size_t(ATree.NodeArray(v - n).des1)];
        const TCladeKey &b = keys[size_t(ATree.NodeArray(v - n).des2)];
        keys[size_t(v)] = {a.first + b.first, a.second + b.second};
    }
    return keys;
}

} // namespace

void TMLTree::WriteDatree(TTreeData &ATree) const
{
    GetTreeData(ATree);
    const TReltimeComputer &computer = *FReltimeComputer;
    const int count = computer.GetNodeCount();
    // The computer roots its own copy of the tree; nodes are matched by the
    // taxa below them, so times land on the right branches even when the
    // two rootings numbered the nodes differently.
    std::map<TCladeKey, const TRelDatreeNode *> byClade;
    {
        std::vector<TCladeKey> keys(size_t(count), {0, 0});
        std::vector<const TRelDatreeNode *> order;
        std::vector<const TRelDatreeNode *> stack{computer.Root()};
        while (!stack.empty()) {
            const TRelDatreeNode *v = stack.back();
            stack.pop_back();
            if (!v)
                continue;
            order.push_back(v);
            if (!v->IsOtu()) {
                stack.push_back(v->des1);
                stack.push_back(v->des2);
            }
        }
        for (auto it = order.rbegin(); it != order.rend(); ++it) {
            const TRelDatreeNode *v = *it;
            if (v->IsOtu())
                keys[size_t(v->index)] = {TaxonKey(std::uint64_t(v->index), 1),
                                          TaxonKey(std::uint64_t(v->index), 2)};
            else
                keys[size_t(v->index)] = {
                    keys[size_t(v->des1->index)].first + keys[size_t(v->des2->index)].first,
                    keys[size_t(v->des1->index)].second + keys[size_t(v->des2->index)].second};
            byClade[keys[size_t(v->index)]] = v;
        }
    }
    const std::vector<TCladeKey> keys = CladeKeysOfTree(ATree);
    const int n = NoOfOTUs;
    const int root = ATree.RootIndex() + ATree.NoOfOTUs();
    for (int i = 0; i < 2 * n - 1 && i < count; ++i) {
        if (i == root)
            continue;
        const auto found = byClade.find(keys[size_t(i)]);
        const TRelDatreeNode *c = found != byClade.end() ? found->second : computer.GetNode(i);
        if (!c || !c->anc)
            continue;
        ATree.SetBLen(i, c->anc->height() - c->height());
        ATree.SetSE(i, std::sqrt(std::fabs(c->Vh())));
    }
    for (int k = 0; k < n - 1 && n + k < count; ++k) {
        const auto found = byClade.find(keys[size_t(n + k)]);
        const TRelDatreeNode *c = found != byClade.end() ? found->second : computer.GetNode(n + k);
        if (c)
            ATree.SetDataCoverage(k, c->DataCoverage());
    }
}

int TMLTree::MakeDatree(TTreeData &ATree, bool AGlobalClock, double AClockLevel,
                        const TMLProgressEvent &ACancel, double AMaxRateRatio,
                        const std::vector<double> &ASampleTimes)
{
    (void)AClockLevel; // accepted for the callers; no clock level changes these steps
    TReltimeComputer &computer = ReltimeComputer();
    computer.MaxRateRatio = AMaxRateRatio;
    std::unique_ptr<TTreeData> T = PrepareDatree(ATree);
    double sampleSum = 0.0;
    for (int j = 0; j < NoOfOTUs && j < int(ASampleTimes.size()); ++j)
        sampleSum += ASampleTimes[size_t(j)];
    std::unique_ptr<TTreeData> D =
        sampleSum > 1e-12 ? computer.ComputeRelTimeBLensWithVars(*T, ASampleTimes, AMaxRateRatio)
                          : computer.ComputeRelTimeBLens(*T, AMaxRateRatio);
    if (!D)
        throw EVexaError(computer.Log.isEmpty()
                             ? QStringLiteral("Error when computing Reltime branch lengths")
                             : computer.Log.last());
    int count = 0;
    if (AGlobalClock) {
        InitTree(*D);
        // The clock passes take the ingroup as the root's first subtree:
        // the relative-time tree is rooted on the outgroup again, whatever
        // rooting it came with.
        for (int j = 0; j < NoOfOTUs; ++j)
            Node[j]->OutgroupMember = T->IsOutgroupMember(j);
        Initialize(true);
        RootOnOutgroup();
        // The clock steps move heights within the room their neighbours
        // leave; they start from the relative-time tree's own heights.
        InitNodeHeights();
        double step = 0.01;
        int i = 0;
        double diff = 0.0;
        do {
            const double Lold = LogL;
            // A pass cut short by a stop counts fewer taxa: keep the full count.
            count = std::max(count, OptimizeHeights((i % 6) < 3, step, ACancel));
            OptimizeOutgroupBranches(LogL, step);
            if (i % 4 == 0)
                OptimizeParams();
            diff = std::fabs(LogL - Lold);
            if (step > diff && step > 1e-12)
                step /= 10.0;
            ++i;
            if (ACancel && ACancel(int(std::nearbyint(double(i) / double(MaxIter) * 100.0)),
                                   QStringLiteral("Optimizing ML tree")))
                break;
        } while (!(diff < Delta || i >= 10 * MaxIter));
        if (ACancel)
            ACancel(100, QStringLiteral("Optimizing ML tree"));
        // The steps refresh the blocks around each node only; the stored
        // log likelihood is made that of the whole clocked tree.
        ComputeProbMatrices();
        LogL = ComputeLogLikelihood();
    }
    WriteDatree(ATree);
    return count;
}

bool TMLTree::AnchorTimes(std::vector<double> &AMinTimes, std::vector<double> &AMaxTimes)
{
    return ReltimeComputer().AnchorTimes(AMinTimes, AMaxTimes) != nullptr;
}

bool TMLTree::AnchorDatree(TTreeData &ATree, std::vector<double> AMinTimes,
                           std::vector<double> AMaxTimes, double AMaxRateRatio)
{
    TReltimeComputer &computer = ReltimeComputer();
    computer.MaxRateRatio = AMaxRateRatio;
    std::unique_ptr<TTreeData> T = PrepareDatree(ATree);
    std::unique_ptr<TTreeData> D = computer.ComputeRelTimeBLens(*T, AMaxRateRatio);
    const bool ok = D && AnchorTimes(AMinTimes, AMaxTimes);
    if (!ok)
        return false;
    WriteDatree(ATree);
    return true;
}
