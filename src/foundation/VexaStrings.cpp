/*
 * Cleans, splits, compares and encodes text, and checks or extends Newick trees, without keeping
 * state between calls. Name cleaning works on UTF-32 code points, the other routines on UTF-16
 * units, and both take their notion of a blank from IsBlank32. Bad patterns, indexes and quotes go
 * to RaiseErrorMessage, and the code after such a call depends on it not returning.
 * CheckNewickSemicolon reads a file and passes its text to CheckNewickTextSemicolon, which drops
 * blanks, may ask the user about a missing semicolon and leaves the verdict to IsValidNewickText.
 */
#include "foundation/VexaStrings.h"

#include "foundation/ErrorMessages.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

namespace {

const QString Semicolon = QStringLiteral(";");

bool IsAsciiLetter(char32_t c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool IsAsciiDigit(char32_t c)
{
    return c >= '0' && c <= '9';
}

// Letters of other alphabets count as letters, so that names such as
// "Müller" survive cleaning instead of collapsing into "M ller".
bool IsNameLetter(char32_t c)
{
    return IsAsciiLetter(c) || (c > 127 && QChar::isLetter(c));
}

bool IsNameLineChar(char32_t c)
{
    if (IsAsciiDigit(c) || IsNameLetter(c))
        return true;
    switch (c) {
    case '(':
    case ')':
    case '*':
    case '+':
    case '-':
    case '.':
    case '/':
    case ':':
    case '\\':
    case '|':
        return true;
    default:
        return false;
    }
}

bool IsBlank32(char32_t c)
{
    // Other Unicode spaces, such as U+00A0, are not blanks here, so QChar::isSpace is no
    // substitute.
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

void TrimBlanks32(std::u32string &s)
{
    size_t first = 0;
    while (first < s.size() && IsBlank32(s[first]))
        ++first;
    size_t last = s.size();
    // Stopping at first keeps the length from going negative when the whole text is blank; the
    // result is then empty.
    while (last > first && IsBlank32(s[last - 1]))
        --last;
    s = s.substr(first, last - first);
}

QString FromUcs4(const std::u32string &s)
{
    return QString::fromUcs4(s.data(), qsizetype(s.size()));
}

std::u32string ToUcs4(const QString &s)
{
    // A surrogate pair becomes one element here, so letters outside the 16-bit range can be
    // classified and are never cut in half.
    const QList<uint> units = s.toUcs4();
    return std::u32string(units.begin(), units.end());
}

void CleanNameLine(QString &ALine, bool AExtraTrim)
{
    std::u32string s = ToUcs4(ALine);
    TrimBlanks32(s);
    if (s.empty()) {
        ALine.clear();
        return;
    }
    size_t i = 0;
    // Unusable leading characters are overwritten with blanks and removed by the trim that
    // follows. "#(12 a" becomes "12 a": "(" is allowed later in a line but cannot start one.
    while (i < s.size() &&
           !(s[i] == '+' || s[i] == '-' || s[i] == '.' || IsAsciiDigit(s[i]) || IsNameLetter(s[i])))
        s[i++] = ' ';
    TrimBlanks32(s);
    // Starts at 1 because the first character has already passed the stricter test above. Tabs and
    // line breaks are not name characters either, so the only blank left after this loop is the
    // space.
    for (size_t k = 1; k < s.size(); ++k)
        if (!IsNameLineChar(s[k]))
            s[k] = ' ';
    if (AExtraTrim)
        TrimBlanks32(s);
    TrimBlanks32(s);
    std::u32string collapsed;
    collapsed.reserve(s.size());
    // Keeps the first blank of each run by looking at the neighbour in s, so "ab#&c", by now "ab
    // c", ends as "ab c".
    for (size_t k = 0; k < s.size(); ++k)
        if (!(IsBlank32(s[k]) && k > 0 && IsBlank32(s[k - 1])))
            collapsed.push_back(s[k]);
    if (collapsed.size() > 1024)
        collapsed.resize(1024);
    // The cut at 1024 code points can fall just after a blank, so the end has to be trimmed once
    // more.
    while (!collapsed.empty() && IsBlank32(collapsed.back()))
        collapsed.pop_back();
    ALine = FromUcs4(collapsed);
}

// Builds the result from the match positions, because QString::replace with a regular expression
// would read "\1" in AReplacement as a back-reference. With the pattern "\d+" and the replacement
// "#", "a1b22" is put together from "a", "#", "b", "#" and an empty rest.
QString ReplaceLiterally(const QString &AText, const QRegularExpression &ARegex,
                         const QString &AReplacement)
{
    QString result;
    qsizetype from = 0;
    QRegularExpressionMatchIterator it = ARegex.globalMatch(AText);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        result += AText.mid(from, m.capturedStart() - from);
        result += AReplacement;
        from = m.capturedEnd();
    }
    result += AText.mid(from);
    return result;
}

QString HexEscape(char16_t c)
{
    return QStringLiteral("\\u%1").arg(uint(c), 4, 16, QLatin1Char('0'));
}

} // namespace

// The lines of a text broken at CR LF, LF or CR; a final line break does not
// start a further line.
QStringList SplitLines(const QString &AText)
{
    QString text = AText;
    // CR LF has to be folded first; otherwise the next replacement would turn each pair into two
    // line breaks and add an empty line.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList lines = text.split(QLatin1Char('\n'));
    // Only one empty end piece is dropped: "a\n" gives "a", while "a\n\n" gives "a" and an empty
    // line. An empty text gives no lines at all.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

bool IsBlankChar(QChar AChar)
{
    return IsBlank32(AChar.unicode());
}

namespace {

// Shared by the trimming routines, which differ only in the test they pass in. A text made up
// wholly of trimmed characters gives an empty string, since the second loop stops where the first
// ended.
template <typename TIsTrimmed> QString TrimmedBy(const QString &AText, TIsTrimmed AIsTrimmed)
{
    qsizetype first = 0;
    qsizetype last = AText.size();
    while (first < last && AIsTrimmed(AText[first]))
        ++first;
    while (last > first && AIsTrimmed(AText[last - 1]))
        --last;
    return AText.mid(first, last - first);
}

} // namespace

QString TrimBlanks(const QString &AText)
{
    return TrimmedBy(AText, IsBlankChar);
}

QString TrimControlChars(const QString &AText)
{
    return TrimmedBy(AText, [](QChar AChar) { return AChar.unicode() <= 32; });
}

QString AsciiLowerCase(const QString &AText)
{
    QString result = AText;
    for (QChar &c : result)
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            c = QChar(c.unicode() + ('a' - 'A'));
    return result;
}

bool SameTextAscii(const QString &A, const QString &B)
{
    // Folding never changes the length, so texts of different size are told apart without building
    // the folded copies.
    return A.size() == B.size() && AsciiLowerCase(A) == AsciiLowerCase(B);
}

// ---- Splitting ----

void SplitStringToList(const QString &AText, const QString &ADelimiter, QStringList &AList,
                       bool ASkipEmpty)
{
    AList.clear();
    auto add = [&](const QString &fragment) {
        // Trimming serves only the test; the fragment itself is stored with its blanks.
        if (!ASkipEmpty || !TrimBlanks(fragment).isEmpty())
            AList.append(fragment);
    };
    qsizetype start = 0;
    // An empty delimiter would be found at start every time without moving it forward, and the
    // loop would never end.
    if (!ADelimiter.isEmpty()) {
        qsizetype at;
        while ((at = AText.indexOf(ADelimiter, start)) >= 0) {
            add(AText.mid(start, at - start));
            start = at + ADelimiter.size();
        }
    }
    // The rest is added even when it is empty, so "a,b," cut at "," gives "a", "b" and "", unless
    // ASkipEmpty drops the last.
    add(AText.mid(start));
}

QStringList SplitToNewStringList(const QString &AText, QChar ADelimiter, bool ASkipEmpty)
{
    QStringList list;
    SplitStringToList(AText, QString(ADelimiter), list, ASkipEmpty);
    return list;
}

bool SplitWithSeparators(const QString &AText, QChar ADelimiter, QStringList &AList,
                         bool AAlsoBlanks)
{
    AList.clear();
    const QString s = AAlsoBlanks ? TrimBlanks(AText) : AText;
    auto isSeparator = [&](QChar c) { return c == ADelimiter || (AAlsoBlanks && IsBlankChar(c)); };
    const qsizetype n = s.size();
    qsizetype start = 0;
    qsizetype i = 0;
    // The last character is never looked at, so a separator there stays in
    // the last fragment; callers rely on that.
    while (i < n - 1) {
        if (!isSeparator(s[i])) {
            ++i;
            continue;
        }
        // For "a;;b" this adds "a" at index 1, then the loop below moves on to index 3 and leaves
        // "b" as the last fragment. For ";a" it adds an empty fragment first.
        AList.append(TrimBlanks(s.mid(start, i - start)));
        while (i < n - 1 && isSeparator(s[i]))
            ++i;
        start = i;
    }
    const QString last = TrimBlanks(s.mid(start));
    // With AAlsoBlanks the text was trimmed, so the last fragment is empty only when the whole
    // text was blank, and AList then stays empty. Without it, an empty text still gives one empty
    // fragment.
    if (!last.isEmpty() || !AAlsoBlanks)
        AList.append(last);
    return true;
}

void SplitOnBlanks(const QString &AText, QStringList &AList)
{
    AList.clear();
    QString word;
    for (QChar c : AText) {
        if (IsBlankChar(c)) {
            if (!word.isEmpty())
                AList.append(word);
            word.clear();
        } else {
            word += c;
        }
    }
    // The last word has no blank after it to trigger the append in the loop.
    if (!word.isEmpty())
        AList.append(word);
}

QStringList SplitQuotedWords(const QString &AText)
{
    QStringList words;
    QString word;
    bool quoted = false;
    for (QChar c : TrimBlanks(AText)) {
        if (c == QLatin1Char('\'')) {
            // A quote only switches the state and is never stored, so "A='x y' B" gives "A=x y"
            // and "B". A doubled quote switches twice and adds nothing, so it is no way to write a
            // quote inside a word, and '' on its own gives no word.
            quoted = !quoted;
        } else if (!quoted && IsBlankChar(c)) {
            if (!word.isEmpty())
                words.append(word);
            word.clear();
        } else {
            word += c;
        }
    }
    // A state still set here means an odd number of quotes; the blanks after the last one would
    // have been taken as part of a word.
    if (quoted)
        RaiseErrorMessage(
            ErrorCodeUnexpected,
            QStringLiteral("A quoted name is not closed by a single quote (') in: ") + AText, true);
    if (!word.isEmpty())
        words.append(word);
    return words;
}

// ---- Cleaning ----

void StripInvalidChars(QString &ALine)
{
    CleanNameLine(ALine, false);
}

void StripInvalidCharsAndTrim(QString &ALine)
{
    CleanNameLine(ALine, true);
}

QString ReplaceBlanks(const QString &AText, QChar AChar)
{
    QString result = TrimBlanks(AText);
    // Blanks are replaced one for one, not run by run: "a\r\nb" with "_" gives "a__b".
    for (QChar &c : result)
        if (IsBlankChar(c))
            c = AChar;
    return result;
}

QString RemoveBlankChars(const QString &AText)
{
    QString result;
    result.reserve(AText.size());
    for (QChar c : AText)
        if (!IsBlankChar(c))
            result += c;
    return result;
}

QString RemoveSpaces(const QString &AText)
{
    QString result = AText;
    result.remove(QLatin1Char(' '));
    return result;
}

QString CollapseBlankLines(const QString &AText)
{
    QStringList out;
    for (const QString &line : SplitLines(AText)) {
        const QString trimmed = TrimBlanks(line);
        // Looking at the last line kept lets the first empty line of a run through and drops the
        // others. This holds at the start too: "\n\na" keeps one empty line before "a".
        if (trimmed.isEmpty() && !out.isEmpty() && out.last().isEmpty())
            continue;
        out.append(trimmed);
    }
    return out.join(QLatin1Char('\n'));
}

QString TidyWebSequenceText(const QString &AText)
{
    // Collapsing also trims each line, so an indented "1." is recognised below.
    const QStringList lines = SplitLines(CollapseBlankLines(AText));
    if (lines.size() < 2)
        return AText;
    qsizetype listingStart = -1;
    QString description;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QString &line = lines[i];
        if (line.startsWith(QStringLiteral("1."))) {
            listingStart = i;
            break;
        }
        // Each line brings its own blank in front, so the joined description starts with one.
        if (!TrimBlanks(line).isEmpty())
            description += QLatin1Char(' ') + line;
    }
    // Without a numbered listing there is nothing to reshape.
    if (listingStart < 0)
        return AText;
    QStringList out{lines[0], QString(), description, QString()};
    for (qsizetype i = listingStart; i <= lines.size() - 2; ++i)
        out.append(TrimBlanks(lines[i]));
    return out.join(QLatin1Char('\n'));
}

// ---- Searching and comparing ----

bool StrStartsWith(const QString &AText, const QString &APrefix)
{
    // QString::startsWith holds for an empty prefix, so that case has to be excluded explicitly.
    return !APrefix.isEmpty() && AText.startsWith(APrefix, Qt::CaseSensitive);
}

bool StrEndsWith(const QString &AText, const QString &ASuffix)
{
    return AText.endsWith(ASuffix, Qt::CaseSensitive);
}

bool ContainsText(const QString &AText, const QString &ASubText)
{
    return AsciiLowerCase(AText).contains(AsciiLowerCase(ASubText), Qt::CaseSensitive);
}

int IndexOfTextInArray(const QString &AText, const QStringList &AValues)
{
    for (qsizetype i = 0; i < AValues.size(); ++i)
        if (SameTextAscii(AText, AValues[i]))
            return int(i);
    return -1;
}

QString LongestString(const QStringList &AList)
{
    QString longest;
    // The strict comparison keeps the earliest of several equally long lines.
    for (const QString &line : AList)
        if (line.size() > longest.size())
            longest = line;
    return longest;
}

int LongestStringLength(const QStringList &AList)
{
    return int(LongestString(AList).size());
}

int CompareTrimmedTexts(const QString &A, const QString &B)
{
    const QString a = TrimBlanks(A);
    const QString b = TrimBlanks(B);
    if (a == b)
        return 0;
    // An empty text has no characters for the loop below to compare and would equal every other
    // text; here it sorts before any non-empty one.
    if (a.isEmpty() || b.isEmpty())
        return a.compare(b, Qt::CaseSensitive) < 0 ? -1 : 1;
    // Compares UTF-16 codes, so "Z" (90) comes before "a" (97). "abd" against "abc" gives 1 at the
    // third character, whereas "ab" against "abc" runs out of characters and gives 0.
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i)
        if (a[i] != b[i])
            return a[i].unicode() < b[i].unicode() ? -1 : 1;
    return 0;
}

