/*
 * Looks up genetic codes by line index in a text file, with a small built-in list to fall back on.
 * Each public lookup reads the file again, so edits take effect without a restart. Helpers throw
 * EVexaError when the file or the line is not available; the two lookups catch it and use the
 * built-in list, while CodeTableCount lets it through.
 */
#include "foundation/CodeTables.h"

#include "foundation/ErrorMessages.h"
#include "foundation/PrivateFolder.h"
#include "foundation/ResidueCodes.h"

#include <QFile>
#include <QStringList>

namespace {

struct BuiltInCode
{
    const char *Name;
    const char *Table;
};

// Used when the file cannot be read; the order is not the file's.
constexpr BuiltInCode BuiltInCodes[] = {
    {"Standard", StandardCodeTableText},
    {"Vertebrate_Mitochondrial",
     "FFLLSSSSYY**CCWWLLLLPPPPHHQQRRRRIIMMTTTTNNKKSS**VVVVAAAADDEEGGGG"},
    {"Yeast_Mitochondrial", "FFLLSSSSYY**CCWWTTTTPPPPHHQQRRRRIIMMTTTTNNKKSSRRVVVVAAAADDEEGGGG"},
    {"Invertebrate_Mitochondrial",
     "FFLLSSSSYY**CCWWLLLLPPPPHHQQRRRRIIMMTTTTNNKKSSSSVVVVAAAADDEEGGGG"},
};
// Taken from the array, so the range checks follow when a code is added.
constexpr int BuiltInCount = sizeof(BuiltInCodes) / sizeof(BuiltInCodes[0]);

// Blank lines are dropped, so an index counts the remaining lines. Trimming also removes the
// carriage return of Windows line ends.
QStringList ReadCodeTableLines()
{
    QFile file(GetPrivateFile(QLatin1String(CodeTableFileName), true));
    if (!file.open(QIODevice::ReadOnly))
        throw EVexaError(QStringLiteral("Code Tables files missing"));
    QStringList lines;
    for (const QByteArray &raw : file.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (!line.isEmpty())
            lines.append(line);
    }
    return lines;
}

// A line without "=" is taken as a name in full.
QString NamePart(const QString &ALine)
{
    const qsizetype eq = ALine.indexOf(QLatin1Char('='));
    return eq >= 0 ? ALine.left(eq) : ALine;
}

// The comparison is exact and the first match wins, so two lines with one name both yield the
// first line's table. No match gives an empty string.
QString ValueOfName(const QStringList &ALines, const QString &AName)
{
    for (const QString &line : ALines) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq >= 0 && line.left(eq) == AName)
            return line.mid(eq + 1);
    }
    return QString();
}

// The line AIndex of the file, or throws when there is none.
QString LineAt(const QStringList &lines, int AIndex)
{
    if (lines.isEmpty())
        throw EVexaError(QStringLiteral("Code Tables files missing"));
    if (AIndex < 0 || AIndex >= lines.size())
        throw EVexaError(QStringLiteral("Code table index out of range"));
    return lines.at(AIndex);
}

} // namespace

QString StandardCodeTable()
{
    return QLatin1String(StandardCodeTableText);
}

int CodeTableCount()
{
    const QStringList lines = ReadCodeTableLines();
    if (lines.isEmpty())
        throw EVexaError(QStringLiteral("codetables files missing"));
    return static_cast<int>(lines.size());
}

// AName is assigned after the line has been found. With a three-line file, index 3 throws inside
// and gives "Invertebrate_Mitochondrial"; index 4 leaves AName alone.
void CodeTableNameAt(QString &AName, int AIndex)
{
    try {
        AName = NamePart(LineAt(ReadCodeTableLines(), AIndex));
    } catch (const EVexaError &) {
        if (AIndex >= 0 && AIndex < BuiltInCount)
            AName = QLatin1String(BuiltInCodes[AIndex].Name);
    }
}

void CodeTableAt(QString &ATable, int AIndex)
{
    try {
        const QStringList lines = ReadCodeTableLines();
        // Goes from index to name and then from name to table. A line without "=" gives an empty
        // table, not the built-in one.
        ATable = ValueOfName(lines, NamePart(LineAt(lines, AIndex)));
    } catch (const EVexaError &) {
        if (AIndex >= 0 && AIndex < BuiltInCount)
            ATable = QLatin1String(BuiltInCodes[AIndex].Table);
    }
}
