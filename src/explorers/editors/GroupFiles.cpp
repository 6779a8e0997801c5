/*
 * Turns taxon groups into "name=group" text lines and reads such lines back as entries.
 * ReadGroupFile delivers the lines of a file whatever its line ends, and ParseGroupFileLines makes
 * entries of them without touching the taxa. GroupFileNameKey gives the spelling by which an entry
 * can be matched to a taxon.
 */
#include "explorers/editors/GroupFiles.h"

#include "datamodel/OtuInfo.h"
#include "foundation/ErrorMessages.h"
#include "foundation/VexaStrings.h"

#include <QFile>
#include <QHash>
#include <QStringDecoder>
#include <cstring>

QStringList GroupFileExportLines(const TAllOtuInfo &ATaxa)
{
    QStringList lines;
    for (int i = 0; i < ATaxa.NoOfOtus(); ++i) {
        const TOtuInfo *otu = ATaxa.Otu(i);
        if (!otu || otu->GroupName.isEmpty())
            continue;
        QString line = otu->Name + u'=' + otu->GroupName;
        line.replace(u' ', u'_');
        lines << line;
    }
    return lines;
}

QString GroupFileNameKey(const QString &AName)
{
    QString key = AName;
    StripInvalidCharsAndTrim(key);
    return key.toLower();
}

bool IsOutgroupName(const QString &AName)
{
    return AName.compare(QLatin1String("outgroup"), Qt::CaseInsensitive) == 0;
}

std::vector<TGroupFileEntry> ParseGroupFileLines(const QStringList &ALines)
{
    std::vector<TGroupFileEntry> entries;
    QHash<QString, QString> firstGroup;
    for (int i = 0; i < ALines.size(); ++i) {
        const QString &line = ALines[i];
        if (line.trimmed().isEmpty())
            continue;
        // The first "=" splits the line, so "A=B=C" gives the name A and, before cleaning, the
        // group "B=C".
        const qsizetype eq = line.indexOf(u'=');
        TGroupFileEntry entry;
        entry.Line = i + 1;
        entry.Name = (eq < 0 ? QString() : line.left(eq));
        StripInvalidCharsAndTrim(entry.Name);
        if (entry.Name.isEmpty())
            continue;
        QString group = line.mid(eq + 1);
        StripInvalidCharsAndTrim(group);
        const QString key = entry.Name.toLower();
        // A repeated name still gets its own entry and line number but carries the first group:
        // "A=x" and then "a=y" give two entries with group x.
        auto found = firstGroup.constFind(key);
        if (found == firstGroup.constEnd())
            found = firstGroup.insert(key, group);
        entry.Group = found.value();
        entries.push_back(entry);
    }
    return entries;
}

QStringList ReadGroupFile(const QString &AFileName)
{
    QFile file(AFileName);
    if (!file.open(QIODevice::ReadOnly))
        RaiseErrorMessage(
            0,
            QStringLiteral("Cannot read the group file %1: %2").arg(AFileName, file.errorString()),
            true);
    const QByteArray bytes = file.readAll();
    // A zero byte marks the file as no text. UTF-16 files hold such bytes for plain Latin letters
    // and are refused too.
    if (std::memchr(bytes.constData(), 0, std::size_t(bytes.size())))
        RaiseErrorMessage(
            0, QStringLiteral("%1 is not a text file, so it cannot hold groups.").arg(AFileName),
            true);
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8.decode(bytes);
    // One invalid sequence makes the whole file count as Latin-1, in which every byte value is a
    // character.
    if (utf8.hasError())
        text = QString::fromLatin1(bytes);
    // The pairs go first; otherwise the CR and the LF would both end a line and shift the line
    // numbers of the entries.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    QStringList lines = text.split(u'\n');
    // A final line break leaves one empty string after the split. An empty file gives no lines for
    // the same reason.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}
