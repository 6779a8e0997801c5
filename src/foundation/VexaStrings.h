#pragma once

// Text routines shared by the readers of the program's small text formats
// (group, calibration, mapping and tree files, settings lists, CSS-like option
// texts) and by the web exchanges. All are pure functions; the lists they
// return belong to the caller.
//
// "Blank" means one of the four characters " ", TAB, CR and LF unless a routine
// says otherwise. Case-insensitive comparisons fold ASCII letters only.

#include <QString>
#include <QStringList>

#include <functional>

// Asks the user a yes/no question; true means Yes. Engines receive one from
// their caller so that they never show a window themselves.
using TAskYesNo = std::function<bool(const QString &ACaption, const QString &AMessage)>;

bool IsBlankChar(QChar AChar);
// AText without leading and trailing blank characters (only the four above).
QString TrimBlanks(const QString &AText);
// AText without leading and trailing blanks and control characters (codes up to 32).
QString TrimControlChars(const QString &AText);

// ASCII-only case folding and comparison.
QString AsciiLowerCase(const QString &AText);
bool SameTextAscii(const QString &A, const QString &B);

// ---- Splitting ----

// Cuts AText at every occurrence of ADelimiter and puts the fragments, blanks
// kept, into AList (cleared first). With ASkipEmpty a fragment that is empty or
// only blanks is left out. An empty delimiter never occurs: the whole text is
// the one fragment.
void SplitStringToList(const QString &AText, const QString &ADelimiter, QStringList &AList,
                       bool ASkipEmpty);
QStringList SplitToNewStringList(const QString &AText, QChar ADelimiter, bool ASkipEmpty);

// The splitter of CSS-like declarations and list-valued settings: runs of
// separators count as one, a leading separator gives an empty first fragment and
// a separator that is the very last character stays in the last fragment
// ("a;b;" gives "a" and "b;"). With AAlsoBlanks every blank is a separator too
// and the text is trimmed first. Fragments are trimmed.
bool SplitWithSeparators(const QString &AText, QChar ADelimiter, QStringList &AList,
                         bool AAlsoBlanks);

// The blank-separated words of AText (AList is cleared first); empty words are
// never added.
void SplitOnBlanks(const QString &AText, QStringList &AList);

// The blank-separated words of AText, where a stretch between single quotes
// belongs to the word it stands in, blanks kept and quotes removed
// ("TaxonA='Homo sapiens'" is one word). An unclosed quote raises EVexaError.
QStringList SplitQuotedWords(const QString &AText);

// ---- Cleaning ----

// Cleans a name line read from a file: leading characters before the first
// "+", "-", ".", digit or letter are dropped; after the first character only
// ( ) * + - . / 0-9 : A-Z \ a-z | and letters of other alphabets are kept, the
// rest become blanks; runs of blanks become one; at most 1024 characters.
void StripInvalidChars(QString &ALine);
void StripInvalidCharsAndTrim(QString &ALine);

// AText trimmed, each remaining blank character replaced by AChar.
QString ReplaceBlanks(const QString &AText, QChar AChar);
// AText with every blank character removed.
QString RemoveBlankChars(const QString &AText);
// AText with every " " removed; TAB, CR and LF stay.
QString RemoveSpaces(const QString &AText);
// Each line trimmed, every run of empty lines replaced by one empty line, the
// lines joined with "\n".
QString CollapseBlankLines(const QString &AText);
// The lines of a text broken at CR LF, LF or CR; a final line break does not
// start a further line.
QStringList SplitLines(const QString &AText);
// Reshapes the text of a page that sequences are imported from: its first
// line, an empty line, the description lines joined into one, an empty line,
// then the listing from the line that starts with "1." up to (not including)
// the last line. A text of fewer than two lines, or one in which no line
// starts with "1.", is returned unchanged.
QString TidyWebSequenceText(const QString &AText);

// ---- Searching and comparing ----