int CompareTrimmedLines(const QStringList &AList, int AIndex1, int AIndex2)
{
    if (AIndex1 < 0 || AIndex2 < 0 || AIndex1 >= AList.size() || AIndex2 >= AList.size())
        RaiseErrorMessage(ErrorCodeUnexpected,
                          QStringLiteral("Line index out of range in CompareTrimmedLines"), true);
    return CompareTrimmedTexts(AList[AIndex1], AList[AIndex2]);
}

void SortByTrimmedLines(QStringList &AList)
{
    std::stable_sort(AList.begin(), AList.end(), [](const QString &a, const QString &b) {
        return CompareTrimmedTexts(a, b) < 0;
    });
}

// ---- Encoding ----

QString UrlEncodeText(const QString &AText)
{
    static const char hex[] = "0123456789ABCDEF";
    QString result;
    for (const char ch : AText.toUtf8()) {
        // Plain char may be signed; without the cast a byte above 127 could become a negative
        // index into hex.
        const unsigned char b = static_cast<unsigned char>(ch);
        // "%" is not among the kept characters, so text that is already encoded gets encoded
        // again: "%20" becomes "%2520".
        if (IsAsciiLetter(b) || IsAsciiDigit(b) || b == '-' || b == '.' || b == '/' || b == ':' ||
            b == '_' || b == '~') {
            result += QLatin1Char(char(b));
        } else {
            // A character outside ASCII gives one escape per UTF-8 byte: "é" is the bytes C3 A9
            // and becomes "%C3%A9".
            result += QLatin1Char('%');
            result += QLatin1Char(hex[b >> 4]);
            result += QLatin1Char(hex[b & 15]);
        }
    }
    return result;
}

