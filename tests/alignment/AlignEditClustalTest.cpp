// The explorer's alignment by the built-in aligner: the options reply, the
// checks on the selection, the run and what it leaves in the grid.
#include "AlignWindowTestSupport.h"

#include "alignment/ClustalOptionsReply.h"
#include "alignment/ClustalW.h"
#include "alignment/ClustalWThread.h"
#include "alignment/ui/AlignEditMuscleCommand.h"
#include "alignment/ui/AlignGridView.h"
#include "alignment/ui/ClustalOptionsDlg.h"
#include "datafiles/AlignmentSessionFile.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <random>

namespace {

// VEXA_TEST_DATA_DIR has to be a macro that expands to a string literal, because it is joined to
// the slash at compile time inside QStringLiteral. AName is therefore given relative to that
// folder, without a leading slash.
QString DataPath(const QString &AName)
{
    return QStringLiteral(VEXA_TEST_DATA_DIR "/") + AName;
}

// Handles events until the form clears AlignmentRunning, for at most 120 seconds. A false result
// means the run was still going at that point, so callers assert on it before they read the grid.
bool WaitForRun(TAlignEditMainForm &AForm)
{
    QElapsedTimer clock;
    clock.start();
    while (AForm.AlignmentRunning && clock.elapsed() < 120000) {
        // The test has no event loop of its own running, so whatever is queued for this thread is
        // delivered only here. The short sleep that follows keeps the loop from using a whole
        // core.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(1);
    }
    return !AForm.AlignmentRunning;
}

// The engine's own alignment of ATexts with the window's options.
QStringList EngineAlignment(const TClustalW &AOptions, const QStringList &ATexts, bool AIsDNA)
{
    TClustalW engine;
    engine.SetShowProgress(false);
    TClustalSessionOptions options;
    // The options travel through a session record into a second engine, so the reference run uses
    // the window's settings while the window's own aligner stays untouched.
    AOptions.SaveSessionOptions(options);
    engine.LoadSessionOptions(options);
    engine.IsDNA = AIsDNA;
    engine.SetSequences(ATexts);
    bool ended = false;
    // The handler is set before Align starts, so that an early end is not missed. It writes to a
    // local flag, which is why this function waits here until the run is over.
    engine.OnTerminate = [&](QObject *) { ended = true; };
    engine.Align();
    QElapsedTimer clock;
    clock.start();
    while (!ended && clock.elapsed() < 120000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // The wait loop also ends on the time limit. This expectation tells that case from a finished
    // run; being an EXPECT, it records the failure and still lets the sequences be returned.
    EXPECT_TRUE(engine.Done());
    return engine.Sequences();
}

// A window whose options page answers with the current options.
struct TClustalFixture : TWindowFixture
{
    // Gets one entry each time the form asks for options, so comparing the whole list checks both
    // which page was shown and that it was shown just once.
    QList<TClustalOptionsPage> Pages;
    // The answer of the options page: true stands for OK and false for Cancel. It is read at the
    // time of the call, so a test can change it between two runs.
    bool Accept = true;
    TClustalFixture()
    {
        Form->ClustalW->SetShowProgress(false);
        // The value list is left as it came, so an accepted page stores back the options already
        // in force. The hook holds a pointer to this fixture and is valid only as long as the
        // fixture lives.
        Form->ChooseClustalOptions = [this](TClustalOptionsPage APage, QStringList &) {
            Pages << APage;
            return Accept;
        };
        // False means abort. The codon test relies on it to stop at a stop codon without opening a
        // dialog.
        Form->AskAbortOrIgnore = [](const QString &) { return false; };
    }
};

} // namespace

TEST(ClustalOptionsReply, EachPageAnswersAndStoresItsFieldsInOrder)
{
    // One option object runs through the whole test, so each block starts from what the block
    // before it stored. The replies are plain lists in which the position alone says which option
    // a text belongs to.
    TClustalW c;
    // The page shows the opposite of this field: with ResetGaps true, position 8 of the DNA list
    // reads "false", and a reply of "true" at that position turns ResetGaps off.
    c.ResetGaps = true;
    c.ProteinMatrix = blosum;
    EXPECT_EQ(ClustalOptionValues(c, TClustalOptionsPage::DNA, QString()),
              (QStringList{"15.00", "6.66", "15.00", "6.66", "IUB", "0.50", "OFF", "30", "false",
                           "false"}));
    // This page has 13 values against 10 for DNA. Positions 0 to 3 are again the gap penalties,
    // but the later ones differ, so a position has a meaning only together with its page.
    EXPECT_EQ(ClustalOptionValues(c, TClustalOptionsPage::Protein, QString()),
              (QStringList{"10.00", "0.10", "10.00", "0.20", "BLOSUM", "ON", "ON", "4", "OFF", "30",
                           "false", "false", "OFF"}));
    // The genetic code name is passed in by the caller and comes out at position 9, which makes 14
    // values. The other two pages have no place for it and get an empty name.
    EXPECT_EQ(ClustalOptionValues(c, TClustalOptionsPage::Codons, QStringLiteral("Standard")),
              (QStringList{"10.00", "0.10", "10.00", "0.20", "BLOSUM", "ON", "ON", "4", "OFF",
                           "Standard", "OFF", "30", "false", "false"}));

    // A DNA reply whose position 8 reads "true" keeps the predefined gaps.
    StoreClustalOptionValues(
        c, TClustalOptionsPage::DNA,
        {"12.5", "3", "11", "2.25", "ClustalW (1,6)", "0.7", "ON", "35", "true", "0"}, {});
    EXPECT_DOUBLE_EQ(c.DNAPWGapOpenPenalty, 12.5);
    EXPECT_DOUBLE_EQ(c.DNAGapExtendPenalty, 2.25);
    // The matrix is matched by the label shown on the page, here "ClustalW (1,6)", comma included.
    // Changing the label means changing the lookup too.
    EXPECT_EQ(c.DNAMatrix, clustalw);
    EXPECT_DOUBLE_EQ(c.TransitionWeight, 0.7);
    EXPECT_TRUE(c.UseNegativeMatrix);
    EXPECT_EQ(c.DivergentCutoff, 35);
    EXPECT_FALSE(c.ResetGaps);
    EXPECT_FALSE(c.OpenGuideTreeFile);
    EXPECT_DOUBLE_EQ(c.ProteinPWGapOpenPenalty, 10.0); // the protein options are not on this page

    // The genetic code is not stored in the aligner's options. The store function hands the name
    // to the callback, and the caller decides what to do with it.
    QString code;
    StoreClustalOptionValues(c, TClustalOptionsPage::Codons,
                             {"9", "0.2", "8", "0.3", "PAM", "OFF", "OFF", "6", "ON",
                              "Yeast Mitochondrial", "OFF", "20", "FALSE", "1"},
                             [&](const QString &AName) { code = AName; });
    EXPECT_EQ(code, QStringLiteral("Yeast Mitochondrial"));
    EXPECT_EQ(c.ProteinMatrix, pam);
    EXPECT_FALSE(c.ResidueSpecificPenalty);
    EXPECT_EQ(c.GapSeparationDistance, 6);
    EXPECT_TRUE(c.EndGapSeparation);
    // The DNA reply above had switched ResetGaps off, so this shows that "FALSE" in capitals is
    // read and inverted. The next line shows that "1" counts as true, as "0" counted as false
    // before.
    EXPECT_TRUE(c.ResetGaps);
    EXPECT_TRUE(c.OpenGuideTreeFile);

    // A text that does not convert stops there; what came before it stays.
    struct TCase
    {
        int Position;
        const char *Text;
    };
    // Each case spoils one position of a valid protein reply: position 2 needs a number, 7 a whole
    // number, so 4.5 is refused, and 11 a yes or no value.
    for (const TCase &bad : {TCase{2, "ten"}, TCase{7, "4.5"}, TCase{11, "maybe"}, TCase{11, ""}}) {
        SCOPED_TRACE(bad.Text);
        QStringList values = ClustalOptionValues(c, TClustalOptionsPage::Protein, QString());
        // A recognisable value goes into position 0, ahead of all the spoiled positions. Finding
        // 3.5 in the options after the exception proves that storing runs from the front and is
        // not rolled back.
        values[0] = QStringLiteral("3.5");
        values[bad.Position] = QString::fromLatin1(bad.Text);
        EXPECT_THROW(StoreClustalOptionValues(c, TClustalOptionsPage::Protein, values, {}),
                     EVexaError);
        EXPECT_DOUBLE_EQ(c.ProteinPWGapOpenPenalty, 3.5);
        // Without this reset the 3.5 stored by one case would still be there in the next, and the
        // check above would pass even if nothing had been stored.
        c.ProteinPWGapOpenPenalty = 9;
    }
    // Two values where the DNA page has ten: a reply that is too short raises the same exception
    // as a text that does not convert.
    EXPECT_THROW(StoreClustalOptionValues(c, TClustalOptionsPage::DNA, {"1", "2"}, {}), EVexaError);
}

TEST(ClustalOptionsReply, TheDialogAnswersWhatItWasGiven)
{
    TClustalW c;
    for (TClustalOptionsPage page :
         {TClustalOptionsPage::DNA, TClustalOptionsPage::Protein, TClustalOptionsPage::Codons}) {
        const QStringList values = ClustalOptionValues(c, page, QStringLiteral("Standard"));
        // The dialog is built and read without being shown. The answer must equal the input text
        // for text, so a field that turned "15.00" into "15" would fail here.
        TClustalOptionsDlg dialog(page, values);
        EXPECT_EQ(dialog.Values(), values);
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("ClustalW Options"));
    }
}

