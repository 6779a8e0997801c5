#pragma once

#include <QString>
#include <functional>

class TD_InputSeqData;

// The sequence data explorer's motif searches over the display rows of the
// open data set (rows and sites from 0): a match at a start site needs every
// motif letter matched with no mismatch, gaps in the sequence skipped; rows of
// unused taxa are never searched. Sites end at the last start site, where the
// motif still fits.
namespace SeqExplorerSearch {

struct TMotifPosition
{
    int Row = -1;
    int Site = -1;
};

// Empty when AMotif holds residue letters only (IUPAC nucleotide codes for
// nucleotide data, amino-acid codes otherwise); else the message to show.
QString InvalidMotifMessage(const QString &AMotif, bool ANucleotide);

// The first match at or after AFromSite of row AFromRow, then in later rows
// from site 0. A start beyond the row's last start site goes on with the next row.
// AProgress, when given, receives the percentage of rows searched.
bool FindNextMotif(const TD_InputSeqData &AData, const QString &AMotif, int AFromRow, int AFromSite,
                   TMotifPosition &AHit, const std::function<void(int)> &AProgress = {});
// The last match at or before AFromSite of row AFromRow, then in earlier rows
// from their last start site down to 0.
bool FindPrevMotif(const TD_InputSeqData &AData, const QString &AMotif, int AFromRow, int AFromSite,
                   TMotifPosition &AHit, const std::function<void(int)> &AProgress = {});

// A typed row or range ("3" or "1-10") of grid rows 1..ARowCount; false when
// it is not a number or not a valid range.
bool ParseRowRange(const QString &AText, int ARowCount, int &AFirst, int &ALast);

} // namespace SeqExplorerSearch
