/*
 * Loads a tab-separated table for tests, reporting problems as test failures while still returning
 * the rows that were good.
 */
#include "ReferenceTable.h"

#include <QFile>
#include <gtest/gtest.h>

std::vector<QStringList> ReadReferenceTable(const QString &ARelativePath, int AFieldCount)
{
    std::vector<QStringList> rows;
    QFile file(QStringLiteral(VEXA_TEST_DATA_DIR "/") + ARelativePath);
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "cannot read " << file.fileName().toStdString();
        return rows;
    }
    for (const QString &line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        // Empty fields are kept, so "a", TAB, TAB, "b" counts as three.
        const QStringList fields = line.split(QLatin1Char('\t'));
        if (fields.size() != AFieldCount) {
            ADD_FAILURE() << ARelativePath.toStdString() << ": expected " << AFieldCount
                          << " fields in: " << line.toStdString();
            // The bad row is left out, so later rows move up one index.
            continue;
        }
        rows.push_back(fields);
    }
    return rows;
}
