/*
 * Prints a fitted model's results as aligned text lines and estimates in bytes the memory that
 * tree nodes and models take.
 */
#include "likelihood/ModelInfo.h"

#include "foundation/VexaFormat.h"

#include <cmath>

namespace {

QString Line(const QString &ALabel, const QString &AValue)
{
    return PadRightMax40(ALabel, 40) + QStringLiteral("= ") + AValue;
}

QString Value(double AValue)
{
    return FormatDoubleSafe(AValue, 3, 8, false);
}

// NaN fails the comparison too, so it prints as n/a here instead of raising an error as it would
// in Value.
QString PositiveValueOrNA(double AValue)
{
    return AValue > 0 ? Value(AValue) : QStringLiteral("n/a");
}

// AICc is NaN exactly when its small-sample correction is undefined (no
// more coded characters than parameters plus one): a fact, not a fault.
QString AICcValue(double AValue)
{
    return std::isnan(AValue) ? QStringLiteral("n/a") : Value(AValue);
}

} // namespace

QStringList ModelInfoToStrings(const TModelInfo &AInfo)
{
    QStringList lines;
    lines << Line(QStringLiteral("Model"), AInfo.FullName);
    lines << Line(QStringLiteral("Num of params"), IntToStrWidth(AInfo.NoOfParams, 8));
    lines << Line(QStringLiteral("Num of rates"), IntToStrWidth(AInfo.NoOfRates, 8));
    lines << Line(QStringLiteral("AICc"), AICcValue(AInfo.AICc));
    lines << Line(QStringLiteral("BIC"), Value(AInfo.BIC));
    lines << Line(QStringLiteral("LnL"), Value(AInfo.LnL));
    lines << Line(QStringLiteral("Invar"), PositiveValueOrNA(AInfo.Invar));
    lines << Line(QStringLiteral("Gamma"), PositiveValueOrNA(AInfo.Gamma));
    if (AInfo.DataType == QLatin1String("DNA"))
        lines << Line(QStringLiteral("Ts/Tv"), Value(AInfo.TsTv));
    return lines;
}

std::int64_t EstimateNodeMemory(bool AIsTip, int /*ANoOfTaxa*/, int ASites, int ARates, int AStates)
{
    // Widened before multiplying, so that long alignments do not overflow int. For 1000 sites, 4
    // rates and 4 states, s1 is 1001 and fixed is 216 + 24 + 16384 + 31031 = 47655; a tip adds 8 *
    // 5 * 1001 = 40040, an inner node 24 * 4 * 5 * 1001 = 480480.
    const std::int64_t s1 = static_cast<std::int64_t>(ASites) + 1;
    const std::int64_t c = ARates;
    const std::int64_t k = AStates;
    const std::int64_t fixed = MLTreeNodeObjectSize + 24 + 64 * c * k * k * k + 31 * s1;
    return fixed + (AIsTip ? 8 * (k + 1) * s1 : 24 * c * (k + 1) * s1);
}

std::int64_t EstimateDNAModelMemory(int ASites, int ARates)
{
    return 2 *
           (8 * static_cast<std::int64_t>(ASites) + 12 * static_cast<std::int64_t>(ARates) + 1652);
}

std::int64_t EstimateProteinModelMemory(int ASites, int ARates)
{
    // The factor 2.2 can leave a fraction: 100 sites and 1 rate give 2.2 * 19456 = 42803.2,
    // returned as 42803.
    return RoundHalfToEven(2.2 * (8.0 * ASites + 12.0 * ARates + 18644.0));
}
