/*
 * Holds an ini file in memory as an ordered list of sections and lines, so that comments and order
 * survive a rewrite. FillSections parses the lines and FileLines turns them back into text. The
 * typed reads and writes convert to and from text and go through ReadString and WriteString. A
 * change ends in MaybeUpdateFile, which marks the object dirty and, unless updates are cached,
 * writes the file at once; cached changes wait for UpdateFile or the destructor. UpdateFile also
 * rebuilds the section list, so pointers into it do not outlive a change.
 */
#include "foundation/VexaCustomIniFile.h"

#include "foundation/ErrorMessages.h"
#include "foundation/TextFileIO.h"
#include "foundation/VexaStrings.h"

#include <QDate>
#include <QDateTime>
#include <QFileInfo>
#include <QIODevice>
#include <QLocale>
#include <QTime>

namespace {

const QString DateFormat = QStringLiteral("yyyy-MM-dd");
const QString TimeFormat = QStringLiteral("HH:mm:ss.zzz");
// The text keeps milliseconds but carries no time zone.
const QString DateTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz");

// Takes both letter cases, although WriteBinaryStream produces upper case only; -1 marks a
// character that is not a hexadecimal digit.
int HexDigitValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    return -1;
}

bool HasLineBreak(const QString &AText)
{
    return AText.contains(QLatin1Char('\n')) || AText.contains(QLatin1Char('\r'));
}

// Texts that would read back as something else, or inject lines, are refused.
void CheckWritable(const QString &ASection, const QString &AKey, const QString &AValue)
{
    // FillSections trims each line before it looks at the first character, so a key such as " ;x"
    // has to be tested trimmed or it would return as a comment. An "=" is refused in the key only:
    // key "a=b" with value "c" would read back as key "a" with value "b=c".
    const QString key = AKey.trimmed();
    if (HasLineBreak(ASection) || HasLineBreak(AKey) || HasLineBreak(AValue) ||
        AKey.contains(QLatin1Char('=')) || key.startsWith(QLatin1Char(';')) ||
        key.startsWith(QLatin1Char('[')))
        throw EVexaError(QStringLiteral("The setting \"") + AKey +
                         QStringLiteral("\" of section \"") + ASection +
                         QStringLiteral("\" cannot be stored in an ini file."));
}

} // namespace

// ---------------------------------------------------------------------------

TVexaCustomIniFile::TVexaCustomIniFile(const QString &AFileName, bool AEscapeLineFeeds)
    : FFileName(AFileName), FEscapeLineFeeds(AEscapeLineFeeds)
{
}

TVexaCustomIniFile::~TVexaCustomIniFile() = default;

bool TVexaCustomIniFile::SameName(const QString &A, const QString &B) const
{
    return FCaseSensitive ? A == B : SameTextAscii(A, B);
}

// The first match wins when a name occurs twice; a later section of that name is still written
// back but is not reached by name. Sections that only hold a leading comment are skipped, so a
// comment's text cannot be mistaken for a section name.
const TVexaIniSection *TVexaCustomIniFile::FindSection(const QString &AName) const
{
    for (const TVexaIniSection &s : FSections)
        if (!s.IsComment && SameName(s.Name, AName))
            return &s;
    return nullptr;
}

TVexaIniSection *TVexaCustomIniFile::FindSection(const QString &AName)
{
    // Casting const away is allowed here because this overload runs on a non-const object. The
    // pointer is valid only until FSections grows or is rebuilt.
    return const_cast<TVexaIniSection *>(std::as_const(*this).FindSection(AName));
}

const TVexaIniKey *TVexaCustomIniFile::FindKey(const QString &ASection, const QString &AKey) const
{
    const TVexaIniSection *section = FindSection(ASection);
    if (!section)
        return nullptr;
    for (const TVexaIniKey &k : section->Keys)
        if (!k.IsComment && SameName(k.Ident, AKey))
            return &k;
    return nullptr;
}

