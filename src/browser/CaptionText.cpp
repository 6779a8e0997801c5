#include "browser/CaptionText.h"

#include "foundation/VexaStrings.h"

#include <QStringList>

QString FormatCaptionText(const QString &AText)
{
    const QString cleaned = CollapseBlankLines(AText);
    const QStringList lines = SplitLines(cleaned);
    if (lines.size() < 2)
        return cleaned;
    QStringList paragraph;
    qsizetype notes = lines.size();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        if (lines[i].startsWith(QLatin1String("1."))) {
            notes = i;
            break;
        }
        if (!lines[i].isEmpty())
            paragraph << lines[i];
    }
    QStringList out{lines[0], QString(), paragraph.join(QLatin1Char(' '))};
    if (notes < lines.size()) {
        out << QString();
        for (qsizetype i = notes; i < lines.size(); ++i)
            if (!lines[i].isEmpty())
                out << lines[i];
    }
    return out.join(QLatin1Char('\n'));
}
