#include "MLTreeTestSupport.h"

#include "ReferenceTable.h"

#include "datamodel/TreeData.h"
#include "likelihood/MLBlock.h"
#include "likelihood/MLTree.h"
#include "likelihood/MLTreeAnalyzer.h"
#include "likelihood/MLTreeSearch.h"
#include "likelihood/MLTreeSearchOnNodeThread.h"
#include "likelihood/ProteinModels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <set>

namespace {

std::unique_ptr<TGammaRateVariationModel> NewModel(const QString &AName, const QStringList &ASeqs)
{
    std::unique_ptr<TGammaRateVariationModel> model;
    if (AName == QLatin1String("GTR+G4"))
        model = std::make_unique<TGTRModel>(0.5, false, 4);
    else if (AName == QLatin1String("LG+G4"))
        model = std::make_unique<TLGModel>(0.5, false, false, 4);
    else if (AName == QLatin1String("HKY+G4"))
        model = std::make_unique<THKYModel>(0.5, false, 4);
    else
        model = std::make_unique<THKYModel>(0.0, false, 1);
    model->SetParamsFromSeqs(ASeqs);
    return model;
}

QStringList FirstSites(const QStringList &ASeqs, int ASites)
{
    QStringList out;
    for (const QString &s : ASeqs)
        out << s.left(ASites);
    return out;
}

// A comb of the taxa in a shuffled order: far from the best tree, so every
// level of the search finds much to improve.
std::unique_ptr<TTreeData> CombTree(const QStringList &ANames)
{
    QStringList order = ANames;
    for (int i = 0; i < order.size(); ++i)
        order.swapItemsAt(i, (i * 7 + 3) % order.size());
    QString text = order[0];
    for (int i = 1; i < order.size(); ++i)
        text = QStringLiteral("(%1,%2)").arg(text, order[i]);
    return ReadTestNewick(text + QLatin1Char(';'), ANames);
}

std::unique_ptr<TMLTreeAnalyzer> NewAnalyzer(const QStringList &ASeqs, const QString &AModel,
                                             int ALevel, int AThreads,
                                             std::unique_ptr<TTreeData> ATree = nullptr)
{
    auto analyzer =
        std::make_unique<TMLTreeAnalyzer>(ASeqs, std::move(ATree), NewModel(AModel, ASeqs));
    analyzer->InitialTreeMethod = 0;
    analyzer->SearchLevel = ALevel;
    analyzer->SetNoOfThreads(AThreads);
    return analyzer;
}

// An analyzer of the first ASites sites of the simulated alignment on a comb.
std::unique_ptr<TMLTreeAnalyzer> CombAnalyzer(int ASites, const QString &AModel, int ALevel,
                                              int AThreads)
{
    const TTestAlignment aln = ReadTestFasta(QStringLiteral("mlsearch/ms_dna.fasta"));
    return NewAnalyzer(FirstSites(aln.Seqs, ASites), AModel, ALevel, AThreads, CombTree(aln.Names));
}

// Every node visited once against the tree's current likelihood.
void VisitAll(TMLTreeSearchOnNodeThread &AWorker, TMLTree &ATree, double ALRef, TSwapList &ARecords)
{
    AWorker.Initialize();
    for (int i = 0; i < 2 * ATree.NoOfOTUs - 1; ++i)
        AWorker.SearchOnNode(*ATree.Node[i], ALRef, ARecords);
}

// The splits of an unrooted tree as sets of taxa on the side without taxon 0.
std::set<std::vector<int>> Splits(const TTreeData &ATree)
{
    const int n = ATree.NoOfOTUs();
    std::vector<std::vector<int>> below(2 * n - 1);
    for (int i = 0; i < n; ++i)
        below[i] = {i};
    // Internal nodes may come in any order: repeat until all are filled.
    std::vector<bool> done(2 * n - 1, false);
    for (int i = 0; i < n; ++i)
        done[i] = true;
    for (int pass = 0; pass < n; ++pass)
        for (int k = 0; k < n - 1; ++k) {
            const int a = ATree.NodeArray(k).des1, b = ATree.NodeArray(k).des2;
            if (done[n + k] || !done[a] || !done[b])
                continue;
            below[n + k] = below[a];
            below[n + k].insert(below[n + k].end(), below[b].begin(), below[b].end());
            done[n + k] = true;
        }
    std::set<std::vector<int>> splits;
    for (int v = n; v < 2 * n - 1; ++v) {
        std::vector<int> side = below[v];
        std::sort(side.begin(), side.end());
        if (std::binary_search(side.begin(), side.end(), 0)) {
            std::vector<int> other;
            for (int t = 0; t < n; ++t)
                if (!std::binary_search(side.begin(), side.end(), t))
                    other.push_back(t);
            side = other;
        }
        if (int(side.size()) >= 2 && int(side.size()) <= n - 2)
            splits.insert(side);
    }
    return splits;
}

int RobinsonFoulds(const TTreeData &A, const TTreeData &B)
{
    const auto a = Splits(A), b = Splits(B);
    int d = 0;
    for (const auto &s : a)
        d += b.count(s) ? 0 : 1;
    for (const auto &s : b)
        d += a.count(s) ? 0 : 1;
    return d;
}

double FullLogL(TMLTree &ATree)
{
    ATree.UpdateCladeSizes();
    ATree.ComputeProbMatrices();
    return ATree.ComputeLogLikelihood();
}

// ARecord applied alone to the tree as saved gives the whole tree the log
// likelihood its visit computed locally.
void ExpectAppliedAlone(TMLTreeSearch &ASearch, TMLTree &ATree, const TTreeData &ASaved,
                        const TSwapData &ARecord, double ALRef)
{
    TSwapList one;
    one.push_back(std::make_unique<TSwapData>(ARecord));
    ATree.InitTree(ASaved);
    ATree.Initialize(false);
    ATree.ComputeUpperLikelihoods();
    ASSERT_EQ(ASearch.ApplySwaps(one), 1);
    EXPECT_NEAR(ATree.LogL, ALRef + ARecord.Gain, 1e-6 * std::fabs(ALRef));
    EXPECT_NEAR(FullLogL(ATree), ATree.LogL, 1e-6 * std::fabs(ALRef));
}

// phangorn's yeast alignment, 8 taxa x 127,026 sites, expanded from its
// committed site patterns.
TTestAlignment YeastAlignment()
{
    TTestAlignment aln;
    const QStringList lines = ReadTestDataLines(QStringLiteral("mlsearch/yeast_patterns.tsv"));
    if (lines.isEmpty())
        return aln;
    aln.Names = lines[0].split(QLatin1Char('\t'));
    std::vector<QString> seqs(size_t(aln.Names.size()));
    for (int k = 1; k < lines.size(); ++k) {
        const QStringList fields = lines[k].split(QLatin1Char('\t'));
        if (fields.size() != 2)
            continue;
        const int count = fields[1].toInt();
        for (int t = 0; t < aln.Names.size(); ++t)
            seqs[size_t(t)] += QString(count, fields[0][t]);
    }
    for (const QString &s : seqs)
        aln.Seqs << s;
    return aln;
}

} // namespace

