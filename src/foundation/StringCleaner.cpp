/*
 * Shortens chosen lines of the caller's list in place: each line is split into words, some words
 * are kept, and they are joined again with single blanks. The three methods walk the indexes in
 * the order given, so an index named twice is handled twice, the second time on the shortened
 * text. A bad pattern or index is thrown as EVexaError inside the method and caught at its end,
 * where it becomes a message to the user.
 */
#include "foundation/StringCleaner.h"

#include "foundation/ErrorMessages.h"
#include "foundation/VexaStrings.h"

#include <QRegularExpression>

namespace {

void ShowCleanerError(const QString &AMessage)
{
    MessageSink().ShowError(QStringLiteral("Oh no! An error occurred: ") + AMessage, 0);
}

void CheckIndex(const QStringList &AList, int AIndex)
{
    if (AIndex < 0 || AIndex >= AList.size())
        throw EVexaError(QStringLiteral("List index (%1) out of bounds").arg(AIndex));
}

} // namespace

// Constructor and destructor are defined here because the header only declares QRegularExpression,
// and unique_ptr needs the complete type to delete it.
TStringCleaner::TStringCleaner() = default;
TStringCleaner::~TStringCleaner() = default;

int TStringCleaner::FilterWordsByRegex(QStringList &AList, const QString &APattern,
                                       const std::vector<int> &AIndexes)
{
    // An empty list returns before the pattern and the indexes are checked, so neither is
    // reported.
    if (AList.isEmpty())
        return 0;
    // Declared outside the try block so that the count reached before an error can still be
    // returned.
    int cut = 0;
    try {
        FRegex = std::make_unique<QRegularExpression>(APattern);
        if (!FRegex->isValid())
            throw EVexaError(FRegex->errorString() + QStringLiteral(" at offset ") +
                             QString::number(FRegex->patternErrorOffset()));
        QStringList words;
        for (int index : AIndexes) {
            CheckIndex(AList, index);
            SplitOnBlanks(AList[index], words);
            QString kept;
            for (const QString &word : words) {
                // The pattern may match anywhere in a word unless it is anchored. With "isolate",
                // "Homo sapiens isolate 7" becomes "Homo sapiens" and counts 1; a match in the
                // first word leaves the line empty.
                if (FRegex->match(word).hasMatch()) {
                    ++cut;
                    break;
                }
                kept += QLatin1Char(' ') + word;
            }
            AList[index] = kept.trimmed();
        }
    } catch (const EVexaError &e) {
        ShowCleanerError(e.message());
    }
    return cut;
}

int TStringCleaner::DropWordsByRegex(QStringList &AList, const QString &APattern,
                                     const std::vector<int> &AIndexes)
{
    int dropped = 0;
    try {
        FRegex = std::make_unique<QRegularExpression>(APattern);
        if (!FRegex->isValid())
            throw EVexaError(FRegex->errorString() + QStringLiteral(" at offset ") +
                             QString::number(FRegex->patternErrorOffset()));
        QStringList words;
        for (int index : AIndexes) {
            CheckIndex(AList, index);
            SplitOnBlanks(AList[index], words);
            QStringList kept;
            for (const QString &word : words) {
                // Counts words, not lines: with "[0-9]", "A1 Homo B2" becomes "Homo" and adds 2.
                if (FRegex->match(word).hasMatch())
                    ++dropped;
                else
                    kept << word;
            }
            AList[index] = kept.join(QLatin1Char(' '));
        }
    } catch (const EVexaError &e) {
        ShowCleanerError(e.message());
    }
    return dropped;
}

int TStringCleaner::KeepFirstWords(QStringList &AList, int AMaxWords,
                                   const std::vector<int> &AIndexes)
{
    int longer = 0;
    try {
        QStringList words;
        for (int index : AIndexes) {
            CheckIndex(AList, index);
            SplitOnBlanks(AList[index], words);
            if (words.size() > AMaxWords)
                ++longer;
            // For mid a negative length means "up to the end", so without the lower bound of 0 a
            // negative AMaxWords would keep the whole line instead of emptying it.
            AList[index] = words.mid(0, std::max(AMaxWords, 0)).join(QLatin1Char(' '));
        }
    } catch (const EVexaError &e) {
        ShowCleanerError(e.message());
    }
    return longer;
}
