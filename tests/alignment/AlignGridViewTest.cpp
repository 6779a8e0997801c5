// The grid widget: keys and clicks against the model's own edits, undo back
// to the input, the drawn colours, and importing files into the grid.
#include "AlignGridTestSupport.h"

#include "alignment/ui/AlignGridImport.h"
#include "alignment/ui/AlignGridView.h"
#include "foundation/ErrorMessages.h"
#include "foundation/ResidueColors.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// The path starts from the executable, not the working directory. mkpath creates missing parents
// and accepts a folder that already exists, so every caller can ask again.
QString OutputFolder()
{
    const QString folder =
        QCoreApplication::applicationDirPath() + QStringLiteral("/../test-output/alignment");
    QDir().mkpath(folder);
    return folder;
}

// A shown widget over the given texts, with boxes that tests answer.
struct TViewFixture
{
    // Dialogs and Clipboard stand before View because members are destroyed in reverse order: the
    // view's grid keeps plain pointers to both and has to go first.
    TTestDialogs Dialogs;
    TTestClipboard Clipboard;
    TAlignGridView View;

    // Sets up the same columns as TGridFixture. The size is fixed before any cell is looked up,
    // and the widget is shown and focused last, ready for keys.
    explicit TViewFixture(const QStringList &ATexts, bool ADna = true)
    {
        View.Grid().Columns().AddColumn(QStringLiteral("Species/Abbrv"), true);
        View.Grid().Columns().AddColumn(QStringLiteral("Group Name"), true)->SetVisible(false);
        View.Grid().Dialogs = &Dialogs;
        View.Grid().Clipboard = &Clipboard;
        View.resize(900, 400);
        Load(ATexts, ADna);
        View.show();
        View.setFocus();
    }
    // Names the sequences S1, S2 and so on, just as TGridFixture::Load does; snapshots of the two
    // fixtures could not match otherwise.
    void Load(const QStringList &ATexts, bool ADna)
    {
        TSequenceList list;
        list.IsNuc = ADna;
        list.IsCoding = ADna;
        for (int i = 0; i < ATexts.size(); ++i) {
            auto seq = std::make_unique<TSequence>();
            seq->SeqName = QStringLiteral("S%1").arg(i + 1);
            seq->SetSeqData(ATexts.at(i));
            list.Add(std::move(seq));
        }
        // An empty list is not assigned at all, so the empty-grid test sees a grid that never
        // received sequences.
        if (list.Count() > 0)
            View.Grid().AssignSequences(list);
        View.Grid().SetIsDNA(ADna);
        View.Refresh();
    }
    QPoint Centre(int ACol, int ARow) const { return View.CellRect(ACol, ARow).center(); }
    // Sites count from 1 and sequences from 0. Grid row 0 is the header, so ClickSite(2, 0) clicks
    // grid row 1 in the column of site 2.
    void ClickSite(int ASite, int ASeq, Qt::KeyboardModifiers AMods = {})
    {
        QTest::mouseClick(View.viewport(), Qt::LeftButton, AMods,
                          Centre(View.Grid().ColumnOfSite(ASite), ASeq + 1));
    }
    // Column 0 holds the names; a click there selects the whole row instead of a site.
    void ClickName(int ASeq, Qt::KeyboardModifiers AMods = {})
    {
        QTest::mouseClick(View.viewport(), Qt::LeftButton, AMods, Centre(0, ASeq + 1));
    }
    void Key(int AKey, Qt::KeyboardModifiers AMods = {})
    {
        QTest::keyClick(&View, Qt::Key(AKey), AMods);
    }
    // Sends one key click per character, so "GgT" reaches the widget as three separate edits.
    void Type(const char *AText) { QTest::keyClicks(&View, QString::fromLatin1(AText)); }
    // Grabs the viewport anew on each call, so it shows the current state. The default offset of
    // one pixel from the cell's corner samples the background and not the letter in the middle.
    QColor Pixel(int ACol, int ARow, int ADx = 1, int ADy = 1)
    {
        const QImage image = View.viewport()->grab().toImage();
        const QRect r = View.CellRect(ACol, ARow);
        return image.pixelColor(r.left() + ADx, r.top() + ADy);
    }
};

