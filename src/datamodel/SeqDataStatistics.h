#pragma once

#include "foundation/FileKinds.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <array>
#include <memory>
#include <vector>

class TExcelWrite;
class TPleaseWait;

// What the statistics reports read of the sequence data set and its explorer
// state, as plain data, so that the data set fills it once and the reports
// stay testable without one.
struct TStatsDomain
{
    QString Name;
    QString GeneName;
    bool IsUsed = true;
    bool IsCoding = false;
};

struct TStatsInput
{
    QString DataFileName; // the file-name part is shown
    QString DataTitle;
    // Taxa in data-set order: names, used flags and the sequence text the
    // report reads (translated for the amino-acid report of translated data).
    QStringList TaxaNames;
    std::vector<bool> TaxaUsed;
    std::vector<QByteArray> Sequences;
    // Per site: the index of its domain in Domains or -1, its codon position
    // (1, 2, 3 or 0 for none) and whether it carries the shown highlight.
    std::vector<int> SiteDomain;
    std::vector<int> SiteCodonPosition;
    std::vector<bool> SiteHighlighted;
    std::vector<TStatsDomain> Domains;
    // A highlight kind is shown and only highlighted sites are to be used.
    bool HighlightedOnly = false;
    QString HighlightSummary;
    // Codon report: the three sites of each codon, and the code table
    // (64 letters in TCAG order, "*" for stop) with its name.
    std::vector<std::array<int, 3>> Codons;
    QString CodeTable;
    QString CodeTableName;
    // text, xls, xlsx, ods or csv.
    TOutputFileKind OutputForm = ofkText;
    // The report's wait window, told each phase and its percent done; none in
    // the reports' own tests.
    TPleaseWait *Wait = nullptr;

    int NoOfSites() const { return int(SiteDomain.size()); }
    bool AnyCodingSite() const;
};

// A report built as text lines and as workbook rows at once.
struct TStatsReport
{
    TStatsReport();
    ~TStatsReport();
    QStringList Lines;
    std::unique_ptr<TExcelWrite> Writer;
};

void BuildNucCompositionReport(const TStatsInput &AInput, TStatsReport &AReport);
void BuildAminoAcidCompositionReport(const TStatsInput &AInput, TStatsReport &AReport);
void BuildCodonUsageReport(const TStatsInput &AInput, TStatsReport &AReport);
// Raises EVexaError "You need to select at least two sequences." with fewer
// than two used taxa.
void BuildNucPairFrequencyReport(const TStatsInput &AInput, bool ADirectional,
                                 TStatsReport &AReport);

// Delivers a built report in the chosen form: text lines into AResult and the
// file; CSV text into AResult and the file; a workbook file otherwise.
void DeliverStatisticsReport(TStatsReport &AReport, TOutputFileKind AForm, QStringList &AResult,
                             const QString &AFileName);

// The relative synonymous codon usage of 64 values (TCAG order) grouped by
// the letters of ACodeTable; all stop codons form one group.
std::array<double, 64> RelativeSynonymousCodonUsage(const std::array<double, 64> &AValues,
                                                    const QString &ACodeTable);
