#pragma once

#include <QString>
#include <QStringList>

// Reads a text file as lines (UTF-8, or 8-bit text when not valid UTF-8).
// Raises EVexaError for a file that cannot be read or holds binary data.
QStringList ReadTextFileLines(const QString &AFileName);
// Writes the lines to a temporary file beside AFileName and renames it over
// the old file, so a failed write never destroys what was there.
// Raises EVexaError when the file cannot be written.
void WriteTextFileLines(const QString &AFileName, const QStringList &ALines);
