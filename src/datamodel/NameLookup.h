#pragma once

#include "foundation/VexaStrings.h"

#include <QString>
#include <QStringList>

// AName as the name readers clean it (StripInvalidCharsAndTrim), as a copy.
inline QString CleanedName(const QString &AName)
{
    QString s = AName;
    StripInvalidCharsAndTrim(s);
    return s;
}

// The first position of AName in AList, comparing ASCII letters without case; -1 when absent.
inline int IndexOfNameAscii(const QStringList &AList, const QString &AName)
{
    for (int i = 0; i < AList.size(); ++i)
        if (SameTextAscii(AList[i], AName))
            return i;
    return -1;
}

// The parts of a "name=value" line (such as a groups-file line) before and
// after its first "="; a line without "=" is all name.
inline QString NamePart(const QString &ALine)
{
    const int eq = ALine.indexOf(QLatin1Char('='));
    return eq < 0 ? ALine : ALine.left(eq);
}

inline QString ValuePart(const QString &ALine)
{
    const int eq = ALine.indexOf(QLatin1Char('='));
    return eq < 0 ? QString() : ALine.mid(eq + 1);
}
