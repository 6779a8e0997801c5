/*
 * Drives the text editor's find, replace and convert commands through their menu actions. The
 * editor's ExecDialog hook is replaced by functions that fill in the dialog and return its result,
 * so nothing waits for a user; save names come from a queue and messages go to a recording sink.
 * The search tests look at the selection, the page text and the remembered search state. The
 * conversion tests look at the pages added, the messages and the sequences in the result.
 */
#include "explorers/editors/ui/EditorForm.h"
#include "explorers/editors/ui/FormatConvertOptDlg.h"
#include "explorers/editors/ui/InnerForm.h"
#include "explorers/editors/ui/TextReplaceDialog.h"

#include "../../common/ImageButtonCheck.h"
#include "../../common/RecordingMessageSink.h"
#include "../../common/TestDataFiles.h"
#include "../../common/TestFiles.h"
#include "EditorTestSupport.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QHash>
#include <QLineEdit>
#include <QTabWidget>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>

namespace {

// Holds one editor window per test. The remembered search and the save dialog are global, so they
// are set before the window is made and put back after it is gone; otherwise one test's search
// text or options would turn up in the next.
struct TSearchFixture : ::testing::Test
{
    RecordingMessageSink Sink;
    TScriptedAnswers Answers;
    QTemporaryDir Dir;
    QStringList SaveAnswers;
    TSaveFileDialog PreviousDialog;
    TEditorForm *Editor = nullptr;

    void SetUp() override
    {
        RememberedTextSearch() = TTextSearchState();
        // Hands out the queued names in order. Once the queue is empty it returns an empty name,
        // which leaves a converted page unsaved.
        PreviousDialog = SetSaveFileDialog([this](QWidget *, const QString &, const QString &) {
            return SaveAnswers.isEmpty() ? QString() : SaveAnswers.takeFirst();
        });
        Editor = ShowTextEditor(false);
    }
    void TearDown() override
    {
        // Asks for the current window instead of using the stored pointer.
        if (TEditorForm *editor = TextEditorWindow()) {
            // Pages are marked unmodified so that closing does not raise questions about saving.
            for (int i = 0; i < editor->PageCount(); ++i)
                editor->PageForm(i)->SetModified(false);
            editor->close();
            delete editor;
        }
        SetSaveFileDialog(PreviousDialog);
        RememberedTextSearch() = TTextSearchState();
    }
    // The dialog answered with AFill, then OK.
    void Answer(std::function<void(TTextSearchDialog &)> AFill)
    {
        // Only installs the answer; it runs when an action opens a dialog, and stays in force for
        // later ones until replaced. AFill is captured by value because this function has returned
        // by then. Dialogs of another type are cancelled.
        Editor->ExecDialog = [AFill](QDialog *ADialog) {
            auto *dialog = qobject_cast<TTextSearchDialog *>(ADialog);
            if (!dialog)
                return int(QDialog::Rejected);
            AFill(*dialog);
            // Goes through the dialog's own accept, as a click on OK would, before the result is
            // returned.
            dialog->accept();
            return int(QDialog::Accepted);
        };
    }
    TSynMemo *Memo() const { return Editor->ActivePageForm()->SynMemo1; }
    long SelStart() const
    {
        // Scintilla counts positions in bytes, which equal character columns for the one-line
        // ASCII text used here.
        return Memo()->SendScintilla(QsciScintillaBase::SCI_GETSELECTIONSTART);
    }
    long SelEnd() const { return Memo()->SendScintilla(QsciScintillaBase::SCI_GETSELECTIONEND); }
};

} // namespace

