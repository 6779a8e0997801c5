/*
 * Holds the main window's state (active data, their kind and file name, analysis or prototyper
 * mode, button images) and carries out the actions that change it. Files come from a prompt, the
 * command line, another instance, a drop or a template and reach their window through FPorts,
 * which also puts the questions to the user. SetActiveDataInfo records what was loaded and
 * FreeActiveData discards it. Paths that replace or close the user's data in analysis mode ask
 * PromptSaveDataSession, and its false means that the data stay open. Changed informs the
 * listener, if one is set.
 */
#include "app/VexaMainState.h"

#include "app/ExampleFiles.h"

#include "datafiles/ActiveDataSets.h"
#include "datamodel/InputDistData.h"
#include "datamodel/InputSeqData.h"
#include "datamodel/OtuInfo.h"
#include "foundation/CodeTables.h"
#include "foundation/ErrorMessages.h"
#include "foundation/ProgramFlags.h"
#include "foundation/YesNoSettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// Why a name that is there cannot be opened as a file; empty when nothing is there.
QString NotAFileReason(const QString &AFileName)
{
    // Meant for a name for which isFile() was false. QFileInfo follows links, so a link whose
    // target is missing counts as nothing there and gives the empty text.
    const QFileInfo info(AFileName);
    if (!info.exists())
        return QString();
    if (info.isDir())
        return QStringLiteral("it is a folder, not a file");
    return QStringLiteral("it is not a plain file but a named pipe, a device or a socket, which "
                          "VEXA does not read");
}

const QString ErrorPrefix = QStringLiteral("Oh no! An error has occurred: ");

QString NotBuiltYet(const char *AWindow, const QString &AFileName)
{
    // Both arguments go into one arg call, which fills the places in a single pass; a file name
    // that itself contains %1 or %2 is therefore left as it is.
    return QStringLiteral(
               "The %1 is not part of this version of VEXA yet, so %2 cannot be opened there.")
        .arg(QLatin1String(AWindow), QDir::toNativeSeparators(AFileName));
}

} // namespace

TVexaMainState::TVexaMainState(IMainWindowPorts &APorts) : FPorts(APorts) {}

TVexaMainState::~TVexaMainState() = default;

void TVexaMainState::Changed()
{
    if (FOnChanged)
        FOnChanged();
}

// Also makes the file's folder the current directory of the whole process, so relative paths
// resolve from there afterwards. That is skipped in prototyper mode, for an empty name and for a
// folder that does not exist.
void TVexaMainState::SetDataFileName(const QString &AName)
{
    FDataFileName = AName;
    if (!IsPrototyper && !AName.isEmpty()) {
        const QString folder = QFileInfo(AName).absolutePath();
        if (QDir(folder).exists())
            QDir::setCurrent(folder);
    }
}

QString TVexaMainState::CodeTableName()
{
    // Name and table are filled together: if either is missing, both become the standard ones, so
    // that the two keep matching.
    if (FCodeTable.isEmpty() || FCodeTableName.isEmpty()) {
        FCodeTableName = QStringLiteral("Standard");
        FCodeTable = StandardCodeTable();
    }
    return FCodeTableName;
}

QString TVexaMainState::CodeTable()
{
    CodeTableName();
    return FCodeTable;
}

bool TVexaMainState::HasSequenceData() const
{
    return D_InputSeqData != nullptr;
}

bool TVexaMainState::HasDistanceData() const
{
    return D_InputDistData != nullptr && DataType == snDistance;
}

bool TVexaMainState::IsNucleotideData() const
{
    return D_InputSeqData && D_InputSeqData->IsNuc;
}

bool TVexaMainState::IsCodingNucleotideData() const
{
    return D_InputSeqData && D_InputSeqData->IsNuc && D_InputSeqData->IsCoding;
}

bool TVexaMainState::HasProteinSequences() const
{
    return D_InputSeqData &&
           (D_InputSeqData->IsAmino || (D_InputSeqData->IsNuc && D_InputSeqData->IsCoding));
}

