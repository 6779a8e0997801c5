/*
 * Counts how often options and actions are used, as "key=count" lines in a text file named after
 * edition and build. AddAnalysisOptions turns option lines into keys and IncrementCount builds one
 * from a name and a value; both end in CountKeys, which reads the file again, raises the counts,
 * sorts and writes everything back. FCounts holds the lines between these steps. With FEnabled
 * false no file is touched, and a failed read or write becomes a warning, not an exception for the
 * caller.
 */
#include "foundation/UsageStatistics.h"

#include "foundation/ErrorMessages.h"
#include "foundation/PrivateFolder.h"
#include "foundation/TextFileIO.h"
#include "foundation/VexaStrings.h"
#include "foundation/VexaVersion.h"
#include "foundation/YesNoSettings.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>

namespace {

QString Underscored(const QString &AText)
{
    return AText.trimmed().replace(QLatin1Char(' '), QLatin1Char('_'));
}

// Option values that name files are the user's business, not a usage count.
bool LooksLikePath(const QString &APiece)
{
    // Matches a drive letter with either slash, such as "C:/". A forward slash counts only at the
    // start of a piece, so "A/B" is not a path, whereas a backslash counts anywhere.
    static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:[\\\\/]"));
    return APiece.contains(QLatin1Char('\\')) || APiece.startsWith(QLatin1Char('/')) ||
           APiece.startsWith(QLatin1Char('~')) || drive.match(APiece).hasMatch();
}

void ReportOnce(const QString &AMessage)
{
    // One flag serves the whole process, so after a failed read a later failed save stays silent
    // too.
    static bool reported = false;
    if (reported)
        return;
    reported = true;
    ShowWarningMessage(AMessage);
}

// Cuts ALine at every ASeparator; a non-empty piece before a separator is
// followed by ";;". With ADropDashes, "-" characters right after a cut go too.
QString JoinPieces(const QString &ALine, const QString &ASeparator, bool ADropDashes)
{
    QStringList pieces = ALine.split(ASeparator);
    QString key;
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        QString piece = pieces[i];
        // Three dashes split at "--" leave one behind: "Model --- X" gives "Model " and "- X". The
        // first piece follows no cut and keeps its dashes.
        if (ADropDashes && i > 0)
            while (piece.startsWith(QLatin1Char('-')))
                piece.remove(0, 1);
        piece = piece.trimmed();
        if (piece.isEmpty())
            continue;
        // One path makes the whole line yield no key, so not even the option's name is counted.
        if (LooksLikePath(piece))
            return QString();
        key += piece;
        // Depends on the position only, not on whether text follows: "Gaps =" gives "Gaps;;".
        if (i + 1 < pieces.size())
            key += QStringLiteral(";;");
    }
    return key;
}

} // namespace

TUsageIdentity CurrentUsageIdentity()
{
    return {VersionName(), VersionSuffix(), BuildAndArchString(), GetInstallationGuid(),
            GetGlobalPrivateFile(QString(), true)};
}

// When collection is not allowed, an empty identity is passed and CurrentUsageIdentity is not
// called, so no installation id or private folder is requested.
TUsageStatistics::TUsageStatistics()
    : TUsageStatistics(UsageDataCollectionAllowed() ? CurrentUsageIdentity() : TUsageIdentity(),
                       UsageDataCollectionAllowed())
{
}

TUsageStatistics::TUsageStatistics(const TUsageIdentity &AIdentity, bool AEnabled)
    : FEnabled(AEnabled)
{
    FVersionKey =
        QStringLiteral("__version=") + Underscored(AIdentity.EditionName + AIdentity.VersionSuffix);
    FBuildKey = QStringLiteral("__build=") + AIdentity.BuildAndArch;
    FIdLine = QStringLiteral("__id=") + AIdentity.Guid;
    // These header lines sit in the same list as the counters and already have the order that the
    // sort in CountKeys produces.
    FCounts = {FBuildKey, FIdLine, FVersionKey};
    if (!FEnabled)
        return;
    // Folder is put in front with no separator added, so it must already end in one. Only the name
    // behind it has its blanks replaced; those in the folder must stay for the path to be found.
    FFileName = AIdentity.Folder +
                Underscored(AIdentity.EditionName + AIdentity.VersionSuffix + QLatin1Char('_') +
                            AIdentity.BuildAndArch) +
                QStringLiteral("_UsageStatistics.txt");
    // An existing file is left alone so its counts survive a restart. If a new one cannot be
    // created, counting is switched off for this object.
    if (!QFileInfo::exists(FFileName)) {
        try {
            WriteTextFileLines(FFileName, FCounts);
        } catch (const EVexaError &e) {
            ReportOnce(QStringLiteral("The usage counters could not be saved. ") + e.message());
            FEnabled = false;
        }
    }
}

