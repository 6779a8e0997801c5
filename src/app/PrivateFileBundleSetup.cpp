/*
 * Hands out the embedded file bundle only after checking that no two entries share a name and
 * type; a clash ends in an error that lists the repeated files.
 */
#include "app/PrivateFileBundleSetup.h"

#include "foundation/ErrorMessages.h"
#include "foundation/PrivateFileBundle.h"
#include "foundation/VexaStrings.h"

#include <QSet>

const TPrivateFileBundle &RegisterPrivateFileBundle()
{
    const TPrivateFileBundle &bundle = EmbeddedFileBundle();
    const QStringList duplicates = DuplicateBundleEntries(bundle);
    if (!duplicates.isEmpty())
        throw EVexaError(
            QStringLiteral("The program's private files hold several files of one name: ") +
            duplicates.join(QStringLiteral(", ")));
    return bundle;
}

QStringList DuplicateBundleEntries(const TPrivateFileBundle &ABundle)
{
    QSet<QString> seen;
    QStringList duplicates;
    for (int i = 0; i < ABundle.Count(); ++i) {
        const TPrivateFileBundleEntry &entry = ABundle.At(i);
        // Only the name is folded to lower case: "Help" and "help" of type "TXT" clash, but types
        // "TXT" and "txt" stay apart. The first entry of a key is not reported, so three equal
        // ones give two results.
        const QString key = AsciiLowerCase(entry.Name) + QLatin1Char('.') + entry.Type;
        if (seen.contains(key))
            duplicates.append(entry.ResourcePath.isEmpty()
                                  ? entry.Name + QLatin1Char('.') + entry.Type
                                  : entry.ResourcePath);
        seen.insert(key);
    }
    return duplicates;
}
