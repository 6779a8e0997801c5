#pragma once

#include "launch/run/AnalysisRecord.h"

#include <functional>
#include <memory>
#include <vector>

class ITableResultOutput;
class TAnalysisInfo;
class TExcelWrite;
class TMLTreeAnalyzer;

// The evolutionary rate of every site of a likelihood analysis as a table
// (text, CSV or a workbook with a caption sheet), written where the user
// chooses in the output-options dialog. Main thread only.

// Takes over the record: puts the analyzer's tree into the record's tree
// list, writes the rates through AOutput (the installed output when none)
// and releases the record with its progress object. Every failure is raised
// silently as "Unable to write position by position rates: " and its cause.
void PrepareSiteRatesResult(TAnalysisRecordPtr AInfo, ITableResultOutput *AOutput = nullptr);
// The output itself; the record stays the caller's. Cancelling the dialog
// writes nothing.
void ShowSiteRatesResult(TAnalysisInfo &AInfo, ITableResultOutput &AOutput);

// The relative rate of each site 1..NoOfSites: the expected category rate
// given the site's pattern, over the mean of all sites. AProbs gets each
// site's class probabilities (categories, then the invariant class).
std::vector<double> RelativeSiteRates(const TMLTreeAnalyzer &AAnalyzer, int ANoOfSites,
                                      std::vector<std::vector<double>> &AProbs);
// The "Data" sheet of the rates; ASiteNumbers are the sites' numbers in the
// whole alignment.
std::unique_ptr<TExcelWrite>
SiteRatesWorkbook(const TMLTreeAnalyzer &AAnalyzer, int ANoOfSites,
                  const std::vector<int> &ASiteNumbers,
                  const std::function<void(int APercent)> &AOnProgress = {});
