#pragma once

#include <QString>

// The page text of a caption or result page as it is copied and saved: every
// line trimmed and runs of empty lines made one; a text of two lines or more
// becomes its first line as the title, an empty line, the lines up to the
// first one that starts with "1." joined into one paragraph, and, when there
// are any, an empty line and the numbered notes one per line.
QString FormatCaptionText(const QString &AText);
