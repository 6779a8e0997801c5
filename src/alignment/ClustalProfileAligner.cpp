/*
 * Joins two groups of aligned rows into one alignment by a linear-space divide and conquer over
 * their profiles, with gap costs that vary by column. ProfileAlign drives the work: MakeTable
 * fills the shared score table and yields two gap coefficients, GapCosts turns these into column
 * costs, and ScoredProfile and FrequencyProfile fill the scores of the first and second profile.
 * GapCosts must run before either, because it sizes Columns and sets GapCounts. PDiff then
 * recurses over both profiles through shared work vectors and appends edits to FScript from left
 * to right. ProfileAlign finally replays that script to rewrite the rows.
 */
#include "alignment/ClustalProfileAligner.h"

#include "foundation/ErrorMessages.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace {

// The code positions a profile column holds.
constexpr int ProfileCodes[] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12,
                                13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 30, 31};

// Converts toward zero, so -3.7 gives -3. Values beyond the int range, infinities included, are
// clamped to plus or minus 2e9.
int Trunc(double v)
{
    // NaN is the one value unequal to itself; it must be caught here because clamping does not
    // remove it and converting it to int is undefined.
    if (!(v == v))
        return 0;
    return int(std::clamp(v, -2.0e9, 2.0e9));
}

inline int Max3(int a, int b, int c)
{
    return std::max(a, std::max(b, c));
}

bool IsHydrophilic(std::uint8_t ACode)
{
    static const char hydrophilic[] = "GPSNDQEKR";
    for (const char *c = hydrophilic; *c; ++c)
        if (ClustalCodeOf(*c) == ACode)
            return true;
    return false;
}

int ResidueFactor(std::uint8_t ACode)
{
    static const char residues[] = "ACDEFGHKILMNPQRSTVYW";
    static const int factors[] = {87, 87,  104, 69, 80,  139, 100, 104, 68,  79,
                                  71, 137, 126, 93, 128, 124, 111, 75,  100, 77};
    for (int k = 0; residues[k]; ++k)
        if (ClustalCodeOf(residues[k]) == ACode)
            return factors[k];
    return -1;
}

} // namespace

// The options are copied, but the stop flag is held by reference and must outlive the aligner.
TClustalProfileAligner::TClustalProfileAligner(const TClustalProfileOptions &AOptions,
                                               const std::atomic<bool> &AStop,
                                               std::function<void()> AStepMultiple)
    : FOptions(AOptions), FStop(AStop), FStepMultiple(std::move(AStepMultiple))
{
}

// A relaxed load is enough because the flag guards no other data. PDiff is the only caller, and
// ProfileAlign rewrites the rows only after PDiff returns, so a stop leaves the caller's rows as
// they were.
void TClustalProfileAligner::CheckStop() const
{
    if (FStop.load(std::memory_order_relaxed))
        RaiseUserStopped();
}