TEST(AlignEditClustal, AGlobinSetComesOutAsTheEngineAlignsIt)
{
    TClustalFixture w;
    ASSERT_TRUE(w.Form->OpenAlignmentFile(DataPath(QStringLiteral("alignexplorer/globins.fas"))));
    TAlignGrid &g = w.Form->DnaGrid();
    // The form chooses the options page by the kind of data, so the Protein page expected below
    // depends on the file having been recognised as protein.
    ASSERT_FALSE(g.IsDNA());
    const QStringList input = Texts(g);
    g.SelectAll();
    w.Form->ActionClustalAlign->trigger();
    ASSERT_TRUE(WaitForRun(*w.Form));
    EXPECT_EQ(w.Pages, QList<TClustalOptionsPage>{TClustalOptionsPage::Protein});
    EXPECT_TRUE(w.Form->isEnabled());
    EXPECT_TRUE(w.Messages.shown.isEmpty()) << w.Messages.shown.join('\n').toStdString();
    const QStringList aligned = Texts(g);
    // The expected rows come from a separate engine run with the same options. The comparison
    // therefore tests what the window hands over and writes back, not how good the alignment is.
    EXPECT_EQ(aligned, EngineAlignment(*w.Form->ClustalW, input, false));
    // If the run had changed nothing, the checks on residues and undo would still pass. This one
    // makes sure that gaps were really inserted.
    EXPECT_NE(aligned, input);
    // Taking the gaps out must give back the input, so no residue was lost, changed or moved to
    // another row. This works only because the input holds no gaps itself.
    for (int i = 0; i < aligned.size(); ++i)
        EXPECT_EQ(QString(aligned[i]).remove('-'), input[i]);
    // One undo takes the whole alignment back.
    g.Undo();
    EXPECT_EQ(Texts(g), input);
}