TEST_F(TSearchFixture, SearchesStartAtTheTopThenContinueFromTheCaret)
{
    Editor->OpenStrings({QStringLiteral("xx ACG yy acg ACG")}, QStringLiteral("t"), false);
    // The caret is put behind the first match, at column 3, so finding that match shows that the
    // search began at the top.
    Memo()->setCursorPosition(0, 10);
    Answer([](TTextSearchDialog &D) {
        D.SetSearchFor(QStringLiteral("ACG"));
        D.SetCaseSensitive(true);
    });
    Editor->Action(QStringLiteral("FindAction"))->trigger();
    EXPECT_EQ(SelStart(), 3);
    EXPECT_EQ(SelEnd(), 6);
    Editor->Action(QStringLiteral("FindAgainAction"))->trigger();
    // Searching on from column 6 passes over the lower-case acg at column 10, because case still
    // matters.
    EXPECT_EQ(SelStart(), 14);
    // Nothing further: the selection collapses to its end.
    Editor->Action(QStringLiteral("FindAgainAction"))->trigger();
    EXPECT_EQ(Editor->StatusPanelText(2), QStringLiteral("Text not found"));
    EXPECT_EQ(SelStart(), 17);
    EXPECT_EQ(SelEnd(), 17);
    // Backwards, case-insensitive, from the caret.
    Answer([](TTextSearchDialog &D) {
        D.SetCaseSensitive(false);
        D.SetBackwards(true);
        D.SetFromCaret(true);
    });
    // The search text is not set again; the dialog still holds ACG from the search before. Going
    // back from column 17, the matches are at 14, 10 and 3.
    Editor->Action(QStringLiteral("FindAction"))->trigger();
    EXPECT_EQ(SelStart(), 14);
    Editor->Action(QStringLiteral("FindAction"))->trigger();
    EXPECT_EQ(SelStart(), 10);
    // The first of these two selects the match at 3, the second finds nothing more.
    Editor->Action(QStringLiteral("FindAction"))->trigger();
    Editor->Action(QStringLiteral("FindAction"))->trigger();
    EXPECT_EQ(Editor->StatusPanelText(2), QStringLiteral("Text not found"));
    // Backwards, the selection collapses to its start, 3, and not to its end as in the forward
    // search.
    EXPECT_EQ(SelStart(), 3);
    EXPECT_EQ(SelEnd(), 3);
}

TEST_F(TSearchFixture, ReplaceChangesEveryMatchInItsScope)
{
    struct Case
    {
        const char *text, *what, *with;
        bool caseSensitive, wholeWords, regex;
        const char *expected;
    };
    // An empty replacement deletes the matches, so the first case keeps just its two blanks. The
    // last case shows that inserted text is not searched again: three letters become six, where a
    // rescan would never end.
    const Case cases[] = {
        {"a-b a-b A-B", "a-b", "", false, false, false, "  "},
        {"a-b a-b A-B", "a-b", "x", true, false, false, "x x A-B"},
        {"cat concat cat", "cat", "dog", false, true, false, "dog concat dog"},
        {"taxon1 taxon22", "taxon[0-9]+", "T", false, false, true, "T T"},
        {"aaa", "a", "aa", false, false, false, "aaaaaa"},
    };
    for (const Case &c : cases) {
        Editor->OpenStrings({QLatin1String(c.text)}, QStringLiteral("r"), false);
        Answer([&c](TTextSearchDialog &D) {
            D.SetSearchFor(QLatin1String(c.what));
            // The cast relies on the replace action opening the replace dialog; Answer has checked
            // only for the base class.
            static_cast<TTextReplaceDialog &>(D).SetReplaceWith(QLatin1String(c.with));
            D.SetCaseSensitive(c.caseSensitive);
            D.SetWholeWords(c.wholeWords);
            D.cbRegularExpression->setChecked(c.regex);
        });
        Editor->Action(QStringLiteral("ReplaceAction"))->trigger();
        EXPECT_EQ(Editor->ActivePageForm()->Lines(), QStringList{QLatin1String(c.expected)})
            << c.what;
    }
}