// The order of the tests decides the name: coding data also satisfy the nucleotide and protein
// tests, so they are tested first, and the protein test is left with amino acid data. Without data
// of a known kind the text is empty.
QString TVexaMainState::GetDataKindName() const
{
    if (HasDistanceData())
        return QStringLiteral("distances");
    if (IsCodingNucleotideData())
        return QStringLiteral("coding");
    if (IsNucleotideData())
        return QStringLiteral("nucleotide");
    if (HasProteinSequences())
        return QStringLiteral("protein");
    return QString();
}

QString TVexaMainState::GetDataFileNameOnly() const
{
    return QFileInfo(FDataFileName).completeBaseName();
}

void TVexaMainState::SetActiveDataInfo(const QString &AFileName, const QString &ATitle,
                                       const QString &ADescription, TSnTokenCode ADataType)
{
    // The data explorers are not part of the program yet, so an open data set
    // stands for its explorer here.
    if (!D_InputSeqData && !D_InputDistData)
        return;
    DataType = ADataType;
    // FLoadingTemplate is true only while SelectPrototyperDataType opens a template, so data the
    // user opens are marked as not a template.
    FTemplateData = FLoadingTemplate;
    SetDataFileName(AFileName);
    FDataTitle = ATitle;
    FDataDescription = ADescription;
    if (D_InputSeqData) {
        FExploreImage = 17;
        // The table stored with the data replaces the current one only for coding data that bring
        // one (first element not zero); otherwise the current table stays.
        if (D_InputSeqData->IsNuc && D_InputSeqData->IsCoding &&
            D_InputSeqData->CodeTable[0] != 0) {
            FCodeTableName = D_InputSeqData->CodeTableName;
            FCodeTable = D_InputSeqData->GetCodeTable();
        }
    } else {
        FExploreImage = 5;
    }
    Changed();
}

void TVexaMainState::SetActiveDataFileName(const QString &AFileName)
{
    SetDataFileName(AFileName);
    Changed();
}

bool TVexaMainState::D_InputSeqDataOpen()
{
    return D_InputSeqData != nullptr;
}

bool TVexaMainState::D_InputDistDataOpen()
{
    return D_InputDistData != nullptr;
}

void TVexaMainState::SetExplorerChangeFlags(bool ASubsetChanged, bool AViewChanged)
{
    FSubsetChanged = ASubsetChanged;
    FViewChanged = AViewChanged;
}

// Appends to AList without clearing it, so names already there stay. Without active data it
// returns before AList is tested, so a null list raises an error only when data are active.
void TVexaMainState::GetUsedTaxaNames(QStringList *AList) const
{
    if (!HasActiveData())
        return;
    if (!AList)
        throw EVexaError(QStringLiteral(
            "VEXA Has encountered an error.  Could not add Used OTU names to String List "
            "because the input stringlist was empty."));
    const TAllOtuInfo *taxa = GetCurrentAllOtuInfo();
    if (!taxa)
        return;
    for (int i = 0; i < taxa->NoOfOtus(); ++i)
        if (const TOtuInfo *otu = taxa->Otu(i); otu && otu->IsUsed && !otu->Name.isEmpty())
            AList->append(otu->Name);
}

namespace {

QString ReuseQuestion(const QString &AFileName)
{
    return QStringLiteral("Would you like to use the currently active data (") +
           QFileInfo(AFileName).fileName() + QStringLiteral(")?");
}

} // namespace

