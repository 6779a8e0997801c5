#pragma once

#include "foundation/KeywordConsts.h"
#include "foundation/ProcessTypes.h"

#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

// The value name of a token code ("snNucleotide"), as the options file
// names the data kind; empty outside the enumeration.
QString SnTokenCodeName(TSnTokenCode ACode);

// An analysis-options file (".vao") read back: its version, data settings,
// process types and analysis settings, each key with its value as written
// (padding removed).
class TAnalysisOptionsFile
{
public:
    using TEntries = std::vector<std::pair<QString, QString>>;

    QString Version;
    int BuildNumber = 0;
    TEntries DataSettings;
    std::vector<TProcessType> ProcessTypes;
    TEntries AnalysisSettings;

    // The value of AKey, or a null text when the file has none.
    static QString ValueOf(const TEntries &AEntries, const QString &AKey);
    QString AnalysisTitle() const { return ValueOf(AnalysisSettings, QStringLiteral("Analysis")); }

    // Refuses, with EVexaError and a message for the user, a text that is not
    // an options file, a damaged one and one written by a newer version.
    static TAnalysisOptionsFile Parse(const QStringList &ALines);
    static TAnalysisOptionsFile Read(const QString &AFileName);
};

// The name a file is saved under: ".vao" appended unless it ends with it.
QString AnalysisOptionsFileName(const QString &AName);
// Writes the lines with CR LF endings to a temporary file beside the target
// and renames it over the target only when complete. Failures raise
// EVexaError with "Unable to save Analysis Preferences file Error: " and the
// reason.
void SaveAnalysisOptionsFile(const QString &AFileName, const QStringList &ALines);
