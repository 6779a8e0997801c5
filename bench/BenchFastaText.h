#pragma once

// An aligned FASTA file as names and sequence texts, for the benchmarks
// that hand letters to the engines; false when the file cannot be read.
#include <QFile>
#include <QStringList>

inline bool ReadBenchFastaText(const QString &APath, QStringList &ANames, QStringList &ASeqs)
{
    QFile file(APath);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray &raw : file.readAll().split('\n')) {
        const QString line = QString::fromLatin1(raw).trimmed();
        if (line.startsWith(QLatin1Char('>'))) {
            ANames << line.mid(1);
            ASeqs << QString();
        } else if (!ASeqs.isEmpty())
            ASeqs.last() += line;
    }
    return true;
}
