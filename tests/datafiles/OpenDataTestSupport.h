/*
 * Lets code that opens data files run in a test without a window on the screen. One recorder
 * stands behind six program-wide hooks, the message sink and the questions; SetUp installs it
 * there and TearDown puts the former ones back. A test opens a file, and if the opening stops at
 * the options page, it sends a list of replies through the recorder to carry on. The result is
 * then read from the global sequence data set and from the recorder's lists. Since hooks and data
 * set are global, two such tests cannot run at the same time in one process.
 */
#pragma once

// Headless stand-ins for the windows that opening data talks to: each records
// what it was asked, and the options page, the genetic-code dialog and the
// questions answer as a test scripts them.

#include "datafiles/ActiveDataSets.h"
#include "datafiles/DataFileInfo.h"
#include "datafiles/DataOpenHooks.h"
#include "datafiles/GeneticCodeChoice.h"
#include "datamodel/DataSessionFont.h"
#include "datamodel/DistDataExplorerState.h"
#include "datamodel/InputDistData.h"
#include "datamodel/InputSeqData.h"
#include "datamodel/OtuInfo.h"
#include "datamodel/SeqDataExplorerState.h"
#include "foundation/ErrorMessages.h"
#include "foundation/ProgramFlags.h"
#include "foundation/UserQuestions.h"

#include <QFile>
#include <QTemporaryDir>
#include <deque>
#include <gtest/gtest.h>
#include <memory>

class TRecordingSeqExplorer : public ISeqDataExplorer
{
public:
    // A single list keeps the order between different kinds of call, so a test can check that a
    // font came before a cell. Status bar, highlight and redraw requests leave no entry.
    QStringList Calls;
    bool IsActionChecked(TSeqExplorerAction) const override { return false; }
    void ExecuteAction(TSeqExplorerAction) override { Calls << QStringLiteral("action"); }
    void UpdateCodingDataActions() override { Calls << QStringLiteral("coding actions"); }
    void RefreshStatusBar() override {}
    void RecomputeHighlight() override {}
    void RedrawGrid() override {}
    void ApplyGridFont(const QString &AFont) override { Calls << QStringLiteral("font ") + AFont; }
    void RestoreSelectedCell(int ARow, int ACol) override
    {
        Calls << QStringLiteral("cell %1 %2").arg(ARow).arg(ACol);
    }
};

class TRecordingDistExplorer : public IDistDataExplorer
{
public:
    bool IsItemChecked(TDistExplorerItem) const override { return false; }
    void ClickItem(TDistExplorerItem) override {}
    QString GridFontDescription() const override { return Font; }
    void SetGridFont(const QString &AFont) override { Font = AFont; }
    // Empty until SetGridFont is called, then whatever was last set.
    QString Font;
};

// The windows, all in one recorder.
class TRecordingWindows : public IDataOpenMainWindow,
                          public IDataExplorerWindows,
                          public ITextEditorWindow,
                          public ITreeExplorerWindows,
                          public IInputDataOptionsPage,
                          public IGeneticCodeDialog,
                          public IMessageSink,
                          public IUserQuestions
{
public:
    // The main window.
    QStringList ActiveInfo; // "file|title|description|kind" per call
    QString ActiveFileName;
    void SetActiveDataInfo(const QString &F, const QString &T, const QString &D,
                           TSnTokenCode K) override
    {
        // An empty field still leaves its bar: file "a", title "T", no description and a kind with
        // the integer value 2 give "a|T||2".
        ActiveInfo << F + '|' + T + '|' + D + '|' + QString::number(int(K));
    }
    void SetActiveDataFileName(const QString &F) override { ActiveFileName = F; }
    QString GetActiveDataFileName() const override { return ActiveFileName; }

    // The explorers.
    QStringList ExplorerCaptions;
    int ExplorersClosed = 0;
    // The recorder owns the explorers and hands out plain pointers. Creating a second explorer of
    // the same kind destroys the first, so a pointer kept from the earlier call is then invalid.
    std::unique_ptr<TRecordingSeqExplorer> SeqExplorer;
    std::unique_ptr<TRecordingDistExplorer> DistExplorer;
    ISeqDataExplorer *CreateSeqDataExplorer(const TSeqExplorerSetup &S) override
    {
        ExplorerCaptions << S.Caption;
        SeqExplorer = std::make_unique<TRecordingSeqExplorer>();
        return SeqExplorer.get();
    }
    IDistDataExplorer *CreateDistDataExplorer(const TDistExplorerSetup &S) override
    {
        ExplorerCaptions << S.Caption;
        DistExplorer = std::make_unique<TRecordingDistExplorer>();
        return DistExplorer.get();
    }
    // Counts the request but leaves SeqExplorer and DistExplorer alive, so a test can still read
    // their records after the close.
    void CloseDataExplorers() override { ++ExplorersClosed; }
    bool ShowDataExplorer() override { return false; }
    bool ExportExplorerData() override { return false; }
    TSessionSaveResult SaveExplorerSession() override { return TSessionSaveResult::NoExplorer; }

    // The text editor: "file line column" per call.
    QStringList EditorCalls;
    void OpenFileInTextEditor(const QString &F, int L, int C) override
    {
        EditorCalls << QStringLiteral("%1 %2 %3").arg(F).arg(L).arg(C);
    }
    void OpenStringsInTextEditor(const QStringList &, const QString &T) override
    {
        // Keeps the title and drops the lines of text; an entry made here has no line and column
        // appended.
        EditorCalls << T;
    }

    QStringList TreeFiles;
    bool OpenTreeFileInExplorer(const QString &F) override
    {
        TreeFiles << F;
        return true;
    }

    // The options page keeps what it was asked; Answer replies as its OK would.
    std::shared_ptr<TDataFileInfo> PendingInfo;
    int PagesShown = 0;
    bool ShowInputDataOptions(std::shared_ptr<TDataFileInfo> AInfo) override
    {
        ++PagesShown;
        // The page does not reply during this call. The opening code gets true back while the info
        // waits here until the test calls Answer.
        PendingInfo = std::move(AInfo);
        return true;
    }
    void Answer(const QStringList &AArgs)
    {
        ASSERT_TRUE(PendingInfo);
        // Moved out before the reply, so PendingInfo is already empty if the reply shows the page
        // again, and the new info is not lost. The local pointer also keeps the object alive
        // during the call.
        std::shared_ptr<TDataFileInfo> info = std::move(PendingInfo);
        info->InputDataOptionsReply(AArgs);
    }

    // The genetic-code dialog: an empty name cancels, otherwise it is chosen.
    QString GeneticCodeAnswer = QStringLiteral("Standard");
    int GeneticCodeShown = 0;
    bool ExecuteGeneticCode(TGeneticCodeChoice &AChoice) override
    {
        ++GeneticCodeShown;
        // Leaves before AChoice is touched, so a cancelled dialog keeps the choice as it was; the
        // showing has been counted all the same.
        if (GeneticCodeAnswer.isEmpty())
            return false;
        AChoice.SetCodeTableName(GeneticCodeAnswer);
        return true;
    }

    // Boxes.
    QStringList Messages;
    // Warnings, errors and information share one list without their kind, so an empty list means
    // that no box of the three was shown.
    void ShowWarning(const QString &M, int) override { Messages << M; }
    void ShowError(const QString &M, int) override { Messages << M; }
    void ShowInformation(const QString &, const QString &M) override { Messages << M; }

    // Questions, answered from a queue (No when it is empty).
    QStringList Questions;
    std::deque<TQuestionAnswer> Answers;
    TQuestionAnswer Next()
    {
        if (Answers.empty())
            return TQuestionAnswer::No;
        // Copied before pop_front, which destroys the element. The three kinds of question share
        // this queue: with two answers queued, a third question gets No.
        const TQuestionAnswer a = Answers.front();
        Answers.pop_front();
        return a;
    }
    TQuestionAnswer AskYesNo(const QString &M) override
    {
        Questions << M;
        return Next();
    }
    TQuestionAnswer AskYesNoCancel(const QString &M) override
    {
        Questions << M;
        return Next();
    }
    // The check box variable is left as the caller set it.
    TQuestionAnswer AskWithCheckBox(const QString &M, const QString &, const QString &, bool &,
                                    bool) override
    {
        Questions << M;
        return Next();
    }
};