// True means an analysis can go on. In analysis mode the active data are reused, by remembered
// choice or by answer, or else they are closed and the user is asked for a file; cancelling that
// prompt leaves no data and gives false.
bool TVexaMainState::EnsureDataForAnalysis()
{
    if (IsPrototyper) {
        if (!HasActiveData())
            SelectPrototyperDataType(0);
        return true;
    }
    // The self-tests run on their own: the data they opened is the one to use.
    if (HasActiveData() && IsSessionTest)
        return true;
    if (HasActiveData()) {
        // Three cases: a remembered True reuses the data without a question, a remembered False
        // goes straight to the save prompt and the closing below, and with nothing remembered the
        // user is asked.
        bool remembered = false;
        QString value;
        GetYesNoSetting(QLatin1String(ReuseActiveDataSetting), remembered, value);
        if (remembered && value == QLatin1String("True"))
            return true;
        if (!remembered) {
            bool box = false;
            const TQuestionAnswer answer = FPorts.AskWithCheckBox(
                ReuseQuestion(FDataFileName), QStringLiteral("Use the active file?"),
                QStringLiteral("Remember to reuse currently active data."), box, false);
            // An answer other than Yes counts as a wish for other data here. The box goes into the
            // setting along with the answer, matching the remembered flag that is read above.
            if (answer == TQuestionAnswer::Yes) {
                SetYesNoSetting(QLatin1String(ReuseActiveDataSetting), box, QStringLiteral("True"));
                return true;
            }
            SetYesNoSetting(QLatin1String(ReuseActiveDataSetting), box, QStringLiteral("False"));
        }
        // Must precede FreeActiveData, which clears the change flags and the file name that saving
        // relies on.
        if (!PromptSaveDataSession())
            return false;
        FreeActiveData();
        Changed();
    }
    PromptForDataFile(QStringLiteral("vex"));
    return HasActiveData();
}

// True means the wizard may go on, not that data are open: with no active data in analysis mode it
// is true at once, and no file is asked for here. False comes from Cancel, from a save that was
// not completed, or from prototyper mode without data.
bool TVexaMainState::EnsureDataForWizard(TUnusedData AUnused)
{
    if (IsPrototyper)
        return HasActiveData();
    if (!HasActiveData())
        return true;
    bool remembered = false;
    QString value;
    GetYesNoSetting(QLatin1String(ReuseActiveDataSetting), remembered, value);
    // Stays true when a remembered False leads past the question, so the setting written at the
    // end is again a remembered one.
    bool box = true;
    if (!remembered) {
        box = false;
        const TQuestionAnswer answer = FPorts.AskWithCheckBox(
            ReuseQuestion(FDataFileName), QStringLiteral("Use the active file?"),
            QStringLiteral("Remember to reuse currently active data."), box, true);
        if (answer == TQuestionAnswer::Cancel)
            return false;
        if (answer == TQuestionAnswer::Yes) {
            SetYesNoSetting(QLatin1String(ReuseActiveDataSetting), box, QStringLiteral("True"));
            return true;
        }
    } else if (value == QLatin1String("True")) {
        return true;
    }
    if (AUnused == TUnusedData::Close) {
        if (!PromptSaveDataSession())
            return false;
        CloseData();
    }
    SetYesNoSetting(QLatin1String(ReuseActiveDataSetting), box, QStringLiteral("False"));
    return true;
}

void TVexaMainState::PromptForDataFile(const QString &ADefaultExt)
{
    QString folder;
    QString name;
    if (FLastDataFile.isEmpty()) {
        folder = TExampleFiles().ExamplesFolder();
    } else {
        folder = QFileInfo(FLastDataFile).absolutePath();
        name = QFileInfo(FLastDataFile).fileName();
    }
    const QString file = FPorts.PromptForDataFileName(ADefaultExt, folder, name);
    if (file.isEmpty())
        return;
    // Stored before the replace question, so the next prompt starts at this file even if the user
    // decides to keep the active data.
    FLastDataFile = file;
    if (PromptReplaceActiveData(file))
        OpenAsData(file);
    Changed();
}

// True lets the caller go on and discard the data, as when nothing has changed, the user said No
// to saving, or the session was saved. False means the data must stay.
bool TVexaMainState::PromptSaveDataSession()
{
    if (!DataSubsetChanged() && !DataViewChanged())
        return true;
    // A session that was asked for but not written (its dialog cancelled,
    // the write failed) keeps the data open, as Cancel does.
    if (QFileInfo(FDataFileName).suffix().compare(QLatin1String("vdsx"), Qt::CaseInsensitive) ==
        0) {
        if (FPorts.AskYesNo(QStringLiteral(
                "Would you like to save your changes back to the open VDSX session file?")))
            return SaveDataSession(false);
        return true;
    }
    const QString text =
        (DataSubsetChanged()
             ? QStringLiteral(
                   "Your data subset selection can be preserved by creating a session file. ")
             : QStringLiteral("You can preserve your data view by creating a session file.")) +
        QStringLiteral("\n\rWould you like to create one?");
    const TQuestionAnswer answer = FPorts.AskYesNoCancel(text);
    if (answer == TQuestionAnswer::Cancel)
        return false;
    if (answer == TQuestionAnswer::Yes)
        return SaveDataSession(true);
    return true;
}

