#pragma once

#include <QString>

class TAlignGrid;

// Adds the sequences of one file to a grid that may already hold data. The
// kind of file is told by its first 256 bytes, not by its name: a sequencer
// trace (ABI or SCF, also behind a 128-byte prefix) gives one sequence of
// its base calls, a FASTA file its sequences, any other text one sequence of
// all its letters named after the file. The questions go through the grid's
// boxes. True when the import ran to its end (it may have added nothing);
// false when the user cancelled. An unreadable file or a damaged trace
// raises EVexaError and leaves the grid as it was.
bool ImportFromFile(TAlignGrid &AGrid, const QString &AFileName);

// The readers, each over the whole file.
bool ImportTrace(TAlignGrid &AGrid, const QString &AFileName);
bool ImportFasta(TAlignGrid &AGrid, const QString &AFileName);
bool ImportText(TAlignGrid &AGrid, const QString &AFileName);
