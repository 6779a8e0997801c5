/*
 * Scores how strongly the rates of related lineages are correlated and turns the score into a
 * p-value band and a sentence. Rate pairs are collected in four lists; Compute ranks each list,
 * derives two relative changes from the correlations and feeds four predictors to a logistic
 * formula. The text methods read only ResultCode, so before Compute they report no valid result.
 */
#include "divtime/CorrelationTest.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double PairZero = 1e-11;
constexpr double TieWidth = 1e-7;

// Gives each run of values within TieWidth of the run's first value the
// average of its ranks; every position starts a run, so long chains of
// near values are averaged in overlapping steps.
template <typename Value, typename Rank>
void AverageTiedRanks(std::vector<TCorrTestData> &AItems, Value AValue, Rank ARank)
{
    // The items must already be sorted by AValue and ranked by position. Values 1, 2, 2, 5 with
    // ranks 1 to 4 end up as 1, 2.5, 2.5, 4.
    const size_t n = AItems.size();
    for (size_t k = 0; k < n; ++k) {
        size_t end = k + 1;
        while (end < n && std::fabs(AValue(AItems[end]) - AValue(AItems[k])) <= TieWidth)
            ++end;
        if (end - k >= 2) {
            double sum = 0.0;
            for (size_t j = k; j < end; ++j)
                sum += ARank(AItems[j]);
            const double mean = sum / double(end - k);
            for (size_t j = k; j < end; ++j)
                ARank(AItems[j]) = mean;
        }
        // A run reaching the end has left its items with one shared rank, so later starts would
        // average equal numbers.
        if (end == n)
            break;
    }
}

} // namespace

void TCorrTestDataList::Add(double AX, double AY)
{
    if (std::fabs(AX) <= PairZero || std::fabs(AY) <= PairZero)
        return;
    Items.push_back(TCorrTestData{AX, AY, 0.0, 0.0});
}

// Ranks X, then Y, and correlates the ranks. The items are reordered on the way, so the order of
// adding is lost. X ranks 1, 2, 3 against Y ranks 1, 3, 2 give sxx = syy = 2 and sxy = 1, hence
// 0.5.
double TCorrTestDataList::RankCorrelation()
{
    if (Items.empty())
        return 0.0;
    std::sort(Items.begin(), Items.end(), [](const TCorrTestData &A, const TCorrTestData &B) {
        return A.X < B.X || (A.X == B.X && A.Y < B.Y);
    });
    for (size_t i = 0; i < Items.size(); ++i)
        Items[i].RankX = double(i + 1);
    AverageTiedRanks(
        Items, [](const TCorrTestData &D) { return D.X; },
        [](TCorrTestData &D) -> double & { return D.RankX; });
    // Ranks travel with their items, so RankX survives this second sort; equal Y values keep their
    // order by X.
    std::stable_sort(Items.begin(), Items.end(),
                     [](const TCorrTestData &A, const TCorrTestData &B) { return A.Y < B.Y; });
    for (size_t i = 0; i < Items.size(); ++i)
        Items[i].RankY = double(i + 1);
    AverageTiedRanks(
        Items, [](const TCorrTestData &D) { return D.Y; },
        [](TCorrTestData &D) -> double & { return D.RankY; });

    MeanRankX = MeanRankY = 0.0;
    for (const TCorrTestData &d : Items) {
        MeanRankX += d.RankX;
        MeanRankY += d.RankY;
    }
    MeanRankX /= double(Items.size());
    MeanRankY /= double(Items.size());
    double sxx = 0.0, syy = 0.0, sxy = 0.0;
    for (const TCorrTestData &d : Items) {
        const double dx = d.RankX - MeanRankX;
        const double dy = d.RankY - MeanRankY;
        sxx += dx * dx;
        syy += dy * dy;
        sxy += dx * dy;
    }
    const double product = sxx * syy;
    // If all X values tie, every RankX equals the mean and sxx is 0; the result is then 0 instead
    // of a division by 0. A single pair ends the same way.
    const double denominator = product > 0.0 ? std::sqrt(product) : 0.0;
    return std::fabs(denominator) <= 1e-8 ? 0.0 : sxy / denominator;
}

TCorrelationTest::TCorrelationTest(TCorrTestDataList *AList1, TCorrTestDataList *AList2,
                                   TCorrTestDataList *AList3, TCorrTestDataList *AList4)
    : FLists{AList1, AList2, AList3, AList4}
{
}