bool TVexaMainState::SaveDataSession(bool AAskForName)
{
    bool saved = false;
    try {
        if (AAskForName) {
            const TSessionSaveResult result = FPorts.SaveDataSessionAs();
            // Having nothing to save is no obstacle to closing, so this returns true; the change
            // flags are left as they are.
            if (result == TSessionSaveResult::NoExplorer) {
                FPorts.ShowMessage(QLatin1String(NoDataToSaveMessage));
                return true;
            }
            saved = result == TSessionSaveResult::Saved;
        } else if (D_InputSeqData) {
            saved = D_InputSeqData->SaveSession(FDataFileName, FDataTitle, FDataDescription);
        } else if (D_InputDistData) {
            D_InputDistData->SaveSession(FDataFileName, FDataTitle, FDataDescription);
            saved = true;
        } else {
            FPorts.ShowMessage(QLatin1String(NoDataToSaveMessage));
            return true;
        }
    } catch (const EVexaError &e) {
        // saved stays false after an error, so callers keep the data open and the change flags
        // stay set.
        FPorts.ShowMessage(ErrorPrefix + e.message());
    }
    // The session holds the changes now; only later ones are offered again.
    if (saved)
        SetExplorerChangeFlags(false, false);
    return saved;
}

QString TVexaMainState::AnotherFileQuestion(const QString &ANewFile) const
{
    QString question =
        QStringLiteral(
            "A file is already activated for analysis. Would you like to use another?\n\n"
            "Active data: ") +
        QDir::toNativeSeparators(FDataFileName);
    if (!ANewFile.isEmpty())
        question += QStringLiteral("\nFile to open: ") + QDir::toNativeSeparators(ANewFile);
    return question;
}

void TVexaMainState::PromptCloseActiveData()
{
    if (IsPrototyper) {
        CloseData();
        return;
    }
    if (HasActiveData() && FPorts.AskYesNo(AnotherFileQuestion(QString())))
        CloseDataActionExecute();
}

// Only asks and perhaps saves; it closes nothing itself, so the old data are still there when it
// returns. Without user data, for example with a template, it is true at once.
bool TVexaMainState::PromptReplaceActiveData(const QString &ANewFile)
{
    if (!HasUserData())
        return true;
    if (!FPorts.AskYesNo(AnotherFileQuestion(ANewFile)))
        return false;
    return PromptSaveDataSession();
}

void TVexaMainState::CloseDataActionExecute()
{
    if (!HasActiveData())
        return;
    if (!IsPrototyper && !PromptSaveDataSession())
        return;
    CloseData();
}

void TVexaMainState::CloseData()
{
    FreeActiveData();
    Changed();
}

// Discards the active data and what was recorded about them without a question, so saving must
// have been settled before. It does not call Changed, which is left to the caller, and it keeps
// the current code table.
void TVexaMainState::FreeActiveData()
{
    FDataTitle.clear();
    FDataDescription.clear();
    FTemplateData = false;
    // The changes were those of this data; the next data starts untouched.
    SetExplorerChangeFlags(false, false);
    // DataType is tested as well as IsDataOpen because the prototyper's tree kind sets a type
    // without opening a file; it must return to snNoToken too.
    if (DataType != snNoToken || IsDataOpen()) {
        DataType = snNoToken;
        CloseActiveData();
        FDataFileName.clear();
        FExploreImage = -1;
    }
}

void TVexaMainState::Opened(bool AOpened, const char *AWindow, const QString &AFileName)
{
    if (!AOpened)
        FPorts.ShowMessage(NotBuiltYet(AWindow, AFileName));
}

void TVexaMainState::OpenAsData(const QString &AFileName)
{
    FPorts.OpenDataFile(AFileName, !IsPrototyper);
}

