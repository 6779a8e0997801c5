// The explorer's session files, text exports and hand-off to analysis.
#include "AlignWindowTestSupport.h"
#include "SaveDialogDriver.h"

#include "alignment/ClustalW.h"
#include "alignment/ui/AlignGridView.h"
#include "alignment/ui/AlignmentWindows.h"
#include "datafiles/AlignmentSessionFile.h"
#include "datafiles/DataOpenHooks.h"
#include "foundation/RuntimeProgress.h"
#include "foundation/ui/RuntimeProgressDlg.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPushButton>
#include <QTimer>
#include <QtEndian>
#include <zlib.h>

namespace {

// The folder macro is joined to "/" by the preprocessor, so it has to be defined as a string
// literal.
QString DataPath(const QString &AName)
{
    return QStringLiteral(VEXA_TEST_DATA_DIR "/") + AName;
}

// An open that fails is recorded without ending the test. The caller then gets an empty array and
// goes on comparing with that.
QByteArray ReadAll(const QString &AFileName)
{
    QFile file(AFileName);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << AFileName.toStdString();
    return file.readAll();
}

// Three coding sequences with the fields a session keeps, in a window.
void LoadCodingAlignment(TWindowFixture &W, const QTemporaryDir &ADir)
{
    // ASSERT_TRUE returns from this helper only, so a test that calls it still runs on after a
    // failed load. The rows are deliberately uneven, 12, 12 and 6 letters, which the padding
    // checks further down rely on.
    ASSERT_TRUE(W.Form->OpenAlignmentFile(
        WriteFile(ADir, QStringLiteral("c.fas"),
                  ">human\nATGAAACCCGGG\n>chimp\nATGAAAC-CGGG\n>gorilla\nATGAAG\n")));
    TAlignGrid &g = W.Form->DnaGrid();
    TAlignGrid::FirstFurtherText(*g.GetSequence(0)) = QStringLiteral("from a zoo");
    TAlignGrid::SecondFurtherText(*g.GetSequence(1)) = QStringLiteral("AB000001");
    g.GetSequence(2)->OtherInfo = QStringLiteral("/traces/gorilla.ab1");
    g.SetMarkedSite(1, 4);
    g.SearchMotif = QStringLiteral("AAAC");
    g.HighlightFrequent = true;
    g.FrequencyThreshold = 70;
    // Grid columns and site numbers are different counts, so cells are addressed through
    // ColumnOfSite. The current cell is a corner of the selection set next.
    g.SetCurrentCell(g.ColumnOfSite(3), 2);
    g.SetGridSelection({g.ColumnOfSite(3), 2, g.ColumnOfSite(7), 3});
    QFont font = W.Form->DnaGridView->font();
    font.setItalic(true);
    W.Form->DnaGridView->setFont(font);
    // The refused-file test compares ProteinMatrix with this value again, to see that a failed
    // read did not touch the aligner's settings.
    W.Form->ClustalW->ProteinMatrix = blosum;
    W.Form->ClustalW->DNAGapOpenPenalty = 12.5;
    W.Form->ClustalW->ResetGaps = false;
}

// The array is taken by value, so the caller's bytes stay as they are. As many bytes are
// overwritten as AWith holds, which keeps the total size and the offsets of later fields
// unchanged. AOffset must be a position inside the array.
QByteArray Replaced(QByteArray ABytes, int AOffset, const QByteArray &AWith)
{
    return ABytes.replace(AOffset, AWith.size(), AWith);
}

// Signs an altered body anew. With a matching checksum the reader raises no question about damage
// and goes on to the check that the altered field is meant to reach.
QByteArray WithCrc(const QByteArray &ABody)
{
    QByteArray crc(4, '\0');
    // The cast fixes the width at four bytes. crc32 returns an unsigned long, which is eight bytes
    // on some platforms and would be written past the end of this four-byte buffer.
    qToLittleEndian(std::uint32_t(crc32(0L, reinterpret_cast<const Bytef *>(ABody.constData()),
                                        uInt(ABody.size()))),
                    crc.data());
    return ABody + crc;
}

// Gives the value as four bytes, lowest first, the order used for the session's integer fields.
// For example 1002, which is 0x3EA, becomes EA 03 00 00.
QByteArray Int32(std::int32_t AValue)
{
    QByteArray bytes(4, '\0');
    qToLittleEndian(AValue, bytes.data());
    return bytes;
}

} // namespace