// Takes the list by value because joining continued lines changes it.
void TVexaCustomIniFile::FillSections(QStringList ALines)
{
    if (FEscapeLineFeeds) {
        // Going from the bottom up lets a chain collapse in one pass: "a=1\", "2\", "3" first
        // becomes "a=1\", "23" and then "a=123". The last line has no successor, so its backslash
        // stays.
        for (qsizetype i = ALines.size() - 2; i >= 0; --i) {
            if (ALines[i].endsWith(QLatin1Char('\\'))) {
                ALines[i] = ALines[i].chopped(1) + ALines[i + 1];
                ALines.removeAt(i + 1);
            }
        }
    }
    FSections.clear();
    // Points into FSections, whose push_back may move the elements. It therefore has to be set
    // again after each new section; the comment entries below are added only while it is still
    // null.
    TVexaIniSection *current = nullptr;
    for (const QString &raw : std::as_const(ALines)) {
        const QString line = raw.trimmed();
        if (line.isEmpty())
            continue;
        const bool comment = line.startsWith(QLatin1Char(';'));
        if (comment && !current) {
            FSections.push_back({line, true, {}});
            continue;
        }
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']')) &&
            line.size() >= 2) {
            FSections.push_back({line.mid(1, line.size() - 2), false, {}});
            current = &FSections.back();
            continue;
        }
        // Other text before the first section has no place in the structure and is dropped, so the
        // next write leaves it out of the file.
        if (!current)
            continue;
        if (comment) {
            current->Keys.push_back({line, QString(), true});
            continue;
        }
        // Only the first "=" separates, so "a=b=c" gives key "a" and value "b=c".
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq >= 0)
            current->Keys.push_back({line.left(eq).trimmed(), line.mid(eq + 1).trimmed(), false});
        else
            current->Keys.push_back({QString(), line, false});
    }
}

// A section that is empty or holds nothing but comments counts as missing.
bool TVexaCustomIniFile::SectionExists(const QString &ASection) const
{
    const TVexaIniSection *section = FindSection(ASection);
    if (!section)
        return false;
    return std::any_of(section->Keys.begin(), section->Keys.end(),
                       [](const TVexaIniKey &k) { return !k.IsComment; });
}

bool TVexaCustomIniFile::ValueExists(const QString &ASection, const QString &AKey) const
{
    return FindKey(ASection, AKey) != nullptr;
}

int TVexaCustomIniFile::ReadInteger(const QString &ASection, const QString &AKey,
                                    int ADefault) const
{
    bool ok = false;
    // The empty default does not parse as a number, so a missing key, malformed text and a number
    // outside the int range all end in ADefault.
    const int value = ReadString(ASection, AKey, QString()).trimmed().toInt(&ok, 10);
    return ok ? value : ADefault;
}

void TVexaCustomIniFile::WriteInteger(const QString &ASection, const QString &AKey, int AValue)
{
    WriteString(ASection, AKey, QString::number(AValue));
}

bool TVexaCustomIniFile::ReadBool(const QString &ASection, const QString &AKey, bool ADefault) const
{
    const QString value = ReadString(ASection, AKey, QString());
    if (value.isEmpty())
        return ADefault;
    // Only the first character counts: "10" is true, while "true" and "yes" are false. ADefault is
    // used only for a missing or empty value, not for an unexpected one.
    return value.at(0) == QLatin1Char('1');
}

void TVexaCustomIniFile::WriteBool(const QString &ASection, const QString &AKey, bool AValue)
{
    WriteString(ASection, AKey, AValue ? QStringLiteral("1") : QStringLiteral("0"));
}

QDate TVexaCustomIniFile::ReadDate(const QString &ASection, const QString &AKey,
                                   const QDate &ADefault) const
{
    // A missing key yields an empty text, which gives an invalid date and so the default, just as
    // a malformed one does.
    const QDate d = QDate::fromString(ReadString(ASection, AKey, QString()).trimmed(), DateFormat);
    return d.isValid() ? d : ADefault;
}

QDateTime TVexaCustomIniFile::ReadDateTime(const QString &ASection, const QString &AKey,
                                           const QDateTime &ADefault) const
{
    const QDateTime d =
        QDateTime::fromString(ReadString(ASection, AKey, QString()).trimmed(), DateTimeFormat);
    return d.isValid() ? d : ADefault;
}

double TVexaCustomIniFile::ReadFloat(const QString &ASection, const QString &AKey,
                                     double ADefault) const
{
    bool ok = false;
    const double value =
        QLocale::c().toDouble(ReadString(ASection, AKey, QString()).trimmed(), &ok);
    return ok ? value : ADefault;
}

QTime TVexaCustomIniFile::ReadTime(const QString &ASection, const QString &AKey,
                                   const QTime &ADefault) const
{
    const QTime t = QTime::fromString(ReadString(ASection, AKey, QString()).trimmed(), TimeFormat);
    return t.isValid() ? t : ADefault;
}

void TVexaCustomIniFile::WriteDate(const QString &ASection, const QString &AKey,
                                   const QDate &AValue)
{
    WriteString(ASection, AKey, AValue.toString(DateFormat));
}

