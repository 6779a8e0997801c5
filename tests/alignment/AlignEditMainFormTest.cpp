// The alignment explorer window: opening and inserting files, the data type
// of converted files, the translated page against Biopython, and the
// questions on closing.
#include "AlignGridTestSupport.h"
#include "AlignWindowTestSupport.h"

#include "../common/RecordingMessageSink.h"
#include "../common/TrayRecorder.h"
#include "../foundation/ScopedConfigFolder.h"
#include "alignment/ui/AlignEditMainForm.h"
#include "alignment/ui/AlignGridView.h"
#include "datafiles/DataOpenHooks.h"
#include "datafiles/GeneticCodeChoice.h"
#include "datafiles/VexaAlignmentFileLoader.h"
#include "datamodel/Sequences.h"
#include "foundation/UserQuestions.h"

#include <QCoreApplication>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMimeData>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>
#include <map>

namespace {

QString DataPath(const QString &AName)
{
    return QStringLiteral(VEXA_TEST_DATA_DIR "/") + AName;
}

QStringList ReferenceLines(const QString &AName)
{
    QFile file(DataPath(AName));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text)) << AName.toStdString();
    QStringList lines;
    for (const QString &line : QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts))
        if (!line.startsWith('#'))
            lines << line;
    return lines;
}

} // namespace

TEST(AlignEditMainForm, OpensFilesByTheirKindAndNamesTheSessionAfterThem)
{
    TWindowFixture w;
    QTemporaryDir dir;
    const QString fasta =
        WriteFile(dir, QStringLiteral("primates.fas"), ">human\nACGTACGT\n>chimp\nACGTACGA\n");
    ASSERT_EQ(OpenAlignmentFile(fasta), w.Form);
    EXPECT_EQ(Texts(w.Form->DnaGrid()),
              (QStringList{QStringLiteral("ACGTACGT"), QStringLiteral("ACGTACGA")}));
    EXPECT_TRUE(w.Form->DnaGrid().IsDNA());
    EXPECT_EQ(w.Form->CurrentFile, dir.filePath(QStringLiteral("primates.vas")));
    EXPECT_TRUE(
        w.Form->windowTitle().endsWith(QStringLiteral("Alignment Explorer (primates.fas)")));
    EXPECT_TRUE(w.Form->PageControl1->isVisible());

    // Sessions go to the session reader, whatever the case of the extension.
    QStringList read;
    w.Form->SessionReader = [&](TAlignEditMainForm &, const QString &AName) {
        read << AName;
        return true;
    };
    const QString session = WriteFile(dir, QStringLiteral("x.VASX"), "#VAS");
    EXPECT_EQ(OpenAlignmentFile(session), w.Form);
    EXPECT_EQ(read, QStringList{session});
    EXPECT_EQ(w.Form->CurrentFile, dir.filePath(QStringLiteral("x.vas")));
}

// A saved search result goes to the web import line by line; the window is
// returned only when sequences came of it, and it names no session.
TEST(AlignEditMainForm, SearchResultFilesGoToTheWebImport)
{
    TWindowFixture w;
    QTemporaryDir dir;
    const QString blast = WriteFile(dir, QStringLiteral("hits.BLAST"),
                                    ">gi|1 hit one\r\nACGTAC\r\n>gi|2\r\nACGTTC\r\n");
    QStringList handed;
    int added = 2;
    w.Form->ImportSequenceLines = [&](const QStringList &ALines) {
        handed = ALines;
        for (int i = 0; i < added; ++i)
            w.Form->DnaGrid().AddSequence(std::make_unique<TSequence>());
    };
    w.Form->CurrentFile = dir.filePath(QStringLiteral("before.vas"));
    ASSERT_EQ(OpenAlignmentFile(blast), w.Form);
    EXPECT_EQ(handed, (QStringList{QStringLiteral(">gi|1 hit one"), QStringLiteral("ACGTAC"),
                                   QStringLiteral(">gi|2"), QStringLiteral("ACGTTC")}));
    EXPECT_EQ(w.Form->DnaGrid().NoOfSeqs(), 2);
    EXPECT_EQ(w.Form->CurrentFile, dir.filePath(QStringLiteral("before.vas")));
    EXPECT_TRUE(w.Form->windowTitle().endsWith(QStringLiteral("(hits.BLAST)")));

    // Nothing imported, no import at hand, or no file: no window.
    w.Form->DnaGrid().IsModified = false;
    ASSERT_TRUE(w.Form->ActionCloseExecute());
    added = 0;
    EXPECT_EQ(OpenAlignmentFile(blast), nullptr);
    w.Form->ImportSequenceLines = nullptr;
    w.Messages.shown.clear();
    EXPECT_EQ(OpenAlignmentFile(blast), nullptr);
    EXPECT_EQ(w.Messages.shown.size(), 1);
    EXPECT_EQ(OpenAlignmentFile(dir.filePath(QStringLiteral("missing.blast"))), nullptr);
    EXPECT_TRUE(w.Messages.shown.value(1).startsWith(QStringLiteral("Cannot open file ")));
    EXPECT_TRUE(w.Form->DnaGrid().IsEmpty());
}

