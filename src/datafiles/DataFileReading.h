#pragma once

#include <QString>
#include <QStringList>
#include <memory>

class EVexaError;
class TRuntimeProgress;

// What the readers of data files share: their progress window, the check
// that a file fits into memory, and how a failure reaches the user.

// The window "<prefix>: <ACaption>" with the rows "Data file" (or ARowName)
// and "Status"; shown unless the prototyper mode is on.
std::unique_ptr<TRuntimeProgress>
NewReadingProgress(const QString &ACaption, const QString &AFileName, const QString &AStatus,
                   const QString &ARowName = QStringLiteral("Data file"));

// Raises EVexaError naming the file when reading it would need more memory
// than the system has available (AFactor times its size).
void CheckFileFitsInMemory(const QString &AFileName, double AFactor);
// The message of a file that is too large; for std::bad_alloc while reading.
QString OutOfMemoryMessage(const QString &AFileName);

// AMessage with the file named after it, unless the message names it already.
QString MessageWithFile(const QString &AMessage, const QString &AFileName);
// Shows E (with its help topic) naming the file.
void ShowOpenError(const EVexaError &E, const QString &AFileName);

// The text editor, when one is registered, at ALine and AColumn (from 0).
void ShowFileInTextEditor(const QString &AFileName, int ALine, int AColumn);
void ShowStringsInTextEditor(const QStringList &ALines, const QString &ATitle);
