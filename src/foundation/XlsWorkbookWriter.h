#pragma once

#include <QByteArray>

class TWorkbook;

// The workbook in the binary format of the older spreadsheet programs
// (BIFF8 records in a compound document), ready to be written to an .xls file.
// The format holds at most 65,536 rows per sheet; a larger sheet raises EVexaError.
QByteArray WorkbookAsXlsBytes(const TWorkbook &ABook);