// Case-sensitive; false for an empty prefix.
bool StrStartsWith(const QString &AText, const QString &APrefix);
// Case-sensitive; true for an empty suffix.
bool StrEndsWith(const QString &AText, const QString &ASuffix);
// ASubText occurs in AText, ASCII letters compared without case; an empty
// ASubText occurs in every text.
bool ContainsText(const QString &AText, const QString &ASubText);
// Index of the first element equal to AText ignoring ASCII case, or -1.
int IndexOfTextInArray(const QString &AText, const QStringList &AValues);
// The first line of greatest length ("" for an empty list) and its length.
QString LongestString(const QStringList &AList);
int LongestStringLength(const QStringList &AList);

// Sort comparison of two lines of AList without their surrounding blanks:
// equal texts give 0; for two non-empty texts the sign comes from the first
// pair of characters that differ, and 0 when one is a prefix of the other;
// when either is empty, the plain case-sensitive comparison. The prefix rule
// makes this no strict ordering, so sort with SortByTrimmedLines (a stable
// merge sort, safe with such a comparison), never with std::sort.
// An index outside the list raises EVexaError.
int CompareTrimmedLines(const QStringList &AList, int AIndex1, int AIndex2);
int CompareTrimmedTexts(const QString &A, const QString &B);
void SortByTrimmedLines(QStringList &AList);

// ---- Encoding ----

// Percent-encodes the UTF-8 bytes of every character other than "-", ".",
// "/", digits, ":", letters A-Z a-z, "_" and "~" (upper-case hexadecimal).
QString UrlEncodeText(const QString &AText);
// A backslash before each of \ [ ^ $ . | ? * + ( ) { }; "]" and "-" stay.
QString EscapeRegexChars(const QString &AText);
// Makes AText safe between single or double quotes in a script run in the
// embedded browser: each CR LF pair and each TAB becomes a blank, quotes and
// backslashes are escaped, any other control character, U+2028, U+2029 and
// "<" are written as \uXXXX escapes, so the text can never end the string
// literal or the script element it stands in.
QString JsEscapeText(const QString &AText);
// A new list in which every match of the regular expression APattern is
// replaced by AReplacement, taken literally (no back-references). A line
// "name=value" has its name and its value replaced separately. An invalid
// pattern raises EVexaError.
QStringList RegexReplaceInLines(const QStringList &AList, const QString &APattern,
                                const QString &AReplacement);

// Fills a text pattern: each "%s", "%Ns" or "%-Ns" takes the next of AArgs,
// right- or (with "-") left-aligned in at least N characters; "%%" is a
// percent sign. Any other directive, a width above 4096 or too few arguments
// raise EVexaError; arguments left over are ignored.
QString FormatTextPattern(const QString &APattern, const QStringList &AArgs);

// ---- Newick text ----

// Quick well-formedness check of Newick text: balanced parentheses over every
// ";"-terminated tree, no node with a single child, comments in [ ] and
// quoted labels skipped. An empty text is not a tree.
bool IsValidNewickText(const QString &AText);
// Checks the Newick tree text ATreeText with all blanks removed. When it has
// no ";", AAsk is asked "Semicolon Missing" once: No gives false, Yes appends
// ";". Without AAsk the answer is No. The result is IsValidNewickText.
bool CheckNewickTextSemicolon(const QString &ATreeText, const TAskYesNo &AAsk);
// The same for the tree in the file AFileName. A file that does not exist
// gives false; one that cannot be read raises EVexaError.
bool CheckNewickSemicolon(const QString &AFileName, const TAskYesNo &AAsk);
// "(" + ATree before its first ";" + "," + AName + ");", placing AName as the
// sister of the whole tree. A tree without ";" shows the warning
// "Invalid Newick tree; no semi-colon found." and raises a quiet EVexaError.
QString AddTaxonToNewick(const QString &AName, const QString &ATree);
