/*
 * Carries out a progressive multiple alignment on a worker thread. SetSequences encodes the rows;
 * RunAlignment then takes a supplied guide tree or builds one from pairwise distances, and
 * MultipleAlign merges the rows along it before WriteResult turns them back into text. FDist is
 * shared by the stages and changes meaning: pairwise distances first, then distances along the
 * tree, finally percent similarities. Options, IsDNA above all, must be set before SetSequences,
 * and a guide tree after it. Failures and stops arrive as exceptions, which RunAlignment turns
 * into a result and a message.
 */
#include "alignment/ClustalWThread.h"

#include "alignment/ClustalGuideTree.h"
#include "alignment/ClustalPairAligner.h"
#include "datamodel/TreeData.h"
#include "foundation/ErrorMessages.h"
#include "treesearch/DistTreeRoutines.h"

#include <algorithm>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

namespace {
const QString InternalErrorText =
    QStringLiteral("Internal error occurred in Clustal. Alignment aborted.");
const QString TooDivergentText = QStringLiteral("Some sequences are too divergent to be aligned.");

// For 80 the result is 64; for values below 1 it is still 1.
int LargestPowerOfTwoNotAbove(int s)
{
    int r = 1;
    while (r * 2 <= s)
        r *= 2;
    return r;
}

// Counts the halvings down to 1: 80, 40, 20, 10, 5, 2, 1 gives 6. Values of 1 or less give 0.
int TruncatedLog2(int s)
{
    int d = 0;
    while (s > 1) {
        s /= 2;
        ++d;
    }
    return d;
}
} // namespace

TClustalWThread::TClustalWThread(QObject *AParent) : TVexaThread(AParent) {}

TClustalWThread::~TClustalWThread()
{
    // Waiting belongs in this destructor: Execute uses members of this class, which are already
    // gone when the base destructor runs.
    StopAndWait();
}

void TClustalWThread::SetDNAMatrix(TDNAMatrix AValue)
{
    FDNAMatrixName = AValue == clustalw ? QStringLiteral("clustalw") : QStringLiteral("iub");
}

void TClustalWThread::SetProteinMatrix(TProteinMatrix AValue)
{
    // Indexed by the enumeration value, so the order must follow TProteinMatrix. Series compares
    // with the first three names and takes "id" as Identity because it matches none of them.
    static const char *names[] = {"blosum", "pam", "gonnet", "id"};
    FProteinMatrixName = QString::fromLatin1(names[int(AValue)]);
}

bool TClustalWThread::LooksLikeDNA(const QStringList &ASequences)
{
    // Every residue of every sequence must be a nucleotide code; the first
    // sequence alone would send a set whose first row holds an R or a Y to
    // the protein matrices.
    static const QString nucleotides = QStringLiteral("ACGTUNRYKMSWBDHV");
    long long residues = 0;
    for (const QString &s : ASequences)
        for (QChar c : s) {
            if (c == QLatin1Char('-'))
                continue;
            if (!nucleotides.contains(c.toUpper()))
                return false;
            ++residues;
        }
    // Rows that are empty or hold nothing but gaps do not count as DNA.
    return residues > 0;
}

void TClustalWThread::SetSequences(const QStringList &ASequences)
{
    FRows.clear();
    FN = 0;
    FMaxLength = 0;
    // FN stays 0 here, which makes RunAlignment return Failed without a message.
    if (ASequences.size() < 2)
        return;
    FN = int(ASequences.size());
    // The flag can be cleared here but not set. Matrix and gap penalties are chosen by it later,
    // so a set that is no DNA is aligned with the protein options.
    if (IsDNA)
        IsDNA = LooksLikeDNA(ASequences);
    for (const QString &s : ASequences) {
        TClustalRow row;
        row.Length = int(s.size());
        // Residues sit at 1 to Length, with position 0 unused and the end mark after the last one.
        // "ACG" takes 5 codes: residues at 1, 2 and 3, the mark at 4.
        row.Codes.assign(size_t(row.Length) + 2, 0);
        for (int k = 0; k < row.Length; ++k) {
            const int code = ClustalCodeOf(s[k].toLatin1());
            if (code < 0)
                throw EVexaError(
                    QStringLiteral(
                        "The sequence %1 holds the character \"%2\", which cannot be aligned.")
                        .arg(FRows.size() + 1)
                        .arg(s[k]));
            row.Codes[size_t(k) + 1] = std::uint8_t(code);
        }
        row.Codes[size_t(row.Length) + 1] = ClustalRowEnd;
        FMaxLength = std::max(FMaxLength, row.Length);
        FRows.push_back(std::move(row));
    }
    // A flat FN by FN matrix: the pair i, j is at i * FN + j and, mirrored, at j * FN + i.
    FDist.assign(size_t(FN) * size_t(FN), 0.0);
}

