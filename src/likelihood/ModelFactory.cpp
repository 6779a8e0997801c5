/*
 * Builds a ready-to-use substitution model from an analysis description. CreateSubstitutionModel
 * reads the options, asks MakerOf for a callable that constructs the class belonging to the model
 * code, and passes it the rate settings. The model then sets its parameters from the sequences,
 * which are afterwards checked for taxa without data in the alphabet the model names. The analysis
 * object changes too: it receives the number of gamma categories.
 */
#include "likelihood/ModelFactory.h"

#include "datamodel/AnalysisInfo.h"
#include "datamodel/DistPack.h"
#include "datamodel/TreePack.h"
#include "foundation/ErrorMessages.h"
#include "likelihood/MLModels.h"
#include "likelihood/ProteinModels.h"

#include <algorithm>
#include <functional>

std::unique_ptr<TGammaRateVariationModel> CopyModel(const TGammaRateVariationModel *AModel)
{
    return AModel ? AModel->Clone() : nullptr;
}

namespace {

using TMaker =
    std::function<std::unique_ptr<TGammaRateVariationModel>(bool AUseInvar, int ANoOfRates)>;

template <typename TModel> TMaker Nucleotide()
{
    return [](bool AUseInvar, int ANoOfRates) {
        return std::make_unique<TModel>(0.0, AUseInvar, ANoOfRates);
    };
}

// Unlike the nucleotide constructors, these take a frequency flag between the invariant-sites flag
// and the category count. It is captured by value, so the callable stays valid after this function
// has returned.
template <typename TModel> TMaker AminoAcid(bool AUseFreq)
{
    return [AUseFreq](bool AUseInvar, int ANoOfRates) {
        return std::make_unique<TModel>(0.0, AUseInvar, AUseFreq, ANoOfRates);
    };
}

// The plain and the Pi code of a protein model give the same class and differ only in the
// frequency flag; gdPoisson and gdEqualInput are such a pair as well. A new code needs a case
// here, or it is treated as having no model.
TMaker MakerOf(TDistType ACode)
{
    switch (ACode) {
    case gdJukesCantor:
        return Nucleotide<TJCModel>();
    case gdKimura2para:
        return Nucleotide<TK2Model>();
    case gdTamura:
        return Nucleotide<TT3Model>();
    case gdHKY:
        return Nucleotide<THKYModel>();
    case gdREV:
        return Nucleotide<TGTRModel>();
    case gdTamuraNei:
        return Nucleotide<TTN93Model>();
    case gdPoisson:
        return AminoAcid<TPoissonModel>(false);
    case gdEqualInput:
        return AminoAcid<TPoissonModel>(true);
    case gdJones:
        return AminoAcid<TJTTModel>(false);
    case gdJonesPi:
        return AminoAcid<TJTTModel>(true);
    case gdDayhoff:
        return AminoAcid<TDayhoffModel>(false);
    case gdDayhoffPi:
        return AminoAcid<TDayhoffModel>(true);
    case gdMtRev24:
        return AminoAcid<TmtREV24Model>(false);
    case gdMtRev24Pi:
        return AminoAcid<TmtREV24Model>(true);
    case gdCpRev:
        return AminoAcid<TcpREVModel>(false);
    case gdCpRevPi:
        return AminoAcid<TcpREVModel>(true);
    case gdRtRev:
        return AminoAcid<TrtREVModel>(false);
    case gdRtRevPi:
        return AminoAcid<TrtREVModel>(true);
    case gdWAG:
        return AminoAcid<TWAGModel>(false);
    case gdWAGPi:
        return AminoAcid<TWAGModel>(true);
    case gdLG:
        return AminoAcid<TLGModel>(false);
    case gdLGPi:
        return AminoAcid<TLGModel>(true);
    // The empty function converts to false, which the caller tests before calling it.
    default:
        return {};
    }
}

// Whether the character tells anything of the state: a definite state, or
// for nucleotides an ambiguity code narrower than N.
bool CarriesData(QChar AChar, bool AAminoAcid)
{
    if (AAminoAcid)
        return AminoAcidStateIndex(AChar) >= 0;
    // N is not listed, so a sequence of nothing but N counts as having no data; r counts like R
    // because of the upper-casing.
    static const QString partial = QStringLiteral("RYMKWSBVDH");
    return NucleotideStateIndex(AChar) >= 0 || partial.contains(AChar.toUpper());
}

// The likelihood is flat along the branch of a sequence that holds nothing
// but gaps and missing data: the branch drifts without bound and the log
// likelihood goes with it. Such data are refused, naming the taxon.
void RefuseSequencesWithoutData(const TAnalysisInfo &AInfo, const QStringList &ASeqs,
                                bool AAminoAcid)
{
    for (qsizetype i = 0; i < ASeqs.size(); ++i) {
        const QString &seq = ASeqs[i];
        // Stops at the first informative character; an empty sequence has none and is refused as
        // well.
        if (std::any_of(seq.begin(), seq.end(),
                        [&](QChar c) { return CarriesData(c, AAminoAcid); }))
            continue;
        // The name list may be absent or shorter than the sequence list; the third sequence is
        // then called "sequence 3".
        const QString name = AInfo.MyTaxaNames && i < AInfo.MyTaxaNames->size()
                                 ? AInfo.MyTaxaNames->at(i)
                                 : QStringLiteral("sequence %1").arg(i + 1);
        throw EVexaError(QStringLiteral("The sequence of %1 has no %2 at any site, only gaps or "
                                        "missing data, so no likelihood tree can place it. Leave "
                                        "it out of the analysis.")
                             .arg(name, AAminoAcid ? QStringLiteral("amino acid")
                                                   : QStringLiteral("nucleotide")));
    }
}

} // namespace