TEST(MLTreeSearchTest, PruneAndRegraftRelinkAsDescribed)
{
    // ((a,b)q,(c,d)r)g: prune a (q leaves, b takes its place), regraft q
    // with a above c.
    std::vector<std::unique_ptr<TMLTreeNode>> v;
    for (int i = 0; i < 7; ++i)
        v.push_back(std::make_unique<TMLTreeNode>(i, i < 4, 1, 1, 4));
    auto link = [&](int p, int d1, int d2) {
        v[p]->Des1 = v[d1].get();
        v[p]->Des2 = v[d2].get();
        v[d1]->Anc = v[d2]->Anc = v[p].get();
    };
    link(4, 0, 1);
    link(5, 2, 3);
    link(6, 4, 5);
    MLPruneNode(*v[0]);
    EXPECT_EQ(v[6]->Des1, v[1].get());
    EXPECT_EQ(v[1]->Anc, v[6].get());
    EXPECT_EQ(v[4]->Des1, v[0].get()) << "q keeps x";
    MLRegraftNode(*v[4], *v[0], *v[2]);
    EXPECT_EQ(v[5]->Des1, v[4].get());
    EXPECT_EQ(v[4]->Anc, v[5].get());
    EXPECT_EQ(v[4]->Des1, v[0].get());
    EXPECT_EQ(v[4]->Des2, v[2].get());
    EXPECT_EQ(v[2]->Anc, v[4].get());
    EXPECT_EQ(v[0]->Anc, v[4].get());
}

