/*
 * Runs the parsimony searches (branch-and-bound, heuristic and bootstrap) as threads and checks
 * the trees they leave behind. Sequences are encoded into rows, a thread is built on those rows
 * and a tree list, and once it has ended its length, counts and status are read. Trees are
 * compared by a string made from their splits, and their lengths by a separate Fitch count or
 * stored reference tables. The rows, tree list and partition list are lent to the thread by
 * pointer or reference and have to outlive it. Limits, partition lists and the random seed are set
 * before the run starts.
 */
#include "treesearch/MPTreeThreads.h"
#include "treesearch/ParsimSearchThreads.h"

#include "DistTreeChecks.h"
#include "ParsimonyTestData.h"
#include "ReferenceTable.h"
#include "datamodel/PartitionList.h"
#include "datamodel/TreeData.h"
#include "datamodel/TreeList.h"
#include "foundation/RuntimeProgress.h"
#include "foundation/VexaRandom.h"
#include "treesearch/MPSitePatterns.h"
#include "treesearch/MPTree.h"

#include <QCoreApplication>
#include <climits>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <set>

namespace {

struct TCase
{
    int n = 0;
    QStringList Seqs;
};

// Reads the name, the number of taxa and the comma-separated sequences from columns 0, 1 and 3. If
// a name occurs twice, the later row replaces the earlier one.
std::map<QString, TCase> ExactCases()
{
    std::map<QString, TCase> cases;
    for (const QStringList &row :
         ReadReferenceTable(QStringLiteral("parsimony/exact_cases.tsv"), 4)) {
        TCase c;
        c.n = row[1].toInt();
        c.Seqs = row[3].split(QLatin1Char(','));
        cases[row[0]] = c;
    }
    return cases;
}

// The splits of a tree, each as the sorted taxa of its side without taxon 0.
QString SplitKey(std::vector<int> ATaxa, int n)
{
    std::vector<bool> in(size_t(n), false);
    for (int t : ATaxa)
        in[size_t(t)] = true;
    // If taxon 0 is in the set, the other side is listed instead, so both sides of a split give
    // one key. With n = 5, {0,1} and {2,3,4} both become "2,3,4".
    const bool flip = in[0];
    QStringList parts;
    for (int t = 0; t < n; ++t)
        if (in[size_t(t)] != flip)
            parts << QString::number(t);
    return parts.join(QLatin1Char(','));
}

// Split key -> the tree's statistic at the node (the larger of the two root
// children when both are internal).
std::map<QString, double> Splits(const TTreeData &ATree)
{
    // Taxa are nodes 0 to n - 1 and internal nodes n to 2n - 2, with the children of node n + k in
    // entry k of the node array.
    const int n = ATree.NoOfOTUs();
    std::vector<std::vector<int>> below(size_t(2 * n - 1));
    for (int t = 0; t < n; ++t)
        below[size_t(t)] = {t};
    std::vector<bool> done(size_t(2 * n - 1), false);
    for (int t = 0; t < n; ++t)
        done[size_t(t)] = true;
    // A node is filled in only after both its children, and the array need not list children
    // first. Each round completes at least one more internal node of a proper tree, so n rounds
    // are enough for its n - 1 internal nodes.
    for (int round = 0; round < n; ++round)
        for (int k = 0; k < n - 1; ++k) {
            const TNodeInfo &p = ATree.NodeArray(k);
            if (done[size_t(n + k)] || !done[size_t(p.des1)] || !done[size_t(p.des2)])
                continue;
            below[size_t(n + k)] = below[size_t(p.des1)];
            below[size_t(n + k)].insert(below[size_t(n + k)].end(), below[size_t(p.des2)].begin(),
                                        below[size_t(p.des2)].end());
            done[size_t(n + k)] = true;
        }
    std::map<QString, double> splits;
    for (int v = n; v < 2 * n - 2; ++v) {
        const int size = int(below[size_t(v)].size());
        // A split with a single taxon on one side is in every tree and tells nothing about the
        // topology.
        if (size < 2 || size > n - 2)
            continue;
        const QString key = SplitKey(below[size_t(v)], n);
        const double stat = ATree.isStats() ? ATree.Stats(v) : 0.0;
        auto it = splits.find(key);
        if (it == splits.end() || it->second < stat)
            splits[key] = stat;
    }
    return splits;
}

// The map hands out its keys in sorted order, so two trees with the same unrooted topology give
// the same string whatever their root or node numbers. A tree of three taxa has no inner split and
// gives an empty string.
QString Topology(const TTreeData &ATree)
{
    QStringList keys;
    for (const auto &[key, value] : Splits(ATree))
        keys << key;
    return keys.join(QLatin1Char('|'));
}

// A set is ordered, so equal sets give equal text, and a failed comparison prints the topologies
// themselves.
std::string Text(const std::set<QString> &ASet)
{
    QStringList items(ASet.begin(), ASet.end());
    return items.join(QStringLiteral("  ")).toStdString();
}

// Equal topologies fall together here. Callers compare the size of the result with the number of
// trees to find duplicates.
std::set<QString> Topologies(const TTreeList &AList)
{
    std::set<QString> result;
    for (int i = 0; i < AList.NoOfTrees(); ++i)
        result.insert(Topology(*AList.Items(i)));
    return result;
}

// Holds what a finished search reported, copied out because the thread is gone when RunSearch
// returns. ReturnValue starts at -1, which is neither the 0 nor the 1 that the tests expect.
struct TRun
{
    // The thread gets the raw address of this list. Being on the heap, the list keeps that address
    // when the TRun is moved.
    std::unique_ptr<TTreeList> Trees = std::make_unique<TTreeList>();
    int Length = 0;
    qint64 Examined = 0;
    bool Canceled = false;
    int ReturnValue = -1;
    QString Exception;
};

// The trailing arguments go to the thread's constructor after the number of states, for example
// the search level and the number of random additions. A limit of 0 is what the tests pass when
// they expect all equally short trees.
template <typename TThread, typename... TArgs>
TRun RunSearch(const QStringList &ASeqs, bool AIsNuc, int AMaxTrees, TArgs... AArgs)
{
    TRun run;
    const std::vector<QByteArray> rows = EncodedRows(ASeqs, AIsNuc);
    TThread thread(run.Trees.get(), &rows, int(ASeqs.first().size()), AIsNuc ? 4 : 20, AArgs...);
    thread.MaxNoOfTrees = AMaxTrees;
    RunToEnd(thread);
    run.Length = thread.TreeLength();
    run.Examined = thread.TreesExamined;
    run.Canceled = thread.Canceled();
    run.ReturnValue = thread.ReturnValue();
    run.Exception = thread.ExceptionMessage();
    return run;
}

// Every tree of the list is as long as the search says, by a plain Fitch count.
void ExpectLengths(const TTreeList &AList, const QStringList &ASeqs, bool AIsNuc, int ALength)
{
    // Codes are made afresh from the strings, so the count does not depend on the encoded rows the
    // search worked with.
    const auto codes = TMPSitePatterns::CodesOfStrings(ASeqs, AIsNuc ? TMPCoding::NucleotideLetters
                                                                     : TMPCoding::AminoAcidLetters);
    for (int i = 0; i < AList.NoOfTrees(); ++i) {
        EXPECT_EQ(ReferenceFitchLength(*AList.Items(i), codes), ALength) << "tree " << i;
        EXPECT_EQ(AList.Items(i)->Value, ALength);
    }
}

// ADD_FAILURE is used because FAIL() returns without a value and cannot stand in a function that
// returns an int. The test then goes on with 0.
int ReferenceOptimum(const QString &ACase)
{
    for (const QStringList &row : ReadReferenceTable(QStringLiteral("parsimony/optimum.tsv"), 3))
        if (row[0] == ACase)
            return row[2].toInt();
    ADD_FAILURE() << "no optimum for " << ACase.toStdString();
    return 0;
}

} // namespace

