#pragma once

// A FASTA alignment read for the nucleotide engine (or coded by ACoder):
// one code sequence per record; none when the file cannot be read.
#include "distance/NucDist.h"

#include <QFile>
#include <QTextStream>

inline std::vector<std::vector<std::uint8_t>>
ReadBenchFasta(const char *APath,
               std::vector<std::uint8_t> (*ACoder)(const QString &) = NucleotideCodesOf)
{
    QFile file(QString::fromLocal8Bit(APath));
    std::vector<std::vector<std::uint8_t>> seqs;
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return seqs;
    QTextStream in(&file);
    QString current;
    auto flush = [&] {
        if (!current.isEmpty())
            seqs.push_back(ACoder(current));
        current.clear();
    };
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.startsWith(QLatin1Char('>')))
            flush();
        else
            current += line;
    }
    flush();
    return seqs;
}
