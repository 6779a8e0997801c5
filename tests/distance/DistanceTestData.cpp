/*
 * Finds the data files of the distance tests and turns them into the forms the tests compare with.
 * Both readers take a file as trimmed lines from one helper, which throws when the file cannot be
 * opened; the FASTA reader joins wrapped lines into sequences, and the alignment reader turns
 * their letters into codes.
 */
#include "DistanceTestData.h"

#include "distance/NucDist.h"

#include <QFile>
#include <QTextStream>
#include <stdexcept>

QString DistanceDataPath(const QString &AName)
{
    return QStringLiteral(VEXA_TEST_DATA_DIR "/distance/") + AName;
}

namespace {

QStringList ReadLines(const QString &AName)
{
    QFile file(DistanceDataPath(AName));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        throw std::runtime_error("missing test file " + AName.toStdString());
    QStringList lines;
    QTextStream in(&file);
    while (!in.atEnd())
        lines << in.readLine().trimmed();
    return lines;
}

} // namespace

QStringList ReadTestFasta(const QString &AName, QStringList *ANames)
{
    QStringList seqs;
    for (const QString &line : ReadLines(AName)) {
        if (line.startsWith(QLatin1Char('>'))) {
            if (ANames)
                *ANames << line.mid(1);
            seqs << QString();
        } else if (!seqs.isEmpty()) {
            // Letters before the first header have no sequence to join and are dropped.
            seqs.last() += line;
        }
    }
    return seqs;
}

TTestAlignment ReadTestAlignment(const QString &AName,
                                 std::vector<std::uint8_t> (*ACoder)(const QString &))
{
    TTestAlignment a;
    for (const QString &s : ReadTestFasta(AName, &a.Names))
        a.Codes.push_back(ACoder ? ACoder(s) : NucleotideCodesOf(s));
    return a;
}

std::vector<QStringList> ReadCsvRows(const QString &AName)
{
    std::vector<QStringList> rows;
    const QStringList lines = ReadLines(AName);
    // Starts at 1 to pass over the header line, so an empty file gives no rows.
    for (int k = 1; k < lines.size(); ++k)
        if (!lines[k].isEmpty())
            rows.push_back(lines[k].split(QLatin1Char(',')));
    return rows;
}