bool TUsageStatistics::IsExcludedKey(const QString &AKey)
{
    static const QStringList prefixes = {
        "data_subset_to_use",    "genetic_code",   "rates_and_patterns",     "substitution_model",
        "system_resource_usage", "phylogeny_test", "tree_inference_options", "initial_tree_file",
        "user_tree_file",        "tree_to_use"};
    const QString lower = AsciiLowerCase(AKey);
    // Compares beginnings because the key goes on with ";;" and the value: "Genetic Code =
    // Standard" arrives as "Genetic_Code;;Standard" and is excluded by "genetic_code".
    return std::any_of(prefixes.begin(), prefixes.end(),
                       [&](const QString &p) { return lower.startsWith(p); });
}

QString TUsageStatistics::OptionLineToKey(const QString &ALine)
{
    const QString line = ALine.trimmed();
    QString key;
    // "=" takes precedence, so dashes in such a line stay in the key. "Model = Kimura 2" becomes
    // "Model;;Kimura_2"; a line with neither separator gives an empty key, which
    // AddAnalysisOptions skips.
    if (line.contains(QLatin1Char('=')))
        key = JoinPieces(line, QStringLiteral("="), false);
    else if (line.contains(QStringLiteral("--")))
        key = JoinPieces(line, QStringLiteral("--"), true);
    return Underscored(key);
}

void TUsageStatistics::AddAnalysisOptions(const QStringList &AOptions)
{
    if (!FEnabled)
        return;
    QStringList keys;
    for (const QString &line : AOptions) {
        const QString key = OptionLineToKey(line);
        if (!key.isEmpty() && !IsExcludedKey(key))
            keys.append(key);
    }
    CountKeys(keys);
}

void TUsageStatistics::IncrementCount(const QString &AKey, const QString &AValue)
{
    if (!FEnabled)
        return;
    CountKeys({Underscored(AKey.trimmed() + QStringLiteral(";;") + AValue.trimmed())});
}

void TUsageStatistics::CountKeys(const QStringList &AKeys)
{
    try {
        // Reading again picks up counts saved by other objects since the last call. If the file
        // has vanished, the lines in FCounts serve to rebuild it. After a failed read the method
        // returns before writing, so the file is not replaced by older counts.
        if (QFileInfo::exists(FFileName))
            FCounts = ReadTextFileLines(FFileName);
    } catch (const EVexaError &e) {
        ReportOnce(
            QStringLiteral("The usage counters could not be read and are left as they are. ") +
            e.message());
        return;
    }
    for (const QString &key : AKeys) {
        bool found = false;
        for (QString &line : FCounts) {
            const qsizetype eq = line.indexOf(QLatin1Char('='));
            // The key is the text before the first "=", compared without regard to ASCII case.
            // Lines without "=" are passed over but stay in the file.
            if (eq < 0 || !SameTextAscii(line.left(eq), key))
                continue;
            bool ok = false;
            const qint64 count = line.mid(eq + 1).trimmed().toLongLong(&ok);
            // A damaged count starts again rather than stopping all counting.
            line = key + QLatin1Char('=') + QString::number(ok && count >= 0 ? count + 1 : 1);
            found = true;
            break;
        }
        // A key seen for the first time starts at 1. Since it joins FCounts at once, a repeat of
        // it in AKeys raises the same line to 2.
        if (!found)
            FCounts.append(key + QStringLiteral("=1"));
    }
    // Whole lines are compared, count included, with upper and lower case ASCII letters treated
    // alike.
    std::stable_sort(FCounts.begin(), FCounts.end(), [](const QString &a, const QString &b) {
        return AsciiLowerCase(a) < AsciiLowerCase(b);
    });
    try {
        WriteTextFileLines(FFileName, FCounts);
    } catch (const EVexaError &e) {
        ReportOnce(QStringLiteral("The usage counters could not be saved. ") + e.message());
    }
}