double TCorrelationTest::ScoreOf(double ACorrelation1, double ACorrelation2, double ARelChange3,
                                 double ARelChange4, double *AZ)
{
    // Each predictor is shifted and scaled by its own constants before weighting, so the arguments
    // are not interchangeable.
    const double z1 = (ACorrelation1 - 0.436462708) / 0.268015804;
    const double z2 = (ACorrelation2 - 0.828259994) / 0.087506404;
    const double z3 = (ARelChange3 + 0.169515205) / 0.103192689;
    const double z4 = (ARelChange4 + 0.292940377) / 0.163616884;
    if (AZ) {
        AZ[0] = z1;
        AZ[1] = z2;
        AZ[2] = z3;
        AZ[3] = z4;
    }
    const double t =
        6.02875922 * z1 - 0.07500227 - 0.29265746 * z2 + 2.30731322 * z3 - 3.2276037 * z4;
    // Maps t to between 0 and 1; t = 0 gives 0.5, the lower edge of the p < 0.05 band.
    return 1.0 / (std::exp(-t) + 1.0);
}

std::uint8_t TCorrelationTest::ResultCodeOfScore(double AScore)
{
    // Not a number first: it fails every comparison below.
    if (std::isnan(AScore))
        return 4;
    // Tested from the top down with inclusive lower edges: 0.92 gives 0, 0.9 gives 1 and 0.6 gives
    // 2.
    if (AScore >= 0.92)
        return 0;
    if (AScore >= 0.83)
        return 1;
    if (AScore >= 0.5)
        return 2;
    return 3;
}

bool TCorrelationTest::Compute()
{
    double *correlations[4] = {&Correlation1, &Correlation2, &Correlation3, &Correlation4};
    // A list that was not given, or was dropped by ForgetLists, counts as correlation 0, so
    // Compute has to run before the links are dropped.
    for (int i = 0; i < 4; ++i)
        *correlations[i] = FLists[i] ? FLists[i]->RankCorrelation() : 0.0;
    RelChange3 = RelChange4 = 0.0;
    // Correlation2 is the divisor of both changes. With 0.8 there and Correlation3 at 0.6,
    // RelChange3 is -0.25.
    const bool usable = std::fabs(float(Correlation2)) > 1e-5;
    if (usable) {
        RelChange3 = (Correlation3 - Correlation2) / Correlation2;
        RelChange4 = (Correlation4 - Correlation2) / Correlation2;
    }
    double z[4];
    // Also computed when the changes had to stay 0, so a false return can still leave an ordinary
    // band in ResultCode. Callers must check the return value.
    Score = ScoreOf(Correlation1, Correlation2, RelChange3, RelChange4, z);
    Z1 = z[0];
    Z2 = z[1];
    Z3 = z[2];
    Z4 = z[3];
    ResultCode = ResultCodeOfScore(Score);
    return usable;
}

QString TCorrelationTest::PValueText() const
{
    switch (ResultCode) {
    case 0:
        return QStringLiteral("p-value &lt; 0.001");
    case 1:
        return QStringLiteral("p-value &lt; 0.01");
    case 2:
        return QStringLiteral("p-value &lt; 0.05");
    case 3:
        return QStringLiteral("p-value &gt; 0.05");
    default:
        return QStringLiteral("unknown");
    }
}

QString TCorrelationTest::PValueTextPlain() const
{
    switch (ResultCode) {
    case 0:
        return QStringLiteral("p-value < 0.001");
    case 1:
        return QStringLiteral("p-value < 0.01");
    case 2:
        return QStringLiteral("p-value < 0.05");
    case 3:
        return QStringLiteral("p-value > 0.05");
    default:
        return QStringLiteral("unknown");
    }
}

QString TCorrelationTest::CaptionString() const
{
    const QString opening =
        QStringLiteral("The null hypothesis of rate independence of evolutionary rates among "
                       "lineages in the user-supplied phylogeny ");
    // Codes 0 to 2 are the bands below 0.05. The caption embeds the escaped text, so it is meant
    // for a page and not for plain output.
    if (ResultCode <= 2)
        return opening + QStringLiteral("was rejected (") + PValueText() + QStringLiteral(").");
    if (ResultCode == 3)
        return opening + QStringLiteral(" was not rejected (") + PValueText() +
               QStringLiteral(").");
    return QStringLiteral("The rate correlation test did not return a valid result.");
}