void TClustalWThread::SetGuideTree(const TTreeData &ATree)
{
    // A tree with another number of leaves is ignored without an error; if no other tree is set,
    // the run computes its own. FN must be known by now, so SetSequences comes first.
    if (ATree.NoOfOTUs() != FN)
        return;
    if (!FGuideTree)
        FGuideTree = std::make_unique<TTreeData>(FN, ATree.isBLen(), ATree.isSE(), ATree.isStats());
    FGuideTree->Assign(ATree);
}

TClustalSeries TClustalWThread::Series() const
{
    if (IsDNA)
        return FDNAMatrixName == QLatin1String("clustalw") ? TClustalSeries::Clustal16
                                                           : TClustalSeries::Iub;
    if (FProteinMatrixName == QLatin1String("blosum"))
        return TClustalSeries::Blosum;
    if (FProteinMatrixName == QLatin1String("pam"))
        return TClustalSeries::Pam;
    if (FProteinMatrixName == QLatin1String("gonnet"))
        return TClustalSeries::Gonnet;
    return TClustalSeries::Identity;
}

void TClustalWThread::SetUpProgress()
{
    const int n = FN;
    const int pairs = n * (n - 1) / 2;
    // With few pairs each one is split into more steps, so that the bar still moves: 5 sequences
    // have 10 pairs and get 80 / 10 = 8 steps, 2 sequences get 80. From 10 sequences on it is 1.
    FStepSize = n >= 10 ? 1 : std::max(1, 80 / std::max(1, pairs));
    const int s = FStepSize;
    // For 5 sequences s is 8, which gives 5 * 4 * (16 + 8) / 2 = 240. For 10 sequences it is 45 *
    // 1 * 3 = 135.
    if (n < 10)
        FPairwiseMax = n * (n - 1) * (2 * s + LargestPowerOfTwoNotAbove(s)) / 2;
    else
        FPairwiseMax = pairs * s * 3;
    // Up to 16 sequences the count is scaled up: 5 give 4 * (15 / 4 = 3) * 16 = 192, while 20 give
    // 19 * 16 = 304.
    FMultipleMax = (n - 1) > 15 ? (n - 1) * 16 : (n - 1) * (15 / std::max(1, n - 1)) * 16;
    FPairwiseSteps = 0;
    FMultipleSteps = 0;
}

