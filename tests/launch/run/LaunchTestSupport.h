#pragma once

#include "TestDataFiles.h"

#include <QByteArray>
#include <QString>
#include <utility>
#include <vector>

// The records of a FASTA file below tests/data: name and sequence letters.
inline std::vector<std::pair<QString, QByteArray>> ReadTestFasta(const QString &AFile)
{
    std::vector<std::pair<QString, QByteArray>> records;
    for (const QString &line : ReadTestDataLines(AFile)) {
        if (line.startsWith(QLatin1Char('>')))
            records.emplace_back(line.mid(1).trimmed(), QByteArray());
        else if (!records.empty())
            records.back().second += line.trimmed().toLatin1();
    }
    return records;
}