TEST(AlignEditClustal, FromTheCursorAloneTheCursorStaysOnItsResidue)
{
    TClustalFixture w;
    QTemporaryDir dir;
    ASSERT_TRUE(w.Form->OpenAlignmentFile(WriteFile(
        dir, QStringLiteral("p.fas"),
        ">a\nMKVLAAGIVGLLLAQPEWRRKT\n>b\nMKVAAGIVGLLAQPEWRKT\n>c\nMKVLAGIVGLLLAQPEWRRKT\n")));
    TAlignGrid &g = w.Form->DnaGrid();
    const int row = 2; // sequence b
    g.SetCurrentCell(g.ColumnOfSite(12), row);
    // Site 12 of sequence b is index 11 of its text, an A. The same letter also stands at sites 4
    // and 5, so the letter alone cannot prove that the cursor stayed on its residue.
    const QChar residue = g.SeqText(1).at(11);
    const int topRow = g.TopRow;
    // Nothing selected but the cursor: the question, answered Yes, selects all.
    w.Form->ActionClustalAlign->trigger();
    ASSERT_TRUE(WaitForRun(*w.Form));
    EXPECT_EQ(w.Questions.Asked,
              QStringList{QStringLiteral("Nothing selected for alignment. Select all?")});
    EXPECT_EQ(g.Row(), row);
    const QString after = g.SeqText(1);
    // Turns the grid column back into a site counted from 1, the reverse of ColumnOfSite used
    // above.
    const int site = g.Col() - g.FixedCols() + 1;
    EXPECT_EQ(after.at(site - 1), residue);
    // Sequence b starts without gaps, so its twelfth residue must now stand at 12 plus the gaps up
    // to it. With one gap opened before it, the site is 13 and the count gives 1 + 12.
    EXPECT_EQ(after.left(site).count('-') + 12, site);
    EXPECT_EQ(g.TopRow, topRow);
    EXPECT_GE(g.LeftCol, g.FixedCols());
}

