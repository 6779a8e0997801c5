#pragma once

#include "ReferenceTable.h"

#include <QStringList>
#include <vector>

// The blank-separated numbers of one field of a reference file.
inline std::vector<double> ReferenceNumbers(const QString &AField)
{
    std::vector<double> values;
    for (const QString &item : AField.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        values.push_back(item.toDouble());
    return values;
}
