#pragma once

#include <QString>
#include <cstdint>
#include <vector>

// One pair of related lineage rates and their ranks within its list.
struct TCorrTestData
{
    double X = 0.0;
    double Y = 0.0;
    double RankX = 0.0;
    double RankY = 0.0;
};

// Rate pairs of one relationship (sisters, parent and child, ...).
class TCorrTestDataList
{
public:
    // Keeps the pair only when neither value is within 1e-11 of 0.
    void Add(double AX, double AY);
    int Count() const { return int(Items.size()); }
    // Spearman's coefficient as the Pearson correlation of average ranks;
    // 0 for an empty list or when either side has no spread.
    double RankCorrelation();

    std::vector<TCorrTestData> Items;
    double MeanRankX = 0.0;
    double MeanRankY = 0.0;
};

// The rate-correlation test: four rank correlations combined in a fixed
// logistic model into a score whose band decides whether independent rates
// among lineages are rejected.
class TCorrelationTest
{
public:
    // The four lists are observed, not owned.
    TCorrelationTest(TCorrTestDataList *AList1, TCorrTestDataList *AList2,
                     TCorrTestDataList *AList3, TCorrTestDataList *AList4);

    // False when the parent-child correlation is 0.
    bool Compute();
    // The p-value band with "<" and ">" escaped for a page, or plain.
    QString PValueText() const;
    QString PValueTextPlain() const;
    QString CaptionString() const;

    double Correlation1 = 0.0;
    double Correlation2 = 0.0;
    double Correlation3 = 0.0;
    double Correlation4 = 0.0;
    double RelChange3 = 0.0;
    double RelChange4 = 0.0;
    double Z1 = 0.0;
    double Z2 = 0.0;
    double Z3 = 0.0;
    double Z4 = 0.0;
    double Score = 0.0;
    std::uint8_t ResultCode = 4;

    // The band of a score: 0 p < 0.001, 1 p < 0.01, 2 p < 0.05, 3 p > 0.05,
    // 4 not a number.
    static std::uint8_t ResultCodeOfScore(double AScore);
    // The logistic score of the four predictors' raw values.
    // Drops the links to the lists once their values are computed.
    void ForgetLists() { FLists[0] = FLists[1] = FLists[2] = FLists[3] = nullptr; }
    static double ScoreOf(double ACorrelation1, double ACorrelation2, double ARelChange3,
                          double ARelChange4, double *AZ = nullptr);

private:
    TCorrTestDataList *FLists[4];
};