// Returns the result of MakeScoreTable, which ProfileAlign treats as unusable when it is zero or
// less. The table stays in FTable for ScoredProfile, and the two coefficients go to GapCosts.
int TClustalProfileAligner::MakeTable(int AMeanIdentity, int len1, int len2, int &AGapCoef,
                                      int &ALenCoef)
{
    const TClustalMatrixChoice choice = MultipleMatrixChoice(
        FOptions.Series, FOptions.UseNegativeMatrix, AMeanIdentity, std::min(len1, len2));
    const bool keepNegative = FOptions.UseNegativeMatrix;
    if (FOptions.Nucleotide) {
        const int ok = MakeScoreTable(choice.Matrix, keepNegative, choice.IntScale, FTable);
        SetTransitionCells(FTable, FOptions.TransitionWeight);
        AGapCoef = Trunc(100 * FOptions.GapOpen * choice.Scale);
        ALenCoef = Trunc(100 * FOptions.GapExtend * choice.Scale);
        return ok;
    }
    double logmin = 1, logdiff = 1;
    if (len1 != 0 && len2 != 0) {
        const int m = std::min(len1, len2);
        // A shorter length of 100 gives 1 / 2 = 0.5. Dividing by logmin below therefore raises the
        // gap cost as sequences get longer.
        logmin = 1.0 / std::log10(double(m));
        if (len1 != len2) {
            const double shorter = std::min(len1, len2), longer = std::max(len1, len2);
            // Unequal lengths lower the opening cost: 80 against 100 gives about 0.95, while 50
            // against 100 gives about 0.85 and is raised to the floor of 0.9.
            logdiff = 1.0 + 0.5 * std::log10(shorter / longer);
        }
        if (logdiff < 0.9)
            logdiff = 0.9;
    }
    const int ok = MakeScoreTable(choice.Matrix, keepNegative, choice.IntScale, FTable);
    const int A = FTable.AverageScore;
    // With negative scores kept, the opening penalty is only scaled by 100. Otherwise a
    // non-positive average score cannot serve as a multiplier, so logmin is added to the penalty
    // instead; a positive average takes the place of the factor 100.
    if (keepNegative)
        AGapCoef = Trunc(100 * FOptions.GapOpen);
    else if (A <= 0)
        AGapCoef = Trunc(100 * (FOptions.GapOpen + logmin));
    else
        AGapCoef = Trunc(FOptions.GapOpen * logdiff / logmin * A * choice.Scale);
    ALenCoef = Trunc(100 * FOptions.GapExtend);
    return ok;
}

// Gives each column its gap count if it has gaps, -t if it is gap-free and marked at distance t
// from a gap run, and 0 otherwise. With a distance setting of 4 and gaps in columns 5 and 6,
// columns 2 to 4 get -3, -2, -1 and columns 7 to 10 get -1 to -4.
std::vector<int> TClustalProfileAligner::Marks(const TProfile &AProfile) const
{
    const int L = AProfile.Length;
    const auto &gaps = AProfile.GapCounts;
    const int d = FOptions.GapSeparationDistance;
    std::vector<int> mark(size_t(L), 0);
    // No negative marks arise here, so GapCosts never reaches its division by the distance when
    // that distance is zero.
    if (FOptions.Nucleotide || d <= 0) {
        for (int c = 0; c < L; ++c)
            mark[size_t(c)] = gaps[size_t(c)];
        return mark;
    }
    int c = 0;
    while (c < L) {
        if (gaps[size_t(c)] == 0) {
            mark[size_t(c)] = 0;
            ++c;
            continue;
        }
        // The left side reaches one column less than the right. These marks overwrite those of an
        // earlier run, even a nearer one: with gaps in columns 0 and 5 and distance 4, column 2
        // changes from -2 to -3.
        for (int t = 1; t <= d - 1; ++t)
            if (c - t >= 0 && gaps[size_t(c - t)] == 0)
                mark[size_t(c - t)] = -t;
        int j = c;
        while (j < L && gaps[size_t(j)] > 0) {
            mark[size_t(j)] = gaps[size_t(j)];
            ++j;
        }
        int next = j;
        // Stops at the next gapped column, which must keep its count and start a run of its own.
        // The outer loop resumes after the last column marked.
        for (int t = 1; t <= d; ++t) {
            const int col = j + t - 1;
            if (col >= L || gaps[size_t(col)] > 0)
                break;
            mark[size_t(col)] = -t;
            next = col + 1;
        }
        c = next;
    }
    return mark;
}