// The lowest byte is red, then green, then blue: 0xFFFF00 gives red 0, green 255, blue 255, which
// is aqua.
QColor ColorOf(TColorWord AWord)
{
    return QColor(int(AWord & 0xFF), int((AWord >> 8) & 0xFF), int((AWord >> 16) & 0xFF));
}

// Rows of 6, 4, 6 and 2 sites, so edits also meet short rows, and rows 0 and 1 each contain a gap.
const QStringList Input = {QStringLiteral("ACGT-A"), QStringLiteral("AC-G"),
                           QStringLiteral("ACGTAC"), QStringLiteral("TT")};

} // namespace

// Each case drives the widget with keys and clicks, and the model straight
// with the edit those keys stand for; both must give the same texts, and
// undoing everything on the widget gives the input back byte for byte.
TEST(AlignGridView, KeysAndClicksMakeTheModelsEditsAndUndoRestoresTheInput)
{
    // Name appears in the trace of a failure. The member Input is the widget's half of the case
    // and hides the constant Input only inside this struct; the loop below still passes the
    // constant to both fixtures.
    struct TCase
    {
        const char *Name;
        std::function<void(TViewFixture &)> Input;
        std::function<void(TGridFixture &)> Model;
    };
    const std::vector<TCase> cases = {
        {"typed letter keeps its case",
         [](TViewFixture &v) {
             // The letter goes in before the clicked site: "ACGT-A" becomes "AaCGT-A".
             v.ClickSite(2, 0);
             v.Type("a");
         },
         [](TGridFixture &m) { m.Grid.InsertText(0, 2, QStringLiteral("a")); }},
        {"typed letters in a row",
         [](TViewFixture &v) {
             // Equals a single insertion of all three letters only if the cursor moves on after
             // each key; otherwise they would come out in reverse order.
             v.ClickSite(3, 2);
             v.Type("GgT");
         },
         [](TGridFixture &m) { m.Grid.InsertText(2, 3, QStringLiteral("GgT")); }},
        {"letter outside the alphabet ignored",
         [](TViewFixture &v) {
             // Neither 'e' nor '1' is a nucleotide code, so the model's half stays empty.
             v.ClickSite(1, 0);
             v.Type("e1");
         },
         [](TGridFixture &) {}},
        {"gap key",
         [](TViewFixture &v) {
             v.ClickSite(2, 1);
             v.Type("-");
         },
         [](TGridFixture &m) {
             // InsertGaps works on the selection and takes no position, so the model needs its
             // current cell set first.
             m.Current(2, 1);
             m.Grid.InsertGaps();
         }},
        {"blank inserts a gap",
         [](TViewFixture &v) {
             v.ClickSite(1, 3);
             v.Type(" ");
         },
         [](TGridFixture &m) {
             m.Current(1, 3);
             m.Grid.InsertGaps();
         }},
        {"backspace deletes before the cursor",
         [](TViewFixture &v) {
             // The cursor stands on site 3, so site 2 goes: "ACGT-A" becomes "AGT-A".
             v.ClickSite(3, 0);
             v.Key(Qt::Key_Backspace);
         },
         [](TGridFixture &m) { m.Grid.DeleteText(0, 2, 1); }},
        {"backspace at site 1 does nothing",
         [](TViewFixture &v) {
             v.ClickSite(1, 0);
             v.Key(Qt::Key_Backspace);
         },
         [](TGridFixture &) {}},
        {"block by shift-click, delete",
         [](TViewFixture &v) {
             // The plain click sets one corner and the shift-click the opposite one, giving sites
             // 2 to 3 of rows 0 to 2.
             v.ClickSite(2, 0);
             v.ClickSite(3, 2, Qt::ShiftModifier);
             v.Key(Qt::Key_Delete);
         },
         [](TGridFixture &m) {
             m.Select(2, 0, 3, 2);
             m.Grid.DeleteSelection();
         }},
        {"block by shift-arrows, Alt+Right",
         [](TViewFixture &v) {
             v.ClickSite(1, 0);
             // Each shift-arrow moves the far corner by one cell, from site 1 of row 0 to site 2
             // of row 1.
             v.Key(Qt::Key_Right, Qt::ShiftModifier);
             v.Key(Qt::Key_Down, Qt::ShiftModifier);
             v.Key(Qt::Key_Right, Qt::AltModifier);
         },
         [](TGridFixture &m) {
             m.Select(1, 0, 2, 1);
             m.Grid.MoveRight();
         }},
        {"block moved right then left",
         [](TViewFixture &v) {
             v.ClickSite(2, 0);
             v.ClickSite(2, 2, Qt::ShiftModifier);
             // The second key acts on whatever selection the first one left, so this also compares
             // where the block is after moving.
             v.Key(Qt::Key_Right, Qt::AltModifier);
             v.Key(Qt::Key_Left, Qt::AltModifier);
         },
         [](TGridFixture &m) {
             m.Select(2, 0, 2, 2);
             m.Grid.MoveRight();
             m.Grid.MoveLeft();
         }},
        {"row by name click, Alt+Up",
         [](TViewFixture &v) {
             v.ClickName(2);
             v.Key(Qt::Key_Up, Qt::AltModifier);
         },
         [](TGridFixture &m) {
             m.SelectRows(2, 2);
             m.Grid.MoveSequencesUp();
         }},
        {"rows by shift-click on names, Alt+Down",
         [](TViewFixture &v) {
             v.ClickName(0);
             v.ClickName(1, Qt::ShiftModifier);
             v.Key(Qt::Key_Down, Qt::AltModifier);
         },
         [](TGridFixture &m) {
             m.SelectRows(0, 1);
             m.Grid.MoveSequencesDown();
         }},
        {"whole row deleted",
         [](TViewFixture &v) {
             // The same key as in the block case; only the selection, now a full row, differs.
             v.ClickName(1);
             v.Key(Qt::Key_Delete);
         },
         [](TGridFixture &m) {
             m.SelectRows(1, 1);
             m.Grid.DeleteSelection();
         }},
        {"Ctrl+Delete removes gaps",
         [](TViewFixture &v) {
             v.ClickName(0);
             v.ClickName(1, Qt::ShiftModifier);
             v.Key(Qt::Key_Delete, Qt::ControlModifier);
         },
         [](TGridFixture &m) {
             m.SelectRows(0, 1);
             m.Grid.DeleteGaps();
         }},
        {"Ctrl+click marks a site", [](TViewFixture &v) { v.ClickSite(4, 2, Qt::ControlModifier); },
         [](TGridFixture &m) {
             m.Current(4, 2);
             m.Grid.MarkSite();
         }},
        {"column by header click, gap key",
         [](TViewFixture &v) {
             // Grid row 0 is the header, and clicking it selects the site in every row.
             // SelectSiteColumn takes a grid column, not a site number, hence the conversion in
             // the model's half.
             QTest::mouseClick(v.View.viewport(), Qt::LeftButton, {},
                               v.Centre(v.View.Grid().ColumnOfSite(2), 0));
             v.Type("-");
         },
         [](TGridFixture &m) {
             m.Grid.SelectSiteColumn(m.Grid.ColumnOfSite(2));
             m.Grid.InsertGaps();
         }},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        TViewFixture view(Input);
        TGridFixture model(Input);
        const QString before = Snapshot(view.View.Grid());
        c.Input(view);
        c.Model(model);
        // The snapshot covers names, groups, further texts and marks besides the residues, so a
        // side effect on any of them fails the case as well.
        EXPECT_EQ(Snapshot(view.View.Grid()), Snapshot(model.Grid));
        // Undoes until nothing is left, because the number of undo steps differs between cases and
        // is not what is tested here.
        while (view.View.Grid().CanUndo())
            view.View.Grid().Undo();
        EXPECT_EQ(Snapshot(view.View.Grid()), before);
    }
}