void TVexaMainState::OpenFileByExtension(const QString &AFileName, const QString &AExt,
                                         int AFastaChoice)
{
    try {
        TFileRoute route = RouteForExtension(AExt, AFastaChoice);
        // The question is settled before the switch, so the AskAlignOrAnalyze case there has
        // nothing left to do.
        if (route == TFileRoute::AskAlignOrAnalyze)
            route = FPorts.AskAlignOrAnalyze(AlignOrAnalyzeQuestion(AExt))
                        ? TFileRoute::AlignmentExplorer
                        : TFileRoute::OpenAsData;
        switch (route) {
        case TFileRoute::OpenAsData:
            // A template skips both steps: it needs no consent from the user, and
            // LeavePrototyperForUserData would end the very mode the template is for.
            if (!FLoadingTemplate) {
                if (!PromptReplaceActiveData(AFileName))
                    return;
                LeavePrototyperForUserData();
            }
            OpenAsData(AFileName);
            break;
        case TFileRoute::AlignmentExplorer:
            Opened(FPorts.OpenAlignmentFile(AFileName), "alignment explorer", AFileName);
            break;
        case TFileRoute::TreeExplorer:
            Opened(FPorts.OpenTreeFileInExplorer(AFileName), "tree explorer", AFileName);
            break;
        case TFileRoute::TextEditor:
            Opened(FPorts.OpenFileInTextEditor(AFileName), "text editor", AFileName);
            break;
        case TFileRoute::TraceEditor:
            Opened(FPorts.OpenTraceFile(AFileName), "trace editor", AFileName);
            break;
        case TFileRoute::AskTextEditor:
            if (FPorts.AskYesNo(QStringLiteral("Would you like to view the file in Text editor?")))
                Opened(FPorts.OpenFileInTextEditor(AFileName), "text editor", AFileName);
            break;
        case TFileRoute::AskAlignOrAnalyze:
            break;
        }
        // Reached only if nothing was thrown, so a file that failed with an exception is not
        // listed. One whose window is not built yet still is.
        if (!IsPrototyper)
            FPorts.AddToRecentlyUsedFiles(AFileName);
    } catch (const EVexaError &e) {
        FPorts.ShowMessage(ErrorPrefix + e.message());
    } catch (const std::exception &e) {
        FPorts.ShowMessage(ErrorPrefix + QString::fromLocal8Bit(e.what()));
    }
    Changed();
}

void TVexaMainState::OpenCommandLineFile(const QString &AFileName)
{
    if (!QFileInfo(AFileName).isFile()) {
        const QString reason = NotAFileReason(AFileName);
        FPorts.ShowMessage(reason.isEmpty()
                               ? QStringLiteral("Oh no! VEXA cannot find the file to open: ") +
                                     QDir::toNativeSeparators(AFileName)
                               : QStringLiteral("Oh no! VEXA cannot open ") +
                                     QDir::toNativeSeparators(AFileName) + QStringLiteral(": ") +
                                     reason);
        return;
    }
    const TCommandLineRoute route = CommandLineRouteFor(AFileName);
    if (route == TCommandLineRoute::Ignore) {
        FPorts.ShowMessage(CommandLineIgnoredMessage(AFileName));
        return;
    }
    // A trace opens in a window of its own and leaves the active data alone.
    if (route == TCommandLineRoute::TraceEditor) {
        try {
            Opened(FPorts.OpenTraceFile(AFileName), "trace editor", AFileName);
        } catch (const EVexaError &e) {
            FPorts.ShowMessage(ErrorPrefix + e.message());
        }
        return;
    }
    // Whatever window takes the file, a template goes first, so it is never
    // reported as the active data. The user's data stays unless the file
    // replaces it, and then until the new file has been read.
    if (HasActiveData() && !HasUserData())
        CloseData();
    // Shared by the data route and by the alignment route when no alignment explorer takes the
    // file. It holds AFileName by reference and must not outlive this call.
    auto openAsData = [this, &AFileName] {
        if (!PromptReplaceActiveData(AFileName)) {
            FPorts.ShowMessage(QStringLiteral("The file ") + QDir::toNativeSeparators(AFileName) +
                               QStringLiteral(" was not opened, so the active data stays open: ") +
                               QDir::toNativeSeparators(FDataFileName));
            return;
        }
        LeavePrototyperForUserData();
        FPorts.OpenDataFile(AFileName, true);
    };
    try {
        switch (route) {
        case TCommandLineRoute::OpenAsData:
            openAsData();
            break;
        case TCommandLineRoute::AlignmentExplorer:
            // Until the alignment explorer exists, sequences open as data.
            if (!FPorts.OpenAlignmentFile(AFileName))
                openAsData();
            break;
        case TCommandLineRoute::NewickTree:
            Opened(FPorts.OpenNewickTreeFile(AFileName), "tree explorer", AFileName);
            break;
        case TCommandLineRoute::TreeExplorer:
            Opened(FPorts.OpenTreeFileInExplorer(AFileName), "tree explorer", AFileName);
            break;
        case TCommandLineRoute::Ignore:
        case TCommandLineRoute::TraceEditor:
            break;
        }
    } catch (const EVexaError &e) {
        FPorts.ShowMessage(ErrorPrefix + e.message());
    }
    Changed();
}