TEST(BranchBoundSearch, FindsEveryMostParsimoniousTreeThatBabAndDnapennyFind)
{
    const auto cases = ExactCases();
    // Both maps go from case to program. The trees are kept as topology strings, so the programs
    // may write the same tree with different rootings.
    std::map<QString, std::map<QString, std::set<QString>>> expected;
    std::map<QString, std::map<QString, int>> lengths;
    for (const QStringList &row :
         ReadReferenceTable(QStringLiteral("parsimony/exact_trees.tsv"), 4)) {
        const int n = cases.at(row[0]).n;
        expected[row[0]][row[1]].insert(Topology(*TreeOfNewick(row[3], n)));
        lengths[row[0]][row[1]] = row[2].toInt();
    }
    // Without this an empty or shortened table would let the loop below pass with little or
    // nothing checked.
    ASSERT_GE(expected.size(), 5u);
    for (const auto &[name, programs] : expected) {
        SCOPED_TRACE(name.toStdString());
        const TCase &c = cases.at(name);
        const TRun run = RunSearch<TBranchBoundSearchThread>(c.Seqs, true, 0);
        EXPECT_EQ(run.ReturnValue, 0) << run.Exception.toStdString();
        ExpectLengths(*run.Trees, c.Seqs, true, run.Length);
        const std::set<QString> found = Topologies(*run.Trees);
        // Topologies() merges equal trees, so a smaller set means that the list holds the same
        // tree more than once.
        EXPECT_EQ(int(found.size()), run.Trees->NoOfTrees()) << "a tree was kept twice";
        for (const auto &[program, trees] : programs) {
            EXPECT_EQ(run.Length, lengths[name][program]) << program.toStdString();
            EXPECT_EQ(Text(found), Text(trees)) << program.toStdString();
        }
        // The first of them alone with a limit of one tree.
        const TRun one = RunSearch<TBranchBoundSearchThread>(c.Seqs, true, 1);
        EXPECT_EQ(one.Length, run.Length);
        ASSERT_EQ(one.Trees->NoOfTrees(), 1);
        // Which of the equally short trees comes back is left open; it only has to be one of the
        // full set.
        EXPECT_TRUE(found.count(Topology(*one.Trees->Items(0))));
    }
}

