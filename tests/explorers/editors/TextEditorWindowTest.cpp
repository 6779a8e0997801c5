/*
 * Exercises the text editor window: opening strings and files, saving, closing, going to a line
 * and the sequence tools. The window is shared by the whole process and reached through
 * TextEditorWindow, so the fixture removes it after each test. Save dialogs and questions are
 * answered from lists filled in advance, and the messages shown are recorded. Some tests go
 * through the data-open hooks, as the data openers do, and these clear the registered editor at
 * their end.
 */
#include "datafiles/DataFileReading.h"
#include "datafiles/DataOpenHooks.h"
#include "explorers/editors/ui/EditorForm.h"
#include "explorers/editors/ui/InnerForm.h"

#include "../../common/RecordingMessageSink.h"
#include "../../common/TestFiles.h"
#include "EditorTestSupport.h"

#include <QAction>
#include <QDialog>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Holds the scripted replies and a temporary folder, and puts back the process-wide state that a
// test changes: the save dialog and the editor window.
struct TEditorFixture : ::testing::Test
{
    RecordingMessageSink Sink;
    TScriptedAnswers Answers;
    QTemporaryDir Dir;
    // Paths the replaced save dialog returns, taken from the front. When the list is empty the
    // dialog returns an empty string, which counts as cancelling.
    QStringList SaveAnswers;
    TSaveFileDialog PreviousDialog;

    void SetUp() override
    {
        // SetSaveFileDialog hands back the function it replaces, which is kept for TearDown. The
        // new one captures this fixture and so must not stay installed after it.
        PreviousDialog = SetSaveFileDialog([this](QWidget *, const QString &, const QString &) {
            return SaveAnswers.isEmpty() ? QString() : SaveAnswers.takeFirst();
        });
    }
    void TearDown() override
    {
        if (TEditorForm *editor = TextEditorWindow()) {
            // Modified pages would make close() ask questions nobody answers, so the marks are
            // cleared first.
            for (int i = 0; i < editor->PageCount(); ++i)
                editor->PageForm(i)->SetModified(false);
            editor->close();
            // Deleted at once, so the next test starts without a window. A test that has already
            // closed and destroyed it gets null above and skips all this.
            delete editor;
        }
        SetSaveFileDialog(PreviousDialog);
    }
    QString Path(const char *AName) const { return Dir.filePath(QLatin1String(AName)); }
    QString TabText(TEditorForm *AEditor) const
    {
        return AEditor->PageControl()->tabText(AEditor->PageControl()->currentIndex());
    }
};

} // namespace

TEST_F(TEditorFixture, StringsOpenInAModifiedPageWithoutAFile)
{
    TEditorForm *editor = OpenStringsInTextEditor({QStringLiteral("one"), QStringLiteral("two")},
                                                  QStringLiteral("*Results"), false);
    ASSERT_EQ(editor->PageCount(), 1);
    TInnerForm *page = editor->ActivePageForm();
    // The leading "*" of the given title is dropped, both on the tab and in the page's Title.
    EXPECT_EQ(TabText(editor), QStringLiteral("Results"));
    EXPECT_EQ(page->Title, QStringLiteral("Results"));
    EXPECT_TRUE(page->FileName.isEmpty());
    // Text that exists in no file counts as modified from the start, so Save is enabled and
    // closing would ask.
    EXPECT_TRUE(page->IsModified());
    EXPECT_EQ(page->Lines(), (QStringList{QStringLiteral("one"), QStringLiteral("two")}));
    EXPECT_TRUE(editor->Action(QStringLiteral("SaveAction"))->isEnabled());
    // A second call reuses the window.
    EXPECT_EQ(OpenStringsInTextEditor({}, QStringLiteral("Codon Usage"), false), editor);
    EXPECT_EQ(editor->PageCount(), 2);
    EXPECT_EQ(TabText(editor), QStringLiteral("Codon Usage"));
    // A minimized window comes back for the next text, so the user sees it arrive.
    editor->showMinimized();
    ASSERT_TRUE(editor->isMinimized());
    OpenStringsInTextEditor({QStringLiteral("three")}, QStringLiteral("Export Table"), false);
    EXPECT_FALSE(editor->isMinimized());
    EXPECT_TRUE(editor->isVisible());
}