TEST(AlignEditMainForm, FilesThatAreNoAlignmentLeaveTheGridAsItWas)
{
    TWindowFixture w;
    QTemporaryDir dir;
    const QString junk =
        WriteFile(dir, QStringLiteral("notes.xyz"), "Dear colleague,\nplease find attached.\n");
    // The file was not opened: the window does not take its name. One message
    // says so, naming the file.
    const QString empty = WriteFile(dir, QStringLiteral("empty.fas"), "");
    for (const QString &file : {junk, empty}) {
        SCOPED_TRACE(file.toStdString());
        w.Messages.shown.clear();
        EXPECT_EQ(OpenAlignmentFile(file), nullptr);
        EXPECT_TRUE(w.Form->DnaGrid().IsEmpty());
        ASSERT_EQ(w.Messages.shown.size(), 1) << w.Messages.shown.join('\n').toStdString();
        EXPECT_TRUE(w.Messages.shown[0].contains(QFileInfo(file).fileName()))
            << w.Messages.shown[0].toStdString();
        EXPECT_FALSE(w.Form->windowTitle().contains(QFileInfo(file).fileName()));
    }
    EXPECT_EQ(w.Messages.shown.value(0).toStdString(),
              "Oh no! Failed to load sequence data file. Please check that the file format is "
              "correct: the file " +
                  QDir::toNativeSeparators(empty).toStdString() + " is empty.");

    // Inserting bad files into an alignment changes nothing in it.
    const QString fasta = WriteFile(dir, QStringLiteral("a.fas"), ">a\nACGT\n>b\nAC-T\n");
    ASSERT_TRUE(w.Form->OpenAlignmentFile(fasta));
    const QString before = Snapshot(w.Form->DnaGrid());
    const QString badFasta = WriteFile(dir, QStringLiteral("bad.fas"), "no records here\n");
    const QString session = WriteFile(dir, QStringLiteral("old.vas"), "#VAS");
    w.Messages.shown.clear();
    w.Form->InsertFiles({junk, badFasta, session, dir.filePath(QStringLiteral("missing.txt"))});
    EXPECT_EQ(Snapshot(w.Form->DnaGrid()), before);
    EXPECT_FALSE(w.Form->DnaGrid().CanUndo());
    EXPECT_TRUE(w.Messages.shown.contains(QStringLiteral("Not yet implemented")));
    EXPECT_GE(w.Messages.shown.size(), 3) << w.Messages.shown.join('\n').toStdString();
    // The converter's words reach the user once, not wrapped in a second "Oh no!".
    const QString badFastaMessage =
        QStringLiteral("Oh no! conversion failed: Sequence text was found before the first "
                       "name line (a line starting with '>') (file ") +
        badFasta + ", line 1)";
    EXPECT_TRUE(w.Messages.shown.contains(badFastaMessage))
        << w.Messages.shown.join('\n').toStdString();
}

// Opening another file keeps the alignment shown until the new file has been
// read: a file that cannot be read leaves its sequences, name and session
// name; Cancel to the save question opens nothing.
TEST(AlignEditMainForm, OpeningAFileThatFailsKeepsTheAlignmentShown)
{
    TWindowFixture w;
    QTemporaryDir dir;
    const QString good = WriteFile(dir, QStringLiteral("good.fas"), ">a\nACGT\n>b\nAC-T\n");
    ASSERT_TRUE(w.Form->OpenAlignmentFile(good));
    const QString before = Snapshot(w.Form->DnaGrid());
    const QString title = w.Form->windowTitle();
    const QString session = w.Form->CurrentFile;
    const QString bad = WriteFile(dir, QStringLiteral("twice.fas"), ">a\nACGT\n>a\nACGA\n");
    w.Messages.shown.clear();
    EXPECT_FALSE(w.Form->OpenAlignmentFile(bad));
    EXPECT_EQ(Snapshot(w.Form->DnaGrid()), before);
    EXPECT_EQ(w.Form->windowTitle(), title);
    EXPECT_EQ(w.Form->CurrentFile, session);
    EXPECT_FALSE(w.Messages.shown.isEmpty());
    // A changed alignment: Cancel keeps it and opens nothing.
    w.Form->DnaGrid().IsModified = true;
    w.Questions.Answer = TQuestionAnswer::Cancel;
    const QString other = WriteFile(dir, QStringLiteral("other.fas"), ">x\nGGGG\n>y\nGGGA\n");
    EXPECT_FALSE(w.Form->OpenAlignmentFile(other));
    EXPECT_EQ(Snapshot(w.Form->DnaGrid()), before);
    // No: the new file replaces it once read.
    w.Questions.Answer = TQuestionAnswer::No;
    EXPECT_TRUE(w.Form->OpenAlignmentFile(other));
    EXPECT_EQ(Texts(w.Form->DnaGrid()), (QStringList{"GGGG", "GGGA"}));
    EXPECT_TRUE(w.Form->windowTitle().endsWith(QStringLiteral("(other.fas)")));
}