void TVexaCustomIniFile::WriteDateTime(const QString &ASection, const QString &AKey,
                                       const QDateTime &AValue)
{
    WriteString(ASection, AKey, AValue.toString(DateTimeFormat));
}

void TVexaCustomIniFile::WriteFloat(const QString &ASection, const QString &AKey, double AValue)
{
    // Shortest text that reads back as the same double.
    WriteString(ASection, AKey, QLocale::c().toString(AValue, 'g', QLocale::FloatingPointShortest));
}

void TVexaCustomIniFile::WriteTime(const QString &ASection, const QString &AKey,
                                   const QTime &AValue)
{
    WriteString(ASection, AKey, AValue.toString(TimeFormat));
}

int TVexaCustomIniFile::ReadBinaryStream(const QString &ASection, const QString &AKey,
                                         QIODevice &AStream) const
{
    // The bytes are gathered first and written in one go, so a bad digit leaves the device
    // untouched. For example "4F" becomes 4 * 16 + 15 = 79. A result of 0 means a missing key, an
    // empty value or a refused one.
    const QString text = ReadString(ASection, AKey, QString());
    const qsizetype count = text.size() / 2;
    QByteArray bytes;
    bytes.reserve(count);
    for (qsizetype i = 0; i < count; ++i) {
        const int high = HexDigitValue(text[2 * i]);
        const int low = HexDigitValue(text[2 * i + 1]);
        // A value that is not hexadecimal is refused whole rather than half read.
        if (high < 0 || low < 0)
            return 0;
        bytes.append(char(high * 16 + low));
    }
    if (!bytes.isEmpty() && AStream.write(bytes) != bytes.size())
        throw EVexaError(QStringLiteral("Unable to store the value of ") + AKey +
                         QStringLiteral(": ") + AStream.errorString());
    return int(bytes.size());
}

void TVexaCustomIniFile::WriteBinaryStream(const QString &ASection, const QString &AKey,
                                           QIODevice &AStream)
{
    // A sequential device cannot be rewound; it is read from where it stands.
    if (!AStream.isSequential())
        AStream.seek(0);
    WriteString(ASection, AKey, QString::fromLatin1(AStream.readAll().toHex().toUpper()));
}

// ---------------------------------------------------------------------------

TVexaIniFile::TVexaIniFile(const QString &AFileName, bool AEscapeLineFeeds)
    : TVexaIniFile(AFileName, AEscapeLineFeeds, true)
{
}

TVexaIniFile::TVexaIniFile(const QString &AFileName, bool AEscapeLineFeeds, bool AStripQuotes)
    : TVexaCustomIniFile(AFileName, AEscapeLineFeeds)
{
    FStripQuotes = AStripQuotes;
    // A blank name or a file that does not exist yet gives an empty object instead of an error;
    // the file then appears with the first write.
    if (!AFileName.trimmed().isEmpty() && QFileInfo::exists(AFileName))
        FillSections(ReadTextFileLines(AFileName));
}

TVexaIniFile::~TVexaIniFile()
{
    if (FCacheUpdates && FDirty) {
        // An exception that left a destructor would end the program, so a failed write is shown to
        // the user instead.
        try {
            UpdateFile();
        } catch (const EVexaError &e) {
            ShowExceptionMessage(e);
        }
    }
}

// Removes one pair of equal quotes at most. The length test keeps a lone quote character from
// serving as both the opening and the closing one. Stored values keep their quotes, so rewriting
// the file does not lose them.
QString TVexaIniFile::Unquoted(const QString &AValue) const
{
    if (FStripQuotes && AValue.size() >= 2) {
        const QChar first = AValue.front();
        if ((first == QLatin1Char('"') || first == QLatin1Char('\'')) && AValue.back() == first)
            return AValue.mid(1, AValue.size() - 2);
    }
    return AValue;
}

QString TVexaIniFile::ReadString(const QString &ASection, const QString &AKey,
                                 const QString &ADefault) const
{
    const TVexaIniKey *key = FindKey(ASection, AKey);
    // The default stands in for a missing key only; a key with an empty value returns the empty
    // text.
    return key ? Unquoted(key->Value) : ADefault;
}

