#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Reads a text file as lines (UTF-8, or 8-bit text when not valid UTF-8).
// Raises EVexaError for a file that cannot be read or holds binary data.
QStringList ReadTextFileLines(const QString &AFileName);
// True when AHead, the start of a file, is UTF-16 text: it begins with a
// UTF-16 byte-order mark, or every other byte of its first characters is zero.
bool IsUtf16Text(const QByteArray &AHead);
// Raises EVexaError naming AFileName and UTF-16 when AHead, the start of that
// file, is UTF-16 text; every reader of text files calls it before parsing,
// so such a file is refused for what it is rather than for a parse error.
void RefuseUtf16Text(const QString &AFileName, const QByteArray &AHead);

// Writes the lines to a temporary file beside AFileName and renames it over
// the old file, so a failed write never destroys what was there.
// Raises EVexaError when the file cannot be written.
void WriteTextFileLines(const QString &AFileName, const QStringList &ALines);