QString EscapeRegexChars(const QString &AText)
{
    static const QString special = QStringLiteral("\\[^$.|?*+(){}");
    QString result;
    // Room for the worst case, in which every character needs a backslash.
    result.reserve(AText.size() * 2);
    for (QChar c : AText) {
        if (special.contains(c))
            result += QLatin1Char('\\');
        result += c;
    }
    return result;
}

QString JsEscapeText(const QString &AText)
{
    QString result;
    result.reserve(AText.size() + 8);
    for (qsizetype i = 0; i < AText.size(); ++i) {
        const char16_t c = AText[i].unicode();
        // The pair becomes a single blank, and the extra step skips its LF. A CR or LF on its own
        // falls through to the hexadecimal escape.
        if (c == '\r' && i + 1 < AText.size() && AText[i + 1] == QLatin1Char('\n')) {
            result += QLatin1Char(' ');
            ++i;
        } else if (c == '\t') {
            result += QLatin1Char(' ');
        } else if (c == '"' || c == '\'' || c == '\\') {
            result += QLatin1Char('\\');
            result += QChar(c);
        } else if (c < 0x20 || c == 0x7F || c == 0x2028 || c == 0x2029 || c == '<') {
            result += HexEscape(c);
        } else {
            result += QChar(c);
        }
    }
    return result;
}

