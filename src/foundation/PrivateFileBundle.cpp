/*
 * Keeps a list of named files and hands out their bytes from memory or from Qt resources. The
 * shared bundle is filled from ":/bundle" on first use, and a lookup passes the results of
 * BundleEntryName and BundleEntryType to Find. Folders are not part of the key: of two entries
 * with the same name and type, Find returns the earlier one.
 */
#include "foundation/PrivateFileBundle.h"

#include "foundation/VexaStrings.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

namespace {

QString FileNamePart(const QString &ARelativeName)
{
    QString name = ARelativeName;
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const qsizetype slash = name.lastIndexOf(QLatin1Char('/'));
    return slash >= 0 ? name.mid(slash + 1) : name;
}

} // namespace

QByteArray TPrivateFileBundleEntry::Bytes() const
{
    if (ResourcePath.isEmpty())
        return Data;
    QFile file(ResourcePath);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

void TPrivateFileBundle::Add(const QString &AName, const QString &AType,
                             const QList<QByteArray> &APieces)
{
    if (APieces.isEmpty())
        return;
    TPrivateFileBundleEntry entry;
    entry.Name = AName;
    // Find compares types exactly, so they are stored in the upper case that BundleEntryType
    // produces.
    entry.Type = AType.toUpper();
    for (const QByteArray &piece : APieces)
        entry.Data += piece;
    FEntries.append(entry);
}

// The pointer refers into FEntries, so it holds only while no further entry is added.
const TPrivateFileBundleEntry *TPrivateFileBundle::Find(const QString &AName,
                                                        const QString &AType) const
{
    for (const TPrivateFileBundleEntry &entry : FEntries)
        if (entry.Type == AType && SameTextAscii(entry.Name, AName))
            return &entry;
    return nullptr;
}

void TPrivateFileBundle::AddResourceTree(const QString &ARoot)
{
    QDirIterator it(ARoot, QDir::Files, QDirIterator::Subdirectories);
    QStringList paths;
    while (it.hasNext())
        paths.append(it.next());
    paths.sort(); // a stable order whatever the resource compiler chose
    for (const QString &path : paths) {
        TPrivateFileBundleEntry entry;
        entry.Name = BundleEntryName(path);
        entry.Type = BundleEntryType(path);
        entry.ResourcePath = path;
        FEntries.append(entry);
    }
}

const TPrivateFileBundle &EmbeddedFileBundle()
{
    // The language runs this initialiser once, even when several threads make the first call
    // together.
    static const TPrivateFileBundle bundle = [] {
        TPrivateFileBundle b;
        b.AddResourceTree(QStringLiteral(":/bundle"));
        return b;
    }();
    return bundle;
}

QString BundleEntryName(const QString &ARelativeName)
{
    const QString name = FileNamePart(ARelativeName);
    // The name ends at the first dot and the type starts after the last, so "a.b.txt" gives "a"
    // and "TXT".
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    return dot >= 0 ? name.left(dot) : name;
}

QString BundleEntryType(const QString &ARelativeName)
{
    const QString name = FileNamePart(ARelativeName);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot >= 0 ? name.mid(dot + 1).toUpper() : QString();
}