// Every recorded trial, applied alone to the real tree, gives the whole
// tree's log likelihood the visit computed locally: this checks the local
// copies, boundary blocks, surgery and branch passes at every level.
TEST(MLTreeSearchTest, RecordedGainsMatchTheWholeTreeAfterApplying)
{
    const TTestAlignment aln = ReadTestFasta(QStringLiteral("mlsearch/ms_dna.fasta"));
    // Beside the simulated sites, the same with half the taxa missing from
    // most of the alignment: clades of the missing taxa show few site
    // configurations, whose rows the visits copy.
    // The alignment and again with each taxon's sites shifted by its own
    // offset: columns enough that sides of a few hundred configurations are
    // few beside them, yet keep no table.
    const QStringList simulated = FirstSites(aln.Seqs, 300);
    QStringList missing;
    for (int t = 0; t < aln.Seqs.size(); ++t) {
        const QString &own = aln.Seqs[t];
        const qsizetype shift = 37 * t % own.size();
        QString seq = own + own.mid(shift) + own.left(shift);
        if (t % 2 == 0)
            for (int s = 400; s < seq.size(); ++s)
                seq[s] = QLatin1Char(t % 4 ? '?' : '-');
        missing << seq;
    }
    // On a comb of the missing taxa first, their clades are the comb's.
    QString missingFirst;
    for (const int parity : {0, 1})
        for (int t = parity; t < aln.Names.size(); t += 2)
            missingFirst = missingFirst.isEmpty()
                               ? aln.Names[t]
                               : QStringLiteral("(%1,%2)").arg(missingFirst, aln.Names[t]);
    for (const auto &[level, seqs] :
         {std::pair(1, simulated), std::pair(3, simulated), std::pair(5, simulated),
          std::pair(1, missing), std::pair(3, missing)}) {
        SCOPED_TRACE(testing::Message()
                     << "level " << level << ", " << seqs.first().size() << " sites");
        const bool gappy = seqs.first().size() > 1000;
        auto analyzer =
            NewAnalyzer(seqs, QStringLiteral("HKY+G4"), level, 1,
                        gappy ? ReadTestNewick(missingFirst + QLatin1Char(';'), aln.Names)
                              : CombTree(aln.Names));
        ASSERT_TRUE(analyzer->OptimizeInitialTree(false));
        TMLTree &tree = *analyzer->GetMLTree();
        const double Lref = tree.ComputeUpperLikelihoods();
        const int n = tree.NoOfOTUs;
        TTreeData saved(n, true, true, false);
        tree.GetTreeData(saved);
        TMLTreeSearchOnNodeThread worker(0, tree, level, 3.5, 1e-6, 20);
        TSwapList records;
        VisitAll(worker, tree, Lref, records);
        ASSERT_FALSE(records.empty()) << "an NJ start of simulated data has something to improve ";
        if (gappy) {
            int few = 0;
            const int patterns = tree.Patterns.NoOfPatterns();
            const auto fewOn = [&](const TMLTreeNode &ADes, int AConfigs) {
                return !ADes.IsOTU() && !TMLTree::HasPairSide(ADes) && 4 * AConfigs <= patterns;
            };
            for (int i = n; i < 2 * n - 1; ++i) {
                const TMLTreeNode &v = *tree.Node[i];
                few += fewOn(*v.Des1, v.Configs1) + fewOn(*v.Des2, v.Configs2);
            }
            EXPECT_GT(few, 0) << "sides of few configurations beyond a table's";
        }
        EXPECT_NEAR(FullLogL(tree), Lref, 1e-6) << "visits leave the real tree as it was";
        TMLTreeSearch search(*analyzer);
        int checked = 0;
        for (auto &record : records) {
            if (checked == 12)
                break;
            ++checked;
            ExpectAppliedAlone(search, tree, saved, *record, Lref);
        }
    }
}

// The start tree is rooted between two halves whose exchange of one pair
// gives the true tree: that move crosses the branch through the root, and
// no other move improves. Every visit's moves across the root, applied
// alone, give the whole tree the likelihood the visit computed; the search
// ends on the true tree with iqtree2's likelihood (ms_root_iqtree.tsv).
TEST(MLTreeSearchTest, MovesAcrossTheRootAreTriedAndFound)
{
    const TTestAlignment aln = ReadTestFasta(QStringLiteral("mlsearch/ms_root.fasta"));
    auto truth = ReadTestNewickFile(QStringLiteral("mlsearch/ms_root_true.nwk"), aln.Names);
    ASSERT_NE(truth, nullptr);
    const std::vector<QStringList> peer =
        ReadReferenceTable(QStringLiteral("mlsearch/ms_root_iqtree.tsv"), 3);
    ASSERT_EQ(peer.size(), 2u);
    const double peerSearch = peer[0][1].toDouble(), peerStart = peer[1][1].toDouble();
    for (const int level : {1, 3, 5}) {
        SCOPED_TRACE(level);
        auto start = ReadTestNewickFile(QStringLiteral("mlsearch/ms_root_start.nwk"), aln.Names);
        ASSERT_NE(start, nullptr);
        ASSERT_EQ(RobinsonFoulds(*start, *truth), 2);
        auto analyzer = NewAnalyzer(aln.Seqs, QStringLiteral("HKY"), level, 1, std::move(start));
        ASSERT_TRUE(analyzer->OptimizeInitialTree(false));
        TMLTree &tree = *analyzer->GetMLTree();
        const double Lref = tree.ComputeUpperLikelihoods();
        EXPECT_NEAR(Lref, peerStart, 0.01);
        const int n = tree.NoOfOTUs;
        TTreeData saved(n, true, true, false);
        tree.GetTreeData(saved);
        TMLTreeSearchOnNodeThread worker(0, tree, level, 3.5, 1e-6, 20);
        TSwapList records;
        VisitAll(worker, tree, Lref, records);
        EXPECT_NEAR(FullLogL(tree), Lref, 1e-6) << "visits leave the real tree as it was";
        TMLTreeSearch search(*analyzer);
        int across = 0;
        for (auto &record : records) {
            // Moves whose target lies on the far side of the root.
            const TMLTreeNode *far =
                record->FarIndex < 0 ? nullptr : tree.Node[record->FarIndex].get();
            const TMLTreeNode *up = tree.Node[record->NodeIndex[record->LastIndex]].get();
            while (far && up && up != far)
                up = up->Anc;
            if (!far || !up)
                continue;
            ++across;
            ExpectAppliedAlone(search, tree, saved, *record, Lref);
        }
        EXPECT_GT(across, 0) << "the improving move crosses the root";

        tree.InitTree(saved);
        tree.Initialize(false);
        tree.ComputeUpperLikelihoods();
        ASSERT_TRUE(search.Search());
        double previous = Lref;
        for (const double L : search.IterationLogL) {
            EXPECT_GE(L, previous - 1e-9);
            previous = L;
        }
        TTreeData result(n, true, true, false);
        analyzer->GetTreeData(result);
        EXPECT_EQ(RobinsonFoulds(result, *truth), 0);
        EXPECT_GE(analyzer->GetLogLikelihood(), peerSearch - 0.01);
    }
}