// Answering No to the save question of Open and then opening nothing, or a
// file that cannot be read, keeps the changed alignment unsaved under its
// own session name, so that closing still asks to save it.
TEST(AlignEditMainForm, AnOpenThatReadsNothingKeepsTheChangesUnsaved)
{
    TWindowFixture w;
    QTemporaryDir dir;
    ASSERT_TRUE(w.Form->OpenAlignmentFile(
        WriteFile(dir, QStringLiteral("good.fas"), ">a\nACGT\n>b\nAC-T\n")));
    const QString session = w.Form->CurrentFile;
    const QString bad = WriteFile(dir, QStringLiteral("twice.fas"), ">a\nACGT\n>a\nACGA\n");
    const struct
    {
        const char *Name;
        QString Chosen;
    } cases[] = {{"open dialog cancelled", QString()}, {"unreadable file", bad}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        w.Form->DnaGrid().InsertText(0, 2, QStringLiteral("-"));
        const QString before = Snapshot(w.Form->DnaGrid());
        w.Questions.Answer = TQuestionAnswer::No;
        w.Form->ChooseOpenFile = [&c](const QString &) { return c.Chosen; };
        w.Form->ActionOpenFileExecute(nullptr);
        EXPECT_EQ(Snapshot(w.Form->DnaGrid()), before);
        EXPECT_TRUE(w.Form->DnaGrid().IsModified);
        EXPECT_EQ(w.Form->CurrentFile, session);
        w.Questions.Asked.clear();
        w.Questions.Captions.clear();
        w.Questions.Answer = TQuestionAnswer::Cancel;
        EXPECT_FALSE(w.Form->close());
        EXPECT_EQ(w.Questions.Asked.size(), 1);
        EXPECT_EQ(w.Questions.Captions, QStringList{"Save Changes?"});
    }
}

// Dropping files: keeping the changed alignment at the save question is the
// user's answer, not a file that could not be read, so no error follows and
// each dropped file asks in turn.
TEST(AlignEditMainForm, ADropTheUserDeclinesAtTheSaveQuestionReportsNoError)
{
    TWindowFixture w;
    QTemporaryDir dir;
    ASSERT_TRUE(w.Form->OpenAlignmentFile(
        WriteFile(dir, QStringLiteral("good.fas"), ">a\nACGT\n>b\nAC-T\n")));
    w.Form->DnaGrid().InsertText(0, 2, QStringLiteral("-"));
    const QString before = Snapshot(w.Form->DnaGrid());
    const QString other = WriteFile(dir, QStringLiteral("other.fas"), ">x\nGGGG\n>y\nGGGA\n");
    const QString third = WriteFile(dir, QStringLiteral("third.fas"), ">p\nTTTT\n>q\nTTTA\n");
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(other), QUrl::fromLocalFile(third)});
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    w.Questions.Asked.clear();
    w.Questions.Answer = TQuestionAnswer::Cancel;
    w.Messages.shown.clear();
    static_cast<QObject *>(w.Form)->event(&drop);
    EXPECT_TRUE(w.Messages.shown.isEmpty()) << w.Messages.shown.join('|').toStdString();
    EXPECT_EQ(w.Questions.Asked.size(), 2);
    EXPECT_EQ(Snapshot(w.Form->DnaGrid()), before);
    EXPECT_TRUE(w.Form->DnaGrid().IsModified);
}