TEST(AlignSessionFile, WrittenReadAndWrittenAgainGivesTheSameBytes)
{
    TWindowFixture w;
    QTemporaryDir dir;
    LoadCodingAlignment(w, dir);
    // Taken before the save, so the later comparison covers the save as well as the read.
    const QString before = Snapshot(w.Form->DnaGrid());
    const QString first = dir.filePath(QStringLiteral("first.vas"));
    ASSERT_TRUE(w.Form->SaveSession(first));
    EXPECT_FALSE(w.Form->DnaGrid().IsModified);

    // A fresh window reads it: sequences, fields, options and view come back.
    delete w.Form;
    w.Form = GetAlignEditMainForm(false);
    // The callback is a member of the window, so the new window needs its own. It reads SaveAs
    // when it is called, which lets a test change the name later.
    w.Form->ChooseSaveFile = [&](const TSaveFileRequest &) { return w.SaveAs; };
    ASSERT_TRUE(w.Form->OpenAlignmentFile(first)) << w.Messages.shown.join('\n').toStdString();
    const TAlignGrid &g = w.Form->DnaGrid();
    EXPECT_EQ(Snapshot(g), before);
    EXPECT_EQ(g.GetSequence(2)->OtherInfo, QStringLiteral("/traces/gorilla.ab1"));
    EXPECT_EQ(g.SearchMotif, QStringLiteral("AAAC"));
    EXPECT_TRUE(g.HighlightFrequent);
    EXPECT_EQ(g.FrequencyThreshold, 70);
    EXPECT_EQ(g.Selection(), (TGridRect{g.ColumnOfSite(3), 2, g.ColumnOfSite(7), 3}));
    EXPECT_TRUE(w.Form->DnaGridView->font().italic());
    EXPECT_EQ(w.Form->ClustalW->ProteinMatrix, blosum);
    EXPECT_DOUBLE_EQ(w.Form->ClustalW->DNAGapOpenPenalty, 12.5);
    EXPECT_FALSE(w.Form->ClustalW->ResetGaps);
    EXPECT_FALSE(g.IsModified);
    // Reading a session is not an edit: there is nothing to undo and nothing to save.
    EXPECT_FALSE(g.CanUndo());
    EXPECT_EQ(w.Form->CurrentFile, first);

    const QString second = dir.filePath(QStringLiteral("second.vas"));
    ASSERT_TRUE(w.Form->SaveSession(second));
    // Whole files are compared, so a stored setting that has no check of its own above is still
    // caught if it changes on the way. It also means that the content must not depend on the
    // file's name.
    EXPECT_EQ(ReadAll(second), ReadAll(first));

    // The trailer is zlib's CRC-32 of every byte before it.
    const QByteArray bytes = ReadAll(first);
    const QByteArray body = bytes.left(bytes.size() - 4);
    EXPECT_EQ(qFromLittleEndian<std::uint32_t>(bytes.constData() + body.size()),
              std::uint32_t(
                  crc32(0L, reinterpret_cast<const Bytef *>(body.constData()), uInt(body.size()))));
}

TEST(AlignSessionFile, SaveCommandNamesTheFileAndAsksOnlyForANewName)
{
    TWindowFixture w;
    QTemporaryDir dir;
    LoadCodingAlignment(w, dir);
    // The callback records the name it was offered before it returns, so the proposal can be
    // checked even when the save is cancelled. SaveAs has not been set at this point, and the
    // command takes the fixture's initial value as a cancel.
    QString proposed;
    w.Form->ChooseSaveFile = [&](const TSaveFileRequest &ARequest) {
        proposed = ARequest.Proposed;
        return w.SaveAs;
    };
    w.Form->DnaGrid().InsertText(0, 1, QStringLiteral("-"));
    // Cancel: nothing written, the alignment still modified.
    EXPECT_FALSE(w.Form->ActionSaveSessionExecute());
    // The window shows c.fas, so the folder and base name are kept and the extension becomes the
    // session's.
    EXPECT_EQ(proposed, dir.filePath(QStringLiteral("c.vas"))) << "beside the file it shows";
    w.Form->ActionExportFASTA->trigger();
    EXPECT_EQ(proposed, dir.filePath(QStringLiteral("c.fas"))) << "an export too";
    EXPECT_TRUE(w.Form->DnaGrid().IsModified);

    // The typed name has an extension, but not the session's one. The session extension is
    // therefore added and does not replace it: work.session becomes work.session.vas.
    w.SaveAs = dir.filePath(QStringLiteral("work.session"));
    ASSERT_TRUE(w.Form->ActionSaveSessionExecute());
    const QString written = dir.filePath(QStringLiteral("work.session.vas"));
    EXPECT_TRUE(QFileInfo::exists(written));
    // The name as typed must not appear on disk. The title and CurrentFile follow the completed
    // name.
    EXPECT_FALSE(QFileInfo::exists(w.SaveAs));
    EXPECT_EQ(w.Form->CurrentFile, written);
    EXPECT_TRUE(
        w.Form->windowTitle().endsWith(QStringLiteral("Alignment Explorer (work.session.vas)")));
    EXPECT_FALSE(w.Form->DnaGrid().IsModified);

    // A folder that cannot be written: told, and the alignment stays modified.
    w.Form->DnaGrid().InsertText(0, 1, QStringLiteral("-"));
    w.SaveAs = dir.filePath(QStringLiteral("no/such/folder/x.vas"));
    w.Messages.shown.clear();
    EXPECT_FALSE(w.Form->ActionSaveSessionExecute());
    EXPECT_EQ(w.Messages.shown.size(), 1);
    // The good save had cleared the mark and the insertion after it set it again, so a true value
    // here shows that the failed save left it alone.
    EXPECT_TRUE(w.Form->DnaGrid().IsModified);
    // A failed save must not rename the session, so this is still the file of the last save that
    // worked.
    EXPECT_EQ(w.Form->CurrentFile, written);
}

