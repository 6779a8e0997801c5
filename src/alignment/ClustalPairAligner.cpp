/*
 * Computes the distance of two coded sequences from their best local alignment. Distance runs
 * three steps that depend on each other: ForwardPass finds the best score and where it ends,
 * ReversePass works back from there to where it starts, and Diff aligns the segment between by
 * divide and conquer in linear space, writing edits to FScript. The edits are then replayed to
 * count identities. The row buffers and the gap costs g and h are members shared by the steps, so
 * one object can handle only one pair at a time. Sequences are indexed from 1.
 */
#include "alignment/ClustalPairAligner.h"

#include "foundation/ErrorMessages.h"

#include <algorithm>
#include <cmath>

namespace {
inline int Max3(int a, int b, int c)
{
    return std::max(a, std::max(b, c));
}
} // namespace

TClustalPairAligner::TClustalPairAligner(const TClustalScoreTable &ATable,
                                         const std::atomic<bool> &AStop, int AProgressStepSize,
                                         int ATargetDepth)
    : FTable(ATable), FStop(AStop), FStepSize(std::max(1, AProgressStepSize)),
      FTargetDepth(ATargetDepth)
{
}

void TClustalPairAligner::CheckStop() const
{
    // Relaxed order is enough: the flag is only polled, and no other data is read on the strength
    // of it.
    if (FStop.load(std::memory_order_relaxed))
        RaiseUserStopped();
}

void ClustalPairGapCosts(bool ANucleotide, const TClustalMatrixChoice &AChoice,
                         const TClustalScoreTable &ATable, double AOpen, double AExtend, int len1,
                         int len2, int &AGapOpen, int &AGapExtend)
{
    if (ANucleotide) {
        AGapOpen = int(2 * AOpen * 100 * AChoice.OpenScale);
        AGapExtend = int(AExtend * 100 * AChoice.ExtendScale);
        return;
    }
    // Both lengths must be at least 1, as log(0) has no int value. With AverageScore 50, a shorter
    // length of 100 and AOpen 10, the opening cost is int(2 * 50 * (4.605 + 10)) = 1460.
    const int m = std::min(len1, len2);
    const double logm = std::log(double(m));
    const double factor = ATable.AverageScore > 0 ? ATable.AverageScore : AChoice.IntScale;
    AGapOpen = int(2 * factor * (logm + AOpen));
    AGapExtend = int(AChoice.IntScale * AExtend);
}

void TClustalPairAligner::ForwardPass(const std::uint8_t *a, int len1, const std::uint8_t *b,
                                      int len2)
{
    for (int c = 0; c <= len2; ++c) {
        HH[size_t(c)] = 0;
        DD[size_t(c)] = -g;
    }
    FBest = 0;
    FSe1 = FSe2 = 0;
    // One step is counted every counter rows: 250 rows with a step size of 100 count 125. Shorter
    // input is topped up after the loop, so 30 rows add 70 and make 100.
    const int counter = std::max(1, len1 / FStepSize);
    for (int r = 1; r <= len1; ++r) {
        int hh = 0, p = 0, f = -g;
        const auto &row = FTable.Cell[a[r]];
        int *hhv = HH.data();
        int *ddv = DD.data();
        for (int c = 1; c <= len2; ++c) {
            // A gap of k residues costs g + h * k. f is the best score ending in a gap along the
            // row, ddv[c] down the column, and p holds the previous row's score one column back.
            // The floor at 0 makes the alignment local.
            f = std::max(f - h, hh - g - h);
            ddv[c] = std::max(ddv[c] - h, hhv[c] - g - h);
            hh = std::max(Max3(p + row[b[c]], f, ddv[c]), 0);
            p = hhv[c];
            hhv[c] = hh;
            // Strictly greater, so the first of several equal maxima is kept. If no score is
            // positive the end stays at 0, 0, the later steps do nothing and the distance becomes
            // 1.
            if (hh > FBest) {
                FBest = hh;
                FSe1 = r;
                FSe2 = c;
            }
        }
        if (r % counter == 0)
            ++FSteps;
        CheckStop();
    }
    if (len1 < FStepSize)
        FSteps += FStepSize - len1;
}

