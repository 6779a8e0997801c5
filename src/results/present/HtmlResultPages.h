#pragma once

#include "launch/run/AnalysisRecord.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class TAnalysisInfo;
class TCorrelationTest;
class TExcelWrite;
class TLegendGenerator;
class TMatrixExport;
class TModelInfo;
class TModelInfoList;

// The result pages of the rate-correlation test, the molecular clock test,
// the substitution pattern and the model selection: a caption template
// filled from the record and its likelihood analyzer, shown through the
// installed result-page viewer. Each takes over the record (with its
// progress object) and the test result; main thread only.
void ShowCorrTestMLResult(TAnalysisRecordPtr AInfo, std::unique_ptr<TCorrelationTest> AResult);
void ShowCorrTestBLensResult(TAnalysisRecordPtr AInfo, std::unique_ptr<TCorrelationTest> AResult);
void ShowMLClockTestResult(TAnalysisRecordPtr AInfo);
// A failure is raised to the caller once the record is released.
void ShowMLSubstitutionPatternResult(TAnalysisRecordPtr AInfo);
void ShowModelTestResult(TAnalysisRecordPtr AInfo);

// The model test's order: negative, zero or positive as A's BIC is below,
// equal to or above B's; a BIC that is not a number sorts last.
int CompareModelsByBIC(const TModelInfo &A, const TModelInfo &B);
// The list's records, lowest BIC first (equal ones keep their test order).
std::vector<const TModelInfo *> ModelsByBIC(const TModelInfoList &AList);

// ---- Pieces of the pages ---------------------------------------------------

// The rate matrix of the substitution-pattern page (per cent, two decimals);
// nucleotide transitions in bold, transversions in italics.
QString SubstitutionMatrixTable(const TModelInfo &AInfo, bool ANucleotide);
// The model table of the model-selection page, in the order given.
QString ModelSelectionTable(const std::vector<const TModelInfo *> &AModels, bool AAminoAcid);
// The model-selection workbook: "Info", "Caption" and one sheet per model.
std::unique_ptr<TExcelWrite> ModelSelectionWorkbook(const std::vector<const TModelInfo *> &AModels,
                                                    bool AAminoAcid, const QStringList &ACaption);
// "GammaPara", "NoOfGCats", "CatRates" and "PropOfInvariant" of a model fit,
// by the gamma and invariant options of the record's distance pack.
void AssignRateVariation(TLegendGenerator &AGenerator, const TAnalysisInfo &AInfo,
                         const TModelInfo &AModel);
