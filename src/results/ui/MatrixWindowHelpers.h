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

// The distance exports start from what the user chose at the last one of
// this run, from whichever matrix window. This forgets it, as at a new run.
void ForgetDistExportChoice();
// Keeps the format and decimal places of an options reply (as the page gives it).
void RememberDistExportReply(const QStringList &AReply);
// The format an export offers: the one the user picked from a menu, else the last one.
QString DistExportFormatEntry(const QString &APicked);
// The decimal places an export offers: the last ones chosen, else those shown.
int DistExportPrecision(int AShown);