TEST(BranchBoundSearch, SmallAndBadInputs)
{
    {
        // No informative site: the three trees of four taxa are all kept.
        const TRun run =
            RunSearch<TBranchBoundSearchThread>({"AACG", "AACT", "AAGT", "ACTT"}, true, 0);
        EXPECT_EQ(run.ReturnValue, 0);
        // The four sites need 0, 1, 2 and 1 changes on any topology, so each of the three trees
        // has length 4 and no bound can cut one off.
        EXPECT_EQ(run.Examined, 3);
        EXPECT_EQ(run.Trees->NoOfTrees(), 3);
        EXPECT_EQ(Topologies(*run.Trees).size(), 3u);
        ExpectLengths(*run.Trees, {"AACG", "AACT", "AAGT", "ACTT"}, true, run.Length);
    }
    {
        // Three taxa: the one tree.
        const TRun run = RunSearch<TBranchBoundSearchThread>({"AAC", "AGT", "GGT"}, true, 0);
        EXPECT_EQ(run.Trees->NoOfTrees(), 1);
        // Each of the three sites sets one taxon apart and costs one change.
        EXPECT_EQ(run.Length, 3);
    }
    {
        // Missing data ahead of the first state of a site still gives
        // bounds that keep the optimum (a bound counting the first state as
        // a step would cut it).
        const QStringList seqs = {"??AC", "??AC", "?AGG", "CCGT", "CCTT", "AGTA"};
        const TRun run = RunSearch<TBranchBoundSearchThread>(seqs, true, 0);
        EXPECT_EQ(run.ReturnValue, 0);
        const auto codes = TMPSitePatterns::CodesOfStrings(seqs, TMPCoding::NucleotideLetters);
        // Every tree of six taxa, from the three of four by adding taxa.
        int best = INT_MAX;
        std::vector<std::unique_ptr<TTreeData>> all;
        TTreeList list;
        const QStringList names = TaxonNames(6);
        // Builds the trees by recursion: taxon ANext is put on each edge in turn, and a tree with
        // all six taxa is scored. There are 3, then 5, then 7 edges to choose from, which makes
        // 105 trees. It is a std::function because the lambda has to call itself by name.
        std::function<void(QString, int)> grow = [&](QString ANewick, int ANext) {
            if (ANext == 6) {
                TTreeList one;
                ASSERT_TRUE(one.ImportFromNewick(ANewick + QStringLiteral(";"), &names, false));
                best = std::min(best, ReferenceFitchLength(*one.Items(0), codes));
                return;
            }
            // Each taxon name and each parenthesised group is an edge.
            for (int at = 0; at < ANewick.size(); ++at) {
                const QChar c = ANewick[at];
                if (c != QLatin1Char('T') && c != QLatin1Char('('))
                    continue;
                // Finds the end of the subtree that starts at this character. In "((T0,T3),T1,T2)"
                // the scan from position 1 takes in "(T0,T3)" and stops at the comma after it,
                // where the depth is back to 0. The loop tests after the step, so at least one
                // character is taken.
                int end = at, depth = 0;
                do {
                    if (ANewick[end] == QLatin1Char('('))
                        ++depth;
                    if (ANewick[end] == QLatin1Char(')'))
                        --depth;
                    ++end;
                } while (end < ANewick.size() && (depth > 0 || (ANewick[end] != QLatin1Char(',') &&
                                                                ANewick[end] != QLatin1Char(')'))));
                // The bracket at position 0 encloses the whole tree and has no edge above it.
                if (at == 0)
                    continue;
                const QString edge = ANewick.mid(at, end - at);
                // Wraps the subtree together with the new taxon: on the edge of T1, "(T0,T1,T2)"
                // becomes "(T0,(T1,T3),T2)".
                grow(ANewick.left(at) + QStringLiteral("(%1,T%2)").arg(edge).arg(ANext) +
                         ANewick.mid(end),
                     ANext + 1);
            }
        };
        grow(QStringLiteral("(T0,T1,T2)"), 3);
        EXPECT_EQ(run.Length, best);
    }
    {
        const TRun run = RunSearch<TBranchBoundSearchThread>({"AACG", "AACT"}, true, 0);
        EXPECT_EQ(run.ReturnValue, 1);
        EXPECT_EQ(run.Exception,
                  QStringLiteral("A maximum parsimony tree needs at least three sequences."));
    }
    {
        QStringList many;
        // The loop includes the limit itself and so makes one sequence too many, 33 where 32 are
        // allowed.
        for (int t = 0; t <= MaxBranchBoundTaxa; ++t)
            many << QStringLiteral("ACGT").repeated(3);
        const TRun run = RunSearch<TBranchBoundSearchThread>(many, true, 0);
        EXPECT_EQ(run.ReturnValue, 1);
        // A refusal and a cancelled run both return 1. Canceled() tells them apart.
        EXPECT_FALSE(run.Canceled);
        EXPECT_EQ(
            run.Exception,
            QStringLiteral("Branch-and-bound searches at most 32 taxa, and these data have 33. "
                           "Please use a heuristic search (SPR, TBR, CNI or Min-Mini) instead."));
        EXPECT_EQ(run.Trees->NoOfTrees(), 0);
    }
}