// Writes the opening and extension cost of 0-based column j to Columns[j + 1]. The GapCounts it
// leaves behind are also read by Marks and ScoredProfile.
void TClustalProfileAligner::GapCosts(TProfile &P, int AGapCoef, int ALenCoef) const
{
    const int L = P.Length;
    const int rows = int(P.Rows.size());
    const int d = FOptions.GapSeparationDistance;
    P.GapCounts.assign(size_t(L), 0);
    for (const auto &row : P.Rows) {
        int first = 0, last = L - 1;
        // Without end gap separation only gaps between a row's first and last residue count: in
        // --AC-G- just column 4. A row without residues keeps first above last and adds nothing.
        if (!FOptions.EndGapSeparation) {
            first = L;
            last = -1;
            for (int c = 0; c < L; ++c)
                if (row[size_t(c)] <= ClustalLastResidueCode) {
                    first = std::min(first, c);
                    last = c;
                }
        }
        for (int c = first; c <= last; ++c)
            if (row[size_t(c)] > ClustalLastResidueCode)
                ++P.GapCounts[size_t(c)];
    }
    std::vector<int> hydrophilic(size_t(L), 0), residueWeight(size_t(L), 0);
    const bool protein = !FOptions.Nucleotide;
    if (protein && FOptions.ResidueSpecificPenalty) {
        for (int c = 0; c < L; ++c) {
            int sum = 0;
            for (const auto &row : P.Rows) {
                const int f = ResidueFactor(row[size_t(c)]);
                if (f >= 0)
                    sum += 180 - f;
            }
            // A column of only G gives 180 - 139 = 41, which later multiplies the opening cost by
            // 0.41. Rows without a factor still count in the divisor and so pull the average down.
            residueWeight[size_t(c)] = sum / rows;
        }
    }
    if (protein && FOptions.HydrophilicPenalty) {
        for (const auto &row : P.Rows) {
            int c = 0;
            while (c < L) {
                if (!IsHydrophilic(row[size_t(c)])) {
                    ++c;
                    continue;
                }
                int e = c;
                while (e < L && IsHydrophilic(row[size_t(e)]))
                    ++e;
                // Shorter runs are ignored. One qualifying row among three leaves 100 / 3 = 33,
                // and any positive value later halves the cost; one row among more than 100
                // divides to 0 and has no effect.
                if (e - c >= 4)
                    for (int k = c; k < e; ++k)
                        hydrophilic[size_t(k)] += 100;
                c = e;
            }
        }
        for (int &v : hydrophilic)
            v /= rows;
    }
    const std::vector<int> mark = Marks(P);
    P.Columns.assign(size_t(L) + 2, TColumn{});
    for (int j = 0; j < L; ++j) {
        int open, ext;
        const int m = mark[size_t(j)];
        // A column that already has gaps is cheaper to open: with coefficient 1000 and 1 gap in 4
        // rows the cost is 750. The product is formed in 64 bits so that it cannot overflow an
        // int.
        if (m > 0) {
            const int count = P.GapCounts[size_t(j)];
            open = int((long long)AGapCoef * (rows - count) / rows);
            ext = int(ALenCoef * 0.5);
        } else {
            if (protein) {
                float factor = 1.0f;
                // The hydrophilic reduction takes precedence; the residue factor applies only
                // where that reduction does not.
                if (FOptions.HydrophilicPenalty && hydrophilic[size_t(j)] > 0)
                    factor *= 0.5f;
                else if (FOptions.ResidueSpecificPenalty)
                    factor *= float(residueWeight[size_t(j)]) / 100.0f;
                open = int(float(AGapCoef) * factor);
            } else
                open = AGapCoef;
            ext = ALenCoef;
            if (m < 0) {
                // Discourages new gaps close to existing ones: at distance setting 4, a mark of -1
                // multiplies the opening cost by 3.5 and a mark of -4 by 2.
                const float factor = 2.0f + 2.0f * float(d + m) / float(d);
                open = int(float(open) * factor);
            }
        }
        // Costs are at least 1 inside the profile; zero is kept for the two end entries set below.
        P.Columns[size_t(j) + 1][GapColumn] = open > 0 ? open : 1;
        P.Columns[size_t(j) + 1][LengthColumn] = ext > 0 ? ext : 1;
    }
    // Entry L is the last real column, so its computed costs are replaced here. ProfileAlign reads
    // both opening entries of the first profile as the go1 and go2 of the outermost PDiff call.
    for (size_t e : {size_t(0), size_t(L)}) {
        P.Columns[e][GapColumn] = 0;
        P.Columns[e][LengthColumn] = 0;
    }
}

