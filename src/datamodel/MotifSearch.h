#pragma once

#include "foundation/FileKinds.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class TSearchResult;

// Motif search over one sequence, the ordering and renumbering of its hits
// and their export; the sequence data set keeps the hits and calls these.

// Whether sequence letter AS matches motif letter AT. With ANucleotide the
// bases that AT stands for must be among those AS stands for (U read as T;
// N in the sequence matches every letter, "-" only "-"); otherwise the
// letters must be equal. Case is ignored.
bool MotifLetterMatches(char AS, char AT, bool ANucleotide);

// Tests AMotif at ASite of ASequence: gaps ("-") in the sequence are skipped,
// an excluded site (AIsIncluded false) ends the test, and at most
// AMaxMismatches letters may differ. On success fills AHit (TaxonIndex is the
// caller's to set) and returns true.
bool MatchMotifAt(const QString &AMotif, const QByteArray &ASequence, int ASite, int AMaxMismatches,
                  bool ANucleotide, const std::function<bool(int)> &AIsIncluded,
                  TSearchResult &AHit);

// The hits ordered by TaxonIndex, then FirstSite; the list observes them.
std::vector<const TSearchResult *>
SortedSearchResults(const std::vector<std::unique_ptr<TSearchResult>> &AHits);

// Keeps hits with their taxa when the taxon of grid row AFromRow moves to
// AToRow (rows from 1; ADisplayOrder maps display rows to taxon indices).
void MoveSearchResults(std::vector<std::unique_ptr<TSearchResult>> &AHits,
                       const std::vector<int> &ADisplayOrder, int AFromRow, int AToRow);

// Writes the hits as a table: text lines for export type 2, else a workbook
// ("Search Results") whose CSV text goes into ALines for CSV types and which
// is saved to AFileName for the XLS, XLSX and ODS types. ATaxaNames gives the
// name of each TaxonIndex. AProgress (may be empty) receives percentages.
void WriteSearchResults(QStringList &ALines, const QString &AFileName, TExportType AExportType,
                        const std::vector<std::unique_ptr<TSearchResult>> &AHits,
                        const QStringList &ATaxaNames,
                        const std::function<void(int)> &AProgress = {});