// A dropped native file that does not say what it holds asks on the input
// data page and loads when the page answers: no failure is reported for it.
TEST(AlignEditMainForm, ADroppedFileThatAsksForItsDataTypeIsNoFailure)
{
    struct TPage : IInputDataOptionsPage
    {
        int Shown = 0;
        bool ShowInputDataOptions(std::shared_ptr<TDataFileInfo>) override
        {
            ++Shown;
            return true;
        }
    } page;
    TDataOpenHooks hooks = DataOpenHooks();
    hooks.OptionsPage = &page;
    const TDataOpenHooks previous = SetDataOpenHooks(hooks);
    {
        TWindowFixture w;
        QTemporaryDir dir;
        const QString file = WriteFile(dir, QStringLiteral("plain.vex"),
                                       "#vexa\n!Title apes;\n#human\nACGTACGT\n#chimp\nACGTACTT\n");
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(file)});
        QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        w.Messages.shown.clear();
        static_cast<QObject *>(w.Form)->event(&drop);
        EXPECT_EQ(page.Shown, 1);
        EXPECT_TRUE(w.Messages.shown.isEmpty()) << w.Messages.shown.join('|').toStdString();
        // The page's answer: nucleotide data with the usual symbols.
        ASSERT_NE(w.Form->FileLoader, nullptr);
        w.Questions.Answer = TQuestionAnswer::No;
        w.Form->FileLoader->OnInputDataOptionsDone(
            {"?", ".", "-", "", "", "", "", "", "", "true", "false", "false"});
        EXPECT_EQ(Texts(w.Form->DnaGrid()), (QStringList{"ACGTACGT", "ACGTACTT"}));
        EXPECT_TRUE(w.Messages.shown.isEmpty()) << w.Messages.shown.join('|').toStdString();
    }
    SetDataOpenHooks(previous);
}

TEST(AlignEditMainForm, ConvertedFilesAreNucleotideUnlessAminoAcidLettersSayOtherwise)
{
    struct TCase
    {
        QString Text;
        bool Nucleotide;
    };
    // N says nothing about the data type: DNA with 4 % N stays DNA.
    const std::vector<TCase> cases = {
        {QString(100, QLatin1Char('A')) + QStringLiteral("NNNN"), true},
        {QString(120, QLatin1Char('C')) + QStringLiteral("NNNN"), true},
        {QStringLiteral("MKVLAAGIVGLLLAQPE"), false},
        {QString(54, QLatin1Char('G')) + QStringLiteral("EF"), false},
        {QString(56, QLatin1Char('G')) + QStringLiteral("EF"), true},
        {QStringLiteral("----???"), true},
    };
    for (const TCase &c : cases) {
        TSequenceList list;
        auto seq = std::make_unique<TSequence>();
        seq->SetSeqData(c.Text);
        list.Add(std::move(seq));
        EXPECT_EQ(IsNucleotideByComposition(list), c.Nucleotide) << c.Text.toStdString();
    }
}

TEST(AlignEditMainForm, InsertedFilesAreSelectedAndMismatchedDataTypesAsked)
{
    TWindowFixture w;
    QTemporaryDir dir;
    ASSERT_TRUE(
        w.Form->OpenAlignmentFile(WriteFile(dir, QStringLiteral("a.fas"), ">a\nACGT\n>b\nACGA\n")));
    w.Form->InsertFiles({WriteFile(dir, QStringLiteral("b.fas"), ">c\nAAAA\n>d\nCCCC\n"),
                         WriteFile(dir, QStringLiteral("c.txt"), "GGGG\n"),
                         WriteFile(dir, QStringLiteral("d.fasta"), ">e\nTTTT\n")});
    TAlignGrid &g = w.Form->DnaGrid();
    ASSERT_EQ(g.NoOfSeqs(), 6);
    EXPECT_TRUE(g.SequencesSelected());
    int from, to;
    g.SelectedSeqRange(from, to);
    EXPECT_EQ(to - from + 1, 4);

    // Protein into DNA: asked, and Cancel leaves the grid as it was.
    const QString before = Snapshot(g);
    w.Form->InsertFiles({WriteFile(dir, QStringLiteral("p.fas"), ">p\nMKVLEEFFQQPLLI\n")});
    EXPECT_EQ(w.Dialogs.Asked, QStringList{QStringLiteral(
                                   "You may insert protein sequences in DNA data. Continue?")});
    EXPECT_EQ(Snapshot(g), before);

    // The insert command's dialog starts where the files inserted last were.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("more")));
    const QString more = WriteFile(dir, QStringLiteral("more/e.fas"), ">f\nACGT\n");
    QStringList startedIn;
    w.Form->ChooseInsertFiles = [&](const QString &) {
        startedIn << w.Form->InsertFolder;
        return QStringList{more};
    };
    w.Form->ActionAddFromFileExecute();
    w.Form->ActionAddFromFileExecute();
    ASSERT_EQ(startedIn.size(), 2);
    EXPECT_EQ(startedIn[1], QFileInfo(more).absolutePath());
    EXPECT_EQ(g.NoOfSeqs(), 8);
}

