/*
 * Reflows a caption into a title, joined paragraphs, table rows and numbered notes.
 */
#include "browser/CaptionText.h"

#include "foundation/VexaStrings.h"

#include <QStringList>

QString FormatCaptionText(const QString &AText)
{
    const QString cleaned = CollapseBlankLines(AText);
    const QStringList lines = SplitLines(cleaned);
    if (lines.size() < 2)
        return cleaned;
    QStringList out{lines[0], QString()};
    QStringList paragraph;
    // Ends the paragraph collected so far, so text after a table row starts a new one.
    auto flush = [&] {
        if (!paragraph.isEmpty())
            out << paragraph.join(QLatin1Char(' '));
        paragraph.clear();
    };
    // Starts past the end: without a line starting with "1." no notes are written.
    qsizetype notes = lines.size();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        if (lines[i].startsWith(QLatin1String("1."))) {
            notes = i;
            break;
        }
        if (lines[i].isEmpty())
            continue;
        // A result table's row (its cells come tab-separated) keeps a line of its own.
        if (lines[i].contains(QLatin1Char('\t'))) {
            flush();
            out << lines[i];
        } else {
            paragraph << lines[i];
        }
    }
    flush();
    // An empty line stands in for a missing paragraph: "T", "1. x" becomes "T", three empty lines,
    // "1. x".
    if (out.size() == 2)
        out << QString();
    if (notes < lines.size()) {
        out << QString();
        for (qsizetype i = notes; i < lines.size(); ++i)
            if (!lines[i].isEmpty())
                out << lines[i];
    }
    return out.join(QLatin1Char('\n'));
}
