#pragma once

#include <QString>

class TWorkbook;

// Writes the workbook as an Office Open XML workbook (.xlsx) to APath, which is
// created or overwritten. Raises EVexaError with the library's reason on failure.
void WriteWorkbookAsXlsx(const TWorkbook &ABook, const QString &APath);