// Fills FDist for the pairs i < j within the given ranges, whose upper ends are exclusive. Returns
// -1 when the score table cannot be made and 1 on success; a stop or an error in any thread leaves
// as an exception, after all threads have been joined.
int TClustalWThread::PairwiseAlign(int AFirstI, int ALastI, int AFirstJ, int ALastJ)
{
    const TClustalSeries series = Series();
    const TClustalMatrixChoice choice = PairwiseMatrixChoice(series);
    TClustalScoreTable table;
    if (MakeScoreTable(choice.Matrix, true, choice.IntScale, table) <= 0)
        return -1;
    if (IsDNA)
        SetTransitionCells(table, TransitionWeight);
    const double open = IsDNA ? DNAPWGapOpen : ProteinPWGapOpen;
    const double extend = IsDNA ? DNAPWGapExtend : ProteinPWGapExtend;

    std::vector<std::pair<int, int>> pairs;
    for (int i = std::max(0, AFirstI); i < std::min(FN, ALastI); ++i)
        for (int j = std::max(i, AFirstJ) + 1; j < std::min(FN, ALastJ); ++j)
            pairs.emplace_back(i, j);
    const int targetDepth = FN < 10 ? TruncatedLog2(FStepSize) : 0;
    const std::atomic<bool> &stop = TerminationFlag();
    // The shared counter hands each index to exactly one thread. Two threads therefore never write
    // the same cells of FDist, and the matrix needs no lock.
    std::atomic<size_t> next{0};
    std::mutex errorMutex;
    std::exception_ptr error;
    std::atomic<bool> workerFailed{false};
    auto work = [&]() {
        try {
            // Each thread has its own aligner; the score table and the rows are shared and only
            // read.
            TClustalPairAligner aligner(table, stop, FStepSize, targetDepth);
            for (size_t k = next++; k < pairs.size() && !workerFailed; k = next++) {
                const auto [i, j] = pairs[k];
                const TClustalRow &a = FRows[size_t(i)];
                const TClustalRow &b = FRows[size_t(j)];
                int g = 0, h = 0;
                ClustalPairGapCosts(IsDNA, choice, table, open, extend, a.Length, b.Length, g, h);
                const double d =
                    aligner.Distance(a.Codes.data(), a.Length, b.Codes.data(), b.Length, g, h);
                FDist[size_t(i) * size_t(FN) + size_t(j)] = d;
                FDist[size_t(j) * size_t(FN) + size_t(i)] = d;
                FPairwiseSteps += aligner.Steps();
            }
        } catch (...) {
            // An exception that left a thread function would end the program, so it is kept here
            // and rethrown after the joins. The first one wins, and workerFailed stops the other
            // threads from taking more pairs.
            std::lock_guard<std::mutex> lock(errorMutex);
            if (!error)
                error = std::current_exception();
            workerFailed = true;
        }
    };
    // hardware_concurrency may return 0, hence the minimum of 1. More threads than pairs would be
    // idle: 3 sequences have 3 pairs, so 8 cores still give 3 threads, this one included.
    int threads = PairwiseThreads > 0 ? PairwiseThreads
                                      : int(std::max(1u, std::thread::hardware_concurrency()));
    threads = std::max(1, std::min<int>(threads, int(pairs.size())));
    std::vector<std::thread> pool;
    for (int t = 1; t < threads; ++t) {
        // A thread the system refuses is no failure: the started ones share
        // all the pairs; an escaping error would leave them unjoined.
        try {
            pool.emplace_back(work);
        } catch (const std::system_error &) {
            break;
        }
    }
    // This thread works too, so all pairs are handled even if no other could be started. The joins
    // must come before any throw, because the threads use locals of this method by reference.
    work();
    for (auto &t : pool)
        t.join();
    if (error)
        std::rethrow_exception(error);
    // Tested before the distances are used, so that those of an interrupted stage do not reach the
    // guide tree.
    if (stop)
        RaiseUserStopped();
    // Fills the pairwise bar when the aligners counted fewer steps than estimated.
    FPairwiseSteps = std::max(FPairwiseSteps.load(), FPairwiseMax);
    return 1;
}

void TClustalWThread::MakeGuideTreeFromDistances()
{
    FGuideTree = std::make_unique<TTreeData>(FN, true, false, false);
    // Two sequences need no joining: FDist[1] is the distance of the pair 0, 1, and each leaf gets
    // half. A distance of 0.3 gives two branches of 0.15.
    if (FN == 2) {
        FGuideTree->NodeArray(0).des1 = 0;
        FGuideTree->NodeArray(0).des2 = 1;
        FGuideTree->SetBLen(0, FDist[1] / 2);
        FGuideTree->SetBLen(1, FDist[1] / 2);
        return;
    }
    TDoubleMatrix D(size_t(FN), std::vector<double>(size_t(FN), 0.0));
    for (int i = 0; i < FN; ++i)
        for (int j = 0; j < FN; ++j)
            D[size_t(i)][size_t(j)] = FDist[size_t(i) * size_t(FN) + size_t(j)];
    MakeNJTree(*FGuideTree, D);
    // The tree is unrooted: its last three clusters meet at one node. The
    // root goes there, with the pair joined last below it on a branch of
    // length 0 and the third cluster on the whole branch to it; the depths
    // by which the multiple stage chooses its root are measured in this shape.
    const TNodeInfo &top = FGuideTree->NodeArray(FN - 2);
    // Interior nodes are numbered after the FN leaves, so this is the node made just before the
    // top one. With 5 sequences the top is NodeArray(3) and the pair is number 7.
    const int pair = 2 * FN - 3;
    if (top.des1 == pair || top.des2 == pair) {
        const int third = top.des1 == pair ? top.des2 : top.des1;
        // Moves length across the root without changing the path through it: branches of 0.2 and
        // 0.1 become 0.3 and 0.
        FGuideTree->SetBLen(third, FGuideTree->BLen(third) + FGuideTree->BLen(pair));
        FGuideTree->SetBLen(pair, 0.0);
    }
}

// Takes the gap penalties of the multiple stage; the PW ones are used in PairwiseAlign.
TClustalProfileOptions TClustalWThread::ProfileOptions() const
{
    TClustalProfileOptions o;
    o.Nucleotide = IsDNA;
    o.Series = Series();
    o.UseNegativeMatrix = UseNegativeMatrix;
    o.GapOpen = IsDNA ? DNAGapOpen : ProteinGapOpen;
    o.GapExtend = IsDNA ? DNAGapExtend : ProteinGapExtend;
    o.TransitionWeight = TransitionWeight;
    o.ResidueSpecificPenalty = ResidueSpecificPenalty;
    o.HydrophilicPenalty = HydrophilicPenalty;
    o.EndGapSeparation = EndGapSeparation;
    o.GapSeparationDistance = GapSeparationDistance;
    return o;
}

