#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// One file of the embedded private-file bundle. Its bytes are either held
// (entries added by code) or read on demand from the compiled-in resource
// (entries registered from resources/), so large files cost no memory until
// they are written out.
class TPrivateFileBundleEntry
{
public:
    QString Name;         // file name up to its first "."
    QString Type;         // text after the last ".", upper case
    QString ResourcePath; // ":/bundle/..." or empty when Data holds the bytes
    QByteArray Data;

    QByteArray Bytes() const;
};

// The registry of every file the program can write into its private folder.
// Filled once (see EmbeddedFileBundle) and read-only afterwards, so any thread
// may look entries up.
class TPrivateFileBundle
{
public:
    // Appends an entry whose data is the pieces joined in order; no pieces adds nothing.
    void Add(const QString &AName, const QString &AType, const QList<QByteArray> &APieces);
    // Entry whose name equals AName ignoring ASCII case and whose type equals
    // AType exactly, or nullptr.
    const TPrivateFileBundleEntry *Find(const QString &AName, const QString &AType) const;
    // Adds every file below the resource folder ARoot (":/bundle").
    void AddResourceTree(const QString &ARoot);
    int Count() const { return static_cast<int>(FEntries.size()); }
    const TPrivateFileBundleEntry &At(int AIndex) const { return FEntries.at(AIndex); }

private:
    QList<TPrivateFileBundleEntry> FEntries;
};

// The program's bundle: the files of resources/, registered on first use.
const TPrivateFileBundle &EmbeddedFileBundle();

// Entry name and type of a relative private-file name: "Private/json/muscle_dna.json"
// gives "muscle_dna" and "JSON". Backslashes count as separators.
QString BundleEntryName(const QString &ARelativeName);
QString BundleEntryType(const QString &ARelativeName);