// Start trees one interchange away from iqtree2's ML tree of the 14-taxon
// alignment with very short inner branches: optimised, the wrong inner
// branch shrinks to zero, and the interchange back must grow it again
// within the few passes of a trial (the bootstrap replicates' settings: 10
// passes, Delta 0.001). The root sits on the wrong branch in the second
// group, so the move back crosses the root's branch.
TEST(MLTreeSearchTest, InterchangesAcrossZeroLengthBranchesAreFound)
{
    const struct
    {
        const char *Start;
    } cases[] = {
        // The wrong branch inside the tree.
        {"(C01,(C02,((C03,(C08,(C07,(C06,(C04,C05))))),((C11,C14),((C09,C10),(C12,C13))))));"},
        {"(C01,(C02,((C08,(C03,(C07,(C06,(C04,C05))))),((C09,C10),((C11,C14),(C12,C13))))));"},
        {"(C01,(C02,((C03,(C08,(C06,(C07,(C04,C05))))),((C09,C10),((C11,C14),(C12,C13))))));"},
        {"(C01,(C02,((C03,(C08,(C07,(C06,(C04,C05))))),((C09,C10),(C14,((C12,C13),C11))))));"},
        // The wrong branch is the root's.
        {"((C08,(C06,(C04,C05))),(C07,(C03,(((C09,C10),((C11,C14),(C12,C13))),(C01,C02)))));"},
        {"((((C09,C10),((C11,C14),(C12,C13))),(C08,(C07,(C06,(C04,C05))))),(C03,(C01,C02)));"},
        {"((((C03,(C08,(C07,(C06,(C04,C05))))),(C01,C02)),C10),(((C11,C14),(C12,C13)),C09));"},
        {"((((C09,C10),((C03,(C08,(C07,(C06,(C04,C05))))),(C01,C02))),C13),((C11,C14),C12));"},
    };
    const TTestAlignment aln = ReadTestFasta(QStringLiteral("mlsearch/ms_boot14.fasta"));
    auto best = ReadTestNewickFile(QStringLiteral("mlsearch/ms_boot14_iqtree.nwk"), aln.Names);
    ASSERT_NE(best, nullptr);
    auto fixed = NewAnalyzer(aln.Seqs, QStringLiteral("HKY"), 1, 1, best->Clone());
    fixed->Optimize();
    const double bestLogL = fixed->GetLogLikelihood();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Start);
        auto start = ReadTestNewick(QString::fromLatin1(c.Start), aln.Names);
        ASSERT_NE(start, nullptr);
        ASSERT_EQ(RobinsonFoulds(*start, *best), 2);
        auto analyzer = NewAnalyzer(aln.Seqs, QStringLiteral("HKY"), 1, 1, std::move(start));
        analyzer->SetMaxIter(10);
        analyzer->SetDelta(0.001);
        ASSERT_TRUE(analyzer->SearchMLTree(false));
        TTreeData result(analyzer->GetNoOfSeqs(), true, true, false);
        analyzer->GetTreeData(result);
        EXPECT_EQ(RobinsonFoulds(result, *best), 0);
        EXPECT_GE(analyzer->GetLogLikelihood(), bestLogL - 0.01);
    }
}

