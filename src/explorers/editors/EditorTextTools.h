#pragma once

#include <QString>

// The sequence tools of the text editor's Utilities menu, on a selected text.
enum TSequenceTextFlag : int
{
    stfMergeLines = 1,
    stfClean = 2,
    stfGroupsOf3 = 4,
    stfGroupsOf10 = 8,
    stfReverseComplement = 16,
};

// The menu's five commands pass 1 (merge lines), 2 (remove blanks, tabs,
// commas and digits), 6 and 10 (cleaned, then a blank after every 3rd or
// 10th letter counted over the whole text) and 16 (reverse complement).
// The text is trimmed first; line breaks reversed by the complement stay
// CR LF. Ambiguity codes are complemented too (R/Y, K/M, B/V, D/H; S, W and N
// are their own complements), so ambiguous DNA comes out right.
QString FormatSequenceText(const QString &AText, int AFlags);

// The caret line (from 1) for a typed line number: below 1 gives 1, above
// the count the last line.
int ClampGoToLine(int ALine, int ALineCount);
