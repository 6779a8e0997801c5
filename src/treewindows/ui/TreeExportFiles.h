#pragma once

#include <QString>
#include <QStringList>

class TExcelWrite;

// How the explorer's exports reach their files (raise EVexaError on failure).

// Through a temporary file, so a failed write leaves an earlier file as it was.
void WriteExportLinesWhole(const QString &AFileName, const QStringList &ALines);
// Saves a workbook in the format of an output kind and opens it for the display kinds.
void SaveExportWorkbook(TExcelWrite &ABook, const QString &AFileName, int AKind);