TEST(AlignEditMainForm, TranslatedPageAgreesWithBiopythonForEveryCode)
{
    TWindowFixture w;
    std::map<QString, std::map<QString, QString>> biopython;
    for (const QString &line :
         ReferenceLines(QStringLiteral("aligngrid/translation_biopython.txt"))) {
        const QStringList parts = line.split(' ');
        if (parts.size() == 3)
            biopython[parts[0]][parts[1]] = parts[2];
    }
    const QStringList codes =
        ReferenceLines(QStringLiteral("geneticcodes/codetables_expected.txt"));
    ASSERT_TRUE(
        w.Form->OpenAlignmentFile(DataPath(QStringLiteral("aligngrid/translation_input.fasta"))));
    TAlignGrid &dna = w.Form->DnaGrid();
    ASSERT_GE(dna.NoOfSeqs(), 6);
    const QString original = Snapshot(dna);
    TGeneticCodeChoice choice;
    for (const QString &code : codes) {
        const QStringList fields = code.split('=');
        SCOPED_TRACE(code.toStdString());
        choice.SetCodeTableName(fields.at(0));
        dna.CodeTableName = choice.GetCodeTableName();
        dna.CodeTable = choice.GetCodeTable();
        w.Form->PageControl1->setCurrentIndex(1);
        const TAlignGrid &protein = w.Form->ProteinGrid();
        ASSERT_EQ(protein.NoOfSeqs(), dna.NoOfSeqs());
        EXPECT_FALSE(protein.EditEnabled);
        for (int s = 0; s < protein.NoOfSeqs(); ++s) {
            const QString name = protein.GetSequence(s)->SeqName;
            EXPECT_EQ(protein.SeqText(s), biopython.at(fields.at(1)).at(name))
                << name.toStdString();
        }
        w.Form->PageControl1->setCurrentIndex(0);
        EXPECT_EQ(Snapshot(dna), original);
    }
    // Every page change asked whether the genetic code was right.
    EXPECT_EQ(w.Questions.Asked.size(), codes.size());
    while (dna.CanUndo())
        dna.Undo();
    EXPECT_EQ(Snapshot(dna), original);
}

TEST(AlignEditMainForm, ProteinSelectionMapsBackToCodons)
{
    TWindowFixture w;
    QTemporaryDir dir;
    ASSERT_TRUE(w.Form->OpenAlignmentFile(WriteFile(
        dir, QStringLiteral("c.fas"), ">a\nATGAAACCCGGGTTTAAA\n>b\nATGAAACCCGGGTTTAAA\n")));
    w.Form->PageControl1->setCurrentIndex(1);
    TAlignGrid &protein = w.Form->ProteinGrid();
    EXPECT_EQ(protein.SeqText(0), QStringLiteral("MKPGFK"));
    protein.SelectRange(2, 0, 5, 1);
    w.Form->PageControl1->setCurrentIndex(0);
    int fromSite, fromSeq, toSite, toSeq;
    w.Form->DnaGrid().GetSelection(fromSite, fromSeq, toSite, toSeq);
    EXPECT_EQ(fromSite, 4);
    EXPECT_EQ(toSite, 15);
    EXPECT_EQ(fromSeq, 0);
    EXPECT_EQ(toSeq, 1);
}

// The Data menu's translate command goes to the translated page and back,
// and leaves the DNA as it was; protein data have nothing to translate.
TEST(AlignEditMainForm, TheTranslateCommandGoesToTheTranslationAndBack)
{
    TWindowFixture w;
    QTemporaryDir dir;
    ASSERT_TRUE(w.Form->OpenAlignmentFile(
        WriteFile(dir, QStringLiteral("c.fas"), ">a\nATGAAACCC\n>b\nATGAAGCCC\n")));
    w.Form->UpdateActions();
    ASSERT_TRUE(w.Form->ActionTranslate->isEnabled());
    const QString before = Snapshot(w.Form->DnaGrid());
    // The genetic-code question is asked over the DNA page, before the change.
    QList<int> pageAsked;
    w.Questions.OnAsk = [&] { pageAsked << w.Form->PageControl1->currentIndex(); };
    w.Form->ActionTranslate->trigger();
    w.Questions.OnAsk = nullptr;
    EXPECT_EQ(pageAsked, QList<int>{0});
    EXPECT_EQ(w.Form->PageControl1->currentIndex(), 1);
    EXPECT_EQ(Texts(w.Form->ProteinGrid()), (QStringList{"MKP", "MKP"}));
    w.Form->UpdateActions();
    EXPECT_TRUE(w.Form->ActionTranslate->isEnabled());
    w.Form->ActionTranslate->trigger();
    EXPECT_EQ(w.Form->PageControl1->currentIndex(), 0);
    EXPECT_EQ(Snapshot(w.Form->DnaGrid()), before);

    w.Questions.Answer = TQuestionAnswer::No;
    ASSERT_TRUE(w.Form->OpenAlignmentFile(
        WriteFile(dir, QStringLiteral("p.fas"), ">p\nMKVLWQE\n>q\nMKVLFQE\n")));
    w.Form->UpdateActions();
    EXPECT_FALSE(w.Form->ActionTranslate->isEnabled());
}

