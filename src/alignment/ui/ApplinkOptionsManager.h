#pragma once

#include "foundation/KeywordConsts.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

class QWidget;
class TAppOptions;

// Fills the outside aligners' options window with the option set of an
// aligner and data type, read from the JSON option files of the private
// folder (a "_saved" twin is preferred when present; the program never
// writes one), and turns the user's choices into command-line settings or
// an analysis-options file.
class TApplinkOptionsManager
{
public:
    enum TAligner
    {
        Muscle,
        Clustal
    };

    explicit TApplinkOptionsManager(QWidget *AParent = nullptr);
    ~TApplinkOptionsManager();

    TSnTokenCode DataType = TSnTokenCode(0);
    QString DefaultFile;
    QString SavedFile;
    TAppOptions &Options() const { return *FOptions; }

    // The modal showing of the window; tests replace it to press buttons.
    std::function<int(TAppOptions &)> ShowModal;
    // The save dialog: the file chosen, "" when cancelled.
    std::function<QString(const QString &AProposedName)> ChooseSaveFile;
    // The overwrite question: true on OK.
    std::function<bool(const QString &AFileName)> ConfirmOverwrite;

    // Default and saved private-file names of an aligner and data type; false
    // for a data type without option files.
    static bool OptionFileNames(TAligner AAligner, TSnTokenCode AType, QString &ADefault,
                                QString &ASaved);

    void SetupMuscleOptions() { Setup(Muscle); }
    void SetupClustalOptions() { Setup(Clustal); }
    int ShowMuscleOptions() { return Show(Muscle); }
    int ShowClustalOptions() { return Show(Clustal); }
    void RestoreMuscleDefaults(TSnTokenCode AType) { RestoreDefaults(Muscle, AType); }
    void RestoreClustalDefaults(TSnTokenCode AType) { RestoreDefaults(Clustal, AType); }
    // On OK appends the command-line settings and answers true. Failures are
    // shown ("Oh no! An error has occurred: ...") and answer false.
    bool GetMuscleSettings(QStringList &ASettings, TSnTokenCode AType);
    void GetMuscleOptionLines(QStringList &ALines) const { OptionLines(Muscle, ALines); }
    void GetClustalOptionLines(QStringList &ALines) const { OptionLines(Clustal, ALines); }
    // On OK asks for a file and writes the analysis-options lines to it.
    // Failures raise EVexaError.
    void SaveMuscleAnalysisOptions(TSnTokenCode AType) { Save(Muscle, AType); }
    void SaveClustalAnalysisOptions(TSnTokenCode AType) { Save(Clustal, AType); }

private:
    void Setup(TAligner AAligner);
    int Show(TAligner AAligner);
    void RestoreDefaults(TAligner AAligner, TSnTokenCode AType);
    void OptionLines(TAligner AAligner, QStringList &ALines) const;
    void Save(TAligner AAligner, TSnTokenCode AType);
    static QString MissingMessage(TAligner AAligner);

    std::unique_ptr<TAppOptions> FOptions;
    // The values last accepted with OK, by aligner and data type: the next
    // showing starts from them.
    std::map<std::pair<int, int>, std::vector<std::pair<QString, QString>>> FAccepted;
};