// Stop in the save's progress window ends the save and keeps the session
// saved before; the alignment stays modified.
TEST(AlignSessionFile, StopInTheProgressWindowKeepsTheSavedSession)
{
    TWindowFixture w;
    QTemporaryDir dir;
    LoadCodingAlignment(w, dir);
    const QString file = dir.filePath(QStringLiteral("kept.vas"));
    ASSERT_TRUE(w.Form->SaveSession(file));
    const QByteArray saved = ReadAll(file);
    // After this edit the session's bytes would differ from the saved ones, so an overwritten file
    // would show in the comparison below.
    w.Form->DnaGrid().InsertText(0, 1, QStringLiteral("-"));
    InstallRuntimeProgressWindow();
    bool stopped = false;
    // The timer has to be queued before SaveSession, which does not return until the save ends. It
    // fires when the save first runs the event loop, with the progress window as the active modal
    // widget. If no such window is up, the ASSERT leaves just this lambda and stopped stays false,
    // which is checked after the save.
    QTimer::singleShot(0, [&] {
        auto *window = qobject_cast<TRuntimeProgressDlg *>(QApplication::activeModalWidget());
        ASSERT_NE(window, nullptr);
        window->StopBitBtn()->click();
        stopped = true;
    });
    EXPECT_FALSE(w.Form->SaveSession(file));
    // The factory is global state. Emptying it keeps the progress window out of the tests that run
    // later in the same process.
    SetRuntimeProgressViewFactory({});
    EXPECT_TRUE(stopped);
    EXPECT_EQ(ReadAll(file), saved);
    // The trailing star in the pattern also matches a partly written file left beside the session
    // under a longer name.
    EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("*.vas*")}, QDir::Files),
              QStringList{QStringLiteral("kept.vas")});
    EXPECT_TRUE(w.Form->DnaGrid().IsModified);
    // The user chose to stop, so this is no error and no message box is due.
    EXPECT_TRUE(w.Messages.shown.isEmpty()) << w.Messages.shown.join('\n').toStdString();
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST(AlignSessionFile, RefusedFilesLeaveTheGridAsItWas)
{
    TWindowFixture w;
    QTemporaryDir dir;
    LoadCodingAlignment(w, dir);
    const QString good = dir.filePath(QStringLiteral("good.vas"));
    ASSERT_TRUE(w.Form->SaveSession(good));
    const QByteArray bytes = ReadAll(good);
    // Fields are patched in the body without its four-byte trailer, and WithCrc then adds a fresh
    // one.
    const QByteArray body = bytes.left(bytes.size() - 4);
    // The aligner block is 2 names, 9 doubles, 2 integers and 5 flags.
    const int clustalBlock = 4 + 4 + 4 + 7 + 9 * 8 + 2 * 4 + 5;

    // This copy keeps its old trailer, so the checksum no longer matches and the reader has to
    // ask.
    QByteArray flipped = bytes;
    // Sequences are stored as plain text, so the letters can be searched for. The third one
    // changes from G to C, which makes human read ATCAAACCCGGG if the user accepts the damage. The
    // other two rows do not contain the searched text.
    flipped[flipped.indexOf("ATGAAACCCGGG") + 2] = 'C';
    struct TCase
    {
        const char *Name;
        QByteArray Bytes;
        const char *Message; // the start of the one box shown; "" for none
        // The reply given to a question, should one be asked. In the cases with a valid checksum
        // it should go unused.
        TQuestionAnswer Answer;
        // The result expected from ReadSessionFile.
        bool Read;
    };
    // The patches land on 32-bit fields: file version at byte 4, platform at 8, grid version at
    // 12, and the sequence count eight bytes before the first name. The aligner block ends the
    // body, and cutting it takes 19 + 72 + 8 + 5 = 104 bytes. The added "x" in one case shifts the
    // trailer, so the checksum fails and the question comes first. The search for "iub" gives its
    // length as 4 because it includes the zero byte after the name, which the three letters
    // written over it leave in place.
    const TCase cases[] = {
        {"flipped, answer No", flipped, "", TQuestionAnswer::No, false},
        {"flipped, answer Yes", flipped, "", TQuestionAnswer::Yes, true},
        {"newer file version", WithCrc(Replaced(body, 4, Int32(1002))),
         "VEXA Encountered an error while attempting to read the supplied VAS file.\nThis "
         "alignment session file was "
         "written by a newer version of VEXA (file version 1002)",
         TQuestionAnswer::Yes, false},
        {"newer grid version", WithCrc(Replaced(body, 12, Int32(1100))),
         "VEXA Encountered an error while attempting to read the supplied VAS file.\nThis "
         "alignment session file was "
         "written by a newer version of VEXA (grid version 1100)",
         TQuestionAnswer::Yes, false},
        {"old version", WithCrc(Replaced(body, 4, Int32(110))), "Not yet implemented",
         TQuestionAnswer::Yes, false},
        {"32-bit platform", WithCrc(Replaced(body, 8, Int32(1))),
         "VEXA Encountered an error while attempting to read the supplied VAS file.\nIncompatible "
         "session file. The "
         "file was generated by a Windows 32-bit system but this is a Windows 64-bit system",
         TQuestionAnswer::Yes, false},
        {"no aligner block, answer Yes", WithCrc(body.left(body.size() - clustalBlock)),
         "VEXA Encountered an error while attempting to read the supplied VAS file.\nThe file is "
         "damaged",
         TQuestionAnswer::Yes, false},
        {"no aligner block, answer No", WithCrc(body.left(body.size() - clustalBlock)) + "x", "",
         TQuestionAnswer::No, false},
        {"a million sequences claimed",
         WithCrc(Replaced(body, body.indexOf("human") - 8, Int32(1000000))),
         "VEXA Encountered an error while attempting to read the supplied VAS file.\nThe alignment "
         "session file is "
         "damaged: it claims 1000000 sequences.",
         TQuestionAnswer::Yes, false},
        {"no session at all", QByteArray(">a\nACGT\n"), "The file ", TQuestionAnswer::Yes, false},
        {"unknown matrix", WithCrc(Replaced(body, body.indexOf(QByteArray("iub\0", 4)), "xyz")),
         "VEXA Encountered an error while attempting to read the supplied VAS file.\nThe alignment "
         "session file is "
         "damaged: \"xyz\" is no weight matrix.",
         TQuestionAnswer::Yes, false},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        // Loaded anew for each case, because a case that is read replaces the grid. The message
        // and question logs are cleared after this, so what they hold comes from the session read
        // alone.
        LoadCodingAlignment(w, dir);
        const QString before = Snapshot(w.Form->DnaGrid());
        w.Messages.shown.clear();
        w.Questions.Asked.clear();
        w.Questions.Answer = c.Answer;
        EXPECT_EQ(w.Form->ReadSessionFile(WriteFile(dir, QStringLiteral("case.vas"), c.Bytes)),
                  c.Read);
        if (c.Read) {
            // The changed letter shows that the grid was filled from the damaged file and is not
            // simply the alignment loaded before it.
            EXPECT_EQ(w.Form->DnaGrid().SeqText(0), QStringLiteral("ATCAAACCCGGG"));
        } else {
            // A refusal must leave both the grid and the aligner's settings alone, whichever check
            // turned the file down.
            EXPECT_EQ(Snapshot(w.Form->DnaGrid()), before);
            EXPECT_EQ(w.Form->ClustalW->ProteinMatrix, blosum);
        }
        if (*c.Message) {
            // Fatal, because the next line indexes the first message. Only the start is compared,
            // so the text that follows it is free to vary.
            ASSERT_EQ(w.Messages.shown.size(), 1);
            EXPECT_TRUE(w.Messages.shown[0].startsWith(QString::fromUtf8(c.Message)))
                << w.Messages.shown[0].toStdString();
        } else
            EXPECT_TRUE(w.Messages.shown.isEmpty()) << w.Messages.shown.join('\n').toStdString();
    }
    // Only the damaged files asked whether to read them anyway.
    w.Questions.Asked.clear();
    w.Questions.Answer = TQuestionAnswer::No;
    w.Form->ReadSessionFile(WriteFile(dir, QStringLiteral("case.vas"), flipped));
    // Exactly one question for one damaged file. The ASSERT also guards the index below.
    ASSERT_EQ(w.Questions.Asked.size(), 1);
    EXPECT_TRUE(w.Questions.Asked[0].startsWith(
        QStringLiteral("Cyclic Redundancy Check (CRC) has failed")));
}

