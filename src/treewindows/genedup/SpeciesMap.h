#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

// The taxon-to-species map file: one "taxon=species" line per taxon, CR LF
// between lines. Writing goes through a temporary file, so a failed export
// never leaves half a map in place of an older one; raises EVexaError.
void WriteSpeciesMapFile(const QString &AFileName, const QStringList &ALines);

// A rectangle of the mapping grid: column 0 taxa, 1 species; row 0 is the
// header, data rows run 1..count.
struct TGridRect
{
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
};

struct TSpeciesSearchHit
{
    int Col = 0;
    int Row = 0;
};

// What the cleaning window asks for, as typed.
struct TCleanOptions
{
    bool MaxTokens = false;
    QString MaxTokensText = QStringLiteral("2");
    bool Numbers = false;
    bool NonAlphanumeric = false;
    bool Text = false;
    QString TextValue;
    bool Regex = false;
    QString RegexValue;
};

// Which box the refusal of a set of cleaning options is about.
enum class TCleanOptionBox
{
    None,
    MaxTokens,
    Text,
    Regex
};

// The state and rules of the taxa-to-species mapping window: the taxon and
// species columns, copy and paste, the search, the map file and the
// cleaning filters. The window draws the grid and asks the questions.
class TSpeciesMapModel
{
public:
    void SetTaxaNames(const QStringList &ANames);
    const QStringList &TaxaNames() const { return FTaxa; }
    QStringList &SpeciesNames() { return FSpecies; }
    const QStringList &SpeciesNames() const { return FSpecies; }
    int Count() const { return int(FTaxa.size()); }
    QString CellText(int ACol, int ARow) const;
    void SetSpecies(int ARow, const QString &AText);

    // "taxon=species" for every taxon in grid order.
    QStringList GetSpeciesMap() const;

    // Reads a map file into the species column: taxa matched ignoring case
    // after cleaning, species trimmed, the later line winning. Returns the
    // taxon parts not found. Raises EVexaError for an unreadable or empty
    // file, leaving the grid as it was.
    QStringList ImportFromFile(const QString &AFileName);
    static QString NotFoundMessage(const QStringList &ANotFound);

    // The tab-separated text of the cells in ARect.
    QString CopyText(const TGridRect &ARect) const;
    // Pastes clipboard text into the species of ARect; a refusal message, or empty.
    QString Paste(const QString &AText, const TGridRect &ARect);
    // The non-blank species that copying taxa would overwrite.
    int BlankCount() const;
    int NonBlankSpecies() const;
    int NonBlankSpecies(int ATop, int ABottom) const;
    void CopyAllTaxa();
    void CopySelectedTaxa(int ATop, int ABottom);

    // Moves through the hits of ATerm: a hit to show, or no value after
    // AMessage is set (nothing found) or for an empty term.
    std::optional<TSpeciesSearchHit> Search(const QString &ATerm, bool AUp, QString &AMessage);

    // The first row (1-based) with a blank species, or 0.
    int FirstBlankRow() const;

    // Cleaning. Check gives the refusal of the options (empty when they are usable).
    static QString CheckCleanOptions(const TCleanOptions &AOptions, TCleanOptionBox &ABox);
    void BeginCleaning();
    // Applies the ticked filters to ARows (0-based); true when a name changed.
    bool ApplyCleaning(const TCleanOptions &AOptions, const std::vector<int> &ARows);
    void RevertCleaning();
    // After the question on Done: keep the names (new backup) or revert.
    void FinishCleaning(bool AKeep);
    bool NamesChanged() const { return FNamesChanged; }

private:
    QStringList FTaxa;
    QStringList FSpecies;
    QStringList FBackup;
    bool FNamesChanged = false;
    QString FSearchTerm;
    int FSearchIndex = -1;
    std::vector<TSpeciesSearchHit> FHits;
};