TEST(AlignEditClustal, RefusalsAndStopsLeaveTheGridAsItWas)
{
    TClustalFixture w;
    QTemporaryDir dir;
    ASSERT_TRUE(w.Form->OpenAlignmentFile(
        WriteFile(dir, QStringLiteral("p.fas"), ">a\nMKV--LAAG\n>b\nMKVL--AAG\n>c\nMRV---LAAG\n")));
    TAlignGrid &g = w.Form->DnaGrid();
    const QString before = Snapshot(g);
    // Select prepares the grid, Accept answers the options page and Answer the question box. An
    // empty Message means that nothing may be shown.
    struct TCase
    {
        const char *Name;
        std::function<void()> Select;
        bool Accept;
        TQuestionAnswer Answer;
        const char *Message;
    };
    // Ranges are given as site, sequence, site, sequence, with sites from 1 and sequences from 0.
    // Site 5 serves for the gap case because all three rows have a gap there; at site 4 sequence b
    // has an L.
    const TCase cases[] = {
        {"nothing selected, Cancel", [&] { g.SetCurrentCell(g.ColumnOfSite(2), 1); }, true,
         TQuestionAnswer::No, ""},
        {"one sequence", [&] { g.SelectRange(1, 1, 5, 1); }, true, TQuestionAnswer::Yes,
         "You need to have more than one sequence selected for alignment."},
        {"only gaps", [&] { g.SelectRange(5, 0, 5, 2); }, true, TQuestionAnswer::Yes,
         "Alignable data not found. Cannot align only indels"},
        {"options cancelled", [&] { g.SelectAll(); }, false, TQuestionAnswer::Yes, ""},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        w.Messages.shown.clear();
        w.Questions.Answer = c.Answer;
        w.Accept = c.Accept;
        c.Select();
        w.Form->ActionClustalAlign->trigger();
        // There is no wait before this check: a refusal has to be complete when the trigger
        // returns, with no run started and the window enabled again.
        EXPECT_FALSE(w.Form->AlignmentRunning);
        EXPECT_TRUE(w.Form->isEnabled());
        EXPECT_EQ(Snapshot(g), before);
        EXPECT_EQ(w.Messages.shown.join('\n'), QString::fromLatin1(c.Message));
    }

    // A reply that does not convert: told, nothing aligned.
    w.Accept = true;
    // The page is accepted, but position 3, a gap penalty, holds words. The failure thus comes
    // from storing the reply, after the selection has passed its checks.
    w.Form->ChooseClustalOptions = [](TClustalOptionsPage, QStringList &AValues) {
        AValues[3] = QStringLiteral("a lot");
        return true;
    };
    w.Messages.shown.clear();
    g.SelectAll();
    w.Form->ActionClustalAlign->trigger();
    ASSERT_EQ(w.Messages.shown.size(), 1);
    EXPECT_TRUE(w.Messages.shown[0].startsWith(QStringLiteral("Oh no! An error has occurred: ")));
    EXPECT_EQ(Snapshot(g), before);
    EXPECT_TRUE(w.Form->isEnabled());

    // Stopped while it runs: told, and the grid as before.
    QByteArray many;
    // The fixed seed gives the same sequences on each run. Forty rows of 400 residues make the
    // alignment long enough to be still going when it is cancelled below.
    std::mt19937 rng(7);
    for (int i = 0; i < 40; ++i) {
        many += ">r" + QByteArray::number(i) + "\n";
        for (int k = 0; k < 400; ++k)
            many += "ACDEFGHIKLMNPQRSTVWY"[rng() % 20];
        many += "\n";
    }
    g.IsModified = false;
    ASSERT_TRUE(w.Form->OpenAlignmentFile(WriteFile(dir, QStringLiteral("many.fas"), many)));
    ASSERT_EQ(g.NoOfSeqs(), 40);
    const QString big = Snapshot(g);
    // Replaces the hook that spoiled the reply, so this run gets past the options page.
    w.Form->ChooseClustalOptions = [](TClustalOptionsPage, QStringList &) { return true; };
    g.SelectAll();
    w.Messages.shown.clear();
    w.Form->ActionClustalAlign->trigger();
    // The trigger returns while the aligner works, and the window is disabled for that time. No
    // events are handled between here and Cancel, so the test does not itself let the run finish
    // first.
    ASSERT_TRUE(w.Form->AlignmentRunning);
    EXPECT_FALSE(w.Form->isEnabled());
    w.Form->ClustalW->Cancel();
    // Cancel only asks for the stop. The form restores itself and shows its message later, so the
    // wait is needed before the grid is compared.
    ASSERT_TRUE(WaitForRun(*w.Form));
    EXPECT_EQ(Snapshot(g), big);
    EXPECT_EQ(w.Messages.shown, QStringList{QStringLiteral(
                                    "The alignment was stopped; the sequences are as they were.")});
    EXPECT_TRUE(w.Form->isEnabled());
}

