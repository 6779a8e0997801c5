#pragma once

#include "likelihood/SubstitutionModel.h"

#include <memory>

class TAnalysisInfo;

// An independent model of the same class and state as AModel (nullptr for
// nullptr): the second model of a worker, the bootstrap or a tree copy.
// Site weights are shared with the source; OnProgress is not carried over.
std::unique_ptr<TGammaRateVariationModel> CopyModel(const TGammaRateVariationModel *AModel);

// The model an analysis asks for: its class from the distance options' model
// code, the gamma categories (written to AInfo.NoOfGammaCat) and invariant
// sites from the rate options, the parameters from the analysis' sequences
// (AInfo.MyMLSeqs) and the thread count. AProgress, when set, receives the
// "Setting parameters" reports. A model test without a model code gets TN93
// (nucleotides) or JTT; any other code raises EVexaError.
std::unique_ptr<TGammaRateVariationModel>
CreateSubstitutionModel(TAnalysisInfo &AInfo, const TMLProgressEvent &AProgress);
