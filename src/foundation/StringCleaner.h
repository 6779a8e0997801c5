#pragma once

#include <QStringList>
#include <memory>
#include <vector>

class QRegularExpression;

// Shortens chosen lines of a list of names word by word, so that long taxon
// labels can be reduced to species names. Words are separated by blank, TAB,
// CR and LF. Errors (an invalid pattern, a line index outside the list) are
// shown to the user through the message sink; the lines handled so far keep
// their new text and the count so far is returned.
class TStringCleaner
{
public:
    TStringCleaner();
    ~TStringCleaner();

    // Cuts each line named by AIndexes before its first word in which APattern
    // finds a match; the result is the number of lines that were cut. Every
    // handled line is rewritten with single blanks between its words.
    int FilterWordsByRegex(QStringList &AList, const QString &APattern,
                           const std::vector<int> &AIndexes);

    // Drops from each line named by AIndexes every word in which APattern
    // finds a match, keeping the words after it; the result is the number
    // of words dropped.
    int DropWordsByRegex(QStringList &AList, const QString &APattern,
                         const std::vector<int> &AIndexes);

    // Keeps the first AMaxWords words of each line named by AIndexes; the result
    // is the number of lines that had more.
    int KeepFirstWords(QStringList &AList, int AMaxWords, const std::vector<int> &AIndexes);

private:
    // The expression of the last FilterWordsByRegex call.
    std::unique_ptr<QRegularExpression> FRegex;
};