// Both switches are off, so neither residues nor gaps may change. 'A' is a valid amino acid, which
// means it is refused for the disabled editing and not for its letter.
TEST(AlignGridView, TypingWhereEditingIsOffLeavesTheGridAndSaysWhy)
{
    TViewFixture v({QStringLiteral("MKV"), QStringLiteral("MK")}, false);
    v.View.Grid().EditEnabled = false;
    v.View.Grid().AlignEnabled = false;
    const QString before = Snapshot(v.View.Grid());
    // The spy records only signals sent after it is made, so it has to exist before the first key.
    QSignalSpy refused(&v.View, &TAlignGridView::EditRefused);
    v.ClickSite(2, 0);
    v.Type("A-");
    v.Key(Qt::Key_Backspace);
    v.Key(Qt::Key_Delete);
    EXPECT_EQ(Snapshot(v.View.Grid()), before);
    EXPECT_FALSE(v.View.Grid().CanUndo());
    // Four keys, yet one refusal in all. This is an ASSERT because the next line reads the first
    // entry.
    ASSERT_EQ(refused.count(), 1);
    EXPECT_EQ(refused.at(0).at(0).toString(), QStringLiteral("Edit disabled."));
}

TEST(AlignGridView, EscapeCollapsesAndArrowsMoveTheCurrentCell)
{
    TViewFixture v(Input);
    TAlignGrid &g = v.View.Grid();
    v.ClickSite(2, 0);
    v.Key(Qt::Key_Right);
    v.Key(Qt::Key_Down);
    EXPECT_EQ(g.Col(), g.ColumnOfSite(3));
    // The click put the cell on grid row 1, the first sequence; one step down gives 2.
    EXPECT_EQ(g.Row(), 2);
    v.Key(Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_TRUE(g.SitesSelected());
    v.Key(Qt::Key_Escape);
    EXPECT_FALSE(g.SitesSelected());
    // Typing 'a' at the end of a short row moves no further than the column after its end.
    v.ClickSite(2, 3);
    v.Type("aaaa");
    // The two adjacent literals join to "TaaaaT". Four letters typed at site 2 move the cursor to
    // 2 + 4 = 6, now the last T.
    EXPECT_EQ(g.SeqText(3), QStringLiteral("Taaaa"
                                           "T"));
    EXPECT_EQ(g.Col(), g.ColumnOfSite(6));
}

TEST(AlignGridView, NameEditorRenamesAndRefusesDuplicates)
{
    TViewFixture v(Input);
    // Grid row 2 is the second sequence, S2, so the name S1 typed below is already taken by the
    // first.
    QTest::mouseDClick(v.View.viewport(), Qt::LeftButton, {}, v.Centre(0, 2));
    ASSERT_TRUE(v.View.NameEditorVisible());
    v.View.NameEditor()->setText(QStringLiteral("S1"));
    QTest::keyClick(v.View.NameEditor(), Qt::Key_Return);
    // After a refused name the editor stays open, and the next attempt goes into the same editor.
    EXPECT_TRUE(v.View.NameEditorVisible());
    // value(0) gives an empty string when no error was recorded, so the test fails here instead of
    // reading past the end of the list.
    EXPECT_EQ(v.Dialogs.Errors.value(0),
              QStringLiteral("The sequence name already exists. An unique name is required."));
    v.View.NameEditor()->setText(QStringLiteral("Homo sapiens"));
    QTest::keyClick(v.View.NameEditor(), Qt::Key_Return);
    EXPECT_FALSE(v.View.NameEditorVisible());
    EXPECT_EQ(v.View.Grid().GetSequence(1)->SeqName, QStringLiteral("Homo sapiens"));
    // A single Undo() restores S2, so the rename is one undo step and the refused attempt added
    // none after it.
    v.View.Grid().Undo();
    EXPECT_EQ(v.View.Grid().GetSequence(1)->SeqName, QStringLiteral("S2"));
}

TEST(AlignGridView, CellsAreDrawnInTheirColours)
{
    TViewFixture v({QStringLiteral("AACGT"), QStringLiteral("ACC"), QStringLiteral("ACGTAGCT")});
    TAlignGrid &g = v.View.Grid();
    g.ForceAlignment = true;
    g.ShowColor = true;
    g.ShowBGColor = true;
    // Moves the current cell to the last site of the longest row, away from the cells sampled
    // next.
    g.SetCurrentCell(g.ColumnOfSite(8), 3);
    v.View.Refresh();
    // Background colours of the colour table, a pad of ForceAlignment, an empty cell.
    EXPECT_EQ(v.Pixel(g.ColumnOfSite(1), 1), ColorOf(NucleotideBackColor(QLatin1Char('A'))));
    EXPECT_EQ(v.Pixel(g.ColumnOfSite(3), 1), ColorOf(NucleotideBackColor(QLatin1Char('C'))));
    // Row 2 has three sites, so site 5 lies beyond its end. It is white both as a pad here and as
    // an empty cell below.
    EXPECT_EQ(v.Pixel(g.ColumnOfSite(5), 2), QColor(Qt::white));
    g.ForceAlignment = false;
    v.View.Refresh();
    EXPECT_EQ(v.Pixel(g.ColumnOfSite(5), 2), QColor(Qt::white));
    // A selected residue: red on pale yellow.
    g.SetCurrentCell(g.ColumnOfSite(2), 1);
    g.SetGridSelection({g.ColumnOfSite(2), 1, g.ColumnOfSite(3), 2});
    v.View.Refresh();
    // Samples the far corner of the selection, not the current cell at site 2 of row 1.
    EXPECT_EQ(v.Pixel(g.ColumnOfSite(3), 2), QColor(243, 244, 181));
    // A marked site is aqua.
    g.CollapseSelection();
    // Takes a sequence counted from 0 and a site counted from 1, so the mark shows in grid row 3.
    g.SetMarkedSite(2, 4);
    v.View.Refresh();
    EXPECT_EQ(v.Pixel(g.ColumnOfSite(4), 3), QColor(0, 255, 255));
    // Frequency: A, A, A at site 1 reaches 50 % and shows the opposite of ShowBGColor.
    g.HighlightFrequent = true;
    g.FrequencyThreshold = 50;
    // The options above are plain assignments that notify nobody, so the test calls the grid's
    // callback itself before refreshing.
    g.OnInvalidate();
    v.View.Refresh();
    EXPECT_EQ(v.Pixel(g.ColumnOfSite(1), 1), QColor(Qt::white));
    // The second argument counts from 0, so 1 means site 2, which holds A, C, C: C has 67 % and
    // reaches 50, A has 33 % and does not.
    EXPECT_TRUE(v.View.ReachesFrequency(QLatin1Char('C'), 1));
    EXPECT_FALSE(v.View.ReachesFrequency(QLatin1Char('A'), 1));
    // Name cells are numbered by row.
    const QImage image = v.View.viewport()->grab().toImage();
    image.save(OutputFolder() + QStringLiteral("/grid_states.png"));
}

TEST(AlignGridView, FrequencyCountsLettersOfEachSiteAndNeverN)
{
    TViewFixture v({QStringLiteral("AN"), QStringLiteral("AN"), QStringLiteral("CN")});
    v.View.Grid().FrequencyThreshold = 50;
    v.View.RebuildSiteCounts();
    // A fills two of three rows, 67 %. The lower-case letter gives the same answer, so case does
    // not matter.
    EXPECT_TRUE(v.View.ReachesFrequency(QLatin1Char('a'), 0));
    EXPECT_FALSE(v.View.ReachesFrequency(QLatin1Char('C'), 0));
    // N fills the whole site and still does not count as frequent.
    EXPECT_FALSE(v.View.ReachesFrequency(QLatin1Char('N'), 1));
    // The counts need no rebuilding here, since the threshold is only compared with them.
    v.View.Grid().FrequencyThreshold = 100;
    EXPECT_FALSE(v.View.ReachesFrequency(QLatin1Char('A'), 0));
}

// The click still reaches OnGridMouseDown, so the owner can react to it, while the grid itself
// stays empty.
TEST(AlignGridView, EmptyGridShowsCreamCellsAndIgnoresInput)
{
    TViewFixture v({});
    int presses = 0;
    v.View.OnGridMouseDown = [&] { ++presses; };
    QTest::mouseClick(v.View.viewport(), Qt::LeftButton, {}, QPoint(200, 25));
    EXPECT_EQ(presses, 1);
    EXPECT_TRUE(v.View.Grid().IsEmpty());
    EXPECT_EQ(v.Pixel(v.View.Grid().FixedCols() + 1, 1, 3, 3), QColor(255, 251, 240));
}

// Screenshots of every residue in both colour tables, kept with the test output.
TEST(AlignGridView, ColourTableScreenshots)
{
    // Rows holds the same letters in upper and lower case; Dna chooses the colour table.
    struct TTable
    {
        const char *File;
        QStringList Rows;
        bool Dna;
    };
    const std::vector<TTable> tables = {
        {"colours_dna.png",
         {QStringLiteral("ACGTUN-RYKMSWBDHV"), QStringLiteral("acgtun-rykmswbdhv")},
         true},
        {"colours_protein.png",
         {QStringLiteral("ACDEFGHIKLMNPQRSTVWY-X*"), QStringLiteral("acdefghiklmnpqrstvwy-x*")},
         false},
    };
    for (const TTable &t : tables) {
        for (bool background : {true, false}) {
            TViewFixture v(t.Rows, t.Dna);
            v.View.Grid().ShowBGColor = background;
            // Site 30 lies past the longest row, 23 letters, so no residue in the picture is drawn
            // as the current cell.
            v.View.Grid().SetCurrentCell(v.View.Grid().ColumnOfSite(30), 1);
            v.View.resize(600, 140);
            v.View.Refresh();
            const QImage image = v.View.viewport()->grab().toImage();
            QString name = QString::fromLatin1(t.File);
            // Gives the second picture its own name, such as colours_dna_letters.png, so it does
            // not overwrite the first.
            if (!background)
                name.replace(QStringLiteral(".png"), QStringLiteral("_letters.png"));
            EXPECT_TRUE(image.save(OutputFolder() + QLatin1Char('/') + name));
            // Site 1 is A in both tables and is the only cell checked; the other colours are there
            // to be looked at in the pictures.
            const QColor a = v.Pixel(v.View.Grid().ColumnOfSite(1), 1);
            const TColorWord expected = t.Dna ? NucleotideBackColor(QLatin1Char('A'))
                                              : AminoAcidBackColor(QLatin1Char('A'));
            EXPECT_EQ(a, background ? ColorOf(expected) : QColor(Qt::white)) << name.toStdString();
        }
    }
}

// ---- importing files ----

namespace {

// Uses EXPECT because ASSERT cannot be used in a function that returns a value. The file is closed
// on return, so its bytes are on disk before the importer opens it; ADir must outlive every use of
// the path.
QString WriteFile(const QTemporaryDir &ADir, const QString &AName, const QByteArray &ABytes)
{
    const QString path = ADir.filePath(AName);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(ABytes);
    return path;
}

// The data folder is a macro that must expand to a string literal, since it is joined with the
// text beside it at compile time.
QString TraceFixture(const char *AName)
{
    return QStringLiteral(VEXA_TEST_DATA_DIR "/traces/") + QLatin1String(AName);
}

} // namespace

TEST(AlignGridImport, TextFastaAndTracesComeInByTheirFirstBytes)
{
    QTemporaryDir dir;
    // Answers feeds the dialogs and Questions is how many must be asked. An empty LastName skips
    // the name check.
    struct TCase
    {
        const char *Name;
        QString File;
        std::deque<bool> Answers;
        bool Result;
        QStringList Texts;
        QString LastName;
        int Questions;
    };
    // The 300 letters and the line break put '>' at offset 301, past the first 256 bytes.
    QByteArray noGreaterThan(300, 'A');
    noGreaterThan += "\n>x\nAC\n";
    QByteArray abifAt128(128, ' ');
    abifAt128 += "ABIF";
    // Result and Texts are separate: cancelling returns false, while the 132-byte file returns
    // true and adds nothing. Plain text loses its blanks and line breaks and is named after the
    // file without its extension.
    const std::vector<TCase> cases = {
        {"text joins letters, keeps case",
         WriteFile(dir, QStringLiteral("seq one.txt"), "ACGT NN\n  acgt \n"),
         {},
         true,
         {QStringLiteral("ACGTNNacgt")},
         QStringLiteral("seq one"),
         0},
        {"digit asks, Ignore goes on",
         WriteFile(dir, QStringLiteral("d.txt"), "AC1G2\n"),
         {true, true},
         true,
         {QStringLiteral("AC1G2")},
         QStringLiteral("d"),
         2},
        {"digit asks, Cancel adds nothing",
         WriteFile(dir, QStringLiteral("c.txt"), "AC1G2\n"),
         {false},
         false,
         {},
         {},
         1},
        {"FASTA",
         WriteFile(dir, QStringLiteral("f.dat"), ">one\nACGT\n>two\nAC\n"),
         {},
         true,
         {QStringLiteral("ACGT"), QStringLiteral("AC")},
         {},
         0},
        {"no '>' in the first 256 bytes is text",
         WriteFile(dir, QStringLiteral("long.fas"), noGreaterThan),
         {true, true},
         true,
         {QString(300, QLatin1Char('A')) + QStringLiteral(">xAC")},
         QStringLiteral("long"),
         2},
        {"132 bytes with ABIF at 128 adds nothing",
         WriteFile(dir, QStringLiteral("short.ab1"), abifAt128),
         {},
         true,
         {},
         {},
         0},
        {"ABI trace",
         TraceFixture("plain.ab1"),
         {},
         true,
         {QStringLiteral("TNTTNNCCNTNCATGCANAN")},
         {},
         0},
        {"ABI behind a 128-byte prefix",
         TraceFixture("prefixed.ab1"),
         {},
         true,
         {QStringLiteral("TNTTNNCCNTNCATGCANAN")},
         {},
         0},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        TGridFixture f;
        f.Dialogs.Answers = c.Answers;
        const bool result = ImportFromFile(f.Grid, c.File);
        EXPECT_EQ(result, c.Result);
        QStringList texts = f.Texts();
        // Comparing with std::string compares characters, not pointers. The traces hold longer
        // reads, so only their first 20 letters are checked.
        if (c.Name == std::string("ABI trace") ||
            c.Name == std::string("ABI behind a 128-byte prefix"))
            for (QString &t : texts)
                t = t.left(20);
        EXPECT_EQ(texts, c.Texts);
        if (!c.LastName.isEmpty()) {
            EXPECT_EQ(f.Grid.GetSequence(0)->SeqName, c.LastName);
        }
        // Also catches a question that was asked needlessly, which the texts alone would not show.
        EXPECT_EQ(f.Dialogs.Asked.size(), c.Questions);
    }
}

TEST(AlignGridImport, SCFTracesBringTheirBaseCalls)
{
    TGridFixture f({QStringLiteral("ACGT")});
    ASSERT_TRUE(ImportFromFile(f.Grid, TraceFixture("clipped.scf")));
    ASSERT_EQ(f.Grid.NoOfSeqs(), 2);
    // Searches all rows joined together, so it does not fix where the new sequence goes. The
    // comparison is case-sensitive, so lower-case and ambiguous calls must arrive unchanged.
    EXPECT_TRUE(f.Texts().join(',').contains(QStringLiteral("ncanYYMRgtnKatKaccKY")));
}

TEST(AlignGridImport, DamagedTracesAndProteinGridsLeaveTheGridAlone)
{
    QTemporaryDir dir;
    // Starts from the intact trace and changes a single byte, so the refusal can only come from
    // that byte.
    QFile good(TraceFixture("plain.ab1"));
    ASSERT_TRUE(good.open(QIODevice::ReadOnly));
    QByteArray damaged = good.readAll();
    // The directory offset points far beyond the end of the file.
    damaged[26] = char(0x7F);
    const QString path = WriteFile(dir, QStringLiteral("damaged.ab1"), damaged);
    TGridFixture f({QStringLiteral("ACGT")});
    const QString before = Snapshot(f.Grid);
    // A try block rather than EXPECT_THROW, because the message is checked too.
    try {
        ImportFromFile(f.Grid, path);
        ADD_FAILURE() << "a damaged trace must be refused";
    } catch (const EVexaError &E) {
        EXPECT_TRUE(E.message().contains(QStringLiteral("cannot be read")))
            << E.message().toStdString();
    }
    // The refused import must leave neither a half-added sequence nor an undo record.
    EXPECT_EQ(Snapshot(f.Grid), before);
    EXPECT_FALSE(f.Grid.CanUndo());

    TGridFixture protein({QStringLiteral("MKV")}, false);
    // No answers are queued, so the question about mixing data gets Cancel and the import returns
    // false.
    EXPECT_FALSE(ImportFromFile(protein.Grid, TraceFixture("plain.ab1")));
    EXPECT_EQ(protein.Dialogs.Asked,
              QStringList{QStringLiteral("You are inserting DNA data in protein data.")});
    EXPECT_EQ(protein.Grid.NoOfSeqs(), 1);

    // A file that cannot be opened throws; false is what a cancelled question returns.
    EXPECT_THROW(ImportFromFile(f.Grid, dir.filePath(QStringLiteral("missing.txt"))), EVexaError);
}