TEST(MLTreeSearchTest, WhichTrialsAVisitMakes)
{
    auto analyzer = CombAnalyzer(200, QStringLiteral("HKY"), 1, 1);
    ASSERT_TRUE(analyzer->OptimizeInitialTree(false));
    TMLTree &tree = *analyzer->GetMLTree();
    const double Lref = tree.ComputeUpperLikelihoods();
    const int n = tree.NoOfOTUs;
    // An internal node with a grandparent.
    TMLTreeNode *inner = nullptr;
    for (int i = n; i < 2 * n - 1 && !inner; ++i)
        if (tree.Node[i]->Anc && tree.Node[i]->Anc->Anc)
            inner = tree.Node[i].get();
    ASSERT_NE(inner, nullptr);
    struct Case
    {
        const char *What;
        TMLTreeNode *Node;
        double SE; // of the visited node's branch; negative: keep
        int Level;
        int Trials;
    };
    const Case cases[] = {
        {"level 1, internal, SE 0 passes the filter", inner, 0.0, 1, 2},
        {"level 1, a taxon tries nothing", tree.Node[0].get(), 0.0, 1, 0},
        {"a branch of many standard errors closes the path", inner, inner->BLen / 10.0 + 1e-9, 1,
         0},
        {"the root tries nothing", tree.Root, -1.0, 5, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.What);
        const double var = c.Node->BLenVar;
        if (c.SE >= 0.0)
            c.Node->SetSE(c.SE);
        if (c.Node->Anc && c.Node->Anc->Anc)
            c.Node->Anc->SetSE(0.0);
        TMLTreeSearchOnNodeThread worker(0, tree, c.Level, 3.5, 1e-6, 20);
        worker.Initialize();
        TSwapList records;
        worker.SearchOnNode(*c.Node, Lref, records);
        EXPECT_EQ(worker.NoOfTrials, c.Trials);
        c.Node->BLenVar = var;
    }
}

TEST(MLTreeSearchTest, GainEqualToDeltaIsNotRecorded)
{
    auto analyzer = CombAnalyzer(200, QStringLiteral("HKY"), 1, 1);
    ASSERT_TRUE(analyzer->OptimizeInitialTree(false));
    TMLTree &tree = *analyzer->GetMLTree();
    const double Lref = tree.ComputeUpperLikelihoods();
    TMLTreeSearchOnNodeThread worker(0, tree, 1, 3.5, 1e-6, 20);
    worker.Initialize();
    TSwapList records;
    TMLTreeNode *visited = nullptr;
    for (int i = 0; i < 2 * tree.NoOfOTUs - 1 && records.empty(); ++i) {
        worker.SearchOnNode(*tree.Node[i], Lref, records);
        visited = tree.Node[i].get();
    }
    ASSERT_FALSE(records.empty());
    double best = 0.0;
    for (auto &r : records)
        best = std::max(best, r->Gain);
    // Judged against a start likelihood raised by exactly the best gain
    // less Delta, that trial's gain is Delta itself: not recorded.
    worker.Delta = best;
    TSwapList none;
    worker.SearchOnNode(*visited, Lref, none);
    for (auto &r : none)
        EXPECT_LT(r->Gain, best + 1e-12) << "nothing above the bar";
    EXPECT_TRUE(none.size() < records.size() || none.empty());
}

// The never-falling rule: records that together lower the likelihood fall
// back to the best alone, and a best record that lowers it undoes the
// iteration.
TEST(MLTreeSearchTest, AppliedRecordsNeverLowerTheLikelihood)
{
    auto analyzer = CombAnalyzer(300, QStringLiteral("HKY"), 1, 1);
    ASSERT_TRUE(analyzer->OptimizeInitialTree(false));
    TMLTree &tree = *analyzer->GetMLTree();
    const double Lref = tree.ComputeUpperLikelihoods();
    const int n = tree.NoOfOTUs;
    TTreeData saved(n, true, true, false);
    tree.GetTreeData(saved);
    TMLTreeSearchOnNodeThread worker(0, tree, 1, 3.5, 1e-6, 20);
    TSwapList records;
    VisitAll(worker, tree, Lref, records);
    ASSERT_GE(records.size(), 2u);
    std::stable_sort(records.begin(), records.end(),
                     [](const auto &a, const auto &b) { return a->Gain > b->Gain; });
    // Two records that share no node: the better one kept as found, the
    // other made harmful by absurd branch lengths.
    const TSwapData &first = *records.front();
    const TSwapData *other = nullptr;
    for (auto &r : records) {
        bool shares = false;
        for (int i = 0; i <= r->LastIndex && !shares; ++i)
            for (int j = 0; j <= first.LastIndex; ++j)
                shares = shares || r->NodeIndex[i] == first.NodeIndex[j];
        if (!shares)
            other = r.get();
    }
    // The smaller gain of the two is the good one, so the harm outweighs it.
    const TSwapData &good = other && other->Gain < first.Gain ? *other : first;
    if (&good == other)
        other = &first;
    ASSERT_NE(other, nullptr);
    struct Case
    {
        const char *What;
        bool WithGood;
        int Applied;
        double Expected;
    };
    const Case cases[] = {
        {"together they lower it: the best alone", true, 1, Lref + good.Gain},
        {"the best alone lowers it: undone", false, 0, Lref},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.What);
        tree.InitTree(saved);
        tree.Initialize(false);
        tree.ComputeUpperLikelihoods();
        TSwapList list;
        if (c.WithGood)
            list.push_back(std::make_unique<TSwapData>(good));
        auto bad = std::make_unique<TSwapData>(*other);
        for (int i = 1; i <= bad->LastIndex; ++i)
            bad->BLen[i] = 50.0;
        bad->Gain = c.WithGood ? good.Gain / 2 : 1.0;
        list.push_back(std::move(bad));
        TMLTreeSearch search(*analyzer);
        EXPECT_EQ(search.ApplySwaps(list), c.Applied);
        EXPECT_NEAR(tree.LogL, c.Expected, 1e-6 * std::fabs(Lref));
        EXPECT_GE(tree.LogL, Lref - 1e-9);
        EXPECT_NEAR(FullLogL(tree), tree.LogL, 1e-6 * std::fabs(Lref));
    }
}