TEST(AlignSessionFile, AnEmptyOrOneSequenceAlignmentRoundTrips)
{
    TWindowFixture w;
    QTemporaryDir dir;
    // A row of protein letters with a gap, so the kind of data has to survive the round trip along
    // with the text.
    ASSERT_TRUE(
        w.Form->OpenAlignmentFile(WriteFile(dir, QStringLiteral("one.fas"), ">only\nMKV-L\n")));
    const QString one = dir.filePath(QStringLiteral("one.vas"));
    ASSERT_TRUE(w.Form->SaveSession(one));
    ASSERT_TRUE(w.Form->ReadSessionFile(one));
    EXPECT_EQ(Texts(w.Form->DnaGrid()), QStringList{QStringLiteral("MKV-L")});
    EXPECT_FALSE(w.Form->DnaGrid().IsDNA());

    // Closing empties the grid, which makes the next session one with no sequences. Such a file is
    // valid and must read back as an empty grid, not be refused.
    w.Form->ActionCloseExecute();
    const QString empty = dir.filePath(QStringLiteral("empty.vas"));
    ASSERT_TRUE(w.Form->SaveSession(empty));
    ASSERT_TRUE(w.Form->ReadSessionFile(empty));
    EXPECT_TRUE(w.Form->DnaGrid().IsEmpty());
}