// Each cell becomes the weighted mean score of the column against one code, scaled by the share of
// rows without a counted gap. Weights 1 and 3 with scores 4 and 8 give 28 / 4 = 7 in a gap-free
// column.
void TClustalProfileAligner::ScoredProfile(TProfile &P) const
{
    const int r = int(P.Rows.size());
    long long W = 0;
    for (int w : P.Weights)
        W += w;
    const auto &t = FTable.Cell;
    for (int c = 0; c < P.Length; ++c) {
        TColumn &col = P.Columns[size_t(c) + 1];
        const int gaps = P.GapCounts[size_t(c)];
        // The scaling below would turn a column of only gaps into zeros, so its scores against an
        // inserted gap are taken straight from the table.
        if (gaps == r) {
            for (int x = 0; x <= ClustalLastResidueCode; ++x)
                col[size_t(x)] = t[size_t(x)][ClustalInsertedGap];
            col[ClustalInsertedGap] = t[ClustalInsertedGap][ClustalInsertedGap];
            col[ClustalInputGap] = t[ClustalInputGap][ClustalInsertedGap];
            continue;
        }
        long long F[32] = {};
        for (size_t k = 0; k < P.Rows.size(); ++k) {
            const std::uint8_t code = P.Rows[k][size_t(c)];
            // Other codes are left out of the sums, yet their rows' weights remain in W.
            if (code <= ClustalLastResidueCode || IsClustalGapCode(code))
                F[code] += P.Weights[k];
        }
        for (int x : ProfileCodes) {
            long long sum = 0;
            for (int y : ProfileCodes)
                sum += F[y] * t[size_t(y)][size_t(x)];
            col[size_t(x)] =
                W > 0 ? Trunc(double(sum) / double(W) * double(r - gaps) / double(r)) : 0;
        }
    }
}

// Stores each code's weight share in tenths, rounded down: 3 of a total weight of 4 gives 7, and a
// share below a tenth gives 0.
void TClustalProfileAligner::FrequencyProfile(TProfile &P)
{
    long long W = 0;
    for (int w : P.Weights)
        W += w;
    for (int c = 0; c < P.Length; ++c) {
        TColumn &col = P.Columns[size_t(c) + 1];
        long long F[32] = {};
        for (size_t k = 0; k < P.Rows.size(); ++k) {
            const std::uint8_t code = P.Rows[k][size_t(c)];
            if (code <= ClustalLastResidueCode || IsClustalGapCode(code))
                F[code] += P.Weights[k];
        }
        for (int x : ProfileCodes)
            col[size_t(x)] = W > 0 ? int(10 * F[x] / W) : 0;
    }
}

// Multiplies the scores of a first-profile column by the frequencies of a second-profile column,
// so the two profiles are not interchangeable. The division by 10 undoes the tenths of
// FrequencyProfile.
int TClustalProfileAligner::PrfScore(int i, int j) const
{
    const TColumn &a = P1->Columns[size_t(i)];
    const TColumn &b = P2->Columns[size_t(j)];
    int sum = 0;
    for (int k = 0; k <= ClustalLastResidueCode; ++k)
        sum += a[size_t(k)] * b[size_t(k)];
    sum += a[ClustalInsertedGap] * b[ClustalInsertedGap] + a[ClustalInputGap] * b[ClustalInputGap];
    return sum / 10;
}

// Cost of opening a gap in the first profile at its column i, opposite column j of the second. It
// is free at either end of the first profile; otherwise both profiles contribute. Open2 is the
// mirror image.
int TClustalProfileAligner::Open1(int i, int j) const
{
    if (i == 0 || i == L1)
        return 0;
    return P2->Columns[size_t(j)][GapColumn] + P1->Columns[size_t(i)][GapColumn];
}