std::unique_ptr<TGammaRateVariationModel> CreateSubstitutionModel(TAnalysisInfo &AInfo,
                                                                  const TMLProgressEvent &AProgress)
{
    if (!AInfo.MyDistPack)
        RaiseErrorMessage(ErrorCodeUnexpected,
                          QStringLiteral("Programming bug, as no applicable model is transmitted"),
                          true);
    const TDistPack &pack = *AInfo.MyDistPack;
    // Written to the analysis before anything is built, so it stays changed even when a later step
    // throws; 1 stands for no gamma.
    AInfo.NoOfGammaCat = 1;
    if (pack.DoesContain(gdGamma))
        AInfo.NoOfGammaCat = pack.NoOfGammaCategories();
    const int k = AInfo.NoOfGammaCat;
    const bool I = pack.DoesContain(gdInvar);
    std::unique_ptr<TGammaRateVariationModel> model;
    // A model code takes precedence over the model test, which is consulted only when no maker
    // exists.
    if (const TMaker maker = MakerOf(pack.DistModel()))
        model = maker(I, k);
    else if (AInfo.MyTreePack && AInfo.MyTreePack->DoesContain(ttModelTest))
        model = pack.DoesContain(gdOneNuc) ? Nucleotide<TTN93Model>()(I, k)
                                           : AminoAcid<TJTTModel>(false)(I, k);
    else
        RaiseErrorMessage(ErrorCodeUnexpected,
                          QStringLiteral("Programming bug, as no applicable model is transmitted"),
                          true);
    // The model is non-null here because the last branch above raises instead of returning. The
    // progress callback is lent for the parameter setting only, so the returned model does not go
    // on calling it.
    const TMLProgressEvent previous = model->OnProgress;
    if (AProgress)
        model->OnProgress = AProgress;
    try {
        model->SetParamsFromSeqs(AInfo.MyMLSeqs ? *AInfo.MyMLSeqs : QStringList());
    } catch (...) {
        model->OnProgress = previous;
        throw;
    }
    model->OnProgress = previous;
    if (AInfo.MyMLSeqs)
        RefuseSequencesWithoutData(AInfo, *AInfo.MyMLSeqs,
                                   model->SeqDataType == SeqDataTypeAminoAcid);
    model->NoOfThreads = AInfo.NumThreads;
    return model;
}
