#pragma once

#include <QFile>
#include <QString>
#include <QStringList>
#include <QTextStream>

// The lines of a file below tests/data, or none (and a test failure is the
// caller's to report) when it cannot be read.
inline QStringList ReadTestDataLines(const QString &ARelativePath)
{
    QFile file(QStringLiteral(VEXA_TEST_DATA_DIR "/") + ARelativePath);
    QStringList lines;
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return lines;
    QTextStream in(&file);
    while (!in.atEnd())
        lines << in.readLine();
    return lines;
}