int TClustalProfileAligner::Ext1(int i, int j) const
{
    if (i == 0 || i == L1)
        return 0;
    return P2->Columns[size_t(j)][LengthColumn];
}

int TClustalProfileAligner::Open2(int i, int j) const
{
    if (j == 0 || j == L2)
        return 0;
    return P1->Columns[size_t(i)][GapColumn] + P2->Columns[size_t(j)][GapColumn];
}

int TClustalProfileAligner::Ext2(int i, int j) const
{
    if (j == 0 || j == L2)
        return 0;
    return P1->Columns[size_t(i)][LengthColumn];
}

// Prices a gap of k columns at once, using k times the extension cost of a single column near its
// end rather than a sum. For j = 5 and k = 3 that is column 7, if L2 is at least 8; the minimum
// keeps the index inside the profile.
int TClustalProfileAligner::Gap1(int i, int j, int k) const
{
    if (k <= 0 || i == 0 || i == L1)
        return 0;
    const int t = std::min(k, L2 - j);
    const int ext = t > 0 ? k * P2->Columns[size_t(j + t - 1)][LengthColumn] : 0;
    return P2->Columns[size_t(j)][GapColumn] + P1->Columns[size_t(i)][GapColumn] + ext;
}

int TClustalProfileAligner::Gap2(int i, int j, int k) const
{
    if (k <= 0 || j == 0 || j == L2)
        return 0;
    const int t = std::min(k, L1 - i);
    const int ext = t > 0 ? k * P1->Columns[size_t(i + t - 1)][LengthColumn] : 0;
    return P1->Columns[size_t(i)][GapColumn] + P2->Columns[size_t(j)][GapColumn] + ext;
}

// Depth d holds at most 2^d calls, so fewer depths report as the sequence count grows: up to 4 + 8
// + 16 + 32 = 60 steps for two sequences, but at most 4 for nine or more.
void TClustalProfileAligner::StepAtDepth(int ADepth)
{
    if (ADepth < 2 || ADepth > 5 || !FStepMultiple)
        return;
    const int n = FSeqCount;
    bool step = false;
    if (n == 2)
        step = true;
    else if (n == 3)
        step = ADepth <= 4;
    else if (n == 4)
        step = ADepth == 2 || ADepth == 4;
    else if (n == 5 || n == 6)
        step = ADepth <= 3;
    else if (n == 7 || n == 8)
        step = ADepth == 3;
    else
        step = ADepth == 2;
    if (step)
        FStepMultiple();
}