TEST(BranchBoundSearch, AStopEndsTheSearchAsCancelled)
{
    const QStringList seqs = ParsimonyFixture(QStringLiteral("dna12"));
    const std::vector<QByteArray> rows = EncodedRows(seqs, true);
    TTreeList trees;
    TBranchBoundSearchThread thread(&trees, &rows, int(seqs.first().size()), 4);
    // The request comes before the thread starts, so starting it must not clear the request.
    thread.RequestTermination();
    RunToEnd(thread);
    EXPECT_TRUE(thread.Canceled());
    EXPECT_EQ(thread.ReturnValue(), 1);
}

TEST(HeuristicParsimonySearch, NeverLongerThanPratchetOrTheProvenOptimum)
{
    struct TRow
    {
        const char *Case;
        int Level;
        int Factor; // min-mini; -1: random addition with 10 trees
    };
    const TRow rows[] = {
        {"dna12", 1, -1}, {"dna12", 3, -1}, {"dna12", 3, 0}, {"dna12", 2, 1},   {"amb10", 3, -1},
        {"amb10", 3, 1},  {"dna40", 3, -1}, {"dna40", 3, 2}, {"prot30", 3, -1}, {"prot30", 3, 2},
    };
    for (const TRow &r : rows) {
        const QString name = QString::fromLatin1(r.Case);
        SCOPED_TRACE(name.toStdString() + " level " + std::to_string(r.Level) + " factor " +
                     std::to_string(r.Factor));
        const QStringList seqs = ParsimonyFixture(name);
        const bool nuc = !IsProteinFixture(name);
        // A fixed seed makes the random addition orders, and with them a failure, repeatable.
        SetRan1Seed(5);
        const TRun run =
            r.Factor < 0 ? RunSearch<TRBA_CNISearchThread>(seqs, nuc, 0, r.Level, 10)
                         : RunSearch<TMiniMini_CNISearchThread>(seqs, nuc, 0, r.Level, r.Factor);
        EXPECT_EQ(run.ReturnValue, 0) << run.Exception.toStdString();
        ASSERT_GT(run.Trees->NoOfTrees(), 0);
        // A shorter tree passes as well, since the reference need not be the proven minimum for
        // each case.
        EXPECT_LE(run.Length, ReferenceOptimum(name));
        ExpectLengths(*run.Trees, seqs, nuc, run.Length);
        EXPECT_EQ(int(Topologies(*run.Trees).size()), run.Trees->NoOfTrees());
    }
}