void TVexaMainState::HandleOtherInstance(const QStringList &AParameters)
{
    if (AParameters.isEmpty() || AParameters.first().isEmpty())
        return;
    const QString file = AParameters.first();
    // A trace or text file handed over opens in its own window, as a dropped one does.
    if (QFileInfo(file).isFile() && CommandLineRouteFor(file) == TCommandLineRoute::Ignore) {
        // A file the command line would ignore gets a second look by its extension; if that names
        // neither editor, OpenCommandLineFile reports it as ignored.
        const TFileRoute route = RouteForExtension(LowerCaseExtension(file), 1);
        if (route == TFileRoute::TextEditor) {
            Opened(FPorts.OpenFileInTextEditor(file), "text editor", file);
            return;
        }
        if (route == TFileRoute::TraceEditor) {
            Opened(FPorts.OpenTraceFile(file), "trace editor", file);
            return;
        }
    }
    OpenCommandLineFile(file);
}

void TVexaMainState::DropFiles(const QStringList &AFileNames)
{
    if (AFileNames.isEmpty())
        return;
    const QString file = AFileNames.first();
    if (!QFileInfo(file).isFile()) {
        const QString reason = NotAFileReason(file);
        FPorts.ShowMessage(
            QStringLiteral("Oh no! VEXA cannot open what was dropped, since it is not a file: ") +
            QDir::toNativeSeparators(file) +
            (reason.isEmpty() ? QString() : QStringLiteral(" (") + reason + QLatin1Char(')')));
        return;
    }
    OpenFileByExtension(file, LowerCaseExtension(file), 2);
}

int TVexaMainState::RunMode() const
{
    return IsPrototyper ? 1 : 0;
}

// The image numbers match what the two hover functions return in mode 0 when the pointer is
// outside, so both places have to change together. FActionInputs is not refreshed here; callers
// follow up with SetActionsEnabled.
void TVexaMainState::SetAnalysisModeState()
{
    IsPrototyper = false;
    FAnalyzeImage = 2;
    FPrototypeImage = 3;
    FRecentFilesVisible = true;
}

void TVexaMainState::SetPrototyperModeState()
{
    IsPrototyper = true;
    FAnalyzeImage = 0;
    FPrototypeImage = 5;
    FRecentFilesVisible = false;
}

// Does nothing in analysis mode. In prototyper mode it frees the active data without asking, so
// its callers run PromptReplaceActiveData first. The mode is set before SetActionsEnabled, which
// copies it.
void TVexaMainState::LeavePrototyperForUserData()
{
    if (!IsPrototyper)
        return;
    FreeActiveData();
    SetAnalysisModeState();
    SetActionsEnabled();
    Changed();
}

// For use after IsPrototyper was set directly: the images and the visibility of the recent files
// are brought in line with the flag, then the action inputs.
void TVexaMainState::FollowModeFlags()
{
    if (IsPrototyper)
        SetPrototyperModeState();
    else
        SetAnalysisModeState();
    SetActionsEnabled();
    Changed();
}

void TVexaMainState::SetActionsEnabled()
{
    FActionInputs.Prototyper = IsPrototyper;
    FActionInputs.Developer = IsDeveloper;
    FActionInputs.DataType = DataType;
    FActionInputs.CodingTemplate = CodingTemplate;
}

