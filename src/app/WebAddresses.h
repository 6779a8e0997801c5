#pragma once

#include <QString>

// The web addresses the main window and the browser windows open. The
// product site, the divergence-time knowledge base and the command-line
// manual are deployment settings; the NCBI pages come from the web-link file
// of the private folder.

QString DatreeWebSiteUrl();
void SetDatreeWebSiteUrl(const QString &AUrl);
QString CommandLineManualUrl();
void SetCommandLineManualUrl(const QString &AUrl);
// The product site followed by "/bugs" and by "/webhelp/helpfile.htm".
QString BugReportPageAddress();
QString OnlineManualAddress();

// The value of AKey ("Search", "BLASTn", "BLASTp", "QUERY") in the lines of a
// web-link file ("key=address"); empty when the key is missing. Keys are
// compared without regard to case, blanks around key and value dropped.
QString WebLinkFromText(const QString &AText, const QString &AKey);
// The same from the web-link file of the private folder (written out of the
// bundle when missing); raises EVexaError when the file cannot be read.
QString WebLinkAddress(const QString &AKey);
// The databank query page: the "QUERY" address and "?db=nucleotide" or "?db=protein".
QString QueryGenBankAddress(const QString &AQueryAddress, bool ANucleotide);
// The retrieval page of records: the "QUERY" address, "?cmd=Retrieve&db=",
// "nucleotide" or "protein", "&list_uids=" and the comma-separated
// identifiers, then "&dopt=GenBank" or "&dopt=GenPept".
QString GenBankRecordsAddress(const QString &AQueryAddress, const QString &AIdentifiers,
                              bool ANucleotide);
// A BLAST search: the "BLASTn" or "BLASTp" address, "&QUERY=" and the sequence.
QString BlastSearchAddress(const QString &ABlastAddress, const QString &ASequence);