TEST(HeuristicParsimonySearch, LevelZeroKeepsTheStartingTrees)
{
    const QStringList seqs = ParsimonyFixture(QStringLiteral("dna12"));
    SetRan1Seed(11);
    const TRun rba = RunSearch<TRBA_CNISearchThread>(seqs, true, 0, 0, 3);
    ASSERT_EQ(rba.Trees->NoOfTrees(), 1);
    ExpectLengths(*rba.Trees, seqs, true, rba.Length);
    // One tree is examined for each of the three random additions, and a single one is kept.
    EXPECT_EQ(rba.Examined, 3);
    const TRun mini = RunSearch<TMiniMini_CNISearchThread>(seqs, true, 0, 0, 0);
    ASSERT_GT(mini.Trees->NoOfTrees(), 0);
    ExpectLengths(*mini.Trees, seqs, true, mini.Length);
    EXPECT_EQ(int(Topologies(*mini.Trees).size()), mini.Trees->NoOfTrees());
    // The comparison runs the other way than for the full searches: a starting tree may be longer
    // than the optimum but cannot be shorter.
    EXPECT_GE(mini.Length, ReferenceOptimum(QStringLiteral("dna12")));
}

namespace {

struct TBootRun
{
    std::map<QString, double> Supports;
    std::set<QString> Trees;
    int Completed = 0;
    int ReturnValue = -1;
    bool Canceled = false;
    QStringList Text;
    // Filled in only for bkMP. For the other kinds it stays -1, so comparing it between two of
    // their runs says nothing.
    int TreeLength = -1;
};

// Turns the counts at the nodes of the first tree into fractions, for example 150 of 200
// replicates into 0.75. With no tree or no completed replicate the supports stay empty, which also
// avoids a division by zero.
TBootRun Collect(const TTreeList &ATrees, const TPartitionList &AParts, int ACompleted,
                 const TTreeSearchThread &AThread)
{
    TBootRun run;
    run.Completed = ACompleted;
    run.ReturnValue = AThread.ReturnValue();
    run.Canceled = AThread.Canceled();
    run.Text = AParts.BootstrapPartitionsText();
    run.Trees = Topologies(ATrees);
    if (ATrees.NoOfTrees() > 0 && ACompleted > 0)
        for (const auto &[key, stat] : Splits(*ATrees.Items(0)))
            run.Supports[key] = stat / ACompleted;
    return run;
}

// A plain enum, so a kind converts to int by itself when it is written into a failure message.
enum TBootKind
{
    bkMP,
    bkBranchBound,
    bkMiniMini,
    bkRandomAddition
};

TBootRun RunBootstrap(TBootKind AKind, const QStringList &ASeqs, int AReps, int AThreads, int ASeed)
{
    const std::vector<QByteArray> rows = EncodedRows(ASeqs, true);
    const int sites = int(ASeqs.first().size());
    // The lists and the progress object are declared before the thread and are therefore destroyed
    // after it.
    TTreeList trees;
    TPartitionList parts(int(ASeqs.size()), INT_MAX);
    TRuntimeProgress progress;
    // Seeded inside the function, so two calls with the same arguments start from the same random
    // state whatever ran before.
    SetRan1Seed(ASeed);
    if (AKind == bkMP) {
        TBootstrapMPTreeSearchThread thread(&trees, rows, sites, 8, AThreads, 50);
        thread.BootParts = &parts;
        thread.NoOfBootReps = AReps;
        thread.SetIsTBR(true);
        thread.SetRandomAddReps(3);
        thread.SetProgressDlg(&progress);
        RunToEnd(thread);
        TBootRun run = Collect(trees, parts, thread.CompletedReplicates(), thread);
        run.TreeLength = thread.TreeLength();
        return run;
    }
    // The setters are called on the concrete type first, and only then does ownership pass to this
    // base-class pointer, through which the rest is shared.
    std::unique_ptr<TParsimSearchThread> thread;
    if (AKind == bkBranchBound) {
        auto t =
            std::make_unique<TBootstrapBranchBoundSearchThread>(&trees, &rows, sites, 4, AReps, 50);
        t->SetNoOfThreads(AThreads);
        t->SetBootParts(&parts);
        thread = std::move(t);
    } else if (AKind == bkMiniMini) {
        auto t = std::make_unique<TBootstrapMiniMini_CNISearchThread>(&trees, &rows, sites, 4,
                                                                      AReps, 1, 2, 50);
        t->SetNoOfThreads(AThreads);
        t->SetBootParts(&parts);
        thread = std::move(t);
    } else {
        // This kind is given no thread count, so AThreads has no effect on it.
        auto t =
            std::make_unique<TBootstrapRBA_CNISearchThread>(&trees, &rows, sites, 4, 2, 3, AReps);
        t->SetBootParts(&parts);
        thread = std::move(t);
    }
    thread->MaxNoOfTrees = 0;
    thread->SetProgressDlg(&progress);
    RunToEnd(*thread);
    return Collect(trees, parts, thread->CompletedReplicates(), *thread);
}

} // namespace