void TVexaIniFile::WriteString(const QString &ASection, const QString &AKey, const QString &AValue)
{
    // A write without a section or key name is silently ignored.
    if (ASection.isEmpty() || AKey.isEmpty())
        return;
    CheckWritable(ASection, AKey, AValue);
    TVexaIniSection *section = FindSection(ASection);
    if (!section) {
        FSections.push_back({ASection, false, {}});
        section = &FSections.back();
    }
    // An existing key is changed in place and keeps its position in the file; a new one goes to
    // the end of its section.
    auto it = std::find_if(section->Keys.begin(), section->Keys.end(), [&](const TVexaIniKey &k) {
        return !k.IsComment && SameName(k.Ident, AKey);
    });
    if (it == section->Keys.end())
        section->Keys.push_back({AKey, AValue, false});
    else
        it->Value = AValue;
    // This may rebuild FSections, so neither the section pointer nor the iterator may be used
    // afterwards.
    MaybeUpdateFile();
}

// Gives the values as stored, quotes included, where ReadSectionValues strips them. The list is
// cleared even when the section does not exist.
void TVexaIniFile::ReadSection(const QString &ASection, QStringList &AList) const
{
    AList.clear();
    if (const TVexaIniSection *section = FindSection(ASection))
        for (const TVexaIniKey &k : section->Keys)
            if (!k.IsComment)
                AList.append(k.Ident + QLatin1Char('=') + k.Value);
}

void TVexaIniFile::ReadSections(QStringList &AList) const
{
    AList.clear();
    for (const TVexaIniSection &s : FSections)
        if (!s.IsComment)
            AList.append(s.Name);
}

void TVexaIniFile::ReadSectionValues(const QString &ASection, QStringList &AList) const
{
    AList.clear();
    if (const TVexaIniSection *section = FindSection(ASection))
        for (const TVexaIniKey &k : section->Keys)
            AList.append(k.Ident.isEmpty() ? Unquoted(k.Value)
                                           : k.Ident + QLatin1Char('=') + Unquoted(k.Value));
}

// Removes the first section of that name together with the comments inside it; comments ahead of
// the first section are entries of their own and stay. The update step runs even when nothing
// matched.
void TVexaIniFile::EraseSection(const QString &ASection)
{
    auto it = std::find_if(FSections.begin(), FSections.end(), [&](const TVexaIniSection &s) {
        return !s.IsComment && SameName(s.Name, ASection);
    });
    if (it != FSections.end())
        FSections.erase(it);
    MaybeUpdateFile();
}

void TVexaIniFile::DeleteKey(const QString &ASection, const QString &AKey)
{
    TVexaIniSection *section = FindSection(ASection);
    if (!section)
        return;
    auto it = std::find_if(section->Keys.begin(), section->Keys.end(), [&](const TVexaIniKey &k) {
        return !k.IsComment && SameName(k.Ident, AKey);
    });
    // Nothing has changed, so the object is not marked dirty and the file is not written.
    if (it == section->Keys.end())
        return;
    section->Keys.erase(it);
    MaybeUpdateFile();
}

QStringList TVexaIniFile::FileLines() const
{
    QStringList lines;
    for (size_t i = 0; i < FSections.size(); ++i) {
        const TVexaIniSection &s = FSections[i];
        lines.append(s.IsComment ? s.Name : QLatin1Char('[') + s.Name + QLatin1Char(']'));
        for (const TVexaIniKey &k : s.Keys)
            lines.append(k.IsComment ? k.Ident : k.Ident + QLatin1Char('=') + k.Value);
        // Separates sections by one blank line, with none after a leading comment or the last
        // section. FillSections drops blank lines, so they do not pile up over repeated saves.
        if (i + 1 < FSections.size() && !s.IsComment)
            lines.append(QString());
    }
    return lines;
}

void TVexaIniFile::UpdateFile()
{
    // The write comes first: if it raises, the sections in memory stay as they were and FDirty
    // remains set. An object with a blank file name skips the write and lives in memory only.
    const QStringList lines = FileLines();
    if (!FFileName.trimmed().isEmpty())
        WriteTextFileLines(FFileName, lines);
    // Parsing the written lines again makes memory match what a later load would give, for example
    // with blanks around a value trimmed.
    FillSections(lines);
    FDirty = false;
}

void TVexaIniFile::MaybeUpdateFile()
{
    // Set before the write so that a failed one leaves the object marked as unsaved.
    FDirty = true;
    if (!FCacheUpdates)
        UpdateFile();
}

// ---------------------------------------------------------------------------

TVexaMemIniFile::TVexaMemIniFile(const QString &AFileName, bool AEscapeLineFeeds)
    : TVexaIniFile(AFileName, AEscapeLineFeeds, false)
{
    // The base constructor has already loaded the file, which is not a change, so nothing is
    // pending yet. Quotes stay part of the values here, because the constructor passes false for
    // stripping them.
    FCacheUpdates = true;
}