QStringList RegexReplaceInLines(const QStringList &AList, const QString &APattern,
                                const QString &AReplacement)
{
    const QRegularExpression regex(APattern);
    // Checked before any line is touched: an invalid expression matches nothing, so the lines
    // would otherwise come back unchanged without notice.
    if (!regex.isValid())
        RaiseErrorMessage(ErrorCodeUnexpected,
                          QStringLiteral("Invalid regular expression \"") + APattern +
                              QStringLiteral("\": ") + regex.errorString(),
                          true);
    QStringList result;
    result.reserve(AList.size());
    for (const QString &line : AList) {
        // Only the first "=" divides the line, so "a=b=c" has the name "a" and the value "b=c".
        // That sign is put back as it was, no match can span it, and "^" and "$" apply to each
        // side separately.
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0) {
            result.append(ReplaceLiterally(line, regex, AReplacement));
        } else {
            result.append(ReplaceLiterally(line.left(eq), regex, AReplacement) + QLatin1Char('=') +
                          ReplaceLiterally(line.mid(eq + 1), regex, AReplacement));
        }
    }
    return result;
}

QString FormatTextPattern(const QString &APattern, const QStringList &AArgs)
{
    // The parsing below goes on as if this never returns; AArgs[next], for example, is read
    // straight after the check for too few values.
    auto refuse = [&](const QString &why) {
        RaiseErrorMessage(ErrorCodeUnexpected,
                          QStringLiteral("Invalid text pattern \"") + APattern +
                              QStringLiteral("\": ") + why,
                          true);
    };
    QString result;
    qsizetype next = 0;
    const qsizetype n = APattern.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (APattern[i] != QLatin1Char('%')) {
            result += APattern[i];
            continue;
        }
        // From here on i may equal n, so each read of APattern tests it first. A lone "%" at the
        // end passes through every step and is refused for lacking its "s".
        ++i;
        if (i < n && APattern[i] == QLatin1Char('%')) {
            result += QLatin1Char('%');
            continue;
        }
        const bool left = i < n && APattern[i] == QLatin1Char('-');
        if (left)
            ++i;
        int width = 0;
        // QChar::isDigit also accepts digits of other scripts, for which subtracting '0' would
        // give a wrong number, hence the limit to ASCII.
        while (i < n && APattern[i].isDigit() && APattern[i].unicode() < 128) {
            width = width * 10 + (APattern[i].unicode() - '0');
            // Tested after each digit, so width is at most 40969 before it is refused and a long
            // row of digits cannot overflow the int.
            if (width > 4096)
                refuse(QStringLiteral("a width above 4096"));
            ++i;
        }
        if (i >= n || APattern[i] != QLatin1Char('s'))
            refuse(QStringLiteral("only text directives (%s) are allowed"));
        if (next >= AArgs.size())
            refuse(QStringLiteral("too few values"));
        const QString &arg = AArgs[next++];
        // A value longer than the width is never cut. With "abc", "%5s" puts two blanks before it,
        // "%-5s" puts them after it and "%2s" leaves it as it is.
        const QString pad(std::max<qsizetype>(0, width - arg.size()), QLatin1Char(' '));
        result += left ? arg + pad : pad + arg;
    }
    return result;
}