// A session file that is refused leaves no explorer named after it: the
// message says why, and the window does not take the file as its own.
TEST(AlignSessionFile, ARefusedSessionOpensNoExplorerForIt)
{
    TWindowFixture w;
    QTemporaryDir dir;
    // The binary sample holds zero bytes, so its length of 20 is given explicitly; without it the
    // array would end at the first zero. The last file contains readable FASTA text but is refused
    // all the same, so readable content is not enough under that extension.
    const struct
    {
        const char *Name;
        QByteArray Bytes;
    } cases[] = {{"empty.vas", QByteArray()},
                 {"binary.vas", QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\x01\0", 20)},
                 {"text.vasx", QByteArray(">a\nACGT\n")}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        w.Messages.shown.clear();
        const QString file = WriteFile(dir, QLatin1String(c.Name), c.Bytes);
        EXPECT_FALSE(w.Form->OpenAlignmentFile(file));
        EXPECT_EQ(w.Messages.shown.size(), 1) << w.Messages.shown.join('\n').toStdString();
        // completeBaseName drops the last extension, so the title is searched for "empty",
        // "binary" and "text".
        EXPECT_FALSE(w.Form->windowTitle().contains(QFileInfo(file).completeBaseName()))
            << w.Form->windowTitle().toStdString();
        EXPECT_TRUE(w.Form->DnaGrid().IsEmpty());
    }
}

// ---- exports ----

TEST(AlignExports, TextsOfEachFormat)
{
    struct TCase
    {
        const char *Name;
        QStringList Texts;
        bool Dna;
        bool Force;
        // Null in the case of sixty letters, which is checked by its endings alone.
        const char *Fasta;
        const char *NexusMatrix;     // the lines after "matrix" and the empty one, a row each
        const char *NativeSequences; // the lines after the header
    };
    // At this length the native text gains one more line end: two empty lines follow the sequence,
    // where a shorter row has one.
    const QString sixty = QString(60, QLatin1Char('A'));
    // FASTA keeps the letters as they are, while NEXUS and the native format write "?" for N in
    // nucleotides and for X or x in proteins. NEXUS pads short rows in any case, so AC becomes
    // AC--- beside ACGTN. FASTA and native pad only when ForceAlignment is set, and the native
    // text puts the padding on a line of its own, as in "M?" followed by "-".
    const TCase cases[] = {
        {"ragged nucleotide with N",
         {"ACGTN", "AC"},
         true,
         false,
         ">S1\nACGTN\n>S2\nAC\n",
         "S1 ACGT?\nS2 AC---\n;\nend;\n",
         "#S1\nACGT?\n\n#S2\nAC\n\n"},
        {"padded protein with x",
         {"MKX", "Mx"},
         false,
         true,
         ">S1\nMKX\n>S2\nMx-\n",
         "S1 MK?\nS2 M?-\n;\nend;\n",
         "#S1\nMK?\n\n#S2\nM?\n-\n"},
        {"sixty residues end with an empty line", {sixty}, true, true, nullptr, nullptr, nullptr},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        TGridFixture f(c.Texts, c.Dna);
        f.Grid.ForceAlignment = c.Force;
        // A coding grid gets a domain line between the header and the first name, which would
        // become part of the compared native text.
        f.Grid.SetIsProteinCoding(false);
        f.Grid.SetTitle(QStringLiteral("T"));
        const QString nexus = QString::fromLatin1(f.Grid.NEXUSText());
        const QString native = QString::fromLatin1(f.Grid.NativeFormatText());
        if (!c.Fasta) {
            EXPECT_TRUE(
                nexus.endsWith(QStringLiteral("\nS1 ") + sixty + QStringLiteral("\n;\nend;\n")));
            EXPECT_TRUE(
                native.endsWith(QStringLiteral("#S1\n") + sixty + QStringLiteral("\n\n\n")));
            continue;
        }
        EXPECT_EQ(QString::fromLatin1(f.Grid.FASTAText()), QString::fromLatin1(c.Fasta));
        // The header is skipped by searching for the line that ends it, so these cases depend on
        // the rows alone.
        const QString matrixStart = QStringLiteral("       matrix\n\n");
        EXPECT_EQ(nexus.mid(nexus.indexOf(matrixStart) + matrixStart.size()),
                  QString::fromLatin1(c.NexusMatrix));
        EXPECT_EQ(native.mid(native.indexOf(QStringLiteral("\n\n")) + 2),
                  QString::fromLatin1(c.NativeSequences));
    }
}

TEST(AlignExports, NativeHeaderAndNameLines)
{
    // Blanks in names and in the code table become underscores. The group follows the name in
    // braces and the information text in double quotes, each joined by an underscore, so "Homo
    // sapiens" in "Primates" gives #Homo_sapiens_{Primates}.
    TGridFixture f({QStringLiteral("ATGAAA"), QStringLiteral("ATGAAG")});
    f.Grid.SetTitle(QStringLiteral("Apes"));
    f.Grid.SetIsProteinCoding(true);
    f.Grid.CodeTableName = QStringLiteral("Vertebrate Mitochondrial");
    f.Grid.GetSequence(0)->SeqName = QStringLiteral("Homo sapiens");
    f.Grid.GetSequence(0)->GroupName = QStringLiteral("Primates");
    f.Grid.GetSequence(1)->SeqName = QStringLiteral("Pan troglodytes");
    // A group made up of a blank counts as no group, so no braces are expected for this sequence.
    f.Grid.GetSequence(1)->GroupName = QStringLiteral(" ");
    TAlignGrid::FirstFurtherText(*f.Grid.GetSequence(1)) = QStringLiteral("common chimp");
    EXPECT_EQ(QString::fromLatin1(f.Grid.NativeFormatText()),
              QStringLiteral(
                  "#vexa\n!Title Apes;\n!Format DataType=DNA indel=- "
                  "CodeTable=Vertebrate_Mitochondrial;\n\n"
                  "!Domain=Data property=Coding CodonStart=1;\n#Homo_sapiens_{Primates}\nATGAAA\n\n"
                  "#Pan_troglodytes_\"common_chimp\"\nATGAAG\n\n"));
    // Without a table name the whole CodeTable entry is left out, not written with an empty value.
    f.Grid.CodeTableName.clear();
    EXPECT_TRUE(f.Grid.NativeFormatText().contains("\n!Format DataType=DNA indel=-;\n"));
    // For protein the domain line has to go too: the first name is expected straight after the
    // header, although this test never clears the coding flag itself.
    f.Grid.SetIsDNA(false);
    EXPECT_TRUE(f.Grid.NativeFormatText().contains("\n!Format DataType=Protein indel=-;\n\n#Homo"));
}

TEST(AlignExports, EmptyGridWritesNoFileAndAnExportKeepsTheUnsavedMark)
{
    QTemporaryDir dir;
    TGridFixture empty;
    const QString name = dir.filePath(QStringLiteral("x"));
    empty.Grid.ExportToFASTA(name);
    empty.Grid.ExportToNEXUS(name);
    empty.Grid.ExportToNativeFormat(name);
    // The three exports share one name, so a single check covers them. An empty grid is passed
    // over without an exception.
    EXPECT_FALSE(QFileInfo::exists(name));

    TGridFixture f({QStringLiteral("ACGT")});
    f.Grid.IsModified = true;
    f.Grid.ExportToNEXUS(name);
    EXPECT_EQ(ReadAll(name), f.Grid.NEXUSText());
    // A copy is no save of the session.
    EXPECT_TRUE(f.Grid.IsModified);
    // A file that cannot be written is reported, and the grid stays modified.
    f.Grid.IsModified = true;
    // The grid's own export reports a failure by throwing. No window is involved here that could
    // show a message.
    EXPECT_THROW(f.Grid.ExportToFASTA(dir.filePath(QStringLiteral("no/folder/x.fas"))), EVexaError);
    EXPECT_TRUE(f.Grid.IsModified);
}

// The committed fixture is what the grid writes for names NEXUS must quote;
// tests/data/alignexport/read_with_peers.sh reads it with dendropy, Biopython
// and ape and records the names and sequences each one got.
TEST(AlignExports, NexusAndFastaAsThreeReadersSeeThem)
{
    // The second row has 8 letters against 10 in the others, and the first contains an N, so both
    // padding and missing data are put to the readers.
    TGridFixture f({QStringLiteral("ACGTNACGTA"), QStringLiteral("ACG-TACG"),
                    QStringLiteral("AAAAACCCCC"), QStringLiteral("GGGGGTTTTT")});
    const QStringList names = {QStringLiteral("Homo sapiens"), QStringLiteral("Homo sapiens(2)"),
                               QStringLiteral("clone:17"), QStringLiteral("Mus musculus 'wild'")};
    for (int i = 0; i < names.size(); ++i)
        f.Grid.GetSequence(i)->SeqName = names[i];
    f.Grid.SetTitle(QStringLiteral("Peer check"));
    f.Grid.ForceAlignment = false;
    // The comparison is byte for byte. A deliberate change in either writer means renewing these
    // two files and then the recorded answers of the readers, or the checks below describe an
    // older text.
    EXPECT_EQ(f.Grid.NEXUSText(), ReadAll(DataPath(QStringLiteral("alignexport/names.nexus"))));
    EXPECT_EQ(f.Grid.FASTAText(), ReadAll(DataPath(QStringLiteral("alignexport/names.fas"))));

    // Blanks became underscores, which the NEXUS readers may turn back; ape
    // drops every quote from a name.
    auto same = [](const QString &AReader, QString A, QString B) {
        // Both names are copies and may be altered here. For ape, "Mus musculus 'wild'" is
        // compared without its quotes; for the other readers the quotes have to be there.
        if (AReader == QLatin1String("ape"))
            B.remove('\'');
        return A.replace('_', ' ') == B.replace('_', ' ');
    };
    int rows = 0;
    for (const QString &line :
         QString::fromUtf8(ReadAll(DataPath(QStringLiteral("alignexport/names_peers.txt"))))
             .split('\n', Qt::SkipEmptyParts)) {
        if (line.startsWith('#'))
            continue;
        // The fields are the reader, the index of the sequence, the name it got and the sequence
        // it got.
        const QStringList fields = line.split('\t');
        ASSERT_EQ(fields.size(), 4) << line.toStdString();
        SCOPED_TRACE(line.toStdString());
        const int index = fields[1].toInt();
        EXPECT_TRUE(same(fields[0], fields[2], names.at(index)));
        // NEXUS readers see N as missing data and every row padded.
        QString expected = f.Grid.SeqText(index);
        // Ten is the length of the longest row. Row 1, ACG-TACG, gets two gaps and becomes
        // ACG-TACG--, and row 0 becomes ACGT?ACGTA. FASTA carries neither change, so its reader is
        // held to the grid's own text.
        if (fields[0] != QLatin1String("biopython-fasta"))
            expected = expected.replace('N', '?') + QString(10 - expected.size(), '-');
        // Case is ignored because a reader may hand the letters back in its own case.
        EXPECT_EQ(fields[3].toUpper(), expected.toUpper());
        ++rows;
    }
    // Four records for each of the four sequences. Without this count an empty or shortened file
    // would pass, as the loop would have nothing to compare.
    EXPECT_EQ(rows, 4 * 4);
}

TEST(AlignExports, NativeExportReadsBackThroughTheProjectsReader)
{
    TWindowFixture w;
    QTemporaryDir dir;
    LoadCodingAlignment(w, dir);
    // The coding alignment is closed first, so the protein file opens in an emptied window.
    w.Form->ActionCloseExecute();
    ASSERT_TRUE(w.Form->OpenAlignmentFile(WriteFile(
        dir, QStringLiteral("p.fas"), ">alpha one\nMKVLAX-IL\n>beta\nMKVL\n>gamma\nMRVLAAGIL\n")));
    w.SaveAs = dir.filePath(QStringLiteral("p-out"));
    // Stands in for the title prompt. The text set here is written to the file, and the title
    // check after reading it back shows that it got there.
    w.Form->AskText = [](const QString &ACaption, const QString &APrompt, QString &AText) {
        EXPECT_EQ(ACaption, QStringLiteral("Title"));
        EXPECT_EQ(APrompt, QStringLiteral("Input title of the data"));
        AText = QStringLiteral("Three proteins");
        return true;
    };
    w.Questions.Asked.clear();
    w.Form->DnaGrid().ForceAlignment = false;
    w.Form->ActionExportVEXAExecute();
    const QString written = dir.filePath(QStringLiteral("p-out.vex"));
    ASSERT_TRUE(QFileInfo::exists(written));
    EXPECT_TRUE(w.Questions.Asked.isEmpty()); // protein data: no coding question
    EXPECT_EQ(w.Form->LastNativeFile, written);
    // The native export also renames the session after itself, p-out.vex giving p-out.vas. The
    // NEXUS export, by contrast, leaves the window's title as it was.
    EXPECT_EQ(w.Form->CurrentFile, dir.filePath(QStringLiteral("p-out.vas")));
    // The export must leave this setting as the user had it.
    EXPECT_FALSE(w.Form->DnaGrid().ForceAlignment);

    ASSERT_TRUE(w.Form->OpenAlignmentFile(written)) << w.Messages.shown.join('\n').toStdString();
    const TAlignGrid &g = w.Form->DnaGrid();
    ASSERT_EQ(g.NoOfSeqs(), 3);
    EXPECT_EQ(g.Title(), QStringLiteral("Three proteins"));
    EXPECT_FALSE(g.IsDNA());
    EXPECT_EQ(g.GetSequence(0)->SeqName, QStringLiteral("alpha one"));
    // Unknown residues come back as "?", so the X of the first row is not restored. The four
    // letters of the second row come back with five gaps, to the full length of nine.
    EXPECT_EQ(Texts(g), (QStringList{QStringLiteral("MKVLA?-IL"), QStringLiteral("MKVL-----"),
                                     QStringLiteral("MRVLAAGIL")}));
}

// The native readers end an information text at its next double quote.
TEST(AlignExports, InformationTextsWithDoubleQuotesReadBackUnharmed)
{
    TWindowFixture w;
    QTemporaryDir dir;
    ASSERT_TRUE(w.Form->OpenAlignmentFile(
        WriteFile(dir, QStringLiteral("q.fas"), ">a\nACGTAC\n>b\nACGTTC\n")));
    TAlignGrid &g = w.Form->DnaGrid();
    // Copied before the export, because opening the written file replaces the content of this same
    // window.
    const QStringList texts = Texts(g);
    TAlignGrid::FirstFurtherText(*g.GetSequence(0)) = QStringLiteral("the \"wild\" type");
    // The hardest text: written as it is, the name line would hold three double quotes in a row.
    TAlignGrid::FirstFurtherText(*g.GetSequence(1)) = QStringLiteral("\"");
    const QString written = dir.filePath(QStringLiteral("q.vex"));
    g.ExportToNativeFormat(written);
    // Double quotes inside the text are written as single ones, so the pair around it is the only
    // one on the line.
    EXPECT_TRUE(ReadAll(written).contains("#a_\"the_'wild'_type\"\nACGTAC\n"));
    w.Messages.shown.clear();
    ASSERT_TRUE(w.Form->OpenAlignmentFile(written)) << w.Messages.shown.join('\n').toStdString();
    EXPECT_TRUE(w.Messages.shown.isEmpty()) << w.Messages.shown.join('\n').toStdString();
    ASSERT_EQ(w.Form->DnaGrid().NoOfSeqs(), 2);
    // The name and letters after the awkward text must be intact, which shows that the reader
    // found the end of each information text.
    EXPECT_EQ(w.Form->DnaGrid().GetSequence(1)->SeqName, QStringLiteral("b"));
    EXPECT_EQ(Texts(w.Form->DnaGrid()), texts);
}

TEST(AlignExports, HandOffWritesPaddedNativeDataAndDeletesItAfterwards)
{
    TWindowFixture w;
    QTemporaryDir dir;
    LoadCodingAlignment(w, dir);
    QString handed;
    QByteArray content;
    // The file exists only while this callback runs, so its content has to be read in here. The
    // flag and the disabled action are checked here too, since both are reset by the time the
    // command returns.
    w.Form->HandOffToAnalysis = [&](const QString &AFileName) {
        EXPECT_TRUE(w.Form->AnalysisHandOff);
        EXPECT_FALSE(w.Form->ActionAnalyze->isEnabled());
        handed = AFileName;
        content = ReadAll(AFileName);
        return true;
    };
    // The data handed over is padded even with this setting off, and the setting must still be off
    // afterwards.
    w.Form->DnaGrid().ForceAlignment = false;
    w.Questions.Asked.clear();
    // The answer No keeps the coding line out of the file, so the first name follows straight
    // after the header.
    w.Questions.Answer = TQuestionAnswer::No;
    w.Form->ActionAnalyzeExecute();
    ASSERT_FALSE(handed.isEmpty());
    EXPECT_EQ(QFileInfo(handed).fileName(), QStringLiteral("PhyloAnalysis.vex"));
    EXPECT_FALSE(QFileInfo::exists(handed));
    EXPECT_EQ(w.Questions.Asked,
              QStringList{QStringLiteral("Protein-coding nucleotide sequence data?")});
    EXPECT_TRUE(content.startsWith(
        "#vexa\n!Title Phylogenetic Analysis;\n!Format DataType=DNA indel=-;\n\n#human"));
    // Six letters are filled up with six gaps to the alignment's length of 12.
    EXPECT_TRUE(content.contains("#gorilla\nATGAAG\n------\n"));
    EXPECT_FALSE(w.Form->DnaGrid().ForceAlignment);
    EXPECT_FALSE(w.Form->AnalysisHandOff);
    EXPECT_TRUE(w.Form->ActionAnalyze->isEnabled());
}

// Edits exported to FASTA, NEXUS or VEXA or handed to the analysis are not
// saved in the session: closing the window, or opening another file in it
// from the main window, still asks to save them.
TEST(AlignExports, AnExportOrHandOffLeavesTheEditsUnsaved)
{
    const struct
    {
        const char *Name;
        // The commands share one signature, so a single loop can run them through a member
        // pointer.
        void (TAlignEditMainForm::*Command)();
    } cases[] = {
        {"FASTA", &TAlignEditMainForm::ActionExportFASTAExecute},
        {"NEXUS", &TAlignEditMainForm::ActionExportPaupExecute},
        {"VEXA", &TAlignEditMainForm::ActionExportVEXAExecute},
        {"analysis", &TAlignEditMainForm::ActionAnalyzeExecute},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        // A new window for each command, so the unsaved mark of one case cannot carry over into
        // the next.
        TWindowFixture w;
        QTemporaryDir dir;
        LoadCodingAlignment(w, dir);
        w.Form->HandOffToAnalysis = [](const QString &) { return true; };
        // The gap at the front of the first row serves as the marker of the edit and is looked for
        // again at the end.
        w.Form->DnaGrid().InsertText(0, 1, QStringLiteral("-"));
        w.SaveAs = dir.filePath(QStringLiteral("copy"));
        w.Questions.Answer = TQuestionAnswer::No;
        (w.Form->*c.Command)();
        EXPECT_TRUE(w.Form->DnaGrid().IsModified);
        w.Questions.Asked.clear();
        // Cancel has to stop the opening altogether: the call returns false and the edited row is
        // still in the grid. The log was cleared first, so a question asked by the command itself
        // is not counted.
        w.Questions.Answer = TQuestionAnswer::Cancel;
        const QString other = WriteFile(dir, QStringLiteral("other.fas"), ">a\nACGT\n>b\nACGA\n");
        EXPECT_FALSE(w.Form->OpenAlignmentFile(other));
        EXPECT_EQ(w.Questions.Asked,
                  QStringList{QStringLiteral("Save the current alignment session to file?")});
        EXPECT_EQ(w.Form->DnaGrid().SeqText(0).left(1), QStringLiteral("-"));
    }
}

TEST(AlignSessionFile, TheMainWindowOpensSessionsInTheExplorer)
{
    TWindowFixture w;
    QTemporaryDir dir;
    LoadCodingAlignment(w, dir);
    const QStringList texts = Texts(w.Form->DnaGrid());
    const QString session = dir.filePath(QStringLiteral("kept.vas"));
    ASSERT_TRUE(w.Form->SaveSession(session));
    // The window is emptied first, so the rows found later can only have come from the session
    // file.
    w.Form->ActionCloseExecute();

    // The hooks are global and are put back at the end. The checks in between are the non-fatal
    // kind, so a failed one does not skip that step.
    const TDataOpenHooks previous = DataOpenHooks();
    InstallAlignmentWindows();
    IAlignmentWindows *windows = DataOpenHooks().Alignment;
    QString filter;
    // Stands in for the file dialog and keeps the filter it was given.
    w.Form->ChooseOpenFile = [&](const QString &AFilter) {
        filter = AFilter;
        return session;
    };
    // Data/Open Saved Alignment Session.
    EXPECT_TRUE(windows->OpenAlignmentSession());
    EXPECT_EQ(filter, TAlignEditMainForm::SessionFilter());
    EXPECT_TRUE(w.Form->isVisible());
    // The rows are looked for in the fixture's window, so the hook must use the explorer that
    // exists and not open a second one.
    EXPECT_EQ(Texts(w.Form->DnaGrid()), texts);

    // A session named on the command line or dropped on the main window.
    w.Form->ActionCloseExecute();
    EXPECT_TRUE(windows->OpenAlignmentFile(session));
    EXPECT_EQ(Texts(w.Form->DnaGrid()), texts);
    SetDataOpenHooks(previous);
}

// The NEXUS export keeps a NEXUS extension the user typed and adds ".nexus"
// to any other name. The window's title keeps naming its own file.
TEST(AlignExports, TheNexusExportKeepsATypedExtension)
{
    TWindowFixture w;
    QTemporaryDir dir;
    LoadCodingAlignment(w, dir);
    const QString title = w.Form->windowTitle();
    const struct
    {
        const char *Typed, *Written;
    } cases[] = {{"name.nex", "name.nex"},
                 {"name.nexus", "name.nexus"},
                 {"name", "name.nexus"},
                 {"name.txt", "name.txt.nexus"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Typed);
        // Set anew in each round because the lambda refers to the loop's current case, which is
        // gone once the round ends.
        w.Form->ChooseSaveFile = [&](const TSaveFileRequest &) {
            return dir.filePath(QLatin1String(c.Typed));
        };
        w.Form->ActionExportPaupExecute();
        EXPECT_EQ(w.Form->windowTitle(), title);
        const QString written = dir.filePath(QLatin1String(c.Written));
        EXPECT_TRUE(QFileInfo::exists(written));
        EXPECT_TRUE(ReadAll(written).startsWith("#NEXUS"));
        // Two of the cases write name.nexus, so the file is removed to let the next one start
        // clean. The listing after it then shows that no second file was made, such as one under
        // the typed name.
        QFile::remove(written);
        EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("name*")}, QDir::Files),
                  QStringList());
    }
}

