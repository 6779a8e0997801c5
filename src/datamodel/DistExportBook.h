#pragma once

#include <QString>
#include <QStringList>
#include <memory>

class TDistExportOptions;
class TExcelWrite;

// The workbook of a distance export, its first sheet named ASheet; nullptr
// for the text forms.
std::unique_ptr<TExcelWrite> NewDistExportBook(const TDistExportOptions &AOptions,
                                               const QString &ASheet);
// Refuses a matrix whose rows of ACells cells the chosen spreadsheet cannot hold.
void CheckDistExportRowFits(const TDistExportOptions &AOptions, long long ACells);
// Text and native forms give their lines, CSV the workbook's text; workbooks
// are saved to the options' file and give nothing.
QStringList FinishDistExport(TExcelWrite *ABook, const TDistExportOptions &AOptions,
                             const QStringList &ALines);
