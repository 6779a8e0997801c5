#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

// Alignments and peer values of tests/data/distance.
struct TTestAlignment
{
    QStringList Names;
    std::vector<std::vector<std::uint8_t>> Codes;
};

QString DistanceDataPath(const QString &AName);
// The sequences of a FASTA file of tests/data/distance as letters (names into ANames when given).
QStringList ReadTestFasta(const QString &AName, QStringList *ANames = nullptr);
// Reads a FASTA alignment of tests/data/distance and codes it by ACoder (null: for the nucleotide
// engine).
TTestAlignment ReadTestAlignment(const QString &AName,
                                 std::vector<std::uint8_t> (*ACoder)(const QString &) = nullptr);
// Rows of a comma-separated file with a header line, as text cells.
std::vector<QStringList> ReadCsvRows(const QString &AName);