TEST_F(TSearchFixture, HistoryAndOptionsAreRememberedButNotTheRegularExpression)
{
    Editor->OpenStrings({QStringLiteral("text")}, QStringLiteral("h"), false);
    // Starts as true so that the first check below fails if the dialog never ran.
    bool regexStartedChecked = true;
    QString historyOffered;
    // Eleven different texts are one more than the history keeps, so s1 drops out and s11 to s2
    // remain.
    for (int i = 1; i <= 11; ++i) {
        Answer([&, i](TTextSearchDialog &D) {
            // Read before the box is ticked below. From the second round on the remembered state
            // says true, yet the new dialog must open with the box clear.
            regexStartedChecked = D.cbRegularExpression->isChecked();
            historyOffered = D.SearchHistory();
            D.SetSearchFor(QStringLiteral("s%1").arg(i));
            D.cbRegularExpression->setChecked(true);
            D.SetWholeWords(true);
        });
        Editor->Action(QStringLiteral("FindAction"))->trigger();
        EXPECT_FALSE(regexStartedChecked);
    }
    TTextSearchState &state = RememberedTextSearch();
    // The value is stored in the state; it just isn't used to preset the next dialog.
    EXPECT_TRUE(state.RegularExpression);
    EXPECT_TRUE(state.WholeWords);
    EXPECT_EQ(state.SearchHistory.split(QStringLiteral("\r\n")).size(), 10);
    EXPECT_TRUE(state.SearchHistory.startsWith(QStringLiteral("s11\r\ns10\r\n")));
    // The same text again moves to the top without a second copy.
    Answer([&](TTextSearchDialog &D) {
        EXPECT_TRUE(D.WholeWords());
        EXPECT_EQ(D.SearchFor(), QStringLiteral("s11"));
        D.SetSearchFor(QStringLiteral("s5"));
    });
    Editor->Action(QStringLiteral("FindAction"))->trigger();
    const QStringList history = state.SearchHistory.split(QStringLiteral("\r\n"));
    EXPECT_EQ(history.first(), QStringLiteral("s5"));
    // The text s5 was already in the list, so a count of 1 shows that the old entry was removed.
    EXPECT_EQ(history.count(QStringLiteral("s5")), 1);
    // Cancel changes nothing.
    Editor->ExecDialog = [](QDialog *ADialog) {
        // The text is changed in the dialog but Rejected is returned, so the state must keep s5.
        static_cast<TTextSearchDialog *>(ADialog)->SetSearchFor(QStringLiteral("other"));
        return int(QDialog::Rejected);
    };
    Editor->Action(QStringLiteral("FindAction"))->trigger();
    EXPECT_EQ(state.SearchText, QStringLiteral("s5"));
}

namespace {

// The sequences of a converted native text: "#name" lines and the sites below.
std::map<QString, QString> NativeSequences(const QStringList &ALines)
{
    std::map<QString, QString> sequences;
    QString name;
    for (const QString &line : ALines) {
        if (line.startsWith(u'#')) {
            name = line.mid(1);
            // The format's header line also begins with the number sign. Clearing the name makes
            // the lines up to the first taxon be skipped.
            if (name.compare(QLatin1String("Vexa"), Qt::CaseInsensitive) == 0)
                name.clear();
        } else if (!name.isEmpty() && !line.startsWith(u'!')) {
            // Appending joins the pieces when a sequence runs over several lines or its name comes
            // again in a later block. Blanks and letter case are evened out for the comparison.
            sequences[name] += QString(line).remove(u' ').toUpper();
        }
    }
    return sequences;
}

} // namespace