TEST(ParsimonyBootstrap, SupportsAgreeWithPhangornWithinSamplingError)
{
    const TCase c = ExactCases().at(QStringLiteral("boot10"));
    std::map<QString, double> expected;
    int reps = 0;
    for (const QStringList &row :
         ReadReferenceTable(QStringLiteral("parsimony/boot_supports.tsv"), 4)) {
        expected[row[2]] = row[3].toDouble();
        reps = row[1].toInt();
    }
    // Fails on an empty reference table, where all expected supports would otherwise count as 0.
    ASSERT_GT(reps, 0);
    const TBootRun mp = RunBootstrap(bkMP, c.Seqs, 200, 2, 3);
    EXPECT_EQ(mp.ReturnValue, 0);
    EXPECT_EQ(mp.Completed, 200);
    ASSERT_FALSE(mp.Supports.empty());
    // Only splits of the first tree from our own run are compared. A split that is missing from
    // the reference counts as support 0 there.
    for (const auto &[key, support] : mp.Supports) {
        const double theirs = expected.count(key) ? expected.at(key) : 0.0;
        const double p = (support + theirs) / 2.0;
        // Two independent estimates of one proportion from 200 replicates each.
        const double tolerance = 3.0 * std::sqrt(2.0 * p * (1.0 - p) / 200.0) + 0.03;
        EXPECT_NEAR(support, theirs, tolerance) << key.toStdString();
    }
    // The other bootstraps resample the informative sites only, a second
    // estimate of the same supports.
    for (TBootKind kind : {bkBranchBound, bkRandomAddition}) {
        const TBootRun run = RunBootstrap(kind, c.Seqs, 100, 2, 3);
        EXPECT_EQ(run.Completed, 100);
        for (const auto &[key, support] : run.Supports) {
            const double theirs = expected.count(key) ? expected.at(key) : 0.0;
            const double p = (support + theirs) / 2.0;
            // The same bound for 100 against 200 replicates, with a wider margin: at p = 0.5 it is
            // about 0.18 + 0.05 = 0.23.
            EXPECT_NEAR(support, theirs,
                        3.0 * std::sqrt(p * (1.0 - p) * (1.0 / 100 + 1.0 / 200)) + 0.05)
                << kind << " " << key.toStdString();
        }
    }
}

TEST(ParsimonyBootstrap, TheSameSeedGivesTheSameTreesAndSupportsAtAnyThreadCount)
{
    const QStringList seqs = ParsimonyFixture(QStringLiteral("dna12"));
    for (TBootKind kind : {bkMP, bkBranchBound, bkMiniMini, bkRandomAddition}) {
        SCOPED_TRACE(int(kind));
        const int reps = kind == bkBranchBound ? 12 : 20;
        const TBootRun one = RunBootstrap(kind, seqs, reps, 1, 42);
        EXPECT_EQ(one.Completed, reps);
        // Two empty results would be equal too, so the single-thread run has to have found
        // something.
        EXPECT_FALSE(one.Supports.empty());
        for (int threads : {2, 8}) {
            const TBootRun many = RunBootstrap(kind, seqs, reps, threads, 42);
            // Compared exactly and not within a tolerance, so neither the draws nor the order in
            // which replicates are added up may depend on how the threads are scheduled.
            EXPECT_EQ(many.Supports, one.Supports) << threads;
            EXPECT_EQ(Text(many.Trees), Text(one.Trees)) << threads;
            EXPECT_EQ(many.Text, one.Text) << threads;
            // The full data's tree length, not that of whichever replicate came last.
            EXPECT_EQ(many.TreeLength, one.TreeLength) << threads;
        }
    }
}

// The progress window reads the replicate count from its own thread while
// the run passes from the full data to the replicates; the count it reads
// never goes back and ends at the number asked for.
TEST(ParsimonyBootstrap, ItsReplicateCountCanBeReadThroughoutTheRun)
{
    const QStringList seqs = ParsimonyFixture(QStringLiteral("dna12"));
    const std::vector<QByteArray> rows = EncodedRows(seqs, true);
    // Whether a read falls into the change from the full data to the replicates is a matter of
    // timing, so the run is repeated.
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        TTreeList trees;
        TPartitionList parts(int(seqs.size()), INT_MAX);
        TBootstrapMPTreeSearchThread thread(&trees, rows, int(seqs.first().size()), 8, 1, 50);
        thread.BootParts = &parts;
        thread.NoOfBootReps = 5;
        // The thread object lives on the stack and must not delete itself at the end.
        thread.FreeOnTerminate = false;
        thread.Start();
        int last = 0;
        bool backwards = false;
        while (!thread.isFinished()) {
            const int now = thread.CompletedReplicates();
            // Stays true once a step back has been seen, even if later reads rise again.
            backwards = backwards || now < last;
            last = now;
        }
        // Joins the thread before it goes out of scope. Events it posted to this thread are then
        // delivered while the objects still exist.
        thread.wait();
        QCoreApplication::processEvents();
        EXPECT_FALSE(backwards);
        EXPECT_EQ(thread.CompletedReplicates(), 5);
    }
}

