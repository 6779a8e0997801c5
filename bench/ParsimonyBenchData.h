#pragma once

// Alignments of the parsimony benchmarks: read from a PHYLIP file (names in
// the first ten columns), or evolved here along a random tree with a fixed
// seed; and the byte rows the parsimony threads take.
#include "foundation/VexaRandom.h"
#include "treesearch/MPSitePatterns.h"

#include <QByteArray>
#include <QFile>
#include <QStringList>
#include <QTextStream>
#include <vector>

// Each new sequence copies a random earlier one with about APercent of its
// sites redrawn.
inline QStringList SimulatedAlignment(int ASeqs, int ASites, int ASeed = 300, int APercent = 4)
{
    TRan1Generator random(ASeed);
    const char *bases = "ACGT";
    QStringList seqs;
    QString root(ASites, QLatin1Char('A'));
    for (auto &c : root)
        c = QLatin1Char(bases[random.URan(4)]);
    seqs << root;
    while (seqs.size() < ASeqs) {
        QString seq = seqs[random.URan(int(seqs.size()))];
        for (auto &c : seq)
            if (random.URan(100) < APercent)
                c = QLatin1Char(bases[random.URan(4)]);
        seqs << seq;
    }
    return seqs;
}

inline QStringList ReadPhylip(const char *APath)
{
    QFile file(QString::fromLocal8Bit(APath));
    QStringList seqs;
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return seqs;
    QTextStream in(&file);
    in.readLine();
    while (!in.atEnd()) {
        const QString line = in.readLine();
        if (line.size() > 10)
            seqs << line.mid(10).remove(QLatin1Char(' '));
    }
    return seqs;
}

// One byte of nucleotide set per site (A 1, T 2, C 4, G 8; anything else 255).
inline std::vector<QByteArray> NucleotideRows(const QStringList &ASeqs)
{
    std::vector<QByteArray> rows;
    for (const QString &seq : ASeqs) {
        QByteArray row;
        for (QChar c : seq) {
            const std::uint32_t set = TMPSitePatterns::NucleotideLetterSet(c);
            row.append(char(set == 15 ? 255 : set));
        }
        rows.push_back(row);
    }
    return rows;
}