// ---- Newick text ----

bool IsValidNewickText(const QString &AText)
{
    if (AText.isEmpty())
        return false;
    int opens = 0;
    int closes = 0;
    int commas = 0;
    // The last character, normally the closing ";", is not looked at: the
    // final balance test stands in for it.
    const qsizetype end = AText.size() - 1;
    qsizetype i = 0;
    while (i < end) {
        const QChar c = AText[i];
        if (c == QLatin1Char('[')) {
            // Nothing inside a comment is counted. An unclosed one runs to the end of the text and
            // leaves the counts as they were before it.
            while (i < end && AText[i] != QLatin1Char(']'))
                ++i;
            ++i;
            continue;
        }
        if (c == QLatin1Char('\'')) {
            ++i;
            while (i < end) {
                if (AText[i] == QLatin1Char('\'')) {
                    // Two quotes in a row stand for a quote within the label, so both are stepped
                    // over and the label goes on; a single one ends it. Parentheses and commas in
                    // a label therefore never reach the counts.
                    if (i + 1 < end && AText[i + 1] == QLatin1Char('\'')) {
                        i += 2;
                        continue;
                    }
                    break;
                }
                ++i;
            }
            ++i;
            continue;
        }
        if (c == QLatin1Char('(')) {
            // Commas are counted from the latest "(", so "(a);" is refused at its ")" with a count
            // of 0.
            commas = 0;
            ++opens;
        } else if (c == QLatin1Char(',')) {
            ++commas;
        } else if (c == QLatin1Char(')')) {
            if (commas == 0)
                return false;
            ++closes;
        } else if (c == QLatin1Char(';')) {
            // A semicolon before the last character ends one tree of several. That tree must be
            // balanced and have parentheses, and the counts start afresh for the next one.
            if (opens == 0 || closes != opens)
                return false;
            opens = 0;
            closes = 0;
        }
        ++i;
    }
    // Judges the last tree: "(a,b);" has one of each and passes, "(a,b;" has one opened and none
    // closed and fails.
    return closes == opens;
}

