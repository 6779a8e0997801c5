#pragma once

#include <QString>

// The genetic codes of the code-table file "Private/Ini/VCodetables.ini":
// one line per code, its display name, "=" and 64 letters in TCAG codon
// order. A code is addressed by its line index (0 = Standard).

inline constexpr const char *CodeTableFileName = "Private\\Ini\\VCodetables.ini";

QString StandardCodeTable();
// Number of codes in the file; raises when the file holds none.
int CodeTableCount();
// Name and table of line AIndex. When the file cannot be read or has no such
// line, indexes 0..3 give the built-in codes and any other index leaves the
// variable as it was.
void CodeTableNameAt(QString &AName, int AIndex);
void CodeTableAt(QString &ATable, int AIndex);
