/*
 * Holds the taxon and species columns of a mapping grid and the operations on them: editing,
 * import, copy and paste, search and cleaning. Grid rows count from 1 because row 0 is the header,
 * while FTaxa and FSpecies count from 0, so grid row n is entry n - 1. SetTaxaNames starts a new
 * table and resets the search and cleaning state. Cleaning changes FSpecies in place and relies on
 * BeginCleaning having saved the copy that a revert restores. GetSpeciesMap turns the table into
 * the "taxon=species" lines that ImportFromFile reads.
 */
#include "treewindows/genedup/SpeciesMap.h"

#include "foundation/ErrorMessages.h"
#include "foundation/ReplacingFileWrite.h"
#include "foundation/StringCleaner.h"
#include "foundation/VexaStrings.h"

#include <QFile>
#include <QHash>
#include <QRegularExpression>

// Writes UTF-8 with "\r\n" after each line, the last included. ImportFromFile decodes the same way
// and skips the empty piece that the final line break leaves.
void WriteSpeciesMapFile(const QString &AFileName, const QStringList &ALines)
{
    TReplacingFileWrite out(AFileName);
    QByteArray bytes;
    for (const QString &line : ALines)
        bytes += line.toUtf8() + "\r\n";
    out.WriteAll(bytes);
    out.Commit();
}

void TSpeciesMapModel::SetTaxaNames(const QStringList &ANames)
{
    FTaxa = ANames;
    FSpecies = QStringList();
    for (int i = 0; i < ANames.size(); ++i)
        FSpecies << QString();
    FBackup = FSpecies;
    FNamesChanged = false;
    FSearchTerm.clear();
    FSearchIndex = -1;
    FHits.clear();
}

QString TSpeciesMapModel::CellText(int ACol, int ARow) const
{
    if (ARow == 0)
        return ACol == 0 ? QStringLiteral("Taxon") : QStringLiteral("Species");
    const QStringList &list = ACol == 0 ? FTaxa : FSpecies;
    return ARow - 1 < list.size() ? list[ARow - 1] : QString();
}

// Rows outside the species list are ignored, so the header cannot be overwritten and Paste may
// pass a selection that runs past the end.
void TSpeciesMapModel::SetSpecies(int ARow, const QString &AText)
{
    if (ARow >= 1 && ARow - 1 < FSpecies.size())
        FSpecies[ARow - 1] = AText;
}

QStringList TSpeciesMapModel::GetSpeciesMap() const
{
    QStringList lines;
    for (int i = 0; i < FTaxa.size(); ++i)
        lines << FTaxa[i] + QLatin1Char('=') + (i < FSpecies.size() ? FSpecies[i] : QString());
    return lines;
}

