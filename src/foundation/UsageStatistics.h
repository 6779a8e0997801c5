#pragma once

#include <QString>
#include <QStringList>

// What the usage counters store about this copy of the program.
struct TUsageIdentity
{
    QString EditionName;   // "VEXA X"
    QString VersionSuffix; // ".0.4"
    QString BuildAndArch;  // "10180807-x86_64"
    QString Guid;
    QString Folder; // the version-independent folder, ending with "/"
};
// This program's identity; asks for the installation GUID (creating it when missing).
TUsageIdentity CurrentUsageIdentity();

// Local counters of the analysis options and actions the user chose. Nothing
// is counted, and no file is made or touched, unless the user has allowed the
// collection of anonymous usage data. Counting never raises: a file that
// cannot be read or written is reported once and left as it is.
class TUsageStatistics
{
public:
    // Reads the user's choice from the settings store.
    TUsageStatistics();
    TUsageStatistics(const TUsageIdentity &AIdentity, bool AEnabled);

    void AddAnalysisOptions(const QStringList &AOptions);
    void IncrementCount(const QString &AKey, const QString &AValue);

    bool Enabled() const { return FEnabled; }
    QString FileName() const { return FFileName; }
    const QStringList &Counts() const { return FCounts; }

    // The counter key of one option line; empty when the line is not counted.
    static QString OptionLineToKey(const QString &ALine);
    // Heading lines and user-file names are not counted.
    static bool IsExcludedKey(const QString &AKey);

private:
    void CountKeys(const QStringList &AKeys);

    QString FVersionKey;
    QString FBuildKey;
    QString FIdLine;
    QStringList FCounts;
    QString FFileName;
    bool FEnabled;
};