bool CheckNewickTextSemicolon(const QString &ATreeText, const TAskYesNo &AAsk)
{
    // Works on a copy, so the blanks disappear only for the check and the caller's text stays as
    // it was.
    QString text = RemoveBlankChars(ATreeText);
    if (!text.contains(QLatin1Char(';'))) {
        const bool goOn =
            AAsk &&
            AAsk(QStringLiteral("Semicolon Missing"),
                 QStringLiteral("While reading in your newick tree file we noticed it did not "
                                "terminate with a semicolon as the newick standard requires.") +
                     QStringLiteral("\r\n") +
                     QStringLiteral("This could indicate a corrupted file, would you like to "
                                    "continue?"));
        if (!goOn)
            return false;
        // Needed for the check as well: IsValidNewickText does not look at the last character, so
        // "(a,b)" without the semicolon would lose its closing parenthesis from the count and
        // fail.
        text += QLatin1Char(';');
    }
    return IsValidNewickText(text);
}

bool CheckNewickSemicolon(const QString &AFileName, const TAskYesNo &AAsk)
{
    // isFile is also false for a directory, which is thus answered with false like a missing file
    // instead of an error.
    if (AFileName.isEmpty() || !QFileInfo(AFileName).isFile())
        return false;
    QFile file(AFileName);
    if (!file.open(QIODevice::ReadOnly))
        RaiseErrorMessage(ErrorCodeUnexpected,
                          QStringLiteral("Could not read the tree file ") + AFileName +
                              QStringLiteral(": ") + file.errorString(),
                          true);
    // The lines are joined and every blank dropped, so reading the bytes whole
    // gives the same text.
    return CheckNewickTextSemicolon(QString::fromUtf8(file.readAll()), AAsk);
}

QString AddTaxonToNewick(const QString &AName, const QString &ATree)
{
    const QString tree = TrimBlanks(ATree);
    const qsizetype semicolon = tree.indexOf(Semicolon);
    // The code below needs a real position: left(-1) would return the whole text, so the warning
    // call must not return.
    if (semicolon < 0)
        RaiseWarningMessage(QStringLiteral("Invalid Newick tree; no semi-colon found."));
    // "(a,b);" with the name "c" becomes "((a,b),c);". Whatever follows the first semicolon is
    // dropped, and AName is inserted as it stands, so a name that needs quotes must arrive with
    // them.
    return QLatin1Char('(') + tree.left(semicolon) + QLatin1Char(',') + AName +
           QStringLiteral(");");
}