TEST_F(TEditorFixture, FilesOpenAtTheirLineClampedToTheText)
{
    QByteArray text;
    for (int i = 1; i <= 10; ++i)
        text += "line " + QByteArray::number(i) + "\n";
    WriteFileBytes(Path("ten.txt"), text);
    struct Case
    {
        int line, column, caretLine, caretColumn;
    };
    for (const Case &c :
         {Case{25, 0, 9, 0}, Case{-3, 0, 0, 0}, Case{4, 3, 4, 2}, Case{0, 1, 0, 0}}) {
        TEditorForm *editor = OpenFileInTextEditor(Path("ten.txt"), c.line, c.column);
        TInnerForm *page = editor->ActivePageForm();
        // Starting from -1 makes a call that sets nothing fail the comparison.
        int line = -1, column = -1;
        page->SynMemo1->getCursorPosition(&line, &column);
        EXPECT_EQ(line, c.caretLine) << c.line;
        EXPECT_EQ(column, c.caretColumn) << c.column;
        EXPECT_FALSE(page->IsModified());
        EXPECT_EQ(page->FileName, Path("ten.txt"));
        EXPECT_EQ(TabText(editor), QStringLiteral("ten.txt"));
    }
    // A blank or missing name only shows the window.
    TEditorForm *editor = TextEditorWindow();
    const int pages = editor->PageCount();
    OpenFileInTextEditor(QStringLiteral("  "));
    OpenFileInTextEditor(Path("missing.txt"));
    EXPECT_EQ(editor->PageCount(), pages);
    EXPECT_TRUE(Sink.shown.isEmpty());
}

TEST_F(TEditorFixture, TheDataOpenersShowAFaultyFileThroughTheRegisteredEditor)
{
    // Registers the editor in the process-wide hooks, through which ShowFileInTextEditor and
    // ShowStringsInTextEditor reach it.
    InstallTextEditor();
    WriteFileBytes(Path("bad.nex"), "#NEXUS\nbegin data;\n  dimensions ntax=2\nend;\n");
    ShowFileInTextEditor(Path("bad.nex"), 2, 0);
    TEditorForm *editor = TextEditorWindow();
    ASSERT_NE(editor, nullptr);
    int line = -1, column = -1;
    editor->ActivePageForm()->SynMemo1->getCursorPosition(&line, &column);
    EXPECT_EQ(line, 2);
    ShowStringsInTextEditor({QStringLiteral("x")}, QStringLiteral("Distance Data"));
    EXPECT_EQ(TabText(editor), QStringLiteral("Distance Data"));
    // The hooks outlive the test, so the editor is taken out again. Copying them, changing one
    // field and storing the copy leaves the others as they were.
    TDataOpenHooks hooks = DataOpenHooks();
    hooks.TextEditor = nullptr;
    SetDataOpenHooks(hooks);
}

// A text handed over to be saved asks for its file at once, with its title
// as the name; cancelling keeps the page as it was.
TEST_F(TEditorFixture, AnOpenedTextToBeSavedAsksForItsFileAtOnce)
{
    InstallTextEditor();
    ITextEditorWindow *hook = DataOpenHooks().TextEditor;
    ASSERT_NE(hook, nullptr);
    QStringList proposed;
    // Replaces the fixture's dialog to record the proposed names as well. The returned function is
    // ignored on purpose of order: PreviousDialog must go on holding the one from before SetUp.
    SetSaveFileDialog([&](QWidget *, const QString &AProposed, const QString &) {
        proposed << AProposed;
        return SaveAnswers.isEmpty() ? QString() : SaveAnswers.takeFirst();
    });
    const QStringList tree{QStringLiteral("((a:1,b:2):1,c:3);")};
    hook->OpenStringsInTextEditor(tree, QStringLiteral("Newick Export.nwk"));
    // SaveAnswers is still empty, so the dialog returns an empty string and nothing is written.
    hook->SaveOpenedPage(); // cancelled
    TEditorForm *editor = TextEditorWindow();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->ActivePageForm()->Lines(), tree);
    EXPECT_TRUE(editor->ActivePageForm()->FileName.isEmpty());
    SaveAnswers << Path("mine.nwk");
    hook->SaveOpenedPage();
    // Two entries, one for the cancelled call and one for the successful one: cancelling does not
    // change the name proposed next time.
    EXPECT_EQ(proposed, QStringList(2, QStringLiteral("Newick Export.nwk")));
    EXPECT_EQ(ReadFileBytes(Path("mine.nwk")).trimmed(), tree[0].toUtf8());
    EXPECT_EQ(editor->ActivePageForm()->FileName, Path("mine.nwk"));
    TDataOpenHooks hooks = DataOpenHooks();
    hooks.TextEditor = nullptr;
    SetDataOpenHooks(hooks);
}