namespace {

// Stops itself when the replicate after AKeep starts; that replicate is cut
// short and adds nothing.
class TStoppingBranchBoundBootstrap : public TBootstrapBranchBoundSearchThread
{
public:
    using TBootstrapBranchBoundSearchThread::TBootstrapBranchBoundSearchThread;
    int Keep = 0;
    int Started = 0;
    void DoSearch() override
    {
        // The counter is compared before it is raised: with Keep = 5 the first five calls run
        // normally and the sixth asks for the stop. The base search is still called, so the
        // replicate is cut short on the ordinary path.
        if (Started++ == Keep)
            RequestTermination();
        TBootstrapBranchBoundSearchThread::DoSearch();
    }
};

} // namespace

TEST(ParsimonyBootstrap, AStopKeepsTheCompletedReplicates)
{
    const QStringList seqs = ParsimonyFixture(QStringLiteral("dna8"));
    const std::vector<QByteArray> rows = EncodedRows(seqs, true);
    TTreeList trees;
    TPartitionList parts(int(seqs.size()), INT_MAX);
    SetRan1Seed(4);
    TStoppingBranchBoundBootstrap thread(&trees, &rows, int(seqs.first().size()), 4, 50, 50);
    // Started is a plain int without any locking, and its count marks the replicate to stop in, so
    // the replicates have to run one after another.
    thread.SetNoOfThreads(1);
    thread.SetBootParts(&parts);
    thread.Keep = 5;
    RunToEnd(thread);
    EXPECT_EQ(thread.CompletedReplicates(), 5);
    // A stop, not a failure: cancelled, with the summary there for a
    // terminator told to keep it.
    EXPECT_EQ(thread.ReturnValue(), 1);
    EXPECT_TRUE(thread.Canceled());
    // A failure would return 1 as well; the exception class shows that nothing was thrown.
    EXPECT_EQ(thread.ExceptionClass(), QStringLiteral("none"));
    ASSERT_GT(trees.NoOfTrees(), 0);
    EXPECT_TRUE(trees.isStats());
    // Supports are counts among the five replicates kept.
    for (const auto &[key, stat] : Splits(*trees.Items(0))) {
        EXPECT_GE(stat, 0.0);
        EXPECT_LE(stat, 5.0 + 1e-9) << key.toStdString();
    }
    // Each completed replicate adds a total weight of one, so any part of the sixth that leaked in
    // would raise the sum above 5.
    EXPECT_NEAR(parts.TotalFrequency(), 5.0, 1e-9);
}

namespace {

// Stops itself once AStopAt replicates are complete, as the Stop button
// would, keeping them when AKeep.
class TStoppingMPBootstrap : public TBootstrapMPTreeSearchThread
{
public:
    using TBootstrapMPTreeSearchThread::TBootstrapMPTreeSearchThread;
    int StopAt = 0;
    bool Keep = false;
    bool OnSearchProgress(int APercent, const QString &AStatus) override
    {
        // Progress may be reported again after the request, and the check of Terminated() keeps
        // the stop from being asked for twice.
        if (CompletedReplicates() >= StopAt && !Terminated()) {
            // Set before the termination request, so the choice is already in place when the
            // search starts to wind down.
            if (Keep)
                KeepCompletedReplicates();
            RequestTermination();
        }
        return TBootstrapMPTreeSearchThread::OnSearchProgress(APercent, AStatus);
    }
};

} // namespace