TEST(MLTreeSearchTest, SearchNeverLowersTheLikelihoodAndDoesNotDependOnThreads)
{
    const TTestAlignment aln = ReadTestFasta(QStringLiteral("mlsearch/ms_dna.fasta"));
    const QStringList seqs = FirstSites(aln.Seqs, 400);
    for (const int level : {1, 3}) {
        SCOPED_TRACE(level);
        std::vector<double> logL;
        std::vector<std::set<std::vector<int>>> splits;
        for (const int threads : {1, 2}) {
            auto analyzer =
                NewAnalyzer(seqs, QStringLiteral("HKY"), level, threads, CombTree(aln.Names));
            ASSERT_TRUE(analyzer->OptimizeInitialTree(false));
            const double start = analyzer->GetMLTree()->LogL;
            analyzer->MaxIter = 20;
            TMLTreeSearch search(*analyzer);
            // A search of the tree the analyzer has (no new initial tree).
            ASSERT_TRUE(search.Search());
            ASSERT_FALSE(search.IterationLogL.empty());
            double previous = start;
            for (const double L : search.IterationLogL) {
                EXPECT_GE(L, previous - 1e-9);
                previous = L;
            }
            EXPECT_GT(search.IterationLogL.back(), start);
            TTreeData result(analyzer->GetNoOfSeqs(), true, true, false);
            analyzer->GetTreeData(result);
            logL.push_back(search.IterationLogL.back());
            splits.push_back(Splits(result));
            const TMLTree &tree = *analyzer->GetMLTree();
            EXPECT_DOUBLE_EQ(tree.Root->Des1->GetSE(), tree.Root->Des2->GetSE());
        }
        EXPECT_DOUBLE_EQ(logL[0], logL[1]);
        EXPECT_EQ(splits[0], splits[1]);
    }
}

// The two root branches lie on one edge: after an optimisation their
// standard errors agree to a few digits, and the search shows the second
// one's on both.
TEST(MLTreeSearchTest, TheRootsBranchesShowTheSecondOnesStandardError)
{
    const TTestAlignment aln = ReadTestFasta(QStringLiteral("mlsearch/ms_dna.fasta"));
    auto analyzer =
        NewAnalyzer(FirstSites(aln.Seqs, 400), QStringLiteral("HKY"), 1, 1, CombTree(aln.Names));
    ASSERT_TRUE(analyzer->OptimizeInitialTree(false));
    TMLTree &tree = *analyzer->GetMLTree();
    const double first = tree.Root->Des1->GetSE(), second = tree.Root->Des2->GetSE();
    ASSERT_GT(second, 0.0);
    EXPECT_NEAR(first, second, 1e-3 * second);
    tree.Root->Des1->SetSE(2 * second);
    tree.ShareRootBranchSE();
    EXPECT_EQ(tree.Root->Des1->GetSE(), second);
    EXPECT_EQ(tree.Root->Des2->GetSE(), second);
}

TEST(MLTreeSearchTest, AnIterationHoldsTheUpperBlocksOfAFewNodesAtATime)
{
    // An iteration made the upper block of every internal node before its
    // visits, and each worker's local nodes copied every block of the nodes
    // they copied: well over a block per internal node on top of the tree's
    // own. A visit reads the upper blocks a few levels above its node only,
    // and a local copy reads the blocks it leaves unchanged from the tree.
    // The trees found stay those of the full copies.
    const TTestAlignment aln = ReadTestFasta(QStringLiteral("mlsearch/ms_dna.fasta"));
    const QStringList seqs = FirstSites(aln.Seqs, 400);
    for (const int level : {1, 3}) {
        SCOPED_TRACE(level);
        auto analyzer = NewAnalyzer(seqs, QStringLiteral("HKY"), level, 1, CombTree(aln.Names));
        ASSERT_TRUE(analyzer->OptimizeInitialTree(false));
        TMLTree &tree = *analyzer->GetMLTree();
        const std::size_t patterns = std::size_t(tree.Patterns.NoOfPatterns());
        const std::size_t block = patterns * sizeof(double) * 4 + patterns * sizeof(int);
        TMLTreeSearch search(*analyzer);
        const std::size_t held = MLBlockBytesInUse();
        MLResetBlockPeak();
        EXPECT_GT(search.Iterate(), 0);
        EXPECT_LT(MLBlockPeakBytes() - held, std::size_t(tree.NoOfOTUs - 1) * block);
    }
}

