/*
 * Runs one options window on behalf of two aligners, MUSCLE and Clustal. Setup loads the option
 * set for an aligner and the current DataType, then lays the values last accepted for that pair
 * over it. Show keeps the window open across default resets and remembers the values on OK.
 * GetMuscleSettings and Save build on Show and read their output from the window's model, so the
 * model must be filled first. Both set DataType themselves, while a direct call of Setup or Show
 * works with whatever the field holds.
 */
#include "alignment/ui/ApplinkOptionsManager.h"

#include "alignment/ui/AppOptions.h"
#include "datamodel/AnalysisSettings.h"
#include "datamodel/ProcessPack.h"
#include "foundation/ErrorMessages.h"
#include "foundation/PrivateFolder.h"
#include "foundation/ProcessTypes.h"
#include "foundation/ui/SaveFileDialog.h"
#include "launch/AnalysisOptionsFile.h"

#include <QDir>
#include <QFileInfo>
#include <QMessageBox>

TApplinkOptionsManager::TApplinkOptionsManager(QWidget *AParent)
    : FOptions(std::make_unique<TAppOptions>(AParent))
{
    // These defaults can be replaced after construction. Two of them capture this, which stays
    // valid because the class can be neither copied nor moved.
    ShowModal = [](TAppOptions &AWindow) { return AWindow.exec(); };
    ChooseSaveFile = [this](const QString &AProposed) {
        TSaveFileRequest request;
        request.Proposed = AProposed;
        request.Filter = QStringLiteral("VEXA Analysis Options file (*.vao)");
        request.Extensions = SaveFormatExtensions(TSaveFormat::AnalysisOptions);
        // The dialog must not ask about overwriting, since Save asks through ConfirmOverwrite once
        // the final name is known. Asking here too could question the user twice.
        request.AskOverwrite = false;
        return AskSaveFileName(FOptions.get(), request);
    };
    ConfirmOverwrite = [this](const QString &AFileName) {
        return QMessageBox::question(
                   FOptions.get(), QStringLiteral("The specified file already exists."),
                   NamingTheFile(QStringLiteral("Are you sure you want to overwrite it?"),
                                 AFileName),
                   QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
    };
}

// Defined here because the header only forward-declares TAppOptions, and unique_ptr needs the
// complete type to delete it.
TApplinkOptionsManager::~TApplinkOptionsManager() = default;

// Both names share one base: Muscle with snCoding or snCodingDna gives
// "Private/json/muscle_codons.json" and "Private/json/muscle_codons_saved.json". For other data
// types than those tested, the two outputs keep their old contents.
bool TApplinkOptionsManager::OptionFileNames(TAligner AAligner, TSnTokenCode AType,
                                             QString &ADefault, QString &ASaved)
{
    QString kind;
    if (AType == snNucleotide)
        kind = QStringLiteral("dna");
    else if (AType == snCoding || AType == snCodingDna)
        kind = QStringLiteral("codons");
    else if (AType == snProtein)
        kind = QStringLiteral("amino");
    else
        return false;
    const QString base =
        QStringLiteral("Private/json/") +
        (AAligner == Muscle ? QStringLiteral("muscle_") : QStringLiteral("clustal_")) + kind;
    ADefault = base + QStringLiteral(".json");
    ASaved = base + QStringLiteral("_saved.json");
    return true;
}

QString TApplinkOptionsManager::MissingMessage(TAligner AAligner)
{
    return AAligner == Muscle ? QStringLiteral("Missing configuration file needed for MUSCLE: ")
                              : QStringLiteral("Missing configuration file needed for Clustal: ");
}

namespace {

// Which clustering builds MUSCLE's guide trees with the current choices:
// the defaults here differ from those of MUSCLE run on its own.
QString MuscleClusteringNote(const TAppOptionsModel &AModel)
{
    // The settings are looked up by their literal names, so renaming either one in the option
    // files makes the note disappear without an error.
    const TAnalysisSetting *first =
        AModel.FindSetting(QStringLiteral("Cluster Method (Iterations 1,2)"));
    const TAnalysisSetting *other =
        AModel.FindSetting(QStringLiteral("Cluster Method (Other Iterations)"));
    if (!first || !other)
        return {};
    return QStringLiteral("Guide trees are clustered by %1 in iterations 1 and 2 and by %2 in the "
                          "other iterations "
                          "(MUSCLE run on its own uses UPGMB).")
        .arg(first->GetDisplayValue(), other->GetDisplayValue());
}

} // namespace

void TApplinkOptionsManager::Setup(TAligner AAligner)
{
    // The window is reused between aligners, so Clustal needs an empty function here to remove a
    // note function set for MUSCLE.
    FOptions->NoteText = AAligner == Muscle ? MuscleClusteringNote
                                            : std::function<QString(const TAppOptionsModel &)>();
    QString def, saved;
    if (OptionFileNames(AAligner, DataType, def, saved)) {
        DefaultFile = GetPrivateFile(def, true);
        SavedFile = GetPrivateFile(saved, false);
    }
    if (!QFileInfo::exists(DefaultFile))
        throw EVexaError(MissingMessage(AAligner) + DefaultFile);
    FOptions->LoadSettingsFromJson(QFileInfo::exists(SavedFile) ? SavedFile : DefaultFile,
                                   DataType);
    // Accepted values go on after the load, because loading replaces the settings. They are
    // matched by name, and a name absent from the loaded file is skipped. The grid is refilled
    // because the changes were made directly on the model.
    const auto accepted = FAccepted.find({int(AAligner), int(DataType)});
    if (accepted != FAccepted.end()) {
        for (const auto &[name, value] : accepted->second)
            if (TAnalysisSetting *setting = FOptions->Model.FindSetting(name))
                setting->SetValueFromString(value);
        FOptions->RefreshGrid();
    }
    FOptions->setWindowTitle(AAligner == Muscle ? QStringLiteral("MUSCLE Options")
                                                : QStringLiteral("ClustalW Options"));
    FOptions->AutoSizeWindow();
    // Set again on each Setup so that a reset loads the defaults of the aligner now displayed.
    FOptions->ResetCallback = [this, AAligner](TSnTokenCode AType) {
        RestoreDefaults(AAligner, AType);
    };
}

int TApplinkOptionsManager::Show(TAligner AAligner)
{
    Setup(AAligner);
    int result = 0;
    // Restore Defaults also closes the window, after its callback has reloaded the model, so the
    // window is shown again with the defaults until another result comes back.
    do
        result = ShowModal(*FOptions);
    while (result == TAppOptions::ResultRestoreDefaults);
    if (result == TAppOptions::ResultOk) {
        // Only OK replaces the remembered values. Cancelling after Restore Defaults therefore
        // leaves the earlier accepted values in force for the next showing.
        auto &accepted = FAccepted[{int(AAligner), int(DataType)}];
        accepted.clear();
        for (const auto &setting : FOptions->Model.Settings)
            accepted.emplace_back(setting->GetName(), setting->GetValueString());
    }
    return result;
}

// Reads the default file even when a saved twin exists, and leaves FAccepted untouched.
void TApplinkOptionsManager::RestoreDefaults(TAligner AAligner, TSnTokenCode AType)
{
    QString def, saved;
    if (OptionFileNames(AAligner, AType, def, saved))
        DefaultFile = GetPrivateFile(def, true);
    if (!QFileInfo::exists(DefaultFile))
        throw EVexaError(MissingMessage(AAligner) + DefaultFile);
    FOptions->LoadSettingsFromJson(DefaultFile, AType);
    FOptions->AutoSizeWindow();
}

bool TApplinkOptionsManager::GetMuscleSettings(QStringList &ASettings, TSnTokenCode AType)
{
    try {
        DataType = AType;
        // Setup throws when the default file is missing; the handler below turns that into a
        // message and a false result.
        if (Show(Muscle) != TAppOptions::ResultOk)
            return false;
        FOptions->GetCommandLineSettings(ASettings);
        return true;
    } catch (const EVexaError &e) {
        MessageSink().ShowError(QStringLiteral("Oh no! An error has occurred: ") + e.message(), 0);
        return false;
    }
}

void TApplinkOptionsManager::OptionLines(TAligner AAligner, QStringList &ALines) const
{
    // The pack tells the model which analysis the lines describe: an alignment by the given
    // aligner.
    TProcessPack pack;
    pack.AddProcessType(ppAlign);
    pack.AddProcessType(AAligner == Muscle ? ppMuscle : ppClustalW);
    FOptions->GetOptionLines(ALines, pack);
}

void TApplinkOptionsManager::Save(TAligner AAligner, TSnTokenCode AType)
{
    DataType = AType;
    if (Show(AAligner) != TAppOptions::ResultOk)
        return;
    QStringList lines;
    OptionLines(AAligner, lines);
    const QString proposed =
        (AAligner == Muscle ? QStringLiteral("muscle_align_") : QStringLiteral("clustal_align_")) +
        TokenCodeToKeyword(AType) + QStringLiteral(".vao");
    const QString file = ChooseSaveFile(proposed);
    if (file.isEmpty())
        return;
    // The process's current folder is left alone: other windows resolve
    // relative names against it.
    const QString target = AnalysisOptionsFileName(file);
    // The question is about the file written, which may differ from the name typed.
    if (QFileInfo::exists(target) && !ConfirmOverwrite(target))
        return;
    // Errors are not caught in this method, unlike in GetMuscleSettings, so callers must handle
    // them.
    SaveAnalysisOptionsFile(target, lines);
}