// The mode comes first because loading the template reads it: in prototyper mode SetDataFileName
// leaves the current directory alone and OpenFileByExtension does not list the file as recently
// used.
void TVexaMainState::EnterPrototyperMode()
{
    SetPrototyperModeState();
    SelectPrototyperDataType(0);
    Changed();
}

void TVexaMainState::SetRunMode(int AMode)
{
    if (RunMode() == 0 && AMode == 1 && HasActiveData()) {
        if (!FPorts.AskYesNo(QStringLiteral(
                "Switching to prototyper mode will require that the active data file be "
                "closed. Close the current active data file?")))
            return;
        CloseDataActionExecute();
        // Data still active here mean that the save was cancelled or failed; the mode then stays
        // as it was.
        if (HasActiveData())
            return;
    }
    if (AMode == 0) {
        // Only a template goes; data the user opened is what the analysis mode is for.
        if (IsPrototyper && HasActiveData() && !HasUserData())
            FreeActiveData();
        SetAnalysisModeState();
    } else {
        int index = 0;
        if (FPorts.ChooseProtoDataType(index)) {
            if (DataType == snTree)
                DataType = snNoToken;
            SetPrototyperModeState();
            SelectPrototyperDataType(index);
        } else {
            SetAnalysisModeState();
        }
    }
    SetActionsEnabled();
    Changed();
}

void TVexaMainState::AnalyzeBtnClick()
{
    // Unlike SetRunMode this does not test HasActiveData, so the tree kind, which opens no file,
    // is also reset to snNoToken.
    if (IsPrototyper && !HasUserData())
        FreeActiveData();
    SetRunMode(0);
}

// Indexes 0 to 3 are nucleotide, coding nucleotide, protein and distance, in the order of kinds in
// SelectPrototyperDataType. Index 4, the tree, has no template and gives an empty name, as does an
// index out of range.
QString PrototyperTemplateName(int AIndex)
{
    static const char *const names[] = {
        "Private\\prototyper\\nuc.vex", "Private\\prototyper\\cnuc.vex",
        "Private\\prototyper\\prot.vex", "Private\\prototyper\\dist.vex"};
    return AIndex >= 0 && AIndex < 4 ? QString::fromLatin1(names[AIndex]) : QString();
}

void TVexaMainState::SelectPrototyperDataType(int AIndex)
{
    static const TSnTokenCode kinds[] = {snNucleotide, snNucleotide, snProtein, snDistance, snTree};
    if (AIndex < 0 || AIndex > 4) {
        SetActionsEnabled();
        return;
    }
    if (AIndex < 4) {
        // Clears FLoadingTemplate when the block is left, by an exception as well. A flag left at
        // true would make later user files skip the replace question and count as templates.
        struct TLoading
        {
            bool &Flag;
            ~TLoading() { Flag = false; }
        } loading{FLoadingTemplate};
        FLoadingTemplate = true;
        try {
            const QString file = FPorts.TemplateFile(PrototyperTemplateName(AIndex));
            OpenFileByExtension(file, QStringLiteral(".vex"), 2);
        } catch (const EVexaError &e) {
            FPorts.ShowMessage(ErrorPrefix + e.message());
        }
    } else {
        FreeActiveData();
    }
    // Set after the load because loading and FreeActiveData write the same two fields; the choice
    // made here has the last word, also for the tree, where nothing is loaded.
    DataType = kinds[AIndex];
    FTemplateData = true;
    // Index 0 gives false and 1 gives true; with 2, 3 or 4 CodingTemplate keeps its value.
    if (AIndex <= 1)
        CodingTemplate = AIndex == 1;
    SetActionsEnabled();
    Changed();
}

int TVexaMainState::AnalyzeBtnHoverImage(bool AInside) const
{
    if (AInside)
        return 1;
    return RunMode() == 0 ? 2 : 0;
}

int TVexaMainState::PrototypeBtnHoverImage(bool AInside) const
{
    if (AInside)
        return 4;
    return RunMode() == 1 ? 5 : 3;
}

void TVexaMainState::ToggleDeveloper()
{
    IsDeveloper = !IsDeveloper;
    Changed();
}