TEST(MLTreeSearchTest, StopKeepsTheTreeOfTheLastCompleteIteration)
{
    const TTestAlignment aln = ReadTestFasta(QStringLiteral("mlsearch/ms_dna.fasta"));
    const QStringList seqs = FirstSites(aln.Seqs, 300);
    for (const int stopAfter : {1, 2}) {
        SCOPED_TRACE(stopAfter);
        auto analyzer = NewAnalyzer(seqs, QStringLiteral("HKY"), 1, 2, CombTree(aln.Names));
        int calls = 0;
        const bool done = analyzer->SearchMLTree(
            false, [&](int, const QString &) { return ++calls >= stopAfter; });
        EXPECT_FALSE(done);
        TMLTree *tree = analyzer->GetMLTree();
        if (!tree)
            continue;
        // Whatever was kept is a whole tree with its likelihood current.
        EXPECT_NEAR(FullLogL(*tree), tree->LogL, 1e-6 * std::fabs(tree->LogL));
    }
}

// Each peer's final tree is optimised here too, so that the searches are
// compared under one likelihood evaluation; the peers' own values (all
// trees re-evaluated by iqtree2) stay in the reference file for reading.
TEST(MLTreeSearchTest, SearchAsGoodAsPeersOnSimulatedData)
{
    const TTestAlignment aln = ReadTestFasta(QStringLiteral("mlsearch/ms_dna.fasta"));
    auto truth = ReadTestNewickFile(QStringLiteral("mlsearch/ms_dna_true.nwk"), aln.Names);
    ASSERT_NE(truth, nullptr);
    const std::vector<QStringList> peers =
        ReadReferenceTable(QStringLiteral("mlsearch/ms_dna_peers.tsv"), 3);
    auto analyzer = NewAnalyzer(aln.Seqs, QStringLiteral("GTR+G4"), 3, 2);
    ASSERT_TRUE(analyzer->SearchMLTree(true));
    TTreeData result(analyzer->GetNoOfSeqs(), true, true, false);
    analyzer->GetTreeData(result);
    const double ours = analyzer->GetLogLikelihood();
    const int rf = RobinsonFoulds(result, *truth);
    ASSERT_EQ(peers.size(), 3u);
    for (const QStringList &row : peers) {
        const QString peer = row[0];
        SCOPED_TRACE(peer.toStdString());
        auto tree =
            ReadTestNewickFile(QStringLiteral("mlsearch/ms_dna_%1.nwk").arg(peer), aln.Names);
        ASSERT_NE(tree, nullptr);
        EXPECT_EQ(RobinsonFoulds(*tree, *truth), row[2].toInt())
            << "the committed tree is the one measured";
        auto fixed = NewAnalyzer(aln.Seqs, QStringLiteral("GTR+G4"), 3, 2, std::move(tree));
        fixed->Optimize();
        const double theirs = fixed->GetLogLikelihood();
        // At least FastTree's tree, within one unit of the others.
        EXPECT_GE(ours, theirs - (peer == QLatin1String("fasttree") ? 0.01 : 1.0));
        if (peer == QLatin1String("phyml")) {
            EXPECT_LE(rf, row[2].toInt());
        }
    }
}