// Aligns the M columns after A in the first profile with the N columns after B in the second. A
// zero go1 or go2 means that a deletion touching the block's start or end pays no opening cost
// there. Only the outermost return value is used; the inner calls matter for the edits they
// append.
int TClustalProfileAligner::PDiff(int A, int B, int M, int N, int go1, int go2, int ADepth)
{
    CheckStop();
    if (N <= 0) {
        if (M > 0)
            FScript.Delete(M);
        return -Gap1(A, B, M);
    }
    if (M <= 0) {
        FScript.Insert(N);
        return -Gap2(A, B, N);
    }
    // A single column is solved directly: it is either deleted beside an insertion of all N
    // columns, kept as midj = 0, or paired with the column y that scores best. Larger blocks have
    // M of at least 2, so both halves shrink and the recursion ends.
    if (M == 1) {
        int best = go1 == 0 ? -Gap1(A + 1, B + 1, N) : -Gap2(A + 1, B, 1) - Gap1(A + 1, B + 1, N);
        int midj = 0;
        for (int y = 1; y <= N; ++y) {
            const int v =
                -Gap1(A, B + 1, y - 1) + PrfScore(A + 1, B + y) - Gap1(A + 1, B + y + 1, N - y);
            if (v > best) {
                best = v;
                midj = y;
            }
        }
        if (midj == 0) {
            FScript.Insert(N);
            FScript.Delete(1);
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
    // Rows between progress reports: with midi = 200 and a step size of 5, depth 0 reports every
    // 10 rows. The minimum of 1 avoids a modulo by zero.
    if (ADepth == 0)
        FCounter = std::max(1, midi / (4 * FStepSize));
    else if (ADepth == 1)
        FCounter = std::max(1, midi / FStepSize);
    const bool reports = ADepth <= 1 && FStepMultiple;
    // The recursive calls overwrite these same vectors, so the midpoint must be settled before
    // recursing.
    int *hhv = HH.data(), *ddv = DD.data(), *rrv = RR.data(), *ssv = SS.data(), *gsv = gS.data();

    // Forward half.
    hhv[0] = 0;
    int t = -Open1(A, B + 1);
    int u = -Ext1(A, B + 1);
    for (int y = 1; y <= N; ++y) {
        t += u;
        hhv[y] = t;
        ddv[y] = t - Open2(A + 1, B + y);
    }
    t = go1 ? -Open2(A + 1, B) : 0;
    u = -Ext2(A + 1, B);
    for (int x = 1; x <= midi; ++x) {
        int q = hhv[0];
        t += u;
        int hh = t;
        hhv[0] = t;
        int f = t - Open1(A + x, B + 1);
        for (int y = 1; y <= N; ++y) {
            // Before this row's update, hhv[y] is the best score one row up, ddv[y] the best there
            // that ends in a deletion, q the diagonal neighbour and hh the left one. f carries the
            // best score ending in an insertion.
            const int o1 = Open1(A + x, B + y), e1 = Ext1(A + x, B + y);
            const int o2 = Open2(A + x, B + y), e2 = Ext2(A + x, B + y);
            hh = hh - o1 - e1;
            f = std::max(f - e1, hh);
            const int e = std::max(ddv[y] - e2, hhv[y] - o2 - e2);
            hh = Max3(q + PrfScore(A + x, B + y), f, e);
            // Saves the old value as the next column's diagonal before it is overwritten.
            q = hhv[y];
            hhv[y] = hh;
            ddv[y] = e;
        }
        if (reports && x % FCounter == 0)
            FStepMultiple();
        CheckStop();
    }
    // At column 0 the only possible path is a deletion, so both states hold the same score.
    ddv[0] = hhv[0];

    // Reverse half.
    rrv[N] = 0;
    u = 0;
    for (int y = N - 1; y >= 0; --y) {
        u -= Ext1(A + M, B + y + 1);
        rrv[y] = -Open1(A + M, B + y + 1) + u;
        ssv[y] = rrv[y] - Open2(A + M, B + y);
        // Remembers the opening cost contained in ssv[y], so that joining a deletion across the
        // midpoint can refund one of its two openings.
        gsv[y] = Open2(A + M, B + y);
    }
    u = 0;
    for (int x = M - 1; x >= midi; --x) {
        int q = rrv[N];
        int g = go2 ? -Open2(A + x + 1, B + N) : 0;
        u -= Ext2(A + x + 1, B + N);
        int hh = g + u;
        rrv[N] = hh;
        t = Open1(A + x, B + N);
        int f = hh - t;
        for (int y = N - 1; y >= 0; --y) {
            g = Open1(A + x, B + y + 1);
            int h = Ext1(A + x, B + y + 1);
            hh = hh - g - h;
            // Going backward, a gap's start moves with every extension, and its opening cost
            // depends on that start. The previous column's cost t is therefore given back and the
            // present one, g, charged.
            f = std::max(f - h - g + t, hh);
            t = g;
            g = Open2(A + x + 1, B + y);
            h = Ext2(A + x + 1, B + y);
            hh = rrv[y] - g - h;
            int e;
            if (x == M - 1)
                e = ssv[y] - h;
            else {
                // The same exchange for deletions, between rows. The first reverse row skips it
                // because ssv was set up with that row's own opening cost.
                e = ssv[y] - h - g + Open2(A + x + 2, B + y);
                gsv[y] = g;
            }
            e = std::max(e, hh);
            hh = Max3(q + PrfScore(A + x + 1, B + y + 1), f, e);
            q = rrv[y];
            rrv[y] = hh;
            ssv[y] = e;
        }
        if (reports && (M - x) % FCounter == 0)
            FStepMultiple();
        CheckStop();
    }
    ssv[N] = rrv[N];
    gsv[N] = Open2(A + midi + 1, B + N);

    // Midpoint.
    int best = hhv[0] + rrv[0];
    int midj = 0;
    int type = 1;
    for (int y = 0; y <= N; ++y) {
        const int v = hhv[y] + rrv[y];
        // On a tie, moves to a later column only if the forward half does not end in a deletion
        // there while the reverse half begins with one.
        if (v > best || (v == best && hhv[y] != ddv[y] && rrv[y] == ssv[y])) {
            best = v;
            midj = y;
        }
    }
    for (int y = N; y >= 0; --y) {
        // Both halves have paid to open the same deletion. With opening 1000 and extension 50,
        // -1050 - 1050 + 1000 = -1100 charges the opening once.
        const int v = ddv[y] + ssv[y] + gsv[y];
        if (v > best) {
            best = v;
            midj = y;
            type = 2;
        }
    }
    if (type == 1) {
        PDiff(A, B, midi, midj, go1, 1, ADepth + 1);
        PDiff(A + midi, B + midj, M - midi, N - midj, 1, go2, ADepth + 1);
    } else {
        // The deletion covers the columns on both sides of the split, so these two are written
        // here and the neighbouring blocks get a zero flag to avoid a second opening charge. For M
        // = 7 the parts are 2, 2 and 3 columns. The order of the calls is the order of the script.
        PDiff(A, B, midi - 1, midj, go1, 0, ADepth + 1);
        FScript.Delete(2);
        PDiff(A + midi + 1, B + midj, M - midi - 1, N - midj, 0, go2, ADepth + 1);
    }
    StepAtDepth(ADepth);
    return best;
}

// AGroup is taken by value because dropped members are zeroed and the groups may be swapped in it.
int TClustalProfileAligner::ProfileAlign(std::vector<int> AGroup, const std::vector<bool> &AAligned,
                                         std::vector<TClustalRow> &ARows,
                                         const std::vector<int> &AWeights,
                                         const std::vector<double> &ASimilarity)
{
    const int n = int(ARows.size());
    FSeqCount = n;
    FTableFailed = false;
    int n1 = 0, n2 = 0;
    for (int i = 0; i < n; ++i) {
        if (!AAligned[size_t(i)])
            AGroup[size_t(i)] = 0;
        n1 += AGroup[size_t(i)] == 1;
        n2 += AGroup[size_t(i)] == 2;
    }
    if (n1 == 0 || n2 == 0)
        return 0;
    // The larger group becomes the first, scored profile; groups of equal size keep their order.
    if (n2 > n1)
        for (int &g : AGroup)
            g = g == 1 ? 2 : (g == 2 ? 1 : 0);
    double simSum = 0;
    int simCount = 0;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            if (AGroup[size_t(i)] == 1 && AGroup[size_t(j)] == 2) {
                simSum += ASimilarity[size_t(i) * size_t(n) + size_t(j)];
                ++simCount;
            }
    const int meanIdentity = simCount > 0 ? int(simSum / simCount) : 0;

    TProfile prof[2];
    std::vector<int> members[2];
    for (int side = 0; side < 2; ++side) {
        TProfile &p = prof[side];
        for (int i = 0; i < n; ++i)
            if (AGroup[size_t(i)] == side + 1) {
                members[side].push_back(i);
                p.Length = std::max(p.Length, ARows[size_t(i)].Length);
            }
        for (int i : members[side]) {
            std::vector<std::uint8_t> row(size_t(p.Length) + 1, ClustalInsertedGap);
            const TClustalRow &src = ARows[size_t(i)];
            // Source codes start at position 1 and profile rows at 0. Rows shorter than the
            // longest member keep the inserted gaps they were filled with.
            std::memcpy(row.data(), src.Codes.data() + 1, size_t(src.Length));
            row[size_t(p.Length)] = ClustalProfileEnd;
            p.Rows.push_back(std::move(row));
            p.Weights.push_back(AWeights[size_t(i)]);
        }
    }
    int meanLength[2];
    for (int side = 0; side < 2; ++side) {
        long long count = 0;
        for (const auto &row : prof[side].Rows)
            for (int c = 0; c < prof[side].Length; ++c)
                count += !IsClustalGapCode(row[size_t(c)]);
        // Mean count of non-gap codes per row, rounded down. These lengths, not the aligned ones,
        // steer the matrix choice and the gap costs.
        meanLength[side] = int(count / (long long)prof[side].Rows.size());
    }
    int gapcoef = 0, lencoef = 0;
    if (MakeTable(meanIdentity, meanLength[0], meanLength[1], gapcoef, lencoef) <= 0) {
        FTableFailed = true;
        return -1;
    }
    GapCosts(prof[0], gapcoef, lencoef);
    ScoredProfile(prof[0]);
    GapCosts(prof[1], gapcoef, lencoef);
    FrequencyProfile(prof[1]);

    // Both groups have members, so n is at least 2 and the division is defined: n = 2 gives 15, n
    // = 4 gives 5, and from 16 on it is 1.
    FStepSize = n < 17 ? int(15.0 / (n - 1)) : 1;
    FStepSize = std::max(1, FStepSize);
    // The pointers refer to local profiles and are valid only until this call returns.
    P1 = &prof[0];
    P2 = &prof[1];
    L1 = prof[0].Length;
    L2 = prof[1].Length;
    const size_t bound = size_t(L1 + L2) + 2;
    for (auto *v : {&HH, &DD, &RR, &SS, &gS})
        v->assign(bound, 0);
    FScript.Clear();
    const int go1 = prof[0].Columns[0][GapColumn];
    const int go2 = prof[0].Columns[size_t(L1)][GapColumn];
    const int score = PDiff(0, 0, L1, L2, go1, go2, 0);

    // The two paths: 1 a gap, 2 a residue.
    std::vector<std::uint8_t> path1, path2;
    for (int op : FScript.Ops()) {
        if (op == 0) {
            path1.push_back(2);
            path2.push_back(2);
        } else if (op > 0)
            for (int k = 0; k < op; ++k) {
                path1.push_back(1);
                path2.push_back(2);
            }
        else
            for (int k = 0; k < -op; ++k) {
                path1.push_back(2);
                path2.push_back(1);
            }
    }
    const int outLength = int(path1.size());
    for (int side = 0; side < 2; ++side) {
        const auto &path = side == 0 ? path1 : path2;
        for (size_t k = 0; k < members[side].size(); ++k) {
            const auto &src = prof[side].Rows[k];
            TClustalRow row;
            row.Codes.assign(size_t(outLength) + 2, ClustalInsertedGap);
            size_t next = 0;
            for (int c = 0; c < outLength; ++c) {
                // A path entry of 2 consumes the next source code; for 1 the prefilled inserted
                // gap stays. Existing gaps are copied like residues, which keeps the group's own
                // alignment intact.
                if (path[size_t(c)] == 2)
                    row.Codes[size_t(c) + 1] = next < src.size() ? src[next++] : ClustalProfileEnd;
                else if (path[size_t(c)] != 1)
                    throw std::logic_error("Error in aln_path");
            }
            row.Codes[size_t(outLength) + 1] = ClustalRowEnd;
            row.Length = outLength;
            ARows[size_t(members[side][k])] = std::move(row);
        }
    }
    return score / 100;
}