TEST(AlignEditClustal, CodonsAlignByTheirTranslation)
{
    TClustalFixture w;
    QTemporaryDir dir;
    // Three coding sequences, one missing a codon, with a gap inside a codon.
    ASSERT_TRUE(w.Form->OpenAlignmentFile(WriteFile(dir, QStringLiteral("c.fas"),
                                                    ">a\nATGAAAGTTCTGGCTGCAGGTATCTGA\n"
                                                    ">b\nATGAAAGTTGCTGCAGG-TATCTGA\n"
                                                    ">c\nATGAAGGTACTGGCAGCTGGTATTTGA\n")));
    TAlignGrid &g = w.Form->DnaGrid();
    ASSERT_TRUE(g.IsDNA());
    g.SetIsProteinCoding(true);
    g.SelectAll();
    // With gaps reset, the gap in GG-TAT of sequence b goes away before translation, and its
    // codons read GCA GGT ATC again. The expected DNA below is therefore written without it.
    w.Form->ClustalW->ResetGaps = true;
    w.Form->ActionClustalAlignCodons->trigger();
    ASSERT_TRUE(WaitForRun(*w.Form));
    EXPECT_EQ(w.Pages, QList<TClustalOptionsPage>{TClustalOptionsPage::Codons});
    EXPECT_TRUE(w.Messages.shown.isEmpty()) << w.Messages.shown.join('\n').toStdString();
    const QStringList dna = {QStringLiteral("ATGAAAGTTCTGGCTGCAGGTATCTGA"),
                             QStringLiteral("ATGAAAGTTGCTGCAGGTATCTGA"),
                             QStringLiteral("ATGAAGGTACTGGCAGCTGGTATTTGA")};
    // These are the translations of the three rows with the final stop as an asterisk. Sequence b
    // is one L shorter, since it lacks the CTG codon.
    const QStringList protein =
        EngineAlignment(*w.Form->ClustalW, {"MKVLAAGI*", "MKVAAGI*", "MKVLAAGI*"}, false);
    QStringList expected;
    for (int i = 0; i < 3; ++i)
        expected << TAlignEditMuscleCommand::CodonsForAlignedProtein(dna[i], protein[i]);
    EXPECT_EQ(Texts(g), expected);
    // The list above is built with the same helper the program has, so this row is also spelled
    // out. One gap in the protein, MKV-AAGI*, becomes three in the DNA, after ATGAAAGTT.
    EXPECT_EQ(g.SeqText(1), QStringLiteral("ATGAAAGTT---GCTGCAGGTATCTGA"));
    EXPECT_EQ(w.Form->PageControl1->currentIndex(), 0);

    // A stop inside a translation, aborted: the cursor goes to it, nothing aligned.
    g.IsModified = false;
    ASSERT_TRUE(w.Form->OpenAlignmentFile(
        WriteFile(dir, QStringLiteral("s.fas"), ">a\nATGTAAGTTCTG\n>b\nATGAAAGTTCTG\n")));
    g.SetIsProteinCoding(true);
    const QString before = Snapshot(g);
    g.SelectAll();
    w.Form->ActionClustalAlignCodons->trigger();
    EXPECT_FALSE(w.Form->AlignmentRunning);
    EXPECT_EQ(Snapshot(g), before);
    EXPECT_EQ(g.Row(), 1);
    // Sequence a reads ATG TAA GTT CTG. The stop is its second codon, so the cursor belongs on
    // site 4, the first site of that codon, in grid row 1 below the header.
    EXPECT_EQ(g.Col(), g.ColumnOfSite(4));
    EXPECT_TRUE(w.Form->isEnabled());
}