// On a long alignment every branch is many standard errors long, so the
// branch-swap filter closes every path; the search must still not end one
// interchange away from a likelier tree (iqtree2's, which the NJ start tree
// misses by one interchange).
TEST(MLTreeSearchTest, BranchSwapFilterDoesNotEndTheSearchShortOnALongAlignment)
{
    const TTestAlignment aln = YeastAlignment();
    ASSERT_EQ(aln.Seqs.size(), 8);
    ASSERT_EQ(aln.Seqs[0].size(), 127026);
    const std::vector<QStringList> peers =
        ReadReferenceTable(QStringLiteral("mlsearch/yeast_iqtree.tsv"), 3);
    ASSERT_EQ(peers.size(), 2u);
    auto peerTree = ReadTestNewickFile(QStringLiteral("mlsearch/yeast_iqtree.nwk"), aln.Names);
    ASSERT_NE(peerTree, nullptr);
    auto fixed = NewAnalyzer(aln.Seqs, QStringLiteral("GTR+G4"), 1, 2, peerTree->Clone());
    fixed->Optimize();
    const double theirs = fixed->GetLogLikelihood();
    const struct
    {
        const char *Name;
        double Filter;
    } cases[] = {{"engine default (Moderate)", 3.5}, {"Very Strong", 2.5}, {"None", 2147483647.0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        auto analyzer = NewAnalyzer(aln.Seqs, QStringLiteral("GTR+G4"), 1, 2);
        analyzer->MLBLensFilter = c.Filter;
        ASSERT_TRUE(analyzer->SearchMLTree(true));
        TTreeData result(analyzer->GetNoOfSeqs(), true, true, false);
        analyzer->GetTreeData(result);
        EXPECT_EQ(RobinsonFoulds(result, *peerTree), 0);
        EXPECT_GE(analyzer->GetLogLikelihood(), theirs - 0.01);
    }
}

// A trial optimises only the branches around its move: on phangorn's
// chloroplast alignment the interchange that gives iqtree2's tree falls
// short there by 0.08 units and gains 0.02 once every branch follows. The
// search must not end on a tree that interchange improves.
TEST(MLTreeSearchTest, AnInterchangeThatGainsWithEveryBranchOptimisedIsMade)
{
    const TTestAlignment aln = ReadTestFasta(QStringLiteral("mlsearch/chloroplast.fasta"));
    ASSERT_EQ(aln.Seqs.size(), 19);
    auto peerTree =
        ReadTestNewickFile(QStringLiteral("mlsearch/chloroplast_iqtree.nwk"), aln.Names);
    ASSERT_NE(peerTree, nullptr);
    auto fixed = NewAnalyzer(aln.Seqs, QStringLiteral("LG+G4"), 1, 2, peerTree->Clone());
    fixed->Optimize();
    const double theirs = fixed->GetLogLikelihood();
    auto analyzer = NewAnalyzer(aln.Seqs, QStringLiteral("LG+G4"), 1, 2);
    analyzer->MLBLensFilter = 2147483647.0;
    ASSERT_TRUE(analyzer->SearchMLTree(true));
    TTreeData result(analyzer->GetNoOfSeqs(), true, true, false);
    analyzer->GetTreeData(result);
    EXPECT_EQ(RobinsonFoulds(result, *peerTree), 0);
    EXPECT_GE(analyzer->GetLogLikelihood(), theirs - 1e-3);
}

// The two long real alignments above fit iqtree2's trees as iqtree2 does,
// with the gamma shape estimated as there (the searches above fix it).
TEST(MLTreeSearchTest, LongRealAlignmentsFitThePeersTreeAsThePeerDoes)
{
    const struct
    {
        const char *Name;
        TTestAlignment Alignment;
        bool Protein;
        int Fields; // of the peer's table
    } cases[] = {
        {"yeast", YeastAlignment(), false, 3},
        {"chloroplast", ReadTestFasta(QStringLiteral("mlsearch/chloroplast.fasta")), true, 2}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        const QString name = QString::fromLatin1(c.Name);
        const std::vector<QStringList> peers =
            ReadReferenceTable(QStringLiteral("mlsearch/%1_iqtree.tsv").arg(name), c.Fields);
        ASSERT_FALSE(peers.empty());
        ASSERT_EQ(peers[0][0], QStringLiteral("iqtree2_search"));
        auto tree = ReadTestNewickFile(QStringLiteral("mlsearch/%1_iqtree.nwk").arg(name),
                                       c.Alignment.Names);
        ASSERT_NE(tree, nullptr);
        std::unique_ptr<TGammaRateVariationModel> model;
        if (c.Protein)
            model = std::make_unique<TLGModel>(0.0, false, false, 4);
        else
            model = std::make_unique<TGTRModel>(0.0, false, 4);
        model->SetParamsFromSeqs(c.Alignment.Seqs);
        TMLTreeAnalyzer fixed(c.Alignment.Seqs, std::move(tree), std::move(model));
        fixed.SetNoOfThreads(2);
        fixed.Optimize();
        EXPECT_NEAR(fixed.GetLogLikelihood(), peers[0][1].toDouble(), 0.05);
    }
}

// A stop told only by the analyzer's stop flag, raised as the branch lengths
// of the NJ tree of the initial-tree choice (the first report) or of the
// initial tree itself (the third) begin to be optimised, ends the run there:
// no pass of branch lengths is finished after it and no search begins.
TEST(MLTreeSearchTest, StopFlagEndsTheInitialTreeSteps)
{
    const TTestAlignment aln = ReadTestFasta(QStringLiteral("mlsearch/ms_dna.fasta"));
    const QString optimizing = QStringLiteral("Optimizing branch lengths");
    for (const int raiseAt : {1, 3}) {
        SCOPED_TRACE(raiseAt);
        // 1,000 covered sites: the likelier of the NJ and BIONJ trees.
        auto analyzer = NewAnalyzer(aln.Seqs, QStringLiteral("HKY"), 1, 2);
        analyzer->InitialTreeMethod = 4;
        std::atomic<bool> stop{false};
        analyzer->StopFlag = &stop;
        int seen = 0;
        QStringList after;
        const auto watch = [&](int APercent, const QString &AStatus) {
            if (APercent == MLProgressAskOnly)
                return false;
            if (stop.load())
                after << AStatus;
            else if (AStatus == optimizing && ++seen == raiseAt)
                stop.store(true);
            return false;
        };
        analyzer->OnProgress = watch;
        analyzer->CheckCancel = watch;
        EXPECT_FALSE(analyzer->SearchMLTree(true));
        EXPECT_TRUE(analyzer->IsCanceled);
        EXPECT_EQ(seen, raiseAt);
        EXPECT_FALSE(after.contains(QStringLiteral("Finalizing branch length optimization")))
            << after.join(QStringLiteral(", ")).toStdString();
        EXPECT_FALSE(after.contains(QStringLiteral("Searching ML tree")));
    }
}
