/*
 * Builds ready-to-use pairwise matrices for the tests. UniformMatrix generates names and a
 * constant lower triangle and passes them to PairwiseMatrix, which copies the tables, sets the
 * names and initializes the object. The caller owns the result.
 */
#pragma once

// Data objects of the matrix explorer made from small tables.

#include "results/DisplayMatrix.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

// Put into a table, this marks a pair whose distance could not be computed.
constexpr double NotComputed = DisplayMatrixInvalidValue;

// A pairwise matrix: ALower[i] holds the values of row i against 0..i-1.
inline std::unique_ptr<TD_DisplayMatrix>
PairwiseMatrix(const QStringList &ANames, const std::vector<std::vector<double>> &ALower,
               const QStringList &AGroups = {},
               const std::vector<std::vector<double>> &AErrors = {})
{
    auto data = std::make_unique<TD_DisplayMatrix>();
    data->FDistType = gdPairwise;
    data->FValueCaption = QStringLiteral("d");
    data->FStdErrCaption = QStringLiteral("S.E.");
    data->FMethodName = QStringLiteral("p-distance");
    data->FDataTitle = QStringLiteral("Test data");
    const int n = int(ANames.size());
    data->FDistMatrix.resize(std::size_t(n));
    for (int i = 0; i < n; ++i) {
        // Stored rows include the diagonal, so row i has i + 1 entries, while ALower needs only i.
        data->FDistMatrix[std::size_t(i)].assign(std::size_t(i) + 1, 0.0);
        for (int j = 0; j < i; ++j)
            data->FDistMatrix[std::size_t(i)][std::size_t(j)] =
                ALower[std::size_t(i)][std::size_t(j)];
    }
    // Without errors FStdErrMatrix stays empty, and NoStdErr then reports true.
    if (!AErrors.empty()) {
        data->FStdErrMatrix.resize(std::size_t(n));
        for (int i = 0; i < n; ++i) {
            data->FStdErrMatrix[std::size_t(i)].assign(std::size_t(i) + 1, 0.0);
            for (int j = 0; j < i; ++j)
                data->FStdErrMatrix[std::size_t(i)][std::size_t(j)] =
                    AErrors[std::size_t(i)][std::size_t(j)];
        }
    }
    // The size must come first, because SetTaxonName refuses an index beyond it.
    data->SetNoOfTaxa(n);
    for (int i = 0; i < n; ++i) {
        data->SetTaxonName(i, ANames[i]);
        // AGroups may be shorter than the names; the remaining taxa get no group.
        if (i < AGroups.size())
            data->SetGroupName(i, AGroups[i]);
    }
    // Comes last, as it checks the values against the number of taxa.
    data->Initialize();
    return data;
}

// AValue for every pair of n taxa named T1..Tn.
inline std::unique_ptr<TD_DisplayMatrix> UniformMatrix(int N, double AValue)
{
    QStringList names;
    std::vector<std::vector<double>> lower(static_cast<std::size_t>(N));
    for (int i = 0; i < N; ++i) {
        names << QStringLiteral("T%1").arg(i + 1);
        lower[std::size_t(i)].assign(std::size_t(i), AValue);
    }
    return PairwiseMatrix(names, lower);
}
