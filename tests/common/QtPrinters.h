#pragma once

// Failure messages show Qt strings as text, not as bytes. Defined once for
// every test, so that test files sharing a translation unit do not collide.

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <ostream>

inline void PrintTo(const QString &AText, std::ostream *AOut)
{
    *AOut << '"' << AText.toStdString() << '"';
}

inline void PrintTo(const QStringList &ALines, std::ostream *AOut)
{
    *AOut << '[' << ALines.join(QStringLiteral(", ")).toStdString() << ']';
}
