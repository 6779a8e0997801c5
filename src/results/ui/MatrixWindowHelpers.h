#pragma once

#include <QIcon>
#include <QString>
#include <cstdint>

class QColor;
class QWidget;

// What the windows of distance matrices share: the short texts their toolbar
// buttons show, and the file a workbook export goes to.

// A 28 x 20 picture of AText in bold.
QIcon ToolbarTextIcon(const QString &AText, const QColor &AColor);
// The file a workbook of AFileKind goes to (empty: none chosen): a fresh
// result file when a program opens that kind, else the user's choice, which
// starts at the workbook chosen last.
QString ChooseWorkbookExportFile(QWidget *AParent, std::uint8_t AFileKind);

// What the user chose at the last distance export of this run, from whichever
// matrix window: the next export starts from it.
struct TDistExportChoice
{
    QString FormatEntry; // empty: none yet
    int Precision = -1;  // decimal places; -1: none yet
    QString WorkbookFile;
};
const TDistExportChoice &LastDistExportChoice();
// Forgets it, as at a new run.
void ForgetDistExportChoice();
// Keeps the format and decimal places of an options reply (as the page gives it).
void RememberDistExportReply(const QStringList &AReply);
// The format an export offers: the one the user picked from a menu, else the last one.
QString DistExportFormatEntry(const QString &APicked);
// The decimal places an export offers: the last ones chosen, else those shown.
int DistExportPrecision(int AShown);
