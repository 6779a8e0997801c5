#pragma once

#include "datamodel/TreeData.h"
#include "datamodel/TreeList.h"
#include "likelihood/MLModels.h"
#include "likelihood/MLTree.h"

#include "TestDataFiles.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <memory>
#include <set>

// An aligned FASTA file below tests/data: names and sequences in file order.
struct TTestAlignment
{
    QStringList Names;
    QStringList Seqs;
};

inline TTestAlignment ReadTestFasta(const QString &ARelativePath)
{
    TTestAlignment alignment;
    for (const QString &line : ReadTestDataLines(ARelativePath)) {
        if (line.startsWith(QLatin1Char('>'))) {
            alignment.Names << line.mid(1).trimmed();
            alignment.Seqs << QString();
        } else if (!alignment.Seqs.isEmpty()) {
            alignment.Seqs.last() += line.trimmed();
        }
    }
    return alignment;
}

// The first tree of a Newick text, its taxa numbered as in ANames.
inline std::unique_ptr<TTreeData> ReadTestNewick(const QString &AText, const QStringList &ANames)
{
    TTreeList list;
    if (!list.ImportFromNewick(AText, &ANames, false)) {
        ADD_FAILURE() << list.NewickImportError().toStdString();
        return nullptr;
    }
    return list.Items(0)->Clone();
}

inline std::unique_ptr<TTreeData> ReadTestNewickFile(const QString &ARelativePath,
                                                     const QStringList &ANames)
{
    return ReadTestNewick(ReadTestDataLines(ARelativePath).join(QString()), ANames);
}

// Whether some branch of the tree carries a support value.
inline bool HasSupportValues(const TTreeData &ATree)
{
    for (int b = 0; b < 2 * ATree.NoOfOTUs() - 2; ++b)
        if (ATree.Stats(b) > 0.0)
            return true;
    return false;
}

// The Newick text with a support value (60 to 100) on every inner branch,
// as bootstrap and likelihood programs write their trees; with ANames a
// label that is no number ("clade1", ...) instead.
inline QString WithSupportValues(const QString &ANewick, bool ANames = false)
{
    QString out;
    int k = 0;
    for (qsizetype i = 0; i < ANewick.size(); ++i) {
        out += ANewick[i];
        if (ANewick[i] == QLatin1Char(')') && i + 1 < ANewick.size() &&
            ANewick[i + 1] == QLatin1Char(':')) {
            out += ANames ? QStringLiteral("clade%1").arg(k) : QString::number(60 + (k * 7) % 41);
            ++k;
        }
    }
    return out;
}

// A nucleotide model by the short names of the reference files, its site
// statistics taken from ASeqs, with the given frequencies (A T C G), rates
// (AG TC AT AC TG CG, relative to a transversion where the model has
// fewer), gamma shape (with four categories) and invariant proportion.
inline std::unique_ptr<TGammaRateVariationModel>
MakeTestModel(const QString &AName, bool AGamma, bool AInvar, const QStringList &ASeqs,
              const std::vector<double> &AFreq, const std::vector<double> &ARates, double AAlpha,
              double APInv)
{
    const int rates = AGamma ? 4 : 1;
    std::unique_ptr<TGammaRateVariationModel> model;
    if (AName == QLatin1String("GTR")) {
        auto gtr = std::make_unique<TGTRModel>(AGamma ? AAlpha : 0.0, AInvar, rates);
        gtr->TGammaRateVariationModel::SetParamsFromSeqs(ASeqs);
        for (int k = 0; k < 6; ++k)
            gtr->SubstRate[k] = ARates[k];
        gtr->RefRateIndex = 5;
        gtr->SetFrequencies(AFreq[0], AFreq[1], AFreq[2], AFreq[3]);
        model = std::move(gtr);
    } else if (AName == QLatin1String("TN93")) {
        auto tn = std::make_unique<TTN93Model>(AGamma ? AAlpha : 0.0, AInvar, rates);
        tn->TGammaRateVariationModel::SetParamsFromSeqs(ASeqs);
        tn->Kappa1 = ARates[0];
        tn->Kappa2 = ARates[1];
        tn->SetFrequencies(AFreq[0], AFreq[1], AFreq[2], AFreq[3]);
        model = std::move(tn);
    } else {
        std::unique_ptr<THKYModel> hky;
        if (AName == QLatin1String("JC"))
            hky = std::make_unique<TJCModel>(AGamma ? AAlpha : 0.0, AInvar, rates);
        else if (AName == QLatin1String("K2P"))
            hky = std::make_unique<TK2Model>(AGamma ? AAlpha : 0.0, AInvar, rates);
        else if (AName == QLatin1String("T92"))
            hky = std::make_unique<TT3Model>(AGamma ? AAlpha : 0.0, AInvar, rates);
        else
            hky = std::make_unique<THKYModel>(AGamma ? AAlpha : 0.0, AInvar, rates);
        hky->TGammaRateVariationModel::SetParamsFromSeqs(ASeqs);
        hky->Kappa = ARates[0];
        hky->SetFrequencies(AFreq[0], AFreq[1], AFreq[2], AFreq[3]);
        model = std::move(hky);
    }
    if (AGamma)
        model->SetParameter(QStringLiteral("Gamma"), AAlpha);
    model->Invar = AInvar ? APInv : 0.0;
    return model;
}

// The non-trivial splits of a tree of at most 64 taxa, each as the side
// without taxon 0.
inline std::set<std::uint64_t> SplitsOf(const TTreeData &ATree)
{
    const int n = ATree.NoOfOTUs();
    std::vector<std::uint64_t> below(size_t(2 * n - 1), 0);
    for (int t = 0; t < n; ++t)
        below[size_t(t)] = std::uint64_t(1) << t;
    // Internal nodes may come in any order: repeat until every one is set.
    for (int round = 0; round < n; ++round)
        for (int k = 0; k < n - 1; ++k)
            below[size_t(n + k)] =
                below[size_t(ATree.NodeArray(k).des1)] | below[size_t(ATree.NodeArray(k).des2)];
    const std::uint64_t all = n == 64 ? ~std::uint64_t(0) : (std::uint64_t(1) << n) - 1;
    std::set<std::uint64_t> splits;
    for (int k = 0; k < n - 1; ++k) {
        std::uint64_t side = below[size_t(n + k)];
        if (side & 1)
            side = all & ~side;
        if (std::popcount(side) > 1 && std::popcount(side) < n - 1)
            splits.insert(side);
    }
    return splits;
}
