#pragma once

#include "foundation/FileKinds.h"
#include "foundation/ProcessTypes.h"
#include "launch/run/RunMarkers.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

class TProcessPack;
class TVexaMainState;

// What an analysis action checks of the open data before it builds its request.
enum class TAnalysisDataCheck
{
    None,      // the dispatcher chooses by the open data
    Seq,       // sequence data
    SeqOrDist, // sequence data, or a distance matrix
    Nuc,       // nucleotide sequences
    Coding,    // protein-coding nucleotide sequences, offered once to shown-translated data
};

// One analysis of the main window's menus that dispatches its request at once.
struct TAnalysisActionRow
{
    const char *Name;
    bool Guard; // refused while a multithreaded calculation runs
    TAnalysisDataCheck Check;
    const char *Message; // shown when the check fails
    std::vector<TProcessType> Types;
    const char *ErrorPrefix;   // before an exception's message
    bool SkipDataStep = false; // asks nothing about the data first
};

const std::vector<TAnalysisActionRow> &MainAnalysisActionRows();
const TAnalysisActionRow *FindMainAnalysisAction(const QString &AName);

// The common prefix of an analysis action's error message.
inline constexpr const char *AnalysisErrorPrefix =
    "Oh no! An error has occurred so that the analysis could not be completed: ";
// The captions of the mutation detail window's actions, which ask for the
// gene-database variant of the ancestral analyses.
inline constexpr const char *MutationDetailAncMLCaption = "Infer Ancestral Seqs (ML)";
inline constexpr const char *MutationDetailAncMPCaption = "Infer Ancestral Seqs (MP)";
// The refusal shown while a multithreaded calculation runs.
QString MultithreadedRunGuardText();
// The refusals of the wizard-driven actions while a multithreaded
// calculation runs: the RelTime one, and the others'.
QString RelTimeRunGuardText();
QString WizardRunGuardText();
// The message of a wizard-driven action whose window is not in this version.
QString WizardNotBuiltMessage(const QString &AWindow);

// The mutation-diagnosis tool, whose windows sit above the main window's
// library: its entry window, and the amino-acid position its detail window
// shows. Without them the Diagnose Mutation action says the tool is missing.
struct TMutationDiagnosisHooks
{
    std::function<void()> ShowEntryForm;
    std::function<int()> DetailSite;
};
void SetMutationDiagnosisHooks(const TMutationDiagnosisHooks &AHooks);
const TMutationDiagnosisHooks &MutationDiagnosisHooks();

// The answer of the output-options dialog.
struct TOutputChoice
{
    TExportType Type = EXNoChoice;
    QString FileName;
    bool AllSites = true;
    bool HighlightedSites = false;
    bool UnhighlightedSites = false;
};

// What the analysis actions need of the window around them.
class IAnalysisActionPorts
{
public:
    virtual ~IAnalysisActionPorts() = default;
    // A plain message box.
    virtual void ShowMessage(const QString &AMessage) = 0;
    // An information box with an OK button.
    virtual void ShowInformation(const QString &AMessage) = 0;
    // A question with Yes and No; true for Yes.
    virtual bool AskYesNo(const QString &AMessage) = 0;
    // The amino-acid position of the mutation the mutation detail window shows.
    virtual int MutationDetailSite()
    {
        return MutationDiagnosisHooks().DetailSite ? MutationDiagnosisHooks().DetailSite() : 0;
    }
    // The output-options dialog with AFileName proposed, without its sites
    // panel when AHideSites.
    virtual TOutputChoice PromptForOutput(const QString &AFileName, bool AHideSites) = 0;
    // Whether the desktop has a program for files with extension AExtension
    // (".xlsx"), and opening a file with it.
    virtual bool HasProgramFor(const QString &AExtension) = 0;
    virtual void OpenDocument(const QString &AFileName) = 0;
    // The text editor with ALines as a new page; false without a text editor.
    virtual bool OpenStringsInTextEditor(const QStringList &ALines, const QString &ATitle) = 0;
};

// The handlers of the analysis actions: each turns the user's choice into a
// request and hands it to the dispatcher, which picks the launcher. Main
// thread only; a handler keeps nothing once it returns.
class TMainAnalysisActions
{
public:
    TMainAnalysisActions(TVexaMainState &AState, IAnalysisActionPorts &APorts);

    // Runs the handler of analysis action AName, ASenderCaption being the
    // caption of what ran it; false when AName is not one of these actions.
    bool Execute(const QString &AName, const QString &ASenderCaption);
    // The likelihood RelTime request, which no control of the main window runs.
    void LikelihoodRelTimeExecute(const QString &ASenderCaption);
    // For codon analyses of coding data shown translated: offers to choose a
    // code table and show the codons again; true when the data is coding
    // nucleotide data afterwards.
    bool PromptForCodingData();
    // Coding nucleotide sequences shown as codons (not translated).
    bool IsCodingNucleotideData() const;

    // The composition and codon-usage reports of the open sequence data:
    // asked for an output form, computed and shown or saved.
    void NucleotideCompActionExecute();
    void AminoAcidCompActionExecute();
    void CodonUsageActionExecute();

    // The actions that open a wizard in the analysis mode; most dispatch at
    // once in the prototyper mode. False when AName is not one of them.
    bool ExecuteWizardAction(const QString &AName, const QString &ASenderCaption);

private:
    struct TReport;
    // Builds the request of ATypes and hands it to the dispatcher; an error is shown after APrefix.
    void Dispatch(const std::vector<TProcessType> &ATypes, const QString &ASenderCaption,
                  const QString &APrefix, std::int32_t ATargetSite = 0);
    void RunReport(const TReport &AReport);
    void Run(const TAnalysisActionRow &ARow, const QString &ASenderCaption);
    bool CheckPasses(TAnalysisDataCheck ACheck);

    TVexaMainState &FState;
    IAnalysisActionPorts &FPorts;
};

// The run markers held in the main window's state, so that what the
// launchers set is what the window reads. Installed for as long as it lives.
class TMainWindowRunMarkers : public IRunMarkers
{
public:
    explicit TMainWindowRunMarkers(TVexaMainState &AState);
    ~TMainWindowRunMarkers() override;
    bool MultithreadedCalcIsRunning() const override;
    void SetMultithreadedCalcIsRunning(bool AValue) override;
    int NumSingleThreadedMLAnalyses() const override;
    void SetNumSingleThreadedMLAnalyses(int AValue) override;

private:
    TVexaMainState &FState;
    IRunMarkers *FPrevious;
};