// Each save of the explorer asks about the file it writes, which has the
// extension of its kind added to the name typed unless it ends in one; the
// file of the typed name is left alone.
TEST(AlignExports, EverySaveAsksAboutTheFileItWrites)
{
    TWindowFixture w;
    QTemporaryDir dir;
    LoadCodingAlignment(w, dir);
    // The explorer's own save dialog, as a user meets it.
    TAlignEditMainForm plain;
    // The callback is copied from an untouched window, which stays alive through the saves below.
    w.Form->ChooseSaveFile = plain.ChooseSaveFile;
    // The typed names end in something other than the extension of their kind. x.vasx merely
    // begins like the session's extension, so it becomes x.vasx.vas. The session row has no
    // pointer because that command returns a bool and does not fit the type.
    const struct
    {
        const char *Name, *Typed, *Written;
        void (TAlignEditMainForm::*Save)();
    } cases[] = {
        {"FASTA", "n1.txt", "n1.txt.fas", &TAlignEditMainForm::ActionExportFASTAExecute},
        {"NEXUS", "exp", "exp.nexus", &TAlignEditMainForm::ActionExportPaupExecute},
        {"VEXA", "exp.meg", "exp.meg.vex", &TAlignEditMainForm::ActionExportVEXAExecute},
        {"session", "x.vasx", "x.vasx.vas", nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        const QString typed = dir.filePath(QLatin1String(c.Typed));
        const QString written = dir.filePath(QLatin1String(c.Written));
        // Both the typed and the completed name exist beforehand, so a question about the wrong
        // one would show up.
        WriteFile(dir, QLatin1String(c.Typed), "typed");
        WriteFile(dir, QLatin1String(c.Written), "old");
        w.Questions.Asked.clear();
        // Has to be in place before the command runs, since the dialog blocks until it is
        // answered.
        TSaveDialogDriver driver({typed});
        if (c.Save)
            (w.Form->*c.Save)();
        else
            w.Form->ActionSaveSessionExecute();
        QStringList asked;
        // The question may come from the explorer or from a box of the dialog, so both lists are
        // searched. Other questions are dropped by the word filter. One match in total means the
        // user is not asked twice.
        for (const QString &q : w.Questions.Asked + driver.Boxes)
            if (q.contains(QLatin1String("exists")))
                asked << q;
        EXPECT_EQ(asked,
                  QStringList{QLatin1String(c.Written) +
                              QStringLiteral(" already exists.\nDo you want to replace it?")});
        // The file under the typed name keeps its content, while the one named in the question has
        // been replaced.
        EXPECT_EQ(ReadAll(typed), "typed");
        EXPECT_NE(ReadAll(written), "old");
    }
}
