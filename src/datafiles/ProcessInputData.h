#pragma once

#include <QString>
#include <QStringList>
#include <memory>

class TDataFileInfo;

// What the light scan of a native text's "!Format" command found. Without a
// command the defaults stand: data type "nil", identical ".", missing "?",
// gap "-". Found only when a command named a data type.
struct TFormatScan
{
    QString DataType = QStringLiteral("nil");
    QString Identical = QStringLiteral(".");
    QString Missing = QStringLiteral("?");
    QString Gap = QStringLiteral("-");
    bool Found = false;
};

// Reads the file (or the lines) until the first "!Format" command that names
// a data type, without running the lexer. A file that does not exist gives
// the defaults.
TFormatScan ScanFormatCommand(const QString &AFileName);
TFormatScan ScanFormatCommandInStrings(const QStringList &ALines);

// The file info of a file about to be opened. A native file with a usable
// format command and a NEXUS file come back filled; a native file without one
// and a FASTA file are handed to the input-data options page and EAbort is
// raised (the page's reply finishes the opening); any other kind raises
// "Invalid data file format specified".
std::shared_ptr<TDataFileInfo> GetDataFileInfo(const QString &AFileName, bool AResumeOnReply);
// The same for native text held in memory; AFileName (or the main window's
// active data file name when empty) only gives the kind. Text without a
// usable format command comes back with no data type: the page's answer could
// not reach text in memory, so it is not asked.
std::shared_ptr<TDataFileInfo> GetDataFileInfoFromStrings(const QStringList &ALines,
                                                          const QString &AFileName);

// Asks the registered page; false (after a message) when it cannot be shown.
bool ShowInputDataOptionsPage(const std::shared_ptr<TDataFileInfo> &AInfo, bool AResumeOnReply);
// Asks the registered modal dialog; false when the user cancels or none is registered.
bool ShowInputDataOptionsDialog(TDataFileInfo &AInfo);
