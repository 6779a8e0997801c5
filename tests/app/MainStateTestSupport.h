/*
 * Lets TVexaMainState run in a test without a window, by giving it scripted ports and a settings
 * file. The state calls the ports; they log what was shown, asked or opened and take their answers
 * from fields and queues that the test fills beforehand. Data files take the real path through the
 * global OpenDataFile, which finds the state again through the data-open hooks, while the other
 * windows are only logged. The hooks and program flags are shared by the whole process, so the
 * fixture sets them before a test and puts them back after it.
 */
#pragma once

#include "QtPrinters.h"

// A headless stand-in for the main window around TVexaMainState: it records
// what the state shows and asks, answers as the test scripts, and opens data
// through the real opener.
#include "app/VexaMainState.h"
#include "datafiles/ActiveDataSets.h"
#include "datafiles/OpenDataFile.h"
#include "foundation/ErrorMessages.h"
#include "foundation/PrivateFolder.h"
#include "foundation/ProgramFlags.h"
#include "foundation/YesNoSettings.h"

#include "../foundation/ScopedConfigFolder.h"
#include "RecordingMessageSink.h"

#include <deque>
#include <gtest/gtest.h>
#include <ostream>

class TRecordingPorts : public IMainWindowPorts
{
public:
    QStringList Messages;
    QStringList Questions;
    QStringList Opened; // "data <file>" or "<window> <file>"
    QStringList Recent;
    std::deque<bool> YesNoAnswers;            // default No
    std::deque<TQuestionAnswer> CheckAnswers; // default Cancel
    // Answer to the align-or-analyze question: true stands for align, and the default takes the
    // analyze side.
    bool AlignAnswer = false;
    bool ProtoOk = true;
    int ProtoIndex = 0;

    RecordingMessageSink Sink; // what the opener itself shows

    void ShowMessage(const QString &M) override { Messages << M; }
    // Whether the running tasks were held when each Yes/No question was asked.
    QList<bool> PausedWhenAsked;
    // The question and the pause state are logged before the answer is looked up, so Questions
    // grows even when the queue is empty. Answers are used up front to back, one for each
    // question.
    bool AskYesNo(const QString &M) override
    {
        Questions << M;
        PausedWhenAsked << TasksPaused;
        if (YesNoAnswers.empty())
            return false;
        const bool answer = YesNoAnswers.front();
        YesNoAnswers.pop_front();
        return answer;
    }
    // With no scripted answer this cancels and leaves AChecked as the caller set it. Only a
    // scripted answer copies CheckBoxTicked into it.
    TQuestionAnswer AskWithCheckBox(const QString &M, const QString &ACaption,
                                    const QString &ACheckCaption, bool &AChecked, bool) override
    {
        Questions << M;
        Captions << ACaption + QLatin1String(" | ") + ACheckCaption;
        if (CheckAnswers.empty())
            return TQuestionAnswer::Cancel;
        const TQuestionAnswer answer = CheckAnswers.front();
        CheckAnswers.pop_front();
        AChecked = CheckBoxTicked;
        return answer;
    }
    bool CheckBoxTicked = false;
    QStringList Captions; // "<title> | <check box text>" of each question with a check box
    std::deque<TQuestionAnswer> CancelAnswers; // default Cancel
    TQuestionAnswer AskYesNoCancel(const QString &M) override
    {
        Questions << M;
        if (CancelAnswers.empty())
            return TQuestionAnswer::Cancel;
        const TQuestionAnswer answer = CancelAnswers.front();
        CancelAnswers.pop_front();
        return answer;
    }
    QString DialogFile; // what the open dialog answers
    QString DialogStart;
    // Logs the proposed extension, folder and name as one text joined by bars. DialogStart keeps
    // only the latest request, so check it before the next prompt.
    QString PromptForDataFileName(const QString &AExt, const QString &AFolder,
                                  const QString &AName) override
    {
        DialogStart = AExt + '|' + AFolder + '|' + AName;
        return DialogFile;
    }
    int SaveAsCalls = 0;
    TSessionSaveResult SaveAsResult = TSessionSaveResult::Saved;
    TSessionSaveResult SaveDataSessionAs() override
    {
        ++SaveAsCalls;
        return SaveAsResult;
    }
    // Quitting: the running tasks, whether the other windows close, and what was done.
    int RunningTasks = 0;
    bool OtherWindowsClose = true;
    QStringList QuitSteps;
    int RunningTaskCount() override { return RunningTasks; }
    bool CloseOtherWindows() override
    {
        QuitSteps << QStringLiteral("close windows");
        return OtherWindowsClose;
    }
    // Clears the count as well, so a RunningTaskCount call after the stop reports 0. QuitSteps
    // keeps the order of stopping tasks and closing windows.
    void StopRunningTasks() override
    {
        QuitSteps << QStringLiteral("stop tasks");
        RunningTasks = 0;
    }
    bool TasksPaused = false;
    void PauseRunningTasks(bool APaused) override { TasksPaused = APaused; }
    bool AskAlignOrAnalyze(const QString &Q) override
    {
        Questions << Q;
        return AlignAnswer;
    }
    // AIndex is written even when ProtoOk is false, so a caller that reads the index after a
    // refusal would get ProtoIndex.
    bool ChooseProtoDataType(int &AIndex) override
    {
        Questions << QStringLiteral("data type");
        AIndex = ProtoIndex;
        return ProtoOk;
    }
    bool OpenDataFile(const QString &F, bool ACreateExplorers) override
    {
        Opened << QStringLiteral("data ") + QFileInfo(F).fileName();
        try {
            // The leading :: picks the global opener; without it the call would find this method
            // again and recurse without end. An EVexaError becomes a message and a false result,
            // and other exceptions pass through to the test.
            return ::OpenDataFile(F, ACreateExplorers);
        } catch (const EVexaError &e) {
            Messages << e.message();
        }
        return false;
    }
    bool OpenAlignmentFile(const QString &F) override { return Record("alignment", F); }
    bool OpenTreeFileInExplorer(const QString &F) override { return Record("tree", F); }
    bool OpenNewickTreeFile(const QString &F) override { return Record("newick", F); }
    bool OpenFileInTextEditor(const QString &F) override { return Record("text", F); }
    bool OpenTraceFile(const QString &F) override { return Record("trace", F); }
    void AddToRecentlyUsedFiles(const QString &F) override { Recent << QFileInfo(F).fileName(); }
    QString TemplateFile(const QString &AName) override { return GetPrivateFile(AName, true); }
    bool WindowsAvailable = false; // the windows of later parts

private:
    // Logs the window and the bare file name without its folder, such as "tree a.nwk". The result
    // is WindowsAvailable, so by default each of these windows reports that it did not open the
    // file.
    bool Record(const char *AWindow, const QString &F)
    {
        Opened << QLatin1String(AWindow) + QLatin1Char(' ') + QFileInfo(F).fileName();
        return WindowsAvailable;
    }
};