// The cursor at the end of a row stays on the same codon through the
// translated page and back, and both views show it.
TEST(AlignEditMainForm, PageChangesKeepTheCursorInView)
{
    TWindowFixture w;
    QTemporaryDir dir;
    const QByteArray row = QByteArray("ATGAAACCCGGG").repeated(50);
    ASSERT_TRUE(w.Form->OpenAlignmentFile(
        WriteFile(dir, QStringLiteral("long.fas"), ">a\n" + row + "\n>b\n" + row + "\n")));
    w.Form->resize(800, 500);
    w.Form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.Form));
    TAlignGrid &dna = w.Form->DnaGrid();
    dna.SetCurrentCell(dna.ColumnOfSite(1), dna.FixedRows() + 1);
    QTest::keyClick(w.Form->DnaGridView, Qt::Key_End);
    const int end = dna.Col();
    ASSERT_GE(end, dna.ColumnOfSite(600));
    const auto inView = [](const TAlignGrid &AGrid) {
        return AGrid.Col() >= AGrid.LeftCol && AGrid.Col() < AGrid.LeftCol + AGrid.VisibleColCount;
    };
    ASSERT_TRUE(inView(dna));
    w.Form->PageControl1->setCurrentIndex(1);
    const TAlignGrid &protein = w.Form->ProteinGrid();
    EXPECT_GE(protein.Col(), protein.ColumnOfSite(200));
    EXPECT_EQ(protein.Row(), protein.FixedRows() + 1);
    EXPECT_TRUE(inView(protein)) << protein.Col() << " " << protein.LeftCol;
    w.Form->PageControl1->setCurrentIndex(0);
    EXPECT_LE(std::abs(dna.Col() - end), 2) << "the first site of the cursor's codon";
    EXPECT_EQ(dna.Row(), dna.FixedRows() + 1);
    EXPECT_TRUE(inView(dna)) << dna.Col() << " " << dna.LeftCol;
}

// A translation of the selected block alone holds only the selected rows
// and sites, so a kept selection is counted from the block's first row and
// first codon.
TEST(AlignEditMainForm, TranslatedBlockKeepsItsSelectionInItsOwnRows)
{
    TWindowFixture w;
    QTemporaryDir dir;
    ASSERT_TRUE(w.Form->OpenAlignmentFile(WriteFile(
        dir, QStringLiteral("c.fas"),
        ">a\nATGAAACCCGGGTTT\n>b\nATGTGGCCCGGGTTT\n>c\nATGCATCCCAAATTT\n>d\nATGAAACCC\n")));
    TAlignGrid &dna = w.Form->DnaGrid();
    const struct
    {
        int FromSite, FromSeq, ToSite, ToSeq;
        QStringList Protein;
        int PFromSite, PFromSeq, PToSite, PToSeq;
    } cases[] = {
        {4, 1, 9, 2, {"WP", "HP"}, 1, 0, 2, 1},
        {7, 2, 15, 2, {"PKF"}, 1, 0, 3, 0},
        {1, 0, 3, 3, {"M", "M", "M", "M"}, 1, 0, 1, 3},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Protein.join(',').toStdString());
        dna.SetCurrentCell(dna.ColumnOfSite(c.FromSite), c.FromSeq + dna.FixedRows());
        dna.SelectRange(c.FromSite, c.FromSeq, c.ToSite, c.ToSeq);
        ASSERT_TRUE(w.Form->TranslateToProteinPage(true, true));
        EXPECT_EQ(Texts(w.Form->ProteinGrid()), c.Protein);
        EXPECT_EQ(SelectionOf(w.Form->ProteinGrid()),
                  (std::array<int, 4>{c.PFromSite, c.PFromSeq, c.PToSite, c.PToSeq}));
    }
}

