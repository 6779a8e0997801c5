#pragma once

#include <QString>

class TWorkbook;

// Writes the workbook as an OpenDocument spreadsheet (.ods) to APath, which is
// created or overwritten. Raises EVexaError with the reason on failure.
void WriteWorkbookAsOds(const TWorkbook &ABook, const QString &APath);