// Files written by muscle3, clustalw and EMBOSS seqret, converted through the
// dialog, give the sequences Biopython reads from them
// (tests/data/editors/convert/make_convert_fixtures.sh).
TEST_F(TSearchFixture, ConvertedPeerFilesMatchBiopython)
{
    // Keyed by file name, then by sequence name.
    std::map<QString, std::map<QString, QString>> expected;
    for (const QString &line : ReadTestDataLines(QStringLiteral("editors/convert/expected.tsv"))) {
        if (line.startsWith(u'#'))
            continue;
        const QStringList fields = line.split(u'\t');
        ASSERT_EQ(fields.size(), 3);
        expected[fields[0]][fields[1]] = fields[2].toUpper();
    }
    // Keeps a shortened or missing table from passing with few files or none.
    ASSERT_GE(expected.size(), 14u);
    // The format code the dialog should guess for each file suffix. A suffix missing here gives 0
    // from value().
    const QHash<QString, int> codes{{QStringLiteral("aln"), 1}, {QStringLiteral("nex"), 2},
                                    {QStringLiteral("phy"), 3}, {QStringLiteral("gcg"), 4},
                                    {QStringLiteral("pir"), 6}, {QStringLiteral("nbrf"), 7},
                                    {QStringLiteral("msf"), 8}, {QStringLiteral("ig"), 9}};
    for (const auto &[file, sequences] : expected) {
        const QString path = QStringLiteral(VEXA_TEST_DATA_DIR "/editors/convert/") + file;
        // Remains -1 if the dialog never opens, which fails the check of the guess.
        int guessed = -1;
        Editor->ExecDialog = [&](QDialog *ADialog) {
            auto *dialog = qobject_cast<TFormatConvertOptDlg *>(ADialog);
            if (!dialog)
                return int(QDialog::Rejected);
            // Setting the name makes the dialog choose a format, which is read back at once and
            // left unchanged for the conversion.
            dialog->SetInputFileName(path);
            guessed = dialog->FormatCode();
            return int(QDialog::Accepted);
        };
        const int pages = Editor->PageCount();
        // Cleared for each file, so that the single message expected below belongs to this
        // conversion.
        Sink.shown.clear();
        Editor->Action(QStringLiteral("ConvertAction"))->trigger();
        EXPECT_EQ(guessed, codes.value(QFileInfo(file).suffix())) << file.toStdString();
        // The file was opened, then the unsaved result added.
        ASSERT_EQ(Editor->PageCount(), pages + 2)
            << file.toStdString() << " " << Sink.shown.join(u'|').toStdString();
        ASSERT_EQ(Sink.shown.size(), 1) << Sink.shown.join(u'|').toStdString();
        EXPECT_TRUE(Sink.shown[0].startsWith(QStringLiteral("File conversion complete.")));
        TInnerForm *result = Editor->ActivePageForm();
        // No save name is queued in this test, so the result page has no file name and counts as
        // modified.
        EXPECT_TRUE(result->FileName.isEmpty());
        EXPECT_TRUE(result->IsModified());
        const QStringList lines = result->Lines();
        ASSERT_FALSE(lines.isEmpty());
        EXPECT_EQ(lines.first(), QStringLiteral("#Vexa"));
        std::map<QString, QString> converted = NativeSequences(lines);
        // Gaps may be written as a dot, a tilde or a hyphen depending on the format, so both sides
        // are brought to hyphens first.
        for (auto &entry : converted)
            entry.second.replace(u'.', u'-').replace(u'~', u'-');
        std::map<QString, QString> peer = sequences;
        for (auto &entry : peer)
            entry.second.replace(u'.', u'-').replace(u'~', u'-');
        // Comparing whole maps also catches missing, extra or renamed sequences.
        EXPECT_EQ(converted, peer) << file.toStdString();
    }
}

TEST_F(TSearchFixture, ConversionDialogGuessesTheFormatAndRefusesBadChoices)
{
    {
        TFormatConvertOptDlg dialog;
        EXPECT_EQ(dialog.InputFileName(), QStringLiteral("*.*"));
        EXPECT_EQ(dialog.FormatCbx->currentText(), QStringLiteral("NONE"));
        struct Case
        {
            const char *name, *format;
        };
        ExpectImageButton(dialog.HelpBtn, "Help", QSize(90, 30));
        ExpectImageButton(dialog.CancelBtn, "Cancel", QSize(115, 30));
        ExpectImageButton(dialog.SaveBtn, "OK", QSize(115, 30));
        // The format follows the extension, whatever its case. c.txt comes right after b.nex, so
        // the earlier guess must be dropped and not kept.
        for (const Case &c :
             {Case{"a.fas", ".fasta    (FASTA format)"},
              Case{"b.nex", ".nexus    (PAUP, MacClade)"}, Case{"c.txt", "NONE"},
              Case{"noextension", "NONE"}, Case{"d.MSF", ".msf      (MSF format)"}}) {
            dialog.FileNameEdit->setText(QLatin1String(c.name));
            EXPECT_EQ(dialog.FormatCbx->currentText(), QLatin1String(c.format)) << c.name;
        }
    }
    // The content is valid FASTA but the extension is unknown, so the conversion is refused: the
    // guess doesn't look inside the file.
    WriteFileBytes(Dir.filePath(QStringLiteral("data.txt")), ">a\nACGT\n>b\nACGA\n");
    struct Run
    {
        QString file;
        int format; // -1: as guessed
        const char *message;
    };
    for (const Run &r :
         {Run{Dir.filePath(QStringLiteral("data.txt")), -1, "Unknown input file type to import."},
          Run{Dir.filePath(QStringLiteral("none.fas")), -1, "doesn't exist!"}}) {
        Editor->ExecDialog = [&](QDialog *ADialog) {
            static_cast<TFormatConvertOptDlg *>(ADialog)->SetInputFileName(r.file);
            return int(QDialog::Accepted);
        };
        Sink.shown.clear();
        Editor->Action(QStringLiteral("ConvertAction"))->trigger();
        ASSERT_EQ(Sink.shown.size(), 1);
        EXPECT_TRUE(Sink.shown[0].contains(QLatin1String(r.message)))
            << Sink.shown[0].toStdString();
        // A refused conversion must not even open the input as a page.
        EXPECT_EQ(Editor->PageCount(), 0);
    }
    // The sink was cleared at the start of each run, so it still holds the message of the last
    // one, for none.fas.
    EXPECT_EQ(Sink.shown[0], QStringLiteral("File [") + Dir.filePath(QStringLiteral("none.fas")) +
                                 QStringLiteral("] doesn't exist!"));
}

