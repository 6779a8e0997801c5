#pragma once

#include "foundation/KeywordConsts.h"

#include <QString>
#include <QStringList>
#include <memory>

class TDataFileInfo;
class TLexSeq;
class TRuntimeProgress;

// Opening data files. Everything here runs in the main thread and ends in a
// new open data set (ActiveDataSets.h); the windows it talks to are
// registered with SetDataOpenHooks (DataOpenHooks.h). Every failure is shown
// (through the message sink) naming the file and the place, and leaves the
// data that was open before as it was.

// Opens AFileName by its extension: ".vdsx" data session, ".vts"/".vtsx" tree
// session (to the tree explorer), ".vas"/".vasx" alignment session, FASTA,
// NEXUS, else the native format. True when a data set (or tree window) was
// opened; then the main window gets SetActiveDataFileName. False after a
// failure, and also when the input-data options page was asked, whose answer
// finishes the opening later. ACreateExplorers false makes no explorer
// windows (the prototyper's own openings).
bool OpenDataFile(const QString &AFileName, bool ACreateExplorers = true);

// The native-format path of OpenDataFile.
bool OpenNativeDataFile(const QString &AFileName, bool ACreateExplorers);

// Native sequence text from a file or from lines. AUseGiven: when the text
// has no "!Format" command, the lexer takes the given data type, layout and
// symbols. True on success; a failure shows the text in the text editor and
// raises EVexaError with the reader's message.
bool ReadSeqDataFile(const QString &AFileName, bool AUseGiven, TSnTokenCode ADataType,
                     TSnTokenCode ADataFormat, char AMissing, char AIdentical, char AGap,
                     bool ACreateExplorers);
bool ReadSeqDataStrings(const QStringList &ALines, bool AUseGiven, TSnTokenCode ADataType,
                        TSnTokenCode ADataFormat, char AMissing, char AIdentical, char AGap,
                        bool ACreateExplorers);
// A native distance file; as above.
bool ReadDistDataFile(const QString &AFileName, bool AUseGiven, TSnTokenCode ADataType,
                      TSnTokenCode ADataFormat);

// A sequence lexer with the native keyword list, reading the file or lines,
// reporting to AProgress (which may be nullptr) and polling its stop flag.
std::unique_ptr<TLexSeq> CreateSeqFileLexer(const QString &AFileName, TRuntimeProgress *AProgress);
// After ReadHeader: the given data type, layout and symbols where the text's
// "!Format" command did not say them (a command without a data type still
// takes the given one).
void ApplyGivenFormat(TLexSeq &ALexer, TSnTokenCode ADataType, TSnTokenCode ADataFormat,
                      char AMissing, char AIdentical, char AGap);
std::unique_ptr<TLexSeq> CreateSeqStringsLexer(const QStringList &ALines,
                                               TRuntimeProgress *AProgress);

// Native sequence text held in memory (the joined alignments of a
// concatenation). AFileName, or the active data file name when empty, only
// gives the kind by its extension. Distance text is refused.
void OpenSequenceDataFromStrings(const QStringList &ALines, bool ACreateExplorers,
                                 const QString &AFileName);

// FASTA data files: the file info always comes from the input-data options
// page, whose answer calls ReadFastaDataFile.
bool OpenFastaDataFile(const QString &AFileName, bool ACreateExplorers);
// Reads an aligned FASTA file as the info says; a failure shows the file in
// the text editor and raises EVexaError.
bool ReadFastaDataFile(const TDataFileInfo &AInfo, bool ACreateExplorers);

// NEXUS data files, from their first CHARACTERS or DATA block.
bool OpenNexusDataFile(const QString &AFileName, bool ACreateExplorers);
bool ReadNexusDataFile(const TDataFileInfo &AInfo, bool ACreateExplorers);

// A data session file (".vdsx"): the data set with its explorer state.
bool ReadDataSessionFile(const QString &AFileName);

// The sequences of an alignment session file opened as a data set.
bool OpenAlignmentSessionAsData(const QString &AFileName);