// Installs the recorder for one test and closes whatever the test opened.
class OpenDataTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TDataOpenHooks hooks;
        hooks.MainWindow = &W;
        hooks.Explorers = &W;
        hooks.TextEditor = &W;
        hooks.TreeExplorer = &W;
        hooks.OptionsPage = &W;
        hooks.GeneticCode = &W;
        FPreviousHooks = SetDataOpenHooks(hooks);
        FPreviousSink = SetMessageSink(&W);
        FPreviousQuestions = SetUserQuestions(&W);
        // Checked last, when the former hooks are already saved: GoogleTest runs TearDown even
        // after a fatal failure in SetUp, and it needs them.
        ASSERT_TRUE(Dir.isValid());
    }
    void TearDown() override
    {
        // Comes first, while the recorder is still installed, so that calls made by the closing
        // reach W. The hooks must then be restored before W is destroyed with the fixture, or they
        // would point to a dead object.
        CloseActiveData();
        SetDataOpenHooks(FPreviousHooks);
        SetMessageSink(FPreviousSink);
        SetUserQuestions(FPreviousQuestions);
        IsPrototyper = false;
        IsSessionTest = false;
    }

    QString WriteFile(const QString &AName, const QByteArray &ABytes)
    {
        const QString path = Dir.filePath(AName);
        QFile f(path);
        // EXPECT rather than ASSERT, because ASSERT needs a function that returns void. The file
        // is closed, and so flushed, when f goes out of scope.
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(ABytes);
        return path;
    }
    static QString DataPath(const QString &ARelative)
    {
        return QStringLiteral(VEXA_TEST_DATA_DIR "/") + ARelative;
    }

    // The taxa names and sequences of the open sequence data set.
    static QStringList OpenNames()
    {
        QStringList names;
        // With no data set open the loop does not run and the list is empty.
        for (int i = 0; D_InputSeqData && i < D_InputSeqData->NoOfTaxa; ++i)
            names << D_InputSeqData->OtuInfos->Otu(i)->Name;
        return names;
    }
    static QByteArray OpenSequence(int AIndex)
    {
        // Copies the residues by count, so no terminator is needed and the result outlives the
        // data set. Unlike OpenNames, it needs an open data set and an index below NoOfTaxa.
        return QByteArray(D_InputSeqData->OtuInfos->Otu(AIndex)->SeqData(),
                          D_InputSeqData->NoOfSites);
    }

    TRecordingWindows W;
    QTemporaryDir Dir;

private:
    TDataOpenHooks FPreviousHooks;
    IMessageSink *FPreviousSink = nullptr;
    IUserQuestions *FPreviousQuestions = nullptr;
};

// The page's answer for nucleotide data with the usual symbols.
inline QStringList NucleotideAnswer()
{
    return {"?", "-", ".", "?", "-", ".", "?", "true", "false", "true", "false", "false"};
}
// Differs from the nucleotide reply in the tenth and eleventh entries, where true and false are
// swapped. The entries carry no keys, so their positions must be kept.
inline QStringList ProteinAnswer()
{
    return {"?", "-", ".", "?", "-", ".", "?", "true", "false", "false", "true", "false"};
}
