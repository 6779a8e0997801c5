/*
 * Rewrites a selected piece of sequence text by the flags of a menu command, and limits a typed
 * line number to the lines that exist. FormatSequenceText trims, applies the first matching one of
 * merging, cleaning or reverse complementing, and then regroups the letters if a group flag is
 * set. The functions keep no state between calls.
 */
#include "explorers/editors/EditorTextTools.h"

#include <algorithm>

namespace {

QChar Complement(QChar c)
{
    switch (c.unicode()) {
    case 'A':
        return u'T';
    case 'C':
        return u'G';
    case 'G':
        return u'C';
    case 'T':
        return u'A';
    // U becomes A but A becomes T, so complementing RNA twice gives DNA.
    case 'U':
        return u'A';
    case 'R':
        return u'Y';
    case 'Y':
        return u'R';
    case 'K':
        return u'M';
    case 'M':
        return u'K';
    case 'B':
        return u'V';
    case 'V':
        return u'B';
    case 'D':
        return u'H';
    case 'H':
        return u'D';
    case 'a':
        return u't';
    case 'c':
        return u'g';
    case 'g':
        return u'c';
    case 't':
        return u'a';
    case 'u':
        return u'a';
    case 'r':
        return u'y';
    case 'y':
        return u'r';
    case 'k':
        return u'm';
    case 'm':
        return u'k';
    case 'b':
        return u'v';
    case 'v':
        return u'b';
    case 'd':
        return u'h';
    case 'h':
        return u'd';
    // Covers S, W, N, gaps and line breaks, which pass unchanged.
    default:
        return c;
    }
}

bool IsCleaned(QChar c)
{
    return c == u' ' || c == u'\t' || c == u',' || (c >= u'0' && c <= u'9');
}

} // namespace

QString FormatSequenceText(const QString &AText, int AFlags)
{
    const QString text = AText.trimmed();
    if (text.isEmpty())
        return QString();
    QString result;
    result.reserve(text.size());
    if (AFlags & stfMergeLines) {
        for (QChar c : text)
            if (c != u'\r' && c != u'\n')
                result += c;
    } else if (AFlags & (stfClean | stfGroupsOf3 | stfGroupsOf10)) {
        // IsCleaned does not match line breaks, so the selection keeps its lines.
        for (QChar c : text)
            if (!IsCleaned(c))
                result += c;
    } else if (AFlags & stfReverseComplement) {
        for (qsizetype i = text.size() - 1; i >= 0; --i)
            result += Complement(text[i]);
        // A CR LF pair reversed reads LF CR.
        for (qsizetype i = 0; i + 1 < result.size(); ++i)
            if (result[i] == u'\n' && result[i + 1] == u'\r') {
                result[i] = u'\r';
                result[i + 1] = u'\n';
                ++i;
            }
    } else {
        result = text;
    }
    if (AFlags & (stfGroupsOf3 | stfGroupsOf10)) {
        const int every = (AFlags & stfGroupsOf3) ? 3 : 10;
        // Cleaning can bare a line break at the front, as when the first line held digits alone,
        // so the text is trimmed again.
        const QString cleaned = result.trimmed();
        result.clear();
        result.reserve(cleaned.size() + cleaned.size() / every + 1);
        qsizetype counted = 0;
        for (QChar c : cleaned) {
            result += c;
            if (c == u'\r' || c == u'\n')
                continue;
            // The blank follows a full group at once: "ACGTAC" by 3 gives "ACG TAC ", with a blank
            // at the end as well.
            if (++counted % every == 0)
                result += u' ';
        }
    }
    return result;
}

int ClampGoToLine(int ALine, int ALineCount)
{
    // An empty text counts as one line, so the answer is at least 1.
    return std::max(1, std::min(ALine, std::max(ALineCount, 1)));
}
