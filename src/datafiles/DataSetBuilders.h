#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class TDataFileInfo;
class TLexDist;
class TLexSeq;
class TNexusFile;
class TRuntimeProgress;
class TSequenceList;

// The builders that every reader ends in. Each makes a complete data set from
// what was read, asks what the file did not say (whether nucleotide data codes
// for protein, which genetic code), and makes it the open data set
// (ActiveDataSets.h). A failure raises EVexaError and leaves the open data as
// it was. AProgress may be nullptr.

// The data set titled with the text's "!Title" and "!Description".
void BuildSeqDataFromLexer(TLexSeq &ALexer, TRuntimeProgress *AProgress, bool ACreateExplorers);
// From the first CHARACTERS or DATA block; titled "NEXUS file". The data set
// keeps the parsed file.
void BuildSeqDataFromNexus(std::shared_ptr<TNexusFile> AFile, TRuntimeProgress *AProgress,
                           bool ACreateExplorers);
// Names and aligned sequences of a FASTA file; titled "fasta file".
void BuildSeqDataFromFasta(const TDataFileInfo &AInfo, const QStringList &ANames,
                           const std::vector<QByteArray> &ASequences, TRuntimeProgress *AProgress,
                           bool ACreateExplorers);
// The sequences of an alignment session; always with explorers; symbols
// "-", "?", "."; titled "fasta file".
void BuildSeqDataFromSequenceList(const QString &AFileName, bool AIsNucleotide,
                                  const TSequenceList &AList, const QString &ACodeTableName,
                                  const QString &ACodeTable, TRuntimeProgress *AProgress);
// The distance data set, titled with the file's "!Title" and "!Description".
void BuildDistDataFromLexer(TLexDist &ALexer, TRuntimeProgress *AProgress);

// The question asked of nucleotide data that does not say whether it codes.
inline constexpr const char *CodingQuestion = "Protein-coding nucleotide sequence data?";