TEST(MPTreeSearchThread, AStoppedBootstrapEndsCancelledWithItsCompletedReplicatesSummarised)
{
    const QStringList seqs = ParsimonyFixture(QStringLiteral("dna12"));
    const std::vector<QByteArray> rows = EncodedRows(seqs, true);
    for (bool keep : {false, true}) {
        SCOPED_TRACE(keep);
        TTreeList trees;
        TPartitionList parts(int(seqs.size()), INT_MAX);
        SetRan1Seed(6);
        TStoppingMPBootstrap thread(&trees, rows, int(seqs.first().size()), 8, 1, 50);
        thread.BootParts = &parts;
        thread.NoOfBootReps = 40;
        thread.StopAt = 6;
        thread.Keep = keep;
        RunToEnd(thread);
        EXPECT_TRUE(thread.Canceled()) << "a stop, not a failure";
        EXPECT_EQ(thread.ReturnValue(), 1);
        EXPECT_EQ(thread.ExceptionClass(), QStringLiteral("none"));
        EXPECT_EQ(thread.KeepCompletedReps(), keep);
        EXPECT_FALSE(thread.CompletedAllReplicates());
        const int completed = thread.CompletedReplicates();
        // The stop is noticed at a progress report, so more than six replicates may be complete by
        // then. Staying below 40 shows that the run did end early.
        EXPECT_GE(completed, 6);
        EXPECT_LT(completed, 40);
        ASSERT_GT(trees.NoOfTrees(), 0);
        EXPECT_NEAR(parts.TotalFrequency(), double(completed), 1e-9);
    }
}

TEST(MPTreeSearchThread, SearchesStopsAndBootstrapsWithUninformativeReplicates)
{
    const QStringList seqs = ParsimonyFixture(QStringLiteral("dna12"));
    const std::vector<QByteArray> rows = EncodedRows(seqs, true);
    const int sites = int(seqs.first().size());
    {
        TTreeList trees;
        TRuntimeProgress progress;
        TMPTreeSearchThread thread(&trees, rows, sites, 8);
        thread.SetIsTBR(true);
        thread.SetRandomAddReps(10);
        thread.Engine->IsRandomAddition = true;
        thread.SetMaxNoOfTrees(10);
        thread.SetProgressDlg(&progress);
        SetRan1Seed(3);
        RunToEnd(thread);
        EXPECT_EQ(thread.ReturnValue(), 0);
        // The heuristic has to reach the reference length exactly with this seed, not merely stay
        // within it.
        EXPECT_EQ(thread.TreeLength(), ReferenceOptimum(QStringLiteral("dna12")));
        ASSERT_GT(trees.NoOfTrees(), 0);
        EXPECT_EQ(trees.NoOfTrees(), thread.NoOfTrees());
        ExpectLengths(trees, seqs, true, thread.TreeLength());
    }
    {
        // Stopped before it searched: the list keeps what it held.
        TTreeList trees;
        trees.Add(std::make_unique<TTreeData>(12, false, false, false));
        TMPTreeSearchThread thread(&trees, rows, sites, 8);
        thread.RequestTermination();
        RunToEnd(thread);
        EXPECT_TRUE(thread.Canceled());
        EXPECT_EQ(trees.NoOfTrees(), 1);
    }
    {
        // One informative site among 200: about a third of the replicates
        // miss it, count as done and add no tree.
        QStringList few;
        for (int t = 0; t < 6; ++t)
            few << QString(QLatin1Char(t < 3 ? 'A' : 'G')) + QString(199, QLatin1Char('C'));
        const std::vector<QByteArray> fewRows = EncodedRows(few, true);
        TTreeList trees;
        TPartitionList parts(6, INT_MAX);
        SetRan1Seed(8);
        TBootstrapMPTreeSearchThread thread(&trees, fewRows, 200, 8, 2, 50);
        thread.BootParts = &parts;
        thread.NoOfBootReps = 60;
        RunToEnd(thread);
        EXPECT_EQ(thread.ReturnValue(), 0);
        // Replicates without an informative site are counted here but add nothing to the partition
        // list, so the two totals differ below.
        EXPECT_EQ(thread.CompletedReplicates(), 60);
        EXPECT_TRUE(thread.CompletedAllReplicates());
        // A replicate misses the one site with probability (199/200)^200, about 0.37, so around 38
        // of the 60 should draw it. The bounds lie far to either side of that.
        EXPECT_GT(parts.TotalFrequency(), 20.0);
        EXPECT_LT(parts.TotalFrequency(), 55.0);
        ASSERT_EQ(trees.NoOfTrees(), 1);
        // The split of the informative site has the support of the
        // replicates that drew it.
        const auto splits = Splits(*trees.Items(0));
        ASSERT_TRUE(splits.count(QStringLiteral("3,4,5")));
        // The key lists the G taxa, the side without taxon 0. Each replicate that drew the site
        // supports this split, so its count equals the whole frequency.
        EXPECT_NEAR(splits.at(QStringLiteral("3,4,5")), parts.TotalFrequency(), 1e-9);
    }
}