// Returns the number of sequences on success, 0 when the run is given up as too divergent and -1
// when the aligner fails. Sequences similar enough to another are merged along the guide tree
// first; the divergent ones are then added one at a time, the closest first.
int TClustalWThread::MultipleAlign()
{
    const int n = FN;
    std::vector<std::vector<int>> groups;
    {
        TClustalGuideTree tree(*FGuideTree);
        FWeights = tree.SequenceWeights();
        bool tooDivergent = false;
        for (int i = 1; i < n; ++i)
            for (int j = 0; j < i; ++j) {
                // Replaces the pairwise distances by those along the tree, held between 0.01 and
                // 1.0. A distance of 1.05 is just cut to 1.0; one of 1.2 is cut too but also
                // raises the question below.
                double d = tree.TreeDistance(i, j);
                if (d < 0.01)
                    d = 0.01;
                if (d > 1.0) {
                    if (d > 1.1)
                        tooDivergent = true;
                    d = 1.0;
                }
                FDist[size_t(i) * size_t(n) + size_t(j)] =
                    FDist[size_t(j) * size_t(n) + size_t(i)] = d;
            }
        // Asked once, after all pairs have been seen. Without a handler the run is given up.
        if (tooDivergent && !(AskIgnore && AskIgnore(TooDivergentText)))
            return 0;
        groups = tree.Groups();
    }
    // The same matrix under a new name: it is turned in place into percent similarity, so 0.25
    // becomes 75 and 1.0 becomes 0. The distances are gone after this loop.
    std::vector<double> &sim = FDist;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            sim[size_t(i) * size_t(n) + size_t(j)] =
                i == j ? 0.0 : 100.0 - 100.0 * sim[size_t(i) * size_t(n) + size_t(j)];
    auto S = [&](int i, int j) { return int(sim[size_t(i) * size_t(n) + size_t(j)]); };
    std::vector<int> maxId(size_t(n), -1);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            if (i != j)
                maxId[size_t(i)] = std::max(maxId[size_t(i)], S(i, j));

    // Each step waits while the run is paused (the Stop question is open);
    // a stop requested meanwhile ends the run at the aligner's next check.
    TClustalProfileAligner aligner(ProfileOptions(), TerminationFlag(), [this]() {
        ++FMultipleSteps;
        PassPauseGate();
    });
    std::vector<bool> aligned(size_t(n), false);
    int alignedCount = 0;
    for (const auto &group : groups) {
        int entries = 0;
        // A sequence whose best similarity is not above the cutoff is left for the second phase:
        // with a cutoff of 30, a best value of 30 waits and 31 takes part. A group without any
        // eligible member is skipped.
        for (int i = 0; i < n; ++i)
            if (group[size_t(i)] > 0 && maxId[size_t(i)] > DivergentCutoff) {
                ++entries;
                if (!aligned[size_t(i)]) {
                    aligned[size_t(i)] = true;
                    ++alignedCount;
                }
            }
        if (entries > 0 && aligner.ProfileAlign(group, aligned, FRows, FWeights, sim) < 0)
            return -1;
    }
    // The loop below overwrites FWeights in each round, so the tree weights are kept as its
    // starting point.
    const std::vector<int> treeWeights = FWeights;
    // If all sequences are divergent, one of the most similar pair starts the alignment and the
    // loop adds the rest. The similarities are at least 0, so a pair always beats the initial -1.
    if (alignedCount == 0) {
        int best = -1, bestI = 0;
        for (int i = 0; i < n; ++i)
            for (int j = i + 1; j < n; ++j)
                if (S(i, j) > best) {
                    best = S(i, j);
                    bestI = i;
                }
        aligned[size_t(bestI)] = true;
        ++alignedCount;
    }
    while (alignedCount < n) {
        // Picks the waiting sequence most similar to any aligned one; on a tie the lower index
        // wins. One is added each round, so the loop ends.
        int pick = -1, pickValue = -1;
        for (int i = 0; i < n; ++i) {
            if (aligned[size_t(i)])
                continue;
            int m = -1;
            for (int j = 0; j < n; ++j)
                if (aligned[size_t(j)])
                    m = std::max(m, S(i, j));
            maxId[size_t(i)] = m;
            if (pick < 0 || m > pickValue) {
                pick = i;
                pickValue = m;
            }
        }
        long long total = 0;
        for (int j = 0; j < n; ++j)
            if (aligned[size_t(j)]) {
                // Aligned sequences close to the picked one count for more. Tree weights of 50 and
                // 100 with similarities of 80 and 20 give 4000 and 2000, scaled below to 66 and
                // 33.
                FWeights[size_t(j)] =
                    int(treeWeights[size_t(j)] * sim[size_t(j) * size_t(n) + size_t(pick)]);
                total += FWeights[size_t(j)];
            }
        // With no similarity at all the scaling would divide by zero, so equal weights are used.
        if (total == 0) {
            for (int j = 0; j < n; ++j)
                FWeights[size_t(j)] = 1;
            total = n;
        }
        for (int j = 0; j < n; ++j)
            if (aligned[size_t(j)])
                FWeights[size_t(j)] = std::max(1, int(100LL * FWeights[size_t(j)] / total));
        // Group 1 is the existing alignment and group 2 the sequence being added to it.
        std::vector<int> group(size_t(n), 0);
        for (int j = 0; j < n; ++j)
            if (aligned[size_t(j)])
                group[size_t(j)] = 1;
        group[size_t(pick)] = 2;
        std::vector<bool> withPick = aligned;
        withPick[size_t(pick)] = true;
        // Here only an unusable table is fatal; a low score is not.
        if (aligner.ProfileAlign(group, withPick, FRows, FWeights, sim) < 0 &&
            aligner.TableFailed())
            return -1;
        aligned[size_t(pick)] = true;
        ++alignedCount;
    }
    return n;
}