TEST(AlignEditMainForm, TypingIntoAnEmptyWindowMakesOneSequence)
{
    TWindowFixture w;
    w.Form->show();
    QTest::keyClick(w.Form, Qt::Key_A, {});
    ASSERT_EQ(w.Form->DnaGrid().NoOfSeqs(), 1);
    EXPECT_EQ(w.Form->DnaGrid().SeqText(0), QStringLiteral("a"));
    EXPECT_TRUE(w.Form->DnaGrid().GetSequence(0)->SeqName.startsWith(QStringLiteral("Sequence")));
}

TEST(AlignEditMainForm, CancellingTheCloseQuestionKeepsTheWindowAndItsData)
{
    TWindowFixture w;
    QTemporaryDir dir;
    ASSERT_TRUE(
        w.Form->OpenAlignmentFile(WriteFile(dir, QStringLiteral("a.fas"), ">a\nACGT\n>b\nACGA\n")));
    w.Form->DnaGrid().InsertText(0, 1, QStringLiteral("-"));
    w.Questions.Answer = TQuestionAnswer::Cancel;
    EXPECT_FALSE(w.Form->close());
    EXPECT_EQ(GetAlignEditMainForm(false), w.Form);
    EXPECT_EQ(w.Form->DnaGrid().SeqText(0), QStringLiteral("-ACGT"));
    // Yes without a way to save keeps it too: nothing is lost.
    w.Questions.Answer = TQuestionAnswer::Yes;
    EXPECT_FALSE(w.Form->close());
    EXPECT_FALSE(w.Form->ActionCloseExecute());
    EXPECT_EQ(w.Form->DnaGrid().NoOfSeqs(), 2);
    // Cancelling the save question of an open keeps the old alignment, and
    // the open reports that the file was not opened.
    w.Questions.Answer = TQuestionAnswer::Cancel;
    EXPECT_EQ(OpenAlignmentFile(WriteFile(dir, QStringLiteral("b.fas"), ">z\nTTTT\n")), nullptr);
    EXPECT_FALSE(w.Form->OpenAlignmentFile(dir.filePath(QStringLiteral("b.fas"))));
    EXPECT_EQ(w.Form->DnaGrid().SeqText(0), QStringLiteral("-ACGT"));
}

// Create New over unsaved work: a new data set, saved first when asked; a
// save that did not happen keeps the work.
TEST(AlignEditMainForm, CreateNewReplacesTheWorkOnlyOnceItIsSavedOrGivenUp)
{
    const QString newSet = QStringLiteral("Are you creating a new data set?");
    const QString save =
        QStringLiteral("Save the current alignment session to file (recommended)?");
    const struct
    {
        const char *Name;
        QList<TQuestionAnswer> Answers;
        bool SaveWorks;
        bool Replaced;
        QStringList Asked;
    } cases[] = {
        {"not a new set", {TQuestionAnswer::No}, true, false, {newSet}},
        {"saved", {TQuestionAnswer::Yes, TQuestionAnswer::Yes}, true, true, {newSet, save}},
        {"save failed", {TQuestionAnswer::Yes, TQuestionAnswer::Yes}, false, false, {newSet, save}},
        {"given up", {TQuestionAnswer::Yes, TQuestionAnswer::No}, false, true, {newSet, save}},
        {"cancelled", {TQuestionAnswer::Yes, TQuestionAnswer::Cancel}, true, false, {newSet, save}},
    };
    for (const auto &c : cases) {
        TWindowFixture w;
        QTemporaryDir dir;
        ASSERT_TRUE(w.Form->OpenAlignmentFile(
            WriteFile(dir, QStringLiteral("a.fas"), ">a\nACGT\n>b\nACGA\n")));
        w.Form->DnaGrid().InsertText(0, 1, QStringLiteral("-"));
        w.Form->SessionSaver = [&c](TAlignEditMainForm &AForm) {
            if (c.SaveWorks)
                AForm.DnaGrid().IsModified = false;
            return c.SaveWorks;
        };
        w.Questions.Answers = c.Answers;
        w.Questions.Asked.clear();
        w.Form->ActionNewFileExecute();
        EXPECT_EQ(w.Questions.Asked, c.Asked) << c.Name;
        if (c.Replaced) {
            EXPECT_EQ(w.Form->DnaGrid().NoOfSeqs(), 1) << c.Name;
            EXPECT_EQ(w.Form->DnaGrid().SeqText(0), QString()) << c.Name;
            EXPECT_EQ(w.Form->CurrentFile, QString()) << c.Name;
        } else {
            EXPECT_EQ(Texts(w.Form->DnaGrid()), (QStringList{"-ACGT", "ACGA"})) << c.Name;
        }
    }
}