QString TVexaMainState::DeveloperLabelText() const
{
    return QStringLiteral("NOTICE: This developer version is for in-house use only! Dev mode ") +
           (IsDeveloper ? QStringLiteral("ON") : QStringLiteral("OFF"));
}

QString RunningTaskCloseQuestion(int ACount)
{
    // For 3 the text begins "3 analyses are still running. Closing VEXA stops them"; for 1 it
    // begins "An analysis is still running. Closing VEXA stops it".
    const QString running = ACount > 1 ? QStringLiteral("%1 analyses are").arg(ACount)
                                       : QStringLiteral("An analysis is");
    return running + QStringLiteral(" still running. Closing VEXA stops ") +
           (ACount > 1 ? "them" : "it") + QStringLiteral(" and discards ") +
           (ACount > 1 ? "their" : "its") + QStringLiteral(" results.\n\nStop and close VEXA?");
}

bool TVexaMainState::CloseQuery()
{
    // A No or Cancel anywhere leaves the data and the windows not yet asked
    // as they were. Running tasks the user agreed to stop go first: the
    // questions that follow may take long to answer, and a run must neither
    // compute on meanwhile nor open a result that then asks to be saved.
    const int running = FPorts.RunningTaskCount();
    // The question about running tasks takes the place of the ordinary close question, so
    // ConfirmClose is asked only when nothing runs and the user has data open.
    if (running > 0) {
        // Held while the user decides, as Stop holds them: a run must not
        // finish behind the question and open a result that asks to be saved.
        FPorts.PauseRunningTasks(true);
        if (!FPorts.AskYesNo(RunningTaskCloseQuestion(running))) {
            FPorts.PauseRunningTasks(false);
            return false;
        }
        FPorts.StopRunningTasks();
    } else if (HasUserData() && !ConfirmClose()) {
        return false;
    }
    // A template is closed without a question; data the user opened is asked
    // about whichever mode the window is in.
    if (HasUserData() && !PromptSaveDataSession())
        return false;
    if (!FPorts.CloseOtherWindows())
        return false;
    // The first stop is reached only if tasks were running at the count above; this one also
    // covers tasks started since.
    FPorts.StopRunningTasks();
    // From here on nothing asks or refuses any more, so the settings are written and the data
    // freed only for a close that goes through.
    SaveYesNoSettings();
    // Read before FreeActiveData, which removes the data the answer depends on. Temporary result
    // files are deleted only if the user had data open.
    const bool hadUserData = HasUserData();
    FreeActiveData();
    if (hadUserData)
        DeleteTempResultFiles(QDir::tempPath());
    return true;
}

bool TVexaMainState::ConfirmClose()
{
    bool checked = false;
    QString value;
    const bool remembered =
        GetYesNoSetting(QLatin1String(ExitConfirmationSetting), checked, value) && checked;
    if (!remembered) {
        bool box = false;
        const TQuestionAnswer answer = FPorts.AskWithCheckBox(
            QLatin1String(CloseQuestionText), QStringLiteral("Close VEXA?"),
            QStringLiteral("Do not ask me when closing VEXA again."), box, false);
        if (answer != TQuestionAnswer::Yes) {
            SetYesNoSetting(QLatin1String(ExitConfirmationSetting), box, QStringLiteral("False"));
            return false;
        }
        SetYesNoSetting(QLatin1String(ExitConfirmationSetting), box, QStringLiteral("True"));
    } else {
        SetYesNoSetting(QLatin1String(ExitConfirmationSetting), checked, QStringLiteral("True"));
    }
    return true;
}

// Counts upwards for each extension, starting with VEXA-result0.xls, and stops at the first number
// that is missing: with 0, 1 and 3 present, 3 stays. A file that exists but cannot be removed does
// not stop the search and is left out of the returned count.
int DeleteTempResultFiles(const QString &AFolder)
{
    int deleted = 0;
    for (const char *ext : {".xls", ".xlsx"}) {
        for (int n = 0;; ++n) {
            const QString name = QDir(AFolder).filePath(
                QStringLiteral("VEXA-result%1%2").arg(n).arg(QLatin1String(ext)));
            if (!QFileInfo::exists(name))
                break;
            if (QFile::remove(name))
                ++deleted;
        }
    }
    return deleted;
}