void TClustalWThread::WriteResult()
{
    int L = 0;
    for (const TClustalRow &row : FRows)
        L = std::max(L, row.Length);
    FAligned.clear();
    for (const TClustalRow &row : FRows) {
        QString text;
        text.reserve(L);
        // Starts at 1 because position 0 holds no residue. Codes above the last residue code stand
        // for gaps.
        for (int k = 1; k <= L && k < int(row.Codes.size()); ++k) {
            const std::uint8_t code = row.Codes[size_t(k)];
            if (code == ClustalRowEnd)
                break;
            text.append(code > ClustalLastResidueCode ? QLatin1Char('-')
                                                      : QLatin1Char(ClustalCodeAlphabet[code]));
        }
        FAligned.append(text);
    }
}

TClustalRunResult TClustalWThread::RunAlignment()
{
    // Set first, so that each early return below reports a failure.
    FResult = TClustalRunResult::Failed;
    FFailureMessage.clear();
    FAligned.clear();
    try {
        if (Terminated())
            RaiseUserStopped();
        if (FN < 2)
            return FResult;
        SetUpProgress();
        // Runs after SetSequences has fixed FN, which SetGuideTree checks, and before the test for
        // a tree. With a tree supplied, the pairwise stage is skipped and FPairwiseDist is not
        // filled by this run.
        if (GuideTreeCallback)
            GuideTreeCallback(*this);
        if (!FGuideTree) {
            if (PairwiseAlign(0, FN, 0, FN) < 0) {
                FFailureMessage = InternalErrorText;
                return FResult;
            }
            // Kept now because MultipleAlign overwrites FDist.
            FPairwiseDist = FDist;
            MakeGuideTreeFromDistances();
        }
        const int status = MultipleAlign();
        if (status < 0)
            FFailureMessage = InternalErrorText;
        // A status of 0 follows the user's own choice or an unset handler, so it fails without a
        // message.
        if (status <= 0)
            return FResult;
        // A stop requested late in the multiple stage still ends as Stopped, with no rows written.
        if (Terminated())
            RaiseUserStopped();
        WriteResult();
        FResult = TClustalRunResult::Done;
    } catch (const EVexaStopped &) {
        // The message stays empty, so the owner reports no error for a stop.
        FResult = TClustalRunResult::Stopped;
        FAligned.clear();
    } catch (const EVexaError &e) {
        FResult = TClustalRunResult::Failed;
        FFailureMessage = e.message().isEmpty() ? InternalErrorText : e.message();
        FAligned.clear();
    } catch (const std::exception &) {
        // Covers errors of the standard library such as std::bad_alloc, so that they do not escape
        // from the thread.
        FResult = TClustalRunResult::Failed;
        FFailureMessage = InternalErrorText;
        FAligned.clear();
    }
    return FResult;
}

void TClustalWThread::Execute()
{
    // The returned value is not needed here: the owner reads the stored result once the thread has
    // ended.
    RunAlignment();
}