void TClustalPairAligner::ReversePass(const std::uint8_t *a, const std::uint8_t *b)
{
    for (int c = FSe2; c >= 1; --c)
        HH[size_t(c)] = DD[size_t(c)] = -1;
    int cost = 0;
    FSb1 = FSb2 = 1;
    const int counter = std::max(1, FSe1 / FStepSize);
    int rowsDone = 0;
    for (int r = FSe1; r >= 1; --r) {
        int hh = -1, f = -1;
        // Only the cell at the forward end starts from 0. Paths starting elsewhere begin at -1 and
        // so stay below FBest, which ties the start found here to that end.
        int p = r == FSe1 ? 0 : -1;
        const auto &row = FTable.Cell[a[r]];
        bool found = false;
        for (int c = FSe2; c >= 1; --c) {
            f = std::max(f - h, hh - g - h);
            DD[size_t(c)] = std::max(DD[size_t(c)] - h, HH[size_t(c)] - g - h);
            hh = Max3(p + row[b[c]], f, DD[size_t(c)]);
            p = HH[size_t(c)];
            HH[size_t(c)] = hh;
            if (hh > cost) {
                cost = hh;
                FSb1 = r;
                FSb2 = c;
                if (cost >= FBest) {
                    found = true;
                    break;
                }
            }
        }
        ++rowsDone;
        if (rowsDone % counter == 0)
            ++FSteps;
        CheckStop();
        if (found)
            break;
    }
    if (FSe1 < FStepSize)
        FSteps += FStepSize - FSe1;
}

// Aligns M residues after A with N after B, both relative to the segment, and returns the score.
// tb and te are the opening costs of a deletion touching the start or the end; 0 means that gap is
// already paid for by the caller.
int TClustalPairAligner::Diff(int A, int B, int M, int N, int tb, int te, int ADepth)
{
    CheckStop();
    auto tbgap = [&](int k) { return k > 0 ? tb + h * k : 0; };
    auto tegap = [&](int k) { return k > 0 ? te + h * k : 0; };
    if (N <= 0) {
        if (M > 0)
            FScript.Delete(M);
        return -tbgap(M);
    }
    if (M <= 0) {
        FScript.Insert(N);
        return -tbgap(N);
    }
    if (M == 1) {
        // A single residue is either deleted, next to whichever end is cheaper, or paired with
        // some y. midj stays 0 for deletion; with N = 3 and y = 2 the script gets one insertion,
        // the pair and one insertion.
        int best = -(tb + h) - tegap(N);
        const int other = -(te + h) - tbgap(N);
        if (other > best)
            best = other;
        int midj = 0;
        for (int y = 1; y <= N; ++y) {
            const int v = Score(A + 1, B + y) - tegap(N - y) - tbgap(y - 1);
            if (v > best) {
                best = v;
                midj = y;
            }
        }
        if (midj == 0) {
            FScript.Delete(1);
            FScript.Insert(N);
        } else {
            if (midj > 1)
                FScript.Insert(midj - 1);
            FScript.Pair();
            if (midj < N)
                FScript.Insert(N - midj);
        }
        return best;
    }
    const int midi = M / 2;
    int *hhv = HH.data(), *ddv = DD.data(), *rrv = RR.data(), *ssv = SS.data();
    // Forward half.
    hhv[0] = 0;
    int t = -tb;
    for (int y = 1; y <= N; ++y) {
        t -= h;
        hhv[y] = t;
        ddv[y] = t - g;
    }
    t = -tb;
    for (int x = 1; x <= midi; ++x) {
        int q = hhv[0];
        t -= h;
        int hh = t;
        hhv[0] = t;
        int f = t - g;
        const auto &row = FTable.Cell[FA[FOffA + A + x]];
        const std::uint8_t *bb = FB + FOffB + B;
        for (int y = 1; y <= N; ++y) {
            hh = hh - g - h;
            f = std::max(f - h, hh);
            const int e = std::max(ddv[y] - h, hhv[y] - g - h);
            hh = Max3(q + row[bb[y]], f, e);
            q = hhv[y];
            hhv[y] = hh;
            ddv[y] = e;
        }
    }
    // Column 0 can be reached by deletions only, so its score is also its gap score; the reverse
    // half does the same at N.
    ddv[0] = hhv[0];
    // Reverse half.
    rrv[N] = 0;
    t = -te;
    for (int y = N - 1; y >= 0; --y) {
        t -= h;
        rrv[y] = t;
        ssv[y] = t - g;
    }
    t = -te;
    for (int x = M - 1; x >= midi; --x) {
        int q = rrv[N];
        t -= h;
        int hh = t;
        rrv[N] = t;
        int f = t - g;
        const auto &row = FTable.Cell[FA[FOffA + A + x + 1]];
        const std::uint8_t *bb = FB + FOffB + B;
        for (int y = N - 1; y >= 0; --y) {
            hh = hh - g - h;
            f = std::max(f - h, hh);
            const int e = std::max(ssv[y] - h, rrv[y] - g - h);
            hh = Max3(q + row[bb[y + 1]], f, e);
            q = rrv[y];
            rrv[y] = hh;
            ssv[y] = e;
        }
    }
    ssv[N] = rrv[N];
    // Midpoint.
    int best = hhv[0] + rrv[0];
    int midj = 0;
    int type = 1;
    for (int y = 0; y <= N; ++y) {
        const int v = hhv[y] + rrv[y];
        if (v > best || (v == best && hhv[y] != ddv[y] && rrv[y] == ssv[y])) {
            best = v;
            midj = y;
        }
    }
    for (int y = N; y >= 0; --y) {
        // Both halves charged the opening of one shared deletion, so g is added back once. With g
        // = 10 and h = 1, a gap of 4 split evenly costs 12 + 12 - 10 = 14.
        const int v = ddv[y] + ssv[y] + g;
        if (v > best) {
            best = v;
            midj = y;
            type = 2;
        }
    }
    // The recursive calls overwrite the shared buffers, so the split has to be settled in local
    // variables before this point.
    if (type == 1) {
        Diff(A, B, midi, midj, tb, g, ADepth + 1);
        Diff(A + midi, B + midj, M - midi, N - midj, g, te, ADepth + 1);
    } else {
        // The deletion spans residues midi and midi + 1, so both sides shrink by one and get 0 for
        // the edge that touches it.
        Diff(A, B, midi - 1, midj, tb, 0, ADepth + 1);
        FScript.Delete(2);
        Diff(A + midi + 1, B + midj, M - midi - 1, N - midj, 0, te, ADepth + 1);
    }
    if (ADepth == FTargetDepth)
        ++FSteps;
    return best;
}

