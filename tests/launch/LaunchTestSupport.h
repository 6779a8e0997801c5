#pragma once

#include "launch/AnalysisPrefModel.h"

#include <QStringList>

// The data a showing is for.
enum class TPrefData
{
    Nucleotide,
    Coding,
    Amino,
    Distance
};

// A model for AKind on AData on a four-processor machine with no run marker
// set, outside the prototyper and developer modes, activated.
inline void OpenPrefs(TAnalysisPrefModel &AModel, TDistTreeDlgOption AKind, TPrefData AData)
{
    AModel.Environment = TAnalysisPrefEnvironment{};
    AModel.Environment.LogicalProcessors = 4;
    AModel.AnalysisKind = AKind;
    if (AData == TPrefData::Distance) {
        AModel.SetIsDistanceData(true);
    } else {
        AModel.SetIsDistanceData(false);
        AModel.SetIsNucleotide(AData != TPrefData::Amino);
        AModel.SetContainsCodingNuc(AData == TPrefData::Coding);
    }
    AModel.Activate();
}

// One row as "name | display value | flags": "ro" or "rw", then ",na" when
// the row does not apply.
inline QString RowText(const TAnalysisSetting &ARow)
{
    return ARow.GetName() + QStringLiteral(" | ") + ARow.GetDisplayValue() + QStringLiteral(" | ") +
           (ARow.GetIsReadOnly() ? QStringLiteral("ro") : QStringLiteral("rw")) +
           (ARow.GetIsApplicable() ? QString() : QStringLiteral(",na"));
}

inline QStringList RowTexts(const TAnalysisPrefModel &AModel)
{
    QStringList rows;
    for (const auto &row : AModel.Settings())
        rows << RowText(*row);
    return rows;
}

inline QString RowTextOf(const TAnalysisPrefModel &AModel, const QString &AName)
{
    const TAnalysisSetting *row = AModel.FindSetting(AName);
    return row ? RowText(*row) : AName + QStringLiteral(" | <missing>");
}