// Which commands the window offers in each state of its data.
TEST(AlignEditActions, EnablingFollowsTheData)
{
    TClustalFixture w;
    QTemporaryDir dir;
    TAlignEditMainForm &f = *w.Form;
    // The values serve as indexes into the Enabled strings below, so a new state must be added at
    // the same place in each of those strings.
    enum TState
    {
        Empty,
        Dna,
        TwoSitesOneSequence,
        OneSiteOneSequence,
        Translated,
        Protein
    };
    // Brings the one shared window into a state. The assertion inside ends only this lambda, not
    // the test, so a file that fails to open shows up as a failure before the rows are checked.
    const auto enter = [&](TState AState) {
        f.DnaGrid().IsModified = false;
        if (AState == Empty) {
            f.ActionCloseExecute();
            return;
        }
        const QByteArray text =
            AState == Protein ? ">a\nMKVLAAG\n>b\nMKV-AAG\n" : ">a\nATGAAACCC\n>b\nATGAAGCC-\n";
        ASSERT_TRUE(f.OpenAlignmentFile(WriteFile(dir, QStringLiteral("s.fas"), text)));
        f.DnaGrid().SetIsProteinCoding(AState != Protein);
        TAlignGrid &g = f.DnaGrid();
        if (AState == TwoSitesOneSequence)
            g.SelectRange(2, 0, 3, 0);
        // A range of one cell is no more than the cursor, so alignment stays enabled in this state
        // and can offer to select all. Two sites of one sequence are a real selection with a
        // single row, and there it is off.
        if (AState == OneSiteOneSequence)
            g.SelectRange(2, 0, 2, 0);
        if (AState == Translated)
            f.PageControl1->setCurrentIndex(1);
        f.UpdateActions();
    };
    struct TRow
    {
        const char *Action;
        // A pointer to a member lets the table name an action without a window; it is applied to
        // the form in the loop.
        QAction *TAlignEditMainForm::*Member;
        const char *Enabled; // per state, in the order of TState: 1 enabled, 0 not
    };
    const TRow rows[] = {
        {"new", &TAlignEditMainForm::ActionNewFile, "111101"},
        {"open session", &TAlignEditMainForm::OpenAlignmentSessionItem, "111101"},
        {"save session", &TAlignEditMainForm::ActionSaveSession, "011111"},
        {"export FASTA", &TAlignEditMainForm::ActionExportFASTA, "011111"},
        {"close", &TAlignEditMainForm::ActionClose, "011111"},
        {"select all", &TAlignEditMainForm::ActionSelectAll, "011111"},
        {"data type", &TAlignEditMainForm::DNAMenuItem, "111101"},
        // An empty explorer starts with protein-coding DNA.
        {"genetic code", &TAlignEditMainForm::ActionGeneticCode, "111100"},
        {"copy", &TAlignEditMainForm::ActionCopy, "011111"},
        {"cut", &TAlignEditMainForm::ActionCut, "011101"},
        {"delete", &TAlignEditMainForm::ActionDelete, "011101"},
        {"insert blank sequence", &TAlignEditMainForm::ActionAddSeq, "111101"},
        {"align by ClustalW", &TAlignEditMainForm::ActionClustalAlign, "010111"},
        {"align codons", &TAlignEditMainForm::ActionClustalAlignCodons, "010100"},
        {"analysis", &TAlignEditMainForm::ActionAnalyze, "011111"},
    };
    for (TState state :
         {Empty, Dna, TwoSitesOneSequence, OneSiteOneSequence, Translated, Protein}) {
        enter(state);
        for (const TRow &row : rows) {
            SCOPED_TRACE(std::string(row.Action) + " in state " + std::to_string(int(state)));
            EXPECT_EQ((f.*row.Member)->isEnabled(), row.Enabled[state] == '1');
        }
        EXPECT_EQ(f.DNAMenuItem->isChecked(), state != Protein);
        EXPECT_EQ(f.ProteinMenuItem->isChecked(), state == Protein);
        // Goes back to the first page, because enter switches pages only for Translated and the
        // next state would otherwise be checked on the translation page.
        f.PageControl1->setCurrentIndex(0);
    }
}