double TClustalPairAligner::Distance(const std::uint8_t *a, int len1, const std::uint8_t *b,
                                     int len2, int AGapOpen, int AGapExtend)
{
    FSteps = 0;
    FIdentities = 0;
    FBest = 0;
    FSe1 = FSe2 = 0;
    FSb1 = FSb2 = 1;
    FScript.Clear();
    if (len1 == 0 || len2 == 0)
        return 1.0;
    g = AGapOpen;
    h = AGapExtend;
    const size_t need = size_t(std::max(len1, len2)) + 2;
    if (HH.size() < need) {
        HH.resize(need);
        DD.resize(need);
        RR.resize(need);
        SS.resize(need);
    }
    ForwardPass(a, len1, b, len2);
    CheckStop();
    ReversePass(a, b);
    CheckStop();
    FA = a;
    FB = b;
    FOffA = FSb1 - 1;
    FOffB = FSb2 - 1;
    Diff(0, 0, FSe1 - FSb1 + 1, FSe2 - FSb2 + 1, 0, 0, 0);
    int i = FSb1, j = FSb2;
    for (int op : FScript.Ops()) {
        // 0 is a pair, a positive count skips residues of b and a negative one residues of a,
        // which is why op is subtracted from i.
        if (op == 0) {
            if (!IsClustalGapCode(a[i]) && a[i] == b[j])
                ++FIdentities;
            ++i;
            ++j;
        } else if (op > 0)
            j += op;
        else
            i -= op;
    }
    CheckStop();
    int res1 = 0, res2 = 0;
    for (int k = 1; k <= len1; ++k)
        res1 += !IsClustalGapCode(a[k]);
    for (int k = 1; k <= len2; ++k)
        res2 += !IsClustalGapCode(b[k]);
    double score = 0;
    if (res1 > 0 && res2 > 0)
        score = 100.0 * FIdentities / std::min(res1, res2);
    return (100.0 - score) / 100.0;
}
