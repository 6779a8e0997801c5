/*
 * Picks a value out of "name=value" option lines and compares option texts.
 */
#include "datamodel/AnalysisOptionTexts.h"

#include "foundation/VexaStrings.h"

bool FindOptionValue(const QStringList &AOptions, QLatin1String AName, QString &AValue)
{
    for (const QString &line : AOptions) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        if (QStringView(line).left(eq) == AName) {
            // The first '=' ends the name, so "Scope=a=b" gives the value "a=b".
            AValue = line.mid(eq + 1);
            return true;
        }
    }
    return false;
}

bool OptionTextMatchesLoosely(const QString &AValue, QLatin1String AText)
{
    return SameTextAscii(TrimBlanks(AValue), QString(AText));
}