// A main-window state with its own private folder and settings file; the
// state is registered with the opener like the window's.
class MainStateFixture : public ::testing::Test
{
protected:
    // The flags are globals that an earlier test may have changed, so they are cleared before the
    // state is built. The settings are loaded before that too, and the hooks come last because
    // they need the finished state.
    void SetUp() override
    {
        IsPrototyper = false;
        IsDeveloper = false;
        IsSessionTest = false;
        SettingsFile = GetPrivateFile(QStringLiteral("Private\\Ini\\Settings.ini"), true);
        LoadYesNoSettings(SettingsFile);
        State = std::make_unique<TVexaMainState>(Ports);
        TDataOpenHooks hooks;
        hooks.MainWindow = State.get();
        Previous = SetDataOpenHooks(hooks);
    }
    // Data is freed while the hooks still point to this state. The old hooks then go back before
    // the state is destroyed, so the opener is not left with a dangling pointer.
    void TearDown() override
    {
        State->FreeActiveData();
        SetDataOpenHooks(Previous);
        State.reset();
        IsPrototyper = false;
        IsDeveloper = false;
    }
    static QString Fixture(const QString &ARelative)
    {
        return QStringLiteral(VEXA_TEST_DATA_DIR "/") + ARelative;
    }
    // A failed ASSERT leaves only this helper, not the calling test, which runs on without data.
    void OpenNexus()
    {
        State->OpenFileByExtension(Fixture("nexus/ape_dna_sequential.nex"), ".nex", 2);
        ASSERT_TRUE(State->HasActiveData()) << Ports.Messages.join('\n').toStdString();
    }

    // Declared first and so destroyed last, after the ports and the state that work with files in
    // it.
    ScopedConfigFolder Config;
    QString SettingsFile;
    TRecordingPorts Ports;
    std::unique_ptr<TVexaMainState> State;
    TDataOpenHooks Previous;
};
