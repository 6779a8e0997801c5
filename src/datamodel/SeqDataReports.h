#pragma once

#include <QString>
#include <QStringList>

class TD_InputSeqData;
class TSearchResult;
struct TStatsInput;

// The statistics reports and the motif test of the open sequence data set:
// they read the data set and its explorer state into the plain form that the
// report builders and the motif search take, and deliver the result in the
// form the explorer state chooses.

// AHighlightSummary: the explorer's status text of the shown highlight. With
// ATranslated the taxa give their translated sequences and the sites are codons.
TStatsInput StatsInputFromDataSet(TD_InputSeqData &AData, bool ATranslated,
                                  const QString &AHighlightSummary);

void AminoAcidCompositionReport(TD_InputSeqData &AData, QStringList &AResult,
                                const QString &AFileName,
                                const QString &AHighlightSummary = QString());
void NucCompositionReport(TD_InputSeqData &AData, QStringList &AResult, const QString &AFileName,
                          const QString &AHighlightSummary = QString());
void CodonUsageReport(TD_InputSeqData &AData, QStringList &AResult, const QString &AFileName,
                      const QString &AHighlightSummary = QString());
void NucPairFrequencyReport(TD_InputSeqData &AData, QStringList &AResult, const QString &AFileName,
                            bool ADirectional, const QString &AHighlightSummary = QString());

// Whether AMotif occurs in the sequence of display row ARow from ASite (a used
// taxon only; sites outside included domains end the test). AHit's
// TaxonIndex is the taxon's index in the taxa list.
bool MatchMotifInDataSet(const TD_InputSeqData &AData, const QString &AMotif, int ARow, int ASite,
                         int AMaxMismatches, TSearchResult &AHit);
