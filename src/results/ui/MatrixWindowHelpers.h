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
// result file when a program opens that kind, else the user's choice.
QString ChooseWorkbookExportFile(QWidget *AParent, std::uint8_t AFileKind);