QStringList TSpeciesMapModel::ImportFromFile(const QString &AFileName)
{
    QFile file(AFileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EVexaError(
            QStringLiteral("Unable to read the file %1: %2").arg(AFileName, file.errorString()));
    const QStringList lines =
        QString::fromUtf8(file.readAll()).split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
    QHash<QString, int> rows;
    // Lower-case keys make the import ignore case. Of two taxa that differ only in case, the later
    // one replaces the earlier in the hash and receives the species.
    for (int i = 0; i < FTaxa.size(); ++i)
        rows.insert(FTaxa[i].toLower(), i);
    // The import fills a copy, so a file without any "key=value" line throws and leaves the table
    // unchanged. Taxa the file does not mention keep the species they have.
    QStringList species = FSpecies;
    QStringList notFound;
    bool anyPair = false;
    for (const QString &line : lines) {
        if (line.trimmed().isEmpty())
            continue;
        // Only the first '=' splits, so "t1=Mus=x" gives t1 the species "Mus=x". A line without
        // '=' is reported whole as not found. A pair with an unknown taxon is reported too but
        // still counts as a pair, so a file of nothing but unknown taxa returns its names instead
        // of throwing.
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        QString taxon = eq < 0 ? line : line.left(eq);
        StripInvalidCharsAndTrim(taxon);
        if (eq >= 0)
            anyPair = true;
        const auto found = rows.constFind(taxon.trimmed().toLower());
        if (eq < 0 || found == rows.constEnd()) {
            notFound << (eq < 0 ? line.trimmed() : taxon.trimmed());
            continue;
        }
        species[found.value()] = line.mid(eq + 1).trimmed();
    }
    if (!anyPair)
        throw EVexaError(QStringLiteral("no key/value pairs found"));
    FSpecies = species;
    return notFound;
}

QString TSpeciesMapModel::NotFoundMessage(const QStringList &ANotFound)
{
    QString text = QStringLiteral("Some imported names were not found in the active data: \r\n");
    for (int i = 0; i < ANotFound.size() && i < 5; ++i)
        text += QStringLiteral("   ") + ANotFound[i] + QStringLiteral("\r\n");
    if (ANotFound.size() > 5)
        text += QStringLiteral("Only the first 5 anomolies are shown");
    return text;
}

namespace {

// Cuts everything up to and including the space character at both ends, tabs and line breaks among
// them. In a text of nothing else the two indexes meet and the result is empty.
QString TrimControls(const QString &AText)
{
    int start = 0, end = int(AText.size());
    while (start < end && AText[start] <= QLatin1Char(' '))
        ++start;
    while (end > start && AText[end - 1] <= QLatin1Char(' '))
        --end;
    return AText.mid(start, end - start);
}

} // namespace

QString TSpeciesMapModel::CopyText(const TGridRect &ARect) const
{
    QString text;
    for (int row = ARect.Top; row <= ARect.Bottom; ++row) {
        for (int col = ARect.Left; col <= ARect.Right; ++col)
            text += CellText(col, row) + QLatin1Char('\t');
        // The trim takes off the tab after the row's last cell before the line break is added.
        // Rows a, Mus and b, Rana become "a\tMus\r\nb\tRana"; the trim at the end removes the
        // final break.
        text = TrimControls(text) + QStringLiteral("\r\n");
    }
    return TrimControls(text);
}

// Returns the message to show, or an empty string. A text without line breaks fills each selected
// row. Several lines run down from the top selected row regardless of where the selection ends:
// with Count() at 5, four lines pasted at row 3 fill rows 3 to 5 and the fourth is dropped.
QString TSpeciesMapModel::Paste(const QString &AText, const TGridRect &ARect)
{
    if (ARect.Left == 0)
        return QStringLiteral("Taxa names cannot be edited here");
    if (AText.trimmed().isEmpty())
        return QString();
    const int top = std::max(ARect.Top, 1);
    if (!AText.contains(QStringLiteral("\r\n")) && !AText.contains(QLatin1Char('\n'))) {
        for (int row = top; row <= ARect.Bottom; ++row)
            SetSpecies(row, AText);
        return QString();
    }
    QStringList lines = AText.split(QRegularExpression(QStringLiteral("\r\n|\n")));
    // A line break at the end of the text leaves an empty last piece, which would blank the row
    // below the pasted block. Empty lines in the middle are kept and do blank their rows.
    while (!lines.isEmpty() && lines.back().isEmpty())
        lines.removeLast();
    for (int i = 0; i < lines.size() && top + i <= Count(); ++i)
        SetSpecies(top + i, lines[i]);
    return QString();
}

int TSpeciesMapModel::NonBlankSpecies() const
{
    return NonBlankSpecies(1, Count());
}

int TSpeciesMapModel::NonBlankSpecies(int ATop, int ABottom) const
{
    int count = 0;
    for (int row = std::max(ATop, 1); row <= ABottom && row - 1 < FSpecies.size(); ++row)
        count += FSpecies[row - 1].trimmed().isEmpty() ? 0 : 1;
    return count;
}

int TSpeciesMapModel::BlankCount() const
{
    return Count() - NonBlankSpecies();
}

void TSpeciesMapModel::CopyAllTaxa()
{
    FSpecies = FTaxa;
}

void TSpeciesMapModel::CopySelectedTaxa(int ATop, int ABottom)
{
    for (int row = std::max(ATop, 1); row <= ABottom && row - 1 < FTaxa.size(); ++row) {
        while (FSpecies.size() < row)
            FSpecies << QString();
        FSpecies[row - 1] = FTaxa[row - 1];
    }
}

// A new term, compared ignoring case, collects the hits; repeating it steps through them. Taxon
// hits (column 0) come before species hits (column 1), each in row order, and both directions
// wrap. With three hits, going down visits 0, 1, 2, 0, while a fresh search going up starts at 2.
std::optional<TSpeciesSearchHit> TSpeciesMapModel::Search(const QString &ATerm, bool AUp,
                                                          QString &AMessage)
{
    AMessage.clear();
    const QString term = ATerm.trimmed();
    if (term.isEmpty())
        return std::nullopt;
    if (term.toLower() != FSearchTerm) {
        FHits.clear();
        FSearchIndex = -1;
        FSearchTerm = term.toLower();
        for (int i = 0; i < FTaxa.size(); ++i)
            if (FTaxa[i].toLower().contains(FSearchTerm))
                FHits.push_back({0, i + 1});
        for (int i = 0; i < FSpecies.size(); ++i)
            if (FSpecies[i].toLower().contains(FSearchTerm))
                FHits.push_back({1, i + 1});
    }
    if (FHits.empty()) {
        AMessage = QStringLiteral("The search term '") + term + QStringLiteral("'") +
                   QStringLiteral(" was not found");
        // The next search with the same term looks again (the names may have changed).
        FSearchTerm.clear();
        return std::nullopt;
    }
    const int count = int(FHits.size());
    if (AUp)
        FSearchIndex = FSearchIndex <= 0 ? count - 1 : FSearchIndex - 1;
    else
        FSearchIndex = (FSearchIndex < 0 || FSearchIndex >= count - 1) ? 0 : FSearchIndex + 1;
    return FHits[size_t(FSearchIndex)];
}

// A result of 0 means no blank is left, which cannot be mistaken for a row because row 0 is the
// header.
int TSpeciesMapModel::FirstBlankRow() const
{
    for (int i = 0; i < FTaxa.size(); ++i)
        if (i >= FSpecies.size() || FSpecies[i].trimmed().isEmpty())
            return i + 1;
    return 0;
}

// Reports the first problem only, in the order text, regex, max tokens, and names its field in
// ABox. ApplyCleaning does not repeat these checks, and its toInt would turn an unreadable token
// count into 0, so this has to pass first.
QString TSpeciesMapModel::CheckCleanOptions(const TCleanOptions &AOptions, TCleanOptionBox &ABox)
{
    ABox = TCleanOptionBox::None;
    if (AOptions.Text && AOptions.TextValue.trimmed().isEmpty()) {
        ABox = TCleanOptionBox::Text;
        return QStringLiteral("To use the text option, please provide some text");
    }
    if (AOptions.Regex && AOptions.RegexValue.trimmed().isEmpty()) {
        ABox = TCleanOptionBox::Regex;
        return QStringLiteral("To use the regex option, please provide a regular expression");
    }
    if (AOptions.MaxTokens) {
        bool ok = false;
        const int count = AOptions.MaxTokensText.trimmed().toInt(&ok);
        if (!ok || count <= 0) {
            ABox = TCleanOptionBox::MaxTokens;
            return QStringLiteral(
                "To use the max tokens option, please provide a positive integer value");
        }
    }
    return QString();
}

void TSpeciesMapModel::BeginCleaning()
{
    FBackup = FSpecies;
}

// Each step works on what the one before left, with the word limit ahead of the drops, so
// reordering them can change the names. The result says whether this call changed anything,
// whereas FNamesChanged stays set over several calls until the cleaning is reverted or finished.
bool TSpeciesMapModel::ApplyCleaning(const TCleanOptions &AOptions, const std::vector<int> &ARows)
{
    if (ARows.empty())
        return false;
    TStringCleaner cleaner;
    const QStringList before = FSpecies;
    auto track = [this](const QStringList &APrevious) {
        if (APrevious != FSpecies)
            FNamesChanged = true;
    };
    QStringList step;
    if (AOptions.MaxTokens) {
        step = FSpecies;
        cleaner.KeepFirstWords(FSpecies, AOptions.MaxTokensText.trimmed().toInt(), ARows);
        track(step);
    }
    const auto drop = [&](const QString &APattern) {
        step = FSpecies;
        cleaner.DropWordsByRegex(FSpecies, APattern, ARows);
        track(step);
    };
    if (AOptions.Numbers)
        drop(QStringLiteral("\\d"));
    if (AOptions.NonAlphanumeric)
        drop(QStringLiteral("\\W"));
    // The text is escaped to be matched as typed; the regex option below passes its pattern on as
    // it is.
    if (AOptions.Text)
        drop(EscapeRegexChars(AOptions.TextValue.trimmed()));
    if (AOptions.Regex)
        drop(AOptions.RegexValue.trimmed());
    return before != FSpecies;
}

void TSpeciesMapModel::RevertCleaning()
{
    FSpecies = FBackup;
    FNamesChanged = false;
}

// Keeping makes the current names the new backup, so a later RevertCleaning cannot go back behind
// them.
void TSpeciesMapModel::FinishCleaning(bool AKeep)
{
    if (AKeep)
        FBackup = FSpecies;
    else
        FSpecies = FBackup;
    FNamesChanged = false;
}