TEST_F(TEditorFixture, AFileThatIsNotTextIsRefusedAndNeverSavedOver)
{
    // The length is spelled out because the bytes contain zeros: 8 for the signature, 4 for the
    // length field and 4 for "IHDR" make 16.
    const QByteArray binary("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
    WriteFileBytes(Path("picture.png"), binary);
    TEditorForm *editor = OpenFileInTextEditor(Path("picture.png"));
    ASSERT_EQ(Sink.shown.size(), 1);
    EXPECT_TRUE(Sink.shown[0].startsWith(
        QStringLiteral("There was a problem opening the text file.\n\nDetails: ")));
    EXPECT_TRUE(Sink.shown[0].contains(QStringLiteral("is not a text file")));
    TInnerForm *page = editor->ActivePageForm();
    EXPECT_TRUE(page->Text().isEmpty());
    // The tab carries the file's name but FileName stays empty. That is what keeps a later Save
    // from going straight to the picture.
    EXPECT_TRUE(page->FileName.isEmpty());
    EXPECT_EQ(TabText(editor), QStringLiteral("picture.png"));
    // Typing and saving asks for a name instead of writing over the picture.
    page->SynMemo1->insert(QStringLiteral("typed"));
    // With no path in SaveAnswers the save dialog is cancelled, so the typed text goes nowhere and
    // the page keeps it.
    editor->Action(QStringLiteral("SaveAction"))->trigger();
    EXPECT_EQ(ReadFileBytes(Path("picture.png")), binary);
}

TEST_F(TEditorFixture, SavingToAnUnwritablePlaceKeepsTheTextAndTheOldFile)
{
    WriteFileBytes(Path("keep.txt"), "old text\n");
    TEditorForm *editor =
        OpenStringsInTextEditor({QStringLiteral("new text")}, QStringLiteral("Results"), false);
    // The folders in this path do not exist, so the file cannot be created and the save fails.
    SaveAnswers << Dir.filePath(QStringLiteral("no/such/folder/out.txt"));
    editor->Action(QStringLiteral("SaveAction"))->trigger();
    ASSERT_EQ(Sink.shown.size(), 1);
    EXPECT_TRUE(Sink.shown[0].startsWith(
        QStringLiteral("There was a problem saving the text file.  We suggest that you "
                       "try saving to a different location, using Save As.")));
    TInnerForm *page = editor->ActivePageForm();
    EXPECT_TRUE(page->IsModified());
    EXPECT_TRUE(page->FileName.isEmpty());

    // Save As over an existing file: No chooses again, Yes overwrites.
    Answers.Answers = {TQuestionAnswer::No, TQuestionAnswer::Yes};
    // Two paths for two rounds: the No to the first question brings the dialog up again, and the
    // second path is then confirmed with Yes.
    SaveAnswers << Path("keep.txt") << Path("keep.txt");
    editor->Action(QStringLiteral("SaveAsAction"))->trigger();
    EXPECT_EQ(
        Answers.Asked,
        QStringList(2, QStringLiteral("That file exists. Shall we overwrite it?\n\nkeep.txt")));
    // Compared without trimming: the single line is written with no line end after it.
    EXPECT_EQ(ReadFileBytes(Path("keep.txt")), QByteArray("new text"));
    EXPECT_EQ(page->FileName, Path("keep.txt"));
    EXPECT_FALSE(page->IsModified());
    EXPECT_EQ(TabText(editor), QStringLiteral("keep.txt"));
}

TEST_F(TEditorFixture, ClosingPagesAndTheWindowAsksForModifiedTexts)
{
    TEditorForm *editor = ShowTextEditor(true);
    ASSERT_EQ(editor->PageCount(), 1);
    // Cancel keeps the page, No drops it.
    Answers.Answers = {TQuestionAnswer::Cancel, TQuestionAnswer::No};
    // The new page has no text, yet closing it asks, since a page without a file counts as
    // modified.
    editor->Action(QStringLiteral("CloseFileAction"))->trigger();
    EXPECT_EQ(editor->PageCount(), 1);
    editor->Action(QStringLiteral("CloseFileAction"))->trigger();
    EXPECT_EQ(editor->PageCount(), 0);
    EXPECT_EQ(Answers.Asked, (QStringList{QStringLiteral("Save changes to 'Untitled'?"),
                                          QStringLiteral("Save changes to 'Untitled'?")}));
    // Without a page there is nothing to save, but a new one can still be made.
    EXPECT_FALSE(editor->Action(QStringLiteral("SaveAsAction"))->isEnabled());
    EXPECT_TRUE(editor->Action(QStringLiteral("NewAction"))->isEnabled());

    // Two modified pages: Abort (No) on the window question keeps everything.
    editor->AddPage();
    editor->AddPage();
    Answers.Asked.clear();
    Answers.Answers = {TQuestionAnswer::No};
    // The question about the whole window comes before those about single pages. Refused there,
    // close() returns false and no page is asked about, hence one question in all.
    EXPECT_FALSE(editor->close());
    EXPECT_EQ(editor->PageCount(), 2);
    EXPECT_EQ(TextEditorWindow(), editor);
    EXPECT_EQ(Answers.Asked.size(), 1);
    // Yes on the window question, then Yes saving the last page, then No.
    SaveAnswers << Path("second.txt");
    // In order: close the window, save the last page, drop the other one. Just one page is saved,
    // so one path in SaveAnswers is enough.
    Answers.Answers = {TQuestionAnswer::Yes, TQuestionAnswer::Yes, TQuestionAnswer::No};
    EXPECT_TRUE(editor->close());
    EXPECT_TRUE(QFileInfo::exists(Path("second.txt")));
    // The closed window is destroyed by a deferred delete, which needs an event loop to run. None
    // runs here, so the event is delivered by hand before checking that the window is gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(TextEditorWindow(), nullptr);
}

TEST_F(TEditorFixture, GoToLineTakesNumbersAndRefusesOtherText)
{
    QStringList lines;
    for (int i = 0; i < 10; ++i)
        lines << QString::number(i);
    TEditorForm *editor = OpenStringsInTextEditor(lines, QStringLiteral("Lines"), false);
    struct Case
    {
        const char *answer;
        int caretLine;
    };
    // The user counts lines from 1, so "4" puts the caret on index 3. Blanks around the number are
    // ignored; 99 is clamped to 9, the last of ten lines, and 0 and -2 to the first.
    for (const Case &c : {Case{"4", 3}, Case{"0", 0}, Case{" 99 ", 9}, Case{"-2", 0}}) {
        // Takes the place of the input dialog; returning true means the user accepted the answer.
        editor->AskLineNumber = [&](QWidget *, QString &AAnswer) {
            AAnswer = QLatin1String(c.answer);
            return true;
        };
        editor->Action(QStringLiteral("GoToLineAction"))->trigger();
        int line = -1, column = -1;
        editor->ActivePageForm()->SynMemo1->getCursorPosition(&line, &column);
        EXPECT_EQ(line, c.caretLine) << c.answer;
    }
    editor->AskLineNumber = [](QWidget *, QString &AAnswer) {
        AAnswer = QStringLiteral("abc");
        return true;
    };
    editor->Action(QStringLiteral("GoToLineAction"))->trigger();
    EXPECT_EQ(Sink.shown, QStringList{QStringLiteral("Invalid value: abc")});
}

TEST_F(TEditorFixture, SequenceToolsReplaceTheSelection)
{
    TEditorForm *editor = OpenStringsInTextEditor(
        {QStringLiteral(">seq"), QStringLiteral("AACGu RYKM")}, QStringLiteral("s"), false);
    TSynMemo *memo = editor->ActivePageForm()->SynMemo1;
    editor->UpdateActionStates(true);
    EXPECT_FALSE(editor->Action(QStringLiteral("ReverseComplementItem"))->isEnabled());
    // Covers the whole second line, which has 10 characters with its blank. Without a selection
    // the tool stays disabled, as checked just before.
    memo->setSelection(1, 0, 1, 10);
    editor->UpdateActionStates(true);
    EXPECT_TRUE(editor->Action(QStringLiteral("ReverseComplementItem"))->isEnabled());
    // Read backwards, "AACGu RYKM" is "MKYR uGCAA", and the complement of each letter gives "KMRY
    // aCGTT". Ambiguity codes are paired too (M with K, R with Y), case is kept, and u becomes a.
    editor->Action(QStringLiteral("ReverseComplementItem"))->trigger();
    EXPECT_EQ(editor->ActivePageForm()->Lines(),
              (QStringList{QStringLiteral(">seq"), QStringLiteral("KMRY aCGTT")}));
    memo->setSelection(1, 0, 1, 10);
    // The old blank is dropped and the nine letters are regrouped by threes, each group followed
    // by a blank, which is why the line ends with one.
    editor->Action(QStringLiteral("InsertSpaces3Item"))->trigger();
    EXPECT_EQ(editor->ActivePageForm()->Lines()[1], QStringLiteral("KMR YaC GTT "));
    // One undo brings the text back.
    memo->undo();
    EXPECT_EQ(editor->ActivePageForm()->Lines()[1], QStringLiteral("KMRY aCGTT"));
}

TEST_F(TEditorFixture, TextInUtf8OrASingleByteCodePageShowsItsLetters)
{
    struct Case
    {
        const char *file;
        QByteArray bytes;
    };
    // The bytes C3 BC are the letter in UTF-8. A lone FC is not valid UTF-8 and has to be read as
    // a single-byte code page, where it is the same letter. The third file checks that CR LF
    // leaves no CR in the lines.
    for (const Case &c : {Case{"utf8.txt", QByteArray("M\xc3\xbcller\nACGT\n")},
                          Case{"latin1.txt", QByteArray("M\xfcller\nACGT\n")},
                          Case{"ascii.txt", QByteArray("Muller\r\nACGT\r\n")}}) {
        WriteFileBytes(Path(c.file), c.bytes);
        TEditorForm *editor = OpenFileInTextEditor(Path(c.file));
        const QStringList lines = editor->ActivePageForm()->Lines();
        // The final line end does not open a third, empty line.
        ASSERT_EQ(lines.size(), 2) << c.file;
        EXPECT_EQ(lines[1], QStringLiteral("ACGT"));
        EXPECT_EQ(lines[0], QString(c.bytes.startsWith("Muller") ? QStringLiteral("Muller")
                                                                 : QStringLiteral("M\u00fcller")))
            << c.file;
    }
    EXPECT_TRUE(Sink.shown.isEmpty());
}

// The tool bar's buttons say what they do when the mouse rests on them.
TEST_F(TEditorFixture, ToolBarButtonsCarryTheirHints)
{
    TEditorForm *editor =
        OpenStringsInTextEditor({QStringLiteral("one")}, QStringLiteral("t"), false);
    ASSERT_NE(editor, nullptr);
    // Actions are looked up by name, so renaming one in the editor must be matched here.
    const struct
    {
        const char *Action, *Hint;
    } hints[] = {{"OpenAction", "Open a File"},      {"SaveAction", "Save a file"},
                 {"PrintAction", "Print a file"},    {"ConvertAction", "Convert to VEXA format"},
                 {"GoToLineAction", "Go to a line"}, {"FindAgainAction", "Find again"}};
    for (const auto &h : hints)
        EXPECT_EQ(editor->Action(QLatin1String(h.Action))->toolTip(), h.Hint) << h.Action;
}

// A Newick export is saved by the rule of every save dialog: a name typed
// without a Newick extension gets one, and the question names that file. A
// page of plain text is written under the name as typed.
TEST_F(TEditorFixture, ANewickPageGetsItsExtensionAndPlainTextIsSavedAsTyped)
{
    InstallTextEditor();
    ITextEditorWindow *hook = DataOpenHooks().TextEditor;
    ASSERT_NE(hook, nullptr);
    // Exists under the completed name, not the typed one, so the overwrite question can arise just
    // if the extension is added before the check.
    WriteFileBytes(Path("n1.txt.nwk"), "old");
    Answers.Answers = {TQuestionAnswer::Yes};
    hook->OpenStringsInTextEditor({QStringLiteral("(a,b);")}, QStringLiteral("Newick Export.nwk"));
    // The extension is appended to the whole name and does not replace ".txt": n1.txt becomes
    // n1.txt.nwk.
    SaveAnswers << Path("n1.txt");
    hook->SaveOpenedPage();
    EXPECT_EQ(ReadFileBytes(Path("n1.txt.nwk")).trimmed(), QByteArray("(a,b);"));
    EXPECT_FALSE(QFileInfo::exists(Path("n1.txt")));
    ASSERT_EQ(Answers.Asked.size(), 1);
    EXPECT_TRUE(Answers.Asked[0].endsWith(QLatin1String("n1.txt.nwk")));
    hook->OpenStringsInTextEditor({QStringLiteral("plain")}, QStringLiteral("Results"));
    // The page titled "Results" is plain text, so the path is used as it stands, and no file of
    // that name exists to ask about.
    SaveAnswers << Path("n2.csv");
    hook->SaveOpenedPage();
    EXPECT_EQ(ReadFileBytes(Path("n2.csv")).trimmed(), QByteArray("plain"));
    TDataOpenHooks hooks = DataOpenHooks();
    hooks.TextEditor = nullptr;
    SetDataOpenHooks(hooks);
}