// The main window's tray has a button for the explorer while it is open.
TEST(AlignEditMainForm, TheMainWindowsTrayHearsWhenTheExplorerOpensAndGoes)
{
    TTrayRecorder tray;
    QObject *form = nullptr;
    {
        TWindowFixture w;
        form = w.Form;
        EXPECT_TRUE(tray.Opened.isEmpty()) << "not before it is shown";
        w.Form->show();
        EXPECT_EQ(tray.Opened, QList<QObject *>{form});
        EXPECT_TRUE(tray.Closed.isEmpty());
    }
    EXPECT_EQ(tray.Closed, QList<QObject *>{form});
}

// A new alignment nobody typed into holds nothing to save: closing it, or
// opening another file over it, asks nothing. A typed residue is asked about.
TEST(AlignEditMainForm, AFreshEmptyAlignmentClosesWithoutAskingToSaveIt)
{
    TWindowFixture w;
    QTemporaryDir dir;
    w.Form->ChooseDataType = [] { return 0; };
    w.Form->ActionNewFileExecute();
    ASSERT_EQ(w.Form->DnaGrid().NoOfSeqs(), 1);
    w.Questions.Asked.clear();
    EXPECT_TRUE(w.Form->ActionCloseExecute());
    EXPECT_EQ(w.Questions.Asked, QStringList());
    w.Form->ActionNewFileExecute();
    w.Questions.Asked.clear();
    EXPECT_TRUE(
        w.Form->OpenAlignmentFile(WriteFile(dir, QStringLiteral("a.fas"), ">a\nACGT\n>b\nACGA\n")));
    EXPECT_EQ(w.Questions.Asked, QStringList());
    w.Form->DnaGrid().InsertText(0, 1, QStringLiteral("-"));
    w.Questions.Answer = TQuestionAnswer::No;
    EXPECT_TRUE(w.Form->ActionCloseExecute());
    EXPECT_EQ(w.Questions.Asked,
              QStringList{QStringLiteral("Save the current alignment session to file?")});
}

// The window as a person sees it, both pages, kept with the test output.
TEST(AlignEditMainForm, WindowScreenshots)
{
    TWindowFixture w;
    ASSERT_TRUE(
        w.Form->OpenAlignmentFile(DataPath(QStringLiteral("aligngrid/translation_input.fasta"))));
    w.Form->resize(1100, 500);
    w.Form->DnaGrid().SelectRange(3, 1, 8, 2);
    w.Form->DnaGridView->Refresh();
    QCoreApplication::processEvents();
    const QString folder =
        QCoreApplication::applicationDirPath() + QStringLiteral("/../test-output/alignment");
    QDir().mkpath(folder);
    EXPECT_TRUE(w.Form->grab().toImage().save(folder + QStringLiteral("/window_dna.png")));
    w.Form->DnaGrid().CollapseSelection();
    w.Form->PageControl1->setCurrentIndex(1);
    QCoreApplication::processEvents();
    EXPECT_TRUE(w.Form->grab().toImage().save(folder + QStringLiteral("/window_protein.png")));
}

// Copy and paste through the window's commands and the system clipboard do
// what the grid's own copy and paste do, and undo takes the paste back.
TEST(AlignEditMainForm, CopyAndPasteCommandsMatchTheGridsOwn)
{
    TWindowFixture w;
    QTemporaryDir dir;
    ASSERT_TRUE(w.Form->OpenAlignmentFile(
        WriteFile(dir, QStringLiteral("a.fas"), ">a\nACGTAC\n>b\nAC-TAA\n>c\nTTGCA\n")));
    TAlignGrid &g = w.Form->DnaGrid();
    const QString before = Snapshot(g);
    TGridFixture model(Texts(g));
    for (TAlignGrid *grid : {&g, &model.Grid}) {
        grid->SetCurrentCell(grid->ColumnOfSite(2), 1);
        grid->SetGridSelection({grid->ColumnOfSite(2), 1, grid->ColumnOfSite(4), 2});
    }
    w.Form->ActionCopy->trigger();
    model.Grid.CopyToClipboard();
    for (TAlignGrid *grid : {&g, &model.Grid})
        grid->SetCurrentCell(grid->ColumnOfSite(1), 3);
    w.Form->ActionPaste->trigger();
    model.Grid.PasteFromClipboard();
    EXPECT_EQ(Texts(g), model.Texts());
    EXPECT_NE(Snapshot(g), before);
    w.Form->ActionUndo->trigger();
    EXPECT_EQ(Snapshot(g), before);
}