TEST_F(TSearchFixture, AnOpenEditedPageIsConvertedAndTheResultSavedWhereChosen)
{
    const QString input = Dir.filePath(QStringLiteral("two.fas"));
    WriteFileBytes(input, ">a\nACGT\n>b\nACGA\n");
    OpenFileInTextEditor(input);
    TInnerForm *page = Editor->ActivePageForm();
    // Sequence c exists only in the open page and not on disk, so finding it in the output proves
    // that the page's text was converted.
    page->SynMemo1->append(QStringLiteral(">c\nTTTT\n"));
    // The dialog proposes the active page's file.
    QString proposed;
    Editor->ExecDialog = [&](QDialog *ADialog) {
        proposed = static_cast<TFormatConvertOptDlg *>(ADialog)->InputFileName();
        return int(QDialog::Accepted);
    };
    const QString output = Dir.filePath(QStringLiteral("two.vex"));
    // Queued before the command is triggered, because the command asks for the name while it runs.
    SaveAnswers << output;
    Editor->Action(QStringLiteral("ConvertAction"))->trigger();
    EXPECT_EQ(proposed, input);
    // The input was already open and is not opened a second time, so only the result is added.
    ASSERT_EQ(Editor->PageCount(), 2);
    TInnerForm *result = Editor->ActivePageForm();
    EXPECT_EQ(result->FileName, output);
    EXPECT_FALSE(result->IsModified());
    // Read back from disk, not from the page, to show that the result was really written.
    const std::map<QString, QString> sequences =
        NativeSequences(QString::fromUtf8(ReadFileBytes(output)).split(u'\n'));
    EXPECT_EQ(sequences,
              (std::map<QString, QString>{{QStringLiteral("a"), QStringLiteral("ACGT")},
                                          {QStringLiteral("b"), QStringLiteral("ACGA")},
                                          {QStringLiteral("c"), QStringLiteral("TTTT")}}));
    // A file whose conversion fails adds no result page.
    const QString broken = Dir.filePath(QStringLiteral("broken.phy"));
    // The header announces 3 sequences of 10 sites, but only one with 4 sites follows.
    WriteFileBytes(broken, "3 10\nalpha ACGT\n");
    Editor->ExecDialog = [&](QDialog *ADialog) {
        static_cast<TFormatConvertOptDlg *>(ADialog)->SetInputFileName(broken);
        return int(QDialog::Accepted);
    };
    Sink.shown.clear();
    Editor->Action(QStringLiteral("ConvertAction"))->trigger();
    EXPECT_EQ(Editor->PageCount(), 3); // the opened input only
    ASSERT_FALSE(Sink.shown.isEmpty());
    // Either message is accepted, and only the last one shown is examined.
    EXPECT_TRUE(
        Sink.shown.last().startsWith(QStringLiteral("Error: Conversion failed at line (")) ||
        Sink.shown.last() == QStringLiteral("Sorry.  The file conversion failed!"))
        << Sink.shown.join(u'|').toStdString();
}
