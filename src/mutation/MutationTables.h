#pragma once

#include "mutation/Ruxo.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <vector>

class QObject;
class TExcelWrite;

// The columns of the predictions table: column 0 marks the selected row and
// is never exported; columns 1-17 hold the record's fields.
inline constexpr int PredictionColumnCount = 18;
inline constexpr int GeneColumnCount = 5;
inline constexpr int GeneLinkColumn = 3;
inline constexpr int MinPrecision = 0;
inline constexpr int MaxPrecision = 10;
inline constexpr int DefaultPrecision = 2;

enum class TCellAlignment
{
    Left,
    Centre,
    Right
};
// How a column's texts go into a spreadsheet cell.
enum class TSpreadsheetCell
{
    None,
    IntegerIfPossible,
    NumberIfPossible,
    Text
};

// What the table shows for a value the service did not give, until the
// user sets another text.
inline constexpr const char *MissingValueText = "NA";

QString ColumnHeader(int AColumn);
// The text of a data cell; right-aligned cells are shown with two blanks
// appended, which this text does not carry.
QString CellText(const TMutationDiagnosis &ADiagnosis, int AColumn, int APrecision);
TCellAlignment ColumnAlignment(int AColumn);
TSpreadsheetCell ColumnCellKind(int AColumn);
// ACellText as the cell of its kind: an integer, a number or text.
QVariant SpreadsheetValue(const QString &ACellText, TSpreadsheetCell AKind);

QString GeneColumnHeader(int AColumn);
QString GeneCellText(const TGeneEntry &AEntry, int AColumn);

// ACellText with a missing value ("NA") written as ANaString.
QString WithNaString(const QString &ACellText, const QString &ANaString);

// A cell of a table of ARows rows; Row -1 for none.
struct TTableCell
{
    int Row = -1;
    int Column = -1;
};
// The columns searched and the text and visibility of each cell.
struct TTableTexts
{
    int Rows = 0;
    int FirstColumn = 0;
    int Columns = 0;
    std::function<QString(int ARow, int AColumn)> Text;
    std::function<bool(int ARow)> Hidden; // none: every row is shown
};
// The next shown cell after AFrom, row by row and left to right, whose text
// holds AKeyword (letter case and surrounding blanks ignored); the search
// wraps round once, so AFrom itself comes last. None for a blank keyword or
// when no cell holds it.
TTableCell FindNextCell(const TTableTexts &ATable, TTableCell AFrom, const QString &AKeyword);
// Whether a cell of ARow holds AFilter (as FindNextCell compares); a blank
// filter lets every row through.
bool RowPassesFilter(const TTableTexts &ATable, int ARow, const QString &AFilter);

// The predictions table (header row and one row per record) in a new writer
// whose first sheet is "Vexa_MD Data", missing values written as ANaString.
// AProgress, when set, gets the share of records written.
using TDiagnosisList = std::vector<std::unique_ptr<TMutationDiagnosis>>;
std::unique_ptr<TExcelWrite>
BuildPredictionsWorkbook(QObject *AOwner, const TDiagnosisList &ADiagnoses, int APrecision,
                         const std::function<void(int APercent)> &AProgress = {},
                         const QString &ANaString = QLatin1String(MissingValueText));

// The file an export writes: the chosen name with its extension replaced,
// ".csv" or ".xls" (the workbook every spreadsheet program reads).
QString CsvExportFileName(const QString &AChosen);
QString SpreadsheetExportFileName(const QString &AChosen);

// The label of each data row of the detail view (32 rows, sections included)
// and the value shown for ADiagnosis; empty for section rows.
inline constexpr int DetailRowCount = 32;
QString DetailRowLabel(int ARow);
bool IsDetailSectionRow(int ARow);
QString DetailRowValue(const TMutationDiagnosis &ADiagnosis, int ARow, int APrecision);
